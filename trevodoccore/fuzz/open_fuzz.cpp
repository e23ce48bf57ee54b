// libFuzzer entry for a document file read from outside: all of Open and LoadData on a file
// in memory lock bytes. With the first byte odd the bytes are the whole compound file; else a
// well-formed file is built whose "Map" body (after valid headers), "Version" stream and
// settings stream come from the bytes, with "IncMap", "Settings" and "Blocks_0" chosen by bits
// of the second byte. Every failure must be an XZEL.
#include <cstdlib>
#include <exception>
#include <memory>

#include "data/persistence/datafile.h"
#include "data/recording/trevomemdata.h"
#include "platform/com/objbase.h"
#include "storage/streambuffer.h"
#include "trevodoccore/corequorvanedocument.h"

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

class BlobSettings : public Trevo::SettingsChildDoc {
 public:
  ZEL::String text;
  LONG channels = 1;
  std::shared_ptr<Trevo::SettingsChildDoc> Copy() const override {
    return std::make_shared<BlobSettings>(*this);
  }
  HRESULT Load(IStorage *settings, DWORD) override {
    StorageBinInStream in(settings, u"Blob", 0);
    if (!in.Buffer()) return STG_E_FILENOTFOUND;
    in.ReadString(text);
    return in.Good() ? S_OK : E_FAIL;
  }
  HRESULT Save(IStorage *, BOOL, DWORD, BOOL) override { return S_OK; }
  HRESULT SaveCompleted(IStorage *, DWORD) override { return S_OK; }
  HRESULT HandsOff(DWORD) override { return S_OK; }
  HRESULT IsDirty(DWORD) override { return S_FALSE; }
  void Detach() override {}
  void TakeChannelNames(ZELData::TrevoMemData &) override {}
  LONG ChannelCount() const override { return channels; }
  void SetChannelCount(LONG count) override { channels = count; }
  void SetChannelName(LONG, const ZEL::String &) override {}
};

class BlobClass : public TrevoDocumentClass {
 public:
  std::shared_ptr<Trevo::SettingsChildDoc> DefaultSettings() override {
    return std::make_shared<BlobSettings>();
  }
  HRESULT LoadSettings(IStorage *storage, Trevo::SettingsChildDoc &settings) override {
    CComPtr<IStorage> sub;
    if (FAILED(storage->OpenStorage(u"Settings", nullptr, kRW, nullptr, 0, &sub.p)))
      return STG_E_FILENOTFOUND;
    return settings.Load(sub, kSettingsLoadMode);
  }
  std::shared_ptr<Trevo::SettingsChildDoc> LoadSettingsFile(const ZEL::String &) override {
    return nullptr;
  }
};

// A document on the fuzzed bytes.
class MemoryDoc : public TrevoDocCore::CoreQuorvaneDocument {
 public:
  explicit MemoryDoc(ILockBytes *bytes) : m_bytes(bytes) { data = new ZELData::TrevoMemData(); }
  ~MemoryDoc() override { data->Release(); }
  ZELData::TrevoMemData *data;

  HRESULT OpenStorageFile(const ZEL::String &, DWORD mode, IStorage **storage) override {
    return ZELStgOpenStorageOnLockBytes(m_bytes, mode, 0, storage);
  }
  HRESULT CreateStorageFile(const ZEL::String &, DWORD, IStorage **) override {
    return STG_E_ACCESSDENIED;
  }
  void SetDirty(bool) override {}
  void GetDocPath(ZEL::String &path) override { path = m_path; }
  bool IsSettingsFile(const ZEL::String &) override { return false; }
  bool ReadsBlocksFromDocFile() override { return false; }
  bool SwitchToNewFullySavedFile(const ZEL::String &) override { return false; }
  void OnStorageClosed(DWORD) override {}
  void OnDocPathChanged(const ZEL::String &path) override { m_path = path; }
  ZELData::TrevoMemData *GetMemData() override { return data; }
  bool IsForcedDirty() override { return false; }
  bool IsDataDirty() override { return false; }
  bool IsDiscarded() override { return false; }
  HRESULT SaveZOrder(IStorage *) override { return S_OK; }
  ZEL::String GetTitle() override { return ZEL::String(u"fuzz"); }
  void AfterLoad(DWORD) override {}
  void SetDataTemplate() override {}
  void MakeUntitled() override {}
  void SendInitialSettings() override {}
  void LogDocumentEvent(const WCHAR *, const ZEL::String &) override {}
  IDocument *GetAggDocument() override { return nullptr; }
  int DispatchMessage(IMessage *, bool) override { return 1; }
  bool ShowView(DWORD, DWORD, DWORD) override { return false; }
  bool GetSelection(ULONGLONG *, ULONGLONG *) override { return false; }
  IAction *MakeAppendDataFileAction(BlkIStream *) override { return nullptr; }
  void FireEvent(DWORD, const ULONG_PTR *, int) override {}
  void OnBeforeAction(IAction *, int, HRESULT *) override {}
  void OnAfterAction(bool, IAction *, int, HRESULT, const ZEL::String &) override {}
  void SetDocumentModified(bool) override {}
  void PrepareForFirstAction(IAction *) override {}
  ZEL::String ApplicationText() override { return ZEL::String(u"Fuzz 1"); }
  ZEL::String ApplicationName() override { return ZEL::String(u"Fuzz"); }
  IDocManager *LookUpDocManager() override { return nullptr; }
  int ShowBox(const ZEL::String &, const ZEL::String &, UINT, DWORD) override { return 1; }
  DWORD DocumentEventId(WORD number) override { return number; }
  void AddKnownUnits() override {}

 private:
  CComPtr<ILockBytes> m_bytes;
  ZEL::String m_path;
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
  static BlobClass documentClass;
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
