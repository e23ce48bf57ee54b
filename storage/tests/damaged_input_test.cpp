// Files found damaged by fuzzing: each opens to a clean error in bounded time and memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/bounded.h"
#include "storage/testing/fuzz_walk.h"
#include "storage/tests/stgtest_util.h"

TEST(CompoundDamaged, OldHeaderCountOfTopBitOnlyIsRefused) {
  // An old-format header whose cluster count is 0x80000000: its check word is its negation.
  const auto bytes = qv::testing::ReadFileBytes(
      QV_SOURCE_DIR "/storage/tests/data/fuzz/ub-negate-INT_MIN-ReadFile.min");
  ASSERT_EQ(bytes.size(), 264u);
  auto run = qv::testing::RunBounded(
      [&] { return zeltest::FuzzOpenAndWalk(bytes.data(), bytes.size()) == 0 ? 0 : 1; });
  EXPECT_TRUE(run.Clean({})) << run.Describe();
}

namespace {

void Put32(std::vector<uint8_t> &b, size_t off, uint32_t v) { std::memcpy(&b[off], &v, 4); }
uint32_t Get32(const std::vector<uint8_t> &b, size_t off) {
  uint32_t v;
  std::memcpy(&v, &b[off], 4);
  return v;
}

// A sound file of 128 KB clusters whose map then has its free list emptied: every cluster
// it counts (16384, most of them past the end of the file) reads as in use.
std::vector<uint8_t> MapWithoutFreeClusters(DWORD mode) {
  auto *lb = new zeltest::MemLockBytes();
  IStorage *stg = nullptr;
  EXPECT_EQ(
      ZELStgCreateStorageOnLockBytes(lb, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | mode, 17, &stg),
      S_OK);
  qv::testing::WriteStream(stg, u"S", "hello");
  stg->Release();
  std::vector<uint8_t> bytes = lb->data;
  lb->Release();
  const uint32_t sel = Get32(bytes, 148) & 1;
  const uint32_t count = Get32(bytes, 156 + 4 * sel);
  const size_t map = (Get32(bytes, 172 + 4 * sel) - 2) * size_t{1 << 17} + 512;
  EXPECT_EQ(count, 16384u);
  for (uint32_t c = 0; c < count; ++c) {
    const size_t at = map + 8 * size_t{c};
    if (c == 0) {
      Put32(bytes, at, 0);
    } else if (Get32(bytes, at + 4) & 0x80000000u) {
      Put32(bytes, at, 0);
      Put32(bytes, at + 4, 0);
    }
  }
  return bytes;
}

}  // namespace

TEST(CompoundDamaged, MapCountingClustersPastTheFileEndIsNotWrittenThere) {
  // Opened for writing and committed, the map needs a new run after its last cluster, some
  // 2 GB into a file of under 1 MB: the commit is refused and the file stays as it was.
  for (DWORD mode : {DWORD{0}, DWORD{STGM_TRANSACTED}}) {
    const std::vector<uint8_t> bytes = MapWithoutFreeClusters(mode);
    ASSERT_LT(bytes.size(), 1u << 20);
    auto run = qv::testing::RunBounded([&] {
      auto *lb = new zeltest::MemLockBytes(bytes);
      IStorage *stg = nullptr;
      int result = 0;
      if (ZELStgOpenStorageOnLockBytes(lb, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | mode, 0, &stg) !=
          S_OK)
        result = 2;
      else if (stg->Commit(STGC_DEFAULT) != STG_E_DOCFILECORRUPT)
        result = 3;
      if (stg) stg->Release();  // the commit on release is refused the same way
      if (result == 0 && lb->data != bytes) result = 4;
      lb->Release();
      return result;
    });
    EXPECT_TRUE(run.Clean({})) << "mode " << mode << ": " << run.Describe();
  }
}

TEST(CompoundDamaged, SoundMapCountingFreeClustersPastTheFileEndStillCommits) {
  // A new file's map counts free clusters the file does not reach. Opened again, it takes
  // them for a stream grown without writing (they stay past the end) and for written data,
  // needs a larger map in a new run past them, and commits.
  const DWORD rw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  for (bool write : {false, true}) {
    auto *lb = new zeltest::MemLockBytes();
    IStorage *stg = nullptr;
    ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, rw, 0, &stg), S_OK);
    qv::testing::WriteStream(stg, u"Keep", "kept");
    stg->Release();
    const uint32_t counted = Get32(lb->data, 156 + 4 * (Get32(lb->data, 148) & 1));
    ASSERT_LT(lb->data.size(), uint64_t{counted} * 1024 / 4);
    ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, rw, 0, &stg), S_OK);
    std::string want(300 * 1024, write ? 'n' : '\0');
    IStream *s = nullptr;
    ASSERT_EQ(stg->CreateStream(u"New", rw, 0, 0, &s), S_OK);
    if (write) {
      ASSERT_EQ(s->Write(want.data(), static_cast<ULONG>(want.size()), nullptr), S_OK);
    } else {
      ULARGE_INTEGER size;
      size.QuadPart = want.size();
      ASSERT_EQ(s->SetSize(size), S_OK);
    }
    s->Release();
    EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK) << write;
    stg->Release();
    EXPECT_GT(Get32(lb->data, 156 + 4 * (Get32(lb->data, 148) & 1)), counted);
    ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
    EXPECT_EQ(qv::testing::ReadStream(stg, u"Keep"), "kept");
    EXPECT_TRUE(qv::testing::ReadStream(stg, u"New") == want) << write;
    stg->Release();
    lb->Release();
  }
}

namespace {

// The names of the elements of storage, in table order.
std::vector<std::u16string> Names(IStorage *storage) {
  std::vector<std::u16string> names;
  CComPtr<IEnumSTATSTG> e;
  if (FAILED(storage->EnumElements(0, nullptr, 0, &e.p)) || !e) return names;
  for (STATSTG st{}; e->Next(1, &st, nullptr) == S_OK;) {
    names.emplace_back(st.pwcsName);
    CoTaskMemFree(st.pwcsName);
  }
  return names;
}

}  // namespace

// A recording whose settings hold an element named "ChannelSettings " (a trailing space): the
// name is its own, found by its own spelling only, and every element opens and reads.
TEST(CompoundDamaged, ANameWithATrailingSpaceIsNoOtherName) {
  const auto bytes = qv::testing::ReadFileBytes(
      QV_SOURCE_DIR "/storage/tests/data/fuzz/global-overread-NamesEqual-trailing-space-name.zeltvo");
  ASSERT_FALSE(bytes.empty());
  // Opened read-only, transacted and direct, every element walked.
  auto run = qv::testing::RunBounded(
      [&] { return zeltest::FuzzOpenAndWalk(bytes.data(), bytes.size()) == 3 ? 0 : 1; });
  EXPECT_TRUE(run.Clean({})) << run.Describe();
  auto *lb = new zeltest::MemLockBytes();
  lb->data = bytes;
  CComPtr<IStorage> root, settings;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, STGM_READ | STGM_SHARE_DENY_WRITE, 0, &root.p), S_OK);
  lb->Release();
  ASSERT_EQ(root->OpenStorage(u"Settings", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                              &settings.p),
            S_OK);
  const auto names = Names(settings);
  ASSERT_NE(std::find(names.begin(), names.end(), u"ChannelSettings "), names.end());
  const bool plain = std::find(names.begin(), names.end(), u"ChannelSettings") != names.end();
  CComPtr<IStream> spaced, exact;
  EXPECT_EQ(settings->OpenStream(u"ChannelSettings ", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                 &spaced.p),
            S_OK);
  spaced.Release();
  EXPECT_EQ(settings->OpenStream(u"ChannelSettings", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                 &exact.p),
            plain ? S_OK : STG_E_FILENOTFOUND);
}
