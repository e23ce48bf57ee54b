// A process killed during transacted commits leaves a file that opens with one whole
// committed state.
// The storage headers come first: <fcntl.h> defines LOCK_WRITE as a macro.
#include "platform/com/cfb_internal.h"
#include "platform/com/refcount.h"
#include "platform/com/tests/cfb_test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>

namespace {

using cfbtest::GetStream;
using cfbtest::Pattern;
using cfbtest::PutStream;

// A forked child commits numbered generations of one small tree to a compound file until it is
// killed, and the parent then reopens the file and demands that it hold one generation whole.
// WriteGeneration and CheckGeneration derive names, sizes and bytes from the same formulas, so a
// change to one must be made in the other. The kill comes either from KillingLockBytes at a
// counted write or from the parent after a delay. Generation 0 is written and released before the
// fork, so a child killed before its first commit still leaves a state that can be checked.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The content of generation g.
HRESULT WriteGeneration(IStorage *root, uint32_t g) {
  std::vector<uint8_t> gen(4);
  std::memcpy(gen.data(), &g, 4);
  if (HRESULT hr = PutStream(root, u"Gen", gen); FAILED(hr)) return hr;
  // The size wanders between 20000 and 28999 bytes: g = 17 gives 28789 and g = 18 gives 20306, so
  // a commit may have to shrink the stream as well as grow it.
  if (HRESULT hr = PutStream(root, u"Big", Pattern(20000 + (g * 517) % 9000, g)); FAILED(hr))
    return hr;
  if (HRESULT hr = PutStream(root, u"Small", Pattern(100 + g % 50, g + 1000)); FAILED(hr))
    return hr;
  if (g % 2) {
    // The previous even generation left this stream, so finding it after an odd commit shows that
    // two states were mixed.
    root->DestroyElement(u"Even");
  } else if (HRESULT hr = PutStream(root, u"Even", Pattern(g * 10, g + 3000)); FAILED(hr)) {
    return hr;
  }
  IStorage *sub = nullptr;
  HRESULT hr =
      root->OpenStorage(u"Sub", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
  if (hr == STG_E_FILENOTFOUND) hr = root->CreateStorage(u"Sub", kCreate, 0, 0, &sub);
  if (FAILED(hr)) return hr;
  hr = PutStream(sub, u"Inner", Pattern(3000 + g * 7, g + 2000));
  sub->Release();
  return hr;
}

// Empty text when the file holds generation *g completely.
std::string CheckGeneration(const std::u16string &path, uint32_t *g) {
  IStorage *root = nullptr;
  HRESULT hr =
      StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root);
  if (FAILED(hr)) return "open failed " + std::to_string(hr);
  std::vector<uint8_t> d;
  std::string err;
  auto expect = [&](IStorage *s, const char16_t *name, const std::vector<uint8_t> &want) {
    std::vector<uint8_t> got;
    HRESULT r = GetStream(s, name, &got);
    if (FAILED(r) || got != want) err += qv::Utf16ToUtf8(name) + " differs; ";
  };
  if (FAILED(GetStream(root, u"Gen", &d)) || d.size() != 4) {
    root->Release();
    return "no generation";
  }
  // From here the caller's g is set; on the earlier returns it keeps the value it came with.
  std::memcpy(g, d.data(), 4);
  expect(root, u"Big", Pattern(20000 + (*g * 517) % 9000, *g));
  expect(root, u"Small", Pattern(100 + *g % 50, *g + 1000));
  IStream *even = nullptr;
  hr = root->OpenStream(u"Even", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &even);
  // This open just tests for presence; it is exclusive, so it is released before expect opens the
  // stream again.
  if (even) even->Release();
  if (*g % 2) {
    if (hr != STG_E_FILENOTFOUND) err += "Even present; ";
  } else {
    expect(root, u"Even", Pattern(*g * 10, *g + 3000));
  }
  IStorage *sub = nullptr;
  if (FAILED(
          root->OpenStorage(u"Sub", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub))) {
    err += "no Sub; ";
  } else {
    expect(sub, u"Inner", Pattern(3000 + *g * 7, *g + 2000));
    sub->Release();
  }
  root->Release();
  return err;
}

// Lock bytes over a file that kill the process at the n-th write, after writing a random
// part of it (a torn write; the header write at offset 0 is one sector and is not torn).
class KillingLockBytes final : public qv::ImmortalObject<ILockBytes> {
 public:
  KillingLockBytes(int fd, int killAt, uint32_t seed) : fd_(fd), killAt_(killAt), rng_(seed) {}
  STDMETHODIMP QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ReadAt(ULARGE_INTEGER off, void *pv, ULONG cb, ULONG *pcbRead) override {
    ssize_t n = pread(fd_, pv, cb, static_cast<off_t>(off.QuadPart));
    if (pcbRead) *pcbRead = n > 0 ? static_cast<ULONG>(n) : 0;
    return n < 0 ? STG_E_READFAULT : S_OK;
  }
  STDMETHODIMP WriteAt(ULARGE_INTEGER off, const void *pv, ULONG cb, ULONG *pcbWritten) override {
    // WriteAt and SetSize share this count, so the kill can also fall on a change of file size.
    if (++writes_ == killAt_) {
      if (off.QuadPart != 0 && cb > 0) {
        // The torn part is 0 to cb - 1 bytes, so the killing write is never complete. What pwrite
        // has handed to the kernel outlives the process.
        ssize_t r = pwrite(fd_, pv, rng_() % cb, static_cast<off_t>(off.QuadPart));
        (void)r;
      }
      raise(SIGKILL);
    }
    ssize_t n = pwrite(fd_, pv, cb, static_cast<off_t>(off.QuadPart));
    if (pcbWritten) *pcbWritten = n > 0 ? static_cast<ULONG>(n) : 0;
    return n == static_cast<ssize_t>(cb) ? S_OK : STG_E_WRITEFAULT;
  }
  STDMETHODIMP Flush() override { return fsync(fd_) == 0 ? S_OK : STG_E_WRITEFAULT; }
  STDMETHODIMP SetSize(ULARGE_INTEGER cb) override {
    if (++writes_ == killAt_) raise(SIGKILL);
    return ftruncate(fd_, static_cast<off_t>(cb.QuadPart)) == 0 ? S_OK : STG_E_WRITEFAULT;
  }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP Stat(STATSTG *st, DWORD) override {
    std::memset(st, 0, sizeof *st);
    st->type = STGTY_LOCKBYTES;
    st->cbSize.QuadPart = static_cast<uint64_t>(lseek(fd_, 0, SEEK_END));
    return S_OK;
  }

 private:
  int fd_;
  int writes_ = 0;
  int killAt_;
  std::mt19937 rng_;
};

// Child: commit generations 1..40 in one transacted session.
[[noreturn]] void CommitForever(const std::u16string &path, bool viaLockBytes, int killAt,
                                uint32_t seed) {
  IStorage *root = nullptr;
  KillingLockBytes *lb = nullptr;
  const DWORD mode = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  if (viaLockBytes) {
    int fd = open(qv::Utf16ToUtf8(path).c_str(), O_RDWR);
    if (fd < 0) _exit(2);
    lb = new KillingLockBytes(fd, killAt, seed);
    if (FAILED(StgOpenStorageOnILockBytes(lb, nullptr, mode, nullptr, 0, &root))) _exit(3);
  } else if (FAILED(StgOpenStorage(path.c_str(), nullptr, mode, nullptr, 0, &root))) {
    _exit(3);
  }
  for (uint32_t g = 1; g <= 40; ++g) {
    // Transacted mode holds the writes of a generation back until this one Commit, and a failed
    // write skips it.
    if (FAILED(WriteGeneration(root, g)) || FAILED(root->Commit(STGC_DEFAULT))) _exit(4);
  }
  // _exit runs no destructors or exit handlers, so the child does not tear down the TempDir and
  // test state copied by fork.
  _exit(0);
}

TEST(CfbCrash, KilledDuringCommitLeavesACommittedState) {
  cfbtest::TempDir dir;
  std::mt19937 rng(20261219);
  const int kRuns = 24;
  int killedMidway = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto path = dir.WFile("crash" + std::to_string(run) + ".cfb");
    IStorage *root = nullptr;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreate, 0, &root), S_OK);
    ASSERT_EQ(WriteGeneration(root, 0), S_OK);
    root->Release();

    bool viaLockBytes = run % 3 != 0;
    // When the child makes fewer writes than killAt it finishes all 40 commits and exits 0, which
    // the status check below accepts.
    int killAt = 1 + static_cast<int>(rng() % 150);
    uint32_t seed = rng();
    long delayUs = static_cast<long>(rng() % 40000);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) CommitForever(path, viaLockBytes, killAt, seed);
    if (!viaLockBytes) {
      // At most 39999 * 1000 ns, below the one second that tv_nsec must stay under.
      timespec ts{0, delayUs * 1000};
      nanosleep(&ts, nullptr);
      // A child that has already exited stays a zombie until waitpid, so the pid still names it
      // and its status is kept.
      kill(pid, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status))
      ++killedMidway;
    else
      ASSERT_EQ(WEXITSTATUS(status), 0) << "child failed in run " << run;
    uint32_t g = ~0u;
    EXPECT_EQ(CheckGeneration(path, &g), "") << "run " << run << " generation " << g;
    EXPECT_LE(g, 40u);
  }
  // At least 13 of the 24 runs must end by the signal, or the test has shown little about
  // interrupted commits.
  EXPECT_GT(killedMidway, kRuns / 2);
}

}  // namespace
