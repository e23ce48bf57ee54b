/*
 * Draws comments and event marks with GDI, answers hit tests and rectangle queries, opens the
 * popup and runs the flash animation. Drawing and hit testing derive their geometry from the same
 * request through shared helpers, so a change to one shape must reach both. Fonts and the stem
 * bitmap are made on first use and kept; HalfBox, the comment's highlight and its label top are
 * left behind by drawing or measuring for later readers. The draw methods put back the pens,
 * brushes, fonts and colours they select. The flash methods work out a start and a target
 * rectangle and hand them to the comment's own animation methods.
 */
#include "analysis/comments/commentpainter.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "analysis/comments/commentpopup.h"
#include "controls/ui/shellfonts.h"
#include "platform/kernel/localeinfo.h"
#include "platform/kernel/sync.h"
#include "platform/owl/app/applicat.h"
#include "platform/win/win.h"

namespace TrevoComment {

namespace {

constexpr COLORREF kLightGrey = RGB(192, 192, 192);
constexpr DWORD kStemRop = 0x00B8074A;  // brush where the source is black, screen where white
// The height of one blit, not a limit on the stem: DrawStem repeats the column for taller ones.
constexpr int kStemHeight = 2000;

// --- Fonts ------------------------------------------------------------------------------------

struct DPI_FONT_LessThan {
  bool operator()(const std::pair<int, int> &a, const std::pair<int, int> &b) const {
    return a < b;  // size first, then dots per inch
  }
};

// Kept for the process and never destroyed: the GDI's own tables may be gone by the time
// static destructors run.
class DPIFontMap {
 public:
  // Returns a reference into the map. Nothing is erased and std::map does not move its nodes, so a
  // caller may hold the reference while a nested call, such as measuring inside DrawNumberLabel,
  // adds another entry.
  const DPI_FONT &Get(HDC dc, int size, int dpi) {
    auto found = m_fonts.find({size, dpi});
    if (found != m_fonts.end()) return found->second;
    DPI_FONT entry;
    entry.fontSize = size;
    entry.dpi = dpi;
    // GDI counts angles in tenths of a degree, so 900 is a quarter turn, for text running upward.
    entry.vertical = ZEL::CreateShellDlgFontForDC(dc, size, 900);
    entry.verticalHeight = HeightOf(entry.vertical);
    entry.horizontal = ZEL::CreateShellDlgFontForDC(dc, size, 0);
    entry.horizontalHeight = HeightOf(entry.horizontal);
    return m_fonts.emplace(std::make_pair(size, dpi), entry).first->second;
  }

 private:
  static int HeightOf(HFONT font) {
    LOGFONTW lf{};
    if (!font || !GetObjectW(font, sizeof lf, &lf)) return 0;
    // lfHeight is negative when it gives the character height rather than the cell height; only
    // the size matters here. A font that could not be made counts as 0.
    return std::abs(int(lf.lfHeight));
  }
  std::map<std::pair<int, int>, DPI_FONT, DPI_FONT_LessThan> m_fonts;
};

DPIFontMap &Fonts() {
  static DPIFontMap *map = new DPIFontMap;
  return *map;
}

int FontSize() {
  const owl::TApplication *app = owl::GetApplicationObject();
  // The low ten bits of a LANGID are the primary language, so regional variants match: 0x0411
  // gives 0x11 and size 12, 0x0804 gives 0x04 and size 12, 0x0409 gives 0x09 and size 10.
  const LANGID primary = (app ? app->GetLangId() : GetUserDefaultUILanguage()) & 0x3FF;
  return primary == 0x04 || primary == 0x11 ? 12 : 10;
}

// Half the width of the number box measured last, rounded up; 0 until MeasureNumberLabel has run.
// It is shared by all comments, so it has to be read right after the measurement it belongs to.
int HalfBox = 0;

HDC ReferenceOf(HDC target, HDC reference) { return reference ? reference : target; }
// Without a DC the usual 96 is assumed; the lower bound of 1 keeps the result usable as a scale.
int DpiOf(HDC dc) { return dc ? std::max(1, GetDeviceCaps(dc, LOGPIXELSX)) : 96; }

// The target is its own reference and a raster display.
bool OwnRasterDisplay(HDC target, HDC reference) {
  return (!reference || reference == target) && GetDeviceCaps(target, TECHNOLOGY) == DT_RASDISPLAY;
}

// --- Stem bitmap ------------------------------------------------------------------------------

// Made once and kept for the process, as the fonts are.
struct StemBitmap {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
};
StemBitmap g_stem;
bool g_stemMade = false;

void InitStemBitmap() {
  if (g_stemMade) return;
  g_stemMade = true;
  g_stem.bitmap = CreateBitmap(1, kStemHeight, 1, 1, nullptr);
  g_stem.dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(g_stem.dc, g_stem.bitmap);
  const RECT all{0, 0, 1, kStemHeight};
  FillRect(g_stem.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ oldPen = SelectObject(g_stem.dc, GetStockObject(BLACK_PEN));
  MoveToEx(g_stem.dc, 0, 0, nullptr);
  // LineTo leaves out its end point, so this covers rows 0 to 1999, the whole column. All of it is
  // black, and kStemRop therefore paints the brush on every row.
  LineTo(g_stem.dc, 0, kStemHeight);
  SelectObject(g_stem.dc, oldPen);
  // The bitmap is taken out of the DC again; DrawStem selects it for the time of its blits.
  SelectObject(g_stem.dc, old);
}

AnimationSleep g_sleep = [](DWORD ms) { ::Sleep(ms); };

ZEL::String NumberText(ZELTrevoComment &comment) {
  const std::u16string digits = [n = comment.Number()] {
    // The digits are plain ASCII, so widening them one by one gives valid UTF-16.
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }();
  return ZEL::String(digits.c_str());
}

// The number box: a flat push-button face with the number, inverted when highlighted.
RECT DrawNumberLabel(ZELTrevoComment &comment, HDC target, HDC reference, int x, int b,
                     bool highlighted) {
  InitStemBitmap();
  comment.SetHighlighted(highlighted);
  const ZEL::String text = NumberText(comment);
  const DPI_FONT &fonts = GetDPIFonts(target, DpiOf(ReferenceOf(target, reference)));
  HGDIOBJ oldFont = SelectObject(target, fonts.horizontal);
  const UINT oldAlign = SetTextAlign(target, TA_CENTER);
  const SIZE size = MeasureNumberLabel(target, reference, text);
  RECT rect;
  // With a width of 27 and x at 100 the box runs from 87 to 114: the half is rounded down on the
  // left, and HalfBox, rounded up to 14, gives the right edge.
  rect.left = x - size.cx / 2;
  rect.right = rect.left + size.cx;
  rect.bottom = b - 1;
  rect.top = b - 1 - size.cy;
  const COLORREF oldText = SetTextColor(target, RGB(0, 0, 0));
  const int oldMode = SetBkMode(target, TRANSPARENT);
  // DFCS_ADJUSTRECT shrinks the rectangle it is given to the inside of the button. A copy is
  // passed, so that rect keeps the outer size for the return value while text and inversion stay
  // inside the frame.
  RECT face = rect;
  DrawFrameControl(target, &face, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | DFCS_FLAT);
  // ETO_OPAQUE fills the face with the target's background colour even though the background mode
  // is transparent.
  ExtTextOutW(target, x + 1, rect.top, ETO_CLIPPED | ETO_OPAQUE, &face, text.c_str(),
              UINT(text.length()), nullptr);
  SetBkMode(target, oldMode);
  SetTextColor(target, oldText);
  SelectObject(target, oldFont);
  SetTextAlign(target, oldAlign);
  if (highlighted) InvertRect(target, &face);
  // The returned box reaches down to b, one row below the drawn face. Its height is thus the
  // distance from b to the box top: with b at 200 and a text height of 15 the top is 184 and the
  // height 16, which DrawComment subtracts to end the stem at 184.
  rect.bottom = b;
  return rect;
}

// The text running upward from the label line at bottom, left of the stem at x.
void DrawCommentText(HDC target, HDC reference, const ZEL::String &text, int x, int top,
                     int bottom, DWORD flags) {
  InitStemBitmap();
  // The right edge is the stem's x, so the text cannot paint over the stem, and text too long for
  // the space is cut at the top.
  const RECT clip{0, top, x, bottom};
  const bool dark = flags & CommentDraw::kDark;
  const int oldMode = SetBkMode(target, OPAQUE);
  const COLORREF oldBk = SetBkColor(target, dark ? RGB(0, 0, 0) : RGB(255, 255, 255));
  const COLORREF oldText = SetTextColor(target, dark ? RGB(255, 255, 255) : RGB(0, 0, 0));
  const DPI_FONT &fonts = GetDPIFonts(target, DpiOf(ReferenceOf(target, reference)));
  HGDIOBJ oldFont = SelectObject(target, fonts.vertical);
  const UINT oldAlign = SetTextAlign(target, TA_LEFT | TA_BOTTOM);
  ExtTextOutW(target, x, bottom, ETO_CLIPPED, &clip, text.c_str(), UINT(text.length()), nullptr);
  SetTextAlign(target, oldAlign);
  SelectObject(target, oldFont);
  SetTextColor(target, oldText);
  SetBkColor(target, oldBk);
  SetBkMode(target, oldMode);
}

// The stem from (x, top) down to end: a blit of the stem column on a raster display that is
// its own reference (in pieces, the column being 2000 pixels high), else a 0.3 mm line.
void DrawStem(HDC target, HDC reference, int x, int top, int end, bool dark) {
  if (end <= top) return;
  if (OwnRasterDisplay(target, reference)) {
    InitStemBitmap();
    HGDIOBJ oldBrush =
        SelectObject(target, GetStockObject(dark ? WHITE_BRUSH : LTGRAY_BRUSH));
    // A monochrome source takes the text colour for its black and the background for its white.
    const COLORREF oldText = SetTextColor(target, RGB(0, 0, 0));
    const COLORREF oldBk = SetBkColor(target, RGB(255, 255, 255));
    HGDIOBJ oldBitmap = SelectObject(g_stem.dc, g_stem.bitmap);
    // A stem of 4500 pixels takes three blits of 2000, 2000 and 500. Each starts at source row 0,
    // since the column is the same all the way down.
    for (int y = top; y < end; y += kStemHeight)
      BitBlt(target, x, y, 1, std::min(kStemHeight, end - y), g_stem.dc, 0, 0, kStemRop);
    SelectObject(g_stem.dc, oldBitmap);
    SetBkColor(target, oldBk);
    SetTextColor(target, oldText);
    SelectObject(target, oldBrush);
    return;
  }
  // Pixels per millimetre times 0.3, rounded: 4960 pixels over 210 mm is about 23.6, giving 7
  // pixels. A device that reports no size gets a width of 1.
  const int horzSize = GetDeviceCaps(target, HORZSIZE);
  const int width =
      horzSize > 0 ? int(double(GetDeviceCaps(target, HORZRES)) / horzSize * 0.3 + 0.5) : 1;
  LOGBRUSH brush{BS_SOLID, kLightGrey, 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, std::max(1, width), &brush, 0, nullptr);
  HGDIOBJ oldPen = SelectObject(target, pen);
  MoveToEx(target, x, top, nullptr);
  LineTo(target, x, end);
  SelectObject(target, oldPen);
  DeleteObject(pen);
}

// The active mark, 8 pixels wide and high and centred on x: x 100 and top 20 give 96 to 104 by 20
// to 28. Drawing, hit testing and flashing all use it, so they agree.
RECT Square(const CommentDrawRequest &request) {
  return RECT{request.x - 4, request.top, request.x + 4, request.top + 8};
}

RECT Grown(RECT r, int by) {
  InflateRect(&r, by, by);
  return r;
}

// Shown normal or maximised.
bool ShownNormally(HWND window) {
  WINDOWPLACEMENT placement{};
  // Windows requires the structure's length to be set before the call.
  placement.length = sizeof placement;
  return GetWindowPlacement(window, &placement) &&
         (placement.showCmd == SW_SHOWNORMAL || placement.showCmd == SW_SHOWMAXIMIZED);
}

// The window itself or its nearest ancestor with a sizing frame.
HWND FramedWindow(HWND window) {
  for (HWND w = window; w; w = GetParent(w)) {
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    if (!GetWindowInfo(w, &info)) return nullptr;
    if (info.dwStyle & WS_THICKFRAME) return w;
  }
  return nullptr;
}

class GdiCommentPainter final : public CommentPainter {
 public:
  HRESULT DrawComment(ZELTrevoComment &comment, HDC target, HDC reference,
                      const CommentDrawRequest &request, CommentDrawResult *result) override {
    if (!target) return E_INVALIDARG;
    const DWORD flags = request.flags;
    const bool dark = flags & CommentDraw::kDark;
    const int oldRop = SetROP2(target, R2_COPYPEN);
    HGDIOBJ oldPen = SelectObject(target, GetStockObject(BLACK_PEN));
    // Only the active branch changes the brush, but it is saved here so that one restore at the
    // end serves both cases.
    HGDIOBJ oldBrush = GetCurrentObject(target, OBJ_BRUSH);
    const bool highlighted = flags & CommentDraw::kHighlight;
    comment.SetHighlighted(highlighted);
    RECT box{};
    if (flags & CommentDraw::kBox)
      box = DrawNumberLabel(comment, target, reference, request.x, request.bottom, highlighted);
    // Stacked comments get their label row from the caller. Otherwise the stem ends at the top of
    // the box just drawn, or at request.bottom when no box was asked for, as box is then empty.
    // The box must therefore be drawn before the text and the stem.
    const INT32 stemEnd = flags & CommentDraw::kStacked ? request.labelRow
                                                        : request.bottom - (box.bottom - box.top);
    // Both must agree: the comment's own setting to show its text and the request to draw it.
    if ((comment.Flags() & CommentFlags::kTextShown) && (flags & CommentDraw::kText))
      DrawCommentText(target, reference, comment.Text(), request.x, request.top, stemEnd - 1,
                      flags);
    if (flags & CommentDraw::kStem)
      DrawStem(target, reference, request.x, request.top, stemEnd, dark);
    // Drawn after the stem so that it covers the stem's upper end; the outline contrasts with the
    // fill in both the dark and the light scheme.
    if (flags & CommentDraw::kActive) {
      SelectObject(target, GetStockObject(dark ? BLACK_PEN : WHITE_PEN));
      SelectObject(target, GetStockObject(dark ? WHITE_BRUSH : BLACK_BRUSH));
      const RECT s = Square(request);
      Rectangle(target, s.left, s.top, s.right, s.bottom);
    }
    SelectObject(target, oldPen);
    SelectObject(target, oldBrush);
    SetROP2(target, oldRop);
    comment.SetLabelTop(stemEnd);
    // The caller sets size before the call; a smaller structure is left untouched.
    if (result && result->size >= sizeof(CommentDrawResult)) {
      result->labelRow = comment.LabelTop();
      // HalfBox is current here because, with kBox set, DrawNumberLabel has just measured this
      // comment's number.
      result->labelRight = request.x + (flags & CommentDraw::kBox ? HalfBox : 0);
    }
    return S_OK;
  }

  HRESULT HitTestComment(ZELTrevoComment &comment, HDC dc, const CommentDrawRequest &request,
                         POINT point, INT32 *where) override {
    // The parts are bits and can both be set when the square overlaps the box. A point on neither
    // gives 0 and S_FALSE, which SUCCEEDED does not tell from a hit.
    INT32 part = 0;
    const RECT box = GetLabelRect(comment, dc, dc, request);
    if (PtInRect(&box, point)) part |= CommentDraw::kHitBox;
    if (request.flags & CommentDraw::kActive) {
      const RECT s = Square(request);
      if (PtInRect(&s, point)) part |= CommentDraw::kHitSquare;
    }
    *where = part;
    return part ? S_OK : S_FALSE;
  }

  HRESULT DrawEvent(EventCommentBase &comment, HDC target, HDC reference,
                    const CommentDrawRequest &request) override {
    if (!target) return E_INVALIDARG;
    const DWORD flags = request.flags;
    const bool stacked = flags & CommentDraw::kStacked;
    if (comment.Flags() != 0 && (flags & CommentDraw::kEventText) && comment.Text().length()) {
      const DPI_FONT &fonts = GetDPIFonts(target, DpiOf(target));
      const COLORREF oldText = SetTextColor(target, RGB(0, 0, 0));
      HGDIOBJ oldFont = SelectObject(target, fonts.vertical);
      const UINT oldAlign = SetTextAlign(target, TA_LEFT | TA_TOP);
      const int y = stacked ? request.labelRow : request.bottom;
      // With top alignment the turned text starts at its left side, so x moves left by the font
      // height and a gap of 2: x 100 and height 13 give 85.
      TextOutW(target, request.x - fonts.verticalHeight - 2, y - 1, comment.Text().c_str(),
               int(comment.Text().length()));
      SetTextAlign(target, oldAlign);
      SelectObject(target, oldFont);
      SetTextColor(target, oldText);
    }
    DrawMark(comment, target, reference, request);
    return S_OK;
  }

  void CalcMarkRect(EventCommentBase &, HDC dc, HDC reference, const CommentDrawRequest &request,
                    RECT *rect) override {
    // The radius is 3 pixels at 96 dots per inch and grows with the resolution, but does not
    // shrink below that. The extra pixel makes the size odd, so x is the middle column: at 96, x
    // 100 and top 20 give 97 to 104 by 20 to 27.
    const int a = int(std::max(DpiOf(ReferenceOf(dc, reference)) / 96.0, 1.0) * 3);
    *rect = RECT{request.x - a, request.top, request.x + a + 1, request.top + 2 * a + 1};
  }

  HRESULT LabelRect(ZELTrevoComment &comment, HWND window, const CommentDrawRequest &request,
                    RECT *rect) override {
    // The window's DC serves as both target and reference, so the box is measured at screen
    // resolution. It has to be released on the same window.
    HDC dc = GetDC(window);
    if (!dc) return E_FAIL;
    *rect = GetLabelRect(comment, dc, dc, request);
    ReleaseDC(window, dc);
    return S_OK;
  }

  HRESULT MarkRect(EventCommentBase &comment, HWND window, const CommentDrawRequest &request,
                   RECT *rect) override {
    HDC dc = GetDC(window);
    if (!dc) return E_FAIL;
    comment.GetMarkRect(dc, dc, &request, rect);
    ReleaseDC(window, dc);
    return S_OK;
  }

  HRESULT FlashComment(ZELTrevoComment &comment, HWND window, const CommentDrawRequest &request,
                       DWORD milliseconds) override {
    // With nothing visible to point at, skipping the flash counts as success.
    if (!ShownNormally(window)) return S_OK;
    RECT target{};
    if (request.flags & CommentDraw::kActive) {
      target = Square(request);
    } else {
      HRESULT hr = LabelRect(comment, window, request, &target);
      if (FAILED(hr)) return hr;
    }
    // The animation starts 50 pixels outside the target on each side, so the 8-pixel square begins
    // as 108 pixels, and closes in on it.
    const RECT start = Grown(target, 50);
    return comment.AnimateRect(window, &start, &target, milliseconds);
  }

  HRESULT FlashEvent(EventCommentBase &comment, HWND window, const CommentDrawRequest &request,
                     DWORD milliseconds) override {
    if (!ShownNormally(window)) return S_OK;
    RECT target{};
    HRESULT hr = MarkRect(comment, window, request, &target);
    if (FAILED(hr)) return hr;
    const RECT start = Grown(target, 50);
    POINT anchor{request.x, request.top};
    ClientToScreen(window, &anchor);
    // If another window lies over the top of the mark, the flash is skipped, as it would draw
    // attention to the wrong place.
    if (WindowFromPoint(anchor) != window) return S_OK;
    return comment.AnimateEllipse(window, &start, &target, milliseconds);
  }

  HRESULT OpenPopup(TrevoCommentBase &comment, HWND window, IZELString *extra, const RECT &anchor,
                    ICommentPopupWindow **popup) override {
    // The popup is placed in screen coordinates at the middle of the anchor's top edge; the
    // anchor's height is passed along with it.
    POINT at{(anchor.left + anchor.right) / 2, anchor.top};
    ClientToScreen(window, &at);
    CComPtr<ITrevoComment> hold(static_cast<ITrevoCommentEx *>(&comment));
    CComPtr<CommentPopup> made;
    ZEL::String time;
    if (extra) time.AssignInterface(extra);
    // Attach takes over the new object's first reference without adding one. QueryInterface then
    // gives the caller a reference of its own, to be released by the caller.
    made.Attach(new CommentPopup(window, at, hold, time, anchor.bottom - anchor.top));
    if (popup) made->QueryInterface(IID_ICommentPopupWindow, reinterpret_cast<void **>(popup));
    return S_OK;
  }

  // Draws ten shrinking outlines on the framed window and removes each before the next. It blocks
  // the calling thread for about milliseconds + 50: 500 means ten pauses of 50 after the first 50.
  // The rectangles are in client coordinates of window, and from should enclose to.
  HRESULT Animate(HWND window, DWORD mode, const RECT &from, const RECT &to,
                  DWORD milliseconds) override {
    if (!IsWindowVisible(window) || IsIconic(window)) return S_OK;
    const DWORD pause = milliseconds / 10;
    // GDI batches its calls; without a flush before each pause a step might not reach the screen
    // in time to be seen.
    GdiFlush();
    g_sleep(50);
    HWND framed = FramedWindow(window);
    if (!framed || !IsWindowVisible(framed) || IsIconic(framed)) return S_OK;
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    GetWindowInfo(framed, &info);
    // A window DC has its origin at the outer corner of the frame, not at the client area; this is
    // the distance between the two.
    const POINT offset{info.rcClient.left - info.rcWindow.left,
                       info.rcClient.top - info.rcWindow.top};
    auto mapped = [&](RECT r) {
      // Goes from the client area of window to that of the framed window, then to window DC
      // coordinates. If both are the same window and its client area starts at (8, 31), the point
      // (10, 10) becomes (18, 41).
      MapWindowPoints(window, framed, reinterpret_cast<POINT *>(&r), 2);
      OffsetRect(&r, offset.x, offset.y);
      return r;
    };
    HDC dc = GetWindowDC(framed);
    if (!dc) return S_OK;
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // R2_NOT inverts what is on the screen, so drawing the same polyline a second time removes it.
    const int oldRop = SetROP2(dc, R2_NOT);
    const RECT first = mapped(from);
    // At least one pixel each way, so that an empty start rectangle still gives a usable bitmap.
    const int keptW = std::max<LONG>(1, first.right - first.left);
    const int keptH = std::max<LONG>(1, first.bottom - first.top);
    HDC keptDC = CreateCompatibleDC(dc);
    HBITMAP kept = CreateCompatibleBitmap(dc, keptW, keptH);
    HGDIOBJ oldKept = SelectObject(keptDC, kept);
    const bool ellipse = mode == CommentDraw::kAnimateEllipse;
    for (int i = 0; i < 10; ++i) {
      const double f = i / 10.0;
      // Moves an edge by tenths of the way: from 50 to 100 it takes 50, 55 and so on up to 95. The
      // last step stops short of the target.
      auto step = [f](LONG a, LONG b) { return a + LONG((b - a) * f); };
      const RECT r = mapped(RECT{step(from.left, to.left), step(from.top, to.top),
                                 step(from.right, to.right), step(from.bottom, to.bottom)});
      // The screen under the largest rectangle is saved before the first outline is drawn; saved
      // later, it would contain the outline itself.
      if (i == 0) BitBlt(keptDC, 0, 0, keptW, keptH, dc, r.left, r.top, SRCCOPY);
      const POINT edge[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom},
                             {r.left, r.bottom}, {r.left, r.top}};
      if (ellipse)
        Ellipse(dc, r.left + 1, r.top, r.right, r.bottom);
      else
        Polyline(dc, edge, 5);
      GdiFlush();
      g_sleep(pause);
      // The ellipse is removed by copying the saved pixels back. The saved bitmap starts at the
      // first rectangle, so the source position is the offset from it; that works as long as each
      // step lies inside the first.
      if (ellipse)
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, keptDC,
               r.left - first.left, r.top - first.top, SRCCOPY);
      else
        Polyline(dc, edge, 5);
      GdiFlush();
    }
    // A bitmap or pen must be out of its DC before it is deleted, hence the order of the clean-up.
    SelectObject(keptDC, oldKept);
    DeleteObject(kept);
    DeleteDC(keptDC);
    SetROP2(dc, oldRop);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    ReleaseDC(framed, dc);
    return S_OK;
  }

 private:
  // The dotted stem (when asked for) and the filled circle.
  static void DrawMark(EventCommentBase &comment, HDC target, HDC reference,
                       const CommentDrawRequest &request) {
    const DWORD flags = request.flags;
    INT32 stemEnd = request.bottom;
    // A label row of 0 or less counts as not given, and the stem then runs to the bottom of the
    // request.
    if ((flags & CommentDraw::kStacked) && request.labelRow > 0) stemEnd = request.labelRow;
    if (flags & (CommentDraw::kEventStem | CommentDraw::kEventStem2)) {
      // The width is cut to whole pixels: 1 at 96 and 144 dots per inch, 2 at 192.
      const int width = int(std::max(DpiOf(ReferenceOf(target, reference)) / 96.0, 1.0));
      // PS_ALTERNATE sets every other pixel, which suits direct drawing on a display; other
      // targets get geometric dots that scale with the width.
      const bool alternate = (!reference || reference == target) &&
                             (GetDeviceCaps(target, TECHNOLOGY) & 1);
      LOGBRUSH brush{BS_SOLID, kLightGrey, 0};
      HPEN pen = ExtCreatePen(alternate ? PS_ALTERNATE : PS_GEOMETRIC | PS_DOT, width, &brush, 0,
                              nullptr);
      HGDIOBJ oldPen = SelectObject(target, pen);
      MoveToEx(target, request.x, request.top, nullptr);
      LineTo(target, request.x, stemEnd);
      SelectObject(target, oldPen);
      DeleteObject(pen);
    }
    const bool highlighted = flags & CommentDraw::kHighlight;
    comment.SetHighlighted(highlighted);
    HGDIOBJ oldPen = SelectObject(target, GetStockObject(BLACK_PEN));
    RECT mark{};
    // Rectangle and fill colour are asked of the comment itself, so kinds of event can differ in
    // mark. The circle comes after the stem and covers its top.
    comment.GetMarkRect(target, reference, &request, &mark);
    HBRUSH fill = CreateSolidBrush(comment.GetMarkColour(highlighted));
    HGDIOBJ oldBrush = SelectObject(target, fill);
    Ellipse(target, mark.left, mark.top, mark.right, mark.bottom);
    SelectObject(target, oldBrush);
    SelectObject(target, oldPen);
    DeleteObject(fill);
  }
};

}  // namespace

const DPI_FONT &GetDPIFonts(HDC dc, int dpi) { return Fonts().Get(dc, FontSize(), dpi); }

SIZE MeasureNumberLabel(HDC target, HDC reference, const ZEL::String &text) {
  // Numbers of one or two digits are measured as "999", so their boxes are equally wide: 7 and 42
  // get the same box, 1234 a wider one.
  const ZEL::String shown = text.length() < 3 ? ZEL::String(u"999") : text;
  const DPI_FONT &fonts = GetDPIFonts(target, DpiOf(ReferenceOf(target, reference)));
  HGDIOBJ oldFont = SelectObject(target, fonts.horizontal);
  SIZE size{0, 0};
  GetTextExtentPoint32W(target, shown.c_str(), int(shown.length()), &size);
  SelectObject(target, oldFont);
  // Room for the button frame and a margin, 3 pixels on each side of the text.
  size.cx += 6;
  HalfBox = (size.cx + 1) / 2;
  return size;
}

int HalfBoxWidth() { return HalfBox; }

// Repeats the geometry of DrawNumberLabel without drawing, so the two must change together.
// Measuring also updates HalfBox.
RECT GetLabelRect(ZELTrevoComment &comment, HDC dc, HDC reference,
                  const CommentDrawRequest &request) {
  const SIZE size = MeasureNumberLabel(dc, reference, NumberText(comment));
  RECT r;
  r.left = request.x - size.cx / 2;
  r.right = r.left + size.cx;
  r.bottom = request.bottom - 1;
  r.top = r.bottom - size.cy;
  return r;
}

// Returns the function in use before, so that a caller can put it back; null restores the real
// Sleep.
AnimationSleep SetAnimationSleep(AnimationSleep sleep) {
  AnimationSleep previous = g_sleep;
  g_sleep = sleep ? sleep : [](DWORD ms) { ::Sleep(ms); };
  return previous;
}

// The one painter is made on first use and lives until the process ends, so the pointer that
// InstallCommentPainter registers stays valid.
CommentPainter &Painter() {
  static GdiCommentPainter painter;
  return painter;
}

void InstallCommentPainter() { SetCommentPainter(&Painter()); }

}  // namespace TrevoComment
