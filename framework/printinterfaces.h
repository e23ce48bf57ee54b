// The framework's printing interfaces: the printout a view or extension hands to the printer
// object, its page choices, and the printer object itself.
//
// Pages are zero-based indices at these interfaces (the print loop and paper count from 1).
// Threads: GUI thread only. Results are HRESULTs; nothing throws across them.
#pragma once

#include <climits>

#include "platform/com/oleauto.h"
#include "platform/gdi/gdi.h"
#include "utility/arrays/bitset.h"
#include "utility/text/zelstring.h"

// Option bits of IVEKPrintout::GetOptions.
inline constexpr int kPrintoutNumberPages = 1;  // "Page %1 of %2" in the footer
inline constexpr int kPrintoutFooterText = 2;   // the "Printed on" footer text

QV_DEFINE_IID(IVEKPrintout, "{90A2D5E0-CF63-11D3-80CD-005004AD3C53}");
struct DECLSPEC_NOVTABLE IVEKPrintout : IUnknown {
  STDMETHOD(GetOptions)(int *options) PURE;                                   // 3
  // The caller frees the BSTR; a BSTR already in *title is freed first.
  STDMETHOD(GetTitle)(BSTR *title) PURE;                                      // 4
  // attributeDC: the printer's DC when drawingDC belongs to a preview, else null.
  STDMETHOD(SetDCs)(const RECT *pageRect, HDC drawingDC, HDC attributeDC) PURE;  // 5
  STDMETHOD(CountPages)(int *pages) PURE;                                     // 6
  STDMETHOD(BeginPrinting)() PURE;                                            // 7
  STDMETHOD(BeginDocument)(int firstPage, int lastPage) PURE;                 // 8
  // S_OK when the page exists, S_FALSE when not.
  STDMETHOD(HasPage)(int page) PURE;                                          // 9
  STDMETHOD(PrintPage)(int page, const RECT *pageRect) PURE;                  // 10
  STDMETHOD(EndDocument)() PURE;                                              // 11
  STDMETHOD(EndPrinting)() PURE;                                              // 12
};

QV_DEFINE_IID(IVEKPrintoutEx, "{6E20F842-83CB-4BD6-B034-F2D7CB61CBC6}");
struct DECLSPEC_NOVTABLE IVEKPrintoutEx : IVEKPrintout {
  // S_OK with the printout's own footer text; any failure: the default footer applies.
  STDMETHOD(GetFooterText)(IZELString **text) PURE;                           // 13
  // The document's IDocument face, AddRef'd; null when none.
  STDMETHOD(GetDocument)(IUnknown **document) PURE;                           // 14
};

// Low byte of the type flags: 0 the pages of the list, 1 the current page, 2 the selection;
// the sign bit marks a printout of Vimbe pages.
inline constexpr int kPrintoutPageList = 0;
inline constexpr int kPrintoutCurrentPage = 1;
inline constexpr int kPrintoutSelection = 2;
inline constexpr int kPrintoutVimbePages = int(0x80000000u);

QV_DEFINE_IID(IVEKPrintoutType, "{6B845783-88B5-4D7B-9737-1BDC0C396BA9}");
struct DECLSPEC_NOVTABLE IVEKPrintoutType : IUnknown {
  // The printout keeps its own copy; an empty set means every page.
  STDMETHOD(SetPages)(IZELBitset *pages) PURE;                                // 3
  // S_OK when the set is empty or holds page, else S_FALSE.
  STDMETHOD(IsPageIncluded)(int page) PURE;                                   // 4
  // flags = value | (flags & ~mask).
  STDMETHOD(SetFlags)(int value, int mask) PURE;                              // 5
  STDMETHOD(GetFlags)(int *flags) PURE;                                       // 6
};

// The decorated printout: the printer object's wrapper that takes the decorators' bands from
// the printable area before the wrapped printout draws.
QV_DEFINE_IID(IVEKDecoratedPrintout, "{90036031-55CF-4C7E-A9FB-5B074902D7BA}");
struct DECLSPEC_NOVTABLE IVEKDecoratedPrintout : IUnknown {
  // The printable area in printer device units, used in place of the margins' one.
  STDMETHOD(SetPageRect)(const RECT *rect) PURE;                              // 3
  // rect inset by the page margins at printerDC's resolution; E_POINTER for a null argument.
  STDMETHOD(GetPrintableRect)(HDC printerDC, RECT *rect) PURE;                // 4
};

// Decorate modes.
inline constexpr int kDecorateMeasure = INT_MIN;
inline constexpr int kDecorateDraw = 0;
// Format flags of GetFooterForm and GetHeaderForm; neither: plain text, a TAB between parts.
inline constexpr int kDecoratorSpreadsheetCodes = 0x40000000;
inline constexpr int kDecoratorBrowserCodes = 0x20000000;

// A band of the decorated page. Decorators are class objects of one category, sorted by
// their order; each cuts its band from the area when measuring and draws it when drawing.
QV_DEFINE_IID(IVEKPrintoutDecorator, "{F0AF076F-A55E-425C-8299-ECD256CFD470}");
struct DECLSPEC_NOVTABLE IVEKPrintoutDecorator : IUnknown {
  STDMETHOD(GetOrder)(int *order) PURE;                                       // 3
  // printout: the wrapped printout (null when it has no IVEKPrintoutEx); page: the index when
  // drawing; mode: kDecorateMeasure or kDecorateDraw.
  STDMETHOD(Decorate)(IVEKPrintoutEx *printout, int page, RECT *area, HDC drawingDC,
                      HDC attributeDC, int mode) PURE;                        // 4
  // S_FALSE with a null text when the decorator has none in that form.
  STDMETHOD(GetFooterForm)(IVEKPrintoutEx *printout, int page, int format,
                           IZELString **text) PURE;                           // 5
  STDMETHOD(GetHeaderForm)(IVEKPrintoutEx *printout, int page, int format,
                           IZELString **text) PURE;                           // 6
};

// Answered by decorators that print the footer text.
QV_DEFINE_IID(IVEKPrintoutFooterDecorator, "{F9075032-89EB-4A4C-8994-2C791F88C665}");
struct DECLSPEC_NOVTABLE IVEKPrintoutFooterDecorator : IUnknown {
  STDMETHOD(SetFooterText)(IZELString *text) PURE;                            // 3
};

// The category of the decorator class objects.
inline constexpr GUID kPrintoutDecoratorCategory =
    qv::MakeGuid("{E629470A-D52A-46AF-A70C-D8078E2E887C}");

// Flags of IVEKPrinter::Print and PrintWithOptions.
inline constexpr int kPrintPageLayoutFirst = 1;
inline constexpr int kPrintDialogFirst = 2;

QV_DEFINE_IID(IVEKPrinter, "{90A2D5E1-CF63-11D3-80CD-005004AD3C53}");
struct DECLSPEC_NOVTABLE IVEKPrinter : IUnknown {
  // E_FAIL for a null printout or without a usable printer.
  STDMETHOD(Print)(IVEKPrintout *printout, int flags) PURE;                   // 3
  STDMETHOD(ShowPrintDialog)() PURE;                                          // 4
  STDMETHOD(Preview)(IVEKPrintout *printout) PURE;                            // 5
  // VARIANT_TRUE when a printer without error is there.
  STDMETHOD(CanPrint)(VARIANT_BOOL *canPrint) PURE;                           // 6
  // The page set-up over the main window; S_OK in every case.
  STDMETHOD(PageSetup)() PURE;                                                // 7
  // options: an object answering the print dialog data; caption and setupTemplate may be null.
  STDMETHOD(PrintWithOptions)(IVEKPrintout *printout, int flags, IUnknown *options,
                              LPCWSTR caption, LPCWSTR setupTemplate) PURE;   // 8
};

namespace owl {
class TPrintout;
}

// The printer object's face for the GUI framework's own printouts (the comments view's, a
// view's window picture): reached from an IVEKPrinter with VEKPrinterOwlFaceOf.
class VEKPrinterOwlFace {
 public:
  // The print dialog first when prompt (false when it is cancelled), then the print loop;
  // false when the job failed.
  virtual bool PrintOwl(owl::TPrintout &printout, bool prompt) = 0;
  // The print preview in place of the main window, modal.
  virtual void PreviewOwl(owl::TPrintout &printout) = 0;

 protected:
  ~VEKPrinterOwlFace() = default;
};

// The face of a printer object that has one, else null.
inline VEKPrinterOwlFace *VEKPrinterOwlFaceOf(IVEKPrinter *printer) {
  return dynamic_cast<VEKPrinterOwlFace *>(printer);
}
