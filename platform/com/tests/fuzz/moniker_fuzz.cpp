// libFuzzer entry for reading a moniker stream (the "Link Source" form): any bytes give a
// moniker or an error; a moniker read saves and reads back to the same display name.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/com/com.h"

namespace {

std::u16string Name(IMoniker *m) {
  LPOLESTR text = nullptr;
  if (FAILED(m->GetDisplayName(nullptr, nullptr, &text)) || !text) std::abort();
  std::u16string s = text;
  CoTaskMemFree(text);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  IStream *s = SHCreateMemStream(data, static_cast<UINT>(size));
  IMoniker *m = nullptr;
  if (SUCCEEDED(OleLoadFromStream(s, IID_IMoniker, reinterpret_cast<void **>(&m)))) {
    std::u16string name = Name(m);
    IStream *out = SHCreateMemStream(nullptr, 0);
    IPersistStream *ps = nullptr;
    m->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&ps));
    if (SUCCEEDED(OleSaveToStream(ps, out))) {
      LARGE_INTEGER zero{};
      out->Seek(zero, STREAM_SEEK_SET, nullptr);
      IMoniker *again = nullptr;
      if (FAILED(OleLoadFromStream(out, IID_IMoniker, reinterpret_cast<void **>(&again))))
        std::abort();
      if (Name(again) != name) std::abort();
      again->Release();
    }
    ps->Release();
    out->Release();
    m->Release();
  }
  s->Release();
  return 0;
}
