// IRecordData of the recording data object: records, channels, lengths, rates, units, single
// values, enumerator factories, positions and pixels, addressed by data position.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "data/recording/recording_res.h"
#include "data/recording/trevomemdata.h"
#include "framework/uiservices/progressclass.h"
#include "framework/vekids.h"
#include "platform/base/saturate.h"
#include "utility/text/resstring.h"

namespace ZELData {

namespace {

constexpr DWORD kAutomaticKind = kChooseShownStore;  // 0x40000000
constexpr DWORD kKindMask = 0xFF;
constexpr DWORD kUnitsMask = kUnitsNoPrefix | kUnitsPrefixed;
// A flag in the kind argument of GetDataRange. It asks that the range of a 12-bit or 16-bit
// channel be widened to at least 640 raw steps.
constexpr DWORD kKeepIntegerSpan = 0x10000;
// The largest LONG, used both as a record index and as a tick. With both halves set to it, a
// position means the current end of the open record in GetPositionTime. As a tick it is not below
// any record length, which NormalizePositionForward relies on.
constexpr DWORD kLiveRecord = 0x7FFFFFFF;

// A data position holds the record index in its upper 32 bits and the tick in its lower 32 bits,
// so 0x0000000200000064 is tick 100 of record 2. Comparing two positions as plain integers
// therefore orders them by record first and tick second.
DWORD RecordOf(ULONGLONG position) { return DWORD(position >> 32); }
DWORD TickOf(ULONGLONG position) { return DWORD(position); }
double NoValue() { return std::bit_cast<double>(kNoValueDoubleBits); }
double Seconds(const Rational &r) { return double(r.numerator()) / double(r.denominator()); }

// A ticks-per-pixel pair as a ratio; false for a zero numerator or denominator, which the
// rational arithmetic cannot divide by.
bool TicksPerPixel(const LONGLONG ratio[2], Rational *r) {
  // A null pair is refused as well, and *r is not written on this path, so callers must test the
  // result before they use the ratio.
  if (!ratio || ratio[0] == 0 || ratio[1] == 0) return false;
  return MakeRational(ratio[0], ratio[1], r);
}

// The record's ticks, or 0 without a record.
LONG LengthOf(const Record *r) { return r ? r->length : 0; }

}  // namespace

// Settles whether a channel is looked up as sampled or calculated. A virtual kind, or an explicit
// kind without the automatic flag, comes back unchanged. Otherwise the channel's entry in the
// calculation setups decides.
DWORD TrevoMemData::ResolveKind(DWORD kind, DWORD channel) const {
  if ((kind & kKindMask) == kVirtualKind) return kind;
  if ((kind & kAutomaticKind) == 0 && (kind & kKindMask) != 0) return kind;
  // A channel beyond the end of the list, or one with an empty entry, counts as sampled.
  const auto &setups = m_calculations[0];
  const bool calculated = channel < setups.size() && setups[channel];
  // The automatic flag is cleared because the choice is now made. Other flags above the low byte,
  // such as units or tick positions, stay in the result.
  return (kind | (calculated ? kCalculatedKind : kSampledKind)) & ~kAutomaticKind;
}

// Looks up record and channel together under the record lock and returns null if either is
// missing. No reference is added for the caller, so a method that hands the pointer out must call
// AddRef itself.
RecordChannelBase *TrevoMemData::GetRecordChannel(DWORD kind, DWORD record, DWORD channel) {
  LockRecords();
  const DWORD resolved = ResolveKind(kind, channel);
  Record *r = RecordAt(record);
  RecordChannelBase *found = r ? r->GetChannel(resolved, channel) : nullptr;
  UnlockRecords();
  return found;
}

// The open record can already be the last entry of the list or still stand outside it. With three
// listed records its index is 2 if it is the last of them, and 3 if it is not yet listed.
bool TrevoMemData::IsOpenRecordIndex(DWORD index) const {
  if (!m_openRecord) return false;
  const DWORD count = RecordCount();
  if (count > 0 && m_records.back() == m_openRecord) return index == count - 1;
  return index == count;
}

// ---- Channels and lengths

STDMETHODIMP TrevoMemData::QueryChannelTitle(DWORD kind, DWORD channel, DWORD flags,
                                             ZEL::String *text) {
  if (!text) return E_POINTER;
  HRESULT hr = S_OK;
  ZEL::String title;
  if ((kind & kKindMask) == kVirtualKind) {
    hr = E_INVALIDARG;
  } else {
    // The default name serves twice: as the title of a channel without a stored name, and as the
    // yardstick for whether a stored name was changed. From channel 1000 on it is empty.
    const ZEL::String standard =
        channel < 1000 ? DefaultChannelName(INT32(channel)) : ZEL::String();
    title = standard;
    if (channel < channelNames.GetCount()) {
      title = channelNames.GetAt(channel);
      // The sign bit asks for the channel number in front of the title, and it is added just where
      // the name differs from the default. Channel index 2 named "Flow" becomes "Ch3: Flow", since
      // the shown number counts from 1.
      if ((flags & 0x80000000) && !(title == standard)) {
        ZEL::String shown = ZEL::String::FromUtf8("Ch" + std::to_string(channel + 1) + ": ");
        shown += title;
        title = shown;
      }
    } else {
      // The failure code does not leave the text empty-handed: the caller still receives the
      // default name, or an empty string from channel 1000 on.
      hr = E_INVALIDARG;
    }
  }
  *text = title;
  return hr;
}

STDMETHODIMP TrevoMemData::GetNumChannels(DWORD, LONG *count) { return GetNumChannels(count); }

// The cast keeps the low 32 bits of the total. GetTotalLength64 is the call for recordings whose
// tick count may not fit.
STDMETHODIMP TrevoMemData::GetTotalLength(DWORD, DWORD *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = DWORD(m_totalTicks);
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetTotalLength64(DWORD, LONGLONG *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = LONGLONG(m_totalTicks);
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetSamplingNumSamples(DWORD kind, DWORD channel, LONG *count) {
  return GetOpenRecordSampleCount(kind, channel, count);
}

STDMETHODIMP TrevoMemData::GetNumRecords(DWORD, DWORD *count) { return GetNumRecords(count); }

STDMETHODIMP TrevoMemData::GetNumCompleteRecords(DWORD, DWORD *count) {
  if (!count) return E_POINTER;
  const DWORD n = RecordCount();
  // The open record is subtracted just when it is already in the list; while it stands outside,
  // the listed records are all complete.
  const bool listed = m_openRecord && n > 0 && m_records.back() == m_openRecord;
  *count = listed ? n - 1 : n;
  // The return code carries a second answer: S_OK while a record is open, S_FALSE while none is.
  // The count is valid in both cases.
  return m_openRecord ? S_OK : S_FALSE;
}

STDMETHODIMP TrevoMemData::GetNumSamples(DWORD kind, DWORD record, DWORD channel, LONG *count) {
  if (!count) return E_POINTER;
  *count = 0;
  RecordChannelBase *c = GetRecordChannel(kind, record, channel);
  // A missing record or channel is not treated as a failure here: the count stays 0 and the caller
  // sees S_FALSE, which SUCCEEDED accepts. Many of the queries below follow the same convention.
  return c ? c->GetNumSamples(kind, count) : S_FALSE;
}

STDMETHODIMP TrevoMemData::GetRecordLength(DWORD, DWORD record, LONG *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = 0;
  if (record < RecordCount()) {
    *ticks = m_records[record]->length;
    return S_OK;
  }
  // An index at or past the end of the list is answered with the length of the open record, if
  // there is one.
  if (!m_openRecord) return S_FALSE;
  *ticks = m_openRecord->length;
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetEndPosition(DWORD, ULONGLONG *position) {
  if (!position) return E_POINTER;
  // The end is the last listed record with its length as tick, one past its last tick. With three
  // records, the last 500 ticks long, it is record 2, tick 500. An open record that is not yet
  // listed does not count, and an empty list gives 0.
  const DWORD n = RecordCount();
  *position = n ? DataPosition(n - 1, DWORD(m_records.back()->length)) : 0;
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetRecordChannelSet(DWORD kind, DWORD record, ZEL::Bitset *set) {
  if (!set) return E_POINTER;
  ZEL::Bitset result;
  LockRecords();
  // Listed, open and default records alike: the channels the record holds of the kind.
  Record *r = RecordAt(record);
  if (r) {
    // Under the automatic kind each channel may resolve to sampled or calculated on its own, so
    // the loop has to run to the larger of the two counts. The lookup in the loop then decides
    // whether the channel exists.
    const DWORD n = std::max(r->ChannelCount(kSampledKind), r->ChannelCount(kCalculatedKind));
    const DWORD limit = (kind & kKindMask) == kVirtualKind ? r->ChannelCount(kVirtualKind) : n;
    for (DWORD i = 0; i < limit; ++i)
      if (r->GetChannel(ResolveKind(kind, i), i)) result.SetBit(i, true);
  }
  UnlockRecords();
  *set = result;
  // The pointer is used here as a yes or no after the lock is released. An existing record without
  // a matching channel gives S_OK and an empty set; S_FALSE means there is no such record.
  return r ? S_OK : S_FALSE;
}

STDMETHODIMP TrevoMemData::HasChannelData(DWORD kind, DWORD record, DWORD channel, SHORT *has) {
  if (!has) return E_POINTER;
  // The answer is given twice, as a COM boolean (-1 for true, 0 for false) and as S_OK or S_FALSE.
  const bool found = GetRecordChannel(kind, record, channel) != nullptr;
  *has = found ? -1 : 0;
  return found ? S_OK : S_FALSE;
}

STDMETHODIMP TrevoMemData::HasChannelDataInRecords(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                                   DWORD channel, SHORT *has) {
  if (!has) return E_POINTER;
  *has = 0;
  const DWORD n = RecordCount();
  // The empty list has to leave before n - 1 is formed, because the unsigned subtraction would
  // wrap to 0xFFFFFFFF.
  if (n == 0) return S_FALSE;
  // Callers may pass a very large last record to mean the end of the list. A first record beyond
  // the clamped last one makes the loop empty and gives S_FALSE.
  const DWORD last = std::min(lastRecord, n - 1);
  for (DWORD r = firstRecord; r <= last; ++r)
    if (GetRecordChannel(kind, r, channel)) {
      *has = -1;
      return S_OK;
    }
  return S_FALSE;
}

STDMETHODIMP TrevoMemData::GetNumChannelsOfKind(DWORD kind, LONG *count) {
  if (!count) return E_POINTER;
  // The counts come from the default record rather than from recorded data, so they do not depend
  // on which records exist. The trim runs first so that the trimmed arrays are the ones counted.
  LockRecords();
  m_defaultRecord.TrimChannelArrays();
  const DWORD sampled = m_defaultRecord.ChannelCount(kSampledKind);
  const DWORD calculated = m_defaultRecord.ChannelCount(kCalculatedKind);
  const DWORD k = kind & kKindMask;
  // Without an explicit kind a channel index may belong to either sort, so the larger count covers
  // both. With 4 sampled and 6 calculated channels the answer is 6.
  if (kind & kAutomaticKind || k == 0)
    *count = LONG(std::max(sampled, calculated));
  else
    *count = LONG(m_defaultRecord.ChannelCount(k));
  UnlockRecords();
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetRecordChannel(DWORD kind, DWORD record, DWORD channel,
                                            IZELRecordChannel **out) {
  if (!out) return E_POINTER;
  RecordChannelBase *c = GetRecordChannel(kind, record, channel);
  *out = c;
  if (!c) return S_FALSE;
  // The lookup returns a pointer without a reference of its own. This one belongs to the caller,
  // who must release it.
  c->AddRef();
  return S_OK;
}

STDMETHODIMP TrevoMemData::FindChannelSetup(ULONGLONG channelId, IUnknown **setup) {
  if (!setup) return E_POINTER;
  // A local of the exact type is needed because an IUnknown ** cannot stand in for an IOffLineData
  // **. If the query leaves it alone, the caller gets null together with the query's own result.
  IOffLineData *calculation = nullptr;
  const HRESULT hr = QueryChannelCalculation(channelId, &calculation);
  *setup = calculation;
  return hr;
}

// Collects the union over the records: a channel is set if at least one record in the range holds
// it.
STDMETHODIMP TrevoMemData::FindChannelsWithData(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                                ZEL::Bitset *set) {
  if (!set) return E_POINTER;
  ZEL::Bitset result;
  const DWORD n = RecordCount();
  HRESULT hr = S_FALSE;
  if (n > 0) {
    const DWORD last = std::min(lastRecord, n - 1);
    // S_OK says that the first record is in the list, not that a channel was found, so the set can
    // still be empty. Each record brings its own channel limit, since records may differ in how
    // many channels they hold.
    if (firstRecord < n) {
      hr = S_OK;
      for (DWORD r = firstRecord; r <= last; ++r) {
        Record *rec = m_records[r];
        const DWORD k = kind & kKindMask;
        const DWORD limit =
            (kind & kAutomaticKind || k == 0)
                ? std::max(rec->ChannelCount(kSampledKind), rec->ChannelCount(kCalculatedKind))
                : rec->ChannelCount(k);
        for (DWORD i = 0; i < limit; ++i)
          if (GetRecordChannel(kind, r, i)) result.SetBit(i, true);
      }
    }
  }
  *set = result;
  return hr;
}

STDMETHODIMP TrevoMemData::GetSamplingCommonLength(DWORD, LONG *ticks) {
  return GetOpenRecordLength(0, ticks);
}

STDMETHODIMP TrevoMemData::GetCompleteDataEnd(DWORD, ULONGLONG *position) {
  if (!position) return E_POINTER;
  *position = 0;
  const DWORD n = RecordCount();
  if (n == 0) return S_OK;
  DWORD r = n - 1;
  LONGLONG length = m_records[r]->GetAvailableLength();
  // When the last record has nothing available yet, the end is taken from the record before it. If
  // record 2 gives 0 and record 1 gives 800, the result is record 1, tick 800. The step back is
  // made once, so a second empty record gives its own tick 0.
  if (length == 0 && r > 0) length = m_records[--r]->GetAvailableLength();
  *position = DataPosition(r, DWORD(length));
  return S_OK;
}

// ---- Units and rates

HRESULT TrevoMemData::RecordUnitsText(DWORD kind, DWORD record, DWORD channel, ZEL::String *text) {
  if (!text) return E_POINTER;
  *text = ZEL::String();
  RecordChannelBase *c = GetRecordChannel(kind, record, channel);
  return c ? c->GetUnitsText(kind, text) : S_FALSE;
}

STDMETHODIMP TrevoMemData::GetUnitName(DWORD kind, DWORD record, DWORD channel, IUnitName **unit) {
  if (!unit) return E_POINTER;
  *unit = nullptr;
  RecordChannelBase *c = GetRecordChannel(kind, record, channel);
  // Unlike most channel queries here, a missing channel is a failure, not S_FALSE.
  if (!c) return E_FAIL;
  UnitConvHandle units;
  HRESULT hr = c->GetUnitsConversion(0, &units);
  // A call that succeeds but leaves the handle empty is turned into E_FAIL, because there is no
  // conversion to ask for a name.
  if (FAILED(hr) || units.IsEmpty()) return FAILED(hr) ? hr : E_FAIL;
  return units->GetUnitName(kind, unit);
}

STDMETHODIMP TrevoMemData::GetUnitsConversion(DWORD kind, DWORD record, DWORD channel,
                                              UnitConvRep **conversion) {
  if (!conversion) return E_POINTER;
  *conversion = nullptr;
  RecordChannelBase *c = GetRecordChannel(kind, record, channel);
  if (!c) return S_FALSE;
  UnitConvHandle units;
  const HRESULT hr = c->GetUnitsConversion(0, &units);
  // Here an empty handle keeps the success code, so callers must test the returned pointer and not
  // just the result.
  if (FAILED(hr) || units.IsEmpty()) return hr;
  void *rep = nullptr;
  if (FAILED(units->QueryInterface(IID_UnitConvRepIdentity, &rep)) || !rep) return E_FAIL;
  units->AddRef();
  *conversion = static_cast<UnitConvRep *>(rep);
  return hr;
}

// The pair is left as passed when there is no channel, so a caller that goes on after S_FALSE
// should fill in defaults first.
HRESULT TrevoMemData::RecordScaling(DWORD kind, DWORD record, DWORD channel, double scaling[2]) {
  if (!scaling) return E_POINTER;
  RecordChannelBase *c = GetRecordChannel(kind, record, channel);
  return c ? c->GetScaling(kind, scaling) : S_FALSE;
}

STDMETHODIMP TrevoMemData::GetTickInterval(DWORD, DWORD record, double *seconds) {
  if (!seconds) return E_POINTER;
  *seconds = 0.0;
  Record *r = RecordAt(record);
  // An interval of zero is reported as a failure, so a caller that checks the result can divide by
  // the value. GetTickIntervalRatio, by contrast, passes a zero numerator on with S_OK.
  if (!r || r->tickInterval.numerator() == 0) return E_FAIL;
  *seconds = Seconds(r->tickInterval);
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetTickIntervalRatio(DWORD, DWORD record, LONGLONG ratio[2]) {
  if (!ratio) return E_POINTER;
  // The preset 0/1 keeps the denominator usable for a caller that divides without looking at the
  // failure code.
  ratio[0] = 0;
  ratio[1] = 1;
  Record *r = RecordAt(record);
  if (!r) return E_FAIL;
  ratio[0] = r->tickInterval.numerator();
  ratio[1] = r->tickInterval.denominator();
  return S_OK;
}

// Starts from the tick interval and stretches it by the channel's rate. If the channel is missing,
// the plain tick interval stays in *seconds and S_FALSE is returned.
HRESULT TrevoMemData::RecordSampleInterval(DWORD kind, DWORD record, DWORD channel,
                                           double *seconds) {
  if (!seconds) return E_POINTER;
  const HRESULT hr = GetTickInterval(kind, record, seconds);
  if (FAILED(hr)) return hr;
  // With tick positions asked for, the step between positions is the tick itself, so the channel's
  // rate plays no part.
  if (kind & kTickPositions) return S_OK;
  RecordChannelBase *c = GetRecordChannel(kind, record, channel);
  if (!c) return S_FALSE;
  LONGLONG rate[2] = {1, 1};
  c->GetSampleRate(0, rate);
  // The rate is samples per tick, as numerator over denominator, so the interval is multiplied by
  // its inverse. At 1/4 and a tick of 0.0001 s a sample lasts 0.0004 s. The numerator is the
  // divisor here and must not be zero.
  if (rate[0] == 0) return E_FAIL;
  *seconds = *seconds * double(rate[1]) / double(rate[0]);
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetSampleRateAndOffset(DWORD kind, DWORD record, DWORD channel,
                                                  LONGLONG rate[2], double *offset) {
  if (!rate || !offset) return E_POINTER;
  rate[0] = rate[1] = 1;
  *offset = 0.0;
  RecordChannelBase *c = GetRecordChannel(kind, record, channel);
  if (!c) return S_FALSE;
  // One sample per tick without an offset is the preset. The outputs are copied back even when the
  // channel reports a failure, so they then hold whatever the channel left in this record.
  RateRecord r{1, 1, 0.0};
  const HRESULT hr = c->GetSampleRateAndOffset(0, &r);
  rate[0] = r.numerator;
  rate[1] = r.denominator;
  *offset = r.offset;
  return hr;
}

STDMETHODIMP TrevoMemData::GetSampleRate(DWORD kind, DWORD record, DWORD channel,
                                         LONGLONG rate[2]) {
  if (!rate) return E_POINTER;
  rate[0] = rate[1] = 1;
  RecordChannelBase *c = GetRecordChannel(kind, record, channel);
  return c ? c->GetSampleRate(0, rate) : S_FALSE;
}

// Without a channel, samples and ticks are taken as the same thing. The value passes through
// unchanged, except that kEndTick32 becomes the record's length, or 0 without a record. S_FALSE
// tells the caller that this substitute was used.
HRESULT TrevoMemData::RecordSampleToTick(DWORD kind, DWORD record, DWORD channel, double sample,
                                         double *tick) {
  if (!tick) return E_POINTER;
  RecordChannelBase *c = GetRecordChannel(kind, record, channel);
  if (c) return c->SampleToTick(kind, sample, tick);
  *tick = sample == double(kEndTick32) ? double(LengthOf(RecordAt(record))) : sample;
  return S_FALSE;
}

// The inverse direction of RecordSampleToTick, with the same substitute when the channel is
// missing.
HRESULT TrevoMemData::RecordTickToSample(DWORD kind, DWORD record, DWORD channel, double tick,
                                         double *sample) {
  if (!sample) return E_POINTER;
  RecordChannelBase *c = GetRecordChannel(kind, record, channel);
  if (c) return c->TickToSample(kind, tick, sample);
  *sample = tick == double(kEndTick32) ? double(LengthOf(RecordAt(record))) : tick;
  return S_FALSE;
}

STDMETHODIMP TrevoMemData::PositionToSamplePosition(DWORD kind, DWORD channel, ULONGLONG position,
                                                    ULONGLONG *samplePosition) {
  if (!samplePosition) return E_POINTER;
  const DWORD record = RecordOf(position);
  double sample = 0;
  // The lower half is read as a signed LONG before it becomes a double, so 0xFFFFFFFF means tick
  // -1 and not 4294967295. On the way back a plain cast of a double outside the LONG range would
  // be undefined in C++, hence SaturatingCast. The record index stays the same.
  const HRESULT hr =
      RecordTickToSample(kind, record, channel, double(LONG(TickOf(position))), &sample);
  *samplePosition = DataPosition(record, DWORD(qv::SaturatingCast<LONG>(sample, 0)));
  return hr;
}

STDMETHODIMP TrevoMemData::SamplePositionToPosition(DWORD kind, DWORD channel,
                                                    ULONGLONG samplePosition, ULONGLONG *position) {
  if (!position) return E_POINTER;
  const DWORD record = RecordOf(samplePosition);
  double tick = 0;
  const HRESULT hr =
      RecordSampleToTick(kind, record, channel, double(LONG(TickOf(samplePosition))), &tick);
  *position = DataPosition(record, DWORD(qv::SaturatingCast<LONG>(tick, 0)));
  return hr;
}

// ---- Sinks

STDMETHODIMP TrevoMemData::AddDataSink(DWORD flags, IUnknown *sink) {
  // IOnlineDataSink is the one interface a sink must have; the others are optional, and each found
  // one goes into its own list. The smart pointers keep the sink alive until RemoveDataSink. A
  // sink added twice is listed twice and needs two removals.
  CComPtr<IOnlineDataSink> online;
  if (!sink ||
      FAILED(sink->QueryInterface(IID_IOnlineDataSink, reinterpret_cast<void **>(&online))) ||
      !online)
    return E_INVALIDARG;
  m_dataSinks.push_back(online);
  CComPtr<IVimbeTriggerSettingsSink> trigger;
  if (SUCCEEDED(sink->QueryInterface(IID_IVimbeTriggerSettingsSink,
                                     reinterpret_cast<void **>(&trigger))) &&
      trigger) {
    m_triggerSinks.push_back(trigger);
    // The current settings are delivered at once, so a new sink does not have to wait for the next
    // change to learn them.
    trigger->OnTriggerSettings(nullptr, &m_triggerSettings);
  }
  CComPtr<ICommentsObserver> comments;
  if (SUCCEEDED(
          sink->QueryInterface(IID_ICommentsObserver, reinterpret_cast<void **>(&comments))) &&
      comments)
    m_commentObservers.push_back(comments);
  CComPtr<IZELAspectData> aspect;
  if (SUCCEEDED(sink->QueryInterface(IID_IZELAspectData, reinterpret_cast<void **>(&aspect))) &&
      aspect)
    m_aspects.push_back(aspect);
  // The sign bit brings a sink attached while sampling up to date: it is told that sampling
  // started and, during a record, that the open record started; from then on it is passed
  // the sampling calls with the others.
  CComPtr<ITrevoDataSink> sampling;
  // The member needs this-> because the local smart pointer of the same name hides it. This object
  // is an ITrevoDataSink too, and the last test keeps it from being entered as its own sink.
  if ((flags & 0x80000000u) && this->online.sampling != 0 &&
      SUCCEEDED(sink->QueryInterface(IID_ITrevoDataSink, reinterpret_cast<void **>(&sampling))) &&
      sampling && sampling.p != static_cast<ITrevoDataSink *>(this)) {
    if (!m_sampling.rebuildSinks) m_sampling.generalSinks.push_back(sampling);
    sampling->OnSamplingStart(0);
    const auto &call = m_sampling.startCall;
    // The start of the open record is replayed from the stored arguments of the original call,
    // after OnSamplingStart, so the late sink sees the two calls in their normal order.
    if (m_sampling.recordOpen && m_sampling.record && call.source)
      sampling->OnRecordStart(call.id, call.source, call.tickRate, call.start, call.offset,
                              call.zeroTick, call.newRecord);
  }
  return S_OK;
}

namespace {

template <class I>
void RemoveFirst(std::vector<CComPtr<I>> &list, IUnknown *object, REFIID iid) {
  // The object is asked for the same interface that the list stores, because a COM object may give
  // a different pointer for each of its interfaces. An object without the interface is passed over
  // quietly.
  CComPtr<I> face;
  if (FAILED(object->QueryInterface(iid, reinterpret_cast<void **>(&face))) || !face) return;
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const CComPtr<I> &entry) { return entry.p == face.p; });
  // One entry is removed per call, which pairs each removal with one AddDataSink.
  if (it != list.end()) list.erase(it);
}

}  // namespace

STDMETHODIMP TrevoMemData::RemoveDataSink(DWORD, IUnknown *sink) {
  CComPtr<IOnlineDataSink> online;
  if (!sink ||
      FAILED(sink->QueryInterface(IID_IOnlineDataSink, reinterpret_cast<void **>(&online))) ||
      !online)
    return E_INVALIDARG;
  // The lists are filled separately and so are cleared separately. The result is S_OK even if the
  // sink was in none of them.
  RemoveFirst(m_dataSinks, sink, IID_IOnlineDataSink);
  RemoveFirst(m_sampling.generalSinks, sink, IID_ITrevoDataSink);
  RemoveFirst(m_triggerSinks, sink, IID_IVimbeTriggerSettingsSink);
  RemoveFirst(m_commentObservers, sink, IID_ICommentsObserver);
  RemoveFirst(m_aspects, sink, IID_IZELAspectData);
  return S_OK;
}

// ---- Values and enumerators

STDMETHODIMP TrevoMemData::GetValueAt(DWORD kind, ULONGLONG position, DWORD channel,
                                      const double *scaling, double *value) {
  if (!value) return E_POINTER;
  *value = NoValue();
  RecordChannelBase *c = GetRecordChannel(kind, RecordOf(position), channel);
  // The position is split here: the upper half chose the record, and the lower half goes to the
  // channel as a signed tick or sample. Without a channel the value stays at the no-value pattern.
  return c ? c->GetValueAt(kind, LONG(TickOf(position)), scaling, value) : S_FALSE;
}

STDMETHODIMP TrevoMemData::GetValueAtFloat(DWORD kind, ULONGLONG position, DWORD channel,
                                           const double *scaling, float *value) {
  if (!value) return E_POINTER;
  *value = UnsetFloat();
  RecordChannelBase *c = GetRecordChannel(kind, RecordOf(position), channel);
  return c ? c->GetValueAtFloat(kind, LONG(TickOf(position)), scaling, value) : S_FALSE;
}

namespace {

// The end tick of a sample enumerator: in ticks, a closed record's length bounds it.
LONG ClampEndTick(DWORD kind, const Record *r, bool open, LONG endTick) {
  // Without kTickPositions the end counts samples and cannot be compared with a length in ticks,
  // so it passes unchanged. An open record is not bounded because its length can still grow. For a
  // closed record of 3000 ticks, an end of 5000 becomes 3000.
  if ((kind & kTickPositions) && !open && endTick > r->length) return r->length;
  return endTick;
}

// The end pixel of a pixel enumerator over a closed record: the pixels of the whole record.
LONGLONG ClampEndPixel(const Record *r, bool open, const Rational &ticksPerPixel, LONGLONG end) {
  if (open) return end;
  const double perPixel = double(ticksPerPixel.numerator()) / double(ticksPerPixel.denominator());
  // A partly covered last pixel counts as a whole one: 1000 ticks at 3 ticks per pixel give
  // 333.33, so 334. The small subtraction keeps rounding noise just above a whole number from
  // adding a pixel. The result can shorten the requested end but not extend it.
  const LONGLONG pixels =
      qv::SaturatingCast<LONGLONG>(std::ceil(double(r->length) / perPixel - 1e-8), end);
  return std::min(end, pixels);
}

}  // namespace

STDMETHODIMP TrevoMemData::MakeTypedEnum(DWORD kind, DWORD channel, DWORD elementType,
                                         ULONGLONG start, LONG endTick, const double *scaling,
                                         IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The sign bit of the element type selects the float enumerator, which does its own lookup and
  // clamping.
  if (elementType & 0x80000000) {
    IEnumFloatEx *floats = nullptr;
    const HRESULT hr = MakeFloatEnum(kind, channel, start, endTick, scaling, &floats);
    *out = reinterpret_cast<IUnknown *>(floats);
    return hr;
  }
  const DWORD record = RecordOf(start);
  LockRecords();
  Record *r = RecordAt(record);
  const bool open = IsOpenRecordIndex(record) || r == m_openRecord.p;
  // The smart pointer takes its reference while the lock is held, so the channel stays alive once
  // the lock is released. The enumerator is then built outside the lock.
  CComPtr<RecordChannelBase> c = r ? r->GetChannel(ResolveKind(kind, channel), channel) : nullptr;
  const LONG end = r ? ClampEndTick(kind, r, open, endTick) : endTick;
  UnlockRecords();
  if (!c) return E_INVALIDARG;
  return c->MakeTypedEnum(kind, elementType, LONG(TickOf(start)), end, scaling, out);
}

STDMETHODIMP TrevoMemData::MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                                         const double *scaling, IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const DWORD record = RecordOf(start);
  LockRecords();
  Record *r = RecordAt(record);
  const bool open = IsOpenRecordIndex(record) || r == m_openRecord.p;
  CComPtr<RecordChannelBase> c = r ? r->GetChannel(ResolveKind(kind, channel), channel) : nullptr;
  // The clamp reads the record's length, so it belongs inside the lock like the lookup. Without a
  // record the end no longer matters, as the missing channel ends the call below.
  const LONG end = r ? ClampEndTick(kind, r, open, endTick) : endTick;
  UnlockRecords();
  if (!c) return E_INVALIDARG;
  return c->MakeFloatEnum(kind, LONG(TickOf(start)), end, scaling, out);
}

// The record channel and end pixel of a pixel enumerator, chosen under the record-list lock.
// False with a failure code in *hr for a bad zoom or no channel.
bool TrevoMemData::ChoosePixelSource(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                     ULONGLONG start, LONGLONG *endPixel,
                                     CComPtr<RecordChannelBase> &c, HRESULT missing, HRESULT *hr) {
  Rational zoom;
  if (!TicksPerPixel(ticksPerPixel, &zoom)) {
    *hr = E_INVALIDARG;
    return false;
  }
  // The zoom was checked before this point, so the lock is taken for valid requests alone and
  // ClampEndPixel can divide by the ratio.
  const DWORD record = RecordOf(start);
  LockRecords();
  Record *r = RecordAt(record);
  const bool open = IsOpenRecordIndex(record) || r == m_openRecord.p;
  if (r) {
    c = r->GetChannel(ResolveKind(kind, channel), channel);
    *endPixel = ClampEndPixel(r, open, zoom, *endPixel);
  }
  UnlockRecords();
  // A missing record and a missing channel both end up here. The caller chooses the code:
  // MakePolyLineEnum passes E_INVALIDARG, while the two pixel enumerators pass S_FALSE, so their
  // callers must check the returned pointer.
  if (!c) {
    *hr = missing;
    return false;
  }
  return true;
}

STDMETHODIMP TrevoMemData::MakePolyLineEnum(DWORD kind, DWORD channel,
                                            const LONGLONG ticksPerPixel[2], ULONGLONG start,
                                            LONGLONG endPixel, const double *scaling, DWORD option,
                                            IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<RecordChannelBase> c;
  HRESULT hr = S_OK;
  if (!ChoosePixelSource(kind, channel, ticksPerPixel, start, &endPixel, c, E_INVALIDARG, &hr))
    return hr;
  const LONGLONG copy[2] = {ticksPerPixel[0], ticksPerPixel[1]};
  // The start goes on as the whole position, with the record index still in its upper half, unlike
  // the sample enumerators, which pass the bare tick. The option is cut to its low 16 bits.
  return c->MakePolyLineEnum(kind, copy, LONGLONG(start), endPixel, scaling, WORD(option), out);
}

STDMETHODIMP TrevoMemData::MakePixelEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                         ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                         DWORD option, IEnumFloatPixEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<RecordChannelBase> c;
  HRESULT hr = S_OK;
  if (!ChoosePixelSource(kind, channel, ticksPerPixel, start, &endPixel, c, S_FALSE, &hr))
    return hr;
  const LONGLONG copy[2] = {ticksPerPixel[0], ticksPerPixel[1]};
  return c->MakePixelEnum(kind, copy, LONGLONG(start), endPixel, scaling, option, out);
}

STDMETHODIMP TrevoMemData::MakePixelRangeEnum(DWORD kind, DWORD channel,
                                              const LONGLONG ticksPerPixel[2], ULONGLONG start,
                                              LONGLONG endPixel, const double *scaling,
                                              DWORD option, IEnumTripleFloatPixEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<RecordChannelBase> c;
  HRESULT hr = S_OK;
  if (!ChoosePixelSource(kind, channel, ticksPerPixel, start, &endPixel, c, S_FALSE, &hr))
    return hr;
  const LONGLONG copy[2] = {ticksPerPixel[0], ticksPerPixel[1]};
  return c->MakePixelRangeEnum(kind, copy, LONGLONG(start), endPixel, scaling, option, out);
}

// ---- Pixels

STDMETHODIMP TrevoMemData::GetNumPixels(DWORD, DWORD record, const LONGLONG ticksPerPixel[2],
                                        LONGLONG *pixels) {
  if (!pixels) return E_POINTER;
  *pixels = 0;
  if (!ticksPerPixel) return E_POINTER;
  const bool open = IsOpenRecordIndex(record);
  if (!open && record >= RecordCount()) return S_FALSE;
  // The pair 0/1 is answered with zero pixels and S_FALSE. It must be tested before the check
  // below, which rejects other pairs containing a zero as invalid.
  if (ticksPerPixel[0] == 0 && ticksPerPixel[1] == 1) return S_FALSE;
  Rational zoom;
  // A zero numerator (or denominator) has no inverse.
  if (!TicksPerPixel(ticksPerPixel, &zoom)) return E_INVALIDARG;
  const Rational perTick = Rational(1, 1) / zoom;
  // The index of an open record may equal the number of listed records, where the list has no
  // entry, so the open record is reached through its own pointer.
  const Record *r = open ? m_openRecord.p : m_records[record].p;
  // At 3 ticks per pixel, 1000 ticks give 333.33 pixels. A closed record rounds up to 334 so that
  // its last ticks are covered; an open one rounds down to 333, because its last pixel is not yet
  // full.
  const double c = double(perTick.numerator()) / double(perTick.denominator()) * double(r->length);
  *pixels = LONGLONG(open ? std::floor(c) : std::ceil(c - 1e-8));
  return S_OK;
}

STDMETHODIMP TrevoMemData::PixelsToTicks(DWORD, DWORD record, const LONGLONG ticksPerPixel[2],
                                         LONGLONG pixels, LONG *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = 0;
  Rational zoom;
  // A zero numerator passes this check, unlike in TicksPerPixel, because the ratio is multiplied
  // here and not inverted. The result is then tick 0.
  if (!ticksPerPixel || ticksPerPixel[1] == 0 ||
      !MakeRational(ticksPerPixel[0], ticksPerPixel[1], &zoom))
    return E_INVALIDARG;
  Record *r = RecordAt(record);
  if (!r) return E_INVALIDARG;
  // The product stays an exact fraction until the integer division drops the remainder: 3 pixels
  // at 5/2 ticks per pixel are 15/2, so 7 ticks. The record's length is the upper limit.
  const Rational t = zoom * Rational(pixels, 1);
  const LONGLONG whole = t.numerator() / t.denominator();
  *ticks = LONG(std::min<LONGLONG>(whole, r->length));
  return S_OK;
}

// ---- Time

STDMETHODIMP TrevoMemData::GetRecordTimeInfo(DWORD, DWORD record, DWORD, RecordTimeInfo *info) {
  if (!info) return E_POINTER;
  *info = RecordTimeInfo{0, 0, NoValue(), 0, NoValue(), 0};
  Record *r = RecordAt(record);
  if (!r) return E_INVALIDARG;
  // The origin of the data is taken from the first listed record, or from the open record while
  // the list is empty.
  const Record *first = RecordCount() ? m_records[0].p : m_openRecord.p;
  if (!first) return E_FAIL;
  info->tickInterval = Seconds(r->tickInterval);
  info->startTime = r->startTime[0];
  info->startTimeSecond = r->startTime[1];
  // The origin is the moment of tick 0 on the first record's time scale. A start time of 10 s with
  // the zero tick at 2000 and a tick of 0.001 s puts it at 8 s.
  info->dataOrigin = first->startTime[0] - Seconds(first->tickInterval) * first->timeZeroTick;
  info->dataOriginSecond = std::isfinite(first->startTime[1]) ? first->startTime[1] : NoValue();
  info->timeZeroTick = r->timeZeroTick;
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetPositionTime(DWORD kind, DWORD timeBase, ULONGLONG position,
                                           double time[2]) {
  if (!time) return E_POINTER;
  DWORD record = RecordOf(position);
  LONG tick = LONG(TickOf(position));
  // The position with both halves at 0x7FFFFFFF follows the open record: its tick is replaced by
  // the length reached so far. Other positions must lie in a listed record, or the call returns
  // S_FALSE and leaves the time pair untouched.
  if (position == DataPosition(kLiveRecord, kLiveRecord) && m_openRecord) {
    record = RecordCount();
    tick = m_openRecord->length;
  } else if (record >= RecordCount()) {
    return S_FALSE;
  }
  RecordTimeInfo info;
  HRESULT hr = GetRecordTimeInfo(kind, record, 0, &info);
  if (FAILED(hr)) return hr;
  // The subtraction is done unsigned, where wrapping is defined, and then read as signed, so ticks
  // before the zero tick give negative times. Tick 500 with the zero tick at 200 and 0.001 s per
  // tick gives 0.3 s.
  const double d = double(LONG(DWORD(tick) - DWORD(info.timeZeroTick))) * info.tickInterval;
  switch (timeBase) {
    // Time since the data origin. The second parts enter the difference just when both are finite;
    // otherwise both are left out, so that an unset part does not spoil the sum.
    case 1:
      if (std::isfinite(info.startTimeSecond) && std::isfinite(info.dataOriginSecond))
        time[0] = d + ((info.startTime + info.startTimeSecond) -
                       (info.dataOrigin + info.dataOriginSecond));
      else
        time[0] = d + (info.startTime - info.dataOrigin);
      time[1] = NoValue();
      return S_OK;
    // Time relative to the record's own zero tick, without any start time.
    case 2:
      time[0] = d;
      time[1] = NoValue();
      return S_OK;
    // Start time plus offset. The second part is handed back separately and not added, so the
    // caller has to combine the two.
    case 3:
      time[0] = info.startTime + d;
      time[1] = info.startTimeSecond;
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

STDMETHODIMP TrevoMemData::GetDataTypeId(DWORD, BYTE id[12]) {
  if (!id) return E_POINTER;
  // The id is copied at its own size and must fit into 12 bytes. Clearing the buffer first gives
  // the bytes behind it a defined value.
  std::memset(id, 0, 12);
  std::memcpy(id, &VEKIds::DataSpaceRecords, sizeof VEKIds::DataSpaceRecords);
  return S_OK;
}

// ---- Auto-scale range

STDMETHODIMP TrevoMemData::GetDataRange(DWORD kind, DWORD channel, ULONGLONG start, ULONGLONG end,
                                        DWORD option, IZELString *title, IZELString *message,
                                        double range[2]) {
  if (!range) return E_POINTER;
  // A start whose record index is 0x7FFFFFFF or higher is refused, which includes the position
  // that stands for the live end.
  if (start > 0x7FFFFFFEFFFFFFFFull) return E_INVALIDARG;
  const DWORD startRecord = RecordOf(start), endRecord = RecordOf(end);
  const LONG startTick = LONG(TickOf(start)), endTick = LONG(TickOf(end));
  // One step for every 16000 ticks walked, and one more; the walk stops once the user cancels.
  CComPtr<IProgress> progress;
  {
    LONGLONG steps = 1;
    for (DWORD rec = startRecord; rec <= endRecord && rec < RecordCount(); ++rec) {
      const LONGLONG span = rec == endRecord ? LONGLONG(endTick) : LONGLONG(LengthOf(RecordAt(rec)));
      const LONGLONG first = rec == startRecord ? startTick : 0;
      // Adding half a step rounds to the nearest count: 40000 ticks give 3 steps and 7999 give
      // none. A negative span counts as zero.
      steps += std::max<LONGLONG>(0, (span - first + 8000) / 16000);
    }
    const ZEL::String caption =
        title ? ZEL::String::FromInterface(title) : ZEL::GetResString(nullptr, IDS_AUTO_SCALE_TITLE, true);
    const ZEL::String text = message ? ZEL::String::FromInterface(message)
                                     : ZEL::GetResString(nullptr, IDS_AUTO_SCALE_MESSAGE, true);
    // Without a progress maker the pointer stays null; the walk then runs without reports and
    // cannot be cancelled.
    if (IProgressClass *maker = VEK::GetProgressClass())
      maker->CreateProgress(LONG(std::min<LONGLONG>(steps, 0x7FFFFFFF)), caption.AsInterface(),
                            text.AsInterface(), TRUE, &progress.p);
  }
  bool cancelled = false;
  // The two limits start the wrong way round, so the first pair found replaces both. If low is
  // still above high after the walk, no channel gave a range.
  float low = 3.4028235e38f, high = -3.4028235e38f;
  for (DWORD rec = startRecord; rec <= endRecord && rec < RecordCount() && !cancelled; ++rec) {
    RecordChannelBase *c = GetRecordChannel(kind, rec, channel);
    if (!c) continue;
    // The first and last record are walked in part, from the start tick and up to the end tick.
    // Records between them are walked from 0 to kEndTick32.
    const LONG first = rec == startRecord ? startTick : 0;
    const LONG last = rec == endRecord ? endTick : kEndTick32;
    double pair[2] = {1.7976931348623157e308, -1.7976931348623157e308};
    const HRESULT walked = c->GetDataRange(kind, first, last, option, progress, pair);
    // A step of nothing asks the reporter whether the user cancelled on the way.
    cancelled = progress && progress->StepBy(0) != S_OK;
    // A channel that fails or has no samples in the range gives no pair.
    if (walked != S_OK) continue;
    DWORD format = 0;
    if ((kind & kKeepIntegerSpan) && SUCCEEDED(c->GetDataFormat(0, &format)) &&
        (format == kFormat12Bit || format == kFormat16Bit)) {
      double scaling[2] = {1.0, 0.0};
      const bool units = (kind & kUnitsMask) != 0;
      if (units) c->GetScaling(kind, scaling);
      // These two undo each other. With a factor of 0.5 and an offset of 10, raw 100 becomes (10 +
      // 100) * 0.5 = 55, and 55 / 0.5 - 10 is 100 again. A zero factor has no inverse and gives
      // raw 0.
      auto toRaw = [&](double v) { return scaling[0] == 0 ? 0.0 : v / scaling[0] - scaling[1]; };
      auto toUnits = [&](double v) { return (scaling[1] + v) * scaling[0]; };
      double rawMax = units ? toRaw(pair[0]) : pair[0];
      double rawMin = units ? toRaw(pair[1]) : pair[1];
      // The span is judged in raw steps, so the widening does not depend on the units. Raw limits
      // of 300 and 100 are 200 apart, so they move to 520 and -120 around the centre 200.
      if (std::fabs(rawMax - rawMin) < 640) {
        const double centre = (rawMax + rawMin) / 2;
        // A negative factor turns the order round in raw steps. The wider limits keep the
        // direction they came in, so that converting back to units restores it.
        const bool maxLarger = rawMax >= rawMin;
        rawMax = maxLarger ? centre + 320 : centre - 320;
        rawMin = maxLarger ? centre - 320 : centre + 320;
      }
      pair[0] = units ? toUnits(rawMax) : rawMax;
      pair[1] = units ? toUnits(rawMin) : rawMin;
    }
    high = std::max(high, float(pair[0]));
    low = std::min(low, float(pair[1]));
  }
  // The result is stored with the maximum first. After a cancel it covers the records walked so
  // far, and S_FALSE marks it as incomplete.
  if (!(low > high)) {
    range[0] = high;
    range[1] = low;
    return cancelled ? S_FALSE : S_OK;
  }
  // Nothing was found, so a default range is returned with S_FALSE: 32000 to -32000 in raw steps,
  // the same limits converted if units were asked for, or 10 to -10 if the start record lacks the
  // channel.
  double maximum = 32000, minimum = -32000;
  if (kind & kUnitsMask) {
    RecordChannelBase *c = GetRecordChannel(kind, startRecord, channel);
    if (c) {
      double scaling[2] = {1.0, 0.0};
      c->GetScaling(kind, scaling);
      maximum = (scaling[1] + 32000) * scaling[0];
      minimum = (scaling[1] - 32000) * scaling[0];
      // With a negative factor the converted limits come out reversed, and the caller expects the
      // maximum first.
      if (maximum < minimum) std::swap(maximum, minimum);
    } else {
      maximum = 10;
      minimum = -10;
    }
  }
  range[0] = maximum;
  range[1] = minimum;
  return S_FALSE;
}

// ---- Positions

STDMETHODIMP TrevoMemData::PositionToBlockPosition(ULONGLONG position, ULONGLONG *blockPosition) {
  return ToBlockPosition(position, blockPosition, true);
}

STDMETHODIMP TrevoMemData::BlockPositionToPosition(const ULONGLONG *blockPosition,
                                                   ULONGLONG *position) {
  if (!blockPosition) return E_POINTER;
  return BlockPositionToDataPosition(*blockPosition, position);
}

STDMETHODIMP TrevoMemData::PositionToAbsoluteTick(ULONGLONG position, LONGLONG *tick) {
  if (!tick) return E_POINTER;
  *tick = -1;
  const DWORD record = RecordOf(position);
  // An index outside the list leaves the preset -1 in place with E_FAIL. For a listed record
  // starting at tick 1000, its tick 50 gives 1050; the tick is not checked against the record's
  // length.
  if (record >= RecordCount()) return E_FAIL;
  *tick = LONGLONG(m_records[record]->startTick) + LONG(TickOf(position));
  return S_OK;
}

STDMETHODIMP TrevoMemData::AbsoluteTickToPosition(LONGLONG tick, ULONGLONG *position) {
  if (!position) return E_POINTER;
  const DWORD n = RecordCount();
  // The failing call still writes a position, with record index 0x7FFFFFFF, which lies behind the
  // listed records.
  if (n == 0 || tick < 0) {
    *position = DataPosition(kLiveRecord, 0);
    return E_INVALIDARG;
  }
  // The last record is tried first, which spares the search for recent ticks. A tick beyond the
  // end of the data also lands there, with a tick past the record's length.
  DWORD r = n - 1;
  if (tick < LONGLONG(m_records[r]->startTick)) {
    // The last record whose start is not after the tick.
    auto it = std::upper_bound(
        m_records.begin(), m_records.end(), ULONGLONG(tick),
        [](ULONGLONG t, const CComPtr<Record> &rec) { return t < rec->startTick; });
    r = DWORD(it - m_records.begin()) - 1;
  }
  *position = DataPosition(r, DWORD(tick - LONGLONG(m_records[r]->startTick)));
  return S_OK;
}

HRESULT TrevoMemData::RecordIsRangeInData(ULONGLONG start, ULONGLONG end, SHORT *inside) {
  if (!inside) return E_POINTER;
  if (end < start) return E_FAIL;
  const DWORD n = RecordCount();
  const DWORD rs = RecordOf(start), re = RecordOf(end);
  // The end may equal the record's length, since it is one past the last tick.
  bool in = rs < n && re < n && LONG(TickOf(end)) <= m_records[re]->length;
  // A range with content must start before its record's end, while an empty range may sit right on
  // it. With a length of 500, start and end both at 500 are inside, but a start at 500 with a
  // later end is not.
  if (in && start != end) in = LONG(TickOf(start)) < m_records[rs]->length;
  *inside = in ? -1 : 0;
  return S_OK;
}

// Moves a position at or past a record's end to the start of the next record: with 500 ticks in
// record 0, tick 500 of it becomes record 1, tick 0. Behind the last record the result is record
// n, tick 0, so callers must not index the list with it unchecked.
HRESULT TrevoMemData::NormalizePositionForward(ULONGLONG *position) const {
  const DWORD n = RecordCount();
  if (n == 0) {
    *position = 0;
    return S_FALSE;
  }
  // An index behind the list is first moved into the last record with the largest tick. The length
  // test below then turns it into record n, tick 0.
  if (RecordOf(*position) >= n) *position = DataPosition(n - 1, kLiveRecord);
  const DWORD r = RecordOf(*position);
  if (LONG(TickOf(*position)) >= m_records[r]->length) *position = DataPosition(r + 1, 0);
  return S_OK;
}

// The counterpart for range ends: tick 0 of a record becomes the end of the record before it, so
// record 1, tick 0 turns into record 0, tick 500 if that is its length.
HRESULT TrevoMemData::NormalizePositionBackward(ULONGLONG *position) const {
  const DWORD n = RecordCount();
  if (n == 0) {
    *position = 0;
    return S_FALSE;
  }
  DWORD r = RecordOf(*position);
  // A position inside a listed record stays as it is; its tick is not limited to the record's
  // length.
  if (r < n && TickOf(*position) != 0) return S_OK;
  if (r >= n) {
    r = n;
    *position = DataPosition(n, 0);
  }
  // The very first position has no record before it and stays at 0.
  if (r > 0) *position = DataPosition(r - 1, DWORD(m_records[r - 1]->length));
  return S_OK;
}

STDMETHODIMP TrevoMemData::ClampRange(ULONGLONG *start, ULONGLONG *end) {
  if (!start || !end) return E_POINTER;
  if (*end < *start) std::swap(*start, *end);
  const DWORD n = RecordCount();
  const ULONGLONG dataEnd = n ? DataPosition(n - 1, DWORD(m_records.back()->length)) : 0;
  // A start at or behind the data end collapses the range to an empty one there. With no records
  // the data end is 0, so both positions become 0.
  if (*start >= dataEnd) {
    *start = *end = dataEnd;
  } else {
    // The start moves forward and the end backward, so no empty piece at a record border remains.
    // With 500 ticks in record 0, a range from its tick 500 to record 1, tick 300 begins at record
    // 1, tick 0.
    NormalizePositionForward(start);
    // This test has to follow the move of the start, which may have reached or passed the end.
    // Moving the end backward without it could put the end before the start.
    if (*end <= *start)
      *end = *start;
    else
      NormalizePositionBackward(end);
  }
  return n ? S_OK : S_FALSE;
}

// Both ends move forward here, so an end on a record border becomes the start of the next record,
// where ClampRange would leave it at the end of the earlier one. Without records both become 0 and
// the result is S_FALSE.
STDMETHODIMP TrevoMemData::NormalizeRange(ULONGLONG *first, ULONGLONG *second) {
  if (!first || !second) return E_POINTER;
  if (*second < *first) std::swap(*first, *second);
  NormalizePositionForward(first);
  return NormalizePositionForward(second);
}

}  // namespace ZELData
