// libvek.so loaded by path, as the program loads it, and every service reached through
// its class object.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com.h"
#include "platform/kernel/module.h"
#include "platform/testing/com_faces.h"
#include "platform/vek/src/zel_string_internal.h"
#include "platform/vek/vek.h"

using qv::testing::ExpectFaces;

namespace {

// --- loading --------------------------------------------------------------------------------

struct Library {
  // Stays null when the load fails, and then both entry points below stay null as well; SetUp
  // asserts on handle and getClassObject before a test body runs.
  HMODULE handle = nullptr;
  VEKDllGetClassObjectFn getClassObject = nullptr;
  VEKDllCanUnloadNowFn canUnloadNow = nullptr;

  // Loads the library named by the build's QV_VEK_LIBRARY and looks up its two exported entry
  // points. A failed load returns early, so GetProcAddress is not called with a null module.
  // Nothing is thrown or reported here; the fixture reads the null members and prints
  // GetLastError.
  Library() {
    std::string path = QV_VEK_LIBRARY;
    // Each char of the path becomes one UTF-16 unit, with no decoding of multi-byte sequences, so
    // the path has to be plain ASCII to arrive unchanged.
    handle = LoadLibraryW(std::u16string(path.begin(), path.end()).c_str());
    if (!handle) return;
    getClassObject =
        reinterpret_cast<VEKDllGetClassObjectFn>(GetProcAddress(handle, "DllGetClassObject"));
    canUnloadNow =
        reinterpret_cast<VEKDllCanUnloadNowFn>(GetProcAddress(handle, "DllCanUnloadNow"));
  }
};

// The library is loaded on the first call and shared by the whole test process. No FreeLibrary
// matches the load, so state kept inside the library lives on from one test to the next, which is
// why the fixture stops and starts the core around each test.
Library &Lib() {
  static Library lib;
  return lib;
}

// Asks the framework class object for the service whose interface is I. The call writes straight
// into the smart pointer's raw member, so the reference it hands out is owned by the result. The
// HRESULT is dropped: a missing entry point or a refused interface shows up as an empty pointer,
// which the caller has to check.
template <class I>
CComPtr<I> Service() {
  CComPtr<I> p;
  if (Lib().getClassObject)
    Lib().getClassObject(CLSID_VEKFrameWork, __uuidof(I), reinterpret_cast<void **>(&p.p));
  return p;
}

// Strings made and read the way the library does.
CComPtr<IZELString> Str(std::u16string_view s) {
  CComPtr<IZELString> p;
  // Attach takes over the reference that MakeString returns without adding another. Plain
  // assignment would add one and leak the string.
  p.Attach(vek::MakeString(s));
  return p;
}
std::u16string Text(IZELString *s) { return vek::ReadString(s); }

// --- fakes ----------------------------------------------------------------------------------

// A counted object answering IUnknown and the given interface list.
template <class... I>
class Object : public qv::HeapObject<I...> {
 public:
  // The fold expression compares iid with each listed interface and casts to the one that matches,
  // so every face gets its own pointer. Base interfaces are not answered: an
  // Object<IGenericClassObject> refuses IVEKClassObject unless the derived class adds it, as
  // FakeClass does. A refused iid leaves null in out and takes no reference.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    // With several interfaces in the list there are several IUnknown bases and a direct cast would
    // be ambiguous. Going through the first interface settles it and gives the same IUnknown
    // pointer on each query, which COM identity requires.
    if (iid == IID_IUnknown) *out = static_cast<IUnknown *>(static_cast<First *>(this));
    ((iid == __uuidof(I) ? (void)(*out = static_cast<I *>(this)) : (void)0), ...);
    if (!*out) return E_NOINTERFACE;
    this->AddRef();
    return S_OK;
  }

 private:
  using First = std::tuple_element_t<0, std::tuple<I...>>;
};

// What FakeClass makes.
class Instance : public Object<IPersistObject> {
 public:
  STDMETHODIMP Load(IBinInStream *) override { return S_OK; }
  STDMETHODIMP Save(IBinOutStream *) override { return S_OK; }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = 0;
    return S_OK;
  }
};

// A class object whose id and name the test chooses. It starts with one reference, held by the
// test, so RefCount shows how many references the registry has taken: 2 while registered once, 1
// after the registry lets go.
class FakeClass : public Object<IGenericClassObject> {
 public:
  FakeClass(DWORD id, std::u16string name) : id_(id), name_(std::move(name)) {}
  // IVEKClassObject is a base of the listed interface, which the inherited lookup does not answer,
  // so it is handled here first. Everything else falls through to Object.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IVEKClassObject) {
      *out = static_cast<IVEKClassObject *>(this);
      AddRef();
      return S_OK;
    }
    return Object::QueryInterface(iid, out);
  }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = id_;
    return S_OK;
  }
  // Answers S_OK with a null GUID, meaning that this class has none. IsOtherGuid agrees with that:
  // null gets S_OK and any real GUID gets S_FALSE.
  STDMETHODIMP GetGuid(const GUID **g) override {
    *g = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetName(IZELString **name) override { return vek::PutString(name_, name); }
  STDMETHODIMP IsOtherGuid(const GUID *g) override { return g ? S_FALSE : S_OK; }
  // Makes an Instance, queries it for iid and drops the creating reference. On success the caller
  // holds the one remaining reference; when the query fails, the Release destroys the object and
  // out stays null. Aggregation is refused before anything is created.
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto *o = new Instance;
    HRESULT hr = static_cast<IPersistObject *>(o)->QueryInterface(iid, out);
    o->Release();
    ++made;
    return hr;
  }
  // Counts the instances created, including one whose QueryInterface then failed; refused
  // aggregation is not counted. Tests read it to see that the registry really went through this
  // class object.
  int made = 0;

 private:
  DWORD id_;
  std::u16string name_;
};

// Serves as an identity and nothing more. The tests attach and notify through the observer
// registry, so the subject's own methods answer E_NOTIMPL, and a registry that forwarded to them
// would not produce the expected results.
class Subject : public Object<ISubject> {
 public:
  STDMETHODIMP Notify(DWORD, void *) override { return E_NOTIMPL; }
  STDMETHODIMP Attach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP Detach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP AttachForEvent(IObserver *, DWORD, DWORD) override { return E_NOTIMPL; }
};

struct Event {
  std::string observer;
  ISubject *subject;
  DWORD id;
  void *args;
  // Compares all four members, the two pointers by address. A log comparison therefore checks that
  // the registry passes on the very subject and args pointer it was given, besides the order of
  // the calls.
  bool operator==(const Event &) const = default;
};

// Writes each event it hears into a log shared by several observers, so one vector shows the order
// of calls across them. The log is neither owned nor locked: it must outlive the observer and be
// used from one thread at a time.
class Observer : public Object<IObserver> {
 public:
  Observer(std::string name, std::vector<Event> *log) : name_(std::move(name)), log_(log) {}
  STDMETHODIMP AttachTo(ISubject *) override { return E_NOTIMPL; }
  STDMETHODIMP OnObserverEvent(ISubject *subject, DWORD id, void *args) override {
    log_->push_back({name_, subject, id, args});
    // Runs after the event has been logged, so an observer that detaches itself in the callback
    // still leaves a trace of the call that triggered it.
    if (onEvent) onEvent();
    return S_OK;
  }
  std::function<void()> onEvent;

 private:
  std::string name_;
  std::vector<Event> *log_;
};

// Records each message and returns a fixed answer, 1 for taken and 0 for passed on. The pointers
// in seen carry no reference, so they are good for comparing with messages the test still holds,
// not for calling.
class Handler : public Object<IMessageHandler> {
 public:
  explicit Handler(int answer) : answer_(answer) {}
  STDMETHODIMP_(int) HandleMessage(IMessage *m) override {
    seen.push_back(m);
    return answer_;
  }
  STDMETHODIMP AddHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP SetParent(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTarget(IMessageHandler **) override { return E_NOTIMPL; }
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *) override { return true; }
  std::vector<IMessage *> seen;

 private:
  int answer_;
};

class MsgClass : public Object<IMsgIdMessageClassObject> {
 public:
  MsgClass(DWORD id, const char16_t *name) : id_(id), name_(name) {}
  STDMETHODIMP GetId(DWORD *id) override {
    *id = id_;
    return S_OK;
  }
  // Treats name as an in-out string: whatever the caller passes in is freed before the new one is
  // stored. The caller must therefore hand in null or a real BSTR, never an uninitialised
  // variable. SysFreeString accepts null.
  STDMETHODIMP GetName(BSTR *name) override {
    SysFreeString(*name);
    *name = SysAllocString(name_);
    return S_OK;
  }
  STDMETHODIMP GetCategory(BSTR *c) override {
    *c = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetDescription(IZELString **d) override { return vek::PutString(u"", d); }
  STDMETHODIMP IsAutomationMethod(DWORD, VARIANT_BOOL *v) override {
    *v = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP HasOptionFlag(DWORD, VARIANT_BOOL *v) override {
    *v = VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP CreateMessage(DWORD, DISPPARAMS *, IMessage **) override { return E_NOTIMPL; }
  STDMETHODIMP MessageToScript(DWORD, IMessage *, IScriptWriter *, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP WriteCall(DWORD, IScriptWriter *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP WriteHelp(DWORD, IHelpWriter *, DWORD) override { return E_NOTIMPL; }

 private:
  DWORD id_;
  // Kept as a bare pointer, not copied. The tests pass string literals, which last as long as the
  // program.
  const char16_t *name_;
};

// Each test starts from empty registrations.
class VekTest : public ::testing::Test {
 protected:
  // Brings the library to a freshly started state and fetches the services the tests share.
  // Without the handle check, a missing library would surface later as a call through a null
  // pointer. The HRESULT of the individual service requests is not seen here.
  void SetUp() override {
    ASSERT_NE(Lib().handle, nullptr) << GetLastError();
    ASSERT_NE(Lib().getClassObject, nullptr);
    core = Service<IVEKFrameworkCore>();
    ASSERT_TRUE(core);
    // An earlier test may have left the core running or stopped, so this result is ignored: Stop
    // answers S_OK or S_FALSE accordingly. Start must then answer S_OK, since S_FALSE would mean
    // that the core was still running with old registrations.
    core->Stop();
    ASSERT_EQ(core->Start(), S_OK);
    registry = Service<IVEKClassRegistry>();
    factory = Service<IMessageFactory>();
    observers = Service<IVEKObserverRegistry>();
  }
  // Drops the references the registry still holds. Many tests release their fakes while these are
  // still registered, so this Stop is where such objects are finally destroyed.
  void TearDown() override { core->Stop(); }

  // Reads the enumerator to its end and returns the class names in order. It moves the
  // enumerator's position, so a second Drain of the same one gives nothing new until Reset is
  // called. Names are narrowed unit by unit, which suits the ASCII names used here.
  std::vector<std::string> Drain(IEnumUnknown *e) {
    std::vector<std::string> names;
    for (;;) {
      // Declared inside the loop so that each item is released before the next is fetched; Next
      // then writes into an empty pointer every time and no reference is lost.
      CComPtr<IUnknown> item;
      // Starts at a value Next cannot produce when asked for one item, so the check for 0 at the
      // end proves that the enumerator wrote the count.
      ULONG got = 9;
      HRESULT hr = e->Next(1, &item.p, &got);
      if (hr != S_OK) {
        EXPECT_EQ(hr, S_FALSE);
        EXPECT_EQ(got, 0u);
        return names;
      }
      CComPtr<IVEKClassObject> c;
      EXPECT_EQ(item->QueryInterface(IID_PPV_ARGS(&c)), S_OK);
      CComPtr<IZELString> name;
      c->GetName(&name.p);
      std::u16string t = Text(name);
      names.emplace_back(t.begin(), t.end());
    }
  }

  CComPtr<IVEKFrameworkCore> core;
  CComPtr<IVEKClassRegistry> registry;
  CComPtr<IMessageFactory> factory;
  CComPtr<IVEKObserverRegistry> observers;
};

// --- loading and services -----------------------------------------------------------------------

TEST_F(VekTest, ClassObjectHandsOutEveryServiceAndRefusesTheRest) {
  const IID *services[] = {&IID_IMessageFactory,
                           &IID_IVEKClassRegistry,
                           &IID_IMessageRouter,
                           &IID_IVEKObserverRegistry,
                           &IID_IVEKMessageClassRegistry,
                           &IID_IVEKFrameworkCore,
                           &IID_ISettingsRegistrar,
                           &IID_IVEKBootLog,
                           &IID_IVEKInfo};
  for (const IID *iid : services) {
    IUnknown *p = nullptr;
    EXPECT_EQ(Lib().getClassObject(CLSID_VEKFrameWork, *iid, reinterpret_cast<void **>(&p)), S_OK)
        << qv::GuidToNarrowString(*iid);
    ASSERT_NE(p, nullptr);
    // The same service each time.
    IUnknown *q = nullptr;
    Lib().getClassObject(CLSID_VEKFrameWork, *iid, reinterpret_cast<void **>(&q));
    // Two requests give the same pointer, yet each one added a reference, so both have to be
    // released below.
    EXPECT_EQ(p, q);
    p->Release();
    q->Release();
  }
  // Out pointers are preset to 1 before calls that must fail. Finding null afterwards proves that
  // the call cleared the pointer itself, where a null preset would prove nothing.
  void *p = reinterpret_cast<void *>(1);
  EXPECT_EQ(Lib().getClassObject(CLSID_VEKFrameWork, IID_IDispatch, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  p = reinterpret_cast<void *>(1);
  // An interface id stands in as an unknown class id. The class is checked before the interface:
  // IID_IUnknown alone would have been answered, but the result is CLASS_E_CLASSNOTAVAILABLE and
  // not E_NOINTERFACE.
  EXPECT_EQ(Lib().getClassObject(IID_IDispatch, IID_IUnknown, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Lib().getClassObject(CLSID_VEKFrameWork, IID_IUnknown, nullptr), E_POINTER);
  ASSERT_NE(Lib().canUnloadNow, nullptr);
  // The fixture still holds services, so the library must not report that it can be unloaded.
  EXPECT_EQ(Lib().canUnloadNow(), S_FALSE);
}

// Start on a running core and Stop on a stopped one answer S_FALSE and change nothing. The class
// object's count makes the release visible: 2 while registered, for the test and the registry, and
// 1 straight after Stop.
TEST_F(VekTest, StartAndStopAnswerOnceAndStopReleasesRegistrations) {
  EXPECT_EQ(core->Start(), S_FALSE);
  auto *c = new FakeClass(0x10001, u"A");
  EXPECT_EQ(registry->RegisterClassObject(c), S_OK);
  EXPECT_EQ(c->RefCount(), 2u);
  EXPECT_EQ(core->Stop(), S_OK);
  EXPECT_EQ(c->RefCount(), 1u);
  EXPECT_EQ(core->Stop(), S_FALSE);
  CComPtr<IUnknown> p;
  // The registry pointer fetched before Stop is still usable afterwards. It is the registrations
  // that go away, not the service, so the call answers that the class is not registered.
  EXPECT_EQ(registry->GetClassObject(0x10001, IID_IUnknown, reinterpret_cast<void **>(&p.p)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(core->Start(), S_OK);
  // The built-in classes are back.
  CComPtr<IVEKMessageMaker> maker;
  EXPECT_EQ(registry->GetClassObject(VEKClassIds::MessageMaker, IID_PPV_ARGS(&maker)), S_OK);
  c->Release();
}

// --- class registry ---------------------------------------------------------------------------

TEST_F(VekTest, ClassObjectsAreRegisteredFoundAndCreated) {
  // Two class objects share one id on purpose, so the test can tell a repeated registration from a
  // replacement. The same object again answers S_OK, a different object for the id answers
  // S_FALSE.
  auto *a = new FakeClass(0x20001, u"A");
  auto *b = new FakeClass(0x20001, u"B");
  EXPECT_EQ(registry->RegisterClassObject(a), S_OK);
  EXPECT_EQ(registry->RegisterClassObject(a), S_OK);

  CComPtr<IVEKClassObject> found;
  EXPECT_EQ(registry->GetClassObject(0x20001, IID_PPV_ARGS(&found)), S_OK);
  EXPECT_EQ(found.p, static_cast<IVEKClassObject *>(a));
  // Released by hand because the pointer is filled again below, and because a leftover reference
  // would spoil the later check that a is down to the test's own single reference.
  found.Release();

  // A later registration of the id replaces the earlier one.
  EXPECT_EQ(registry->RegisterClassObject(b), S_FALSE);
  EXPECT_EQ(registry->GetClassObject(0x20001, IID_PPV_ARGS(&found)), S_OK);
  EXPECT_EQ(found.p, static_cast<IVEKClassObject *>(b));
  // A count of 1 shows two things: replacing a released the registry's reference to it, and
  // registering a twice had not taken a second one that would now be left over.
  EXPECT_EQ(a->RefCount(), 1u);

  void *p = reinterpret_cast<void *>(1);
  EXPECT_EQ(registry->GetClassObject(0x20002, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  p = reinterpret_cast<void *>(1);
  EXPECT_EQ(registry->GetClassObject(0x20001, IID_IMessage, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(registry->RegisterClassObject(nullptr), E_POINTER);

  CComPtr<IPersistObject> made;
  EXPECT_EQ(registry->CreateInstance(nullptr, 0x20001, IID_PPV_ARGS(&made)), S_OK);
  EXPECT_TRUE(made);
  EXPECT_EQ(b->made, 1);
  p = reinterpret_cast<void *>(1);
  // Any non-null outer object will do. The refusal comes from the class object, and the registry
  // has to pass it on with the out pointer cleared.
  EXPECT_EQ(registry->CreateInstance(made, 0x20001, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(registry->CreateInstance(nullptr, 0x20002, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);

  // Create and load: the new instance is loaded from the stream it is given.
  auto *stream = reinterpret_cast<IBinInStream *>(&made);  // Instance::Load does not read it
  CComPtr<IUnknown> loaded;
  EXPECT_EQ(registry->CreateAndLoad(0x20001, stream, &loaded), S_OK);
  EXPECT_TRUE(loaded);
  // One instance from CreateInstance and one from CreateAndLoad. The aggregation attempt and the
  // calls for the unknown id added none.
  EXPECT_EQ(b->made, 2);
  loaded.Release();
  EXPECT_EQ(registry->CreateAndLoad(0x20001, nullptr, &loaded), E_POINTER);
  EXPECT_EQ(registry->CreateAndLoad(0x20002, stream, &loaded), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(loaded);
  a->Release();
  b->Release();
}

// A category lists its class objects by first registration. Y goes in before X, and registering Y
// again neither adds a second entry nor moves it, so the list reads Y, X. Z belongs to another
// category and must not appear.
TEST_F(VekTest, CategoriesListTheirClassObjectsInRegistrationOrder) {
  constexpr GUID other = qv::MakeGuid("{11111111-2222-3333-4444-555555555555}");
  auto *x = new FakeClass(0x30001, u"X");
  auto *y = new FakeClass(0x30002, u"Y");
  auto *z = new FakeClass(0x30003, u"Z");
  EXPECT_EQ(registry->Register(y, CATID_VEKImporters, 0), S_OK);
  EXPECT_EQ(registry->Register(x, CATID_VEKImporters, 0), S_OK);
  EXPECT_EQ(registry->Register(z, other, 1), S_OK);
  EXPECT_EQ(registry->Register(y, CATID_VEKImporters, 0), S_OK);  // listed once

  CComPtr<IEnumUnknown> e;
  ASSERT_EQ(registry->EnumCategory(CATID_VEKImporters, &e), S_OK);
  EXPECT_EQ(Drain(e), (std::vector<std::string>{"Y", "X"}));
  e->Reset();
  CComPtr<IEnumUnknown> copy;
  // The clone is taken at the start and keeps its own position. Skipping one on the original
  // leaves it X alone, while the copy still yields Y and X.
  ASSERT_EQ(e->Clone(&copy), S_OK);
  EXPECT_EQ(e->Skip(1), S_OK);
  EXPECT_EQ(Drain(e), (std::vector<std::string>{"X"}));
  EXPECT_EQ(Drain(copy), (std::vector<std::string>{"Y", "X"}));

  e.Release();
  // A category nobody has registered in is no error: the call succeeds and gives an enumerator
  // with nothing in it.
  ASSERT_EQ(registry->EnumCategory(qv::MakeGuid("{99999999-2222-3333-4444-555555555555}"), &e),
            S_OK);
  EXPECT_TRUE(Drain(e).empty());

  // Registered in a category, a class object is found by its id too.
  CComPtr<IVEKClassObject> found;
  EXPECT_EQ(registry->GetClassObject(0x30003, IID_PPV_ARGS(&found)), S_OK);
  x->Release();
  y->Release();
  z->Release();
}

// Open components behave as a stack. Ending ExtB returns to ExtA, ending ExtA returns to the host,
// and a third EndExtension finds nothing open and answers S_FALSE. A class object belongs to the
// component on top when it is registered, and opening a name again continues the earlier
// component: a1 and a2 get the same index.
TEST_F(VekTest, RegistrationsBelongToTheComponentOpenAtTheTime) {
  auto *host = new FakeClass(0x40001, u"host");
  auto *a1 = new FakeClass(0x40002, u"a1");
  auto *b1 = new FakeClass(0x40003, u"b1");
  auto *a2 = new FakeClass(0x40004, u"a2");
  registry->RegisterClassObject(host);
  EXPECT_EQ(registry->BeginExtension(Str(u"ExtA")), S_OK);
  registry->RegisterClassObject(a1);
  EXPECT_EQ(registry->BeginExtension(Str(u"ExtB")), S_OK);  // nested
  registry->RegisterClassObject(b1);
  EXPECT_EQ(registry->EndExtension(), S_OK);
  EXPECT_EQ(registry->EndExtension(), S_OK);
  EXPECT_EQ(registry->EndExtension(), S_FALSE);
  EXPECT_EQ(registry->BeginExtension(Str(u"ExtA")), S_OK);  // same name, same component
  registry->RegisterClassObject(a2);
  registry->EndExtension();
  EXPECT_EQ(registry->BeginExtension(Str(u"")), E_INVALIDARG);

  // Starts at 99 so that an index left unwritten cannot pass for the host's index 0.
  auto index = [&](DWORD id) {
    DWORD i = 99;
    EXPECT_EQ(registry->GetComponentIndex(id, &i), S_OK);
    return i;
  };
  auto name = [&](DWORD i) {
    CComPtr<IZELString> s;
    EXPECT_EQ(registry->GetComponentName(i, &s.p), S_OK);
    return Text(s);
  };
  // Index 0 stands for everything registered while no component is open, the library's built-in
  // classes included. Its name is the empty string, which is also why BeginExtension refuses an
  // empty name.
  EXPECT_EQ(index(0x40001), 0u);
  EXPECT_EQ(index(VEKClassIds::KeyFactory), 0u);
  EXPECT_EQ(index(0x40002), index(0x40004));
  EXPECT_NE(index(0x40002), index(0x40003));
  EXPECT_EQ(name(index(0x40002)), u"ExtA");
  EXPECT_EQ(name(index(0x40003)), u"ExtB");
  EXPECT_EQ(name(0), u"");
  DWORD i;
  EXPECT_EQ(registry->GetComponentIndex(0x40009, &i), REGDB_E_CLASSNOTREG);
  IZELString *s = reinterpret_cast<IZELString *>(1);
  EXPECT_EQ(registry->GetComponentName(1000, &s), E_INVALIDARG);
  EXPECT_EQ(s, nullptr);
  for (auto *c : {host, a1, b1, a2}) c->Release();
}

// Revoking a component withdraws its class objects and category filings, and only its own.
TEST_F(VekTest, RevokingAComponentWithdrawsItsClasses) {
  // The host and the failing component file into the same category. A revoke that cleared the
  // whole category, and not just the component's own entries, would lose the host's entry and fail
  // the count below.
  auto *host = new FakeClass(0x60001, u"host");
  auto *mine = new FakeClass(0x60002, u"mine");
  auto *other = new FakeClass(0x60003, u"other");
  registry->Register(host, CATID_VEKImporters, 0);
  registry->BeginExtension(Str(u"Failing"));
  registry->Register(mine, CATID_VEKImporters, 0);
  registry->EndExtension();
  registry->BeginExtension(Str(u"Other"));
  registry->RegisterClassObject(other);
  registry->EndExtension();

  EXPECT_EQ(registry->RevokeExtension(Str(u"Failing")), S_OK);
  CComPtr<IVEKClassObject> found;
  EXPECT_EQ(registry->GetClassObject(0x60002, IID_PPV_ARGS(&found)), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(registry->GetClassObject(0x60001, IID_PPV_ARGS(&found)), S_OK);
  found.Release();
  EXPECT_EQ(registry->GetClassObject(0x60003, IID_PPV_ARGS(&found)), S_OK);
  CComPtr<IEnumUnknown> e;
  ASSERT_EQ(registry->EnumCategory(CATID_VEKImporters, &e), S_OK);
  const std::vector<std::string> listed = Drain(e);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "mine"), 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "host"), 1);
  EXPECT_EQ(registry->RevokeExtension(Str(u"Failing")), S_FALSE);  // nothing left
  // A name that was never opened gets the same S_FALSE as one already revoked, so a caller can
  // revoke without knowing whether anything was registered. Only the empty name is an argument
  // error.
  EXPECT_EQ(registry->RevokeExtension(Str(u"Never")), S_FALSE);
  EXPECT_EQ(registry->RevokeExtension(Str(u"")), E_INVALIDARG);
  for (auto *c : {host, mine, other}) c->Release();
}

TEST_F(VekTest, BuiltInClassesAnswerTheirInterfaces) {
  struct Case {
    DWORD id;
    const IID &iid;
    const char16_t *name;
  } cases[] = {
      {VEKClassIds::SettingsRegistrar, IID_IGenericClassObject, u"SettingsRegistrar"},
      {VEKClassIds::MessageMaker, IID_IVEKMessageMaker, u"MessageMaker"},
      {VEKClassIds::KeyFactory, IID_IKeyFactory, u"KeyFactory"},
      {VEKClassIds::MessageCollector, IID_IGenericClassObject, u"MessageCollector"},
      {VEKClassIds::IdMessageMaker, IID_IMessageClass, u"IdMessageMaker"},
  };
  for (auto &c : cases) {
    CComPtr<IVEKClassObject> obj;
    // The pointer is typed as IVEKClassObject although c.iid may ask for a derived interface. That
    // holds as long as each of these interfaces shares its address with its IVEKClassObject base;
    // a class object that gave one of them a separate face would break the calls below.
    ASSERT_EQ(registry->GetClassObject(c.id, c.iid, reinterpret_cast<void **>(&obj.p)), S_OK);
    DWORD id = 0;
    obj->GetClassId(&id);
    EXPECT_EQ(id, c.id);
    CComPtr<IZELString> name;
    obj->GetName(&name.p);
    EXPECT_EQ(Text(name), c.name);
    EXPECT_EQ(obj->IsOtherGuid(nullptr), S_OK);
    EXPECT_EQ(obj->IsOtherGuid(&CLSID_VEKFrameWork), S_FALSE);
  }
  CComPtr<ISettingsRegistrar> registrar;
  EXPECT_EQ(
      registry->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar, IID_PPV_ARGS(&registrar)),
      S_OK);
  EXPECT_TRUE(registrar);
}

// Six threads use the class and observer registries at once. Each has its own subject, observer
// and log, so the logs need no lock, and they meet only inside the library. Every round should log
// exactly one event, 6 * 200 = 1200 in total; a lost or doubled notification changes the sum.
TEST_F(VekTest, ServicesTakeCallsFromManyThreads) {
  constexpr int kThreads = 6, kRounds = 200;
  constexpr GUID category = qv::MakeGuid("{BDD6A900-4AF4-11D3-80AD-005004AD3C53}");

  std::atomic<int> heard{0};
  auto *shared = new Subject;
  std::vector<std::thread> threads;
  std::vector<FakeClass *> classes;
  // Ids run from 0x50000 to 0x50005, one per thread, so the threads never replace each other's
  // class object. Each thread registers its own 200 times and must still be listed once.
  for (int t = 0; t < kThreads; ++t) classes.push_back(new FakeClass(0x50000 + t, u"T"));
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Event> log;
      auto *own = new Subject;
      auto *watcher = new Observer("w", &log);
      for (int r = 0; r < kRounds; ++r) {
        registry->Register(classes[t], category, 0);
        CComPtr<IEnumUnknown> e;
        registry->EnumCategory(category, &e);
        observers->Attach(own, watcher);
        observers->Notify(own, DWORD(r), nullptr);
        observers->Detach(own, watcher);
        // Nobody is attached to the shared subject, so this adds nothing to a log. It makes all
        // threads look up the same subject at the same time.
        observers->Notify(shared, 1, nullptr);
      }
      // Read before SubjectDestroyed. The watcher is already detached by then, so the sum counts
      // the per-round events alone.
      heard += int(log.size());
      observers->SubjectDestroyed(own);
      watcher->Release();
      own->Release();
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(heard, kThreads * kRounds);
  CComPtr<IEnumUnknown> e;
  registry->EnumCategory(category, &e);
  EXPECT_EQ(Drain(e).size(), size_t(kThreads));
  // Let go before the counts are read, so that no enumerator can be holding a class object. After
  // Stop, a count other than 1 then means the registry kept or lost a reference under load.
  e.Release();
  core->Stop();
  for (auto *c : classes) {
    EXPECT_EQ(c->RefCount(), 1u);
    c->Release();
  }
  shared->Release();
}

// --- message factory
// ------------------------------------------------------------------------------

TEST_F(VekTest, IdSpacesAreStableAndMapBackToTheirGuids) {
  constexpr GUID doc = qv::MakeGuid("{3A7D80F0-59D6-11D3-80AE-005004AD3C53}");
  constexpr GUID channel = qv::MakeGuid("{4B0E4BC0-0DBD-11D3-B870-008048C36FE8}");
  WORD a = 0, b = 0, again = 0;
  ASSERT_EQ(factory->GetIdSpace(doc, &a), S_OK);
  ASSERT_EQ(factory->GetIdSpace(channel, &b), S_OK);
  core->Stop();  // spaces outlive a stop
  core->Start();
  ASSERT_EQ(factory->GetIdSpace(doc, &again), S_OK);
  EXPECT_EQ(a, again);
  EXPECT_NE(a, b);
  // A space lies between 1 and 0x7FFF. Zero is not a valid space, and the top bit is left to
  // constant ids such as 0x80010000, which have no GUID text form, as the IdToText call further
  // down shows.
  EXPECT_GT(a, 0);
  EXPECT_LT(a, 0x8000);
  GUID g{};
  EXPECT_EQ(factory->GetGuidOfIdSpace(b, &g), S_OK);
  EXPECT_EQ(g, channel);
  EXPECT_EQ(factory->GetGuidOfIdSpace(0, &g), E_INVALIDARG);
  EXPECT_EQ(factory->GetGuidOfIdSpace(0x7FFF, &g), E_INVALIDARG);

  // The text form of an id reads back to the same id.
  CComPtr<IZELString> text;
  ASSERT_EQ(factory->IdToText(VEK_IDTEXT_GUID, VEKMakeId(a, 23), &text.p), S_OK);
  EXPECT_EQ(Text(text), u"{3A7D80F0-59D6-11D3-80AE-005004AD3C53}-23");
  DWORD id = 0;
  EXPECT_EQ(factory->TextToId(VEK_IDTEXT_GUID, text, &id), S_OK);
  EXPECT_EQ(id, VEKMakeId(a, 23));
  // A GUID first met in a text gets its space then.
  EXPECT_EQ(
      factory->TextToId(VEK_IDTEXT_GUID, Str(u"{12345678-0000-0000-0000-000000000001}-65535"), &id),
      S_OK);
  WORD fresh = 0;
  factory->GetIdSpace(qv::MakeGuid("{12345678-0000-0000-0000-000000000001}"), &fresh);
  EXPECT_EQ(id, VEKMakeId(fresh, 0xFFFF));

  // Each text breaks one rule: empty, no number part, a dash with no digits, a number past 16
  // bits, trailing characters, a number past 32 bits, a missing opening brace, a digit that is not
  // hexadecimal. The id must keep its 7: on failure TextToId leaves the output untouched, unlike
  // the calls that clear their out pointer.
  for (const char16_t *bad :
       {u"", u"{3A7D80F0-59D6-11D3-80AE-005004AD3C53}", u"{3A7D80F0-59D6-11D3-80AE-005004AD3C53}-",
        u"{3A7D80F0-59D6-11D3-80AE-005004AD3C53}-65536",
        u"{3A7D80F0-59D6-11D3-80AE-005004AD3C53}-1x",
        u"{3A7D80F0-59D6-11D3-80AE-005004AD3C53}-99999999999",
        u"3A7D80F0-59D6-11D3-80AE-005004AD3C53}-1", u"{3A7D80F0-59D6-11D3-80AE-005004AD3C5Z}-1"}) {
    id = 7;
    EXPECT_EQ(factory->TextToId(VEK_IDTEXT_GUID, Str(bad), &id), E_INVALIDARG)
        << std::string(bad, bad + std::u16string_view(bad).size());
    EXPECT_EQ(id, 7u);
  }
  text.Release();
  EXPECT_EQ(factory->IdToText(VEK_IDTEXT_GUID, 0x80010000, &text.p), E_INVALIDARG);  // constant id
  EXPECT_EQ(factory->IdToText(1, VEKMakeId(a, 1), &text.p), E_INVALIDARG);
}

// Eight threads ask for the same 64 GUIDs at once. For each GUID one thread's request creates the
// space and the others must get that same value, whichever thread comes first.
TEST_F(VekTest, IdSpacesAgreeAcrossThreads) {
  constexpr int kThreads = 8, kGuids = 64;
  std::vector<std::vector<WORD>> seen(kThreads, std::vector<WORD>(kGuids));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kGuids; ++i) {
        // Each thread starts seven GUIDs after the previous one and wraps round: thread 1 begins
        // at 7, thread 7 at 49. All 64 are still visited by each thread, but in shifted order, so
        // different threads are the first to meet different GUIDs.
        int k = (i + t * 7) % kGuids;
        GUID g = qv::MakeGuid("{ABCDEF00-0000-0000-0000-000000000000}");
        g.Data1 += DWORD(k);
        // Results go to the slot of the GUID, not of the loop step, so the rows can be compared
        // directly. Every thread writes to its own row, sized beforehand, so the writes need no
        // lock.
        factory->GetIdSpace(g, &seen[t][k]);
      }
    });
  }
  for (auto &t : threads) t.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  // Sorting brings equal values together, and unique then finds none only if all 64 spaces differ.
  // It has to come after the row comparison, since it destroys the order by GUID.
  std::sort(seen[0].begin(), seen[0].end());
  EXPECT_EQ(std::unique(seen[0].begin(), seen[0].end()), seen[0].end());
}

// Lookups ignore case, but the name comes back spelled as it was registered. An unknown name or id
// is answered with S_FALSE rather than an error code, so callers must test for S_OK and not merely
// for success.
TEST_F(VekTest, NamesOfIdsCompareWithoutCase) {
  EXPECT_EQ(factory->RegisterIdName(0x800C0043, Str(u"FindNext")), S_OK);
  DWORD id = 0;
  EXPECT_EQ(factory->GetIdOfName(0, Str(u"findnext"), &id), S_OK);
  EXPECT_EQ(id, 0x800C0043u);
  CComPtr<IZELString> name;
  EXPECT_EQ(factory->GetNameOfId(0, 0x800C0043, &name.p), S_OK);
  EXPECT_EQ(Text(name), u"FindNext");
  name.Release();
  id = 0;
  EXPECT_EQ(factory->GetIdOfName(0, Str(u"NoSuchName"), &id), S_FALSE);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(factory->GetNameOfId(0, 0x800C0044, &name.p), S_FALSE);
  EXPECT_FALSE(name);
  EXPECT_EQ(factory->RegisterIdName(0x800C0045, Str(u"")), E_INVALIDARG);

  // A second id of the same name leaves the name with the first; renaming it then does not
  // take the name from the first.
  EXPECT_EQ(factory->RegisterIdName(0x800C0046, Str(u"FINDNEXT")), S_OK);
  // Renaming 0x800C0046 drops its old name FINDNEXT. In the lookup that entry belongs to
  // 0x800C0043, so it may be removed only if it points to the id being renamed.
  EXPECT_EQ(factory->RegisterIdName(0x800C0046, Str(u"FindOther")), S_OK);
  EXPECT_EQ(factory->GetIdOfName(0, Str(u"FindNext"), &id), S_OK);
  EXPECT_EQ(id, 0x800C0043u);
  EXPECT_EQ(factory->GetIdOfName(0, Str(u"findother"), &id), S_OK);
  EXPECT_EQ(id, 0x800C0046u);
}

TEST_F(VekTest, TheFrameworkServesThroughTheClassObjectTable) {
  // As the program registers the core's class object and its getters reach the services.
  CComPtr<IUnknown> framework;
  ASSERT_EQ(Lib().getClassObject(CLSID_VEKFrameWork, IID_IUnknown,
                                 reinterpret_cast<void **>(&framework.p)),
            S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_VEKFrameWork, framework, CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  CComPtr<IVEKClassRegistry> viaTable;
  EXPECT_EQ(CoGetClassObject(CLSID_VEKFrameWork, CLSCTX_ALL, nullptr, IID_PPV_ARGS(&viaTable)),
            S_OK);
  // The table queries the registered object for the interface wanted, so asking for a service by
  // the framework's class id gives the same pointer the library hands out directly.
  EXPECT_EQ(viaTable.p, registry.p);
  CComPtr<IMessageFactory> messageFactory;
  EXPECT_EQ(
      CoGetClassObject(CLSID_VEKFrameWork, CLSCTX_ALL, nullptr, IID_PPV_ARGS(&messageFactory)),
      S_OK);
  EXPECT_EQ(messageFactory.p, factory.p);
  // The class object table belongs to the process, not to the fixture. Without this the entry
  // would go on holding the framework object through the tests that follow.
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

// --- observers ---------------------------------------------------------------------------------

TEST_F(VekTest, ObserversHearTheirEventsInAttachmentOrder) {
  // Attachment order is b, c, a. Event 5 reaches all three; event 6 skips c, which asked for event
  // 5 alone. Attaching twice answers S_FALSE and must not lead to a second call. The attachment of
  // a to the other subject must not bring it this subject's events twice.
  std::vector<Event> log;
  auto *subject = new Subject;
  auto *other = new Subject;
  auto *a = new Observer("a", &log);
  auto *b = new Observer("b", &log);
  auto *c = new Observer("c", &log);
  int args = 0;
  EXPECT_EQ(observers->Notify(subject, 1, &args), S_FALSE);  // nobody listens

  EXPECT_EQ(observers->Attach(subject, b), S_OK);
  EXPECT_EQ(observers->AttachForEvent(subject, c, 5, 0), S_OK);
  EXPECT_EQ(observers->Attach(subject, a), S_OK);
  EXPECT_EQ(observers->Attach(subject, a), S_FALSE);
  EXPECT_EQ(observers->AttachForEvent(subject, c, 5, 0), S_FALSE);
  EXPECT_EQ(observers->Attach(other, a), S_OK);

  EXPECT_EQ(observers->Notify(subject, 5, &args), S_OK);
  EXPECT_EQ(observers->Notify(subject, 6, nullptr), S_OK);
  EXPECT_EQ(log, (std::vector<Event>{{"b", subject, 5, &args},
                                     {"c", subject, 5, &args},
                                     {"a", subject, 5, &args},
                                     {"b", subject, 6, nullptr},
                                     {"a", subject, 6, nullptr}}));
  log.clear();
  EXPECT_EQ(observers->Detach(subject, b), S_OK);
  EXPECT_EQ(observers->Detach(subject, b), S_FALSE);
  observers->Notify(subject, 6, nullptr);
  EXPECT_EQ(log, (std::vector<Event>{{"a", subject, 6, nullptr}}));
  // The registry holds no references.
  EXPECT_EQ(a->RefCount(), 1u);
  EXPECT_EQ(subject->RefCount(), 1u);
  EXPECT_EQ(observers->Attach(nullptr, a), E_POINTER);
  EXPECT_EQ(observers->Attach(subject, nullptr), E_POINTER);
  for (IUnknown *p : std::initializer_list<IUnknown *>{subject, other, a, b, c}) p->Release();
}

// Changes the list of observers from inside a notification. Notify has to check, before each call,
// that the observer is still attached, since b and c may already be gone, and it must not call one
// that was attached after it began: late hears event 2 but not event 1.
TEST_F(VekTest, ObserversDetachedDuringANotificationAreNotCalled) {
  std::vector<Event> log;
  auto *subject = new Subject;
  auto *a = new Observer("a", &log);
  auto *b = new Observer("b", &log);
  auto *c = new Observer("c", &log);
  auto *late = new Observer("late", &log);
  observers->Attach(subject, a);
  observers->Attach(subject, b);
  observers->Attach(subject, c);
  // a detaches itself and b, destroys c's registration, and attaches a newcomer.
  a->onEvent = [&] {
    observers->Detach(subject, a);
    observers->Detach(subject, b);
    observers->ObserverDestroyed(c);
    observers->Attach(subject, late);
  };
  EXPECT_EQ(observers->Notify(subject, 1, nullptr), S_OK);
  EXPECT_EQ(log, (std::vector<Event>{{"a", subject, 1, nullptr}}));
  log.clear();
  observers->Notify(subject, 2, nullptr);
  EXPECT_EQ(log, (std::vector<Event>{{"late", subject, 2, nullptr}}));
  EXPECT_EQ(observers->ObserverDestroyed(c), S_FALSE);
  for (IUnknown *p : std::initializer_list<IUnknown *>{subject, a, b, c, late}) p->Release();
}

// The end of a subject is told to each of its observers, in attachment order, even to b, which had
// asked for event 9 alone. Afterwards the subject has no attachments, so a second call and a later
// Notify both answer S_FALSE, while b's attachment to the other subject goes on working.
TEST_F(VekTest, ObserversAreToldWhenTheirSubjectIsDestroyed) {
  std::vector<Event> log;
  auto *subject = new Subject;
  auto *other = new Subject;
  auto *a = new Observer("a", &log);
  auto *b = new Observer("b", &log);
  observers->Attach(subject, a);
  observers->AttachForEvent(subject, b, 9, 0);
  observers->Attach(other, b);
  EXPECT_EQ(observers->SubjectDestroyed(subject), S_OK);
  EXPECT_EQ(log, (std::vector<Event>{{"a", subject, VEKEVENT_SUBJECT_DESTROYED, nullptr},
                                     {"b", subject, VEKEVENT_SUBJECT_DESTROYED, nullptr}}));
  log.clear();
  EXPECT_EQ(observers->SubjectDestroyed(subject), S_FALSE);  // told once
  EXPECT_EQ(observers->Notify(subject, 9, nullptr), S_FALSE);
  observers->Notify(other, 3, nullptr);
  EXPECT_EQ(log, (std::vector<Event>{{"b", other, 3, nullptr}}));
  for (IUnknown *p : std::initializer_list<IUnknown *>{subject, other, a, b}) p->Release();
}

// The links form a chain from part to doc to top, child first in the call. An event climbs it,
// nearest observers first, and keeps part as its subject all the way, so a parent's observer can
// tell where it came from. A link that would close the chain into a ring is refused, as the climb
// would have no end.
TEST_F(VekTest, EventsOfALinkedSubjectReachItsParentsObservers) {
  std::vector<Event> log;
  auto *doc = new Subject;
  auto *part = new Subject;
  auto *top = new Subject;
  auto *docObserver = new Observer("doc", &log);
  auto *partObserver = new Observer("part", &log);
  auto *topObserver = new Observer("top", &log);
  observers->Attach(doc, docObserver);
  observers->Attach(part, partObserver);
  observers->Attach(top, topObserver);
  EXPECT_EQ(observers->LinkSubject(part, doc), S_OK);
  EXPECT_EQ(observers->LinkSubject(doc, top), S_OK);
  EXPECT_EQ(observers->LinkSubject(top, part), E_INVALIDARG);  // a cycle
  EXPECT_EQ(observers->LinkSubject(part, part), E_INVALIDARG);

  observers->Notify(part, 4, nullptr);
  EXPECT_EQ(log,
            (std::vector<Event>{
                {"part", part, 4, nullptr}, {"doc", part, 4, nullptr}, {"top", part, 4, nullptr}}));
  log.clear();
  observers->NotifyEx(part, 4, nullptr, VEKNOTIFY_NOPARENTS);
  EXPECT_EQ(log, (std::vector<Event>{{"part", part, 4, nullptr}}));
  log.clear();
  // The parent's end unlinks its children.
  observers->SubjectDestroyed(doc);
  // Discards what doc's observer heard about the end of its subject, which is not the matter here.
  // The next event stays with part: the child is not passed up to top when doc goes away, and so
  // UnlinkSubject finds no link to remove.
  log.clear();
  observers->Notify(part, 4, nullptr);
  EXPECT_EQ(log, (std::vector<Event>{{"part", part, 4, nullptr}}));
  EXPECT_EQ(observers->UnlinkSubject(part), S_FALSE);
  for (IUnknown *p :
       std::initializer_list<IUnknown *>{doc, part, top, docObserver, partObserver, topObserver})
    p->Release();
}

// --- messages, router, keys, registrars ---------------------------------------------------------

CComPtr<IVEKMessageMaker> Maker(IVEKClassRegistry *registry) {
  // The built-in maker is queried directly, since the class object itself makes messages and no
  // instance is needed. A failed lookup gives back an empty pointer.
  CComPtr<IVEKMessageMaker> maker;
  registry->GetClassObject(VEKClassIds::MessageMaker, IID_PPV_ARGS(&maker));
  return maker;
}

// The handler's int answer becomes the HRESULT: 1 gives S_OK and 0 gives S_FALSE. Both handlers
// have seen the message, so S_FALSE means offered and not taken, not undelivered. The router keeps
// no reference to its target.
TEST_F(VekTest, TheRouterDeliversAMessageToItsTarget) {
  auto router = Service<IMessageRouter>();
  auto maker = Maker(registry);
  ASSERT_TRUE(maker);
  CComPtr<IMessage> m;
  ASSERT_EQ(maker->MakeMessage(0x80010007, 0x40, 0, nullptr, nullptr, &m), S_OK);
  auto *taker = new Handler(1);
  auto *passer = new Handler(0);
  EXPECT_EQ(router->Deliver(m, taker), S_OK);
  EXPECT_EQ(router->Deliver(m, passer), S_FALSE);
  EXPECT_EQ(taker->seen, std::vector<IMessage *>{m.p});
  EXPECT_EQ(passer->seen, std::vector<IMessage *>{m.p});
  EXPECT_EQ(router->Deliver(nullptr, taker), E_POINTER);
  EXPECT_EQ(router->Deliver(m, nullptr), E_POINTER);
  EXPECT_EQ(taker->RefCount(), 1u);
  taker->Release();
  passer->Release();
}

// A collector is an ordinary message handler that answers 1 for what it stores, so messages reach
// it equally through the router or by a direct call. DeliverTo passes on the same message objects
// in order of arrival, and after FinishDelivery the list is empty.
TEST_F(VekTest, ACollectorKeepsMessagesAndHandsThemOnInOrder) {
  CComPtr<IMessageClass> maker;
  ASSERT_EQ(registry->GetClassObject(VEKClassIds::IdMessageMaker, IID_PPV_ARGS(&maker)), S_OK);
  CComPtr<IMessage> m1, m2;
  ASSERT_EQ(maker->MakeMessage(0x80010027, 0, &m1), S_OK);
  ASSERT_EQ(maker->MakeMessage(0x80010007, 0x40, &m2), S_OK);
  DWORD id = 0;
  m1->GetId(&id);
  EXPECT_EQ(id, 0x80010027u);

  CComPtr<IMessageHandler> collector;
  ASSERT_EQ(
      registry->CreateInstance(nullptr, VEKClassIds::MessageCollector, IID_PPV_ARGS(&collector)),
      S_OK);
  EXPECT_EQ(Service<IMessageRouter>()->Deliver(m1, collector), S_OK);
  EXPECT_EQ(collector->HandleMessage(m2), 1);
  CComPtr<IVEKMessageList> list;
  ASSERT_EQ(collector->QueryInterface(IID_PPV_ARGS(&list)), S_OK);
  DWORD count = 0;
  list->GetCount(&count);
  EXPECT_EQ(count, 2u);

  CComPtr<IMessageCollector> delivery;
  ASSERT_EQ(collector->QueryInterface(IID_PPV_ARGS(&delivery)), S_OK);
  auto *target = new Handler(1);
  EXPECT_EQ(delivery->DeliverTo(target), S_OK);
  EXPECT_EQ(target->seen, (std::vector<IMessage *>{m1.p, m2.p}));
  EXPECT_EQ(delivery->FinishDelivery(), S_OK);
  list->GetCount(&count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(delivery->DeliverTo(nullptr), E_POINTER);
  target->Release();
}

#pragma pack(push, 4)
// The data record handed to a message, laid out byte for byte: two DWORDs, a double, a pointer and
// four LONGs, 4 + 4 + 8 + 8 + 16 = 40. The size assertion holds for eight-byte pointers only, and
// it catches any padding or member that would shift the fields.
struct Record {
  DWORD signature;
  DWORD count;
  double scale;
  const WCHAR *name;
  RECT rect;
};
#pragma pack(pop)
static_assert(sizeof(Record) == 40);

TEST_F(VekTest, MessagesCopyTheirDataRecordAndHoldItsStrings) {
  auto maker = Maker(registry);
  // Held as a raw pointer, not a CComPtr, because the test counts references by hand: each AddRef
  // used to read the count is undone by a Release.
  IZELString *name = vek::MakeString(u"macro");
  Record r{0x8731, 7, 2.5, name->GetData(), {1, 2, 3, 4}};
  CComPtr<IMessage> m;
  ASSERT_EQ(maker->MakeMessage(0x8001000F, 0x40, 0x0000000200000005ull, nullptr, &r, &m), S_OK);
  r.count = 99;  // the message keeps its own copy
  const Record *data = nullptr;
  ASSERT_EQ(m->GetData(reinterpret_cast<const void **>(&data)), S_OK);
  EXPECT_EQ(data->count, 7u);
  EXPECT_EQ(data->scale, 2.5);
  // The record is copied but the text is not: the pointer still leads into the original string's
  // buffer. The message must therefore hold a reference to that string, or the pointer would
  // dangle once the caller lets go.
  EXPECT_EQ(data->name, name->GetData());
  EXPECT_EQ(data->rect.bottom, 4);
  EXPECT_EQ(name->AddRef(), 3u);  // the caller's, the message's, this one
  name->Release();

  CComPtr<IMessage> copy;
  ASSERT_EQ(m->Clone(&copy), S_OK);
  // The caller, the message, its clone and this probe make 4. A clone that copied just the pointer
  // would leave the count at 3 and lose the text when the first message went.
  EXPECT_EQ(name->AddRef(), 4u);
  name->Release();
  m.Release();
  copy.Release();
  EXPECT_EQ(name->AddRef(), 2u);
  name->Release();
  // The line above undoes the probe; this one gives up the caller's own reference from MakeString,
  // the last one.
  name->Release();

  // The variable is a lone DWORD, much shorter than a record, so the maker has to refuse it by its
  // first field before reading any further.
  DWORD bad = 0x51;
  m.Release();
  EXPECT_EQ(maker->MakeMessage(1, 0, 0, nullptr, &bad, &m), E_INVALIDARG);
  EXPECT_FALSE(m);
}

TEST_F(VekTest, MessageFacesFollowTheirFlags) {
  auto maker = Maker(registry);
  CComPtr<IMessage> plain, view, setting;
  maker->MakeMessage(0x80010008, 0, 0, nullptr, nullptr, &plain);
  maker->MakeIdMessage(0x80010016, 0x40, 0x0001000300000009ull, nullptr, nullptr, &view);
  maker->MakeMessage(0x800C0012, 0x20, 0, nullptr, nullptr, &setting);

  CComPtr<IViewSpecificMessage> vs;
  EXPECT_EQ(plain->QueryInterface(IID_PPV_ARGS(&vs)), E_NOINTERFACE);
  ASSERT_EQ(view->QueryInterface(IID_PPV_ARGS(&vs)), S_OK);
  ULONGLONG viewId = 0;
  vs->GetViewId(&viewId);
  EXPECT_EQ(viewId, 0x0001000300000009ull);
  const void *data = reinterpret_cast<void *>(1);
  EXPECT_EQ(plain->GetData(&data), E_NOTIMPL);
  EXPECT_EQ(data, nullptr);

  // Flags change in place; the sender is remembered as given.
  CComPtr<IModifyMessage> modify;
  ASSERT_EQ(plain->QueryInterface(IID_PPV_ARGS(&modify)), S_OK);
  // The flags start at 0, become 0x200008, and lose 0x200000 again, leaving 0x8. Each call touches
  // just the bits it names.
  modify->AddFlags(0x200008);
  modify->RemoveFlags(0x200000);
  DWORD flags = 0;
  plain->GetFlags(&flags);
  EXPECT_EQ(flags, 0x8u);
  // Only the address matters: a sender is an opaque pointer used for comparison, so the variable
  // needs no value. The result flag is preset to true to show that IsSender really writes false
  // while no sender is set.
  int sender;
  VARIANT_BOOL is = VARIANT_TRUE;
  plain->IsSender(&sender, &is);
  EXPECT_EQ(is, VARIANT_FALSE);
  plain->SetSender(&sender);
  plain->IsSender(&sender, &is);
  EXPECT_EQ(is, VARIANT_TRUE);

  // A setting message is its own key, the key CreateKey makes for its id.
  CComPtr<IKeyFactory> keys;
  ASSERT_EQ(registry->GetClassObject(VEKClassIds::KeyFactory, IID_PPV_ARGS(&keys)), S_OK);
  CComPtr<ISettingsRegistrarKey> key, ownKey;
  ASSERT_EQ(keys->CreateKey(0x800C0012, 0, &key), S_OK);
  ASSERT_EQ(setting->QueryInterface(IID_PPV_ARGS(&ownKey)), S_OK);
  EXPECT_EQ(key->IsEqualKey(ownKey), S_OK);
  CComPtr<IZELString> text;
  ownKey->GetKeyText(&text.p);
  // The text holds the id as an unsigned decimal number: 0x800C0012 is 2148270098. Printed as a
  // signed number it would come out negative.
  EXPECT_EQ(Text(text), u"VEKId: " + std::u16string(u"2148270098"));
  CComPtr<ISettingsRegistrarKey> notKey;
  // Even a plain message answers the key interface, so getting it does not prove that there is a
  // key. The calls on it then fail, and the registrar refuses to store the message for the same
  // reason.
  ASSERT_EQ(plain->QueryInterface(IID_PPV_ARGS(&notKey)), S_OK);
  text.Release();
  EXPECT_EQ(notKey->GetKeyText(&text.p), E_FAIL);
  CComPtr<ISettingsRegistrar> registrar;
  registry->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar, IID_PPV_ARGS(&registrar));
  EXPECT_EQ(registrar->StoreMessage(plain), E_FAIL);  // not a setting message
  EXPECT_EQ(registrar->StoreMessage(setting), S_OK);
}

// Compares all 49 pairs of seven kinds of key. Both sides are made anew each time, so equality has
// to come from the content, even on the diagonal. Kinds 1 and 2 differ just in the GUID, kinds 2
// and 3 in an extra parameter that is 0, so a key must keep apart a parameter that is absent and
// one that is zero.
TEST_F(VekTest, KeysAreEqualExactlyWhenMadeFromEqualInputs) {
  CComPtr<IKeyFactory> keys;
  ASSERT_EQ(registry->GetClassObject(VEKClassIds::KeyFactory, IID_PPV_ARGS(&keys)), S_OK);
  constexpr GUID window = qv::MakeGuid("{43059510-E8DD-11D3-80EB-005004AD3C53}");
  auto make = [&](int which) {
    CComPtr<ISettingsRegistrarKey> k;
    switch (which) {
      case 0:
        keys->CreateKey(0x80010016, 0, &k);
        break;
      case 1:
        keys->CreateKeyWithParams(0x80010016, 5, nullptr, &k);
        break;
      case 2:
        keys->CreateKeyWithParams(0x80010016, 5, &window, &k);
        break;
      case 3:
        keys->CreateKeyWith2(0x80010016, 5, 0, &window, &k);
        break;
      case 4:
        keys->CreateKeyWith2Int(0x80010016, 1, 2, -3, &k);
        break;
      case 5:
        keys->CreateKeyWith3(0x80010016, 1, 2, 3, nullptr, &k);
        break;
      case 6:
        keys->CreateKeyFromName(Str(u"zel\\application\\visible"), &k);
        break;
    }
    return k;
  };
  for (int i = 0; i < 7; ++i) {
    for (int j = 0; j < 7; ++j) {
      auto a = make(i), b = make(j);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(a->IsEqualKey(b), i == j ? S_OK : S_FALSE) << i << " " << j;
    }
  }
  CComPtr<IZELString> text;
  make(4)->GetKeyText(&text.p);
  // 0x80010016 is 2147549206 in decimal. The id is printed unsigned, but the parameters are
  // signed, so -3 stays -3.
  EXPECT_EQ(Text(text), u"VEKId: 2147549206, 1, 2, -3");
  GUID g{};
  EXPECT_EQ(make(2)->GetKeyGuid(&g), S_OK);
  EXPECT_EQ(g, window);
  EXPECT_EQ(make(0)->GetKeyGuid(&g), S_FALSE);
  CComPtr<ISettingsRegistrarKey> k;
  EXPECT_EQ(keys->CreateKeyFromName(Str(u""), &k), E_INVALIDARG);
  EXPECT_FALSE(k);
}

TEST_F(VekTest, RegistrarsStoreByKeyAndFallBackToTheirParent) {
  CComPtr<IKeyFactory> keys;
  registry->GetClassObject(VEKClassIds::KeyFactory, IID_PPV_ARGS(&keys));
  auto maker = Maker(registry);
  CComPtr<ISettingsRegistrar> parent, child;
  registry->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar, IID_PPV_ARGS(&parent));
  registry->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar, IID_PPV_ARGS(&child));
  ASSERT_TRUE(parent && child);
  EXPECT_EQ(child->SetParent(parent), S_OK);
  // Parent is already above child, so the reverse link would close a ring and a failing lookup
  // would climb it without end.
  EXPECT_EQ(parent->SetParent(child), E_INVALIDARG);

  WORD space = 0;
  factory->GetIdSpace(qv::MakeGuid("{87D10240-0F0D-11D3-B871-008048C36FE8}"), &space);
  CComPtr<IMessage> m1, m2, m3;
  maker->MakeMessage(VEKMakeId(space, 9), 0x20, 0, nullptr, nullptr, &m1);
  maker->MakeMessage(VEKMakeId(space, 9), 0x20, 0, nullptr, nullptr, &m2);
  maker->MakeMessage(VEKMakeId(space, 10), 0x20, 0, nullptr, nullptr, &m3);
  EXPECT_EQ(parent->StoreMessage(m1), S_OK);
  EXPECT_EQ(parent->StoreMessage(m3), S_OK);
  // The ids of m1 and m2 are equal, so their keys are equal and the second takes the first one's
  // place. It is stored after m3, yet the enumeration below still gives 9 before 10.
  EXPECT_EQ(parent->StoreMessage(m2), S_OK);  // replaces m1

  CComPtr<ISettingsRegistrarKey> key9;
  keys->CreateKey(VEKMakeId(space, 9), 0, &key9);
  CComPtr<IUnknown> found;
  EXPECT_EQ(child->Lookup(key9, &found), S_OK);
  // Compares object identity through IUnknown. The child has nothing of its own under this key, so
  // m2 was found in the parent; LookupLocal, which does not climb, fails for the same key.
  EXPECT_TRUE(found.IsEqualObject(m2));
  found.Release();
  EXPECT_EQ(child->LookupLocal(key9, &found), E_FAIL);
  EXPECT_FALSE(found);

  CComPtr<IEnumUnknown> e;
  ASSERT_EQ(parent->EnumMessages(space, &e), S_OK);
  std::vector<DWORD> ids;
  // The step releases the item, so Next finds an empty pointer each time round. The count may be
  // left null because one item is asked for, and the loop ends at the first answer other than
  // S_OK.
  for (CComPtr<IUnknown> item; e->Next(1, &item.p, nullptr) == S_OK; item.Release()) {
    CComPtr<IMessage> m;
    item->QueryInterface(IID_PPV_ARGS(&m));
    DWORD id = 0;
    m->GetId(&id);
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<DWORD>{VEKMakeId(space, 9), VEKMakeId(space, 10)}));

  // Values: a default does not overwrite; lookups fall back to the parent.
  EXPECT_EQ(parent->SetInt32Default(key9, 4), S_OK);
  EXPECT_EQ(parent->SetInt32Default(key9, 5), S_FALSE);
  DWORD v = 0;
  EXPECT_EQ(child->GetInt32(key9, &v), S_OK);
  EXPECT_EQ(v, 4u);
  // Sets the child's own value, which from now on hides the parent's 4. The parent is not changed
  // by it.
  EXPECT_EQ(child->SetInt32(key9, 6), S_OK);
  child->GetInt32(key9, &v);
  EXPECT_EQ(v, 6u);
  VARIANT_BOOL b = 0;
  // Reads the child's 6 as a truth value: a nonzero number counts as VARIANT_TRUE.
  EXPECT_EQ(child->GetBool(key9, &b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);

  EXPECT_EQ(parent->DropLocal(), S_OK);
  found.Release();
  EXPECT_EQ(child->Lookup(key9, &found), E_FAIL);
  EXPECT_EQ(child->Store(nullptr, m1), E_POINTER);
}

TEST_F(VekTest, RegistrarValuesClonesAndRemoval) {
  CComPtr<IKeyFactory> keys;
  registry->GetClassObject(VEKClassIds::KeyFactory, IID_PPV_ARGS(&keys));
  CComPtr<ISettingsRegistrar> r;
  registry->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar, IID_PPV_ARGS(&r));
  CComPtr<ISettingsRegistrarKey> a, b, c;
  keys->CreateKey(0x800C0001, 0, &a);
  keys->CreateKey(0x800C0002, 0, &b);
  keys->CreateKeyFromName(Str(u"zel\\application\\visible"), &c);

  EXPECT_EQ(r->SetString(a, Str(u"text")), S_OK);
  EXPECT_EQ(r->SetDouble(b, 0.25), S_OK);
  EXPECT_EQ(r->SetBoolDefault(c, VARIANT_FALSE), S_OK);
  CComPtr<IZELString> text;
  EXPECT_EQ(r->GetString(a, &text.p), S_OK);
  EXPECT_EQ(Text(text), u"text");
  double d = 0;
  EXPECT_EQ(r->GetDouble(b, &d), S_OK);
  EXPECT_EQ(d, 0.25);
  DWORD n = 7;
  // Kinds of value are not converted from text to number. The call fails and the 7 in the output
  // stays as it was.
  EXPECT_EQ(r->GetInt32(a, &n), E_FAIL);  // a string is no number
  EXPECT_EQ(n, 7u);
  VARIANT_BOOL visible = VARIANT_TRUE;
  // A stored false is still a stored value: the S_OK tells it apart from a missing key, and so the
  // HRESULT has to be looked at, not just the flag.
  EXPECT_EQ(r->GetBool(c, &visible), S_OK);
  EXPECT_EQ(visible, VARIANT_FALSE);

  CComPtr<ISettingsRegistrar> copy;
  // Taken before the removal on the next line, so the clone must still have b when the original no
  // longer does. A clone that shared its storage would fail here.
  ASSERT_EQ(r->Clone(&copy), S_OK);
  EXPECT_EQ(r->Remove(b), S_OK);
  EXPECT_EQ(r->Remove(b), S_FALSE);
  EXPECT_EQ(r->HasKey(b), S_FALSE);
  EXPECT_EQ(copy->HasKey(b), S_OK);  // the copy is its own
  EXPECT_EQ(copy->GetDouble(b, &d), S_OK);
  // Store with a null object clears the object under the key, not its value. Key a holds a string
  // and no object, so there is nothing to clear. HasKey looks at both, and turns false once
  // ClearValue has taken the string as well.
  EXPECT_EQ(r->Store(a, nullptr), S_FALSE);  // clearing nothing
  EXPECT_EQ(r->HasKey(a), S_OK);             // the value stays
  EXPECT_EQ(r->ClearValue(a), S_OK);
  EXPECT_EQ(r->HasKey(a), S_FALSE);
}

// --- message-class registry, boot log ---------------------------------------------------------

TEST_F(VekTest, MessageClassesAreFoundByNameAndDispatchId) {
  // The names "Find" and "FIND" are equal without case but belong to different ids. Both classes
  // can be registered; the name goes on leading to the first. S_FALSE from Register means that the
  // same object was there already, not that its name was taken.
  auto classes = Service<IVEKMessageClassRegistry>();
  auto *find = new MsgClass(0x800C0043, u"Find");
  auto *wait = new MsgClass(0x80040010, u"WaitWhileSampling");
  auto *twin = new MsgClass(0x80040011, u"FIND");
  EXPECT_EQ(classes->Register(0, find), S_OK);
  EXPECT_EQ(classes->Register(0, wait), S_OK);
  EXPECT_EQ(classes->Register(0, twin), S_OK);
  EXPECT_EQ(classes->Register(0, find), S_FALSE);

  CComPtr<IMsgIdMessageClassObject> found;
  EXPECT_EQ(classes->FindByName(0, Str(u"waitwhilesampling"), &found), S_OK);
  EXPECT_EQ(found.p, static_cast<IMsgIdMessageClassObject *>(wait));
  found.Release();
  EXPECT_EQ(classes->FindByName(0, Str(u"find"), &found), S_OK);
  EXPECT_EQ(found.p, static_cast<IMsgIdMessageClassObject *>(find));  // the first wins
  found.Release();
  EXPECT_EQ(classes->FindByName(0, Str(u"Nothing"), &found), S_FALSE);
  EXPECT_FALSE(found);

  LONG dispFind = 0, dispWait = 0;
  EXPECT_EQ(classes->GetDispId(0, find, &dispFind), S_OK);
  EXPECT_EQ(classes->GetDispId(0, wait, &dispWait), S_OK);
  // Dispatch ids are handed out by the registry, so the test relies on their being different and
  // on their leading back to their class, never on a particular number.
  EXPECT_NE(dispFind, dispWait);
  EXPECT_EQ(classes->FindByDispId(0, dispWait, &found), S_OK);
  EXPECT_EQ(found.p, static_cast<IMsgIdMessageClassObject *>(wait));
  found.Release();
  EXPECT_EQ(classes->FindByDispId(0, 12345, &found), S_FALSE);

  // The script name names the message id in the factory.
  CComPtr<IZELString> name;
  EXPECT_EQ(factory->GetNameOfId(0, 0x80040010, &name.p), S_OK);
  EXPECT_EQ(Text(name), u"WaitWhileSampling");

  EXPECT_EQ(classes->Unregister(0, wait), S_OK);
  EXPECT_EQ(classes->FindByDispId(0, dispWait, &found), S_FALSE);
  for (auto *c : {find, wait, twin}) c->Release();
}

TEST_F(VekTest, BootLogWritesWholeAsciiLinesToStderr) {
  auto log = Service<IVEKBootLog>();
  auto info = Service<IVEKInfo>();
  // Preset to different numbers, so that they can be equal afterwards only if both calls wrote the
  // same tick. The value is fixed and does not advance between calls.
  DWORD tick1 = 1, tick2 = 2;
  info->GetInfo(&tick1);
  info->GetInfo(&tick2);
  EXPECT_EQ(tick1, tick2);
  EXPECT_EQ(info->GetInfo(nullptr), S_OK);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(log->Write(Str(u"Class objects registered")), S_OK);
  // Each character that is not printable ASCII turns into one question mark: the accented letter
  // gives the first and the newline the second. Replacing the newline keeps one Write on one line
  // of output. A null string still writes a line, with the prefix alone.
  EXPECT_EQ(log->Write(Str(u"caf\u00e9\nline")), S_OK);
  EXPECT_EQ(log->Write(nullptr), S_OK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ZELBOOTLOG: Class objects registered\nZELBOOTLOG: caf??line\nZELBOOTLOG: \n");

  // The boot log's own class id reaches the same object.
  IVEKBootLog *same = nullptr;
  EXPECT_EQ(
      Lib().getClassObject(CLSID_VEKBootLog, IID_IVEKBootLog, reinterpret_cast<void **>(&same)),
      S_OK);
  EXPECT_EQ(same, log.p);
  same->Release();
}

// --- what each object answers ----------------------------------------------------------

// The face o gives for iid, or null (the object is held elsewhere, so the pointer stays).
void *FaceOf(IUnknown *o, const IID &iid) {
  // The reference from the query is given back at once, so the result is a borrowed address. It
  // serves for comparing faces, and callers may use it as an object only while something else
  // keeps that object alive.
  void *p = nullptr;
  if (o->QueryInterface(iid, &p) == S_OK) static_cast<IUnknown *>(p)->Release();
  return p;
}

TEST_F(VekTest, ServicesAnswerTheirOwnFaceAndTheCoreReachesTheRest) {
  IUnknown *c = core;
  void *log = FaceOf(c, IID_IVEKBootLog), *info = FaceOf(c, IID_IVEKInfo);
  ASSERT_TRUE(log && info);
  // The core answers the services' interfaces with pointers to separate objects. The query does
  // not work in reverse: the services refuse IVEKFrameworkCore, as the loop below checks, so code
  // that holds a service cannot get back to the core from it.
  ExpectFaces(c,
              {QV_FACE(IUnknown, core.p), QV_FACE(IVEKFrameworkCore, core.p),
               QV_MEMBER_FACE(IMessageFactory, factory.p),
               QV_MEMBER_FACE(IVEKClassRegistry, registry.p),
               QV_MEMBER_FACE(IMessageRouter, FaceOf(c, IID_IMessageRouter)),
               QV_MEMBER_FACE(IVEKObserverRegistry, observers.p),
               QV_MEMBER_FACE(IVEKMessageClassRegistry, FaceOf(c, IID_IVEKMessageClassRegistry)),
               QV_MEMBER_FACE(ISettingsRegistrar, FaceOf(c, IID_ISettingsRegistrar)),
               QV_MEMBER_FACE(IVEKBootLog, log), QV_MEMBER_FACE(IVEKInfo, info)},
              {&IID_IPersistObject, &IID_IMessage});
  EXPECT_NE(log, info);

  // Each service is an object of its own, answering its face for IUnknown too.
  const struct {
    const char *name;
    IUnknown *service;
    const IID *iid;
  } services[] = {
      {"factory", factory, &IID_IMessageFactory},
      {"registry", registry, &IID_IVEKClassRegistry},
      {"observers", observers, &IID_IVEKObserverRegistry},
      {"router", static_cast<IUnknown *>(FaceOf(c, IID_IMessageRouter)), &IID_IMessageRouter},
      {"message classes", static_cast<IUnknown *>(FaceOf(c, IID_IVEKMessageClassRegistry)),
       &IID_IVEKMessageClassRegistry},
  };
  for (const auto &s : services) {
    SCOPED_TRACE(s.name);
    ExpectFaces(s.service, {{&IID_IUnknown, "IUnknown", s.service}, {s.iid, s.name, s.service}},
                {&IID_IVEKFrameworkCore, &IID_IVEKBootLog});
  }
  // The boot log and the info interface are two faces of one object. Each can be reached from the
  // log face, though their addresses differ.
  auto *logFace = static_cast<IUnknown *>(log);
  ExpectFaces(logFace, {QV_FACE(IUnknown, log), QV_FACE(IVEKBootLog, log), QV_FACE(IVEKInfo, info)},
              {&IID_IVEKFrameworkCore});
}

TEST_F(VekTest, MessagesAnswerOneFacePerInterfaceFamily) {
  auto maker = Maker(registry);
  CComPtr<IMessage> plain, view;
  ASSERT_EQ(maker->MakeMessage(0x80010008, 0, 0, nullptr, nullptr, &plain), S_OK);
  ASSERT_EQ(maker->MakeIdMessage(0x80010016, 0x40, 0x0001000300000009ull, nullptr, nullptr, &view),
            S_OK);
  for (IMessage *m : {plain.p, view.p}) {
    // The message family shares the settings-message face, the modify family its own.
    void *settings = FaceOf(m, IID_ISettingsMessage), *modify = FaceOf(m, IID_IModifyMessageEx);
    ASSERT_TRUE(settings && modify);
    // IMessage and ISettingsMessage share one address, so a message pointer can be compared
    // directly with its settings face. The modify interfaces sit at another address and must be
    // reached by a query, not by a cast.
    EXPECT_EQ(settings, static_cast<void *>(m));
    EXPECT_NE(settings, modify);
    void *key = FaceOf(m, IID_ISettingsRegistrarKey);
    // The message made with a view id has one face more. The plain one must refuse
    // IViewSpecificMessage, so callers can use that query to tell the two apart.
    if (m == view.p) {
      void *viewFace = FaceOf(m, IID_IViewSpecificMessage);
      ExpectFaces(m,
                  {QV_FACE(IUnknown, settings), QV_FACE(IMessage, settings),
                   QV_FACE(ISettingsMessage, settings), QV_FACE(IPersistObject, settings),
                   QV_FACE(IModifyMessage, modify), QV_FACE(IModifyMessageEx, modify),
                   QV_FACE(IViewSpecificMessage, viewFace), QV_FACE(ISettingsRegistrarKey, key)},
                  {&IID_IVEKMessageList, &IID_ISettingsRegistrar});
    } else {
      ExpectFaces(m,
                  {QV_FACE(IUnknown, settings), QV_FACE(IMessage, settings),
                   QV_FACE(ISettingsMessage, settings), QV_FACE(IPersistObject, settings),
                   QV_FACE(IModifyMessage, modify), QV_FACE(IModifyMessageEx, modify),
                   QV_FACE(ISettingsRegistrarKey, key)},
                  {&IID_IViewSpecificMessage, &IID_IVEKMessageList});
    }
  }
}

TEST_F(VekTest, CollectorsKeysAndRegistrarsAnswerTheirFaces) {
  CComPtr<IMessageHandler> collector;
  ASSERT_EQ(
      registry->CreateInstance(nullptr, VEKClassIds::MessageCollector, IID_PPV_ARGS(&collector)),
      S_OK);
  ExpectFaces(collector,
              {QV_FACE(IUnknown, collector.p), QV_FACE(IMessageHandler, collector.p),
               QV_FACE(IVEKMessageList, FaceOf(collector, IID_IVEKMessageList)),
               QV_FACE(IMessageCollector, FaceOf(collector, IID_IMessageCollector))},
              {&IID_IMessage});
  // The list and the delivery interface have separate addresses, and neither may be cast into the
  // other.
  EXPECT_NE(FaceOf(collector, IID_IVEKMessageList), FaceOf(collector, IID_IMessageCollector));

  CComPtr<IKeyFactory> keys;
  ASSERT_EQ(registry->GetClassObject(VEKClassIds::KeyFactory, IID_PPV_ARGS(&keys)), S_OK);
  CComPtr<ISettingsRegistrarKey> key;
  ASSERT_EQ(keys->CreateKey(0x800C0012, 0, &key), S_OK);
  // A key made by the factory is nothing but a key. A setting message answers the key interface
  // too, but this object must not pass for a message in return.
  ExpectFaces(key, {QV_FACE(IUnknown, key.p), QV_FACE(ISettingsRegistrarKey, key.p)},
              {&IID_IMessage, &IID_IPersistObject});

  CComPtr<ISettingsRegistrar> registrar;
  ASSERT_EQ(
      registry->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar, IID_PPV_ARGS(&registrar)),
      S_OK);
  // Persistence is a second base of the registrar with its own address, so the pointer has to come
  // from a query.
  void *persist = FaceOf(registrar, IID_IPersistObject);
  EXPECT_NE(persist, static_cast<void *>(registrar.p));
  ExpectFaces(registrar,
              {QV_FACE(IUnknown, registrar.p), QV_FACE(ISettingsRegistrar, registrar.p),
               QV_FACE(IPersistObject, persist)},
              {&IID_ISettingsRegistrarKey});
}

// All the class interfaces of a built-in class object share one address, which is what lets
// BuiltInClassesAnswerTheirInterfaces fetch a derived interface into an IVEKClassObject pointer.
// The two classes without an interface of their own simply list IGenericClassObject twice.
TEST_F(VekTest, BuiltinClassObjectsAnswerTheirClassFaces) {
  const struct {
    const char *name;
    DWORD id;
    const IID *own;
  } classes[] = {
      {"key factory", VEKClassIds::KeyFactory, &IID_IKeyFactory},
      {"message maker", VEKClassIds::MessageMaker, &IID_IVEKMessageMaker},
      {"id message maker", VEKClassIds::IdMessageMaker, &IID_IMessageClass},
      {"collector class", VEKClassIds::MessageCollector, &IID_IGenericClassObject},
      {"registrar class", VEKClassIds::SettingsRegistrar, &IID_IGenericClassObject},
  };
  for (const auto &k : classes) {
    SCOPED_TRACE(k.name);
    CComPtr<IVEKClassObject> cls;
    ASSERT_EQ(registry->GetClassObject(k.id, IID_PPV_ARGS(&cls)), S_OK);
    ExpectFaces(cls,
                {QV_FACE(IUnknown, cls.p), QV_FACE(IVEKClassObject, cls.p),
                 QV_FACE(IGenericClassObject, cls.p), {k.own, k.name, cls.p}},
                {&IID_IPersistClassObject, &IID_IMessage});
  }
}

}  // namespace
