// Minima and maxima of a channel at many resolutions, shared by every view of a document.
//
// Inside a block the levels hold the range of each cell of 40, 400 and 4000 samples (kFineCell,
// each kLevelFactor times the one below); above them the block's own range, from its samples or
// from the range the data keeps for it, and levels of 10, 100, ... blocks. The 400- and 4000-
// sample levels and the block levels are kept for the whole channel, about one entry for every
// 355 samples; the 40-sample level for the kFineBlocks blocks summarised last only. A column of
// a span comes from whole cells, coarsest first, so it reads at most 2 * kLevelFactor entries
// of each level it touches.
//
// A block is summarised from its samples the first time a query needs more than its range: a
// few blocks at once on the querying thread, more by the summaries' workers. Until then a
// query gives what is there (the block's range, or a coarser level) and says it is not exact;
// a later query gives the rest. Whole blocks whose range the data keeps need no samples at all;
// those ranges too are taken on the querying thread when few, else by the workers. When the
// zoom step into a span shown for the first time (its middle half) takes cells from inside
// blocks, the blocks of that half (and one either side) are summarised by the workers when they
// have nothing wanted sooner (middle first) and the views have drawn what they asked for
// (kAheadDelay), so that the step finds its cells made; a step of whole blocks needs none, so
// that a long recording shown whole reads no samples. When the span has no more than
// kFineBlocks blocks, their 40-sample cells are made too; and when it is at most two zoom steps from samples a
// pixel, the blocks of its middle half (and one either side) are read, so that the step in
// that reads samples finds them loaded; a block so read that is summarised keeps its samples
// loaded. A span a view reads as samples itself has the blocks of the step out read ahead
// likewise, when that step reads samples. Other reads of samples let the data's loaded copies
// go once summarised, so that they do not push out of its load heap those read ahead.
//
// Float samples that are not finite are gaps, as in ColumnCache.
//
// Threads: a channel's queries come from one thread at a time, different channels' from
// several at once; the workers summarise under the summary's locks (see ChannelSummary).
// Nothing here throws except std::bad_alloc.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extensions/traceview/columns.h"
#include "extensions/traceview/recordsource.h"
#include "extensions/traceview/summarycache.h"

namespace TraceView {

inline constexpr int64_t kLevelFactor = 10;
inline constexpr int64_t kFineBlocks = 400;  // blocks whose 40-sample cells are kept
inline constexpr int64_t kSyncBlocks = 16;   // blocks a query summarises itself
inline constexpr int64_t kSyncRanges = 64;   // kept block ranges a query takes itself
inline constexpr size_t kMaxWorkers = 8;
// Work ahead waits until no query has come for this long, so that it does not take the cores
// from the drawing of the view that asked for it.
inline constexpr std::chrono::milliseconds kAheadDelay{15};
inline constexpr int64_t kMidCell = kCoarseCell * kLevelFactor;
static_assert(kFineCell * kLevelFactor == kCoarseCell && kBlockSamples % kMidCell == 0);

// What a worker does for a block: takes its kept range (else summarises it), summarises it
// with its fine cells; or ahead of a zoom, summarises it unless it is already, makes its fine
// cells unless they are kept, or reads it (so that a zoom reading samples finds it loaded).
enum class BlockWork : uint8_t { kRange, kSummary, kAhead, kAheadFine, kAheadRead };
inline constexpr bool IsAhead(BlockWork work) { return work >= BlockWork::kAhead; }

template <class T>
class ChannelSummary {
 public:
  explicit ChannelSummary(std::unique_ptr<ChannelSource<T>> source);

  // What a query lacks: blocks whose range is not known, and blocks to summarise.
  struct Missing {
    std::vector<int64_t> ranges;
    std::vector<int64_t> samples;
    bool Empty() const { return ranges.empty() && samples.empty(); }
  };
  // Columns of the samples [bounds[p], bounds[p + 1]) for p in [0, count), the bounds on
  // cells of kFineCell (or at the channel's end). True when every column is exact; else what
  // is lacking is added to *missing.
  bool Columns(const int64_t *bounds, int count, Column<T> *out, Missing *missing);
  // Takes the block's range from what the data keeps; false when it keeps none.
  bool FetchRange(int64_t block);
  // Summarises the block from its samples (nothing when it is summarised already); with
  // fine, also keeps its 40-sample cells, which may let another block's go.
  void Summarise(int64_t block, bool fine = true);
  // The blocks of [from, to) (samples) keep their fine cells while others are made, as far
  // as the slots allow.
  void KeepFine(int64_t from, int64_t to);
  // Appends the blocks of [from, to) (samples) that are not summarised (fine: or whose fine
  // cells are not kept).
  void Unsummarised(int64_t from, int64_t to, bool fine, std::vector<int64_t> *out);
  // The channel grown to source's length (source reads the longer channel); the block that
  // held the old end is summarised again.
  void Grow(std::unique_ptr<ChannelSource<T>> source);
  // What a worker does for the block (see BlockWork).
  void Complete(int64_t block, BlockWork work);
  // Marks the block as given to a worker for work; false when it was already, for work as
  // soon (wanted work is sooner than work ahead). A read ahead asked of a block queued for
  // other work is left to that work, which then leaves the samples loaded.
  bool Queue(int64_t block, BlockWork work);

  // The summarised blocks' cells, appended to out.
  void Save(std::string *out);
  // The cells Save wrote, read from at (which moves past them); false when they are not of
  // this channel (at then stands anywhere). Only with apply are they taken, before any query.
  bool Load(const char *&at, const char *end, bool apply);

  int64_t Length() const { return m_length; }
  int64_t SamplesRead() const { return m_samplesRead.load(); }
  // Of those, the samples read to stay loaded in the data (read ahead).
  int64_t SamplesKept() const { return m_samplesKept.load(); }
  size_t BytesHeld() const;

 private:
  struct Query;
  void Layout();
  void Forget(int64_t block);
  void SetBlockRange(int64_t block, const Column<T> &range);
  void Propagate(int64_t block);

  // m_read guards the source and its buffer; m_lock the summaries. m_read is taken first,
  // never while m_lock is held.
  std::mutex m_read;
  std::mutex m_lock;
  std::unique_ptr<ChannelSource<T>> m_source;
  std::unique_ptr<T[]> m_buffer;
  int64_t m_length = 0;
  int64_t m_blocks = 0;
  std::atomic<int64_t> m_samplesRead{0};
  std::atomic<int64_t> m_samplesKept{0};
  // Per block: whether it is summarised, its 40-sample slot (-1: none), whether it is queued
  // (1 ahead, 2 wanted), whether its samples are to stay loaded once read.
  std::vector<uint8_t> m_summarised;
  std::vector<int32_t> m_fineSlot;
  std::vector<uint8_t> m_queued;
  std::vector<uint8_t> m_keepLoaded;
  // 400- and 4000-sample cells of every block (valid where summarised).
  std::vector<Column<T>> m_coarse;
  std::vector<Column<T>> m_mid;
  // 40-sample cells of kFineBlocks blocks, each slot's block, and the slot taken next.
  std::vector<Column<T>> m_fine;
  std::vector<int64_t> m_slotBlock;
  size_t m_nextSlot = 0;
  int64_t m_keepFrom = 0, m_keepTo = 0;  // blocks whose slots are taken last
  // Block levels: level k has the range of every 10^k blocks, and whether it is complete.
  std::vector<std::vector<Column<T>>> m_blockLevels;
  std::vector<std::vector<uint8_t>> m_blockKnown;
};

extern template class ChannelSummary<int16_t>;
extern template class ChannelSummary<float>;

// The summaries of every channel of one document's data, and the workers that build them.
class DocumentSummaries {
 public:
  // The summaries of data's channels over layout, shared with every other view of the same
  // data; a layout that only lengthens the last record grows those there are. With a key
  // (data as the recording file holds it), summaries made for that file before are taken
  // from the cache, and those there are when the summaries go are kept there for the next
  // time, unless the file has changed since or the data was grown or changed.
  static std::shared_ptr<DocumentSummaries> For(IRecordData *data, const RecordLayout &layout,
                                                const SummaryKey *key = nullptr);

  DocumentSummaries(IRecordData *data, const RecordLayout &layout,
                    const SummaryKey *key = nullptr);
  ~DocumentSummaries();
  DocumentSummaries(const DocumentSummaries &) = delete;
  DocumentSummaries &operator=(const DocumentSummaries &) = delete;

  // The data changed: from now on nothing is kept for the file.
  void DataChanged() { m_persist = false; }
  // Whether summaries were taken from the cache when made.
  bool FromCache() const { return m_fromCache; }

  int Channels() const { return int(m_channels.size()); }
  // Null where the channel is not of that type.
  ChannelSummary<int16_t> *Shorts(int channel) { return m_channels[size_t(channel)].shorts.get(); }
  ChannelSummary<float> *Floats(int channel) { return m_channels[size_t(channel)].floats.get(); }

  // Columns as ChannelSummary::Columns gives them; the blocks missing are summarised here
  // when they are few, else by the workers. True when exact. Several threads may ask at once
  // for different channels.
  template <class T>
  bool Columns(int channel, const int64_t *bounds, int count, Column<T> *out);
  // A span [lo, hi) of count columns that a view reads as samples: when the zoom step out
  // (twice the span, about its middle) reads samples too, the workers read the blocks it
  // adds, so that it finds them loaded.
  void ReadAround(int channel, int64_t lo, int64_t hi, int count);
  // Waits until the workers have done what they were given.
  void Wait();
  // Counts the blocks the workers have summarised for queries; a change means they give more.
  uint64_t Generation() const { return m_generation.load(); }
  // True while the workers have blocks that queries wanted still to do.
  bool Wanting() const { return m_wanting.load() > 0; }
  size_t BytesHeld() const;
  int64_t SamplesRead() const;
  int64_t SamplesKept() const;

 private:
  struct Channel {
    std::unique_ptr<ChannelSummary<int16_t>> shorts;
    std::unique_ptr<ChannelSummary<float>> floats;
  };
  struct Task {
    int channel;
    int64_t block;
    BlockWork work;
  };
  // A channel's tasks: wanted ones in front (the newest wants first), work ahead behind. A
  // worker takes the next task of the channel with the most wanted tasks that no other
  // worker is on, so that no two work on one channel's source and the channels' wants end
  // together however many channels each worker would otherwise serve.
  struct ChannelQueue {
    std::deque<Task> tasks;
    int64_t wanted = 0;
    bool busy = false;
  };
  bool Matches(IRecordData *data, const RecordLayout &layout) const;
  void Grow(IRecordData *data, const RecordLayout &layout);
  void Post(int channel, std::vector<Task> &wanted, std::vector<Task> &ahead);
  void Work();
  bool AllDone() const;  // under m_queueLock

  bool Load(const std::string &body);
  std::string Save();

  IRecordData *m_data;  // held by the channels' sources
  SummaryKey m_key;
  std::atomic<bool> m_persist{false};
  bool m_fromCache = false;
  std::vector<int64_t> m_blockStarts, m_lengths;
  std::vector<Channel> m_channels;
  // Per channel (asked by one thread at a time): the spans of samples whose blocks were last
  // given to be summarised ahead, to have their fine cells made ahead, and to be read ahead.
  struct AheadSpans {
    int64_t lo = 0, hi = 0, fineLo = 0, fineHi = 0, readLo = 0, readHi = 0;
  };
  std::vector<AheadSpans> m_ahead;
  template <class T>
  void Ahead(int channel, ChannelSummary<T> *summary, int64_t lo, int64_t hi, int count,
             std::vector<Task> *tasks);
  template <class T, class Skip>
  static void QueueReads(int channel, ChannelSummary<T> *summary, int64_t from, int64_t to,
                         Skip skip, std::vector<Task> *tasks);
  std::mutex m_queueLock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::vector<ChannelQueue> m_queues;
  std::vector<std::thread> m_workers;
  bool m_stop = false;
  std::atomic<uint64_t> m_generation{0};
  std::atomic<int64_t> m_wanting{0};
  std::atomic<std::chrono::steady_clock::rep> m_lastQuery{0};  // of the steady clock
  void Queried() { m_lastQuery.store(std::chrono::steady_clock::now().time_since_epoch().count()); }
};

}  // namespace TraceView
