// The small severity icon beside an input control that carries an error's title and text:
// a balloon on hover (or a popup tip after the mouse rests 50 ms), the icon drawn from the
// shell's stock error, warning and information icons. Whether the window is shown is the
// whole error state. Also the label that places its own icon after its text, and the range
// validators that report into an icon. GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "controls/ui/popup.h"
#include "controls/edits/rangevalidator.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/menus/uihelper.h"
#include "utility/text/zelstring.h"

namespace WTL {
class CBalloonHelp;
}

namespace ZELControls {

class ErrorProvider : public owl::TStatic {
 public:
  // Flag bits; the bits of a group are made exclusive at set-up.
  static constexpr int HoverBalloon = 0x01;
  static constexpr int HoverPopup = 0x02;
  static constexpr int HoverNone = 0x04;
  static constexpr int SeverityError = 0x08;
  static constexpr int SeverityWarning = 0x10;
  static constexpr int SeverityInfo = 0x20;
  static constexpr int ShowLink = 0x40;

  static constexpr int kPopupTimer = 1;
  static constexpr int kPopupDelay = 50;       // ms
  static constexpr int kPopupLifetime = 5000;  // ms of hover counted per popup
  static constexpr double kBalloonDistance = 3.0;

  // Takes over the static control resourceId of parent; it starts hidden.
  ErrorProvider(owl::TWindow *parent, int resourceId);
  ~ErrorProvider() override;

  // Assigns title and text, then shows or hides the icon.
  void SetError(const ZEL::String &title, const ZEL::String &text, bool show);
  // Switches the severity to warning and repaints.
  void SetWarning();
  // Whether the icon is shown: the whole error state.
  bool IsShown() const;

  void SetupWindow() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;

  // The icon's side for a DPI: trunc(dpi / 96 x 12).
  static int IconSide(int dpi) { return dpi * 12 / 96; }
  // Keeps the first set bit of each group in its order (0x10, 0x08, 0x20 and 0x01, 0x02,
  // 0x04), the first of the order when none is set.
  static int ExclusiveFlags(int flags);

  int flags = SeverityError | HoverBalloon;
  ZEL::String title;
  ZEL::String text;
  ZEL::String linkText;
  std::function<void()> clickHandler;
  std::function<void()> linkHandler;

  // Hover state, readable by tests.
  owl::TPoint lastBalloonPoint{0, 0};
  bool popupShown = false;
  int hoverTime = 0;
  bool mouseTracked = false;
  ZEL::Popup *GetPopup() const { return popup.get(); }
  owl::TImageList *GetIcons() const { return icons.get(); }
  // The balloon last opened; it deletes itself when it closes, so this is for tests only
  // while that balloon's window exists.
  WTL::CBalloonHelp *GetLastBalloon() const { return lastBalloon; }
  int BalloonCount() const { return balloons; }

 protected:
  // Opens the balloon anchored at the icon's centre.
  virtual void ShowBalloon();

  void EvPaint() override;
  void EvMouseMove(uint modKeys, const owl::TPoint &point) override;
  void EvLButtonDown(uint modKeys, const owl::TPoint &point) override;
  void EvRButtonDown(uint modKeys, const owl::TPoint &point) override;
  owl::TResult EvMButtonDown(owl::TParam1, owl::TParam2);
  void EvMouseLeave() override;
  void EvTimer(uint timerId) override;

 private:
  void Pressed();
  void BuildIcons();

  std::unique_ptr<owl::TImageList> icons;
  std::unique_ptr<ZEL::Popup> popup;
  WTL::CBalloonHelp *lastBalloon = nullptr;
  int balloons = 0;
  bool shown = false;

  DECLARE_RESPONSE_TABLE(ErrorProvider);
};

// A label from a dialog resource with its own error icon placed after its text.
class StaticTextErrorProvider : public owl::TStatic {
 public:
  // The icon, made in code as a new static child of the label's parent.
  class MoveableErrProv : public ErrorProvider {
   public:
    explicit MoveableErrProv(owl::TWindow *parent);
    ~MoveableErrProv() override;
  };

  StaticTextErrorProvider(owl::TWindow *parent, int resourceId);

  void SetText(LPCWSTR text);
  void SetError(bool show, const ZEL::String &title, const ZEL::String &text);
  MoveableErrProv *GetIcon() const { return icon; }

  void SetupWindow() override;

 protected:
  void EvMove(const owl::TPoint &clientOrigin) override;

 private:
  // Answers whether the icon moved.
  bool PlaceIcon();

  MoveableErrProv *icon;

  DECLARE_RESPONSE_TABLE(StaticTextErrorProvider);
};

// The plain long-integer range validator.
class ZELRangeValidator : public owl::TRangeValidator {
 public:
  using owl::TRangeValidator::TRangeValidator;
};

// "Invalid Value" / "Value must be in range <minimum> to <maximum>." into the provider when
// one is set; the base's report otherwise.
class LongRangeValidatorErrProv : public ZELRangeValidator {
 public:
  LongRangeValidatorErrProv(long minimum, long maximum) : ZELRangeValidator(minimum, maximum) {}
  void Error(owl::TWindow *owner) override;
  ErrorProvider *errorProvider = nullptr;
};

class FltRangeValidatorErrProv : public FltRangeValidator {
 public:
  FltRangeValidatorErrProv(double maximum, double minimum) : FltRangeValidator(maximum, minimum) {}
  void Error(owl::TWindow *owner) override;
  ErrorProvider *errorProvider = nullptr;
};

}  // namespace ZELControls
