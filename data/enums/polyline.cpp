/*
 * Turns samples or per-pixel extremes into POINT pairs, a block at a time, so that a caller can
 * draw a trace through repeated Next calls. Each enumerator keeps its own place in its source; the
 * f passed to Next only sets the x at which the points are written, and the call reports both
 * points written and x positions consumed. Values go through y = (v + offset) * scale and are
 * clamped near 16000 either way, while non-finite ones use up x without giving points. Moves that
 * leave the reader unplaced set a state of 0, and the next Next call seeks before it delivers. The
 * Make functions check the ratios and sources on which the constructors rely.
 */
#include "data/enums/polyline.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "data/enums/blockwalk.h"
#include "data/enums/bufferedreader.h"
#include "data/enums/enumbuffer.h"
#include "data/enums/enumunknown.h"

namespace EnumPolyLineEx {

namespace {

using TrevoBlockData::TruncateTo;

// A NaN pattern that marks "no value yet". It has to be compared as bits, because a NaN is unequal
// even to itself.
constexpr uint32_t kUnsetBits = 0x7F887000;
constexpr uint64_t kNoValueBits = 0x7FF8700000000000ull;
// Bounds y before it is converted to LONG, since converting a float outside the range of LONG is
// undefined.
constexpr float kLimit = 16000.0f;

// An exponent with all bits set means infinity or NaN, so one integer test covers both.
bool FiniteBits(float v) { return (std::bit_cast<uint32_t>(v) & 0x7F800000u) != 0x7F800000u; }

// Gives the same value through both pointers, either of which may be null. Only the exact unset
// pattern fails; a sample that is some other NaN is returned as it is with S_OK.
HRESULT LastValue(float last, double *a, double *b) {
  const bool none = std::bit_cast<uint32_t>(last) == kUnsetBits;
  const double v = none ? std::bit_cast<double>(kNoValueBits) : double(last);
  if (a) *a = v;
  if (b) *b = v;
  return none ? E_FAIL : S_OK;
}

// The y pair (1, 0 without one).
void TakeScale(const double *pair, double &scale, double &offset) {
  scale = pair ? pair[0] : 1.0;
  offset = pair ? pair[1] : 0.0;
}

template <class T>
using Counted = EnumCommon::SimpleUnknown<T, IPolyLineEnumEx>;

// ---- Vertical strokes over pixels

class EnumRange final : public Counted<EnumRange> {
 public:
  // The position is read before the first Refill, because Refill adds the number of pixels it gets
  // to m_position. The scale can follow later since the buffer holds unscaled values.
  EnumRange(IEnumTripleFloatPixEx *source, const double *scale) : m_source(source) {
    m_source->AddRef();
    m_source->GetPosition(&m_position);
    Refill(kSize);
    TakeScale(scale, m_scale, m_offset);
  }
  // The copy needs a source of its own, as reading moves the source's position and two enumerators
  // on one source would disturb each other. If the source can't be cloned, the copy keeps a null
  // source and an empty buffer.
  EnumRange(const EnumRange &other)
      : Counted<EnumRange>(other),
        m_scale(other.m_scale),
        m_offset(other.m_offset),
        m_lastMean(other.m_lastMean) {
    IEnumTripleFloatPixEx *clone = nullptr;
    if (other.m_source && SUCCEEDED(other.m_source->Clone(&clone)) && clone) {
      m_source = clone;
      m_start = other.m_start;
      m_cursor = other.m_cursor;
      m_end = other.m_end;
      std::copy(other.m_buffer + m_cursor, other.m_buffer + m_end, m_buffer + m_cursor);
      m_count = other.m_count;
      m_position = other.m_position;
      m_status = other.m_status;
    }
  }
  ~EnumRange() override {
    if (m_source) m_source->Release();
  }

  STDMETHODIMP Next(LONG f, ULONG c, ULONG capacity, POINT *points, ULONG *written,
                    ULONG *consumed) override {
    if (written) *written = 0;
    if (consumed) *consumed = 0;
    if (c && !points) return E_POINTER;
    // A count of 0 means that nothing is buffered, after a short block, a skip that fell short or
    // a new tick range, so the source is asked again.
    if (m_count == 0) Refill(std::min<ULONG>(c, kSize));
    ULONG n = 0;
    // Counted in 64 bits, because f + c can exceed the range of LONG.
    LONGLONG x = f;
    const LONGLONG stop = LONGLONG(f) + c;
    // Room for both points is checked before a pixel is taken, so a full buffer never splits a
    // stroke or loses a pixel.
    while (x < stop && n + 2 <= capacity) {
      if (m_count == 0 || m_cursor >= m_end) break;
      const TripleFloat t = m_buffer[m_cursor++];
      m_lastMean = t.mean;
      float lo = float((double(t.low) + m_offset) * m_scale);
      float hi = float((double(t.high) + m_offset) * m_scale);
      // A negative factor turns the order round: low 1 and high 3 with factor -2 and offset 0 give
      // -2 and -6, and the swap restores lo = -6, hi = -2. The stroke then runs from -6 to -1.
      if (m_scale < 0) std::swap(lo, hi);
      // Tested before the clamp, which would otherwise turn an infinity into a drawable 16000. A
      // pixel that fails still advances x, which leaves the gap in the trace.
      if (FiniteBits(lo) && FiniteBits(hi)) {
        lo = std::clamp(lo, -kLimit, kLimit);
        hi = std::clamp(hi, -kLimit, kLimit);
        points[n++] = POINT{LONG(x), LONG(lo)};
        // The extra 1 gives a pixel with equal extremes a visible stroke: 2 and 2 become y 2 to 3.
        points[n++] = POINT{LONG(x), LONG(hi + 1.0f)};
      }
      ++x;
      if (m_cursor >= m_end) {
        // After a full block, reading goes on with what this call still needs, at most 16 pixels.
        // A shorter block is emptied instead, which ends the loop and makes the next call read
        // again.
        if (m_count == kSize)
          Refill(ULONG(std::min<LONGLONG>(stop - x, kSize)));
        else
          m_cursor = m_start = m_end, m_count = 0;
      }
    }
    if (written) *written = n;
    if (consumed) *consumed = ULONG(x - f);
    // Unread pixels mean that the point buffer filled up first, so that is S_OK too; otherwise the
    // status of the last source call tells why the range was cut short.
    return (x == stop || m_cursor < m_end) ? S_OK : m_status;
  }

  // Moves the cursor alone if the target lies in the buffered block, else moves the source and
  // reads a new block.
  STDMETHODIMP Skip(LONGLONG n, LONGLONG *moved) override {
    const LONGLONG ahead = LONGLONG(m_end) - m_cursor;
    const LONGLONG behind = LONGLONG(m_start) - m_cursor;
    LONGLONG done = 0;
    if (n >= behind && n < ahead) {
      m_cursor = uint32_t(LONGLONG(m_cursor) + n);
      done = n;
    } else if (m_source) {
      // The source already stands at the end of the block, so the unread pixels are taken off the
      // distance. With the cursor at 4 of 16, n = 20 leaves k = 20 - 12 = 8, and n = -6 gives k =
      // -18.
      const LONGLONG k = n - ahead;
      LONGLONG skipped = 0;
      m_status = m_source->Skip(k, &skipped);
      m_position += skipped;
      done = skipped + ahead;
      if (skipped == k)
        Refill(kSize);
      else
        m_cursor = m_start = m_end, m_count = 0;
    }
    if (moved) *moved = done;
    return (done == n || m_cursor < m_end) ? S_OK : m_status;
  }
  STDMETHODIMP Clone(IPolyLineEnumEx **clone) override {
    if (!clone) return E_POINTER;
    *clone = new EnumRange(*this);
    return S_OK;
  }
  // The source is ahead of the caller by the unread pixels, which are subtracted here.
  STDMETHODIMP GetPosition(LONGLONG *position) override {
    if (!position) return E_POINTER;
    *position = m_position - (LONGLONG(m_end) - m_cursor);
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    // The flag stays true with an empty buffer while the last status was S_OK, as more may still
    // be read. The return value is S_OK if something is buffered and that status otherwise.
    const bool yes = m_cursor < m_end || m_status == S_OK;
    if (has) *has = yes ? VARIANT_TRUE : VARIANT_FALSE;
    return m_cursor < m_end ? S_OK : m_status;
  }
  STDMETHODIMP GetLastValue(DWORD, double *a, double *b) override {
    return LastValue(m_lastMean, a, b);
  }
  // Buffered pixels belong to the old range and are dropped before the source is changed. Nothing
  // is read here; the zero count makes the next Next call do it.
  STDMETHODIMP SetTickRange(DWORD reserved, double offset, LONG first, LONG end,
                            LONGLONG *firstX) override {
    m_cursor = m_start = m_end = m_count = 0;
    m_position = 0;
    if (!m_source) return E_FAIL;
    const HRESULT hr = m_source->SetTickRange(reserved, offset, first, end, firstX);
    m_source->GetPosition(&m_position);
    return hr;
  }

 private:
  static constexpr uint32_t kSize = 16;
  // Replaces the block and moves m_position on by what arrived. The count is cleared first, so
  // that without a source the block ends up empty.
  void Refill(ULONG n) {
    ULONG got = 0;
    m_count = 0;
    if (m_source) {
      m_status = m_source->Next(std::min<ULONG>(n, kSize), m_buffer, &got);
      m_count = std::min<ULONG>(got, kSize);
    }
    m_position += m_count;
    m_start = m_cursor = 0;
    m_end = m_count;
  }

  // Indexes into m_buffer with m_start <= m_cursor <= m_end; m_count is the size of the last block
  // read, or 0 when a new read is due.
  uint32_t m_cursor = 0, m_start = 0, m_end = 0, m_count = 0;
  // The source position just past the buffered block, not the caller's position.
  LONGLONG m_position = 0;
  IEnumTripleFloatPixEx *m_source = nullptr;
  HRESULT m_status = S_OK;
  TripleFloat m_buffer[kSize] = {};
  double m_scale = 1.0, m_offset = 0.0;
  float m_lastMean = std::bit_cast<float>(kUnsetBits);
};

// ---- Samples as steps or points

// The trace over a sample reader (BufferedFloatEnumerator or EnumBuffer): where the sample
// under the reader's cursor starts, the x to deliver next, and the current and previous
// samples' y.
struct SampleTrace {
  SampleTrace(double pixelsPerSample, double origin, LONGLONG startX, const double *scale)
      : m_pps(pixelsPerSample), m_origin(origin), m_x(startX) {
    TakeScale(scale, m_scale, m_offset);
  }

  // With 0.5 pixels per sample and origin 10, x = 3 gives 3 / 0.5 + 10 = sample 16.
  LONG SampleOf(LONGLONG x) const { return TruncateTo<LONG>(double(x) / m_pps + m_origin); }

  // Moves the reader to the sample of the current x; true (and state 3) when it got there.
  template <class Reader>
  bool Position(Reader &reader) {
    const LONG index = SampleOf(m_x);
    LONG got = 0;
    // The reader only moves by a distance, so the target is taken relative to where it stands.
    const LONG want = index - reader.SamplePosition();
    reader.Skip(want, &got);
    // The inverse of SampleOf, taken from where the reader really stopped: sample 16 in the
    // example there gives (16 - 10) * 0.5 = 3.
    m_sampleX = (double(reader.SamplePosition()) - m_origin) * m_pps;
    if (got != want) return false;
    m_state = 3;
    return true;
  }

  // Moves the current x by n (not below 0) and the reader to its sample.
  template <class Reader>
  HRESULT SkipX(Reader &reader, LONGLONG n, LONGLONG *moved) {
    const LONGLONG old = m_x;
    // Stopping at 0 can shorten a move back: from x = 3, n = -5 reports -3 moved and returns
    // S_FALSE.
    m_x = std::max<LONGLONG>(0, m_x + n);
    HRESULT hr = S_FALSE;
    if (n <= 0) {
      // The reader is left where it is; state 0 makes the next delivery position it.
      m_state = 0;
    } else {
      const LONG index = SampleOf(m_x);
      LONG got = 0;
      const LONG want = index - reader.SamplePosition();
      hr = reader.Skip(want, &got);
      if (got == want) {
        m_sampleX = (double(index) - m_origin) * m_pps;
        m_state = 2;
      } else {
        // The reader ran out of samples, so x is set to the pixel just after the sample it reached
        // and moved reports the shorter distance.
        m_x = TruncateTo<LONGLONG>((double(reader.SamplePosition()) + 1 - m_origin) * m_pps);
        m_state = 0;
      }
    }
    // Forgets both samples, so that no line is drawn across the skipped stretch.
    m_curValid = m_prevValid = false;
    if (moved) *moved = m_x - old;
    return m_x - old == n ? S_OK : hr;
  }

  // The samples as steps for the x positions [x, stop) while the buffer has room.
  template <class Reader>
  void Steps(Reader &reader, LONGLONG &x, LONGLONG stop, ULONG capacity, POINT *points, ULONG &n) {
    while (x < stop && n + 2 <= capacity) {
      // A new sample is due only when x has reached its start. If a call ended in the middle of a
      // sample's run, the next one carries on with the same sample.
      if (double(m_x) >= std::ceil(m_sampleX)) {
        if (!reader.HasUnread()) break;
        const float v = reader.Take();
        m_prevY = m_curY;
        m_prevValid = m_curValid;
        m_last = v;
        m_curValid = FiniteBits(v);
        if (m_curValid) m_curY = DeviceY(v, m_scale, m_offset);
        // From here on m_sampleX is where the run of the sample just taken ends and the next
        // sample starts.
        m_sampleX += m_pps;
      }
      // The run lasts up to the next sample's start, but at least one pixel, so that the loop
      // advances even with several samples to a pixel.
      const LONGLONG runEnd = std::min(
          stop, x + std::max<LONGLONG>(1, TruncateTo<LONGLONG>(std::ceil(m_sampleX)) - m_x));
      for (; x < runEnd && n + 2 <= capacity; ++x) {
        // The first pixel of a run joins the old y to the new one, and the later ones have equal
        // y. At 4 pixels per sample, a step from y 6 to 10 gives one stroke 6 to 11, then three
        // from 10 to 11.
        if (m_prevValid && m_curValid) {
          points[n++] = POINT{LONG(x), std::min(m_prevY, m_curY)};
          points[n++] = POINT{LONG(x), std::max(m_prevY, m_curY) + 1};
        } else if (m_curValid) {
          // After a gap there is no earlier y to join, so each pixel of the run gets a horizontal
          // stroke one pixel long.
          points[n++] = POINT{LONG(x), m_curY};
          points[n++] = POINT{LONG(x + 1), m_curY};
        }
        ++m_x;
        m_prevY = m_curY;
      }
    }
  }

  double m_pps;
  // The sample position that falls on x = 0; it may be fractional.
  double m_origin;
  double m_sampleX = -1;
  float m_last = std::bit_cast<float>(kUnsetBits);
  double m_scale = 1.0, m_offset = 0.0;
  LONGLONG m_x;
  // 0: the reader must be positioned before delivery. 2: it stands on the right sample, but the
  // linear form has no pair loaded yet. 3: ready to deliver.
  LONG m_state = 0;
  LONG m_curY = 0, m_prevY = 0;
  bool m_curValid = false, m_prevValid = false;
};

template <SampleForm Form>
class EnumSamples final : public Counted<EnumSamples<Form>>, private SampleTrace {
 public:
  EnumSamples(IEnumFloatEx *source, double pixelsPerSample, double origin, double samplesPerTick,
              double tick0, LONGLONG startX, const double *scale)
      : SampleTrace(pixelsPerSample, origin, startX, scale),
        m_samplesPerTick(samplesPerTick),
        m_tick0(tick0) {
    m_reader.Attach(source);
    Position();
  }

  // Consecutive samples joined by lines; the reader's cursor stays on the current sample.
  void NextLinear(LONG f, ULONG c, ULONG capacity, POINT *points, ULONG &n, LONGLONG &consumed) {
    const LONGLONG start = m_x;
    // The shift from the enumerator's own x to the x the caller wants written.
    const LONGLONG t = LONGLONG(f) - m_x;
    const LONGLONG stop = LONGLONG(f) + c;
    const auto dataEnded = [&] { return !m_reader.HasUnread() && m_reader.Status() != S_OK; };
    // Holds the last sample's y level across its own width, up to stop, as there is no later
    // sample to draw a line to.
    const auto endSegment = [&](LONGLONG x) {
      if (n + 2 > capacity || !m_prevValid || !m_curValid) return;
      x = std::max<LONGLONG>(x, f);
      const LONGLONG e =
          std::min(stop, TruncateTo<LONGLONG>(std::ceil(std::max(0.0, m_sampleX + m_pps))) + t);
      if (e <= x) return;
      points[n++] = POINT{LONG(x), m_curY};
      points[n++] = POINT{LONG(e), m_curY};
      m_x += e - x;
    };
    bool run = true;
    // Loads the first pair: one sample becomes the previous, the next the current, and m_sampleX
    // moves to the current one.
    if (m_state == 2) {
      m_prevY = kNone;
      m_endMarker = false;
      if (m_reader.HasUnread()) {
        LoadCurrent();
        ShiftCurrent();
        m_reader.Take();
        if (m_reader.HasUnread()) {
          LoadCurrent();
          m_sampleX += m_pps;
          m_state = 3;
        } else if (!dataEnded()) {
          // The second sample is loaded by a later call.
          m_prevY = kNone;
          m_endMarker = true;
          m_state = 3;
          run = false;
        } else {
          endSegment(TruncateTo<LONGLONG>(std::ceil(m_sampleX)) + t);
          run = false;
        }
      } else {
        run = false;
      }
    }
    if (run && m_state == 3) {
      // The line starts at the previous sample, which can lie left of f when an earlier call ended
      // partway along it.
      LONGLONG o = TruncateTo<LONGLONG>(std::ceil(m_sampleX - m_pps)) + t;
      if (o < stop && n + 2 <= capacity) {
        bool go = true;
        // An earlier call found only the first sample of the pair. Once a second one is there the
        // first becomes the previous, and o is worked out again because m_sampleX has moved.
        if (m_prevY == kNone) {
          if (!m_reader.HasUnread()) {
            go = false;
          } else {
            m_endMarker = false;
            ShiftCurrent();
            m_sampleX += m_pps;
            LoadCurrent();
            o = TruncateTo<LONGLONG>(std::ceil(m_sampleX - m_pps)) + t;
          }
        }
        while (go) {
          const LONGLONG v = TruncateTo<LONGLONG>(std::ceil(m_sampleX)) + t;
          if (m_prevValid && m_curValid && o < v) {
            points[n++] = POINT{LONG(o), m_prevY};
            points[n++] = POINT{LONG(v), m_curY};
          }
          // Only the part of the line from f onwards counts as consumed. At 4 pixels per sample
          // with m_x = f = 2 and c = 5, the first line runs 0 to 4 and adds 2, the second 4 to 8
          // and adds 4; taking back 8 - 7 leaves m_x = 7, so 5 are consumed.
          m_x += v - std::max<LONGLONG>(o, f);
          if (v >= stop) {
            m_x -= v - stop;
            break;
          }
          // With the marker set the reader is already past the current sample, and another Take
          // would lose the follower that has just arrived.
          if (!m_endMarker && m_reader.HasUnread()) m_reader.Take();
          if (!m_reader.HasUnread()) {
            m_endMarker = true;
            if (m_reader.Status() != S_OK) endSegment(v);
            break;
          }
          m_endMarker = false;
          ShiftCurrent();
          m_sampleX += m_pps;
          LoadCurrent();
          // The new pair stays loaded, and the next call finds its start again from m_sampleX -
          // m_pps.
          if (n + 2 > capacity) break;
          o = v;
        }
      }
    }
    consumed = m_x - start;
    // Points that move x nowhere are withheld while more data may come. Once the data has ended
    // they are kept and one x is reported as consumed.
    if (n && consumed == 0) {
      if (dataEnded())
        consumed = 1;
      else
        n = 0;
    }
  }
  EnumSamples(const EnumSamples &) = default;

  STDMETHODIMP Next(LONG f, ULONG c, ULONG capacity, POINT *points, ULONG *written,
                    ULONG *consumed) override {
    if (written) *written = 0;
    if (consumed) *consumed = 0;
    if (c && !points) return E_POINTER;
    if (m_state == 0 && !Position()) return m_reader.Status();
    // The loops below stop as soon as HasUnread is false and call no Refill themselves, so an
    // empty reader is asked once more here.
    if (!m_reader.HasUnread()) m_reader.Refill();
    ULONG n = 0;
    if constexpr (Form == SampleForm::Linear) {
      LONGLONG used = 0;
      NextLinear(f, c, capacity, points, n, used);
      if (written) *written = n;
      if (consumed) *consumed = ULONG(used);
      return (used == LONGLONG(c) || m_reader.HasUnread()) ? S_OK : m_reader.Status();
    }
    LONGLONG x = f;
    const LONGLONG stop = LONGLONG(f) + c;
    if constexpr (Form == SampleForm::Step) {
      Steps(m_reader, x, stop, capacity, points, n);
    } else {
      while (x < stop && n + 2 <= capacity) {
        if (!m_reader.HasUnread()) break;
        const float v = m_reader.Take();
        m_sampleX += m_pps;
        const LONGLONG w = TruncateTo<LONGLONG>(std::ceil(m_sampleX)) - m_x;
        m_x += w;
        m_last = v;
        const LONGLONG e = std::min(stop, x + w);
        if (FiniteBits(v)) {
          const LONG y = DeviceY(v, m_scale, m_offset);
          points[n++] = POINT{LONG(x), y};
          // A further sample within the same pixel has w = 0 and still gets a stroke one pixel
          // long. At 0.5 pixels per sample from x = 0, the first sample has w = 1 and the second w
          // = 0.
          points[n++] = POINT{LONG(w == 0 ? x + 1 : e), y};
        }
        x = std::max(x, e);
      }
    }
    if (written) *written = n;
    if (consumed) *consumed = ULONG(x - f);
    return (x == stop || m_reader.HasUnread()) ? S_OK : m_reader.Status();
  }

  STDMETHODIMP Skip(LONGLONG n, LONGLONG *moved) override { return SkipX(m_reader, n, moved); }
  STDMETHODIMP Clone(IPolyLineEnumEx **clone) override {
    if (!clone) return E_POINTER;
    *clone = new EnumSamples(*this);
    return S_OK;
  }
  STDMETHODIMP GetPosition(LONGLONG *position) override {
    if (!position) return E_POINTER;
    *position = m_x;
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    const bool yes = m_reader.HasUnread() || m_reader.Status() == S_OK;
    if (has) *has = yes ? VARIANT_TRUE : VARIANT_FALSE;
    return m_reader.HasUnread() ? S_OK : m_reader.Status();
  }
  // The raw value of the sample last taken or, in the linear form, last loaded as the right end of
  // a line; the y scale is not applied.
  STDMETHODIMP GetLastValue(DWORD, double *a, double *b) override {
    return LastValue(m_last, a, b);
  }
  STDMETHODIMP SetTickRange(DWORD, double offset, LONG first, LONG, LONGLONG *firstX) override {
    m_x = 0;
    m_state = 0;
    // The sample position of the new first tick becomes x = 0. With 2 samples per tick, first =
    // 10, offset 0 and tick 0 at sample 0, the origin is 20; at 0.5 pixels per sample, firstX is
    // then -10, the x of sample 0.
    m_origin = m_samplesPerTick * (double(first) + offset) + m_tick0;
    if (firstX) *firstX = TruncateTo<LONGLONG>(std::ceil((0 - m_origin) * m_pps));
    return S_OK;
  }

 private:
  // Moves the reader to the sample of the current x; true when it got there.
  bool Position() {
    if (!SampleTrace::Position(m_reader)) return false;
    if constexpr (Form == SampleForm::Linear) {
      // The reader is in place but no pair is loaded, so the ready state 3 set by the base is
      // lowered to 2.
      m_state = 2;
      m_endMarker = false;
      m_prevRaw = std::bit_cast<float>(kUnsetBits);
    }
    return true;
  }
  // Marks a missing previous sample in m_prevY; DeviceY stays within 16000 either way and can't
  // produce it.
  static constexpr LONG kNone = 0x7FFFFFFF;
  // The sample at the reader's cursor as the current one.
  void LoadCurrent() {
    // Peek leaves the sample unread, which keeps the reader's cursor on the current sample as
    // NextLinear expects.
    const float v = m_reader.Peek();
    m_curRaw = v;
    m_last = v;
    m_curValid = FiniteBits(v);
    m_curY = m_curValid ? DeviceY(v, m_scale, m_offset) : 0;
  }
  void ShiftCurrent() {
    m_prevY = m_curY;
    m_prevValid = m_curValid;
    m_prevRaw = m_curRaw;
  }

  double m_samplesPerTick;
  double m_tick0;
  BufferedFloatEnumerator m_reader;
  float m_prevRaw = std::bit_cast<float>(kUnsetBits);
  float m_curRaw = std::bit_cast<float>(kUnsetBits);
  // Set when the current sample has been taken from the reader but its follower was not there yet.
  bool m_endMarker = false;
};

}  // namespace

LONG DeviceY(double v, double scale, double offset) {
  const double y = (v + offset) * scale;
  // Written as negated comparisons so that NaN, which fails both < and >, is caught by the first
  // one and never reaches the conversion to LONG. In range, (2.5 + 1) * -3 = -10.5 becomes -10.
  if (!(y < 16000)) return 16000;
  if (!(y > -16000)) return -16000;
  return LONG(y);
}

HRESULT MakeRangeEnum(IEnumTripleFloatPixEx *pixels, const double *scale, IPolyLineEnumEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!pixels) return E_INVALIDARG;
  *out = new EnumRange(pixels, scale);
  return S_OK;
}

HRESULT MakeSampleEnum(SampleForm form, IEnumFloatEx *samples, const LONGLONG samplesPerPixel[2],
                       double origin, const LONGLONG samplesPerTick[2], double tick0,
                       LONGLONG startX, const double *scale, IPolyLineEnumEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A zero samplesPerTick[0] is accepted, as it is only a numerator; the other three numbers end
  // up as divisors or would make the pixel ratio zero.
  if (!samples || !samplesPerPixel || !samplesPerTick || samplesPerPixel[0] == 0 ||
      samplesPerPixel[1] == 0 || samplesPerTick[1] == 0)
    return E_INVALIDARG;
  // The ratio is turned over: {4, 1} samples per pixel gives 0.25 pixels per sample. Numbers of
  // opposite sign give a negative ratio, which the next check refuses.
  const double pps = double(samplesPerPixel[1]) / double(samplesPerPixel[0]);
  if (!(pps > 0) || !std::isfinite(pps)) return E_INVALIDARG;
  const double spt = double(samplesPerTick[0]) / double(samplesPerTick[1]);
  if (form == SampleForm::Linear)
    *out = new EnumSamples<SampleForm::Linear>(samples, pps, origin, spt, tick0, startX, scale);
  else if (form == SampleForm::Step)
    *out = new EnumSamples<SampleForm::Step>(samples, pps, origin, spt, tick0, startX, scale);
  else
    *out = new EnumSamples<SampleForm::Points>(samples, pps, origin, spt, tick0, startX, scale);
  return S_OK;
}

}  // namespace EnumPolyLineEx

namespace EnumPolyLine {

using EnumPolyLineEx::DeviceY;
using EnumPolyLineEx::FiniteBits;
using TrevoBlockData::TruncateTo;

constexpr uint64_t kNoValueBits = 0x7FF8600000000000ull;
// The starting extremes are crossed over, so the first ordinary sample replaces both low and high.
constexpr float kNoLow = std::numeric_limits<float>::max();
constexpr float kNoHigh = -std::numeric_limits<float>::max();

// The count and the operations the older kinds share.
template <class Derived>
class Older : public EnumCommon::SimpleUnknown<Derived, IPolyLineEnum> {
 public:
  // Copies through the derived type's copy constructor, so each kind derived from this must be
  // copyable with its reader and its place in the trace.
  STDMETHODIMP Clone(IPolyLineEnum **clone) override {
    if (!clone) return E_POINTER;
    *clone = new Derived(*static_cast<Derived *>(this));
    return S_OK;
  }
  STDMETHODIMP GetPosition(LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP HasData(VARIANT_BOOL *) override { return E_NOTIMPL; }
};

// The samples as steps, read 32 at a time; x index i starts at sample i x samples per pixel.
template <class T, class Traits>
class EnumStep final : public Older<EnumStep<T, Traits>>, private EnumPolyLineEx::SampleTrace {
 public:
  EnumStep(typename Traits::Source *source, double samplesPerPixel, LONG startX,
           const double *scale)
      : SampleTrace(1.0 / samplesPerPixel, 0.0, startX, scale) {
    m_reader.Attach(source);
    Position(m_reader);
  }
  EnumStep(const EnumStep &) = default;

  STDMETHODIMP Next(LONG f, ULONG c, ULONG capacity, POINT *points, ULONG *written,
                    ULONG *consumed) override {
    if (written) *written = 0;
    if (consumed) *consumed = 0;
    if (c && !points) return E_POINTER;
    if (m_state == 0 && !Position(m_reader)) return m_reader.Status();
    if (!m_reader.HasUnread()) m_reader.Refill();
    ULONG n = 0;
    LONGLONG x = f;
    const LONGLONG stop = LONGLONG(f) + c;
    Steps(m_reader, x, stop, capacity, points, n);
    if (written) *written = n;
    if (consumed) *consumed = ULONG(x - f);
    return (x == stop || m_reader.HasUnread()) ? S_OK : m_reader.Status();
  }
  // The shared code counts in 64 bits, and the distance is narrowed only for the caller.
  STDMETHODIMP Skip(LONG n, LONG *moved) override {
    LONGLONG done = 0;
    const HRESULT hr = SkipX(m_reader, n, &done);
    if (moved) *moved = LONG(done);
    return hr;
  }
  // The value at the reader's cursor.
  STDMETHODIMP GetLastValue(DWORD, double *value) override {
    // This is the sample that would be taken next, so the call fails when nothing is unread, even
    // if samples were delivered before.
    const bool has = m_reader.HasUnread();
    if (value) *value = has ? double(m_reader.Peek()) : std::bit_cast<double>(kNoValueBits);
    return has ? S_OK : E_FAIL;
  }

 private:
  EnumBuffer<32> m_reader;
};

// One vertical stroke per pixel over its samples, read 128 at a time. A stroke starts from
// the previous pixel's extremes, so that consecutive strokes join.
template <class T, class Traits>
class EnumRange final : public Older<EnumRange<T, Traits>> {
 public:
  EnumRange(typename Traits::Source *source, double samplesPerPixel, LONG startX,
            const double *scale)
      : m_position(double(startX) * samplesPerPixel), m_spp(samplesPerPixel) {
    EnumPolyLineEx::TakeScale(scale, m_scale, m_offset);
    m_buffer.Attach(source);
    Seek();
  }
  EnumRange(const EnumRange &) = default;

  STDMETHODIMP Next(LONG f, ULONG c, ULONG capacity, POINT *points, ULONG *written,
                    ULONG *consumed) override {
    if (written) *written = 0;
    if (consumed) *consumed = 0;
    if (c && !points) return E_POINTER;
    if (m_state == 0 && !Seek()) return m_buffer.Status();
    ULONG n = 0;
    LONGLONG x = f;
    const LONGLONG stop = LONGLONG(f) + c;
    while (x < stop && n + 2 <= capacity) {
      // A pixel withdrawn earlier is drawn once the data has ended.
      if (!m_buffer.HasUnread() && !m_buffer.Refill() &&
          !(m_pending && m_buffer.Status() == S_FALSE))
        break;
      // The fractional position carries the remainder along: at 2.5 samples per pixel from 0, the
      // pixels end at samples 2, 5, 7 and 10 and so hold 2, 3, 2 and 3 samples.
      const LONG end = TruncateTo<LONG>(m_position + m_spp);
      bool partial = false;
      while (m_buffer.SamplePosition() < end) {
        if (!m_buffer.HasUnread() && !m_buffer.Refill()) {
          partial = true;
          break;
        }
        const T v = m_buffer.Take();
        m_read = true;
        // NaN fails every comparison and needs its own tests to enter the low. The sample after it
        // replaces it again, so a pixel whose last sample is NaN gets no stroke.
        if (std::isnan(v) || std::isnan(m_low) || v < m_low) m_low = v;
        if (v > m_high) m_high = v;
      }
      // A pixel cut short by growing data is finished by a later call.
      m_pending = partial && m_buffer.Status() != S_FALSE;
      if (m_pending) break;
      if (!FiniteBits(m_low) || !FiniteBits(m_high)) {
        // Resetting the extremes keeps the stroke after a gap from reaching back across it.
        m_low = kNoLow;
        m_high = kNoHigh;
      } else {
        const LONG a = DeviceY(m_low, m_scale, m_offset);
        const LONG b = DeviceY(m_high, m_scale, m_offset);
        points[n++] = POINT{LONG(x), std::min(a, b)};
        points[n++] = POINT{LONG(x), std::max(a, b) + 1};
        // The swap makes the next stroke touch this one. After 2 to 5 the low starts at 5 and the
        // high at 2: samples 7 to 9 then give 5 to 9, while samples 3 to 4 already overlap and
        // give just 3 to 4.
        std::swap(m_low, m_high);
      }
      m_position += m_spp;
      ++x;
      if (partial) break;
    }
    if (written) *written = n;
    if (consumed) *consumed = ULONG(x - f);
    return (x == stop || m_buffer.HasUnread()) ? S_OK : m_buffer.Status();
  }
  STDMETHODIMP Skip(LONG n, LONG *moved) override {
    if (moved) *moved = 0;
    if (n < 0) return E_FAIL;
    // The held extremes belong to the pixel before the skip and must not be joined to the one
    // after it.
    m_low = kNoLow;
    m_high = kNoHigh;
    m_pending = false;
    const double from = m_position;
    m_position += double(n) * m_spp;
    const HRESULT hr = MoveTo(m_position);
    if (m_state == 3) {
      if (moved) *moved = n;
      return S_OK;
    }
    // Counts the whole pixels reached when the data falls short. From sample 10 at 2.5 per pixel,
    // a stop at 18 gives 8 / 2.5 = 3.2, so 3 pixels, and the position becomes 17.5.
    const LONG done =
        std::max<LONG>(0, TruncateTo<LONG>((double(m_buffer.SamplePosition()) - from) / m_spp));
    m_position = from + double(done) * m_spp;
    if (moved) *moved = done;
    return m_buffer.HasUnread() ? S_OK : hr;
  }
  // The middle of the extremes held.
  STDMETHODIMP GetLastValue(DWORD, double *value) override {
    // The sum doesn't depend on order, so it holds although Next leaves low and high swapped after
    // a stroke.
    if (value)
      *value = m_read ? double((m_low + m_high) * 0.5f) : std::bit_cast<double>(kNoValueBits);
    return m_read ? S_OK : E_FAIL;
  }

 private:
  // The buffer at the sample where position p lies; state 3 when it got there, else 0.
  HRESULT MoveTo(double p) {
    const LONG want = TruncateTo<LONG>(p) - m_buffer.SamplePosition();
    LONG got = 0;
    const HRESULT hr = m_buffer.Skip(want, &got);
    // A seek that falls short leaves state 0, and Next then tries again before it reads.
    m_state = got == want ? 3 : 0;
    return hr;
  }
  bool Seek() {
    MoveTo(m_position);
    return m_state == 3;
  }

  // The sample position at which the current pixel starts, kept as a fraction so that rounding
  // doesn't build up from pixel to pixel.
  double m_position;
  double m_spp;
  double m_scale = 1.0, m_offset = 0.0;
  T m_low = kNoLow, m_high = kNoHigh;
  EnumBuffer<128> m_buffer;
  LONG m_state = 0;
  bool m_read = false;
  bool m_pending = false;  // the extremes of a pixel cut by growing data are held
};

namespace {
using Float = ZEL::EnumTraits<float>;

// Clears *out as well, so a refused call leaves the caller with null. The ratio must be above 0
// because the step kind divides by it.
bool Usable(IEnumFloatEx *samples, double spp, IPolyLineEnum **out) {
  if (out) *out = nullptr;
  return samples && std::isfinite(spp) && spp > 0;
}
}  // namespace

HRESULT MakeRangeEnum(IEnumFloatEx *samples, double samplesPerPixel, LONG startX,
                      const double *scale, IPolyLineEnum **out) {
  if (!out) return E_POINTER;
  if (!Usable(samples, samplesPerPixel, out)) return E_INVALIDARG;
  *out = new EnumRange<float, Float>(samples, samplesPerPixel, startX, scale);
  return S_OK;
}

HRESULT MakeStepEnum(IEnumFloatEx *samples, double samplesPerPixel, LONG startX,
                     const double *scale, IPolyLineEnum **out) {
  if (!out) return E_POINTER;
  if (!Usable(samples, samplesPerPixel, out)) return E_INVALIDARG;
  *out = new EnumStep<float, Float>(samples, samplesPerPixel, startX, scale);
  return S_OK;
}

HRESULT MakeFloatPolyLineEnum(IEnumFloatEx *samples, double samplesPerPixel, LONG startX,
                              const double *scale, IPolyLineEnum **out) {
  // Exactly one sample per pixel goes to steps. NaN fails the comparison and goes there too, where
  // Usable refuses it with E_INVALIDARG.
  return samplesPerPixel > 1 ? MakeRangeEnum(samples, samplesPerPixel, startX, scale, out)
                             : MakeStepEnum(samples, samplesPerPixel, startX, scale, out);
}

}  // namespace EnumPolyLine
