/*
 * Shows the text export options in a modal dialog and carries the user's choices back into the
 * caller's DataExportOptions. The constructor stores its arguments and creates the control
 * objects; SetupWindow fills them once the window exists, and CmOk reads them back. One channel
 * picker serves two channel sets, so the whole-file and current-selection handlers exchange sets
 * through options while the dialog is open. The factor edit also writes to options when it loses
 * the focus, which lets ShowFactor bring the number back after the downsample box was switched off
 * and on.
 */
#include "printing/clipboard/textoptionsdialog.h"

#include <string>

#include "controls/ui/helpbutton.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "utility/text/resstring.h"

// clang-format off
DEFINE_RESPONSE_TABLE1(TextOptionsDialog, owl::TDialog)
  EV_COMMAND(IDOK, CmOk),
  EV_COMMAND(ZELControls::kHelpButtonId, CmHelp),
  EV_COMMAND(kWholeFile, CmWholeFile),
  EV_COMMAND(kCurrentSelection, CmCurrentSelection),
  EV_COMMAND(kDownsample, CmDownsample),
  EV_COMMAND(kTime, CmTime),
  EV_CHILD_NOTIFY(kFactor, EN_KILLFOCUS, EnFactorKillFocus),
END_RESPONSE_TABLE;
// clang-format on

TextOptionsDialog::TextOptionsDialog(owl::TWindow *parent, const ZEL::String &caption,
                                     IAutoTrevoSelection *selection,
                                     const ZELControls::ChannelPicker::ChannelMap &titles,
                                     Trevo::DataExportOptions &options, bool *linkFlag,
                                     owl::TResId resource)
    : owl::TDialog(parent, resource),
      options(options),
      linkFlag(linkFlag ? linkFlag : &privateLinkFlag),
      selection(selection),
      titles(titles),
      restoreWindow(::GetForegroundWindow()),
      caption(caption) {
  WindowLocation::Window = this;
  WindowLocation::Mode = 0;
  WindowLocation::Point = owl::TPoint(0, 0);
  WindowLocation::Flags = 0;
  // Here the name means the constructor's parameter, so a null from the caller is still seen
  // although the member then points to privateLinkFlag.
  showLink = linkFlag != nullptr;
  picker = new ZELControls::ChannelPicker(this, kChannels);
  factor = new owl::TEdit(this, kFactor);
  spin = new owl::TUpDown(this, kFactorSpin);
  helpButton = ZELControls::MakeHelpButton(this);
}

// Nine characters hold at most 999,999,999, so value cannot overflow, and the clamped result fits
// a LONG. The first non-digit ends the number: "12abc" gives 12, "-5" gives 1, and "1234567890" is
// cut to 123456789 and then clamped to the maximum.
LONG TextOptionsDialog::ReadFactor(const char16_t *text) {
  // Like atoi over the first 9 characters: blanks, a sign, then digits.
  std::u16string s(text ? text : u"");
  if (s.size() > 9) s.resize(9);
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  long long value = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) value = value * 10 + (s[i] - u'0');
  if (negative) value = -value;
  if (value < 1) return 1;
  if (value > Trevo::DataExportOptions::kMaxDownsampleFactor)
    return Trevo::DataExportOptions::kMaxDownsampleFactor;
  return LONG(value);
}

bool TextOptionsDialog::Checked(int id) const {
  return ::IsDlgButtonChecked(GetHandle(), id) == BST_CHECKED;
}

void TextOptionsDialog::Check(int id, bool on) {
  ::CheckDlgButton(GetHandle(), id, on ? BST_CHECKED : BST_UNCHECKED);
}

void TextOptionsDialog::SetupWindow() {
  // The base call comes first because the code below needs the window handles of the controls.
  owl::TDialog::SetupWindow();
  if (!caption.empty()) SetCaption(caption.c_str());
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);
  Check(kTime, options.timeColumn);
  Check(kAlwaysSeconds, options.alwaysSeconds);
  Check(kComments, options.commentsColumn);
  Check(kEventMarkers, options.eventMarkers);
  Check(kBlockHeader, options.blockHeader);
  Check(kDate, options.dateColumn);
  ::EnableWindow(::GetDlgItem(GetHandle(), kAlwaysSeconds), options.timeColumn);
  Check(kClipValues, options.clipValues);
  // Clipping and NaN output are two sides of one flag; CmOk reads back kClipValues alone.
  Check(kOutputNaN, !options.clipValues);
  Check(kIgnoreRegional, options.ignoreRegionalSettings);
  Check(kDownsample, options.downsample);
  spin->SetBuddy(factor->GetHandle());
  spin->SetRange(1, Trevo::DataExportOptions::kMaxDownsampleFactor);
  // Reads the downsample check mark, so it must follow the Check call that sets it.
  ShowFactor();
  HWND link = ::GetDlgItem(GetHandle(), kLinkBox);
  ::ShowWindow(link, showLink ? SW_SHOW : SW_HIDE);
  Check(kLinkBox, showLink && *linkFlag);
  const int shown = selection ? SW_SHOW : SW_HIDE;
  ::ShowWindow(::GetDlgItem(GetHandle(), kWholeFile), shown);
  ::ShowWindow(::GetDlgItem(GetHandle(), kCurrentSelection), shown);
  if (selection) {
    VARIANT_BOOL range = VARIANT_FALSE;
    // A failed query counts as no range, and a stored currentSelection then falls back to the
    // whole file.
    hasSelection = SUCCEEDED(selection->IsRangeSelection(&range)) && range != VARIANT_FALSE;
  }
  const bool current = hasSelection && options.currentSelection;
  Check(kCurrentSelection, current);
  Check(kWholeFile, !current);
  picker->SetChannels(titles);
  picker->SetSelection(current ? options.secondaryChannels : options.channels);
  ZELControls::SetupHelpButton(*helpButton);
  if (restoreWindow) ::SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TextOptionsDialog::CleanupWindow() {
  // The remembered window may have been destroyed while the dialog was open, hence the IsWindow
  // test.
  if (restoreWindow && ::IsWindow(restoreWindow)) ::SetForegroundWindow(restoreWindow);
  owl::TDialog::CleanupWindow();
}

void TextOptionsDialog::ShowFactor() {
  const bool on = Checked(kDownsample);
  ::EnableWindow(factor->GetHandle(), on);
  ::EnableWindow(spin->GetHandle(), on);
  // While the box is off the edit shows 1, but options keeps its own factor for when the box is
  // checked again.
  const std::string n =
      on ? std::to_string(options.downsampleFactor < 1 ? 1 : options.downsampleFactor)
         : std::string("1");
  const std::u16string text(n.begin(), n.end());
  factor->SetText(text.c_str());
}

LONG TextOptionsDialog::ValidateFactor() {
  // Room for nine characters and the terminator, matching the limit in ReadFactor.
  char16_t text[10] = {};
  ::GetWindowTextW(factor->GetHandle(), text, 10);
  const LONG value = ReadFactor(text);
  const std::string n = std::to_string(value);
  const std::u16string shown(n.begin(), n.end());
  // The edit is rewritten only when its text differs: "007" reads as 7 and becomes "7", while "7"
  // is left alone.
  if (shown != text) factor->SetText(shown.c_str());
  return value;
}

void TextOptionsDialog::EnFactorKillFocus() { options.downsampleFactor = ValidateFactor(); }

void TextOptionsDialog::CmHelp() { ZELControls::ShowDialogHelp(ZEL::String(kHelpTopic)); }

void TextOptionsDialog::CmWholeFile() {
  // The picker's channels are saved before the next line replaces them; in the reverse order they
  // would be lost.
  options.SetSecondaryChannels(picker->GetSelection());
  picker->SetSelection(options.channels);
}

void TextOptionsDialog::CmCurrentSelection() {
  options.SetChannels(picker->GetSelection());
  picker->SetSelection(options.secondaryChannels);
}

void TextOptionsDialog::CmDownsample() { ShowFactor(); }

void TextOptionsDialog::CmTime() {
  ::EnableWindow(::GetDlgItem(GetHandle(), kAlwaysSeconds), Checked(kTime));
}

void TextOptionsDialog::CmOk() {
  const ZEL::Bitset chosen = picker->GetSelection();
  // Tested before this handler stores anything, so an empty choice leaves the dialog open for
  // another try.
  if (chosen.FindFirst() == ZEL::Bitset::kNone) {
    static const ZEL::String text = ZEL::GetResString(nullptr, kNoChannelsString, true);
    static const ZEL::String title = ZEL::GetResString(nullptr, kNoChannelsCaption, true);
    ::MessageBoxW(GetHandle(), text.c_str(), title.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  options.SetChannels(chosen);
  // Enter in the edit triggers OK without moving the focus, so EnFactorKillFocus may not have run
  // for the typed number.
  const LONG typed = ValidateFactor();
  options.timeColumn = Checked(kTime);
  options.alwaysSeconds = Checked(kAlwaysSeconds);
  options.commentsColumn = Checked(kComments);
  options.eventMarkers = Checked(kEventMarkers);
  options.blockHeader = Checked(kBlockHeader);
  options.downsample = Checked(kDownsample);
  options.clipValues = Checked(kClipValues);
  options.ignoreRegionalSettings = Checked(kIgnoreRegional);
  options.currentSelection = Checked(kCurrentSelection);
  options.dateColumn = Checked(kDate);
  options.downsampleFactor = typed;
  *linkFlag = Checked(kLinkBox);
  if (options.currentSelection && selection) {
    TickPosition a{}, b{};
    if (SUCCEEDED(selection->GetRange(&a, &b))) {
      // Packs the block into the high half and the offset into the low half: block 2, offset 500
      // gives 8589935092. The DWORD casts keep a negative offset from spreading its sign into the
      // block. If GetRange fails, the previous range stays.
      options.rangeStart = ULONGLONG(DWORD(a.block)) << 32 | DWORD(a.offset);
      options.rangeEnd = ULONGLONG(DWORD(b.block)) << 32 | DWORD(b.offset);
    }
  }
  CloseWindow(IDOK);
}

int RunClipboardTextOptions(HWND parent, const ZEL::String &caption,
                            const ZELControls::ChannelPicker::ChannelMap &titles,
                            Trevo::DataExportOptions &options, bool *linkFlag) {
  owl::TWindow *owner = parent ? owl::TWindow::GetWindowPtr(parent) : nullptr;
  // The null selection hides both range choices and leaves kCurrentSelection unchecked, so OK
  // stores currentSelection as false and does not touch the range.
  TextOptionsDialog dialog(owner, caption, nullptr, titles, options, linkFlag,
                           owl::TResId(linkFlag ? u"TEXTOPTIONSDIALOG" : u"TextOptionsDialog"));
  // Any result other than IDOK is reported as IDCANCEL.
  return dialog.Execute() == IDOK ? IDOK : IDCANCEL;
}
