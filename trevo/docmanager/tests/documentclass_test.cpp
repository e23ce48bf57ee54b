// The document class: its setting defaults, the default settings file (the user's, the
// installed fallback, an unreadable one, a refusing observer, saving, replacing and
// resetting), its framework class object and a save killed part way through.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "data/testing/settings_fakes.h"
#include "framework/documents/documentagg.h"
#include "framework/messagerecord.h"
#include "framework/vekids.h"
#include "platform/win/msgbox.h"
#include "trevo/commands/handlershared.h"
#include "trevo/docmanager/documentclass.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/docservices.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/document/trevo_res.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/host_fixtures.h"

extern char **environ;

namespace trevotest {
namespace {

namespace fs = std::filesystem;
using Trevo::DocumentClass;

// Folders of a test's own, and message boxes answered as told and recorded.
class FolderServices : public trevotest::FakeHost {
 public:
  int ShowMessage(UINT textId, UINT) override {
    shown.push_back(textId);
    return answer;
  }
  ZEL::String UserSettingsFolder() override { return ZEL::String::FromUtf8(user.string()); }
  ZEL::String ProgramFolder() override { return ZEL::String::FromUtf8(program.string()); }
  bool AcceptLoadedDefaults(DWORD eventId) override {
    events.push_back(eventId);
    return accept;
  }
  void AddKnownUnits() override { ++unitsAdded; }
  int unitsAdded = 0;
  fs::path user, program;
  std::vector<UINT> shown;
  std::vector<DWORD> events;
  int answer = IDNO;
  bool accept = true;
};

// The folder a test of process pid works in.
fs::path FolderOf(pid_t pid, const char *name) {
  return fs::temp_directory_path() / ("qv_defaults_" + std::to_string(pid) + "_" + name);
}

fs::path FreshFolder(const char *name) {
  const fs::path folder = FolderOf(getpid(), name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

class DefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    root = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    services.user = root / "user";
    services.program = root / "program";
    fs::create_directories(services.user);
    fs::create_directories(services.program / "Essential Files");
    Trevo::Host::Set(&services);
  }
  void TearDown() override {
    trevotest::RestoreHost();
    fs::remove_all(root);
  }
  fs::path UserFile() const { return services.user / "default.zelset"; }
  fs::path InstalledFile() const { return services.program / "Essential Files" / "default.zelset"; }
  // A settings file whose cursor style and graticule style are both value.
  void WriteFile(const fs::path &path, DWORD value) {
    DocumentClass maker;
    maker.LoadDefaultSettings();
    TrevoDisplayInfo &d = maker.Defaults()->GetDisplayInfo();
    d.cursorStyle = d.graticuleStyle = value;
    const fs::path user = services.user;
    services.user = path.parent_path();
    ASSERT_TRUE(maker.SaveDefaultSettings());
    services.user = user;
  }
  static DWORD Cursor(const DocumentClass &c) { return c.Defaults()->GetDisplayInfo().cursorStyle; }

  fs::path root;
  FolderServices services;
};

TEST_F(DefaultsTest, TheRegistrarHoldsTheDocumentSettingDefaults) {
  ColourPalette::ChooseForDepth(32);
  DocumentClass docClass;
  ISettingsRegistrar *r = docClass.SettingsRegistrar();
  ASSERT_NE(r, nullptr);
  auto key = [](DWORD id) {
    CComPtr<ISettingsRegistrarKey> k;
    VEK::GetKeyFactory()->CreateKey(id, 0, &k.p);
    return k;
  };
  VARIANT_BOOL on = VARIANT_FALSE;
  EXPECT_EQ(r->GetBool(key(VEKIds::ShowLinesBetweenBlocks), &on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);
  EXPECT_EQ(r->GetBool(key(VEKIds::Display), &on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
  WORD small = 0;
  EXPECT_EQ(r->GetInt16(key(VEKIds::SetTimeMode), &small), S_OK);
  EXPECT_EQ(small, 2);
  EXPECT_EQ(r->GetInt16(key(VEKIds::SetGraticuleColor), &small), S_OK);
  EXPECT_EQ(small, 11);
  DWORD value = 0;
  EXPECT_EQ(r->GetInt32(key(VEKIds::NumericDisplaySetting), &value), S_OK);
  EXPECT_EQ(value, 1u);
  // The two X-compression messages, each {10.0, false}.
  CComPtr<IEnumUnknown> items;
  ASSERT_EQ(r->EnumMessages(0x800C, &items.p), S_OK);
  std::vector<DWORD> ids;
  for (CComPtr<IUnknown> item; items->Next(1, &item.p, nullptr) == S_OK; item.Release()) {
    CComPtr<IMessage> m;
    item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p));
    DWORD id = 0;
    m->GetId(&id);
    ids.push_back(id);
    const void *data = nullptr;
    ASSERT_EQ(m->GetData(&data), S_OK);
    // Signature 0x13 (a double, then a 32-bit value), 10.0, 0: the bytes as stored.
    const BYTE *bytes = static_cast<const BYTE *>(data);
    const std::vector<BYTE> expected = {0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x24, 0x40, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + expected.size()), expected);
    double x = 0;
    DWORD flag = 1;
    ASSERT_TRUE(Trevo::ReadMessageRecord(m.p, x, flag));
    EXPECT_EQ(x, 10.0);
    EXPECT_EQ(flag, 0u);
  }
  EXPECT_EQ(ids, (std::vector<DWORD>{VEKIds::SetLeftXCompression, VEKIds::SetRightXCompression}));
  // Documents' registrars fall back on these.
  ASSERT_EQ(docClass.Defaults(), nullptr);
  docClass.LoadDefaultSettings();
  CComPtr<ISettingsRegistrar> parent;
  docClass.Defaults()->Rep().registrar->GetParent(&parent.p);
  EXPECT_EQ(parent.p, r);
}

TEST_F(DefaultsTest, WhichFileTheDefaultsComeFrom) {
  enum File { kNone, kGood, kCorrupt };
  struct Case {
    const char *name;
    File user, installed;
    int answer;
    bool accept;
    DWORD cursor;  // of the defaults taken; 0: empty defaults
    bool failed;
    std::vector<UINT> shown;
    bool userLeft;
  } cases[] = {
      {"no files", kNone, kNone, IDNO, true, 0, false, {}, false},
      {"installed only is not read", kNone, kGood, IDNO, true, 0, false, {}, false},
      {"the user's", kGood, kGood, IDNO, true, 5, false, {}, true},
      {"corrupt user's answered Yes",
       kCorrupt,
       kGood,
       IDYES,
       true,
       6,
       false,
       {IDS_DEFAULTS_UNREADABLE},
       false},
      {"corrupt user's answered No",
       kCorrupt,
       kNone,
       IDNO,
       true,
       0,
       false,
       {IDS_DEFAULTS_UNREADABLE},
       true},
      {"both corrupt",
       kCorrupt,
       kCorrupt,
       IDNO,
       true,
       0,
       true,
       {IDS_DEFAULTS_UNREADABLE, IDS_DEFAULTS_UNREADABLE},
       true},
      {"an observer refuses", kGood, kNone, IDNO, false, 0, false, {}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(UserFile());
    fs::remove(InstalledFile());
    if (c.installed == kGood) WriteFile(InstalledFile(), 6);
    if (c.installed == kCorrupt) std::ofstream(InstalledFile()) << "not a compound file";
    if (c.user == kGood) WriteFile(UserFile(), 5);
    if (c.user == kCorrupt) std::ofstream(UserFile()) << "not a compound file";
    services.shown.clear();
    services.events.clear();
    services.unitsAdded = 0;
    services.answer = c.answer;
    services.accept = c.accept;
    DocumentClass docClass;
    docClass.LoadDefaultSettings();
    ASSERT_NE(docClass.Defaults(), nullptr);
    EXPECT_EQ(Cursor(docClass), c.cursor);
    EXPECT_EQ(docClass.DefaultsLoadFailed(), c.failed);
    EXPECT_EQ(services.shown, c.shown);
    EXPECT_EQ(fs::exists(UserFile()), c.userLeft);
    EXPECT_FALSE(services.events.empty());
    EXPECT_EQ(services.events.back(), DocumentClass::kDefaultsLoadedEvent);
    // Every file read, found or not, hands the known unit names to the units library.
    EXPECT_EQ(size_t(services.unitsAdded), services.events.size());
  }
}

TEST_F(DefaultsTest, AFailedSaveKeepsTheOldFile) {
  WriteFile(UserFile(), 4);
  {
    DocumentClass docClass;
    docClass.LoadDefaultSettings();
    ASSERT_EQ(Cursor(docClass), 4u);
    docClass.Defaults()->GetDisplayInfo().cursorStyle = 9;
    // A registrar that cannot be written fails the settings' save.
    docClass.Defaults()->Rep().registrar.Release();
    EXPECT_FALSE(docClass.SaveDefaultSettings());
    EXPECT_EQ(services.shown, std::vector<UINT>{IDS_DEFAULTS_SAVE_FAILED});
    // No temporary is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(services.user), fs::directory_iterator()), 1);
  }
  // The defaults hold their file while they live; a reader comes after.
  DocumentClass reader;
  reader.LoadDefaultSettings();
  EXPECT_EQ(Cursor(reader), 4u);
}

TEST_F(DefaultsTest, SettingsMadeTheDefaultsAndReset) {
  DocumentClass docClass;
  docClass.LoadDefaultSettings();
  Trevo::SettingsDocument documentSettings(docClass.SettingsRegistrar(), nullptr);
  documentSettings.GetDisplayInfo().cursorStyle = 8;
  ASSERT_EQ(docClass.SetDefaultSettingsFrom(documentSettings), S_OK);
  EXPECT_TRUE(docClass.SaveDefaultsOnExit());
  EXPECT_EQ(Cursor(docClass), 8u);
  EXPECT_TRUE(fs::exists(UserFile()));
  // Closing saves them again: a new reader sees them.
  docClass.Defaults()->GetDisplayInfo().cursorStyle = 12;
  ASSERT_TRUE(docClass.SaveDefaultSettings());
  DocumentClass reader;
  reader.LoadDefaultSettings();
  EXPECT_EQ(Cursor(reader), 12u);

  // A device bound to the defaults is told to reset its settings.
  std::vector<std::string> deviceLog;
  docClass.Defaults()->Rep().SetDevice(new settingstest::FakeDevice(2, &deviceLog));
  docClass.ResetDefaultSettings();
  EXPECT_EQ(deviceLog, std::vector<std::string>{"slot31 0 -2147483648@0"});
  EXPECT_FALSE(docClass.SaveDefaultsOnExit());
  EXPECT_FALSE(fs::exists(UserFile()));
  EXPECT_EQ(Cursor(docClass), 0u);
}

// The Default Settings dialog's Save and Revert: the document's settings become the program's
// defaults in the user's file, and Revert takes them back out.
TEST_F(DefaultsTest, TheDefaultSettingsDialogSavesTheDocumentsSettingsAndReverts) {
  DocumentClass &program = Trevo::ProgramDocumentClass();
  auto *doc = new DTrevoDocument();
  doc->InitDoc();
  ASSERT_NE(doc->DataInfo(), nullptr);
  ASSERT_NE(doc->DataInfo()->SettingsDoc(), nullptr);
  doc->DataInfo()->SettingsDoc()->GetDisplayInfo().cursorStyle = 7;
  Trevo::Host &handlers = Trevo::Host::Get();
  EXPECT_EQ(handlers.SaveDefaultSettings(*doc->DataInfo()), S_OK);
  EXPECT_TRUE(fs::exists(UserFile()));
  EXPECT_EQ(Cursor(program), 7u);
  handlers.RevertDefaultSettings();
  EXPECT_FALSE(fs::exists(UserFile()));
  EXPECT_EQ(Cursor(program), 0u);
  // A save that cannot write is answered, not shown: the dialog shows its own message once.
  const fs::path user = services.user;
  services.user = root / "gone" / "deeper";
  EXPECT_TRUE(FAILED(handlers.SaveDefaultSettings(*doc->DataInfo())));
  EXPECT_TRUE(services.shown.empty());
  services.user = user;
  delete doc;
  Trevo::ReleaseProgramDocumentClass();
  // Without the document's data object face nothing is saved.
  DocDataInfo *bare = new DocDataInfo(nullptr, nullptr);
  bare->AddRef();
  EXPECT_TRUE(FAILED(handlers.SaveDefaultSettings(*bare)));
  bare->Release();
}

// Recording documents are made with the class "Trevo Document": their framework document
// answers it as its document class, and the class makes bare data objects of its own. A
// document keeps the class after the program's class is released.
TEST_F(DefaultsTest, RecordingDocumentsAreMadeWithTheTrevoDocumentClass) {
  trevotest::AggregateRegistration restored;
  ASSERT_EQ(VEK::RegisterDocumentAggregateClasses(nullptr), S_OK);
  const auto identity = [](IUnknown *object) {
    CComPtr<IUnknown> unknown;
    if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown.p));
    return unknown;
  };
  DocumentClass &program = Trevo::ProgramDocumentClass();
  ASSERT_NE(program.FrameworkClass(), nullptr);
  auto *doc = new DTrevoDocument();
  doc->InitDoc();
  ASSERT_NE(doc->DataInfo(), nullptr);
  CComPtr<IDocumentClass> documentClass;
  ASSERT_EQ(doc->DataInfo()->DocumentInterface()->GetDocumentClass(&documentClass.p), S_OK);
  ASSERT_NE(documentClass, nullptr);
  EXPECT_EQ(identity(documentClass), identity(program.FrameworkClass()));
  CComPtr<ICustomDocClass> custom;
  ASSERT_EQ(documentClass->QueryInterface(IID_ICustomDocClass, reinterpret_cast<void **>(&custom.p)),
            S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(custom->GetDocumentClassName(&name), S_OK);
  EXPECT_EQ(ZEL::String(name), ZEL::String(u"Trevo Document"));
  SysFreeString(name);
  const GUID *type = nullptr;
  ASSERT_EQ(custom->GetTypeGuid(&type), S_OK);
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(*type == GUID_VEKDocumentSpace);
  DWORD id = 0;
  ASSERT_NE(doc->DataInfo()->GetAggDocument(), nullptr);
  EXPECT_EQ(doc->DataInfo()->GetAggDocument()->GetDocumentClassId(&id), S_OK);
  EXPECT_EQ(id, DocumentClass::ClassId());

  CComPtr<IUnknown> made;
  ASSERT_EQ(custom->CreateDocument(nullptr, nullptr, 0x40, &made.p, nullptr), S_OK);
  CComPtr<IDocument> madeDocument;
  ASSERT_EQ(made->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&madeDocument.p)), S_OK);
  CComPtr<IDocumentClass> madeClass;
  EXPECT_EQ(madeDocument->GetDocumentClass(&madeClass.p), S_OK);
  EXPECT_EQ(identity(madeClass), identity(documentClass));
  madeClass.Release();
  madeDocument.Release();
  made.Release();

  Trevo::ReleaseProgramDocumentClass();
  name = nullptr;
  EXPECT_EQ(custom->GetDocumentClassName(&name), S_OK);
  SysFreeString(name);
  custom.Release();
  documentClass.Release();
  delete doc;
}

// The program's class: installed with its defaults on first use; at exit it stores changed
// defaults only, then is uninstalled.
TEST_F(DefaultsTest, TheProgramsClassIsInstalledOnceAndStoresChangedDefaultsAtExit) {
  WriteFile(UserFile(), 5);
  DocumentClass &program = Trevo::ProgramDocumentClass();
  EXPECT_EQ(&Trevo::ProgramDocumentClass(), &program);
  EXPECT_EQ(TrevoDocumentClass::GetInstance(), &program);
  EXPECT_EQ(Cursor(program), 5u);
  program.Defaults()->GetDisplayInfo().cursorStyle = 9;
  Trevo::ReleaseProgramDocumentClass();
  EXPECT_EQ(TrevoDocumentClass::GetInstance(), nullptr);
  {
    DocumentClass reader;
    reader.LoadDefaultSettings();
    EXPECT_EQ(Cursor(reader), 5u) << "unchanged defaults are not written";
  }

  DocumentClass &again = Trevo::ProgramDocumentClass();
  again.Defaults()->GetDisplayInfo().cursorStyle = 11;
  again.SetSaveDefaultsOnExit(true);
  Trevo::ReleaseProgramDocumentClass();
  DocumentClass reader;
  reader.LoadDefaultSettings();
  EXPECT_EQ(Cursor(reader), 11u);
}

// ---------------------------------------------------------------------------------------
// A save killed at any moment leaves the old or the new file, whole.

constexpr const char *kChildFolder = "QV_DEFAULTS_CHILD_FOLDER";
constexpr const char *kChildReport = "QV_DEFAULTS_CHILD_REPORT";

// Run by the crash test in a child process (disabled otherwise): saves defaults numbered
// 1, 2, ... until killed. Once the first save is whole, it writes one byte to the report pipe
// as each further save begins.
TEST_F(DefaultsTest, DISABLED_ChildSavingUntilKilled) {
  const char *folder = std::getenv(kChildFolder);
  const char *report = std::getenv(kChildReport);
  if (!folder || !report) GTEST_SKIP() << "run by the crash test";
  services.user = folder;
  const int fd = std::atoi(report);
  DocumentClass docClass;
  docClass.LoadDefaultSettings();
  for (DWORD i = 1; i < 1000000; ++i) {
    TrevoDisplayInfo &d = docClass.Defaults()->GetDisplayInfo();
    d.cursorStyle = d.graticuleStyle = i;
    d.StoreChannelTitle(i % 60, ZEL::String::FromUtf8(std::string(200 + i % 300, 'x')));
    if (i > 1 && write(fd, "s", 1) != 1) return;
    docClass.SaveDefaultSettings();
  }
}

// Reads count bytes from fd, each within a generous bound; false when the writer went away.
bool ReadReports(int fd, int count) {
  char byte = 0;
  for (int i = 0; i < count; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 120000) != 1 || read(fd, &byte, 1) != 1) return false;
  }
  return true;
}

TEST_F(DefaultsTest, AKilledSaveLeavesOldOrNewDefaults) {
  WriteFile(UserFile(), 1000000);
  std::mt19937 random(12345);
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=DefaultsTest.DISABLED_ChildSavingUntilKilled";
  const std::string env = std::string(kChildFolder) + "=" + services.user.string();
  std::vector<char *> envp;
  for (char **e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(const_cast<char *>(env.c_str()));
  envp.push_back(nullptr);
  std::string disabled = "--gtest_also_run_disabled_tests";
  char *argv[] = {exe.data(), const_cast<char *>(filter.c_str()), disabled.data(), nullptr};
  int newer = 0;  // rounds that found the child's defaults
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    // The child says when it is inside a save: the kill lands in one of its first saves after
    // a whole one, however slow the machine.
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeEnds), 0);
    const std::string report = std::string(kChildReport) + "=" + std::to_string(pipeEnds[1]);
    std::vector<char *> roundEnv(envp.begin(), envp.end() - 1);
    roundEnv.push_back(const_cast<char *>(report.c_str()));
    roundEnv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, roundEnv.data()), 0);
    close(pipeEnds[1]);
    const bool inside =
        ReadReports(pipeEnds[0], std::uniform_int_distribution<int>(1, 40)(random));
    kill(child, SIGKILL);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A killed child never tears down its folder.
    fs::remove_all(FolderOf(child, "DISABLED_ChildSavingUntilKilled"));
    ASSERT_TRUE(inside) << "the child never reported a save";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
    DocumentClass reader;
    reader.LoadDefaultSettings();
    EXPECT_TRUE(services.shown.empty()) << "the defaults file was left unreadable";
    services.shown.clear();
    const TrevoDisplayInfo &d = reader.Defaults()->GetDisplayInfo();
    EXPECT_NE(d.cursorStyle, 0u);
    EXPECT_EQ(d.cursorStyle, d.graticuleStyle);
    if (d.cursorStyle != 1000000u) ++newer;
  }
  EXPECT_GT(newer, 0) << "the child never saved: the kills proved nothing";
}

}  // namespace
}  // namespace trevotest
