/*
 * Provides Win32 locks, waitable objects, threads and priorities on top of pthreads, futexes and
 * file locks. Critical sections, SRW locks, condition variables and one-time initialisation work
 * directly on the caller's memory. Events, semaphores, mutexes and threads are objects behind
 * handles, and Wait serves them all: it tests and takes them under the one WaitLock and sleeps on
 * the one WaitCondition. Code that makes such an object signaled therefore has to hold WaitLock
 * and call NotifyWaiters, or sleepers stay asleep. Named mutexes also reach other processes
 * through a lock file, which no notification covers, so waits on them poll.
 */
#include "platform/kernel/sync.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/objects_internal.h"
#include "platform/kernel/ofd_lock_internal.h"

using namespace qv::kernel;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------
// Critical sections

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  InitializeCriticalSectionAndSpinCount(cs, 0);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  // Wipes owner and counters, so the section must not be in use. DeleteCriticalSection has to
  // follow before its memory goes.
  std::memset(cs, 0, sizeof(*cs));
  cs->SpinCount = spinCount;
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  // Win32 code may enter a section again on the thread that owns it; a default mutex would
  // deadlock there.
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->Mutex, &a);
  pthread_mutexattr_destroy(&a);
  return TRUE;
}

BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD) {
  return InitializeCriticalSectionAndSpinCount(cs, spinCount);
}

DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  DWORD old = static_cast<DWORD>(cs->SpinCount);
  cs->SpinCount = spinCount;
  return old;
}

namespace {
// Call only with the mutex held, as the fields are plain variables. LockCount mirrors
// RecursionCount: 1 after the first entry, 2 after a nested one.
void NoteEntered(LPCRITICAL_SECTION cs) {
  ++cs->RecursionCount;
  cs->LockCount = cs->RecursionCount;
  cs->OwningThread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId()));
}
}  // namespace

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  // Spin briefly with try-lock before blocking, as the spin count asks.
  for (ULONG_PTR i = 0; i < cs->SpinCount; ++i) {
    // The mutex is recursive, so the owner succeeds at the first try. With a spin count of 0 the
    // loop is skipped and the thread blocks at once.
    if (pthread_mutex_trylock(&cs->Mutex) == 0) {
      NoteEntered(cs);
      return;
    }
  }
  pthread_mutex_lock(&cs->Mutex);
  NoteEntered(cs);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(&cs->Mutex) != 0) return FALSE;
  NoteEntered(cs);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // The fields are settled before the unlock; afterwards another thread may already be writing its
  // own id and count.
  if (--cs->RecursionCount == 0) cs->OwningThread = nullptr;
  cs->LockCount = cs->RecursionCount;
  pthread_mutex_unlock(&cs->Mutex);
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->Mutex); }

// ---------------------------------------------------------------------------------------
// SRW locks, condition variables, one-time initialisation: state words with futexes, so
// that zero-initialised objects need no set-up or clean-up.

namespace {

// A futex is 32 bits wide, so only the first four bytes of the pointer-sized field are used. On a
// little-endian machine these are its low half.
uint32_t *Word(PVOID *p) { return reinterpret_cast<uint32_t *>(p); }

long Futex(uint32_t *addr, int op, uint32_t val, const timespec *timeout) {
  // The private flag limits waking to threads of this process, so these objects cannot be shared
  // through mapped memory.
  return syscall(SYS_futex, addr, op | FUTEX_PRIVATE_FLAG, val, timeout, nullptr, 0);
}
// Returns at once when the word no longer holds `expected`, and may also wake for no reason.
// Callers loop and look at the word again.
void FutexWait(uint32_t *addr, uint32_t expected) { Futex(addr, FUTEX_WAIT, expected, nullptr); }
void FutexWakeAll(uint32_t *addr) { Futex(addr, FUTEX_WAKE, INT32_MAX, nullptr); }

// One writer bit, one bit for sleeping threads, and a 30-bit reader count: 0x40000002 means two
// readers inside and somebody waiting.
constexpr uint32_t kWriter = 0x80000000u, kWaiting = 0x40000000u, kReaders = 0x3FFFFFFFu;

uint32_t Load(uint32_t *w) { return __atomic_load_n(w, __ATOMIC_ACQUIRE); }
// On failure `expected` receives the current value, so a retry loop needs no fresh load.
bool Cas(uint32_t *w, uint32_t &expected, uint32_t desired) {
  return __atomic_compare_exchange_n(w, &expected, desired, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE);
}

// Marks the lock as waited on and sleeps until its word changes.
void WaitOn(uint32_t *w, uint32_t s) {
  if (!(s & kWaiting)) {
    // A failed exchange means the lock changed in the meantime, perhaps to free, so the caller
    // must look again instead of sleeping.
    if (!Cas(w, s, s | kWaiting)) return;
    s |= kWaiting;
  }
  FutexWait(w, s);
}

// Clears the waiting bit and wakes every sleeper; those that still cannot enter set it again. From
// 0x40000002 one leaving reader makes the word 1, and a woken writer turns it into 0x40000001 and
// sleeps on.
void ReleaseWith(uint32_t *w, uint32_t (*change)(uint32_t)) {
  uint32_t s = Load(w);
  for (;;) {
    uint32_t n = change(s) & ~kWaiting;
    if (Cas(w, s, n)) break;
  }
  // After the successful exchange `s` still holds the old word, which tells whether anybody was
  // asleep.
  if (s & kWaiting) FutexWakeAll(w);
}

}  // namespace

void InitializeSRWLock(PSRWLOCK lock) { lock->Ptr = nullptr; }

BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock) {
  uint32_t *w = Word(&lock->Ptr);
  uint32_t s = Load(w);
  // The loop repeats only when the exchange lost a race and the lock still looks free. There is no
  // recursion: a thread that already holds the lock gets FALSE.
  while ((s & (kWriter | kReaders)) == 0)
    if (Cas(w, s, s | kWriter)) return TRUE;
  return FALSE;
}

BOOLEAN TryAcquireSRWLockShared(PSRWLOCK lock) {
  uint32_t *w = Word(&lock->Ptr);
  uint32_t s = Load(w);
  // Only a writer keeps readers out. A waiting writer does not, so readers may continue to enter
  // ahead of it.
  while (!(s & kWriter))
    if (Cas(w, s, s + 1)) return TRUE;
  return FALSE;
}

void AcquireSRWLockExclusive(PSRWLOCK lock) {
  uint32_t *w = Word(&lock->Ptr);
  for (;;) {
    uint32_t s = Load(w);
    if ((s & (kWriter | kReaders)) == 0) {
      if (Cas(w, s, s | kWriter)) return;
      continue;
    }
    // A thread that already holds the lock would sleep here waiting for itself, since the word
    // does not record who the owner is.
    WaitOn(w, s);
  }
}

void AcquireSRWLockShared(PSRWLOCK lock) {
  uint32_t *w = Word(&lock->Ptr);
  for (;;) {
    uint32_t s = Load(w);
    if (!(s & kWriter)) {
      if (Cas(w, s, s + 1)) return;
      continue;
    }
    WaitOn(w, s);
  }
}

void ReleaseSRWLockExclusive(PSRWLOCK lock) {
  ReleaseWith(Word(&lock->Ptr), [](uint32_t s) { return s & ~kWriter; });
}

void ReleaseSRWLockShared(PSRWLOCK lock) {
  // The subtraction relies on the caller holding a shared lock; with a reader count of 0 it would
  // borrow from the flag bits.
  ReleaseWith(Word(&lock->Ptr), [](uint32_t s) { return s - 1; });
}

void InitializeConditionVariable(PCONDITION_VARIABLE cv) { cv->Ptr = nullptr; }

void WakeConditionVariable(PCONDITION_VARIABLE cv) {
  uint32_t *w = Word(&cv->Ptr);
  // The word is a counter of wakes. It has to change before the futex call, so that a thread about
  // to sleep on the old value does not miss this wake.
  __atomic_add_fetch(w, 1, __ATOMIC_ACQ_REL);
  Futex(w, FUTEX_WAKE, 1, nullptr);
}

void WakeAllConditionVariable(PCONDITION_VARIABLE cv) {
  uint32_t *w = Word(&cv->Ptr);
  __atomic_add_fetch(w, 1, __ATOMIC_ACQ_REL);
  FutexWakeAll(w);
}

namespace {
// Sleeps until woken (or spuriously) with the lock released by `unlock`, taken again by
// `relock`. FALSE with ERROR_TIMEOUT when the time ran out.
template <class Unlock, class Relock>
BOOL SleepOn(PCONDITION_VARIABLE cv, DWORD ms, Unlock unlock, Relock relock) {
  uint32_t *w = Word(&cv->Ptr);
  // Read while the caller's lock is still held. If the counter is 7 here and a wake makes it 8
  // right after unlock(), the futex call expecting 7 returns at once.
  uint32_t seq = Load(w);
  unlock();
  long r;
  if (ms == INFINITE) {
    r = Futex(w, FUTEX_WAIT, seq, nullptr);
  } else {
    // Splits the time into seconds and nanoseconds: 2500 ms becomes 2 s and 500,000,000 ns.
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    r = Futex(w, FUTEX_WAIT, seq, &ts);
  }
  // errno is examined before relock(), which may overwrite it. A changed counter or a signal
  // counts as a wake and gives TRUE, so callers must test their condition again.
  bool timedOut = r != 0 && errno == ETIMEDOUT;
  relock();
  if (timedOut) {
    SetLastError(ERROR_TIMEOUT);
    return FALSE;
  }
  return TRUE;
}
}  // namespace

BOOL SleepConditionVariableCS(PCONDITION_VARIABLE cv, PCRITICAL_SECTION cs, DWORD ms) {
  // A section entered several times must be left as often, or it would stay locked during the
  // sleep. The depth is saved because the count drops to 0 meanwhile.
  LONG depth = cs->RecursionCount;
  return SleepOn(
      cv, ms,
      [&] {
        for (LONG i = 0; i < depth; ++i) LeaveCriticalSection(cs);
      },
      [&] {
        for (LONG i = 0; i < depth; ++i) EnterCriticalSection(cs);
      });
}

BOOL SleepConditionVariableSRW(PCONDITION_VARIABLE cv, PSRWLOCK lock, DWORD ms, ULONG flags) {
  // The flag must match the way the caller holds the lock, since it selects both the release and
  // the later acquire.
  bool shared = flags & CONDITION_VARIABLE_LOCKMODE_SHARED;
  return SleepOn(
      cv, ms, [&] { shared ? ReleaseSRWLockShared(lock) : ReleaseSRWLockExclusive(lock); },
      [&] { shared ? AcquireSRWLockShared(lock) : AcquireSRWLockExclusive(lock); });
}

// The word of an INIT_ONCE: the state in its two lowest bits (0 not run, 1 running,
// 2 done), the context above them.
void InitOnceInitialize(PINIT_ONCE once) { once->Ptr = nullptr; }

BOOL InitOnceExecuteOnce(PINIT_ONCE once, PINIT_ONCE_FN fn, PVOID param, LPVOID *context) {
  auto *word = reinterpret_cast<uintptr_t *>(&once->Ptr);
  uint32_t *low = Word(&once->Ptr);
  for (;;) {
    uintptr_t s = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    if ((s & 3) == 2) {
      if (context) *context = reinterpret_cast<LPVOID>(s & ~uintptr_t{3});
      return TRUE;
    }
    if ((s & 3) == 0) {
      // Of several threads that see state 0, one wins the change to 1 and runs fn; the others come
      // round again and sleep.
      if (!__atomic_compare_exchange_n(word, &s, uintptr_t{1}, false, __ATOMIC_ACQ_REL,
                                       __ATOMIC_ACQUIRE))
        continue;
      void *ctx = nullptr;
      BOOL ok = fn(once, param, &ctx);
      // The context shares the word with the state, so its two lowest bits are lost and it should
      // be 4-byte aligned. 0x1008 is stored as 0x100A and handed out as 0x1008. After a failure
      // the word returns to 0, and the next caller runs fn again.
      uintptr_t done = ok ? ((reinterpret_cast<uintptr_t>(ctx) & ~uintptr_t{3}) | 2) : 0;
      __atomic_store_n(word, done, __ATOMIC_RELEASE);
      FutexWakeAll(low);
      if (ok && context) *context = reinterpret_cast<LPVOID>(done & ~uintptr_t{3});
      return ok;
    }
    // Sleeps only while the state is 1. The loop then finds either the finished context or a
    // failed attempt that it may repeat.
    FutexWait(low, static_cast<uint32_t>(s));
  }
}

// ---------------------------------------------------------------------------------------
// Waitable objects

namespace {

class EventObject : public Object {
 public:
  EventObject(bool manual, bool initial) : Object(Kind::Event), manual(manual), signaled(initial) {}
  bool Waitable() const override { return true; }
  bool Signaled(DWORD) override { return signaled; }
  bool Acquire(DWORD) override {
    // An auto-reset event lets one wait through and is consumed by it; a manual one stays signaled
    // until it is reset. The result of Acquire says whether the object was abandoned.
    if (!manual) signaled = false;
    return false;
  }
  const bool manual;
  bool signaled;
};

class SemaphoreObject : public Object {
 public:
  SemaphoreObject(LONG initial, LONG maximum)
      : Object(Kind::Semaphore), count(initial), maximum(maximum) {}
  bool Waitable() const override { return true; }
  bool Signaled(DWORD) override { return count > 0; }
  bool Acquire(DWORD) override {
    // Takes one unit without a check of its own, relying on Wait to have called Signaled under the
    // same hold of WaitLock.
    --count;
    return false;
  }
  LONG count;
  const LONG maximum;
};

// Byte 0: presence (a read lock while any handle is open in a process); byte 1:
// ownership (a write lock while owned); byte 2: a gate that serialises creation.
class MutexObject : public Object {
 public:
  MutexObject() : Object(Kind::Mutex) {}
  ~MutexObject() override {
    // Closing the descriptor also drops the locks taken through it, which ends this process's
    // presence on the file.
    if (fd >= 0) close(fd);
  }
  bool Waitable() const override { return true; }
  // A release in another process cannot notify this one's wait condition, so a mutex with a lock
  // file has to be tried again at intervals.
  bool NeedsPolling() const override { return fd >= 0; }
  // For a named mutex this test has a side effect: it may take the file lock. Wait must follow it
  // with Acquire or Unprobe, or other processes stay locked out.
  bool Signaled(DWORD tid) override {
    if (count > 0) return owner == tid;
    if (fd < 0 || fileLocked) return true;
    fileLocked = OfdLock(fd, F_WRLCK, 1, 1, false);
    return fileLocked;
  }
  bool Acquire(DWORD tid) override {
    owner = tid;
    ++count;
    return false;
  }
  void Unprobe() override {
    // Gives the file lock back only when no thread here owns the mutex; with a count above 0 the
    // lock belongs to that owner.
    if (count == 0 && fileLocked) {
      OfdLock(fd, F_UNLCK, 1, 1, false);
      fileLocked = false;
    }
  }
  void Release() {
    // Nested acquisitions are undone one by one, and other processes can get in only after the
    // last. The caller has checked ownership and holds WaitLock.
    if (--count == 0) {
      owner = 0;
      Unprobe();
    }
  }
  int fd = -1;  // the lock file of a named mutex
  bool fileLocked = false;
  DWORD owner = 0;
  LONG count = 0;
};

class ThreadObject : public Object {
 public:
  ThreadObject() : Object(Kind::Thread) {}
  bool Waitable() const override { return true; }
  bool Signaled(DWORD) override { return done; }
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD tid = 0;
  bool suspended = false;
  int priority = 0;
};

// Keeps the priority as requested, not the nice value derived from it.
thread_local int t_priority = 0;
std::atomic<uint64_t> g_wakes{0};  // counts WakeWaiters calls
EXECUTION_STATE g_executionState = ES_CONTINUOUS;

// The common loop behind the wait functions: test the objects, then the optional condition, then
// the time, then sleep and start over. With `ready` given, a true condition is reported as
// WAIT_OBJECT_0 + count, one past the last handle.
DWORD Wait(DWORD count, const HANDLE *handles, bool waitAll, DWORD ms,
           const std::function<bool()> *ready) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count == 0 && !ready) || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Object>> objs(count);
  bool poll = false;
  for (DWORD i = 0; i < count; ++i) {
    // The shared pointers keep the objects alive through the wait, even when another thread closes
    // a handle.
    objs[i] = Lookup(handles[i]);
    if (!objs[i] || !objs[i]->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    poll = poll || objs[i]->NeedsPolling();
  }
  const DWORD tid = GetCurrentThreadId();
  // For INFINITE the deadline is meaningless; the code below tests ms before using it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  std::unique_lock lk(WaitLock());
  for (;;) {
    const uint64_t wakes = g_wakes.load(std::memory_order_acquire);
    if (waitAll) {
      bool all = true;
      // Signaled stands first in the expression so that each object is tested. Nothing is acquired
      // until all are signaled, so a partial set is not kept from other threads.
      for (auto &o : objs) all = o->Signaled(tid) && all;
      if (all && count) {
        bool abandoned = false;
        for (auto &o : objs) abandoned = o->Acquire(tid) || abandoned;
        return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
      }
    } else {
      for (DWORD i = 0; i < count; ++i) {
        // The lowest signaled index wins: with handles 1 and 2 set, the result is WAIT_OBJECT_0 +
        // 1 and handle 2 is left untouched.
        if (objs[i]->Signaled(tid)) {
          for (DWORD j = 0; j < count; ++j)
            if (j != i) objs[j]->Unprobe();
          return (objs[i]->Acquire(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        }
      }
    }
    if (ready && *ready) {
      // The condition is checked without the wait lock, so that it may take locks of its
      // own that are held while WakeWaiters is called. A wake in between is seen by the
      // counter and checked again.
      for (auto &o : objs) o->Unprobe();
      lk.unlock();
      bool isReady = (*ready)();
      lk.lock();
      // Returns without acquiring a handle; file locks taken by the test above were given back
      // before the condition ran.
      if (isReady) return WAIT_OBJECT_0 + count;
      if (g_wakes.load(std::memory_order_acquire) != wakes) continue;
    }
    auto now = Clock::now();
    // The time is checked after the objects, so a wait of 0 ms still makes one full attempt.
    if (ms != INFINITE && now >= deadline) {
      for (auto &o : objs) o->Unprobe();
      return WAIT_TIMEOUT;
    }
    if (poll) {
      // File locks won in this round are returned before the nap, or a failed wait for all would
      // block other processes. The nap is 2 ms, or less when the deadline is nearer.
      for (auto &o : objs) o->Unprobe();
      auto until = now + std::chrono::milliseconds(2);
      if (ms != INFINITE && deadline < until) until = deadline;
      WaitCondition().wait_until(lk, until);
    } else if (ms == INFINITE) {
      WaitCondition().wait(lk);
    } else {
      WaitCondition().wait_until(lk, deadline);
    }
  }
}

// Names are looked up across all four kinds, since an event and a mutex cannot share one. Null
// with wrongKind set means a clash; null without it means the name is free or none was given.
std::shared_ptr<Object> ExistingNamed(Kind k, LPCWSTR name, bool &wrongKind) {
  wrongKind = false;
  if (!name || !*name) return nullptr;
  std::u16string n(name);
  static const Kind kinds[] = {Kind::Event, Kind::Mutex, Kind::Semaphore, Kind::Mapping};
  for (Kind other : kinds) {
    if (auto o = FindNamed(other, n)) {
      if (other != k) {
        wrongKind = true;
        return nullptr;
      }
      return o;
    }
  }
  return nullptr;
}

}  // namespace

DWORD WaitForSingleObject(HANDLE h, DWORD ms) { return Wait(1, &h, false, ms, nullptr); }
DWORD WaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL) { return Wait(1, &h, false, ms, nullptr); }
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD ms) {
  return Wait(count, handles, waitAll, ms, nullptr);
}
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD ms, BOOL) {
  return Wait(count, handles, waitAll, ms, nullptr);
}

namespace qv {
// Whoever makes `ready` true must call WakeWaiters afterwards, because the condition is evaluated
// only when the loop comes round.
DWORD WaitForObjectsOr(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD ms,
                       const std::function<bool()> &ready) {
  return Wait(count, handles, waitAll, ms, &ready);
}
void WakeWaiters() {
  std::lock_guard lk(WaitLock());
  // Counted under the wait lock, so a waiter that is rechecking its condition either sees the new
  // number or is already asleep and gets the notification.
  g_wakes.fetch_add(1, std::memory_order_acq_rel);
  NotifyWaiters();
}
int RequestedThreadPriority() { return t_priority; }
EXECUTION_STATE RequestedExecutionState() { return g_executionState; }
}  // namespace qv

// Events ---------------------------------------------------------------------------------

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  bool wrongKind;
  if (auto o = ExistingNamed(Kind::Event, name, wrongKind)) {
    // An existing event is opened as it is: manualReset and initialState are ignored, and the last
    // error tells the caller so.
    SetLastError(ERROR_ALREADY_EXISTS);
    return Insert(o);
  }
  if (wrongKind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto ev = std::make_shared<EventObject>(manualReset != 0, initialState != 0);
  if (name && *name) AddNamed(Kind::Event, name, ev);
  SetLastError(ERROR_SUCCESS);
  return Insert(ev);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (auto o = FindNamed(Kind::Event, name)) return Insert(o);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

namespace {
// Runs the change and the notification under one hold of WaitLock, so no waiter can test the event
// between them and then sleep through the change.
template <class F>
BOOL WithEvent(HANDLE h, F f) {
  auto ev = LookupAs<EventObject>(h, Kind::Event);
  if (!ev) return FALSE;
  std::lock_guard lk(WaitLock());
  f(*ev);
  NotifyWaiters();
  return TRUE;
}
}  // namespace

BOOL SetEvent(HANDLE h) {
  return WithEvent(h, [](EventObject &e) { e.signaled = true; });
}
BOOL ResetEvent(HANDLE h) {
  return WithEvent(h, [](EventObject &e) { e.signaled = false; });
}
BOOL PulseEvent(HANDLE h) {
  // Waiters present at the call are not tracked; a pulse leaves the event reset.
  return WithEvent(h, [](EventObject &e) { e.signaled = false; });
}

// Mutexes --------------------------------------------------------------------------------

namespace {
// Opens the lock file of a named mutex and marks this process's presence. Sets
// `existed` when another process had it open.
// With `openOnly` the mutex must exist in another process: -1 with errno ENOENT when
// nobody has it open.
int OpenNamedMutexFile(const std::u16string &name, bool &existed, bool openOnly = false) {
  std::string dir = RuntimeFolder();
  if (dir.empty()) return -1;
  std::string path = dir + "/" + EscapeName(name) + ".mutex";
  // O_NOFOLLOW refuses a symbolic link as the last path part. O_CLOEXEC keeps the descriptor out
  // of started programs, where it would hold the locks after this process has ended.
  int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (openOnly ? 0 : O_CREAT), 0600);
  if (fd < 0) return -1;
  // The gate makes the presence test and the presence mark one step. Without it two processes
  // starting together could both find nobody and both believe they created the mutex.
  OfdLock(fd, F_WRLCK, 2, 1, true);
  // Presence locks are read locks and coexist; asking whether a write lock would conflict reveals
  // one held by another process.
  existed = OfdHeldByOther(fd, F_WRLCK, 0, 1);
  if (openOnly && !existed) {
    // Closing also frees the gate, as its lock belongs to this descriptor. errno is set afterwards
    // because close may change it.
    close(fd);
    errno = ENOENT;
    return -1;
  }
  // Presence is marked before the gate opens, so the next process through it is sure to see this
  // one.
  OfdLock(fd, F_RDLCK, 0, 1, true);
  OfdLock(fd, F_UNLCK, 2, 1, false);
  return fd;
}
}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  bool wrongKind;
  std::shared_ptr<MutexObject> m;
  bool existed = false;
  if (auto o = ExistingNamed(Kind::Mutex, name, wrongKind)) {
    m = std::static_pointer_cast<MutexObject>(o);
    existed = true;
  } else if (wrongKind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  } else {
    m = std::make_shared<MutexObject>();
    if (name && *name) {
      // `existed` becomes true when another process has the mutex open; the object made here is
      // then this process's view of the same mutex.
      m->fd = OpenNamedMutexFile(name, existed);
      if (m->fd < 0) {
        qv::SetLastErrorFromErrno();
        return nullptr;
      }
      AddNamed(Kind::Mutex, name, m);
    }
  }
  // An existing mutex is opened, not taken, as Windows does.
  HANDLE h = Insert(m);
  if (initialOwner && !existed) WaitForSingleObject(h, 0);
  // Set last, because the calls above may change the last error. Callers read ERROR_ALREADY_EXISTS
  // to learn that the handle refers to an older mutex and that initialOwner was not honoured.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (auto o = FindNamed(Kind::Mutex, name)) return Insert(o);
  // One that another process holds open.
  bool existed = false;
  auto m = std::make_shared<MutexObject>();
  m->fd = OpenNamedMutexFile(name, existed, true);
  if (m->fd < 0) {
    // ENOENT covers both a lock file that does not exist and one that no other process holds open.
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : qv::Win32FromErrno(errno));
    return nullptr;
  }
  AddNamed(Kind::Mutex, name, m);
  return Insert(m);
}

BOOL ReleaseMutex(HANDLE h) {
  auto m = LookupAs<MutexObject>(h, Kind::Mutex);
  if (!m) return FALSE;
  std::lock_guard lk(WaitLock());
  // Ownership is per thread: even another thread with a valid handle is refused.
  if (m->count == 0 || m->owner != GetCurrentThreadId()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  m->Release();
  NotifyWaiters();
  return TRUE;
}

// Semaphores -----------------------------------------------------------------------------

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCWSTR name) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool wrongKind;
  if (auto o = ExistingNamed(Kind::Semaphore, name, wrongKind)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return Insert(o);
  }
  if (wrongKind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto s = std::make_shared<SemaphoreObject>(initial, maximum);
  if (name && *name) AddNamed(Kind::Semaphore, name, s);
  SetLastError(ERROR_SUCCESS);
  return Insert(s);
}

BOOL ReleaseSemaphore(HANDLE h, LONG count, LPLONG previous) {
  auto s = LookupAs<SemaphoreObject>(h, Kind::Semaphore);
  if (!s) return FALSE;
  std::lock_guard lk(WaitLock());
  // Compared by subtraction, since adding first could overflow. With maximum 10 and count 8,
  // releasing 3 is refused as more than 2, and the count stays 8.
  if (count <= 0 || count > s->maximum - s->count) {
    SetLastError(count <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previous) *previous = s->count;
  s->count += count;
  NotifyWaiters();
  return TRUE;
}

// Threads --------------------------------------------------------------------------------

namespace {
// Carries the code of ExitThread up to the thread's entry in CreateThread, so destructors on the
// stack run. A start routine that catches everything would stop it on the way.
struct ThreadExit {
  DWORD code;
};
// Set only in threads begun by CreateThread; the object outlives its use because the thread's
// closure holds a shared pointer to it.
thread_local ThreadObject *t_self = nullptr;
}  // namespace

DWORD GetCurrentThreadId() {
  // The kernel's thread id, fetched once per thread. SetThreadPriority relies on this being the
  // number that setpriority understands.
  thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
// A constant that stands for whichever thread uses it. Functions taking a thread handle compare
// with it before they look up an object.
HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<ThreadObject>();
  t->suspended = (flags & CREATE_SUSPENDED) != 0;
  bool started = false;
  try {
    std::thread th([t, start, param, &started] {
      std::unique_lock lk(WaitLock());
      t->tid = GetCurrentThreadId();
      // The reference to the creator's local is valid here: CreateThread cannot return before it
      // sees `started`, and the thread does not touch it again.
      started = true;
      NotifyWaiters();
      while (t->suspended) WaitCondition().wait(lk);
      // The lock must be free while the start routine runs, or no other thread could wait or
      // signal.
      lk.unlock();
      t_self = t.get();
      DWORD code;
      try {
        code = start(param);
      } catch (const ThreadExit &e) {
        code = e.code;
      }
      lk.lock();
      // Code and flag change under one lock, so a waiter released by `done` finds the final exit
      // code.
      t->exitCode = code;
      t->done = true;
      NotifyWaiters();
    });
    // Nobody joins the thread; its end is observed through the handle, and the shared object lives
    // until both thread and handles have let go.
    th.detach();
  } catch (const std::system_error &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock lk(WaitLock());
    while (!started) WaitCondition().wait(lk);
  }
  // Waiting for `started` guarantees that the id is known here, also for a thread created
  // suspended.
  if (threadId) *threadId = t->tid;
  return Insert(t);
}

DWORD ResumeThread(HANDLE h) {
  auto t = LookupAs<ThreadObject>(h, Kind::Thread);
  if (!t) return static_cast<DWORD>(-1);
  std::lock_guard lk(WaitLock());
  // Suspension is a flag, not a counter: the result is 1 or 0, and one call is enough to let the
  // thread run.
  DWORD prev = t->suspended ? 1 : 0;
  t->suspended = false;
  NotifyWaiters();
  return prev;
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD code) {
  auto t = LookupAs<ThreadObject>(h, Kind::Thread);
  if (!t || !code) return FALSE;
  std::lock_guard lk(WaitLock());
  *code = t->done ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

void ExitThread(DWORD code) {
  if (t_self) throw ThreadExit{code};
  // Threads not begun by CreateThread have no handler for the exception, so they end directly and
  // the code is not recorded.
  pthread_exit(nullptr);
}

DWORD GetThreadId(HANDLE h) {
  if (h == GetCurrentThread()) return GetCurrentThreadId();
  auto t = LookupAs<ThreadObject>(h, Kind::Thread);
  return t ? t->tid : 0;
}

BOOL GetExitCodeProcess(HANDLE h, LPDWORD code) {
  // Only the pseudo-handle of this process is answered, and a process that can ask is still
  // running.
  if (h == GetCurrentProcess() && code) {
    *code = STILL_ACTIVE;
    return TRUE;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL SetThreadPriority(HANDLE h, int priority) {
  DWORD tid;
  if (h == GetCurrentThread()) {
    tid = GetCurrentThreadId();
    t_priority = priority;
  } else {
    auto t = LookupAs<ThreadObject>(h, Kind::Thread);
    if (!t) return FALSE;
    t->priority = priority;
    tid = t->tid;
  }
  // Lowering always works; raising needs rights the user may not have, and is skipped
  // quietly then.
  int nice = priority <= THREAD_PRIORITY_IDLE            ? 19
             : priority >= THREAD_PRIORITY_TIME_CRITICAL ? -10
                                                         : -priority * 2;
  // Linux applies this to the single thread with that id. A higher priority means a lower nice
  // value: priority 2 gives -4 and -2 gives 4, while the two extremes are fixed at 19 and -10.
  setpriority(PRIO_PROCESS, tid, nice);
  return TRUE;
}

int GetThreadPriority(HANDLE h) {
  if (h == GetCurrentThread()) return t_priority;
  auto t = LookupAs<ThreadObject>(h, Kind::Thread);
  return t ? t->priority : THREAD_PRIORITY_ERROR_RETURN;
}

namespace {
// The class last asked for; GetPriorityClass returns it even when the system refused the nice
// value.
DWORD g_priorityClass = NORMAL_PRIORITY_CLASS;
}
BOOL SetPriorityClass(HANDLE, DWORD cls) {
  g_priorityClass = cls;
  int nice = 0;
  switch (cls) {
    case IDLE_PRIORITY_CLASS:
      nice = 19;
      break;
    case BELOW_NORMAL_PRIORITY_CLASS:
      nice = 5;
      break;
    case ABOVE_NORMAL_PRIORITY_CLASS:
      nice = -5;
      break;
    case HIGH_PRIORITY_CLASS:
      nice = -10;
      break;
    case REALTIME_PRIORITY_CLASS:
      nice = -20;
      break;
    default:
      nice = 0;
  }
  setpriority(PRIO_PROCESS, 0, nice);  // best effort
  return TRUE;
}
DWORD GetPriorityClass(HANDLE) { return g_priorityClass; }

void Sleep(DWORD ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  if (ms == INFINITE) {
    // pause returns after each handled signal, so only the loop makes the sleep endless.
    for (;;) pause();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
DWORD SleepEx(DWORD ms, BOOL) {
  Sleep(ms);
  return 0;
}
BOOL SwitchToThread() { return sched_yield() == 0; }

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
  // The flags are only recorded here, in one variable for the whole process;
  // RequestedExecutionState hands them out.
  EXECUTION_STATE prev = g_executionState;
  g_executionState = flags;
  return prev;
}

// Owner-checked mutex ---------------------------------------------------------------------

namespace qv {
void OwnerCheckedMutex::lock() {
  DWORD me = GetCurrentThreadId();
  // Throws where a plain mutex would hang on itself. Relaxed order is enough: only this thread
  // ever stores its own id, so an outdated value can only mean "not mine".
  if (owner_.load(std::memory_order_relaxed) == me) throw improper_lock();
  pthread_mutex_lock(&mutex_);
  owner_.store(me, std::memory_order_relaxed);
}
bool OwnerCheckedMutex::try_lock() {
  DWORD me = GetCurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) == me) throw improper_lock();
  // A failed attempt leaves owner_ alone, since it names the thread that has the mutex.
  if (pthread_mutex_trylock(&mutex_) != 0) return false;
  owner_.store(me, std::memory_order_relaxed);
  return true;
}
void OwnerCheckedMutex::unlock() {
  // Cleared before the unlock; afterwards the store could erase the id of the next owner.
  owner_.store(0, std::memory_order_relaxed);
  pthread_mutex_unlock(&mutex_);
}
bool OwnerCheckedMutex::owned_by_this_thread() const {
  return owner_.load(std::memory_order_relaxed) == GetCurrentThreadId();
}
}  // namespace qv
