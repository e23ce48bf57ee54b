/*
 * Supplies a fixed word replacement list and reads settings from an INI file in the executable's
 * folder. Both readers ask OemBrandingFilePath for the file's name and look the key up in one
 * shared section, keeping no state between calls.
 */
#include "utility/system/oembranding.h"

#include "platform/kernel/kernel.h"

namespace {

constexpr const WCHAR *kSection = u"OEM Specific";

}  // namespace

const std::vector<ZEL::BrandingPair> &LoadOemBranding(HMODULE) {
  // Built on first use and kept until exit.
  static const std::vector<ZEL::BrandingPair> *list = new std::vector<ZEL::BrandingPair>{
      {u"TREVOFORWINDOWS", u"Quorvane Zarida"},
      {u"TREVO", u"Quorvane Zarida"},
      {u"TARNIVOX", u"Tarnivox"},
      {u"OEM", u"Morvelanthics"},
  };
  return *list;
}

ZEL::String OemBrandingFilePath() {
  WCHAR path[1024];
  DWORD n = GetModuleFileNameW(nullptr, path, 1024);
  // A result as large as the buffer means the name was cut short, so it fails like 0 does.
  if (n == 0 || n >= 1024) return ZEL::String();
  ZEL::String folder = ZEL::String::FromWideN(path, static_cast<int>(n));
  // Stops just behind the last '/', which stays for the append: "/opt/app/run" leaves "/opt/app/".
  ULONG slash = folder.length();
  while (slash > 0 && folder.c_str()[slash - 1] != u'/') --slash;
  folder.Erase(slash, folder.length() - slash);
  folder.AppendWide(u"Essential Files/Ofig.zelini");
  return folder;
}

bool IsOemSpecific(const WCHAR *key) {
  WCHAR text[256] = {};
  ZEL::String file = OemBrandingFilePath();
  // An absent key reads as "false" and so answers false.
  GetPrivateProfileStringW(kSection, key, u"false", text, 256, file.c_str());
  text[255] = 0;
  return _wcsicmp(text, u"true") == 0 || _wcsicmp(text, u"yes") == 0 || _wcsicmp(text, u"1") == 0;
}

ZEL::String GetOemBrandingValue(const WCHAR *key, const WCHAR *defaultText) {
  WCHAR text[256] = {};
  ZEL::String file = OemBrandingFilePath();
  DWORD n = GetPrivateProfileStringW(kSection, key, defaultText ? defaultText : u"", text, 256,
                                     file.c_str());
  if (n > 255) n = 255;
  return ZEL::String::FromWideN(text, static_cast<int>(n));
}
