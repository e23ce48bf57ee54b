// Files over file descriptors, with Windows share modes, byte-range locks, renames,
// temporary files, directories, searches and volumes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"
#include "platform/kernel/handle.h"

// Access rights.
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD DELETE = 0x00010000;
inline constexpr DWORD READ_CONTROL = 0x00020000;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD FILE_READ_DATA = 0x0001;
inline constexpr DWORD FILE_WRITE_DATA = 0x0002;
inline constexpr DWORD FILE_APPEND_DATA = 0x0004;
inline constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
inline constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;

// Share modes.
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes and flags.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

// File pointer moves.
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// MoveFileExW and ReplaceFileW flags.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
inline constexpr DWORD REPLACEFILE_WRITE_THROUGH = 0x1;
inline constexpr DWORD REPLACEFILE_IGNORE_MERGE_ERRORS = 0x2;
inline constexpr DWORD REPLACEFILE_IGNORE_ACL_ERRORS = 0x4;

// LockFileEx flags.
inline constexpr DWORD LOCKFILE_FAIL_IMMEDIATELY = 0x1;
inline constexpr DWORD LOCKFILE_EXCLUSIVE_LOCK = 0x2;

// Handle types for GetFileType.
inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD FILE_TYPE_CHAR = 2;
inline constexpr DWORD FILE_TYPE_PIPE = 3;

struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    } s;
    PVOID Pointer;
  } u;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED *;

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
inline HANDLE CreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                         DWORD disposition, DWORD flags, HANDLE templ) {
  return CreateFileW(name, access, share, sa, disposition, flags, templ);
}
// With an OVERLAPPED, reads and writes happen at its offset (synchronously).
BOOL ReadFile(HANDLE h, LPVOID buf, DWORD toRead, LPDWORD read, LPOVERLAPPED ov);
BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD toWrite, LPDWORD written, LPOVERLAPPED ov);
BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPos, DWORD method);
DWORD SetFilePointer(HANDLE h, LONG distance, LPLONG distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE h);
BOOL FlushFileBuffers(HANDLE h);
BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size);
DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh);
BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
BOOL SetFileTime(HANDLE h, const FILETIME *creation, const FILETIME *lastAccess,
                 const FILETIME *lastWrite);
DWORD GetFileType(HANDLE h);
// Byte-range locks, exclusive, between handles of this and other processes. A second
// lock of an overlapping range fails with ERROR_LOCK_VIOLATION.
BOOL LockFile(HANDLE h, DWORD offLow, DWORD offHigh, DWORD lenLow, DWORD lenHigh);
BOOL UnlockFile(HANDLE h, DWORD offLow, DWORD offHigh, DWORD lenLow, DWORD lenHigh);
BOOL LockFileEx(HANDLE h, DWORD flags, DWORD reserved, DWORD lenLow, DWORD lenHigh,
                LPOVERLAPPED ov);
BOOL UnlockFileEx(HANDLE h, DWORD reserved, DWORD lenLow, DWORD lenHigh, LPOVERLAPPED ov);

BOOL DeleteFileW(LPCWSTR name);
int _wunlink(const WCHAR *name);
int _wremove(const WCHAR *name);
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
// Renames atomically within a file system; MOVEFILE_COPY_ALLOWED copies across them.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
// Puts `replacement` in place of `replaced` atomically, keeping a backup when asked.
BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                  LPVOID exclude, LPVOID reserved);
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
inline BOOL DeleteFile(LPCWSTR n) { return DeleteFileW(n); }
inline BOOL MoveFile(LPCWSTR a, LPCWSTR b) { return MoveFileW(a, b); }
inline BOOL MoveFileEx(LPCWSTR a, LPCWSTR b, DWORD f) { return MoveFileExW(a, b, f); }
inline BOOL CopyFile(LPCWSTR a, LPCWSTR b, BOOL f) { return CopyFileW(a, b, f); }

DWORD GetFileAttributesW(LPCWSTR name);
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);
inline DWORD GetFileAttributes(LPCWSTR n) { return GetFileAttributesW(n); }
inline BOOL SetFileAttributes(LPCWSTR n, DWORD a) { return SetFileAttributesW(n, a); }

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };
BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info);

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES sa);
BOOL RemoveDirectoryW(LPCWSTR name);
inline BOOL CreateDirectory(LPCWSTR n, LPSECURITY_ATTRIBUTES sa) { return CreateDirectoryW(n, sa); }
inline BOOL RemoveDirectory(LPCWSTR n) { return RemoveDirectoryW(n); }

// The temporary folder ($TMPDIR, default /tmp) with a trailing '/'. Returns the length
// without the NUL, or the size needed (with the NUL) when the buffer is too small.
DWORD GetTempPathW(DWORD bufLen, LPWSTR buf);
// "<path>/<prefix up to 3><hex>.tmp". With unique 0 the name is chosen and the file
// created atomically (O_EXCL); otherwise the name is only formed.
UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);
inline DWORD GetTempPath(DWORD n, LPWSTR b) { return GetTempPathW(n, b); }
inline UINT GetTempFileName(LPCWSTR p, LPCWSTR pre, UINT u, LPWSTR out) {
  return GetTempFileNameW(p, pre, u, out);
}

// Absolute, normalised path ('.' and '..' removed textually). `filePart` points at the
// last component.
DWORD GetFullPathNameW(LPCWSTR name, DWORD bufLen, LPWSTR buf, LPWSTR *filePart);
DWORD GetCurrentDirectoryW(DWORD bufLen, LPWSTR buf);
BOOL SetCurrentDirectoryW(LPCWSTR path);
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufLen);
DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD bufLen);
BOOL PathFileExistsW(LPCWSTR path);
// Appends `more` to `path` (MAX_PATH buffer) with one '/' between them.
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
inline BOOL PathFileExists(LPCWSTR p) { return PathFileExistsW(p); }
inline BOOL PathAppend(LPWSTR p, LPCWSTR m) { return PathAppendW(p, m); }

// Directory searches: the pattern's last component may hold '*' and '?'.
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using WIN32_FIND_DATA = WIN32_FIND_DATAW;
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW *;
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);
inline HANDLE FindFirstFile(LPCWSTR p, LPWIN32_FIND_DATAW d) { return FindFirstFileW(p, d); }
inline BOOL FindNextFile(HANDLE f, LPWIN32_FIND_DATAW d) { return FindNextFileW(f, d); }

// Volumes, through statvfs and the mount table.
inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;
UINT GetDriveTypeW(LPCWSTR root);
BOOL GetDiskFreeSpaceExW(LPCWSTR dir, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);
BOOL GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD freeClusters, LPDWORD totalClusters);
BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                           LPDWORD maxComponentLength, LPDWORD fsFlags, LPWSTR fsName,
                           DWORD fsNameSize);
// The mount points, each NUL-terminated, with a final NUL.
DWORD GetLogicalDriveStringsW(DWORD bufLen, LPWSTR buf);
inline UINT GetDriveType(LPCWSTR r) { return GetDriveTypeW(r); }

namespace qv {
// The file descriptor behind a file handle, or -1.
int FileDescriptor(HANDLE h);
// Asks the system to start writing a file's bytes [offset, offset + length) to its disk
// without waiting; only a hint (FlushFileBuffers still waits for everything). False when the
// handle is no file or the request failed.
bool StartWriteBack(HANDLE h, uint64_t offset, uint64_t length);
// File identity on Linux: names compare exactly, and two names are the same file when
// they lead to the same device and inode.
// The absolute path with links, '.' and '..' resolved; empty when the file does not exist.
std::u16string CanonicalPath(const char16_t *path);
bool SameFile(const char16_t *a, const char16_t *b);
// GetFileSizeEx and GetFileTime in one look at the file; any output may be null.
BOOL GetFileSizeAndTimes(HANDLE h, PLARGE_INTEGER size, LPFILETIME creation,
                         LPFILETIME lastAccess, LPFILETIME lastWrite);
}  // namespace qv
