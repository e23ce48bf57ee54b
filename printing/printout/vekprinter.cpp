/*
 * Carries out the print, preview and setup requests made through the printer object, using the one
 * printer that the process's OwlApp hands out. The framework calls first wrap the printout with
 * Decorate, then run the dialogs asked for by the flags, and finish in PrintDecorated or
 * PreviewOwl. The dialogs work on that printer's setup data, so a choice made in one call is still
 * there for the next. The Owl calls take a ready printout and skip the wrapping.
 */
#include "printing/printout/vekprinter.h"

#include <memory>

#include "platform/win/msgbox.h"
#include "printing/printout/decoratedprintout.h"
#include "printing/printout/pagelayout.h"
#include "printing/printout/printdialogdata.h"
#include "printing/printout/prnsetupdlg.h"

namespace {

int RunPageLayoutDialog(owl::TWindow *parent, owl::TPrinter &printer, IVEKPrintoutEx *printout) {
  PageLayoutDialog dialog(parent, printer, printout, u"PageLayoutDlg");
  return dialog.Execute();
}

// Shared by all printer objects in the process. The static inside the function is set up on first
// use, so SetLayoutRunner works however early it is called.
VEKPrinter::LayoutRunner &Layout() {
  static VEKPrinter::LayoutRunner runner = &RunPageLayoutDialog;
  return runner;
}

// The new object's first reference goes to the smart pointer through Attach, without a second
// AddRef. It is given the address of the printer's own setup data, not a copy.
CComPtr<DecoratedPrintout> Decorate(owl::TPrinter &printer, IVEKPrintout *printout) {
  CComPtr<DecoratedPrintout> decorated;
  decorated.Attach(new DecoratedPrintout(&printer.GetSetup(), printout));
  return decorated;
}

// Adds no reference: the result is valid only while the caller's smart pointer holds the decorated
// printout.
IVEKPrintoutEx *ExOf(DecoratedPrintout *decorated) {
  return static_cast<IVEKPrintoutEx *>(decorated);
}

// A job the printer wrote to a file of its own choosing: the user is told where it is.
void TellWhereThePrintoutWent(owl::TWindow *parent, const owl::TPrinter &printer) {
  // Stays quiet when there is no output file, or when its name was chosen for the job and so is
  // already known.
  if (printer.GetOutputFile().empty() || printer.GetOutputFileChosen()) return;
  const std::u16string text = u"The printout was saved as a PDF file:\n" + printer.GetOutputFile();
  ::MessageBoxW(parent ? parent->GetHandle() : nullptr, text.c_str(), u"Print to PDF",
                MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void VEKPrinter::SetLayoutRunner(LayoutRunner runner) {
  // Null brings back the built-in dialog, so the stored runner can always be called.
  Layout() = runner ? runner : &RunPageLayoutDialog;
}

VEKPrinter::VEKPrinter(owl::TApplication *application) : m_application(application) {}

STDMETHODIMP VEKPrinter::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKPrinter>(this, iid, out);
}

// Looked up afresh on each call, so an Error set or cleared between two calls counts at once.
owl::TPrinter *VEKPrinter::UsablePrinter() const {
  OwlApp *app = VEK::GetOwlApp();
  owl::TPrinter *printer = app ? app->GetPrinter() : nullptr;
  return printer && printer->GetSetup().Error == 0 ? printer : nullptr;
}

owl::TWindow *VEKPrinter::MainWindow() const {
  owl::TApplication *app = m_application ? m_application : owl::GetApplicationObject();
  return app ? app->GetMainWindow() : nullptr;
}

bool VEKPrinter::RunPrintDialog(owl::TPrinter &printer) {
  std::unique_ptr<TrvoPrnSetupDlg> dialog(
      TrvoPrnSetupDlg::Make(MainWindow(), printer.GetSetup(), nullptr, nullptr, nullptr, -1, -1));
  return dialog->Execute() == IDOK;
}

int VEKPrinter::RunLayout(owl::TPrinter &printer, IVEKPrintoutEx *printout) {
  return Layout()(MainWindow(), printer, printout);
}

HRESULT VEKPrinter::PrintDecorated(owl::TPrinter &printer, IVEKPrintout *decorated) {
  Printout adapter(decorated);
  // The false turns off the printer's own prompt, as the callers have already shown the dialogs
  // they want.
  if (printer.Print(MainWindow(), adapter, false)) {
    TellWhereThePrintoutWent(MainWindow(), printer);
    return S_OK;
  }
  // The job failed or was cancelled while printing: nothing (or not all) went out.
  return printer.GetError() == SP_USERABORT ? E_ABORT : E_FAIL;
}

STDMETHODIMP VEKPrinter::Print(IVEKPrintout *printout, int flags) {
  owl::TPrinter *printer = UsablePrinter();
  if (!printout || !printer) return E_FAIL;
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<DecoratedPrintout> decorated = Decorate(*printer, printout);
    bool accepted = true;
    if (flags & kPrintPageLayoutFirst) accepted = RunLayout(*printer, ExOf(decorated)) == IDOK;
    // Runs even after a cancelled layout, and its Cancel wins: with flags 3, cancelling both
    // answers S_FALSE, while cancelling only the layout answers S_OK with nothing printed.
    if ((flags & kPrintDialogFirst) && !RunPrintDialog(*printer)) return S_FALSE;
    if (!accepted) return S_OK;
    return PrintDecorated(*printer, ExOf(decorated));
  });
}

// Does not look at Error, so another printer can be picked while the current one is unusable. OK
// and Cancel both answer S_OK.
STDMETHODIMP VEKPrinter::ShowPrintDialog() {
  OwlApp *app = VEK::GetOwlApp();
  owl::TPrinter *printer = app ? app->GetPrinter() : nullptr;
  if (!printer) return S_OK;
  return qv::ComBoundary([&]() -> HRESULT {
    RunPrintDialog(*printer);
    return S_OK;
  });
}

STDMETHODIMP VEKPrinter::Preview(IVEKPrintout *printout) {
  owl::TPrinter *printer = UsablePrinter();
  if (!printout || !printer) return E_FAIL;
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<DecoratedPrintout> decorated = Decorate(*printer, printout);
    Printout adapter(ExOf(decorated));
    PreviewOwl(adapter);
    return S_OK;
  });
}

STDMETHODIMP VEKPrinter::CanPrint(VARIANT_BOOL *canPrint) {
  if (!canPrint) return E_POINTER;
  *canPrint = UsablePrinter() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP VEKPrinter::PageSetup() {
  owl::TPrinter *printer = UsablePrinter();
  if (!printer) return S_OK;
  return qv::ComBoundary([&]() -> HRESULT {
    printer->GetSetup().PageSetupFlags |= PSD_MARGINS;
    printer->Setup(MainWindow());
    return S_OK;
  });
}

STDMETHODIMP VEKPrinter::PrintWithOptions(IVEKPrintout *printout, int flags, IUnknown *options,
                                          LPCWSTR caption, LPCWSTR setupTemplate) {
  owl::TPrinter *printer = UsablePrinter();
  if (!printout || !printer) return E_FAIL;
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<DecoratedPrintout> decorated = Decorate(*printer, printout);
    CComPtr<ITrevoAppPrintDialogData> data;
    if (options)
      options->QueryInterface(IID_ITrevoAppPrintDialogData, reinterpret_cast<void **>(&data.p));
    bool accepted = true;
    if (flags & kPrintPageLayoutFirst) accepted = RunLayout(*printer, ExOf(decorated)) == IDOK;
    if (flags & kPrintDialogFirst) {
      int count = 0;
      // The dialog needs its page range before the job starts, so the pages are counted here on a
      // DC of the current printer. A two-page printout gives 1 to 2; without a DC the count stays
      // 0 and is raised to 1.
      if (std::unique_ptr<owl::TPrintDC> dc{printer->GetSetup().MakeDC()}) {
        printer->SetPageSizes(*dc);
        const owl::TSize size = printer->GetPageSize();
        const RECT page{0, 0, size.cx, size.cy};
        decorated->SetDCs(&page, dc->GetHDC(), nullptr);
        decorated->CountPages(&count);
      }
      if (count < 1) count = 1;
      std::unique_ptr<TrvoPrnSetupDlg> dialog(TrvoPrnSetupDlg::Make(
          MainWindow(), printer->GetSetup(), data, setupTemplate, caption, 1, count));
      // Execute stands first so that the dialog is shown even when the layout was cancelled; the
      // other way round, && would skip it.
      accepted = dialog->Execute() == IDOK && accepted;
    }
    if (!accepted) return S_OK;
    if (data) {
      DWORD optionFlags = 0;
      data->GetFlags(&optionFlags);
      // Read after the dialog so that its choices are included. The mask has all bits set, so the
      // whole flag word is replaced.
      decorated->SetFlags(int(optionFlags), int(0xFFFFFFFFu));
      bool pages = false;
      // A page set is handed over only when the options ask for it.
      if (SUCCEEDED(data->GetShowPageOptions(&pages)) && pages) {
        ZEL::Bitset set;
        data->CopyChannelSet(&set);
        decorated->SetPages(set.AsInterface());
      }
    }
    return PrintDecorated(*printer, ExOf(decorated));
  });
}

// A missing printer, a cancelled dialog and a failed job all answer false.
bool VEKPrinter::PrintOwl(owl::TPrintout &printout, bool prompt) {
  OwlApp *app = VEK::GetOwlApp();
  owl::TPrinter *printer = app ? app->GetPrinter() : nullptr;
  if (!printer) return false;
  if (prompt && !RunPrintDialog(*printer)) return false;
  if (!printer->Print(MainWindow(), printout, false)) return false;
  TellWhereThePrintoutWent(MainWindow(), *printer);
  return true;
}

void VEKPrinter::PreviewOwl(owl::TPrintout &printout) {
  OwlApp *app = VEK::GetOwlApp();
  owl::TPrinter *printer = app ? app->GetPrinter() : nullptr;
  if (printer) app->RunPrintPreview(*printer, printout);
}
