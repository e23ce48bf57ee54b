// The per-pixel event enumerators. Pixel p covers the samples [start, ceil((p + 1) x samples
// per pixel + s0)). Every event after the first one following a seek is accumulated together
// with the event before it, so that a pixel's extremes reach back to the last event of the
// pixel before it (a drawn line joins them).
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>

#include "data/enums/enumunknown.h"
#include "data/enums/eventenum.h"

namespace ZELData {

namespace {

// Next drives the work: Position finds the starting event on the first call after a seek, Peek and
// Take feed the accumulator up to the pixel's end sample, and Write turns it into output.
// m_restValue outlives the accumulator and carries the last event into the next pixel.
template <bool Triple>
class EventEnumPix final : public EnumCommon::SimpleUnknown<
                               EventEnumPix<Triple>,
                               std::conditional_t<Triple, IEnumTripleFloatPixEx, IEnumFloatPixEx>> {
  using Face = std::conditional_t<Triple, IEnumTripleFloatPixEx, IEnumFloatPixEx>;
  using Value = std::conditional_t<Triple, TripleFloat, float>;

 public:
  EventEnumPix(SlotStoragePolicy *storage, const LONGLONG *ticksPerPixel, LONGLONG startPixel,
               LONGLONG endPixel, const double *pair, bool growing)
      : m_storage(storage),
        m_owner(storage->StorageOwner()),
        m_rate(storage->ChannelRate()),
        m_endPixel(endPixel),
        m_growing(growing) {
    if (pair) {
      m_scale = pair[0];
      m_offset = pair[1];
    }
    if (!m_rate.numerator || !m_rate.denominator) m_rate = EnumRate{1, 1, 0.0};
    LONGLONG tn = ticksPerPixel[0], td = ticksPerPixel[1];
    // Samples per tick times ticks per pixel: 1000 and 3/2 give 1500. Multiplying as long double
    // avoids integer overflow in the products.
    m_samplesPerPixel =
        double((long double)m_rate.numerator * tn / ((long double)m_rate.denominator * td));
    if (td < 0) {
      tn = -tn;
      td = -td;
    }
    m_pixelsPerTick = EnumRatio{td, tn};
    Reset();
    Seek(startPixel);
  }
  EventEnumPix(const EventEnumPix &other)
      : EnumCommon::SimpleUnknown<EventEnumPix<Triple>, Face>(other),
        m_storage(other.m_storage),
        m_owner(other.m_owner),
        m_rate(other.m_rate),
        m_endPixel(other.m_endPixel),
        m_growing(other.m_growing),
        m_scale(other.m_scale),
        m_offset(other.m_offset),
        m_samplesPerPixel(other.m_samplesPerPixel),
        m_s0(other.m_s0),
        m_pixelsPerTick(other.m_pixelsPerTick),
        m_pixel(other.m_pixel),
        m_sample(other.m_sample),
        m_firstSample(other.m_firstSample),
        m_lastSample(other.m_lastSample),
        m_positioned(other.m_positioned),
        m_hasRest(other.m_hasRest),
        m_restValue(other.m_restValue),
        m_nextSearch(other.m_nextSearch),
        m_sum(other.m_sum),
        m_min(other.m_min),
        m_max(other.m_max),
        m_count(other.m_count) {
    // Without its own hold on the block, the copy searches again from m_sample on its next call.
    if (other.m_hit.block && !m_hit.CopyFrom(other.m_hit)) m_positioned = false;
  }

  STDMETHODIMP Next(ULONG count, Value *values, ULONG *delivered) override;
  STDMETHODIMP Skip(LONGLONG count, LONGLONG *moved) override;
  STDMETHODIMP Reset() override { return E_NOTIMPL; }
  STDMETHODIMP Clone(Face **clone) override {
    if (!clone) return E_POINTER;
    *clone = new EventEnumPix(*this);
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
  // Tells whether the storage can still grow, not whether pixels are left to deliver.
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    const bool more = m_growing && m_storage->GrowingOnline();
    if (has) *has = more ? VARIANT_TRUE : VARIANT_FALSE;
    return more ? S_OK : S_FALSE;
  }
  // With 2 samples per tick, origin 0, offset -0.25 and ticks 10 to 50, s0 is 19.5 and the samples
  // are limited to 20 up to 100. The end pixel is lifted, so pixels past the last sample can still
  // be asked for and come out empty.
  STDMETHODIMP SetTickRange(DWORD, double offset, LONG firstTick, LONG endTick,
                            LONGLONG *firstPixel) override {
    const double r = double(m_rate.numerator) / double(m_rate.denominator);
    m_s0 = r * (double(firstTick) + offset) + m_rate.origin;
    m_firstSample = ClampSample(r * firstTick + m_rate.origin);
    m_lastSample = ClampSample(r * endTick + m_rate.origin);
    m_endPixel = LLONG_MAX;
    Seek(0);
    if (firstPixel) *firstPixel = 0;
    return S_OK;
  }

 private:
  static LONG ClampSample(double v) {
    if (!(v < double(kEndPosition))) return kEndPosition;
    if (v < double(kLowestPosition)) return kLowestPosition;
    return LONG(v);
  }
  double FirstSampleOf(LONGLONG pixel) const {
    double c = double(pixel) * m_samplesPerPixel + m_s0;
    return std::clamp(c, double(m_firstSample), double(m_lastSample));
  }
  // Only sets up the state; the search waits for Position. In a growing storage a pixel past the
  // present end is pulled back to the one holding that end: with the end at 1000, s0 at 0 and 300
  // samples per pixel, pixel 5 becomes pixel 3, which starts at 900.
  void Seek(LONGLONG pixel) {
    m_pixel = pixel;
    double c = FirstSampleOf(pixel);
    const LONG present = m_storage->EndPosition();
    if (m_growing && c > present && m_samplesPerPixel > 0) {
      m_pixel = LONGLONG((present - m_s0) / m_samplesPerPixel);
      c = FirstSampleOf(m_pixel);
    }
    m_sample = LONG(c);
    m_hit.Reset();
    m_positioned = false;
    m_hasRest = false;
    ResetAccumulator();
  }
  // An m_max still at -DBL_MAX tells Write that no extremes were collected.
  void ResetAccumulator() {
    m_sum = 0;
    m_min = DBL_MAX;
    m_max = -DBL_MAX;
    m_count = 0;
  }
  // Looks backwards first, so that the first pixel is joined to the event before it: that event
  // becomes the rest value and the iterator moves on to the one after it. Without an earlier event
  // the search runs forwards.
  void Position() {
    m_positioned = true;
    m_hasRest = false;
    if (m_sample > 0 && m_storage->FindEvent(m_sample, kLowestPosition, true, &m_hit) == S_OK) {
      m_hasRest = true;
      m_restValue = EventValue(m_hit.Record());
      ++m_hit.index;
      return;
    }
    m_storage->FindEvent(m_sample, kEndPosition, false, &m_hit);
  }
  // The next event not yet taken, or null (none now).
  const BYTE *Peek() {
    // kLowestPosition marks that there is no point to search from; otherwise a growing storage is
    // asked for events after the last one taken.
    if (!m_hit.block) {
      if (!m_growing || m_nextSearch == kLowestPosition) return nullptr;
      if (m_storage->FindEvent(m_nextSearch, kEndPosition, false, &m_hit) != S_OK) return nullptr;
    }
    // A loop, since the next block may have no records either. In a growing block the hit stays at
    // the end, where a later call finds what was appended.
    while (DWORD(m_hit.index) >= m_hit.block->EventCount()) {
      if (m_hit.block->Growing()) return nullptr;
      if (m_storage->StepBlock(&m_hit, false) != S_OK) return nullptr;
    }
    return m_hit.Record();
  }
  // Adds the event before as well as this one, so events inside a pixel count twice: a rest value
  // of 2 followed by 5 and 3 adds 2, 5, 5 and 3, giving low 2, high 5 and mean 3.75 before
  // scaling.
  void Take(const BYTE *event) {
    const double v = EventValue(event);
    const double first = m_hasRest ? m_restValue : v;
    // A predecessor that is not finite replaces the sum, and the mean of this pixel then stays not
    // finite whatever is added later.
    if (!IsFiniteBits(first)) {
      m_sum = first;
      m_min = first;
      m_count = 1;
    } else {
      auto add = [&](double x) {
        m_sum += x;
        ++m_count;
        m_min = std::min(m_min, x);
        m_max = std::max(m_max, x);
      };
      if (m_hasRest) add(m_restValue);
      add(v);
    }
    m_hasRest = true;
    m_restValue = v;
    const LONG p = EventPosition(event);
    // No position follows kEndPosition, so the mark rules out a further search.
    m_nextSearch = p == kEndPosition ? kLowestPosition : p + 1;
    ++m_hit.index;
  }
  // One value into the accumulator, the iterator left where it is.
  void TakeAlone(double v) {
    if (!IsFiniteBits(v)) {
      m_sum = v;
      m_min = v;
      m_count = 1;
      return;
    }
    m_sum += v;
    ++m_count;
    m_min = std::min(m_min, v);
    m_max = std::max(m_max, v);
  }
  void Write(Value *out) const;

  SlotStoragePolicy *m_storage;
  CComPtr<IUnknown> m_owner;
  EnumRate m_rate;
  LONGLONG m_endPixel;
  bool m_growing;
  double m_scale = 1.0;
  double m_offset = 0.0;
  double m_samplesPerPixel = 1.0;
  double m_s0 = 0.0;
  EnumRatio m_pixelsPerTick{1, 1};
  LONGLONG m_pixel = 0;
  LONG m_sample = 0;
  LONG m_firstSample = 0;
  LONG m_lastSample = kEndPosition;
  bool m_positioned = false;
  bool m_hasRest = false;
  double m_restValue = 0;
  LONG m_nextSearch = kLowestPosition;
  EventHit m_hit;
  double m_sum = 0, m_min = DBL_MAX, m_max = -DBL_MAX;
  LONG m_count = 0;
};

template <>
void EventEnumPix<true>::Write(TripleFloat *out) const {
  const float empty = std::bit_cast<float>(kEmptyPixelBits);
  if (m_max > -DBL_MAX) {
    out->low = float((m_min + m_offset) * m_scale);
    out->high = float((m_max + m_offset) * m_scale);
    // A negative scale turns the order round: extremes 1 and 3 at scale -1 become -1 and -3, and
    // low has to be -3.
    if (m_scale < 0) std::swap(out->low, out->high);
  } else {
    out->low = out->high = empty;
  }
  out->mean = m_count ? float((m_sum / m_count + m_offset) * m_scale) : empty;
}

template <>
void EventEnumPix<false>::Write(float *out) const {
  *out = m_count ? float((m_sum / m_count + m_offset) * m_scale)
                 : std::bit_cast<float>(kEmptyMeanPixelBits);
}

template <bool Triple>
STDMETHODIMP EventEnumPix<Triple>::Next(ULONG count, Value *values, ULONG *delivered) {
  ULONG written = 0;
  if (delivered) *delivered = 0;
  const LONGLONG left = m_endPixel - m_pixel;
  // At the end pixel left is 0 and nothing is written; only a position past it is an error.
  if (left < 0) return E_FAIL;
  if (!values) return E_POINTER;
  const ULONG n = ULONG(std::min<LONGLONG>(count, left));
  if (!m_positioned) {
    Position();
    // Pixel 0 that spans no sample shows the event under the iterator (it is taken again by
    // the pixel after it).
    const double h0 = std::ceil(m_samplesPerPixel + m_s0);
    // With s0 = 19.5, first sample 20 and 0.25 samples per pixel, pixel 0 ends at ceil(19.75) =
    // 20, just where it starts, and the loop below would take no event for it.
    if (m_pixel == 0 && ClampSample(std::min(h0, double(m_lastSample))) == m_sample) {
      if (m_hasRest)
        TakeAlone(m_restValue);
      else if (const BYTE *event = Peek())
        TakeAlone(EventValue(event));
    }
  }
  const bool growing = m_growing && m_storage->GrowingOnline();
  while (written < n) {
    // Worked out from the pixel number each time, so rounding does not pile up. At 2.5 samples per
    // pixel and s0 = 0 the ends are 3, 5 and 8, and an event at 3 belongs to pixel 1.
    const double hd = std::ceil(double(m_pixel + 1) * m_samplesPerPixel + m_s0);
    const LONG h = ClampSample(std::min(hd, double(m_lastSample)));
    // Events may still arrive before h, so the pixel is held back for a later call.
    if (growing && h > m_storage->OnlineLimit()) break;
    while (const BYTE *event = Peek()) {
      if (EventPosition(event) >= h) break;
      Take(event);
    }
    Write(values + written);
    ResetAccumulator();
    m_sample = h;
    ++m_pixel;
    ++written;
  }
  if (delivered) *delivered = written;
  // While the storage grows, a short count does not mean the end.
  return written < count && !growing ? S_FALSE : S_OK;
}

template <bool Triple>
STDMETHODIMP EventEnumPix<Triple>::Skip(LONGLONG count, LONGLONG *moved) {
  if (moved) *moved = 0;
  if (count == 0) return S_FALSE;
  const LONGLONG old = m_pixel;
  // From pixel 10 with the end at 25, a skip of 20 moves 15 and answers S_FALSE.
  LONGLONG target = std::clamp<LONGLONG>(old + count, 0, std::max<LONGLONG>(m_endPixel, 0));
  if (m_growing && m_storage->GrowingOnline() && count > 0 && m_samplesPerPixel > 0) {
    const LONGLONG limit = LONGLONG((m_storage->OnlineLimit() - m_s0) / m_samplesPerPixel);
    // Taking at least old keeps the target of a forward skip from falling behind the present pixel
    // when the online limit does.
    target = std::min(target, std::max(limit, old));
  }
  Seek(target);
  if (m_sample < 1) m_sample = std::max<LONG>(m_sample, 0);
  if (moved) *moved = m_pixel - old;
  return m_pixel - old == count ? S_OK : S_FALSE;
}

// The object starts with a count of 1 and is handed over without AddRef. A ratio with a zero part
// is refused, since the constructor divides by one part and GetRate gives out the other as a
// denominator.
template <bool Triple, class Out>
HRESULT MakePix(SlotStoragePolicy *storage, const LONGLONG *ticksPerPixel, LONGLONG startPixel,
                LONGLONG endPixel, const double *pair, bool growing, Out **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (storage) storage->EnsureEventSize();
  if (!storage || !storage->Valid() || !ticksPerPixel || !ticksPerPixel[0] || !ticksPerPixel[1])
    return E_INVALIDARG;
  *out = new EventEnumPix<Triple>(storage, ticksPerPixel, startPixel, endPixel, pair, growing);
  return S_OK;
}

}  // namespace

HRESULT CreateEventMeanPixEnum(SlotStoragePolicy *storage, const LONGLONG *ticksPerPixel,
                               LONGLONG startPixel, LONGLONG endPixel, const double *pair,
                               bool growing, IEnumFloatPixEx **out) {
  return MakePix<false>(storage, ticksPerPixel, startPixel, endPixel, pair, growing, out);
}

HRESULT CreateEventMinMaxPixEnum(SlotStoragePolicy *storage, const LONGLONG *ticksPerPixel,
                                 LONGLONG startPixel, LONGLONG endPixel, const double *pair,
                                 bool growing, IEnumTripleFloatPixEx **out) {
  return MakePix<true>(storage, ticksPerPixel, startPixel, endPixel, pair, growing, out);
}

}  // namespace ZELData
