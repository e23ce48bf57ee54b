// The window-less colour scale: the bar beside the ticks, the map following the range, the
// colour face and the thickness and origin that make room for the bar.
#include "controls/scales/colourscale.h"

#include <gtest/gtest.h>

#include "platform/testing/gdi_canvas.h"

namespace {

using ZELControls::ColourScale;

struct Held {
  explicit Held(int style, int scheme = ColourMap::kGrayscale) {
    EXPECT_EQ(ColourScale::Create(style, 0, 0, scheme, &face), S_OK);
  }
  ~Held() { face->Release(); }
  ColourScale *operator->() const { return static_cast<ColourScale *>(face); }
  IColourScale *Colours() const {
    IColourScale *c = nullptr;
    EXPECT_EQ(face->QueryInterface(IID_IColourScale, reinterpret_cast<void **>(&c)), S_OK);
    if (c) c->Release();  // the scale holds it
    return c;
  }
  IScale *face = nullptr;
};

TEST(ColourScale, DrawsTheBarAtTheRightEdgeInTheRangeColours) {
  Held s(0);
  RECT r{0, 0, 80, 300};
  s->SetRect(&r);
  const double range[2] = {1, 0};
  ASSERT_EQ(s->SetRange(range), S_OK);
  qv::testing::GdiCanvas canvas(100, 300, RGB(0, 200, 0));
  ASSERT_EQ(s.face->Draw(canvas.dc(), nullptr, false), S_OK);
  const int bar = s->colourBarWidth;
  ASSERT_GT(bar, 2) << "one character thick in the DC";
  ASSERT_LT(bar, 40);
  const int inside = 80 - ColourScale::kBarGap - bar / 2;
  EXPECT_EQ(canvas.At(inside, 0), RGB(255, 255, 255)) << "top row in the colour of top";
  EXPECT_EQ(canvas.At(inside, 150), RGB(127, 127, 127)) << "0.5 in colour 15 of 31";
  EXPECT_EQ(canvas.At(inside, 299), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(78, 150), RGB(0, 200, 0)) << "the gap after the bar stays";
  EXPECT_EQ(s->x, 80 - bar - ColourScale::kBarGap) << "far-side ticks end at the bar";
}

TEST(ColourScale, MapFollowsTheRangeAndTheFace) {
  Held s(ScaleStyle::kNearSide, ColourMap::kRed);
  IColourScale *c = s.Colours();
  ASSERT_NE(c, nullptr);
  int scheme = -1, count = -1;
  EXPECT_EQ(c->GetScheme(&scheme), S_OK);
  EXPECT_EQ(c->GetColourCount(&count), S_OK);
  EXPECT_EQ(scheme, ColourMap::kRed);
  EXPECT_EQ(count, 31);
  EXPECT_EQ(c->GetScheme(nullptr), E_FAIL);
  EXPECT_EQ(c->GetColourCount(nullptr), E_FAIL);

  RECT r{0, 0, 60, 200};
  s->SetRect(&r);
  const double range[2] = {40, -10};
  s->SetRange(range);
  EXPECT_DOUBLE_EQ(s->Map().top, s->top);
  EXPECT_DOUBLE_EQ(s->Map().bottom, s->bottom);
  EXPECT_DOUBLE_EQ(s->Map().span, s->top - s->bottom);

  EXPECT_EQ(c->SetColourCount(128), S_OK);
  EXPECT_EQ(c->SetScheme(ColourMap::kGrayscale), S_OK);
  EXPECT_EQ(s->Map().colours.size(), 128u);
  EXPECT_EQ(s->Map().colours.back(), RGB(255, 255, 255));
  EXPECT_EQ(c->SetColourCount(1), E_INVALIDARG);
  EXPECT_EQ(c->GetColourCount(&count), S_OK);
  EXPECT_EQ(count, 128) << "a count below 2 changes nothing";
  EXPECT_EQ(s->Map().colours.size(), 128u);
}

TEST(ColourScale, ThicknessAndOriginMakeRoomForTheBar) {
  struct Case {
    int style;
    int wantX, wantY;  // origin after SetRect over (10, 20, 110, 220), bar 20
  } cases[] = {
      {0, 110 - 24, 20},
      {ScaleStyle::kNearSide, 10, 20},
      {ScaleStyle::kHorizontal, 10, 220 - 24},
      {ScaleStyle::kHorizontal | ScaleStyle::kNearSide, 10, 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    Held s(c.style);
    IScale *plain = nullptr;
    ASSERT_EQ(COMScale::Create(c.style, 0, 0, &plain), S_OK);
    int with = 0, without = 0;
    ASSERT_EQ(s->GetPreferredThickness(3, nullptr, nullptr, &with), S_OK);
    ASSERT_EQ(plain->GetPreferredThickness(3, nullptr, nullptr, &without), S_OK);
    plain->Release();
    EXPECT_EQ(s->colourBarWidth, ColourScale::kDefaultBarWidth);
    EXPECT_EQ(with, without + 20 + 4);
    RECT r{10, 20, 110, 220};
    s->SetRect(&r);
    if (c.style & ScaleStyle::kHorizontal)
      EXPECT_EQ(s->y, c.wantY);
    else
      EXPECT_EQ(s->x, c.wantX);
  }
}

}  // namespace
