// The storage base: open modes to storage flags and back, the create-or-open choice, and the
// commit sequence with its temporary file, every failure path and the document left as it was.
#include "trevodoccore/storagedocbase.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/file.h"
#include "trevodoccore/tests/doc_fixtures.h"

using namespace doctest;
using namespace OwlOpenMode;

namespace {

// One call as the base made it, with mode holding STGM flags and not open-mode bits.
struct FileCall {
  bool create;
  DWORD mode;
};

// Records each create and open of its files.
class LoggingDoc : public TestDoc {
 public:
  std::vector<FileCall> fileCalls;
  HRESULT CreateStorageFile(const ZEL::String &p, DWORD mode, IStorage **s) override {
    // Logged before the call goes on, so a failed attempt counts too; the case that opens, fails
    // and then creates relies on seeing both.
    fileCalls.push_back({true, mode});
    return TestDoc::CreateStorageFile(p, mode, s);
  }
  HRESULT OpenStorageFile(const ZEL::String &p, DWORD mode, IStorage **s) override {
    fileCalls.push_back({false, mode});
    return TestDoc::OpenStorageFile(p, mode, s);
  }
};

// Writes a storage without the document class; STGM_CREATE replaces a file already at the path.
// The storage is let go when the helper returns, so the document under test can then take the file
// exclusively. A failed ASSERT ends just this helper, and the calling test goes on.
void MakeFile(const ZEL::String &path, const std::string &content) {
  CComPtr<IStorage> storage;
  ASSERT_EQ(
      ZELStgCreateStorage(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage.p),
      S_OK);
  PutStreamBytes(storage, u"Content", content);
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
}

// An ASSERT needs a void function, so a file that cannot be opened yields a marker text instead,
// which matches none of the expected contents and shows up in the failed comparison.
std::string FileContent(const ZEL::String &path) {
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                               &storage.p)))
    return "<unreadable>";
  return StreamBytes(storage, u"Content");
}

// A document whose Save writes one stream, or fails as told.
class SavingDoc : public LoggingDoc {
 public:
  std::string content = "new";
  HRESULT saveResult = S_OK;
  bool throwInSave = false;
  // Both failures leave before the stream is written, and a throw takes precedence over
  // saveResult. The entry in calls is made first, so it shows an attempted save too.
  STDMETHODIMP Save(IStorage *storage, BOOL, DWORD, BOOL) override {
    calls.push_back("save");
    if (throwInSave) throw XZEL(ZEL::String(u"save threw"), E_FAIL);
    if (FAILED(saveResult)) return saveResult;
    PutStreamBytes(storage, u"Content", content);
    return S_OK;
  }
};

TEST(OpenModes, TableAndReverse) {
  // mode is what a caller asks for, completed the same with defaults filled in, and stgm what
  // completed turns into. In completed the share field is 0x0600 plus 0x0200 for each 0x10 of the
  // STGM share value: exclusive (0x10) gives 0x0800, deny-write (0x20) 0x0A00, deny-none (0x40)
  // 0x0E00. A plain ofWrite also gains read access, hence 0x0803, while the transacted one stays
  // write-only at 0x1A02.
  struct Case {
    DWORD mode, completed, stgm;
  } cases[] = {
      {ofWrite, 0x0803, STGM_READWRITE | STGM_SHARE_EXCLUSIVE},
      {ofRead, 0x0A01, STGM_READ | STGM_SHARE_DENY_WRITE},
      {ofRead | ofWrite, 0x0803, STGM_READWRITE | STGM_SHARE_EXCLUSIVE},
      {ofRead | ofTransacted, 0x1E01, STGM_READ | STGM_SHARE_DENY_NONE | STGM_TRANSACTED},
      {ofWrite | ofTransacted, 0x1A02, STGM_WRITE | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED},
      {ofRead | shCompat, 0x0601, STGM_READ},
      {ofRead | shWrite | ofPriority, 0x4C01, STGM_READ | STGM_SHARE_DENY_READ | STGM_PRIORITY},
      {ofRead | ofWrite | shReadWrite | ofPreserve | ofTemporary, 0xAE03,
       STGM_READWRITE | STGM_SHARE_DENY_NONE | STGM_CONVERT | STGM_DELETEONRELEASE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(ZEL::CompleteOpenMode(c.mode), c.completed);
    EXPECT_EQ(ZEL::OpenModeToStgm(c.completed), c.stgm);
  }
  // The reverse of SetStorage: access + 1, share field, transacted bits, temporary.
  EXPECT_EQ(ZEL::StgmToOpenMode(STGM_READ | STGM_SHARE_DENY_WRITE), 0x0A01u);
  EXPECT_EQ(ZEL::StgmToOpenMode(STGM_READWRITE | STGM_SHARE_EXCLUSIVE), 0x0803u);
  EXPECT_EQ(ZEL::StgmToOpenMode(STGM_WRITE | STGM_SHARE_DENY_NONE | STGM_TRANSACTED |
                                STGM_DELETEONRELEASE),
            0x1E02u | ofTemporary);
}

class StorageBase : public DocTest {};

TEST_F(StorageBase, CreateOrOpenByMode) {
  struct Case {
    const char *name;
    DWORD mode;
    bool exists;
    // The expected calls in order. 0x12 is STGM_READWRITE with STGM_SHARE_EXCLUSIVE, 0x1012 adds
    // STGM_CREATE, which replaces an existing file, and 0x20 is reading with
    // STGM_SHARE_DENY_WRITE. Thus ofNoReplace drops the 0x1000, and the create fails when the file
    // is there.
    std::vector<std::pair<bool, DWORD>> calls;  // create?, STGM mode
    bool ok;
  } cases[] = {
      {"write alone creates", ofWrite, false, {{true, 0x1012}}, true},
      {"write truncates", ofWrite | ofAtEnd | ofTruncate, true, {{true, 0x1012}}, true},
      {"at end opens", ofWrite | ofAtEnd, true, {{false, 0x12}}, true},
      {"at end then creates", ofWrite | ofAtEnd, false, {{false, 0x12}, {true, 0x12}}, true},
      {"no replace", ofWrite | ofNoReplace, false, {{true, 0x12}}, true},
      {"no replace on a file", ofWrite | ofNoReplace, true, {{true, 0x12}}, false},
      {"no create", ofRead | ofWrite | ofNoCreate, false, {{false, 0x12}}, false},
      {"read only", ofRead, true, {{false, 0x20}}, true},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ZEL::String path = Path("f" + std::to_string(n++) + ".zeltvo");
    if (c.exists) MakeFile(path, "old");
    auto *doc = new LoggingDoc();
    bool ok = false;
    // Stays S_OK unless Open throws. A refused case must therefore throw, since a plain false
    // would not pass the FAILED check below.
    HRESULT code = S_OK;
    try {
      // The qualified name calls the base's Open directly, past any override in a derived class.
      ok = doc->ZEL::StorageDocBase::Open(c.mode, path.c_str());
    } catch (const XZEL &e) {
      code = e.GetCode();
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(doc->OpenCount(), c.ok ? 1 : 0);
    EXPECT_EQ(doc->IsOpen(), c.ok);
    if (!c.ok) {
      EXPECT_TRUE(FAILED(code));
    }
    ASSERT_EQ(doc->fileCalls.size(), c.calls.size());
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(doc->fileCalls[i].create, c.calls[i].first) << i;
      EXPECT_EQ(doc->fileCalls[i].mode, c.calls[i].second) << i;
    }
    if (c.ok) {
      // The last call settles it: an open that fails and is followed by a create, as for a missing
      // file with ofAtEnd, does not count as opening an existing file.
      EXPECT_EQ(doc->OpenedExisting(), !c.calls.back().first);
    }
    doc->Release();
  }
}

TEST_F(StorageBase, OpenWithoutAccessAndSecondOpen) {
  auto *doc = new LoggingDoc();
  try {
    // These flags name neither reading nor writing. The refusal has to come before a file is
    // created or opened, which the empty call log checks.
    doc->ZEL::StorageDocBase::Open(ofNoCreate | shNone, Path("a.zeltvo").c_str());
    ADD_FAILURE() << "no throw";
  } catch (const XZEL &e) {
    EXPECT_EQ(e.GetCode(), STG_E_INVALIDFLAG);
  }
  EXPECT_EQ(doc->OpenCount(), 0);
  EXPECT_TRUE(doc->fileCalls.empty());

  ASSERT_TRUE(doc->ZEL::StorageDocBase::Open(ofWrite, Path("a.zeltvo").c_str()));
  IStorage *first = doc->CurrentStorage();
  const DWORD mode = doc->OpenModeInUse();
  // With a storage already open, Open reports success and ignores both the new path and the new
  // mode; the log still holds the one call from before.
  EXPECT_TRUE(doc->ZEL::StorageDocBase::Open(ofRead, Path("b.zeltvo").c_str()));
  EXPECT_EQ(doc->CurrentStorage(), first);
  EXPECT_EQ(doc->OpenModeInUse(), mode);
  EXPECT_EQ(doc->fileCalls.size(), 1u);
  doc->Release();
}

TEST_F(StorageBase, InitNewWithPathNeverCreates) {
  DocHolder doc;
  doc->SetDocPath(Path("missing.zeltvo"));
  ASSERT_TRUE(doc->ZEL::StorageDocBase::InitNew());
  EXPECT_EQ(doc->DefaultOpenMode(), ofRead | ofWrite | ofNoCreate);
  // No mode or path is passed here, so what was set up above must apply: the file is absent and
  // ofNoCreate forbids making it, which leaves a throw.
  EXPECT_THROW(doc->ZEL::StorageDocBase::Open(0, nullptr), XZEL);
  EXPECT_FALSE(ZEL::FileExists(Path("missing.zeltvo")));
}

TEST_F(StorageBase, SetStorageReadsTheModeBack) {
  MakeFile(Path("r.zeltvo"), "x");
  CComPtr<IStorage> storage;
  ASSERT_EQ(ZELStgOpenStorage(Path("r.zeltvo"), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                              0, &storage.p),
            S_OK);
  DocHolder doc;
  ASSERT_TRUE(doc->SetStorage(storage, true));
  EXPECT_EQ(doc->OpenModeInUse(), 0x0A01u);
  EXPECT_EQ(doc->DefaultOpenMode(), 0x0A01u);
  // The test sets no path on this document, so the path has to come from the storage.
  EXPECT_EQ(doc->path, Path("r.zeltvo"));
  // Without the drop flag the current storage is kept as the previous one.
  CComPtr<IStorage> second;
  ASSERT_EQ(ZELStgCreateStorage(Path("s.zeltvo"), 0x1012, 0, &second.p), S_OK);
  ASSERT_TRUE(doc->SetStorage(second, false));
  EXPECT_EQ(doc->PreviousStorage(), storage.p);
  doc->RestorePreviousStorage();
  EXPECT_EQ(doc->CurrentStorage(), storage.p);
  EXPECT_EQ(doc->PreviousStorage(), nullptr);
}

TEST_F(StorageBase, CommitWritesATemporaryAndRenamesIt) {
  // Both settings of readsBlocks must give the same result. The path is shared, and MakeFile puts
  // "old" back before the second pass.
  for (bool readsBlocks : {false, true}) {
    SCOPED_TRACE(readsBlocks);
    const ZEL::String path = Path("doc.zeltvo");
    MakeFile(path, "old");
    auto *doc = new SavingDoc();
    doc->readsBlocks = readsBlocks;
    ASSERT_TRUE(doc->ZEL::StorageDocBase::Open(ofRead | ofWrite | ofNoCreate, path.c_str()));
    // Stands for an unsaved change. A commit that succeeds clears the flag; one that fails must
    // leave it set.
    doc->forcedDirty = true;
    doc->fileCalls.clear();
    ASSERT_TRUE(doc->Commit());
    // The save file was a "TVO" temporary beside the document, created 0x1012; the switch
    // opened the document path again.
    ASSERT_EQ(doc->fileCalls.size(), 2u);
    EXPECT_TRUE(doc->fileCalls[0].create);
    EXPECT_EQ(doc->fileCalls[0].mode, 0x1012u);
    EXPECT_FALSE(doc->fileCalls[1].create);
    EXPECT_EQ(doc->switchedTo, std::vector<ZEL::String>{path});
    EXPECT_FALSE(doc->forcedDirty);
    EXPECT_TRUE(doc->IsOpen());
    EXPECT_EQ(StreamBytes(doc->CurrentStorage(), u"Content"), "new");
    doc->Release();
    EXPECT_EQ(FileContent(path), "new");
    EXPECT_EQ(Files(), std::vector<std::string>{"doc.zeltvo"});
  }
}

// The saved file takes the replaced file's permissions, not the private ones of its
// temporary; a file saved under a new name gets those of any new file.
TEST_F(StorageBase, TheSavedFileKeepsThePermissionsOfTheOneItReplaces) {
  // The mask is a setting of the whole process, so it is put back at the end. With 022 a new file
  // created with 0666 ends up as 0644, the value the last case expects.
  const mode_t mask = umask(022);
  struct Case {
    const char *name;
    int before;  // -1: no file yet
    mode_t after;
  } cases[] = {
      {"readable by all", 0644, 0644},
      {"group only", 0640, 0640},
      {"read-only", 0444, 0444},
      {"new file", -1, 0644},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ZEL::String path = Path("m" + std::to_string(n) + ".zeltvo");
    const ZEL::String temp = Path("t" + std::to_string(n++) + ".tmp");
    MakeFile(temp, "saved");
    // Gives the saved file the private mode of a temporary. If that were carried over, the mode
    // read below would be 0600, which no case expects.
    ASSERT_EQ(chmod(temp.ToUtf8().c_str(), 0600), 0);
    if (c.before >= 0) {
      MakeFile(path, "old");
      ASSERT_EQ(chmod(path.ToUtf8().c_str(), mode_t(c.before)), 0);
    }
    ASSERT_TRUE(ZEL::ReplaceWithSavedFile(temp, path));
    struct stat st {};
    ASSERT_EQ(stat(path.ToUtf8().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after);
    EXPECT_EQ(FileContent(path), "saved");
    EXPECT_NE(access(temp.ToUtf8().c_str(), F_OK), 0);
  }
  // Without a saved file nothing appears under the new name.
  const ZEL::String missing = Path("none.tmp"), target = Path("never.zeltvo");
  EXPECT_FALSE(ZEL::ReplaceWithSavedFile(missing, target));
  EXPECT_NE(access(target.ToUtf8().c_str(), F_OK), 0);
  umask(mask);
}

TEST_F(StorageBase, FailedCommitsLeaveTheDocument) {
  struct Case {
    const char *name;
    // Runs after the document is open, so that the read-only attribute meets the commit and not
    // the Open.
    std::function<void(SavingDoc &, const ZEL::String &)> arrange;
    HRESULT code;
    std::u16string text;  // the start of the exception's description
  } cases[] = {
      {"save fails", [](SavingDoc &d, const ZEL::String &) { d.saveResult = STG_E_MEDIUMFULL; },
       STG_E_MEDIUMFULL, u""},
      {"save throws", [](SavingDoc &d, const ZEL::String &) { d.throwInSave = true; }, E_FAIL,
       u"save threw"},
      {"switch fails", [](SavingDoc &d, const ZEL::String &) { d.switchAnswer = false; },
       ZEL::kErrDocument, u"Attempt to switch to newly saved file for reading failed."},
      {"read-only file",
       [](SavingDoc &, const ZEL::String &p) {
         SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_READONLY);
       },
       ZEL::kErrDocument, u"\nThis file exists with Read-only attributes."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ZEL::String path = Path("doc.zeltvo");
    // The path is shared by the cases, so an attribute from one must not reach the next. When no
    // file exists yet, the call has nothing to change and its result is ignored.
    SetFileAttributesW(path.c_str(), 0);
    MakeFile(path, "old");
    auto *doc = new SavingDoc();
    ASSERT_TRUE(doc->ZEL::StorageDocBase::Open(ofRead | ofWrite | ofNoCreate, path.c_str()));
    IStorage *before = doc->CurrentStorage();
    doc->forcedDirty = true;
    c.arrange(*doc, path);
    HRESULT code = S_OK;
    ZEL::String text;
    try {
      doc->Commit();
    } catch (const XZEL &e) {
      code = e.GetCode();
      text = e.GetDescription();
    }
    EXPECT_EQ(code, c.code);
    // Finds the text at any position, so a description may begin with something else, such as the
    // file's path.
    EXPECT_NE(text.ToStdWString().find(c.text), std::u16string::npos) << text.ToUtf8();
    EXPECT_TRUE(doc->forcedDirty);
    // Only the failed switch has this word in its text, so the wording in the table also selects
    // which checks run.
    const bool switchFailed = c.text.find(u"switch") != std::u16string::npos;
    if (!switchFailed) {
      // The document still reads its own storage.
      EXPECT_EQ(doc->CurrentStorage(), before);
      EXPECT_EQ(doc->path, path);
    }
    doc->Release();
    // Nothing reached the document's file, unless the save was complete and only the switch
    // to it failed.
    EXPECT_EQ(FileContent(path), switchFailed ? "new" : "old");
    EXPECT_EQ(Files(), std::vector<std::string>{"doc.zeltvo"});
  }
  SetFileAttributesW(Path("doc.zeltvo").c_str(), 0);
}

TEST_F(StorageBase, CommitInAMissingFolder) {
  DocHolder doc;
  // The folder "gone" is not created by the test, so the save file has nowhere to go. Here the
  // whole description is compared, path first.
  doc->SetDocPath(Path("gone/doc.zeltvo"));
  try {
    doc->Commit();
    ADD_FAILURE() << "no throw";
  } catch (const XZEL &e) {
    EXPECT_EQ(e.GetCode(), ZEL::kErrDocument);
    EXPECT_EQ(e.GetDescription().ToStdWString(),
              Path("gone/doc.zeltvo").ToStdWString() +
                  u"\nThis file cannot be created. Check you have both read and write access to "
                  u"this folder.");
  }
}

TEST_F(StorageBase, HasStreamAndClose) {
  const ZEL::String path = Path("doc.zeltvo");
  MakeFile(path, "x");
  DocHolder doc;
  EXPECT_FALSE(doc->HasStream(u"Content"));
  ASSERT_TRUE(doc->ZEL::StorageDocBase::Open(ofRead, path.c_str()));
  EXPECT_TRUE(doc->HasStream(u"Content"));
  EXPECT_FALSE(doc->HasStream(u"Map"));
  // Close releases only while permitted; CloseNow permits it.
  doc->ZEL::StorageDocBase::Close();
  EXPECT_TRUE(doc->IsOpen());
  doc->CloseNow();
  EXPECT_FALSE(doc->IsOpen());
  // The list has exactly one entry, so the Close that was refused added nothing to it.
  EXPECT_EQ(doc->calls, std::vector<std::string>{"closed"});
}

}  // namespace
