/*
 * Lets the user set two guide lines and the shaded regions around them for one channel. The
 * constructor loads the stored records into info and fills missing values with defaults; from then
 * on info is the state that the check boxes, edits, colour buttons and preview follow. Clicks in
 * the preview arrive through IGLControlEvents at the same toggle methods as the check boxes. A
 * toggle updates info, marks the part in changed and finishes with a refresh. While updating is
 * set, the value and colour handlers ignore what the dialog itself writes. OK sends messages for
 * the marked parts.
 */
#include "dialogs/settings/guidelines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>
#include <optional>
#include <sstream>

#include "controls/ui/dialoggeometry.h"
#include "controls/ui/helpbutton.h"
#include "data/settings/hsvcolour.h"
#include "data/settings/palette.h"
#include "dialogs/settings/settings_res.h"
#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/values/guidelinevalue.h"
#include "platform/gdi/gdi.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "utility/text/numtext.h"
#include "utility/text/resstring.h"

namespace GuideLines {

namespace {

// Menu item ids start here and run on through all six colour buttons, see FillColourButtons.
constexpr uint kFirstColourItem = 800;

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

// Strings 142 to 145, loaded once.
const ZEL::String &OutOfRangeTitle() {
  static const ZEL::String s = Res(kOutOfRangeTitle);
  return s;
}
const ZEL::String &OutOfRangeText() {
  static const ZEL::String s = Res(kOutOfRangeText);
  return s;
}
const ZEL::String &NothingTitle() {
  static const ZEL::String s = Res(kNothingEnabledTitle);
  return s;
}
const ZEL::String &NothingText() {
  static const ZEL::String s = Res(kNothingEnabledText);
  return s;
}

// A zero character means no prefix and gives an empty text, not a text holding a null character.
ZEL::String PrefixText(WCHAR c) {
  ZEL::String text;
  if (c) text += c;
  return text;
}

ZEL::String FromUtf8(const std::string &s) { return ZEL::String::FromUtf8(s); }

// A double as a standard stream writes it: six significant digits, general notation.
ZEL::String StreamText(double v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << v;
  return FromUtf8(out.str());
}

// The right and bottom edges are exclusive, as in GDI. An empty or inverted rectangle draws
// nothing, which can happen in a very low preview where the two lines of Draw meet or cross.
void FillRect(HDC dc, int l, int t, int r, int b, COLORREF colour) {
  if (r <= l || b <= t) return;
  HBRUSH brush = ::CreateSolidBrush(colour);
  RECT rect{l, t, r, b};
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

void HLine(HDC dc, int w, int y, COLORREF colour) { FillRect(dc, 0, y, w, y + 1, colour); }

// The stored message's record; none for a record of another kind (a damaged or foreign
// setting), which is not read.
std::optional<Trevo::RecordReader> Lookup(ISettingsRegistrar *registrar,
                                          ISettingsRegistrarKey *key, DWORD signature,
                                          CComPtr<IMessage> &message) {
  CComPtr<IUnknown> object;
  // Load passes the same pointer for several lookups, and &message.p is written to directly, so
  // the old reference has to be dropped first or it would leak.
  message.Release();
  if (!registrar || !key || registrar->Lookup(key, &object.p) != S_OK || !object ||
      FAILED(object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p))) ||
      !message)
    return std::nullopt;
  Trevo::RecordReader in(message);
  if (in.Signature() != signature) return std::nullopt;
  return in;
}

}  // namespace

// ---- Units and values

WCHAR PrefixedUnitName::PrefixChar() const {
  // The index lookup answers a space for "no prefix"; it becomes 0 here so that callers can test
  // the character and no stray blank gets into the unit text.
  const WCHAR c = ZEL::SIPrefixIndexChar(prefixIndex);
  return c == u' ' ? 0 : c;
}

ZEL::String PrefixedUnitName::Text() const {
  ZEL::String text = PrefixText(PrefixChar());
  text += baseUnit;
  return text;
}

// Marks a value that was never set. The mark is one particular NaN bit pattern, copied with memcpy
// so that no arithmetic touches it.
double UnsetValue() {
  const uint64_t bits = 0x7FF8700000000000ull;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Compares bits, since a NaN is unequal even to itself. A NaN with other bits does not count as
// unset.
bool IsUnset(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits == 0x7FF8700000000000ull;
}

// Proposes half the limit, rounded to one significant digit by printing it with precision 1 and
// reading it back. A limit of 25 gives 12.5, printed as 1e+01, so the result is 10. An infinite
// limit cannot be halved usefully and gives 5 or -5 by its sign. The classic locale on both
// streams keeps the decimal point the same for writing and reading.
double DefaultValue(double limit) {
  double v = limit < 0 ? -5.0 : 5.0;
  if (std::isfinite(limit)) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(1);
    out << limit / 2;
    std::istringstream in(out.str());
    in.imbue(std::locale::classic());
    in >> v;
  }
  return v;
}

COLORREF ScaleSaturation(COLORREF colour, double factor) {
  HsvColour hsv;
  hsv.FromColour(colour & 0xFFFFFF);
  // The components over 256 rather than 255: only the value changes with that.
  hsv.value *= 255.0 / 256.0;
  hsv.saturation = std::clamp(hsv.saturation * factor, 0.0, 1.0);
  // A negative hue is not passed on to the conversion; 0 stands in for it.
  if (hsv.hue < 0) hsv.hue = 0;
  hsv.ToRgb();
  // The cast truncates, so 0.5 becomes 127 and not 128; the clamp keeps components outside 0 to 1
  // within a byte.
  auto byte = [](double c) { return DWORD(std::clamp(int(c * 255), 0, 255)); };
  return RGB(byte(hsv.red), byte(hsv.green), byte(hsv.blue));
}

namespace {
std::vector<COLORREF> ScaledGraticule(double factor) {
  const ColourPalette &palette = ColourPalette::Get();
  std::vector<COLORREF> out;
  for (WORD i = 0; i < palette.graticuleCount; ++i)
    out.push_back(ScaleSaturation(palette.colours[palette.graticuleStart + i], factor));
  return out;
}
}  // namespace

// Pale versions of the graticule colours, at 0.4 of their saturation. They are computed on the
// first call and kept, so a later change of the palette does not show here.
const std::vector<COLORREF> &ShadeColours() {
  static const std::vector<COLORREF> colours = ScaledGraticule(0.4);
  return colours;
}

// Stronger versions of the graticule colours, with saturation raised by 1.3 and capped at 1, and
// black added as the last entry. The list is therefore one longer than ShadeColours, which matters
// for the item ids in FillColourButtons. It is also built once and kept.
const std::vector<COLORREF> &LineColours() {
  static const std::vector<COLORREF> colours = [] {
    std::vector<COLORREF> c = ScaledGraticule(1.3);
    c.push_back(RGB(0, 0, 0));
    return c;
  }();
  return colours;
}

// ---- The preview

DEFINE_RESPONSE_TABLE1(GuideLinesControl, owl::TStatic)
  EV_WM_PAINT,
  EV_WM_LBUTTONUP,
END_RESPONSE_TABLE;

GuideLinesControl::GuideLinesControl(owl::TWindow *parent, int resourceId,
                                     const GuideLineInfo &info)
    : owl::TStatic(parent, resourceId), info(info) {}

// SS_NOTIFY is added because a static control without it is transparent to the mouse, and
// EvLButtonUp would not be reached.
void GuideLinesControl::SetupWindow() {
  owl::TStatic::SetupWindow();
  // Null when the parent does not implement the interface; the preview then still paints but
  // ignores clicks.
  events = dynamic_cast<IGLControlEvents *>(GetParentO());
  ::SetWindowLongW(GetHandle(), GWL_STYLE, ::GetWindowLongW(GetHandle(), GWL_STYLE) | SS_NOTIFY);
}

// Paints the picture from back to front: white, then the shaded regions, then the lines, so that a
// shade does not cover a line. With one line enabled the picture is split at half height. With
// none enabled it stays white.
void GuideLinesControl::Draw(HDC dc, int w, int h, const GuideLineInfo &info) {
  FillRect(dc, 0, 0, w, h, RGB(255, 255, 255));
  const DWORD f = info.flags;
  if (info.EnabledCount() == 1) {
    if (f & GuideLineInfo::kShadeAbove) FillRect(dc, 0, 0, w, h / 2, info.shadeAboveColour);
    if (f & GuideLineInfo::kShadeBelow) FillRect(dc, 0, h / 2, w, h, info.shadeBelowColour);
    if (info.Drawn(1))
      HLine(dc, w, h / 2, info.colour1);
    else if (info.Drawn(2))
      HLine(dc, w, h / 2, info.colour2);
  } else if (info.BothEnabled()) {
    // The lines sit five pixels inward from the quarter marks. For a height of 100, t is 30 and b
    // is 70, giving regions 0 to 29, 30 to 69 and 70 to 99. HitTest uses the same two positions,
    // so change them together.
    const int t = h / 4 + 5, b = 3 * h / 4 - 5;
    if (f & GuideLineInfo::kShadeAbove) FillRect(dc, 0, 0, w, t, info.shadeAboveColour);
    if (f & GuideLineInfo::kShadeBetween) FillRect(dc, 0, t, w, b, info.shadeBetweenColour);
    if (f & GuideLineInfo::kShadeBelow) FillRect(dc, 0, b, w, h, info.shadeBelowColour);
    const int upper = info.UpperLine(), lower = info.LowerLine();
    if (info.Shown(upper)) HLine(dc, w, t, info.Colour(upper));
    if (info.Shown(lower)) HLine(dc, w, b, info.Colour(lower));
  }
}

GuideLinesControl::Hit GuideLinesControl::HitTest(const GuideLineInfo &info, int, int h,
                                                  POINT p) {
  // A line is one pixel high but accepts clicks in a band of 24 rows around it. For a height of
  // 100 the upper band covers rows 18 to 41 around the line at 30, and the lower one rows 58 to 81
  // around the line at 70. The bands are tested before the regions, as they overlap them; where
  // the bands themselves overlap in a low control, the upper line wins.
  auto in = [&](int top) { return p.y >= top && p.y < top + 24; };
  if (info.BothEnabled()) {
    if (in(h / 4 - 7)) return kUpperLine;
    if (in(3 * h / 4 - 17)) return kLowerLine;
    if (p.y < h / 4 + 5) return kShadeAbove;
    if (p.y < 3 * h / 4 - 5) return kShadeBetween;
    return kShadeBelow;
  }
  if (info.EnabledCount() == 1) {
    if (in(h / 2 - 12)) return kSingleLine;
    return p.y < h / 2 ? kShadeAbove : kShadeBelow;
  }
  return kNone;
}

// A static control paints itself; the preview paints its own picture.
void GuideLinesControl::EvPaint() {
  // BeginPaint also validates the update region; without it the system would go on sending paint
  // messages.
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(GetHandle(), &ps);
  owl::TDC wrapped(dc);
  owl::TRect rect(ps.rcPaint);
  Paint(wrapped, ps.fErase != FALSE, rect);
  ::EndPaint(GetHandle(), &ps);
}

void GuideLinesControl::Paint(owl::TDC &dc, bool, owl::TRect &) {
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  Draw(dc.GetHDC(), client.right, client.bottom, info);
}

void GuideLinesControl::EvLButtonUp(uint, const owl::TPoint &p) {
  if (!events) return;
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  // A client rectangle starts at 0, 0, so right and bottom are the width and height, the same
  // measures Paint gives to Draw.
  switch (HitTest(info, client.right, client.bottom, POINT{p.x, p.y})) {
    case kUpperLine: events->ToggleUpperLine(); break;
    case kLowerLine: events->ToggleLowerLine(); break;
    case kSingleLine: events->ToggleSingleLine(); break;
    case kShadeAbove: events->ToggleShadeAbove(); break;
    case kShadeBetween: events->ToggleShadeBetween(); break;
    case kShadeBelow: events->ToggleShadeBelow(); break;
    case kNone: break;
  }
}

// ---- The dialog

// clang-format off
DEFINE_RESPONSE_TABLE1(GuideLinesDlg, ZEL::DialogBase)
  EV_COMMAND(ZELControls::kHelpButtonId, CmHelp),
  EV_CHILD_NOTIFY(1044, BN_CLICKED, ToggleShadeAbove),
  EV_CHILD_NOTIFY(1045, BN_CLICKED, ToggleUpperLine),
  EV_CHILD_NOTIFY(1046, BN_CLICKED, ToggleShadeBetween),
  EV_CHILD_NOTIFY(1049, BN_CLICKED, ToggleSingleLine),
  EV_CHILD_NOTIFY(1047, BN_CLICKED, ToggleLowerLine),
  EV_CHILD_NOTIFY(1048, BN_CLICKED, ToggleShadeBelow),
  EV_CHILD_NOTIFY(1024, 0xF000, Colour1024),
  EV_CHILD_NOTIFY(1025, 0xF000, Colour1025),
  EV_CHILD_NOTIFY(1026, 0xF000, Colour1026),
  EV_CHILD_NOTIFY(1041, 0xF000, Colour1041),
  EV_CHILD_NOTIFY(1027, 0xF000, Colour1027),
  EV_CHILD_NOTIFY(1028, 0xF000, Colour1028),
  EV_CHILD_NOTIFY(1012, EN_CHANGE, Value1Edited),
  EV_CHILD_NOTIFY(1013, EN_CHANGE, Value2Edited),
  EV_CHILD_NOTIFY(1039, BN_CLICKED, Line1Clicked),
  EV_CHILD_NOTIFY(1038, BN_CLICKED, Line2Clicked),
  EV_COMMAND(IDOK, CmOk),
END_RESPONSE_TABLE;
// clang-format on

GuideLinesDlg::GuideLinesDlg(owl::TWindow *parent, DWORD channel, const ZEL::String &channelTitle,
                             const PrefixedUnitName &unit, double upperLimit, double lowerLimit,
                             ISettingsRegistrar *registrar, IMessageHandler *target)
    : ZEL::DialogBase(parent, owl::TResId(124)),
      channel(channel),
      channelTitle(channelTitle),
      unit(unit),
      upperLimit(upperLimit),
      lowerLimit(lowerLimit),
      target(target) {
  sender.SetTarget(target, true);
  // Load has to come before ApplyDefaults, which fills in just the values that are still unset.
  // Both work on info alone, so they can run before the child controls exist.
  Load(registrar);
  ApplyDefaults();
  constexpr double kMax = 1.7976931348623157e308;
  line1Box = new owl::TCheckBox(this, 1039);
  value1Edit = new DoubleEdit(this, 1012, -kMax, kMax);
  units1Text = new ZELControls::StaticTextErrorProvider(this, 1021);
  line2Box = new owl::TCheckBox(this, 1038);
  value2Edit = new DoubleEdit(this, 1013, -kMax, kMax);
  units2Text = new ZELControls::StaticTextErrorProvider(this, 1022);
  shadeAboveBox = new owl::TCheckBox(this, 1044);
  upperBox = new owl::TCheckBox(this, 1045);
  singleBox = new owl::TCheckBox(this, 1049);
  shadeBetweenBox = new owl::TCheckBox(this, 1046);
  lowerBox = new owl::TCheckBox(this, 1047);
  shadeBelowBox = new owl::TCheckBox(this, 1048);
  shadeAboveColour = new ColourButton(this, 1024, ColourMenuBase::kNearestItem);
  upperColour = new ColourButton(this, 1025, ColourMenuBase::kNearestItem);
  shadeBetweenColour = new ColourButton(this, 1026, ColourMenuBase::kNearestItem);
  singleColour = new ColourButton(this, 1041, ColourMenuBase::kNearestItem);
  lowerColour = new ColourButton(this, 1027, ColourMenuBase::kNearestItem);
  shadeBelowColour = new ColourButton(this, 1028, ColourMenuBase::kNearestItem);
  preview = new GuideLinesControl(this, 1023, info);
  upperLabel = new owl::TStatic(this, 1029);
  singleLabel = new owl::TStatic(this, 1031);
  lowerLabel = new owl::TStatic(this, 1030);
  errorIcon = new ZELControls::ErrorProvider(this, 1040);
  helpButton = ZELControls::MakeHelpButton(this);
  okButton = new owl::TButton(this, IDOK);
  // Needs the six colour buttons created above.
  FillColourButtons();
}

GuideLinesDlg::~GuideLinesDlg() = default;

// Reads up to five records: info and value for each line, and one for the regions. The flags are
// only ever added, and a record that is absent or of another kind leaves that part of info as it
// was. The field numbers must match the order in which CmOk writes the records, where field 0 is
// the channel.
void GuideLinesDlg::Load(ISettingsRegistrar *registrar) {
  IKeyFactory *keys = VEK::GetKeyFactory();
  if (!registrar || !keys) return;
  CComPtr<IMessage> stored;
  for (int line = 1; line <= 2; ++line) {
    CComPtr<ISettingsRegistrarKey> key;
    keys->CreateKeyWith2(VEKIds::SetGuidelinesInfo, channel, DWORD(line), nullptr, &key.p);
    if (auto in = Lookup(registrar, key, kInfoSignature, stored)) {
      // channel, line, enable, show, colour
      if (in->U32Or(2)) info.flags |= line == 1 ? GuideLineInfo::kLine1Enabled : GuideLineInfo::kLine2Enabled;
      if (in->U32Or(3)) info.flags |= line == 1 ? GuideLineInfo::kLine1Shown : GuideLineInfo::kLine2Shown;
      info.Colour(line) = in->U32Or(4);
    }
    // The pointer is reused for the second key; releasing it first keeps the first key from
    // leaking when &key.p is overwritten.
    key.Release();
    keys->CreateKeyWith2(VEKIds::SetGuidelineValue, channel, DWORD(line), &kGuidelineValueKey, &key.p);
    if (auto in = Lookup(registrar, key, MsgData5<SetGuidelineValue>::kSignature, stored)) {
      // channel, line, value, units, prefix
      (line == 1 ? info.value1 : info.value2) = in->F64(2);
      (line == 1 ? info.units1 : info.units2) = in->Text(3);
      (line == 1 ? info.prefix1 : info.prefix2) = in->Text(4);
    }
  }
  CComPtr<ISettingsRegistrarKey> key;
  keys->CreateKeyWithParams(VEKIds::SetGuidelineRegionInfo, channel, nullptr, &key.p);
  if (auto in = Lookup(registrar, key, kRegionSignature, stored)) {
    // channel, above, colour, between, colour, below, colour
    if (in->U32Or(1)) info.flags |= GuideLineInfo::kShadeAbove;
    info.shadeAboveColour = in->U32Or(2);
    if (in->U32Or(3)) info.flags |= GuideLineInfo::kShadeBetween;
    info.shadeBetweenColour = in->U32Or(4);
    if (in->U32Or(5)) info.flags |= GuideLineInfo::kShadeBelow;
    info.shadeBelowColour = in->U32Or(6);
  }
}

void GuideLinesDlg::ApplyDefaults() {
  const WCHAR c = unit.PrefixChar();
  const ZEL::String prefix = c ? PrefixText(c) : ZEL::String();
  if (IsUnset(info.value1)) {
    info.value1 = DefaultValue(upperLimit);
    info.prefix1 = prefix;
    defaultValue1 = true;
  }
  if (IsUnset(info.value2)) {
    info.value2 = DefaultValue(lowerLimit);
    info.prefix2 = prefix;
    defaultValue2 = true;
  }
}

// The ids run on from one button to the next, so none occurs twice in the dialog. With 8 graticule
// colours the shade buttons take 800 to 823, and the line buttons, with 9 entries each, take 824
// to 850.
void GuideLinesDlg::FillColourButtons() {
  uint id = kFirstColourItem;
  for (ColourButton *b : {shadeAboveColour, shadeBetweenColour, shadeBelowColour})
    for (const COLORREF &c : ShadeColours()) b->AppendColour(id++, &c);
  for (ColourButton *b : {upperColour, singleColour, lowerColour})
    for (const COLORREF &c : LineColours()) b->AppendColour(id++, &c);
}

bool GuideLinesDlg::EvInitDialog(HWND focus) {
  ZEL::DialogBase::EvInitDialog(focus);
  // False tells the system not to set the default focus, which would undo the focus that
  // SetupWindow gave to an edit.
  return false;
}

void GuideLinesDlg::SetupWindow() {
  ZEL::DialogBase::SetupWindow();
  ZEL::String caption = Res(kGuideLinesCaption);
  caption += u" - ";
  caption += channelTitle;
  SetCaption(caption.c_str());
  const ZEL::String unitText = unit.Text();
  units1Text->SetText(unitText.c_str());
  units2Text->SetText(unitText.c_str());
  ZELControls::SetupHelpButton(*helpButton, ZELControls::kHelpGlyphAlternate);
  upperLabel->Clear();
  singleLabel->Clear();
  lowerLabel->Clear();
  // The position is recorded before ShowInfo, because that runs Layout and MoveRows, and MoveRows
  // compares against it. It is the place for the layout with two lines.
  const RECT home = ZELControls::DialogControlRect(this, 1044).rect;
  shadeAboveHome = owl::TPoint(home.left, home.top);
  ShowInfo();
  if (line1Box->IsChecked())
    FocusEdit(1);
  else if (line2Box->IsChecked())
    FocusEdit(2);
}

// Gives the value of a line in the unit of the dialog, whatever prefix it was stored with. The
// factor of the stored prefix is divided out and that of the dialog's prefix multiplied in; equal
// prefixes cancel. An empty stored prefix returns the value unchanged. The edits, the range check
// and the messages sent by CmOk all use this result.
double GuideLinesDlg::ShownValue(int line) const {
  double v = line == 1 ? info.value1 : info.value2;
  const ZEL::String &prefix = line == 1 ? info.prefix1 : info.prefix2;
  if (prefix.empty()) return v;
  return v / ZEL::SIPrefixFactor(prefix.c_str()[0]) * ZEL::SIPrefixFactor(unit.PrefixChar());
}

ZEL::String GuideLinesDlg::EditText(int line) const {
  return ZEL::String(EditOf(line)->GetWindowText().c_str());
}

void GuideLinesDlg::FocusEdit(int line) {
  DoubleEdit *edit = EditOf(line);
  edit->SetFocus();
  // Selects the whole text, so the next key typed replaces it.
  edit->SendMessage(EM_SETSEL, 0, -1);
}

// Writes all of info to the controls. The guard is needed because setting the edit text raises
// EN_CHANGE: ValueEdited would read back the shortened text, 1.23457 for 1.23456789, and mark the
// value as changed. It also keeps Layout from showing lines by itself, so that merely opening the
// dialog changes nothing.
void GuideLinesDlg::ShowInfo() {
  updating = true;
  const DWORD f = info.flags;
  auto check = [](owl::TCheckBox *b, bool on) { b->SetCheck(on ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED); };
  check(line1Box, f & GuideLineInfo::kLine1Enabled);
  check(line2Box, f & GuideLineInfo::kLine2Enabled);
  check(shadeAboveBox, f & GuideLineInfo::kShadeAbove);
  check(shadeBetweenBox, f & GuideLineInfo::kShadeBetween);
  check(shadeBelowBox, f & GuideLineInfo::kShadeBelow);
  check(upperBox, info.Shown(info.UpperLine()));
  check(lowerBox, info.Shown(info.LowerLine()));
  check(singleBox, info.Shown(1) || info.Shown(2));
  shadeAboveColour->EnableWindow(f & GuideLineInfo::kShadeAbove);
  shadeBetweenColour->EnableWindow(f & GuideLineInfo::kShadeBetween);
  shadeBelowColour->EnableWindow(f & GuideLineInfo::kShadeBelow);
  upperColour->EnableWindow(info.Shown(info.UpperLine()));
  lowerColour->EnableWindow(info.Shown(info.LowerLine()));
  singleColour->EnableWindow(info.Shown(line2Box->IsChecked() ? 2 : 1));
  upperColour->SelectColour(info.Colour(info.UpperLine()));
  lowerColour->SelectColour(info.Colour(info.LowerLine()));
  singleColour->SelectColour(line2Box->IsChecked() ? info.colour2 : info.colour1);
  shadeAboveColour->SelectColour(info.shadeAboveColour);
  shadeBetweenColour->SelectColour(info.shadeBetweenColour);
  shadeBelowColour->SelectColour(info.shadeBelowColour);
  value1Edit->SetWindowText(StreamText(ShownValue(1)).c_str());
  value2Edit->SetWindowText(StreamText(ShownValue(2)).c_str());
  Layout();
  updating = false;
}

// Arranges the dialog for none, one or two enabled lines. It reads both the line boxes and
// info.flags, so the two must agree before the call, as EnableLine and ShowInfo see to.
void GuideLinesDlg::Layout() {
  const bool on1 = line1Box->IsChecked(), on2 = line2Box->IsChecked();
  value1Edit->EnableWindow(on1);
  units1Text->EnableWindow(on1);
  value2Edit->EnableWindow(on2);
  units2Text->EnableWindow(on2);
  const DWORD f = info.flags;
  const bool above = f & GuideLineInfo::kShadeAbove, between = f & GuideLineInfo::kShadeBetween,
             below = f & GuideLineInfo::kShadeBelow;
  if (info.BothEnabled()) {
    ShowRows();
    // An enabled line must have some effect: be shown itself or bound a shaded region. The upper
    // line bounds above and between, the lower one between and below; a line that does neither is
    // switched to shown. While ShowInfo runs, the stored state is left as it is.
    if (!updating) {
      if (!info.Shown(info.UpperLine()) && !above && !between)
        SetLineShown(info.UpperLine(), true, true);
      if (!info.Shown(info.LowerLine()) && !between && !below)
        SetLineShown(info.LowerLine(), true, true);
    }
  } else if (info.EnabledCount() == 1) {
    const int line = info.SingleLine();
    singleColour->SelectColour(info.Colour(line));
    singleBox->SetCheck(info.Shown(line) ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED);
    if (!updating && !info.Shown(line) && !above && !below) SetLineShown(line, true, true);
  }
  Validate();
  // The rows are moved before controls are hidden or shown below. With a single line the between
  // shade has no row, though its flag stays in info and counts again once both lines are enabled.
  MoveRows();
  const bool two = info.BothEnabled();
  for (int id : {1041, 1049, 1031}) ::ShowWindow(::GetDlgItem(GetHandle(), id), two ? SW_HIDE : SW_SHOW);
  for (int id : {1045, 1046, 1047, 1025, 1026, 1027, 1029, 1030})
    ::ShowWindow(::GetDlgItem(GetHandle(), id), two ? SW_SHOW : SW_HIDE);
  const bool any = on1 || on2;
  shadeAboveBox->EnableWindow(any);
  singleBox->EnableWindow(any);
  shadeBelowBox->EnableWindow(any);
  preview->EnableWindow(any);
  Refresh();
}

void GuideLinesDlg::ShowRows() {
  const int upper = info.UpperLine(), lower = info.LowerLine();
  upperColour->SelectColour(info.Colour(upper));
  lowerColour->SelectColour(info.Colour(lower));
  upperBox->SetCheck(info.Shown(upper) ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED);
  lowerBox->SetCheck(info.Shown(lower) ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED);
}

// Puts the rows for above and below at their places for two lines or closes them in around the
// single row. The present position of box 1044 is the only record of which layout is active, so a
// repeated call finds nothing to move. The above row moves down and the below row up by the same
// amount, and both go back the other way.
void GuideLinesDlg::MoveRows() {
  const RECT now = ZELControls::DialogControlRect(this, 1044).rect;
  const bool atHome = now.left == shadeAboveHome.x && now.top == shadeAboveHome.y;
  int shift = 0;
  if (info.BothEnabled() && !atHome)
    shift = -kRowShift;
  else if (!info.BothEnabled() && atHome)
    shift = kRowShift;
  if (!shift) return;
  auto move = [&](int id, int dy) {
    const RECT r = ZELControls::DialogControlRect(this, id).rect;
    ::SetWindowPos(::GetDlgItem(GetHandle(), id), nullptr, r.left, r.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  move(1044, shift);
  move(1024, shift);
  move(1048, -shift);
  move(1028, -shift);
}

void GuideLinesDlg::Refresh() {
  Labels();
  // No erase is requested, since Draw fills the whole area first; this avoids flicker.
  preview->Invalidate(false);
}

void GuideLinesDlg::Labels() {
  const DWORD f = info.flags;
  const bool above = f & GuideLineInfo::kShadeAbove, between = f & GuideLineInfo::kShadeBetween,
             below = f & GuideLineInfo::kShadeBelow;
  const ZEL::String unitText = unit.Text();
  // The label takes the text from the edit, not the number from info, so it reads exactly as the
  // user typed it.
  auto label = [&](int line) {
    ZEL::String text = EditText(line);
    text += u' ';
    text += unitText;
    return text;
  };
  if (info.EnabledCount() == 0) {
    singleLabel->Clear();
    singleBox->SetWindowText(Res(kShowLine1).c_str());
    shadeAboveColour->EnableWindow(false);
    singleColour->EnableWindow(false);
    shadeBelowColour->EnableWindow(false);
  } else if (info.BothEnabled()) {
    const int upper = info.UpperLine(), lower = info.LowerLine();
    // A line that is neither shown nor bounds a shade gets an empty label. The temporary string
    // behind c_str() lives until the whole call has finished.
    upperLabel->SetText(info.Shown(upper) || above || between ? label(upper).c_str() : u"");
    lowerLabel->SetText(info.Shown(lower) || between || below ? label(lower).c_str() : u"");
    upperBox->SetWindowText(Res(upper == 1 ? kShowLine1 : kShowLine2).c_str());
    lowerBox->SetWindowText(Res(lower == 1 ? kShowLine1 : kShowLine2).c_str());
    upperColour->EnableWindow(info.Shown(upper));
    lowerColour->EnableWindow(info.Shown(lower));
  } else {
    const int line = info.SingleLine();
    singleLabel->SetText(info.Shown(line) || above || below ? label(line).c_str() : u"");
    singleBox->SetWindowText(Res(line == 1 ? kShowLine1 : kShowLine2).c_str());
    shadeAboveColour->EnableWindow(above);
    singleColour->EnableWindow(info.Shown(line));
    shadeBelowColour->EnableWindow(below);
  }
}

// Checks the state as a whole and updates the error marks and the OK button. With no line enabled
// nothing is reported and OK stays available, so the user can switch all lines off.
void GuideLinesDlg::Validate() {
  const DWORD f = info.flags;
  const bool above = f & GuideLineInfo::kShadeAbove, between = f & GuideLineInfo::kShadeBetween,
             below = f & GuideLineInfo::kShadeBelow;
  bool nothing = false;
  // Indexed by line number, so entry 0 is unused. A line is checked only when its value matters,
  // because it is shown or bounds a shaded region.
  bool check[3] = {false, false, false};
  if (info.BothEnabled()) {
    nothing = !info.Shown(1) && !info.Shown(2) && !above && !between && !below;
    const int upper = info.UpperLine(), lower = info.LowerLine();
    check[upper] = info.Shown(upper) || above || between;
    check[lower] = info.Shown(lower) || between || below;
  } else if (info.EnabledCount() == 1) {
    const int line = info.SingleLine();
    nothing = !info.Shown(line) && !above && !below;
    check[line] = !nothing;
  }
  errorIcon->SetError(NothingTitle(), NothingText(), nothing);
  // OK depends on this test alone; a value out of range marks the unit text but does not disable
  // the button.
  okButton->EnableWindow(!nothing);
  for (int line = 1; line <= 2; ++line) {
    const double v = ShownValue(line);
    // Both limits are exclusive: with an upper limit of 10, the value 10 is marked. The negated
    // form also marks a NaN, for which both comparisons are false.
    const bool bad = check[line] && !(v < upperLimit && v > lowerLimit);
    (line == 1 ? units1Text : units2Text)->SetError(bad, OutOfRangeTitle(), OutOfRangeText());
  }
}

void GuideLinesDlg::Value1Edited() { ValueEdited(1); }
void GuideLinesDlg::Value2Edited() { ValueEdited(2); }
void GuideLinesDlg::Line1Clicked() { EnableLine(1); }
void GuideLinesDlg::Line2Clicked() { EnableLine(2); }

void GuideLinesDlg::ValueEdited(int line) {
  // Text set by ShowInfo arrives here as well and must not count as an edit.
  if (updating) return;
  const WCHAR c = unit.PrefixChar();
  (line == 1 ? info.value1 : info.value2) = EditOf(line)->GetValue();
  // The edit shows the dialog's prefix, so the value is in it from now on.
  (line == 1 ? info.prefix1 : info.prefix2) =
      c ? PrefixText(c) : ZEL::String();
  changed |= line == 1 ? kChangedValue1 : kChangedValue2;
  const DWORD f = info.flags;
  const bool above = f & GuideLineInfo::kShadeAbove, between = f & GuideLineInfo::kShadeBetween,
             below = f & GuideLineInfo::kShadeBelow;
  if (info.BothEnabled()) {
    // The new value may have made the two lines change places.
    ShowRows();
    // As in Layout, a line without effect is switched to shown, but with byUser false. Moving the
    // focus would select the whole text, and while typing 12 the 2 would then replace the 1.
    if (!info.Shown(line) && ((line == info.UpperLine() && !above && !between) ||
                              (line == info.LowerLine() && !between && !below)))
      SetLineShown(line, true, false);
  } else if (info.EnabledCount() == 1) {
    const int single = info.SingleLine();
    if (!info.Shown(single) && !above && !below) SetLineShown(single, true, false);
  }
  Validate();
  Refresh();
}

void GuideLinesDlg::EnableLine(int line) {
  const DWORD bit = line == 1 ? GuideLineInfo::kLine1Enabled : GuideLineInfo::kLine2Enabled;
  if (LineBox(line)->IsChecked())
    info.flags |= bit;
  else
    info.flags &= ~bit;
  changed |= line == 1 ? kChangedLine1 : kChangedLine2;
  // Layout needs the new flag and enables the edit; a disabled edit cannot take the focus, so
  // FocusEdit comes after it.
  Layout();
  if (LineBox(line)->IsChecked()) FocusEdit(line);
}

// Moves to the value that bounds the shade. With both lines enabled that is the lower one for
// below and the upper one for above; with one line it is that line on either side.
void GuideLinesDlg::FocusForShade(bool below) {
  if (info.BothEnabled())
    FocusEdit(below ? info.LowerLine() : info.UpperLine());
  else if (line1Box->IsChecked())
    FocusEdit(1);
  else if (line2Box->IsChecked())
    FocusEdit(2);
}

// Brings the flag, check box and colour button of one region into step. The same path serves
// clicks on the box, clicks in the preview and a colour choice, so the box is set here explicitly.
// Setting a check by code raises no click, hence no loop back into the toggle.
void GuideLinesDlg::SetShade(DWORD bit, bool on) {
  if (on)
    info.flags |= bit;
  else
    info.flags &= ~bit;
  owl::TCheckBox *box = bit == GuideLineInfo::kShadeAbove     ? shadeAboveBox
                        : bit == GuideLineInfo::kShadeBetween ? shadeBetweenBox
                                                              : shadeBelowBox;
  ColourButton *button = bit == GuideLineInfo::kShadeAbove     ? shadeAboveColour
                         : bit == GuideLineInfo::kShadeBetween ? shadeBetweenColour
                                                               : shadeBelowColour;
  box->SetCheck(on ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED);
  button->EnableWindow(on);
  Validate();
  if (on) {
    // The region between has two bounds; the upper line is the one chosen for editing.
    if (bit == GuideLineInfo::kShadeBetween)
      FocusEdit(info.UpperLine());
    else
      FocusForShade(bit == GuideLineInfo::kShadeBelow);
  }
  changed |= kChangedRegion;
  Refresh();
}

// Shows or hides one line and keeps its controls in step. The byUser argument says whether the
// focus may move to the value; ValueEdited passes false. Hiding a line leaves the focus alone.
void GuideLinesDlg::SetLineShown(int line, bool on, bool byUser) {
  const DWORD bit = line == 1 ? GuideLineInfo::kLine1Shown : GuideLineInfo::kLine2Shown;
  if (on)
    info.flags |= bit;
  else
    info.flags &= ~bit;
  owl::TCheckBox *box = singleBox;
  ColourButton *button = singleColour;
  // With both lines enabled the line's controls are those of its present role; otherwise the
  // single row serves whichever line is enabled.
  if (info.BothEnabled()) {
    const bool upper = line == info.UpperLine();
    box = upper ? upperBox : lowerBox;
    button = upper ? upperColour : lowerColour;
  }
  box->SetCheck(on ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED);
  button->EnableWindow(on);
  Validate();
  if (on && byUser) FocusEdit(line);
  changed |= line == 1 ? kChangedLine1 : kChangedLine2;
  Refresh();
}

// The toggles take the current state from info rather than from the check box, so they work alike
// for a click on the box and one in the preview, where no box has changed.
void GuideLinesDlg::ToggleUpperLine() {
  const int line = info.UpperLine();
  SetLineShown(line, !info.Shown(line), true);
}

void GuideLinesDlg::ToggleLowerLine() {
  const int line = info.LowerLine();
  SetLineShown(line, !info.Shown(line), true);
}

void GuideLinesDlg::ToggleSingleLine() {
  const int line = info.SingleLine();
  SetLineShown(line, !info.Shown(line), true);
}

void GuideLinesDlg::ToggleShadeAbove() {
  SetShade(GuideLineInfo::kShadeAbove, !info.Has(GuideLineInfo::kShadeAbove));
}

void GuideLinesDlg::ToggleShadeBetween() {
  SetShade(GuideLineInfo::kShadeBetween, !info.Has(GuideLineInfo::kShadeBetween));
}

void GuideLinesDlg::ToggleShadeBelow() {
  SetShade(GuideLineInfo::kShadeBelow, !info.Has(GuideLineInfo::kShadeBelow));
}

void GuideLinesDlg::Colour1024() { ColourChosen(1024); }
void GuideLinesDlg::Colour1025() { ColourChosen(1025); }
void GuideLinesDlg::Colour1026() { ColourChosen(1026); }
void GuideLinesDlg::Colour1041() { ColourChosen(1041); }
void GuideLinesDlg::Colour1027() { ColourChosen(1027); }
void GuideLinesDlg::Colour1028() { ColourChosen(1028); }

void GuideLinesDlg::ColourChosen(int controlId) {
  ColourButton *button = nullptr;
  DWORD element = 0;
  switch (controlId) {
    case 1024: button = shadeAboveColour; element = kElementShadeAbove; break;
    case 1026: button = shadeBetweenColour; element = kElementShadeBetween; break;
    case 1028: button = shadeBelowColour; element = kElementShadeBelow; break;
    case 1025: button = upperColour; element = info.UpperLine() == 1 ? kElementLine1 : kElementLine2; break;
    case 1027: button = lowerColour; element = info.LowerLine() == 1 ? kElementLine1 : kElementLine2; break;
    case 1041: button = singleColour; element = line1Box->IsChecked() ? kElementLine1 : kElementLine2; break;
    default: return;
  }
  COLORREF colour = 0;
  if (button->CurrentColour(colour)) ColourChanged(element, colour);
}

void GuideLinesDlg::ColourChanged(DWORD element, COLORREF colour) {
  if (updating) return;
  switch (element) {
    case kElementLine1:
    case kElementLine2: {
      const int line = element == kElementLine1 ? 1 : 2;
      info.Colour(line) = colour;
      changed |= line == 1 ? kChangedLine1 : kChangedLine2;
      preview->Invalidate(false);
      // Choosing a colour for a hidden line also shows it. The colour is stored first, so the
      // repaint already uses it.
      if (!info.Shown(line)) SetLineShown(line, true, true);
      return;
    }
    case kElementShadeAbove: info.shadeAboveColour = colour; break;
    case kElementShadeBetween: info.shadeBetweenColour = colour; break;
    case kElementShadeBelow: info.shadeBelowColour = colour; break;
    default: return;
  }
  changed |= kChangedRegion;
  preview->Invalidate(false);
  const DWORD bit = element == kElementShadeAbove     ? GuideLineInfo::kShadeAbove
                    : element == kElementShadeBetween ? GuideLineInfo::kShadeBetween
                                                      : GuideLineInfo::kShadeBelow;
  // A shade that is off is turned on by choosing its colour, as for a line.
  if (!info.Has(bit)) SetShade(bit, true);
}

void GuideLinesDlg::CmHelp() { ZELControls::ShowDialogHelp(u"guide_lines"); }

void GuideLinesDlg::CmOk() {
  // Without a change nothing is sent. With one, default values go along as well, even for a line
  // that is not enabled, since no stored record supplied them.
  if (changed) {
    if (defaultValue1) changed |= kChangedValue1;
    if (defaultValue2) changed |= kChangedValue2;
    const ZEL::String &units = unit.baseUnit;
    const WCHAR c = unit.PrefixChar();
    const ZEL::String prefix = c ? PrefixText(c) : ZEL::String();
    for (int line = 1; line <= 2; ++line) {
      if (!(changed & (line == 1 ? kChangedValue1 : kChangedValue2))) continue;
      MsgData5<SetGuidelineValue> block(0, 0, 0, units, prefix);
      // ShownValue matches the prefix sent beside it; the raw value in info may still be in the
      // prefix it was loaded with.
      MsgData5<SetGuidelineValue>::Make(&block, int(channel), line, ShownValue(line), units,
                                        prefix);
      sender.SendIdMessage(target, MessageIdRecord{block.id, block.flags, nullptr, block.Record()},
                           0);
    }
    for (int line = 1; line <= 2; ++line) {
      if (!(changed & (line == 1 ? kChangedLine1 : kChangedLine2))) continue;
      const DWORD enabled = line == 1 ? GuideLineInfo::kLine1Enabled : GuideLineInfo::kLine2Enabled;
      // Field order is channel, line, enabled, shown, colour, as Load reads them back. A colour is
      // written signed and read unsigned, which keeps the same 32 bits.
      Trevo::RecordWriter record;
      record.I32(LONG(channel))
          .I32(line)
          .U32(info.Has(enabled) ? 1u : 0u)
          .U32(info.Shown(line) ? 1u : 0u)
          .I32(LONG(info.Colour(line)));
      sender.SendIdMessage(
          target, MessageIdRecord{VEKIds::SetGuidelinesInfo, 0, nullptr, record.Data()}, 0);
    }
    if (changed & kChangedRegion) {
      // One record carries all three regions, so a change to one of them sends the flags and
      // colours of the others too.
      Trevo::RecordWriter record;
      record.I32(LONG(channel))
          .U32(info.Has(GuideLineInfo::kShadeAbove) ? 1u : 0u)
          .I32(LONG(info.shadeAboveColour))
          .U32(info.Has(GuideLineInfo::kShadeBetween) ? 1u : 0u)
          .I32(LONG(info.shadeBetweenColour))
          .U32(info.Has(GuideLineInfo::kShadeBelow) ? 1u : 0u)
          .I32(LONG(info.shadeBelowColour));
      sender.SendIdMessage(
          target, MessageIdRecord{VEKIds::SetGuidelineRegionInfo, 0, nullptr, record.Data()}, 0);
    }
  }
  ZEL::DialogBase::CmOk();
}

}  // namespace GuideLines
