// A printed page (two records with a unit change between them, three channels, comment marks)
// drawn at 300 and at 96 dpi against reference images, and the same page recorded as an
// enhanced metafile and played back. QV_UPDATE_REFERENCES=1 writes the references instead
// (check them by eye).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "data/settings/displayinfo.h"
#include "data/testing/recording_builder.h"
#include "platform/gdi/image.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/recording.h"
#include "platform/testing/gdi_canvas.h"
#include "printing/printout/channelpagetp.h"

namespace {

using TrevoLib::ChannelsDisplayInfo;
using TrevoLib::PageHeaderInfo;
using TrevoLib::RecordSpanLayout;
using TrevoLib::TrevoPageTP;

// A comment that draws its stem from the request's top to its bottom.
class StemComment final : public EventCommentBase {
 public:
  StemComment(INT32 channel, LONG block, LONG tick)
      : EventCommentBase(ZEL::String(), channel, (ULONGLONG(DWORD(tick)) << 32) | DWORD(block), 0,
                         CommentFlags::kOrdinary, 0) {}
  STDMETHODIMP Draw(HDC dc, HDC, const CommentDrawRequest *r, CommentDrawResult *result,
                    void *) override {
    MoveToEx(dc, r->x, r->top, nullptr);
    LineTo(dc, r->x, r->bottom);
    result->labelRow = r->x;
    result->labelRight = r->x;
    return S_OK;
  }
  STDMETHODIMP CloneInto(IAllChan *, INT32, ITrevoComment **) override { return E_NOTIMPL; }
  STDMETHODIMP GetEventClass(DWORD *c) override {
    *c = 0;
    return S_OK;
  }
  STDMETHODIMP GetEventInfo(DWORD *, COLORREF *, DWORD *) override { return S_OK; }
};

std::vector<float> Wave(size_t n, double period, double amplitude, double phase) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = float(amplitude * std::sin(2 * M_PI * double(i) / period + phase));
  return v;
}

struct GoldenPage {
  GoldenPage() : data(new ZELData::TrevoMemData()) {
    datatesting::RecordingBuilder builder;
    for (int r = 0; r < 2; ++r) {
      datatesting::RecordShape record;
      for (int c = 0; c < 3; ++c)
        record.channels.push_back({Wave(r ? 1500 : 2500, 400 + 150 * c, 6 - c, r + c)});
      record.channelSet = r == 1;  // channel 0's units change at record 1
      builder.Add(std::move(record));
    }
    builder.AddTo(data);
    comments[0] = new StemComment(0, 0, 800);
    comments[1] = new StemComment(-1, 1, 500);
    data->BlockAt(0)->AddComment(comments[0]);
    data->BlockAt(1)->AddComment(comments[1]);
    settings.commentFlags = 0xC0000000;  // comments and comment lines
    for (UINT c = 0; c < 3; ++c)
      settings.ChannelInfoForWrite(c).colour = c == 0 ? RGB(160, 0, 0) : c == 1 ? RGB(0, 0, 160)
                                                                                 : RGB(0, 120, 0);
    for (int c = 0; c < 3; ++c) {
      (*channels.shown)[size_t(c)] = 1;
      (*channels.heights)[size_t(c)] = c == 0 ? 0.5f : 0.25f;
      (*channels.ranges)[size_t(c)] = {8.0, -8.0};
    }
    header.title = ZEL::String(u"Golden page");
    header.showTitle = true;
  }
  ~GoldenPage() { data->Release(); }
  // The page over rect on dc.
  void Draw(HDC dc, const RECT &rect) {
    RecordSpanLayout layout(data, {0, 0}, {1, 1499}, dc);
    TrevoPageTP page(&layout, channels, &header, &settings, data);
    page.SetBounds(rect);
    page.Layout(dc);
    layout.FitToWidth(int(page.FirstDataWidth()));
    page.SetDrawFromX(0);
    owl::TDC tdc(dc);
    page.Draw(tdc, 0);
  }
  ZELData::TrevoMemData *data;
  CComPtr<ITrevoComment> comments[2];
  TrevoDisplayInfo settings{8};
  ChannelsDisplayInfo channels{3};
  PageHeaderInfo header;
};

// slack: how many pixels a pixel may lie off its match (a played-back metafile is rescaled
// from its frame in whole hundredths of a millimetre).
std::string Compare(const qv::testing::GdiCanvas &canvas, const std::string &name, int slack = 0) {
  const std::string ref = std::string(QV_PRINTING_printout_DATA) + "/" + name + ".png";
  if (const char *u = std::getenv("QV_UPDATE_REFERENCES"); u && *u == '1') {
    std::filesystem::create_directories(QV_PRINTING_printout_DATA);
    return canvas.SavePng(ref) ? "" : "cannot write " + ref;
  }
  const std::string actual =
      (std::filesystem::temp_directory_path() / ("qv-printing-" + name + ".png")).string();
  if (!canvas.SavePng(actual)) return "cannot save the canvas";
  std::vector<uint8_t> a, b;
  if (!qv::gdi::ReadFileBytes(ref, b)) return "no reference image " + ref;
  if (!qv::gdi::ReadFileBytes(actual, a)) return "cannot read " + actual;
  std::vector<uint32_t> pa, pb;
  int wa, ha, wb, hb;
  if (!qv::gdi::DecodeImage(a.data(), a.size(), pa, wa, ha) ||
      !qv::gdi::DecodeImage(b.data(), b.size(), pb, wb, hb))
    return "undecodable image";
  if (wa != wb || ha != hb) return "sizes differ; see " + actual;
  // Text edges may differ by a shade between font renderer versions; shapes may not.
  auto close = [](uint32_t p, uint32_t q) {
    int worst = 0;
    for (int s = 0; s < 24; s += 8)
      worst = std::max(worst, std::abs(int((p >> s) & 0xFF) - int((q >> s) & 0xFF)));
    return worst <= 24;
  };
  // Each pixel of either image has a close one within slack in the other.
  auto matched = [&](const std::vector<uint32_t> &from, const std::vector<uint32_t> &in, int x,
                     int y) {
    for (int dy = -slack; dy <= slack; ++dy)
      for (int dx = -slack; dx <= slack; ++dx) {
        const int u = x + dx, v = y + dy;
        if (u >= 0 && v >= 0 && u < wa && v < ha &&
            close(from[size_t(y) * size_t(wa) + size_t(x)], in[size_t(v) * size_t(wa) + size_t(u)]))
          return true;
      }
    return false;
  };
  size_t off = 0;
  for (int y = 0; y < ha; ++y)
    for (int x = 0; x < wa; ++x) off += !matched(pa, pb, x, y) || !matched(pb, pa, x, y);
  if (off > pa.size() / 500) return std::to_string(off) + " pixels differ; see " + actual;
  return "";
}

TEST(PageGolden, ThreeChannelsTwoRecordsAt300And96Dpi) {
  for (int dpi : {300, 96}) {
    const int w = dpi * 8, h = dpi * 5;  // 8 by 5 inches
    HDC like = qv::gdi::CreateRecordingDC(w, h, dpi, dpi, dpi == 96 ? DT_RASDISPLAY : DT_RASPRINTER);
    qv::testing::GdiCanvas canvas(w, h, RGB(255, 255, 255), like);
    ASSERT_EQ(GetDeviceCaps(canvas.dc(), LOGPIXELSX), dpi);
    GoldenPage page;
    page.Draw(canvas.dc(), RECT{0, 0, w, h});
    EXPECT_EQ(Compare(canvas, "page-" + std::to_string(dpi) + "dpi"), "");
    DeleteDC(like);
  }
}

TEST(PageGolden, TheSamePageRecordedAsAMetafileAndPlayedBack) {
  if (const char *u = std::getenv("QV_UPDATE_REFERENCES"); u && *u == '1')
    GTEST_SKIP() << "compares against the page drawn straight";
  const int dpi = 96, w = dpi * 8, h = dpi * 5;
  HDC reference = qv::gdi::CreateRecordingDC(w, h, dpi, dpi);
  const RECT frame{0, 0, 8 * 2540, 5 * 2540};
  HDC recording = CreateEnhMetaFileW(reference, nullptr, &frame, nullptr);
  ASSERT_NE(recording, nullptr);
  GoldenPage page;
  page.Draw(recording, RECT{0, 0, w, h});
  HENHMETAFILE emf = CloseEnhMetaFile(recording);
  ASSERT_NE(emf, nullptr);
  qv::testing::GdiCanvas canvas(w, h, RGB(255, 255, 255), reference);
  const RECT target{0, 0, w, h};
  ASSERT_TRUE(PlayEnhMetaFile(canvas.dc(), emf, &target));
  DeleteEnhMetaFile(emf);
  // Played back, it matches the page drawn straight at 96 dpi.
  EXPECT_EQ(Compare(canvas, "page-96dpi", 2), "");
  DeleteDC(reference);
}

}  // namespace
