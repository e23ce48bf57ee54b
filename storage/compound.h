// The compound file's on-disk records (header, element entries, position records) and its
// cluster allocator: the cluster map, chains, cluster transfers, copy-on-write and commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "storage/clustermap.h"
#include "storage/zelstg.h"

namespace ZEL {

class ZELStorage;

inline constexpr uint32_t kTopBit = 0x80000000u;
inline constexpr uint32_t kCurrentVersion = 29;
inline constexpr uint32_t kHeaderSize = 512;
inline constexpr uint32_t kMaxTableEntries = 1024;
inline constexpr uint32_t kLargeStreamHint = 0x500000;
extern const WCHAR kIdentText[];  // "Morvelanthics Compound File"
extern const WCHAR kRootName[];   // "ZELRootStorage"

// A position record: a stream position and the cluster that holds the byte there (top bit:
// the position is at the end of that cluster).
struct ChainPosition {
  int64_t position;
  uint32_t cluster;
  uint32_t reserved;
};
static_assert(sizeof(ChainPosition) == 16);

// An element entry in the version-22 layout.
struct ElementEntry {
  WCHAR name[32];
  ChainPosition start;
  ChainPosition end;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  CLSID clsid;
  uint32_t reserved1;
  uint32_t kind;  // 1 storage, 2 stream
  uint8_t reserved2[16];
};
static_assert(sizeof(ElementEntry) == 160 && offsetof(ElementEntry, start) == 64 &&
              offsetof(ElementEntry, mtime) == 96 && offsetof(ElementEntry, clsid) == 120 &&
              offsetof(ElementEntry, kind) == 140);

inline constexpr uint32_t kKindStorage = 1;
inline constexpr uint32_t kKindStream = 2;

// The header, version 22 and later (offsets 0 to 503).
struct RootStorageInfo {
  WCHAR ident[64];
  uint32_t version;
  uint32_t headerSize;
  uint32_t maxCluster;
  uint32_t maxEntriesLow;
  uint32_t maxEntriesHigh;
  uint32_t selector;
  uint32_t exponent;
  int32_t count[2];
  int32_t check[2];
  uint32_t mapStart[2];
  uint32_t reserved;
  ElementEntry root[2];
};
static_assert(sizeof(RootStorageInfo) == 504 && offsetof(RootStorageInfo, selector) == 148 &&
              offsetof(RootStorageInfo, exponent) == 152 && offsetof(RootStorageInfo, root) == 184);

// Names compare unit by unit up to the terminating zero, which ends both: the ASCII letters
// without regard to case, every other unit (the space, those above U+007F) exactly.
bool NamesEqual(const WCHAR *a, const WCHAR *b);
// The old 128-byte entry read into the version-22 form.
void ReadOldEntry(const uint8_t *bytes, ElementEntry &entry);

// One element in memory.
struct Element {
  ElementEntry entry{};
  // Positions below it may lie in clusters that the committed state uses.
  uint64_t committedEnd = 0;
  std::vector<uint32_t> copied;  // clusters made by copy-on-write since the last commit
  DWORD mode = 0;
  bool changed = false;
  bool written = false;
  uint32_t chainGen = 0;              // bumped when clusters of the chain are replaced or released
  int openCount = 0;                  // open stream and storage objects on this element
  ZELStorage *openStorage = nullptr;  // the one storage object over this element
  // The chain's clusters in order, as far as seeks have needed (files open for reading only),
  // and the chainGen they were taken at.
  std::vector<uint32_t> index;
  uint32_t indexGen = 0;

  uint64_t Size() const { return static_cast<uint64_t>(entry.end.position); }
  void ResetCommitted();
};

// The map of a file that is opened is read in pages as cluster numbers are used (see
// ClusterMap): any member that reads the map may throw XZEL for a page that cannot be read,
// and the first change of the map reads it whole.
class StorageAllocator {
 public:
  // A new file (create) or the file in the lock bytes; throws XZEL.
  StorageAllocator(ILockBytes *lockBytes, bool create, DWORD creationFlags, bool writable);
  ~StorageAllocator();
  StorageAllocator(const StorageAllocator &) = delete;
  StorageAllocator &operator=(const StorageAllocator &) = delete;

  std::recursive_mutex &Mutex() { return m_mutex; }
  Element &Root() { return m_root; }
  ILockBytes *LockBytes() const { return m_lockBytes; }
  IZELLockBytes *ZelLockBytes() const { return m_zelLockBytes; }
  uint32_t Version() const { return m_header.version; }
  uint32_t OriginalVersion() const { return m_originalVersion; }
  uint32_t ClusterSize() const { return m_size; }
  uint32_t Count() const { return static_cast<uint32_t>(m_map.size()); }
  // Reading an entry may read its page of the file's map (throws XZEL).
  const ClusterMap &Map() const { return m_map; }
  const RootStorageInfo &Header() const { return m_header; }
  bool Transacted() const { return m_transacted; }
  bool Writable() const { return m_writable; }
  // Tables on disk are still in the old layout (an old file opened for writing).
  bool OldTables() const { return m_oldTables; }
  bool ConvertPending() const { return m_convertPending; }

  void SetTransacted(bool transacted) { m_transacted = transacted; }
  void BeginTransaction();
  // Throws the state away and reads the committed state again (transacted revert).
  void Reload();

  bool GrowTo(uint32_t n);
  uint32_t AllocateNear(uint32_t c, bool hint);
  uint32_t AppendCluster(uint32_t c, bool hint);
  void Release(uint32_t x);
  void ReleaseToPending(uint32_t x);
  void ReleasePending();
  // A first cluster for an element that has none (0 when none can be had).
  uint32_t TakeFreeHead();

  HRESULT MovePosition(ChainPosition &p, const ChainPosition &start, ChainPosition &end, int64_t d);
  // p moved to target in el's chain, as MovePosition does; in a file open for reading only a
  // far move takes the cluster from the element's index instead of walking the chain.
  HRESULT SeekChain(Element &el, ChainPosition &p, ChainPosition &end, int64_t target);
  HRESULT ResizeChain(int64_t d, ChainPosition &end);
  // Transfer from p up to wanted bytes; multi lets a transfer run over consecutive clusters.
  HRESULT ReadCluster(ChainPosition &p, uint8_t *buffer, uint64_t &done, uint64_t wanted,
                      bool multi);
  HRESULT WriteCluster(ChainPosition &p, const uint8_t *buffer, uint64_t &done, uint64_t wanted,
                       bool multi);
  HRESULT CopyCluster(ChainPosition &p, Element &element, bool &storageChanged);
  void *DirectAddress(ChainPosition p, const ChainPosition &start, const ChainPosition &current,
                      const ChainPosition &end, uint64_t length);
  HRESULT Commit(DWORD flags);
  // Marks the end of a commit attempt of the whole file (tables written).
  void MarkConverted() {
    m_convertPending = false;
    m_oldTables = false;
  }

  uint64_t ClusterOffset(uint32_t c) const {
    return (static_cast<uint64_t>(c) - m_base) * m_size + kHeaderSize;
  }
  // True for a cluster number that may hold data.
  bool ValidCluster(uint32_t c) const { return c >= m_base && c < m_map.size(); }
  void SetMapChanged() { m_mapChanged = true; }
  // A sub-storage could not write its table when it was released: the file state in memory
  // is incomplete and the root refuses to commit it until it is reverted.
  void Taint() { m_tainted = true; }
  bool Tainted() const { return m_tainted; }

 private:
  // Moves p past moved bytes that began off bytes into cluster c; at a cluster's end p
  // names that cluster with the top bit set.
  void Advance(ChainPosition &p, uint32_t c, uint32_t off, ULONG moved, uint64_t &done) const;
  void InitNew(DWORD creationFlags);
  void ReadFile();
  void ConvertOldLayout();
  void WriteClusterMap();
  // Throws STG_E_DOCFILECORRUPT when a map run at d, past the end of the file, would lie
  // beyond clusters of the file's map that the file does not reach and that are in use.
  void CheckRunPastEnd(uint32_t d);
  void WriteFront();
  void Unlink(uint32_t x);
  bool IsFree(uint32_t c) const {
    return c >= m_base && c < m_map.size() && (m_map[c].high & kTopBit);
  }
  uint32_t ResolveNext(uint32_t ref) const;
  uint32_t PendingTail();

  ClusterMap m_map;
  uint32_t m_grow = 0;  // E
  uint32_t m_size = 0;  // S
  uint32_t m_exponent = 0;
  uint32_t m_mask = 0;
  bool m_mapChanged = false;
  RootStorageInfo m_header{};
  Element m_root;
  uint32_t m_base = 2;
  ILockBytes *m_lockBytes = nullptr;
  IZELLockBytes *m_zelLockBytes = nullptr;
  std::recursive_mutex m_mutex;
  bool m_mayShrink = false;
  bool m_tainted = false;
  bool m_transacted = false;
  bool m_writable = false;
  bool m_oldTables = false;
  bool m_convertPending = false;
  uint32_t m_originalVersion = kCurrentVersion;
  uint32_t m_pendingTail = 0;
  uint32_t m_fileClusters = 0;          // clusters the map counted when it was read from the file
  uint64_t m_reachedSize = 0;           // the lock bytes' size when DirectAddress last asked
  uint32_t m_lowestTaken = UINT32_MAX;  // lowest cluster taken from the free list since then
  uint32_t m_oldMapStart = 0;           // direct mode: the run the current copy's map used before
};

}  // namespace ZEL
