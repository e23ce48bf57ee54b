#include "storage/savetemps.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/base/utf16.h"
#include "platform/kernel/file.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/sync.h"
#include "storage/compound.h"

namespace ZEL {

namespace {

std::u16string FolderOf(const std::u16string &path) {
  const size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string::npos) return u".";
  return slash == 0 ? u"/" : path.substr(0, slash);
}

// The records of running saves, one file each, named for the folder and the process.
// Records beyond which a save first removes those of ended processes.
constexpr int kMaxRecords = 64;

std::u16string RecordFolder() {
  return qv::Utf8ToUtf16(qv::UserDataFolder() + "/SaveFolders");
}

std::u16string RecordName(const std::u16string &folder, unsigned long process) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the folder's units
  for (char16_t c : folder) {
    h ^= uint64_t(c);
    h *= 1099511628211ull;
  }
  char name[40];
  std::snprintf(name, sizeof name, "%016llx-%lu", static_cast<unsigned long long>(h), process);
  return RecordFolder() + u"/" + qv::Utf8ToUtf16(name);
}

// Whether some open has the file for writing: an open that denies writing fails then.
bool IsHeld(const std::u16string &path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return false;
}

// Whether the file is a save's own leftover: open for writing by nobody (the open below
// denies writing and fails when a writer holds it), and empty, or beginning with the
// compound file's header or with the zeros of one not written yet.
bool IsLeftOver(const std::u16string &path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  uint8_t head[128] = {};
  DWORD got = 0;
  const BOOL read = ReadFile(h, head, sizeof head, &got, nullptr);
  CloseHandle(h);
  if (!read) return false;
  if (got == 0) return true;
  if (got < sizeof head) return false;
  // The identification text, in UTF-16, opens the header.
  const std::u16string ident(kIdentText);
  if (ident.size() * 2 <= sizeof head && std::memcmp(head, ident.data(), ident.size() * 2) == 0)
    return true;
  for (uint8_t b : head)
    if (b != 0) return false;
  return true;
}

int SweepFolder(const std::u16string &folder, int *held = nullptr) {
  int removed = 0;
  WIN32_FIND_DATAW found{};
  const std::u16string pattern = folder + u"/" + kSaveTempPrefix + u"*.tmp";
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!IsSaveTemporaryName(found.cFileName)) continue;
    const std::u16string path = folder + u"/" + found.cFileName;
    if (IsLeftOver(path) && DeleteFileW(path.c_str()))
      ++removed;
    else if (held && IsHeld(path))
      ++*held;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return removed;
}

// Whether the process that made a record has ended (its save cannot be running).
bool IsGone(unsigned long process) {
  return process != GetCurrentProcessId() && kill(pid_t(process), 0) != 0 && errno == ESRCH;
}

int CountRecords() {
  int count = 0;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((RecordFolder() + u"/*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return count;
}

// Follows the records that chosen(folder, process) picks: their folders' leftovers are removed,
// and each record whose folder holds no temporary that a running save has open. A record that
// does not name its own file is not this system's: it is only removed. Returns how many
// temporaries were removed.
int SweepRecords(const std::function<bool(const std::u16string &, unsigned long)> &chosen) {
  int removed = 0;
  const std::u16string records = RecordFolder();
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((records + u"/*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::u16string record = records + u"/" + found.cFileName;
    const std::u16string name(found.cFileName);
    const size_t dash = name.find(u'-');
    const unsigned long process =
        dash == std::u16string::npos
            ? 0
            : std::strtoul(qv::Utf16ToUtf8(name.substr(dash + 1)).c_str(), nullptr, 10);
    HANDLE h = CreateFileW(record.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    char text[4096];
    DWORD got = 0;
    ReadFile(h, text, sizeof text, &got, nullptr);
    CloseHandle(h);
    const std::u16string folder = qv::Utf8ToUtf16(std::string(text, got));
    if (!chosen(folder, process)) continue;
    int held = 0;
    if (got > 0 && got < sizeof text && RecordName(folder, process) == record)
      removed += SweepFolder(folder, &held);
    if (held == 0) DeleteFileW(record.c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return removed;
}

}  // namespace

bool IsSaveTemporaryName(const WCHAR *name) {
  if (!name) return false;
  const std::u16string n(name);
  const std::u16string prefix(kSaveTempPrefix);
  if (n.size() < prefix.size() + 1 + 4 || n.compare(0, prefix.size(), prefix) != 0 ||
      n.compare(n.size() - 4, 4, u".tmp") != 0)
    return false;
  const size_t digits = n.size() - prefix.size() - 4;
  if (digits < 1 || digits > 4) return false;
  for (size_t i = prefix.size(); i < prefix.size() + digits; ++i) {
    const char16_t c = n[i];
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  }
  return true;
}

int RemoveStaleSaveTemporaries(const String &target) {
  try {
    const std::u16string folder = FolderOf(target.ToStdWString());
    const int removed = SweepFolder(folder);
    // The records that killed saves into this folder left: their temporaries went just now.
    SweepRecords([&](const std::u16string &recorded, unsigned long process) {
      return recorded == folder && IsGone(process);
    });
    return removed;
  } catch (...) {
    return 0;
  }
}

void RecordSaveFolder(const String &target) {
  try {
    const std::u16string folder = FolderOf(target.ToStdWString());
    qv::MakeFolders(qv::Utf16ToUtf8(RecordFolder()), true);
    // Bounded: past kMaxRecords, the records of ended processes are followed and removed.
    if (CountRecords() >= kMaxRecords)
      SweepRecords([](const std::u16string &, unsigned long process) { return IsGone(process); });
    HANDLE h = CreateFileW(RecordName(folder, GetCurrentProcessId()).c_str(), GENERIC_WRITE, 0,
                           nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const std::string text = qv::Utf16ToUtf8(folder);
    DWORD written = 0;
    WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(h);
  } catch (...) {
  }
}

void ForgetSaveFolder(const String &target) {
  try {
    DeleteFileW(RecordName(FolderOf(target.ToStdWString()), GetCurrentProcessId()).c_str());
  } catch (...) {
  }
}

int RemoveRecordedSaveTemporaries() {
  try {
    return SweepRecords([](const std::u16string &, unsigned long) { return true; });
  } catch (...) {
    return 0;
  }
}

}  // namespace ZEL
