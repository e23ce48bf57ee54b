// The binary-out-stream class (constant class id 0x80000009): components that do not link
// the stream classes make object-persistence output streams through it.
#pragma once

#include "platform/com/com.h"
#include "platform/com/objidl_storage.h"
#include "platform/com/refcount.h"
#include "platform/com/unknown_impl.h"
#include "storage/streambuffer.h"

inline constexpr DWORD kBinOutStreamClassId = 0x80000009;

QV_DEFINE_IID(IBinOutStreamClass, "{2EBF2E61-C6EB-11D2-B817-008048C36FE8}");
struct DECLSPEC_NOVTABLE IBinOutStreamClass : public IVEKClassObject {
  // On the stream, from its current position.
  STDMETHOD(CreateOnStream)(IStream *stream, IBinOutStream **out) PURE;
  // On the named stream of the storage: a missing stream is made, an existing one emptied.
  STDMETHOD(CreateOnStorage)(IStorage *storage, const WCHAR *name, IBinOutStream **out) PURE;
  // In growing memory whose first block has the given size (at least 32 bytes).
  STDMETHOD(CreateInMemory)(DWORD initialSize, IBinOutStream **out) PURE;
  // Into the caller's buffer; writing beyond its end fails.
  STDMETHOD(CreateOnBuffer)(BYTE *buffer, DWORD size, IBinOutStream **out) PURE;
  // On a stream that keeps nothing and only counts the bytes written.
  STDMETHOD(CreateCounter)(IBinOutStream **out) PURE;
};

// The memory face of the memory streams.
QV_DEFINE_IID(IBinStreamBuffer, "{2EBF2E60-C6EB-11D2-B817-008048C36FE8}");
struct DECLSPEC_NOVTABLE IBinStreamBuffer : public IUnknown {
  // Fixes the buffer (it no longer grows) and gives its first byte and the bytes written.
  STDMETHOD(GetBuffer)(BYTE **data, DWORD *size) PURE;
};

// The process's class object. It lives for the whole process and is registered with the
// class registry at start-up.
class BinOutStreamClass final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>, IBinOutStreamClass> {
 public:
  static BinOutStreamClass &Instance();
  // Registers the class object with the registry (the framework's when null).
  static HRESULT Register(IVEKClassRegistry *registry = nullptr);

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  STDMETHODIMP GetClassId(DWORD *classId) override;
  STDMETHODIMP GetGuid(const GUID **guid) override;
  STDMETHODIMP GetName(IZELString **name) override;
  STDMETHODIMP IsOtherGuid(const GUID *guid) override;

  STDMETHODIMP CreateOnStream(IStream *stream, IBinOutStream **out) override;
  STDMETHODIMP CreateOnStorage(IStorage *storage, const WCHAR *name, IBinOutStream **out) override;
  STDMETHODIMP CreateInMemory(DWORD initialSize, IBinOutStream **out) override;
  STDMETHODIMP CreateOnBuffer(BYTE *buffer, DWORD size, IBinOutStream **out) override;
  STDMETHODIMP CreateCounter(IBinOutStream **out) override;

 private:
  BinOutStreamClass() = default;
};

// An IStream that keeps no data: a position and the highest position reached.
class DummyIStream final : public qv::UnknownImpl<IStream, ISequentialStream> {
 public:
  DummyIStream();

  STDMETHODIMP Read(void *, ULONG, ULONG *read) override;
  STDMETHODIMP Write(const void *data, ULONG n, ULONG *written) override;
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return S_OK; }
  STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER n, ULARGE_INTEGER *read,
                      ULARGE_INTEGER *written) override;
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
  STDMETHODIMP Stat(STATSTG *stat, DWORD) override;
  STDMETHODIMP Clone(IStream **copy) override;

  ULONGLONG Position() const { return m_position; }
  ULONGLONG Highest() const { return m_highest; }

 private:
  ~DummyIStream() override;
  ULONGLONG m_position = 0;
  ULONGLONG m_highest = 0;
};
