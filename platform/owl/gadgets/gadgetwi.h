// Gadget windows: a window that lays out, paints and drives a list of gadgets, tiled
// horizontally, vertically or in rows. Gadgets are laid out by LayoutSession (after
// inserting or removing them); the mouse goes to the gadget under it, or to the one that
// holds the gadget capture. At idle each gadget's command is enabled through the parent's
// command chain. TControlBar is a tool bar, TMessageBar a bar with a message text that shows
// menu and gadget hints, and TStatusBar a message bar with mode indicators and a size grip
// that goes while the frame is maximised.
#pragma once

#include <memory>

#include "platform/owl/gadgets/buttonga.h"
#include "platform/owl/controls/commctrl.h"
#include "platform/owl/gadgets/gadget.h"
#include "platform/owl/windows/window.h"

namespace owl {

// Window ids of the framework's bars.
inline constexpr int IDW_STATUSBAR = 32040;
inline constexpr int IDW_TOOLBAR = 32041;

// The bars' font: the system's GUI font, at a point size when given.
class TGadgetWindowFont : public TFont {
 public:
  explicit TGadgetWindowFont(int pointSize = 0, bool bold = false, bool italic = false);
  // The same font for a window at dpi.
  TGadgetWindowFont(const TGadgetWindowFont &base, uint dpi);
  int GetPointSize() const { return PointSize; }
  bool IsBold() const { return Bold; }
  bool IsItalic() const { return Italic; }

 private:
  static LOGFONTW Make(int pointSize, bool bold, bool italic, uint dpi);
  int PointSize;
  bool Bold;
  bool Italic;
};

// The message font of the system, as the newer bars use it.
class TGadgetWindowFont2 : public TGadgetWindowFont {
 public:
  explicit TGadgetWindowFont2(int pointSize = 0, bool bold = false, bool italic = false)
      : TGadgetWindowFont(pointSize, bold, italic) {}
};

class TGadgetList {
 public:
  enum TPlacement { Before, After };
  TGadgetList();
  virtual ~TGadgetList();
  TGadgetList(const TGadgetList &) = delete;
  TGadgetList &operator=(const TGadgetList &) = delete;

  // Inserts after (or before) sibling; with no sibling, at the end (or the start).
  virtual void Insert(TGadget &gadget, TPlacement placement = After, TGadget *sibling = nullptr);
  // Moves every gadget of list into this one.
  virtual void InsertFrom(TGadgetList &list, TPlacement placement = After,
                          TGadget *sibling = nullptr);
  // Takes the gadget out of the list and answers it (the caller then owns it).
  virtual TGadget *Remove(TGadget &gadget);
  virtual void Inserted(TGadget &gadget);
  virtual void Removed(TGadget &gadget);

  uint GadgetCount() const { return NumGadgets; }
  TGadget *FirstGadget() const { return Gadgets; }
  TGadget *NextGadget(TGadget &gadget) const { return gadget.Next; }
  TGadget *LastGadget() const;
  TGadget *GadgetFromPoint(const TPoint &point) const;
  TGadget *GadgetWithId(int id) const;
  TGadget *operator[](uint index) const;
  // Deletes every gadget.
  void DeleteAll();

 protected:
  TGadget *Gadgets = nullptr;
  uint NumGadgets = 0;
};

class TGadgetWindow : virtual public TWindow, public TGadgetList {
 public:
  enum TTileDirection { Horizontal, Vertical, Rectangular };
  enum THintMode { PressHints, NoHints, EnterHints };
  enum TFlatStyle {
    NonFlatNormal = 0x0000,
    FlatStandard = 0x0001,
    FlatGrayButtons = 0x0002,
    FlatHotText = 0x0004,
    FlatSingleDiv = 0x0008,
    FlatXPTheme = 0x0010,
    FlatDefault = FlatStandard,
  };

  // The window owns the font; null makes a TGadgetWindowFont.
  TGadgetWindow(TWindow *parent = nullptr, TTileDirection direction = Horizontal,
                TFont *font = nullptr, TModule *module = nullptr);
  ~TGadgetWindow() override;

  // Invalidation as the window's, counted whether or not the window exists yet: a window
  // keeping its picture between paints renders again once the count has moved. Calls through
  // a TWindow reference are not counted.
  void Invalidate(bool erase = true);
  void InvalidateRect(const TRect &rect, bool erase = true);
  uint GetInvalidateCount() const { return InvalidateCount; }

  // Layout.
  void LayoutSession();
  // Relays out after a gadget changed its size or visibility.
  void GadgetChangedSize(TGadget &gadget);
  void SetShrinkWrap(bool shrinkWrapWidth, bool shrinkWrapHeight);
  bool GetShrinkWrapWidth() const { return ShrinkWrapWidth; }
  bool GetShrinkWrapHeight() const { return ShrinkWrapHeight; }
  void SetMargins(const TMargins &margins);
  const TMargins &GetMargins() const { return Margins; }
  // A margin set in pixels.
  void GetMargins(const TMargins &margins, int &left, int &right, int &top, int &bottom);
  int LayoutUnitsToPixels(int units);
  TTileDirection GetDirection() const { return Direction; }
  virtual void SetDirection(TTileDirection direction);
  // The width of a row in rectangular tiling (0: the window's).
  void SetRectangularDimensions(int width) { RowWidth = width; }

  // Font.
  TFont &GetFont();
  uint GetFontHeight() const { return FontHeight; }
  // Takes ownership.
  void SetFont(TFont *font, bool repaint = true);

  // Mouse capture by a gadget.
  bool GadgetSetCapture(TGadget &gadget);
  void GadgetReleaseCapture(TGadget &gadget);
  TGadget *GadgetGetCaptured() const { return Capture; }
  TGadget *GetMouseGadget() const { return AtMouse; }

  // The glyphs shared by the window's button gadgets (made empty, with cels of at least
  // minX x minY, on first use); the window owns them. SetCelArray takes ownership.
  TCelArray &GetCelArray(int minX = 0, int minY = 0);
  void SetCelArray(TCelArray *sharedCels);

  // Hints and tooltips.
  void SetHintMode(THintMode mode) { HintMode = mode; }
  THintMode GetHintMode() const { return HintMode; }
  // Shows a command's hint in the frame's message bar (-1 clears it).
  void SetHintCommand(int id);
  void EnableTooltip(bool enable = true);
  TTooltip *GetTooltip() const { return Tooltip; }

  // Flat style, for every gadget window.
  static void EnableFlatStyle(uint style = FlatDefault);
  static void SetFlatStyle(uint style) { EnableFlatStyle(style); }
  static uint GetFlatStyle();

  // The list's slots, keeping the window in step.
  void Insert(TGadget &gadget, TPlacement placement = After, TGadget *sibling = nullptr) override;
  TGadget *Remove(TGadget &gadget) override;
  void Inserted(TGadget &gadget) override;
  void Removed(TGadget &gadget) override;

  // The window's slots.
  virtual void GetDesiredSize(TSize &size);
  virtual void GetInnerRect(TRect &rect);
  virtual void PositionGadget(TGadget *previous, TGadget *next, TPoint &point);
  virtual TRect TileGadgets();
  virtual void PaintGadgets(TDC &dc, bool erase, TRect &rect);

  bool IdleAction(long idleCount) override;
  void Paint(TDC &dc, bool erase, TRect &rect) override;
  void EvCommandEnable(TCommandEnabler &commandEnabler) override;
  TResult EvNotify(uint id, TNotify &notifyInfo) override;
  void EvSize(uint sizeType, const TSize &size) override;
  void EvMouseMove(uint modKeys, const TPoint &point) override;
  void EvMouseLeave() override;
  void EvLButtonDown(uint modKeys, const TPoint &point) override;
  void EvLButtonUp(uint modKeys, const TPoint &point) override;
  void EvLButtonDblClk(uint modKeys, const TPoint &point) override;
  void EvRButtonDown(uint modKeys, const TPoint &point) override;
  void EvRButtonUp(uint modKeys, const TPoint &point) override;
  void EvSysColorChange() override;
  bool EvEraseBkgnd(HDC dc) override;
  void EvCaptureChanged(HWND capture) override;
  // The repeat timer of a captured repeating button.
  void EvTimer(uint timerId) override;

 protected:
  void InitGadgetWindow(TTileDirection direction, TFont *font);
  LPCWSTR GetClassName() override { return u"OWL_GadgetWindow"; }
  void GetWindowClass(WNDCLASSW &wndClass) override;
  void SetupWindow() override;
  void CleanupWindow() override;
  // The gadget that takes the mouse at a point: the captured one, else the one under it.
  TGadget *MouseTarget(const TPoint &point) const;
  // Keeps the tooltip's tools on the gadgets' bounds.
  void UpdateTooltipTools();

  TTileDirection Direction = Horizontal;
  std::unique_ptr<TFont> Font;
  bool DefaultFont = false;
  int FontHeight = 0;
  bool ShrinkWrapWidth = false;
  bool ShrinkWrapHeight = true;
  TMargins Margins{TMargins::LayoutUnits, 2, 2, 2, 2};
  int RowWidth = 0;
  TGadget *Capture = nullptr;
  TGadget *AtMouse = nullptr;
  THintMode HintMode = PressHints;
  TTooltip *Tooltip = nullptr;
  bool WantTooltip = false;
  uint InvalidateCount = 0;
  bool DirtyLayout = true;
  bool Tracking = false;
  tstring TooltipText;
  std::unique_ptr<TCelArray> SharedCels;

  DECLARE_RESPONSE_TABLE(TGadgetWindow);
};

// Fills a tooltip's text for a gadget from the command chain (SetText), or leaves it to
// the gadget window's hint text.
class TTooltipEnabler : public TCommandEnabler {
 public:
  TTooltipEnabler(NMTTDISPINFOW &info, HWND receiver);
  void SetText(LPCWSTR text) override;
  void SetCheck(int) override {}
  using TCommandEnabler::SetCheck;
  bool HasText() const { return TextSet; }

 private:
  NMTTDISPINFOW &Info;
  bool TextSet = false;
};

class TControlBar : public TGadgetWindow {
 public:
  TControlBar(TWindow *parent = nullptr, TTileDirection direction = Horizontal,
              TFont *font = nullptr, TModule *module = nullptr);

  DECLARE_RESPONSE_TABLE(TControlBar);
};

class TMessageBar : public TGadgetWindow {
 public:
  TMessageBar(TWindow *parent = nullptr, TFont *font = nullptr, TModule *module = nullptr);

  // The text of a text gadget of the bar.
  void SetMessageText(int id, LPCWSTR text);
  // The message gadget's text.
  void SetText(LPCWSTR text);
  // A hint shown over the message text; null shows the message again.
  virtual void SetHintText(LPCWSTR text);
  LPCWSTR GetHintText() const { return HintText.c_str(); }
  bool IsShowingHint() const { return ShowingHint; }

  void GetInnerRect(TRect &rect) override;
  void GetDesiredSize(TSize &size) override;
  void PaintGadgets(TDC &dc, bool erase, TRect &rect) override;

 protected:
  tstring HintText;
  tstring SavedText;
  bool ShowingHint = false;
  // A highlight line along the top edge.
  bool HighlightLine = true;

  DECLARE_RESPONSE_TABLE(TMessageBar);
};

class TStatusBar : public TMessageBar {
 public:
  enum TModeIndicator {
    ExtendSelection = 0x01,
    CapsLock = 0x02,
    NumLock = 0x04,
    ScrollLock = 0x08,
    Overtype = 0x10,
    RecordingMacro = 0x20,
    SizeGrip = 0x40,
  };
  struct TSpacing {
    TSpacing(TMargins::TUnits units = TMargins::LayoutUnits, int value = 0)
        : Units(units), Value(value) {}
    TMargins::TUnits Units;
    int Value;
  };

  TStatusBar(TWindow *parent = nullptr, TGadget::TBorderStyle borderStyle = TGadget::Recessed,
             uint modeIndicators = 0, TFont *font = nullptr, TModule *module = nullptr);

  // Gadgets go before the mode indicators unless placed by a sibling.
  void Insert(TGadget &gadget, TPlacement placement = After, TGadget *sibling = nullptr) override;
  TGadget *Remove(TGadget &gadget) override;
  void PositionGadget(TGadget *previous, TGadget *next, TPoint &point) override;
  bool IdleAction(long idleCount) override;
  uint EvNCHitTest(const TPoint &screenPoint) override;
  // A press on the grip sizes the top-level frame, not the bar.
  void EvNCLButtonDown(uint codeHitTest, const TPoint &screenPoint) override;

  bool GetModeIndicator(TModeIndicator indicator) const;
  void SetModeIndicator(TModeIndicator indicator, bool state);
  void ToggleModeIndicator(TModeIndicator indicator);
  void SetSpacing(const TSpacing &spacing) { Spacing = spacing; }
  TSizeGripGadget *GetSizeGrip() const;

 protected:
  // The frame's size type: the grip goes when it is maximised and comes back after.
  TResult EvOwlFrameSize(TParam1 sizeType, TParam2 size);
  int ModeIndicatorCount() const { return NumModeIndicators; }

  TGadget::TBorderStyle BorderStyle;
  TSpacing Spacing{TMargins::LayoutUnits, 2};
  int NumModeIndicators = 0;
  uint ModeIndicators;
  uint ModeIndicatorState = 0;

  DECLARE_RESPONSE_TABLE(TStatusBar);
};

}  // namespace owl
