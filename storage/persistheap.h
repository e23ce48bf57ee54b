// The persistent heap: sample blocks in a memory-mapped buffer file on a local disk, so
// that what is recorded survives a crash. It is the in-memory heap whose extents come from
// the mapped view of the file, with a 24-byte header in front of every block.
#pragma once

#include <new>

#include "storage/blockstream.h"
#include "storage/heap.h"

// Thrown when the buffer has no room for a request.
class PersistentHeap_bad_alloc : public std::bad_alloc {
 public:
  const char *what() const noexcept override { return "bad allocation"; }
};

QV_DEFINE_IID(IPersistHeapCpp, "{15ACE357-2CFD-48A5-BFD7-CD87736C9474}");
struct DECLSPEC_NOVTABLE IPersistHeapCpp : public IUnknown {
  // The block stream over the buffer file, with one more reference.
  virtual HRESULT GetBlockStream(HBlkIStream *stream) = 0;
};

namespace ZELUtil {

// The mount point of the fixed volume that holds path; the path itself when none does.
ZEL::String DriveOf(const ZEL::String &path);

// What Initialize tells the user: the text, and whether it is a warning (otherwise an
// information). The GUI installs a sink that shows a task-modal box captioned with the
// application's name; without one the texts go to the boot log.
using PersistHeapMessageSink = void (*)(const ZEL::String &text, bool warning);
void SetPersistHeapMessageSink(PersistHeapMessageSink sink);

class PersistentHeap : public InMemHeap, public IPersistHeapCpp {
 public:
  static constexpr ULONG kHeaderSize = 24;
  static constexpr ULONG kFileHeaderSize = 256;
  static constexpr DWORD kMagic = 0xAA005555;

  // Empty, without a file.
  PersistentHeap();
  ~PersistentHeap() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  // Both faces share the heap's count.
  STDMETHODIMP_(ULONG) AddRef() override { return InMemHeap::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return InMemHeap::Release(); }

  STDMETHODIMP_(void *) Alloc(ULONG size) override;
  STDMETHODIMP_(void) Free(void *data) override;
  STDMETHODIMP_(LONG) IsFull() override { return m_full; }
  STDMETHODIMP GetStatus(HeapStatus *status) override;
  STDMETHODIMP GetFileOffset(void *data, ULONGLONG *offset) override;
  STDMETHODIMP Flush(WORD force) override;
  STDMETHODIMP FlushBlock(void *data, ULONG bytes) override;
  STDMETHODIMP AllocHandle(ULONG size, void **handle) override;
  HRESULT GetFolder(IZELString **folder) override;
  HRESULT GetTempDriveInfo(IZELString **drive, ULONGLONG *freeBytes,
                           ULONGLONG *totalBytes) override;
  HRESULT AddRegion() override;
  HRESULT GetBlockStream(HBlkIStream *stream) override;

  // Chooses the drive, creates the buffer file and maps it. The file is the file name in
  // the preferred folder (a temporary "PH_" name when the file name is empty); a maximum
  // file size of 0 is computed from the free space. False, after telling the user, when no
  // buffer can be made, and at once when blocks are in use.
  virtual bool Initialize(const ZEL::String &preferredFolder, const ZEL::String &fileName,
                          ULONG blockCount, ULONG blockSize, BYTE kind, ULONGLONG maxFileSize,
                          bool unused, bool fixedSize);
  // Cuts the file to its used length and closes it, leaving it on disk.
  void CloseBackingFile();
  // Closes the file and deletes it.
  void DeleteBackingFile();

  const ZEL::String &FileName() const { return m_fileName; }
  const ZEL::String &Folder() const { return m_folder; }
  uint8_t *ViewBase() const { return m_base; }
  ULONGLONG MappedSize() const { return m_base ? ULONGLONG(m_mappedEnd - m_base) : 0; }
  ULONGLONG UsedLength() const { return m_base ? ULONGLONG(m_cursor - m_base) : 0; }

 private:
  void Unmap();
  void ResetHeap();
  bool MapFile(ULONGLONG reserved, ULONGLONG first);
  bool Fail();

  HANDLE m_file = INVALID_HANDLE_VALUE;
  HANDLE m_mapping = nullptr;
  uint8_t *m_base = nullptr;
  uint8_t *m_mappedEnd = nullptr;
  uint8_t *m_cursor = nullptr;
  uint8_t *m_lastBlock = nullptr;
  ULONGLONG m_reservedSize = 0;
  ULONGLONG m_fixedSize = 0;
  ULONGLONG m_firstMapping = 0;
  ULONG m_blockSize = 0;
  ZEL::String m_fileName;
  ZEL::String m_folder;
  LONG m_full = 1;
  DWORD m_nextId = 0;
  BYTE m_kind = 0;
  HBlkIStream m_blockStream;
};

}  // namespace ZELUtil
