#include "data/recording/unitsruns.h"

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
