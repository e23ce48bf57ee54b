// The document double of the data pad benchmarks: a selection over a recording in memory and
// no marker, counted as an object on the stack.
#pragma once

#include "data/testing/recording_builder.h"
#include "messages/selection/automationselection.h"
#include "messages/testing/autodoc_stub.h"

namespace benchdoc {

class SelectionDoc : public acttest::AutoDocStub {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    *out = selection;
    selection->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetSelectionRecordData(IRecordData **out, DWORD) override {
    *out = data;
    data->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetMarkerRecord(TMarkerInfo *record) override {
    *record = TMarkerInfo{};
    return S_OK;
  }

  CComPtr<COMTrevoSelection> selection;
  CComPtr<ZELData::TrevoMemData> data;
};

}  // namespace benchdoc
