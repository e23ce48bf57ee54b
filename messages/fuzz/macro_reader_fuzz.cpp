// libFuzzer target: the macro library's readers on any bytes. The first byte picks the
// reader: a "MacroStorage" of one stream through Load (then saved again), or the legacy
// "Macros" list through LoadLegacy. Every macro read is played into a handler that only
// records what it is sent (and offers it to a recording recorder), ticks bounded.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "framework/fuzz/core_setup.h"
#include "messages/macro/macrolibrary.h"
#include "messages/macro/macroplayer.h"
#include "messages/macro/macrorecorder.h"
#include "platform/com/stg_api.h"
#include "storage/persist.h"

namespace {

constexpr DWORD kTemp = STGM_DELETEONRELEASE | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

// Takes every message; a recorder records them into a container of its own.
class Recording final : public MessageHandler {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *m) override {
    ++count;
    recorder->HandleMessage(m);
    return 1;
  }
  CComPtr<MacroRecorder> recorder;
  size_t count = 0;
};

void Play(const MacroLibrary &lib) {
  static CComPtr<MacroPlayer> player = MacroPlayer::Create(nullptr);
  CComPtr<Recording> target;
  target.p = new Recording();
  target.p->AddRef();
  target->recorder.p = new MacroRecorder();
  target->recorder.p->AddRef();
  CComPtr<IMessageContainer> root;
  for (size_t i = 0; i < lib.Count(); ++i) {
    CComPtr<IMessageContainer> c;
    if (FAILED(lib.At(i).Get()->QueryInterface(IID_IMessageContainer,
                                               reinterpret_cast<void **>(&c.p))))
      std::abort();
    if (!root) {
      root = c;
      target->recorder->Start(root);
    }
    DWORD n = 0;
    c->GetCount(&n);
    player->SetTarget(target->AsHandler());
    player->Play(c, 0x4);
    // Messages held for the timer go out one a tick; a macro of n messages needs no more.
    for (DWORD tick = 0; tick <= n + 1; ++tick) {
      VARIANT_BOOL playing = VARIANT_FALSE;
      player->IsPlaying(&playing);
      if (!playing) break;
      player->Resume();
      player->Tick();
    }
    player->Stop();
  }
  CComPtr<IMessageContainer> back;
  target->recorder->Stop(&back.p);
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
  Play(lib);
  return 0;
}
