/*
 * Backs a block heap with a view mapped onto a buffer file on a local disk. Initialize picks the
 * folder and size, creates and maps the file, and sets m_cursor just past the file header.
 * AddRegion then hands the rest of the view to the inherited allocator, and Alloc and Free put a
 * header in front of each block and find it again. Closing cuts the file at m_cursor and keeps it,
 * while deleting removes it. The view must be gone before the file's length changes, because
 * Windows refuses to cut a file that is still mapped.
 */
#include "storage/persistheap.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/systime.h"
#include "storage/heap_res.h"
#include "utility/system/filesys.h"
#include "utility/system/paths.h"
#include "utility/text/resstring.h"
#include "utility/system/systeminfo.h"

using ZEL::String;

namespace ZELUtil {

namespace {

PersistHeapMessageSink g_sink = nullptr;

// Tracing: to the debug output, which the program gives its log.
void BootLog(const std::string &text) {
  OutputDebugStringW(qv::Utf8ToUtf16("ZELBOOTLOG: " + text + "\n").c_str());
}

std::string Ticks() { return std::to_string(GetTickCount()); }

// The resource text wins when there is one. The built-in texts below are the fallback, and
// branding is applied to them alone. An id without a case of its own, such as IDS_ZEL_PH_NOSPACE,
// gets the default text.
String Text(UINT id) {
  String text;
  ZEL::LoadResString(text, nullptr, id, true);
  if (!text.IsEmpty()) return text;
  switch (id) {
    case IDS_ZEL_PH_SWITCHDRIVE:
      text = u"Not enough space on drive %1 for disk buffer.\nSwitching to drive %2.";
      break;
    case IDS_ZEL_PH_NOFIXEDDISK:
      text = u"Unable to create disk buffer - TREVO needs a local fixed hard disk to run.";
      break;
    case IDS_ZEL_PH_CANNOTCREATE:
      text =
          u"Unable to create disk buffer file on drive %1\nCheck drive is not read-only and has "
          u"at least 500 Kbytes free.";
      break;
    case IDS_ZEL_PH_CANNOTMAP:
      text = u"Unable to create disk buffer because\nit was not possible to memory-map the file";
      break;
    default:
      text =
          u"Not enough space on drive %1 to allocate disk buffer.\nTREVO requires at least 500 "
          u"KBytes of free disk space.Please empty Recycle Bin or delete some files.";
      break;
  }
  ZEL::ApplyBranding(text, nullptr);
  return text;
}

void Tell(UINT id, bool warning, const String &first = String(), const String &second = String()) {
  String text = Text(id);
  text = String::ReplaceAll(text, u"%1", first);
  text = String::ReplaceAll(text, u"%2", second);
  if (g_sink) {
    g_sink(text, warning);
  } else {
    BootLog(text.ToUtf8());
  }
}

// Wraps the Win32 error as an HRESULT: error 5 becomes 0x80070005. Error 0 becomes E_FAIL, so that
// a failed call is not reported as a success. Call it right after the failing function, before
// another call replaces the error.
HRESULT LastError() {
  DWORD e = GetLastError();
  return e ? HRESULT(0x80070000u | (e & 0xFFFF)) : E_FAIL;
}

bool SetLength(HANDLE file, ULONGLONG length) {
  LARGE_INTEGER at{};
  at.QuadPart = LONGLONG(length);
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

}  // namespace

// The longest matching root wins, so that a volume mounted inside another is found: with roots /
// and /data/, the path /data/x gives /data/. The comparison is exact, including case.
String DriveOf(const String &path) {
  ZEL::StringArray roots;
  ZEL::ULongArray freeKB;
  ZEL::FixedDrives::Scan(roots, freeKB, nullptr, nullptr);
  std::u16string p = path.ToStdWString();
  std::u16string best;
  for (ULONG i = 0; i < roots.GetCount(); ++i) {
    std::u16string root = roots[i].ToStdWString();
    if (p.compare(0, root.size(), root) == 0 && root.size() > best.size()) best = root;
  }
  return best.empty() ? path : String::FromStdWString(best);
}

void SetPersistHeapMessageSink(PersistHeapMessageSink sink) { g_sink = sink; }

PersistentHeap::PersistentHeap() : m_blockStream(ZEL::FileBlockStream(String())) {}

// The file is closed first, which cuts it and leaves it on disk. The stream is detached only if it
// still names this heap, since a holder may have given it another.
PersistentHeap::~PersistentHeap() {
  CloseBackingFile();
  // Holders of the stream keep it; it no longer names this heap.
  if (m_blockStream && m_blockStream->GetHeap() == static_cast<IHeap *>(this))
    m_blockStream->SetHeap(nullptr);
  m_blockStream.Reset();
}

STDMETHODIMP PersistentHeap::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<qv::NoUnknown, IHeap, IPersistHeapCpp>(this, iid, object);
}

HRESULT PersistentHeap::GetBlockStream(HBlkIStream *stream) {
  if (!stream) return E_POINTER;
  *stream = m_blockStream;
  return S_OK;
}

// Does not return null: a failed request throws. The block's header holds the id at byte 0, eight
// zero bytes at 8 and the requested size, without the header, at 16.
STDMETHODIMP_(void *) PersistentHeap::Alloc(ULONG size) {
  // Without this test the sum would wrap: 0xFFFFFFF0 + 24 is 8 in 32 bits, and the caller would
  // get a tiny block for a huge request.
  if (size > 0xFFFFFFFFu - kHeaderSize) throw PersistentHeap_bad_alloc();
  void *p = InMemHeap::Alloc(size + kHeaderSize);
  if (!p) throw PersistentHeap_bad_alloc();
  auto *header = static_cast<uint8_t *>(p);
  DWORD id = m_nextId++;
  std::memcpy(header, &id, 4);
  std::memset(header + 8, 0, 8);
  std::memcpy(header + 16, &size, 4);
  m_lastBlock = header;
  return header + kHeaderSize;
}

STDMETHODIMP PersistentHeap::AllocHandle(ULONG size, void **handle) {
  if (!handle) return E_POINTER;
  *handle = Alloc(size);
  return S_OK;
}

STDMETHODIMP_(void) PersistentHeap::Free(void *data) {
  if (!data || !m_base) return;
  uintptr_t p = reinterpret_cast<uintptr_t>(data);
  // The value a null block would have after the header size is added. There is no block to free,
  // so only the full mark is cleared.
  if (p == kHeaderSize) {
    m_full = 0;
    return;
  }
  auto *bytes = static_cast<uint8_t *>(data);
  // The lowest possible data pointer lies behind the file header and one block header. Pointers
  // outside the part already handed to the extents are ignored.
  if (bytes < m_base + kFileHeaderSize + kHeaderSize || bytes >= m_cursor) return;
  // The low byte of the header's address carries the block's order times 8, and blocks start on
  // 256-byte bounds. For data at 0x1228 the header is at 0x1210, so the order is 0x10 / 8 = 2 and
  // the block starts at 0x1200.
  ULONG order = ULONG((p / 8) - 3) & 31;
  if (order > kMaxOrder) return;
  FreeBlock((p - kHeaderSize) & ~uintptr_t(0xFF), order);
  m_full = 0;
}

// Gives the whole unused rest of the view to the extents in one step, in multiples of 256 bytes.
// With a view of 1048576 bytes and the cursor at 256, the span is 1048320 and the cursor reaches
// the end. The next call finds nothing, marks the heap full and returns S_FALSE.
HRESULT PersistentHeap::AddRegion() {
  if (m_cursor && m_cursor < m_mappedEnd) {
    SIZE_T span = SIZE_T(m_mappedEnd - m_cursor) & ~SIZE_T(0xFF);
    if (span) {
      AddExtent(m_cursor, span);
      m_cursor += span;
      m_full = 0;
      return S_OK;
    }
  }
  m_full = 1;
  return S_FALSE;
}

STDMETHODIMP PersistentHeap::GetStatus(HeapStatus *status) {
  if (!status) return E_FAIL;
  status->kind = kHeapPersistent;
  status->used = m_bytesInUse / 1024 * 1024;
  ULONGLONG mappedKB = MappedSize() / 1024;
  ULONGLONG freeKB = m_folder.IsEmpty() ? 0 : ZEL::GetFreeDiskSpaceKB(m_folder.c_str());
  // The total is what the file could grow to on its disk, but no more than the reserved size. With
  // 1024 KB mapped, 3000 KB free and 10240 KB reserved it is 4024 KB.
  status->total = std::min(mappedKB + freeKB, m_reservedSize / 1024) * 1024;
  status->free = status->total > status->used ? status->total - status->used : 0;
  return S_OK;
}

STDMETHODIMP PersistentHeap::GetFileOffset(void *data, ULONGLONG *offset) {
  if (!offset) return E_POINTER;
  if (!m_base) return E_FAIL;
  *offset = ULONGLONG(static_cast<uint8_t *>(data) - m_base);
  return S_OK;
}

STDMETHODIMP PersistentHeap::Flush(WORD force) {
  // Platform id 2 is Windows NT and its successors; there an unforced flush does nothing and
  // reports success.
  if (ZEL::GetSystemInfoCached().version.dwPlatformId == 2 && force == 0) return S_OK;
  if (m_file == INVALID_HANDLE_VALUE) return S_OK;
  return FlushFileBuffers(m_file) ? S_OK : LastError();
}

STDMETHODIMP PersistentHeap::FlushBlock(void *data, ULONG bytes) {
  if (!m_base) return S_OK;
  const uint8_t *from = m_base;
  SIZE_T length = bytes;
  if (data) {
    auto p = reinterpret_cast<uintptr_t>(data);
    from = static_cast<const uint8_t *>(data) - kHeaderSize;
    // A size of 0 means the block's full size, taken from the order in its address as in Free.
    // With null data and 0 bytes the length stays 0, which FlushViewOfFile takes as up to the end
    // of the mapping.
    length = bytes ? SIZE_T(bytes) + kHeaderSize : SIZE_T(kMinBlock) << (ULONG((p / 8) - 3) & 31);
  }
  if (from < m_base || from >= m_mappedEnd) return E_INVALIDARG;
  length = std::min<SIZE_T>(length, SIZE_T(m_mappedEnd - from));
  return FlushViewOfFile(from, length) ? S_OK : LastError();
}

HRESULT PersistentHeap::GetFolder(IZELString **folder) {
  if (!folder) return E_POINTER;
  m_folder.GetInterface(folder);
  return S_OK;
}

HRESULT PersistentHeap::GetTempDriveInfo(IZELString **drive, ULONGLONG *freeBytes,
                                         ULONGLONG *totalBytes) {
  WCHAR temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, temp);
  if (drive) DriveOf(String(temp)).GetInterface(drive);
  if (freeBytes || totalBytes) {
    ULARGE_INTEGER caller{}, total{};
    // The result is not checked: if the query fails, both numbers stay 0 and the method still
    // returns S_OK.
    GetDiskFreeSpaceExW(temp, &caller, &total, nullptr);
    if (freeBytes) *freeBytes = caller.QuadPart;
    if (totalBytes) *totalBytes = total.QuadPart;
  }
  return S_OK;
}

// Leaves the file open and the extents untouched. Callers that need UsedLength must read it first,
// since it is 0 once m_base is null.
void PersistentHeap::Unmap() {
  if (m_base) UnmapViewOfFile(m_base);
  if (m_mapping) CloseHandle(m_mapping);
  m_base = m_mappedEnd = m_cursor = m_lastBlock = nullptr;
  m_mapping = nullptr;
}

// m_folder is kept, so GetFolder still names the last folder chosen, even after a failed
// Initialize.
void PersistentHeap::ResetHeap() {
  ResetExtents();
  m_full = 1;
  m_kind = 0;
  m_cursor = m_lastBlock = nullptr;
  m_fileName = String();
}

// Only the first bytes are mapped; reserved is merely remembered as the limit for GetStatus. On
// failure no mapping stays open, so the caller can resize the file and try again.
bool PersistentHeap::MapFile(ULONGLONG reserved, ULONGLONG first) {
  if (first < kFileHeaderSize || !SetLength(m_file, first)) return false;
  m_mapping = CreateFileMappingW(m_file, nullptr, PAGE_READWRITE, DWORD(first >> 32), DWORD(first),
                                 nullptr);
  if (!m_mapping) return false;
  m_base = static_cast<uint8_t *>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, first));
  if (!m_base) {
    CloseHandle(m_mapping);
    m_mapping = nullptr;
    return false;
  }
  m_mappedEnd = m_base + first;
  m_reservedSize = reserved;
  m_firstMapping = first;
  return true;
}

// The file must be deleted before ResetHeap clears its name. The later unmap and close cover the
// case where no name was set yet and DeleteBackingFile returned at once.
bool PersistentHeap::Fail() {
  DeleteBackingFile();
  Unmap();
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
  ResetHeap();
  return false;
}

bool PersistentHeap::Initialize(const String &preferredFolder, const String &fileName,
                                ULONG blockCount, ULONG blockSize, BYTE kind, ULONGLONG maxFileSize,
                                bool, bool fixedSize) {
  BootLog("PersistentHeap::Initialize() entered.");
  // Unmapping would pull the memory from under blocks still in use, so nothing is touched while
  // there are some.
  if (m_blocksInUse) return false;
  Unmap();
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
  ResetHeap();

  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // FILETIME counts 100 ns, so this counts tenths of a second, cut to 32 bits. Heaps started ten
  // seconds apart begin their ids about 100 apart.
  m_nextId = DWORD(((ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 1000000);
  m_kind = kind;
  m_blockSize = blockSize;
  m_fixedSize = ULONGLONG(blockCount) * blockSize;

  ZEL::StringArray roots;
  ZEL::ULongArray freeKB;
  int best = -1, second = -1;
  ZEL::FixedDrives::Scan(roots, freeKB, &best, &second);
  if (best < 0) {
    Tell(IDS_ZEL_PH_NOFIXEDDISK, true);
    return false;
  }
  String bestRoot = roots[best];
  ULONGLONG bestFree = ULONGLONG(freeKB[best]) * 1024;
  ULONGLONG secondFree = second >= 0 ? ULONGLONG(freeKB[second]) * 1024 : 0;

  String folder = preferredFolder;
  // A preferred folder with 700 KB or less is given up only when the best drive has at least 700
  // KB; otherwise it is kept and the later steps decide.
  if (folder.IsEmpty()) {
    folder = bestRoot;
  } else if (ZEL::GetFreeDiskSpaceKB(folder.c_str()) <= 700 && freeKB[best] >= 700) {
    Tell(IDS_ZEL_PH_SWITCHDRIVE, false, preferredFolder, bestRoot);
    folder = bestRoot;
  }

  String path;
  if (!fileName.IsEmpty()) {
    ZEL::Path joined(folder);
    joined.AppendString(fileName);
    path = joined.Text();
  } else {
    WCHAR name[MAX_PATH + 1] = {};
    if (GetTempFileNameW(folder.c_str(), u"PH_", 0, name)) path = String(name);
  }
  m_folder = folder;
  if (!path.IsEmpty())
    m_file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) {
    Tell(IDS_ZEL_PH_CANNOTCREATE, true, folder);
    return Fail();
  }
  m_fileName = path;
  BootLog("PersistHeap file created: " + path.ToUtf8());

  ULONGLONG c = maxFileSize;
  if (c == 0) {
    // The larger of half the best drive and all of the second, limited by the chosen folder's free
    // space, less 200 KB, and at most 100 MB. With 40 MB free on the only drive, that is 20971520
    // - 204800 = 20766720 bytes.
    c = std::max(bestFree / 2, secondFree);
    c = std::min(c, ULONGLONG(ZEL::GetFreeDiskSpaceKB(folder.c_str())) * 1024);
    c = c > 204800 ? c - 204800 : 0;
    c = std::min<ULONGLONG>(c, 104857600);
  }
  if (bestFree < c) {
    Tell(IDS_ZEL_PH_NOSPACE, true, folder);
    return Fail();
  }
  BootLog("PersistHeap: attempting to memmap Buffer File - fileSizeMax= " + std::to_string(c) +
          ", tickCount=" + Ticks());

  ULONGLONG granularity = ZEL::GetSystemInfoCached().system.dwAllocationGranularity;
  if (granularity == 0) granularity = 65536;
  bool mapped = false;
  ULONGLONG size = 0;
  // Each failed try shrinks the size by a tenth until it falls below 512000: from 600000 there is
  // one more try at 540000, and 486000 ends the loop. A size that starts too small gets no try and
  // ends in the mapping message.
  while (c >= 512000) {
    size = (c + granularity - 1) / granularity * granularity;
    ULONGLONG first = fixedSize ? m_fixedSize : size;
    BootLog("Attempting Virtual Alloc - allocSize= " + std::to_string(size) +
            ", tickCount=" + Ticks());
    // Tests for a free address range of this size before the file is grown. It is released at once
    // so that the mapping can use it.
    void *probe = VirtualAlloc(nullptr, SIZE_T(size), MEM_RESERVE, PAGE_NOACCESS);
    if (probe) {
      VirtualFree(probe, 0, MEM_RELEASE);
      if (MapFile(size, first)) {
        BootLog("Succeeded memmapping Buffer File - allocSize= " + std::to_string(size) +
                ", tickCount=" + Ticks());
        mapped = true;
        break;
      }
      // Gives the disk space back before the next, smaller try.
      SetLength(m_file, 0);
      BootLog("Buffer File failed to memmap - allocSize= " + std::to_string(size) +
              ", tickCount=" + Ticks());
    }
    c = ULONGLONG(double(c) * 0.9);
  }
  if (!mapped) {
    Tell(IDS_ZEL_PH_CANNOTMAP, true);
    return Fail();
  }

  std::memset(m_base, 0, kFileHeaderSize);
  // The kind goes into bits 16 to 23, which are zero in kMagic: kind 3 gives 0xAA035555.
  DWORD magic = kMagic | (DWORD(kind) << 16);
  std::memcpy(m_base, &magic, 4);
  m_cursor = m_base + kFileHeaderSize;
  m_full = 0;
  auto *stream = new FileBlkIStream(path);
  BlkIStream *unique = stream->MakeUnique();
  unique->SetHeap(this);
  m_blockStream = HBlkIStream(unique);
  return true;
}

void PersistentHeap::CloseBackingFile() {
  if (m_fileName.IsEmpty() || m_file == INVALID_HANDLE_VALUE) return;
  BootLog("PersistentHeap::CloseBackingFile(): " + m_fileName.ToUtf8());
  // Read before Unmap clears the pointers. It is 256 if no region was handed out, and about the
  // whole view afterwards.
  ULONGLONG used = UsedLength();
  Unmap();
  SetLength(m_file, used);
  CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
  // Nothing more can be handed out from the closed file.
  ResetExtents();
  m_full = 1;
}

// Also works after CloseBackingFile, which keeps the name: the file is then deleted by name alone.
// Clearing the name makes a second call do nothing.
void PersistentHeap::DeleteBackingFile() {
  if (m_fileName.IsEmpty()) return;
  BootLog("BackingFile.CloseFile(0) entered, tickCount=" + Ticks());
  Unmap();
  if (m_file != INVALID_HANDLE_VALUE) {
    SetLength(m_file, 0);
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
  }
  std::string name = m_fileName.ToUtf8();
  BootLog("DeleteFile(" + name + ") entered, tickCount=" + Ticks());
  DeleteFileW(m_fileName.c_str());
  BootLog("DeleteFile(" + name + ") exited, tickCount=" + Ticks());
  m_fileName = String();
}

}  // namespace ZELUtil
