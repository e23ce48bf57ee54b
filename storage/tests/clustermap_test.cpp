// The cluster map read in pages: what opening reads, failures met at first use, and
// changes that need the whole map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/compound.h"
#include "storage/testing/memlockbytes.h"
#include "storage/tests/stgtest_util.h"

using zeltest::MemLockBytes;
using namespace zeltest;

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kTx = kRW | STGM_TRANSACTED | STGM_NOSCRATCH;
constexpr DWORD kExponent = 6;  // 64-byte clusters: many map pages in a small file
constexpr uint64_t kCluster = 64;
constexpr uint64_t kPage = ZEL::ClusterMap::kPageBytes;
constexpr uint64_t kPageClusters = ZEL::ClusterMap::kPageEntries;

uint32_t Get32(const std::vector<uint8_t> &b, size_t off) {
  uint32_t v;
  std::memcpy(&v, &b[off], 4);
  return v;
}

std::string Pattern(size_t size, int seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i / 7 + seed * 5 + i) % 26);
  return s;
}

// "Big" spans eight map pages of clusters, written first; "Small" and the root table follow.
const std::string &Big() {
  static const std::string big = Pattern(8 * kPageClusters * kCluster, 1);
  return big;
}

std::vector<uint8_t> LargeFile() {
  static const std::vector<uint8_t> bytes = [] {
    auto *lb = new MemLockBytes();
    IStorage *stg = nullptr;
    EXPECT_EQ(ZELStgCreateStorageOnLockBytes(lb, kRW, kExponent, &stg), S_OK);
    WriteStream(stg, u"Big", Big());
    WriteStream(stg, u"Small", "small");
    stg->Release();
    std::vector<uint8_t> b = lb->data;
    lb->Release();
    return b;
  }();
  return bytes;
}

// Where the current copy's map lies in the file.
struct MapPlace {
  uint64_t offset;
  uint64_t bytes;
};
MapPlace MapOf(const std::vector<uint8_t> &b) {
  const uint32_t sel = Get32(b, 148) & 1;
  const uint32_t start = Get32(b, 172 + 4 * sel);
  return {512 + (start - 2) * kCluster, uint64_t{Get32(b, 156 + 4 * sel)} * 8};
}

// Bytes of the map that reads took, and the distinct map pages they touched.
uint64_t MapBytesRead(const MemLockBytes &lb, const MapPlace &m) {
  uint64_t total = 0;
  for (const auto &r : lb.reads) {
    const uint64_t from = std::max(r.offset, m.offset);
    const uint64_t to = std::min(r.offset + r.count, m.offset + m.bytes);
    if (to > from) total += to - from;
  }
  return total;
}

// A byte of Big in the given map page (Big's clusters lie in file order from cluster 2).
uint64_t BigOffsetInPage(uint64_t page) { return (page * kPageClusters) * kCluster; }

HRESULT OpenCopy(const std::vector<uint8_t> &bytes, IStorage **stg) {
  auto *lb = new MemLockBytes(bytes);
  HRESULT hr = ZELStgOpenStorageOnLockBytes(lb, STGM_READ, 0, stg);
  lb->Release();
  return hr;
}

std::string SeekRead(IStream *s, uint64_t at, size_t n, HRESULT *hr) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(at);
  std::string out(n, '\0');
  ULONG got = 0;
  *hr = s->Seek(to, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(*hr)) *hr = s->Read(out.data(), static_cast<ULONG>(n), &got);
  out.resize(got);
  return out;
}

}  // namespace

TEST(ClusterMapPages, OpeningReadsOnlyThePagesItUsesAndKeepsThem) {
  const std::vector<uint8_t> bytes = LargeFile();
  const MapPlace map = MapOf(bytes);
  ASSERT_GT(map.bytes, 8 * kPage);
  auto *lb = new MemLockBytes(bytes);
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, STGM_READ, 0, &stg), S_OK);
  // The root table and "Small" lie in the map's last page.
  EXPECT_LE(MapBytesRead(*lb, map), kPage);
  IStream *s = nullptr;
  ASSERT_EQ(stg->OpenStream(u"Big", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
  HRESULT hr;
  EXPECT_EQ(SeekRead(s, 0, 4096, &hr), Big().substr(0, 4096));
  EXPECT_LE(MapBytesRead(*lb, map), 2 * kPage);
  // A seek walks the chain: pages 1 to 5 are read, 6 and 7 not yet.
  EXPECT_EQ(SeekRead(s, BigOffsetInPage(5) + 100, 4096, &hr),
            Big().substr(BigOffsetInPage(5) + 100, 4096));
  EXPECT_LE(MapBytesRead(*lb, map), 7 * kPage);
  EXPECT_EQ(ReadAll(s), Big().substr(BigOffsetInPage(5) + 4196));
  const uint64_t whole = MapBytesRead(*lb, map);
  EXPECT_LE(whole, map.bytes);
  EXPECT_EQ(SeekRead(s, 0, Big().size(), &hr), Big());
  EXPECT_EQ(MapBytesRead(*lb, map), whole);  // pages once read are kept
  s->Release();
  stg->Release();
  lb->Release();
}

TEST(ClusterMapPages, APageThatCannotBeReadFailsAtFirstUseAsAtOpening) {
  const std::vector<uint8_t> bytes = LargeFile();
  const MapPlace map = MapOf(bytes);
  const uint64_t page5 = map.offset + 5 * kPage;
  struct Case {
    const char *what;
    HRESULT fault;  // a failing read of page 5, or a short one (S_OK: the file is cut)
    HRESULT expect;
  };
  const Case cases[] = {
      {"failing read", STG_E_READFAULT, STG_E_READFAULT},
      {"short read", S_OK, ZEL::kErrStorage},
  };
  for (const Case &c : cases) {
    // The damage comes after opening, as it would to a file changed under a reader.
    {
      auto *lb = new MemLockBytes(bytes);
      IStorage *stg = nullptr;
      ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, STGM_READ, 0, &stg), S_OK) << c.what;
      IStream *s = nullptr;
      ASSERT_EQ(stg->OpenStream(u"Big", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
      if (FAILED(c.fault))
        lb->readFault = [&](uint64_t off, ULONG n) {
          return off < page5 + kPage && off + n > page5 ? c.fault : S_OK;
        };
      else
        lb->data.resize(page5 + 10);
      HRESULT hr;
      EXPECT_EQ(SeekRead(s, 0, 100, &hr), Big().substr(0, 100)) << c.what;
      EXPECT_EQ(hr, S_OK);
      SeekRead(s, BigOffsetInPage(5) + 10, 100, &hr);
      EXPECT_EQ(hr, c.expect) << c.what;
      // The page stays unread: once it can be read, it is.
      lb->readFault = nullptr;
      lb->data = bytes;
      EXPECT_EQ(SeekRead(s, BigOffsetInPage(5) + 10, 100, &hr),
                Big().substr(BigOffsetInPage(5) + 10, 100))
          << c.what;
      EXPECT_EQ(hr, S_OK);
      s->Release();
      stg->Release();
      lb->Release();
    }
  }
  // A file cut inside its map is refused at opening, without reading the map.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(page5));
  auto *lb = new MemLockBytes(cut);
  IStorage *stg = nullptr;
  EXPECT_EQ(ZELStgOpenStorageOnLockBytes(lb, STGM_READ, 0, &stg), ZEL::kErrStorage);
  EXPECT_EQ(MapBytesRead(*lb, map), 0u);
  // The code has no text of its own: the reason stays with the entry point, until the next.
  EXPECT_EQ(ZEL::LastEntryPointErrorText().ToStdWString(), u"Error reading Cluster Map");
  lb->Release();
  auto *whole = new MemLockBytes(bytes);
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(whole, STGM_READ, 0, &stg), S_OK);
  EXPECT_TRUE(ZEL::LastEntryPointErrorText().IsEmpty());
  stg->Release();
  whole->Release();
}

// A change reads the whole map first, so a page that cannot be read fails the change before
// anything changed; once the page can be read, the same change goes through.
TEST(ClusterMapPages, AChangeNeedsTheWholeMap) {
  const std::vector<uint8_t> bytes = LargeFile();
  const MapPlace map = MapOf(bytes);
  const uint64_t page5 = map.offset + 5 * kPage;
  for (DWORD mode : {kRW, kTx}) {
    SCOPED_TRACE(mode == kTx ? "transacted" : "direct");
    auto *lb = new MemLockBytes(bytes);
    IStorage *stg = nullptr;
    ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, mode, 0, &stg), S_OK);
    auto *alloc = static_cast<ZEL::ZELStorage *>(stg)->Allocator();
    lb->readFault = [&](uint64_t off, ULONG n) {
      return off < page5 + kPage && off + n > page5 ? STG_E_READFAULT : S_OK;
    };
    IStream *s = nullptr;
    ASSERT_EQ(stg->CreateStream(u"New", kRW, 0, 0, &s), S_OK);
    const std::string added = Pattern(3 * kPageClusters * kCluster, 2);
    ULONG put = 1;
    EXPECT_EQ(s->Write(added.data(), static_cast<ULONG>(added.size()), &put), STG_E_READFAULT);
    EXPECT_EQ(put, 0u);
    EXPECT_EQ(stg->Commit(STGC_DEFAULT), STG_E_READFAULT);
    EXPECT_EQ(lb->writes, 0);
    lb->readFault = nullptr;
    EXPECT_EQ(alloc->Count(), map.bytes / 8);
    ASSERT_EQ(s->Write(added.data(), static_cast<ULONG>(added.size()), &put), S_OK);
    EXPECT_TRUE(alloc->Map().Whole());
    s->Release();
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();

    IStorage *again = nullptr;
    ASSERT_EQ(OpenCopy(lb->data, &again), S_OK);
    EXPECT_EQ(ReadStream(again, u"Big"), Big());
    EXPECT_EQ(ReadStream(again, u"Small"), "small");
    EXPECT_EQ(ReadStream(again, u"New"), added);
    again->Release();
    lb->Release();
  }
}

// A writer that opened the file without reading its map whole finds the freed clusters.
TEST(ClusterMapPages, FreedClustersAreReusedByALaterWriter) {
  auto *lb = new MemLockBytes(LargeFile());
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, kRW, 0, &stg), S_OK);
  ASSERT_EQ(stg->DestroyElement(u"Big"), S_OK);
  stg->Release();
  const size_t sizeAfterDestroy = lb->data.size();

  IStorage *writer = nullptr;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, kRW, 0, &writer), S_OK);
  // Big's clusters hold the map written at the destroy's commit, and room for the next one.
  const std::string added = Pattern(5 * kPageClusters * kCluster, 3);
  WriteStream(writer, u"New", added);
  writer->Release();
  EXPECT_LE(lb->data.size(), sizeAfterDestroy);  // no growth: the freed clusters were used
  IStorage *again = nullptr;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, STGM_READ, 0, &again), S_OK);
  EXPECT_EQ(ReadStream(again, u"New"), added);
  EXPECT_EQ(ReadStream(again, u"Small"), "small");
  again->Release();
  lb->Release();
}
