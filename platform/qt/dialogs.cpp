// The desktop's forms of the common dialogs: the layer's own file, print, page set-up,
// colour and font forms, shown by the presenter like every other dialog.
#include "platform/commdlg/commdlg.h"
#include "platform/qt/internal.h"

namespace qv::qt::detail {

void InstallDialogForms() {
  qv::commdlg::DesktopForms forms;
  // Qt's widget dialogs (file, colour, font) over the program's main window never reach the
  // screen under an X window manager (their client area stays black): the layer's own
  // forms serve.
  forms.ownFileForm = true;
  forms.print = qv::commdlg::BuiltinPrintForm();
  forms.pageSetup = qv::commdlg::BuiltinPageSetupForm();
  forms.color = qv::commdlg::BuiltinColorForm();
  forms.font = qv::commdlg::BuiltinFontForm();
  qv::commdlg::SetDesktopForms(std::move(forms));
}

void RemoveDialogForms() { qv::commdlg::SetDesktopForms({}); }

}  // namespace qv::qt::detail
