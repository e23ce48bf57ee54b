/*
 * Fills one block of a page channel with the running mean of the page's accepted sub-pages.
 * FillPageSamples works out, for each accepted sub-page, how many places lie before its data, in
 * it and after it, and hands the three runs in that order to AccumulateSubPage. The output buffer
 * itself carries the mean from one sub-page to the next, so k must count up from 0, where the old
 * contents are overwritten. A gap written by one sub-page is NaN and stays NaN through the later
 * ones.
 */
#include "data/pages/pagefill.h"

#include <algorithm>
#include <cmath>

namespace ZELData {

namespace {

constexpr ULONG kChunk = 512;

void Gap(double *out, LONG n) { std::fill(out, out + n, GapValue()); }

// Places that are NaN stay so; others take the mean of k earlier values and v.
void Mean(double *out, const float *v, ULONG n, double a, double b) {
  for (ULONG i = 0; i < n; ++i) {
    const double place = out[i];
    out[i] = std::isnan(place) ? place : double(v[i]) * a + place * b;
  }
}

}  // namespace

// Limiting both ends makes a block past the end empty, not inverted. With firstBlock 500,
// blockSamples 16000 and count 20000, block 2 starts at 16500 and its end drops from 32500 to
// 20000.
BlockSpan BlockRange(LONG index, LONG firstBlock, LONG blockSamples, LONGLONG count) {
  LONGLONG first = 0, end = firstBlock;
  if (index > 0) {
    first = firstBlock + LONGLONG(index - 1) * blockSamples;
    end = first + blockSamples;
  }
  return {std::min(first, std::max<LONGLONG>(count, 0)),
          std::min(end, std::max<LONGLONG>(count, 0))};
}

// Inverse of BlockRange: with firstBlock 500 and blockSamples 16000, sample 16500 gives 1 + 16000
// / 16000 = 2.
LONG BlockForSample(LONGLONG sample, LONG firstBlock, LONG blockSamples) {
  if (sample < firstBlock || blockSamples <= 0) return 0;
  return LONG(1 + (sample - firstBlock) / blockSamples);
}

HRESULT AccumulateSubPage(LONG k, LONG count, IEnumFloatEx *values, double *out, LONG *written) {
  if (written) *written = 0;
  if (!out || count < 0) return E_FAIL;
  if (!values) {
    Gap(out, count);
    if (written) *written = count;
    return S_OK;
  }
  // For k = 2 the new value weighs 1/3 and the mean so far 2/3, so a place of 3 and a value of 6
  // give 4.
  const double a = 1.0 / (double(k) + 1.0);
  const double b = double(k) / (double(k) + 1.0);
  float chunk[kChunk];
  LONG done = 0;
  HRESULT status = S_OK;
  while (done < count) {
    ULONG got = 0;
    status = values->Next(std::min<ULONG>(kChunk, ULONG(count - done)), chunk, &got);
    got = std::min<ULONG>(got, ULONG(count - done));
    if (k == 0) {
      std::copy(chunk, chunk + got, out + done);
    } else {
      Mean(out + done, chunk, got, a, b);
    }
    done += LONG(got);
    // A call that delivers nothing must end the loop too, or it would never finish.
    if (got == 0 || FAILED(status) || status == S_FALSE) break;
  }
  if (done < count && status == S_FALSE) {
    Gap(out + done, count - done);
    done = count;
  }
  if (written) *written = done;
  return S_OK;
}

}  // namespace ZELData

#include "platform/base/saturate.h"
#include "data/enums/rateenums.h"
#include "data/pages/pageinfo.h"

namespace ZELData {

namespace {

// A count of samples from a double: NaN is 0, the rest limited to [0, cap].
LONGLONG Samples(double v, double cap = kMaxTicks) {
  if (!(v > 0)) return 0;
  return LONGLONG(std::min(v, cap));
}

struct Released {
  IEnumFloatEx *p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

}  // namespace

HRESULT FillPageSamples(const PageInfo &page, PageFillSource *source, double g, LONG f0, LONG n,
                        double *out, LONG *count) {
  if (count) *count = 0;
  if (!out || n < 0 || !source) return E_FAIL;
  const PageTriggerSettings &s = page.Settings();
  const bool windowed = HasTriggerWindow(s.triggerSource);
  const double pmin = page.GetMinTickPeriod();
  // The page's length in output samples (in ticks it would cut short a channel sampled
  // faster than its record's ticks).
  const double unit = g > 0.0 ? g : pmin;
  // With a window the length comes from the settings alone, so short sub-pages do not shorten the
  // page. Otherwise page ticks are rescaled: 1000 ticks of 0.0001 s at a unit of 0.0002 s give 500
  // samples.
  const LONGLONG length =
      windowed
          ? Samples(std::ceil((s.preTrigger + s.postTrigger) / unit))
          : Samples(std::floor(
                std::max<LONG>(0, page.GetPageLengthTicks(false, false)) * (pmin / unit) + 0.5));
  const LONGLONG nOut = std::min<LONGLONG>(n, length);
  double l = s.preTrigger;
  // Without a window, sub-pages are lined up on their triggers, so l becomes the shortest time any
  // accepted one has before its trigger.
  if (!windowed) {
    bool any = false;
    for (int i = 0; i < page.NumSubPages(); ++i) {
      const SubPageInfo &sp = page.SubPage(i);
      if (sp.rejected) continue;
      const double t = sp.triggerTick * sp.tickPeriod;
      l = any ? std::min(l, t) : t;
      any = true;
    }
  }
  LONG k = 0;
  for (int i = 0; i < page.NumSubPages(); ++i) {
    const SubPageInfo &sp = page.SubPage(i);
    if (sp.rejected) continue;
    // Output samples per source sample: a source period of 0.001 s with g = 0.00025 s gives 4, and
    // values above 1 need interpolation.
    const double z = source->SamplePeriod(sp.record) / g;
    double before = 0, after = 0;
    page.GetSubPageExtent(i, false, false, &before, &after);
    const double pre = std::min(std::ceil(before / g), kMaxTicks);
    const double post = std::min(std::ceil(after / g), kMaxTicks);
    const double j = sp.triggerTick * sp.tickPeriod / g;
    const double r = std::floor(j + 0.5);
    // First place of the block counted from the record's start: r = 1000, pre = 200 and f0 = 0
    // give 800.
    const double m = std::max(0.0, r - pre + f0);
    double avail = std::min(std::floor(source->RecordLength(sp.record) * z + 0.5), kMaxTicks);
    if (windowed && sp.endLimit != -1)
      avail = std::min(avail, std::min(std::floor(sp.endLimit * z + 0.5), kMaxTicks));
    // Places wanted before the record begins: pre = 200 and j = 150 leave 50 in block 0, but 10
    // for f0 = 40.
    LONGLONG lead = std::min<LONGLONG>(Samples(std::floor(pre - j - f0 + 0.5)), n);
    const LONGLONG over = Samples(std::floor(j * z + 0.5) - avail + post);
    const LONGLONG trail = std::min<LONGLONG>(
        std::max<LONGLONG>(
            0, std::min<LONGLONG>(length, LONGLONG(f0) + kBlockSamples) - (length - over)),
        n);
    Released values;
    if (m < avail) {
      const HRESULT hr = source->MakeValueEnum(sp.record, &values.p);
      if (FAILED(hr) || !values.p) return FAILED(hr) ? hr : E_FAIL;
      if (z > 1.0) {
        const HRESULT wrapped = RateEnums::MakeLinearInterpolator(
            &values.p, qv::SaturatingRound<LONG>(m, 0), 0x7FFFFFFF, z, 0.0);
        if (FAILED(wrapped)) return wrapped;
      } else {
        // Drops the surplus before the trigger: with triggers at 0.5 s here and 0.25 s at the
        // shortest, 250 more ticks of 0.001 s go. With a window, before equals l and nothing is
        // added.
        const double skip = m + std::min(std::ceil((before - l) / sp.tickPeriod), kMaxTicks);
        LONG skipped = 0;
        if (skip > 0) values.p->Skip(LONG(std::min(skip, 2147483647.0)), &skipped);
      }
    } else {
      lead = std::max<LONGLONG>(0, nOut - trail);
    }
    // The lead is cut first and the tail gets what remains, so the three runs add up to nOut and
    // none is negative.
    lead = std::min(lead, nOut);
    const LONGLONG tail = std::min(trail, nOut - lead);
    const LONGLONG data = m < avail ? nOut - tail - lead : 0;
    LONG written = 0;
    double *at = out;
    AccumulateSubPage(k, LONG(lead), nullptr, at, &written);
    at += lead;
    AccumulateSubPage(k, LONG(data), values.p, at, &written);
    at += data;
    AccumulateSubPage(k, LONG(tail), nullptr, at, &written);
    ++k;
  }
  // With nothing accepted, out is left unwritten and count stays 0.
  if (k == 0) return S_FALSE;
  if (count) *count = LONG(nOut);
  return S_OK;
}

}  // namespace ZELData
