#include "data/recording/unitsruns.h"

#include "data/recording/trevomemdata.h"
#include "utility/xzel.h"

void ReadUnitsRuns(ZEL::BinIStream &in, UnitsRunArray &runs) {
  const DWORD n = in.GetLong();
  const DWORD check = in.GetLong();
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

void TrevoMemData::SetUnitsRuns(const UnitsRunArray &runs, ULONGLONG channelId, DWORD first,
                                DWORD last, UnitsRunArray *previous) {
  if (previous) previous->RemoveAll();
  const DWORD kind = DWORD(channelId >> 32);
  const DWORD channel = DWORD(channelId);
  // The conversion of the last run starting at or before the record; none before the first.
  const auto conversionFor = [&runs](DWORD record) -> IUnitsConversion * {
    IUnitsConversion *found = nullptr;
    for (ULONG i = 0; i < runs.GetCount(); ++i)
      if (runs[i].value <= record) found = runs[i].units.Get();
    return found;
  };
  const auto apply = [&](DWORD record) {
    IUnitsConversion *units = conversionFor(record);
    RecordChannelBase *target = units ? GetRecordChannel(kind, record, channel) : nullptr;
    if (!target) return;
    if (previous) {
      UnitsRun old;
      target->GetUnitsConversion(0, &old.units);
      old.value = record;
      previous->Add(old);
    }
    target->SetUnitsConversion(0, units);
  };
  LockData();
  LockRecords();
  const DWORD count = RecordCount();
  const DWORD end = last < count ? last + 1 : count;
  for (DWORD r = first; r < end; ++r) apply(r);
  if (last == kDefaultRecord) apply(kDefaultRecord);
  UnlockData();
}

}  // namespace ZELData
