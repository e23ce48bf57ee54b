/*
 * Walks the registry's list of installed products and finds the entry whose executable is this
 * program, so that its installer library can be loaded. LoadInstallerDll calls FindInstallerDll,
 * which pulls products from NextProduct; that in turn reads values through NextEntry and has
 * FillProductInfo turn them into a ProductInfo. The open key and the next index live in the
 * finder, so a walk goes forward once and a new search needs a new finder. Entries that are
 * malformed or contradict the files are reported to the package log on the way.
 */
#include "utility/system/productfinder.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/base/wcrt.h"
#include "platform/installer/installer.h"
#include "platform/kernel/file.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/module.h"
#include "platform/kernel/registry.h"
#include "utility/system/packagelog.h"

namespace Util {

namespace {

constexpr char16_t kInstalledKey[] = u"SOFTWARE\\Wow6432Node\\Morvelanthics\\Installed";
constexpr char16_t kProductWord[] = u"Quorvane";
constexpr char16_t kEarlierProductWord[] = u"Trevo";
constexpr char16_t kSixthGeneration[] = u"Quorvane 6";
// The 32-bit library of installations before generation 9; it never loads here.
constexpr char16_t kInstaller32Name[] = u"libplatform_installer32.so";

bool Contains(const std::u16string &text, const char16_t *word) {
  return text.find(word) != std::u16string::npos;
}

bool Passes(uint32_t filter, const std::u16string &name) {
  // Tested by equality first: with all bits set, the tests below would still demand one of the
  // words.
  if (filter == kFindEverything) return true;
  return ((filter & kFindProducts) &&
          (Contains(name, kProductWord) || Contains(name, kEarlierProductWord))) ||
         ((filter & kFindExtensions) && Contains(name, u"Extension")) ||
         ((filter & kFindModules) && Contains(name, u"Module"));
}

// Space, or one of the five controls from tab (9) to carriage return (13).
bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The next blank-separated word from `at`; empty at the end of the text.
std::u16string NextWord(const std::u16string &text, size_t &at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  // When the function returns, `at` stands just behind the word, so repeated calls walk through
  // the text.
  const size_t start = at;
  while (at < text.size() && !IsBlank(text[at])) ++at;
  return text.substr(start, at - start);
}

bool OnlyBlanksFrom(const std::u16string &text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at == text.size();
}

// The leading decimal digits of a word; 0 when it starts with none.
unsigned LeadingNumber(const std::u16string &word) {
  unsigned value = 0;
  for (char16_t c : word) {
    if (c < u'0' || c > u'9') break;
    const unsigned next = value * 10 + unsigned(c - u'0');
    // Catches overflow: for "4294967296" the last step wraps to 0, and 0 / 10 differs from
    // 429496729, so the result is 0. A word such as "10.2" simply stops at the dot and gives 10.
    if (next / 10 != value) return 0;
    value = next;
  }
  return value;
}

bool FileExists(const std::u16string &path) {
  // True for a folder as well, since only the presence of attributes is tested.
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::u16string CommonFilesFolder(bool native) {
  WCHAR buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr,
                              native ? CSIDL_PROGRAM_FILES_COMMON : CSIDL_PROGRAM_FILES_COMMONX86,
                              nullptr, SHGFP_TYPE_CURRENT, buffer)))
    return {};
  return buffer;
}

}  // namespace

GenericZELProductFinder::GenericZELProductFinder(uint32_t filter) : m_filter(filter) {
  // A key that cannot be opened leaves m_key null; NextEntry then reports the end at once, as for
  // an empty list.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstalledKey, 0, KEY_READ, &m_key) != ERROR_SUCCESS)
    m_key = nullptr;
}

GenericZELProductFinder::~GenericZELProductFinder() {
  if (m_key) RegCloseKey(m_key);
}

bool GenericZELProductFinder::NextEntry(bool &skip, std::u16string *fullName,
                                        std::u16string *shortName, std::u16string *folder,
                                        std::u16string *data) {
  if (!m_key) return false;
  // Advanced before the value is read, so a skipped entry is not met again.
  const DWORD index = m_nextIndex++;
  WCHAR name[256];
  DWORD nameLength = 256, type = REG_NONE, dataLength = 0;
  std::vector<BYTE> bytes(260);
  // The data is read at its real size: a path longer than the usual buffer is still a path.
  LSTATUS read = ERROR_MORE_DATA;
  // Data of 600 bytes fails against the first 260, grows the buffer to 600 and is read on the
  // second attempt. More attempts are allowed because the value can change in between. Both
  // lengths are set anew each time, as the call overwrites them.
  for (int attempt = 0; attempt < 4 && read == ERROR_MORE_DATA; ++attempt) {
    nameLength = 256;
    dataLength = DWORD(bytes.size());
    read =
        RegEnumValueW(m_key, index, name, &nameLength, nullptr, &type, bytes.data(), &dataLength);
    if (read == ERROR_MORE_DATA) {
      // If the reported data would have fitted, the name was the part that did not, and a larger
      // data buffer would not help.
      if (nameLength >= 256 || dataLength <= bytes.size()) return false;  // a name too long
      bytes.resize(dataLength);
    }
  }
  if (read != ERROR_SUCCESS) return false;

  // Set before the tests, so every early return below that answers true marks the entry as
  // skipped. Only a fully accepted entry clears it.
  skip = true;
  if (type != REG_SZ) return true;
  std::u16string valueName(name, nameLength);
  if (!Passes(m_filter, valueName)) return true;

  std::u16string full, brief;
  const size_t bar = valueName.find(u'|');
  // There must be text behind the bar: "Short|" is logged as invalid, while "Short|Full" splits
  // into both names.
  if (bar != std::u16string::npos && bar + 1 < valueName.size()) {
    brief = valueName.substr(0, bar);
    full = valueName.substr(bar + 1);
  } else if (valueName == kSixthGeneration) {
    brief = u"Quorvane6";
    full = u"Morvelanthics " + valueName;
  } else {
    WritePackageLog(
        kPackageLogWarning,
        ZEL::String((valueName + u" is not a valid product name combination.").c_str()));
    return true;
  }

  std::u16string path(reinterpret_cast<const char16_t *>(bytes.data()), dataLength / 2);
  // Registry text may or may not be stored with its terminator, so the path is cut at the first
  // null if there is one. dataLength counts bytes, hence the halving above.
  const size_t end = path.find(u'\0');
  if (end != std::u16string::npos) path.resize(end);
  if (fullName) *fullName = full;
  if (shortName) *shortName = brief;
  if (folder) *folder = FolderOfPath(path);
  if (data) *data = path;
  skip = false;
  return true;
}

void FillProductInfo(ProductInfo &info, const std::u16string &fullName,
                     const std::u16string &shortName, const std::u16string &data) {
  info.fullName = fullName;
  info.shortName = shortName;
  info.folder = FolderOfPath(data);
  const size_t slash = data.rfind(u'/');
  if (slash == std::u16string::npos) {
    WritePackageLog(kPackageLogError,
                    ZEL::String((u"Path in registry is munted: " + data).c_str()));
    // FolderOfPath gave an empty folder for such data, so the whole text serves as the
    // executable's name.
    info.executableName = data;
  } else {
    info.executableName = data.substr(slash + 1);
  }

  size_t word = fullName.find(kProductWord);
  if (word == std::u16string::npos) word = fullName.find(kEarlierProductWord);
  if (word == std::u16string::npos) throw std::out_of_range("no product word in the full name");
  size_t at = word;
  // Steps over the product word, leaving `at` before the version. With "10.2 Pro" behind it,
  // majorVersion becomes 10 and "Pro" makes isPlainOrReader false.
  NextWord(fullName, at);
  info.majorVersion = LeadingNumber(NextWord(fullName, at));
  info.isReader = Contains(fullName, u"Zarida");
  // Depends on left-to-right evaluation: OnlyBlanksFrom takes `at` by value, while NextWord moves
  // it past the word before the last test looks at the rest.
  info.isPlainOrReader = OnlyBlanksFrom(fullName, at) ||
                         (NextWord(fullName, at) == u"Zarida" && OnlyBlanksFrom(fullName, at));

  const bool native = info.majorVersion >= 9;
  info.installerDllName = native ? kInstallerLibraryName : kInstaller32Name;
  info.commonFolder = CommonFilesFolder(native) + u"/Morvelanthics/" + shortName;
  // The two path methods join fields set above, so names and folders must be filled in before this
  // point.
  info.installerDllExists = FileExists(info.InstallerLibraryPath());
  info.executableExists = FileExists(info.ExecutablePath());
  // A missing library is logged only from version 7 on, a missing executable for any version.
  const std::u16string missing = u"According to registry this should exist: ";
  if (!info.installerDllExists && info.majorVersion > 6)
    WritePackageLog(kPackageLogError, ZEL::String((missing + info.InstallerLibraryPath()).c_str()));
  if (!info.executableExists)
    WritePackageLog(kPackageLogError, ZEL::String((missing + info.ExecutablePath()).c_str()));
}

bool QuorvaneProductFinder::NextProduct(ProductInfo &info) {
  bool skip = false;
  std::u16string fullName, shortName, data;
  while (NextEntry(skip, &fullName, &shortName, nullptr, &data)) {
    if (skip) continue;
    // The filter in NextEntry matched the whole value name with exact case; this test looks at the
    // short name alone and ignores ASCII case.
    std::u16string lower = shortName;
    std::transform(lower.begin(), lower.end(), lower.begin(), qv::ToLowerAscii);
    if (!Contains(lower, u"quorvane")) continue;
    info = ProductInfo();
    FillProductInfo(info, fullName, shortName, data);
    // Older versions are filled in, and logged, before being passed over, so after a false result
    // info can hold an entry that was not accepted.
    if (info.majorVersion > 6) return true;
  }
  return false;
}

InstallerSearch FindInstallerDll(HMODULE &module) {
  module = nullptr;
  WCHAR self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  // A truncated name could not be compared with any entry, so it counts as not named.
  if (length == 0 || length >= MAX_PATH) return InstallerSearch::kNotNamed;
  QuorvaneProductFinder finder;
  ProductInfo info;
  while (finder.NextProduct(info)) {
    if (lstrcmpiW(info.ExecutablePath().c_str(), self) != 0) continue;
    // A library that does not load ends the search.
    module = LoadLibraryW(info.InstallerLibraryPath().c_str());
    return module ? InstallerSearch::kLoaded : InstallerSearch::kNotLoaded;
  }
  return InstallerSearch::kNotNamed;
}

HMODULE LoadInstallerDll() {
  HMODULE module = nullptr;
  // Both kinds of failure become the same exception; callers that must tell them apart use
  // FindInstallerDll.
  if (FindInstallerDll(module) != InstallerSearch::kLoaded)
    throw PakInstaller::DllFailedToLoadException();
  return module;
}

}  // namespace Util
