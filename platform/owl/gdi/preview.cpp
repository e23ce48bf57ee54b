// Print preview.
#include "platform/owl/gdi/preview.h"

#include <algorithm>

#include "platform/owl/app/applicat.h"
#include "platform/owl/gadgets/buttonga.h"

namespace owl {

// The screen DC is borrowed, so the end of the preview DC does not release it. Only a reference to
// the printer DC is kept, so that DC must outlive this object.
TPreviewDCBase::TPreviewDCBase(TDC &screen, TPrintDC &printer)
    : TPrintDC(screen.GetHDC(), NoAutoDelete), PrnDC(printer) {}

// Makes one logical unit equal one printer pixel and scales the whole page into client. A printer
// page of 4800 by 6400 shown in 480 by 640 pixels puts 10 units on each pixel, so printing code
// can draw with printer coordinates unchanged.
TPrintPreviewDC::TPrintPreviewDC(TDC &screen, TPrintDC &printer, const TRect &client,
                                 const TRect &clip)
    : TPreviewDCBase(screen, printer) {
  HDC h = GetHDC();
  HDC p = printer.GetHDC();
  // Kept at 1 or more so that the window extents below are never zero.
  PageSize =
      TSize(std::max(1, ::GetDeviceCaps(p, HORZRES)), std::max(1, ::GetDeviceCaps(p, VERTRES)));
  // Saved before the clipping and mapping change, so that one RestoreDC undoes both. The clip
  // rectangle is set first, while coordinates still have the mapping the caller's DC came with.
  Saved = ::SaveDC(h);
  ::IntersectClipRect(h, clip.left, clip.top, clip.right, clip.bottom);
  ::SetMapMode(h, MM_ANISOTROPIC);
  ::SetWindowExtEx(h, PageSize.cx, PageSize.cy, nullptr);
  ::SetViewportExtEx(h, std::max(1, client.Width()), std::max(1, client.Height()), nullptr);
  ::SetViewportOrgEx(h, client.left, client.top, nullptr);
}

TPrintPreviewDC::~TPrintPreviewDC() {
  if (Saved) ::RestoreDC(GetHDC(), Saved);
}

// Keeps references to the printout, the printer DC and the page size, so all three must outlive
// the page; a later change of the page size is seen at the next paint.
TPreviewPage::TPreviewPage(TWindow *parent, TPrintout &printout, TPrintDC &printDC,
                           TSize &printExtent, int pageNum)
    : TWindow(parent),
      PageNum(pageNum),
      Printout(printout),
      PrintDC(printDC),
      PrintExtent(printExtent) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_BORDER;
}

// Before the window exists only the number is stored, and the first paint picks it up.
void TPreviewPage::SetPageNumber(int pageNum) {
  PageNum = pageNum;
  if (GetHandle()) Invalidate();
}

// Fills the background through dc while its mapping is untouched, then runs the printout as a
// print job of a single page. The preview DC undoes its mapping when it goes out of scope at the
// end.
void TPreviewPage::PaintPage(TDC &dc, const TRect &client) {
  RECT r = client;
  ::FillRect(dc.GetHDC(), &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  TPrintPreviewDC pdc(dc, PrintDC, client, client);
  Printout.SetPrintParams(&pdc, PrintExtent);
  // A page that the printout does not have stays blank, such as the right-hand one when two pages
  // are shown from the last page on.
  if (Printout.HasPage(PageNum)) {
    Printout.BeginPrinting();
    Printout.BeginDocument(PageNum, PageNum, pfBoth);
    // In printer pixels, which the preview DC scales to the window.
    TRect page(0, 0, PrintExtent.cx, PrintExtent.cy);
    Printout.PrintPage(PageNum, page, pfBoth);
    Printout.EndDocument();
    Printout.EndPrinting();
  }
}

void TPreviewPage::Paint(TDC &dc, bool, TRect &) { PaintPage(dc, GetClientRect()); }

TPreviewWin::TPreviewWin(TWindow *parent, TPrinter &printer, TPrintout &printout,
                         TWindow &dataWindow, LPCWSTR title, TLayoutWindow *client)
    : TWindow(parent, title),
      TDecoratedFrame(parent, title, client),
      Printer(printer),
      Printout(printout),
      DataWindow(dataWindow),
      Client(client) {
  // A frame of its own on the desktop, owned by parent: it stands in for a hidden window.
  Attr.Style = (Attr.Style & ~DWORD(WS_CHILD)) | WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  // This window owns the DC and deletes it in its destructor. Without one the frame still opens
  // with its bar, but shows no page.
  PrnDC = printer.GetSetup().MakeDC();
  if (PrnDC) {
    Printer.SetPageSizes(*PrnDC);
    PrinterPageSize = Printer.GetPageSize();
    int selFrom = 0, selTo = 0;
    Printout.SetPrintParams(PrnDC, PrinterPageSize);
    Printout.GetDialogInfo(MinPage, MaxPage, selFrom, selTo);
    // Pages count from 1 here, even if the printout reports a lower start.
    if (MinPage < 1) MinPage = 1;
    FirstPage = MinPage;
  }
  PreviewBar = new TControlBar(this);
  struct Button {
    uint id;
    const char16_t *text;
  } buttons[] = {{CM_PREVPAGE, u"Previous"},
                 {CM_NEXTPAGE, u"Next"},
                 {CM_ONEUP, u"One"},
                 {CM_TWOUP, u"Two"},
                 {CM_PREVIEWDONE, u"Close"}};
  // Each button as wide as its whole label (no character count: none is cut).
  for (const Button &b : buttons)
    PreviewBar->Insert(*new TButtonTextGadget(static_cast<int>(b.id), TResId(0), b.text,
                                              TButtonTextGadget::sText, TButtonGadget::Command,
                                              false, TButtonGadget::Up, false, 0));
  Insert(*PreviewBar, Top);
  if (PrnDC) Page1 = NewPage(FirstPage);
}

TPreviewWin::~TPreviewWin() { delete PrnDC; }

// Dereferences PrnDC, so callers must have tested it. The window is created at once only when the
// parent already has one.
TPreviewPage *TPreviewWin::NewPage(int pageNum) {
  TWindow *parent = Client ? static_cast<TWindow *>(Client) : this;
  auto *page = new TPreviewPage(parent, Printout, *PrnDC, PrinterPageSize, pageNum);
  if (parent->GetHandle()) page->Create();
  return page;
}

void TPreviewWin::SetupWindow() {
  TDecoratedFrame::SetupWindow();
  LayoutPages();
}

void TPreviewWin::EvSize(uint sizeType, const TSize &size) {
  TDecoratedFrame::EvSize(sizeType, size);
  LayoutPages();
}

// Places one or two pages side by side, centred and as large as the printer's aspect ratio allows.
// Without a page or a valid page size it does nothing.
void TPreviewWin::LayoutPages() {
  if (!Page1 || PrinterPageSize.cx <= 0 || PrinterPageSize.cy <= 0) return;
  TWindow *area = Client ? static_cast<TWindow *>(Client) : this;
  // Before the window exists the planned size in Attr stands in for the client area.
  TRect c = area->GetHandle() ? area->GetClientRect() : TRect(0, 0, area->Attr.W, area->Attr.H);
  constexpr int margin = 20, gap = 20;
  int n = Page2 ? 2 : 1;
  // In a client area 940 wide two pages get (940 - 40 - 20) / 2 = 440 pixels each.
  int availW = std::max(1, (c.Width() - 2 * margin - (n - 1) * gap) / n);
  int availH = std::max(1, c.Height() - 2 * margin);
  // The largest page of the printer's aspect ratio that fits.
  long w = availW, h = availW * long(PrinterPageSize.cy) / PrinterPageSize.cx;
  // The width was tried first; if the page comes out too tall, the height is fixed and the width
  // follows. With 900 by 660 available and a 4800 by 6400 page, the height would be 1200, so it
  // becomes 660 and the width 495.
  if (h > availH) {
    h = availH;
    w = availH * long(PrinterPageSize.cx) / PrinterPageSize.cy;
  }
  int left = c.left + (c.Width() - (n * int(w) + (n - 1) * gap)) / 2;
  int top = c.top + (c.Height() - int(h)) / 2;
  TPreviewPage *pages[] = {Page1, Page2};
  for (int i = 0; i < n; ++i) {
    TPreviewPage *p = pages[i];
    int x = left + i * (int(w) + gap);
    // Stored in Attr as well, so that a page whose window does not exist yet is created in the
    // right place.
    p->Attr.X = x;
    p->Attr.Y = top;
    p->Attr.W = int(w);
    p->Attr.H = int(h);
    if (p->GetHandle()) p->SetWindowPos(nullptr, x, top, int(w), int(h), SWP_NOZORDER);
  }
}

// The second page always follows the first, so FirstPage alone decides what is shown.
void TPreviewWin::ShowPages() {
  if (Page1) Page1->SetPageNumber(FirstPage);
  if (Page2) Page2->SetPageNumber(FirstPage + 1);
}

void TPreviewWin::CmPrevious() {
  if (FirstPage > MinPage) {
    --FirstPage;
    ShowPages();
  }
}

// Moves by one page even when two are shown. With MaxPage 5 and pages 4 and 5 visible, last is 5
// and nothing moves. A MaxPage of 0 means an unknown count, so the printout is asked for the next
// page.
void TPreviewWin::CmNext() {
  int last = FirstPage + (Page2 ? 1 : 0);
  if (MaxPage > 0 ? last < MaxPage : Printout.HasPage(last + 1)) {
    ++FirstPage;
    ShowPages();
  }
}

void TPreviewWin::CmOneUp() {
  if (!Page2) return;
  TPreviewPage *p = Page2;
  // Cleared before the page is destroyed, so a layout during its destruction no longer reaches it.
  Page2 = nullptr;
  if (p->GetHandle()) p->Destroy();
  delete p;
  LayoutPages();
}

// Needs the printer DC because NewPage dereferences it. The second page may lie past the end and
// is then blank.
void TPreviewWin::CmTwoUp() {
  if (Page2 || !PrnDC) return;
  Page2 = NewPage(FirstPage + 1);
  LayoutPages();
}

// Inside a nested modal loop the loop must be ended; otherwise closing the window is enough.
void TPreviewWin::CmDone() {
  if (TApplication *app = GetApplication(); app && app->NestingDepth > 1)
    app->EndModal(IDCANCEL);
  else
    CloseWindow();
}

bool TPreviewWin::PreProcessMsg(MSG &msg) {
  // The key message goes to the window with the focus, which may be a child, so children are
  // accepted too.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && Handle &&
      (msg.hwnd == Handle || ::IsChild(Handle, msg.hwnd))) {
    // As the Close button: the command, which a derived preview may answer itself.
    ::SendMessageW(Handle, WM_COMMAND, CM_PREVIEWDONE, 0);
    return true;  // the window may be gone
  }
  return TDecoratedFrame::PreProcessMsg(msg);
}

void TPreviewWin::CePrevious(TCommandEnabler &ce) { ce.Enable(FirstPage > MinPage); }
// With an unknown page count the button stays enabled and CmNext makes the real test, so this
// enabler does not call the printout.
void TPreviewWin::CeNext(TCommandEnabler &ce) {
  int last = FirstPage + (Page2 ? 1 : 0);
  ce.Enable(MaxPage > 0 ? last < MaxPage : true);
}
// The two view buttons exclude each other: whether Page2 exists decides which one is enabled.
void TPreviewWin::CeOneUp(TCommandEnabler &ce) { ce.Enable(Page2 != nullptr); }
void TPreviewWin::CeTwoUp(TCommandEnabler &ce) { ce.Enable(Page2 == nullptr); }

DEFINE_RESPONSE_TABLE1(TPreviewWin, TDecoratedFrame)
EV_COMMAND(CM_PREVPAGE, CmPrevious), EV_COMMAND(CM_NEXTPAGE, CmNext), EV_COMMAND(CM_ONEUP, CmOneUp),
    EV_COMMAND(CM_TWOUP, CmTwoUp), EV_COMMAND(CM_PREVIEWDONE, CmDone),
    EV_COMMAND_ENABLE(CM_PREVPAGE, CePrevious), EV_COMMAND_ENABLE(CM_NEXTPAGE, CeNext),
    EV_COMMAND_ENABLE(CM_ONEUP, CeOneUp), EV_COMMAND_ENABLE(CM_TWOUP, CeTwoUp), END_RESPONSE_TABLE;

}  // namespace owl
