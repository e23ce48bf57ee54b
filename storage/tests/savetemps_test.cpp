// Left-over temporaries of saves: which files count as one, and which are removed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/file.h"
#include "platform/kernel/folders.h"
#include "platform/testing/kernel_env.h"
#include "storage/savetemps.h"
#include "storage/tests/stgtest_util.h"

namespace {

void Put(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string &path) { return std::ifstream(path).good(); }

// A compound file at path, as a save's temporary holds it.
void PutCompoundFile(const std::string &path) {
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgCreateStorage(ZEL::String::FromUtf8(path),
                                STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg),
            S_OK);
  qv::testing::WriteStream(stg, u"Map", "half a save");
  stg->Release();
}

}  // namespace

TEST(SaveTemporaries, TheNameForm) {
  struct Case {
    const char16_t *name;
    bool temporary;
  } cases[] = {
      {u"TVO1.tmp", true},    {u"TVOFFFF.tmp", true}, {u"TVOA3C.tmp", true},
      {u"TVO.tmp", false},    {u"TVO12345.tmp", false}, {u"TVOff.tmp", false},
      {u"TVO12.TMP", false},  {u"XYZ12.tmp", false},  {u"TVO1G.tmp", false},
      {u"TVO12.tmp~", false}, {u"", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ZEL::IsSaveTemporaryName(c.name), c.temporary)
        << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
}

// Of the files in a target's folder only the left-over temporaries go: empty ones, and those
// holding a compound file's header (or its zeros), that nobody has open for writing.
TEST(SaveTemporaries, TheNextSaveRemovesOnlyLeftOversOfSaves) {
  qv::testing::ScopedKernelFolders folders;
  qv::testing::ScopedTempDir dir;
  Put(dir.File("TVO1.tmp"), "");
  PutCompoundFile(dir.File("TVO2.tmp"));
  Put(dir.File("TVO3.tmp"), std::string(600, '\0'));
  Put(dir.File("TVO4.tmp"), "another program's text, long enough to have a header's length......"
                            "....................................................................");
  Put(dir.File("TVOx.tmp"), "");
  Put(dir.File("other.tmp"), "");
  PutCompoundFile(dir.File("TVO5.tmp"));
  // A save still writing holds its temporary open.
  HANDLE held = CreateFileW(dir.WFile("TVO5.tmp").c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ZEL::RemoveStaleSaveTemporaries(ZEL::String::FromUtf8(dir.File("doc.zeltvo"))), 3);
  CloseHandle(held);
  EXPECT_FALSE(Exists(dir.File("TVO1.tmp")));
  EXPECT_FALSE(Exists(dir.File("TVO2.tmp")));
  EXPECT_FALSE(Exists(dir.File("TVO3.tmp")));
  EXPECT_TRUE(Exists(dir.File("TVO4.tmp")));
  EXPECT_TRUE(Exists(dir.File("TVOx.tmp")));
  EXPECT_TRUE(Exists(dir.File("other.tmp")));
  EXPECT_TRUE(Exists(dir.File("TVO5.tmp")));
}

// The start-up sweep follows the records of saves that never ended: their folders' leftovers
// go, a temporary a running save holds stays (and so does its record), other files stay.
TEST(SaveTemporaries, TheStartUpSweepFollowsTheRecords) {
  qv::testing::ScopedKernelFolders folders;
  qv::testing::ScopedTempDir killed, running, finished;
  ZEL::RecordSaveFolder(ZEL::String::FromUtf8(killed.File("doc.zeltvo")));
  PutCompoundFile(killed.File("TVOA.tmp"));
  Put(killed.File("TVOD.tmp"), "no compound file here, and long enough to have a header's length"
                               "..................................................................");
  ZEL::RecordSaveFolder(ZEL::String::FromUtf8(running.File("doc.zeltvo")));
  PutCompoundFile(running.File("TVOB.tmp"));
  ZEL::RecordSaveFolder(ZEL::String::FromUtf8(finished.File("doc.zeltvo")));
  ZEL::ForgetSaveFolder(ZEL::String::FromUtf8(finished.File("doc.zeltvo")));
  PutCompoundFile(finished.File("TVOE.tmp"));  // no record: stays for the next save there
  HANDLE held = CreateFileW(running.WFile("TVOB.tmp").c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ZEL::RemoveRecordedSaveTemporaries(), 1);
  EXPECT_FALSE(Exists(killed.File("TVOA.tmp")));
  EXPECT_TRUE(Exists(killed.File("TVOD.tmp")));
  EXPECT_TRUE(Exists(running.File("TVOB.tmp")));
  EXPECT_TRUE(Exists(finished.File("TVOE.tmp")));
  CloseHandle(held);
  // Once that save has ended, the next sweep removes its temporary too; then no record is left.
  EXPECT_EQ(ZEL::RemoveRecordedSaveTemporaries(), 1);
  EXPECT_FALSE(Exists(running.File("TVOB.tmp")));
  PutCompoundFile(killed.File("TVOA.tmp"));
  EXPECT_EQ(ZEL::RemoveRecordedSaveTemporaries(), 0);
  EXPECT_TRUE(Exists(killed.File("TVOA.tmp")));
}

namespace {

// A save killed after its record and its temporary were made: a child process that ends there.
void KilledSave(const std::string &target, const std::string &temporary) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ZEL::RecordSaveFolder(ZEL::String::FromUtf8(target));
    Put(temporary, "");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

std::vector<std::string> Names(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

// Saves killed in a program that is never started again: the next save into that folder
// removes their temporaries and their records with them.
TEST(SaveTemporaries, TheNextSaveIntoTheFolderRemovesKilledSavesRecords) {
  qv::testing::ScopedKernelFolders folders;
  qv::testing::ScopedTempDir dir;
  const std::string target = dir.File("doc.zeltvo");
  const std::string records = qv::UserDataFolder() + "/SaveFolders";
  for (int i = 1; i <= 5; ++i) KilledSave(target, dir.File("TVO" + std::to_string(i) + ".tmp"));
  ASSERT_EQ(Names(records).size(), 5u);
  // One normal save.
  const ZEL::String path = ZEL::String::FromUtf8(target);
  EXPECT_EQ(ZEL::RemoveStaleSaveTemporaries(path), 5);
  ZEL::RecordSaveFolder(path);
  Put(target, "saved");
  ZEL::ForgetSaveFolder(path);
  EXPECT_EQ(Names(records), std::vector<std::string>{});
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"doc.zeltvo"});
}

// Killed saves into many folders, none saved into again: the records stay bounded.
TEST(SaveTemporaries, TheRecordsOfKilledSavesAreBounded) {
  qv::testing::ScopedKernelFolders folders;
  qv::testing::ScopedTempDir dir;
  const std::string records = qv::UserDataFolder() + "/SaveFolders";
  size_t most = 0;
  for (int i = 0; i < 150; ++i) {
    const std::string folder = dir.File("f" + std::to_string(i));
    std::filesystem::create_directory(folder);
    KilledSave(folder + "/doc.zeltvo", folder + "/TVO1.tmp");
    most = std::max(most, Names(records).size());
  }
  EXPECT_LE(most, 70u);
  // A followed record's folder lost its leftover.
  EXPECT_EQ(Names(dir.File("f0")), std::vector<std::string>{});
}
