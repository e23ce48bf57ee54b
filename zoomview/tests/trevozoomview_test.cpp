/*
 * Drives a real zoom view with simulated mouse input and judges it by the messages it sends, the
 * pixels it paints and the state of its controller. The ZoomWindow fixture builds a frame, a 600
 * by 400 view and a fake document, and target collects what the view sends. Nothing applies those
 * messages by itself, so a test that needs the document's answer changes the fake document first
 * and then calls the view's notice method, in that order. ZoomPictures runs on three waves instead
 * of two flat traces and compares the window with stored pictures.
 */
#include "data/testing/settings_fakes.h"
#include "framework/vekids.h"
#include "zoomview/trevozoomview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/settings/displayinfo.h"
#include "data/testing/recording_builder.h"
#include "framework/classobject.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekcore.h"
#include "messages/docmessages.h"
#include "messages/selection/selectionmessage.h"
#include "messages/testing/autodoc_stub.h"
#include "platform/gdi/image.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/memory.h"
#include "platform/owl/app/applicat.h"
#include "platform/testing/shell.h"
#include "platform/testing/win_testing.h"
#include "platform/vek/vek_ids.h"
#include "platform/win/clipboard.h"
#include "platform/win/menu.h"
#include "platform/win/msgbox.h"
#include "utility/diagnostics/trace.h"
#include "views/printout/printhook.h"
#include "views/testing/viewbase_fixtures.h"
#include "zoomview/tests/multirecording.h"
#include "zoomview/zoomcopy.h"
#include "zoomview/zoomviewclass.h"

#ifdef QV_HAVE_UEMF
extern "C" {
#include <uemf.h>
#include <uemf_safe.h>
}
#endif

namespace {

using settingstest::DisplayWithStore;

// The document data: a selection over a recording, its display settings and marker.
class FakeDoc final : public qv::ImmortalObject<acttest::AutoDocStub> {
 public:
  // samples must hold at least one channel, because the selected range is taken from the length of
  // the first: 1000 samples give a range from 0 to 999.
  explicit FakeDoc(const std::vector<std::vector<float>> &samples)
      : data(zoomtest::MakeData(samples)), channels(LONG(samples.size())) {
    selection.Attach(SelectionMessage2::Create(0x20));
    const TickPosition start{0, 0}, end{LONG(samples.front().size()) - 1, 0};
    selection->SelectAllAndSetRange(channels, &start, &end);
  }
  // Gives up the document's own reference to the data; the getters below add one for their
  // callers, so an object handed out is not affected by this.
  ~FakeDoc() { data->Release(); }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The undo history is a member object and not a base of this class, so it is answered by hand
    // before the list of interfaces the class itself has.
    if (iid == IID_IUndoHistory) {
      *out = static_cast<IUndoHistory *>(&history);
      return S_OK;
    }
    return qv::QueryInterfaceList<IAutoTrevoDoc, IDispatch>(this, iid, out);
  }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    *out = selection;
    // The caller receives a reference of its own, as for a COM out parameter. The call goes
    // through the raw pointer p because CComPtr's arrow operator hides AddRef.
    selection.p->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *, IRecordData **out) override {
    *out = data;
    static_cast<IRecordData *>(data)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetNumDataChannels(LONG *count) override {
    *count = channels;
    return S_OK;
  }
  STDMETHODIMP GetMarkerRecord(TMarkerInfo *record) override {
    *record = marker;
    return S_OK;
  }
  STDMETHODIMP DisplaySettingsFace(IUnknown **face) override {
    *face = static_cast<IZELTrevoDisplaySettings *>(&settings);
    (*face)->AddRef();
    return S_OK;
  }
  STDMETHODIMP QueryChannelTitle(LONG channel, IZELString **title) override {
    // A negative channel turns into a huge size_t and fails here as well, and so does channel 0
    // while titles is still empty.
    if (size_t(channel) >= titles.size()) return E_FAIL;
    *title = titles[size_t(channel)].AsInterface();
    (*title)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetTrevoData(ITrevoData2 **out) override {
    *out = data;
    (*out)->AddRef();
    return S_OK;
  }
  STDMETHODIMP ChannelDisplaySettingsFace(IUnknown **face) override {
    *face = static_cast<IChannelDisplaySettings2 *>(&settings);
    (*face)->AddRef();
    return S_OK;
  }
  STDMETHODIMP MoveComment(DWORD flags, ITrevoComment *c, ULONGLONG position) override {
    // The move is written down and not carried out, so the comment stays at its old tick in the
    // data and a test compares the wanted position instead.
    moves.push_back({flags, position});
    (void)c;
    return S_OK;
  }
  std::vector<std::pair<DWORD, ULONGLONG>> moves;

  ZELData::TrevoMemData *data;
  LONG channels;
  CComPtr<IAutoTrevoSelection> selection;
  DisplayWithStore settings{8};
  std::vector<ZEL::String> titles;
  acttest::History history;  // runs the view's actions on the data
  TMarkerInfo marker{kNoPosition, -1, 0, 0, 0, kMainDataKind, 0, 0};
};

// Records the messages the view sends.
using Target = fwtest::MessageKeeper;

class ZoomWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The framework is started once per process: the static's initialiser runs for the first test
    // and is skipped for the later ones.
    static const bool started = [] {
      VEK::LoadFramework();
      if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
      return true;
    }();
    (void)started;
    qv::testing::ResetWindowSystem();
    // Samples is virtual and is asked here and not in a constructor, where the version of a
    // derived fixture could not be reached yet.
    fakeDoc = std::make_unique<FakeDoc>(Samples());
    doc.data = fakeDoc.get();
    frame = new owl::TWindow(nullptr, u"Frame");
    frame->Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame->Attr.W = 700;
    frame->Attr.H = 500;
    view = new TrevoZoomView(frame, nullptr, nullptr, &doc);
    // Position and size must stand in Attr before the frame's Create below, since OWL creates the
    // view along with its parent and takes them from there.
    view->Attr.X = 0;
    view->Attr.Y = 0;
    view->Attr.W = 600;
    view->Attr.H = 400;
    view->SetTarget(&target, false);
    app.SetMainWindow(frame);
    ASSERT_TRUE(frame->Create());
    qv::testing::PumpUntilIdle();
  }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  // Channel k's samples.
  virtual std::vector<std::vector<float>> Samples() {
    // Both traces are flat, so a test knows the value at whatever x it looks: 16000 on channel 0
    // and -16000 on channel 1.
    return {drawtest::Flat(1000, 16000), drawtest::Flat(1000, -16000)};
  }
  // The selection the view sends for a band dragged with the mouse from a to b; null unless
  // it sent exactly that one message.
  CComPtr<IAutoTrevoSelection> DragBand(POINT a, POINT b) {
    // Earlier messages are dropped so that the count below covers this one drag.
    target.messages.clear();
    qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, view->GetHandle(), a);
    qv::testing::MouseAt(qv::win::MouseEvent::Move, view->GetHandle(), b);
    qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, view->GetHandle(), b);
    qv::testing::PumpUntilIdle();
    CComPtr<IAutoTrevoSelection> zoom;
    // zoom also stays null when the single message does not answer the selection interface, so
    // callers check the result before they use it.
    if (target.messages.size() == 1)
      target.messages[0]->QueryInterface(IID_IAutoTrevoSelection, reinterpret_cast<void **>(&zoom));
    return zoom;
  }
  void Repaint() {
    ::InvalidateRect(view->GetHandle(), nullptr, TRUE);
    ::UpdateWindow(view->GetHandle());
    // UpdateWindow has painted by now; the pump then handles what is still queued, so that pixels
    // can be read as soon as this returns.
    qv::testing::PumpUntilIdle();
  }

  // The document and the target outlive the application, which deletes the windows.
  std::unique_ptr<FakeDoc> fakeDoc;
  vbtest::Doc doc;
  Target target;
  owl::TApplication app{u"ZoomWindowTest"};
  owl::TWindow *frame = nullptr;
  TrevoZoomView *view = nullptr;
};

TEST_F(ZoomWindow, TheClassObjectMakesZoomViewsForTheDocumentData) {
  const auto zoomClass = ZoomView::MakeZoomViewClass(&app);
  DWORD id = 0;
  ASSERT_EQ(zoomClass->GetClassId(&id), S_OK);
  // The low word is compared alone, so the check does not depend on what the id carries in its
  // high word.
  EXPECT_EQ(id & 0xFFFF, 3u);
  CComBSTR name;
  ASSERT_EQ(zoomClass->GetInternalName(&name), S_OK);
  EXPECT_EQ(std::u16string(name.m_str), u"Zoom View");
  DWORD flags = 0;
  zoomClass->GetFlags(&flags);
  EXPECT_EQ(flags, 1u);
  CComPtr<IEnumInterface> items;
  ASSERT_EQ(zoomClass->EnumInterfaces(&items.p), S_OK);
  const GUID *ids[1] = {};
  ULONG fetched = 0;
  items->Next(1, ids, &fetched);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(*ids[0], IID_IAutoTrevoDoc);
}

TEST_F(ZoomWindow, ShowsTheSelectionAndPaintsItsTraces) {
  ZoomView::ZoomViewController &c = view->Controller();
  ASSERT_EQ(c.Panes().PaneCount(), 2);
  EXPECT_EQ(std::u16string(view->GetClassName()), u"ZEL:TrevoZoomView");
  EXPECT_EQ(std::u16string(view->GetPrintCommandText().c_str()), u"&Print Zoom View...");
  Repaint();
  const ZoomView::ZoomViewChannelDataPane &p = *c.Panes().Pane(0);
  // The y comes from the pane's own mapping, so the check follows the layout instead of holding a
  // pixel number that a change of height would spoil.
  const POINT at{p.rect.left + 100, p.ValueToY(16000)};
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), at),
            fakeDoc->settings.ChannelInfo(0).colour);
  // Twenty pixels below a flat trace lies plain background, which shows that the trace is a line
  // and not a filled area.
  const POINT below{at.x, at.y + 20};
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), below), GetSysColor(COLOR_WINDOW));
}

TEST_F(ZoomWindow, ARubberBandDraggedWithTheMouseSendsTheZoom) {
  const RECT panes = view->Controller().GetGeometry().panes;
  // The band begins 100 pixels right of the panes' left edge and 50 below their top, so the start
  // it sends must be greater than 0 and its upper value lower than before.
  const POINT a{panes.left + 100, panes.top + 50}, b{panes.left + 300, panes.top + 150};
  CComPtr<IAutoTrevoSelection> zoom = DragBand(a, b);
  ASSERT_TRUE(zoom);
  TickPosition s, e;
  zoom->GetRange(&s, &e);
  EXPECT_LT(s.offset, e.offset);
  EXPECT_GT(s.offset, 0);
  double band[2] = {0, 0};
  zoom->QueryChannelRange(1, band);
  // With the band's top 50 pixels inside the panes, the upper value sent for channel 1 has to lie
  // below 32000.
  EXPECT_LT(band[0], 32000);
  // The document applies it; the view rebuilds for the new span.
  fakeDoc->selection->CopyFrom(zoom);
  view->OnSelectionChanged();
  // The controller's layout now starts at the offset that was sent, which shows that the selection
  // went the whole way from the mouse through the document and back.
  EXPECT_EQ(view->Controller().Layout().Start().tick, s.offset);
}

TEST_F(ZoomWindow, TheRubberBandShowsWhileDragged) {
  Repaint();
  const RECT panes = view->Controller().GetGeometry().panes;
  const POINT a{panes.left + 100, panes.top + 40}, b{panes.left + 300, panes.top + 150};
  // Both points share one row; the band ends 300 pixels in, so the first lies in its middle and
  // the second 50 pixels beyond its right edge.
  const POINT inside{panes.left + 200, panes.top + 100}, outside{panes.left + 350, panes.top + 100};
  // The colours are read before the press, because the band inverts what lies under it and the old
  // colours are then gone from the surface.
  const COLORREF before = qv::testing::SurfacePixel(view->GetHandle(), inside);
  const COLORREF beside = qv::testing::SurfacePixel(view->GetHandle(), outside);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, view->GetHandle(), a);
  qv::testing::MouseAt(qv::win::MouseEvent::Move, view->GetHandle(), b);
  qv::testing::PumpUntilIdle();
  // The complement also sets the top byte, which is zero in a COLORREF, so it is masked off:
  // white, 0xFFFFFF, has to become 0x000000.
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), inside), (~before) & 0xFFFFFF);
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), outside), beside);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, view->GetHandle(), b);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), inside), before);  // taken away
}

// A comment that can tell a hit: part 4 within 2 pixels of its line.
class HittableComment final : public ZELTrevoComment {
 public:
  using ZELTrevoComment::ZELTrevoComment;
  STDMETHODIMP HitTest(HDC, const CommentDrawRequest *request, POINT p, void *,
                       INT32 *where) override {
    *where = std::abs(p.x - request->x) <= 2 ? 4 : 0;
    return S_OK;
  }
};

TEST_F(ZoomWindow, ACommentDraggedWithTheMouseShowsItsLineAndMovesOnRelease) {
  CComPtr<ITrevoComment> c(new HittableComment(ZEL::String(u"note"), 1, ZELData::BlockPos(0, 300),
                                               0, ZoomView::kCommentSelectable | 0x3));
  ITrevoComment *list[1] = {c};
  fakeDoc->data->AddNewComments(1, list);
  Repaint();
  const LONG left = view->Controller().GetGeometry().timeStrip.left;
  auto xOf = [&](LONG tick) {
    // The layout counts x from the left end of the time strip, so that is added. The 0.5 before
    // the cut rounds to the nearest pixel: 149.6 becomes 150 and not 149.
    return left + LONG(view->Controller().Layout().PositionToX({0, tick}) + 0.5);
  };
  const RECT pane = view->Controller().Panes().Pane(1)->rect;
  // The mouse moves along the middle of the pane, while quiet is a row 3 pixels below its top,
  // away from the flat trace, where the dragged line is what should change the pixel.
  const LONG y = (pane.top + pane.bottom) / 2, quiet = pane.top + 3;
  const POINT a{xOf(300), y}, b{xOf(700), y};
  const COLORREF before = qv::testing::SurfacePixel(view->GetHandle(), {b.x, quiet});
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, view->GetHandle(), a);
  qv::testing::MouseAt(qv::win::MouseEvent::Move, view->GetHandle(), b);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), {b.x, quiet}), (~before) & 0xFFFFFF);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, view->GetHandle(), b);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), {b.x, quiet}), before);  // erased
  ASSERT_EQ(fakeDoc->moves.size(), 1u);
  EXPECT_EQ(fakeDoc->moves[0].first, ZoomView::kMoveNumberedComment);
  // The low half of the position is the tick. The tolerance is needed because a pixel stands for
  // more than one tick: 1000 ticks share at most the view's 600 pixels.
  EXPECT_NEAR(double(DWORD(fakeDoc->moves[0].second)), 700, 8);
  EXPECT_TRUE(target.messages.empty());  // no zoom was sent
}

TEST_F(ZoomWindow, ChannelButtonsSendTheirChannel) {
  ZoomView::ChannelButtons *buttons = view->Buttons();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->ButtonCount(), 4);  // two channels, four buttons
  EXPECT_TRUE(buttons->Pressed(0));
  EXPECT_TRUE(buttons->Pressed(1));
  // The third button exists without a channel behind it, so it has to stand up.
  EXPECT_FALSE(buttons->Pressed(2));
  // A click on button "2" sends "SetCursorChannel" for channel 1.
  owl::TGadget *second = buttons->GadgetWithId(6);
  ASSERT_NE(second, nullptr);
  // The bounds are in the client coordinates of the button row, which is why the click below goes
  // to the row's handle and not to the view's.
  const owl::TRect b = second->GetBounds();
  qv::testing::ClickAt(buttons->GetHandle(), {(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  qv::testing::PumpUntilIdle();
  ASSERT_FALSE(target.messages.empty());
  DWORD id = 0;
  target.messages.back()->GetId(&id);
  EXPECT_EQ(id, ZoomView::kSetCursorChannelMessage);
}

TEST_F(ZoomWindow, TheToolbarFollowsTheModeAndTheMouse) {
  ZoomView::ZoomToolbar *bar = view->Toolbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->ButtonDown(ZoomView::kOverlayMode));
  EXPECT_FALSE(bar->ButtonDown(ZoomView::kStackedMode));
  // The number 1 chooses the stacked mode and 0 the overlay; the view starts in overlay.
  view->OnDisplayMode(1);
  EXPECT_FALSE(bar->ButtonDown(ZoomView::kOverlayMode));
  EXPECT_TRUE(bar->ButtonDown(ZoomView::kStackedMode));
  EXPECT_TRUE(bar->TextOf(ZoomView::kTimeReadout).empty());
  const RECT area = view->Controller().GetGeometry().tracking;
  const ZoomView::ZoomViewChannelDataPane &p = *view->Controller().Panes().Pane(0);
  // The x is the middle of the tracking area and the y the middle of pane 0, so that there is a
  // value to read as well as a time.
  qv::testing::MouseAt(qv::win::MouseEvent::Move, view->GetHandle(),
                       {(area.left + area.right) / 2, (p.rect.top + p.rect.bottom) / 2});
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(bar->TextOf(ZoomView::kTimeReadout).empty());
  EXPECT_FALSE(bar->TextOf(ZoomView::kValueReadout).empty());
}

TEST_F(ZoomWindow, TheRightClickMenuOffersDotsForEveryChannel) {
  std::vector<std::u16string> items;
  // The function stands in for the popup menu: it copies the item texts while the menu exists and
  // returns the id that counts as chosen, so no modal loop has to be driven.
  view->showMenu = [&](HMENU menu, POINT) -> UINT {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      WCHAR text[64] = {};
      GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
      items.emplace_back(text);
    }
    return ZoomView::kShowAllAsDots;
  };
  const RECT panes = view->Controller().GetGeometry().panes;
  qv::testing::MouseAt(qv::win::MouseEvent::RightDown, view->GetHandle(),
                       {panes.left + 50, panes.top + 50});
  qv::testing::MouseAt(qv::win::MouseEvent::RightUp, view->GetHandle(),
                       {panes.left + 50, panes.top + 50});
  qv::testing::PumpUntilIdle();
  // Separators count in GetMenuItemCount and give an empty text, so the indexes below are
  // positions in the menu.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0], u"Auto Scale &Channel");
  EXPECT_EQ(items[4], u"Show Points as &Dots");
  EXPECT_EQ(items[5], u"Show All Cha&nnels as Dots");
  ASSERT_EQ(target.messages.size(), 2u);  // one for each shown channel
  for (auto &m : target.messages) {
    DWORD id = 0;
    m->GetId(&id);
    EXPECT_EQ(id, VEKIds::ShowChannelSamplesAsDots);
  }
}

// Collects the texts traced while it is the process's logger.
class TraceLines final : public utl::trace::AbstractTraceLogger {
 public:
  void Log(uint64_t, uint32_t, int32_t, const char *, int32_t, const char *,
           const char *message) override {
    texts.emplace_back(message);
  }
  std::vector<std::string> texts;
};

void SwitchZoomTrace(bool on) {
  // The registry is shared by the whole process, so its lock is held while the group is registered
  // with 1 for on or 0 for off.
  auto &holder = tracesys::GetTraceGroupRegistry();
  std::lock_guard<std::mutex> lock(holder.lock);
  holder.registry.Register(u"TrevoZoomView", nullptr, on ? 1 : 0);
}

TEST_F(ZoomWindow, TheDestructorTracesItsEnterAndExit) {
  static TraceLines lines;  // the group keeps the logger it found
  // The logger found here is kept and put back before the check, so that later tests do not write
  // into lines.
  utl::trace::AbstractTraceLogger *before = utl::trace::CurrentLogger.exchange(&lines);
  SwitchZoomTrace(true);
  // OWL's window destructor takes a child out of its parent, so the frame does not delete the view
  // a second time. The null below keeps the pointer from being used again.
  delete view;
  view = nullptr;
  SwitchZoomTrace(false);
  utl::trace::CurrentLogger.store(before);
  // The full list is compared, so an extra line, a missing one or the wrong order fails the test
  // too.
  EXPECT_EQ(lines.texts, (std::vector<std::string>{"TrevoZoomView::~TrevoZoomView - enter ",
                                                   "TrevoZoomView::~TrevoZoomView - exit "}));
}

TEST_F(ZoomWindow, TheTrackingCursorFollowsTheMouseAndGoes) {
  Repaint();
  const RECT area = view->Controller().GetGeometry().tracking;
  const POINT in{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  qv::testing::MouseAt(qv::win::MouseEvent::Move, view->GetHandle(), in);
  qv::testing::PumpUntilIdle();
  POINT at{};
  ASSERT_TRUE(view->TrackingCursor(at));
  EXPECT_EQ(at.x, in.x);
  // The cross stands on the trace and not on the mouse: its x is the mouse's, its y that of the
  // value 16000 in pane 0.
  EXPECT_EQ(at.y, view->Controller().Panes().Pane(0)->ValueToY(16000));
  // The cross's upper arm is inverted on the white window, beside it nothing.
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), {at.x, at.y - 5}) & 0xFFFFFF,
            (~GetSysColor(COLOR_WINDOW)) & 0xFFFFFF);
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), {at.x + 5, at.y - 5}),
            GetSysColor(COLOR_WINDOW));
  // Out of the tracking area it is erased and the readouts empty.
  qv::testing::MouseAt(qv::win::MouseEvent::Move, view->GetHandle(), {area.left - 5, in.y});
  qv::testing::PumpUntilIdle();
  // The pixel check below reads at.y again, so it relies on the point keeping the place where the
  // cross last stood.
  EXPECT_FALSE(view->TrackingCursor(at));
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), {in.x, at.y - 5}),
            GetSysColor(COLOR_WINDOW));
  EXPECT_TRUE(view->Controller().GetReadouts().time.empty());
}

TEST_F(ZoomWindow, TheMessagesItSendsComeBackToItsOwnRows) {
  // The mode button sends the mode message; handed back, the view takes it.
  view->EvCommand(ZoomView::kStackedMode, nullptr, 0);
  // The target just keeps the message, so the test takes the document's part and hands it to
  // HandleMessage itself.
  ASSERT_EQ(target.messages.size(), 1u);
  EXPECT_EQ(view->HandleMessage(target.messages[0]), 1);
  EXPECT_EQ(view->Controller().DisplayMode(), ZoomView::Mode::Stacked);
  // So does a channel button's "SetCursorChannel".
  view->EvCommand(ZoomView::kFirstChannelButtonId + 1, nullptr, 0);
  // The list was not cleared, so the mode message is still at index 0 and the new one is at index
  // 1.
  ASSERT_EQ(target.messages.size(), 2u);
  EXPECT_EQ(view->HandleMessage(target.messages[1]), 1);
  // Button ids count up from kFirstChannelButtonId, so the id plus 1 sent above is the button "2"
  // and means channel 1.
  EXPECT_EQ(view->Controller().ActiveChannel(), 1);
}

// Two zoom views of one document: the mode and the cursor channel of one are its own, so
// their messages carry its identity, as its view-specific menu messages do.
TEST_F(ZoomWindow, TheModeAndCursorChannelMessagesAreAddressedToTheView) {
  vbtest::ViewClass viewClass;
  viewClass.classId = 0x80120001;
  vbtest::DocView docView;
  // The high half holds 0x00010002 and the low half the class id, so an address that lost either
  // half would fail the comparison below.
  docView.id = (ULONGLONG(0x00010002) << 32) | 0x80120001;
  TrevoZoomView *other = new TrevoZoomView(frame, &viewClass, &docView, &doc);
  other->SetTarget(&target, false);
  ASSERT_TRUE(other->Create());
  qv::testing::PumpUntilIdle();
  // What the second view sent while it was being created is dropped, so that indexes 0 and 1 are
  // the two commands that follow.
  target.messages.clear();
  other->EvCommand(ZoomView::kStackedMode, nullptr, 0);
  other->EvCommand(ZoomView::kFirstChannelButtonId + 1, nullptr, 0);
  ASSERT_EQ(target.messages.size(), 2u);
  // Plain pointers are enough here, since target holds its references for the whole loop.
  for (IMessage *m : {target.messages[0].p, target.messages[1].p}) {
    DWORD flags = 0;
    m->GetFlags(&flags);
    EXPECT_EQ(flags & 0x40, 0x40u);
    CComPtr<IViewSpecificMessage> addressed;
    ASSERT_EQ(m->QueryInterface(IID_IViewSpecificMessage, reinterpret_cast<void **>(&addressed.p)),
              S_OK);
    ULONGLONG address = 0;
    addressed->GetViewId(&address);
    EXPECT_EQ(address, docView.id);
  }
  // The mode message is still a setting the document keeps.
  DWORD flags = 0;
  target.messages[0]->GetFlags(&flags);
  EXPECT_EQ(flags & 0x20, 0x20u);
  // This view borrows viewClass and docView, which are locals of the test, so it has to go before
  // they do and cannot be left for the fixture to delete.
  other->Destroy();
  delete other;
}

TEST_F(ZoomWindow, DisplaySettingsChangesReachThePanes) {
  // A channel switched to step interpolation reads its sampled values.
  fakeDoc->settings.ChannelInfoForWrite(1).SetInterpType(2);
  // The fake document's settings have changed already, but the pane keeps the kind it was made
  // with until the notice comes: 0xC0000100 before it, 0xC0000000 after it.
  EXPECT_EQ(view->Controller().Panes().Pane(1)->DataKind(), 0xC0000100u);
  view->OnDisplayChanged();
  EXPECT_EQ(view->Controller().Panes().Pane(1)->DataKind(), 0xC0000000u);
}

TEST_F(ZoomWindow, TheCrossOverTheDataTheArrowElsewhere) {
  const RECT panes = view->Controller().GetGeometry().panes;
  const struct {
    POINT at;
    const WCHAR *cursor;
  } cases[] = {{{panes.left + 40, panes.top + 40}, IDC_CROSS}, {{5, 5}, IDC_ARROW}};
  for (const auto &c : cases) {
    qv::testing::MouseAt(qv::win::MouseEvent::Move, view->GetHandle(), c.at);
    qv::testing::PumpUntilIdle();
    // The message is sent by hand in the form Windows gives it, with the hit code in the low word
    // and the mouse message in the high word. It carries no position, so the move above has to
    // come first.
    view->SendMessage(WM_SETCURSOR, WPARAM(view->GetHandle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, c.cursor)) << c.at.x;
  }
}

TEST_F(ZoomWindow, TheModeMessageStacksThePanes) {
  EXPECT_EQ(view->OnDisplayMode(1), 0);
  EXPECT_EQ(view->Controller().DisplayMode(), ZoomView::Mode::Stacked);
  const auto &panes = view->Controller().Panes();
  // The comparison is strict, so stacked panes may neither overlap nor share a border row.
  EXPECT_LT(panes.Pane(0)->rect.bottom, panes.Pane(1)->rect.top);
  Repaint();
  const ZoomView::ZoomViewChannelDataPane &p = *panes.Pane(1);
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), {p.rect.left + 50, p.ValueToY(-16000)}),
            fakeDoc->settings.ChannelInfo(1).colour);
  // Print without a printout hook is not handled.
  EXPECT_EQ(view->OnPrint(), 1);
}

TEST_F(ZoomWindow, TheDragScalesStandBesideTheirPanesInStackedMode) {
  // Overlay with two panes: the scales are made but none is shown.
  for (LONG k : {0, 1}) {
    ASSERT_NE(view->DragScaleOf(k), nullptr);
    EXPECT_FALSE(::IsWindowVisible(view->DragScaleOf(k)->GetHandle())) << k;
  }
  view->OnDisplayMode(1);
  const auto &panes = view->Controller().Panes();
  for (LONG k : {0, 1}) {
    ZoomView::ZoomViewDragScale *scale = view->DragScaleOf(k);
    const ZoomView::ZoomViewChannelDataPane &pane = *panes.Pane(k);
    ASSERT_TRUE(::IsWindowVisible(scale->GetHandle())) << k;
    // Window rectangles are in screen coordinates and pane rectangles in the view's client area,
    // so the corner is converted before they are compared. Width and height are differences and
    // need no change.
    RECT r{};
    ::GetWindowRect(scale->GetHandle(), &r);
    POINT topLeft{r.left, r.top};
    ::ScreenToClient(view->GetHandle(), &topLeft);
    // The scale reaches beyond its pane at the top and at the bottom, and its right edge ends at
    // or before the pane's left one.
    EXPECT_LT(topLeft.y, pane.rect.top);
    EXPECT_GT(topLeft.y + (r.bottom - r.top), pane.rect.bottom);
    EXPECT_LE(topLeft.x + (r.right - r.left), pane.rect.left);
    // The pane draws with its scale's mapping: the band's ends at the pane's ends.
    EXPECT_NEAR(pane.ValueToY(pane.range[0]), pane.rect.top, 1) << k;
    // range[0] belongs to the top of the pane and range[1] to the bottom; one pixel of tolerance
    // allows for rounding.
    EXPECT_NEAR(pane.ValueToY(pane.range[1]), pane.rect.bottom, 1) << k;
  }
  // The scale's own auto scale asks the document for its channel, and sends no band.
  target.messages.clear();
  view->DragScaleOf(1)->DoAutoScale();
  ASSERT_EQ(target.messages.size(), 1u);
  DWORD id = 0;
  target.messages[0]->GetId(&id);
  EXPECT_EQ(id, VEKIds::AutoScaleMsg);
  // Back to overlay: hidden again.
  view->OnDisplayMode(0);
  EXPECT_FALSE(::IsWindowVisible(view->DragScaleOf(0)->GetHandle()));
}

// A channel's settings changed: its scale shows the channel's displayed range the same way
// up (upward when the range's second value is the greater), and keeps it when the same
// notice comes again.
TEST_F(ZoomWindow, TheSettingsChangedNoticeTurnsTheChannelsScale) {
  view->OnDisplayMode(1);
  ZoomView::ZoomViewDragScale *scale = view->DragScaleOf(1);
  ASSERT_NE(scale, nullptr);
  const auto shown = [&] {
    double a = 0, b = 0;
    scale->GetDisplayRange(a, b);
    return std::pair{a, b};
  };
  const auto made = shown();
  EXPECT_GT(made.first, made.second);  // as made: the top value first
  const double up[2] = {-32000, 32000}, down[2] = {32000, -32000}, flat[2] = {5, 5};
  // up and down each come twice in a row, to show that a repeated notice does not turn the scale
  // back, and up returns after down. flat has two equal values: 5 > 5 is false, so the scale must
  // stand with its top value first, as it was made.
  for (const double *stored : {up, up, down, down, up, flat}) {
    fakeDoc->settings.StoreChannelRange(0, 1, 2, stored);
    DWORD channel = 1;
    view->OnSettingsChanged(nullptr, &channel);
    const auto now = shown();
    EXPECT_EQ(now.second > now.first, stored[1] > stored[0]) << stored[0] << " " << stored[1];
    const std::pair<double, double> turned{made.second, made.first};
    // The stored numbers choose the direction and nothing more: with 5 and 5 stored the scale
    // still shows the ends it was made with. The comparison is exact, because turning has to swap
    // the two values and not work them out anew.
    EXPECT_TRUE(now == made || now == turned);
  }
  // Notices for another channel, or a channel without a scale, leave it alone.
  fakeDoc->settings.StoreChannelRange(0, 0, 2, up);
  const auto before = shown();
  // Channel 0 has a scale of its own, 7 has no channel in this recording, and 0xFFFFFFFF would be
  // -1 as a signed number; the last two must not be used as an index.
  for (DWORD other : {DWORD(0), DWORD(7), DWORD(0xFFFFFFFF)}) view->OnSettingsChanged(nullptr, &other);
  EXPECT_EQ(shown(), before);
}

TEST_F(ZoomWindow, StaticChildrenDrawOnTheButtonFace) {
  HDC dc = ::GetDC(view->GetHandle());
  // The result of this message is the brush for the control's background. The view also has to set
  // the text background on the DC, or the letters would stand in boxes of another colour.
  const LRESULT brush = view->SendMessage(WM_CTLCOLORSTATIC, WPARAM(dc), 0);
  EXPECT_EQ(HBRUSH(brush), GetSysColorBrush(COLOR_BTNFACE));
  EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
  ::ReleaseDC(view->GetHandle(), dc);
}

TEST_F(ZoomWindow, ARenamedChannelsScaleShowsItsNewName) {
  fakeDoc->titles = {ZEL::String(u"ECG"), ZEL::String(u"Pressure")};
  view->OnChannelNameChanged();
  // A title is used in two ways: bare as the caption of its channel's scale, and followed by " = "
  // as the label of the value readout, here for channel 0.
  EXPECT_EQ(view->DragScaleOf(1)->caption, u"Pressure");
  EXPECT_EQ(view->Controller().GetReadouts().valueLabel, u"ECG = ");
}

TEST_F(ZoomWindow, AnAmplitudeChangeMovesTheScaleWithoutNewPanes) {
  view->OnDisplayMode(1);
  ZoomView::ZoomViewDragScale *scale = view->DragScaleOf(1);
  const ZoomView::ZoomViewChannelDataPane *pane = view->Controller().Panes().Pane(1);
  // The value for the top comes first: 20000 at the pane's upper edge and -4000 at the lower one.
  const double band[2] = {20000, -4000};
  fakeDoc->selection->AssignChannelRange(1, band);
  view->OnSelectionChanged();
  // The pointers were taken before the change and are used again below, so the view has to update
  // the scale and the pane in place and not replace them.
  EXPECT_EQ(view->DragScaleOf(1), scale);
  EXPECT_EQ(view->Controller().Panes().Pane(1), pane);
  double top = 0, bottom = 0;
  scale->GetDisplayRange(top, bottom);
  EXPECT_NEAR(top, 20000, 1e-6);
  EXPECT_NEAR(bottom, -4000, 1e-6);
  EXPECT_NEAR(pane->ValueToY(20000), pane->rect.top, 1);
}

TEST_F(ZoomWindow, TheReadoutsEmptyWhenTheMouseLeaves) {
  Repaint();
  const RECT area = view->Controller().GetGeometry().tracking;
  const POINT in{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  qv::testing::MouseAt(qv::win::MouseEvent::Move, view->GetHandle(), in);
  qv::testing::PumpUntilIdle();
  POINT at{};
  ASSERT_TRUE(view->TrackingCursor(at));
  ASSERT_FALSE(view->Toolbar()->TextOf(ZoomView::kTimeReadout).empty());
  // The mouse goes to the frame beyond the view: at idle the cursor and readouts go.
  qv::testing::MouseAt(qv::win::MouseEvent::Move, frame->GetHandle(), {650, 450});
  // The point lies beyond the view's 600 by 400 pixels, so the move goes to the frame and the view
  // gets no mouse message of its own for it.
  qv::testing::PumpUntilIdle();
  // The idle step is run by hand, so that the check does not depend on the pump having reached it.
  view->IdleAction(0);
  EXPECT_FALSE(view->TrackingCursor(at));
  EXPECT_TRUE(view->Toolbar()->TextOf(ZoomView::kTimeReadout).empty());
  EXPECT_TRUE(view->Toolbar()->TextOf(ZoomView::kValueReadout).empty());
  EXPECT_EQ(qv::testing::SurfacePixel(view->GetHandle(), {in.x, view->Controller().Panes().Pane(0)->ValueToY(16000) - 5}),
            GetSysColor(COLOR_WINDOW));
}

TEST_F(ZoomWindow, TheStoredDisplayModeComesBackWithTheSettings) {
  // This is a reference to the settings' own pointer, not a copy: the registrar created through it
  // becomes the store that the view reads, and the Release at the end empties that pointer again.
  CComPtr<ISettingsRegistrar> &store = fakeDoc->settings.store;
  ASSERT_EQ(VEK::GetClassRegistry()->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar,
                                                    IID_ISettingsRegistrar,
                                                    reinterpret_cast<void **>(&store.p)),
            S_OK);
  view->OnRestoreSettings();  // nothing stored: the mode stays
  EXPECT_EQ(view->Controller().DisplayMode(), ZoomView::Mode::Overlay);
  // The document keeps the stacked-mode message the button sent.
  view->EvCommand(ZoomView::kStackedMode, nullptr, 0);
  ASSERT_EQ(target.messages.size(), 1u);
  CComPtr<ISettingsRegistrarKey> key;
  // The message is filed under the id of the mode message. OnRestoreSettings has to look under the
  // same id, or the view would stay in overlay.
  ASSERT_EQ(VEK::CreateKey(&key.p, ZoomView::kDisplayModeMessage), S_OK);
  ASSERT_EQ(store->Store(key, target.messages[0]), S_OK);
  view->OnRestoreSettings();
  EXPECT_EQ(view->Controller().DisplayMode(), ZoomView::Mode::Stacked);
  EXPECT_TRUE(view->Toolbar()->ButtonDown(ZoomView::kStackedMode));
  store.Release();
}

// Draws a band per shown channel, as tall as its weight, in the channel's colour.
class PictureHook final : public TrevoLib::PrintoutHook {
 public:
  explicit PictureHook(TrevoDisplayInfo &settings) : settings(settings) {}
  bool Print(const TrevoLib::ViewPrintout &) override { return false; }
  HDC ReferenceDC() override { return nullptr; }
  bool Render(const TrevoLib::ViewPrintout &p, HDC dc, const RECT &rect) override {
    rendered = rect;
    ++renders;
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Kept as a double so that the cuts to whole rows do not add up: three weights of 1/3 on 100
    // rows start their bands at 0, 33 and 66. Each band ends on the row where the next begins, so
    // no gap is left.
    double top = rect.top;
    for (size_t k = 0; k < p.visible.size(); ++k) {
      // A hidden channel is passed over without moving top, so it leaves no empty stripe.
      if (!p.visible[k]) continue;
      const double height = p.weights[k] * (rect.bottom - rect.top);
      const RECT band{rect.left, LONG(top), rect.right, LONG(top + height)};
      HBRUSH brush = CreateSolidBrush(settings.ChannelInfo(UINT(k)).colour);
      FillRect(dc, &band, brush);
      DeleteObject(brush);
      top += height;
    }
    return true;
  }
  TrevoDisplayInfo &settings;
  RECT rendered{};
  int renders = 0;
};

TEST_F(ZoomWindow, CopyPutsBothMetafilesOnTheClipboard) {
  // No hook: the clipboard keeps what it held.
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Emptied first, so that a metafile found after the copy could not be one left over from before.
  EmptyClipboard();
  CloseClipboard();
  view->OnCopy();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));

  PictureHook hook(fakeDoc->settings);
  TrevoLib::SetPrintoutHook(&hook);
  // The hook supplies the drawing; with it in place the same call that did nothing above answers 0
  // and fills the clipboard.
  EXPECT_EQ(view->OnCopy(), 0);
  TrevoLib::SetPrintoutHook(nullptr);
  const RECT area = view->Controller().GetGeometry().paneArea;
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  // The expected frame is worked out by PictureFrame from the pane area and a screen DC. The
  // checks below therefore show that both metafiles carry that frame, not that the conversion
  // itself is right.
  const RECT frame = ZoomView::PictureFrame(screen, area.right - area.left, area.bottom - area.top);
  DeleteDC(screen);
  ASSERT_TRUE(OpenClipboard(view->GetHandle()));
  // Handles taken from the clipboard remain its property, so they are read while it is open and
  // are not deleted here.
  auto emf = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
  HGLOBAL pictBlock = GetClipboardData(CF_METAFILEPICT);
  ASSERT_NE(emf, nullptr);
  ASSERT_NE(pictBlock, nullptr);
  ENHMETAHEADER header{};
  GetEnhMetaFileHeader(emf, sizeof header, &header);
  EXPECT_EQ(header.rclFrame.right, frame.right);
  EXPECT_EQ(header.rclFrame.bottom, frame.bottom);
  // Played back by the layer: the two channels' bands, one above the other.
  const int w = 120, h = 80;
  std::vector<uint32_t> px;
  ASSERT_TRUE(qv::gdi::RenderEnhMetaFile(emf, w, h, px));
  auto rgb = [&](int x, int y) {
    // The pixels are 0x00RRGGBB, row after row, while RGB puts red into the lowest byte:
    // 0x00C81E0A comes out as 0x000A1EC8.
    const uint32_t p = px[size_t(y * w + x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  };
  // Rows 20 and 60 of 80 fall into the middle of the upper and the lower band when both channels
  // have the same weight.
  EXPECT_EQ(rgb(w / 2, h / 4), fakeDoc->settings.ChannelInfo(0).colour);
  EXPECT_EQ(rgb(w / 2, 3 * h / 4), fakeDoc->settings.ChannelInfo(1).colour);
  // The Windows metafile beside it, in MM_ANISOTROPIC with the frame's extents.
  const auto *pict = static_cast<const METAFILEPICT *>(GlobalLock(pictBlock));
  ASSERT_NE(pict, nullptr);
  EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
  EXPECT_EQ(pict->xExt, frame.right);
  EXPECT_EQ(pict->yExt, frame.bottom);
  // With a null buffer the function returns the size, and the second call fills the bytes. Both
  // have to come before GlobalUnlock, because pict points into the locked block.
  std::vector<uint8_t> wmf(GetMetaFileBitsEx(pict->hMF, 0, nullptr));
  GetMetaFileBitsEx(pict->hMF, UINT(wmf.size()), wmf.data());
  GlobalUnlock(pictBlock);
  std::vector<uint8_t> emfBytes(GetEnhMetaFileBits(emf, 0, nullptr));
  // The bytes are copied out before CloseClipboard, since the clipboard owns emf and its contents
  // may be replaced once it is closed.
  GetEnhMetaFileBits(emf, UINT(emfBytes.size()), emfBytes.data());
  CloseClipboard();
  ASSERT_FALSE(wmf.empty());

  // Outside readers, when installed.
  const std::string dir = ::testing::TempDir();
  // The shell prints a path when the tool is there and nothing otherwise, so on a machine without
  // it this part is left out and the test can still pass.
  if (!qv::testing::RunShell("command -v wmf2svg").empty()) {
    const std::string path = dir + "/zoom-copy.wmf";
    ASSERT_TRUE(qv::gdi::WriteFileBytes(path, wmf));
    const std::string svg = qv::testing::RunShell("wmf2svg --inline -o /dev/stdout '" + path + "' 2>&1");
    EXPECT_NE(svg.find("<svg"), std::string::npos) << svg.substr(0, 300);
    std::remove(path.c_str());
  }
#ifdef QV_HAVE_UEMF
  {
    // libuemf reads every record of the copied picture.
    const char *bytes = reinterpret_cast<const char *>(emfBytes.data());
    const char *limit = bytes + emfBytes.size();
    size_t off = 0;
    DWORD records = 0;
    while (off < emfBytes.size()) {
      uint32_t size = 0, type = 0;
      // The size is checked against the bytes that are left before the record itself is looked
      // into, and that size is also the step to the next record.
      ASSERT_TRUE(U_emf_record_sizeok(bytes + off, limit, &size, &type, 1)) << "at " << off;
      ASSERT_TRUE(U_emf_record_safe(bytes + off)) << "record type " << type;
      ++records;
      off += size;
      // The end record stops the walk, so the comparison after the loop shows whether bytes follow
      // it.
      if (type == U_EMR_EOF) break;
    }
    EXPECT_EQ(off, emfBytes.size());
    // header was filled as a local copy while the clipboard was open, so it can still be read
    // here.
    EXPECT_EQ(records, header.nRecords);
  }
#endif
  if (!qv::testing::RunShell("command -v inkscape").empty()) {
    const std::string path = dir + "/zoom-copy.emf", png = dir + "/zoom-copy.png";
    ASSERT_TRUE(qv::gdi::WriteFileBytes(path, emfBytes));
    // Starts at a value that is not success, so a run that does not report an exit code fails the
    // check.
    int rc = -1;
    qv::testing::RunShell("inkscape '" + path + "' --export-type=png --export-filename='" + png +
                              "' 2>&1",
                          &rc);
    EXPECT_EQ(rc, 0);
    std::remove(path.c_str());
    std::remove(png.c_str());
  }
}

TEST_F(ZoomWindow, CopyWithTheClipboardBusySaysSoAndKeepsIt) {
  std::vector<std::u16string> asked;
  // The service answers in place of the message box and keeps its text, so no box waits for a
  // click.
  qv::win::SetMessageBoxService([&](const qv::win::MessageBoxRequest &r) {
    asked.push_back(r.text);
    return IDOK;
  });
  PictureHook hook(fakeDoc->settings);
  TrevoLib::SetPrintoutHook(&hook);
  // Windows lets one window at a time hold the clipboard open, so the view's attempt has to fail
  // until the CloseClipboard below.
  ASSERT_TRUE(OpenClipboard(frame->GetHandle()));  // another window holds it open
  EmptyClipboard();
  view->OnCopy();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
  CloseClipboard();
  TrevoLib::SetPrintoutHook(nullptr);
  // The service refers to asked, a local of this test, so it is taken out before the test ends.
  qv::win::SetMessageBoxService(nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], u"Unable to copy to clipboard at present");
  // Without panes nothing is drawn at all.
  fakeDoc->selection->DeselectChannel(0);
  fakeDoc->selection->DeselectChannel(1);
  view->OnSelectionChanged();
  TrevoLib::SetPrintoutHook(&hook);
  // The counter runs on from the copy above, so the number before the call is kept and compared,
  // and not 0.
  const int before = hook.renders;
  view->OnCopy();
  TrevoLib::SetPrintoutHook(nullptr);
  EXPECT_EQ(hook.renders, before);
}

using datatesting::Wave;

// Three channels of waves, drawn and compared with reference pictures.
class ZoomPictures : public ZoomWindow {
 protected:
  std::vector<std::vector<float>> Samples() override {
    // The stored pictures were drawn from these waves, so a change to one of the numbers also
    // calls for new pictures.
    return {Wave(4000, 900, 20000, 0), Wave(4000, 300, 12000, 1), Wave(4000, 1700, 26000, 2)};
  }
  // Gives an empty string when the window matches the picture of that name; otherwise the text
  // says what is wrong, and the caller's EXPECT_EQ prints it.
  std::string Compare(const std::string &name) {
    Repaint();
    return qv::testing::CompareSurfaceWithReference(
        view->GetHandle(), std::string(QV_ZOOMVIEW_DATA) + "/" + name + ".png", "qv-zoom-" + name);
  }
  // A band dragged with the mouse from a to b, applied by the document as it was sent.
  void ZoomBy(POINT a, POINT b) {
    CComPtr<IAutoTrevoSelection> zoom = DragBand(a, b);
    // An ASSERT can stand here because the function returns void. It leaves ZoomBy but not the
    // test, which then goes on with the view not zoomed.
    ASSERT_TRUE(zoom);
    fakeDoc->selection->CopyFrom(zoom);
    view->OnSelectionChanged();
  }
};

// The view's window procedure while a test pictures its popup menu: at the menu loop's first
// idle the menu window is compared with the reference, and the menu closes unchosen.
WNDPROC g_viewProc = nullptr;
// The picture still to be compared. It is emptied at the first idle of the menu, so that later
// idle messages go through to the view.
std::string g_menuPicture;
std::string g_menuResult;
LRESULT PictureTheMenu(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  // The menu runs its own message loop, and this message is where the test gets control inside it.
  // For MSGF_MENU the lParam is the handle of the menu window.
  if (message == WM_ENTERIDLE && wp == WPARAM(MSGF_MENU) && !g_menuPicture.empty()) {
    g_menuResult = qv::testing::CompareSurfaceWithReference(
        reinterpret_cast<HWND>(lp), std::string(QV_ZOOMVIEW_DATA) + "/" + g_menuPicture + ".png",
        "qv-zoom-" + g_menuPicture);
    g_menuPicture.clear();
    EndMenu();
    return 0;
  }
  // CallWindowProcW is used because the value that SetWindowLongPtrW returned need not be a plain
  // function address.
  return CallWindowProcW(g_viewProc, window, message, wp, lp);
}

TEST_F(ZoomPictures, TheRightClickShowsThePaneMenu) {
  view->OnDisplayMode(1);
  Repaint();
  HWND window = view->GetHandle();
  g_viewProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PictureTheMenu)));
  const RECT pane = view->Controller().Panes().Pane(1)->rect;
  const POINT at{pane.left + 80, pane.top + 10};
  // showMenu is not set in this test, so a real popup menu opens and PictureTheMenu has to close
  // it.
  g_menuPicture = "pane-menu";
  // Set to a failure text beforehand: if the procedure never sees the menu idle, the comparison
  // with the empty string fails and prints this reason.
  g_menuResult = "no menu was shown";
  target.messages.clear();
  qv::testing::MouseAt(qv::win::MouseEvent::RightDown, window, at);
  qv::testing::MouseAt(qv::win::MouseEvent::RightUp, window, at);
  qv::testing::PumpUntilIdle();
  // The view's own procedure goes back before the checks, and so before the fixture tears the
  // window down.
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_viewProc));
  EXPECT_EQ(g_menuResult, "");
  EXPECT_TRUE(target.messages.empty());  // closed without a command
}

TEST_F(ZoomPictures, BothModesWithThreeChannels) {
  EXPECT_EQ(Compare("overlay3"), "");
  view->OnDisplayMode(1);
  EXPECT_EQ(Compare("stacked3"), "");
}

TEST_F(ZoomPictures, RubberBandsInBothModes) {
  const RECT panes = view->Controller().GetGeometry().panes;
  ZoomBy({panes.left + 100, panes.top + 40}, {panes.left + 260, panes.bottom - 60});
  EXPECT_EQ(Compare("zoomed-overlay"), "");
  view->OnDisplayMode(1);
  // Read after the change of mode, because a pane has another rectangle when the panes are
  // stacked.
  const RECT middle = view->Controller().Panes().Pane(1)->rect;
  // This drag runs from right to left, so it also covers a band whose start lies to the right of
  // its end.
  ZoomBy({middle.right - 40, middle.top + 5}, {middle.left + 60, middle.bottom - 5});
  EXPECT_EQ(Compare("zoomed-stacked"), "");
}

DWORD FlagsOf(IMessage *m) {
  DWORD flags = 0;
  m->GetFlags(&flags);
  return flags;
}

TEST_F(ZoomPictures, TheMarkerDraggedFromHomeOntoAPaneAndBack) {
  using qv::win::MouseEvent;
  HWND home = view->Home()->GetHandle();
  HWND window = view->GetHandle();
  const RECT pane = view->Controller().Panes().Pane(2)->rect;
  const POINT onPane{pane.left + 200, (pane.top + pane.bottom) / 2};
  // The point is the middle of the 20 by 24 home window. EvLButtonDown starts a drag without
  // looking at the point, so the exact place does not matter.
  qv::testing::MouseAt(MouseEvent::LeftDown, home, {10, 12});
  // Aimed at the view, but the home window has held the capture since BeginDrag and gets the move
  // and the release. TargetAt then finds the view again from the screen point.
  qv::testing::MouseAt(MouseEvent::Move, window, onPane);
  qv::testing::MouseAt(MouseEvent::LeftUp, window, onPane);
  qv::testing::PumpUntilIdle();
  // The first is the home message that Start sends, the second the placed marker that Drop sends.
  ASSERT_EQ(target.messages.size(), 2u);
  auto *start = dynamic_cast<MarkerMessage *>(target.messages[0].p);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(FlagsOf(target.messages[0]), 0x21u);  // home, not recorded
  auto *placed = dynamic_cast<TrevoClient::MarkerMessage2 *>(target.messages[1].p);
  ASSERT_NE(placed, nullptr);
  // In overlay the panes share one area, so the point alone does not tell the channel and the
  // active one is expected.
  EXPECT_EQ(placed->channel, view->Controller().ActiveChannel());
  EXPECT_EQ(placed->active, 1);
  // The document places it; the view draws it on its channel's trace.
  fakeDoc->marker.position =
      (ULONGLONG(DWORD(placed->blockIndex)) << 32) | DWORD(placed->blockOffset);
  fakeDoc->marker.channel = placed->channel;
  fakeDoc->marker.valid = 1;
  view->OnMarkerChanged();
  EXPECT_EQ(Compare("marker-on-pane"), "");

  // Back: a press on the drawn marker, released over the home window.
  POINT tip{};
  ASSERT_TRUE(view->MarkerTip(tip));
  target.messages.clear();
  // The pin stands on its tip and widens upwards, so a point 3 pixels above the tip lies on the
  // marker itself.
  qv::testing::MouseAt(MouseEvent::LeftDown, window, {tip.x, tip.y - 3});
  qv::testing::MouseAt(MouseEvent::Move, home, {10, 12});
  qv::testing::MouseAt(MouseEvent::LeftUp, home, {10, 12});
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(target.messages.size(), 2u);
  EXPECT_EQ(FlagsOf(target.messages[0]), 0x21u);
  ASSERT_NE(dynamic_cast<MarkerMessage *>(target.messages[1].p), nullptr);
  // A release over the home window goes through SendHome with its default flags, 0x20, while the
  // start of the drag adds 1 and gives 0x21.
  EXPECT_EQ(FlagsOf(target.messages[1]), 0x20u);
  EXPECT_EQ(dynamic_cast<MarkerMessage *>(target.messages[1].p)->active, 0);
  fakeDoc->marker.valid = 0;
  view->OnMarkerChanged();
  EXPECT_EQ(Compare("marker-home"), "");
}

TEST_F(ZoomPictures, AScaleDraggedWithTheMouseSendsTheChannelsBand) {
  using qv::win::MouseEvent;
  view->OnDisplayMode(1);
  ZoomView::ZoomViewDragScale *scale = view->DragScaleOf(1);
  ASSERT_NE(scale, nullptr);
  const ZoomView::ZoomViewChannelDataPane *pane = view->Controller().Panes().Pane(1);
  Repaint();  // the scale has its ticks
  // A drag at the ticks, below the middle: the lower end follows the mouse.
  const RECT r = scale->clientRect;
  // Three pixels in from the right edge and three quarters of the way down: on a scale 200 pixels
  // high with its top at 0 this is row 150.
  const POINT from{r.right - 3, r.top + 3 * (r.bottom - r.top) / 4};
  const POINT to{from.x, from.y + 25};
  // Checks the premise of the test: a press outside the zones would start no drag, and the failed
  // count below would not say why.
  ASSERT_NE(scale->HitTest(from), DragScale::kNoZone);
  target.messages.clear();
  qv::testing::MouseAt(MouseEvent::LeftDown, scale->GetHandle(), from);
  qv::testing::MouseAt(MouseEvent::Move, scale->GetHandle(), {from.x, from.y + 10});
  qv::testing::MouseAt(MouseEvent::Move, scale->GetHandle(), to);
  qv::testing::MouseAt(MouseEvent::LeftUp, scale->GetHandle(), to);
  qv::testing::PumpUntilIdle();
  // The mouse moved twice, and yet the whole drag has to come out as one message.
  ASSERT_EQ(target.messages.size(), 1u);
  EXPECT_EQ(FlagsOf(target.messages[0]), 0x100020u);
  CComPtr<IAutoTrevoSelection> sent;
  ASSERT_EQ(target.messages[0]->QueryInterface(IID_IAutoTrevoSelection,
                                               reinterpret_cast<void **>(&sent)),
            S_OK);
  double band[2] = {0, 0}, other[2] = {0, 0};
  sent->QueryChannelRange(1, band);
  sent->QueryChannelRange(0, other);
  EXPECT_NEAR(band[0], 32000, 1e-6);  // the top stays
  EXPECT_GT(band[1], -32000);         // the scale was dragged down: the band shrinks
  // Channel 0 was not dragged, so its lower end must be untouched; that is why this comparison is
  // exact, unlike the one for the band's top.
  EXPECT_EQ(other[1], -32000);
  // The document applies it: the same panes, redrawn with the new band.
  fakeDoc->selection->CopyFrom(sent);
  view->OnSelectionChanged();
  EXPECT_EQ(view->Controller().Panes().Pane(1), pane);
  EXPECT_EQ(view->DragScaleOf(1), scale);
  EXPECT_EQ(Compare("scale-dragged"), "");
}

TEST_F(ZoomPictures, ADragCancelledByTheRightButtonSendsNothingMore) {
  using qv::win::MouseEvent;
  HWND home = view->Home()->GetHandle();
  qv::testing::MouseAt(MouseEvent::LeftDown, home, {10, 12});
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(view->Home()->Dragging());
  // The right button ends the drag first, so the release that follows finds none running and
  // EvLButtonUp returns before it can drop anything.
  qv::testing::MouseAt(MouseEvent::RightDown, home, {10, 12});
  qv::testing::MouseAt(MouseEvent::LeftUp, home, {10, 12});
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(view->Home()->Dragging());
  EXPECT_EQ(target.messages.size(), 1u);  // the start's home message only
}

}  // namespace

// A painter whose comments are hit within 3 pixels of their line, on a DC that still works,
// and whose popups are counted while they are held.
class CountingPainter final : public CommentPainter {
 public:
  class Popup final : public qv::HeapObject<ICommentPopupWindow> {
   public:
    // The count rises here and falls in the destructor, so live tells how many popups still exist.
    // The reference leads into the painter, which therefore has to outlive its popups.
    explicit Popup(int &live) : m_live(live) { ++m_live; }
    ~Popup() override { --m_live; }
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return qv::QueryInterfaceList<ICommentPopupWindow>(this, iid, out);
    }
    STDMETHODIMP GetComment(ITrevoComment **) override { return E_NOTIMPL; }
    STDMETHODIMP Redraw() override { return S_OK; }

   private:
    int &m_live;
  };
  HRESULT DrawComment(ZELTrevoComment &, HDC, HDC, const CommentDrawRequest &,
                      CommentDrawResult *) override {
    return S_OK;
  }
  // GetDeviceCaps gives 0 for a handle that is no longer a DC, so asking with a released one
  // counts as a miss. For a line at x = 100 the points from 97 to 103 hit.
  HRESULT HitTestComment(ZELTrevoComment &, HDC dc, const CommentDrawRequest &r, POINT p,
                         INT32 *where) override {
    *where = GetDeviceCaps(dc, LOGPIXELSX) > 0 && std::abs(p.x - r.x) <= 3 ? 4 : 0;
    return *where ? S_OK : S_FALSE;
  }
  HRESULT DrawEvent(EventCommentBase &, HDC, HDC, const CommentDrawRequest &) override {
    return S_OK;
  }
  void CalcMarkRect(EventCommentBase &, HDC, HDC, const CommentDrawRequest &, RECT *) override {}
  HRESULT LabelRect(ZELTrevoComment &, HWND, const CommentDrawRequest &r, RECT *rect) override {
    *rect = RECT{r.x - 5, r.bottom - 10, r.x + 5, r.bottom};
    return S_OK;
  }
  HRESULT MarkRect(EventCommentBase &, HWND, const CommentDrawRequest &, RECT *) override {
    return E_NOTIMPL;
  }
  HRESULT FlashComment(ZELTrevoComment &, HWND, const CommentDrawRequest &, DWORD) override {
    return S_OK;
  }
  HRESULT FlashEvent(EventCommentBase &, HWND, const CommentDrawRequest &, DWORD) override {
    return S_OK;
  }
  HRESULT OpenPopup(TrevoCommentBase &, HWND, IZELString *, const RECT &,
                    ICommentPopupWindow **popup) override {
    // opened does not fall again, unlike live: after one popup has come and gone they stand at 1
    // and 0.
    ++opened;
    *popup = new Popup(live);
    return S_OK;
  }
  HRESULT Animate(HWND, DWORD, const RECT &, const RECT &, DWORD) override { return S_OK; }
  int live = 0;
  int opened = 0;
};

TEST_F(ZoomWindow, HoldingTheButtonOnACommentHoldsItsPopupUntilTheRelease) {
  CountingPainter painter;
  // The painter is installed for the whole process, so the former one is kept and put back at the
  // end; this one is a local and must not stay in use.
  CommentPainter *was = SetCommentPainter(&painter);
  CComPtr<ITrevoComment> c(new ZELTrevoComment(ZEL::String(u"note"), 1, ZELData::BlockPos(0, 300),
                                               0, CommentFlags::kOrdinary));
  ITrevoComment *list[1] = {c};
  fakeDoc->data->AddNewComments(1, list);
  Repaint();
  const LONG left = view->Controller().GetGeometry().timeStrip.left;
  const LONG x = left + LONG(view->Controller().Layout().PositionToX({0, 300}) + 0.5);
  const RECT pane = view->Controller().Panes().Pane(1)->rect;
  const POINT at{x, (pane.top + pane.bottom) / 2};
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, view->GetHandle(), at);
  // The button is still down at this point, so the two counts below describe the popup while it is
  // being held.
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(painter.opened, 1);
  EXPECT_EQ(painter.live, 1);  // held by the view while the button is down
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, view->GetHandle(), at);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(painter.live, 0);  // the release lets it go
  SetCommentPainter(was);
}

// A view takes the comment editor installed when it is made and runs it on its own window.
TEST_F(ZoomWindow, NewViewsEditCommentsInTheInstalledEditor) {
  EXPECT_FALSE(view->editComment) << "none was installed when the first view was made";
  HWND seen = nullptr;
  TrevoZoomView::SetDefaultCommentEditor([&](HWND parent, std::u16string &text) {
    seen = parent;
    text += u" edited";
    return true;
  });
  auto *second = new TrevoZoomView(frame, nullptr, nullptr, &doc);
  // Taken back at once, which also shows that the second view kept the editor it found when it was
  // made. The function refers to seen, a local, so it must not stay installed.
  TrevoZoomView::SetDefaultCommentEditor(nullptr);
  second->Attr.W = 100;
  second->Attr.H = 100;
  ASSERT_TRUE(second->Create());
  std::u16string text = u"note";
  ASSERT_TRUE(second->editComment);
  EXPECT_TRUE(second->editComment(text));
  EXPECT_EQ(text, u"note edited");
  EXPECT_EQ(seen, second->GetHandle());
}

// The right-click on one of two comments on a channel opens the comment menu, and its items
// act on the comment hit, through the document's undo history, and leave the other alone.
TEST_F(ZoomWindow, TheCommentMenuActsOnTheCommentHit) {
  CountingPainter painter;
  CommentPainter *was = SetCommentPainter(&painter);
  const DWORD flags = CommentFlags::kOrdinary | ZoomView::kCommentHasMenu;
  CComPtr<ITrevoComment> kept(
      new ZELTrevoComment(ZEL::String(u"kept"), 1, ZELData::BlockPos(0, 300), 0, flags));
  CComPtr<ITrevoComment> hit(
      new ZELTrevoComment(ZEL::String(u"hit"), 1, ZELData::BlockPos(0, 600), 0, flags));
  ITrevoComment *list[2] = {kept, hit};
  fakeDoc->data->AddNewComments(2, list);
  view->editComment = [](std::u16string &text) {
    text += u" edited";
    return true;
  };
  Repaint();
  const LONG left = view->Controller().GetGeometry().timeStrip.left;
  const LONG x = left + LONG(view->Controller().Layout().PositionToX({0, 600}) + 0.5);
  const RECT pane = view->Controller().Panes().Pane(1)->rect;
  const POINT at{x, (pane.top + pane.bottom) / 2};
  // The text of the comment at tick, or "none" when the channel has none there.
  auto textAt = [&](LONG tick) -> std::u16string {
    CComPtr<ITrevoComment> found;
    // The search runs from tick to tick + 1, so the comment at 300 cannot be taken for the one at
    // 600.
    if (fakeDoc->data->FindComment(ZELData::BlockPos(0, tick), ZELData::BlockPos(0, tick + 1), 1,
                                   0, &found.p) != S_OK ||
        !found)
      return u"none";
    ZEL::String text;
    ULONGLONG where = 0;
    INT32 on = 0, number = 0;
    found->GetComment(&where, &on, &number, ZEL::String::OutParam(text));
    return text.c_str();
  };
  struct Case {
    UINT item;
    std::u16string hitAfter;
  };
  // The order matters, since both rounds work on the same data: the comment is edited first and
  // deleted second, so tick 600 reads "hit edited" and then "none".
  for (const Case &c : {Case{ZoomView::kEditComment, u"hit edited"},
                        Case{ZoomView::kDeleteComment, u"none"}}) {
    // Adds the menu item's id to a failure in this round; without it the two rounds would look
    // alike in the report.
    SCOPED_TRACE(c.item);
    std::vector<std::u16string> items;
    view->showMenu = [&](HMENU menu, POINT) -> UINT {
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        WCHAR text[64] = {};
        GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
        items.emplace_back(text);
      }
      return c.item;
    };
    qv::testing::MouseAt(qv::win::MouseEvent::RightDown, view->GetHandle(), at);
    qv::testing::MouseAt(qv::win::MouseEvent::RightUp, view->GetHandle(), at);
    qv::testing::PumpUntilIdle();
    ASSERT_EQ(items.size(), 3u);  // the comment menu, not the pane's
    EXPECT_EQ(items[1], u"&Delete Comment...");
    // The comment is looked up again by its place, so the check reads what the recording holds and
    // not what the pointer hit still refers to.
    EXPECT_EQ(textAt(600), c.hitAfter);
    EXPECT_EQ(textAt(300), u"kept");
  }
  SetCommentPainter(was);
}
