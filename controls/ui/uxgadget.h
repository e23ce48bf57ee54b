// Themed button gadgets of the tool and status bars. Over the framework's text button gadget
// they draw their background with the desktop's visual-styles theme ("BUTTON" or "TOOLBAR"),
// falling back to the framework's look without one; hold GDI+ images (a resource is an SVG
// rendered at the monitor's DPI, else a PNG, else a bitmap resource, re-rendered when the
// DPI changes); give every size in 96-DPI units; and show hot, pressed, down and disabled
// looks. Clicks and command enabling stay the framework's. GUI thread.
#pragma once

#include <type_traits>
#include <vector>

#include "controls/ui/controltables.h"
#include "controls/ui/lowprioritytimer.h"
#include "controls/ui/paintbuffer.h"
#include "platform/gdi/gdiplus.h"
#include "platform/owl/gadgets/buttonga.h"
#include "platform/owl/gadgets/gadgetwi.h"

// Draws a face text or image in the look of a face state, for one drawing.
class UxThemeUIFace {
 public:
  enum TState { Normal = 0, Down = 1, Indeterminate = 2, Disabled = 3, Default = 4 };
  enum TKind { TextFace = 0, ImageFace = 1 };

  UxThemeUIFace(const owl::TRect &faceRect, LPCWSTR text, uint16_t format);
  UxThemeUIFace(const owl::TRect &faceRect, Gdiplus::Bitmap *image);
  virtual ~UxThemeUIFace() = default;
  virtual void UpdateImageSize();

  // The source rectangle of the image into dst clipped to the face (inset by 1 pixel when
  // scale > 0): bitmaps other than 32-bit premultiplied ARGB show opaque light grey as
  // transparent; Disabled goes through the disabled colour matrix; Indeterminate draws
  // nothing.
  static void DrawImageState(Gdiplus::Bitmap *image, const Gdiplus::Rect &src,
                             const owl::TRect &dst, owl::TDC &dc, const owl::TRect &faceRect,
                             TState state, double scale);
  // Normal, Down and Default draw the text; Disabled embossed; Indeterminate nothing.
  void DrawTextState(owl::TDC &dc, TState state);

  // The disabled matrix's weights: 0.4 cos 38° cos 45° for red and green, 0.4 sin 38° for blue.
  static float DisabledWeight(int channel);

  int Kind;
  owl::TRect FaceRect;
  owl::TColor FillColor = owl::TColor::None;
  owl::TColor FaceColor = owl::TColor::Sys3dFace;
  uint16_t Format = 0;
  LPCWSTR Text = nullptr;
  Gdiplus::Bitmap *Image = nullptr;
  owl::TSize ImageSize{0, 0};
};

class UxSizableButtonGadget : public owl::TButtonTextGadget, public ZEL::LowPriorityTimer {
 public:
  // Interaction flags.
  static constexpr uint32_t PressedBit = 0x1;
  static constexpr uint32_t HotBit = 0x2;
  static constexpr uint32_t DisabledBit = 0x8;
  // ARGB of the overlay on pressed or down themed gadgets.
  static constexpr uint32_t PressedOverlay = 0x14007ED2;

  // From resources: images load at the first layout or paint, at desiredImageSize (96-DPI
  // units; 0 the natural size). The theme class is "BUTTON".
  UxSizableButtonGadget(int id, owl::TResId glyph, TStyle style = sBitmap, TType type = Command,
                        bool enabled = false, TState state = Up, uint numChars = 0,
                        owl::TSize desiredImageSize = owl::TSize(0, 0),
                        owl::TResId downGlyph = owl::TResId());
  // From an image the gadget takes; a display size with both sides above 0 becomes the image
  // size. themeKind 1 is "BUTTON", anything else "TOOLBAR".
  UxSizableButtonGadget(int id, Gdiplus::Bitmap *image, int themeKind, TStyle style, TType type,
                        bool enabled, uint numChars, owl::TSize displaySize = owl::TSize(0, 0));
  ~UxSizableButtonGadget() override;

  void GetDesiredSize(owl::TSize &size) override;
  void SetBounds(const owl::TRect &rect) override;
  void CommandEnable() override;
  void SysColorChange() override;
  void Created() override;
  void Paint(owl::TDC &dc) override;
  void PaintBorder(owl::TDC &dc) override;
  void MouseEnter(uint modKeys, const owl::TPoint &point) override;
  void MouseLeave(uint modKeys, const owl::TPoint &point) override;
  void LButtonDown(uint modKeys, const owl::TPoint &point) override;
  void LButtonUp(uint modKeys, const owl::TPoint &point) override;
  void RButtonUp(uint modKeys, const owl::TPoint &point) override;
  const char *GetTypeName() const override { return "UxSizableButtonGadget"; }

  void PaintFace(owl::TDC &dc, const owl::TRect &rect) override { PaintFaceImage(dc, rect); }
  owl::TDib *GetGlyphDib() override { return nullptr; }
  void Layout(owl::TRect &faceRect, owl::TRect &textRect, owl::TRect &imageRect) override {
    LayoutFace(faceRect, textRect, imageRect);
  }
  void PaintText(owl::TDC &dc, owl::TRect &rect, const owl::tstring &text) override {
    PaintFaceText(dc, rect, text);
  }

  virtual void PaintFaceImage(owl::TDC &dc, const owl::TRect &rect);
  virtual void LayoutFace(const owl::TRect &inner, owl::TRect &textRect, owl::TRect &imageRect);
  virtual void PaintFaceText(owl::TDC &dc, const owl::TRect &rect, const owl::tstring &text);
  // which 0 the normal image, 1 the down image; answers the old one (the caller owns it).
  virtual Gdiplus::Bitmap *ReplaceImage(int which, Gdiplus::Bitmap *image,
                                        owl::TSize displaySize = owl::TSize(0, 0));
  virtual LPCWSTR GetGadgetClassName() const { return u"UxSizableButtonGadget"; }
  virtual void GetImageDesiredSize(owl::TSize &size);
  virtual void UpdateImageSize();
  virtual void PaintThemedBackground(owl::TDC &dc, const owl::TRect &rect);

  // Invalidates the gadget and updates its window at once.
  void OnTimer() override;

  // Sizes in pixels at the gadget window's monitor DPI (halves away from zero).
  owl::TSize GetScaledImageSize();
  owl::TSize GetScaledSpacing();
  // Images for the current DPI; false when there is still no normal image.
  bool EnsureDpiImages();
  // Sets the text without laying out; true when it changed.
  bool SetTextNoLayout(LPCWSTR text);

  HTHEME GetTheme() const { return Theme; }
  uint32_t GetInteractionFlags() const { return Flags; }
  Gdiplus::Bitmap *GetNormalImage() const { return NormalImage; }
  const owl::TSize &GetImageSize() const { return ImageSize; }
  void SetExtraMargin(const owl::TSize &margin) { ExtraMargin = margin; }

 protected:
  void InitThemeAndImages();
  LPCWSTR ThemeClass() const {
    return ThemeKind == 1 ? ZELControls::ButtonThemeClass : ZELControls::ToolbarThemeClass;
  }
  void CloseTheme();
  owl::TSize Dpi();
  // The sizes and images above for a DPI already looked up.
  owl::TSize ScaledImageSize(const owl::TSize &dpi) const;
  static owl::TSize ScaledSpacing(const owl::TSize &dpi);
  bool EnsureDpiImagesAt(const owl::TSize &dpi);
  // The image of a resource for the DPI factors; vector says it was an SVG.
  Gdiplus::Bitmap *LoadDpiImage(owl::TResId id, double sx, double sy, bool &vector);
  // Lays the face out and paints only the face image at once, through a client DC.
  void PaintImageNow();
  // After a new normal image: a new size lays the gadget out again, the same size repaints
  // only the image.
  void ShowNewImage(const owl::TSize &sizeBefore);
  // The strip frame to draw in place of the normal image (animated gadgets).
  virtual bool StripSource(Gdiplus::Bitmap *&image, Gdiplus::Rect &source) {
    (void)image;
    (void)source;
    return false;
  }
  // Draws theme part 1 over rect in the gadget's state, and the pressed overlay.
  void DrawThemedButton(owl::TDC &dc, const owl::TRect &rect);

  HTHEME Theme = nullptr;
  uint32_t Flags = 0;
  int ThemeKind = 1;
  Gdiplus::Bitmap *NormalImage = nullptr;
  Gdiplus::Bitmap *DownImage = nullptr;
  owl::TSize ImageSize{0, 0};
  owl::TSize ExtraMargin{0, 0};
  owl::TSize DesiredImageSize{0, 0};
  bool NormalIsVector = false;
  double NormalSx = 0, NormalSy = 0;
  owl::TResId DownResId;
  bool HasDownImage = false;
  bool DownIsVector = false;
  double DownSx = 0, DownSy = 0;

 private:
  // TextSize(), measured again only when the text, the character count or the font changes.
  owl::TSize FaceTextSize();

  // What a paint draws from, beside the background under the gadget and the chosen image's
  // pixels. Zero-filled before it is set, so that two keys compare as bytes.
  struct PictureKey {
    const void *image;
    RECT textRect, imageRect;
    POINT origin;
    SIZE size, dpi, scaledImage;
    int state, style, layout, align, flatStyle, flags, imageFormat, imageW, imageH;
    int pressed, hot, enabled, trackMouse, mouseOver, hasFont;
    COLORREF colors[8];
    LOGFONTW font;
  };
  static_assert(std::has_unique_object_representations_v<PictureKey>, "keys compare as bytes");
  // Fills key for a paint into dc with the layout given; false when the picture cannot be kept
  // (a theme draws the parent's background, a class below changes the drawing, or dc has no
  // pixels to read the background from). Brings the images to the DPI first, as a paint does.
  bool MakePictureKey(HDC dc, const owl::TRect &textRect, const owl::TRect &imageRect,
                      const owl::TSize &dpi, PictureKey &key);
  // True for the classes whose drawing is this class's (and a kept picture's key holds all
  // it reads): the gadgets here, not classes derived from them.
  bool DrawsAsThisClass() const;
  // LayoutFace for a DPI already looked up.
  void LayoutFaceAt(const owl::TRect &inner, owl::TRect &textRect, owl::TRect &imageRect,
                    const owl::TSize &dpi);
  // True when the kept picture was drawn from key, the text and image shown now and the
  // background in pixels (the area under the gadget, w by h).
  bool KeptPictureFits(const PictureKey &key, const uint32_t *pixels, size_t count) const;

  // The paint buffer (the background, then the picture drawn over it) and the picture of the
  // last paint, kept while the gadget's size stays.
  ZELControls::PaintBuffer Buffer{ZELControls::PaintBuffer::Pixels};
  ZELControls::PaintBuffer Picture{ZELControls::PaintBuffer::Pixels};
  struct KeptPicture {
    bool valid = false;
    // The picture copied into a memory DC, or into a window (which makes every pixel
    // opaque), gives the background's pixels: a paint over the same background changes nothing.
    bool asBackground = false;
    bool opaqueAsBackground = false;
    PictureKey key{};
    owl::tstring text;
    std::vector<uint32_t> imagePixels;
    std::vector<uint32_t> background;
  } Kept;
  struct MeasuredText {
    bool valid = false;
    owl::tstring text;
    uint numChars = 0;
    bool hasFont = false;
    LOGFONTW font{};
    owl::TSize size{0, 0};
  } Measured;
};

class UxCustomButtonGadget : public UxSizableButtonGadget {
 public:
  // The resource form always builds the gadget enabled.
  UxCustomButtonGadget(int id, owl::TResId glyph, TStyle style = sBitmap, TType type = Command,
                       bool enabled = true, TState state = Up, uint numChars = 0,
                       owl::TSize desiredImageSize = owl::TSize(0, 0),
                       owl::TResId downGlyph = owl::TResId())
      : UxSizableButtonGadget(id, glyph, style, type, true, state, numChars, desiredImageSize,
                              downGlyph) {
    (void)enabled;
  }
  UxCustomButtonGadget(int id, Gdiplus::Bitmap *image, int themeKind, TStyle style, TType type,
                       bool enabled, uint numChars, owl::TSize displaySize = owl::TSize(0, 0))
      : UxSizableButtonGadget(id, image, themeKind, style, type, enabled, numChars, displaySize) {}
  LPCWSTR GetGadgetClassName() const override { return u"UxCustomButtonGadget"; }
  const char *GetTypeName() const override { return "UxCustomButtonGadget"; }
  // No parent background and no clearing of hot; nothing outside a window.
  void PaintThemedBackground(owl::TDC &dc, const owl::TRect &rect) override;
};

class UxSizableButtonGadgetEnabler : public owl::TCommandEnabler {
 public:
  UxSizableButtonGadgetEnabler(HWND receiver, UxSizableButtonGadget *gadget)
      : owl::TCommandEnabler(static_cast<uint>(gadget->GetId()), receiver), Gadget(gadget) {}
  void Enable(bool enable = true) override;
  // Sets the text of a gadget that shows text without re-layout; repaints when it changed.
  void SetText(LPCWSTR text) override;
  void SetCheck(int state) override;
  using owl::TCommandEnabler::SetCheck;

 private:
  UxSizableButtonGadget *Gadget;
};
