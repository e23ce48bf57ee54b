// The Guide Lines dialog over a registrar of its own, driven by clicks and typed keys: the
// defaults, the layouts of one and two lines, validation, the preview's picture and clicks,
// and the messages OK sends, byte for byte.
#include "dialogs/settings/guidelines.h"

#include <cmath>
#include <cstring>

#include "controls/ui/dialoggeometry.h"
#include "fixture.h"
#include "framework/vekids.h"
#include "messages/values/guidelinevalue.h"
#include "platform/gdi/gdi.h"
#include "platform/win/keys.h"

namespace {

using namespace settingstest;
using namespace GuideLines;
using qv::testing::PressKey;

constexpr DWORD kChannel = 2;

// A value message as the dialog sent it.
struct ValueSent {
  DWORD channel, line;
  double value;
  std::u16string units, prefix;
  // Compares field by field, the double bit for value and the strings by content, so one EXPECT_EQ
  // checks a whole message.
  bool operator==(const ValueSent &) const = default;
};

// The record is packed: signature at 0, channel at 4, line at 8, the double at 12 and two 8-byte
// string pointers at 20 and 28. The fields are copied out with memcpy because 12, 20 and 28 are
// not multiples of 8. The strings are copied too, so the result does not depend on the message
// living on.
ValueSent ReadValue(IMessage *m) {
  const void *data = nullptr;
  m->GetData(&data);
  const auto *b = static_cast<const unsigned char *>(data);
  ValueSent v{};
  DWORD signature = 0;
  std::memcpy(&signature, b, 4);
  EXPECT_EQ(signature, 0x77322u);
  std::memcpy(&v.channel, b + 4, 4);
  std::memcpy(&v.line, b + 8, 4);
  std::memcpy(&v.value, b + 12, 8);
  const char16_t *units = nullptr, *prefix = nullptr;
  std::memcpy(&units, b + 20, 8);
  std::memcpy(&prefix, b + 28, 8);
  // A null pointer reads as an empty string, so the comparison does not tell the two apart.
  v.units = units ? units : u"";
  v.prefix = prefix ? prefix : u"";
  return v;
}

// Types text into the focused control, one key per character.
void Type(const char *text) {
  // A digit's character code is also its virtual key code, so it can be pressed as it stands. The
  // minus and the point have key codes of their own and need the two branches.
  for (const char *c = text; *c; ++c) {
    if (*c == '-')
      PressKey(VK_OEM_MINUS);
    else if (*c == '.')
      PressKey(VK_OEM_PERIOD);
    else
      PressKey(*c);
  }
}

class GuideLinesTest : public SettingsDialogTest {
 protected:
  // The dialog is shown without a modal loop, so a test can act on it and look at its state in
  // between. Whatever a test stores must be stored before this call to be there when the dialog
  // opens.
  std::unique_ptr<GuideLinesDlg> Open(double upper = 10, double lower = -10) {
    PrefixedUnitName unit;
    unit.prefixIndex = 7;  // m
    unit.baseUnit = u"V";
    auto d = std::make_unique<GuideLinesDlg>(nullptr, kChannel, u"Pressure", unit, upper, lower,
                                             registrar, target.p);
    Show(*d);
    return d;
  }
  // Stores the six-word record that the dialog reads for one line. The signature can be replaced
  // to store a record the dialog must refuse.
  void StoreInfo(DWORD line, DWORD enable, DWORD show, COLORREF colour,
                 DWORD signature = kInfoSignature) {
    CComPtr<ISettingsRegistrarKey> key;
    VEK::GetKeyFactory()->CreateKeyWith2(VEKIds::SetGuidelinesInfo, kChannel, line, nullptr, &key.p);
    const DWORD record[6] = {signature, kChannel, line, enable, show, colour};
    StoreUnder(key, VEKIds::SetGuidelinesInfo, record);
  }
  void StoreValue(DWORD line, double value) {
    CComPtr<ISettingsRegistrarKey> key;
    // A value's key also carries kGuidelineValueKey, where the key of an info record passes null.
    // Storing under a key without it would be storing under another key.
    VEK::GetKeyFactory()->CreateKeyWith2(VEKIds::SetGuidelineValue, kChannel, line,
                                         &kGuidelineValueKey, &key.p);
    const ZEL::String units(u"V"), prefix(u"m");
    MsgData5<SetGuidelineValue> block(kChannel, LONG(line), value, units, prefix);
    StoreUnder(key, VEKIds::SetGuidelineValue, block.Record());
  }
  // Both lines enabled and shown, line 1 at v1 and line 2 at v2.
  void StoreTwoLines(double v1, double v2) {
    StoreInfo(1, 1, 1, RGB(10, 20, 30));
    StoreInfo(2, 1, 1, RGB(200, 0, 0));
    StoreValue(1, v1);
    StoreValue(2, v2);
  }
  static std::u16string Text(HWND dialog, int id) {
    char16_t buffer[128] = {};
    ::GetDlgItemTextW(dialog, id, buffer, 128);
    return buffer;
  }
  // Reads the control's own style bit. IsWindowVisible would also depend on the parent windows,
  // and here just the choice of layout matters.
  static bool Visible(HWND dialog, int id) {
    return (::GetWindowLongW(::GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  // The ids come in the order of sending, so comparing the list checks the order and the number of
  // messages as well.
  std::vector<DWORD> Ids() {
    std::vector<DWORD> ids;
    for (auto &m : target->kept) {
      DWORD id = 0;
      m->GetId(&id);
      ids.push_back(id);
    }
    return ids;
  }
};

TEST(GuideLineValues, DefaultsAndColourLists) {
  // The default is half the limit, rounded to one significant digit: 0.37 gives 0.185 and so 0.2,
  // -1234 gives -617 and so -600, 3e300 gives 1.5e300 and so 2e300. A limit that is not finite
  // counts as 10 with its sign, hence 5 for NAN and -5 for -INFINITY.
  struct Case {
    double limit, value;
  } cases[] = {{10, 5},   {-10, -5},       {0.37, 0.2},       {-1234, -600},
               {1, 0.5},  {NAN, 5},        {-INFINITY, -5},   {3e300, 2e300}};
  for (const Case &c : cases) EXPECT_EQ(DefaultValue(c.limit), c.value) << c.limit;
  EXPECT_TRUE(IsUnset(UnsetValue()));
  // Unset is a marker of its own: an ordinary NaN must not be taken for it.
  EXPECT_FALSE(IsUnset(std::nan("")));
  // Saturation scaled, components over 256 and truncated back.
  EXPECT_EQ(ScaleSaturation(RGB(64, 255, 255), 0.4), RGB(177, 254, 254));
  EXPECT_EQ(ScaleSaturation(RGB(64, 255, 255), 1.3), RGB(6, 254, 254));
  // Grey has no saturation to scale, so just the rounding shows: 138 / 256 * 255 is 137.46, cut to
  // 137.
  EXPECT_EQ(ScaleSaturation(RGB(138, 138, 138), 1.3), RGB(137, 137, 137)) << "grey stays grey";
  EXPECT_EQ(ShadeColours().size() + 1, LineColours().size());
  EXPECT_EQ(LineColours().back(), RGB(0, 0, 0));
}

// Nothing is stored for the channel, so the values come from the limits 10 and -10.
TEST_F(GuideLinesTest, NewChannelOpensWithHalfTheLimitsAndOkSendsNothing) {
  auto d = Open();
  HWND h = d->GetHandle();
  EXPECT_EQ(Text(h, 1012), u"5");
  EXPECT_EQ(Text(h, 1013), u"-5");
  EXPECT_EQ(Text(h, 1021), u"mV");
  char16_t caption[64] = {};
  ::GetWindowTextW(h, caption, 64);
  EXPECT_EQ(std::u16string(caption), u"Guide Lines - Pressure");
  EXPECT_FALSE(IsChecked(h, 1039));
  EXPECT_FALSE(IsChecked(h, 1038));
  // The value edit stays disabled until the line's box 1039 is ticked.
  EXPECT_FALSE(IsEnabled(h, 1012));
  EXPECT_FALSE(IsEnabled(h, 1023)) << "the preview waits for a line";
  // 1049 is the show box of the single-line layout; 1045 and 1047 are the upper and lower ones of
  // the two-line layout. With no line enabled the single-line layout is used.
  EXPECT_TRUE(Visible(h, 1049));
  EXPECT_FALSE(Visible(h, 1045));
  EXPECT_EQ(Text(h, 1049), u"Show &Line 1");
  EXPECT_TRUE(d->DefaultValue1() && d->DefaultValue2());
  ClickCentre(h, IDOK);
  EXPECT_TRUE(target->kept.empty());
}

TEST_F(GuideLinesTest, LineOneAloneIsSwitchedOnAndOkSendsThreeMessages) {
  auto d = Open();
  HWND h = d->GetHandle();
  ClickBox(h, 1039);
  EXPECT_TRUE(Visible(h, 1049)) << "the single-line layout stays";
  EXPECT_TRUE(IsChecked(h, 1049)) << "line 1 switched on, nothing else being on";
  // One click sets two flags: the line is enabled, and shown as well because nothing else was on.
  EXPECT_EQ(d->Info().flags, GuideLineInfo::kLine1Enabled | GuideLineInfo::kLine1Shown);
  EXPECT_EQ(Text(h, 1031), u"5 mV");
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(h, 1012));
  ClickCentre(h, IDOK);
  ASSERT_EQ(Ids(), (std::vector<DWORD>{VEKIds::SetGuidelineValue, VEKIds::SetGuidelineValue,
                                       VEKIds::SetGuidelinesInfo}));
  EXPECT_EQ(ReadValue(target->kept[0]), (ValueSent{kChannel, 1, 5.0, u"V", u"m"}));
  EXPECT_EQ(ReadValue(target->kept[1]), (ValueSent{kChannel, 2, -5.0, u"V", u"m"}));
  // The words are the signature, channel, line, enabled, shown and colour.
  EXPECT_EQ(Read(target->kept[2], 6).words,
            (std::vector<DWORD>{0x21122, kChannel, 1, 1, 1, RGB(137, 137, 137)}));
  // Starts at 1 so that a GetFlags that leaves the variable alone fails the check.
  DWORD flags = 1;
  target->kept[0]->GetFlags(&flags);
  EXPECT_EQ(flags & 0xFF, 0u);
}

TEST_F(GuideLinesTest, RowsFollowTheValuesAndSwapWhenTyped) {
  StoreTwoLines(1, 3);  // line 2 above line 1
  auto d = Open();
  HWND h = d->GetHandle();
  EXPECT_TRUE(Visible(h, 1045));
  EXPECT_FALSE(Visible(h, 1049));
  EXPECT_EQ(Text(h, 1045), u"Show Li&ne 2");
  EXPECT_EQ(Text(h, 1047), u"Show &Line 1");
  COLORREF upper = 0;
  // The nearest line colour to each line's own.
  ASSERT_TRUE(d->upperColour->CurrentColour(upper));
  EXPECT_GT(GetRValue(upper), 150);
  const RECT above = ZELControls::DialogControlRect(d.get(), 1044).rect;
  ::SetFocus(::GetDlgItem(h, 1013));
  ::SendDlgItemMessageW(h, 1013, EM_SETSEL, 0, -1);
  Type("0");
  EXPECT_EQ(Text(h, 1045), u"Show &Line 1");
  EXPECT_EQ(Text(h, 1047), u"Show Li&ne 2");
  ASSERT_TRUE(d->upperColour->CurrentColour(upper));
  EXPECT_LT(GetRValue(upper), 100);
  // Line 2 off: three rows, closer round the single line.
  ClickBox(h, 1038);
  EXPECT_EQ(ZELControls::DialogControlRect(d.get(), 1044).rect.top, above.top + 20);
  ClickBox(h, 1038);
  EXPECT_EQ(ZELControls::DialogControlRect(d.get(), 1044).rect.top, above.top);
}

TEST_F(GuideLinesTest, NothingEnabledDisablesOkButARangeErrorDoesNot) {
  StoreTwoLines(4, -4);
  auto d = Open();
  HWND h = d->GetHandle();
  EXPECT_TRUE(IsEnabled(h, IDOK));
  // Unticking both show boxes leaves two enabled lines with nothing to be seen, which is an error
  // and blocks OK.
  ClickBox(h, 1045);
  ClickBox(h, 1047);
  EXPECT_TRUE(d->errorIcon->IsShown());
  EXPECT_FALSE(IsEnabled(h, IDOK));
  // Switching both lines off removes the error, since a dialog without lines is a valid answer.
  ClickBox(h, 1039);
  ClickBox(h, 1038);
  EXPECT_FALSE(d->errorIcon->IsShown()) << "no line enabled: no error";
  EXPECT_TRUE(IsEnabled(h, IDOK));
  // Line 1 back on and its value typed at the upper limit.
  ClickBox(h, 1039);
  ::SendDlgItemMessageW(h, 1012, EM_SETSEL, 0, -1);
  Type("10");
  EXPECT_TRUE(d->units1Text->GetIcon()->IsShown());
  EXPECT_FALSE(d->units2Text->GetIcon()->IsShown());
  EXPECT_TRUE(IsEnabled(h, IDOK));
  ClickCentre(h, IDOK);
  ASSERT_FALSE(target->kept.empty());
  EXPECT_EQ(ReadValue(target->kept[0]), (ValueSent{kChannel, 1, 10.0, u"V", u"m"}));
}

// The preview draws the upper line at H / 4 + 5 and the lower one at 3 * H / 4 - 5, whatever the
// values are. The clicks and the pixel checks below rest on these two heights.
TEST_F(GuideLinesTest, PreviewClicksAndPicture) {
  StoreTwoLines(4, -4);
  StoreInfo(2, 1, 0, RGB(200, 0, 0));  // the lower line hidden
  auto d = Open();
  HWND h = d->GetHandle();
  HWND preview = ::GetDlgItem(h, 1023);
  RECT client{};
  ::GetClientRect(preview, &client);
  const int H = client.bottom, W = client.right;
  // At this height the two lines are more than 20 pixels apart, so the middle is well clear of the
  // 3 pixels around a line that still hit it.
  ASSERT_GT(H, 60);
  qv::testing::ClickAt(preview, POINT{W / 2, H / 2});
  EXPECT_TRUE(d->Info().Has(GuideLineInfo::kShadeBetween)) << "the middle: shade between";
  // Near a line the click must go to the line, so the shade switched on before stays on.
  qv::testing::ClickAt(preview, POINT{W / 2, H / 4 + 5 + 3});
  EXPECT_FALSE(d->Info().Shown(1)) << "3 px below the upper line: the line";
  EXPECT_TRUE(d->Info().Has(GuideLineInfo::kShadeBetween));
  qv::testing::ClickAt(preview, POINT{W / 2, 2});
  EXPECT_TRUE(d->Info().Has(GuideLineInfo::kShadeAbove));
  ::RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The picture has to be painted before its pixels are read, both here and after the last click.
  qv::testing::PumpUntilIdle();
  // SurfacePixel is given points of the dialog, so the preview's corner is mapped into the dialog
  // first.
  POINT origin{0, 0};
  ::MapWindowPoints(preview, h, &origin, 1);
  auto at = [&](int y) {
    return qv::testing::SurfacePixel(h, POINT{origin.x + W / 2, origin.y + y});
  };
  const GuideLineInfo &info = d->Info();
  EXPECT_EQ(at(1), info.shadeAboveColour);
  EXPECT_EQ(at(H / 2), info.shadeBetweenColour);
  EXPECT_EQ(at(H - 2), RGB(255, 255, 255)) << "shade below is off";
  EXPECT_EQ(at(H / 4 + 5), info.shadeBetweenColour) << "the upper line is hidden";
  // A second click on the same spot shows the line again, though there was nothing drawn there to
  // aim at.
  qv::testing::ClickAt(preview, POINT{W / 2, H / 4 + 5});
  ::RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(at(H / 4 + 5), info.colour1);
  // The shade between stops just above the hidden line's height; that row already belongs to the
  // area below.
  EXPECT_EQ(at(3 * H / 4 - 6), info.shadeBetweenColour);
  EXPECT_EQ(at(3 * H / 4 - 5), RGB(255, 255, 255)) << "the lower line hidden, no shade below";
}

TEST_F(GuideLinesTest, DamagedStoredMessagesKeepTheDefaults) {
  // The enabled and shown words are both 1, so flags of 0 prove that the whole record was refused
  // for its signature.
  StoreInfo(1, 1, 1, RGB(1, 2, 3), 0x21);  // a record of another kind
  auto d = Open();
  EXPECT_EQ(d->Info().flags, 0u);
  EXPECT_EQ(d->Info().colour1, RGB(137, 137, 137));
}

TEST_F(GuideLinesTest, CancelSendsNothing) {
  auto d = Open();
  // The clicks change the settings first; without them OK would send nothing either and the test
  // would prove nothing.
  ClickBox(d->GetHandle(), 1039);
  ClickBox(d->GetHandle(), 1044);
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(target->kept.empty());
}

TEST_F(GuideLinesTest, LooksAsReferenced) {
  {
    // This dialog is closed at the end of the block, before the two lines are stored, so it opens
    // on the defaults.
    auto d = Open();
    ClickBox(d->GetHandle(), 1039);
    ClickBox(d->GetHandle(), 1044);
    // The comparison returns an empty text when the pictures match, and otherwise a text that the
    // failure shows.
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  d->GetHandle(), QV_DIALOGS_settings_DATA "/guidelines_one.png",
                  "guidelines_one"),
              "");
  }
  StoreTwoLines(4, -4);
  auto d = Open();
  ClickBox(d->GetHandle(), 1046);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                d->GetHandle(), QV_DIALOGS_settings_DATA "/guidelines_two.png", "guidelines_two"),
            "");
}

}  // namespace
