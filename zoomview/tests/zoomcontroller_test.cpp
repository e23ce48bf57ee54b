/*
 * Drives a ZoomViewController through its public calls and checks what it shows and what it asks
 * of its surroundings. A fake host hands it record data and a selection and logs each message,
 * selection, marker, comment action and invalidation, so most tests follow one path: change the
 * host or send an input, then compare the log and the panes. The controller does not watch the
 * host; after editing the shared selection a test has to call SelectionChanged before the view
 * follows. Logs grow for the life of a view, so tests clear them, take a count beforehand or build
 * a new view between cases. Smaller groups check readout texts, marker dragging and menu choice
 * with little or no view around them.
 */
#include "zoomview/zoomcontroller.h"

#include <gtest/gtest.h>

#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/settings/displayinfo.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "messages/selection/selectionmessage.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"
#include "platform/win/keys.h"
#include "views/comments/commentsgrid.h"
#include "zoomview/tests/multirecording.h"

namespace {

using namespace ZoomView;

// A channel filled with this value gets no pane but still counts as a channel: {1, kNo, 2} gives
// three channels and panes for channels 0 and 2 only.
constexpr float kNo = std::numeric_limits<float>::quiet_NaN();

using zoomtest::MakeData;

// One message as the controller sent it. The arguments are copied, so a test can read them long
// after the call has returned.
struct Sent {
  DWORD id, flags;
  std::vector<LONG> arguments;
};

class FakeHost final : public ZoomViewHost {
 public:
  // The data holds 1000 ticks in which channel i has the value values[i], and the selection covers
  // ticks 0 to 999 of block 0. Half way across a full view is therefore about tick 500, which many
  // expectations below rely on.
  FakeHost(const std::vector<float> &values, LONG channels)
      : data(MakeData(1000, values)), channels(channels) {
    // Attach takes over the reference that Create returns; a plain assignment would add a second
    // one and leak the object.
    selection.Attach(SelectionMessage2::Create(0x20));
    const TickPosition start{0, 0}, end{999, 0};
    selection->SelectAllAndSetRange(channels, &start, &end);
  }
  // The host owns the reference to the data that MakeData returned, and this gives it back.
  ~FakeHost() { data->Release(); }
  // The caller receives a reference of its own, hence the AddRef before the raw pointer goes out.
  // The object is the host's own selection and not a copy, so tests can edit it in place and then
  // notify the view.
  IAutoTrevoSelection *CurrentSelection() override {
    if (selection) selection.p->AddRef();
    return selection;
  }
  // Lent without an added reference, unlike the selection above: the data lives as long as the
  // host.
  IRecordData *RecordDataOf(const DataSpaceId &) override { return data; }
  LONG ChannelCount() override { return channels; }
  void Send(DWORD id, DWORD flags, const std::vector<LONG> &arguments) override {
    sent.push_back({id, flags, arguments});
  }
  // Storing the pointer in a CComPtr adds a reference, so a test can still query the selection
  // after the controller has let go of it.
  void SendSelection(IAutoTrevoSelection *s) override { selections.emplace_back(s); }
  bool CanGoBack() override { return back; }
  bool CanGoForward() override { return forward; }
  TMarkerInfo Marker() override { return marker; }
  bool StoredDisplayMode(DWORD &mode) override {
    mode = storedMode;
    return hasStoredMode;
  }
  void Invalidate(const RECT *) override { ++invalidations; }
  // Names count from 1: channel 0 is Ch1 and channel 2 is Ch3. The number is a single character,
  // so only channels 0 to 8 give a digit.
  std::u16string ChannelName(LONG channel) override {
    return u"Ch" + std::u16string(1, char16_t(u'1' + channel));
  }
  std::u16string ViewTitle() override { return u"Zoom"; }
  // Fills the text even when it returns false. A readout that ignored the result would show +0.5 s
  // where the tests expect the not in block text.
  bool FormatMarkerTime(ULONGLONG, std::u16string &text) override {
    text = u"+0.5 s";
    return markerInBlock;
  }
  void SetMarker(LONG channel, ULONGLONG position, const DataSpaceId &) override {
    markers.push_back({channel, position});
  }
  void DeleteComment(ITrevoComment *c) override { deleted.emplace_back(c); }
  void SetCommentText(ITrevoComment *c, const std::u16string &text) override {
    texts.emplace_back(c, text);
  }
  // Returning false stands for a cancelled dialog and leaves the text as it was passed in.
  bool EditCommentText(std::u16string &text) override {
    if (!editTo) return false;
    text = editTo;
    return true;
  }
  void MoveComment(DWORD flags, ITrevoComment *c, ULONGLONG position) override {
    moves.push_back({flags, CComPtr<ITrevoComment>(c), position});
  }
  // Drawing and erasing arrive as the same call, because inverting a line twice restores it. Tests
  // therefore tell them apart by count and order: one entry for a new line, two for each move, one
  // more when it goes.
  void InvertDragLine(int index, LONG x) override { lines.push_back({index, x}); }
  // The request is logged before the answer is given, so popups also counts the attempts that
  // popupShows turns down.
  bool ShowCommentPopup(ITrevoComment *c, const CommentDrawRequest &r, ULONGLONG at) override {
    popups.push_back({CComPtr<ITrevoComment>(c), r, at});
    return popupShows;
  }
  void EndCommentPopup() override { ++popupsEnded; }
  void FlashComment(ITrevoComment *c, const CommentDrawRequest &r, DWORD ms) override {
    flashes.push_back({CComPtr<ITrevoComment>(c), r, ms});
  }
  struct Popup {
    CComPtr<ITrevoComment> comment;
    CommentDrawRequest request;
    ULONGLONG position;
  };
  std::vector<Popup> popups;
  std::vector<Popup> flashes;  // the time in place of the position
  bool popupShows = true;
  int popupsEnded = 0;
  struct Move {
    DWORD flags;
    CComPtr<ITrevoComment> comment;
    ULONGLONG position;
  };
  std::vector<Move> moves;
  std::vector<std::pair<int, LONG>> lines;
  std::vector<CComPtr<ITrevoComment>> deleted;
  std::vector<std::pair<CComPtr<ITrevoComment>, std::u16string>> texts;
  const char16_t *editTo = nullptr;  // null: the edit dialog is cancelled
  bool markerInBlock = true;
  std::vector<std::pair<LONG, ULONGLONG>> markers;
  TMarkerInfo marker{kNoPosition, -1, 0, 0, 0, kMainDataKind, 0, 0};

  ZELData::TrevoMemData *data;
  LONG channels;
  CComPtr<IAutoTrevoSelection> selection;
  std::vector<Sent> sent;
  std::vector<CComPtr<IAutoTrevoSelection>> selections;
  bool back = false, forward = false;
  DWORD storedMode = 0;
  bool hasStoredMode = false;
  int invalidations = 0;
};

// A view of 600 by 400 pixels on a recording device context, with its host and settings. The
// controller is given the host, the settings and the context when it is constructed, so it has to
// be declared after all three; members are built in the order of declaration.
struct View {
  View(const std::vector<float> &values, LONG channels)
      : host(values, channels),
        screen(qv::gdi::CreateRecordingDC(800, 600)),
        view(host, &settings, screen, 12, 80) {
    // The size comes first because panes are built to fit it: SelectionChanged then lays them out
    // in a window that already has its geometry.
    view.Resize({0, 0, 600, 400}, 20);
    view.SelectionChanged();
  }
  ~View() { DeleteDC(screen); }
  // A point inside channel's pane (the shared area in overlay mode) at fractions of it.
  POINT At(LONG channel, double fx, double fy) {
    const RECT r = view.Panes().Pane(channel)->rect;
    return {LONG(r.left + fx * (r.right - r.left)), LONG(r.top + fy * (r.bottom - r.top))};
  }
  FakeHost host;
  HDC screen;
  TrevoDisplayInfo settings{8};
  ZoomViewController view;
};

TEST(ZoomController, ShowsTheSelectionAndSkipsUnchangedNotifications) {
  View v({1, kNo, 2}, 3);
  EXPECT_EQ(v.view.Panes().PaneCount(), 2);
  EXPECT_EQ(v.view.ActiveChannel(), 0);
  EXPECT_EQ(v.view.GetReadouts().valueLabel, u"Ch1 = ");
  // One button for each of the three channels, the one without a pane included, and one more.
  EXPECT_EQ(v.view.ButtonCount(), 4);
  const int before = v.host.invalidations;
  ZoomViewChannelDataPane *pane = v.view.Panes().Pane(2);
  v.view.SelectionChanged();  // equal to what is shown
  EXPECT_EQ(v.host.invalidations, before);
  // The same address shows that the pane object was kept and not rebuilt.
  EXPECT_EQ(v.view.Panes().Pane(2), pane);
  // A rebuild fits the span one pixel wider than the area less the scale column and 10; a
  // resize then fits it to the data width.
  const int dataWidth = v.view.GetGeometry().dataWidth;
  EXPECT_EQ(v.view.Layout().Width(), dataWidth + 2);
  v.view.Resize({0, 0, 640, 400}, 20);
  EXPECT_EQ(v.view.Layout().Width(), v.view.GetGeometry().dataWidth);
  // The margins beside the data do not depend on the window's width, so all of the 40 pixels
  // gained, from 600 to 640, go to the data.
  EXPECT_EQ(v.view.GetGeometry().dataWidth, dataWidth + 40);
}

TEST(ZoomController, AmplitudeChangesRescaleWithoutRebuilding) {
  View v({1, 2}, 2);
  ZoomViewChannelDataPane *pane = v.view.Panes().Pane(1);
  const double band[2] = {500, -500};
  // A range is given upper bound first. Only the amplitude changes here, the time span stays as it
  // was.
  v.host.selection->AssignChannelRange(1, band);
  v.view.SelectionChanged();
  // This must hold for the next check to mean anything, as that one reads through the pointer
  // taken before the change.
  EXPECT_EQ(v.view.Panes().Pane(1), pane);
  EXPECT_DOUBLE_EQ(pane->range[0], 500);
  // A new span does rebuild.
  const TickPosition s{100, 0}, e{900, 0};
  v.host.selection->SetRange(&s, &e);
  v.view.SelectionChanged();
  EXPECT_EQ(v.view.Layout().Start().tick, 100);
  EXPECT_EQ(v.view.Panes().PaneCount(), 2);
}

TEST(ZoomController, ModeSwitchesOnlyWhenItChanges) {
  View v({1, 2}, 2);
  int before = v.host.invalidations;
  v.view.OnDisplayMode(0);  // overlay already
  EXPECT_EQ(v.host.invalidations, before);
  // 0 stands for overlay and 1 for stacked, both here and in the stored setting.
  v.view.OnDisplayMode(1);
  EXPECT_EQ(v.view.DisplayMode(), Mode::Stacked);
  EXPECT_GT(v.host.invalidations, before);
  EXPECT_TRUE(v.view.Panes().Pane(0)->scaleShown);
  // Stacked panes follow each other downwards in channel order without overlapping.
  EXPECT_LT(v.view.Panes().Pane(0)->rect.bottom, v.view.Panes().Pane(1)->rect.top);
  // The stored setting wins over whatever is shown.
  v.host.hasStoredMode = true;
  v.host.storedMode = 0;
  v.view.RestoreSettings();
  EXPECT_EQ(v.view.DisplayMode(), Mode::Overlay);
  EXPECT_FALSE(v.view.Panes().Pane(0)->scaleShown);
}

TEST(ZoomController, ChannelButtonsAndTheActiveChannel) {
  View v({1, kNo, 2}, 3);
  // A channel button's command is 5 plus its index: 6 is channel 1 and 8 is index 3, the last of
  // the four buttons. 9 is past the end and is reported as not handled.
  EXPECT_TRUE(v.view.OnCommand(6));  // channel 1 has no pane: sent all the same
  ASSERT_EQ(v.host.sent.size(), 1u);
  EXPECT_EQ(v.host.sent[0].id, kSetCursorChannelMessage);
  EXPECT_EQ(v.host.sent[0].arguments, std::vector<LONG>{1});
  EXPECT_TRUE(v.view.OnCommand(8));  // the fourth button of three channels
  EXPECT_FALSE(v.view.OnCommand(9));
  EXPECT_FALSE(v.view.OnCommand(12345));
  v.view.SetActiveChannel(1);  // ignored: no pane
  EXPECT_EQ(v.view.ActiveChannel(), 0);
  v.view.SetActiveChannel(2);
  EXPECT_EQ(v.view.ActiveChannel(), 2);
  EXPECT_EQ(v.view.GetReadouts().valueLabel, u"Ch3 = ");
}

// A true result means that the command was recognised, not that something was sent: four commands
// are accepted here, but the undo leaves no message, so three are logged.
TEST(ZoomController, ToolbarCommandsSendTheirMessages) {
  View v({1}, 1);
  EXPECT_TRUE(v.view.OnCommand(kOverlayMode));  // the current mode: sent all the same
  EXPECT_TRUE(v.view.OnCommand(kStackedMode));
  EXPECT_TRUE(v.view.OnCommand(kUndoSelection));  // the history cannot go back: nothing
  v.host.forward = true;
  EXPECT_TRUE(v.view.OnCommand(kRedoSelection));
  ASSERT_EQ(v.host.sent.size(), 3u);
  EXPECT_EQ(v.host.sent[0].id, kDisplayModeMessage);
  EXPECT_EQ(v.host.sent[0].flags, 0x20u);
  EXPECT_EQ(v.host.sent[0].arguments, std::vector<LONG>{0});
  EXPECT_EQ(v.host.sent[1].arguments, std::vector<LONG>{1});
  EXPECT_EQ(v.host.sent[2].id, VEKIds::NextSelection);
  EXPECT_EQ(v.view.DisplayMode(), Mode::Overlay);  // the view changes only on the message
}

// A drag counts as a zoom only beyond 5 pixels. The move by 3 and 4 covers exactly sqrt(9 + 16) =
// 5, so it is still a click and sends no selection.
TEST(ZoomController, AShortClickOnlyPicksTheChannel) {
  View v({16000, -16000}, 2);
  // Channel 1 is constant at -16000, which lies (32000 + 16000) / 64000 = 0.75 down the shared
  // area, while channel 0 at 16000 lies a quarter down. In overlay mode the channel is picked by
  // the nearness of its trace, as both panes cover the point.
  const POINT p = v.At(1, 0.5, 0.75);  // on channel 1's trace in overlay mode
  v.view.LButtonDown(p);
  EXPECT_TRUE(v.view.BandArmed());
  v.view.MouseMove({p.x + 3, p.y + 4});  // exactly 5 px
  v.view.LButtonUp({p.x + 3, p.y + 4});
  EXPECT_TRUE(v.host.selections.empty());
  EXPECT_EQ(v.view.ActiveChannel(), 1);
}

TEST(ZoomController, StackedBandZoomsOnlyItsChannel) {
  View v({1, 2}, 2);
  v.view.OnDisplayMode(1);
  // The press is at the upper right and the release at the lower left, so the times arrive in
  // reverse order while the values already run from high to low.
  const POINT a = v.At(1, 0.75, 0.25), b = v.At(1, 0.25, 0.75);  // right to left
  v.view.LButtonDown(a);
  v.view.MouseMove(b);
  v.view.LButtonUp(b);
  ASSERT_EQ(v.host.selections.size(), 1u);
  IAutoTrevoSelection *zoom = v.host.selections[0];
  double band0[2], band1[2];
  zoom->QueryChannelRange(0, band0);
  zoom->QueryChannelRange(1, band1);
  EXPECT_DOUBLE_EQ(band0[0], 32000);  // untouched
  const ZoomViewChannelDataPane &pane = *v.view.Panes().Pane(1);
  // The new bounds are the values at the two mouse rows. YToValue needs the top of the pane as
  // well, because the rows are window coordinates and the second stacked pane does not start at
  // the window's top.
  EXPECT_FLOAT_EQ(float(band1[0]), pane.mapping.YToValue(a.y, pane.rect.top));
  EXPECT_FLOAT_EQ(float(band1[1]), pane.mapping.YToValue(b.y, pane.rect.top));
  EXPECT_GT(band1[0], band1[1]);
  TickPosition s, e;
  zoom->GetRange(&s, &e);
  EXPECT_LT(s.offset, e.offset);   // the selection orders the ends
  EXPECT_NEAR(s.offset, 250, 10);  // a quarter and three quarters across
  EXPECT_NEAR(e.offset, 750, 10);
}

// The band shows what the zoom will do: the time span applies to all channels, so it crosses each
// pane, while in stacked mode the amplitude applies only to the pane in which the drag began.
TEST(ZoomController, StackedBandsRunThroughEveryPane) {
  View v({1, 2, 3}, 3);
  v.view.OnDisplayMode(1);
  const POINT a = v.At(1, 0.2, 0.3), b = v.At(1, 0.6, 0.7);
  v.view.LButtonDown(a);
  EXPECT_TRUE(v.view.BandRects().empty());  // nothing until it moves
  v.view.MouseMove(b);
  const std::vector<RECT> rects = v.view.BandRects();
  ASSERT_EQ(rects.size(), 3u);
  const RECT &p0 = v.view.Panes().Pane(0)->rect;
  EXPECT_EQ(rects[0].top, p0.top);  // another pane: its full height
  EXPECT_EQ(rects[0].bottom, p0.bottom);
  EXPECT_EQ(rects[1].top, a.y);  // the drag pane: between the rows
  EXPECT_EQ(rects[1].bottom, b.y + 1);
  for (const RECT &r : rects) {
    EXPECT_EQ(r.left, a.x);
    // Right and bottom edges are exclusive, so one is added to keep the column and row under the
    // mouse inside the band.
    EXPECT_EQ(r.right, b.x + 1);
  }
}

TEST(ZoomController, OverlayBandZoomsEveryChannel) {
  View v({1, 2}, 2);
  // Channel 1 gets half the span of channel 0, so one mouse row stands for a different value in
  // each channel.
  const double band[2] = {16000, -16000};
  v.host.selection->AssignChannelRange(1, band);
  v.view.SelectionChanged();
  const POINT a = v.At(0, 0.2, 0.25), b = v.At(0, 0.6, 0.75);
  v.view.LButtonDown(a);
  v.view.MouseMove(b);
  v.view.LButtonUp(b);
  ASSERT_EQ(v.host.selections.size(), 1u);
  double band0[2], band1[2];
  v.host.selections[0]->QueryChannelRange(0, band0);
  v.host.selections[0]->QueryChannelRange(1, band1);
  // The same row is converted with each channel's own range: 32000 - 0.25 * 64000 = 16000 for
  // channel 0 and 16000 - 0.25 * 32000 = 8000 for channel 1. The tolerances for pixel rounding
  // halve along with the span.
  EXPECT_NEAR(band0[0], 16000, 700);  // a quarter down a full band
  EXPECT_NEAR(band1[0], 8000, 350);   // a quarter down a half band
}

TEST(ZoomController, HistoryKeysFollowTheHistory) {
  View v({1}, 1);
  // The host starts with back and forward both false, so these two keys have nowhere to go and
  // must stay silent.
  v.view.KeyUp(VK_LEFT);
  v.view.KeyUp(VK_UP);
  EXPECT_TRUE(v.host.sent.empty());  // at the history's start
  v.host.forward = true;
  v.view.KeyUp(VK_DOWN);
  ASSERT_EQ(v.host.sent.size(), 1u);
  EXPECT_EQ(v.host.sent[0].id, VEKIds::NextSelection);
}

// Keeps a copy of each printout it is given, printed and copied ones apart. The copy is stored
// before the result is returned, so an attempt that fails is counted as well.
class RecordingHook final : public TrevoLib::PrintoutHook {
 public:
  bool Print(const TrevoLib::ViewPrintout &p) override {
    printed.push_back(p);
    return result;
  }
  HDC ReferenceDC() override { return nullptr; }
  bool Render(const TrevoLib::ViewPrintout &p, HDC, const RECT &) override {
    copied.push_back(p);
    return result;
  }
  std::vector<TrevoLib::ViewPrintout> printed, copied;
  bool result = true;
};

TEST(ZoomController, PrintAndCopyGoThroughTheHook) {
  View v({1, kNo}, 2);
  EXPECT_FALSE(v.view.Print());  // no hook: nothing printed, not handled
  RecordingHook hook;
  // The hook is registered outside the view and is a local of this test, so the pointer has to be
  // cleared again before the test ends.
  TrevoLib::SetPrintoutHook(&hook);
  EXPECT_TRUE(v.view.Print());
  ASSERT_EQ(hook.printed.size(), 1u);
  // This refers into the vector, and a further Print can move its elements, so p is read only
  // before the next call.
  const TrevoLib::ViewPrintout &p = hook.printed[0];
  // The lists have an entry for each channel, not for each pane: channel 1 has no data and appears
  // as invisible with weight 0, yet still has its range. Ranges hold two values per channel, upper
  // bound first.
  EXPECT_EQ(p.visible, (std::vector<bool>{true, false}));
  EXPECT_EQ(p.weights, (std::vector<float>{1.f, 0.f}));
  EXPECT_EQ(p.ranges, (std::vector<double>{32000, -32000, 32000, -32000}));
  EXPECT_TRUE(p.overlay);
  EXPECT_EQ(p.title, u"Zoom");
  hook.result = false;  // a failed printer
  EXPECT_FALSE(v.view.Print());
  hook.result = true;
  EXPECT_TRUE(v.view.Copy(nullptr));
  EXPECT_EQ(hook.copied.size(), 1u);
  // No range: nothing printed; no panes: nothing copied.
  v.host.selection->DeselectChannel(0);
  // Channel 0 was the only one with data, so deselecting it leaves no pane at all.
  v.view.SelectionChanged();
  EXPECT_EQ(v.view.Panes().PaneCount(), 0);
  EXPECT_FALSE(v.view.Copy(nullptr));
  EXPECT_EQ(hook.copied.size(), 1u);
  // Start and end at the same tick make an empty range.
  const TickPosition s{5, 0};
  v.host.selection->SetRange(&s, &s);
  v.view.SelectionChanged();
  EXPECT_FALSE(v.view.Print());
  // The two entries are the successful print and the one that failed; the last call stopped before
  // it reached the hook.
  EXPECT_EQ(hook.printed.size(), 2u);
  TrevoLib::SetPrintoutHook(nullptr);
}

// At 95 pixels there is too little width for the data, so the panes go away. Widening the window
// brings them back without another SelectionChanged, so Resize has to rebuild them from the
// selection that the controller keeps.
TEST(ZoomController, ANarrowWindowBuildsNoPanes) {
  View v({1}, 1);
  v.view.Resize({0, 0, 95, 300}, 20);
  EXPECT_TRUE(v.view.GetGeometry().tooSmall);
  EXPECT_EQ(v.view.Panes().PaneCount(), 0);
  v.view.Resize({0, 0, 600, 300}, 20);
  EXPECT_EQ(v.view.Panes().PaneCount(), 1);
}

// Units that differ only in their scale, which is enough for a value and a marker reading not to
// be comparable.
UnitConvHandle Volts(double scale) {
  UnitScaleInfo base = {scale, 0, 100, -100, 2, 1, 0};
  UnitConvHandle units;
  UnitConvHandle::Bind(units, base, ZEL::String(u"V"), nullptr, ZEL::String());
  return units;
}

TEST(ZoomReadouts, PlainDifferenceAndNotValidValues) {
  const UnitConvHandle a = Volts(1), b = Volts(2);
  const std::u16string plain = ValueReadoutText(a.Get(), 5, nullptr);
  EXPECT_FALSE(plain.empty());
  const MarkerReading same{a.Get(), 2}, other{b.Get(), 2};
  // The marker's value is subtracted: 5 - 2 = 3. The expected text is built with the same
  // function, so the check depends on the difference and the prefix but not on how numbers are
  // formatted.
  EXPECT_EQ(ValueReadoutText(a.Get(), 5, &same), u"\u0394" + ValueReadoutText(a.Get(), 3, nullptr));
  EXPECT_EQ(ValueReadoutText(a.Get(), 5, &other), u"\u0394 Not Valid");
}

TEST(ZoomReadouts, FollowTheMouseInTheTrackingArea) {
  View v({16000}, 1);
  const RECT area = v.view.GetGeometry().tracking;
  // The middle row stands for 0, well away from the trace at 16000. This lets the check on the
  // cursor show that its y comes from the data and not from the mouse.
  const LONG y = (area.top + area.bottom) / 2;
  // The two sides are treated differently: to the right of the area the cursor sticks to the last
  // column, to the left of it the readouts are cleared and the call returns false.
  ASSERT_TRUE(v.view.UpdateReadouts({area.right + 40, y}));
  EXPECT_EQ(v.view.CursorPoint().x, area.right - 1);  // clamped to right - 1
  EXPECT_EQ(v.view.CursorPoint().y, v.view.Panes().Pane(0)->ValueToY(16000));
  EXPECT_FALSE(v.view.GetReadouts().time.empty());
  EXPECT_FALSE(v.view.GetReadouts().value.empty());
  EXPECT_FALSE(v.view.UpdateReadouts({area.left - 1, y}));
  EXPECT_FALSE(v.view.CursorShown());
  EXPECT_TRUE(v.view.GetReadouts().time.empty());
  EXPECT_TRUE(v.view.GetReadouts().value.empty());
}

TEST(ZoomReadouts, TimesRelativeToTheMarker) {
  View v({16000, 100}, 2);
  const RECT area = v.view.GetGeometry().tracking;
  const POINT p{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  ASSERT_TRUE(v.view.UpdateReadouts(p));
  // Taken before there is a marker, as the reference for the readouts below, which all use the
  // same mouse point.
  const std::u16string plainValue = v.view.GetReadouts().value;
  v.host.marker.valid = 1;
  v.host.marker.channel = 1;  // another channel: the value stays plain
  v.host.marker.position = 10;
  ASSERT_TRUE(v.view.UpdateReadouts(p));
  EXPECT_EQ(v.view.GetReadouts().value, plainValue);
  EXPECT_EQ(v.view.GetReadouts().time, u"+0.5 s");
  // Time and value are decided separately: the time depends on whether the marker lies in the
  // block, the value on whether it belongs to the active channel.
  v.host.markerInBlock = false;
  ASSERT_TRUE(v.view.UpdateReadouts(p));
  EXPECT_EQ(v.view.GetReadouts().time, u"Marker not in block");
  // markerInBlock is still false, and the value readout changes all the same.
  v.host.marker.channel = 0;  // the same channel, the same record: a difference of 0
  ASSERT_TRUE(v.view.UpdateReadouts(p));
  EXPECT_NE(v.view.GetReadouts().value, plainValue);
}

// Collects the messages of a marker drag and holds a reference to each, so the pointers from Home
// and Placed stay valid until the list is cleared. Those two return null when the message is of
// the other kind, which is how the tests tell a marker sent home from one that was placed.
class MessageLog final : public MarkerMessageSink {
 public:
  void SendMarkerMessage(IMessage *m) override { messages.emplace_back(m); }
  MarkerMessage *Home(size_t i) const { return dynamic_cast<MarkerMessage *>(messages[i].p); }
  TrevoClient::MarkerMessage2 *Placed(size_t i) const {
    return dynamic_cast<TrevoClient::MarkerMessage2 *>(messages[i].p);
  }
  // The message must be a VEKIdMessage, because the result of the cast is used at once.
  static DWORD Flags(IMessage *m) {
    DWORD flags = 0;
    dynamic_cast<VEKIdMessage *>(m)->GetFlags(&flags);
    return flags;
  }
  std::vector<CComPtr<IMessage>> messages;
};

TEST(MarkerHome, BitmapsByResolution) {
  const struct {
    double scale;
    UINT image, mask;
  } cases[] = {{0, 6008, 6005},   {1, 6008, 6005},    {1.25, 6009, 6006},
               {1.5, 6009, 6006}, {1.51, 6010, 6007}, {3, 6010, 6007}};
  for (const auto &c : cases) {
    const MarkerBitmapIds ids = MarkerBitmapsFor(c.scale);
    EXPECT_EQ(ids.image, c.image) << c.scale;
    EXPECT_EQ(ids.mask, c.mask) << c.scale;
  }
}

TEST(MarkerHome, ADragStartsBySendingTheMarkerHomeUnrecorded) {
  MessageLog log;
  MarkerDrag drag(log);
  drag.Start();
  ASSERT_EQ(log.messages.size(), 1u);
  MarkerMessage *home = log.Home(0);
  ASSERT_NE(home, nullptr);
  // The message at the start carries 0x21, while the one that ends a drag carries 0x20; only the
  // lowest bit differs.
  EXPECT_EQ(MessageLog::Flags(home->AsMessage()), 0x21u);
  EXPECT_EQ(home->active, 0);
  EXPECT_EQ(home->channel, 0u);
  EXPECT_TRUE(drag.Dragging());
  // The right button ends it without a further message.
  drag.Cancel();
  EXPECT_FALSE(drag.Dragging());
  // Without a drag in progress Drop does nothing, so the null target and data do no harm and the
  // message count stays at one.
  drag.Drop(nullptr, false, {0, 0}, nullptr);
  EXPECT_EQ(log.messages.size(), 1u);
}

TEST(MarkerHome, DropsOnAPaneOrGoesHome) {
  View v({16000, 100}, 2);
  v.view.OnDisplayMode(1);
  MessageLog log;
  MarkerDrag drag(log);
  const POINT onPane = v.At(1, 0.5, 0.5);
  // The same row as the good point, but two pixels into the pane area, where no pane lies.
  const POINT offPanes{v.view.GetGeometry().paneArea.left + 2, onPane.y};
  const struct {
    MarkerTargetWnd *target;
    bool onHome;
    POINT point;
    bool placed;
  } cases[] = {
      {&v.view, false, onPane, true},
      {&v.view, true, onPane, false},   // released over the home window
      {nullptr, false, onPane, false},  // not a marker target
      {&v.view, false, offPanes, false},
  };
  for (const auto &c : cases) {
    log.messages.clear();
    drag.Start();
    if (!c.onHome) {
      // Track tells whether a release here would place the marker. It is not told about the home
      // window, so the case released over that window is left out.
      EXPECT_EQ(drag.Track(c.target, c.point), c.placed);
    }
    drag.Drop(c.target, c.onHome, c.point, v.host.data);
    // One message from Start and one from Drop in each case, so a drop that fails still reports
    // the marker as home.
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_FALSE(drag.Dragging());
    EXPECT_EQ(MessageLog::Flags(log.messages[1]), 0x20u);
    if (!c.placed) {
      ASSERT_NE(log.Home(1), nullptr);
      EXPECT_EQ(log.Home(1)->active, 0);
      continue;
    }
    TrevoClient::MarkerMessage2 *m = log.Placed(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->channel, 1);  // the pane under the point becomes the channel
    EXPECT_EQ(v.view.ActiveChannel(), 1);
    // The value is the sample under the point, and channel 1 is constant at 100. Half way across
    // ticks 0 to 999 gives an offset near 500.
    EXPECT_FLOAT_EQ(m->value, 100.f);
    EXPECT_EQ(m->blockIndex, 0);
    EXPECT_NEAR(m->blockOffset, 500, 10);
    EXPECT_EQ(m->aspectType, VEKIds::DataSpaceRecords);
    EXPECT_EQ(m->further2, 0x80000000u);
  }
}

TEST(MarkerHome, TargetPositionsInTheShownSpan) {
  View v({16000, kNo}, 2);
  const TickPosition s{100, 0}, e{900, 0};
  v.host.selection->SetRange(&s, &e);
  v.view.SelectionChanged();
  const struct {
    LONG channel;
    ULONGLONG position;
    bool inside;
  } cases[] = {{0, 100, false}, {0, 101, true}, {0, 899, true}, {0, 900, false}, {1, 500, false}};
  for (const auto &c : cases)
    EXPECT_EQ(v.view.PositionInRange(c.channel, c.position), c.inside) << c.position;
  const POINT p = v.view.PointOfPosition(0, 500);
  // PositionToX counts from the left edge of the time strip, so that edge is added to get a window
  // coordinate. The fraction is cut off here, not rounded.
  EXPECT_EQ(p.x, LONG(v.view.Layout().PositionToX({0, 500})) + v.view.GetGeometry().timeStrip.left);
  EXPECT_EQ(p.y, v.view.Panes().Pane(0)->ValueToY(16000));
}

TEST(ZoomMenus, TheCommentMenuOnlyForCommentsThatOfferIt) {
  const struct {
    CommentHit hit;
    UINT menu;
  } cases[] = {
      {{false, false, 0}, kPaneMenu},
      {{true, true, 0x40000}, kCommentMenu},
      {{true, true, 0}, kPaneMenu},  // selectable but not editable: the pane menu
      {{true, false, 0x40000}, kPaneMenu},
  };
  // The comment menu needs all three fields: a hit, the second flag and 0x40000. The last two rows
  // each lack just one of them and fall back to the pane menu.
  for (const auto &c : cases) EXPECT_EQ(ChooseContextMenu(c.hit), c.menu);
}

// A comment that can tell a hit: part 4 within 2 pixels of its line.
class HittableComment final : public ZELTrevoComment {
 public:
  using ZELTrevoComment::ZELTrevoComment;
  // A miss is reported as part 0 and not by the return code. The row is ignored, so keeping a
  // comment to its own channel's pane is left to the controller, and the tests rely on that.
  STDMETHODIMP HitTest(HDC, const CommentDrawRequest *request, POINT p, void *,
                       INT32 *where) override {
    *where = std::abs(p.x - request->x) <= 2 ? 4 : 0;
    return S_OK;
  }
};

struct CommentedView : View {
  CommentedView() : View({1, 2}, 2) {}
  // Stores a comment of class C at a tick of block 0 and returns a borrowed pointer: the local
  // reference ends with the call, so it is the data that keeps the comment alive. With the default
  // number of -1 the data assigns one.
  template <class C>
  ITrevoComment *Add(LONG tick, INT32 channel, DWORD flags, INT32 number = -1) {
    CComPtr<ITrevoComment> c(
        new C(ZEL::String(u"note"), channel, ZELData::BlockPos(0, tick), 0, flags));
    c->SetNumber(number);
    ITrevoComment *list[1] = {c};
    host.data->AddNewComments(1, list);
    view.SelectionChanged();
    return c;
  }
  // Rounds to the nearest column by adding 0.5 before the cut, which is where the controller puts
  // comment lines; the hit tests and drag lines below are measured from this column.
  LONG XOf(LONG tick) {
    return view.GetGeometry().timeStrip.left + LONG(view.Layout().PositionToX({0, tick}) + 0.5);
  }
  // The middle of the channel's pane at the comment's column, so a press here hits the comment
  // without depending on its row.
  POINT On(LONG channel, LONG tick) { return {XOf(tick), At(channel, 0.5, 0.5).y}; }
};

TEST(ZoomComments, ARightClickOnACommentThatOffersItsMenuActsOnThatComment) {
  constexpr DWORD kMenu = kCommentHasMenu | 0x3;
  const struct {
    const char *name;
    bool hittable;
    DWORD flags;
    INT32 channel;
    UINT menu;
  } cases[] = {
      {"comment without its own hit test", false, kMenu, 0, kPaneMenu},
      {"hit, with a menu", true, kMenu, 0, kCommentMenu},
      {"hit, without a menu", true, 0x3, 0, kPaneMenu},
      {"hit on all channels", true, kMenu, -1, kCommentMenu},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (const DWORD mode : {0u, 1u}) {
      // A new view for each case and mode, so that the logs of texts and deletions start empty.
      CommentedView v;
      v.view.OnDisplayMode(mode);
      ITrevoComment *comment = c.hittable ? v.Add<HittableComment>(400, c.channel, c.flags)
                                          : v.Add<ZELTrevoComment>(400, c.channel, c.flags);
      EXPECT_EQ(v.view.RButtonUp(v.On(0, 400)), c.menu);
      // Away from the comment: the pane menu, no comment to act on.
      EXPECT_EQ(v.view.RButtonUp(v.On(0, 700)), kPaneMenu);
      EXPECT_EQ(v.view.MenuComment(), nullptr);
      // The click at tick 700 cleared the comment to act on, so the comment is clicked again
      // before the commands.
      v.view.RButtonUp(v.On(0, 400));
      EXPECT_EQ(v.view.MenuComment(), c.menu == kCommentMenu ? comment : nullptr);
      // Edit: a cancelled dialog changes nothing; OK sets the text of that comment.
      v.view.OnMenuCommand(kEditComment);
      EXPECT_TRUE(v.host.texts.empty());
      v.host.editTo = u"changed";
      v.view.OnMenuCommand(kEditComment);
      // All commands are also sent when there is no menu comment; the else branch below shows that
      // they then change nothing.
      v.view.OnMenuCommand(kDeleteComment);
      if (c.menu == kCommentMenu) {
        ASSERT_EQ(v.host.texts.size(), 1u);
        EXPECT_EQ(v.host.texts[0].first.p, comment);
        EXPECT_EQ(v.host.texts[0].second, u"changed");
        ASSERT_EQ(v.host.deleted.size(), 1u);
        EXPECT_EQ(v.host.deleted[0].p, comment);
      } else {
        EXPECT_TRUE(v.host.texts.empty());
        EXPECT_TRUE(v.host.deleted.empty());
      }
    }
  }
}

TEST(ZoomComments, ADoubleClickOpensAListedCommentInTheCommentsView) {
  CommentedView v;
  v.view.OnDisplayMode(1);
  ITrevoComment *listed = v.Add<HittableComment>(300, 1, kCommentOpensInList | 0x3);
  v.Add<HittableComment>(600, 1, 0x3, 8);
  INT32 number = 0;
  ASSERT_EQ(listed->GetNumber(&number), S_OK);  // numbered by the data
  EXPECT_TRUE(v.view.DoubleClick(v.On(1, 300)));
  // The order matters: the first message opens the comments view, and the second names the comment
  // to select in it.
  ASSERT_EQ(v.host.sent.size(), 2u);
  EXPECT_EQ(v.host.sent[0].id, VEKIds::OpenView);
  EXPECT_EQ(v.host.sent[0].arguments, std::vector<LONG>{kCommentsViewType});
  EXPECT_EQ(v.host.sent[1].id, comments::kSelectCommentMsg);
  EXPECT_EQ(v.host.sent[1].arguments, std::vector<LONG>{number});
  // A comment not listed takes the double-click and sends nothing; off the comments the
  // double-click goes on (to the marker).
  v.host.sent.clear();
  EXPECT_TRUE(v.view.DoubleClick(v.On(1, 600)));
  EXPECT_FALSE(v.view.DoubleClick(v.On(1, 800)));
  EXPECT_FALSE(v.view.DoubleClick(v.On(0, 300)));  // another channel's pane
  EXPECT_TRUE(v.host.sent.empty());
}

TEST(ZoomComments, ACommentsMovablePartDragsItAndTheReleaseMovesIt) {
  constexpr DWORD kMovable = kCommentSelectable | 0x3;
  for (const DWORD mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    CommentedView v;
    v.view.OnDisplayMode(mode);
    ITrevoComment *comment = v.Add<HittableComment>(400, 1, kMovable);
    const POINT press = v.On(1, 400);
    v.view.LButtonDown({press.x + 1, press.y});  // grabbed one pixel right of its line
    EXPECT_EQ(v.view.ActiveComment(), comment);
    ASSERT_EQ(v.view.DraggedComment(), comment);
    EXPECT_FALSE(v.view.BandArmed());  // no rubber band under a comment drag
    const LONG x = v.XOf(400);
    // The line is drawn on the press, at the comment's own column and not at the mouse one pixel
    // beside it.
    ASSERT_EQ(v.host.lines.size(), 1u);
    EXPECT_EQ(v.host.lines[0], std::make_pair(1, x));  // in the comment's pane
    // The line follows the mouse (the old one erased), keeping the grab offset.
    v.view.MouseMove({v.XOf(600) + 1, press.y});
    // The press drew one line, and the move adds an erase at the old column and a draw at the new
    // one, making three. The mouse is one pixel right of tick 600 and the grab offset is 1, so the
    // line lands exactly on that tick.
    ASSERT_EQ(v.host.lines.size(), 3u);
    EXPECT_EQ(v.host.lines[1].second, x);
    EXPECT_EQ(v.host.lines[2].second, v.XOf(600));
    v.view.LButtonUp({v.XOf(600) + 1, press.y});
    EXPECT_EQ(v.view.DraggedComment(), nullptr);
    ASSERT_EQ(v.host.lines.size(), 4u);  // erased
    // The host only logs the move and the comment itself stays at tick 400, so the later presses
    // at the same point still hit it.
    ASSERT_EQ(v.host.moves.size(), 1u);
    EXPECT_EQ(v.host.moves[0].flags, kMoveNumberedComment);
    EXPECT_EQ(v.host.moves[0].comment.p, comment);
    // The low 32 bits of a position are the tick. A pixel covers more than one tick, hence the
    // tolerance.
    EXPECT_NEAR(double(DWORD(v.host.moves[0].position)), 600, 3);
    // A drag cancelled by the right button moves nothing and gives no menu.
    v.view.LButtonDown(press);
    ASSERT_EQ(v.view.DraggedComment(), comment);
    // 0 means no menu. The release that follows must find no drag, or it would move the comment
    // after all.
    EXPECT_EQ(v.view.RButtonUp(press), 0u);
    EXPECT_EQ(v.view.DraggedComment(), nullptr);
    EXPECT_EQ(v.view.ActiveComment(), nullptr);
    v.view.LButtonUp(press);
    EXPECT_EQ(v.host.moves.size(), 1u);
    // A rebuild (here a resize) ends a drag and clears the active comment.
    v.view.LButtonDown(press);
    ASSERT_EQ(v.view.DraggedComment(), comment);
    v.view.Resize({0, 0, 640, 400}, 20);
    EXPECT_EQ(v.view.DraggedComment(), nullptr);
    EXPECT_EQ(v.view.ActiveComment(), nullptr);
    v.view.LButtonUp(press);
    EXPECT_EQ(v.host.moves.size(), 1u) << "nothing moves after the rebuild";
  }
}

TEST(ZoomComments, OnlySelectableCommentsTakeThePressAndSomeMoveOnlyOnceActive) {
  CommentedView v;
  v.view.OnDisplayMode(1);
  // A popup would take the press at tick 300, and no band would be armed there.
  v.host.popupShows = false;            // popups have their own test
  v.Add<HittableComment>(300, 1, 0x3);  // not selectable: the press zooms
  ITrevoComment *late = v.Add<HittableComment>(700, 1, kCommentSelectable | kCommentMovesWhenActive);
  v.Add<HittableComment>(500, 1, kCommentSelectable | kCommentMovesByPart8);  // part 4 only
  v.view.LButtonDown(v.On(1, 300));
  EXPECT_EQ(v.view.ActiveComment(), nullptr);
  EXPECT_TRUE(v.view.BandArmed());
  v.view.LButtonUp(v.On(1, 300));
  v.view.LButtonDown(v.On(1, 500));
  EXPECT_NE(v.view.ActiveComment(), nullptr);
  // The test comments report part 4 only, so one that moves by part 8 becomes active but is not
  // dragged.
  EXPECT_EQ(v.view.DraggedComment(), nullptr);
  v.view.LButtonUp(v.On(1, 500));
  // The first press makes it active, the second drags it.
  v.view.LButtonDown(v.On(1, 700));
  EXPECT_EQ(v.view.ActiveComment(), late);
  EXPECT_EQ(v.view.DraggedComment(), nullptr);
  // Releasing the button ends the press but leaves the comment active, and the next press depends
  // on that.
  v.view.LButtonUp(v.On(1, 700));
  v.view.LButtonDown(v.On(1, 700));
  EXPECT_EQ(v.view.DraggedComment(), late);
  v.view.LButtonUp(v.On(1, 700));
  // The menu's Move Comment acts as a press at the right click.
  v.view.RButtonUp(v.On(1, 700));
  v.view.OnMenuCommand(kMoveComment);
  EXPECT_EQ(v.view.DraggedComment(), late);
  // ... and the comment shows its highlight for 150 ms over its pane.
  ASSERT_EQ(v.host.flashes.size(), 1u);
  EXPECT_EQ(v.host.flashes[0].comment.p, late);
  EXPECT_EQ(v.host.flashes[0].request.x, v.XOf(700));
  EXPECT_EQ(v.host.flashes[0].request.top, v.view.Panes().Pane(1)->rect.top);
  EXPECT_EQ(v.host.flashes[0].request.flags, 0x40000u);
  // The log for flashes keeps the duration in the position field, so this is 150 ms and not a
  // tick.
  EXPECT_EQ(v.host.flashes[0].position, 150u);
}

TEST(ZoomComments, APressOnACommentShowsItsPopupWhileTheButtonIsHeld) {
  CommentedView v;
  v.view.OnDisplayMode(1);
  ITrevoComment *shown = v.Add<HittableComment>(300, 1, 0x3);
  v.Add<HittableComment>(600, 1, kCommentNoPopup | 0x3);
  v.view.LButtonDown(v.On(1, 300));
  ASSERT_EQ(v.host.popups.size(), 1u);
  EXPECT_EQ(v.host.popups[0].comment.p, shown);
  // The position is the comment's own tick, while the request gives its column and the full height
  // of its pane.
  EXPECT_EQ(v.host.popups[0].position, 300u);
  EXPECT_EQ(v.host.popups[0].request.x, v.XOf(300));
  EXPECT_EQ(v.host.popups[0].request.top, v.view.Panes().Pane(1)->rect.top);
  EXPECT_EQ(v.host.popups[0].request.bottom, v.view.Panes().Pane(1)->rect.bottom);
  EXPECT_TRUE(v.view.PopupShown());
  EXPECT_FALSE(v.view.BandArmed());  // the press ends with the popup
  v.view.LButtonUp(v.On(1, 300));
  EXPECT_FALSE(v.view.PopupShown());
  EXPECT_EQ(v.host.popupsEnded, 1);
  // A comment without a popup, and a comment whose object shows none: the press zooms.
  v.view.LButtonDown(v.On(1, 600));
  // The flag is checked before the host is asked, so the count stays at one. In the last case the
  // host is asked and declines, which raises the count to two; both ways the press goes on to arm
  // the band.
  EXPECT_EQ(v.host.popups.size(), 1u);
  EXPECT_TRUE(v.view.BandArmed());
  v.view.LButtonUp(v.On(1, 600));
  v.host.popupShows = false;
  v.view.LButtonDown(v.On(1, 300));
  EXPECT_EQ(v.host.popups.size(), 2u);
  EXPECT_FALSE(v.view.PopupShown());
  EXPECT_TRUE(v.view.BandArmed());
}

// One event of a channel, and no stored comments.
class OneEvent final : public TrevoDraw::CommentSource {
 public:
  // Each pass over the source starts here. Without the reset the mark would be given out once and
  // later hit tests would find nothing.
  void Begin(ULONGLONG, ULONGLONG, LONG, DWORD) override { given = false; }
  bool NextComment(CComPtr<ITrevoComment> &, ULONGLONG &) override { return false; }
  bool NextEvent(TrevoDraw::EventMark &m) override {
    if (given) return false;
    given = true;
    m = mark;
    return true;
  }
  TrevoDraw::EventMark mark;
  bool given = false;
};

TEST(ZoomComments, AnEventMarkIsHitInItsSquareAtThePaneTop) {
  CommentedView v;
  v.view.OnDisplayMode(1);
  OneEvent events;
  events.mark.recordPosition = 500;
  // An event names its channels by bits, and this one belongs to channel 1 only.
  events.mark.channels.SetBit(1, true);
  v.view.SetCommentSource(&events);
  const LONG x = v.XOf(500), top = v.view.Panes().Pane(1)->rect.top;
  // The square reaches u to either side of the column and 2 * u down from the pane's top, edges
  // included: with u = 3 it covers x - 3 to x + 3 and top to top + 6. The cases test the edges and
  // the first pixels beyond them.
  const LONG u = 3;  // 96 dpi
  const struct {
    POINT p;
    bool hit;
  } cases[] = {{{x, top}, true},           {{x - u, top + 2 * u}, true}, {{x + u, top}, true},
               {{x + u + 1, top}, false},  {{x - u - 1, top}, false},    {{x, top + 2 * u + 1}, false}};
  for (const auto &c : cases) {
    const CommentHit hit = v.view.HitTestComments(c.p, 1);
    EXPECT_EQ(hit.hit, c.hit) << c.p.x - x << "," << c.p.y - top;
    if (hit.hit) EXPECT_EQ(hit.part, 4);
    // The marks of all channels hold no events.
    EXPECT_FALSE(v.view.HitTestComments(c.p, -1).hit);
  }
  // An event without the menu flag gives the pane menu; a double-click on it is taken.
  EXPECT_EQ(v.view.RButtonUp({x, top + 1}), kPaneMenu);
  EXPECT_TRUE(v.view.DoubleClick({x, top + 1}));
  EXPECT_TRUE(v.host.sent.empty());
}

TEST(ZoomMenus, RightClicksInTheDataAreaPickTheChannel) {
  View v({1, 2}, 2);
  v.view.OnDisplayMode(1);
  // The result is the menu to show, and 0 means none.
  EXPECT_EQ(v.view.RButtonUp({1, 1}), 0u);  // outside the data area
  EXPECT_EQ(v.view.RButtonUp(v.At(1, 0.5, 0.5)), kPaneMenu);
  EXPECT_EQ(v.view.ActiveChannel(), 1);
  EXPECT_FALSE(v.view.MenuState().greyed);
}

TEST(ZoomMenus, DotsForAllChannelsFollowTheClickedChannel) {
  View v({1, 2, 3}, 3);
  v.view.OnDisplayMode(1);
  // The controller reads the settings through the pointer it was given, so the change takes effect
  // without a notification.
  v.settings.ChannelInfoForWrite(1).drawFlag = 0;  // channel 1 as dots, the others joined
  const struct {
    LONG clicked;
    LONG value;
    const char16_t *text;
  } cases[] = {{1, 0, u"Join Points with &Line"}, {0, 1, u"Show Points as &Dots"}};
  for (const auto &c : cases) {
    v.host.sent.clear();
    v.view.RButtonUp(v.At(c.clicked, 0.5, 0.5));
    EXPECT_EQ(v.view.MenuState().dots, c.text);
    ASSERT_TRUE(v.view.OnMenuCommand(kShowAllAsDots));
    // Each channel gets its own message with the same value, even one that is already in that
    // state. The host only logs them, so the settings stay the same for the second case.
    ASSERT_EQ(v.host.sent.size(), 3u);
    for (LONG i = 0; i < 3; ++i) {
      EXPECT_EQ(v.host.sent[size_t(i)].id, VEKIds::ShowChannelSamplesAsDots);
      EXPECT_EQ(v.host.sent[size_t(i)].arguments, (std::vector<LONG>{c.value, i}));
    }
    v.host.sent.clear();
    v.view.OnMenuCommand(kShowAsDots);
    ASSERT_EQ(v.host.sent.size(), 1u);
    EXPECT_EQ(v.host.sent[0].arguments, (std::vector<LONG>{c.value, c.clicked}));
  }
}

TEST(ZoomMenus, CommandsAddressTheClickedChannelAndPosition) {
  View v({1, 2}, 2);
  v.view.OnDisplayMode(1);
  const POINT p = v.At(1, 0.5, 0.5);
  v.view.RButtonUp(p);
  // The commands act on the channel and position kept from the right click, so RButtonUp has to
  // come before them.
  v.view.OnMenuCommand(kAutoScaleChannel);
  v.view.OnMenuCommand(kAutoScaleAll);
  v.view.OnMenuCommand(kAddComment);
  ASSERT_EQ(v.host.sent.size(), 3u);
  EXPECT_EQ(v.host.sent[0].id, VEKIds::AutoScaleMsg);
  EXPECT_EQ(v.host.sent[0].flags, 0x40u);
  EXPECT_EQ(v.host.sent[0].arguments, std::vector<LONG>{1});
  // -1 as the channel stands for all channels, and the same value is used for a comment placed off
  // the panes further down.
  EXPECT_EQ(v.host.sent[1].arguments, std::vector<LONG>{-1});
  EXPECT_EQ(v.host.sent[2].id, VEKIds::OpenAddCommentDialogViewSpecific);
  ASSERT_EQ(v.host.sent[2].arguments.size(), 3u);
  EXPECT_EQ(v.host.sent[2].arguments[0], 1);
  EXPECT_NEAR(v.host.sent[2].arguments[2], 500, 10);
  v.view.OnMenuCommand(kSetMarker);
  ASSERT_EQ(v.host.markers.size(), 1u);
  EXPECT_EQ(v.host.markers[0].first, 1);
  EXPECT_NEAR(double(v.host.markers[0].second), 500, 10);
  // Off the panes in stacked mode a comment goes to all channels.
  v.host.sent.clear();
  const RECT area = v.view.GetGeometry().timeStrip;
  v.view.RButtonUp({area.left + 10, area.top + 5});
  v.view.OnMenuCommand(kAddComment);
  ASSERT_EQ(v.host.sent.size(), 1u);
  EXPECT_EQ(v.host.sent[0].arguments[0], -1);
  EXPECT_FALSE(v.view.OnMenuCommand(20207));
}

TEST(ZoomScales, ADraggedScaleSendsItsBandAndNeedsNoRebuild) {
  View v({1, 2}, 2);
  v.view.OnDisplayMode(1);
  ZoomViewChannelDataPane *pane = v.view.Panes().Pane(1);
  // The drag's end sends the new band and also updates the selection that the controller keeps.
  // When the document applies the same band, the notification therefore matches what is kept.
  v.view.OnScaleDragEnd(1, 8000, -8000);
  ASSERT_EQ(v.host.selections.size(), 1u);
  double band[2] = {0, 0};
  v.host.selections[0]->QueryChannelRange(1, band);
  EXPECT_EQ(band[0], 8000);
  EXPECT_EQ(band[1], -8000);
  // The document applies it; the resulting event rescales the same panes.
  v.host.selection->AssignChannelRange(1, band);
  const int before = v.host.invalidations;
  v.view.SelectionChanged();
  EXPECT_EQ(v.view.Panes().Pane(1), pane);
  EXPECT_EQ(v.host.invalidations, before);  // equal to the kept selection: nothing to do
}

TEST(ZoomScales, OverlayPanesKeepTheirOwnMappingWhenOneScaleMoves) {
  View v({1, 2}, 2);
  // The references are used again after the change to stacked mode, so the test relies on the
  // switch moving the existing panes and not replacing them.
  ZoomViewChannelDataPane &a = *v.view.Panes().Pane(0), &b = *v.view.Panes().Pane(1);
  const double aFactor = a.mapping.factor, bFactor = b.mapping.factor;
  v.view.OnScaleRangeChanged(0, -0.5, 100, a.height);
  EXPECT_DOUBLE_EQ(a.mapping.factor, aFactor);
  EXPECT_DOUBLE_EQ(b.mapping.factor, bFactor);
  // Stacked, the pane takes its scale's mapping.
  v.view.OnDisplayMode(1);
  v.view.OnScaleRangeChanged(0, -0.5, 100, a.height);
  EXPECT_EQ(a.mapping.factor, -0.5);
  // The pane stores the scale's offset with the opposite sign: 100 becomes -100.
  EXPECT_EQ(a.mapping.offset, -100);
  v.view.OnScaleAutoScale(1);
  ASSERT_EQ(v.host.sent.size(), 1u);
  EXPECT_EQ(v.host.sent[0].id, VEKIds::AutoScaleMsg);
  EXPECT_EQ(v.host.sent[0].flags, 0x40u);
}

TEST(ZoomComments, ChangesInTheSpanRedrawTheTrackingArea) {
  View v({1}, 1);
  const TickPosition s{100, 0}, e{900, 0};
  v.host.selection->SetRange(&s, &e);
  v.view.SelectionChanged();
  const struct {
    std::vector<ULONGLONG> positions;
    // The span includes its start and excludes its end here: 100 and 899 count, 900 does not. One
    // position inside is enough, and an empty list redraws nothing. The last case has tick 5 in
    // the low 32 bits and 1 above them, so it lies in another block.
    bool redrawn;
  } cases[] = {{{100}, true},      {{899}, true}, {{900}, false},
               {{99, 950}, false}, {{}, false},   {{(1ull << 32) | 5}, false}};
  for (const auto &c : cases) EXPECT_EQ(v.view.OnCommentsChanged(c.positions), c.redrawn);
}

TEST(ZoomComments, AMovedCommentRedrawsTheColumnsAtBothPlaces) {
  View v({1, 2}, 2);
  v.view.SetCommentMarkWidth(40);
  RECT area{};
  // Channel 0's comment: 21 px either side of its x, over its pane (overlay: the shared one).
  ASSERT_TRUE(v.view.CommentArea(0, 500, area));
  const RECT pane = v.view.Panes().Pane(0)->rect;
  // A mark of 40 pixels reaches 20 to either side, and one more pixel is added on each: 2 * 21 =
  // 42.
  EXPECT_EQ(area.right - area.left, 42);
  EXPECT_EQ(area.top, pane.top);
  EXPECT_EQ(area.bottom, pane.bottom);
  EXPECT_NEAR((area.left + area.right) / 2.0, pane.left + (pane.right - pane.left) * 0.5, 2);
  // A comment of all channels spans the window's height; outside the span there is none.
  ASSERT_TRUE(v.view.CommentArea(-1, 500, area));
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.bottom, 400);
  // The selection ends at tick 999, so tick 1000 is already outside, and so is a tick of the next
  // block.
  EXPECT_FALSE(v.view.CommentArea(0, 1000, area));
  EXPECT_FALSE(v.view.CommentArea(0, (1ull << 32) | 5, area));
  const struct {
    ULONGLONG from, to;
    int redrawn;
  } cases[] = {{100, 800, 2}, {100, 1000, 1}, {2000, 3000, 0}};
  for (const auto &c : cases) {
    const int before = v.host.invalidations;
    v.view.OnCommentMoved(0, c.from, c.to);
    EXPECT_EQ(v.host.invalidations - before, c.redrawn) << c.from << " " << c.to;
  }
}

}  // namespace
