/*
 * Shows one comment in a small popup beside its label. The constructor does the whole layout: it
 * measures two fonts, sizes the label and text rectangles, takes the window size from their union,
 * then creates, places and shows the window. WndProc finds the object through the window's user
 * data and hands WM_PAINT to Paint. Paint uses the fonts and rectangles fixed at construction but
 * asks the comment for its text anew, so a text changed since then is drawn in the old layout.
 */
#include "analysis/comments/commentpopup.h"

#include <algorithm>

#include "framework/application.h"
#include "platform/kernel/module.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/win/win.h"

namespace TrevoComment {

namespace {

constexpr int kMaxLines = 7;
constexpr int kCharsPerLine = 40;
constexpr ULONG kMaxTimeLine = 31;
constexpr DWORD kLabelFlags = 0x08200000;

// The static registers the class once per process; later calls return the same atom and ignore
// their proc.
ATOM RegisterPopupClass(WNDPROC proc) {
  static const ATOM atom = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    wc.lpszClassName = CommentPopup::ClassName();
    return RegisterClassExW(&wc);
  }();
  return atom;
}

struct Metrics {
  int averageWidth = 0;
  int lineHeight = 0;
};

// Puts the old font back before returning, because a font still selected into a DC cannot be
// deleted.
Metrics Measure(HDC dc, HFONT font) {
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  return {int(tm.tmAveCharWidth), int(tm.tmHeight + tm.tmExternalLeading)};
}

}  // namespace

CommentPopup::CommentPopup(HWND parent, POINT anchor, ITrevoComment *comment,
                           const ZEL::String &timeText, int labelHeight)
    : m_timeText(timeText), m_comment(comment), m_anchor(anchor), m_labelHeight(labelHeight) {
  owl::TGadgetWindowFont2 base;
  LOGFONTW lf{};
  GetObjectW(base.GetHandle(), sizeof lf, &lf);
  m_font = CreateFontIndirectW(&lf);
  // Only the weight differs, so both fonts share face and height; base serves just as the source
  // of their description.
  lf.lfWeight = 700;
  m_boldFont = CreateFontIndirectW(&lf);

  HDC screen = GetDC(nullptr);
  const Metrics normal = Measure(screen, m_font);
  const Metrics bold = Measure(screen, m_boldFont);
  ReleaseDC(nullptr, screen);
  const int cw = normal.averageWidth, lh = normal.lineHeight;

  m_labelArea = RECT{0, 0, 8 * cw, lh};
  ZEL::String text;
  if (m_comment) {
    IZELString *t = nullptr;
    m_comment->GetComment(nullptr, nullptr, nullptr, &t);
    text.Attach(t);
  }
  // An estimate from the character count, not a measured wrap: 95 characters give 95 / 40 + 1 = 3
  // lines, an empty text 1, and 240 or more the limit of 7.
  const int lines = std::min(int(text.length()) / kCharsPerLine + 1, kMaxLines);
  m_textRect = RECT{0, lh + 7, kCharsPerLine * cw, lh + 7 + lines * lh};
  RECT outer{};
  UnionRect(&outer, &m_labelArea, &m_textRect);
  // A margin of 7 on each side. The rectangles start at 0, so they are shifted by it below to
  // become client coordinates.
  InflateRect(&outer, 7, 7);
  const int w = outer.right - outer.left, h = outer.bottom - outer.top;
  OffsetRect(&m_labelArea, 9, 7);
  OffsetRect(&m_textRect, 7, 7);
  m_timePosition = POINT{m_labelArea.right + 2 * bold.averageWidth, m_labelArea.top};

  RegisterPopupClass(&CommentPopup::WndProc);
  m_hwnd = CreateWindowExW(0, ClassName(), u"", kStyle, anchor.x, anchor.y - h, w, h, parent,
                           nullptr, GetModuleHandleW(nullptr), this);
  if (!m_hwnd) return;
  SetupWindow();
  // The window is created hidden and already placed by now, so it never appears at its provisional
  // position; SW_SHOWNOACTIVATE leaves the activation where it was.
  if (VEK::IsApplicationVisible()) ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
}

CommentPopup::~CommentPopup() {
  // The window may already be gone, since an owner takes its owned popups with it. Clearing the
  // user data first keeps messages sent during destruction away from this object.
  if (m_hwnd && IsWindow(m_hwnd)) {
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
  }
  DeleteObject(m_font);
  DeleteObject(m_boldFont);
}

STDMETHODIMP CommentPopup::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<ICommentPopupWindow>(this, iid, object);
}

STDMETHODIMP CommentPopup::GetComment(ITrevoComment **comment) {
  if (!comment) return E_INVALIDARG;
  *comment = m_comment;
  if (m_comment) m_comment->AddRef();
  return S_OK;
}

STDMETHODIMP CommentPopup::Redraw() {
  if (m_hwnd) {
    InvalidateRect(m_hwnd, nullptr, TRUE);
    // Paints before returning instead of waiting for the message loop.
    UpdateWindow(m_hwnd);
  }
  return S_OK;
}

// Within the work area of the monitor nearest the anchor, 10 pixels from its right edge;
// below the label when there is no room above it.
void CommentPopup::SetupWindow() {
  RECT window{};
  GetWindowRect(m_hwnd, &window);
  const int w = window.right - window.left, h = window.bottom - window.top;
  RECT work{};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (HMONITOR monitor = MonitorFromPoint(m_anchor, MONITOR_DEFAULTTONEAREST);
      monitor && GetMonitorInfoW(monitor, &info))
    work = info.rcWork;
  else
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = std::min<int>(work.right - w - 10, m_anchor.x);
  int y = m_anchor.y - h;
  // With the anchor at y = 60 and a height of 80, y would be -20, so the popup goes to 60 +
  // m_labelHeight.
  if (y < 10) y = m_anchor.y + m_labelHeight;
  SetWindowPos(m_hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

ZEL::String CommentPopup::TimeLine() const {
  std::u16string line = u"t = ";
  line.append(m_timeText.c_str(), std::min(m_timeText.length(), kMaxTimeLine));
  // The prefix counts towards the limit, which leaves 27 characters for the time text.
  line.resize(std::min<size_t>(line.size(), kMaxTimeLine));
  return ZEL::String(line.c_str());
}

void CommentPopup::Paint(HDC dc) {
  ZEL::String text;
  if (m_comment) {
    IZELString *t = nullptr;
    m_comment->GetComment(nullptr, nullptr, nullptr, &t);
    text.Attach(t);
  }
  HGDIOBJ oldFont = SelectObject(dc, m_font);
  const COLORREF oldBk = SetBkColor(dc, GetSysColor(COLOR_INFOBK));
  const COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  const UINT oldAlign = SetTextAlign(dc, TA_CENTER);
  if (m_comment) {
    CommentDrawRequest request;
    request.x = (m_labelArea.left + m_labelArea.right) / 2;
    request.top = 3;
    request.bottom = m_labelArea.bottom + 3;
    request.labelRow = 0;
    request.flags = kLabelFlags;
    m_comment->Draw(dc, dc, &request, nullptr, nullptr);
  }
  // DrawTextW needs left and top alignment, and TextOutW below takes its point as the top left
  // corner.
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  const ZEL::String line = TimeLine();
  SelectObject(dc, m_boldFont);
  TextOutW(dc, m_timePosition.x, m_timePosition.y, line.c_str(), int(line.length()));
  SelectObject(dc, m_font);
  RECT body = m_textRect;
  DrawTextW(dc, text.c_str(), int(text.length()), &body, DT_WORDBREAK);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
  SelectObject(dc, oldFont);
}

LRESULT CommentPopup::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto *cs = reinterpret_cast<CREATESTRUCTW *>(lp);
    // Messages that arrive before WM_NCCREATE find a null pointer and take the default path.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto *self = reinterpret_cast<CommentPopup *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_PAINT && self) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    self->Paint(dc);
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace TrevoComment
