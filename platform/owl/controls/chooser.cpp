// The colour and font choosers and the modeless find and replace dialogs.
#include "platform/owl/controls/chooser.h"

#include <algorithm>

namespace owl {

namespace {
HWND OwnerOf(TWindow *parent) { return parent ? parent->GetHandle() : nullptr; }
}  // namespace

TChooseColorDialog::TChooseColorDialog(TWindow *parent, TData &data, LPCWSTR title, TModule *module)
    : TCommonDialog(parent, title, module), Data(data) {}

// Apart from Error, Data changes only on OK. Error is 0 after OK or a plain cancel and holds the
// common dialog code after a failure; both of those return IDCANCEL, so Error tells them apart.
int TChooseColorDialog::DoExecute() {
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = OwnerOf(Parent);
  cc.rgbResult = Data.Color;
  cc.Flags = Data.Flags | CC_RGBINIT;
  // The dialog edits this array, so custom colours mixed before a cancel are dropped; they reach
  // CustColors or OwnColors only after OK.
  COLORREF colors[16];
  for (int i = 0; i < 16; ++i)
    colors[i] = Data.CustColors ? COLORREF(Data.CustColors[i]) : OwnColors[i];
  cc.lpCustColors = colors;
  BOOL ok = ChooseColorW(&cc);
  Data.Error = ok ? 0 : CommDlgExtendedError();
  if (!ok) return IDCANCEL;
  Data.Color = TColor(cc.rgbResult);
  for (int i = 0; i < 16; ++i) {
    if (Data.CustColors)
      Data.CustColors[i] = TColor(colors[i]);
    else
      OwnColors[i] = colors[i];
  }
  return IDOK;
}

TChooseFontDialog::TChooseFontDialog(TWindow *parent, TData &data, LPCWSTR title, TModule *module)
    : TCommonDialog(parent, title, module), Data(data) {}

int TChooseFontDialog::DoExecute() {
  // The dialog writes into this copy, so a cancel leaves Data.LogFont as it was.
  LOGFONTW font = Data.LogFont;
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = OwnerOf(Parent);
  cf.hDC = Data.DC;
  cf.lpLogFont = &font;
  cf.Flags = Data.Flags | CF_INITTOLOGFONTSTRUCT;
  cf.rgbColors = Data.Color;
  cf.nSizeMin = Data.SizeMin;
  cf.nSizeMax = Data.SizeMax;
  BOOL ok = ChooseFontW(&cf);
  Data.Error = ok ? 0 : CommDlgExtendedError();
  if (!ok) return IDCANCEL;
  Data.LogFont = font;
  Data.PointSize = cf.iPointSize;
  Data.Color = TColor(cf.rgbColors);
  Data.FontType = cf.nFontType;
  return IDOK;
}

// The lower bound leaves room for one character and the terminator, the upper one fits the WORD
// lengths in FINDREPLACEW: 1 becomes 2 and 70000 becomes 65535.
TFindReplaceDialog::TData::TData(DWORD flags, int buffSize)
    : Flags(flags), BuffSize(std::clamp(buffSize, 2, 0xFFFF)) {}

TFindReplaceDialog::TFindReplaceDialog(TWindow *parent, TData &data, bool replace, LPCWSTR title,
                                       TModule *module)
    : TCommonDialog(parent, title, module), Data(data), Replace(replace) {}

bool TFindReplaceDialog::Create() {
  if (Form && ::IsWindow(Form)) return true;
  auto fill = [&](std::vector<char16_t> &buffer, const tstring &text) {
    buffer.assign(static_cast<size_t>(Data.BuffSize), 0);
    // One unit stays zero as the terminator: with BuffSize 5, "search" is cut to "sear".
    size_t n = std::min(text.size(), buffer.size() - 1);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer.begin());
  };
  fill(What, Data.FindWhat);
  fill(With, Data.ReplaceWith);
  // The form keeps using Block, What and With after Create returns, so they are members and must
  // outlive it; the early return above keeps them from being refilled under an open form.
  Block = FINDREPLACEW{};
  Block.lStructSize = sizeof Block;
  Block.hwndOwner = OwnerOf(Parent);
  // UpdateData leaves the last request in Data.Flags, and those bits must not go into a new form.
  Block.Flags = Data.Flags & ~(FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM);
  Block.lpstrFindWhat = What.data();
  Block.wFindWhatLen = static_cast<WORD>(What.size());
  Block.lpstrReplaceWith = With.data();
  Block.wReplaceWithLen = static_cast<WORD>(With.size());
  Form = Replace ? ::ReplaceTextW(&Block) : ::FindTextW(&Block);
  Data.Error = Form ? 0 : CommDlgExtendedError();
  return Form != nullptr;
}

void TFindReplaceDialog::UpdateData(TParam2 param) {
  const auto *block = param ? reinterpret_cast<const FINDREPLACEW *>(param) : &Block;
  Data.Flags = block->Flags;
  Data.FindWhat = block->lpstrFindWhat ? block->lpstrFindWhat : u"";
  if (Replace && block->lpstrReplaceWith) Data.ReplaceWith = block->lpstrReplaceWith;
  if (Data.Flags & FR_DIALOGTERM) Form = nullptr;
}

}  // namespace owl
