// libFuzzer entry for a document file read from outside: all of Open and LoadData on a file
// in memory lock bytes. With the first byte odd the bytes are the whole compound file; else a
// well-formed file is built whose "Map" body (after valid headers), "Version" stream and
// settings stream come from the bytes, with "IncMap", "Settings" and "Blocks_0" chosen by bits
// of the second byte. Every failure must be an XZEL.
#include <cstdlib>
#include <exception>

#include "data/persistence/datafile.h"
#include "platform/com/objbase.h"
#include "storage/streambuffer.h"
#include "trevodoccore/baredocument.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/diskbuffers.h"

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A document on the fuzzed bytes.
class MemoryDoc final : public baredoc::BareDocument {
 public:
  explicit MemoryDoc(ILockBytes *bytes) : m_bytes(bytes) {}
  HRESULT OpenStorageFile(const ZEL::String &, DWORD mode, IStorage **storage) override {
    return ZELStgOpenStorageOnLockBytes(m_bytes, mode, 0, storage);
  }
  HRESULT CreateStorageFile(const ZEL::String &, DWORD, IStorage **) override {
    return STG_E_ACCESSDENIED;
  }

 private:
  CComPtr<ILockBytes> m_bytes;
};

void PutStream(IStorage *storage, const char16_t *name, const uint8_t *data, size_t size) {
  CComPtr<IStream> stream;
  if (FAILED(storage->CreateStream(name, STGM_CREATE | kRW, 0, 0, &stream.p))) return;
  ULONG written = 0;
  stream->Write(data, ULONG(size), &written);
}

bool Build(ILockBytes *bytes, const uint8_t *data, size_t size) {
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgCreateStorageOnLockBytes(bytes, STGM_CREATE | kRW, 0, &storage.p))) return false;
  const uint8_t bits = size > 1 ? data[1] : 0;
  data += 2;
  size = size > 2 ? size - 2 : 0;
  // The bytes split in three: map body, version stream, settings text.
  const size_t third = size / 3;
  {
    CComPtr<IStream> map;
    if (!(bits & 1) && SUCCEEDED(storage->CreateStream(u"Map", STGM_CREATE | kRW, 0, 0, &map.p))) {
      StorageBinOutStream out(map, 0);
      ZELData::WriteVersionInfo(out, WORD((bits & 2) ? 0x2000 : 0));
      out.PutBytes(data, third);
      out.Close();
    }
  }
  PutStream(storage, u"Version", data + third, third);
  if (!(bits & 4)) {
    CComPtr<IStorage> settings;
    if (SUCCEEDED(storage->CreateStorage(u"Settings", STGM_CREATE | kRW, 0, 0, &settings.p))) {
      PutStream(settings, u"Blob", data + 2 * third, size - 2 * third);
      settings->Commit(STGC_DEFAULT);
    }
  }
  static const uint8_t kOne[1] = {0};
  if (bits & 8) PutStream(storage, u"IncMap", kOne, 1);
  if (!(bits & 16)) PutStream(storage, u"Blocks_0", kOne, 0);
  return SUCCEEDED(storage->Commit(STGC_DEFAULT));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static baredoc::BlobClass documentClass;
  // The recovery's log lines stay out of the framework's start-up log.
  static const bool quiet = [] {
    Trevo::SetDiskBufferLogSink([](const ZEL::String &) {});
    return true;
  }();
  (void)quiet;
  TrevoDocumentClass::SetInstance(&documentClass);
  CComPtr<ILockBytes> bytes;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
  if (data[0] & 1) {
    ULONG written = 0;
    bytes->WriteAt(ULARGE_INTEGER{}, data + 1, ULONG(size - 1), &written);
  } else if (!Build(bytes, data, size)) {
    return 0;
  }
  auto *doc = new MemoryDoc(bytes);
  doc->AddRef();
  try {
    doc->Open(0x0001, (data[0] & 2) ? u"/fuzz/input.wmlrec" : u"/fuzz/input.zeltvo");
  } catch (const XZEL &) {
  } catch (...) {
    std::abort();
  }
  doc->Release();
  return 0;
}
