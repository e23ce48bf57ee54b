// Colour values to hue, saturation and value and back.
#include "data/settings/hsvcolour.h"

#include <gtest/gtest.h>

// Checks HsvColour against known hue, saturation and value triples, then takes a grid of colours
// to HSV and back and expects identical bits.
TEST(HsvColour, KnownColours) {
  // Red is the low byte, so 0x7F00FF is red 255 and blue 127, with hue 360 - 60 * 127 / 255.
  struct {
    COLORREF c;
    double hue, saturation, value;
  } cases[] = {
      {0x0000FF, 0, 1, 1},
      {0x00FF00, 120, 1, 1},
      {0xFF0000, 240, 1, 1},
      {0x000000, -1, 0, 0},
      {0x808080, 0, 0, 128 / 255.0},
      {0xFF00FF, 300, 1, 1},
      {0x7F00FF, 330.11764705882354, 1, 1},
  };
  for (auto c : cases) {
    HsvColour h;
    h.FromColour(c.c);
    EXPECT_NEAR(h.hue, c.hue, 1e-9) << std::hex << c.c;
    EXPECT_DOUBLE_EQ(h.saturation, c.saturation);
    EXPECT_DOUBLE_EQ(h.value, c.value);
  }
  HsvColour red;
  red.FromColour(0x0000FF);
  red.ToRgb();
  EXPECT_EQ(int(red.red * 255), 255);  // a full byte stays full
}

TEST(HsvColour, RoundTripKeepsEveryColourAndAlpha) {
  for (DWORD r = 0; r < 256; r += 5)
    for (DWORD g = 0; g < 256; g += 3)
      for (DWORD b = 0; b < 256; b += 17) {
        // The set top byte must survive the round trip too.
        COLORREF c = 0x01000000u | r | (g << 8) | (b << 16);
        HsvColour h;
        h.FromColour(c);
        h.ToRgb();
        ASSERT_EQ(h.ToColour(), c) << std::hex << c;
      }
}
