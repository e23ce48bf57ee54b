// The date-time picker: reading and setting the date, no date, the short date text of the
// locale, and the change notification of a user's step.
#include "fixture.h"
#include "platform/kernel/localeinfo.h"

using namespace ctltest;

namespace {

// Sets the British locale around each test, because the expected texts are written day first, as
// in 28/12/2026. TearDown undoes the steps in reverse order, with the base class last.
class DatePicker : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    qv::SetUserLocale("en_GB");
    InitCommonControls();
  }
  void TearDown() override {
    qv::SetUserLocale(nullptr);
    ControlTest::TearDown();
  }
  NMDATETIMECHANGE last{};
};

// Fills in the date alone and checks nothing, so an impossible month can be passed on to the
// control. The time is midnight and the weekday stays 0.
SYSTEMTIME Date(WORD y, WORD m, WORD d) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = m;
  st.wDay = d;
  return st;
}

TEST_F(DatePicker, SetsAndReadsADateOrNoneQuietly) {
  HWND p = Make(DATETIMEPICK_CLASSW, u"", WS_CHILD | WS_VISIBLE | DTS_SHOWNONE, 0, 0, 100, 20, 7);
  SYSTEMTIME st = Date(2026, 12, 28);
  st.wHour = 23;
  st.wMinute = 59;
  ASSERT_TRUE(SendMessageW(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)));
  SYSTEMTIME out{};
  EXPECT_EQ(SendMessageW(p, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&out)), GDT_VALID);
  EXPECT_EQ(out.wYear, 2026);
  EXPECT_EQ(out.wMonth, 12);
  EXPECT_EQ(out.wDay, 28);
  // The time of day comes back although the text shows only the date.
  EXPECT_EQ(out.wHour, 23);
  // The weekday went in as 0, so the control worked out the 1 from the date.
  EXPECT_EQ(out.wDayOfWeek, 1);  // a Monday
  EXPECT_EQ(Text(p), u"28/12/2026");

  ASSERT_TRUE(SendMessageW(p, DTM_SETSYSTEMTIME, GDT_NONE, 0));
  EXPECT_EQ(SendMessageW(p, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&out)), GDT_NONE);
  EXPECT_EQ(Text(p), u"");
  // Setting is never told as a change.
  EXPECT_TRUE(Codes(WM_NOTIFY).empty());

  // Refused: a date that is none, a missing record, a flag of no meaning.
  SYSTEMTIME bad = Date(2026, 13, 1);
  EXPECT_FALSE(SendMessageW(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)));
  EXPECT_FALSE(SendMessageW(p, DTM_SETSYSTEMTIME, GDT_VALID, 0));
  // The record is valid here, so only the flag can be the cause of the refusal.
  EXPECT_FALSE(SendMessageW(p, DTM_SETSYSTEMTIME, 5, reinterpret_cast<LPARAM>(&st)));
  EXPECT_EQ(SendMessageW(p, DTM_GETSYSTEMTIME, 0, 0), GDT_ERROR);
}

TEST_F(DatePicker, NoDateNeedsTheShowNoneStyle) {
  HWND p = Make(DATETIMEPICK_CLASSW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, 7);
  EXPECT_FALSE(SendMessageW(p, DTM_SETSYSTEMTIME, GDT_NONE, 0));
  SYSTEMTIME out{};
  // After the refused request the picker still holds a date.
  EXPECT_EQ(SendMessageW(p, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&out)), GDT_VALID);
}

TEST_F(DatePicker, ArrowKeysStepTheDayAcrossMonthAndYearAndTellTheParent) {
  HWND p = Make(DATETIMEPICK_CLASSW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, 9);
  SYSTEMTIME st = Date(2024, 2, 28);
  SendMessageW(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  SYSTEMTIME seen{};
  hook = [&](UINT m, WPARAM, LPARAM l, LRESULT *) {
    if (m == WM_NOTIFY) {
      auto *nm = reinterpret_cast<NMDATETIMECHANGE *>(l);
      // The date is read only after the code matches, because other notifications need not carry a
      // date after their header.
      if (nm->nmhdr.code == DTN_DATETIMECHANGE) seen = nm->st;
    }
    return false;
  };
  SetFocus(p);
  Clear();
  Key(VK_UP);
  EXPECT_EQ(Text(p), u"29/02/2024");  // a leap year
  Key(VK_UP);
  EXPECT_EQ(Text(p), u"01/03/2024");
  EXPECT_EQ(seen.wMonth, 3);
  EXPECT_EQ(seen.wDay, 1);
  auto notes = Codes(WM_NOTIFY);
  int changes = 0;
  for (const Note &n : notes)
    if (n.code == DTN_DATETIMECHANGE && n.id == 9) ++changes;
  // One change for each key press; setting the date by message adds none.
  EXPECT_EQ(changes, 2);
  st = Date(2027, 1, 1);
  SendMessageW(p, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  // One day back from 1 January 2027 must change day, month and year together.
  Key(VK_DOWN);
  EXPECT_EQ(Text(p), u"31/12/2026");
  // The hook refers to a local variable, so it is dropped before that variable goes out of scope.
  hook = nullptr;
}

TEST_F(DatePicker, FocusIsToldToTheParent) {
  HWND p = Make(DATETIMEPICK_CLASSW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, 4);
  HWND other = Make(u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 30, 100, 20, 5);
  SetFocus(other);
  // Clears the log after the other window has taken the focus, so that only the picker's gain and
  // loss of it are recorded.
  Clear();
  SetFocus(p);
  SetFocus(other);
  std::vector<UINT> codes;
  for (const Note &n : Codes(WM_NOTIFY))
    if (n.id == 4) codes.push_back(n.code);
  EXPECT_EQ(codes, (std::vector<UINT>{NM_SETFOCUS, NM_KILLFOCUS}));
}

}  // namespace
