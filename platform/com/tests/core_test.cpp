/*
 * Exercises the COM layer through small local classes: task memory, interface lookup, aggregation,
 * class registration, per-thread initialisation, external locks and enumerators. Two simple
 * objects answer interfaces directly, while two outer objects expose an inner one through their
 * interface maps. Lifetime is judged from outside, by probing reference counts, by a global tally
 * of live objects and by the module's lock count. The tally is shared between tests and some
 * expect it to be zero at the end, so a test that leaks a counted object can make a later one
 * fail. Lock counts are compared with a value taken earlier in the same test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/com/com.h"
#include "platform/testing/com_faces.h"

namespace {

QV_DEFINE_IID(IFoo, "{6A1D0E10-1111-4A5B-9C00-000000000001}");
struct IFoo : public IUnknown {
  STDMETHOD_(int, Foo)() PURE;
};
QV_DEFINE_IID(IBar, "{6A1D0E10-1111-4A5B-9C00-000000000002}");
struct IBar : public IUnknown {
  STDMETHOD_(int, Bar)() PURE;
};
QV_DEFINE_IID(IBaz, "{6A1D0E10-1111-4A5B-9C00-000000000003}");
struct IBaz : public IUnknown {
  STDMETHOD_(int, Baz)() PURE;
};

// Number of FooBar and Inner objects now alive. A plain int is enough because they are created and
// destroyed on the test's own thread; the worker threads below only add and drop references.
int g_alive = 0;

// IFoo and IBar each bring their own IUnknown base, so the object has two IUnknown addresses and a
// direct cast to IUnknown would be ambiguous. The first map entry, IFoo, decides which one serves
// as the identity.
class FooBar : public CComObjectRootEx<CComMultiThreadModel>, public IFoo, public IBar {
 public:
  FooBar() { ++g_alive; }
  ~FooBar() { --g_alive; }
  BEGIN_COM_MAP(FooBar)
  COM_INTERFACE_ENTRY(IFoo)
  COM_INTERFACE_ENTRY(IBar)
  END_COM_MAP()
  STDMETHODIMP_(int) Foo() override { return 1; }
  STDMETHODIMP_(int) Bar() override { return 2; }
};

TEST(ComCore, TaskMemoryAndMalloc) {
  void *p = CoTaskMemAlloc(10);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xAB, 10);
  p = CoTaskMemRealloc(p, 1000);
  ASSERT_NE(p, nullptr);
  // Index 9 is the last of the original ten bytes, so this shows that the old contents survive
  // growth, even if the block moved.
  EXPECT_EQ(static_cast<unsigned char *>(p)[9], 0xAB);
  IMalloc *m = nullptr;
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &m), S_OK);
  EXPECT_EQ(m->GetSize(p), 1000u);
  m->Free(p);
  qv::testing::ExpectFaces(m, {QV_FACE(IUnknown, m), QV_FACE(IMalloc, m)},
                           {&IID_IStream, &IID_IClassFactory});
  EXPECT_EQ(CoGetMalloc(2, &m), E_INVALIDARG);
  CoTaskMemFree(nullptr);
  // A zero-byte request still yields a real block with its own address, and each must be freed.
  void *a = CoTaskMemAlloc(0), *b = CoTaskMemAlloc(0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  CoTaskMemFree(a);
  CoTaskMemFree(b);
  EXPECT_EQ(CoTaskMemRealloc(CoTaskMemAlloc(8), 0), nullptr);  // frees
}

TEST(ComCore, ObjectAnswersMapInOrder) {
  CComObject<FooBar> *obj = nullptr;
  ASSERT_EQ(CComObject<FooBar>::CreateInstance(&obj), S_OK);
  // CreateInstance hands back an object with a count of zero. This reference keeps it alive
  // through the queries and is the one given up by the last Release.
  obj->AddRef();
  CComPtr<IBar> bar;
  ASSERT_EQ(obj->QueryInterface(&bar), S_OK);
  EXPECT_EQ(bar->Bar(), 2);
  IUnknown *u = nullptr;
  ASSERT_EQ(bar->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&u)), S_OK);
  // The query went in through IBar, yet the answer must be the IUnknown inside IFoo: COM identity
  // requires the same pointer whichever interface is asked.
  EXPECT_EQ(u, static_cast<IUnknown *>(static_cast<IFoo *>(obj)));
  u->Release();
  // Starts as a non-null dummy so that the null check below proves the failed query wrote to the
  // output.
  IBaz *baz = reinterpret_cast<IBaz *>(1);
  EXPECT_EQ(obj->QueryInterface(IID_IBaz, reinterpret_cast<void **>(&baz)), E_NOINTERFACE);
  EXPECT_EQ(baz, nullptr);
  // Has to go before the final Release, which would otherwise return 1 and leave the object alive.
  bar.Release();
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(g_alive, 0);
}

// A hand-written object answering a fixed list.
class Listed : public qv::RefCounted<CComSingleThreadModel, qv::NeverDelete<>, IFoo, IBar> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    // The list names IBar first although IFoo is the first base class. IUnknown is therefore
    // answered from the IBar part, which shows that the list order decides and not the order of
    // inheritance.
    return qv::QueryInterfaceList<IBar, IFoo>(this, riid, ppv);
  }
  STDMETHODIMP_(int) Foo() override { return 1; }
  STDMETHODIMP_(int) Bar() override { return 2; }
};

TEST(ComCore, QueryInterfaceListAnswersInOrder) {
  Listed obj;
  void *p = nullptr;
  ASSERT_EQ(static_cast<IFoo &>(obj).QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, static_cast<IUnknown *>(static_cast<IBar *>(&obj)));  // the first entry
  ASSERT_EQ(static_cast<IFoo &>(obj).QueryInterface(IID_IFoo, &p), S_OK);
  EXPECT_EQ(p, static_cast<IFoo *>(&obj));
  // The count begins at 1 and the two successful queries add one each. Those references are not
  // given back; the object lives on the stack and ends with the scope. The failed query below must
  // leave the 3 unchanged.
  EXPECT_EQ(obj.RefCount(), 3u);
  p = &obj;
  EXPECT_EQ(static_cast<IFoo &>(obj).QueryInterface(IID_IBaz, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(obj.RefCount(), 3u);
}

// ---- Aggregation

// The inner object: IBaz of its own; its IUnknown goes to the outer object.
class Inner : public CComObjectRootEx<CComMultiThreadModel>,
              public IBaz,
              public CComCoClass<Inner> {
 public:
  Inner() { ++g_alive; }
  ~Inner() { --g_alive; }
  BEGIN_COM_MAP(Inner)
  COM_INTERFACE_ENTRY(IBaz)
  END_COM_MAP()
  STDMETHODIMP_(int) Baz() override { return 3; }
};

// The outer object: IFoo itself, IBaz through the aggregated inner object.
class Outer : public CComObjectRootEx<CComMultiThreadModel>, public IFoo {
 public:
  // IFoo is answered by this object, while a request for IBaz is passed on to m_inner. The protect
  // macro holds an extra reference during FinalConstruct; without it, a temporary AddRef and
  // Release on the outer object by the inner one could take the count from zero to one and back,
  // destroying the object while it is being built.
  BEGIN_COM_MAP(Outer)
  COM_INTERFACE_ENTRY(IFoo)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IBaz, m_inner)
  END_COM_MAP()
  DECLARE_PROTECT_FINAL_CONSTRUCT()
  HRESULT FinalConstruct() {
    // Through the class factory, as an aggregating client would.
    CComPtr<IClassFactory> cf;
    HRESULT hr = Inner::GetClassObject(IID_IClassFactory, reinterpret_cast<void **>(&cf));
    if (FAILED(hr)) return hr;
    // Passing GetUnknown() makes this object the controlling one. IID_IUnknown is the one
    // interface that may be requested together with an outer object, since it alone yields the
    // inner object's own, non-delegating unknown.
    return cf->CreateInstance(GetUnknown(), IID_IUnknown, reinterpret_cast<void **>(&m_inner));
  }
  // Drops the inner object while the outer one is still whole, before its destructor runs.
  void FinalRelease() { m_inner.Release(); }
  STDMETHODIMP_(int) Foo() override { return 1; }
  // Owns the inner object through its private unknown. Its IBaz would not do here: references on
  // that count on the outer object, so holding one would make the outer object keep itself alive.
  CComPtr<IUnknown> m_inner;
};

// Reads the count by adding a reference and returning what Release reports. The caller must
// already hold a reference, otherwise this Release would be the last one. The number is only
// dependable while no other thread uses the object.
LONG RefCount(IUnknown *p) {
  p->AddRef();
  return static_cast<LONG>(p->Release());
}

TEST(ComAggregation, InnerAnswersOuterFacesAndIdentityIsOuter) {
  LONG locks = _pAtlModule->GetLockCount();
  CComObject<Outer> *outer = nullptr;
  ASSERT_EQ(CComObject<Outer>::CreateInstance(&outer), S_OK);
  CComPtr<IFoo> foo(outer);
  EXPECT_EQ(_pAtlModule->GetLockCount(), locks + 2);  // outer and the aggregate
  EXPECT_EQ(RefCount(foo), 1);

  CComPtr<IBaz> baz;
  ASSERT_EQ(foo.QueryInterface(&baz), S_OK);
  EXPECT_EQ(baz->Baz(), 3);
  // One reference comes from foo and one from baz, although baz points into the inner object.
  EXPECT_EQ(RefCount(foo), 2);  // the inner face counts on the outer object

  // From the inner face: the outer object's interfaces and its identity.
  CComPtr<IFoo> foo2;
  // The query starts at the inner object but is delegated to the outer one, so it finds IFoo,
  // which Inner does not implement.
  ASSERT_EQ(baz.QueryInterface(&foo2), S_OK);
  EXPECT_EQ(foo2.p, foo.p);
  CComPtr<IUnknown> id1, id2, id3;
  foo.QueryInterface(&id1);
  baz.QueryInterface(&id2);
  foo2.QueryInterface(&id3);
  EXPECT_EQ(id1.p, id2.p);
  EXPECT_EQ(id1.p, id3.p);
  EXPECT_EQ(id1.p, static_cast<IUnknown *>(static_cast<IFoo *>(outer)));
  EXPECT_TRUE(baz.IsEqualObject(foo));
  IBar *bar = nullptr;
  // Neither interface map has IBar, so delegation must end in a refusal.
  EXPECT_EQ(baz->QueryInterface(IID_IBar, reinterpret_cast<void **>(&bar)), E_NOINTERFACE);

  // The inner unknown is not the outer identity and keeps its own count.
  IUnknown *inner = outer->m_inner;
  EXPECT_NE(inner, id1.p);
  // The single reference is m_inner. The one held by baz does not show up here, as it was counted
  // on the outer object.
  EXPECT_EQ(RefCount(inner), 1);

  id1.Release();
  id2.Release();
  id3.Release();
  foo2.Release();
  baz.Release();
  EXPECT_EQ(RefCount(foo), 1);
  foo.Release();
  // Outer never touches g_alive, so zero means that the Inner object was destroyed along with its
  // owner.
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(_pAtlModule->GetLockCount(), locks);
}

TEST(ComAggregation, FactoryRefusesOuterWithOtherIid) {
  CComPtr<IClassFactory> cf;
  ASSERT_EQ(Inner::GetClassObject(IID_IClassFactory, reinterpret_cast<void **>(&cf)), S_OK);
  CComObject<FooBar> *outer = nullptr;
  CComObject<FooBar>::CreateInstance(&outer);
  CComPtr<IFoo> keep(outer);
  // A non-null dummy again, to show that the refusal clears the output.
  void *p = reinterpret_cast<void *>(1);
  // With an outer object given, asking for IBaz would return a delegating pointer and leave the
  // client without the inner object's own unknown, so the factory must refuse.
  EXPECT_EQ(cf->CreateInstance(keep, IID_IBaz, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  // Without an outer object: a plain object.
  CComPtr<IBaz> baz;
  ASSERT_EQ(cf->CreateInstance(nullptr, IID_IBaz, reinterpret_cast<void **>(&baz)), S_OK);
  EXPECT_EQ(RefCount(baz), 1);
  // Taken after baz was created, because a live object holds a module lock too and would upset the
  // comparison.
  LONG locks = _pAtlModule->GetLockCount();
  EXPECT_EQ(cf->LockServer(TRUE), S_OK);
  EXPECT_EQ(_pAtlModule->GetLockCount(), locks + 1);
  EXPECT_EQ(cf->LockServer(FALSE), S_OK);
  EXPECT_EQ(_pAtlModule->GetLockCount(), locks);
}

// Blind aggregation: every interface the outer object lacks is asked of the inner one.
class BlindOuter : public CComObjectRootEx<CComSingleThreadModel>, public IFoo {
 public:
  // Entries are tried in order, so the blind one comes last: IFoo is answered here, and whatever
  // is left over goes to m_inner without a check of the interface id.
  BEGIN_COM_MAP(BlindOuter)
  COM_INTERFACE_ENTRY(IFoo)
  COM_INTERFACE_ENTRY_AGGREGATE_BLIND(m_inner)
  END_COM_MAP()
  HRESULT FinalConstruct() {
    CComAggObject<Inner> *agg = nullptr;
    HRESULT hr = CComAggObject<Inner>::CreateInstance(GetUnknown(), &agg);
    // The new aggregate has a count of zero; the assignment takes its first reference. The cast
    // selects the aggregate's own unknown, not an interface that delegates to this object.
    if (SUCCEEDED(hr)) m_inner = static_cast<IUnknown *>(agg);
    return hr;
  }
  void FinalRelease() { m_inner.Release(); }
  STDMETHODIMP_(int) Foo() override { return 1; }
  CComPtr<IUnknown> m_inner;
};

TEST(ComAggregation, BlindEntryReachesInnerInterfaces) {
  CComObject<BlindOuter> *outer = nullptr;
  ASSERT_EQ(CComObject<BlindOuter>::CreateInstance(&outer), S_OK);
  CComPtr<IFoo> foo(outer);
  CComQIPtr<IBaz> baz(foo);
  ASSERT_TRUE(baz);
  EXPECT_EQ(baz->Baz(), 3);
  // The blind entry passes the request on, but Inner has no IBar either, so the smart pointer
  // stays null.
  CComQIPtr<IBar> bar(foo);
  EXPECT_FALSE(bar);
  baz.Release();
  EXPECT_EQ(RefCount(foo), 1);
  foo.Release();
  EXPECT_EQ(g_alive, 0);
}

TEST(ComObjectRoot, MultiThreadedCountsBalance) {
  CComObject<FooBar> *obj = nullptr;
  CComObject<FooBar>::CreateInstance(&obj);
  // This reference is held throughout, so no worker's Release can be the last one and destroy the
  // object under the others.
  CComPtr<IFoo> foo(obj);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // Four threads make 80000 pairs of QueryInterface and Release in all. An update lost to a
      // race would leave the final count at something other than 1.
      for (int i = 0; i < 20000; ++i) {
        IBar *bar = nullptr;
        foo->QueryInterface(IID_IBar, reinterpret_cast<void **>(&bar));
        bar->Release();
      }
    });
  // The workers capture foo by reference, so they must end before the count is read and before foo
  // goes out of scope.
  for (auto &t : threads) t.join();
  EXPECT_EQ(RefCount(foo), 1);
}

// ---- Class-object table

const CLSID kClsidInner = qv::MakeGuid("{6A1D0E10-1111-4A5B-9C00-0000000000C1}");

TEST(ComClassTable, RegisterCreateRevoke) {
  CComPtr<IClassFactory> cf;
  ASSERT_EQ(Inner::GetClassObject(IID_IClassFactory, reinterpret_cast<void **>(&cf)), S_OK);
  // The test compares with this starting value instead of assuming that cf is the factory's only
  // reference.
  LONG before = RefCount(cf);
  DWORD cookie = 0;
  ASSERT_EQ(
      CoRegisterClassObject(kClsidInner, cf, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
      S_OK);
  EXPECT_NE(cookie, 0u);
  // The table holds exactly one reference of its own, which revoking gives back.
  EXPECT_EQ(RefCount(cf), before + 1);

  CComPtr<IBaz> baz;
  EXPECT_EQ(
      CoCreateInstance(kClsidInner, nullptr, CLSCTX_ALL, IID_IBaz, reinterpret_cast<void **>(&baz)),
      S_OK);
  ASSERT_TRUE(baz);
  EXPECT_EQ(baz->Baz(), 3);
  void *p = nullptr;
  // The class was registered for in-process use only, so a request limited to local servers must
  // not find it.
  EXPECT_EQ(CoGetClassObject(kClsidInner, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, &p),
            REGDB_E_CLASSNOTREG);
  // The outer object is present but the interface is not IUnknown, so the factory's refusal has to
  // come through CoCreateInstance unchanged.
  EXPECT_EQ(CoCreateInstance(kClsidInner, baz, CLSCTX_ALL, IID_IBaz, &p), CLASS_E_NOAGGREGATION);

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie is good for one revocation; the second attempt finds no registration.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  EXPECT_EQ(RefCount(cf), before);
  EXPECT_EQ(CoGetClassObject(kClsidInner, CLSCTX_ALL, nullptr, IID_IClassFactory, &p),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);

  // A single-use registration answers once.
  ASSERT_EQ(CoRegisterClassObject(kClsidInner, cf, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie),
            S_OK);
  ASSERT_EQ(CoGetClassObject(kClsidInner, CLSCTX_ALL, nullptr, IID_IUnknown, &p), S_OK);
  static_cast<IUnknown *>(p)->Release();
  EXPECT_EQ(CoGetClassObject(kClsidInner, CLSCTX_ALL, nullptr, IID_IUnknown, &p),
            REGDB_E_CLASSNOTREG);
  // The single use hides the class from lookups but does not end the registration: the cookie
  // remains valid until it is revoked.
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST(ComInit, CountedPerThread) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  // S_FALSE is still a success and counts, so it needs its own CoUninitialize.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  // The refused change of threading model adds nothing to the count, which is why two
  // CoUninitialize calls are enough.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  CoUninitialize();
  // The count is back at zero, so the thread may choose again. OleInitialize picks the apartment
  // model, and the multithreaded request below is therefore refused.
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  OleUninitialize();
  OleUninitialize();
  OleUninitialize();  // unbalanced: ignored
  // S_OK, not S_FALSE, shows that the surplus call above left the count at zero and the thread
  // free to choose a model.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

TEST(ComExternalLocks, LockUnlockAndDisconnect) {
  CComObject<FooBar> *obj = nullptr;
  CComObject<FooBar>::CreateInstance(&obj);
  CComPtr<IFoo> foo(obj);
  CComPtr<IBar> bar;
  foo.QueryInterface(&bar);
  EXPECT_EQ(CoLockObjectExternal(foo, TRUE, TRUE), S_OK);
  EXPECT_EQ(CoLockObjectExternal(bar, TRUE, TRUE), S_OK);  // same object by identity
  EXPECT_EQ(qv::ExternalLockCount(foo), 2u);
  // Two references come from foo and bar, and two from the external locks.
  EXPECT_EQ(RefCount(foo), 4);
  EXPECT_EQ(CoLockObjectExternal(foo, FALSE, TRUE), S_OK);
  EXPECT_EQ(RefCount(foo), 3);
  // With the third argument FALSE, removing the last lock keeps its reference, so neither count
  // changes.
  EXPECT_EQ(CoLockObjectExternal(foo, FALSE, FALSE), S_OK);  // last one kept
  EXPECT_EQ(RefCount(foo), 3);
  EXPECT_EQ(qv::ExternalLockCount(foo), 1u);
  // Disconnecting drops the remaining external lock with its reference, leaving just foo and bar.
  EXPECT_EQ(CoDisconnectObject(foo, 0), S_OK);
  EXPECT_EQ(RefCount(foo), 2);
  EXPECT_EQ(qv::ExternalLockCount(foo), 0u);
  EXPECT_EQ(CoLockObjectExternal(foo, FALSE, TRUE), S_OK);  // nothing to give back
  EXPECT_EQ(RefCount(foo), 2);
  EXPECT_EQ(CoLockObjectExternal(nullptr, TRUE, TRUE), E_INVALIDARG);
  FILETIME ft{};
  EXPECT_EQ(CoFileTimeNow(&ft), S_OK);
  EXPECT_GT(ft.dwHighDateTime, 0x01D00000u);  // after 2015
}

// ---- Enumerators

using EnumVar = CComObject<CComEnum<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, _Copy<VARIANT>>>;

// Walks an enumerator over the twenty strings "a" to "t", tracking its position and that of a
// clone. Each VARIANT returned by Next is a copy that the caller must clear.
TEST(ComEnum, NextSkipResetCloneOverArray) {
  VARIANT items[20];
  for (int i = 0; i < 20; ++i) {
    VariantInit(&items[i]);
    items[i].vt = VT_BSTR;
    items[i].bstrVal = SysAllocString(std::u16string(1, char16_t(u'a' + i)).c_str());
  }
  EnumVar *e = nullptr;
  ASSERT_EQ(EnumVar::CreateInstance(&e), S_OK);
  ASSERT_EQ(e->Init(items, items + 20, nullptr, AtlFlagCopy), S_OK);
  for (auto &v : items) VariantClear(&v);  // the enumerator holds its own copy
  CComPtr<IEnumVARIANT> en;
  // The enumerator was created with a count of zero, so this query takes its first reference and
  // en becomes the sole owner.
  e->QueryInterface(&en);

  VARIANT one;
  ULONG got = 0;
  // A null count pointer is accepted when exactly one element is requested, since the return code
  // already tells whether it arrived.
  EXPECT_EQ(en->Next(1, &one, nullptr), S_OK);
  EXPECT_EQ(one.bstrVal[0], u'a');
  VariantClear(&one);
  // Passes over "b" and "c", so both the original and the clone made next stand at "d".
  EXPECT_EQ(en->Skip(2), S_OK);

  CComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(en->Clone(&clone), S_OK);
  EXPECT_EQ(RefCount(en), 2);  // the clone keeps the owner of the array alive

  VARIANT batch[16];
  EXPECT_EQ(en->Next(16, batch, &got), S_OK);  // 17 left
  EXPECT_EQ(got, 16u);
  EXPECT_EQ(batch[0].bstrVal[0], u'd');
  for (ULONG i = 0; i < got; ++i) VariantClear(&batch[i]);
  // Only "t" remains: the call delivers what it has, reports 1 and returns S_FALSE. Just batch[0]
  // is valid and needs clearing.
  EXPECT_EQ(en->Next(16, batch, &got), S_FALSE);
  EXPECT_EQ(got, 1u);
  VariantClear(&batch[0]);
  // For more than one element the caller couldn't tell how many were filled in, so a null count
  // pointer is an error.
  EXPECT_EQ(en->Next(2, batch, nullptr), E_POINTER);

  // The clone starts where the original was when cloned.
  EXPECT_EQ(clone->Next(1, &one, &got), S_OK);
  EXPECT_EQ(one.bstrVal[0], u'd');
  VariantClear(&one);
  // Skipping past the end returns S_FALSE, and Reset then takes the clone back to "a", not to the
  // place where it was cloned.
  EXPECT_EQ(clone->Skip(100), S_FALSE);
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(clone->Next(1, &one, &got), S_OK);
  EXPECT_EQ(one.bstrVal[0], u'a');
  VariantClear(&one);

  en.Release();  // the clone still holds the array
  EXPECT_EQ(clone->Next(1, &one, &got), S_OK);
  EXPECT_EQ(one.bstrVal[0], u'b');
  VariantClear(&one);
}

}  // namespace
