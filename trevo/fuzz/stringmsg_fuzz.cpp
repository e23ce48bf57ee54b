// libFuzzer target: the document's string message read through its persist class from any
// bytes (an object-persistence stream). A failed read leaves the message empty; one that reads
// saves again and reads back to the same text.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "framework/fuzz/core_setup.h"
#include "storage/persist.h"
#include "trevo/document/docstringmsg.h"

namespace {

HRESULT Load(const std::string &bytes, CComPtr<IPersistObject> &object) {
  return qv::ComBoundary([&] {
    BinInStreamImpl in(new std::stringbuf(bytes, std::ios::in | std::ios::binary));
    return SetDocumentStringMsgClass()->CreateFromStream(0, &in, &object.p);
  });
}

SetDocumentStringMsg *AsString(IPersistObject *object) {
  CComPtr<IMessage> m;
  if (!object || FAILED(object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p))))
    return nullptr;
  return dynamic_cast<SetDocumentStringMsg *>(static_cast<ISettingsMessage *>(m.p));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = fwfuzz::RegisterCoreBesideFuzzer();
  if (!ready) std::abort();
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  CComPtr<IPersistObject> object;
  const HRESULT hr = Load(bytes, object);
  SetDocumentStringMsg *m = AsString(object);
  if (!m) return 0;
  if (m->text.ToStdWString().size() > size) __builtin_trap();
  if (hr != S_OK) {
    if (!m->text.IsEmpty()) __builtin_trap();
    return 0;
  }
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    if (object->Save(&out) != S_OK) __builtin_trap();
  }
  CComPtr<IPersistObject> again;
  if (Load(buf.str(), again) != S_OK) __builtin_trap();
  SetDocumentStringMsg *back = AsString(again);
  if (!back || back->text.ToStdWString() != m->text.ToStdWString()) __builtin_trap();
  return 0;
}
