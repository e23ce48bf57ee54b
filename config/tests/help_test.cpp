// Help files and languages: the paths and commands given to HTML Help and the shell, the
// observers' cancel, the stored language choices and the paths that are refused.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/vekapplication.h"
#include "framework/testing/observerstubs.h"
#include "platform/kernel/shell.h"
#include "platform/testing/kernel_env.h"

namespace {

using ZEL::String;

// Creates the application, hands the raw object back through made and returns the counted
// interface. A new CComObject starts with no references, so QueryInterface takes the first one and
// the returned pointer is the owner. The raw pointer is only valid while that pointer, or a copy
// of it, is held.
CComPtr<IVEKApplication> Make(ATL::CComObject<VEKApplication> **made) {
  EXPECT_EQ(ATL::CComObject<VEKApplication>::CreateInstance(made), S_OK);
  CComPtr<IVEKApplication> app;
  (*made)->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&app.p));
  (*made)->SetUp(nullptr);
  return app;
}

// GetProgramFolder hands over a BSTR, which is freed here once its text has been copied. Callers
// append names straight to the result, so they rely on it ending with a separator.
std::string ProgramFolder(IVEKApplication *app) {
  BSTR folder = nullptr;
  app->GetProgramFolder(&folder);
  const std::string out = String(folder).ToUtf8();
  SysFreeString(folder);
  return out;
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = Make(&made);
    program = ProgramFolder(app);
    // The help files the tests open, beside the test program.
    std::filesystem::create_directories(program + "Essential Files");
    // They stay after the test: the tests of this program run at once in several processes
    // and share them.
    for (const char *name : {"HelpCenter.chm", "QuorvaneHelpTop.chm", "Other.chm"}) {
      // Written only if absent, since opening an ofstream truncates a file that another process
      // may be using.
      const std::string path = program + "Essential Files/" + name;
      if (!std::filesystem::exists(path)) std::ofstream(path) << "help";
    }
    // Records each target instead of launching anything, and returns true to report success. The
    // lambda captures this fixture, so TearDown has to unset it before the fixture is destroyed.
    qv::SetShellOpenHandler([this](const std::string &target) {
      opened.push_back(target);
      return true;
    });
  }
  void TearDown() override {
    qv::SetShellOpenHandler(nullptr);
    // With an error_code, remove reports a failure through it instead of throwing, so a missing
    // file or a folder still in use does not fail the test.
    std::error_code ignored;
    std::filesystem::remove(program + "Documentation/Guide.pdf", ignored);
    std::filesystem::remove(program + "Documentation", ignored);  // only when empty
    std::filesystem::remove(program + "Essential Files", ignored);
  }

  // Declared first and so destroyed last: the final release of app, which saves the user settings,
  // happens while this object still exists.
  qv::testing::ScopedKernelFolders folders;
  // Not counted: app keeps this object alive, so it must not be used once app is released.
  ATL::CComObject<VEKApplication> *made = nullptr;
  CComPtr<IVEKApplication> app;
  std::string program;
  std::vector<std::string> opened;
};

// Without a topic the default page custintro1 is used; a given topic becomes a lower-case page
// name, so SetSelectionDlg1 gives setselectiondlg1.htm.
TEST_F(HelpTest, TopicsPagesAndFilesOpenUnderEssentialFiles) {
  const std::string essential = program + "Essential Files/";
  EXPECT_EQ(app->ShowHelpTopic(nullptr, nullptr), S_OK);
  EXPECT_EQ(made->LastHelpFile().ToUtf8(),
            essential + "QuorvaneHelpTop.chm::/redirect.htm#quorvanehelp.chm::/custintro1.htm");
  EXPECT_EQ(app->ShowHelpTopic(String(u"SetSelectionDlg1").AsInterface(), nullptr), S_OK);
  EXPECT_EQ(made->LastHelpFile().ToUtf8(),
            essential +
                "QuorvaneHelpTop.chm::/redirect.htm#quorvanehelp.chm::/setselectiondlg1.htm");
  EXPECT_EQ(app->ShowHelpFile(0, kHelpInEssentialFiles, nullptr), S_OK);
  EXPECT_EQ(made->LastHelpFile().ToUtf8(), essential + "HelpCenter.chm");
  // One entry for each of the three calls above, so index 2 is the HelpCenter.chm that a null file
  // name stands for.
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[2], essential + "HelpCenter.chm");
  // No folder: relative to the current directory, where there is no such file.
  EXPECT_EQ(app->ShowHelpFile(0, kHelpInEssentialFiles | kHelpNoFolder, nullptr), E_FAIL);
  // The failed call leaves the last help file unchanged.
  EXPECT_EQ(made->LastHelpFile().ToUtf8(), essential + "HelpCenter.chm");

  // Documentation through the shell.
  std::filesystem::create_directories(program + "Documentation");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // file is shown.
  std::ofstream(program + "Documentation/Guide.pdf") << "pdf";
  EXPECT_EQ(app->ShowDocumentation(0, kHelpInDocumentation, String(u"Guide.pdf").AsInterface()),
            S_OK);
  EXPECT_EQ(opened.back(), program + "Documentation/Guide.pdf");
}

// An observer of the help events, cancelling when told to.
class HelpObserver final : public fwtest::ObserverStub {
 public:
  // The event id decides which structure args points to, so it is tested before the cast. The
  // cancel flag must arrive false; the answer is written back through its pointer.
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD eventId, void *args) override {
    if (eventId == kEventHelpFileOpening) {
      auto *opening = static_cast<HelpFileOpening *>(args);
      EXPECT_FALSE(*opening->cancel);
      events.push_back({eventId, opening->flags});
      *opening->cancel = cancel;
    } else if (eventId == kEventHelpFileOpened) {
      events.push_back({eventId, static_cast<HelpFileOpened *>(args)->flags});
    }
    return S_OK;
  }
  bool cancel = false;
  std::vector<std::pair<DWORD, DWORD>> events;
};

TEST_F(HelpTest, CommandsFollowTheLastHelpFileAndAnObserverMayCancel) {
  HelpObserver observer;
  ISubject *subject = nullptr;
  // QueryInterface adds a reference that the Release at the end of the test gives back. The
  // observer lives on the stack, so it is detached before it goes out of scope.
  app->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject));
  subject->Attach(&observer);
  const String topic(u"QuorvaneHelpTop.chm::/redirect.htm#a.chm::/b.htm");
  const String file(u"QuorvaneHelpTop.chm");
  const String other(u"Other.chm");
  EXPECT_EQ(app->ShowHelpFile(0, kHelpInEssentialFiles, topic.AsInterface()), S_OK);
  EXPECT_EQ(app->ShowHelpFile(0, kHelpInEssentialFiles, topic.AsInterface()), S_OK);
  EXPECT_EQ(app->ShowHelpFile(0, kHelpInEssentialFiles, file.AsInterface()), S_OK);
  EXPECT_EQ(app->ShowHelpFile(0, kHelpInEssentialFiles, other.AsInterface()), S_OK);
  EXPECT_EQ(opened.size(), 4u);
  // Each of the four calls raises an opening and then an opened event, which makes eight, even
  // where the same topic is repeated.
  EXPECT_EQ(observer.events.size(), 8u);
  EXPECT_EQ(observer.events[0], std::make_pair(kEventHelpFileOpening, kHelpInEssentialFiles));
  EXPECT_EQ(observer.events[1], std::make_pair(kEventHelpFileOpened, kHelpInEssentialFiles));
  observer.cancel = true;
  // A cancelled call returns S_FALSE, reaches no shell handler and keeps Other.chm as the last
  // help file.
  EXPECT_EQ(app->ShowHelpFile(0, kHelpInEssentialFiles, topic.AsInterface()), S_FALSE);
  EXPECT_EQ(opened.size(), 4u);
  EXPECT_EQ(made->LastHelpFile().ToUtf8(), program + "Essential Files/Other.chm");
  subject->Detach(&observer);
  subject->Release();
}

TEST_F(HelpTest, RefusedPaths) {
  const std::string essential = program + "Essential Files/";
  // A script with a help file's extension and execute permission; it is refused both by relative
  // name and by absolute path.
  std::ofstream(essential + "tool.chm") << "#!/bin/sh\n";
  chmod((essential + "tool.chm").c_str(), 0755);
  // A folder of this process's own: the other tests of the fixture run at once and clean up.
  const std::string sub = "refused-" + std::to_string(getpid());
  // The folder lets paths go in and out again: "./<sub>/../Other.chm" ends in Essential Files and
  // opens, while "<sub>/../../x.chm" ends one level above it and is refused.
  std::filesystem::create_directories(essential + sub);
  const std::string absolute = essential + "Other.chm";
  struct Case {
    std::string file;
    DWORD flags;
    HRESULT help;
  };
  const Case cases[] = {
      {"../../etc/passwd", kHelpInEssentialFiles, E_ACCESSDENIED},
      {sub + "/../../x.chm", kHelpInEssentialFiles, E_ACCESSDENIED},
      {absolute, kHelpInEssentialFiles, E_ACCESSDENIED},
      {"tool.chm", kHelpInEssentialFiles, E_ACCESSDENIED},
      {essential + "tool.chm", kHelpNoFolder, E_ACCESSDENIED},
      // Staying inside the folder is allowed, and so is an absolute path with no folder.
      {"./" + sub + "/../Other.chm", kHelpInEssentialFiles, S_OK},
      {absolute, kHelpNoFolder, S_OK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const String file = String::FromUtf8(c.file);
    const size_t before = opened.size();
    EXPECT_EQ(app->ShowHelpFile(0, c.flags, file.AsInterface()), c.help);
    EXPECT_EQ(app->ShowDocumentation(0, c.flags, file.AsInterface()),
              c.help == S_OK ? S_OK : E_ACCESSDENIED);
    // An allowed path is opened twice, once by ShowHelpFile and once by ShowDocumentation; a
    // refused one adds nothing.
    EXPECT_EQ(opened.size(), before + (c.help == S_OK ? 2 : 0));
  }
  // TearDown does not remove these two, so they are deleted here.
  std::filesystem::remove(essential + "tool.chm");
  std::filesystem::remove(essential + sub);
}

TEST_F(HelpTest, HelpFilesAndStoredLanguageChoices) {
  // The name is stored in lower case and cut at the extension: "QuorvaneHelp.CHM::/x.htm" becomes
  // "quorvanehelp". A second file for the same key does not replace the first.
  app->RegisterHelpFile(String(u"QuorvaneHelp.CHM::/x.htm").AsInterface(),
                        String(u"Quorvane").AsInterface());
  app->RegisterHelpFile(String(u"Second.chm").AsInterface(), String(u"Quorvane").AsInterface());
  app->RegisterHelpFile(String(u"Plain").AsInterface(), String(u"Other").AsInterface());
  EXPECT_EQ(made->HelpFiles().at(u"Quorvane"), u"quorvanehelp");
  EXPECT_EQ(made->HelpFiles().at(u"Other"), u"plain");

  struct Lookup {
    // The id passed in, and the value expected in the same variable after the lookup.
    WORD id, stored;
    const char16_t *name, *code;
    bool found;
  };
  for (const Lookup &l : {Lookup{0x0007, 0x0007, u"german", u"deu", true},
                          Lookup{0x002a, 0x002a, u"vietnamese", u"vit", true},
                          Lookup{0x0017, 9, u"english", u"enu", false}}) {
    // A copy, because LookupLanguage may rewrite the id: 0x17 is not found, so it returns false
    // and falls back to English with id 9.
    WORD id = l.id;
    String name, code;
    EXPECT_EQ(VEKApplication::LookupLanguage(&id, &name, &code), l.found);
    EXPECT_EQ(id, l.stored);
    EXPECT_EQ(name.ToStdWString(), l.name);
    EXPECT_EQ(code.ToStdWString(), l.code);
  }
  made->SetHelpLanguage(String(u"quorvanehelp"), String(u"german"), 7);
  made->SetHelpLanguage(String(u"quorvanehelp"), String(u"french"), 12);  // kept: german
  // The fallback result is what gets stored for "plain": english with 9, not 0x17.
  WORD id = 0x17;
  String name;
  VEKApplication::LookupLanguage(&id, &name, nullptr);
  made->SetHelpLanguage(String(u"plain"), name, id);
  // Drops the owning reference, so made is dangling from here on and the checks below use a second
  // instance.
  app.Release();  // saves the user settings

  ATL::CComObject<VEKApplication> *again = nullptr;
  CComPtr<IVEKApplication> next = Make(&again);
  const auto &languages = again->HelpLanguages();
  // Three choices were set for two files, so two entries come back.
  ASSERT_EQ(languages.size(), 2u);
  // The store holds the last choice written for each file.
  EXPECT_EQ(languages.at(u"quorvanehelp").second, 12);
  EXPECT_EQ(languages.at(u"quorvanehelp").first, u"french");
  EXPECT_EQ(languages.at(u"plain"), std::make_pair(std::u16string(u"english"), WORD(9)));
}

}  // namespace
