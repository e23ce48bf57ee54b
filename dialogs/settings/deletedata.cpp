/*
 * Asks before data is deleted and lets the user type a new range for a drag scale, each in a modal
 * dialog. Both constructors fill the WindowLocation base through Place, and SetupWindow then
 * positions the window from those fields, so the order matters. The first dialog hands its answer
 * back through the caller's flag on OK. The second does its work in CanClose, which either sets
 * the range on the scale or warns and keeps the dialog open.
 */
#include "dialogs/settings/deletedata.h"

#include "framework/application.h"
#include "framework/vekcore.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/loaders.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "utility/text/resstring.h"

namespace {

constexpr UINT kQuestionText = 19473;

// Callers pass the same object twice, once as the window and once as its WindowLocation base.
void Place(owl::TWindow &self, WindowLocation &where) {
  where.Window = &self;
  where.Mode = 0;
  where.Point = owl::TPoint(0, 0);
  where.Flags = 0;
}

// The application's name, or the program's when there is no application.
ZEL::String ApplicationName() {
  BSTR name = nullptr;
  IVEKApplication *app = VEK::GetApplication();
  if (app && SUCCEEDED(app->GetProductName(&name)) && name) return ZEL::String::FromBSTR(&name);
  return ZEL::String(u"Quorvane");
}

// A warning over the main window's last active pop-up when it is one of the program's
// windows, else task-modal without owner.
void Warn(const std::u16string &text) {
  HWND main = nullptr;
  if (IVEKApplication *app = VEK::GetApplication()) app->GetMainWindow(&main);
  HWND popup = main ? ::GetLastActivePopup(main) : nullptr;
  const ZEL::String caption = ApplicationName();
  // A box without an owner would leave the program's other windows usable, which is why the second
  // call adds MB_TASKMODAL.
  if (popup && owl::TWindow::GetWindowPtr(popup))
    ::MessageBoxW(popup, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
  else
    ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

}  // namespace

// ---- DeleteDataDialog

// clang-format off
DEFINE_RESPONSE_TABLE1(DeleteDataDialog, owl::TDialog)
  EV_COMMAND(IDOK, CmOk),
END_RESPONSE_TABLE;
// clang-format on

DeleteDataDialog::DeleteDataDialog(owl::TWindow *parent, bool *resetStartTime)
    : owl::TDialog(parent, owl::TResId(kTemplate)), resetStartTime(resetStartTime) {
  Place(*this, *this);
  question = new owl::TStatic(this, kQuestion);
  resetBox = new owl::TCheckBox(this, kResetBox);
}

void DeleteDataDialog::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);
  // Loaded when the dialog is first shown and kept for later runs.
  static const ZEL::String text = [] {
    ZEL::String t;
    ZEL::LoadResString(t, nullptr, kQuestionText, true);
    return t;
  }();
  question->SetText(text.c_str());
  // The box starts from the caller's flag; a null pointer counts as unchecked.
  resetBox->SetCheck(resetStartTime && *resetStartTime ? BST_CHECKED : BST_UNCHECKED);
  HICON icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(qv::gdi::kIdiQuestion));
  ::SendDlgItemMessageW(GetHandle(), kIcon, STM_SETICON, WPARAM(icon), 0);
}

void DeleteDataDialog::CmOk() {
  owl::TDialog::CmOk();
  // The box is read after the base handler has run, so its handle is tested before it is asked for
  // its state.
  if (resetStartTime && resetBox->GetHandle() && resetBox->GetCheck() == BST_CHECKED)
    *resetStartTime = true;
}

// ---- ScaleRange

namespace ZELDialogs {

// The cast gives null for a parent that is not a DragScale. The edits and labels then stay null
// too, so every method must test scale before using them.
ScaleRange::ScaleRange(owl::TWindow *parent, owl::TResId resId)
    : owl::TDialog(parent, resId), scale(dynamic_cast<DragScale *>(parent)) {
  Place(*this, *this);
  if (!scale) return;
  firstUnits = new owl::TStatic(this, 106);
  secondUnits = new owl::TStatic(this, 105);
  firstLabel = new owl::TStatic(this, 104);
  secondLabel = new owl::TStatic(this, 103);
  first = new DoubleEdit(this, kFirstEdit, scale->minimum, scale->maximum);
  second = new DoubleEdit(this, kSecondEdit, scale->minimum, scale->maximum);
  first->digits = second->digits = 8;
}

void ScaleRange::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);
  if (!scale) return;
  // The scale keeps (top, bottom) or (left, right).
  const double a = scale->vertical ? scale->top : scale->bottom;
  const double b = scale->vertical ? scale->bottom : scale->top;
  // For a horizontal scale from 0 on the left to 10 on the right, top holds 0 and bottom holds 10,
  // so the first edit (right) shows 10 and the second (left) shows 0.
  first->SetValue(a);
  second->SetValue(b);
  const std::u16string units = scale->conversion.unitText;
  firstUnits->SetText(units.c_str());
  secondUnits->SetText(units.c_str());
}

bool ScaleRange::CanClose() {
  if (!scale) return owl::TDialog::CanClose();
  double a = first->GetValue();
  double b = second->GetValue();
  std::u16string message;
  // Only a reversed pair is refused here; equal values go on to ValidateRange.
  if ((scale->windowStyle & kOrderedRange) && b > a) {
    message = scale->vertical ? u"This scale requires that Top be greater than Bottom."
                              : u"This scale requires that Right be greater than Left.";
  } else {
    // Back to the scale's own order: right 10 and left 0 give a start of 0 and an end of 10.
    double start = scale->vertical ? a : b, end = scale->vertical ? b : a;
    if (scale->ValidateRange(start, end, &message)) {
      if (scale->vertical)
        scale->SetRange(a, b);
      else
        scale->SetRange(b, a);
      return true;
    }
    // A refusal may come without a reason, and the warning should not be blank.
    if (message.empty()) message = u"The scale range is not valid.";
  }
  Warn(message);
  return false;
}

int RunScaleRangeDialog(DragScale &scale, HWND) {
  // The scale is passed as the parent, which is where the constructor finds it again by its cast.
  ScaleRange dialog(&scale, owl::TResId(scale.vertical ? u"SCALERANGE" : u"SCALERANGE_HORIZ"));
  return dialog.Execute();
}

}  // namespace ZELDialogs
