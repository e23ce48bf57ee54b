/*
 * Exercises the file helpers against the real disk: existence, temporary names, free space, drive
 * ranking and the file name behind a storage. Scratch files live in a temporary folder belonging
 * to the test. Where the machine decides the result, as with free space and the list of drives,
 * the tests compare with the system's own figures or check relations between results. The
 * arithmetic and the ranking are tested apart from the disk, with fixed tables.
 */
#include "utility/system/filesys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "platform/com/stg_api.h"
#include "platform/kernel/file.h"
#include "platform/testing/kernel_env.h"
#include "utility/tests/print_string.h"

using ZEL::String;

namespace {

String S(const std::string &utf8) { return String::FromUtf8(utf8); }

// Asks the system directly, so that the temporary-name tests do not depend on the FileExists under
// test.
bool OnDisk(const String &path) {
  struct stat st;
  return stat(path.ToUtf8().c_str(), &st) == 0;
}

ZEL::ULongArray Values(std::initializer_list<ULONG> values) {
  ZEL::ULongArray a;
  for (ULONG v : values) a.Add(v);
  return a;
}

}  // namespace

TEST(FileSystem, FileExists) {
  qv::testing::ScopedTempDir dir;
  std::ofstream(dir.File("f.txt")) << "x";
  EXPECT_TRUE(ZEL::FileExists(S(dir.File("f.txt"))));
  EXPECT_TRUE(ZEL::FileExists(S(dir.path())));
  EXPECT_TRUE(ZEL::FileExists(u"/"));
  EXPECT_FALSE(ZEL::FileExists(S(dir.File("missing.txt"))));
  EXPECT_FALSE(ZEL::FileExists(S(dir.File("no/such/f.txt"))));
  EXPECT_FALSE(ZEL::FileExists(String()));
}

TEST(FileSystem, TemporaryNamesAreReservedAtOnce) {
  qv::testing::ScopedTempDir dir;
  for (bool keep : {true, false}) {
    String name;
    ASSERT_TRUE(ZEL::MakeTempFileName(S(dir.File("Doc.zeltvo")), u"TVO", name, keep));
    EXPECT_TRUE(std::regex_match(name.ToUtf8(), std::regex(dir.path() + "/TVO[0-9A-F]+\\.tmp")))
        << name.ToUtf8();
    // The name is never handed out free: the empty file holds it.
    EXPECT_TRUE(OnDisk(name)) << keep;
    // The first file still exists, so a second request in the same folder must find another name.
    String again;
    ASSERT_TRUE(ZEL::MakeTempFileName(S(dir.File("Doc.zeltvo")), u"TVO", again, keep));
    EXPECT_NE(again, name);
  }

  // A bare file name makes the file in the current folder.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  String local;
  // The current folder belongs to the whole process. The result is therefore checked after
  // changing back, so that a failure does not strand later tests in a folder about to be deleted.
  bool made = ZEL::MakeTempFileName(u"Doc.zeltvo", u"TVO", local, true);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(made);
  // Compares by the last path component, whether or not the name came with a folder. Without a
  // slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  EXPECT_TRUE(OnDisk(S(dir.path() + "/" + local.ToUtf8().substr(local.ToUtf8().rfind('/') + 1))));

  String untouched(u"keep me");
  // On failure the output string keeps its earlier text.
  EXPECT_FALSE(ZEL::MakeTempFileName(S(dir.File("no/such/Doc.zeltvo")), u"TVO", untouched, true));
  EXPECT_EQ(untouched, String(u"keep me"));
}

TEST(FileSystem, FreeKilobytes) {
  struct Case {
    DWORD sectors, bytes, clusters;
    ULONG kb;
  } cases[] = {
      {8, 512, 1000, 4000},
      {1, 512, 3, 1},                    // half a kilobyte per cluster, truncated
      {8, 512, 0x3FFFFFFF, 0xFFFFFFFC},  // just fits
      {8, 512, 0x40000000, 0xFFFFFFFF},  // 4294967296 KB: clamped, not wrapped
      {64, 4096, 0xFFFFFFFF, 0xFFFFFFFF},
      {0, 512, 100, 0},
  };
  // The product is divided by 1024 last: 1 * 512 * 3 = 1536 gives 1, while dividing per cluster
  // first would give 0. The product needs more than 32 bits before it is clamped.
  for (const Case &c : cases)
    EXPECT_EQ(ZEL::FreeKilobytes(c.sectors, c.bytes, c.clusters), c.kb)
        << c.sectors << " " << c.bytes << " " << c.clusters;
}

TEST(FileSystem, FreeSpaceOfAFolder) {
  qv::testing::ScopedTempDir dir;
  struct statvfs vfs;
  ASSERT_EQ(statvfs(dir.path().c_str(), &vfs), 0);
  // f_bavail counts blocks of f_frsize bytes that are open to ordinary users.
  double want = static_cast<double>(vfs.f_bavail) * vfs.f_frsize / 1024;
  if (want > 4294967295.0) want = 4294967295.0;
  ULONG got = ZEL::GetFreeDiskSpaceKB(S(dir.path()).c_str());
  // Other programs may write between the two readings, hence the tolerance of one percent plus 64
  // KB.
  EXPECT_NEAR(static_cast<double>(got), want, want * 0.01 + 64);
  // A path that does not exist yet counts for the volume that would hold it.
  ULONG later = ZEL::GetFreeDiskSpaceKB(S(dir.File("new/file.zeltvo")).c_str());
  EXPECT_NEAR(static_cast<double>(later), want, want * 0.01 + 64);
  EXPECT_GT(ZEL::GetFreeDiskSpaceKB(nullptr), 0u);
}

TEST(FileSystem, FixedDrivesRanking) {
  struct Case {
    std::initializer_list<ULONG> free;
    // Indexes into the list, or -1 where no drive qualifies. A full drive does not rank: {3, 0, 2}
    // skips index 1, and {0, 0} has neither.
    int best, second;
  } cases[] = {
      {{}, -1, -1},      {{0, 0}, -1, -1},  {{5}, 0, -1},
      {{7, 7}, 0, 1},  // equal space: the one listed first is the best
      {{3, 9, 5}, 1, 2}, {{3, 0, 2}, 0, 2}, {{1, 2, 3, 4}, 3, 2},
  };
  for (const Case &c : cases) {
    // 99 is no valid answer, so it shows up if Rank leaves an output unset.
    int best = 99, second = 99;
    ZEL::FixedDrives::Rank(Values(c.free), &best, &second);
    EXPECT_EQ(best, c.best);
    EXPECT_EQ(second, c.second);
  }
  // Both outputs are optional.
  ZEL::FixedDrives::Rank(Values({1}), nullptr, nullptr);

  ZEL::StringArray roots;
  ZEL::ULongArray freeKB;
  // A leftover entry must be dropped by Scan; otherwise roots would be one longer than freeKB.
  roots.Add(u"stale");
  int best = 99, second = 99;
  ZEL::FixedDrives::Scan(roots, freeKB, &best, &second);
  ASSERT_EQ(roots.GetCount(), freeKB.GetCount());
  for (ULONG i = 0; i < roots.GetCount(); ++i) {
    EXPECT_EQ(GetDriveTypeW(roots[i].c_str()), DRIVE_FIXED);
    EXPECT_EQ(roots[i].c_str()[roots[i].length() - 1], u'/');
  }
  EXPECT_LT(best, static_cast<int>(roots.GetCount()));
  if (best >= 0) {
    for (ULONG i = 0; i < freeKB.GetCount(); ++i) EXPECT_LE(freeKB[i], freeKB[best]);
  }
  if (second >= 0) {
    EXPECT_NE(second, best);
  }
}

TEST(FileSystem, StorageFileName) {
  qv::testing::ScopedTempDir dir;
  std::string file = dir.File("Doc.zeltvo");
  IStorage *storage = nullptr;
  ASSERT_EQ(StgCreateDocfile(S(file).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                             0, &storage),
            S_OK);
  String name;
  EXPECT_TRUE(ZEL::GetStorageFileName(storage, name, false));
  EXPECT_EQ(name, S(file));
  String normalised;
  EXPECT_TRUE(ZEL::GetStorageFileName(storage, normalised, true));
  char real[4096];
  // The normalised name is compared with the resolved path, since the temporary folder may itself
  // be reached through a link.
  ASSERT_NE(realpath(file.c_str(), real), nullptr);
  EXPECT_EQ(normalised, S(real));
  storage->Release();
  EXPECT_FALSE(ZEL::GetStorageFileName(nullptr, name, false));
}
