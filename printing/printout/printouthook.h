// The program's printout hook: how the views print and copy their channel bands. Printing
// hands a channel printout to the application's printer object; a copied picture is a page
// drawn on the caller's DC, laid out for the default printer.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "platform/owl/gdi/dc.h"
#include "views/printout/printhook.h"

namespace TrevoLib {

class ProgramPrintoutHook final : public PrintoutHook {
 public:
  // Builds a channel printout and prints it through the application's printer with flags 1
  // (the page layout dialog first); false when there is no printer or nothing printed.
  bool Print(const ViewPrintout &printout) override;
  // The default printer's DC (the screen's when there is none), made on first use and kept.
  HDC ReferenceDC() override;
  // A page of the printout's channels over rect, its span fitted to the page's data width.
  bool Render(const ViewPrintout &printout, HDC dc, const RECT &rect) override;

 private:
  std::unique_ptr<owl::TDC> m_reference;
};

// Installs the program's hook (once; later calls keep it).
void InstallPrintoutHook();

}  // namespace TrevoLib
