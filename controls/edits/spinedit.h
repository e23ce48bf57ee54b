// Spin edits: dialog edits with a pair of small arrows at their right end. The range edit
// steps a number between limits, the validated one takes only whole numbers, and the list
// edit steps through a list of texts. A held arrow repeats at the user's keyboard settings.
#pragma once

#include <vector>

#include "platform/owl/controls/edit.h"
#include "utility/text/zelstring.h"

class TSpinEdit;

// What the owning dialog sets on a spin edit.
class TSpinAttr {
 public:
  virtual ~TSpinAttr() = default;
  // Stores both limits and resets the last value to the minimum.
  virtual void SetRange(double minimum, double maximum);

  owl::tstring FormatSpec;  // "" for whole numbers, ".<n><suffix>" for n decimals
  int Decimals = 0;
  double SmallStep = 1.0;
  double LargeStep = 10.0;  // with Ctrl
  double Min = 0.0;
  double Max = 100.0;
  double LastValue = 0.0;
  bool Wrap = false;
  bool CheckOnKillFocus = true;
  bool ValueMenu = false;  // a menu of all values on a right click
};

// The arrows: a child of the edit's parent placed over the edit's right end.
class TSpinner : public owl::TControl {
 public:
  static constexpr int kControlId = 32679;
  static constexpr UINT_PTR kDelayTimer = 101;
  static constexpr UINT_PTR kRepeatTimer = 102;
  enum Arrow { None = -1, Lower = 0, Upper = 1 };

  TSpinner(owl::TWindow *parent, TSpinEdit *owner);

  // -1 outside the arrows or over a disabled one, else the arrow at the client point.
  int HitTest(const owl::TPoint &p) const;
  // Takes the strip of 2 x inset + 11 pixels at the right of rect (the edit's, in parent
  // coordinates) and narrows the edit to end where it begins.
  void Layout(owl::TRect rect);
  // Stores the state and repaints only when it changes.
  void SetArrowEnabled(int arrow, bool enabled);
  bool IsArrowEnabled(int arrow) const { return arrow == Upper ? UpperEnabled : LowerEnabled; }
  int GetPressedArrow() const { return Pressed; }

  // The first wait of a held arrow, 250 x (KeyboardDelay + 1) ms, and the repeat period,
  // 500 - 15 x KeyboardSpeed ms, from the [Windows] section of the profile.
  static uint RepeatDelay();
  static uint RepeatPeriod();

  TSpinEdit *Owner;
  bool ClickCompleted = false;
  bool LowerPushed = false, UpperPushed = false;
  bool LowerEnabled = true, UpperEnabled = true;
  double PressStep = 0;
  int Inset = 2;
  int Frame = 1;
  int Pressed = None;
  UINT_PTR RepeatTimer = 0;

 protected:
  LPCWSTR GetClassName() override { return u"ss.TSpinner"; }
  void GetWindowClass(WNDCLASSW &wndClass) override;
  bool Register() override;
  void SetupWindow() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  void EvLButtonDown(uint modKeys, const owl::TPoint &p) override;
  void EvLButtonUp(uint modKeys, const owl::TPoint &p) override;
  void EvRButtonDown(uint modKeys, const owl::TPoint &p) override;
  void EvMouseMove(uint modKeys, const owl::TPoint &p) override;
  void EvTimer(uint timerId) override;

 private:
  owl::TRect ArrowRect(int arrow) const;
  void SetPushed(int arrow, bool pushed);
  bool CursorOverPressed() const;
  void StepPressed();
};

class TSpinEdit : public owl::TEdit, public TSpinAttr {
 public:
  TSpinEdit(owl::TWindow *parent, int resourceId, uint textLimit);

  // "%" then ".<digits>f" for a format starting with ".", else "ld", then the rest.
  virtual owl::tstring BuildFormat();
  virtual void ShowValueMenu() = 0;
  virtual double GetStep() { return SmallStep; }
  virtual void StepUp(double step) = 0;
  virtual void StepDown(double step) = 0;
  virtual void UpdateArrows() {}
  virtual void CompleteOnKillFocus() {}

  // The step of a key or click: the whole range with Ctrl and Shift, the large step with
  // Ctrl, else GetStep.
  double StepForKeys(bool control, bool shift);
  void SetArrowEnabled(int arrow, bool enabled) { Spinner->SetArrowEnabled(arrow, enabled); }
  TSpinner *GetSpinner() const { return Spinner; }
  bool ShowWindow(int cmdShow) override;

  void EvChar(uint key, uint repeatCount, uint flags) override;
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;
  void EvKeyUp(uint key, uint repeatCount, uint flags) override;
  void EvKillFocus(HWND getting) override;
  void EvRButtonDown(uint modKeys, const owl::TPoint &p) override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

  // Menus of more items than this are not built.
  static constexpr int kMaxMenuItems = 1000;
  static constexpr uint kFirstMenuId = 10000;

 protected:
  // Tracks menu at the cursor, owned by the edit, and destroys it; nothing for null.
  void TrackValueMenu(HMENU menu);
  // Whether item i of a value menu starts a new column.
  static bool StartsColumn(int i);
  owl::tstring ReadText(int limit) const;

  TSpinner *Spinner;
  owl::tstring Format;
};

class TRangeSpinEdit : public TSpinEdit {
 public:
  TRangeSpinEdit(owl::TWindow *parent, int resourceId, uint textLimit);

  // Shows the value; notify sends the parent the step's WM_VSCROLL.
  virtual void SetValue(double value, bool selectAll, bool notify = false);
  // The first 9 characters' number (0 when none), with the user's decimal separator or ".".
  virtual double GetValue(bool *inRange = nullptr);
  // The number of text's first kReadLimit characters, as GetValue reads it.
  static double ReadValue(const owl::tstring &text);
  // Fixed with Decimals digits for a "%." format, else truncated to a whole number.
  virtual owl::tstring FormatValue(double value);
  virtual double GetValueForClamp() { return GetValue(); }

  void StepUp(double step) override;
  void StepDown(double step) override;
  void UpdateArrows() override;
  void CompleteOnKillFocus() override;
  void ShowValueMenu() override;
  // The value menu (null past kMaxMenuItems items or for a step that is not positive).
  HMENU BuildValueMenu();

  owl::TResult EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
  uint Transfer(void *buffer, owl::TTransferDirection direction) override;
  uint TransferAlignment() const override { return alignof(double); }

  static constexpr int kReadLimit = 9;

 protected:
  void SetupWindow() override;
  void NotifyParent();
};

// Whole numbers only; a text that more digits cannot bring into range is corrected at once,
// the rest when the field loses the focus.
class TValidatedRangeSpinEdit : public TRangeSpinEdit {
 public:
  TValidatedRangeSpinEdit(owl::TWindow *parent, int resourceId, uint textLimit);

  void SetRange(double minimum, double maximum) override;
  virtual void ValidateInteger();

  void EvChar(uint key, uint repeatCount, uint flags) override;
  void EvKeyUp(uint key, uint repeatCount, uint flags) override;
};

// Steps through texts; the upper arrow goes to earlier ones. LastValue is the index of the
// current text, -1 when the text matches none.
class TListSpinEdit : public TSpinEdit {
 public:
  TListSpinEdit(owl::TWindow *parent, int resourceId, uint textLimit);

  void AddItem(const ZEL::String &text);
  int GetCount() const { return static_cast<int>(Items.size()); }
  const ZEL::String &GetItem(int i) const { return Items[static_cast<size_t>(i)]; }
  // The index of the first item equal to the text ignoring case, or the count.
  int FindCurrent(bool *found);

  void StepUp(double step) override;
  void StepDown(double step) override;
  void UpdateArrows() override;
  void CompleteOnKillFocus() override;
  void ShowValueMenu() override;
  HMENU BuildValueMenu();

  owl::TResult EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;

  static constexpr int kReadLimit = 99;

 protected:
  void SetupWindow() override;
  // Puts item i into the edit, selects it and sends EN_CHANGE.
  void PutItem(int i);

  std::vector<ZEL::String> Items;
};
