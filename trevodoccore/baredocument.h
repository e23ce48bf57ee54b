// A core document without views, application, document manager or container, holding its
// own recording data, with settings kept as one text stream "Blob" of the "Settings"
// sub-storage: what the fuzz target and the benchmarks open files with; and lock bytes that
// pass their calls on.
#pragma once

#include <memory>

#include "data/recording/trevomemdata.h"
#include "platform/com/unknown_impl.h"
#include "storage/streambuffer.h"
#include "trevodoccore/corequorvanedocument.h"

namespace baredoc {

// Lock bytes that pass every call on to the inner lock bytes (whose reference they take);
// derived lock bytes watch the calls they override.
class ForwardingLockBytes : public qv::UnknownImpl<ILockBytes> {
 public:
  // There is no AddRef here: the caller's reference becomes this object's and goes back in the
  // destructor, so a caller that still needs inner afterwards must take a reference of its own
  // first. A null inner is not allowed, as no method tests for it.
  explicit ForwardingLockBytes(ILockBytes *inner) : m_inner(inner) {}
  ~ForwardingLockBytes() override { m_inner->Release(); }
  STDMETHODIMP ReadAt(ULARGE_INTEGER o, void *pv, ULONG cb, ULONG *n) override {
    return m_inner->ReadAt(o, pv, cb, n);
  }
  STDMETHODIMP WriteAt(ULARGE_INTEGER o, const void *pv, ULONG cb, ULONG *n) override {
    return m_inner->WriteAt(o, pv, cb, n);
  }
  STDMETHODIMP Flush() override { return m_inner->Flush(); }
  STDMETHODIMP SetSize(ULARGE_INTEGER cb) override { return m_inner->SetSize(cb); }
  STDMETHODIMP LockRegion(ULARGE_INTEGER a, ULARGE_INTEGER b, DWORD c) override {
    return m_inner->LockRegion(a, b, c);
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER a, ULARGE_INTEGER b, DWORD c) override {
    return m_inner->UnlockRegion(a, b, c);
  }
  STDMETHODIMP Stat(STATSTG *st, DWORD f) override { return m_inner->Stat(st, f); }

 protected:
  ILockBytes *m_inner;
};

// Loads settings from the sub-storage "Settings" of storage; STG_E_FILENOTFOUND without one.
inline HRESULT LoadFromSettingsStorage(IStorage *storage, Trevo::SettingsChildDoc &settings) {
  CComPtr<IStorage> sub;
  // Each failure of the open, not just a missing element, is answered with the same code. OpenBody
  // takes that code as a file without settings and goes on with defaults, without showing a box.
  if (FAILED(storage->OpenStorage(u"Settings", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                  nullptr, 0, &sub.p)))
    return STG_E_FILENOTFOUND;
  return settings.Load(sub, kSettingsLoadMode);
}

// Settings that carry only a text and a channel count. Save answers S_OK without writing anything
// and IsDirty is S_FALSE, so they never make a document dirty.
class BlobSettings final : public Trevo::SettingsChildDoc {
 public:
  ZEL::String text;
  LONG channels = 1;
  std::shared_ptr<Trevo::SettingsChildDoc> Copy() const override {
    return std::make_shared<BlobSettings>(*this);
  }
  HRESULT Load(IStorage *settings, DWORD) override {
    StorageBinInStream in(settings, u"Blob", 0);
    // This code makes OpenBody fall back to defaults quietly, while the E_FAIL below, for a stream
    // that opened but read badly, makes it show a box first.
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

// LoadSettingsFile answers null, which sends InitNew on to open the file as a compound file and
// pass it to LoadSettings.
class BlobClass final : public TrevoDocumentClass {
 public:
  std::shared_ptr<Trevo::SettingsChildDoc> DefaultSettings() override {
    return std::make_shared<BlobSettings>();
  }
  HRESULT LoadSettings(IStorage *storage, Trevo::SettingsChildDoc &settings) override {
    return LoadFromSettingsStorage(storage, settings);
  }
  std::shared_ptr<Trevo::SettingsChildDoc> LoadSettingsFile(const ZEL::String &) override {
    return nullptr;
  }
};

// Starts with a count of 0 (the first AddRef is the caller's).
class BareDocument : public TrevoDocCore::CoreQuorvaneDocument {
 public:
  BareDocument() : data(new ZELData::TrevoMemData()) {}
  ~BareDocument() override { data->Release(); }
  // GetMemData lends this pointer without adding a reference, so a user of it must not outlive the
  // document.
  ZELData::TrevoMemData *data;

  void SetDirty(bool) override {}
  void GetDocPath(ZEL::String &path) override { path = m_path; }
  bool IsSettingsFile(const ZEL::String &) override { return false; }
  bool ReadsBlocksFromDocFile() override { return false; }
  bool SwitchToNewFullySavedFile(const ZEL::String &) override { return false; }
  void OnStorageClosed(DWORD) override {}
  // The one place that sets m_path; until it is called GetDocPath answers an empty path.
  void OnDocPathChanged(const ZEL::String &path) override { m_path = path; }
  ZELData::TrevoMemData *GetMemData() override { return data; }
  bool IsForcedDirty() override { return false; }
  bool IsDataDirty() override { return false; }
  bool IsDiscarded() override { return false; }
  // Has to succeed: Save commits the settings and goes on to the data only while no step has
  // failed.
  HRESULT SaveZOrder(IStorage *) override { return S_OK; }
  ZEL::String GetTitle() override { return ZEL::String(u"Recording"); }
  void AfterLoad(DWORD) override {}
  void SetDataTemplate() override {}
  void MakeUntitled() override {}
  void LogDocumentEvent(const WCHAR *, const ZEL::String &) override {}
  // 1 is also what HandleMessage answers for a message the document does not accept.
  int DispatchMessage(IMessage *, bool) override { return 1; }
  bool ShowView(DWORD, DWORD, DWORD) override { return false; }
  bool GetSelection(ULONGLONG *, ULONGLONG *) override { return false; }
  // Without an action AppendFile answers false, so nothing can be appended to this document.
  IAction *MakeAppendDataFileAction(BlkIStream *) override { return nullptr; }
  void FireEvent(DWORD, const ULONG_PTR *, int) override {}
  void OnBeforeAction(IAction *, int, HRESULT *) override {}
  void OnAfterAction(bool, IAction *, int, HRESULT, const ZEL::String &) override {}
  void SetDocumentModified(bool) override {}
  void PrepareForFirstAction(IAction *) override {}
  // WriteVersionStream stores this text as the last writer, and as the creator of a document that
  // was not opened from a file.
  ZEL::String ApplicationText() override { return ZEL::String(u"Bare 1"); }
  ZEL::String ApplicationName() override { return ZEL::String(u"Bare"); }
  // With no manager there is no recovery buffer to ask for, so LoadData reads from the document's
  // file.
  IDocManager *LookUpDocManager() override { return nullptr; }
  int ShowBox(const ZEL::String &, const ZEL::String &, UINT, DWORD) override { return 1; }
  // Passes the number on as it is, without the id space lookup of the core's version; FireEvent
  // drops the event anyway.
  DWORD DocumentEventId(WORD number) override { return number; }
  void AddKnownUnits() override {}

 private:
  ZEL::String m_path;
};

}  // namespace baredoc
