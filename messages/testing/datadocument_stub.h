// A document that hands out its recording data and nothing else: a stack object for tests
// and benchmarks of what reads a document's data.
#pragma once

#include "data/recording/datainterfaces.h"
#include "framework/vekids.h"
#include "messages/testing/autodoc_stub.h"
#include "platform/com/atlbase.h"

namespace acttest {

class DataDocument final : public AutoDocStub {
 public:
  explicit DataDocument(IRecordData *data) : m_data(data) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IAutoTrevoDoc) return E_NOINTERFACE;
    *out = static_cast<IAutoTrevoDoc *>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *kind, IRecordData **data) override {
    *data = nullptr;
    if (!kind || kind->id != VEKIds::DataSpaceRecords || !m_data) return E_FAIL;
    *data = m_data;
    m_data->AddRef();
    return S_OK;
  }
  CComPtr<IRecordData> m_data;
};

}  // namespace acttest
