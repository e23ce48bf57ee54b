/*
 * Ties a self-deleting window object to its opener's handles through a shared representation: it
 * points at the window, and the window points back to report its end. When the last owning handle
 * lets go, the window is destroyed.
 */
#include "config/ownerlink.h"

void OwnerLinkHandle::DestroyOwned(RepWrapper *rep) {
  OwnedBase *window = rep->owned;
  if (!window) return;
  if (HWND hwnd = window->OwnedWindow(); hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  // A window that did not report its destruction is let go all the same.
  if (rep->owned == window) {
    rep->owned = nullptr;
    window->owner = nullptr;
  }
}

void OwnerLinkHandle::Release() {
  if (!rep_) return;
  RepWrapper *rep = rep_;
  rep_ = nullptr;
  if (--rep->owners == 0) DestroyOwned(rep);
  if (--rep->references == 0) {
    DestroyOwned(rep);
    delete rep;
  }
}

OwnerLinkHandle &OwnerLinkHandle::operator=(const OwnerLinkHandle &other) {
  if (other.rep_ == rep_) return *this;
  RepWrapper *shared = other.rep_;
  // Counted before Release, because destroying the old window may drop other's own reference.
  ++shared->owners;
  ++shared->references;
  Release();
  rep_ = shared;
  return *this;
}

void OwnerLinkHandle::Assign(OwnedBase *window) {
  if (rep_->owners > 1) {
    Release();
    rep_ = new RepWrapper;
  } else if (rep_->owned != window) {
    DestroyOwned(rep_);
  }
  rep_->owned = window;
  if (window) {
    // The former owner forgets the window, so it will not destroy it later.
    if (window->owner && window->owner != rep_) window->owner->OwnedGone();
    window->owner = rep_;
  }
}

HWND OwnerLinkHandle::Window() const {
  OwnedBase *window = Get();
  return window ? window->OwnedWindow() : nullptr;
}
