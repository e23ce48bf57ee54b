// A channel's comments drawn by the views' overlay through the painter, at 96 and 144 dpi,
// and an open popup, against reference images. QV_UPDATE_REFERENCES=1 writes the references
// instead (check them by eye).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/comments/commentpainter.h"
#include "analysis/comments/commentpopup.h"
#include "data/settings/displayinfo.h"
#include "platform/gdi/image.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/win/win.h"
#include "views/drawing/commentsoverlay.h"
#include "views/drawing/viewpos.h"
#include "views/testing/recording_fixture.h"

namespace {

using drawtest::Flat;

std::string Compare(const qv::testing::GdiCanvas &canvas, const std::string &name) {
  return qv::testing::CompareCanvasWithReference(
      canvas, std::string(QV_ANALYSIS_comments_DATA) + "/" + name + ".png", "qv-comments-" + name);
}

// A raster DC at dpi (a memory DC made from a printer DC of that resolution) over a bitmap of
// w by h, white.
struct DpiSurface {
  DpiSurface(int dpi, int w, int h) : w(w), h(h) {
    qv::gdi::SetDefaultPrinterDpi(dpi);
    printer = CreateDCW(u"WINSPOOL", u"PDF", nullptr, nullptr);
    qv::gdi::SetDefaultPrinterDpi(300);
    dc = CreateCompatibleDC(printer);
    bitmap = CreateCompatibleBitmap(printer, w, h);  // a memory DC's own would be monochrome
    old = SelectObject(dc, bitmap);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~DpiSurface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteDC(printer);
  }
  int w, h;
  HDC printer, dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

CComPtr<ITrevoComment> Ordinary(INT32 number, INT32 channel, LONG tick, const char16_t *text,
                                DWORD extra = 0) {
  auto *c = new ZELTrevoComment(ZEL::String(text), channel, ULONGLONG(DWORD(tick)) << 32, 0,
                                CommentFlags::kOrdinary | extra);
  c->SetNumber(number);
  return CComPtr<ITrevoComment>(static_cast<ITrevoCommentEx *>(c));
}

// Channel 0 of one record of 1000 ticks: a comment with its text, a second one close enough
// to stack on it, the active comment, one on all channels (a stem alone), a wide number and an
// event marker.
void DrawChannel(HDC dc, int width, int height) {
  TrevoComment::InstallCommentPainter();
  drawtest::Recording rec({{{Flat(1000)}}});
  TrevoDraw::FloatingViewPos vp(rec.data, dc);
  ASSERT_EQ(vp.SetRange({0, 0}, {0, 999}, false), S_OK);
  ASSERT_EQ(vp.SetTicksPerPixel(1000.0 / (width - 20)), S_OK);
  CComPtr<ITrevoComment> active =
      Ordinary(3, 0, 450, u"", CommentFlags::kActiveMark);
  const std::vector<CComPtr<ITrevoComment>> comments = {
      Ordinary(1, 0, 150, u"Baseline", CommentFlags::kTextShown), Ordinary(2, 0, 160, u""),
      active, Ordinary(4, -1, 550, u""), Ordinary(12345, 0, 650, u"")};
  for (const CComPtr<ITrevoComment> &c : comments) rec.data->BlockAt(0)->AddComment(c);
  CComPtr<ITrevoComment> event(static_cast<ITrevoCommentEx *>(new Trevo::EventCommentStd(
      ZEL::String(u"mark"), 0, ULONGLONG(850) << 32, 0, 1, RGB(220, 40, 40))));
  rec.data->BlockAt(0)->AddComment(event);
  TrevoDisplayInfo settings{8};
  settings.commentFlags = 0xE0000000u;  // comments, their lines and their text labels
  TrevoDraw::ChannelCommentsOverlay overlay(&vp, rec.data, &settings, 0);
  overlay.SetBounds({10, 8, width - 10, height - 8});
  overlay.currentComment = active;
  ASSERT_EQ(overlay.DrawWithFlags(dc, nullptr, 0), S_OK);
}

TEST(CommentScreenshot, AChannelsCommentsAt96Dpi) {
  qv::testing::GdiCanvas canvas(420, 140);
  DrawChannel(canvas.dc(), canvas.width(), canvas.height());
  EXPECT_EQ(Compare(canvas, "channel96"), "");
}

TEST(CommentScreenshot, AChannelsCommentsAt144Dpi) {
  DpiSurface surface(144, 630, 210);
  ASSERT_EQ(GetDeviceCaps(surface.dc, LOGPIXELSX), 144);
  DrawChannel(surface.dc, surface.w, surface.h);
  qv::testing::GdiCanvas canvas(surface.w, surface.h);
  BitBlt(canvas.dc(), 0, 0, surface.w, surface.h, surface.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(Compare(canvas, "channel144"), "");
}

TEST(CommentScreenshot, AnOpenPopup) {
  TrevoComment::InstallCommentPainter();
  CComPtr<ITrevoComment> c = Ordinary(
      7, 0, 0, u"Deep breath held for ten seconds, then released slowly while recording.");
  CComPtr<TrevoComment::CommentPopup> popup;
  popup.Attach(new TrevoComment::CommentPopup(nullptr, POINT{200, 300}, c,
                                              ZEL::String(u"6.000 s"), 14));
  const HWND hwnd = popup->GetHandle();
  ASSERT_TRUE(IsWindow(hwnd));
  RECT r{};
  GetWindowRect(hwnd, &r);
  qv::testing::GdiCanvas canvas(r.right - r.left, r.bottom - r.top);
  popup->Redraw();
  HDC window = GetWindowDC(hwnd);
  ASSERT_TRUE(window);
  BitBlt(canvas.dc(), 0, 0, canvas.width(), canvas.height(), window, 0, 0, SRCCOPY);
  ReleaseDC(hwnd, window);
  EXPECT_EQ(Compare(canvas, "popup"), "");
}

}  // namespace
