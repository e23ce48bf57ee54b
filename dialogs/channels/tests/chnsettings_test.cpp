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

#include "data/settings/palette.h"
#include "framework/testing/messaging_fixtures.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/msgbox.h"

namespace {

using namespace ChannelSettingsDlg;

// Keeps every message it is offered.
class Keeper final : public IMessageHandler {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IMessageHandler, ISimpleMessageHandler>(this, iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(int) HandleMessage(IMessage *m) override {
    kept.emplace_back(m);
    return 1;
  }
  STDMETHODIMP AddHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP SetParent(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTarget(IMessageHandler **) override { return E_NOTIMPL; }
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *) override { return true; }
  std::vector<DWORD> Ids() const {
    std::vector<DWORD> ids;
    for (IMessage *m : kept) ids.push_back(fwtest::IdOf(m));
    return ids;
  }
  std::vector<CComPtr<IMessage>> kept;
};

// An extension column of a kind that logs what the dialog asks of it.
class FakeColumn final : public ICSDialogControl, public ICSDialogButton,
                         public ICSDialogExclusiveMenu {
 public:
  FakeColumn(LONG kind, LONG order, const char16_t *title) : kind(kind), order(order), title(title) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (kind == 0)
      return qv::QueryInterfaceList<ICSDialogControl, ICSDialogButton>(this, iid, object);
    if (kind == 1)
      return qv::QueryInterfaceList<ICSDialogControl, ICSDialogExclusiveMenu>(this, iid, object);
    return qv::QueryInterfaceList<ICSDialogControl>(this, iid, object);
  }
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
  STDMETHODIMP IsAffectedBy(DWORD, LONG channel, VARIANT_BOOL *a) override {
    affectedAsked.push_back(channel);
    *a = VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP GetText(LONG channel, IZELString **out) override {
    ZEL::String((u"B" + std::u16string(1, char16_t(u'0' + channel % 10))).c_str()).GetInterface(out);
    return S_OK;
  }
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
  bool GetChannelOn(LONG c) override { return c >= LONG(on.size()) || on[size_t(c)]; }
  bool RefusesChange(LONG, ZEL::String &reason) override {
    reason = ZEL::String(refusal.c_str());
    return !refusal.empty();
  }
  void SetChannelOn(LONG c, bool value) override {
    if (c >= LONG(on.size())) on.resize(size_t(c) + 1, true);
    on[size_t(c)] = value;
  }
  FakeRates rates;
  std::vector<bool> on;
  std::u16string refusal;
};

class BoxRecorder {
 public:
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
  Scripted(std::function<void(Scripted &)> s, ChnSettingsCopy *copy, ISettingsRegistrar *reg,
           IMessageHandler *handler)
      : ChnSettingsDlg(nullptr, copy, reg, handler), script(std::move(s)) {}

 protected:
  void SetupWindow() override {
    ChnSettingsDlg::SetupWindow();
    ShowWindow(SW_SHOW);
    if (script) script(*this);
  }

 private:
  std::function<void(Scripted &)> script;
};

void Click(HWND dialog, int id) {
  HWND item = ::GetDlgItem(dialog, id);
  RECT r{};
  ::GetClientRect(item, &r);
  const POINT p{5, r.bottom / 2};
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, item, p);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, item, p);
}

void Type(HWND edit, const std::u16string &text) {
  RECT r{};
  ::GetClientRect(edit, &r);
  qv::testing::ClickAt(edit, POINT{5, r.bottom / 2});
  qv::testing::PumpUntilIdle();
  qv::testing::PressKey(VK_END);
  for (int i = ::GetWindowTextLengthW(edit); i > 0; --i) qv::testing::PressKey(VK_BACK);
  for (char16_t c : text) qv::win::InjectChar(c);
  qv::testing::PumpUntilIdle();
}

// A click into the cell of the grid's column id on row.
void ClickCell(ChnSettingsGrid &g, int row, int id) {
  GridColumn *c = g.FindColumn(id);
  ASSERT_NE(c, nullptr);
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
  void SetUp() override {
    fwtest::EnsureFramework();
    ASSERT_NE(VEKMessageMaker::Get(), nullptr);
    settings = new Trevo::ChannelSettings(8, nullptr);
    for (UINT i = 0; i < 8; ++i)
      settings->StoreChannelTitle(i, ZEL::String((u"Ch" + std::u16string(1, u'1' + i)).c_str()));
  }
  void TearDown() override {
    qv::testing::ResetWindowSystem();
    static_cast<IZELChannelSettings *>(settings)->Release();
  }
  std::vector<int> ColumnIds(ChnSettingsDlg &d) {
    std::vector<int> ids;
    for (GridColumn *c = d.Grid()->GetFirstColumn(); c; c = c->Next) ids.push_back(c->Control->GetId());
    return ids;
  }
  Trevo::ChannelSettings *settings = nullptr;
  Keeper handler;
};

TEST_F(ChannelSettingsTest, ColumnsFollowTheirOrderKeysWithAddedColumnsFirstAmongEquals) {
  FakeColumn button(0, 25, u"Button"), menu(1, 5, u"Menu"), none(2, 1, u"None"),
      calc(1, 90, u"Calculation");
  ChnSettingsCopy copy(*settings, 64);
  for (FakeColumn *c : {&button, &menu, &none, &calc}) copy.extraControls.emplace_back(c);
  Scripted dialog([](Scripted &d) { d.CmCancel(); }, &copy, nullptr, &handler);
  // 500 button, 501 menu, 502 none (no cell), 503 calculation, 504 the rate menu.
  EXPECT_EQ(ColumnIds(dialog),
            (std::vector<int>{501, kOnId, kTitleId, 500, kDeviceInputId, 504, kColourId, kStyleId, 503}));
  ASSERT_EQ(dialog.Controls().size(), 5u);
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  for (FakeColumn *c : {&button, &menu, &none, &calc}) {
    EXPECT_EQ(c->parents.size(), 1u) << c->title.size();
    EXPECT_EQ(c->ends, std::vector<VARIANT_BOOL>{VARIANT_FALSE});
    EXPECT_EQ(c->endTarget, &handler);
  }
  EXPECT_TRUE(handler.kept.empty());
}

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
        HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(HFONT(*d.Grid()->GetFont())));
        TEXTMETRICW tm{};
        ::GetTextMetricsW(dc, &tm);
        avg = tm.tmAveCharWidth;
        SIZE s{};
        ::GetTextExtentPoint32W(dc, u"Wide column", 11, &s);
        titleWidth = s.cx;
        ::SelectObject(dc, old);
        ::ReleaseDC(nullptr, dc);
        for (GridColumn *c = d.Grid()->GetFirstColumn(); c; c = c->Next)
          if (c->Control->GetId() >= 500 && c->Control->GetId() < 512) widths.push_back(c->Width);
          else if (c->Control->GetId() == kTitleId) widths.insert(widths.begin(), c->Width);
        d.CmCancel();
      },
      &copy, nullptr, &handler);
  dialog.Execute();
  ASSERT_EQ(widths.size(), 13u);
  EXPECT_GE(widths[0], int(14.0 * avg));
  for (size_t i = 1; i < widths.size(); ++i) EXPECT_GE(widths[i], titleWidth + 10);
}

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
  EXPECT_TRUE(handler.kept.empty());
}

TEST_F(ChannelSettingsTest, OkHandsOverTheRateModeOnlyWhenItWasChanged) {
  for (bool change : {false, true}) {
    handler.kept.clear();
    ChnSettingsCopy copy(*settings, 64);
    Scripted dialog(
        [&](Scripted &d) {
          EXPECT_EQ(::IsDlgButtonChecked(d.GetHandle(), kSameRateId), BST_CHECKED);
          EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d.GetHandle(), kResetId)));
          if (change) Click(d.GetHandle(), kDifferentRatesId);
          Click(d.GetHandle(), IDOK);
        },
        &copy, nullptr, &handler);
    EXPECT_EQ(dialog.Execute(), IDOK);
    if (!change) {
      EXPECT_TRUE(handler.kept.empty());
      continue;
    }
    // The message the proxy's list kept while the dialog ran, then the one sent at the end.
    ASSERT_EQ(handler.Ids(), (std::vector<DWORD>{kRateModeMessage, kRateModeMessage}));
    DWORD flags = 0;
    handler.kept[1]->GetFlags(&flags);
    EXPECT_EQ(flags, 0x20u);
    const void *data = nullptr;
    handler.kept[1]->GetData(&data);
    EXPECT_EQ(static_cast<const DWORD *>(data)[1], 0u);
    EXPECT_FALSE(copy.sameRate);
  }
}

TEST_F(ChannelSettingsTest, TitlesTypedOrClearedAndTheCountAsTypedOrClamped) {
  struct Case {
    const char *what;
    int row;
    std::u16string title, count;
    std::u16string stored;
    DWORD channels;
    DWORD documentChannels = 8, limit = 64;
  };
  const Case cases[] = {
      {"typed", 0, u"Pressure", u"8", u"Pressure", 8},
      {"cleared row 0", 0, u"", u"8", u"Channel 1", 8},
      {"cleared row 11", 11, u"", u"12", u"Channel 12", 12},
      {"count not a number", 2, u"X", u"abc", u"X", 8},
      {"count 0 clamps to 1", 0, u"Y", u"0", u"Y", 1},
      {"count above the limit clamps", 0, u"Z", u"99", u"Z", 64},
      {"a document of 100 channels allows 100", 0, u"W", u"150", u"W", 100, 100, 100},
  };
  for (const Case &c : cases) {
    Trevo::ChannelSettings *clone = new Trevo::ChannelSettings(c.documentChannels, nullptr);
    clone->SetChannelLimit(c.limit);
    for (UINT i = 0; i < 12; ++i) clone->StoreChannelTitle(i, u"Old");
    ChnSettingsCopy copy(*clone, c.limit);
    Scripted dialog(
        [&](Scripted &d) {
          HWND count = ::GetDlgItem(d.GetHandle(), kCountId);
          if (c.row >= 8) Type(count, c.count);
          ClickCell(*d.Grid(), c.row, kTitleId);
          Type(d.Grid()->FindColumn(kTitleId)->Control->GetHandle(), c.title);
          if (c.row < 8) Type(count, c.count);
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
          EXPECT_EQ(d.Grid()->GetCellState(0, kOnId), 3);
          EXPECT_EQ(d.Grid()->GetCellState(0, 504), 3);  // the rate menu: no rate list
          d.CmCancel();
        },
        &copy, nullptr, &handler);
    dialog.Execute();
  }
  for (bool refused : {false, true}) {
    BoxRecorder boxes;
    DeviceCopy copy(*settings, 64);
    if (refused) copy.refusal = u"busy";
    Scripted dialog(
        [&](Scripted &d) {
          EXPECT_EQ(d.Grid()->GetCellState(2, kOnId), 0);
          ClickCell(*d.Grid(), 2, kOnId);
          Click(d.GetHandle(), IDOK);
        },
        &copy, nullptr, &handler);
    EXPECT_EQ(dialog.Execute(), IDOK);
    EXPECT_EQ(copy.GetChannelOn(2), refused);
    ASSERT_EQ(boxes.boxes.size(), refused ? 1u : 0u);
    if (refused) {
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
        button.dialog = &d;
        EXPECT_TRUE(d.TimerRunning());
        // One click on the cell is one press of the row's button.
        ClickCell(*d.Grid(), 3, 500);
        qv::testing::PumpUntilIdle();
        EXPECT_TRUE(d.TimerRunning());
        d.CmCancel();
      },
      &copy, nullptr, &handler);
  dialog.Execute();
  EXPECT_EQ(button.clicks, std::vector<LONG>{3});
  EXPECT_EQ(button.timerDuringClick, std::vector<bool>{false});
}

TEST_F(ChannelSettingsTest, LinkedRefreshReachesChannelsBelowTheVisibleRows) {
  Trevo::ChannelSettings *clone = new Trevo::ChannelSettings(40, nullptr);
  FakeColumn button(0, 60, u"Button");
  ChnSettingsCopy copy(*clone, 64);
  copy.extraControls.emplace_back(&button);
  Scripted dialog(
      [&](Scripted &d) {
        ASSERT_LT(d.Grid()->GetVisibleRows(), 30);
        d.Grid()->RefreshLinked(2, {1, 30, 39, 40});
        d.CmCancel();
      },
      &copy, nullptr, &handler);
  dialog.Execute();
  EXPECT_EQ(button.affectedAsked, (std::vector<LONG>{1, 30, 39}));
  static_cast<IZELChannelSettings *>(clone)->Release();
}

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
  EXPECT_EQ(settings->ChannelInfo(2).paletteIndex, 5);
  EXPECT_EQ(settings->ChannelInfo(2).colour, palette.TraceColour(5));
}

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
        EXPECT_FALSE(d.Grid()->ChooseStyle(3, kFirstStyleId + 6));
        EXPECT_FALSE(d.Grid()->ChooseStyle(3, kFirstStyleId + 512));
        Click(d.GetHandle(), IDOK);
      },
      &copy, nullptr, &handler);
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(settings->ChannelInfo(1).style, 8u);
  EXPECT_EQ(settings->ChannelInfo(1).drawFlag, 0u);
  EXPECT_EQ(settings->ChannelInfo(3).style, 3u);
  EXPECT_EQ(settings->ChannelInfo(3).drawFlag, 1u);
}

TEST_F(ChannelSettingsTest, LooksAsReferencedWithoutADeviceAndWithOne) {
  FakeColumn button(0, 60, u"Amplifier");
  DeviceCopy device(*settings, 64);
  device.rates.rates = {100, 1000, 0.5};
  device.rates.current = 1;
  device.extraControls.emplace_back(&button);
  device.on = {true, false};
  ChnSettingsCopy none(*settings, 64);
  const struct {
    ChnSettingsCopy *copy;
    const char *name;
  } cases[] = {{&none, "nodevice"}, {&device, "device"}};
  for (const auto &c : cases) {
    ChnSettingsDlg dialog(nullptr, c.copy, nullptr, &handler);
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
    qv::testing::PumpUntilIdle();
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
  std::vector<std::pair<UINT, UINT>> Items(HMENU menu) {  // (id, state) of each item
    std::vector<std::pair<UINT, UINT>> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
      items.emplace_back(GetMenuItemID(menu, i), GetMenuState(menu, UINT(i), MF_BYPOSITION));
    return items;
  }
};

TEST_F(RateMenuTest, SixtyRatesListFiftyAndSlowOnesGoIntoTheirSubmenu) {
  DeviceCopy copy(*settings, 64);
  CComPtr<MessageProxy> proxy;
  proxy.Attach(new MessageProxy);
  CComPtr<CSRateMenu> rates;
  rates.Attach(new CSRateMenu(proxy, &copy));
  for (int i = 0; i < 60; ++i) copy.rates.rates.push_back(100.0 + i);
  HMENU menu = CreatePopupMenu();
  rates->BuildMenu(0, menu);
  auto items = Items(menu);
  ASSERT_EQ(items.size(), 50u);
  EXPECT_EQ(items.front().first, 100u);
  EXPECT_EQ(items.back().first, 149u);
  EXPECT_TRUE(items.front().second & MF_CHECKED);
  DestroyMenu(menu);

  copy.rates.rates = {0.1, 0.5, 10, 1000};
  copy.rates.current = 1;
  menu = CreatePopupMenu();
  rates->BuildMenu(0, menu);
  items = Items(menu);
  ASSERT_EQ(items.size(), 3u);  // "Slow", 10, 1000
  EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED);
  HMENU slow = GetSubMenu(menu, 0);
  ASSERT_NE(slow, nullptr);
  EXPECT_EQ(Items(slow), (std::vector<std::pair<UINT, UINT>>{{100, MF_UNCHECKED}, {101, MF_CHECKED}}));
  char16_t text[64] = {};
  GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(text), u"Slow");
  GetMenuStringW(slow, 101, text, 64, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(text), u"2 s/sample");
  DestroyMenu(menu);
  LONG id = 0;
  EXPECT_EQ(rates->GetCheckedId(0, &id), S_OK);
  EXPECT_EQ(id, 101);
}

TEST_F(RateMenuTest, AnEntryWithoutAUsableRateCannotBeChosen) {
  DeviceCopy copy(*settings, 64);
  CComPtr<MessageProxy> proxy;
  proxy.Attach(new MessageProxy);
  CComPtr<CSRateMenu> rates;
  rates.Attach(new CSRateMenu(proxy, &copy));
  copy.sameRate = false;
  copy.rates.rates = {1000, 0, -5, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN(), 200};
  HMENU menu = CreatePopupMenu();
  rates->BuildMenu(0, menu);
  ASSERT_EQ(GetMenuItemCount(menu), 6);
  for (UINT i = 1; i <= 4; ++i) {
    EXPECT_TRUE(GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED) << i;
    EXPECT_EQ(rates->OnCommand(0, LONG(100 + i), 0), E_INVALIDARG) << i;
    EXPECT_EQ(copy.rates.current, 0) << i;
  }
  DestroyMenu(menu);
  EXPECT_EQ(rates->OnCommand(0, 150, 0), E_INVALIDARG);
  EXPECT_EQ(rates->OnCommand(0, 105, 0), S_OK);
  EXPECT_EQ(copy.rates.current, 5);
  CComPtr<IZELString> text;
  ASSERT_EQ(rates->GetText(0, &text.p), S_OK);
  EXPECT_EQ(std::u16string(ZEL::String::FromInterface(text).c_str()), u"200 /s");
  copy.rates.current = 1;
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
  EXPECT_EQ(copy.rates.current, 0);
  ASSERT_EQ(list.Ids(), std::vector<DWORD>{kSameRateMessage});
  const void *data = nullptr;
  list.kept[0]->GetData(&data);
  const auto *words = static_cast<const DWORD *>(data);
  EXPECT_EQ(words[0], 3u);
  double rate = 0;
  std::memcpy(&rate, words + 1, sizeof rate);
  EXPECT_EQ(rate, 400.0);

  BoxRecorder boxes;
  copy.sameRate = false;
  copy.refusal = u"locked";
  EXPECT_EQ(rates->OnCommand(0, 101, 0), E_FAIL);
  EXPECT_EQ(copy.rates.current, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, u"Unable to set rate.\nlocked");
  EXPECT_EQ(boxes.boxes[0].type, 0x2040u);
}

}  // namespace
