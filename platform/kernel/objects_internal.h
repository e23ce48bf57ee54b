// The process's kernel object table and the shared wait lock. Private to the kernel.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/wintypes.h"

namespace qv::kernel {

enum class Kind { File, Find, Event, Mutex, Semaphore, Thread, Process, Mapping };

// State of waitable objects is changed only under WaitLock(); changes end with
// NotifyWaiters().
class Object {
 public:
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  virtual bool Waitable() const { return false; }
  // Whether a wait by thread `tid` would be satisfied now (under WaitLock).
  virtual bool Signaled(DWORD /*tid*/) { return false; }
  // Consumes the signal (under WaitLock); returns true when the wait is "abandoned".
  virtual bool Acquire(DWORD /*tid*/) { return false; }
  // Undoes what Signaled may have taken ahead of an Acquire that did not come.
  virtual void Unprobe() {}
  // Objects whose state changes outside this process must be polled.
  virtual bool NeedsPolling() const { return false; }
};

HANDLE Insert(std::shared_ptr<Object> obj);
// Sets ERROR_INVALID_HANDLE and returns null when `h` is not a handle of that kind.
std::shared_ptr<Object> Lookup(HANDLE h);
template <class T>
std::shared_ptr<T> LookupAs(HANDLE h, Kind k);
bool Remove(HANDLE h);

std::mutex &WaitLock();
void NotifyWaiters();  // call with or without WaitLock held
std::condition_variable &WaitCondition();

// Named objects of this process, by kind and name.
std::shared_ptr<Object> FindNamed(Kind k, const std::u16string &name);
void AddNamed(Kind k, const std::u16string &name, const std::shared_ptr<Object> &obj);

void SetLastErrorRaw(DWORD e);

template <class T>
std::shared_ptr<T> LookupAs(HANDLE h, Kind k) {
  auto o = Lookup(h);
  if (!o) return nullptr;
  if (o->kind != k) {
    SetLastErrorRaw(6);  // ERROR_INVALID_HANDLE
    return nullptr;
  }
  return std::static_pointer_cast<T>(o);
}

// UTF-8 form of a wide path (empty for null).
std::string PathToUtf8(const char16_t *p);

// The name of a named object as a file name: letters, digits, '_', '-' and '.' stand
// for themselves, every other byte of its UTF-8 form is %XX, so that distinct names
// stay distinct.
std::string EscapeName(const std::u16string &name);
// The user's folder for the lock files of named objects: $XDG_RUNTIME_DIR/quorvane, else
// $TMPDIR/quorvane-<uid>. Empty (errno set) when it cannot be made or is not a folder
// of this user's alone.
std::string RuntimeFolder();

}  // namespace qv::kernel
