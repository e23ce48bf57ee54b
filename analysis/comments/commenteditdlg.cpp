/*
 * Edits a comment's text through a string the caller lends, and RunCommentEdit lends a copy so
 * that the original changes only on OK. ReadText is the one path from the edit to that string:
 * EnChangeText calls it on each change and sets or clears the error mark by its result, and
 * CanClose calls it again before letting the dialog close.
 */
#include "analysis/comments/commenteditdlg.h"

#include <optional>

#include "analysis/comments/comments_res.h"
#include "controls/ui/settingswarning.h"
#include "utility/text/resstring.h"

namespace CommentEdit {

namespace {

constexpr uint kTextLimit = 255;

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

// One of the error mark's texts with %1 the name of what is edited.
ZEL::String ErrorText(UINT id) {
  return ZEL::String::ReplaceAll(Res(id), ZEL::String(u"%1"), Res(IDS_COMMENT_NOUN));
}

}  // namespace

DEFINE_RESPONSE_TABLE1(CommentEditDlg, ZEL::DialogBase)
  EV_CHILD_NOTIFY(IDC_EDITCMT_TEXT, EN_CHANGE, EnChangeText),
END_RESPONSE_TABLE;

CommentEditDlg::CommentEditDlg(owl::TWindow *parent, ZEL::String *text)
    : ZEL::DialogBase(parent, owl::TResId(IDD_EDIT_COMMENT)),
      edit(new owl::TEdit(this, IDC_EDITCMT_TEXT, kTextLimit + 1)),
      errorMark(new ZELControls::StaticTextErrorProvider(this, IDC_EDITCMT_LABEL)),
      text(text) {
  Window = this;
  Mode = 0;
  WindowLocation::Flags = 0;
}

CommentEditDlg::~CommentEditDlg() = default;

void CommentEditDlg::SetupWindow() {
  ZEL::DialogBase::SetupWindow();
  ZELControls::PositionWindow(*Window, Mode, nullptr, WindowLocation::Flags);
  edit->SetText(text ? text->c_str() : u"");
  edit->SetFocus();
}

// Writes the string even when it is empty, so the lent text can be empty while the dialog is open;
// the result tells the caller. A null text pointer just skips the copy.
bool CommentEditDlg::ReadText() {
  const owl::tstring now = edit->GetText();
  if (text) *text = ZEL::String(now.c_str(), int(now.size()));
  return !now.empty();
}

void CommentEditDlg::EnChangeText() {
  if (ReadText())
    errorMark->SetError(false, ZEL::String(), ZEL::String());
  else
    errorMark->SetError(true, ErrorText(IDS_CANNOT_BE_EMPTY), ErrorText(IDS_PROVIDE_NEW_TEXT));
}

bool CommentEditDlg::CanClose() {
  if (!ReadText()) {
    // Focus moves to the edit before the warning runs, so the user comes back to the field that
    // needs text.
    edit->SetFocus();
    ZELControls::DialogSettingsWarningDlg(this).Execute();
    return false;
  }
  return owl::TWindow::CanClose();
}

bool RunCommentEdit(HWND parent, ZEL::String &text) {
  ZEL::String edited = text;
  owl::TWindow *owner = parent ? owl::TWindow::GetWindowPtr(parent) : nullptr;
  // A parent window that OWL does not know gets a temporary TWindow around its handle. It is
  // declared before the dialog and so destroyed after it, which keeps the dialog's parent valid
  // throughout.
  std::optional<owl::TWindow> alias;
  if (parent && !owner) owner = &alias.emplace(parent);
  CommentEditDlg dialog(owner, &edited);
  if (dialog.Execute() != IDOK) return false;
  text = edited;
  return true;
}

}  // namespace CommentEdit
