// The controls' constants and the size-grip window.
#include "controls/ui/controltables.h"

#include <gtest/gtest.h>

#include "platform/testing/win_testing.h"

namespace {

TEST(ControlTables, ColoursFromBlueGreenRedBytesAndFonts) {
  // The arguments run blue, green, red, while RGB() starts with red: 109 is the blue part and ends
  // up last.
  EXPECT_EQ(ZELControls::ColourFromBgr(109, 63, 0), RGB(0, 63, 109));
  EXPECT_EQ(ZELControls::RibbonDarkColour, RGB(0, 63, 109));
  EXPECT_EQ(ZELControls::RibbonGreyColour, RGB(131, 142, 168));
  LOGFONTW plain{}, under{};
  GetObjectW(ZELControls::DialogGuiFont().GetHandle(), sizeof plain, &plain);
  GetObjectW(ZELControls::DialogGuiFontUnderlined().GetHandle(), sizeof under, &under);
  EXPECT_FALSE(plain.lfUnderline);
  EXPECT_TRUE(under.lfUnderline);
  // The underlined font must differ from the plain one only in its underline, so height and face
  // are compared with the plain font.
  EXPECT_EQ(under.lfHeight, plain.lfHeight);
  EXPECT_EQ(std::u16string(under.lfFaceName), std::u16string(plain.lfFaceName));
  EXPECT_EQ(under.lfWeight, FW_NORMAL);
}

TEST(ControlTables, SizeGripCornerUnlessMaximised) {
  TGetAGrip grip(nullptr, u"Grip");
  grip.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  grip.Attr.X = 50;
  grip.Attr.Y = 50;
  grip.Attr.W = 300;
  grip.Attr.H = 200;
  ASSERT_TRUE(grip.Create());
  RECT c;
  GetClientRect(grip.GetHandle(), &c);
  // The right and bottom of a client rectangle lie just outside it, so 2 pixels back is inside the
  // corner.
  POINT corner{c.right - 2, c.bottom - 2}, middle{c.right / 2, c.bottom / 2};
  // WM_NCHITTEST carries screen coordinates, so both points are converted first.
  ClientToScreen(grip.GetHandle(), &corner);
  ClientToScreen(grip.GetHandle(), &middle);
  auto hit = [&](POINT p) {
    return SendMessageW(grip.GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  };
  EXPECT_EQ(hit(corner), HTBOTTOMRIGHT);
  EXPECT_EQ(hit(middle), HTCLIENT);
  ShowWindow(grip.GetHandle(), SW_MAXIMIZE);
  // Maximising changes the client size, so the corner is worked out again; the old point would no
  // longer be in it.
  GetClientRect(grip.GetHandle(), &c);
  corner = {c.right - 2, c.bottom - 2};
  ClientToScreen(grip.GetHandle(), &corner);
  EXPECT_NE(hit(corner), HTBOTTOMRIGHT);
  grip.Destroy();
  // There is no fixture here, so the test resets the window system itself.
  qv::testing::ResetWindowSystem();
}

}  // namespace
