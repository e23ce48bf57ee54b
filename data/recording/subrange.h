// A copied range of record data, kept for saving or pasting a selection: the copy, the range
// of it that counts (data positions) and three words its maker reads back.
#pragma once

#include "data/recording/datainterfaces.h"
#include "framework/vekids.h"
#include "platform/com/refcount.h"

struct IStorage;

struct SubRangeExtra {
  DWORD words[3] = {VEKIds::DataSpaceRecords, 0, 0};
};

QV_DEFINE_IID(ITrevoDataSubRange, "{06E2B1B0-61A1-4A4F-9AC3-F198C94391CF}");
struct DECLSPEC_NOVTABLE ITrevoDataSubRange : public IUnknown {
  STDMETHOD(SetStart)(ULONGLONG position) PURE;
  STDMETHOD(SetEnd)(ULONGLONG position) PURE;
  STDMETHOD(GetStart)(ULONGLONG *position) PURE;
  STDMETHOD(GetEnd)(ULONGLONG *position) PURE;
  // A new reference on the copy; a null out-pointer is ignored.
  STDMETHOD(GetData)(IRecordData **data) PURE;
  // Saves [start, end] of the copy; E_FAIL when the copy has no record services.
  STDMETHOD(Save)(DWORD flags, IStorage *storage) PURE;
  STDMETHOD(GetExtra)(SubRangeExtra *extra) PURE;
  virtual ~ITrevoDataSubRange() = default;
};

namespace ZELData {

class TrevoDataSubRange final
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<>, ITrevoDataSubRange> {
 public:
  // Copies [from, to] of source through its record services (capacity the copy's block-index
  // room); the range then covers the whole copy, or is 0x7FFFFFFF7FFFFFFF at both ends when
  // the copy has no record. Without services or a copy, Data() is null. Count 1.
  TrevoDataSubRange(IRecordData *source, DWORD capacity, ULONGLONG from, ULONGLONG to,
                    const SubRangeExtra *extra);

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP SetStart(ULONGLONG position) override;
  STDMETHODIMP SetEnd(ULONGLONG position) override;
  STDMETHODIMP GetStart(ULONGLONG *position) override;
  STDMETHODIMP GetEnd(ULONGLONG *position) override;
  STDMETHODIMP GetData(IRecordData **data) override;
  STDMETHODIMP Save(DWORD flags, IStorage *storage) override;
  STDMETHODIMP GetExtra(SubRangeExtra *extra) override;

  IRecordData *Data() const { return m_data; }

 private:
  CComPtr<IRecordData> m_data;
  ULONGLONG m_start = 0;
  ULONGLONG m_end = 0x7FFFFFFF7FFFFFFF;
  SubRangeExtra m_extra;
};

}  // namespace ZELData
