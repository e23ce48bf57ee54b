// What the macro engine's tests share: a handler that records the ids it is sent and an
// observer that records the events of a subject.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "framework/messaging/eventtable.h"
#include "framework/testing/observerstubs.h"

namespace macrotest {

// What a target saw: message ids in order, handled unless the id is refused.
class Target final : public MessageHandler {
 public:
  static CComPtr<Target> Make() {
    CComPtr<Target> t;
    t.p = new Target();
    t.p->AddRef();
    return t;
  }
  STDMETHODIMP_(int) HandleMessage(IMessage *m) override {
    DWORD id = 0;
    m->GetId(&id);
    ids.push_back(id);
    if (onMessage) onMessage(m, id);
    return id == refused ? 0 : 1;
  }
  std::vector<DWORD> ids;
  std::function<void(IMessage *, DWORD)> onMessage;
  DWORD refused = 0xFFFFFFFF;
};

// Events of a subject, in order.
class Events final : public fwtest::ObserverStub {
 public:
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *) override {
    ids.push_back(id);
    return S_OK;
  }
  size_t Count(DWORD id) const { return size_t(std::count(ids.begin(), ids.end(), id)); }
  std::vector<DWORD> ids;
};

}  // namespace macrotest
