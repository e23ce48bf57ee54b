/*
 * Runs a push button with a picture and a caption, drawn either in the visual style or with
 * classic edges. Window messages change the state flags and invalidate the window; the later paint
 * reads those flags to choose the look. The focus flag doubles as the hot state of a themed
 * button, so mouse moves set and clear it. A timer shows a tip once the mouse rests, and a click
 * or a key press takes it away. If the theme cannot be opened while painting, the button stays
 * classic until WM_THEMECHANGED.
 */
#include "controls/ui/bmptxtbutton.h"

#include <cmath>
#include <string>

#include "controls/ui/gdiplusbitmaps.h"
#include "controls/ui/uxgadget.h"
#include "controls/ui/uxtheme.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/text.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/app/module.h"
#include "platform/win/input.h"
#include "platform/win/window.h"

namespace ZELControls {

namespace {

constexpr int BP_PUSHBUTTON = 1;
constexpr int PBS_NORMAL = 1, PBS_HOT = 2, PBS_PRESSED = 3, PBS_DISABLED = 4, PBS_DEFAULTED = 5;
// Both formats break at words, so the measured height fits the lines that are drawn later.
constexpr UINT kMeasureFormat = DT_CALCRECT | DT_WORDBREAK;          // 0x410
constexpr UINT kTextFormat = DT_CENTER | DT_VCENTER | DT_WORDBREAK;  // 0x15
constexpr int kTipDx = -3, kTipDy = 19;  // the tip's place from the cursor

}  // namespace

// text serves only as the tip; the caption is read from the window text at each paint.
TBmpTxtButton::TBmpTxtButton(owl::TWindow *parent, int id, const ZEL::String &text)
    : owl::TGlyphButton(parent, id, btPainted, nullptr), tipText(text) {}

TBmpTxtButton::~TBmpTxtButton() {
  // The popup was created with this button as its parent, so it goes while the button still
  // exists.
  tip.reset();
  if (theme) ZELLinkingUtils::UxThemeDLL::CloseThemeData(theme);
}

// Removes each ampersand, so "&Save" is measured and drawn as "Save" with no underlined letter.
ZEL::String TBmpTxtButton::DrawnText(const ZEL::String &caption) {
  std::u16string out;
  for (const WCHAR *c = caption.c_str(); *c; ++c)
    if (*c != u'&') out.push_back(*c);
  return ZEL::String(out.c_str());
}

// With a positive size the SVG resource is tried first, and the bitmap resource of the same id is
// the fallback. An empty size goes straight to the bitmap. If neither loads, the glyph is set to
// null and the button shows its caption alone.
void TBmpTxtButton::SetGlyphResource(owl::TResId id, const owl::TSize &size, owl::TModule *module) {
  owl::TModule *from = module ? module : GetModule();
  const HINSTANCE instance = from ? from->GetHandle() : nullptr;
  owl::TBitmap *picture = nullptr;
  if (size.cx > 0 && size.cy > 0) {
    std::unique_ptr<Gdiplus::Bitmap> svg(LoadSvgBitmap(GetHandle(), instance, id, size));
    HBITMAP converted = nullptr;
    const owl::TColor face = owl::TBtnBitmap::DefaultFaceColor;
    if (svg &&
        svg->GetHBITMAP(Gdiplus::Color(255, face.Red(), face.Green(), face.Blue()), &converted) ==
            Gdiplus::Ok &&
        converted) {
      // plain owns the converted handle and deletes it when this block ends.
      owl::TBitmap plain(converted, owl::AutoDelete);
      picture = new owl::TBtnBitmap(plain, face);
    }
  }
  if (!picture) {
    try {
      picture = new owl::TBtnBitmap(instance, id, owl::TBtnBitmap::DefaultFaceColor);
    } catch (const std::exception &) {
      picture = nullptr;  // neither resource: no picture
    }
  }
  SetGlyph(picture, gtUp);
  if (GetHandle()) Invalidate(false);
}

// Needs the window handle, and overwrites theme without closing it, so a caller that holds an open
// theme closes it first.
void TBmpTxtButton::OpenTheme() {
  theme = ZEL::VisualStylesVersion()
              ? ZELLinkingUtils::UxThemeDLL::OpenThemeData(GetHandle(), themeClass)
              : nullptr;
}

void TBmpTxtButton::SetupWindow() {
  OpenTheme();
  // These flags describe one window, so a window created again for the same object starts without
  // an old hover, click or tip.
  hot = clicked = keyboardCue = leaveTracked = tipShown = false;
  tipTime = 0;
  owl::TGlyphButton::SetupWindow();
}

bool TBmpTxtButton::Inside(owl::TParam2 p2) const {
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  // The coordinates are signed: while the mouse is captured, a point left of or above the button
  // is negative, and reading it as unsigned would place it far to the right or below.
  const POINT p{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)};
  return PtInRect(&client, p) != 0;
}

// With clearShown false, tipShown stays set and mouse moves do not start the timer again, so the
// tip stays away until the mouse leaves or a click resets it.
void TBmpTxtButton::StopTip(bool clearShown) {
  if (timerId) ::KillTimer(GetHandle(), kTipTimer);
  timerId = 0;
  tip.reset();
  if (clearShown) tipShown = false;
}

void TBmpTxtButton::LeaveHot() {
  if (!hot) return;
  hot = false;
  // Read before BM_SETSTATE is sent, since that message can change the flag and the branch below
  // still needs the old value.
  const bool pressed = IsSet(sfPressed);
  if (pressed) SendMessage(BM_SETSTATE, FALSE);
  Set(sfFocus, false);
  if (pressed)
    EndPress();
  else
    Invalidate(false);
}

owl::TResult TBmpTxtButton::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  const HWND h = GetHandle();
  switch (msg) {
    case WM_MOUSEMOVE: {
      // One request yields one WM_MOUSELEAVE, so tracking is asked for once and again only after
      // that message has cleared the flag.
      if (!leaveTracked) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, h, 0};
        leaveTracked = ::TrackMouseEvent(&track) != 0;
      }
      // Each move restarts the timer, so the tip waits until the mouse has rested for one full
      // kTipStep.
      if (!tipShown && !tipText.IsEmpty() && !clicked) {
        ::KillTimer(h, kTipTimer);
        timerId = ::SetTimer(h, kTipTimer, kTipStep, nullptr);
      }
      // After a click the hover state is left alone until the mouse leaves.
      if (clicked) break;
      const bool inside = Inside(p2);
      if (!IsClassic()) {
        if (inside && !hot) {
          hot = true;
          Set(sfFocus, true);
          Invalidate(false);
        } else if (!inside && hot) {
          LeaveHot();
        }
      } else if (inside) {
        hot = true;
      } else if (hot) {
        hot = false;
        // Dragging a held classic button off its face lets it come up; the themed branch does the
        // same through LeaveHot.
        if (IsSet(sfPressed)) SendMessage(BM_SETSTATE, FALSE);
      }
      break;
    }
    case WM_LBUTTONDOWN: {
      // The base class handles the press first. Capture follows, so that the release arrives here
      // even when the mouse has left the button.
      const owl::TResult r = owl::TGlyphButton::WindowProc(msg, p1, p2);
      ::SetCapture(h);
      StopTip(true);
      hot = true;
      Invalidate(false);
      return r;
    }
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      // Without capture there was no press to finish, so the message is swallowed. The button
      // comes up before the parent is told, and the click counts only if the release lies inside.
      // The base class never sees this message; the WM_COMMAND sent here is the notification.
      if (::GetCapture() == h) {
        SendMessage(BM_SETSTATE, FALSE);
        if (Inside(p2))
          if (HWND parent = ::GetParent(h))
            ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetId(), BN_CLICKED),
                           reinterpret_cast<LPARAM>(h));
        ::ReleaseCapture();
        clicked = true;
        Invalidate(false);
      }
      return 0;
    case WM_MOUSELEAVE:
      if (!tipText.IsEmpty()) StopTip(true);
      LeaveHot();
      leaveTracked = false;
      clicked = false;
      return 0;
    case WM_TIMER:
      if (p1 != kTipTimer) break;
      // A press or a finished click removes the tip but leaves it marked as shown.
      if (IsSet(sfPressed) || clicked) {
        StopTip(false);
      } else if (!tipText.IsEmpty()) {
        // The first tick normally shows the tip, and later ticks only add up its time. Once the
        // sum passes tipLimit the tip closes and the count starts again from 0.
        tipTime += kTipStep;
        if (tipTime > tipLimit) {
          StopTip(false);
          tipTime = 0;
        } else if (!tipShown) {
          POINT at{};
          ::GetCursorPos(&at);
          // The offsets place it just below the cursor: a cursor at (100, 100) puts the tip at
          // (97, 119).
          tip = std::make_unique<ZEL::Popup>(this, owl::TPoint(at.x + kTipDx, at.y + kTipDy),
                                             tipText);
          tipShown = true;
        }
      }
      return 0;
    case WM_KEYDOWN: {
      const owl::TResult r = owl::TGlyphButton::WindowProc(msg, p1, p2);
      if (!tipText.IsEmpty()) StopTip(false);
      Invalidate(false);
      return r;
    }
    case WM_KEYUP: {
      const owl::TResult r = owl::TGlyphButton::WindowProc(msg, p1, p2);
      // Focus moves on the key-down of Tab, so its key-up arrives at the button that has just
      // received the focus. That is how this button learns it was reached from the keyboard.
      if (p1 == VK_TAB) {
        keyboardCue = true;
        Set(sfDefault, false);
      }
      Invalidate(false);
      return r;
    }
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      const owl::TResult r = owl::TGlyphButton::WindowProc(msg, p1, p2);
      if (!tipText.IsEmpty()) StopTip(false);
      return r;
    }
    case WM_KILLFOCUS: {
      const owl::TResult r = owl::TGlyphButton::WindowProc(msg, p1, p2);
      Set(sfFocus, false);
      // A button that loses the focus while held must not stay down.
      if (IsSet(sfPressed))
        EndPress();
      else
        Invalidate(false);
      return r;
    }
    case WM_ENABLE: {
      const owl::TResult r = owl::TGlyphButton::WindowProc(msg, p1, p2);
      // p1 is zero when the window is being disabled; a press in progress is dropped first.
      if (!p1 && IsSet(sfPressed)) EndPress();
      Set(sfDisabled, p1 == 0);
      Invalidate(false);
      return r;
    }
    case WM_CANCELMODE:
      EndPress();
      return 0;
    case WM_THEMECHANGED:
      // The old handle belongs to the previous theme and is closed before a new one is opened.
      // Setting noTheme afresh lets a button that had fallen back to classic become themed again.
      if (theme) ZELLinkingUtils::UxThemeDLL::CloseThemeData(theme);
      theme = nullptr;
      OpenTheme();
      noTheme = theme == nullptr;
      return 0;
    default:
      break;
  }
  return owl::TGlyphButton::WindowProc(msg, p1, p2);
}

void TBmpTxtButton::PaintFrame(owl::TDC &dc, owl::TRect &rect) {
  // A themed background draws its own edge, so only the classic look needs a border, and rect then
  // shrinks to the area inside it.
  if (!IsClassic()) return;
  owl::TUIBorder border(rect,
                        IsSet(sfPressed) ? owl::TUIBorder::ButtonDn : owl::TUIBorder::ButtonUp);
  border.Paint(dc);
  rect = border.GetClientRect();
}

void TBmpTxtButton::PaintDefaultRect(owl::TDC &dc, owl::TRect &rect) {
  if (IsClassic()) owl::TGlyphButton::PaintDefaultRect(dc, rect);
}

void TBmpTxtButton::PaintFace(owl::TDC &dc, const owl::TRect &rect) {
  if (IsClassic()) {
    PaintClassicFace(dc, rect);
    return;
  }
  HTHEME face = ZELLinkingUtils::UxThemeDLL::OpenThemeData(GetHandle(), themeClass);
  if (!face) {
    noTheme = true;  // classic from now on, until the theme changes
    PaintClassicFace(dc, rect);
    return;
  }
  // The first matching state wins: a disabled button looks disabled even if its pressed or focus
  // flag is set.
  const int state = IsSet(sfDisabled)  ? PBS_DISABLED
                    : IsSet(sfPressed) ? PBS_PRESSED
                    : IsSet(sfFocus)   ? PBS_HOT
                    : IsSet(sfDefault) ? PBS_DEFAULTED
                                       : PBS_NORMAL;
  // Themed buttons can have transparent corners, so the parent's background goes underneath first.
  ZELLinkingUtils::UxThemeDLL::DrawThemeParentBackground(GetHandle(), dc.GetHDC(), &rect);
  ZELLinkingUtils::UxThemeDLL::DrawThemeBackground(face, dc.GetHDC(), BP_PUSHBUTTON, state, &rect);
  PaintContent(dc, rect, true);
  ZELLinkingUtils::UxThemeDLL::CloseThemeData(face);
}

void TBmpTxtButton::PaintClassicFace(owl::TDC &dc, const owl::TRect &rect) {
  dc.FillRect(rect, owl::TBrush(owl::TColor::Sys3dFace));
  PaintContent(dc, rect, false);
}

void TBmpTxtButton::PaintFocusRect(owl::TDC &dc, const owl::TRect &faceRect) {
  // The focus flag is also the themed hot look: a themed button shows the rectangle only
  // after a Tab reached it.
  if (IsClassic() || keyboardCue) {
    const int inset = IsClassic() ? kClassicFocusInset : kThemedFocusInset;
    dc.DrawFocusRect(faceRect.InflatedBy(-inset, -inset));
  }
  // The cue lasts for one paint; the next repaint of a themed button leaves the rectangle out.
  keyboardCue = false;
}

void TBmpTxtButton::DrawPicture(owl::TDC &dc, const owl::TCelArray &cels, int cel,
                                const owl::TRect &at) {
  const owl::TSize size = cels.CelSize();
  owl::TBitmap picture(dc, size.cx, size.cy);
  owl::TMemoryDC mem(picture);
  cels.BitBlt(cel, mem, 0, 0);
  if (!IsSet(sfDisabled)) {
    // The top left pixel supplies the transparent colour, so a picture must have background in
    // that corner.
    const COLORREF key = ::GetPixel(mem.GetHDC(), 0, 0);
    TransparentBlt(dc.GetHDC(), at.left, at.top, size.cx, size.cy, mem.GetHDC(), 0, 0, size.cx,
                   size.cy, key);
    return;
  }
  // GDI+ must not read a bitmap that is still selected into a device context, so it is released
  // from mem first.
  mem.RestoreBitmap();
  std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromHBITMAP(picture, nullptr));
  if (!image) return;
  Gdiplus::ImageAttributes attrs;
  // Light grey (192, 192, 192) is made transparent unless the bitmap has premultiplied alpha,
  // which already says what to leave out.
  if (image->GetPixelFormat() != Gdiplus::PixelFormat32bppPARGB) {
    Gdiplus::ColorMap grey{Gdiplus::Color(255, 192, 192, 192), Gdiplus::Color(0, 0, 0, 0)};
    attrs.SetRemapTable(1, &grey);
  }
  const float wr = UxThemeUIFace::DisabledWeight(0), wg = UxThemeUIFace::DisabledWeight(1),
              wb = UxThemeUIFace::DisabledWeight(2);
  // Each of red, green and blue becomes wr R + wg G + wb B + 0.4; alpha is kept.
  Gdiplus::ColorMatrix m = {{{wr, wr, wr, 0, 0},
                             {wg, wg, wg, 0, 0},
                             {wb, wb, wb, 0, 0},
                             {0, 0, 0, 1, 0},
                             {0.4f, 0.4f, 0.4f, 0, 1}}};
  // The fixed 0.4 lightens the result: a black pixel becomes grey 102 of 255.
  attrs.SetColorMatrix(&m);
  Gdiplus::Graphics g(dc.GetHDC());
  g.DrawImage(image.get(), Gdiplus::Rect(at.left, at.top, size.cx, size.cy), 0, 0, size.cx, size.cy,
              Gdiplus::UnitPixel, &attrs);
}

void TBmpTxtButton::PaintContent(owl::TDC &dc, const owl::TRect &face, bool themed) {
  const bool pressed = IsSet(sfPressed), disabled = IsSet(sfDisabled);
  const owl::TCelArray *cels = IsSet(sfShowGlyph) ? GetCelArray() : nullptr;
  // Cel 0 is the normal picture; the pressed or disabled cel is used only when the flags say it
  // exists.
  int cel = 0;
  if (cels && pressed && IsSet(sfPressedCel))
    cel = 1;
  else if (cels && disabled && IsSet(sfDisabledCel))
    cel = 2;
  const owl::TSize picture = cels ? cels->CelSize() : owl::TSize(0, 0);

  WCHAR caption[512] = {};
  ::GetWindowTextW(GetHandle(), caption, 512);
  const ZEL::String text = IsSet(sfShowText) ? DrawnText(ZEL::String(caption)) : ZEL::String();
  HFONT font = GetButtonFont();
  // The button's own font comes first, then the parent's, then the default GUI font.
  if (!font)
    font = reinterpret_cast<HFONT>(::SendMessageW(::GetParent(GetHandle()), WM_GETFONT, 0, 0));
  // Declared at function level because the font must outlive its selection into dc, which ends on
  // the last line.
  std::unique_ptr<owl::TDefaultGUIFont> fallback;
  if (!font) {
    fallback = std::make_unique<owl::TDefaultGUIFont>();
    font = static_cast<HFONT>(fallback->GetHandle());
  }
  HGDIOBJ oldFont = ::SelectObject(dc.GetHDC(), font);
  // The caption may use the width left beside the picture: a face of 100 with a picture of 24
  // leaves 76. The lower limit of 0 covers a picture wider than the face.
  RECT measured{0, 0, std::max(0, face.Width() - picture.cx), 0x7FFF};
  if (!text.IsEmpty())
    ::DrawTextW(dc.GetHDC(), text.c_str(), static_cast<int>(text.length()), &measured,
                kMeasureFormat);
  const int measuredHeight = measured.bottom - measured.top;
  const owl::TColor color =
      disabled ? (owl::TSystem::Has3dUI() ? owl::TColor::Sys3dShadow : owl::TColor::SysGrayText)
               : owl::TColor::SysBtnText;

  owl::TRect textRect, glyphRect;
  Title = text.c_str();  // the layout places text only for a caption
  LayoutTextGlyph(face, textRect, glyphRect);
  if (!cels) glyphRect = owl::TRect();
  // DrawText centres vertically only for single lines, so wrapped text is centred by moving its
  // rectangle. With a face from 0 to 30 and a height of 13, the text runs from 8 to 21.
  if (themed && !text.IsEmpty() && textRect.Height() > measuredHeight) {
    textRect.top =
        (face.top + face.bottom) / 2 - static_cast<int>(std::floor(measuredHeight * 0.5 + 0.5));
    textRect.bottom = textRect.top + measuredHeight;
  }
  // Classic buttons show a press by moving their content one pixel right and down. A separate
  // pressed cel already shows it, so that picture stays put.
  if (!themed && pressed) {
    if (cel != 1) glyphRect.Offset(1, 1);
    textRect.Offset(1, 1);
  }
  if (cels && !glyphRect.IsEmpty()) DrawPicture(dc, *cels, cel, glyphRect);
  if (!text.IsEmpty() && !textRect.IsEmpty()) {
    if (disabled && owl::TSystem::Has3dUI()) {
      owl::TUIFace look(textRect, text.c_str(), owl::TColor::None, kTextFormat);
      look.Paint(dc, textRect.TopLeft(), owl::TUIFace::Disabled, false, false);
    } else {
      const int mode = ::SetBkMode(dc.GetHDC(), TRANSPARENT);
      const COLORREF old = ::SetTextColor(dc.GetHDC(), color);
      RECT r = textRect;
      ::DrawTextW(dc.GetHDC(), text.c_str(), static_cast<int>(text.length()), &r, kTextFormat);
      ::SetTextColor(dc.GetHDC(), old);
      ::SetBkMode(dc.GetHDC(), mode);
    }
  }
  ::SelectObject(dc.GetHDC(), oldFont);
}

}  // namespace ZELControls
