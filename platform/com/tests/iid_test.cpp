/*
 * Checks that __uuidof finds the IID of interfaces at global scope and inside a namespace, and
 * that IID_PPV_ARGS pairs the pointer's interface IID with its address.
 */
#include <gtest/gtest.h>

#include "platform/com/objidl_storage.h"

namespace ns {
QV_DEFINE_IID(IInNamespace, "{12345678-0000-0000-0000-000000000001}");
struct IInNamespace : public IUnknown {};
}  // namespace ns

namespace {

TEST(Iid, FoundForGlobalAndNamespacedInterfaces) {
  EXPECT_EQ(__uuidof(IUnknown), qv::MakeGuid("{00000000-0000-0000-C000-000000000046}"));
  EXPECT_EQ(__uuidof(IStorage), IID_IStorage);
  EXPECT_EQ(__uuidof(ns::IInNamespace), ns::IID_IInNamespace);
  IStream *p = nullptr;
  auto check = [](REFIID iid, void **pp) { return iid == IID_IStream && pp != nullptr; };
  EXPECT_TRUE(check(IID_PPV_ARGS(&p)));
}

}  // namespace
