// The framework's printer object: the one place through which views and extensions print and
// preview. It keeps no printer settings of its own: printer, device mode, copies and margins
// live in the application's TPrinter and its print data for the life of the program.
//
// Each call wraps the framework printout in its own DecoratedPrintout and Printout adapter
// and releases them before returning. Threads: GUI thread only; dialogs and the preview run
// modal on it.
#pragma once

#include "framework/owlapp.h"
#include "framework/printinterfaces.h"
#include "platform/com/refcount.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/gdi/printer.h"

class VEKPrinter final : public qv::HeapObject<IVEKPrinter>, public VEKPrinterOwlFace {
 public:
  // application: the GUI framework's application (null: the process's), from which the main
  // window comes; the printer comes from the process's OwlApp.
  explicit VEKPrinter(owl::TApplication *application = nullptr);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  // Bit 0 of flags: the page layout dialog first (Cancel prints nothing, S_OK); bit 1: the
  // print dialog first (Cancel: S_FALSE). A job that failed answers a failure.
  STDMETHODIMP Print(IVEKPrintout *printout, int flags) override;
  STDMETHODIMP ShowPrintDialog() override;
  STDMETHODIMP Preview(IVEKPrintout *printout) override;
  STDMETHODIMP CanPrint(VARIANT_BOOL *canPrint) override;
  STDMETHODIMP PageSetup() override;
  STDMETHODIMP PrintWithOptions(IVEKPrintout *printout, int flags, IUnknown *options,
                                LPCWSTR caption, LPCWSTR setupTemplate) override;

  bool PrintOwl(owl::TPrintout &printout, bool prompt) override;
  void PreviewOwl(owl::TPrintout &printout) override;

  // The page layout dialog's run; replaceable for tests (IDOK or IDCANCEL).
  using LayoutRunner = int (*)(owl::TWindow *parent, owl::TPrinter &printer,
                               IVEKPrintoutEx *printout);
  static void SetLayoutRunner(LayoutRunner runner);

 private:
  // The application's printer when it is usable (its data's Error is 0), else null.
  owl::TPrinter *UsablePrinter() const;
  owl::TWindow *MainWindow() const;
  bool RunPrintDialog(owl::TPrinter &printer);
  int RunLayout(owl::TPrinter &printer, IVEKPrintoutEx *printout);
  HRESULT PrintDecorated(owl::TPrinter &printer, IVEKPrintout *decorated);

  owl::TApplication *m_application;
};
