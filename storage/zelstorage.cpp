/*
 * Implements IStorage and IStream over lock bytes whose clusters a StorageAllocator hands out. A
 * storage keeps its elements in memory and writes them as a table into its own chain when it
 * commits; a stream walks its element's chain and finds its position again after another object
 * replaced clusters. The allocator's mutex guards elements and chains, and a thread takes it again
 * in nested calls. Open streams hold their storage and sub-storages their parent, so the root and
 * its allocator go last. Commits run upwards: a child's changed entry reaches the file with its
 * parent's table.
 */
#include "storage/zelstorage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/com/objbase.h"
#include "platform/kernel/file.h"

namespace ZEL {

namespace {

constexpr DWORD kTransacted = STGM_TRANSACTED;

bool ValidName(const WCHAR *name) {
  if (!name || !*name) return false;
  size_t n = 0;
  while (name[n]) ++n;
  return n < 32;
}

void SetName(ElementEntry &e, const WCHAR *name) {
  std::memset(e.name, 0, sizeof e.name);
  for (size_t i = 0; i < 31 && name[i]; ++i) e.name[i] = name[i];
}

}  // namespace

// Fills stat from the element as it stands in memory, uncommitted changes included. The caller
// holds the mutex when the element is shared, and frees pwcsName with CoTaskMemFree. Without
// memory for the name the other fields are still filled and the result is
// STG_E_INSUFFICIENTMEMORY.
HRESULT StatElement(const Element &el, STATSTG *stat, DWORD flags) {
  if (!stat) return STG_E_INVALIDPOINTER;
  *stat = STATSTG{};
  HRESULT hr = S_OK;
  if (!(flags & STATFLAG_NONAME)) {
    stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(64));
    if (stat->pwcsName)
      std::memcpy(stat->pwcsName, el.entry.name, 64);
    else
      hr = STG_E_INSUFFICIENTMEMORY;
  }
  stat->type = el.entry.kind;
  if (el.entry.kind == kKindStream) stat->cbSize.QuadPart = el.Size();
  stat->grfMode = el.mode;
  stat->clsid = el.entry.clsid;
  return hr;
}

// ---------------------------------------------------------------------------- ZELStream

ZELStream::ZELStream(StorageAllocator *alloc, Element *element, ZELStorage *storage, bool counted)
    : m_alloc(alloc), m_element(element), m_storage(storage), m_counted(counted) {
  m_pos = element->entry.start;
  m_gen = element->chainGen;
  // Worked out here once from element->mode, which must be set by now; a later change of the mode
  // does not reach this stream.
  m_readOnly = (element->mode & 3) == STGM_READ || !alloc->Writable();
  // A counted stream, one handed to callers, blocks the destruction of its element through
  // openCount and keeps its storage alive. The table stream of a storage is uncounted: a reference
  // to its own storage would keep that storage alive for good.
  if (m_counted) {
    ++element->openCount;
    if (m_storage) m_storage->AddRef();
  }
}

ZELStream::~ZELStream() = default;

STDMETHODIMP ZELStream::QueryInterface(REFIID riid, void **ppv) {
  return qv::QueryInterfaceList<IZELStream, IStream>(this, riid, ppv);
}

// An uncounted stream belongs to a unique_ptr and must not delete itself. For the others the order
// matters: the count drops under the mutex, the lock ends, the stream goes, and the storage is
// released last, because that Release can end the root and with it the allocator and the mutex.
// The storage pointer is copied first, since members are gone after the delete.
void ZELStream::LastRelease() {
  if (!m_counted) return;
  ZELStorage *storage = m_storage;
  {
    std::lock_guard lock(m_alloc->Mutex());
    --m_element->openCount;
  }
  delete this;
  if (storage) storage->Release();
}

void ZELStream::MarkChanged() {
  if (m_storage) m_storage->MarkChanged();
}

// Another object on the element replaced or released clusters: find the position again.
void ZELStream::Revalidate() {
  // chainGen changes when clusters of the element are replaced or released, so an equal number
  // means that m_pos still names a cluster of the chain.
  if (m_gen == m_element->chainGen) return;
  m_gen = m_element->chainGen;
  ElementEntry &e = m_element->entry;
  const int64_t logical = m_pos.position + m_past;
  // A read-only stream keeps its distance past a shortened end, a writable one is pulled back to
  // it. Position 5000 in a stream cut to 3000 becomes the end plus m_past 2000 for the first and
  // plain 3000 for the second.
  m_past = m_readOnly ? std::max<int64_t>(0, logical - e.end.position) : 0;
  int64_t target = std::min<int64_t>(logical, e.end.position);
  m_pos = e.start;
  if (target == e.end.position) {
    m_pos = e.end;
  } else if (target > 0 && e.start.cluster != 0) {
    if (FAILED(m_alloc->MovePosition(m_pos, e.start, e.end, target))) m_pos = e.start;
  }
}

// Gives an empty element its first cluster; cluster 0 stands for none. False means that no free
// cluster was to be had. committedEnd becomes 0 because no byte in the new chain is committed yet,
// so WriteLocked can write into it without copying.
bool ZELStream::EnsureFirstCluster() {
  ElementEntry &e = m_element->entry;
  if (e.start.cluster != 0) return true;
  uint32_t c = m_alloc->TakeFreeHead();
  if (c == 0) return false;
  e.start = ChainPosition{0, c, 0};
  e.end = e.start;
  m_element->committedEnd = 0;
  m_pos = e.start;
  m_element->changed = true;
  MarkChanged();
  return true;
}

// Reads from m_pos and moves it, under the caller's mutex. Reading at or past the end answers S_OK
// with 0 bytes, and a count that reaches over the end is cut: 100 bytes asked at 2950 of 3000 give
// 50. On a failure read still tells how many bytes arrived.
HRESULT ZELStream::ReadLocked(void *pv, uint64_t cb, uint64_t *read) {
  *read = 0;
  Revalidate();
  ElementEntry &e = m_element->entry;
  if (m_pos.cluster == 0) {
    if (m_pos.position != 0) return E_FAIL;
    m_pos = e.start;
  }
  if (m_past > 0 || m_pos.position >= e.end.position) return S_OK;
  uint64_t n = std::min<uint64_t>(cb, static_cast<uint64_t>(e.end.position - m_pos.position));
  if (m_pos.cluster == 0) return STG_E_DOCFILECORRUPT;
  HRESULT hr = S_OK;
  uint64_t done = 0;
  while (done < n) {
    hr = m_alloc->ReadCluster(m_pos, static_cast<uint8_t *>(pv), done, n, true);
    if (hr != S_OK) break;
  }
  *read = done;
  return hr;
}

// Writes at m_pos, growing the chain as needed. Under a transaction, bytes below committedEnd live
// in clusters of the committed state, so such a cluster is first replaced by a copy: with
// committedEnd 2500 a write at 0 copies, one at 2500 does not. A write cut short reports the bytes
// that landed, and the end still moves over them.
HRESULT ZELStream::WriteLocked(const void *pv, uint64_t cb, uint64_t *written) {
  *written = 0;
  if (cb == 0) return S_OK;
  Revalidate();
  if (!EnsureFirstCluster()) return STG_E_INSUFFICIENTMEMORY;
  ElementEntry &e = m_element->entry;
  if (m_pos.cluster == 0 && m_pos.position == 0) m_pos = e.start;
  // m_past is a gap that was never stored. MovePosition works on a copy, so if the chain cannot
  // grow over the gap, m_pos and m_past stay as they were.
  if (m_past > 0) {
    ChainPosition p = m_pos;
    HRESULT grown = m_alloc->MovePosition(p, e.start, e.end, m_past);
    if (FAILED(grown)) return grown;
    m_pos = p;
    m_past = 0;
    m_element->changed = true;
    MarkChanged();
  }
  const bool transacted = m_alloc->Transacted();
  HRESULT hr = S_OK;
  uint64_t done = 0;
  while (done < cb) {
    const bool below =
        transacted && static_cast<uint64_t>(m_pos.position) < m_element->committedEnd;
    if (below) {
      bool changed = false;
      hr = m_alloc->CopyCluster(m_pos, *m_element, changed);
      // The copy can change chainGen; taking the new number keeps this stream from looking up a
      // position that is already right. Other streams on the element still see a difference and
      // look theirs up.
      m_gen = m_element->chainGen;
      if (changed) MarkChanged();
      if (FAILED(hr)) break;
    }
    hr = m_alloc->WriteCluster(m_pos, static_cast<const uint8_t *>(pv), done, cb, !below);
    if (hr != S_OK) break;
  }
  if (done > 0 && m_pos.position > e.end.position) {
    e.end = m_pos;
    m_element->changed = true;
    MarkChanged();
  }
  *written = done;
  return hr;
}

// Cuts or extends the chain by the difference: from 3000 to 1000 ResizeChain gets -2000. The new
// end is recorded even when hr is a failure, so the entry tells how far the chain got. WriteTable
// uses this with 0 to empty the table before writing it anew.
HRESULT ZELStream::SetSizeLocked(uint64_t size) {
  Revalidate();
  if (!EnsureFirstCluster()) return STG_E_INSUFFICIENTMEMORY;
  ElementEntry &e = m_element->entry;
  const int64_t oldSize = e.end.position;
  const int64_t newSize = static_cast<int64_t>(size);
  if (newSize == oldSize) return S_OK;
  ChainPosition end = e.end;
  HRESULT hr = m_alloc->ResizeChain(newSize - oldSize, end);
  if (m_pos.position > end.position) m_pos = end;
  if (end.position != oldSize) {
    // An emptied stream of a transaction gives its chain to the pending clusters, so the committed
    // bytes stay in place, and the element falls back to having no cluster. Outside a transaction
    // it keeps its first cluster with size 0.
    if (m_alloc->Transacted() && end.position == 0 &&
        static_cast<uint64_t>(end.position) <= m_element->committedEnd) {
      m_alloc->ReleaseToPending(e.start.cluster);
      e.start = ChainPosition{};
      end = ChainPosition{};
      m_pos = ChainPosition{};
      m_element->committedEnd = 0;
    }
    e.end = end;
    ++m_element->chainGen;
    m_gen = m_element->chainGen;
    m_element->changed = true;
    MarkChanged();
  }
  return hr;
}

STDMETHODIMP ZELStream::Read(void *pv, ULONG cb, ULONG *pcbRead) {
  return qv::ComBoundary([&]() -> HRESULT {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(m_alloc->Mutex());
    uint64_t read = 0;
    HRESULT hr = ReadLocked(pv, cb, &read);
    if (pcbRead) *pcbRead = static_cast<ULONG>(read);
    return hr;
  });
}

STDMETHODIMP ZELStream::Write(const void *pv, ULONG cb, ULONG *pcbWritten) {
  return qv::ComBoundary([&]() -> HRESULT {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(m_alloc->Mutex());
    uint64_t written = 0;
    HRESULT hr = WriteLocked(pv, cb, &written);
    if (pcbWritten) *pcbWritten = static_cast<ULONG>(written);
    return hr;
  });
}

// A read-only stream can stand past the end without growing the chain, by keeping m_pos at the end
// and the rest in m_past: target 5000 in a stream of 3000 gives 3000 and 2000. A writable stream
// grows the chain to the target at once, so a seek alone can change the size.
STDMETHODIMP ZELStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) {
  return qv::ComBoundary([&]() -> HRESULT {
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    std::lock_guard lock(m_alloc->Mutex());
    Revalidate();
    int64_t d = move.QuadPart;
    // Before version 22 an absolute target is read as 32 bits: -1 becomes 4294967295 instead of
    // being refused.
    if (origin == STREAM_SEEK_SET && m_alloc->Version() < 22) d = static_cast<uint32_t>(d);
    ElementEntry &e = m_element->entry;
    HRESULT hr = S_OK;
    if (m_readOnly) {
      const int64_t base = origin == STREAM_SEEK_SET   ? 0
                           : origin == STREAM_SEEK_CUR ? m_pos.position + m_past
                                                       : e.end.position;
      if ((d < 0 && base + d < 0) || (d > 0 && base > INT64_MAX - d)) return STG_E_INVALIDPOINTER;
      const int64_t target = base + d;
      if (m_pos.cluster == 0 && m_pos.position == 0) m_pos = e.start;
      if (target >= e.end.position) {
        m_pos = e.end;
        m_past = target - e.end.position;
      } else {
        ChainPosition p = m_past > 0 ? e.end : m_pos;
        m_past = 0;
        hr = m_alloc->SeekChain(*m_element, p, e.end, target);
        if (FAILED(hr)) return hr;
        m_pos = p;
      }
      if (newPosition) newPosition->QuadPart = static_cast<uint64_t>(target);
      return hr;
    }
    if ((origin != STREAM_SEEK_CUR || d != 0) && !(origin == STREAM_SEEK_SET && d == 0)) {
      if (!EnsureFirstCluster()) return STG_E_INSUFFICIENTMEMORY;
    }
    if (m_pos.cluster == 0 && m_pos.position == 0) m_pos = e.start;
    if (origin == STREAM_SEEK_SET && d == 0) {
      m_pos = e.start;
    } else if (origin == STREAM_SEEK_CUR && d == 0) {
    } else if (origin == STREAM_SEEK_END && d == 0) {
      m_pos = e.end;
    } else {
      // MovePosition takes a distance from m_pos: at 5000 of 5000 bytes, -4900 from the end gives
      // 5000 - 4900 - 5000 = -4900, which lands on 100.
      int64_t rel = origin == STREAM_SEEK_SET   ? d - m_pos.position
                    : origin == STREAM_SEEK_CUR ? d
                                                : e.end.position + d - m_pos.position;
      if (m_pos.position + rel < 0) return STG_E_INVALIDPOINTER;
      const int64_t oldSize = e.end.position;
      ChainPosition p = m_pos;
      hr = m_alloc->MovePosition(p, e.start, e.end, rel);
      if (hr == STG_E_INVALIDPOINTER || hr == STG_E_DOCFILECORRUPT) return hr;
      m_pos = p;
      if (e.end.position != oldSize) {
        m_element->changed = true;
        MarkChanged();
      }
    }
    if (newPosition) newPosition->QuadPart = static_cast<uint64_t>(m_pos.position);
    return hr;
  });
}

STDMETHODIMP ZELStream::SetSize(ULARGE_INTEGER size) {
  return qv::ComBoundary([&]() -> HRESULT {
    if (size.QuadPart > 0x7FFFFFFFFFFFFFFFull) return STG_E_INVALIDFUNCTION;
    std::lock_guard lock(m_alloc->Mutex());
    return SetSizeLocked(size.QuadPart);
  });
}

STDMETHODIMP ZELStream::CopyTo(IStream *dest, ULARGE_INTEGER cb, ULARGE_INTEGER *pRead,
                               ULARGE_INTEGER *pWritten) {
  return qv::ComBoundary([&]() -> HRESULT {
    if (!dest) return STG_E_INVALIDPOINTER;
    // The mutex is held through the whole copy, so no other thread can change the source between
    // chunks. A dest in the same file takes it again on this thread.
    std::lock_guard lock(m_alloc->Mutex());
    const ULONG s = m_alloc->ClusterSize();
    std::vector<uint8_t> buf(s);
    uint64_t remaining = cb.QuadPart, totalRead = 0, totalWritten = 0;
    HRESULT hr = S_OK;
    while (remaining > 0) {
      ULONG want = static_cast<ULONG>(std::min<uint64_t>(remaining, s));
      uint64_t got = 0;
      hr = ReadLocked(buf.data(), want, &got);
      totalRead += got;
      if (got == 0) break;
      ULONG put = 0;
      hr = dest->Write(buf.data(), static_cast<ULONG>(got), &put);
      totalWritten += put;
      if (put == 0 || FAILED(hr)) break;
      if (remaining != ~0ull) remaining -= got;
    }
    if (pRead) pRead->QuadPart = totalRead;
    if (pWritten) pWritten->QuadPart = totalWritten;
    return hr;
  });
}

STDMETHODIMP ZELStream::Commit(DWORD) { return S_OK; }
STDMETHODIMP ZELStream::Revert() { return E_NOTIMPL; }
STDMETHODIMP ZELStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
STDMETHODIMP ZELStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }

STDMETHODIMP ZELStream::Stat(STATSTG *stat, DWORD flags) {
  std::lock_guard lock(m_alloc->Mutex());
  return StatElement(*m_element, stat, flags);
}

STDMETHODIMP ZELStream::Clone(IStream **result) {
  if (!result) return STG_E_INVALIDPOINTER;
  *result = nullptr;
  return qv::ComBoundary([&] {
    std::lock_guard lock(m_alloc->Mutex());
    auto *s = new ZELStream(m_alloc, m_element, m_storage);
    // The constructor takes m_readOnly from the element's mode, which a later OpenStream may have
    // changed, so it is copied along with the position, the gap and the generation.
    s->m_pos = m_pos;
    s->m_past = m_past;
    s->m_readOnly = m_readOnly;
    s->m_gen = m_gen;
    *result = s;
    return S_OK;
  });
}

STDMETHODIMP ZELStream::GetDirectPointer(ULONGLONG offset, ULONG length, void **address) {
  return qv::ComBoundary([&]() -> HRESULT {
    if (!address) return E_POINTER;
    *address = nullptr;
    IZELLockBytes *zlb = m_alloc->ZelLockBytes();
    if (!zlb || !zlb->GetMappedBase()) return S_FALSE;
    std::lock_guard lock(m_alloc->Mutex());
    Revalidate();
    ElementEntry &e = m_element->entry;
    if (m_alloc->Version() < 22) offset = static_cast<uint32_t>(offset);
    if (offset + length > static_cast<uint64_t>(e.end.position) || e.start.cluster == 0)
      return S_FALSE;
    // The walk starts from the nearer of the stream's own position and the last place handed out:
    // for offset 8000, a hint at 9000 is 1000 away and beats m_pos at 100, which is 7900 away. The
    // hint counts just while chainGen is unchanged; after that its cluster may be gone.
    ChainPosition p = m_pos.cluster ? m_pos : e.start;
    const int64_t at = static_cast<int64_t>(offset);
    if (m_directHint.cluster && m_directHintGen == m_element->chainGen &&
        std::llabs(at - m_directHint.position) < std::llabs(at - p.position))
      p = m_directHint;
    ChainPosition end = e.end;
    if (FAILED(m_alloc->SeekChain(*m_element, p, end, at))) return S_FALSE;
    void *a = m_alloc->DirectAddress(p, e.start, m_pos, e.end, length);
    if (!a) return S_FALSE;
    m_directHint = p;
    m_directHintGen = m_element->chainGen;
    *address = a;
    return S_OK;
  });
}

STDMETHODIMP ZELStream::GetMappedFlag(ULONG *flag) {
  if (flag) *flag = 0;
  IZELLockBytes *zlb = m_alloc->ZelLockBytes();
  return zlb ? zlb->GetMappedFlag(flag) : S_FALSE;
}

STDMETHODIMP ZELStream::GetLockBytes(ILockBytes **lockBytes) {
  if (!lockBytes) return E_POINTER;
  *lockBytes = m_alloc->LockBytes();
  if (!*lockBytes) return S_FALSE;
  (*lockBytes)->AddRef();
  return S_OK;
}

// ---------------------------------------------------------------------------- enumerator

namespace {

// Walks a copy of the element list taken when it was made, so later changes in the storage do not
// show and no lock is needed. Its reference count is not atomic: keep an enumerator on one thread.
class ElementEnum final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::DeleteAtZero<>, IEnumSTATSTG> {
 public:
  explicit ElementEnum(std::vector<Element> items) : m_items(std::move(items)) {}
  // Not a list: it refuses every IID, IUnknown included, a null out too.
  STDMETHODIMP QueryInterface(REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP Next(ULONG celt, STATSTG *rgelt, ULONG *fetched) override {
    ULONG n = 0;
    for (; n < celt && m_next < m_items.size(); ++n, ++m_next)
      StatElement(m_items[m_next], &rgelt[n], STATFLAG_DEFAULT);
    if (fetched) *fetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG celt) override {
    ULONG n = 0;
    for (; n < celt && m_next < m_items.size(); ++n) ++m_next;
    return n == celt ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IEnumSTATSTG **) override { return E_NOTIMPL; }

 private:
  std::vector<Element> m_items;
  size_t m_next = 0;
};

}  // namespace

// ---------------------------------------------------------------------------- ZELStorage

ZELStorage::ZELStorage(ILockBytes *lockBytes, bool create, DWORD mode, DWORD creationFlags)
    : m_isRoot(true) {
  m_ownedAlloc =
      std::make_unique<StorageAllocator>(lockBytes, create, creationFlags, (mode & 3) != 0);
  m_alloc = m_ownedAlloc.get();
  std::lock_guard lock(m_alloc->Mutex());
  m_own = &m_alloc->Root();
  m_own->mode = mode;
  m_own->changed = true;
  m_tableStream = std::make_unique<ZELStream>(m_alloc, m_own, nullptr, false);
  if (create) {
    m_changed = true;
    if (mode & kTransacted) m_alloc->SetTransacted(true);
  } else {
    try {
      ReadTable();
    } catch (const XZEL &x) {
      HRESULT c = x.GetCode();
      if (c != STG_E_DOCFILECORRUPT && c != STG_E_INSUFFICIENTMEMORY) c = kErrStorage;
      throw XZEL(String(u"Error reading Root Storage Entry Table"), c);
    }
    if (mode & kTransacted) {
      if (m_alloc->OriginalVersion() < 22)
        throw XZEL(
            String(u"Error opening file: cannot modify a pre-6.1.1 file in transacted mode."),
            kErrStorage);
      m_alloc->BeginTransaction();
    }
  }
  // Left to the end: if the constructor throws, the destructor does not run to undo these marks.
  m_own->openStorage = this;
  ++m_own->openCount;
}

ZELStorage::ZELStorage(ZELStorage *parent, Element *element, bool create, DWORD mode)
    : m_parent(parent), m_own(element), m_alloc(parent->m_alloc), m_isRoot(false) {
  m_tableStream = std::make_unique<ZELStream>(m_alloc, m_own, nullptr, false);
  if (create) {
    m_changed = true;
  } else {
    ReadTable();
  }
  m_own->mode = mode;
  m_own->changed = true;
  m_own->openStorage = this;
  ++m_own->openCount;
  m_parent->AddRef();
}

// The lock must end before m_ownedAlloc is reset, since the mutex lives in the allocator. The
// table stream goes earlier because it uses the allocator, and the parent is released last,
// because a sub-storage borrows the root's allocator until then. No stream handed out is left at
// this point, as each holds a reference to its storage.
ZELStorage::~ZELStorage() {
  ZELStorage *parent = m_parent;
  {
    std::lock_guard lock(m_alloc->Mutex());
    m_own->openStorage = nullptr;
    --m_own->openCount;
    m_tableStream.reset();
    m_elements.clear();
  }
  m_ownedAlloc.reset();
  if (parent) parent->Release();
}

STDMETHODIMP ZELStorage::QueryInterface(REFIID riid, void **ppv) {
  return qv::QueryInterfaceList<IZELStorage, IStorage>(this, riid, ppv);
}

// The last Release commits, for a transacted root too. A failure cannot be returned from here, so
// a sub-storage taints the allocator, and the root's commit then answers STG_E_WRITEFAULT instead
// of storing a file that lacks changes.
void ZELStorage::LastRelease() {
  HRESULT hr = Commit(STGC_OVERWRITE);
  if (FAILED(hr) && !m_isRoot) m_alloc->Taint();
  delete this;
}

// Replaces m_elements with the table in the storage's chain, and throws XZEL if it does not hold
// together. The current layout is a count, the same count negated, then entries of 160 bytes: 2
// elements take 8 + 320 = 328 bytes. The old one has no head, so the count follows from the size:
// 640 / 128 = 5.
void ZELStorage::ReadTable() {
  const bool oldLayout = m_alloc->Version() < 22 || m_alloc->OldTables();
  const bool shift = m_alloc->OldTables();
  m_tableStream->Rewind();
  uint64_t got = 0;
  uint32_t m;
  if (!oldLayout) {
    int32_t head[2] = {0, 0};
    HRESULT hr = m_tableStream->ReadLocked(head, 8, &got);
    if (got != 8) throw XZEL(FAILED(hr) ? hr : E_FAIL);
    // Added as unsigned, because signed overflow of damaged values would be undefined. A negative
    // count can pass this test; it then turns into a large unsigned number and is stopped by the
    // limit.
    if (static_cast<int32_t>(static_cast<uint32_t>(head[0]) + static_cast<uint32_t>(head[1])) != 0)
      throw XZEL(STG_E_DOCFILECORRUPT);
    m = static_cast<uint32_t>(head[0]);
    if (m > kMaxTableEntries) throw XZEL(STG_E_INSUFFICIENTMEMORY);
  } else {
    uint64_t size = m_own->Size() / 128;
    if (size > kMaxTableEntries) throw XZEL(STG_E_INSUFFICIENTMEMORY);
    m = static_cast<uint32_t>(size);
  }
  const size_t entrySize = oldLayout ? 128 : 160;
  std::vector<uint8_t> bytes(entrySize * m);
  if (m) {
    HRESULT hr = m_tableStream->ReadLocked(bytes.data(), bytes.size(), &got);
    if (got != bytes.size()) throw XZEL(FAILED(hr) ? hr : E_FAIL);
  }
  // Tables for which OldTables() holds number clusters one lower. Number 5 becomes 6 and keeps its
  // top bit if set; 0 stays 0, as it means no cluster.
  auto up = [](uint32_t v) -> uint32_t {
    uint32_t top = v & kTopBit, c = v & ~kTopBit;
    return c ? ((c + 1) | top) : top;
  };
  m_elements.clear();
  m_elements.reserve(m);
  for (uint32_t i = 0; i < m; ++i) {
    auto el = std::make_unique<Element>();
    if (oldLayout)
      ReadOldEntry(&bytes[i * entrySize], el->entry);
    else
      std::memcpy(&el->entry, &bytes[i * entrySize], 160);
    // Names from a file may lack the null that comparing and copying rely on.
    el->entry.name[31] = 0;
    if (shift) {
      el->entry.start.cluster = up(el->entry.start.cluster);
      el->entry.end.cluster = up(el->entry.end.cluster);
    }
    // A size beyond 2^62 or a start record off position 0 is damage, not a stream.
    if (el->entry.end.position < 0 || el->entry.end.position > (int64_t{1} << 62) ||
        el->entry.start.position != 0)
      throw XZEL(STG_E_DOCFILECORRUPT);
    el->committedEnd = el->Size();
    m_elements.push_back(std::move(el));
  }
  m_capacity = std::max<size_t>(4, m);
}

// Empties the chain and writes all entries anew. Under a transaction the cut to 0 sets the old
// chain aside, and the committed table stays readable. Entries are copied with the chain positions
// they have now, so a child's commit must come before its parent's.
HRESULT ZELStorage::WriteTable() {
  HRESULT hr = m_tableStream->SetSizeLocked(0);
  if (FAILED(hr)) return hr;
  m_tableStream->Rewind();
  const int32_t m = static_cast<int32_t>(m_elements.size());
  std::vector<uint8_t> bytes(8 + 160 * static_cast<size_t>(m));
  int32_t head[2] = {m, -m};
  std::memcpy(bytes.data(), head, 8);
  for (int32_t i = 0; i < m; ++i) std::memcpy(&bytes[8 + 160 * i], &m_elements[i]->entry, 160);
  uint64_t written = 0;
  hr = m_tableStream->WriteLocked(bytes.data(), bytes.size(), &written);
  if (written != bytes.size()) return FAILED(hr) ? hr : E_FAIL;
  for (auto &el : m_elements) el->ResetCommitted();
  return S_OK;
}

// m_capacity is a limit of its own, not the vector's: it grows by 4 while the sum stays within
// kMaxTableEntries. From 1020 it goes to 1024; from 1024 it would go to 1028 and throws. The text
// names the file when the lock bytes can tell it.
void ZELStorage::AddElement(std::unique_ptr<Element> element) {
  if (m_elements.size() == m_capacity) {
    size_t capacity = m_capacity + 4;
    if (capacity > kMaxTableEntries) {
      String text(u"ElementTable::Resize : too many entries (");
      text += String::FromUtf8(std::to_string(capacity));
      text += u")";
      STATSTG st{};
      if (m_alloc->LockBytes() && SUCCEEDED(m_alloc->LockBytes()->Stat(&st, STATFLAG_DEFAULT))) {
        text += u" in file ";
        if (st.pwcsName) text += st.pwcsName;
        text += u" | ";
        text += m_own->entry.name;
        CoTaskMemFree(st.pwcsName);
      }
      throw XZEL(text, kErrStorage);
    }
    m_capacity = capacity;
  }
  m_elements.push_back(std::move(element));
}

// Kind 0 matches both kinds, and the first match in table order wins. A stream and a storage may
// share a name, so callers that mean one must pass its kind.
Element *ZELStorage::Find(const WCHAR *name, uint32_t kind, size_t *index) {
  for (size_t i = 0; i < m_elements.size(); ++i) {
    Element *el = m_elements[i].get();
    if ((kind == 0 || el->entry.kind == kind) && NamesEqual(el->entry.name, name)) {
      if (index) *index = i;
      return el;
    }
  }
  return nullptr;
}

// Looks for a clash within the same kind. With STGM_CREATE the old element is destroyed first; one
// with open objects answers STG_E_ACCESSDENIED, other failures take the caller's code. The pointer
// handed out stays good while the list grows, because the list holds pointers to elements and not
// the elements themselves.
HRESULT ZELStorage::AddNewElement(const OLECHAR *name, uint32_t kind, DWORD mode, HRESULT failure,
                                  Element **added) {
  size_t index;
  if (Find(name, kind, &index)) {
    if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    HRESULT hr = DestroyAt(index);
    if (FAILED(hr)) return hr == STG_E_ACCESSDENIED ? hr : failure;
  }
  auto el = std::make_unique<Element>();
  SetName(el->entry, name);
  el->entry.kind = kind;
  el->mode = mode;
  el->changed = true;
  Element *raw = el.get();
  AddElement(std::move(el));
  m_changed = true;
  *added = raw;
  return S_OK;
}

// Shared by streams and storages; make builds the object on the new element. An exception turns
// into failure, so a full table reads as STG_E_INSUFFICIENTMEMORY from CreateStream and as E_FAIL
// from CreateStorage.
template <class I, class Make>
HRESULT ZELStorage::CreateElement(const OLECHAR *name, uint32_t kind, DWORD mode, HRESULT failure,
                                  I **result, Make make) {
  if (!result) return STG_E_INVALIDPOINTER;
  *result = nullptr;
  if (!name) return STG_E_INVALIDPOINTER;
  if (!ValidName(name)) return STG_E_INVALIDNAME;
  std::lock_guard lock(m_alloc->Mutex());
  return qv::ComBoundary(
      [&]() -> HRESULT {
        Element *raw;
        HRESULT hr = AddNewElement(name, kind, mode, failure, &raw);
        if (FAILED(hr)) return hr;
        *result = make(raw);
        return S_OK;
      },
      failure, qv::ExceptionCodes::Replaced);
}

STDMETHODIMP ZELStorage::CreateStream(const OLECHAR *name, DWORD mode, DWORD, DWORD,
                                      IStream **result) {
  return CreateElement(name, kKindStream, mode, STG_E_INSUFFICIENTMEMORY, result,
                       [&](Element *raw) { return new ZELStream(m_alloc, raw, this); });
}

STDMETHODIMP ZELStorage::OpenStream(const OLECHAR *name, void *, DWORD mode, DWORD,
                                    IStream **result) {
  if (!result) return STG_E_INVALIDPOINTER;
  *result = nullptr;
  if (!name) return STG_E_INVALIDPOINTER;
  std::lock_guard lock(m_alloc->Mutex());
  Element *el = Find(name, kKindStream);
  if (!el) return STG_E_FILENOTFOUND;
  return qv::ComBoundary(
      [&]() -> HRESULT {
        el->mode = mode;
        *result = new ZELStream(m_alloc, el, this);
        return S_OK;
      },
      STG_E_INSUFFICIENTMEMORY, qv::ExceptionCodes::Replaced);
}

STDMETHODIMP ZELStorage::CreateStorage(const OLECHAR *name, DWORD mode, DWORD, DWORD,
                                       IStorage **result) {
  return CreateElement(name, kKindStorage, mode, E_FAIL, result,
                       [&](Element *raw) { return new ZELStorage(this, raw, true, mode); });
}

// An open sub-storage is shared, not opened twice: two objects would keep separate lists for one
// table, and the later commit would overwrite the other's. The mode asked for has no effect then.
HRESULT ZELStorage::OpenSub(Element *el, DWORD mode, ZELStorage **result) {
  if (el->openStorage) {
    el->openStorage->AddRef();
    *result = el->openStorage;
    return S_OK;
  }
  // A damaged table is told apart; every other failure reads as lack of memory.
  HRESULT hr = qv::ComBoundary([&] {
    *result = new ZELStorage(this, el, false, mode);
    return S_OK;
  });
  return SUCCEEDED(hr) || hr == STG_E_DOCFILECORRUPT ? hr : STG_E_INSUFFICIENTMEMORY;
}

STDMETHODIMP ZELStorage::OpenStorage(const OLECHAR *name, IStorage *, DWORD mode, SNB, DWORD,
                                     IStorage **result) {
  if (!result) return STG_E_INVALIDPOINTER;
  *result = nullptr;
  if (!name) return STG_E_INVALIDPOINTER;
  std::lock_guard lock(m_alloc->Mutex());
  Element *el = Find(name, m_alloc->OriginalVersion() == 3 ? 0 : kKindStorage);
  if (!el) return STG_E_FILENOTFOUND;
  ZELStorage *sub = nullptr;
  HRESULT hr = OpenSub(el, mode, &sub);
  if (SUCCEEDED(hr)) *result = sub;
  return hr;
}

// Copies element by element, holding the mutex just while it copies an entry, so the name stays
// usable even if the element goes meanwhile. Streams replace those of the same name in dest, while
// storages are merged into existing ones. The exclusion list counts at this level and is not
// passed down to sub-storages.
STDMETHODIMP ZELStorage::CopyTo(DWORD ciidExclude, const IID *rgiidExclude, SNB snbExclude,
                                IStorage *dest) {
  if (ciidExclude != 0 || rgiidExclude) return STG_E_INVALIDPARAMETER;
  if (!dest) return STG_E_INVALIDPOINTER;
  for (size_t i = 0;; ++i) {
    Element entry;
    {
      std::lock_guard lock(m_alloc->Mutex());
      if (i >= m_elements.size()) break;
      entry.entry = m_elements[i]->entry;
    }
    const WCHAR *name = entry.entry.name;
    bool excluded = false;
    for (SNB s = snbExclude; s && *s; ++s)
      if (NamesEqual(*s, name)) excluded = true;
    if (excluded) continue;
    HRESULT hr;
    if (entry.entry.kind == kKindStream) {
      IStream *src = nullptr;
      hr = OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE, 0, &src);
      if (FAILED(hr)) return hr;
      IStream *dst = nullptr;
      hr = dest->CreateStream(name, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, &dst);
      if (SUCCEEDED(hr)) {
        ULARGE_INTEGER all;
        all.QuadPart = ~0ull;
        hr = src->CopyTo(dst, all, nullptr, nullptr);
        dst->Release();
      }
      src->Release();
      if (FAILED(hr)) return hr;
    } else {
      IStorage *src = nullptr;
      hr = OpenStorage(name, nullptr, STGM_SHARE_EXCLUSIVE, nullptr, 0, &src);
      if (FAILED(hr)) return hr;
      IStorage *dst = nullptr;
      hr = dest->CreateStorage(name, STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, &dst);
      if (hr == STG_E_FILEALREADYEXISTS)
        hr = dest->OpenStorage(name, nullptr, STGM_SHARE_EXCLUSIVE | STGM_WRITE, nullptr, 0, &dst);
      if (SUCCEEDED(hr)) {
        dst->SetClass(entry.entry.clsid);
        hr = src->CopyTo(0, nullptr, nullptr, dst);
        dst->Release();
      }
      src->Release();
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

STDMETHODIMP ZELStorage::MoveElementTo(const OLECHAR *, IStorage *, const OLECHAR *, DWORD) {
  return E_NOTIMPL;
}

// Marks each storage below as changed and commits it, so that its table is written again in the
// current layout. It goes depth first: rewriting a table can move its chain, and the parent's
// table has to store the new position.
HRESULT ZELStorage::ConvertTree() {
  for (size_t i = 0; i < m_elements.size(); ++i) {
    Element *el = m_elements[i].get();
    if (el->entry.kind != kKindStorage) continue;
    ZELStorage *sub = nullptr;
    HRESULT hr = OpenSub(el, el->mode, &sub);
    if (FAILED(hr)) return hr;
    sub->m_changed = true;
    hr = sub->ConvertTree();
    if (SUCCEEDED(hr)) hr = sub->CommitLocked(STGC_DEFAULT);
    sub->Release();
    if (FAILED(hr)) return hr;
  }
  m_changed = true;
  return S_OK;
}

// Order matters: convert, write the table, then commit the allocator, since the table must be in
// its clusters before the file's state is made final. A sub-storage stops at its own table and
// marks the parent, whose table holds its entry; the change becomes part of the file when the root
// commits. m_changed is cleared last, so after a failure the next commit tries again.
HRESULT ZELStorage::CommitLocked(DWORD flags) {
  if (!m_alloc->Writable()) return S_OK;
  if (m_isRoot && m_alloc->Tainted()) return STG_E_WRITEFAULT;
  return qv::ComBoundary([&]() -> HRESULT {
    if (m_isRoot && m_alloc->ConvertPending()) {
      HRESULT hr = ConvertTree();
      if (FAILED(hr)) return hr;
    }
    if (m_changed) {
      HRESULT hr = WriteTable();
      if (FAILED(hr)) return hr;
    }
    if (m_isRoot) {
      HRESULT hr = m_alloc->Commit(flags);
      if (FAILED(hr)) return hr;
      if (m_alloc->ConvertPending()) m_alloc->MarkConverted();
    } else {
      m_parent->m_changed = true;
    }
    m_own->ResetCommitted();
    m_changed = false;
    return S_OK;
  });
}

STDMETHODIMP ZELStorage::Commit(DWORD flags) {
  std::lock_guard lock(m_alloc->Mutex());
  return CommitLocked(flags);
}

// A transacted root throws its changes away and takes the committed state again; open
// elements would be left pointing at discarded state, so they must be released first.
STDMETHODIMP ZELStorage::Revert() {
  std::lock_guard lock(m_alloc->Mutex());
  if (!m_isRoot || !m_alloc->Transacted()) return E_NOTIMPL;
  for (auto &el : m_elements)
    if (el->openCount > 0) return STG_E_ACCESSDENIED;
  return qv::ComBoundary([&]() -> HRESULT {
    // Elements go first: they describe chains that Reload discards. The new table stream starts
    // from the reloaded root entry, as the old one may stand on a cluster of the discarded state.
    m_elements.clear();
    m_alloc->Reload();
    m_tableStream = std::make_unique<ZELStream>(m_alloc, m_own, nullptr, false);
    ReadTable();
    m_changed = false;
    return S_OK;
  });
}

STDMETHODIMP ZELStorage::EnumElements(DWORD, void *, DWORD, IEnumSTATSTG **result) {
  if (!result) return STG_E_INVALIDPOINTER;
  *result = nullptr;
  std::lock_guard lock(m_alloc->Mutex());
  return qv::ComBoundary(
      [&]() -> HRESULT {
        std::vector<Element> items;
        items.reserve(m_elements.size());
        for (auto &el : m_elements) {
          Element copy;
          copy.entry = el->entry;
          copy.mode = el->mode;
          items.push_back(std::move(copy));
        }
        *result = new ElementEnum(std::move(items));
        return S_OK;
      },
      STG_E_INSUFFICIENTMEMORY, qv::ExceptionCodes::Replaced);
}

// Removes one element and gives its chain back to the allocator; a storage is emptied first
// through its own DestroyElement, so nested ones go the same way. A failure in a child ends the
// call and leaves the element in the list.
HRESULT ZELStorage::DestroyAt(size_t index) {
  Element *el = m_elements[index].get();
  if (el->openCount > 0) return STG_E_ACCESSDENIED;
  if (el->entry.kind == kKindStorage) {
    ZELStorage *sub = nullptr;
    HRESULT hr = OpenSub(el, STGM_SHARE_EXCLUSIVE, &sub);
    if (FAILED(hr)) return hr;
    // Collected beforehand, because DestroyElement erases from the list walked here. If a stream
    // and a storage share a name it appears twice, and each call removes one of them.
    std::vector<std::u16string> names;
    for (auto &child : sub->m_elements) names.emplace_back(child->entry.name);
    for (auto &n : names) {
      hr = sub->DestroyElement(n.c_str());
      if (FAILED(hr)) break;
    }
    sub->Release();
    if (FAILED(hr)) return hr;
    // The release committed the sub-storage and may have moved its chain.
    el = m_elements[index].get();
  }
  uint32_t first = el->entry.start.cluster & ~kTopBit;
  if (first != 0 && m_alloc->ValidCluster(first)) {
    const auto &map = m_alloc->Map();
    uint32_t last = first;
    // The chain is followed forward through low to its last cluster, then released backward
    // through high: 5, 8, 6 goes as 6, 8, 5. The step limit ends a damaged chain that runs in a
    // circle.
    for (size_t steps = 0; map[last].low != 0 && steps < map.size(); ++steps) {
      uint32_t next = map[last].low;
      if (!m_alloc->ValidCluster(next)) break;
      last = next;
    }
    for (size_t steps = 0; last != first && steps < map.size(); ++steps) {
      uint32_t prev = m_alloc->Map()[last].high & ~kTopBit;
      m_alloc->Release(last);
      if (!m_alloc->ValidCluster(prev)) break;
      last = prev;
    }
    m_alloc->Release(first);
  }
  m_elements.erase(m_elements.begin() + static_cast<ptrdiff_t>(index));
  m_changed = true;
  return S_OK;
}

STDMETHODIMP ZELStorage::DestroyElement(const OLECHAR *name) {
  if (!name) return STG_E_INVALIDPOINTER;
  std::lock_guard lock(m_alloc->Mutex());
  size_t index;
  if (!Find(name, 0, &index)) return STG_E_FILENOTFOUND;
  return qv::ComBoundary([&]() -> HRESULT { return DestroyAt(index); });
}

STDMETHODIMP ZELStorage::RenameElement(const OLECHAR *oldName, const OLECHAR *newName) {
  if (!oldName || !newName) return STG_E_INVALIDPOINTER;
  if (!ValidName(newName)) return STG_E_INVALIDNAME;
  std::lock_guard lock(m_alloc->Mutex());
  // Stricter than creation: a name in use by either kind is refused.
  if (Find(newName, 0)) return STG_E_FILEALREADYEXISTS;
  Element *el = Find(oldName, 0);
  if (!el) return STG_E_FILENOTFOUND;
  SetName(el->entry, newName);
  m_changed = true;
  return S_OK;
}

STDMETHODIMP ZELStorage::SetElementTimes(const OLECHAR *name, const FILETIME *ctime,
                                         const FILETIME *atime, const FILETIME *mtime) {
  if (!name) return STG_E_INVALIDPOINTER;
  std::lock_guard lock(m_alloc->Mutex());
  Element *el = Find(name, 0);
  if (!el) return STG_E_FILENOTFOUND;
  if (ctime) el->entry.ctime = *ctime;
  if (atime) el->entry.atime = *atime;
  if (mtime) el->entry.mtime = *mtime;
  m_changed = true;
  return S_OK;
}

// The class id sits in the entry that the parent's table stores, so the parent is marked; this
// storage's own table does not change.
STDMETHODIMP ZELStorage::SetClass(REFCLSID clsid) {
  std::lock_guard lock(m_alloc->Mutex());
  m_own->entry.clsid = clsid;
  m_own->changed = true;
  if (m_parent) m_parent->m_changed = true;
  return S_OK;
}

STDMETHODIMP ZELStorage::SetStateBits(DWORD, DWORD) { return S_OK; }

STDMETHODIMP ZELStorage::Stat(STATSTG *stat, DWORD flags) {
  if (!stat) return STG_E_INVALIDPOINTER;
  std::lock_guard lock(m_alloc->Mutex());
  if (m_isRoot) {
    HRESULT hr = m_alloc->LockBytes()->Stat(stat, flags);
    stat->type = STGTY_STORAGE;
    return hr;
  }
  HRESULT hr = StatElement(*m_own, stat, flags);
  stat->cbSize.QuadPart = 0;
  return hr;
}

STDMETHODIMP ZELStorage::GetMappedFlag(ULONG *flag) {
  if (flag) *flag = 0;
  IZELLockBytes *zlb = m_alloc->ZelLockBytes();
  return zlb ? zlb->GetMappedFlag(flag) : S_FALSE;
}

STDMETHODIMP ZELStorage::GetLockBytes(ILockBytes **lockBytes) {
  if (!lockBytes) return E_POINTER;
  *lockBytes = m_alloc->LockBytes();
  if (!*lockBytes) return S_FALSE;
  (*lockBytes)->AddRef();
  return S_OK;
}

STDMETHODIMP ZELStorage::LockBytesControl(ULONG value) {
  if (!m_isRoot) return 0;
  std::lock_guard lock(m_alloc->Mutex());
  IZELLockBytes *zlb = m_alloc->ZelLockBytes();
  return zlb ? zlb->Control(value) : 0;
}

}  // namespace ZEL

// ---------------------------------------------------------------------------- entry points

using ZEL::String;

namespace {

thread_local String t_lastEntryPointError;

// An entry point that hands out a storage: a null result pointer is refused, *result is
// null unless f sets it. The description of what it threw is kept for the caller.
template <class F>
HRESULT HandOutStorage(IStorage **result, F &&f) {
  t_lastEntryPointError = String();
  if (!result) return STG_E_INVALIDPOINTER;
  *result = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    try {
      return f();
    } catch (const XZEL &e) {
      t_lastEntryPointError = e.GetDescription();
      throw;
    }
  });
}

}  // namespace

String ZEL::LastEntryPointErrorText() { return t_lastEntryPointError; }

HRESULT ZELStgCreateStorageOnLockBytes(ILockBytes *lockBytes, DWORD mode, DWORD flags,
                                       IStorage **result) {
  return HandOutStorage(result, [&] {
    if (!lockBytes) return STG_E_INVALIDPOINTER;
    *result = new ZEL::ZELStorage(lockBytes, true, mode, flags);
    return S_OK;
  });
}

HRESULT ZELStgOpenStorageOnLockBytes(ILockBytes *lockBytes, DWORD mode, DWORD flags,
                                     IStorage **result) {
  return HandOutStorage(result, [&] {
    if (!lockBytes) return STG_E_INVALIDPOINTER;
    *result = new ZEL::ZELStorage(lockBytes, (mode & STGM_CREATE) != 0, mode, flags);
    return S_OK;
  });
}

// Takes the reference of lb, whether the storage is made or not.
static HRESULT OnNewLockBytes(ILockBytes *lb, bool create, DWORD mode, DWORD flags,
                              IStorage **result) {
  // Attach takes the caller's reference without adding one, and held gives it up on return and on
  // a throw; the storage must hold its own.
  CComPtr<ILockBytes> held;
  held.Attach(lb);
  *result = new ZEL::ZELStorage(lb, create, mode, flags);
  return S_OK;
}

HRESULT ZELStgCreateStorage(const String &path, DWORD mode, DWORD flags, IStorage **result) {
  return HandOutStorage(result, [&] {
    String file = path;
    if (file.IsEmpty()) {
      WCHAR folder[261] = {};
      DWORD n = GetTempPathW(260, folder);
      if (n == 0 || n > 260) return E_FAIL;
      WCHAR name[1024] = {};
      if (GetTempFileNameW(folder, u"ZEL", 0, name) == 0) return HRESULT_FROM_WIN32(GetLastError());
      file = String(name);
      // With 0 as its number GetTempFileNameW has already made an empty file of that name, so it
      // must be opened for replacing.
      mode |= STGM_CREATE;
    }
    // A new file is empty and a mapped view needs bytes to map: mapped lock bytes are
    // never possible here, so a create always gets file lock bytes.
    ILockBytes *lb = nullptr;
    if (!lb) lb = ZEL::CreateFileLockBytes(file, mode, true, flags);
    return OnNewLockBytes(lb, true, mode, flags, result);
  });
}

HRESULT ZELStgOpenStorage(const String &path, IStorage *, DWORD mode, SNB, DWORD flags,
                          IStorage **result) {
  return HandOutStorage(result, [&] {
    const bool create = (mode & STGM_CREATE) != 0;
    ILockBytes *lb = nullptr;
    if (flags & ZEL::kStgTryMapped) {
      // A view that cannot be made, as for an empty file, is no error here: file lock bytes are
      // tried instead, and if they fail too, their exception goes out.
      try {
        lb = ZEL::CreateMappedLockBytes(path, mode, false);
      } catch (const XZEL &) {
        lb = nullptr;
      }
    }
    if (!lb) lb = ZEL::CreateFileLockBytes(path, mode, false, flags);
    if (!lb) return E_FAIL;
    return OnNewLockBytes(lb, create, mode, flags, result);
  });
}

HRESULT ZELStgOpenStorage(const ZEL::Path &path, IStorage *priority, DWORD mode, SNB exclusions,
                          IStorage **result) {
  return ZELStgOpenStorage(path.Text(), priority, mode, exclusions, 0, result);
}
