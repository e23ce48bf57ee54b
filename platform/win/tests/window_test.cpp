/*
 * Checks window classes, creation, destruction, window longs, relations, Z order, lookup, text,
 * properties and the presenter's calls through the public API. Windows get short names, under
 * which the shared Recorder logs their messages, and several tests compare that log with an
 * expected sequence. A Want compares wParam and lParam only when they are given, and Maybe makes a
 * line optional. Tests clear the log after their set-up, so that only the step under test is
 * compared. The last part replaces the presenter with one that writes down its calls.
 */
#include <cstring>

#include "test_util.h"

using namespace wintest;

namespace {

class Windows : public WinTest {};

// Tests the matcher itself, because the sequence checks further down rely on it both to accept and
// to refuse.
TEST(Recorder, MatchesComparesGivenParametersAndOptionalLines) {
  // The erase entry carries wParam 7, so the case without parameters shows that values left out of
  // a Want are really ignored.
  const Entry paint{"A", WM_PAINT, 0, 0}, erase{"A", WM_ERASEBKGND, 7, 0};
  const Entry shown{"A", WM_SHOWWINDOW, TRUE, 0}, other{"B", WM_SHOWWINDOW, TRUE, 0};
  struct Case {
    const char *name;
    std::vector<Entry> log;
    std::vector<Want> want;
    bool matches;
  } cases[] = {
      {"same", {shown}, {{"A", WM_SHOWWINDOW, TRUE, 0}}, true},
      {"wParam given and wrong", {shown}, {{"A", WM_SHOWWINDOW, FALSE}}, false},
      {"lParam given and wrong", {shown}, {{"A", WM_SHOWWINDOW, TRUE, SW_PARENTOPENING}}, false},
      {"parameters not given", {shown, erase}, {{"A", WM_SHOWWINDOW}, {"A", WM_ERASEBKGND}}, true},
      {"other window", {other}, {{"A", WM_SHOWWINDOW}}, false},
      {"extra paint", {shown, paint}, {{"A", WM_SHOWWINDOW}}, false},
      {"missing line", {shown}, {{"A", WM_SHOWWINDOW}, {"A", WM_PAINT}}, false},
      {"wrong order", {paint, shown}, {{"A", WM_SHOWWINDOW}, {"A", WM_PAINT}}, false},
      {"optional absent", {shown}, {{"A", WM_SHOWWINDOW}, Maybe({"A", WM_PAINT})}, true},
      {"optional present", {shown, paint}, {{"A", WM_SHOWWINDOW}, Maybe({"A", WM_PAINT})}, true},
      {"optional before its twin", {paint}, {Maybe({"A", WM_PAINT}), {"A", WM_PAINT}}, true},
      {"optional is not repeatable",
       {paint, paint, paint},
       {Maybe({"A", WM_PAINT}), {"A", WM_PAINT}},
       false},
      {"empty", {}, {Maybe({"A", WM_PAINT})}, true},
  };
  // In "optional before its twin" the single paint has to be left for the required line; a matcher
  // that always gave it to the optional line first would fail. Three paints are one more than the
  // two lines can take.
  for (const Case &c : cases) EXPECT_EQ(bool(Matches(c.log, c.want)), c.matches) << c.name;
}

// Pins the full message order. The parent is shown and activated within its own creation, before
// the first child exists, while each child reports to the parent before it is shown.
TEST_F(Windows, CreateAndDestroyParentWithTwoChildrenInWindowsOrder) {
  Recorder &r = Recorder::Get();
  HWND p = Make("P", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
  HWND c1 = Make("C1", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p);
  HWND c2 = Make("C2", WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, p);
  ASSERT_TRUE(p && c1 && c2);
  // A given 0 is compared, unlike an omitted value, so these lines also state that no other window
  // takes part in the activation.
  const LPARAM none = 0;
  // The frame takes 8 at the left, right and bottom and 31 at the top: 300 - 16 = 284 and 200 - 39
  // = 161. The client origin is therefore (10 + 8, 10 + 31) = (18, 41).
  EXPECT_TRUE(
      Matches(r.Log(), Seq({{"P", WM_GETMINMAXINFO},
                            {"P", WM_NCCREATE},
                            {"P", WM_NCCALCSIZE, FALSE},
                            {"P", WM_CREATE},
                            {"P", WM_SIZE, SIZE_RESTORED, MAKELPARAM(284, 161)},
                            {"P", WM_MOVE, 0, MAKELPARAM(18, 41)},  // client origin
                            {"P", WM_SHOWWINDOW, TRUE, 0},
                            {"P", WM_WINDOWPOSCHANGING},
                            {"P", WM_NCPAINT, 1},  // the whole frame
                            {"P", WM_ERASEBKGND},
                            {"P", WM_WINDOWPOSCHANGING},  // brought to the top on activation
                            {"P", WM_ACTIVATEAPP, TRUE},
                            {"P", WM_NCACTIVATE, TRUE},
                            {"P", WM_ACTIVATE, WA_ACTIVE, none},
                            {"P", WM_SETFOCUS, 0},
                            {"P", WM_WINDOWPOSCHANGED},
                            {"C1", WM_NCCREATE},
                            {"C1", WM_NCCALCSIZE, FALSE},
                            {"C1", WM_CREATE},
                            {"C1", WM_SIZE, SIZE_RESTORED, MAKELPARAM(50, 50)},
                            {"C1", WM_MOVE, 0, MAKELPARAM(0, 0)},
                            {"P", WM_PARENTNOTIFY, WM_CREATE, reinterpret_cast<LPARAM>(c1)},
                            {"C1", WM_SHOWWINDOW, TRUE, 0},
                            {"C1", WM_WINDOWPOSCHANGING},
                            {"C1", WM_ERASEBKGND},  // no frame: no WM_NCPAINT
                            {"C1", WM_WINDOWPOSCHANGED},
                            {"C2", WM_NCCREATE},
                            {"C2", WM_NCCALCSIZE, FALSE},
                            {"C2", WM_CREATE},
                            {"C2", WM_SIZE, SIZE_RESTORED, MAKELPARAM(50, 50)},
                            {"C2", WM_MOVE, 0, MAKELPARAM(60, 0)},
                            {"P", WM_PARENTNOTIFY, WM_CREATE, reinterpret_cast<LPARAM>(c2)},
                            {"C2", WM_SHOWWINDOW, TRUE, 0},
                            {"C2", WM_WINDOWPOSCHANGING},
                            {"C2", WM_ERASEBKGND},
                            {"C2", WM_WINDOWPOSCHANGED}})));
  // Children are created at the bottom of the Z order: the first child stays first.
  EXPECT_EQ(GetWindow(p, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  // Drops the creation messages, so the next comparison sees the destruction alone.
  r.Clear();
  ASSERT_TRUE(DestroyWindow(p));
  // A top-level window is hidden without WM_SHOWWINDOW; activation leaves before WM_DESTROY.
  EXPECT_TRUE(Matches(r.Log(), Seq({{"P", WM_WINDOWPOSCHANGING},
                                    {"P", WM_WINDOWPOSCHANGED},
                                    {"P", WM_NCACTIVATE, FALSE},
                                    {"P", WM_ACTIVATE, WA_INACTIVE, none},
                                    {"P", WM_ACTIVATEAPP, FALSE},
                                    {"P", WM_KILLFOCUS, 0},
                                    {"P", WM_DESTROY},
                                    {"C1", WM_DESTROY},
                                    {"C2", WM_DESTROY},
                                    {"C1", WM_NCDESTROY},
                                    {"C2", WM_NCDESTROY},
                                    {"P", WM_NCDESTROY}})));
  // WM_DESTROY runs from the parent down and WM_NCDESTROY from the children up; afterwards none of
  // the handles is valid.
  EXPECT_FALSE(IsWindow(p));
  EXPECT_FALSE(IsWindow(c1));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Windows, DestroyingAChildNotifiesTheParentAndHidesWithShowWindow) {
  Recorder &r = Recorder::Get();
  HWND p = Make("P", WS_POPUP, 0, 0, 100, 100);
  // The last argument is the child's id 7, which comes back in the high word of the parent's
  // WM_PARENTNOTIFY.
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, p, 0, 7);
  r.Clear();
  DestroyWindow(c);
  // The parent hears of the destruction first, while the child still exists and is visible. A
  // child is hidden through ShowWindow, hence the WM_SHOWWINDOW that a top-level window does not
  // get.
  EXPECT_TRUE(Matches(
      r.Log(), Seq({{"P", WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, 7), reinterpret_cast<LPARAM>(c)},
                    {"C", WM_SHOWWINDOW, FALSE, 0},
                    {"C", WM_WINDOWPOSCHANGING},
                    {"C", WM_WINDOWPOSCHANGED},
                    {"C", WM_DESTROY},
                    {"C", WM_NCDESTROY}})));
  EXPECT_EQ(GetWindow(p, GW_CHILD), nullptr);
}

TEST_F(Windows, CreationFailsCleanly) {
  // A class that is not registered, a child without a parent, and WM_CREATE refusing.
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  // The null result alone does not tell the failures apart, so the error code is checked each
  // time.
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(CreateWindowExW(0, TestClass(), nullptr, WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);

  Recorder &r = Recorder::Get();
  HWND made = nullptr;
  // The test needs the handle before CreateWindowExW returns it. This callback sees the new window
  // during creation, names it and installs a handler for its later WM_CREATE; returning false lets
  // the current message go on as usual.
  r.creating = [&](HWND h, UINT, WPARAM, LPARAM, LRESULT *) {
    made = h;
    r.Name(h, "X");
    r.handlers[h] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT *res) {
      // Messages other than WM_CREATE are left to the normal processing. The -1 is the one
      // WM_CREATE result that refuses the window.
      if (m != WM_CREATE) return false;
      *res = -1;
      return true;
    };
    return false;
  };
  EXPECT_EQ(CreateWindowExW(0, TestClass(), nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  // The callback refers to a local variable of this test and would also be applied to windows made
  // later.
  r.creating = nullptr;
  EXPECT_FALSE(IsWindow(made));
  // A refusal at WM_CREATE goes through the ordinary destruction, so the log ends with the same
  // two messages as a normal one.
  auto log = r.Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].msg, WM_DESTROY);
  EXPECT_EQ(log.back().msg, WM_NCDESTROY);
}

TEST_F(Windows, ClassRegistrationAndClassData) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = DefWindowProcW;
  wc.cbClsExtra = 8;
  wc.cbWndExtra = 4;
  wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
  wc.lpszClassName = u"QvClassA";
  ATOM a = RegisterClassExW(&wc);
  ASSERT_NE(a, 0);
  // Registering the identical class again fails instead of replacing the first one.
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  WNDCLASSEXW got{};
  got.cbSize = sizeof got;
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"qvclassa", &got));  // names compare without case
  EXPECT_EQ(got.style, wc.style);
  EXPECT_EQ(got.cbWndExtra, 4);
  EXPECT_EQ(got.hCursor, wc.hCursor);

  // The atom packed into a pointer stands for the class name.
  HWND h = CreateWindowExW(0, MAKEINTATOM(a), u"t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  WCHAR name[32];
  // The count is the length of "QvClassA" without its null.
  EXPECT_EQ(GetClassNameW(h, name, 32), 8);
  EXPECT_EQ(std::u16string(name), u"QvClassA");
  EXPECT_EQ(GetClassLongPtrW(h, GCW_ATOM), a);
  // Index 0 is the only offset at which an 8-byte value fits into the 8 extra bytes.
  SetClassLongPtrW(h, 0, 0x1122334455667788);
  EXPECT_EQ(GetClassLongPtrW(h, 0), 0x1122334455667788u);
  EXPECT_EQ(GetClassLongPtrW(h, 4), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);  // 4 + 8 bytes pass the end

  // The class stays registered while a window uses it, and the same call succeeds once that window
  // is destroyed.
  EXPECT_FALSE(UnregisterClassW(u"QvClassA", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassW(u"QvClassA", nullptr));
  EXPECT_FALSE(GetClassInfoExW(nullptr, u"QvClassA", &got));
}

LRESULT g_subclassSeen = 0;
WNDPROC g_oldProc = nullptr;
// Notes the lParam of one test message and passes everything on to the replaced procedure.
// g_oldProc has to hold that procedure, since CallWindowProcW answers 0 for a null one.
LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 5) g_subclassSeen = l;
  return CallWindowProcW(g_oldProc, h, m, w, l);
}

TEST_F(Windows, WindowLongsSubclassingAndStyleMessages) {
  Recorder &r = Recorder::Get();
  HWND h = Make("W", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
  // Extra bytes (16 in the test class).
  EXPECT_EQ(SetWindowLongPtrW(h, 8, 42), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, 8), 42);
  // The 4-byte read gets the low half of the stored value, which comes first in memory.
  EXPECT_EQ(GetWindowLongW(h, 8), 42);
  // A result of 0 may also be a stored value, so the error is cleared first to make the failure
  // visible.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(h, 9), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 5), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 5);
  SetWindowLongPtrW(h, GWLP_ID, 99);
  EXPECT_EQ(GetDlgCtrlID(h), 99);

  g_oldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  ASSERT_NE(g_oldProc, nullptr);
  r.Clear();
  // The value arrives through the subclass, and the one log entry shows that it was forwarded
  // exactly once.
  SendMessageW(h, WM_USER + 5, 0, 77);
  EXPECT_EQ(g_subclassSeen, 77);
  ASSERT_EQ(r.Log().size(), 1u);  // the original procedure still runs
  SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_oldProc));

  r.Clear();
  // The style is returned as a signed LONG, and WS_POPUP is its top bit, so the comparisons cast
  // back to DWORD.
  LONG old = SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_BORDER));
  EXPECT_EQ(static_cast<DWORD>(old), WS_POPUP);
  EXPECT_TRUE(Matches(r.Log(), Seq({{"W", WM_STYLECHANGING}, {"W", WM_STYLECHANGED}})));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)), WS_POPUP | WS_BORDER);

  // This value lies below the first handle that is given out, so it names no window.
  EXPECT_EQ(GetWindowLongPtrW(reinterpret_cast<HWND>(0x1234), GWL_STYLE), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, ParentOwnerAndZOrder) {
  HWND a = Make("A", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // For a popup the parent argument means the owner. B is therefore a sibling of A under the
  // desktop and not its child, which IsChild confirms below.
  HWND b = Make("B", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, a);  // owned by a
  HWND t = Make("T", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, WS_EX_TOPMOST);
  HWND c = Make("C", WS_CHILD, 0, 0, 10, 10, a);
  // G sits two levels below A, which makes its parent C and its root A differ.
  HWND g = Make("G", WS_CHILD, 0, 0, 5, 5, c);
  EXPECT_EQ(GetWindow(b, GW_OWNER), a);
  EXPECT_EQ(GetParent(b), a);  // a popup's parent is its owner
  EXPECT_EQ(GetParent(c), a);
  EXPECT_EQ(GetAncestor(g, GA_PARENT), c);
  EXPECT_EQ(GetAncestor(g, GA_ROOT), a);
  EXPECT_EQ(GetAncestor(b, GA_ROOTOWNER), a);
  EXPECT_EQ(GetAncestor(a, GA_PARENT), GetDesktopWindow());
  EXPECT_TRUE(IsChild(a, g));
  EXPECT_FALSE(IsChild(a, b));
  // The topmost window stays above the others however they are raised.
  EXPECT_EQ(GetTopWindow(nullptr), t);
  BringWindowToTop(a);
  EXPECT_EQ(GetTopWindow(nullptr), t);
  EXPECT_EQ(GetWindow(t, GW_HWNDNEXT), b);  // the owned window rises with its owner
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  // HWND_NOTOPMOST also clears the extended style bit; without that, the next call could not put T
  // below the ordinary windows.
  SetWindowPos(t, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_FALSE(GetWindowLongW(t, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(t, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(t, GW_HWNDNEXT), nullptr);
  // With T at the bottom the order is B, A, T, so nothing is above B.
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), nullptr);

  // SetParent moves a child under another window.
  HWND d = Make("D", WS_POPUP, 0, 0, 50, 50);
  // The result is the former parent, C, which is left without children.
  EXPECT_EQ(SetParent(g, d), c);
  EXPECT_EQ(GetParent(g), d);
  EXPECT_EQ(GetWindow(c, GW_CHILD), nullptr);
  EXPECT_EQ(SetParent(d, g), nullptr);  // a window cannot go under its own descendant
  // Destroying the owner destroys the owned window.
  DestroyWindow(a);
  // B goes because A owns it, C because it is A's child. G had been moved to D before.
  EXPECT_FALSE(IsWindow(b));
  EXPECT_FALSE(IsWindow(c));
}

// The LPARAM carries the address of the caller's vector. Returning TRUE keeps the enumeration
// going.
BOOL CollectProc(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
  return TRUE;
}

TEST_F(Windows, EnumerationFindAndVisibility) {
  HWND a = Make("A", WS_POPUP, 0, 0, 100, 100);
  HWND c1 = Make("C1", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a);
  HWND g = Make("G", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, c1);
  HWND c2 = Make("C2", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0, 10, 10, a);
  SetWindowTextW(c2, u"second");
  std::vector<HWND> kids;
  EnumChildWindows(a, CollectProc, reinterpret_cast<LPARAM>(&kids));
  // The walk is depth first: G comes right after its parent C1 and before C2.
  EXPECT_EQ(kids, (std::vector<HWND>{c1, g, c2}));
  std::vector<HWND> mine;
  EnumThreadWindows(GetCurrentThreadId(), CollectProc, reinterpret_cast<LPARAM>(&mine));
  // Only top-level windows are listed by thread, so the three children are missing here.
  EXPECT_EQ(mine, std::vector<HWND>{a});
  EXPECT_EQ(FindWindowExW(a, nullptr, u"QvTest", u"second"), c2);
  // Null names match anything, so the search returns the first sibling after C1.
  EXPECT_EQ(FindWindowExW(a, c1, nullptr, nullptr), c2);
  // The children have the same class, but this search looks only at top-level windows.
  EXPECT_EQ(FindWindowW(u"QvTest", nullptr), a);
  // A visible child of a hidden window is not visible.
  EXPECT_FALSE(IsWindowVisible(c1));
  // Showing A completes the chain of visible ancestors for G, whose own WS_VISIBLE was set from
  // the start.
  ShowWindow(a, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(g));
  EXPECT_FALSE(IsWindowEnabled(c2));
}

TEST_F(Windows, TextPropertiesAtomsAndRegisteredMessages) {
  HWND h = Make("W", WS_POPUP, 0, 0, 10, 10);
  EXPECT_TRUE(SetWindowTextW(h, u"Quorvane"));
  WCHAR buf[5];
  EXPECT_EQ(GetWindowTextW(h, buf, 5), 4);  // truncated to the buffer with its NUL
  EXPECT_EQ(std::u16string(buf), u"Quor");
  EXPECT_EQ(GetWindowTextLengthW(h), 8);
  // A size of 0 leaves no room even for the null, so nothing is copied.
  EXPECT_EQ(SendMessageW(h, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buf)), 0);

  int data = 3;
  EXPECT_TRUE(SetPropW(h, u"Quorvane.DVMWindow", &data));
  // Property names are compared without case, like class names.
  EXPECT_EQ(GetPropW(h, u"quorvane.dvmwindow"), &data);
  ATOM a = GlobalAddAtomW(u"QvProp");
  // A name given as an atom makes a property of its own beside the one with a text name.
  EXPECT_TRUE(SetPropW(h, MAKEINTATOM(a), &buf));
  EXPECT_EQ(GetPropW(h, MAKEINTATOM(a)), &buf);
  EXPECT_EQ(RemovePropW(h, u"Quorvane.DVMWindow"), &data);
  EXPECT_EQ(GetPropW(h, u"Quorvane.DVMWindow"), nullptr);

  EXPECT_EQ(GlobalFindAtomW(u"qvprop"), a);
  // Atoms for text names start at 0xC000; "#123" instead stands for the number 123 itself.
  EXPECT_GE(a, 0xC000);
  WCHAR name[16];
  EXPECT_EQ(GlobalGetAtomNameW(a, name, 16), 6u);
  EXPECT_EQ(GlobalAddAtomW(u"#123"), 123);
  // 0 means success here. The name was added once, so one deletion removes it.
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomW(u"QvProp"), 0);

  UINT m1 = RegisterWindowMessageW(u"VEKGetWindowContext");
  EXPECT_GE(m1, 0xC000u);
  // Names that differ only in case get the same message number, which lets separate callers agree
  // on it.
  EXPECT_EQ(RegisterWindowMessageW(u"vekgetwindowcontext"), m1);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

}  // namespace

namespace {

// Writes each call down as a short string in order. Surface updates are only counted, because the
// test asks for at least one and not for a fixed number. Of a move only the left edge is kept.
struct FakePresenter : qv::win::IPresenter {
  std::vector<std::string> events;
  void WindowCreated(HWND) override { events.push_back("created"); }
  void WindowShown(HWND, bool v) override { events.push_back(v ? "shown" : "hidden"); }
  void WindowMoved(HWND, const RECT &r) override { events.push_back("moved " + std::to_string(r.left)); }
  void WindowDestroyed(HWND) override { events.push_back("destroyed"); }
  void SurfaceUpdated(HWND, const RECT &) override { surface++; }
  void TextChanged(HWND) override { events.push_back("text"); }
  int surface = 0;
};

class Presenter : public WinTest {};

TEST_F(Presenter, FollowsTopLevelWindowsOnly) {
  FakePresenter fp;
  qv::win::SetPresenter(&fp);
  HWND h = Make("W", WS_POPUP, 10, 10, 50, 50);
  // The child exists to show what is left out: its creation, move and destruction add no event.
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, h);
  ShowWindow(h, SW_SHOWNA);
  SetWindowPos(h, nullptr, 30, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowTextW(h, u"x");
  MoveWindow(c, 1, 1, 5, 5, TRUE);
  // Gives pending messages a chance to run before the window goes away.
  qv::testing::PumpUntilIdle();
  DestroyWindow(h);
  // The presenter lives on this test's stack, so it has to be taken out before the function
  // returns.
  qv::win::SetPresenter(nullptr);
  // Showing in place is no move; the child's move is not the presenter's business.
  EXPECT_EQ(fp.events, (std::vector<std::string>{"created", "shown", "moved 30", "text", "hidden", "destroyed"}));
  EXPECT_GT(fp.surface, 0);
}

}  // namespace
