/*
 * Shows the print preview as a modal frame in place of the main window. RunPrintPreview builds the
 * frame over the main window's rectangle, hides the main window and waits in the application's
 * modal loop. WindowProc sends the ways of closing to ClosePreview, which ends that loop but
 * leaves the frame alive; RunPrintPreview then reads the frame's last place, destroys it and shows
 * the main window there. Redraw of the main window is switched off in ClosePreview and on again at
 * the end of RunPrintPreview, so the two belong together.
 */
#include "trevo/frames/preview.h"

#include "platform/owl/app/applicat.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/owl/windows/layoutwi.h"
#include "platform/owl/gdi/printer.h"
#include "platform/owl/windows/framewin.h"
#include "platform/win/message.h"
#include "utility/text/resstring.h"

// Pure arithmetic, no window needed. A 2100 by 2970 page in a 1000 by 800 client compares 70 with
// 125, so the height decides: bottom 785, height 770, width 770 * 2100 / 2970 = 544, right 559.
// The second page then spans 589 to 1133, past the client's right edge; nothing here shrinks the
// pages to fit two.
PreviewPlaces ArrangePreviewPages(int pw, int ph, int cw, int ch) {
  PreviewPlaces p{};
  RECT &a = p.first;
  a.left = 15;
  a.top = 15;
  // Guards the divisions below: any size of zero or less gives two empty rectangles, the first at
  // 15 and the second at 45.
  if (pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0) {
    a.right = a.left;
    a.bottom = a.top;
  } else if (long(pw) * 100 / ph < long(cw) * 100 / ch) {
    a.bottom = ch - 15;
    a.right = a.left + LONG((long long)(a.bottom - a.top) * pw / ph);
  } else {
    a.right = cw - 15;
    // A 2970 by 2100 page in the same client compares 141 with 125: width 970, height 970 * 2100 /
    // 2970 = 685. The product is formed in 64 bits before the division.
    a.bottom = a.top + LONG((long long)(a.right - a.left) * ph / pw);
  }
  p.second = RECT{a.right + 30, a.top, a.right + 30 + (a.right - a.left), a.bottom};
  return p;
}

namespace {

// "Print Preview", the tooltip text of the Print Preview command.
constexpr UINT kPrintPreviewText = 12449;

// The preview's client: the pages lie on the application workspace's colour.
class PreviewClient final : public owl::TLayoutWindow {
 public:
  PreviewClient() : owl::TLayoutWindow(nullptr) {}
  bool EvEraseBkgnd(HDC dc) override {
    RECT r{};
    ::GetClientRect(GetHandle(), &r);
    ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_APPWORKSPACE));
    return true;
  }
};

}  // namespace

// Works before and after the windows exist: the places always go into Attr, from which a later
// creation takes them, and existing page windows are moved as well. Page2 may be null and is then
// skipped.
void TrevoPreviewWin::ArrangePages() {
  if (!Page1) return;
  const owl::TSize page = GetPrinterPageSize();
  owl::TWindow *area = Client ? static_cast<owl::TWindow *>(Client) : this;
  const owl::TRect c =
      area->GetHandle() ? area->GetClientRect() : owl::TRect(0, 0, area->Attr.W, area->Attr.H);
  const PreviewPlaces places = ArrangePreviewPages(page.cx, page.cy, c.Width(), c.Height());
  owl::TPreviewPage *pages[] = {Page1, Page2};
  const RECT *rects[] = {&places.first, &places.second};
  for (int i = 0; i < 2; ++i) {
    owl::TPreviewPage *p = pages[i];
    if (!p) continue;
    const RECT &r = *rects[i];
    p->Attr.X = c.left + r.left;
    p->Attr.Y = c.top + r.top;
    p->Attr.W = r.right - r.left;
    p->Attr.H = r.bottom - r.top;
    if (p->GetHandle())
      p->SetWindowPos(nullptr, p->Attr.X, p->Attr.Y, p->Attr.W, p->Attr.H, SWP_NOZORDER);
  }
  if (Client && Client->GetHandle()) Client->Layout();
}

// The frame must outlive this call, because RunPrintPreview still asks it for its rectangle after
// the modal loop returns.
void TrevoPreviewWin::ClosePreview() {
  owl::TApplication *app = GetApplication();
  if (!app) return;
  if (owl::TWindow *main = app->GetMainWindow(); main && main->GetHandle())
    ::SendMessageW(main->GetHandle(), WM_SETREDRAW, FALSE, 0);
  app->EndModal(IDCANCEL);
}

void TrevoPreviewWin::EvCommandEnable(owl::TCommandEnabler &enabler) {
  const owl::uint id = enabler.GetId();
  if (dynamic_cast<owl::TTooltipEnabler *>(&enabler)) {
    // A tooltip for an id outside this range falls through to the base class.
    if (id >= owl::CM_PREVPAGE && id <= owl::CM_PREVIEWDONE) {
      ZEL::String text;
      ZEL::LoadResString(text, GetModule() ? HMODULE(GetModule()->GetHandle()) : nullptr, id, true);
      enabler.SetText(text.c_str());
      return;
    }
  } else if (id == owl::CM_TWOUP) {
    enabler.Enable(GetPrinter().GetSetup().MaxPage > 1);
    return;
  }
  owl::TDecoratedFrame::EvCommandEnable(enabler);
}

owl::TResult TrevoPreviewWin::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  // The preview bar's Close ends the modal loop too, rather than destroying the frame in it.
  if (msg == WM_CLOSE || (msg == WM_COMMAND && (LOWORD(p1) == kClosePreviewCommand ||
                                                LOWORD(p1) == owl::CM_PREVIEWDONE))) {
    ClosePreview();
    return 0;
  }
  return owl::TPreviewWin::WindowProc(msg, p1, p2);
}

void RunPrintPreview(owl::TPrinter &printer, owl::TPrintout &printout) {
  owl::TApplication *app = owl::GetApplicationObject();
  owl::TWindow *main = app ? app->GetMainWindow() : nullptr;
  if (!main || !main->GetHandle()) return;
  const HWND mainWindow = main->GetHandle();
  // Holds 64 characters and the terminator; a longer caption is cut, and a failed read leaves an
  // empty one.
  WCHAR text[65] = {};
  ::GetWindowTextW(mainWindow, text, 65);
  std::u16string caption(text);
  // The Print Preview command's short text, with the branding applied.
  ZEL::String title;
  ZEL::LoadResString(title, nullptr, kPrintPreviewText, true);
  caption += u' ';
  caption += title.empty() ? std::u16string(u"Print Preview") : std::u16string(title.c_str());
  owl::TWindow *data = main;
  if (auto *frame = dynamic_cast<owl::TFrameWindow *>(main); frame && frame->GetClientWindow())
    data = frame->GetClientWindow();
  auto *client = new PreviewClient;
  TrevoPreviewWin preview(main, printer, printout, *data, caption.c_str(), client);
  preview.Attr.Style |= WS_THICKFRAME;
  RECT place{};
  ::GetWindowRect(mainWindow, &place);
  preview.Attr.X = place.left;
  preview.Attr.Y = place.top;
  preview.Attr.W = place.right - place.left;
  preview.Attr.H = place.bottom - place.top;
  // Leaving here is harmless to the user's session: the main window has not been hidden yet and no
  // modal loop has begun.
  if (!preview.Create()) return;
  for (WPARAM kind : {WPARAM(ICON_SMALL), WPARAM(ICON_BIG)})
    if (LRESULT icon = ::SendMessageW(mainWindow, WM_GETICON, kind, 0))
      ::SendMessageW(preview.GetHandle(), WM_SETICON, kind, icon);
  // A maximised main window gives its place to a maximised frame: its rectangle reaches past
  // the screen by the borders, which only a maximised window may.
  const bool maximised = ::IsZoomed(mainWindow) != FALSE;
  preview.ShowWindow(maximised ? SW_SHOWMAXIMIZED : SW_SHOW);
  ::ShowWindow(mainWindow, SW_HIDE);
  app->BeginModal(main);
  // The zoomed state and the rectangle are read before Destroy, which takes the window handle
  // away.
  const bool previewMaximised = ::IsZoomed(preview.GetHandle()) != FALSE;
  ::GetWindowRect(preview.GetHandle(), &place);
  preview.Destroy();
  // The main window keeps the place it restores to when the frame was maximised.
  if (!previewMaximised)
    ::SetWindowPos(mainWindow, nullptr, place.left, place.top, place.right - place.left,
                   place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ::ShowWindow(mainWindow, maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  ::SendMessageW(mainWindow, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(mainWindow, nullptr, TRUE);
  // The frame went while the main window was hidden, which left nothing active.
  ::SetActiveWindow(mainWindow);
  ::SetFocus(mainWindow);
}
