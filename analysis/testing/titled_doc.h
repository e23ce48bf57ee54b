// A document of four channels titled "Ch0".."Ch3" over recording data of that many channels,
// answering the document's face and the channel titles' source; counted, never deleted. A
// test derives to answer more (a selection, say).
#pragma once

#include <string>

#include "controls/edits/channeltitles.h"
#include "data/recording/trevomemdata.h"
#include "messages/testing/autodoc_stub.h"

namespace analysistest {

class TitledDoc : public acttest::AutoDocStub, public IChannelTitleSource {
 public:
  TitledDoc() : data(new ZELData::TrevoMemData()) {
    data->SetChannelCount(4);
    data->channelNames.SetSize(4);
    for (int i = 0; i < 4; ++i)
      data->channelNames.SetAt(i, ZEL::String::FromUtf8(("Ch" + std::to_string(i)).c_str()));
  }
  virtual ~TitledDoc() { data->Release(); }
  TitledDoc(const TitledDoc &) = delete;
  TitledDoc &operator=(const TitledDoc &) = delete;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IAutoTrevoDoc)
      *out = static_cast<IAutoTrevoDoc *>(this);
    else if (iid == IID_IChannelTitleSource)
      *out = static_cast<IChannelTitleSource *>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetChannelCount(LONG *count) override {
    *count = 4;
    return S_OK;
  }
  STDMETHODIMP GetData(ITrevoData2 **out) override {
    *out = data;
    data->AddRef();
    return S_OK;
  }
  ZELData::TrevoMemData *data;
};

}  // namespace analysistest
