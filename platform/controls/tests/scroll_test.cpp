/*
 * Exercises scroll bars both as controls and as parts of a window, with injected mouse input and
 * the scroll functions. A bar just reports what the user does; its owner has to set the new
 * position. Follow installs a hook that does so for the parent, while the test of a window's own
 * bar replaces that window's procedure. Most checks read the recorded message codes and positions,
 * and the others compare the clamped values returned by the scroll functions.
 */
#include "fixture.h"

using namespace ctltest;
using qv::testing::MouseAt;
using qv::testing::PumpUntilIdle;
using qv::win::MouseEvent;

namespace {

class ScrollBars : public ControlTest {
 protected:
  // Sets range and page on a bar and answers the parent's scroll messages by moving it.
  void Follow(HWND target, int bar) {
    // The handle and the bar are captured by value, because the hook outlives this call.
    hook = [target, bar](UINT m, WPARAM w, LPARAM, LRESULT *) {
      if (m != WM_VSCROLL && m != WM_HSCROLL) return false;
      int code = LOWORD(w);
      if (code == SB_THUMBPOSITION) SetScrollPos(target, bar, static_cast<short>(HIWORD(w)), TRUE);
      if (code == SB_LINEDOWN) SetScrollPos(target, bar, GetScrollPos(target, bar) + 1, TRUE);
      // The answer stays false, so ParentProc records the message too and the test can examine the
      // sequence.
      return false;
    };
  }
};

TEST_F(ScrollBars, ThumbTrackingSendsTrackThenPositionThenEnd) {
  HWND sb = Make(WC_SCROLLBARW, nullptr, SBS_VERT, 10, 10, 17, 217, 5);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  // The call answers the resulting position, not a success flag.
  EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), 0);
  Follow(sb, SB_CTL);
  // The track is 217 - 2*17 = 183 px; the thumb is 18 px; positions 0..90.
  MouseAt(MouseEvent::LeftDown, sb, {8, 17 + 5});
  // The thumb can travel 183 - 18 = 165 px over 90 steps, so dragging it 55 px leads to about
  // position 30.
  MouseAt(MouseEvent::Move, sb, {8, 17 + 5 + 55});
  MouseAt(MouseEvent::Move, sb, {8, 17 + 5 + 500});  // past the end: clamped
  MouseAt(MouseEvent::LeftUp, sb, {8, 17 + 5 + 500});
  PumpUntilIdle();
  auto v = Codes(WM_VSCROLL);
  ASSERT_GE(v.size(), 3u);
  EXPECT_EQ(v.back(), (Note{WM_VSCROLL, 5, SB_ENDSCROLL, 0}));
  EXPECT_EQ(v[v.size() - 2], (Note{WM_VSCROLL, 5, SB_THUMBPOSITION, 90}));
  // Everything before the last two messages is tracking. Adding 2 to i, rather than subtracting
  // from the unsigned size, avoids wrapping.
  for (size_t i = 0; i + 2 < v.size(); ++i) EXPECT_EQ(v[i].code, SB_THUMBTRACK);
  EXPECT_EQ(v[v.size() - 3].pos, 90);
  // The bar stays at 90 because the hook set it on SB_THUMBPOSITION.
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 90);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollBars, ArrowsAndPagesOfTheControl) {
  HWND sb = Make(WC_SCROLLBARW, nullptr, SBS_HORZ, 10, 10, 200, 17, 6);
  SetScrollRange(sb, SB_CTL, 0, 50, TRUE);
  SetScrollPos(sb, SB_CTL, 25, TRUE);
  // The bar is 200 px wide with 17 px arrows, so 5 and 195 hit the arrows, while 30 and 170 hit
  // the track on either side of the thumb. No hook moves the bar, so the position stays 25 for
  // every case.
  struct Case {
    int x;
    WORD code;
  } cases[] = {{5, SB_LINELEFT}, {195, SB_LINERIGHT}, {30, SB_PAGELEFT}, {170, SB_PAGERIGHT}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.x);
    Clear();
    MouseAt(MouseEvent::LeftDown, sb, {c.x, 8});
    MouseAt(MouseEvent::LeftUp, sb, {c.x, 8});
    PumpUntilIdle();
    EXPECT_EQ(Codes(WM_HSCROLL),
              (std::vector<Note>{{WM_HSCROLL, 6, c.code, 0}, {WM_HSCROLL, 6, SB_ENDSCROLL, 0}}));
  }
  // Holding an arrow repeats on the fake clock.
  qv::testing::FakeTime time;
  Clear();
  MouseAt(MouseEvent::LeftDown, sb, {195, 8});
  PumpUntilIdle();
  time.Advance(400);
  time.Advance(50);
  time.Advance(50);
  MouseAt(MouseEvent::LeftUp, sb, {195, 8});
  PumpUntilIdle();
  auto h = Codes(WM_HSCROLL);
  // One message for the press, three repeats over the 500 ms, and the closing SB_ENDSCROLL.
  EXPECT_EQ(h.size(), 5u);
  EXPECT_EQ(h.front().code, SB_LINERIGHT);
  EXPECT_EQ(h.back().code, SB_ENDSCROLL);
}

TEST_F(ScrollBars, InfoIsClampedAsTheSystemDoes) {
  HWND sb = Make(WC_SCROLLBARW, nullptr, SBS_VERT, 10, 10, 17, 100, 7);
  // The range 10 to 20 holds 11 values, so the page of 50 is cut to 11. That leaves 20 - 11 + 1 =
  // 10 as the greatest position, and 99 becomes 10.
  SCROLLINFO si{sizeof si, SIF_ALL, 10, 20, 50, 99, 0};
  EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, FALSE),
            10);  // page cut to the range, position to the end
  SCROLLINFO out{sizeof out, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(sb, SB_CTL, &out));
  EXPECT_EQ(out.nMin, 10);
  EXPECT_EQ(out.nMax, 20);
  EXPECT_EQ(out.nPage, 11u);
  EXPECT_EQ(out.nPos, 10);
  // SIF_RANGE is absent, so the zeros given for the range are ignored and 10 to 20 stays.
  si = {sizeof si, SIF_PAGE | SIF_POS, 0, 0, 3, 99, 0};
  EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, FALSE), 18);  // max - page + 1
  // SetScrollPos answers the previous position, 18; the new one, -5, is raised to the minimum of
  // 10.
  EXPECT_EQ(SetScrollPos(sb, SB_CTL, -5, FALSE), 18);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 10);
  int lo = 0, hi = 0;
  EXPECT_TRUE(GetScrollRange(sb, SB_CTL, &lo, &hi));
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 20);
  EXPECT_FALSE(GetScrollInfo(nullptr, SB_CTL, &out));
}

TEST_F(ScrollBars, WindowScrollBarsComeGoAndTrack) {
  // SS_NOTIFY lets the static control take mouse input; without it, hit tests pass through to the
  // window beneath.
  HWND w = Make(WC_STATICW, nullptr, SS_LEFT | SS_NOTIFY, 10, 10, 200, 150, 8);
  // A window without WS_VSCROLL gets the bar when its range needs it, and loses it again.
  SetScrollRange(w, SB_VERT, 0, 100, TRUE);
  EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
  RECT cr;
  GetClientRect(w, &cr);
  // The bar takes its 17 px from the client area, not from the window.
  EXPECT_EQ(cr.right, 200 - 17);
  SetScrollRange(w, SB_VERT, 0, 0, TRUE);
  EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
  // SIF_DISABLENOSCROLL keeps a bar that is not needed.
  ShowScrollBar(w, SB_HORZ, TRUE);
  // A page of 20 covers the whole range 0 to 10, so the bar would otherwise be removed.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 10, 20, 0, 0};
  SetScrollInfo(w, SB_HORZ, &si, TRUE);
  EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_HSCROLL);
  ShowScrollBar(w, SB_HORZ, FALSE);

  // Dragging the thumb of the window's own bar sends WM_VSCROLL with a null control.
  std::vector<std::pair<WORD, int>> seen;
  SCROLLINFO track{};
  // The window's own bar sends its messages to that window, not to the parent, so the hook can't
  // see them. The window procedure is replaced instead.
  WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w, GWLP_WNDPROC));
  static WNDPROC s_old;
  static std::vector<std::pair<WORD, int>> *s_seen;
  static SCROLLINFO *s_track;
  // A lambda turned into a plain function pointer can't capture, so it reaches the test's data
  // through statics. They are set before the new procedure is installed, as it can be called from
  // then on.
  s_old = old;
  s_seen = &seen;
  s_track = &track;
  SetWindowLongPtrW(
      w, GWLP_WNDPROC,
      reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_VSCROLL) {
          s_seen->push_back({LOWORD(wp), static_cast<short>(HIWORD(wp))});
          s_track->cbSize = sizeof *s_track;
          s_track->fMask = SIF_TRACKPOS | SIF_POS;
          GetScrollInfo(h, SB_VERT, s_track);
          if (LOWORD(wp) == SB_THUMBPOSITION)
            SetScrollPos(h, SB_VERT, static_cast<short>(HIWORD(wp)), TRUE);
          return 0;
        }
        return CallWindowProcW(s_old, h, m, wp, lp);
      }));
  si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  // Window coordinates: the bar is right of the client area, arrows 17 px high.
  POINT down{200 - 8, 17 + 3};
  ClientToScreen(parent, &down);
  RECT wr;
  GetWindowRect(w, &wr);
  // Screen coordinates in the middle of the bar, 3 px below the top arrow, where the thumb lies at
  // position 0.
  down = {wr.right - 8, wr.top + 17 + 3};
  qv::win::InjectMouse(MouseEvent::LeftDown, down);
  qv::win::InjectMouse(MouseEvent::Move, {down.x, down.y + 40});
  qv::win::InjectMouse(MouseEvent::LeftUp, {down.x, down.y + 40});
  PumpUntilIdle();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].first, SB_THUMBTRACK);
  EXPECT_GT(seen[0].second, 0);
  EXPECT_EQ(seen[seen.size() - 2].first, SB_THUMBPOSITION);
  EXPECT_EQ(seen.back().first, SB_ENDSCROLL);
  // There was a single move, so the position released is the one tracked first.
  EXPECT_EQ(GetScrollPos(w, SB_VERT), seen[0].second);
  // The replacement procedure writes through pointers to this test's locals, so the old one is put
  // back before they go out of scope; the window itself lives on until TearDown.
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

TEST_F(ScrollBars, EnableScrollBarDisablesArrows) {
  HWND sb = Make(WC_SCROLLBARW, nullptr, SBS_HORZ, 10, 10, 200, 17, 9);
  SetScrollRange(sb, SB_CTL, 0, 10, TRUE);
  EXPECT_TRUE(EnableScrollBar(sb, SB_CTL, ESB_DISABLE_LEFT));
  MouseAt(MouseEvent::LeftDown, sb, {5, 8});
  MouseAt(MouseEvent::LeftUp, sb, {5, 8});
  PumpUntilIdle();
  // A press on the disabled arrow sends nothing at all, not even SB_ENDSCROLL.
  EXPECT_TRUE(Codes(WM_HSCROLL).empty());
}

}  // namespace
