// The Display Settings dialog over a registrar of its own: what it shows, the one message of
// each click with its exact record, and what OK and Cancel hand over.
#include "dialogs/settings/displaysettings.h"

#include "data/settings/palette.h"
#include "fixture.h"
#include "framework/vekids.h"

namespace {

using namespace settingstest;
using D = DisplaySettingsDlg;

// Adds the defaults a new document would have to the base fixture's registrar. The dialog reads
// that registrar and hands its messages to target.
class DisplaySettings : public SettingsDialogTest {
 protected:
  // The document class's values for a new document.
  void StoreDefaults(DWORD timeMode = 2) {
    // Defaults are kept apart from filed values: a test may later file a value under the same key,
    // and the dialog then shows that one.
    for (DWORD id : {VEKIds::ShowLinesBetweenBlocks, VEKIds::ShowComments, VEKIds::SetDrawCommentLines,
                     VEKIds::SetDrawCommentText, VEKIds::ShowGraticule, VEKIds::DisplayDate})
      registrar->SetBoolDefault(Key(id), VARIANT_TRUE);
    registrar->SetBoolDefault(Key(VEKIds::DisplayInSweepMode), VARIANT_FALSE);
    registrar->SetStyleDefault(Key(VEKIds::SetGraticuleStyle), 0);
    registrar->SetInt32Default(Key(VEKIds::SetGraticuleColor), 11);
    registrar->SetInt32Default(Key(VEKIds::SetTimeMode), timeMode);
  }
  // Reads at most three words of each record, the length of the longest one the tests expect;
  // shorter records come back whole.
  std::vector<Sent> Handed() {
    std::vector<Sent> out;
    for (auto &m : target->kept) out.push_back(Read(m, 3));
    return out;
  }
};

// The small palette is chosen before anything else reads the palette (each test runs in a
// process of its own).
TEST_F(DisplaySettings, SmallPaletteOffersItsTwelveColours) {
  ColourPalette::ChooseForDepth(8);
  if (!ColourPalette::Get().lowColour) GTEST_SKIP() << "the large palette was chosen already";
  StoreDefaults();
  D dialog(nullptr, registrar, target.p);
  Show(dialog);
  HMENU menu = dialog.GraticuleColour->ExclusivePopupMenu::GetHandle();
  ASSERT_EQ(::GetMenuItemCount(menu), 12);
  // Item ids are 700 plus the colour's index, so the last of the twelve, at position 11, is 711.
  EXPECT_EQ(::GetMenuItemID(menu, 11), 711u);
  // The item's data is a pointer to its colour, hence the cast and the dereference.
  EXPECT_EQ(*reinterpret_cast<const COLORREF *>(dialog.GraticuleColour->ItemData(711)),
            RGB(0, 255, 255));
  EXPECT_EQ(dialog.GraticuleColour->current, 711) << "the default index 11";
}

TEST_F(DisplaySettings, ShowsTheStoredSettings) {
  struct Case {
    const char *what;
    DWORD timeMode;
    // RGB leaves the top byte zero, so ~0 cannot be mistaken for a real colour.
    COLORREF background;  // ~0: none stored
    DWORD style;
    bool commentsOffStored;  // a message filed over the default
    // Checked and enabled are tested separately because a greyed box keeps its check: with
    // comments off, 103 is both checked and disabled.
    std::vector<int> checked, unchecked, enabled, disabled;
  } cases[] = {
      {"defaults", 2, ~0u, 0, false, {115, 101, 102, 103, 125, 110, 105, 122, 112},
       {116, 117, 123, 118, 129, 124, 113}, {103, 125}, {123, 122, 124}},
      {"origin 0", 0, RGB(255, 255, 255), 1, false, {113}, {115, 116, 117, 123, 129, 112}, {},
       {123}},
      {"time of day, UTC, seconds, black, comments off", 3 | D::kUtcBit | D::kSecondsBit,
       RGB(0, 0, 0), 7, true, {117, 123, 118, 129, 103}, {115, 116, 112, 113, 102}, {123},
       {122, 124, 103, 125}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp writes the new registrar straight into the raw pointer, so the old one has to be
    // released first. Each case needs a fresh one, or values filed by the case before would still
    // be found.
    registrar.Release();
    SetUp();
    StoreDefaults(c.timeMode);
    // Filed as a value over the default style of 0 set by StoreDefaults.
    registrar->SetInt32(Key(VEKIds::SetGraticuleStyle), c.style);
    if (c.background != ~0u) {
      const DWORD record[3] = {D::kKindColour, c.background, 0};
      StoreUnder(Key(VEKIds::SetBackgroundColor), VEKIds::SetBackgroundColor, record);
    }
    if (c.commentsOffStored) {
      const DWORD record[2] = {D::kKindValue, 0};
      StoreUnder(Key(VEKIds::ShowComments), VEKIds::ShowComments, record);
    }
    D dialog(nullptr, registrar, target.p);
    Show(dialog);
    HWND h = dialog.GetHandle();
    for (int id : c.checked) EXPECT_TRUE(IsChecked(h, id)) << id;
    for (int id : c.unchecked) EXPECT_FALSE(IsChecked(h, id)) << id;
    for (int id : c.enabled) EXPECT_TRUE(IsEnabled(h, id)) << id;
    for (int id : c.disabled) EXPECT_FALSE(IsEnabled(h, id)) << id;
    dialog.Destroy();
  }
}

// The dialog collects its messages in a list of its own while the user clicks. OK hands them over
// in click order, superseded ones included, so the target receives every step and not just the
// final state.
TEST_F(DisplaySettings, EachClickMakesOneMessageAndOkHandsThemOver) {
  StoreDefaults();
  D dialog(nullptr, registrar, target.p);
  Show(dialog);
  HWND h = dialog.GetHandle();
  ClickBox(h, 102);  // comments off: their two boxes greyed, checks kept
  EXPECT_FALSE(IsEnabled(h, 103));
  EXPECT_FALSE(IsEnabled(h, 125));
  EXPECT_TRUE(IsChecked(h, 125));
  ClickBox(h, 117);  // time of day enables UTC
  EXPECT_TRUE(IsEnabled(h, 123));
  ClickBox(h, 123);
  ClickBox(h, 115);  // UTC greyed again, its bit still sent
  EXPECT_FALSE(IsEnabled(h, 123));
  ClickBox(h, 129);
  ClickBox(h, 129);
  ClickBox(h, 113);
  ClickBox(h, 106);
  ClickBox(h, 124);  // the sampling radios never change
  EXPECT_FALSE(IsChecked(h, 124));
  // The notice of the menu item is sent directly, without opening the popup. Item 705 stands for
  // colour index 5, the value in the expected message.
  dialog.GraticuleColour->SendMessage(WM_COMMAND, MAKEWPARAM(705, 0), 0);  // an item chosen
  ClickBox(h, 110);
  DWORD count = 0;
  dialog.Messages()->GetCount(&count);
  EXPECT_EQ(count, 10u);
  EXPECT_TRUE(target->kept.empty()) << "nothing reaches the target before OK";
  ClickCentre(h, IDOK);
  // Each row holds the id, the flags and the record, which starts with its signature. The time
  // mode rows trace the clicks: 117 gives 3, 123 adds the UTC bit, and 115 changes the low part to
  // 2 but keeps that bit.
  const std::vector<Sent> expected = {
      {VEKIds::ShowComments, 0x20, {1, 0}},
      {VEKIds::SetTimeMode, 0x20, {1, 3}},
      {VEKIds::SetTimeMode, 0x20, {1, 3 | D::kUtcBit}},
      {VEKIds::SetTimeMode, 0x20, {1, 2 | D::kUtcBit}},
      {VEKIds::SetBackgroundColor, 0x20, {66, RGB(0, 0, 0), 0}},
      {VEKIds::SetBackgroundColor, 0x20, {66, RGB(255, 255, 255), 0}},
      {VEKIds::SetGraticuleStyle, 0x20, {2, 1}},
      {VEKIds::ShowGraticule, 0x20, {1, 0}},
      {VEKIds::SetGraticuleColor, 0x20, {1, 5}},
      {VEKIds::DisplayDate, 0x20, {1, 0}},
  };
  EXPECT_EQ(Handed(), expected);
}

// Both dialogs share one target, checked once at the end. The first is closed with OK without a
// change; the second has two pending changes that Escape must drop.
TEST_F(DisplaySettings, OkUntouchedAndCancelHandOverNothing) {
  StoreDefaults();
  {
    D dialog(nullptr, registrar, target.p);
    Show(dialog);
    ClickCentre(dialog.GetHandle(), IDOK);
  }
  {
    D dialog(nullptr, registrar, target.p);
    Show(dialog);
    ClickBox(dialog.GetHandle(), 101);
    ClickBox(dialog.GetHandle(), 113);
    qv::testing::PressKey(VK_ESCAPE);
  }
  EXPECT_TRUE(target->kept.empty());
}

TEST_F(DisplaySettings, LooksAsReferenced) {
  // Time of day with seconds, so the picture shows the UTC box enabled.
  StoreDefaults(3 | D::kSecondsBit);
  D dialog(nullptr, registrar, target.p);
  Show(dialog);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                dialog.GetHandle(), QV_DIALOGS_settings_DATA "/displaysettings.png",
                "displaysettings"),
            "");
}

}  // namespace
