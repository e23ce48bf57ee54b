// The document's commit over a real recording file: the storage level, re-saving in place and
// saving under a new name (the blocks then read the saved file and nothing else stays open),
// the failure paths with their texts, notices, events, log line and box, a full disk at
// every write and a process killed while saving.
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "storage/savetemps.h"
#include "trevo/testing/docsave_fixtures.h"

namespace {

using namespace savetest;

TEST_F(SaveTest, TheStorageLevelFollowsTheRecordingsLength) {
  // The limits belong to the lower level: 400000 ticks still give 10 and 400001 give 12, and
  // 4000000 give 12 where 4000001 give 14.
  const struct {
    ULONGLONG ticks;
    LONG level;
  } cases[] = {{0, 10}, {400000, 10}, {400001, 12}, {4000000, 12}, {4000001, 14}};
  for (const auto &c : cases)
    EXPECT_EQ(TrevoDocCore::CoreQuorvaneDocument::ClusterSetting(c.ticks, 0), c.level) << c.ticks;
  MakeFile("doc.zeltvo");
  Open("doc.zeltvo");
  data->SetDirty(true);
  ASSERT_EQ(Commit(), S_OK);
  EXPECT_EQ(data->CreationParameter(), 10);
}

TEST_F(SaveTest, ResavingInPlaceReadsTheNewFileAndLetsTheOldOneGo) {
  MakeFile("doc.zeltvo");
  // The inode tells a replaced file from a rewritten one. Saving in place puts a new file under
  // the old name, so the number must have changed afterwards.
  const ino_t before = Inode(dir / "doc.zeltvo");
  Open("doc.zeltvo");
  const std::vector<double> expected = Samples(*data);
  // Two empty vectors would compare equal, so without samples the later comparisons would prove
  // nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(data->MustUseTempFile());
  data->SetDirty(true);
  ASSERT_EQ(Commit(), S_OK);

  EXPECT_TRUE(data->Logged(u"SwitchToNewFullySavedFile - resaving existing file"));
  EXPECT_TRUE(data->Logged(u"SwitchToNewFullySavedFile - now referencing new file"));
  // A successful save shows no box. If one appears, its text is printed as the failure.
  for (const Box &box : data->boxes) ADD_FAILURE() << ZEL::String(box.text.c_str()).ToUtf8();
  EXPECT_FALSE(Dirty());
  EXPECT_EQ(data->FrameworkFlags(), 0x40000000u);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"doc.zeltvo"});
  EXPECT_NE(Inode(dir / "doc.zeltvo"), before);
  // Only the saved file is held: the replaced one went with its stream.
  EXPECT_EQ(HeldFiles(dir), std::set<std::string>{"doc.zeltvo"});
  EXPECT_EQ(Samples(*data), expected);
  EXPECT_TRUE(data->MustUseTempFile());

  // A second save in place works the same way.
  data->SetDirty(true);
  ASSERT_EQ(Commit(), S_OK);
  EXPECT_EQ(HeldFiles(dir), std::set<std::string>{"doc.zeltvo"});
  EXPECT_EQ(Samples(*data), expected);
  // The document is dropped and opened again so that the last comparison reads what is on disk and
  // not what the saving document still holds.
  Drop();
  Open("doc.zeltvo");
  EXPECT_EQ(Samples(*data), expected);
}

TEST_F(SaveTest, SavingReadsNoSampleBlock) {
  MakeFile("doc.zeltvo");
  const std::vector<double> expected = Samples(*Open("doc.zeltvo"));
  for (const char *target : {"doc.zeltvo", "copy.zeltvo"}) {
    SCOPED_TRACE(target);
    // Opened afresh for each target, because Samples loads blocks and would hide a load made by
    // the save. The counter is read after this, so loads made by opening do not count.
    Open("doc.zeltvo");
    data->SetDocPath(Path(target));
    const ULONGLONG before = ZELData::BlockLoadsFromBacking();
    data->SetDirty(true);
    ASSERT_EQ(Commit(true), S_OK);
    // The blocks went to the saved file as stored and were switched to it unread.
    EXPECT_EQ(ZELData::BlockLoadsFromBacking(), before);
    EXPECT_EQ(Samples(*data), expected);
    // The counter must move once samples are read. This shows that it does count, and that the
    // blocks were still unloaded after the save.
    EXPECT_GT(ZELData::BlockLoadsFromBacking(), before);
  }
}

TEST_F(SaveTest, OtherSpellingsOfTheSameFileResaveInPlace) {
  MakeFile("doc.zeltvo");
  fs::create_symlink(dir / "doc.zeltvo", dir / "link.zeltvo");
  // The three paths differ as text but lead to one file. Taking them for different files would
  // make the save a Save As over the very file being read.
  const struct {
    const char *name;
    std::string path;
  } cases[] = {{"dot", (dir / "." / "doc.zeltvo").string()},
               {"parent", (dir / ".." / dir.filename() / "doc.zeltvo").string()},
               {"link", (dir / "link.zeltvo").string()}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Drop();
    data = new SaveData(&owner, nullptr);
    data->AddRef();
    data->TrevoDocCore::CoreQuorvaneDocument::Open(ofRead, ZEL::String::FromUtf8(c.path).c_str());
    const std::vector<double> expected = Samples(*data);
    EXPECT_TRUE(data->MustUseTempFile());
    data->SetDirty(true);
    ASSERT_EQ(Commit(), S_OK);
    EXPECT_TRUE(data->Logged(u"resaving existing file"));
    EXPECT_EQ(Samples(*data), expected);
    // A replaced file that is still open is listed with "(deleted)" in its name, so no such entry
    // may remain whichever spelling was used.
    for (const std::string &held : HeldFiles(dir))
      EXPECT_EQ(held.find("(deleted)"), std::string::npos) << held;
  }
}

TEST_F(SaveTest, SavingAsReadsTheNewFileAndLeavesTheOldOneAlone) {
  MakeFile("doc.zeltvo");
  const ino_t before = Inode(dir / "doc.zeltvo");
  const auto oldSize = fs::file_size(dir / "doc.zeltvo");
  Open("doc.zeltvo");
  const std::vector<double> expected = Samples(*data);
  // A new path set before the commit turns it into a Save As. The target is no longer the file
  // being read, so MustUseTempFile is false until the save has switched the document to the copy.
  data->SetDocPath(Path("copy.zeltvo"));
  EXPECT_FALSE(data->MustUseTempFile());
  data->SetDirty(true);
  ASSERT_EQ(Commit(true), S_OK);

  EXPECT_TRUE(data->Logged(u"SwitchToNewFullySavedFile - Save As"));
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"copy.zeltvo", "doc.zeltvo"}));
  // The same inode shows that the source was not replaced, and the same size that it was not grown
  // or cut.
  EXPECT_EQ(Inode(dir / "doc.zeltvo"), before);
  EXPECT_EQ(fs::file_size(dir / "doc.zeltvo"), oldSize);
  EXPECT_EQ(HeldFiles(dir), std::set<std::string>{"copy.zeltvo"});
  EXPECT_EQ(data->DocPath().ToUtf8(), (dir / "copy.zeltvo").string());
  EXPECT_TRUE(data->MustUseTempFile());
  EXPECT_EQ(Samples(*data), expected);
}

TEST_F(SaveTest, TheSiteHearsTheSaveAndItsOutcome) {
  MakeFile("doc.zeltvo");
  Open("doc.zeltvo");
  CComPtr<Site> site;
  site.Attach(new Site);
  data->SetDocumentSite(site);
  std::vector<trevotest::Event> events;
  data->SetEventListener([&](DWORD id, const std::vector<ULONG_PTR> &args) {
    if (id == Trevo::kEventSaveDone) events.push_back({id, args});
  });
  data->SetDirty(true);
  ASSERT_EQ(Commit(true), S_OK);
  const std::u16string path = Path("doc.zeltvo").ToStdWString();
  // The first notice carries the commit's flags and the path, the second the result, which is 0
  // here. Commit(true) gives 0xC0000000 and Commit(false) below gives 0x80000000, so the argument
  // decides the 0x40000000 bit.
  EXPECT_EQ(site->notices,
            (std::vector<Site::Notice>{{9, 0xC0000000, path}, {10, 0, u""}, {11, 0, u""}}));
  EXPECT_EQ(site->modes, std::vector<DWORD>{8});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].args[0], ULONG_PTR(data->DocumentInterface()));
  EXPECT_EQ(events[0].args[2], 0u);
  EXPECT_EQ(events[0].args[4], 0u);

  // Cleared so that notices[0] below belongs to the second save.
  site->notices.clear();
  data->SetDirty(true);
  ASSERT_EQ(Commit(false), S_OK);
  ASSERT_FALSE(site->notices.empty());
  EXPECT_EQ(site->notices[0].a, 0x80000000u);
}

TEST_F(SaveTest, FailedWritesAreReportedOnceAndKeepTheFile) {
  const std::u16string writeError =
      u"Document write error.\nCheck you have directory Read, Write and file Read, Write, "
      u"Delete\npermissions and that there is enough free space on the drive.\n\n";
  // The result column is what the event and the second notice carry, while Commit itself returns
  // kErrReported in all five cases. A std::runtime_error becomes E_FAIL and its text follows the
  // general write error, but an XCompleteExceptionDescription supplies the whole text itself. The
  // two cancelling results show no box and write no log line.
  const struct {
    const char *name;
    std::function<HRESULT()> fault;
    HRESULT result;
    std::u16string text;  // empty: no box
  } cases[] = {
      {"quiet cancel", [] { return Trevo::kErrQuietCancel; }, Trevo::kErrQuietCancel, u""},
      {"abort", [] { return E_ABORT; }, E_ABORT, u""},
      {"standard exception", []() -> HRESULT { throw std::runtime_error("disk on fire"); }, E_FAIL,
       writeError + u"disk on fire"},
      {"complete description",
       []() -> HRESULT { throw ZEL::XCompleteExceptionDescription(u"Exactly this.", 0); },
       ZEL::kErrDocument, u"Exactly this."},
      {"error without text",
       []() -> HRESULT { throw XZEL(ZEL::String(u"Why"), ZEL::kErrDocument); }, ZEL::kErrDocument,
       writeError + u"Why"},
  };
  MakeFile("doc.zeltvo");
  const ino_t before = Inode(dir / "doc.zeltvo");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Open("doc.zeltvo");
    const std::vector<double> expected = Samples(*data);
    CComPtr<Site> site;
    site.Attach(new Site);
    data->SetDocumentSite(site);
    std::vector<trevotest::Event> events;
    data->SetEventListener([&](DWORD id, const std::vector<ULONG_PTR> &args) {
      if (id == Trevo::kEventSaveDone)
        events.push_back(
            {id,
             {args[2],
              ULONG_PTR(std::u16string(reinterpret_cast<const WCHAR *>(args[3])).size())}});
    });
    data->writeFault = c.fault;
    data->SetDirty(true);
    EXPECT_EQ(Commit(), ZEL::kErrReported);
    // A failed save leaves the document dirty, so the changes still count as unsaved.
    EXPECT_TRUE(Dirty());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(HRESULT(events[0].args[0]), c.result);
    ASSERT_EQ(site->notices.size(), 3u);
    EXPECT_EQ(HRESULT(site->notices[1].a), c.result);
    EXPECT_EQ(site->notices[1].text, site->notices[2].text);
    if (c.text.empty()) {
      EXPECT_TRUE(data->boxes.empty());
      EXPECT_FALSE(data->Logged(u"Commit failure"));
    } else {
      ASSERT_EQ(data->boxes.size(), 1u);
      EXPECT_EQ(data->boxes[0].text, c.text);
      EXPECT_EQ(data->boxes[0].caption, u"Recording One");
      EXPECT_EQ(data->boxes[0].style, 0x10u);
      EXPECT_EQ(data->boxes[0].id, Trevo::kBoxCommitFailed);
      EXPECT_EQ(site->notices[1].text, c.text);
      EXPECT_TRUE(data->Logged((u"DTrevoDocument::Commit failure: " + c.text).c_str()));
    }
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"doc.zeltvo"});
    EXPECT_EQ(Inode(dir / "doc.zeltvo"), before);
    // After the failure the blocks must still read from the untouched old file.
    EXPECT_EQ(Samples(*data), expected);
    data->writeFault = nullptr;
  }
}

TEST_F(SaveTest, ACommitThatCannotBeginIsReported) {
  MakeFile("doc.zeltvo");
  Open("doc.zeltvo");
  // Without a path the commit fails at its start, yet the outcome is the same as for a failed
  // write: one box, kErrReported and a document that is still dirty.
  data->SetDocPath(ZEL::String());
  data->SetDirty(true);
  EXPECT_EQ(Commit(), ZEL::kErrReported);
  ASSERT_EQ(data->boxes.size(), 1u);
  EXPECT_NE(data->boxes[0].text.find(u"ZELCommitBegin failed"), std::u16string::npos);
  EXPECT_TRUE(Dirty());
}

// Breaks saves off at chosen points and then judges the files from outside. WritesOfOneSave must
// run first, since it sets the reference samples that Holds compares with and gives the number of
// writes to choose from.
class SaveSafety : public SaveTest {
 protected:
  // "old" (the file as made), "new" (as this document saves it), or "broken".
  std::string Holds(const std::string &name) {
    CComPtr<IStorage> storage;
    if (FAILED(ZELStgOpenStorage(Path(name), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                 &storage.p)))
      return "broken";
    CComPtr<IStream> version;
    // The "Version" stream is the mark of a save: the file from MakeFile lacks it. The mark alone
    // is not enough, since the samples must also match the reference or the answer becomes
    // "broken".
    const bool saved = SUCCEEDED(
        storage->OpenStream(u"Version", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &version.p));
    // Both are released before the reader opens the same file, so this check's own handles cannot
    // get in its way.
    storage.Release();
    version.Release();
    SaveData *reader = new SaveData(&owner, nullptr);
    reader->AddRef();
    std::string answer = saved ? "new" : "old";
    try {
      reader->TrevoDocCore::CoreQuorvaneDocument::Open(ofRead, Path(name).c_str());
      if (Samples(*reader) != reference) answer = "broken";
    } catch (const XZEL &) {
      answer = "broken";
    }
    reader->Detach();
    reader->Release();
    return answer;
  }
  // Saves doc.zeltvo in place (or as copy.zeltvo) through the provider.
  HRESULT SaveOnce(Faulty *provider, bool copy) {
    // Opening doc.zeltvo anew on each call makes repeated saves start from the file on disk, also
    // when the target is the copy.
    Open("doc.zeltvo");
    if (copy) data->SetDocPath(Path("copy.zeltvo"));
    data->SetLockBytesProvider(provider);
    data->SetDirty(true);
    return Commit(copy);
  }
  void Reset() {
    // The document goes first so that it holds none of the files being removed. Leftover
    // temporaries go too, and both names then hold the same unsaved content, so a Save As always
    // meets an existing file.
    Drop();
    for (const std::string &name : FilesIn(dir)) fs::remove(dir / name);
    MakeFile("doc.zeltvo");
    fs::copy_file(dir / "doc.zeltvo", dir / "copy.zeltvo");
  }
  // The writes of a whole save, the samples of the file kept as the reference.
  int WritesOfOneSave(bool copy) {
    Reset();
    Open("doc.zeltvo");
    reference = Samples(*data);
    CComPtr<Faulty> counter;
    counter.Attach(new Faulty);
    // This save has no fault set and really changes the target, so callers Reset before their own
    // first save.
    EXPECT_EQ(SaveOnce(counter, copy), S_OK);
    return counter->writes;
  }
  std::vector<double> reference;
};

TEST_F(SaveSafety, AFullDiskAtAnyWriteKeepsTheFileAndLeavesNoTemporary) {
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "save as over a file" : "in place");
    const int total = WritesOfOneSave(copy);
    // A count near zero would mean that the save bypassed the provider, and the loop below would
    // then test little or nothing.
    ASSERT_GT(total, 2);
    // Write numbers start at 1, and the last one is included, so each write of the save fails
    // once.
    for (int failAt = 1; failAt <= total; ++failAt) {
      SCOPED_TRACE(failAt);
      Reset();
      CComPtr<Faulty> provider;
      provider.Attach(new Faulty);
      provider->failAt = failAt;
      EXPECT_EQ(SaveOnce(provider, copy), ZEL::kErrReported);
      EXPECT_EQ(data->boxes.size(), 1u);
      EXPECT_TRUE(Dirty());
      EXPECT_EQ(Samples(*data), reference);
      // The document is dropped before the directory is looked at, so the files are judged with
      // nothing of this save still open.
      Drop();
      EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"copy.zeltvo", "doc.zeltvo"}));
      EXPECT_EQ(Holds("doc.zeltvo"), "old");
      EXPECT_EQ(Holds("copy.zeltvo"), "old");
      // Stops at the first bad round, as the rounds after it would mostly repeat the same failure.
      if (HasFailure()) return;
    }
  }
}

// Each round kills a save (Save, or Save As over a file) at a random write or after a random
// time, checks what the target holds, then saves again: that save (or, every third round, the
// start-up sweep before it) finds the temporary the killed one left and removes it.
TEST_F(SaveSafety, AProcessKilledWhileSavingLeavesTheOldOrTheNewFile) {
  constexpr int kRounds = 150;  // each way
  // The records of running saves go to a data folder of the test's own.
  const fs::path data = dir.string() + "-data";
  // The folder lies beside dir and not in it, so FilesIn(dir) and Reset never see it. The local
  // name hides the fixture's data member in this test, while Drop and SaveOnce still work on the
  // member.
  fs::create_directories(data);
  // Puts the environment back on every return, including the early one after a failure. The flag
  // had keeps a variable that was set to an empty value apart from one that was not set.
  struct Restore {
    fs::path data;
    std::string old;
    bool had;
    ~Restore() {
      if (had)
        setenv("XDG_DATA_HOME", old.c_str(), 1);
      else
        unsetenv("XDG_DATA_HOME");
      fs::remove_all(data);
    }
  } restore{data, getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "",
            getenv("XDG_DATA_HOME") != nullptr};
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  // The fixed seed repeats the same write numbers and delays from run to run. Where a timed kill
  // falls still depends on the machine.
  std::mt19937 random(64);
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "save as over a file" : "in place");
    const int total = WritesOfOneSave(copy);
    const std::string target = copy ? "copy.zeltvo" : "doc.zeltvo";
    std::set<std::string> seen;
    int leftBehind = 0;
    for (int round = 0; round < kRounds; ++round) {
      Reset();
      const bool atWrite = round % 2 == 0;
      // Even rounds kill at a write from 1 to total; with 40 writes, a remainder of 39 gives write
      // 40. Odd rounds leave this at 0 and are killed from outside after 200 to 20199
      // microseconds.
      const int killAt = atWrite ? 1 + int(random() % unsigned(total)) : 0;
      const int delay = atWrite ? 0 : 200 + int(random() % 20000);
      const pid_t child = fork();
      if (child == 0) {
        CComPtr<Faulty> provider;
        provider.Attach(new Faulty);
        provider->killAt = killAt;
        // A timed round saves up to 50 times, so that the signal is likely to arrive during a save
        // and not after the child has finished.
        for (int i = 0; i < (delay ? 50 : 1); ++i) SaveOnce(provider, copy);
        // _exit skips destructors and exit handlers, so the child neither removes the data folder
        // through Restore nor runs the parent's test teardown.
        _exit(0);
      }
      if (delay) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        // The child may have ended already. Until waitpid collects it, its process number is not
        // given out again, so the signal cannot reach another process.
        kill(child, SIGKILL);
      }
      int status = 0;
      // The files are looked at after the child is gone, when it can no longer change them.
      waitpid(child, &status, 0);
      const std::string held = Holds(target);
      EXPECT_TRUE(held == "old" || held == "new") << held << " in round " << round;
      seen.insert(held);
      if (copy) {
        EXPECT_EQ(Holds("doc.zeltvo"), "old") << round;
      }
      auto temporaries = [&] {
        int n = 0;
        for (const std::string &name : FilesIn(dir))
          n += ZEL::IsSaveTemporaryName(ZEL::String::FromUtf8(name).c_str());
        return n;
      };
      // Adds one per round that left a temporary, however many there are, and must come before the
      // sweep that removes them.
      leftBehind += temporaries() > 0;
      // Rounds 0, 3, 6 and so on use the sweep, 50 of the 150 each way. In the others the next
      // save has to find the temporary by itself.
      if (round % 3 == 0) {
        // The start-up sweep finds it through the record the killed save kept.
        ZEL::RemoveRecordedSaveTemporaries();
        EXPECT_EQ(temporaries(), 0) << "start-up, round " << round;
      }
      CComPtr<Faulty> plain;
      plain.Attach(new Faulty);
      EXPECT_EQ(SaveOnce(plain, copy), S_OK) << round;
      Drop();
      EXPECT_EQ(temporaries(), 0) << "round " << round;
      EXPECT_EQ(Holds(target), "new") << round;
      if (HasFailure()) return;
    }
    // These two checks guard the test itself. If no target stayed old, or no temporary was ever
    // left, the rounds above would have passed without meeting the cases they are for.
    EXPECT_TRUE(seen.count("old")) << "no kill fell before the rename";
    EXPECT_GT(leftBehind, 0) << "no kill left a temporary to remove";
  }
}

}  // namespace
