// libFuzzer target: the find kinds' stored forms, the find message and the settings reader on
// any bytes. The first byte picks: 0 to 13 a kind read through its class object, 14 the find
// message through its persist class, 15 the settings text (the rest as UTF-16) given to the
// reader and to every kind. A kind or message that loads must save and read back to the same
// bytes; one that fails must hand out nothing (kinds) or stay as made (the message); a
// settings map whose keys hold no escaped character must write a text that reads back to the
// same map.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "analysis/find/findkinds.h"
#include "analysis/find/findsettings.h"
#include "framework/classobject.h"
#include "framework/fuzz/core_setup.h"
#include "messages/findmessage.h"
#include "platform/com/oleauto.h"
#include "storage/persist.h"

namespace {

std::string SavedBytes(IPersistObject *object) {
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    object->Save(&out);
  }
  return buf.str();
}

HRESULT Load(IPersistClassObject *c, const std::string &bytes, CComPtr<IPersistObject> &object) {
  object.Release();
  return qv::ComBoundary([&] {
    BinInStreamImpl in(new std::stringbuf(bytes, std::ios::in | std::ios::binary));
    return c->CreateFromStream(0, &in, &object.p);
  });
}

bool Ready() {
  if (!fwfuzz::RegisterCoreBesideFuzzer()) return false;
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  VEK::RegisterClassObjects();
  return Trevo::RegisterFindClasses(VEK::GetClassRegistry()) == S_OK;
}

void CheckObject(IPersistClassObject *c, const std::string &bytes, bool kind) {
  CComPtr<IPersistObject> object;
  const HRESULT hr = Load(c, bytes, object);
  if (FAILED(hr)) {
    if (kind && object) std::abort();  // a half-loaded kind is never handed out
    if (!kind && object) {
      CComPtr<IPersistObject> fresh;
      Load(c, std::string(), fresh);
      if (!fresh || SavedBytes(object) != SavedBytes(fresh)) std::abort();
    }
    return;
  }
  if (!object) std::abort();
  const std::string saved = SavedBytes(object);
  CComPtr<IPersistObject> again;
  if (FAILED(Load(c, saved, again)) || !again) std::abort();
  if (SavedBytes(again) != saved) std::abort();
}

void CheckText(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
  for (char16_t &c : text)
    if (c == 0) c = u' ';
  const ZEL::String source(text.c_str(), int(text.size()));
  const Trevo::FindSettings map = Trevo::FindSettingsReader(source);
  // Keys are written as they are: a map whose keys hold no ";", quote or comma reads back.
  bool plainKeys = true;
  for (const auto &entry : map)
    if (entry.first.find_first_of(u";\",") != std::u16string::npos) plainKeys = false;
  if (plainKeys && Trevo::FindSettingsReader(Trevo::FindSettingsWriter(map)) != map) std::abort();
  for (WORD n = 0; n < Trevo::kFindKindCount; ++n) {
    CComPtr<Trevo::ITrevoFind> find;
    Trevo::FindClassObject(n)->CreateInstance(nullptr, Trevo::IID_ITrevoFind,
                                              reinterpret_cast<void **>(&find.p));
    if (!find || find->SetFindData(source.c_str()) != S_OK) std::abort();
    BSTR written = SysAllocString(source.c_str());
    if (find->GetFindData(&written) != S_OK) std::abort();
    SysFreeString(written);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = Ready();
  if (!ready) std::abort();
  if (size == 0) return 0;
  const BYTE pick = data[0] % 16;
  const std::string bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (pick < Trevo::kFindKindCount)
    CheckObject(Trevo::FindClassObject(pick), bytes, true);
  else if (pick == 14)
    CheckObject(Trevo::FindDlgMessagePersistClass(), bytes, false);
  else
    CheckText(data + 1, size - 1);
  return 0;
}
