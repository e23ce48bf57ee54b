// Printing a view as it shows: a printout that puts the view window's picture on the page
// under the view's title, and the view's Print, Print Preview and Page Setup over the
// application's printer. The preview frame lives with the frames, which install the runner.
//
// Threads: GUI thread only.
#pragma once

#include <functional>

#include "platform/owl/gdi/printer.h"
#include "platform/owl/windows/window.h"

// The place of a picture of width by height fitted into area: as large as fits with its
// proportions kept, centred across and at the top. Empty for an empty picture or area.
RECT FitPicture(int width, int height, const RECT &area);

// One page: the title line, then the window's client area as the window paints it, fitted
// into the rest of the page. The window must outlive the printout.
class ViewWindowPrintout : public owl::TPrintout {
 public:
  ViewWindowPrintout(LPCWSTR title, owl::TWindow &window);
  void PrintPage(int page, owl::TRect &rect, owl::uint flags) override;

 private:
  owl::TWindow &m_window;
};

// Runs the print preview of a printout on the printer, modal; set by the frames.
using PreviewRunner = std::function<void(owl::TPrinter &printer, owl::TPrintout &printout)>;
void SetPreviewRunner(PreviewRunner runner);

// The view commands over the application's printer (nothing without one, or one whose data
// reports an error): Print asks with the print dialog first, Preview runs the preview
// runner, PageSetup the page set-up dialog with margins.
enum class ViewPrintCommand { Print, Preview, PageSetup };
// True when the printer was there to ask.
bool RunViewPrintCommand(ViewPrintCommand command, owl::TWindow &parent, owl::TWindow &window,
                         LPCWSTR title);
