/*
 * Edits paths as UTF-16 text and turns to Boost, through UTF-8, for parent folders, listing and
 * deletion. AppendText and AppendString share the join rule in Joined, and CreateUniqueFile builds
 * its candidates on it. NormalizePath chains the free functions: GetFullPath makes the text
 * absolute, CanonicalPath resolves it, and ExpandLongFileName takes what does not resolve. The
 * helpers that need the executable's folder start from ModuleFileName, whose empty result each of
 * them handles.
 */
#include "utility/system/paths.h"

#include <algorithm>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include "platform/base/utf16.h"
#include "platform/kernel/file.h"
#include "platform/kernel/module.h"

namespace ZEL {

namespace {

constexpr DWORD kModuleNameSize = 4096;

// The executable's full name; empty when it cannot be had whole.
std::u16string ModuleFileName() {
  std::u16string buf(kModuleNameSize, u'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), kModuleNameSize);
  if (n == 0 || n >= kModuleNameSize) return {};
  // Drops the unused zeros behind the name, which would otherwise count as part of the string.
  buf.resize(n);
  return buf;
}

std::u16string ParentOf(const std::u16string &file) {
  boost::filesystem::path p(qv::Utf16ToUtf8(file));
  return qv::Utf8ToUtf16(p.parent_path().string());
}

std::u16string Joined(const std::u16string &base, const WCHAR *more, size_t moreLength) {
  std::u16string out;
  out.reserve(base.size() + moreLength + 1);
  out = base;
  // "/a" and "b" give "/a/b", "/a/" and "b" give the same, and "" and "b" give "b". Reading
  // more[0] needs a non-empty text, which both callers check first.
  if (!base.empty() && more[0] != u'/' && base.back() != u'/') out.push_back(u'/');
  out.append(more, moreLength);
  return out;
}

// Replaces the file name's extension (from its last '.') by ext, with a '.' before it.
std::u16string WithExtension(std::u16string path, const String &ext) {
  // The dot is searched in the last component only, so "/a.b/file" with "txt" becomes
  // "/a.b/file.txt" and the folder's dot is left alone.
  size_t nameStart = path.rfind(u'/');
  nameStart = nameStart == std::u16string::npos ? 0 : nameStart + 1;
  // A view into path's own buffer: it must not be used once path has been resized or extended.
  std::u16string_view name(path.data() + nameStart, path.size() - nameStart);
  if (name != u"." && name != u"..") {
    size_t dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos) path.resize(nameStart + dot);
  }
  if (ext.c_str()[0] != u'.') path.push_back(u'.');
  path.append(ext.c_str(), ext.length());
  return path;
}

bool HasWildcard(std::u16string_view name) {
  return name.find_first_of(u"*?") != std::u16string_view::npos;
}

}  // namespace

Path::Path(ModuleFolderTag) {
  std::u16string file = ModuleFileName();
  if (!file.empty()) m_text = String::FromStdWString(ParentOf(file));
}

Path::~Path() = default;

Path &Path::Assign(const String &text) {
  // The copy is complete before this path changes, so text may be this path's own Text().
  Path copy(text);
  Swap(copy);
  return *this;
}

Path &Path::AppendText(const WCHAR *text) {
  // A null text stops here, before its length is taken or its first character read.
  if (!text || !*text) return *this;
  m_text = String::FromStdWString(Joined(m_text.ToStdWString(), text, qv::StrLen(text)));
  return *this;
}

Path &Path::AppendString(const String &text) {
  if (text.IsEmpty()) return *this;
  m_text = String::FromStdWString(Joined(m_text.ToStdWString(), text.c_str(), text.length()));
  return *this;
}

bool Path::Remove() const {
  if (IsEmpty()) return false;
  boost::system::error_code ec;
  // For a missing file remove answers false without setting an error, so true means that something
  // was deleted.
  bool removed = boost::filesystem::remove(boost::filesystem::path(m_text.ToUtf8()), ec);
  return removed && !ec;
}

bool Path::FindInFolder(std::vector<Path> &list) const {
  const boost::filesystem::path self(m_text.ToUtf8());
  const boost::filesystem::path folder = self.parent_path();
  boost::system::error_code ec;
  const boost::filesystem::file_status status = boost::filesystem::status(folder, ec);
  // A folder that is missing or cannot be examined skips the listing, yet the filter below still
  // runs on the entries the caller passed in. An error in the middle of the listing ends it and
  // keeps the entries found so far.
  if (!ec && status.type() != boost::filesystem::file_not_found &&
      status.type() != boost::filesystem::status_error) {
    for (boost::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
      list.push_back(Path(String::FromStdWString(qv::Utf8ToUtf16(it->path().string()))));
  }
  const std::u16string name = qv::Utf8ToUtf16(self.filename().string());
  auto differs = [&](const Path &entry) {
    const std::u16string other =
        qv::Utf8ToUtf16(boost::filesystem::path(entry.Text().ToUtf8()).filename().string());
    // The sizes are compared first because _wcsnicmp stops after name.size() characters:
    // "file.txt.bak" would otherwise pass for "file.txt".
    return other.size() != name.size() || _wcsnicmp(other.c_str(), name.c_str(), name.size()) != 0;
  };
  list.erase(std::remove_if(list.begin(), list.end(), differs), list.end());
  return !list.empty();
}

Path Path::CreateUniqueFile(const String &prefix, const String &extension) const {
  // unique_path puts a random hexadecimal digit in place of each '%', so a '%' in the prefix would
  // be replaced as well.
  const std::string model = prefix.ToUtf8() + "%%%%%%%%%%";
  for (int attempt = 0; attempt < 32; ++attempt) {
    // The random source failing throws, as it should: no name can be made then.
    std::string name = boost::filesystem::unique_path(boost::filesystem::path(model)).string();
    Path candidate(*this);
    candidate.AppendString(String::FromUtf8(name));
    if (!extension.IsEmpty())
      candidate.m_text =
          String::FromStdWString(WithExtension(candidate.m_text.ToStdWString(), extension));
    // CREATE_NEW fails when the name exists, which makes the test and the reservation one step.
    // Other failures count as attempts too, so a folder that cannot be written uses up all 32.
    HANDLE h = CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      // Only the handle goes; the empty file stays and keeps the name taken.
      CloseHandle(h);
      return candidate;
    }
  }
  return Path();
}

bool GetFullPath(String &path) {
  if (path.IsEmpty() || path.length() >= MAX_PATH) return false;
  WCHAR out[MAX_PATH];
  DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, out, nullptr);
  // When the buffer is too small the call returns the size it needs, so a count of MAX_PATH or
  // more means that out holds no usable path. The caller's text is replaced only after this test.
  if (n == 0 || n >= MAX_PATH) return false;
  path = String(out);
  return true;
}

bool ExpandLongFileName(String &path) {
  if (path.IsEmpty() || path.length() >= MAX_PATH) return false;
  std::u16string text = path.ToStdWString();
  size_t slash = text.rfind(u'/');
  // The folder keeps its '/', so its size is also where the name starts. For "/a/b" the parts are
  // "/a/" and "b"; without a '/' the folder is empty and the whole text is the name.
  std::u16string folder = slash == std::u16string::npos ? u"" : text.substr(0, slash + 1);
  std::u16string name = text.substr(folder.size());
  if (name.empty()) return false;
  if (HasWildcard(name)) {
    // A search would match other names; the name itself is the stored one when it exists.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(path.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  path = String::FromStdWString(folder + found.cFileName);
  return true;
}

bool NormalizePath(String &path) {
  if (!GetFullPath(path)) return false;
  // Names are stored as given, so a file that resolves is already under its stored name;
  // only a name that does not resolve (a missing file, a dangling link) is looked up.
  if (path.c_str()[path.length() - 1] != u'/') {
    std::u16string canonical = qv::CanonicalPath(path.c_str());
    if (!canonical.empty()) {
      // A canonical form of MAX_PATH characters or more is not stored. The path then keeps the
      // absolute form from GetFullPath, and the answer is still true because the file exists.
      if (canonical.size() < MAX_PATH) path = String::FromStdWString(canonical);
      return true;
    }
  }
  return ExpandLongFileName(path);
}

String PathBesideModule(const String &relative) {
  std::u16string file = ModuleFileName();
  if (file.empty()) return relative;
  // Without a '/', rfind gives npos and npos + 1 wraps to 0, so the folder is empty. Otherwise it
  // ends in '/', and the relative path follows directly: "/opt/app/run" with "data/x" gives
  // "/opt/app/data/x".
  std::u16string folder = file.substr(0, file.rfind(u'/') + 1);
  return String::FromStdWString(folder + relative.ToStdWString());
}

}  // namespace ZEL

namespace Util {

std::u16string FolderOfPath(const std::u16string &path) {
  size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos) return {};
  // The folder up to and including its last '/', without that one '/'.
  return path.substr(0, slash);
}

// Undoes the split made by FolderOfPath, also in the root: "/App" is kept as "" and "App" and
// joins to "/App" again.
std::u16string ProductInfo::ExecutablePath() const { return folder + u"/" + executableName; }

std::u16string ProductInfo::InstallerLibraryPath() const {
  return commonFolder + u"/" + installerDllName;
}

}  // namespace Util
