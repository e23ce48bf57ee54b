// A sampling controller for tests: every slot succeeds and hands out nothing; IsIdle and
// CanChangeSettings answer what the test sets, and GetGuard the answer it sets; DoCommand and
// Tick keep their arguments. The test owns
// the object: AddRef and Release are fixed. A test derives to add faces or record calls.
#pragma once

#include <utility>
#include <vector>

#include "platform/com/refcount.h"
#include "trevodoccore/docfaces.h"

namespace doctesting {

class SamplingControllerStub
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>, ISamplingController> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISamplingController>(this, iid, out);
  }
  STDMETHODIMP_(LONG) IsIdle(DWORD a, DWORD b) override {
    asked.push_back({a, b});
    return idle;
  }
  STDMETHODIMP_(LONG) CanChangeSettings() override { return canChange; }
  STDMETHODIMP StartSampling(DWORD) override { return S_OK; }
  STDMETHODIMP StopSampling() override { return S_OK; }
  STDMETHODIMP GetGuard(IUnknown **guard) override {
    *guard = nullptr;
    return guardAnswer;
  }
  STDMETHODIMP SetOption(DWORD, DWORD, VARIANT_BOOL) override { return S_OK; }
  STDMETHODIMP RemoveObserver(IUnknown *) override { return S_OK; }
  STDMETHODIMP GetDevice(DWORD, IUnknown **device) override {
    *device = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetPendingHardwareSettings(IUnknown **settings) override {
    *settings = nullptr;
    return S_OK;
  }
  STDMETHODIMP SendChannelSettings(DWORD, IUnknown *, IUnknown *, DWORD) override { return S_OK; }
  STDMETHODIMP ConnectData(DWORD, IUnknown *) override { return S_OK; }
  STDMETHODIMP DoCommand(DWORD a, DWORD b) override {
    commands.push_back({a, b});
    return S_OK;
  }
  STDMETHODIMP Tick(DWORD a, DWORD b) override {
    ticks.push_back({a, b});
    return S_OK;
  }

  LONG idle = 1, canChange = 1;
  HRESULT guardAnswer = S_OK;
  std::vector<std::pair<DWORD, DWORD>> asked;  // the arguments of each IsIdle
  std::vector<std::pair<DWORD, DWORD>> commands, ticks;  // of each DoCommand and Tick
  virtual ~SamplingControllerStub() = default;
};

}  // namespace doctesting
