// Colour, font, and the modeless find and replace forms.
#include <algorithm>
#include <mutex>
#include <string>

#include <cstring>

#include "platform/commdlg/internal.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/dc.h"
#include "platform/win/dialog.h"
#include "platform/win/message.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace qv::commdlg {
namespace {
// Guards both form slots. It is held just long enough to store or copy one, so a form that is
// running may itself call SetColorForm or SetFontForm without deadlock.
std::mutex g_pickMutex;
ColorForm g_colorForm;
FontForm g_fontForm;

// Returns a copy made under the lock, so a form replaced while a dialog is up stays alive for that
// call.
template <class F>
F CurrentPick(const F &slot) {
  std::lock_guard<std::mutex> lock(g_pickMutex);
  return slot;
}
}  // namespace

// A form that tests false brings back the desktop form, since ChooseColorW falls back to it when
// the slot is empty.
void SetColorForm(ColorForm form) {
  std::lock_guard<std::mutex> lock(g_pickMutex);
  g_colorForm = std::move(form);
}
void SetFontForm(FontForm form) {
  std::lock_guard<std::mutex> lock(g_pickMutex);
  g_fontForm = std::move(form);
}

}  // namespace qv::commdlg

using qv::commdlg::detail::SetError;

namespace {
BOOL PickFail(DWORD error) {
  SetError(error);
  return FALSE;
}
}  // namespace

// Returns FALSE both for bad input and when the form declines; in the second case the error stays
// at the 0 set here unless the form sets one.
BOOL ChooseColorW(CHOOSECOLORW *cc) {
  SetError(0);
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) return PickFail(CDERR_STRUCTSIZE);
  if (!cc->lpCustColors) return PickFail(CDERR_INITIALIZATION);
  if (!(cc->Flags & CC_RGBINIT)) cc->rgbResult = 0;
  // The form works on a copy and only rgbResult is taken back. lpCustColors still points to the
  // caller's array, so custom colours the form writes there last even when it returns false.
  CHOOSECOLORW copy = *cc;
  qv::commdlg::ColorForm form = qv::commdlg::CurrentPick(qv::commdlg::g_colorForm);
  if (!form) form = qv::commdlg::detail::DesktopColorForm();
  if (!form || !form(copy)) return FALSE;
  // Keeps the three colour bytes: 0xFF336699 becomes 0x00336699.
  cc->rgbResult = copy.rgbResult & 0x00FFFFFF;
  return TRUE;
}

BOOL ChooseFontW(CHOOSEFONTW *cf) {
  SetError(0);
  if (!cf || cf->lStructSize != sizeof(CHOOSEFONTW)) return PickFail(CDERR_STRUCTSIZE);
  if (!cf->lpLogFont) return PickFail(CDERR_INITIALIZATION);
  bool limited = (cf->Flags & CF_LIMITSIZE) != 0;
  if (limited && cf->nSizeMax < cf->nSizeMin) return PickFail(CFERR_MAXLESSTHANMIN);
  LOGFONTW font = (cf->Flags & CF_INITTOLOGFONTSTRUCT) ? *cf->lpLogFont : LOGFONTW{};
  CHOOSEFONTW copy = *cf;
  // The form edits the local font, so the caller's LOGFONTW stays as it was until the size check
  // has passed.
  copy.lpLogFont = &font;
  qv::commdlg::FontForm form = qv::commdlg::CurrentPick(qv::commdlg::g_fontForm);
  if (!form) form = qv::commdlg::detail::DesktopFontForm();
  if (!form || !form(copy)) return FALSE;
  // The size in tenths of a point at the screen's (or the given DC's) resolution.
  HDC dc = cf->hDC ? cf->hDC : GetDC(nullptr);
  // MulDiv below needs a divisor that is not zero.
  int dpi = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  if (!cf->hDC) ReleaseDC(nullptr, dc);
  int height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  // 720 is 72 points to the inch times ten: an lfHeight of -16 at 96 dpi gives 16 * 720 / 96 =
  // 120, which is 12 points.
  int tenths = MulDiv(height, 720, dpi);
  // The limits are whole points, hence the factor of ten: with 8 to 12, the accepted range is 80
  // to 120. A size outside it returns FALSE with the error still 0.
  if (limited && (tenths < cf->nSizeMin * 10 || tenths > cf->nSizeMax * 10)) return FALSE;
  font.lfFaceName[LF_FACESIZE - 1] = 0;
  *cf->lpLogFont = font;
  cf->iPointSize = tenths;
  if (cf->Flags & CF_EFFECTS) cf->rgbColors = copy.rgbColors;
  cf->nFontType = copy.nFontType ? copy.nFontType : SCREEN_FONTTYPE;
  return TRUE;
}

namespace {

const char16_t kFindProp[] = u"QvFindReplace";

// One per dialog, on the heap, found through the window property and deleted on WM_NCDESTROY. The
// caller's block must stay valid until then, because Hook reads its Flags for the messages before
// that.
struct FindRun {
  FINDREPLACEW *fr;
  bool replace;
  bool ready = false;
};

// 0 means that there is no hook or that it left the message alone; FindProc then goes on with its
// own handling.
LRESULT Hook(const FindRun &run, HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (!(run.fr->Flags & FR_ENABLEHOOK) || !run.fr->lpfnHook) return 0;
  return static_cast<LRESULT>(run.fr->lpfnHook(dlg, msg, wp, lp));
}

HWND Control(HWND dlg, const char16_t *cls, const char16_t *text, DWORD style, int id, int x, int y,
             int w, int h) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dlg,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

void BuildForm(HWND dlg, const FindRun &run) {
  const FINDREPLACEW &fr = *run.fr;
  SetWindowTextW(dlg, run.replace ? u"Replace" : u"Find");
  Control(dlg, u"STATIC", u"Fi&nd what:", 0, -1, 8, 12, 80, 16);
  HWND what = Control(dlg, u"EDIT", fr.lpstrFindWhat, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, edt1,
                      92, 10, 180, 20);
  // Leaves room for the terminating null: a buffer of 80 takes 79 characters. RunFind refuses a
  // length of 0, so the subtraction can't wrap.
  SendMessageW(what, EM_LIMITTEXT, fr.wFindWhatLen - 1u, 0);
  int y = 36;
  if (run.replace) {
    Control(dlg, u"STATIC", u"Re&place with:", 0, -1, 8, y + 2, 80, 16);
    HWND with = Control(dlg, u"EDIT", fr.lpstrReplaceWith, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
                        edt2, 92, y, 180, 20);
    SendMessageW(with, EM_LIMITTEXT, fr.wReplaceWithLen - 1u, 0);
    y += 26;
  }
  auto box = [&](int id, const char16_t *text, DWORD checked, DWORD disabled, DWORD hidden,
                 DWORD style, int x, int yy) {
    HWND h = Control(dlg, u"BUTTON", text, style | WS_TABSTOP, id, x, yy, 130, 18);
    SendMessageW(h, BM_SETCHECK, (fr.Flags & checked) ? BST_CHECKED : BST_UNCHECKED, 0);
    if (fr.Flags & disabled) EnableWindow(h, FALSE);
    if (fr.Flags & hidden) ShowWindow(h, SW_HIDE);
  };
  box(chx1, u"Match &whole word only", FR_WHOLEWORD, FR_NOWHOLEWORD, FR_HIDEWHOLEWORD,
      BS_AUTOCHECKBOX, 8, y);
  box(chx2, u"Match &case", FR_MATCHCASE, FR_NOMATCHCASE, FR_HIDEMATCHCASE, BS_AUTOCHECKBOX, 8,
      y + 22);
  if (!run.replace) {
    DWORD up = (fr.Flags & FR_DOWN) ? 0 : FR_DOWN;
    // Made without the box helper because Up is checked when FR_DOWN is clear. WS_GROUP starts the
    // radio group that Down joins, and the WS_GROUP on Find Next ends it.
    HWND h = Control(dlg, u"BUTTON", u"&Up", BS_AUTORADIOBUTTON | WS_GROUP, rad1, 150, y, 60, 18);
    SendMessageW(h, BM_SETCHECK, up ? BST_CHECKED : BST_UNCHECKED, 0);
    box(rad2, u"&Down", FR_DOWN, FR_NOUPDOWN, FR_HIDEUPDOWN, BS_AUTORADIOBUTTON, 150, y + 22);
    if (fr.Flags & FR_NOUPDOWN) EnableWindow(h, FALSE);
    if (fr.Flags & FR_HIDEUPDOWN) ShowWindow(h, SW_HIDE);
  }
  Control(dlg, u"BUTTON", u"&Find Next", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, 284, 10,
          90, 24);
  if (run.replace) {
    Control(dlg, u"BUTTON", u"&Replace", WS_TABSTOP, psh1, 284, 38, 90, 24);
    Control(dlg, u"BUTTON", u"Replace &All", WS_TABSTOP, psh2, 284, 66, 90, 24);
  }
  Control(dlg, u"BUTTON", u"Cancel", WS_TABSTOP, IDCANCEL, 284, run.replace ? 94 : 38, 90, 24);
}

// The boxes' state and texts into the block, then the message to the owner.
void Report(HWND dlg, FindRun &run, DWORD what) {
  FINDREPLACEW &fr = *run.fr;
  GetDlgItemTextW(dlg, edt1, fr.lpstrFindWhat, fr.wFindWhatLen);
  if (run.replace) GetDlgItemTextW(dlg, edt2, fr.lpstrReplaceWith, fr.wReplaceWithLen);
  // Drops the last action and the old box states but keeps the caller's other flags. If FR_DOWN |
  // FR_FINDNEXT was set and the user picks Up, ticks Match case and presses Find Next, the result
  // is FR_MATCHCASE | FR_FINDNEXT.
  DWORD flags = fr.Flags & ~(FR_FINDNEXT | FR_REPLACE | FR_REPLACEALL | FR_DIALOGTERM |
                             FR_WHOLEWORD | FR_MATCHCASE | FR_DOWN);
  if (IsDlgButtonChecked(dlg, chx1) == BST_CHECKED) flags |= FR_WHOLEWORD;
  if (IsDlgButtonChecked(dlg, chx2) == BST_CHECKED) flags |= FR_MATCHCASE;
  // The Replace form has no direction buttons, so it reports FR_DOWN every time.
  if (run.replace || IsDlgButtonChecked(dlg, rad2) == BST_CHECKED) flags |= FR_DOWN;
  fr.Flags = flags | what;
  static const UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
  // SendMessageW returns after the owner has handled the report, so texts and flags must be in the
  // block before it.
  SendMessageW(fr.hwndOwner, message, 0, reinterpret_cast<LPARAM>(&fr));
}

INT_PTR FindProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto *run = reinterpret_cast<FindRun *>(lp);
    SetPropW(dlg, kFindProp, run);
    BuildForm(dlg, *run);
    run->ready = true;
    // The hook gets the caller's block in lParam, not the FindRun that the dialog was created
    // with.
    if (LRESULT r = Hook(*run, dlg, msg, wp, reinterpret_cast<LPARAM>(run->fr)))
      return static_cast<INT_PTR>(r);
    return TRUE;
  }
  auto *run = static_cast<FindRun *>(GetPropW(dlg, kFindProp));
  // Messages that arrive before WM_INITDIALOG find no property, and those sent while BuildForm
  // runs find ready false; neither reaches the hook or the commands.
  if (!run || !run->ready) return FALSE;
  if (msg == WM_NCDESTROY) {
    RemovePropW(dlg, kFindProp);
    delete run;
    return FALSE;
  }
  // The hook goes first, and a nonzero answer ends the handling, so it can keep WM_CLOSE or a
  // button from taking effect.
  if (LRESULT r = Hook(*run, dlg, msg, wp, lp)) return static_cast<INT_PTR>(r);
  if (msg == WM_CLOSE) {
    // Report reads the controls, so it has to come before DestroyWindow, which also leads to run
    // being deleted.
    Report(dlg, *run, FR_DIALOGTERM);
    DestroyWindow(dlg);
    return TRUE;
  }
  if (msg != WM_COMMAND || HIWORD(wp) != BN_CLICKED) return FALSE;
  switch (LOWORD(wp)) {
    case IDOK:
      Report(dlg, *run, FR_FINDNEXT);
      return TRUE;
    case psh1:
      // Only the Replace form builds this button; on a Find form a command with its id is
      // swallowed without a report.
      if (run->replace) Report(dlg, *run, FR_REPLACE);
      return TRUE;
    case psh2:
      if (run->replace) Report(dlg, *run, FR_REPLACEALL);
      return TRUE;
    case IDCANCEL:
      Report(dlg, *run, FR_DIALOGTERM);
      DestroyWindow(dlg);
      return TRUE;
    default:
      return FALSE;
  }
}

// Returns as soon as the dialog exists; the results come later as messages to the owner, whose
// thread must keep pumping messages.
HWND RunFind(FINDREPLACEW *fr, bool replace) {
  SetError(0);
  if (!fr || fr->lStructSize != sizeof(FINDREPLACEW)) {
    SetError(CDERR_STRUCTSIZE);
    return nullptr;
  }
  if (!fr->lpstrFindWhat || fr->wFindWhatLen == 0 ||
      (replace && (!fr->lpstrReplaceWith || fr->wReplaceWithLen == 0))) {
    SetError(FRERR_BUFFERLENGTHZERO);
    return nullptr;
  }
  // Reports go to this window, so a null or destroyed owner is refused.
  if (!IsWindow(fr->hwndOwner)) {
    SetError(CDERR_INITIALIZATION);
    return nullptr;
  }
  // A frame without controls; the form adds its own.
  alignas(4) WORD bytes[sizeof(DLGTEMPLATE) / 2 + 3] = {};
  const DLGTEMPLATE frame = {
      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME, 0, 0, 0, 0, 256, 80};
  // The three words after the header stay zero: no menu, the default class and an empty title.
  // Without DS_SETFONT in the style, no font fields follow.
  std::memcpy(bytes, &frame, sizeof frame);
  auto *run = new FindRun{fr, replace};
  // WM_INITDIALOG is handled inside this call with run as its lParam, so the form is already built
  // when the handle comes back.
  HWND dlg = CreateDialogIndirectParamW(fr->hInstance, reinterpret_cast<LPCDLGTEMPLATEW>(bytes),
                                        fr->hwndOwner, &FindProc, reinterpret_cast<LPARAM>(run));
  if (!dlg) {
    delete run;
    SetError(CDERR_INITIALIZATION);
  }
  return dlg;
}

}  // namespace

HWND FindTextW(FINDREPLACEW *fr) { return RunFind(fr, false); }
HWND ReplaceTextW(FINDREPLACEW *fr) { return RunFind(fr, true); }
