#include "views/marker/marker.h"
#include "framework/vekids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ZEL::Marker;
using ZEL::MarkerShim;

// A 32-bit bitmap of w x h filled with colour (0x00RRGGBB).
HBITMAP Filled(int w, int h, DWORD colour) {
  std::vector<DWORD> bits(size_t(w * h), colour);
  return CreateBitmap(w, h, 1, 32, bits.data());
}

// A screen-like canvas: a memory DC over a bitmap painted with a stripe pattern.
struct Canvas {
  Canvas() {
    screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, 40, 40);
    old = SelectObject(dc, bitmap);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) SetPixel(dc, x, y, RGB(x * 6, y * 6, (x + y) % 2 ? 200 : 10));
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> p;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) p.push_back(GetPixel(dc, x, y));
    return p;
  }
  HDC screen, dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

class MarkerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Marker::SetImages(nullptr, nullptr);
    if (image) DeleteObject(image);
    if (mask) DeleteObject(mask);
  }
  void GiveImages() {
    image = Filled(9, 12, 0x00FF0000);  // red where ANDed
    mask = Filled(9, 12, 0x00FFFFFF);
    Marker::SetImages(image, mask);
  }
  HBITMAP image = nullptr, mask = nullptr;
};

TEST_F(MarkerTest, UnplacedAnswersFailWithTheUnsetPosition) {
  Marker m;
  SHORT v = 5;
  EXPECT_EQ(m.GetValue(&v), E_FAIL);
  EXPECT_EQ(v, 0);
  ULONGLONG p = 0;
  LONG ch = 9;
  EXPECT_EQ(m.GetPosition(&p, &ch), E_FAIL);
  EXPECT_EQ(p, 0x7FFFFFFF7FFFFFFFull);
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(m.Unimplemented(), E_NOTIMPL);
  DataKindRecord kind{};
  EXPECT_EQ(m.GetDataReference(&kind), S_OK);
  EXPECT_EQ(kind.id, VEKIds::DataSpaceRecords);
}

TEST_F(MarkerTest, ValueQueryTruncatesTowardZeroAndClamps) {
  const struct {
    float value;
    SHORT answer;
    HRESULT hr;
  } cases[] = {{2.9f, 2, S_OK},          {-2.9f, -2, S_OK},       {40000.f, 32767, S_OK},
               {-40000.f, -32767, S_OK}, {INFINITY, 32767, S_OK}, {NAN, 0, E_FAIL},
               {32767.9f, 32767, S_OK}};
  for (const auto &c : cases) {
    Marker m;
    m.Place((ULONGLONG(3) << 32) | 17, 2, c.value, {VEKIds::DataSpaceRecords, 0});
    SHORT v = 1;
    EXPECT_EQ(m.GetValue(&v), c.hr) << c.value;
    EXPECT_EQ(v, c.answer) << c.value;
  }
  Marker m;
  m.Place((ULONGLONG(3) << 32) | 17, 2, 1.f, {VEKIds::DataSpaceRecords, 0});
  ULONGLONG p = 0;
  LONG ch = 0;
  EXPECT_EQ(m.GetPosition(&p, &ch), S_OK);
  EXPECT_EQ(p, (ULONGLONG(3) << 32) | 17);
  EXPECT_EQ(ch, 2);
}

TEST_F(MarkerTest, WithoutAnImageNothingIsDrawnOrHit) {
  Canvas canvas;
  const auto before = canvas.Pixels();
  Marker m;
  EXPECT_EQ(m.Size().cx, 0);
  m.Draw(canvas.dc, {20, 20}, true);
  m.DrawImage(canvas.dc, {20, 20});
  EXPECT_EQ(canvas.Pixels(), before);
  EXPECT_FALSE(m.HitTest({20, 20}, {20, 20}));
}

TEST_F(MarkerTest, DrawThenEraseRestoresThePixels) {
  GiveImages();
  Canvas canvas;
  const auto before = canvas.Pixels();
  Marker m;
  for (bool highlighted : {true, false}) {
    m.Draw(canvas.dc, {20, 20}, highlighted);
    // The rectangle's top left is (20 - 4, 20 - 6 + 1); inside it red survives the AND.
    // Highlighted: white through the mask, then the image ANDed over it.
    const COLORREF under = before[15 * 40 + 16];
    EXPECT_EQ(GetPixel(canvas.dc, 16, 15),
              highlighted ? RGB(255, 0, 0) : RGB(GetRValue(under), 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 15, 15), before[15 * 40 + 15]);  // just outside
    EXPECT_NE(canvas.Pixels(), before);
    m.Erase(canvas.dc, {20, 20});
    EXPECT_EQ(canvas.Pixels(), before) << highlighted;
  }
  // The tip forms centre the image half its height above the point.
  m.DrawHighlightedAtTip(canvas.dc, {20, 26});
  m.EraseAtTip(canvas.dc, {20, 26});
  EXPECT_EQ(canvas.Pixels(), before);
}

TEST_F(MarkerTest, HitTestCoversTheRectangleAboveTheTip) {
  GiveImages();
  Marker m;
  const POINT tip{20, 30};  // x from 16 to 24, y from 19 to 30
  const struct {
    POINT p;
    bool hit;
  } cases[] = {{{16, 19}, true},  {{24, 30}, true},  {{25, 30}, false},
               {{15, 25}, false}, {{20, 18}, false}, {{20, 31}, false}};
  for (const auto &c : cases) EXPECT_EQ(m.HitTest(c.p, tip), c.hit) << c.p.x << "," << c.p.y;
}

TEST_F(MarkerTest, ShimAnswersOnlyOnTheRecordingData) {
  Marker m;
  m.Place(5, 1, 7.5f, {VEKIds::DataSpaceRecords, 0});
  MarkerShim shim(&m);
  SHORT v = 0;
  ULONGLONG p = 0;
  LONG ch = 0;
  EXPECT_EQ(shim.GetValue(&v), S_OK);
  EXPECT_EQ(v, 7);
  // The marker's own position, not an unset one, once it is placed.
  EXPECT_EQ(shim.GetPosition(&p, &ch), S_OK);
  EXPECT_EQ(p, 5u);
  EXPECT_EQ(ch, 1);
  shim.kind = {VEKIds::DataSpacePages, 0};
  EXPECT_EQ(shim.GetValue(&v), E_FAIL);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(shim.GetPosition(&p, &ch), E_FAIL);
  EXPECT_EQ(p, 0x7FFFFFFF7FFFFFFFull);
  EXPECT_EQ(ch, -1);
}

TEST_F(MarkerTest, AWindowsDrawingSavesOnceAndRestores) {
  GiveImages();
  Canvas canvas;
  const auto before = canvas.Pixels();
  ZEL::MarkerDrawState state;
  state.Draw(canvas.dc, image, mask, {20, 20});
  EXPECT_TRUE(state.Drawn());
  EXPECT_EQ(GetPixel(canvas.dc, 16, 15), RGB(255, 0, 0));
  // Drawn again over itself: the first save is kept, so the restore still gives the original.
  state.Draw(canvas.dc, image, mask, {20, 20});
  state.Restore(canvas.dc);
  EXPECT_FALSE(state.Drawn());
  EXPECT_EQ(canvas.Pixels(), before);
  // Without a mask nothing is drawn.
  state.Draw(canvas.dc, image, nullptr, {20, 20});
  EXPECT_FALSE(state.Drawn());
  EXPECT_EQ(canvas.Pixels(), before);
}

}  // namespace

// The marker's state is the document's marker record: what a place writes is what the
// document hands out as its record.
TEST(MarkerRecord, PlaceWritesTheDocumentRecord) {
  Marker m;
  EXPECT_EQ(m.info.position, kNoPosition);
  EXPECT_EQ(m.info.channel, 0);
  EXPECT_EQ(m.info.reserved2, 1u);
  EXPECT_EQ(m.info.reserved4, 0x80000000u);
  EXPECT_EQ(m.info.kind.id, VEKIds::DataSpaceRecords);
  const DataKindRecord pages{VEKIds::DataSpacePages, 4};
  m.Place(0x0000000300000011ull, 5, -1.5f, pages);
  EXPECT_NE(m.info.valid, 0);
  EXPECT_EQ(m.info.channel, 5);
  EXPECT_EQ(m.info.kind, pages);
  EXPECT_EQ(m.Value(), -1.5f);
  SHORT value = 0;
  EXPECT_EQ(m.GetValue(&value), S_OK);
  EXPECT_EQ(value, -1);
  // A record written by the document is read by the queries.
  m.info.position = 7;
  m.info.channel = 2;
  ULONGLONG position = 0;
  LONG channel = 0;
  EXPECT_EQ(m.GetPosition(&position, &channel), S_OK);
  EXPECT_EQ(position, 7u);
  EXPECT_EQ(channel, 2);
  m.Unplace();
  EXPECT_EQ(m.GetPosition(&position, &channel), E_FAIL);
}
