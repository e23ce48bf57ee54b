/*
 * Turns a box dragged on a scaled picture of the sheet into a print area in printer device units.
 * The PageLayout functions do the arithmetic on plain rectangles, and the three window classes
 * feed them window sizes, printer metrics and mouse positions. The dialog owns the printer's
 * device context and lends it to the box window, which records page 0 into a metafile and plays it
 * back at its own size. A new printer means making the context first, then fitting the paper, then
 * placing the box. OK maps the box's position on the paper back to the printer's resolution.
 */
#include "printing/printout/pagelayout.h"

#include <algorithm>
#include <cmath>

#include "controls/ui/dialoggeometry.h"
#include "platform/gdi/metafile.h"
#include "platform/owl/gdi/gdiobjec.h"

namespace PageLayout {

RECT FitPaper(const RECT &space, float shape) {
  // Written as a negated comparison so that NaN, which fails every comparison, also falls back to
  // 1.
  if (!(shape > 0) || !std::isfinite(shape)) shape = 1.0f;
  const int x = space.left, y = space.top;
  const int w = space.right - space.left, h = space.bottom - space.top;
  if (w <= 0 || h <= 0) return RECT{x, y, x, y};
  // Height limits here: a 200 x 100 space with shape 0.5 has 2 > 0.5, so the paper becomes 50 x
  // 100. With shape 4 the next line gives 200 x 50.
  if (double(w) / h > shape) return RECT{x, y, x + int(shape * h), y + h};
  return RECT{x, y, x + w, y + int(w / shape)};
}

float SheetShape(int horzSize, int vertSize, int horzRes, int vertRes) {
  // The millimetre size comes first because pixel counts give the true shape only when both axes
  // have the same resolution. A zero divisor yields 0, which the next test sends on to the
  // fallback.
  float shape = vertSize ? float(horzSize) / float(vertSize) : 0.0f;
  if (!(shape > 0) || !std::isfinite(shape))
    shape = vertRes ? float(horzRes) / float(vertRes) : 0.0f;
  if (!(shape > 0) || !std::isfinite(shape)) shape = 1.0f;
  return shape;
}

RECT BoxFromFractions(int w, int h, double left, double top, double right, double bottom) {
  // Each fraction is measured inwards from its own edge: with w = 200, left 0.25 and right 0.25
  // give 50 and 150.
  RECT r{int(w * left), int(h * top), int(w - w * right), int(h - h * bottom)};
  r.left = std::clamp<LONG>(r.left, 0, w);
  r.right = std::clamp<LONG>(r.right, 0, w);
  r.top = std::clamp<LONG>(r.top, 0, h);
  r.bottom = std::clamp<LONG>(r.bottom, 0, h);
  return r;
}

RECT ResultRect(const RECT &box, int w, int h, int horzRes, int vertRes) {
  if (w <= 0 || h <= 0) return RECT{};
  const int left = int(double(box.left) / w * horzRes);
  const int top = int(double(box.top) / h * vertRes);
  // The extent is scaled by itself and added to the truncated origin, so the resulting size does
  // not depend on where the box lies. A box from 50 to 150 on a paper 200 wide, with horzRes 4800,
  // gives left 1200, width 2400 and right 3600.
  return RECT{left, top, left + int(double(box.right - box.left) / w * horzRes),
              top + int(double(box.bottom - box.top) / h * vertRes)};
}

int HitTest(POINT p, int w, int h) {
  int grip = 0;
  if (p.x >= 0 && p.x < kGripBand) grip |= kGripLeft;
  // The far bands include the coordinate w itself: for w = 100 the band is 96 to 100, while the
  // near band is 0 to 4. A point in two bands sets both bits, which makes a corner.
  if (p.x > w - kGripBand && p.x <= w) grip |= kGripRight;
  if (p.y >= 0 && p.y < kGripBand) grip |= kGripTop;
  if (p.y > h - kGripBand && p.y <= h) grip |= kGripBottom;
  return grip;
}

LPCWSTR CursorOf(int grip) {
  const bool l = grip & kGripLeft, r = grip & kGripRight, t = grip & kGripTop,
             b = grip & kGripBottom;
  // Corners are tested before single edges, since a corner also satisfies the edge tests below.
  if ((l && t) || (r && b)) return IDC_SIZENWSE;
  if ((r && t) || (l && b)) return IDC_SIZENESW;
  if (l || r) return IDC_SIZEWE;
  if (t || b) return IDC_SIZENS;
  return IDC_SIZEALL;
}

RECT Moved(const RECT &box, int dx, int dy, int w, int h) {
  RECT r{box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
  auto shift = [](LONG &lo, LONG &hi, int limit) {
    // lo is negative here, so subtracting it moves hi up by the same amount: -10..40 becomes
    // 0..50. At the other end, with limit 100, 80..130 becomes 50..100.
    if (lo < 0) hi -= lo, lo = 0;
    if (hi > limit) lo -= hi - limit, hi = limit;
  };
  shift(r.left, r.right, w);
  shift(r.top, r.bottom, h);
  return r;
}

RECT Sized(const RECT &box, int grip, POINT mouse, float ratio, int w, int h) {
  RECT r = box;
  // Each gripped edge stops 20 pixels short of the opposite edge, so dragging past that edge
  // cannot turn the box inside out.
  if (grip & kGripLeft) r.left = std::min<LONG>(mouse.x, r.right - kMinimumSide);
  if (grip & kGripRight) r.right = std::max<LONG>(mouse.x, r.left + kMinimumSide);
  if (grip & kGripTop) r.top = std::min<LONG>(mouse.y, r.bottom - kMinimumSide);
  if (grip & kGripBottom) r.bottom = std::max<LONG>(mouse.y, r.top + kMinimumSide);
  // With a fixed shape one dimension leads and the other is recomputed. A side grip, corners
  // included, lets the width lead: width 100 at ratio 2 gives height 50, whatever the mouse's y. A
  // top or bottom grip alone lets the height lead and moves the right edge.
  if (ratio != 0.0f) {
    const float width = float(r.right - r.left), height = float(r.bottom - r.top);
    const bool top = grip & kGripTop, bottom = grip & kGripBottom;
    const bool sides = grip & (kGripLeft | kGripRight);
    if (sides && top)
      r.top = LONG(float(r.bottom) - width / ratio);
    else if (sides)
      r.bottom = LONG(float(r.top) + width / ratio);
    else if (top || bottom)
      r.right = LONG(float(r.left) + height * ratio);
  }
  // The clamp runs last, so the paper's bounds take precedence over the ratio.
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, w);
  r.bottom = std::min<LONG>(r.bottom, h);
  return r;
}

}  // namespace PageLayout

namespace {
// These ids must match the controls of the dialog template named in the constructor.
constexpr int kIdKeepShape = 101;
constexpr int kIdSetup = 102;
constexpr int kIdPrinterName = 103;
constexpr int kIdPaperSpace = 104;
}  // namespace

// ---- PageLayoutDialog

PageLayoutDialog::PageLayoutDialog(owl::TWindow *parent, owl::TPrinter &printer,
                                   IVEKPrintoutEx *printout, LPCWSTR templateName)
    : owl::TDialog(parent, owl::TResId(templateName)),
      m_printout(printout),
      m_printer(printer),
      m_paper(new PaperWindow(this, printout)) {}

PageLayoutDialog::~PageLayoutDialog() = default;

MetafileRBWnd &PageLayoutDialog::Box() { return m_paper->Box(); }

void PageLayoutDialog::SetupWindow() {
  owl::TDialog::SetupWindow();
  // The order matters: MetricsChanged reads the device context that PrinterChanged creates.
  PrinterChanged();
  MetricsChanged();
}

void PageLayoutDialog::PrinterChanged() {
  owl::TPrintDialog::TData &data = m_printer.GetSetup();
  // The reset deletes the previous context, to which the box still holds a plain pointer, so the
  // new one must be handed over at once. A null context is allowed: the box then paints only its
  // background and border.
  m_printerDC.reset(data.MakeDC());
  Box().SetPrinterDC(m_printerDC.get());
  ::SetDlgItemTextW(GetHandle(), kIdPrinterName, data.GetDeviceName());
}

void PageLayoutDialog::MetricsChanged() {
  // Without a context all metrics are 0, and SheetShape then answers 1, a square paper.
  HDC dc = m_printerDC ? m_printerDC->GetHDC() : nullptr;
  const int horzSize = dc ? ::GetDeviceCaps(dc, HORZSIZE) : 0;
  const int vertSize = dc ? ::GetDeviceCaps(dc, VERTSIZE) : 0;
  m_horzRes = dc ? ::GetDeviceCaps(dc, HORZRES) : 0;
  m_vertRes = dc ? ::GetDeviceCaps(dc, VERTRES) : 0;
  m_shape = PageLayout::SheetShape(horzSize, vertSize, m_horzRes, m_vertRes);
  const ZELControls::DialogControlRect space(this, kIdPaperSpace);
  const RECT paper = PageLayout::FitPaper(space.rect, m_shape);
  // Resizing the paper makes its EvSize stretch the box over the whole paper, so the box can be
  // placed at the margins only after this call.
  m_paper->SetWindowPos(nullptr, paper.left, paper.top, paper.right - paper.left,
                        paper.bottom - paper.top,
                        SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  // The margins as fractions of the printable size.
  double fl = 0, ft = 0, fr = 0, fb = 0;
  CComPtr<IVEKDecoratedPrintout> decorated;
  if (m_printout && dc && m_horzRes > 0 && m_vertRes > 0 &&
      SUCCEEDED(m_printout->QueryInterface(IID_IVEKDecoratedPrintout,
                                           reinterpret_cast<void **>(&decorated.p))) &&
      decorated) {
    // Starts as the full page and is narrowed by the printout. With HORZRES 4800 and a returned
    // left of 480, fl is 0.1. If the query or the call fails, the fractions stay 0 and the box
    // covers the paper.
    RECT r{0, 0, m_horzRes, m_vertRes};
    if (SUCCEEDED(decorated->GetPrintableRect(dc, &r))) {
      fl = std::abs(double(r.left)) / m_horzRes;
      fr = std::abs(double(m_horzRes - r.right)) / m_horzRes;
      ft = std::abs(double(r.top)) / m_vertRes;
      fb = std::abs(double(m_vertRes - r.bottom)) / m_vertRes;
    }
  }
  const owl::TRect client = m_paper->GetClientRect();
  const RECT box = PageLayout::BoxFromFractions(client.Width(), client.Height(), fl, ft, fr, fb);
  Box().MoveWindow(box.left, box.top, box.right - box.left, box.bottom - box.top, true);
  m_paper->Invalidate();
  // The dialog itself is repainted too, because the paper's shadow is drawn on it and moves with
  // the paper.
  Invalidate();
  UpdateWindow();
}

void PageLayoutDialog::KeepShapeClicked() {
  const bool keep = ::IsDlgButtonChecked(GetHandle(), kIdKeepShape) == BST_CHECKED;
  Box().SetKeepShape(keep);
}

void PageLayoutDialog::SetupClicked() {
  m_printer.Setup(this);
  PrinterChanged();
  MetricsChanged();
  // MetricsChanged has given the box a new size, so the ratio to keep is taken again from it.
  if (::IsDlgButtonChecked(GetHandle(), kIdKeepShape) == BST_CHECKED) Box().SetKeepShape(true);
}

void PageLayoutDialog::Accept() {
  const owl::TRect paper = m_paper->GetClientRect();
  m_result = PageLayout::ResultRect(Box().PaperRect(), paper.Width(), paper.Height(), m_horzRes,
                                    m_vertRes);
  CComPtr<IVEKDecoratedPrintout> decorated;
  if (m_printout &&
      SUCCEEDED(m_printout->QueryInterface(IID_IVEKDecoratedPrintout,
                                           reinterpret_cast<void **>(&decorated.p))) &&
      decorated)
    decorated->SetPageRect(&m_result);
}

void PageLayoutDialog::PaintShadow() {
  const owl::TRect paper = m_paper->GetWindowRect();
  POINT at{paper.left, paper.top};
  ::ScreenToClient(GetHandle(), &at);
  const int x = at.x, y = at.y, w = paper.Width(), h = paper.Height();
  // A window context is used instead of BeginPaint because the base class has already handled
  // WM_PAINT by now.
  HDC dc = ::GetDC(GetHandle());
  HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  const RECT right{x + w, y + 4, x + w + 3, y + h};
  const RECT below{x + 4, y + h, x + w + 3, y + h + 3};
  ::FillRect(dc, &right, black);
  ::FillRect(dc, &below, black);
  ::ReleaseDC(GetHandle(), dc);
}

owl::TResult PageLayoutDialog::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_COMMAND) {
    const int id = LOWORD(p1), code = HIWORD(p1);
    if (id == kIdKeepShape) {
      if (code == BN_CLICKED) KeepShapeClicked();
      return 0;
    }
    if (id == kIdSetup && code == BN_CLICKED) {
      SetupClicked();
      return 0;
    }
    if (id == IDOK && code == BN_CLICKED) {
      // The box is measured while its window still exists, before CmOk ends the dialog.
      Accept();
      CmOk();
      return 0;
    }
  }
  const owl::TResult result = owl::TDialog::WindowProc(msg, p1, p2);
  if (msg == WM_PAINT) PaintShadow();
  return result;
}

// ---- PaperWindow

PaperWindow::PaperWindow(owl::TWindow *parent, IVEKPrintoutEx *printout)
    : owl::TWindow(parent), m_box(new MetafileRBWnd(this, printout)) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
}

void PaperWindow::EvSize(owl::uint sizeType, const owl::TSize &size) {
  owl::TWindow::EvSize(sizeType, size);
  // A size message can arrive before the child window has been created.
  if (m_box->GetHandle()) m_box->MoveWindow(0, 0, size.cx, size.cy, true);
}

void PaperWindow::Paint(owl::TDC &dc, bool, owl::TRect &) {
  const owl::TRect r = GetClientRect();
  ::FillRect(dc.GetHDC(), &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
}

// ---- MetafileRBWnd

MetafileRBWnd::MetafileRBWnd(PaperWindow *paper, IVEKPrintoutEx *printout)
    : owl::TWindow(paper), m_paper(paper), m_printout(printout) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
  if (m_printout)
    m_printout->QueryInterface(IID_IVEKDecoratedPrintout,
                               reinterpret_cast<void **>(&m_decorated.p));
}

void MetafileRBWnd::SetKeepShape(bool keep) {
  m_keepShape = keep;
  // The ratio is frozen at the moment of the call. A box without height leaves the earlier ratio
  // in place.
  if (keep && m_h > 0) m_ratio = float(m_w) / float(m_h);
}

RECT MetafileRBWnd::PaperRect() const {
  const owl::TRect r = GetWindowRect();
  POINT at{r.left, r.top};
  ::ScreenToClient(m_paper->GetHandle(), &at);
  return RECT{at.x, at.y, at.x + r.Width(), at.y + r.Height()};
}

void MetafileRBWnd::Paint(owl::TDC &dc, bool, owl::TRect &) {
  HDC h = dc.GetHDC();
  const RECT client{0, 0, m_w, m_h};
  ::FillRect(h, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  {
    // The inner scope makes the brush's destructor run only after the old brush is selected back.
    owl::THatch8x8Brush hatch(owl::THatch8x8Brush::Hatch11F1, owl::TColor::White,
                              owl::TColor::Black);
    HGDIOBJ old = ::SelectObject(h, hatch.GetHandle());
    ::PatBlt(h, 0, 0, m_w, 2, PATCOPY);
    ::PatBlt(h, 0, m_h - 2, m_w, 2, PATCOPY);
    ::PatBlt(h, 0, 0, 2, m_h, PATCOPY);
    ::PatBlt(h, m_w - 2, 0, 2, m_h, PATCOPY);
    ::SelectObject(h, old);
  }
  if (!m_printerDC || !m_printout) return;
  const owl::TRect paper = m_paper->GetClientRect();
  if (paper.Width() <= 0 || paper.Height() <= 0) return;
  const float fx = float(m_w) / float(paper.Width()), fy = float(m_h) / float(paper.Height());
  HDC ref = m_printerDC->GetHDC();
  // The frame is in hundredths of a millimetre, hence the factor 100: HORZSIZE 210 with a box half
  // as wide as the paper gives 10500. The area below is the same share in device units.
  const RECT frame{0, 0, int(::GetDeviceCaps(ref, HORZSIZE) * 100 * fx),
                   int(::GetDeviceCaps(ref, VERTSIZE) * 100 * fy)};
  const RECT area{0, 0, int(::GetDeviceCaps(ref, HORZRES) * fx),
                  int(::GetDeviceCaps(ref, VERTRES) * fy)};
  HDC meta = ::CreateEnhMetaFileW(ref, nullptr, &frame, nullptr);
  if (!meta) return;
  if (m_decorated) m_decorated->SetPageRect(&area);
  m_printout->SetDCs(&area, meta, nullptr);
  m_printout->CountPages(nullptr);
  // Compared with S_OK because S_FALSE would also pass a success test.
  if (m_printout->HasPage(0) == S_OK) {
    m_printout->BeginPrinting();
    m_printout->BeginDocument(0, 0);
    m_printout->PrintPage(0, &area);
    m_printout->EndDocument();
    m_printout->EndPrinting();
  }
  // Closing is needed even when no page was drawn, since it ends the recording and yields the
  // handle to delete.
  HENHMETAFILE emf = ::CloseEnhMetaFile(meta);
  if (emf) {
    // During a drag only the white box and its border show; the button release invalidates the
    // window to bring the picture back.
    if (!m_dragging) ::PlayEnhMetaFile(h, emf, &client);
    ::DeleteEnhMetaFile(emf);
  }
}

owl::TResult MetafileRBWnd::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  switch (msg) {
    case WM_SIZE:
      m_w = LOWORD(p2);
      m_h = HIWORD(p2);
      break;
    case WM_LBUTTONDOWN: {
      // The casts through short keep the sign: under capture the pointer may be left of or above
      // the box, and 0xFFFB must read as -5.
      const POINT p{short(LOWORD(p2)), short(HIWORD(p2))};
      m_grip = PageLayout::HitTest(p, m_w, m_h);
      m_start = p;
      m_dragging = true;
      SetCapture();
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m_dragging) {
        const POINT p{short(LOWORD(p2)), short(HIWORD(p2))};
        const RECT box = PaperRect();
        const owl::TRect paper = m_paper->GetClientRect();
        RECT r;
        if (m_grip == 0) {
          // The mouse position is relative to the box, which follows it, so m_start stays
          // unchanged. Pressed at x = 30 and moved to 35, the box shifts by 5 and the pointer is
          // at 30 within it again.
          r = PageLayout::Moved(box, p.x - m_start.x, p.y - m_start.y, paper.Width(),
                                paper.Height());
        } else {
          const POINT mouse{box.left + p.x, box.top + p.y};
          r = PageLayout::Sized(box, m_grip, mouse, m_keepShape ? m_ratio : 0.0f, paper.Width(),
                                paper.Height());
        }
        MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, true);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (m_dragging) {
        // Cleared before the repaint, which would otherwise leave the picture out.
        m_dragging = false;
        ReleaseCapture();
        Invalidate();
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (LOWORD(p2) == HTCLIENT) {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(GetHandle(), &p);
        // Uses the same hit test as the button press, so the cursor shows the grip that a press
        // would take.
        HCURSOR cursor = ::LoadCursorW(nullptr, PageLayout::CursorOf(PageLayout::HitTest(p, m_w, m_h)));
        if (cursor != ::GetCursor()) {
          ::SetCursor(cursor);
          return TRUE;
        }
      }
      break;
    default:
      break;
  }
  return owl::TWindow::WindowProc(msg, p1, p2);
}
