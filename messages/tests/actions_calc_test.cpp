// Setting a channel's calculation through the real undo history, with calculation classes
// registered in the framework's class registry and the document's own settings registrar.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "data/testing/calc_fixtures.h"
#include "data/units/unitsconv.h"
#include "framework/classobject.h"
#include "framework/vekcore.h"
#include "messages/actions/actionschannel.h"
#include "messages/docmessages.h"
#include "messages/tests/action_fixtures.h"

namespace {

using namespace acttest;

// Sets, changes, replaces and refuses calculations on the channels of a small recording through
// ChannelCalcAction and History. An action carries a SetChanCalcMsg; the type in it names a
// CalcClass in the class registry, whose CreateCalculation makes a Calc and attaches it to the
// recording, and SetSettings then gives it the settings. CalcDocument adds a registrar that keeps
// messages and settings under keys, and an undo goes back to the message registered there before
// its action ran. The tests read the result from the recording, the registrar and the document's
// events.
constexpr HRESULT kQuiet = static_cast<HRESULT>(0xA004820F);
// No class is registered under kTypeMissing.
constexpr DWORD kTypeA = 0x7A510001, kTypeB = 0x7A510002, kTypeMissing = 0x7A51000F;
// The id of channel 0 as the recording and the calculation events use it: 2 in the upper 32 bits
// and 0 in the lower.
constexpr ULONGLONG kChannel0 = 2ull << 32;

// A settings object told apart by its value.
class Settings final : public qv::HeapObject<IPersistObject> {
 public:
  explicit Settings(int value) : value(value) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IPersistObject) return E_NOINTERFACE;
    *out = static_cast<IPersistObject *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP Load(IBinInStream *) override { return S_OK; }
  STDMETHODIMP Save(IBinOutStream *) override { return S_OK; }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = 0;
    return S_OK;
  }
  int value;
};

class CalcClass;

// A calculation on one channel: keeps its settings (refusing the one marked so) and leaves its
// channel on Detach.
class Calc final : public calctest::OffLineDataBase<ICalculation, calctest::SettingsFace> {
 public:
  Calc(CalcClass *calcClass, ULONGLONG channel, ITrevoSetCalcData *owner)
      : m_class(calcClass), m_channel(channel), m_owner(owner) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOffLineData)
      *out = static_cast<IOffLineData *>(this);
    else if (iid == IID_ICalculation)
      *out = static_cast<ICalculation *>(this);
    else if (iid == IID_ICalculationSettings)
      *out = static_cast<ICalculationSettings *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP SetSettings(IPersistObject *s, LONG notify, LONG) override;
  STDMETHODIMP Detach() override {
    ++detached;
    return m_owner->AttachCalculation(m_channel, 0x80000000, nullptr);
  }
  STDMETHODIMP GetVersion(LONG *version) override {
    *version = 1;
    return S_OK;
  }
  STDMETHODIMP GetChannel(ULONGLONG *id) override {
    *id = m_channel;
    return S_OK;
  }
  STDMETHODIMP GetSettings(IPersistObject **s) override {
    if ((*s = settings)) settings->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetClass(ICalculationClass **c) override;
  STDMETHODIMP GetClassId(DWORD *id) override;

  CComPtr<IPersistObject> settings;
  // The notify argument of each SetSettings call, refused ones included.
  std::vector<LONG> notifies;
  int detached = 0;

 private:
  // Plain pointers without a reference: the class objects are globals, and the recording has to
  // outlive the calculation's use of it.
  CalcClass *m_class;
  ULONGLONG m_channel;
  ITrevoSetCalcData *m_owner;
};

// A calculation class in the class registry; makes calculations that attach themselves.
class CalcClass final : public IVEKClassObject, public ICalculationClass {
 public:
  CalcClass(DWORD id, const char16_t *name) : m_id(id), m_name(name) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IVEKClassObject)
      *out = static_cast<IVEKClassObject *>(this);
    else if (iid == IID_ICalculationClass)
      *out = static_cast<ICalculationClass *>(this);
    else
      return E_NOINTERFACE;
    return S_OK;
  }
  // Fixed counts, as the class objects are globals and no reference may delete them;
  // QueryInterface therefore adds none.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // Both faces.
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = m_id;
    return S_OK;
  }
  STDMETHODIMP GetName(IZELString **name) override {
    ZEL::String(m_name).GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **guid) override {
    *guid = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return S_FALSE; }
  STDMETHODIMP ClassReserved4() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved5() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved6() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved8() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved9() override { return E_NOTIMPL; }
  STDMETHODIMP EditSettings(HWND, IUnknown *, IUnknown *, IUnknown *, ULONGLONG, IPersistObject *,
                            IPersistObject **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP CreateCalculation(ULONGLONG channel, ITrevoSetCalcData *owner,
                                 ICalculation **out) override {
    *out = nullptr;
    CComPtr<Calc> made;
    // Attach takes over the reference the new object starts with. If the owner does not answer
    // S_OK, made lets go of the calculation and out stays null; otherwise Detach passes that
    // reference on to the caller.
    made.Attach(new Calc(this, channel, owner));
    const HRESULT hr = owner->AttachCalculation(channel, 0, made);
    if (hr != S_OK) return hr;
    *out = made.Detach();
    return S_OK;
  }

 private:
  DWORD m_id;
  const char16_t *m_name;
};

// The settings object SetSettings refuses.
IPersistObject *g_refused = nullptr;

// The call is noted before the refusal, and the old settings stay in place when it fails. Null is
// not refused, even while g_refused is null itself.
STDMETHODIMP Calc::SetSettings(IPersistObject *s, LONG notify, LONG) {
  notifies.push_back(notify);
  if (s && s == g_refused) return E_FAIL;
  settings = s;
  return S_OK;
}
STDMETHODIMP Calc::GetClass(ICalculationClass **c) {
  if (c) *c = m_class;
  return S_OK;
}
STDMETHODIMP Calc::GetClassId(DWORD *id) { return m_class->GetClassId(id); }

// Globals, because the registry is shared by the whole process and each Fixture registers the same
// two objects again.
CalcClass g_classA(kTypeA, u"Alpha"), g_classB(kTypeB, u"Beta");

class CalcDocument : public FakeDocument {
 public:
  CalcDocument() : FakeDocument(MakeRecording({10, 8, 6}, 2)) {
    // Each document gets a registrar of its own, so no message or settings pass from one test or
    // case to the next.
    VEK::GetClassRegistry()->CreateInstance(nullptr, 0x80000001, IID_ISettingsRegistrar,
                                            reinterpret_cast<void **>(&registrar.p));
  }
  STDMETHODIMP GetSettingsMessageSink(IUnknown **sink) override {
    *sink = registrar;
    if (registrar) registrar->AddRef();
    return registrar ? S_OK : E_FAIL;
  }
  CComPtr<ISettingsRegistrar> registrar;
};

struct Fixture {
  Fixture() {
    IVEKClassRegistry *registry = VEK::GetClassRegistry();
    EXPECT_NE(registry, nullptr);
    registry->RegisterClassObject(&g_classA);
    registry->RegisterClassObject(&g_classB);
    // Clears what an earlier case may have set; that pointer is not counted and its object may be
    // gone.
    g_refused = nullptr;
  }
  // The calculation of channel 0 (none: null); not counted.
  Calc *Current() {
    CComPtr<IOffLineData> held;
    doc.data->FindCalculation(kChannel0, &held.p);
    // held gives its reference back on return, so the pointer is good just as long as the
    // recording keeps the calculation. The cast holds because Calc is the one kind of calculation
    // made here.
    return static_cast<Calc *>(held.p);
  }
  CComPtr<IUnknown> Stored(ISettingsRegistrarKey *key) {
    CComPtr<IUnknown> found;
    doc.registrar->Lookup(key, &found.p);
    return found;
  }
  CComPtr<IUnknown> StoredMessage() {
    CComPtr<ISettingsRegistrarKey> key;
    VEK::CreateKeyWithParams(&key.p, VEKIds::Channel_11(), 0, &kChannelCalcMessageSpace);
    return Stored(key);
  }
  HRESULT Run(DWORD type, IPersistObject *settings, CComPtr<IMessage> *message = nullptr) {
    CComPtr<SetChanCalcMsg> set(new SetChanCalcMsg());
    set->SetCalculation(type, 0, settings);
    if (message) *message = static_cast<IMessage *>(set.p);
    CComPtr<IAction> action(new ChannelCalcAction(&doc, set));
    return history.Execute(action);
  }
  CalcDocument doc;
  History history;
};

CComPtr<Settings> MakeSettings(int value) {
  CComPtr<Settings> s;
  s.Attach(new Settings(value));
  return s;
}

// The value -1 stands for no calculation as well as for one without settings, and ClassOf gives 0
// for none; the step tables below use {0, -1} for an empty channel.
int SettingsValue(Calc *calc) {
  return calc && calc->settings ? static_cast<Settings *>(calc->settings.p)->value : -1;
}
DWORD ClassOf(Calc *calc) {
  DWORD id = 0;
  if (calc) calc->GetClassId(&id);
  return id;
}

// The flags of the last Document+6 and its calculation pointer.
std::pair<ULONGLONG, DWORD> LastChange(const FakeDocument &doc) {
  // Searched from the end for the newest one. The stored bytes start after the 4-byte id: channel
  // id at 0, calculation pointer at 8, flags at 16, 20 bytes in all.
  for (auto e = doc.events.rbegin(); e != doc.events.rend(); ++e)
    if (e->id == Actions::DocEvent<6>()) {
      ULONGLONG channel = 0, calc = 0;
      DWORD flags = 0;
      std::memcpy(&channel, e->record.data(), 8);
      std::memcpy(&calc, e->record.data() + 8, 8);
      std::memcpy(&flags, e->record.data() + 16, 4);
      EXPECT_EQ(channel, kChannel0);
      return {calc, flags};
    }
  ADD_FAILURE() << "no Document+6";
  return {};
}

TEST(ChannelCalcAction, SetChangeReplaceThenUndoAndRedoEveryStep) {
  Fixture f;
  CComPtr<Settings> s1 = MakeSettings(1), s2 = MakeSettings(2), s3 = MakeSettings(3);
  CComPtr<IMessage> first;
  // CComPtr overloads & to give the address of the raw pointer, so std::addressof is needed to
  // pass the smart pointer itself.
  ASSERT_EQ(f.Run(kTypeA, s1, std::addressof(first)), S_OK);
  EXPECT_TRUE(f.history.lastModified);
  Calc *a = f.Current();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ClassOf(a), kTypeA);
  EXPECT_EQ(SettingsValue(a), 1);
  EXPECT_EQ(a->notifies, (std::vector<LONG>{0xFFFF}));
  EXPECT_EQ(f.doc.EventNumbers(), (std::vector<int>{27, 1, 6}));
  // The event carries the ICalculation address, and with several bases that can differ from the
  // address of the Calc. The flags are 0x80000000 when a calculation comes in and 0 when, further
  // down, the same one gets new settings.
  EXPECT_EQ(LastChange(f.doc), std::make_pair(ULONGLONG(uintptr_t(static_cast<ICalculation *>(a))),
                                              DWORD(0x80000000)));
  // The message, its settings and the calculation table's size are registered.
  EXPECT_EQ(f.StoredMessage(), CComPtr<IUnknown>(first));
  CComPtr<ISettingsRegistrarKey> settingsKey, tableKey;
  VEK::CreateKeyWithParams(&settingsKey.p, kTypeA, 0, nullptr);
  EXPECT_EQ(f.Stored(settingsKey), CComPtr<IUnknown>(static_cast<IPersistObject *>(s1)));
  VEK::CreateKey(&tableKey.p,
                 DWORD(VEK::IdSpaceOf(qv::MakeGuid("{4EA63160-DE73-11D3-80EC-00A0C9E26433}")))
                     << 16);
  DWORD tableSize = 0;
  EXPECT_EQ(f.doc.registrar->GetInt32(tableKey, &tableSize), S_OK);
  EXPECT_EQ(tableSize, 1u);

  // The same type: the same calculation gets the new settings.
  f.doc.events.clear();
  ASSERT_EQ(f.Run(kTypeA, s2), S_OK);
  EXPECT_EQ(f.Current(), a);
  EXPECT_EQ(SettingsValue(a), 2);
  EXPECT_EQ(LastChange(f.doc).second, 0u);
  // Another type replaces it.
  ASSERT_EQ(f.Run(kTypeB, s3), S_OK);
  Calc *b = f.Current();
  EXPECT_EQ(ClassOf(b), kTypeB);
  EXPECT_EQ(SettingsValue(b), 3);

  CComPtr<IAction> top;
  struct Step {
    DWORD type;
    int settings;
  };
  // Each undo applies the message registered before its action ran; the first has none.
  const Step undone[] = {{kTypeA, 2}, {kTypeA, 1}, {0, -1}};
  // After the three runs (Alpha 1, Alpha 2, Beta 3) the undos walk back through Alpha 2 and Alpha
  // 1 to an empty channel. Class and value are compared and not the pointer a, since Beta has
  // taken that calculation's place and it may be gone.
  for (const Step &step : undone) {
    ASSERT_EQ(f.history.Undo(), S_OK);
    EXPECT_EQ(ClassOf(f.Current()), step.type);
    EXPECT_EQ(SettingsValue(f.Current()), step.settings);
  }
  EXPECT_EQ(f.Current(), nullptr);
  EXPECT_EQ(f.StoredMessage(), nullptr);
  const Step redone[] = {{kTypeA, 1}, {kTypeA, 2}, {kTypeB, 3}};
  for (const Step &step : redone) {
    ASSERT_EQ(f.history.Redo(), S_OK);
    EXPECT_EQ(ClassOf(f.Current()), step.type);
    EXPECT_EQ(SettingsValue(f.Current()), step.settings);
  }
}

TEST(ChannelCalcAction, TextsAndType) {
  Fixture f;
  CComPtr<Settings> s = MakeSettings(1);
  CComPtr<SetChanCalcMsg> set(new SetChanCalcMsg());
  set->SetCalculation(kTypeA, 1, s);
  CComPtr<ChannelCalcAction> action(new ChannelCalcAction(&f.doc, set));
  EXPECT_EQ(NameOf(action), u"Set Channel Calc");
  LONG flags = 0;
  action->GetFlags(&flags);
  EXPECT_EQ(flags, 0x207);
  ASSERT_EQ(f.history.Execute(action), S_OK);
  // The calculation data's text of the channel: its class's name.
  const std::u16string text = DescriptionOf(action);
  // The message counts channels from 0 and the text from 1, so channel 1 reads as Channel 2; the
  // line is ten characters with its line break.
  EXPECT_EQ(text.substr(0, 10), u"Channel 2\n");
  EXPECT_NE(text.find(u"Alpha"), std::u16string::npos);
}

TEST(ChannelCalcAction, RefusalsKeepTheChannelAsItWas) {
  struct Case {
    const char *what;
    DWORD type;
    bool withSettings;
    bool refuse;
    HRESULT result;
    bool undoable;
  };
  // A missing settings object is a valid request and becomes a second undo step, while the two
  // failures leave just the first run in the history. The third case uses the type already set, so
  // the refusal comes from the SetSettings of the calculation in place.
  const Case cases[] = {
      // Only the registered message goes; the calculation stays.
      {"a type without settings", kTypeB, false, false, S_OK, true},
      {"a class that is not registered", kTypeMissing, true, false, kQuiet, false},
      {"settings the calculation refuses", kTypeA, true, true, kQuiet, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    CComPtr<Settings> s1 = MakeSettings(1), s2 = MakeSettings(2);
    ASSERT_EQ(f.Run(kTypeA, s1), S_OK);
    Calc *a = f.Current();
    if (c.refuse) g_refused = s2;
    EXPECT_EQ(f.Run(c.type, c.withSettings ? s2.p : nullptr), c.result);
    EXPECT_EQ(f.history.UndoCount(), c.undoable ? 2 : 1);
    // The same calculation with its old settings.
    EXPECT_EQ(f.Current(), a);
    EXPECT_EQ(SettingsValue(a), 1);
    if (!c.withSettings) EXPECT_EQ(f.StoredMessage(), nullptr);
  }
}

// The record of a "SetCalcUserUnits" message from its type signature on.
#pragma pack(push, 4)
struct UnitsRecord {
  // With 8-byte pointers the packing puts text at offset 12, directly after the three 4-byte
  // fields, and decimals at 36, for 40 bytes in all. Natural alignment would move text to 16, and
  // the fields would no longer line up with the message's record.
  DWORD signature;
  LONG channel;
  DWORD enabled;
  const WCHAR *text, *basePrefix, *userPrefix;
  LONG decimals;
};
#pragma pack(pop)

TEST(ChannelCalcAction, TheChannelsUnitsMessageGoesToTheNewCalculationAndBack) {
  Fixture f;
  CComPtr<ISettingsRegistrarKey> key;
  VEK::GetKeyFactory()->CreateKeyWith2Int(VEKIds::SetCalcUserUnits, 0, 2, 0, &key.p);
  const ZEL::String text(u"0 V->0;1 V->100 mmHg"), none;
  const UnitsRecord record{0x00277712, 0, 1, text.c_str(), none.c_str(), none.c_str(), 2};
  CComPtr<IMessage> units;
  ASSERT_EQ(
      VEKMessageMaker::Get()->MakeMessage(VEKIds::SetCalcUserUnits, 0, 0, key, &record, &units.p),
      S_OK);
  // Stored before the run, because the action takes the units message from the registrar when it
  // sets the calculation.
  f.doc.registrar->Store(key, units);

  CComPtr<Settings> s = MakeSettings(1);
  ASSERT_EQ(f.Run(kTypeA, s), S_OK);
  Calc *a = f.Current();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->units, nullptr);
  double scale[2] = {0, 0};
  a->units->GetScaleAndOffset(0, scale);
  double value = 0;
  // The text maps 0 V to 0 and 1 V to 100 mmHg, a slope of 100, so 1.0 converts to 1.0 * 100 + 0 =
  // 100.
  a->units->Convert(0, 1.0, &value);
  EXPECT_DOUBLE_EQ(value, 100.0);
  // Registered again from the calculation's conversion, in the message's form.
  CComPtr<IUnknown> again = f.Stored(key);
  CComPtr<IMessage> made;
  ASSERT_TRUE(again &&
              SUCCEEDED(again->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&made.p))));
  EXPECT_NE(made, units);
  const void *data = nullptr;
  ASSERT_EQ(made->GetData(&data), S_OK);
  UnitsRecord back;
  // Just the pointers are copied and not the strings, so made is kept until back.text has been
  // read.
  std::memcpy(&back, data, sizeof back);
  EXPECT_EQ(back.signature, 0x00277712u);
  EXPECT_EQ(back.channel, 0);
  EXPECT_EQ(back.enabled, 1u);
  EXPECT_EQ(std::u16string(back.text), u"0 V->0;1 V->100 mmHg");
  EXPECT_EQ(back.decimals, 2);

  // Another type drops the channel's message and takes none.
  CComPtr<Settings> s2 = MakeSettings(2);
  ASSERT_EQ(f.Run(kTypeB, s2), S_OK);
  EXPECT_EQ(f.Current()->units, nullptr);
  EXPECT_EQ(f.Stored(key), nullptr);
}

}  // namespace
