// The window-less scale behind the scale faces: conversions between pixels and values, the
// range routing, the title it draws, fonts for the target DC, and the faces it answers.
#include "controls/scales/comscale.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gdi/recording.h"

namespace {

struct Held {
  explicit Held(int style) { EXPECT_EQ(COMScale::Create(style, 0, 0, &face), S_OK); }
  ~Held() { face->Release(); }
  COMScale &operator*() const { return *static_cast<COMScale *>(face); }
  COMScale *operator->() const { return static_cast<COMScale *>(face); }
  IScale *face = nullptr;
};

TEST(COMScale, PixelConversionsNeedAPixelScale) {
  Held s(0);
  double out = 7.5;
  EXPECT_EQ(s->PixelToDataValue(10, &out), E_FAIL);
  EXPECT_EQ(s->PixelToValue(10, &out), E_FAIL);
  EXPECT_EQ(out, 7.5) << "output untouched";
  RECT r{0, 0, 40, 200};
  ASSERT_EQ(s->SetRect(&r), S_OK);
  const double range[2] = {10, -10};
  ASSERT_EQ(s->SetRange(range), S_OK);
  ASSERT_EQ(s->PixelToValue(100, &out), S_OK);
  EXPECT_DOUBLE_EQ(out, 0);
  ASSERT_EQ(s->PixelToDataValue(0, &out), S_OK);
  EXPECT_DOUBLE_EQ(out, 10);
  ASSERT_EQ(s->DataValueToPixel(-10, &out), S_OK);
  EXPECT_DOUBLE_EQ(out, 200);
}

TEST(COMScale, RangesInScaleAndDataUnits) {
  struct Case {
    int style;
    double multiplier;
  } cases[] = {{0, 1}, {0, 1000}, {ScaleStyle::kHorizontal, 1}, {ScaleStyle::kHorizontal, -2}};
  for (const Case &c : cases) {
    Held s(c.style);
    RECT r{0, 0, 300, 300};
    s->SetRect(&r);
    const double conversion[2] = {c.multiplier, 0};
    ZEL::String unit(u"mV");
    s->SetUnits(conversion, unit.AsInterface());
    const double range[2] = {50, -20};  // scale units, (upper, lower)
    s->SetRange(range);
    double back[2] = {};
    s->GetRange(back);
    EXPECT_NEAR(back[0], 50, 1e-5)
        << c.style << " " << c.multiplier << ": the upper end as a float";
    EXPECT_DOUBLE_EQ(back[1], -20);
    double data[2] = {};
    s->GetDisplayRange(data);
    EXPECT_NEAR(data[0], 50 / c.multiplier, 1e-6);
    EXPECT_DOUBLE_EQ(data[1], -20 / c.multiplier);
  }
}

TEST(COMScale, TitleWithoutEmptyParentheses) {
  struct Case {
    const char16_t *caption, *unit;
    bool show;
    const char16_t *want;
  } cases[] = {
      {u"Pressure", u"", true, u"Pressure"},
      {u"Pressure", u"mmHg", true, u"Pressure (mmHg)"},
      {u"Pressure", u"mmHg", false, u"mmHg"},
  };
  for (const Case &c : cases) {
    Held s(0);
    RECT r{0, 0, 60, 300};
    s->SetRect(&r);
    ZEL::String caption(c.caption), unit(c.unit);
    s->SetCaption(caption.AsInterface());
    s->ShowCaption(c.show);
    s->SetUnits(nullptr, unit.AsInterface());
    HDC dc = qv::gdi::CreateRecordingDC(100, 400);
    ASSERT_EQ(s->Draw(dc, nullptr, true), S_OK);
    const auto &calls = qv::gdi::RecordedCalls(dc);
    ASSERT_FALSE(calls.empty());
    auto title = std::find_if(calls.begin(), calls.end(),
                              [](const auto &call) { return call.name == "ExtTextOutW"; });
    ASSERT_NE(title, calls.end());
    EXPECT_EQ(title->text, c.want);
    DeleteDC(dc);
  }
}

TEST(COMScale, FontsFollowTheTargetUnlessScreenFontsAreAsked) {
  Held s(0);
  RECT r{0, 0, 60, 300};
  s->SetRect(&r);
  HDC dc = qv::gdi::CreateRecordingDC(100, 400);
  s->Draw(dc, nullptr, false);
  EXPECT_TRUE(s->fonts[Scale::kNormalFont].owned) << "made for the DC and kept";
  s->Draw(dc, nullptr, true);
  EXPECT_FALSE(s->fonts[Scale::kNormalFont].owned);
  int thickness = 0;
  ASSERT_EQ(s->GetPreferredThickness(4, dc, nullptr, &thickness), S_OK);
  EXPECT_GT(thickness, s->labelHeight + 8);
  DeleteDC(dc);
}

TEST(COMScale, FacesAndNullArguments) {
  Held s(0);
  IScaleEx *ex = nullptr;
  IModuloScale *modulo = nullptr;
  IScaleFonts *fonts = nullptr;
  ASSERT_EQ(s.face->QueryInterface(IID_IScaleEx, reinterpret_cast<void **>(&ex)), S_OK);
  ASSERT_EQ(s.face->QueryInterface(IID_IModuloScale, reinterpret_cast<void **>(&modulo)), S_OK);
  ASSERT_EQ(s.face->QueryInterface(IID_IScaleFonts, reinterpret_cast<void **>(&fonts)), S_OK);
  EXPECT_EQ(s->SetUnitsConversion(nullptr), S_OK);
  EXPECT_EQ(fonts->GetFontSize(nullptr), E_FAIL);
  EXPECT_EQ(fonts->GetDefaultFontSize(nullptr), E_FAIL);
  fonts->SetFontSize(20);
  int size = 0;
  fonts->GetFontSize(&size);
  EXPECT_EQ(size, 20);
  EXPECT_EQ(s->smallFontSize, 17);
  modulo->SetModulo(360, 0);
  double range = 0, base = 1;
  modulo->GetModulo(&range, &base);
  EXPECT_EQ(range, 360);
  EXPECT_EQ(base, 0);
  EXPECT_EQ(s->GetUnits(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(s->Reserved20(), E_NOTIMPL);
  ex->Release();
  modulo->Release();
  fonts->Release();
}

}  // namespace
