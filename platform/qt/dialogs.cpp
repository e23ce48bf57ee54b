// The desktop's forms of the common dialogs: the layer's own file, print and page set-up
// forms, and Qt's colour and font choosers placed over their owner.
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFontDialog>
#include <algorithm>
#include <string>

#include "platform/commdlg/commdlg.h"
#include "platform/gdi/dc.h"
#include "platform/qt/internal.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace qv::qt::detail {
namespace {

// A form comes up over its owner's desktop window: kept above it by the window manager and
// centred on it (on its screen), as the layer's own dialogs are.
void PlaceOverOwner(QWidget &form, HWND owner) {
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  QWindow *parent = root ? DesktopWindowFor(root) : nullptr;
  form.winId();  // the form's desktop window, to be given its parent
  if (parent && form.windowHandle()) form.windowHandle()->setTransientParent(parent);
  QRect around = parent && parent->isVisible() ? parent->geometry() : QRect();
  QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  QRect work = screen ? screen->availableGeometry() : QRect();
  if (around.isEmpty()) around = work;
  if (around.isEmpty()) return;
  QSize size = form.size().expandedTo(form.sizeHint());
  QPoint at = around.center() - QPoint(size.width() / 2, size.height() / 2);
  if (!work.isEmpty()) {
    at.setX(std::max(work.left(), std::min(at.x(), work.right() + 1 - size.width())));
    at.setY(std::max(work.top(), std::min(at.y(), work.bottom() + 1 - size.height())));
  }
  form.move(at);
}

std::u16string U(const QString &s) { return s.toStdU16String(); }

QColor ColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF RefOf(const QColor &c) { return RGB(c.red(), c.green(), c.blue()); }

bool ChooseColor(CHOOSECOLORW &cc) {
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ColorOf(cc.lpCustColors[i]));
  QColorDialog dialog(ColorOf(cc.rgbResult));
  PlaceOverOwner(dialog, cc.hwndOwner);
  if (dialog.exec() != QDialog::Accepted) return false;
  cc.rgbResult = RefOf(dialog.selectedColor());
  for (int i = 0; i < 16; ++i) cc.lpCustColors[i] = RefOf(QColorDialog::customColor(i));
  return true;
}

int LogPixelsY(HDC given) {
  HDC dc = given ? given : GetDC(nullptr);
  int dpi = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  if (!given) ReleaseDC(nullptr, dc);
  return dpi;
}

bool ChooseFont(CHOOSEFONTW &cf) {
  LOGFONTW &lf = *cf.lpLogFont;
  int dpi = LogPixelsY(cf.hDC);
  QFont font;
  if (lf.lfFaceName[0]) font.setFamily(QString::fromUtf16(lf.lfFaceName));
  if (lf.lfHeight != 0) font.setPointSizeF(std::abs(lf.lfHeight) * 72.0 / dpi);
  if (lf.lfWeight > 0) font.setWeight(QFont::Weight(std::clamp(int(lf.lfWeight), 1, 1000)));
  font.setItalic(lf.lfItalic != 0);
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  QFontDialog dialog(font);
  PlaceOverOwner(dialog, cf.hwndOwner);
  if (dialog.exec() != QDialog::Accepted) return false;
  QFont chosen = dialog.selectedFont();
  std::u16string face = U(chosen.family());
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
  std::copy(face.begin(), face.begin() + std::min<size_t>(face.size(), LF_FACESIZE - 1),
            lf.lfFaceName);
  lf.lfHeight = -static_cast<LONG>(chosen.pointSizeF() * dpi / 72.0 + 0.5);
  lf.lfWeight = chosen.weight();
  lf.lfItalic = chosen.italic();
  lf.lfUnderline = chosen.underline();
  lf.lfStrikeOut = chosen.strikeOut();
  return true;
}

}  // namespace

void InstallDialogForms() {
  qv::commdlg::DesktopForms forms;
  // Qt's widget file dialog over the program's main window never reaches the screen under
  // an X window manager (its client area stays black): the layer's own form serves.
  forms.ownFileForm = true;
  forms.print = qv::commdlg::BuiltinPrintForm();
  forms.pageSetup = qv::commdlg::BuiltinPageSetupForm();
  forms.color = &ChooseColor;
  forms.font = &ChooseFont;
  qv::commdlg::SetDesktopForms(std::move(forms));
}

void RemoveDialogForms() { qv::commdlg::SetDesktopForms({}); }

}  // namespace qv::qt::detail
