// ZEL::InterThreadNotifier: carries two values from any thread to the thread that made the
// notifier, through a hidden window of its own; that thread's message loop calls Notify.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/win/types.h"
#include "utility/text/zelstring.h"

namespace ZEL {

class ZELInterThreadNotifierImpl;

class ZELInterThreadNotifierStableInterface {
 public:
  virtual int64_t Notify(uint64_t first, int64_t second) = 0;
  virtual ~ZELInterThreadNotifierStableInterface() = default;
};

class InterThreadNotifier : public ZELInterThreadNotifierStableInterface {
 public:
  static constexpr UINT kNotifyMessage = 0x0400 + 1;  // WM_USER+1
  static constexpr UINT kCloseMessage = 0x0400 + 2;   // WM_USER+2

  // Makes the hidden window on the calling thread, which must run a message loop.
  InterThreadNotifier();
  // Destroys the window on its own thread (waiting for it), then frees the window object.
  // On another thread, the owning thread must be processing messages and no notification
  // may still be pending: the subclass is already gone when this runs.
  ~InterThreadNotifier() override;
  InterThreadNotifier(const InterThreadNotifier &) = delete;
  InterThreadNotifier &operator=(const InterThreadNotifier &) = delete;

  // Posts the two values and returns at once; any thread may call it. The values carry no
  // ownership.
  void PostNotify(uint64_t first, int64_t second);
  // Posts a copy of the text: Notify receives the address of the copy's NUL-terminated
  // characters as its second value, valid until Notify returns.
  void PostNotifyText(uint64_t first, const ZEL::String &text);

  HWND Window() const;

 private:
  ZELInterThreadNotifierImpl *m_window = nullptr;
};

// The hidden window: WM_USER+1 calls the owner's Notify, WM_USER+2 destroys the window;
// everything else goes to the default window procedure.
class ZELInterThreadNotifierImpl {
 public:
  explicit ZELInterThreadNotifierImpl(InterThreadNotifier *owner) : m_owner(owner) {}
  virtual ~ZELInterThreadNotifierImpl();
  ZELInterThreadNotifierImpl(const ZELInterThreadNotifierImpl &) = delete;
  ZELInterThreadNotifierImpl &operator=(const ZELInterThreadNotifierImpl &) = delete;

  // A WS_POPUP window without WS_VISIBLE, no parent, title or menu.
  HWND Create();
  // The message map: true when handled, with its result.
  virtual BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    LRESULT &result, DWORD mapId = 0);
  virtual void OnFinalMessage(HWND) {}

  HWND m_hWnd = nullptr;

  // Keeps a copy of text for a posted notification; returns its characters.
  const WCHAR *KeepText(const ZEL::String &text);
  // Frees the copy whose characters are at p, if there is one.
  void ReleaseText(const WCHAR *p);
  size_t PendingTexts();

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  InterThreadNotifier *m_owner;
  std::mutex m_textLock;
  std::map<const WCHAR *, ZEL::String> m_texts;
};

}  // namespace ZEL
