// Moving and spanning data positions (record << 32 | tick) of any record data by time.
#pragma once

#include "data/recording/datainterfaces.h"

namespace ZELData {

// The first and the end position of a record: (record, 0) and (record, its length).
void GetRecordExtent(IRecordData *data, DWORD record, ULONGLONG *start, ULONGLONG *end);

// Moves *position by seconds within its record, rounded to whole ticks of the record's
// interval and clamped to [0, length]; *moved gets the seconds actually moved. S_FALSE when the
// move was clamped in its direction of travel; E_INVALIDARG (position unchanged) for a record
// past the list, a tick interval below 1e-7 s or a move of more than 2^31 - 1 ticks.
HRESULT OffsetPositionInRecord(IRecordData *data, DWORD kind, double seconds, double *moved,
                               ULONGLONG *position);

// Moves *position by seconds across records; the end of one record and the start of the next
// are the same instant, each record rounding its own step. S_FALSE with both flags -1 when the
// data ran out (the position stops at the end of the last record or the start of the first);
// E_FAIL for a record index that names no listed record.
HRESULT OffsetPositionByTime(IRecordData *data, DWORD kind, double seconds, ULONGLONG *position,
                             SHORT *stopped, SHORT *atEdge);

}  // namespace ZELData
