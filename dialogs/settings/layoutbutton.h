// A named window layout's button: the record the layout manager keeps and saves, and the
// dialog that edits its label, tooltip and what restoring it applies. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "controls/ui/bmptxtbutton.h"
#include "controls/ui/dialogbase.h"
#include "controls/ui/placement.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/controls/edit.h"
#include "utility/text/zelstring.h"

namespace Layout {

// The description of one layout. options: 1 document window positions, 2 mini-window
// positions, 4 channel heights, 8 split bar position, 16 display compression.
struct LayoutButtonInfo {
  bool isNew = false;
  int32_t index = 0;
  ZEL::String tooltip;
  DWORD options = 0;
  ZEL::String label;

  // "1 <options> <tooltip>\t<label>\n"; tabs and line feeds in the texts become spaces.
  HRESULT WriteText(std::u16string &out) const;
  ZEL::String Text() const;
  // Fills options, tooltip and label from a description; false when it does not parse.
  bool ReadText(const ZEL::String &text);
};

// The first max characters of text with tabs and line feeds made spaces.
ZEL::String CleanText(const ZEL::String &text, size_t max);

// "Add Layout n" or "Edit Layout n" (n = index + 1) on template 205. A new layout starts
// with the tooltip "Restore Layout" and only "Document window positions" checked; an
// existing one shows its record. The edits take at most 4 (label) and 80 (tooltip)
// characters as typed; longer texts already in the record are shown whole. OK writes the
// record back (isNew cleared); Cancel leaves it as it was.
class LayoutButtonDlg : public ZEL::DialogBase, public WindowLocation {
 public:
  static constexpr int kTemplate = 205;
  static constexpr int kLabelEdit = 1003;
  static constexpr int kTooltipEdit = 1010;
  static constexpr int kFirstBox = 1004;  // 1004 to 1008 hold the bits 1 to 16
  static constexpr int kBoxCount = 5;

  LayoutButtonDlg(owl::TWindow *parent, LayoutButtonInfo *info);

 protected:
  void SetupWindow() override;
  bool CanClose() override;

 private:
  void CmHelp();

  LayoutButtonInfo *info;
  owl::TEdit *tooltipEdit;
  owl::TCheckBox *boxes[kBoxCount];
  ZELControls::TBmpTxtButton *helpButton;
  owl::TButton *okButton;
  owl::TEdit *labelEdit;
  DECLARE_RESPONSE_TABLE(LayoutButtonDlg);
};

}  // namespace Layout
