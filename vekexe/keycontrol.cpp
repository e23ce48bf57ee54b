/*
 * A thread keyboard hook turns key presses into an AccelKey supplied by the creator of the control
 * and mirrors its name in an edit box. Gaining the focus installs the hook; losing it removes it.
 * In between, the hook procedure samples the held modifiers, lets ApplyKeyEvent change the
 * combination and refreshes the text when a change is reported. Hook and control meet through two
 * globals, so one control at a time receives keys.
 */
#include "vekexe/keycontrol.h"

#include "framework/commands/shortcuttext.h"
#include "platform/controls/stdctrl.h"
#include "platform/kernel/sync.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/messages.h"

namespace {

constexpr int32_t kVirtKey = 0x01, kShift = 0x04, kControl = 0x08, kAlt = 0x10;
constexpr unsigned kTab = 9, kBackspace = 8, kEnter = 13, kCapsLock = 20, kEscape = 27, kHome = 36,
                   kDelete = 46, kNumLock = 144, kShiftKey = 16, kCtrlKey = 17, kAltKey = 18;

KeyControl *g_current = nullptr;
HHOOK g_hook = nullptr;

void RemoveHook() {
  if (g_hook) ::UnhookWindowsHookEx(g_hook);
  g_hook = nullptr;
}

bool Held(int vk) { return (::GetAsyncKeyState(vk) & 0x8000) != 0; }

}  // namespace

bool ApplyKeyEvent(AccelKey &key, unsigned v, unsigned long flags, HeldModifiers held,
                   bool &changed) {
  changed = false;
  const bool repeatOrRelease = (flags & (1ul << 30)) || (flags & (1ul << 31));
  // A repeat (bit 30 alone) changes nothing, and a release carries both bits. Releasing a modifier
  // drops it only while no main key is set, so letting go of Ctrl after Ctrl+S keeps the finished
  // combination.
  if (repeatOrRelease) {
    const bool release = (flags & (1ul << 30)) && (flags & (1ul << 31));
    if (release && key.key == 0) {
      if (v == kShiftKey) key.flags &= ~kShift;
      if (v == kCtrlKey) key.flags &= ~kControl;
      if (v == kAltKey) key.flags &= ~kAlt;
      changed = true;
    }
  } else if (v == kBackspace) {
    key = AccelKey{};
    changed = true;
  } else if (v != kTab && v != kCapsLock && v != kEscape && v != kNumLock) {
    // A press after a finished combination starts a new one. Pressing Ctrl gives flags 0x08 and no
    // key; S (83) then gives key 83 and flags 0x08 | 0x01 = 0x09.
    if (key.key != 0) key = AccelKey{};
    if (held.shift) key.flags |= kShift;
    if (held.ctrl) key.flags |= kControl;
    if (held.alt) key.flags |= kAlt;
    if (v < kShiftKey || v > kAltKey) {
      key.key = int32_t(v);
      key.flags |= kVirtKey;
    }
    changed = true;
  }
  // Decided for repeats and releases too, not just for the first press, and independently of
  // whether the combination changed.
  return (held.alt && !held.ctrl) || v == kEnter || v == kHome || v == kDelete;
}

LRESULT KeyControlHookProc(int code, WPARAM virtualKey, LPARAM keyFlags) {
  KeyControl *control = g_current;
  if (!control || code < 0 || !control->Key())
    return ::CallNextHookEx(g_hook, code, virtualKey, keyFlags);
  const HeldModifiers held{Held(VK_SHIFT), Held(VK_CONTROL), Held(VK_MENU)};
  bool changed = false;
  const bool swallow = ApplyKeyEvent(*control->Key(), unsigned(virtualKey),
                                     static_cast<unsigned long>(keyFlags), held, changed);
  if (changed) control->UpdateText();
  if (swallow) return 1;
  return ::CallNextHookEx(g_hook, code, virtualKey, keyFlags);
}

KeyControl::KeyControl(owl::TWindow *parent, AccelKey *key, int id)
    : owl::TEdit(parent, id, kKeyControlTextLimit + 1), m_key(key) {
  g_current = this;
}

KeyControl::~KeyControl() {
  // A control already replaced by a newer one must leave the newer one's hook and registration
  // alone.
  if (g_current == this) {
    g_current = nullptr;
    RemoveHook();
  }
}

KeyControl *KeyControl::Current() { return g_current; }
bool KeyControl::HookInstalled() { return g_hook != nullptr; }

void KeyControl::UpdateText() {
  if (!GetHandle() || !m_key) return;
  WCHAR shown[kKeyControlTextLimit + 1] = {};
  ::GetWindowTextW(GetHandle(), shown, int(kKeyControlTextLimit + 1));
  const VEK::Accelerator accelerator{DWORD(m_key->flags), DWORD(m_key->key)};
  const ZEL::String name = VEK::AcceleratorToText(accelerator, true);
  if (name.ToStdWString() == std::u16string(shown)) return;
  ::SetWindowTextW(GetHandle(), u"");
  ::SendMessageW(GetHandle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

void KeyControl::SetupWindow() {
  owl::TEdit::SetupWindow();
  UpdateText();
}

owl::TResult KeyControl::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  switch (msg) {
    case WM_PASTE:
    case WM_CHAR:
      // Typed and pasted characters are dropped here; UpdateText still gets its text in because it
      // uses EM_REPLACESEL.
      return 0;
    case WM_SETFOCUS: {
      const owl::TResult result = owl::TEdit::WindowProc(msg, p1, p2);
      if (!g_hook)
        g_hook =
            ::SetWindowsHookExW(WH_KEYBOARD, &KeyControlHookProc, nullptr, ::GetCurrentThreadId());
      return result;
    }
    case WM_KILLFOCUS:
      RemoveHook();
      return owl::TEdit::WindowProc(msg, p1, p2);
    case WM_DESTROY:
      if (g_current == this) RemoveHook();
      return owl::TEdit::WindowProc(msg, p1, p2);
    default:
      return owl::TEdit::WindowProc(msg, p1, p2);
  }
}
