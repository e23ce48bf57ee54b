/*
 * Paints on small in-memory canvases and compares single pixels, or the whole canvas as rows of
 * '#' and '.', with values worked out by hand. The first test also reads back the list of calls
 * that a recorder keeps for a DC. A test that selects its own pen or font puts the previous object
 * back before deleting it, because GDI does not let go of an object a DC still holds. Colours,
 * brush origin and clipping stay on the DC between calls, so the order of the steps inside a test
 * matters.
 */
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/testing/gdi_canvas.h"

using qv::testing::GdiCanvas;
using qv::testing::Rows;

namespace {

TEST(RecordingDC, KeepsCallsWithArgumentsAndState) {
  HDC dc = qv::gdi::CreateRecordingDC(100, 50);
  SetTextColor(dc, RGB(1, 2, 3));
  HPEN pen = CreatePen(PS_DOT, 0, RGB(9, 9, 9));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, 1, 2, nullptr);
  LineTo(dc, 30, 40);
  TextOutW(dc, 5, 6, u"hi", 2);
  RECT r{0, 0, 10, 10};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const auto &calls = qv::gdi::RecordedCalls(dc);
  // Four entries: MoveToEx, LineTo, TextOutW and FillRect. Setting the colour and selecting the
  // pen add none and show only in the state of later calls. The assertion stops the test here
  // because the indexes below need all four.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].name, "LineTo");
  EXPECT_EQ(calls[1].args, (std::vector<int64_t>{30, 40}));
  EXPECT_EQ(calls[1].state.penStyle, PS_DOT);
  // The state is the one before the call ran: the position is still the (1, 2) set by MoveToEx,
  // not the (30, 40) where LineTo ends.
  EXPECT_EQ(calls[1].state.currentPos.x, 1);
  EXPECT_EQ(calls[2].text, u"hi");
  EXPECT_EQ(calls[2].state.textColor, RGB(1, 2, 3));
  EXPECT_EQ(calls[3].name, "FillRect");
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 100);
  qv::gdi::ClearRecordedCalls(dc);
  EXPECT_TRUE(qv::gdi::RecordedCalls(dc).empty());
  SelectObject(dc, old);
  DeleteObject(pen);
  DeleteDC(dc);
  // A recorder attached to a raster DC records and draws.
  GdiCanvas c(4, 4);
  qv::gdi::AttachRecorder(c.dc());
  SetPixel(c.dc(), 1, 1, RGB(0, 0, 0));
  EXPECT_EQ(qv::gdi::RecordedCalls(c.dc()).size(), 1u);
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 0));
}

TEST(Brushes, HatchesAndPatternsFollowTheBrushOrigin) {
  GdiCanvas c(8, 8);
  HBRUSH h = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
  SetBkMode(c.dc(), TRANSPARENT);
  RECT r{0, 0, 8, 8};
  FillRect(c.dc(), &r, h);
  // The cross hatch is an 8 by 8 cell with row 3 and column 4 set, so one cell covers the canvas
  // exactly.
  EXPECT_EQ(c.Map(), Rows({"....#...", "....#...", "....#...", "########", "....#...", "....#...", "....#...",
                           "....#..."}));
  // In transparent mode the gaps of the hatch are not painted, so the first cross would stay
  // visible under the second.
  c.Fill(RGB(255, 255, 255));
  // Moving the origin by (1, 1) shifts column 4 to 5 and row 3 to 4, which are the two pixels
  // checked.
  SetBrushOrgEx(c.dc(), 1, 1, nullptr);
  FillRect(c.dc(), &r, h);
  EXPECT_EQ(c.At(5, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(0, 4), RGB(0, 0, 0));
  DeleteObject(h);
  // A monochrome pattern takes the text colour for 0 bits and the background for 1 bits.
  const WORD bits[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  // Rows of a monochrome bitmap are padded to 16 bits, so each WORD is one row. Its low byte comes
  // first in memory and the high bit is the leftmost pixel: 0xAA starts 1, 0 and gives blue, red.
  HBITMAP pat = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH pb = CreatePatternBrush(pat);
  DeleteObject(pat);  // the brush keeps its own copy
  SetBrushOrgEx(c.dc(), 0, 0, nullptr);
  SetTextColor(c.dc(), RGB(255, 0, 0));
  SetBkColor(c.dc(), RGB(0, 0, 255));
  FillRect(c.dc(), &r, pb);
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(c.At(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(c.At(0, 1), RGB(255, 0, 0));
  DeleteObject(pb);
}

TEST(Pens, GeometricWidthsCapsAndInsideFrame) {
  GdiCanvas c(20, 20);
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  HPEN flat = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 4, &lb, 0, nullptr);
  HGDIOBJ old = SelectObject(c.dc(), flat);
  MoveToEx(c.dc(), 5, 10, nullptr);
  // Four pixels centred on y 10 cover rows 8 to 11. A cap that projected by half the width would
  // reach x 3, which therefore has to stay white.
  LineTo(c.dc(), 15, 10);
  // A flat cap ends at the end points; the line is four pixels thick.
  EXPECT_EQ(c.At(10, 8), RGB(0, 0, 0));
  EXPECT_EQ(c.At(10, 11), RGB(0, 0, 0));
  EXPECT_EQ(c.At(10, 13), RGB(255, 255, 255));
  EXPECT_EQ(c.At(3, 10), RGB(255, 255, 255));
  SelectObject(c.dc(), old);
  DeleteObject(flat);
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr), nullptr);  // cosmetic pens are 1 wide
  // An inside-frame pen stays within the rectangle.
  c.Fill(RGB(255, 255, 255));
  HPEN frame = CreatePen(PS_INSIDEFRAME, 3, RGB(0, 0, 0));
  old = SelectObject(c.dc(), frame);
  SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
  // The right and bottom edges are exclusive, so the frame occupies 2 to 11. Three pixels of pen
  // take columns 2, 3 and 4, and column 5 is already the interior.
  Rectangle(c.dc(), 2, 2, 12, 12);
  EXPECT_EQ(c.At(2, 2), RGB(0, 0, 0));
  EXPECT_EQ(c.At(4, 6), RGB(0, 0, 0));
  EXPECT_EQ(c.At(5, 6), RGB(255, 255, 255));
  EXPECT_EQ(c.At(1, 6), RGB(255, 255, 255));
  EXPECT_EQ(c.At(12, 6), RGB(255, 255, 255));
  SelectObject(c.dc(), old);
  DeleteObject(frame);
}

TEST(Looks, DrawEdgeUsesTheSystemColours) {
  GdiCanvas c(6, 6);
  RECT r{0, 0, 6, 6};
  // BF_ADJUST shrinks the rectangle by the two-pixel edge on each side, from 0..6 to 2..4.
  DrawEdge(c.dc(), &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(c.At(0, 0), qv::gdi::SysColor(16));  // shadow, outer top-left
  EXPECT_EQ(c.At(5, 5), qv::gdi::SysColor(20));  // highlight, outer bottom-right
  EXPECT_EQ(c.At(1, 1), qv::gdi::SysColor(21));  // dark shadow, inner top-left
  EXPECT_EQ(c.At(4, 4), qv::gdi::SysColor(22));  // light, inner bottom-right
  // The window system's colours replace the classic ones.
  qv::gdi::SetSysColorFunction([](int) -> COLORREF { return RGB(1, 2, 3); });
  RECT all{0, 0, 6, 6};
  DrawEdge(c.dc(), &all, EDGE_RAISED, BF_RECT);
  EXPECT_EQ(c.At(0, 0), RGB(1, 2, 3));
  FillRect(c.dc(), &all, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(15 + 1)));  // COLOR_BTNFACE + 1
  EXPECT_EQ(c.At(3, 3), RGB(1, 2, 3));
  qv::gdi::SetSysColorFunction(nullptr);
  for (UINT type : {DFC_BUTTON, DFC_SCROLL, DFC_CAPTION, DFC_MENU}) {
    RECT b{0, 0, 6, 6};
    EXPECT_TRUE(DrawFrameControl(c.dc(), &b, type, DFCS_CHECKED));
  }
}

TEST(Paths, ClipAndFill) {
  GdiCanvas c(8, 8);
  BeginPath(c.dc());
  MoveToEx(c.dc(), 2, 2, nullptr);
  LineTo(c.dc(), 6, 2);
  LineTo(c.dc(), 6, 6);
  LineTo(c.dc(), 2, 6);
  CloseFigure(c.dc());
  EndPath(c.dc());
  EXPECT_TRUE(SelectClipPath(c.dc(), RGN_COPY));
  RECT all{0, 0, 8, 8};
  // The fill covers the whole canvas, so the blank border in the map comes from the clip alone.
  // The path from 2 to 6 encloses pixels 2 to 5.
  FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Map(), Rows({"........", "........", "..####..", "..####..", "..####..", "..####..", "........",
                           "........"}));
  EXPECT_FALSE(SelectClipPath(c.dc(), RGN_COPY));  // the path was used up
}

TEST(Blt, MaskBltAndGradients) {
  GdiCanvas src(2, 1, RGB(255, 0, 0)), dst(2, 1, RGB(0, 255, 0));
  const WORD m[1] = {0x80};  // first pixel 1: foreground op
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, m);
  // Mask bit 1 copies the red source pixel, and bit 0 runs the background operation, which leaves
  // the destination green.
  MaskBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029 /* keep */));
  EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.At(1, 0), RGB(0, 255, 0));
  DeleteObject(mask);
  GdiCanvas g(5, 1);
  // Vertex colours have 16 bits a channel, so 0xFF00 is full red. The right vertex at x 5 lies
  // just past the last pixel, hence the test compares pixels 4 and 2 instead of expecting 255.
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {5, 1, 0xFF00, 0, 0, 0}};
  GRADIENT_RECT gr{0, 1};
  GradientFill(g.dc(), v, 2, &gr, 1, GRADIENT_FILL_RECT_H);
  EXPECT_EQ(g.At(0, 0), RGB(0, 0, 0));
  EXPECT_GT(GetRValue(g.At(4, 0)), GetRValue(g.At(2, 0)));
  EXPECT_EQ(GetGValue(g.At(4, 0)), 0);
}

TEST(Text, TabbedTextStopsAtTheGivenPositions) {
  GdiCanvas c(200, 20);
  HFONT f = CreateFontW(-12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"Courier New");
  HGDIOBJ old = SelectObject(c.dc(), f);
  INT stops[2] = {40, 100};
  SIZE a;
  GetTextExtentPoint32W(c.dc(), u"b", 1, &a);
  // The tabs put "b" at 40 and "c" at 100, so the text ends one character after 100. The width
  // measured for "b" stands for the other letters too, which needs a fixed-pitch font.
  DWORD ext = GetTabbedTextExtentW(c.dc(), u"a\tb\tc", 5, 2, stops);
  EXPECT_EQ(LOWORD(ext), 100 + a.cx);
  LONG out = TabbedTextOutW(c.dc(), 0, 0, u"x\ty", 3, 1, stops, 0);  // one stop: every 40
  EXPECT_EQ(LOWORD(static_cast<DWORD>(out)), 40 + a.cx);
  SelectObject(c.dc(), old);
  DeleteObject(f);
}

}  // namespace
