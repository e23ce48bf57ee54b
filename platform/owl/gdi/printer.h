// Printing: the print and page set-up dialogs with their data, printouts and the printer
// that runs the print loop over them.
#pragma once

#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/gdi/print.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/dialogs/dialog.h"

namespace owl {

// A dialog run by a common-dialog function; the function's hook hands messages to
// DialogFunction.
class TCommonDialog : public TDialog {
 public:
  TCommonDialog(TWindow *parent, LPCWSTR title = nullptr, TModule *module = nullptr);
  // Runs the dialog function: IDOK or IDCANCEL.
  int Execute() override;
  bool Create() override { return false; }

 protected:
  virtual int DoExecute() = 0;
  // The hook the dialog functions call: hands the message to the object's DialogFunction.
  static UINT_PTR Hook(HWND hwnd, UINT msg, WPARAM p1, LPARAM p2);
  LPCWSTR CDTitle = nullptr;
};

class TPrintDialog : public TCommonDialog {
 public:
  class TData {
   public:
    TData();
    ~TData();
    TData(const TData &) = delete;
    TData &operator=(const TData &) = delete;

    DWORD Flags = PD_ALLPAGES;
    DWORD Error = 0;
    int FromPage = -1, ToPage = -1, MinPage = -1, MaxPage = -1;
    int Copies = 1;
    DWORD PageSetupFlags = 0;
    TPoint PaperSize;
    TRect MinMargin;
    TRect Margin;
    bool DoPageSetup = false;

    const DEVMODEW *GetDevMode() const { return DevMode; }
    DEVMODEW *GetDevMode() { return DevMode; }
    // Copies the device mode (refused, false, when its sizes overrun bytes).
    bool SetDevMode(const DEVMODEW *mode, size_t bytes);
    LPCWSTR GetDriverName() const { return Driver.c_str(); }
    LPCWSTR GetDeviceName() const { return Device.c_str(); }
    LPCWSTR GetOutputName() const { return Output.c_str(); }
    void SetDevNames(LPCWSTR driver, LPCWSTR device, LPCWSTR output);
    // A printer DC of the chosen device and mode (nullptr when none is chosen).
    TPrintDC *MakeDC() const;
    // rect inset by Margin at the resolution given (Margin in thousandths of an inch, or in
    // hundredths of a millimetre under PSD_INHUNDREDTHSOFMILLIMETERS).
    TRect InsetByMargin(const TRect &rect, int logPixelsX, int logPixelsY) const;

    // To and from the dialog functions' blocks.
    void ToPrintDlg(PRINTDLGW &pd) const;
    void FromPrintDlg(const PRINTDLGW &pd);
    void ToPageSetupDlg(PAGESETUPDLGW &psd) const;
    void FromPageSetupDlg(const PAGESETUPDLGW &psd);

   private:
    void FromHandles(HGLOBAL devMode, HGLOBAL devNames);
    std::vector<unsigned char> DevModeBytes;
    DEVMODEW *DevMode = nullptr;
    tstring Driver, Device, Output;
  };

  // With a print template the print form is built from it (in module's resources) and the
  // object's DialogFunction hears its messages; the set-up template serves page set-up.
  TPrintDialog(TWindow *parent, TData &data, LPCWSTR printTemplate = nullptr,
               LPCWSTR setupTemplate = nullptr, LPCWSTR title = nullptr, TModule *module = nullptr);
  // The default printer's data without a dialog.
  bool GetDefaultPrinter();
  TData &GetData() { return Data; }

 protected:
  int DoExecute() override;
  TData &Data;
  LPCWSTR PrintTemplate = nullptr;
  LPCWSTR SetupTemplate = nullptr;
};

class TPrintout {
 public:
  explicit TPrintout(LPCWSTR title);
  virtual ~TPrintout() = default;

  virtual void SetPrintParams(TPrintDC *dc, TSize pageSize);
  virtual void GetDialogInfo(int &minPage, int &maxPage, int &selFromPage, int &selToPage);
  virtual void BeginPrinting() {}
  virtual void BeginDocument(int startPage, int endPage, uint flags) {
    (void)startPage;
    (void)endPage;
    (void)flags;
  }
  virtual bool HasPage(int pageNumber) { return pageNumber == 1; }
  virtual void PrintPage(int page, TRect &rect, uint flags) = 0;
  virtual void EndDocument() {}
  virtual void EndPrinting() {}

  LPCWSTR GetTitle() const { return Title.c_str(); }
  TPrintDC *GetPrintDC() const { return DC; }
  TSize GetPageSize() const { return PageSize; }
  bool WantBanding() const { return Banding; }
  bool WantForceAllBands() const { return ForceAllBands; }

 protected:
  tstring Title;
  TPrintDC *DC = nullptr;
  TSize PageSize;
  bool Banding = false;
  bool ForceAllBands = true;
};

// Print flags handed to PrintPage.
inline constexpr uint pfGraphics = 0x01;
inline constexpr uint pfText = 0x02;
inline constexpr uint pfBoth = pfGraphics | pfText;

class TPrinter {
 public:
  explicit TPrinter(TApplication *app = nullptr);
  virtual ~TPrinter();
  TPrinter(const TPrinter &) = delete;
  TPrinter &operator=(const TPrinter &) = delete;

  // The default printer into the data.
  virtual void GetDefaultPrinter();
  // The print set-up: page set-up with Data's PageSetupFlags when they hold PSD_MARGINS,
  // else the print dialog's set-up.
  virtual void Setup(TWindow *parent);
  // Runs the print loop over printout (the print dialog first when prompt). False, with
  // Error set (SP_ERROR, SP_OUTOFDISK, SP_USERABORT), whenever the job failed or was
  // cancelled; true only when every page went out.
  virtual bool Print(TWindow *parent, TPrintout &printout, bool prompt);
  // The page size and resolution of dc.
  void SetPageSizes(const TPrintDC &dc);

  TPrintDialog::TData &GetSetup() { return *Data; }
  TSize GetPageSize() const { return PageSize; }
  TSize GetPageSizeInch() const { return PageSizeInch; }
  int GetError() const { return Error; }
  // The file the last job wrote (empty when it went to a queue or failed), and whether the
  // user named it (print to file) rather than the printer choosing it.
  const tstring &GetOutputFile() const { return OutputFile; }
  bool GetOutputFileChosen() const { return OutputFileChosen; }
  bool GetUserAbort() const { return UserAbort; }
  // Cancels the running job before its next page (the abort dialog's cancel).
  void SetUserAbort(bool abort = true) { UserAbort = abort; }

 protected:
  virtual bool ExecPrintDialog(TWindow *parent);
  virtual bool ExecPageSetupDialog(TWindow *parent);
  // Asks for the file of a print to file ("Print to File"); false when cancelled.
  virtual bool AskOutputFile(TWindow *parent, tstring &file);

  TApplication *Application;
  TPrintDialog::TData *Data;
  TSize PageSize;
  TSize PageSizeInch;
  int Error = 0;
  bool UserAbort = false;
  tstring OutputFile;
  bool OutputFileChosen = false;
};

}  // namespace owl
