/*
 * Tests the COM faces through which view positions, channel traces and time scales are used from
 * outside. A view position is created over a recording, given a range, and then passed to the
 * factories for traces and time scales. The tests follow positions in packed form to pixels,
 * values, times and text and back, and check error codes together with what a failed call leaves
 * in its outputs. They also check that only the program's own objects are accepted and that inner
 * drawing objects share the count of their face.
 */
#include "views/drawing/faces.h"

#include <gtest/gtest.h>

#include "platform/com/atlbase.h"
#include "platform/testing/com_faces.h"
#include "views/testing/recording_fixture.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;
using TrevoDraw::PackSegPos;
using TrevoDraw::SegPos;

// An object of another component that answers the faces' interfaces itself.
class Foreign : public IViewPosInformation {
 public:
  // Claims to be a view position and a data object alike, returning itself for both. A factory
  // that relied on QueryInterface alone would accept it and call through the wrong interface.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IViewPosInformation || iid == IID_ITrevoData2) {
      *out = this;
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // Fixed numbers, since the object lives on the stack and is not freed by its count.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetRange(ULONGLONG, ULONGLONG, BOOL) override { return S_OK; }
  STDMETHODIMP GetRange(ULONGLONG *, ULONGLONG *) override { return S_OK; }
  STDMETHODIMP SetTicksPerPixel(double) override { return S_OK; }
  STDMETHODIMP FitToWidth(int) override { return S_OK; }
  STDMETHODIMP GetTicksPerPixel(double *) override { return S_OK; }
  STDMETHODIMP GetWidth(int *) override { return S_OK; }
  STDMETHODIMP PositionToPixel(ULONGLONG, double *) override { return S_OK; }
  STDMETHODIMP PositionToPixelAndValue(int, ULONGLONG, DWORD, double *, double *) override {
    return S_OK;
  }
  STDMETHODIMP PixelToValue(int, int *, DWORD, ULONGLONG *, double *) override { return S_OK; }
  STDMETHODIMP PixelToPosition(int *, ULONGLONG *) override { return S_OK; }
  STDMETHODIMP PixelToPositionAndGap(int, ULONGLONG *, int *) override { return S_OK; }
};

// Two records of 100 samples, with value 2 in the first and 3 in the second, viewed whole at one
// tick per pixel, plus a trace of channel 0. Many expected numbers below rest on this layout.
struct Faces {
  Faces() : rec({{{Flat(100, 2)}}, {{Flat(100, 3)}}}), dc(qv::gdi::CreateRecordingDC(400, 100)) {
    EXPECT_EQ(TrevoDraw::CreateViewPos(static_cast<ITrevoData2 *>(rec.data), dc, &vp), S_OK);
    EXPECT_EQ(vp->SetRange(PackSegPos({0, 0}), PackSegPos({1, 99}), FALSE), S_OK);
    EXPECT_EQ(TrevoDraw::CreateChannelData(vp, 0, &trace), S_OK);
  }
  // Gives back one reference per face, so a test has to release any it adds. The trace goes before
  // the view position it was made from, and the DC goes last.
  ~Faces() {
    trace->Release();
    vp->Release();
    DeleteDC(dc);
  }
  Recording rec;
  HDC dc;
  IViewPosInformation *vp = nullptr;
  IChannelData *trace = nullptr;
};

TEST(Faces, ForeignObjectsAreRefused) {
  Recording rec({{{Flat(10)}}});
  Foreign foreign;
  // A non-null dummy: reading null afterwards proves that the refused call cleared the output.
  IViewPosInformation *vp = reinterpret_cast<IViewPosInformation *>(1);
  EXPECT_EQ(TrevoDraw::CreateViewPos(&foreign, nullptr, &vp), E_INVALIDARG);
  EXPECT_EQ(vp, nullptr);
  IChannelData *trace = reinterpret_cast<IChannelData *>(1);
  EXPECT_EQ(TrevoDraw::CreateChannelData(&foreign, 0, &trace), E_INVALIDARG);
  EXPECT_EQ(trace, nullptr);
  EXPECT_EQ(TrevoDraw::CreateChannelData(nullptr, 0, &trace), E_INVALIDARG);
  // The program's own objects pass.
  ASSERT_EQ(TrevoDraw::CreateViewPos(static_cast<IRecordData *>(rec.data), nullptr, &vp), S_OK);
  // A view position made without a DC is still good enough to create a trace.
  ASSERT_EQ(TrevoDraw::CreateChannelData(vp, 0, &trace), S_OK);
  trace->Release();
  EXPECT_EQ(TrevoDraw::CreateChannelData(vp, -1, &trace), E_INVALIDARG);
  Faces f;
  trace = nullptr;
  EXPECT_EQ(TrevoDraw::CreateChannelData(f.vp, 0, &trace), S_OK);
  trace->Release();
  vp->Release();
}

TEST(Faces, CountsAndInterfacesFollowTheObjectRoot) {
  Faces f;
  void *out = nullptr;
  EXPECT_EQ(f.trace->QueryInterface(IID_IChannelData, &out), S_OK);
  EXPECT_EQ(out, f.trace);
  // The fixture holds one reference and the query added a second, so one remains.
  EXPECT_EQ(f.trace->Release(), 1u);
  ITrevoDrawingObj2 *obj = nullptr;
  // Brings the count back to 2, with obj and the face drawing on the same counter.
  ASSERT_EQ(f.trace->QueryInterface(IID_ITrevoDrawingObj2, reinterpret_cast<void **>(&obj)), S_OK);
  // The drawing object inside counts through the face.
  EXPECT_EQ(obj->AddRef(), 3u);
  EXPECT_EQ(obj->Release(), 2u);
  EXPECT_EQ(obj->Release(), 1u);
  EXPECT_EQ(f.trace->QueryInterface(IID_IViewPosInformation, &out), E_NOINTERFACE);
  EXPECT_EQ(f.vp->QueryInterface(IID_IChannelData, &out), E_NOINTERFACE);
  ASSERT_EQ(f.vp->QueryInterface(IID_IViewPosInformation, &out), S_OK);
  f.vp->Release();
}

TEST(Faces, ViewPositionAnswersInPackedPositions) {
  Faces f;
  ULONGLONG a = 0, b = 0;
  ASSERT_EQ(f.vp->GetRange(&a, &b), S_OK);
  EXPECT_EQ(b, PackSegPos({1, 99}));
  double x = 1;
  EXPECT_EQ(f.vp->PositionToPixel(PackSegPos({1, 0}), &x), S_OK);
  // Record 0's last sample is at pixel 99 and record 1 starts at 109, after the gap between
  // records.
  EXPECT_EQ(x, 109);
  // There is no record 2; the call fails and sets x to 0 instead of leaving the old 109.
  EXPECT_EQ(f.vp->PositionToPixel(PackSegPos({2, 0}), &x), E_FAIL);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(f.vp->SetTicksPerPixel(-2), E_INVALIDARG);
  int width = 0;
  EXPECT_EQ(f.vp->GetWidth(&width), S_OK);
  // Record 1 starts at 109 and its last sample lies 99 pixels on: 109 + 99 = 208.
  EXPECT_EQ(width, 208);
  int px = 300;
  ULONGLONG p = 0;
  EXPECT_EQ(f.vp->PixelToPosition(&px, &p), E_FAIL);  // beyond the width
  int gap = 0;
  // Pixel 105 lies in the gap, so the answer is the first sample of the next record and the
  // distance to it, 109 - 105 = 4.
  EXPECT_EQ(f.vp->PixelToPositionAndGap(105, &p, &gap), S_OK);
  EXPECT_EQ(gap, 4);
  EXPECT_EQ(p, PackSegPos({1, 0}));
  EXPECT_EQ(f.vp->PixelToPositionAndGap(-1, &p, &gap), E_FAIL);
  double value = 0;
  // Sample 10 of record 1 is at 109 + 10 = 119 and has that record's value, 3.
  EXPECT_EQ(f.vp->PositionToPixelAndValue(0, PackSegPos({1, 10}), 0xC0000000, &x, &value), S_OK);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(x, 119);
}

TEST(Faces, ChannelTraceEdgesAndHeights) {
  Faces f;
  // Top equals bottom. Placing the trace in such a rectangle succeeds, and it is Draw that
  // refuses, without issuing a single call.
  const RECT flat{0, 10, 400, 10};
  EXPECT_EQ(f.trace->DrawInRect(f.dc, &flat), S_OK);
  // Drops earlier calls so that the emptiness check speaks for Draw alone.
  qv::gdi::ClearRecordedCalls(f.dc);
  EXPECT_EQ(f.trace->Draw(f.dc, 0), E_FAIL);
  EXPECT_TRUE(qv::gdi::RecordedCalls(f.dc).empty());
  const RECT r{0, 0, 400, 100};
  EXPECT_EQ(f.trace->DrawInRect(f.dc, &r), S_OK);
  EXPECT_EQ(f.trace->Draw(f.dc, 0), S_OK);
  // Starts as a dummy address, so the Release below depends on the successful call having
  // rewritten it. Null is accepted as an answer, meaning there is nothing to release.
  IUnitsConversion *c = reinterpret_cast<IUnitsConversion *>(1);
  EXPECT_EQ(f.trace->GetUnitsConversion(2, &c, nullptr), E_FAIL);
  EXPECT_EQ(f.trace->GetUnitsConversion(0, &c, nullptr), S_OK);
  if (c) c->Release();
  EXPECT_EQ(f.trace->Unimplemented(), E_NOTIMPL);
  EXPECT_EQ(f.trace->SetScaling(nullptr), E_FAIL);
  // A factor followed by an offset that is added to the value first: -2 * (4 + 1) = -10. The way
  // back is -10 / -2 - 1 = 4. The bounds' top is 0 here and adds nothing.
  const double scaling[2] = {-2, 1};
  EXPECT_EQ(f.trace->SetScaling(scaling), S_OK);
  int y = 0;
  EXPECT_EQ(f.trace->ValueToPixel(4, &y), S_OK);
  EXPECT_EQ(y, -10);
  double v = 0;
  EXPECT_EQ(f.trace->PixelToValue(-10, &v), S_OK);
  EXPECT_EQ(v, 4);
}

TEST(Faces, PointAtPixelInAGapSnapsOntoData) {
  Faces f;
  const RECT r{20, 30, 420, 130};
  f.trace->DrawInRect(f.dc, &r);
  // Factor -1 and offset 0 put a value v at y = 30 - v, where 30 is the top bound.
  const double scaling[2] = {-1, 0};
  f.trace->SetScaling(scaling);
  struct Row {
    int x;
    SegPos position;
    LONG snappedX;
    double value;
  };
  // Layout x = x - left; the gap covers 100 to 109.
  const Row rows[] = {{20 + 107, {1, 0}, 20 + 109, 3},
                      {20 + 102, {0, 99}, 20 + 100, 2},
                      {20 + 50, {0, 50}, 20 + 50, 2}};
  for (const Row &row : rows) {
    POINT pt{};
    ULONGLONG p = 0;
    double value = 0;
    EXPECT_EQ(f.trace->PointAtPixel(row.x, &pt, &p, &value), S_OK) << row.x;
    EXPECT_EQ(p, PackSegPos(row.position)) << row.x;
    EXPECT_EQ(pt.x, row.snappedX);
    EXPECT_EQ(pt.y, LONG(30 - row.value));
    EXPECT_EQ(value, row.value);
  }
  // The view's end is no data point.
  POINT pt{};
  ULONGLONG p = 0;
  double value = 7;
  // S_FALSE passes SUCCEEDED, so callers have to compare with S_OK to know that they got a data
  // point. The point keeps the x asked for and gets y 0.
  EXPECT_EQ(f.trace->PointAtPixel(20 + 400, &pt, &p, &value), S_FALSE);
  EXPECT_EQ(pt.x, 420);
  EXPECT_EQ(pt.y, 0);
}

TEST(Faces, SetDisplayReachesTheEntryDrawingReads) {
  Faces f;
  // Reaches members that the interface does not offer, to see what drawing will read.
  auto *face = static_cast<TrevoDraw::COMChannelData *>(f.trace);
  ChannelDataDisplay d{};
  d.channel = 0;
  d.entryValue = RGB(1, 2, 3);
  d.graticuleColour = RGB(9, 9, 9);
  d.graticuleStyle = 1;
  d.lineWidth = 3;
  d.channelKind = 0xC0000000;
  d.points = 1;
  d.showComments = 0;
  d.commentLines = 1;
  d.linesBetweenBlocks = 0;
  d.showRecordScales = 0;
  d.drawGraticule = 1;
  ASSERT_EQ(f.trace->SetDisplay(&d), S_OK);
  // After SetDisplay the entry in use is the one inside the face itself.
  EXPECT_EQ(face->channelEntry, static_cast<ChannelDisplayInfo *>(face));
  // The line width of the display record arrives in the entry's style.
  EXPECT_EQ(face->channelEntry->style, 3u);
  EXPECT_EQ(face->channelEntry->DrawFlag(), 0u);  // drawn as points
  EXPECT_EQ(face->channelEntry->colour, RGB(1, 2, 3));
  EXPECT_EQ(face->PenWidth(f.dc, f.dc), 3);
  EXPECT_FALSE(face->ShowComments());
  EXPECT_TRUE(face->DrawCommentLines());
  EXPECT_FALSE(face->LinesBetweenBlocks());
  EXPECT_EQ(face->GraticuleStyle(), 1u);
  EXPECT_FALSE(face->showRecordScales);
  // Points reach the drawing: one-pixel dots at every sample.
  const RECT r{0, 0, 400, 100};
  f.trace->DrawInRect(f.dc, &r);
  qv::gdi::ClearRecordedCalls(f.dc);
  ASSERT_EQ(f.trace->Draw(f.dc, 0), S_OK);
  size_t dots = 0;
  LONG atY = 0;
  for (const auto &c : qv::gdi::RecordedCalls(f.dc)) {
    if (c.name == "MoveToEx") atY = LONG(c.args[1]);
    // A dot is a move followed by a line one pixel down. The pen colour keeps the graticule, set
    // to another colour, out of the count.
    if (c.name == "LineTo" && c.state.penColor == RGB(1, 2, 3) && c.args[1] == atY + 1) ++dots;
  }
  // Two records of 100 samples each, with one dot per sample.
  EXPECT_EQ(dots, 200u);
  d.channel = -3;
  EXPECT_EQ(f.trace->SetDisplay(&d), E_INVALIDARG);
  EXPECT_EQ(f.trace->SetDisplay(nullptr), E_POINTER);
}

TEST(Faces, MetricsCopyAsManyBytesAsTheRecordDeclares) {
  HDC dc = qv::gdi::CreateRecordingDC(100, 100);
  TrevoDraw::TimeScaleMetrics full;
  full.Measure(dc);
  struct Row {
    int size;
    int copied;  // int fields after size and reserved
  };
  // The fields take 4 bytes each and the first two are not copied, so the count is (size - 8) / 4
  // held between 0 and 6. Size 16 gives 2, 12 gives 1 and 400 stops at 6; 7 and -16 give none.
  for (const Row &r : {Row{16, 2}, Row{32, 6}, Row{400, 6}, Row{12, 1}, Row{7, 0}, Row{-16, 0}}) {
    SCOPED_TRACE(r.size);
    TrevoDraw::TimeScaleMetrics m;
    // Treats the record as eight consecutive ints starting at size, so this test depends on the
    // order and type of its fields.
    int *fields = &m.size;
    // Marks each field, so a field that was not copied can be told from a measured one.
    for (int i = 0; i < 8; ++i) fields[i] = -7;
    m.size = r.size;
    ASSERT_EQ(TrevoDraw::GetTimeScaleMetrics(dc, &m), S_OK);
    EXPECT_EQ(m.size, r.size);
    EXPECT_EQ(m.reserved, -7);
    const int *measured = &full.size;
    // Field i is copied when i - 2 is below the count. For size 16 these are fields 2 and 3, and
    // fields 4 to 7 keep -7.
    for (int i = 2; i < 8; ++i) EXPECT_EQ(fields[i], i - 2 < r.copied ? measured[i] : -7) << i;
  }
  EXPECT_EQ(TrevoDraw::GetTimeScaleMetrics(dc, nullptr), E_POINTER);
  DeleteDC(dc);
}

TEST(Faces, TimeScaleTellsTimesOfPositions) {
  Faces f;
  ITrevoTimeScale *axis = nullptr;
  ASSERT_EQ(TrevoDraw::CreateTimeScale(f.vp, &axis), S_OK);
  Foreign foreign;
  ITrevoTimeScale *none = nullptr;
  EXPECT_EQ(TrevoDraw::CreateTimeScale(&foreign, &none), E_INVALIDARG);
  double seconds = 0;
  EXPECT_EQ(axis->PositionToSeconds(PackSegPos({1, 25}), &seconds), S_OK);
  // Time runs from the start of the position's own record: 25 samples of 1 ms, without the 100
  // samples of record 0.
  EXPECT_NEAR(seconds, 0.025, 1e-9);  // within its record
  EXPECT_EQ(axis->SetTimeOffset(2), S_OK);
  EXPECT_EQ(axis->PositionToSeconds(PackSegPos({1, 25}), &seconds), S_OK);
  // The offset is added to the time within the record: 2 + 0.025.
  EXPECT_NEAR(seconds, 2.025, 1e-9);
  // Record 1 has 100 samples, so position 101 is outside it.
  EXPECT_EQ(axis->PositionToSeconds(PackSegPos({1, 101}), &seconds), E_FAIL);
  ZEL::String text;
  EXPECT_EQ(axis->PositionToText(PackSegPos({0, 5}), 0, &text), S_OK);
  EXPECT_FALSE(text.empty());
  const RECT flat{0, 5, 100, 5};
  axis->DrawInRect(f.dc, &flat);
  EXPECT_EQ(axis->Draw(f.dc, 0), E_FAIL);
  void *out = nullptr;
  // The second interface id leads to the same pointer and adds a reference. That is why two
  // releases follow, the last of which must report 0.
  EXPECT_EQ(axis->QueryInterface(IID_ITrevoTimeScaleAlias, &out), S_OK);
  EXPECT_EQ(out, axis);
  axis->Release();
  EXPECT_EQ(axis->Release(), 0u);
}

// The time text shows as many decimals as the sample interval's last significant digit
// needs, none for whole seconds even past a fractional offset; a microsecond interval keeps
// the formatter's own six.
TEST(Faces, TimeTextDecimalsFollowTheSampleInterval) {
  // The interval in seconds decides: 2500 us is 0.0025 and needs four decimals, while 1000000 us
  // is a whole second and needs none, even though the offset of 0.5 has a fraction.
  const struct {
    int tickMicroseconds;
    double offset;
    size_t decimals;
  } cases[] = {{1000, 0, 3}, {2500, 0, 4}, {1, 0, 6}, {1000000, 0.5, 0}, {10000000, 0.25, 0}};
  for (const auto &c : cases) {
    drawtest::RecordSpec spec{{Flat(100)}};
    spec.tickMicroseconds = c.tickMicroseconds;
    Recording rec({spec});
    HDC dc = qv::gdi::CreateRecordingDC(400, 100);
    IViewPosInformation *vp = nullptr;
    ASSERT_EQ(TrevoDraw::CreateViewPos(static_cast<ITrevoData2 *>(rec.data), dc, &vp), S_OK);
    ASSERT_EQ(vp->SetRange(PackSegPos({0, 0}), PackSegPos({0, 99}), FALSE), S_OK);
    ITrevoTimeScale *axis = nullptr;
    ASSERT_EQ(TrevoDraw::CreateTimeScale(vp, &axis), S_OK);
    EXPECT_EQ(axis->SetTimeOffset(c.offset), S_OK);
    ZEL::String text;
    EXPECT_EQ(axis->PositionToText(PackSegPos({0, 7}), 0, &text), S_OK);
    const std::u16string shown(text.c_str());
    // Counts the characters after the last point, so a text ending in .007 gives 3. A text without
    // a point counts as 0 decimals.
    const size_t point = shown.rfind(u'.');
    EXPECT_EQ(point == std::u16string::npos ? 0 : shown.size() - point - 1, c.decimals)
        << c.tickMicroseconds << " us: " << std::string(shown.begin(), shown.end());
    axis->Release();
    vp->Release();
    DeleteDC(dc);
  }
}

TEST(Faces, EachObjectAnswersItsOwnTable) {
  using TrevoDraw::IID_IViewPosIdentity;
  using TrevoDraw::IViewPosIdentity;
  Faces f;
  // Fetched beforehand to serve as the expected pointer: asking the face again has to lead to the
  // same address.
  CComPtr<IViewPosIdentity> identity;
  ASSERT_EQ(f.vp->QueryInterface(IID_IViewPosIdentity, reinterpret_cast<void **>(&identity.p)),
            S_OK);
  // The first list pairs each interface with the pointer it must yield, the second names the ids
  // the object must refuse.
  qv::testing::ExpectFaces(f.vp,
                           {QV_FACE(IUnknown, f.vp), QV_FACE(IViewPosInformation, f.vp),
                            QV_FACE(IViewPosIdentity, identity.p)},
                           {&IID_IChannelData, &IID_ITrevoDrawingObj2, &IID_ITrevoTimeScale});
  // Gives the reference back at once and empties the smart pointer, so nothing more is released at
  // the end of the scope.
  identity.Release();

  CComPtr<ITrevoDrawingObj2> traceObject;
  ASSERT_EQ(f.trace->QueryInterface(IID_ITrevoDrawingObj2,
                                    reinterpret_cast<void **>(&traceObject.p)),
            S_OK);
  qv::testing::ExpectFaces(f.trace,
                           {QV_FACE(IUnknown, f.trace), QV_FACE(IChannelData, f.trace),
                            QV_FACE(ITrevoDrawingObj2, traceObject.p)},
                           {&IID_IViewPosInformation, &IID_ITrevoTimeScale});
  traceObject.Release();

  CComPtr<ITrevoTimeScale> axis;
  // The factory writes straight into the empty smart pointer, which then owns the first reference.
  ASSERT_EQ(TrevoDraw::CreateTimeScale(f.vp, &axis.p), S_OK);
  CComPtr<ITrevoDrawingObj2> axisObject;
  ASSERT_EQ(axis->QueryInterface(IID_ITrevoDrawingObj2, reinterpret_cast<void **>(&axisObject.p)),
            S_OK);
  // The time scale answers under two ids with one pointer, while its drawing object is reached
  // through a pointer queried separately.
  qv::testing::ExpectFaces(axis,
                           {QV_FACE(IUnknown, axis.p), QV_FACE(ITrevoTimeScale, axis.p),
                            QV_FACE(ITrevoTimeScaleAlias, axis.p),
                            QV_FACE(ITrevoDrawingObj2, axisObject.p)},
                           {&IID_IChannelData, &IID_IViewPosInformation});
}

}  // namespace
