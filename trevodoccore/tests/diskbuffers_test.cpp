// The disk-buffer folder and its files: names and hashes, the private folder, exclusive
// creation, which files may be touched, the start-up check of a left-over master (with
// damaged fixtures), the document's stream in the master and both purges.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <random>

#include "platform/kernel/file.h"
#include "platform/testing/kernel_env.h"
#include "trevodoccore/tests/diskbuf_fixtures.h"
#include "trevodoccore/trevodoccore_res.h"
#include "utility/text/resstring.h"

using namespace doctest;
using Trevo::DocManBase;

namespace {

// The classic ELF hash written out independently, over 64-bit arithmetic.
uint32_t ReferenceElf(const std::u16string &text) {
  // Before each step h is below 2^28, so the shift by four fits in 32 bits and adding the
  // character can carry out of them; the mask after the sum drops that carry. For "ab" h goes 97,
  // then 97 * 16 + 98 = 1650, the value in the table below.
  uint64_t h = 0;
  for (char16_t c : text) {
    h = ((h << 4) + uint64_t(c)) & 0xFFFFFFFFull;
    // The top four bits are folded back into bits 4 to 7 and then cleared, which restores the
    // bound of 2^28 for the next character. When they are zero, both steps leave h as it is.
    const uint64_t high = h & 0xF0000000ull;
    if (high) h ^= high >> 24;
    h &= ~high & 0xFFFFFFFFull;
  }
  return uint32_t(h);
}

// Sets access and modification time alike to the given number of seconds before now, so files
// written within the same moment get a definite order of age for the purges.
void SetAge(const std::string &path, int secondsAgo) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= secondsAgo;
  times[1] = times[0];
  ::utimes(path.c_str(), times);
}

TEST(DiskBufferNames, HashAndStreamNames) {
  struct Case {
    std::u16string text;
    uint32_t hash;
  };
  // The first two texts are too short for the fold of the high bits; the long file name goes
  // through it, so both branches of the reference are compared with fixed numbers.
  const Case cases[] = {
      {u"", 0}, {u"ab", 1650}, {u"ZEL_DOC_2024-01-02_03-04-05_.zelbak", 170890331}};
  for (const Case &c : cases) {
    EXPECT_EQ(uint32_t(ZEL::ElfHash(ZEL::String(c.text.c_str()))), c.hash);
    EXPECT_EQ(ReferenceElf(c.text), c.hash);
  }
  std::mt19937 rng(7);
  // Lengths run from 0 to 79 units, so the empty text and many that need the fold are covered. The
  // fixed seed gives the same texts in every run.
  for (int i = 0; i < 200; ++i) {
    std::u16string text(rng() % 80, u' ');
    // The values run from 1 to 0xFFFF. Zero is left out because the text is handed over through
    // c_str(), where a zero would end it early and the two hashes would cover different lengths.
    for (char16_t &c : text) c = char16_t(rng() % 0xFFFF + 1);
    EXPECT_EQ(uint32_t(ZEL::ElfHash(ZEL::String(text.c_str()))), ReferenceElf(text));
  }
  // The name is the prefix, the hash of the text in decimal (1650 for "ab") and the fraction.
  // 9999999 is the largest fraction allowed by the bound checked next.
  EXPECT_EQ(Trevo::MasterStreamName(u"ab", 9999999).ToUtf8(), "ZEL_DOC_1650_9999999");
  EXPECT_LT(Trevo::SteadySecondFraction(), 10000000u);

  // tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024. With tm_isdst at
  // -1 mktime works out daylight saving itself, and the local time comes back unchanged in
  // whatever zone the test runs.
  std::tm when{};
  when.tm_year = 124;
  when.tm_mon = 0;
  when.tm_mday = 2;
  when.tm_hour = 3;
  when.tm_min = 4;
  when.tm_sec = 5;
  when.tm_isdst = -1;
  EXPECT_EQ(Trevo::LocalTimeStampText(std::mktime(&when)).ToUtf8(), "2024-01-02_03-04-05_");
}

class DiskBufferFiles : public DiskBufTest {};

TEST_F(DiskBufferFiles, FolderIsPrivateAndRefusedWhenALink) {
  ::rmdir(buffers.c_str());
  // SetUp has already made this folder, so it is removed first; otherwise this call would find it
  // there and its creation with private rights would go untested.
  const ZEL::String made = Trevo::GetDiskBufferFolder();
  EXPECT_EQ(made.ToUtf8(), buffers + "/");
  struct stat st {};
  ASSERT_EQ(::lstat(buffers.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // An existing folder open to others is closed.
  ::chmod(buffers.c_str(), 0755);
  EXPECT_FALSE(Trevo::GetDiskBufferFolder().IsEmpty());
  ::lstat(buffers.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link in its place, even to a folder of ours, is refused.
  ::rmdir(buffers.c_str());
  // The target is a private folder of the same user, so the link itself is the one thing left that
  // can cause the refusal. A refusal shows as an empty path plus a line in the log.
  const std::string elsewhere = folder + "/elsewhere";
  ::mkdir(elsewhere.c_str(), 0700);
  ASSERT_EQ(::symlink(elsewhere.c_str(), buffers.c_str()), 0);
  EXPECT_TRUE(Trevo::GetDiskBufferFolder().IsEmpty());
  EXPECT_TRUE(LogHas("refused"));
}

TEST_F(DiskBufferFiles, BuffersOfTheSameSecondGetTheirOwnFiles) {
  // CreateDocDiskBufferFile takes the path by reference and changes it when the name is taken, so
  // the caller has to read the path afterwards to learn which file it got.
  ZEL::Path first(Buf("ZEL_DOC_2024-01-02_03-04-05_.zelbak"));
  CComPtr<IStorage> a;
  ASSERT_EQ(Trevo::CreateDocDiskBufferFile(first, &a.p), S_OK);
  PutStreamBytes(a, u"Blocks_0", "first");
  a->Commit(STGC_DEFAULT);
  // The first storage is committed and let go here because it is opened again below with
  // STGM_SHARE_EXCLUSIVE, which does not go together with another open holder.
  a.Release();

  std::vector<std::string> names;
  std::string traced;
  {
    // Both captures cover just the two creations. The text is copied to traced before the block
    // ends, since the capture object is gone after it.
    qv::testing::ScopedDebugCapture debug;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
      ZEL::Path again(Buf("ZEL_DOC_2024-01-02_03-04-05_.zelbak"));
      CComPtr<IStorage> b;
      ASSERT_EQ(Trevo::CreateDocDiskBufferFile(again, &b.p), S_OK);
      names.push_back(again.Text().ToUtf8());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // traced to the debug output only
    traced = debug.Text();
  }
  EXPECT_NE(traced.find("ZELBOOTLOG: Created DocDiskBuffer: " + buffers +
                        "/ZEL_DOC_2024-01-02_03-04-05__3.zelbak\n"),
            std::string::npos)
      << traced;
  // The number goes between the stem and the extension and starts at 2. The stem already ends in
  // an underscore, which gives the double one: "05_" becomes "05__2", then "05__3".
  EXPECT_EQ(names, (std::vector<std::string>{buffers + "/ZEL_DOC_2024-01-02_03-04-05__2.zelbak",
                                             buffers + "/ZEL_DOC_2024-01-02_03-04-05__3.zelbak"}));
  CComPtr<IStorage> reopened;
  ASSERT_EQ(ZELStgOpenStorage(first.Text(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                              &reopened.p),
            S_OK);
  // The first buffer still holds its bytes, so asking twice more for its name neither truncated
  // nor replaced it.
  EXPECT_EQ(StreamBytes(reopened, u"Blocks_0"), "first");

  // A name made by MakeBackupFileName lies in the folder.
  ZEL::Path made;
  Trevo::MakeBackupFileName(made);
  // Searching backwards from position 0 can match at the very start alone, so this is a test for a
  // prefix. The same form is used for paths and messages further down.
  EXPECT_EQ(made.Text().ToUtf8().rfind(buffers + "/ZEL_DOC_", 0), 0u);
  EXPECT_NE(made.Text().ToUtf8().find("_.zelbak"), std::string::npos);
}

TEST_F(DiskBufferFiles, OnlyOwnRegularFilesCount) {
  // This file has a heap file's prefix and is a regular file, so its place outside the folder is
  // what must rule it out.
  const std::string outside = folder + "/PH_outside";
  WriteFile(outside, 10);
  WriteFile(buffers + "/PH_heap", 10);
  WriteFile(buffers + "/other.txt", 10);
  ::mkdir((buffers + "/ZEL_DOC_folder").c_str(), 0700);
  ::symlink(outside.c_str(), (buffers + "/PH_link").c_str());
  struct Case {
    std::string path;
    bool own;
  };
  // A doubled slash is tolerated, but a path through ".." is refused even though it leads to an
  // existing file. The link, the folder and the missing file have a fitting prefix and fail for
  // what they are; the last path fails because it names no folder.
  const Case cases[] = {
      {buffers + "/PH_heap", true},
      {buffers + "//PH_heap", true},
      {outside, false},
      {buffers + "/../PH_outside", false},
      {buffers + "/PH_link", false},
      {buffers + "/other.txt", false},
      {buffers + "/ZEL_DOC_folder", false},
      {buffers + "/PH_missing", false},
      {"PH_heap", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Trevo::IsOwnDiskBufferFile(ZEL::String::FromUtf8(buffers + "/"),
                                         ZEL::String::FromUtf8(c.path)),
              c.own)
        << c.path;
}

// ---- The start-up check

class MasterCheck : public DiskBufTest {};

TEST_F(MasterCheck, ANewMasterListsOnlyTheHeap) {
  TestManager manager;
  EXPECT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  ASSERT_TRUE(manager.HasMasterDiskBuffer());
  ASSERT_NE(manager.DiskBufferHeap(), nullptr);
  const std::string heapFile = manager.DiskBufferHeap()->FileName().ToUtf8();
  EXPECT_EQ(heapFile.rfind(buffers + "/PH_", 0), 0u) << heapFile;
  manager.MasterDiskBuffer()->Commit(STGC_DEFAULT);
  // RootInfo is the list a later start reads to find the heap files of this run, so the new heap
  // has to be in it from the beginning.
  const std::vector<ZEL::String> root =
      Trevo::ReadCountedStrings(manager.MasterDiskBuffer(), Trevo::kRootInfoStream);
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].ToUtf8(), heapFile);
  EXPECT_FALSE(manager.StartSampling());
}

TEST_F(MasterCheck, ALeftOverMasterWithoutDocumentsIsReplaced) {
  // With no document to recover, the old heap file has no further use: the check deletes it, and
  // the new master's RootInfo names the new heap alone.
  WriteFile(buffers + "/PH_oldheap", 5000);
  MakeMaster({Buf("PH_oldheap")}, {});
  TestManager manager;
  EXPECT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  EXPECT_TRUE(LogHas("Master Quorvane Disk buffer exists"));
  EXPECT_TRUE(LogHas("Master Quorvane Disk buffer opened successfullly"));
  EXPECT_FALSE(Exists(buffers + "/PH_oldheap"));
  const std::vector<ZEL::String> root =
      Trevo::ReadCountedStrings(manager.MasterDiskBuffer(), Trevo::kRootInfoStream);
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0], manager.DiskBufferHeap()->FileName());
  EXPECT_TRUE(manager.MasterDocumentStreams().empty());
}

TEST_F(MasterCheck, AnotherRunModeIgnoresTheLeftOverMaster) {
  WriteFile(buffers + "/PH_oldheap", 5000);
  const ZEL::String doc = MakeDocBuffer("ZEL_DOC_a.zelbak");
  MakeMaster({Buf("PH_oldheap")}, {{u"ZEL_DOC_1_2", doc}});
  TestManager manager;
  // The run mode has to be set before the master is opened, because it decides whether the
  // left-over one is looked at. Opening still succeeds, with a master that lists no documents.
  manager.runMode = 1;
  EXPECT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  EXPECT_FALSE(LogHas("exists"));
  EXPECT_TRUE(manager.MasterDocumentStreams().empty());
  // Nothing it listed is touched.
  EXPECT_TRUE(Exists(buffers + "/PH_oldheap"));
  EXPECT_TRUE(Exists(doc));
}

TEST_F(MasterCheck, ALeftOverMasterWithDocumentsStaysTheMaster) {
  // The two sizes differ widely so that it is clear which heap file counts as the largest.
  WriteFile(buffers + "/PH_small", 1000);
  WriteFile(buffers + "/PH_large", 400000);
  const ZEL::String a = MakeDocBuffer("ZEL_DOC_a.zelbak");
  const ZEL::String b = MakeDocBuffer("ZEL_DOC_b.zelbak");
  MakeMaster({Buf("PH_small"), Buf("PH_large")}, {{u"ZEL_DOC_1_1", a}, {u"ZEL_DOC_2_2", b}});
  TestManager manager;
  // A request is left pending on purpose: after documents were found for recovery its mode must
  // read 0 again.
  manager.SetPendingDocRequest(2, u"settings.zelset");
  EXPECT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  EXPECT_EQ(manager.examined, 2);
  EXPECT_TRUE(manager.boxes.empty());
  EXPECT_EQ(manager.PendingDocMode(), 0u);
  EXPECT_EQ(manager.MasterDocumentStreams().size(), 2u);
  // The listed heap files were held and let go: deleted, the largest after being cut.
  EXPECT_FALSE(Exists(buffers + "/PH_small"));
  EXPECT_FALSE(Exists(buffers + "/PH_large"));
  // Each document buffer can be picked for recovery.
  for (const ZEL::String &element : manager.MasterDocumentStreams()) {
    // The selection comes first, since GetRecoveryDiskBuffer answers for the selected element. The
    // storage is declared inside the loop, so each buffer is let go before the next one is
    // selected.
    ASSERT_TRUE(manager.SelectRecoveryBuffer(element));
    CComPtr<IStorage> storage;
    ZEL::String path, name;
    EXPECT_EQ(manager.GetRecoveryDiskBuffer(&storage.p, path.Out(), name.Out()), S_OK);
    EXPECT_TRUE(storage);
    EXPECT_EQ(name, element);
    // The order in which the master lists its streams is not relied on, so either buffer path is
    // accepted here.
    EXPECT_TRUE(path == a || path == b);
  }
  // An empty name selects nothing and answers false; this is also the way to drop a selection.
  EXPECT_FALSE(manager.SelectRecoveryBuffer(ZEL::String()));
}

TEST_F(MasterCheck, AFailingDocumentIsReportedAndTheCheckGoesOn) {
  const ZEL::String a = MakeDocBuffer("ZEL_DOC_a.zelbak");
  const ZEL::String b = MakeDocBuffer("ZEL_DOC_b.zelbak");
  MakeMaster({}, {{u"ZEL_DOC_1_1", a}, {u"ZEL_DOC_2_2", b}});
  {
    // This manager lives in its own block so that it is gone before the master file is written
    // anew for the second start.
    TestManager manager;
    manager.throwAt = 1;
    EXPECT_EQ(manager.OpenMasterDiskBuffer(false), 0);
    // Both documents were examined although one of them threw, so the error ended the work on that
    // document and not the loop over them.
    EXPECT_EQ(manager.examined, 2);
    ASSERT_EQ(manager.boxes.size(), 1u);
    EXPECT_EQ(manager.boxes[0].text.rfind(u"Unable to recover document.\nthe buffer is broken", 0),
              0u);
    EXPECT_EQ(ZEL::String(manager.boxes[0].caption.c_str()),
              ZEL::GetResString(nullptr, IDS_RECOVER_UNABLE_CAPTION, true));
    EXPECT_EQ(manager.boxes[0].style, 0x30u);
    EXPECT_EQ(manager.boxes[0].id, 0x800B0020u);
  }
  // A start that begins sampling logs the box instead.
  MakeMaster({}, {{u"ZEL_DOC_1_1", a}, {u"ZEL_DOC_2_2", b}});
  // The first start's lines are dropped, so the message looked for below can come from the second
  // start alone.
  log.clear();
  TestManager manager;
  manager.throwAt = 1;
  EXPECT_EQ(manager.OpenMasterDiskBuffer(true), 0);
  EXPECT_TRUE(manager.boxes.empty());
  EXPECT_EQ(manager.examined, 2);
  EXPECT_TRUE(LogHas("Data Recovery: Unable to recover document.\nthe buffer is broken"));
  EXPECT_FALSE(manager.StartSampling());
}

TEST_F(MasterCheck, DamagedMastersTouchNothingOutsideTheFolder) {
  const std::string outside = folder + "/PH_outside";
  WriteFile(outside, 100);
  ::symlink(outside.c_str(), (buffers + "/PH_link").c_str());
  const std::string notOurs = buffers + "/keep.dat";
  WriteFile(notOurs, 100);
  const ZEL::String doc = MakeDocBuffer("ZEL_DOC_a.zelbak");

  // Each case writes its master just before it is used. The captured paths are shared by all
  // cases, so a file lost in one of them would show up in that case's checks.
  struct Case {
    const char *name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a path outside the folder",
       [&] {
         // The document entry is a good one here; just the heap path is wrong. A start that
         // trusted the list would delete a file outside the folder.
         MakeMaster({ZEL::String::FromUtf8(outside)}, {{u"ZEL_DOC_1_1", doc}});
       }},
      {"a path with ..",
       [&] {
         MakeMaster({ZEL::String::FromUtf8(buffers + "/../PH_outside")},
                    {{u"ZEL_DOC_1_1", ZEL::String::FromUtf8(buffers + "/../PH_outside")}});
       }},
      {"a path through a link",
       [&] {
         // Judged by its text this path lies in the folder and has the right prefix. Only a look
         // at the entry itself shows that it is a link to the outside file.
         MakeMaster({Buf("PH_link")}, {{u"ZEL_DOC_1_1", Buf("PH_link")}});
       }},
      {"a file without a buffer prefix",
       [&] {
         MakeMaster({ZEL::String::FromUtf8(notOurs)}, {{u"ZEL_DOC_1_1", doc}});
       }},
      {"a bad counted string",
       [&] {
         MakeMaster({}, {});
         CComPtr<IStorage> master;
         ASSERT_EQ(ZELStgOpenStorage(ZEL::String::FromUtf8(MasterPath()), nullptr,
                                     Trevo::kMasterStorageMode, nullptr, 0, &master.p),
                   S_OK);
         // The stream keeps its valid beginning, and numbers far beyond its real size follow. Put
         // into a document stream as well, the same bytes go through the reading of both kinds of
         // list.
         std::string bytes = StreamBytes(master, u"RootInfo");
         bytes += U32(0x80000001) + U32(0x7FFFFFFF) + U32(1);
         PutStreamBytes(master, u"RootInfo", bytes);
         PutStreamBytes(master, u"ZEL_DOC_9_9", bytes);
         master->Commit(STGC_DEFAULT);
       }},
      {"a truncated master",
       [&] {
         // The cut at 700 bytes falls shortly after the 512-byte header of a compound file, so the
         // file still looks like one at its start while its contents are missing.
         MakeMaster({Buf("PH_link")}, {{u"ZEL_DOC_1_1", doc}});
         ::truncate(MasterPath().c_str(), 700);
       }},
      {"a master that is not a compound file", [&] { WriteFile(MasterPath(), 3000); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(MasterPath().c_str());
    c.make();
    TestManager manager;
    // The inner check compares the result and the outer one catches exceptions, so a damaged
    // master must neither throw nor keep the program from getting a new one.
    EXPECT_NO_THROW(EXPECT_EQ(manager.OpenMasterDiskBuffer(false), 0));
    EXPECT_TRUE(manager.HasMasterDiskBuffer());
    EXPECT_TRUE(Exists(outside));
    // Exists uses lstat, so this asks for the link itself; a deleted link would be noticed even
    // while its target is still there.
    EXPECT_TRUE(Exists(buffers + "/PH_link"));
    EXPECT_TRUE(Exists(notOurs));
    EXPECT_TRUE(Exists(doc));
  }
  // The log is not cleared between the cases, so this asks for one skipped file somewhere among
  // them and not for one in each.
  EXPECT_TRUE(LogHas("Disk buffer file skipped"));
}

// ---- The document's stream in the master

class MasterStream : public DiskBufTest {};

// The fraction normally varies and keeps stream names apart. Holding it fixed makes the name
// predictable and lets the test bring about a clash by writing the same stream twice.
class FixedFractionDoc : public TestDoc {
 public:
  using TestDoc::TestDoc;
  uint32_t fraction = 1234567;
  uint32_t MasterStreamFraction() override { return fraction; }
};

TEST_F(MasterStream, WrittenOnceAndAClashThrows) {
  {
    // Where no master is open there is nowhere to write the stream; the call then answers 1
    // instead of throwing.
    TestManager none(false);
    auto *doc = new FixedFractionDoc(&none);
    EXPECT_EQ(doc->CreateWriteCommitDiskBufPathStream(), 1);
    doc->Release();
  }
  TestManager manager;
  ASSERT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  auto *doc = new FixedFractionDoc(&manager);
  doc->StartNewDiskBuffer();
  const std::string path = doc->DiskBufferPath().ToUtf8();
  EXPECT_EQ(path.rfind(buffers + "/ZEL_DOC_", 0), 0u);
  EXPECT_TRUE(manager.IsLiveDiskBuffer(doc->DiskBufferPath()));
  // The hash is taken over the file name without its folder, so the folder and the slash after it
  // are cut off. A file named "ZEL_DOC_2024-01-02_03-04-05_.zelbak" would give the element
  // "ZEL_DOC_170890331_1234567".
  const std::string name = path.substr(buffers.size() + 1);
  const std::string element =
      "ZEL_DOC_" + std::to_string(uint32_t(ZEL::ElfHash(ZEL::String::FromUtf8(name)))) + "_1234567";
  EXPECT_EQ(doc->DiskBufferElement().ToUtf8(), element);
  // The stream holds one string, the full path of the buffer; through it a later start gets from
  // the master to the document's file.
  const std::vector<ZEL::String> held =
      Trevo::ReadCountedStrings(manager.MasterDiskBuffer(), ZEL::String::FromUtf8(element).c_str());
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].ToUtf8(), path);
  // The buffer holds the data's streams.
  {
    CComPtr<IStorage> buffer;
    doc->data->GetDiskBuffer(&buffer.p);
    ASSERT_TRUE(buffer);
    EXPECT_NE(StreamBytes(buffer, u"DocInfo"), "<none>");
    EXPECT_NE(StreamBytes(buffer, u"FullMap"), "<none>");
  }

  // The same name again is an error, with no second try.
  try {
    // Neither the path nor the fraction has changed since StartNewDiskBuffer, so the name is the
    // one already in the master.
    doc->CreateWriteCommitDiskBufPathStream();
    ADD_FAILURE() << "no clash reported";
  } catch (const XZEL &e) {
    EXPECT_EQ(e.GetCode(), E_FAIL);
    EXPECT_NE(e.GetDescription().ToUtf8().find("Error creating unique stream name"),
              std::string::npos);
  }
  // The failed attempt leaves the element as it was, so the document still knows which stream to
  // remove after a save.
  EXPECT_EQ(doc->DiskBufferElement().ToUtf8(), element);

  // After a save the stream goes and the next action asks for a new buffer.
  doc->RequestNewDiskBuffer(false);
  doc->AfterSaveDiskBuffer();
  EXPECT_TRUE(doc->DiskBufferPath().IsEmpty());
  EXPECT_TRUE(doc->NewDiskBufferRequested());
  EXPECT_TRUE(manager.MasterDocumentStreams().empty());
  // The data still refers to the old buffer's storage at this point, so it is taken away before
  // the document is released.
  doc->data->SetDiskBuffer(0, nullptr);
  doc->Release();
}

TEST_F(MasterStream, ABufferThatCannotBeMadeIsAClearError) {
  TestManager manager;
  // The master is opened while the folder is still good, so the failure below belongs to the
  // document's buffer and not to the master.
  ASSERT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  // The folder goes away under the program: its place is a plain file now.
  const std::string blocked = folder + "/blocked";
  WriteFile(blocked, 1);
  Trevo::SetDiskBufferRoot(ZEL::String::FromUtf8(blocked));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // A file name without a folder would land in the working folder, so the test moves to its own
  // folder first, where such a stray file can be found. The old working folder is kept in cwd and
  // restored at the end.
  ASSERT_EQ(chdir(folder.c_str()), 0);
  auto *doc = new TestDoc(&manager);
  try {
    doc->StartNewDiskBuffer();
    ADD_FAILURE() << "no error";
  } catch (const XZEL &e) {
    // Any failing code will do, since which one comes back depends on how the system refuses the
    // path; the start of the message is what callers can rely on.
    EXPECT_TRUE(FAILED(e.GetCode()));
    EXPECT_EQ(e.GetDescription().ToUtf8().rfind("Document Disk Buffer creation failed", 0), 0u);
  }
  EXPECT_TRUE(doc->DiskBufferPath().IsEmpty());
  EXPECT_TRUE(manager.MasterDocumentStreams().empty());
  doc->Release();
  // Nothing was made relative to the working folder.
  const std::vector<std::string> files = Files();
  (void)!chdir(cwd);
  for (const std::string &name : files) EXPECT_EQ(name.find("ZEL_DOC_"), std::string::npos) << name;
}

// ---- Purges

class Purges : public DiskBufTest {};

TEST_F(Purges, BackupPurgeSkipsBuffersInUse) {
  TestManager manager;
  ASSERT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  // 27 old backups, the oldest first: the document's own, another document's, one that
  // another holder keeps open, then 24 others.
  std::vector<std::string> files;
  for (int i = 0; i < 27; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "ZEL_DOC_2020-01-01_00-00-%02d_.zelbak", i);
    files.push_back(buffers + "/" + name);
    WriteFile(files.back(), 100);
    // File 0 is 10000 seconds old and file 26 is 9974, so the order of age is the order of the
    // numbers.
    SetAge(files.back(), 10000 - i);
  }
  auto *doc = new TestDoc(&manager);
  // This makes the first file the document's own current block stream, which protects it without
  // any entry among the manager's live buffers.
  HBlkIStream own((new FileBlkIStream(ZEL::String::FromUtf8(files[0])))->MakeUnique());
  doc->data->SetCurrentBlockStream(std::move(own));
  manager.NoteLiveDiskBuffer(ZEL::String::FromUtf8(files[1]), true);
  // The share mode 0 gives exclusive access: as long as this handle is open, nobody else can open
  // the file, which is how the purge can tell that it is in use.
  HANDLE held = CreateFileW(ZEL::String::FromUtf8(files[2]).c_str(), GENERIC_READ | GENERIC_WRITE,
                            0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  doc->PurgeBackups();
  CloseHandle(held);
  EXPECT_TRUE(Exists(files[0]));
  EXPECT_TRUE(Exists(files[1]));
  EXPECT_TRUE(Exists(files[2]));
  // Deleted oldest first until fewer than 25 remain.
  EXPECT_FALSE(Exists(files[3]));
  EXPECT_FALSE(Exists(files[4]));
  EXPECT_FALSE(Exists(files[5]));
  // The protected files count towards the total but are passed over. Of 27 files the purge takes
  // numbers 3, 4 and 5, which leaves 24, so number 6 stays.
  EXPECT_TRUE(Exists(files[6]));
  EXPECT_EQ(Trevo::ListFolderFiles(ZEL::String::FromUtf8(buffers), Trevo::kDocBufferPrefix).size(),
            24u);
  doc->Release();

  // Below both limits nothing goes.
  auto *quiet = new TestDoc(&manager);
  quiet->PurgeBackups();
  EXPECT_EQ(Trevo::ListFolderFiles(ZEL::String::FromUtf8(buffers), Trevo::kDocBufferPrefix).size(),
            24u);
  quiet->Release();
}

TEST_F(Purges, ArchivePurgeTakesTheOldestOnly) {
  // A fixed answer of 100000 free bytes makes the outcome independent of the real disk. TearDown
  // removes the probe again.
  Trevo::SetFreeSpaceProbe([](const ZEL::String &) { return ULONGLONG(100000); });
  struct Case {
    int archives;
    bool purged;
  };
  // The number includes the archive that this run's own master turns into, so the setup below
  // makes one fewer.
  const Case cases[] = {{2, false}, {3, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.archives);
    std::string cmd = "rm -rf '" + buffers + "'/*";
    (void)!system(cmd.c_str());
    // Earlier archives, each listing one heap file (the oldest also a missing one); this run's
    // master becomes the newest.
    std::vector<std::string> archives, heaps;
    for (int i = 0; i + 1 < c.archives; ++i) {
      heaps.push_back(buffers + "/PH_" + std::to_string(i));
      WriteFile(heaps.back(), 20000);
      archives.push_back(buffers + "/WMDiskBuf_2020-01-0" + std::to_string(i + 1) +
                         "_00-00-00_.ZELBuf");
      std::vector<ZEL::String> root{ZEL::String::FromUtf8(heaps.back())};
      // The missing file checks that a listed heap that is already gone does not stop the purge
      // from removing the archive.
      if (i == 0) root.push_back(Buf("PH_gone"));
      MakeMaster(root, {});
      ::rename(MasterPath().c_str(), archives.back().c_str());
      SetAge(archives.back(), 5000 - i);
    }
    {
      TestManager manager;
      ASSERT_EQ(manager.OpenMasterDiskBuffer(false), 0);
      // The flag takes effect when the manager is destroyed at the end of this block: the master
      // is then renamed to an archive and the purge runs, so the checks have to come after it.
      manager.SetClosingNormally(true);
    }
    EXPECT_FALSE(Exists(MasterPath()));
    const auto left = Trevo::ListFolderFiles(ZEL::String::FromUtf8(buffers), Trevo::kArchivePrefix);
    // With 3 archives one goes and 2 are left; with 2 both stay. The oldest archive and the heap
    // file it lists share the same fate.
    EXPECT_EQ(left.size(), size_t(c.purged ? c.archives - 1 : c.archives));
    EXPECT_EQ(Exists(archives[0]), !c.purged);
    EXPECT_EQ(Exists(heaps[0]), !c.purged);
    // With 2 archives there is one earlier one and this loop does nothing; with 3 it checks that
    // the second archive and its heap outlive the purge.
    for (size_t i = 1; i < archives.size(); ++i) {
      EXPECT_TRUE(Exists(archives[i]));
      EXPECT_TRUE(Exists(heaps[i]));
    }
  }
}

}  // namespace
