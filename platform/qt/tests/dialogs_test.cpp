// The common dialogs' desktop forms under Qt's offscreen platform, driven as a user would.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <deque>
#include <fstream>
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

using qv::commdlg::FileSession;

// What the save hook heard; it keeps the name's extension in step with the type, as the
// program's save-as dialog does, and refuses the first OK.
struct HookLog {
  std::vector<UINT> codes;
  int refusals = 1;
} *g_hook = nullptr;

UINT_PTR SaveHook(HWND hwnd, UINT msg, WPARAM, LPARAM lp) {
  if (msg != WM_NOTIFY) return 0;
  const auto *n = reinterpret_cast<const OFNOTIFYW *>(lp);
  g_hook->codes.push_back(n->hdr.code);
  HWND dialog = GetParent(hwnd);
  if (n->hdr.code == CDN_TYPECHANGE) {
    const char16_t *ext = n->lpOFN->nFilterIndex == 1 ? u"zeltvo" : u"zelset";
    const char16_t *other = n->lpOFN->nFilterIndex == 1 ? u".zelset" : u".zeltvo";
    SendMessageW(dialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(ext));
    char16_t spec[260] = {};
    SendMessageW(dialog, CDM_GETSPEC, 260, reinterpret_cast<LPARAM>(spec));
    std::u16string name(spec);
    if (name.size() > 7 && name.substr(name.size() - 7) == other) {
      name = name.substr(0, name.size() - 6) + ext;
      SendMessageW(dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(name.c_str()));
    }
  }
  if (n->hdr.code == CDN_FILEOK && g_hook->refusals > 0) {
    --g_hook->refusals;
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1);
    return 1;
  }
  return 0;
}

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
    g_hook = nullptr;
    qv::testing::ResetWindowSystem();
  }
  qv::testing::ScopedTempDir dir;
};

struct Outcome {
  BOOL ok;
  std::u16string file;
  DWORD index, extensionDifferent;
  WORD offset, extension;
  std::vector<UINT> codes;
  bool operator==(const Outcome &) const = default;
};

// The same user on Qt's widget dialog and on the session behind the layer's form: the name
// typed, the type changed, OK refused by the hook, then accepted.
TEST_F(DesktopFormsTest, WidgetFileDialogGivesTheSessionsResultsAndHookMessages) {
  struct Case {
    const char16_t *typed, *want;
  } cases[] = {{u"name.zelset", u"name.zeltvo"}, {u"other.txt", u"other.txt"}};
  for (const Case &c : cases) {
    auto run = [&](bool qt) {
      HookLog log;
      g_hook = &log;
      char16_t buffer[260] = {};
      OPENFILENAMEW ofn{};
      ofn.lStructSize = sizeof ofn;
      ofn.lpstrFilter = u"Data file (*.zeltvo)\0*.zeltvo\0Settings file (*.zelset)\0*.zelset\0";
      ofn.nFilterIndex = 2;
      ofn.lpstrFile = buffer;
      ofn.nMaxFile = 260;
      std::u16string folder = dir.wpath();
      ofn.lpstrInitialDir = folder.c_str();
      ofn.lpstrDefExt = u"zelset";
      ofn.Flags = OFN_ENABLEHOOK | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
      ofn.lpfnHook = reinterpret_cast<void *>(&SaveHook);
      if (qt) {
        qv::commdlg::SetFileUser(nullptr);
        WhenShown<QFileDialog>([&](QFileDialog *d) {
          auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
          auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
          auto *buttons = d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
          ASSERT_TRUE(name && types && buttons);
          EXPECT_EQ(types->currentIndex(), 1);
          name->setText(QString::fromUtf16(c.typed));
          types->setCurrentIndex(0);
          EXPECT_EQ(name->text().toStdU16String(), c.want);
          QPushButton *save = buttons->button(QDialogButtonBox::Save);
          ASSERT_NE(save, nullptr);
          save->click();  // refused by the hook: the dialog stays
          EXPECT_TRUE(d->isVisible());
          save->click();
        });
      } else {
        qv::commdlg::SetFileUser([&](FileSession &s) {
          s.TypeName(c.typed);
          s.SelectType(1);
          s.PressOk();
          s.PressOk();
        });
      }
      Outcome o;
      o.ok = GetSaveFileNameW(&ofn);
      o.file = buffer;
      o.index = ofn.nFilterIndex;
      o.extensionDifferent = ofn.Flags & OFN_EXTENSIONDIFFERENT;
      o.offset = ofn.nFileOffset;
      o.extension = ofn.nFileExtension;
      o.codes = log.codes;
      return o;
    };
    Outcome layer = run(false), desktop = run(true);
    EXPECT_TRUE(layer.ok);
    EXPECT_EQ(layer.file, dir.wpath() + u"/" + c.want);
    EXPECT_EQ(layer.index, 1u);
    EXPECT_EQ(layer.codes,
              (std::vector<UINT>{CDN_INITDONE, CDN_TYPECHANGE, CDN_FILEOK, CDN_FILEOK}));
    EXPECT_EQ(desktop.ok, layer.ok);
    EXPECT_EQ(desktop.file, layer.file);
    EXPECT_EQ(desktop.index, layer.index);
    EXPECT_EQ(desktop.extensionDifferent, layer.extensionDifferent);
    EXPECT_EQ(desktop.offset, layer.offset);
    EXPECT_EQ(desktop.extension, layer.extension);
    EXPECT_EQ(desktop.codes, layer.codes);
  }
}

TEST_F(DesktopFormsTest, CancelledWidgetDialogAnswersFalse) {
  HookLog log;
  g_hook = &log;
  char16_t buffer[260] = u"kept.zelset";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = 260;
  ofn.Flags = OFN_ENABLEHOOK;
  ofn.lpfnHook = reinterpret_cast<void *>(&SaveHook);
  WhenShown<QFileDialog>([](QFileDialog *d) { d->reject(); });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(std::u16string(buffer), u"kept.zelset");
}

// Without a hook the desktop's own dialog serves; its choice still meets the checks: a
// declined overwrite shows it again with the name kept.
TEST_F(DesktopFormsTest, NativeFileDialogChoiceMeetsTheChecks) {
  std::ofstream(dir.File("exists.zelset")) << "x";
  std::deque<int> answers = {IDNO, IDYES};
  int boxes = 0;
  qv::win::SetMessageBoxService([&](const qv::win::MessageBoxRequest &) {
    ++boxes;
    int a = answers.front();
    answers.pop_front();
    return a;
  });
  std::vector<std::u16string> shown;
  std::function<void(QFileDialog *)> save = [&](QFileDialog *d) {
    auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(name && buttons);
    shown.push_back(name->text().toStdU16String());
    if (shown.size() == 1) {
      name->setText(QStringLiteral("exists.zelset"));
      WhenShown<QFileDialog>(save);  // the dialog that follows the declined prompt
    }
    buttons->button(QDialogButtonBox::Save)->click();
  };
  WhenShown<QFileDialog>(save);
  char16_t buffer[260] = u"first.zelset";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = u"Settings file (*.zelset)\0*.zelset\0";
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = 260;
  std::u16string folder = dir.wpath();
  ofn.lpstrInitialDir = folder.c_str();
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_EXPLORER;
  EXPECT_TRUE(GetSaveFileNameW(&ofn));
  qv::win::SetMessageBoxService(nullptr);
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"first.zelset", u"exists.zelset"}));
  EXPECT_EQ(std::u16string(buffer), dir.wpath() + u"/exists.zelset");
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
