// The layer's own colour and font forms: window-system dialogs with the standard ids, shown
// by the presenter like every other dialog.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/commdlg/internal.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/kernel/memory.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/message.h"
#include "platform/win/messages.h"
#include "platform/win/metrics.h"
#include "platform/win/msgbox.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace qv::commdlg {
namespace {

using detail::FormItem;
using detail::kButton;
using detail::kCombo;
using detail::kEdit;
using detail::kStatic;

// Property names under which the two dialog procedures keep a pointer to their run. WM_INITDIALOG
// sets the property and WM_DESTROY removes it. The run itself lives on the stack of the form
// function, so the pointer is good only while the modal dialog is up.
const char16_t kColorProp[] = u"QvColorForm";
const char16_t kFontProp[] = u"QvFontForm";

// The basic colours, row by row (8 to a row).
constexpr COLORREF kBasic[48] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255)};

// One run of the colour form: the colour being chosen, the custom colours as the user left
// them, and the custom box "Add to Custom Colors" fills next.
struct ColorRun {
  CHOOSECOLORW *cc = nullptr;
  // The colour as the form now holds it; it reaches the caller's block on OK.
  COLORREF current = 0;
  COLORREF custom[16] = {};
  // Stays in 0..15: Choose derives it from a custom swatch id and COLOR_ADD wraps it, so it can
  // index custom unchecked.
  int nextCustom = 0;
  int selected = -1;  // the swatch id chosen last
  // True while ShowParts writes the edits, so that the EN_CHANGE those writes cause is not taken
  // for typing.
  bool updating = false;
};

// Maps a control id to the colour it shows; an id outside the swatches reads as black. Custom
// boxes are read from the run at each paint, so changing one takes a new array value and a
// repaint. Example: COLOR_BOX1 + 8 gives kBasic[8], RGB(255, 0, 0), the first box of the second
// row.
COLORREF SwatchColour(const ColorRun &run, int id) {
  if (id >= COLOR_BOX1 && id < COLOR_BOX1 + 48) return kBasic[id - COLOR_BOX1];
  if (id >= COLOR_CUSTOM1 && id < COLOR_CUSTOM1 + 16) return run.custom[id - COLOR_CUSTOM1];
  if (id == COLOR_CURRENT) return run.current;
  return 0;
}

// In the Windows API a null window passed to InvalidateRect stands for all windows, so a control
// that is not found has to be skipped.
void Repaint(HWND dlg, int id) {
  if (HWND h = GetDlgItem(dlg, id)) InvalidateRect(h, nullptr, TRUE);
}

// SetDlgItemInt makes the edit send EN_CHANGE before it returns. Without the updating flag, going
// from black to RGB(10, 20, 30) would write red, TakeParts would read 10, 0, 0 back into
// run.current, and the green and blue still to be written would be lost.
void ShowParts(HWND dlg, ColorRun &run) {
  run.updating = true;
  SetDlgItemInt(dlg, COLOR_RED, GetRValue(run.current), FALSE);
  SetDlgItemInt(dlg, COLOR_GREEN, GetGValue(run.current), FALSE);
  SetDlgItemInt(dlg, COLOR_BLUE, GetBValue(run.current), FALSE);
  run.updating = false;
  Repaint(dlg, COLOR_CURRENT);
}

// The colour from the three parts, each cut to 0..255 (an empty or wrong part reads 0).
void TakeParts(HWND dlg, ColorRun &run) {
  // GetDlgItemInt clears ok for an empty or wrong number. The edits accept three digits, so 300
  // can be typed: the colour then uses 255 while the box goes on showing 300.
  auto part = [&](int id) {
    BOOL ok = FALSE;
    UINT v = GetDlgItemInt(dlg, id, &ok, FALSE);
    return static_cast<BYTE>(ok ? std::min<UINT>(v, 255) : 0);
  };
  run.current = RGB(part(COLOR_RED), part(COLOR_GREEN), part(COLOR_BLUE));
  Repaint(dlg, COLOR_CURRENT);
}

// Makes a swatch the chosen one and loads its colour into the edits. The old and the new swatch
// are both repainted, because the thick frame moves from one to the other.
void Choose(HWND dlg, ColorRun &run, int id) {
  int before = run.selected;
  run.selected = id;
  // Picking a custom box also makes it the target of the next "Add to Custom Colors". The single
  // comparison relies on the custom ids lying above the basic ones.
  if (id >= COLOR_CUSTOM1) run.nextCustom = id - COLOR_CUSTOM1;
  run.current = SwatchColour(run, id);
  ShowParts(dlg, run);
  if (before >= 0) Repaint(dlg, before);
  Repaint(dlg, id);
}

// Draws from the outside in: a one-pixel frame, a second one inside it when chosen, then the fill.
// The fill is therefore inset by 1 pixel normally and by 2 when chosen.
void DrawSwatch(const DRAWITEMSTRUCT &dis, COLORREF colour, bool chosen) {
  RECT r = dis.rcItem;
  HBRUSH frame = CreateSolidBrush(chosen ? RGB(0, 0, 0) : GetSysColor(COLOR_BTNSHADOW));
  FrameRect(dis.hDC, &r, frame);
  if (chosen) {
    InflateRect(&r, -1, -1);
    FrameRect(dis.hDC, &r, frame);
  }
  // The frame brush is released only after the second FrameRect, which uses it too.
  DeleteObject(frame);
  InflateRect(&r, -1, -1);
  HBRUSH fill = CreateSolidBrush(colour);
  FillRect(dis.hDC, &r, fill);
  DeleteObject(fill);
  if (dis.itemState & ODS_FOCUS) {
    RECT f = dis.rcItem;
    InflateRect(&f, -2, -2);
    DrawFocusRect(dis.hDC, &f);
  }
}

// Lists the controls in tab order, in dialog units. The first swatch of each block carries
// WS_GROUP and WS_TABSTOP, so Tab stops once per block and the arrow keys move inside it.
std::vector<FormItem> ColorItems() {
  std::vector<FormItem> items = {{kStatic, u"&Basic colors:", -1, SS_LEFT, 6, 4, 134, 8}};
  // Columns are 17 units apart and rows 13. Box 47 is column 7, row 5, so it sits at x = 6 + 7 *
  // 17 = 125 and y = 14 + 5 * 13 = 79; its right edge, 140, lines up with the labels and the Add
  // button.
  for (int i = 0; i < 48; ++i)
    items.push_back(
        {kButton, u"", COLOR_BOX1 + i, BS_OWNERDRAW | (i == 0 ? WS_GROUP | WS_TABSTOP : 0u),
         static_cast<short>(6 + (i % 8) * 17), static_cast<short>(14 + (i / 8) * 13), 15, 11});
  items.push_back({kStatic, u"&Custom colors:", -1, SS_LEFT, 6, 96, 134, 8});
  for (int i = 0; i < 16; ++i)
    items.push_back(
        {kButton, u"", COLOR_CUSTOM1 + i, BS_OWNERDRAW | (i == 0 ? WS_GROUP | WS_TABSTOP : 0u),
         static_cast<short>(6 + (i % 8) * 17), static_cast<short>(106 + (i / 8) * 13), 15, 11});
  // COLOR_CURRENT is an owner-drawn button used as a plain colour field; WS_DISABLED keeps it from
  // taking clicks or the focus.
  const std::vector<FormItem> rest = {
      {kButton, u"&Add to Custom Colors", COLOR_ADD, WS_TABSTOP | WS_GROUP, 6, 136, 134, 14},
      {kStatic, u"Color|Solid", -1, SS_LEFT, 150, 4, 74, 8},
      {kButton, u"", COLOR_CURRENT, BS_OWNERDRAW | WS_DISABLED, 150, 14, 74, 40},
      {kStatic, u"&Red:", -1, SS_LEFT, 150, 66, 30, 8},
      {kEdit, u"", COLOR_RED, ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 186, 64, 38, 12},
      {kStatic, u"&Green:", -1, SS_LEFT, 150, 82, 30, 8},
      {kEdit, u"", COLOR_GREEN, ES_NUMBER | WS_BORDER | WS_TABSTOP, 186, 80, 38, 12},
      {kStatic, u"Bl&ue:", -1, SS_LEFT, 150, 98, 30, 8},
      {kEdit, u"", COLOR_BLUE, ES_NUMBER | WS_BORDER | WS_TABSTOP, 186, 96, 38, 12},
      {kButton, u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 150, 136, 36, 14},
      {kButton, u"Cancel", IDCANCEL, WS_TABSTOP, 190, 136, 36, 14}};
  items.insert(items.end(), rest.begin(), rest.end());
  return items;
}

// Handles WM_INITDIALOG first, since that message brings the run in lParam, and later messages
// fetch it from the property. TRUE means handled; FALSE leaves the message to the dialog manager.
INT_PTR ColorProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto *run = reinterpret_cast<ColorRun *>(lp);
    SetPropW(dlg, kColorProp, run);
    detail::CentreOnOwner(dlg);
    for (int id : {COLOR_RED, COLOR_GREEN, COLOR_BLUE})
      SendDlgItemMessageW(dlg, id, EM_LIMITTEXT, 3, 0);
    ShowParts(dlg, *run);
    // The swatch of the colour given, when one has it.
    for (int i = 0; i < 48 && run->selected < 0; ++i)
      if (kBasic[i] == run->current) run->selected = COLOR_BOX1 + i;
    for (int i = 0; i < 16 && run->selected < 0; ++i)
      if (run->custom[i] == run->current) run->selected = COLOR_CUSTOM1 + i;
    HWND focus = GetDlgItem(dlg, run->selected >= 0 ? run->selected : COLOR_BOX1);
    if (focus) SetFocus(focus);
    // FALSE tells the dialog manager that the focus is already set; with TRUE it would move the
    // focus to its own default control.
    return FALSE;
  }
  // Messages can arrive before WM_INITDIALOG has set the property, and after WM_DESTROY has
  // removed it; they get the default handling.
  auto *run = static_cast<ColorRun *>(GetPropW(dlg, kColorProp));
  if (!run) return FALSE;
  switch (msg) {
    case WM_DRAWITEM: {
      const auto &dis = *reinterpret_cast<const DRAWITEMSTRUCT *>(lp);
      int id = static_cast<int>(dis.CtlID);
      DrawSwatch(dis, SwatchColour(*run, id), id == run->selected);
      // The return value of a dialog procedure says just whether the message was handled; the
      // message's own result goes through DWLP_MSGRESULT.
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_DESTROY:
      RemovePropW(dlg, kColorProp);
      return FALSE;
    case WM_COMMAND:
      break;
    default:
      return FALSE;
  }
  int id = LOWORD(wp);
  WORD code = HIWORD(wp);
  if ((id >= COLOR_BOX1 && id < COLOR_BOX1 + 48) ||
      (id >= COLOR_CUSTOM1 && id < COLOR_CUSTOM1 + 16)) {
    // An owner-drawn button reports a quick second click as BN_DOUBLECLICKED, so both codes choose
    // the swatch and fast clicking loses nothing.
    if (code == BN_CLICKED || code == BN_DOUBLECLICKED) Choose(dlg, *run, id);
    return TRUE;
  }
  switch (id) {
    case COLOR_RED:
    case COLOR_GREEN:
    case COLOR_BLUE:
      if (code == EN_CHANGE && !run->updating) TakeParts(dlg, *run);
      return TRUE;
    case COLOR_ADD: {
      int slot = run->nextCustom;
      run->custom[slot] = run->current;
      // Wraps after the last box: slot 15 is followed by (15 + 1) % 16 = 0, which then gets
      // overwritten.
      run->nextCustom = (slot + 1) % 16;
      Repaint(dlg, COLOR_CUSTOM1 + slot);
      return TRUE;
    }
    case IDOK:
      // Reads the edits once more, so that the colour returned is the one their numbers give.
      TakeParts(dlg, *run);
      EndDialog(dlg, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

// The font form ------------------------------------------------------------------------

// The faces the layer draws with (each maps to a font of the system).
const char16_t *const kFaces[] = {u"Arial",         u"Courier New", u"Microsoft Sans Serif",
                                  u"MS Sans Serif", u"Tahoma",      u"Times New Roman"};
// The order is a bit pattern that InitFont and Chosen rely on: bit 0 of the index is italic and
// bit 1 is bold, so index 3 is "Bold Italic". Reordering the names would break both.
const char16_t *const kStyles[] = {u"Regular", u"Italic", u"Bold", u"Bold Italic"};
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
struct NamedColour {
  const char16_t *name;
  COLORREF colour;
};
// The index in this table is also the index in cmb4, which ChosenColour uses to get back from the
// selection to the colour.
constexpr NamedColour kFontColours[] = {
    {u"Black", RGB(0, 0, 0)},      {u"Maroon", RGB(128, 0, 0)},    {u"Green", RGB(0, 128, 0)},
    {u"Olive", RGB(128, 128, 0)},  {u"Navy", RGB(0, 0, 128)},      {u"Purple", RGB(128, 0, 128)},
    {u"Teal", RGB(0, 128, 128)},   {u"Gray", RGB(128, 128, 128)},  {u"Silver", RGB(192, 192, 192)},
    {u"Red", RGB(255, 0, 0)},      {u"Lime", RGB(0, 255, 0)},      {u"Yellow", RGB(255, 255, 0)},
    {u"Blue", RGB(0, 0, 255)},     {u"Fuchsia", RGB(255, 0, 255)}, {u"Aqua", RGB(0, 255, 255)},
    {u"White", RGB(255, 255, 255)}};

// Unlike the other labels, which have -1, this one needs an id so that InitFont can hide it along
// with the effects.
constexpr int kColourLabel = 0x0443;  // stc4

struct FontRun {
  // The caller's block, written by AcceptFont alone, so a cancelled form leaves it as it was.
  CHOOSEFONTW *cf = nullptr;
  int dpi = 96;
  // Sorted, and in the same order as the entries of cmb1: the selection there is an index into
  // this list.
  std::vector<std::u16string> faces;
  COLORREF other = 0;  // a colour given that has no name in the list
};

// The buffer holds 64 characters with the ending 0, so longer text comes back cut.
std::u16string ItemText(HWND dlg, int id) {
  char16_t buf[LF_FACESIZE * 2] = {};
  GetDlgItemTextW(dlg, id, buf, LF_FACESIZE * 2);
  return buf;
}

// Without CF_EFFECTS the strikeout, underline and colour of the caller's block stay as they came,
// and their controls are hidden.
bool Effects(const FontRun &run) { return (run.cf->Flags & CF_EFFECTS) != 0; }

// The size typed or chosen, in points; false when it is not a whole number.
bool SizeOf(HWND dlg, int &points) {
  // Spaces are skipped wherever they stand, so " 12 " gives 12. A sign, a decimal point or a
  // letter makes the size invalid.
  std::u16string text = ItemText(dlg, cmb3);
  std::string digits;
  for (char16_t c : text) {
    if (c == u' ') continue;
    // The length is tested before the digit is added: five digits pass and a sixth fails. The
    // largest value is 99999, which atoi can hold in an int.
    if (c < u'0' || c > u'9' || digits.size() > 4) return false;
    digits.push_back(static_cast<char>(c));
  }
  if (digits.empty()) return false;
  points = std::atoi(digits.c_str());
  return points > 0;
}

// The font the form's fields give (the size as given, or the block's when it is not one).
LOGFONTW Chosen(HWND dlg, const FontRun &run) {
  // Starts from the caller's font, so the fields this form does not show, such as the character
  // set, keep their values.
  LOGFONTW lf = *run.cf->lpLogFont;
  LRESULT face = SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0);
  if (face >= 0 && static_cast<size_t>(face) < run.faces.size()) {
    // The whole array is cleared first: a shorter name then leaves no tail of the old one, and as
    // at most LF_FACESIZE - 1 characters are copied, the last one stays 0.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    const std::u16string &name = run.faces[static_cast<size_t>(face)];
    std::copy(name.begin(), name.begin() + std::min<size_t>(name.size(), LF_FACESIZE - 1),
              lf.lfFaceName);
  }
  LRESULT style = SendDlgItemMessageW(dlg, cmb2, CB_GETCURSEL, 0, 0);
  if (style >= 0) {
    // Undoes the index made in InitFont. The weight comes out as normal or bold, so a given weight
    // of 900 returns as FW_BOLD.
    lf.lfItalic = (style & 1) ? 1 : 0;
    lf.lfWeight = (style & 2) ? FW_BOLD : FW_NORMAL;
  }
  int points = 0;
  // A negative lfHeight means character height without internal leading, the usual form for a
  // point size. At 96 dpi 10 points give -MulDiv(10, 96, 72) = -13.
  if (SizeOf(dlg, points)) lf.lfHeight = -MulDiv(points, run.dpi, 72);
  if (Effects(run)) {
    lf.lfStrikeOut = IsDlgButtonChecked(dlg, chx1) == BST_CHECKED;
    lf.lfUnderline = IsDlgButtonChecked(dlg, chx2) == BST_CHECKED;
  }
  return lf;
}

// A colour without a name leaves cmb4 unselected; CB_GETCURSEL is then negative and the caller's
// own colour is handed back unchanged.
COLORREF ChosenColour(HWND dlg, const FontRun &run) {
  LRESULT sel = SendDlgItemMessageW(dlg, cmb4, CB_GETCURSEL, 0, 0);
  if (sel >= 0 && sel < static_cast<LRESULT>(std::size(kFontColours)))
    return kFontColours[sel].colour;
  return run.other;
}

// Builds the font anew from the fields at each paint, so the sample needs no state of its own;
// FontProc just invalidates it on a change.
void DrawSample(HWND dlg, const FontRun &run, const DRAWITEMSTRUCT &dis) {
  RECT r = dis.rcItem;
  FillRect(dis.hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
  LOGFONTW lf = Chosen(dlg, run);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dis.hDC, font);
  SetBkMode(dis.hDC, TRANSPARENT);
  SetTextColor(dis.hDC, Effects(run) ? ChosenColour(dlg, run) : RGB(0, 0, 0));
  DrawTextW(dis.hDC, u"AaBbYyZz", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The font must be out of the device context before it is deleted.
  SelectObject(dis.hDC, old);
  DeleteObject(font);
}

void InitFont(HWND dlg, FontRun &run) {
  const CHOOSEFONTW &cf = *run.cf;
  const LOGFONTW &lf = *cf.lpLogFont;
  std::u16string given(lf.lfFaceName);
  for (const char16_t *f : kFaces) run.faces.emplace_back(f);
  // A face the list lacks is added, so that opening the form and pressing OK does not change the
  // caller's font name.
  if (!given.empty() && std::find(run.faces.begin(), run.faces.end(), given) == run.faces.end())
    run.faces.push_back(given);
  std::sort(run.faces.begin(), run.faces.end());
  if (given.empty()) given = u"Arial";
  int faceIndex = 0;
  // The index is looked up after the sort, as sorting moves the entries. The combo has no
  // CBS_SORT, so its order stays that of run.faces.
  for (size_t i = 0; i < run.faces.size(); ++i) {
    SendDlgItemMessageW(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(run.faces[i].c_str()));
    if (run.faces[i] == given) faceIndex = static_cast<int>(i);
  }
  SendDlgItemMessageW(dlg, cmb1, CB_SETCURSEL, static_cast<WPARAM>(faceIndex), 0);
  for (const char16_t *s : kStyles)
    SendDlgItemMessageW(dlg, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // Weights from FW_BOLD up count as bold. Italic with weight 700 gives 1 + 2 = 3, "Bold Italic".
  int style = (lf.lfItalic ? 1 : 0) + (lf.lfWeight >= FW_BOLD ? 2 : 0);
  SendDlgItemMessageW(dlg, cmb2, CB_SETCURSEL, static_cast<WPARAM>(style), 0);
  bool limited = (cf.Flags & CF_LIMITSIZE) != 0;
  for (int s : kSizes) {
    // Both limits are inclusive, as in AcceptFont. The list is only a help: other sizes can be
    // typed, which is why OK checks the limits again.
    if (limited && (s < cf.nSizeMin || s > cf.nSizeMax)) continue;
    std::u16string text = qv::Utf8ToUtf16(std::to_string(s));
    SendDlgItemMessageW(dlg, cmb3, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // The sign of the height is dropped, and 0, which asks for a default height, becomes 10 points.
  // At 96 dpi -13 gives MulDiv(13, 72, 96) = 10, which Chosen turns back into -13.
  int height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  int points = height ? MulDiv(height, 72, run.dpi) : 10;
  SetDlgItemTextW(dlg, cmb3, qv::Utf8ToUtf16(std::to_string(points)).c_str());
  bool effects = Effects(run);
  for (int id : {chx1, chx2, cmb4, kColourLabel})
    if (HWND h = GetDlgItem(dlg, id); h && !effects) ShowWindow(h, SW_HIDE);
  CheckDlgButton(dlg, chx1, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dlg, chx2, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
  int colour = -1;
  for (size_t i = 0; i < std::size(kFontColours); ++i) {
    SendDlgItemMessageW(dlg, cmb4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kFontColours[i].name));
    // The high byte is masked off because the table's colours have it 0 and would otherwise not
    // compare equal.
    if (kFontColours[i].colour == (cf.rgbColors & 0x00FFFFFF)) colour = static_cast<int>(i);
  }
  if (colour >= 0) SendDlgItemMessageW(dlg, cmb4, CB_SETCURSEL, static_cast<WPARAM>(colour), 0);
  run.other = cf.rgbColors & 0x00FFFFFF;
}

// Writes the choice into the block; false (the form stays) after a warning for the size.
bool AcceptFont(HWND dlg, FontRun &run) {
  CHOOSEFONTW &cf = *run.cf;
  int points = 0;
  // Returns false so that a failed check can warn, put the focus on the size and leave AcceptFont
  // in one statement.
  auto warn = [&](const std::u16string &text) {
    MessageBoxW(dlg, text.c_str(), u"Font", MB_OK | MB_ICONWARNING);
    if (HWND h = GetDlgItem(dlg, cmb3)) SetFocus(h);
    return false;
  };
  // Both checks come before the first write to the block. Chosen would silently keep the old
  // height for a bad size, so that case has to be caught here.
  if (!SizeOf(dlg, points)) return warn(u"Size must be a number.");
  if ((cf.Flags & CF_LIMITSIZE) && (points < cf.nSizeMin || points > cf.nSizeMax))
    return warn(u"Size must be between " + qv::Utf8ToUtf16(std::to_string(cf.nSizeMin)) + u" and " +
                qv::Utf8ToUtf16(std::to_string(cf.nSizeMax)) + u" points.");
  *cf.lpLogFont = Chosen(dlg, run);
  if (Effects(run)) cf.rgbColors = ChosenColour(dlg, run);
  cf.nFontType = SCREEN_FONTTYPE;
  return true;
}

// Follows the pattern of ColorProc, with a FontRun in the property. TRUE from WM_INITDIALOG lets
// the dialog manager set the first focus.
INT_PTR FontProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto *run = reinterpret_cast<FontRun *>(lp);
    SetPropW(dlg, kFontProp, run);
    detail::CentreOnOwner(dlg);
    InitFont(dlg, *run);
    return TRUE;
  }
  auto *run = static_cast<FontRun *>(GetPropW(dlg, kFontProp));
  if (!run) return FALSE;
  switch (msg) {
    case WM_DRAWITEM:
      // No look at the control id is needed, as stc5 is the one owner-drawn control in FontItems.
      DrawSample(dlg, *run, *reinterpret_cast<const DRAWITEMSTRUCT *>(lp));
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_DESTROY:
      RemovePropW(dlg, kFontProp);
      return FALSE;
    case WM_COMMAND:
      break;
    default:
      return FALSE;
  }
  switch (LOWORD(wp)) {
    case IDOK:
      if (AcceptFont(dlg, *run)) EndDialog(dlg, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    case cmb1:
    case cmb2:
    case cmb3:
    case cmb4:
    case chx1:
    case chx2:
      // The notification code is not examined: whatever these controls report, redrawing the
      // sample is enough.
      Repaint(dlg, stc5);
      return TRUE;
    default:
      return FALSE;
  }
}

// For the combos the height includes the dropped list, hence 120 or 80 units for controls that
// look one line high.
std::vector<FormItem> FontItems() {
  return {
      {kStatic, u"&Font:", -1, SS_LEFT, 6, 4, 100, 8},
      {kCombo, u"", cmb1, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 6, 14, 100, 120},
      {kStatic, u"Font st&yle:", -1, SS_LEFT, 112, 4, 70, 8},
      {kCombo, u"", cmb2, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 112, 14, 70, 80},
      {kStatic, u"&Size:", -1, SS_LEFT, 188, 4, 40, 8},
      {kCombo, u"", cmb3, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 188, 14, 40, 120},
      {kButton, u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 236, 14, 50, 14},
      {kButton, u"Cancel", IDCANCEL, WS_TABSTOP, 236, 32, 50, 14},
      {kButton, u"Effects", -1, BS_GROUPBOX, 6, 34, 100, 66},
      {kButton, u"Stri&keout", chx1, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 12, 46, 88, 10},
      {kButton, u"&Underline", chx2, BS_AUTOCHECKBOX | WS_TABSTOP, 12, 60, 88, 10},
      {kStatic, u"&Color:", kColourLabel, SS_LEFT, 12, 74, 88, 8},
      {kCombo, u"", cmb4, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 12, 84, 88, 120},
      {kButton, u"Sample", -1, BS_GROUPBOX, 112, 34, 174, 66},
      {kButton, u"", stc5, BS_OWNERDRAW | WS_DISABLED, 118, 46, 162, 48}};
}

}  // namespace

// Returns a function that runs the form modally on a local copy of the colours. It answers true
// for OK alone; a cancel, a failed template and a failed dialog all give false with the caller's
// block untouched.
ColorForm BuiltinColorForm() {
  return [](CHOOSECOLORW &cc) {
    ColorRun run;
    run.cc = &cc;
    // Drops the high byte, so that the search for a matching swatch compares plain RGB values.
    run.current = cc.rgbResult & 0x00FFFFFF;
    // The caller's array must hold 16 colours, for this copy and for the one back after OK.
    std::copy(cc.lpCustColors, cc.lpCustColors + 16, run.custom);
    HGLOBAL tmpl = detail::BuildTemplate(u"Color", 232, 156, ColorItems());
    auto *block = tmpl ? static_cast<LPCDLGTEMPLATEW>(GlobalLock(tmpl)) : nullptr;
    INT_PTR r = block ? DialogBoxIndirectParamW(nullptr, block, cc.hwndOwner, &ColorProc,
                                                reinterpret_cast<LPARAM>(&run))
                      : -1;
    // The template is released after the modal call has returned, whatever its result; the dialog
    // is built from the locked block.
    if (tmpl) {
      GlobalUnlock(tmpl);
      GlobalFree(tmpl);
    }
    if (r != IDOK) return false;
    cc.rgbResult = run.current;
    std::copy(run.custom, run.custom + 16, cc.lpCustColors);
    return true;
  };
}

// Like the colour form, but AcceptFont has already written the caller's block by the time the
// dialog ends with IDOK, so nothing is copied here.
FontForm BuiltinFontForm() {
  return [](CHOOSEFONTW &cf) {
    FontRun run;
    run.cf = &cf;
    // The caller's device context, often a printer's, decides the points-to-pixels scale. A screen
    // context is borrowed when none is given, and only a borrowed one is released.
    HDC dc = cf.hDC ? cf.hDC : GetDC(nullptr);
    // At least 1, because InitFont divides by it.
    run.dpi = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
    if (!cf.hDC) ReleaseDC(nullptr, dc);
    HGLOBAL tmpl = detail::BuildTemplate(u"Font", 292, 106, FontItems());
    auto *block = tmpl ? static_cast<LPCDLGTEMPLATEW>(GlobalLock(tmpl)) : nullptr;
    INT_PTR r = block ? DialogBoxIndirectParamW(nullptr, block, cf.hwndOwner, &FontProc,
                                                reinterpret_cast<LPARAM>(&run))
                      : -1;
    if (tmpl) {
      GlobalUnlock(tmpl);
      GlobalFree(tmpl);
    }
    return r == IDOK;
  };
}

}  // namespace qv::commdlg
