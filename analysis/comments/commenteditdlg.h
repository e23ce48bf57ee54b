// "Edit Comment": the small modal dialog in which the user changes the text of one comment.
// The caller owns the text: the dialog fills its edit from it at set-up and rewrites it on
// every change of the edit; the caller applies it only after Execute returns IDOK. An empty
// text is marked beside the label while it is empty, and OK is refused (with the
// invalid-settings warning) until it has a character. GUI thread only.
#pragma once

#include "controls/edits/errorprovider.h"
#include "controls/ui/dialogbase.h"
#include "controls/ui/placement.h"
#include "platform/owl/controls/edit.h"
#include "utility/text/zelstring.h"

namespace CommentEdit {

class CommentEditDlg : public ZEL::DialogBase, public WindowLocation {
 public:
  // text: the caller's, kept until the dialog is destroyed.
  CommentEditDlg(owl::TWindow *parent, ZEL::String *text);
  ~CommentEditDlg() override;

  // The edit's whole text into the caller's text; true when it is not empty.
  bool ReadText();
  bool CanClose() override;

  owl::TEdit *Edit() const { return edit; }
  ZELControls::StaticTextErrorProvider *ErrorMark() const { return errorMark; }

 protected:
  void SetupWindow() override;
  void EnChangeText();

 private:
  owl::TEdit *edit;
  ZELControls::StaticTextErrorProvider *errorMark;
  ZEL::String *text;

  DECLARE_RESPONSE_TABLE(CommentEditDlg);
};

// Runs the dialog over text on the window parent (may be null): true on OK, text then
// holding the new text; on Cancel text is unchanged.
bool RunCommentEdit(HWND parent, ZEL::String &text);

}  // namespace CommentEdit
