/*
 * Answers file and volume questions on top of the platform's Win32-style calls and reports failure
 * through return values. HoldingFolder and Exists carry the path logic: FileExists and
 * MakeTempFileName work on the folder around a path, while GetFreeDiskSpaceKB climbs from folder
 * to folder until one exists. FixedDrives::Scan joins the pieces, measuring each fixed volume with
 * GetFreeDiskSpaceKB and passing the results to Rank.
 */
#include "utility/system/filesys.h"

#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/com/objbase.h"
#include "platform/kernel/file.h"
#include "utility/system/paths.h"

namespace ZEL {

namespace {

// The folder that holds the entry a path names: the text before its last '/', the root for
// "/name", the current folder for a bare name.
std::u16string HoldingFolder(const std::u16string &path) {
  size_t slash = path.rfind(u'/');
  if (slash == std::u16string::npos) return u".";
  return slash == 0 ? u"/" : path.substr(0, slash);
}

bool Exists(const std::u16string &path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool FileExists(const String &path) {
  if (path.IsEmpty()) return false;
  std::u16string folder = HoldingFolder(path.ToStdWString());
  // An optical volume is asked for its volume information first; if that fails, the answer is
  // false without looking up the file.
  if (GetDriveTypeW(folder.c_str()) == DRIVE_CDROM) {
    WCHAR volume[MAX_PATH + 1], fileSystem[MAX_PATH + 1];
    if (!GetVolumeInformationW(folder.c_str(), volume, MAX_PATH + 1, nullptr, nullptr, nullptr,
                               fileSystem, MAX_PATH + 1))
      return false;
  }
  return Exists(path.ToStdWString());
}

bool MakeTempFileName(const String &path, const WCHAR *prefix, String &name, bool /*keep*/) {
  if (path.length() >= MAX_PATH) return false;
  std::u16string folder = HoldingFolder(path.ToStdWString());
  WCHAR made[MAX_PATH];
  // Unique number 0: the name is chosen and the file created exclusively (O_EXCL).
  if (GetTempFileNameW(folder.c_str(), prefix ? prefix : u"", 0, made) == 0) return false;
  name = String(made);
  return true;
}

ULONG FreeKilobytes(DWORD sectorsPerCluster, DWORD bytesPerSector, DWORD freeClusters) {
  // Kilobytes per cluster may be a fraction: 8 sectors of 512 bytes give 4.0, one sector gives
  // 0.5. With 4.0, 1000 free clusters make 4000.
  double kbPerCluster = static_cast<DWORD>(sectorsPerCluster * bytesPerSector) / 1024.0;
  if (kbPerCluster <= 0) return 0;
  // Compares by division before converting, because a double beyond the range of ULONG has no
  // defined conversion.
  if (4294967295.0 / kbPerCluster >= freeClusters)
    return static_cast<ULONG>(freeClusters * kbPerCluster);
  return 0xFFFFFFFFu;
}

ULONG GetFreeDiskSpaceKB(const WCHAR *root) {
  std::u16string at = root ? std::u16string(root) : std::u16string();
  // A path that does not exist (yet) counts for the volume of its nearest existing folder.
  while (!at.empty() && !Exists(at)) {
    std::u16string up = HoldingFolder(at);
    // HoldingFolder returns "/" for "/", so an unchanged result means the root was reached. A "."
    // means a relative path ran out of folders, and the empty string then stands for the current
    // folder.
    if (up == at || up == u".") {
      at = up == u"." ? u"" : up;
      break;
    }
    at = up;
  }
  DWORD sectors = 0, bytes = 0, freeClusters = 0, total = 0;
  if (!GetDiskFreeSpaceW(at.c_str(), &sectors, &bytes, &freeClusters, &total)) return 0;
  return FreeKilobytes(sectors, bytes, freeClusters);
}

void FixedDrives::Rank(const ULongArray &freeKB, int *best, int *second) {
  int b = -1, s = -1;
  ULONG bv = 0, sv = 0;
  for (ULONG i = 0; i < freeKB.GetCount(); ++i) {
    ULONG v = freeKB[i];
    if (v == 0) continue;
    // The strict comparison keeps the earlier of two equal volumes ahead: for 5, 9, 9 the best
    // index is 1 and the second is 2.
    if (v > bv) {
      s = b;
      sv = bv;
      b = static_cast<int>(i);
      bv = v;
    } else if (v > sv) {
      s = static_cast<int>(i);
      sv = v;
    }
  }
  if (best) *best = b;
  if (second) *second = s;
}

void FixedDrives::Scan(StringArray &roots, ULongArray &freeKB, int *best, int *second) {
  roots.RemoveAll();
  freeKB.RemoveAll();
  if (best) *best = -1;
  if (second) *second = -1;
  DWORD length = GetLogicalDriveStringsW(0, nullptr);
  if (length == 0) return;
  // One extra zeroed element keeps the list terminated for the loop below, which stops at an empty
  // string.
  std::vector<WCHAR> buffer(length + 1, 0);
  DWORD got = GetLogicalDriveStringsW(length, buffer.data());
  if (got == 0 || got > length) return;  // the list changed in between
  for (const WCHAR *p = buffer.data(); *p; p += qv::StrLen(p) + 1) {
    if (GetDriveTypeW(p) != DRIVE_FIXED) continue;
    roots.Add(String(p));
    // Added in step with roots, so an index from Rank is valid in both arrays.
    freeKB.Add(GetFreeDiskSpaceKB(p));
  }
  Rank(freeKB, best, second);
}

bool GetStorageFileName(IStorage *storage, String &name, bool normalise) {
  if (!storage) return false;
  STATSTG stat{};
  if (FAILED(storage->Stat(&stat, STATFLAG_DEFAULT))) return false;
  name = String(stat.pwcsName ? stat.pwcsName : u"");
  if (normalise) NormalizePath(name);
  IMalloc *malloc = nullptr;
  if (SUCCEEDED(CoGetMalloc(1, &malloc)) && malloc) {
    // Stat allocates the name with the COM task allocator and leaves it to the caller to free.
    malloc->Free(stat.pwcsName);
    malloc->Release();
  } else {
    CoTaskMemFree(stat.pwcsName);
  }
  return true;
}

}  // namespace ZEL
