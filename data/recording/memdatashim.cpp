/*
 * Splits requests for channel data between two holders: kind 4 is answered by the TrevoMemData
 * base class over this object's own records, other kinds by the wrapped source. Make builds the
 * object and has Mirror add one record per source record before the caller gets it, so that a
 * record number or position means the same on both sides. The constructor also asks the source for
 * two optional interfaces, and the methods that need them test the kept pointers on each call. A
 * few methods, record time information and scaling among them, go to the source whatever the kind.
 */
#include "data/recording/memdatashim.h"

#include <new>

namespace TrevoData {

using namespace ZELData;

namespace {

constexpr DWORD kOwnKind = kVirtualKind;

// Only the low byte decides, so bits set higher up do not change the route: 0x80000004 gives 4 and
// stays here, 0xC0000000 gives 0 and goes to the source. The callers pass the full kind value on,
// not the masked one.
bool IsOwn(DWORD kind) { return (kind & 0xFF) == kOwnKind; }

}  // namespace

// Clears *out before looking at the source, so a null source or a failed allocation leaves the
// caller with a null pointer. The shim is handed over only after Mirror has run.
HRESULT TrevoMemDataShim::Make(IRecordData *source, IRecordData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!source) return E_POINTER;
  // The cast gives null when the source is some other implementation of IRecordData. The shim then
  // starts without the source's virtual channel setup and default record values. Mirror works in
  // both cases, as it uses IRecordData calls alone.
  auto *shim = new (std::nothrow) TrevoMemDataShim(source, dynamic_cast<TrevoMemData *>(source));
  if (!shim) return E_OUTOFMEMORY;
  shim->Mirror();
  *out = static_cast<IRecordData *>(shim);
  return S_OK;
}

TrevoMemDataShim::TrevoMemDataShim(IRecordData *source, TrevoMemData *memSource)
    : TrevoMemData(256, 0, memSource ? &memSource->virtualChannels : nullptr), m_source(source) {
  // The source's channel setup: the default record's time base and descriptive fields.
  if (memSource) {
    // Sets only the shim's default record. The mirrored records get their own time base and start
    // times from the source, record by record, in Mirror.
    Record &own = DefaultRecord(), &from = memSource->DefaultRecord();
    own.tickInterval = from.tickInterval;
    own.startTime[0] = from.startTime[0];
    own.startTime[1] = from.startTime[1];
    own.timeZeroTick = from.timeZeroTick;
  }
  // Both queries may fail, and their results are not tested: the member then stays null, and
  // QueryChannelInfo, GetCalcVariables and FindVariable answer E_NOTIMPL from that. Each query is
  // made once, and the reference it gives lives as long as the shim.
  source->QueryInterface(IID_IZELCalcVariablesAccess,
                         reinterpret_cast<void **>(&m_sourceVariables));
  source->QueryInterface(IID_IZELChannelInfo, reinterpret_cast<void **>(&m_sourceInfo));
}

// The members let go of the channel information, the calculation variables and the source
// in that order.
TrevoMemDataShim::~TrevoMemDataShim() = default;

// Walks the source's records in index order and appends one here for each, which keeps record i of
// the shim paired with record i of the source. The routed methods depend on this pairing, since
// they pass record numbers and positions on without translating them.
void TrevoMemDataShim::Mirror() {
  DWORD count = 0;
  m_source->GetNumRecords(0, &count);
  for (DWORD i = 0; i < count; ++i) {
    CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(this));
    LONG length = 0;
    m_source->GetRecordLength(0, i, &length);
    record->length = length;
    // The ratio starts as 0 and 1, so that SetSampleRate gets defined values even if the source
    // leaves the array untouched.
    LONGLONG interval[2] = {0, 1};
    m_source->GetTickIntervalRatio(0, i, interval);
    record->SetSampleRate(interval);
    RecordTimeInfo info{};
    // The three time fields are taken over only on success. Otherwise the record keeps the values
    // it was constructed with, rather than the zeros of the cleared info.
    if (SUCCEEDED(m_source->GetRecordTimeInfo(0, i, 0, &info))) {
      record->startTime[0] = info.startTime;
      record->startTime[1] = info.startTimeSecond;
      record->timeZeroTick = info.timeZeroTick;
    }
    // Appended last, when the length and the time fields are already in place.
    AppendRecord(record);
  }
}

// ---- Rule A

STDMETHODIMP TrevoMemDataShim::GetSamplingNumSamples(DWORD kind, DWORD channel, LONG *count) {
  // The base class has to be named in the call: an unqualified one would dispatch to this same
  // override and recurse without end. This holds for the other routed methods too.
  return IsOwn(kind) ? TrevoMemData::GetSamplingNumSamples(kind, channel, count)
                     : m_source->GetSamplingNumSamples(kind, channel, count);
}

STDMETHODIMP TrevoMemDataShim::GetNumSamples(DWORD kind, DWORD record, DWORD channel, LONG *count) {
  return IsOwn(kind) ? TrevoMemData::GetNumSamples(kind, record, channel, count)
                     : m_source->GetNumSamples(kind, record, channel, count);
}

STDMETHODIMP TrevoMemDataShim::GetDataRange(DWORD kind, DWORD channel, ULONGLONG start,
                                            ULONGLONG end, DWORD option, IZELString *title,
                                            IZELString *message, double range[2]) {
  return IsOwn(kind)
             ? TrevoMemData::GetDataRange(kind, channel, start, end, option, title, message, range)
             : m_source->GetDataRange(kind, channel, start, end, option, title, message, range);
}

STDMETHODIMP TrevoMemDataShim::HasChannelData(DWORD kind, DWORD record, DWORD channel, SHORT *has) {
  return IsOwn(kind) ? TrevoMemData::HasChannelData(kind, record, channel, has)
                     : m_source->HasChannelData(kind, record, channel, has);
}

// Overrides the base class's hook, while the source is asked through GetUnitsText, its interface
// method for the same text. RecordSampleInterval and RecordScaling pair up with GetSampleInterval
// and GetScaling in the same way.
HRESULT TrevoMemDataShim::RecordUnitsText(DWORD kind, DWORD record, DWORD channel,
                                          ZEL::String *text) {
  return IsOwn(kind) ? TrevoMemData::RecordUnitsText(kind, record, channel, text)
                     : m_source->GetUnitsText(kind, record, channel, text);
}

STDMETHODIMP TrevoMemDataShim::GetUnitName(DWORD kind, DWORD record, DWORD channel,
                                           IUnitName **unit) {
  return IsOwn(kind) ? TrevoMemData::GetUnitName(kind, record, channel, unit)
                     : m_source->GetUnitName(kind, record, channel, unit);
}

HRESULT TrevoMemDataShim::RecordSampleInterval(DWORD kind, DWORD record, DWORD channel,
                                               double *seconds) {
  return IsOwn(kind) ? TrevoMemData::RecordSampleInterval(kind, record, channel, seconds)
                     : m_source->GetSampleInterval(kind, record, channel, seconds);
}

STDMETHODIMP TrevoMemDataShim::GetSampleRateAndOffset(DWORD kind, DWORD record, DWORD channel,
                                                      LONGLONG rate[2], double *offset) {
  return IsOwn(kind) ? TrevoMemData::GetSampleRateAndOffset(kind, record, channel, rate, offset)
                     : m_source->GetSampleRateAndOffset(kind, record, channel, rate, offset);
}

// The position goes unchanged to whichever side answers. For kind 4 it is resolved against the
// mirrored records, so their count, lengths and time bases must agree with the source's.
STDMETHODIMP TrevoMemDataShim::PositionToSamplePosition(DWORD kind, DWORD channel,
                                                        ULONGLONG position,
                                                        ULONGLONG *samplePosition) {
  return IsOwn(kind)
             ? TrevoMemData::PositionToSamplePosition(kind, channel, position, samplePosition)
             : m_source->PositionToSamplePosition(kind, channel, position, samplePosition);
}

STDMETHODIMP TrevoMemDataShim::GetValueAt(DWORD kind, ULONGLONG position, DWORD channel,
                                          const double *scaling, double *value) {
  return IsOwn(kind) ? TrevoMemData::GetValueAt(kind, position, channel, scaling, value)
                     : m_source->GetValueAt(kind, position, channel, scaling, value);
}

STDMETHODIMP TrevoMemDataShim::GetValueAtFloat(DWORD kind, ULONGLONG position, DWORD channel,
                                               const double *scaling, float *value) {
  return IsOwn(kind) ? TrevoMemData::GetValueAtFloat(kind, position, channel, scaling, value)
                     : m_source->GetValueAtFloat(kind, position, channel, scaling, value);
}

// For other kinds the caller receives the enumerator just as the source made it; the shim does not
// wrap it. The other enumerator methods below do the same.
STDMETHODIMP TrevoMemDataShim::MakeTypedEnum(DWORD kind, DWORD channel, DWORD elementType,
                                             ULONGLONG start, LONG endTick, const double *scaling,
                                             IUnknown **out) {
  return IsOwn(kind)
             ? TrevoMemData::MakeTypedEnum(kind, channel, elementType, start, endTick, scaling, out)
             : m_source->MakeTypedEnum(kind, channel, elementType, start, endTick, scaling, out);
}

STDMETHODIMP TrevoMemDataShim::MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start,
                                             LONG endTick, const double *scaling,
                                             IEnumFloatEx **out) {
  return IsOwn(kind) ? TrevoMemData::MakeFloatEnum(kind, channel, start, endTick, scaling, out)
                     : m_source->MakeFloatEnum(kind, channel, start, endTick, scaling, out);
}

STDMETHODIMP TrevoMemDataShim::MakePolyLineEnum(DWORD kind, DWORD channel,
                                                const LONGLONG ticksPerPixel[2], ULONGLONG start,
                                                LONGLONG endPixel, const double *scaling,
                                                DWORD option, IUnknown **out) {
  return IsOwn(kind) ? TrevoMemData::MakePolyLineEnum(kind, channel, ticksPerPixel, start, endPixel,
                                                      scaling, option, out)
                     : m_source->MakePolyLineEnum(kind, channel, ticksPerPixel, start, endPixel,
                                                  scaling, option, out);
}

STDMETHODIMP TrevoMemDataShim::MakePixelRangeEnum(DWORD kind, DWORD channel,
                                                  const LONGLONG ticksPerPixel[2], ULONGLONG start,
                                                  LONGLONG endPixel, const double *scaling,
                                                  DWORD option, IEnumTripleFloatPixEx **out) {
  return IsOwn(kind) ? TrevoMemData::MakePixelRangeEnum(kind, channel, ticksPerPixel, start,
                                                        endPixel, scaling, option, out)
                     : m_source->MakePixelRangeEnum(kind, channel, ticksPerPixel, start, endPixel,
                                                    scaling, option, out);
}

STDMETHODIMP TrevoMemDataShim::GetRecordChannel(DWORD kind, DWORD record, DWORD channel,
                                                IZELRecordChannel **out) {
  return IsOwn(kind) ? TrevoMemData::GetRecordChannel(kind, record, channel, out)
                     : m_source->GetRecordChannel(kind, record, channel, out);
}

// The block number is handed to the source as a record number, because the source is asked through
// HasChannelData, which takes a record.
STDMETHODIMP TrevoMemDataShim::HasChannelInBlock(DWORD kind, DWORD block, DWORD channel,
                                                 SHORT *has) {
  return IsOwn(kind) ? TrevoMemData::HasChannelInBlock(kind, block, channel, has)
                     : m_source->HasChannelData(kind, block, channel, has);
}

STDMETHODIMP TrevoMemDataShim::GetOpenRecordSampleCount(DWORD kind, DWORD channel, LONG *count) {
  return IsOwn(kind) ? TrevoMemData::GetOpenRecordSampleCount(kind, channel, count)
                     : m_source->GetSamplingNumSamples(kind, channel, count);
}

// ---- Rule B

STDMETHODIMP TrevoMemDataShim::GetRecordChannelSet(DWORD kind, DWORD record, ZEL::Bitset *set) {
  // No test of the kind here: a request for kind 4 goes to the source as well, and the shim's own
  // records are not consulted.
  return m_source->GetRecordChannelSet(kind, record, set);
}

STDMETHODIMP TrevoMemDataShim::GetUnitsConversion(DWORD kind, DWORD record, DWORD channel,
                                                  UnitConvRep **conversion) {
  return m_source->GetUnitsConversion(kind, record, channel, conversion);
}

HRESULT TrevoMemDataShim::RecordScaling(DWORD kind, DWORD record, DWORD channel,
                                        double scaling[2]) {
  return m_source->GetScaling(kind, record, channel, scaling);
}

// Read from the source on each call, so the answer follows the source, while the start times in
// the mirrored records stay as they were when Mirror copied them.
STDMETHODIMP TrevoMemDataShim::GetRecordTimeInfo(DWORD kind, DWORD record, DWORD reserved,
                                                 RecordTimeInfo *info) {
  return m_source->GetRecordTimeInfo(kind, record, reserved, info);
}

// ---- Other faces

STDMETHODIMP TrevoMemDataShim::QueryChannelInfo(DWORD value, ULONGLONG channelId, DWORD *infoFlags,
                                                DWORD *second, ULONGLONG reference) {
  // The upper 32 bits of the identifier hold the kind: 0x0000000400000002 gives kind 4 and is
  // answered here. This test comes before the null check, so virtual channels are answered even
  // when the source has no channel information.
  if (IsOwn(DWORD(channelId >> 32)))
    return TrevoMemData::QueryChannelInfo(value, channelId, infoFlags, second, reference);
  if (!m_sourceInfo) return E_NOTIMPL;
  return m_sourceInfo->QueryChannelInfo(value, channelId, infoFlags, second, reference);
}

STDMETHODIMP TrevoMemDataShim::GetCalcVariables(DWORD a, DWORD b, IZELCalcVariables **variables) {
  if (!m_sourceVariables) return E_NOTIMPL;
  return m_sourceVariables->GetCalcVariables(a, b, variables);
}

STDMETHODIMP TrevoMemDataShim::FindVariable(DWORD value, IZELString *name,
                                            IZELCalcVariable **variable) {
  if (!m_sourceVariables) return E_NOTIMPL;
  return m_sourceVariables->FindVariable(value, name, variable);
}

// The requested kind is ignored and 0 is passed on. Unlike the two interfaces kept by the
// constructor, the services are queried on each call and released on return.
STDMETHODIMP TrevoMemDataShim::CreateData(DWORD, IRecordData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<IRecordDataServices> services;
  if (FAILED(m_source->QueryInterface(IID_IRecordDataServices,
                                      reinterpret_cast<void **>(&services))) ||
      !services)
    return E_FAIL;
  const HRESULT hr = services->CreateData(0, out);
  // Success is passed on only together with an object: S_OK with a null *out becomes E_FAIL. A
  // failure code that comes without an object is replaced by E_FAIL too.
  return *out ? hr : E_FAIL;
}

}  // namespace TrevoData
