// The Select Help languages dialog driven by keys: a file, then a language, Cancel keeps the
// choice, and a restart shows it selected.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/helplangdlg.h"
#include "config/tests/onactivate.h"
#include "platform/controls/stdctrl.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/dialog.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/window.h"

namespace {

using ZEL::String;

using config_testing::g_onOpen;

// A timer callback gets no user pointer, so the step travels through this global: the dialog's
// open step sets it, and OnTimer takes it.
std::function<void()> g_onTimer;

// A timer set without a window gets a system-chosen id and repeats until killed, so it is stopped
// here before the step runs.
void OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  // Moving the step into a local keeps its captures alive while it runs, even if it sets g_onTimer
  // again.
  if (auto run = std::move(g_onTimer)) run();
}

void Key(int vk) {
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
}

// Texts come back in display order, so a position here is also the index that LB_SETCURSEL and
// LB_GETCURSEL use. If the count fails with LB_ERR (-1), the loop is skipped and the result is
// empty.
std::vector<std::u16string> Items(HWND dialog, int id) {
  std::vector<std::u16string> out;
  const LRESULT n = SendDlgItemMessageW(dialog, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // LB_GETTEXT is given no buffer size, so an entry must fit in 255 characters and its
    // terminator.
    WCHAR text[256] = {};
    SendDlgItemMessageW(dialog, id, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}

class HelpLanguageDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    BSTR folder = nullptr;
    {
      Application probe;
      probe->GetProgramFolder(&folder);
    }
    essential = String(folder).ToUtf8() + "Essential Files/";
    SysFreeString(folder);
    std::filesystem::create_directories(essential);
    // A German help file; a code not in the table and a file of another kind are skipped.
    for (const char *name : {"QuorvaneHelpDEU-2.chm", "quorvanehelpxyz.chm", "quorvanehelpfra.txt"}) {
      std::ofstream(essential + name) << "help";
      made.push_back(essential + name);
    }
  }
  void TearDown() override {
    for (const std::string &path : made) std::filesystem::remove(path);
    std::error_code ignored;
    std::filesystem::remove(essential, ignored);  // only when empty
  }

  // CreateInstance returns an object with no references yet; the QueryInterface into app takes the
  // first. The raw object pointer is therefore valid only while app holds it.
  struct Application {
    Application() {
      EXPECT_EQ(ATL::CComObject<VEKApplication>::CreateInstance(&object), S_OK);
      object->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&app.p));
      object->SetUp(nullptr);
      app->RegisterHelpFile(String(u"QuorvaneHelp.chm").AsInterface(),
                            String(u"Quorvane").AsInterface());
      app->RegisterHelpFile(String(u"Other.chm").AsInterface(), String(u"Another").AsInterface());
    }
    IVEKApplication *operator->() { return app; }
    ATL::CComObject<VEKApplication> *object = nullptr;
    CComPtr<IVEKApplication> app;
  };

  qv::testing::ScopedKernelFolders folders;
  std::string essential;
  std::vector<std::string> made;
};

TEST_F(HelpLanguageDialog, AChoiceIsStoredWhenChosenAndShownAfterARestart) {
  config_testing::ActivationHook hook;
  std::vector<std::u16string> files, languages;
  {
    Application app;
    // SelectHelpLanguages returns only after the dialog closes, so this step must be set
    // beforehand, and its captured locals are still alive when it runs.
    g_onOpen = [&](HWND dialog) {
      files = Items(dialog, SelectHelpLangsDlg::kFiles);
      // The second file, then the second language, then Cancel.
      Key(VK_DOWN);
      Key(VK_TAB);
      Key(VK_DOWN);
      // The list is English, German. Whether the first Down selects English or already moves past
      // it, this one ends on German, the last entry.
      Key(VK_DOWN);
      Key(VK_ESCAPE);
    };
    EXPECT_EQ(app->SelectHelpLanguages(0), S_OK);
    EXPECT_EQ(files, (std::vector<std::u16string>{u"Another", u"Quorvane"}));
    const auto &chosen = app.object->HelpLanguages();
    ASSERT_EQ(chosen.count(u"quorvanehelp"), 1u);
    EXPECT_EQ(chosen.at(u"quorvanehelp"), std::make_pair(std::u16string(u"german"), WORD(7)));
  }
  // A restart reads the stored choice; the dialog shows it selected for that file.
  Application again;
  // Neither an index nor LB_ERR (-1), so an open step that never ran can't pass for an empty
  // selection.
  LRESULT selected = -2;
  std::string shot = "not taken";
  g_onOpen = [&](HWND dialog) {
    SendDlgItemMessageW(dialog, SelectHelpLangsDlg::kFiles, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE to the parent. Without this message the language list
    // would not follow the file selected by code.
    SendMessageW(dialog, WM_COMMAND,
                 MAKEWPARAM(SelectHelpLangsDlg::kFiles, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, SelectHelpLangsDlg::kFiles)));
    languages = Items(dialog, SelectHelpLangsDlg::kLanguages);
    selected = SendDlgItemMessageW(dialog, SelectHelpLangsDlg::kLanguages, LB_GETCURSEL, 0, 0);
    // Once it has painted: the dialog as the user sees it, then Cancel.
    g_onTimer = [&, dialog] {
      shot = qv::testing::CompareSurfaceWithReference(
          dialog, std::string(QV_SOURCE_DIR) + "/config/tests/data/selhelplangdlg.png",
          "selhelplangdlg");
      Key(VK_ESCAPE);
    };
    SetTimer(nullptr, 0, 100, &OnTimer);
  };
  EXPECT_EQ(again->SelectHelpLanguages(0), S_OK);
  EXPECT_EQ(languages, (std::vector<std::u16string>{u"English", u"German"}));
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(shot, "");
}

}  // namespace
