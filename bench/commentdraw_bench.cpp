// 10,000 comments of one channel drawn by the views' overlay through the comments' painter
// (number boxes and stems) against a plain loop that makes the same GDI calls itself for the
// same places (target: ratio within 1.5).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "analysis/comments/commentpainter.h"
#include "bench/paired.h"
#include "data/recording/trevomemdata.h"
#include "data/settings/displayinfo.h"
#include "data/testing/recording_builder.h"
#include "platform/win/win.h"
#include "views/drawing/commentsoverlay.h"
#include "views/drawing/viewpos.h"

namespace {

// Draws the same numbered comments twice onto one memory bitmap, first through the overlay and its
// painter, then with direct GDI calls. Scene holds the canvas, a flat one-channel recording with
// evenly spaced comments, and the view position that maps ticks to pixels. The loop works out its
// own places from the comment's index, using the same 1180-pixel width as the view. The check
// reads a pixel back from the shared canvas.
constexpr int kComments = 10000;
constexpr int kTicks = 100000;
constexpr int kWidth = 1200, kHeight = 120;
constexpr DWORD kStemRop = 0x00B8074A;

// A white memory DC over a bitmap like the screen's.
struct Canvas {
  Canvas() {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and would yield
    // another one.
    bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
  }
  ~Canvas() {
    // A bitmap cannot be deleted while it is selected, so the DC gets its first one back.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

struct Scene {
  Scene() : data(new ZELData::TrevoMemData()), vp(data, canvas.dc) {
    TrevoComment::InstallCommentPainter();
    datatesting::RecordingBuilder builder;
    datatesting::RecordShape record;
    record.channels = {{std::vector<float>(kTicks, 0.0f)}};
    record.tickInterval = ZELData::Rational(1000, 1000000);
    builder.Add(std::move(record));
    builder.AddTo(data);
    vp.SetRange({0, 0}, {0, kTicks - 1}, false);
    // 100,000 ticks over 1180 pixels is about 84.7 ticks a pixel, which fits the recording to the
    // bounds used for drawing.
    vp.SetTicksPerPixel(double(kTicks) / (kWidth - 20));
    for (int i = 0; i < kComments; ++i) {
      // Comments stand 10 ticks apart, with the tick in the upper 32 bits: comment 5 sits at tick
      // 50.
      auto *c = new ZELTrevoComment(ZEL::String(), 0,
                                    ULONGLONG(DWORD(i * (kTicks / kComments))) << 32, 0,
                                    CommentFlags::kOrdinary);
      c->SetNumber(i + 1);
      CComPtr<ITrevoComment> held(static_cast<ITrevoCommentEx *>(c));
      data->BlockAt(0)->AddComment(held);
    }
    settings.commentFlags = 0xC0000000u;  // comments and their lines
  }
  ~Scene() { data->Release(); }
  // Declared in this order because the view position is constructed from the recording and the
  // canvas's DC.
  Canvas canvas;
  ZELData::TrevoMemData *data;
  TrevoDraw::FloatingViewPos vp;
  TrevoDisplayInfo settings{1};
};

void BM_CommentsThroughTheOverlay(benchmark::State &state) {
  Scene scene;
  HDC dc = scene.canvas.dc;
  HDC stem = CreateCompatibleDC(nullptr);
  // One pixel wide and taller than the canvas, so a single blit can supply a stem of whatever
  // length is needed.
  HBITMAP column = CreateBitmap(1, 2000, 1, 1, nullptr);
  SelectObject(stem, column);
  PatBlt(stem, 0, 0, 1, 2000, BLACKNESS);
  const RECT bounds{10, 8, kWidth - 10, kHeight - 8};
  const TrevoComment::DPI_FONT &fonts = TrevoComment::GetDPIFonts(dc, 96);
  // The number texts are made ahead, which keeps their formatting out of the loop's time.
  std::vector<std::u16string> numbers(kComments);
  for (int i = 0; i < kComments; ++i) {
    const std::string s = std::to_string(i + 1);
    numbers[i].assign(s.begin(), s.end());
  }
  int drawn = 0;
  qvbench::Paired(
      state,
      [&] {
        TrevoDraw::ChannelCommentsOverlay overlay(&scene.vp, scene.data, &scene.settings, 0);
        overlay.SetBounds(bounds);
        overlay.DrawWithFlags(dc, nullptr, 0);
      },
      [&] {
        // The same calls for each comment: measure, frame, number, stem.
        drawn = 0;
        for (int i = 0; i < kComments; ++i) {
          // Comment 5000 lands at 10 + 590 = 600. Between eight and nine comments share each pixel
          // column, so most boxes overlap.
          const int x = bounds.left + int(double(i) * (kWidth - 20) / kComments);
          HGDIOBJ oldFont = SelectObject(dc, fonts.horizontal);
          const UINT oldAlign = SetTextAlign(dc, TA_CENTER);
          // Numbers below three digits are measured as 999, so their boxes do not get narrower
          // than that.
          const std::u16string &text = numbers[i].size() < 3 ? u"999" : numbers[i];
          SIZE size{};
          GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
          size.cx += 6;
          // Centred on x: a width of 25 runs from x - 12 to x + 13.
          RECT face{x - size.cx / 2, bounds.bottom - 1 - size.cy, x - size.cx / 2 + size.cx,
                    bounds.bottom - 1};
          // The adjust flag shrinks the rectangle to the button's inside, so the number below is
          // clipped within the frame.
          DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | DFCS_FLAT);
          ExtTextOutW(dc, x + 1, face.top, ETO_CLIPPED | ETO_OPAQUE, &face, numbers[i].c_str(),
                      UINT(numbers[i].size()), nullptr);
          SelectObject(dc, oldFont);
          SetTextAlign(dc, oldAlign);
          HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
          // With a box 16 high the stem covers 112 - 16 - 8 = 88 rows, from 8 to 95, and so
          // reaches the box's top row.
          BitBlt(dc, x, bounds.top, 1, bounds.bottom - size.cy - bounds.top, stem, 0, 0, kStemRop);
          SelectObject(dc, oldBrush);
          ++drawn;
        }
      },
      [&]() -> const char * {
        if (drawn != kComments) return "the loop drew too few";
        // A stem's grey below the top of the channel.
        return GetPixel(dc, bounds.left, bounds.top + 2) == RGB(192, 192, 192)
                   ? nullptr
                   : "no stem drawn";
      });
  // The DC goes first, so the bitmap is no longer selected when it is deleted.
  DeleteDC(stem);
  DeleteObject(column);
}
BENCHMARK(BM_CommentsThroughTheOverlay)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
