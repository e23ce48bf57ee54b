// The named layouts: the description text, the buttons made at start-up and their order, the
// default labels, adding, editing, deleting and refreshing against a store in memory, the
// crash-safe writes and the layout numbers the manager refuses.
#include <gtest/gtest.h>

#include <memory>

#include "controls/ui/monitordpi.h"
#include "platform/gdi/gdiplus.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/layout_fixtures.h"
#include "utility/guards.h"
#include "vekexe/toolbar.h"

namespace {

using Layout::LayoutButtonInfo;
using Layout::LayoutManager;
using layouttest::RecordingHost;
using layouttest::ToolbarKey;

// Two ways of naming a layout meet in these tests. DeleteLayout, SaveLayout, CmRestoreLayout and
// EditLayoutButton take a command id, kBase plus the index from 0, while EditLayout and
// DoRestoreLayout take a number from 1. So kBase + 1 and number 2 both mean index 1.
constexpr DWORD kBase = Trevo::DocCmd::FirstLayout;

ZEL::String S(const std::u16string &s) { return ZEL::String::FromStdWString(s); }

class LayoutsTest : public ::testing::Test {
 protected:
  void SetUp() override { trevotest::EnsureFramework(); }
  // A test's manager keeps working on this host through the pointer it is given. The host is a
  // fixture member, so it outlives a manager that is local to the test body.
  RecordingHost host;
};

TEST(LayoutDescription, IsWrittenAndReadBack) {
  // The written form is a leading 1, the options, the tooltip, a tab, the label and a line feed,
  // parted by single spaces up to the tooltip. The read texts are listed apart from the given ones
  // because the third case comes back changed.
  struct Case {
    DWORD options;
    std::u16string tooltip, label, text, readTooltip, readLabel;
  } cases[] = {
      {3, u"Restore Layout", u"2", u"1 3 Restore Layout\t2\n", u"Restore Layout", u"2"},
      {3, u"", u"7", u"1 3 \t7\n", u"", u"7"},
      // A tab or line feed in a text would end it early: it becomes a space.
      {1, u"a\tb\nc", u"x\ty", u"1 1 a b c\tx y\n", u"a b c", u"x y"},
  };
  for (const Case &c : cases) {
    LayoutButtonInfo info;
    info.options = c.options;
    info.tooltip = S(c.tooltip);
    info.label = S(c.label);
    EXPECT_EQ(info.Text().ToStdWString(), c.text);
    // A fresh object is read into, so the values compared below can only have come from the text.
    LayoutButtonInfo back;
    ASSERT_TRUE(back.ReadText(info.Text()));
    EXPECT_EQ(back.options, c.options);
    EXPECT_EQ(back.tooltip.ToStdWString(), c.readTooltip);
    EXPECT_EQ(back.label.ToStdWString(), c.readLabel);
  }
  // Damaged descriptions do not parse and change nothing.
  for (const char16_t *damaged :
       {u"", u"x 3 a\tb\n", u"1 a\tb\n", u"1 3 no tab\n", u"1 99999999999 a\tb\n"}) {
    // The five texts fail in turn for being empty, for a first field that is no number, for a
    // missing options field, for a missing tab and for options too large for 32 bits. The label is
    // set beforehand so that a parser that stores fields before it has finished would show up.
    LayoutButtonInfo info;
    info.label = S(u"keep");
    EXPECT_FALSE(info.ReadText(S(damaged))) << ZEL::String(damaged).ToUtf8();
    EXPECT_EQ(info.label.ToStdWString(), u"keep");
  }
}

TEST_F(LayoutsTest, StartUpMakesButtonsForIndexesZeroToNineOnly) {
  host.Describe(0, u"1 1 zero\tZ\n");
  host.Describe(3, u"1 1 three\t\n");  // no label: gets 4, written back
  host.Describe(12, u"1 1 twelve\tT\n");
  // This key lies beside the layouts but carries no index, so start-up has to pass over it as it
  // does index 12.
  host.settings.values[u"zel\\layouts\\nounderscore\\dialog"] = u"1 1 x\tX\n";
  LayoutManager manager(nullptr, &host);
  EXPECT_NE(manager.Command(0), nullptr);
  EXPECT_NE(manager.Command(3), nullptr);
  // Slots counts up to the highest index in use, gaps included: indexes 0 and 3 give 4, and
  // Command(1) inside that range is null.
  EXPECT_EQ(manager.Slots(), 4u);
  EXPECT_EQ(manager.Command(1), nullptr);
  // The default label is the layout's own number, index 3 plus one. It is not the first free label
  // number, which would be 1 here because the other label is "Z".
  EXPECT_EQ(host.Stored(3, u"Dialog"), u"1 1 three\t4\n");
  EXPECT_EQ(host.settings.saves, 0);  // the rewrite stays in memory
  // Labels "4" and "Z": ranks 30 and 31.
  EXPECT_EQ(ToolbarKey(manager.Command(3)), u"LAYOUT_30");
  EXPECT_EQ(ToolbarKey(manager.Command(0)), u"LAYOUT_31");
}

// Lower-cased, the labels of indexes 0 to 3 are b, a, c, a. Sorted, the order is 1, 3, 0, 2, which
// gives the keys 30, 31, 32 and 33 in that order. An unstable sort could swap indexes 1 and 3.
TEST_F(LayoutsTest, ButtonsAreSortedStablyByLowerCasedLabel) {
  host.Describe(0, u"1 1 t\tb\n");
  host.Describe(1, u"1 1 t\tA\n");
  host.Describe(2, u"1 1 t\tc\n");
  host.Describe(3, u"1 1 t\ta\n");  // equal to "A" lower-cased: after it
  LayoutManager manager(nullptr, &host);
  EXPECT_EQ(ToolbarKey(manager.Command(0)), u"LAYOUT_32");
  EXPECT_EQ(ToolbarKey(manager.Command(1)), u"LAYOUT_30");
  EXPECT_EQ(ToolbarKey(manager.Command(2)), u"LAYOUT_33");
  EXPECT_EQ(ToolbarKey(manager.Command(3)), u"LAYOUT_31");
}

TEST_F(LayoutsTest, NextLabelNumberTakesTheFirstFreeNumber) {
  // In the second case 1 and 2 are taken and "x" is no number, so 3 is next. In the third, 1 is
  // free whatever "03" counts as. In the last, 1 to 10 are all taken and the answer stays at 10,
  // so a number from this method can repeat a label in use.
  struct Case {
    std::vector<std::u16string> labels;
    int next;
  } cases[] = {
      {{}, 1},
      {{u"1", u"2", u"x"}, 3},
      {{u"2", u"03"}, 1},
      {{u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10"}, 10},
  };
  for (const Case &c : cases) {
    RecordingHost h;
    // Labels go to slots from 0 upwards, so the case with ten labels also fills every slot.
    for (size_t i = 0; i < c.labels.size(); ++i)
      h.Describe(int(i), u"1 1 t\t" + c.labels[i] + u"\n");
    LayoutManager manager(nullptr, &h);
    EXPECT_EQ(manager.NextLabelNumber(), c.next) << c.labels.size();
  }
}

TEST_F(LayoutsTest, AddLayoutCutsTextsAndFillsTheFirstEmptySlot) {
  for (int i = 0; i < 10; ++i)
    if (i != 4) host.Describe(i, u"1 1 t\t" + std::u16string(1, char16_t(u'a' + i)) + u"\n");
  LayoutManager manager(nullptr, &host);
  // Set before the add, because this is what the host hands over when the manager captures the
  // windows. It ends up under BinHex beside the new description.
  host.captured.binHex = ZEL::String(u"AAAA1555");
  const std::u16string longTip(100, u'x');
  // Both texts are over their limits: the tooltip of 100 characters is stored with 80 and the
  // label of six with four. The add must pick index 4, the one gap left by the loop above.
  EXPECT_EQ(manager.AddLayout(S(longTip), S(u"ABCDEF"), 3), 0);
  EXPECT_EQ(host.Stored(4, u"Dialog"), u"1 3 " + std::u16string(80, u'x') + u"\tABCD\n");
  EXPECT_EQ(host.Stored(4, u"BinHex"), u"AAAA1555");
  // "abcd" sorts after "a" and before "b".
  EXPECT_EQ(ToolbarKey(manager.Command(4)), u"LAYOUT_31");
  // The description and the captured value are two entries, yet the store is saved once for both.
  EXPECT_EQ(host.settings.saves, 1);

  // All ten taken: refused, nothing changes.
  const auto before = host.settings.values;
  EXPECT_EQ(manager.AddLayout(S(u"t"), S(u"L"), 1), 1);
  EXPECT_EQ(host.settings.values, before);
}

// Only an edit refuses options past the five; an added layout keeps them as given.
TEST_F(LayoutsTest, AddLayoutStoresUnknownOptionBitsAsGiven) {
  LayoutManager manager(nullptr, &host);
  EXPECT_EQ(manager.AddLayout(S(u"t"), S(u"L"), 33), 0);
  EXPECT_EQ(host.Stored(0, u"Dialog"), u"1 33 t\tL\n");
  // 33 is 32 + 1, so it has a bit above the highest accepted value of 31. Layout 1 exists at this
  // point, so the refusal is due to the options and not to the number.
  EXPECT_EQ(manager.EditLayout(1, S(u"t"), S(u"L"), 33), 1);
}

TEST_F(LayoutsTest, RefusedOptionsAndNumbersChangeNothing) {
  host.Describe(0, u"1 1 t\tA\n");
  LayoutManager manager(nullptr, &host);
  const auto before = host.settings.values;
  // 32 is the smallest value refused, with layout 1 present and its number valid. The next two
  // calls use the numbers just outside 1 to 10, and the one after them a valid number whose slot
  // is empty.
  EXPECT_EQ(manager.EditLayout(1, S(u"t"), S(u"L"), 32), 1);
  EXPECT_EQ(manager.EditLayout(0, S(u"t"), S(u"L"), 1), 1);
  EXPECT_EQ(manager.EditLayout(11, S(u"t"), S(u"L"), 1), 1);
  EXPECT_EQ(manager.EditLayout(2, S(u"t"), S(u"L"), 1), 1);  // no command
  EXPECT_EQ(manager.DoRestoreLayout(0), 1);
  EXPECT_EQ(manager.DoRestoreLayout(11), 1);
  EXPECT_EQ(manager.DeleteLayout(kBase + 12), 1);
  EXPECT_EQ(manager.SaveLayout(kBase + 1), 1);  // no stored description
  // This call returns nothing, so its refusal of index 32 shows only in the empty restoreMessages
  // below.
  manager.CmRestoreLayout(kBase + 0x20);
  EXPECT_EQ(host.settings.values, before);
  EXPECT_EQ(host.settings.saves, 0);
  EXPECT_TRUE(host.restores.empty());
  EXPECT_TRUE(host.restoreMessages.empty());
  // No capture was asked for either: the refusals come before the windows are looked at.
  EXPECT_TRUE(host.captures.empty());
}

TEST_F(LayoutsTest, EveryWriteReplacesTheContextAndSavesOnce) {
  host.Describe(0, u"1 7 t\tA\n");
  // Leftovers of an earlier save. An edit that wrote its own values without clearing the context
  // first would leave these three behind.
  host.settings.values[u"zel\\layouts\\layout_0\\text"] = u"old";
  host.settings.values[u"zel\\layouts\\layout_0\\binhex"] = u"old";
  host.settings.values[u"zel\\layouts\\layout_0\\vertsplithex"] = u"old";
  LayoutManager manager(nullptr, &host);

  // Options 0: only the description stays, and the store is saved.
  EXPECT_EQ(manager.EditLayout(1, S(u"tip"), S(u""), 0), 0);
  // The empty label was replaced by the layout's number, 1. The "-" in the next lines is the
  // answer of Stored for a value that is not there.
  EXPECT_EQ(host.Stored(0, u"Dialog"), u"1 0 tip\t1\n");
  EXPECT_EQ(host.Stored(0, u"Text"), u"-");
  EXPECT_EQ(host.Stored(0, u"BinHex"), u"-");
  EXPECT_EQ(host.Stored(0, u"VertSplitHex"), u"-");
  EXPECT_EQ(host.settings.saves, 1);
  EXPECT_TRUE(host.captures.empty());

  // Captured values are stored beside it; empty ones are not.
  host.captured.text = ZEL::String(u"2 T\t1 1 0 0 9 9 0 1\n");
  host.captured.binHex = ZEL::String(u"AAAA1555");
  // SaveLayout takes its options from the stored description. They are 0 since the edit above, so
  // the captured values set just before must not reach the store.
  EXPECT_EQ(manager.SaveLayout(kBase), 0);  // the stored options 0: nothing captured
  EXPECT_TRUE(host.captures.empty());
  EXPECT_EQ(host.Stored(0, u"Text"), u"-");
  EXPECT_EQ(manager.EditLayout(1, S(u"tip"), S(u"B"), 5), 0);
  // One capture in the whole test, asked for with the options of the edit. The two filled values
  // are stored and the empty VertSplitHex leaves no entry.
  EXPECT_EQ(host.captures, std::vector<DWORD>{5});
  EXPECT_EQ(host.Stored(0, u"Text"), u"2 T\t1 1 0 0 9 9 0 1\n");
  EXPECT_EQ(host.Stored(0, u"BinHex"), u"AAAA1555");
  EXPECT_EQ(host.Stored(0, u"VertSplitHex"), u"-");
  // The edit also draws the button again, with the new label.
  EXPECT_EQ(host.images.back(), u"B");
}

TEST_F(LayoutsTest, AFailingSaveAnswersOneAndIsReported) {
  LayoutManager manager(nullptr, &host);
  host.settings.failSave = true;
  EXPECT_EQ(manager.AddLayout(S(u"t"), S(u"A"), 1), 1);
  EXPECT_EQ(host.saveFailures, 1);
  // The count rising to 2 shows that the delete got as far as saving; a delete refused for its
  // number would also answer 1 but report no failed save.
  EXPECT_EQ(manager.DeleteLayout(kBase), 1);
  EXPECT_EQ(host.saveFailures, 2);
}

TEST_F(LayoutsTest, DeleteRemovesTheWholeContextAndKeepsTheOtherKeys) {
  host.Describe(0, u"1 1 t\tA\n");
  host.Describe(1, u"1 1 t\tB\n");
  host.Describe(2, u"1 1 t\tC\n");
  // A second value in the same context, to show that the delete removes more than the description.
  host.settings.values[u"zel\\layouts\\layout_1\\text"] = u"x";
  LayoutManager manager(nullptr, &host);
  EXPECT_EQ(manager.DeleteLayout(kBase + 1), 0);
  EXPECT_EQ(host.Stored(1, u"Dialog"), u"-");
  EXPECT_EQ(host.Stored(1, u"Text"), u"-");
  EXPECT_EQ(manager.Command(1), nullptr);
  // The remaining buttons are not ranked again. C was third at start-up and keeps 32 although only
  // two buttons are left.
  EXPECT_EQ(ToolbarKey(manager.Command(2)), u"LAYOUT_32");
  EXPECT_EQ(host.settings.saves, 1);
  // The freed slot is the next one added.
  EXPECT_EQ(manager.AddLayout(S(u""), S(u""), 1), 0);
  EXPECT_NE(manager.Command(1), nullptr);
  // An empty label becomes the slot's number, index 1 plus one, although the label 1 is free. The
  // empty tooltip is stored as it is; the default tooltip comes from the dialog path in the next
  // test.
  EXPECT_EQ(host.Stored(1, u"Dialog"), u"1 1 \t2\n");
}

TEST_F(LayoutsTest, TheDialogAddsAndEditsOnlyOnOk) {
  LayoutManager manager(nullptr, &host);
  manager.EditLayoutButton(false, 0);  // Cancel
  EXPECT_EQ(manager.Slots(), 0u);

  LayoutButtonInfo seen;
  host.dialog = [&seen](LayoutButtonInfo &info) {
    // The copy is taken before the fields are changed, so the checks on seen show what the manager
    // offered and those on the store show what it did with the answer.
    seen = info;
    info.tooltip = ZEL::String();
    return IDOK;
  };
  manager.EditLayoutButton(false, 0);
  EXPECT_TRUE(seen.isNew);
  EXPECT_EQ(seen.index, 0);
  EXPECT_EQ(seen.options, DWORD(Layout::WindowPositions));
  // The cancelled dialog used up neither a slot nor a label number, so the first layout is still
  // offered as index 0 with label 1.
  EXPECT_EQ(seen.label.ToStdWString(), u"1");
  // The handler emptied the tooltip, and the manager put the default text in its place before
  // storing.
  EXPECT_EQ(host.Stored(0, u"Dialog"), u"1 1 Restore Layout\t1\n");

  host.dialog = [&seen](LayoutButtonInfo &info) {
    seen = info;
    info.label = ZEL::String(u"Q");
    info.options = 0;
    return IDOK;
  };
  manager.EditLayoutButton(true, kBase);
  EXPECT_FALSE(seen.isNew);
  EXPECT_EQ(host.Stored(0, u"Dialog"), u"1 0 Restore Layout\tQ\n");
  // Cleared because the last dialog left the label "1" in it. Without this the check below could
  // not tell whether the handler had run again.
  seen = {};
  manager.EditLayoutButton(true, kBase + 5);  // no description: no dialog
  EXPECT_EQ(seen.label.ToStdWString(), u"");
}

TEST_F(LayoutsTest, RestoreReadsTheStoredValuesOfTheNumber) {
  host.Describe(2, u"1 9 t\tA\n");
  host.settings.values[u"zel\\layouts\\layout_2\\text"] = u"T";
  host.settings.values[u"zel\\layouts\\layout_2\\binhex"] = u"B";
  LayoutManager manager(nullptr, &host);
  // The command restores nothing by itself. It sends the host a message with the number, index 2
  // plus one, and the restore happens in DoRestoreLayout: the host has two restores at the end,
  // one for each direct call.
  manager.CmRestoreLayout(kBase + 2);
  EXPECT_EQ(host.restoreMessages, std::vector<DWORD>{3});
  EXPECT_EQ(manager.DoRestoreLayout(3), 0);
  // Number 4 is in range but has nothing stored. That is no refusal: the answer is 0 and the host
  // is called with found false, unlike numbers 0 and 11, which answer 1.
  EXPECT_EQ(manager.DoRestoreLayout(4), 0);
  ASSERT_EQ(host.restores.size(), 2u);
  EXPECT_TRUE(host.restores[0].found);
  EXPECT_EQ(host.restores[0].options, 9u);
  EXPECT_EQ(host.restores[0].text.ToStdWString(), u"T");
  EXPECT_EQ(host.restores[0].binHex.ToStdWString(), u"B");
  // A value missing from the store reaches the host as an empty string.
  EXPECT_TRUE(host.restores[0].vertSplitHex.IsEmpty());
  EXPECT_FALSE(host.restores[1].found);
}

TEST_F(LayoutsTest, WithoutAStoreNoLayoutIsKept) {
  host.hasStore = false;
  LayoutManager manager(nullptr, &host);
  EXPECT_EQ(manager.AddLayout(S(u"t"), S(u"A"), 1), 1);
  // The failed add leaves no button behind in memory either.
  EXPECT_EQ(manager.Slots(), 0u);
}

}  // namespace

namespace {

TEST_F(LayoutsTest, TheButtonImageCarriesTheLabel) {
  // GDI+ has to be started before an image can be created or drawn.
  GdiplusStarter::Instance();
  EXPECT_EQ(Layout::DrawLayoutButtonImage(S(u"1"), nullptr), 1);
  CComPtr<IVEKCommand> command;
  const ZEL::String empty;
  // One command serves every label in the loop, so each pass replaces the image of the pass
  // before.
  ASSERT_EQ(VEK::CommandClassObject()->CreateCommand(
                kBase + 9, empty.AsInterface(), empty.AsInterface(), empty.AsInterface(), 0,
                nullptr, ZEL::String(u"LAYOUT_39").AsInterface(), empty.AsInterface(),
                empty.AsInterface(), Layout::kLayoutCommandStyle, nullptr, nullptr, 0, &command.p),
            S_OK);
  // Every label is drawn on the 24-pixel button, a long one cut to four characters.
  for (const char16_t *label : {u"1", u"AB", u"ABCDEF"}) {
    EXPECT_EQ(Layout::DrawLayoutButtonImage(S(label), command), 0);
    // The clone belongs to the caller, so the unique_ptr frees it on each pass.
    std::unique_ptr<Gdiplus::Image> image(command->CloneImage(kCommandImage));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 24u);
    EXPECT_EQ(image->GetHeight(), 24u);
    // Below the caption strip and inside the frame only the label is drawn.
    size_t ink = 0;
    // Pixels lie row after row, 24 to a row, with alpha in the top byte. Rows 6 to 21 and columns
    // 1 to 22 are searched, and one pixel that is not fully transparent is enough: this shows that
    // a label was drawn, not which one.
    const std::vector<uint32_t> &px = image->Pixels();
    for (size_t y = 6; y < 22; ++y)
      for (size_t x = 1; x < 23; ++x) ink += (px[y * 24 + x] >> 24) != 0;
    EXPECT_GT(ink, 0u) << ZEL::String(label).ToUtf8();
  }
}

// A band without a settings store: every group shows.
class PlainToolBar : public VEKToolBar::ToolBar {
 public:
  explicit PlainToolBar(owl::TWindow *parent)
      : ToolBar(ZEL::String(), parent, true, true, nullptr) {}
  // The out pointer is cleared as well as the call failing, so a caller that looks only at the
  // pointer also finds no settings.
  HRESULT UserSettings(IXMLSettings **settings) override {
    *settings = nullptr;
    return E_FAIL;
  }
};

// The Layout group on the band as drawn, compared with its reference picture: three buttons
// labelled "1", "AB" and "ABCD", made as the layout manager makes them.
TEST_F(LayoutsTest, TheLayoutGroupOnTheBand) {
  GdiplusStarter::Instance();
  // One monitor of fixed size at 96 dpi, so that the drawing does not depend on the machine. It
  // stays in force until ResetMonitors at the end of the test.
  const qv::win::MonitorConfig monitor{{0, 0, 1000, 800}, {0, 0, 1000, 760}, 96};
  qv::win::SetMonitors(&monitor, 1);
  std::vector<CComPtr<IVEKCommand>> commands;
  const ZEL::String empty;
  struct Case {
    const char16_t *label, *placement;
  } cases[] = {{u"1", u"LAYOUT_30"}, {u"AB", u"LAYOUT_31"}, {u"ABCD", u"LAYOUT_32"}};
  for (const Case &c : cases) {
    CComPtr<IVEKCommand> command;
    const ZEL::String label(c.label);
    ASSERT_EQ(VEK::CommandClassObject()->CreateCommand(
                  kBase + DWORD(commands.size()), empty.AsInterface(), empty.AsInterface(),
                  empty.AsInterface(), 0, nullptr, ZEL::String(c.placement).AsInterface(),
                  label.AsInterface(), empty.AsInterface(), Layout::kLayoutCommandStyle, nullptr,
                  nullptr, 0, &command.p),
              S_OK);
    ASSERT_EQ(Layout::DrawLayoutButtonImage(label, command), 0);
    commands.push_back(command);
  }
  auto *frame = new owl::TWindow(nullptr, u"Layouts");
  frame->Attr.Style = WS_POPUP | WS_VISIBLE;
  frame->Attr.X = frame->Attr.Y = 100;
  frame->Attr.W = 320;
  frame->Attr.H = 110;
  ASSERT_TRUE(frame->Create());
  auto *band = new PlainToolBar(frame);
  band->Attr.Style |= WS_CHILD | WS_VISIBLE;
  band->Attr.W = 320;
  ASSERT_TRUE(band->Create());
  // The list holds plain pointers without a reference of their own; the commands vector keeps the
  // objects alive, so it must not be cleared while the band uses them.
  std::vector<IVEKCommand *> list;
  for (const CComPtr<IVEKCommand> &c : commands) list.push_back(c);
  band->SetCommands(list.data(), list.data() + list.size());
  // Each gadget is enabled before the redraw, because the picture shows the enabled look.
  for (VEKToolBar::ToolBarGroup *g : band->AllGroups())
    for (owl::TGadget *x = g->FirstGadget(); x; x = g->NextGadget(*x)) x->SetEnabled(true);
  // Paints the frame and its children at once; the pump after it deals with what is still queued
  // before the surface is compared.
  RedrawWindow(frame->GetHandle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                frame->GetHandle(), std::string(QV_TREVO_DATA) + "/layout-group.png",
                "qv-trevo-layout-group"),
            "");
  // The order matters: the groups go while the band and the commands still exist, then the
  // windows, and the command references last. The band is a child of the frame and goes with it,
  // so it is not deleted here.
  band->ReleaseGroups();
  frame->Destroy();
  delete frame;
  commands.clear();
  VEK::FireCommandEvent(TRUE);
  qv::testing::ResetWindowSystem();
  qv::win::ResetMonitors();
}

}  // namespace
