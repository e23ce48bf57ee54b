// The time view's window in the Set Selection dialog's template, over two records at
// different rates: typing waits 1500 ms (fake clock) before it applies, the end time of a
// time-of-day layout waits for the focus to leave, and a range across records swaps the
// duration for "Discontinuous Selection" and hides the dialog's "Locked" box.
#include "analysis/selection/timeview.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "analysis/selection/selection_res.h"
#include "data/testing/recording_builder.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"

namespace {

using namespace ZELTimeGUI;

constexpr double kT0 = 1709337590;  // 2024-03-01 23:59:50 UTC

class Site final : public TimeViewSite {
 public:
  void TimeViewChanged(bool start, bool end) override { calls.emplace_back(start, end); }
  bool TimeViewKey(const MSG &) override { return false; }
  std::vector<std::pair<bool, bool>> calls;
};

class TimeViewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    datatesting::RecordingBuilder builder;
    datatesting::RecordShape first, second;
    first.units = {3000};  // 30 s at 100 Hz
    first.tickInterval = {1, 100};
    first.startTime = kT0;
    first.utcOffset = 3600;
    second.units = {200};  // 20 s at 10 Hz
    second.tickInterval = {1, 10};
    second.startTime = kT0 + 100;
    second.utcOffset = 3600;
    builder.Add(first).Add(second);
    data.Attach(builder.Make());
    dialog = std::make_unique<owl::TDialog>(nullptr, owl::TResId(u"SETSELECTION"));
    ASSERT_TRUE(dialog->Create());
  }
  void TearDown() override {
    view.reset();
    if (dialog) dialog->Destroy();
    qv::testing::ResetWindowSystem();
  }
  void Open(Mode mode, bool seconds, const TimeRange &range) {
    static const char16_t *const names[3][2] = {
        {u"STARTOFBLOCKVIEWHMS", u"STARTOFBLOCKVIEWSECS"},
        {u"STARTOFFILEVIEWHMS", u"STARTOFFILEVIEWSECS"},
        {u"TIMEOFDAYVIEWHMS", u"TIMEOFDAYVIEWSECS"}};
    view = std::make_unique<TimeView>(dialog.get(), names[mode][seconds], mode, seconds, false,
                                      data.p, &site);
    ASSERT_TRUE(view->Create());
    view->editor.range = range;
    view->Normalise();
    view->RefreshFields();
    qv::testing::PumpUntilIdle();
  }
  HWND Item(int id) const { return ::GetDlgItem(view->GetHandle(), id); }
  HWND DialogItem(int id) const { return ::GetDlgItem(dialog->GetHandle(), id); }
  void Type(int id, const char16_t *text) {
    ::SetWindowTextW(Item(id), reinterpret_cast<LPCWSTR>(text));
    qv::testing::PumpUntilIdle();
  }
  static bool Shown(HWND h) { return (::GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0; }

  CComPtr<ZELData::TrevoMemData> data;
  std::unique_ptr<owl::TDialog> dialog;
  std::unique_ptr<TimeView> view;
  Site site;
};

TEST_F(TimeViewWindow, TypedStartAppliesAfterThePauseOnly) {
  qv::testing::FakeTime clock;
  const TimeRange before{Position(0, 1000), Position(0, 1200), true};  // 10 s to 12 s
  Open(FromStartOfFile, true, before);
  Type(IDC_TV_START_TIME, u"5");
  clock.Advance(TimeView::kFieldDelay - 1);
  EXPECT_EQ(view->editor.range, before) << "applied before the pause ended";
  EXPECT_TRUE(site.calls.empty());
  clock.Advance(1);
  EXPECT_EQ(view->editor.range, (TimeRange{Position(0, 500), Position(0, 1200), true}));
  ASSERT_EQ(site.calls.size(), 1u);
  EXPECT_EQ(site.calls[0], std::make_pair(true, false));
  // A time no tick holds (between the records) is left as typed while the user types ...
  Type(IDC_TV_START_TIME, u"50");
  clock.Advance(TimeView::kFieldDelay);
  EXPECT_EQ(view->editor.range.start, Position(0, 500));
  // ... and snapped to the nearest record when the field loses the focus.
  ::SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(IDC_TV_START_TIME, EN_KILLFOCUS),
                 LPARAM(Item(IDC_TV_START_TIME)));
  EXPECT_EQ(view->editor.range.start, Position(0, 2999)) << "the last tick of record 0";
}

TEST_F(TimeViewWindow, TimeOfDayEndWaitsForTheFocusToLeave) {
  qv::testing::FakeTime clock;
  const TimeRange before{Position(0, 1000), Position(0, 1200), true};
  Open(TimeOfDay, true, before);
  Type(IDC_TV_END_TIME, u"20");  // 00:00:20 UTC on 2 March: 30 s into record 0
  clock.Advance(TimeView::kFieldDelay * 2);
  EXPECT_EQ(view->editor.range, before) << "no timer for the end time of a time of day";
  ::SendMessageW(view->GetHandle(), WM_COMMAND, MAKEWPARAM(IDC_TV_END_TIME, EN_KILLFOCUS),
                 LPARAM(Item(IDC_TV_END_TIME)));
  EXPECT_EQ(view->editor.range.end, Position(0, 3000));
  ASSERT_FALSE(site.calls.empty());
  EXPECT_EQ(site.calls.back(), std::make_pair(false, true));
}

TEST_F(TimeViewWindow, ARangeAcrossRecordsShowsItIsDiscontinuous) {
  Open(FromStartOfFile, false, {Position(0, 1000), Position(1, 10), true});
  HWND label = Item(IDC_TV_DISCDUR_LABEL);
  EXPECT_TRUE(Shown(label));
  WCHAR text[64] = {};
  ::GetWindowTextW(label, text, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(text)), u"Discontinuous Selection");
  EXPECT_FALSE(Shown(Item(IDC_TV_DURATION_TIME)));
  EXPECT_FALSE(Shown(Item(IDC_TV_DURATION_DAYS)));
  EXPECT_FALSE(Shown(DialogItem(IDC_SETSEL_LOCKED)));
  EXPECT_TRUE(Shown(DialogItem(IDC_SETSEL_END_LABEL)));
  EXPECT_FALSE(Shown(DialogItem(IDC_SETSEL_DURATION_LABEL)));

  // Back to one record: the duration and the box return, the label goes.
  view->editor.range = {Position(0, 1000), Position(0, 1200), true};
  view->RefreshFields();
  EXPECT_FALSE(Shown(label));
  EXPECT_TRUE(Shown(Item(IDC_TV_DURATION_TIME)));
  EXPECT_TRUE(Shown(DialogItem(IDC_SETSEL_LOCKED)));
  // A point: no end, no duration; "Active point" checked.
  view->SetActivePoint(true);
  EXPECT_FALSE(Shown(Item(IDC_TV_END_TIME)));
  EXPECT_FALSE(Shown(DialogItem(IDC_SETSEL_END_LABEL)));
  EXPECT_EQ(::IsDlgButtonChecked(dialog->GetHandle(), IDC_SETSEL_ACTIVE_POINT), UINT(BST_CHECKED));
}

}  // namespace
