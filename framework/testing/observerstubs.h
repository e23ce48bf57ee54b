// A subject and an observer for tests, counted and never deleted. Every slot answers S_OK;
// a test overrides the slots whose calls it keeps.
#pragma once

#include <vector>

#include "platform/com/refcount.h"
#include "platform/com/unknwn.h"
#include "platform/vek/vek.h"

namespace fwtest {

class SubjectStub : public qv::ImmortalObject<ISubject> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISubject>(this, iid, out);
  }
  STDMETHODIMP Notify(DWORD, void *) override { return S_OK; }
  STDMETHODIMP Attach(IObserver *) override { return S_OK; }
  STDMETHODIMP Detach(IObserver *) override { return S_OK; }
  STDMETHODIMP AttachForEvent(IObserver *, DWORD, DWORD) override { return S_OK; }
};

// An observer that ignores what it hears; a test overrides OnObserverEvent to keep what it
// needs (an event's arguments are valid only during the call).
class ObserverStub : public qv::ImmortalObject<IObserver> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IObserver>(this, iid, out);
  }
  STDMETHODIMP AttachTo(ISubject *) override { return S_OK; }
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD, void *) override { return S_OK; }
};

// Keeps the subject and id of each event it hears.
class ObserverRecorder : public ObserverStub {
 public:
  struct Heard {
    ISubject *subject;
    DWORD id;
  };
  STDMETHODIMP OnObserverEvent(ISubject *subject, DWORD id, void *) override {
    heard.push_back({subject, id});
    return S_OK;
  }
  std::vector<Heard> heard;
};

}  // namespace fwtest
