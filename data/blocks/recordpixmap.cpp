/*
 * Lays the records of a recording out along one pixel axis and converts both ways between pixels,
 * records and ticks. Changed settings mark the layout dirty, and the next call that needs the
 * starts goes through Ensure, which has DoRebuild fill m_starts with the first pixel of each
 * record's area. Lookups search that sorted column, take off the record's gap, and turn the
 * remaining pixels into ticks through the recording or the plain zoom factor. Sampling runs as
 * BeginOnline, repeated GrowOnline calls, then EndOnline; these adjust the column and the online
 * fields in place. The map owns one reference on its recording, if it has one.
 */
#include "data/blocks/recordpixmap.h"

#include <algorithm>
#include <array>
#include <boost/rational.hpp>
#include <cmath>
#include <cstdint>

#include "platform/base/saturate.h"
#include "platform/com/unknown_impl.h"
#include "utility/arrays/bitset.h"

namespace RecordData {
namespace {

using Rational = boost::rational<int64_t>;

// Kind passed with the layout queries; the length of the record being sampled is asked for with
// kind 0 instead.
constexpr DWORD kAnyKind = 0xC0000000;
// Default of both end fields. As an end record it means that the layout is not cut and runs to the
// recording's last record.
constexpr LONG kNoEnd = 0x7FFFFFFF;
constexpr HRESULT kDataCleared = HRESULT(0x80070001);

// The casts through DWORD keep a negative tick from sign-extending into the record half: record 2,
// tick -1 gives 0x00000002FFFFFFFF, from which TickOf brings back -1 and RecordOf 2.
ULONGLONG Position(LONG record, LONG tick) { return ULONGLONG(DWORD(record)) << 32 | DWORD(tick); }
LONG TickOf(ULONGLONG position) { return LONG(DWORD(position)); }
LONG RecordOf(ULONGLONG position) { return LONG(DWORD(position >> 32)); }

// Holds the lock; a copy gets a lock of its own.
class PixMapInitOnCopy {
 public:
  PixMapInitOnCopy() = default;
  // A std::mutex cannot be copied, so a defaulted copy constructor would be deleted. This one
  // builds a fresh, unlocked mutex whatever the state of the source's.
  PixMapInitOnCopy(const PixMapInitOnCopy &) {}
  PixMapInitOnCopy &operator=(const PixMapInitOnCopy &) = delete;

 protected:
  std::mutex m_lock;
};

}  // namespace

// Offsets inside a record count from its first data pixel, so they are negative within the gap
// before it. With a gap of 10 and an area starting at pixel 110, pixel 113 has offset -7 and pixel
// 120 offset 0.
class PixMap final : public PixMapInitOnCopy, public qv::UnknownImpl<IRecordDataPixMap> {
 public:
  explicit PixMap(IUnknown *data) {
    if (data) data->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&m_data));
  }
  // Used by Clone. Fields are listed by hand because the base classes start afresh, with a new
  // lock and a new reference count; a field added to the class must be added here too, or clones
  // silently get its default.
  PixMap(const PixMap &o)
      : PixMapInitOnCopy(o),
        qv::UnknownImpl<IRecordDataPixMap>(),
        m_data(o.m_data),
        m_samplesPerPixel(o.m_samplesPerPixel),
        m_ticksPerPixel(o.m_ticksPerPixel),
        m_onlineStart(o.m_onlineStart),
        m_onlineWidth(o.m_onlineWidth),
        m_onlineLength(o.m_onlineLength),
        m_starts(o.m_starts),
        m_endTick(o.m_endTick),
        m_endRecord(o.m_endRecord),
        m_leadingGap(o.m_leadingGap),
        m_recordGap(o.m_recordGap),
        m_setGap(o.m_setGap),
        m_sampling(o.m_sampling),
        m_layoutMode(o.m_layoutMode),
        m_recordGaps(o.m_recordGaps),
        m_online(o.m_online),
        m_keep(o.m_keep),
        m_dirty(o.m_dirty) {
    // The pointer was copied raw, so the copy needs its own reference to match the Release in its
    // destructor.
    if (m_data) m_data->AddRef();
  }
  ~PixMap() override {
    if (m_data) m_data->Release();
  }

  STDMETHODIMP SetLayoutMode(LONG mode) override {
    if (mode != m_layoutMode) m_dirty = true;
    m_layoutMode = mode;
    return S_OK;
  }
  STDMETHODIMP SetEndPosition(DWORD, ULONGLONG position) override {
    m_endTick = TickOf(position);
    m_endRecord = RecordOf(position);
    m_dirty = true;
    return S_OK;
  }
  STDMETHODIMP Reserved0() override { return E_NOTIMPL; }
  STDMETHODIMP SetGap(LONG type, LONG pixels) override {
    // The sign bit asks for the larger of the old and new gap: type 0x80000001 with 5 pixels
    // leaves a record gap of 8 at 8, while type 1 would set it to 5.
    const bool keepLarger = type < 0;
    LONG *gap = nullptr;
    switch (type & 0xFF) {
      case 0:
        gap = &m_leadingGap;
        break;
      case 1:
        gap = &m_recordGap;
        break;
      case 2:
        gap = &m_setGap;
        break;
      case 3:
        // Switching record gaps off leaves m_recordGap stored, so type 4 brings the same width
        // back.
        m_recordGaps = false;
        break;
      case 4:
        m_recordGaps = true;
        break;
      default:
        return E_INVALIDARG;
    }
    if (gap) *gap = keepLarger ? std::max(*gap, pixels) : pixels;
    m_dirty = true;
    return S_OK;
  }
  STDMETHODIMP GetGap(LONG type, LONG *pixels) override {
    if (!pixels) return E_POINTER;
    // Compares the whole type, unlike SetGap, so a type with the sign bit set is refused here.
    switch (type) {
      case 0:
        *pixels = m_leadingGap;
        return S_OK;
      case 1:
        *pixels = m_recordGaps ? m_recordGap : 0;
        return S_OK;
      case 2:
        *pixels = m_setGap;
        return S_OK;
      default:
        *pixels = 0;
        return E_INVALIDARG;
    }
  }
  STDMETHODIMP SetTicksPerPixel(const LONGLONG ticksPerPixel[2]) override {
    // A zero denominator has no value; boost::rational would throw.
    if (!ticksPerPixel) return E_POINTER;
    if (ticksPerPixel[1] == 0) return E_INVALIDARG;
    // The fraction is kept in lowest terms: setting 6/4 makes GetTicksPerPixel answer 3/2.
    SetZoom(Rational(ticksPerPixel[0], ticksPerPixel[1]));
    return S_OK;
  }
  STDMETHODIMP GetTicksPerPixel(LONGLONG ticksPerPixel[2]) override {
    if (!ticksPerPixel) return E_POINTER;
    ticksPerPixel[0] = m_ticksPerPixel.numerator();
    ticksPerPixel[1] = m_ticksPerPixel.denominator();
    return S_OK;
  }
  // Finds the zoom at which the span between two positions fills the given pixels. Gaps don't
  // scale with the zoom, so they are taken off the pixels first. With records of 1000 ticks, gaps
  // of 10, and a span from record 0 tick 200 to record 2 tick 300 in 230 pixels: 800 + 1000 + 300
  // = 2100 ticks over 230 - 20 = 210 pixels, a zoom of 10. On failure the zoom falls back to 1.
  STDMETHODIMP FitTicksPerPixel(LONG pixels, ULONGLONG from, ULONGLONG to) override {
    const LONG fr = RecordOf(from), tr = RecordOf(to);
    LONGLONG ticks;
    LONGLONG p = pixels;
    if (fr == tr) {
      ticks = LONGLONG(TickOf(to)) - TickOf(from);
    } else {
      ticks = LONGLONG(Length(fr)) - TickOf(from);
      for (LONG r = fr + 1; r < tr; ++r) ticks += Length(r);
      ticks += TickOf(to);
      // The gap before the first record lies outside the span and is not counted.
      for (LONG r = fr + 1; r <= tr; ++r) p -= Gap(r);
    }
    m_dirty = true;
    if (ticks <= 0 || p <= 0) {
      SetZoom(Rational(1, 1));
      // No pixels left for the ticks: a zero denominator is no zoom.
      return ticks <= 0 ? E_FAIL : E_INVALIDARG;
    }
    SetZoom(Rational(ticks, p));
    return S_OK;
  }
  STDMETHODIMP SetData(DWORD, IUnknown *data) override {
    IRecordData *d = nullptr;
    if (data) data->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&d));
    // The old reference is dropped after the new one is taken, so passing the object already held
    // cannot destroy it in between.
    if (m_data) m_data->Release();
    m_data = d;
    m_dirty = true;
    return S_OK;
  }
  STDMETHODIMP Rebuild() override {
    // Runs even when nothing is marked dirty, unlike Ensure.
    DoRebuild();
    return S_OK;
  }
  STDMETHODIMP BeginOnline(DWORD, DWORD, DWORD, DWORD, DWORD, SHORT keep) override {
    m_keep = keep != 0;
    // The column must be current before the sampled record is appended to it, since its start
    // follows from the last record's end.
    Ensure();
    m_online = true;
    m_onlineLength = 0;
    m_onlineWidth = 0;
    DWORD complete = 0;
    if (m_data) m_data->GetNumCompleteRecords(kAnyKind, &complete);
    m_sampling = LONG(complete);
    // The number of complete records is also the index of the one being sampled. The recording may
    // not have listed it yet; the column then ends just before it and gets one more start here.
    if (m_starts.size() == size_t(complete)) m_starts.push_back(NextAreaStart());
    if (size_t(m_sampling) < m_starts.size())
      m_onlineStart = m_starts[size_t(m_sampling)] + Gap(m_sampling);
    LONG length = 0;
    if (m_data) m_data->GetRecordLength(0, DWORD(m_sampling), &length);
    m_onlineLength = length;
    m_onlineWidth = OnlineWidth();
    return S_OK;
  }
  STDMETHODIMP GrowOnline(DWORD, LONG ticks, LONGLONG *endPixel) override {
    LONGLONG end;
    // In a negative layout mode the caller's tick counts are added up and the width follows from
    // the zoom; otherwise length and pixels are asked from the recording again, and ticks is
    // ignored.
    if (m_layoutMode < 0) {
      m_onlineLength += ticks;
      m_onlineWidth = OnlineWidth();
      end = m_onlineStart + m_onlineWidth;
    } else {
      m_onlineLength = Length(m_sampling, 0);
      m_onlineWidth = OnlineWidth();
      end = m_onlineStart + DataPixels(m_sampling);
    }
    if (endPixel) *endPixel = end;
    return S_OK;
  }
  STDMETHODIMP EndOnline() override {
    // With keep off, the column held an extra entry for the sampled record, which goes away with
    // the end of sampling.
    if (!m_keep && !m_starts.empty()) m_starts.pop_back();
    m_online = false;
    m_onlineLength = 0;
    m_onlineWidth = 0;
    return S_OK;
  }
  // While sampling, gives the first data pixel of the sampled record. Otherwise answers S_FALSE
  // with the first data pixel that a record appended next would have.
  STDMETHODIMP GetOnlineEnd(DWORD, LONGLONG *pixel) override {
    if (!pixel) return E_POINTER;
    Ensure();
    if (m_online) {
      *pixel = m_onlineStart;
      return S_OK;
    }
    *pixel = NextAreaStart() + Gap(LONG(m_starts.size()));
    return S_FALSE;
  }
  STDMETHODIMP GetData(IRecordData **data) override {
    if (data) {
      *data = m_data;
      // The caller receives a reference of its own and must release it.
      if (m_data) m_data->AddRef();
    }
    return S_OK;
  }
  STDMETHODIMP GetEndPixel(LONGLONG *pixel) override {
    if (!pixel) return E_POINTER;
    Ensure();
    *pixel = m_starts.empty() ? 0 : NextAreaStart();
    return S_OK;
  }
  STDMETHODIMP GetRecordCount(LONG *count) override {
    if (!count) return E_POINTER;
    Ensure();
    *count = LONG(m_starts.size());
    return S_OK;
  }
  STDMETHODIMP PixelToRecord(LONGLONG pixel, LONG *record) override {
    if (!record) return E_POINTER;
    Ensure();
    *record = 0;
    if (m_starts.empty()) return S_FALSE;
    *record = Search(pixel);
    return S_OK;
  }
  STDMETHODIMP PixelToRecordPixel(LONGLONG pixel, PixelPosition *position,
                                  LONGLONG *areaEnd) override {
    if (!position) return E_POINTER;
    Ensure();
    // Outside the laid-out pixels the answer is S_FALSE with offset 0 in the nearest record: the
    // first for a negative pixel, the last beyond the end.
    if (m_starts.empty() || pixel < 0 || pixel >= NextAreaStart()) {
      *position = {0, m_starts.empty() ? 0 : Search(pixel)};
      if (areaEnd) *areaEnd = 0;
      return S_FALSE;
    }
    const LONG r = Search(pixel);
    *position = {LONG(pixel - m_starts[size_t(r)] - Gap(r)), r};
    if (areaEnd) *areaEnd = std::max(pixel, AreaEnd(r));
    return S_OK;
  }
  // Inverse of PixelToRecordPixel. The offset is added unchecked, so a negative one lands in the
  // gap and a large one in later records.
  STDMETHODIMP RecordPixelToPixel(PixelPosition position, LONGLONG *pixel) override {
    if (!pixel) return E_POINTER;
    Ensure();
    if (position.record < 0 || size_t(position.record) >= m_starts.size()) {
      *pixel = m_starts.empty() ? 0 : NextAreaStart();
      return S_FALSE;
    }
    *pixel = m_starts[size_t(position.record)] + Gap(position.record) + position.offset;
    return S_OK;
  }
  STDMETHODIMP GetRecordArea(LONG record, LONGLONG *lead, LONGLONG *areaEnd) override {
    if (!lead) return E_POINTER;
    Ensure();
    if (record < 0 || size_t(record) >= m_starts.size()) {
      *lead = LONGLONG(0x8000000000000000ULL);
      if (areaEnd) *areaEnd = LONGLONG(0x8000000000000000ULL);
      return S_FALSE;
    }
    *lead = -LONGLONG(Gap(record));
    if (areaEnd) *areaEnd = AreaEnd(record);
    return S_OK;
  }
  STDMETHODIMP PixelToPosition(LONG rounding, LONGLONG pixel, LONGLONG *offset,
                               ULONGLONG *position) override {
    if (!offset || !position) return E_POINTER;
    Ensure();
    *offset = 0;
    *position = 0;
    if (m_starts.empty()) return S_FALSE;
    const LONG r = Search(pixel);
    const LONG gap = Gap(r);
    const LONGLONG off = pixel - m_starts[size_t(r)] - gap;
    *offset = off;
    if (off >= 0) {
      LONG tick = 0;
      const HRESULT hr =
          m_data ? m_data->PixelsToTicks(kAnyKind, DWORD(r), Zoom().data(), off, &tick) : E_FAIL;
      *position = Position(r, tick);
      return hr;
    }
    // In a gap, rounding 1 picks the end of the previous record, 0 the nearer side, and other
    // values the start of this record. With a gap of 10, offset -7 gives -7 + 5 < 0 and goes to
    // the previous record, while -5 gives 0 and stays. The gap before record 0 has no previous
    // record and reads as tick 0.
    if (r > 0 && (rounding == 1 || (rounding == 0 && off + gap / 2 < 0))) {
      LONG length = 0;
      const HRESULT hr = m_data ? m_data->GetRecordLength(kAnyKind, DWORD(r - 1), &length) : E_FAIL;
      *position = Position(r - 1, length);
      return hr;
    }
    *position = Position(r, 0);
    return S_OK;
  }
  STDMETHODIMP TickToPixel(DWORD, LONG record, double tick, double *pixel) override {
    if (!pixel) return E_POINTER;
    Ensure();
    *pixel = 0;
    if (record < 0 || size_t(record) >= m_starts.size() || m_samplesPerPixel == 0)
      return E_INVALIDARG;
    *pixel = double(m_starts[size_t(record)] + Gap(record)) + tick / m_samplesPerPixel;
    return S_OK;
  }
  STDMETHODIMP PixelToTick(LONG rounding, double pixel, LONGLONG *offset, LONG *record,
                           double *tick) override {
    if (!offset || !record || !tick) return E_POINTER;
    Ensure();
    *offset = 0;
    *record = 0;
    *tick = 0;
    if (m_starts.empty() || !std::isfinite(pixel)) return S_FALSE;
    // Starts are whole pixels, so the floor finds the same record as the fractional pixel would.
    const LONG r = Search(qv::SaturatingCast<LONGLONG>(std::floor(pixel), 0));
    const LONG gap = Gap(r);
    const double x = pixel - double(m_starts[size_t(r)] + gap);
    *offset = qv::SaturatingCast<LONGLONG>(x, 0);
    *record = r;
    if (x >= 0) {
      *tick = x * m_samplesPerPixel;
      return S_OK;
    }
    if (r > 0 && (rounding == 1 || (rounding == 0 && gap / 2 + x < 0))) {
      LONG length = 0;
      const HRESULT hr = m_data ? m_data->GetRecordLength(kAnyKind, DWORD(r - 1), &length) : E_FAIL;
      *record = r - 1;
      *tick = length;
      return hr;
    }
    return S_OK;
  }
  STDMETHODIMP GetPixelTiming(DWORD kind, PixelPosition position, DWORD, RecordTimeInfo *info,
                              double *secondsPerPixel, double *ticks) override {
    RecordTimeInfo local{};
    RecordTimeInfo *t = info ? info : &local;
    const HRESULT hr =
        m_data ? m_data->GetRecordTimeInfo(kind, DWORD(position.record), 0, t) : E_FAIL;
    if (secondsPerPixel) *secondsPerPixel = t->tickInterval * m_samplesPerPixel;
    // Offsets inside the gap count as tick 0.
    if (ticks) *ticks = position.offset > 0 ? position.offset * m_samplesPerPixel : 0.0;
    return hr;
  }
  STDMETHODIMP GetRecordStartPixel(DWORD, LONG record, LONGLONG *pixel) override {
    if (!pixel) return E_POINTER;
    Ensure();
    if (record >= 0 && size_t(record) < m_starts.size()) {
      *pixel = m_starts[size_t(record)] + Gap(record);
      return S_OK;
    }
    if (m_online && record <= m_sampling) return GetOnlineEnd(0, pixel);
    *pixel = m_starts.empty() ? 0x7FFFFFFFFFFFFFFFLL : NextAreaStart();
    // The record just after the last one is answered with S_FALSE and the end of the axis; others
    // outside the column are invalid. The cast makes a negative record huge, so it cannot match
    // the size.
    return size_t(record) == m_starts.size() ? S_FALSE : E_INVALIDARG;
  }
  STDMETHODIMP GetTicksPerPixelAt(DWORD, DWORD, LONGLONG ticksPerPixel[2]) override {
    return GetTicksPerPixel(ticksPerPixel);
  }
  STDMETHODIMP GetSecondsPerPixel(DWORD, LONG record, double *seconds) override {
    if (!seconds) return E_POINTER;
    double interval = 0;
    const HRESULT hr =
        m_data ? m_data->GetTickInterval(0x80000000, DWORD(record), &interval) : E_FAIL;
    *seconds = interval * m_samplesPerPixel;
    return hr;
  }
  STDMETHODIMP GetPixelTimeInfo(DWORD kind, PixelPosition position, DWORD, PixelTimeRecord *info,
                                double *secondsPerPixel, double *seconds) override {
    RecordTimeInfo t{};
    const HRESULT hr =
        m_data ? m_data->GetRecordTimeInfo(kind, DWORD(position.record), 0, &t) : E_FAIL;
    if (info)
      *info = {t.startTime, t.startTimeSecond, t.dataOrigin, t.dataOriginSecond,
               t.timeZeroTick * t.tickInterval};
    const double spp = t.tickInterval * m_samplesPerPixel;
    if (secondsPerPixel) *secondsPerPixel = spp;
    if (seconds) *seconds = position.offset > 0 ? position.offset * spp : 0.0;
    return hr;
  }
  STDMETHODIMP OnDataChanged(HRESULT code, ULONGLONG, ULONGLONG) override {
    // Other notifications leave the starts as they are; growth while sampling comes in through
    // GrowOnline.
    if (code == E_HANDLE || code == kDataCleared) m_dirty = true;
    return S_OK;
  }
  STDMETHODIMP Nop0() override { return S_OK; }
  STDMETHODIMP Nop1() override { return S_OK; }
  STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
  STDMETHODIMP TickToPixelAt(DWORD, DWORD, LONG record, double tick, double *pixel) override {
    return TickToPixel(0, record, tick, pixel);
  }
  STDMETHODIMP Nop2(DWORD, LONG *value) override {
    if (value) *value = 0;
    return S_OK;
  }
  STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
  STDMETHODIMP GetSecondsPerPixelRaw(DWORD, LONG record, double *seconds) override {
    if (!seconds) return E_POINTER;
    double interval = 0;
    const HRESULT hr = m_data ? m_data->GetTickInterval(0, DWORD(record), &interval) : E_FAIL;
    *seconds = FAILED(hr) ? 0.0 : interval * m_samplesPerPixel;
    return hr;
  }
  STDMETHODIMP Clone(IRecordDataPixMap **out) override {
    if (!out) return E_FAIL;
    *out = new PixMap(*this);
    return S_OK;
  }

 private:
  // Sets both forms of the zoom, which must agree: the exact fraction is handed to the recording,
  // the double serves the map's own arithmetic. A zero numerator is let through, so code that
  // divides by m_samplesPerPixel tests it for 0 first.
  void SetZoom(const Rational &zoom) {
    m_ticksPerPixel = zoom;
    m_samplesPerPixel = double(zoom.numerator()) / double(zoom.denominator());
    m_dirty = true;
  }
  std::array<LONGLONG, 2> Zoom() const {
    return {m_ticksPerPixel.numerator(), m_ticksPerPixel.denominator()};
  }
  LONG Length(LONG record, DWORD kind = kAnyKind) const {
    LONG ticks = 0;
    if (m_data) m_data->GetRecordLength(kind, DWORD(record), &ticks);
    return ticks;
  }
  LONGLONG DataPixels(LONG record) const {
    LONGLONG pixels = 0;
    if (m_data) m_data->GetNumPixels(kAnyKind, DWORD(record), Zoom().data(), &pixels);
    return pixels;
  }
  LONGLONG OnlineWidth() const {
    // A NaN length reads as no width.
    return m_samplesPerPixel == 0 ? 0
                                  : qv::SaturatingCast<LONGLONG>(m_onlineLength / m_samplesPerPixel, 0);
  }
  // Record 0 gets the leading gap. A later record with a non-empty channel set gets the set gap,
  // even when record gaps are off; the rest get the record gap.
  LONG Gap(LONG record) const {
    if (record <= 0) return m_leadingGap;
    ZEL::Bitset set;
    if (m_data) m_data->GetRecordChannelSet(kAnyKind, DWORD(record), &set);
    if (set.FindFirst() != ZEL::Bitset::kNone) return m_setGap;
    return m_recordGaps ? m_recordGap : 0;
  }
  LONGLONG Width(LONG record) const {
    // Tested first, so the cut at the end tick also holds for a record being sampled. 10 ticks at
    // 4 per pixel take ceil(2.5) = 3 pixels; the 1e-8 keeps a quotient a hair above a whole number
    // from costing one more.
    if (record == m_endRecord) {
      if (m_samplesPerPixel == 0) return 0;
      return qv::SaturatingCast<LONGLONG>(std::ceil(m_endTick * (1.0 / m_samplesPerPixel) - 1e-8), 0);
    }
    if (m_online && record == m_sampling && m_layoutMode < 0) return m_onlineWidth;
    return DataPixels(record);
  }
  // The pixel after the last record's area; 0 without records.
  LONGLONG NextAreaStart() const {
    if (m_starts.empty()) return 0;
    const LONG last = LONG(m_starts.size()) - 1;
    return m_starts.back() + Gap(last) + Width(last);
  }
  LONGLONG AreaEnd(LONG record) const {
    return size_t(record) + 1 < m_starts.size() ? m_starts[size_t(record) + 1] : NextAreaStart();
  }
  // The last record whose start is not beyond the pixel; 0 for pixels before them all.
  LONG Search(LONGLONG pixel) const {
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), pixel);
    return it == m_starts.begin() ? 0 : LONG(it - m_starts.begin() - 1);
  }
  void Ensure() {
    if (!m_dirty) return;
    std::lock_guard<std::mutex> hold(m_lock);
    // Tested again under the lock, so a thread that waited for another's rebuild does not repeat
    // it.
    if (m_dirty) DoRebuild();
  }
  void DoRebuild() {
    m_starts.clear();
    DWORD count = 0;
    if (m_data) m_data->GetNumRecords(kAnyKind, &count);
    LONGLONG n = count;
    // With keep off, the sampled record is laid out in addition to those the recording counts.
    if (m_online && !m_keep) ++n;
    if (m_endRecord != kNoEnd) n = std::min<LONGLONG>(n, LONGLONG(m_endRecord) + 1);
    if (n > 0) m_starts.reserve(std::max<size_t>(8, size_t(n)));
    // Mode 1 adds up exact positions and rounds each start by itself, so errors don't pile up.
    // Three records of 10 ticks at 3 per pixel without gaps start at 0, 3 and 7, where whole
    // widths of 4 would give 0, 4 and 8.
    if (m_layoutMode == 1) {
      double x = 0.0;
      for (LONG i = 0; i < n; ++i) {
        m_starts.push_back(qv::SaturatingRound<LONGLONG>(x, 0));
        x += Gap(i);
        if (i + 1 < n && m_samplesPerPixel != 0) x += Length(i) / m_samplesPerPixel;
      }
    } else {
      LONGLONG s = 0;
      for (LONG i = 0; i < n; ++i) {
        m_starts.push_back(s);
        // A start includes the gap and data of all records before it: with a leading gap of 10, a
        // record gap of 5 and widths 100 and 50, the starts are 0 and 110 and the axis ends at
        // 165.
        s += Width(i) + Gap(i);
      }
    }
    // Recomputed so that a rebuild in the middle of sampling leaves GrowOnline with the right
    // base.
    m_onlineStart =
        m_online && !m_starts.empty() ? m_starts.back() + Gap(LONG(m_starts.size()) - 1) : 0;
    m_dirty = false;
  }

  IRecordData *m_data = nullptr;
  double m_samplesPerPixel = 1.0;
  Rational m_ticksPerPixel{1, 1};
  LONGLONG m_onlineStart = 0;
  LONGLONG m_onlineWidth = 0;
  LONG m_onlineLength = 0;
  // Indexed by record number. Search relies on ascending order, which holds as long as gaps and
  // widths are not negative.
  std::vector<LONGLONG> m_starts;
  LONG m_endTick = kNoEnd;
  LONG m_endRecord = kNoEnd;
  LONG m_leadingGap = 0;
  LONG m_recordGap = 0;
  LONG m_setGap = 0;
  LONG m_sampling = 0;
  LONG m_layoutMode = 0;
  bool m_recordGaps = true;
  bool m_online = false;
  bool m_keep = true;
  bool m_dirty = true;
};

HRESULT MakePixMap(IUnknown *data, IRecordDataPixMap **out) {
  if (!out) return E_POINTER;
  *out = new PixMap(data);
  return S_OK;
}

}  // namespace RecordData
