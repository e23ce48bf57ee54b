// A stream that keeps only its position, for writers whose bytes are not wanted.
#pragma once

#include "platform/com/objidl_storage.h"
#include "platform/com/unknown_impl.h"

namespace storagetesting {

// A stream that keeps only its position: blocks "written" to it take their places in a
// stream whose bytes are never written (holes of the file).
class PositionOnlyStream final : public qv::UnknownImpl<IStream, ISequentialStream> {
 public:
  explicit PositionOnlyStream(ULONGLONG at) : m_pos(at) {}
  ULONGLONG Position() const { return m_pos; }
  STDMETHODIMP Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Write(const void *, ULONG cb, ULONG *written) override {
    m_pos += cb;
    if (written) *written = cb;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *now) override {
    if (origin == STREAM_SEEK_SET)
      m_pos = ULONGLONG(move.QuadPart);
    else if (origin == STREAM_SEEK_CUR)
      m_pos += ULONGLONG(move.QuadPart);
    else
      return STG_E_INVALIDFUNCTION;
    if (now) now->QuadPart = m_pos;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IStream **) override { return E_NOTIMPL; }

 private:
  ULONGLONG m_pos;
};

}  // namespace storagetesting
