// Define Unit and Delete Unit, driven by input on the real dialogs over a built-in library.
#include "analysis/units/unitdialogs.h"

#include <algorithm>
#include <memory>

#include "analysis/units/tests/fixture.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"

namespace {

using namespace unitstest;
using ZELUnits::AddUnitDlg;
using ZELUnits::DeleteUnitsDlg;

class DefineUnitTest : public UnitsDialogTest {
 protected:
  // The dialog works on the caller's record and writes to it on OK, so unit must outlive the
  // returned dialog.
  std::unique_ptr<AddUnitDlg> Open(ZEL::UnitInfo &unit) {
    auto d = std::make_unique<AddUnitDlg>(nullptr, unit);
    EXPECT_TRUE(d->Create());
    d->ShowWindow(SW_SHOW);
    qv::testing::PumpUntilIdle();
    return d;
  }
  int Item(HWND h) { return int(::SendDlgItemMessageW(h, AddUnitDlg::kPrefixId, CB_GETCURSEL, 0, 0)); }
};

TEST_F(DefineUnitTest, OpensOnTheRecordWithItsExample) {
  struct Case {
    ZEL::UnitInfo unit;
    int item;
    std::u16string example;
  };
  // The 13 items stand for prefix indexes 2 to 14, so an item is the index minus 2: 7 is item 5
  // and 14 is item 12. Indexes 0 and 1 have no item of their own and fall on item 6, the same as
  // index 8.
  const Case cases[] = {
      {{0, 8, u"V"}, 6, u"Example: 499 V"},
      {{0, 0, u"V"}, 6, u"Example: 499 V"},   // automatic: the empty item
      {{0, 1, u"V"}, 6, u"Example: 499 V"},   // none
      {{0, 7, u"L/s"}, 5, u"Example: 499 mL/s"},
      {{0, 2, u"g"}, 0, u"Example: 499 ag"},
      {{1, 14, u"Hz"}, 12, u"Example: 499 EHz"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(ZEL::String::FromStdWString(c.example).ToUtf8());
    // The dialog needs a record it can write to, and the table is const.
    ZEL::UnitInfo unit = c.unit;
    auto d = Open(unit);
    HWND h = d->GetHandle();
    EXPECT_EQ(::SendDlgItemMessageW(h, AddUnitDlg::kPrefixId, CB_GETCOUNT, 0, 0), 13);
    EXPECT_EQ(Item(h), c.item);
    EXPECT_EQ(Text(h, AddUnitDlg::kNameId), std::u16string(c.unit.name.c_str()));
    EXPECT_EQ(Text(h, AddUnitDlg::kExampleId), c.example);
    EXPECT_TRUE(Enabled(h, IDOK));
    d->Destroy();
  }
}

TEST_F(DefineUnitTest, AutomaticPrefixConfirmsAsNoPrefixAndFlagZero) {
  ZEL::UnitInfo unit(1, 0, u"V");
  auto d = Open(unit);
  ClickCentre(d->GetHandle(), IDOK);
  EXPECT_FALSE(::IsWindow(d->GetHandle())) << "closed";
  // OK writes what the dialog shows, even when nothing was edited: the empty item is stored as 8,
  // not as the 0 it was opened with, and the flag 1 becomes 0.
  EXPECT_EQ(unit.prefixIndex, 8);
  EXPECT_EQ(unit.unitFlag, 0);
  EXPECT_EQ(std::u16string(unit.name.c_str()), u"V");
}

TEST_F(DefineUnitTest, KiloHertzThenAnEmptyNameThatCannotBeConfirmed) {
  ZEL::UnitInfo unit(0, 8, u"V");
  auto d = Open(unit);
  HWND h = d->GetHandle();
  // The prefix list by keyboard: focus, then the letter of the item.
  ::SetFocus(::GetDlgItem(h, AddUnitDlg::kPrefixId));
  qv::win::InjectChar(u'k');
  qv::testing::PumpUntilIdle();
  // The letter selects item 7, which is prefix index 7 + 2 = 9, the value found in the record
  // after OK.
  EXPECT_EQ(Item(h), 7);
  TypeInto(h, AddUnitDlg::kNameId, u"Hz");
  EXPECT_EQ(Text(h, AddUnitDlg::kExampleId), u"Example: 499 kHz");
  TypeInto(h, AddUnitDlg::kNameId, u"");
  EXPECT_EQ(Text(h, AddUnitDlg::kExampleId), u"");
  EXPECT_FALSE(Enabled(h, IDOK));
  auto *error = dynamic_cast<ZELControls::ErrorProvider *>(
      owl::TWindow::GetWindowPtr(::GetDlgItem(h, AddUnitDlg::kErrorId)));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->IsShown());
  // The click lands on a disabled button. Both the window and the record have to be unchanged,
  // since the name is still empty.
  ClickCentre(h, IDOK);
  EXPECT_TRUE(::IsWindow(h)) << "a disabled OK does not confirm an empty name";
  EXPECT_EQ(std::u16string(unit.name.c_str()), u"V") << "nothing written";
  TypeInto(h, AddUnitDlg::kNameId, u"Hz");
  EXPECT_FALSE(error->IsShown());
  ClickCentre(h, IDOK);
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(unit, ZEL::UnitInfo(0, 9, u"Hz"));
}

TEST_F(DefineUnitTest, CancelLeavesTheRecord) {
  ZEL::UnitInfo unit(0, 8, u"V");
  auto d = Open(unit);
  TypeInto(d->GetHandle(), AddUnitDlg::kNameId, u"N");
  // The edit before this lived only in the dialog; the record is not touched until OK.
  ClickCentre(d->GetHandle(), IDCANCEL);
  EXPECT_FALSE(::IsWindow(d->GetHandle()));
  EXPECT_EQ(unit, ZEL::UnitInfo(0, 8, u"V"));
}

TEST(ExampleUnitText, EveryPrefixGives499) {
  // One step of the index is a factor of 1000, and 8 is the step without a letter: 7 is m, 9 is k.
  // The number stays 499 for each prefix, as only the unit text changes.
  const std::pair<int, std::u16string> cases[] = {
      {2, u"499 aL/s"}, {5, u"499 nL/s"}, {6, u"499 µL/s"}, {7, u"499 mL/s"},
      {8, u"499 L/s"},  {9, u"499 kL/s"}, {12, u"499 TL/s"}, {14, u"499 EL/s"}};
  for (const auto &[prefix, text] : cases)
    EXPECT_EQ(ZELUnits::ExampleUnitText(prefix, u"L/s").ToStdWString(), text) << prefix;
}

class DeleteUnitTest : public UnitsDialogTest {
 protected:
  // sink receives the removal messages and may be null; the units are then removed without being
  // announced.
  std::unique_ptr<DeleteUnitsDlg> Open(IUnknown *sink) {
    auto d = std::make_unique<DeleteUnitsDlg>(nullptr, library, sink);
    EXPECT_TRUE(d->Create());
    d->ShowWindow(SW_SHOW);
    qv::testing::PumpUntilIdle();
    return d;
  }
  std::vector<std::u16string> Rows(HWND list) {
    std::vector<std::u16string> rows;
    const int n = int(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT is not told the size of the buffer, so a row must stay below 64 characters.
      char16_t b[64] = {};
      ::SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(b));
      rows.push_back(b);
    }
    return rows;
  }
  // Clicks the middle of a row, with Shift held to extend the selection from the row clicked
  // before. Shift is released again here, or it would change the meaning of the input that
  // follows.
  void ClickRow(HWND list, int row, bool shift) {
    RECT r{};
    ::SendMessageW(list, LB_GETITEMRECT, WPARAM(row), LPARAM(&r));
    if (shift) qv::win::InjectKey(VK_SHIFT, true);
    qv::testing::ClickAt(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    if (shift) qv::win::InjectKey(VK_SHIFT, false);
    qv::testing::PumpUntilIdle();
  }
  // Rows 5 and 6: the two "L/min" units (prefix m, then none).
  void DeleteTheTwoLitresPerMinute(HWND h) {
    HWND list = ::GetDlgItem(h, ZELUnits::UnitList::kId);
    ClickRow(list, 5, false);
    ClickRow(list, 6, true);
    ClickCentre(h, DeleteUnitsDlg::kDeleteId);
  }
};

TEST_F(DeleteUnitTest, ListsTheLibraryWithoutTheEmptyUnit) {
  auto d = Open(static_cast<IMessageHandler *>(handler.p));
  HWND list = ::GetDlgItem(d->GetHandle(), ZELUnits::UnitList::kId);
  EXPECT_EQ(Rows(list),
            (std::vector<std::u16string>{u"%", u"%CO2", u"%O2", u"Hz", u"L", u"mL/min", u"L/min",
                                         u"L/s", u"N", u"Ohms", u"V", u"g", u"m", u"mmHg",
                                         u"°C", u"°F"}));
  // The empty unit takes a place in the library but has no row, so 17 units give 16 rows and row 5
  // is library unit 6. The index stored with the row, not its position, must decide what is
  // removed.
  EXPECT_EQ(::SendMessageW(list, LB_GETITEMDATA, 5, 0), 6) << "rows keep library indexes";
}

TEST_F(DeleteUnitTest, TwoAdjacentRowsGoExactlyOnOk) {
  auto d = Open(nullptr);
  HWND h = d->GetHandle();
  DeleteTheTwoLitresPerMinute(h);
  EXPECT_EQ(Rows(::GetDlgItem(h, ZELUnits::UnitList::kId)).size(), 14u);
  // The Delete button only takes rows out of the list: 16 - 2 = 14 are left, while the library
  // keeps its 17 units until OK.
  EXPECT_EQ(Units().size(), 17u) << "nothing removed before OK";
  ClickCentre(h, IDOK);
  EXPECT_FALSE(::IsWindow(h));
  const std::vector<ZEL::UnitInfo> left = Units();
  // The removed units had the indexes 6 and 7. Checking the neighbours shows that taking out the
  // first did not shift the second removal onto another unit: "L" stays at 5 and "L/s" moves from
  // 8 to 6.
  ASSERT_EQ(left.size(), 15u);
  for (const ZEL::UnitInfo &u : left) EXPECT_NE(std::u16string(u.name.c_str()), u"L/min");
  EXPECT_EQ(std::u16string(left[6].name.c_str()), u"L/s") << "the unit after them stays";
  EXPECT_EQ(std::u16string(left[5].name.c_str()), u"L") << "the unit before them stays";
}

TEST_F(DeleteUnitTest, CancelAfterDeletingRemovesNothing) {
  auto d = Open(static_cast<IMessageHandler *>(handler.p));
  DeleteTheTwoLitresPerMinute(d->GetHandle());
  ClickCentre(d->GetHandle(), IDCANCEL);
  EXPECT_FALSE(::IsWindow(d->GetHandle()));
  EXPECT_EQ(Units().size(), 17u);
  // The handler would have kept a message for a removal, so an empty list shows that none was
  // announced either.
  EXPECT_TRUE(handler->kept.empty());
}

TEST_F(DeleteUnitTest, EachRemovalIsAnnouncedWhenThereIsAHandler) {
  auto d = Open(static_cast<IMessageHandler *>(handler.p));
  DeleteTheTwoLitresPerMinute(d->GetHandle());
  ClickCentre(d->GetHandle(), IDOK);
  ASSERT_EQ(handler->kept.size(), 2u);
  // The names are equal, so the prefix index is what tells the messages apart. They arrive in row
  // order: 7 for mL/min, then 8 for L/min.
  const std::pair<DWORD, std::u16string> expected[] = {{7, u"L/min"}, {8, u"L/min"}};
  for (size_t i = 0; i < 2; ++i) {
    auto *m = dynamic_cast<ModifyUnitsLibraryMsg *>(handler->kept[i].p);
    ASSERT_NE(m, nullptr);
    DWORD id = 0, flags = 0;
    handler->kept[i]->GetId(&id);
    handler->kept[i]->GetFlags(&flags);
    EXPECT_EQ(id, VEKIds::Space87D10240(10));
    // Tests this one bit; other flags may be set as well.
    EXPECT_TRUE(flags & 0x20000);
    EXPECT_EQ(m->prefixIndex, expected[i].first);
    EXPECT_EQ(m->name.ToStdWString(), expected[i].second);
    EXPECT_EQ(m->unitFlag, 0u);
  }
}

TEST_F(DeleteUnitTest, LooksAsReferenced) {
  for (UINT dpi : {96u, 144u}) {
    UseMonitor(dpi);
    auto d = Open(nullptr);
    HWND list = ::GetDlgItem(d->GetHandle(), ZELUnits::UnitList::kId);
    // A selected row is part of the picture, so the colours of the selection are compared too.
    ClickRow(list, 5, false);
    const std::string name = dpi == 96 ? "deleteunit" : "deleteunit_144";
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  d->GetHandle(), QV_ANALYSIS_units_DATA "/" + name + ".png", name),
              "");
    d->Destroy();
  }
}

TEST_F(DefineUnitTest, LooksAsReferenced) {
  {
    UseMonitor(144);
    ZEL::UnitInfo unit(0, 7, u"L/s");
    auto d = Open(unit);
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  d->GetHandle(), QV_ANALYSIS_units_DATA "/defineunit_144.png", "defineunit_144"),
              "");
    // The dialog is destroyed before the monitor goes back to 96 dpi, so it never sees the change,
    // and the pictures below start from a new window.
    d->Destroy();
    UseMonitor(96);
  }
  ZEL::UnitInfo unit(0, 7, u"L/s");
  auto d = Open(unit);
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                d->GetHandle(), QV_ANALYSIS_units_DATA "/defineunit.png", "defineunit"),
            "");
  // The emptied name changes three things in the picture: the example disappears, the error mark
  // shows and OK is greyed.
  TypeInto(d->GetHandle(), AddUnitDlg::kNameId, u"");
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                d->GetHandle(), QV_ANALYSIS_units_DATA "/defineunit_empty.png",
                "defineunit_empty"),
            "");
}

}  // namespace
