// The self-drawn title strip of the MDI children, the floating view frames and the toolbar
// band: window icon, vector caption buttons (minimise, maximise or restore, close, dock or
// float), caption text, hit tests and the press-and-release protocol of the buttons.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/gdiplus.h"
#include "platform/win/win.h"
#include "utility/text/zelstring.h"

// Hit codes of the bar.
namespace CaptionHit {
inline constexpr int Nothing = 0;
inline constexpr int Icon = 1;
inline constexpr int MenuTitle = 2;
inline constexpr int Caption = 3;
inline constexpr int MaxRestore = 4;
inline constexpr int Minimise = 5;
inline constexpr int Close = 6;
inline constexpr int DockFloat = 8192;
}  // namespace CaptionHit

// The menu-strip height of a window: int(16 × dpi / 96) + the default GUI font's height +
// 2 × int(4 × dpi / 96), at the vertical DPI of the window's monitor.
int GetMenuBarHeight(HWND window);
// The height (tmHeight) of the default GUI font.
int DefaultGuiFontHeight();

namespace owlwidgets {

class ButtonContext;

// A point of a glyph in its design square (−100 to 100); kLift lifts the pen.
struct GlyphPoint {
  int x, y;
};
inline constexpr GlyphPoint kLift = {-1000, -1000};

class AbstractButtonWidget {
 public:
  virtual ~AbstractButtonWidget() = default;
  virtual void PaintGdi(HDC dc) = 0;
  virtual void PaintGdiPlus(Gdiplus::Graphics &graphics) = 0;
  virtual void SetRect(const RECT &rect) = 0;
  virtual RECT GetRect() const = 0;
  virtual void Press() = 0;
  virtual void Click() = 0;
  virtual bool IsHot() const = 0;
  virtual bool IsPressed() const = 0;
  virtual void Draw(Gdiplus::Graphics &graphics) = 0;
};

class ButtonWidget : public AbstractButtonWidget {
 public:
  ButtonWidget(int id, ButtonContext *context) : id(id), context(context) {}

  RECT rect{};
  int id;
  std::vector<ButtonWidget *> *owner = nullptr;
  ButtonContext *context;
  HWND target = nullptr;
  bool visible = true;
  // Background and foreground of the states 0 normal, 1 pressed, 2 hot.
  COLORREF background[3] = {RGB(255, 255, 255), RGB(204, 204, 204), RGB(229, 229, 229)};
  COLORREF foreground[3] = {0, 0, 0};
};

class VectorButton : public ButtonWidget {
 public:
  using ButtonWidget::ButtonWidget;
  void PaintGdi(HDC) override {}
  void PaintGdiPlus(Gdiplus::Graphics &) override {}
  void SetRect(const RECT &r) override { rect = r; }
  RECT GetRect() const override { return rect; }
  void Press() override;
  void Click() override;
  bool IsHot() const override;
  bool IsPressed() const override;
  void Draw(Gdiplus::Graphics &graphics) override { PaintGdiPlus(graphics); }
  virtual void SetTransform(Gdiplus::Graphics &graphics);
  // The state's colour as opaque ARGB.
  virtual Gdiplus::ARGB StateColour(int state, bool foregroundColour) const;

  int extent = 200;
  float penWidth = 10.0f;
};

// The caption buttons: caption-table backgrounds, the window-text foreground, a glyph a
// quarter of the button's smaller side.
class ButtonBase : public VectorButton {
 public:
  ButtonBase(int id, ButtonContext *context);
  void PaintGdiPlus(Gdiplus::Graphics &graphics) override;
  void SetTransform(Gdiplus::Graphics &graphics) override;
  virtual void DrawGlyph(Gdiplus::Graphics &graphics) = 0;
  // The glyph as drawn now.
  virtual std::vector<GlyphPoint> Glyph() const = 0;
  // 0 normal, 1 pressed, 2 hot.
  int State() const { return IsPressed() ? 1 : IsHot() ? 2 : 0; }

  double scaleDivisor = 4.0;
  bool keepAspect = true;

 protected:
  void DrawPolyline(Gdiplus::Graphics &graphics);
};

class MinButton : public ButtonBase {
 public:
  explicit MinButton(ButtonContext *context) : ButtonBase(CaptionHit::Minimise, context) {}
  void DrawGlyph(Gdiplus::Graphics &graphics) override { DrawPolyline(graphics); }
  std::vector<GlyphPoint> Glyph() const override;
  bool primaryGlyph = true;
};

class MaxResButton : public ButtonBase {
 public:
  explicit MaxResButton(ButtonContext *context) : ButtonBase(CaptionHit::MaxRestore, context) {}
  void DrawGlyph(Gdiplus::Graphics &graphics) override { DrawPolyline(graphics); }
  std::vector<GlyphPoint> Glyph() const override;
  bool primaryGlyph = true;
};

class CloseButton : public ButtonBase {
 public:
  explicit CloseButton(ButtonContext *context) : ButtonBase(CaptionHit::Close, context) {}
  void DrawGlyph(Gdiplus::Graphics &graphics) override { DrawPolyline(graphics); }
  std::vector<GlyphPoint> Glyph() const override;
};

class DockButton : public ButtonBase {
 public:
  explicit DockButton(ButtonContext *context) : ButtonBase(CaptionHit::DockFloat, context) {}
  void DrawGlyph(Gdiplus::Graphics &graphics) override { DrawPolyline(graphics); }
  std::vector<GlyphPoint> Glyph() const override;
};

class FloatButton : public ButtonBase {
 public:
  explicit FloatButton(ButtonContext *context) : ButtonBase(CaptionHit::DockFloat, context) {}
  void DrawGlyph(Gdiplus::Graphics &graphics) override { DrawPolyline(graphics); }
  std::vector<GlyphPoint> Glyph() const override;
};

// The hot and pressed state shared by the buttons of one bar.
class ButtonContext {
 public:
  virtual ~ButtonContext() = default;
  // Clicks the button of that id.
  virtual void Click(int id);
  // The id of the first visible button containing the point, or −1.
  int HitTest(POINT point) const;
  ButtonWidget *Find(int id) const;

  HWND window = nullptr;
  int hot = -1;
  int pressed = -1;
  std::vector<ButtonWidget *> buttons;
};

}  // namespace owlwidgets

class CaptionBar {
 public:
  CaptionBar(HWND window, bool active, bool nonClient, bool dockOrFloatShown, bool dockGlyph,
             bool minimiseShown);
  virtual ~CaptionBar() = default;
  CaptionBar(const CaptionBar &) = delete;
  CaptionBar &operator=(const CaptionBar &) = delete;

  virtual int HitTest(POINT point);
  virtual int HitTestScreen(POINT point);
  virtual void DrawMenuTitles(HDC, int) {}
  // Appends what Paint draws from, laid out as Paint would lay it out now (dc: the DC it
  // will paint, for text extents): equal keys draw equal pixels.
  virtual void AppendPictureKey(HDC dc, std::vector<int64_t> &key);
  // The frame whose maximised state the bar shows.
  virtual HWND GetFrame() const { return window; }

  // Places the buttons inside rect; returns the buttons' left edge.
  int Layout(const RECT &rect);
  void Paint(HDC dc);
  POINT ScreenToBar(POINT screen) const;
  void SetRect(const RECT &rect) { barRect = rect; }
  void SetWindow(HWND w) {
    window = w;
    buttonContext.window = w;
  }

  // Mouse protocol; each does nothing on an inactive bar. The button-down handlers answer
  // whether they took the event.
  void OnMouseMove(POINT point);
  void OnNcMouseMove(POINT point);
  void OnMouseLeave();
  bool OnLButtonDown(POINT point);
  bool OnNcLButtonDown(POINT point, int hitCode);
  void OnLButtonUp(POINT point);

  static LRESULT ToNonClientCode(int code);

  owlwidgets::MinButton *MinimiseButton() const { return minimise; }
  owlwidgets::MaxResButton *MaximiseButton() const { return maximise; }
  owlwidgets::CloseButton *CloseButtonWidget() const { return close; }
  owlwidgets::ButtonBase *DockOrFloatButton() const { return dockOrFloat; }

  owlwidgets::ButtonContext buttonContext;
  bool buttonsEnabled = true;
  std::vector<std::unique_ptr<owlwidgets::ButtonBase>> buttonList;
  HWND commandWindow = nullptr;
  HWND window;
  RECT barRect{};
  POINT clientOffset{};
  int buttonsLeft = 0;
  int barHeight = 0;
  bool nonClient;
  bool active;
  bool showCaptionText = true;
  bool customButtonSize = false;
  ZEL::String captionText;
  int pressedAtButtonDown = -1;
  int layoutMode = 0;
  bool leaveTracking = false;

 protected:
  void RedrawButtons();
  void RedrawBar();
  void SetHot(int id);
  void PostWindowCommand(int id);
  // The visible button under the point, or −1.
  int ButtonAt(POINT point) const;
  // Icon rectangle of the last paint.
  RECT iconRect{};
  // Where the icon goes now.
  RECT LayoutIcon();
  // The icon the window shows, or null.
  HICON WindowIcon() const;
  // The caption text shown, empty when none.
  virtual ZEL::String ShownCaptionText() const;
  // The caption text's left edge, given where it starts after the icon (the bar's own parts
  // drawn before it may push it right), and its horizontal alignment (a DT_ flag).
  virtual int CaptionTextLeft(int afterIcon) const { return afterIcon; }
  virtual UINT CaptionTextAlignment() const { return DT_LEFT; }

 private:
  owlwidgets::ButtonBase *dockOrFloat = nullptr;
  owlwidgets::MinButton *minimise = nullptr;
  owlwidgets::MaxResButton *maximise = nullptr;
  owlwidgets::CloseButton *close = nullptr;
};
