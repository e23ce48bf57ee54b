/*
 * Exercises GDI drawing, blitting, clipping, object handling and coordinate mapping, then compares
 * the result with hand-written pixel maps or with values computed beside the call. Drawing goes
 * through a canvas's DC and is read back from the same surface by Map, At or the raw words of
 * bits(). COLORREF keeps red in its low byte while bits() holds 0xAARRGGBB, so expected values
 * must be written in the layout of the accessor used. Pens, brushes and bitmaps are swapped out of
 * their DC before deletion, except where deferred deletion is itself the subject.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/testing/gdi_canvas.h"

using qv::testing::GdiCanvas;
using qv::testing::Rows;

namespace {

TEST(CosmeticPen, LinesExcludeTheirLastPixel) {
  GdiCanvas c(8, 4);
  MoveToEx(c.dc(), 0, 0, nullptr);
  // The line rises 2 rows over 6 columns, so columns 0 to 5 have heights 0, 0.33, 0.67, 1, 1.33
  // and 1.67, which round to rows 0, 0, 1, 1, 1, 2. Column 6 would be the end point and stays
  // blank.
  LineTo(c.dc(), 6, 2);  // x-major slope: y rounds at each column
  MoveToEx(c.dc(), 7, 0, nullptr);
  LineTo(c.dc(), 7, 3);  // vertical
  EXPECT_EQ(c.Map(), Rows({"##.....#", "..###..#", ".....#.#", "........"}));
  // The current position still moves to the end point that was not painted, so a following LineTo
  // would start there and chained segments leave no gap.
  POINT cur;
  GetCurrentPositionEx(c.dc(), &cur);
  EXPECT_EQ(cur.x, 7);
  EXPECT_EQ(cur.y, 3);
}

TEST(CosmeticPen, DiagonalsAndStyles) {
  GdiCanvas c(12, 5);
  MoveToEx(c.dc(), 4, 4, nullptr);
  LineTo(c.dc(), 0, 0);  // up-left diagonal: (4,4)..(1,1)
  HPEN dot = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(c.dc(), dot);
  SetBkMode(c.dc(), TRANSPARENT);
  // Columns 5 to 7 are inked, 8 to 10 are gaps and the pattern starts again at 11. Column 12 is
  // the excluded end point, which is also the canvas edge.
  MoveToEx(c.dc(), 5, 0, nullptr);
  LineTo(c.dc(), 12, 0);  // three on, three off
  SetBkMode(c.dc(), OPAQUE);
  SetBkColor(c.dc(), RGB(255, 0, 0));
  MoveToEx(c.dc(), 5, 2, nullptr);
  LineTo(c.dc(), 12, 2);  // gaps in the background colour
  SelectObject(c.dc(), old);
  DeleteObject(dot);
  std::string m = c.Map();
  // Thirteen characters are one row of twelve plus its newline. Column 0 is blank here because the
  // diagonal stops short of (0,0).
  EXPECT_EQ(m.substr(0, 13), ".....###...#\n");
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(c.At(4, 4), RGB(0, 0, 0));
  EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(c.At(8, 2), RGB(255, 0, 0));
  EXPECT_EQ(c.At(11, 2), RGB(0, 0, 0));
}

TEST(Rop2, XorLinesUndoThemselvesAndNotInverts) {
  GdiCanvas c(6, 3, RGB(10, 200, 30));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(c.dc(), pen);
  // With a white pen XOR flips every colour bit: 10, 200, 30 becomes 245, 55, 225. The second
  // identical line flips them back, which only works if both passes touch the same pixels once.
  SetROP2(c.dc(), R2_XORPEN);
  MoveToEx(c.dc(), 0, 1, nullptr);
  LineTo(c.dc(), 6, 1);
  EXPECT_EQ(c.At(3, 1), RGB(245, 55, 225));
  MoveToEx(c.dc(), 0, 1, nullptr);
  LineTo(c.dc(), 6, 1);
  EXPECT_EQ(c.At(3, 1), RGB(10, 200, 30));
  // Rectangles use the mode for border and fill.
  SetROP2(c.dc(), R2_NOT);
  // A null brush leaves the interior out altogether. Otherwise R2_NOT would invert (1,1) as well,
  // since that mode takes no notice of the brush colour.
  SelectObject(c.dc(), GetStockObject(NULL_BRUSH));
  Rectangle(c.dc(), 0, 0, 3, 3);
  EXPECT_EQ(c.At(0, 0), RGB(245, 55, 225));
  EXPECT_EQ(c.At(1, 1), RGB(10, 200, 30));  // hollow
  // The selected pen is still white, which fixes the results: masking with white keeps the
  // destination, merging gives white, and NOTXORPEN inverts twice and so also keeps the
  // destination.
  struct Case {
    int rop;
    COLORREF expect;
  } cases[] = {
      {R2_BLACK, RGB(0, 0, 0)},         {R2_WHITE, RGB(255, 255, 255)},
      {R2_COPYPEN, RGB(255, 255, 255)}, {R2_NOTCOPYPEN, RGB(0, 0, 0)},
      {R2_MASKPEN, RGB(10, 200, 30)},   {R2_MERGEPEN, RGB(255, 255, 255)},
      {R2_NOP, RGB(10, 200, 30)},       {R2_NOTXORPEN, RGB(10, 200, 30)},
  };
  for (const Case &k : cases) {
    // The background is restored before each mode, as several results depend on what was there
    // before.
    c.Fill(RGB(10, 200, 30));
    SetROP2(c.dc(), k.rop);
    SetPixel(c.dc(), 5, 2, RGB(0, 0, 0));  // SetPixel ignores the mode
    MoveToEx(c.dc(), 4, 0, nullptr);
    // One step to the right paints just (4,0), because the end point (5,0) is left out.
    LineTo(c.dc(), 5, 0);
    EXPECT_EQ(c.At(4, 0), k.expect) << k.rop;
    EXPECT_EQ(c.At(5, 2), RGB(0, 0, 0));
  }
  SelectObject(c.dc(), old);
  DeleteObject(pen);
}

TEST(Shapes, RectangleBorderFillAndNullPen) {
  GdiCanvas c(7, 6);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(c.dc(), red);
  Rectangle(c.dc(), 0, 0, 4, 4);
  // Map is given black as ink and white as paper, so the red interior, being neither, shows as
  // '?'. Right and bottom edges are exclusive: a 0 to 4 rectangle covers columns and rows 0 to 3.
  EXPECT_EQ(c.Map(RGB(0, 0, 0), RGB(255, 255, 255)),
            Rows({"####...", "#??#...", "#??#...", "####...", ".......", "......."}));
  EXPECT_EQ(c.At(1, 1), RGB(255, 0, 0));
  c.Fill(RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(c.dc(), GetStockObject(NULL_PEN));
  Rectangle(c.dc(), 1, 1, 5, 5);  // one pixel smaller without a pen
  // Red is the ink this time. The rectangle from 1 to 5 would span four pixels with a pen but
  // fills only columns and rows 1 to 3.
  EXPECT_EQ(c.Map(RGB(255, 0, 0)),
            Rows({".......", ".###...", ".###...", ".###...", ".......", "......."}));
  SelectObject(c.dc(), oldPen);
  SelectObject(c.dc(), oldBrush);
  DeleteObject(red);
}

TEST(RectHelpers, FrameInvertAndFocus) {
  GdiCanvas c(7, 6);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT r{1, 1, 6, 5};
  FrameRect(c.dc(), &r, black);
  EXPECT_EQ(c.Map(), Rows({".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."}));
  RECT inv{0, 0, 3, 2};
  InvertRect(c.dc(), &inv);
  // The inverted area overlaps the frame's corner: row 0 turns black at columns 0 to 2, while in
  // row 1 column 0 turns black and the frame pixels at 1 and 2 turn white. Sixteen characters are
  // two rows with their newlines.
  EXPECT_EQ(c.Map().substr(0, 16), "###....\n#..###.\n");
  c.Fill(RGB(255, 255, 255));
  RECT f{0, 0, 5, 4};
  DrawFocusRect(c.dc(), &f);
  // Dots fall where x + y is even, so the pattern runs on around the corners: (0,0) and (0,2) are
  // set, (0,1) and (0,3) are not.
  EXPECT_EQ(c.Map(), Rows({"#.#.#..", ".......", "#...#..", ".#.#...", ".......", "......."}));
  DrawFocusRect(c.dc(), &f);  // XOR: drawn twice it is gone
  EXPECT_EQ(c.Map(), Rows({".......", ".......", ".......", ".......", ".......", "......."}));
}

TEST(TernaryRops, NamedCodesOnPixels) {
  // These are pixel words, 0x00RRGGBB. P therefore has to match the brush made from RGB(0x33,
  // 0x66, 0x99) below; changing one without the other breaks every pattern code.
  const uint32_t S = 0x00F0CC0Fu, D = 0x00AA33F5u, P = 0x00336699u;
  struct Case {
    DWORD rop;
    // Arguments come in the order pattern, source, destination. The two codes given as numbers are
    // selections: B8 keeps the destination where the source bit is 1 and takes the pattern where
    // it is 0, and E2 does the reverse.
    std::function<uint32_t(uint32_t, uint32_t, uint32_t)> f;  // p, s, d
  } cases[] = {
      {SRCCOPY, [](auto, auto s, auto) { return s; }},
      {SRCPAINT, [](auto, auto s, auto d) { return s | d; }},
      {SRCAND, [](auto, auto s, auto d) { return s & d; }},
      {SRCINVERT, [](auto, auto s, auto d) { return s ^ d; }},
      {SRCERASE, [](auto, auto s, auto d) { return s & ~d; }},
      {NOTSRCCOPY, [](auto, auto s, auto) { return ~s; }},
      {NOTSRCERASE, [](auto, auto s, auto d) { return ~(s | d); }},
      {MERGECOPY, [](auto p, auto s, auto) { return p & s; }},
      {MERGEPAINT, [](auto, auto s, auto d) { return ~s | d; }},
      {PATCOPY, [](auto p, auto, auto) { return p; }},
      {PATPAINT, [](auto p, auto s, auto d) { return p | ~s | d; }},
      {PATINVERT, [](auto p, auto, auto d) { return p ^ d; }},
      {DSTINVERT, [](auto, auto, auto d) { return ~d; }},
      {BLACKNESS, [](auto, auto, auto) { return 0u; }},
      {WHITENESS, [](auto, auto, auto) { return 0xFFFFFFu; }},
      {0x00B8074A, [](auto p, auto s, auto d) { return p ^ (s & (d ^ p)); }},
      {0x00E20746, [](auto p, auto s, auto d) { return d ^ (s & (p ^ d)); }},
  };
  // The destination is one pixel wider than the block, so its second pixel shows whether a blit
  // writes past its width.
  GdiCanvas src(2, 1), dst(2, 1);
  src.bits()[0] = 0xFF000000u | S;
  src.bits()[1] = 0xFF000000u | S;
  HBRUSH pb = CreateSolidBrush(RGB(0x33, 0x66, 0x99));
  HGDIOBJ old = SelectObject(dst.dc(), pb);
  for (const Case &k : cases) {
    dst.bits()[0] = dst.bits()[1] = 0xFF000000u | D;
    EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, k.rop));
    // Only the colour bits are compared. The inverting lambdas also set the top byte, which is not
    // part of what is being checked.
    EXPECT_EQ(dst.bits()[0] & 0xFFFFFF, k.f(P, S, D) & 0xFFFFFF) << std::hex << k.rop;
    EXPECT_EQ(dst.bits()[1] & 0xFFFFFF, D) << "outside the block";
  }
  SelectObject(dst.dc(), old);
  DeleteObject(pb);
}

// Every one of the 256 ternary codes, against the truth table that defines it: result bit k is
// bit (P << 2 | S << 1 | D) of the code's index byte, for the bits P, S and D at position k.
TEST(TernaryRops, AllCodesFollowTheirTruthTable) {
  // Across their 24 bit positions these three values produce all eight P, S, D combinations, so
  // each bit of a code is tested. Combination 0 occurs only at position 18 and combination 4 only
  // at position 16, so a changed constant can silently lose coverage.
  const uint32_t S = 0x00F0CC0Fu, D = 0x00AA33F5u, P = 0x00336699u;
  GdiCanvas src(1, 1), dst(2, 1);
  src.bits()[0] = 0xFF000000u | S;
  HBRUSH pb = CreateSolidBrush(RGB(0x33, 0x66, 0x99));
  HGDIOBJ old = SelectObject(dst.dc(), pb);
  for (unsigned code = 0; code < 256; ++code) {
    uint32_t expect = 0;
    for (int k = 0; k < 24; ++k) {
      // At position 1, P is 0, S is 1 and D is 0, giving index 2. Code 0xCC has bit 2 set, so the
      // result bit is 1, the same as the source bit.
      unsigned idx = ((P >> k) & 1) << 2 | ((S >> k) & 1) << 1 | ((D >> k) & 1);
      expect |= ((code >> idx) & 1u) << k;
    }
    // The low word of a raster-operation code is not used for the result.
    DWORD rop = code << 16 | 0x1234;
    dst.bits()[0] = dst.bits()[1] = 0xFF000000u | D;
    EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, rop));
    EXPECT_EQ(dst.bits()[0] & 0xFFFFFF, expect) << std::hex << code;
    EXPECT_EQ(dst.bits()[1] & 0xFFFFFF, D);
    // Table entries 2, 3, 6 and 7 have the source bit set, and 0, 1, 4 and 5 are their partners
    // without it. If both groups agree, the source has no effect. For 0xF0 both sides are 0x30, so
    // no source is used; for 0xCC they are 0x33 and 0.
    bool usesSource = ((code >> 2) & 0x33) != (code & 0x33);
    if (!usesSource) {
      // The BitBlt above has already changed this pixel, so the destination is put back before
      // PatBlt, which has no source DC, computes the same code.
      dst.bits()[0] = 0xFF000000u | D;
      EXPECT_TRUE(PatBlt(dst.dc(), 0, 0, 1, 1, rop));
      EXPECT_EQ(dst.bits()[0] & 0xFFFFFF, expect) << "PatBlt " << std::hex << code;
    }
  }
  SelectObject(dst.dc(), old);
  DeleteObject(pb);
}

TEST(Blt, MonochromeConversionsAndStretch) {
  // Colour to mono: the source background becomes white, everything else black.
  GdiCanvas color(4, 1, RGB(200, 0, 0));
  color.bits()[1] = 0xFF00FF00u;
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP mb = CreateBitmap(4, 1, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(mono, mb);
  // The background colour that decides which pixels become white is the one of the colour source
  // DC, not of the monochrome target.
  SetBkColor(color.dc(), RGB(200, 0, 0));
  BitBlt(mono, 0, 0, 4, 1, color.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(mono, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mono, 1, 0), RGB(0, 0, 0));
  // Mono to colour: 0 bits take the text colour, 1 bits the background.
  GdiCanvas out(4, 1);
  // In this direction both colours are taken from the destination DC. Mono pixel 0 is a 1 bit from
  // the first copy and pixel 1 a 0 bit.
  SetTextColor(out.dc(), RGB(1, 2, 3));
  SetBkColor(out.dc(), RGB(4, 5, 6));
  BitBlt(out.dc(), 0, 0, 4, 1, mono, 0, 0, SRCCOPY);
  EXPECT_EQ(out.At(0, 0), RGB(4, 5, 6));
  EXPECT_EQ(out.At(1, 0), RGB(1, 2, 3));
  SelectObject(mono, old);
  DeleteObject(mb);
  DeleteDC(mono);
  // Stretch by two, and mirrored.
  GdiCanvas s(2, 1);
  s.bits()[0] = 0xFF0000FFu;
  s.bits()[1] = 0xFFFF0000u;
  GdiCanvas d(4, 1);
  StretchBlt(d.dc(), 0, 0, 4, 1, s.dc(), 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(d.At(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(d.At(1, 0), RGB(0, 0, 255));
  EXPECT_EQ(d.At(2, 0), RGB(255, 0, 0));
  // A negative width runs leftwards from column 3 to column 0, so the blue source pixel lands on
  // the right and red on the left.
  StretchBlt(d.dc(), 3, 0, -4, 1, s.dc(), 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(d.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(d.At(3, 0), RGB(0, 0, 255));
}

// Ternary codes between depths over whole rows: a monochrome mask onto colour (0 bits the text
// colour, 1 bits the background) and colour onto monochrome (the source background white), with
// source columns beyond the source bitmap reading as black and a clipped-out column untouched.
TEST(Blt, RopsBetweenDepthsOverRows) {
  // Computes the expected colour one bit at a time from the code's index byte, independently of
  // any row-wise path in the blitter.
  auto truth = [](unsigned code, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int k = 0; k < 24; ++k) {
      unsigned idx = ((p >> k) & 1) << 2 | ((s >> k) & 1) << 1 | ((d >> k) & 1);
      r |= ((code >> idx) & 1u) << k;
    }
    return r;
  };
  const int w = 13, h = 3;
  HDC mono = CreateCompatibleDC(nullptr);
  HBITMAP mb = CreateBitmap(w, h, 1, 1, nullptr);
  HGDIOBJ oldMono = SelectObject(mono, mb);
  // The pattern repeats every five columns and shifts from row to row, so reading from a wrong
  // column or row offset shows up in the result.
  auto bit = [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; };  // white where true
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(mono, x, y, bit(x, y) ? RGB(255, 255, 255) : 0);
  const COLORREF text = RGB(0x12, 0x34, 0x56), back = RGB(0xF0, 0x0F, 0xA5);
  // Turns a COLORREF into the bits() layout: RGB(0x12, 0x34, 0x56) becomes 0x123456.
  auto pixel = [](COLORREF c) {
    return uint32_t{GetRValue(c)} << 16 | uint32_t{GetGValue(c)} << 8 | GetBValue(c);
  };
  const uint32_t P = 0x00336699u;
  HBRUSH pb = CreateSolidBrush(RGB(0x33, 0x66, 0x99));
  for (DWORD rop : {DWORD{0x00B8074A}, DWORD{SRCAND}, DWORD{SRCINVERT}, DWORD{0x00E20746}}) {
    GdiCanvas dst(16, 4);
    // The colour varies with both coordinates, and the unsigned product may wrap before the mask
    // cuts it to 24 bits.
    auto dest = [](int x, int y) { return (0x00A05030u * (x + 1) + 0x00010203u * y) & 0xFFFFFFu; };
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 16; ++x) dst.bits()[y * 16 + x] = 0xFF000000u | dest(x, y);
    HGDIOBJ oldBrush = SelectObject(dst.dc(), pb);
    SetTextColor(dst.dc(), text);
    SetBkColor(dst.dc(), back);
    ExcludeClipRect(dst.dc(), 5, 0, 6, 4);
    // Source columns 2 to 14 of a 13-wide mask: the last two lie beyond it.
    EXPECT_TRUE(BitBlt(dst.dc(), 1, 1, 13, 2, mono, 2, 1, rop));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 16; ++x) {
        uint32_t want = dest(x, y);
        // This condition is the target block, columns 1 to 13 and rows 1 to 2, less the excluded
        // column 5. Pixels failing it must keep their starting value.
        if (x >= 1 && x < 14 && y >= 1 && y < 3 && x != 5) {
          // Column 1 reads mask column 2. Columns 12 and 13 read 13 and 14, past the mask, and
          // such pixels count as 0 bits, so they take the text colour rather than literal black.
          const int sx = x - 1 + 2, sy = y;
          const bool white = sx < w && bit(sx, sy);
          const uint32_t s = pixel(white ? back : text);
          // The old destination in want is passed as the D operand before being replaced by the
          // result.
          want = truth((rop >> 16) & 0xFF, P, s, want);
        }
        EXPECT_EQ(dst.bits()[y * 16 + x] & 0xFFFFFFu, want) << std::hex << rop << " at " << x
                                                             << "," << y;
      }
    // The brush outlives this canvas and serves the next code, so it is taken out of the DC before
    // the canvas goes away.
    SelectObject(dst.dc(), oldBrush);
  }
  // Colour onto monochrome through SRCAND: the source background gives 1 bits.
  GdiCanvas colour(9, 1, RGB(200, 0, 0));
  // Columns 0, 3 and 6 differ from the background colour and so convert to 0 bits.
  for (int x = 0; x < 9; x += 3) colour.bits()[x] = 0xFF00FF00u;
  SetBkColor(colour.dc(), RGB(200, 0, 0));
  for (int x = 0; x < w; ++x) SetPixel(mono, x, 0, (x % 2) ? RGB(255, 255, 255) : 0);
  // The AND leaves white only where the mono pixel was white and the source is background: columns
  // 1, 5 and 7. Column 3 was white but is cleared by its green source pixel.
  EXPECT_TRUE(BitBlt(mono, 0, 0, 9, 1, colour.dc(), 0, 0, SRCAND));
  for (int x = 0; x < 9; ++x)
    EXPECT_EQ(GetPixel(mono, x, 0), (x % 2) && x % 3 ? RGB(255, 255, 255) : RGB(0, 0, 0)) << x;
  DeleteObject(pb);
  SelectObject(mono, oldMono);
  DeleteObject(mb);
  DeleteDC(mono);
}

TEST(Blt, TransparentAndAlpha) {
  GdiCanvas s(2, 1, RGB(255, 0, 255));
  s.bits()[1] = 0xFF00FF00u;
  GdiCanvas d(2, 1, RGB(0, 0, 0));
  // Pixel 0 equals the key colour and is skipped, so the black below it survives.
  TransparentBlt(d.dc(), 0, 0, 2, 1, s.dc(), 0, 0, 2, 1, RGB(255, 0, 255));
  EXPECT_EQ(d.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(d.At(1, 0), RGB(0, 255, 0));
  s.bits()[0] = 0x80800000u;  // premultiplied half red
  d.Fill(RGB(0, 0, 255));
  // A constant alpha of 255 leaves per-pixel alpha alone in charge. Red is already multiplied and
  // is added as 128; blue keeps 255 * (255 - 128) / 255 = 127. Multiplying red by alpha again
  // would give about 64.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(d.dc(), 0, 0, 1, 1, s.dc(), 0, 0, 1, 1, bf);
  COLORREF c = d.At(0, 0);
  EXPECT_EQ(GetRValue(c), 128);
  EXPECT_EQ(GetBValue(c), 127);
}

TEST(Clip, RegionsLimitDrawingAndClipBox) {
  GdiCanvas c(6, 4);
  HRGN r = CreateRectRgn(1, 1, 3, 3);
  EXPECT_EQ(SelectClipRgn(c.dc(), r), SIMPLEREGION);
  // Selecting a clip region copies it, so the handle can be deleted at once while the clip stays
  // in force.
  DeleteObject(r);
  // Cutting one corner out of the 2 by 2 square leaves an L of three pixels. The region becomes
  // complex, yet its bounding box stays 1,1 to 3,3.
  ExcludeClipRect(c.dc(), 2, 2, 3, 3);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.bottom, 3);
  RECT all{0, 0, 6, 4};
  FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Map(), Rows({"......", ".##...", ".#....", "......"}));
  // GetClipRgn fills an existing region, so an empty one is made first. It returns 1 when a clip
  // is set and 0 when there is none.
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(c.dc(), got), 1);
  EXPECT_TRUE(PtInRegion(got, 1, 2));
  SelectClipRgn(c.dc(), nullptr);
  EXPECT_EQ(GetClipRgn(c.dc(), got), 0);
  DeleteObject(got);
  // SaveDC keeps the clip; IntersectClipRect narrows it.
  int level = SaveDC(c.dc());
  IntersectClipRect(c.dc(), 4, 0, 6, 1);
  // The expected map needs this fill to reach outside the clip, since the black pixels of the
  // earlier L shape must be gone.
  c.Fill(RGB(255, 255, 255));
  FillRect(c.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Map(), Rows({"....##", "......", "......", "......"}));
  RestoreDC(c.dc(), level);
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 6);
}

TEST(Objects, SelectionDeferredDeleteAndStockObjects) {
  // Taken before the first object is made, so the comparison at the end covers both DCs, the pen,
  // the bitmap and the inner canvas.
  size_t before = qv::gdi::LiveObjectCount();
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
  HGDIOBJ old = SelectObject(dc, pen);
  EXPECT_EQ(old, GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(pen));  // deferred while selected
  LOGPEN lp{};
  EXPECT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  EXPECT_EQ(lp.lopnWidth.x, 2);
  // The handle is still returned as the previous selection, although this very call releases the
  // pen.
  EXPECT_EQ(SelectObject(dc, old), pen);
  EXPECT_EQ(GetObjectType(pen), 0u);  // freed once deselected
  for (int i = 0; i <= STOCK_LAST; ++i) {
    if (i == 9) continue;  // no stock object 9
    EXPECT_NE(GetStockObject(i), nullptr) << i;
    // Deleting a stock object reports success but must leave it usable; the font query after the
    // loop relies on that.
    EXPECT_TRUE(DeleteObject(GetStockObject(i)));
  }
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), OBJ_FONT);
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -11);
  // DC_BRUSH follows SetDCBrushColor.
  HDC dc2 = CreateCompatibleDC(nullptr);
  {
    GdiCanvas c(2, 1);
    // The stock brush is selected before its colour is set, so the paint must look up the DC's
    // colour when drawing rather than at selection.
    SelectObject(c.dc(), GetStockObject(DC_BRUSH));
    SetDCBrushColor(c.dc(), RGB(9, 8, 7));
    PatBlt(c.dc(), 0, 0, 1, 1, PATCOPY);
    EXPECT_EQ(c.At(0, 0), RGB(9, 8, 7));
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    // A bitmap is selected into one DC at a time.
    HBITMAP bm = CreateCompatibleBitmap(c.dc(), 2, 2);
    HGDIOBJ prev = SelectObject(dc, bm);
    EXPECT_EQ(SelectObject(dc2, bm), nullptr);
    SelectObject(dc, prev);
    DeleteObject(bm);
  }
  DeleteDC(dc2);
  DeleteDC(dc);
  EXPECT_EQ(qv::gdi::LiveObjectCount(), before);
  // A null DC and a null object are refused with a failure result.
  EXPECT_EQ(SelectObject(nullptr, GetStockObject(BLACK_PEN)), nullptr);
  EXPECT_FALSE(DeleteObject(nullptr));
}

TEST(Mapping, ModesAndWorldTransformsMapPoints) {
  HDC dc = CreateCompatibleDC(nullptr);  // 96 dpi
  struct Case {
    int mode;
    POINT in;
    POINT out;
  } cases[] = {
      {MM_TEXT, {5, 7}, {5, 7}},
      {MM_LOMETRIC, {254, -254}, {96, 96}},
      {MM_HIMETRIC, {2540, -1270}, {96, 48}},
      {MM_LOENGLISH, {100, -50}, {96, 48}},
      {MM_HIENGLISH, {1000, -1000}, {96, 96}},
      {MM_TWIPS, {1440, -720}, {96, 48}},
  };
  // Each input is a whole or half inch in the mode's unit, so 96 dpi gives exactly 96 or 48 pixels
  // and the way back loses nothing. Except in MM_TEXT, y grows upwards, hence the negative inputs.
  for (const Case &k : cases) {
    SetMapMode(dc, k.mode);
    POINT p = k.in;
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, k.out.x) << k.mode;
    EXPECT_EQ(p.y, k.out.y) << k.mode;
    DPtoLP(dc, &p, 1);
    EXPECT_EQ(p.x, k.in.x) << k.mode;
    EXPECT_EQ(p.y, k.in.y) << k.mode;
  }
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 200, -50, nullptr);
  SetViewportOrgEx(dc, 10, 10, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // x is 50 * 200 / 100 + 10 = 110, and y is 50 * -50 / 100 + 10 = -15.
  POINT p{50, 50};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 110);
  EXPECT_EQ(p.y, -15);
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  // The requested scales are 2 across and 0.5 down. The smaller one wins, so the width shrinks
  // from 200 to 50 while the negative sign of the height is kept. The window extent has to be set
  // first, as the adjustment is worked out from it.
  SetViewportExtEx(dc, 200, -50, nullptr);
  SIZE vext;
  GetViewportExtEx(dc, &vext);
  EXPECT_EQ(vext.cx, 50);  // shrunk to keep one scale
  EXPECT_EQ(vext.cy, -50);
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  XFORM rot{0, 1, -1, 0, 10, 0};              // 90 degrees, then 10 right
  EXPECT_FALSE(SetWorldTransform(dc, &rot));  // needs GM_ADVANCED
  SetGraphicsMode(dc, GM_ADVANCED);
  EXPECT_TRUE(SetWorldTransform(dc, &rot));
  // With this matrix x becomes 10 - y and y becomes x, so (3,4) maps to (6,3).
  p = {3, 4};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 6);
  EXPECT_EQ(p.y, 3);
  XFORM scale{2, 0, 0, 2, 0, 0};
  // (3,4) is doubled to (6,8) and then rotated to (10 - 8, 6) = (2,6). The opposite order would
  // give (12,6).
  ModifyWorldTransform(dc, &scale, MWT_LEFTMULTIPLY);  // scale first, then rotate
  p = {3, 4};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 6);
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), 0);  // refused while transformed
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);
  DeleteDC(dc);
}

TEST(Mapping, DrawingFollowsTheMapping) {
  GdiCanvas c(6, 6);
  SetMapMode(c.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(c.dc(), 1, 1, nullptr);
  SetViewportExtEx(c.dc(), 2, 2, nullptr);
  // One logical unit is two pixels, so this unit square covers device columns and rows 2 and 3.
  RECT r{1, 1, 2, 2};
  FillRect(c.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.Map(), Rows({"......", "......", "..##..", "..##..", "......", "......"}));
}

// Copies at one size: within the clip only, pixels from beyond the source black, alpha kept in
// memory DCs, and a copy within one DC reading the source as it was before.
TEST(Blits, PlainCopiesClipEdgesAndOverlap) {
  const int w = 16, h = 10;
  // The shift leaves 24 varying colour bits, and the alpha byte is a constant 0x40. That makes a
  // copied alpha distinguishable from the 0xFF expected for pixels beyond the source.
  auto value = [](int i) { return static_cast<uint32_t>(0x40000000u | (i * 2654435761u >> 8)); };
  struct Case {
    const char *name;
    bool sameDc;
    int x, y, cw, ch, sx, sy;
  };
  const Case cases[] = {
      {"inside", false, 1, 1, 8, 5, 2, 3},
      {"source partly outside", false, 0, 0, 12, 8, -3, 6},
      {"destination partly outside", false, 10, -2, 9, 7, 0, 0},
      {"overlap forwards", true, 3, 2, 10, 7, 1, 1},
      {"overlap backwards", true, 0, 0, 12, 8, 2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GdiCanvas src(w, h), dst(w, h);
    for (int i = 0; i < w * h; ++i) {
      src.bits()[i] = value(i);
      // The offset exceeds the 160 pixels of a canvas, so source and destination start from
      // separate index ranges.
      dst.bits()[i] = value(i + 1000);
    }
    GdiCanvas &from = c.sameDc ? dst : src;
    // Both snapshots are taken before the blit. In the overlapping cases they hold the same
    // pixels, and expecting values from the snapshot catches a copy that reads pixels it has
    // already overwritten.
    const std::vector<uint32_t> before(from.bits(), from.bits() + w * h);
    const std::vector<uint32_t> old(dst.bits(), dst.bits() + w * h);
    // The clip leaves out a band through the middle.
    ExcludeClipRect(dst.dc(), 0, 4, w, 6);
    ASSERT_TRUE(BitBlt(dst.dc(), c.x, c.y, c.cw, c.ch, from.dc(), c.sx, c.sy, SRCCOPY));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t want = old[y * w + x];
        const bool inside = x >= c.x && x < c.x + c.cw && y >= c.y && y < c.y + c.ch;
        if (inside && (y < 4 || y >= 6)) {
          // For the case starting at source (-3,6), target (0,0) reads column -3 and must be
          // black, while target (3,0) reads source (0,6).
          const int fx = x - c.x + c.sx, fy = y - c.y + c.sy;
          want = fx >= 0 && fx < w && fy >= 0 && fy < h ? before[fy * w + fx] : 0xFF000000u;
        }
        ASSERT_EQ(dst.bits()[y * w + x], want) << x << "," << y;
      }
  }
}

}  // namespace
