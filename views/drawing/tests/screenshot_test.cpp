// Two records drawn through the faces: a trace with a line grid over a boundary line, a trace
// with a dot grid over its own record scale, a time scale and comment lines, against a
// reference image. QV_UPDATE_REFERENCES=1 writes the reference instead (check it by eye).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/gdi/image.h"
#include "platform/testing/gdi_canvas.h"
#include "views/drawing/faces.h"
#include "views/testing/recording_fixture.h"
#include "views/drawing/timescale.h"

namespace {

using drawtest::RecordSpec;
using TrevoDraw::PackSegPos;

// A comment that draws its line from the request's top to its bottom.
class LineComment : public EventCommentBase {
 public:
  // The position packs the tick into the high 32 bits and the block into the low 32. Tick 1200 in
  // block 0 gives 0x4B000000000. The DWORD casts keep a negative value from spreading its sign
  // bits into the other half.
  LineComment(LONG block, LONG tick)
      : EventCommentBase(ZEL::String(), -1, (ULONGLONG(DWORD(tick)) << 32) | DWORD(block), 0,
                         CommentFlags::kOrdinary, 0) {}
  STDMETHODIMP Draw(HDC dc, HDC, const CommentDrawRequest *r, CommentDrawResult *result,
                    void *) override {
    MoveToEx(dc, r->x, r->top, nullptr);
    LineTo(dc, r->x, r->bottom);
    // The label row goes back unchanged and the right edge is the line itself, so this comment
    // claims no room for a label.
    result->labelRow = r->labelRow;
    result->labelRight = r->x;
    return S_OK;
  }
  STDMETHODIMP CloneInto(IAllChan *, INT32, ITrevoComment **) override { return E_NOTIMPL; }
  STDMETHODIMP GetEventClass(DWORD *c) override {
    *c = 0;
    return S_OK;
  }
  STDMETHODIMP GetEventInfo(DWORD *, COLORREF *, DWORD *) override { return S_OK; }
};

// A sine with a ripple of 0.3 times its height and seven times its frequency, period being in
// samples. Values stay within 1.3 times the amplitude. With period 900 and amplitude 40, sample
// 225 is 40 - 12 = 28.
std::vector<float> Wave(size_t n, double period, double amplitude) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = float(amplitude * std::sin(2 * M_PI * double(i) / period) +
                 0.3 * amplitude * std::sin(2 * M_PI * double(i) / (period / 7)));
  return v;
}

std::string Compare(const qv::testing::GdiCanvas &canvas, const std::string &name) {
  return qv::testing::CompareCanvasWithReference(
      canvas, std::string(QV_VIEWS_drawing_DATA) + "/" + name + ".png", "qv-views-" + name);
}

TEST(Screenshot, TwoRecordsWithGridsScalesTimeAndComments) {
  drawtest::Recording rec(
      {RecordSpec{{Wave(3000, 900, 40)}}, RecordSpec{{Wave(2000, 500, 30)}, true}});
  CComPtr<ITrevoComment> c1 = new LineComment(0, 1200);
  CComPtr<ITrevoComment> c2 = new LineComment(1, 600);
  rec.data->BlockAt(0)->AddComment(c1);
  rec.data->BlockAt(1)->AddComment(c2);
  qv::testing::GdiCanvas canvas(520, 260);
  IViewPosInformation *vp = nullptr;
  ASSERT_EQ(TrevoDraw::CreateViewPos(static_cast<ITrevoData2 *>(rec.data), canvas.dc(), &vp), S_OK);
  // Each record has one segment, so segment 1 is the second record and 1999 its last tick.
  ASSERT_EQ(vp->SetRange(PackSegPos({0, 0}), PackSegPos({1, 1999}), FALSE), S_OK);
  // 500 is the width of both trace rectangles and of the time axis, so the whole range spans each
  // of them and their ticks line up.
  ASSERT_EQ(vp->FitToWidth(500), S_OK);
  const RECT rects[2] = {{10, 10, 510, 110}, {10, 120, 510, 220}};
  // The loop index picks the panel as well as its options: 0 is the red trace with grid style 0, 1
  // the blue trace with grid style 1 and record scales.
  for (int style = 0; style < 2; ++style) {
    IChannelData *trace = nullptr;
    ASSERT_EQ(TrevoDraw::CreateChannelData(vp, 0, &trace), S_OK);
    ChannelDataDisplay d{};
    d.entryValue = style ? RGB(0, 0, 160) : RGB(160, 0, 0);
    d.graticuleColour = RGB(128, 128, 128);
    d.graticuleStyle = DWORD(style);
    d.lineWidth = 1;
    d.channelKind = 0xC0000000;
    d.showComments = 1;
    d.commentLines = 1;
    d.linesBetweenBlocks = 1;
    d.showRecordScales = WORD(style);
    d.drawGraticule = 1;
    ASSERT_EQ(trace->SetDisplay(&d), S_OK);
    const double scaling[2] = {-1, -50};
    trace->SetScaling(scaling);
    // Draw takes no rectangle of its own, so the panel's rectangle has to be handed over first.
    trace->DrawInRect(canvas.dc(), &rects[style]);
    ASSERT_EQ(trace->Draw(canvas.dc(), 0), S_OK);
    trace->Release();
  }
  TrevoDisplayInfo settings(8);
  TrevoDraw::TrevoTimeScale axis(TrevoDraw::ViewPosOf(vp), rec.data, &settings);
  axis.SetBounds({10, 225, 510, 258});
  ASSERT_EQ(axis.DrawWithFlags(canvas.dc(), nullptr, 0), S_OK);
  // The axis reads the layout behind vp while it draws, so this reference is given up only
  // afterwards.
  vp->Release();
  // An empty string means the canvas matched; otherwise the returned text shows up in the failure.
  EXPECT_EQ(Compare(canvas, "tworecords"), "");
}

}  // namespace
