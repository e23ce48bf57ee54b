// What the document object tests share: the core library started, messages with data
// records, a view that records what it is told, a child handler that records what it is
// offered, and a document with its data object and an event recorder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/documents/documentinterfaces.h"
#include "framework/messaging/messages.h"
#include "framework/vekcore.h"
#include "messages/messagecontainer.h"
#include "platform/com/unknown_impl.h"
#include "platform/owl/docview/docview.h"
#include "trevo/document/trevodocument.h"

namespace trevotest {

inline void EnsureFramework() {
  static bool started = [] {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    // Block messages (the dialogs' blocks among them) make their lists through this class,
    // which the program registers at start-up.
    if (IVEKClassRegistry *classes = VEK::GetClassRegistry())
      classes->RegisterClassObject(MessageContainerClass());
    return true;
  }();
  (void)started;
}

// Keeps the document-aggregate class registration of the process as it found it: the class
// registry cannot forget a class, so a test that registers the aggregate (with an application
// that ends with the test) or one that needs documents without it takes this. Refuse() puts
// a stand-in there that offers no aggregate, so documents made then run without one. At the
// end the class found comes back; where there was none, the stand-in stays.
class AggregateRegistration {
 public:
  AggregateRegistration() {
    if (m_registry)
      m_registry->GetClassObject(VEKClassIds::DocumentAggregate, IID_IVEKClassObject,
                                 reinterpret_cast<void **>(&m_found.p));
  }
  ~AggregateRegistration() {
    if (!m_registry) return;
    CComPtr<IVEKClassObject> now;
    m_registry->GetClassObject(VEKClassIds::DocumentAggregate, IID_IVEKClassObject,
                               reinterpret_cast<void **>(&now.p));
    if (m_found)
      m_registry->RegisterClassObject(m_found);
    else if (now)
      Refuse();
  }
  AggregateRegistration(const AggregateRegistration &) = delete;
  AggregateRegistration &operator=(const AggregateRegistration &) = delete;
  void Refuse() {
    if (m_registry) m_registry->RegisterClassObject(&StandIn());
  }

 private:
  class NoAggregate final : public qv::ImmortalObject<IVEKClassObject> {
   public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return qv::QueryInterfaceList<IVEKClassObject>(this, iid, out);
    }
    STDMETHODIMP GetClassId(DWORD *id) override {
      *id = VEKClassIds::DocumentAggregate;
      return S_OK;
    }
    STDMETHODIMP GetGuid(const GUID **) override { return E_NOTIMPL; }
    STDMETHODIMP GetName(IZELString **) override { return E_NOTIMPL; }
    STDMETHODIMP IsOtherGuid(const GUID *) override { return E_NOTIMPL; }
  };
  static NoAggregate &StandIn() {
    static NoAggregate standIn;
    return standIn;
  }
  IVEKClassRegistry *m_registry = VEK::GetClassRegistry();
  CComPtr<IVEKClassObject> m_found;
};

// A data record: the signature's digits (one per value, lowest first) and 32-bit values.
struct Record {
  DWORD signature = 0;
  DWORD values[8] = {};
};

inline Record Values(std::initializer_list<std::pair<DWORD, DWORD>> digitsAndValues) {
  Record r;
  int i = 0;
  for (auto [digit, value] : digitsAndValues) {
    r.signature |= digit << (4 * i);
    r.values[i++] = value;
  }
  return r;
}
inline Record Bool(bool on) { return Values({{1, on ? 1u : 0u}}); }
inline Record U32(DWORD v) { return Values({{4, v}}); }

inline CComPtr<IMessage> Make(DWORD id, const Record *record = nullptr, DWORD flags = 0) {
  CComPtr<IMessage> m;
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
    maker->MakeMessage(id, flags, 0, nullptr, record, &m.p);
  return m;
}

// A view that keeps each display notification it is told.
class NoteView : public owl::TView {
 public:
  explicit NoteView(owl::TDocument &doc) : owl::TView(doc) {}
  LPCWSTR GetViewName() override { return u"Note View"; }
  bool VnDisplay(owl::TParam2 item) {
    told.push_back(item);
    return true;
  }
  std::vector<owl::TParam2> told;
  DECLARE_RESPONSE_TABLE(NoteView);
};

// A child handler that records that it was offered a message and answers a fixed result
// (0: not taken, so the next child is asked).
class Child : public MessageHandler {
 public:
  Child(std::vector<std::string> *log, std::string name, int result)
      : log(log), name(std::move(name)), result(result) {}
  STDMETHODIMP_(int) HandleMessage(IMessage *) override {
    log->push_back(name);
    return result;
  }
  std::vector<std::string> *log;
  std::string name;
  int result;
};

struct Event {
  DWORD id;
  std::vector<ULONG_PTR> args;
  bool operator==(const Event &) const = default;
};

// A top-level document with its data object; its events are recorded.
class DocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    events.clear();
    ASSERT_NE(VEKMessageMaker::Get(), nullptr) << "no core library beside the test program";
    doc = new DTrevoDocument();
    doc->InitDoc();
    ASSERT_NE(doc->DataInfo(), nullptr);
    doc->DataInfo()->SetEventListener([this](DWORD id, const std::vector<ULONG_PTR> &args) {
      events.push_back({id, args});
    });
  }
  void TearDown() override { delete doc; }

  // The handler face's answer: 1 when the document or a child took the message.
  int Send(DWORD id, const Record *record = nullptr) {
    CComPtr<IMessage> m = Make(id, record);
    EXPECT_TRUE(m);
    return doc->AsHandler()->HandleMessage(m);
  }
  std::vector<DWORD> EventIds() const {
    std::vector<DWORD> ids;
    for (const Event &e : events) ids.push_back(e.id);
    return ids;
  }

  DTrevoDocument *doc = nullptr;
  std::vector<Event> events;
};

// A document component class for tests: its class id and flags; each test says what its
// CreateDocument makes.
class ComponentClassBase : public qv::ImmortalObject<ICustomDocClass> {
 public:
  explicit ComponentClassBase(DWORD id = 0, DWORD flags = 0) : id(id), flags(flags) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ICustomDocClass>(this, iid, out);
  }
  STDMETHODIMP GetClassId(DWORD *out) override {
    *out = id;
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **) override { return E_NOTIMPL; }
  STDMETHODIMP GetName(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return S_FALSE; }
  STDMETHODIMP GetDocumentClassName(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(DWORD *out) override {
    *out = flags;
    return S_OK;
  }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP SetUpCommands(IUnknown *) override { return S_OK; }
  STDMETHODIMP Reserved12() override { return S_OK; }
  STDMETHODIMP GetTypeGuid(const GUID **) override { return E_NOTIMPL; }
  STDMETHODIMP MakeCommandGroup(IVEKCommandHandler *, IUnknown *) override { return E_NOTIMPL; }
  DWORD id, flags;
};

}  // namespace trevotest
