#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/gdi/gdi.h"
#include "platform/testing/bounded.h"
#include "platform/win/paint.h"
#include "test_util.h"

using namespace wintest;
using qv::testing::PumpUntilIdle;
using qv::testing::SurfacePixel;

namespace {

class Painting : public WinTest {};

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The window fills its whole client area with colour when it paints.
void PaintsWith(HWND h, COLORREF colour) {
  Recorder::Get().handlers[h] = [colour](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT *res) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT cr;
    GetClientRect(hwnd, &cr);
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &cr, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    *res = 0;
    return true;
  };
}

TEST_F(Painting, OverlappingSiblingsWithAndWithoutClipSiblings) {
  for (bool clip : {false, true}) {
    SCOPED_TRACE(clip ? "WS_CLIPSIBLINGS" : "no clipping");
    HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    HWND a = Make("A", WS_CHILD | WS_VISIBLE | (clip ? WS_CLIPSIBLINGS : 0), 0, 0, 100, 100, p);
    HWND b = Make("B", WS_CHILD | WS_VISIBLE | (clip ? WS_CLIPSIBLINGS : 0), 50, 50, 100, 100, p);
    ASSERT_EQ(GetWindow(p, GW_CHILD), a);  // a above b
    PaintsWith(a, kBlue);
    PaintsWith(b, kRed);
    PumpUntilIdle();
    EXPECT_EQ(SurfacePixel(p, {25, 25}), kBlue);
    EXPECT_EQ(SurfacePixel(p, {125, 125}), kRed);
    EXPECT_EQ(SurfacePixel(p, {190, 10}), kWhite);  // the parent's class brush
    // The lower sibling paints after the upper one; only WS_CLIPSIBLINGS keeps it out.
    EXPECT_EQ(SurfacePixel(p, {75, 75}), clip ? kBlue : kRed);
    // Repainting only the lower sibling leaves the upper one intact when clipped.
    InvalidateRect(b, nullptr, TRUE);
    UpdateWindow(b);
    EXPECT_EQ(SurfacePixel(p, {75, 75}), clip ? kBlue : kRed);
    DestroyWindow(p);
  }
}

// A window's visible region is kept between paints: every change to a window that covers
// it shows at its next paint. B lies under A (and, in the nested cases, under A's sibling C,
// which holds B); after each change, B alone is repainted over the overlap.
TEST_F(Painting, ARepaintClipsToTheTreeAsItIsNow) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  struct Case {
    const char *name;
    bool nested;  // B inside C, a sibling below A
    void (*change)(HWND a, HWND b, HWND c);
    COLORREF colour;  // at `at` after B's repaint
    POINT at = {75, 75};
  } cases[] = {
      {"A moved away", false,
       [](HWND a, HWND, HWND) { SetWindowPos(a, nullptr, 150, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
       kRed},
      {"A hidden", false, [](HWND a, HWND, HWND) { ShowWindow(a, SW_HIDE); }, kRed},
      {"A shrunk", false,
       [](HWND a, HWND, HWND) { SetWindowPos(a, nullptr, 0, 0, 60, 60, SWP_NOMOVE | SWP_NOZORDER); },
       kRed},
      {"B raised", false,
       [](HWND, HWND b, HWND) { SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
       kRed},
      {"A given a small window region", false,
       [](HWND a, HWND, HWND) { SetWindowRgn(a, CreateRectRgn(0, 0, 10, 10), TRUE); }, kRed},
      {"A destroyed", false, [](HWND a, HWND, HWND) { DestroyWindow(a); }, kRed},
      {"B no longer clipping its siblings", false,
       [](HWND, HWND b, HWND) { SetWindowLongW(b, GWL_STYLE, WS_CHILD | WS_VISIBLE); }, kRed},
      {"A moved away and back", false,
       [](HWND a, HWND b, HWND) {
         SetWindowPos(a, nullptr, 150, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
         PumpUntilIdle();
         InvalidateRect(b, nullptr, TRUE);
         UpdateWindow(b);  // paints the overlap while A is away
         SetWindowPos(a, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
       },
       kBlue},
      {"B's holder raised over A", true,
       [](HWND, HWND, HWND c) { SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
       kRed},
      {"A hidden above B's holder", true, [](HWND a, HWND, HWND) { ShowWindow(a, SW_HIDE); }, kRed},
      {"B's holder moved beside A", true,
       [](HWND, HWND, HWND c) { SetWindowPos(c, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
       kRed, {175, 175}},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.name);
    HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    HWND a = Make("A", kChild, 0, 0, 100, 100, p);
    HWND c = t.nested ? Make("C", kChild, 50, 50, 100, 100, p) : nullptr;
    HWND b = t.nested ? Make("B", kChild, 0, 0, 100, 100, c) : Make("B", kChild, 50, 50, 100, 100, p);
    PaintsWith(a, kBlue);
    PaintsWith(b, kRed);
    if (c) PaintsWith(c, kWhite);
    PumpUntilIdle();
    // B's region is derived and kept: the overlap stays A's.
    InvalidateRect(b, nullptr, TRUE);
    UpdateWindow(b);
    ASSERT_EQ(SurfacePixel(p, {75, 75}), kBlue);
    ASSERT_EQ(SurfacePixel(p, {125, 125}), kRed);
    t.change(a, b, c);
    PumpUntilIdle();
    InvalidateRect(b, nullptr, TRUE);
    UpdateWindow(b);
    EXPECT_EQ(SurfacePixel(p, t.at), t.colour);
    DestroyWindow(p);
  }
}

// A rectangle passed down the tree gives each window the update region the same area
// given as a region does, in the window's own client coordinates.
TEST_F(Painting, UpdateRectanglesAndRegionsReachTheTreeAlike) {
  HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE | WS_BORDER, 50, 50, 50, 50, p);
  PumpUntilIdle();
  const RECT rects[] = {
      {60, 60, 120, 120}, {120, 120, 60, 60} /* sides swapped */, {-20, 70, 75, 300},
      {150, 0, 190, 40} /* beside the child */, {70, 70, 70, 90} /* empty */};
  for (UINT flags : {UINT(RDW_INVALIDATE | RDW_ALLCHILDREN), UINT(RDW_INVALIDATE)}) {
    for (const RECT &r : rects) {
      SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << ","
                                      << r.bottom << " flags " << flags);
      HRGN byRect[2] = {CreateRectRgn(0, 0, 0, 0), CreateRectRgn(0, 0, 0, 0)};
      HRGN byRgn[2] = {CreateRectRgn(0, 0, 0, 0), CreateRectRgn(0, 0, 0, 0)};
      RedrawWindow(p, &r, nullptr, flags);
      GetUpdateRgn(p, byRect[0], FALSE);
      GetUpdateRgn(c, byRect[1], FALSE);
      ValidateRect(p, nullptr);
      ValidateRect(c, nullptr);
      HRGN area = CreateRectRgnIndirect(&r);
      RedrawWindow(p, nullptr, area, flags);
      DeleteObject(area);
      GetUpdateRgn(p, byRgn[0], FALSE);
      GetUpdateRgn(c, byRgn[1], FALSE);
      ValidateRect(p, nullptr);
      ValidateRect(c, nullptr);
      EXPECT_TRUE(EqualRgn(byRect[0], byRgn[0]));
      EXPECT_TRUE(EqualRgn(byRect[1], byRgn[1]));
      if (r.left == 120 && (flags & RDW_ALLCHILDREN)) {
        RECT box;
        GetRgnBox(byRect[0], &box);
        EXPECT_EQ(RectText(box), RectText({60, 60, 120, 120}));
        GetRgnBox(byRect[1], &box);
        EXPECT_EQ(RectText(box), RectText({9, 9, 48, 48}));  // inside the child's border
      }
      for (HRGN h : {byRect[0], byRect[1], byRgn[0], byRgn[1]}) DeleteObject(h);
    }
  }
  // Validating a rectangle leaves the rest of the update region.
  InvalidateRect(p, nullptr, FALSE);
  RECT top{0, 0, 200, 80};
  ValidateRect(p, &top);
  RECT box;
  ASSERT_TRUE(GetUpdateRect(p, &box, FALSE));
  EXPECT_EQ(RectText(box), RectText({0, 80, 200, 200}));
  DestroyWindow(p);
}

TEST_F(Painting, InvalidationReachesChildrenUnlessClipChildren) {
  for (bool clipChildren : {false, true}) {
    HWND p =
        Make("P", WS_POPUP | WS_VISIBLE | (clipChildren ? WS_CLIPCHILDREN : 0), 0, 0, 200, 200);
    HWND c = Make("C", WS_CHILD | WS_VISIBLE, 50, 50, 50, 50, p);
    PumpUntilIdle();
    RECT r{60, 60, 70, 70};
    InvalidateRect(p, &r, TRUE);
    RECT ur;
    EXPECT_TRUE(GetUpdateRect(p, &ur, FALSE));
    EXPECT_EQ(ur.left, 60);
    EXPECT_EQ(GetUpdateRect(c, &ur, FALSE), clipChildren ? FALSE : TRUE);
    if (!clipChildren) {
      RECT want{10, 10, 20, 20};  // in the child's own coordinates
      EXPECT_TRUE(EqualRect(&ur, &want));
    }
    RedrawWindow(p, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    EXPECT_TRUE(GetUpdateRect(c, nullptr, FALSE));
    PumpUntilIdle();
    EXPECT_FALSE(GetUpdateRect(p, nullptr, FALSE));
    EXPECT_FALSE(GetUpdateRect(c, nullptr, FALSE));
    DestroyWindow(p);
  }
}

TEST_F(Painting, EraseAndPaintMessages) {
  Recorder &r = Recorder::Get();
  HWND h = Make("W", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  PumpUntilIdle();
  PAINTSTRUCT seen{};
  r.handlers[h] = [&](HWND hwnd, UINT m, WPARAM, LPARAM, LRESULT *res) {
    if (m != WM_PAINT) return false;
    BeginPaint(hwnd, &seen);
    EndPaint(hwnd, &seen);
    *res = 0;
    return true;
  };
  const std::set<UINT> keep = {WM_PAINT, WM_ERASEBKGND, WM_NCPAINT};
  RECT part{10, 20, 30, 40};
  r.Clear();
  InvalidateRect(h, &part, TRUE);
  UpdateWindow(h);
  EXPECT_TRUE(Matches(r.Log(keep), Seq({{"W", WM_PAINT}, {"W", WM_ERASEBKGND}})));
  EXPECT_TRUE(EqualRect(&seen.rcPaint, &part));
  EXPECT_FALSE(seen.fErase);  // DefWindowProc erased with the class brush
  r.Clear();
  InvalidateRect(h, &part, FALSE);
  UpdateWindow(h);
  EXPECT_TRUE(Matches(r.Log(keep), Seq({{"W", WM_PAINT}})));
  r.Clear();
  InvalidateRect(h, nullptr, TRUE);
  ValidateRect(h, nullptr);
  UpdateWindow(h);
  PumpUntilIdle();
  EXPECT_TRUE(r.Log(keep).empty());
  // Internal paint: a WM_PAINT with nothing to paint.
  RedrawWindow(h, nullptr, nullptr, RDW_INTERNALPAINT);
  PumpUntilIdle();
  EXPECT_TRUE(Matches(r.Log(keep), Seq({{"W", WM_PAINT}})));
  EXPECT_TRUE(IsRectEmpty(&seen.rcPaint));
  // A window that never validates does not stop the queue: DispatchMessage sends the
  // erase, and the next WM_PAINT is the same one.
  r.handlers[h] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT *res) {
    if (m != WM_PAINT) return false;
    *res = 0;
    return true;
  };
  InvalidateRect(h, nullptr, TRUE);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, h, WM_PAINT, WM_PAINT, PM_REMOVE));
  DispatchMessageW(&msg);
  EXPECT_TRUE(PeekMessageW(&msg, h, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  ValidateRect(h, nullptr);
}

TEST_F(Painting, ScrollWindowExMovesPixelsAndChildren) {
  Recorder &r = Recorder::Get();
  HWND p = Make("P", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 200);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 100, 100, 40, 40, p);
  PaintsWith(c, kBlue);
  PumpUntilIdle();
  HDC dc = GetDC(p);
  RECT sq{10, 10, 20, 20};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &sq, red);
  DeleteObject(red);
  ReleaseDC(p, dc);
  ASSERT_EQ(SurfacePixel(p, {15, 15}), kRed);  // drawing outside WM_PAINT lands in the surface
  r.Clear();
  HRGN upd = CreateRectRgn(0, 0, 0, 0);
  RECT ur;
  int type = ScrollWindowEx(p, 0, 30, nullptr, nullptr, upd, &ur,
                            SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  EXPECT_EQ(type, SIMPLEREGION);
  RECT want{0, 0, 200, 30};
  EXPECT_TRUE(EqualRect(&ur, &want));
  EXPECT_EQ(SurfacePixel(p, {15, 45}), kRed);
  EXPECT_EQ(SurfacePixel(p, {110, 140}), kBlue);  // the child's pixels came along
  RECT cr;
  GetWindowRect(c, &cr);
  EXPECT_EQ(cr.top, 130);
  EXPECT_TRUE(Matches(r.Log({WM_MOVE}), Seq({{"C", WM_MOVE}})));
  EXPECT_TRUE(GetUpdateRect(p, &ur, FALSE));
  EXPECT_TRUE(EqualRect(&ur, &want));
  PumpUntilIdle();
  EXPECT_EQ(SurfacePixel(p, {15, 15}), kWhite);  // the uncovered strip was erased
  // A scroll rectangle and clip: only that part moves.
  HDC dc2 = GetDC(p);
  HBRUSH blue = CreateSolidBrush(kBlue);
  RECT b2{0, 150, 10, 160};
  FillRect(dc2, &b2, blue);
  DeleteObject(blue);
  ReleaseDC(p, dc2);
  RECT area{0, 140, 50, 200};
  ScrollWindowEx(p, 20, 0, &area, &area, nullptr, &ur, SW_INVALIDATE | SW_ERASE);
  EXPECT_EQ(SurfacePixel(p, {25, 155}), kBlue);
  EXPECT_EQ(SurfacePixel(p, {45, 45}), kWhite);
  RECT strip{0, 140, 20, 200};
  EXPECT_TRUE(EqualRect(&ur, &strip));
  DeleteObject(upd);
}

TEST_F(Painting, FramesRedrawAndSurfaceFiles) {
  HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  SetWindowTextW(f, u"Frame");
  PumpUntilIdle();
  qv::win::SurfaceView s = qv::win::GetSurface(f);
  ASSERT_TRUE(s.pixels);
  EXPECT_EQ(s.width, 300);
  EXPECT_EQ(s.height, 200);
  auto at = [&](int x, int y) { return s.pixels[y * (s.stride / 4) + x] & 0xFFFFFF; };
  EXPECT_EQ(at(0, 0), 0x707070u);    // the active border
  EXPECT_EQ(at(150, 3), 0xFFFFFFu);  // the sizing frame in the caption colour
  EXPECT_EQ(SurfacePixel(f, {10, 10}), kWhite);
  // Deactivated, the border turns grey.
  HWND g = Make("G", WS_POPUP | WS_VISIBLE, 600, 600, 50, 50);
  PumpUntilIdle();
  ASSERT_EQ(GetActiveWindow(), g);
  s = qv::win::GetSurface(f);
  EXPECT_EQ(at(0, 0), 0xAAAAAAu);

  // WM_SETREDRAW FALSE takes the window out of sight without hiding it.
  SendMessageW(f, WM_SETREDRAW, FALSE, 0);
  EXPECT_FALSE(IsWindowVisible(f));
  SendMessageW(f, WM_SETREDRAW, TRUE, 0);
  EXPECT_TRUE(IsWindowVisible(f));

  std::string path = ::testing::TempDir() + "qv_win_surface.png";
  ASSERT_TRUE(qv::testing::SaveSurfacePng(f, path));
  std::ifstream in(path, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  std::remove(path.c_str());
  EXPECT_FALSE(qv::testing::SaveSurfacePng(f, "/nonexistent-dir/x.png"));

  // WM_PRINT reaches the client through WM_PRINTCLIENT with the caller's DC.
  Recorder &r = Recorder::Get();
  HDC mem = CreateCompatibleDC(nullptr);
  HDC printed = nullptr;
  r.handlers[f] = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT *) {
    if (m == WM_PRINTCLIENT) printed = reinterpret_cast<HDC>(w);
    return false;
  };
  EXPECT_TRUE(PrintWindow(f, mem, 0));
  EXPECT_EQ(printed, mem);
  DeleteDC(mem);
}

// A frame whose WM_NCCALCSIZE gives the caption row to the client: the default frame painting
// (WM_NCPAINT, activation, a new title, WM_PRINT) never draws its caption over the client.
TEST_F(Painting, TheFrameIsNeverDrawnIntoAClientThatCoversTheCaption) {
  HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  PaintsWith(f, kBlue);
  Recorder &r = Recorder::Get();
  auto paint = r.handlers[f];
  r.handlers[f] = [paint](HWND hwnd, UINT m, WPARAM w, LPARAM l, LRESULT *res) {
    if (m == WM_NCCALCSIZE && w) {
      auto *params = reinterpret_cast<NCCALCSIZE_PARAMS *>(l);
      const LONG top = params->rgrc[0].top;
      DefWindowProcW(hwnd, m, w, l);
      params->rgrc[0].top = top + 1;
      *res = 0;
      return true;
    }
    return paint(hwnd, m, w, l, res);
  };
  SetWindowPos(f, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpUntilIdle();
  RECT window{}, client{};
  GetWindowRect(f, &window);
  GetClientRect(f, &client);
  POINT origin{0, 0};
  ClientToScreen(f, &origin);
  ASSERT_EQ(origin.y - window.top, 1);
  const auto captionRowIsClient = [&] {
    for (int y = 0; y < GetSystemMetrics(SM_CYCAPTION) + 8; ++y)
      for (int x = 0; x < client.right; ++x)
        if (SurfacePixel(f, {x, y}) != kBlue) return ::testing::AssertionFailure() << x << "," << y;
    return ::testing::AssertionSuccess();
  };
  EXPECT_TRUE(captionRowIsClient());
  SetWindowTextW(f, u"A title long enough to reach the caption buttons");
  SendMessageW(f, WM_NCPAINT, 1, 0);
  EXPECT_TRUE(captionRowIsClient());
  SendMessageW(f, WM_NCACTIVATE, FALSE, 0);
  SendMessageW(f, WM_NCACTIVATE, TRUE, 0);
  EXPECT_TRUE(captionRowIsClient());
  // The frame itself is still drawn: the top row is the border.
  EXPECT_EQ(SurfacePixel(f, {client.right / 2, -1}), RGB(0x70, 0x70, 0x70));
}

}  // namespace

namespace {

// A child moved off a framed sibling hands it what it uncovered, the frame too: the sibling's
// caption and borders are painted again, a sibling elsewhere is left alone.
TEST_F(Painting, AMovedChildRepaintsTheFramesOfTheSiblingsItUncovers) {
  Recorder &r = Recorder::Get();
  HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400);
  HWND under = Make("U", WS_CHILD | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE | WS_CLIPSIBLINGS,
                    10, 10, 300, 200, p);
  HWND away = Make("A", WS_CHILD | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE | WS_CLIPSIBLINGS,
                   400, 250, 150, 100, p);
  HWND moved = Make("M", WS_CHILD | WS_CAPTION | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 200, 150, p);
  SetWindowPos(moved, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  PumpUntilIdle();
  const std::set<UINT> keep = {WM_NCPAINT};
  r.Clear();
  SetWindowPos(moved, nullptr, 320, 0, 60, 60, SWP_NOZORDER | SWP_NOACTIVATE);
  PumpUntilIdle();
  const auto log = r.Log(keep);
  const auto painted = [&](const char *name) {
    return std::any_of(log.begin(), log.end(), [&](const Entry &e) { return e.window == name; });
  };
  EXPECT_TRUE(painted("U"));
  EXPECT_FALSE(painted("A"));
  DestroyWindow(p);
  (void)under;
  (void)away;
}

TEST_F(Painting, AChildMovedOutOfAHiddenWindowPaintsInItsNewTopLevel) {
  // As a dialog takes the controls of a hidden template window: the children were never
  // shown on a screen, and must paint into the surface of the window they now belong to.
  HWND shown = Make("S", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200);
  HWND hidden = Make("H", WS_POPUP, 400, 0, 200, 200);
  HWND first = Make("C1", WS_CHILD | WS_VISIBLE, 10, 10, 50, 40, hidden);
  HWND second = Make("C2", WS_CHILD | WS_VISIBLE, 70, 10, 50, 40, hidden);
  PaintsWith(first, kBlue);
  PaintsWith(second, kRed);
  PumpUntilIdle();
  for (HWND child : {first, second}) {
    SetParent(child, shown);
    SetWindowPos(child, nullptr, child == first ? 20 : 120, 100, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  PumpUntilIdle();
  EXPECT_EQ(SurfacePixel(shown, {40, 120}), kBlue);
  EXPECT_EQ(SurfacePixel(shown, {140, 120}), kRed);
  EXPECT_EQ(SurfacePixel(shown, {250, 20}), kWhite);
  DestroyWindow(hidden);
  DestroyWindow(shown);
}

// A framed window made narrower while its child keeps the old width (it is resized only on
// the parent's WM_SIZE, after the frame is painted): the child reaches over the new right
// border but shows only inside the client area, so the border is painted there too.
TEST_F(Painting, AChildReachingPastTheClientAreaLeavesTheFrameToItsParent) {
  HWND p = Make("P", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 600, 400);
  HWND f = Make("F", WS_CHILD | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10,
                400, 300, p);
  RECT cr;
  GetClientRect(f, &cr);
  HWND v = Make("V", WS_CHILD | WS_VISIBLE, 0, 0, cr.right, cr.bottom / 2, f);
  PaintsWith(p, kRed);
  PaintsWith(v, kBlue);
  PumpUntilIdle();
  SetWindowPos(f, nullptr, 0, 0, 300, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpUntilIdle();
  RECT wr;
  GetWindowRect(f, &wr);
  GetClientRect(f, &cr);
  POINT client{0, 0};
  ClientToScreen(f, &client);
  // The right border beside the child and below it, in P's surface.
  const int x = (client.x + cr.right + wr.right) / 2;
  const COLORREF beside = SurfacePixel(p, {x, client.y + cr.bottom / 4});
  const COLORREF below = SurfacePixel(p, {x, client.y + cr.bottom * 3 / 4});
  EXPECT_EQ(beside, below);
  EXPECT_NE(beside, kBlue) << "the child's old pixels stayed on the border";
  DestroyWindow(p);
}

TEST_F(Painting, RedrawWindowFlags) {
  Recorder &r = Recorder::Get();
  HWND f = Make("F", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, f);
  PumpUntilIdle();
  const std::set<UINT> keep = {WM_NCPAINT, WM_ERASEBKGND, WM_PAINT};
  r.Clear();
  RedrawWindow(f, nullptr, nullptr,
               RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ERASENOW | RDW_NOCHILDREN);
  EXPECT_TRUE(Matches(r.Log(keep), Seq({{"F", WM_NCPAINT, 1}, {"F", WM_ERASEBKGND}})));
  EXPECT_FALSE(GetUpdateRect(c, nullptr, FALSE));
  r.Clear();
  RedrawWindow(f, nullptr, nullptr, RDW_UPDATENOW);
  EXPECT_TRUE(Matches(r.Log(keep), Seq({{"F", WM_PAINT}})));
  r.Clear();
  RedrawWindow(f, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_TRUE(
      Matches(r.Log(keep),
              Seq({{"F", WM_PAINT}, {"F", WM_ERASEBKGND}, {"C", WM_PAINT}, {"C", WM_ERASEBKGND}})));
  r.Clear();
  RedrawWindow(f, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  RedrawWindow(f, nullptr, nullptr, RDW_VALIDATE | RDW_ALLCHILDREN);
  PumpUntilIdle();
  EXPECT_TRUE(r.Log(keep).empty());
}

TEST_F(Painting, WindowDCsAndLockedUpdates) {
  HWND p = Make("P", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 100, 100);
  PumpUntilIdle();
  HDC wdc = GetWindowDC(p);
  RECT corner{0, 0, 1, 1};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(wdc, &corner, red);
  ReleaseDC(p, wdc);
  qv::win::SurfaceView s = qv::win::GetSurface(p);
  EXPECT_EQ(s.pixels[0] & 0xFFFFFF, 0xFF0000u);  // window coordinates include the border
  // A client DC starts inside the border and cannot reach it.
  HDC cdc = GetDC(p);
  RECT big{-5, -5, 10, 10};
  FillRect(cdc, &big, red);
  ReleaseDC(p, cdc);
  EXPECT_EQ(SurfacePixel(p, {0, 0}), kRed);
  EXPECT_NE(s.pixels[50] & 0xFFFFFF, 0xFF0000u);  // the top border row stays the frame colour
  EXPECT_EQ(ReleaseDC(p, reinterpret_cast<HDC>(0x1234)), 0);

  ASSERT_TRUE(LockWindowUpdate(p));
  EXPECT_FALSE(LockWindowUpdate(Make("Q", WS_POPUP, 0, 0, 5, 5)));  // one at a time
  HDC ldc = GetDC(p);
  RECT mid{40, 40, 50, 50};
  FillRect(ldc, &mid, red);
  ReleaseDC(p, ldc);
  EXPECT_EQ(SurfacePixel(p, {45, 45}), kWhite);  // nothing drawn while locked
  LockWindowUpdate(nullptr);
  EXPECT_TRUE(GetUpdateRect(p, nullptr, FALSE));  // unlocking repaints
  DeleteObject(red);
}

}  // namespace

namespace {

// A window larger than any desktop keeps a bounded surface; painting all of it, its children
// included, stays inside that surface.
TEST_F(Painting, HugeWindowsKeepABoundedSurface) {
  HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, 32000, 32000);
  HWND c = Make("C", WS_CHILD | WS_VISIBLE, 16000, 100, 12000, 100, p);
  PaintsWith(p, kBlue);
  PaintsWith(c, kRed);
  PumpUntilIdle();
  RECT r;
  GetWindowRect(p, &r);
  EXPECT_EQ(r.right - r.left, 32000);
  qv::win::SurfaceView s = qv::win::GetSurface(p);
  ASSERT_NE(s.pixels, nullptr);
  EXPECT_LE(s.width, 16384);
  EXPECT_LE(int64_t{s.width} * s.height, int64_t{1} << 26);
  EXPECT_EQ(SurfacePixel(p, {10, 10}), kBlue);
  EXPECT_EQ(SurfacePixel(p, {s.width - 1, s.height - 1}), kBlue);
  EXPECT_EQ(SurfacePixel(p, {s.width - 1, 150}), kRed);
  DestroyWindow(p);
}

// A surface costs the pages drawn on: a hidden window of the largest surface (256 MiB of
// pixels), and one shown with a small part painted, open in far less.
TEST_F(Painting, SurfacesCommitOnlyWhatIsDrawn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's calloc writes every page it hands out";
#endif
  qv::testing::Bounds bounds;  // room for the surface's address space
  for (bool shown : {false, true}) {
    auto run = qv::testing::RunBounded(
        [&] {
          HWND p = Make("P", WS_POPUP, 0, 0, 16384, 4096);
          qv::win::SurfaceView s = qv::win::GetSurface(p);
          if (!s.pixels || int64_t{s.width} * s.height != int64_t{1} << 26) return 1;
          if (shown) {
            SetWindowRgn(p, CreateRectRgn(0, 0, 300, 200), FALSE);
            PaintsWith(p, kBlue);
            ShowWindow(p, SW_SHOW);
            PumpUntilIdle();
            if (SurfacePixel(p, {10, 10}) != kBlue) return 2;
          }
          if (s.pixels[static_cast<size_t>(s.width) * s.height - 1] != 0) return 3;
          DestroyWindow(p);
          return 0;
        },
        bounds);
    EXPECT_TRUE(run.Clean(bounds)) << "shown " << shown << ": " << run.Describe();
    EXPECT_LT(run.peakBytes, uint64_t{64} << 20) << "shown " << shown << ": " << run.Describe();
  }
}

// A surface made anew at another size keeps what was drawn on it; the rest starts black, and a
// window first shown at another size than it was made at paints all of its new surface. Sizes
// on both sides of a huge page, each way.
TEST_F(Painting, AResizedSurfaceKeepsWhatWasDrawn) {
  struct Case {
    SIZE from, to;
  };
  for (const Case &c : {Case{{200, 100}, {400, 300}}, Case{{800, 600}, {1936, 1096}},
                        Case{{1936, 1096}, {300, 200}}, Case{{1200, 900}, {1920, 1080}}}) {
    SCOPED_TRACE(testing::Message() << c.from.cx << "x" << c.from.cy << " -> " << c.to.cx << "x"
                                    << c.to.cy);
    HWND p = Make("P", WS_POPUP | WS_VISIBLE, 0, 0, c.from.cx, c.from.cy);
    PumpUntilIdle();
    HDC dc = GetDC(p);
    RECT sq{c.from.cx - 20, c.from.cy - 20, c.from.cx, c.from.cy};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &sq, red);
    DeleteObject(red);
    ReleaseDC(p, dc);
    SetWindowPos(p, nullptr, 0, 0, c.to.cx, c.to.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    const POINT kept{std::min(c.from.cx, c.to.cx) - 5, std::min(c.from.cy, c.to.cy) - 5};
    EXPECT_EQ(SurfacePixel(p, kept), c.to.cx < c.from.cx ? kWhite : kRed);
    EXPECT_EQ(SurfacePixel(p, {10, 10}), kWhite);
    if (c.to.cx > c.from.cx) EXPECT_EQ(SurfacePixel(p, {c.to.cx - 1, c.to.cy - 1}), 0u);
    DestroyWindow(p);

    HWND h = Make("H", WS_POPUP, 0, 0, c.from.cx, c.from.cy);
    PaintsWith(h, kBlue);
    SetWindowPos(h, nullptr, 0, 0, c.to.cx, c.to.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    PumpUntilIdle();
    EXPECT_EQ(SurfacePixel(h, {c.to.cx - 1, c.to.cy - 1}), kBlue);
    EXPECT_EQ(SurfacePixel(h, {kept.x / 2, kept.y / 2}), kBlue);
    DestroyWindow(h);
  }
}

// A damaged dialog template asking for a window of about 32767 pixels a side opens in bounded
// memory.
TEST_F(Painting, DialogFromADamagedTemplateOpensInBoundedMemory) {
  std::vector<uint8_t> t = qv::testing::ReadFileBytes(
      std::string(QV_SOURCE_DIR) + "/platform/win/tests/data/fuzz/dialog_huge_window.bin");
  ASSERT_FALSE(t.empty());
  t.resize(t.size() + 4096, 0);  // the template's end marks, as the fuzz target pads it
  qv::testing::Bounds bounds;
  bounds.memoryBytes = uint64_t{512} << 20;
  auto run = qv::testing::RunBounded(
      [&] {
        HWND dlg = CreateDialogIndirectParamW(
            nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr,
            [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        if (dlg) {
          ShowWindow(dlg, SW_SHOW);
          UpdateWindow(dlg);
          DestroyWindow(dlg);
        }
        return 0;
      },
      bounds);
  EXPECT_TRUE(run.Clean(bounds)) << run.Describe();
}

}  // namespace
