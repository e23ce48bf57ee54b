/*
 * Makes object-persistence output streams over an IStream, a named storage stream, growing memory,
 * a caller's buffer or a byte counter. Each creator runs inside Guarded, which clears the out
 * pointer first, and ends in HandOut, which takes the first reference and gives the stream out
 * only when its state is good. The memory streams also offer their block through IBinStreamBuffer.
 * DummyIStream stands behind the counter and tracks positions without storing data.
 */
#include "storage/binoutstreamclass.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/com/atlbase.h"

namespace {

// An object-persistence writer on an IStream or a storage stream, handed out counted.
class VEKIStreamBinOutStream final : public StorageBinOutStream {
 public:
  using StorageBinOutStream::StorageBinOutStream;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IBinOutStream>(this, iid, object);
  }
};

// The memory buffer of a memory stream, made before the stream and ended after it.
struct MemHolder {
  explicit MemHolder(std::streamsize firstBlock) : m_mem(firstBlock) {}
  MemHolder(BYTE *data, DWORD size)
      : m_mem(reinterpret_cast<char *>(data), std::streamsize(size),
              reinterpret_cast<char *>(data)) {}
  ZEL::basic_strstreambuf<char> m_mem;
};

// MemHolder must stay the first base: bases are built in the order listed, and BinOutStreamImpl's
// constructor is handed the address of m_mem.
class VEKBinOutMemStream final : private MemHolder,
                                 public BinOutStreamImpl,
                                 public IBinStreamBuffer {
 public:
  explicit VEKBinOutMemStream(std::streamsize firstBlock)
      : MemHolder(firstBlock), BinOutStreamImpl(&m_mem, false, false, 0) {}
  VEKBinOutMemStream(BYTE *data, DWORD size)
      : MemHolder(data, size), BinOutStreamImpl(&m_mem, false, false, 0) {}
  ~VEKBinOutMemStream() override {
    // The trailer goes in while the buffer still exists; then the block is let go.
    Close();
    // Undoes the freeze that str() applies in GetBuffer, so that the buffer can free a block it
    // allocated itself.
    m_mem.freeze(false);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IBinOutStream, IBinStreamBuffer>(this, iid, object);
  }
  // Both interface bases declare AddRef and Release. Sending them to the one count in
  // BinOutStreamImpl lets a pointer of either kind keep the object alive.
  STDMETHODIMP_(ULONG) AddRef() override { return BinOutStreamImpl::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return BinOutStreamImpl::Release(); }

  // The size is the current write position, so a seek back to 100 makes it 100. The block stays
  // the stream's: the pointer must not be used after the last Release. Either argument may be
  // null.
  STDMETHODIMP GetBuffer(BYTE **data, DWORD *size) override {
    DWORD position = 0;
    TellOut32(&position);
    char *block = m_mem.str();
    if (data) *data = reinterpret_cast<BYTE *>(block);
    if (size) *size = position;
    return S_OK;
  }
};

// Hands out a new stream with one reference, or destroys it and answers E_FAIL when its
// header could not be written.
HRESULT HandOut(BinOutStreamImpl *stream, IBinOutStream **out) {
  // The reference comes before the state check, because the failure path ends the object through
  // Release and not through delete.
  stream->AddRef();
  if (stream->State() != ZEL::BinStream::kGood) {
    stream->Release();
    return E_FAIL;
  }
  *out = static_cast<IBinOutStream *>(stream);
  return S_OK;
}

// Checks out before anything else and nulls it, so that a creator that fails later leaves no stale
// pointer with the caller.
template <class F>
HRESULT Guarded(IBinOutStream **out, F &&make) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return qv::ComBoundary(make);
}

}  // namespace

// --- BinOutStreamClass -------------------------------------------------------------------

BinOutStreamClass &BinOutStreamClass::Instance() {
  // Built on the first call. It is not deleted, so the pointer given to the registry stays usable
  // during process shutdown.
  static BinOutStreamClass *instance = new BinOutStreamClass;  // lives for the process
  return *instance;
}

HRESULT BinOutStreamClass::Register(IVEKClassRegistry *registry) {
  if (!registry) registry = ZEL::PersistClassRegistry();
  if (!registry) return E_FAIL;
  return registry->RegisterClassObject(&Instance());
}

STDMETHODIMP BinOutStreamClass::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IBinOutStreamClass, IVEKClassObject>(this, iid, object);
}

STDMETHODIMP BinOutStreamClass::GetClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = kBinOutStreamClassId;
  return S_OK;
}

// Success with a null GUID says that the class is known by its class id alone, in step with
// IsOtherGuid, which accepts only null.
STDMETHODIMP BinOutStreamClass::GetGuid(const GUID **guid) {
  if (!guid) return E_POINTER;
  *guid = nullptr;
  return S_OK;
}

STDMETHODIMP BinOutStreamClass::GetName(IZELString **name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  return qv::ComBoundary(
      [&] {
        ZEL::String(u"BinOutStreamClass").GetInterface(name);
        return S_OK;
      },
      E_OUTOFMEMORY, qv::ExceptionCodes::Replaced);
}

STDMETHODIMP BinOutStreamClass::IsOtherGuid(const GUID *guid) {
  // The class has no GUID: only the null pointer names it.
  return guid == nullptr ? S_OK : S_FALSE;
}

STDMETHODIMP BinOutStreamClass::CreateOnStream(IStream *stream, IBinOutStream **out) {
  return Guarded(out, [&] {
    if (!stream) return E_POINTER;
    return HandOut(new VEKIStreamBinOutStream(stream, 0), out);
  });
}

STDMETHODIMP BinOutStreamClass::CreateOnStorage(IStorage *storage, const WCHAR *name,
                                                IBinOutStream **out) {
  return Guarded(out, [&] {
    if (!storage || !name) return E_POINTER;
    return HandOut(new VEKIStreamBinOutStream(storage, name, ZEL::kModeOut | ZEL::kModeBinary),
                   out);
  });
}

STDMETHODIMP BinOutStreamClass::CreateInMemory(DWORD initialSize, IBinOutStream **out) {
  return Guarded(out, [&] {
    // Small requests are raised and large ones lowered: 10 becomes 32, while 100 stays 100.
    std::streamsize first = std::clamp<std::streamsize>(initialSize, 32, 0x7FFFFFFF);
    return HandOut(new VEKBinOutMemStream(first), out);
  });
}

// The buffer remains the caller's and must outlive the stream, whose destructor still writes the
// trailer through Close.
STDMETHODIMP BinOutStreamClass::CreateOnBuffer(BYTE *buffer, DWORD size, IBinOutStream **out) {
  return Guarded(out, [&] {
    if (!buffer) return E_POINTER;
    if (size > 0x7FFFFFFF) return E_INVALIDARG;
    // No room for the header.
    if (size < 16) return E_FAIL;
    return HandOut(new VEKBinOutMemStream(buffer, size), out);
  });
}

STDMETHODIMP BinOutStreamClass::CreateCounter(IBinOutStream **out) {
  return Guarded(out, [&] {
    CComPtr<IStream> counter;
    // Attach takes over the new object's first reference without adding one; the local pointer
    // gives it up when the body ends, also by an exception.
    counter.Attach(new DummyIStream);
    return HandOut(new VEKIStreamBinOutStream(counter, 0), out);
  });
}

// --- DummyIStream ------------------------------------------------------------------------

DummyIStream::DummyIStream() { _pAtlModule->Lock(); }
// Pairs with the Lock in the constructor, so the module counts as in use while a counter exists.
DummyIStream::~DummyIStream() { _pAtlModule->Unlock(); }

STDMETHODIMP DummyIStream::Read(void *, ULONG, ULONG *read) {
  if (read) *read = 0;
  return E_FAIL;
}

// Writing 10 bytes from the start gives position 10 and highest 10; after a seek to 4, writing 2
// more gives position 6 and leaves highest at 10.
STDMETHODIMP DummyIStream::Write(const void *, ULONG n, ULONG *written) {
  m_position += n;
  m_highest = std::max(m_highest, m_position);
  if (written) *written = n;
  return S_OK;
}

// Negative moves work through unsigned wraparound: from position 10, a move of -4 gives 6. An
// origin other than SET or CUR counts from the highest position written, which a seek itself does
// not raise.
STDMETHODIMP DummyIStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) {
  if (origin == STREAM_SEEK_SET)
    m_position = ULONGLONG(move.QuadPart);
  else if (origin == STREAM_SEEK_CUR)
    m_position += ULONGLONG(move.QuadPart);
  else
    m_position = m_highest + ULONGLONG(move.QuadPart);
  if (position) position->QuadPart = m_position;
  return S_OK;
}

STDMETHODIMP DummyIStream::CopyTo(IStream *, ULARGE_INTEGER n, ULARGE_INTEGER *read,
                                  ULARGE_INTEGER *written) {
  if (read) *read = n;
  if (written) *written = n;
  return S_OK;
}

// Fields other than the mode stay zero, the name pointer included, so the caller has no name to
// free.
STDMETHODIMP DummyIStream::Stat(STATSTG *stat, DWORD) {
  if (!stat) return E_POINTER;
  std::memset(stat, 0, sizeof *stat);
  stat->grfMode = STGM_WRITE;
  return S_OK;
}

STDMETHODIMP DummyIStream::Clone(IStream **copy) {
  if (copy) *copy = nullptr;
  return E_FAIL;
}
