// The Timed Add to Data Pad dialog over a fake document with a real settings registrar,
// driven by clicks and keys: its start states from what is stored, the repeat interval rule
// with its mark and warning, and the records OK sends in both views.
#include "dialogs/datapad/timedadddialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "dialogs/datapad/datapadadd_res.h"
#include "framework/classobject.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "messages/testing/autodoc_stub.h"
#include "messages/testing/script_fakes.h"
#include "platform/testing/win_testing.h"

namespace {

using qv::testing::PressKey;
using qv::testing::PumpUntilIdle;
using Trevo::AutoAddDataPadDialogImp;
using Trevo::TimedAddOptionsRecord;

// A document with a settings registrar and a message target.
class OptionsDoc final : public acttest::AutoDocStub {
 public:
  // Answers for the document itself and passes a request for the message handler on to target,
  // which is how the dialog's link finds the receiver. With no target set, that request ends in
  // E_NOINTERFACE.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IAutoTrevoDoc)
      *out = static_cast<IAutoTrevoDoc *>(this);
    else if (iid == IID_IMessageHandler && target)
      return target->QueryInterface(iid, out);
    if (!*out) return E_NOINTERFACE;
    return S_OK;
  }
  // Fixed counts: the document is a member of the fixture, so no Release may destroy it, however
  // many smart pointers the dialog takes and drops.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The sink goes out with a reference of its own, as COM asks of an out pointer, and the caller
  // releases it. Without a store the caller gets null and E_FAIL.
  STDMETHODIMP GetSettingsMessageSink(IUnknown **sink) override {
    *sink = store;
    if (store) store->AddRef();
    return store ? S_OK : E_FAIL;
  }
  CComPtr<ISettingsRegistrar> store;
  CComPtr<IMessageHandler> target;
};

std::u16string ItemText(HWND d, int id) {
  char16_t buffer[300] = {};
  ::GetDlgItemTextW(d, id, buffer, 300);
  return buffer;
}
// A client rectangle starts at 0,0, so half of right and bottom is the middle of the control.
void ClickWindow(HWND item) {
  RECT r{};
  ::GetClientRect(item, &r);
  qv::testing::ClickAt(item, POINT{r.right / 2, r.bottom / 2});
}
void Click(HWND d, int id) { ClickWindow(::GetDlgItem(d, id)); }
bool Enabled(HWND d, int id) { return ::IsWindowEnabled(::GetDlgItem(d, id)) != FALSE; }
// IsWindowVisible also looks at the parents, so this is false for every control until the dialog
// itself is shown.
bool Visible(HWND d, int id) { return ::IsWindowVisible(::GetDlgItem(d, id)) != FALSE; }
// Replaces an edit's text by typing, as a user does.
void TypeInto(HWND edit, const char *text) {
  ::SetFocus(edit);
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  // The whole text was selected just before, so one Delete empties the edit.
  PressKey(VK_DELETE);
  // Digits have virtual key codes equal to their characters, but '.' is 0x2E, which as a key is
  // VK_DELETE. It is therefore sent as VK_DECIMAL: "0.5" becomes the keys 0, decimal, 5. Text for
  // this helper must hold digits and points only.
  for (const char *c = text; *c; ++c) PressKey(*c == '.' ? VK_DECIMAL : *c);
}

// Closes the invalid-settings warning when it comes up, counting it. Once the dialog has
// closed its owner is active again: that is not a warning.
int g_warnings = 0;
// PressOk sets these two before it clicks, so that CloseWarning can tell a warning from the
// windows that were already there.
HWND g_dialog = nullptr;
HWND g_owner = nullptr;
// Runs from a timer because the warning is modal: the click on OK does not return until it closes,
// and its message loop still dispatches timers. The timer is killed at the first warning, so one
// press counts at most one. IDOK is posted, not sent, so this callback returns before the warning
// handles it.
void CloseWarning(HWND, UINT, UINT_PTR timer, DWORD) {
  if (HWND w = ::GetActiveWindow(); w && w != g_dialog && w != g_owner) {
    ++g_warnings;
    ::KillTimer(nullptr, timer);
    ::PostMessageW(w, WM_COMMAND, IDOK, 0);
  }
}

class TimedAddDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    fwtest::EnsureFramework();
    Fresh();
    // Attach takes over the first reference without adding one. The raw receiver pointer stays
    // usable for as long as doc.target holds the handler.
    doc.target.Attach(receiver);
  }
  // A new, empty registrar.
  void Fresh() {
    // Release also sets the pointer to null. CreateInstance writes straight into the raw pointer,
    // so a registrar still held there would leak.
    doc.store.Release();
    ASSERT_EQ(VEK::GetClassRegistry()->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar,
                                                      IID_ISettingsRegistrar,
                                                      reinterpret_cast<void **>(&doc.store.p)),
              S_OK);
  }
  void TearDown() override {
    // The dialog goes before its owner window, and the window system is reset only when both are
    // gone. Deleting null is fine for tests that never called Open.
    delete dialog;
    dialog = nullptr;
    owner.Destroy();
    qv::testing::ResetWindowSystem();
  }
  HWND Open() {
    // The owner is created once and serves later calls in the same test, while the dialog is
    // replaced each time.
    if (!owner.GetHandle()) {
      EXPECT_TRUE(owner.Create());
      owner.ShowWindow(SW_SHOW);
    }
    delete dialog;
    dialog = new AutoAddDataPadDialogImp(&owner, &doc);
    EXPECT_TRUE(dialog->Create());
    // Shown before anything is checked, since the repeat interval rule applies only to time
    // controls that are visible.
    dialog->ShowWindow(SW_SHOW);
    PumpUntilIdle();
    return dialog->GetHandle();
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on with
  // nothing stored.
  void Store(DWORD id, IMessage *message) {
    CComPtr<ISettingsRegistrarKey> key;
    ASSERT_EQ(VEK::CreateKey(&key.p, id), S_OK);
    ASSERT_EQ(doc.store->Store(key, message), S_OK);
  }
  void StoreRecord(const TimedAddOptionsRecord &record) {
    Store(VEKIds::SetTimedAddToDataPadOptions,
          fwtest::Make(VEKIds::SetTimedAddToDataPadOptions, Trevo::kTimedAddOptionsFlags, &record));
  }
  // The record of the last message sent, after checking its id and flags. It is packed: its
  // doubles are compared as values, never through a reference that may be misaligned.
  TimedAddOptionsRecord Sent() {
    TimedAddOptionsRecord r;
    // Clears the tag that the record has by default, so a message that never came, or one without
    // data, cannot pass a check of the tag.
    r.tag = 0;
    if (receiver->messages.empty()) return r;
    IMessage *m = receiver->messages.back();
    DWORD flags = 0;
    m->GetFlags(&flags);
    EXPECT_EQ(fwtest::IdOf(m), VEKIds::SetTimedAddToDataPadOptions);
    // Only the expected bits are compared, so further flags on the message do not fail the test.
    EXPECT_EQ(flags & Trevo::kTimedAddOptionsFlags, Trevo::kTimedAddOptionsFlags);
    const void *data = nullptr;
    if (SUCCEEDED(m->GetData(&data)) && data) std::memcpy(&r, data, sizeof r);
    return r;
  }
  // Presses OK; the warnings that came up.
  int PressOk(HWND d) {
    g_warnings = 0;
    g_dialog = d;
    g_owner = owner.GetHandle();
    // Started before the click, because Click blocks while a warning is open. If a warning came
    // up, the callback has already killed the timer, and the second kill does nothing.
    UINT_PTR timer = ::SetTimer(nullptr, 0, 10, &CloseWarning);
    Click(d, IDOK);
    ::KillTimer(nullptr, timer);
    return g_warnings;
  }

  owl::TWindow owner{nullptr, u"owner"};
  // Made with its one reference, which the document's target takes over.
  scripttest::Handler *receiver = new scripttest::Handler;
  OptionsDoc doc;
  AutoAddDataPadDialogImp *dialog = nullptr;
};

TEST_F(TimedAddDialog, StartsFromWhatIsStored) {
  struct Case {
    const char *name;
    // 0 nothing, 1 the old options, 2 a record, 3 a record of another form, 4 another
    // message under the old options' key
    int stored;
    // The fields run tag, Enabled, Duration, VimbeData, RepeatEveryChecked, OneSelectPerVimbePage,
    // Period. The 2 s every 10 s case stores a clear every flag yet expects a checked box: 2.0 is
    // less than 10.0, and SetupWindow takes that as repeating.
    TimedAddOptionsRecord record;
    bool enabled, every;
    const char16_t *select, *everyText;
  } cases[] = {
      {"nothing stored", 0, {}, false, false, u"3.0", u"3.0"},
      {"old options of 5 s", 1, {}, true, false, u"5.0", u"5.0"},
      {"2 s every 10 s, box clear",
       2,
       {Trevo::kTimedAddOptionsTag, 0, 2.0, 0, 0, 0, 10.0},
       false,
       true,
       u"2.0",
       u"10.0"},
      {"another record form", 3, {0x3121, 1, 7.0, 0, 1, 0, 9.0}, false, false, u"3.0", u"3.0"},
      {"no old options under their key", 4, {}, false, false, u"3.0", u"3.0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty registrar: a record left from an earlier case would be found before
    // the old options.
    Fresh();
    if (c.stored == 1) {
      auto *old = new AutoAddDataPadOptions();
      old->enabled = true;
      old->interval = 5.0;
      CComPtr<IMessage> held(old->AsMessage());
      Store(old->ClassId(), held);
    } else if (c.stored == 4) {
      // A temporary object gives the id, just as Read gets it, so both look under the same key.
      const DWORD oldId = AutoAddDataPadOptions().ClassId();
      // The id is right but the object is no AutoAddDataPadOptions, so the cast in Read yields
      // null and the 3.0 defaults stay.
      Store(oldId, fwtest::Make(oldId, VEKMSG_SETTING));
    } else if (c.stored >= 2) {
      StoreRecord(c.record);
    }
    HWND d = Open();
    EXPECT_EQ(::IsDlgButtonChecked(d, IDC_TIMEDADD_ENABLED) == BST_CHECKED, c.enabled);
    EXPECT_EQ(::IsDlgButtonChecked(d, IDC_TIMEDADD_EVERY) == BST_CHECKED, c.every);
    EXPECT_EQ(ItemText(d, IDC_TIMEDADD_DATA_IN), u"Trevo View");
    EXPECT_EQ(ItemText(d, IDC_TIMEDADD_SELECT_TIME), c.select);
    EXPECT_EQ(ItemText(d, IDC_TIMEDADD_EVERY_TIME), c.everyText);
    // Everything but the first box waits for it; the every time for the every box too.
    EXPECT_EQ(Enabled(d, IDC_TIMEDADD_DATA_IN), c.enabled);
    EXPECT_EQ(Enabled(d, IDC_TIMEDADD_SELECT_TIME), c.enabled);
    EXPECT_EQ(Enabled(d, IDC_TIMEDADD_EVERY), c.enabled);
    EXPECT_EQ(Enabled(d, IDC_TIMEDADD_EVERY_TIME), c.enabled && c.every);
    EXPECT_TRUE(Visible(d, IDC_TIMEDADD_SELECT_TIME));
    // The placeholder only lends its position to the time-around control, and that control stays
    // hidden until the Vimbe view is chosen.
    EXPECT_FALSE(Visible(d, IDC_TIMEDADD_AROUND_PLACE));
    EXPECT_FALSE(::IsWindowVisible(dialog->Around()->GetHandle()));
    delete dialog;
    dialog = nullptr;
  }
}

// Selection and repeat both start at 3.0. Typing 10 and then 5 breaks the rule, since 10 is
// greater than 5, and OK must then warn once, stay open and send nothing.
TEST_F(TimedAddDialog, ASelectionLongerThanItsRepeatIsMarkedAndKeepsTheDialog) {
  HWND d = Open();
  Click(d, IDC_TIMEDADD_ENABLED);
  Click(d, IDC_TIMEDADD_EVERY);
  ASSERT_TRUE(Enabled(d, IDC_TIMEDADD_EVERY_TIME));
  TypeInto(::GetDlgItem(d, IDC_TIMEDADD_SELECT_TIME), "10");
  TypeInto(::GetDlgItem(d, IDC_TIMEDADD_EVERY_TIME), "5");
  EXPECT_TRUE(dialog->EveryMark()->IsShown());
  EXPECT_EQ(dialog->EveryMark()->title, ZEL::String(u"Invalid repeat interval"));
  EXPECT_EQ(dialog->EveryMark()->text,
            ZEL::String(u"The repeat interval must be greater than or equal to the selection "
                        u"interval."));
  EXPECT_FALSE(dialog->SelectMark()->IsShown());
  EXPECT_EQ(PressOk(d), 1);
  EXPECT_TRUE(::IsWindow(d));
  EXPECT_TRUE(receiver->messages.empty());

  // Equal times pass.
  TypeInto(::GetDlgItem(d, IDC_TIMEDADD_SELECT_TIME), "5");
  // Typing alone clears the mark: the edit's change notice runs the check again, and 5 is not
  // greater than 5.
  EXPECT_FALSE(dialog->EveryMark()->IsShown());
  EXPECT_EQ(PressOk(d), 0);
  EXPECT_FALSE(::IsWindow(d));
  const TimedAddOptionsRecord r = Sent();
  EXPECT_EQ(r.tag, Trevo::kTimedAddOptionsTag);
  EXPECT_EQ(r.Enabled, 1u);
  EXPECT_EQ(double(r.Duration), 5.0);
  // With 4-byte packing Period sits at offset 28, which is not a multiple of 8. The cast hands the
  // macro an aligned copy.
  EXPECT_EQ(double(r.Period), 5.0);
  EXPECT_EQ(r.RepeatEveryChecked, 1);
  EXPECT_EQ(r.VimbeData, 0u);
  EXPECT_EQ(r.OneSelectPerVimbePage, 0u);
}

// Runs modally; the script runs once the dialog shows, and the keys it queues answer the
// modal loop.
class ModalTimedAdd final : public AutoAddDataPadDialogImp {
 public:
  // The script may capture the dialog it belongs to, because it is first called inside Execute,
  // when the object is fully built.
  ModalTimedAdd(owl::TWindow *parent, IAutoTrevoDoc *doc, std::function<void(HWND)> script)
      : AutoAddDataPadDialogImp(parent, doc), script(std::move(script)) {}

 protected:
  void SetupWindow() override {
    // The base fills and checks the controls first, so the script meets the start values.
    AutoAddDataPadDialogImp::SetupWindow();
    ShowWindow(SW_SHOW);
    script(GetHandle());
  }

 private:
  std::function<void(HWND)> script;
};

void QueueKey(int vk) {
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
}

// A stored 10 s every 5 s breaks the rule until one box is cleared. Clearing the add box disables
// both times and keeps the period at 5.0; clearing the every box disables the repeat time, and the
// period sent becomes the duration, 10.0.
TEST_F(TimedAddDialog, WithTheBoxesClearAnyTimesPass) {
  struct Case {
    const char *name;
    int click;  // the box cleared
    DWORD enabled;
    double period;
    LONG every;
  } cases[] = {{"the add box clear", IDC_TIMEDADD_ENABLED, 0, 5.0, 1},
               {"the every box clear", IDC_TIMEDADD_EVERY, 1, 10.0, 0}};
  ASSERT_TRUE(owner.Create());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    receiver->messages.clear();
    StoreRecord({Trevo::kTimedAddOptionsTag, 1, 10.0, 0, 1, 0, 5.0});  // 10 s every 5 s
    // Both start at the failing value, so a script that never ran fails the test.
    bool markedFirst = false, markedAfter = true;
    ModalTimedAdd modal(&owner, &doc, [&](HWND d) {
      // Validates again now that the dialog is showing: a check made while it was hidden passes
      // whatever the times are.
      markedFirst = modal.Validate() == false && modal.EveryMark()->IsShown();
      Click(d, c.click);
      markedAfter = modal.EveryMark()->IsShown() || modal.SelectMark()->IsShown();
      QueueKey(VK_RETURN);
    });
    EXPECT_EQ(modal.Execute(), IDOK);
    EXPECT_TRUE(markedFirst);
    EXPECT_FALSE(markedAfter);
    const TimedAddOptionsRecord r = Sent();
    EXPECT_EQ(r.Enabled, c.enabled);
    EXPECT_EQ(double(r.Duration), 10.0);
    EXPECT_EQ(double(r.Period), c.period) << "without the every box the period is the duration";
    EXPECT_EQ(r.RepeatEveryChecked, c.every);
  }
}

// The stored record is for the Trevo view, so its 2.0 and 4.0 fill the Trevo times and the
// time-around control starts from the 3.0 defaults.
TEST_F(TimedAddDialog, TheVimbeViewSendsItsSignedTimes) {
  StoreRecord({Trevo::kTimedAddOptionsTag, 1, 2.0, 0, 1, 0, 4.0});
  HWND d = Open();
  ::SetFocus(::GetDlgItem(d, IDC_TIMEDADD_DATA_IN));
  PressKey(VK_DOWN);  // "Vimbe View"
  EXPECT_EQ(ItemText(d, IDC_TIMEDADD_DATA_IN), u"Vimbe View");
  EXPECT_TRUE(::IsWindowVisible(dialog->Around()->GetHandle()));
  EXPECT_FALSE(Visible(d, IDC_TIMEDADD_SELECT_TIME));
  EXPECT_FALSE(Visible(d, IDC_TIMEDADD_EVERY));
  EXPECT_EQ(dialog->Around()->firstLabel->GetText(), u"&Select from:");
  EXPECT_EQ(dialog->Around()->firstUnits->GetEdit()->GetText(), u"3.0");
  EXPECT_EQ(dialog->Around()->secondUnits->GetEdit()->GetText(), u"3.0");
  // From 3 s before the event (the start value) to 0.5 s after it.
  TypeInto(dialog->Around()->secondUnits->GetEdit()->GetHandle(), "0.5");
  EXPECT_EQ(PressOk(d), 0);
  EXPECT_FALSE(::IsWindow(d));
  const TimedAddOptionsRecord r = Sent();
  EXPECT_EQ(r.VimbeData, 1u);
  EXPECT_EQ(r.OneSelectPerVimbePage, 1u);
  EXPECT_EQ(double(r.Duration), 3.0);
  EXPECT_EQ(double(r.Period), 0.5);
  // The every box is only hidden in the Vimbe view. It keeps its check, and CmOk records it in
  // either view.
  EXPECT_EQ(r.RepeatEveryChecked, 1) << "the Trevo view's every box is kept";
}

TEST_F(TimedAddDialog, EscapeSendsNothing) {
  ASSERT_TRUE(owner.Create());
  ModalTimedAdd modal(&owner, &doc, [&](HWND d) {
    // Changes something first, so that the test shows a changed dialog being dropped and not
    // merely an untouched one.
    Click(d, IDC_TIMEDADD_ENABLED);
    QueueKey(VK_ESCAPE);
  });
  EXPECT_EQ(modal.Execute(), IDCANCEL);
  EXPECT_TRUE(receiver->messages.empty());
}

TEST_F(TimedAddDialog, LooksAsDrawnInBothViews) {
  TimedAddOptionsRecord stored{Trevo::kTimedAddOptionsTag, 1, 10.0, 0, 1, 0, 5.0};
  StoreRecord(stored);
  HWND d = Open();
  const std::string data = QV_DIALOGS_datapad_DATA;
  EXPECT_EQ(
      qv::testing::CompareSurfaceWithReference(d, data + "/timedadd_trevo.png", "timedadd_trevo"),
      "");
  ::SetFocus(::GetDlgItem(d, IDC_TIMEDADD_DATA_IN));
  // Down moves the list from the first entry to the second, which swaps the Trevo controls for the
  // time-around control before the second picture.
  PressKey(VK_DOWN);
  ::RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpUntilIdle();
  EXPECT_EQ(
      qv::testing::CompareSurfaceWithReference(d, data + "/timedadd_vimbe.png", "timedadd_vimbe"),
      "");
}

}  // namespace
