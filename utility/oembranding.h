// The branding list: product words of the string tables and what replaces them.
#pragma once

#include <vector>

#include "utility/zelstring.h"

namespace ZEL {

struct BrandingPair {
  String token;
  String replacement;
};

}  // namespace ZEL

// Builds the process-wide list once (thread-safe) and returns it. TREVOFORWINDOWS comes
// before TREVO, which it contains.
const std::vector<ZEL::BrandingPair> &LoadOemBranding(HMODULE module);
