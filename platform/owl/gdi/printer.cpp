// Print dialogs, printouts and the print loop.
#include "platform/owl/gdi/printer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/gdi/printers.h"
#include "platform/kernel/memory.h"
#include "platform/owl/app/applicat.h"

namespace owl {

namespace {
// Runs the system print dialogs, holds their choices in a TData, and prints a printout page by
// page on a DC made from those choices. TPrinter owns the TData; a TPrintDialog borrows it, copies
// it into the dialog's structure and, on OK, copies the answer back. Print then makes the DC,
// settles the page range and calls the printout between StartDoc and EndDoc. The dialog hook gets
// no object pointer, so t_running names the dialog running on this thread: Execute sets it before
// the dialog function is called and puts the former one back afterwards.
thread_local TCommonDialog *t_running = nullptr;

// Copies data into a new movable global block, the form in which the dialog structures take a
// device mode. The caller owns the block; nullptr means that the allocation failed.
HGLOBAL BlockOf(const void *data, size_t bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!h) return nullptr;
  std::memcpy(GlobalLock(h), data, bytes);
  GlobalUnlock(h);
  return h;
}
}  // namespace

// ---- common dialogs ----

TCommonDialog::TCommonDialog(TWindow *parent, LPCWSTR title, TModule *module)
    : TDialog(parent, TResId(0), module), CDTitle(title) {}

int TCommonDialog::Execute() {
  // Runs can nest: a dialog opened while another one runs remembers it here, so the outer dialog's
  // hook finds its own object again once the inner one has ended.
  TCommonDialog *outer = t_running;
  t_running = this;
  // Modal while it runs: a frame that disables its popups leaves it alone, and closing it
  // ends its loop.
  SetModal(true);
  int result = DoExecute();
  SetModal(false);
  // The hook's window was lent for the run only.
  if (Handle && IsFlagSet(wfAlias)) {
    SetHandle(nullptr);
    ClearFlag(wfAlias);
  }
  t_running = outer;
  return result;
}

UINT_PTR TCommonDialog::Hook(HWND hwnd, UINT msg, WPARAM p1, LPARAM p2) {
  TCommonDialog *dialog = t_running;
  // With no dialog running on this thread the answer is 0, which leaves the message to the
  // dialog's default processing.
  if (!dialog) return 0;
  // The object speaks for the hook's window while the dialog runs.
  if (msg == WM_INITDIALOG && !dialog->Handle && hwnd) {
    // Bound before the DialogFunction call below, so the object has its Handle while it handles
    // WM_INITDIALOG. The flag lets Execute tell this lent handle from one of the object's own.
    dialog->SetHandle(hwnd);
    dialog->SetFlag(wfAlias);
  }
  return static_cast<UINT_PTR>(dialog->DialogFunction(msg, p1, p2));
}

// ---- print data ----

TPrintDialog::TData::TData() = default;
TPrintDialog::TData::~TData() = default;

// A null mode forgets the stored one and counts as success. A refused mode leaves the stored one
// as it was.
bool TPrintDialog::TData::SetDevMode(const DEVMODEW *mode, size_t bytes) {
  if (!mode) {
    DevModeBytes.clear();
    DevMode = nullptr;
    return true;
  }
  if (!qv::gdi::DevModeFits(mode, bytes)) return false;
  // The driver's private data follows the public part and has to travel with it: dmSize 220 and
  // dmDriverExtra 500 make 720 bytes to copy.
  size_t n = size_t(mode->dmSize) + mode->dmDriverExtra;
  // Never less than a whole DEVMODEW, so every field can be read.
  DevModeBytes.assign(std::max(n, sizeof(DEVMODEW)), 0);
  std::memcpy(DevModeBytes.data(), mode, n);
  // DevMode points into DevModeBytes, whose storage may move on assign, so it is set anew after
  // each change.
  DevMode = reinterpret_cast<DEVMODEW *>(DevModeBytes.data());
  return true;
}

// Null names become empty ones. An empty device name means that no printer is chosen: MakeDC then
// gives nullptr, and the dialogs get no names block.
void TPrintDialog::TData::SetDevNames(LPCWSTR driver, LPCWSTR device, LPCWSTR output) {
  Driver = driver ? driver : u"";
  Device = device ? device : u"";
  Output = output ? output : u"";
}

// The caller owns the returned object. nullptr also comes back when the system can't create the DC
// for the stored driver, device and mode.
TPrintDC *TPrintDialog::TData::MakeDC() const {
  if (Device.empty()) return nullptr;
  HDC dc = ::CreateDCW(Driver.c_str(), Device.c_str(), nullptr, DevMode);
  return dc ? new TPrintDC(dc, AutoDelete) : nullptr;
}

// Margins are first brought to thousandths of an inch, then scaled by the resolution. A left
// margin of 2540 hundredths of a millimetre becomes 1000, which at 600 dpi moves the left edge in
// by 600 units.
TRect TPrintDialog::TData::InsetByMargin(const TRect &rect, int logPixelsX, int logPixelsY) const {
  TRect m = Margin;
  if (PageSetupFlags & PSD_INHUNDREDTHSOFMILLIMETERS) {
    m.left = static_cast<int>(m.left / 2.54);
    m.top = static_cast<int>(m.top / 2.54);
    m.right = static_cast<int>(m.right / 2.54);
    m.bottom = static_cast<int>(m.bottom / 2.54);
  }
  auto scale = [](long dpi, long v) { return static_cast<int>(dpi * v / 1000); };
  return TRect(rect.left + scale(logPixelsX, m.left), rect.top + scale(logPixelsY, m.top),
               rect.right - scale(logPixelsX, m.right), rect.bottom - scale(logPixelsY, m.bottom));
}

// A null handle leaves its part of the data unchanged. Mode and names are copied out, so the
// blocks remain the caller's to free.
void TPrintDialog::TData::FromHandles(HGLOBAL devMode, HGLOBAL devNames) {
  if (devMode) {
    size_t bytes = GlobalSize(devMode);
    SetDevMode(static_cast<const DEVMODEW *>(GlobalLock(devMode)), bytes);
    GlobalUnlock(devMode);
  }
  tstring driver, device, output;
  if (devNames && qv::gdi::ReadDevNames(devNames, driver, device, output))
    SetDevNames(driver.c_str(), device.c_str(), output.c_str());
}

namespace {
HGLOBAL DevNamesBlock(const tstring &driver, const tstring &device, const tstring &output) {
  return device.empty() ? nullptr : qv::gdi::MakeDevNames(driver, device, output, false);
}
}  // namespace

// The page fields are WORDs, so the unset value -1 must become 0; a plain cast would make it
// 65535. The two blocks made here belong to the caller, and DoExecute frees them after the dialog.
void TPrintDialog::TData::ToPrintDlg(PRINTDLGW &pd) const {
  pd.Flags = Flags;
  pd.nFromPage = static_cast<WORD>(FromPage < 0 ? 0 : FromPage);
  pd.nToPage = static_cast<WORD>(ToPage < 0 ? 0 : ToPage);
  pd.nMinPage = static_cast<WORD>(MinPage < 0 ? 0 : MinPage);
  pd.nMaxPage = static_cast<WORD>(MaxPage < 0 ? 0 : MaxPage);
  pd.nCopies = static_cast<WORD>(Copies);
  pd.hDevMode = DevMode ? BlockOf(DevModeBytes.data(), DevModeBytes.size()) : nullptr;
  pd.hDevNames = DevNamesBlock(Driver, Device, Output);
}

void TPrintDialog::TData::FromPrintDlg(const PRINTDLGW &pd) {
  Flags = pd.Flags;
  FromPage = pd.nFromPage;
  ToPage = pd.nToPage;
  MinPage = pd.nMinPage;
  MaxPage = pd.nMaxPage;
  Copies = pd.nCopies;
  FromHandles(pd.hDevMode, pd.hDevNames);
}

// As with ToPrintDlg, the caller has to free both blocks.
void TPrintDialog::TData::ToPageSetupDlg(PAGESETUPDLGW &psd) const {
  psd.Flags = PageSetupFlags;
  psd.ptPaperSize = PaperSize;
  psd.rtMinMargin = MinMargin;
  psd.rtMargin = Margin;
  psd.hDevMode = DevMode ? BlockOf(DevModeBytes.data(), DevModeBytes.size()) : nullptr;
  psd.hDevNames = DevNamesBlock(Driver, Device, Output);
}

void TPrintDialog::TData::FromPageSetupDlg(const PAGESETUPDLGW &psd) {
  PageSetupFlags = psd.Flags;
  PaperSize = TPoint(psd.ptPaperSize.x, psd.ptPaperSize.y);
  MinMargin = TRect(psd.rtMinMargin);
  Margin = TRect(psd.rtMargin);
  FromHandles(psd.hDevMode, psd.hDevNames);
}

TPrintDialog::TPrintDialog(TWindow *parent, TData &data, LPCWSTR printTemplate,
                           LPCWSTR setupTemplate, LPCWSTR title, TModule *module)
    : TCommonDialog(parent, title, module),
      Data(data),
      PrintTemplate(printTemplate),
      SetupTemplate(setupTemplate) {}

namespace {
// Either handle may be null, as when no mode or no device was set.
void FreeBlocks(HGLOBAL a, HGLOBAL b) {
  if (a) GlobalFree(a);
  if (b) GlobalFree(b);
}
}  // namespace

int TPrintDialog::DoExecute() {
  BOOL ok;
  if (Data.DoPageSetup) {
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof psd;
    psd.hwndOwner = Parent ? Parent->GetHandle() : nullptr;
    Data.ToPageSetupDlg(psd);
    psd.lpfnPageSetupHook = &TCommonDialog::Hook;
    psd.Flags |= PSD_ENABLEPAGESETUPHOOK;
    if (SetupTemplate) {
      psd.Flags |= PSD_ENABLEPAGESETUPTEMPLATE;
      psd.hInstance = TemplateModule(Module);
      psd.lpPageSetupTemplateName = SetupTemplate;
    }
    ok = PageSetupDlgW(&psd);
    // A cancelled dialog and a failed one both give IDCANCEL. Error tells them apart, since
    // CommDlgExtendedError returns 0 for a cancel.
    Data.Error = ok ? 0 : CommDlgExtendedError();
    if (ok) Data.FromPageSetupDlg(psd);
    // The dialog may have replaced the blocks, so the handles are taken from the structure as it
    // stands now, and only after FromPageSetupDlg has copied their contents.
    FreeBlocks(psd.hDevMode, psd.hDevNames);
  } else {
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = Parent ? Parent->GetHandle() : nullptr;
    Data.ToPrintDlg(pd);
    // PD_RETURNDEFAULT would skip the dialog, and PD_RETURNDC would hand back a DC that nothing
    // here deletes; Print makes its own through MakeDC.
    pd.Flags &= ~(PD_RETURNDC | PD_RETURNDEFAULT);
    pd.lpfnPrintHook = &TCommonDialog::Hook;
    pd.Flags |= PD_ENABLEPRINTHOOK;
    if (PrintTemplate) {
      pd.Flags |= PD_ENABLEPRINTTEMPLATE;
      pd.hInstance = TemplateModule(Module);
      pd.lpPrintTemplateName = PrintTemplate;
    }
    ok = PrintDlgW(&pd);
    Data.Error = ok ? 0 : CommDlgExtendedError();
    if (ok) Data.FromPrintDlg(pd);
    FreeBlocks(pd.hDevMode, pd.hDevNames);
  }
  return ok ? IDOK : IDCANCEL;
}

bool TPrintDialog::GetDefaultPrinter() {
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  // PD_RETURNDEFAULT requires both handles to be null on entry, which the zeroed structure
  // ensures.
  pd.Flags = PD_RETURNDEFAULT;
  BOOL ok = PrintDlgW(&pd);
  Data.Error = ok ? 0 : CommDlgExtendedError();
  if (ok) {
    // FromPrintDlg overwrites Flags with the query's own, PD_RETURNDEFAULT among them, so the
    // user's flags are kept aside and put back. The page range does take the returned values.
    DWORD flags = Data.Flags;
    Data.FromPrintDlg(pd);
    Data.Flags = flags;
    Data.Copies = std::max(1, Data.Copies);
  }
  FreeBlocks(pd.hDevMode, pd.hDevNames);
  return ok != FALSE;
}

// ---- printouts ----

TPrintout::TPrintout(LPCWSTR title) : Title(title ? title : u"") {}

void TPrintout::SetPrintParams(TPrintDC *dc, TSize pageSize) {
  DC = dc;
  PageSize = pageSize;
}

// Default for a one-page printout, in step with the default HasPage. A selFromPage of 0 means no
// selection, and Print then ignores PD_SELECTION.
void TPrintout::GetDialogInfo(int &minPage, int &maxPage, int &selFromPage, int &selToPage) {
  minPage = 1;
  maxPage = 1;
  selFromPage = selToPage = 0;
}

// ---- printer ----

TPrinter::TPrinter(TApplication *app)
    : Application(app ? app : GetApplicationObject()), Data(new TPrintDialog::TData) {
  // A virtual call from a constructor reaches TPrinter's own version, so an override in a derived
  // class doesn't run here.
  GetDefaultPrinter();
}

TPrinter::~TPrinter() { delete Data; }

void TPrinter::GetDefaultPrinter() {
  TPrintDialog dialog(nullptr, *Data);
  dialog.GetDefaultPrinter();
}

void TPrinter::SetPageSizes(const TPrintDC &dc) {
  HDC h = dc.GetHDC();
  PageSize = TSize(GetDeviceCaps(h, HORZRES), GetDeviceCaps(h, VERTRES));
  // At least 1, so that the divisions below can't divide by zero. They drop fractions: 5100 units
  // at 600 dpi give 8 inches.
  int dpiX = std::max(1, GetDeviceCaps(h, LOGPIXELSX));
  int dpiY = std::max(1, GetDeviceCaps(h, LOGPIXELSY));
  PageSizeInch = TSize(PageSize.cx / dpiX, PageSize.cy / dpiY);
}

bool TPrinter::ExecPrintDialog(TWindow *parent) {
  Data->DoPageSetup = false;
  return TPrintDialog(parent, *Data).Execute() == IDOK;
}

bool TPrinter::ExecPageSetupDialog(TWindow *parent) {
  Data->DoPageSetup = true;
  bool ok = TPrintDialog(parent, *Data).Execute() == IDOK;
  // Data is shared by later dialogs, so the switch goes back to the print form whether or not the
  // user confirmed.
  Data->DoPageSetup = false;
  return ok;
}

void TPrinter::Setup(TWindow *parent) {
  if (Data->PageSetupFlags & PSD_MARGINS)
    ExecPageSetupDialog(parent);
  else
    ExecPrintDialog(parent);
}

bool TPrinter::AskOutputFile(TWindow *parent, tstring &file) {
  char16_t name[1024] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = parent ? parent->GetHandle() : nullptr;
  // The list ends with an empty string: the last written null and the literal's own terminator
  // together close it.
  ofn.lpstrFilter = u"PDF Files (*.pdf)\0*.pdf\0All Files (*.*)\0*.*\0";
  ofn.lpstrFile = name;
  ofn.nMaxFile = 1024;
  ofn.lpstrTitle = u"Print to File";
  ofn.lpstrDefExt = u"pdf";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  // A cancel leaves file untouched.
  if (!GetSaveFileNameW(&ofn) || !name[0]) return false;
  file = name;
  return true;
}

bool TPrinter::Print(TWindow *parent, TPrintout &printout, bool prompt) {
  Error = 0;
  UserAbort = false;
  OutputFile.clear();
  OutputFileChosen = false;
  if (prompt && !ExecPrintDialog(parent)) {
    Error = SP_USERABORT;
    return false;
  }
  // An output name that is a port ("PDF:", "LPT1:") names no file: the printer's own output.
  // Print to file without a file asks for one.
  tstring output = Data->GetOutputName();
  bool toFile = !output.empty() && output.back() != u':';
  if (!toFile && (Data->Flags & PD_PRINTTOFILE)) {
    if (!AskOutputFile(parent, output)) {
      Error = SP_USERABORT;
      return false;
    }
    toFile = true;
  }
  // The DC lives only as long as this call, so the pointer the printout gets below is good until
  // Print returns.
  std::unique_ptr<TPrintDC> dc(Data->MakeDC());
  if (!dc) {
    Error = SP_ERROR;
    return false;
  }
  SetPageSizes(*dc);
  printout.SetPrintParams(dc.get(), PageSize);
  int minPage = 1, maxPage = 1, selFrom = 0, selTo = 0;
  printout.GetDialogInfo(minPage, maxPage, selFrom, selTo);
  // A maxPage of 0 or less means an open end, where HasPage stops the loop. With pages 1 to 10 and
  // a dialog range of 3 to 5, from becomes 3 and to 5; a ToPage of 0 leaves to at 10.
  int from = minPage > 0 ? minPage : 1;
  int to = maxPage > 0 ? maxPage : INT_MAX;
  if (Data->Flags & PD_PAGENUMS) {
    from = std::max(from, Data->FromPage);
    if (Data->ToPage > 0) to = std::min(to, Data->ToPage);
  } else if (Data->Flags & PD_SELECTION && selFrom > 0) {
    from = selFrom;
    to = selTo >= selFrom ? selTo : selFrom;
  }
  printout.BeginPrinting();
  int started = dc->StartDoc(printout.GetTitle(), toFile ? output.c_str() : nullptr);
  // Negative results are kept as the error code, while 0 becomes SP_ERROR. EndPrinting pairs with
  // BeginPrinting even here, but EndDocument isn't called, as BeginDocument never ran.
  if (started <= 0) {
    Error = started < 0 ? started : SP_ERROR;
    printout.EndPrinting();
    return false;
  }
  printout.BeginDocument(from, to, pfBoth);
  for (int page = from; page <= to && printout.HasPage(page); ++page) {
    if (UserAbort) {
      Error = SP_USERABORT;
      break;
    }
    int r = dc->StartPage();
    if (r <= 0) {
      Error = r < 0 ? r : SP_ERROR;
      break;
    }
    TRect rect(0, 0, PageSize.cx, PageSize.cy);
    printout.PrintPage(page, rect, pfBoth);
    r = dc->EndPage();
    if (r <= 0) {
      Error = r < 0 ? r : SP_ERROR;
      break;
    }
    // Tested again after the page because a cancel during the last page would otherwise go unseen
    // when the loop ends.
    if (UserAbort) {
      Error = SP_USERABORT;
      break;
    }
  }
  printout.EndDocument();
  if (Error) {
    dc->AbortDoc();
  } else {
    // Read while the job is still open, but stored only once EndDoc succeeds, so a failed job
    // leaves OutputFile empty.
    const tstring written = qv::gdi::PrinterOutputPath(dc->GetHDC());
    if (int r = dc->EndDoc(); r <= 0) {
      Error = r < 0 ? r : SP_ERROR;
    } else {
      OutputFile = written;
      OutputFileChosen = toFile;
    }
  }
  printout.EndPrinting();
  return Error == 0;
}

}  // namespace owl
