// The block streamer: one worker thread that writes sample blocks into the disk buffer's block
// stream and appends incremental-log bytes to its "IncMap" stream, with commits, so that the
// GUI thread never writes to disk for sampled data.
//
// Threads: producers (the GUI thread) push jobs, set the target and wait for idle; the worker
// consumes. Locks, never nested except write mutex -> list mutex and write mutex -> queue
// mutex (the worker pops its finished job while still holding the write mutex). SetTarget
// waits for idle before it takes the write mutex. The worker never takes a recording data
// object's locks; it locks only the block's own mutex inside the block write, so a caller may
// wait for idle while holding them.
//
// Jobs: the worker stores a job's position, result and skipped fields and then publishes them
// by setting done with release ordering; a producer reads them only after Done() (acquire).
//
// Errors: the first write or commit failure is kept as a sticky error; from then on nothing is
// written until ClearError, jobs still leave the queue and carry the error in their result.
// Nothing here throws to its callers; failures of the thread primitives raise std::system_error.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "data/blocks/blockdata.h"
#include "platform/com/objidl_storage.h"
#include "utility/text/zelstring.h"

namespace Trevo {

// Job flags.
inline constexpr DWORD kJobCommit = 0x80000000;
inline constexpr DWORD kJobLogBytes = 0x40000000;
inline constexpr DWORD kJobTruncateLog = 0x20000000;
inline constexpr DWORD kJobStop = 0x10000000;

// Mode flags given with the target.
inline constexpr DWORD kStreamNewFilePosition = 0x80000000;  // blocks take the written position
inline constexpr DWORD kStreamDiscardWritten = 0x40000000;   // written blocks free their memory
inline constexpr DWORD kStreamKeepLog = 0x20000000;          // SetTarget keeps "IncMap"
inline constexpr DWORD kStreamDiskBufferMode = 0xE0000000;

// One unit of work: a block to write, or log bytes to append (optionally truncating first),
// either optionally followed by a commit.
struct StreamJob {
  // Takes a reference on block (may be null).
  StreamJob(IZELBlockDataCpp *block, DWORD flags, std::vector<BYTE> bytes, DWORD tag);
  ~StreamJob();
  StreamJob(const StreamJob &) = delete;
  StreamJob &operator=(const StreamJob &) = delete;

  bool Done() const { return done.load(std::memory_order_acquire) == 0xFFFF; }
  HRESULT Result() const { return result.load(std::memory_order_relaxed); }
  ULONGLONG Position() const { return position.load(std::memory_order_relaxed); }
  bool Skipped() const { return skipped.load(std::memory_order_relaxed) == 0xFFFF; }

  IZELBlockDataCpp *const block;
  const DWORD flags;
  const std::vector<BYTE> bytes;
  const DWORD tag;  // the producer's; not used by the streamer
  std::atomic<ULONGLONG> position{~0ull};
  std::atomic<HRESULT> result{0};
  std::atomic<WORD> skipped{0};
  std::atomic<WORD> done{0};
};
using StreamJobRef = std::shared_ptr<StreamJob>;

// The target stream of block writes with its sticky error and flags (bit 31: strongest
// packing); holds a reference on the stream.
class StreamerSink {
 public:
  StreamerSink(IStream *stream, LONG flags);
  ~StreamerSink();
  StreamerSink(const StreamerSink &) = delete;
  StreamerSink &operator=(const StreamerSink &) = delete;
  ZELData::BlockSink &Sink() { return m_sink; }
  IStream *Stream() const { return m_sink.stream; }

 private:
  ZELData::BlockSink m_sink;
};

class BlockStreamer {
 public:
  // Starts the worker; returns once it runs. The streamer has no target yet unless a sink is
  // given.
  explicit BlockStreamer(std::unique_ptr<StreamerSink> sink = nullptr);
  // Stops the worker after the job in progress; jobs still queued are not written.
  ~BlockStreamer();
  BlockStreamer(const BlockStreamer &) = delete;
  BlockStreamer &operator=(const BlockStreamer &) = delete;

  // Keeps the storage, takes the sink and the mode. With a storage and without
  // kStreamKeepLog, "IncMap" is created anew and that result is answered; otherwise S_FALSE.
  // Waits for idle first when jobs can drain (a sink is set).
  HRESULT SetTarget(DWORD mode, IStorage *storage, std::unique_ptr<StreamerSink> sink);
  void Push(StreamJobRef job);
  // Log bytes as a job with kJobLogBytes and the extra flags; the job.
  StreamJobRef PushLog(std::vector<BYTE> bytes, DWORD flags);
  // Returns when no job is queued: every job pushed before is written and committed.
  void WaitUntilIdle();
  // A block the allocator handed back after writing: with kStreamDiscardWritten an unlocked
  // block frees its memory now, a locked one waits on the written list; otherwise it waits on
  // the pending list for the next commit. 0.
  HRESULT AddWrittenBlock(IZELBlockDataCpp *block);
  // Frees the memory of every written block that is not locked and drops it; true when blocks
  // remain.
  bool DropUnlockedBlocks();
  void ClearError();

  // The sticky error (0: none) and the text of the last caught exception.
  HRESULT Error() const { return m_error.load(std::memory_order_acquire); }
  ZEL::String ErrorText() const;
  DWORD Mode() const;
  size_t PendingCount() const;
  size_t WrittenCount() const;
  // True once the destructor has begun: no job after the one in progress is written. The worker
  // reads the flag the same way while the destructor waits for it.
  bool Stopping() const noexcept { return m_stop.load(); }

 private:
  void Run();
  StreamJobRef Front();
  void PopFront();
  void WriteJob(StreamJob &job);
  void Commit();
  void SetError(HRESULT hr);

  std::deque<StreamJobRef> m_queue;
  mutable std::mutex m_queueMutex;
  std::condition_variable m_notEmpty;
  std::condition_variable m_empty;

  mutable std::mutex m_writeMutex;
  std::condition_variable m_targetSet;  // with m_writeMutex: a sink arrived or stop
  mutable std::mutex m_listMutex;
  std::vector<IZELBlockDataCpp *> m_pending;
  std::vector<IZELBlockDataCpp *> m_written;

  IStorage *m_storage = nullptr;
  IStream *m_incMap = nullptr;
  std::unique_ptr<StreamerSink> m_sink;
  std::atomic<DWORD> m_mode{0};  // changed under the write mutex, read without it
  std::atomic<HRESULT> m_error{0};
  ZEL::String m_errorText;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace Trevo
