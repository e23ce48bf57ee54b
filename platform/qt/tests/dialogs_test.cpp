// The common dialogs' desktop forms under Qt's offscreen platform, driven as a user would.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFontDialog>
#include <functional>
#include <string>
#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/qt/presenter.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/msgbox.h"
#include "platform/win/win.h"

namespace {

// Runs fn on the first shown widget of type W once a dialog's loop runs it (looking again
// for a while when none is shown yet).
template <class W>
void WhenShown(std::function<void(W *)> fn, int tries = 200) {
  QTimer::singleShot(tries == 200 ? 0 : 10, [fn, tries] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<W *>(w); d && d->isVisible()) return fn(d);
    if (tries > 0) return WhenShown<W>(fn, tries - 1);
    ADD_FAILURE() << "no dialog shown";
  });
}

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

TEST_F(DesktopFormsTest, ColourAndFontChoosers) {
  COLORREF custom[16] = {RGB(1, 2, 3)};
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.lpCustColors = custom;
  cc.rgbResult = RGB(10, 20, 30);
  cc.Flags = CC_RGBINIT;
  WhenShown<QColorDialog>([](QColorDialog *d) {
    EXPECT_EQ(d->currentColor(), QColor(10, 20, 30));
    EXPECT_EQ(QColorDialog::customColor(0), QColor(1, 2, 3));
    QColorDialog::setCustomColor(1, QColor(4, 5, 6));
    d->setCurrentColor(QColor(200, 100, 50));
    d->accept();
  });
  ASSERT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(200, 100, 50));
  EXPECT_EQ(custom[1], RGB(4, 5, 6));

  LOGFONTW lf{};
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  WhenShown<QFontDialog>([](QFontDialog *d) {
    QFont f = d->currentFont();
    f.setPointSize(12);
    f.setItalic(true);
    d->setCurrentFont(f);
    d->accept();
  });
  ASSERT_TRUE(ChooseFontW(&cf));
  EXPECT_EQ(cf.iPointSize, 120);
  EXPECT_TRUE(lf.lfItalic);
  EXPECT_NE(lf.lfFaceName[0], u'\0');

  WhenShown<QColorDialog>([](QColorDialog *d) { d->reject(); });
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(200, 100, 50));
}

}  // namespace
