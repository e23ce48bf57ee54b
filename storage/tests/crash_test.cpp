// A transacted commit leaves the old or the new state: after a kill at any write, after a
// real kill at a random moment, and after an injected write failure at any write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "platform/testing/kernel_env.h"
#include "storage/testing/memlockbytes.h"
#include "storage/tests/stgtest_util.h"

using namespace zeltest;

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// The crash tests need transacted mode: it is the commit's switch from one complete state to the
// next that makes old or new the two possible outcomes.
constexpr DWORD kTx = kRW | STGM_TRANSACTED | STGM_NOSCRATCH;

// Must give the same keys and contents that FillTree writes and ReadTree returns for generation g:
// sub-storages end in a slash and have an empty value, and stream i of sub-storage d has content
// number d * 3 + i, so 0 to 8.
Tree ExpectedTree(int g) {
  Tree t;
  for (int d = 0; d < 3; ++d) {
    std::string sub = "Sub" + std::to_string(d);
    t[sub + "/"] = "";
    for (int i = 0; i < 3; ++i) t[sub + "/Stream" + std::to_string(i)] = Content(g, d * 3 + i);
  }
  t["Top"] = Content(g, 99);
  return t;
}

// Forwards to the file's lock bytes and kills the process at write number killAt.
class KillingLockBytes final : public qv::HeapObject<ILockBytes> {
 public:
  // Takes over the caller's reference to inner without adding one; the destructor gives it back.
  // Writes are numbered from 1, so killAt 0 matches none and gives a run without a kill.
  KillingLockBytes(ILockBytes *inner, int killAt) : m_inner(inner), m_killAt(killAt) {}
  ~KillingLockBytes() { m_inner->Release(); }
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (riid == IID_IUnknown || riid == IID_ILockBytes) {
      *ppv = static_cast<ILockBytes *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ReadAt(ULARGE_INTEGER o, void *pv, ULONG cb, ULONG *n) override {
    return m_inner->ReadAt(o, pv, cb, n);
  }
  // Counts just the calls to WriteAt; SetSize and Flush pass through without a number, so no kill
  // falls on them.
  STDMETHODIMP WriteAt(ULARGE_INTEGER o, const void *pv, ULONG cb, ULONG *n) override {
    if (++m_writes == m_killAt) {
      // Half of the write reaches the file, then the process dies.
      m_inner->WriteAt(o, pv, cb / 2, nullptr);
      // SIGKILL can't be caught, so no destructor or exit handler gets to tidy up the file.
      raise(SIGKILL);
    }
    return m_inner->WriteAt(o, pv, cb, n);
  }
  STDMETHODIMP Flush() override { return m_inner->Flush(); }
  STDMETHODIMP SetSize(ULARGE_INTEGER cb) override { return m_inner->SetSize(cb); }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *st, DWORD f) override { return m_inner->Stat(st, f); }
  int Writes() const { return m_writes; }

 private:
  ILockBytes *m_inner;
  int m_killAt;
  int m_writes = 0;
};

// Returns void because the ASSERT macros need it. STGM_CREATE replaces an existing file, which
// lets the loops below reset the same path before each run.
void MakeFile(const std::string &path, int g) {
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorage(ZEL::String::FromUtf8(path), kTx | STGM_CREATE,
                                ZEL::kStgNoDiskFullPrompt, &stg),
            S_OK);
  Tree want;
  FillTree(stg, g, &want);
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
}

// An open that fails gives an empty tree, so callers must look at hr before they compare trees.
Tree FileTree(const std::string &path, HRESULT *hr) {
  IStorage *stg = nullptr;
  *hr = ZELStgOpenStorage(ZEL::String::FromUtf8(path), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE,
                          nullptr, &stg);
  if (FAILED(*hr)) return {};
  Tree t = ReadTree(stg);
  stg->Release();
  return t;
}

// Opens the file through killing lock bytes, moves the tree to generation g and commits.
int CommitGeneration(const std::string &path, int g, int killAt) {
  ILockBytes *file =
      ZEL::CreateFileLockBytes(ZEL::String::FromUtf8(path), kRW, false, ZEL::kStgNoDiskFullPrompt);
  auto *lb = new KillingLockBytes(file, killAt);
  IStorage *stg = nullptr;
  if (FAILED(ZELStgOpenStorageOnLockBytes(lb, kTx, 0, &stg))) return -1;
  Tree want;
  FillTree(stg, g, &want);
  HRESULT hr = stg->Commit(STGC_DEFAULT);
  stg->Release();
  // Read after the storage's release, so writes made by that release are counted too; the local
  // reference keeps lb alive until then.
  int writes = lb->Writes();
  lb->Release();
  return SUCCEEDED(hr) ? writes : -1;
}

}  // namespace

// Kills a child process at a chosen write and lets the parent examine the file. Which state is
// found doesn't matter for a single run, but it must be the whole of generation 2 or the whole of
// generation 3.
TEST(CompoundCrash, KillAtAnyWriteLeavesOldOrNewState) {
  qv::testing::ScopedTempDir dir;
  const std::string path = dir.File("crash.zeltvo");
  MakeFile(path, 2);
  // A dry run on a copy counts the writes of one session.
  const std::string probe = dir.File("probe.zeltvo");
  MakeFile(probe, 2);
  // Generation 3 rewrites the streams in place, so the commit copies clusters on write.
  const int total = CommitGeneration(probe, 3, 0);
  ASSERT_GT(total, 5);
  // A fixed seed gives the same sequence of kill points on each execution, so a failure can be
  // repeated.
  std::mt19937 rng(20261219);
  const Tree oldTree = ExpectedTree(2), newTree = ExpectedTree(3);
  int sawOld = 0, sawNew = 0;
  const int runs = 48;
  for (int run = 0; run < runs; ++run) {
    MakeFile(path, 2);
    // The first and the last writes, then an even spread, then seeded random ones.
    int killAt;
    if (run < 4)
      killAt = run < 2 ? run + 1 : total - 3 + run;
    else if (run < 32)
      killAt = 1 + (run - 4) * total / 28;
    else
      killAt = static_cast<int>(rng() % (total + 2)) + 1;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      CommitGeneration(path, 3, killAt);
      // _exit leaves the child without running the exit handlers and test framework code inherited
      // from the parent.
      _exit(0);
    }
    int status = 0;
    // The child must be gone before the file is opened and before the next run replaces it.
    waitpid(pid, &status, 0);
    HRESULT hr;
    Tree t = FileTree(path, &hr);
    ASSERT_EQ(hr, S_OK) << "kill at write " << killAt;
    if (t == oldTree)
      ++sawOld;
    else if (t == newTree)
      ++sawNew;
    else
      FAIL() << "kill at write " << killAt << " left a mixed state";
  }
  // Both outcomes must turn up over the runs; otherwise the kill points would all lie on one side
  // of the switch and prove little.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

// Here the kill comes from outside at a moment not tied to a write, while the child commits one
// generation after the other. The parent can't know how far the child got, so it searches for the
// generation that fits.
TEST(CompoundCrash, RealKillAtRandomMomentsLeavesACommittedGeneration) {
  qv::testing::ScopedTempDir dir;
  const std::string path = dir.File("kill.zeltvo");
  std::mt19937 rng(7);
  for (int run = 0; run < 12; ++run) {
    MakeFile(path, 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      IStorage *stg = nullptr;
      if (FAILED(ZELStgOpenStorage(ZEL::String::FromUtf8(path), nullptr, kTx, nullptr,
                                   ZEL::kStgNoDiskFullPrompt, &stg)))
        _exit(2);
      Tree want;
      for (int g = 1; g < 100000; ++g) {
        FillTree(stg, g, &want);
        // This flag asks for no flush to disk. That suits the test, since the death of a process
        // doesn't lose data the kernel has already taken.
        stg->Commit(STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE);
      }
      _exit(0);
    }
    // Between 2 ms and just under 32 ms, so kills may fall in the child's start as well as in its
    // commits.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 30000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    HRESULT hr;
    Tree t = FileTree(path, &hr);
    ASSERT_EQ(hr, S_OK) << "run " << run;
    bool matched = false;
    for (int g = 0; g < 5000 && !matched; ++g)
      if (t["Top"] == Content(g, 99)) matched = t == ExpectedTree(g);
    EXPECT_TRUE(matched) << "run " << run;
  }
}

TEST(CompoundCrash, InjectedWriteFailureAtEachWriteKeepsTheOldState) {
  auto *seed = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(seed, kTx, 0, &stg), S_OK);
  Tree want;
  FillTree(stg, 1, &want);
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
  const std::vector<uint8_t> base = seed->data;
  seed->Release();
  const Tree oldTree = ExpectedTree(1), newTree = ExpectedTree(2);

  // Opens a copy of the bytes, so the look at the image adds nothing to the write count of the
  // session under test.
  auto imageTree = [](const std::vector<uint8_t> &bytes) {
    auto *lb = new MemLockBytes(bytes);
    IStorage *s = nullptr;
    EXPECT_EQ(ZELStgOpenStorageOnLockBytes(lb, STGM_READ, 0, &s), S_OK);
    Tree t = s ? ReadTree(s) : Tree{};
    if (s) s->Release();
    lb->Release();
    return t;
  };

  // Count the writes of one session (the tree's changes and the commit).
  int total = 0;
  {
    auto *lb = new MemLockBytes(base);
    ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
    FillTree(stg, 2, &want);
    ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
    total = lb->writes;
    stg->Release();
    lb->Release();
  }
  ASSERT_GT(total, 5);
  // Fails each write of the session in turn. The error has to reach the caller, the image must
  // still show the old tree, and the storage must be usable afterwards, by a second Commit or by
  // Revert.
  for (int k = 1; k <= total; ++k) {
    auto *lb = new MemLockBytes(base);
    ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
    // Armed after the open, so that opening the storage is not what fails.
    lb->failAt = k;
    // The session as a careful caller runs it: every write and sub-storage commit checked.
    HRESULT hr = S_OK;
    const DWORD mode = kRW;
    for (int d = 0; d < 3 && SUCCEEDED(hr); ++d) {
      std::u16string sub = u"Sub" + std::u16string(1, static_cast<char16_t>(u'0' + d));
      IStorage *s = nullptr;
      hr = stg->OpenStorage(sub.c_str(), nullptr, mode, nullptr, 0, &s);
      for (int i = 0; i < 3 && SUCCEEDED(hr); ++i) {
        std::u16string name = u"Stream" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        std::string c = Content(2, d * 3 + i);
        IStream *st = nullptr;
        hr = s->CreateStream(name.c_str(), STGM_CREATE | mode, 0, 0, &st);
        if (SUCCEEDED(hr)) {
          ULONG n = 0;
          hr = st->Write(c.data(), static_cast<ULONG>(c.size()), &n);
          st->Release();
        }
      }
      if (s) {
        // A sub-storage with a failed write isn't committed, but it is released in both cases, as
        // an open element would stand in the way of the Revert below.
        if (SUCCEEDED(hr)) hr = s->Commit(STGC_DEFAULT);
        s->Release();
      }
    }
    if (SUCCEEDED(hr)) {
      IStream *st = nullptr;
      std::string c = Content(2, 99);
      hr = stg->CreateStream(u"Top", STGM_CREATE | mode, 0, 0, &st);
      if (SUCCEEDED(hr)) {
        hr = st->Write(c.data(), static_cast<ULONG>(c.size()), nullptr);
        st->Release();
      }
    }
    // Separates the two ways on: if the session's own writes all succeeded, the changes are
    // complete and Commit can be repeated; if not, they are partial and have to be reverted.
    const bool sessionFailed = FAILED(hr);
    if (SUCCEEDED(hr)) hr = stg->Commit(STGC_DEFAULT);
    EXPECT_TRUE(FAILED(hr)) << "write " << k << " failed without an error";
    EXPECT_EQ(imageTree(lb->data), oldTree) << "write " << k;
    lb->failAt = 0;
    if (!sessionFailed) {
      // A commit that failed can be made again once the disk has room.
      EXPECT_EQ(stg->Commit(STGC_DEFAULT), S_OK) << "write " << k;
      EXPECT_EQ(imageTree(lb->data), newTree) << "write " << k;
    } else {
      EXPECT_EQ(stg->Revert(), S_OK) << "write " << k;
    }
    stg->Release();
    // Checked again after the release, which must not alter the state that Commit or Revert left
    // behind.
    EXPECT_EQ(imageTree(lb->data), sessionFailed ? oldTree : newTree) << "write " << k;
    lb->Release();
  }
}

TEST(CompoundCrash, FullDiskFailsClearlyAndKeepsTheFile) {
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  WriteStream(stg, u"Data", std::string(5000, 'd'));
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  stg->Release();
  const std::vector<uint8_t> good = lb->data;
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  // Room for 4096 more bytes, far less than the 100000 to be written, so the write starts and then
  // runs out of space.
  lb->limit = lb->data.size() + 4096;
  IStream *s = nullptr;
  ASSERT_EQ(stg->CreateStream(u"Data", STGM_CREATE | kRW, 0, 0, &s), S_OK);
  std::string big(100000, 'x');
  ULONG n = 0;
  EXPECT_EQ(s->Write(big.data(), static_cast<ULONG>(big.size()), &n), STG_E_MEDIUMFULL);
  // The count must show a partial write, so the caller can't take the stream for complete.
  EXPECT_LT(n, big.size());
  s->Release();
  ASSERT_EQ(stg->Revert(), S_OK);
  stg->Release();
  IStorage *again = nullptr;
  auto *copy = new MemLockBytes(lb->data);
  ASSERT_EQ(ZELStgOpenStorageOnLockBytes(copy, STGM_READ, 0, &again), S_OK);
  EXPECT_EQ(ReadStream(again, u"Data"), std::string(5000, 'd'));
  again->Release();
  copy->Release();
  lb->Release();
}

// Release returns a reference count and can't report an error. The storage must remember the
// failure of the sub-storage's commit and let the root's Commit return it, or the root would
// commit a tree without the late stream and report success.
TEST(CompoundCrash, FailedSubStorageReleaseStopsTheRootCommit) {
  auto *lb = new MemLockBytes();
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorageOnLockBytes(lb, kTx, 0, &stg), S_OK);
  Tree want;
  FillTree(stg, 1, &want);
  ASSERT_EQ(stg->Commit(STGC_DEFAULT), S_OK);
  IStorage *sub = nullptr;
  ASSERT_EQ(stg->OpenStorage(u"Sub0", nullptr, kRW, nullptr, 0, &sub), S_OK);
  WriteStream(sub, u"Late", "late");
  // Set after WriteStream, so the stream's own writes pass and the next write, made during the
  // release, is the one that fails.
  lb->failAt = lb->writes + 1;  // the table write of the release's commit fails
  sub->Release();
  lb->failAt = 0;
  // The injection is already switched off, so this error can come just from the remembered
  // failure.
  EXPECT_EQ(stg->Commit(STGC_DEFAULT), STG_E_WRITEFAULT);
  {
    auto *copy = new MemLockBytes(lb->data);
    IStorage *image = nullptr;
    ASSERT_EQ(ZELStgOpenStorageOnLockBytes(copy, STGM_READ, 0, &image), S_OK);
    EXPECT_EQ(ReadTree(image), ExpectedTree(1));
    image->Release();
    copy->Release();
  }
  // Revert clears the remembered failure along with the changes, and the storage reads as
  // generation 1 again.
  ASSERT_EQ(stg->Revert(), S_OK);
  EXPECT_EQ(ReadTree(stg), ExpectedTree(1));
  stg->Release();
  lb->Release();
}
