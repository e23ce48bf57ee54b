// Loading a document's children from arbitrary compound-file bytes, shared by the fuzz target
// and the bounded mutation test.
#pragma once

#include <cstdint>
#include <vector>

#include <cstring>
#include "framework/documents/docclass.h"
#include "framework/documents/document.h"
#include "framework/documents/documentagg.h"
#include "storage/zelstg.h"

namespace fwfuzz {

// Fixed bytes behind a compound file: reads are served, every write or resize is counted and
// refused.
class FixedBytes final
    : public qv::RefCounted<ATL::CComMultiThreadModel, qv::DeleteAtZero<0>, ILockBytes> {
 public:
  FixedBytes(const uint8_t *data, size_t size) : m_bytes(data, data + size) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ILockBytes>(this, iid, out);
  }
  STDMETHODIMP ReadAt(ULARGE_INTEGER offset, void *to, ULONG count, ULONG *read) override {
    ULONG n = 0;
    if (offset.QuadPart < m_bytes.size())
      n = ULONG(std::min<uint64_t>(count, m_bytes.size() - offset.QuadPart));
    if (n) std::memcpy(to, m_bytes.data() + offset.QuadPart, n);
    if (read) *read = n;
    return S_OK;
  }
  STDMETHODIMP WriteAt(ULARGE_INTEGER, const void *, ULONG, ULONG *written) override {
    ++writes;
    if (written) *written = 0;
    return STG_E_ACCESSDENIED;
  }
  STDMETHODIMP Flush() override { return S_OK; }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override {
    ++writes;
    return STG_E_ACCESSDENIED;
  }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *stat, DWORD) override {
    *stat = STATSTG{};
    stat->type = STGTY_LOCKBYTES;
    stat->cbSize.QuadPart = m_bytes.size();
    return S_OK;
  }
  int writes = 0;

 private:
  std::vector<uint8_t> m_bytes;
};

// The class GUID of the parts the known class reads.
inline const GUID kReaderPart = qv::MakeGuid("{5A1E0C3B-7F00-4D2A-9E11-00000000C4D0}");

// A part that reads its whole stream or storage and keeps nothing.
class ReaderPart final : public qv::RefCounted<ATL::CComMultiThreadModel, qv::DeleteAtZero<0>,
                                               IPersistStream, IPersistStorage> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IPersistStorage && !storage) return (*out = nullptr, E_NOINTERFACE);
    if (iid == IID_IPersistStream && storage) return (*out = nullptr, E_NOINTERFACE);
    return qv::QueryInterfaceList<IPersistStream, IPersistStorage>(this, iid, out);
  }
  STDMETHODIMP GetClassID(CLSID *id) override {
    *id = kReaderPart;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(IStream *stream) override {
    char buffer[512];
    ULONG n = 0;
    size_t total = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &n)) && n && total < (1u << 20))
      total += n;
    return total % 7 == 3 ? E_FAIL : S_OK;  // some loads fail
  }
  STDMETHODIMP Save(IStream *, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER *) override { return E_NOTIMPL; }
  STDMETHODIMP InitNew(IStorage *) override { return S_OK; }
  STDMETHODIMP Load(IStorage *storage) override {
    CComPtr<IEnumSTATSTG> items;
    return storage->EnumElements(0, nullptr, 0, &items.p);
  }
  STDMETHODIMP Save(IStorage *, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP SaveCompleted(IStorage *) override { return S_OK; }
  STDMETHODIMP HandsOffStorage() override { return S_OK; }
  bool storage = false;
};

class ReaderDocument final : public VEKDocument {
 public:
  using VEKDocument::VEKDocument;
  STDMETHODIMP CreatePart(DWORD, DWORD kind, DWORD *flags, IUnknown **object) override {
    auto *part = new ReaderPart;
    part->storage = kind == kPartStorage;
    *flags = 0;
    *object = static_cast<IPersistStream *>(part);
    part->AddRef();
    return S_OK;
  }
};

class ReaderClass final : public VEKDocumentClassBase {
 public:
  explicit ReaderClass(DWORD classId)
      : VEKDocumentClassBase(u"Reader", &kReaderPart, nullptr, classId, 0, 0) {}
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *site, DWORD flags, IUnknown **out,
                              IUnknown *) override {
    auto *d = new ReaderDocument(site, static_cast<ICustomDocClass *>(this), flags);
    *out = static_cast<ICustomDocument2 *>(d);
    d->AddRef();
    ++made;
    return S_OK;
  }
  STDMETHODIMP MakeCommandGroup(IVEKCommandHandler *, IUnknown *) override { return S_OK; }
  int made = 0;
};

// Registers the aggregate classes and the reader class once; the class registry and the
// message factory must be there.
inline ReaderClass *TheReaderClass() {
  static ReaderClass *reader = [] {
    VEK::RegisterDocumentAggregateClasses(nullptr);
    WORD space = 0;
    COMClassObjectAccessor<IMessageFactory>::Get()->GetIdSpace(kReaderPart, &space);
    auto *c = new ReaderClass(DWORD(space) << 16);
    VEK::GetClassRegistry()->RegisterClassObject(static_cast<ICustomDocClass *>(c));
    return c;
  }();
  return reader;
}

// False when a load answered something no load may answer or changed the file. The file is
// opened read-only, as a document opened for reading is: the loader must manage with
// read-only elements, and nothing may be written.
inline bool ChildLoadIsClean(const uint8_t *data, size_t size) {
  ReaderClass *reader = TheReaderClass();
  auto *bytes = new FixedBytes(data, size);
  CComPtr<ILockBytes> lockBytes(bytes);
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgOpenStorageOnLockBytes(lockBytes, STGM_READ | STGM_SHARE_DENY_WRITE, 0,
                                          &storage.p)))
    return true;  // not a compound file: nothing to load
  HRESULT hr = E_FAIL;
  {
    CComPtr<ReaderDocument> parent(
        new ReaderDocument(nullptr, static_cast<ICustomDocClass *>(reader), 0));
    CComPtr<IPersistStorageDocument> persist;
    parent->QueryInterface(IID_IPersistStorageDocument, reinterpret_cast<void **>(&persist.p));
    hr = persist->Load(storage, 0, 0);
    persist->HandsOffStorage(0);
    CComPtr<IDocument> document;
    parent->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&document.p));
    document->Close();
  }
  storage.Release();
  return (hr == S_OK || hr == VEK_E_SETTINGS_UNREAD) && bytes->writes == 0;
}

}  // namespace fwfuzz
