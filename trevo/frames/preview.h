// The frame of the print preview: its page layout, its close command and its toolbar
// tooltips.
//
// Threads: GUI thread.
#pragma once

#include "platform/owl/gdi/preview.h"

// The page windows' places in a client of width cw and height ch for a page of pw by ph: the
// first 15 pixels in from the left and top and, keeping the page's proportions, 15 above the
// bottom (a client relatively wider than the page) or 15 left of the right edge; a second page
// 30 pixels right of the first, of the same size.
struct PreviewPlaces {
  RECT first;
  RECT second;
};
PreviewPlaces ArrangePreviewPages(int pw, int ph, int cw, int ch);

inline constexpr owl::uint kClosePreviewCommand = 50003;

class TrevoPreviewWin : public owl::TPreviewWin {
 public:
  using owl::TPreviewWin::TPreviewWin;

  // The pages placed by ArrangePreviewPages in the client, then the client laid out.
  void ArrangePages();
  void LayoutPages() override { ArrangePages(); }
  // Redraw of the main window off, then the application's modal loop ended with IDCANCEL.
  void ClosePreview();
  // A tooltip gets the string of its command's id; "Show two pages" only with more than one
  // page; everything else goes to the decorated frame.
  void EvCommandEnable(owl::TCommandEnabler &enabler) override;

 protected:
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
};

// The print preview of printout on printer in place of the application's main window: the
// frame, captioned with the main window's caption and "Print Preview", takes the main
// window's place while the main window hides; the application's modal loop runs until the
// frame closes; then the main window comes back where the frame was, maximised when it was.
void RunPrintPreview(owl::TPrinter &printer, owl::TPrintout &printout);
