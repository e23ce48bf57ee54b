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
using qv::testing::RunWithCut;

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

// Opens the file in mode, applies step and commits, commits times (steps step, step + 1,
// ...), and closes.
qv::testing::PowerCutSession Session(int step, DWORD mode, int commits = 1) {
  return [step, mode, commits](ILockBytes *lb) {
    IStorage *stg = nullptr;
    EXPECT_EQ(ZELStgOpenStorageOnLockBytes(lb, mode, 0, &stg), S_OK);
    if (!stg) return;
    for (int c = 0; c < commits; ++c) {
      Change(stg, step + c);
      EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    }
    stg->Release();
  };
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

constexpr int kSteps = 10;

// Cuts inside each of kSteps sessions in mode, cuts in all; each run starts from the last.
template <class Check>
void CutSessions(DWORD mode, int cuts, Check check) {
  Image base = NewFile();
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("session " + std::to_string(step));
    const auto session = Session(step, mode);
    const qv::testing::PowerCutRun run = qv::testing::RunWithoutCut(base, session);
    ASSERT_EQ(run.unflushed, 0u) << "the session left writes unflushed";
    check(run, session, cuts / kSteps + (step < cuts % kSteps), CutSeed(step, 0));
    if (::testing::Test::HasFatalFailure()) return;
    base = run.after;
  }
}

}  // namespace

TEST(CompoundPowerCut, TransactedCommitLeavesTheOldOrTheNewState) {
  const int cuts = PowerCutCount(400);
  qv::testing::PowerCutTally tally;
  CutSessions(kTx, cuts, [&](const auto &run, const auto &session, int share, uint64_t seed) {
    ASSERT_EQ(run.flushes.size(), 2u);
    qv::testing::ExpectOldOrNew(run, session, TreeOf, share, seed, &tally);
  });
  EXPECT_EQ(tally.cuts, cuts);
  RecordProperty("old", tally.sawOld);
  RecordProperty("new", tally.sawNew);
  EXPECT_GT(tally.sawOld, 0);
  EXPECT_GT(tally.sawNew, 0);
}

// Commits after the first in one session reuse the clusters the first one let go.
TEST(CompoundPowerCut, CommitsOfOneSessionEachLeaveAWholeState) {
  const int cuts = PowerCutCount(300);
  qv::testing::PowerCutTally tally;
  Image base = NewFile();
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("session " + std::to_string(step));
    const auto session = Session(3 * step, kTx, 3);
    const auto run = qv::testing::RunWithoutCut(base, session);
    ASSERT_EQ(run.flushes.size(), 6u);
    std::vector<Image> between;
    for (int c = 1; c < 3; ++c)
      between.push_back(qv::testing::RunWithoutCut(base, Session(3 * step, kTx, c)).after);
    qv::testing::ExpectOldOrNew(run, session, TreeOf, cuts / kSteps + (step < cuts % kSteps),
                                CutSeed(step, 0), &tally, between);
    if (HasFatalFailure()) return;
    base = run.after;
  }
  EXPECT_EQ(tally.cuts, cuts);
  RecordProperty("old", tally.sawOld);
  RecordProperty("between", tally.sawBetween);
  RecordProperty("new", tally.sawNew);
  EXPECT_GT(tally.sawBetween, 0);
  EXPECT_GT(tally.sawNew, 0);
}

// The simulation finds a missing barrier: without the flush between the new tables and the
// header that names them, some cut leaves a state that is neither.
TEST(CompoundPowerCut, AMissingFlushIsFound) {
  const Image base = NewFile();
  int bad = 0;
  for (int step = 0; step < 3 && !bad; ++step) {
    const auto session = Session(step, kTx);
    const auto run = qv::testing::RunWithoutCut(base, session);
    HRESULT hr;
    const auto oldTree = TreeOf(run.before, &hr), newTree = TreeOf(run.after, &hr);
    for (int k = 0; k < 64 && !bad; ++k) {
      const auto t = TreeOf(RunWithCut(run, session, run.flushes[1], CutSeed(step, k), 1), &hr);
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
  int opened = 0, ran = 0;
  CutSessions(kRW, cuts, [&](const auto &run, const auto &session, int share, uint64_t seed) {
    HRESULT hr;
    const auto oldTree = TreeOf(run.before, &hr), newTree = TreeOf(run.after, &hr);
    ASSERT_TRUE(oldTree && newTree);
    ASSERT_FALSE(run.flushes.empty());
    // Just after the commit's flush, and after everything.
    for (uint64_t cutAt : {run.flushes.back() + 1, run.events + 1}) {
      const auto t = TreeOf(RunWithCut(run, session, cutAt, seed), &hr);
      ASSERT_TRUE(t) << "cut before event " << cutAt;
      EXPECT_EQ(*t, *newTree) << "cut before event " << cutAt;
    }
    const auto first = TreeOf(RunWithCut(run, session, 1, seed), &hr);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, *oldTree);
    std::mt19937_64 rng(seed);
    for (int k = 0; k < share; ++k, ++ran) {
      const uint64_t cutAt = 1 + rng() % (run.events + 1);
      if (TreeOf(RunWithCut(run, session, cutAt, seed + k), &hr)) ++opened;
    }
  });
  EXPECT_EQ(ran, cuts);
  EXPECT_GT(opened, 0);
  RecordProperty("opened", opened);
}

namespace {

// A folder on the simulated disk. Creates and renames change its names at once; they reach
// the disk in the order sent when the folder is synced, and at a cut a seeded number of
// the first of those not synced do. Each file is its own power-cut lock bytes.
class Folder {
 public:
  explicit Folder(std::shared_ptr<PowerSupply> power) : m_power(std::move(power)) {}
  ~Folder() {
    for (auto *f : m_files) f->Release();
  }
  // A file already on disk.
  void Put(const std::string &name, Image image) {
    m_files.push_back(new PowerCutLockBytes(m_power, std::move(image)));
    m_durable[name] = m_names[name] = m_files.size() - 1;
  }
  // A new empty file under name; the folder keeps a reference.
  ILockBytes *Create(const std::string &name) {
    m_files.push_back(new PowerCutLockBytes(m_power));
    m_names[name] = m_files.size() - 1;
    Changed();
    return m_files.back();
  }
  // Replaces to.
  void Rename(const std::string &from, const std::string &to) {
    auto it = m_names.find(from);
    ASSERT_NE(it, m_names.end());
    m_names[to] = it->second;
    m_names.erase(from);
    Changed();
  }
  void Sync() {
    if (m_power->Event(true)) {
      m_durable = m_names;
      m_pending.clear();
    }
  }
  // The image of name on the disk after a cut, drawn from seed; empty when it is not there.
  Image Recover(const std::string &name, uint64_t seed) const {
    std::mt19937_64 rng(seed);
    const size_t reached = rng() % (m_pending.size() + 1);
    const auto &names = reached ? m_pending[reached - 1] : m_durable;
    auto it = names.find(name);
    if (it == names.end()) return {};
    return m_files[it->second]->Recover(seed + 1 + it->second);
  }

 private:
  void Changed() {
    if (m_power->Event()) m_pending.push_back(m_names);
  }
  std::shared_ptr<PowerSupply> m_power;
  std::vector<PowerCutLockBytes *> m_files;
  std::map<std::string, size_t> m_names, m_durable;
  std::vector<std::map<std::string, size_t>> m_pending;  // the names after each change
};

enum class SaveOrder {
  kRight,              // the file's flush, then the rename, then the folder's sync
  kRenameBeforeFlush,  // the new name before the content is durable
  kNoFolderSync,       // a save that returns before its rename is durable
};

// Saves generation g as target: the whole file under a temporary name beside it, committed
// (which flushes it), renamed over the target, then the folder synced.
void Save(Folder &folder, const std::string &target, int g, SaveOrder order) {
  const std::string temp = target + ".tmp";
  ILockBytes *lb = folder.Create(temp);
  if (order == SaveOrder::kRenameBeforeFlush) folder.Rename(temp, target);
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  Tree want;
  FillTree(stg, g, &want);
  Change(stg, g);
  EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
  if (order != SaveOrder::kRenameBeforeFlush) folder.Rename(temp, target);
  if (order != SaveOrder::kNoFolderSync) folder.Sync();
}

struct SaveRun {
  int cuts = 0, bad = 0, sawOld = 0, sawNew = 0;
  std::string firstBad;
};

// Cuts a save of generation 2 over generation 1 cuts times, after the save returned too;
// with a right order every cut must leave the old or the new document.
SaveRun CutSaves(SaveOrder order, int cuts) {
  const Image oldImage = NewFile();
  HRESULT hr;
  const auto oldTree = TreeOf(oldImage, &hr);
  uint64_t events = 0;
  std::optional<Tree> newTree;
  {
    auto power = std::make_shared<PowerSupply>();
    Folder folder(power);
    folder.Put("doc.zeltvo", oldImage);
    Save(folder, "doc.zeltvo", 2, order);
    events = power->Events();
    newTree = TreeOf(folder.Recover("doc.zeltvo", 0), &hr);
  }
  SaveRun r;
  std::mt19937_64 rng(kSeed);
  for (int k = 0; k < cuts; ++k, ++r.cuts) {
    // Every moment first, then seeded ones; one past the last event is after the save.
    const uint64_t cutAt = k <= static_cast<int>(events) ? k + 1 : 1 + rng() % (events + 1);
    const uint64_t seed = kSeed + k;
    auto power = std::make_shared<PowerSupply>(cutAt);
    Folder folder(power);
    folder.Put("doc.zeltvo", oldImage);
    Save(folder, "doc.zeltvo", 2, order);
    const auto t = TreeOf(folder.Recover("doc.zeltvo", seed), &hr);
    const bool returned = cutAt > events;
    if (t && *t == *oldTree && !returned) {
      ++r.sawOld;
    } else if (t && newTree && *t == *newTree) {
      ++r.sawNew;
    } else if (r.bad++ == 0) {
      r.firstBad = "cut before event " + std::to_string(cutAt) + " of " + std::to_string(events) +
                   ", seed " + std::to_string(seed) + (t ? "" : ": does not open");
    }
  }
  return r;
}

}  // namespace

TEST(CompoundPowerCut, SaveByRenameLeavesTheOldOrTheNewDocument) {
  const int cuts = PowerCutCount(300);
  const SaveRun r = CutSaves(SaveOrder::kRight, cuts);
  EXPECT_EQ(r.bad, 0) << r.firstBad;
  EXPECT_EQ(r.cuts, cuts);
  RecordProperty("old", r.sawOld);
  RecordProperty("new", r.sawNew);
  EXPECT_GT(r.sawOld, 0);
  EXPECT_GT(r.sawNew, 0);
}

// The same cuts find a rename made before the content is durable, and a save that returns
// before the folder holds its rename (a cut after it leaves the old document).
TEST(CompoundPowerCut, SaveByRenameFindsMisplacedFlushes) {
  for (SaveOrder order : {SaveOrder::kRenameBeforeFlush, SaveOrder::kNoFolderSync}) {
    const SaveRun r = CutSaves(order, 200);
    EXPECT_GT(r.bad, 0) << "order " << static_cast<int>(order);
    RecordProperty(order == SaveOrder::kNoFolderSync ? "badWithoutFolderSync" : "badRenameFirst",
                   r.bad);
  }
}
