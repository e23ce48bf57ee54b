// The framework application's printer access. It shares its interface id with the print
// options (printing/printout/printdialogdata.h); the two are told apart by the object asked:
// the options object answers ITrevoAppPrintDialogData, the framework application
// ITrevoAppPrinterAccess.
#pragma once

#include "platform/vek/vek.h"
#include "printing/printout/printdialogdata.h"

struct ITrevoAppPrinterAccess;
inline constexpr IID IID_ITrevoAppPrinterAccess = IID_ITrevoAppPrintDialogData;
constexpr const IID &QvIidOf(ITrevoAppPrinterAccess *) { return IID_ITrevoAppPrinterAccess; }
struct ITrevoAppPrinterAccess : IUnknown {
  // The print set-up dialog over owner with the options, two texts and two values; its
  // result (IDOK when the user printed) goes to *result.
  STDMETHOD(RunPrintSetupDialog)
  (HWND owner, DWORD reserved, ITrevoAppPrintDialogData *options, IZELString *text1,
   IZELString *text2, DWORD value1, DWORD value2, LONG *result) PURE;  // 3
  // The application's options, without a reference (null before the application has them).
  STDMETHOD_(ITrevoAppPrintDialogData *, GetPrintDialogData)() PURE;  // 4
};
