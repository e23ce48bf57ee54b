/*
 * Checks the file layer: opening, sharing, locking, reading and writing, replacing, searching, and
 * questions about volumes and identity. Most tests make a temporary folder, act through the wide
 * calls, and then look at the result through ordinary streams, so a mistake in the layer cannot
 * hide itself. Rules that must hold between processes are tested with child tests or forks, which
 * report through their exit status. Success is often qualified by the last error, so the order of
 * a call and the check after it matters: another call in between could change the code.
 */
#include <gtest/gtest.h>

#include <mntent.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/kernel_env.h"

using qv::testing::ScopedTempDir;

namespace {

// Opens with no security attributes and no template. Flags of 0 become FILE_ATTRIBUTE_NORMAL,
// while other flags are passed as they are. With the default disposition a missing file is
// created, so callers that expect a failure must name another one.
HANDLE Open(const std::u16string &p, DWORD access, DWORD share, DWORD disp = OPEN_ALWAYS,
            DWORD flags = 0) {
  return CreateFileW(p.c_str(), access, share, nullptr, disp, flags ? flags : FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Reads in binary so that sizes and bytes compare exactly. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the data is flushed and the file closed before the function
// returns. A stream left open could hide the content from the calls under test.
void WriteAll(const std::string &path, const std::string &data) {
  std::ofstream(path, std::ios::binary) << data;
}

}  // namespace

TEST(Files, DispositionsAndLastError) {
  ScopedTempDir dir;
  auto p = dir.WFile("a.bin");
  HANDLE h = Open(p, GENERIC_READ, 0, OPEN_EXISTING);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  h = Open(dir.WFile("nofolder/a.bin"), GENERIC_READ, 0, OPEN_EXISTING);
  // A missing folder on the way gives another code than a missing file in a folder that exists.
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  h = Open(p, GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A successful creation resets the code left by the failures above.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello", 5, &n, nullptr));
  EXPECT_EQ(n, 5u);
  CloseHandle(h);

  EXPECT_EQ(Open(p, GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

  // Opening an existing file this way succeeds and still sets ERROR_ALREADY_EXISTS; that is how a
  // caller tells opened from created.
  h = Open(p, GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 5);
  // A read-only handle cannot write.
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);

  // The same code comes with success here, but the old content is gone, as the size of 0 shows.
  h = Open(p, GENERIC_WRITE, 0, CREATE_ALWAYS);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 0);
  CloseHandle(h);
  // The value of a closed handle must be recognised as dead instead of closing something twice.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Files, ReadSeekTruncateAndTimes) {
  ScopedTempDir dir;
  HANDLE h = Open(dir.WFile("f"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  WriteFile(h, "0123456789", 10, &n, nullptr);
  LARGE_INTEGER d, pos;
  d.QuadPart = -4;
  // Four back from the end of ten bytes is position 6, which leaves exactly four bytes for a read
  // that asks for sixteen.
  ASSERT_TRUE(SetFilePointerEx(h, d, &pos, FILE_END));
  EXPECT_EQ(pos.QuadPart, 6);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(n, 4u);
  EXPECT_STREQ(buf, "6789");
  // Reading at the end gives 0 bytes and success.
  ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(n, 0u);
  // A seek before the start fails and leaves the position.
  d.QuadPart = -100;
  EXPECT_FALSE(SetFilePointerEx(h, d, &pos, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  d.QuadPart = 0;
  // A move by 0 from the current place only reports it: still 10, where the reads stopped.
  SetFilePointerEx(h, d, &pos, FILE_CURRENT);
  EXPECT_EQ(pos.QuadPart, 10);
  d.QuadPart = 3;
  SetFilePointerEx(h, d, nullptr, FILE_BEGIN);
  // The file ends at the current position, so this cuts it from 10 bytes to 3.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 3u);
  // Extending by seek + SetEndOfFile.
  d.QuadPart = 1 << 20;
  SetFilePointerEx(h, d, nullptr, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 1u << 20);
  EXPECT_TRUE(FlushFileBuffers(h));
  FILETIME c, a, w, now;
  ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
  GetSystemTimeAsFileTime(&now);
  // The difference is taken unsigned and then read as signed, so a write time slightly ahead of
  // the clock gives a small negative number and not a huge one.
  int64_t diff = static_cast<int64_t>(qv::FileTimeToU64(now) - qv::FileTimeToU64(w));
  EXPECT_LT(std::llabs(diff), 600LL * 10000000);  // within ten minutes
  // Positioned reads through OVERLAPPED leave the file pointer alone.
  OVERLAPPED ov{};
  // The first three bytes, 012, survived the cut and the later growth, so two bytes from offset 1
  // are 12.
  ov.u.s.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buf, 2, &n, &ov));
  EXPECT_EQ(std::string(buf, 2), "12");
  CloseHandle(h);
}

// Size and times in one call answer what the separate calls answer, and a closed handle
// fails leaving the outputs alone.
TEST(Files, SizeAndTimesInOneCall) {
  ScopedTempDir dir;
  HANDLE h = Open(dir.WFile("t.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "1234567", 7, &n, nullptr));
  FILETIME ft = qv::FileTimeFromUnix(1600000000, 1200);
  // A null creation time leaves that one unchanged; access and write time get the same value.
  ASSERT_TRUE(SetFileTime(h, nullptr, &ft, &ft));
  LARGE_INTEGER size{}, size2{};
  FILETIME c, a, w, c2, a2, w2;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
  ASSERT_TRUE(qv::GetFileSizeAndTimes(h, &size2, &c2, &a2, &w2));
  EXPECT_EQ(size2.QuadPart, 7);
  EXPECT_EQ(size2.QuadPart, size.QuadPart);
  EXPECT_EQ(qv::FileTimeToU64(c2), qv::FileTimeToU64(c));
  EXPECT_EQ(qv::FileTimeToU64(a2), qv::FileTimeToU64(a));
  EXPECT_EQ(qv::FileTimeToU64(w2), qv::FileTimeToU64(w));
  EXPECT_EQ(qv::FileTimeToU64(w2), qv::FileTimeToU64(ft));
  // Outputs that are not wanted may be null.
  EXPECT_TRUE(qv::GetFileSizeAndTimes(h, nullptr, nullptr, nullptr, &w2));
  CloseHandle(h);
  LARGE_INTEGER untouched{};
  // A marker value, so that a write on the failure path would be noticed.
  untouched.QuadPart = 42;
  EXPECT_FALSE(qv::GetFileSizeAndTimes(h, &untouched, &c2, nullptr, nullptr));
  EXPECT_EQ(untouched.QuadPart, 42);
}

// Each row: first open (access, share), second open (access, share), whether the second
// may open.
struct ShareCase {
  DWORD a1, s1, a2, s2;
  bool ok;
};

class ShareModes : public ::testing::TestWithParam<ShareCase> {};

// Sharing is checked in both directions: the second open's access must be allowed by the first
// one's share mode, and the access the first already has must be allowed by the second one's.
TEST_P(ShareModes, SecondOpenWithinProcess) {
  ScopedTempDir dir;
  auto p = dir.WFile("s");
  const auto &c = GetParam();
  HANDLE h1 = Open(p, c.a1, c.s1);
  ASSERT_NE(h1, INVALID_HANDLE_VALUE);
  HANDLE h2 = Open(p, c.a2, c.s2);
  if (c.ok) {
    EXPECT_NE(h2, INVALID_HANDLE_VALUE);
  } else {
    EXPECT_EQ(h2, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  if (h2 != INVALID_HANDLE_VALUE) CloseHandle(h2);
  CloseHandle(h1);
  // Once closed, anything opens.
  HANDLE h3 = Open(p, GENERIC_READ | GENERIC_WRITE, 0);
  // This holds for the refused rows too: a failed second open may leave no claim on the file
  // behind.
  EXPECT_NE(h3, INVALID_HANDLE_VALUE);
  CloseHandle(h3);
}

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
// In the row marked as denying the first's write, the second open wants only reading, which the
// first shares, but it shares only reading itself while the first holds write access, so it is
// refused. The next row also shares writing and opens.
INSTANTIATE_TEST_SUITE_P(
    Table, ShareModes,
    ::testing::Values(ShareCase{R, SR, R, SR, true}, ShareCase{R, 0, R, SR | SW, false},
                      ShareCase{R, SR, W, SR | SW, false}, ShareCase{R, SR | SW, W, SR | SW, true},
                      ShareCase{W, SR, R, SR, false},  // second denies the first's write
                      ShareCase{W, SR, R, SR | SW, true}, ShareCase{R | W, 0, R, SR | SW, false},
                      ShareCase{R, SR | SW, R | W, SR, true},
                      ShareCase{R | W, SR | SW, R, SR, false},
                      ShareCase{R | W, SR | SW, R | W, SR | SW, true}));

TEST(Files, OpenWithoutDataAccessIgnoresShareModes) {
  ScopedTempDir dir;
  auto p = dir.WFile("q");
  HANDLE h = Open(p, GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Access 0 asks for neither reading nor writing, so it opens although the first handle shares
  // nothing. It still answers questions such as the file times.
  HANDLE q = Open(p, 0, 0, OPEN_EXISTING);
  EXPECT_NE(q, INVALID_HANDLE_VALUE);
  FILETIME w;
  EXPECT_TRUE(GetFileTime(q, nullptr, nullptr, &w));
  CloseHandle(q);
  CloseHandle(h);
}

TEST(Files, ShareModeDoesNotTruncateABlockedFile) {
  ScopedTempDir dir;
  auto p = dir.WFile("keep");
  WriteAll(dir.File("keep"), "precious");
  HANDLE h = Open(p, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The share check has to come before the file is emptied. In the other order the refused open
  // would report the right code and still destroy the content.
  EXPECT_EQ(Open(p, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadAll(dir.File("keep")), "precious");
  CloseHandle(h);
}

// Child side of the cross-process share test: opens the file for reading with the
// share mode the parent asks for and reports the outcome in its exit status.
TEST(FilesChild, DISABLED_OpenForRead) {
  // Tests marked DISABLED_ are skipped in a normal run; the parent starts this one by name and
  // passes the path through the environment.
  const char *path = getenv("QV_TEST_PATH");
  ASSERT_NE(path, nullptr);
  HANDLE h = CreateFileW(qv::Utf8ToUtf16(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ASSERT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A status of its own for the sharing violation. Another error fails the assertion above
    // instead, so the parent cannot mistake it for this result.
    _exit(3);
  }
  CloseHandle(h);
}

TEST(Files, ShareModesAcrossProcesses) {
  ScopedTempDir dir;
  auto p = dir.WFile("x");
  std::vector<std::string> env = {"QV_TEST_PATH=" + dir.File("x")};
  HANDLE h = Open(p, GENERIC_WRITE, 0);  // denies reading to everyone
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The child shares both reading and writing, so the outcome depends on what this process shares:
  // nothing here, reading in the second run.
  EXPECT_EQ(qv::testing::RunChildTest("FilesChild.DISABLED_OpenForRead", env), 3);
  CloseHandle(h);
  h = Open(p, GENERIC_WRITE, FILE_SHARE_READ);
  EXPECT_EQ(qv::testing::RunChildTest("FilesChild.DISABLED_OpenForRead", env), 0);
  CloseHandle(h);
}

TEST(Files, ExclusiveOpensRaceToOneWinner) {
  ScopedTempDir dir;
  auto p = dir.WFile("race");
  std::atomic<int> inside{0}, maxInside{0}, wins{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < 6; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Odd threads ask for reading only and even ones for both, all sharing nothing, so no two
        // opens may hold the file together whatever they ask for.
        HANDLE h = Open(p, t % 2 ? R : R | W, 0);
        if (h == INVALID_HANDLE_VALUE) continue;
        int now = ++inside;
        int seen = maxInside.load();
        // Raises the maximum without a lock. When the exchange fails, seen is reloaded with the
        // current value, and the loop ends once that is no longer smaller.
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
        }
        ++wins;
        // Must come before the close. After it, another thread could open the file and be counted
        // while this one still is, which would look like two owners.
        --inside;
        CloseHandle(h);
      }
    });
  for (auto &t : ts) t.join();
  EXPECT_EQ(maxInside.load(), 1);
  // Without a single successful open the maximum would prove nothing.
  EXPECT_GT(wins.load(), 0);
}

TEST(Files, AFullDeviceIsReported) {
  HANDLE h = CreateFileW(u"/dev/full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no /dev/full";
  char data[64] = {};
  // Starts at a value no result would have, so the check for 0 shows that the failed write sets
  // the count.
  DWORD n = 99;
  EXPECT_FALSE(WriteFile(h, data, sizeof data, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(n, 0u);
  CloseHandle(h);
}

TEST(Files, DeleteOnClose) {
  ScopedTempDir dir;
  HANDLE h =
      Open(dir.WFile("t"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(PathFileExistsW(dir.WFile("t").c_str()));
  CloseHandle(h);
  EXPECT_FALSE(PathFileExistsW(dir.WFile("t").c_str()));

  // A file still open when the process ends goes with it; a second open's file stays apart.
  const auto open = dir.WFile("open-at-exit"), kept = dir.WFile("kept");
  // The block runs in a child process that ends without closing either handle, so the removal has
  // to come from the process ending. std::exit still runs exit handlers and static destructors,
  // which _exit would skip.
  EXPECT_EXIT(
      {
        const bool made =
            Open(open, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE) !=
                INVALID_HANDLE_VALUE &&
            Open(kept, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, 0) != INVALID_HANDLE_VALUE;
        std::exit(made ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_FALSE(PathFileExistsW(open.c_str()));
  EXPECT_TRUE(PathFileExistsW(kept.c_str()));
}

TEST(Files, ByteRangeLocks) {
  ScopedTempDir dir;
  auto p = dir.WFile("l");
  HANDLE a = Open(p, R | W, SR | SW), b = Open(p, R | W, SR | SW);
  // The lock covers bytes 100 to 109. The try from 105 overlaps it, as does the single byte at
  // 109, while a range starting at 110 only touches it.
  ASSERT_TRUE(LockFile(a, 100, 0, 10, 0));
  EXPECT_FALSE(LockFile(b, 105, 0, 10, 0));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_FALSE(LockFile(a, 109, 0, 1, 0));    // overlapping on the same handle too
  EXPECT_TRUE(LockFile(b, 110, 0, 10, 0));    // adjacent is free
  EXPECT_FALSE(UnlockFile(a, 100, 0, 5, 0));  // only the exact range unlocks
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  ASSERT_TRUE(UnlockFile(a, 100, 0, 10, 0));
  EXPECT_TRUE(LockFile(b, 100, 0, 10, 0));
  // High offsets, as compound files lock them.
  EXPECT_TRUE(LockFile(a, 0x7FFFFF00, 0, 0x100, 0));
  // Read-only handles lock exclusively too, against each other and against writers.
  HANDLE r1 = Open(p, R, SR | SW), r2 = Open(p, R, SR | SW);
  ASSERT_TRUE(LockFile(r1, 500, 0, 10, 0));
  EXPECT_FALSE(LockFile(r2, 505, 0, 1, 0));
  EXPECT_FALSE(LockFile(a, 500, 0, 1, 0));
  // The first handle holds 0x7FFFFF00 to 0x7FFFFFFF, and this byte lies inside that range.
  EXPECT_FALSE(LockFile(r2, 0x7FFFFF80, 0, 1, 0));  // a writer's range
  ASSERT_TRUE(UnlockFile(r1, 500, 0, 10, 0));
  EXPECT_TRUE(LockFile(r2, 500, 0, 10, 0));
  for (HANDLE h : {a, b, r1, r2}) CloseHandle(h);
}

TEST(Files, MoveReplaceCopyDelete) {
  ScopedTempDir dir;
  WriteAll(dir.File("a"), "A");
  WriteAll(dir.File("b"), "B");
  // Without the replace flag an existing target is an error, and its content must stay.
  EXPECT_FALSE(MoveFileExW(dir.WFile("a").c_str(), dir.WFile("b").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadAll(dir.File("b")), "B");
  ASSERT_TRUE(
      MoveFileExW(dir.WFile("a").c_str(), dir.WFile("b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadAll(dir.File("b")), "A");
  EXPECT_FALSE(PathFileExistsW(dir.WFile("a").c_str()));

  // Renaming a file that is open keeps the open handle working.
  HANDLE h = Open(dir.WFile("b"), R, SR | SW | FILE_SHARE_DELETE, OPEN_EXISTING);
  ASSERT_TRUE(MoveFileW(dir.WFile("b").c_str(), dir.WFile("c").c_str()));
  char ch = 0;
  DWORD n;
  // The handle belongs to the file and not to its name, so the data written as A is still read
  // after the rename.
  EXPECT_TRUE(ReadFile(h, &ch, 1, &n, nullptr));
  EXPECT_EQ(ch, 'A');
  CloseHandle(h);

  WriteAll(dir.File("new"), "NEW");
  // The old content moves to the backup name and the replacement takes over the target's name, so
  // afterwards its own name is gone.
  ASSERT_TRUE(ReplaceFileW(dir.WFile("c").c_str(), dir.WFile("new").c_str(),
                           dir.WFile("c.bak").c_str(), 0, nullptr, nullptr));
  EXPECT_EQ(ReadAll(dir.File("c")), "NEW");
  EXPECT_EQ(ReadAll(dir.File("c.bak")), "A");
  EXPECT_FALSE(PathFileExistsW(dir.WFile("new").c_str()));
  // With no target to replace, the call must fail without using up the replacement, which the next
  // check reads again.
  EXPECT_FALSE(ReplaceFileW(dir.WFile("missing").c_str(), dir.WFile("c").c_str(), nullptr, 0,
                            nullptr, nullptr));
  EXPECT_EQ(ReadAll(dir.File("c")), "NEW");

  // TRUE refuses an existing target. The first copy passes because the name is still free; the
  // second finds it taken and leaves it as it was.
  ASSERT_TRUE(CopyFileW(dir.WFile("c").c_str(), dir.WFile("d").c_str(), TRUE));
  EXPECT_FALSE(CopyFileW(dir.WFile("c.bak").c_str(), dir.WFile("d").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadAll(dir.File("d")), "NEW");

  ASSERT_TRUE(DeleteFileW(dir.WFile("d").c_str()));
  EXPECT_FALSE(DeleteFileW(dir.WFile("d").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A folder is not deleted by this call and gives access denied, not a missing file.
  EXPECT_FALSE(DeleteFileW(dir.wpath().c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Child side of the killed-writer test: writes generation after generation to a side
// file, each a 256 KiB block of one byte value, and puts it in place of the target by
// MoveFileExW and ReplaceFileW in turn, without end.
TEST(FilesChild, DISABLED_ReplaceForever) {
  std::string dir = getenv("QV_TEST_DIR");
  std::u16string target = qv::Utf8ToUtf16(dir + "/doc"), side = qv::Utf8ToUtf16(dir + "/doc.new");
  std::vector<char> block(256 * 1024);
  for (unsigned i = 1;; ++i) {
    // One value fills the block, so a mix of two generations shows as two different bytes. The
    // values repeat after 26 rounds.
    std::fill(block.begin(), block.end(), static_cast<char>('A' + i % 26));
    // A side file left by a killed run is emptied and used again.
    HANDLE h = Open(side, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &n, nullptr));
    // The content is complete and flushed before it gets the target's name; a rename done earlier
    // could expose a half-written file.
    ASSERT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    // Odd rounds move and even rounds replace. The replace needs an existing target, which the
    // parent creates before the first start.
    if (i % 2)
      ASSERT_TRUE(MoveFileExW(side.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
    else
      ASSERT_TRUE(ReplaceFileW(target.c_str(), side.c_str(), nullptr, 0, nullptr, nullptr));
    // Reported after three rounds, so both ways have run at least once before the parent may kill
    // this process.
    if (i == 3) qv::testing::TouchFile(dir + "/started");
  }
}

TEST(Files, ReplacingRenameSurvivesAKilledWriter) {
  ScopedTempDir dir;
  // Has the size and form of a generation, so the checks below hold even if nothing was replaced
  // yet.
  WriteAll(dir.File("doc"), std::string(256 * 1024, 'A'));
  for (int round = 0; round < 3; ++round) {
    int pid = qv::testing::StartChildTest("FilesChild.DISABLED_ReplaceForever",
                                          {"QV_TEST_DIR=" + dir.path()});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(qv::testing::WaitForFile(dir.File("started")));
    // Waits 3, 8 and 13 ms, so the kill lands at different points of the writer's loop.
    Sleep(static_cast<DWORD>(3 + round * 5));
    kill(pid, SIGKILL);
    // A death by signal is reported as 128 plus the signal number, here 137.
    EXPECT_EQ(qv::testing::WaitChild(pid), 128 + SIGKILL);
    // Without this the next round would find the old marker and not wait for its own child.
    unlink(dir.File("started").c_str());
    // The target is always one whole generation, never a torn or empty file.
    std::string doc = ReadAll(dir.File("doc"));
    ASSERT_EQ(doc.size(), 256u * 1024);
    // The search finds nothing when each byte equals the first one.
    EXPECT_EQ(doc.find_first_not_of(doc[0]), std::string::npos);
  }
}

TEST(Files, TempPathAndTempFileNames) {
  ScopedTempDir dir;
  const char *old = getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer; old itself serves later only to tell set
  // from unset.
  std::string saved = old ? old : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  WCHAR buf[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, buf);
  EXPECT_EQ(std::u16string(buf, n), dir.wpath() + u"/");
  EXPECT_EQ(GetTempPathW(2, buf), n + 1);  // too small: size with the NUL
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");

  WCHAR a[MAX_PATH], b[MAX_PATH];
  // With the number 0 the call picks one and creates the file, which is what keeps the second call
  // from returning the same name.
  UINT ua = GetTempFileNameW(dir.wpath().c_str(), u"TVOX", 0, a);
  UINT ub = GetTempFileNameW(dir.wpath().c_str(), u"TVOX", 0, b);
  ASSERT_NE(ua, 0u);
  ASSERT_NE(ub, 0u);
  EXPECT_NE(std::u16string(a), std::u16string(b));
  EXPECT_TRUE(PathFileExistsW(a));  // created
  std::u16string name(a);
  // Only three characters of the prefix are used, so TVOX becomes TVO.
  EXPECT_EQ(name.substr(dir.wpath().size(), 4), u"/TVO");
  EXPECT_EQ(name.substr(name.size() - 4), u".tmp");
  // A given number only forms the name.
  EXPECT_EQ(GetTempFileNameW(dir.wpath().c_str(), u"ab", 0x1f, a), 0x1fu);
  // The number is written in upper case hexadecimal, and no file is created.
  EXPECT_EQ(std::u16string(a), dir.wpath() + u"/ab1F.tmp");
  EXPECT_FALSE(PathFileExistsW(a));
  EXPECT_EQ(GetTempFileNameW(dir.WFile("none").c_str(), u"x", 0, a), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST(Files, FullPathNames) {
  struct Case {
    const char16_t *in, *out;
  } cases[] = {{u"/a/b/../c", u"/a/c"},
               {u"/a/./b//c", u"/a/b/c"},
               {u"/../x", u"/x"},
               {u"/a/b/", u"/a/b/"},
               {u"/", u"/"}};
  // The names are worked out from the text alone. Going up from the root stays at the root,
  // doubled slashes become one, and a slash at the end is kept.
  for (const auto &c : cases) {
    WCHAR buf[MAX_PATH];
    LPWSTR part = nullptr;
    DWORD n = GetFullPathNameW(c.in, MAX_PATH, buf, &part);
    EXPECT_EQ(std::u16string(buf, n), c.out) << qv::Utf16ToUtf8(c.in);
  }
  WCHAR buf[MAX_PATH], cwd[MAX_PATH];
  LPWSTR part = nullptr;
  GetCurrentDirectoryW(MAX_PATH, cwd);
  DWORD n = GetFullPathNameW(u"rel/name.txt", MAX_PATH, buf, &part);
  EXPECT_EQ(std::u16string(buf, n), std::u16string(cwd) + u"/rel/name.txt");
  ASSERT_NE(part, nullptr);
  // The part pointer points into the output buffer, at the last component, so it is good only as
  // long as the buffer is.
  EXPECT_EQ(std::u16string(part), u"name.txt");
  EXPECT_EQ(GetFullPathNameW(u"/abc", 3, buf, nullptr), 5u);  // size needed, with the NUL
}

TEST(Files, FindFilesAndAttributes) {
  ScopedTempDir dir;
  WriteAll(dir.File("one.msi"), "1");
  WriteAll(dir.File("two.msi"), "22");
  WriteAll(dir.File("three.vlxext"), "333");
  ASSERT_TRUE(CreateDirectoryW(dir.WFile("sub").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(dir.WFile("sub").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(dir.WFile("no/sub").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW(dir.WFile("*.msi").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // The first match arrives with the opening call, so it has to be taken before the loop asks for
  // the next one.
  std::vector<std::u16string> names{fd.cFileName};
  while (FindNextFileW(f, &fd)) names.push_back(fd.cFileName);
  // The loop ends the same way on an error; this code says that the listing was complete.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  FindClose(f);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"one.msi", u"two.msi"}));

  f = FindFirstFileW(dir.WFile("*").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  int count = 0;
  bool sawDir = false;
  do {
    std::u16string n = fd.cFileName;
    // The dot entries are skipped, so the count does not depend on them. In this loop continue
    // still evaluates the condition and so moves on to the next entry.
    if (n == u"." || n == u"..") continue;
    ++count;
    if (n == u"sub") sawDir = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    if (n == u"three.vlxext") {
      EXPECT_EQ(fd.nFileSizeLow, 3u);
    }
  } while (FindNextFileW(f, &fd));
  FindClose(f);
  // Three files and one folder.
  EXPECT_EQ(count, 4);
  EXPECT_TRUE(sawDir);

  // Brackets are plain characters in patterns.
  WriteAll(dir.File("a[1].msi"), "x");
  // Read as a character set, the brackets would match a1 and miss this file.
  f = FindFirstFileW(dir.WFile("a[1]*").c_str(), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(fd.cFileName), u"a[1].msi");
  FindClose(f);
  std::remove(dir.File("a[1].msi").c_str());

  // A folder without a match and a folder that does not exist give different codes.
  EXPECT_EQ(FindFirstFileW(dir.WFile("*.none").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileW(dir.WFile("nodir/*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  EXPECT_TRUE(GetFileAttributesW(dir.WFile("sub").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(dir.WFile("gone").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(SetFileAttributesW(dir.WFile("one.msi").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetFileAttributesW(dir.WFile("one.msi").c_str()) & FILE_ATTRIBUTE_READONLY);
  // Setting the normal attribute takes the read-only state away again.
  ASSERT_TRUE(SetFileAttributesW(dir.WFile("one.msi").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(GetFileAttributesW(dir.WFile("one.msi").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST(Files, Volumes) {
  ScopedTempDir dir;
  ULARGE_INTEGER avail, total, freeBytes;
  ASSERT_TRUE(GetDiskFreeSpaceExW(dir.wpath().c_str(), &avail, &total, &freeBytes));
  EXPECT_GT(total.QuadPart, 0u);
  // The space open to this user may be less than what is free, but not more than the whole.
  EXPECT_LE(avail.QuadPart, total.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceExW(dir.WFile("missing").c_str(), &avail, nullptr, nullptr));
  UINT t = GetDriveTypeW(u"/");
  // The kind of the root file system depends on the machine, so several answers are accepted; what
  // may not come back is unknown or no root.
  EXPECT_TRUE(t == DRIVE_FIXED || t == DRIVE_REMOTE || t == DRIVE_RAMDISK || t == DRIVE_REMOVABLE)
      << t;
  EXPECT_EQ(GetDriveTypeW(dir.WFile("missing").c_str()), DRIVE_NO_ROOT_DIR);
  WCHAR fs[32];
  DWORD maxComp = 0;
  ASSERT_TRUE(GetVolumeInformationW(u"/", nullptr, 0, nullptr, &maxComp, nullptr, fs, 32));
  EXPECT_GE(maxComp, 255u);
  WCHAR drives[4096];
  DWORD n = GetLogicalDriveStringsW(4096, drives);
  ASSERT_GT(n, 0u);
  // Each name ends with a NUL and the list with one more, which the returned length leaves out.
  EXPECT_EQ(drives[n], 0);
}

// Each mounted file system answers for its own kind, also where it lies inside another one
// (a tmpfs under /dev), and a forked child answers as its parent, which still answers after.
TEST(Files, DriveTypeOfEachMount) {
  // Later lines for the same mount point overwrite earlier ones, since the last mount hides those
  // below it.
  std::map<std::string, std::string> topmost;  // mount point -> type of the last mount on it
  FILE *f = setmntent("/proc/self/mounts", "r");
  ASSERT_NE(f, nullptr);
  while (mntent *m = getmntent(f)) topmost[m->mnt_dir] = m->mnt_type;
  endmntent(f);
  // Memory and network file systems have one right answer. For the others the type does not tell
  // which device lies beneath, so fixed, removable and optical are all accepted.
  auto expected = [](const std::string &t) -> std::vector<UINT> {
    if (t == "tmpfs" || t == "ramfs") return {DRIVE_RAMDISK};
    if (t == "nfs" || t == "nfs4" || t == "cifs" || t == "9p") return {DRIVE_REMOTE};
    if (t == "iso9660" || t == "udf") return {DRIVE_CDROM};
    return {DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_CDROM};
  };
  std::vector<std::pair<std::u16string, UINT>> answers;
  for (const auto &[dir, type] : topmost) {
    struct stat st;
    // Mount points that cannot be reached or are plain files are left out.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const std::u16string wide = qv::Utf8ToUtf16(dir);
    const UINT got = GetDriveTypeW(wide.c_str());
    const auto want = expected(type);
    EXPECT_NE(std::find(want.begin(), want.end(), got), want.end()) << dir << " " << type << " " << got;
    answers.emplace_back(wide, got);
  }
  // Guards against passing because nothing was examined.
  ASSERT_FALSE(answers.empty());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child compares with the answers taken before the fork and leaves by _exit, so it does
    // not run the test program's remaining tests or exit handlers.
    for (const auto &[dir, type] : answers)
      if (GetDriveTypeW(dir.c_str()) != type) _exit(1);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const auto &[dir, type] : answers) EXPECT_EQ(GetDriveTypeW(dir.c_str()), type);
}

TEST(Files, IdentityByInode) {
  ScopedTempDir dir;
  WriteAll(dir.File("real"), "x");
  ASSERT_EQ(symlink(dir.File("real").c_str(), dir.File("link").c_str()), 0);
  EXPECT_TRUE(qv::SameFile(dir.WFile("real").c_str(), dir.WFile("link").c_str()));
  // Another spelling of the same path must also lead to the same file.
  EXPECT_TRUE(qv::SameFile(dir.WFile("real").c_str(), (dir.wpath() + u"/./real").c_str()));
  EXPECT_FALSE(
      qv::SameFile(dir.WFile("real").c_str(), dir.WFile("REAL").c_str()));  // names are exact
  // Both names resolve to the same path because the link is followed; a name that does not exist
  // gives an empty result.
  EXPECT_EQ(qv::CanonicalPath(dir.WFile("link").c_str()),
            qv::CanonicalPath(dir.WFile("real").c_str()));
  EXPECT_TRUE(qv::CanonicalPath(dir.WFile("none").c_str()).empty());
}

TEST(Files, StartWriteBackIsAHintOnFilesOnly) {
  ScopedTempDir dir;
  HANDLE h = Open(dir.WFile("w.bin"), GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "written", 7, &n, nullptr));
  EXPECT_TRUE(qv::StartWriteBack(h, 0, 7));
  EXPECT_TRUE(qv::StartWriteBack(h, 7, 0));                     // nothing to start
  // The start is 4 below 2^64, so adding 8 would wrap round to 4; the range has to be refused
  // before that sum is used.
  EXPECT_FALSE(qv::StartWriteBack(h, ~0ull - 3, 8));            // past the largest offset
  EXPECT_FALSE(qv::StartWriteBack(INVALID_HANDLE_VALUE, 0, 7));  // no file
  CloseHandle(h);
  // The handle worked a moment ago, but once closed it is refused like one that never named a
  // file.
  EXPECT_FALSE(qv::StartWriteBack(h, 0, 7));
}
