// The base of the program's OWL printouts: a fixed page frame inside the printer's margins
// (a centred title, "Page %1 of %2", a footer text and a rule above the footer); the subclass
// draws its content into the body rectangle after PrintoutBase::PrintPage.
//
// Threads: GUI thread only. The print data is borrowed and outlives the printout.
#pragma once

#include <memory>

#include "controls/ui/metricfont.h"
#include "platform/owl/gdi/printer.h"
#include "utility/text/zelstring.h"

// "Printed on %1 for %2" (string 25034, branding replaced): the local date and time as
// FormatDateTime writes them by default, and the user name (empty when it cannot be had).
ZEL::String MakePrintedOnText();

// The page set-up data of the application's printer; null when there is none.
owl::TPrintDialog::TData *ApplicationPrintData();

// rect inset by the margins of data at logPixelsX × logPixelsY: margins in thousandths of
// an inch, or in hundredths of a millimetre (divided by 2.54, truncated) under
// PSD_INHUNDREDTHSOFMILLIMETERS; each inset is LOGPIXELS × margin / 1000, truncated. No data:
// no inset.
RECT InsetByPrintMargins(const owl::TPrintDialog::TData *data, const RECT &rect, int logPixelsX,
                         int logPixelsY);

class PrintoutBase : public owl::TPrintout {
 public:
  // printData: the source of the margins (null: none).
  PrintoutBase(owl::TPrintDialog::TData *printData, const ZEL::String &title);

  // Lays the frame out on dc: margins, fonts and the five rectangles.
  void SetPrintParams(owl::TPrintDC *dc, owl::TSize pageSize) override;
  // The frame of page (1-based): title, page number, footer text and the rule.
  void PrintPage(int page, owl::TRect &rect, owl::uint flags) override;

  void SetFooterText(const ZEL::String &text) { footerText = text; }
  const ZEL::String &FooterText() const { return footerText; }

  // Device-unit rectangles, valid after SetPrintParams.
  owl::TRect bodyRect, headerRect, footerRect, pageNumberRect, marginRect;
  ZEL::String title;
  ZEL::String footerText;
  // Set by the subclass once its pages are laid out.
  unsigned pageCount = 0;
  owl::TPrintDialog::TData *printData;
  std::unique_ptr<MetricFont> headerFont, pageNumberFont, footerFont;
  bool useMargins = true;
  bool printTitle = true;
  bool printPageNumbers = true;
  bool printFooterText = false;
};
