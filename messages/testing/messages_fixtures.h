// What the message tests share: the core library with this library's class objects
// registered, streams over hand-built bytes, and saving into bytes.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "framework/classobject.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "storage/persist.h"
#include "storage/testing/persist_fixtures.h"

namespace msgtest {

using bstest::Bytes;

// The core library, loaded and started, with the class objects of the registration list.
inline void EnsureRegistered() {
  static bool done = [] {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    VEK::RegisterClassObjects();
    return true;
  }();
  (void)done;
}

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureRegistered();
    ASSERT_NE(VEKMessageMaker::Get(), nullptr) << "no core library beside the test program";
  }
};

// A message of the core library's maker with the data record (or none).
inline CComPtr<IMessage> Make(DWORD id, DWORD flags = 0, const void *record = nullptr) {
  CComPtr<IMessage> m;
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
    maker->MakeMessage(id, flags, 0, nullptr, record, &m.p);
  return m;
}

// The 16-byte header of an object-persistence stream of the version, then the body.
inline std::string Stream(const Bytes &body, DWORD version = ZEL::kFormatVersion) {
  Bytes b;
  b.u32(ZEL::MagicOfVersion(version)).u32(2).u32(0).u32(0);
  return b.s + body.s;
}

// What the object saves, after the stream's header and before any trailer.
inline std::string Saved(IPersistObject *object, size_t bodySize, HRESULT expected = S_OK) {
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    EXPECT_EQ(object->Save(&out), expected);
  }
  return buf.str().substr(16, bodySize);
}

// Loads the object from the bytes; *state gets the stream's error state after the load.
inline HRESULT LoadFrom(IPersistObject *object, const std::string &bytes, DWORD *state = nullptr) {
  return qv::ComBoundary([&] {
    BinInStreamImpl in(bstest::InBuf(bytes));
    HRESULT hr = object->Load(&in);
    if (state) *state = in.State();
    return hr;
  });
}

// A new message of class T, counted once.
template <class T>
CComPtr<T> New() {
  CComPtr<T> p;
  p.p = new T();
  p.p->AddRef();
  return p;
}
// The class behind a message face of one of this library's messages.
template <class T>
T *As(IMessage *m) {
  return static_cast<T *>(static_cast<ISettingsMessage *>(m));
}

inline std::string Le(const void *data, size_t n) {
  return std::string(static_cast<const char *>(data), n);
}

// A message id of a space of the tests, with a registered name (none when name is empty).
inline DWORD NamedId(WORD n, const char16_t *name) {
  static constexpr GUID kSpace = qv::MakeGuid("{5A1E0C3B-7F00-4D2A-9E11-00000000A001}");
  DWORD id = VEKMakeId(VEK::IdSpaceOf(kSpace), n);
  if (name && *name)
    COMClassObjectAccessor<IMessageFactory>::Get()->RegisterIdName(id,
                                                                   ZEL::String(name).AsInterface());
  return id;
}

}  // namespace msgtest
