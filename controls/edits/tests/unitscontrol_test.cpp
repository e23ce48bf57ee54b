// The units control: the list built from a unit library, choosing units and the two
// commands through their dialog hooks, the units-library message and the drawn list.
#include "controls/edits/unitscontrol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/edits/tests/dialogfixture.h"
#include "controls/edits/tests/dpiguard.h"
#include "controls/edits/tests/pinnedlocale.h"
#include "framework/classobject.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/controls/stdctrl.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/testing/win_testing.h"

namespace {

using ZEL::UnitInfo;
using ZELControls::UnitsControl;

// The order of the vector becomes the order in the library, and the tests rely on it when they
// fetch a unit by index.
CComPtr<IUnitLibrary> MakeLibrary(const std::vector<UnitInfo> &units) {
  std::vector<IUnitName *> entries;
  for (const UnitInfo &u : units)
    entries.push_back(new ZEL::UnitEntry(u.unitFlag, u.prefixIndex, u.name));
  CComPtr<IUnitLibrary> library(new UnitLibrary(entries));
  return library;
}

INT32 Count(IUnitLibrary *library) {
  // Stays zero if the call fails, so a failure reads as an empty library and not as a random
  // number.
  INT32 n = 0;
  library->GetCount(&n);
  return n;
}

// A message sink that keeps what it is handed.
class Sink final : public IMessageHandler {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    // The out pointer is already null at this point, as COM expects of a refused interface. A
    // granted one is counted before it is returned.
    if (iid != IID_IUnknown && iid != IID_IMessageHandler) return E_NOINTERFACE;
    *out = static_cast<IMessageHandler *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Counts but never deletes, since the tests keep the sink as a local variable. The count starts
  // at 1 for that owner.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    // Holds a reference, so the message is still there to be examined after its sender has let go
    // of it.
    received.push_back(CComPtr<IMessage>(message));
    return 1;
  }
  STDMETHODIMP AddHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP SetParent(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTarget(IMessageHandler **) override { return E_NOTIMPL; }
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *) override { return true; }
  ULONG refs = 1;
  std::vector<CComPtr<IMessage>> received;
};

// The units-library message as the message classes will make it: it records what it is told.
class FakeUnitsMessage final : public ISetModifyUnitsLibraryMsg, public IModifyMessage, public IMessage {
 public:
  // The three bases each have their own vtable, so every id must be answered with a cast to its
  // own base. IUnknown is given from one fixed base each time, because COM compares objects by
  // that pointer.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == qv::IidOf<ISetModifyUnitsLibraryMsg>())
      *out = static_cast<ISetModifyUnitsLibraryMsg *>(this);
    else if (iid == IID_IModifyMessage)
      *out = static_cast<IModifyMessage *>(this);
    else if (iid == IID_IMessage)
      *out = static_cast<IMessage *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first, because the member no longer exists after the delete.
    const ULONG n = --refs;
    if (!n) delete this;
    return n;
  }
  STDMETHODIMP SetUnit(IZELString *text, INT32 prefix, INT32 flag) override {
    // The arguments arrive as text, prefix, flag, while UnitInfo takes flag, prefix, name. Both
    // numbers are integers, so the compiler would not notice a swap.
    unit = UnitInfo(flag, prefix, ZEL::String::FromInterface(text));
    return S_OK;
  }
  STDMETHODIMP GetUnit(IZELString **, INT32 *, INT32 *) override { return E_NOTIMPL; }
  STDMETHODIMP SetId(DWORD value) override {
    id = value;
    return S_OK;
  }
  STDMETHODIMP AddFlags(DWORD mask) override {
    flags |= mask;
    return S_OK;
  }
  STDMETHODIMP RemoveFlags(DWORD mask) override {
    flags &= ~mask;
    return S_OK;
  }
  STDMETHODIMP Load(IBinInStream *) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IBinOutStream *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassId(DWORD *c) override {
    *c = VEKIds::Channel_17();
    return S_OK;
  }
  STDMETHODIMP GetId(DWORD *value) override {
    *value = id;
    return S_OK;
  }
  STDMETHODIMP GetFlags(DWORD *value) override {
    *value = flags;
    return S_OK;
  }
  STDMETHODIMP Clone(IMessage **) override { return E_NOTIMPL; }
  STDMETHODIMP GetData(const void **data) override {
    *data = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetSender(const void *) override { return S_OK; }
  STDMETHODIMP IsSender(const void *, VARIANT_BOOL *is) override {
    *is = VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP GetKey(IUnknown **key) override {
    *key = nullptr;
    return E_NOTIMPL;
  }
  // Starts at zero because CreateInstance hands the object out through QueryInterface, whose
  // AddRef makes the first reference. The release of the last one deletes it.
  ULONG refs = 0;
  UnitInfo unit;
  DWORD id = 0, flags = 0;
};

// Makes a new message for each request, under the same class id the message reports for itself.
// Registering it lets the control create the message by id without knowing the class.
class FakeUnitsMessageClass final : public VEKClassObjectBase<IGenericClassObject> {
 public:
  FakeUnitsMessageClass()
      : VEKClassObjectBase(nullptr, "Units test message", &VEKIds::Channel_17) {}
  STDMETHODIMP CreateInstance(IUnknown *, REFIID iid, void **object) override {
    return (new FakeUnitsMessage)->QueryInterface(iid, object);
  }
};
// Has static lifetime, so it outlives the test that registers it with the class registry.
FakeUnitsMessageClass g_messageClass;

class UnitsDialog : public owl::TDialog {
 public:
  UnitsDialog(IUnitLibrary *library, IUnknown *sink)
      : owl::TDialog(nullptr, owl::TResId(u"UnitsHost")) {
    // Filled in before the control is built, as the control receives a pointer to it. Being a
    // member, it lasts as long as the dialog does.
    callbacks.onChange = [this](UnitsControl &) { ++changes; };
    units = new UnitsControl(&callbacks, library, this, sink);
  }
  ZELControls::UnitsControlCallbacks callbacks;
  UnitsControl *units;
  int changes = 0;
};

// The hooks answer as given and are restored afterwards.
class HookGuard {
 public:
  // Each setter returns the hook it replaces, so installing the new ones and saving the old ones
  // is one step. A null hook leaves that command without a dialog.
  HookGuard(ZELControls::AddUnitDialogHook add, ZELControls::DeleteUnitsDialogHook del)
      : oldAdd(ZELControls::SetAddUnitDialogHook(std::move(add))),
        oldDelete(ZELControls::SetDeleteUnitsDialogHook(std::move(del))) {}
  // The hooks in these tests capture local variables by reference, so they must not stay installed
  // once the test has returned.
  ~HookGuard() {
    ZELControls::SetAddUnitDialogHook(oldAdd);
    ZELControls::SetDeleteUnitsDialogHook(oldDelete);
  }

 private:
  ZELControls::AddUnitDialogHook oldAdd;
  ZELControls::DeleteUnitsDialogHook oldDelete;
};

class Units : public ::testing::Test {
 protected:
  // Runs once for the suite, not for each test. A missing core is let through here, as only the
  // test that sends messages needs the class registry.
  static void SetUpTestSuite() {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  // The control's item texts, headings as "-".
  static std::vector<std::u16string> Items(UnitsControl &c) {
    std::vector<std::u16string> out;
    for (int i = 0; i < c.GetCount(); ++i)
      out.push_back(c.IsHeading(i) ? u"-" : std::u16string(c.GetString(i)));
    return out;
  }
  static void Pick(UnitsControl &c, int index) { editstest::PressListItem(c, index); }
  editstest::DpiGuard dpi{96};
  editstest::PinnedLocale locale{"en_US"};
  // The second number is the prefix index: 8 shows the bare name and 7 puts an m in front, so the
  // third unit appears as mV. Several tests depend on these positions.
  const std::vector<UnitInfo> kUnits{{0, 1, u""}, {0, 8, u"V"}, {0, 7, u"V"}, {0, 8, u"Hz"}};
};

// Four units, a heading and two commands make seven items, so the commands are at 5 and 6. With an
// empty library the heading is left out too, and they move to 0 and 1.
TEST_F(Units, ListsTheLibraryThenTheCommands) {
  struct Case {
    std::vector<UnitInfo> units;
    std::vector<std::u16string> items;
  } cases[] = {
      {{}, {u"Define Unit...", u"Delete Unit..."}},
      {kUnits, {u"", u"V", u"mV", u"Hz", u"-", u"Define Unit...", u"Delete Unit..."}},
  };
  for (const Case &c : cases) {
    CComPtr<IUnitLibrary> library = MakeLibrary(c.units);
    UnitsDialog dialog(library, nullptr);
    ASSERT_TRUE(dialog.Create());
    UnitsControl &u = *dialog.units;
    EXPECT_EQ(u.GetId(), UnitsControl::kControlId);
    EXPECT_EQ(Items(u), c.items);
    EXPECT_EQ(u.GetDefineItem(), static_cast<int>(c.items.size()) - 2);
    EXPECT_EQ(u.GetDeleteItem(), static_cast<int>(c.items.size()) - 1);
    EXPECT_EQ(SendMessageW(u.GetHandle(), CB_GETDROPPEDWIDTH, 0, 0), UnitsControl::kDropWidth);
    // Leaves out the last three items, the heading and the commands. With only two items the
    // condition fails at once and nothing is checked.
    for (int i = 0; i + 3 < static_cast<int>(c.items.size()); ++i)
      EXPECT_EQ(u.GetItemData(i), i) << "item data is the library index";
    dialog.Destroy();
  }
}

// A cancelled command still calls onChange, so one choice and two commands make three calls.
// Neither the library nor the chosen unit changes.
TEST_F(Units, ChoosingUnitsAndCancelledCommands) {
  CComPtr<IUnitLibrary> library = MakeLibrary(kUnits);
  UnitsDialog dialog(library, nullptr);
  ASSERT_TRUE(dialog.Create());
  UnitsControl &u = *dialog.units;
  EXPECT_EQ(u.GetSelIndex(), 0) << "the empty unit at first";
  Pick(u, 2);
  EXPECT_EQ(u.GetCurrentUnit(), UnitInfo(0, 7, u"V"));
  EXPECT_EQ(dialog.changes, 1);
  // Without installed dialogs both commands cancel: the chosen unit stays selected.
  for (int command : {u.GetDefineItem(), u.GetDeleteItem()}) {
    Pick(u, command);
    EXPECT_EQ(u.GetCurrentUnit(), UnitInfo(0, 7, u"V"));
    EXPECT_EQ(u.GetSelIndex(), 2);
  }
  EXPECT_EQ(dialog.changes, 3);
  EXPECT_EQ(Count(library), 4);
  dialog.Destroy();
}

TEST_F(Units, SelectingAMissingUnitAddsIt) {
  CComPtr<IUnitLibrary> library = MakeLibrary(kUnits);
  UnitsDialog dialog(library, nullptr);
  ASSERT_TRUE(dialog.Create());
  UnitsControl &u = *dialog.units;
  u.SelectUnit(UnitInfo(0, 8, u"N"));
  EXPECT_EQ(Count(library), 5);
  // Five units, the heading and the two commands: the list was rebuilt along with the library.
  ASSERT_EQ(u.GetCount(), 8);
  EXPECT_EQ(u.GetString(u.GetSelIndex()), u"N");
  EXPECT_EQ(u.GetCurrentUnit(), UnitInfo(0, 8, u"N"));
  // The empty unit, current at first, names no unit: it is not added.
  CComPtr<IUnitLibrary> one = MakeLibrary({{0, 8, u"V"}});
  UnitsDialog second(one, nullptr);
  ASSERT_TRUE(second.Create());
  EXPECT_EQ(Count(one), 1);
  // This library has no empty unit, so the control has nothing to select until a unit is named.
  EXPECT_EQ(second.units->GetSelIndex(), -1);
  second.units->SelectUnit(UnitInfo(0, 1, u"V"));
  EXPECT_EQ(second.units->GetSelIndex(), 0) << "prefix 1 reads as no prefix";
  EXPECT_EQ(Count(one), 1);
  second.Destroy();
  dialog.Destroy();
}

TEST_F(Units, DeletingTheCurrentUnitLeavesNoUnit) {
  CComPtr<IUnitLibrary> library = MakeLibrary(kUnits);
  Sink sink;
  IUnknown *handedSink = nullptr;
  // The hook plays the part of the dialog and removes the unit itself; the control learns only of
  // the IDOK and must then notice that its current unit is gone. Index 3 is Hz in kUnits.
  HookGuard hooks(nullptr, [&](HWND, IUnitLibrary *lib, IUnknown *s, int) {
    handedSink = s;
    CComPtr<IUnitName> hz;
    lib->GetUnit(3, &hz);
    lib->RemoveUnit(hz);
    return IDOK;
  });
  UnitsDialog dialog(library, &sink);
  ASSERT_TRUE(dialog.Create());
  UnitsControl &u = *dialog.units;
  Pick(u, 3);
  ASSERT_EQ(u.GetCurrentUnit(), UnitInfo(0, 8, u"Hz"));
  Pick(u, u.GetDeleteItem());
  EXPECT_EQ(handedSink, &sink);
  EXPECT_TRUE(u.GetCurrentUnit().name.IsEmpty());
  EXPECT_EQ(Items(u), (std::vector<std::u16string>{u"", u"V", u"mV", u"-", u"Define Unit...",
                                                   u"Delete Unit..."}));
  EXPECT_EQ(u.GetSelIndex(), 0) << "[No unit]";
  EXPECT_TRUE(sink.received.empty()) << "deleting sends nothing of its own";
  dialog.Destroy();
}

// Covers defining a unit first without a message class, then with one. The class stays registered
// for the rest of the process, so when the tests are repeated the first part is skipped, and the
// rest must work either way.
TEST_F(Units, DefiningAUnitAddsSelectsAndReportsIt) {
  CComPtr<IUnitLibrary> library = MakeLibrary(kUnits);
  Sink sink;
  UnitInfo offered;
  UnitInfo answer(0, 8, u"mmHg");
  HookGuard hooks(
      [&](HWND, UnitInfo &unit, int) {
        // Notes what the control proposes before overwriting it. The answer is captured by
        // reference, so changing that variable later changes what the next dialog returns.
        offered = unit;
        unit = answer;
        return IDOK;
      },
      nullptr);
  UnitsDialog dialog(library, &sink);
  ASSERT_TRUE(dialog.Create());
  UnitsControl &u = *dialog.units;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  ASSERT_NE(registry, nullptr) << "no core library beside the test program";
  CComPtr<IGenericClassObject> registered;
  const bool classKnown = SUCCEEDED(registry->GetClassObject(
      VEKIds::Channel_17(), IID_IGenericClassObject, reinterpret_cast<void **>(&registered)));
  if (!classKnown) {
    // No message class: the unit is defined, nothing is sent.
    Pick(u, u.GetDefineItem());
    EXPECT_EQ(offered, UnitsControl::DefaultNewUnit());
    EXPECT_EQ(offered.name, ZEL::String(u"V"));
    EXPECT_EQ(u.GetCurrentUnit(), answer);
    EXPECT_TRUE(sink.received.empty());
    ASSERT_EQ(registry->RegisterClassObject(&g_messageClass), S_OK);
    // A unit the library does not hold yet, since mmHg was just added. The first round below can
    // then count one more unit.
    answer = UnitInfo(0, 9, u"Hz");
  }
  // Defined with the message class known: a second definition of an existing unit is only
  // selected, but reported all the same.
  for (int round = 0; round < 2; ++round) {
    const size_t before = sink.received.size();
    const INT32 units = Count(library);
    Pick(u, u.GetDefineItem());
    EXPECT_EQ(u.GetCurrentUnit(), answer);
    EXPECT_EQ(u.GetString(u.GetSelIndex()), std::u16string(answer.GetText(true).c_str()));
    EXPECT_EQ(Count(library), units + (round == 0 ? 1 : 0));
    ASSERT_EQ(sink.received.size(), before + 1);
    CComPtr<ISetModifyUnitsLibraryMsg> face;
    ASSERT_EQ(sink.received.back()->QueryInterface(&face), S_OK);
    // The interface pointer belongs to one of several bases, and the cast finds the whole object
    // again. It holds only as long as the registered class makes FakeUnitsMessage objects.
    auto *m = static_cast<FakeUnitsMessage *>(face.p);
    EXPECT_EQ(m->unit, answer);
    EXPECT_EQ(m->id, VEKIds::Space87D10240(9));
    EXPECT_NE(m->id, 0u);
    // The flags of a new message start at zero, so equality also shows that no other bit was set.
    EXPECT_EQ(m->flags, UnitsControl::kMessageFlags);
  }
  // An empty unit text defines nothing.
  answer = UnitInfo(0, 8, u"");
  const size_t before = sink.received.size();
  // The hook still answers IDOK here, so it is the returned unit and not a cancel that stops the
  // message.
  Pick(u, u.GetDefineItem());
  EXPECT_EQ(sink.received.size(), before);
  dialog.Destroy();
}

TEST_F(Units, Screenshot) {
  CComPtr<IUnitLibrary> library = MakeLibrary(kUnits);
  UnitsDialog dialog(library, nullptr);
  ASSERT_TRUE(dialog.Create());
  UnitsControl &u = *dialog.units;
  // The list must be open before its window is drawn. The next message goes straight to that
  // window and only highlights the third item: it sends no selection notice, so the chosen unit
  // stays as it was.
  u.ShowList(true);
  SendMessageW(u.GetListHandle(), LB_SETCURSEL, 2, 0);
  // Forces the highlight to be painted before the picture is taken.
  RedrawWindow(u.GetListHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                u.GetListHandle(), std::string(QV_CONTROLS_edits_DATA) + "/unitslist.png",
                "qv-controls-edits-unitslist"),
            "");
  dialog.Destroy();
}

}  // namespace
