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

using datatesting::Wave;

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
  return qv::testing::CompareCanvasWithReference(
      canvas, std::string(QV_PRINTING_printout_DATA) + "/" + name + ".png", "qv-printing-" + name,
      slack);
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
