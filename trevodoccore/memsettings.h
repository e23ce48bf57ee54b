// An in-memory settings child document: the channel count, names and one text, kept as the
// stream "Blob" of the settings storage. Tests and the document's data object use it until
// the settings model is built.
#pragma once

#include <memory>
#include <vector>

#include "storage/binstream.h"
#include "storage/streambuffer.h"
#include "trevodoccore/docfaces.h"

namespace TrevoDocCore {

// Settings kept as one stream "Blob" of the settings storage: the channel count and a text.
class MemSettings : public Trevo::SettingsChildDoc {
 public:
  LONG channels = 4;
  std::vector<ZEL::String> names;
  ZEL::String text = u"defaults";
  bool dirty = false;
  HRESULT saveResult = S_OK;
  bool tookNames = false;
  bool detached = false;

  std::shared_ptr<Trevo::SettingsChildDoc> Copy() const override {
    return std::make_shared<MemSettings>(*this);
  }
  HRESULT Load(IStorage *settings, DWORD) override {
    CComPtr<IStream> stream;
    HRESULT hr =
        settings->OpenStream(u"Blob", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p);
    if (FAILED(hr)) return hr;
    StorageStreamBuf buffer;
    buffer.Attach(stream);
    ZEL::BinIStream in(&buffer, false);
    channels = LONG(in.GetLong());
    in.ReadString(text);
    return in.Good() ? S_OK : E_FAIL;
  }
  HRESULT Save(IStorage *settings, BOOL, DWORD, BOOL) override {
    if (FAILED(saveResult)) return saveResult;
    CComPtr<IStream> stream;
    HRESULT hr = settings->CreateStream(
        u"Blob", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream.p);
    if (FAILED(hr)) return hr;
    StorageStreamBuf buffer;
    buffer.Attach(stream);
    ZEL::BinOStream out(&buffer, false);
    out.PutLong(DWORD(channels));
    out.WriteString(text);
    out.Sync();
    return out.Good() ? S_OK : STG_E_WRITEFAULT;
  }
  HRESULT SaveCompleted(IStorage *, DWORD) override { return S_OK; }
  HRESULT HandsOff(DWORD) override { return S_OK; }
  HRESULT IsDirty(DWORD) override { return dirty ? S_OK : S_FALSE; }
  void Detach() override { detached = true; }
  void TakeChannelNames(ZELData::TrevoMemData &) override { tookNames = true; }
  LONG ChannelCount() const override { return channels; }
  void SetChannelCount(LONG count) override {
    if (LONG(names.size()) < count) names.resize(size_t(count));
    channels = count;
  }
  void SetChannelName(LONG index, const ZEL::String &name) override {
    if (index >= LONG(names.size())) names.resize(size_t(index) + 1);
    names[size_t(index)] = name;
  }
};

}  // namespace TrevoDocCore
