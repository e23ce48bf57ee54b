// Button gadgets: a glyph (TButtonGadget) or a glyph and text (TButtonTextGadget) that sends
// its command when the left button is released over it. Types: Command (pops back up),
// Exclusive (one of the adjacent exclusive buttons down at a time), NonExclusive (toggles),
// SemiExclusive (exclusive, and a click on the down one raises it), RepeatCmd (sends on
// the press, then again after the keyboard delay and at the keyboard repeat rate while held
// down over it). A shared glyph is cel glyphResIdOrIndex of the gadget window's shared cel
// array, which the window owns. Pressing, moving off (the button comes up), back on, and releasing
// run through BeginPressed, CancelPressed and Activate; only a release inside sends WM_COMMAND,
// posted to the gadget window's parent.
#pragma once

#include <memory>

#include "platform/owl/gadgets/gadget.h"

namespace owl {

class TButtonGadget : public TGadget {
 public:
  enum TType { Command, Exclusive, NonExclusive, SemiExclusive, RepeatCmd };
  enum TState { Up = 0, Down = 1, Indeterminate = 2 };
  enum TShadowStyle { SingleShadow = 1, DoubleShadow = 2 };

  TButtonGadget(TResId glyphResIdOrIndex, int id, TType type = Command, bool enabled = false,
                TState state = Up, bool sharedGlyph = false);
  ~TButtonGadget() override;

  TState GetButtonState() const { return State; }
  void SetButtonState(TState newState);
  TType GetButtonType() const { return Type; }
  void SetButtonType(TType type) { Type = type; }
  TShadowStyle GetShadowStyle() const { return ShadowStyle; }
  void SetShadowStyle(TShadowStyle style);
  void SetNotchCorners(bool notchCorners = true) { NotchCorners = notchCorners; }
  bool IsPressed() const { return Pressed; }
  bool IsHot() const { return Hot; }
  TResId GetResId() const { return ResId; }
  // The glyph, given instead of a resource or a shared cel; the gadget owns it.
  void SetGlyph(TBitmap *glyph);
  const TPoint &GetBitmapOrigin() const { return BitmapOrigin; }

  void SetEnabled(bool enabled) override;
  void SetBounds(const TRect &rect) override;
  void CommandEnable() override;
  void SysColorChange() override;
  void GetDesiredSize(TSize &size) override;
  void Inserted() override;
  void Removed() override;
  void PaintBorder(TDC &dc) override;
  void Paint(TDC &dc) override;
  void MouseEnter(uint modKeys, const TPoint &point) override;
  void MouseMove(uint modKeys, const TPoint &point) override;
  void MouseLeave(uint modKeys, const TPoint &point) override;
  void LButtonDown(uint modKeys, const TPoint &point) override;
  void LButtonUp(uint modKeys, const TPoint &point) override;
  const char *GetTypeName() const override { return "TButtonGadget"; }

  // The button's own slots.
  virtual void PaintFace(TDC &dc, const TRect &rect);
  virtual TDib *GetGlyphDib();
  virtual void ReleaseGlyphDib(TDib *glyph);
  virtual void BuildCelArray();
  virtual void BeginPressed(const TPoint &point);
  virtual void CancelPressed(const TPoint &point, bool mstate = false);
  virtual void Activate(const TPoint &point);

  // The gadget window's timer for a held repeating button, and its tick.
  static constexpr uint RepeatTimerId = 0x7F0B;
  void Repeat();

 protected:
  // The command to the gadget window's parent.
  void SendCommand();
  void StartRepeat(uint delay);
  void StopRepeat();
  // The cels the glyph is drawn from, and its cel.
  const TCelArray *GlyphCels() const;
  int GlyphCel() const { return SharedGlyph ? ResId.GetInt() : 0; }
  // The exclusive buttons next to this one come up.
  void CheckExclusively();
  // The look of the face for the state.
  TUIFace::TState FaceState() const;
  TSize GlyphSize();

  TResId ResId;
  std::unique_ptr<TCelArray> CelArray;
  TPoint BitmapOrigin;
  TType Type;
  TState State;
  TShadowStyle ShadowStyle = DoubleShadow;
  bool SharedGlyph;
  bool NotchCorners = true;
  bool Pressed = false;
  bool Hot = false;
  bool GlyphBuilt = false;
  bool Repeating = false;
};

// Tells a button gadget what the command chain says of its command.
class TButtonGadgetEnabler : public TCommandEnabler {
 public:
  TButtonGadgetEnabler(HWND hReceiver, TButtonGadget *gadget)
      : TCommandEnabler(static_cast<uint>(gadget->GetId()), hReceiver), Gadget(gadget) {}
  void Enable(bool enable = true) override;
  void SetText(LPCWSTR text) override;
  void SetCheck(int state) override;
  using TCommandEnabler::SetCheck;

 protected:
  TButtonGadget *Gadget;
};

class TButtonTextGadget : public TButtonGadget {
 public:
  enum TStyle { sBitmap = 0x1, sText = 0x2, sBitmapText = sBitmap | sText };
  enum TLayoutStyle { lTextLeft = 0, lTextTop = 1, lTextRight = 2, lTextBottom = 3 };
  enum TAlign { aLeft, aCenter, aRight };

  TButtonTextGadget(int id, TResId glyph, LPCWSTR text = nullptr, TStyle style = sBitmapText,
                    TType type = Command, bool enabled = false, TState state = Up,
                    bool sharedGlyph = false, uint numChars = 4);
  ~TButtonTextGadget() override;

  LPCWSTR GetText() const { return Text.c_str(); }
  // Sets the text; the layout follows when the size changes.
  void SetText(LPCWSTR text, bool repaint = true);
  TAlign GetAlign() const { return Align; }
  void SetAlign(TAlign align, bool repaint = true);
  TStyle GetStyle() const { return Style; }
  void SetStyle(TStyle style, bool repaint = true);
  TLayoutStyle GetLayoutStyle() const { return LayoutStyle; }
  void SetLayoutStyle(TLayoutStyle style, bool repaint = true);
  // Takes ownership; null uses the window's font.
  void SetFont(TFont *font, bool repaint = true);
  TFont *GetFont() const;
  uint GetNumChars() const { return NumChars; }

  void GetDesiredSize(TSize &size) override;
  void SetBounds(const TRect &rect) override;
  void PaintFace(TDC &dc, const TRect &rect) override;
  void SysColorChange() override;
  const char *GetTypeName() const override { return "TButtonTextGadget"; }

  // Where the text and the glyph go within the face.
  virtual void Layout(TRect &faceRect, TRect &textRect, TRect &btnRect);
  virtual void PaintText(TDC &dc, TRect &rect, const tstring &text);

 protected:
  TSize TextSize();
  tstring Text;
  uint NumChars;
  TAlign Align = aCenter;
  TStyle Style;
  TLayoutStyle LayoutStyle = lTextBottom;
  std::unique_ptr<TFont> Font;
};

}  // namespace owl
