/*
 * Walks a list of records by an index: Next and Skip move it, Reset sets it back to 0, and Clone
 * copies both list and index. Code that holds only the interface gets back to the class through
 * Of, which queries a file-local id that QueryInterface answers before the ordinary ones. That
 * path takes no reference, so the caller's own reference has to outlive the use of the returned
 * pointer.
 */
#include "data/recording/recordlist.h"

#include <algorithm>
#include <new>

namespace ZELData {

namespace {

// Answered only by RecordEnum, with the object itself and no reference.
constexpr IID kRecordEnumIdentity = qv::MakeGuid("{3E1F0C72-95A4-4B8D-8C61-7A2D4E9B0F35}");

}  // namespace

STDMETHODIMP RecordEnum::QueryInterface(REFIID iid, void **object) {
  // The identity query hands out the object itself, uncounted, which no entry kind does.
  if (object && iid == kRecordEnumIdentity) {
    *object = this;
    return S_OK;
  }
  return qv::QueryInterfaceList<IEnumIZELRecord>(this, iid, object);
}

RecordEnum *RecordEnum::Of(IEnumIZELRecord *records) {
  void *self = nullptr;
  if (!records || FAILED(records->QueryInterface(kRecordEnumIdentity, &self))) return nullptr;
  return static_cast<RecordEnum *>(self);
}

STDMETHODIMP RecordEnum::Next(ULONG count, IZELRecord **records, ULONG *fetched) {
  if (!records || (count != 1 && !fetched)) return E_POINTER;
  ULONG handed = 0;
  HRESULT hr = S_OK;
  while (handed < count && m_position < m_records.size()) {
    Record *record = m_records[m_position];
    // A null entry leaves the position on itself, so a repeated call fails here again with nothing
    // handed out.
    if (!record) {
      hr = E_POINTER;
      break;
    }
    record->AddRef();
    records[handed++] = record;
    ++m_position;
  }
  if (fetched) *fetched = handed;
  if (FAILED(hr)) return hr;
  return handed == count ? S_OK : S_FALSE;
}

STDMETHODIMP RecordEnum::Skip(LONG count, LONG *skipped) {
  // Added in 64 bits, so a count near the LONG limits cannot overflow. At position 2 of 5, a count
  // of 10 moves by 3 and a count of -4 moves by -2; both answer S_FALSE.
  const LONGLONG target =
      std::clamp<LONGLONG>(LONGLONG(m_position) + count, 0, LONGLONG(m_records.size()));
  const LONG moved = LONG(target - LONGLONG(m_position));
  m_position = ULONG(target);
  if (skipped) *skipped = moved;
  return moved == count ? S_OK : S_FALSE;
}

STDMETHODIMP RecordEnum::Reset() {
  m_position = 0;
  return S_OK;
}

STDMETHODIMP RecordEnum::Clone(IEnumIZELRecord **copy) {
  if (!copy) return E_POINTER;
  auto *made = new (std::nothrow) RecordEnum(m_records);
  *copy = made;
  if (!made) return E_OUTOFMEMORY;
  made->m_position = m_position;
  return S_OK;
}

STDMETHODIMP RecordEnum::GetPosition(ULONG *position) {
  if (!position) return E_POINTER;
  *position = m_position;
  return S_OK;
}

}  // namespace ZELData
