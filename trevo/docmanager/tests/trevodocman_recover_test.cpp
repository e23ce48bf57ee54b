// The document manager's disk-buffering preferences, about text and recovery prompts.
#include <unistd.h>

#include "platform/kernel/registry.h"
#include "storage/persistheap.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/docman_fixtures.h"
#include "trevodoccore/diskbuffers.h"

using namespace dmtest;

namespace {

class PromptDocMan : public TestDocMan {
 public:
  using TestDocMan::TestDocMan;
  int dialogAnswer = IDCANCEL;
  int dialogRuns = 0;
  DiskBufferSettings edited;  // what the dialog puts into the copy on OK
  ZEL::String shownFolder;
  int queryAnswer = 0;
  const WCHAR *queryResource = nullptr;
  int closes = 0;

  using TrevoDocMan::ReleaseDiskBufferHeap;

 protected:
  int RunDiskBufferingDialog(HWND, const ZEL::String &folder, ULONGLONG, DiskBufferSettings &edit,
                             const WCHAR *resource) override {
    ++dialogRuns;
    shownFolder = folder;
    EXPECT_EQ(std::u16string(resource), u"DiskBufferingDialog");
    if (dialogAnswer == IDOK) edit = edited;
    return dialogAnswer;
  }
  int RunQueryRecoverDialog(HWND, const WCHAR *resource) override {
    queryResource = resource;
    return queryAnswer;
  }
  void CloseMainWindow() override { ++closes; }
};

class RecoverPrompts : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    char templ[] = "/tmp/qvprompt-XXXXXX";
    folder = mkdtemp(templ);
    Trevo::SetDiskBufferRoot(ZEL::String::FromUtf8(folder));
    ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
    manager.reset();
    auto made = std::make_unique<PromptDocMan>(owl::dmMDI, &app, head);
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
    ManagerTest::TearDown();
    Trevo::SetDiskBufferRoot(ZEL::String());
    std::string cmd = "rm -rf '" + folder + "'";
    (void)!system(cmd.c_str());
  }
  bool HasValue(const char16_t *name) {
    DWORD type = 0, size = 0;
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
  ZEL::String about(u"x");
  EXPECT_EQ(prompts->GetAboutInfo(about.Out()), 0);
  EXPECT_TRUE(about.IsEmpty());
}

TEST_F(RecoverPrompts, PreferencesCancelWritesNothingAndOkWritesBoth) {
  prompts->DiskBufferPreferences().chosenDrive = u"/data";
  prompts->ShowDiskBufferingPreferences();
  EXPECT_EQ(prompts->dialogRuns, 1);
  EXPECT_FALSE(HasValue(u"DiskBufUpdate"));
  EXPECT_FALSE(HasValue(u"DiskBufDrive"));

  prompts->dialogAnswer = IDOK;
  prompts->edited.mostFreeDrive = u"shown";
  prompts->edited.chosenDrive = u"/mnt/fast";
  prompts->edited.regularUpdate = false;
  prompts->ShowDiskBufferingPreferences();
  DWORD type = 0, value = 7, size = sizeof value;
  ASSERT_EQ(RegQueryValueExW(key, u"DiskBufUpdate", nullptr, &type,
                             reinterpret_cast<BYTE *>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 0u);
  char16_t drive[64] = {};
  size = sizeof drive;
  ASSERT_EQ(RegQueryValueExW(key, u"DiskBufDrive", nullptr, &type, reinterpret_cast<BYTE *>(drive),
                             &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(drive), u"/mnt/fast");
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
  for (const Case &c : {Case{1, true}, Case{7, false}, Case{2, false}}) {
    prompts->queryAnswer = c.answer;
    EXPECT_EQ(prompts->QueryRecover(), c.yes);
    EXPECT_EQ(std::u16string(prompts->queryResource), u"QueryRecover");
  }
  for (const Case &c : {Case{IDYES, true}, Case{IDNO, false}}) {
    plainBoxes.clear();
    plainAnswers = {c.answer};
    EXPECT_EQ(prompts->QueryRecoverDocument(u"/data/run 1.zeltvo"), c.yes);
    ASSERT_EQ(plainBoxes.size(), 1u);
    EXPECT_NE(plainBoxes[0].text.find(u":\r\n  /data/run 1.zeltvo\r\nDo you wish"),
              std::u16string::npos);
    EXPECT_EQ(plainBoxes[0].style, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_NE(plainBoxes[0].caption.find(u"Data Recovery"), std::u16string::npos);
  }
}

TEST_F(RecoverPrompts, RecoveryDocuments) {
  IUnknown *data = prompts->CreateRecoveryDocument(ZEL::Path());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(prompts->GetDocumentCount(), 1);
  try {
    prompts->CreateRecoveryDocument(ZEL::Path(ZEL::String::FromUtf8(folder + "/none.zeltvo")));
    ADD_FAILURE() << "no throw";
  } catch (const XZEL &e) {
    EXPECT_EQ(e.GetCode(), HRESULT(0xA0048210));
    EXPECT_EQ(e.GetDescription().ToUtf8(), "document creation failed during recovery");
  }
}

}  // namespace
