// IRecordDataServices of the recording data object.
#include <algorithm>
#include <cmath>
#include <new>
#include <sstream>
#include <vector>

#include "data/recording/blockposition.h"
#include "data/recording/datamessages.h"
#include "data/recording/recordlist.h"
#include "data/recording/trevomemdata.h"
#include "utility/locale/hmsdisplay.h"
#include "utility/text/widestream.h"
#include "utility/locale/zeltime.h"

namespace ZELData {

HRESULT TrevoMemData::EnumRecords(IEnumIZELRecord **out) {
  if (!out) return E_POINTER;
  auto *records = new (std::nothrow) RecordEnum(m_records);
  *out = records;
  return records ? S_OK : E_OUTOFMEMORY;
}

// The kind reaches the constructor without its top bit. A failed allocation is answered with
// E_FAIL here, while CreateDataCopy answers E_OUTOFMEMORY.
STDMETHODIMP TrevoMemData::CreateData(DWORD kind, IRecordData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // No range: nothing but the skeleton is copied.
  auto *made = new (std::nothrow)
      TrevoMemData(*this, BlockCount(), kind & ~0x80000000u, nullptr, nullptr, nullptr);
  if (!made) return E_FAIL;
  *out = static_cast<IRecordData *>(made);
  return S_OK;
}

// Channel -1 reads the record's own settings under the records lock; other channel numbers go to
// the channel object. The answer depends on the text alone, so a missing record, a missing channel
// and an empty setting all give S_FALSE.
STDMETHODIMP TrevoMemData::GetSettingText(DWORD kind, DWORD record, LONG channel,
                                          const ZEL::String *key, ZEL::String *text) {
  if (!text) return E_POINTER;
  *text = ZEL::String();
  const ZEL::String name = key ? *key : ZEL::String();
  if (channel == -1) {
    LockRecords();
    if (const Record *r = RecordAt(record)) r->GetSettingsText(text, name);
    UnlockRecords();
  } else if (CComPtr<RecordChannelBase> c = GetRecordChannel(kind, record, DWORD(channel))) {
    c->GetSettingValue(name, 0, text);
  }
  return text->IsEmpty() ? S_FALSE : S_OK;
}

// Writes to the records from firstRecord up to but not including lastRecord: 2 and 5 change
// records 2, 3 and 4. An end past the list is cut back, and kDefaultRecord as the first record
// changes the default record alone. The data is marked changed even when no record or channel
// matched.
STDMETHODIMP TrevoMemData::SetSettingText(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                          LONG channel, const ZEL::String *key,
                                          const ZEL::String *value) {
  const ZEL::String name = key ? *key : ZEL::String();
  const ZEL::String text = value ? *value : ZEL::String();
  m_dataChanged = true;
  const DWORD resolved = channel == -1 ? kind : ResolveKind(kind, DWORD(channel));
  auto apply = [&](Record *r) {
    if (!r) return;
    if (channel == -1) {
      // Converting first means the conversion cannot act on the value being set.
      r->ConvertLegacySettings();
      r->settings.Set(name, text);
    }
    else if (RecordChannelBase *c = r->GetChannel(resolved, DWORD(channel)))
      c->SetSettingValue(0, name, text);
  };
  LockRecords();
  if (firstRecord == kDefaultRecord) {
    apply(&m_defaultRecord);
  } else {
    const DWORD end = std::min(lastRecord, RecordCount());
    for (DWORD r = firstRecord; r < end; ++r) apply(m_records[r]);
  }
  UnlockRecords();
  return S_OK;
}

// A channel that is not found gives S_FALSE and leaves *code as the caller had it.
STDMETHODIMP TrevoMemData::GetDataFormat(DWORD kind, DWORD record, DWORD channel, DWORD *code) {
  if (!code) return E_POINTER;
  CComPtr<RecordChannelBase> c = GetRecordChannel(kind, record, channel);
  return c ? c->GetDataFormat(0, code) : S_FALSE;
}

namespace {

// Passed to the Record constructor for both pieces that DeleteRange keeps of partly cut records.
constexpr DWORD kPieceCopy = 0x80000000;
constexpr UINT kMemoryStyle = 0x40;
constexpr DWORD kDeleteBoxId = 0x800B000C;
constexpr DWORD kAppendBoxId = 0x800B000B;
constexpr const WCHAR *kDataCaption = u"Quorvane Data";

// Both locks for a scope, the data lock first.
struct BothLocks {
  explicit BothLocks(TrevoMemData &data) : data(data) {
    data.LockData();
    data.LockRecords();
  }
  ~BothLocks() { data.UnlockData(); }
  TrevoMemData &data;
};

}  // namespace

// Collects up to count records from the enumerator, then inserts them in one go before index. It
// takes no lock and does not rebuild the block index: ReinsertRange holds both locks around the
// call and rebuilds afterwards. The enumerator may hold fewer than count, so *inserted tells the
// real number.
HRESULT TrevoMemData::InsertRecords(DWORD, DWORD index, IEnumIZELRecord *records, DWORD, LONG count,
                                    LONG *inserted) {
  if (inserted) *inserted = 0;
  if (count < 1) return S_FALSE;
  RecordEnum *source = RecordEnum::Of(records);
  if (!source) return E_INVALIDARG;
  // Reading starts from the front, wherever an earlier reader left the enumerator.
  records->Reset();
  std::vector<CComPtr<Record>> taken;
  ULONGLONG blocks = 0;
  IZELRecord *batch[16];
  for (;;) {
    // The last batch asks just for what is missing: a count of 20 is read as 16 and then 4.
    const ULONG ask = ULONG(std::min<LONG>(16, count - LONG(taken.size())));
    if (ask == 0) break;
    ULONG fetched = 0;
    const HRESULT hr = records->Next(ask, batch, &fetched);
    for (ULONG i = 0; i < fetched; ++i) {
      Record *record = static_cast<Record *>(batch[i]);
      blocks += record->BlockCount();
      taken.emplace_back(record);
      // Next handed over a reference and the smart pointer in taken has added its own, so the
      // fetched one is given back.
      batch[i]->Release();
    }
    if (hr != S_OK || fetched < ask) break;
  }
  // The sum is kept in 64 bits and tested before m_records is touched, so a refusal leaves the
  // list as it was.
  if (blocks > ULONGLONG(kMaxBlockIndex) - BlockCount()) {
    ShowDataMessage(u"Unable to append data: insufficient memory", kDataCaption, kMemoryStyle,
                    kAppendBoxId);
    return E_OUTOFMEMORY;
  }
  if (index > m_records.size()) return E_FAIL;
  m_records.insert(m_records.begin() + index, taken.begin(), taken.end());
  if (inserted) *inserted = LONG(taken.size());
  return S_OK;
}

// Removes up to count records from index on and, if asked, hands them over in an enumerator. Like
// InsertRecords it neither locks nor rebuilds the block index.
HRESULT TrevoMemData::TakeRecords(DWORD index, LONG count, IEnumIZELRecord **removed,
                                  LONG *taken) {
  if (removed) *removed = nullptr;
  if (taken) *taken = 0;
  const DWORD n = RecordCount();
  if (count < 1 || index >= n) return S_FALSE;
  // Limiting the count to n - index avoids overflow in index + count: with 5 records, index 3 and
  // count 10, end is 3 + 2 = 5.
  const DWORD end = index + std::min(DWORD(count), n - index);
  if (removed) {
    *removed = new (std::nothrow) RecordEnum(
        std::vector<CComPtr<Record>>(m_records.begin() + index, m_records.begin() + end));
    // The enumerator is made before the erase, so running out of memory here loses no records.
    if (!*removed) return E_OUTOFMEMORY;
  }
  m_records.erase(m_records.begin() + index, m_records.begin() + end);
  if (taken) *taken = LONG(end - index);
  return S_OK;
}

// Cuts the span between two positions. Every record it touches leaves the list whole, and the
// uncut parts of the first and last come back as new records. Cutting (2, 100) to (4, 50) removes
// records 2, 3 and 4 and puts in a head with ticks up to 100 and a tail from tick 50 on. The
// removed records go to the caller intact, which is what ReinsertRange relies on.
STDMETHODIMP TrevoMemData::DeleteRange(DWORD kind, ULONGLONG start, ULONGLONG end,
                                       IEnumIZELRecord **removed) {
  if (removed) *removed = nullptr;
  BothLocks locks(*this);
  if (RecordCount() == 0) {
    start = end = 0;
  } else {
    NormalizePositionForward(&start);
    NormalizePositionForward(&end);
  }
  const DWORD first = RecordOf(start), startTick = TickOf(start);
  const DWORD endTick = TickOf(end);
  // One past the last record touched: an end of (4, 50) gives 5, but (4, 0) gives 4, because
  // nothing of record 4 is cut.
  const DWORD last = std::min(RecordOf(end) + (endTick != 0 ? 1 : 0), RecordCount());
  // Packed positions compare as plain integers, record first and then tick; the test follows the
  // normalizing because that may change both.
  if (end < start) return E_INVALIDARG;
  CComPtr<IEnumIZELRecord> cut;
  if (removed && first < last) {
    cut.Attach(new (std::nothrow) RecordEnum(
        std::vector<CComPtr<Record>>(m_records.begin() + first, m_records.begin() + last)));
    if (!cut) return E_OUTOFMEMORY;
  }
  IUnknown *owner = static_cast<IRecordData *>(this);
  CComPtr<Record> head, tail;
  if (startTick != 0 && first < RecordCount())
    head =
        new Record(*m_records[first], kPieceCopy, 0, LONG(startTick), owner, SampleHeap(), nullptr);
  if (endTick != 0 && RecordOf(end) < RecordCount()) {
    // The tail is copied while its source is still in the list; the erase below may drop the last
    // reference to it.
    const Record &source = *m_records[RecordOf(end)];
    const DWORD flags = kPieceCopy | ((kind & 0x40000000) ? kCopyMovesStartTime : 0);
    tail = new Record(source, flags, LONG(endTick), source.length, owner, SampleHeap(), nullptr);
  }
  // With both a head and a tail, a cut inside a single record leaves two records where there was
  // one, so the list can grow. Nothing has been changed yet when this refuses.
  if (head && tail && BlockCount() >= kMaxBlockIndex - 1) {
    ShowDataMessage(u"Unable to delete data: insufficient memory", kDataCaption, kMemoryStyle,
                    kDeleteBoxId);
    return E_OUTOFMEMORY;
  }
  m_records.erase(m_records.begin() + first, m_records.begin() + std::max(first, last));
  // Both go in at the same index, so the tail has to be first for the head to end up in front of
  // it.
  if (tail) m_records.insert(m_records.begin() + first, tail);
  if (head) m_records.insert(m_records.begin() + first, head);
  // The top bit of kind skips the rebuild, here and in ReinsertRange.
  if (!(kind & 0x80000000)) RebuildBlockIndex(false);
  // Handed over only now, so *removed stays null on every failure.
  if (removed) *removed = cut.Detach();
  return S_OK;
}

// Undoes DeleteRange when given the same start and end and the records it removed: takes out the
// head and tail pieces, then inserts the whole records in their place. For a cut from (2, 100) to
// (4, 50), first is 2 and n is 3, and both pieces are taken from index 2.
STDMETHODIMP TrevoMemData::ReinsertRange(DWORD kind, ULONGLONG start, ULONGLONG end,
                                         IEnumIZELRecord *records) {
  RecordEnum *source = RecordEnum::Of(records);
  if (!source || source->Records().empty()) return E_INVALIDARG;
  const DWORD n = DWORD(source->Records().size());
  BothLocks locks(*this);
  const DWORD first = RecordOf(start);
  // The end may name the record just after the reinserted ones, as a cut ending at tick 0 does.
  if (end < start || first > RecordCount() || RecordOf(end) > first + n) return E_INVALIDARG;
  // The head and tail pieces the cut left, put back when the insertion fails.
  std::vector<CComPtr<Record>> pieces;
  auto takePiece = [&] {
    pieces.push_back(m_records[first]);
    m_records.erase(m_records.begin() + first);
  };
  // A start inside a record means the cut left a head piece at this index. Removing it moves the
  // tail piece to the same index, so this has to come before the test for the tail.
  if (TickOf(start) != 0 && first < RecordCount()) takePiece();
  const Record *lastCut = source->Records().back();
  // An end tick at or past the last cut record's length left nothing over, so there is no tail
  // piece to take out.
  if (TickOf(end) != 0 && lastCut && LONG(TickOf(end)) < lastCut->length && first < RecordCount())
    takePiece();
  LONG inserted = 0;
  const HRESULT hr = InsertRecords(0, first, records, 0, LONG(n), &inserted);
  if (FAILED(hr)) {
    m_records.insert(m_records.begin() + first, pieces.begin(), pieces.end());
    return hr;
  }
  if (!(kind & 0x80000000)) RebuildBlockIndex(false);
  return S_OK;
}


// The first sink to answer S_OK supplies the interface, so the order of m_dataSinks decides
// between several.
STDMETHODIMP TrevoMemData::QueryDataSinks(DWORD, REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (auto &sink : m_dataSinks)
    if (sink && sink->QueryInterface(iid, out) == S_OK) return S_OK;
  *out = nullptr;
  return S_FALSE;
}

// The constructor gets the addresses of this method's own parameters, which are valid only until
// it returns.
STDMETHODIMP TrevoMemData::CreateDataCopy(DWORD, DWORD kind, DWORD capacity, ULONGLONG start,
                                          ULONGLONG end, IRecordData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto *made = new (std::nothrow) TrevoMemData(*this, capacity, kind, &start, &end, nullptr);
  if (!made) return E_OUTOFMEMORY;
  *out = static_cast<IRecordData *>(made);
  return S_OK;
}

// Answers with what the first sampled channel of the record says to GetValueAt, and hands out the
// record only on S_OK. Without the top bit in kind, or without a sampled channel, the answer is
// S_FALSE.
STDMETHODIMP TrevoMemData::ProbeRecord(DWORD kind, DWORD record, IZELRecord **out) {
  if (out) *out = nullptr;
  if (!(kind & 0x80000000) || (record >= RecordCount() && record != kDefaultRecord)) return S_FALSE;
  LockRecords();
  CComPtr<Record> r = RecordAt(record);
  CComPtr<RecordChannelBase> first;
  for (DWORD i = 0; r && i < r->ChannelCount(kSampledKind) && !first; ++i)
    first = r->GetChannel(kSampledKind, i);
  // The smart pointers keep the record and the channel alive past this point, so the value is read
  // without holding the lock.
  UnlockRecords();
  if (!first) return S_FALSE;
  double value = 0;
  const HRESULT hr = first->GetValueAt(0xC0000000, 0, nullptr, &value);
  if (hr == S_OK && out) *out = r.Detach();
  return hr;
}

// The answer is S_OK whether or not anything was found; callers have to test the returned pointers
// for null. The units object is fetched only if the channel has a calculation whose settings carry
// flag 0x40000000.
STDMETHODIMP TrevoMemData::QueryUnitsAndCalculation(DWORD, DWORD channel, DWORD record,
                                                    UnitConvRep **units, IUnknown **object) {
  if (units) *units = nullptr;
  if (object) *object = nullptr;
  if (units)
    static_cast<IRecordData *>(this)->GetUnitsConversion(0xC0000000, record, channel, units);
  const auto &calculations = m_calculations[0];
  IOffLineData *calculation = channel < calculations.size() ? calculations[channel].p : nullptr;
  CComPtr<ICalculationSettings> settings;
  if (object && calculation &&
      SUCCEEDED(calculation->QueryInterface(IID_ICalculationSettings,
                                            reinterpret_cast<void **>(&settings))) &&
      settings) {
    DWORD flags = 0;
    settings->GetFlags(&flags);
    if (flags & 0x40000000) settings->GetUnitsObject(object);
  }
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetServiceValue(DWORD *value) {
  if (!value) return E_POINTER;
  *value = serviceValue;
  return S_OK;
}

namespace {

// A marker compared as a whole; its halves must not be used as a record index and a tick.
constexpr ULONGLONG kLiveEnd = 0x7FFFFFFF7FFFFFFFull;
constexpr double kSecondsPerDay = 86400.0;
// Seconds from 1899-12-30 (the automation date origin) to 1970-01-01.
constexpr double kOleEpochOffset = 2209161600.0;
constexpr WORD kElapsedHint = 0x0C00;
// Text flags of position texts.
constexpr DWORD kRelativeText = 0x1000000;
constexpr DWORD kAbsoluteDate = 0x800000;
constexpr DWORD kDateOnlyText = 0x400000;
constexpr DWORD kDeltaText = 0x20000;

// The hint rides in wReserved2, a VARIANT field that the VT_DATE value itself does not use.
void SetVariantDate(VARIANT *out, double days, WORD hint) {
  out->vt = VT_DATE;
  out->date = days;
  out->wReserved2 = hint;
}

void SetVariantSeconds(VARIANT *out, double seconds) {
  out->vt = VT_R8;
  out->dblVal = seconds;
}

}  // namespace

// Writes a position either as its distance from a reference mark or as a time of its own. The
// distance is used only if the flag asks for it and the mark is valid and not the live end;
// otherwise the mark is ignored. The low byte of timeFormat picks the time base.
STDMETHODIMP TrevoMemData::FormatPositionText(DWORD, ULONGLONG position, DWORD textFlags,
                                              DWORD timeFormat, const PositionMark *reference,
                                              ZEL::String *text) {
  if (!text) return E_POINTER;
  *text = ZEL::String();
  IRecordData *data = static_cast<IRecordData *>(this);
  std::basic_ostringstream<char16_t> out;
  ZEL::ImbueWide(out);
  ZEL::TimeHMS f;
  const DWORD timeBase = timeFormat & 0xFF;
  const auto intervalOf = [&](DWORD record) {
    double interval = 0;
    data->GetTickInterval(0, record, &interval);
    return interval;
  };

  if (reference && (textFlags & kRelativeText) && reference->valid &&
      reference->position != kLiveEnd) {
    const ULONGLONG mark = reference->position;
    const DWORD a = RecordOf(position), b = RecordOf(mark);
    // Base 2 subtracts ticks, which have a common origin only within one record; the other bases
    // compare position times and so may span records. Ticks 350 and 100 at 0.01 s give 2.5 s.
    bool inBlock = a < RecordCount() && b < RecordCount() && (timeBase != 2 || a == b);
    double difference = 0;
    if (inBlock && timeBase == 2) {
      difference = (double(LONG(TickOf(position))) - double(LONG(TickOf(mark)))) * intervalOf(a);
    } else if (inBlock) {
      double ta[2] = {}, tb[2] = {};
      inBlock = data->GetPositionTime(0, 1, position, ta) == S_OK &&
                data->GetPositionTime(0, 1, mark, tb) == S_OK;
      difference = ta[0] - tb[0];
    }
    if (!inBlock) {
      *text = ZEL::String(u"Marker not in block");
      return S_OK;
    }
    const double ia = intervalOf(a), ib = intervalOf(b);
    // The finer interval sets the decimals; if one of them is unknown and left at 0, the maximum
    // picks the other.
    const double finer = ia > 0 && ib > 0 ? std::min(ia, ib) : std::max(ia, ib);
    f.SetTime((timeFormat & ~ZEL::TimeHMS::kModeMask) | ZEL::TimeHMS::kModeRecord, TimeDate{},
              TimeDate{}, difference, true);
    f.SetDecimalPlaces(ZEL::DecimalPlacesForStep(finer));
    if (textFlags & kDeltaText) {
      out << u"\u0394";
      f.Write(out, textFlags | 0x30000000 | f.flags);
    } else {
      f.flags = 0;
      f.WriteTagged(out, textFlags | 0x20000000);
    }
    *text = ZEL::String::FromStdWString(out.str());
    return S_OK;
  }

  // Absolute: the live end stands for the open record at its length.
  ULONGLONG at = position;
  bool live = false;
  if (position == kLiveEnd) {
    if (!m_openRecord) return E_FAIL;
    // The open record is addressed by the index one past the listed records, which is why the
    // range test below leaves out the live case.
    at = DataPosition(RecordCount(), DWORD(m_openRecord->length));
    live = true;
  }
  const DWORD record = live ? RecordCount() : RecordOf(at);
  if (!live && record >= RecordCount()) return E_FAIL;
  RecordTimeInfo info{};
  if (FAILED(data->GetRecordTimeInfo(0, record, 0, &info))) return E_FAIL;
  // The subtraction wraps as unsigned and is then read as signed, so positions before time zero
  // come out negative: tick 50 with zero at 200 gives -150 ticks.
  const double elapsed =
      double(LONG(DWORD(TickOf(at)) - DWORD(info.timeZeroTick))) * info.tickInterval;
  int decimals = ZEL::DecimalPlacesForStep(info.tickInterval);
  // While sampling runs, the live position shows at most two decimals.
  if (live && online.sampling) decimals = std::min(decimals, 2);
  const TimeDate start{info.startTime, info.startTimeSecond};
  if (!(textFlags & kAbsoluteDate)) {
    f.SetTime(timeFormat, start, TimeDate{info.dataOrigin, info.dataOriginSecond}, elapsed, false);
    f.SetDecimalPlaces(decimals);
    if (textFlags & 0x80000000) out << u"t=";
    f.Write(out, textFlags | 0x40000000 | f.flags);
  } else {
    // The elapsed time is added to the first part of the start time only; the second part is
    // carried along unchanged.
    const TimeDate when{info.startTime + elapsed, info.startTimeSecond};
    ZEL::String date;
    ZEL::FormatDate(when, date, (timeFormat & 0x40000000) != 0, false, decimals);
    out << date.ToStdWString();
    if (!(textFlags & kDateOnlyText)) {
      out << u' ';
      f.SetClockTime(timeFormat, when);
      f.SetDecimalPlaces(decimals);
      f.Write(out, textFlags | 0x40000000 | f.flags);
    }
  }
  *text = ZEL::String::FromStdWString(out.str());
  return S_OK;
}

// Delivers the same two readings as FormatPositionText as a VARIANT: seconds as VT_R8 if the top
// bit of timeFormat is set, otherwise days as VT_DATE. A mark that cannot be compared gives a text
// with S_OK, so callers have to look at vt before using the value.
STDMETHODIMP TrevoMemData::GetPositionVariant(DWORD, ULONGLONG position, DWORD textFlags,
                                              DWORD timeFormat, const PositionMark *reference,
                                              VARIANT *out) {
  if (!out) return E_NOTIMPL;
  *out = VARIANT{};
  const DWORD timeBase = timeFormat & 0xFF;
  const bool seconds = (timeFormat & 0x80000000) != 0;
  IRecordData *data = static_cast<IRecordData *>(this);
  if (reference && (textFlags & kRelativeText) && reference->valid &&
      reference->position != kLiveEnd) {
    const ULONGLONG mark = reference->position;
    double difference = 0;
    bool inBlock = RecordOf(position) < RecordCount() && RecordOf(mark) < RecordCount();
    if (inBlock && timeBase == 2) {
      inBlock = RecordOf(position) == RecordOf(mark);
      double interval = 0;
      data->GetTickInterval(0, RecordOf(position), &interval);
      difference = (double(LONG(TickOf(position))) - double(LONG(TickOf(mark)))) * interval;
    } else if (inBlock) {
      double a[2] = {}, b[2] = {};
      data->GetPositionTime(0, 1, position, a);
      data->GetPositionTime(0, 1, mark, b);
      difference = a[0] - b[0];
    }
    if (!inBlock) {
      out->vt = VT_BSTR;
      out->bstrVal = SysAllocString(u"Marker not in block");
      return S_OK;
    }
    if (seconds)
      SetVariantSeconds(out, difference);
    else
      SetVariantDate(out, difference / kSecondsPerDay, kElapsedHint);
    return S_OK;
  }
  double time[2] = {};
  // Base 0 is looked up as base 2 just to find out whether the position has a time; the result
  // then stays an empty VARIANT with S_OK.
  if (data->GetPositionTime(0, timeBase == 0 ? 2 : timeBase, position, time) != S_OK) return E_FAIL;
  if (timeBase == 0) return S_OK;
  double value = time[0];
  if (seconds) {
    // Keeps only the time within the day: 90000 s becomes 3600 s.
    if ((timeBase == 3 && !(textFlags & 0x20000000)) || (textFlags & 0x2000000))
      value = std::fmod(value, kSecondsPerDay);
    SetVariantSeconds(out, value);
    return S_OK;
  }
  const bool bit22 = (textFlags & 0x400000) != 0, bit23 = (textFlags & 0x800000) != 0;
  const WORD hint = bit23 ? (bit22 ? 0x0C02 : 0) : 0x0C01;
  if (timeBase == 3) {
    if ((timeFormat & 0x40000000) && std::isfinite(time[1])) value += time[1];
    // Moves the origin from 1970 to that of automation dates, so 0 s becomes day 25569.
    value += kOleEpochOffset;
  }
  SetVariantDate(out, value / kSecondsPerDay, hint);
  return S_OK;
}


// Passes the range pointers and the mask straight to the constructor, with the present block count
// as capacity. As in CreateData, a failed allocation gives E_FAIL.
STDMETHODIMP TrevoMemData::CreateDataLike(DWORD kind, const ZEL::Bitset *mask,
                                          const ULONGLONG *start, const ULONGLONG *end,
                                          IRecordData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto *made = new (std::nothrow) TrevoMemData(*this, BlockCount(), kind, start, end, mask);
  if (!made) return E_FAIL;
  *out = static_cast<IRecordData *>(made);
  return S_OK;
}

}  // namespace ZELData
