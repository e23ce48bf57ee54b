// What the handler tests share: a document whose data object holds records of a float
// channel 0 (1 ms ticks), a seam that records what the handlers ask of it, and data records
// built by hand.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/testing/recording_builder.h"
#include "framework/vekids.h"
#include "trevo/commands/handlershared.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "trevodoccore/testing/sampling_stub.h"

namespace trevotest {

// Appends records to the document's data: each holds one block of the samples on channel 0.
inline void AddRecords(DTrevoDocument *doc, const std::vector<std::vector<float>> &records) {
  datatesting::RecordingBuilder builder;
  datatesting::ChannelShape layout;
  layout.laterTicks = datatesting::ChannelShape::kLaterAsFirst;
  builder.Channels({layout});
  for (const auto &samples : records) {
    datatesting::RecordShape record;
    record.channels = {{samples}};
    builder.Add(std::move(record));
  }
  builder.AddTo(doc->DataInfo());
}

using datatesting::Ramp;

// A data record built by hand, and the message made from it.
class RecordBuilder : public Trevo::RecordWriter {
 public:
  CComPtr<IMessage> Message(DWORD id, DWORD flags = 0) {
    CComPtr<IMessage> m;
    if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
      maker->MakeMessage(id, flags, 0, nullptr, Data(), &m.p);
    return m;
  }
};

// An action that does nothing and reports the data unchanged.
class NullAction final : public qv::HeapObject<IAction> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IUnknown>(this, iid, out);
  }
  STDMETHODIMP Do(VARIANT_BOOL *modified) override {
    if (modified) *modified = VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP Undo(VARIANT_BOOL *modified) override { return Do(modified); }
  STDMETHODIMP GetName(IZELString **name) override {
    *name = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDescription(IZELString **text) override { return GetName(text); }
  STDMETHODIMP GetFlags(LONG *flags) override {
    *flags = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeId(LONG *id) override {
    *id = 0;
    return S_OK;
  }
};

// A child handler that keeps every message it is offered and lets it go on.
class Catcher : public MessageHandler {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    DWORD id = 0, flags = 0;
    message->GetId(&id);
    message->GetFlags(&flags);
    caught.push_back({id, flags, message});
    return 0;
  }
  struct Caught {
    DWORD id, flags;
    CComPtr<IMessage> message;
  };
  std::vector<DWORD> Ids() const {
    std::vector<DWORD> ids;
    for (const Caught &c : caught) ids.push_back(c.id);
    return ids;
  }
  // The first message of the id; null when none came.
  const Caught *Find(DWORD id) const {
    for (const Caught &c : caught)
      if (c.id == id) return &c;
    return nullptr;
  }
  std::vector<Caught> caught;
};

// A catching child that applies every selection message it sees to the document's
// selection object, as the data object does in the program.
class SelectionHandler : public Catcher {
 public:
  explicit SelectionHandler(DTrevoDocument *doc) : doc(doc) {}
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    Catcher::HandleMessage(message);
    CComPtr<IAutoTrevoSelection> selection;
    if (caught.back().id == VEKIds::SetSelection &&
        SUCCEEDED(message->QueryInterface(IID_IAutoTrevoSelection,
                                          reinterpret_cast<void **>(&selection.p))))
      doc->DataInfo()->SelectionObject()->CopyFrom(selection);
    return 0;
  }
  DTrevoDocument *doc;
};

// A document whose messages also reach a catching child.
class CaughtDocTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    catcher = new Catcher();
    doc->AsHandler()->AddHandler(catcher);
  }
  void TearDown() override {
    doc->AsHandler()->RemoveHandler(catcher);
    DocTest::TearDown();
  }
  CComPtr<Catcher> catcher;
};

// A sampling controller whose answers the test sets; it hands out no guard (S_FALSE).
class FakeController final : public doctesting::SamplingControllerStub {
 public:
  FakeController() { guardAnswer = S_FALSE; }
};

// A seam installed for the length of a test.
template <class S>
class Installed {
 public:
  Installed() { Trevo::Host::Set(&services); }
  ~Installed() { trevotest::RestoreHost(); }
  S services;
};

}  // namespace trevotest
