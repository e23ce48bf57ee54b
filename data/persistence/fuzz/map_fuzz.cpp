// libFuzzer entry for a recording's map read from outside: "Map" streams of a storage, with a
// real persistence header and data-file header in front of the mutated bytes (or, when the
// first byte is odd, the bytes alone). Load must answer a code and leave the data usable.
#include <cstdlib>

#include "data/persistence/datafile.h"
#include "data/recording/trevomemdata.h"
#include "platform/com/objbase.h"
#include "storage/streambuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  CComPtr<ILockBytes> bytes;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
  CComPtr<IStorage> storage;
  if (FAILED(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | kMode, 0, &storage.p))) return 0;
  {
    CComPtr<IStream> map;
    if (FAILED(storage->CreateStream(u"Map", STGM_CREATE | kMode, 0, 0, &map.p))) return 0;
    if (data[0] & 1) {
      ULONG written = 0;
      map->Write(data + 1, ULONG(size - 1), &written);
    } else {
      StorageBinOutStream out(map, (data[0] & 2) ? LONG(0x80000000) : 0);
      ZELData::WriteVersionInfo(out, WORD(data[1] | (data[2] << 8)));
      out.PutBytes(data + 3, size - 3);
      out.Close();
    }
  }
  auto *target = new ZELData::TrevoMemData();
  const HRESULT hr = target->Load(storage);
  if (hr != S_OK && SUCCEEDED(hr)) std::abort();
  // Whatever stayed is consistent: every block belongs to a listed record.
  for (DWORD i = 0; i < target->BlockCount(); ++i)
    if (DWORD(target->BlockAt(i)->recordIndex) >= target->RecordCount()) std::abort();
  target->Release();
  return 0;
}
