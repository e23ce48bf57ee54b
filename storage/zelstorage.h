// Storages and streams of the compound file.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "storage/compound.h"

namespace ZEL {

class ZELStorage;

// A counted stream ends with its element's open count and its storage's reference; a table
// stream (not counted) is owned by its storage and never ended by a release.
class ZELStream final : public qv::RefCounted<ATL::CComMultiThreadModelNoCS,
                                              qv::CallsLastRelease<ZELStream>, IZELStream> {
 public:
  // storage (counted; null for a table stream) lives as long as the stream.
  ZELStream(StorageAllocator *alloc, Element *element, ZELStorage *storage, bool counted = true);
  ~ZELStream();

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
  STDMETHODIMP Read(void *pv, ULONG cb, ULONG *pcbRead) override;
  STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *pcbWritten) override;
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override;
  STDMETHODIMP CopyTo(IStream *dest, ULARGE_INTEGER cb, ULARGE_INTEGER *read,
                      ULARGE_INTEGER *written) override;
  STDMETHODIMP Commit(DWORD flags) override;
  STDMETHODIMP Revert() override;
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override;
  STDMETHODIMP Stat(STATSTG *stat, DWORD flags) override;
  STDMETHODIMP Clone(IStream **result) override;
  STDMETHODIMP GetDirectPointer(ULONGLONG offset, ULONG length, void **address) override;
  STDMETHODIMP GetMappedFlag(ULONG *flag) override;
  STDMETHODIMP GetLockBytes(ILockBytes **lockBytes) override;

  // Without the file mutex and without HRESULT translation, for the table code.
  HRESULT ReadLocked(void *pv, uint64_t cb, uint64_t *read);
  HRESULT WriteLocked(const void *pv, uint64_t cb, uint64_t *written);
  HRESULT SetSizeLocked(uint64_t size);
  void Rewind() {
    m_pos = m_element->entry.start;
    m_past = 0;
    m_gen = m_element->chainGen;
  }

 private:
  friend qv::CallsLastRelease<ZELStream>;
  void LastRelease();
  bool EnsureFirstCluster();
  void Revalidate();
  void MarkChanged();

  ChainPosition m_pos{};
  // A stream opened for reading never changes size: a seek past its end leaves m_pos at the
  // end and keeps the distance beyond it here; reads there read nothing.
  int64_t m_past = 0;
  bool m_readOnly = false;
  // Where the last direct pointer was found, while the chain is as it was then: lookups
  // one after the other start from there rather than from the stream's position.
  ChainPosition m_directHint{};
  uint32_t m_directHintGen = 0;
  StorageAllocator *m_alloc;
  Element *m_element;
  ZELStorage *m_storage;
  uint32_t m_gen = 0;
  bool m_counted;
};

// The last release commits (a sub-storage whose commit fails taints the file), then deletes.
class ZELStorage final : public qv::RefCounted<ATL::CComMultiThreadModelNoCS,
                                               qv::CallsLastRelease<ZELStorage>, IZELStorage> {
 public:
  // The root storage of a new file or of the file in the lock bytes; throws XZEL.
  ZELStorage(ILockBytes *lockBytes, bool create, DWORD mode, DWORD creationFlags);
  // A sub-storage over element of parent; throws XZEL.
  ZELStorage(ZELStorage *parent, Element *element, bool create, DWORD mode);
  ~ZELStorage();

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
  STDMETHODIMP CreateStream(const OLECHAR *name, DWORD mode, DWORD, DWORD,
                            IStream **result) override;
  STDMETHODIMP OpenStream(const OLECHAR *name, void *, DWORD mode, DWORD,
                          IStream **result) override;
  STDMETHODIMP CreateStorage(const OLECHAR *name, DWORD mode, DWORD, DWORD,
                             IStorage **result) override;
  STDMETHODIMP OpenStorage(const OLECHAR *name, IStorage *priority, DWORD mode, SNB exclude, DWORD,
                           IStorage **result) override;
  STDMETHODIMP CopyTo(DWORD ciidExclude, const IID *rgiidExclude, SNB snbExclude,
                      IStorage *dest) override;
  STDMETHODIMP MoveElementTo(const OLECHAR *, IStorage *, const OLECHAR *, DWORD) override;
  STDMETHODIMP Commit(DWORD flags) override;
  STDMETHODIMP Revert() override;
  STDMETHODIMP EnumElements(DWORD, void *, DWORD, IEnumSTATSTG **result) override;
  STDMETHODIMP DestroyElement(const OLECHAR *name) override;
  STDMETHODIMP RenameElement(const OLECHAR *oldName, const OLECHAR *newName) override;
  STDMETHODIMP SetElementTimes(const OLECHAR *name, const FILETIME *ctime, const FILETIME *atime,
                               const FILETIME *mtime) override;
  STDMETHODIMP SetClass(REFCLSID clsid) override;
  STDMETHODIMP SetStateBits(DWORD bits, DWORD mask) override;
  STDMETHODIMP Stat(STATSTG *stat, DWORD flags) override;
  STDMETHODIMP GetMappedFlag(ULONG *flag) override;
  STDMETHODIMP GetLockBytes(ILockBytes **lockBytes) override;
  STDMETHODIMP LockBytesControl(ULONG value) override;

  void MarkChanged() { m_changed = true; }
  StorageAllocator *Allocator() const { return m_alloc; }

 private:
  friend qv::CallsLastRelease<ZELStorage>;
  void LastRelease();
  void ReadTable();
  HRESULT WriteTable();
  HRESULT CommitLocked(DWORD flags);
  HRESULT DestroyAt(size_t index);
  HRESULT OpenSub(Element *element, DWORD mode, ZELStorage **result);
  HRESULT ConvertTree();
  void AddElement(std::unique_ptr<Element> element);
  // A new, changed element of the name and kind in the table; marks the storage changed.
  // An element of that name and kind is destroyed first with STGM_CREATE, else
  // STG_E_FILEALREADYEXISTS; a failed destroy gives failure unless access was denied.
  HRESULT AddNewElement(const OLECHAR *name, uint32_t kind, DWORD mode, HRESULT failure,
                        Element **added);
  Element *Find(const WCHAR *name, uint32_t kind, size_t *index = nullptr);
  // CreateStream and CreateStorage: a new element of the kind, handed out as make(element)
  // in *result; any exception answers failure, as does a failed destroy of a replaced one.
  template <class I, class Make>
  HRESULT CreateElement(const OLECHAR *name, uint32_t kind, DWORD mode, HRESULT failure, I **result,
                        Make make);

  ZELStorage *m_parent = nullptr;
  Element *m_own;
  std::vector<std::unique_ptr<Element>> m_elements;
  size_t m_capacity = 0;
  std::unique_ptr<ZELStream> m_tableStream;
  StorageAllocator *m_alloc;
  std::unique_ptr<StorageAllocator> m_ownedAlloc;
  bool m_isRoot;
  bool m_changed = false;
};

// Fills a STATSTG from an element (the name in a 64-byte task-allocator block).
HRESULT StatElement(const Element &element, STATSTG *stat, DWORD flags);

}  // namespace ZEL
