// IStorage, IStream and IEnumSTATSTG over the compound-file element tree.
#include <algorithm>
#include <new>

#include "platform/com/cfb_internal.h"
#include "platform/com/unknown_impl.h"

namespace qv::cfb {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The low two bits hold the access value: STGM_READ is 0, STGM_WRITE is 1 and STGM_READWRITE is 2.
// They form a number, not separate flags, so they are compared and not tested bit by bit.
constexpr DWORD kAccessMask = 3;
constexpr DWORD kShareMask = 0x70;

bool Writable(DWORD mode) {
  return (mode & kAccessMask) == STGM_WRITE || (mode & kAccessMask) == STGM_READWRITE;
}
bool Readable(DWORD mode) { return (mode & kAccessMask) != STGM_WRITE; }

// Checks the mode of a child element; the root's mode does not pass through here. A child must ask
// for STGM_SHARE_EXCLUSIVE. For example, 0x12 passes: 0x12 & 3 is 2 (read and write) and 0x12 &
// 0x70 is 0x10 (exclusive). A plain 0 fails, because its share bits are 0.
HRESULT CheckElementMode(DWORD mode) {
  if ((mode & kAccessMask) == 3) return STG_E_INVALIDFLAG;
  if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  if (mode & (STGM_DELETEONRELEASE | STGM_CONVERT | STGM_PRIORITY)) return STG_E_INVALIDFUNCTION;
  return S_OK;
}

// Stat of an element into a STATSTG.
HRESULT FillStat(const Node &n, DWORD grfMode, DWORD flag, const std::u16string *nameOverride,
                 STATSTG *st) {
  // Clearing first leaves pwcsName null when no name is asked for or its allocation fails, and
  // cbSize 0 for storages.
  std::memset(st, 0, sizeof *st);
  if (!(flag & STATFLAG_NONAME)) {
    const std::u16string &name = nameOverride ? *nameOverride : n.name;
    // The name becomes the caller's to release with CoTaskMemFree; Enum::Next frees the ones it
    // filled when a later element fails.
    st->pwcsName = AllocName(name);
    if (!st->pwcsName) return STG_E_INSUFFICIENTMEMORY;
  }
  st->type = n.type == kTypeStream ? STGTY_STREAM : STGTY_STORAGE;
  if (n.type == kTypeStream && n.blob) st->cbSize.QuadPart = n.blob->Size();
  st->mtime = n.mtime;
  st->ctime = n.ctime;
  st->grfMode = grfMode;
  st->clsid = n.clsid;
  st->grfStateBits = n.stateBits;
  return S_OK;
}

class Storage;

// An open stream: a position and a mode over a shared Node. Clones have their own position but see
// each other's writes, since content is always reached through node_->blob. The reference on the
// parent storage keeps that storage, and so its final flush, from ending while a stream is open.
class Stream final : public qv::UnknownImpl<IStream, ISequentialStream> {
 public:
  Stream(std::shared_ptr<File> f, std::shared_ptr<Node> n, IStorage *parent, DWORD mode)
      : file_(std::move(f)), node_(std::move(n)), parent_(parent), mode_(mode) {
    parent_->AddRef();
    // The create, open and clone calls construct streams while holding the file's lock, which
    // guards this count. OpenStream refuses a node whose count is above zero, and Replace and
    // DestroyElement refuse one with an open node anywhere below it.
    ++node_->openCount;
  }
  ~Stream() {
    {
      // The lock covers only the count. Release comes after it, because it can run the parent's
      // destructor, which takes the lock itself and may write the file. file_ is still held here,
      // so the mutex outlives both steps.
      Lock l(file_->mu);
      --node_->openCount;
    }
    parent_->Release();
  }

  STDMETHODIMP Read(void *pv, ULONG cb, ULONG *pcbRead) override {
    Lock l(file_->mu);
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (node_->reverted) return STG_E_REVERTED;
    if (!Readable(mode_)) return STG_E_ACCESSDENIED;
    size_t got = 0;
    HRESULT hr = file_->ReadBlob(*node_->blob, pos_, pv, cb, &got);
    if (FAILED(hr)) return hr;
    // Only the bytes obtained move the position. Running out of data is not an error: the call
    // returns S_OK with a smaller count, and CopyTo takes a count of 0 as the end.
    pos_ += got;
    if (pcbRead) *pcbRead = static_cast<ULONG>(got);
    return S_OK;
  }
  STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *pcbWritten) override {
    Lock l(file_->mu);
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (node_->reverted) return STG_E_REVERTED;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    // An empty write stops before Mutable, so it neither pulls content into memory nor marks the
    // file dirty.
    if (cb == 0) return S_OK;
    Blob *b;
    if (HRESULT hr = Mutable(&b); FAILED(hr)) return hr;
    // With major version 3 and position 0xFFFFFFF0, writing 10 bytes ends at 0xFFFFFFFA and is
    // allowed; writing 16 ends at 0x100000000 and gives STG_E_MEDIUMFULL before anything is
    // stored.
    uint64_t end = pos_ + cb;
    if (end > MaxSize()) return STG_E_MEDIUMFULL;
    try {
      // Grows and never shrinks. A position beyond the end leaves a gap that reads as zeros: with
      // 40 bytes present and position 100, writing 10 resizes to 110, zeroes bytes 40 to 99 and
      // copies to 100 to 109.
      if (end > b->mem.size()) b->mem.resize(static_cast<size_t>(end), 0);
    } catch (const std::bad_alloc &) {
      return STG_E_MEDIUMFULL;
    }
    std::memcpy(b->mem.data() + pos_, pv, cb);
    pos_ = end;
    // Set even when the stream lies under a transacted storage; there nothing calls Flush for it
    // until the storages above have committed.
    file_->dirty = true;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPos) override {
    Lock l(file_->mu);
    if (node_->reverted) return STG_E_REVERTED;
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<int64_t>(pos_);
        break;
      case STREAM_SEEK_END:
        base = static_cast<int64_t>(node_->blob->Size());
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    // Moving past the end is allowed and changes no size; a later Write fills the gap. In a
    // 100-byte stream, STREAM_SEEK_END with -30 gives 70, while -130 gives -30, which is refused
    // and leaves pos_ as it was.
    int64_t p = base + move.QuadPart;
    if ((move.QuadPart < 0 && p > base) || p < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<uint64_t>(p);
    if (newPos) newPos->QuadPart = pos_;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    Lock l(file_->mu);
    if (node_->reverted) return STG_E_REVERTED;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    // An unchanged size returns early, so on-disk content is not loaded for nothing. Otherwise
    // growth is filled with zeros, and pos_ stays put even if it now lies beyond the end.
    if (size.QuadPart == node_->blob->Size()) return S_OK;
    if (size.QuadPart > MaxSize()) return STG_E_MEDIUMFULL;
    Blob *b;
    if (HRESULT hr = Mutable(&b); FAILED(hr)) return hr;
    try {
      b->mem.resize(static_cast<size_t>(size.QuadPart), 0);
    } catch (const std::bad_alloc &) {
      return STG_E_MEDIUMFULL;
    }
    file_->dirty = true;
    return S_OK;
  }
  STDMETHODIMP CopyTo(IStream *dest, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead,
                      ULARGE_INTEGER *pcbWritten) override {
    if (pcbRead) pcbRead->QuadPart = 0;
    if (pcbWritten) pcbWritten->QuadPart = 0;
    if (!dest) return STG_E_INVALIDPOINTER;
    std::vector<uint8_t> buf(64 * 1024);
    uint64_t left = cb.QuadPart, read = 0, written = 0;
    HRESULT hr = S_OK;
    // Copies in blocks of at most 65536 bytes: 100000 bytes take one block of 65536 and one of
    // 34464. The lock is taken inside each Read and not held across dest->Write, which may belong
    // to another file. Reaching the end of the source early counts as success, with the true
    // totals in the two out values.
    while (left > 0) {
      ULONG got = 0;
      hr = Read(buf.data(), static_cast<ULONG>(std::min<uint64_t>(left, buf.size())), &got);
      if (FAILED(hr) || got == 0) break;
      read += got;
      ULONG put = 0;
      hr = dest->Write(buf.data(), got, &put);
      written += put;
      if (FAILED(hr)) break;
      // A short write that reports success is turned into an error, otherwise the next round would
      // skip the bytes that were not stored.
      if (put < got) {
        hr = STG_E_MEDIUMFULL;
        break;
      }
      left -= got;
    }
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return FAILED(hr) ? hr : S_OK;
  }
  STDMETHODIMP Commit(DWORD) override;
  // Writes go straight into the node, so a stream has nothing of its own to undo; changes are
  // discarded by reverting a transacted storage above it.
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP Stat(STATSTG *st, DWORD flag) override {
    if (!st) return STG_E_INVALIDPOINTER;
    Lock l(file_->mu);
    if (node_->reverted) return STG_E_REVERTED;
    return FillStat(*node_, mode_, flag, nullptr, st);
  }
  STDMETHODIMP Clone(IStream **pp) override {
    if (!pp) return STG_E_INVALIDPOINTER;
    *pp = nullptr;
    Lock l(file_->mu);
    if (node_->reverted) return STG_E_REVERTED;
    // Goes through the normal constructor, so the clone counts as another open object and holds
    // its own parent reference.
    auto *s = new (std::nothrow) Stream(file_, node_, parent_, mode_);
    if (!s) return STG_E_INSUFFICIENTMEMORY;
    s->pos_ = pos_;
    *pp = s;
    return S_OK;
  }

 private:
  uint64_t MaxSize() const { return file_->major == 3 ? 0xFFFFFFFFull : (uint64_t{1} << 40); }
  // The stream's content as memory of its own (copied on first write).
  HRESULT Mutable(Blob **out) {
    // A reference to the node's own pointer, so that the assignment below swaps the content for
    // every stream open on this node, while other trees keep the old Blob.
    auto &b = node_->blob;
    if (b->onDisk || b.use_count() > 1) {
      auto nb = std::make_shared<Blob>();
      try {
        nb->mem.resize(static_cast<size_t>(b->Size()));
      } catch (const std::bad_alloc &) {
        return STG_E_INSUFFICIENTMEMORY;
      }
      size_t got = 0;
      if (HRESULT hr = file_->ReadBlob(*b, 0, nb->mem.data(), nb->mem.size(), &got); FAILED(hr))
        return hr;
      // Replaced only after the read has succeeded; on failure the node keeps its former content.
      b = std::move(nb);
    }
    *out = b.get();
    return S_OK;
  }

  std::shared_ptr<File> file_;
  std::shared_ptr<Node> node_;
  // Owned through AddRef in the constructor and Release in the destructor.
  IStorage *parent_;
  DWORD mode_;
  uint64_t pos_ = 0;
};

struct EnumItem {
  std::u16string name;
  Node copy;  // the element's fields at enumeration time (no children)
};

// Walks a list captured by EnumElements. Neither Next nor Skip takes the file's lock, because the
// list is not altered after construction; clones share it and differ only in position. Later
// changes to the storage do not show up here.
class Enum final : public qv::UnknownImpl<IEnumSTATSTG> {
 public:
  explicit Enum(std::shared_ptr<std::vector<EnumItem>> items) : items_(std::move(items)) {}
  STDMETHODIMP Next(ULONG celt, STATSTG *rgelt, ULONG *fetched) override {
    if (fetched) *fetched = 0;
    // Without a count the caller could not tell how many entries were filled, so fetched may be
    // null only when at most one is asked for.
    if (!rgelt || (celt > 1 && !fetched)) return STG_E_INVALIDPOINTER;
    ULONG n = 0;
    while (n < celt && pos_ < items_->size()) {
      const EnumItem &it = (*items_)[pos_];
      if (HRESULT hr = FillStat(it.copy, 0, STATFLAG_DEFAULT, &it.name, &rgelt[n]); FAILED(hr)) {
        for (ULONG i = 0; i < n; ++i) FreeName(rgelt[i].pwcsName);
        return hr;
      }
      ++n;
      ++pos_;
    }
    if (fetched) *fetched = n;
    // With 3 elements left, asking for 5 fills 3 and returns S_FALSE; asking for 0 returns S_OK.
    return n == celt ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG celt) override {
    size_t left = items_->size() - pos_;
    // Compared with what is left, so pos_ never passes the end: at position 3 of 5, skipping 4
    // stops at 5 and returns S_FALSE.
    if (celt > left) {
      pos_ = items_->size();
      return S_FALSE;
    }
    pos_ += celt;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumSTATSTG **pp) override {
    if (!pp) return STG_E_INVALIDPOINTER;
    auto *e = new (std::nothrow) Enum(items_);
    if (!e) return STG_E_INSUFFICIENTMEMORY;
    e->pos_ = pos_;
    *pp = e;
    return S_OK;
  }

 private:
  std::shared_ptr<std::vector<EnumItem>> items_;
  size_t pos_ = 0;
};

// An open storage works on node_. In direct mode that is the very node in the parent's tree or the
// file's root; in transacted mode it is a private copy, and base_ is the node that Commit updates
// and Revert copies from. Child objects hold a reference on their parent, so storages are
// destroyed from the innermost outwards.
class Storage final : public qv::UnknownImpl<IStorage> {
 public:
  // Root: over file->root; transacted roots work on a copy.
  Storage(std::shared_ptr<File> f, DWORD mode) : file_(std::move(f)), mode_(mode) {
    transacted_ = (mode & STGM_TRANSACTED) != 0;
    directToFile_ = !transacted_;
    if (transacted_) {
      base_ = file_->root;
      // Copies the tree but not the stream bytes; those are shared until Stream::Mutable separates
      // them.
      node_ = CopyTree(*base_);
    } else {
      node_ = file_->root;
    }
  }
  // Child storage over node (in parent's tree).
  Storage(Storage *parent, std::shared_ptr<Node> node, DWORD mode)
      : file_(parent->file_), parent_(parent), mode_(mode) {
    parent_->AddRef();
    transacted_ = (mode & STGM_TRANSACTED) != 0;
    // One transacted storage anywhere on the way to the root makes this false for everything below
    // it: a direct child of a transacted root only changes the root's working copy.
    directToFile_ = !transacted_ && parent_->directToFile_;
    // Kept apart from node_, because a transacted child's node_ is a private copy, while
    // OpenStorage checks the count on the node in the parent's tree.
    counted_ = node;
    ++counted_->openCount;
    if (transacted_) {
      base_ = node;
      node_ = CopyTree(*base_);
    } else {
      node_ = node;
    }
  }
  ~Storage() {
    if (parent_) {
      {
        Lock l(file_->mu);
        --counted_->openCount;
      }
      parent_->Release();
    } else {
      Lock l(file_->mu);
      // A direct root writes its pending changes when its last reference goes. A transacted root
      // does not: whatever was not committed is dropped along with node_.
      if (!transacted_) file_->Flush();
    }
  }

  STDMETHODIMP CreateStream(const OLECHAR *name, DWORD mode, DWORD, DWORD, IStream **pp) override {
    if (!pp) return STG_E_INVALIDPOINTER;
    *pp = nullptr;
    Lock l(file_->mu);
    std::shared_ptr<Node> node;
    // NewKid may already have removed an element of the same name, but it neither inserts the new
    // node nor marks the file; the next steps do both under the same lock.
    if (HRESULT hr = NewKid(name, mode, kTypeStream, &node); FAILED(hr)) return hr;
    node->blob = std::make_shared<Blob>();
    node_->kids.push_back(node);
    Changed();
    *pp = new Stream(file_, node, this, mode);
    return S_OK;
  }
  STDMETHODIMP OpenStream(const OLECHAR *name, void *, DWORD mode, DWORD, IStream **pp) override {
    if (!pp) return STG_E_INVALIDPOINTER;
    *pp = nullptr;
    Lock l(file_->mu);
    std::u16string n;
    // Write access is demanded of this storage only if the element is opened for writing, so a
    // read-only storage can still hand out read-only streams.
    if (HRESULT hr = Check(name, mode, Writable(mode), &n); FAILED(hr)) return hr;
    if (mode & STGM_CREATE) return STG_E_INVALIDFLAG;
    auto node = node_->Find(n);
    if (!node || node->type != kTypeStream) return STG_E_FILENOTFOUND;
    // Elements are opened exclusively: a second open fails even if both are read-only.
    // Stream::Clone is the way to get another object on the same stream.
    if (node->openCount > 0) return STG_E_ACCESSDENIED;
    *pp = new Stream(file_, node, this, mode);
    return S_OK;
  }
  STDMETHODIMP CreateStorage(const OLECHAR *name, DWORD mode, DWORD, DWORD,
                             IStorage **pp) override {
    if (!pp) return STG_E_INVALIDPOINTER;
    *pp = nullptr;
    Lock l(file_->mu);
    std::shared_ptr<Node> node;
    if (HRESULT hr = NewKid(name, mode, kTypeStorage, &node); FAILED(hr)) return hr;
    node->ctime = node->mtime = Now();
    node_->kids.push_back(node);
    Changed();
    *pp = new Storage(this, node, mode);
    return S_OK;
  }
  STDMETHODIMP OpenStorage(const OLECHAR *name, IStorage *priority, DWORD mode, SNB, DWORD,
                           IStorage **pp) override {
    if (!pp) return STG_E_INVALIDPOINTER;
    *pp = nullptr;
    if (priority) return STG_E_INVALIDPARAMETER;
    Lock l(file_->mu);
    std::u16string n;
    if (HRESULT hr = Check(name, mode, Writable(mode), &n); FAILED(hr)) return hr;
    if (mode & STGM_CREATE) return STG_E_INVALIDFLAG;
    auto node = node_->Find(n);
    if (!node || node->type != kTypeStorage) return STG_E_FILENOTFOUND;
    if (node->openCount > 0) return STG_E_ACCESSDENIED;
    *pp = new Storage(this, node, mode);
    return S_OK;
  }
  STDMETHODIMP CopyTo(DWORD ciidExclude, const IID *rgiidExclude, SNB snbExclude,
                      IStorage *dest) override {
    if (!dest) return STG_E_INVALIDPOINTER;
    if (ciidExclude && !rgiidExclude) return STG_E_INVALIDPOINTER;
    bool noStorages = false, noStreams = false;
    for (DWORD i = 0; i < ciidExclude; ++i) {
      if (rgiidExclude[i] == IID_IStorage) noStorages = true;
      if (rgiidExclude[i] == IID_IStream) noStreams = true;
    }
    std::shared_ptr<Node> snapshot;
    {
      Lock l(file_->mu);
      if (node_->reverted) return STG_E_REVERTED;
      // Compares node identity to stop a storage from being copied into itself or into one of its
      // descendants. A destination that is not a Storage from this code, or belongs to another
      // file, skips the test.
      if (auto *d = dynamic_cast<Storage *>(dest);
          d && d->file_ == file_ && Contains(*node_, d->node_.get()))
        return STG_E_ACCESSDENIED;
      // The copy is made from this snapshot with the lock released, so calls into dest never run
      // under this file's lock taken here. Writes made meanwhile do not reach the snapshot,
      // because its shared blobs are copied on write.
      snapshot = CopyTree(*node_);
    }
    std::vector<std::u16string> excluded;
    for (SNB p = snbExclude; p && *p; ++p) excluded.emplace_back(*p);
    return CopyInto(*snapshot, dest, noStorages, noStreams, excluded);
  }
  STDMETHODIMP MoveElementTo(const OLECHAR *name, IStorage *dest, const OLECHAR *newName,
                             DWORD flags) override {
    if (!dest) return STG_E_INVALIDPOINTER;
    if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY) return STG_E_INVALIDFLAG;
    std::u16string n, nn;
    if (HRESULT hr = CheckName(name, &n); FAILED(hr)) return hr;
    if (HRESULT hr = CheckName(newName, &nn); FAILED(hr)) return hr;
    std::shared_ptr<Node> snapshot;
    {
      Lock l(file_->mu);
      if (node_->reverted) return STG_E_REVERTED;
      auto node = node_->Find(n);
      if (!node) return STG_E_FILENOTFOUND;
      if (flags == STGMOVE_MOVE && !Writable(mode_)) return STG_E_ACCESSDENIED;
      // The second half refuses a target name that is the element itself in the same storage;
      // creating it with STGM_CREATE would replace the source.
      if (auto *d = dynamic_cast<Storage *>(dest);
          d && d->file_ == file_ &&
          (Contains(*node, d->node_.get()) || (d->node_ == node_ && NamesEqual(n, nn))))
        return STG_E_ACCESSDENIED;  // into itself, or onto itself
      snapshot = CopyTree(*node);
    }
    const DWORD m = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    HRESULT hr;
    if (snapshot->type == kTypeStream) {
      IStream *s = nullptr;
      hr = dest->CreateStream(nn.c_str(), m, 0, 0, &s);
      if (SUCCEEDED(hr)) {
        hr = CopyStream(*snapshot, s);
        s->Release();
      }
    } else {
      IStorage *s = nullptr;
      hr = dest->CreateStorage(nn.c_str(), m, 0, 0, &s);
      if (SUCCEEDED(hr)) {
        hr = CopyInto(*snapshot, s, false, false, {});
        // The new storage must commit before its release; a destination that buffers changes would
        // otherwise lose them.
        if (SUCCEEDED(hr)) hr = s->Commit(STGC_DEFAULT);
        s->Release();
      }
    }
    if (FAILED(hr)) return hr;
    // The source is removed only after the whole copy has succeeded, so a failed move leaves it in
    // place.
    if (flags == STGMOVE_MOVE) return DestroyElement(name);
    return S_OK;
  }
  STDMETHODIMP Commit(DWORD flags) override {
    if (flags & ~(STGC_OVERWRITE | STGC_ONLYIFCURRENT | STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE |
                  STGC_CONSOLIDATE))
      return STG_E_INVALIDFLAG;
    Lock l(file_->mu);
    if (node_->reverted) return STG_E_REVERTED;
    if (!transacted_) {
      if (!Writable(mode_)) return S_OK;
      // Below a transacted storage there is nothing to write yet: the changes already sit in that
      // storage's working tree and go out when it commits.
      return DirectToFile() ? file_->Flush() : S_OK;
    }
    if (!Writable(mode_)) return S_OK;
    if (!parent_) {
      // Root: the working tree becomes the file's image.
      if (HRESULT hr = file_->Write(*node_); FAILED(hr)) return hr;
      // A separate copy, because node_ goes on being edited; sharing the nodes would let later,
      // uncommitted changes into the committed tree.
      base_ = CopyTree(*node_);
      file_->root = base_;
      return S_OK;
    }
    auto copy = CopyTree(*node_);
    // base_ is updated in place and not replaced, since the parent's kids list and counted_ point
    // to this same node. Its children come from a fresh copy so that later edits to node_ stay
    // private.
    base_->kids = std::move(copy->kids);
    base_->clsid = node_->clsid;
    base_->stateBits = node_->stateBits;
    base_->ctime = node_->ctime;
    base_->mtime = node_->mtime;
    file_->dirty = true;
    // Otherwise the commit ends in the parent's tree, and an outer transacted storage has to
    // commit as well before the file changes.
    return parent_->DirectToFile() ? file_->Flush() : S_OK;
  }
  STDMETHODIMP Revert() override {
    Lock l(file_->mu);
    if (node_->reverted) return STG_E_REVERTED;
    if (!transacted_) return S_OK;
    // Streams and storages still open on the discarded children keep their nodes alive through
    // shared pointers; the mark makes them answer STG_E_REVERTED. node_ itself is not marked, so
    // this object stays usable.
    for (auto &k : node_->kids) MarkReverted(*k);
    auto fresh = CopyTree(*base_);
    node_->kids = std::move(fresh->kids);
    node_->clsid = base_->clsid;
    node_->stateBits = base_->stateBits;
    node_->ctime = base_->ctime;
    node_->mtime = base_->mtime;
    return S_OK;
  }
  STDMETHODIMP EnumElements(DWORD, void *, DWORD, IEnumSTATSTG **pp) override {
    if (!pp) return STG_E_INVALIDPOINTER;
    *pp = nullptr;
    Lock l(file_->mu);
    if (node_->reverted) return STG_E_REVERTED;
    auto items = std::make_shared<std::vector<EnumItem>>();
    std::vector<Node *> kids;
    for (auto &k : node_->kids) kids.push_back(k.get());
    // Kids are stored in the order they were added; sorting raw pointers gives the format's order
    // without disturbing the tree.
    std::sort(kids.begin(), kids.end(),
              [](Node *a, Node *b) { return CompareNames(a->name, b->name) < 0; });
    for (Node *k : kids) {
      EnumItem it;
      it.name = k->name;
      it.copy.type = k->type;
      it.copy.clsid = k->clsid;
      it.copy.stateBits = k->stateBits;
      it.copy.ctime = k->ctime;
      it.copy.mtime = k->mtime;
      if (k->blob) {
        it.copy.blob = std::make_shared<Blob>();
        // This Blob carries only a size for FillStat. Size() returns the size field when onDisk is
        // set and mem.size() otherwise, so the flag is needed for the number to show. The blob has
        // no chain and is not meant to be read.
        it.copy.blob->onDisk = true;
        it.copy.blob->size = k->blob->Size();
      }
      items->push_back(std::move(it));
    }
    *pp = new Enum(std::move(items));
    return S_OK;
  }
  STDMETHODIMP DestroyElement(const OLECHAR *name) override {
    Lock l(file_->mu);
    std::u16string n;
    if (HRESULT hr = CheckName(name, &n); FAILED(hr)) return hr;
    if (node_->reverted) return STG_E_REVERTED;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    auto it = FindIt(n);
    if (it == node_->kids.end()) return STG_E_FILENOTFOUND;
    // Looks through the whole subtree, so an element goes only when nothing inside it is open
    // either.
    if (AnyOpen(**it)) return STG_E_ACCESSDENIED;
    MarkReverted(**it);
    node_->kids.erase(it);
    Changed();
    return S_OK;
  }
  STDMETHODIMP RenameElement(const OLECHAR *oldName, const OLECHAR *newName) override {
    Lock l(file_->mu);
    std::u16string o, n;
    if (HRESULT hr = CheckName(oldName, &o); FAILED(hr)) return hr;
    if (HRESULT hr = CheckName(newName, &n); FAILED(hr)) return hr;
    if (node_->reverted) return STG_E_REVERTED;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    auto it = FindIt(o);
    if (it == node_->kids.end()) return STG_E_FILENOTFOUND;
    // Finding the same element again is allowed, so a name can be changed to another spelling that
    // NamesEqual treats as equal.
    if (auto other = node_->Find(n); other && other != *it) return STG_E_ACCESSDENIED;
    if ((*it)->openCount > 0) return STG_E_ACCESSDENIED;
    (*it)->name = n;
    Changed();
    return S_OK;
  }
  STDMETHODIMP SetElementTimes(const OLECHAR *name, const FILETIME *c, const FILETIME *,
                               const FILETIME *m) override {
    Lock l(file_->mu);
    if (node_->reverted) return STG_E_REVERTED;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    // A null name means this storage itself. Null times leave the stored values alone, and the
    // access time is ignored.
    Node *target = node_.get();
    if (name) {
      std::u16string n;
      if (HRESULT hr = CheckName(name, &n); FAILED(hr)) return hr;
      auto k = node_->Find(n);
      if (!k) return STG_E_FILENOTFOUND;
      target = k.get();
    }
    if (target->type == kTypeStream) return S_OK;  // streams keep no times
    if (c) target->ctime = *c;
    if (m) target->mtime = *m;
    Changed();
    return S_OK;
  }
  STDMETHODIMP SetClass(REFCLSID clsid) override {
    Lock l(file_->mu);
    if (node_->reverted) return STG_E_REVERTED;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    node_->clsid = clsid;
    Changed();
    return S_OK;
  }
  STDMETHODIMP SetStateBits(DWORD bits, DWORD mask) override {
    Lock l(file_->mu);
    if (node_->reverted) return STG_E_REVERTED;
    if (!Writable(mode_)) return STG_E_ACCESSDENIED;
    // Only bits in mask change. With state 0xF0, bits 0x0F and mask 0x3C, 0xC0 is kept and 0x0C is
    // added, giving 0xCC.
    node_->stateBits = (node_->stateBits & ~mask) | (bits & mask);
    Changed();
    return S_OK;
  }
  STDMETHODIMP Stat(STATSTG *st, DWORD flag) override {
    if (!st) return STG_E_INVALIDPOINTER;
    Lock l(file_->mu);
    if (node_->reverted) return STG_E_REVERTED;
    if (!parent_) {
      // The root reports the file's path as its name, not the node's name, so FillStat is told to
      // skip it. For a file over plain lock bytes the path is empty and pwcsName stays null.
      HRESULT hr = FillStat(*node_, mode_, flag | STATFLAG_NONAME, nullptr, st);
      st->type = STGTY_STORAGE;
      if (SUCCEEDED(hr) && !(flag & STATFLAG_NONAME) && !file_->path.empty()) {
        st->pwcsName = AllocName(file_->path);
        if (!st->pwcsName) return STG_E_INSUFFICIENTMEMORY;
      }
      return hr;
    }
    return FillStat(*node_, mode_, flag, nullptr, st);
  }

  // Changes reach the file on Commit: this storage and all above it are direct.
  bool DirectToFile() const { return directToFile_; }

 private:
  // Marks the file only. The writing is left to Flush, called from a commit or from the direct
  // root's destructor.
  void Changed() { file_->dirty = true; }
  std::vector<std::shared_ptr<Node>>::iterator FindIt(const std::u16string &n) {
    return std::find_if(node_->kids.begin(), node_->kids.end(),
                        [&](const auto &k) { return NamesEqual(k->name, n); });
  }
  // Uses a work list in place of recursion, since nesting depth comes from the file and could
  // exhaust the call stack.
  static bool AnyOpen(const Node &n) {
    std::vector<const Node *> work{&n};
    while (!work.empty()) {
      const Node *x = work.back();
      work.pop_back();
      if (x->openCount > 0) return true;
      for (const auto &k : x->kids) work.push_back(k.get());
    }
    return false;
  }
  static bool Contains(const Node &tree, const Node *target) {
    std::vector<const Node *> work{&tree};
    while (!work.empty()) {
      const Node *x = work.back();
      work.pop_back();
      // The starting node counts too, so a storage contains itself.
      if (x == target) return true;
      for (const auto &k : x->kids) work.push_back(k.get());
    }
    return false;
  }
  // Name and mode checks shared by the create and open calls.
  HRESULT Check(const OLECHAR *name, DWORD mode, bool wantWrite, std::u16string *n) {
    if (HRESULT hr = CheckName(name, n); FAILED(hr)) return hr;
    if (HRESULT hr = CheckElementMode(mode); FAILED(hr)) return hr;
    if (node_->reverted) return STG_E_REVERTED;
    if (wantWrite && !Writable(mode_)) return STG_E_ACCESSDENIED;
    return S_OK;
  }
  // A node of the type for a new element of the name, not yet in the tree; checks the
  // name and mode and makes room first. The file's lock is held.
  HRESULT NewKid(const OLECHAR *name, DWORD mode, uint8_t type, std::shared_ptr<Node> *out) {
    std::u16string n;
    if (HRESULT hr = Check(name, mode, true, &n); FAILED(hr)) return hr;
    // A new element must be writable. This is tested before Replace, so that a bad mode cannot
    // cost the caller the existing element.
    if (!Writable(mode)) return STG_E_INVALIDFLAG;
    if (HRESULT hr = Replace(n, mode); FAILED(hr)) return hr;
    auto node = std::make_shared<Node>();
    node->name = n;
    node->type = type;
    *out = std::move(node);
    return S_OK;
  }
  // Makes room for a new element: an existing one is replaced with STGM_CREATE.
  HRESULT Replace(const std::u16string &n, DWORD mode) {
    auto it = FindIt(n);
    if (it == node_->kids.end()) return S_OK;
    // An existing element of either type blocks the name, so a stream can be replaced by a storage
    // and the other way round. The caller marks the file as changed.
    if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    if (AnyOpen(**it)) return STG_E_ACCESSDENIED;
    MarkReverted(**it);
    node_->kids.erase(it);
    return S_OK;
  }
  HRESULT CopyStream(const Node &src, IStream *dst) {
    std::vector<uint8_t> buf(64 * 1024);
    uint64_t off = 0;
    ULARGE_INTEGER zero{};
    // Starts from an empty stream, so that no old tail remains if the destination had longer
    // content.
    if (HRESULT hr = dst->SetSize(zero); FAILED(hr)) return hr;
    for (;;) {
      size_t got = 0;
      {
        // The lock is held for the read alone, as a commit on the same file can move on-disk
        // content between blocks. It is released before dst->Write.
        Lock l(file_->mu);
        if (HRESULT hr = file_->ReadBlob(*src.blob, off, buf.data(), buf.size(), &got); FAILED(hr))
          return hr;
      }
      if (got == 0) return S_OK;
      ULONG put = 0;
      if (HRESULT hr = dst->Write(buf.data(), static_cast<ULONG>(got), &put); FAILED(hr)) return hr;
      if (put != got) return STG_E_MEDIUMFULL;
      off += got;
    }
  }
  // Copies src's elements into dest, depth first without recursion (nesting depth is the
  // file's to choose). The exclusions apply to src's own elements.
  HRESULT CopyInto(const Node &src, IStorage *dest, bool noStorages, bool noStreams,
                   const std::vector<std::u16string> &excluded) {
    if (HRESULT hr = dest->SetClass(src.clsid); FAILED(hr)) return hr;
    if (HRESULT hr = dest->SetStateBits(src.stateBits, 0xFFFFFFFF); FAILED(hr)) return hr;
    const DWORD m = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    // One level of the walk: the source node, the storage that receives its elements, and the
    // index of the next element to copy.
    struct Frame {
      const Node *src;
      IStorage *dest;  // owned, except for the first
      size_t next;
    };
    std::vector<Frame> stack{{&src, dest, 0}};
    HRESULT hr = S_OK;
    while (!stack.empty()) {
      Frame &f = stack.back();
      const bool top = stack.size() == 1;
      // A frame ends when its elements are done or an error has occurred. After an error the loop
      // only unwinds, releasing each opened storage without committing it. The first frame's dest
      // belongs to the caller, so it is neither committed nor released.
      if (FAILED(hr) || f.next == f.src->kids.size()) {
        if (!top) {
          if (SUCCEEDED(hr)) hr = f.dest->Commit(STGC_DEFAULT);
          f.dest->Release();
        }
        stack.pop_back();
        continue;
      }
      const Node *k = f.src->kids[f.next++].get();
      // Taken out of the frame because push_back below may move the stack's storage and leave f
      // dangling.
      IStorage *to = f.dest;
      if (top && std::any_of(excluded.begin(), excluded.end(),
                             [&](const auto &e) { return NamesEqual(e, k->name); }))
        continue;
      if (k->type == kTypeStream) {
        if (top && noStreams) continue;
        IStream *s = nullptr;
        hr = to->CreateStream(k->name.c_str(), m | STGM_CREATE, 0, 0, &s);
        if (SUCCEEDED(hr)) {
          hr = CopyStream(*k, s);
          s->Release();
        }
        continue;
      }
      if (top && noStorages) continue;
      IStorage *s = nullptr;
      // An existing storage is opened and merged into, keeping elements that the source lacks. If
      // the name belongs to a stream, this class's OpenStorage answers STG_E_FILENOTFOUND, and the
      // create call then replaces the stream.
      hr = to->OpenStorage(k->name.c_str(), nullptr, m, nullptr, 0, &s);
      if (hr == STG_E_FILENOTFOUND)
        hr = to->CreateStorage(k->name.c_str(), m | STGM_CREATE, 0, 0, &s);
      if (FAILED(hr)) continue;
      if (SUCCEEDED(hr)) hr = s->SetClass(k->clsid);
      if (SUCCEEDED(hr)) hr = s->SetStateBits(k->stateBits, 0xFFFFFFFF);
      // Pushed even if SetClass or SetStateBits failed: the next round sees the error and releases
      // s there.
      stack.push_back(Frame{k, s, 0});
    }
    return hr;
  }

  std::shared_ptr<File> file_;
  Storage *parent_ = nullptr;
  DWORD mode_;
  bool transacted_ = false;
  bool directToFile_ = false;
  std::shared_ptr<Node> node_;     // the tree this object works on
  std::shared_ptr<Node> base_;     // transacted: the committed node
  std::shared_ptr<Node> counted_;  // child: the parent's node, for the open count
};

// Defined down here because the dynamic_cast needs the complete Storage class. Flush writes the
// whole tree, not this stream alone. Under a transacted storage the call succeeds without writing.
STDMETHODIMP Stream::Commit(DWORD) {
  Lock l(file_->mu);
  if (node_->reverted) return STG_E_REVERTED;
  auto *p = dynamic_cast<Storage *>(parent_);
  if (Writable(mode_) && p && p->DirectToFile()) return file_->Flush();
  return S_OK;
}

}  // namespace

// file->root must be set beforehand, because the constructor works on it at once and copies it in
// transacted mode. When allocation fails, *pp is left untouched.
HRESULT CreateRootStorage(std::shared_ptr<File> file, DWORD grfMode, IStorage **pp) {
  auto *s = new (std::nothrow) Storage(std::move(file), grfMode);
  if (!s) return STG_E_INSUFFICIENTMEMORY;
  *pp = s;
  return S_OK;
}

}  // namespace qv::cfb
