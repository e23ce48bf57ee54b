// What the streamer and allocator tests share: a memory stream that can fail or hold its
// writer, and a persistent heap that records what it flushes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "data/testing/block_fixtures.h"
#include "platform/com/unknown_impl.h"
#include "storage/persistheap.h"

namespace blocktest {

// A stream over memory whose writes can fail from the n-th one on (with a code) and can be
// held at a gate until it is opened; counts writes and commits.
class TestStream final : public qv::UnknownImpl<IStream, ISequentialStream> {
 public:
  TestStream() { CreateStreamOnHGlobal(nullptr, TRUE, &m_inner); }
  ~TestStream() override { m_inner->Release(); }

  // Writes from number n (0-based) on answer code.
  void FailFrom(int n, HRESULT code) {
    m_failFrom = n;
    m_failCode = code;
  }
  // The next write waits until Open(); Entered() tells when a writer waits.
  void Close() {
    std::lock_guard g(m_gateMutex);
    m_closed = true;
  }
  void Open() {
    {
      std::lock_guard g(m_gateMutex);
      m_closed = false;
    }
    m_gate.notify_all();
  }
  void WaitEntered() {
    std::unique_lock l(m_gateMutex);
    m_gate.wait(l, [&] { return m_waiting; });
  }
  Bytes Contents() { return StreamContents(m_inner); }

  STDMETHODIMP Read(void *pv, ULONG cb, ULONG *got) override { return m_inner->Read(pv, cb, got); }
  STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *written) override {
    {
      std::unique_lock l(m_gateMutex);
      if (m_closed) {
        m_waiting = true;
        m_gate.notify_all();
        m_gate.wait(l, [&] { return !m_closed; });
        m_waiting = false;
      }
    }
    const int n = writes.fetch_add(1);
    if (m_failFrom >= 0 && n >= m_failFrom) {
      if (written) *written = 0;
      return m_failCode;
    }
    return m_inner->Write(pv, cb, written);
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *now) override {
    return m_inner->Seek(move, origin, now);
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override { return m_inner->SetSize(size); }
  STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD) override {
    commits.fetch_add(1);
    return S_OK;
  }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *st, DWORD flag) override { return m_inner->Stat(st, flag); }
  STDMETHODIMP Clone(IStream **) override { return E_NOTIMPL; }

  std::atomic<int> writes{0};
  std::atomic<int> commits{0};

 private:
  IStream *m_inner = nullptr;
  int m_failFrom = -1;
  HRESULT m_failCode = S_OK;
  std::mutex m_gateMutex;
  std::condition_variable m_gate;
  bool m_closed = false;
  bool m_waiting = false;
};

// The persistent heap that records the pieces it is asked to flush whole.
class FlushRecordingHeap : public ZELUtil::PersistentHeap {
 public:
  STDMETHODIMP FlushBlock(void *data, ULONG bytes) override {
    if (data && bytes == 0) flushed.push_back(static_cast<BYTE *>(data));
    return PersistentHeap::FlushBlock(data, bytes);
  }
  std::vector<BYTE *> flushed;
};

// 16-bit samples i * step + offset.
inline std::vector<int16_t> Ramp(size_t n, int step = 1, int offset = 0) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = int16_t(int(i) * step + offset);
  return v;
}

}  // namespace blocktest
