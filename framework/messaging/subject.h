// The reusable subject: every operation goes to the framework's observer registry with the
// subject itself as the first argument, and the registry's result comes back unchanged.
// Subjects keep no observer lists; the registry calls observers in attachment order. No
// IUnknown of its own: the concrete object supplies it. GUI thread; no lock of its own.
#pragma once

#include "framework/vekcore.h"

class VEKSubject : public ISubject {
 public:
  VEKSubject() = default;
  VEKSubject(const VEKSubject &) = delete;
  VEKSubject &operator=(const VEKSubject &) = delete;

  // E_FAIL when the observer registry cannot be had.
  STDMETHODIMP Notify(DWORD eventId, void *args) override;
  STDMETHODIMP Attach(IObserver *observer) override;
  STDMETHODIMP Detach(IObserver *observer) override;
  STDMETHODIMP AttachForEvent(IObserver *observer, DWORD eventId, DWORD flags) override;

  // Tells the registry the subject is gone (its attachments end with it).
  virtual ~VEKSubject();
};
