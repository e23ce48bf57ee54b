// The id accessors against a fake message factory that counts its lookups and can fail.
// It stands in for the core library's class object for the whole program, so the factory
// getter finds it first and keeps it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/objbase.h"

namespace {

struct GuidLess {
  bool operator()(const GUID &a, const GUID &b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

class FakeFactory final : public IMessageFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_IMessageFactory) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetIdSpace(REFGUID guid, WORD *space) override {
    std::lock_guard lock(mutex);
    ++asked[guid];
    if (failing) return E_FAIL;
    auto [it, added] = spaces.emplace(guid, WORD(spaces.size() + 0x21));
    *space = it->second;
    return S_OK;
  }
  STDMETHODIMP GetGuidOfIdSpace(WORD, GUID *) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterIdName(DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNameOfId(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIdOfName(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP IdToText(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP TextToId(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }

  int Asked(const GUID &g) {
    std::lock_guard lock(mutex);
    return asked[g];
  }
  WORD SpaceOf(const GUID &g) {
    std::lock_guard lock(mutex);
    return spaces.at(g);
  }

  std::mutex mutex;
  std::map<GUID, int, GuidLess> asked;
  std::map<GUID, WORD, GuidLess> spaces;
  std::atomic<bool> failing{false};
};

FakeFactory &Factory() {
  static FakeFactory *factory = [] {
    auto *f = new FakeFactory;
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_VEKFrameWork, f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    return f;
  }();
  return *factory;
}

class Ids : public ::testing::Test {
 protected:
  void SetUp() override {
    // Factory() registers the class object the accessor finds: register it first.
    FakeFactory *factory = &Factory();
    ASSERT_EQ(COMClassObjectAccessor<IMessageFactory>::Get(), factory);
  }
};

TEST_F(Ids, AccessorsOfASpaceAskTheFactoryOnceAndKeepTheirIds) {
  const DWORD a = VEKIds::Document_28(), b = VEKIds::Document_29(), c = VEKIds::Document_0();
  const WORD space = Factory().SpaceOf(GUID_VEKDocumentSpace);
  EXPECT_EQ(a, VEKMakeId(space, 28));
  EXPECT_EQ(b, VEKMakeId(space, 29));
  EXPECT_EQ(c, VEKMakeId(space, 0));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(VEKIds::Document_28(), a);
    EXPECT_EQ(VEKIds::Document_0(), c);
  }
  EXPECT_EQ(Factory().Asked(GUID_VEKDocumentSpace), 1);
  // Another space has its own index.
  const DWORD framework = VEKIds::Framework_2();
  EXPECT_EQ(framework >> 16, Factory().SpaceOf(GUID_VEKFrameworkSpace));
  EXPECT_NE(framework >> 16, space);
  EXPECT_EQ(VEKIds::Space87D10240(48), VEKIds::Space87D10240_48());
  EXPECT_EQ(Factory().Asked(GUID_VEKSpace87D10240), 1);
}

TEST_F(Ids, TheFastPathCopyAnswersTheSameWhicheverRunsFirst) {
  // The fast copy first, then the accessor; and the other way round.
  const DWORD fastFirst = VEKDynamicIdFast<GUID_VEKChannelSpace, 19>();
  EXPECT_EQ(VEKIds::Channel_19(), fastFirst);
  const DWORD accessorFirst = VEKIds::Channel_17();
  EXPECT_EQ((VEKDynamicIdFast<GUID_VEKChannelSpace, 17>()), accessorFirst);
  EXPECT_EQ(fastFirst, VEKMakeId(Factory().SpaceOf(GUID_VEKChannelSpace), 19));
  EXPECT_EQ(accessorFirst & 0xFFFF, 17u);
  EXPECT_EQ(Factory().Asked(GUID_VEKChannelSpace), 1);
}

TEST_F(Ids, FirstCallsFromManyThreadsAskOnceAndAgree) {
  std::vector<std::thread> threads;
  std::vector<DWORD> got(8);
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back(
        [&, i] { got[i] = i % 2 ? VEKIds::Space4EC14960_11() : VEKIds::Space4EC14960_0() + 11; });
  for (auto &t : threads) t.join();
  for (DWORD id : got) EXPECT_EQ(id, VEKMakeId(Factory().SpaceOf(GUID_VEKSpace4EC14960), 11));
  EXPECT_EQ(Factory().Asked(GUID_VEKSpace4EC14960), 1);
}

// A failed lookup caches nothing: the accessor answers 0 (never n itself, which would make
// ids of different spaces equal) and asks again, until the factory answers.
TEST_F(Ids, AFailingFactoryGivesZeroAndIsAskedAgain) {
  Factory().failing = true;
  EXPECT_EQ(VEKIds::SpaceA01E0F88_0(), 0u);
  EXPECT_EQ(VEKIds::SpaceE5FDDFDD_0(), 0u);
  EXPECT_EQ(VEKIds::SpaceFF44065D_0(), 0u);
  EXPECT_EQ(VEKIds::SpaceFF44065D_0(), 0u);
  EXPECT_EQ(VEKIds::Space87D10242_11(), 0u);
  EXPECT_EQ(Factory().Asked(GUID_VEKSpaceFF44065D), 2);
  Factory().failing = false;
  const DWORD id = VEKIds::SpaceFF44065D_0();
  EXPECT_EQ(id, VEKMakeId(Factory().SpaceOf(GUID_VEKSpaceFF44065D), 0));
  EXPECT_NE(id, 0u);
  EXPECT_NE(VEKIds::Space87D10242_11(), VEKIds::SpaceA01E0F88_0() + 11);
  EXPECT_EQ(VEKIds::SpaceFF44065D_0(), id);
  EXPECT_EQ(Factory().Asked(GUID_VEKSpaceFF44065D), 3);
}

}  // namespace
