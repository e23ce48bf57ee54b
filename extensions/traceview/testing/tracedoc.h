// The document double of the trace view tests: it hands out a recording and a selection;
// each test adds what else its document answers.
#pragma once

#include "messages/selection/selectionmessage.h"
#include "messages/testing/autodoc_stub.h"
#include "platform/com/unknwn.h"

namespace tracetest {

class TraceDoc : public acttest::AutoDocStub {
 public:
  explicit TraceDoc(IRecordData *data) : data(data) {
    selection.Attach(SelectionMessage2::Create(0x20));
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc, IDispatch>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    *out = selection;
    selection.p->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetRecordData(IRecordData **out) override {
    *out = data;
    data->AddRef();
    return S_OK;
  }
  // A fresh selection of the first channels from start to end (record << 32 | tick).
  void SelectRange(int channels, ULONGLONG start, ULONGLONG end) {
    const TickPosition a{LONG(DWORD(start)), LONG(start >> 32)};
    const TickPosition b{LONG(DWORD(end)), LONG(end >> 32)};
    selection->Reset();
    selection->SelectAllAndSetRange(channels, &a, &b);
  }

  IRecordData *data;
  CComPtr<IAutoTrevoSelection> selection;
};

}  // namespace tracetest
