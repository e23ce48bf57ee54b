// The text of a unit under a chosen SI prefix.
#pragma once

#include "data/units/unitname.h"
#include "utility/text/zelstring.h"

namespace ZEL {

// The prefix character of SIPrefixTable at prefixIndex (0 read as 1, so never "?") followed
// directly by the unit name. An empty name gives the empty text; an index outside 0 to 14
// gives the name alone.
String GetPrefixedUnitText(const UnitInfo &unit, INT32 prefixIndex);

}  // namespace ZEL
