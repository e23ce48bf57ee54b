/*
 * Draws themed toolbar buttons whose text and images follow the monitor's DPI. ImageSize is kept
 * in 96-dpi units and scaled on use, while vector images are rendered anew when the DPI changes.
 * Paint copies the background out of the DC, composes border, text and image over it in Buffer and
 * copies the result back. For the two classes that draw only what is known here, it keeps that
 * picture with a key of everything that shaped it and reuses it while key and background match.
 * Anything new that affects the drawing must therefore also go into the key.
 */
#include "controls/ui/uxgadget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "controls/ui/gdiplusbitmaps.h"
#include "controls/ui/monitordpi.h"
#include "controls/ui/placement.h"
#include "controls/ui/uxtheme.h"
#include "platform/owl/menus/uihelper.h"
#include "utility/guards.h"

using owl::TRect;
using owl::TSize;
using ZELLinkingUtils::UxThemeDLL;

// ---- UxThemeUIFace ----

UxThemeUIFace::UxThemeUIFace(const TRect &faceRect, LPCWSTR text, uint16_t format)
    : Kind(TextFace), FaceRect(faceRect), Format(format), Text(text) {}

UxThemeUIFace::UxThemeUIFace(const TRect &faceRect, Gdiplus::Bitmap *image)
    : Kind(ImageFace), FaceRect(faceRect), Image(image) {
  UpdateImageSize();
}

void UxThemeUIFace::UpdateImageSize() {
  if (Image)
    ImageSize = TSize(static_cast<int>(Image->GetWidth()), static_cast<int>(Image->GetHeight()));
}

// The angle is 38 degrees, so red and green get 0.4 * 0.788 * 0.707 = 0.223 and blue gets 0.4 *
// 0.616 = 0.246. The heavier blue gives disabled images a slight blue tint.
float UxThemeUIFace::DisabledWeight(int channel) {
  // Computed once at start-up from the angles in radians, in double, kept as floats.
  static const float redGreen =
      static_cast<float>(0.4 * std::cos(0.6632251157578453) * std::cos(M_PI / 4));
  static const float blue = static_cast<float>(0.4 * std::sin(0.6632251157578453));
  return channel == 2 ? blue : redGreen;
}

// Stretches the src part of the image over dst, cut to faceRect. Normal and Down are drawn alike;
// a caller that wants a pressed look has to move dst itself. Indeterminate draws nothing.
void UxThemeUIFace::DrawImageState(Gdiplus::Bitmap *image, const Gdiplus::Rect &src,
                                   const TRect &dst, owl::TDC &dc, const TRect &faceRect,
                                   TState state, double scale) {
  if (!image || state == Indeterminate) return;
  RECT r;
  if (!::IntersectRect(&r, &dst, &faceRect)) return;
  // A positive scale, whatever its value, takes one pixel off each side, so a 16 x 16 target is
  // drawn as 14 x 14. The emptiness test has to follow, since a target 2 pixels wide is gone after
  // this.
  if (scale > 0) ::InflateRect(&r, -1, -1);
  if (r.right <= r.left || r.bottom <= r.top || src.Width <= 0 || src.Height <= 0) return;
  Gdiplus::ImageAttributes attrs;
  // In images without premultiplied alpha, light grey (192, 192, 192) stands for transparent.
  // Premultiplied ones bring their own alpha, so a real grey in them must stay.
  if (image->GetPixelFormat() != Gdiplus::PixelFormat32bppPARGB) {
    Gdiplus::ColorMap grey{Gdiplus::Color(255, 192, 192, 192), Gdiplus::Color(0, 0, 0, 0)};
    attrs.SetRemapTable(1, &grey);
  }
  if (state == Disabled) {
    // Black becomes 0.4 in each channel; mid grey, with 0.5 per channel, becomes 1.5 * 0.223 + 0.4
    // = 0.73 in red and green and 0.77 in blue. White goes above 1 and is cut to it. Alpha passes
    // through unchanged.
    const float wr = DisabledWeight(0), wg = DisabledWeight(1), wb = DisabledWeight(2);
    // Output channel j is weight j times (R + G + B), plus 0.4.
    Gdiplus::ColorMatrix m = {{{wr, wg, wb, 0, 0},
                               {wr, wg, wb, 0, 0},
                               {wr, wg, wb, 0, 0},
                               {0, 0, 0, 1, 0},
                               {0.4f, 0.4f, 0.4f, 0, 1}}};
    attrs.SetColorMatrix(&m);
  }
  Gdiplus::Graphics g(dc.GetHDC());
  g.DrawImage(image, Gdiplus::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top), src.X, src.Y,
              src.Width, src.Height, Gdiplus::UnitPixel, &attrs);
}

void UxThemeUIFace::DrawTextState(owl::TDC &dc, TState state) {
  if (!Text || state == Indeterminate) return;
  // The framework's own face draws disabled text, so the text colour set in the DC counts only for
  // the other states.
  if (state == Disabled) {
    owl::TUIFace face(FaceRect, Text, owl::TColor::None, Format);
    face.Paint(dc, FaceRect.TopLeft(), owl::TUIFace::Disabled, false, false);
    return;
  }
  RECT r = FaceRect;
  ::DrawTextW(dc.GetHDC(), Text, -1, &r, Format);
}

// ---- UxSizableButtonGadget ----

UxSizableButtonGadget::UxSizableButtonGadget(int id, owl::TResId glyph, TStyle style, TType type,
                                             bool enabled, TState state, uint numChars,
                                             TSize desiredImageSize, owl::TResId downGlyph)
    : owl::TButtonTextGadget(id, glyph, nullptr, style, type, enabled, state, false, numChars),
      ThemeKind(1),
      DesiredImageSize(desiredImageSize),
      DownResId(downGlyph),
      HasDownImage(!downGlyph.IsNull()) {
  InitThemeAndImages();
}

// The gadget takes the bitmap over and deletes it in its destructor.
UxSizableButtonGadget::UxSizableButtonGadget(int id, Gdiplus::Bitmap *image, int themeKind,
                                             TStyle style, TType type, bool enabled, uint numChars,
                                             TSize displaySize)
    : owl::TButtonTextGadget(id, owl::TResId(), nullptr, style, type, enabled, Up, false, numChars),
      ThemeKind(themeKind),
      NormalImage(image) {
  InitThemeAndImages();
  // Comes after InitThemeAndImages, which sets ImageSize from the bitmap and would overwrite a
  // size given here.
  if (displaySize.cx > 0 && displaySize.cy > 0) ImageSize = displaySize;
}

UxSizableButtonGadget::~UxSizableButtonGadget() {
  Buffer.Free();
  CloseTheme();
  delete DownImage;
  delete NormalImage;
}

void UxSizableButtonGadget::InitThemeAndImages() {
  GdiplusStarter::Instance();
  HWND main = ZELControls::ApplicationMainWindow();
  // During construction the gadget has no window yet, so the application's main window serves to
  // open the theme. If there is none, Created tries again with the gadget's own window.
  if (ZEL::VisualStylesVersion() && main) Theme = UxThemeDLL::OpenThemeData(main, ThemeClass());
  UpdateImageSize();
}

void UxSizableButtonGadget::CloseTheme() {
  if (Theme) UxThemeDLL::CloseThemeData(Theme);
  Theme = nullptr;
}

// Asks for the monitor on each call. Methods that need several scaled sizes read it once and pass
// it on, so that all their sizes belong to the same DPI.
TSize UxSizableButtonGadget::Dpi() {
  ULONGLONG d = GetMonitorDpi(Window ? Window->GetHandle() : nullptr);
  return TSize(DpiX(d), DpiY(d));
}

TSize UxSizableButtonGadget::GetScaledImageSize() { return ScaledImageSize(Dpi()); }

// A 16-pixel image becomes 20 at 120 dpi and 24 at 144. Halves round up: the spacing of 2 below
// gives 2.5 at 120 dpi, hence 3.
TSize UxSizableButtonGadget::ScaledImageSize(const TSize &d) const {
  return TSize(static_cast<int>(std::lround(ImageSize.cx * d.cx / 96.0)),
               static_cast<int>(std::lround(ImageSize.cy * d.cy / 96.0)));
}

TSize UxSizableButtonGadget::GetScaledSpacing() { return ScaledSpacing(Dpi()); }

TSize UxSizableButtonGadget::ScaledSpacing(const TSize &d) {
  return TSize(static_cast<int>(std::lround(2 * d.cx / 96.0)),
               static_cast<int>(std::lround(2 * d.cy / 96.0)));
}

void UxSizableButtonGadget::UpdateImageSize() {
  if (NormalImage)
    ImageSize = TSize(static_cast<int>(NormalImage->GetWidth()),
                      static_cast<int>(NormalImage->GetHeight()));
}

// Tries an SVG, then a PNG, then a plain bitmap resource under the same id; the caller owns the
// result. vector tells it whether the image was rendered for this very scale and so has to be
// loaded again when the scale changes.
Gdiplus::Bitmap *UxSizableButtonGadget::LoadDpiImage(owl::TResId id, double sx, double sy,
                                                     bool &vector) {
  vector = false;
  if (id.IsNull()) return nullptr;
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  if (Window && Window->GetModule()) module = Window->GetModule()->GetHandle();
  // An SVG has no pixel size to go by, so it is tried only when a desired size is known. 16 x 16
  // at a scale of 1.5 is rendered at 24 x 24.
  if (DesiredImageSize.cx > 0 && DesiredImageSize.cy > 0) {
    const TSize px(static_cast<int>(std::lround(DesiredImageSize.cx * sx)),
                   static_cast<int>(std::lround(DesiredImageSize.cy * sy)));
    TGdiPlusBitmapSVGResource svg;
    if (px.cx > 0 && px.cy > 0 && svg.Load(id, px, u"SVG", module)) {
      vector = true;
      return svg.Detach();
    }
  }
  TGdiPlusBitmapResource png(id, u"PNG", module);
  if (Gdiplus::Bitmap *b = png.GetBitmap()) {
    // The copy is in the premultiplied format, which DrawImageState recognises and leaves without
    // the grey-to-transparent mapping.
    auto *copy =
        new Gdiplus::Bitmap(static_cast<INT>(b->GetWidth()), static_cast<INT>(b->GetHeight()),
                            Gdiplus::PixelFormat32bppPARGB);
    Gdiplus::Graphics g(copy);
    g.DrawImage(b, 0, 0, static_cast<INT>(b->GetWidth()), static_cast<INT>(b->GetHeight()));
    return copy;
  }
  if (::FindResourceW(module, id, RT_BITMAP)) {
    Gdiplus::Bitmap *b = Gdiplus::Bitmap::FromResource(module, id);
    // A bitmap object that failed to load is deleted here, so callers see either a usable image or
    // null.
    if (b && b->GetLastStatus() == Gdiplus::Ok) return b;
    delete b;
  }
  return nullptr;
}

bool UxSizableButtonGadget::EnsureDpiImages() { return EnsureDpiImagesAt(Dpi()); }

// Loads a missing image and renders a vector one again when the scale has changed; a raster image
// is loaded once and stretched while drawing. If loading fails the old image stays, so the gadget
// doesn't go blank. The answer concerns the normal image only.
bool UxSizableButtonGadget::EnsureDpiImagesAt(const TSize &d) {
  const double sx = d.cx / 96.0, sy = d.cy / 96.0;
  if (!NormalImage || (NormalIsVector && (sx != NormalSx || sy != NormalSy))) {
    bool vector = false;
    if (Gdiplus::Bitmap *b = LoadDpiImage(ResId, sx, sy, vector)) {
      delete NormalImage;
      NormalImage = b;
      NormalIsVector = vector;
      if (vector) {
        // The bitmap already has the scaled size, so the 96-dpi size is stored instead. At 144 dpi
        // a 16-pixel image is rendered at 24; storing 24 would scale it a second time, to 36.
        ImageSize = DesiredImageSize;
        NormalSx = sx;
        NormalSy = sy;
      } else {
        NormalSx = NormalSy = 0;
        UpdateImageSize();
      }
    }
  }
  // The down image leaves ImageSize alone: both images are drawn into the rectangle that the
  // normal one's size gives.
  if (HasDownImage && (!DownImage || (DownIsVector && (sx != DownSx || sy != DownSy)))) {
    bool vector = false;
    if (Gdiplus::Bitmap *b = LoadDpiImage(DownResId, sx, sy, vector)) {
      delete DownImage;
      DownImage = b;
      DownIsVector = vector;
      DownSx = vector ? sx : 0;
      DownSy = vector ? sy : 0;
    }
  }
  return NormalImage != nullptr;
}

void UxSizableButtonGadget::GetImageDesiredSize(TSize &size) {
  const TSize d = Dpi();
  // Has to come before ScaledImageSize, because the first load may set ImageSize.
  EnsureDpiImagesAt(d);
  owl::TGadget::GetDesiredSize(size);
  if (NormalImage) {
    const TSize s = ScaledImageSize(d);
    if (ShrinkWrapWidth) size.cx += s.cx;
    if (ShrinkWrapHeight) size.cy += s.cy;
  }
}

void UxSizableButtonGadget::GetDesiredSize(TSize &size) {
  if (!IsVisible()) {
    size = TSize(0, 0);
    return;
  }
  if (Style & sBitmap)
    GetImageDesiredSize(size);
  else
    owl::TGadget::GetDesiredSize(size);
  const TSize d = Dpi();
  if (Style & sText) {
    const TSize t = FaceTextSize();
    // b is the framework's size without image or text. With b = 6 x 6, an image of 16 x 16, text
    // of 40 x 13 and a spacing of 2, text beside the image gives 64 x 22: 6 + 16 + 2 + 40 wide,
    // and the larger of 22 and 19 high. Text above or below gives 46 x 37: the larger of 22 and 46
    // wide, and 22 + 13 + 2 high.
    TSize b;
    owl::TGadget::GetDesiredSize(b);
    const TSize s = ScaledSpacing(d);
    if (LayoutStyle == lTextLeft || LayoutStyle == lTextRight) {
      if (ShrinkWrapWidth) size.cx += s.cx + t.cx;
      if (ShrinkWrapHeight) size.cy = std::max<int>(size.cy, b.cy + t.cy);
    } else {
      // The text's width counts once: the wider of the image column and the text.
      if (ShrinkWrapWidth) size.cx = std::max<int>(size.cx, b.cx + t.cx);
      if (ShrinkWrapHeight) size.cy += t.cy + s.cy;
    }
  }
  size.cx += static_cast<int>(std::lround(ExtraMargin.cx * d.cx / 96.0));
  size.cy += static_cast<int>(std::lround(ExtraMargin.cy * d.cy / 96.0));
}

// Measures the text once and keeps the size until the text, NumChars or the font changes. Fonts
// are compared by their LOGFONT, not their handle, so an equal font under a new handle still
// matches.
TSize UxSizableButtonGadget::FaceTextSize() {
  if (!(Style & sText)) return TSize(0, 0);
  owl::TFont *font = GetFont();
  LOGFONTW lf{};
  const bool hasFont = font && font->GetHandle() &&
                       ::GetObjectW(font->GetHandle(), sizeof lf, &lf) == int(sizeof lf);
  // A font that can't be described can't be compared later either, so its measurement isn't kept.
  if (font && font->GetHandle() && !hasFont) return TextSize();
  MeasuredText &m = Measured;
  if (m.valid && m.numChars == NumChars && m.hasFont == hasFont && m.text == Text &&
      (!hasFont || std::memcmp(&m.font, &lf, sizeof lf) == 0))
    return m.size;
  m.size = TextSize();
  m.valid = true;
  m.text = Text;
  m.numChars = NumChars;
  m.hasFont = hasFont;
  m.font = lf;
  return m.size;
}

void UxSizableButtonGadget::LayoutFace(const TRect &inner, TRect &textRect, TRect &imageRect) {
  LayoutFaceAt(inner, textRect, imageRect, Dpi());
}

// Splits the inner rectangle between text and image at the given DPI. With only one of the two in
// the style, that one gets all of it and the other stays empty.
void UxSizableButtonGadget::LayoutFaceAt(const TRect &inner, TRect &textRect, TRect &imageRect,
                                         const TSize &d) {
  textRect = imageRect = TRect(0, 0, 0, 0);
  if ((Style & sBitmapText) == sBitmap) {
    imageRect = inner;
    return;
  }
  if ((Style & sBitmapText) == sText) {
    textRect = inner;
    return;
  }
  const TSize t = FaceTextSize();
  const int w = ScaledImageSize(d).cx;
  const TSize s = ScaledSpacing(d);
  // The part named first gets its own size and the other takes the rest after the spacing. With
  // inner.left = 3, text 40 wide and a spacing of 2, lTextLeft puts the text at 3 to 43 and the
  // image from 45 on; lTextRight with an image 16 wide puts it at 3 to 19 and the text from 21 on.
  switch (LayoutStyle) {
    case lTextLeft:
      textRect = TRect(inner.left, inner.top, inner.left + t.cx, inner.bottom);
      imageRect = TRect(inner.left + s.cx + t.cx, inner.top, inner.right, inner.bottom);
      break;
    case lTextTop:
      textRect = TRect(inner.left, inner.top, inner.right, inner.top + t.cy);
      imageRect = TRect(inner.left, inner.top + s.cy + t.cy, inner.right, inner.bottom);
      break;
    case lTextRight:
      imageRect = TRect(inner.left, inner.top, inner.left + w, inner.bottom);
      textRect = TRect(imageRect.right + s.cx, inner.top, inner.right, inner.bottom);
      break;
    case lTextBottom:
      textRect = TRect(inner.left, inner.bottom - t.cy, inner.right, inner.bottom);
      imageRect = TRect(inner.left, inner.top, inner.right, inner.bottom - s.cy - t.cy);
      break;
  }
}

void UxSizableButtonGadget::SetBounds(const TRect &rect) {
  // The inner rectangle depends on the new bounds, so the base has to store them first.
  owl::TButtonTextGadget::SetBounds(rect);
  TRect inner;
  GetInnerRect(inner);
  TRect area = inner;
  if ((Style & sBitmapText) == sBitmapText) {
    TRect text;
    LayoutFace(inner, text, area);
  }
  const TSize s = GetScaledImageSize();
  // Centres the scaled image in its area: 16 pixels in an area from 3 to 27 start at 3 + (24 - 16)
  // / 2 = 7. The origin is kept for painting, so a change of ImageSize needs another SetBounds.
  BitmapOrigin.x = area.left + (area.Width() - s.cx) / 2;
  BitmapOrigin.y = area.top + (area.Height() - s.cy) / 2;
}

void UxSizableButtonGadget::CommandEnable() {
  if (!Window || !Window->GetHandle()) return;
  // The enabler lives on the stack. That works because HandleMessage returns only after the
  // handler has run and set the gadget through it.
  UxSizableButtonGadgetEnabler e(Window->GetHandle(), this);
  Window->HandleMessage(owl::WM_COMMAND_ENABLE, 0, reinterpret_cast<owl::TParam2>(&e));
}

void UxSizableButtonGadget::SysColorChange() {
  CloseTheme();
  if (UxThemeDLL::IsAppThemed() && UxThemeDLL::IsThemeActive() && Window && Window->GetHandle())
    Theme = UxThemeDLL::OpenThemeData(Window->GetHandle(), ThemeClass());
}

void UxSizableButtonGadget::Created() {
  owl::TButtonTextGadget::Created();
  if (!Theme && ZEL::VisualStylesVersion() && Window && Window->GetHandle())
    Theme = UxThemeDLL::OpenThemeData(Window->GetHandle(), ThemeClass());
}

void UxSizableButtonGadget::Paint(owl::TDC &dc) {
  if (!IsVisible()) return;
  // The two classes known here use the standard layout at the DPI read above. A derived class may
  // override LayoutFace, so it is asked instead, and its picture is never kept.
  const bool own = DrawsAsThisClass();
  const TSize d = Dpi();
  TRect inner;
  GetInnerRect(inner);
  TRect text, image;
  if (own)
    LayoutFaceAt(inner, text, image, d);
  else
    LayoutFace(inner, text, image);
  const int w = Bounds.Width(), h = Bounds.Height();
  if (w <= 0 || h <= 0) return;
  PictureKey key;
  const bool keep = own && MakePictureKey(dc.GetHDC(), text, image, d, key);
  // The buffer starts as a copy of what the DC shows, so parts that the gadget leaves unpainted
  // keep the window's background.
  HDC mem = Buffer.Get(dc.GetHDC(), w, h);
  if (!mem) return;
  ::BitBlt(mem, 0, 0, w, h, dc.GetHDC(), 0, 0, SRCCOPY);
  const uint32_t *px = Buffer.Bits();
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (keep && px && KeptPictureFits(key, px, count)) {
    // Drawn from the same things over the same background: the kept picture is what a paint
    // would draw. When it equals its background, the window shows it already.
    const bool shown =
        ::GetObjectType(dc.GetHDC()) == OBJ_MEMDC ? Kept.asBackground : Kept.opaqueAsBackground;
    if (!shown)
      if (HDC pic = Picture.Get(dc.GetHDC(), w, h))
        ::BitBlt(dc.GetHDC(), 0, 0, w, h, pic, 0, 0, SRCCOPY);
    return;
  }
  // Marked invalid before drawing begins, so a paint that keeps nothing can't leave an old picture
  // behind that looks current. The background must be saved now too, since px points at the buffer
  // that is about to be drawn on.
  Kept.valid = false;
  if (keep && px) Kept.background.assign(px, px + count);
  {
    owl::TDC memDc(mem);
    PaintBorder(memDc);
    if (Style & sText) PaintFaceText(memDc, text, Text);
    if (Style & sBitmap) PaintFaceImage(memDc, image);
  }
  ::BitBlt(dc.GetHDC(), 0, 0, w, h, mem, 0, 0, SRCCOPY);
  if (!keep || !px) return;
  Kept.key = key;
  Kept.text = Text;
  const auto *shown = static_cast<const Gdiplus::Bitmap *>(key.image);
  if (shown)
    Kept.imagePixels = shown->Pixels();
  else
    Kept.imagePixels.clear();
  const uint32_t *bg = Kept.background.data();
  // A picture equal to its background needs no copying at all. On a memory DC the alpha byte
  // counts as well; for a window, 0x00C0C0C0 over 0xFFC0C0C0 is the same colour, so the second
  // test sets the picture's alpha to 255 before comparing.
  Kept.asBackground = std::memcmp(px, bg, count * sizeof *px) == 0;
  bool opaque = true;
  for (size_t i = 0; i < count && opaque; ++i) opaque = (px[i] | 0xFF000000u) == bg[i];
  Kept.opaqueAsBackground = opaque;
  // Swapping keeps the finished picture without copying it; the old picture's memory becomes the
  // next drawing buffer. px must not be used as the drawing buffer after this.
  Buffer.Swap(Picture);
  Kept.valid = true;
}

// The exact type is compared, so a further derived class answers false: it may draw from state
// that the key doesn't hold.
bool UxSizableButtonGadget::DrawsAsThisClass() const {
  return typeid(*this) == typeid(UxSizableButtonGadget) ||
         typeid(*this) == typeid(UxCustomButtonGadget);
}

// Gathers what a paint depends on and answers false when the picture can't be kept. It may load
// images for d, which is why it runs before anything is drawn.
bool UxSizableButtonGadget::MakePictureKey(HDC dc, const TRect &textRect, const TRect &imageRect,
                                           const TSize &d, PictureKey &k) {
  // A theme draws what lies under the window, which no key holds.
  if (Theme) return false;
  // The background is read back from the DC's pixels.
  const DWORD type = ::GetObjectType(dc);
  if (type != OBJ_MEMDC && !(type == OBJ_DC && ::WindowFromDC(dc))) return false;
  // KeptPictureFits compares keys byte by byte, so padding and fields not set below must be zero;
  // otherwise equal states would look different.
  std::memset(&k, 0, sizeof k);
  k.textRect = textRect;
  k.imageRect = imageRect;
  k.origin = BitmapOrigin;
  k.size = TSize(Bounds.Width(), Bounds.Height());
  k.dpi = d;
  k.state = State;
  k.style = Style;
  k.layout = LayoutStyle;
  k.align = Align;
  k.flatStyle = static_cast<int>(owl::TGadgetWindow::GetFlatStyle());
  k.flags = static_cast<int>(Flags);
  k.pressed = Pressed;
  k.hot = Hot;
  k.enabled = Enabled;
  k.trackMouse = TrackMouse;
  // A flat button that is down looks different with the mouse over it, so this belongs in the key.
  k.mouseOver = Window && Window->GetMouseGadget() == this;
  // The colours of the borders, edges, text and disabled looks.
  static constexpr int kColors[8] = {COLOR_WINDOW,     COLOR_WINDOWFRAME,  COLOR_BTNFACE,
                                     COLOR_BTNSHADOW,  COLOR_BTNTEXT,      COLOR_BTNHIGHLIGHT,
                                     COLOR_3DDKSHADOW, COLOR_3DLIGHT};
  for (int i = 0; i < 8; ++i) k.colors[i] = ::GetSysColor(kColors[i]);
  if (Style & sText) {
    owl::TFont *font = GetFont();
    if (font && font->GetHandle()) {
      if (::GetObjectW(font->GetHandle(), sizeof k.font, &k.font) != int(sizeof k.font))
        return false;
      k.hasFont = 1;
    }
  }
  if ((Style & sBitmap) && NormalImage) {
    EnsureDpiImagesAt(d);
    // The same choice as in PaintFaceImage; the two have to stay in step, or the key would
    // describe an image that isn't the one drawn.
    Gdiplus::Bitmap *image = (HasDownImage && DownImage && State == Down) ? DownImage : NormalImage;
    k.image = image;
    k.imageW = static_cast<int>(image->GetWidth());
    k.imageH = static_cast<int>(image->GetHeight());
    k.imageFormat = static_cast<int>(image->GetPixelFormat());
    k.scaledImage = ScaledImageSize(d);
  }
  return true;
}

// The cheap key test comes first and the pixels last. The image's pixels are compared too, because
// a bitmap can be drawn into, or another one created, at the same address.
bool UxSizableButtonGadget::KeptPictureFits(const PictureKey &key, const uint32_t *px,
                                            size_t count) const {
  if (!Kept.valid || std::memcmp(&key, &Kept.key, sizeof key) != 0 || Kept.text != Text ||
      Kept.background.size() != count)
    return false;
  if (const auto *shown = static_cast<const Gdiplus::Bitmap *>(key.image))
    if (shown->Pixels() != Kept.imagePixels) return false;
  return std::memcmp(px, Kept.background.data(), count * sizeof *px) == 0;
}

void UxSizableButtonGadget::PaintBorder(owl::TDC &dc) {
  if (Theme)
    PaintThemedBackground(dc, TRect(0, 0, Bounds.Width(), Bounds.Height()));
  else
    owl::TButtonTextGadget::PaintBorder(dc);
}

void UxSizableButtonGadget::DrawThemedButton(owl::TDC &dc, const TRect &rect) {
  const bool downOrPressed = State == Down || (Flags & PressedBit);
  // The numbers are the theme's push button states: 4 disabled, 3 pressed, 2 hot, 1 normal. The
  // order decides between them, so a disabled button never looks pressed, and a pressed one never
  // looks hot.
  const int state = !Enabled ? 4 : downOrPressed ? 3 : (Flags & HotBit) ? 2 : 1;
  UxThemeDLL::DrawThemeBackground(Theme, dc.GetHDC(), 1, state, &rect);
  if (Enabled && downOrPressed) {
    Gdiplus::Graphics g(dc.GetHDC());
    Gdiplus::SolidBrush overlay{Gdiplus::Color(PressedOverlay)};
    // The overlay stays 2 pixels inside the edge, so a 24 x 24 button is tinted over 20 x 20.
    g.FillRectangle(&overlay, rect.left + 2, rect.top + 2, rect.Width() - 4, rect.Height() - 4);
  }
}

void UxSizableButtonGadget::PaintThemedBackground(owl::TDC &dc, const TRect &rect) {
  // MouseLeave doesn't clear the hot bit of a disabled gadget, so one that was disabled under the
  // mouse loses it here.
  if (!Enabled) Flags &= ~HotBit;
  UxThemeDLL::DrawThemeParentBackground(Window ? Window->GetHandle() : nullptr, dc.GetHDC(), &rect);
  DrawThemedButton(dc, rect);
}

// Unlike the base, this draws the button straight over what Paint copied from the DC, without
// asking the parent for its background.
void UxCustomButtonGadget::PaintThemedBackground(owl::TDC &dc, const TRect &rect) {
  if (!Window) return;
  DrawThemedButton(dc, rect);
}

void UxSizableButtonGadget::PaintFaceImage(owl::TDC &dc, const TRect &rect) {
  if (!NormalImage) return;
  const TSize d = Dpi();
  EnsureDpiImagesAt(d);
  Gdiplus::Bitmap *image = (HasDownImage && DownImage && State == Down) ? DownImage : NormalImage;
  Gdiplus::Rect source(0, 0, static_cast<INT>(image->GetWidth()),
                       static_cast<INT>(image->GetHeight()));
  // Only the normal image goes through StripSource; a down image is shown whole.
  if (image == NormalImage) StripSource(image, source);
  if (!image || source.Width <= 0 || source.Height <= 0) return;
  const TSize s = ScaledImageSize(d);
  TRect dst(BitmapOrigin.x, BitmapOrigin.y, BitmapOrigin.x + s.cx, BitmapOrigin.y + s.cy);
  UxThemeUIFace::TState state = UxThemeUIFace::Normal;
  if (!Enabled) {
    state = UxThemeUIFace::Disabled;
  } else if (State == Indeterminate) {
    state = UxThemeUIFace::Indeterminate;
  } else if (State == Down) {
    // Without flat style the state is simply passed on. In flat style a button held with the mouse
    // moves its image by one pixel down and right, and one that is down for another reason depends
    // on whether the mouse is over it.
    if (!(owl::TGadgetWindow::GetFlatStyle() & 1)) {
      state = UxThemeUIFace::Down;
    } else if (TrackMouse && Pressed) {
      dst.Offset(1, 1);
      state = UxThemeUIFace::Normal;
    } else {
      const bool over = Window && Window->GetMouseGadget() == this;
      state = over ? UxThemeUIFace::Normal : UxThemeUIFace::Down;
    }
  }
  UxThemeUIFace::DrawImageState(image, source, dst, dc, rect, state, d.cx / 96.0);
}

// The DC's font, colours and background mode are put back at the end, since the same DC goes on to
// draw the image.
void UxSizableButtonGadget::PaintFaceText(owl::TDC &dc, const TRect &rect,
                                          const owl::tstring &text) {
  owl::TFont *font = GetFont();
  HGDIOBJ oldFont = font ? ::SelectObject(dc.GetHDC(), font->GetHandle()) : nullptr;
  const COLORREF color = Enabled ? ::GetSysColor(COLOR_BTNTEXT) : ::GetSysColor(COLOR_3DHILIGHT);
  const COLORREF oldColor = ::SetTextColor(dc.GetHDC(), color);
  uint16_t format = DT_SINGLELINE | DT_NOCLIP | DT_END_ELLIPSIS;
  if (Align == aCenter) format |= DT_CENTER;
  if (Align == aRight) format |= DT_RIGHT;
  format |= DT_VCENTER;
  UxThemeUIFace::TState state = UxThemeUIFace::Normal;
  if (!Enabled)
    state = UxThemeUIFace::Disabled;
  else if (State == Indeterminate)
    state = UxThemeUIFace::Indeterminate;
  else if (State == Down)
    state = UxThemeUIFace::Down;
  const int oldMode = ::SetBkMode(dc.GetHDC(), TRANSPARENT);
  UxThemeUIFace face(rect, text.c_str(), format);
  face.DrawTextState(dc, state);
  ::SetBkMode(dc.GetHDC(), oldMode);
  ::SetTextColor(dc.GetHDC(), oldColor);
  if (oldFont) ::SelectObject(dc.GetHDC(), oldFont);
}

// Draws just the image straight into the window, without erasing or waiting for a paint. The
// viewport is moved to the gadget's corner because painting works in gadget coordinates.
void UxSizableButtonGadget::PaintImageNow() {
  if (!Window || !Window->GetHandle() || !(Style & sBitmap)) return;
  TRect inner, text, image;
  GetInnerRect(inner);
  LayoutFace(inner, text, image);
  HDC dc = ::GetDC(Window->GetHandle());
  POINT old;
  ::SetViewportOrgEx(dc, Bounds.left, Bounds.top, &old);
  {
    owl::TDC d(dc);
    PaintFaceImage(d, image);
  }
  ::SetViewportOrgEx(dc, old.x, old.y, nullptr);
  ::ReleaseDC(Window->GetHandle(), dc);
}

// Takes the new bitmap over and hands the old one back, which the caller then has to delete. A
// which of 0 means the normal image, any other value the down image.
Gdiplus::Bitmap *UxSizableButtonGadget::ReplaceImage(int which, Gdiplus::Bitmap *image,
                                                     TSize displaySize) {
  const TSize before = ImageSize;
  Gdiplus::Bitmap *old = nullptr;
  if (which == 0) {
    old = NormalImage;
    NormalImage = image;
    // Stops EnsureDpiImagesAt from rendering the resource again over this bitmap at a change of
    // DPI. A null image still makes it load the resource.
    NormalIsVector = false;
    NormalSx = NormalSy = 0;
    if (displaySize.cx > 0 && displaySize.cy > 0)
      ImageSize = displaySize;
    else
      UpdateImageSize();
  } else {
    old = DownImage;
    DownImage = image;
  }
  ShowNewImage(before);
  return old;
}

void UxSizableButtonGadget::ShowNewImage(const TSize &before) {
  if (Window) {
    // A new size moves the image's origin, which SetBounds works out, and the whole gadget is
    // repainted. At the same size drawing the image over the old one is enough.
    if (ImageSize != before) {
      SetBounds(Bounds);
      Invalidate();
    } else {
      PaintImageNow();
    }
  }
}

// Null counts as empty text. The gadget keeps its width, and the answer tells the caller whether a
// repaint is needed.
bool UxSizableButtonGadget::SetTextNoLayout(LPCWSTR text) {
  owl::tstring t = text ? text : u"";
  if (t == Text) return false;
  Text = t;
  return true;
}

void UxSizableButtonGadget::MouseEnter(uint modKeys, const owl::TPoint &point) {
  owl::TButtonTextGadget::MouseEnter(modKeys, point);
  if (Enabled) {
    Flags |= HotBit;
    Invalidate();
  }
}

void UxSizableButtonGadget::MouseLeave(uint modKeys, const owl::TPoint &point) {
  owl::TButtonTextGadget::MouseLeave(modKeys, point);
  if (Enabled) {
    Flags &= ~HotBit;
    Invalidate();
  }
}

void UxSizableButtonGadget::LButtonDown(uint modKeys, const owl::TPoint &point) {
  owl::TButtonTextGadget::LButtonDown(modKeys, point);
  // Pressed replaces hot, so after the release the button looks normal until the next mouse move
  // sets the hot bit again.
  Flags &= ~HotBit;
  Flags |= PressedBit;
  Invalidate();
}

void UxSizableButtonGadget::LButtonUp(uint modKeys, const owl::TPoint &point) {
  owl::TButtonTextGadget::LButtonUp(modKeys, point);
  Flags &= ~PressedBit;
  Invalidate();
}

void UxSizableButtonGadget::RButtonUp(uint modKeys, const owl::TPoint &point) {
  owl::TButtonTextGadget::RButtonUp(modKeys, point);
}

void UxSizableButtonGadget::OnTimer() {
  Invalidate();
  Update();
}

// ---- UxSizableButtonGadgetEnabler ----

void UxSizableButtonGadgetEnabler::Enable(bool enable) {
  owl::TCommandEnabler::Enable(enable);
  // The base call handles the enabler's own record; the gadget's look changes only through this
  // one.
  Gadget->SetEnabled(enable);
}

void UxSizableButtonGadgetEnabler::SetText(LPCWSTR text) {
  owl::TCommandEnabler::SetText(text);
  if (!(Gadget->GetStyle() & owl::TButtonTextGadget::sText)) return;
  if (Gadget->SetTextNoLayout(text)) Gadget->Invalidate(true);
}

void UxSizableButtonGadgetEnabler::SetCheck(int state) {
  owl::TCommandEnabler::SetCheck(state);
  // Checked before the cast, so a handler's value outside Up to Indeterminate leaves the button as
  // it was.
  if (state >= owl::TButtonGadget::Up && state <= owl::TButtonGadget::Indeterminate)
    Gadget->SetButtonState(static_cast<owl::TButtonGadget::TState>(state));
}
