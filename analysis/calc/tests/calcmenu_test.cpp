// The calculation column of the Channel Settings dialog: its fixed answers, the menu it builds
// around the dialog's own item, the classes of the calculation category, staged choices over
// the document's registrar, and what ending the dialog hands on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/calc/calcmenu.h"
#include "analysis/testing/calc_kinds.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekids.h"
#include "messages/actions/actionschannel.h"
#include "messages/docmessages.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/win/menu.h"

namespace {

using calctest::GainClass;
using TrevoLib::CalculationClasses;

// Counts each leave of the modal state, so a test can tell a command that opened a class's dialog
// from one that was ignored.
class App final : public fwtest::AppStub {
 public:
  STDMETHODIMP EndModalState() override {
    ++modalEnds;
    return S_OK;
  }
  int modalEnds = 0;
};

// Records the channel and class of each set-calculation message it is offered.
class Sink final : public fwtest::Leaf {
 public:
  // A message that lacks the set-calculation face is still recorded, as {0, 0}, so an unexpected
  // message changes the count instead of passing unnoticed. The pair is stored as channel first,
  // the reverse of GetCalculation's order.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    CComPtr<ISetChanCalcMsg> set;
    message->QueryInterface(IID_ISetChanCalcMsg, reinterpret_cast<void **>(&set.p));
    DWORD type = 0, channel = 0;
    if (set) set->GetCalculation(&type, &channel, nullptr);
    got.push_back({channel, type});
    return 1;
  }
  std::vector<std::pair<DWORD, DWORD>> got;
};

// The defaulted comparison lets a test compare a whole menu with an expected list in one check.
struct Item {
  UINT id;  // 0 for a separator
  bool checked;
  std::u16string text;
  bool operator==(const Item &) const = default;
};

// Reads the menu back by position, because separators have no id to look them up by. A text longer
// than 127 characters would be cut to fit the buffer.
std::vector<Item> Items(HMENU menu) {
  std::vector<Item> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
    WCHAR text[128] = {};
    GetMenuStringW(menu, UINT(i), text, 128, MF_BYPOSITION);
    items.push_back(
        {(state & MF_SEPARATOR) ? 0u : GetMenuItemID(menu, i), (state & MF_CHECKED) != 0, text});
  }
  return items;
}

std::vector<UINT> Ids(HMENU menu) {
  std::vector<UINT> ids;
  for (const Item &item : Items(menu)) ids.push_back(item.id);
  return ids;
}

// A heap object of the test kinds, which start with one reference.
template <class T>
CComPtr<T> Own(T *object) {
  // Attach takes over the reference the object was born with. Assigning the pointer instead would
  // add a second one that nobody releases.
  CComPtr<T> held;
  held.Attach(object);
  return held;
}

// Builds the key under which a channel's choice is filed. Storing and looking up must both come
// through here, since a different channel or message space names another entry.
CComPtr<ISettingsRegistrarKey> MessageKey(LONG channel) {
  CComPtr<ISettingsRegistrarKey> key;
  VEK::CreateKeyWithParams(&key.p, VEKIds::Channel_11(), DWORD(channel), &kChannelCalcMessageSpace);
  return key;
}

// The class list and the last choice are reached through functions that return shared state, so
// each test starts by resetting both and ends by emptying the list.
struct CalcMenu : ::testing::Test {
  void SetUp() override {
    fwtest::EnsureFramework();
    IVEKClassRegistry *registry = VEK::GetClassRegistry();
    ASSERT_NE(registry, nullptr);
    registry->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar, IID_ISettingsRegistrar,
                             reinterpret_cast<void **>(&documentRegistrar.p));
    ASSERT_TRUE(documentRegistrar);
    menu.Attach(new CSCalcMenu(&app, nullptr, documentRegistrar, &service));
    menu->AddRef();
    // The classes this test offers, in place of whatever the registry listed.
    CalculationClasses().SetSize(0);
    // The order decides the item ids: a becomes 101 and b becomes 102, after 100 for no
    // calculation.
    for (GainClass *c : {a.p, b.p}) CalculationClasses().Add(c);
    TrevoLib::LastCalculationChoice() = {};
  }
  void TearDown() override {
    CalculationClasses().SetSize(0);
    if (popup) DestroyMenu(popup);
  }
  // Prefills a popup with the dialog's own items and lets the menu add its part. The fixture owns
  // the returned handle, which stays valid until the next Build or the end of the test.
  HMENU Build(LONG channel, std::vector<std::pair<UINT, const WCHAR *>> existing = {}) {
    if (popup) DestroyMenu(popup);
    popup = CreatePopupMenu();
    for (auto [id, text] : existing) AppendMenuW(popup, MF_STRING, id, text);
    EXPECT_EQ(menu->BuildMenu(channel, popup), S_OK);
    return popup;
  }
  // Answers 100 for no calculation, 101 plus the position in the class list for a known class, and
  // -1 for a class that is not listed.
  LONG Checked(LONG channel) {
    LONG id = 0;
    EXPECT_EQ(menu->GetCheckedId(channel, &id), S_OK);
    return id;
  }
  // Writes straight to the document's registrar, past the menu, so the choice counts as already
  // stored and not as staged.
  void StoreInDocument(LONG channel, DWORD type) {
    CComPtr<SetChanCalcMsg> stored(new SetChanCalcMsg());
    stored->SetCalculation(type, DWORD(channel), nullptr);
    ASSERT_EQ(documentRegistrar->Store(MessageKey(channel), static_cast<IMessage *>(stored.p)),
              S_OK);
  }

  App app;
  fwtest::AppStub service;
  CComPtr<ISettingsRegistrar> documentRegistrar;
  CComPtr<CSCalcMenu> menu;
  CComPtr<GainClass> a = Own(new GainClass(0x7A510001, u"Gain"));
  CComPtr<GainClass> b = Own(new GainClass(0x7A510002, u"Spikes", true));
  HMENU popup = nullptr;
};

TEST_F(CalcMenu, TheColumnAnswersItsFixedFaces) {
  for (REFIID iid :
       {IID_IUnknown, IID_ICSDialogControl, IID_ICSDialogExclusiveMenu, IID_IMessageHandler}) {
    CComPtr<IUnknown> face;
    EXPECT_EQ(menu->QueryInterface(iid, reinterpret_cast<void **>(&face.p)), S_OK);
  }
  CComPtr<IUnknown> none;
  EXPECT_EQ(menu->QueryInterface(IID_ICSDialogButton, reinterpret_cast<void **>(&none.p)),
            E_NOINTERFACE);

  ICSDialogControl *control = menu;
  ZEL::String title;
  EXPECT_EQ(control->GetTitle(title.Out()), S_OK);
  EXPECT_EQ(std::u16string(title.c_str()), u"Calculation");

  // A memory device context with a font chosen here makes the expected width computable: 28 times
  // the font's average character width.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-13, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  LONG width = 0;
  EXPECT_EQ(control->GetWidth(dc, &width), S_OK);
  // Without this check a font that reports no width would let the next comparison pass as 0 == 0.
  EXPECT_GT(tm.tmAveCharWidth, 0);
  EXPECT_EQ(width, 28 * tm.tmAveCharWidth);
  // The first font goes back before the deletion, since GDI does not delete a font that is still
  // selected into a device context.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);

  LONG order = 0, kind = 0;
  DWORD mode = 0;
  // Each variable starts with a value other than the expected one, so a method that returns S_OK
  // without writing its answer fails the comparison below.
  VARIANT_BOOL enabled = 0, affected = -1;
  EXPECT_EQ(control->GetOrder(&order), S_OK);
  EXPECT_EQ(control->GetKind(&kind), S_OK);
  EXPECT_EQ(control->GetWidthMode(&mode), S_OK);
  EXPECT_EQ(control->IsEnabled(7, &enabled), S_OK);
  EXPECT_EQ(control->IsAffectedBy(9, 7, &affected), S_OK);
  EXPECT_EQ(std::make_tuple(order, kind, mode, enabled, affected),
            std::make_tuple(90, 1, 0x80000000u, VARIANT_BOOL(-1), VARIANT_BOOL(0)));
  ZEL::String text;
  EXPECT_EQ(menu->GetText(0, text.Out()), E_NOTIMPL);
}

// Where the items go: after a separator behind the menu's own items, and around the dialog's
// item 15202.
TEST_F(CalcMenu, TheItemsArePlacedByTheSeparatorRules) {
  // With no classes the column adds only item 100, so the lists below show nothing but placement.
  CalculationClasses().SetSize(0);
  struct Case {
    std::vector<std::pair<UINT, const WCHAR *>> existing;
    std::vector<UINT> ids;
  };
  // One item ahead gets no separator, three do. When 15202 ends the menu, the new part goes in
  // front of the item before it: 1, 2, 3, 15202 becomes 1, 2, separator, 100, 3, 15202.
  const Case cases[] = {
      {{}, {100}},
      {{{15202, u"Own"}}, {100, 0, 15202}},
      {{{1, u"x"}}, {1, 100}},
      {{{1, u"x"}, {2, u"y"}, {3, u"z"}}, {1, 2, 3, 0, 100}},
      {{{1, u"x"}, {2, u"y"}, {3, u"z"}, {15202, u"Own"}}, {1, 2, 0, 100, 3, 15202}},
  };
  for (const Case &c : cases) EXPECT_EQ(Ids(Build(0, c.existing)), c.ids);
  EXPECT_EQ(Items(Build(0)), (std::vector<Item>{{100, true, u"&No Calculation"}}));
}

TEST_F(CalcMenu, AHundredClassesShowTheFirstNinetyNine) {
  CalculationClasses().SetSize(0);
  std::vector<CComPtr<GainClass>> many;
  for (DWORD i = 0; i < 100; ++i) {
    many.push_back(Own(new GainClass(0x7A520000 + i, u"Kind")));
    CalculationClasses().Add(many.back());
  }
  // Item 100 plus 99 classes fill ids 100 to 199. The class at index 99 would need id 200 and is
  // left out.
  const std::vector<UINT> ids = Ids(Build(0));
  ASSERT_EQ(ids.size(), 100u);
  EXPECT_EQ(ids.front(), 100u);
  EXPECT_EQ(ids.back(), 199u);
  EXPECT_EQ(Items(popup)[1].text, u"Kind...");
  // The hundredth class has no item, and a channel set to it finds its position all the same.
  StoreInDocument(4, 0x7A520000 + 98);
  // Index 98 gives 101 + 98 = 199, the last id that has an item.
  EXPECT_EQ(Checked(4), 199);
  StoreInDocument(4, 0x7A520000 + 99);
  EXPECT_EQ(Checked(4), 200);
  // The command is checked against the number of classes and not against the items shown, so id
  // 200 still opens the dialog of the class at index 99.
  EXPECT_EQ(menu->OnCommand(4, 200, 0), S_OK);
  EXPECT_EQ(many[99]->edits, 1);
}

TEST_F(CalcMenu, ChoicesAreStagedAndShownCheckedBeforeTheDialogEnds) {
  EXPECT_EQ(Checked(3), 100);
  // The document's stored choice shows through the menu's registrar; an unknown class is -1.
  StoreInDocument(2, b->classId);
  StoreInDocument(6, 0x7A5100FF);
  EXPECT_EQ(Checked(2), 102);
  EXPECT_EQ(Checked(6), -1);

  EXPECT_EQ(menu->OnCommand(3, 101, 0), S_OK);
  EXPECT_EQ(a->edits, 1);
  // The channel id carries 2 in its high half and the channel number 3 in its low half.
  EXPECT_EQ(a->lastChannelId, 2ull << 32 | 3);
  // Nothing was staged or stored for channel 3, so the class gets no settings to start from.
  EXPECT_EQ(a->lastCurrent, nullptr);
  EXPECT_EQ(a->lastApplication, static_cast<IUnknown *>(&app));
  EXPECT_EQ(a->lastService, static_cast<IUnknown *>(&service));
  EXPECT_EQ(app.modalEnds, 1);
  EXPECT_EQ(Checked(3), 101);
  EXPECT_EQ(Items(Build(3)), (std::vector<Item>{{100, false, u"&No Calculation"},
                                                {101, true, u"Gain..."},
                                                {102, false, u"Spikes..."}}));
  ASSERT_NE(menu->Pending(3), nullptr);
  // Reopening the class's dialog starts from the settings staged last.
  EXPECT_EQ(menu->OnCommand(3, 101, 0), S_OK);
  // Stops the test here on null, because the next line dereferences the pointer.
  ASSERT_NE(a->lastCurrent, nullptr);
  EXPECT_EQ(static_cast<calctest::GainSettings *>(a->lastCurrent.p)->gain, 3.0f);

  // A cancelled dialog changes nothing but still leaves the modal state.
  b->editAnswer = 1;
  EXPECT_EQ(menu->OnCommand(3, 102, 0), S_OK);
  EXPECT_EQ(Checked(3), 101);
  // Two accepted edits of a and one cancelled edit of b make three.
  EXPECT_EQ(app.modalEnds, 3);
  // The follow-up answer calls the document's follow-up and stages the choice.
  int followUps = 0;
  // The callback refers to a local variable, so no follow-up command may run once this test body
  // has returned.
  menu->Manager().SetFollowUp([&](IAutoTrevoDoc *) { ++followUps; });
  b->editAnswer = 4;
  EXPECT_EQ(menu->OnCommand(3, 102, 0), S_OK);
  EXPECT_EQ(followUps, 1);
  EXPECT_EQ(Checked(3), 102);

  // "No Calculation" stages class 0 without settings; ids outside the items are ignored.
  EXPECT_EQ(menu->OnCommand(2, 100, 0), S_OK);
  // The document still holds class b for channel 2, which alone would give 102. The staged empty
  // choice takes precedence.
  EXPECT_EQ(Checked(2), 100);
  CComPtr<ISetChanCalcMsg> none;
  // Choosing no calculation is a pending message of its own, unlike a null result, which means the
  // channel was not touched.
  ASSERT_NE(menu->Pending(2), nullptr);
  menu->Pending(2)->QueryInterface(IID_ISetChanCalcMsg, reinterpret_cast<void **>(&none.p));
  DWORD type = 1, channel = 0;
  CComPtr<IPersistObject> settings;
  none->GetCalculation(&type, &channel, &settings.p);
  EXPECT_EQ(std::make_tuple(type, channel, settings.p), std::make_tuple(0u, 2u, nullptr));
  const int ends = app.modalEnds;
  // With two classes the valid ids run from 100 to 102. Others still return S_OK, but open no
  // dialog and leave the modal count alone.
  for (LONG id : {99, 103, -5}) EXPECT_EQ(menu->OnCommand(2, id, 0), S_OK);
  EXPECT_EQ(app.modalEnds, ends);
  EXPECT_EQ(a->edits + b->edits, 4);
  // Nothing of it reached the document's registrar.
  CComPtr<IUnknown> inDocument;
  documentRegistrar->Lookup(MessageKey(3), &inDocument.p);
  EXPECT_EQ(inDocument, nullptr);
}

TEST_F(CalcMenu, EndingTheDialogHandsOnThePendingChoicesOnlyWhenAccepted) {
  StoreInDocument(1, b->classId);
  // Channel 5 is staged before channel 1, so the list handed on later can show whether the order
  // follows the channels or the clicks.
  for (LONG channel : {5, 1}) EXPECT_EQ(menu->OnCommand(channel, 101, 0), S_OK);
  auto sink = fwtest::New<Sink>();
  // Without apply: nothing goes, and the staged choices are dropped.
  EXPECT_EQ(menu->EndDialog(VARIANT_FALSE, sink), S_OK);
  EXPECT_TRUE(sink->got.empty());
  EXPECT_EQ(menu->Pending(1), nullptr);
  // With the staged choice gone, the value stored in the document shows again.
  EXPECT_EQ(Checked(1), 102);
  EXPECT_EQ(Checked(5), 100);

  for (LONG channel : {5, 1}) EXPECT_EQ(menu->OnCommand(channel, 101, 0), S_OK);
  EXPECT_EQ(menu->OnCommand(3, 100, 0), S_OK);
  EXPECT_EQ(menu->EndDialog(VARIANT_TRUE, sink), S_OK);
  using Got = std::vector<std::pair<DWORD, DWORD>>;
  // The messages arrive by rising channel number, though they were staged as 5, 1, 3. Channel 3
  // carries class 0, so a cleared calculation is handed on too.
  EXPECT_EQ(sink->got, (Got{{1, a->classId}, {3, 0}, {5, a->classId}}));
  EXPECT_EQ(menu->Pending(5), nullptr);
  // The sink only records, so the document keeps class b. Ending the dialog does not write to the
  // document's registrar itself.
  EXPECT_EQ(Checked(1), 102);
  // A second end has nothing left to hand on.
  EXPECT_EQ(menu->EndDialog(VARIANT_TRUE, sink), S_OK);
  EXPECT_EQ(sink->got.size(), 3u);
}

TEST_F(CalcMenu, TheClassesComeFromTheCalculationCategory) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<GainClass> x = Own(new GainClass(0x7A530001, u"Xcalc"));
  CComPtr<GainClass> y = Own(new GainClass(0x7A530002, u"Ycalc"));
  ASSERT_EQ(registry->Register(x, kCalculationClassCategory, 0), S_OK);
  ASSERT_EQ(registry->Register(y, kCalculationClassCategory, 0), S_OK);
  const LONG count = TrevoLib::ChanCalcManager::LoadCalculationClasses();
  // The registry may list other classes ahead of these two, so the test asks for at least two and
  // looks only at the end of the list.
  ASSERT_GE(count, 2);
  ASSERT_EQ(CalculationClasses().GetCount(), ULONG(count));
  EXPECT_EQ(CalculationClasses()[ULONG(count) - 2], static_cast<ICalculationClass *>(x));
  EXPECT_EQ(CalculationClasses()[ULONG(count) - 1], static_cast<ICalculationClass *>(y));

  // A last choice made with channel -1 marks its item with the shortcut text.
  TrevoLib::LastCalculationChoice() = {-1, 100 + count};
  // The last class has index count - 1 and therefore id 100 + count, so the remembered choice
  // points at Ycalc.
  const std::vector<Item> items = Items(Build(0));
  // In a Windows menu the tab sets the shortcut text apart in its own right-hand column.
  EXPECT_EQ(items.back().text, u"Ycalc...\tCtrl+Page Up");
  EXPECT_EQ(items[items.size() - 2].text, u"Xcalc...");
}

TEST_F(CalcMenu, AMessageForAnImpossibleChannelIsNotStaged) {
  CComPtr<SetChanCalcMsg> far(new SetChanCalcMsg());
  // As a signed channel number 0xFFFFFFFF is -1. The handler still returns 1 for the message but
  // keeps nothing.
  far->SetCalculation(a->classId, 0xFFFFFFFF, nullptr);
  EXPECT_EQ(menu->OnSetChanCalc(far), 1);
  EXPECT_EQ(menu->Pending(-1), nullptr);
}

}  // namespace
