/*
 * Applies units conversions to one channel over a range of records, given as runs that each carry
 * a conversion and the record where it starts. ReadUnitsRuns fills such a list from a stream, in
 * the same count, check and run layout that ApplyUnitsRuns writes to the log. ApplyChannelUnits
 * wraps a single conversion as a one-run list and passes it on. The walk over the records, the
 * notification and the logging all happen between LockData and UnlockData.
 */
#include "data/recording/unitsruns.h"

#include <algorithm>

#include "data/recording/trevomemdata.h"
#include "platform/com/com_error.h"
#include "utility/xzel.h"

void ReadUnitsRuns(ZEL::BinIStream &in, UnitsRunArray &runs) {
  const DWORD n = in.GetLong();
  const DWORD check = in.GetLong();
  // The second number must be the two's complement of the first, so the 32-bit sum wraps to zero:
  // 3 pairs with 0xFFFFFFFD. The test comes before RemoveAll, so a bad count leaves the caller's
  // runs untouched.
  if (DWORD(n + check) != 0) throw XZEL(ZEL::kErrBadCount);
  runs.RemoveAll();
  // The count comes from the stream: the array grows as runs arrive.
  for (DWORD i = 0; i < n && in.Good(); ++i) {
    UnitsRun run;
    UnitConvHandle::InitDefault(run.units);
    runs.Add(run);
    UnitsRun &added = runs[runs.GetCount() - 1];
    UnitConvHandle::Read(added.units, in);
    added.value = in.GetLong();
  }
}

namespace ZELData {

namespace {

constexpr DWORD kUnitsChangeFlags = 0x10000000;
constexpr DWORD kFullFlush = 0xC0000000;
constexpr ULONGLONG kWholeData = 0x7FFFFFFF7FFFFFFFull;

bool SameUnits(const UnitConvHandle &a, const UnitConvHandle &b) {
  // Also covers two empty handles, so below this an empty one can only face a conversion and
  // counts as different.
  if (a.Get() == b.Get()) return true;
  if (a.IsEmpty() || b.IsEmpty()) return false;
  return a.Data().IsEqual(b.Data());
}

// The conversion a channel stores for a requested one: the request as it is.
UnitConvHandle StoredUnits(const UnitConvHandle &requested, const UnitConvHandle &) {
  return requested;
}

UnitConvHandle UnitsOf(RecordChannelBase *channel) {
  UnitConvHandle units;
  if (channel) channel->GetUnitsConversion(0, &units);
  if (units.IsEmpty()) UnitConvHandle::InitDefault(units);
  return units;
}

}  // namespace

// Returns true only when the walk reached the last record of a non-virtual channel, not when
// something changed. An undo list is emptied first, even if there are no runs to apply.
bool TrevoMemData::ApplyUnitsRuns(const UnitsRunArray &runs, ULONGLONG channelId, DWORD first,
                                  DWORD last, UnitsRunArray *undo) {
  if (undo) undo->RemoveAll();
  const ULONG n = runs.GetCount();
  if (n == 0) return false;
  // The low 32 bits of the id are the channel index and the next byte is its kind; a byte matching
  // neither named kind is treated as sampled.
  const BYTE kindByte = BYTE(channelId >> 32);
  const DWORD kind = kindByte == kVirtualKind     ? kVirtualKind
                     : kindByte == kCalculatedKind ? kCalculatedKind
                                                   : kSampledKind;
  const bool virtualKind = kind == kVirtualKind;
  const DWORD index = DWORD(channelId);
  bool changed = false, reachedEnd = false;

  LockData();
  LockRecords();
  // Each record's first block says whether its units differ from those of the nearest
  // earlier record with the channel.
  const auto markChange = [&](DWORD r) {
    if (virtualKind || r >= RecordCount()) return;
    Record *record = m_records[r];
    RecordChannelBase *channel = record->GetChannel(kind, index);
    if (!channel || record->BlockCount() == 0) return;
    bool differs = false;
    // Counts down from r - 1 to 0, passing over records without the channel. If none has it, as
    // for record 0, the bit is cleared.
    for (DWORD p = r; p-- > 0;)
      if (RecordChannelBase *before = m_records[p]->GetChannel(kind, index)) {
        differs = !SameUnits(UnitsOf(before), UnitsOf(channel));
        break;
      }
    record->Block(0)->channels.SetBit(index, differs);
  };
  const auto store = [&](RecordChannelBase *channel, const UnitConvHandle &requested) {
    const UnitConvHandle units = StoredUnits(requested, UnitsOf(channel));
    if (units.IsEmpty()) return false;
    channel->SetUnitsConversion(0, units.Get());
    return true;
  };

  UnitConvHandle defaultPrevious;
  bool defaultTouched = false;
  if (last == kDefaultRecord) {
    if (RecordChannelBase *channel = m_defaultRecord.GetChannel(kind, index)) {
      // Taken before store overwrites it, since the undo entry is added only after the walk.
      defaultPrevious = UnitsOf(channel);
      defaultTouched = true;
      if (store(channel, runs[n - 1].units)) {
        changed = true;
        const auto &list = m_calculations[virtualKind ? 1 : 0];
        CComPtr<ICalculationSettings> settings;
        if (index < list.size() && list[index] &&
            SUCCEEDED(list[index]->QueryInterface(IID_ICalculationSettings,
                                                  reinterpret_cast<void **>(&settings))) &&
            settings)
          settings->SetOutputUnits(UnitsOf(channel).Get());
      }
    }
  }

  const DWORD count = RecordCount();
  DWORD lastWalked = first;
  ULONG inForce = 0;
  if (count > 0 && first < count) {
    lastWalked = std::min(last, count - 1);
    for (DWORD r = first; r <= lastWalked; ++r) {
      while (inForce + 1 < n && runs[inForce + 1].value <= r) ++inForce;
      RecordChannelBase *channel = m_records[r]->GetChannel(kind, index);
      if (!channel) continue;
      if (undo) {
        const UnitConvHandle current = UnitsOf(channel);
        const ULONG u = undo->GetCount();
        // Equal neighbours share an entry: records 3, 4, 5 with units A, A, B give A at 3 and B at
        // 5.
        if (u == 0 || !SameUnits((*undo)[u - 1].units, current)) {
          UnitsRun entry;
          entry.units = current;
          entry.value = r;
          undo->Add(entry);
        }
      }
      if (store(channel, runs[inForce].units)) changed = true;
      markChange(r);
    }
    if (lastWalked + 1 == count && !virtualKind) {
      if (m_channelUnits.GetCount() <= index) m_channelUnits.SetSize(index + 1);
      m_channelUnits.SetAt(index, runs[inForce].units);
      m_channelUnitsSet.SetBit(index, true);
      reachedEnd = true;
    } else {
      // The record after the range now follows a rewritten one, so its change bit must be worked
      // out again.
      markChange(lastWalked + 1);
    }
  }
  // Added last because a replay takes the default record's units from the final run.
  if (undo && defaultTouched) {
    UnitsRun entry;
    entry.units = defaultPrevious;
    entry.value = kDefaultRecord;
    undo->Add(entry);
  }

  if (changed) {
    DWORD endRecord = count;
    LONG endTick = 0;
    if (count > 0 && first < count) {
      endRecord = lastWalked + 1;
      endTick = m_records[lastWalked]->length;
    } else if (m_sampling.record) {
      endTick = m_sampling.record->length;
    }
    const ULONGLONG start = DataPosition(first < count ? first : count, 0);
    const ULONGLONG end = DataPosition(endRecord, DWORD(endTick));
    NotifyChannelRecalculated(kUnitsChangeFlags, channelId, start, end,
                              first < count ? first : count, endRecord);
    RecalcChannelDependants(channelId, LONG(kUnitsChangeFlags), 0, kWholeData);
  }

  // Logged even when no channel took new units.
  if (m_logOut) {
    m_logOut->PutLong(6);
    m_logOut->PutLong(index);
    m_logOut->PutLong(DWORD(channelId >> 32));
    m_logOut->PutLong(first);
    m_logOut->PutLong(last);
    m_logOut->PutLong(n);
    m_logOut->PutLong(DWORD(-LONG(n)));
    for (ULONG i = 0; i < n; ++i) {
      UnitConvHandle::Write(runs[i].units, *m_logOut);
      m_logOut->PutLong(runs[i].value);
    }
    FlushLog(kFullFlush);
  }
  UnlockData();
  return reachedEnd;
}

STDMETHODIMP TrevoMemData::ApplyChannelUnits(IUnitsConversion *units, ULONGLONG channelId,
                                             DWORD firstRecord, DWORD lastRecord) {
  if (!units) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    UnitsRunArray runs;
    UnitsRun run;
    UnitConvHandle::BindConversion(run.units, units);
    run.value = firstRecord;
    runs.Add(run);
    return ApplyUnitsRuns(runs, channelId, firstRecord, lastRecord, nullptr) ? S_OK : S_FALSE;
  });
}

}  // namespace ZELData
