// The branding list: product words of the string tables and what replaces them.
#pragma once

#include <vector>

#include "utility/text/zelstring.h"

namespace ZEL {

struct BrandingPair {
  String token;
  String replacement;
};

}  // namespace ZEL

// Builds the process-wide list once (thread-safe) and returns it. TREVOFORWINDOWS comes
// before TREVO, which it contains.
const std::vector<ZEL::BrandingPair> &LoadOemBranding(HMODULE module);

// The OEM branding file beside the executable, "Essential Files/Ofig.zelini", section
// "OEM Specific". Both read the file at every call.
ZEL::String OemBrandingFilePath();
// True when the key's text is "true", "yes" or "1" in any letter case.
bool IsOemSpecific(const WCHAR *key);
// The key's text (up to 255 characters), or the default when the key is absent.
ZEL::String GetOemBrandingValue(const WCHAR *key, const WCHAR *defaultText);

// The maker's web address: what the splash and about images show for "OEMURL" when the
// branding file names none.
inline constexpr const WCHAR *kMakerWebAddress = u"www.morvelanthics.com";
