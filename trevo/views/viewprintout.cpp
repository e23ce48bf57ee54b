/*
 * Prints a view window by letting it paint itself onto the printer's device context through a
 * scaling transform. RunViewPrintCommand checks the printer, builds a printout on the stack and
 * hands it to the application's printer object, or to the plain printer or the installed preview
 * runner when there is no such object. PrintPage then draws the title and uses FitPicture to place
 * the window's client area below it.
 */
#include "trevo/views/viewprintout.h"

#include <algorithm>
#include <string>

#include "framework/application.h"
#include "framework/owlapp.h"
#include "framework/printinterfaces.h"
#include "platform/commdlg/commdlg.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/owl/gdi/dc.h"

namespace {

PreviewRunner &Runner() {
  static PreviewRunner runner;
  return runner;
}

}  // namespace

// Takes the full width first and falls back to the full height when that is too tall. A 200 by 400
// picture in a 300 by 300 area would be 600 high, so it becomes 300 high and 150 wide, 75 from the
// left edge.
RECT FitPicture(int width, int height, const RECT &area) {
  const LONG aw = area.right - area.left, ah = area.bottom - area.top;
  if (width <= 0 || height <= 0 || aw <= 0 || ah <= 0) return RECT{area.left, area.top, area.left, area.top};
  // The product is formed in 64 bits, since page units times window pixels can exceed a LONG.
  LONG w = aw, h = LONG(int64_t(aw) * height / width);
  if (h > ah) {
    h = ah;
    w = LONG(int64_t(ah) * width / height);
  }
  const LONG left = area.left + (aw - w) / 2;
  return RECT{left, area.top, left + w, area.top + h};
}

ViewWindowPrintout::ViewWindowPrintout(LPCWSTR title, owl::TWindow &window)
    : owl::TPrintout(title), m_window(window) {}

void ViewWindowPrintout::PrintPage(int, owl::TRect &rect, owl::uint) {
  owl::TPrintDC *page = GetPrintDC();
  const HWND hwnd = m_window.GetHandle();
  if (!page || !hwnd) return;
  const HDC dc = page->GetHDC();
  RECT client{};
  ::GetClientRect(hwnd, &client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  // The title in a 12-point line, a line's space below it.
  const HDC attributes = page->GetAttributeHDC() ? page->GetAttributeHDC() : dc;
  const int dpi = std::max(1, ::GetDeviceCaps(attributes, LOGPIXELSY));
  // Twelve points are a sixth of an inch: at 600 dpi a line is 100 units, and the picture starts
  // 200 below the top.
  const int line = dpi / 6;
  const HFONT font = ::CreateFontW(-line, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                   u"Sans");
  const HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  const std::u16string title(GetTitle());
  ::TextOutW(dc, rect.left, rect.top, title.c_str(), int(title.size()));
  // GDI does not delete a font properly while it is selected, so the old one goes back first.
  if (oldFont) ::SelectObject(dc, oldFont);
  if (font) ::DeleteObject(font);
  // A window without a client area still gets its title printed; the scale below would otherwise
  // divide by zero.
  if (width <= 0 || height <= 0) return;
  const RECT area{rect.left, rect.top + 2 * line, rect.right, rect.bottom};
  const RECT place = FitPicture(width, height, area);
  if (place.right <= place.left || place.bottom <= place.top) return;
  // The window paints straight onto the page, its client's coordinates scaled into the place
  // and clipped to it: what it draws as text and lines stays text and lines on the page.
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, place.left, place.top, place.right, place.bottom);
  ::SetGraphicsMode(dc, GM_ADVANCED);
  // A client 800 wide in a place 4000 wide gets a factor of 5, and client point 0,0 lands on the
  // place's top left corner. The clip is set before this transform because its rectangle is in
  // page units.
  const XFORM fit{float(place.right - place.left) / float(width), 0.0f, 0.0f,
                  float(place.bottom - place.top) / float(height), float(place.left),
                  float(place.top)};
  ::ModifyWorldTransform(dc, &fit, MWT_LEFTMULTIPLY);
  ::SetStretchBltMode(dc, HALFTONE);
  ::PatBlt(dc, 0, 0, width, height, WHITENESS);
  {
    // The inner scope ends the wrapper's life before the device context is restored.
    owl::TDC picture(dc);
    owl::TRect all(0, 0, width, height);
    m_window.Paint(picture, true, all);
  }
  ::RestoreDC(dc, saved);
}

void SetPreviewRunner(PreviewRunner runner) { Runner() = std::move(runner); }

namespace {

// The application's printer object's face for the framework's printouts; null without one.
VEKPrinterOwlFace *PrinterObject() {
  IVEKApplication *application = VEK::GetApplication();
  CComPtr<IVEKPrinter> printer;
  if (!application || FAILED(application->GetPrinter(&printer.p)) || !printer) return nullptr;
  return VEKPrinterOwlFaceOf(printer);  // the application keeps the object alive
}

}  // namespace

bool RunViewPrintCommand(ViewPrintCommand command, owl::TWindow &parent, owl::TWindow &window,
                         LPCWSTR title) {
  OwlApp *app = VEK::GetOwlApp();
  owl::TPrinter *printer = app ? app->GetPrinter() : nullptr;
  // A printer whose setup data holds an error is treated like a missing one, and no dialog is
  // opened.
  if (!printer || printer->GetSetup().Error != 0) return false;
  switch (command) {
    case ViewPrintCommand::PageSetup:
      printer->GetSetup().PageSetupFlags |= PSD_MARGINS;
      printer->Setup(&parent);
      break;
    case ViewPrintCommand::Print: {
      ViewWindowPrintout printout(title, window);
      if (VEKPrinterOwlFace *face = PrinterObject())
        face->PrintOwl(printout, true);
      else
        printer->Print(&parent, printout, true);
      break;
    }
    case ViewPrintCommand::Preview: {
      // The printout is a local, so the preview must be finished with it before the call returns.
      ViewWindowPrintout printout(title, window);
      if (VEKPrinterOwlFace *face = PrinterObject())
        face->PreviewOwl(printout);
      else if (Runner())
        Runner()(*printer, printout);
      break;
    }
  }
  // Also reached when a dialog was cancelled or no preview runner is set; the outcome of the
  // command is not passed on.
  return true;
}
