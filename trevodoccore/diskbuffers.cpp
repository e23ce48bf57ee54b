/*
 * Finds and creates the folder for disk buffer files, names and creates the files in it, and
 * supplies the checks and the log used when old ones are purged. A new buffer takes two steps:
 * MakeBackupFileName builds a time-stamped path, then CreateDocDiskBufferFile creates the storage
 * and changes the path if that name is taken. For a purge, ListFolderFiles gives the candidates
 * oldest first, while IsOwnDiskBufferFile and CanOpenExclusively tell which may go. The root
 * folder, log sink and free-space probe are shared by the whole process and override the defaults
 * once set.
 */
#include "trevodoccore/diskbuffers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "data/recording/vchans.h"
#include "framework/classobject.h"
#include "platform/kernel/file.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/systime.h"
#include "storage/blockstream.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"
#include "utility/xzel.h"

namespace Trevo {

namespace {

// While this is empty, GetDiskBufferFolder falls back to a folder below the user's data folder.
ZEL::String g_root;
DiskBufferLogSink g_logSink;
FreeSpaceProbe g_freeSpace;

std::string Utf8(const ZEL::String &s) { return s.ToUtf8(); }

bool StartsWith(const std::u16string &text, const char16_t *prefix) {
  const std::u16string p(prefix);
  return text.size() >= p.size() && text.compare(0, p.size(), p) == 0;
}

bool HasBufferPrefix(const std::u16string &name) {
  return StartsWith(name, kDocBufferPrefix) || StartsWith(name, kArchivePrefix) ||
         StartsWith(name, kHeapFilePrefix);
}

// The folder text without trailing slashes.
std::string Trimmed(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

void SetDiskBufferRoot(const ZEL::String &folder) { g_root = folder; }

// Returns the folder with a trailing slash, creating it if needed, or an empty text with the last
// error set. Callers append file names directly, so the slash is part of the contract.
ZEL::String GetDiskBufferFolder() {
  std::string root = g_root.IsEmpty() ? std::string() : Utf8(g_root);
  if (root.empty()) {
    const std::string user = qv::UserDataFolder();
    if (!user.empty()) root = user + "/Morvelanthics/Quorvane9Reader";
  }
  if (root.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return ZEL::String();
  }
  const std::string folder = Trimmed(root) + "/" + ZEL::String(kDiskBufferSubfolder).ToUtf8();
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
  // test below instead of leading elsewhere. The second call is needed to fill st for the folder
  // just made.
  if (::lstat(folder.c_str(), &st) != 0) {
    qv::MakeFolders(folder, true);
    if (::lstat(folder.c_str(), &st) != 0) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return ZEL::String();
    }
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    DiskBufferLog(
        ZEL::String::FromUtf8("Disk buffer folder refused (a link or not ours): " + folder));
    SetLastError(ERROR_ACCESS_DENIED);
    return ZEL::String();
  }
  // Restricts the folder to its owner, for example from 0755 to 0700, since recordings of the
  // user's documents are kept in it.
  if ((st.st_mode & 0777) != 0700) ::chmod(folder.c_str(), 0700);
  return ZEL::String::FromUtf8(folder + "/");
}

ZEL::String LocalTimeStampText(std::time_t when) {
  std::tm local{};
  // localtime_r fills the caller's struct, whereas localtime would share one static buffer between
  // threads.
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S_", &local);
  return ZEL::String::FromUtf8(text);
}

void MakeBackupFileName(ZEL::Path &path) {
  ZEL::String name = GetDiskBufferFolder();
  // Without the folder there is no name: never one relative to the working folder.
  if (name.IsEmpty()) {
    path.Assign(ZEL::String());
    return;
  }
  name += kDocBufferPrefix;
  // The stamp is only as fine as a second, so two calls within the same second give the same path.
  // CreateDocDiskBufferFile sorts that out.
  name += LocalTimeStampText(std::time(nullptr));
  name += u".zelbak";
  path.Assign(name);
}

// If "x.zelbak" is taken it tries "x_2.zelbak", "x_3.zelbak" and so on up to 1000. The path is an
// in-out value: it receives the name really used, and keeps its old text on failure.
HRESULT CreateDocDiskBufferFile(ZEL::Path &path, IStorage **storage) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  // An empty path would make a temporary file elsewhere.
  if (path.IsEmpty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  const std::u16string base = path.Text().ToStdWString();
  const std::u16string ext = u".zelbak";
  const bool hasExt =
      base.size() >= ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0;
  const std::u16string stem = hasExt ? base.substr(0, base.size() - ext.size()) : base;
  HRESULT hr = E_FAIL;
  ZEL::String tried = path.Text();
  for (int n = 1; n <= 1000; ++n) {
    if (n > 1) {
      const std::u16string number = ZEL::String::FromUtf8(std::to_string(n)).ToStdWString();
      tried = ZEL::String((stem + u"_" + number + (hasExt ? ext : u"")).c_str());
    }
    hr = ZELStgCreateStorage(tried, kDocBufferMode, kDocBufferCreation, storage);
    if (SUCCEEDED(hr)) break;
    // Only a name in use is worth another try.
    struct stat st {};
    // lstat also finds a link whose target is gone, which still occupies the name. If nothing is
    // there, the failure has another cause and a new number would not help.
    if (::lstat(Utf8(tried).c_str(), &st) != 0) break;
  }
  if (SUCCEEDED(hr)) path.Assign(tried);
  ZEL::BootLogLine(std::string(FAILED(hr) ? "Failed to create DocDiskBuffer: "
                                           : "Created DocDiskBuffer: ") +
                   Utf8(tried));
  return hr;
}

uint32_t SteadySecondFraction() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Counts in units of 100 nanoseconds and keeps the part below one second: 12.3456789 s is
  // 123456789 units and gives 3456789.
  const auto units = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
  return uint32_t(units % 10000000);
}

// Hashing keeps the element name short however long the file name is: at most 10 digits follow the
// prefix, then an underscore and the fraction. The fraction tells apart streams made for the same
// file name.
ZEL::String MasterStreamName(const ZEL::String &bufferFileName, uint32_t fraction) {
  ZEL::String name(kDocBufferPrefix);
  name += ZEL::String::FromUtf8(std::to_string(uint32_t(ZEL::ElfHash(bufferFileName))));
  name += u"_";
  name += ZEL::String::FromUtf8(std::to_string(fraction));
  return name;
}

// The last check before a purge deletes a file. The file must lie directly in the folder, not in a
// subfolder, carry one of the known prefixes and be a regular file; the first test that fails is
// logged as the reason.
bool IsOwnDiskBufferFile(const ZEL::String &folder, const ZEL::String &path) {
  const std::string p = Utf8(path);
  const std::string f = Trimmed(Utf8(folder));
  const auto slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : Trimmed(p.substr(0, slash));
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  const char *why = nullptr;
  struct stat st {};
  if (dir != f || name.empty() || name == "." || name == "..")
    why = "not in the disk buffer folder";
  else if (!HasBufferPrefix(ZEL::String::FromUtf8(name).ToStdWString()))
    why = "not a disk buffer file name";
  else if (::lstat(p.c_str(), &st) != 0)
    why = "missing";
  else if (!S_ISREG(st.st_mode))
    why = "not a regular file";
  if (!why) return true;
  DiskBufferLog(ZEL::String::FromUtf8(std::string("Disk buffer file skipped (") + why + "): " + p));
  return false;
}

std::vector<FolderFile> ListFolderFiles(const ZEL::String &folder, const char16_t *prefix) {
  std::vector<FolderFile> files;
  const std::string f = Trimmed(Utf8(folder));
  DIR *dir = ::opendir(f.c_str());
  if (!dir) return files;
  while (dirent *entry = ::readdir(dir)) {
    const ZEL::String name = ZEL::String::FromUtf8(entry->d_name);
    if (!StartsWith(name.ToStdWString(), prefix)) continue;
    const std::string p = f + "/" + entry->d_name;
    struct stat st {};
    // A file that vanished since readdir is skipped, as are links and folders.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    FolderFile file;
    file.path = ZEL::String::FromUtf8(p);
    file.name = name;
    // The cast comes before the multiplication so that it is done in 64 bits. Nanoseconds keep
    // files written within the same second in order.
    file.writeTime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    file.size = ULONGLONG(st.st_size);
    files.push_back(std::move(file));
  }
  ::closedir(dir);
  std::stable_sort(files.begin(), files.end(), [](const FolderFile &a, const FolderFile &b) {
    // Oldest first, which PurgeBackups relies on for deleting in that order. Equal times fall back
    // to the name, so the result does not depend on the order of readdir.
    if (a.writeTime != b.writeTime) return a.writeTime < b.writeTime;
    return a.name.ToStdWString() < b.name.ToStdWString();
  });
  return files;
}

void SetFreeSpaceProbe(FreeSpaceProbe probe) { g_freeSpace = std::move(probe); }

// Gives the bytes available to the calling user, which a quota can make smaller than the disk's
// free space, or 0 if the query fails.
ULONGLONG FreeSpaceOf(const ZEL::String &folder) {
  if (g_freeSpace) return g_freeSpace(folder);
  ULARGE_INTEGER available{}, total{}, free{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free)) return 0;
  return available.QuadPart;
}

bool CanOpenExclusively(const ZEL::String &path) {
  // A share mode of 0 makes the open fail while another holder has the file open. The handle is
  // closed at once, so the answer holds only for that moment.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

void SetDiskBufferLogSink(DiskBufferLogSink sink) { g_logSink = std::move(sink); }

void DiskBufferLog(const ZEL::String &text) {
  // A sink of its own never reaches the framework's start-up log (fuzz runs have none).
  const double seconds = g_logSink ? double(GetTickCount() % 1000000) / 1000.0
                                   : double(VEK::BootLogElapsedMs()) / 1000.0;
  char stamp[32];
  // 12345 ms becomes "12.345: ". With a sink the tick count is cut to a million milliseconds, so
  // the stamp starts again after 999.999.
  std::snprintf(stamp, sizeof stamp, "%.3f: ", seconds);
  ZEL::String line = ZEL::String::FromUtf8(stamp);
  line += text;
  if (g_logSink)
    g_logSink(line);
  else
    VEK::BootLogLine(line);
}

std::vector<ZEL::String> ReadCountedStrings(IStorage *storage, const char16_t *stream,
                                            size_t limit) {
  std::vector<ZEL::String> strings;
  if (!storage) return strings;
  try {
    StorageBinInStream in(storage, stream, 0);
    if (!in.Buffer() || !in.Good()) return strings;
    while (strings.size() < limit) {
      ZEL::String text;
      in.ReadString(text);
      // A string that could not be read whole is dropped, while those before it are kept. A
      // missing stream simply gives an empty list.
      if (!in.Good()) break;
      strings.push_back(text);
    }
  } catch (const std::exception &) {
    // A bad count ends the list.
  }
  return strings;
}

HRESULT WriteCountedStrings(IStorage *storage, const char16_t *stream,
                            const std::vector<ZEL::String> &strings) {
  if (!storage) return E_POINTER;
  StorageBinOutStream out(storage, stream, ZEL::kModeOut | ZEL::kModeBinary);
  if (!out.Buffer()) return STG_E_CANTSAVE;
  for (const ZEL::String &text : strings) out.WriteString(text);
  const bool good = out.Good();
  out.Close();
  return good ? S_OK : STG_E_WRITEFAULT;
}

HRESULT AppendCountedString(IStorage *storage, const char16_t *stream, const ZEL::String &text) {
  if (!storage) return E_POINTER;
  // The at-end mode places the text after the strings already in the stream, where
  // ReadCountedStrings will find it last.
  StorageBinOutStream out(storage, stream, ZEL::kModeOut | ZEL::kModeAtEnd | ZEL::kModeBinary);
  if (!out.Buffer()) return STG_E_CANTSAVE;
  out.WriteString(text);
  const bool good = out.Good();
  out.Close();
  return good ? S_OK : STG_E_WRITEFAULT;
}

}  // namespace Trevo
