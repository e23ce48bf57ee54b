// File-system questions the system asks: does a file exist, what temporary name can a file
// get beside another, how much space is free, which fixed volumes exist, and what file a
// storage was opened on. None of them throws (except on memory exhaustion) or shows
// anything. On Linux a "drive" is a mounted volume, named by its mount point.
#pragma once

#include "platform/com/objidl.h"
#include "utility/arrays/arrays.h"
#include "utility/text/zelstring.h"

namespace ZEL {

using ULongArray = CArrayCtor<ULONG, 1, 1>;

// True when the file or folder exists. When the folder that holds it lies on an optical
// volume, that volume must answer first.
bool FileExists(const String &path);

// Creates a new, empty file with a unique name in the folder of path (the text before its
// last '/', or the current folder) and the prefix (at most 3 characters are used), and puts
// its full name in name. The name is chosen and the file created in one exclusive step, and
// the file stays whatever keep says: a name handed out is never left free for another
// process to take. A caller that wants the name for a file of its own replaces the empty
// file (a replacing rename, or opening it for writing). False, with name untouched, when
// no file can be made.
bool MakeTempFileName(const String &path, const WCHAR *prefix, String &name, bool keep);

// The free space, in kilobytes, of the volume that holds the path (its nearest existing
// folder; the current folder for null or empty), clamped to 4294967295; 0 on failure.
ULONG GetFreeDiskSpaceKB(const WCHAR *root);
// The free kilobytes of a volume from its cluster geometry, clamped to 4294967295.
ULONG FreeKilobytes(DWORD sectorsPerCluster, DWORD bytesPerSector, DWORD freeClusters);

struct FixedDrives {
  // Fills roots with the mount points of the fixed volumes (each ending in '/'), in the
  // order the system lists them, and freeKB with their free space; best and second get
  // the indices of the two with the most space (-1 when none qualifies; a volume with 0
  // kilobytes free never does). Null index pointers are skipped.
  static void Scan(StringArray &roots, ULongArray &freeKB, int *best, int *second);
  // The ranking of Scan: the first listed of equal values ranks higher.
  static void Rank(const ULongArray &freeKB, int *best, int *second);
};

// The name the storage reports (for a root storage, its file), put through NormalizePath
// when normalise is set. False when the storage cannot say.
bool GetStorageFileName(IStorage *storage, String &name, bool normalise);

}  // namespace ZEL
