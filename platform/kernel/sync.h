// Locks, events, mutexes, semaphores, waits, interlocked operations, one-time
// initialisation and threads.
#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <stdexcept>

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"
#include "platform/kernel/handle.h"

// Critical sections are re-entrant. The fields after SpinCount are private.
struct CRITICAL_SECTION {
  void *DebugInfo;
  LONG LockCount;       // times entered by the owner, 0 when free
  LONG RecursionCount;  // same as LockCount
  HANDLE OwningThread;  // owner's thread id as a handle value, null when free
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
  pthread_mutex_t Mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION *;
using PCRITICAL_SECTION = CRITICAL_SECTION *;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD flags);
DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Slim reader/writer locks and condition variables, zero-initialised.
struct SRWLOCK {
  PVOID Ptr;
};
using PSRWLOCK = SRWLOCK *;
#define SRWLOCK_INIT \
  { nullptr }
void InitializeSRWLock(PSRWLOCK lock);
void AcquireSRWLockExclusive(PSRWLOCK lock);
void ReleaseSRWLockExclusive(PSRWLOCK lock);
void AcquireSRWLockShared(PSRWLOCK lock);
void ReleaseSRWLockShared(PSRWLOCK lock);
BOOLEAN TryAcquireSRWLockExclusive(PSRWLOCK lock);
BOOLEAN TryAcquireSRWLockShared(PSRWLOCK lock);

struct CONDITION_VARIABLE {
  PVOID Ptr;
};
using PCONDITION_VARIABLE = CONDITION_VARIABLE *;
#define CONDITION_VARIABLE_INIT \
  { nullptr }
inline constexpr ULONG CONDITION_VARIABLE_LOCKMODE_SHARED = 0x1;
void InitializeConditionVariable(PCONDITION_VARIABLE cv);
void WakeConditionVariable(PCONDITION_VARIABLE cv);
void WakeAllConditionVariable(PCONDITION_VARIABLE cv);
// FALSE with ERROR_TIMEOUT when the time ran out.
BOOL SleepConditionVariableCS(PCONDITION_VARIABLE cv, PCRITICAL_SECTION cs, DWORD ms);
BOOL SleepConditionVariableSRW(PCONDITION_VARIABLE cv, PSRWLOCK lock, DWORD ms, ULONG flags);

// One-time initialisation.
struct INIT_ONCE {
  PVOID Ptr;
};
using PINIT_ONCE = INIT_ONCE *;
using LPINIT_ONCE = INIT_ONCE *;
#define INIT_ONCE_STATIC_INIT \
  { nullptr }
using PINIT_ONCE_FN = BOOL (*)(PINIT_ONCE once, PVOID param, PVOID *context);
void InitOnceInitialize(PINIT_ONCE once);
// Runs `fn` once; other callers wait for it. A failed run (FALSE) lets the next caller
// try again. The context keeps its upper bits (the two lowest are the state).
inline constexpr DWORD INIT_ONCE_CTX_RESERVED_BITS = 2;
BOOL InitOnceExecuteOnce(PINIT_ONCE once, PINIT_ONCE_FN fn, PVOID param, LPVOID *context);

// Waits.
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x80;
inline constexpr DWORD WAIT_IO_COMPLETION = 0xC0;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// WAIT_TIMEOUT (258) is in the base table. Timeouts are in real time.
DWORD WaitForSingleObject(HANDLE h, DWORD ms);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD ms);
DWORD WaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL alertable);
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD ms,
                               BOOL alertable);

// Events. Names are shared within the process.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL m, BOOL i, LPCWSTR n) {
  return CreateEventW(sa, m, i, n);
}
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;
HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL SetEvent(HANDLE h);
BOOL ResetEvent(HANDLE h);
BOOL PulseEvent(HANDLE h);

// Mutexes. Named mutexes are shared with other processes through lock files in the
// user's runtime folder; a second CreateMutexW of a name reports ERROR_ALREADY_EXISTS.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES sa, BOOL o, LPCWSTR n) {
  return CreateMutexW(sa, o, n);
}
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x1F0001;
HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
// ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE h);

// Semaphores. Names are shared within the process.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG initial, LONG maximum, LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE h, LONG count, LPLONG previous);

// Interlocked operations return the new value (Exchange and CompareExchange the old one).
inline LONG InterlockedIncrement(volatile LONG *p) {
  return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(volatile LONG *p) {
  return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(volatile LONG *p, LONG v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(volatile LONG *p, LONG v) {
  return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedAdd(volatile LONG *p, LONG v) {
  return __atomic_add_fetch(p, v, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG *p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONGLONG InterlockedIncrement64(volatile LONGLONG *p) {
  return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(volatile LONGLONG *p) {
  return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchangeAdd64(volatile LONGLONG *p, LONGLONG v) {
  return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(volatile LONGLONG *p, LONGLONG exchange,
                                             LONGLONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline SHORT InterlockedIncrement16(volatile SHORT *p) {
  return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline SHORT InterlockedDecrement16(volatile SHORT *p) {
  return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);
}
inline SHORT InterlockedExchangeAdd16(volatile SHORT *p, SHORT v) {
  return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedExchangePointer(PVOID volatile *p, PVOID v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile *p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// Threads.
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID param);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;
inline constexpr DWORD CREATE_SUSPENDED = 0x4;
inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
inline constexpr DWORD IDLE_PRIORITY_CLASS = 0x40;
inline constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
inline constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
inline constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD code);
[[noreturn]] void ExitThread(DWORD code);
DWORD GetThreadId(HANDLE thread);
// The kernel thread id (gettid) and process id.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Pseudo-handles, valid without closing.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();
// Best effort: the request is recorded and tried, and never fails for lack of rights.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
DWORD GetPriorityClass(HANDLE process);
void Sleep(DWORD ms);
DWORD SleepEx(DWORD ms, BOOL alertable);
BOOL SwitchToThread();
BOOL GetExitCodeProcess(HANDLE process, LPDWORD code);

// Power requests: recorded only.
using EXECUTION_STATE = DWORD;
inline constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x1;
inline constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x2;
inline constexpr EXECUTION_STATE ES_AWAYMODE_REQUIRED = 0x40;
inline constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000;
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

namespace qv {

// Raised by OwnerCheckedMutex when its owner locks it again.
class improper_lock : public std::logic_error {
 public:
  improper_lock() : std::logic_error("improper lock: the owner locked the mutex again") {}
};

// A non-recursive mutex that raises improper_lock when the thread that holds it locks
// it a second time, in place of deadlocking.
class OwnerCheckedMutex {
 public:
  OwnerCheckedMutex() = default;
  OwnerCheckedMutex(const OwnerCheckedMutex &) = delete;
  OwnerCheckedMutex &operator=(const OwnerCheckedMutex &) = delete;
  void lock();
  bool try_lock();
  void unlock();
  bool owned_by_this_thread() const;

  class scoped_lock {
   public:
    scoped_lock() = default;
    explicit scoped_lock(OwnerCheckedMutex &m) { acquire(m); }
    ~scoped_lock() { release(); }
    scoped_lock(const scoped_lock &) = delete;
    scoped_lock &operator=(const scoped_lock &) = delete;
    void acquire(OwnerCheckedMutex &m) {
      m.lock();
      m_ = &m;
    }
    bool try_acquire(OwnerCheckedMutex &m) {
      if (!m.try_lock()) return false;
      m_ = &m;
      return true;
    }
    void release() {
      if (m_) m_->unlock();
      m_ = nullptr;
    }

   private:
    OwnerCheckedMutex *m_ = nullptr;
  };

 private:
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  std::atomic<DWORD> owner_{0};
};

// WaitForMultipleObjects with one more condition, for message-queue waits
// (MsgWaitForMultipleObjects): the handles are checked first, then `ready`, which runs
// without any kernel lock held; when it is true the wait returns WAIT_OBJECT_0 + count.
// Whoever makes `ready` true calls WakeWaiters afterwards. Null `ready` behaves as the
// plain wait.
DWORD WaitForObjectsOr(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD ms,
                       const std::function<bool()> &ready);
// Wakes waiters so that they check their `ready` conditions again; no wake is lost
// between a waiter's check and its sleep.
void WakeWaiters();

// The last priority SetThreadPriority accepted for the calling thread.
int RequestedThreadPriority();
// The last state SetThreadExecutionState recorded.
EXECUTION_STATE RequestedExecutionState();

}  // namespace qv
