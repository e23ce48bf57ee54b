/*
 * Runs one worker thread that takes jobs from a queue, writes their blocks or log bytes to the
 * current target and commits when a job asks for it. The worker leaves a job at the head of the
 * queue until it is finished, so an empty queue means finished work. Blocks handed back through
 * AddWrittenBlock can wait on the pending list until Commit moves them to the written list, where
 * DropUnlockedBlocks frees them. A failed write or commit stops later writes until ClearError.
 */
#include "data/blocks/blockstreamer.h"

#include <future>
#include <new>

#include "platform/com/com_error.h"
#include "utility/xzel.h"

namespace Trevo {

StreamJob::StreamJob(IZELBlockDataCpp *block_, DWORD flags_, std::vector<BYTE> bytes_, DWORD tag_)
    : block(block_), flags(flags_), bytes(std::move(bytes_)), tag(tag_) {
  if (block) block->AddRef();
}

StreamJob::~StreamJob() {
  if (block) block->Release();
}

StreamerSink::StreamerSink(IStream *stream, LONG flags) : m_sink{stream, S_OK, flags} {
  if (stream) stream->AddRef();
}

StreamerSink::~StreamerSink() {
  if (m_sink.stream) m_sink.stream->Release();
}

BlockStreamer::BlockStreamer(std::unique_ptr<StreamerSink> sink) : m_sink(std::move(sink)) {
  std::promise<void> started;
  auto running = started.get_future();
  m_thread = std::thread([this, &started] {
    started.set_value();
    Run();
  });
  // The thread uses the local promise by reference, so the constructor must not return before the
  // promise is fulfilled.
  running.wait();
}

BlockStreamer::~BlockStreamer() {
  // The flag is set before the write mutex is taken: the job in progress (which holds it) is
  // the last one written.
  m_stop.store(true);
  { std::lock_guard guard(m_writeMutex); }
  // Having held the write mutex after setting the flag, the destructor knows that the worker has
  // either seen it or is already waiting, so this wake-up cannot fall between its test and its
  // sleep.
  m_targetSet.notify_all();
  // A worker asleep in Front waits for a queue entry, not for the flag, so a job has to wake it.
  Push(std::make_shared<StreamJob>(nullptr, kJobStop, std::vector<BYTE>(), 0));
  m_thread.join();
  m_sink.reset();
  if (m_incMap) m_incMap->Release();
  if (m_storage) m_storage->Release();
  for (auto *b : m_pending) b->Release();
  for (auto *b : m_written) b->Release();
  m_queue.clear();
}

HRESULT BlockStreamer::SetTarget(DWORD mode, IStorage *storage,
                                 std::unique_ptr<StreamerSink> sink) {
  // Without a sink the queued jobs wait for this very call: waiting for them would never end.
  bool canDrain;
  {
    std::lock_guard guard(m_writeMutex);
    canDrain = m_sink != nullptr;
  }
  // The wait comes before the write mutex is taken, because the worker needs that mutex to finish
  // its jobs.
  if (canDrain) WaitUntilIdle();
  HRESULT hr = S_FALSE;
  {
    std::lock_guard guard(m_writeMutex);
    // The new reference is taken before the old one is dropped, so passing the storage already
    // held cannot destroy it.
    if (storage) storage->AddRef();
    if (m_storage) m_storage->Release();
    m_storage = storage;
    m_sink = std::move(sink);
    m_mode.store(mode, std::memory_order_release);
    if (storage && !(mode & kStreamKeepLog)) {
      if (m_incMap) m_incMap->Release();
      m_incMap = nullptr;
      hr = storage->CreateStream(u"IncMap", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                 0, &m_incMap);
      if (FAILED(hr)) m_incMap = nullptr;
    }
  }
  m_targetSet.notify_all();
  return hr;
}

void BlockStreamer::Push(StreamJobRef job) {
  {
    std::lock_guard guard(m_queueMutex);
    m_queue.push_back(std::move(job));
  }
  m_notEmpty.notify_one();
}

StreamJobRef BlockStreamer::PushLog(std::vector<BYTE> bytes, DWORD flags) {
  auto job = std::make_shared<StreamJob>(nullptr, kJobLogBytes | flags, std::move(bytes), 0);
  Push(job);
  return job;
}

void BlockStreamer::WaitUntilIdle() {
  std::unique_lock lock(m_queueMutex);
  m_empty.wait(lock, [&] { return m_queue.empty(); });
}

HRESULT BlockStreamer::AddWrittenBlock(IZELBlockDataCpp *block) {
  if (!block) return 0;
  if (Mode() & kStreamDiscardWritten) {
    // A block discarded here is not listed and gets no reference. If it is locked or Discard does
    // not answer S_OK, it goes on the written list for DropUnlockedBlocks to try again.
    if (block->GetLockCount() == 0 && block->Discard() == S_OK) return 0;
    std::lock_guard guard(m_listMutex);
    block->AddRef();
    m_written.push_back(block);
    return 0;
  }
  std::lock_guard guard(m_listMutex);
  block->AddRef();
  m_pending.push_back(block);
  return 0;
}

bool BlockStreamer::DropUnlockedBlocks() {
  std::vector<IZELBlockDataCpp *> dropped;
  bool remain;
  {
    std::lock_guard guard(m_listMutex);
    std::vector<IZELBlockDataCpp *> kept;
    // With lock counts 0, 1, 0 the first and third blocks are discarded, the second is kept and
    // the answer is true.
    for (auto *b : m_written) {
      if (b->GetLockCount() == 0) {
        b->Discard();
        dropped.push_back(b);
      } else {
        kept.push_back(b);
      }
    }
    m_written.swap(kept);
    remain = !m_written.empty();
  }
  // The list's references are released after the list mutex is free, since a Release may destroy
  // the block.
  for (auto *b : dropped) b->Release();
  return remain;
}

void BlockStreamer::ClearError() {
  std::lock_guard guard(m_writeMutex);
  m_errorText = ZEL::String();
  m_error.store(0, std::memory_order_release);
  // The sink keeps its own copy of a write failure; writing resumes only without it.
  if (m_sink) m_sink->Sink().error = S_OK;
}

ZEL::String BlockStreamer::ErrorText() const {
  // Run sets the text under the write mutex, so this call waits for a job in progress.
  std::lock_guard guard(m_writeMutex);
  return m_errorText;
}

DWORD BlockStreamer::Mode() const { return m_mode.load(std::memory_order_acquire); }

size_t BlockStreamer::PendingCount() const {
  std::lock_guard guard(m_listMutex);
  return m_pending.size();
}

size_t BlockStreamer::WrittenCount() const {
  std::lock_guard guard(m_listMutex);
  return m_written.size();
}

StreamJobRef BlockStreamer::Front() {
  std::unique_lock lock(m_queueMutex);
  m_notEmpty.wait(lock, [&] { return !m_queue.empty(); });
  return m_queue.front();
}

void BlockStreamer::PopFront() {
  bool empty;
  {
    std::lock_guard guard(m_queueMutex);
    m_queue.pop_front();
    empty = m_queue.empty();
  }
  if (empty) m_empty.notify_all();
}

void BlockStreamer::SetError(HRESULT hr) { m_error.store(hr, std::memory_order_release); }

void BlockStreamer::Run() {
  for (;;) {
    if (m_stop.load()) return;
    StreamJobRef job = Front();
    if (job->flags & kJobStop) {
      job->done.store(0xFFFF, std::memory_order_release);
      PopFront();
      return;
    }
    std::unique_lock write(m_writeMutex);
    // The wait gives up the write mutex, which lets SetTarget install a sink while the job stays
    // at the head of the queue.
    m_targetSet.wait(write, [&] { return m_sink != nullptr || m_stop.load(); });
    if (m_stop.load()) return;
    // An exception leaving the thread function would end the program, so each one becomes an error
    // code here.
    try {
      WriteJob(*job);
    } catch (const XZEL &e) {
      SetError(e.GetCode());
      m_errorText = e.GetDescription();
    } catch (const qv::ComException &e) {
      SetError(e.GetCode());
    } catch (const std::bad_alloc &) {
      SetError(E_OUTOFMEMORY);
    } catch (...) {
      SetError(E_FAIL);
    }
    const HRESULT error = Error();
    // A job that was passed over because of an earlier error gets that error too: after E_FAIL in
    // one job, the next one reports E_FAIL without having been written.
    if (error < 0 && job->result.load(std::memory_order_relaxed) >= 0)
      job->result.store(error, std::memory_order_relaxed);
    // Done is set before the pop, so a caller returning from WaitUntilIdle finds the finished jobs
    // already marked.
    job->done.store(0xFFFF, std::memory_order_release);
    PopFront();
    write.unlock();
    job.reset();
  }
}

void BlockStreamer::WriteJob(StreamJob &job) {
  if (Error() < 0) return;
  if (Error() == 0) {
    if (job.block) {
      if (job.block->IsSaved() == S_FALSE) {
        LONGLONG at = -1;
        // Bit 31 of the stream mode is inverted for the block: mode 0xE0000000 passes 0, mode
        // 0x40000000 passes 0x80000000.
        const LONG mode = LONG(Mode()) < 0 ? 0 : LONG(0x80000000);
        HRESULT hr = job.block->WriteBlockData(mode, &m_sink->Sink(), &at);
        job.position.store(ULONGLONG(at), std::memory_order_relaxed);
        SetError(hr);
      } else {
        job.skipped.store(0xFFFF, std::memory_order_relaxed);
      }
    }
    if ((job.flags & kJobLogBytes) && Error() == 0 && m_incMap) {
      HRESULT hr = S_OK;
      // SetSize does not move the stream's position. Without the Seek, a log cut from 300 bytes to
      // 0 would continue at offset 300 and leave a gap before the new bytes.
      if (job.flags & kJobTruncateLog) {
        ULARGE_INTEGER zero{};
        hr = m_incMap->SetSize(zero);
        LARGE_INTEGER start{};
        if (SUCCEEDED(hr)) hr = m_incMap->Seek(start, STREAM_SEEK_SET, nullptr);
      }
      if (SUCCEEDED(hr) && !job.bytes.empty()) {
        ULONG written = 0;
        hr = m_incMap->Write(job.bytes.data(), ULONG(job.bytes.size()), &written);
        // Write may report success for fewer bytes than asked, and a partial log entry counts as a
        // failure.
        if (SUCCEEDED(hr) && written != job.bytes.size()) hr = E_FAIL;
      }
      SetError(hr);
    }
  }
  if (job.flags & kJobCommit) Commit();
}

void BlockStreamer::Commit() {
  std::lock_guard guard(m_listMutex);
  if (Error() != 0) return;
  IStream *out = m_sink ? m_sink->Stream() : nullptr;
  HRESULT hr = out ? out->Commit(STGC_DEFAULT) : E_FAIL;
  if (SUCCEEDED(hr)) {
    if (m_incMap) m_incMap->Commit(STGC_DEFAULT);
    if (m_storage) hr = m_storage->Commit(STGC_DEFAULT);
  }
  if (FAILED(hr)) {
    SetError(hr);
    return;
  }
  // The references move with the pointers, so no AddRef or Release is needed. After a failed
  // commit the blocks stay pending.
  m_written.insert(m_written.end(), m_pending.begin(), m_pending.end());
  m_pending.clear();
}

}  // namespace Trevo
