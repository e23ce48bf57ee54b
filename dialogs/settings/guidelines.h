// "Guide Lines" of one channel: up to two horizontal lines at values of the signal and the
// shading above, between and below them, edited in the dialog and its clickable preview.
// The dialog reads the channel's stored guide-line messages from the registrar and, on OK,
// sends what the user changed to the target as SetGuidelineValue, SetGuidelinesInfo and
// SetGuidelineRegionInfo messages; Cancel sends nothing. GUI thread only.
#pragma once

#include <vector>

#include "controls/edits/errorprovider.h"
#include "controls/edits/validatededits.h"
#include "controls/ui/bmptxtbutton.h"
#include "controls/ui/colourmenu.h"
#include "controls/ui/dialogbase.h"
#include "framework/messaging/sender.h"
#include "platform/com/atlbase.h"
#include "platform/owl/controls/control.h"
#include "platform/vek/vek.h"
#include "utility/text/zelstring.h"

namespace GuideLines {

inline constexpr DWORD kInfoSignature = 0x21122;
inline constexpr DWORD kRegionSignature = 0x2121212;

// A unit as the dialog shows values in: the SI prefix index (SIPrefixTable) and the base unit.
struct PrefixedUnitName {
  INT32 prefixIndex = 1;
  ZEL::String baseUnit;
  // The prefix character, 0 for none.
  WCHAR PrefixChar() const;
  ZEL::String Text() const;
};

// The NaN (bits 0x7FF8700000000000) of a value not yet set.
double UnsetValue();
bool IsUnset(double v);

struct GuideLineInfo {
  static constexpr DWORD kLine1Shown = 0x01;
  static constexpr DWORD kLine2Shown = 0x02;
  static constexpr DWORD kShadeAbove = 0x04;
  static constexpr DWORD kShadeBelow = 0x08;
  static constexpr DWORD kShadeBetween = 0x10;
  static constexpr DWORD kLine1Enabled = 0x20;
  static constexpr DWORD kLine2Enabled = 0x40;

  double value1 = UnsetValue(), value2 = UnsetValue();
  ZEL::String units1, prefix1, units2, prefix2;
  COLORREF colour1 = RGB(137, 137, 137), colour2 = RGB(137, 137, 137);
  COLORREF shadeAboveColour = RGB(254, 194, 194);
  COLORREF shadeBetweenColour = RGB(177, 254, 197);
  COLORREF shadeBelowColour = RGB(254, 194, 194);
  DWORD flags = 0;

  bool Has(DWORD bits) const { return (flags & bits) == bits; }
  bool BothEnabled() const { return Has(kLine1Enabled | kLine2Enabled); }
  int EnabledCount() const { return Has(kLine1Enabled) + Has(kLine2Enabled); }
  // With both lines enabled: the upper line's number (1 when value1 > value2, else 2).
  int UpperLine() const { return value1 > value2 ? 1 : 2; }
  int LowerLine() const { return 3 - UpperLine(); }
  // The one enabled line when only one is (1 when neither).
  int SingleLine() const { return Has(kLine1Enabled) || !Has(kLine2Enabled) ? 1 : 2; }
  bool Shown(int line) const { return Has(line == 1 ? kLine1Shown : kLine2Shown); }
  bool Drawn(int line) const {
    return Has(line == 1 ? kLine1Shown | kLine1Enabled : kLine2Shown | kLine2Enabled);
  }
  COLORREF &Colour(int line) { return line == 1 ? colour1 : colour2; }
  COLORREF Colour(int line) const { return line == 1 ? colour1 : colour2; }
};

// Element codes of ColourChanged.
inline constexpr DWORD kElementLine1 = 1, kElementLine2 = 2, kElementShadeAbove = 4,
                       kElementShadeBelow = 8, kElementShadeBetween = 16;

struct IGLControlEvents {
  virtual void ToggleUpperLine() = 0;
  virtual void ToggleLowerLine() = 0;
  virtual void ToggleShadeAbove() = 0;
  virtual void ToggleShadeBetween() = 0;
  virtual void ToggleSingleLine() = 0;
  virtual void ToggleShadeBelow() = 0;
  virtual void ColourChanged(DWORD element, COLORREF colour) = 0;

 protected:
  ~IGLControlEvents() = default;
};

// The preview: a picture of the lines and shades that toggles them when clicked.
class GuideLinesControl : public owl::TStatic {
 public:
  enum Hit { kNone, kUpperLine, kLowerLine, kSingleLine, kShadeAbove, kShadeBetween, kShadeBelow };

  GuideLinesControl(owl::TWindow *parent, int resourceId, const GuideLineInfo &info);

  // Draws info into a client rectangle of w x h at (0, 0).
  static void Draw(HDC dc, int w, int h, const GuideLineInfo &info);
  // What a click at p in a w x h preview toggles.
  static Hit HitTest(const GuideLineInfo &info, int w, int h, POINT p);

  void SetupWindow() override;
  void EvPaint() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  void EvLButtonUp(uint modKeys, const owl::TPoint &p);

 private:
  const GuideLineInfo &info;
  IGLControlEvents *events = nullptr;
  DECLARE_RESPONSE_TABLE(GuideLinesControl);
};

// The shade and line colour lists, built once from the palette's graticule colours
// (saturation x 0.4 and x 1.3, clamped); the line list ends in black.
const std::vector<COLORREF> &ShadeColours();
const std::vector<COLORREF> &LineColours();
// One palette colour with its saturation scaled (components over 256, back times 255 and
// truncated).
COLORREF ScaleSaturation(COLORREF colour, double factor);
// The default of a missing value: half the limit to one significant digit (classic locale),
// 5 or -5 when the limit is not finite.
double DefaultValue(double limit);

class GuideLinesDlg : public ZEL::DialogBase, public IGLControlEvents {
 public:
  using ColourButton = TColourMenu<PopupMenuWithTooltip>;
  static constexpr DWORD kChangedLine1 = 0x001, kChangedLine2 = 0x002, kChangedValue1 = 0x004,
                         kChangedValue2 = 0x008, kChangedRegion = 0x400;
  static constexpr int kRowShift = 20;

  GuideLinesDlg(owl::TWindow *parent, DWORD channel, const ZEL::String &channelTitle,
                const PrefixedUnitName &unit, double upperLimit, double lowerLimit,
                ISettingsRegistrar *registrar, IMessageHandler *target);
  ~GuideLinesDlg() override;

  const GuideLineInfo &Info() const { return info; }
  DWORD Changed() const { return changed; }
  bool DefaultValue1() const { return defaultValue1; }
  bool DefaultValue2() const { return defaultValue2; }

  // IGLControlEvents
  void ToggleUpperLine() override;
  void ToggleLowerLine() override;
  void ToggleShadeAbove() override;
  void ToggleShadeBetween() override;
  void ToggleSingleLine() override;
  void ToggleShadeBelow() override;
  void ColourChanged(DWORD element, COLORREF colour) override;

  // Controls, by template id.
  ColourButton *shadeAboveColour, *upperColour, *singleColour, *shadeBetweenColour,
      *lowerColour, *shadeBelowColour;
  owl::TCheckBox *line1Box, *line2Box, *shadeAboveBox, *upperBox, *shadeBetweenBox, *singleBox,
      *lowerBox, *shadeBelowBox;
  DoubleEdit *value1Edit, *value2Edit;
  ZELControls::StaticTextErrorProvider *units1Text, *units2Text;
  ZELControls::ErrorProvider *errorIcon;
  owl::TStatic *upperLabel, *singleLabel, *lowerLabel;
  GuideLinesControl *preview;
  ZELControls::TBmpTxtButton *helpButton;
  owl::TButton *okButton;

 protected:
  void SetupWindow() override;
  bool EvInitDialog(HWND focus) override;
  void CmOk() override;

 private:
  void Load(ISettingsRegistrar *registrar);
  void ApplyDefaults();
  void FillColourButtons();
  void ShowInfo();
  void Layout();
  void Labels();
  void Validate();
  void MoveRows();
  void Refresh();
  void ShowRows();
  void Value1Edited();
  void Value2Edited();
  void Line1Clicked();
  void Line2Clicked();
  ZEL::String EditText(int line) const;
  double ShownValue(int line) const;
  DoubleEdit *EditOf(int line) const { return line == 1 ? value1Edit : value2Edit; }
  owl::TCheckBox *LineBox(int line) const { return line == 1 ? line1Box : line2Box; }
  void FocusEdit(int line);
  void SetShade(DWORD bit, bool on);
  void SetLineShown(int line, bool on, bool byUser);
  void FocusForShade(bool below);
  void EnableLine(int line);
  void ValueEdited(int line);
  void ColourChosen(int controlId);
  void Colour1024();
  void Colour1025();
  void Colour1026();
  void Colour1041();
  void Colour1027();
  void Colour1028();
  void CmHelp();

  VEKMessageSender sender;
  DWORD channel;
  ZEL::String channelTitle;
  GuideLineInfo info;
  PrefixedUnitName unit;
  double upperLimit, lowerLimit;
  CComPtr<IMessageHandler> target;
  DWORD changed = 0;
  bool updating = false;
  bool defaultValue1 = false, defaultValue2 = false;
  owl::TPoint shadeAboveHome;
  DECLARE_RESPONSE_TABLE(GuideLinesDlg);
};

}  // namespace GuideLines
