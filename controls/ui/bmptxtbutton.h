// A push button with a picture and a caption: painted with the push-button visual style where
// visual styles are on and the classic way otherwise, greyed when disabled, hot while the
// mouse is over it, with a tip in a popup after the mouse rests on it. GUI thread only.
#pragma once

#include <memory>

#include "controls/ui/popup.h"
#include "platform/owl/controls/commctrl.h"
#include "platform/owl/menus/uihelper.h"
#include "utility/text/zelstring.h"

namespace ZELControls {

class TBmpTxtButton : public owl::TGlyphButton {
 public:
  static constexpr UINT kTipTimer = 1;
  static constexpr int kTipStep = 500;    // ms per tick
  static constexpr int kTipLimit = 5000;  // ms
  static constexpr int kThemedFocusInset = 3;
  static constexpr int kClassicFocusInset = 2;

  // Takes over the button id of the parent dialog.
  TBmpTxtButton(owl::TWindow *parent, int id, const ZEL::String &tipText);
  ~TBmpTxtButton() override;

  // The picture: the "SVG" resource id rendered at size (times DPI / 96) when both sides
  // are positive, else (or when there is none) the bitmap resource id. Null module: the
  // window's own.
  void SetGlyphResource(owl::TResId id, const owl::TSize &size, owl::TModule *module);

  void SetupWindow() override;
  void PaintFrame(owl::TDC &dc, owl::TRect &rect) override;
  void PaintDefaultRect(owl::TDC &dc, owl::TRect &rect) override;
  void PaintFace(owl::TDC &dc, const owl::TRect &rect) override;
  void PaintFocusRect(owl::TDC &dc, const owl::TRect &faceRect) override;
  // Fills the face with the 3-D face colour, then the text and picture.
  virtual void PaintClassicFace(owl::TDC &dc, const owl::TRect &rect);

  // The caption as drawn: every "&" removed.
  static ZEL::String DrawnText(const ZEL::String &caption);

  bool IsHot() const { return hot; }
  bool WasClicked() const { return clicked; }
  bool IsTipShown() const { return tipShown; }
  bool HasKeyboardCue() const { return keyboardCue; }
  bool IsClassic() const { return noTheme || !theme; }
  int GetTipTime() const { return tipTime; }
  ZEL::Popup *GetTip() const { return tip.get(); }
  HTHEME GetTheme() const { return theme; }
  const ZEL::String &GetTipText() const { return tipText; }

 protected:
  friend void SetGlyphButtonTip(TBmpTxtButton &button, const ZEL::String &text);
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
  // Text and picture in the face; themed content centres a short text vertically, classic
  // content moves by (1, 1) while pressed.
  void PaintContent(owl::TDC &dc, const owl::TRect &face, bool themed);
  void DrawPicture(owl::TDC &dc, const owl::TCelArray &cels, int cel, const owl::TRect &at);
  // Stops the tip timer and deletes the popup; clearShown also forgets that it was shown.
  void StopTip(bool clearShown);
  // Leaves the hot look, releasing a press.
  void LeaveHot();
  void OpenTheme();
  bool Inside(owl::TParam2 p2) const;

  HTHEME theme = nullptr;
  bool noTheme = false;
  bool hot = false;
  bool clicked = false;
  bool keyboardCue = false;
  bool leaveTracked = false;
  const WCHAR *themeClass = u"BUTTON";
  ZEL::String tipText;
  std::unique_ptr<ZEL::Popup> tip;
  bool tipShown = false;
  UINT_PTR timerId = 0;
  int tipTime = 0;
  int tipLimit = kTipLimit;
};

}  // namespace ZELControls
