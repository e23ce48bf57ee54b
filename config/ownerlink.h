// Owner links between an opener and a window object that deletes itself: the opener holds
// OwnerLinkHandle values; the window holds the owner side and reports when it goes. Releasing
// the last owning handle destroys a window that is still open.
//
// Threads: GUI thread.
#pragma once

#include "platform/win/window.h"

class OwnedBase;

class OwnerBaseInterface {
 public:
  virtual void OwnedGone() = 0;

 protected:
  ~OwnerBaseInterface() = default;
};

class OwnerBase : public OwnerBaseInterface {
 public:
  void OwnedGone() override { owned = nullptr; }
  OwnedBase *owned = nullptr;

 protected:
  ~OwnerBase() = default;
};

// The owned side: a window object whose owner is told when the window goes.
class OwnedBase {
 public:
  virtual ~OwnedBase() { TellOwnerGone(); }
  // The window, null before it is created.
  virtual HWND OwnedWindow() const = 0;
  // Tells the owner that the window has gone and forgets it (at WM_DESTROY).
  void TellOwnerGone() {
    if (OwnerBaseInterface *gone = owner) {
      owner = nullptr;
      gone->OwnedGone();
    }
  }
  OwnerBaseInterface *owner = nullptr;
};

class OwnerLinkHandle {
 public:
  // The shared representation: the handles owning the window and those holding it.
  class RepWrapper final : public OwnerBase {
   public:
    long owners = 1;
    long references = 1;
  };

  OwnerLinkHandle() : rep_(new RepWrapper) {}
  OwnerLinkHandle(const OwnerLinkHandle &other) : rep_(other.rep_) {
    ++rep_->owners;
    ++rep_->references;
  }
  OwnerLinkHandle &operator=(const OwnerLinkHandle &other);
  ~OwnerLinkHandle() { Release(); }

  // Owns the window: a shared representation is given up for a new one; a sole owner
  // destroys the window it owned first.
  void Assign(OwnedBase *window);
  // The window while it is open; null after it has gone.
  OwnedBase *Get() const { return rep_ ? rep_->owned : nullptr; }
  HWND Window() const;
  const RepWrapper *Rep() const { return rep_; }

 private:
  void Release();
  static void DestroyOwned(RepWrapper *rep);
  RepWrapper *rep_;
};
