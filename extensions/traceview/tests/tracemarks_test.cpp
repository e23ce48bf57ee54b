// The trace view over a document: its selection, marker and comments drawn where they lie,
// a drag sending the selection message and redrawn when the document's event comes back,
// comments shown by number, the display face, and pictures of it all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "controls/scales/dragscaleclass.h"
#include "extensions/testing/viewhost.h"
#include "extensions/traceview/documentmarks.h"
#include "extensions/traceview/testing/tracedoc.h"
#include "extensions/traceview/traceview.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "framework/views/viewhandlers.h"
#include "messages/messagebases.h"
#include "messages/selection/selectionmessage.h"
#include "messages/testing/autodoc_stub.h"
#include "messages/testing/script_fakes.h"
#include "messages/values/valuemessages.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "views/comments/commentsgrid.h"

namespace {

using tracetest::At;
using tracetest::Wave;

using TraceView::TraceViewWindow;
using TraceView::ViewSpan;

constexpr COLORREF kTrace = RGB(0, 0, 0x80);
constexpr COLORREF kSelection = RGB(0xCC, 0xE4, 0xFF);
constexpr COLORREF kComment = RGB(0, 0x80, 0);
constexpr COLORREF kMarker = RGB(0xC0, 0, 0);

// The document data: a recording, a selection and a marker.
class FakeDoc final : public tracetest::TraceDoc {
 public:
  using TraceDoc::TraceDoc;
  STDMETHODIMP GetMarkerRecord(TMarkerInfo *record) override {
    *record = marker;
    return S_OK;
  }
  void Select(int channels, ULONGLONG start, ULONGLONG end) { SelectRange(channels, start, end); }

  TMarkerInfo marker{kNoPosition, -1, 0, 0, 0, kMainDataKind, 0, 0};
};

class TraceMarks : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    viewtest::ViewTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(tracetest::RegisterScaledViewClasses());
    recording = std::make_unique<exttest::Recording>(
        std::vector<std::vector<std::vector<float>>>{
            {Wave(60'000, 400, 20000), Wave(60'000, 3000, 30000)},
            {Wave(30'000, 200, 10000), Wave(30'000, 900, 25000)}},
        true);
    recording->AddComment(-1, At(0, 20'000), u"first");
    recording->AddComment(1, At(0, 45'000), u"second");
    recording->AddComment(0, At(1, 10'000), u"third");
    doc = std::make_unique<FakeDoc>(recording->data);
    target.Attach(new scripttest::Handler);  // made with its one reference
  }
  void Show(int width, int height) {
    ASSERT_NO_FATAL_FAILURE(host.Make(TraceView::TraceViewClass(), width, height));
    window = host.window;
    window->SetDocumentData(doc.get());
    window->SetTarget(target, false);
    qv::testing::PumpUntilIdle();
  }
  // Some pixel of the traces' column x (client coordinates) in channel's band has colour.
  bool InBand(int channel, int x, COLORREF colour) {
    const auto rows = window->Geometry().bands[size_t(channel)];
    for (int y = rows.top; y <= rows.bottom; ++y)
      if (qv::testing::SurfacePixel(host.hwnd, POINT{x, y}) == colour) return true;
    return false;
  }
  int ClientX(ULONGLONG position) {
    return window->Geometry().traces.left + int(window->PixelOfPosition(position));
  }
  void Repaint() {
    ::InvalidateRect(host.hwnd, nullptr, FALSE);
    ::UpdateWindow(host.hwnd);
    qv::testing::PumpUntilIdle();
  }
  std::string Shot(const char *name) {
    return qv::testing::CompareSurfaceWithReference(
        host.hwnd, std::string(QV_SOURCE_DIR) + "/extensions/traceview/tests/data/" + name + ".png",
        std::string("traceview_") + name);
  }

  std::unique_ptr<exttest::Recording> recording;
  std::unique_ptr<FakeDoc> doc;
  // Records the messages the view sends.
  CComPtr<scripttest::Handler> target;
  exttest::HostedView<TraceViewWindow> host;
  TraceViewWindow *window = nullptr;
};

// The document's marks read through its interfaces: the comments of a span in order, by
// number, and limited to the last ones; the selection and the marker only on the records.
TEST_F(TraceMarks, DocumentMarksReadTheDocument) {
  TraceView::DocumentMarks marks(doc.get(), recording->data);
  auto comments = marks.Comments(At(0, 0), At(1, 30'000));
  ASSERT_EQ(comments.size(), 3u);
  EXPECT_EQ(comments[0].position, At(0, 20'000));
  EXPECT_EQ(comments[0].channel, -1);
  EXPECT_EQ(comments[1].position, At(0, 45'000));
  EXPECT_EQ(comments[1].channel, 1);
  EXPECT_EQ(comments[2].position, At(1, 10'000));
  EXPECT_EQ(marks.Comments(At(0, 20'001), At(1, 10'000)).size(), 1u);  // end exclusive
  EXPECT_TRUE(marks.Comments(At(0, 50'000), At(0, 40'000)).empty());
  auto last = marks.Comments(At(0, 0), At(1, 30'000), 2);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].position, At(0, 45'000));

  TraceView::CommentMark found;
  ASSERT_TRUE(marks.FindComment(comments[2].number, &found));
  EXPECT_EQ(found.position, At(1, 10'000));
  EXPECT_FALSE(marks.FindComment(999, &found));

  TraceView::SelectionMark selection;
  EXPECT_FALSE(marks.Selection(2, &selection));  // nothing selected yet
  doc->Select(2, At(0, 5000), At(0, 1000));
  ASSERT_TRUE(marks.Selection(2, &selection));
  EXPECT_EQ(selection.start, At(0, 1000));
  EXPECT_EQ(selection.end, At(0, 5000));
  EXPECT_EQ(selection.channels, (std::vector<bool>{true, true}));

  TraceView::MarkerMark marker;
  EXPECT_FALSE(marks.Marker(&marker));
  doc->marker = {At(1, 300), 1, 0, 1, 0, kMainDataKind, 0, 0};
  ASSERT_TRUE(marks.Marker(&marker));
  EXPECT_EQ(marker.position, At(1, 300));
  doc->marker.kind = {VEKIds::DataSpacePages, 0};
  EXPECT_FALSE(marks.Marker(&marker));

  // Comments of two channels at one tick are both found, in order of number.
  recording->AddComment(0, At(0, 20'000), u"twin");
  comments = marks.Comments(At(0, 0), At(0, 30'000));
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0].position, At(0, 20'000));
  EXPECT_EQ(comments[1].position, At(0, 20'000));
  EXPECT_EQ(comments[0].channel, -1);
  EXPECT_EQ(comments[1].channel, 0);
  EXPECT_LT(comments[0].number, comments[1].number);
  // A second comment of the same channel at that tick is found too.
  recording->AddComment(0, At(0, 20'000), u"triplet");
  comments = marks.Comments(At(0, 0), At(0, 30'000));
  ASSERT_EQ(comments.size(), 3u);
  EXPECT_EQ(comments[1].channel, 0);
  EXPECT_EQ(comments[2].channel, 0);
  EXPECT_LT(comments[0].number, comments[1].number);
  EXPECT_LT(comments[1].number, comments[2].number);
  for (const auto &c : comments) EXPECT_EQ(c.position, At(0, 20'000));

  // Without a document or data there is nothing, and nothing fails.
  TraceView::DocumentMarks none(nullptr, nullptr);
  EXPECT_FALSE(none.Selection(2, &selection));
  EXPECT_FALSE(none.Marker(&marker));
  EXPECT_TRUE(none.Comments(At(0, 0), At(1, 0)).empty());
}

// A selection message made through the class registry selects every channel over the span
// in order; the one-value messages give their value, from a data record or from the
// persistent form.
TEST_F(TraceMarks, SelectionMessageAndMessageValues) {
  CComPtr<IMessage> message = TraceView::MakeSelectionMessage(3, At(1, 50), At(0, 7));
  ASSERT_TRUE(message);
  CComPtr<IAutoTrevoSelection> s;
  ASSERT_EQ(message->QueryInterface(IID_IAutoTrevoSelection, reinterpret_cast<void **>(&s.p)),
            S_OK);
  TickPosition start, end;
  ASSERT_EQ(s->GetRange(&start, &end), S_OK);
  EXPECT_EQ(start.block, 0);
  EXPECT_EQ(start.offset, 7);
  EXPECT_EQ(end.block, 1);
  EXPECT_EQ(end.offset, 50);
  LONG count = 0;
  s->GetSelectedChannelCount(&count);
  EXPECT_EQ(count, 3);

  DWORD value = 0;
  ShowCommentNameMessage show(comments::kShowCommentMsg, 17);
  EXPECT_TRUE(TraceView::MessageValue(show.AsMessage(), &value));
  EXPECT_EQ(value, 17u);
  EXPECT_FALSE(TraceView::MessageValue(nullptr, &value));
}

// A message without a data record, read through its persistent form: the stream it is saved
// to answers its one face.
TEST_F(TraceMarks, TheValueStreamAnswersItsFaceTable) {
  struct Probe final : ActiveDocSpecificMessage {
    Probe() : ActiveDocSpecificMessage(comments::kShowCommentMsg) {}
    void WriteBase(IBinOutStream *out) override {
      qv::testing::ExpectFaces(out, {QV_FACE(IUnknown, out), QV_FACE(IBinOutStream, out)},
                               {&IID_IBinInStream, &IID_IStream, &IID_IMessage});
      out->WriteLong(23);
    }
  };
  CComPtr<Probe> probe(new Probe());
  DWORD value = 0;
  EXPECT_TRUE(TraceView::MessageValue(probe->AsMessage(), &value));
  EXPECT_EQ(value, 23u);
}

// The view draws the document's selection, marker and comments where they lie, sends a
// drag's selection and shows it when the document's event comes back, scrolls to a comment
// by its number (directly and by the message), and answers its display face.
TEST_F(TraceMarks, ViewShowsSelectionMarkerAndComments) {
  qv::testing::FakeTime time;  // presses apart in time, so that none is a double-click
  ASSERT_NO_FATAL_FAILURE(Show(600, 300));
  window->SetSpan({0, 100, 1});
  doc->Select(2, At(0, 10'000), At(0, 15'000));
  doc->marker = {At(0, 30'000), 1, 0, 1, 0, kMainDataKind, 0, 0};
  Repaint();
  const int selected = ClientX(At(0, 12'000));
  EXPECT_TRUE(InBand(0, selected, kSelection));
  EXPECT_TRUE(InBand(1, selected, kSelection));
  EXPECT_FALSE(InBand(0, ClientX(At(0, 17'000)), kSelection));
  // The comment on all channels shows in both bands, the one on channel 1 in its own only.
  EXPECT_TRUE(InBand(0, ClientX(At(0, 20'000)), kComment));
  EXPECT_TRUE(InBand(1, ClientX(At(0, 20'000)), kComment));
  EXPECT_TRUE(InBand(1, ClientX(At(0, 45'000)), kComment));
  EXPECT_FALSE(InBand(0, ClientX(At(0, 45'000)), kComment));
  EXPECT_TRUE(InBand(1, ClientX(At(0, 30'000)), kMarker));
  EXPECT_FALSE(InBand(0, ClientX(At(0, 30'000)), kMarker));

  // A drag from one point to another sends one selection message of its span.
  const int y = window->Geometry().bands[0].top + 5;
  const POINT a{ClientX(At(0, 40'000)), y}, b{ClientX(At(0, 35'000)), y};
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, host.hwnd, a);
  qv::testing::MouseAt(qv::win::MouseEvent::Move, host.hwnd, b);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, host.hwnd, b);
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(target->messages.size(), 1u);
  DWORD id = 0;
  target->messages[0]->GetId(&id);
  EXPECT_EQ(id, VEKIds::SetSelection);
  CComPtr<IAutoTrevoSelection> sent;
  ASSERT_EQ(target->messages[0]->QueryInterface(IID_IAutoTrevoSelection,
                                                reinterpret_cast<void **>(&sent.p)),
            S_OK);
  TickPosition start, end;
  ASSERT_EQ(sent->GetRange(&start, &end), S_OK);
  EXPECT_NEAR(start.offset, 35'000, 100);
  EXPECT_NEAR(end.offset, 40'000, 100);
  // Only the channel whose band the drag covered.
  VARIANT_BOOL isSelected = VARIANT_FALSE;
  sent->IsChannelSelected(0, &isSelected);
  EXPECT_NE(isSelected, VARIANT_FALSE);
  sent->IsChannelSelected(1, &isSelected);
  EXPECT_EQ(isSelected, VARIANT_FALSE);
  // The selected channel's band is the one the view shows (where a zoom view opens), not the
  // full band of 16-bit samples.
  const auto shown = window->Model()->Range(0).fit ? window->Model()->Fitted(0)
                                                   : window->Model()->Range(0);
  double band[2] = {0, 0};
  ASSERT_EQ(sent->QueryChannelRange(0, band), S_OK);
  EXPECT_DOUBLE_EQ(band[0], shown.top);
  EXPECT_DOUBLE_EQ(band[1], shown.bottom);
  EXPECT_NE(band[0], 32000.0);
  // The old selection stays until the document applies the message and says so.
  Repaint();
  EXPECT_TRUE(InBand(0, selected, kSelection));
  doc->selection->CopyFrom(sent);
  EXPECT_EQ(window->OnRepaint(), 0);  // what the selection-changed event runs
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(InBand(0, selected, kSelection));
  EXPECT_TRUE(InBand(0, ClientX(At(0, 37'500)), kSelection));
  EXPECT_FALSE(InBand(1, ClientX(At(0, 37'500)), kSelection));
  // A drag from one band into the next selects both channels.
  time.Advance(1000);
  const POINT c{ClientX(At(0, 41'000)), window->Geometry().bands[1].top + 5};
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, host.hwnd, a);
  qv::testing::MouseAt(qv::win::MouseEvent::Move, host.hwnd, c);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, host.hwnd, c);
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(target->messages.size(), 2u);
  sent.Release();
  ASSERT_EQ(target->messages[1]->QueryInterface(IID_IAutoTrevoSelection,
                                                reinterpret_cast<void **>(&sent.p)),
            S_OK);
  LONG count = 0;
  sent->GetSelectedChannelCount(&count);
  EXPECT_EQ(count, 2);

  // Comments by number: the third lies in the second record.
  window->SetSpan({0, 10, 1});
  TraceView::DocumentMarks marks(doc.get(), recording->data);
  const auto comments = marks.Comments(At(0, 0), At(1, 30'000));
  ASSERT_EQ(comments.size(), 3u);
  EXPECT_TRUE(window->ShowComment(DWORD(comments[2].number)));
  qv::testing::PumpUntilIdle();
  EXPECT_NEAR(double(window->PixelOfPosition(At(1, 10'000))),
              double(window->Geometry().traces.right - window->Geometry().traces.left) / 2, 2);
  EXPECT_FALSE(window->ShowComment(999));
  ShowCommentNameMessage show(comments::kShowCommentMsg, DWORD(comments[0].number));
  EXPECT_EQ(window->VEKCppEventHandler::HandleMessage(show.AsMessage()), 1);  // handled
  EXPECT_NEAR(double(window->PixelOfPosition(At(0, 20'000))),
              double(window->Geometry().traces.right - window->Geometry().traces.left) / 2, 2);

  // The display face, asked of the view as the program asks it.
  CComPtr<IDataDisplay> display;
  ASSERT_EQ(host.view->QueryInterface(IID_IDataDisplay, reinterpret_cast<void **>(&display.p)),
            S_OK);
  // Its IUnknown, and every other IID, is the view's.
  CComPtr<IUnknown> viewUnknown;
  ASSERT_EQ(host.view->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&viewUnknown.p)),
            S_OK);
  qv::testing::ExpectFaces(display,
                           {QV_FACE(IUnknown, viewUnknown.p), QV_FACE(IDataDisplay, display.p)},
                           {&IID_IEnumUnknown, &IID_IStream});
  LONG channels = 0;
  EXPECT_EQ(display->GetNumChannels(&channels), S_OK);
  EXPECT_EQ(channels, 2);
  const DataKindRecord records = kMainDataKind;
  struct {
    DWORD mode;
    ULONGLONG position;
    int pixel;  // -1: the left edge stays
  } scrolls[] = {{2, At(0, 5000), 0},
                 {0, At(0, 5100), -1},  // visible already: stays
                 {1, At(0, 50'000), 0},
                 {3, At(1, 20'000), 0}};
  const int width = window->Geometry().traces.right - window->Geometry().traces.left;
  for (auto &s : scrolls) {
    const ULONGLONG left = window->PositionAtPixel(0);
    ASSERT_EQ(display->ScrollToPosition(s.position, &records, s.mode), S_OK) << s.mode;
    const int64_t x = window->PixelOfPosition(s.position);
    if (s.mode == 0) {
      EXPECT_EQ(window->PositionAtPixel(0), left);
    }
    if (s.mode == 1) {
      EXPECT_NEAR(double(x), width / 2, 1);
    }
    if (s.mode == 2) {
      EXPECT_EQ(x, 0);
    }
    if (s.mode == 3) {
      EXPECT_NEAR(double(x), width - 1, 1);
    }
  }
  ULONGLONG first = 0, last = 0;
  EXPECT_EQ(display->GetShownRange(&first, &last), S_OK);
  EXPECT_LT(first, last);
  ChannelLayoutRecord layout{sizeof(ChannelLayoutRecord), 0, 0, 0, 0, 0};
  EXPECT_EQ(display->GetChannelLayout(0, 1, &layout), S_OK);
  EXPECT_EQ(layout.top, 32767);
  EXPECT_GT(layout.height, 10);
  EXPECT_EQ(display->GetChannelLayout(0, 2, &layout), E_INVALIDARG);
  const DataKindRecord pages{VEKIds::DataSpacePages, 0};
  EXPECT_EQ(display->ScrollToPosition(At(0, 0), &pages, 1), E_INVALIDARG);
  EXPECT_EQ(display->ScrollToPosition(At(7, 0), &records, 1), E_INVALIDARG);
}

// What the comments view sends for a comment (a double-click on its row) reaches the trace
// view through the document's handlers, and the view scrolls to the comment.
TEST_F(TraceMarks, ShowCommentThroughTheDocumentsHandlers) {
  ASSERT_NO_FATAL_FAILURE(Show(600, 300));
  window->SetSpan({0, 10, 1});
  const auto comments =
      TraceView::DocumentMarks(doc.get(), recording->data).Comments(At(0, 0), At(1, 30'000));
  ASSERT_EQ(comments.size(), 3u);
  auto *document = new DocumentMessageHandlerBase;  // the first reference taken
  CComPtr<IMessageHandler> viewHandler;
  ASSERT_EQ(
      host.view->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&viewHandler.p)),
      S_OK);
  ASSERT_EQ(document->AddHandler(viewHandler), S_OK);
  BYTE record[8];
  const DWORD signature = 0x4;
  const LONG number = comments[2].number;
  std::memcpy(record, &signature, 4);
  std::memcpy(record + 4, &number, 4);
  VEKMessageSender commentsView;
  EXPECT_EQ(commentsView.SendIdMessage(
                document, MessageIdRecord{comments::kShowCommentMsg, 0, nullptr, record}, 0),
            S_OK);
  qv::testing::PumpUntilIdle();
  EXPECT_NEAR(double(window->PixelOfPosition(At(1, 10'000))),
              double(window->Geometry().traces.right - window->Geometry().traces.left) / 2, 2);
  document->RemoveHandler(viewHandler);
  document->Release();
}

// A drag on a channel's amplitude scale: between ticks it shifts the range, near a tick it
// stretches one end; either way the value first under the pointer stays under it, and the
// range stays when the button is up.
TEST_F(TraceMarks, ScaleDragShiftsAndStretchesTheRange) {
  qv::testing::FakeTime time;
  ASSERT_NO_FATAL_FAILURE(Show(600, 300));
  const auto rows = window->Geometry().bands[0];
  auto value = [&](const TraceView::TraceModel::BandRange &r, int y) {
    return r.top - double(y - rows.top) * (r.top - r.bottom) / (rows.bottom - rows.top);
  };
  const int x = window->Geometry().traces.left - 12;
  // The band's scale as shown: a scale kept from before the drag would show the old range.
  auto scalePixels = [&] {
    std::vector<COLORREF> pixels;
    for (int y = rows.top; y <= rows.bottom; ++y)
      for (int px = 0; px < window->Geometry().traces.left; ++px)
        pixels.push_back(qv::testing::SurfacePixel(host.hwnd, POINT{px, y}));
    return pixels;
  };
  std::vector<COLORREF> shown = scalePixels();
  const struct {
    int tick;    // -1: the last
    bool shift;  // from half way to the next tick, else from the tick
    int dy;
  } drags[] = {{0, true, 15}, {0, false, 10}, {-1, false, -12}};
  for (const auto &d : drags) {
    std::vector<int> ticks = window->ScaleTicks(0);
    std::sort(ticks.begin(), ticks.end());
    ASSERT_GE(ticks.size(), 2u);
    const size_t t = d.tick < 0 ? ticks.size() - 1 : size_t(d.tick);
    const int from = d.shift ? (ticks[t] + ticks[t + 1]) / 2 : ticks[t], to = from + d.dy;
    SCOPED_TRACE(from);
    time.Advance(1000);
    const TraceView::TraceModel::BandRange before = window->Model()->Range(0);
    qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, host.hwnd, POINT{x, from});
    qv::testing::MouseAt(qv::win::MouseEvent::Move, host.hwnd, POINT{x, to});
    qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, host.hwnd, POINT{x, to});
    qv::testing::MouseAt(qv::win::MouseEvent::Move, host.hwnd, POINT{x, from});
    qv::testing::PumpUntilIdle();
    Repaint();
    const TraceView::TraceModel::BandRange after = window->Model()->Range(0);
    EXPECT_NEAR(value(after, to), value(before, from), 1e-6 * (before.top - before.bottom));
    if (d.shift) {
      EXPECT_NEAR(after.top - after.bottom, before.top - before.bottom,
                  1e-9 * (before.top - before.bottom));
    } else {
      EXPECT_TRUE(after.top == before.top || after.bottom == before.bottom);
      EXPECT_NE(after.top - after.bottom, before.top - before.bottom);
    }
    EXPECT_FALSE(after.fit);
    const std::vector<COLORREF> now = scalePixels();
    EXPECT_NE(now, shown) << "the scale was not drawn again";
    shown = now;
  }
  EXPECT_TRUE(target->messages.empty());  // no selection
}

// The document's events reach the view through its observer face: a selection change
// redraws the selection, a data change rereads the recording (a record appended).
TEST_F(TraceMarks, DocumentEventsRedrawAndReread) {
  ASSERT_NO_FATAL_FAILURE(Show(600, 300));
  CComPtr<IObserver> observer;
  ASSERT_EQ(host.view->QueryInterface(IID_IObserver, reinterpret_cast<void **>(&observer.p)), S_OK);
  EXPECT_EQ(window->Model()->Length(), 90'000);
  const int x = ClientX(At(0, 30'000));
  EXPECT_FALSE(InBand(1, x, kSelection));
  doc->Select(2, At(0, 25'000), At(0, 35'000));
  observer->OnObserverEvent(nullptr, VEKIds::Document_0(), nullptr);
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(InBand(1, x, kSelection));

  recording->AppendRecord({Wave(20'000, 100, 5000), Wave(20'000, 100, 5000)}, true);
  observer->OnObserverEvent(nullptr, VEKIds::Document_4(), nullptr);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(window->Model()->Length(), 90'000 + 20'000);
  EXPECT_EQ(window->Model()->Layout().Records(), 3u);
  // Still the whole recording, now with the new record at the right.
  EXPECT_TRUE(InBand(0, ClientX(At(2, 10'000)), kTrace));
}

// The time scale reads the seconds from the start of the data by the time of the record at
// the left edge: a record that starts later than the one before ends reads its own start.
TEST_F(TraceMarks, TimeScaleReadsEachRecordsTime) {
  recording->AppendRecord({Wave(20'000, 100, 5000), Wave(20'000, 100, 5000)}, true, 1500.0);
  ASSERT_NO_FATAL_FAILURE(Show(600, 300));
  ASSERT_NE(window->TimeScale(), nullptr);
  window->SetSpan({0, 10, 1});
  const int width = window->Geometry().traces.right - window->Geometry().traces.left;
  const struct {
    ULONGLONG left;
    double seconds;  // at the left edge
  } cases[] = {{At(0, 1'000), 1.0},
               {At(1, 0), 60.0},  // the second record starts as the first ends
               {At(1, 2'000), 62.0},
               {At(2, 3'000), 503.0}};  // 500 s after the data's start
  for (const auto &c : cases) {
    window->ScrollTo(c.left, 0);
    Repaint();
    double range[2] = {0, 0};
    ASSERT_EQ(window->TimeScale()->GetDisplayRange(range), S_OK);
    EXPECT_NEAR(range[1], c.seconds, 1e-9) << c.left;
    EXPECT_NEAR(range[0], c.seconds + width * 0.001 * window->Span().num / window->Span().den,
                0.002)
        << c.left;
  }
}

// A view large enough to be drawn in bands of rows on several threads: each dotted column of
// the graticule keeps its dots every third row from its band's top, across the bands' seams.
TEST_F(TraceMarks, GraticuleColumnsKeepTheirDotsThroughEachBand) {
  ASSERT_NO_FATAL_FAILURE(Show(1600, 720));
  const auto &g = window->Geometry();
  ASSERT_GT(int64_t(g.traces.right - g.traces.left) * (g.traces.bottom - g.traces.top), 1 << 19);
  const COLORREF grid = RGB(0xB0, 0xB0, 0xB0), paper = RGB(0xFF, 0xFF, 0xFF);
  auto at = [&](int x, int y) { return qv::testing::SurfacePixel(host.hwnd, POINT{x, y}); };
  int columns = 0;
  for (size_t c = 0; c < g.bands.size(); ++c) {
    const auto rows = g.bands[c];
    const std::vector<int> &ticks = window->ScaleTicks(int(c));
    auto tick = [&](int y) { return std::find(ticks.begin(), ticks.end(), y) != ticks.end(); };
    for (int x = g.traces.left; x < g.traces.right; ++x) {
      int dots = 0;
      for (int y = rows.top + 3; y < rows.top + 12 && y <= rows.bottom; y += 3)
        dots += !tick(y) && at(x, y) == grid;
      if (dots < 2) continue;
      ++columns;
      for (int y = rows.top; y <= rows.bottom; ++y) {
        if (tick(y)) continue;
        const COLORREF p = at(x, y);
        if ((y - rows.top) % 3 == 0)
          EXPECT_NE(p, paper) << "no dot at " << x << "," << y;
        else
          EXPECT_NE(p, grid) << "a dot out of step at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(columns, 4);
}

// The pictures: a recording of two records with its scales, graticule, comments, a
// selection and the marker at three zooms; then scrolled and zoomed by wheel, keys and a
// drag, each step checked.
TEST_F(TraceMarks, Pictures) {
  recording->AddComment(0, At(0, 20'000), u"twin");  // its number under the first's
  recording->data->channelNames.SetSize(2);
  recording->data->channelNames.SetAt(0, ZEL::String(u"Fast wave"));
  recording->data->channelNames.SetAt(1, ZEL::String(u"Slow wave"));
  ASSERT_NO_FATAL_FAILURE(Show(640, 320));
  doc->Select(2, At(0, 8'000), At(0, 14'000));
  doc->marker = {At(0, 30'000), 0, 0, 1, 0, kMainDataKind, 0, 0};
  const POINT middle{window->Geometry().traces.left + 200, window->Geometry().bands[0].top + 5};
  // Each step's span as it should move: the wheel scrolls back, Ctrl+wheel and Down zoom
  // out, Right scrolls on.
  ViewSpan before;
  struct Step {
    const char *name;
    std::function<void()> act;
  } steps[] = {
      {"marks_whole", [] {}},
      {"marks_zoom100",
       [&] {
         window->SetSpan({0, 100, 1});
       }},
      {"marks_samples",
       [&] {
         window->SetSpan({19'800, 1, 1});
       }},
      {"marks_wheel",
       [&] {
         qv::testing::MouseAt(qv::win::MouseEvent::Wheel, host.hwnd, middle, -240);
         qv::testing::PumpUntilIdle();
       }},
      {"marks_ctrlwheel",
       [&] {
         qv::win::InjectKey(VK_CONTROL, true);
         qv::testing::MouseAt(qv::win::MouseEvent::Wheel, host.hwnd, middle, -120);
         qv::win::InjectKey(VK_CONTROL, false);
         qv::testing::PumpUntilIdle();
       }},
      {"marks_keys",
       [&] {
         ::SetFocus(host.hwnd);
         qv::testing::PressKey(VK_DOWN);
         qv::testing::PressKey(VK_RIGHT);
       }},
      {"marks_drag",
       [&] {
         const int y = window->Geometry().bands[1].top + 4, left = window->Geometry().traces.left;
         qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, host.hwnd, POINT{left + 100, y});
         qv::testing::MouseAt(qv::win::MouseEvent::Move, host.hwnd, POINT{left + 220, y});
         qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, host.hwnd, POINT{left + 220, y});
         qv::testing::PumpUntilIdle();
         ASSERT_EQ(target->messages.size(), 1u);
         CComPtr<IAutoTrevoSelection> sent;
         target->messages[0]->QueryInterface(IID_IAutoTrevoSelection,
                                             reinterpret_cast<void **>(&sent.p));
         doc->selection->CopyFrom(sent);
         window->OnRepaint();
       }},
  };
  for (Step &step : steps) {
    before = window->Span();
    step.act();
    Repaint();
    const ViewSpan after = window->Span();
    const std::string name = step.name;
    if (name == "marks_wheel") {
      EXPECT_GT(after.first, before.first);
    }
    if (name == "marks_ctrlwheel") {
      EXPECT_GT(after.num, before.num);
    }
    if (name == "marks_keys") {
      EXPECT_GT(after.num, before.num);
    }
    EXPECT_EQ(Shot(step.name), "") << step.name;
  }
}

}  // namespace
