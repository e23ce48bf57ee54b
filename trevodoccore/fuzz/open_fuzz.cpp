// libFuzzer entry for a document file read from outside: all of Open and LoadData on a file
// in memory lock bytes. With the first byte odd the bytes are the whole compound file. With it
// even and bit 2 set, a valid recording has one part replaced by the bytes after the second:
// by its value mod 3 the macro stream "Settings/MacroStorage/Macro0", the object stream
// "Settings/ChannelSettings" (both read as persistence streams, an unreadable one kept raw in a
// memory file as the macro library keeps it), or the page data's settings and layout, loaded
// over the opened recording and paged. Reading never grows the file nor a kept copy past the
// stream it was read from. Else a well-formed file is built whose "Map" body (after valid
// headers), "Version" stream and settings stream come from the bytes, with "IncMap",
// "Settings" and "Blocks_0" chosen by bits of the second byte. Every failure must be an XZEL.
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "data/pages/pagedata.h"
#include "data/pages/pagelayout.h"
#include "data/persistence/datafile.h"
#include "platform/com/objbase.h"
#include "platform/win/msgbox.h"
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

void Expect(bool ok) {
  if (!ok) std::abort();
}

uint64_t SizeOf(IStream *stream) {
  STATSTG stat{};
  return SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) ? stat.cbSize.QuadPart : 0;
}

// Settings read as object streams: "ChannelSettings" and each stream of "MacroStorage", one
// object each; a stream that gives none is copied raw into a memory file.
class ObjectSettings final : public Trevo::SettingsChildDoc {
 public:
  std::shared_ptr<Trevo::SettingsChildDoc> Copy() const override {
    return std::make_shared<ObjectSettings>(*this);
  }
  HRESULT Load(IStorage *settings, DWORD) override {
    ReadOne(settings, u"ChannelSettings");
    CComPtr<IStorage> macros;
    if (FAILED(settings->OpenStorage(u"MacroStorage", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                     nullptr, 0, &macros.p)))
      return S_OK;
    CComPtr<IEnumSTATSTG> e;
    if (FAILED(macros->EnumElements(0, nullptr, 0, &e.p)) || !e) return S_OK;
    for (STATSTG stat{}; e->Next(1, &stat, nullptr) == S_OK;) {
      ReadOne(macros, stat.pwcsName);
      CoTaskMemFree(stat.pwcsName);
    }
    return S_OK;
  }
  HRESULT Save(IStorage *, BOOL, DWORD, BOOL) override { return S_OK; }
  HRESULT SaveCompleted(IStorage *, DWORD) override { return S_OK; }
  HRESULT HandsOff(DWORD) override { return S_OK; }
  HRESULT IsDirty(DWORD) override { return S_FALSE; }
  void Detach() override {}
  void TakeChannelNames(ZELData::TrevoMemData &) override {}
  LONG ChannelCount() const override { return 1; }
  void SetChannelCount(LONG) override {}
  void SetChannelName(LONG, const ZEL::String &) override {}

 private:
  static void ReadOne(IStorage *storage, const WCHAR *name) {
    CComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p)))
      return;
    const uint64_t size = SizeOf(stream);
    bool read = false;
    try {
      StorageBinInStream in(stream);
      CComPtr<IUnknown> object;
      read = in.Good() && SUCCEEDED(in.ReadObject(&object.p)) && object && in.Good();
    } catch (const XZEL &) {
    }
    Expect(SizeOf(stream) == size);
    if (read) return;
    CComPtr<IStorage> raw;
    if (FAILED(StgCreateDocfile(nullptr,
                                STGM_DELETEONRELEASE | STGM_CREATE | STGM_SHARE_EXCLUSIVE |
                                    STGM_READWRITE,
                                0, &raw.p)))
      return;
    CComPtr<IStream> copy;
    if (FAILED(raw->CreateStream(name, STGM_CREATE | kRW, 0, 0, &copy.p))) return;
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER all;
    all.QuadPart = ~0ull;
    stream->CopyTo(copy, all, nullptr, nullptr);
    Expect(SizeOf(copy) <= size);
  }
};

class ObjectSettingsClass final : public TrevoDocumentClass {
 public:
  std::shared_ptr<Trevo::SettingsChildDoc> DefaultSettings() override {
    return std::make_shared<ObjectSettings>();
  }
  HRESULT LoadSettings(IStorage *storage, Trevo::SettingsChildDoc &settings) override {
    return baredoc::LoadFromSettingsStorage(storage, settings);
  }
  std::shared_ptr<Trevo::SettingsChildDoc> LoadSettingsFile(const ZEL::String &) override {
    return nullptr;
  }
};

// A small sound persistence stream: one string object.
void PutObjectStream(IStorage *storage, const char16_t *name) {
  CComPtr<IStream> stream;
  if (FAILED(storage->CreateStream(name, STGM_CREATE | kRW, 0, 0, &stream.p))) return;
  StorageBinOutStream out(stream, 0);
  out.WriteString(ZEL::String(u"sound").AsInterface());
  out.Close();
}

bool Build(ILockBytes *bytes, const uint8_t *data, size_t size);

// The valid recording of the replacing mode, its part `which` replaced by the bytes.
bool BuildReplacing(ILockBytes *bytes, int which, const uint8_t *data, size_t size) {
  static const uint8_t kNone[2] = {0, 0};
  if (!Build(bytes, kNone, 2)) return false;
  CComPtr<IStorage> storage, settings, macros;
  if (FAILED(ZELStgOpenStorageOnLockBytes(bytes, kRW, 0, &storage.p)) ||
      FAILED(storage->OpenStorage(u"Settings", nullptr, kRW, nullptr, 0, &settings.p)) ||
      FAILED(settings->CreateStorage(u"MacroStorage", STGM_CREATE | kRW, 0, 0, &macros.p)))
    return false;
  if (which == 0)
    PutStream(macros, u"Macro0", data, size);
  else
    PutObjectStream(macros, u"Macro0");
  if (which == 1)
    PutStream(settings, u"ChannelSettings", data, size);
  else
    PutObjectStream(settings, u"ChannelSettings");
  macros.Release();
  settings->Commit(STGC_DEFAULT);
  settings.Release();
  return SUCCEEDED(storage->Commit(STGC_DEFAULT));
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
    // Page layouts of other data are common here: no box; any other box is answered at once.
    ZELData::SetLayoutWarning(nullptr);
    qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &) { return IDOK; });
    return true;
  }();
  (void)quiet;
  static ObjectSettingsClass objectClass;
  const bool replacing = !(data[0] & 1) && (data[0] & 4) && size >= 2;
  const int which = replacing ? data[1] % 3 : -1;
  TrevoDocumentClass::SetInstance(replacing ? static_cast<TrevoDocumentClass *>(&objectClass)
                                            : &documentClass);
  CComPtr<ILockBytes> bytes;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
  if (data[0] & 1) {
    ULONG written = 0;
    bytes->WriteAt(ULARGE_INTEGER{}, data + 1, ULONG(size - 1), &written);
  } else if (replacing) {
    if (!BuildReplacing(bytes, which, data + 2, which == 2 ? 0 : size - 2)) return 0;
  } else if (!Build(bytes, data, size)) {
    return 0;
  }
  STATSTG before{};
  bytes->Stat(&before, STATFLAG_NONAME);
  auto *doc = new MemoryDoc(bytes);
  doc->AddRef();
  try {
    doc->Open(0x0001, (data[0] & 2) ? u"/fuzz/input.wmlrec" : u"/fuzz/input.zeltvo");
    if (which == 2) {
      // The page data's settings and then its layout, over the opened recording.
      const std::string page(reinterpret_cast<const char *>(data + 2), size - 2);
      ZEL::BinIStream in(new std::stringbuf(page, std::ios::in | std::ios::binary), true);
      struct Held {
        ZELData::PageData *p;
        ~Held() { p->Release(); }
      } pages{new ZELData::PageData(static_cast<IRecordData *>(doc->data),
                                    ZELData::PageTriggerSettings())};
      pages.p->AddRef();
      if (SUCCEEDED(pages.p->Load(&in))) {
        pages.p->LoadPageLayout(&in);
        pages.p->Update(ZELData::kUpdateNow);
      }
    }
  } catch (const XZEL &) {
  } catch (...) {
    std::abort();
  }
  doc->Release();
  STATSTG after{};
  bytes->Stat(&after, STATFLAG_NONAME);
  Expect(after.cbSize.QuadPart <= before.cbSize.QuadPart);
  return 0;
}
