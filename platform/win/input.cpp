// Input routing, key state, capture, focus, activation and the injection interface.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/rect.h"
#include "platform/base/utf16.h"
#include "platform/gdi/loaders.h"
#include "platform/win/hooks_internal.h"
#include "platform/win/internal.h"

using namespace qv::win::detail;

namespace {

// Turns raw mouse and key events into window messages and keeps the state behind them. An injected
// event updates the process-wide InputState at once and is queued on one thread's Queue; on that
// thread TranslateRawInput picks the window and builds the message, and AcceptRawInput does the
// side effects such as activation. Key state therefore exists twice: as of injection in
// InputState, and as of the last processed message in each Queue. Shared state is guarded by
// Mutex(), but messages are sent and hooks run without it, so state is looked up again afterwards.
struct InputState {
  POINT cursor{960, 540};
  // Indexed by virtual key: bit 0x80 is set while the key is down, bit 0x01 is the toggle. Mouse
  // buttons are kept here too, under their VK_ codes.
  BYTE async[256] = {};
  // Set to 1 by a press and cleared when GetAsyncKeyState reads it, so a key tapped between two
  // polls is still noticed.
  BYTE asyncPressed[256] = {};
  // One for all threads, whereas the active and focus windows are kept per Queue. Keys go to this
  // window's queue, and that queue's capture is asked first for the mouse.
  HWND foreground = nullptr;
  bool clipped = false;
  // Has a meaning only while clipped is true. Right and bottom are exclusive, so the cursor stops
  // at right - 1.
  RECT clip{};
  UINT doubleClickTime = 500;
  bool desktopText = false;  // characters come from the desktop; TranslateMessage makes none
  bool swapButtons = false;
  HCURSOR cursorHandle = nullptr;
  int showCount = 0;
};

InputState &In() {
  static auto *s = new InputState;
  return *s;
}

// Reports the state at the moment of the call, so InjectMouse applies a button change before
// asking for the flags of the button message.
WORD MouseKeys() {
  auto &a = In().async;
  WORD k = 0;
  if (a[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
  if (a[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
  if (a[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
  if (a[VK_XBUTTON1] & 0x80) k |= MK_XBUTTON1;
  if (a[VK_XBUTTON2] & 0x80) k |= MK_XBUTTON2;
  if (a[VK_SHIFT] & 0x80) k |= MK_SHIFT;
  if (a[VK_CONTROL] & 0x80) k |= MK_CONTROL;
  return k;
}

void SetKey(BYTE *state, int vk, bool down) {
  if (down) {
    // The toggle bit flips only on the way from up to down, so auto-repeat leaves it alone. From
    // 0x00 a press gives 0x81 and its release 0x01; the next press gives 0x80 and its release
    // 0x00. Caps Lock is read from this bit.
    if (!(state[vk] & 0x80)) state[vk] ^= 0x01;
    state[vk] |= 0x80;
  } else {
    state[vk] &= ~0x80;
  }
}

// Generic and sided modifier keys move together.
void SetKeyWithSides(BYTE *state, int vk, bool down, bool extended) {
  SetKey(state, vk, down);
  auto pair = [&](int generic, int left, int right) {
    // A generic code names no side, so the extended flag chooses it: an extended VK_CONTROL also
    // sets VK_RCONTROL.
    if (vk == generic) SetKey(state, extended ? right : left, down);
    if (vk == left || vk == right) {
      // The generic key stays down while either side is. Releasing left Shift with right Shift
      // held takes 0 for the left and 0x80 for the right, so VK_SHIFT remains down.
      bool any = ((vk == left ? (down ? 0x80 : 0) : state[left]) |
                  (vk == right ? (down ? 0x80 : 0) : state[right])) &
                 0x80;
      SetKey(state, generic, any);
    }
  };
  pair(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  pair(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  pair(VK_MENU, VK_LMENU, VK_RMENU);
}

// Ties a virtual key to its scan code. The code alone is ambiguous: 0x47 is Home with the extended
// flag and numpad 7 without it.
struct ScanEntry {
  int vk;
  UINT scan;
  bool extended;
};

// Order matters, because lookups take the first match: VK_CONTROL, VK_SHIFT and VK_MENU stand
// before the left-hand forms that share their scan codes.
const ScanEntry kScans[] = {
    {VK_ESCAPE, 0x01, false},     {'1', 0x02, false},        {'2', 0x03, false},
    {'3', 0x04, false},           {'4', 0x05, false},        {'5', 0x06, false},
    {'6', 0x07, false},           {'7', 0x08, false},        {'8', 0x09, false},
    {'9', 0x0A, false},           {'0', 0x0B, false},        {VK_OEM_MINUS, 0x0C, false},
    {VK_OEM_PLUS, 0x0D, false},   {VK_BACK, 0x0E, false},    {VK_TAB, 0x0F, false},
    {'Q', 0x10, false},           {'W', 0x11, false},        {'E', 0x12, false},
    {'R', 0x13, false},           {'T', 0x14, false},        {'Y', 0x15, false},
    {'U', 0x16, false},           {'I', 0x17, false},        {'O', 0x18, false},
    {'P', 0x19, false},           {VK_OEM_4, 0x1A, false},   {VK_OEM_6, 0x1B, false},
    {VK_RETURN, 0x1C, false},     {VK_CONTROL, 0x1D, false}, {VK_LCONTROL, 0x1D, false},
    {VK_RCONTROL, 0x1D, true},    {'A', 0x1E, false},        {'S', 0x1F, false},
    {'D', 0x20, false},           {'F', 0x21, false},        {'G', 0x22, false},
    {'H', 0x23, false},           {'J', 0x24, false},        {'K', 0x25, false},
    {'L', 0x26, false},           {VK_OEM_1, 0x27, false},   {VK_OEM_7, 0x28, false},
    {VK_OEM_3, 0x29, false},      {VK_SHIFT, 0x2A, false},   {VK_LSHIFT, 0x2A, false},
    {VK_OEM_5, 0x2B, false},      {'Z', 0x2C, false},        {'X', 0x2D, false},
    {'C', 0x2E, false},           {'V', 0x2F, false},        {'B', 0x30, false},
    {'N', 0x31, false},           {'M', 0x32, false},        {VK_OEM_COMMA, 0x33, false},
    {VK_OEM_PERIOD, 0x34, false}, {VK_OEM_2, 0x35, false},   {VK_RSHIFT, 0x36, false},
    {VK_MULTIPLY, 0x37, false},   {VK_MENU, 0x38, false},    {VK_LMENU, 0x38, false},
    {VK_RMENU, 0x38, true},       {VK_SPACE, 0x39, false},   {VK_CAPITAL, 0x3A, false},
    {VK_F1, 0x3B, false},         {VK_F2, 0x3C, false},      {VK_F3, 0x3D, false},
    {VK_F4, 0x3E, false},         {VK_F5, 0x3F, false},      {VK_F6, 0x40, false},
    {VK_F7, 0x41, false},         {VK_F8, 0x42, false},      {VK_F9, 0x43, false},
    {VK_F10, 0x44, false},        {VK_NUMLOCK, 0x45, true},  {VK_SCROLL, 0x46, false},
    {VK_HOME, 0x47, true},        {VK_UP, 0x48, true},       {VK_PRIOR, 0x49, true},
    {VK_SUBTRACT, 0x4A, false},   {VK_LEFT, 0x4B, true},     {VK_CLEAR, 0x4C, false},
    {VK_RIGHT, 0x4D, true},       {VK_ADD, 0x4E, false},     {VK_END, 0x4F, true},
    {VK_DOWN, 0x50, true},        {VK_NEXT, 0x51, true},     {VK_INSERT, 0x52, true},
    {VK_DELETE, 0x53, true},      {VK_F11, 0x57, false},     {VK_F12, 0x58, false},
    {VK_NUMPAD7, 0x47, false},    {VK_NUMPAD8, 0x48, false}, {VK_NUMPAD9, 0x49, false},
    {VK_NUMPAD4, 0x4B, false},    {VK_NUMPAD5, 0x4C, false}, {VK_NUMPAD6, 0x4D, false},
    {VK_NUMPAD1, 0x4F, false},    {VK_NUMPAD2, 0x50, false}, {VK_NUMPAD3, 0x51, false},
    {VK_NUMPAD0, 0x52, false},    {VK_DECIMAL, 0x53, false}, {VK_DIVIDE, 0x35, true},
    {VK_LWIN, 0x5B, true},        {VK_RWIN, 0x5C, true},     {VK_APPS, 0x5D, true},
    {VK_OEM_102, 0x56, false},
};

// Null for a key without an entry. InjectKey then keeps scan code 0, and MapVirtualKeyW returns 0.
const ScanEntry *ScanFor(int vk) {
  for (auto &e : kScans)
    if (e.vk == vk) return &e;
  return nullptr;
}

// US layout characters of a key with the given shift and caps state; 0 when none.
char16_t CharFor(int vk, bool shift, bool caps, bool ctrl) {
  // Ctrl is handled before shift and caps and yields control characters: Ctrl+C is 'C' - 'A' + 1 =
  // 3. Keys not listed here, digits among them, give no character.
  if (ctrl) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<char16_t>(vk - 'A' + 1);
    if (vk == VK_OEM_4) return 0x1B;
    if (vk == VK_OEM_5) return 0x1C;
    if (vk == VK_OEM_6) return 0x1D;
    if (vk == VK_BACK) return 0x7F;
    if (vk == VK_RETURN) return 0x0A;
    if (vk == VK_SPACE) return u' ';
    return 0;
  }
  // Shift and Caps Lock cancel each other out, hence the comparison. A letter's key code is its
  // capital, and adding 32 gives the small letter: 65 for 'A' becomes 97 for 'a'.
  if (vk >= 'A' && vk <= 'Z') return static_cast<char16_t>((shift != caps) ? vk : vk + 32);
  if (vk >= '0' && vk <= '9') {
    if (!shift) return static_cast<char16_t>(vk);
    // Indexed by the digit, starting at 0: Shift+2 reads sh[2], which is '@'.
    static const char16_t sh[] = u")!@#$%^&*(";
    return sh[vk - '0'];
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE:
      return u' ';
    case VK_RETURN:
      return u'\r';
    case VK_BACK:
      return u'\b';
    case VK_TAB:
      return u'\t';
    case VK_ESCAPE:
      return 0x1B;
    case VK_MULTIPLY:
      return u'*';
    case VK_ADD:
      return u'+';
    case VK_SUBTRACT:
      return u'-';
    case VK_DECIMAL:
      return u'.';
    case VK_DIVIDE:
      return u'/';
    case VK_OEM_1:
      return shift ? u':' : u';';
    case VK_OEM_PLUS:
      return shift ? u'+' : u'=';
    case VK_OEM_COMMA:
      return shift ? u'<' : u',';
    case VK_OEM_MINUS:
      return shift ? u'_' : u'-';
    case VK_OEM_PERIOD:
      return shift ? u'>' : u'.';
    case VK_OEM_2:
      return shift ? u'?' : u'/';
    case VK_OEM_3:
      return shift ? u'~' : u'`';
    case VK_OEM_4:
      return shift ? u'{' : u'[';
    case VK_OEM_5:
      return shift ? u'|' : u'\\';
    case VK_OEM_6:
      return shift ? u'}' : u']';
    case VK_OEM_7:
      return shift ? u'"' : u'\'';
    case VK_OEM_102:
      return shift ? u'|' : u'\\';
    default:
      return 0;
  }
}

std::shared_ptr<Queue> QueueOf(HWND hwnd) {
  Window *w = Get(hwnd);
  return w ? w->queue : nullptr;
}

// The queue that mouse input at pt goes to: the foreground thread's capture first.
std::shared_ptr<Queue> MouseTarget(POINT pt) {
  // A capture counts only while its window still exists. It is stored in its thread's queue, and
  // the foreground window's queue is the one asked.
  if (auto fq = QueueOf(In().foreground)) {
    if (fq->capture && Get(fq->capture)) return fq;
  }
  HWND h = GeometricWindowFromPoint(pt, nullptr);
  auto q = QueueOf(h);
  if (q) return q;
  // Over no window: the foreground thread decides when it reads the event (it may hold
  // the capture by then).
  if (auto fq = QueueOf(In().foreground)) return fq;
  return ThisQueuePtr();
}

// Appends an event and wakes the thread that reads the queue. An event for a null queue, or one no
// longer alive, is dropped. The caller holds the lock.
void QueueRaw(const std::shared_ptr<Queue> &q, const RawInput &raw) {
  if (!q || !q->alive) return;
  // Consecutive moves merge into the latest one, as the desktop's queue does.
  if (raw.mouse && raw.message == WM_MOUSEMOVE && !q->input.empty()) {
    RawInput &last = q->input.back();
    // Only the newest entry is a candidate and its key flags must match, so moves are not merged
    // across a click. Moves to (10,10) and then (12,11) leave one entry at (12,11), with the later
    // time but the earlier seq.
    if (last.mouse && last.message == WM_MOUSEMOVE && last.keys == raw.keys) {
      last.pt = raw.pt;
      last.time = raw.time;
      Wake(*q, QS_MOUSEMOVE);
      return;
    }
  }
  q->input.push_back(raw);
  q->input.back().seq = q->nextInputSeq++;
  UINT bits = raw.mouse ? (raw.message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON) : QS_KEY;
  Wake(*q, bits);
}

// WM_MOUSELEAVE / WM_NCMOUSELEAVE for windows the cursor has left.
void CheckMouseLeave(POINT pt) {
  // Tracking is stored once per queue, and the queues are reached through the top-level windows. A
  // queue with several windows still yields one leave, because trackHwnd is cleared when the first
  // is found.
  HWND under = GeometricWindowFromPoint(pt, nullptr);
  std::vector<std::pair<HWND, UINT>> leaves;
  for (HWND top : Desktop()->children) {
    Window *tw = Get(top);
    if (!tw || !tw->queue) continue;
    Queue &q = *tw->queue;
    if (!q.trackHwnd) continue;
    Window *t = Get(q.trackHwnd);
    if (!t) {
      q.trackHwnd = nullptr;
      continue;
    }
    bool nonClient = (q.trackFlags & TME_NONCLIENT) != 0;
    bool inside = under == q.trackHwnd;
    if (inside) {
      // Being over the window is not enough; the cursor must be in the tracked part of it. Moving
      // from the client area to the title bar ends client tracking and gives WM_MOUSELEAVE.
      RECT cr = ScreenClientRect(t);
      bool inClient = PtInRect(&cr, pt) != 0;
      inside = nonClient ? !inClient : inClient;
    }
    if (!inside) {
      leaves.push_back({q.trackHwnd, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE});
      q.trackHwnd = nullptr;
      q.trackFlags = 0;
    }
  }
  // Posted and not sent, because InjectMouse holds the lock during this call.
  for (auto &l : leaves) {
    Window *w = Get(l.first);
    if (!w || !w->queue) continue;
    MSG m{l.first, l.second, 0, 0, NowTick(), pt};
    w->queue->posted.push_back(m);
    Wake(*w->queue, QS_POSTMESSAGE);
  }
}

void SetActiveInternal(HWND hwnd, bool mouse, bool focus);

}  // namespace

namespace qv::win {

// Takes a mouse event in screen coordinates. The order counts: confine the point to the clip,
// store the cursor, update the button, report leaves, then queue. wheelDelta is read only for the
// two wheel types.
void InjectMouse(MouseEvent type, POINT screen, int wheelDelta) {
  Lock lock(Mutex());
  InputState &s = In();
  UINT msg = WM_MOUSEMOVE;
  WPARAM data = 0;
  int button = 0;
  bool down = false;
  switch (type) {
    case MouseEvent::Move:
      break;
    case MouseEvent::LeftDown:
      msg = WM_LBUTTONDOWN;
      button = VK_LBUTTON;
      down = true;
      break;
    case MouseEvent::LeftUp:
      msg = WM_LBUTTONUP;
      button = VK_LBUTTON;
      break;
    case MouseEvent::RightDown:
      msg = WM_RBUTTONDOWN;
      button = VK_RBUTTON;
      down = true;
      break;
    case MouseEvent::RightUp:
      msg = WM_RBUTTONUP;
      button = VK_RBUTTON;
      break;
    case MouseEvent::MiddleDown:
      msg = WM_MBUTTONDOWN;
      button = VK_MBUTTON;
      down = true;
      break;
    case MouseEvent::MiddleUp:
      msg = WM_MBUTTONUP;
      button = VK_MBUTTON;
      break;
    case MouseEvent::X1Down:
      msg = WM_XBUTTONDOWN;
      button = VK_XBUTTON1;
      down = true;
      // Both side buttons share one message; this value tells them apart and ends up in the high
      // word of wParam.
      data = XBUTTON1;
      break;
    case MouseEvent::X1Up:
      msg = WM_XBUTTONUP;
      button = VK_XBUTTON1;
      data = XBUTTON1;
      break;
    case MouseEvent::X2Down:
      msg = WM_XBUTTONDOWN;
      button = VK_XBUTTON2;
      down = true;
      data = XBUTTON2;
      break;
    case MouseEvent::X2Up:
      msg = WM_XBUTTONUP;
      button = VK_XBUTTON2;
      data = XBUTTON2;
      break;
    case MouseEvent::Wheel:
      msg = WM_MOUSEWHEEL;
      // The signed delta is kept as 16 bits for the high word of wParam: -120 becomes 0xFF88.
      data = static_cast<WORD>(static_cast<short>(wheelDelta));
      break;
    case MouseEvent::HWheel:
      msg = WM_MOUSEHWHEEL;
      data = static_cast<WORD>(static_cast<short>(wheelDelta));
      break;
  }
  if (s.clipped) {
    screen.x = std::clamp<LONG>(screen.x, s.clip.left, s.clip.right - 1);
    screen.y = std::clamp<LONG>(screen.y, s.clip.top, s.clip.bottom - 1);
  }
  // Compared after clipping, so pushing against the edge of the clip does not count as a move.
  bool moved = screen.x != s.cursor.x || screen.y != s.cursor.y;
  s.cursor = screen;
  if (button) {
    SetKey(s.async, button, down);
    if (down) s.asyncPressed[button] = 1;
  }
  if (moved) CheckMouseLeave(screen);
  // A button event at a new position moves the cursor first.
  if (moved && msg != WM_MOUSEMOVE && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL) {
    RawInput mv{true, WM_MOUSEMOVE, screen, NowTick(), 0, 0, nullptr, MouseKeys()};
    if (button) {
      // The move happens before the button changes.
      SetKey(s.async, button, !down);
      // Read between the two changes of the button: for a left press at a new place the move
      // carries no MK_LBUTTON, and the press queued after it does.
      mv.keys = MouseKeys();
      SetKey(s.async, button, down);
    }
    QueueRaw(MouseTarget(screen), mv);
  }
  RawInput raw{true, msg, screen, NowTick(), data, 0, nullptr, MouseKeys()};
  QueueRaw(MouseTarget(screen), raw);
}

// Queues one press or release for the foreground window's thread. The async state is changed
// first, and both the flags and the choice of message are worked out from the changed state.
void InjectKey(int vk, bool down, UINT scan, bool extended) {
  Lock lock(Mutex());
  InputState &s = In();
  vk &= 0xFF;
  // With scan code 0 the table supplies the code and may add the extended flag. Otherwise the
  // caller's values are used as given.
  if (scan == 0) {
    if (const ScanEntry *e = ScanFor(vk)) {
      scan = e->scan;
      extended = extended || e->extended;
    }
  }
  // Read before the state changes, since a press of a key that is already down is a repeat.
  bool wasDown = (s.async[vk] & 0x80) != 0;
  SetKeyWithSides(s.async, vk, down, extended);
  if (down) s.asyncPressed[vk] = 1;
  bool alt = (s.async[VK_MENU] & 0x80) != 0;
  bool ctrl = (s.async[VK_CONTROL] & 0x80) != 0;
  // Repeat count 1 in the low word, scan code in bits 16 to 23: 'A' has scan code 0x1E, so its
  // first press gives 0x001E0001.
  LPARAM lp = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
  if (extended) lp |= KF_EXTENDED_BIT;
  if (alt) lp |= KF_ALTDOWN_BIT;
  if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) {
    // The Alt key's own message has the bit on the press and not on the release, even if the other
    // Alt key is still held.
    if (down)
      lp |= KF_ALTDOWN_BIT;
    else
      lp &= ~KF_ALTDOWN_BIT;
  }
  if (!down || wasDown) lp |= KF_REPEAT_BIT;
  if (!down) lp |= KF_UP_BIT;
  // Alt without Ctrl makes system keys, and F10 is one by itself. The Alt key needs its own test
  // because on its release the state already shows Alt up. With Ctrl held as well, as for AltGr,
  // Alt combinations give ordinary key messages.
  bool sys = (alt && !ctrl) || vk == VK_F10 ||
             ((vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) && !ctrl);
  if (vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) {
    // The message carries the generic code. The sided one was already used for the async state; in
    // the message the scan code and the extended flag are what is left of it.
    vk = VK_MENU;
  } else if (vk == VK_LSHIFT || vk == VK_RSHIFT) {
    vk = VK_SHIFT;
  } else if (vk == VK_LCONTROL || vk == VK_RCONTROL) {
    vk = VK_CONTROL;
  }
  UINT msg = sys ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  std::shared_ptr<Queue> q = QueueOf(s.foreground);
  if (!q) q = ThisQueuePtr();
  QueueRaw(q, RawInput{false, msg, s.cursor, NowTick(), static_cast<WPARAM>(vk), lp, nullptr, 0});
}

// Queues a character directly, without a key message or a table lookup. With SetDesktopText on,
// TranslateMessage posts no characters, so this does not double them.
void InjectChar(char16_t ch) {
  Lock lock(Mutex());
  std::shared_ptr<Queue> q = QueueOf(In().foreground);
  if (!q) q = ThisQueuePtr();
  // A character typed with Alt held (and not Ctrl, AltGr's other half) is a system
  // character, as the key that made it was a system key: menus take it as a mnemonic.
  const bool alt = (In().async[VK_MENU] & 0x80) != 0;
  const bool ctrl = (In().async[VK_CONTROL] & 0x80) != 0;
  const bool sys = alt && !ctrl;
  QueueRaw(q, RawInput{false, sys ? UINT(WM_SYSCHAR) : UINT(WM_CHAR), In().cursor, NowTick(), ch,
                       sys ? LPARAM(1 | KF_ALTDOWN_BIT) : LPARAM(1), nullptr, 0});
}

// Applies a change of activation to the calling thread's queue, so it has to run on the thread
// that owns hwnd. It sends messages and must be called without the lock. Null means that no window
// of the program is active any more.
void DesktopActivate(HWND hwnd) {
  HWND active = GetActiveWindow();
  if (hwnd == active) return;
  if (!hwnd) {
    // The program lost the desktop: modes end before the activation goes.
    if (active) SendMessageW(active, WM_CANCELMODE, 0, 0);
    SetActiveInternal(nullptr, false, true);  // the focus goes with the activation
    Lock lock(Mutex());
    In().foreground = nullptr;
    return;
  }
  if (!IsWindow(hwnd)) return;
  SetActiveInternal(hwnd, false, true);
}

void SetDesktopText(bool on) {
  Lock lock(Mutex());
  In().desktopText = on;
}

// Clears the key states and the clip, and the calling thread's pending input, posted messages and
// timers. Cursor position, foreground window, focus, active window and capture stay as they are.
void ResetInputState() {
  Lock lock(Mutex());
  InputState &s = In();
  std::memset(s.async, 0, sizeof s.async);
  std::memset(s.asyncPressed, 0, sizeof s.asyncPressed);
  s.clipped = false;
  Queue &q = ThisQueue();
  std::memset(q.keyState, 0, sizeof q.keyState);
  q.input.clear();
  q.posted.clear();
  q.quit = false;
  q.timers.clear();
  UpdateNextDue(q);
  // Matches no button message, so the next press counts as a first click.
  q.lastClickMsg = 0;
  q.trackHwnd = nullptr;
}

}  // namespace qv::win

namespace qv::win::detail {

// Fills msg with the message for an event and hitOut with the hit code; false means that no window
// of this thread takes it. The click record is read here but changed only in AcceptRawInput.
bool TranslateRawInput(const RawInput &raw, MSG *msg, LRESULT *hitOut) {
  Queue &q = ThisQueue();
  if (!raw.mouse) {
    HWND target;
    UINT m = raw.message;
    {
      Lock lock(Mutex());
      // The focus is looked up now and not at injection, so keys typed ahead follow a focus change
      // made in the meantime.
      target = q.focus && Get(q.focus) ? q.focus : nullptr;
      if (!target) {
        target = q.active && Get(q.active) ? q.active : nullptr;
        // Without a focus window, keys go to the active window as system keys.
        if (target && m == WM_KEYDOWN) m = WM_SYSKEYDOWN;
        if (target && m == WM_KEYUP) m = WM_SYSKEYUP;
      }
    }
    if (!target) return false;
    *msg = MSG{target, m, raw.wParam, raw.lParam, raw.time, raw.pt};
    if (hitOut) *hitOut = HTCLIENT;
    return true;
  }
  HWND hwnd;
  LRESULT hit = HTCLIENT;
  {
    Lock lock(Mutex());
    // With a capture there is no hit test and hit stays HTCLIENT, so the capturing window gets
    // client messages even for points outside it.
    hwnd = q.capture && Get(q.capture) ? q.capture : nullptr;
  }
  if (!hwnd) {
    // Called without the lock, so the window may be gone or belong to another queue by now; the
    // test below drops the event in that case.
    hwnd = HitTestWindowFromPoint(raw.pt, &hit);
    if (!hwnd) return false;
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w || w->queue.get() != &q) return false;  // belongs to another thread now
  }
  UINT m = raw.message;
  WPARAM wp = raw.keys;
  LPARAM lp;
  bool wheel = m == WM_MOUSEWHEEL || m == WM_MOUSEHWHEEL;
  if (hit == HTERROR) {
    *msg = MSG{hwnd, m, 0, 0, raw.time, raw.pt};
    if (hitOut) *hitOut = hit;
    return true;
  }
  if (wheel) {
    // MK_ flags in the low word, the delta in the high word. Wheel messages keep screen
    // coordinates, unlike the client messages below.
    wp = MAKEWPARAM(raw.keys, raw.wParam);
    lp = MAKELPARAM(static_cast<WORD>(raw.pt.x), static_cast<WORD>(raw.pt.y));
  } else if (hit == HTCLIENT) {
    POINT p = raw.pt;
    ScreenToClient(hwnd, &p);
    // The cast keeps the low 16 bits, so a captured drag to the left of the window survives as a
    // signed value: x = -5 is stored as 0xFFFB.
    lp = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    if (m == WM_XBUTTONDOWN || m == WM_XBUTTONUP) wp = MAKEWPARAM(raw.keys, raw.wParam);
  } else {
    // Frame messages run parallel to the client ones: 0x0201 for WM_LBUTTONDOWN, minus 0x0200,
    // plus 0x00A0, gives 0x00A1, WM_NCLBUTTONDOWN. They carry the hit code in wParam and screen
    // coordinates in lParam.
    m = m - WM_MOUSEFIRST + WM_NCMOUSEMOVE;
    wp = static_cast<WPARAM>(hit);
    if (raw.message == WM_XBUTTONDOWN || raw.message == WM_XBUTTONUP)
      wp = MAKEWPARAM(hit, raw.wParam);
    lp = MAKELPARAM(static_cast<WORD>(raw.pt.x), static_cast<WORD>(raw.pt.y));
  }
  bool buttonDown = raw.message == WM_LBUTTONDOWN || raw.message == WM_RBUTTONDOWN ||
                    raw.message == WM_MBUTTONDOWN || raw.message == WM_XBUTTONDOWN;
  if (buttonDown) {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    bool dblClass = w && w->cls && (w->cls->style & CS_DBLCLKS);
    // In the client area a double click needs a class with CS_DBLCLKS; on the frame it does not.
    if (hit != HTCLIENT || dblClass) {
      const FrameMetrics &fm = Metrics();
      // The second press must match the first in button, window and hit code, and be close in time
      // and place. With a doubleClickX of 4, up to 2 pixels to either side qualify.
      if (q.lastClickMsg == raw.message && q.lastClickHwnd == hwnd && q.lastClickHit == hit &&
          raw.time - q.lastClickTime <= In().doubleClickTime &&
          std::abs(raw.pt.x - q.lastClickPt.x) <= fm.doubleClickX / 2 &&
          std::abs(raw.pt.y - q.lastClickPt.y) <= fm.doubleClickY / 2)
        m += 2;  // WM_xBUTTONDBLCLK follows WM_xBUTTONDOWN by two
    }
  }
  *msg = MSG{hwnd, m, wp, lp, raw.time, raw.pt};
  if (hitOut) *hitOut = hit;
  return true;
}

// Carries out what goes with a mouse message: the click record, activation and WM_SETCURSOR. False
// tells the caller to drop the message. It sends messages and runs hooks, so it must be called
// without the lock.
bool AcceptRawInput(const RawInput &raw, const MSG &msg, LRESULT hit) {
  if (!raw.mouse) return true;
  Queue &q = ThisQueue();
  HWND hwnd = msg.hwnd;
  bool buttonDown = raw.message == WM_LBUTTONDOWN || raw.message == WM_RBUTTONDOWN ||
                    raw.message == WM_MBUTTONDOWN || raw.message == WM_XBUTTONDOWN;
  bool captured;
  {
    Lock lock(Mutex());
    // Read before messages go out, since a handler may change the capture; the WM_SETCURSOR test
    // at the end uses this value.
    captured = q.capture != nullptr;
    if (buttonDown) {
      // A double click is recognised by its number, in client or frame form: 0x0201 + 2 = 0x0203,
      // or 0x00A1 + 2 = 0x00A3.
      bool dbl = msg.message == raw.message + 2 ||
                 msg.message == raw.message - WM_MOUSEFIRST + WM_NCMOUSEMOVE + 2;
      if (dbl) {
        // Forgetting the click makes a third quick press a single click again and not another
        // double click.
        q.lastClickMsg = 0;
      } else {
        q.lastClickMsg = raw.message;
        q.lastClickHwnd = hwnd;
        q.lastClickTime = raw.time;
        q.lastClickPt = raw.pt;
        q.lastClickHit = hit;
      }
    }
  }
  if (hit == HTERROR) {
    SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                 MAKELPARAM(static_cast<WORD>(HTERROR), raw.message));
    // A click on a disabled window is eaten; training hooks hear of it.
    if (buttonDown && HasHook(WH_CBT)) {
      MOUSEHOOKSTRUCT mh{raw.pt, hwnd, static_cast<UINT>(HTERROR), 0};
      CallHooks(WH_CBT, HCBT_CLICKSKIPPED, raw.message, reinterpret_cast<LPARAM>(&mh));
    }
    return false;
  }
  bool eat = false;
  if (buttonDown) {
    HWND active;
    {
      Lock lock(Mutex());
      active = q.active;
    }
    // True also for a child of the active window. The child is still asked, and the comparison
    // with GetActiveWindow below keeps its top-level window from being activated again.
    if (hwnd != active) {
      HWND top = GetAncestor(hwnd, GA_ROOT);
      DWORD topStyle = static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE));
      if ((topStyle & (WS_POPUP | WS_CHILD)) != WS_CHILD) {
        LRESULT r = SendMessageW(hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                 MAKELPARAM(static_cast<WORD>(hit), raw.message));
        switch (r) {
          case MA_NOACTIVATEANDEAT:
            // Eating drops the click but not the steps after it: WM_SETCURSOR is still sent when
            // there is no capture.
            eat = true;
            break;
          case MA_NOACTIVATE:
            break;
          case MA_ACTIVATEANDEAT:
            eat = true;
            [[fallthrough]];
          default:
            if (top != GetActiveWindow()) {
              SetActiveInternal(top, true, true);
              Lock lock(Mutex());
              In().foreground = top;
            }
            break;
        }
      }
    }
  }
  if (!captured && IsWindow(hwnd))
    SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                 MAKELPARAM(static_cast<WORD>(hit), raw.message));
  return !eat;
}

// Brings the thread's key state up to message m. GetKeyState thus agrees with the message being
// handled, while GetAsyncKeyState may already be ahead of it.
void UpdateKeyStateFromMessage(Queue &q, const MSG &m) {
  Lock lock(Mutex());
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      SetKeyWithSides(q.keyState, static_cast<int>(m.wParam & 0xFF), true,
                      (m.lParam & KF_EXTENDED_BIT) != 0);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      SetKeyWithSides(q.keyState, static_cast<int>(m.wParam & 0xFF), false,
                      (m.lParam & KF_EXTENDED_BIT) != 0);
      break;
    default:
      if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
          (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCXBUTTONDBLCLK)) {
        // Mouse messages carry the button state of their moment.
        BYTE *a = In().async;
        (void)a;
        // Turns a frame message back into its client form, so one switch serves both: 0x00A1
        // becomes 0x0201.
        UINT base =
            m.message >= WM_MOUSEFIRST ? m.message : m.message - WM_NCMOUSEMOVE + WM_MOUSEFIRST;
        switch (base) {
          case WM_LBUTTONDOWN:
          // A double click takes the place of the second press, so it has to set the button as
          // well.
          case WM_LBUTTONDBLCLK:
            SetKey(q.keyState, VK_LBUTTON, true);
            break;
          case WM_LBUTTONUP:
            SetKey(q.keyState, VK_LBUTTON, false);
            break;
          case WM_RBUTTONDOWN:
          case WM_RBUTTONDBLCLK:
            SetKey(q.keyState, VK_RBUTTON, true);
            break;
          case WM_RBUTTONUP:
            SetKey(q.keyState, VK_RBUTTON, false);
            break;
          case WM_MBUTTONDOWN:
          case WM_MBUTTONDBLCLK:
            SetKey(q.keyState, VK_MBUTTON, true);
            break;
          case WM_MBUTTONUP:
            SetKey(q.keyState, VK_MBUTTON, false);
            break;
          default:
            break;
        }
      }
      break;
  }
}

// ---- Focus and activation --------------------------------------------------------------

void SetFocusWindow(HWND hwnd) {
  // The bare focus change for this thread; null clears the focus. Unlike SetFocus it does not
  // check which thread owns the window and activates nothing.
  Queue &q = ThisQueue();
  HWND prev;
  {
    Lock lock(Mutex());
    prev = q.focus;
    if (prev == hwnd) return;
  }
  if (HasHook(WH_CBT) && CallHooks(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd),
                                   reinterpret_cast<LPARAM>(prev)))
    return;
  {
    Lock lock(Mutex());
    // Read again, because the hook ran without the lock and may have moved the focus itself.
    prev = q.focus;
    if (prev == hwnd) return;
    q.focus = hwnd;
  }
  if (prev && IsWindow(prev)) SendMessageW(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  {
    Lock lock(Mutex());
    // A WM_KILLFOCUS handler may have set the focus elsewhere. Sending WM_SETFOCUS anyway would
    // tell hwnd that it has a focus it has already lost.
    if (q.focus != hwnd) return;
  }
  if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
}

// Makes the file-local SetActiveInternal callable from outside. The result is true even if a hook
// refused the change; GetActiveWindow tells the outcome.
bool ActivateWindow(HWND hwnd, bool mouse, bool focus) {
  SetActiveInternal(hwnd, mouse, focus);
  return true;
}

void ReleaseCaptureFor(HWND hwnd) {
  Queue &q = ThisQueue();
  HWND cap;
  {
    Lock lock(Mutex());
    cap = q.capture;
  }
  // A capture held by a descendant counts too. ReleaseCapture sends a message, so the lock has
  // been given up by now.
  if (cap && (cap == hwnd || IsChild(hwnd, cap))) ReleaseCapture();
}

// Call it while the handle can still be looked up, since the queue is found through the window.
// The fields are only cleared; no WM_KILLFOCUS or WM_CAPTURECHANGED goes out.
void WindowDestroyedInput(HWND hwnd) {
  // Under the lock: forget every reference to the window.
  Window *w = Get(hwnd);
  if (!w || !w->queue) return;
  Queue &q = *w->queue;
  if (q.focus == hwnd) q.focus = nullptr;
  if (q.active == hwnd) q.active = nullptr;
  if (q.capture == hwnd) q.capture = nullptr;
  if (q.trackHwnd == hwnd) q.trackHwnd = nullptr;
  if (q.lastClickHwnd == hwnd) q.lastClickMsg = 0;
  if (In().foreground == hwnd) In().foreground = nullptr;
}

// When the active window goes away, its owner or the next top-level window in Z order
// becomes active; without one nothing is.
void ActivateOtherWindow(HWND hwnd) {
  HWND next = nullptr;
  {
    Lock lock(Mutex());
    Queue &q = ThisQueue();
    if (q.active != hwnd) return;
    Window *w = Get(hwnd);
    if (!w) return;
    // The successor must belong to this thread, because SetActiveInternal stores it in this
    // thread's queue.
    auto usable = [&](Window *c) {
      return c && c->hwnd != hwnd && !c->destroying && (c->style & WS_VISIBLE) &&
             !(c->style & WS_DISABLED) && !(c->exStyle & WS_EX_NOACTIVATE) && c->queue.get() == &q;
    };
    Window *o = Get(w->owner);
    // Asking the owner first means that closing a dialog returns to the window that owns it. The
    // owner may be a tool window; the search below skips those.
    if (usable(o)) {
      next = o->hwnd;
    } else {
      for (HWND c : Desktop()->children) {
        Window *cw = Get(c);
        if (usable(cw) && !(cw->exStyle & WS_EX_TOOLWINDOW)) {
          next = c;
          break;
        }
      }
    }
  }
  SetActiveInternal(next, false, true);
  Lock lock(Mutex());
  In().foreground = next;
}

}  // namespace qv::win::detail

namespace {

// The handles are gathered under the lock and the messages sent after it. A handler may destroy a
// window further down the list, hence the IsWindow test in the loop.
void SendActivateApp(DWORD thread, bool active, DWORD otherThread) {
  std::vector<HWND> list;
  {
    Lock lock(Mutex());
    for (HWND c : Desktop()->children) {
      Window *w = Get(c);
      if (w && w->queue && w->queue->threadId == thread) list.push_back(c);
    }
  }
  // Other threads hear of it without this one waiting for them.
  bool mine = thread == ThisQueue().threadId;
  for (HWND h : list) {
    if (!IsWindow(h)) continue;
    if (mine)
      SendMessageW(h, WM_ACTIVATEAPP, active, static_cast<LPARAM>(otherThread));
    else
      SendNotifyMessageW(h, WM_ACTIVATEAPP, active, static_cast<LPARAM>(otherThread));
  }
}

// Changes this thread's active window; null deactivates. The sequence is CBT hook, Z order,
// messages to the old window, stored state, WM_ACTIVATEAPP, messages to the new window, focus,
// presenter. Handlers may destroy or activate windows on the way, so handles are checked again
// between steps. mouse only alters what the hook and WM_ACTIVATE report; with focus false the
// focus is left to the caller.
void SetActiveInternal(HWND hwnd, bool mouse, bool focus) {
  Queue &q = ThisQueue();
  HWND prev;
  DWORD oldThread = 0;
  DWORD newThread = 0;
  {
    Lock lock(Mutex());
    prev = q.active && Get(q.active) ? q.active : nullptr;
    if (prev == hwnd) {
      if (!hwnd) return;
    }
    Window *fw = Get(In().foreground);
    // With no active window here, the foreground window's thread is the one losing activation. If
    // that is thread 5 and this is thread 7, 5 is told FALSE and 7 TRUE by WM_ACTIVATEAPP; a
    // switch within one thread sends none.
    if (!prev && fw && fw->queue) oldThread = fw->queue->threadId;
    if (prev) oldThread = q.threadId;
    if (hwnd) newThread = q.threadId;
  }
  if (prev == hwnd) {
    if (focus) {
      HWND f = GetFocus();
      // The window is active already, so only a focus that is missing or in another top-level
      // window is brought back. A focused child keeps it.
      if (!f || GetAncestor(f, GA_ROOT) != hwnd) SetFocusWindow(hwnd);
    }
    return;
  }
  if (hwnd && HasHook(WH_CBT)) {
    CBTACTIVATESTRUCT cas{mouse ? TRUE : FALSE, prev};
    // Asked before anything changes, so a refusal leaves Z order, state and focus as they were.
    if (CallHooks(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(hwnd),
                  reinterpret_cast<LPARAM>(&cas)))
      return;
  }
  if (hwnd) {
    // The window comes to the top of its band first.
    SetWindowPosImpl(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  }
  if (prev && IsWindow(prev)) {
    SendMessageW(prev, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(hwnd));
    SendMessageW(prev, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(prev) ? 1 : 0),
                 reinterpret_cast<LPARAM>(hwnd));
  }
  {
    Lock lock(Mutex());
    // The messages above may have destroyed hwnd; then no window is recorded as active.
    q.active = hwnd && Get(hwnd) ? hwnd : nullptr;
    if (Window *w = Get(hwnd)) {
      if (Window *o = Get(w->owner)) o->lastActivePopup = hwnd;
      In().foreground = hwnd;
    } else if (In().foreground == prev) {
      // Cleared only if prev still held it. SetForegroundWindow may have named another thread's
      // window already, and this late deactivation must not wipe that out.
      In().foreground = nullptr;
    }
  }
  if (oldThread != newThread) {
    if (oldThread) SendActivateApp(oldThread, false, newThread);
    if (newThread) SendActivateApp(newThread, true, oldThread);
  }
  if (hwnd && IsWindow(hwnd)) {
    SendMessageW(hwnd, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(prev));
    SendMessageW(hwnd, WM_ACTIVATE,
                 MAKEWPARAM(mouse ? WA_CLICKACTIVE : WA_ACTIVE, IsIconic(hwnd) ? 1 : 0),
                 reinterpret_cast<LPARAM>(prev));
  }
  if (focus) {
    // Looked up again because a WM_ACTIVATE handler may have activated another window or put the
    // focus on a child; both are respected. Otherwise the top-level window itself gets the focus,
    // or no window when hwnd is null.
    HWND active;
    HWND f;
    {
      Lock lock(Mutex());
      active = q.active;
      f = q.focus;
    }
    if (hwnd == active) {
      if (!f || !hwnd || GetAncestor(f, GA_ROOT) != hwnd) SetFocusWindow(hwnd);
    }
  }
  if (prev != hwnd) Presenter()->WindowActivated(hwnd && IsWindow(hwnd) ? hwnd : nullptr);
}

}  // namespace

// ---- Public input functions ------------------------------------------------------------

HWND SetCapture(HWND hwnd) {
  // Null gives the capture up. An unknown handle or another thread's window is refused with a null
  // result, which can also mean that there was no capture before.
  Queue &q = ThisQueue();
  HWND prev;
  {
    Lock lock(Mutex());
    if (hwnd) {
      Window *w = Get(hwnd);
      if (!w || w->queue.get() != &q) return nullptr;
    }
    prev = q.capture;
    q.capture = hwnd;
    // MouseTarget finds a capture through the foreground window's queue, so a foreground window is
    // named here if there was none.
    if (hwnd) In().foreground = In().foreground ? In().foreground : RootOf(Get(hwnd))->hwnd;
  }
  if (prev && prev != hwnd && IsWindow(prev))
    SendMessageW(prev, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  if (prev != hwnd) Presenter()->CaptureChanged(hwnd);
  return prev;
}

// The field is cleared before WM_CAPTURECHANGED goes out, so a handler that calls GetCapture gets
// null. Without a capture the call does nothing and still succeeds.
BOOL ReleaseCapture() {
  Queue &q = ThisQueue();
  HWND prev;
  {
    Lock lock(Mutex());
    prev = q.capture;
    q.capture = nullptr;
  }
  if (prev && IsWindow(prev)) SendMessageW(prev, WM_CAPTURECHANGED, 0, 0);
  if (prev) Presenter()->CaptureChanged(nullptr);
  return TRUE;
}

HWND GetCapture() {
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  return Get(q.capture) ? q.capture : nullptr;
}

// Gives the focus to a window of this thread and activates its top-level window first if needed.
// The result is the previous focus; null can mean a refusal or that there was none.
HWND SetFocus(HWND hwnd) {
  Queue &q = ThisQueue();
  HWND prev;
  {
    Lock lock(Mutex());
    prev = q.focus;
  }
  if (hwnd) {
    HWND top = hwnd;
    {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (w->queue.get() != &q) return nullptr;
      if (hwnd == prev) return prev;
      // Climbs to the top-level window. A minimized or disabled window on the way, hwnd included,
      // refuses the focus.
      for (;;) {
        Window *t = Get(top);
        if (!t || (t->style & (WS_MINIMIZE | WS_DISABLED))) return nullptr;
        if (!(t->style & WS_CHILD)) break;
        Window *p = Get(t->parent);
        if (!p || p == Desktop()) {
          if ((t->style & (WS_POPUP | WS_CHILD)) == WS_CHILD) return nullptr;
          break;
        }
        if (p == MessageRoot()) return nullptr;
        top = p->hwnd;
      }
    }
    if (top != GetActiveWindow()) {
      // focus is false so that the top-level window does not receive the focus for a moment before
      // hwnd does.
      SetActiveInternal(top, false, false);
      // A handler may have destroyed hwnd, and a hook may have refused the activation; both end
      // the call without a focus change.
      if (!IsWindow(hwnd)) return nullptr;
      if (top != GetActiveWindow()) return nullptr;
    }
  }
  SetFocusWindow(hwnd);
  return prev;
}

HWND GetFocus() {
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  return Get(q.focus) ? q.focus : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND prev = GetActiveWindow();
  if (hwnd) {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (w->queue.get() != &ThisQueue()) return nullptr;
    if ((w->style & (WS_POPUP | WS_CHILD)) == WS_CHILD) return nullptr;
  }
  SetActiveInternal(hwnd, false, true);
  return prev;
}

// Answers for the calling thread only: it is null while another thread's window is active, where
// GetForegroundWindow would name that window.
HWND GetActiveWindow() {
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  return Get(q.active) ? q.active : nullptr;
}

// Activates the top-level window of hwnd on the thread that owns it. For another thread the work
// is posted to that queue, so TRUE can come back before the activation has happened.
BOOL SetForegroundWindow(HWND hwnd) {
  std::shared_ptr<Queue> target;
  std::shared_ptr<Queue> old;
  HWND root;
  HWND prevFg;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    root = RootOf(w)->hwnd;
    target = Get(root)->queue;
    prevFg = In().foreground;
    if (Window *f = Get(prevFg)) old = f->queue;
  }
  if (old && old != target && prevFg) {
    // The previous foreground thread loses its active window when it next looks at its
    // queue; nobody waits for it.
    PostTaskToQueue(old, [] {
      SetActiveInternal(nullptr, false, true);
      return LRESULT(0);
    });
  }
  auto task = [root] {
    SetActiveInternal(root, false, true);
    return LRESULT(0);
  };
  if (target.get() == &ThisQueue())
    task();
  else
    PostTaskToQueue(target, task);
  Lock lock(Mutex());
  // Recorded at once, so keys injected from now on go to the new window's queue even if its
  // activation is still waiting there.
  In().foreground = Get(root) ? root : nullptr;
  return TRUE;
}

HWND GetForegroundWindow() {
  Lock lock(Mutex());
  return Get(In().foreground) ? In().foreground : nullptr;
}

BOOL LockSetForegroundWindow(UINT) { return TRUE; }

// Returns the state before the call: TRUE if the window was disabled. WM_ENABLE goes out only on a
// real change, so disabling an enabled window twice sends it once and returns FALSE, then TRUE.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasDisabled = (w->style & WS_DISABLED) != 0;
  }
  if (enable && wasDisabled) {
    {
      Lock lock(Mutex());
      if (Window *w = Get(hwnd)) w->style &= ~WS_DISABLED;
    }
    SendMessageW(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    // Sent while the window is still enabled, so that a running mode can end before the style
    // changes.
    SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
    {
      Lock lock(Mutex());
      if (Window *w = Get(hwnd)) w->style |= WS_DISABLED;
    }
    HWND f = GetFocus();
    // The focus is cleared and not passed on; a descendant loses it too.
    if (f && (f == hwnd || IsChild(hwnd, f))) SetFocus(nullptr);
    ReleaseCaptureFor(hwnd);
    SendMessageW(hwnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

BOOL FlashWindowEx(const FLASHWINFO *info) {
  if (!info || !IsWindow(info->hwnd)) return FALSE;
  Presenter()->Flash(info->hwnd, info->dwFlags, info->uCount);
  return GetActiveWindow() == info->hwnd;
}

SHORT GetKeyState(int vk) {
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  BYTE b = q.keyState[vk & 0xFF];
  // 0xFF80 makes the result negative while the key is down. Held with the toggle on gives 0xFF81,
  // which is -127; released with the toggle on gives 1.
  return static_cast<SHORT>(((b & 0x80) ? 0xFF80 : 0) | (b & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
  Lock lock(Mutex());
  vk &= 0xFF;
  SHORT r =
      static_cast<SHORT>(((In().async[vk] & 0x80) ? 0x8000 : 0) | (In().asyncPressed[vk] ? 1 : 0));
  // Reading uses up the press mark, so the low bit reports a press to the first caller only.
  In().asyncPressed[vk] = 0;
  return r;
}

BOOL GetKeyboardState(BYTE *state) {
  if (!state) return FALSE;
  Lock lock(Mutex());
  std::memcpy(state, ThisQueue().keyState, 256);
  return TRUE;
}

// Replaces the calling thread's view and leaves the async state alone. Later key messages build on
// the new bytes. 256 bytes are read from state.
BOOL SetKeyboardState(const BYTE *state) {
  if (!state) return FALSE;
  Lock lock(Mutex());
  std::memcpy(ThisQueue().keyState, state, 256);
  return TRUE;
}

UINT MapVirtualKeyW(UINT code, UINT mapType) {
  switch (mapType) {
    case MAPVK_VK_TO_VSC:
      if (const ScanEntry *e = ScanFor(static_cast<int>(code))) return e->scan;
      return 0;
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX:
      // Extended keys are passed over, so a scan code shared by two keys gives the plain one: 0x47
      // is VK_NUMPAD7, not VK_HOME.
      for (auto &e : kScans)
        if (e.scan == code && !e.extended) {
          if (mapType == MAPVK_VSC_TO_VK &&
              (e.vk == VK_LSHIFT || e.vk == VK_LCONTROL || e.vk == VK_LMENU))
            continue;
          return static_cast<UINT>(e.vk);
        }
      return 0;
    case MAPVK_VK_TO_CHAR: {
      char16_t c = CharFor(static_cast<int>(code), false, false, false);
      if (code >= 'a' && code <= 'z') return code - 32;
      return (c >= u'a' && c <= u'z') ? c - 32 : c;
    }
    default:
      return 0;
  }
}

int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // The same layout that InjectKey writes: 0x001E0001 yields scan code 0x1E, the A key.
  UINT scan = (static_cast<DWORD>(lParam) >> 16) & 0xFF;
  bool ext = (lParam & KF_EXTENDED_BIT) != 0;
  int vk = 0;
  // Skipping the left-hand forms gives scan code 0x1D the name "Ctrl"; with the extended flag it
  // matches VK_RCONTROL and becomes "Right Ctrl".
  for (auto &e : kScans)
    if (e.scan == scan && e.extended == ext && e.vk != VK_LSHIFT && e.vk != VK_LCONTROL &&
        e.vk != VK_LMENU) {
      vk = e.vk;
      break;
    }
  std::u16string name;
  switch (vk) {
    case VK_ESCAPE:
      name = u"Esc";
      break;
    case VK_BACK:
      name = u"Backspace";
      break;
    case VK_TAB:
      name = u"Tab";
      break;
    case VK_RETURN:
      name = u"Enter";
      break;
    case VK_CONTROL:
      name = ext ? u"Right Ctrl" : u"Ctrl";
      break;
    case VK_RCONTROL:
      name = u"Right Ctrl";
      break;
    case VK_SHIFT:
      name = u"Shift";
      break;
    case VK_RSHIFT:
      name = u"Right Shift";
      break;
    case VK_MENU:
      name = u"Alt";
      break;
    case VK_RMENU:
      name = u"Right Alt";
      break;
    case VK_SPACE:
      name = u"Space";
      break;
    case VK_CAPITAL:
      name = u"Caps Lock";
      break;
    case VK_NUMLOCK:
      name = u"Num Lock";
      break;
    case VK_SCROLL:
      name = u"Scroll Lock";
      break;
    case VK_HOME:
      name = u"Home";
      break;
    case VK_END:
      name = u"End";
      break;
    case VK_PRIOR:
      name = u"Page Up";
      break;
    case VK_NEXT:
      name = u"Page Down";
      break;
    case VK_UP:
      name = u"Up";
      break;
    case VK_DOWN:
      name = u"Down";
      break;
    case VK_LEFT:
      name = u"Left";
      break;
    case VK_RIGHT:
      name = u"Right";
      break;
    case VK_INSERT:
      name = u"Insert";
      break;
    case VK_DELETE:
      name = u"Delete";
      break;
    case VK_MULTIPLY:
      name = u"Num *";
      break;
    case VK_ADD:
      name = u"Num +";
      break;
    case VK_SUBTRACT:
      name = u"Num -";
      break;
    case VK_DIVIDE:
      name = u"Num /";
      break;
    case VK_DECIMAL:
      name = u"Num Del";
      break;
    case VK_APPS:
      name = u"Application";
      break;
    case VK_LWIN:
      name = u"Left Windows";
      break;
    case VK_RWIN:
      name = u"Right Windows";
      break;
    default:
      if (vk >= VK_F1 && vk <= VK_F24) {
        name = u"F" + qv::Widen(std::to_string(vk - VK_F1 + 1));
      } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        name = u"Num " + std::u16string(1, static_cast<char16_t>(u'0' + vk - VK_NUMPAD0));
      } else if (vk) {
        char16_t c = CharFor(vk, false, false, false);
        if (c >= u'a' && c <= u'z') c -= 32;
        if (c) name = std::u16string(1, c);
      }
  }
  // A long name is cut to leave room for the terminator: with size 4, "Enter" becomes "Ent" and
  // the result is 3. An unknown key gives an empty string and 0.
  int n = std::min<int>(static_cast<int>(name.size()), size - 1);
  std::memcpy(buffer, name.data(), static_cast<size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}

// Works from the key state passed in, not the thread's own. Returns 1 for a character and 0 for
// none; the terminator is written only when size leaves room for it.
int ToUnicode(UINT vk, UINT, const BYTE *keyState, LPWSTR buffer, int size, UINT) {
  if (!buffer || size <= 0 || !keyState) return 0;
  bool shift = keyState[VK_SHIFT] & 0x80;
  bool caps = keyState[VK_CAPITAL] & 0x01;
  // Ctrl together with Alt is taken as AltGr, so the key gives its plain character and no control
  // character.
  bool ctrl = (keyState[VK_CONTROL] & 0x80) && !(keyState[VK_MENU] & 0x80);
  char16_t c = CharFor(static_cast<int>(vk), shift, caps, ctrl);
  if (!c) return 0;
  buffer[0] = c;
  if (size > 1) buffer[1] = 0;
  return 1;
}

BOOL TranslateMessage(const MSG *msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_KEYUP &&
      msg->message != WM_SYSKEYUP)
    return FALSE;
  // A release makes no character but still counts as a key message, so the result is TRUE.
  if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) return TRUE;
  {
    Lock lock(Mutex());
    if (In().desktopText) return TRUE;
  }
  BYTE state[256];
  GetKeyboardState(state);
  bool shift = state[VK_SHIFT] & 0x80;
  bool caps = state[VK_CAPITAL] & 0x01;
  bool ctrl = (state[VK_CONTROL] & 0x80) && !(state[VK_MENU] & 0x80);
  char16_t c = CharFor(static_cast<int>(msg->wParam), shift, caps, ctrl);
  if (c) {
    // A system key makes a system character: Alt+F arrives as WM_SYSKEYDOWN and posts 'f' as
    // WM_SYSCHAR.
    UINT m = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    PostMessageW(msg->hwnd, m, c, msg->lParam);
  }
  return TRUE;
}

// Holds one request per thread, and a new one replaces the old. It ends with the leave message, a
// cancel or the destruction of the window.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Queue &q = ThisQueue();
  Lock lock(Mutex());
  if (tme->dwFlags & TME_QUERY) {
    tme->hwndTrack = q.trackHwnd;
    tme->dwFlags = q.trackHwnd ? (q.trackFlags | TME_LEAVE) : 0;
    tme->dwHoverTime = 0;
    return TRUE;
  }
  Window *w = Get(tme->hwndTrack);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (tme->dwFlags & TME_CANCEL) {
    if (q.trackHwnd == tme->hwndTrack) {
      q.trackHwnd = nullptr;
      q.trackFlags = 0;
    }
    return TRUE;
  }
  if (!(tme->dwFlags & TME_LEAVE)) return TRUE;
  bool nonClient = (tme->dwFlags & TME_NONCLIENT) != 0;
  // Measured against the stored cursor position, with the same test for client or frame as in
  // CheckMouseLeave.
  POINT pt = In().cursor;
  HWND under = GeometricWindowFromPoint(pt, nullptr);
  bool inside = under == tme->hwndTrack;
  if (inside) {
    RECT cr = ScreenClientRect(w);
    bool inClient = PtInRect(&cr, pt) != 0;
    inside = nonClient ? !inClient : inClient;
  }
  if (!inside) {
    // The cursor is already elsewhere: the leave message comes at once.
    MSG m{tme->hwndTrack, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0, NowTick(), pt};
    q.posted.push_back(m);
    Wake(q, QS_POSTMESSAGE);
    return TRUE;
  }
  q.trackHwnd = tme->hwndTrack;
  q.trackFlags = tme->dwFlags & TME_NONCLIENT;
  return TRUE;
}

BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  // The presenter's answer comes first; the stored position serves when it gives none.
  if (Presenter()->QueryCursorPos(pt)) return TRUE;
  Lock lock(Mutex());
  *pt = In().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  POINT p{x, y};
  {
    Lock lock(Mutex());
    if (In().clipped) {
      p.x = std::clamp<LONG>(p.x, In().clip.left, In().clip.right - 1);
      p.y = std::clamp<LONG>(p.y, In().clip.top, In().clip.bottom - 1);
    }
    if (p.x == In().cursor.x && p.y == In().cursor.y) {
      // Windows still refreshes the cursor: a move message at the same place.
    }
  }
  if (Presenter()->MoveCursor(p)) return TRUE;  // the desktop reports the move as input
  // The presenter did not move the cursor, so the move is injected here. The lock was released
  // above because InjectMouse takes it itself.
  qv::win::InjectMouse(qv::win::MouseEvent::Move, p);
  Lock lock(Mutex());
  In().cursor = p;
  return TRUE;
}

BOOL ClipCursor(const RECT *rect) {
  Lock lock(Mutex());
  if (!rect) {
    In().clipped = false;
    return TRUE;
  }
  In().clipped = true;
  In().clip = *rect;
  // Pulls the cursor inside at once, without queueing a move. With left 0 and right 100, x ends up
  // between 0 and 99.
  In().cursor.x = std::clamp<LONG>(In().cursor.x, rect->left, rect->right - 1);
  In().cursor.y = std::clamp<LONG>(In().cursor.y, rect->top, rect->bottom - 1);
  return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  Lock lock(Mutex());
  *rect = In().clipped ? In().clip : Desktop()->rcWindow;
  return TRUE;
}

UINT GetDoubleClickTime() {
  Lock lock(Mutex());
  return In().doubleClickTime;
}

BOOL SetDoubleClickTime(UINT ms) {
  Lock lock(Mutex());
  // Zero restores the default of 500 ms.
  In().doubleClickTime = ms ? ms : 500;
  return TRUE;
}

BOOL SwapMouseButton(BOOL swap) {
  Lock lock(Mutex());
  BOOL old = In().swapButtons;
  In().swapButtons = swap;
  return old;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (!instance && IS_INTRESOURCE(name)) {
    auto id = reinterpret_cast<uintptr_t>(name);
    // Predefined cursors are encoded in the handle and nothing is loaded: id 32512 (0x7F00)
    // becomes 0x27F00. Other ids without a module fail with null.
    if (id >= 32512 && id <= 32651) return reinterpret_cast<HCURSOR>(0x20000 + id);
    SetError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // A module's cursor resource: the cursor object of its group, shared like the system's.
  return static_cast<HCURSOR>(
      LoadImageW(instance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    Lock lock(Mutex());
    old = In().cursorHandle;
    In().cursorHandle = cursor;
  }
  // Called after the lock is released, and only on a real change, so setting the same cursor
  // repeatedly does not reach the presenter.
  if (old != cursor) Presenter()->CursorChanged(cursor);
  return old;
}

HCURSOR GetCursor() {
  Lock lock(Mutex());
  return In().cursorHandle;
}

int ShowCursor(BOOL show) {
  Lock lock(Mutex());
  // A counter and not a flag: two hides need two shows to cancel out. It starts at 0, so a first
  // ShowCursor(FALSE) returns -1.
  In().showCount += show ? 1 : -1;
  return In().showCount;
}
