// The clipboard, dropped files, carets and cursors.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/memory.h"
#include "test_util.h"

using namespace wintest;

namespace {

// Makes a moveable block holding the text and its terminator. A successful SetClipboardData takes
// the block over, so the tests do not free what they pass on.
HGLOBAL Wide(const std::u16string &s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, (s.size() + 1) * sizeof(WCHAR));
  auto *p = static_cast<WCHAR *>(GlobalLock(h));
  std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  GlobalUnlock(h);
  return h;
}

// The 8-bit counterpart, for text already in the code page the test wants.
HGLOBAL Ansi(const std::string &s) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
  std::memcpy(GlobalLock(h), s.c_str(), s.size() + 1);
  GlobalUnlock(h);
  return h;
}

// Converts in two calls, the first only measuring. The length is passed explicitly, so the result
// counts no terminator and can be compared with ReadAnsi directly.
std::string Acp(const std::u16string &s) {
  int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n), 0);
  WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// Copies up to the first NUL and unlocks again; the block stays with the clipboard. A handle that
// cannot be locked reads as empty text.
std::u16string ReadWide(HANDLE h) {
  auto *p = static_cast<const WCHAR *>(GlobalLock(h));
  std::u16string s = p ? p : u"";
  GlobalUnlock(h);
  return s;
}

std::string ReadAnsi(HANDLE h) {
  auto *p = static_cast<const char *>(GlobalLock(h));
  std::string s = p ? p : "";
  GlobalUnlock(h);
  return s;
}

class ClipboardTest : public WinTest {
 protected:
  // The clipboard is shared state that outlives a test, so it is emptied on both sides of each
  // one: after the base is set up, and before the base is torn down.
  void SetUp() override {
    WinTest::SetUp();
    qv::win::ResetClipboard();
  }
  void TearDown() override {
    qv::win::ResetClipboard();
    WinTest::TearDown();
  }
};

TEST_F(ClipboardTest, TextIsSynthesizedBothWays) {
  HWND w = Make("w", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  EXPECT_FALSE(EmptyClipboard());  // not open
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  ASSERT_TRUE(OpenClipboard(w));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), w);
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, Wide(u"Trace 1 \u00b5V")), nullptr);
  ASSERT_TRUE(CloseClipboard());
  // The second close fails because nothing is open any more.
  EXPECT_FALSE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_OEMTEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  // One format was stored; the other two text formats are derived from it and count as well.
  EXPECT_EQ(CountClipboardFormats(), 3);

  ASSERT_TRUE(OpenClipboard(nullptr));
  std::vector<UINT> order;
  // Each call takes the previous format and returns the next; 0 both starts and ends the walk.
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) order.push_back(f);
  // The stored format comes first, the derived ones after it.
  EXPECT_EQ(order, (std::vector<UINT>{CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}));
  HANDLE text = GetClipboardData(CF_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(ReadAnsi(text), Acp(u"Trace 1 \u00b5V"));  // the ANSI code page
  EXPECT_EQ(GetClipboardData(CF_TEXT), text);          // made once
  EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
  CloseClipboard();

  // The other way: 8-bit text in, UTF-16 out.
  ASSERT_TRUE(OpenClipboard(w));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, Ansi(Acp(u"caf\u00e9")));
  HANDLE wide = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(ReadWide(wide), u"caf\u00e9");
  // Unicode text ends with a NUL in moveable memory.
  EXPECT_EQ(GlobalSize(wide), 5 * sizeof(WCHAR));
  CloseClipboard();
}

TEST_F(ClipboardTest, DelayedRenderingAndOwnerChanges) {
  HWND owner = Make("owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  HWND other = Make("other", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  UINT custom = RegisterClipboardFormatW(u"TrevoData");
  // Registered formats have ids from 0xC000 up, clear of the predefined ones, and the same name
  // gives the same id.
  ASSERT_GE(custom, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatW(u"TrevoData"), custom);
  WCHAR name[32];
  EXPECT_EQ(GetClipboardFormatNameW(custom, name, 32), 9);
  EXPECT_EQ(std::u16string(name), u"TrevoData");
  // Predefined formats have no registered name, so the length is 0.
  EXPECT_EQ(GetClipboardFormatNameW(CF_TEXT, name, 32), 0);

  std::vector<UINT> rendered;
  int allFormats = 0, destroyed = 0;
  // Plays the owner of promised data. It returns true for the three clipboard messages it deals
  // with and false for the rest.
  Recorder::Get().handlers[owner] = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT *) {
    if (m == WM_RENDERFORMAT) {
      rendered.push_back(static_cast<UINT>(wp));
      // The window asking for the data has the clipboard open, so the owner sets the data without
      // opening it. A request for the custom format is only noted, which leaves that promise
      // unkept.
      if (wp == CF_UNICODETEXT) SetClipboardData(CF_UNICODETEXT, Wide(u"late"));
      return true;
    }
    if (m == WM_RENDERALLFORMATS) {
      ++allFormats;
      // When all formats are asked for, no other window has the clipboard open, so the owner opens
      // it itself. It does not empty it, which would throw away its remaining promises.
      EXPECT_TRUE(OpenClipboard(h));
      EXPECT_EQ(GetClipboardOwner(), h);
      SetClipboardData(CF_UNICODETEXT, Wide(u"all"));
      CloseClipboard();
      return true;
    }
    if (m == WM_DESTROYCLIPBOARD) {
      ++destroyed;
      return true;
    }
    return false;
  };
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  // Null data is a promise to render later. The call returns null for it too, so null is not a
  // sign of failure here.
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr);
  EXPECT_EQ(SetClipboardData(custom, nullptr), nullptr);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(custom));
  // Asking whether a format is available must not cause any rendering.
  EXPECT_TRUE(rendered.empty());

  // Another window asks: the owner renders on demand, once.
  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_FALSE(OpenClipboard(owner));    // only one opener at a time
  HANDLE h = GetClipboardData(CF_TEXT);  // synthesized from the promised Unicode text
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ReadAnsi(h), "late");
  EXPECT_EQ(ReadWide(GetClipboardData(CF_UNICODETEXT)), u"late");
  EXPECT_EQ(GetClipboardData(custom), nullptr);  // the owner did not keep that promise
  // The CF_TEXT request reached the owner as CF_UNICODETEXT, and reading the Unicode text
  // afterwards added no second entry. The unkept custom request was still made.
  EXPECT_EQ(rendered, (std::vector<UINT>{CF_UNICODETEXT, custom}));
  CloseClipboard();

  // The owner's death: remaining promises rendered by WM_RENDERALLFORMATS, then dropped.
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  EXPECT_EQ(destroyed, 1);  // the owner hears of the emptying even when it empties
  SetClipboardData(CF_UNICODETEXT, nullptr);
  SetClipboardData(custom, nullptr);
  CloseClipboard();
  // Taken after the promises were set, so a higher number below comes from the owner's destruction
  // alone.
  DWORD seq = GetClipboardSequenceNumber();
  // Destroying the window sends WM_RENDERALLFORMATS while its handler can still answer. The
  // Unicode text survives as real data without an owner; the custom format was not rendered and
  // disappears.
  DestroyWindow(owner);
  EXPECT_EQ(allFormats, 1);
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(custom));
  EXPECT_GT(GetClipboardSequenceNumber(), seq);
  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_EQ(ReadWide(GetClipboardData(CF_UNICODETEXT)), u"all");
  CloseClipboard();
}

TEST_F(ClipboardTest, EmptyingNotifiesTheOldOwnerAndListeners) {
  HWND a = Make("a", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  HWND b = Make("b", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  ASSERT_TRUE(AddClipboardFormatListener(b));
  int observed = 0;
  // The observer refers to a local variable, so it is removed at the end of the test.
  qv::win::SetClipboardObserver([&] { ++observed; });
  ASSERT_TRUE(OpenClipboard(a));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, Wide(u"x"));
  CloseClipboard();
  // The first change is delivered in full and then cleared from the log, which leaves only the
  // second change to compare.
  qv::testing::PumpUntilIdle();
  Recorder::Get().Clear();
  ASSERT_TRUE(OpenClipboard(b));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, Wide(u"y"));
  // An empty metafile is enough as a second format; the clipboard owns it from SetClipboardData
  // on.
  HENHMETAFILE emf = CloseEnhMetaFile(CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr));
  SetClipboardData(CF_ENHMETAFILE, emf);
  CloseClipboard();
  qv::testing::PumpUntilIdle();
  auto log = Recorder::Get().Log({WM_DESTROYCLIPBOARD, WM_CLIPBOARDUPDATE});
  // The old owner is told once, by the emptying, and the listener gets one update although two
  // formats were set.
  EXPECT_TRUE(
      Matches(log, Seq({{"a", WM_DESTROYCLIPBOARD, 0, 0}, {"b", WM_CLIPBOARDUPDATE, 0, 0}})));
  // One call for each of the two open and close rounds, not one for each format.
  EXPECT_EQ(observed, 2);
  EXPECT_EQ(GetClipboardOwner(), b);
  // Data from the desktop replaces everything and has no owner here.
  qv::win::ReplaceClipboardContents({{CF_UNICODETEXT, Wide(u"from the desktop")}});
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The desktop supplied only Unicode text; the 8-bit form is derived from it as for local data.
  EXPECT_EQ(ReadAnsi(GetClipboardData(CF_TEXT)), "from the desktop");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
  CloseClipboard();
  qv::win::SetClipboardObserver(nullptr);
}

TEST_F(ClipboardTest, EmptyingDeletesThePicturesMetafile) {
  // The frame is in hundredths of a millimetre, so the picture is 10 by 5 mm.
  RECT frame{0, 0, 1000, 500};
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  Rectangle(dc, 1, 1, 20, 10);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  // The first call has no buffer and returns the size; the second fills the bytes.
  std::vector<BYTE> bits(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr));
  ASSERT_FALSE(bits.empty());
  GetWinMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data(), MM_ANISOTROPIC, nullptr);
  DeleteEnhMetaFile(emf);
  // The new metafile is built from the copied bytes, so it does not depend on the enhanced one
  // deleted above.
  HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
  ASSERT_NE(mf, nullptr);
  METAFILEPICT pict{MM_ANISOTROPIC, 1000, 500, mf};
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof pict);
  std::memcpy(GlobalLock(h), &pict, sizeof pict);
  GlobalUnlock(h);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  ASSERT_EQ(SetClipboardData(CF_METAFILEPICT, h), h);
  // The metafile is still alive here, so the 0 after the second emptying can only come from that
  // emptying.
  EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), bits.size());
  EmptyClipboard();
  EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), 0u);  // freed with its block
  CloseClipboard();
}

TEST_F(ClipboardTest, DroppedFiles) {
  HWND w = Make("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  HWND child = Make("child", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, w);
  // A point in the child's client area, turned into the screen coordinates that DropFiles takes.
  POINT inChild{20, 20};
  ClientToScreen(child, &inChild);
  EXPECT_FALSE(qv::win::DropFiles(inChild, {u"/tmp/a.rec"}));  // nobody accepts files yet
  DragAcceptFiles(w, TRUE);
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  std::vector<std::u16string> names;
  POINT where{};
  BOOL client = FALSE;
  Recorder::Get().handlers[w] = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT *) {
    if (m != WM_DROPFILES) return false;
    auto drop = reinterpret_cast<HDROP>(wp);
    UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    // The length leaves out the terminator, so the buffer needs len + 1 units and is cut back to
    // len afterwards.
    for (UINT i = 0; i < n; ++i) {
      UINT len = DragQueryFileW(drop, i, nullptr, 0);
      std::u16string s(len + 1, 0);
      EXPECT_EQ(DragQueryFileW(drop, i, s.data(), len + 1), len);
      s.resize(len);
      names.push_back(s);
    }
    WCHAR small[4];
    // Room for four units holds three characters and the terminator, so the name is cut and 3 is
    // returned.
    EXPECT_EQ(DragQueryFileW(drop, 0, small, 4), 3u);
    // n is one past the last index and gives 0.
    EXPECT_EQ(DragQueryFileW(drop, n, small, 4), 0u);
    client = DragQueryPoint(drop, &where);
    // The receiver frees the drop, so each query has to come before this.
    DragFinish(drop);
    return true;
  };
  // The child does not accept files: its parent receives them, in its own coordinates.
  ASSERT_TRUE(qv::win::DropFiles(inChild, {u"/tmp/a.rec", u"/data/b \u00e9.rec"}));
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(names, (std::vector<std::u16string>{u"/tmp/a.rec", u"/data/b \u00e9.rec"}));
  EXPECT_TRUE(client);
  // 20 in the child plus the child's offset of 10 in its parent makes 30, on both axes.
  EXPECT_EQ(where.x, 30);
  EXPECT_EQ(where.y, 30);
}

// A later instance's names reach the window on its own thread, one atom per name, after the
// window came forward; the caller is another thread (the hand-off's listener).
TEST_F(ClipboardTest, HandedOffFilesArriveAsAtomsOnTheWindowsThreadAfterItCameForward) {
  constexpr UINT kOpen = WM_USER + 1;
  HWND w = Make("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  HWND other = Make("other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 150, 150, 300, 200);
  // Minimised and behind another window, so restoring and coming forward are both real changes.
  ShowWindow(w, SW_MINIMIZE);
  SetForegroundWindow(other);
  qv::testing::PumpUntilIdle();
  ASSERT_TRUE(IsIconic(w));

  // The window's state is taken as each message arrives; checked after the loop, it would not show
  // what came first.
  struct Got {
    std::u16string name;
    LPARAM lParam;
    bool onThread, restored, foreground;
  };
  std::vector<Got> got;
  DWORD self = GetCurrentThreadId();
  Recorder::Get().handlers[w] = [&](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT *r) {
    if (m != kOpen) return false;
    WCHAR text[260];
    UINT n = GlobalGetAtomNameW(static_cast<ATOM>(wp), text, 260);
    got.push_back({std::u16string(text, n), lp, GetCurrentThreadId() == self, !IsIconic(w),
                   GetForegroundWindow() == w});
    *r = 0;
    return true;
  };
  // A held atom of the same name in another case would give back that case: skipped.
  ATOM held = GlobalAddAtomW(u"/data/CASE.rec");
  // 300 characters are over the 255 an atom can hold.
  const std::u16string longName(300, u'x');
  const std::vector<std::u16string> names{
      u"/data/a.rec", u"", u"#012", longName, u"/data/case.rec", u"/data/b \u00e9.rec"};
  // Starts at a value that is no possible count here, so the loop below can tell that there is no
  // answer yet.
  std::atomic<UINT> sent{~0u};
  std::thread listener([&] { sent = qv::win::HandOffFiles(w, kOpen, names); });
  // The hand-off runs on this thread's queue, so the thread has to keep dispatching while the
  // listener waits. Joining first would leave the listener waiting until its timeout.
  while (sent == ~0u) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  listener.join();
  // Of the six names, the empty one, \"#012\", the 300 character one and the one held in another
  // case are skipped.
  EXPECT_EQ(sent, 2u);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, u"/data/a.rec");
  EXPECT_EQ(got[1].name, u"/data/b \u00e9.rec");
  for (const Got &g : got) {
    EXPECT_EQ(g.lParam, 0);
    EXPECT_TRUE(g.onThread);
    EXPECT_TRUE(g.restored);
    EXPECT_TRUE(g.foreground);
  }
  // Every atom made for the hand-off is gone again; the held one keeps its count.
  EXPECT_EQ(GlobalFindAtomW(u"/data/a.rec"), 0);
  EXPECT_EQ(GlobalFindAtomW(u"/data/b \u00e9.rec"), 0);
  // GlobalDeleteAtom returns 0 on success. The name is gone after this single delete, so the
  // hand-off left no extra reference to it.
  EXPECT_EQ(GlobalDeleteAtom(held), 0);
  EXPECT_EQ(GlobalFindAtomW(u"/data/CASE.rec"), 0);

  // A thread that does not look at its queue in time: the work is withdrawn, never run.
  got.clear();
  // The join blocks the window's own thread, so its queue is not looked at during the 50 ms.
  std::thread([&] { sent = qv::win::HandOffFiles(w, kOpen, {u"/data/late.rec"}, 50); }).join();
  EXPECT_EQ(sent, 0u);
  // Any work left in the queue would run now and add to got.
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(GlobalFindAtomW(u"/data/late.rec"), 0);

  // A window that is gone.
  DestroyWindow(w);
  EXPECT_EQ(qv::win::HandOffFiles(w, kOpen, {u"/data/a.rec"}), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(ClipboardTest, CaretsAndCursors) {
  HWND w = Make("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  UpdateWindow(w);
  // The window has been painted, so this is its plain background, which later samples are compared
  // with. The point lies inside the caret, which covers x 10 to 11 and y 10 to 25.
  COLORREF bg = qv::testing::SurfacePixel(w, POINT{11, 11});
  ASSERT_TRUE(CreateCaret(w, nullptr, 2, 16));
  ASSERT_TRUE(SetCaretPos(10, 10));
  EXPECT_EQ(qv::testing::SurfacePixel(w, POINT{11, 11}), bg);  // hidden at first
  ASSERT_TRUE(ShowCaret(w));
  EXPECT_NE(qv::testing::SurfacePixel(w, POINT{11, 11}), bg);
  GUITHREADINFO gti{};
  gti.cbSize = sizeof gti;
  ASSERT_TRUE(GetGUIThreadInfo(0, &gti));
  EXPECT_EQ(gti.hwndCaret, w);
  EXPECT_EQ(gti.rcCaret.left, 10);
  // Top 10 plus height 16.
  EXPECT_EQ(gti.rcCaret.bottom, 26);
  ASSERT_TRUE(SetCaretPos(50, 10));
  // Moving a visible caret has to restore the pixels it leaves as well as draw at the new place.
  EXPECT_EQ(qv::testing::SurfacePixel(w, POINT{11, 11}), bg);
  EXPECT_NE(qv::testing::SurfacePixel(w, POINT{51, 11}), bg);
  // Hiding nests.
  HideCaret(w);
  HideCaret(w);
  // Two hides need two shows, so the caret is still hidden after this one.
  ShowCaret(w);
  EXPECT_EQ(qv::testing::SurfacePixel(w, POINT{51, 11}), bg);
  ShowCaret(w);
  EXPECT_NE(qv::testing::SurfacePixel(w, POINT{51, 11}), bg);
  POINT p;
  GetCaretPos(&p);
  EXPECT_EQ(p.x, 50);
  EXPECT_TRUE(DestroyCaret());
  EXPECT_EQ(qv::testing::SurfacePixel(w, POINT{51, 11}), bg);
  // The caret no longer exists, so there is nothing to show.
  EXPECT_FALSE(ShowCaret(w));
  EXPECT_EQ(GetCaretBlinkTime(), 530u);

  // One bit a pixel: 32 pixels take 4 bytes a row, over 32 rows. AND bits of 1 with XOR bits of 0
  // leave the screen as it is, so the cursor is fully transparent.
  BYTE andPlane[32 * 4], xorPlane[32 * 4];
  std::memset(andPlane, 0xFF, sizeof andPlane);
  std::memset(xorPlane, 0, sizeof xorPlane);
  HCURSOR c = CreateCursor(nullptr, 3, 4, 32, 32, andPlane, xorPlane);
  ASSERT_NE(c, nullptr);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(c, &ii));
  EXPECT_FALSE(ii.fIcon);
  EXPECT_EQ(ii.xHotspot, 3u);
  EXPECT_EQ(ii.yHotspot, 4u);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  SetCursor(c);
  EXPECT_EQ(GetCursor(), c);
  // Another cursor is made current first, so the one being destroyed is not in use.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  DestroyCursor(c);
  EXPECT_NE(LoadCursorW(nullptr, IDC_SIZEWE), nullptr);
  // A cursor without width and height is refused even though the planes are valid.
  EXPECT_EQ(CreateCursor(nullptr, 0, 0, 0, 0, andPlane, xorPlane), nullptr);
}

}  // namespace
