// The per-pixel enumerators over blocks: pixel p covers the samples [S(p), S(p + 1)) with
// S(p) = p x samples per pixel + pixel origin, truncated; each pixel starts where the one
// before it ended.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <type_traits>

#include "data/enums/blockwalk.h"
#include "data/enums/enumkernels.h"
#include "data/enums/enumunknown.h"
#include "data/enums/recordenum.h"

namespace TrevoBlockData {

// The policies choose the interface and what is gathered per pixel. kTriple adds low and high to
// the mean; kJoined also starts each pixel's range at the last sample of the pixel before.
struct MeanPolicy {
  using Face = IEnumFloatPixEx;
  using Out = float;
  static constexpr bool kTriple = false;
  static constexpr bool kJoined = false;
};
struct MinMaxMeanPolicy {
  using Face = IEnumTripleFloatPixEx;
  using Out = TripleFloat;
  static constexpr bool kTriple = true;
  static constexpr bool kJoined = false;
};
// Joined ranges touch: after a pixel ending on 7, a pixel holding 9 and 12 gets low 7 and high 12,
// while its mean stays 10.5.
struct MinMaxContMeanPolicy : MinMaxMeanPolicy {
  static constexpr bool kJoined = true;
};

namespace {

constexpr LONGLONG kUnsetStart = 0x7FFFFFFF;
// Equal to the largest LONG. Pixel ends are truncated to LONG, so none can exceed it and no pixel
// is cut until a real limit is set.
constexpr LONGLONG kNoLimit = 0x7FFFFFFF;

template <class S>
bool Finite(S v) {
  if constexpr (std::is_floating_point_v<S>)
    return std::isfinite(v);
  else
    return true;
}

// Reduces the samples to one result per pixel column. m_sum, m_low and m_high cover the samples
// from m_pixelStart up to m_sample, and they survive between calls, so a pixel left unfinished for
// lack of data is continued by the next Next. The current block stays locked between calls, which
// is what keeps m_data valid.
template <class S, class Policy, class Scaler>
class RecordEnumPix final
    : public EnumCommon::SimpleUnknown<RecordEnumPix<S, Policy, Scaler>, typename Policy::Face> {
  using Face = typename Policy::Face;
  using Out = typename Policy::Out;
  // Starting from the opposite extremes lets the first sample replace both. For floating types
  // lowest() is needed, as min() is the smallest positive value.
  static constexpr S kLowStart = std::numeric_limits<S>::max();
  static constexpr S kHighStart = std::numeric_limits<S>::lowest();

 public:
  // spp: samples per pixel (> 0); origin: the sample position of tick 0.
  RecordEnumPix(DWORD flags, IZELRecordChannel *channel, double spp, double samplesPerTick,
                double origin, EnumRatio pixelsPerTick, LONGLONG startPixel, LONGLONG endPixel,
                const double *scale, bool live)
      : m_spp(spp),
        m_origin(origin),
        m_samplesPerTick(samplesPerTick),
        m_tick0(origin),
        m_pixelsPerTick(pixelsPerTick),
        m_channel(channel),
        m_endPixel(endPixel),
        m_flags(flags),
        m_live(live) {
    m_channel->AddRef();
    m_status = live ? S_OK : S_FALSE;
    Scaler::Apply(scale, m_scale, m_offset);
    // Seek uses the limits, the live flag and the channel, and it sets m_sample, from which the
    // accumulator then starts.
    Seek(startPixel);
    ResetAccumulator(m_sample);
  }
  // Each object unlocks its block once, so the copy must take a lock of its own on the copied
  // pointer. If that fails, the block is dropped without an unlock and Next looks it up again from
  // m_sample.
  RecordEnumPix(const RecordEnumPix &other) : RecordEnumPix::SimpleUnknown(other) {
    CopyFields(other);
    m_channel->AddRef();
    if (m_block && m_block->Lock(0) != S_OK) DropBlock(false);
  }
  ~RecordEnumPix() {
    if (m_block) m_block->Unlock();
    m_channel->Release();
  }

  STDMETHODIMP Reset() override { return E_NOTIMPL; }
  STDMETHODIMP Clone(Face **clone) override {
    if (!clone) return E_POINTER;
    *clone = new RecordEnumPix(*this);
    return S_OK;
  }
  STDMETHODIMP GetPosition(LONGLONG *position) override {
    if (!position) return E_POINTER;
    *position = m_pixel;
    return S_OK;
  }
  STDMETHODIMP GetRate(DWORD, EnumRatio *rate) override {
    if (!rate) return E_POINTER;
    *rate = m_pixelsPerTick;
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    if (has) *has = m_status == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
    return m_status == S_OK ? S_OK : S_FALSE;
  }

  // Re-anchors the pixels so that pixel 0 starts at firstTick plus offset, and bounds the walk by
  // samples instead of by a last pixel. With 0.5 samples per tick, m_tick0 = 0, ticks 100 to 300
  // and offset 2, the origin is 51, the lower bound 50 and the limit 150. m_tick0 keeps the
  // original origin, so repeated calls do not add up.
  STDMETHODIMP SetTickRange(DWORD, double offset, LONG firstTick, LONG endTick,
                            LONGLONG *firstPixel) override {
    m_origin = (double(firstTick) + offset) * m_samplesPerTick + m_tick0;
    m_lower = TruncateTo<LONG>(m_samplesPerTick * firstTick + m_tick0);
    m_limit = TruncateTo<LONGLONG>(double(endTick) * m_samplesPerTick + m_tick0);
    m_endPixel = INT64_MAX;
    Seek(0);
    DropBlock(true);
    ResetAccumulator(m_sample);
    // The first pixel that starts at or after sample 0: with origin -30 and 20 samples per pixel
    // it is pixel 2, which starts at 10.
    if (firstPixel) *firstPixel = TruncateTo<LONGLONG>(std::ceil((0 - m_origin) / m_spp));
    return S_OK;
  }

  // Fills one pixel at a time, crossing block borders where a pixel spans several blocks. It stops
  // when the data runs out or when a pixel would pass m_limit.
  STDMETHODIMP Next(ULONG count, Out *values, ULONG *delivered) override {
    if (delivered) *delivered = 0;
    if (count && !values) return E_POINTER;
    const LONGLONG left = m_endPixel - m_pixel;
    if (left < 0) return m_status;
    const LONGLONG limit = std::min<LONGLONG>(count, left);
    if (!m_block) {
      FirstLookUp();
    } else if (m_status == S_OK) {
      // A block still being filled may have grown, so its valid count is read again. m_data needs
      // no renewal, as the lock was held throughout.
      const Bounds<S> b = BoundsOf<S>(m_block, m_flags);
      m_status = b.result;
      m_valid = b.count;
    }
    LONGLONG done = 0;
    while (done < limit) {
      bool cut = false;
      const LONGLONG end = PixelEnd(m_pixel, &cut);
      bool stop = false, flush = false;
      while (m_sample < end) {
        if (m_cursor >= m_valid) {
          if (!NextBlock(&stop, &flush)) break;
        }
        const LONGLONG n = std::min(end - m_sample, m_valid - m_cursor);
        Accumulate(m_data + m_cursor, size_t(n));
        m_cursor += n;
        m_sample += n;
      }
      if (stop) {
        // At the end of the data the unfinished pixel is delivered from the samples it has.
        // Without flush its sums are kept for the next call.
        if (flush) done += Flush(m_sample, values + done);
        break;
      }
      // The limit falls inside this pixel, so the part before it is the last result: with 100
      // samples per pixel and limit 250, pixel 2 averages 50 samples.
      if (cut) {
        done += Flush(end, values + done);
        break;
      }
      const LONGLONG n = m_sample - m_pixelStart;
      // With fewer than one sample per pixel a pixel may cover none; the divisor 1 avoids a
      // division by zero.
      Emit(n ? n : 1, values + done);
      ++done;
      Restart(m_sample);
      ++m_pixel;
    }
    if (delivered) *delivered = ULONG(done);
    // This error is returned even when some pixels were delivered before it.
    if (m_status == kErrNoBlockData) return m_status;
    return (done < LONGLONG(count) && m_status != S_OK) ? S_FALSE : S_OK;
  }

  STDMETHODIMP Skip(LONGLONG count, LONGLONG *skipped) override {
    LONGLONG target = LONG(uint32_t(m_pixel) + uint32_t(count));
    target = std::clamp<LONGLONG>(target, 0, m_endPixel);
    LONGLONG h = StartOf(target);
    bool lookUp = true;
    if (m_block && m_blockStart != kUnsetStart) {
      if (target <= m_pixel) {
        // A start equal to the valid count is accepted: the cursor then stands at the block's end,
        // and Next decides how to go on.
        if (h >= m_blockStart && h - m_blockStart <= m_valid) {
          m_cursor = h - m_blockStart;
          lookUp = false;
        }
      } else if (m_status == S_OK) {
        // Only the valid count may have changed, and it decides whether the target has arrived
        // yet.
        const Bounds<S> b = BoundsOf<S>(m_block, m_flags);
        m_status = b.result;
        m_valid = b.count;
        if (h < m_blockStart + m_valid) {
          m_cursor = h - m_blockStart;
          lookUp = false;
        } else if (m_status == S_OK) {
          // Stops at the pixel that holds the end of the available samples: with origin 0, 10
          // samples per pixel and an end at 1234, that is pixel 123, starting at 1230. The maximum
          // keeps a forward skip from moving back.
          const LONGLONG last = m_sample + (m_valid - m_cursor);
          target = std::max(m_pixel, TruncateTo<LONGLONG>((double(last) - m_origin) / m_spp));
          h = StartOf(target);
          if (h >= m_blockStart && h - m_blockStart <= m_valid) {
            m_cursor = h - m_blockStart;
            lookUp = false;
          }
        }
      }
    }
    if (lookUp) SkipLookUp(&target, &h);
    m_sample = std::max<LONGLONG>(h, 0);
    // A partly gathered pixel is discarded, even when the skip does not leave it.
    ResetAccumulator(m_sample);
    const LONGLONG moved = target - m_pixel;
    m_pixel = target;
    if (skipped) *skipped = moved;
    return moved == count ? S_OK : m_status;
  }

 private:
  // Every field has to be listed here, so a new one must be added or clones lose it. The block
  // pointer is copied without a lock; the copy constructor settles that.
  void CopyFields(const RecordEnumPix &o) {
    m_sum = o.m_sum;
    m_low = o.m_low;
    m_high = o.m_high;
    m_last = o.m_last;
    m_pixelStart = o.m_pixelStart;
    m_spp = o.m_spp;
    m_origin = o.m_origin;
    m_samplesPerTick = o.m_samplesPerTick;
    m_tick0 = o.m_tick0;
    m_pixelsPerTick = o.m_pixelsPerTick;
    m_block = o.m_block;
    m_channel = o.m_channel;
    m_pixel = o.m_pixel;
    m_endPixel = o.m_endPixel;
    m_sample = o.m_sample;
    m_lower = o.m_lower;
    m_limit = o.m_limit;
    m_blockStart = o.m_blockStart;
    m_data = o.m_data;
    m_cursor = o.m_cursor;
    m_valid = o.m_valid;
    m_scale = o.m_scale;
    m_offset = o.m_offset;
    m_status = o.m_status;
    m_live = o.m_live;
    m_flags = o.m_flags;
  }

  // Computed from the pixel number each time, so rounding does not pile up. With 2.5 samples per
  // pixel and origin 1, pixels start at 1, 3 and 6 after truncation and hold 2 and 3 samples in
  // turn.
  double S_(LONGLONG p) const { return double(p) * m_spp + m_origin; }
  // The clamp of a pixel start: the lower bound when above, else at most the limit.
  double Clamped(double s) const {
    if (double(m_lower) > s) return m_lower;
    return std::min(double(m_limit), s);
  }
  LONGLONG StartOf(LONGLONG pixel) const { return TruncateTo<LONG>(Clamped(S_(pixel))); }
  LONGLONG PixelEnd(LONGLONG pixel, bool *cut) const {
    const LONGLONG e = TruncateTo<LONG>(S_(pixel + 1));
    *cut = e > m_limit;
    return *cut ? m_limit : e;
  }

  void Seek(LONGLONG p) {
    m_pixel = p;
    double v = Clamped(S_(p));
    if (m_live) {
      const LONGLONG n = SampleCountOf(m_channel);
      // A live record has no samples there yet, so the start falls back to the pixel that holds
      // the current end.
      if (v > double(n)) {
        m_pixel = TruncateTo<LONGLONG>((double(n) - m_origin) / m_spp);
        v = Clamped(S_(m_pixel));
      }
    }
    m_sample = TruncateTo<LONG>(v);
  }

  // Unlock is false only when this object never got the lock on the block.
  void DropBlock(bool unlock) {
    if (m_block && unlock) m_block->Unlock();
    m_block = nullptr;
    m_data = nullptr;
    m_cursor = m_valid = 0;
    m_blockStart = kUnsetStart;
  }
  // Takes a found block (locked) as the current one.
  void Take(const FoundBlock &found, LONGLONG blockStart) {
    m_block = found.block;
    const Bounds<S> b = BoundsOf<S>(found.block, m_flags);
    m_status = b.result;
    m_data = b.first;
    m_valid = b.count;
    m_cursor = found.offset;
    m_blockStart = blockStart;
  }

  void FirstLookUp() {
    m_blockStart = kUnsetStart;
    const FoundBlock found = LookUp(m_channel, m_flags, m_sample);
    m_status = found.result;
    if (!found.block) return;
    // The record is complete, so its sample count becomes the limit and the last pixel is cut
    // there instead of waiting for more.
    if (found.result == S_FALSE && m_limit == kNoLimit) m_limit = SampleCountOf(m_channel);
    Take(found, found.position - found.offset);
    // When pixel 0 covers no sample, it borrows the one at its position. With 0.5 samples per
    // pixel it spans [0, 0) and shows sample 0; the cursor stays put, so pixel 1 reads that sample
    // again.
    bool cut = false;
    if (m_pixel == 0 && PixelEnd(0, &cut) == m_sample && m_cursor < m_valid)
      Accumulate(m_data + m_cursor, 1);
  }

  // At the end of the current block's valid samples: moves to the next block. False to stop
  // reading (*stop set; *flush when the data has ended).
  bool NextBlock(bool *stop, bool *flush) {
    *stop = true;
    if (m_status == S_OK || m_blockStart == kUnsetStart || !m_block) return false;
    // Taken before DropBlock, which resets both values.
    const LONGLONG next = m_blockStart + m_valid;
    DropBlock(true);
    const FoundBlock found = LookUp(m_channel, m_flags, next);
    m_status = found.result;
    if (found.result == kErrNoBlockData) {
      // A found block comes locked even with this result, and as it is not adopted the lock must
      // be returned here.
      if (found.block) found.block->Unlock();
      return false;
    }
    if (!found.block) {
      *flush = found.result != S_OK;
      return false;
    }
    Take(found, next);
    m_cursor = 0;
    // The failed block stays current and locked, so the destructor or the next DropBlock unlocks
    // it.
    if (FAILED(m_status)) return false;
    *stop = false;
    return true;
  }

  void SkipLookUp(LONGLONG *target, LONGLONG *h) {
    DropBlock(true);
    FoundBlock found = LookUp(m_channel, m_flags, std::max<LONGLONG>(*h, 0));
    m_status = found.result;
    // The lookup landed before the wanted sample, so the target is rounded down to the pixel
    // holding the found position. With 100 samples per pixel, origin 0, position 730 and offset
    // 30, it becomes pixel 7 at sample 700 with offset 0.
    if (found.position < *h) {
      *target =
          std::max<LONGLONG>(0, TruncateTo<LONGLONG>((double(found.position) - m_origin) / m_spp));
      *h = StartOf(*target);
      found.offset += *h - found.position;
      // The pixel starts in an earlier block. With offset 10 in that example the result is -20, so
      // this block is unlocked and sample 700 looked up.
      if (found.offset < 0) {
        if (found.block) found.block->Unlock();
        found = LookUp(m_channel, m_flags, std::max<LONGLONG>(*h, 0));
        m_status = found.result;
      }
    }
    if (found.block) Take(found, std::max<LONGLONG>(*h, 0) - found.offset);
  }

  // Adds a run of at least one sample to the current pixel; a pixel may be built from several
  // runs.
  void Accumulate(const S *run, size_t n) {
    if constexpr (!Policy::kTriple) {
      if constexpr (std::is_same_v<S, int16_t>) {
        m_sum += double(EnumKernels::Sum16(run, n));
      } else {
        for (size_t i = 0; i < n; ++i) m_sum += double(run[i]);
      }
    } else if constexpr (std::is_same_v<S, int16_t>) {
      // The kernel works on 32-bit bounds, so they are widened for the call and narrowed
      // afterwards.
      int32_t lo = m_low, hi = m_high;
      int64_t sum = 0;
      EnumKernels::MinMaxSum16(run, n, &lo, &hi, &sum);
      m_low = S(lo);
      m_high = S(hi);
      m_sum += double(sum);
      if constexpr (Policy::kJoined) m_last = run[n - 1];
    } else {
      // A run that begins with NaN or infinity is not scanned; its first value replaces the low
      // and the sum.
      if (!Finite(run[0])) {
        m_low = run[0];
        m_sum = double(run[0]);
        return;
      }
      S lo = m_low, hi = m_high;
      double sum = m_sum;
      for (size_t i = 0; i < n; ++i) {
        const S x = run[i];
        if (x > hi) hi = x;
        // Unlike x < lo, the negated test is also true when either side is NaN, so the two are not
        // interchangeable.
        if (!(x >= lo)) lo = x;
        sum += double(x);
      }
      m_low = lo;
      m_high = hi;
      m_sum = sum;
      if constexpr (Policy::kJoined) m_last = run[n - 1];
    }
  }

  void Emit(LONGLONG n, Out *out) const {
    // The offset is added in raw units before scaling: a sum of 300 over 3 samples with offset -20
    // and scale 0.5 gives 40.
    const float mean = float((m_sum / double(n) + m_offset) * m_scale);
    if constexpr (Policy::kTriple) {
      float low = float((double(m_low) + m_offset) * m_scale);
      float high = float((double(m_high) + m_offset) * m_scale);
      // A negative scale reverses the order: 1 and 5 scaled by -2 become -2 and -10, so they trade
      // places.
      if (m_scale < 0) std::swap(low, high);
      *out = TripleFloat{low, high, mean};
    } else {
      *out = mean;
    }
  }
  // After a pixel is emitted: the next starts at start.
  void Restart(LONGLONG start) {
    m_pixelStart = start;
    m_sum = 0;
    if constexpr (Policy::kTriple) {
      if constexpr (Policy::kJoined) {
        // Only the range is joined; the sum starts at zero, so the mean counts the pixel's own
        // samples. A last sample that is not finite is not carried over.
        if (Finite(m_last)) {
          m_low = m_high = m_last;
          return;
        }
      }
      m_low = kLowStart;
      m_high = kHighStart;
    }
  }
  // Used after a jump, where the previous sample is no neighbour, so m_last is cleared as well and
  // nothing is joined.
  void ResetAccumulator(LONGLONG start) {
    m_pixelStart = start;
    m_sum = 0;
    m_low = kLowStart;
    m_high = kHighStart;
    m_last = kHighStart;
  }
  // Emits the partial pixel ending at end when it holds a sample; 1 when it did.
  int Flush(LONGLONG end, Out *out) {
    int emitted = 0;
    if (end != m_pixelStart) {
      Emit(end - m_pixelStart, out);
      emitted = 1;
    }
    // Starting afresh at end keeps a further call from delivering the same samples twice, as the
    // pixel is then empty.
    ResetAccumulator(end);
    return emitted;
  }

  double m_sum = 0;
  S m_low = kLowStart;
  S m_high = kHighStart;
  S m_last = kHighStart;
  LONGLONG m_pixelStart = 0;
  double m_spp;
  double m_origin;
  double m_samplesPerTick;
  double m_tick0;
  EnumRatio m_pixelsPerTick;
  IZELBlockDataCpp *m_block = nullptr;  // locked, not counted
  IZELRecordChannel *m_channel;
  LONGLONG m_pixel = 0;
  LONGLONG m_endPixel;
  // The channel position of the next sample to read; after a lost block, the lookup resumes from
  // here.
  LONGLONG m_sample = 0;
  LONGLONG m_lower = 0;
  LONGLONG m_limit = kNoLimit;
  LONGLONG m_blockStart = kUnsetStart;
  const S *m_data = nullptr;
  LONGLONG m_cursor = 0;
  LONGLONG m_valid = 0;
  double m_scale = 1.0;
  double m_offset = 0.0;
  HRESULT m_status;
  DWORD m_flags;
  bool m_live;
};

// |a| / gcd-reduced products of two ratios, exact in int64 where they fit.
bool SamplesPerPixel(const ZELData::RateRecord &rate, const LONGLONG *tpp, double *spp) {
  if (rate.denominator == 0 || tpp[1] == 0 || tpp[0] == 0) return false;
  // Dividing out common factors crosswise keeps the products small before they become doubles. A
  // rate of 500/1000 with 40/1 ticks per pixel reduces to 500 over 25, or 20 samples per pixel.
  const LONGLONG g1 = std::gcd(rate.numerator, tpp[1]);
  const LONGLONG g2 = std::gcd(tpp[0], rate.denominator);
  const double num = double(rate.numerator / (g1 ? g1 : 1)) * double(tpp[0] / (g2 ? g2 : 1));
  const double den = double(rate.denominator / (g2 ? g2 : 1)) * double(tpp[1] / (g1 ? g1 : 1));
  *spp = num / den;
  // Ratios of opposite sign give a negative value and are refused, as is a rate of zero.
  return std::isfinite(*spp) && *spp > 0;
}

template <class S, class Policy, class Scaler>
HRESULT MakePix(const ZELData::BlockEnumRequest &request, void **out) {
  if (!request.ticksPerPixel || !request.rate) return E_INVALIDARG;
  ZELData::RateRecord rate;
  // Copied bytewise, so the request's pointer needs no particular alignment.
  std::memcpy(&rate, request.rate, sizeof rate);
  double spp = 0;
  if (!SamplesPerPixel(rate, request.ticksPerPixel, &spp)) return E_INVALIDARG;
  // The reciprocal of the request's ratio, 40/1 ticks per pixel becoming 1/40. Any minus sign is
  // moved to the numerator so that the denominator is positive.
  EnumRatio ppt{request.ticksPerPixel[1], request.ticksPerPixel[0]};
  if (ppt.denominator < 0) ppt = EnumRatio{-ppt.numerator, -ppt.denominator};
  IZELRecordChannel *channel = ChannelFace(request.channel);
  if (!channel) return E_INVALIDARG;
  auto *made = new RecordEnumPix<S, Policy, Scaler>(
      request.flags, channel, spp, double(rate.numerator) / double(rate.denominator), rate.offset,
      ppt, request.startPixel, request.endPixel, request.scale, request.live != 0);
  channel->Release();
  *out = static_cast<typename Policy::Face *>(made);
  return S_OK;
}

template <class S, class Scaler>
HRESULT MakePixForFormat(const ZELData::BlockEnumRequest &request, void **out) {
  if (request.kind == ZELData::BlockEnumKind::MeanPix)
    return MakePix<S, MeanPolicy, Scaler>(request, out);
  // Policy 3 selects joined ranges and 5 separate ones. Other values are refused, but the mean
  // form above does not look at the policy.
  if (request.policy == 3) return MakePix<S, MinMaxContMeanPolicy, Scaler>(request, out);
  if (request.policy == 5) return MakePix<S, MinMaxMeanPolicy, Scaler>(request, out);
  return E_INVALIDARG;
}

}  // namespace

HRESULT MakePixEnum(DWORD formatCode, const ZELData::BlockEnumRequest &request, void **out) {
  return ForFormat<InTypeNullScalerPix>(formatCode, [&]<class S, class Scaler>() {
    return MakePixForFormat<S, Scaler>(request, out);
  });
}

}  // namespace TrevoBlockData
