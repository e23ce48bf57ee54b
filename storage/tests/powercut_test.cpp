// The compound file after a power cut at any moment of a session: a transacted commit leaves
// the old or the new state, direct mode the state of its last commit that returned; and a
// save through a temporary file and a rename leaves the old or the new document.
// QV_POWERCUT_CUTS raises the number of cuts of each protocol (the long run outside CI).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "platform/testing/powercut.h"
#include "storage/tests/stgtest_util.h"

using namespace zeltest;
using qv::testing::PowerCutCount;
using qv::testing::PowerCutLockBytes;
using qv::testing::PowerSupply;

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kTx = kRW | STGM_TRANSACTED | STGM_NOSCRATCH;
constexpr uint64_t kSeed = 20261219;

using Image = std::vector<uint8_t>;

uint64_t CutSeed(int step, int cut) {
  return kSeed * 1000003u + static_cast<uint64_t>(step) * 100003u + static_cast<uint64_t>(cut);
}

IStorage *OpenSub(IStorage *root, const OLECHAR *name) {
  IStorage *s = nullptr;
  if (FAILED(root->OpenStorage(name, nullptr, kRW, nullptr, 0, &s))) {
    EXPECT_EQ(root->CreateStorage(name, kRW, 0, 0, &s), S_OK);
  }
  return s;
}

void Resize(IStorage *stg, const OLECHAR *name, uint64_t size) {
  IStream *s = nullptr;
  ASSERT_EQ(stg->OpenStream(name, nullptr, kRW, 0, &s), S_OK);
  ULARGE_INTEGER sz;
  sz.QuadPart = size;
  EXPECT_EQ(s->SetSize(sz), S_OK);
  s->Release();
}

// The changes of session step, over the tree FillTree makes: rewrites, a growth that moves
// the cluster map, shrinks, renames, destroyed elements and new sub-storages.
void Change(IStorage *root, int step) {
  Tree ignored;
  switch (step % 5) {
    case 0:
      FillTree(root, step, &ignored);
      break;
    case 1:  // hundreds of new clusters: the map outgrows its run
      WriteStream(root, u"Big", std::string(150000 + step * 4099, static_cast<char>('A' + step)));
      FillTree(root, step, &ignored);
      break;
    case 2: {  // the file shrinks
      root->DestroyElement(u"Big");
      Resize(root, u"Top", 10);
      IStorage *s = OpenSub(root, u"Sub1");
      Resize(s, u"Stream2", 3);
      s->Release();
      break;
    }
    case 3: {
      EXPECT_EQ(root->RenameElement(u"Sub0", u"Moved"), S_OK);
      IStorage *s = OpenSub(root, u"Sub2");
      EXPECT_EQ(s->DestroyElement(u"Stream1"), S_OK);
      IStorage *inner = OpenSub(s, u"Inner");
      WriteStream(inner, u"Deep", Content(step, 50));
      inner->Release();
      s->Release();
      break;
    }
    default:
      EXPECT_EQ(root->RenameElement(u"Moved", u"Sub0"), S_OK);
      EXPECT_EQ(root->DestroyElement(u"Sub2"), S_OK);
      WriteStream(root, u"Top", Content(step, 99));
      break;
  }
}

// Opens base on a disk fed by power, applies step, commits and closes.
PowerCutLockBytes *RunSession(const Image &base, std::shared_ptr<PowerSupply> power, int step,
                              DWORD mode) {
  auto *lb = new PowerCutLockBytes(std::move(power), base);
  IStorage *stg = nullptr;
  EXPECT_EQ(ZELStgOpenStorageOnLockBytes(lb, mode, 0, &stg), S_OK);
  if (!stg) return lb;
  Change(stg, step);
  EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
  return lb;
}

// The tree of an image; nullopt when it does not open.
std::optional<Tree> TreeOf(const Image &image, HRESULT *hr) {
  auto *lb = new PowerCutLockBytes(std::make_shared<PowerSupply>(), image);
  IStorage *stg = nullptr;
  *hr = ZELStgOpenStorageOnLockBytes(lb, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stg);
  lb->Release();
  if (FAILED(*hr)) return std::nullopt;
  Tree t = ReadTree(stg);
  stg->Release();
  return t;
}

Image NewFile() {
  auto *lb = new PowerCutLockBytes(std::make_shared<PowerSupply>());
  IStorage *stg = nullptr;
  EXPECT_EQ(ZELStgCreateStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  Tree want;
  FillTree(stg, 1, &want);
  EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
  Image image = lb->Durable();
  lb->Release();
  return image;
}

// A session's clean run: the image it leaves and the moments of its events.
struct Session {
  Image before, after;
  uint64_t events = 0;
  std::vector<uint64_t> flushes;
};

Session CleanRun(const Image &base, int step, DWORD mode) {
  auto power = std::make_shared<PowerSupply>();
  PowerCutLockBytes *lb = RunSession(base, power, step, mode);
  Session s{base, lb->Durable(), power->Events(), power->Flushes()};
  EXPECT_EQ(lb->PendingCount(), 0u) << "step " << step << ": a commit left unflushed writes";
  lb->Release();
  return s;
}

// The cut of number k of a session: before and after each flush first, then after the
// last event, then seeded random moments.
uint64_t CutMoment(const Session &s, int k, std::mt19937_64 &rng) {
  const size_t fixed = s.flushes.size() * 2;
  if (static_cast<size_t>(k) < fixed) return s.flushes[k / 2] + k % 2;
  if (static_cast<size_t>(k) == fixed) return s.events + 1;
  return 1 + rng() % (s.events + 1);
}

// The disk after a cut at moment cutAt of session step, drawn with seed.
Image CutImage(const Session &s, int step, DWORD mode, uint64_t cutAt, uint64_t seed,
               int ignoredFlush = 0) {
  auto power = std::make_shared<PowerSupply>(cutAt);
  auto *lb = new PowerCutLockBytes(power, s.before);
  lb->SetIgnoredFlush(ignoredFlush);
  IStorage *stg = nullptr;
  EXPECT_EQ(ZELStgOpenStorageOnLockBytes(lb, mode, 0, &stg), S_OK);
  if (stg) {
    Change(stg, step);
    EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    stg->Release();
  }
  Image image = lb->Recover(seed);
  lb->Release();
  return image;
}

constexpr int kSteps = 10;

}  // namespace

TEST(CompoundPowerCut, TransactedCommitLeavesTheOldOrTheNewState) {
  const int cuts = PowerCutCount(400);
  Image base = NewFile();
  int sawOld = 0, sawNew = 0, ran = 0;
  for (int step = 0; step < kSteps; ++step) {
    const Session s = CleanRun(base, step, kTx);
    HRESULT hr;
    const auto oldTree = TreeOf(s.before, &hr), newTree = TreeOf(s.after, &hr);
    ASSERT_TRUE(oldTree && newTree) << "step " << step;
    ASSERT_NE(*oldTree, *newTree) << "step " << step;
    ASSERT_GE(s.flushes.size(), 2u) << "step " << step;
    std::mt19937_64 rng(CutSeed(step, -1));
    const int share = cuts / kSteps + (step < cuts % kSteps);
    for (int k = 0; k < share; ++k, ++ran) {
      const uint64_t cutAt = CutMoment(s, k, rng), seed = CutSeed(step, k);
      const auto t = TreeOf(CutImage(s, step, kTx, cutAt, seed), &hr);
      ASSERT_EQ(hr, S_OK) << "step " << step << " cut before event " << cutAt << " seed " << seed;
      if (*t == *oldTree)
        ++sawOld;
      else if (*t == *newTree)
        ++sawNew;
      else
        FAIL() << "step " << step << " cut before event " << cutAt << " seed " << seed
               << ": neither the old nor the new state";
    }
    base = s.after;
  }
  EXPECT_EQ(ran, cuts);
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

// The simulation finds a missing barrier: without the flush between the new tables and the
// header that names them, some cut leaves a state that is neither.
TEST(CompoundPowerCut, AMissingFlushIsFound) {
  const Image base = NewFile();
  int bad = 0;
  for (int step = 0; step < 3 && !bad; ++step) {
    const Session s = CleanRun(base, step, kTx);
    HRESULT hr;
    const auto oldTree = TreeOf(s.before, &hr), newTree = TreeOf(s.after, &hr);
    for (int k = 0; k < 64 && !bad; ++k) {
      const auto t = TreeOf(CutImage(s, step, kTx, s.flushes[1], CutSeed(step, k), 1), &hr);
      if (!t || (*t != *oldTree && *t != *newTree)) ++bad;
    }
  }
  EXPECT_GT(bad, 0);
}

// Direct mode writes the elements in place and keeps one copy of the header, so it promises
// less: a commit that returned has put its state on disk for good, and a cut before any
// write of a session leaves the state before it. A cut inside a session may leave any mix
// of the two; the file then opens or fails with an error, and reading it never crashes.
TEST(CompoundPowerCut, DirectModeKeepsEachReturnedCommit) {
  const int cuts = PowerCutCount(300);
  Image base = NewFile();
  int opened = 0, ran = 0;
  for (int step = 0; step < kSteps; ++step) {
    const Session s = CleanRun(base, step, kRW);
    HRESULT hr;
    const auto oldTree = TreeOf(s.before, &hr), newTree = TreeOf(s.after, &hr);
    ASSERT_TRUE(oldTree && newTree) << "step " << step;
    ASSERT_FALSE(s.flushes.empty()) << "step " << step;
    // Just after the commit's flush, and after everything.
    for (uint64_t cutAt : {s.flushes.back() + 1, s.events + 1}) {
      const auto t = TreeOf(CutImage(s, step, kRW, cutAt, CutSeed(step, 0)), &hr);
      ASSERT_TRUE(t) << "step " << step << " cut before event " << cutAt;
      EXPECT_EQ(*t, *newTree) << "step " << step << " cut before event " << cutAt;
    }
    const auto first = TreeOf(CutImage(s, step, kRW, 1, CutSeed(step, 0)), &hr);
    ASSERT_TRUE(first) << "step " << step;
    EXPECT_EQ(*first, *oldTree) << "step " << step;
    std::mt19937_64 rng(CutSeed(step, -1));
    const int share = cuts / kSteps + (step < cuts % kSteps);
    for (int k = 0; k < share; ++k, ++ran) {
      const uint64_t cutAt = 1 + rng() % (s.events + 1), seed = CutSeed(step, k);
      if (TreeOf(CutImage(s, step, kRW, cutAt, seed), &hr)) ++opened;
    }
    base = s.after;
  }
  EXPECT_EQ(ran, cuts);
  EXPECT_GT(opened, 0);
}
