// The common dialogs' desktop forms under Qt's offscreen platform, driven as a user would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/controls/stdctrl.h"
#include "platform/qt/presenter.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/msgbox.h"
#include "platform/win/win.h"

namespace {

class DesktopFormsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qv::qt::InstallPresenter(); }
  void TearDown() override {
    qv::commdlg::SetFileUser(nullptr);
    qv::testing::ResetWindowSystem();
  }
  qv::testing::ScopedTempDir dir;
};

// What the form's hook saw when the form was ready: the standard controls, the focus in the
// name box; it then cancels the form.
struct FormSeen {
  bool list = false, name = false;
} *g_seen = nullptr;

UINT_PTR CancellingHook(HWND hwnd, UINT msg, WPARAM, LPARAM lp) {
  if (msg != WM_NOTIFY || reinterpret_cast<const OFNOTIFYW *>(lp)->hdr.code != CDN_INITDONE)
    return 0;
  HWND form = GetParent(hwnd);
  g_seen->list = GetDlgItem(form, lst1) != nullptr;
  g_seen->name = GetDlgItem(form, edt1) != nullptr;
  PostMessageW(form, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

// Under the presenter the file dialogs are the layer's own form, a window of the window
// system that the presenter shows: its list, its name box with the focus, its buttons.
TEST_F(DesktopFormsTest, FileDialogsAreTheLayersOwnForm) {
  FormSeen seen;
  g_seen = &seen;
  char16_t buffer[260] = u"kept.zelset";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = 260;
  std::u16string folder = dir.wpath();
  ofn.lpstrInitialDir = folder.c_str();
  ofn.Flags = OFN_ENABLEHOOK | OFN_EXPLORER;
  ofn.lpfnHook = reinterpret_cast<void *>(&CancellingHook);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_TRUE(seen.list);
  EXPECT_TRUE(seen.name);
  EXPECT_EQ(std::u16string(buffer), u"kept.zelset");
  g_seen = nullptr;
}

// What the chooser test's timer does to the first form it finds with its caption.
struct ChooserStep {
  const char16_t *caption;
  std::function<void(HWND)> act;
  bool found = false;
} *g_chooser = nullptr;

void ChooserTimer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND form = FindWindowW(nullptr, g_chooser->caption);
  if (!form || !IsWindowVisible(form)) return;
  KillTimer(nullptr, id);
  g_chooser->found = true;
  g_chooser->act(form);
}

bool RunChooser(ChooserStep &step, const std::function<BOOL()> &open) {
  g_chooser = &step;
  SetTimer(nullptr, 0, 10, &ChooserTimer);
  BOOL ok = open();
  g_chooser = nullptr;
  EXPECT_TRUE(step.found) << "no form shown";
  return ok != FALSE;
}

void Press(HWND form, int id) {
  PostMessageW(form, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(form, id)));
}

// The colour and font choosers are the layer's own forms (Qt's widget dialogs share the file
// dialog's fault of never reaching the screen over the main window): windows of the window
// system the presenter shows, their results handed back as the callers expect.
TEST_F(DesktopFormsTest, ColourAndFontChoosersAreTheLayersOwnForms) {
  COLORREF custom[16] = {RGB(1, 2, 3)};
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.lpCustColors = custom;
  cc.rgbResult = RGB(10, 20, 30);
  cc.Flags = CC_RGBINIT;
  ChooserStep colour{u"Color", [](HWND form) {
                       EXPECT_NE(GetDlgItem(form, COLOR_BOX1 + 47), nullptr);
                       SetDlgItemTextW(form, COLOR_RED, u"200");
                       Press(form, IDOK);
                     }};
  ASSERT_TRUE(RunChooser(colour, [&] { return ChooseColorW(&cc); }));
  EXPECT_EQ(cc.rgbResult, RGB(200, 20, 30));
  EXPECT_EQ(custom[0], RGB(1, 2, 3));

  ChooserStep cancel{u"Color", [](HWND form) { Press(form, IDCANCEL); }};
  EXPECT_FALSE(RunChooser(cancel, [&] { return ChooseColorW(&cc); }));
  EXPECT_EQ(cc.rgbResult, RGB(200, 20, 30));

  LOGFONTW lf{};
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  ChooserStep font{u"Font", [](HWND form) {
                     SetDlgItemTextW(form, cmb3, u"12");
                     Press(form, IDOK);
                   }};
  ASSERT_TRUE(RunChooser(font, [&] { return ChooseFontW(&cf); }));
  EXPECT_EQ(cf.iPointSize, 120);
  EXPECT_NE(lf.lfFaceName[0], u'\0');
}

}  // namespace
