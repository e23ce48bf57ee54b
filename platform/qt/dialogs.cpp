// The desktop's forms of the common dialogs: Qt's widget file dialog driving the running
// session (the hook hears the user as they act), the desktop's native file dialog, the
// colour and font choosers, and the layer's own print and page set-up forms.
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QLineEdit>
#include <algorithm>
#include <string>

#include "platform/commdlg/commdlg.h"
#include "platform/gdi/dc.h"
#include "platform/qt/internal.h"
#include "platform/win/paint.h"

namespace qv::qt::detail {
namespace {

using qv::commdlg::FileSession;

QString Q(const std::u16string &s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
std::u16string U(const QString &s) { return s.toStdU16String(); }

// Qt's name filters: "Description (patterns)", the list's ";" as spaces.
QStringList NameFilters(const FileSession &session) {
  QStringList out;
  for (const auto &type : session.Types()) {
    QString patterns = Q(type.second).replace(u';', u' ');
    out << (type.first.empty() ? patterns : Q(type.first) + QStringLiteral(" (") + patterns + u')');
  }
  return out;
}

// A file dialog over a session. The widget form follows the session as the user acts: the
// name box, the type list, the folder and the selection, and OK through the session's
// checks, which may keep it open.
class SessionDialog final : public QFileDialog {
 public:
  SessionDialog(FileSession &session, bool native) : session_(session), native_(native) {
    const OPENFILENAMEW &ofn = session.Request();
    setWindowTitle(ofn.lpstrTitle ? Q(ofn.lpstrTitle)
                                  : QString::fromUtf16(session.Save() ? u"Save As" : u"Open"));
    setAcceptMode(session.Save() ? AcceptSave : AcceptOpen);
    setFileMode(!session.Save() && (ofn.Flags & OFN_ALLOWMULTISELECT) ? ExistingFiles : AnyFile);
    Options options = DontConfirmOverwrite;  // the session asks
    if (!native) options |= DontUseNativeDialog;
    setOptions(options);
    setDirectory(Q(session.Folder()));
    filters_ = NameFilters(session);
    if (!filters_.isEmpty()) {
      setNameFilters(filters_);
      if (session.TypeIndex() >= 1) selectNameFilter(filters_.value(int(session.TypeIndex()) - 1));
    }
    if (!session.NameText().empty()) selectFile(Q(session.NameText()));
    if (!session.Places().empty() && !native) {
      QList<QUrl> places;
      for (const std::u16string &p : session.Places()) places << QUrl::fromLocalFile(Q(p));
      setSidebarUrls(places);
    }
    if (!native) Wire();
  }

  // The native form's choice: its type, then its names, through the session's OK.
  void TakeNativeChoice() {
    int type = static_cast<int>(filters_.indexOf(selectedNameFilter()));
    if (type >= 0 && DWORD(type + 1) != session_.TypeIndex()) session_.SelectType(DWORD(type + 1));
    QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    if (files.size() == 1) {
      session_.TypeName(U(files.front()));
    } else {
      session_.OpenFolder(U(QFileInfo(files.front()).absolutePath()));
      QString names;
      for (const QString &f : files)
        names += u'"' + QFileInfo(f).fileName() + QStringLiteral("\" ");
      session_.TypeName(U(names));
    }
    session_.PressOk();
  }

 protected:
  void accept() override {
    if (native_) {
      QFileDialog::accept();
      return;
    }
    if (edit_) session_.TypeName(U(edit_->text()));
    std::u16string before = session_.Folder();
    if (session_.PressOk()) {
      done(session_.Outcome() ? Accepted : Rejected);
      return;
    }
    if (session_.Folder() != before) setDirectory(Q(session_.Folder()));
    Sync();
  }
  void reject() override {
    if (!native_) session_.Cancel();
    QFileDialog::reject();
  }

 private:
  void Wire() {
    edit_ = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (edit_)
      connect(edit_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!syncing_) session_.TypeName(U(text));
      });
    if (auto *types = findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
      connect(types, &QComboBox::currentIndexChanged, this, [this](int i) { TypeChosen(i); });
    connect(this, &QFileDialog::filterSelected, this,
            [this](const QString &filter) { TypeChosen(int(filters_.indexOf(filter))); });
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString &dir) {
      if (!syncing_ && U(dir) != session_.Folder()) session_.OpenFolder(U(dir));
    });
    connect(this, &QFileDialog::currentChanged, this, [this](const QString &path) {
      QFileInfo info(path);
      if (syncing_ || !info.isFile() || U(info.absolutePath()) != session_.Folder()) return;
      if (session_.SelectItem(U(info.fileName()))) Sync();
    });
  }
  void TypeChosen(int index) {
    if (syncing_ || index < 0 || DWORD(index + 1) == session_.TypeIndex()) return;
    if (edit_) session_.TypeName(U(edit_->text()));
    session_.SelectType(DWORD(index + 1));
    Sync();
  }
  // The form shows what the session holds (a hook may have changed the name). The name
  // goes last: Qt's own filter change would give it the filter's extension.
  void Sync() {
    syncing_ = true;
    if (session_.TypeIndex() >= 1 && session_.TypeIndex() <= DWORD(filters_.size()))
      selectNameFilter(filters_.value(int(session_.TypeIndex()) - 1));
    if (edit_ && U(edit_->text()) != session_.NameText()) edit_->setText(Q(session_.NameText()));
    syncing_ = false;
  }

  FileSession &session_;
  bool native_;
  QStringList filters_;
  QLineEdit *edit_ = nullptr;
  bool syncing_ = false;
};

void RunLive(FileSession &session) {
  SessionDialog dialog(session, false);
  dialog.exec();
  if (!session.Ended()) session.Cancel();
}

void RunNative(FileSession &session) {
  while (!session.Ended()) {
    SessionDialog dialog(session, true);
    if (dialog.exec() != QDialog::Accepted) {
      session.Cancel();
      return;
    }
    dialog.TakeNativeChoice();
  }
}

QColor ColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF RefOf(const QColor &c) { return RGB(c.red(), c.green(), c.blue()); }

bool ChooseColor(CHOOSECOLORW &cc) {
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, ColorOf(cc.lpCustColors[i]));
  QColorDialog dialog(ColorOf(cc.rgbResult));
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
  forms.live = &RunLive;
  forms.native = &RunNative;
  forms.print = qv::commdlg::BuiltinPrintForm();
  forms.pageSetup = qv::commdlg::BuiltinPageSetupForm();
  forms.color = &ChooseColor;
  forms.font = &ChooseFont;
  qv::commdlg::SetDesktopForms(std::move(forms));
}

void RemoveDialogForms() { qv::commdlg::SetDesktopForms({}); }

}  // namespace qv::qt::detail
