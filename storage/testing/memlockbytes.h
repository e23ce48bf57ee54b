// Lock bytes in memory for the compound-file tests, with a write log and injected faults.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/com/objbase.h"
#include "storage/zelstg.h"

namespace zeltest {

class MemLockBytes final : public qv::HeapObject<ILockBytes> {
 public:
  MemLockBytes() = default;
  explicit MemLockBytes(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

  std::vector<uint8_t> data;
  // Writes are counted from 1; write number failAt writes half its bytes and fails.
  int writes = 0;
  int failAt = 0;
  // Writes that would reach beyond this size fail with STG_E_MEDIUMFULL (0: no limit).
  uint64_t limit = 0;
  std::function<void(int)> onWrite;  // called before each write with its number
  struct Op {
    uint64_t offset;
    ULONG count;
  };
  std::vector<Op> log;
  std::vector<Op> reads;  // every read, in order
  // Called before each read: a failure code fails the read with nothing read.
  std::function<HRESULT(uint64_t offset, ULONG count)> readFault;

  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    return qv::QueryInterfaceList<ILockBytes>(this, riid, ppv);
  }
  STDMETHODIMP ReadAt(ULARGE_INTEGER off, void *pv, ULONG cb, ULONG *got) override {
    reads.push_back({off.QuadPart, cb});
    if (readFault) {
      HRESULT hr = readFault(off.QuadPart, cb);
      if (FAILED(hr)) {
        if (got) *got = 0;
        return hr;
      }
    }
    ULONG n = 0;
    if (off.QuadPart < data.size())
      n = static_cast<ULONG>(std::min<uint64_t>(cb, data.size() - off.QuadPart));
    if (n) std::memcpy(pv, data.data() + off.QuadPart, n);
    if (got) *got = n;
    return S_OK;
  }
  STDMETHODIMP WriteAt(ULARGE_INTEGER off, const void *pv, ULONG cb, ULONG *put) override {
    ++writes;
    if (onWrite) onWrite(writes);
    if (put) *put = 0;
    ULONG n = cb;
    HRESULT hr = S_OK;
    if (off.QuadPart > (1ull << 40)) return STG_E_SEEKERROR;
    if (failAt && writes == failAt) {
      n = cb / 2;
      hr = STG_E_MEDIUMFULL;
    }
    if (limit && off.QuadPart + n > limit) {
      n = off.QuadPart < limit ? static_cast<ULONG>(limit - off.QuadPart) : 0;
      hr = STG_E_MEDIUMFULL;
    }
    if (off.QuadPart + n > data.size()) data.resize(off.QuadPart + n);
    if (n) std::memcpy(data.data() + off.QuadPart, pv, n);
    log.push_back({off.QuadPart, cb});
    if (put) *put = n;
    return hr;
  }
  STDMETHODIMP Flush() override { return S_OK; }
  STDMETHODIMP SetSize(ULARGE_INTEGER cb) override {
    data.resize(cb.QuadPart);
    return S_OK;
  }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *st, DWORD) override {
    *st = STATSTG{};
    st->type = STGTY_LOCKBYTES;
    st->cbSize.QuadPart = data.size();
    return S_OK;
  }

 private:
};

}  // namespace zeltest
