// The document manager's disk-buffering preferences, about text and recovery prompts.
#include <unistd.h>

#include "data/blocks/blockstreamer.h"
#include "data/comments/commentiter.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/registry.h"
#include "storage/persistheap.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/docman_fixtures.h"
#include "trevo/testing/records_fixture.h"
#include "trevodoccore/diskbuffers.h"
#include "trevodoccore/foreignimport.h"

using namespace dmtest;

namespace {

// Answers the manager's dialogs from preset fields and records what was asked, so the prompts can
// be tested without windows. The tests set the answers before a call and read the counters and
// recorded arguments after it.
class PromptDocMan : public TestDocMan {
 public:
  using TestDocMan::TestDocMan;
  int dialogAnswer = IDCANCEL;
  int dialogRuns = 0;
  DiskBufferSettings edited;  // what the dialog puts into the copy on OK
  ZEL::String shownFolder;
  int queryAnswer = 0;
  // Keeps the caller's pointer and no copy, so it is valid just as long as the resource name
  // itself, which suits a string literal.
  const WCHAR *queryResource = nullptr;
  int closes = 0;

  using TrevoDocMan::ReleaseDiskBufferHeap;

 protected:
  int RunDiskBufferingDialog(HWND, const ZEL::String &folder, ULONGLONG, DiskBufferSettings &edit,
                             const WCHAR *resource) override {
    ++dialogRuns;
    shownFolder = folder;
    EXPECT_EQ(std::u16string(resource), u"DiskBufferingDialog");
    // The copy is changed on OK alone. On any other answer the manager gets its settings back as
    // it passed them.
    if (dialogAnswer == IDOK) edit = edited;
    return dialogAnswer;
  }
  int RunQueryRecoverDialog(HWND, const WCHAR *resource) override {
    queryResource = resource;
    return queryAnswer;
  }
  void CloseMainWindow() override { ++closes; }
};

// Gives each test a manager of the class above, a temporary folder of its own and a registry key
// named after the process id, so that test processes running side by side don't write into each
// other's key.
class RecoverPrompts : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    // mkdtemp replaces the X characters in place and returns this same array, so it must be
    // writable, and the result is copied into the folder string before the array goes out of
    // scope.
    char templ[] = "/tmp/qvprompt-XXXXXX";
    folder = mkdtemp(templ);
    Trevo::SetDiskBufferRoot(ZEL::String::FromUtf8(folder));
    ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
    // The base fixture's manager is destroyed before its replacement is made, so that one manager
    // at a time publishes its root handler through DocumentsRootHandler().
    manager.reset();
    auto made = std::make_unique<PromptDocMan>(owl::dmMDI, &app, head);
    // The plain pointer is taken before the move. Ownership goes to manager, and prompts stays a
    // second way to the same object.
    prompts = made.get();
    manager = std::move(made);
    app.manager = manager.get();
    keyName = u"Software\\QuorvaneTests\\RecoverPrompt" +
              ZEL::String::FromUtf8(std::to_string(getpid())).ToStdWString();
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    prompts->SetPreferencesKey(key);
  }
  void TearDown() override {
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, keyName.c_str());
    // The base fixture is torn down while the temporary folder still exists; the folder is deleted
    // last.
    ManagerTest::TearDown();
    Trevo::SetDiskBufferRoot(ZEL::String());
    std::string cmd = "rm -rf '" + folder + "'";
    (void)!system(cmd.c_str());
  }
  bool HasValue(const char16_t *name) {
    DWORD type = 0, size = 0;
    // With a null data pointer the call reads no value, it just tells whether the name exists.
    return RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  }

  PromptDocMan *prompts = nullptr;
  std::string folder;
  std::u16string keyName;
  HKEY key = nullptr;
};

TEST_F(RecoverPrompts, WithoutAHeapNothingIsShown) {
  prompts->ReleaseDiskBufferHeap();
  prompts->ShowDiskBufferingPreferences();
  EXPECT_EQ(prompts->dialogRuns, 0);
  // Starts non-empty, so the test sees that GetAboutInfo clears the text and doesn't merely leave
  // it alone.
  ZEL::String about(u"x");
  EXPECT_EQ(prompts->GetAboutInfo(about.Out()), 0);
  EXPECT_TRUE(about.IsEmpty());
}

TEST_F(RecoverPrompts, PreferencesCancelWritesNothingAndOkWritesBoth) {
  prompts->DiskBufferPreferences().chosenDrive = u"/data";
  // The answer is still the default IDCANCEL, so the drive chosen in memory above must not reach
  // the registry.
  prompts->ShowDiskBufferingPreferences();
  EXPECT_EQ(prompts->dialogRuns, 1);
  EXPECT_FALSE(HasValue(u"DiskBufUpdate"));
  EXPECT_FALSE(HasValue(u"DiskBufDrive"));

  prompts->dialogAnswer = IDOK;
  prompts->edited.mostFreeDrive = u"shown";
  prompts->edited.chosenDrive = u"/mnt/fast";
  prompts->edited.regularUpdate = false;
  prompts->ShowDiskBufferingPreferences();
  // The value starts at 7, so a 0 read back must have come from the registry. The size starts at
  // the four bytes of a DWORD.
  DWORD type = 0, value = 7, size = sizeof value;
  ASSERT_EQ(RegQueryValueExW(key, u"DiskBufUpdate", nullptr, &type,
                             reinterpret_cast<BYTE *>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 0u);
  char16_t drive[64] = {};
  // RegQueryValueExW overwrites the size with what it read. After the DWORD above it holds 4, so
  // it has to be set to the 128 bytes of this array again.
  size = sizeof drive;
  ASSERT_EQ(RegQueryValueExW(key, u"DiskBufDrive", nullptr, &type, reinterpret_cast<BYTE *>(drive),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(drive), u"/mnt/fast");
  // The nine characters of /mnt/fast and the null make ten, of two bytes each, so 20 bytes are
  // stored.
  EXPECT_EQ(size, DWORD(sizeof(u"/mnt/fast")));  // with its terminating null
  DiskBufferSettings now;
  EXPECT_EQ(prompts->GetDiskBufferSettings(&now), S_OK);
  EXPECT_EQ(now.mostFreeDrive.ToUtf8(), "shown");
  EXPECT_EQ(now.chosenDrive.ToUtf8(), "/mnt/fast");
  EXPECT_FALSE(now.regularUpdate);
  // The heap was set up in the disk-buffer folder; the about text names its file.
  ASSERT_FALSE(prompts->DiskBufferHeap()->FileName().IsEmpty());
  EXPECT_EQ(prompts->closes, 0);
  ZEL::String about;
  // The about box asks through the manager's about face.
  Trevo::IAboutInfo &face = *prompts;
  EXPECT_EQ(face.GetAboutInfo(about.Out()), 0);
  EXPECT_EQ(about.ToUtf8(), "Disk buffer file: " + prompts->DiskBufferHeap()->FileName().ToUtf8());
}

TEST_F(RecoverPrompts, TheRecoveryQuestions) {
  struct Case {
    int answer;
    bool yes;
  };
  // The recovery dialog counts 1, which is IDOK, as yes. The others, 7 (IDNO) and 2 (IDCANCEL),
  // are both a no.
  for (const Case &c : {Case{1, true}, Case{7, false}, Case{2, false}}) {
    prompts->queryAnswer = c.answer;
    EXPECT_EQ(prompts->QueryRecover(), c.yes);
    EXPECT_EQ(std::u16string(prompts->queryResource), u"QueryRecover");
  }
  // This question is a plain message box, so yes is IDYES here and not IDOK as in the loop above.
  for (const Case &c : {Case{IDYES, true}, Case{IDNO, false}}) {
    // Emptied in each round, so that the size check below counts the box of this call alone.
    plainBoxes.clear();
    plainAnswers = {c.answer};
    EXPECT_EQ(prompts->QueryRecoverDocument(u"/data/run 1.zeltvo"), c.yes);
    ASSERT_EQ(plainBoxes.size(), 1u);
    // The path stands on a line of its own, indented by two spaces, between the introduction and
    // the question.
    EXPECT_NE(plainBoxes[0].text.find(u":\r\n  /data/run 1.zeltvo\r\nDo you wish"),
              std::u16string::npos);
    EXPECT_EQ(plainBoxes[0].style, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_NE(plainBoxes[0].caption.find(u"Data Recovery"), std::u16string::npos);
  }
}

TEST_F(RecoverPrompts, RecoveryDocuments) {
  // An empty path with no recovery buffer selected gives an empty untitled document.
  IUnknown *data = prompts->CreateRecoveryDocument(ZEL::Path());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(prompts->GetDocumentCount(), 1);
  try {
    // A file that doesn't exist must end in an exception. A null result would be easy to overlook,
    // so reaching the next line fails the test.
    prompts->CreateRecoveryDocument(ZEL::Path(ZEL::String::FromUtf8(folder + "/none.zeltvo")));
    ADD_FAILURE() << "no throw";
  } catch (const XZEL &e) {
    EXPECT_EQ(e.GetCode(), HRESULT(0xA0048210));
    EXPECT_EQ(e.GetDescription().ToUtf8(), "document creation failed during recovery");
  }
}

// An untitled recording left in its disk buffer (the program gone before a save) comes back
// with its records and its comment; the recovered document's next buffer replaces its entry in
// the master, and later full maps of a chained buffer move the entry to the data's file.
TEST_F(RecoverPrompts, AnUntitledRecordingComesBackFromItsBufferWithItsComment) {
  // The master lists the disk buffers in use. It has to be open before the document is made, or
  // there would be no list to recover from.
  ASSERT_EQ(prompts->OpenMasterDiskBuffer(false), 0);
  IStorage *master = prompts->MasterDiskBuffer();
  ASSERT_NE(master, nullptr);
  // Reads the master anew on each call and joins the paths of all its streams into one list, so a
  // stale second entry would show up in the comparisons below.
  const auto listed = [&] {
    std::vector<ZEL::String> paths;
    for (const ZEL::String &element : prompts->MasterDocumentStreams())
      for (const ZEL::String &path : Trevo::ReadCountedStrings(master, element.c_str(), 1))
        paths.push_back(path);
    return paths;
  };
  // Comment number 1 is the one this test adds. Without such a comment the text stays empty, so a
  // lost comment shows as a failed comparison.
  const auto commentText = [](DocDataInfo *data) {
    ZEL::String text;
    if (ITrevoComment *comment = ::FindCommentByNumber(data->Identity(), 1)) {
      CComPtr<IZELString> got;
      comment->GetComment(nullptr, nullptr, nullptr, &got.p);
      if (got) text = ZEL::String::FromInterface(got);
    }
    return text;
  };

  auto *first = dynamic_cast<DTrevoDocument *>(NewDocument());
  ASSERT_TRUE(first && first->DataInfo());
  DocDataInfo *data = first->DataInfo();
  autotest::AddRecords(data, {{{0, 1, 2, 3, 4, 5, 6, 7}}, {{9, 8, 7, 6}}});
  // The records are there before this buffer starts, so their coming back shows that data already
  // in memory reaches the new buffer too.
  data->StartNewDiskBuffer();
  const ZEL::String buffer = data->DiskBufferPath();
  ASSERT_FALSE(buffer.IsEmpty());
  CComPtr<IZELString> note;
  ZEL::String(u"kept note").GetInterface(&note.p);
  ASSERT_EQ(static_cast<ISetTrevoData *>(data)->AddComment(0, ZELData::DataPosition(1, 2), note, 0),
            S_OK);
  ASSERT_EQ(commentText(data).ToStdWString(), u"kept note");
  // The checkpoint an undoable comment action makes after it ran.
  data->LogFullMap();
  // Blocks are written in the background. Without the wait, the buffer could be dropped below
  // before its last blocks are in the file.
  data->Streamer()->WaitUntilIdle();
  ASSERT_EQ(listed(), std::vector<ZEL::String>{buffer});
  // The program ends here without a save: the buffer stays listed in the master.
  data->SetDiskBuffer(0, nullptr);

  const std::vector<ZEL::String> elements = prompts->MasterDocumentStreams();
  ASSERT_EQ(elements.size(), 1u);
  // The selection tells CreateRecoveryDocument which buffer to read, since the path it gets is
  // empty for an untitled recording.
  ASSERT_TRUE(prompts->SelectRecoveryBuffer(elements[0]));
  IUnknown *made = prompts->CreateRecoveryDocument(ZEL::Path());
  // Cleared at once, or a later CreateRecoveryDocument with an empty path would still have this
  // buffer selected.
  prompts->SelectRecoveryBuffer(ZEL::String());
  ASSERT_NE(made, nullptr);
  DTrevoDocument *back = nullptr;
  // The recovery call returns a bare IUnknown. The first document is still in the manager's list,
  // so the recovered one is found as the other entry.
  for (owl::TDocument *doc : manager->GetDocList())
    if (doc != first) back = dynamic_cast<DTrevoDocument *>(doc);
  ASSERT_TRUE(back && back->DataInfo());
  DocDataInfo *recovered = back->DataInfo();
  EXPECT_EQ(recovered->RecordCount(), 2u);
  EXPECT_EQ(commentText(recovered).ToStdWString(), u"kept note");
  // The recovered data is in no saved file yet, so the document counts as changed and has no path.
  EXPECT_TRUE(back->IsDirty());
  EXPECT_EQ(back->GetDocPath(), nullptr);

  // Its next buffer: one entry in the master, for the new file.
  recovered->StartNewDiskBuffer();
  const ZEL::String fresh = recovered->DiskBufferPath();
  EXPECT_NE(fresh, buffer);
  EXPECT_EQ(listed(), std::vector<ZEL::String>{fresh});
  // A checkpoint keeps the entry on the buffer the data writes into.
  recovered->LogFullMap();
  EXPECT_EQ(listed(), std::vector<ZEL::String>{fresh});
  // Chained on into another file: the next full map moves the master's entry there.
  recovered->ContinueDiskBuffer();
  BlkIStream *current = recovered->CurrentBlockStream();
  ASSERT_TRUE(current);
  const ZEL::String chained = current->FileName();
  EXPECT_NE(chained, fresh);
  // Chaining alone doesn't touch the master: the entry stays on the earlier file until a full map
  // is written.
  EXPECT_EQ(listed(), std::vector<ZEL::String>{fresh});
  recovered->LogFullMap();
  EXPECT_EQ(listed(), std::vector<ZEL::String>{chained});
  recovered->Streamer()->WaitUntilIdle();
  recovered->SetDiskBuffer(0, nullptr);
}

// Reads one record of three samples into the data it is given.
class OneRecordImporter final : public qv::ImmortalObject<IDocImporter> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocImporter>(this, iid, out);
  }
  // The import goes through ImportInto, so this method is there just to complete the interface.
  STDMETHODIMP OpenFile(IZELString *, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP ImportInto(IZELString *, ITrevoData2 *data, IAutoTrevoDoc *, DWORD) override {
    // Records can be added to the in-memory data alone, so another implementation of ITrevoData2
    // is refused.
    auto *mem = dynamic_cast<ZELData::TrevoMemData *>(data);
    if (!mem) return E_FAIL;
    autotest::AddRecordsTo(mem, data, {{{1.0f, 2.0f, 3.0f}}});
    return S_OK;
  }
};

// An imported recording, never saved, comes back from the document's own disk buffer; the
// import's buffer file is not what it comes back from.
TEST_F(RecoverPrompts, AnImportedRecordingComesBackFromTheDocumentsOwnBuffer) {
  ASSERT_EQ(prompts->OpenMasterDiskBuffer(false), 0);
  auto *first = dynamic_cast<DTrevoDocument *>(NewDocument());
  ASSERT_TRUE(first && first->DataInfo());
  DocDataInfo *data = first->DataInfo();
  OneRecordImporter importer;
  ASSERT_EQ(TrevoDocCore::ImportForeignFile(&importer, data, 0, u"/data/run.abc", 0), S_OK);
  ASSERT_EQ(data->RecordCount(), 1u);
  // The import streams into a file of its own, kept in ImportedStreams(), beside the document's
  // buffer. The test needs the two names to differ to tell which one recovery reads.
  ASSERT_EQ(data->ImportedStreams().size(), 1u);
  const ZEL::String imported = data->ImportedStreams()[0]->FileName();
  ASSERT_FALSE(data->DiskBufferPath().IsEmpty());
  EXPECT_NE(data->DiskBufferPath(), imported);
  // The program ends here without a save.
  data->Streamer()->WaitUntilIdle();
  data->SetDiskBuffer(0, nullptr);

  // The path is still known after the buffer was detached, and it serves to find the entry in the
  // master.
  const ZEL::String own = data->DiskBufferPath();
  ZEL::String element;
  // Picks the stream by its content, not its position: it must list exactly one path, the
  // document's own buffer.
  for (const ZEL::String &e : prompts->MasterDocumentStreams())
    if (Trevo::ReadCountedStrings(prompts->MasterDiskBuffer(), e.c_str(), 1) ==
        std::vector<ZEL::String>{own})
      element = e;
  ASSERT_FALSE(element.IsEmpty()) << "the document's buffer is not listed in the master";
  ASSERT_TRUE(prompts->SelectRecoveryBuffer(element));
  IUnknown *made = prompts->CreateRecoveryDocument(ZEL::Path());
  prompts->SelectRecoveryBuffer(ZEL::String());
  ASSERT_NE(made, nullptr);
  DTrevoDocument *back = nullptr;
  for (owl::TDocument *doc : manager->GetDocList())
    if (doc != first) back = dynamic_cast<DTrevoDocument *>(doc);
  ASSERT_TRUE(back && back->DataInfo());
  DocDataInfo *recovered = back->DataInfo();
  ASSERT_EQ(recovered->RecordCount(), 1u);
  // The importer's single record has three samples, and all three must be back.
  EXPECT_EQ(recovered->RecordAt(0)->length, 3);
}

}  // namespace

namespace {

// "No (Delete File)": the left-over buffers go at once, their files and their master streams;
// a path outside the disk-buffer folder is never deleted.
TEST_F(RecoverPrompts, NoDeletesTheLeftOverBuffersAtOnce) {
  ASSERT_EQ(prompts->OpenMasterDiskBuffer(false), 0);
  IStorage *master = prompts->MasterDiskBuffer();
  ASSERT_NE(master, nullptr);
  // The buffer folder's name ends with a separator, so the file name is appended directly, while
  // the test's own folder needs a slash.
  const ZEL::String buffers = Trevo::GetDiskBufferFolder();
  const std::string inside = buffers.ToUtf8() + "ZEL_DOC_left.zelbak";
  const std::string outside = folder + "/ZEL_DOC_elsewhere.zelbak";
  for (const std::string &path : {inside, outside}) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fputs("buffer", f);
    fclose(f);
  }
  // Both entries are written as a crashed run would leave them, one for a file in the buffer
  // folder and one for a file outside it.
  ASSERT_EQ(Trevo::WriteCountedStrings(master, u"ZEL_DOC_1_1", {ZEL::String::FromUtf8(inside)}),
            S_OK);
  ASSERT_EQ(Trevo::WriteCountedStrings(master, u"ZEL_DOC_2_2", {ZEL::String::FromUtf8(outside)}),
            S_OK);
  // As in TheRecoveryQuestions, IDCANCEL is a no, and here a no means deleting and not postponing.
  prompts->queryAnswer = IDCANCEL;
  EXPECT_EQ(prompts->RecoverLeftOverDocuments(), 0);
  EXPECT_EQ(prompts->GetDocumentCount(), 0);
  // Both entries leave the master, including the one whose file is kept.
  EXPECT_TRUE(prompts->MasterDocumentStreams().empty());
  EXPECT_NE(access(inside.c_str(), F_OK), 0) << "the buffer was kept";
  EXPECT_EQ(access(outside.c_str(), F_OK), 0) << "a file outside the folder was deleted";
}

}  // namespace
