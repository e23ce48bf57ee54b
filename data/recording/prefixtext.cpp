/*
 * Tests for an empty name before adding anything, so that a prefix character is never returned
 * without its unit.
 */
#include "data/recording/prefixtext.h"

#include "utility/text/numtext.h"

namespace ZEL {

String GetPrefixedUnitText(const UnitInfo &unit, INT32 prefixIndex) {
  String text;
  if (unit.name.IsEmpty()) return text;
  if (prefixIndex == 0) prefixIndex = 1;
  const WCHAR prefix = SIPrefixIndexChar(prefixIndex);
  if (prefix != 0) text.AppendChar(prefix);
  text.Append(unit.name);
  return text;
}

}  // namespace ZEL
