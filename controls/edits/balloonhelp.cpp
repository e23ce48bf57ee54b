/*
 * Draws and runs a balloon tip: a popup window whose tail points at an anchor and which holds an
 * icon, a close button, a title, a text and a link. Show stores the content, creates the window
 * and calls Reposition, which measures through DrawHeader and DrawContent, places the tail and
 * shapes the window. Painting runs the same two functions with draw set, so measured and drawn
 * layout follow one path. They also leave closeSize and linkRect behind for the mouse handlers.
 * Messages enter through ProcessWindowMessage, which turns to the classic look after a theme
 * failure, and Hide ends the balloon by posting WM_CLOSE.
 */
#include "controls/edits/balloonhelp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/ui/monitordpi.h"
#include "controls/ui/uxtheme.h"
#include "platform/controls/commctrl.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/loaders.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/region.h"
#include "platform/gdi/text.h"
#include "platform/kernel/shell.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "utility/guards.h"
#include "utility/xzel.h"

namespace WTL {

namespace {

constexpr HRESULT kThemeError = static_cast<HRESULT>(0xA0048210);
constexpr int TTP_BALLOON = 3, TTP_BALLOONTITLE = 4, TTP_CLOSE = 5;
constexpr int TEXT_HYPERLINKTEXT = 6;
// The title stays on one line while the body wraps. DT_NOPREFIX in both shows an "&" as itself
// instead of underlining the next letter.
constexpr UINT kTitleFormat = DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX;
constexpr UINT kBodyFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;

[[noreturn]] void ThemeFailure(const char16_t *text) { throw XZEL(ZEL::String(text), kThemeError); }

// Centre wins if both bits are set, and 0 means left. The title has its own bits in
// TitleAlignment, so layout 0x420 centres the body (0x20) and puts the title right (0x400).
UINT BodyAlignment(DWORD layout) {
  return layout & 0x20 ? DT_CENTER : layout & 0x40 ? DT_RIGHT : 0;
}
UINT TitleAlignment(DWORD layout) {
  return layout & 0x200 ? DT_CENTER : layout & 0x400 ? DT_RIGHT : 0;
}

// Right and bottom edges are outside, so an empty rectangle contains no point.
bool Inside(const RECT &r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool SystemFlag(UINT action) {
  BOOL on = FALSE;
  return SystemParametersInfoW(action, 0, &on, 0) && on;
}

}  // namespace

bool IsWebAddress(const std::u16string &address) {
  auto starts = [&](const char16_t *scheme) {
    const std::u16string s(scheme);
    if (address.size() <= s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
      char16_t c = address[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != s[i]) return false;
    }
    return true;
  };
  return starts(u"http://") || starts(u"https://");
}

// Opens nothing yet; Get opens the theme data at first use.
BalloonThemeHandle::BalloonThemeHandle(HWND window, const ZEL::String &className)
    : window(window), className(className) {}

BalloonThemeHandle::~BalloonThemeHandle() {
  // Close can throw, and an exception leaving a destructor would end the program.
  try {
    Close();
  } catch (const XZEL &) {
  }
}

// Also reopens after Close, which is how a theme change takes effect without a new object. Throws
// XZEL if the class has no theme data, so callers need a fallback or an outer catch.
HTHEME BalloonThemeHandle::Get() {
  if (!theme) {
    theme = ZELLinkingUtils::UxThemeDLL::OpenThemeData(window, className.c_str());
    if (!theme) {
      ZEL::String message(u"Could not open theme data for the given class: ");
      message += className;
      message += u".";
      throw XZEL(message, kThemeError);
    }
  }
  return theme;
}

void BalloonThemeHandle::Close() {
  if (!theme) return;
  const HRESULT hr = ZELLinkingUtils::UxThemeDLL::CloseThemeData(theme);
  // Cleared before the failure is thrown, so a later Close or the destructor doesn't close the
  // same handle twice.
  theme = nullptr;
  if (FAILED(hr)) ThemeFailure(u"Failed to close theme data.");
}

CBalloonHelp::CBalloonHelp() {
  const ULONGLONG dpi = GetMonitorDpi(nullptr);
  // The larger of the two axes sets the scale, and sizes round up: 120 dpi gives 1.25, hence a
  // margin of 10 and a tail of 25.
  scale = std::max(DpiX(dpi), DpiY(dpi)) / 96.0;
  margin = static_cast<int>(std::ceil(8 * scale));
  tailSize = static_cast<int>(std::ceil(20 * scale));
}

CBalloonHelp::~CBalloonHelp() {
  if (icons) ImageList_Destroy(icons);
  if (region) DeleteObject(region);
  if (titleFont) DeleteObject(titleFont);
  // A body font taken from the stock objects isn't owned and is left alone.
  if (bodyFont && ownsBodyFont) DeleteObject(bodyFont);
}

void CBalloonHelp::OnFinalMessage(HWND) {
  // With this option the object must come from new, and nobody may touch it once its window is
  // gone.
  if (options & DeleteThisOnClose) delete this;
}

COLORREF CBalloonHelp::Colour(DWORD ole) const {
  // A set high bit marks a system colour whose index is the low byte: 0x80000005 asks for index 5.
  // Other values are used as they are.
  return ole & 0x80000000 ? GetSysColor(static_cast<int>(ole & 0xFF)) : ole;
}

// classicOnly is set by ProcessWindowMessage after a theme failure and nothing here clears it, so
// the balloon then stays classic.
bool CBalloonHelp::Themed() const {
  return !classicOnly && ZEL::VisualStylesVersion() && ZELLinkingUtils::UxThemeDLL::IsAppThemed();
}

bool CBalloonHelp::FadesAllowed() const {
  return SystemFlag(SPI_GETTOOLTIPANIMATION) && SystemFlag(SPI_GETTOOLTIPFADE);
}

std::u16string CBalloonHelp::Title() const {
  if (!m_hWnd) return {};
  // The buffer holds 254 characters and the ending zero; a longer title is cut.
  WCHAR buffer[255] = {};
  const int n = GetWindowTextW(m_hWnd, buffer, 255);
  return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
}

// Equal left and right edges mean "not read yet". Reposition resets the cache, because a new
// anchor may lie on another monitor. If the query fails the rectangle stays empty and the next
// call tries again.
const RECT &CBalloonHelp::GetWorkArea() {
  if (workArea.left == workArea.right) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromPoint(anchor, MONITOR_DEFAULTTONEAREST), &info))
      workArea = info.rcWork;
  }
  return workArea;
}

// Numbers the quarter of the work area that holds the anchor: 0 top right, 1 top left, 2 bottom
// left, 3 bottom right. In an area of 1920 by 1040 the middle is (960, 520), so (1900, 1000) gives
// 3. For 0 and 1 the tail is at the top of the balloon, otherwise at the bottom.
int CBalloonHelp::GetQuadrant() {
  const RECT &w = GetWorkArea();
  const int midX = w.left + (w.right - w.left) / 2;
  const int midY = w.top + (w.bottom - w.top) / 2;
  if (anchor.y < midY) return anchor.x < midX ? 1 : 0;
  return anchor.x >= midX ? 3 : 2;
}

// Points at the centre of the window. An invalid window leaves the anchor as it was, and only the
// layout is redone.
void CBalloonHelp::SetAnchorToWindow(HWND window) {
  RECT r{};
  if (window && ::IsWindow(window) && ::GetWindowRect(window, &r))
    anchor = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  Reposition();
}

// The image list takes a copy of the pixels, so the caller keeps the bitmap. Pixels in the mask
// colour become transparent. A null bitmap removes the icon.
void CBalloonHelp::SetIconBitmap(HBITMAP bitmap, COLORREF mask) {
  if (icons) ImageList_Destroy(icons);
  icons = nullptr;
  BITMAP info{};
  if (bitmap && GetObjectW(bitmap, sizeof info, &info)) {
    icons = ImageList_Create(info.bmWidth, info.bmHeight, ILC_COLOR24 | ILC_MASK, 1, 0);
    if (icons && ImageList_AddMasked(icons, bitmap, mask) < 0) {
      ImageList_Destroy(icons);
      icons = nullptr;
    }
  }
  Reposition();
}

// Draws the icon at 32 by 32 over the balloon's background colour, shrinks it to 16 pixels scaled
// by the dpi (24 at 144 dpi), and hands it on with that background as the mask colour. The icon is
// loaded as shared, so it must not be destroyed here.
void CBalloonHelp::SetIconByName(LPCWSTR name) {
  if (icons) ImageList_Destroy(icons);
  icons = nullptr;
  HICON icon =
      name ? static_cast<HICON>(LoadImageW(nullptr, name, IMAGE_ICON, 16, 16, LR_SHARED)) : nullptr;
  if (!icon) {
    Reposition();
    return;
  }
  const COLORREF back = Colour(backgroundColour);
  HDC screen = ::GetDC(nullptr);
  HDC big = CreateCompatibleDC(screen);
  HDC small = CreateCompatibleDC(screen);
  ZEL::GdiObject large(CreateCompatibleBitmap(screen, 32, 32));
  const ULONGLONG dpi = GetMonitorDpi(m_hWnd);
  const int w = 16 * DpiX(dpi) / 96, h = 16 * DpiY(dpi) / 96;
  ZEL::GdiObject scaled(CreateCompatibleBitmap(screen, w, h));
  HGDIOBJ oldBig = SelectObject(big, large.Get());
  HGDIOBJ oldSmall = SelectObject(small, scaled.Get());
  ZEL::GdiObject brush(CreateSolidBrush(back));
  RECT all{0, 0, 32, 32};
  FillRect(big, &all, brush.As<HBRUSH>());
  DrawIconEx(big, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
  SetStretchBltMode(small, HALFTONE);
  StretchBlt(small, 0, 0, w, h, big, 0, 0, 32, 32, SRCCOPY);
  // A bitmap can be selected into only one device context at a time, so scaled must be out of this
  // one before SetIconBitmap passes it to the image list.
  SelectObject(big, oldBig);
  SelectObject(small, oldSmall);
  DeleteDC(big);
  DeleteDC(small);
  ::ReleaseDC(nullptr, screen);
  SetIconBitmap(scaled.As<HBITMAP>(), back);
}

void CBalloonHelp::SetStockIcon(SHSTOCKICONID id) {
  SHSTOCKICONINFO info{};
  info.cbSize = sizeof info;
  if (FAILED(SHGetStockIconInfo(id, SHGSI_ICON, &info))) {
    if (info.hIcon) DestroyIcon(info.hIcon);
    SetIconByName(nullptr);
    return;
  }
  // The stock glyphs are the standard icons by id: load the shared one at the icon size.
  const WORD standard = id == SIID_ERROR     ? qv::gdi::kIdiHand
                        : id == SIID_WARNING ? qv::gdi::kIdiExclamation
                                             : qv::gdi::kIdiAsterisk;
  // The handle from SHGetStockIconInfo belongs to the caller; the standard icon loaded next is
  // shared and doesn't.
  DestroyIcon(info.hIcon);
  SetIconByName(MAKEINTRESOURCEW(standard));
}

// state matters only to the classic drawing; the themed part is drawn in its state 1. A theme
// failure falls through to the classic frame.
void CBalloonHelp::DrawCloseButton(HDC dc, const RECT &r, UINT state) {
  RECT box = r;
  if (Themed() && tooltipTheme) {
    try {
      if (FAILED(ZELLinkingUtils::UxThemeDLL::DrawThemeBackground(tooltipTheme->Get(), dc,
                                                                  TTP_CLOSE, 1, &box)))
        ThemeFailure(u"Error calling UxThemeDLL::DrawThemeBackground().");
      return;
    } catch (const XZEL &) {
    }
  }
  DrawFrameControl(dc, &box, DFC_CAPTION, state);
}

// Measures, and with draw set also paints, the icon, close button and title. client shrinks as the
// icon and button take their sides, and the title gets the rest. size grows alongside: an icon 16
// wide, a button of 14, a margin of 8 and a title of 100 make 16, 30, 38 and then 138; the height
// is that of the tallest item.
void CBalloonHelp::DrawHeader(SIZE &size, HDC dc, bool draw) {
  size = SIZE{0, 0};
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  if (icons && ImageList_GetImageCount(icons) > 0) {
    int w = 0, h = 0;
    ImageList_GetIconSize(icons, &w, &h);
    int x = 0;
    if (layout & IconRight) {
      x = client.right - w;
      client.right -= w + margin;
    } else if (layout & IconLeft) {
      client.left += w + margin;
    }
    size.cx += w;
    size.cy = std::max<LONG>(size.cy, h);
    ImageList_SetBkColor(icons, Colour(backgroundColour));
    if (draw) {
      const ULONGLONG dpi = GetMonitorDpi(m_hWnd);
      ImageList_Draw(icons, 0, dc, x, 2 * DpiY(dpi) / 96, ILD_NORMAL);
    }
  }
  if (options & ShowCloseButton) {
    if (Themed()) {
      // Needed when a layout runs before Show has made the handles or after they were dropped. A
      // failure in this block isn't caught here, unlike those of the title: within a message it
      // reaches ProcessWindowMessage, which repeats the message in the classic look.
      if (!tooltipTheme) tooltipTheme = std::make_unique<BalloonThemeHandle>(m_hWnd, u"TOOLTIP");
      SIZE s{};
      if (FAILED(ZELLinkingUtils::UxThemeDLL::GetThemePartSize(tooltipTheme->Get(), dc, TTP_CLOSE,
                                                               1, nullptr, TS_DRAW, &s)))
        ThemeFailure(u"Error calling UxThemeDLL::GetThemePartSize().");
      closeSize = s;
    }
    size.cx += closeSize.cx;
    size.cy = std::max(size.cy, closeSize.cy);
    int left = 0;
    if (layout & CloseLeft) {
      left = client.left;
      client.left += margin + closeSize.cx;
    } else if (layout & CloseRight) {
      left = client.right - closeSize.cx;
      client.right = left - margin;
    }
    if (draw) {
      RECT r{left, 0, left + closeSize.cx, closeSize.cy};
      DrawCloseButton(dc, r, DFCS_CAPTIONCLOSE | DFCS_FLAT);
    }
  }
  const std::u16string title = Title();
  if (!title.empty()) {
    HGDIOBJ old = SelectObject(dc, titleFont);
    // The gap is added only if an icon or button stands beside the title.
    if (size.cx > 0) size.cx += margin;
    const UINT format = kTitleFormat | TitleAlignment(layout);
    RECT measured = client;
    bool done = false;
    if (Themed() && tooltipTheme) {
      try {
        if (FAILED(ZELLinkingUtils::UxThemeDLL::GetThemeTextExtent(
                tooltipTheme->Get(), dc, TTP_BALLOONTITLE, 0, title.c_str(),
                static_cast<int>(title.size()), format, &client, &measured)))
          ThemeFailure(u"Error calling UxThemeDLL::GetThemeTextExtent().");
        done = true;
      } catch (const XZEL &) {
      }
    }
    if (!done) {
      // Starts again from client, because the failed theme call may have changed measured.
      measured = client;
      DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &measured, format | DT_CALCRECT);
    }
    size.cx += measured.right - measured.left;
    size.cy = std::max(size.cy, measured.bottom - measured.top);
    if (draw) {
      bool drawn = false;
      if (Themed() && tooltipTheme) {
        try {
          if (FAILED(ZELLinkingUtils::UxThemeDLL::DrawThemeText(
                  tooltipTheme->Get(), dc, TTP_BALLOONTITLE, 0, title.c_str(),
                  static_cast<int>(title.size()), format, &client)))
            ThemeFailure(u"Error calling UxThemeDLL::DrawThemeText().");
          drawn = true;
        } catch (const XZEL &) {
        }
      }
      if (!drawn) {
        const int mode = SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &client, format);
        SetBkMode(dc, mode);
      }
    }
    SelectObject(dc, old);
  }
}

// Lays out the body from top downwards with the link directly below it. Lines wrap at half the
// work area, rounded up: 960 for a width of 1920. size covers both texts, and is zero if both are
// empty.
void CBalloonHelp::DrawContent(SIZE &size, HDC dc, int top, bool draw) {
  const RECT &work = GetWorkArea();
  const int width = work.right - work.left;
  RECT text{0, top, width - width / 2, top + (work.bottom - work.top)};
  HGDIOBJ old = SelectObject(dc, bodyFont);
  const UINT format = kBodyFormat | BodyAlignment(layout);
  RECT content{0, 0, 0, 0};
  RECT body = text, link = text;
  const bool themed = Themed() && tooltipTheme;
  auto measure = [&](const std::u16string &s, RECT &r, BalloonThemeHandle *theme, int part,
                     int state, bool underline) {
    if (theme) {
      try {
        // r is both the limit and the result, so the limit is passed as a copy.
        RECT bounds = r;
        if (FAILED(ZELLinkingUtils::UxThemeDLL::GetThemeTextExtent(
                theme->Get(), dc, part, state, s.c_str(), static_cast<int>(s.size()), format,
                &bounds, &r)))
          ThemeFailure(u"Error calling UxThemeDLL::GetThemeTextExtent().");
        return;
      } catch (const XZEL &) {
      }
    }
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, format | DT_CALCRECT);
    // Leaves a row for the underline that the classic link drawing adds by hand.
    if (underline) r.bottom += 1;
  };
  if (!bodyText.empty() || !linkText.empty()) {
    measure(bodyText, body, themed ? tooltipTheme.get() : nullptr, TTP_BALLOON, 1, false);
    link.top = body.bottom;
    // The link gets the full height again as its limit; measuring then cuts it down to the text.
    link.bottom = link.top + (work.bottom - work.top);
    if (!linkText.empty()) {
      if (themed && !textTheme)
        textTheme = std::make_unique<BalloonThemeHandle>(m_hWnd, u"TEXTSTYLE");
      measure(linkText, link, themed ? textTheme.get() : nullptr, TEXT_HYPERLINKTEXT, 2, true);
    } else {
      // Collapsed to nothing so that UnionRect ignores it and the size is the body's alone.
      link.bottom = link.top;
      link.right = link.left;
    }
    UnionRect(&content, &body, &link);
  }
  if (draw) {
    // Only drawing updates the rectangle that the mouse handlers test; measuring leaves it alone.
    // Without link text it stays all zero, which they read as "no link".
    linkRect = RECT{0, 0, 0, 0};
    auto paint = [&](const std::u16string &s, RECT r, BalloonThemeHandle *theme, int part,
                     int state) {
      if (theme) {
        try {
          if (FAILED(ZELLinkingUtils::UxThemeDLL::DrawThemeText(
                  theme->Get(), dc, part, state, s.c_str(), static_cast<int>(s.size()), format,
                  &r)))
            ThemeFailure(u"Error calling UxThemeDLL::DrawThemeText().");
          return true;
        } catch (const XZEL &) {
        }
      }
      // Tells the caller to draw the text with DrawTextW instead.
      return false;
    };
    const int mode = SetBkMode(dc, TRANSPARENT);
    if (!paint(bodyText, body, themed ? tooltipTheme.get() : nullptr, TTP_BALLOON, 1))
      DrawTextW(dc, bodyText.c_str(), static_cast<int>(bodyText.size()), &body, format);
    if (!linkText.empty()) {
      linkRect = link;
      if (!paint(linkText, link, themed ? textTheme.get() : nullptr, TEXT_HYPERLINKTEXT, 2)) {
        const COLORREF oldColour = SetTextColor(dc, kLinkColour);
        RECT r = link;
        DrawTextW(dc, linkText.c_str(), static_cast<int>(linkText.size()), &r, format);
        SetTextColor(dc, oldColour);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        ZEL::GdiObject pen(CreatePen(PS_SOLID, 1, kLinkColour));
        HGDIOBJ oldPen = SelectObject(dc, pen.Get());
        MoveToEx(dc, link.left, link.top + tm.tmHeight, nullptr);
        // LineTo leaves out its end point, hence the extra pixel.
        LineTo(dc, link.right + 1, link.top + tm.tmHeight);
        SelectObject(dc, oldPen);
      }
    }
    SetBkMode(dc, mode);
  }
  SelectObject(dc, old);
  size = SIZE{content.right - content.left, content.bottom - content.top};
}

// The size without outer margins and tail. A header of 138 by 16 and content of 200 by 40 with a
// margin of 8 give 200 by 64; minimumWidth can only widen it. Without a window the result is 0 by
// 0.
SIZE CBalloonHelp::GetContentSize() {
  SIZE header{0, 0}, content{0, 0};
  if (!m_hWnd) return header;
  HDC dc = ::GetWindowDC(m_hWnd);
  DrawHeader(header, dc, false);
  DrawContent(content, dc, 0, false);
  ::ReleaseDC(m_hWnd, dc);
  SIZE out{std::max(header.cx, content.cx), header.cy + margin + content.cy};
  if (minimumWidth > 0 && minimumWidth > out.cx) out.cx = minimumWidth;
  return out;
}

void CBalloonHelp::DrawBackground(HDC dc) {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const COLORREF old = SetBkColor(dc, Colour(backgroundColour));
  // An opaque text call with no characters fills the rectangle with the background colour, so no
  // brush is needed.
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

// The header must be drawn first, since its height decides where the content starts. Reposition
// adds up its height with the same margin between them.
void CBalloonHelp::PaintClient(HDC dc) {
  DrawBackground(dc);
  SIZE header{};
  DrawHeader(header, dc, true);
  SIZE content{};
  DrawContent(content, dc, header.cy + margin, true);
}

// Only moves edges inwards, so it works for the screen coordinates of WM_NCCALCSIZE as well as the
// window coordinates of PaintNonClient. With margin 8, tail 20 and the tail on top, a 216 by 100
// window keeps (8, 28) to (208, 92).
void CBalloonHelp::CalcClientRect(RECT &r) {
  r.left += margin;
  r.top += margin;
  r.right -= margin;
  r.bottom -= margin;
  const int q = GetQuadrant();
  if (q == 0 || q == 1)
    r.top += tailSize;
  else
    r.bottom -= tailSize;
  // Keeps a very small window from getting an inverted client area.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
}

// Joins the tail's triangle and the rounded body in window coordinates, so tail and the window's
// size must be final. The caller owns the result.
HRGN CBalloonHelp::BuildRegion() {
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  const int w = window.right - window.left, h = window.bottom - window.top;
  const int q = GetQuadrant();
  RECT body{0, 0, w, h};
  if (q < 2)
    body.top = tailSize;
  else
    body.bottom = h - tailSize;
  ZEL::GdiObject triangle(CreatePolygonRgn(tail, 3, ALTERNATE));
  ZEL::GdiObject rounded(
      CreateRoundRectRgn(body.left, body.top, body.right, body.bottom, 3 * margin, 3 * margin));
  // CombineRgn needs an existing region to write to; its first shape doesn't matter.
  HRGN out = CreateRectRgn(0, 0, 1, 1);
  CombineRgn(out, triangle.As<HRGN>(), rounded.As<HRGN>(), RGN_OR);
  return out;
}

// Measures the content, derives window size and tail, moves the window so that the tip meets the
// anchor, then cuts it to shape. Does nothing before the window exists, so setters may call it at
// any time.
void CBalloonHelp::Reposition() {
  if (!m_hWnd) return;
  workArea = RECT{0, 0, 0, 0};
  HDC dc = ::GetWindowDC(m_hWnd);
  SIZE header{}, content{};
  DrawHeader(header, dc, false);
  DrawContent(content, dc, 0, false);
  ::ReleaseDC(m_hWnd, dc);
  int contentWidth = std::max(header.cx, content.cx);
  if (minimumWidth > 0 && minimumWidth > contentWidth) contentWidth = minimumWidth;
  const int W = contentWidth + 2 * margin;
  const int height = header.cy + margin + content.cy + 2 * margin + tailSize;
  // tail[1] is the tip. Content 200 wide with margin 8 gives W = 216; with T = 20, q4 is 196 / 4 =
  // 49. In quadrant 3 the base then runs from x = 147 to 167 and the tip is at x = 167.
  const int T = tailSize, q4 = (W - T) / 4;
  const int quadrant = GetQuadrant();
  switch (quadrant) {
    case 0:
      tail[0] = {3 * q4, T + 1};
      tail[1] = {T + 3 * q4, 1};
      tail[2] = {T + 3 * q4, T + 1};
      break;
    case 1:
      tail[0] = {T + q4, T + 1};
      tail[1] = {q4, 1};
      tail[2] = {q4, T + 1};
      break;
    case 2:
      tail[0] = {T + q4, height - T - 2};
      tail[1] = {q4, height - 2};
      tail[2] = {q4, height - T - 2};
      break;
    default:
      tail[0] = {3 * q4, height - T - 2};
      tail[1] = {T + 3 * q4, height - 2};
      tail[2] = {T + 3 * q4, height - T - 2};
      break;
  }
  for (POINT &p : tail) p.x = std::clamp<LONG>(p.x, margin, std::max(margin, W - margin));
  const RECT &work = GetWorkArea();
  // Places the window by its tip, then shifts it back into the work area. With the tip at x = 167,
  // W = 216 and an anchor at 1900, x is 1733; 1733 + 216 passes a right edge of 1920, so dx = -29.
  const int x = anchor.x - tail[1].x, y = anchor.y - tail[1].y;
  int dx = 0, dy = 0;
  if (x < work.left)
    dx = work.left - x;
  else if (x + W >= work.right)
    dx = work.right - W - x;
  if (y + T < work.top)
    dy = work.top - T - y;
  else if (y + height - T >= work.bottom)
    dy = work.bottom - height + T - y;
  // Counters the horizontal shift so the tip stays on the anchor: 167 + 29 = 196, and 1704 + 196 =
  // 1900. Without MoveTailWithTip the base stays put and the tail leans; with it the whole
  // triangle slides.
  tail[1].x -= dx;
  if (options & MoveTailWithTip) {
    tail[0].x -= dx;
    tail[2].x -= dx;
  }
  ::MoveWindow(m_hWnd, x + dx, y + dy, W, height, TRUE);
  // Recorded once; later moves don't change the rectangle that CloseOutsideFirstRect tests.
  if (firstWindowRect.left == firstWindowRect.right) ::GetWindowRect(m_hWnd, &firstWindowRect);
  // Must follow MoveWindow, because BuildRegion reads the window's new size.
  HRGN built = BuildRegion();
  if (!region || !EqualRgn(region, built)) {
    if (!region) region = CreateRectRgn(0, 0, 1, 1);
    // SetWindowRgn hands the region to the system, and the handle may not be used afterwards. The
    // copy kept here serves the comparison above and the frame drawing. An unchanged shape is
    // deleted instead, as nobody took it over.
    CombineRgn(region, built, nullptr, RGN_COPY);
    SetWindowRgn(m_hWnd, built, TRUE);
    ++regionChanges;
  } else {
    DeleteObject(built);
  }
  ::UpdateWindow(m_hWnd);
}

// Builds the background and border off screen and copies them in one step. With excludeClient the
// client area is clipped out, so the content already painted there survives; the clip also holds
// for the shadow frames.
void CBalloonHelp::PaintNonClient(HDC dc, bool excludeClient) {
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  const int w = window.right - window.left, h = window.bottom - window.top;
  HDC memory = CreateCompatibleDC(dc);
  ZEL::GdiObject bitmap(CreateCompatibleBitmap(dc, w, h));
  HGDIOBJ old = SelectObject(memory, bitmap.Get());
  RECT all{0, 0, w, h};
  ZEL::GdiObject back(CreateSolidBrush(Colour(backgroundColour)));
  FillRect(memory, &all, back.As<HBRUSH>());
  if (region) {
    ZEL::GdiObject frame(CreateSolidBrush(Colour(textColour)));
    FrameRgn(memory, region, frame.As<HBRUSH>(), 1, 1);
  }
  if (excludeClient) {
    RECT client = all;
    CalcClientRect(client);
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  }
  BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  if ((options & ShowInnerShadow) && region) {
    const COLORREF b = Colour(backgroundColour), t = Colour(textColour);
    auto channel = [](int v) { return static_cast<BYTE>(v % 256); };
    // No channel can exceed 255, since 255 / 3 + 170 is exactly 255. A white background with black
    // text gives light 255 and dark 0 + 2 * 85 = 170.
    const COLORREF light = RGB(channel(GetRValue(b) / 3 + 170), channel(GetGValue(b) / 3 + 170),
                               channel(GetBValue(b) / 3 + 170));
    const COLORREF dark = RGB(channel(GetRValue(t) / 3 + 2 * (GetRValue(b) / 3)),
                              channel(GetGValue(t) / 3 + 2 * (GetGValue(b) / 3)),
                              channel(GetBValue(t) / 3 + 2 * (GetBValue(b) / 3)));
    ZEL::GdiObject lightBrush(CreateSolidBrush(light)), darkBrush(CreateSolidBrush(dark));
    // The three shifts add up to zero. They must, because Reposition compares the region with
    // newly built ones.
    OffsetRgn(region, 1, 1);
    FrameRgn(dc, region, lightBrush.As<HBRUSH>(), 2, 2);
    OffsetRgn(region, -2, -2);
    FrameRgn(dc, region, darkBrush.As<HBRUSH>(), 2, 2);
    OffsetRgn(region, 1, 1);
  }
}

// Also updates a balloon that is already open: then only the title is set on the window, and
// parent and topmost style stay as created. A null anchorPoint keeps the old anchor. Returns 0 if
// the window can't be created.
BOOL CBalloonHelp::Show(HWND parent, LPCWSTR title, LPCWSTR text, const POINT *anchorPoint,
                        DWORD newOptions, LPCWSTR newUrl, int newTimeout, DWORD newLayout) {
  bodyText = text ? text : u"";
  options = newOptions;
  layout = newLayout;
  url = newUrl ? newUrl : u"";
  timeout = newTimeout;
  if (anchorPoint) anchor = *anchorPoint;
  if (!bodyFont) {
    bodyFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // Keeps the destructor from deleting a stock font.
    ownsBodyFont = false;
  }
  if (!titleFont) {
    LOGFONTW lf{};
    GetObjectW(bodyFont, sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    titleFont = CreateFontIndirectW(&lf);
  }
  if (m_hWnd) {
    SetWindowTextW(m_hWnd, title ? title : u"");
  } else {
    const DWORD ex = WS_EX_TOOLWINDOW | (options & ShowTopmost ? WS_EX_TOPMOST : 0);
    if (!Create(parent, nullptr, title ? title : u"", WS_POPUP, ex)) return 0;
  }
  tooltipTheme = std::make_unique<BalloonThemeHandle>(m_hWnd, u"TOOLTIP");
  textTheme = std::make_unique<BalloonThemeHandle>(m_hWnd, u"TEXTSTYLE");
  Reposition();
  // The reference point for IsNearLaunchPoint. The capture then brings in mouse messages from
  // outside the balloon, which closing on mouse movement depends on.
  GetCursorPos(&launchCursor);
  SetCapture(m_hWnd);
  if (timeout) ::SetTimer(m_hWnd, kCloseTimer, static_cast<UINT>(timeout), nullptr);
  if (options & LayOutOnly) return 1;
  bool shown = false;
  if (!(options & NoFadeIn) && FadesAllowed())
    shown = AnimateWindow(m_hWnd, static_cast<DWORD>(fadeTime), AW_BLEND) != FALSE;
  // Also the fallback when the fade fails. SW_SHOWNA shows the window without activating it.
  if (!shown) ::ShowWindow(m_hWnd, SW_SHOWNA);
  ::UpdateWindow(m_hWnd);
  return 1;
}

// The close is posted, not carried out, so the object is still there when Hide returns.
// OnLButtonUp relies on this when it uses linkCallback and url afterwards.
void CBalloonHelp::Hide() {
  if (!m_hWnd) return;
  if (!(options & NoFadeOut) && FadesAllowed())
    AnimateWindow(m_hWnd, static_cast<DWORD>(fadeTime), AW_BLEND | AW_HIDE);
  ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

RECT CBalloonHelp::CloseRect() {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  return RECT{client.right - closeSize.cx, client.top, client.right, client.top + closeSize.cy};
}

// CloseOutsideFirstRect decides alone. Otherwise, with AllowMouseInside, the window widened by the
// tolerance counts as near, stretched up or down to the launch row so the pointer can travel to
// the balloon. Last comes a square around the launch point: with a tolerance of 4, 4 pixels away
// is near and 5 isn't.
bool CBalloonHelp::IsNearLaunchPoint(const POINT &cursor) {
  if (options & CloseOutsideFirstRect)
    return firstWindowRect.left != firstWindowRect.right && Inside(firstWindowRect, cursor);
  if (options & AllowMouseInside) {
    RECT r{};
    ::GetWindowRect(m_hWnd, &r);
    InflateRect(&r, mouseTolerance, mouseTolerance);
    r.top = std::min(r.top, launchCursor.y);
    // Plus one because Inside leaves out the bottom row.
    r.bottom = std::max(r.bottom, launchCursor.y + 1);
    if (Inside(r, cursor)) return true;
  }
  return std::abs(cursor.x - launchCursor.x) <= mouseTolerance &&
         std::abs(cursor.y - launchCursor.y) <= mouseTolerance;
}

void CBalloonHelp::OnMouseMove(POINT client) {
  if (options & CloseOnMouseMove) {
    // The near test works in screen coordinates, so the cursor is read anew instead of using the
    // client point.
    POINT cursor{};
    GetCursorPos(&cursor);
    if (!IsNearLaunchPoint(cursor)) {
      Hide();
      return;
    }
  }
  if (options & ShowCloseButton) {
    const RECT r = CloseRect();
    // Bit 0x200 of closeState records a press that began on the close button. It is taken out
    // while the new look is worked out and put back at the end, because OnLButtonUp tests it.
    const bool pressed = (closeState & 0x200) != 0;
    closeState &= ~0x200u;
    DWORD state;
    if (Inside(r, client)) {
      ::SetTimer(m_hWnd, kHoverTimer, 100, nullptr);
      state = pressed ? (DFCS_HOT | DFCS_PUSHED) : DFCS_HOT;
    } else {
      state = DFCS_FLAT;
    }
    if (state != closeState) {
      HDC dc = ::GetDC(m_hWnd);
      RECT box = r;
      DrawFrameControl(dc, &box, DFC_CAPTION, DFCS_CAPTIONCLOSE | state);
      ::ReleaseDC(m_hWnd, dc);
      closeState = state;
    }
    if (pressed) closeState |= 0x200;
  }
  if (options & ClickableLink) {
    const bool set = linkRect.left || linkRect.top || linkRect.right || linkRect.bottom;
    SetCursor(LoadCursorW(nullptr, set && Inside(linkRect, client) ? IDC_HAND : IDC_ARROW));
  }
}

void CBalloonHelp::OnLButtonDown(POINT client) {
  if (options & CloseOnButtonDown) Hide();
  if ((options & ShowCloseButton) && Inside(CloseRect(), client)) {
    closeState |= 0x200;
    // Brings the button's release here even if it happens outside the close button; OnMouseMove
    // then draws the pressed look.
    SetCapture(m_hWnd);
    OnMouseMove(client);
  }
  const bool set = linkRect.left || linkRect.top || linkRect.right || linkRect.bottom;
  if ((options & ClickableLink) && set && Inside(linkRect, client)) {
    SetCapture(m_hWnd);
    OnMouseMove(client);
  }
}

// Three cases in fixed order. A press that began on the close button closes only if released
// there. Otherwise, if a link was drawn, only a click on it acts and url is ignored. Without a
// link, a click closes the balloon and may open url.
void CBalloonHelp::OnLButtonUp(POINT client) {
  if ((options & ShowCloseButton) && (closeState & 0x200)) {
    // Losing the capture sends WM_CAPTURECHANGED, whose handler draws the button flat and clears
    // closeState.
    ReleaseCapture();
    closeState &= ~0x200u;
    if (Inside(CloseRect(), client)) Hide();
    return;
  }
  const bool set = linkRect.left || linkRect.top || linkRect.right || linkRect.bottom;
  if ((options & ClickableLink) && set) {
    ReleaseCapture();
    if (Inside(linkRect, client)) {
      Hide();
      if (linkCallback) linkCallback();
    }
    return;
  }
  if (!url.empty()) {
    Hide();
    // Only web addresses are opened: a balloon's text must not start programs or files.
    if (IsWebAddress(url))
      ShellExecuteW(nullptr, nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
}

// Frame drawing uses window coordinates and content uses client ones, so the origin moves in
// between: with margin 8 and a tail of 20 on top, by (8, 28), as in CalcClientRect. PaintClient
// fills the background itself, so the erase flag counts only on its own. The origin is restored at
// the end.
void CBalloonHelp::OnPrint(HDC dc, LPARAM flags) {
  POINT origin{};
  GetViewportOrgEx(dc, &origin);
  if (flags & PRF_NONCLIENT) {
    PaintNonClient(dc, false);
    const int top = margin + (GetQuadrant() < 2 ? tailSize : 0);
    SetViewportOrgEx(dc, origin.x + margin, origin.y + top, nullptr);
  }
  if (flags & PRF_CLIENT)
    PaintClient(dc);
  else if (flags & PRF_ERASEBKGND)
    DrawBackground(dc);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

// The handles are closed but the objects stay; Get opens the new theme at the next drawing.
void CBalloonHelp::OnThemeChanged() {
  if (tooltipTheme) tooltipTheme->Close();
  if (textTheme) textTheme->Close();
}

// Keeps exceptions from passing through the system's window procedure call. After a theme failure
// the same message runs a second time, so a handler may be entered twice for one message. If that
// fails too, the message counts as handled with result 0.
BOOL CBalloonHelp::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam,
                                        LRESULT &result, DWORD) {
  try {
    return Dispatch(msg, wParam, lParam, result);
  } catch (const XZEL &) {
    // A theme failure inside a message: drop the theme handles and use the classic look.
    tooltipTheme.reset();
    textTheme.reset();
    classicOnly = true;
    try {
      return Dispatch(msg, wParam, lParam, result);
    } catch (...) {
      result = 0;
      return TRUE;
    }
  } catch (...) {
    result = 0;
    return TRUE;
  }
}

BOOL CBalloonHelp::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT &result) {
  // Unpacked for each message, but meaningful only in the mouse cases.
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_DESTROY:
      if (GetCapture() == m_hWnd) ReleaseCapture();
      result = 0;
      return TRUE;
    case WM_ERASEBKGND:
      // Claims the erasing is done: PaintClient fills the background itself, and a separate erase
      // would flicker.
      result = 1;
      return TRUE;
    case WM_PAINT: {
      // A device context in wParam is painted directly, without BeginPaint.
      if (wParam) {
        PaintClient(reinterpret_cast<HDC>(wParam));
      } else {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(m_hWnd, &ps);
        RECT box{};
        GetClipBox(dc, &box);
        const int w = box.right - box.left, h = box.bottom - box.top;
        if (w > 0 && h > 0) {
          HDC memory = CreateCompatibleDC(dc);
          ZEL::GdiObject bitmap(CreateCompatibleBitmap(dc, w, h));
          HGDIOBJ old = SelectObject(memory, bitmap.Get());
          // The bitmap is only as large as the clip box, so the origin shifts: for a box at (40,
          // 10), client point (40, 10) lands on bitmap pixel (0, 0). PaintClient can keep using
          // client coordinates, and linkRect stays right.
          SetViewportOrgEx(memory, -box.left, -box.top, nullptr);
          PaintClient(memory);
          // Undone before the copy, whose source position (0, 0) would otherwise be shifted as
          // well.
          SetViewportOrgEx(memory, 0, 0, nullptr);
          BitBlt(dc, box.left, box.top, w, h, memory, 0, 0, SRCCOPY);
          SelectObject(memory, old);
          DeleteDC(memory);
        }
        EndPaint(m_hWnd, &ps);
      }
      result = 0;
      return TRUE;
    }
    case WM_NCPAINT: {
      HDC dc = ::GetWindowDC(m_hWnd);
      PaintNonClient(dc, true);
      ::ReleaseDC(m_hWnd, dc);
      result = 0;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      // wParam decides what lParam points to: a parameter block whose first rectangle is the new
      // window, or a plain rectangle. Shrinking it turns the margin and tail into non-client area,
      // which PaintNonClient draws.
      RECT *r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS *>(lParam)->rgrc[0]
                       : reinterpret_cast<RECT *>(lParam);
      if (r) CalcClientRect(*r);
      result = 0;
      return TRUE;
    }
    // A lost capture cancels a press on the close button, so a later release doesn't close the
    // balloon.
    case WM_CAPTURECHANGED:
      if (options & ShowCloseButton) {
        HDC dc = ::GetDC(m_hWnd);
        RECT box = CloseRect();
        DrawFrameControl(dc, &box, DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_FLAT);
        ::ReleaseDC(m_hWnd, dc);
        closeState = 0;
      }
      result = 0;
      return TRUE;
    case WM_MOUSEMOVE:
      OnMouseMove(point);
      result = 0;
      return TRUE;
    case WM_LBUTTONDOWN:
      OnLButtonDown(point);
      result = 0;
      return TRUE;
    case WM_LBUTTONUP:
      OnLButtonUp(point);
      result = 0;
      return TRUE;
    case WM_MOUSEACTIVATE:
      // The click is still delivered, but the balloon doesn't take activation from the window in
      // use.
      result = MA_NOACTIVATE;
      return TRUE;
    case WM_TIMER:
      // Both timers are killed when they fire and so act once. A timer message carries no pointer
      // position, so the cursor is read and converted to client coordinates for OnMouseMove.
      if (wParam == kHoverTimer) {
        ::KillTimer(m_hWnd, kHoverTimer);
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(m_hWnd, &cursor);
        OnMouseMove(cursor);
      } else if (wParam == kCloseTimer) {
        ::KillTimer(m_hWnd, kCloseTimer);
        Hide();
      } else {
        return FALSE;
      }
      result = 0;
      return TRUE;
    case WM_ACTIVATEAPP:
      // A zero wParam means that the application is losing activation.
      if (!wParam && (options & CloseOnDeactivate)) Hide();
      result = 0;
      return TRUE;
    case WM_PRINT:
      OnPrint(reinterpret_cast<HDC>(wParam), lParam);
      result = 0;
      return TRUE;
    case WM_THEMECHANGED:
    case WM_SYSCOLORCHANGE:
      OnThemeChanged();
      result = 0;
      return TRUE;
  }
  return FALSE;
}

}  // namespace WTL
