// The value-keeping combo box and the two-state check box on a dialog's controls.
#include "controls/edits/typedcombo.h"

#include <gtest/gtest.h>

#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"

namespace {

// The values are neither in order nor equal to list positions. Selection is 3 but sits at position
// 1, so mixing up a value and an index cannot go unnoticed.
enum class Region { Whole = 7, Selection = 3, Visible = 40 };

class TypedDialog : public owl::TDialog {
 public:
  TypedDialog() : owl::TDialog(nullptr, owl::TResId(u"TypedControls")) {
    combo = new TypedComboBox<Region>(this, 201, 0);
    check = new TwoStateCheckBox(this, 202);
  }
  TypedComboBox<Region> *combo;
  TwoStateCheckBox *check;
};

class TypedControls : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dialog.Create()); }
  void TearDown() override {
    dialog.Destroy();
    qv::testing::ResetWindowSystem();
  }
  TypedDialog dialog;
};

// AddItem returns the new position, and that position is the key for GetValue. Nothing is
// allocated before the first item.
TEST_F(TypedControls, ItemsKeepTheirValuesInTheOrderAdded) {
  TypedComboBox<Region> &combo = *dialog.combo;
  EXPECT_EQ(combo.GetValues().GetCount(), 0u);
  EXPECT_EQ(combo.GetValues().GetCapacity(), 0u);
  EXPECT_EQ(combo.AddItem(Region::Whole, u"Whole"), 0);
  EXPECT_EQ(combo.AddItem(Region::Selection, u"Selection"), 1);
  EXPECT_EQ(combo.AddItem(Region::Visible, u"Visible"), 2);
  combo.SetSelIndex(1);
  EXPECT_EQ(combo.GetValue(combo.GetSelIndex()), Region::Selection);
  EXPECT_EQ(combo.GetText(), u"Selection");
}

// The first item makes room for eight and the next seven use it up. The ninth adds half of eight,
// giving 12. Going through the base class allows plain numbers that are no Region at all, so item
// 8 holds 108.
TEST_F(TypedControls, ValueArrayGrowsToEightThenByHalf) {
  TypedComboBoxBase &combo = *dialog.combo;
  ULONG capacities[9];
  for (ULONG i = 0; i < 9; ++i) {
    combo.AddItem(100 + i, u"item");
    capacities[i] = combo.GetValues().GetCapacity();
  }
  EXPECT_EQ(capacities[0], 8u);
  EXPECT_EQ(capacities[7], 8u);
  EXPECT_EQ(capacities[8], 12u);
  EXPECT_EQ(combo.GetCount(), 9);
  EXPECT_EQ(combo.GetValues()[8], 108u);
}

TEST_F(TypedControls, CheckBoxTakesOverTheDialogsControl) {
  TwoStateCheckBox &check = *dialog.check;
  // The object attaches to the button the dialog template made and creates no second one, so the
  // state set through it is also what the dialog functions read.
  EXPECT_EQ(check.GetHandle(), GetDlgItem(dialog.GetHandle(), 202));
  EXPECT_FALSE(check.IsChecked());
  check.Check();
  EXPECT_EQ(IsDlgButtonChecked(dialog.GetHandle(), 202), BST_CHECKED);
  check.Toggle();
  EXPECT_FALSE(check.IsChecked());
}

}  // namespace
