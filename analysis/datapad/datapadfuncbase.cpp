/*
 * Holds what the data pad functions share: inputs, change bits, result, units and the summing of
 * samples over a selection. The setters store inputs and mark changes in m_dirty; Calculate adds
 * the caller's change kind, runs Compute, copies out m_result and clears the bits. GatherStats
 * makes one pass over the selected samples and leaves the sums in a process-wide cache, where
 * another function with the same data, channel and selection can pick them up. A mutex guards that
 * cache, and its reference to the data is dropped when a function lets go of that data.
 */
#include "analysis/datapad/datapadfuncbase.h"

#include <mutex>

#include "analysis/datapad/datapad_res.h"
#include "analysis/datapad/gatherkernel.h"
#include "data/blocks/enuminterfaces.h"
#include "data/pages/pageinterfaces.h"
#include "data/recording/datainterfaces.h"
#include "platform/com/oleauto.h"
#include "utility/text/resstring.h"

namespace datapad {

namespace {

// Each caller passes a static pointer of its own as the slot. The string is never freed, so the
// reference returned stays valid.
const ZEL::String &Loaded(UINT id, const ZEL::String *&slot) {
  // Loaded once, on first use; the texts live for the process.
  if (!slot) slot = new ZEL::String(ZEL::GetResString(nullptr, id, false));
  return *slot;
}

PositionSpace SpaceOf(const SelectionDataKey &key) {
  PositionSpace space;
  space.space = key.source;
  space.words[0] = key.qualifier;
  space.words[1] = key.extra;
  return space;
}

// Null means the data has no page interface, and the callers then read from IRecordData directly.
CComPtr<IZELPageData> PageDataOf(IRecordData *data) {
  CComPtr<IZELPageData> page;
  if (data) data->QueryInterface(IID_IZELPageData, reinterpret_cast<void **>(&page.p));
  return page;
}

// The last complete gathering, shared by the functions of one data, channel and selection.
// A function told of a data change advances the epoch, so no pass made before it is taken.
struct SharedGathering {
  // A counted reference, so the address cannot be reused by another data object while it is
  // compared with m_data.
  CComPtr<IRecordData> data;
  LONG channel = 0;
  SelectionDataKey key;
  ULONGLONG start = 0, end = 0;
  // Compared as well, so that data which has grown since the pass no longer matches.
  LONGLONG totalTicks = 0;
  DWORD records = 0;
  ULONGLONG epoch = 0;
  Gathering sums;
};

struct GatheringCache {
  std::mutex mutex;
  // Starts above the 0 in the empty entry, so that entry cannot match before a pass has been
  // stored.
  ULONGLONG epoch = 1;
  SharedGathering last;
} g_cache;

}  // namespace

const ZEL::String &DiscontinuousText() {
  static const ZEL::String *text = nullptr;
  return Loaded(IDS_DATAPAD_DISCONTINUOUS, text);
}
const ZEL::String &UndefinedText() {
  static const ZEL::String *text = nullptr;
  return Loaded(IDS_DATAPAD_UNDEFINED, text);
}
const ZEL::String &SelectionTooLongText() {
  static const ZEL::String *text = nullptr;
  return Loaded(IDS_DATAPAD_SELECTION_TOO_LONG, text);
}
const ZEL::String &MultipleUnitsText() {
  static const ZEL::String *text = nullptr;
  return Loaded(IDS_DATAPAD_MULTIPLE_UNITS, text);
}

HRESULT CopyResult(VARIANT *dst, const VARIANT *src) {
  if (!dst) return E_POINTER;
  // Copying a result onto itself must stop here, or the clearing below would wipe the source.
  // Otherwise dst has to hold a valid VARIANT, since its old contents are released.
  if (dst == src) return S_OK;
  VariantClear(dst);
  const HRESULT hr = VariantCopy(dst, src);
  if (FAILED(hr)) {
    // A failed copy leaves dst as an error value with the code in it, never half filled.
    VariantInit(dst);
    dst->vt = VT_ERROR;
    dst->scode = hr;
  }
  return hr;
}

// ---- RangeReader

ULONG RangeReader::Next(const float **values) {
  *values = m_buffer;
  if (m_ended || !m_source) return 0;
  // The flag is looked at before each batch, so an abort takes effect in the middle of a long
  // record.
  if (m_abort && *m_abort) {
    m_aborted = true;
    m_ended = true;
    return 0;
  }
  ULONG got = 0;
  const HRESULT hr = m_source->Next(kBatch, m_buffer, &got);
  // A short batch is the last one: its values are still returned, and the next call gives 0
  // without asking the source again. A failure ends the reading with no values.
  if (FAILED(hr) || got < kBatch) m_ended = true;
  return FAILED(hr) ? 0 : got;
}

// ---- DataPadFuncBase

DataPadFuncBase::DataPadFuncBase(const DataPadFuncClass *cls, IAutoTrevoDoc *host, LONG channel,
                                 const FunctionTraits &traits)
    : m_class(cls), m_traits(traits), m_channel(channel), m_host(host) {
  // Must come before the first VariantClear, which would otherwise act on random contents.
  VariantInit(&m_result);
}

DataPadFuncBase::~DataPadFuncBase() {
  VariantClear(&m_result);
  ForgetSharedGathering();
}

// Drops the cached pass if it belongs to this function's data, even if another function made it;
// the next GatherStats then reads the samples again. Needs m_data, so it has to run before that is
// replaced or released.
void DataPadFuncBase::ForgetSharedGathering() {
  if (!m_data) return;
  // Declared outside the locked block, so the last release of the data, which may run its
  // destructor, happens with the mutex free.
  CComPtr<IRecordData> held;
  {
    std::lock_guard lock(g_cache.mutex);
    if (g_cache.last.data.p == m_data.p) held.Attach(g_cache.last.data.Detach());
  }
}

// Needs m_data to be set. A caller must look at the flags in the result as well as the sums: a
// cached pass covers the whole selection even when stopAtMultipleUnits is true, and then
// multipleUnits alone tells of the differing units.
void DataPadFuncBase::GatherStats(bool stopAtMultipleUnits, Gathering *out) {
  Gathering g;
  LONG endTick = TickOf(m_end);
  // An active point gets an end one tick later: a point at tick 500 ends at 501.
  if (IsActivePoint()) ++endTick;
  LONGLONG totalTicks = 0;
  DWORD records = 0;
  m_data->GetTotalLength64(kKindPlain, &totalTicks);
  m_data->GetNumRecords(kKindPlain, &records);
  ULONGLONG epoch = 0;
  bool hit = false;
  {
    std::lock_guard lock(g_cache.mutex);
    // A new epoch makes the cached pass useless to every function, not just this one. The value is
    // remembered so that the end of this pass can tell whether another change came in between.
    if (m_dirty & kDataChanged) ++g_cache.epoch;
    epoch = g_cache.epoch;
    const SharedGathering &last = g_cache.last;
    if (last.data.p == m_data.p && last.epoch == epoch && last.channel == m_channel &&
        last.key.SameData(m_selectionKey) && last.start == m_start && last.end == m_end &&
        last.totalTicks == totalTicks && last.records == records) {
      g = last.sums;
      hit = true;
    }
  }
  if (hit) {
    // The cache holds sums, but the units texts and the ratio belong to each function and depend
    // on its traits, so they are loaded again, outside the lock.
    m_unitsRecord = -1;
    if (g.unitsRecord >= 0) LoadUnits(DWORD(g.unitsRecord));
    *out = g;
    return;
  }
  // The extremes' positions begin at the selection's start, so they are defined even if no value
  // is read.
  g.maxPosition = g.minPosition = m_start;
  m_unitsRecord = -1;
  bool stopped = false;
  const DWORD first = StartRecord(), last = EndRecord();
  for (DWORD r = first; r <= last && !AbortRequested(); ++r) {
    // A record without the channel is noted and skipped; the others still count.
    if (!HasChannel(r)) {
      g.missingRecord = true;
      continue;
    }
    // The first record that yields units becomes the reference, and each later one is compared
    // with it.
    if (m_unitsRecord < 0) {
      LoadUnits(r);
    } else if (!SameUnits(r, DWORD(m_unitsRecord), m_channel)) {
      g.multipleUnits = true;
      if (stopAtMultipleUnits) {
        stopped = true;
        break;
      }
    }
    // Only the first and last records are cut: a selection from record 2, tick 300 to record 4,
    // tick 50 reads record 2 from 300, all of record 3, and record 4 up to 50.
    const LONG startTick = r == first ? TickOf(m_start) : 0;
    CComPtr<IEnumFloatEx> values;
    MakeDataRangeEnum(kKindPlain, m_channel, PositionOf(r, startTick),
                      r == last ? endTick : kEndOfRecordTick, nullptr, &values.p);
    double pair[2];
    UnitsRange(kKindUnprefixed, r, pair);
    // If no enumerator was made the reader returns 0 at once, and the record adds nothing to the
    // sums.
    RangeReader reader(values, &m_abort);
    RunStats stats;
    // Seeded with the extremes so far, so that a later record moves a position only when it beats
    // the earlier ones.
    stats.max = g.max;
    stats.min = g.min;
    LONGLONG read = 0;
    const float *batch = nullptr;
    for (ULONG got; (got = reader.Next(&batch)) != 0; read += got) {
      AccumulateRun(batch, got, pair[0], pair[1], &stats);
      // maxAt counts from the start of the batch. With startTick 300, 1000 values already read and
      // maxAt 7, the tick is 1307.
      if (stats.maxAt >= 0) g.maxPosition = PositionOf(r, LONG(startTick + read + stats.maxAt));
      if (stats.minAt >= 0) g.minPosition = PositionOf(r, LONG(startTick + read + stats.minAt));
    }
    g.max = stats.max;
    g.min = stats.min;
    g.sumSq += stats.sumSq;
    g.sum += stats.sum;
    // The interval is asked for per record, since it may differ: 1000 values at 0.001 add 1.0 to
    // the duration, and the area grows by the record's sum times its own interval.
    double dt = 0;
    m_data->GetTickInterval(0, r, &dt);
    g.area += dt * stats.sum;
    g.duration += double(read) * dt;
    g.n += read;
  }
  g.aborted = AbortRequested();
  g.channelPresent = m_channelPresent;
  g.unitsRecord = m_unitsRecord;
  // Passes that were aborted or stopped early are not shared, so a cached one covers the whole
  // selection.
  if (!g.aborted && !stopped) {
    // Declared before the lock and so destroyed after it: the old data is released once the mutex
    // is free.
    CComPtr<IRecordData> replaced;
    std::lock_guard lock(g_cache.mutex);
    // If the epoch has moved on, the data changed during the pass and the sums go to this caller
    // alone.
    if (g_cache.epoch == epoch) {
      replaced.Attach(g_cache.last.data.Detach());
      g_cache.last.data = m_data;
      g_cache.last.channel = m_channel;
      g_cache.last.key = m_selectionKey;
      g_cache.last.start = m_start;
      g_cache.last.end = m_end;
      g_cache.last.totalTicks = totalTicks;
      g_cache.last.records = records;
      g_cache.last.epoch = epoch;
      g_cache.last.sums = g;
    }
  }
  *out = g;
}

STDMETHODIMP DataPadFuncBase::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IDataPadFunction, IZELDataFunction>(this, iid, out);
}

STDMETHODIMP_(ULONG) DataPadFuncBase::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) DataPadFuncBase::Release() { return m_refs.Release(this); }

STDMETHODIMP DataPadFuncBase::GetChannelName(IZELString **name, DWORD) {
  if (!name) return E_POINTER;
  *name = nullptr;
  // Some functions answer with a null name and S_OK by their traits; S_FALSE below means that
  // there is no channel to name.
  if (m_traits.emptyChannelName) return S_OK;
  if (m_channel < 0 || !(m_class->FlagsWord() & kReadsChannelFlag) || !m_data) return S_FALSE;
  ZEL::String title;
  if (FAILED(m_data->QueryChannelTitle(kKindSamples, DWORD(m_channel), 0, &title))) return S_FALSE;
  title.GetInterface(name);
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::GetName(LONG kind, IZELString **name) {
  if (!name) return E_POINTER;
  const ZEL::String *text = &m_class->DisplayName();
  // Kind 2 tries the second short name, then the first, then the display name; kind 1 tries the
  // first, then the display name. So g_sd, which has just a second one, shows its display name for
  // kind 1.
  if (kind == 2) {
    if (!m_class->ShortName2().IsEmpty())
      text = &m_class->ShortName2();
    else if (!m_class->ShortName1().IsEmpty())
      text = &m_class->ShortName1();
  } else if (kind == 1 && !m_class->ShortName1().IsEmpty()) {
    text = &m_class->ShortName1();
  }
  text->GetInterface(name);
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::GetUnitsText(IZELString **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  switch (m_traits.units) {
    case UnitsAnswer::kNone:
      return S_OK;
    case UnitsAnswer::kFixed:
      ZEL::String(m_traits.fixedUnits).GetInterface(text);
      return S_OK;
    case UnitsAnswer::kResultUnits:
      break;
  }
  // The units come from the last ComposeResultUnits, so they follow the latest calculation.
  if (!m_hasSelection) return S_FALSE;
  m_resultUnits.GetInterface(text);
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::Calculate(LONG changeKind, LONG channel, VARIANT *result) {
  VariantClear(&m_result);
  // An abort set before the call does not count; one set while Compute runs does.
  m_abort = 0;
  switch (changeKind) {
    // Kind 0 marks everything as changed. The other known kinds add their bit to those the setters
    // have raised since the last calculation, and an unknown kind adds nothing.
    case 0: m_dirty = kAllDirty; break;
    case 1: m_dirty |= kSelectionChanged; break;
    case 2: m_dirty |= kMarkerChanged; break;
    case 8: m_dirty |= kDataChanged; break;
    case 16: m_dirty |= kOtherChange; break;
    default: break;
  }
  m_channelChanged = channel != m_channel;
  m_channel = channel;
  // Leaves before the bits are cleared, so the changes are still marked once data has been set.
  if (!m_data) return E_FAIL;
  try {
    m_status = Compute();
  } catch (...) {
    m_status = E_FAIL;
  }
  if (result && result != &m_result) {
    const HRESULT copied = CopyResult(result, &m_result);
    if (FAILED(copied)) m_status = copied;
  }
  // Presence is valid for one calculation; the next has to load the units again.
  m_channelPresent = false;
  m_dirty = 0;
  // An abort overrides whatever Compute returned, and GetResult repeats this status later.
  if (m_abort) m_status = E_ABORT;
  m_abort = 0;
  return m_status;
}

STDMETHODIMP DataPadFuncBase::GetResult(VARIANT *result) {
  if (!result) return E_POINTER;
  const HRESULT copied = CopyResult(result, &m_result);
  return FAILED(copied) ? copied : m_status;
}

STDMETHODIMP DataPadFuncBase::ClearResult() {
  VariantClear(&m_result);
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::Detach() {
  // Has to come first, because the cache entry is recognised by m_data. Afterwards Calculate
  // answers E_FAIL until new data is set.
  ForgetSharedGathering();
  m_host.Release();
  m_data.Release();
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::GetCategoryId(DWORD *id) {
  if (!id) return E_POINTER;
  *id = m_class->CategoryId();
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::GetClassId(DWORD *id) {
  if (!id) return E_POINTER;
  *id = m_class->ClassId();
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::GetClassObject(IDataPadFunctionClass **object) {
  if (!object) return E_POINTER;
  // COM methods are not const, so the const is cast away; the AddRef is for the caller.
  auto *cls = const_cast<DataPadFuncClass *>(m_class);
  cls->AddRef();
  *object = cls;
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::SetData(IRecordData *data) {
  // Setting the same object again marks nothing. A change inside it has to be reported through
  // Calculate with kind 8.
  if (data != m_data.p) {
    ForgetSharedGathering();
    m_dirty |= kDataChanged;
    m_data = data;
  }
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::SetChannels(const ZEL::Bitset *channels) {
  const ZEL::Bitset empty;
  // Null counts as an empty set, and an equal set leaves the change bits alone.
  const ZEL::Bitset &set = channels ? *channels : empty;
  if (!(set == m_channels)) {
    m_dirty |= kSelectionChanged;
    m_channels = set;
  }
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::SetSelection(const SelectionDataKey *key, ULONGLONG start,
                                           ULONGLONG end) {
  const SelectionDataKey k = key ? *key : SelectionDataKey{};
  if (!k.SameData(m_selectionKey) || start != m_start || end != m_end) {
    m_dirty |= kSelectionChanged;
  }
  m_selectionKey = k;
  m_start = start;
  m_end = end;
  // Both ends must lie in a real record; until then GetUnitsText gives S_FALSE for result units.
  m_hasSelection = RecordOf(start) != kNoRecord && RecordOf(end) != kNoRecord;
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::SetMarker(const SelectionDataKey *key, ULONGLONG position,
                                        LONG channel) {
  const SelectionDataKey k = key ? *key : SelectionDataKey{};
  if (!k.SameData(m_markerKey) || position != m_markerPosition || channel != m_markerChannel)
    m_dirty |= kMarkerChanged;
  m_markerKey = k;
  m_markerPosition = position;
  m_markerChannel = channel;
  // A position without a record removes the marker, and MarkerApplies is then false.
  m_markerSet = RecordOf(position) != kNoRecord;
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::SetAbort(VARIANT_BOOL abort) {
  m_abort = abort ? -1 : 0;
  return S_OK;
}

STDMETHODIMP DataPadFuncBase::GetNumberFormat(DWORD, DWORD, IZELString **format) {
  if (!format) return E_POINTER;
  *format = nullptr;
  if (!m_traits.generalFormat) return E_NOTIMPL;
  ZEL::String(u"General").GetInterface(format);
  return S_OK;
}

// ---- Shared operations

bool DataPadFuncBase::HasChannel(DWORD record) const {
  SHORT has = 0;
  // S_FALSE is a success code too, so the answer must be exactly S_OK and the flag nonzero.
  return m_data && m_channel >= 0 &&
         m_data->HasChannelData(kKindPlain, record, DWORD(m_channel), &has) == S_OK && has;
}

LONG DataPadFuncBase::RecordLength(DWORD record) const {
  LONG ticks = 0;
  if (m_data) m_data->GetRecordLength(kKindPlain, record, &ticks);
  return ticks;
}

void DataPadFuncBase::UnitsRange(DWORD kind, DWORD record, double pair[2]) const {
  // A factor of 1 and an offset of 0 leave values unchanged. They are set again after a failure,
  // in case the call wrote part of the pair.
  pair[0] = 1.0;
  pair[1] = 0.0;
  if (m_data && m_channel >= 0 &&
      FAILED(m_data->GetScaling(kind, record, DWORD(m_channel), pair))) {
    pair[0] = 1.0;
    pair[1] = 0.0;
  }
}

void DataPadFuncBase::LoadUnits(DWORD record) {
  m_unitsRecord = -1;
  m_channelUnits = ZEL::String();
  SHORT has = 0;
  // Presence and record must be set before UpdateUnitsText, which checks both, and the result
  // units come last because they are built from its text.
  m_channelPresent = m_data && m_channel >= 0 &&
                     m_data->HasChannelData(kKindPrefixed, record, DWORD(m_channel), &has) == S_OK &&
                     has;
  if (!m_channelPresent) return;
  m_unitsRecord = LONG(record);
  double prefixed[2], plain[2];
  UnitsRange(kKindPrefixed, record, prefixed);
  UnitsRange(kKindUnprefixed, record, plain);
  // The ratio turns unprefixed values into prefixed ones: factors of 1000 and 1 give 1000. A plain
  // factor of 0 gives 1 instead of a division by zero.
  m_ratio = plain[0] != 0 ? prefixed[0] / plain[0] : 1.0;
  UpdateUnitsText();
  ComposeResultUnits();
}

void DataPadFuncBase::UpdateUnitsText() {
  m_channelUnits = ZEL::String();
  if (!m_channelPresent || m_unitsRecord < 0) return;
  m_data->GetUnitsText(kKindPrefixed, DWORD(m_unitsRecord), DWORD(m_channel), &m_channelUnits);
  if (m_traits.unitsSuffix) m_channelUnits += m_traits.unitsSuffix;
}

// The marker must be set, wanted by the function, on the same channel unless any will do, and in
// the same data as the selection.
bool DataPadFuncBase::MarkerApplies() const {
  return m_markerSet && m_traits.relativeToMarker &&
         (m_traits.markerAnyChannel || m_markerChannel == m_channel) &&
         m_selectionKey.SameData(m_markerKey);
}

void DataPadFuncBase::ComposeResultUnits() {
  if (MarkerApplies()) {
    // Relative to the marker, mV becomes a delta sign followed by (mV); without units the delta
    // sign stands alone.
    ZEL::String text(u"\u0394");
    if (!m_channelUnits.IsEmpty()) {
      text += u"(";
      text += m_channelUnits;
      text += u")";
    }
    m_resultUnits = text;
  } else {
    m_resultUnits = m_channelUnits;
  }
}

void DataPadFuncBase::SetTimeUnits(LONG *format) {
  LONG f = 2;
  if (m_host) m_host->GetTimeFormat(&f);
  if (format) *format = f;
  // A negative format means plain seconds. With 0x40000003 the units are UT, and with 0xC0000003,
  // which is negative, they are s UT. When the marker applies UT is left out.
  m_channelUnits = f < 0 ? ZEL::String(u"s") : ZEL::String();
  if (!MarkerApplies() && (DWORD(f) & 0x400000FF) == 0x40000003)
    m_channelUnits += f < 0 ? u" UT" : u"UT";
  ComposeResultUnits();
}

bool DataPadFuncBase::SameUnits(DWORD record1, DWORD record2, LONG channel) const {
  if (!m_data || channel < 0) return false;
  ZEL::String a, b;
  m_data->GetUnitsText(kKindPlain, record1, DWORD(channel), &a);
  m_data->GetUnitsText(kKindPlain, record2, DWORD(channel), &b);
  return a == b;
}

HRESULT DataPadFuncBase::DataValueAt(ULONGLONG position, LONG channel, double *value) const {
  *value = 0;
  if (!m_data || channel < 0) return E_FAIL;
  // Takes the same route as MakeDataRangeEnum, so a single value and a range of samples are read
  // with the same reference removed.
  if (CComPtr<IZELPageData> page = PageDataOf(m_data)) {
    const PositionSpace space = SpaceOf(m_selectionKey);
    return page->GetValueLessReference(kKindUnprefixed, &space, position, channel, nullptr, value);
  }
  return m_data->GetValueAt(kKindUnprefixed, position, DWORD(channel), nullptr, value);
}

HRESULT DataPadFuncBase::MarkerValue(double *m) const {
  *m = 0;
  // Without a marker the value is 0 with S_OK, so a caller can subtract it in either case.
  if (!MarkerApplies()) return S_OK;
  // The units must have been loaded first. A marker in a record with other units cannot be
  // subtracted.
  if (m_unitsRecord < 0 || !SameUnits(RecordOf(m_markerPosition), DWORD(m_unitsRecord), m_channel))
    return E_FAIL;
  return DataValueAt(m_markerPosition, m_markerChannel, m) != S_OK ? E_FAIL : S_OK;
}

HRESULT DataPadFuncBase::MakeDataRangeEnum(DWORD kind, LONG channel, ULONGLONG from, LONG endTick,
                                           const double *scaling, IEnumFloatEx **out) const {
  *out = nullptr;
  if (!m_data || channel < 0) return E_FAIL;
  if (CComPtr<IZELPageData> page = PageDataOf(m_data)) {
    const PositionSpace space = SpaceOf(m_selectionKey);
    return page->MakeSampleEnumLessReference(kind, channel, &space, from, endTick, scaling, out);
  }
  return m_data->MakeFloatEnum(kind, DWORD(channel), from, endTick, scaling, out);
}

HRESULT DataPadFuncBase::FormatTimeAt(const SelectionDataKey &key, ULONGLONG position,
                                      DWORD flags, DWORD timeFormat) {
  if (!m_host) return E_FAIL;
  const DataKindRecord kind{key.source, key.qualifier};
  // The host writes straight into m_result, so an old string has to be freed first.
  VariantClear(&m_result);
  const HRESULT hr = m_host->GetPositionTimeOfKind(0, &kind, position, flags, timeFormat, &m_result);
  return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT DataPadFuncBase::SetResultDouble(double value) {
  // Releases a text left by an earlier result before the fields are overwritten.
  VariantClear(&m_result);
  m_result.vt = VT_R8;
  m_result.dblVal = value;
  return S_OK;
}

HRESULT DataPadFuncBase::SetResultInt(LONG value) {
  VariantClear(&m_result);
  m_result.vt = VT_I4;
  m_result.lVal = value;
  return S_OK;
}

HRESULT DataPadFuncBase::SetResultText(const ZEL::String &text) {
  VariantClear(&m_result);
  // The copy belongs to m_result and is freed by VariantClear; the type becomes VT_BSTR only once
  // the allocation has succeeded.
  BSTR b = SysAllocStringLen(text.c_str(), text.Length());
  if (!b) {
    m_result.vt = VT_ERROR;
    m_result.scode = E_OUTOFMEMORY;
    return E_OUTOFMEMORY;
  }
  m_result.vt = VT_BSTR;
  m_result.bstrVal = b;
  return S_OK;
}

}  // namespace datapad
