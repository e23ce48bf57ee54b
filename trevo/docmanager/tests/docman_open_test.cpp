// File Open from end to end, headless: a scripted dialog picks a saved file, the recording
// template opens it through the core document, the settings are replayed and the manager's
// three notices arrive in order; then Revert and File Close. A recording cut short is reported
// with its name and the storage's reason.
#include <sys/stat.h>
#include <unistd.h>

#include "data/recording/channelnames.h"
#include "data/recording/trevomemdata.h"
#include "framework/vekids.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"
#include "platform/win/menu.h"
#include "trevo/docmanager/documentclass.h"
#include "trevo/docmanager/recentfiles.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/docman_fixtures.h"
#include "trevo/testing/recording_fixture.h"

using namespace dmtest;

namespace {

}  // namespace

TEST_F(ManagerTest, FileOpenRevertAndClose) {
  Trevo::DocumentClass documentClass;
  TrevoDocumentClass::SetInstance(&documentClass);
  struct Uninstall {
    ~Uninstall() { TrevoDocumentClass::SetInstance(nullptr); }
  } uninstall;
  const std::string dir = ::testing::TempDir() + "qv_docman_open/";
  ::mkdir(dir.c_str(), 0700);
  const ZEL::String path = ZEL::String::FromUtf8(dir + "fixture.zeltvo");
  ::unlink((dir + "fixture.zeltvo").c_str());

  documentClass.LoadDefaultSettings();
  ASSERT_NE(documentClass.DefaultSettings(), nullptr);
  ASSERT_NO_FATAL_FAILURE(BuildRecording(path, *documentClass.DefaultSettings()));
  ASSERT_EQ(manager->GetDocumentCount(), 0);
  app.boxes.clear();

  Recorder recorder;
  recorder.Listen(*manager);
  manager->openDialog = [&](owl::TDvOpenSaveData &data, const WCHAR *) {
    EXPECT_EQ(data.GetTmplCount(), 2);
    data.SetFileName(path.c_str());
    data.FilterIndex = 1;
    return IDOK;
  };
  auto *commands = static_cast<IVEKCommandHandler *>(manager.get());
  ASSERT_EQ(commands->OnCommand(Trevo::ManagerCommandId(6)), S_OK);  // File Open
  ASSERT_EQ(manager->GetDocumentCount(), 1);
  auto *doc = static_cast<DTrevoDocument *>(manager->GetDocList().front());
  EXPECT_EQ(std::u16string(doc->GetDocPath()), path.ToStdWString());
  // Opened, the document belongs to the recording template.
  EXPECT_EQ(doc->GetTemplate(), &RecordingTemplate());
  EXPECT_TRUE(app.boxes.empty());
  // Opened through the core document, its settings replayed.
  EXPECT_EQ(doc->DataInfo()->OpenWord() & TrevoDocCore::kOpenWordWithPath,
            TrevoDocCore::kOpenWordWithPath);
  EXPECT_GE(doc->DataInfo()->GetMemData()->channelNames.GetCount(), 2u);
  EXPECT_FALSE(doc->IsInitialising());
  IDocument *face = doc->DataInfo()->DocumentInterface();
  ASSERT_EQ(recorder.seen.size(), 3u);
  EXPECT_EQ(recorder.seen[0].id, 0x80000000u);
  EXPECT_EQ(recorder.seen[1].id, 0x80000002u);
  EXPECT_EQ(recorder.seen[2].id, Trevo::kEventDocumentReady);
  for (const Recorder::Seen &s : recorder.seen) {
    EXPECT_EQ(s.document, face);
    EXPECT_EQ(s.same, face);
  }
  EXPECT_NE(doc->Automation(), nullptr);

  // The same file again: no second document.
  ASSERT_EQ(commands->OnCommand(Trevo::ManagerCommandId(6)), S_OK);
  EXPECT_EQ(manager->GetDocumentCount(), 1);
  ASSERT_FALSE(plainBoxes.empty());
  EXPECT_EQ(plainBoxes.back().text, u"Document already loaded.");

  // Revert: asked, then asked whether the changed data may go; No keeps the changes, Yes
  // drops them and the document shows the saved settings again.
  manager->SetActiveDocument(face);
  ASSERT_TRUE(doc->DataInfo()->Display().graticuleShown);
  const trevotest::Record hidden = trevotest::Bool(false);
  doc->DataInfo()->HandleDocumentMessage(
      trevotest::Make(VEKIds::ShowGraticule, &hidden, VEKMSG_SETTING), 0, 0);
  ASSERT_FALSE(doc->DataInfo()->Display().graticuleShown);
  ASSERT_TRUE(doc->IsDirty());
  auto *controller = doc->MacroController();
  for (const int erase : {IDNO, IDYES}) {
    SCOPED_TRACE(erase);
    plainBoxes.clear();
    plainAnswers = {IDOK, erase};
    manager->FileRevert();
    ASSERT_EQ(plainBoxes.size(), 2u);
    EXPECT_EQ(plainBoxes[0].text,
              u"The document has been changed. \n\nAre you sure you want to revert to the last "
              u"saved version?");
    EXPECT_EQ(plainBoxes[1].text,
              u"The document has been changed. \n\nAre you sure you want to erase the data?");
    EXPECT_EQ(doc->IsDirty(), erase == IDNO);
    EXPECT_EQ(doc->DataInfo()->Display().graticuleShown, erase == IDYES);
    // Started anew, the document runs the settings broadcast again: a new macro controller.
    EXPECT_EQ(doc->MacroController() != controller, erase == IDYES);
    controller = doc->MacroController();
  }
  // The reverted document holds the file's settings, not the change: a second revert finds
  // nothing to revert.
  plainBoxes.clear();
  manager->FileRevert();
  ASSERT_EQ(plainBoxes.size(), 1u);
  EXPECT_EQ(plainBoxes[0].text, u"The document has not been changed.");

  // File Close closes the current document.
  EXPECT_EQ(commands->OnCommand(Trevo::ManagerCommandId(4)), S_OK);
  EXPECT_EQ(manager->GetDocumentCount(), 0);

  // The file opened is the first recent file, kept in the user settings, and its command in
  // the File menu opens it again.
  Trevo::RecentFiles *recent = manager->RecentFileList();
  ASSERT_NE(recent, nullptr);
  ASSERT_FALSE(recent->Files().empty());
  EXPECT_EQ(recent->Files().front().ToStdWString(), path.ToStdWString());
  EXPECT_EQ(app.options.texts[u"RecentFiles\\File1"], path.ToStdWString());
  CComPtr<IVEKCommand> item;
  IVEKCommandClass *commandClass = VEK::GetCommandClass();
  ASSERT_EQ(commandClass->FindCommandById(Trevo::RecentFiles::CommandId(0), &item.p), S_OK);
  ASSERT_TRUE(item);
  ZEL::String text;
  item->GetMenuText(text.Out());
  EXPECT_EQ(text.ToStdWString(), u"&1 fixture.zeltvo");
  DWORD handle = 0;
  item->GetHandle(&handle);
  EXPECT_EQ(commandClass->ExecuteByHandle(handle), S_OK);  // as its menu item runs it
  ASSERT_EQ(manager->GetDocumentCount(), 1);
  EXPECT_EQ(std::u16string(manager->GetDocList().front()->GetDocPath()), path.ToStdWString());
  // Its drop-down of File Open lists it too, and its choice brings the open file forward.
  HMENU menu = ::CreatePopupMenu();
  EXPECT_EQ(commands->DispatchCommand(Trevo::ManagerCommandId(6), 6, menu,
                                                              0),
            S_OK);
  ASSERT_EQ(size_t(::GetMenuItemCount(menu)), recent->Files().size());
  EXPECT_EQ(::GetMenuItemID(menu, 0), 1u);
  WCHAR first[64] = {};
  ::GetMenuStringW(menu, 0, first, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(first), u"&1 fixture.zeltvo");
  ::DestroyMenu(menu);
  EXPECT_EQ(commands->DispatchCommand(Trevo::ManagerCommandId(6), 7,
                                                              nullptr, 1),
            S_OK);
  EXPECT_EQ(manager->GetDocumentCount(), 1);
  EXPECT_EQ(commands->OnCommand(Trevo::ManagerCommandId(4)), S_OK);
}

TEST_F(ManagerTest, ARecordingCutShortIsReportedWithItsNameAndTheStoragesReason) {
  Trevo::DocumentClass documentClass;
  TrevoDocumentClass::SetInstance(&documentClass);
  struct Uninstall {
    ~Uninstall() { TrevoDocumentClass::SetInstance(nullptr); }
  } uninstall;
  const std::string dir = ::testing::TempDir() + "qv_docman_cut/";
  ::mkdir(dir.c_str(), 0700);
  const std::string file = dir + "cut.zeltvo";
  const ZEL::String path = ZEL::String::FromUtf8(file);
  ::unlink(file.c_str());
  documentClass.LoadDefaultSettings();
  ASSERT_NE(documentClass.DefaultSettings(), nullptr);
  ASSERT_NO_FATAL_FAILURE(BuildRecording(path, *documentClass.DefaultSettings()));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  ASSERT_EQ(::truncate(file.c_str(), st.st_size / 2), 0);
  app.boxes.clear();

  manager->openDialog = [&](owl::TDvOpenSaveData &data, const WCHAR *) {
    data.SetFileName(path.c_str());
    data.FilterIndex = 1;
    return IDOK;
  };
  auto *commands = static_cast<IVEKCommandHandler *>(manager.get());
  EXPECT_EQ(commands->OnCommand(Trevo::ManagerCommandId(6)), S_OK);  // File Open
  EXPECT_EQ(manager->GetDocumentCount(), 0);
  ASSERT_EQ(app.boxes.size(), 1u);
  const std::u16string name = path.ToStdWString();
  // One box, the file named once, the reason in a user's words.
  EXPECT_EQ(app.boxes[0].text,
            name + u"\nUnable to read file.\n\n" +
                Trevo::OpenFailureReason(ZEL::kErrStorage, path, path,
                                         ZEL::String(u"Error reading Cluster Map"))
                    .ToStdWString());
  EXPECT_NE(app.boxes[0].text.find(u"cut short"), std::u16string::npos);
  EXPECT_EQ(app.boxes[0].text.find(u"Cluster Map"), std::u16string::npos);
}

TEST(OpenFailureReason, SaysWhatIsWrongWithTheFileWithoutNamingItAgain) {
  const ZEL::String file(u"/d/a.zeltvo");
  struct Case {
    HRESULT code;
    std::u16string description, storage;
    std::u16string expectedStart;  // empty: an empty reason
  } cases[] = {
      {ZEL::kErrStorage, u"/d/a.zeltvo", u"Error reading Cluster Map", u"The file ends before"},
      {ZEL::kErrStorage, u"", u"Error reading Cluster Map", u"The file ends before"},
      {E_FAIL, u"/d/a.zeltvo\nError reading Cluster Map", u"", u"The file ends before"},
      {STG_E_FILEALREADYEXISTS, u"/d/a.zeltvo", u"", u"This file is not a Quorvane recording"},
      {STG_E_INVALIDHEADER, u"/d/a.zeltvo\nThe file /d/a.zeltvo is not a valid compound file.",
       u"", u"This file is not a Quorvane recording"},
      {ZEL::kErrStorage, u"/d/a.zeltvo", u"The disk is full", u"The disk is full"},
      {E_FAIL, u"/d/a.zeltvo\nBad block.", u"", u"Bad block."},
      {E_FAIL, u"Bad block.", u"", u"Bad block."},
      {E_FAIL, u"/d/a.zeltvo", u"", u""},
      {E_FAIL, u"/d/a.zeltvo.bak\nx", u"", u"/d/a.zeltvo.bak\nx"},
  };
  for (const Case &c : cases) {
    const std::u16string reason =
        Trevo::OpenFailureReason(c.code, ZEL::String::FromStdWString(c.description), file,
                                 ZEL::String::FromStdWString(c.storage))
            .ToStdWString();
    const std::string shown = ZEL::String::FromStdWString(c.description).ToUtf8();
    if (c.expectedStart.empty()) {
      EXPECT_TRUE(reason.empty()) << shown;
      continue;
    }
    EXPECT_EQ(reason.compare(0, c.expectedStart.size(), c.expectedStart), 0) << shown;
    EXPECT_EQ(reason.find(u"/d/a.zeltvo\n"), std::u16string::npos) << shown;
  }
}
