// The record enumerator: a walk over its own copy of a list of records, through which the
// record services hand records out and take them back.
//
// Threads: one enumerator is used by one thread at a time; its reference count is atomic.
#pragma once

#include <vector>

#include "data/recording/record.h"

QV_DEFINE_IID(IEnumIZELRecord, "{09AC565E-E451-4786-9CFE-DBEB955F6C5D}");
struct DECLSPEC_NOVTABLE IEnumIZELRecord : public IUnknown {
  STDMETHOD(Next)(ULONG count, IZELRecord **records, ULONG *fetched) PURE;
  STDMETHOD(Skip)(LONG count, LONG *skipped) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumIZELRecord **copy) PURE;
  STDMETHOD(GetPosition)(ULONG *position) PURE;
};

namespace ZELData {

class RecordEnum final
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<>, IEnumIZELRecord> {
 public:
  // Holds a reference on each record; count 1.
  explicit RecordEnum(std::vector<CComPtr<Record>> records) : m_records(std::move(records)) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  // Up to count records from the position, each with a reference; S_OK when count were handed
  // out, else S_FALSE. E_POINTER for a null array, a null fetched pointer when count is not
  // 1, and at a null entry (the records before it are handed out).
  STDMETHODIMP Next(ULONG count, IZELRecord **records, ULONG *fetched) override;
  // Moves by count, clamped to [0, record count]; S_OK when the whole count was skipped.
  STDMETHODIMP Skip(LONG count, LONG *skipped) override;
  STDMETHODIMP Reset() override;
  // A copy of the list (references on each record) at the same position.
  STDMETHODIMP Clone(IEnumIZELRecord **copy) override;
  STDMETHODIMP GetPosition(ULONG *position) override;

  // The enumerator behind an interface when it is of this class, else null.
  static RecordEnum *Of(IEnumIZELRecord *records);
  const std::vector<CComPtr<Record>> &Records() const { return m_records; }

 private:
  std::vector<CComPtr<Record>> m_records;
  ULONG m_position = 0;
};

}  // namespace ZELData
