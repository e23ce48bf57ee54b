// The scale beside a trace as a window of its own: ticks, labels and a title painted through a
// monochrome mask over a chosen background, and the range changed by dragging with the mouse
// or by double-clicking through the presets.
#pragma once

#include <memory>
#include <string>

#include "controls/scales/scale.h"
#include "controls/scales/tickstep.h"
#include "platform/owl/gdi/color.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/windows/window.h"

class DragScale;

// Paints what lies behind a drag scale's mask and lays the mask over it.
class BackgroundPainter {
 public:
  explicit BackgroundPainter(DragScale *scale) : scale(scale) {}
  virtual ~BackgroundPainter() = default;
  virtual void PaintBackground(HDC dc, const RECT &rect);
  // Where the mask is black the target takes the selected brush; elsewhere it keeps its
  // pixels.
  virtual void BlitScale(HDC target, HDC mask, const RECT &rect, POINT offset);
  virtual void Invalidate(const RECT &rect);

 protected:
  DragScale *scale;
};

// Fills the background with the scale's system colour.
class ColoredBackgroundPainter : public BackgroundPainter {
 public:
  using BackgroundPainter::BackgroundPainter;
  void PaintBackground(HDC dc, const RECT &rect) override;
};

// Lets the parent draw its background, composing off screen.
class TransparentBackgroundPainter : public BackgroundPainter {
 public:
  using BackgroundPainter::BackgroundPainter;
  void PaintBackground(HDC dc, const RECT &rect) override;
  void BlitScale(HDC target, HDC mask, const RECT &rect, POINT offset) override;
};

class DragScale : public Scale, public owl::TWindow {
 public:
  // Drag zones.
  enum Zone { kEitherEnd, kFirstEnd, kSecondEnd, kShift, kNoZone, kZoom };
  // Codes passed to OnUserRescale besides the zones.
  enum Rescale {
    kRescaleFull = 6,
    kRescalePositive = 7,
    kRescaleAuto = 8,
    kRescaleDialog = 9,
    kRescaleInvert = 10,
    kRescaleShrink = 11,
    kRescaleExpand = 12
  };
  // Style bits read by the window.
  static constexpr int kFarSideStyle = 0x2;
  static constexpr int kNoPositivePreset = 0x100;
  static constexpr int kAutoPreset = 0x200;
  static constexpr int kNoInvert = 0x400;
  static constexpr int kNoFullPreset = 0x800;
  static constexpr int kFixedEnds = 0x1000;
  static constexpr int kDefaultText = 0x2000;
  static constexpr int kBorder = 0x4000;
  static constexpr int kDefaultPaint = 0x10000;
  static constexpr int kWindowColour = 0x20000;
  static constexpr int kTransparent = 0x40000;
  static constexpr int kSeparatorLines = 0x200000;
  static constexpr int kParentRightStrip = 0x1000000;
  static constexpr int kParentRowStrips = 0x2000000;
  // The first cursor resource of each set: horizontal, vertical, vertical far side.
  static constexpr int kHorizontalCursors = 1316;
  static constexpr int kVerticalCursors = 1300;
  static constexpr int kFarSideCursors = 1308;

  DragScale(owl::TWindow *parent, int id, int inset1, int inset2, int style, int colourIndex,
            int vertical, double maxMagnification, owl::TModule *module = nullptr);
  DragScale(HWND existing, int id, int inset1, int inset2, int style, int colourIndex, int vertical,
            double maxMagnification, owl::TModule *module = nullptr);
  ~DragScale() override;

  // Scale slots.
  void AutoScale(void *context = nullptr) override;
  void Invert() override;
  void FullRange() override;
  void UpperHalfRange() override;
  void SetRect(const RECT &rect) override;
  void SetRange(double start, double end) override;

  // Slots added here.
  virtual void DoAutoScale();
  virtual int GetTitleBandWidth();
  virtual int GetDragBandWidth(int available);
  virtual RECT GetScaleRect(const RECT &rect);
  virtual RECT GetPaintRect(const RECT &rect);
  virtual void OnScaleChanged() = 0;
  virtual void OnUnitsTextChanged() = 0;
  virtual void OnUserRescale(int code);
  virtual void OnDragStart(int zone);
  virtual void ScaleChanged();

  void SetUnits(const ScaleConversion &conversion);
  void SetCaption(const std::u16string &text);
  int GetPreferredThickness(int characters);
  // The zone under a point relative to clientRect, and the tick it snaps a shift to.
  int HitTest(POINT point, int *tickOut = nullptr) const;
  double SnapValue(double value) const;
  // rounding: both ends to the grid; else only the collapse rule.
  void SnapRange(double &first, double &second, bool rounding) const;
  void CyclePreset();
  // The title as painted: caption and unit, and the exponent suffix.
  std::u16string TitleText(bool withExponent) const;
  // The strip beside the ticks where the title goes.
  RECT TitleStrip() const;
  // The cursor resource of a zone (0 the arrow).
  int ZoneCursor(int zone) const;

  // Window overrides.
  LPCWSTR GetClassName() override;
  void GetWindowClass(WNDCLASSW &wndClass) override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
  bool EnableWindow(bool enable) override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  void EvSize(uint sizeType, const owl::TSize &size) override;
  void EvPaint() override;
  void EvPrintClient(HDC dc, uint options) override;
  // Paints the title with the scale's fonts.
  void DrawTitle(HDC dc);
  // Sets the cursor of the zone under the mouse; false when the mouse is elsewhere.
  bool UpdateCursor();

  // The scale under the mouse, if any.
  static DragScale *UnderMouse();
  // The live drag scales.
  static int LiveCount();

  bool showColourKey = false;
  owl::TColor keyColour{0, 255, 0};
  SnapGrid snap;
  int titleTop = 0;
  int titleBottom = 0;
  int titleBand = 0;
  int dragMode = 0;
  int colourIndex;
  RECT clientRect{};
  RECT scaleRect{};
  RECT bitmapRect{};
  RECT paintRect{};
  int dragBand = 60;
  int zone = kNoZone;
  int startPos = 0;
  int currentPos = 0;
  int startOriginPixel = 0;
  double startPixelsPerDataUnit = 0;
  double startSpan = 0;
  double startMid = 0;
  int modifierKey = 0;
  std::u16string caption;
  bool dragging = false;
  bool showCaption = false;
  bool visible = true;
  int windowStyle;  // the full style word (the axis keeps its low 16 bits)
  int id;
  bool aliased;
  int cursorShown = 0;  // the cursor resource set last (0 the arrow)
  std::unique_ptr<BackgroundPainter> painter;

 protected:
  void OnMouseDrag(POINT point);

 private:
  void Init();
  bool InParentStrip(POINT client) const;
  owl::TResult ForwardToParent(owl::TMsgId msg, owl::TParam1 p1, POINT client);
  void ShowZoneCursor(int zone);
  void FinishDrag();
  void ApplyDragFactor(double &f, double fromPixels);
  void InvalidateUnlessHidden();
};

// A drag scale that holds the units conversion it shows.
class TrevoDragScale : public DragScale {
 public:
  TrevoDragScale(owl::TWindow *parent, int id, int inset1, int inset2, int style, int colourIndex,
                 int vertical, double maxMagnification, owl::TModule *module = nullptr);
  TrevoDragScale(HWND existing, int id, int inset1, int inset2, int style, int colourIndex,
                 int vertical, double maxMagnification, owl::TModule *module = nullptr);
  ~TrevoDragScale() override;

  UnitConvHandle units;

 private:
  void HoldIdentity();
};
