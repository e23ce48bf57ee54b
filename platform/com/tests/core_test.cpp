#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/com.h"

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

int g_alive = 0;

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
  EXPECT_EQ(static_cast<unsigned char *>(p)[9], 0xAB);
  IMalloc *m = nullptr;
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &m), S_OK);
  EXPECT_EQ(m->GetSize(p), 1000u);
  m->Free(p);
  EXPECT_EQ(CoGetMalloc(2, &m), E_INVALIDARG);
  CoTaskMemFree(nullptr);
}

TEST(ComCore, ObjectAnswersMapInOrder) {
  CComObject<FooBar> *obj = nullptr;
  ASSERT_EQ(CComObject<FooBar>::CreateInstance(&obj), S_OK);
  obj->AddRef();
  CComPtr<IBar> bar;
  ASSERT_EQ(obj->QueryInterface(&bar), S_OK);
  EXPECT_EQ(bar->Bar(), 2);
  IUnknown *u = nullptr;
  ASSERT_EQ(bar->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&u)), S_OK);
  EXPECT_EQ(u, static_cast<IUnknown *>(static_cast<IFoo *>(obj)));
  u->Release();
  IBaz *baz = reinterpret_cast<IBaz *>(1);
  EXPECT_EQ(obj->QueryInterface(IID_IBaz, reinterpret_cast<void **>(&baz)), E_NOINTERFACE);
  EXPECT_EQ(baz, nullptr);
  bar.Release();
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(g_alive, 0);
}

}  // namespace
