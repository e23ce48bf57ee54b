// The colour popup of the settings dialogs: opened by a click on its button, its items are
// the palette's swatches; a chosen item becomes the button's colour and its notice.
#include "controls/ui/colourmenu.h"

#include "controls/testing/menu_loop.h"
#include "data/settings/palette.h"
#include "fixture.h"
#include "platform/owl/dialogs/dialog.h"

namespace {

using namespace settingstest;

using LoopButton = controlstest::MenuLoopButton<PopupMenuWithTooltip>;

// The display dialog's template as a host of one colour button, counting its notices.
class Host : public owl::TDialog {
 public:
  Host() : owl::TDialog(nullptr, owl::TResId(u"DisplaySettingsDlg")) {
    button = new TColourMenu<LoopButton>(this, 107, 0);
    const ColourPalette &palette = ColourPalette::Get();
    for (WORD i = 0; i < palette.graticuleCount; ++i)
      button->AppendColour(700 + i, &palette.colours[palette.graticuleStart + i]);
  }
  owl::TResult EvCommand(uint id, HWND control, uint code) override {
    if (id == 107 && code == 0xF000) ++notices;
    return owl::TDialog::EvCommand(id, control, code);
  }
  TColourMenu<LoopButton> *button;
  int notices = 0;
};

TEST_F(SettingsDialogTest, ColourPopupOpensOnAClickAndLooksAsReferenced) {
  Host host;
  Show(host);
  host.button->SelectColour(ColourPalette::Get().DefaultGraticuleColour());
  EXPECT_EQ(host.button->current, 700 + ColourPalette::Get().DefaultGraticuleIndex());
  EXPECT_EQ(::GetWindowLongW(host.button->GetHandle(), GWL_STYLE) & WS_TABSTOP, 0)
      << "the button leaves the tab order";
  bool seen = false;
  host.button->steps.push_back([&] {
    HWND menu = ::FindWindowW(MAKEINTATOM(32768), nullptr);
    ASSERT_NE(menu, nullptr);
    ::UpdateWindow(menu);
    seen = true;
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  menu, QV_DIALOGS_settings_DATA "/colourpopup.png", "colourpopup"),
              "");
    ::EndMenu();  // nothing else would wake the menu loop
  });
  ClickCentre(host.GetHandle(), 107);
  EXPECT_TRUE(seen) << "the click opened the menu";
  // An item chosen: the current item and one notice.
  host.button->SendMessage(WM_COMMAND, MAKEWPARAM(703, 0), 0);
  EXPECT_EQ(host.button->current, 703);
  EXPECT_EQ(host.notices, 1);
  COLORREF colour = 0;
  ASSERT_TRUE(host.button->CurrentColour(colour));
  EXPECT_EQ(colour, ColourPalette::Get().colours[ColourPalette::Get().graticuleStart + 3]);
  // A colour not in the list under policy 0 leaves the current item.
  host.button->SelectColour(RGB(1, 2, 3));
  EXPECT_EQ(host.button->current, 703);
}

}  // namespace
