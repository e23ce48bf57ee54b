// Loading messages from arbitrary bytes, shared by the fuzz target and the bounded mutation
// test: the first byte picks the message class, the rest is an object-persistence stream.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "framework/messaging/messages.h"
#include "storage/persist.h"

namespace fwtest {

struct MessageState {
  DWORD id = 0, flags = 0, extra = 0;
  ULONGLONG view = 0;
  IUnknown *key = nullptr;
  bool operator==(const MessageState &) const = default;
};

inline MessageState StateOf(VEKIdMessage *m) {
  MessageState s{m->Id(), m->Flags(), 0, 0, m->KeyObject()};
  m->GetViewId(&s.view);
  if (auto *r = dynamic_cast<MacroRepeatMessage *>(m)) s.extra = r->RepeatCount();
  return s;
}

inline MessageState StateOf(IdMessage *m) { return {m->Id(), m->Flags(), m->ReadVersion()}; }

// False when a failed load changed the message; a loaded message must save again.
template <class M>
bool LoadInto(M *m, const std::string &bytes) {
  MessageState before = StateOf(m);
  HRESULT hr = qv::ComBoundary([&] {
    BinInStreamImpl in(new std::stringbuf(bytes, std::ios::in | std::ios::binary));
    return m->Load(&in);
  });
  if (FAILED(hr)) return StateOf(m) == before;
  std::stringbuf out(std::ios::in | std::ios::out | std::ios::binary);
  BinOutStreamImpl stream(&out, false, false, 0);
  m->Save(&stream);
  return true;
}

inline bool LoadLeavesMessageWhole(const uint8_t *data, size_t size) {
  if (size == 0) return true;
  std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      CComPtr<ISettingsRegistrarKey> key;
      if (IKeyFactory *keys = VEK::GetKeyFactory())
        keys->CreateKey(VEKIds::SetChannelHeights, 0, &key.p);
      CComPtr<VEKIdMessage> m(new VEKIdMessage(VEKIds::CloseView, 0x4, 0x80000010, 2, key));
      return LoadInto(m.p, bytes);
    }
    case 1: {
      CComPtr<IdMessage> m(new IdMessage(VEKIds::SetSelectionOld, 0x8));
      return LoadInto(m.p, bytes);
    }
    default: {
      CComPtr<MacroRepeatMessage> m(new MacroRepeatMessage(5, 0x2));
      return LoadInto(m.p, bytes);
    }
  }
}

}  // namespace fwtest
