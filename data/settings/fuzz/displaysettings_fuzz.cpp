// libFuzzer entry for a "Settings" storage read from outside. The input holds the bodies of
// "DisplaySettings", "ChannelSettings" and "Tarnivox"/"TVSettings" (each a u16 length and its
// bytes, behind a real persistence header); the compound file made of them is then changed at
// the positions the rest of the input names (u16 offset, xor byte) and opened again. Every
// failure must be an XZEL code, the INFO reader's error or a false answer; no file is opened.
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "data/settings/channelsettings.h"
#include "data/settings/displaystorage.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/objbase.h"
#include "platform/com/stg_api.h"
#include "storage/lockbytes.h"
#include "storage/streambuffer.h"
#include "utility/xzel.h"

namespace {

constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

bool PutStream(IStorage *storage, const WCHAR *name, const uint8_t *data, size_t n) {
  CComPtr<IStream> stream;
  if (FAILED(storage->CreateStream(name, STGM_CREATE | kMode, 0, 0, &stream.p))) return false;
  StorageBinOutStream out(stream, 0);
  out.PutBytes(data, n);
  out.Close();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  size_t at = 0;
  const uint8_t *parts[3] = {};
  size_t lengths[3] = {};
  for (int i = 0; i < 3; ++i) {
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
    if (FAILED(StgCreateDocfileOnILockBytes(built, STGM_CREATE | kMode, 0, &storage.p))) return 0;
    if (lengths[0]) PutStream(storage, u"DisplaySettings", parts[0], lengths[0]);
    if (lengths[1]) PutStream(storage, u"ChannelSettings", parts[1], lengths[1]);
    if (lengths[2]) {
      CComPtr<IStorage> tarnivox;
      if (SUCCEEDED(storage->CreateStorage(u"Tarnivox", STGM_CREATE | kMode, 0, 0, &tarnivox.p)))
        PutStream(tarnivox, u"TVSettings", parts[2], lengths[2]);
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
  if (FAILED(StgOpenStorageOnILockBytes(changed, nullptr, kMode, nullptr, 0, &storage.p))) return 0;

  TrevoDisplayInfo display(8);
  try {
    LoadDisplaySettings(storage, display);
  } catch (const XZEL &e) {
    if (e.GetCode() != kErrDisplaySettingsUnreadable) std::abort();
  } catch (const std::runtime_error &) {
    // the INFO reader's error
  }
  // What was read is usable.
  for (UINT i = 0; i < display.channelInfos.GetCount(); ++i) {
    COLORREF c;
    display.ChannelColour(c, i);
    display.DarkBackgroundColour(c, i);
    display.InterpType(i);
  }
  ZEL::String title;
  for (UINT i = 0; i < display.channelTitles.GetCount(); ++i) display.ChannelTitle(title, i);

  auto *settings = new Trevo::ChannelSettings(8, nullptr);
  try {
    settings->LoadUnitsList(storage);
  } catch (const XZEL &e) {
    if (!FAILED(e.GetCode())) std::abort();
  }
  for (const UnitConvHandle &h : settings->units)
    if (!h.IsEmpty()) h.Data().FormatValueWithUnit(0, 1.0);
  settings->Release();
  return 0;
}
