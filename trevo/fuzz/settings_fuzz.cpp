// libFuzzer entry for a document's whole "Settings" storage read from outside. The input
// holds the bodies of "ChannelSettings", "MenuSettings", "DisplaySettings",
// "SettingsRegistrar", "Macros", a "MacroStorage" stream and "Tarnivox"/"TVSettings" (each a
// u16 length and its bytes; the object streams behind a real persistence header); the own
// compound file made of them is then changed at the positions the rest of the input names
// (u16 offset, xor byte) and opened again. Loading fails only with an XZEL failure code or
// the INFO reader's error, never opens a file; what it read saves again.
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/com/hglobal_stream.h"
#include "platform/com/objbase.h"
#include "storage/lockbytes.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"
#include "trevo/document/settingsrep.h"
#include "utility/xzel.h"

namespace {

constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

void PutObject(IStorage *storage, const WCHAR *name, const uint8_t *data, size_t n) {
  CComPtr<IStream> stream;
  if (FAILED(storage->CreateStream(name, STGM_CREATE | kMode, 0, 0, &stream.p))) return;
  StorageBinOutStream out(stream, 0);
  out.PutBytes(data, n);
  out.Close();
}

void PutRaw(IStorage *storage, const WCHAR *name, const uint8_t *data, size_t n) {
  CComPtr<IStream> stream;
  ULONG written = 0;
  if (SUCCEEDED(storage->CreateStream(name, STGM_CREATE | kMode, 0, 0, &stream.p)))
    stream->Write(data, ULONG(n), &written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  constexpr int kParts = 7;
  size_t at = 0;
  const uint8_t *parts[kParts] = {};
  size_t lengths[kParts] = {};
  for (int i = 0; i < kParts; ++i) {
    if (at + 2 > size) return 0;
    size_t n = data[at] | size_t(data[at + 1]) << 8;
    at += 2;
    if (n > size - at) n = size - at;
    parts[i] = data + at;
    lengths[i] = n;
    at += n;
  }

  CComPtr<ILockBytes> built;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &built.p);
  {
    CComPtr<IStorage> storage;
    if (FAILED(ZELStgCreateStorageOnLockBytes(built, STGM_CREATE | kMode, 0, &storage.p)) ||
        !storage)
      return 0;
    static const WCHAR *const kObjects[] = {u"ChannelSettings", u"MenuSettings", u"DisplaySettings",
                                            u"SettingsRegistrar", u"Macros"};
    for (int i = 0; i < 5; ++i)
      if (lengths[i]) PutObject(storage, kObjects[i], parts[i], lengths[i]);
    if (lengths[5]) {
      CComPtr<IStorage> macros;
      if (SUCCEEDED(storage->CreateStorage(u"MacroStorage", kMode, 0, 0, &macros.p)))
        PutRaw(macros, u"Macro1", parts[5], lengths[5]);
    }
    if (lengths[6]) {
      CComPtr<IStorage> tarnivox;
      if (SUCCEEDED(storage->CreateStorage(u"Tarnivox", kMode, 0, 0, &tarnivox.p)))
        PutObject(tarnivox, u"TVSettings", parts[6], lengths[6]);
    }
    storage->Commit(STGC_DEFAULT);
  }
  std::vector<uint8_t> file = ZEL::ReadAllBytes(built);
  for (; at + 3 <= size && !file.empty(); at += 3)
    file[(data[at] | size_t(data[at + 1]) << 8) % file.size()] ^= data[at + 2];

  CComPtr<ILockBytes> changed;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &changed.p);
  ULONG written = 0;
  ULARGE_INTEGER zero = {};
  changed->WriteAt(zero, file.data(), ULONG(file.size()), &written);
  CComPtr<IStorage> storage;
  // Read only: the changed file is read, never committed back.
  if (FAILED(
          ZELStgOpenStorageOnLockBytes(changed, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &storage.p)) ||
      !storage)
    return 0;

  // The representation without a registrar: the framework that makes one is not loaded here.
  Trevo::SettingsRep *rep = Trevo::SettingsRep::MakeDefault(nullptr);
  try {
    rep->LoadSettings(storage);
  } catch (const XZEL &e) {
    if (!FAILED(e.GetCode())) std::abort();
  } catch (const std::runtime_error &) {
    // the INFO reader's error: an extras text it cannot read
  }
  // What was read is usable and saves again.
  ZEL::String title;
  for (UINT i = 0; i < rep->channelTitles.GetCount(); ++i) rep->ChannelTitle(title, i);
  CComPtr<ILockBytes> again;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &again.p);
  CComPtr<IStorage> copy;
  if (SUCCEEDED(ZELStgCreateStorageOnLockBytes(again, STGM_CREATE | kMode, 0, &copy.p)) && copy)
    rep->SaveSettings(copy);
  rep->Release();
  return 0;
}
