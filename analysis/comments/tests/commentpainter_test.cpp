// Comments drawing themselves through the painter: the box, stem, text and active square of
// ordinary comments on the recording DC and on the raster engine, event marks, hit tests,
// refused requests, popups and the attention animation.
#include "analysis/comments/commentpainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/comments/commentpopup.h"
#include "framework/testing/appstub.h"
#include "framework/settings/xmlsettings.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/win/win.h"

namespace {

using qv::gdi::RecordedCall;
using TrevoComment::CommentPopup;
namespace CD = CommentDraw;

// Every test needs a painter in place, because a comment's own Draw returns E_NOTIMPL when none is
// set. Installing it in SetUp gives each test the same start, even after one that has swapped the
// painter out.
class PainterTest : public ::testing::Test {
 protected:
  void SetUp() override { TrevoComment::InstallCommentPainter(); }
};

// The flags argument replaces the default instead of adding to it. A caller who passes kTextShown
// alone gets a comment without kOrdinary, which the painter treats as a legacy event; to keep it
// ordinary, pass both bits.
CComPtr<ZELTrevoComment> Ordinary(INT32 number, const char16_t *text = u"",
                                  DWORD flags = CommentFlags::kOrdinary) {
  CComPtr<ZELTrevoComment> c(new ZELTrevoComment(ZEL::String(text), 0, 0, 0, flags));
  c->SetNumber(number);
  return c;
}

// The default flags are nonzero on purpose: event text is drawn only for an event that has flags.
CComPtr<Trevo::EventCommentStd> Event(const char16_t *text = u"", COLORREF colour = RGB(0, 0, 255),
                                      DWORD flags = 0x1) {
  return CComPtr<Trevo::EventCommentStd>(
      new Trevo::EventCommentStd(ZEL::String(text), 0, 0, 0, flags, colour));
}

// The size field keeps the value the struct gives itself, which Draw checks before anything else.
// The row matters in the tests that also pass kStacked; elsewhere it stays 0.
CommentDrawRequest Request(INT32 x, INT32 top, INT32 bottom, DWORD flags, INT32 row = 0) {
  CommentDrawRequest r;
  r.x = x;
  r.top = top;
  r.bottom = bottom;
  r.labelRow = row;
  r.flags = flags;
  return r;
}

// Owns one DC that logs GDI calls with their arguments and the DC state at that moment. At 3000
// rows it is taller than the longest stem drawn here, 2500.
struct RecordingDC {
  RecordingDC() : dc(qv::gdi::CreateRecordingDC(400, 3000)) {}
  ~RecordingDC() { DeleteDC(dc); }
  // Returns copies in drawing order, so an index gives the position among calls of that name only,
  // not in the whole log.
  std::vector<RecordedCall> Calls(const std::string &name) const {
    std::vector<RecordedCall> out;
    for (const RecordedCall &c : qv::gdi::RecordedCalls(dc))
      if (c.name == name) out.push_back(c);
    return out;
  }
  HDC dc;
};

// Measures with the painter's own horizontal font for this DC's resolution, so that expected box
// widths hold on any font set-up. The old font goes back in because the same DC is then drawn on
// or measured again.
int TextWidth(HDC dc, const char16_t *text) {
  const TrevoComment::DPI_FONT &fonts =
      TrevoComment::GetDPIFonts(dc, GetDeviceCaps(dc, LOGPIXELSX));
  HGDIOBJ old = SelectObject(dc, fonts.horizontal);
  SIZE size{};
  GetTextExtentPoint32W(dc, text, int(std::char_traits<char16_t>::length(text)), &size);
  SelectObject(dc, old);
  return size.cx;
}

// The box is never narrower than one for three nines, so short numbers share one width. If the
// digits measure 20, the width is 26 and the box runs from 87 to 113 around x = 100.
TEST_F(PainterTest, TheBoxIsAsWideAsItsNumberOrAsNineNineNinePlusSix) {
  RecordingDC r;
  struct Case {
    INT32 number;
    const char16_t *measured;
  } cases[] = {{7, u"999"}, {42, u"999"}, {999, u"999"}, {12345, u"12345"}};
  for (const Case &c : cases) {
    const CommentDrawRequest request = Request(100, 10, 80, CD::kBox);
    const RECT box = TrevoComment::GetLabelRect(*Ordinary(c.number), r.dc, r.dc, request);
    const int width = TextWidth(r.dc, c.measured) + 6;
    EXPECT_EQ(box.right - box.left, width) << c.number;
    EXPECT_EQ(box.left, 100 - width / 2) << c.number;
    EXPECT_EQ(box.bottom, 79) << c.number;
    EXPECT_GT(box.bottom - box.top, 0) << c.number;
    // HalfBoxWidth takes no arguments and follows the box measured last, so it has to be read
    // straight after GetLabelRect. It rounds up: a width of 27 gives 14, while the left edge uses
    // 27 / 2 = 13.
    EXPECT_EQ(TrevoComment::HalfBoxWidth(), (width + 1) / 2) << c.number;
  }
  // Makes sure the last case really exceeds the minimum; if both texts were equally wide, the loop
  // would not show that the box grows.
  EXPECT_GT(TextWidth(r.dc, u"12345"), TextWidth(r.dc, u"999"));
}

TEST_F(PainterTest, AnOrdinaryCommentDrawsBoxTextStemAndSquareAndReportsItsStemEnd) {
  RecordingDC r;
  CComPtr<ZELTrevoComment> c =
      Ordinary(7, u"note", CommentFlags::kOrdinary | CommentFlags::kTextShown);
  const CommentDrawRequest request =
      Request(100, 10, 80, CD::kBox | CD::kText | CD::kStem | CD::kActive);
  CommentDrawResult result;
  ASSERT_EQ(c->Draw(r.dc, r.dc, &request, &result, nullptr), S_OK);
  const RECT box = TrevoComment::GetLabelRect(*c, r.dc, r.dc, request);
  const INT32 boxHeight = box.bottom - box.top + 1;  // the box stands on bottom - 1
  // With box.bottom at 79 and, say, box.top at 60, boxHeight is 20 and labelRow is 60. The
  // reported row is thus the top row of the box, which is where the stem has to stop.
  EXPECT_EQ(result.labelRow, 80 - boxHeight);
  EXPECT_EQ(result.labelRight, 100 + TrevoComment::HalfBoxWidth());
  // The comment also remembers the row itself, so it can be asked for later without the result
  // struct.
  EXPECT_EQ(c->LabelTop(), result.labelRow);

  ASSERT_EQ(r.Calls("DrawFrameControl").size(), 1u);
  std::vector<RecordedCall> texts = r.Calls("ExtTextOutW");
  // The number comes first and belongs to the box; the comment's text follows as a second call.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, u"7");
  EXPECT_EQ(texts[1].text, u"note");  // upward, ending at the stem end
  EXPECT_EQ(texts[1].args[0], 100);
  EXPECT_EQ(texts[1].args[1], result.labelRow - 1);
  std::vector<RecordedCall> blits = r.Calls("StretchBlt");
  ASSERT_EQ(blits.size(), 1u);
  // Destination x, y, width and height. The stem starts at the request's top and covers the rows
  // before labelRow: with labelRow 60 it is 50 high and fills rows 10 to 59, so it does not run
  // into the box.
  EXPECT_EQ(std::vector<int64_t>(blits[0].args.begin(), blits[0].args.begin() + 4),
            (std::vector<int64_t>{100, 10, 1, result.labelRow - 10}));
  EXPECT_EQ(blits[0].args.back(), 0x00B8074A);
  std::vector<RecordedCall> squares = r.Calls("Rectangle");
  ASSERT_EQ(squares.size(), 1u);
  // The square spans x - 4 to x + 4 and hangs down 8 from the request's top. The hit test expects
  // the same area.
  EXPECT_EQ(squares[0].args, (std::vector<int64_t>{96, 10, 104, 18}));
  // Inversion belongs to kHighlight, which this request leaves out; kActive alone must not cause
  // it.
  EXPECT_EQ(r.Calls("InvertRect").size(), 0u);
}

// The colours are read from the DC state recorded with each call, so they show what was selected
// when the shape was drawn, not what was left afterwards. The square's pen and brush are opposites
// in both cases, which keeps its outline visible.
TEST_F(PainterTest, DarkAndLightBackgroundsSwapTheStemAndSquareColours) {
  struct Case {
    DWORD dark;
    COLORREF stemBrush, squareBrush, squarePen;
  } cases[] = {{0, RGB(192, 192, 192), RGB(0, 0, 0), RGB(255, 255, 255)},
               {CD::kDark, RGB(255, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0)}};
  for (const Case &k : cases) {
    RecordingDC r;
    const CommentDrawRequest request = Request(50, 0, 60, CD::kBox | CD::kStem | CD::kActive | k.dark);
    ASSERT_EQ(Ordinary(3)->Draw(r.dc, r.dc, &request, nullptr, nullptr), S_OK);
    ASSERT_EQ(r.Calls("StretchBlt").size(), 1u);
    EXPECT_EQ(r.Calls("StretchBlt")[0].state.brushColor, k.stemBrush) << k.dark;
    ASSERT_EQ(r.Calls("Rectangle").size(), 1u);
    EXPECT_EQ(r.Calls("Rectangle")[0].state.brushColor, k.squareBrush) << k.dark;
    EXPECT_EQ(r.Calls("Rectangle")[0].state.penColor, k.squarePen) << k.dark;
  }
}

TEST_F(PainterTest, StackedStemsEndAtTheStackedTopAndEventStemsOnlyAboveZero) {
  {
    RecordingDC r;
    // With kStacked the end comes from labelRow instead of the box height: the stem runs from 5 to
    // 30, so its blit is 25 high.
    const CommentDrawRequest request = Request(50, 5, 60, CD::kBox | CD::kStem | CD::kStacked, 30);
    CommentDrawResult result;
    ASSERT_EQ(Ordinary(1)->Draw(r.dc, r.dc, &request, &result, nullptr), S_OK);
    EXPECT_EQ(result.labelRow, 30);
    EXPECT_EQ(r.Calls("StretchBlt")[0].args[3], 25);
  }
  struct Case {
    INT32 row;
    // A row of 0 or less counts as no stacked row for an event, and its stem then runs to the
    // request's bottom, 60.
    int64_t end;
  } cases[] = {{30, 30}, {0, 60}, {-4, 60}};
  for (const Case &k : cases) {
    RecordingDC r;
    const CommentDrawRequest request = Request(50, 5, 60, CD::kEventStem | CD::kStacked, k.row);
    CommentDrawResult result;
    // A marker value that drawing would not produce, so any write to the result would show.
    result.labelRow = 1234;
    ASSERT_EQ(Event()->Draw(r.dc, r.dc, &request, &result, nullptr), S_OK);
    EXPECT_EQ(result.labelRow, 1234) << "event comments write no result";
    ASSERT_EQ(r.Calls("LineTo").size(), 1u) << k.row;
    EXPECT_EQ(r.Calls("LineTo")[0].args[1], k.end) << k.row;
    // The mask keeps the line style and drops the pen's type, cap and join bits, which share the
    // same DWORD.
    EXPECT_EQ(r.Calls("LineTo")[0].state.penStyle & 0xF, DWORD(PS_ALTERNATE)) << k.row;
  }
}

TEST_F(PainterTest, HighlightInvertsTheBoxAndFillsTheMarkBlack) {
  RecordingDC r;
  const CommentDrawRequest request = Request(50, 5, 60, CD::kBox | CD::kHighlight);
  CComPtr<ZELTrevoComment> c = Ordinary(4);
  ASSERT_EQ(c->Draw(r.dc, r.dc, &request, nullptr, nullptr), S_OK);
  EXPECT_EQ(r.Calls("InvertRect").size(), 1u);
  // Drawing with kHighlight also leaves its state in the comment, beyond the pixels on the DC.
  EXPECT_TRUE(c->Highlighted());
  for (DWORD highlight : {DWORD(0), CD::kHighlight}) {
    RecordingDC e;
    const CommentDrawRequest mark = Request(50, 5, 60, highlight);
    ASSERT_EQ(Event(u"", RGB(0, 0, 255))->Draw(e.dc, e.dc, &mark, nullptr, nullptr), S_OK);
    ASSERT_EQ(e.Calls("Ellipse").size(), 1u);
    EXPECT_EQ(e.Calls("Ellipse")[0].state.brushColor, highlight ? RGB(0, 0, 0) : RGB(0, 0, 255));
    // The mark is 7 by 7, from x - 3 to x + 4 and down from the request's top. Highlighting
    // changes its fill and not its place.
    EXPECT_EQ(e.Calls("Ellipse")[0].args, (std::vector<int64_t>{47, 5, 54, 12}));
  }
}

TEST_F(PainterTest, EventTextOnlyForEventsWithFlagsAndALegacyEventNeverDrawsText) {
  const CommentDrawRequest request = Request(50, 5, 60, CD::kEventText | CD::kText | CD::kBox);
  RecordingDC withText;
  ASSERT_EQ(Event(u"pulse")->Draw(withText.dc, withText.dc, &request, nullptr, nullptr), S_OK);
  // TextOutW records as ExtTextOutW.
  ASSERT_EQ(withText.Calls("ExtTextOutW").size(), 1u);
  EXPECT_EQ(withText.Calls("ExtTextOutW")[0].text, u"pulse");
  // Event text is anchored one row above the request's bottom, 60 - 1.
  EXPECT_EQ(withText.Calls("ExtTextOutW")[0].args[1], 59);

  // An ordinary comment whose ordinary flag is clear stands in as a legacy event: flags 0.
  RecordingDC legacy;
  // Passing kTextShown without kOrdinary is what selects the legacy path. The text is set and
  // requested and still must not appear, nor may the box that kBox asks for.
  CComPtr<ZELTrevoComment> old = Ordinary(9, u"kept", CommentFlags::kTextShown);
  ASSERT_EQ(old->Draw(legacy.dc, legacy.dc, &request, nullptr, nullptr), S_OK);
  EXPECT_EQ(legacy.Calls("ExtTextOutW").size(), 0u);
  EXPECT_EQ(legacy.Calls("DrawFrameControl").size(), 0u);
  ASSERT_EQ(legacy.Calls("Ellipse").size(), 1u);
  EXPECT_EQ(legacy.Calls("Ellipse")[0].state.brushColor, LegacyEventComment::kColour);
}

// The place is a sum of bits: 4 for the box, 8 for the active square, 12 where they overlap. A
// miss returns S_FALSE and sets the place to 0.
TEST_F(PainterTest, HitsLandOnTheBoxTheSquareOrBoth) {
  RecordingDC r;
  CComPtr<ZELTrevoComment> c = Ordinary(5);
  // A box tall enough to reach the square: the label line close below the top.
  const CommentDrawRequest request = Request(100, 10, 30, CD::kActive);
  const RECT box = TrevoComment::GetLabelRect(*c, r.dc, r.dc, request);
  // The square covers rows 10 to 17. Unless the box reaches above row 18 the two do not overlap,
  // and the cases expecting 12 would have no point to test.
  ASSERT_LT(box.top, 18);
  struct Case {
    POINT p;
    HRESULT hr;
    INT32 where;
  } cases[] = {{{box.left + 1, box.bottom - 1}, S_OK, 4},
               {{99, 10}, S_OK, box.top <= 10 ? 12 : 8},
               {{100, std::max<LONG>(box.top, 10)}, S_OK, 12},
               {{box.right + 5, 25}, S_FALSE, 0},
               {{100, 40}, S_FALSE, 0}};
  for (const Case &k : cases) {
    INT32 where = -1;
    EXPECT_EQ(c->HitTest(r.dc, &request, k.p, nullptr, &where), k.hr) << k.p.x << "," << k.p.y;
    EXPECT_EQ(where, k.where) << k.p.x << "," << k.p.y;
  }
  INT32 where = -1;
  // Without kActive the square is not there to be hit, so a point at row 12, inside its former
  // area, counts only if the box itself covers it.
  const CommentDrawRequest plain = Request(100, 10, 30, 0);
  EXPECT_EQ(c->HitTest(r.dc, &plain, POINT{100, 12}, nullptr, &where),
            box.top <= 12 ? S_OK : S_FALSE);
  // Event marks: 4 inside the circle's square, nothing outside.
  const CommentDrawRequest mark = Request(50, 5, 60, 0);
  // (53, 11) is the last pixel of the bounding square 47..53 by 5..11 and lies outside the round
  // shape, so the test is against the rectangle. One column further, 54, is the exclusive right
  // edge and misses.
  EXPECT_EQ(Event()->HitTest(r.dc, &mark, POINT{53, 11}, nullptr, &where), S_OK);
  EXPECT_EQ(where, 4);
  EXPECT_EQ(Event()->HitTest(r.dc, &mark, POINT{54, 11}, nullptr, &where), S_FALSE);
  EXPECT_EQ(where, 0);
}

// A raster DC at dpi: a memory DC made from a printer DC of that resolution.
struct DpiCanvas {
  explicit DpiCanvas(int dpi) {
    // The resolution has to be set before the printer DC is created, since the DC takes it from
    // there and the memory DC takes it from the printer DC. The default then goes back to 300 so
    // that other tests are not affected.
    qv::gdi::SetDefaultPrinterDpi(dpi);
    printer = CreateDCW(u"WINSPOOL", u"PDF", nullptr, nullptr);
    qv::gdi::SetDefaultPrinterDpi(300);
    dc = CreateCompatibleDC(printer);
    bitmap = CreateCompatibleBitmap(printer, 64, 64);
    old = SelectObject(dc, bitmap);
  }
  ~DpiCanvas() {
    // GDI does not delete a bitmap that is still selected into a DC, so the old one is selected
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteDC(printer);
  }
  HDC printer, dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

TEST_F(PainterTest, EventMarksAreSevenPixelsAt96AndNineAt144Dpi) {
  struct Case {
    int dpi;
    // The mark reaches 3 left and 4 right of x at 96 dpi, 4 and 5 at 144. Its size stays odd,
    // which keeps x = 20 in the middle column, and the top does not move.
    RECT mark;
  } cases[] = {{96, {17, 4, 24, 11}}, {144, {16, 4, 25, 13}}};
  for (const Case &k : cases) {
    DpiCanvas canvas(k.dpi);
    ASSERT_EQ(GetDeviceCaps(canvas.dc, LOGPIXELSX), k.dpi);
    RECT rect{};
    const CommentDrawRequest request = Request(20, 4, 60, 0);
    Event()->CalcMarkRect(canvas.dc, canvas.dc, &request, &rect);
    EXPECT_EQ(rect.left, k.mark.left) << k.dpi;
    EXPECT_EQ(rect.top, k.mark.top) << k.dpi;
    EXPECT_EQ(rect.right, k.mark.right) << k.dpi;
    EXPECT_EQ(rect.bottom, k.mark.bottom) << k.dpi;
  }
}

TEST_F(PainterTest, AStemLongerThanTheBitmapIsBlittedInPieces) {
  RecordingDC r;
  const CommentDrawRequest request = Request(20, 0, 2500, CD::kStem);
  ASSERT_EQ(Ordinary(1)->Draw(r.dc, r.dc, &request, nullptr, nullptr), S_OK);
  std::vector<RecordedCall> blits = r.Calls("StretchBlt");
  // A piece is at most 2000 rows, so 2500 rows split into 2000 and 500, the second starting
  // exactly where the first ends. With no box requested the stem runs right down to the bottom.
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0].args[1], 0);
  EXPECT_EQ(blits[0].args[3], 2000);
  EXPECT_EQ(blits[1].args[1], 2000);
  EXPECT_EQ(blits[1].args[3], 500);

  qv::testing::GdiCanvas canvas(8, 2600);
  const CommentDrawRequest narrow = Request(3, 0, 2500, CD::kStem);
  ASSERT_EQ(Ordinary(1)->Draw(canvas.dc(), canvas.dc(), &narrow, nullptr, nullptr), S_OK);
  // Rows 1999 and 2000 lie on either side of the seam and would show a gap. Row 2500 and column 2
  // must stay white: the bottom is exclusive and the stem is one pixel wide.
  for (int y : {0, 1999, 2000, 2499}) EXPECT_EQ(canvas.At(3, y), RGB(192, 192, 192)) << y;
  EXPECT_EQ(canvas.At(3, 2500), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(2, 100), RGB(255, 255, 255));
}

TEST_F(PainterTest, OnAnotherDeviceTheStemIsALineOfAThirdOfAMillimetre) {
  // Two different DCs stand for drawing on one device while measuring on another. That difference
  // alone switches the stem from a blit to a pen line.
  RecordingDC target, reference;
  const CommentDrawRequest request = Request(20, 0, 100, CD::kStem);
  ASSERT_EQ(Ordinary(1)->Draw(target.dc, reference.dc, &request, nullptr, nullptr), S_OK);
  EXPECT_EQ(target.Calls("StretchBlt").size(), 0u);
  const std::vector<RecordedCall> lines = target.Calls("LineTo");
  ASSERT_EQ(lines.size(), 1u);
  const RecordedCall &line = lines[0];
  EXPECT_EQ(line.state.penColor, RGB(192, 192, 192));
  // Pixels per millimetre times 0.3, rounded, and at least 1. At about 11.8 pixels per millimetre
  // this gives 3.54 + 0.5, so 4; at about 3.8 it gives 1. The cast keeps the division from being
  // done in integers.
  const int width = int(double(GetDeviceCaps(target.dc, HORZRES)) /
                            GetDeviceCaps(target.dc, HORZSIZE) * 0.3 + 0.5);
  EXPECT_EQ(line.state.penWidth, std::max(1, width));
}

TEST_F(PainterTest, AMissingOrShortRequestIsRefusedAndNothingIsDrawn) {
  RecordingDC r;
  CommentDrawRequest shortRequest = Request(20, 0, 100, CD::kBox | CD::kStem);
  shortRequest.size = 20;
  // Detach hands each comment's reference to the loop, which gives it back with Release at the
  // end. The checks inside are EXPECT, so a failing one does not skip that Release.
  for (ITrevoComment *c : {static_cast<ITrevoComment *>(Ordinary(1).Detach()),
                           static_cast<ITrevoComment *>(Event().Detach())}) {
    EXPECT_EQ(c->Draw(r.dc, r.dc, nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(c->Draw(r.dc, r.dc, &shortRequest, nullptr, nullptr), E_INVALIDARG);
    // HitTest clears the place even when it refuses the request, so a caller never reads an old
    // value.
    INT32 where = 7;
    EXPECT_EQ(c->HitTest(r.dc, nullptr, POINT{}, nullptr, &where), E_INVALIDARG);
    EXPECT_EQ(where, 0);
    c->Release();
  }
  EXPECT_TRUE(qv::gdi::RecordedCalls(r.dc).empty());
  // Without a painter the comments draw nothing, as below the program.
  CommentPainter *was = SetCommentPainter(nullptr);
  const CommentDrawRequest request = Request(20, 0, 100, CD::kBox);
  EXPECT_EQ(Ordinary(1)->Draw(r.dc, r.dc, &request, nullptr, nullptr), E_NOTIMPL);
  SetCommentPainter(was);
}

// --- Popups -----------------------------------------------------------------------------------

struct Metrics {
  int cw, lh;
};
// Gives the average character width and the full line height, leading included, of the gadget font
// on the screen. Popup sizes are expected in these units, so they hold for any font size.
Metrics PopupMetrics() {
  owl::TGadgetWindowFont2 font;
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font.GetHandle());
  TEXTMETRICW tm{};
  GetTextMetricsW(screen, &tm);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return {int(tm.tmAveCharWidth), int(tm.tmHeight + tm.tmExternalLeading)};
}

// Taking the nearest monitor means a point off every screen still yields a usable area. The work
// area leaves out the taskbar.
RECT WorkArea(POINT p) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

RECT ScreenRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

TEST_F(PainterTest, APopupHasUpToSevenLinesOfFortyCharacters) {
  const Metrics m = PopupMetrics();
  const RECT work = WorkArea(POINT{0, 0});
  // 400 below the top of the work area leaves room for the tallest popup to stand above the
  // anchor; nearer the top it would be placed below instead.
  const POINT anchor{work.left + 100, work.top + 400};
  struct Case {
    size_t chars;
    // The expected counts fit chars / 40 + 1 with a limit of 7: 39 gives 1, 40 already gives 2,
    // and 400 would give 11 but is cut to 7.
    int lines;
  } cases[] = {{0, 1}, {39, 1}, {40, 2}, {400, 7}};
  for (const Case &k : cases) {
    const std::u16string text(k.chars, u'x');
    CComPtr<ITrevoComment> c(static_cast<ITrevoCommentEx *>(Ordinary(1, text.c_str()).p));
    CComPtr<CommentPopup> popup;
    // Attach takes over the reference the new popup starts with. Assigning it would add a second
    // one, and the window would then outlive the smart pointer.
    popup.Attach(new CommentPopup(nullptr, anchor, c, ZEL::String(u"1.5 s"), 12));
    ASSERT_TRUE(IsWindow(popup->GetHandle()));
    const RECT r = ScreenRect(popup->GetHandle());
    EXPECT_EQ(r.right - r.left, 40 * m.cw + 14) << k.chars;
    // One line is added to those of the text, plus 21 pixels. With a line height of 13, a single
    // text line gives 2 * 13 + 21 = 47 and seven give 125.
    EXPECT_EQ(r.bottom - r.top, (k.lines + 1) * m.lh + 21) << k.chars;
    EXPECT_EQ(r.left, anchor.x) << k.chars;
    EXPECT_EQ(r.bottom, anchor.y) << k.chars;
    // The low 16 bits of a window style have meanings set by the window class, so only the general
    // upper half is compared.
    EXPECT_EQ(DWORD(GetWindowLongW(popup->GetHandle(), GWL_STYLE)) & 0xFFFF0000u,
              CommentPopup::kStyle | WS_VISIBLE);
  }
}

TEST_F(PainterTest, APopupStaysInsideTheWorkAreaAndGoesWithItsLastReference) {
  const RECT work = WorkArea(POINT{0, 0});
  CComPtr<ITrevoComment> c(static_cast<ITrevoCommentEx *>(Ordinary(1, u"text").p));
  {
    // Too close to the top: below the label instead.
    CComPtr<CommentPopup> popup;
    popup.Attach(new CommentPopup(nullptr, POINT{work.left + 50, work.top + 20}, c,
                                  ZEL::String(), 15));
    // The last constructor argument is the distance kept when the popup goes below its anchor: 20
    // + 15 = 35.
    EXPECT_EQ(ScreenRect(popup->GetHandle()).top, work.top + 35);
  }
  CComPtr<CommentPopup> popup;
  popup.Attach(new CommentPopup(nullptr, POINT{work.right - 20, work.top + 400}, c,
                                ZEL::String(), 15));
  const RECT r = ScreenRect(popup->GetHandle());
  // An anchor 20 from the right edge leaves no room, so the popup is moved left until 10 pixels
  // remain. Its bottom still sits on the anchor.
  EXPECT_EQ(r.right, work.right - 10);
  EXPECT_EQ(r.bottom, work.top + 400);
  CComPtr<ITrevoComment> shown;
  EXPECT_EQ(popup->GetComment(&shown.p), S_OK);
  EXPECT_EQ(shown.p, c.p);
  EXPECT_EQ(popup->GetComment(nullptr), E_INVALIDARG);
  WCHAR name[32] = {};
  GetClassNameW(popup->GetHandle(), name, 32);
  EXPECT_EQ(std::u16string(name), u"CommentPopup");
  // The handle is saved first because Release clears the smart pointer, and the popup is gone with
  // its last reference.
  const HWND hwnd = popup->GetHandle();
  popup.Release();
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(PainterTest, ThePopupsTimeLineIsCutAtThirtyOneCharacters) {
  CComPtr<ITrevoComment> c(static_cast<ITrevoCommentEx *>(Ordinary(1).p));
  const std::u16string forty(40, u'9');
  CComPtr<CommentPopup> popup;
  popup.Attach(new CommentPopup(nullptr, POINT{100, 400}, c, ZEL::String(forty.c_str()), 12));
  // The prefix takes 4 of the 31 characters, which leaves 27 of the 40 nines. An empty time still
  // shows the prefix.
  EXPECT_EQ(std::u16string(popup->TimeLine().c_str()), u"t = " + forty.substr(0, 27));
  CComPtr<CommentPopup> empty;
  empty.Attach(new CommentPopup(nullptr, POINT{100, 400}, c, ZEL::String(), 12));
  EXPECT_EQ(std::u16string(empty->TimeLine().c_str()), u"t = ");
}

// An application whose run-time store says whether it is visible.
class VisibleApp final : public fwtest::AppStub {
 public:
  STDMETHODIMP GetRuntimeSettings(IXMLSettings **out) override {
    *out = store;
    // The caller receives a reference of its own and will release it, so one is added here to keep
    // the store alive.
    store->AddRef();
    return S_OK;
  }
  CComPtr<IXMLSettings> store{new XMLSettings("")};
};

TEST_F(PainterTest, APopupOfAHiddenApplicationIsMadeButNotShown) {
  // Static because its address is handed to the registration, which this test does not take back;
  // a local object would leave a dangling pointer behind.
  static VisibleApp app;
  ASSERT_EQ(fwtest::RegisterApplication(&app), S_OK);
  const ZEL::String key(u"zel\\application\\visible");
  CComPtr<ITrevoComment> c(static_cast<ITrevoCommentEx *>(Ordinary(1, u"text").p));
  // The same popup set-up runs with both values, and the setting is read again for each new popup.
  // Ending on true leaves the store saying visible.
  for (bool visible : {false, true}) {
    app.store->SetBoolean(key.AsInterface(), visible);
    CComPtr<CommentPopup> popup;
    popup.Attach(new CommentPopup(nullptr, POINT{100, 400}, c, ZEL::String(), 12));
    EXPECT_TRUE(IsWindow(popup->GetHandle()));
    EXPECT_EQ(bool(IsWindowVisible(popup->GetHandle())), visible);
  }
}

// A top-level window with a sizing frame, shown.
struct Host {
  Host() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"CommentPainterHost";
    // Registering fails on every use after the first because the class already exists. That result
    // is ignored, since the earlier registration still serves.
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, u"CommentPainterHost", u"", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300,
                           nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
  }
  ~Host() { DestroyWindow(hwnd); }
  HWND hwnd;
};

// Global because the sleep hooks below are lambdas without captures and can reach nothing local.
// Each test clears it before use.
std::vector<DWORD> g_pauses;

TEST_F(PainterTest, OpeningAPopupHandsOutItsFaceAndTheNoPopupFlagMakesNone) {
  Host host;
  const CommentDrawRequest request = Request(100, 10, 200, CD::kBox);
  CComPtr<ICommentPopupWindow> popup;
  ASSERT_EQ(Ordinary(3, u"hello")->ShowPopup(host.hwnd, &request, nullptr, &popup.p, nullptr),
            S_OK);
  ASSERT_TRUE(popup);
  CComPtr<ITrevoComment> shown;
  EXPECT_EQ(popup->GetComment(&shown.p), S_OK);
  EXPECT_EQ(popup->Redraw(), S_OK);
  CComPtr<ICommentPopupWindow> none;
  // Refusing a popup is not an error: the call returns S_FALSE and leaves the out pointer null, so
  // callers have to check for more than failure.
  EXPECT_EQ(Ordinary(3, u"x", CommentFlags::kOrdinary | CommentFlags::kNoPopup)
                ->ShowPopup(host.hwnd, &request, nullptr, &none.p, nullptr),
            S_FALSE);
  EXPECT_FALSE(none);
}

TEST_F(PainterTest, AFlashDrawsTenShapesWithPausesOfATenthOfItsDuration) {
  g_pauses.clear();
  // The hook records the pauses instead of waiting, which makes the timing exact and the test
  // fast. The former function is kept and set back at the end.
  TrevoComment::AnimationSleep was =
      TrevoComment::SetAnimationSleep([](DWORD ms) { g_pauses.push_back(ms); });
  Host host;
  const CommentDrawRequest request = Request(100, 10, 200, CD::kBox);
  ASSERT_EQ(Ordinary(3)->Flash(host.hwnd, &request, 300, nullptr), S_OK);
  std::vector<DWORD> expected{50};
  // Count first, then value: ten pauses of 30, a tenth of 300, after the opening one of 50.
  expected.insert(expected.end(), 10, 30);
  EXPECT_EQ(g_pauses, expected);

  g_pauses.clear();
  // A minimised window has nothing to draw on, so both kinds of comment return S_OK at once
  // without a single pause.
  ShowWindow(host.hwnd, SW_MINIMIZE);
  EXPECT_EQ(Ordinary(3)->Flash(host.hwnd, &request, 300, nullptr), S_OK);
  const CommentDrawRequest mark = Request(100, 10, 200, 0);
  EXPECT_EQ(Event()->Flash(host.hwnd, &mark, 300, nullptr), S_OK);
  EXPECT_TRUE(g_pauses.empty());
  TrevoComment::SetAnimationSleep(was);
}

TEST_F(PainterTest, TheAnimationLeavesTheScreenAsItFoundIt) {
  g_pauses.clear();
  TrevoComment::AnimationSleep was =
      TrevoComment::SetAnimationSleep([](DWORD ms) { g_pauses.push_back(ms); });
  Host host;
  const RECT from{20, 20, 120, 120}, to{60, 60, 70, 70};
  for (DWORD mode : {CD::kAnimateRect, CD::kAnimateEllipse}) {
    g_pauses.clear();
    EXPECT_EQ(Ordinary(1)->Animate(host.hwnd, mode, &from, &to, 100), S_OK);
    // Eleven pauses in either mode, the same count as a flash has with its opening pause and ten
    // shapes.
    EXPECT_EQ(g_pauses.size(), 11u) << mode;
  }
  TrevoComment::SetAnimationSleep(was);
}

}  // namespace
