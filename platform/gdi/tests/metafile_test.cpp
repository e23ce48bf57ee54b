/*
 * Records drawings as enhanced metafiles and checks them by playing them back, converting them and
 * walking their records. Picture draws the same shapes on whatever DC it gets, so a recording can
 * be compared pixel by pixel with direct drawing; RichMetafile adds mapping modes, a transform and
 * a clip region. Collect and PlayEach are enumeration callbacks that reach the test's own data
 * through the LPARAM. A recording DC becomes a metafile handle in CloseEnhMetaFile, and that
 * handle must be freed with DeleteEnhMetaFile.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/testing/shell.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "platform/testing/gdi_canvas.h"

#ifdef QV_HAVE_UEMF
extern "C" {
#include <uemf.h>
#include <uemf_endian.h>
#include <uemf_safe.h>
}
#endif

using qv::testing::GdiCanvas;

namespace {

// A picture using pens, brushes, text, mapping, clipping and images.
void Picture(HDC dc) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 120, 0));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 160));
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  Rectangle(dc, 2, 2, 30, 20);
  Ellipse(dc, 32, 2, 60, 20);
  SelectObject(dc, hatch);
  POINT tri[] = {{4, 40}, {30, 24}, {40, 44}};
  Polygon(dc, tri, 3);
  SelectObject(dc, GetStockObject(DKGRAY_BRUSH));
  RoundRect(dc, 44, 24, 62, 44, 6, 6);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 63, 47);
  POINT pl[] = {{0, 47}, {20, 30}, {40, 47}};
  Polyline(dc, pl, 3);
  LOGBRUSH lb{BS_SOLID, RGB(90, 0, 90), 0};
  HPEN flat =
      ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, &lb, 0, nullptr);
  // The pen that was selected is kept in before, so that flat is out of the DC when it is deleted
  // and later lines use the red pen again.
  HGDIOBJ before = SelectObject(dc, flat);
  POINT zig[] = {{34, 22}, {40, 30}, {46, 22}};
  Polyline(dc, zig, 3);
  SelectObject(dc, before);
  DeleteObject(flat);
  RECT fr{50, 30, 60, 40};
  // FillRect takes its brush as an argument; the DKGRAY_BRUSH still selected plays no part.
  FillRect(dc, &fr, brush);
  SetPixel(dc, 1, 46, RGB(1, 2, 3));
  // The saved state brackets the clip, background mode and text colour, so RestoreDC drops all
  // three and the BitBlt further down is not cut off at x = 20.
  int save = SaveDC(dc);
  // The text starts at x = 8 and the clip ends before x = 20, so only its first 12 pixels can
  // show.
  IntersectClipRect(dc, 0, 0, 20, 48);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 255));
  HFONT f = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                        NONANTIALIASED_QUALITY, 0, u"Arial");
  HGDIOBJ oldFont = SelectObject(dc, f);
  TextOutW(dc, 8, 22, u"Hi there", 8);
  SelectObject(dc, oldFont);
  DeleteObject(f);
  RestoreDC(dc, save);
  GdiCanvas src(4, 4, RGB(255, 255, 0));
  // Index 5 in a canvas 4 pixels wide is x = 1, y = 1. One odd pixel in the yellow square makes a
  // flipped or shifted copy show up; after the BitBlt it lies at (57, 43).
  src.bits()[5] = 0xFF123456u;
  BitBlt(dc, 56, 42, 4, 4, src.dc(), 0, 0, SRCCOPY);
  // The caller's pen and brush go back first: an object deleted while selected would live on until
  // it was deselected.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(hatch);
}

// The process id keeps test programs running at the same time from overwriting each other's files.
// An unset or empty TMPDIR falls back to /tmp.
std::string TempPath(const char *name) {
  const char *t = std::getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/qv_gdi_" + std::to_string(getpid()) + "_" + name;
}

TEST(Metafile, PlaybackGivesTheSamePixelsAsDrawing) {
  GdiCanvas direct(64, 48);
  Picture(direct.dc());

  // The description is two strings, each ended by a NUL, with one more NUL closing the pair; the
  // literal's own terminator supplies that last one.
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, u"Quorvane\0Test\0");
  ASSERT_NE(mdc, nullptr);
  EXPECT_EQ(GetDeviceCaps(mdc, TECHNOLOGY), DT_METAFILE);
  // Frame the whole canvas so the picture maps one to one.
  HPEN invisible = static_cast<HPEN>(GetStockObject(NULL_PEN));
  // No frame was passed to CreateEnhMetaFileW, so it is taken from the bounds of what is drawn. A
  // rectangle with neither pen nor brush widens those bounds to the whole canvas and leaves no
  // pixels.
  HGDIOBJ o = SelectObject(mdc, invisible);
  SelectObject(mdc, GetStockObject(NULL_BRUSH));
  Rectangle(mdc, 0, 0, 64, 48);  // marks bounds 0..63 x 0..47
  SelectObject(mdc, o);
  SelectObject(mdc, GetStockObject(WHITE_BRUSH));
  Picture(mdc);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER hdr;
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof hdr, &hdr), sizeof hdr);
  EXPECT_EQ(hdr.dSignature, ENHMETA_SIGNATURE);
  EXPECT_EQ(hdr.rclBounds.left, 0);
  EXPECT_EQ(hdr.rclBounds.right, 63);
  EXPECT_EQ(hdr.rclBounds.bottom, 47);
  // Slot 0 of the handle table is reserved for the metafile itself, so a count above 1 means that
  // created objects were recorded.
  EXPECT_GT(hdr.nHandles, 1);

  GdiCanvas played(64, 48);
  RECT r{0, 0, 64, 48};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc(), emf, &r));
  int diff = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (direct.At(x, y) != played.At(x, y)) ++diff;
  EXPECT_EQ(diff, 0);
  // Only a mismatch writes the two canvases out, to be compared by eye.
  if (diff) {
    direct.SavePng(TempPath("direct.png"));
    played.SavePng(TempPath("played.png"));
  }

  // Bits round trip; damaged bits are refused.
  UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
  std::vector<BYTE> bits(n);
  EXPECT_EQ(GetEnhMetaFileBits(emf, n, bits.data()), n);
  EXPECT_EQ(hdr.nBytes, n);
  HENHMETAFILE copy = SetEnhMetaFileBits(n, bits.data());
  EXPECT_NE(copy, nullptr);
  DeleteEnhMetaFile(copy);
  // Four bytes short, the data ends inside the last record and no longer agrees with the nBytes of
  // the header.
  EXPECT_EQ(SetEnhMetaFileBits(n - 4, bits.data()), nullptr);
  std::vector<BYTE> bad = bits;
  // The header is the first record, so hdr.nSize is the offset of the second. A record starts with
  // a 4-byte type followed by its 4-byte size, which puts the low byte of that size at + 4.
  bad[hdr.nSize + 4] = 3;  // a record size that is not a multiple of four
  EXPECT_EQ(SetEnhMetaFileBits(n, bad.data()), nullptr);
  bad = bits;
  bad[40] ^= 0xFF;  // signature
  EXPECT_EQ(SetEnhMetaFileBits(n, bad.data()), nullptr);

  // Files: written whole, read back, damaged files refused.
  std::string path = TempPath("pic.emf");
  std::u16string wpath = qv::Utf8ToUtf16(path);
  HENHMETAFILE onDisk = CopyEnhMetaFileW(emf, wpath.c_str());
  ASSERT_NE(onDisk, nullptr);
  HENHMETAFILE loaded = GetEnhMetaFileW(wpath.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(GetEnhMetaFileBits(loaded, 0, nullptr), n);
  // Half of the bytes still begin with a valid header, so the loader has to notice the missing
  // rest.
  std::vector<uint8_t> partial(bits.begin(), bits.begin() + n / 2);
  ASSERT_TRUE(qv::gdi::WriteFileBytes(path, partial));
  EXPECT_EQ(GetEnhMetaFileW(wpath.c_str()), nullptr);
  // DeleteEnhMetaFile frees a handle but leaves its disk file in place, so the file is removed
  // here.
  std::remove(path.c_str());

  // Clipboard forms.
  std::vector<uint8_t> png = qv::gdi::EnhMetaFileToPng(emf, 64, 48);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(qv::gdi::DecodeImage(png.data(), png.size(), px, w, h));
  EXPECT_EQ(w, 64);
  // (10, 10) lies inside the green rectangle. The mask drops the top byte, so only the colours are
  // compared.
  EXPECT_EQ(px[static_cast<size_t>(10) * 64 + 10] & 0xFFFFFF,
            direct.bits()[10 * 64 + 10] & 0xFFFFFF);
  std::vector<uint8_t> svg = qv::gdi::EnhMetaFileToSvg(emf, 64, 48);
  std::string svgText(svg.begin(), svg.end());
  EXPECT_NE(svgText.find("<svg"), std::string::npos);
  // The BitBlt source travels inside the SVG as an embedded PNG.
  EXPECT_NE(svgText.find("data:image/png;base64,"), std::string::npos);

  DeleteEnhMetaFile(loaded);
  DeleteEnhMetaFile(onDisk);
  DeleteEnhMetaFile(emf);
}

// An outside reader (libuemf) accepts every record the writer makes.
TEST(Metafile, OutsideReaderAcceptsEveryRecord) {
#ifdef QV_HAVE_UEMF
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, u"Quorvane\0Test\0");
  Picture(mdc);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER hdr;
  GetEnhMetaFileHeader(emf, sizeof hdr, &hdr);
  std::vector<char> buf(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(buf.size()), reinterpret_cast<BYTE *>(buf.data()));
  DeleteEnhMetaFile(emf);
  // The last argument of U_emf_record_sizeok: the data is in native order.
  const char *blimit = buf.data() + buf.size();
  size_t off = 0;
  int count = 0;
  // Each record gives the offset of the next. The offset moves on before the check for U_EMR_EOF,
  // so it equals the buffer size only if the end record is the last thing in the data.
  while (off < buf.size()) {
    uint32_t size = 0, type = 0;
    ASSERT_TRUE(U_emf_record_sizeok(buf.data() + off, blimit, &size, &type, 1))
        << "record at " << off;
    ASSERT_TRUE(U_emf_record_safe(buf.data() + off)) << "record type " << type;
    ++count;
    off += size;
    if (type == U_EMR_EOF) break;
  }
  EXPECT_EQ(off, buf.size());
  EXPECT_EQ(static_cast<DWORD>(count), hdr.nRecords);
#else
  GTEST_SKIP() << "libuemf (libuemf-dev) not installed";
#endif
}

// The METAFILEPICT form: a Windows metafile whose window is the frame in reference pixels and
// whose image is the played picture.
TEST(Metafile, WindowsMetafileHoldsThePicture) {
  GdiCanvas direct(64, 48);
  Picture(direct.dc());
  // One inch is 2540 units: 64 / 96 * 2540 is 1693.3, and 48 / 96 * 2540 is 1270.
  RECT frame{0, 0, 1693, 1270};  // 64 x 48 pixels at 96 dpi, in 0.01 mm
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  SelectObject(mdc, GetStockObject(WHITE_BRUSH));
  Picture(mdc);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  ASSERT_NE(emf, nullptr);
  EXPECT_EQ(GetWinMetaFileBits(emf, 0, nullptr, MM_TEXT, nullptr), 0u);  // only MM_ANISOTROPIC
  UINT n = GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr);
  ASSERT_GT(n, 18u);
  std::vector<BYTE> wmf(n);
  ASSERT_EQ(GetWinMetaFileBits(emf, n, wmf.data(), MM_ANISOTROPIC, nullptr), n);
  // One byte too few in the buffer gives 0 and not a partial copy.
  EXPECT_EQ(GetWinMetaFileBits(emf, n - 1, wmf.data(), MM_ANISOTROPIC, nullptr), 0u);
  DeleteEnhMetaFile(emf);
  // Metafile words are little-endian: the bytes 00 03 at offset 4 read as 0x0300.
  auto word = [&](size_t off) { return static_cast<int>(wmf[off] | wmf[off + 1] << 8); };
  auto dword = [&](size_t off) { return static_cast<uint32_t>(word(off) | word(off + 2) << 16); };
  EXPECT_EQ(word(0), 1);       // in memory
  EXPECT_EQ(word(4), 0x0300);  // version
  EXPECT_EQ(dword(6) * 2, n);  // size in words
  // Walk the records: window extent, then the image.
  int extX = 0, extY = 0, found = 0;
  // The header takes 18 bytes. Each record after it holds a 4-byte size counted in words, a 2-byte
  // function number and then its parameters, hence the offsets + 4 and + 6.
  for (size_t off = 18; off < n;) {
    uint32_t size = dword(off);
    int fn = word(off + 4);
    // META_SETWINDOWEXT stores its parameters in reverse order, the height before the width.
    if (fn == 0x020C) {
      extY = word(off + 6);
      extX = word(off + 8);
    }
    // META_STRETCHDIB: eleven parameter words, 22 bytes, come between the function number and the
    // bitmap header, so the header starts at off + 6 + 22.
    if (fn == 0x0F43) {
      ++found;
      EXPECT_EQ(word(off + 20), 48);  // destination height, width
      EXPECT_EQ(word(off + 22), 64);
      const size_t bih = off + 6 + 22;
      EXPECT_EQ(dword(bih + 4), 64u);
      EXPECT_EQ(dword(bih + 8), 48u);
      // Pixel (10, 10) of the bottom-up 24-bit rows.
      size_t stride = (64 * 3 + 3) / 4 * 4, at = bih + 40 + stride * (47 - 10) + 10 * 3;
      // Rows are 192 bytes and run from the bottom up, so row 10 is the 37th above the first
      // stored: 192 * 37 + 30 = 7134 bytes past the 40-byte header. A pixel is stored blue, green,
      // red.
      COLORREF c = RGB(wmf[at + 2], wmf[at + 1], wmf[at]);
      EXPECT_EQ(c, direct.At(10, 10));
    }
    // The size and function number alone take three words. The check also ends the walk on a size
    // of 0, which would otherwise never advance.
    ASSERT_GE(size, 3u);
    off += size * 2;
  }
  EXPECT_EQ(found, 1);
  EXPECT_EQ(extX, 64);
  EXPECT_EQ(extY, 48);
  HMETAFILE mf = SetMetaFileBitsEx(n, wmf.data());
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), n);
  EXPECT_EQ(SetMetaFileBitsEx(n - 2, wmf.data()), nullptr);  // truncated
  EXPECT_TRUE(DeleteMetaFile(mf));
  EXPECT_FALSE(DeleteMetaFile(mf));
  // An outside reader, when installed (libwmf-bin).
  if (qv::testing::RunShell("command -v wmf2svg").empty())
    GTEST_SKIP() << "wmf2svg (libwmf-bin) not installed";
  std::string path = TempPath("pic.wmf");
  ASSERT_TRUE(qv::gdi::WriteFileBytes(path, std::vector<uint8_t>(wmf.begin(), wmf.end())));
  // Error output is merged into the result, so a failed check below prints what the tool
  // complained about.
  std::string svg = qv::testing::RunShell("wmf2svg --inline -o /dev/stdout '" + path + "' 2>&1");
  std::remove(path.c_str());
  EXPECT_NE(svg.find("<svg"), std::string::npos) << svg.substr(0, 400);
  EXPECT_NE(svg.find("image"), std::string::npos) << svg.substr(0, 400);
}

// The SVG form is vector drawing: read back by Qt Svg, its shapes cover the pixels the raster
// playback fills (edges may differ by a pixel: GDI's rules for the last row and column are not
// carried over).
TEST(Metafile, SvgFormIsVectorAndMatchesPlayback) {
  RECT frame{0, 0, 1693, 1270};  // 64 x 48 pixels at 96 dpi
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  SelectObject(mdc, GetStockObject(WHITE_BRUSH));
  Picture(mdc);
  // A second part in a metric mapping mode: y runs upwards from the viewport origin.
  SetMapMode(mdc, MM_LOMETRIC);
  // In MM_LOMETRIC positive y points up. With the origin at device y = 48, the bottom edge of the
  // picture, a rectangle with positive coordinates lands inside it.
  SetViewportOrgEx(mdc, 0, 48, nullptr);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(mdc, blue);
  SelectObject(mdc, GetStockObject(NULL_PEN));
  Rectangle(mdc, 0, 0, 53, 53);  // about 2 x 2 pixels at the bottom-left corner
  SelectObject(mdc, old);
  DeleteObject(blue);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  ASSERT_NE(emf, nullptr);
  std::vector<uint8_t> svg = qv::gdi::EnhMetaFileToSvg(emf, 64, 48);
  std::string text(svg.begin(), svg.end());
  // The hatch brush has to become a pattern and IntersectClipRect a clip path; the other names are
  // the shapes and the text themselves.
  for (const char *element :
       {"<polygon", "<ellipse", "<rect", "<polyline", "<text", "<pattern", "<clipPath"})
    EXPECT_NE(text.find(element), std::string::npos) << element;
  EXPECT_NE(text.find(">Hi there</text>"), std::string::npos);
  EXPECT_NE(text.find("<image x=\"56\" y=\"42\" width=\"4\" height=\"4\""), std::string::npos);
  // The frame is 1693 hundredths of a millimetre wide, which is 16.93 mm.
  EXPECT_NE(text.find("width=\"16.93"), std::string::npos);  // millimetres
  GdiCanvas played(64, 48);
  RECT r{0, 0, 64, 48};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc(), emf, &r));
  std::vector<uint32_t> px;
  ASSERT_TRUE(qv::gdi::RenderSvg(text.data(), text.size(), 64, 48, px));
  // The first three points lie well inside the green rectangle, the ellipse and the FillRect
  // square, away from edges that may differ by a pixel. The last two lie in the metric rectangle.
  struct Probe {
    int x, y;
  } probes[] = {{15, 10}, {46, 11}, {55, 35}, {1, 46}, {0, 46}};
  for (const Probe &p : probes) {
    uint32_t v = px[static_cast<size_t>(p.y) * 64 + p.x];
    EXPECT_EQ(RGB(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF), played.At(p.x, p.y))
        << p.x << "," << p.y;
  }
  // Picture set this pixel to RGB(1, 2, 3); blue shows that the metric rectangle was played after
  // it and in the right corner.
  EXPECT_EQ(played.At(1, 46), RGB(0, 0, 255));
  DeleteEnhMetaFile(emf);
}

TEST(Metafile, PlaybackScalesIntoTheRectangle) {
  RECT frame{0, 0, 265, 265};  // 10 x 10 pixels at 96 dpi, in 0.01 mm
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  RECT r{0, 0, 5, 5};
  FillRect(mdc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  ENHMETAHEADER hdr;
  GetEnhMetaFileHeader(emf, sizeof hdr, &hdr);
  // A frame that was passed in is kept, though the drawing covers only a quarter of it. Were it
  // shrunk to the drawn bounds, the black square would fill the whole target below.
  EXPECT_EQ(hdr.rclFrame.right, 265);
  GdiCanvas c(20, 20);
  RECT into{0, 0, 20, 20};
  PlayEnhMetaFile(c.dc(), emf, &into);
  // The 10-pixel frame is doubled to 20, so the black square of 5 pixels ends at 10: (9, 9) is
  // inside it and (11, 11) outside.
  EXPECT_EQ(c.At(9, 9), RGB(0, 0, 0));
  EXPECT_EQ(c.At(11, 11), RGB(255, 255, 255));
  DeleteEnhMetaFile(emf);
  EXPECT_FALSE(PlayEnhMetaFile(c.dc(), nullptr, &into));
}

// The picture, then shapes in a scaled mapping with saved states, a world transform and a clip
// region, framed as 64 x 48 pixels.
HENHMETAFILE RichMetafile() {
  RECT frame{0, 0, 1693, 1270};
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  SelectObject(mdc, GetStockObject(WHITE_BRUSH));
  Picture(mdc);
  SaveDC(mdc);
  SetMapMode(mdc, MM_ANISOTROPIC);
  // Window extent 10 onto viewport extent 20 doubles lengths, and the origin adds 3: logical (10,
  // 10) becomes device (23, 23).
  SetWindowExtEx(mdc, 10, 10, nullptr);
  SetViewportExtEx(mdc, 20, 20, nullptr);
  SetViewportOrgEx(mdc, 3, 3, nullptr);
  HRGN rgn = CreateRectRgn(0, 0, 40, 40);
  // The clip region is in device units, untouched by the mapping above. The DC takes a copy, so
  // the region can be deleted at once.
  SelectClipRgn(mdc, rgn);
  DeleteObject(rgn);
  HBRUSH brush = CreateSolidBrush(RGB(0, 90, 200));
  HGDIOBJ old = SelectObject(mdc, brush);
  // Arcs run counterclockwise by default, so going from the left point to the right one gives the
  // lower half of the circle.
  Pie(mdc, 0, 0, 10, 10, 0, 5, 10, 5);
  // SetWorldTransform fails unless the DC is in GM_ADVANCED.
  SetGraphicsMode(mdc, GM_ADVANCED);
  // x' = x + 2 and y' = 0.5x + y + 2: (4, 4) becomes (6, 8), which the mapping then takes to
  // device (15, 19).
  XFORM xf{1, 0.5f, 0, 1, 2, 2};
  SetWorldTransform(mdc, &xf);
  Ellipse(mdc, 4, 4, 12, 9);
  SelectObject(mdc, old);
  DeleteObject(brush);
  // Mapping, transform and clip all go back. The rectangle below starts at x = 40, just outside
  // the region, so it shows only if the clip is really gone.
  RestoreDC(mdc, -1);
  Rectangle(mdc, 40, 30, 50, 40);
  return CloseEnhMetaFile(mdc);
}

std::vector<BYTE> Bits(HENHMETAFILE emf) {
  std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
  return bits;
}

// What Collect gathers, one entry per record in each vector. With stopAt left at its default the
// enumeration runs to the end.
struct Visit {
  std::vector<std::vector<BYTE>> records;
  std::vector<int> handles;
  std::vector<HANDLETABLE *> tables;
  std::vector<HGDIOBJ> first;  // slot 0
  size_t stopAt = SIZE_MAX;
};

int Collect(HDC, HANDLETABLE *table, const ENHMETARECORD *r, int handles, LPARAM data) {
  auto *v = reinterpret_cast<Visit *>(data);
  auto *p = reinterpret_cast<const BYTE *>(r);
  // The bytes are copied, so they can be used after the enumeration and even after the metafile is
  // deleted.
  v->records.emplace_back(p, p + r->nSize);
  v->handles.push_back(handles);
  v->tables.push_back(table);
  v->first.push_back(table->objectHandle[0]);
  // Compared after the record is stored: with stopAt = 5 the fifth call returns 0 and exactly five
  // records are kept.
  return v->records.size() < v->stopAt;
}

TEST(Metafile, EnumerationVisitsEveryRecordInOrder) {
  HENHMETAFILE emf = RichMetafile();
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER hdr;
  GetEnhMetaFileHeader(emf, sizeof hdr, &hdr);
  std::vector<BYTE> bits = Bits(emf);
  // The records as they lie in the bits, header to end of file.
  std::vector<std::vector<BYTE>> expected;
  // Bytes 4 to 7 of a record hold its size, for the header as well, so the same step walks all the
  // data.
  for (size_t off = 0; off < bits.size();) {
    DWORD size;
    std::memcpy(&size, &bits[off + 4], 4);
    expected.emplace_back(bits.begin() + off, bits.begin() + off + size);
    off += size;
  }
  ASSERT_EQ(expected.size(), hdr.nRecords);

  for (bool withDc : {false, true}) {
    SCOPED_TRACE(withDc ? "onto a DC" : "without a DC");
    GdiCanvas canvas(64, 48);
    RECT r{0, 0, 64, 48};
    Visit v;
    EXPECT_TRUE(
        EnumEnhMetaFile(withDc ? canvas.dc() : nullptr, emf, Collect, &v, withDc ? &r : nullptr));
    EXPECT_EQ(v.records, expected);
    // The callback gets the same handle table and count on each call, and slot 0 holds the
    // metafile's own handle.
    for (size_t i = 0; i < v.records.size(); ++i) {
      EXPECT_EQ(v.handles[i], hdr.nHandles);
      EXPECT_EQ(v.tables[i], v.tables[0]);
      EXPECT_EQ(v.first[i], emf);
    }
  }

  // A callback answering 0 ends the enumeration there.
  Visit v;
  v.stopAt = 5;
  EXPECT_FALSE(EnumEnhMetaFile(nullptr, emf, Collect, &v, nullptr));
  EXPECT_EQ(v.records.size(), 5u);

  GdiCanvas canvas(8, 8);
  // Refused calls must not reach the callback: v already holds five records, and one more call to
  // Collect would make it six.
  EXPECT_FALSE(EnumEnhMetaFile(canvas.dc(), emf, Collect, &v, nullptr));  // a DC needs a rectangle
  EXPECT_FALSE(EnumEnhMetaFile(nullptr, emf, nullptr, &v, nullptr));
  EXPECT_FALSE(
      EnumEnhMetaFile(nullptr, reinterpret_cast<HENHMETAFILE>(canvas.dc()), Collect, &v, nullptr));
  EXPECT_EQ(v.records.size(), 5u);
  DeleteEnhMetaFile(emf);
}

int PlayEach(HDC dc, HANDLETABLE *table, const ENHMETARECORD *r, int handles, LPARAM data) {
  if (!PlayEnhMetaFileRecord(dc, table, r, static_cast<UINT>(handles)))
    ++*reinterpret_cast<int *>(data);
  // Refusals are counted but do not stop the enumeration, so the records after one are still
  // played.
  return 1;
}

TEST(Metafile, PlayingEachRecordGivesThePixelsOfPlayback) {
  HENHMETAFILE emf = RichMetafile();
  ASSERT_NE(emf, nullptr);
  // 64 x 48 goes into 56 x 44, so the two axes are scaled by different factors.
  RECT into{4, 2, 60, 46};  // scaled, off the origin
  GdiCanvas whole(64, 48), each(64, 48);
  ASSERT_TRUE(PlayEnhMetaFile(whole.dc(), emf, &into));
  int refused = 0;
  ASSERT_TRUE(EnumEnhMetaFile(each.dc(), emf, PlayEach, &refused, &into));
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(each.Map(), whole.Map());
  int diff = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) diff += each.At(x, y) != whole.At(x, y);
  EXPECT_EQ(diff, 0);
  // The DC is as it was before.
  EXPECT_EQ(GetMapMode(each.dc()), MM_TEXT);
  EXPECT_EQ(GetCurrentObject(each.dc(), OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  DeleteEnhMetaFile(emf);
}

// Outside an enumeration a record draws in the DC's device units, with the caller's table.
TEST(Metafile, RecordsPlayOutsideAnEnumeration) {
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(mdc, red);
  Rectangle(mdc, 2, 2, 6, 6);
  SelectObject(mdc, old);
  DeleteObject(red);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  Visit v;
  // Collect copied the records, so the metafile can be deleted before they are played below.
  ASSERT_TRUE(EnumEnhMetaFile(nullptr, emf, Collect, &v, nullptr));
  DeleteEnhMetaFile(emf);
  GdiCanvas canvas(8, 8);
  // Two plain handles serve as the table: slot 0 for the metafile, unused here, and slot 1 for the
  // brush that the create record makes.
  HGDIOBJ slots[2] = {nullptr, nullptr};
  auto *table = reinterpret_cast<HANDLETABLE *>(slots);
  for (const auto &rec : v.records)
    EXPECT_TRUE(PlayEnhMetaFileRecord(canvas.dc(), table,
                                      reinterpret_cast<const ENHMETARECORD *>(rec.data()), 2));
  EXPECT_EQ(canvas.At(3, 3), RGB(255, 0, 0));
  // Rectangle leaves out its right and bottom edges, so the square drawn to 6 ends at pixel 5.
  EXPECT_EQ(canvas.At(6, 6), RGB(255, 255, 255));
  EXPECT_EQ(GetObjectType(slots[1]), static_cast<DWORD>(OBJ_BRUSH));
  // The table holds two slots: a record naming a third is refused.
  std::vector<BYTE> select = v.records[2];
  // The header and the brush creation come first, so the third record selects the brush.
  ASSERT_EQ(select[0], 37);  // EMR_SELECTOBJECT
  // The object index follows the 4-byte type and 4-byte size, so its low byte is at 8. The valid
  // slots are 0 and 1.
  select[8] = 2;
  EXPECT_FALSE(PlayEnhMetaFileRecord(canvas.dc(), table,
                                     reinterpret_cast<const ENHMETARECORD *>(select.data()), 2));
  EXPECT_FALSE(PlayEnhMetaFileRecord(canvas.dc(), nullptr,
                                     reinterpret_cast<const ENHMETARECORD *>(select.data()), 2));
  EXPECT_FALSE(PlayEnhMetaFileRecord(nullptr, table,
                                     reinterpret_cast<const ENHMETARECORD *>(select.data()), 2));
  // The brush made by the playback belongs to the caller's table. It is deleted here, after making
  // sure that the canvas does not hold it selected.
  SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
  DeleteObject(slots[1]);
}

}  // namespace
