// Accelerator tables.
#include "platform/win/accel.h"

#include <map>
#include <memory>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/win/internal.h"
#include "platform/win/menu_internal.h"

using namespace qv::win::detail;

namespace {

// Maps each accelerator handle to its own copy of the entries. Every function here takes Mutex()
// before touching it.
struct Tables {
  std::map<uintptr_t, std::vector<ACCEL>> tables;
  // Handle numbers grow by 4 and destroying a table does not give its number back: the first table
  // gets 0x60000, the second 0x60004.
  uintptr_t next = 0x60000;
};

// The store is allocated once and never deleted, so calls made while static objects are being
// destroyed at exit still find it.
Tables &A() {
  static Tables *t = new Tables;
  return *t;
}

// Flag bits a stored entry keeps; a byte of 0x81 is stored as 0x01 (FVIRTKEY).
constexpr BYTE kFlagMask = FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Whether the entry matches the message with the current modifier keys.
bool Matches(const ACCEL &a, const MSG &msg) {
  bool alt = (HIWORD(msg.lParam) & KF_ALTDOWN) != 0 || Down(VK_MENU);
  if (a.fVirt & FVIRTKEY) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    if (msg.wParam != a.key) return false;
    // Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
    if (((a.fVirt & FSHIFT) != 0) != Down(VK_SHIFT)) return false;
    if (((a.fVirt & FCONTROL) != 0) != Down(VK_CONTROL)) return false;
    if (((a.fVirt & FALT) != 0) != alt) return false;
    return true;
  }
  // Character entries: WM_CHAR, or WM_SYSCHAR for the Alt forms.
  if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
  // Shift and Ctrl are not tested here, since they already shaped the character; the comparison is
  // case-sensitive.
  if (msg.wParam != a.key) return false;
  if (((a.fVirt & FALT) != 0) != (msg.message == WM_SYSCHAR)) return false;
  return true;
}

}  // namespace

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) {
  if (!entries || count <= 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock(Mutex());
  std::vector<ACCEL> v(entries, entries + count);
  for (auto &a : v) a.fVirt &= kFlagMask;
  auto h = A().next;
  A().next += 4;
  A().tables.emplace(h, std::move(v));
  return reinterpret_cast<HACCEL>(h);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  Lock lock(Mutex());
  // An unknown or already destroyed handle gives FALSE and leaves the last error alone.
  return A().tables.erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count) {
  Lock lock(Mutex());
  auto it = A().tables.find(reinterpret_cast<uintptr_t>(table));
  if (it == A().tables.end()) {
    SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  int n = static_cast<int>(it->second.size());
  // With no buffer the result is the table's full size, so a caller can ask first and allocate
  // after.
  if (!entries) return n;
  int c = std::min(n, count);
  for (int i = 0; i < c; ++i) entries[i] = it->second[static_cast<size_t>(i)];
  return c;
}

HACCEL LoadAcceleratorsW(HINSTANCE module, LPCWSTR name) {
  auto entries = qv::res::LoadAccelerators(module, name);
  if (!entries || entries->empty()) {
    SetError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<ACCEL> v;
  for (auto &e : *entries) v.push_back(ACCEL{e.fVirt, e.key, e.cmd});
  return CreateAcceleratorTableW(v.data(), static_cast<int>(v.size()));
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
  if (!msg || !hwnd) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_CHAR &&
      msg->message != WM_SYSCHAR)
    return 0;
  // Matching works on a copy, because the messages sent below run window procedures that may
  // destroy this table, and the lock must not be held across them.
  std::vector<ACCEL> entries;
  {
    Lock lock(Mutex());
    auto it = A().tables.find(reinterpret_cast<uintptr_t>(table));
    if (it == A().tables.end()) {
      SetError(ERROR_INVALID_HANDLE);
      return 0;
    }
    entries = it->second;
  }
  for (const ACCEL &a : entries) {
    if (!Matches(a, *msg)) continue;
    // A command of the system menu goes as WM_SYSCOMMAND. A command of the window's menus
    // first initialises them, as if the user opened them, and a disabled item swallows it.
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    HMENU bar = GetMenu(hwnd);
    bool inSys = false, inBar = false;
    HMENU popup = nullptr;
    int popupIndex = 0;
    {
      Lock lock(Mutex());
      Menu *owner;
      int index;
      // Only commands from 0xF000 up are looked for in the system menu; lower ones go straight to
      // the menu bar.
      if (sys && a.cmd >= 0xF000 && FindItem(sys, a.cmd, false, &owner, &index)) {
        inSys = true;
      } else if (bar && FindItem(bar, a.cmd, false, &owner, &index)) {
        inBar = true;
        if (owner->handle != bar) {
          popup = owner->handle;
          Menu *b = GetMenuObject(bar);
          for (size_t i = 0; b && i < b->items.size(); ++i)
            if (b->items[i].sub == popup) popupIndex = static_cast<int>(i);
        }
      }
    }
    // A minimised window swallows the key without any message, unless it is a system menu command.
    if (IsIconic(hwnd) && !inSys) return 1;
    HMENU initMenu = inSys ? sys : inBar ? bar : nullptr;
    if (initMenu) {
      SendMessageW(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(initMenu), 0);
      if (popup)
        SendMessageW(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                     MAKELPARAM(popupIndex, inSys));
    }
    bool disabled = false;
    // The item is looked up afresh because the handlers just run may have enabled, greyed or
    // removed it. If it is gone, the command is still sent.
    if (initMenu) {
      Lock lock(Mutex());
      Menu *owner;
      int index;
      if (FindItem(initMenu, a.cmd, false, &owner, &index))
        disabled =
            (owner->items[static_cast<size_t>(index)].state & (MF_GRAYED | MF_DISABLED)) != 0;
    }
    if (!disabled) {
      if (inSys)
        SendMessageW(hwnd, WM_SYSCOMMAND, a.cmd, 0);
      else
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    }
    // The first matching entry ends the search, and a disabled item also reports the key as
    // handled.
    return 1;
  }
  return 0;
}
