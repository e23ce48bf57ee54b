// IStream and ILockBytes over a global-memory block.
#include "platform/com/hglobal_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/com/cfb_internal.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/memory.h"

namespace {

// Global-memory blocks: moveable, so the handle stays the same across resizing.
constexpr UINT kBlockFlags = GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT;
// MakeShared asks for 0 bytes when a stream starts empty; the handle is then grown through
// HgResize as data arrives.
HGLOBAL HgAlloc(size_t n) { return GlobalAlloc(kBlockFlags, n); }
size_t HgSize(HGLOBAL h) { return GlobalSize(h); }
// The block does not move until it is resized, which only this code does.
uint8_t *HgData(HGLOBAL h) {
  // Callers fetch this pointer again after every Reserve, because a resize may move the bytes and
  // leave an earlier pointer dangling.
  auto *p = static_cast<uint8_t *>(GlobalLock(h));
  GlobalUnlock(h);
  return p;
}
// Bytes gained here are not zeroed, as GMEM_ZEROINIT is not passed; SetSize and WriteAt clear the
// gaps themselves. When the call fails, the old block stays in place.
bool HgResize(HGLOBAL h, size_t n) { return GlobalReAlloc(h, n, GMEM_MOVEABLE) != nullptr; }
void HgFree(HGLOBAL h) { GlobalFree(h); }

// The block and the size shared by a stream and its clones.
struct Shared {
  // Callers hold this mutex around Reserve, SetSize, ReadAt and WriteAt, which do not lock
  // themselves. It is not recursive, so locking inside them would deadlock.
  std::mutex mu;
  HGLOBAL h = nullptr;
  // Reads, end-relative seeks and Stat go by this count. It changes only after Reserve has
  // succeeded, so a failed growth leaves it true.
  uint64_t size = 0;
  bool deleteOnRelease = false;
  ~Shared() {
    // Runs when the last stream sharing the block is gone, so releasing one clone does not take
    // the memory from the others.
    if (deleteOnRelease && h) HgFree(h);
  }
  // The block is kept at the stream's size, so GlobalSize tells the size as it does on
  // Windows.
  HRESULT Reserve(uint64_t n) {
    // The largest size is 0xFFFFFFFF bytes; 0x100000000 is refused before the cast to size_t
    // below.
    if (n > 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
    if (n == HgSize(h)) return S_OK;
    if (!HgResize(h, static_cast<size_t>(n))) return E_OUTOFMEMORY;
    return S_OK;
  }
  HRESULT SetSize(uint64_t n) {
    if (HRESULT hr = Reserve(n); FAILED(hr)) return hr;
    // Clears only the new tail, and needs the old size, so it comes before the assignment. Growing
    // from 4 to 10 zeroes bytes 4 to 9; shrinking clears nothing.
    if (n > size) std::memset(HgData(h) + size, 0, static_cast<size_t>(n - size));
    size = n;
    return S_OK;
  }
  size_t ReadAt(uint64_t off, void *pv, size_t cb) {
    // An offset at or past the end reads nothing; the test also keeps size - off from wrapping.
    if (off >= size) return 0;
    // With size 10, offset 8 and cb 5, n is 2.
    size_t n = static_cast<size_t>(std::min<uint64_t>(cb, size - off));
    std::memcpy(pv, HgData(h) + off, n);
    return n;
  }
  HRESULT WriteAt(uint64_t off, const void *pv, size_t cb) {
    // An empty write past the end must not grow the stream.
    if (cb == 0) return S_OK;
    uint64_t end = off + cb;
    if (end > size) {
      if (HRESULT hr = Reserve(end); FAILED(hr)) return hr;
      // Fills the hole left by a write beyond the end. With size 4, a write of 3 bytes at offset
      // 10 makes end 13, zeroes bytes 4 to 9 and then copies to 10 to 12.
      if (off > size) std::memset(HgData(h) + size, 0, static_cast<size_t>(off - size));
      size = end;
    }
    std::memcpy(HgData(h) + off, pv, cb);
    return S_OK;
  }
};

HRESULT MakeShared(HGLOBAL h, BOOL del, std::shared_ptr<Shared> *out) {
  auto s = std::make_shared<Shared>();
  if (!h) {
    h = HgAlloc(0);
    if (!h) return E_OUTOFMEMORY;
    s->size = 0;
  } else {
    // An adopted block counts as full of data: its whole GlobalSize becomes the stream's size.
    s->size = HgSize(h);
  }
  s->h = h;
  // With del FALSE the block outlives the stream, even one allocated here, and the caller has to
  // free it.
  s->deleteOnRelease = del != FALSE;
  *out = std::move(s);
  return S_OK;
}

// Each stream has its own position over the bytes in Shared. Clones therefore see each other's
// writes but move independently, and the one mutex in Shared serializes their access to the block.
class HGlobalStream final : public qv::UnknownImpl<IStream, ISequentialStream> {
 public:
  explicit HGlobalStream(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
  HGLOBAL Handle() const { return s_->h; }

  STDMETHODIMP Read(void *pv, ULONG cb, ULONG *pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> l(s_->mu);
    size_t n = s_->ReadAt(pos_, pv, cb);
    // Moves by the bytes actually read. Reaching the end is no error: the caller gets S_OK with a
    // smaller count, or 0.
    pos_ += n;
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    return S_OK;
  }
  STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> l(s_->mu);
    if (HRESULT hr = s_->WriteAt(pos_, pv, cb); FAILED(hr)) return hr;
    // Reached only after a successful write, so a failed one leaves the position where it was.
    pos_ += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPos) override {
    std::lock_guard<std::mutex> l(s_->mu);
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<int64_t>(pos_);
        break;
      case STREAM_SEEK_END:
        base = static_cast<int64_t>(s_->size);
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    int64_t p = base + move.QuadPart;
    // A target before byte 0 is refused and pos_ stays. One past the end is allowed: with size 10,
    // STREAM_SEEK_END with -3 gives 7 and with 5 gives 15, and a later write there zero-fills the
    // gap.
    if ((move.QuadPart < 0 && p > base) || p < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<uint64_t>(p);
    if (newPos) newPos->QuadPart = pos_;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    std::lock_guard<std::mutex> l(s_->mu);
    return s_->SetSize(size.QuadPart);
  }
  STDMETHODIMP CopyTo(IStream *dest, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead,
                      ULARGE_INTEGER *pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!dest) return STG_E_INVALIDPOINTER;
    std::vector<uint8_t> data;
    {
      // The bytes are copied out and the lock dropped before dest->Write, since dest may be a
      // clone using the same mutex and would deadlock.
      std::lock_guard<std::mutex> l(s_->mu);
      if (pos_ < s_->size) {
        uint64_t n = std::min<uint64_t>(cb.QuadPart, s_->size - pos_);
        data.assign(HgData(s_->h) + pos_, HgData(s_->h) + pos_ + n);
      }
    }
    if (pcbRead) pcbRead->QuadPart = data.size();
    ULONG put = 0;
    HRESULT hr =
        data.empty() ? S_OK : dest->Write(data.data(), static_cast<ULONG>(data.size()), &put);
    {
      std::lock_guard<std::mutex> l(s_->mu);
      // The position advances by what was read, even if dest took less or failed.
      pos_ += data.size();
    }
    if (pcbWritten) pcbWritten->QuadPart = put;
    return hr;
  }
  // Writes go straight into the block, so there is nothing to commit, and Revert undoes nothing.
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP Stat(STATSTG *st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> l(s_->mu);
    // Leaves pwcsName null whatever flag was passed, so the caller has no name to free.
    std::memset(st, 0, sizeof *st);
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = s_->size;
    st->grfMode = STGM_READWRITE;
    return S_OK;
  }
  STDMETHODIMP Clone(IStream **pp) override {
    if (!pp) return STG_E_INVALIDPOINTER;
    auto *c = new (std::nothrow) HGlobalStream(s_);
    if (!c) return E_OUTOFMEMORY;
    // The clone starts at the current position; from here on the two positions are separate.
    c->pos_ = pos_;
    *pp = c;
    return S_OK;
  }

 private:
  std::shared_ptr<Shared> s_;
  uint64_t pos_ = 0;
};

// Same storage as HGlobalStream but without a position: each call brings its own offset, and
// Shared does the bounds and growth work.
class HGlobalLockBytes final : public qv::UnknownImpl<ILockBytes> {
 public:
  explicit HGlobalLockBytes(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
  HGLOBAL Handle() const { return s_->h; }

  STDMETHODIMP ReadAt(ULARGE_INTEGER off, void *pv, ULONG cb, ULONG *pcbRead) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> l(s_->mu);
    size_t n = s_->ReadAt(off.QuadPart, pv, cb);
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    return S_OK;
  }
  STDMETHODIMP WriteAt(ULARGE_INTEGER off, const void *pv, ULONG cb, ULONG *pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> l(s_->mu);
    if (HRESULT hr = s_->WriteAt(off.QuadPart, pv, cb); FAILED(hr)) return hr;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  STDMETHODIMP Flush() override { return S_OK; }
  STDMETHODIMP SetSize(ULARGE_INTEGER cb) override {
    std::lock_guard<std::mutex> l(s_->mu);
    return s_->SetSize(cb.QuadPart);
  }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP Stat(STATSTG *st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> l(s_->mu);
    std::memset(st, 0, sizeof *st);
    st->type = STGTY_LOCKBYTES;
    st->cbSize.QuadPart = s_->size;
    return S_OK;
  }

 private:
  std::shared_ptr<Shared> s_;
};

// A new object of type Object over the memory (a new block when h is null).
template <class Object, class Face>
HRESULT CreateOn(HGLOBAL h, BOOL deleteOnRelease, Face **out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  std::shared_ptr<Shared> s;
  if (HRESULT hr = MakeShared(h, deleteOnRelease, &s); FAILED(hr)) return hr;
  auto *p = new (std::nothrow) Object(std::move(s));
  if (!p) return E_OUTOFMEMORY;
  *out = p;
  return S_OK;
}

// The memory under an object of type Object; E_INVALIDARG for any other object.
template <class Object, class Face>
HRESULT HandleOf(Face *face, HGLOBAL *out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // The cast tells objects made here from other implementations; a null face also ends as
  // E_INVALIDARG. The handle handed out is still governed by the object's deleteOnRelease flag.
  auto *o = dynamic_cast<Object *>(face);
  if (!o) return E_INVALIDARG;
  *out = o->Handle();
  return S_OK;
}

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream **ppstm) {
  return CreateOn<HGlobalStream>(hGlobal, fDeleteOnRelease, ppstm);
}

HRESULT GetHGlobalFromStream(IStream *pstm, HGLOBAL *phglobal) {
  return HandleOf<HGlobalStream>(pstm, phglobal);
}

HRESULT CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, ILockBytes **pplkbyt) {
  return CreateOn<HGlobalLockBytes>(hGlobal, fDeleteOnRelease, pplkbyt);
}

HRESULT GetHGlobalFromILockBytes(ILockBytes *plkbyt, HGLOBAL *phglobal) {
  return HandleOf<HGlobalLockBytes>(plkbyt, phglobal);
}

IStream *SHCreateMemStream(const BYTE *pInit, UINT cbInit) {
  IStream *s = nullptr;
  // TRUE makes the block go away with the stream, as the caller never sees the handle.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &s))) return nullptr;
  if (pInit && cbInit) {
    ULONG put = 0;
    LARGE_INTEGER zero{};
    // The write leaves the position at cbInit, so it is rewound for the first read to start at
    // byte 0.
    if (FAILED(s->Write(pInit, cbInit, &put)) || FAILED(s->Seek(zero, STREAM_SEEK_SET, nullptr))) {
      s->Release();
      return nullptr;
    }
  }
  return s;
}
