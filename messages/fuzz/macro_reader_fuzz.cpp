// libFuzzer target: the macro library's readers on any bytes. The first byte picks the
// reader: a "MacroStorage" of one stream through Load (then saved again), or the legacy
// "Macros" list through LoadLegacy. Every macro read has its messages enumerated.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "framework/fuzz/core_setup.h"
#include "messages/macrolibrary.h"
#include "platform/com/stg_api.h"
#include "storage/persist.h"

namespace {

constexpr DWORD kTemp = STGM_DELETEONRELEASE | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

void Walk(const MacroLibrary &lib) {
  for (size_t i = 0; i < lib.Count(); ++i) {
    CComPtr<IMessageContainer> c;
    if (FAILED(lib.At(i).Get()->QueryInterface(IID_IMessageContainer,
                                               reinterpret_cast<void **>(&c.p))))
      std::abort();
    CComPtr<IUnknown> items;
    if (FAILED(c->EnumMessages(&items.p))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = fwfuzz::RegisterCoreBesideFuzzer();
  if (!ready) std::abort();
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
  MacroLibrary lib;
  if (data[0] & 1) {
    qv::ComBoundary([&] {
      BinInStreamImpl in(new std::stringbuf(bytes, std::ios::in | std::ios::binary));
      lib.LoadLegacy(in);
      return S_OK;
    });
  } else {
    CComPtr<IStorage> source, target;
    if (FAILED(StgCreateDocfile(nullptr, kTemp, 0, &source.p)) ||
        FAILED(StgCreateDocfile(nullptr, kTemp, 0, &target.p)))
      std::abort();
    CComPtr<IStream> s;
    source->CreateStream(u"Macro0", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0,
                         &s.p);
    ULONG n = 0;
    if (!bytes.empty()) s->Write(bytes.data(), ULONG(bytes.size()), &n);
    s.Release();
    lib.Load(source);
    if (lib.Count() + lib.RawCount() != 1) std::abort();
    if (!lib.Save(target)) std::abort();
  }
  Walk(lib);
  return 0;
}
