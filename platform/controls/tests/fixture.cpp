/*
 * Gives a test a fresh window system and one popup parent whose window procedure turns WM_COMMAND,
 * WM_NOTIFY and scroll messages into Note records. A hook, when set, sees a message first; by
 * returning true it answers the message and keeps it out of the records. Notes and hook are static
 * because a window procedure gets no fixture pointer, so they must be emptied between tests. The
 * input helpers inject events and then pump until idle, so a test can read the notes right after
 * them.
 */
#include "fixture.h"

#include <ostream>

namespace ctltest {

std::vector<Note> ControlTest::notes;
std::function<bool(UINT, WPARAM, LPARAM, LRESULT *)> ControlTest::hook;

std::ostream &operator<<(std::ostream &os, const Note &n) {
  return os << "{msg 0x" << std::hex << n.msg << std::dec << " id " << n.id << " code " << n.code
            << " pos " << n.pos << "}";
}

namespace {

LRESULT ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (ControlTest::hook) {
    LRESULT r = 0;
    if (ControlTest::hook(m, w, l, &r)) return r;
  }
  switch (m) {
    case WM_COMMAND:
      ControlTest::notes.push_back({m, LOWORD(w), HIWORD(w)});
      return 0;
    case WM_NOTIFY: {
      auto *n = reinterpret_cast<NMHDR *>(l);
      ControlTest::notes.push_back({m, static_cast<int>(n->idFrom), n->code});
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A scroll bar control passes its own handle in lParam, while null is recorded as id 0. The
      // position is read as signed 16 bits, so a high word of 0xFFFF becomes -1.
      ControlTest::notes.push_back({m, l ? GetDlgCtrlID(reinterpret_cast<HWND>(l)) : 0, LOWORD(w),
                                    static_cast<short>(HIWORD(w))});
      return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

const char16_t *ParentClass() {
  // The static initialiser registers the class on the first call; later calls skip it and just
  // return the name.
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &ParentProc;
    // Win32 accepts a system colour index plus one in place of a brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(15 + 1));
    wc.lpszClassName = u"QvControlsTestParent";
    RegisterClassExW(&wc);
    return true;
  }();
  (void)done;
  return u"QvControlsTestParent";
}

}  // namespace

void ControlTest::SetUp() {
  qv::testing::ResetWindowSystem();
  qv::win::ResetMonitors();
  // Cleared before the parent is created, so its creation messages can't reach an earlier test's
  // hook.
  notes.clear();
  hook = nullptr;
  parent = CreateWindowExW(0, ParentClass(), u"Parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                           100, 100, 400, 300, nullptr, nullptr, nullptr, nullptr);
  SetActiveWindow(parent);
  qv::testing::PumpUntilIdle();
}

void ControlTest::TearDown() {
  // The hook may capture objects of the finished test, so it goes before the reset can send
  // messages.
  hook = nullptr;
  qv::testing::ResetWindowSystem();
}

HWND ControlTest::Make(const char16_t *cls, const char16_t *text, DWORD style, int x, int y, int w,
                       int h, int id, DWORD exStyle) {
  // For a child window the menu argument carries the control id.
  HWND c = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  qv::testing::PumpUntilIdle();
  return c;
}

std::vector<Note> ControlTest::Codes(UINT msg) const {
  std::vector<Note> out;
  for (auto &n : notes)
    if (n.msg == msg) out.push_back(n);
  return out;
}
std::vector<Note> ControlTest::Commands() const { return Codes(WM_COMMAND); }

std::u16string ControlTest::Text(HWND h) {
  int n = GetWindowTextLengthW(h);
  // One extra unit leaves room for the terminator; the resize then trims the string to the count
  // copied.
  std::u16string s(static_cast<size_t>(n) + 1, 0);
  s.resize(static_cast<size_t>(GetWindowTextW(h, s.data(), n + 1)));
  return s;
}

void ControlTest::Type(const std::u16string &s) {
  for (char16_t c : s) qv::win::InjectChar(c);
  qv::testing::PumpUntilIdle();
}

void ControlTest::Key(int vk, bool shift, bool ctrl) {
  // Modifiers go down before the key and come up after it, so the key is handled while they are
  // held.
  if (shift) qv::win::InjectKey(VK_SHIFT, true);
  if (ctrl) qv::win::InjectKey(VK_CONTROL, true);
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
  if (ctrl) qv::win::InjectKey(VK_CONTROL, false);
  if (shift) qv::win::InjectKey(VK_SHIFT, false);
  qv::testing::PumpUntilIdle();
}

}  // namespace ctltest
