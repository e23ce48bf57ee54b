/*
 * Turns a layout's record into one line of text and back, and runs the dialog that edits the
 * record. WriteText cleans both texts so that the tab and line feed it adds itself are the only
 * ones, which is how ReadText finds the fields again. The dialog works on the caller's record
 * through a pointer: SetupWindow copies it into the controls and CanClose copies the controls
 * back, so the record must outlive the dialog.
 */
#include "dialogs/settings/layoutbutton.h"

#include "controls/ui/helpbutton.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "utility/text/formatstream.h"
#include "utility/text/resstring.h"

namespace Layout {

namespace {

constexpr UINT kAddCaption = 19470;
constexpr UINT kEditCaption = 19471;
constexpr UINT kNewTooltip = 19338;
constexpr UINT kHelpTip = 19472;

ZEL::String Str(const std::u16string &text) { return ZEL::String::FromStdWString(text); }

std::u16string Decimal(unsigned long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

ZEL::String ControlText(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  // The extra element holds the terminator that GetWindowTextW writes, and the resize to the
  // returned count drops it again. An empty control or a failed call gives an empty string.
  std::u16string text(size_t(length > 0 ? length : 0) + 1, u'\0');
  const int got = ::GetWindowTextW(control, text.data(), length + 1);
  text.resize(size_t(got > 0 ? got : 0));
  return Str(text);
}

}  // namespace

ZEL::String CleanText(const ZEL::String &text, size_t max) {
  std::u16string s = text.ToStdWString();
  if (s.size() > max) s.resize(max);
  for (char16_t &c : s)
    if (c == u'\t' || c == u'\n') c = u' ';
  return Str(s);
}

HRESULT LayoutButtonInfo::WriteText(std::u16string &out) const {
  out += u"1 " + Decimal(options) + u" " + CleanText(tooltip, tooltip.Length()).ToStdWString() +
         u"\t" + CleanText(label, label.Length()).ToStdWString() + u"\n";
  return S_OK;
}

ZEL::String LayoutButtonInfo::Text() const {
  std::u16string text;
  WriteText(text);
  return Str(text);
}

// The leading number must parse but its value is not checked. For "1 5 Restore\tA\n" options is 5,
// i stops at 4, tab is 11 and end is 13, so the tooltip is the 7 characters from 4 and the label
// the 1 character from 12. Spaces before the tooltip are skipped, and without a line feed the
// label runs to the end of the text.
bool LayoutButtonInfo::ReadText(const ZEL::String &value) {
  const std::u16string text = value.ToStdWString();
  size_t i = 0;
  const auto skipSpaces = [&] {
    while (i < text.size() && text[i] == u' ') ++i;
  };
  const auto number = [&](unsigned long long &v, bool sign) {
    skipSpaces();
    if (sign && i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
    const size_t start = i;
    v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      v = v * 10 + unsigned(text[i] - u'0');
      // Tested after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
      // cannot overflow 64 bits.
      if (v > 0xFFFFFFFFull) return false;
    }
    return i > start;
  };
  unsigned long long version = 0, opts = 0;
  if (!number(version, true) || !number(opts, false)) return false;
  skipSpaces();
  const size_t tab = text.find(u'\t', i);
  if (tab == std::u16string::npos) return false;
  size_t end = text.find(u'\n', tab + 1);
  if (end == std::u16string::npos) end = text.size();
  // Assigned only once everything has parsed, so a false return leaves the record untouched.
  options = DWORD(opts);
  tooltip = Str(text.substr(i, tab - i));
  label = Str(text.substr(tab + 1, end - tab - 1));
  return true;
}

// ---- LayoutButtonDlg

// clang-format off
DEFINE_RESPONSE_TABLE1(LayoutButtonDlg, ZEL::DialogBase)
  EV_COMMAND(ZELControls::kHelpButtonId, CmHelp),
END_RESPONSE_TABLE;
// clang-format on

LayoutButtonDlg::LayoutButtonDlg(owl::TWindow *parent, LayoutButtonInfo *info)
    : ZEL::DialogBase(parent, owl::TResId(kTemplate)), info(info) {
  WindowLocation::Window = this;
  WindowLocation::Mode = 0;
  WindowLocation::Point = owl::TPoint(0, 0);
  WindowLocation::Flags = 0;
  tooltipEdit = new owl::TEdit(this, kTooltipEdit, 81);
  for (int i = 0; i < kBoxCount; ++i) boxes[i] = new owl::TCheckBox(this, kFirstBox + i);
  helpButton = ZELControls::MakeHelpButton(this);
  okButton = new owl::TButton(this, IDOK);
  labelEdit = new owl::TEdit(this, kLabelEdit, 5);
}

void LayoutButtonDlg::SetupWindow() {
  ZEL::DialogBase::SetupWindow();
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);
  if (!info) return;
  ZEL::OFormatStringStream caption(Res(info->isNew ? kAddCaption : kEditCaption));
  // Added in 64 bits after the unsigned cast: index 0 shows 1, and -1 would show 4294967296.
  caption << (unsigned long long)(uint32_t(info->index) + 1ull);
  SetCaption(caption.str().c_str());
  if (info->isNew) {
    tooltipEdit->SetText(Res(kNewTooltip).c_str());
    boxes[0]->Check();
  } else {
    tooltipEdit->SetText(info->tooltip.c_str());
    for (int i = 0; i < kBoxCount; ++i)
      if (info->options & (1u << i)) boxes[i]->Check();
  }
  ZELControls::SetupHelpButton(*helpButton, ZELControls::kHelpGlyph, Res(kHelpTip));
  labelEdit->SetText(info->label.c_str());
  labelEdit->SetFocus();
}

bool LayoutButtonDlg::CanClose() {
  if (info) {
    info->isNew = false;
    // Rebuilt from the five boxes alone, so higher bits are not kept: 0x25 with the boxes left as
    // they were becomes 5.
    info->options = 0;
    for (int i = 0; i < kBoxCount; ++i)
      if (boxes[i]->GetCheck() == BST_CHECKED) info->options |= 1u << i;
    info->tooltip = ControlText(tooltipEdit->GetHandle());
    info->label = ControlText(labelEdit->GetHandle());
  }
  return ZEL::DialogBase::CanClose();
}

void LayoutButtonDlg::CmHelp() { ZELControls::ShowDialogHelp(u"CustomLayout"); }

}  // namespace Layout
