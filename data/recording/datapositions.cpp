/*
 * Moves positions that pack a record index in the high half and a tick in the low half. One
 * record's step is worked out in ticks, clamped to that record, and the seconds really covered are
 * reported back. The move across records repeats that step, taking the covered seconds off what
 * remains and entering the neighbouring record at its near edge, until a step fits or the records
 * run out.
 */
#include "data/recording/datapositions.h"

#include <algorithm>
#include <cmath>

namespace ZELData {

namespace {

// Cutting the tick to 32 bits keeps a negative one from spilling its sign into the record half.
ULONGLONG Pack(DWORD record, LONGLONG tick) { return (ULONGLONG(record) << 32) | DWORD(tick); }

LONG LengthOf(IRecordData *data, DWORD record) {
  LONG length = 0;
  data->GetRecordLength(0, record, &length);
  return length;
}

}  // namespace

void GetRecordExtent(IRecordData *data, DWORD record, ULONGLONG *start, ULONGLONG *end) {
  if (start) *start = Pack(record, 0);
  if (end) *end = Pack(record, LengthOf(data, record));
}

HRESULT OffsetPositionInRecord(IRecordData *data, DWORD, double seconds, double *moved,
                               ULONGLONG *position) {
  if (!data || !moved || !position) return E_POINTER;
  *moved = 0;
  const DWORD record = DWORD(*position >> 32);
  DWORD count = 0;
  data->GetNumRecords(0, &count);
  if (record >= count) return E_INVALIDARG;
  double interval = 0;
  data->GetTickInterval(0, record, &interval);
  // Written negated so that NaN fails too, as does the 0 left when no interval was delivered.
  if (!(interval >= 1e-7)) return E_INVALIDARG;
  const double ticks = std::fabs(seconds) / interval;
  if (!(ticks <= 2147483647.0)) return E_INVALIDARG;
  // At 0.01 s per tick, 0.256 s is 25.6 ticks and steps 26; from tick 10 of a 30-tick record it
  // stops at 30, having moved 0.2 s.
  const LONGLONG step = LONGLONG(std::floor(ticks + 0.5));
  const LONGLONG old = LONG(DWORD(*position));
  const LONGLONG target = seconds >= 0 ? old + step : old - step;
  const LONGLONG length = LengthOf(data, record);
  const LONGLONG reached = std::clamp<LONGLONG>(target, 0, std::max<LONGLONG>(length, 0));
  *position = Pack(record, reached);
  *moved = double(reached - old) * interval;
  // Landing exactly on the end counts as clamped going forward, so the caller carries on at the
  // next record's tick 0; landing exactly on tick 0 going back does not.
  return target < 0 || (target >= length && seconds > 0) ? S_FALSE : S_OK;
}

HRESULT OffsetPositionByTime(IRecordData *data, DWORD kind, double seconds, ULONGLONG *position,
                             SHORT *stopped, SHORT *atEdge) {
  if (!data || !position || !stopped || !atEdge) return E_POINTER;
  *stopped = *atEdge = 0;
  // Signed, so that stepping back from record 0 shows as -1.
  LONGLONG record = LONG(DWORD(*position >> 32));
  if (record < 0) return E_FAIL;
  DWORD count = 0;
  data->GetNumRecords(0, &count);
  double remaining = seconds;
  ULONGLONG at = *position;
  ULONGLONG reached = *position;
  for (bool first = true;; first = false) {
    if (record >= LONGLONG(count)) {
      if (first) return E_FAIL;
      break;
    }
    double moved = 0;
    const HRESULT hr = OffsetPositionInRecord(data, kind, remaining, &moved, &at);
    if (hr != S_FALSE) {
      if (SUCCEEDED(hr)) *position = at;
      return hr;
    }
    reached = at;
    // Rounding covered more than was left; going on would flip the sign of the remainder.
    if (std::fabs(moved) > std::fabs(remaining)) break;
    remaining -= moved;
    if (seconds < 0) {
      if (--record < 0) break;
      at = Pack(DWORD(record), LengthOf(data, DWORD(record)));
    } else {
      ++record;
      at = Pack(DWORD(record), 0);
    }
  }
  *stopped = *atEdge = -1;
  *position = reached;
  return S_FALSE;
}

}  // namespace ZELData
