// Readable test output for ZEL::String values.
#pragma once

#include <ostream>

#include "utility/text/zelstring.h"

namespace ZEL {
inline void PrintTo(const String &s, std::ostream *os) { *os << '"' << s.ToUtf8() << '"'; }
}  // namespace ZEL
