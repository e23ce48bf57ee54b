// The disk-buffer folder and its files: the master disk buffer that lists the documents'
// buffers, the documents' own buffers ("ZEL_DOC_...zelbak"), the archived masters
// ("WMDiskBuf_...ZELBuf") and the persistent heap's files ("PH_...").
//
// The folder is "ZELWMDiskBuffers" under the program's data folder, private to the account
// (0700); a folder that is a link or belongs to another account is refused. Only regular
// files directly in the folder whose names begin with one of the three prefixes above are
// ever deleted or cut; every other path is skipped and logged.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "platform/com/objidl_storage.h"
#include "utility/system/paths.h"
#include "utility/text/zelstring.h"

namespace Trevo {

inline constexpr DWORD kMasterStorageMode = 0x110012;
// A document buffer: transacted, exclusive, read-write, created only when the name is free.
inline constexpr DWORD kDocBufferMode = 0x10012;
inline constexpr DWORD kDocBufferCreation = 0x4000000F;
inline constexpr DWORD kFoundDocBufferMode = 0x12;
inline constexpr const char16_t *kMasterFileName = u"DuzirArovozDiskBufW.ZELBuf";
inline constexpr const char16_t *kDiskBufferSubfolder = u"ZELWMDiskBuffers";
inline constexpr const char16_t *kDocBufferPrefix = u"ZEL_DOC_";
inline constexpr const char16_t *kArchivePrefix = u"WMDiskBuf_";
inline constexpr const char16_t *kHeapFilePrefix = u"PH_";
inline constexpr const char16_t *kRootInfoStream = u"RootInfo";

// The folder the disk-buffer folder lies in (the program's data folder). Until it is set
// the account's data folder is used.
void SetDiskBufferRoot(const ZEL::String &folder);
// The disk-buffer folder (ends in '/'), created 0700 when missing; empty, with the last
// error set, when it cannot be had or is refused (a link, or not the account's own).
ZEL::String GetDiskBufferFolder();

// The local time as "%Y-%m-%d_%H-%M-%S_".
ZEL::String LocalTimeStampText(std::time_t when);
// folder + "ZEL_DOC_" + the local time + ".zelbak"; empty when there is no folder.
void MakeBackupFileName(ZEL::Path &path);
// Creates the document disk buffer exclusively; a name in use takes "_2", "_3", ... before
// ".zelbak", and path is updated to the name made. Logs the outcome to the wide error
// stream. The storage's HRESULT.
HRESULT CreateDocDiskBufferFile(ZEL::Path &path, IStorage **storage);

// The name of a document's stream in the master: "ZEL_DOC_" + hash of the buffer's file
// name + "_" + the 100 ns units of the current second.
ZEL::String MasterStreamName(const ZEL::String &bufferFileName, uint32_t fraction);
// The 100 ns units (0..9,999,999) of the current second of the steady clock.
uint32_t SteadySecondFraction();

// Whether path is a regular file (not a link) directly in folder whose name begins with
// one of the disk-buffer prefixes. Logs why it is not.
bool IsOwnDiskBufferFile(const ZEL::String &folder, const ZEL::String &path);

struct FolderFile {
  ZEL::String path;
  ZEL::String name;
  int64_t writeTime = 0;  // nanoseconds
  ULONGLONG size = 0;
};
// The regular files directly in folder whose names begin with prefix, oldest first.
std::vector<FolderFile> ListFolderFiles(const ZEL::String &folder, const char16_t *prefix);
// The bytes free to the account on folder's volume; 0 when unknown. Tests replace the probe
// (null: the volume's).
ULONGLONG FreeSpaceOf(const ZEL::String &folder);
using FreeSpaceProbe = std::function<ULONGLONG(const ZEL::String &)>;
void SetFreeSpaceProbe(FreeSpaceProbe probe);
// Whether the file can be opened for reading and writing with no sharing (no other holder).
bool CanOpenExclusively(const ZEL::String &path);

// One line of the start-up log: seconds since it began, ": ", the text. Tests replace the
// sink (null: the start-up log).
void DiskBufferLog(const ZEL::String &text);
using DiskBufferLogSink = std::function<void(const ZEL::String &)>;
void SetDiskBufferLogSink(DiskBufferLogSink sink);

// The strings of a "RootInfo" or document stream: counted strings until the stream fails.
// At most limit strings are read.
std::vector<ZEL::String> ReadCountedStrings(IStorage *storage, const char16_t *stream,
                                            size_t limit = 4096);
// Writes the strings from the start of the stream (created when missing).
HRESULT WriteCountedStrings(IStorage *storage, const char16_t *stream,
                            const std::vector<ZEL::String> &strings);
// Appends one string at the end of the stream.
HRESULT AppendCountedString(IStorage *storage, const char16_t *stream, const ZEL::String &text);

}  // namespace Trevo
