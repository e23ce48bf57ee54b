/*
 * Maps Windows folder identifiers onto freedesktop locations, with environment variables taking
 * precedence over built-in defaults. The `qv` functions work out UTF-8 paths; `FolderOf` picks one
 * for a CSIDL, and `Deliver` optionally creates it and writes it out as UTF-16. Both CSIDL entry
 * points take that route, and the known-folder call translates its GUID to a CSIDL and then joins
 * it. No path is cached, so a changed environment shows in the next call. Folder creation,
 * including that for explicit paths, goes through `MakeFolders`, whose callers read `errno`
 * straight after a failure.
 */
#include "platform/kernel/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"

namespace qv {
namespace {
// Unset and empty variables both come back as "", so callers test only for empty before using
// their default.
std::string Env(const char *name) { return EnvValue(name).value_or(""); }
// Keeps a lone "/" so that the root does not turn into an empty path: "/srv//" becomes "/srv", but
// "//" becomes "/".
std::string Trim(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}
// This test can change the disk: a missing folder is created, parents included, and stays there.
// An existing path must be a directory that the real user may write to.
bool Writable(const std::string &dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK) == 0;
  // A missing folder counts as writable when it can be made.
  return MakeFolders(dir);
}
}  // namespace

std::string HomeFolder() {
  std::string h = Env("HOME");
  if (!h.empty()) return Trim(h);
  // The passwd entry is in storage that the C library may reuse, so the path is copied into a
  // string before returning.
  if (passwd *pw = getpwuid(getuid()); pw && pw->pw_dir) return Trim(pw->pw_dir);
  return "/";
}

std::string UserSettingsFolder() {
  std::string x = Env("XDG_CONFIG_HOME");
  // The suffix is added after trimming, so "/home/u/cfg/" gives "/home/u/cfg/Quorvane" with a
  // single slash between the parts.
  return Trim(x.empty() ? HomeFolder() + "/.config" : x) + "/Quorvane";
}

std::string UserDataFolder() {
  std::string x = Env("XDG_DATA_HOME");
  return Trim(x.empty() ? HomeFolder() + "/.local/share" : x) + "/Quorvane";
}

std::string UserStateFolder() {
  std::string x = Env("XDG_STATE_HOME");
  return Trim(x.empty() ? HomeFolder() + "/.local/state" : x) + "/Quorvane";
}

std::string UserCacheFolder() {
  std::string x = Env("XDG_CACHE_HOME");
  return Trim(x.empty() ? HomeFolder() + "/.cache" : x) + "/Quorvane";
}

bool MachineFolderSet() { return !Env("QUORVANE_MACHINE_DIR").empty(); }

// A folder named in the environment is returned without checking that it exists or is writable.
// Only the built-in default is probed, again on each call, so the answer can move to the program's
// folder if the default stops being writable.
std::string MachineDataFolder() {
  std::string x = Env("QUORVANE_MACHINE_DIR");
  if (!x.empty()) return Trim(x);
  static const std::string def = "/var/lib/quorvane";
  if (Writable(def)) return def;
  return ProgramFolder() + "/MachineData";
}

std::string TempFolder() {
  std::string t = Env("TMPDIR");
  return Trim(t.empty() ? "/tmp" : t);
}

std::string ProgramFolder() {
  char buf[PATH_MAX];
  // `readlink` adds no NUL, so one byte of the buffer is held back for the terminator written
  // below.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string p = buf;
  auto s = p.rfind('/');
  return s == 0 ? "/" : p.substr(0, s);
}

// Makes each prefix in turn, parents first: "/a/b" skips the empty prefix before the first slash,
// then makes "/a" and "/a/b". Folders that already exist keep their mode; `privateMode` affects
// only the ones made here, missing parents included.
bool MakeFolders(const std::string &path, bool privateMode) {
  if (path.empty()) return false;
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    i = j + 1;
    if (cur.empty()) continue;
    // EEXIST is accepted because parents usually exist and another process may create the same
    // folder at the same moment.
    if (mkdir(cur.c_str(), privateMode ? 0700 : 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  // EEXIST is also reported for a plain file, so the final check confirms that the whole path
  // really is a directory.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace qv

namespace {

std::string XdgUserDir(const char *key, const char *fallback) {
  // $XDG_<key>_DIR from the environment, else ~/<fallback>.
  std::string env = std::string("XDG_") + key + "_DIR";
  if (std::string v = qv::EnvValue(env.c_str()).value_or(""); !v.empty()) return v;
  return qv::HomeFolder() + "/" + fallback;
}

bool FolderOf(int csidl, std::string &out) {
  // The flag bits share the integer with the folder number, so they are removed first: 0x801A
  // (CSIDL_FLAG_CREATE with CSIDL_APPDATA) selects 0x1A. Numbers without a case, such as
  // CSIDL_WINDOWS, return false, which callers report as E_INVALIDARG.
  switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_APPDATA:
      out = qv::UserSettingsFolder();
      return true;
    case CSIDL_LOCAL_APPDATA:
      out = qv::UserDataFolder();
      return true;
    case CSIDL_COMMON_APPDATA:
      out = qv::MachineDataFolder();
      return true;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      out = XdgUserDir("DESKTOP", "Desktop");
      return true;
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS:
      out = XdgUserDir("DOCUMENTS", "Documents");
      return true;
    case CSIDL_PROFILE:
      out = qv::HomeFolder();
      return true;
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILESX86:
    case CSIDL_PROGRAM_FILES_COMMON:
    case CSIDL_PROGRAM_FILES_COMMONX86:
      out = qv::ProgramFolder();
      return true;
    default:
      return false;
  }
}

// Expects `path` to hold MAX_PATH units and already be an empty string, which is what the caller
// sees after any failure here.
HRESULT Deliver(const std::string &folder, bool create, LPWSTR path) {
  if (create && !qv::MakeFolders(folder)) return HRESULT_FROM_WIN32(qv::Win32FromErrno(errno));
  std::u16string w = qv::Utf8ToUtf16(folder);
  // The length is counted in UTF-16 units after conversion, and equality is refused because the
  // NUL needs the last place.
  if (w.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  std::copy(w.begin(), w.end(), path);
  path[w.size()] = 0;
  return S_OK;
}

}  // namespace

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  std::string f;
  if (!FolderOf(csidl, f)) return E_INVALIDARG;
  return Deliver(f, (csidl & CSIDL_FLAG_CREATE) != 0, path);
}

HRESULT SHGetFolderPathAndSubDirW(HWND, int csidl, HANDLE, DWORD, LPCWSTR subDir, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  std::string f;
  if (!FolderOf(csidl, f)) return E_INVALIDARG;
  // The subfolder is joined before delivery, so the create flag makes the whole chain and the
  // length limit covers the combined path.
  if (subDir && *subDir) f += "/" + qv::Utf16ToUtf8(subDir);
  return Deliver(f, (csidl & CSIDL_FLAG_CREATE) != 0, path);
}

const KNOWNFOLDERID FOLDERID_RoamingAppData = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
const KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
const KNOWNFOLDERID FOLDERID_ProgramData = {
    0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
const KNOWNFOLDERID FOLDERID_Desktop = {
    0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
const KNOWNFOLDERID FOLDERID_Documents = {
    0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
const KNOWNFOLDERID FOLDERID_ProgramFiles = {
    0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}};
const KNOWNFOLDERID FOLDERID_ProgramFilesX86 = {
    0x7C5A40EF, 0xA0FB, 0x4BFC, {0x87, 0x4A, 0xC0, 0xF2, 0xE0, 0xB9, 0xFA, 0x8E}};
const KNOWNFOLDERID FOLDERID_ProgramFilesCommon = {
    0xF7F1ED05, 0x9F6D, 0x47A2, {0xAA, 0xAE, 0x29, 0xD3, 0x17, 0xC6, 0xF0, 0x66}};
const KNOWNFOLDERID FOLDERID_ProgramFilesCommonX86 = {
    0xDE974D24, 0xD9C6, 0x4D3E, {0xBF, 0x91, 0xF4, 0x45, 0x51, 0x20, 0xB9, 0x17}};
const KNOWNFOLDERID FOLDERID_Profile = {
    0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};

// Succeeds only for the GUIDs in the table. `*path` is cleared first and set only on success, so
// after a failure there is nothing to release.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE, PWSTR *path) {
  if (!path) return E_INVALIDARG;
  *path = nullptr;
  struct Entry {
    const KNOWNFOLDERID *id;
    int csidl;
  };
  const Entry map[] = {{&FOLDERID_RoamingAppData, CSIDL_APPDATA},
                       {&FOLDERID_LocalAppData, CSIDL_LOCAL_APPDATA},
                       {&FOLDERID_ProgramData, CSIDL_COMMON_APPDATA},
                       {&FOLDERID_Desktop, CSIDL_DESKTOPDIRECTORY},
                       {&FOLDERID_Documents, CSIDL_PERSONAL},
                       {&FOLDERID_ProgramFiles, CSIDL_PROGRAM_FILES},
                       {&FOLDERID_ProgramFilesX86, CSIDL_PROGRAM_FILESX86},
                       {&FOLDERID_ProgramFilesCommon, CSIDL_PROGRAM_FILES_COMMON},
                       {&FOLDERID_ProgramFilesCommonX86, CSIDL_PROGRAM_FILES_COMMONX86},
                       {&FOLDERID_Profile, CSIDL_PROFILE}};
  for (const auto &e : map) {
    if (std::memcmp(e.id, &id, sizeof(GUID)) != 0) continue;
    WCHAR buf[MAX_PATH];
    // Only the create flag is carried over, translated to its CSIDL counterpart; other bits in
    // `flags` have no effect.
    HRESULT hr = SHGetFolderPathW(
        nullptr, e.csidl | ((flags & KF_FLAG_CREATE) ? CSIDL_FLAG_CREATE : 0), nullptr, 0, buf);
    if (FAILED(hr)) return hr;
    size_t n = qv::StrLen(buf);
    // The text leaves in its own allocation because `buf` ends with this call; the extra unit is
    // for the NUL.
    auto *out = static_cast<WCHAR *>(malloc((n + 1) * sizeof(WCHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::copy(buf, buf + n + 1, out);
    *path = out;
    return S_OK;
  }
  return E_INVALIDARG;
}

// Returns a Win32 code directly rather than setting an error. Only absolute paths are accepted, so
// the result does not depend on the current directory.
int SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES *sa) {
  if (!path || !*path) return static_cast<int>(ERROR_BAD_PATHNAME);
  std::string p = qv::Utf16ToUtf8(path);
  if (p[0] != '/') return static_cast<int>(ERROR_BAD_PATHNAME);
  struct stat st;
  if (stat(p.c_str(), &st) == 0)
    return static_cast<int>(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
  // Only the presence of a descriptor counts; its contents are not read.
  bool priv = sa && sa->lpSecurityDescriptor;
  if (!qv::MakeFolders(p, priv)) {
    // Saved at once because the `stat` below may overwrite `errno`.
    int e = errno;
    if (stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      return static_cast<int>(ERROR_FILE_EXISTS);
    return static_cast<int>(e == ENOENT || e == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                        : qv::Win32FromErrno(e));
  }
  return static_cast<int>(ERROR_SUCCESS);
}
