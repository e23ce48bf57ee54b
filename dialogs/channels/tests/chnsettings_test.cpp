// The Channel Settings dialog over a working copy with fake devices, fake extension columns
// and none: its columns and their order, the grid's cells, the close protocol and what OK and
// Cancel hand over, driven by real input where a user reaches it.
#include "dialogs/channels/chnsettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/units/unitsrequest.h"
#include "data/settings/palette.h"
#include "dialogs/channels/csextbutton.h"
#include "framework/messaging/subject.h"
#include "framework/testing/appstub.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekids.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/msgbox.h"

namespace {

using namespace ChannelSettingsDlg;

using Keeper = fwtest::MessageKeeper;

// An extension column of a kind that logs what the dialog asks of it.
class FakeColumn final : public ICSDialogControl, public ICSDialogButton,
                         public ICSDialogExclusiveMenu {
 public:
  FakeColumn(LONG kind, LONG order, const char16_t *title) : kind(kind), order(order), title(title) {}
  // The kind decides which faces the column admits to: 0 the button, 1 the exclusive menu,
  // anything else the plain control alone. Although the class derives from all three, the dialog
  // can thus only reach the face that fits the kind.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (kind == 0)
      return qv::QueryInterfaceList<ICSDialogControl, ICSDialogButton>(this, iid, object);
    if (kind == 1)
      return qv::QueryInterfaceList<ICSDialogControl, ICSDialogExclusiveMenu>(this, iid, object);
    return qv::QueryInterfaceList<ICSDialogControl>(this, iid, object);
  }
  // The count is kept but nothing is deleted at zero, because the tests own their columns on the
  // stack or in a unique_ptr. A column therefore has to be declared before the copy that holds it,
  // so that it is destroyed after it.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTitle(IZELString **out) override {
    ZEL::String(title.c_str()).GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP GetWidth(HDC, LONG *w) override {
    *w = 40;
    return S_OK;
  }
  // Logs how the dialog ended and for whom. The target is kept as a bare pointer without a
  // reference and serves only to be compared with the opener's handler.
  STDMETHODIMP EndDialog(VARIANT_BOOL ok, IMessageHandler *target) override {
    ends.push_back(ok);
    endTarget = target;
    return S_OK;
  }
  STDMETHODIMP GetOrder(LONG *o) override {
    *o = order;
    return S_OK;
  }
  STDMETHODIMP GetKind(LONG *k) override {
    *k = kind;
    return S_OK;
  }
  STDMETHODIMP GetWidthMode(DWORD *m) override {
    *m = 0;
    return S_OK;
  }
  STDMETHODIMP SetParentWindow(HWND w) override {
    parents.push_back(w);
    return S_OK;
  }
  STDMETHODIMP IsEnabled(LONG, VARIANT_BOOL *e) override {
    *e = VARIANT_TRUE;
    return S_OK;
  }
  // Answers that the cell is not affected, but notes the channel. The log is how the tests see
  // which rows a refresh reached, in the order in which they were asked.
  STDMETHODIMP IsAffectedBy(DWORD, LONG channel, VARIANT_BOOL *a) override {
    affectedAsked.push_back(channel);
    *a = VARIANT_FALSE;
    return S_OK;
  }
  // The caption is B and the last digit of the channel, so channel 3 gives B3 and channel 13 gives
  // B3 as well.
  STDMETHODIMP GetText(LONG channel, IZELString **out) override {
    ZEL::String((u"B" + std::u16string(1, char16_t(u'0' + channel % 10))).c_str()).GetInterface(out);
    return S_OK;
  }
  // Notes whether the dialog's timer runs at the moment of the click. With no dialog set the entry
  // is false too, so a test of the pause has to set the pointer before it clicks.
  STDMETHODIMP OnClick(LONG channel) override {
    clicks.push_back(channel);
    timerDuringClick.push_back(dialog && dialog->TimerRunning());
    return S_OK;
  }
  STDMETHODIMP BuildMenu(LONG, HMENU) override { return S_OK; }
  STDMETHODIMP GetCheckedId(LONG, LONG *id) override {
    *id = 100;
    return S_OK;
  }
  STDMETHODIMP OnCommand(LONG, LONG, LONG_PTR) override { return S_OK; }

  LONG kind, order;
  std::u16string title;
  ULONG refs = 1;
  std::vector<VARIANT_BOOL> ends;
  IMessageHandler *endTarget = nullptr;
  std::vector<HWND> parents;
  std::vector<LONG> clicks;
  std::vector<bool> timerDuringClick;
  std::vector<LONG> affectedAsked;
  ChnSettingsDlg *dialog = nullptr;
};

// A channel's list of rates in samples per second.
class FakeRates final : public IChannelRateList {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IChannelRateList>(this, iid, object);
  }
  // Constant counts: the list is a member of DeviceCopy and lives as long as the copy does.
  // Whoever holds a pointer to it has to let go before the copy is destroyed.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetCount(LONG *n) override {
    *n = LONG(rates.size());
    return S_OK;
  }
  STDMETHODIMP Select(LONG i) override {
    current = i;
    return S_OK;
  }
  STDMETHODIMP GetCurrent(LONG *i) override {
    *i = current;
    return S_OK;
  }
  // Fails when the current index lies outside the list. That is also the state of a new object,
  // whose list is empty while its index is 0.
  STDMETHODIMP GetCurrentRate(double *r) override {
    if (current < 0 || current >= LONG(rates.size())) return E_FAIL;
    *r = rates[size_t(current)];
    return S_OK;
  }
  STDMETHODIMP GetRate(LONG i, double *r) override {
    if (i < 0 || i >= LONG(rates.size())) return E_INVALIDARG;
    *r = rates[size_t(i)];
    return S_OK;
  }
  std::vector<double> rates;
  LONG current = 0;
};

// A channel's list of input ranges.
class FakeRanges final : public IChannelRangeList {
 public:
  // The enumerator is made anew for each EnumTexts call and deletes itself at zero. Its count
  // starts at 1, and that reference belongs to the caller, so EnumTexts adds none.
  class Texts final : public IEnumUnknown {
   public:
    explicit Texts(std::vector<std::u16string> t) : texts(std::move(t)) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
      return qv::QueryInterfaceList<IEnumUnknown>(this, iid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
      const ULONG n = --refs;
      if (!n) delete this;
      return n;
    }
    // Hands out up to count texts and goes on from there at the next call. Two texts asked for
    // three at a time give two entries, fetched 2 and S_FALSE; the position is then at the end and
    // a further call fetches 0.
    STDMETHODIMP Next(ULONG count, IUnknown **out, ULONG *fetched) override {
      ULONG n = 0;
      for (; n < count && at < texts.size(); ++n) {
        IZELString *text = nullptr;
        ZEL::String(texts[at++].c_str()).GetInterface(&text);
        out[n] = text;
      }
      if (fetched) *fetched = n;
      return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IEnumUnknown **) override { return E_NOTIMPL; }
    std::vector<std::u16string> texts;
    size_t at = 0;
    ULONG refs = 1;
  };
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IChannelRangeList>(this, iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP EnumTexts(DWORD, IEnumUnknown **out) override {
    *out = new Texts(texts);
    return S_OK;
  }
  STDMETHODIMP Select(LONG i) override {
    current = i;
    return S_OK;
  }
  STDMETHODIMP GetCurrent(LONG *i) override {
    *i = current;
    return S_OK;
  }
  // The second range is the current one, so a test can tell a selection read from the device from
  // a default of 0, and choosing entry 0 is a visible change.
  std::vector<std::u16string> texts{u"1 V", u"10 V"};
  LONG current = 1;
};

// A copy with a device: every channel has the same rate list, may be switched and changed
// unless refused.
class DeviceCopy : public ChnSettingsCopy {
 public:
  using ChnSettingsCopy::ChnSettingsCopy;
  bool HasDevice() const override { return true; }
  HRESULT GetRateList(LONG, IChannelRateList **list) override {
    *list = &rates;
    return S_OK;
  }
  bool CanChangeHardware(LONG) override { return true; }
  // A channel past the end of the vector counts as on, so an empty vector means that all channels
  // are on.
  bool GetChannelOn(LONG c) override { return c >= LONG(on.size()) || on[size_t(c)]; }
  // The refusal text is both the switch and the reason: empty allows each change, anything else
  // refuses it with that text.
  bool RefusesChange(LONG, ZEL::String &reason) override {
    reason = ZEL::String(refusal.c_str());
    return !refusal.empty();
  }
  void SetChannelOn(LONG c, bool value) override {
    // Grown with true, so that channels between the old end and this one stay on. Switching
    // channel 2 off in an empty vector leaves true, true, false.
    if (c >= LONG(on.size())) on.resize(size_t(c) + 1, true);
    on[size_t(c)] = value;
  }
  HRESULT GetRangeList(LONG, IChannelRangeList **list) override {
    *list = &ranges;
    return S_OK;
  }
  // With fixedRange at its default of -1 no channel has a fixed range.
  DWORD GetHardwareFlags(LONG c) const override { return c == fixedRange ? kRangeReadOnly : 0; }
  bool UnitsReadOnly() override { return unitsReadOnly; }
  void RefreshDevice(UINT id) override { refreshes.push_back(id); }
  void ResetDevice() override { ++resets; }
  // Fewer than the fixture's eight channels on purpose of the tests below: rows 4 to 7 exist in
  // the grid but have no channel in the device.
  LONG DeviceChannelCount() override { return 4; }
  LONG DeviceObjectCount() override { return objects; }
  DWORD DeviceChannelFlags(LONG c) override {
    return c < LONG(flags.size()) ? flags[size_t(c)] : 0;
  }
  bool DeviceManagerHoldsRateMode() override { return managerHolds; }
  ISubject *DeviceSubject() override { return &subject; }
  FakeRates rates;
  FakeRanges ranges;
  std::vector<bool> on;
  std::u16string refusal;
  LONG fixedRange = -1, objects = 2;
  bool unitsReadOnly = false, managerHolds = false;
  std::vector<DWORD> flags;
  std::vector<UINT> refreshes;
  int resets = 0;
  // Fires the device events at the grid's observer. Like the lists above it has constant counts
  // and lives inside the copy, so an event can still be sent after the dialog has closed.
  class Subject final : public VEKSubject {
   public:
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
      return qv::QueryInterfaceList<ISubject>(this, iid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
  } subject;
};

class BoxRecorder {
 public:
  // Puts a function in place of message boxes that records each request and answers OK at once, so
  // no test waits at a box. It captures this object and the destructor clears it again, which
  // allows one recorder at a time.
  BoxRecorder() {
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      boxes.push_back(r);
      return IDOK;
    });
  }
  ~BoxRecorder() { qv::win::SetMessageBoxService(nullptr); }
  std::vector<qv::win::MessageBoxRequest> boxes;
};

// Runs the dialog with script called once it is set up.
class Scripted : public ChnSettingsDlg {
 public:
  // The script takes the place of the user and has to end with OK or Cancel, because Execute
  // returns only when the dialog is closed.
  Scripted(std::function<void(Scripted &)> s, ChnSettingsCopy *copy, ISettingsRegistrar *reg,
           IMessageHandler *handler)
      : ChnSettingsDlg(nullptr, copy, reg, handler), script(std::move(s)) {}

 protected:
  void SetupWindow() override {
    // The base goes first: only after it do the grid, its columns and the cell editors have
    // windows that a script can click or type into.
    ChnSettingsDlg::SetupWindow();
    // The script runs while the dialog is still being set up, so the window is shown here
    // explicitly; the mouse input of the scripts is aimed at visible controls.
    ShowWindow(SW_SHOW);
    if (script) script(*this);
  }

 private:
  std::function<void(Scripted &)> script;
};

// Presses and releases the left button near the control's left edge at half its height, which also
// lies on the mark of a radio button. It does not pump messages itself; a script that wants to see
// the effect before it closes the dialog pumps afterwards.
void Click(HWND dialog, int id) {
  HWND item = ::GetDlgItem(dialog, id);
  RECT r{};
  ::GetClientRect(item, &r);
  const POINT p{5, r.bottom / 2};
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, item, p);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, item, p);
}

// Replaces an edit's text by keys alone, as a user would: click for the focus, End, one Backspace
// for each character, then the new text. An empty text therefore clears the field.
void Type(HWND edit, const std::u16string &text) {
  RECT r{};
  ::GetClientRect(edit, &r);
  qv::testing::ClickAt(edit, POINT{5, r.bottom / 2});
  qv::testing::PumpUntilIdle();
  qv::testing::PressKey(VK_END);
  // The length is read once, before the first key. The title Old gives three presses, sent without
  // looking at the field in between.
  for (int i = ::GetWindowTextLengthW(edit); i > 0; --i) qv::testing::PressKey(VK_BACK);
  for (char16_t c : text) qv::win::InjectChar(c);
  qv::testing::PumpUntilIdle();
}

// A click into the cell of the grid's column id on row.
void ClickCell(ChnSettingsGrid &g, int row, int id) {
  GridColumn *c = g.FindColumn(id);
  ASSERT_NE(c, nullptr);
  // The grid scrolls, so the row is counted from the top visible one. With rows 20 pixels high,
  // row 3 under top row 0 is clicked at y 70, and at y 30 when the top row is 2. The row has to be
  // in view.
  const POINT p{c->X + 4, (row - g.GetTopRow()) * g.GetRowHeight() + g.GetRowHeight() / 2};
  qv::testing::ClickAt(g.GetClient()->GetHandle(), p);
  qv::testing::PumpUntilIdle();
}

std::u16string Title(const TrevoDisplayInfo &d, UINT channel) {
  ZEL::String t;
  d.ChannelTitle(t, channel);
  return t.c_str();
}

class ChannelSettingsTest : public ::testing::Test {
 protected:
  // The framework comes first, since the dialog's messages need the message maker. Each test then
  // gets eight channels titled Ch1 to Ch8, so that a changed or default title differs from what
  // was there.
  void SetUp() override {
    fwtest::EnsureFramework();
    ASSERT_NE(VEKMessageMaker::Get(), nullptr);
    settings = new Trevo::ChannelSettings(8, nullptr);
    for (UINT i = 0; i < 8; ++i)
      settings->StoreChannelTitle(i, ZEL::String((u"Ch" + std::u16string(1, u'1' + i)).c_str()));
  }
  void TearDown() override {
    // The windows are cleared away before the settings they may still show are given up.
    qv::testing::ResetWindowSystem();
    // Gives back the reference that came with new. The cast names the face whose Release is meant.
    static_cast<IZELChannelSettings *>(settings)->Release();
  }
  // Reads the ids in the order of the grid's column list. Only columns with a cell occur there, so
  // a control without one has to be looked for in Controls.
  std::vector<int> ColumnIds(ChnSettingsDlg &d) {
    std::vector<int> ids;
    for (GridColumn *c = d.Grid()->GetFirstColumn(); c; c = c->Next) ids.push_back(c->Control->GetId());
    return ids;
  }
  Trevo::ChannelSettings *settings = nullptr;
  // Stands for the opener's handler, which must hear nothing after Cancel. It collects over the
  // whole test, so a loop that runs several dialogs clears it between rounds.
  Keeper handler;
};

// The four added columns come with the order keys 25, 5, 1 and 90, and their places among the
// dialog's own columns follow from the keys and not from the order of adding: the menu with 5
// leads the grid and the calculation with 90 ends it.
TEST_F(ChannelSettingsTest, ColumnsFollowTheirOrderKeysWithAddedColumnsFirstAmongEquals) {
  FakeColumn button(0, 25, u"Button"), menu(1, 5, u"Menu"), none(2, 1, u"None"),
      calc(1, 90, u"Calculation");
  ChnSettingsCopy copy(*settings, 64);
  for (FakeColumn *c : {&button, &menu, &none, &calc}) copy.extraControls.emplace_back(c);
  // The expected list is read before Execute, so the columns have to be in place once the dialog
  // is constructed. The script only cancels.
  Scripted dialog([](Scripted &d) { d.CmCancel(); }, &copy, nullptr, &handler);
  // 500 button, 501 menu, 502 none (no cell), 503 calculation, 504 the rate menu, 505 the
  // input amplifiers.
  EXPECT_EQ(ColumnIds(dialog),
            (std::vector<int>{501, kOnId, kTitleId, 500, kDeviceInputId, 504, kRangeId, 505,
                              kUnitsId, kColourId, kStyleId, 503}));
  // Four added controls, the rate menu and the input amplifiers. The one without a cell counts
  // here although the grid has no column for it.
  ASSERT_EQ(dialog.Controls().size(), 6u);
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  // Each control is told its parent window once and the end of the dialog once, the one without a
  // cell included. After Cancel the flag is false, but the target is still the opener's handler.
  for (FakeColumn *c : {&button, &menu, &none, &calc}) {
    EXPECT_EQ(c->parents.size(), 1u) << c->title.size();
    EXPECT_EQ(c->ends, std::vector<VARIANT_BOOL>{VARIANT_FALSE});
    EXPECT_EQ(c->endTarget, &handler);
  }
  EXPECT_TRUE(handler.messages.empty());
}

TEST_F(ChannelSettingsTest, AnExtensionColumnTakesTitleAndOrderAndACellOnlyForItsTwoKinds) {
  struct Row {
    LONG kind;
    bool cell;
  };
  FakeColumn controls[] = {{0, 33, u"Gain"}, {1, 33, u"Gain"}, {2, 33, u"Gain"}};
  // The cells are the parent's children and hold their controls until it goes.
  owl::TWindow parent(nullptr, nullptr, nullptr);
  // The kind is also the index into the controls above, so the two lists have to keep the same
  // order.
  for (const Row &row : {Row{0, true}, Row{1, true}, Row{2, false}}) {
    SCOPED_TRACE(row.kind);
    FakeColumn &control = controls[row.kind];
    const ColumnInfo column = ColumnInfo::FromControl(507, &control, &parent);
    EXPECT_EQ(column.id, 507);
    EXPECT_EQ(column.control.p, &control);
    EXPECT_EQ(std::u16string(column.title.c_str()), u"Gain");
    EXPECT_EQ(column.order, 33);
    EXPECT_EQ(column.width, 0);
    EXPECT_EQ(column.drawFlag, 0);
    ASSERT_EQ(column.cell != nullptr, row.cell);
    if (column.cell) EXPECT_EQ(column.cell->GetId(), 507);
  }
}

// Twelve extra columns with long titles ask for more room than the grid has. Shrinking may then go
// no further than the width that keeps each title readable, and the channel title keeps a minimum
// of its own.
TEST_F(ChannelSettingsTest, NarrowGridKeepsTitlesAndTheChannelTitleItsMinimum) {
  std::vector<std::unique_ptr<FakeColumn>> wide;
  ChnSettingsCopy copy(*settings, 64);
  for (int i = 0; i < 12; ++i) {
    wide.push_back(std::make_unique<FakeColumn>(0, 30 + i, u"Wide column"));
    copy.extraControls.emplace_back(wide.back().get());
  }
  int titleWidth = 0, avg = 0;
  std::vector<int> widths;
  Scripted dialog(
      [&](Scripted &d) {
        HDC dc = ::GetDC(nullptr);
        // Text is measured in the grid's own font, because the limits checked below depend on it.
        // The old font is put back before the screen DC is released.
        HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(HFONT(*d.Grid()->GetFont())));
        TEXTMETRICW tm{};
        ::GetTextMetricsW(dc, &tm);
        avg = tm.tmAveCharWidth;
        SIZE s{};
        ::GetTextExtentPoint32W(dc, u"Wide column", 11, &s);
        titleWidth = s.cx;
        ::SelectObject(dc, old);
        ::ReleaseDC(nullptr, dc);
        // The channel title's width is inserted at the front and the added columns 500 to 511 are
        // appended, wherever they stand in the grid. Index 0 is therefore the title column. The
        // other columns of the dialog are left out.
        for (GridColumn *c = d.Grid()->GetFirstColumn(); c; c = c->Next)
          if (c->Control->GetId() >= 500 && c->Control->GetId() < 512) widths.push_back(c->Width);
          else if (c->Control->GetId() == kTitleId) widths.insert(widths.begin(), c->Width);
        d.CmCancel();
      },
      &copy, nullptr, &handler);
  dialog.Execute();
  ASSERT_EQ(widths.size(), 13u);
  // The minimum is 14 average characters, so 84 pixels in a font with an average of 6.
  EXPECT_GE(widths[0], int(14.0 * avg));
  // An added column keeps its title's text width and 10 pixels more.
  for (size_t i = 1; i < widths.size(); ++i) EXPECT_GE(widths[i], titleWidth + 10);
}

// A title, the channel count and the rate mode are all changed by real input before Cancel is
// pressed. The added column still learns that the dialog ended without OK, and the opener's
// handler gets no message for any of the three edits.
TEST_F(ChannelSettingsTest, CancelAfterChangesLeavesTheCopyAndSendsNothing) {
  FakeColumn button(0, 60, u"Button");
  ChnSettingsCopy copy(*settings, 64);
  copy.extraControls.emplace_back(&button);
  Scripted dialog(
      [&](Scripted &d) {
        ClickCell(*d.Grid(), 1, kTitleId);
        Type(d.Grid()->FindColumn(kTitleId)->Control->GetHandle(), u"Changed");
        Type(::GetDlgItem(d.GetHandle(), kCountId), u"12");
        Click(d.GetHandle(), kDifferentRatesId);
        Click(d.GetHandle(), IDCANCEL);
      },
      &copy, nullptr, &handler);
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  EXPECT_EQ(button.ends, std::vector<VARIANT_BOOL>{VARIANT_FALSE});
  EXPECT_TRUE(handler.messages.empty());
}

// OK alone is not a change: when the user has not touched the rate mode, the handler stays without
// messages. The changed round checks what the handler receives and in which order.
TEST_F(ChannelSettingsTest, OkHandsOverTheRateModeOnlyWhenItWasChanged) {
  for (bool change : {false, true}) {
    handler.messages.clear();
    ChnSettingsCopy copy(*settings, 64);
    Scripted dialog(
        [&](Scripted &d) {
          // A copy starts with one rate for all channels, so a click on the other button is a real
          // change.
          EXPECT_EQ(::IsDlgButtonChecked(d.GetHandle(), kSameRateId), BST_CHECKED);
          EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d.GetHandle(), kResetId)));
          if (change) Click(d.GetHandle(), kDifferentRatesId);
          Click(d.GetHandle(), IDOK);
        },
        &copy, nullptr, &handler);
    EXPECT_EQ(dialog.Execute(), IDOK);
    if (!change) {
      EXPECT_TRUE(handler.messages.empty());
      continue;
    }
    // The message the proxy's list kept while the dialog ran, then the one sent at the end.
    ASSERT_EQ(handler.Ids(), (std::vector<DWORD>{kRateModeMessage, kRateModeMessage}));
    DWORD flags = 0;
    handler.messages[1]->GetFlags(&flags);
    EXPECT_EQ(flags, 0x20u);
    const void *data = nullptr;
    // In the last message the second word is the mode itself, 0 for different rates. The copy has
    // to agree with it, which the check after it confirms.
    handler.messages[1]->GetData(&data);
    EXPECT_EQ(static_cast<const DWORD *>(data)[1], 0u);
    EXPECT_FALSE(copy.sameRate);
  }
}

// Runs the dialog once for each row of the table. A title is typed in the grid and a count in the
// edit below it, and after OK both are read from the clone behind the copy.
TEST_F(ChannelSettingsTest, TitlesTypedOrClearedAndTheCountAsTypedOrClamped) {
  struct Case {
    const char *what;
    int row;
    std::u16string title, count;
    std::u16string stored;
    DWORD channels;
    // Cases that say nothing else have a document of 8 channels and a limit of 64.
    DWORD documentChannels = 8, limit = 64;
    bool append = false;  // typed after the text there, not in its place
  };
  // An emptied title falls back to Channel and the row number counted from 1, so row 11 gives
  // Channel 12. A count outside its range is brought to the nearer end: 0 to 1, 99 to 64 and,
  // under a limit of 100, 150 to 100.
  const Case cases[] = {
      {"typed", 0, u"Pressure", u"8", u"Pressure", 8},
      {"cleared row 0", 0, u"", u"8", u"Channel 1", 8},
      {"cleared row 11", 11, u"", u"12", u"Channel 12", 12},
      {"letters typed after the count", 2, u"X", u"abc", u"X", 8, 8, 64, true},
      {"count 0 clamps to 1", 0, u"Y", u"0", u"Y", 1},
      {"count above the limit clamps", 0, u"Z", u"99", u"Z", 64},
      {"a document of 100 channels allows 100", 0, u"W", u"150", u"W", 100, 100, 100},
  };
  for (const Case &c : cases) {
    // Each case gets settings of its own, so that titles and counts stored by one do not show in
    // the next.
    Trevo::ChannelSettings *clone = new Trevo::ChannelSettings(c.documentChannels, nullptr);
    // The settings and the copy get the same limit, so a count that the dialog offers is also one
    // that the settings take.
    clone->SetChannelLimit(c.limit);
    // Twelve titles although most clones have 8 channels: row 11 appears only when the count is
    // raised, and it needs an old title that can be cleared.
    for (UINT i = 0; i < 12; ++i) clone->StoreChannelTitle(i, u"Old");
    ChnSettingsCopy copy(*clone, c.limit);
    Scripted dialog(
        [&](Scripted &d) {
          HWND count = ::GetDlgItem(d.GetHandle(), kCountId);
          // Row 11 does not exist until the count is 12, so here the count has to be typed before
          // the cell is clicked. The other cases type it after the title, which also takes the
          // focus away from the title editor.
          if (c.row >= 8) Type(count, c.count);
          ClickCell(*d.Grid(), c.row, kTitleId);
          Type(d.Grid()->FindColumn(kTitleId)->Control->GetHandle(), c.title);
          if (c.append) {
            // This case does not use Type, which would empty the field first. The letters are
            // typed behind the 8 that is there, and the length of 1 shows that none of them got
            // in.
            qv::testing::ClickAt(count, POINT{5, 5});
            qv::testing::PressKey(VK_END);
            for (char16_t ch : c.count) qv::win::InjectChar(ch);
            qv::testing::PumpUntilIdle();
            EXPECT_EQ(::GetWindowTextLengthW(count), 1) << "the count takes digits only";
          } else if (c.row < 8) {
            Type(count, c.count);
          }
          Click(d.GetHandle(), IDOK);
        },
        &copy, nullptr, &handler);
    EXPECT_EQ(dialog.Execute(), IDOK) << c.what;
    EXPECT_EQ(Title(*clone, UINT(c.row)), c.stored) << c.what;
    EXPECT_EQ(clone->NumChannels(), c.channels) << c.what;
    static_cast<IZELChannelSettings *>(clone)->Release();
  }
}

TEST_F(ChannelSettingsTest, OnCellWithoutADeviceIsBlankAndWithOneSwitchesOrIsRefused) {
  {
    ChnSettingsCopy copy(*settings, 64);
    Scripted dialog(
        [&](Scripted &d) {
          // In these tests 3 is the state of a cell that shows nothing, 0 that of an ordinary cell
          // and 2 that of one whose value cannot be changed.
          EXPECT_EQ(d.Grid()->GetCellState(0, kOnId), 3);
          EXPECT_EQ(d.Grid()->GetCellState(0, 504), 3);  // the rate menu: no rate list
          d.CmCancel();
        },
        &copy, nullptr, &handler);
    dialog.Execute();
  }
  // The same click is made on a device that agrees and on one that refuses.
  for (bool refused : {false, true}) {
    BoxRecorder boxes;
    DeviceCopy copy(*settings, 64);
    if (refused) copy.refusal = u"busy";
    Scripted dialog(
        [&](Scripted &d) {
          EXPECT_EQ(d.Grid()->GetCellState(2, kOnId), 0);
          // The channel is on at first, since the copy's vector is empty, so a single click asks
          // for off.
          ClickCell(*d.Grid(), 2, kOnId);
          Click(d.GetHandle(), IDOK);
        },
        &copy, nullptr, &handler);
    EXPECT_EQ(dialog.Execute(), IDOK);
    // The refused round leaves the channel on and the other one switches it off, so the expected
    // state equals the refused flag.
    EXPECT_EQ(copy.GetChannelOn(2), refused);
    ASSERT_EQ(boxes.boxes.size(), refused ? 1u : 0u);
    if (refused) {
      // The box shows the dialog's own sentence and the device's reason on the next line.
      EXPECT_EQ(boxes.boxes[0].text, u"Unable to change channel enabled state.\nbusy");
      EXPECT_EQ(boxes.boxes[0].caption, u"Channel Settings");
    }
  }
}

TEST_F(ChannelSettingsTest, ExtensionButtonClicksOnceWithTheTimerPaused) {
  FakeColumn button(0, 60, u"Button");
  ChnSettingsCopy copy(*settings, 64);
  copy.extraControls.emplace_back(&button);
  Scripted dialog(
      [&](Scripted &d) {
        // The column needs the dialog in order to note the state of the timer during its click.
        button.dialog = &d;
        EXPECT_TRUE(d.TimerRunning());
        // One click on the cell is one press of the row's button.
        ClickCell(*d.Grid(), 3, 500);
        qv::testing::PumpUntilIdle();
        // The pause ends with the click: once the messages are handled the timer runs again.
        EXPECT_TRUE(d.TimerRunning());
        d.CmCancel();
      },
      &copy, nullptr, &handler);
  dialog.Execute();
  // Exactly one entry for row 3. A click that was handled by both the cell and the grid would
  // leave two.
  EXPECT_EQ(button.clicks, std::vector<LONG>{3});
  EXPECT_EQ(button.timerDuringClick, std::vector<bool>{false});
}

// Whether a row is in view must not matter to a refresh, because a linked channel can be far below
// the channel that was changed.
TEST_F(ChannelSettingsTest, LinkedRefreshReachesChannelsBelowTheVisibleRows) {
  Trevo::ChannelSettings *clone = new Trevo::ChannelSettings(40, nullptr);
  FakeColumn button(0, 60, u"Button");
  ChnSettingsCopy copy(*clone, 64);
  copy.extraControls.emplace_back(&button);
  Scripted dialog(
      [&](Scripted &d) {
        // Makes sure that rows 30 and 39 really lie below the view; without it a very tall grid
        // would let the test pass without testing anything.
        ASSERT_LT(d.Grid()->GetVisibleRows(), 30);
        // The clone has channels 0 to 39, so 40 is one past the end. It must be dropped, while 30
        // and 39 are asked although they cannot be seen.
        d.Grid()->RefreshLinked(2, {1, 30, 39, 40});
        d.CmCancel();
      },
      &copy, nullptr, &handler);
  dialog.Execute();
  EXPECT_EQ(button.affectedAsked, (std::vector<LONG>{1, 30, 39}));
  static_cast<IZELChannelSettings *>(clone)->Release();
}

// An id is 300 plus the palette index, so 305 stores entry 5 for the row. One id past the last
// trace colour, the id 299 and a row past the eight channels are each turned down.
TEST_F(ChannelSettingsTest, AColourChosenIsThePaletteEntryOfItsId) {
  ChnSettingsCopy copy(*settings, 64);
  const ColourPalette &palette = ColourPalette::Get();
  Scripted dialog(
      [&](Scripted &d) {
        EXPECT_NE(d.Grid()->FindColumn(kColourId), nullptr);
        EXPECT_TRUE(d.Grid()->ChooseColour(2, kFirstColourId + 5));
        EXPECT_FALSE(d.Grid()->ChooseColour(2, kFirstColourId + int(palette.traceCount)));
        EXPECT_FALSE(d.Grid()->ChooseColour(2, kFirstColourId - 1));
        EXPECT_FALSE(d.Grid()->ChooseColour(8, kFirstColourId));
        Click(d.GetHandle(), IDOK);
      },
      &copy, nullptr, &handler);
  EXPECT_EQ(dialog.Execute(), IDOK);
  // The copy works directly on the fixture's settings, so the result is read there. The index and
  // the colour are both stored and have to name the same palette entry.
  EXPECT_EQ(settings->ChannelInfo(2).paletteIndex, 5);
  EXPECT_EQ(settings->ChannelInfo(2).colour, palette.TraceColour(5));
}

// A style id is 400 plus the row of the width, plus 256 when the points are joined. Width 5 is not
// offered and falls to row 0, which gives 656 with joining; width 6 is in row 4 and gives 404
// without.
TEST_F(ChannelSettingsTest, AStyleChosenSetsWidthAndJoiningAndAWidthNotOfferedLoadsAsOne) {
  ChannelDisplayInfo record;
  record.style = 5;
  record.drawFlag = 1;
  EXPECT_EQ(ChnSettingsGrid::StyleIdOf(record), kFirstStyleId + 256);
  record.style = 6;
  record.drawFlag = 0;
  EXPECT_EQ(ChnSettingsGrid::StyleIdOf(record), kFirstStyleId + 4);
  ChnSettingsCopy copy(*settings, 64);
  Scripted dialog(
      [&](Scripted &d) {
        EXPECT_TRUE(d.Grid()->ChooseStyle(1, kFirstStyleId + 5));         // points, 8
        EXPECT_TRUE(d.Grid()->ChooseStyle(3, kFirstStyleId + 256 + 2));   // joined, 3
        // The six widths take the rows 0 to 5, so row 6 has none.
        EXPECT_FALSE(d.Grid()->ChooseStyle(3, kFirstStyleId + 6));
        // 512 is 2 x 256 and would be a third column; only 0 and 1 exist.
        EXPECT_FALSE(d.Grid()->ChooseStyle(3, kFirstStyleId + 512));
        Click(d.GetHandle(), IDOK);
      },
      &copy, nullptr, &handler);
  EXPECT_EQ(dialog.Execute(), IDOK);
  // Row 5 of the popup is width 8, and the choice for channel 3 above, row 2 in the joined column,
  // is width 3. The flag beside the width tells joined from points.
  EXPECT_EQ(settings->ChannelInfo(1).style, 8u);
  EXPECT_EQ(settings->ChannelInfo(1).drawFlag, 0u);
  EXPECT_EQ(settings->ChannelInfo(3).style, 3u);
  EXPECT_EQ(settings->ChannelInfo(3).drawFlag, 1u);
}

TEST_F(ChannelSettingsTest, LooksAsReferencedWithoutADeviceAndWithOne) {
  FakeColumn button(0, 60, u"Amplifier");
  DeviceCopy device(*settings, 64);
  // The rates are not in rising order, and the current one is the second, so the picture depends
  // on the index and not on the size of the rate.
  device.rates.rates = {100, 1000, 0.5};
  device.rates.current = 1;
  device.extraControls.emplace_back(&button);
  // Channel 1 is off and the channels after it count as on, so the picture contains rows of both
  // sorts.
  device.on = {true, false};
  ChnSettingsCopy none(*settings, 64);
  const struct {
    ChnSettingsCopy *copy;
    const char *name;
  } cases[] = {{&none, "nodevice"}, {&device, "device"}};
  for (const auto &c : cases) {
    // Created without a modal loop, so there is no script: the test itself pumps until the window
    // is painted, compares it and destroys it.
    ChnSettingsDlg dialog(nullptr, c.copy, nullptr, &handler);
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
    qv::testing::PumpUntilIdle();
    // The comparison gives an empty string when the window matches its picture, otherwise a text
    // that shows up in the failure.
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  dialog.GetHandle(),
                  std::string(QV_DIALOGS_channels_DATA "/") + c.name + ".png", c.name),
              "")
        << c.name;
    dialog.Destroy(IDCANCEL);
  }
}

// ---------------------------------------------------------------------------------------
// The rate menu

class RateMenuTest : public ChannelSettingsTest {
 protected:
  // An entry that opens a submenu has no command id; GetMenuItemID answers -1 for it. Its state
  // also holds flags besides the check mark, so the tests look at single bits there.
  std::vector<std::pair<UINT, UINT>> Items(HMENU menu) {  // (id, state) of each item
    std::vector<std::pair<UINT, UINT>> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
      items.emplace_back(GetMenuItemID(menu, i), GetMenuState(menu, UINT(i), MF_BYPOSITION));
    return items;
  }
};

// The first half checks the limit on the length of the menu, the second the sorting of slow rates
// and the mark on the way to the current one.
TEST_F(RateMenuTest, SixtyRatesListFiftyAndSlowOnesGoIntoTheirSubmenu) {
  DeviceCopy copy(*settings, 64);
  CComPtr<MessageProxy> proxy;
  // Attach takes over the reference that came with new. An assignment would add another one that
  // nobody releases.
  proxy.Attach(new MessageProxy);
  CComPtr<CSRateMenu> rates;
  // The menu keeps a bare pointer to the copy, so the copy is declared first and outlives it.
  rates.Attach(new CSRateMenu(proxy, &copy));
  // Rates of 100 to 159 per second, none of them slow. The ids 100 to 149 belong to the first
  // fifty; the remaining ten are not listed.
  for (int i = 0; i < 60; ++i) copy.rates.rates.push_back(100.0 + i);
  HMENU menu = CreatePopupMenu();
  rates->BuildMenu(0, menu);
  auto items = Items(menu);
  ASSERT_EQ(items.size(), 50u);
  EXPECT_EQ(items.front().first, 100u);
  EXPECT_EQ(items.back().first, 149u);
  EXPECT_TRUE(items.front().second & MF_CHECKED);
  DestroyMenu(menu);

  // 0.1 and 0.5 lie below the limit of 0.999 and move into the submenu, so the top level has Slow,
  // 10 and 1000. Ids follow the index in the list and not the place in the menu: the slow ones
  // keep 100 and 101.
  copy.rates.rates = {0.1, 0.5, 10, 1000};
  copy.rates.current = 1;
  menu = CreatePopupMenu();
  rates->BuildMenu(0, menu);
  items = Items(menu);
  ASSERT_EQ(items.size(), 3u);  // "Slow", 10, 1000
  // The current rate is inside the submenu, so the entry that leads to it is checked as well as
  // the rate itself.
  EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED);
  HMENU slow = GetSubMenu(menu, 0);
  ASSERT_NE(slow, nullptr);
  EXPECT_EQ(Items(slow), (std::vector<std::pair<UINT, UINT>>{{100, MF_UNCHECKED}, {101, MF_CHECKED}}));
  char16_t text[64] = {};
  GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"Slow");
  GetMenuStringW(slow, 101, text, 64, MF_BYCOMMAND);
  // 0.5 samples per second are one sample in 2 seconds, and an interval above 1 is written in
  // seconds.
  EXPECT_EQ(std::u16string(text), u"2 s/sample");
  // Destroys the submenu along with it, so slow is not to be used from here on.
  DestroyMenu(menu);
  LONG id = 0;
  EXPECT_EQ(rates->GetCheckedId(0, &id), S_OK);
  EXPECT_EQ(id, 101);
}

// The menu is offered for the device's channels that are on and may change, whether or not
// the channel gives a rate list.
TEST_F(RateMenuTest, EnabledForTheDevicesChannelsThatAreOn) {
  DeviceCopy copy(*settings, 64);
  ChnSettingsCopy bare(*settings, 64);
  CComPtr<MessageProxy> proxy;
  proxy.Attach(new MessageProxy);
  CComPtr<CSRateMenu> rates, bareRates;
  rates.Attach(new CSRateMenu(proxy, &copy));
  bareRates.Attach(new CSRateMenu(proxy, &bare));
  // Channel 2 is the only one that is off. Channel 3 lies past the end of the vector and counts as
  // on.
  copy.on = {true, true, false};
  const struct {
    CSRateMenu *menu;
    LONG channel;
    VARIANT_BOOL enabled;
  } cases[] = {
      {rates, 0, VARIANT_TRUE},   {rates, 3, VARIANT_TRUE},      {rates, 2, VARIANT_FALSE},  // off
      {rates, 4, VARIANT_FALSE},                                  // past the device's four channels
      {rates, -1, VARIANT_FALSE}, {bareRates, 0, VARIANT_FALSE},  // no device
  };
  for (const auto &c : cases) {
    VARIANT_BOOL enabled = VARIANT_FALSE;
    EXPECT_EQ(c.menu->IsEnabled(c.channel, &enabled), S_OK);
    EXPECT_EQ(enabled, c.enabled) << c.channel;
  }
}

TEST_F(RateMenuTest, AnEntryWithoutAUsableRateCannotBeChosen) {
  DeviceCopy copy(*settings, 64);
  CComPtr<MessageProxy> proxy;
  proxy.Attach(new MessageProxy);
  CComPtr<CSRateMenu> rates;
  rates.Attach(new CSRateMenu(proxy, &copy));
  // With separate rates a choice goes straight to the channel's own list, so the list's index
  // shows whether it was taken.
  copy.sameRate = false;
  // The four entries between the usable ones are the kinds of rate that have no interval text:
  // zero, negative, infinite and not a number.
  copy.rates.rates = {1000, 0, -5, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN(), 200};
  HMENU menu = CreatePopupMenu();
  rates->BuildMenu(0, menu);
  ASSERT_EQ(GetMenuItemCount(menu), 6);
  // Greying only stops the user, so the command is also called directly: it has to turn the entry
  // down and leave the current index alone.
  for (UINT i = 1; i <= 4; ++i) {
    EXPECT_TRUE(GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED) << i;
    EXPECT_EQ(rates->OnCommand(0, LONG(100 + i), 0), E_INVALIDARG) << i;
    EXPECT_EQ(copy.rates.current, 0) << i;
  }
  DestroyMenu(menu);
  // The ids of the menu end at 149. 105 is the sixth entry, index 5, which has a usable rate
  // again.
  EXPECT_EQ(rates->OnCommand(0, 150, 0), E_INVALIDARG);
  EXPECT_EQ(rates->OnCommand(0, 105, 0), S_OK);
  EXPECT_EQ(copy.rates.current, 5);
  CComPtr<IZELString> text;
  ASSERT_EQ(rates->GetText(0, &text.p), S_OK);
  EXPECT_EQ(std::u16string(ZEL::String::FromInterface(text).c_str()), u"200 /s");
  // Entry 1 is the rate 0. As a current rate it has no text either, and GetText reports failure
  // instead of an empty string.
  copy.rates.current = 1;
  // The pointer is handed out by its address below, which would overwrite a reference still held
  // here, so it is released first.
  text.Release();
  EXPECT_EQ(rates->GetText(0, &text.p), E_FAIL);
}

TEST_F(RateMenuTest, SameRateGoesToTheProxyAndARefusalKeepsTheRate) {
  DeviceCopy copy(*settings, 64);
  Keeper list;
  CComPtr<MessageProxy> proxy;
  proxy.Attach(new MessageProxy);
  proxy->AddHandler(&list);
  CComPtr<CSRateMenu> rates;
  rates.Attach(new CSRateMenu(proxy, &copy));
  copy.rates.rates = {1000, 400};
  copy.sameRate = true;
  EXPECT_EQ(rates->OnCommand(0, 101, 0), S_OK);
  // With one rate for all channels the list of the clicked channel is not touched; the wish goes
  // out as a message and the index stays 0.
  EXPECT_EQ(copy.rates.current, 0);
  ASSERT_EQ(list.Ids(), std::vector<DWORD>{kSameRateMessage});
  const void *data = nullptr;
  list.messages[0]->GetData(&data);
  const auto *words = static_cast<const DWORD *>(data);
  EXPECT_EQ(words[0], 3u);
  double rate = 0;
  // The rate follows a single 32-bit word and so starts at byte 4, which is no proper place for a
  // double. It is copied out instead of being read through a cast pointer.
  std::memcpy(&rate, words + 1, sizeof rate);
  EXPECT_EQ(rate, 400.0);

  BoxRecorder boxes;
  // Now the change would go to the channel itself, and there the device is asked. Its refusal
  // leads to a box with the reason, a failure code and an unchanged index.
  copy.sameRate = false;
  copy.refusal = u"locked";
  EXPECT_EQ(rates->OnCommand(0, 101, 0), E_FAIL);
  EXPECT_EQ(copy.rates.current, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, u"Unable to set rate.\nlocked");
  EXPECT_EQ(boxes.boxes[0].type, 0x2040u);
}

// ---------------------------------------------------------------------------------------
// Range and Units columns, the device's side

TEST_F(ChannelSettingsTest, CellsOfAnOffChannelAFixedRangeAndReadOnlyUnits) {
  FakeColumn button(0, 60, u"Button");
  DeviceCopy copy(*settings, 64);
  copy.extraControls.emplace_back(&button);
  // Row 0 is an ordinary channel, row 1 is off and row 2 is on with a range that cannot be
  // changed; each row stands for one of the three cases.
  copy.on = {true, false, true};
  copy.fixedRange = 2;
  ChnSettingsCopy none(*settings, 64);
  for (ChnSettingsCopy *c : {static_cast<ChnSettingsCopy *>(&copy), &none}) {
    const bool device = c == &copy;
    Scripted dialog(
        [&](Scripted &d) {
          ChnSettingsGrid &g = *d.Grid();
          // Switching a channel off empties the cells that concern its hardware, range and units,
          // but the title, colour and style stay open to change. A fixed range is shown with state
          // 2 while the units beside it stay ordinary.
          const struct {
            int row, id, state;
          } cells[] = {
              {0, kRangeId, 0},  {1, kRangeId, 3}, {2, kRangeId, 2}, {0, kUnitsId, 0},
              {1, kUnitsId, 3},  {2, kUnitsId, 0}, {1, 504, 3},      {1, kTitleId, 0},
              {1, kColourId, 0}, {1, kStyleId, 0},
          };
          for (const auto &cell : cells)
            EXPECT_EQ(g.GetCellState(cell.row, cell.id),
                      device
                          ? cell.state
                          : (cell.id == kRangeId || cell.id == kUnitsId || cell.id == 504 ? 3 : 0))
                << device << " row " << cell.row << " id " << cell.id;
          auto *range = static_cast<owl::TComboBoxData *>(g.GetCellData(0, kRangeId));
          if (!device) {
            // Without a device there is no range list to offer, so the cell has no data and the
            // rest of the script does not apply.
            EXPECT_EQ(range, nullptr);
            d.CmCancel();
            return;
          }
          ASSERT_NE(range, nullptr);
          EXPECT_EQ(range->GetStrings(), (std::vector<owl::tstring>{u"1 V", u"10 V"}));
          EXPECT_EQ(range->GetSelIndex(), 1);
          // The copy offers 64 channels, rows 0 to 63, so row 64 is the first one without a range
          // list.
          EXPECT_EQ(g.GetCellData(64, kRangeId), nullptr);
          // A range chosen goes to the channel's list and redraws what depends on it.
          range->Select(0);
          g.StoreCell(0, kRangeId, range);
          g.CellChanged(0, kRangeId, range);
          EXPECT_EQ(copy.ranges.current, 0);
          // One question for channel 0 alone: the change of a range does not make the added column
          // look at other rows.
          EXPECT_EQ(button.affectedAsked, std::vector<LONG>{0});
          EXPECT_NE(g.GetCellData(0, kUnitsId), nullptr);
          // The device's ban on units overrides a channel that is otherwise ordinary, and it takes
          // effect at once because the state is asked for anew.
          copy.unitsReadOnly = true;
          EXPECT_EQ(g.GetCellState(0, kUnitsId), 2);
          d.CmCancel();
        },
        c, nullptr, &handler);
    dialog.Execute();
  }
}

// Answers the units dialog as a test says, keeping what it was asked.
class UnitsApp : public fwtest::AppStubOf<ITrevoApplication> {
 public:
  STDMETHODIMP GetUnitLibrary(DWORD, IUnitLibrary **out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetPrinterAccess(DWORD, ITrevoAppPrinterAccess **) override { return E_NOTIMPL; }
  // Notes the request and returns the prepared answer. For 0, which means OK, it also changes the
  // gain in the request, as a user would; for any other answer the request stays as it came.
  STDMETHODIMP RunUnitsConversionDialog(HWND window, UnitsConversionRequest *request,
                                         IMessageHandler *handler, IUnknown *) override {
    windows.push_back(window);
    channels.push_back(request->channel);
    handlers.push_back(handler);
    firstRecord = request->firstRecord;
    colour = request->traceColour;
    if (answer == 0) request->definition.userGain = 5;
    return answer;
  }
  STDMETHODIMP ShowHelpTopic(IZELString *topic, IZELString *) override {
    topics.push_back(ZEL::String::FromInterface(topic).c_str());
    return S_OK;
  }
  HRESULT answer = 0;
  std::vector<HWND> windows;
  std::vector<LONG> channels;
  std::vector<IMessageHandler *> handlers;
  INT32 firstRecord = 0;
  COLORREF colour = 0;
  std::vector<std::u16string> topics;
};

TEST_F(ChannelSettingsTest, TheUnitsButtonStoresTheDialogsConversionOnlyAfterOk) {
  // One application object serves the whole test, so the channels it has noted are cleared for
  // each round.
  UnitsApp &app = fwtest::RegisteredApp<UnitsApp>();
  // The order matters: both rounds work on the fixture's settings. The round that is not confirmed
  // runs first and expects the default gain of 1, which the confirmed round then replaces with 5.
  for (HRESULT answer : {HRESULT(1), HRESULT(0)}) {
    app.answer = answer;
    app.channels.clear();
    DeviceCopy copy(*settings, 64);
    Scripted dialog(
        [&](Scripted &d) {
          ClickCell(*d.Grid(), 1, kUnitsId);
          ASSERT_EQ(app.channels, std::vector<LONG>{1});
          EXPECT_EQ(app.windows.back(), d.Grid()->GetHandle());
          // The units dialog gets the dialog's message list and not the opener's handler, so that
          // what it sends is held back until OK.
          EXPECT_EQ(app.handlers.back(), d.MessageList());
          EXPECT_EQ(app.firstRecord, INT_MAX);
          EXPECT_EQ(app.colour, RGB(0, 0, 255));
          Click(d.GetHandle(), IDOK);
        },
        &copy, nullptr, &handler);
    EXPECT_EQ(dialog.Execute(), IDOK);
    UnitConvRep *stored = UnitConvRep::Of(copy.GetUnits(1));
    ASSERT_NE(stored, nullptr);
    // The gain of 5 set by the fake reaches the copy only when it answered 0. After the answer 1
    // the stored conversion keeps its gain of 1.
    EXPECT_EQ(stored->data.userGain, answer == 0 ? 5.0 : 1.0) << answer;
  }
  // Help opens the dialog's topic.
  ChnSettingsCopy copy(*settings, 64);
  Scripted dialog(
      [&](Scripted &d) {
        // 9 is IDHELP, the standard id of a Help button.
        Click(d.GetHandle(), 9);
        qv::testing::PumpUntilIdle();
        d.CmCancel();
      },
      &copy, nullptr, &handler);
  dialog.Execute();
  EXPECT_EQ(app.topics, std::vector<std::u16string>{u"ChanSettDlg1"});
}

TEST_F(ChannelSettingsTest, DeviceFlagsFixTheRateModeAndItsButtons) {
  struct Case {
    const char *what;
    std::vector<DWORD> flags;
    LONG objects;
    bool managerHolds;
    bool sameChecked, enabled;
  };
  // Bit 30 is 0x40000000 and bit 29 is 0x20000000, so 0x60000000 has both. One such channel rules
  // out a common rate and fixes the mode at different rates. In the other cases the common rate is
  // set, and the last two leave the choice to the user.
  const Case cases[] = {
      {"a channel with bits 29 and 30", {0x40000000, 0, 0, 0x60000000}, 4, false, false, false},
      {"the device manager holds the mode", {0x40000000}, 4, true, true, false},
      {"one object and no channel with bit 30", {0x20000000}, 1, false, true, false},
      {"one object, a channel with bit 30", {0x40000000}, 1, false, true, true},
      {"two objects", {}, 2, false, true, true},
  };
  for (const Case &c : cases) {
    DeviceCopy copy(*settings, 64);
    copy.flags = c.flags;
    copy.objects = c.objects;
    copy.managerHolds = c.managerHolds;
    Scripted dialog(
        [&](Scripted &d) {
          EXPECT_EQ(::IsDlgButtonChecked(d.GetHandle(), kSameRateId) == BST_CHECKED, c.sameChecked)
              << c.what;
          EXPECT_EQ(::IsDlgButtonChecked(d.GetHandle(), kDifferentRatesId) == BST_CHECKED,
                    !c.sameChecked)
              << c.what;
          // The two buttons are two sides of one choice and are enabled or disabled together.
          for (int id : {kSameRateId, kDifferentRatesId})
            EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(d.GetHandle(), id)) != FALSE, c.enabled)
                << c.what;
          d.CmCancel();
        },
        &copy, nullptr, &handler);
    dialog.Execute();
    // A mode fixed by the device is also written to the copy, not only shown by the buttons.
    EXPECT_EQ(copy.sameRate, c.sameChecked) << c.what;
  }
}

TEST_F(ChannelSettingsTest, DeviceEventsRedrawTheCellsTheyConcernAndTheTimerRefreshes) {
  FakeColumn button(0, 60, u"Button");
  DeviceCopy copy(*settings, 64);
  copy.extraControls.emplace_back(&button);
  // Three events from one id space: 5 speaks of a single channel, 8 of all the device's channels,
  // and 4 is one that the grid ignores here.
  const DWORD channelEvent = VEKDynamicId<GUID_VEKSpace4EC14960, 5>(),
              allEvent = VEKDynamicId<GUID_VEKSpace4EC14960, 8>(),
              otherEvent = VEKDynamicId<GUID_VEKSpace4EC14960, 4>();
  // Ids are resolved at run time. If that gave 0, the checks below would prove nothing.
  ASSERT_NE(channelEvent, 0u);
  Scripted dialog(
      [&](Scripted &d) {
        // An event's argument is the address of the channel number and not the number itself.
        LONG channel = 6;
        copy.subject.Notify(channelEvent, &channel);
        EXPECT_EQ(button.affectedAsked, std::vector<LONG>{6});
        button.affectedAsked.clear();
        copy.subject.Notify(otherEvent, &channel);
        EXPECT_TRUE(button.affectedAsked.empty());
        // This event names no channel, so the argument may be null. The rows asked are the
        // device's four and not the eight of the settings.
        copy.subject.Notify(allEvent, nullptr);  // every device channel
        EXPECT_EQ(button.affectedAsked, (std::vector<LONG>{0, 1, 2, 3}));
        // The 3 s timer asks the device to refresh; the hidden Reset resets it.
        d.SendMessage(WM_TIMER, ChnSettingsDlg::kTimerId, 0);
        // The button is hidden and cannot be clicked, so its command is sent directly. The timer
        // message above is sent the same way, which spares the test a wait of 3 seconds.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(kResetId, BN_CLICKED), 0);
        d.CmCancel();
      },
      &copy, nullptr, &handler);
  dialog.Execute();
  EXPECT_EQ(copy.refreshes, std::vector<UINT>{ChnSettingsDlg::kTimerId});
  EXPECT_EQ(copy.resets, 1);
  // The grid has left the subject: a later event reaches nobody.
  button.affectedAsked.clear();
  LONG channel = 1;
  // The subject belongs to the copy and still exists, but the dialog is closed. If the grid were
  // still attached, the event would reach a grid that is gone or ask the column again.
  copy.subject.Notify(channelEvent, &channel);
  EXPECT_TRUE(button.affectedAsked.empty());
}

// ---------------------------------------------------------------------------------------
// The Input Amplifier column

class FakeInput final : public IAmplifierInput {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IUnknown>(this, iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(INT16) IsConnected() override { return connected; }
  STDMETHODIMP_(INT16) IsAvailable() override { return 1; }
  // Accepts exactly the flags that the column passes. Any others fail and would show in the test
  // as a missing caption.
  STDMETHODIMP GetName(DWORD flags, IZELString **name) override {
    if (flags != 0xC0000000u) return E_INVALIDARG;
    ZEL::String(u"Bridge").GetInterface(name);
    return S_OK;
  }
  INT16 connected = 1;
};

class FakeAmplifier final : public IInputAmplifier {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    // The message face is a separate object, the Keeper, so whatever a click sends to the
    // amplifier can be read from it afterwards.
    if (iid == IID_IMessageHandler) return handler.QueryInterface(iid, object);
    return qv::QueryInterfaceList<IUnknown>(this, iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetInputCount(LONG *n) override {
    *n = 2;
    return S_OK;
  }
  // Gives the same input for each index, even one past its count of two. An index that is too high
  // must therefore be caught by the column before it gets here.
  STDMETHODIMP GetInput(DWORD, LONG, IAmplifierInput **out) override {
    *out = &input;
    return S_OK;
  }
  FakeInput input;
  Keeper handler;
};

// Channel c uses input c of the one amplifier; channels from 2 have none there.
class FakeProvider final : public IZELChannelMapping {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IZELChannelMapping>(this, iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetNumChannels(DWORD *n) override {
    *n = 4;
    return S_OK;
  }
  STDMETHODIMP GetLinkKey(DWORD, LONG, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP EnumLinkedChannels(DWORD, ULONGLONG, IUnknown **) override { return E_NOTIMPL; }
  // The address of the amplifier pointer travels as an integer and is turned back here, the
  // reverse of what the column does. Channel 3 fails without writing either output, so the column
  // has to see its own null and -1.
  STDMETHODIMP DeviceSlot30(DWORD, LONG channel, ULONG_PTR amplifier, void *index) override {
    if (channel == 3) return E_FAIL;
    *reinterpret_cast<IInputAmplifier **>(amplifier) = &this->amplifier;
    *static_cast<LONG *>(index) = channel;
    return S_OK;
  }
  FakeAmplifier amplifier;
};

TEST(InputAmplifierColumn, NamesItsInputAndSendsTheChannelToItsAmplifier) {
  fwtest::EnsureFramework();
  // The column holds the provider, whose counts are constant, so the provider is declared first
  // and outlives it.
  FakeProvider provider;
  CComPtr<ZELTarnivox::CSButtonInputAmp> column;
  column.Attach(new ZELTarnivox::CSButtonInputAmp(&provider));
  LONG order = 0, kind = -1;
  DWORD mode = 1;
  column->GetOrder(&order);
  column->GetKind(&kind);
  column->GetWidthMode(&mode);
  EXPECT_EQ(order, 40);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(mode, 0u);
  CComPtr<IZELString> title;
  column->GetTitle(&title.p);
  EXPECT_EQ(std::u16string(ZEL::String::FromInterface(title).c_str()), u"Input Amplifier");

  // The caption needs only an input, while the button also needs it to be connected: channel 1
  // keeps its name but is disabled. Channel 2 gets the index 2 from an amplifier with two inputs
  // and so has no input, the same result as for channel 3 without an amplifier.
  const struct {
    LONG channel;
    INT16 connected;
    HRESULT text;
    VARIANT_BOOL enabled;
  } cases[] = {
      {0, 1, S_OK, VARIANT_TRUE},
      {1, 0, S_OK, VARIANT_FALSE},          // not connected
      {2, 1, E_INVALIDARG, VARIANT_FALSE},  // index past the amplifier's inputs
      {3, 1, E_INVALIDARG, VARIANT_FALSE},  // no amplifier
  };
  for (const auto &c : cases) {
    provider.amplifier.input.connected = c.connected;
    CComPtr<IZELString> text;
    EXPECT_EQ(column->GetText(c.channel, &text.p), c.text) << c.channel;
    if (c.text == S_OK)
      EXPECT_EQ(std::u16string(ZEL::String::FromInterface(text).c_str()), u"Bridge...");
    VARIANT_BOOL enabled = VARIANT_FALSE;
    column->IsEnabled(c.channel, &enabled);
    EXPECT_EQ(enabled, c.enabled) << c.channel;
  }
  VARIANT_BOOL affected = VARIANT_FALSE;
  column->IsAffectedBy(VEKDynamicId<GUID_VEKSpace4EC14960, 19>(), 0, &affected);
  EXPECT_EQ(affected, VARIANT_TRUE);
  column->IsAffectedBy(VEKDynamicId<GUID_VEKSpace4EC14960, 9>(), 0, &affected);
  EXPECT_EQ(affected, VARIANT_FALSE);

  // Channel 1 was not connected in the table above, yet the click is sent: it depends on the
  // amplifier and not on the state of the input.
  EXPECT_EQ(column->OnClick(1), S_OK);
  const DWORD amplifierMessage = VEKDynamicId<GUID_VEKSpace87D10240, 51>();
  ASSERT_EQ(provider.amplifier.handler.Ids(), std::vector<DWORD>{amplifierMessage});
  IMessage *sent = provider.amplifier.handler.messages[0];
  DWORD flags = 0;
  sent->GetFlags(&flags);
  EXPECT_EQ(flags & 0x20u, 0x20u);
  const void *data = nullptr;
  sent->GetData(&data);
  ASSERT_NE(data, nullptr);
  // The second word of the data is the channel.
  EXPECT_EQ(static_cast<const DWORD *>(data)[1], 1u);
  EXPECT_EQ(column->OnClick(3), S_OK);  // no amplifier: nothing sent
  EXPECT_EQ(provider.amplifier.handler.messages.size(), 1u);
}

// Runs snap once the menu loop of a popup owned by owner goes idle, then ends the menu.
class MenuIdle {
 public:
  // Replaces the owner's window procedure for the life of the object. A menu runs its own message
  // loop and blocks the caller, so the picture has to be taken from inside a message that the loop
  // sends to its owner.
  MenuIdle(HWND owner, std::function<void(HWND menu)> snap) : owner(owner) {
    s_snap = std::move(snap);
    s_old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(owner, GWLP_WNDPROC));
    SetWindowLongPtrW(
        owner, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
          // Windows sends this to the owner when the menu has nothing left to handle, which means
          // that it is open and waiting for input.
          if (m == WM_ENTERIDLE && wp == MSGF_MENU) {
            if (s_snap) {
              // 32768 is the atom of the system's window class for menus; the menu itself is a
              // window apart from its owner.
              HWND menu = ::FindWindowW(MAKEINTATOM(32768), nullptr);
              ::UpdateWindow(menu);
              // The function is moved out and cleared before it is called, so that a further idle
              // message during or after the call cannot run it again. Such a message just ends the
              // menu.
              auto snap = std::move(s_snap);
              s_snap = nullptr;
              snap(menu);
            }
            ::EndMenu();
            return 0;
          }
          return CallWindowProcW(s_old, h, m, wp, lp);
        }));
  }
  // Puts the old procedure back. This must happen before another object is made, as there is only
  // one place for the old procedure.
  ~MenuIdle() { SetWindowLongPtrW(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_old)); }

 private:
  HWND owner;
  // Static because a window procedure is a plain function and cannot carry captured values. Only
  // one object may therefore exist at a time.
  static inline WNDPROC s_old = nullptr;
  static inline std::function<void(HWND)> s_snap;
};

TEST_F(ChannelSettingsTest, RateAndColourPopupsLookAsReferenced) {
  DeviceCopy copy(*settings, 64);
  copy.rates.rates = {0.5, 100, 1000};
  copy.rates.current = 1;
  int shown = 0;
  Scripted dialog(
      [&](Scripted &d) {
        // The popups have different owners, the dialog for the rates and the grid for the colours,
        // and the idle message goes to the owner. The right window has to be hooked for each.
        const struct {
          HWND owner;
          int id;
          const char *name;
        } popups[] = {{d.GetHandle(), kFirstExtensionId, "ratepopup"},
                      {d.Grid()->GetHandle(), kColourId, "colourpopup"}};
        for (const auto &p : popups) {
          MenuIdle idle(p.owner, [&](HWND menu) {
            ASSERT_NE(menu, nullptr) << p.name;
            ++shown;
            EXPECT_EQ(
                qv::testing::CompareSurfaceWithReference(
                    menu, std::string(QV_DIALOGS_channels_DATA "/") + p.name + ".png", p.name),
                "");
          });
          // This call returns only after the popup has been ended by the hook. The hook goes out
          // of scope right after it, before the next one is set.
          ClickCell(*d.Grid(), 0, p.id);
        }
        d.CmCancel();
      },
      &copy, nullptr, &handler);
  dialog.Execute();
  // The comparisons sit inside the hook and would simply not run if no menu opened; the count
  // makes that a failure.
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(copy.rates.current, 1) << "an ended menu chooses nothing";
}

TEST_F(ChannelSettingsTest, TheCountsSpinArrowsStepTheChannelsWithinTheirRange) {
  Trevo::ChannelSettings *clone = new Trevo::ChannelSettings(63, nullptr);
  // 63 of 64 channels, so one step up reaches the top and the next one has to stay there.
  ChnSettingsCopy copy(*clone, 64);
  Scripted dialog(
      [&](Scripted &d) {
        TSpinner *spinner = d.CountEdit()->GetSpinner();
        ASSERT_TRUE(spinner && spinner->GetHandle());
        RECT r{};
        ::GetClientRect(spinner->GetHandle(), &r);
        POINT upper{-1, -1}, lower{-1, -1};
        // The arrows are found by asking the spinner about each point, so the test does not depend
        // on its size or layout. For each arrow the first point found is kept.
        for (int y = 0; y < r.bottom; ++y)
          for (int x = 0; x < r.right; ++x) {
            const int arrow = spinner->HitTest(owl::TPoint(x, y));
            if (arrow == TSpinner::Upper && upper.y < 0) upper = {x, y};
            if (arrow == TSpinner::Lower && lower.y < 0) lower = {x, y};
          }
        // Without both points there is nothing to press, so the script reports this and closes the
        // dialog, which would otherwise wait.
        if (upper.y < 0 || lower.y < 0) {
          ADD_FAILURE() << "no arrows in " << r.right << " x " << r.bottom;
          return d.CmCancel();
        }
        // One click on an arrow. The count is read from the copy's display data and not from the
        // edit, which shows that the step has reached the channels.
        const auto press = [&](POINT p) {
          qv::testing::ClickAt(spinner->GetHandle(), p);
          qv::testing::PumpUntilIdle();
          return copy.Display().NumChannels();
        };
        EXPECT_EQ(press(upper), 64u);
        EXPECT_EQ(press(upper), 64u) << "the top of the range holds";
        EXPECT_EQ(press(lower), 63u);
        Click(d.GetHandle(), IDOK);
      },
      &copy, nullptr, &handler);
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(clone->NumChannels(), 63u);
  static_cast<IZELChannelSettings *>(clone)->Release();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The device behind the channel settings

namespace {

// Counts references without deleting, for objects that live on the stack or inside another fake.
// The count starts at 0, so a test can ask for 0 at the end as proof that all references were
// returned.
template <class Face>
class Counted : public Face {
 public:
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  int refs = 0;
};

// The reference in the result belongs to the caller, who passes it on as an output of a fake's
// method.
IZELString *Text(const std::u16string &s) {
  IZELString *out = nullptr;
  ZEL::String(s.c_str()).GetInterface(&out);
  return out;
}

class FakeInputObject final : public Counted<IDeviceChannelObject> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDeviceChannelObject>(this, iid, out);
  }
  STDMETHODIMP GetName(DWORD flags, IZELString **name) override {
    nameFlags = flags;
    *name = Text(text);
    return S_OK;
  }
  STDMETHODIMP Call(DWORD, ULONG_PTR) override { return S_OK; }
  STDMETHODIMP SetTitle(DWORD, IZELString *) override { return S_OK; }
  std::u16string text = u"AI 3";
  DWORD nameFlags = 0;
};

class FakeDeviceChannel final : public Counted<IDeviceChannel> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IUnknown>(this, iid, out);
  }
  // Adds a reference for the caller, as COM expects of an output pointer. The tests check that it
  // is given back.
  STDMETHODIMP GetInputObject(IUnknown **object) override {
    *object = &further;
    further.AddRef();
    return S_OK;
  }
  STDMETHODIMP CanChangeHardware(SHORT *answer) override {
    *answer = changeable;
    return S_OK;
  }
  FakeInputObject further;
  SHORT changeable = 1;
};

// A device with its channel objects; the detail names the object it is given.
class FakeDevice final : public Counted<IChannelDevice>, public IDeviceChannelObjects {
 public:
  // The face for channel objects can be switched off, to imitate a device without them. It is
  // handed out here and not by the list below, so the reference is added by hand.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IDeviceChannelObjects && withObjects) {
      *out = static_cast<IDeviceChannelObjects *>(this);
      AddRef();
      return S_OK;
    }
    return qv::QueryInterfaceList<IChannelDevice>(this, iid, out);
  }
  // The class has two bases with counts to implement. These two functions serve both, so that a
  // reference taken through either face lands in the same count.
  STDMETHODIMP_(ULONG) AddRef() override { return Counted::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Counted::Release(); }
  // The clone is the same object with one more reference, so what a copied settings object does to
  // its device would also show up here.
  STDMETHODIMP Clone(IChannelDevice **copy) override {
    *copy = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP Detach() override { return S_OK; }
  STDMETHODIMP CheckAvailable(DWORD, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP SetDisplaySettings(DWORD a, IUnknown *amps, IUnknown *display, DWORD b) override {
    introduced.push_back({a, amps, display, b});
    return S_OK;
  }
  // Without a channel the call still succeeds but gives null, so the caller has to look at the
  // pointer and not only at the result.
  STDMETHODIMP GetChannel(LONG c, IDeviceChannel **out) override {
    channels.push_back(c);
    *out = withChannel ? &channel : nullptr;
    if (withChannel) channel.AddRef();
    return S_OK;
  }
  STDMETHODIMP GetChannelCount(DWORD flags, LONG *count) override {
    countFlags = flags;
    *count = 4;
    return S_OK;
  }
  STDMETHODIMP RefreshChannels(DWORD flags, UINT timer) override {
    refreshes.emplace_back(flags, timer);
    return S_OK;
  }
  // A refusal is S_FALSE with a reason. That is a success code, so a plain FAILED test would take
  // it for consent.
  STDMETHODIMP CheckChannelChange(LONG c, DWORD, IZELString **reason) override {
    checked.push_back(c);
    *reason = refusal.empty() ? nullptr : Text(refusal);
    return refusal.empty() ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetChannelObject(DWORD, LONG c, IDeviceChannelObject **out) override {
    inputs.push_back(c);
    *out = &input;
    input.AddRef();
    return S_OK;
  }
  // Gives the detail only for the object that the channel named as its input object. A caller that
  // passes the other fake, the one that supplies the name, gets null.
  STDMETHODIMP GetInputDetail(DWORD flags, IUnknown *object, IZELString **out) override {
    detailFlags = flags;
    *out = object == &channel.further ? Text(detail) : nullptr;
    return S_OK;
  }
  struct Introduction {
    DWORD first;
    IUnknown *amps, *display;
    DWORD last;
  };
  std::vector<Introduction> introduced;
  std::vector<LONG> channels, inputs;
  FakeDeviceChannel channel;
  FakeInputObject input;
  std::u16string detail;
  DWORD detailFlags = 0, countFlags = 0;
  bool withObjects = true, withChannel = true;
  std::vector<std::pair<DWORD, UINT>> refreshes;
  std::vector<LONG> checked;
  std::u16string refusal;
};

}  // namespace

TEST(ChannelSettingsDevice, TheCopyIntroducesItsDisplaySettingsToTheDeviceOnce) {
  FakeDevice device;
  auto *clone = new Trevo::ChannelSettings(4, nullptr);
  // The settings take over one reference with SetDevice and give it back when they go. It is added
  // here, since the device starts with none.
  device.AddRef();
  clone->SetDevice(&device);
  {
    ChnSettingsCopy copy(*clone, 64);
    CComPtr<IUnknown> display;
    clone->QueryInterface(IID_IChannelDisplaySettings2, reinterpret_cast<void **>(&display.p));
    ASSERT_NE(display, nullptr);
    // The copy introduces itself when it is constructed and does so once; nothing has been asked
    // of it yet.
    ASSERT_EQ(device.introduced.size(), 1u);
    const auto &call = device.introduced[0];
    EXPECT_EQ(call.first, 0u);
    EXPECT_EQ(call.last, 0u);
    // COM objects are compared by the pointer that was asked for, so the display face is queried
    // first in the same way as the device would see it.
    EXPECT_EQ(call.display, display.p);
    EXPECT_NE(call.amps, nullptr);
    EXPECT_EQ(call.amps, static_cast<IUnknown *>(copy.inputAmps.p));
    EXPECT_EQ(copy.device.p, static_cast<IChannelDevice *>(&device));
  }
  static_cast<IZELChannelSettings *>(clone)->Release();
  EXPECT_EQ(device.refs, 0);
}

// The detail goes in brackets after the name, and no brackets appear when it is empty. An empty
// name does not suppress the detail, so that text begins with the blank before the bracket.
TEST(ChannelSettingsDevice, TheInputTextIsTheNameAndItsDetailWhenThereIsOne) {
  const struct {
    std::u16string name, detail, text;
  } cases[] = {
      {u"AI 3", u"", u"AI 3"},
      {u"AI 3", u"Bridge Amp", u"AI 3 (Bridge Amp)"},
      {u"", u"Bridge Amp", u" (Bridge Amp)"},
  };
  for (const auto &c : cases) {
    FakeDevice device;
    device.input.text = c.name;
    device.detail = c.detail;
    auto *clone = new Trevo::ChannelSettings(4, nullptr);
    device.AddRef();
    clone->SetDevice(&device);
    {
      ChnSettingsCopy copy(*clone, 64);
      ZEL::String text(u"old");
      EXPECT_TRUE(copy.GetDeviceInputText(2, text));
      EXPECT_EQ(std::u16string(text.c_str()), c.text) << std::string(c.text.begin(), c.text.end());
      // The name comes from the channel object and the detail by way of the device channel. Both
      // have to be asked for the same channel, and once.
      EXPECT_EQ(device.channels, std::vector<LONG>{2});
      EXPECT_EQ(device.inputs, std::vector<LONG>{2});
      EXPECT_EQ(device.input.nameFlags, 0x40000000u);
      EXPECT_EQ(device.detailFlags, 0x8000000u);
    }
    static_cast<IZELChannelSettings *>(clone)->Release();
    // Each object on the way was handed out with a reference; all of them must have come back.
    EXPECT_EQ(device.refs, 0);
    EXPECT_EQ(device.input.refs, 0);
    EXPECT_EQ(device.channel.further.refs, 0);
  }
}

// The copy's hardware questions go to the device behind the channel settings.
TEST(ChannelSettingsDevice, TheDeviceAnswersForItsChannels) {
  // Whether hardware may change at all and whether a change is allowed just now are separate
  // questions. The last row has a channel that may change and a device that refuses nevertheless.
  const struct {
    const char *name;
    bool withChannel;
    SHORT changeable;
    std::u16string refusal;
    bool canChange, refused;
  } cases[] = {
      {"a channel that may change", true, 1, u"", true, false},
      {"a channel that may not", true, 0, u"", false, false},
      {"no channel object: the settings' answer", false, 0, u"", true, false},
      {"a refusal with its reason", true, 1, u"Sampling", true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevice device;
    device.withChannel = c.withChannel;
    device.channel.changeable = c.changeable;
    device.refusal = c.refusal;
    auto *clone = new Trevo::ChannelSettings(4, nullptr);
    device.AddRef();
    clone->SetDevice(&device);
    {
      ChnSettingsCopy copy(*clone, 64);
      EXPECT_TRUE(copy.HasDevice());
      EXPECT_EQ(copy.CanChangeHardware(2), c.canChange);
      // The two questions use different channels, 2 and 3, so a number mixed up between them would
      // show.
      EXPECT_EQ(device.channels, std::vector<LONG>{2});
      ZEL::String reason(u"old");
      EXPECT_EQ(copy.RefusesChange(3, reason), c.refused);
      EXPECT_EQ(device.checked, std::vector<LONG>{3});
      if (c.refused) EXPECT_EQ(std::u16string(reason.c_str()), c.refusal);
      EXPECT_EQ(copy.DeviceChannelCount(), 4);
      EXPECT_EQ(device.countFlags, 0x80000000u);
      copy.RefreshDevice(1);
      // The timer's id is passed on to the device unchanged.
      EXPECT_EQ(device.refreshes, (std::vector<std::pair<DWORD, UINT>>{{0x80000000u, 1}}));
      // The rate menu: the device's four channels that may change.
      CComPtr<MessageProxy> proxy;
      proxy.Attach(new MessageProxy);
      CComPtr<CSRateMenu> rates;
      rates.Attach(new CSRateMenu(proxy, &copy));
      VARIANT_BOOL enabled = VARIANT_FALSE;
      // Channel 3 is the last of the device's four and follows the answer of the device; 4 is past
      // the end and stays disabled in each case.
      rates->IsEnabled(3, &enabled);
      EXPECT_EQ(enabled != VARIANT_FALSE, c.canChange);
      rates->IsEnabled(4, &enabled);
      EXPECT_EQ(enabled, VARIANT_FALSE);
    }
    static_cast<IZELChannelSettings *>(clone)->Release();
    EXPECT_EQ(device.refs, 0);
    EXPECT_EQ(device.channel.refs, 0);
  }
  // Without a device nothing may change and every change is refused.
  auto *clone = new Trevo::ChannelSettings(4, nullptr);
  {
    // With no device the answers lean towards refusal: no change is possible, each one is refused
    // and there are no channels. A refresh is allowed and has nothing to do.
    ChnSettingsCopy copy(*clone, 64);
    ZEL::String reason;
    EXPECT_FALSE(copy.HasDevice());
    EXPECT_FALSE(copy.CanChangeHardware(0));
    EXPECT_TRUE(copy.RefusesChange(0, reason));
    EXPECT_EQ(copy.DeviceChannelCount(), 0);
    copy.RefreshDevice(1);
  }
  static_cast<IZELChannelSettings *>(clone)->Release();
}

TEST_F(ChannelSettingsTest, WithoutADeviceOrItsChannelObjectsTheInputTextStays) {
  FakeDevice device;
  // The device exists but does not give out its channel objects, which has to look the same to the
  // caller as having no device.
  device.withObjects = false;
  auto *clone = new Trevo::ChannelSettings(4, nullptr);
  device.AddRef();
  clone->SetDevice(&device);
  {
    ChnSettingsCopy bare(*clone, 64), none(*settings, 64);
    for (ChnSettingsCopy *c : {&bare, &none}) {
      ZEL::String text(u"old");
      EXPECT_FALSE(c->GetDeviceInputText(0, text));
      EXPECT_EQ(std::u16string(text.c_str()), u"old");
    }
  }
  // The missing face is noticed before anything else is asked, so the device sees no request for a
  // channel.
  EXPECT_TRUE(device.channels.empty());
  static_cast<IZELChannelSettings *>(clone)->Release();
}

TEST_F(ChannelSettingsTest, TheDeviceInputCellShowsTheDevicesTextOrNothing) {
  FakeDevice device;
  device.detail = u"Bridge Amp";
  auto *clone = new Trevo::ChannelSettings(4, nullptr);
  device.AddRef();
  clone->SetDevice(&device);
  {
    // One copy has a device and the other has none; the same script runs over both.
    ChnSettingsCopy with(*clone, 64), none(*settings, 64);
    for (ChnSettingsCopy *c : {&with, &none}) {
      Scripted dialog(
          [&](Scripted &d) {
            auto *cell = static_cast<const char16_t *>(d.Grid()->GetCellData(1, kDeviceInputId));
            // Without a device the cell is an empty text and not a null pointer, because the grid
            // reads it as a string.
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(std::u16string(cell), c == &with ? u"AI 3 (Bridge Amp)" : u"");
            d.CmCancel();
          },
          c, nullptr, &handler);
      dialog.Execute();
    }
  }
  static_cast<IZELChannelSettings *>(clone)->Release();
}
namespace {

// The dialog sizes its columns before it shows: the title editor that has the focus then
// covers the title cell as sized, so that what is typed shows where the caret is.
TEST_F(ChannelSettingsTest, TheFocusedTitleEditorCoversItsCellAsTheColumnsAreSized) {
  ChnSettingsCopy copy(*settings, 64);
  RECT editor{}, cell{};
  HWND focus = nullptr, title = nullptr;
  Scripted dialog(
      [&](Scripted &d) {
        // The focus and the final place of the editor settle only after the waiting messages are
        // handled, so both are read after this.
        qv::testing::PumpUntilIdle();
        focus = ::GetFocus();
        GridColumn *column = d.Grid()->FindColumn(kTitleId);
        title = column->Control->GetHandle();
        ::GetWindowRect(title, &editor);
        ::MapWindowPoints(nullptr, ::GetParent(title), reinterpret_cast<POINT *>(&editor), 2);
        // The cell is given in the grid's coordinates, and the editor's screen rectangle has been
        // mapped to its parent, so that the two can be compared directly. Top row and first column
        // need no scroll offset here.
        cell = RECT{column->X, 0, column->X + column->Width, d.Grid()->GetRowHeight()};
        d.CmCancel();
      },
      &copy, nullptr, &handler);
  dialog.Execute();
  EXPECT_EQ(focus, title);
  EXPECT_EQ(editor.left, cell.left);
  EXPECT_EQ(editor.right, cell.right);
  // Equal edges alone would also fit a column that was never widened, so the editor must be wide
  // enough for a title too.
  EXPECT_GT(editor.right - editor.left, 100);
}

}  // namespace
