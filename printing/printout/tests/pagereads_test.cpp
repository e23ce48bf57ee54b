// A page over a long span reads every sample of its channels once, and its metafile stays the
// size of the page however many samples the span holds.
#include <gtest/gtest.h>

#include "data/settings/displayinfo.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/recording.h"
#include "printing/printout/channelpagetp.h"
#include "views/testing/recording_fixture.h"

namespace {

using TrevoLib::ChannelsDisplayInfo;
using TrevoLib::PageHeaderInfo;
using TrevoLib::RecordSpanLayout;
using TrevoLib::TrevoPageTP;

// Passes a float enumerator's values on, counting them.
class CountingEnum final : public qv::RefCounted<ATL::CComSingleThreadModel, qv::DeleteAtZero<1>,
                                                 IEnumFloatEx> {
 public:
  CountingEnum(IEnumFloatEx *inner, ULONGLONG &count) : m_inner(inner), m_count(count) {}
  ~CountingEnum() override { m_inner->Release(); }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IEnumFloatEx>(this, iid, out);
  }
  STDMETHODIMP Clone(IEnumExBase **) override { return E_NOTIMPL; }
  STDMETHODIMP Skip(LONG n, LONG *skipped) override { return m_inner->Skip(n, skipped); }
  STDMETHODIMP GetPosition(LONG *p) override { return m_inner->GetPosition(p); }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override { return m_inner->HasData(has); }
  STDMETHODIMP GetRate(EnumRate *rate) override { return m_inner->GetRate(rate); }
  STDMETHODIMP Next(ULONG n, float *values, ULONG *got) override {
    ULONG delivered = 0;
    const HRESULT hr = m_inner->Next(n, values, &delivered);
    m_count += delivered;
    if (got) *got = delivered;
    return hr;
  }

 private:
  IEnumFloatEx *m_inner;
  ULONGLONG &m_count;
};

// The recording, its float enumerators counted.
class CountedData final : public ZELData::TrevoMemData {
 public:
  STDMETHODIMP MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                             const double *scaling, IEnumFloatEx **out) override {
    IEnumFloatEx *inner = nullptr;
    const HRESULT hr = TrevoMemData::MakeFloatEnum(kind, channel, start, endTick, scaling, &inner);
    if (FAILED(hr) || !inner) return hr;
    *out = new CountingEnum(inner, read);
    return hr;
  }
  ULONGLONG read = 0;
};

// A saw tooth of a minute's period.
std::vector<float> Saw(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(i % 600) / 60.0f - 5.0f;
  return v;
}

// Four hours at 10 Hz in one record (a channel's every sample is read once), or one hour.
struct LongPage {
  explicit LongPage(size_t samples)
      : data(new CountedData()), rec({{{Saw(samples)}, false, 100000}}, data) {
    (*channels.shown)[0] = 1;
    (*channels.heights)[0] = 1;
    (*channels.ranges)[0] = {10.0, -10.0};
    settings.graticuleShown = false;
    n = samples;
  }
  void Draw(HDC dc, const RECT &rect) {
    RecordSpanLayout layout(data, {0, 0}, {0, LONG(n)}, dc);
    TrevoPageTP page(&layout, channels, &header, &settings);
    page.SetBounds(rect);
    page.Layout(dc);
    ASSERT_TRUE(layout.FitToWidth(int(page.FirstDataWidth())));
    page.SetDrawFromX(0);
    owl::TDC tdc(dc);
    page.Draw(tdc, 0);
  }
  CountedData *data;
  drawtest::Recording rec;
  ChannelsDisplayInfo channels{1};
  TrevoDisplayInfo settings{8};
  PageHeaderInfo header;
  size_t n = 0;
};

TEST(PageReads, EverySampleOfAFourHourSpanOnce) {
  constexpr size_t kFourHours = 4 * 3600 * 10;
  LongPage page(kFourHours);
  HDC dc = qv::gdi::CreateRecordingDC(2400, 1600, 300, 300, DT_RASPRINTER);
  page.Draw(dc, RECT{0, 0, 2400, 1600});
  EXPECT_EQ(page.data->read, kFourHours);
  DeleteDC(dc);
}

TEST(PageReads, TheMetafileDoesNotGrowWithTheSampleCount) {
  size_t sizes[2] = {};
  const size_t counts[2] = {3600 * 10, 4 * 3600 * 10};
  for (int i = 0; i < 2; ++i) {
    LongPage page(counts[i]);
    HDC reference = qv::gdi::CreateRecordingDC(2400, 1600, 300, 300, DT_RASPRINTER);
    const RECT frame{0, 0, 20320, 13546};
    HDC dc = CreateEnhMetaFileW(reference, nullptr, &frame, nullptr);
    ASSERT_NE(dc, nullptr);
    page.Draw(dc, RECT{0, 0, 2400, 1600});
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    ASSERT_NE(emf, nullptr);
    sizes[i] = GetEnhMetaFileBits(emf, 0, nullptr);
    DeleteEnhMetaFile(emf);
    DeleteDC(reference);
  }
  ASSERT_GT(sizes[0], 0u);
  // Four times the samples: about the same page (one stroke a pixel column).
  EXPECT_LT(double(sizes[1]), 1.25 * double(sizes[0])) << sizes[0] << " " << sizes[1];
}

}  // namespace
