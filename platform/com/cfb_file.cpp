// Reading and writing the compound-file image: header, FAT, DIFAT, mini FAT, mini stream
// and the directory.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <new>
#include <unordered_set>

#include "platform/com/cfb_internal.h"
#include "platform/com/objbase.h"
#include "platform/kernel/systime.h"

namespace qv::cfb {

namespace {

const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kHeaderDifat = 109;
// As a count for ChainOf, this means "follow the links to the end mark", for chains whose length
// no size field gives, such as the directory and the mini FAT.
constexpr uint64_t kUnbounded = ~uint64_t{0};

uint16_t Get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift; a plain int shifted left by 24 could reach
// the sign bit. Assembling from bytes also keeps the result independent of host byte order and of
// the alignment of p.
uint32_t Get32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const uint8_t *p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }
void Put16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t *p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}
// The first three fields go through the little-endian readers, while Data4 is a plain byte array
// and is copied as it stands. PutGuid mirrors this exactly, so a class id survives a load and a
// save.
void GetGuid(const uint8_t *p, GUID *g) {
  g->Data1 = Get32(p);
  g->Data2 = Get16(p + 4);
  g->Data3 = Get16(p + 6);
  std::memcpy(g->Data4, p + 8, 8);
}
void PutGuid(uint8_t *p, const GUID &g) {
  Put32(p, g.Data1);
  Put16(p + 4, g.Data2);
  Put16(p + 6, g.Data3);
  std::memcpy(p + 8, g.Data4, 8);
}
FILETIME GetTime(const uint8_t *p) { return FILETIME{Get32(p), Get32(p + 4)}; }
void PutTime(uint8_t *p, const FILETIME &t) {
  Put32(p, t.dwLowDateTime);
  Put32(p + 4, t.dwHighDateTime);
}

// Folds ASCII and Latin-1 letters and nothing else: 0xE9 becomes 0xC9. 0xF7 is the division sign,
// so subtracting 32 would turn it into the multiplication sign. 0xFF stays as it is, because its
// capital lies outside Latin-1.
char16_t UpperUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

std::u16string UpperName(const std::u16string &n) {
  std::u16string u = n;
  for (auto &c : u) c = UpperUnit(c);
  return u;
}

}  // namespace

// The NUL-terminated copy comes from CoTaskMemAlloc, so it must be released with CoTaskMemFree or
// FreeName, not with free or delete. Returns null when the allocation fails.
OLECHAR *AllocName(const std::u16string &name) {
  auto *p = static_cast<OLECHAR *>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
  if (!p) return nullptr;
  std::memcpy(p, name.data(), name.size() * sizeof(OLECHAR));
  p[name.size()] = 0;
  return p;
}
void FreeName(OLECHAR *p) { CoTaskMemFree(p); }

FILETIME Now() {
  FILETIME t{};
  GetSystemTimeAsFileTime(&t);
  return t;
}

// Length decides before any letter does, so "B" sorts before "aa". Directory trees are laid out in
// this order by Write, so a change here would change the order of saved siblings.
int CompareNames(const std::u16string &a, const std::u16string &b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = UpperUnit(a[i]), y = UpperUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}
bool NamesEqual(const std::u16string &a, const std::u16string &b) {
  return CompareNames(a, b) == 0;
}

// Rejects null, empty and overlong names and the four separator characters. *out is assigned on
// success and left untouched on every failure.
HRESULT CheckName(const OLECHAR *name, std::u16string *out) {
  if (!name) return STG_E_INVALIDNAME;
  std::u16string n;
  for (const OLECHAR *p = name; *p; ++p) {
    if (n.size() >= kMaxNameChars) return STG_E_INVALIDNAME;
    if (*p == u'/' || *p == u'\\' || *p == u':' || *p == u'!') return STG_E_INVALIDNAME;
    n.push_back(*p);
  }
  if (n.empty()) return STG_E_INVALIDNAME;
  *out = std::move(n);
  return S_OK;
}

// Takes the tree apart with an explicit list instead of letting each child destroy its own
// children, so a deeply nested tree cannot exhaust the call stack.
Node::~Node() {
  std::vector<std::shared_ptr<Node>> pending = std::move(kids);
  while (!pending.empty()) {
    std::shared_ptr<Node> n = std::move(pending.back());
    pending.pop_back();
    // A count of one means this loop holds the last reference, so the children are moved out
    // before n dies and its own destructor finds nothing to do. A node still held elsewhere keeps
    // its children.
    if (n.use_count() == 1) {
      for (auto &k : n->kids) pending.push_back(std::move(k));
      n->kids.clear();
    }
  }
}

std::shared_ptr<Node> Node::Find(const std::u16string &n) const {
  for (const auto &k : kids)
    if (NamesEqual(k->name, n)) return k;
  return nullptr;
}

// Copies the nodes but shares the content: both trees point at the same Blob objects afterwards.
// Write therefore has to cope with one blob being reachable from several nodes. The reverted flag
// is not carried over.
std::shared_ptr<Node> CopyTree(const Node &n) {
  auto top = std::make_shared<Node>();
  std::vector<std::pair<const Node *, Node *>> work{{&n, top.get()}};
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    dst->name = src->name;
    dst->type = src->type;
    dst->clsid = src->clsid;
    dst->stateBits = src->stateBits;
    dst->ctime = src->ctime;
    dst->mtime = src->mtime;
    dst->blob = src->blob;
    dst->kids.reserve(src->kids.size());
    for (const auto &k : src->kids) {
      dst->kids.push_back(std::make_shared<Node>());
      // The raw pointer stays good while the vector grows, because the node lives on the heap
      // under its shared_ptr.
      work.emplace_back(k.get(), dst->kids.back().get());
    }
  }
  return top;
}

// Flags the node itself and everything beneath it, again without recursion.
void MarkReverted(Node &n) {
  std::vector<Node *> work{&n};
  while (!work.empty()) {
    Node *p = work.back();
    work.pop_back();
    p->reverted = true;
    for (auto &k : p->kids) work.push_back(k.get());
  }
}

File::~File() {
  if (lb) lb->Release();
}

// Starts an image with no sectors at all. With fat empty, the allocator in Write begins at sector
// 0, directly behind the header.
void File::InitEmpty(uint16_t majorVersion) {
  major = majorVersion;
  sectorSize = majorVersion == 4 ? 4096 : 512;
  fileSize = 0;
  fat.clear();
  minifat.clear();
  miniChain.clear();
  miniSize = 0;
  root = std::make_shared<Node>();
  root->type = kTypeRoot;
  root->name = u"Root Entry";
}

// Registers the blob through a weak_ptr, so the registry does not keep content alive. Write walks
// it to find blobs that are still referenced although their element has left the tree.
std::shared_ptr<Blob> File::NewDiskBlob(uint32_t start, uint64_t size, bool mini) {
  auto b = std::make_shared<Blob>();
  b->onDisk = true;
  b->start = start;
  b->size = size;
  b->mini = mini;
  diskBlobs.push_back(b);
  return b;
}

// Collects the sector numbers of one chain. With a count it takes exactly that many links and does
// not look at what follows; a count of 0 succeeds whatever start holds. limit is the number of
// sectors that exist, which can be smaller than the table.
HRESULT File::ChainOf(const std::vector<uint32_t> &table, uint32_t start, uint64_t count,
                      uint32_t limit, std::vector<uint32_t> *out) const {
  out->clear();
  std::vector<bool> seen(std::min<size_t>(table.size(), limit), false);
  uint32_t cur = start;
  while (count == kUnbounded ? cur != kEndOfChain : out->size() < count) {
    // The end and free marks are larger than any limit the callers pass, so a chain that stops too
    // early fails here as well.
    if (cur >= limit || cur >= table.size()) return STG_E_DOCFILECORRUPT;
    // A sector met twice means the links form a loop, which would keep an unbounded walk going
    // forever.
    if (seen[cur]) return STG_E_DOCFILECORRUPT;
    seen[cur] = true;
    out->push_back(cur);
    cur = table[cur];
  }
  return S_OK;
}

// The range must stay within the sector, or within a run of consecutive sectors, since the offset
// is computed from the first one alone.
HRESULT File::ReadSectorBytes(uint32_t sect, uint32_t off, void *pv, size_t cb) {
  ULARGE_INTEGER at;
  // The header fills one whole sector ahead of sector 0, hence the + 1: with 512-byte sectors,
  // sector 2 starts at byte 1536.
  at.QuadPart = (static_cast<uint64_t>(sect) + 1) * sectorSize + off;
  ULONG got = 0;
  HRESULT hr = lb->ReadAt(at, pv, static_cast<ULONG>(cb), &got);
  if (FAILED(hr)) return hr;
  // A truncated last sector reads as zeros.
  if (got < cb) std::memset(static_cast<uint8_t *>(pv) + got, 0, cb - got);
  return S_OK;
}

// Resolves the chain on first use and caches it, so damage in a stream's links shows up when the
// stream is read, not when the file is loaded. A failure leaves chainKnown false, and the next
// call tries again.
HRESULT File::EnsureChain(Blob &b) {
  if (b.chainKnown) return S_OK;
  HRESULT hr;
  if (b.mini) {
    uint64_t n = (b.size + kMiniSector - 1) / kMiniSector;
    uint64_t limit = (miniSize + kMiniSector - 1) / kMiniSector;
    hr = ChainOf(minifat, b.start, n, static_cast<uint32_t>(std::min<uint64_t>(limit, kMaxRegSect)),
                 &b.chain);
  } else {
    uint64_t n = (b.size + sectorSize - 1) / sectorSize;
    // Counts the sectors behind the header, rounding up so that a truncated last one still counts:
    // 1300 bytes with 512-byte sectors give (1300 - 512 + 511) / 512 = 2.
    uint64_t limit =
        fileSize > sectorSize ? (fileSize - sectorSize + sectorSize - 1) / sectorSize : 0;
    hr = ChainOf(fat, b.start, n, static_cast<uint32_t>(std::min<uint64_t>(limit, kMaxRegSect)),
                 &b.chain);
  }
  if (FAILED(hr)) {
    b.chain.clear();
    return hr;
  }
  b.chainKnown = true;
  return S_OK;
}

// Reading at or past the end succeeds with *got at 0, and a range that crosses the end is
// shortened. *got is set to the full amount after the last piece arrives, so a failure midway
// reports 0 bytes.
HRESULT File::ReadBlob(Blob &b, uint64_t off, void *pv, size_t cb, size_t *got) {
  *got = 0;
  uint64_t size = b.Size();
  if (off >= size || cb == 0) return S_OK;
  cb = static_cast<size_t>(std::min<uint64_t>(cb, size - off));
  if (!b.onDisk) {
    std::memcpy(pv, b.mem.data() + off, cb);
    *got = cb;
    return S_OK;
  }
  if (HRESULT hr = EnsureChain(b); FAILED(hr)) return hr;
  auto *dst = static_cast<uint8_t *>(pv);
  size_t done = 0;
  while (done < cb) {
    uint64_t p = off + done;
    size_t n;
    HRESULT hr;
    if (b.mini) {
      // Two lookups are needed: the blob's chain gives a mini sector, whose byte position in the
      // mini stream then selects an ordinary sector through miniChain. Each pass stays within one
      // mini sector, as the next may lie elsewhere.
      uint32_t ms = b.chain[p / kMiniSector];
      uint32_t inMini = static_cast<uint32_t>(p % kMiniSector);
      n = std::min<size_t>(cb - done, kMiniSector - inMini);
      uint64_t mp = static_cast<uint64_t>(ms) * kMiniSector + inMini;
      if (mp / sectorSize >= miniChain.size()) return STG_E_DOCFILECORRUPT;
      hr = ReadSectorBytes(miniChain[mp / sectorSize], static_cast<uint32_t>(mp % sectorSize),
                           dst + done, n);
    } else {
      size_t idx = static_cast<size_t>(p / sectorSize);
      uint32_t in = static_cast<uint32_t>(p % sectorSize);
      // Read a run of consecutive sectors at once.
      size_t last = idx;
      // Counted from the start of the first sector. For 1000 bytes at offset 100 with 512-byte
      // sectors, want is 1100 and the run may grow to three sectors. The bytes before the offset
      // come off again when n is computed.
      uint64_t want = cb - done + in;
      while (last + 1 < b.chain.size() && b.chain[last + 1] == b.chain[last] + 1 &&
             (last + 1 - idx) * sectorSize < want)
        ++last;
      n = static_cast<size_t>(std::min<uint64_t>(cb - done, (last - idx + 1) * sectorSize - in));
      hr = ReadSectorBytes(b.chain[idx], in, dst + done, n);
    }
    if (FAILED(hr)) return hr;
    done += n;
  }
  *got = cb;
  return S_OK;
}

// Moves content from the file into memory so that its sectors may be reused. The blob is changed
// after the whole read has succeeded; on failure it still refers to its sectors.
HRESULT File::Materialise(Blob &b) {
  if (!b.onDisk) return S_OK;
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(b.size));
  } catch (const std::bad_alloc &) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  size_t got = 0;
  if (HRESULT hr = ReadBlob(b, 0, data.data(), data.size(), &got); FAILED(hr)) return hr;
  b.mem = std::move(data);
  b.onDisk = false;
  b.chain.clear();
  b.chainKnown = false;
  return S_OK;
}

HRESULT File::Load() {
  STATSTG st{};
  if (HRESULT hr = lb->Stat(&st, STATFLAG_NONAME); FAILED(hr)) return hr;
  fileSize = st.cbSize.QuadPart;
  uint8_t h[512];
  ULONG got = 0;
  ULARGE_INTEGER zero{};
  if (HRESULT hr = lb->ReadAt(zero, h, sizeof h, &got); FAILED(hr)) return hr;
  // A short file or a foreign signature gets its own code, so a caller can tell "not a compound
  // file" from a compound file with a bad header.
  if (got < sizeof h || std::memcmp(h, kSignature, 8) != 0) return STG_E_FILEALREADYEXISTS;
  major = Get16(h + 0x1A);
  uint16_t shift = Get16(h + 0x1E);
  if ((major != 3 && major != 4) || Get16(h + 0x1C) != 0xFFFE) return STG_E_INVALIDHEADER;
  // The shift must match the version: 9 gives 512-byte sectors for version 3, 12 gives 4096 for
  // version 4. The divisions further on rely on sectorSize being one of these two.
  if ((major == 3 && shift != 9) || (major == 4 && shift != 12)) return STG_E_INVALIDHEADER;
  if (Get16(h + 0x20) != 6 || Get32(h + 0x38) != kMiniCutoff) return STG_E_INVALIDHEADER;
  sectorSize = 1u << shift;
  const uint32_t perSect = sectorSize / 4;
  uint64_t nSect64 =
      fileSize > sectorSize ? (fileSize - sectorSize + sectorSize - 1) / sectorSize : 0;
  const uint32_t nSect = static_cast<uint32_t>(std::min<uint64_t>(nSect64, kMaxRegSect));
  uint32_t nFat = Get32(h + 0x2C), firstDir = Get32(h + 0x30);
  uint32_t firstMiniFat = Get32(h + 0x3C);
  uint32_t firstDifat = Get32(h + 0x44), nDifat = Get32(h + 0x48);
  // Both counts come from the file. Bounding them by the number of sectors present keeps the
  // reservation and the loops below in proportion to the file size.
  if (nFat > nSect || nDifat > nSect) return STG_E_DOCFILECORRUPT;

  std::vector<uint32_t> fatSects;
  fatSects.reserve(nFat);
  for (uint32_t i = 0; i < kHeaderDifat && fatSects.size() < nFat; ++i)
    fatSects.push_back(Get32(h + 0x4C + 4 * i));
  {
    std::vector<uint8_t> buf(sectorSize);
    // DIFAT sectors are linked through their own last slot rather than through the FAT, which is
    // not loaded yet, so ChainOf cannot be used and loops are caught here.
    std::unordered_set<uint32_t> seen;
    uint32_t d = firstDifat;
    for (uint32_t i = 0; i < nDifat && fatSects.size() < nFat; ++i) {
      if (d >= nSect || !seen.insert(d).second) return STG_E_DOCFILECORRUPT;
      if (HRESULT hr = ReadSectorBytes(d, 0, buf.data(), sectorSize); FAILED(hr)) return hr;
      // The last slot of the sector is the link to the next one, so a 512-byte sector yields 127
      // FAT sector numbers, not 128.
      for (uint32_t k = 0; k + 1 < perSect && fatSects.size() < nFat; ++k)
        fatSects.push_back(Get32(buf.data() + 4 * k));
      d = Get32(buf.data() + 4 * (perSect - 1));
    }
  }
  if (fatSects.size() < nFat) return STG_E_DOCFILECORRUPT;
  fat.assign(static_cast<size_t>(nFat) * perSect, kFreeSect);
  {
    std::vector<uint8_t> buf(sectorSize);
    for (uint32_t i = 0; i < nFat; ++i) {
      if (fatSects[i] >= nSect) return STG_E_DOCFILECORRUPT;
      if (HRESULT hr = ReadSectorBytes(fatSects[i], 0, buf.data(), sectorSize); FAILED(hr))
        return hr;
      for (uint32_t k = 0; k < perSect; ++k)
        fat[static_cast<size_t>(i) * perSect + k] = Get32(buf.data() + 4 * k);
    }
  }
  // Reads a whole chain into one buffer. An end mark as the start is a valid empty chain, as in a
  // file without a mini FAT. The FAT must be complete before this is called.
  auto readChain = [&](uint32_t start, std::vector<uint8_t> *out) -> HRESULT {
    std::vector<uint32_t> chain;
    if (start == kEndOfChain) {
      out->clear();
      return S_OK;
    }
    if (HRESULT hr = ChainOf(fat, start, kUnbounded, nSect, &chain); FAILED(hr)) return hr;
    out->resize(chain.size() * static_cast<size_t>(sectorSize));
    for (size_t i = 0; i < chain.size(); ++i)
      if (HRESULT hr = ReadSectorBytes(chain[i], 0, out->data() + i * sectorSize, sectorSize);
          FAILED(hr))
        return hr;
    return S_OK;
  };
  std::vector<uint8_t> dir, mf;
  if (HRESULT hr = readChain(firstDir, &dir); FAILED(hr)) return hr;
  // The first 128-byte entry is the root, which LoadDirectory reads without a further bounds
  // check.
  if (dir.size() < 128) return STG_E_DOCFILECORRUPT;
  if (HRESULT hr = readChain(firstMiniFat, &mf); FAILED(hr)) return hr;
  minifat.resize(mf.size() / 4);
  for (size_t i = 0; i < minifat.size(); ++i) minifat[i] = Get32(mf.data() + 4 * i);
  return LoadDirectory(dir);
}

HRESULT File::LoadDirectory(const std::vector<uint8_t> &dir) {
  const size_t n = dir.size() / 128;
  const uint64_t capacity = fileSize;
  auto entry = [&](size_t i) { return dir.data() + i * 128; };
  // Version 3 sizes use the low 32 bits; the upper half is ignored because it may hold leftovers.
  auto sizeOf = [&](const uint8_t *e) {
    uint64_t s = Get64(e + 0x78);
    return major == 3 ? (s & 0xFFFFFFFFu) : s;
  };
  auto nameOf = [&](const uint8_t *e, std::u16string *out) -> bool {
    // The length is in bytes and includes the NUL. A value of 10 stands for five units, of which
    // the loop copies four.
    uint16_t len = Get16(e + 0x40);
    if (len < 2 || len > 64 || (len & 1)) return false;
    out->clear();
    for (uint16_t i = 0; i + 1 < len / 2; ++i)
      out->push_back(static_cast<char16_t>(Get16(e + 2 * i)));
    return true;
  };
  const uint8_t *r = entry(0);
  if (r[0x42] != kTypeRoot) return STG_E_DOCFILECORRUPT;
  root = std::make_shared<Node>();
  root->type = kTypeRoot;
  if (!nameOf(r, &root->name)) root->name = u"Root Entry";
  GetGuid(r + 0x50, &root->clsid);
  root->stateBits = Get32(r + 0x60);
  root->ctime = GetTime(r + 0x64);
  root->mtime = GetTime(r + 0x6C);
  miniSize = sizeOf(r);
  // A size beyond the file itself cannot be true. Rejecting it here also bounds the chain walk
  // below.
  if (miniSize > capacity) return STG_E_DOCFILECORRUPT;
  {
    uint64_t limit =
        fileSize > sectorSize ? (fileSize - sectorSize + sectorSize - 1) / sectorSize : 0;
    if (HRESULT hr =
            ChainOf(fat, Get32(r + 0x74), (miniSize + sectorSize - 1) / sectorSize,
                    static_cast<uint32_t>(std::min<uint64_t>(limit, kMaxRegSect)), &miniChain);
        FAILED(hr))
      return hr;
  }
  // Shared by all storages, so an entry reached twice, whether through a loop or from two parents,
  // is refused. This also limits the whole walk to n entries.
  std::vector<bool> seen(n, false);
  seen[0] = true;
  // (storage node, id of the top of its children's tree)
  std::deque<std::pair<Node *, uint32_t>> storages{{root.get(), Get32(r + 0x4C)}};
  // The raw node pointers remain valid: the kids vectors own the nodes, and sorting them moves the
  // shared_ptrs, not the nodes.
  while (!storages.empty()) {
    auto [parent, top] = storages.front();
    storages.pop_front();
    std::vector<uint32_t> stack;
    std::unordered_set<std::u16string> names;
    if (top != kNoStream) stack.push_back(top);
    while (!stack.empty()) {
      uint32_t id = stack.back();
      stack.pop_back();
      if (id >= n || seen[id]) return STG_E_DOCFILECORRUPT;
      seen[id] = true;
      const uint8_t *e = entry(id);
      uint8_t type = e[0x42];
      if (type != kTypeStorage && type != kTypeStream) return STG_E_DOCFILECORRUPT;
      auto node = std::make_shared<Node>();
      node->type = type;
      // Names must be usable for opening: valid and unique within the storage.
      std::u16string valid;
      // CheckName stops at the first NUL, so a name with a NUL inside comes back shorter than it
      // went in and fails the size comparison.
      if (!nameOf(e, &node->name) || FAILED(CheckName(node->name.c_str(), &valid)) ||
          valid.size() != node->name.size() || !names.insert(UpperName(node->name)).second)
        return STG_E_DOCFILECORRUPT;
      GetGuid(e + 0x50, &node->clsid);
      node->stateBits = Get32(e + 0x60);
      node->ctime = GetTime(e + 0x64);
      node->mtime = GetTime(e + 0x6C);
      if (type == kTypeStream) {
        uint64_t size = sizeOf(e);
        bool mini = size < kMiniCutoff;
        // A small stream lives in the mini stream and cannot exceed it; a large one cannot exceed
        // the file. ReadBlob and Materialise can then size buffers from the blob without meeting
        // absurd values.
        if (size > (mini ? miniSize : capacity)) return STG_E_DOCFILECORRUPT;
        node->blob = NewDiskBlob(Get32(e + 0x74), size, mini);
      } else {
        storages.emplace_back(node.get(), Get32(e + 0x4C));
      }
      parent->kids.push_back(node);
      uint32_t left = Get32(e + 0x44), right = Get32(e + 0x48);
      if (right != kNoStream) stack.push_back(right);
      if (left != kNoStream) stack.push_back(left);
    }
    // The tree was walked without checking its ordering, so the children are sorted here and their
    // order does not depend on how the file linked them.
    std::sort(parent->kids.begin(), parent->kids.end(),
              [](const auto &a, const auto &b) { return CompareNames(a->name, b->name) < 0; });
  }
  return S_OK;
}

namespace {

// One directory entry in the making. Its index in the vector is its id in the file, and left,
// right and child hold such ids.
struct DirEnt {
  const Node *node;
  uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  uint8_t color = 1;  // black
  uint32_t start = kEndOfChain;
  uint64_t size = 0;
};

// Balanced tree over ids[lo, hi): nodes above depth `full` black, the rest red.
uint32_t BuildTree(std::vector<DirEnt> &ents, const std::vector<uint32_t> &ids, size_t lo,
                   size_t hi, int depth, int full) {
  // An empty range is an absent child. This ends the recursion and also gives an empty storage its
  // missing child tree.
  if (lo >= hi) return kNoStream;
  size_t mid = lo + (hi - lo) / 2;
  uint32_t id = ids[mid];
  ents[id].color = depth >= full ? 0 : 1;
  ents[id].left = BuildTree(ents, ids, lo, mid, depth + 1, full);
  ents[id].right = BuildTree(ents, ids, mid + 1, hi, depth + 1, full);
  return id;
}

}  // namespace

// Writes a complete new image into sectors the current one leaves free, flushes, and then replaces
// the header. Until that has succeeded, fat, minifat, miniChain and the placed blobs still
// describe the old image, which the reads in here depend on. tree need not be root.
HRESULT File::Write(const Node &tree) {
  if (!writable) return STG_E_ACCESSDENIED;
  const uint32_t ss = sectorSize, perSect = ss / 4;
  try {
    // Directory in the order of the entries; children of each storage as a balanced tree.
    std::vector<DirEnt> ents{DirEnt{&tree}};
    // ents grows inside the loop, so entries are reached by index; a reference would dangle after
    // push_back. The root gets id 0, and the children of one storage get consecutive ids in name
    // order.
    for (size_t i = 0; i < ents.size(); ++i) {
      const Node *n = ents[i].node;
      if (n->type == kTypeStream) continue;
      std::vector<const Node *> kids;
      for (const auto &k : n->kids) kids.push_back(k.get());
      std::sort(kids.begin(), kids.end(),
                [](const Node *a, const Node *b) { return CompareNames(a->name, b->name) < 0; });
      std::vector<uint32_t> ids;
      for (const Node *k : kids) {
        ids.push_back(static_cast<uint32_t>(ents.size()));
        ents.push_back(DirEnt{k});
      }
      // full becomes the number of completely filled levels. Five ids fill levels of 1 and 2
      // nodes, so full is 2 and the two nodes at depth 2 turn red. With three ids full is also 2
      // and all are black. Each path thus crosses the same number of black nodes.
      int full = 0;
      while ((size_t{2} << full) - 1 <= ids.size()) ++full;
      ents[i].child = BuildTree(ents, ids, 0, ids.size(), 0, full);
    }

    // Content no longer in the tree but still referenced must leave the old sectors.
    std::unordered_set<const Blob *> inTree;
    for (const auto &e : ents)
      if (e.node->type == kTypeStream && e.node->blob) inTree.insert(e.node->blob.get());
    std::vector<std::shared_ptr<Blob>> live;
    for (auto &w : diskBlobs)
      if (auto b = w.lock()) live.push_back(b);
    // Materialise runs as part of the condition, so the body is entered when it failed. The
    // content is then emptied rather than letting a removed element block the save.
    for (auto &b : live)
      if (b->onDisk && !inTree.count(b.get()) && FAILED(Materialise(*b))) {
        b->onDisk = false;  // unreadable content of an element that is gone
        b->mem.clear();
      }

    // Starts blank: whatever is not claimed during this call ends up free. That is how the old
    // directory, FAT and mini stream sectors become available to the next Write.
    std::vector<uint32_t> newFat;
    uint32_t cursor = 0;
    // Tests the old table, not the new one, so no sector of the current image is overwritten, even
    // one the new image drops. If 7 and 9 are the free ones in a table of 128, the results are 7,
    // 9, 128, 129 and so on. The cursor moves forward, so no sector is handed out twice.
    auto alloc = [&]() {
      while (cursor < fat.size() && fat[cursor] != kFreeSect) ++cursor;
      uint32_t s = cursor++;
      if (newFat.size() <= s) newFat.resize(s + 1, kFreeSect);
      return s;
    };
    auto allocChain = [&](uint64_t count) {
      std::vector<uint32_t> c;
      for (uint64_t i = 0; i < count; ++i) c.push_back(alloc());
      for (size_t i = 0; i < c.size(); ++i)
        newFat[c[i]] = i + 1 < c.size() ? c[i + 1] : kEndOfChain;
      return c;
    };
    // data points either into bytes or at a buffer owned elsewhere, such as a blob's memory or the
    // local mini. Those buffers must not be resized between queuing and the write loop.
    struct Pending {
      std::vector<uint32_t> chain;
      std::vector<uint8_t> bytes;  // when not retained
      const uint8_t *data = nullptr;
      size_t size = 0;
    };
    std::vector<Pending> writes;
    std::vector<uint8_t> mini;
    std::vector<uint32_t> newMiniFat;
    // The new location of a blob, held back until the header is written. Applying it earlier would
    // send reads to sectors of an image that may never take effect.
    struct Placed {
      Blob *blob;
      uint32_t start;
      bool mini;
      std::vector<uint32_t> chain;
    };
    std::vector<Placed> placed;
    std::unordered_set<const Blob *> done;

    for (auto &e : ents) {
      const Node *n = e.node;
      if (n->type != kTypeStream) continue;
      Blob *b = n->blob.get();
      uint64_t size = b ? b->Size() : 0;
      e.size = size;
      // Empty streams own no sectors; the entry keeps its end mark as the start.
      if (size == 0) continue;
      if (major == 3 && size > 0xFFFFFFFFu) return STG_E_DOCFILETOOLARGE;
      if (b->onDisk && !b->mini && size >= kMiniCutoff) {
        // Unchanged large content stays where it is.
        if (HRESULT hr = EnsureChain(*b); FAILED(hr)) return hr;
        // The same blob under a second node points at the sectors already claimed. Claiming them
        // again would trip the check below.
        if (!done.insert(b).second) {
          e.start = b->start;
          continue;
        }
        for (size_t i = 0; i < b->chain.size(); ++i) {
          uint32_t s = b->chain[i];
          if (newFat.size() <= s) newFat.resize(s + 1, kFreeSect);
          // Two different blobs on one sector mean the loaded chains were cross-linked, and the
          // new FAT can hold just one successor per sector.
          if (newFat[s] != kFreeSect) return STG_E_DOCFILECORRUPT;
          newFat[s] = i + 1 < b->chain.size() ? b->chain[i + 1] : kEndOfChain;
        }
        e.start = b->start;
        continue;
      }
      const uint8_t *data;
      std::vector<uint8_t> tmp;
      // Small content on disk is read back even if unchanged, since the mini stream is rebuilt
      // from scratch and its mini sector numbers shift.
      if (b->onDisk) {
        tmp.resize(static_cast<size_t>(size));
        size_t got;
        if (HRESULT hr = ReadBlob(*b, 0, tmp.data(), tmp.size(), &got); FAILED(hr)) return hr;
        data = tmp.data();
      } else {
        data = b->mem.data();
      }
      if (size < kMiniCutoff) {
        // Mini sectors are appended back to back. With five already taken, a stream needing three
        // gets 5, 6 and 7, and the table entries 5 to 7 become 6, 7 and the end mark.
        uint32_t first = static_cast<uint32_t>(newMiniFat.size());
        uint32_t count = static_cast<uint32_t>((size + kMiniSector - 1) / kMiniSector);
        std::vector<uint32_t> c;
        for (uint32_t i = 0; i < count; ++i) {
          c.push_back(first + i);
          newMiniFat.push_back(i + 1 < count ? first + i + 1 : kEndOfChain);
        }
        mini.insert(mini.end(), data, data + size);
        // Pads to a full mini sector, so that the position in mini keeps matching the index in
        // newMiniFat.
        mini.resize(mini.size() + (count * kMiniSector - size), 0);
        e.start = first;
        placed.push_back(Placed{b, first, true, std::move(c)});
      } else {
        auto c = allocChain((size + ss - 1) / ss);
        e.start = c[0];
        Pending p;
        p.chain = c;
        if (b->onDisk) {
          // Moving a vector keeps its heap buffer, so data remains correct when p itself is moved
          // into writes.
          p.bytes = std::move(tmp);
          p.data = p.bytes.data();
        } else {
          p.data = data;
        }
        p.size = static_cast<size_t>(size);
        writes.push_back(std::move(p));
        // Braced initialisers are evaluated left to right, so c[0] is read before c is moved from.
        placed.push_back(Placed{b, c[0], false, std::move(c)});
      }
    }
    uint64_t newMiniSize = mini.size();
    std::vector<uint32_t> miniSects = allocChain((mini.size() + ss - 1) / ss);
    // The root entry carries the start and size of the mini stream, which is how LoadDirectory
    // finds it.
    ents[0].start = miniSects.empty() ? kEndOfChain : miniSects[0];
    ents[0].size = newMiniSize;
    if (!miniSects.empty()) writes.push_back(Pending{miniSects, {}, mini.data(), mini.size()});

    // Directory sectors.
    std::vector<uint8_t> dirBytes(((ents.size() * 128 + ss - 1) / ss) * ss, 0);
    // Runs over the padding entries too, so unused ones also get empty links. Five entries take
    // 640 bytes, which means two 512-byte sectors and three spare entries.
    for (size_t i = 0; i < dirBytes.size() / 128; ++i) {
      uint8_t *p = dirBytes.data() + i * 128;
      Put32(p + 0x44, kNoStream);
      Put32(p + 0x48, kNoStream);
      Put32(p + 0x4C, kNoStream);
      if (i >= ents.size()) continue;
      const DirEnt &e = ents[i];
      const Node *n = e.node;
      // The conditional yields a temporary string in both cases, and binding it to the reference
      // keeps it alive for the rest of the loop body.
      const std::u16string &name = i == 0 ? std::u16string(u"Root Entry") : n->name;
      for (size_t k = 0; k < name.size(); ++k) Put16(p + 2 * k, name[k]);
      Put16(p + 0x40, static_cast<uint16_t>((name.size() + 1) * 2));
      p[0x42] = i == 0 ? static_cast<uint8_t>(kTypeRoot) : n->type;
      p[0x43] = e.color;
      Put32(p + 0x44, e.left);
      Put32(p + 0x48, e.right);
      Put32(p + 0x4C, e.child);
      // Streams leave class id, state bits and times at zero. The root stores its modification
      // time but no creation time.
      if (n->type != kTypeStream) {
        PutGuid(p + 0x50, n->clsid);
        Put32(p + 0x60, n->stateBits);
        if (i != 0) PutTime(p + 0x64, n->ctime);
        PutTime(p + 0x6C, n->mtime);
      }
      Put32(p + 0x74, e.size ? e.start : (n->type == kTypeStorage ? 0 : kEndOfChain));
      Put64(p + 0x78, e.size);
    }
    std::vector<uint32_t> dirSects = allocChain(dirBytes.size() / ss);
    writes.push_back(Pending{dirSects, {}, dirBytes.data(), dirBytes.size()});

    // Filling with 0xFF leaves the unused tail entries marked as free.
    std::vector<uint8_t> mfBytes(((newMiniFat.size() * 4 + ss - 1) / ss) * ss, 0xFF);
    for (size_t i = 0; i < newMiniFat.size(); ++i) Put32(mfBytes.data() + 4 * i, newMiniFat[i]);
    std::vector<uint32_t> mfSects = allocChain(mfBytes.size() / ss);
    if (!mfSects.empty()) writes.push_back(Pending{mfSects, {}, mfBytes.data(), mfBytes.size()});

    // FAT and DIFAT sectors, until the FAT covers itself.
    std::vector<uint32_t> fatSects, difSects;
    // The FAT must also describe its own sectors, so adding one can call for another. With 128
    // slots per sector and 128 sectors in use, the first pass adds one for a total of 129, the
    // second adds another, and at 130 two sectors suffice.
    for (;;) {
      size_t total = newFat.size();
      size_t need = (total + perSect - 1) / perSect;
      // The header lists 109 FAT sectors and each DIFAT sector 127 more when sectors are 512
      // bytes: 110 FAT sectors need (1 + 126) / 127 = 1, and 237 need 2.
      size_t needDif =
          need > kHeaderDifat ? (need - kHeaderDifat + perSect - 2) / (perSect - 1) : 0;
      if (need == fatSects.size() && needDif == difSects.size()) break;
      while (fatSects.size() < need) fatSects.push_back(alloc());
      while (difSects.size() < needDif) difSects.push_back(alloc());
    }
    if (fatSects.size() > kMaxRegSect / perSect) return STG_E_DOCFILETOOLARGE;
    // These sectors belong to no chain. Until this point they look free in newFat, and the
    // forward-moving cursor is what kept them from being given out again.
    for (uint32_t s : fatSects) newFat[s] = kFatSect;
    for (uint32_t s : difSects) newFat[s] = kDifSect;
    newFat.resize(fatSects.size() * perSect, kFreeSect);
    std::vector<uint8_t> fatBytes(newFat.size() * 4);
    for (size_t i = 0; i < newFat.size(); ++i) Put32(fatBytes.data() + 4 * i, newFat[i]);
    writes.push_back(Pending{fatSects, {}, fatBytes.data(), fatBytes.size()});
    std::vector<uint8_t> difBytes(difSects.size() * ss, 0xFF);
    for (size_t d = 0; d < difSects.size(); ++d) {
      uint8_t *p = difBytes.data() + d * ss;
      for (uint32_t k = 0; k + 1 < perSect; ++k) {
        size_t idx = kHeaderDifat + d * (perSect - 1) + k;
        if (idx < fatSects.size()) Put32(p + 4 * k, fatSects[idx]);
      }
      // The last slot links to the next DIFAT sector, matching the way Load follows them.
      Put32(p + 4 * (perSect - 1), d + 1 < difSects.size() ? difSects[d + 1] : kEndOfChain);
    }
    if (!difSects.empty())
      writes.push_back(Pending{difSects, {}, difBytes.data(), difBytes.size()});

    // New sectors first.
    std::vector<uint8_t> run;
    for (const auto &w : writes) {
      size_t i = 0;
      while (i < w.chain.size()) {
        // Joins consecutive sectors into one write, at most 256 at a time, which caps the buffer
        // at 1 MiB for 4096-byte sectors.
        size_t j = i + 1;
        while (j < w.chain.size() && w.chain[j] == w.chain[j - 1] + 1 && j - i < 256) ++j;
        size_t from = i * ss, len = (j - i) * ss;
        // Cleared first, so the part of the last sector beyond the data is written as zeros and
        // not as bytes of the previous run.
        run.assign(len, 0);
        if (from < w.size) std::memcpy(run.data(), w.data + from, std::min(len, w.size - from));
        ULARGE_INTEGER at;
        at.QuadPart = (static_cast<uint64_t>(w.chain[i]) + 1) * ss;
        ULONG wrote = 0;
        HRESULT hr = lb->WriteAt(at, run.data(), static_cast<ULONG>(len), &wrote);
        if (FAILED(hr)) return hr;
        if (wrote != len) return STG_E_MEDIUMFULL;
        i = j;
      }
    }
    // Everything the new header will refer to has to be flushed before the header is written. In
    // the reverse order, an interruption could leave a header that points at sectors not yet
    // stored.
    if (HRESULT hr = lb->Flush(); FAILED(hr)) return hr;

    // Then the header, which switches to the new image.
    std::vector<uint8_t> hdr(ss, 0);
    uint8_t *h = hdr.data();
    std::memcpy(h, kSignature, 8);
    Put16(h + 0x18, 0x3E);
    Put16(h + 0x1A, major);
    Put16(h + 0x1C, 0xFFFE);
    Put16(h + 0x1E, major == 4 ? 12 : 9);
    Put16(h + 0x20, 6);
    Put32(h + 0x28, major == 4 ? static_cast<uint32_t>(dirSects.size()) : 0);
    Put32(h + 0x2C, static_cast<uint32_t>(fatSects.size()));
    // The directory holds at least the root entry, so there is a first sector; the other tables
    // may be empty and need the end mark.
    Put32(h + 0x30, dirSects[0]);
    Put32(h + 0x38, kMiniCutoff);
    Put32(h + 0x3C, mfSects.empty() ? kEndOfChain : mfSects[0]);
    Put32(h + 0x40, static_cast<uint32_t>(mfSects.size()));
    Put32(h + 0x44, difSects.empty() ? kEndOfChain : difSects[0]);
    Put32(h + 0x48, static_cast<uint32_t>(difSects.size()));
    for (uint32_t i = 0; i < kHeaderDifat; ++i)
      Put32(h + 0x4C + 4 * i, i < fatSects.size() ? fatSects[i] : kFreeSect);
    ULARGE_INTEGER at{};
    ULONG wrote = 0;
    if (HRESULT hr = lb->WriteAt(at, hdr.data(), ss, &wrote); FAILED(hr)) return hr;
    if (wrote != ss) return STG_E_MEDIUMFULL;
    if (HRESULT hr = lb->Flush(); FAILED(hr)) return hr;

    // The new image is in place; trailing sectors it does not use can go.
    size_t used = newFat.size();
    while (used > 0 && newFat[used - 1] == kFreeSect) --used;
    // One more than the used sectors, to count the header.
    uint64_t end = (static_cast<uint64_t>(used) + 1) * ss;
    STATSTG st{};
    uint64_t size = end;
    if (SUCCEEDED(lb->Stat(&st, STATFLAG_NONAME))) size = st.cbSize.QuadPart;
    if (size > end) {
      ULARGE_INTEGER u;
      u.QuadPart = end;
      // Failing to shorten the file is not an error: the surplus sectors are merely unused, and
      // size keeps the real length for fileSize.
      if (SUCCEEDED(lb->SetSize(u))) size = end;
    }

    fileSize = size;
    fat = std::move(newFat);
    minifat = std::move(newMiniFat);
    miniChain = std::move(miniSects);
    miniSize = newMiniSize;
    std::vector<std::weak_ptr<Blob>> keep;
    for (auto &b : live)
      if (b->onDisk) keep.push_back(b);
    // Small or in-memory content shared by two nodes was placed once for each. The last placement
    // wins, and either copy holds the same bytes.
    for (auto &p : placed) {
      Blob *b = p.blob;
      // Taken before onDisk is switched and mem is emptied, while the blob can still report its
      // length in its old state.
      uint64_t sz = b->Size();
      b->onDisk = true;
      b->size = sz;
      b->start = p.start;
      b->mini = p.mini;
      b->chain = std::move(p.chain);
      b->chainKnown = true;
      // Swapping with a temporary gives the memory back; clear() would keep the capacity.
      std::vector<uint8_t>().swap(b->mem);
    }
    diskBlobs = std::move(keep);
    // Content that was in memory before this call is now on disk and has to join the registry, or
    // a later Write could reuse its sectors while someone still holds it.
    auto addLive = [&](const Node &n) {
      std::vector<const Node *> work{&n};
      while (!work.empty()) {
        const Node *x = work.back();
        work.pop_back();
        if (x->blob && x->blob->onDisk) diskBlobs.push_back(x->blob);
        for (const auto &k : x->kids) work.push_back(k.get());
      }
    };
    addLive(tree);
    // Drop duplicates of the registry.
    std::unordered_set<const Blob *> seen;
    std::vector<std::weak_ptr<Blob>> uniq;
    for (auto &w : diskBlobs)
      if (auto b = w.lock(); b && seen.insert(b.get()).second) uniq.push_back(w);
    diskBlobs = std::move(uniq);
    dirty = false;
    return S_OK;
  } catch (const std::bad_alloc &) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

HRESULT File::Flush() {
  // A read-only or unchanged file counts as flushed, whereas calling Write directly on a read-only
  // one reports access denied. dirty is cleared when Write succeeds, so a failed flush can be
  // repeated.
  if (!writable || !dirty) return S_OK;
  return Write(*root);
}

}  // namespace qv::cfb
