// The selection bit set and the grid dialog's colours.
#include "controls/grid/bitfield.h"

#include <gtest/gtest.h>

#include <vector>

#include "controls/grid/gdialog.h"
#include "controls/grid/tests/lookguard.h"
#include "platform/owl/controls/edit.h"
#include "platform/testing/win_testing.h"

namespace {

using gridtest::LookGuard;

// Gathers the set bits in the order the scan yields them, with -1 as the end mark. NextSet takes
// no argument, so the scan position lives inside the bit set and a second scan started midway
// would disturb the first.
std::vector<int> SetBits(TBitField &bits) {
  std::vector<int> out;
  for (int b = bits.FirstSet(); b != -1; b = bits.NextSet()) out.push_back(b);
  return out;
}

TEST(BitField, SizesInStepsOfThirtyTwoWords) {
  // Bits are packed 32 to a word and the word count is rounded up to a multiple of 32. 1025 bits
  // need 33 words and get 64; 100000 bits need 3125 and get 3136. An expected size of 0 still gets
  // one step.
  struct Case {
    int expected, words;
  } cases[] = {{0, 32}, {1, 32}, {1024, 32}, {1025, 64}, {100000, 3136}};
  for (const Case &c : cases) {
    TBitField bits(c.expected);
    EXPECT_EQ(bits.WordCount(), c.words) << c.expected;
    EXPECT_EQ(bits.FirstSet(), -1);
  }
  // A set built from Empty has no words at all, yet Test and FirstSet must still answer. The first
  // Toggle allocates: bit 40 falls in word 1, so one step of 32 words is enough.
  TBitField open(TBitField::Empty{});
  EXPECT_EQ(open.WordCount(), 0);
  EXPECT_FALSE(open.Test(0));
  EXPECT_EQ(open.FirstSet(), -1);
  EXPECT_TRUE(open.Toggle(40));
  EXPECT_EQ(open.WordCount(), 32);
}

TEST(BitField, GrowingKeepsTheBitsSetBefore) {
  TBitField bits(1);
  bits.Toggle(7);
  bits.Toggle(1023);
  // Toggle returns the bit's new state. Bit 5000 lies in word 156, so 157 words are needed and 160
  // are allocated; the earlier bits must survive the move.
  EXPECT_TRUE(bits.Toggle(5000));
  EXPECT_EQ(bits.WordCount(), 160);
  EXPECT_EQ(SetBits(bits), (std::vector<int>{7, 1023, 5000}));
  EXPECT_FALSE(bits.Toggle(7));
  EXPECT_FALSE(bits.Test(7));
  // Negative indexes read as unset and cannot be toggled on. Bit 160 * 32 = 5120 is the first one
  // past the storage, and testing it answers false.
  EXPECT_FALSE(bits.Test(-1));
  EXPECT_FALSE(bits.Toggle(-3));
  EXPECT_FALSE(bits.Test(160 * 32));
}

TEST(BitField, ClearingUnderTheCursorKeepsTheScanGoing) {
  TBitField bits(0);
  // The bits go in unsorted and sit on word edges: 31 ends word 0, 32 starts word 1, and 2047 ends
  // word 63, which forces growth from 32 to 64 words.
  for (int b : {3, 33, 31, 32, 64 * 32 - 1, 2000}) bits.Toggle(b);
  std::vector<int> seen;
  for (int b = bits.FirstSet(); b != -1; b = bits.NextSet()) {
    seen.push_back(b);
    // Clears the bit the scan has just returned, so NextSet must continue from its stored position
    // without needing that bit to be set.
    bits.Toggle(b);
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 31, 32, 33, 2000, 2047}));
  EXPECT_EQ(bits.FirstSet(), -1);
  EXPECT_EQ(bits.NextSet(), -1);

  bits.Toggle(3);
  bits.Toggle(33);
  EXPECT_EQ(bits.FirstSet(), 3);
  bits.Toggle(3);
  EXPECT_EQ(bits.NextSet(), 33);
  EXPECT_EQ(bits.NextSet(), -1);
}

class ColouredEdit : public owl::TEdit, public TGCellColour {
 public:
  ColouredEdit(owl::TWindow *parent, int id) : owl::TEdit(parent, id) {}
  HBRUSH CtlColor(HDC dc) override {
    ::SetBkColor(dc, RGB(1, 2, 3));
    ++asked;
    return brush;
  }
  // Each control makes its own brush, and the test deletes it at the end of the pass.
  HBRUSH brush = ::CreateSolidBrush(RGB(1, 2, 3));
  int asked = 0;
};

TEST(GridDialog, BackgroundFollowsTheLookAndAnswersStatics) {
  struct Case {
    bool look;
    int sysColour;
    bool staticGetsDialogBrush;
  } cases[] = {{false, COLOR_WINDOW, false}, {true, COLOR_BTNFACE, true}};
  for (const Case &c : cases) {
    LookGuard guard(c.look);
    TGDialog dialog(nullptr, owl::TResId(u"GridDialog"));
    // The control has to exist before Create, so that it is tied to item 302 of the dialog
    // resource and has a handle for the messages below.
    auto *edit = new ColouredEdit(&dialog, 302);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.GetBkColor(), owl::TColor::SysColor(c.sysColour));

    HWND label = dialog.GetItemHandle(301);
    HDC dc = ::GetDC(label);
    auto answer = reinterpret_cast<HBRUSH>(::SendMessageW(dialog.GetHandle(), WM_CTLCOLORSTATIC,
                                                          reinterpret_cast<WPARAM>(dc),
                                                          reinterpret_cast<LPARAM>(label)));
    EXPECT_EQ(answer == dialog.GetBrush(), c.staticGetsDialogBrush) << c.look;
    if (c.staticGetsDialogBrush) {
      EXPECT_EQ(::GetBkColor(dc), dialog.GetBkColor().GetValue());
    }

    // An edit's colour request goes to its parent. The dialog must pass it on to the control and
    // hand back the control's brush instead of its own.
    answer = reinterpret_cast<HBRUSH>(::SendMessageW(dialog.GetHandle(), WM_CTLCOLOREDIT,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(edit->GetHandle())));
    EXPECT_EQ(answer, edit->brush);
    EXPECT_EQ(::GetBkColor(dc), RGB(1, 2, 3));
    // At least one request is checked, not exactly one, because painting may ask as well.
    EXPECT_GE(edit->asked, 1);

    dialog.SetBkColor(RGB(10, 20, 30));
    EXPECT_EQ(dialog.CtlColor(dc), dialog.GetBrush());
    EXPECT_EQ(::GetBkColor(dc), RGB(10, 20, 30));
    // Reads the colour back out of the brush handle, which shows that SetBkColor replaced the
    // brush along with the stored colour.
    owl::TBrush shown(dialog.GetBrush());
    EXPECT_EQ(shown.GetColor().GetValue(), RGB(10, 20, 30));
    ::ReleaseDC(label, dc);
    ::DeleteObject(edit->brush);
    dialog.Destroy();
  }
  qv::testing::ResetWindowSystem();
}

}  // namespace
