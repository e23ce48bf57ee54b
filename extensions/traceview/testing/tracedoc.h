// The document double of the trace view tests: it hands out a recording and a selection;
// each test adds what else its document answers. Beside it, the samples and positions the
// tests' recordings are made of, and the classes a view with scales needs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "controls/scales/dragscaleclass.h"
#include "framework/vekcore.h"
#include "messages/selection/selectionmessage.h"
#include "messages/testing/autodoc_stub.h"
#include "platform/com/unknwn.h"

namespace tracetest {

// The position of tick in record, as the view's marks hold it.
inline ULONGLONG At(DWORD record, DWORD tick) { return (ULONGLONG(record) << 32) | tick; }

// The class objects a trace view with scales makes its parts of: the selection message's
// and the drag scale's.
inline void RegisterScaledViewClasses() {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  ASSERT_NE(registry, nullptr);
  registry->RegisterClassObject(SelectionMessage2PersistClass());
  registry->RegisterClassObject(ZELControls::GetDragScaleClass());
}

// A sine wave of n samples, amplitude * sin(i / period).
inline std::vector<float> Wave(size_t n, double period, double amplitude) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(amplitude * std::sin(double(i) / period));
  return v;
}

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
