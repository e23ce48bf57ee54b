// What the framework tests share: the core library loaded and started, messages made by its
// maker, a recording handler and a recording command enabler.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/messaging/eventtable.h"
#include "framework/messaging/messages.h"
#include "framework/messaging/subject.h"
#include "framework/testing/appstub.h"
#include "framework/vekcore.h"
#include "platform/com/atlbase.h"

namespace fwtest {

// The core library, loaded and started once for the test program.
inline void EnsureFramework() {
  static bool started = [] {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    return true;
  }();
  (void)started;
}

// The one App of the test program, registered as the application object, with the core
// library started, on first use.
template <class App>
App &RegisteredApp() {
  static App app;
  static bool registered = [] {
    EnsureFramework();
    return RegisterApplication(&app) == S_OK;
  }();
  EXPECT_TRUE(registered);
  return app;
}

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    ASSERT_NE(VEKMessageMaker::Get(), nullptr) << "no core library beside the test program";
  }
};

// A message of the core library's maker; record: its data record or null.
inline CComPtr<IMessage> Make(DWORD id, DWORD flags = 0, const void *record = nullptr) {
  CComPtr<IMessage> m;
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
    maker->MakeMessage(id, flags, 0, nullptr, record, &m.p);
  return m;
}

inline DWORD IdOf(IMessage *m) {
  DWORD id = 0;
  m->GetId(&id);
  return id;
}

// A message target that keeps every message it is offered and handles it (1); with echo set
// it also hands each straight on (as a document's round trip hands it back). Counted, never
// deleted; the tree slots answer E_NOTIMPL.
class MessageKeeper : public qv::ImmortalObject<IMessageHandler> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IMessageHandler, ISimpleMessageHandler>(this, iid, out);
  }
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    messages.emplace_back(message);
    if (echo) echo(message);
    return 1;
  }
  STDMETHODIMP AddHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP SetParent(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTarget(IMessageHandler **) override { return E_NOTIMPL; }
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *) override { return true; }
  // The ids of the messages kept, in order.
  std::vector<DWORD> Ids() const {
    std::vector<DWORD> ids;
    for (IMessage *m : messages) ids.push_back(IdOf(m));
    return ids;
  }
  std::vector<CComPtr<IMessage>> messages;
  std::function<void(IMessage *)> echo;
};

// A tree node that records what it is offered and answers a fixed result.
class Leaf : public MessageHandler {
 public:
  explicit Leaf(int result = 0) : result(result) {}
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    seen.push_back(IdOf(message));
    DWORD flags = 0;
    message->GetFlags(&flags);
    VARIANT_BOOL sent = VARIANT_FALSE;
    message->IsSender(sender, &sent);
    sentByExpected.push_back(sent != VARIANT_FALSE);
    return result;
  }
  int result;
  const void *sender = nullptr;
  std::vector<DWORD> seen;
  std::vector<bool> sentByExpected;
};

template <class T, class... A>
CComPtr<T> New(A &&...args) {
  return CComPtr<T>(new T(std::forward<A>(args)...));
}

inline IMessageHandler *TargetOf(IMessageHandler *h) {
  CComPtr<IMessageHandler> t;
  h->GetTarget(&t.p);
  return t.p;
}

// A subject in static or automatic storage.
class Subject final : public VEKSubject {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISubject>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// A command enabler that records its calls.
class Enabler final : public qv::ImmortalObject<IVEKCommandEnabler> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommandEnabler>(this, iid, out);
  }
  STDMETHODIMP SetText(IZELString *) override { return S_OK; }
  STDMETHODIMP Enable(VARIANT_BOOL enable) override {
    enables.push_back(enable);
    return S_OK;
  }
  STDMETHODIMP SetState(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP GetFourth(DWORD, DWORD *value) override {
    if (value) *value = 0;
    return S_OK;
  }
  std::vector<VARIANT_BOOL> enables;
};

// A settings store that holds nothing: tests override what they use.
class StoreBase : public qv::ImmortalObject<IXMLSettings> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IXMLSettings>(this, iid, out);
  }
  STDMETHODIMP SetString(IZELString *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetString(IZELString *, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP SetInt32(IZELString *, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetInt32(IZELString *, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP SetDouble(IZELString *, double) override { return E_NOTIMPL; }
  STDMETHODIMP GetDouble(IZELString *, double *) override { return E_NOTIMPL; }
  STDMETHODIMP SetRect(IZELString *, const RECT *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRect(IZELString *, RECT *) override { return E_NOTIMPL; }
  STDMETHODIMP EnumContext(IZELString *, IContextEnum **) override { return E_NOTIMPL; }
  STDMETHODIMP Save() override { return S_OK; }
  STDMETHODIMP SetInt64(IZELString *, LONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetInt64(IZELString *, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP SetBoolean(IZELString *, bool) override { return E_NOTIMPL; }
  STDMETHODIMP GetBoolean(IZELString *, bool *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveBoolean(IZELString *) override { return E_NOTIMPL; }
};

}  // namespace fwtest
