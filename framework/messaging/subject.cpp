/*
 * Forwards each subject operation to the shared observer registry, fetched anew on every call, so
 * a subject holds no state of its own.
 */
#include "framework/messaging/subject.h"

STDMETHODIMP VEKSubject::Notify(DWORD eventId, void *args) {
  IVEKObserverRegistry *registry = VEK::GetObserverRegistry();
  return registry ? registry->Notify(this, eventId, args) : E_FAIL;
}

STDMETHODIMP VEKSubject::Attach(IObserver *observer) {
  IVEKObserverRegistry *registry = VEK::GetObserverRegistry();
  return registry ? registry->Attach(this, observer) : E_FAIL;
}

STDMETHODIMP VEKSubject::Detach(IObserver *observer) {
  IVEKObserverRegistry *registry = VEK::GetObserverRegistry();
  return registry ? registry->Detach(this, observer) : E_FAIL;
}

STDMETHODIMP VEKSubject::AttachForEvent(IObserver *observer, DWORD eventId, DWORD flags) {
  IVEKObserverRegistry *registry = VEK::GetObserverRegistry();
  return registry ? registry->AttachForEvent(this, observer, eventId, flags) : E_FAIL;
}

// Without a registry there is nothing to tell. Derived destructors have already run here, so only
// the subject's address is still of use.
VEKSubject::~VEKSubject() {
  if (IVEKObserverRegistry *registry = VEK::GetObserverRegistry()) registry->SubjectDestroyed(this);
}
