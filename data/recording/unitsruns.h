// Runs of units conversions as the incremental recovery reads them.
#pragma once

#include "data/units/unitsconv.h"
#include "storage/binstream.h"
#include "utility/arrays/arrays.h"

struct UnitsRun {
  UnitConvHandle units;
  DWORD value = 0xFFFFFFFF;
};

using UnitsRunArray = CArrayCtor<UnitsRun, 1, 1>;

// uint32 n, uint32 -n, then n times a units conversion and a uint32 value. A pair that does
// not add to 0 throws XZEL 0xA0048203 and leaves runs as they were; otherwise runs is
// replaced. A short stream keeps the runs read so far, the one it ended in with value 0.
void ReadUnitsRuns(ZEL::BinIStream &in, UnitsRunArray &runs);
