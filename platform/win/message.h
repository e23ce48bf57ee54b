// Messages, queues and timers. Each thread has its own queue; a window belongs to the
// thread that created it.
#pragma once

#include "platform/kernel/sync.h"
#include "platform/win/types.h"

// Declares the calls that send, post, wait for, retrieve and dispatch window messages, along with
// timers. A thread usually loops over GetMessageW, TranslateMessage and DispatchMessageW until
// WM_QUIT makes GetMessageW return FALSE. Sends wait for the receiver's result, while posts and
// notifications to other threads return without one. The names without the W suffix forward their
// arguments unchanged.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns 0 on failure and leaves *result alone; the procedure's own result comes back through
// result, which may be null.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, PDWORD_PTR result);
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Returns -1 on a bad argument, so test for that apart from FALSE.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
// Does not wait for a message; a null msg is allowed when only the answer matters.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL WaitMessage();
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD timeoutMs,
                                DWORD wakeMask);
// A result of WAIT_OBJECT_0 + count means the queue has work, not one of the handles.
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE *handles, DWORD timeoutMs,
                                  DWORD wakeMask, DWORD flags);
BOOL TranslateMessage(const MSG *msg);
LRESULT DispatchMessageW(const MSG *msg);
BOOL InSendMessage();
DWORD InSendMessageEx(LPVOID reserved);
BOOL ReplyMessage(LRESULT result);
LONG GetMessageTime();
DWORD GetMessagePos();
LPARAM GetMessageExtraInfo();
DWORD GetQueueStatus(UINT flags);
BOOL GetInputState();

// Timers. With a window the id is the caller's; without one a new id is returned.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// The tolerance is ignored, and the timer behaves as one from SetTimer.
UINT_PTR SetCoalescableTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc,
                             ULONG tolerance);

// Plain names used by the system's code.
inline LRESULT SendMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageW(h, m, w, l); }
inline LRESULT SendMessageTimeout(HWND h, UINT m, WPARAM w, LPARAM l, UINT f, UINT t,
                                  PDWORD_PTR r) {
  return SendMessageTimeoutW(h, m, w, l, f, t, r);
}
inline BOOL SendNotifyMessage(HWND h, UINT m, WPARAM w, LPARAM l) {
  return SendNotifyMessageW(h, m, w, l);
}
inline BOOL PostMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessageW(h, m, w, l); }
inline BOOL PostThreadMessage(DWORD t, UINT m, WPARAM w, LPARAM l) {
  return PostThreadMessageW(t, m, w, l);
}
inline BOOL GetMessage(LPMSG m, HWND h, UINT a, UINT b) { return GetMessageW(m, h, a, b); }
inline BOOL PeekMessage(LPMSG m, HWND h, UINT a, UINT b, UINT r) {
  return PeekMessageW(m, h, a, b, r);
}
inline LRESULT DispatchMessage(const MSG *m) { return DispatchMessageW(m); }
