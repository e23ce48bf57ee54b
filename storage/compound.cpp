/*
 * Manages the clusters of a compound file over an ILockBytes: it creates or reads the header and
 * cluster map, allocates and frees clusters, moves data along chains, and commits. A map entry's
 * low word links to the next cluster and its high word to the previous one, kTopBit there marking
 * a free cluster; entry 0 heads the free list and, in the version-22 layout, entry 1 the pending
 * list. kTopBit on a position's cluster means just past that cluster's end. Under a transaction,
 * replaced or released clusters wait on the pending list until Commit switches the header.
 */
#include "storage/compound.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ZEL {

const WCHAR kIdentText[] = u"Morvelanthics Compound File";
const WCHAR kRootName[] = u"ZELRootStorage";

namespace {

constexpr uint32_t kMaxTransfer = 64u << 20;
constexpr uint32_t kMapWritePiece = 1u << 20;  // the map is written in pieces of this size

// The header's check word for a cluster count: its negation, taken modulo 2^32 so that a
// count read from a file (0x80000000 among them) never overflows.
int32_t CheckOf(uint32_t count) { return static_cast<int32_t>(0u - count); }

[[noreturn]] void ThrowText(HRESULT code, const WCHAR *text) { throw XZEL(String(text), code); }

uint32_t Rd32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Reads exactly count bytes; a short read gives S_FALSE, a failing one its error.
HRESULT ReadExact(ILockBytes *lb, uint64_t offset, void *buffer, ULONG count) {
  ULONG got = 0;
  ULARGE_INTEGER off;
  off.QuadPart = offset;
  HRESULT hr = lb->ReadAt(off, buffer, count, &got);
  if (FAILED(hr)) return hr;
  return got == count ? S_OK : S_FALSE;
}

HRESULT WriteExact(ILockBytes *lb, uint64_t offset, const void *buffer, ULONG count) {
  ULONG done = 0;
  ULARGE_INTEGER off;
  off.QuadPart = offset;
  HRESULT hr = lb->WriteAt(off, buffer, count, &done);
  if (FAILED(hr)) return hr;
  return done == count ? S_OK : E_FAIL;
}

}  // namespace

namespace {

WCHAR FoldNameUnit(WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - 0x20) : c; }

}  // namespace

bool NamesEqual(const WCHAR *a, const WCHAR *b) {
  // Both end at their first zero; a zero compares equal only to a zero, so the walk stops at
  // the shorter name's end.
  for (;; ++a, ++b) {
    if (FoldNameUnit(*a) != FoldNameUnit(*b)) return false;
    if (*a == 0) return true;
  }
}

// Unpacks the 128-byte entry used before version 22 field by field, since its positions are only
// 32 bits wide. The last name unit is zeroed so that a damaged name still ends.
void ReadOldEntry(const uint8_t *p, ElementEntry &e) {
  e = ElementEntry{};
  std::memcpy(e.name, p, 64);
  e.name[31] = 0;
  e.start.position = Rd32(p + 64);
  e.start.cluster = Rd32(p + 68);
  e.kind = Rd32(p + 72);
  e.end.position = Rd32(p + 76);
  e.end.cluster = Rd32(p + 80);
  std::memcpy(&e.mtime, p + 84, 8);
  std::memcpy(&e.ctime, p + 92, 8);
  std::memcpy(&e.atime, p + 100, 8);
  std::memcpy(&e.clsid, p + 108, 16);
  e.reserved1 = Rd32(p + 124);
}

void Element::ResetCommitted() {
  written = true;
  // With the list empty, CopyCluster copies each cluster again on its first change after the
  // commit, as the committed state now uses them.
  copied.clear();
  // Never below what an earlier (possibly failed) commit left on disk: the clusters that
  // state shares with the chain keep their positions.
  committedEnd = std::max(committedEnd, Size());
}

StorageAllocator::StorageAllocator(ILockBytes *lockBytes, bool create, DWORD creationFlags,
                                   bool writable)
    : m_lockBytes(lockBytes), m_writable(writable) {
  m_lockBytes->AddRef();
  if (FAILED(m_lockBytes->QueryInterface(IID_IZELLockBytes,
                                         reinterpret_cast<void **>(&m_zelLockBytes))))
    m_zelLockBytes = nullptr;
  try {
    if (create)
      InitNew(creationFlags);
    else
      ReadFile();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so both references are
    // given back here.
    if (m_zelLockBytes) m_zelLockBytes->Release();
    m_lockBytes->Release();
    throw;
  }
}

StorageAllocator::~StorageAllocator() {
  if (m_zelLockBytes) m_zelLockBytes->Release();
  m_lockBytes->Release();
}

static void NewHeader(RootStorageInfo &h, uint32_t version, uint32_t exponent) {
  h = RootStorageInfo{};
  std::memcpy(h.ident, kIdentText, sizeof(kIdentText));
  h.version = version;
  h.headerSize = kHeaderSize;
  h.maxCluster = 131072;
  h.maxEntriesLow = 0x7FFFFFFF;
  h.maxEntriesHigh = 0;
  h.selector = 0;
  h.exponent = exponent;
}

void StorageAllocator::InitNew(DWORD flags) {
  uint32_t k = flags & kStgExponentMask;
  // No exponent in the flags means 10: clusters of 1024 bytes, and m_grow 1024 / 8 = 128, the
  // number of map entries that fit in one cluster. The limits 3 and 17 allow clusters of 8 bytes
  // to 128 KB.
  if (k == 0) k = 10;
  if (k < 3 || k > 17) throw XZEL(STG_E_INVALIDPARAMETER);
  m_exponent = k;
  m_size = 1u << k;
  m_mask = m_size - 1;
  m_grow = m_size / 8;
  NewHeader(m_header, (flags & kStgVersion22) ? 22 : kCurrentVersion, k);
  m_originalVersion = m_header.version;
  m_header.count[0] = static_cast<int32_t>(m_grow);
  m_header.check[0] = CheckOf(m_grow);
  m_map.Reset(2);
  m_map.Edit(0).high = kTopBit;
  if (!GrowTo(std::max<uint32_t>(m_grow, 2))) throw XZEL(STG_E_INSUFFICIENTMEMORY);
  m_base = 2;
  m_root = Element{};
  std::memcpy(m_root.entry.name, kRootName, sizeof(kRootName));
  m_root.entry.kind = kKindStorage;
  m_root.changed = true;
}

void StorageAllocator::ReadFile() {
  // Fields that a short read does not fill keep these defaults, as ReadExact's S_FALSE passes the
  // FAILED tests below. The default count is 0, which the kErrNotOemFile test further down
  // refuses.
  NewHeader(m_header, kCurrentVersion, 10);
  HRESULT hr = ReadExact(m_lockBytes, 0, &m_header, 148);
  if (FAILED(hr)) throw XZEL(STG_E_OLDFORMAT);
  uint8_t old[128];
  if (m_header.version >= 22) {
    hr = ReadExact(m_lockBytes, 148, &m_header.selector, 4);
    if (SUCCEEDED(hr)) hr = ReadExact(m_lockBytes, 152, &m_header.exponent, 352);
    if (FAILED(hr)) throw XZEL(hr);
  } else {
    // Layouts before 22 have a single set of tables: exponent at 256, count at 260, root entry at
    // 264, map start at 404. They go into copy 0, with a computed check word so that the common
    // test below holds.
    uint32_t v = 0;
    hr = ReadExact(m_lockBytes, 256, &v, 4);
    if (hr == S_OK) m_header.exponent = v;
    if (SUCCEEDED(hr)) {
      v = 0;
      hr = ReadExact(m_lockBytes, 260, &v, 4);
      if (hr == S_OK) {
        m_header.count[0] = static_cast<int32_t>(v);
        m_header.check[0] = CheckOf(v);
      }
    }
    std::memset(old, 0, sizeof old);
    if (SUCCEEDED(hr)) hr = ReadExact(m_lockBytes, 264, old, 128);
    if (SUCCEEDED(hr)) {
      v = 0;
      hr = ReadExact(m_lockBytes, 404, &v, 4);
      if (hr == S_OK) m_header.mapStart[0] = v;
    }
    if (FAILED(hr)) throw XZEL(hr);
    m_header.selector = 0;
    ReadOldEntry(old, m_header.root[0]);
  }
  // The header has two copies of the count, check word, map start and root entry; the selector's
  // lowest bit picks the committed one.
  const uint32_t sel = m_header.selector & 1;
  // Identification text, unit by unit up to and including the file's terminating zero.
  for (int i = 0; i < 64; ++i) {
    WCHAR f = m_header.ident[i];
    WCHAR w = i < 27 ? kIdentText[i] : 0;
    if ((f & ~0x20) != (w & ~0x20)) throw XZEL(STG_E_INVALIDHEADER);
    if (f == 0) break;
  }
  if (m_header.version < 3) throw XZEL(STG_E_OLDFORMAT);
  if (m_header.version > kCurrentVersion) throw XZEL(STG_E_OLDDLL);
  const int32_t n = m_header.count[sel];
  // The check word must cancel the count modulo 2^32, and a count must stay clear of the top bit,
  // which is a flag in cluster numbers. An exponent under 3 would make m_grow 0, and the modulo
  // below would divide by zero.
  if (m_header.headerSize != kHeaderSize || m_header.maxCluster > 131072 ||
      m_header.maxEntriesLow > 0x7FFFFFFF || m_header.maxEntriesHigh != 0 ||
      m_header.exponent > 17 || m_header.exponent < 3 || static_cast<uint32_t>(n) > 0x7FFFFFFF ||
      static_cast<int32_t>(static_cast<uint32_t>(n) + static_cast<uint32_t>(m_header.check[sel])) !=
          0)
    throw XZEL(STG_E_OLDFORMAT);
  m_originalVersion = m_header.version;
  m_exponent = m_header.exponent;
  m_size = 1u << m_exponent;
  m_mask = m_size - 1;
  m_grow = m_size / 8;
  m_base = m_header.version >= 22 ? 2 : 1;
  if (static_cast<uint32_t>(n) % m_grow != 0)
    ThrowText(kErrStorage, u"No. clusters in file not a multiple of no. of entries per Cluster");
  if (n == 0) throw XZEL(kErrNotOemFile);

  // The map must lie in the file: a damaged count never allocates more than the file holds.
  STATSTG st{};
  const bool sized = SUCCEEDED(m_lockBytes->Stat(&st, STATFLAG_NONAME));
  const uint64_t bytes = static_cast<uint64_t>(n) * 8;
  if (sized && bytes > st.cbSize.QuadPart) ThrowMapUnreadable();
  uint32_t start = m_header.mapStart[sel];
  if (start & kTopBit) start = (start & ~kTopBit) + 1;
  if (m_header.version >= 22) {
    if (start < m_base) ThrowMapUnreadable();
    // The map is one run, read a page at a time as it is used. A run that ends beyond the
    // file is refused here, as reading it whole would have refused it.
    const uint64_t off = ClusterOffset(start);
    if (sized && off + bytes > st.cbSize.QuadPart) ThrowMapUnreadable();
    try {
      m_map.Open(m_lockBytes, off, static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
      ThrowMapUnreadable();
    }
  } else {
    try {
      m_map.Reset(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
      ThrowMapUnreadable();
    }
    uint32_t c = start;
    for (uint64_t done = 0; done < bytes;) {
      if (c < m_base) ThrowMapUnreadable();
      ULONG piece = static_cast<ULONG>(std::min<uint64_t>(bytes - done, m_size));
      hr = m_map.ReadBytes(m_lockBytes, ClusterOffset(c), done, piece);
      if (FAILED(hr)) throw XZEL(hr);
      if (hr != S_OK) ThrowMapUnreadable();
      done += piece;
      if (done >= bytes) break;
      // An older map is itself a chain whose links lie in the map being read, so c's entry must be
      // in the part already read. With 1024-byte clusters the first piece gives entries 0 to 127;
      // a map starting at cluster 130 is refused here if more pieces are needed.
      if (static_cast<uint64_t>(c) >= done / 8) ThrowMapUnreadable();
      uint32_t next = m_map[c].low;
      if (next & kTopBit) next = (next & ~kTopBit) + 1;
      c = next;
    }
  }
  m_fileClusters = static_cast<uint32_t>(n);
  m_lowestTaken = UINT32_MAX;
  m_mapChanged = false;
  m_root = Element{};
  m_root.entry = m_header.root[sel];
  m_root.entry.name[31] = 0;
  if (m_root.entry.end.position < 0 || m_root.entry.end.position > (int64_t{1} << 62) ||
      m_root.entry.start.position != 0)
    ThrowText(kErrStorage, u"Error reading Root Storage Entry Table");
  m_root.committedEnd = m_root.Size();
  if (m_header.version < 22 && m_writable) ConvertOldLayout();
}

// An old file opened for writing becomes a version-22 file in memory: cluster numbers move
// up by one (cluster 1 turns into the pending-list head), the data stays where it is, and
// the first commit rewrites every table and the header in the new layout.
void StorageAllocator::ConvertOldLayout() {
  // A 0 stays 0, as it ends a chain, and kTopBit is kept: 5 gives 6, 0x80000005 gives 0x80000006.
  auto up = [](uint32_t v) -> uint32_t {
    uint32_t top = v & kTopBit, c = v & ~kTopBit;
    return c ? ((c + 1) | top) : top;
  };
  const size_t n = m_map.size();
  ClusterMap map;
  map.Reset(n + 1);
  map.Edit(0) = {up(m_map[0].low), kTopBit};
  map.Edit(1) = {0, 0};
  for (size_t i = 1; i < n; ++i) map.Edit(i + 1) = {up(m_map[i].low), up(m_map[i].high)};
  m_map = std::move(map);
  m_fileClusters = static_cast<uint32_t>(n + 1);
  for (ElementEntry *e : {&m_root.entry}) {
    e->start.cluster = up(e->start.cluster);
    e->end.cluster = up(e->end.cluster);
  }
  m_header.version = 22;
  m_base = 2;
  m_header.mapStart[0] = 0;
  m_header.mapStart[1] = 0;
  // Rounds up to a multiple of m_grow, which ReadFile demands of a count: with m_grow 128, 128 old
  // entries make 129 here and the target is 256.
  uint32_t target = static_cast<uint32_t>((m_map.size() + m_grow - 1) / m_grow * m_grow);
  if (!GrowTo(target)) throw XZEL(STG_E_INSUFFICIENTMEMORY);
  m_header.count[0] = static_cast<int32_t>(m_map.size());
  m_header.check[0] = CheckOf(static_cast<uint32_t>(m_header.count[0]));
  m_oldTables = true;
  m_convertPending = true;
  m_mapChanged = true;
}

void StorageAllocator::BeginTransaction() {
  m_transacted = true;
  // The next commit fills the copy that the file does not name, so the committed copy stays whole
  // until WriteFront. Clusters that the file's map lists as pending are not part of the state just
  // read, so they can be freed at once.
  m_header.selector ^= 1;
  ReleasePending();
  m_root.written = true;
  m_root.copied.clear();
  m_root.committedEnd = m_root.Size();
}

void StorageAllocator::Reload() {
  // ReadFile builds a new m_root, so the open count, the open storage and its mode are carried
  // over; uncommitted changes to the map and root entry are dropped.
  int openCount = m_root.openCount;
  ZELStorage *open = m_root.openStorage;
  DWORD mode = m_root.mode;
  m_map.Clear();
  m_pendingTail = 0;
  m_mayShrink = false;
  m_tainted = false;
  ReadFile();
  m_root.openCount = openCount;
  m_root.openStorage = open;
  m_root.mode = mode;
  m_root.changed = true;
  BeginTransaction();
}

bool StorageAllocator::GrowTo(uint32_t n) {
  const size_t count = m_map.size();
  if (n <= count) return true;
  if (n >= 0x7FFFFFFF) return false;
  // Growth changes the map: it is read whole before anything changes.
  if (!m_map.Reserve(n)) return false;
  uint32_t t = 0;
  for (size_t steps = 0; m_map[t].low != 0; ++steps) {
    uint32_t next = m_map[t].low;
    if (next >= count || steps > count) return false;
    t = next;
  }
  m_mapChanged = true;
  for (uint32_t c = static_cast<uint32_t>(count); c < n; ++c) {
    // New clusters join the tail in ascending order, so WriteClusterMap can find them as a run.
    // Growing from 128 to 256 with an empty free list links 0 to 128, 128 to 129 and so on up to
    // 255.
    m_map.Append(ClusterEntry{0, t | kTopBit});
    m_map.Edit(t).low = c;
    t = c;
  }
  return true;
}

// Takes free cluster x out of the free list; false when the links are damaged.
static bool TakeFree(ClusterMap &map, uint32_t x) {
  // Only the neighbours change here, and both links are tested before either is written; the
  // caller must set x's own entry. A predecessor of 0 is the list head.
  uint32_t pred = map[x].high & ~kTopBit;
  uint32_t succ = map[x].low;
  if (pred >= map.size() || succ >= map.size()) return false;
  map.Edit(pred).low = succ;
  if (succ) map.Edit(succ).high = map[x].high;
  return true;
}

// Picks a free cluster close to c so that chains stay compact: first c + 1, then the lowest free
// one from c - 8 to c + 7 (92 to 107 for c = 100), then the head of the free list, growing the map
// when that list is empty. Gives 0 on failure. The cluster returned still holds its free-list
// links, which the caller must overwrite.
uint32_t StorageAllocator::AllocateNear(uint32_t c, bool hint) {
  const uint32_t count = Count();
  uint32_t x = 0;
  if (c != 0 && c + 1 < count) {
    if (IsFree(c + 1)) {
      x = c + 1;
    } else {
      uint32_t from = c <= 8 ? 1 : c - 8;
      uint32_t to = std::min(count, c + 8);
      for (uint32_t i = from; i < to; ++i)
        if (IsFree(i)) {
          x = i;
          break;
        }
    }
  }
  // With hint set, a chain that ends at the map's last cluster grows the map rather than take a
  // distant free cluster, which keeps later transfers in one run.
  if (x == 0 && hint && c != 0 && c + 1 == count) {
    if (GrowTo(count + m_grow) && IsFree(c + 1)) x = c + 1;
  }
  if (x == 0 && m_map[0].low == 0) {
    if (!GrowTo(Count() + m_grow)) return 0;
  }
  if (x == 0) x = m_map[0].low;
  if (!IsFree(x) || !TakeFree(m_map, x)) return 0;
  m_lowestTaken = std::min(m_lowestTaken, x);
  m_mapChanged = true;
  return x;
}

uint32_t StorageAllocator::AppendCluster(uint32_t c, bool hint) {
  m_mapChanged = true;
  uint32_t x = AllocateNear(c, hint);
  if (x != 0) {
    m_map.Edit(c).low = x;
    m_map.Edit(x).high = c;
    m_map.Edit(x).low = 0;
  }
  return x;
}

uint32_t StorageAllocator::TakeFreeHead() {
  if (m_map[0].low == 0 && !GrowTo(Count() + m_grow)) return 0;
  uint32_t x = m_map[0].low;
  if (!IsFree(x) || !TakeFree(m_map, x)) return 0;
  m_lowestTaken = std::min(m_lowestTaken, x);
  m_map.Edit(x) = {0, 0};
  m_mapChanged = true;
  return x;
}

void StorageAllocator::Unlink(uint32_t x) {
  uint32_t pred = m_map[x].high & ~kTopBit;
  uint32_t succ = m_map[x].low;
  if (pred >= m_map.size()) pred = 0;
  if (succ >= m_map.size()) succ = 0;
  if (pred) m_map.Edit(pred).low = succ;
  if (succ) m_map.Edit(succ).high = pred;
}

void StorageAllocator::Release(uint32_t x) {
  if (!ValidCluster(x)) return;
  // The committed state on disk may still use x, so it must not be handed out before a commit has
  // replaced that state.
  if (m_transacted) {
    ReleaseToPending(x);
    return;
  }
  Unlink(x);
  uint32_t head = m_map[0].low;
  if (head >= m_map.size()) head = 0;
  if (head) m_map.Edit(head).high = x | kTopBit;
  m_map.Edit(x).low = head;
  m_map.Edit(x).high = kTopBit;
  m_map.Edit(0).low = x;
  m_mapChanged = true;
  m_mayShrink = true;
}

void StorageAllocator::ReleaseToPending(uint32_t x) {
  if (!ValidCluster(x)) return;
  m_mapChanged = true;
  if (m_map[x].high & ~kTopBit) Unlink(x);
  uint32_t head = m_map[1].low;
  if (head >= m_map.size()) head = 0;
  if (head)
    m_map.Edit(head).high = x;
  else
    m_pendingTail = x;
  m_map.Edit(x).low = head;
  // High word 1 names the list head as predecessor and, lacking kTopBit, keeps the cluster from
  // counting as free.
  m_map.Edit(x).high = 1;
  m_map.Edit(1).low = x;
}

// For an empty list the tail is the head entry 1 itself, so CopyCluster can write the tail's
// forward link alike in both cases. A cached 0 means that the tail is not known and must be found
// by walking.
uint32_t StorageAllocator::PendingTail() {
  if (m_map[1].low == 0) return 1;
  if (m_pendingTail == 0) {
    uint32_t t = m_map[1].low;
    if (t >= m_map.size()) return 1;
    for (size_t steps = 0; m_map[t].low != 0 && m_map[t].low < m_map.size() && steps < m_map.size();
         ++steps)
      t = m_map[t].low;
    m_pendingTail = t;
  }
  return m_pendingTail;
}

// Marks each pending cluster free and puts the whole list before the free list: pending 7, 9 and
// free 4 become 7, 9, 4. By then no committed state may still need these clusters.
void StorageAllocator::ReleasePending() {
  uint32_t first = m_map[1].low;
  m_pendingTail = 0;
  if (first == 0) return;
  uint32_t last = first;
  for (size_t steps = 0;; ++steps) {
    if (last >= m_map.size() || steps > m_map.size()) throw XZEL(STG_E_DOCFILECORRUPT);
    m_map.Edit(last).high |= kTopBit;
    if (m_map[last].low == 0) break;
    last = m_map[last].low;
  }
  uint32_t head = m_map[0].low;
  if (head >= m_map.size()) head = 0;
  m_map.Edit(last).low = head;
  if (head) m_map.Edit(head).high = last | kTopBit;
  m_map.Edit(first).high = kTopBit;
  m_map.Edit(0).low = first;
  m_map.Edit(1).low = 0;
  m_mapChanged = true;
}

// Turns a position's reference into the cluster that holds its next byte; 0 when the chain ends
// there or a flagged reference leaves the map.
uint32_t StorageAllocator::ResolveNext(uint32_t ref) const {
  uint32_t c = ref & ~kTopBit;
  if (!(ref & kTopBit)) return c;
  if (c >= m_map.size()) return 0;
  return m_map[c].low;
}

HRESULT StorageAllocator::MovePosition(ChainPosition &p, const ChainPosition &start,
                                       ChainPosition &end, int64_t d) {
  int64_t t = p.position + d;
  if (t == end.position) {
    p = end;
    return S_OK;
  }
  if (t == start.position) {
    p = start;
    return S_OK;
  }
  if (t < 0) return STG_E_INVALIDPOINTER;
  const bool top = (p.cluster & kTopBit) != 0;
  // Clusters to walk; the shift rounds down, so it serves moves back too. With 1024-byte clusters,
  // position 1500 and d = 1000 give 1476 >> 10 = 1, and d = -600 gives -124 >> 10 = -1. A flagged
  // position counts as offset 1024 of its cluster, so d = -10 gives 1014 >> 10 = 0 and stays in
  // it.
  int64_t m = (d + (top ? static_cast<int64_t>(m_size) : 0) + (p.position & m_mask)) >> m_exponent;
  uint32_t cur = p.cluster & ~kTopBit;
  if (!ValidCluster(cur)) return STG_E_DOCFILECORRUPT;
  HRESULT hr = S_OK;
  if (m < 0) {
    for (int64_t i = 0; i < -m && i < static_cast<int64_t>(m_map.size()); ++i) {
      uint32_t prev = m_map[cur].high & ~kTopBit;
      if (!ValidCluster(prev) || (m_map[cur].high & kTopBit)) return STG_E_DOCFILECORRUPT;
      cur = prev;
    }
  } else {
    const int64_t p0 = top ? p.position - m_size : (p.position & ~static_cast<int64_t>(m_mask));
    for (int64_t i = 0; i < m; ++i) {
      uint32_t next = m_map[cur].low;
      if (next == 0) {
        next = AppendCluster(cur, false);
        if (next == 0) {
          hr = STG_E_MEDIUMFULL;
          // The move stops at the end of the last cluster it got: p0 is where the first cluster
          // starts, and cur lies i clusters after it.
          t = p0 + (i + 1) * static_cast<int64_t>(m_size);
          p = ChainPosition{t, cur | kTopBit, 0};
          if (end.position < t) end = p;
          return hr;
        }
      } else if (!ValidCluster(next)) {
        return STG_E_DOCFILECORRUPT;
      }
      cur = next;
    }
  }
  p = ChainPosition{t, cur, 0};
  if (end.position < t) end = p;
  return hr;
}

// Moves p to target. With a file open for reading only, long moves inside the stream use a list of
// the chain's cluster numbers, kept in the element, instead of walking links. A writable allocator
// always walks, as its chains can change.
HRESULT StorageAllocator::SeekChain(Element &el, ChainPosition &p, ChainPosition &end,
                                    int64_t target) {
  const ChainPosition &start = el.entry.start;
  const int64_t d = target - p.position;
  constexpr int64_t kNear = 16;  // clusters a move walks
  const uint64_t want = static_cast<uint64_t>(target) >> m_exponent;
  if (m_writable || target <= 0 || target >= end.position || start.position != 0 ||
      (start.cluster & kTopBit) || !ValidCluster(start.cluster) || want >= m_map.size() ||
      std::llabs(d) < kNear * static_cast<int64_t>(m_size))
    return MovePosition(p, start, end, d);
  std::vector<uint32_t> &index = el.index;
  if (el.indexGen != el.chainGen || index.empty() || index[0] != start.cluster) {
    index.assign(1, start.cluster);
    el.indexGen = el.chainGen;
  }
  while (index.size() <= want) {
    const uint32_t next = m_map[index.back()].low;
    // A chain that ends early or names a cluster out of the map: the walk reports it.
    if (!ValidCluster(next)) return MovePosition(p, start, end, d);
    index.push_back(next);
  }
  p = ChainPosition{target, index[static_cast<size_t>(want)], 0};
  return S_OK;
}

// Moves the end position e by d bytes, freeing or adding clusters. The first cluster is kept even
// at size 0, since its back link is 0 and the freeing loop stops there.
HRESULT StorageAllocator::ResizeChain(int64_t d, ChainPosition &e) {
  const bool top = (e.cluster & kTopBit) != 0;
  // The -1 counts an end on a boundary as part of the cluster before it. With 1024-byte clusters
  // and e at 1500, d = 548 gives 1023 >> 10 = 0 and just fills the cluster, while d = 549 gives 1.
  int64_t m =
      (d + (top ? static_cast<int64_t>(m_size) : 0) + (e.position & m_mask) - 1) >> m_exponent;
  uint32_t x = e.cluster & ~kTopBit;
  if (!ValidCluster(x)) return STG_E_DOCFILECORRUPT;
  int64_t newPos = e.position + d;
  HRESULT hr = S_OK;
  if (m < 0) {
    m_mayShrink = true;
    for (int64_t i = 0; i < -m && i < static_cast<int64_t>(m_map.size()); ++i) {
      uint32_t y = m_map[x].high & ~kTopBit;
      if (y == 0 || (m_map[x].high & kTopBit) || !ValidCluster(y)) break;
      Release(x);
      x = y;
    }
  } else if (m > 0) {
    for (int64_t i = 0; i < m; ++i) {
      m_mapChanged = true;
      uint32_t nx = AllocateNear(x, false);
      if (nx == 0) {
        hr = STG_E_MEDIUMFULL;
        newPos = static_cast<int64_t>(m_size) * (e.position / m_size + (top ? 0 : 1) + i);
        break;
      }
      m_map.Edit(x).low = nx;
      m_map.Edit(nx) = {0, x};
      x = nx;
    }
  }
  e = ChainPosition{newPos, x, 0};
  // An end on a boundary takes the flagged form, as no cluster need follow; position 0 has no
  // cluster before it and keeps the plain form.
  if (newPos != 0 && (newPos & m_mask) == 0) e.cluster |= kTopBit;
  return hr;
}

// Reads one cluster's share of the bytes from done to wanted, or with multi a run of adjacent
// clusters, and moves p and done by what arrived. done must be below wanted, because an empty
// transfer ends in E_FAIL. S_FALSE means that the chain has ended.
HRESULT StorageAllocator::ReadCluster(ChainPosition &p, uint8_t *buffer, uint64_t &done,
                                      uint64_t wanted, bool multi) {
  uint32_t c = p.cluster & ~kTopBit;
  if (!ValidCluster(c)) return STG_E_DOCFILECORRUPT;
  if (p.cluster & kTopBit) {
    c = m_map[c].low;
    if (c == 0) return S_FALSE;
    if (!ValidCluster(c)) return STG_E_DOCFILECORRUPT;
  }
  const uint64_t remaining = wanted - done;
  const uint32_t off = static_cast<uint32_t>(p.position & m_mask);
  uint64_t n = std::min<uint64_t>(remaining, m_size - off);
  if (multi && n < remaining && n < kMaxTransfer) {
    // One transfer over the clusters that follow c in the file and in the chain.
    const uint64_t limit = std::min<uint64_t>(remaining, kMaxTransfer);
    // At offset 476 of a 1024-byte cluster with 5000 bytes left, n is 548 and more is 5. If only 3
    // following clusters are adjacent, n becomes 548 + 3072 = 3620.
    const size_t more = static_cast<size_t>((limit - n + m_size - 1) / m_size);
    n = std::min<uint64_t>(remaining, n + uint64_t{m_map.Consecutive(c, more)} * m_size);
  }
  ULONG got = 0;
  ULARGE_INTEGER at;
  at.QuadPart = ClusterOffset(c) + off;
  HRESULT hr = m_lockBytes->ReadAt(at, buffer + done, static_cast<ULONG>(n), &got);
  if (SUCCEEDED(hr) && got < n) {
    // Clusters that were added by a seek or a size change and never written lie beyond the
    // end of the file: their bytes read as zeros.
    std::memset(buffer + done + got, 0, static_cast<size_t>(n - got));
    got = static_cast<ULONG>(n);
  }
  if (got == 0) return FAILED(hr) ? hr : E_FAIL;
  Advance(p, c, off, got, done);
  return S_OK;
}

void StorageAllocator::Advance(ChainPosition &p, uint32_t c, uint32_t off, ULONG moved,
                               uint64_t &done) const {
  // e is counted from the start of c, and the clusters moved over must be adjacent. With 1024-byte
  // clusters, c = 10 and off = 476, 548 bytes give e = 1024 and cluster 10 flagged, since cluster
  // 11 need not be next in the chain; 3620 bytes give cluster 13 flagged.
  const uint64_t e = off + static_cast<uint64_t>(moved);
  p.position += moved;
  if ((e & m_mask) == 0)
    p.cluster = (c + static_cast<uint32_t>(e >> m_exponent) - 1) | kTopBit;
  else
    p.cluster = c + static_cast<uint32_t>(e >> m_exponent);
  done += moved;
}

// The counterpart of ReadCluster, which appends clusters where the chain ends. Only p and done
// move; the element's end position is left to the caller.
HRESULT StorageAllocator::WriteCluster(ChainPosition &p, const uint8_t *buffer, uint64_t &done,
                                       uint64_t wanted, bool multi) {
  uint32_t c = p.cluster & ~kTopBit;
  if (!ValidCluster(c)) return STG_E_DOCFILECORRUPT;
  if (p.cluster & kTopBit) {
    uint32_t next = m_map[c].low;
    if (next == 0) {
      next = AppendCluster(c, p.position > kLargeStreamHint);
      if (next == 0) return STG_E_INSUFFICIENTMEMORY;
    } else if (!ValidCluster(next)) {
      return STG_E_DOCFILECORRUPT;
    }
    c = next;
  }
  const uint64_t remaining = wanted - done;
  const uint32_t off = static_cast<uint32_t>(p.position & m_mask);
  uint64_t n = std::min<uint64_t>(remaining, m_size - off);
  uint32_t last = c;
  while (multi && n < remaining && n < kMaxTransfer) {
    uint32_t next = m_map[last].low;
    if (next == 0) {
      next = AppendCluster(last, static_cast<uint64_t>(p.position) + n > kLargeStreamHint);
      if (next == 0) break;
    }
    // A cluster just appended that is not adjacent stays linked, and the next call goes on in it.
    if (next != last + 1 || !ValidCluster(next)) break;
    n += std::min<uint64_t>(remaining - n, m_size);
    last = next;
  }
  ULONG put = 0;
  ULARGE_INTEGER at;
  at.QuadPart = ClusterOffset(c) + off;
  HRESULT hr = m_lockBytes->WriteAt(at, buffer + done, static_cast<ULONG>(n), &put);
  if (put == 0) return FAILED(hr) ? hr : E_FAIL;
  Advance(p, c, off, put, done);
  return FAILED(hr) ? hr : S_OK;
}

// Copies on write: before a committed cluster is changed, its data goes to a free cluster h that
// takes its place in the chain, and c joins the pending list, because the map on disk still names
// it. Clusters listed in el.copied already belong to this transaction alone and need no second
// copy.
HRESULT StorageAllocator::CopyCluster(ChainPosition &p, Element &el, bool &storageChanged) {
  uint32_t c = ResolveNext(p.cluster);
  if (c == 0) return S_OK;
  if (!ValidCluster(c)) return STG_E_DOCFILECORRUPT;
  if (std::binary_search(el.copied.begin(), el.copied.end(), c)) return S_OK;
  const int64_t f = p.position & ~static_cast<int64_t>(m_mask);
  const int64_t size = el.entry.end.position;
  const ULONG len = static_cast<ULONG>(std::clamp<int64_t>(size - f, 0, m_size));
  std::vector<uint8_t> saved(len);
  if (len) {
    HRESULT hr = ReadExact(m_lockBytes, ClusterOffset(c), saved.data(), len);
    if (hr != S_OK) return FAILED(hr) ? hr : STG_E_READFAULT;
  }
  if (m_map[0].low == 0 && !GrowTo(Count() + m_grow)) return STG_E_INSUFFICIENTMEMORY;
  uint32_t h = m_map[0].low;
  uint32_t prev = m_map[c].high & ~kTopBit;
  uint32_t next = m_map[c].low;
  if (!IsFree(h) || h == c || prev >= m_map.size() || next >= m_map.size())
    return STG_E_INSUFFICIENTMEMORY;
  // The copy is written before it takes c's place, so a failed write changes nothing.
  if (len) {
    HRESULT hr = WriteExact(m_lockBytes, ClusterOffset(h), saved.data(), len);
    if (FAILED(hr)) return hr;
  }
  if (!TakeFree(m_map, h)) return STG_E_INSUFFICIENTMEMORY;
  m_lowestTaken = std::min(m_lowestTaken, h);
  // The element's start and end may name c directly and must follow it to h; the end keeps its
  // flag.
  if ((el.entry.start.cluster & ~kTopBit) == c) el.entry.start.cluster = h;
  if ((el.entry.end.cluster & ~kTopBit) == c)
    el.entry.end.cluster = h | (el.entry.end.cluster & kTopBit);
  if (prev) m_map.Edit(prev).low = h;
  if (next) m_map.Edit(next).high = h;
  m_map.Edit(h) = {next, prev};
  uint32_t tail = PendingTail();
  m_map.Edit(tail).low = c;
  m_map.Edit(c) = {0, tail};
  m_pendingTail = c;
  el.copied.insert(std::lower_bound(el.copied.begin(), el.copied.end(), h), h);
  ++el.chainGen;
  if ((p.cluster & ~kTopBit) == c) p.cluster = h | (p.cluster & kTopBit);
  m_mapChanged = true;
  el.changed = true;
  storageChanged = true;
  return S_OK;
}

// Gives the address of length bytes at p in the mapped file. Null when there is no mapping, when
// the range leaves the stream, or when its clusters are not adjacent or lie beyond the file.
void *StorageAllocator::DirectAddress(ChainPosition p, const ChainPosition &start,
                                      const ChainPosition &current, const ChainPosition &end,
                                      uint64_t length) {
  if (!m_zelLockBytes) return nullptr;
  auto *base = static_cast<uint8_t *>(m_zelLockBytes->GetMappedBase());
  if (!base) return nullptr;
  if (p.position < 0 ||
      static_cast<uint64_t>(p.position) + length > static_cast<uint64_t>(end.position))
    return nullptr;
  // With no cluster known, the walk starts from current when it is within a quarter of the size,
  // else from the nearer end. The local copy of end keeps MovePosition from changing the caller's.
  if (p.cluster == 0) {
    const int64_t size = end.position;
    ChainPosition from = start;
    if (std::llabs(p.position - current.position) < size / 4)
      from = current;
    else if (p.position >= size / 2)
      from = end;
    ChainPosition e = end;
    if (from.cluster == 0 || FAILED(MovePosition(from, start, e, p.position - from.position)))
      return nullptr;
    p = from;
  }
  uint32_t c = ResolveNext(p.cluster);
  if (!ValidCluster(c)) return nullptr;
  const uint32_t off = static_cast<uint32_t>(p.position & m_mask);
  uint64_t covered = m_size - off;
  if (covered < length) {
    const uint64_t more = (length - covered + m_size - 1) / m_size;
    if (m_map.Consecutive(c, static_cast<size_t>(more)) < more) return nullptr;
  }
  // A damaged chain can name clusters the map holds but the file does not reach: the address
  // must lie inside the file (and so inside its mapping). The size last asked for answers
  // while the address lies below it; only this allocator makes the file shorter.
  const uint64_t first = ClusterOffset(c) + off;
  if (first > m_reachedSize || length > m_reachedSize - first) {
    STATSTG st{};
    if (FAILED(m_zelLockBytes->Stat(&st, STATFLAG_NONAME))) return nullptr;
    m_reachedSize = st.cbSize.QuadPart;
    if (first > m_reachedSize || length > m_reachedSize - first) return nullptr;
  }
  return base + first;
}

void StorageAllocator::CheckRunPastEnd(uint32_t d) {
  STATSTG st{};
  if (FAILED(m_lockBytes->Stat(&st, STATFLAG_NONAME))) return;
  const uint64_t end = st.cbSize.QuadPart;
  if (ClusterOffset(d) <= end) return;
  // Clusters the file counts but does not reach are free in a sound file, until this session
  // takes them (and may leave them unwritten). One in use below the first taken means a
  // damaged map, and a run after it would grow the file by all of them.
  const uint64_t reached = end > kHeaderSize ? (end - kHeaderSize + m_size - 1) >> m_exponent : 0;
  const uint64_t stop = std::min<uint64_t>({d, m_fileClusters, m_lowestTaken});
  for (uint64_t c = m_base + reached; c < stop; ++c)
    if (!IsFree(static_cast<uint32_t>(c))) throw XZEL(STG_E_DOCFILECORRUPT);
}

// Finds a run of b adjacent clusters for the map, links it, fills copy sel of the header in memory
// and writes the map. The run's links are entered before the bytes go out, so the written map
// accounts for the clusters it lies in.
void StorageAllocator::WriteClusterMap() {
  m_map.LoadAll();
  const uint32_t sel = m_header.selector & 1;
  uint32_t n = Count();
  uint32_t b = (n + m_grow - 1) / m_grow;
  uint32_t d = 0;
  // Under a transaction the file's selector names the other copy, so this copy's old run can be
  // overwritten or freed at once.
  if (m_transacted && m_root.written && m_header.mapStart[sel] != 0) {
    uint32_t d0 = m_header.mapStart[sel];
    // Only the head of an in-use chain can be the old run of this copy.
    if (ValidCluster(d0) && m_map[d0].high == 0 && d0 != m_header.mapStart[sel ^ 1]) {
      uint32_t x = d0, k = 1;
      while (k < b && m_map[x].low == x + 1) ++x, ++k;
      if (b == 1 || k >= b) {
        d = d0;
      } else {
        uint32_t first = d0, last = d0;
        m_map.Edit(first).high = kTopBit;
        for (size_t steps = 0; m_map[last].low != 0 && steps < n; ++steps) {
          uint32_t nx = m_map[last].low;
          if (nx >= n || nx < m_base) {
            m_map.Edit(last).low = 0;
            break;
          }
          m_map.Edit(nx).high = last | kTopBit;
          last = nx;
        }
        uint32_t head = m_map[0].low;
        if (head >= n) head = 0;
        m_map.Edit(last).low = head;
        if (head) m_map.Edit(head).high = last | kTopBit;
        m_map.Edit(0).low = first;
        m_mayShrink = true;
      }
    }
  }
  if (d == 0) {
    for (int round = 0;; ++round) {
      // A sound map needs at most two rounds; more means its free list is damaged.
      if (round > 8) throw XZEL(STG_E_DOCFILECORRUPT);
      // Looks for b clusters that are neighbours in the file and also follow each other in the
      // free list; clusters linked in another order are not found as a run.
      uint32_t runStart = 0, runLen = 0, found = 0;
      for (uint32_t x = m_map[0].low, steps = 0; x >= m_base && x < n && steps <= n;
           x = m_map[x].low, ++steps) {
        if (runLen && x == runStart + runLen) {
          ++runLen;
        } else {
          runStart = x;
          runLen = 1;
        }
        if (runLen == b) {
          found = runStart;
          break;
        }
      }
      if (found) {
        d = found;
        break;
      }
      uint32_t need;
      if (runLen && runStart + runLen == n) {
        d = runStart;
        need = b - runLen;
      } else {
        d = n;
        need = b;
      }
      // The growth must also leave room for the entries of the clusters it adds. With m_grow 128,
      // n = 256 and need = 2, want is 3 and g is 128; n becomes 384, which takes 3 map clusters,
      // so b becomes 3 and the search runs again over the grown list.
      uint64_t want = (static_cast<uint64_t>(need) * (m_grow + 1) + m_grow - 1) / m_grow;
      uint64_t g = (want + m_grow - 1) / m_grow * m_grow;
      if (g == 0) g = m_grow;
      if (n + g >= 0x7FFFFFFF || !GrowTo(static_cast<uint32_t>(n + g)))
        throw XZEL(STG_E_INSUFFICIENTMEMORY);
      n = Count();
      uint32_t nb = (n + m_grow - 1) / m_grow;
      if (nb > b) {
        b = nb;
        d = 0;
        continue;
      }
      break;
    }
  }
  if (d < m_base || d >= Count()) throw XZEL(STG_E_DOCFILECORRUPT);
  CheckRunPastEnd(d);
  if (IsFree(d) && !TakeFree(m_map, d)) throw XZEL(STG_E_DOCFILECORRUPT);
  m_map.Edit(d) = {0, 0};
  m_header.mapStart[sel] = d;
  m_header.count[sel] = static_cast<int32_t>(n);
  m_header.check[sel] = CheckOf(n);
  for (uint32_t i = 1; i < b; ++i) {
    uint32_t x = d + i;
    if (x >= Count() || (IsFree(x) && !TakeFree(m_map, x))) throw XZEL(STG_E_DOCFILECORRUPT);
    m_map.Edit(x - 1).low = x;
    m_map.Edit(x) = {0, x - 1};
  }
  const uint64_t bytes = static_cast<uint64_t>(n) * 8;
  const uint64_t off = ClusterOffset(d);
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(bytes, kMapWritePiece)));
  for (uint64_t done = 0; done < bytes;) {
    const ULONG count = static_cast<ULONG>(std::min<uint64_t>(bytes - done, kMapWritePiece));
    m_map.CopyBytes(done, piece.data(), count);
    HRESULT hr = WriteExact(m_lockBytes, off + done, piece.data(), count);
    if (FAILED(hr)) throw XZEL(hr);
    done += count;
  }
  m_mapChanged = false;
}

// These 152 bytes end with the selector, so under a transaction this write is the moment when the
// new state takes effect.
void StorageAllocator::WriteFront() {
  HRESULT hr = WriteExact(m_lockBytes, 0, &m_header, 152);
  if (FAILED(hr)) throw XZEL(hr);
}

// The order matters: under a transaction the map and the 352 header bytes from the exponent on are
// written, and flushed unless flags say otherwise, before WriteFront names them, so a stop before
// that leaves the previous state in force. A failure sets m_mapChanged again so that the next call
// repeats the work. Without changes, or with a file open for reading only, it gives S_OK and
// writes nothing.
HRESULT StorageAllocator::Commit(DWORD flags) {
  if (!m_writable) return S_OK;
  if (!m_mapChanged && !m_root.changed) return S_OK;
  try {
    const uint32_t sel = m_header.selector & 1;
    const uint32_t previousRun = m_header.mapStart[sel];
    WriteClusterMap();
    m_header.root[sel] = m_root.entry;
    HRESULT hr = WriteExact(m_lockBytes, 152, &m_header.exponent, 352);
    if (FAILED(hr)) {
      m_mapChanged = true;
      return hr;
    }
    m_root.changed = false;
    // Cuts the file after the last cluster not marked free; pending ones count as used. The map
    // keeps its entries for the free clusters past the new end, and m_reachedSize = 0 makes
    // DirectAddress ask for the size again.
    if (m_mayShrink) {
      uint32_t last = 0;
      for (uint32_t i = Count(); i-- > m_base;)
        if (!(m_map[i].high & kTopBit)) {
          last = i;
          break;
        }
      if (last >= m_base) {
        ULARGE_INTEGER sz;
        sz.QuadPart = ClusterOffset(last) + m_size;
        m_reachedSize = 0;
        m_lockBytes->SetSize(sz);
      }
      m_mayShrink = false;
    }
    const bool flush = !(flags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE);
    if (m_transacted) {
      if (flush && FAILED(hr = m_lockBytes->Flush())) {
        m_mapChanged = m_root.changed = true;
        return hr;
      }
      WriteFront();
      if (flush && FAILED(hr = m_lockBytes->Flush())) {
        // The selector may be on disk or not: the copy just written counts as the state,
        // and the clusters of the state before it stay reserved until a commit succeeds.
        m_header.selector ^= 1;
        m_mapChanged = m_root.changed = true;
        return hr;
      }
      // With selector 1 just written, memory goes back to 0: the next commit fills copy 0, whose
      // state is now superseded, and the clusters that only it used can be freed.
      m_header.selector ^= 1;
      ReleasePending();
    } else {
      WriteFront();
      if (flush && FAILED(hr = m_lockBytes->Flush())) {
        m_mapChanged = m_root.changed = true;
        return hr;
      }
      // The header names the new run now: the run of the previous map is free again.
      if (previousRun != m_header.mapStart[sel] && previousRun != m_header.mapStart[sel ^ 1] &&
          ValidCluster(previousRun) && m_map[previousRun].high == 0) {
        std::vector<uint32_t> run;
        for (uint32_t x = previousRun;
             x != 0 && ValidCluster(x) && !(m_map[x].high & kTopBit) && run.size() < m_map.size();
             x = m_map[x].low)
          run.push_back(x);
        // The links were collected first because Release rewrites them. Each release goes to the
        // head of the free list, so freeing 7, 6, 5 leaves 5, 6, 7, an order that WriteClusterMap
        // can find as a run.
        for (auto it = run.rbegin(); it != run.rend(); ++it) Release(*it);
        // Release has set this flag; left set, each Commit would write the map anew with nothing
        // else changed.
        m_mapChanged = false;
        return S_OK;
      }
    }
    // ReleasePending may have set this flag too, but the file's map can go on listing those
    // clusters as pending, since BeginTransaction frees what it finds there.
    m_mapChanged = false;
    return S_OK;
  } catch (const XZEL &) {
    m_mapChanged = true;
    m_root.changed = true;
    return qv::CurrentExceptionCode();
  }
}

}  // namespace ZEL
