/*
 * Exercises the Win32-style locks, events, waits, threads and last error on threads of one
 * process, and a named mutex between two. Many tests put an object in a known state and then probe
 * it with a zero timeout, so the result shows that state at once; the timeouts of 5000 and 10000
 * ms only bound a hang. Where ownership matters, the probe runs on a second thread. The
 * cross-process test starts NamedMutexChild as its own process, and the two keep step through the
 * files "held" and "release" in a shared temporary directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/kernel_env.h"

TEST(CriticalSection, ReentrantAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSectionAndSpinCount(&cs, 4000);
  EnterCriticalSection(&cs);
  // Entering again on the owning thread must not block. It raises the depth to 2, so two leaves
  // are needed before another thread can get in.
  EnterCriticalSection(&cs);
  EXPECT_EQ(cs.RecursionCount, 2);
  // Starts true, so the check below proves that the try ran and failed. It runs on another thread
  // because the owner's own try would succeed by recursion.
  std::atomic<bool> got{true};
  std::thread([&] { got = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(got);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    got = TryEnterCriticalSection(&cs);
    if (got) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(got);
  // Counting under contention.
  int counter = 0;
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&cs);
        // A plain int, so only the critical section keeps increments from being lost: 4 threads
        // times 10000 make 40000.
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  for (auto &t : ts) t.join();
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&cs);
}

TEST(Events, AutoAndManualReset) {
  // The second argument chooses manual reset and the third the initial state: autoEv starts unset,
  // manual starts set.
  HANDLE autoEv = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
  SetEvent(autoEv);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);  // consumed
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  // Another thread's SetEvent wakes a waiter.
  std::thread t([&] {
    Sleep(20);
    SetEvent(autoEv);
  });
  // If the event is set before this wait begins, it stays set until a wait consumes it, so the
  // order of the two threads does not matter.
  EXPECT_EQ(WaitForSingleObject(autoEv, 5000), WAIT_OBJECT_0);
  t.join();

  HANDLE both[2] = {autoEv, manual};
  SetEvent(manual);
  // The wait above consumed autoEv, so wait-any reports manual, at index 1.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(autoEv);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  // The successful wait-all consumed the auto-reset event too.
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x12345678), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // A named event opens the same object.
  HANDLE named = CreateEventW(nullptr, TRUE, FALSE, u"QvTestEvent");
  HANDLE again = CreateEventW(nullptr, TRUE, FALSE, u"QvTestEvent");
  // Read straight after the create, before another call can change it. The second handle is valid
  // all the same, and setting it satisfies a wait on the first.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  SetEvent(again);
  EXPECT_EQ(WaitForSingleObject(named, 0), WAIT_OBJECT_0);
  for (HANDLE h : {autoEv, manual, named, again}) CloseHandle(h);
}

TEST(Waits, ReadyConditionWakesTheWait) {
  std::atomic<bool> flag{false};
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread t([&] {
    Sleep(10);
    // Stored before the wake, so that a waiter testing its condition again on the wake finds it
    // true.
    flag = true;
    qv::WakeWaiters();
  });
  // The condition counts as one more entry after the handles: with one handle, unset here, its
  // result is WAIT_OBJECT_0 + 1.
  EXPECT_EQ(qv::WaitForObjectsOr(1, &ev, FALSE, 5000, [&] { return flag.load(); }),
            WAIT_OBJECT_0 + 1);
  t.join();
  // Signalled handles come before the condition.
  SetEvent(ev);
  EXPECT_EQ(qv::WaitForObjectsOr(1, &ev, FALSE, 0, [] { return true; }), WAIT_OBJECT_0);
  CloseHandle(ev);
}

// The condition takes queueLock, and the poster calls WakeWaiters while holding it. A wait that
// kept an internal lock across the condition, and needed that lock in WakeWaiters, could deadlock
// here. One that left a gap between testing the condition and sleeping could miss a post and time
// out.
TEST(Waits, ConditionWithItsOwnLockLosesNoWake) {
  // A queue whose lock is held while waking, as a message queue's post does.
  std::mutex queueLock;
  int queued = 0;
  std::thread poster([&] {
    for (int i = 0; i < 300; ++i) {
      std::lock_guard lk(queueLock);
      ++queued;
      qv::WakeWaiters();
    }
  });
  int taken = 0;
  // Each round takes all that is queued so far, so one wake may serve several posts: if three
  // arrive before the first round ends, taken goes from 0 to 3.
  while (taken < 300) {
    // With no handles the condition itself is index 0.
    DWORD r = qv::WaitForObjectsOr(0, nullptr, FALSE, 10000, [&] {
      std::lock_guard lk(queueLock);
      return queued > taken;
    });
    ASSERT_EQ(r, WAIT_OBJECT_0);
    std::lock_guard lk(queueLock);
    taken = queued;
  }
  poster.join();
}

TEST(Mutexes, OwnershipAndRecursion) {
  // TRUE makes this thread the owner at once. With the wait below it holds the mutex twice, so two
  // releases succeed and the third fails.
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursive for the owner
  DWORD other = 0;
  std::thread([&] {
    other = WaitForSingleObject(m, 0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  std::thread([&] {
    other = WaitForSingleObject(m, 0);
    // Released before the thread ends, so the mutex is not left abandoned.
    ReleaseMutex(m);
  }).join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  CloseHandle(m);
}

TEST(Semaphores, CountAndLimit) {
  // Starts at 1 with a limit of 2. One wait brings it to 0, releasing 2 fills it and reports the
  // previous count 0, and one more release would make 3 and is refused.
  HANDLE s = CreateSemaphoreW(nullptr, 1, 2, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  LONG prev = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &prev));
  EXPECT_EQ(prev, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  CloseHandle(s);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
}

namespace {
// Writes its own thread id through p, which must point to a DWORD that outlives the thread, and
// returns 42 as the exit code.
DWORD ThreadMain(LPVOID p) {
  *static_cast<DWORD *>(p) = GetCurrentThreadId();
  return 42;
}
DWORD ExitingThread(LPVOID) { ExitThread(7); }
}  // namespace

TEST(Threads, CreateWaitExitCodeAndIds) {
  DWORD seen = 0, tid = 0;
  HANDLE t = CreateThread(nullptr, 0, ThreadMain, &seen, CREATE_SUSPENDED, &tid);
  ASSERT_NE(t, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);  // still suspended
  // The result is the suspend count before the call: 1 means the thread was suspended once and now
  // runs.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  // The other thread wrote seen. Reading it is sound because the wait above returned only once
  // that thread had ended.
  EXPECT_EQ(seen, tid);
  EXPECT_NE(tid, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(t), tid);
  CloseHandle(t);

  t = CreateThread(nullptr, 0, ExitingThread, nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 7u);
  CloseHandle(t);

  // Priorities are best effort and never fail.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS));
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS));
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));
}

TEST(OneTimeInit, RunsOnceAndRetriesAfterFailure) {
  static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  // The lambda has no captures, so that it converts to a plain function pointer; it can reach runs
  // and fail only because they are static.
  static std::atomic<int> runs{0};
  static bool fail = true;
  auto fn = [](PINIT_ONCE, PVOID, PVOID *ctx) -> BOOL {
    ++runs;
    if (fail) return FALSE;
    *ctx = reinterpret_cast<PVOID>(static_cast<uintptr_t>(0x550));
    return TRUE;
  };
  // A callback that returns FALSE leaves once uninitialised, so a later call runs it again.
  EXPECT_FALSE(InitOnceExecuteOnce(&once, fn, nullptr, nullptr));
  fail = false;
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      void *ctx = nullptr;
      // Eight threads race, but one callback serves them all and each gets its context. With the
      // failed run before, runs ends at 2. Win32 reserves the two low bits of a context, which
      // 0x550 leaves clear.
      EXPECT_TRUE(InitOnceExecuteOnce(&once, fn, nullptr, &ctx));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx), 0x550u);
    });
  for (auto &t : ts) t.join();
  EXPECT_EQ(runs.load(), 2);
}

TEST(Locks, OwnerCheckedMutexRaisesOnSecondLockByOwner) {
  qv::OwnerCheckedMutex m;
  {
    qv::OwnerCheckedMutex::scoped_lock lock(m);
    EXPECT_TRUE(m.owned_by_this_thread());
    // The owner gets an exception instead of a deadlock and still holds the mutex, as the refused
    // try_lock from another thread shows.
    EXPECT_THROW(m.lock(), qv::improper_lock);
    bool other = true;
    std::thread([&] { other = m.try_lock(); }).join();
    EXPECT_FALSE(other);
  }
  EXPECT_FALSE(m.owned_by_this_thread());
  EXPECT_TRUE(m.try_lock());
  m.unlock();
}

TEST(Locks, SrwLockAndConditionVariable) {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE cv = CONDITION_VARIABLE_INIT;
  AcquireSRWLockShared(&lock);
  EXPECT_TRUE(TryAcquireSRWLockShared(&lock));
  // Shared holds exclude an exclusive one even on the same thread, so both must be released before
  // the exclusive acquires below.
  EXPECT_FALSE(TryAcquireSRWLockExclusive(&lock));
  ReleaseSRWLockShared(&lock);
  ReleaseSRWLockShared(&lock);
  bool ready = false;
  std::thread t([&] {
    AcquireSRWLockExclusive(&lock);
    // Set under the lock the waiter holds while testing it. Either the waiter sees true, or it is
    // already asleep when the wake comes, so waking after the release loses nothing.
    ready = true;
    ReleaseSRWLockExclusive(&lock);
    WakeAllConditionVariable(&cv);
  });
  AcquireSRWLockExclusive(&lock);
  while (!ready) ASSERT_TRUE(SleepConditionVariableSRW(&cv, &lock, 5000, 0));
  ReleaseSRWLockExclusive(&lock);
  t.join();
  AcquireSRWLockExclusive(&lock);
  // Nothing wakes cv now, so the sleep times out. The lock is held again even then and still has
  // to be released.
  EXPECT_FALSE(SleepConditionVariableSRW(&cv, &lock, 1, 0));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  ReleaseSRWLockExclusive(&lock);

  // A critical section entered twice is released fully while sleeping.
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  bool entered = false;
  std::thread t2([&] {
    // This thread gets in only if the sleeper gives up both levels; with one level kept, the sleep
    // would time out.
    EnterCriticalSection(&cs);
    entered = true;
    LeaveCriticalSection(&cs);
    WakeConditionVariable(&cv);
  });
  while (!entered) ASSERT_TRUE(SleepConditionVariableCS(&cv, &cs, 5000));
  EXPECT_EQ(cs.RecursionCount, 2);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  t2.join();
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnNewValues) {
  volatile LONG v = 0;
  EXPECT_EQ(InterlockedIncrement(&v), 1);
  EXPECT_EQ(InterlockedDecrement(&v), 0);
  // Returns the value before the exchange, 0, whereas the two calls above return the new one.
  EXPECT_EQ(InterlockedCompareExchange(&v, 5, 0), 0);
  EXPECT_EQ(v, 5);
  volatile SHORT s = 0x7FFF;
  // The increment wraps: 0x7FFF + 1 is 0x8000, which is -32768 as a SHORT.
  EXPECT_EQ(InterlockedIncrement16(&s), static_cast<SHORT>(0x8000));
}

// Child side: takes the named mutex, signals, and holds it until told to let go.
TEST(NamedMutexChild, DISABLED_HoldUntilReleased) {
  // The parent must set QV_TEST_DIR, since a string cannot be built from a null pointer. The
  // DISABLED_ prefix keeps an ordinary run from executing this test.
  std::string dir = getenv("QV_TEST_DIR");
  // Only names that some process holds open can be opened.
  EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"QvKernelTestNobodysMutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"QvKernelTestCrossMutex");
  ASSERT_NE(opened, nullptr);
  CloseHandle(opened);
  HANDLE m = CreateMutexW(nullptr, FALSE, u"QvKernelTestCrossMutex");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // the parent made it
  ASSERT_EQ(WaitForSingleObject(m, 10000), WAIT_OBJECT_0);
  // Touched only once the mutex is held, because the parent takes the file as proof of that.
  qv::testing::TouchFile(dir + "/held");
  ASSERT_TRUE(qv::testing::WaitForFile(dir + "/release"));
  ReleaseMutex(m);
  CloseHandle(m);
}

TEST(Mutexes, NamedMutexExcludesAnotherProcess) {
  qv::testing::ScopedKernelFolders folders;
  qv::testing::ScopedTempDir dir;
  HANDLE m = CreateMutexW(nullptr, FALSE, u"QvKernelTestCrossMutex");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  auto env = folders.Environment();
  env.push_back("QV_TEST_DIR=" + dir.path());
  // Held here: the child waits.
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  int child = qv::testing::StartChildTest("NamedMutexChild.DISABLED_HoldUntilReleased", env);
  // Gives the child time to reach its wait. A slower child makes the next check weaker but cannot
  // make it fail.
  Sleep(100);
  EXPECT_FALSE(qv::testing::WaitForFile(dir.File("held"), 1));
  ReleaseMutex(m);
  // Now the child takes it, and we cannot.
  ASSERT_TRUE(qv::testing::WaitForFile(dir.File("held")));
  EXPECT_EQ(WaitForSingleObject(m, 50), WAIT_TIMEOUT);
  qv::testing::TouchFile(dir.File("release"));
  EXPECT_EQ(WaitForSingleObject(m, 10000), WAIT_OBJECT_0);
  ReleaseMutex(m);
  // Carries a failure of the child's own expectations into this test.
  EXPECT_EQ(qv::testing::WaitChild(child), 0);
  CloseHandle(m);
}

TEST(Mutexes, LockFolderMustBeTheUsersOwn) {
  qv::testing::ScopedKernelFolders folders;
  qv::testing::ScopedTempDir elsewhere;
  // A link put where the lock folder goes is not followed.
  std::string runtime = getenv("XDG_RUNTIME_DIR");
  // The result is not checked: if the folder is missing, the symlink assertion fails.
  mkdir(runtime.c_str(), 0700);
  ASSERT_EQ(symlink(elsewhere.path().c_str(), (runtime + "/quorvane").c_str()), 0);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"QvKernelTestLinkedMutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  unlink((runtime + "/quorvane").c_str());
  // A folder of our own with loose permissions is tightened and used.
  ASSERT_EQ(mkdir((runtime + "/quorvane").c_str(), 0755), 0);
  // The umask cuts the mode given to mkdir, so that 0755 under umask 077 becomes 0700; chmod makes
  // sure the folder really starts out loose.
  chmod((runtime + "/quorvane").c_str(), 0755);
  HANDLE m = CreateMutexW(nullptr, FALSE, u"QvKernelTestLinkedMutex");
  ASSERT_NE(m, nullptr);
  struct stat st;
  ASSERT_EQ(stat((runtime + "/quorvane").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  CloseHandle(m);
}

TEST(LastError, IsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // Starts at 1, so the 0 expected below must have been read on the new thread.
  DWORD other = 1;
  std::thread([&] {
    other = GetLastError();
    SetLastError(ERROR_DISK_FULL);
  }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}
