// Gadgets: the light-weight parts a TGadgetWindow lays out and paints (separators, text,
// size grips, controls; buttons are in buttonga.h). A gadget's bounds are in its window's
// client coordinates; Paint, GetInnerRect and the mouse slots use gadget coordinates (the
// top left of the bounds is 0, 0).
#pragma once

#include <memory>

#include "platform/owl/gdi/dc.h"
#include "platform/owl/gdi/gdiobjec.h"
#include "platform/owl/menus/uihelper.h"
#include "platform/owl/windows/window.h"

namespace owl {

class TGadgetWindow;

// Ids of the framework's status-bar gadgets.
inline constexpr int IDG_FIRST = 30000;
inline constexpr int IDG_MESSAGE = IDG_FIRST;
inline constexpr int IDG_STATUS_EXT = IDG_FIRST + 1;
inline constexpr int IDG_STATUS_CAPS = IDG_FIRST + 2;
inline constexpr int IDG_STATUS_NUM = IDG_FIRST + 3;
inline constexpr int IDG_STATUS_SCRL = IDG_FIRST + 4;
inline constexpr int IDG_STATUS_OVR = IDG_FIRST + 5;
inline constexpr int IDG_STATUS_REC = IDG_FIRST + 6;
inline constexpr int IDG_SIZEGRIP = IDG_FIRST + 7;

// Margins in pixels, layout units (an eighth of the window font's height) or border units
// (the width of a window border).
struct TMargins {
  enum TUnits { Pixels, LayoutUnits, BorderUnits };
  TMargins() = default;
  TMargins(TUnits units, int left, int right, int top, int bottom)
      : Units(units), Left(left), Right(right), Top(top), Bottom(bottom) {}
  TUnits Units = LayoutUnits;
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
};

class TGadget {
 public:
  enum TBorderStyle {
    None = TUIBorder::None,
    Plain = TUIBorder::Plain,
    Raised = TUIBorder::Raised,
    Recessed = TUIBorder::Recessed,
    Embossed = TUIBorder::Embossed,
    Grooved = TUIBorder::Grooved,
    ButtonUp = TUIBorder::ButtonUp,
    ButtonDn = TUIBorder::ButtonDn,
    WndRaised = TUIBorder::WndRaised,
    WndRecessed = TUIBorder::WndRecessed,
    WellSet = TUIBorder::WellSet,
  };
  // Border widths in border units.
  struct TBorders {
    uint Left = 0, Right = 0, Top = 0, Bottom = 0;
  };

  explicit TGadget(int id = 0, TBorderStyle borderStyle = None);
  virtual ~TGadget();
  TGadget(const TGadget &) = delete;
  TGadget &operator=(const TGadget &) = delete;

  int GetId() const { return Id; }
  void SetId(int id) { Id = id; }
  TGadgetWindow *GetGadgetWindow() const { return Window; }
  TGadget *NextGadget() const { return Next; }
  const TRect &GetBounds() const { return Bounds; }
  TBorderStyle GetBorderStyle() const { return BorderStyle; }
  void SetBorderStyle(TBorderStyle style);
  const TBorders &GetBorders() const { return Borders; }
  void SetBorders(const TBorders &borders);
  const TMargins &GetMargins() const { return Margins; }
  void SetMargins(const TMargins &margins);
  void SetShrinkWrap(bool shrinkWrapWidth, bool shrinkWrapHeight);
  bool GetShrinkWrapWidth() const { return ShrinkWrapWidth; }
  bool GetShrinkWrapHeight() const { return ShrinkWrapHeight; }
  // The size used where the gadget does not shrink-wrap.
  void SetSize(const TSize &size);
  bool GetEnabled() const { return Enabled; }
  bool IsVisible() const { return Visible; }
  void SetVisible(bool visible);
  bool GetWideAsPossible() const { return WideAsPossible; }
  void SetWideAsPossible(bool wide = true) { WideAsPossible = wide; }
  // Borders and margins in pixels.
  void GetOuterSizes(int &left, int &right, int &top, int &bottom);
  void Invalidate(bool erase = true);
  void InvalidateRect(const TRect &rect, bool erase = true);  // gadget coordinates
  void Update();

  // The gadget's slots.
  virtual void SetEnabled(bool enabled);
  virtual void SetBounds(const TRect &rect);
  virtual bool IdleAction(long idleCount);
  virtual void CommandEnable();
  virtual void SysColorChange();
  virtual void GetDesiredSize(TSize &size);
  virtual void Created();
  virtual void Inserted();
  virtual void Removed();
  virtual void PaintBorder(TDC &dc);
  virtual void Paint(TDC &dc);
  virtual void GetInnerRect(TRect &rect);
  virtual bool PtIn(const TPoint &point);
  virtual void MouseEnter(uint modKeys, const TPoint &point);
  virtual void MouseMove(uint modKeys, const TPoint &point);
  virtual void MouseLeave(uint modKeys, const TPoint &point);
  virtual void LButtonDown(uint modKeys, const TPoint &point);
  virtual void LButtonUp(uint modKeys, const TPoint &point);
  virtual void RButtonDown(uint modKeys, const TPoint &point);
  virtual void RButtonUp(uint modKeys, const TPoint &point);
  // The gadget's type name.
  virtual const char *GetTypeName() const { return "TGadget"; }

  // Paint clips to the bounds.
  bool Clip = false;

 protected:
  TGadgetWindow *Window = nullptr;
  TRect Bounds;
  TBorderStyle BorderStyle;
  TBorders Borders;
  TMargins Margins{TMargins::Pixels, 0, 0, 0, 0};
  bool ShrinkWrapWidth = false;
  bool ShrinkWrapHeight = false;
  bool WideAsPossible = false;
  // Mouse down captures the mouse for the gadget.
  bool TrackMouse = false;
  bool Enabled = true;
  bool Visible = true;
  int Id;

  // The size of numChars average characters (of text when 0) in font, as tall as a line.
  static TSize MeasureText(const TFont *font, const tstring &text, uint numChars);

 private:
  TGadget *Next = nullptr;
  friend class TGadgetList;
  friend class TGadgetWindow;
};

// Space between gadgets, with an etched line when shown in flat style.
class TSeparatorGadget : public TGadget {
 public:
  explicit TSeparatorGadget(int size = 0, int id = 0, bool showSeparator = true);
  void GetDesiredSize(TSize &size) override;
  void Paint(TDC &dc) override;
  void Inserted() override;
  const char *GetTypeName() const override { return "TSeparatorGadget"; }

 protected:
  int Size;
  bool ShowSeparator;
};

// The grip at the bottom-right corner of a status bar.
class TSizeGripGadget : public TGadget {
 public:
  explicit TSizeGripGadget(int id = IDG_SIZEGRIP);
  void GetDesiredSize(TSize &size) override;
  void Paint(TDC &dc) override;
  const char *GetTypeName() const override { return "TSizeGripGadget"; }
};

// A line of text, sized for a number of characters or for its text (0 characters).
class TTextGadget : public TGadget {
 public:
  enum TAlign { Left, Center, Right };
  TTextGadget(int id = 0, TBorderStyle borderStyle = Recessed, TAlign align = Left,
              uint numChars = 10, LPCWSTR text = nullptr, TFont *font = nullptr);
  ~TTextGadget() override;

  LPCWSTR GetText() const { return Text.c_str(); }
  void SetText(LPCWSTR text);
  TAlign GetAlign() const { return Align; }
  void SetAlign(TAlign align);
  uint GetNumChars() const { return NumChars; }
  void SetNumChars(uint numChars);
  // Takes ownership; null uses the window's font.
  void SetFont(TFont *font);
  TFont *GetFont() const;
  void SetTextColor(const TColor &color) { TextColor = color; }
  void SetBkgndColor(const TColor &color) { BkgndColor = color; }

  void GetDesiredSize(TSize &size) override;
  void Paint(TDC &dc) override;
  void Created() override;
  const char *GetTypeName() const override { return "TTextGadget"; }

 protected:
  // The text's size in the gadget's font.
  TSize GetTextSize();
  tstring Text;
  TAlign Align;
  uint NumChars;
  std::unique_ptr<TFont> Font;
  TColor TextColor = TColor::SysBtnText;
  TColor BkgndColor = TColor::None;
};

// A control window laid out as a gadget; the gadget owns the control.
class TControlGadget : public TGadget {
 public:
  explicit TControlGadget(TWindow &control, TBorderStyle borderStyle = None);
  ~TControlGadget() override;
  TWindow *GetControl() const { return Control; }

  void SetBounds(const TRect &rect) override;
  void GetDesiredSize(TSize &size) override;
  void Created() override;
  void Inserted() override;
  void Removed() override;
  void Paint(TDC &dc) override { PaintBorder(dc); }
  void CommandEnable() override;
  const char *GetTypeName() const override { return "TControlGadget"; }

 protected:
  TWindow *Control;
};

}  // namespace owl
