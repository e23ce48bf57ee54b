#include "vekexe/packageinstaller.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "framework/vekcore.h"
#include "platform/base/utf16.h"
#include "platform/kernel/registry.h"
#include "utility/text/zelstring.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kInstalledKey[] = u"SOFTWARE\\Wow6432Node\\Morvelanthics\\Installed";
constexpr char16_t kFilesKey[] = u"SOFTWARE\\Wow6432Node\\Morvelanthics\\InstalledFiles";
constexpr char kStagingPrefix[] = ".qvinstall-";
constexpr char16_t kTransaction[] = u"txn:";
const std::string kNotInNames("\0\n\r", 3);  // the journal keeps a name per line
constexpr DWORD kNameFlags = TAR_NAME_WITH_PREFIX | TAR_NAME_RELATIVE;

std::function<bool(const char *)> g_stepHook;

// A change on disk about to be made; false when the test hook refuses it.
bool Step(const char *step) {
  if (g_stepHook && !g_stepHook(step)) {
    errno = EACCES;
    return false;
  }
  return true;
}

std::string Utf8(const std::u16string &text) { return qv::Utf16ToUtf8(text); }
std::u16string Wide(const std::string &text) { return qv::Utf8ToUtf16(text); }

bool SyncPath(const std::string &path, bool folder) {
  const int fd = open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// An advisory lock on a folder, held while an install changes it: installs into one folder
// take turns, and the recovery of another start leaves an install under way alone. A folder
// that cannot be locked (a file system without locks) is used without one.
class FolderLock {
 public:
  FolderLock(const std::string &folder, bool wait)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    int taken;
    while ((taken = flock(fd_, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    busy_ = taken != 0 && errno == EWOULDBLOCK;
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;
  // Another process holds it (only when not waiting).
  bool Busy() const { return busy_; }

 private:
  int fd_;
  bool busy_ = false;
};

// Makes the folders of path below base that are missing; the new ones are appended.
bool MakeParents(const std::string &base, const std::string &relative,
                 std::vector<std::string> *made) {
  size_t slash = 0;
  while ((slash = relative.find('/', slash)) != std::string::npos) {
    const std::string folder = base + "/" + relative.substr(0, slash++);
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    if (!Step("mkdir") || mkdir(folder.c_str(), 0755) != 0) return false;
    if (made) made->push_back(folder);
  }
  return true;
}

// --- the record --------------------------------------------------------------------------

std::vector<std::u16string> ReadList(const std::u16string &valueName) {
  std::vector<std::u16string> list;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFilesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return list;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_MULTI_SZ) {
    std::u16string data(size / 2, u'\0');
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE *>(data.data()), &size) == ERROR_SUCCESS) {
      data.resize(size / 2);
      size_t at = 0;
      while (at < data.size() && data[at]) {
        const size_t end = std::min(data.find(u'\0', at), data.size());
        list.push_back(data.substr(at, end - at));
        at = end + 1;
      }
    }
  }
  RegCloseKey(key);
  return list;
}

bool WriteValue(const char16_t *keyName, const std::u16string &valueName, DWORD type,
                const std::u16string &data) {
  if (!Step("record")) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const LSTATUS set =
      RegSetValueExW(key, valueName.c_str(), 0, type, reinterpret_cast<const BYTE *>(data.c_str()),
                     DWORD((data.size() + 1) * 2));
  RegCloseKey(key);
  return set == ERROR_SUCCESS;
}

bool DeleteValue(const char16_t *keyName, const std::u16string &valueName) {
  if (!Step("unrecord")) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return true;
  const LSTATUS deleted = RegDeleteValueW(key, valueName.c_str());
  RegCloseKey(key);
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

bool HasValue(const char16_t *keyName, const std::u16string &valueName) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  const bool found =
      RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

// The recorded product whose full name (after the "|") is productName.
std::u16string RecordedValueName(const std::u16string &productName) {
  HKEY key = nullptr;
  std::u16string found;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFilesKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return found;
  for (DWORD index = 0; found.empty(); ++index) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    const std::u16string text(name, length);
    const size_t bar = text.find(u'|');
    if (bar != std::u16string::npos && text.substr(bar + 1) == productName) found = text;
  }
  RegCloseKey(key);
  return found;
}

// --- the package -------------------------------------------------------------------------

std::string EntryName(IZELVoskTarReader *reader, ULONGLONG entry) {
  ZEL::String name;
  if (FAILED(reader->GetEntryName(entry, kNameFlags, name.Out()))) return {};
  return name.ToUtf8();
}

bool ReadEntry(IZELVoskTarReader *reader, ULONGLONG entry,
               const std::function<bool(const char *, DWORD)> &take) {
  if (FAILED(reader->OpenEntry(entry))) return false;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    const HRESULT hr = reader->Read(buffer.data(), DWORD(buffer.size()), &got);
    if (FAILED(hr) || (got && !take(buffer.data(), got))) {
      reader->CloseEntry();
      return false;
    }
    if (hr == S_FALSE) break;
  }
  reader->CloseEntry();
  return true;
}

struct Package {
  CComPtr<IZELVoskTarReader> reader;
  PackageManifest manifest;
  std::vector<std::pair<ULONGLONG, std::string>> files;  // entry, path under "files/"
  std::vector<std::string> folders;
  std::u16string ValueName() const { return manifest.family + u"|" + manifest.productName; }
};

// Opens and checks the package: its manifest, and every member.
bool OpenPackage(IZELVoskTarReaderFactory *factory, const std::u16string &path, Package &package) {
  if (!factory ||
      FAILED(factory->OpenArchive(ZEL::String(path.c_str()).AsInterface(), &package.reader)))
    return false;
  ULONGLONG count = 0;
  if (FAILED(package.reader->GetEntryCount(&count))) return false;
  bool haveManifest = false;
  for (ULONGLONG entry = 0; entry < count; ++entry) {
    DWORD type = 0;
    if (FAILED(package.reader->GetEntryType(entry, &type))) return false;
    std::string relative;
    switch (CheckPackageMember(EntryName(package.reader, entry), type, relative)) {
      case PackageMember::kRefused:
        return false;
      case PackageMember::kIgnored:
        break;
      case PackageMember::kFolder:
        package.folders.push_back(relative);
        break;
      case PackageMember::kFile:
        package.files.emplace_back(entry, relative);
        break;
      case PackageMember::kManifest: {
        std::string text;
        if (haveManifest || !ReadEntry(package.reader, entry, [&](const char *data, DWORD size) {
              text.append(data, size);
              return text.size() <= 65536;
            }))
          return false;
        if (!ParsePackageManifest(text, package.manifest)) return false;
        haveManifest = true;
        break;
      }
    }
  }
  if (!haveManifest) return false;
  // Main must be one of the files, and no file may come twice.
  const std::string main = Utf8(package.manifest.main);
  std::vector<std::string> names;
  for (const auto &file : package.files) names.push_back(file.second);
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end() &&
         std::binary_search(names.begin(), names.end(), main);
}

// --- installing --------------------------------------------------------------------------

struct Install {
  std::string target, staging;
  std::vector<std::string> moved;  // files renamed into place, in order
  std::vector<std::string> madeFolders;

  std::string New(const std::string &relative) const { return staging + "/new/" + relative; }
  std::string Old(const std::string &relative) const { return staging + "/old/" + relative; }
  std::string Target(const std::string &relative) const { return target + "/" + relative; }
};

bool Unpack(Package &package, const Install &install) {
  if (!Step("mkdir") || mkdir((install.staging + "/new").c_str(), 0755) != 0) return false;
  for (const std::string &folder : package.folders)
    if (!MakeParents(install.staging + "/new", folder + "/", nullptr)) return false;
  for (const auto &[entry, relative] : package.files) {
    if (!MakeParents(install.staging + "/new", relative, nullptr) || !Step("write")) return false;
    const std::string path = install.New(relative);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ReadEntry(package.reader, entry, [&](const char *data, DWORD size) {
      for (DWORD put = 0; put < size;) {
        const ssize_t n = write(fd, data + put, size - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += DWORD(n);
      }
      return true;
    });
    ok = ok && Step("sync") && fsync(fd) == 0;
    if (close(fd) != 0 || !ok) return false;
  }
  return true;
}

// The target's folders that the files need and that are missing, parents first.
std::vector<std::string> MissingFolders(const Package &package, const std::string &target) {
  std::vector<std::string> missing;
  for (const auto &file : package.files) {
    for (size_t slash = 0; (slash = file.second.find('/', slash)) != std::string::npos; ++slash) {
      const std::string folder = target + "/" + file.second.substr(0, slash);
      struct stat st {};
      if (stat(folder.c_str(), &st) != 0 &&
          std::find(missing.begin(), missing.end(), folder) == missing.end())
        missing.push_back(folder);
    }
  }
  return missing;
}

// The journal names the product, the files and the folders to be made, so that the next
// start can undo the moves.
bool WriteJournal(const Package &package, const Install &install,
                  const std::vector<std::string> &folders) {
  std::string text = Utf8(package.ValueName()) + "\n";
  for (const auto &file : package.files) text += "F " + file.second + "\n";
  for (const std::string &folder : folders) text += "D " + folder + "\n";
  const std::string path = install.staging + "/journal";
  if (!Step("write")) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok =
      write(fd, text.data(), text.size()) == ssize_t(text.size()) && Step("sync") && fsync(fd) == 0;
  return close(fd) == 0 && ok && Step("sync") && SyncPath(install.staging, true);
}

bool MoveIntoPlace(const Package &package, Install &install,
                   const std::vector<std::string> &folders) {
  for (const std::string &folder : folders) {
    if (!Step("mkdir") || mkdir(folder.c_str(), 0755) != 0) return false;
    install.madeFolders.push_back(folder);
  }
  for (const auto &file : package.files) {
    const std::string &relative = file.second;
    const std::string target = install.Target(relative);
    if (!MakeParents(install.target, relative, nullptr)) return false;
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return false;
      if (!MakeParents(install.staging, "old/" + relative, nullptr) || !Step("rename") ||
          rename(target.c_str(), install.Old(relative).c_str()) != 0)
        return false;
    }
    if (!Step("rename") || rename(install.New(relative).c_str(), target.c_str()) != 0) {
      // The replaced file goes back at once.
      if (lstat(install.Old(relative).c_str(), &st) == 0)
        rename(install.Old(relative).c_str(), target.c_str());
      return false;
    }
    install.moved.push_back(relative);
  }
  std::vector<std::string> touched;
  for (const std::string &relative : install.moved)
    touched.push_back(fs::path(install.Target(relative)).parent_path().string());
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (const std::string &folder : touched)
    if (!Step("sync") || !SyncPath(folder, true)) return false;
  return true;
}

void Undo(Install &install) {
  for (auto it = install.moved.rbegin(); it != install.moved.rend(); ++it) {
    const std::string target = install.Target(*it);
    unlink(target.c_str());
    struct stat st {};
    if (lstat(install.Old(*it).c_str(), &st) == 0) rename(install.Old(*it).c_str(), target.c_str());
  }
  for (auto it = install.madeFolders.rbegin(); it != install.madeFolders.rend(); ++it)
    rmdir(it->c_str());
  std::error_code ignored;
  fs::remove_all(install.staging, ignored);
}

UINT InstallPackage(Package &package, const std::string &target) {
  struct stat st {};
  if (target.empty() || stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return ERROR_INSTALL_FAILURE;
  const FolderLock lock(target, true);
  const std::u16string valueName = package.ValueName();
  if (HasValue(kInstalledKey, valueName) || !ReadList(valueName).empty())
    return ERROR_INSTALL_FAILURE;
  Install install;
  install.target = target;
  std::string staging = target + "/" + kStagingPrefix + "XXXXXX";
  if (!Step("mkdir") || !mkdtemp(staging.data())) return ERROR_INSTALL_FAILURE;
  install.staging = staging;

  const std::vector<std::string> folders = MissingFolders(package, target);
  std::u16string list =
      Wide(target) + u'\0' + kTransaction + Wide(fs::path(staging).filename().string()) + u'\0';
  for (const auto &file : package.files) list += Wide(file.second) + u'\0';
  const bool done =
      Unpack(package, install) && Step("sync") && SyncPath(staging + "/new", true) &&
      WriteJournal(package, install, folders) && MoveIntoPlace(package, install, folders) &&
      WriteValue(kFilesKey, valueName, REG_MULTI_SZ, list) &&
      WriteValue(kInstalledKey, valueName, REG_SZ, Wide(target) + u"/" + package.manifest.main);
  if (!done) {
    DeleteValue(kFilesKey, valueName);
    Undo(install);
    return ERROR_INSTALL_FAILURE;
  }
  // The replaced files and the journal go last.
  std::error_code ignored;
  if (Step("remove")) fs::remove_all(install.staging, ignored);
  return ERROR_SUCCESS;
}

UINT RemovePackage(const Package &package) {
  const std::u16string valueName = RecordedValueName(package.manifest.productName);
  const std::vector<std::u16string> list =
      valueName.empty() ? std::vector<std::u16string>() : ReadList(valueName);
  if (list.size() < 2) return ERROR_INSTALL_FAILURE;
  const std::string target = Utf8(list[0]);
  for (size_t i = 2; i < list.size(); ++i) {
    const std::string relative = Utf8(list[i]);
    std::string ignored;
    if (CheckPackageMember("files/" + relative, TAR_TYPE_FILE, ignored) != PackageMember::kFile)
      continue;
    const std::string path = target + "/" + relative;
    if (!Step("remove") || (unlink(path.c_str()) != 0 && errno != ENOENT))
      return ERROR_INSTALL_FAILURE;
    // Folders the product's files leave empty go too, up to the program's folder.
    for (fs::path folder = fs::path(path).parent_path();
         folder.string().size() > target.size() && rmdir(folder.c_str()) == 0;
         folder = folder.parent_path()) {
    }
  }
  return DeleteValue(kInstalledKey, valueName) && DeleteValue(kFilesKey, valueName)
             ? ERROR_SUCCESS
             : ERROR_INSTALL_FAILURE;
}

// DIR_QUORVANE="<folder>" of a command line; empty when it has none.
std::string TargetFolder(const std::u16string &commandLine) {
  const std::u16string key = u"DIR_QUORVANE=\"";
  const size_t at = commandLine.find(key);
  if (at == std::u16string::npos) return {};
  const size_t end = commandLine.find(u'"', at + key.size());
  if (end == std::u16string::npos) return {};
  std::string folder = Utf8(commandLine.substr(at + key.size(), end - at - key.size()));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string Trim(std::string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
    --end;
  return std::string(text.substr(start, end - start));
}

bool SameText(const std::string &a, const char *b) {
  const size_t length = std::char_traits<char>::length(b);
  return a.size() == length && std::equal(a.begin(), a.end(), b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == y;
         });
}

}  // namespace

bool ParsePackageManifest(std::string_view text, PackageManifest &manifest) {
  manifest = PackageManifest();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool inPackage = false;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string line = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      inPackage = line.size() >= 2 && line.back() == ']' &&
                  SameText(Trim(std::string_view(line).substr(1, line.size() - 2)), "package");
      continue;
    }
    const size_t equals = line.find('=');
    if (!inPackage || equals == std::string::npos) continue;
    const std::string key = Trim(std::string_view(line).substr(0, equals));
    const std::u16string value = Wide(Trim(std::string_view(line).substr(equals + 1)));
    if (SameText(key, "productname"))
      manifest.productName = value;
    else if (SameText(key, "family"))
      manifest.family = value;
    else if (SameText(key, "main"))
      manifest.main = value;
  }
  std::string relative;
  return !manifest.productName.empty() &&
         manifest.productName.find_first_of(u"|\r\n") == std::u16string::npos &&
         (manifest.family == u"Extension" || manifest.family == u"Module") &&
         CheckPackageMember("files/" + Utf8(manifest.main), TAR_TYPE_FILE, relative) ==
             PackageMember::kFile &&
         Wide(relative) == manifest.main;
}

PackageMember CheckPackageMember(const std::string &name, DWORD type, std::string &relative) {
  relative.clear();
  if (name.empty() && type == TAR_TYPE_DIRECTORY) return PackageMember::kIgnored;  // "./"
  if (name.empty() || name[0] == '/' || name.find_first_of(kNotInNames) != std::string::npos)
    return PackageMember::kRefused;
  // No component may climb out, whatever the member is.
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.compare(start, end - start, "..") == 0) return PackageMember::kRefused;
    if (end == name.size()) break;
    start = end + 1;
  }
  const bool file = type == TAR_TYPE_FILE || type == TAR_TYPE_CONTIGUOUS;
  if (!file && type != TAR_TYPE_DIRECTORY) return PackageMember::kRefused;
  if (name == "package.ini") return file ? PackageMember::kManifest : PackageMember::kRefused;
  if (name == "files") return file ? PackageMember::kRefused : PackageMember::kIgnored;
  if (name.rfind("files/", 0) != 0) return PackageMember::kIgnored;
  relative = name.substr(6);
  // Empty and "." components would name a folder where a file is meant.
  for (size_t at = 0;;) {
    const size_t end = std::min(relative.find('/', at), relative.size());
    if (end == at || relative.compare(at, end - at, ".") == 0) {
      relative.clear();
      return PackageMember::kRefused;
    }
    if (end == relative.size()) break;
    at = end + 1;
  }
  if (relative.rfind(kStagingPrefix, 0) == 0) return PackageMember::kRefused;
  return file ? PackageMember::kFile : PackageMember::kFolder;
}

void SetPackageInstallStepHook(std::function<bool(const char *)> hook) {
  g_stepHook = std::move(hook);
}

TarPackageInstaller::TarPackageInstaller(IZELVoskTarReaderFactory *factory) : m_factory(factory) {}

bool TarPackageInstaller::ReadProperties(const std::u16string &path,
                                         std::map<std::u16string, std::u16string> &props) {
  try {
    Package package;
    if (!OpenPackage(m_factory, path, package)) return false;
    props[u"ProductName"] = package.manifest.productName;
    props[u"Family"] = package.manifest.family;
    props[u"Main"] = package.manifest.main;
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

UINT TarPackageInstaller::Install(const std::u16string &path, const std::u16string &commandLine,
                                  int) {
  try {
    Package package;
    if (!OpenPackage(m_factory, path, package)) return ERROR_INSTALL_FAILURE;
    if (commandLine == u"REMOVE=ALL") return RemovePackage(package);
    return InstallPackage(package, TargetFolder(commandLine));
  } catch (const std::exception &) {
    return ERROR_INSTALL_FAILURE;
  }
}

void SetUpPackageInstaller(const std::u16string &programFolder) {
  CComPtr<IZELVoskTarReaderFactory> factory;
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
    registry->GetClassObject(kVEKTarReaderClassId, IID_IZELVoskTarReaderFactory,
                             reinterpret_cast<void **>(&factory.p));
  static TarPackageInstaller *installer = nullptr;
  if (!installer) installer = new TarPackageInstaller(factory);
  RecoverPackageInstalls(programFolder);
  qv::SetPackageInstaller(installer);
}

void RecoverPackageInstalls(const std::u16string &programFolder) {
  std::string target = Utf8(programFolder);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const FolderLock lock(target, false);
  if (lock.Busy()) return;  // its staging folders are in use; a later start sees to them
  std::error_code error;
  std::vector<std::string> stagings;
  for (fs::directory_iterator it(target, error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().rfind(kStagingPrefix, 0) == 0 &&
        it->symlink_status(error).type() == fs::file_type::directory)
      stagings.push_back(it->path().string());
  for (const std::string &staging : stagings) {
    std::ifstream in(staging + "/journal");
    std::string valueName;
    std::vector<std::string> files, folders;
    if (std::getline(in, valueName))
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("F ", 0) == 0) files.push_back(line.substr(2));
        if (line.rfind("D ", 0) == 0) folders.push_back(line.substr(2));
      }
    const std::u16string value = Wide(valueName);
    const std::u16string transaction = kTransaction + Wide(fs::path(staging).filename().string());
    const std::vector<std::u16string> list =
        value.empty() ? std::vector<std::u16string>() : ReadList(value);
    const bool ours = list.size() >= 2 && list[1] == transaction;
    if (!(ours && HasValue(kInstalledKey, value))) {
      // Not recorded: every file goes back to what it was.
      for (const std::string &relative : files) {
        std::string checked;
        if (CheckPackageMember("files/" + relative, TAR_TYPE_FILE, checked) != PackageMember::kFile)
          continue;
        const std::string placed = target + "/" + relative;
        const std::string fresh = staging + "/new/" + relative, old = staging + "/old/" + relative;
        struct stat st {};
        const bool moved = lstat(fresh.c_str(), &st) != 0;
        if (moved) unlink(placed.c_str());
        if (lstat(old.c_str(), &st) == 0) rename(old.c_str(), placed.c_str());
      }
      for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        if (it->rfind(target + "/", 0) == 0) rmdir(it->c_str());
      if (ours) DeleteValue(kFilesKey, value);
    }
    fs::remove_all(staging, error);
  }
}
