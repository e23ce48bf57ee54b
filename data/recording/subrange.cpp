/*
 * Copies a span of record data into an object of its own and keeps a start and end within that
 * copy for a later save. MakeSubRange checks the record numbers and chooses how much to copy; the
 * constructor then gets the copy from the source's record services and sets the range to cover it.
 * Positions from then on count from the copy's first record, not the source's. Saving goes through
 * the copy's own services, so it fails when no copy was made.
 */
#include "data/recording/subrange.h"

#include "data/recording/record.h"
#include "data/recording/trevomemdata.h"

namespace ZELData {

namespace {

constexpr DWORD kCopyRecords = 0x80000000;

}  // namespace

TrevoDataSubRange::TrevoDataSubRange(IRecordData *source, DWORD capacity, ULONGLONG from,
                                     ULONGLONG to, const SubRangeExtra *extra) {
  if (extra) m_extra = *extra;
  CComPtr<IRecordDataServices> services;
  if (source)
    source->QueryInterface(IID_IRecordDataServices, reinterpret_cast<void **>(&services.p));
  if (services) services->CreateDataCopy(0, kCopyRecords, capacity, from, to, &m_data.p);
  m_end = 0x7FFFFFFF7FFFFFFF;
  DWORD records = 0;
  if (m_data && SUCCEEDED(m_data->GetNumRecords(0, &records)) && records > 0) {
    LONG ticks = 0;
    m_data->GetRecordLength(0, records - 1, &ticks);
    m_start = 0;
    // A copy of two records whose last has 500 ticks ends at record 1, tick 500.
    m_end = DataPosition(records - 1, DWORD(ticks));
  } else {
    m_start = 0x7FFFFFFF7FFFFFFF;
  }
}

STDMETHODIMP TrevoDataSubRange::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<ITrevoDataSubRange>(this, iid, object);
}

STDMETHODIMP TrevoDataSubRange::SetStart(ULONGLONG position) {
  m_start = position;
  return S_OK;
}

STDMETHODIMP TrevoDataSubRange::SetEnd(ULONGLONG position) {
  m_end = position;
  return S_OK;
}

STDMETHODIMP TrevoDataSubRange::GetStart(ULONGLONG *position) {
  if (!position) return E_POINTER;
  *position = m_start;
  return S_OK;
}

STDMETHODIMP TrevoDataSubRange::GetEnd(ULONGLONG *position) {
  if (!position) return E_POINTER;
  *position = m_end;
  return S_OK;
}

STDMETHODIMP TrevoDataSubRange::GetData(IRecordData **data) {
  if (!data) return S_OK;
  *data = m_data;
  // CComPtr's arrow operator hides AddRef, hence the raw pointer. The caller owns the reference.
  if (m_data) m_data.p->AddRef();
  return S_OK;
}

STDMETHODIMP TrevoDataSubRange::Save(DWORD flags, IStorage *storage) {
  CComPtr<IRecordDataServices> services;
  if (!m_data || FAILED(m_data->QueryInterface(IID_IRecordDataServices,
                                               reinterpret_cast<void **>(&services.p))))
    return E_FAIL;
  return services->Save(flags, storage, m_start, m_end);
}

STDMETHODIMP TrevoDataSubRange::GetExtra(SubRangeExtra *extra) {
  if (!extra) return E_POINTER;
  *extra = m_extra;
  return S_OK;
}

TrevoDataSubRange *TrevoMemData::MakeSubRange(IRecordData *owner, ULONGLONG start, ULONGLONG end) {
  LockData();
  LockRecords();
  TrevoDataSubRange *made = nullptr;
  // A data position holds the record in its upper 32 bits and the tick in the lower 32.
  const DWORD first = DWORD(start >> 32);
  const DWORD last = DWORD(end >> 32);
  if (RecordAt(first) && RecordAt(last) && first <= RecordCount() && last <= RecordCount()) {
    bool calculated = false;
    for (const auto &list : m_calculations)
      for (const auto &c : list) calculated |= c != nullptr;
    if (!calculated) {
      // Without calculations the copy holds exactly the requested span, so the range set by the
      // constructor stands.
      made = new TrevoDataSubRange(owner, BlockCount(), start, end, nullptr);
    } else {
      // Calculated channels need whole records to compute from.
      const LONG lastLength = RecordAt(last)->length;
      made = new TrevoDataSubRange(owner, BlockCount(), DataPosition(first, 0),
                                   DataPosition(last, DWORD(lastLength)), nullptr);
      // The range is moved into the copy's numbering. For record 2, tick 300 to record 4, tick 50,
      // records 2 to 4 are copied whole and the range becomes record 0, tick 300 to record 2, tick
      // 50.
      made->SetStart(DataPosition(0, DWORD(start)));
      made->SetEnd(DataPosition(last - first, DWORD(end)));
    }
  }
  UnlockData();
  return made;
}

STDMETHODIMP TrevoMemData::GetSubRange(DWORD, ULONGLONG start, ULONGLONG end, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = MakeSubRange(static_cast<IRecordData *>(this), start, end);
  // A null result means that a record number was not accepted.
  return *out ? S_OK : E_INVALIDARG;
}

}  // namespace ZELData
