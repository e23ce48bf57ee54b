// The ActiveX site and calculation-host class objects, found through the class registry.
#include "messages/startupclasses.h"
#include "messages/testing/messages_fixtures.h"
#include "platform/vek/vek_ids.h"

namespace {

// Asks the registry for a class object and leaves the reference in the returned pointer. Without a
// registry the result is null, which the callers stop on with ASSERT_TRUE.
CComPtr<IGenericClassObject> Registered(DWORD classId) {
  CComPtr<IGenericClassObject> c;
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
    registry->GetClassObject(classId, IID_IGenericClassObject, reinterpret_cast<void **>(&c.p));
  return c;
}

// An outer object that counts the references its inner host forwards to it.
struct Outer final : IUnknown {
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The object lives on the test's stack, so Release only counts and never deletes. The count
  // starts at 1 for the test itself, and anything above that is held by an inner host.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  LONG refs = 1;
};

class StartupClasses : public msgtest::MessageTest {};

TEST_F(StartupClasses, OleSiteHostsNothing) {
  CComPtr<IGenericClassObject> site = Registered(0x80000019);
  ASSERT_TRUE(site);
  EXPECT_EQ(site.p, OleSiteClass());
  EXPECT_EQ(site->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  // A non-null start value proves that the failing call clears the out pointer and does not merely
  // leave it alone.
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(site->CreateInstance(nullptr, IID_IUnknown, &out), E_NOTIMPL);
  EXPECT_EQ(out, nullptr);
  CComPtr<IUnknown> face;
  EXPECT_EQ(site->QueryInterface(IID_IVEKClassObject, reinterpret_cast<void **>(&face.p)),
            E_NOINTERFACE);
}

TEST_F(StartupClasses, CalcEnumHostArgumentsAndAggregation) {
  const DWORD classId = VEKMakeId(VEK::IdSpaceOf(GUID_VEKFrameworkSpace), 17);
  CComPtr<IGenericClassObject> hosts = Registered(classId);
  ASSERT_TRUE(hosts);
  EXPECT_EQ(hosts.p, CalcEnumHostClass());

  Outer outer;
  void *out = reinterpret_cast<void *>(1);
  // COM lets an outer object ask only for IID_IUnknown when it aggregates, since it needs the
  // inner object's own unknown. Any other interface is refused.
  EXPECT_EQ(hosts->CreateInstance(&outer, IID_IGenericClassObject, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);

  // Alone: the non-delegating unknown whatever was asked.
  IUnknown *alone = nullptr;
  ASSERT_EQ(
      hosts->CreateInstance(nullptr, IID_IGenericClassObject, reinterpret_cast<void **>(&alone)),
      S_OK);
  ASSERT_NE(alone, nullptr);
  IUnknown *same = nullptr;
  ASSERT_EQ(alone->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&same)), S_OK);
  EXPECT_EQ(same, alone);
  same->Release();
  IUnknown *other = nullptr;
  EXPECT_EQ(alone->QueryInterface(IID_IGenericClassObject, reinterpret_cast<void **>(&other)),
            E_NOINTERFACE);
  // QueryInterface added a reference that same gave back, so this Release is the last one and must
  // return 0.
  EXPECT_EQ(alone->Release(), 0u);

  // Aggregated: the host's own faces count on the outer object, the inner unknown on itself.
  IUnknown *inner = nullptr;
  ASSERT_EQ(hosts->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void **>(&inner)), S_OK);
  auto *host = new CalcEnums::AggEnumHostBase(&outer);
  host->AddRef();
  // The count was still 1 before this AddRef, so creating the two inner objects took no lasting
  // reference on the outer one.
  EXPECT_EQ(outer.refs, 2);
  host->Release();
  EXPECT_EQ(outer.refs, 1);
  // Releasing the host itself would only lower the outer count. Its inner unknown holds the real
  // lifetime, and one Release takes that to 0.
  EXPECT_EQ(host->Inner()->Release(), 0u);
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(outer.refs, 1);
}

}  // namespace
