// The print and page set-up forms from a caller's template or the built-in one, driven by
// the standard ids.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/commdlg/internal.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/printers.h"
#include "platform/kernel/memory.h"
#include "platform/win/dialog.h"
#include "platform/win/message.h"
#include "platform/win/messages.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"

namespace qv::commdlg::detail {

// Lays out an in-memory DLGTEMPLATE followed by its items as a run of WORDs, then copies the run
// into a global block. The caller owns the handle and gets null when the allocation fails. The
// dialog is placed at 0, 0 here because FormProc centres it later.
HGLOBAL BuildTemplate(const char16_t *caption, short cx, short cy,
                      const std::vector<FormItem> &items) {
  std::vector<WORD> w;
  auto dword = [&](DWORD v) {
    w.push_back(LOWORD(v));
    w.push_back(HIWORD(v));
  };
  // The terminating zero is written even for an empty string, since the template reader finds the
  // next field by it.
  auto text = [&](const char16_t *t) {
    for (; *t; ++t) w.push_back(*t);
    w.push_back(0);
  };
  // DS_SETFONT obliges the template to carry a point size and a face name straight after the
  // caption.
  dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT);
  dword(0);
  // The order is fixed by the format: item count, x, y, width, height, then a zero WORD for no
  // menu and one for the standard dialog class.
  for (WORD v : {static_cast<WORD>(items.size()), WORD{0}, WORD{0}, static_cast<WORD>(cx),
                 static_cast<WORD>(cy), WORD{0}, WORD{0}})
    w.push_back(v);
  text(caption);
  w.push_back(8);
  text(u"MS Shell Dlg 2");
  for (const FormItem &item : items) {
    // The vector counts WORDs, so an odd size means the next item would start in the middle of a
    // DWORD. With the caption "Print" the header takes 11 + 6 + 1 + 15 = 33 WORDs, and one zero
    // brings it to 34.
    if (w.size() % 2) w.push_back(0);  // each item starts on a DWORD
    dword(WS_CHILD | WS_VISIBLE | item.style);
    dword(0);
    for (short v : {item.x, item.y, item.cx, item.cy}) w.push_back(static_cast<WORD>(v));
    // An id of -1, used for labels and frames that are never looked up, becomes 0xFFFF here.
    w.push_back(static_cast<WORD>(item.id));
    // 0xFFFF announces that the class follows as an ordinal and not as a string.
    w.push_back(0xFFFF);
    w.push_back(item.cls);
    text(item.text);
    // No creation data follows the item; the count must still be present.
    w.push_back(0);
  }
  // The block is movable, so whoever runs the template has to lock the handle to get a pointer.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, w.size() * sizeof(WORD));
  if (void *p = h ? GlobalLock(h) : nullptr) {
    std::copy(w.begin(), w.end(), static_cast<WORD *>(p));
    GlobalUnlock(h);
  }
  return h;
}

namespace {

// The window property under which FormProc stores the run and finds it again on later messages.
const char16_t kRunProp[] = u"QvCommDlgForm";
// The device mode field bit of dmCollate.
constexpr DWORD kCollateField = 0x00008000;

// What both forms keep on their window: the hook, which hears every message from its
// WM_INITDIALOG on (after the form's own set-up), and the caller's block handed to it then.
struct FormRun {
  // May be null; CallHook then answers 0, which lets the form handle the message itself.
  LPPRINTHOOKPROC hook = nullptr;
  LPARAM block = 0;
  // Stays false while the form fills its controls, so the notifications this causes reach neither
  // the hook nor the command code.
  bool ready = false;
};

// One run of the print form: the printer chosen in cmb4 and its working device mode,
// which replaces the caller's only on OK.
struct PrintRun : FormRun {
  // The caller's block, borrowed for the length of the dialog.
  PRINTDLGW *pd = nullptr;
  std::u16string printer;
  // Owned by the run until OK hands it to the caller's block and clears it here; RunPrintTemplate
  // frees whatever is left.
  HGLOBAL devMode = nullptr;
};

// The zeroed buffer makes a missing control read as empty text; longer text is cut at 1023 units.
std::u16string ItemText(HWND dlg, int id) {
  char16_t buf[1024] = {};
  GetDlgItemTextW(dlg, id, buf, 1024);
  return buf;
}

// Show and Enable skip an id that the dialog lacks, since a caller's own template may leave
// controls out.
void Show(HWND dlg, int id, bool on) {
  if (HWND h = GetDlgItem(dlg, id)) ShowWindow(h, on ? SW_SHOW : SW_HIDE);
}
void Enable(HWND dlg, int id, bool on) {
  if (HWND h = GetDlgItem(dlg, id)) EnableWindow(h, on ? TRUE : FALSE);
}

// The status, type, where and comment labels of the chosen printer.
void ShowPrinter(HWND dlg, const PrintRun &run) {
  SetDlgItemTextW(dlg, stc12, u"Ready");
  SetDlgItemTextW(dlg, stc11, run.printer == qv::gdi::kPdfPrinterName ? u"PDF" : u"winspool");
  SetDlgItemTextW(dlg, stc14, PortOf(run.printer).c_str());
  SetDlgItemTextW(dlg, stc13, u"");
}

// Moves the working device mode to another printer, offering the old settings to MakeDevMode as
// its input. The old block must stay locked until the new one is built, and is freed after that.
void ChoosePrinter(HWND dlg, PrintRun &run, const std::u16string &printer) {
  DEVMODEW *held = run.devMode ? static_cast<DEVMODEW *>(GlobalLock(run.devMode)) : nullptr;
  HGLOBAL next = MakeDevMode(printer, held);
  if (run.devMode) {
    GlobalUnlock(run.devMode);
    GlobalFree(run.devMode);
  }
  run.devMode = next;
  run.printer = printer;
  ShowPrinter(dlg, run);
}

// Fills the controls from the caller's block and makes the working device mode. It runs before the
// run is marked ready, so the edits made here do not switch the page range through PrintCommand.
void InitPrintForm(HWND dlg, PrintRun &run) {
  PRINTDLGW &pd = *run.pd;
  run.printer = DeviceOfNames(pd.hDevNames);
  // A working copy of the caller's device mode (checked sound by PrintDlgW).
  auto *dm = static_cast<DEVMODEW *>(GlobalLock(pd.hDevMode));
  run.devMode = MakeDevMode(run.printer, dm);
  GlobalUnlock(pd.hDevMode);

  // The first entry stays selected when no name in the list matches.
  int index = 0, selected = 0;
  for (const qv::gdi::PrinterDesc &p : qv::gdi::PrinterList()) {
    SendDlgItemMessageW(dlg, cmb4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
    if (p.name == run.printer) selected = index;
    ++index;
  }
  SendDlgItemMessageW(dlg, cmb4, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  ShowPrinter(dlg, run);

  // With this flag the device mode holds the copies and collation, otherwise the block does. For
  // dmCopies 3 and nCopies 1 the form shows 3 with the flag and 1 without it; a dmCopies of 0
  // falls back to nCopies.
  bool devCopies = (pd.Flags & PD_USEDEVMODECOPIESANDCOLLATE) != 0;
  auto *mode = static_cast<DEVMODEW *>(GlobalLock(run.devMode));
  int copies = devCopies && mode && mode->dmCopies > 0 ? mode->dmCopies : pd.nCopies;
  bool collate = devCopies && mode ? mode->dmCollate != 0 : (pd.Flags & PD_COLLATE) != 0;
  GlobalUnlock(run.devMode);
  // A count of 0 is shown as 1, so that pressing OK on an untouched form passes the check in
  // AcceptPrintForm.
  SetDlgItemInt(dlg, edt3, static_cast<UINT>(std::max(1, copies)), FALSE);
  CheckDlgButton(dlg, chx2, collate ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dlg, chx1, (pd.Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
  Enable(dlg, chx1, !(pd.Flags & PD_DISABLEPRINTTOFILE));
  if (pd.Flags & PD_HIDEPRINTTOFILE) Show(dlg, chx1, false);

  // All pages has no bit of its own to test: it is the choice when neither other flag is set. Page
  // numbers win if both are.
  int range = (pd.Flags & PD_PAGENUMS) ? rad3 : (pd.Flags & PD_SELECTION) ? rad2 : rad1;
  CheckRadioButton(dlg, rad1, rad3, range);
  Enable(dlg, rad2, !(pd.Flags & PD_NOSELECTION));
  bool pages = !(pd.Flags & PD_NOPAGENUMS);
  for (int id : {rad3, edt1, edt2}) Enable(dlg, id, pages);
  // A page value of 0xFFFF leaves its field blank.
  if (pages && pd.nFromPage != 0xFFFF) SetDlgItemInt(dlg, edt1, pd.nFromPage, FALSE);
  if (pages && pd.nToPage != 0xFFFF) SetDlgItemInt(dlg, edt2, pd.nToPage, FALSE);
}

// Always returns false, so an accept function can return the call itself to keep the form open,
// with the focus on the field to correct.
bool Warn(HWND dlg, const std::u16string &text, int focus) {
  MessageBoxW(dlg, text.c_str(), u"Print", MB_OK | MB_ICONWARNING);
  if (HWND h = GetDlgItem(dlg, focus)) SetFocus(h);
  return false;
}

// Checks the fields and writes them into the block; false (the form stays open) after a
// warning for a field out of range.
bool AcceptPrintForm(HWND dlg, PrintRun &run) {
  PRINTDLGW &pd = *run.pd;
  BOOL ok = FALSE;
  UINT copies = GetDlgItemInt(dlg, edt3, &ok, FALSE);
  // GetDlgItemInt clears ok for blank or unreadable text, which is refused in the same way as a
  // number out of range.
  if (!ok || copies < 1 || copies > 9999)
    return Warn(dlg, u"The number of copies must be between 1 and 9999.", edt3);
  bool byPages = IsDlgButtonChecked(dlg, rad3) == BST_CHECKED;
  // The page numbers are written back only when the page range is chosen; otherwise the caller's
  // values stay.
  UINT from = pd.nFromPage, to = pd.nToPage;
  if (byPages) {
    BOOL okFrom = FALSE, okTo = FALSE;
    from = GetDlgItemInt(dlg, edt1, &okFrom, FALSE);
    to = GetDlgItemInt(dlg, edt2, &okTo, FALSE);
    // A blank end page means a single page: 5 and blank give 5 to 5. The text is read as well
    // because ok alone cannot tell a blank field from an unreadable one.
    if (okFrom && !okTo && ItemText(dlg, edt2).empty()) {
      to = from;
      okTo = TRUE;
    }
    // The order of the pages is checked in any case, the limits only when nMaxPage is not 0. With
    // limits 1 and 10, pages 3 to 12 are refused, and so are 8 to 3.
    bool inRange = okFrom && okTo && from <= to &&
                   (pd.nMaxPage == 0 || (from >= pd.nMinPage && to <= pd.nMaxPage));
    if (!inRange) {
      std::string msg = "The page range is not valid.";
      if (pd.nMaxPage != 0)
        msg += "\nEnter pages between " + std::to_string(pd.nMinPage) + " and " +
               std::to_string(pd.nMaxPage) + ".";
      return Warn(dlg, qv::Utf8ToUtf16(msg), edt1);
    }
  }
  // Clears just the bits the form answers, so the caller's other flags come back as they were.
  DWORD flags = pd.Flags & ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE | PD_PRINTTOFILE);
  if (byPages)
    flags |= PD_PAGENUMS;
  else if (IsDlgButtonChecked(dlg, rad2) == BST_CHECKED)
    flags |= PD_SELECTION;
  bool collate = IsDlgButtonChecked(dlg, chx2) == BST_CHECKED;
  if (IsDlgButtonChecked(dlg, chx1) == BST_CHECKED) flags |= PD_PRINTTOFILE;
  auto *mode = static_cast<DEVMODEW *>(GlobalLock(run.devMode));
  // The answer goes where InitPrintForm read it from. Five collated copies with the flag give
  // dmCopies 5, dmCollate 1 and nCopies 1; without it they give nCopies 5 and PD_COLLATE.
  if (pd.Flags & PD_USEDEVMODECOPIESANDCOLLATE) {
    if (mode) {
      mode->dmCopies = static_cast<short>(copies);
      mode->dmCollate = collate ? 1 : 0;
      mode->dmFields |= DM_COPIES | kCollateField;
    }
    // The device mode now carries the count, so the block says 1 and the copies are not multiplied
    // by the application.
    pd.nCopies = 1;
  } else {
    pd.nCopies = static_cast<WORD>(copies);
    if (collate) flags |= PD_COLLATE;
  }
  GlobalUnlock(run.devMode);
  pd.Flags = flags;
  if (byPages) {
    pd.nFromPage = static_cast<WORD>(from);
    pd.nToPage = static_cast<WORD>(to);
  }
  // The chosen printer's blocks replace the caller's.
  HGLOBAL names = qv::gdi::MakeDevNames(u"winspool", run.printer, PortOf(run.printer),
                                        run.printer == qv::gdi::DefaultPrinterName());
  if (!names || !run.devMode) return false;
  // The old handles are freed only once both replacements exist.
  GlobalFree(pd.hDevNames);
  GlobalFree(pd.hDevMode);
  pd.hDevNames = names;
  pd.hDevMode = run.devMode;
  // Ownership has passed to the caller's block; without this line RunPrintTemplate would free the
  // mode just handed over.
  run.devMode = nullptr;
  return true;
}

// A result of 0 means that the message was not handled, which is also the answer when there is no
// hook.
INT_PTR CallHook(LPPRINTHOOKPROC hook, HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  return hook ? static_cast<INT_PTR>(hook(dlg, msg, wp, lp)) : 0;
}

// The part both forms share: the run kept on the window, the hook first, OK through accept
// and cancel; other commands go to command.
template <class Run>
INT_PTR FormProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp, void (*init)(HWND, Run &),
                 bool (*accept)(HWND, Run &), INT_PTR (*command)(HWND, Run &, int, WORD)) {
  // DialogBoxParam delivers the run in lParam with this message, and here alone; later messages
  // find it through the window property.
  if (msg == WM_INITDIALOG) {
    auto *run = reinterpret_cast<Run *>(lp);
    // Stored as a FormRun pointer because the property is an untyped handle: it must be read back
    // as the same type before the cast down to Run.
    SetPropW(dlg, kRunProp, static_cast<FormRun *>(run));
    init(dlg, *run);
    CentreOnOwner(dlg);  // before the hook, which may place it elsewhere
    run->ready = true;
    // The hook gets the caller's block as lParam, not the run. Its result goes back to the dialog
    // manager, which takes it as the answer on setting the default focus.
    if (run->hook) return CallHook(run->hook, dlg, msg, wp, run->block);
    return TRUE;
  }
  auto *base = static_cast<FormRun *>(GetPropW(dlg, kRunProp));
  // Messages that come before WM_INITDIALOG find no property, and those sent during init find
  // ready still false; both go to default handling.
  if (!base || !base->ready) return FALSE;
  auto *run = static_cast<Run *>(base);
  // A non-zero result ends the handling, so a hook can take over even OK and Cancel.
  if (INT_PTR r = CallHook(run->hook, dlg, msg, wp, lp)) return r;
  if (msg == WM_DESTROY) {
    // Properties have to be removed before their window is gone; the run itself lives on the stack
    // of the function that opened the dialog.
    RemovePropW(dlg, kRunProp);
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wp)) {
    case IDOK:
      // When accept refuses, the command still counts as handled and the dialog goes on.
      if (accept(dlg, *run)) EndDialog(dlg, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    default:
      return command ? command(dlg, *run, LOWORD(wp), HIWORD(wp)) : FALSE;
  }
}

INT_PTR PrintCommand(HWND dlg, PrintRun &run, int id, WORD code) {
  switch (id) {
    case cmb4:
      // Other combo box notifications are taken as handled without doing anything.
      if (code == CBN_SELCHANGE) {
        LRESULT sel = SendDlgItemMessageW(dlg, cmb4, CB_GETCURSEL, 0, 0);
        std::vector<qv::gdi::PrinterDesc> printers = qv::gdi::PrinterList();
        // The index matches because InitPrintForm added the names in the list's order. The list is
        // fetched afresh, so the bounds are tested again, and CB_ERR (-1) for no selection is
        // rejected.
        if (sel >= 0 && static_cast<size_t>(sel) < printers.size())
          ChoosePrinter(dlg, run, printers[static_cast<size_t>(sel)].name);
      }
      return TRUE;
    case psh2: {
      // The printer's properties: its device mode merged and checked again.
      auto *mode = static_cast<DEVMODEW *>(GlobalLock(run.devMode));
      // The same block serves as input and output, so the working mode is updated in place.
      if (mode)
        DocumentPropertiesW(dlg, nullptr, run.printer.c_str(), mode, mode,
                            DM_IN_BUFFER | DM_OUT_BUFFER);
      GlobalUnlock(run.devMode);
      return TRUE;
    }
    // The focus test tells typing from text set by code: a hook that fills a page field does not
    // switch the range.
    case edt1:
    case edt2:
      // Typing a page number chooses the page range.
      if (code == EN_CHANGE && GetFocus() == GetDlgItem(dlg, id))
        CheckRadioButton(dlg, rad1, rad3, rad3);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR PrintFormProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  return FormProc<PrintRun>(dlg, msg, wp, lp, &InitPrintForm, &AcceptPrintForm, &PrintCommand);
}

// One run of the page set-up form; margins are in the block's unit.
struct PageRun : FormRun {
  // The caller's block, whose device mode is changed directly on OK; there is no working copy as
  // in PrintRun.
  PAGESETUPDLGW *psd = nullptr;
};

// Without the flag the margins are taken as thousandths of an inch.
bool InHundredthsOfMm(const PAGESETUPDLGW &psd) {
  return (psd.Flags & PSD_INHUNDREDTHSOFMILLIMETERS) != 0;
}

// A margin as the user reads it: millimetres or inches, without trailing zeros.
std::u16string MarginText(LONG value, bool mm) {
  char buf[32];
  // For example 2540 in hundredths of a millimetre prints as 25.40 and ends as 25.4; 1500 in
  // thousandths of an inch prints as 1.500 and ends as 1.5.
  std::snprintf(buf, sizeof buf, mm ? "%.2f" : "%.3f", value / (mm ? 100.0 : 1000.0));
  std::string t = buf;
  while (t.back() == '0') t.pop_back();
  // The decimal point stops the loop above from eating zeros of the whole part: 10.00 becomes
  // "10." and then 10, not 1.
  if (t.back() == '.') t.pop_back();
  return qv::Utf8ToUtf16(t);
}

// A margin read back; false for text that is not a number of 0 or more.
bool ReadMargin(const std::u16string &text, bool mm, LONG &value) {
  std::string t = qv::Utf16ToUtf8(text);
  // The character test shuts out signs, exponents, hexadecimal and words such as inf, which strtod
  // would accept.
  if (t.empty() || t.find_first_not_of("0123456789. ") != std::string::npos) return false;
  char *end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // An unmoved end pointer means no digits, as in a lone point. The upper limit keeps the scaled
  // value inside a LONG: 100000 inches give 100,000,000.
  if (end == t.c_str() || v > 100000) return false;
  // Adding 0.5 rounds to the nearest unit. 0.29 mm times 100 can come out just under 29, and the
  // cast alone would make it 28.
  value = static_cast<LONG>(v * (mm ? 100.0 : 1000.0) + 0.5);
  return true;
}

constexpr int kMarginIds[4] = {edt4, edt5, edt6, edt7};  // left, top, right, bottom

// The paper sizes offered, in the size list's order.
struct PaperChoice {
  short id;
  const char16_t *name;
};
// The index is shared by the combo box and this table, so the entries are added in this order and
// read back by position.
constexpr PaperChoice kPapers[] = {{DMPAPER_A4, u"A4 (210 x 297 mm)"},
                                   {DMPAPER_LETTER, u"Letter (8.5 x 11 in)"},
                                   {DMPAPER_LEGAL, u"Legal (8.5 x 14 in)"},
                                   {DMPAPER_A3, u"A3 (297 x 420 mm)"},
                                   {DMPAPER_A5, u"A5 (148 x 210 mm)"}};

// Shows the block's margins, orientation and paper, then disables what the flags forbid. A field
// of the device mode counts only when its dmFields bit is set.
void InitPageForm(HWND dlg, PageRun &run) {
  PAGESETUPDLGW &psd = *run.psd;
  bool mm = InHundredthsOfMm(psd);
  const LONG margins[4] = {psd.rtMargin.left, psd.rtMargin.top, psd.rtMargin.right,
                           psd.rtMargin.bottom};
  for (int i = 0; i < 4; ++i)
    SetDlgItemTextW(dlg, kMarginIds[i], MarginText(margins[i], mm).c_str());
  SetDlgItemTextW(dlg, grp4, mm ? u"Margins (millimeters)" : u"Margins (inches)");
  auto *mode = static_cast<DEVMODEW *>(GlobalLock(psd.hDevMode));
  bool landscape =
      mode && (mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE;
  // The mode's paper, A4 when it names none of the sizes offered (or its own size).
  int paper = 0;
  // Both sides must be named and be at least 250 (25 mm) to count as the mode's own size. The
  // search below is then skipped and the list stays on its first entry.
  const bool ownSize = mode && (mode->dmFields & DM_PAPERWIDTH) &&
                       (mode->dmFields & DM_PAPERLENGTH) && mode->dmPaperWidth >= 250 &&
                       mode->dmPaperLength >= 250;
  for (int i = 0; mode && !ownSize && (mode->dmFields & DM_PAPERSIZE) && i < int(std::size(kPapers));
       ++i)
    if (kPapers[i].id == mode->dmPaperSize) paper = i;
  GlobalUnlock(psd.hDevMode);
  for (const PaperChoice &c : kPapers)
    SendDlgItemMessageW(dlg, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));
  SendDlgItemMessageW(dlg, cmb2, CB_SETCURSEL, static_cast<WPARAM>(paper), 0);
  if (psd.Flags & PSD_DISABLEPAPER) Enable(dlg, cmb2, false);
  CheckRadioButton(dlg, rad1, rad2, landscape ? rad2 : rad1);
  if (psd.Flags & PSD_DISABLEMARGINS)
    for (int id : kMarginIds) Enable(dlg, id, false);
  if (psd.Flags & PSD_DISABLEORIENTATION) {
    Enable(dlg, rad1, false);
    Enable(dlg, rad2, false);
  }
}

// Reads and checks the four margins before writing anything, so a refused form leaves the caller's
// block as it was.
bool AcceptPageForm(HWND dlg, PageRun &run) {
  PAGESETUPDLGW &psd = *run.psd;
  bool mm = InHundredthsOfMm(psd);
  LONG m[4];
  const LONG least[4] = {psd.rtMinMargin.left, psd.rtMinMargin.top, psd.rtMinMargin.right,
                         psd.rtMinMargin.bottom};
  for (int i = 0; i < 4; ++i) {
    // The minimum applies only with PSD_MINMARGINS. With a left minimum of 500 in hundredths of a
    // millimetre, "4" reads as 400 and is refused.
    if (!ReadMargin(ItemText(dlg, kMarginIds[i]), mm, m[i]) ||
        ((psd.Flags & PSD_MINMARGINS) && m[i] < least[i]))
      return Warn(dlg, u"The margins are not valid for this paper.", kMarginIds[i]);
  }
  auto *mode = static_cast<DEVMODEW *>(GlobalLock(psd.hDevMode));
  if (mode) {
    mode->dmOrientation =
        IsDlgButtonChecked(dlg, rad2) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode->dmFields |= DM_ORIENTATION;
    const LRESULT paper = SendDlgItemMessageW(dlg, cmb2, CB_GETCURSEL, 0, 0);
    // With no selection the index is -1 and the paper fields are left alone.
    if (paper >= 0 && paper < LRESULT(std::size(kPapers))) {
      mode->dmPaperSize = kPapers[paper].id;
      // An explicit width and length take precedence over dmPaperSize, so their bits are dropped
      // for the listed size to take effect.
      mode->dmFields = (mode->dmFields | DM_PAPERSIZE) & ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
    }
  }
  GlobalUnlock(psd.hDevMode);
  psd.rtMargin = RECT{m[0], m[1], m[2], m[3]};
  return true;
}

// With no command function, FormProc leaves anything but OK and Cancel unhandled.
INT_PTR PageFormProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  return FormProc<PageRun>(dlg, msg, wp, lp, &InitPageForm, &AcceptPageForm, nullptr);
}

}  // namespace

// Returns IDOK, IDCANCEL or the dialog function's failure value; a template handle that cannot be
// locked gives -1 as well.
INT_PTR RunPageSetupTemplate(PAGESETUPDLGW &psd) {
  // A local is enough because the dialog is modal: the call returns after the window has gone.
  PageRun run;
  run.psd = &psd;
  run.block = reinterpret_cast<LPARAM>(&psd);
  run.hook = (psd.Flags & PSD_ENABLEPAGESETUPHOOK) ? psd.lpfnPageSetupHook : nullptr;
  if (psd.Flags & PSD_ENABLEPAGESETUPTEMPLATEHANDLE) {
    auto *tmpl = static_cast<LPCDLGTEMPLATEW>(GlobalLock(psd.hPageSetupTemplate));
    if (!tmpl) return -1;
    INT_PTR r = DialogBoxIndirectParamW(psd.hInstance, tmpl, psd.hwndOwner, &PageFormProc,
                                        reinterpret_cast<LPARAM>(&run));
    // The template stays locked while the dialog is created from it; the handle remains the
    // caller's.
    GlobalUnlock(psd.hPageSetupTemplate);
    return r;
  }
  return DialogBoxParamW(psd.hInstance, psd.lpPageSetupTemplateName, psd.hwndOwner, &PageFormProc,
                         reinterpret_cast<LPARAM>(&run));
}

INT_PTR RunPrintTemplate(PRINTDLGW &pd) {
  PrintRun run;
  run.pd = &pd;
  run.block = reinterpret_cast<LPARAM>(&pd);
  run.hook = (pd.Flags & PD_ENABLEPRINTHOOK) ? pd.lpfnPrintHook : nullptr;
  INT_PTR r;
  if (pd.Flags & PD_ENABLEPRINTTEMPLATEHANDLE) {
    auto *tmpl = static_cast<LPCDLGTEMPLATEW>(GlobalLock(pd.hPrintTemplate));
    // Nothing needs freeing here, since the working device mode is first made when the dialog
    // initialises.
    if (!tmpl) return -1;
    r = DialogBoxIndirectParamW(pd.hInstance, tmpl, pd.hwndOwner, &PrintFormProc,
                                reinterpret_cast<LPARAM>(&run));
    GlobalUnlock(pd.hPrintTemplate);
  } else {
    r = DialogBoxParamW(pd.hInstance, pd.lpPrintTemplateName, pd.hwndOwner, &PrintFormProc,
                        reinterpret_cast<LPARAM>(&run));
  }
  // Frees the working mode after Cancel or a failure; after OK the field is null and the block
  // belongs to the caller.
  if (run.devMode) GlobalFree(run.devMode);
  return r;
}

}  // namespace qv::commdlg::detail

namespace qv::commdlg {
namespace {

using detail::BuildTemplate;
using detail::kButton;
using detail::kCombo;
using detail::kEdit;
using detail::kStatic;

constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// Has no tab stop: the first button of a group adds WS_TABSTOP and WS_GROUP itself, and the arrow
// keys move within the group.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
// ES_NUMBER lets only digits be typed, which suits copies and pages. The margin fields leave it
// out because they need a decimal point.
constexpr DWORD kNumber = ES_NUMBER | WS_BORDER | WS_TABSTOP;

// The order of the items is the tab order, and a label's mnemonic moves to the control after it,
// so a label must come just before its field. The ids are those that InitPrintForm and
// AcceptPrintForm use.
HGLOBAL PrintTemplate() {
  return BuildTemplate(
      u"Print", 288, 186,
      {{kButton, u"Printer", -1, BS_GROUPBOX, 7, 4, 274, 84},
       {kStatic, u"&Name:", -1, SS_LEFT, 14, 19, 36, 8},
       {kCombo, u"", cmb4, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 52, 17, 152, 152},
       {kButton, u"&Properties", psh2, WS_TABSTOP | WS_GROUP, 212, 17, 60, 14},
       {kStatic, u"Status:", -1, SS_LEFT, 14, 36, 36, 10},
       {kStatic, u"", stc12, SS_LEFT, 52, 36, 224, 10},
       {kStatic, u"Type:", -1, SS_LEFT, 14, 46, 36, 10},
       {kStatic, u"", stc11, SS_LEFT, 52, 46, 224, 10},
       {kStatic, u"Where:", -1, SS_LEFT, 14, 56, 36, 10},
       {kStatic, u"", stc14, SS_LEFT, 52, 56, 224, 10},
       {kStatic, u"Comment:", -1, SS_LEFT, 14, 66, 36, 10},
       {kStatic, u"", stc13, SS_LEFT, 52, 66, 152, 10},
       {kButton, u"Print to fi&le", chx1, kCheck | WS_GROUP, 212, 70, 64, 12},
       {kButton, u"Print range", -1, BS_GROUPBOX, 7, 97, 133, 64},
       {kButton, u"&All", rad1, kRadio | WS_GROUP | WS_TABSTOP, 14, 111, 64, 12},
       {kButton, u"Pa&ges", rad3, kRadio, 14, 127, 38, 12},
       {kButton, u"&Selection", rad2, kRadio, 14, 143, 64, 12},
       {kStatic, u"&from:", -1, SS_LEFT, 54, 129, 20, 8},
       {kEdit, u"", edt1, kNumber | WS_GROUP, 74, 127, 26, 12},
       {kStatic, u"&to:", -1, SS_LEFT, 102, 129, 16, 8},
       {kEdit, u"", edt2, kNumber, 118, 127, 26, 12},
       {kButton, u"Copies", -1, BS_GROUPBOX, 148, 97, 133, 64},
       {kStatic, u"Number of &copies:", -1, SS_LEFT, 155, 113, 68, 8},
       {kEdit, u"", edt3, kNumber | WS_GROUP, 227, 111, 32, 12},
       {kButton, u"C&ollate", chx2, kCheck | WS_GROUP, 220, 134, 48, 10},
       {kButton, u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 180, 166, 48, 14},
       {kButton, u"Cancel", IDCANCEL, WS_TABSTOP, 232, 166, 48, 14}});
}

// The margin frame has an id, unlike the other frames, because InitPageForm writes the unit into
// its caption.
HGLOBAL PageSetupTemplate() {
  return BuildTemplate(
      u"Page Setup", 240, 120,
      {{kButton, u"Orientation", -1, BS_GROUPBOX, 7, 4, 80, 44},
       {kButton, u"P&ortrait", rad1, kRadio | WS_GROUP | WS_TABSTOP, 14, 16, 60, 12},
       {kButton, u"L&andscape", rad2, kRadio, 14, 30, 60, 12},
       {kButton, u"Paper", -1, BS_GROUPBOX, 7, 66, 226, 28},
       {kStatic, u"Si&ze:", -1, SS_LEFT, 14, 78, 24, 8},
       {kCombo, u"", cmb2, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 40, 76, 120, 80},
       {kButton, u"Margins", grp4, BS_GROUPBOX, 94, 4, 139, 60},
       {kStatic, u"&Left:", -1, SS_LEFT, 100, 18, 24, 8},
       {kEdit, u"", edt4, WS_BORDER | WS_TABSTOP | WS_GROUP, 126, 16, 36, 12},
       {kStatic, u"&Right:", -1, SS_LEFT, 166, 18, 24, 8},
       {kEdit, u"", edt6, WS_BORDER | WS_TABSTOP, 192, 16, 36, 12},
       {kStatic, u"&Top:", -1, SS_LEFT, 100, 40, 24, 8},
       {kEdit, u"", edt5, WS_BORDER | WS_TABSTOP, 126, 38, 36, 12},
       {kStatic, u"&Bottom:", -1, SS_LEFT, 166, 40, 24, 8},
       {kEdit, u"", edt7, WS_BORDER | WS_TABSTOP, 192, 38, 36, 12},
       {kButton, u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 130, 100, 48, 14},
       {kButton, u"Cancel", IDCANCEL, WS_TABSTOP, 184, 100, 48, 14}});
}

// Runs a template form with the built-in template in place of the caller's.
template <class Block>
bool RunBuiltin(Block &block, HGLOBAL Block::*slot, DWORD named, DWORD handle, HGLOBAL tmpl,
                INT_PTR (*run)(Block &)) {
  // A template that could not be built is reported like a cancelled form.
  if (!tmpl) return false;
  DWORD flags = block.Flags;
  HGLOBAL held = block.*slot;
  // The caller's named template is switched off while the handle flag is on, so the run function
  // takes its handle branch.
  block.Flags = (flags & ~named) | handle;
  block.*slot = tmpl;
  INT_PTR r = run(block);
  // The template bits return to the caller's values while the form's other flag changes are kept,
  // such as PD_PAGENUMS set on OK.
  block.Flags = (block.Flags & ~(named | handle)) | (flags & (named | handle));
  block.*slot = held;
  // Freed after the dialog has closed, when the caller's own handle is back in the slot.
  GlobalFree(tmpl);
  // Cancel and a failure to open, -1, both come out as false.
  return r == IDOK;
}

}  // namespace

// The template is built anew on each call of the returned function, since RunBuiltin frees it
// after use.
PrintForm BuiltinPrintForm() {
  return [](PRINTDLGW &pd) {
    return RunBuiltin(pd, &PRINTDLGW::hPrintTemplate, PD_ENABLEPRINTTEMPLATE,
                      PD_ENABLEPRINTTEMPLATEHANDLE, PrintTemplate(), &detail::RunPrintTemplate);
  };
}

// The same arrangement as for printing, with the page set-up block's own flags and template slot.
PageSetupForm BuiltinPageSetupForm() {
  return [](PAGESETUPDLGW &psd) {
    return RunBuiltin(psd, &PAGESETUPDLGW::hPageSetupTemplate, PSD_ENABLEPAGESETUPTEMPLATE,
                      PSD_ENABLEPAGESETUPTEMPLATEHANDLE, PageSetupTemplate(),
                      &detail::RunPageSetupTemplate);
  };
}

}  // namespace qv::commdlg
