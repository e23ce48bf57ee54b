// The block streamer: jobs held until a target, block and log writes, commits, the sticky
// error, the written-block lists and destruction with jobs queued.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "data/blocks/blockstreamer.h"
#include "data/testing/streamer_fixtures.h"
#include "platform/testing/kernel_env.h"
#include "storage/zelstg.h"

namespace {

using namespace blocktest;
using Trevo::BlockStreamer;
using Trevo::StreamerSink;
using Trevo::StreamJob;
using Trevo::StreamJobRef;

// Share-exclusive lets the test open "IncMap" only once the streamer has closed its own handle, so
// the log is read after the streamer's scope has ended.
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

StreamJobRef BlockJob(IZELBlockDataCpp *block, DWORD flags = 0) {
  return std::make_shared<StreamJob>(block, flags, std::vector<BYTE>(), 0);
}

// The samples of the blob written at position in bytes, read back as a loaded block would.
std::vector<double> ReadBack(const Bytes &bytes, LONGLONG position, DWORD count) {
  // LoadFromBacking hands the block back locked, and the samples are read under that lock. If the
  // load fails the vector stays empty, so the caller's comparison with real samples fails instead
  // of this helper.
  IZELBlockDataCpp *b = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, ZELData::BlockHeader{0, count, 0}, &b);
  b->SetBacking(MemStream(bytes, u"/tmp/streamed"), &position, 0x80000000);
  std::vector<double> out;
  IZELBlockDataCpp *locked = nullptr;
  if (b->LoadFromBacking(0, &locked) == S_OK) {
    for (DWORD i = 0; i < count; ++i) {
      double v = 0;
      b->GetSampleValue(0, i, nullptr, &v);
      out.push_back(v);
    }
    b->Unlock();
  }
  b->Release();
  return out;
}

// Every int16_t is exact as a double, so the sample lists can be compared with EXPECT_EQ and no
// tolerance.
std::vector<double> AsDoubles(const std::vector<int16_t> &v) { return {v.begin(), v.end()}; }

class StreamerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ZELStgCreateStorage(ZEL::String(dir.WFile("buffer.dat").c_str()), STGM_CREATE | kRW,
                                  0, &storage),
              S_OK);
    // Four bytes ahead of the streamer's output put the first block at position 4, not 0, so a
    // real position differs from an unset one.
    const BYTE head[4] = {0x55, 0x55, 0x03, 0xAA};
    sinkStream->Write(head, 4, nullptr);
    // The head was itself a write; clearing the counter leaves only the streamer's writes to be
    // counted.
    sinkStream->writes = 0;
  }
  void TearDown() override {
    // The blocks were made with the fixture's heap, so they are released here, before the members
    // are destroyed.
    for (auto *b : blocks) b->Release();
    sinkStream->Release();
    if (storage) storage->Release();
  }
  // Each call wraps the same sinkStream, so the sink given to the constructor and the one given to
  // SetTarget reach one stream and one set of counters.
  std::unique_ptr<StreamerSink> Sink() { return std::make_unique<StreamerSink>(sinkStream, 0); }
  // The fixture owns the returned block until TearDown. A test must not release it, and a
  // reference count of 1 means that nobody else holds it.
  IZELBlockDataCpp *Block(const std::vector<int16_t> &samples) {
    blocks.push_back(BlockWith(ZELData::kFormat16Bit, samples, &heap));
    return blocks.back();
  }
  // "IncMap" as the storage holds it (the streamer must have let it go).
  Bytes IncMap() {
    IStream *s = nullptr;
    // No case expects these five bytes, so a stream that can't be opened shows up as a mismatch
    // and isn't taken for an empty log.
    if (storage->OpenStream(u"IncMap", nullptr, kRW, 0, &s) != S_OK) return {1, 2, 3, 4, 5};
    Bytes out = StreamContents(s);
    s->Release();
    return out;
  }

  qv::testing::ScopedTempDir dir;
  IStorage *storage = nullptr;
  TestStream *sinkStream = new TestStream;
  StdHeap heap;
  std::vector<IZELBlockDataCpp *> blocks;
};

TEST_F(StreamerTest, JobsWaitForATargetThenWriteInOrder) {
  // The disk-buffer mode keeps "IncMap" (S_FALSE); mode 0 makes it anew.
  struct Case {
    DWORD mode;
    bool newFilePosition;
    HRESULT target;
  };
  for (const Case c : {Case{Trevo::kStreamDiskBufferMode, true, S_FALSE}, Case{0, false, S_OK}}) {
    SCOPED_TRACE(c.mode);
    TestStream *out = new TestStream;
    const BYTE head[4] = {0x55, 0x55, 0x03, 0xAA};
    out->Write(head, 4, nullptr);
    const std::vector<std::vector<int16_t>> samples = {Ramp(16000), Ramp(700, 3, -50), Ramp(1)};
    // The jobs are declared outside the streamer's scope because their results and positions are
    // read after the streamer is gone.
    std::vector<StreamJobRef> jobs;
    {
      BlockStreamer streamer;
      for (const auto &s : samples) {
        jobs.push_back(BlockJob(Block(s)));
        streamer.Push(jobs.back());
      }
      // Gives the worker time to write too early. A slow machine can only hide such an error here,
      // it can't make the test fail.
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      for (const auto &j : jobs) EXPECT_FALSE(j->Done());
      EXPECT_EQ(streamer.SetTarget(c.mode, storage, std::make_unique<StreamerSink>(out, 0)),
                c.target);
      // The destructor doesn't drain the queue, so without this wait some jobs could still be
      // undone when the scope ends.
      streamer.WaitUntilIdle();
    }
    const Bytes written = out->Contents();
    ULONGLONG previous = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
      ASSERT_TRUE(jobs[i]->Done());
      EXPECT_EQ(jobs[i]->Result(), S_OK);
      EXPECT_FALSE(jobs[i]->Skipped());
      const ULONGLONG at = jobs[i]->Position();
      // Strictly rising positions show that the blocks were written in the order they were pushed.
      EXPECT_GT(at, previous);
      previous = at;
      EXPECT_EQ(ReadBack(written, LONGLONG(at), DWORD(samples[i].size())), AsDoubles(samples[i]));
      auto *base = static_cast<BlockDataBase *>(jobs[i]->block);
      EXPECT_EQ(base->GetNewFilePosition(), c.newFilePosition ? LONGLONG(at) : 0);
    }
    EXPECT_EQ(jobs[0]->Position(), 4u);
    out->Release();
  }
}

TEST_F(StreamerTest, StopsPromptlyWithoutATarget) {
  auto job = BlockJob(Block(Ramp(10)));
  const auto start = std::chrono::steady_clock::now();
  {
    BlockStreamer streamer;
    streamer.Push(job);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  // A destructor that waited for a target would never end; the bound only has to be finite.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_FALSE(job->Done());
}

TEST_F(StreamerTest, LogBytesAppendTruncateAndCommit) {
  using Log = std::pair<Bytes, DWORD>;
  struct Case {
    std::vector<Log> jobs;
    Bytes incMap;
    int commits;
  };
  const DWORD truncateCommit = Trevo::kJobTruncateLog | Trevo::kJobCommit;
  // In the second case 1, 2, 3 are logged, the empty job truncates them and commits, and only 9
  // remains. The third shows that a commit alone keeps the log: 7, 7 and then 8 are both there.
  const Case cases[] = {
      {{{{1, 2, 3}, 0}, {{}, 0}, {{4}, 0}}, {1, 2, 3, 4}, 0},
      {{{{1, 2, 3}, 0}, {{}, truncateCommit}, {{9}, 0}}, {9}, 1},
      {{{{7, 7}, Trevo::kJobCommit}, {{8}, Trevo::kJobCommit}}, {7, 7, 8}, 2},
  };
  for (const Case &c : cases) {
    // The stream and its counter live through all cases, so each case checks the difference.
    const int before = sinkStream->commits.load();
    {
      BlockStreamer streamer(Sink());
      EXPECT_EQ(streamer.SetTarget(Trevo::kStreamNewFilePosition, storage, Sink()), S_OK);
      for (const auto &[bytes, flags] : c.jobs) streamer.PushLog(bytes, flags);
      streamer.WaitUntilIdle();
      EXPECT_EQ(streamer.Error(), S_OK);
    }
    EXPECT_EQ(IncMap(), c.incMap);
    EXPECT_EQ(sinkStream->commits.load() - before, c.commits);
  }
  // Keeping the log: the stream is not made anew, so a storage alone gives it none.
  BlockStreamer streamer;
  EXPECT_EQ(streamer.SetTarget(Trevo::kStreamDiskBufferMode, storage, Sink()), S_FALSE);
  auto job = streamer.PushLog({5}, 0);
  streamer.WaitUntilIdle();
  EXPECT_TRUE(job->Done());
}

TEST_F(StreamerTest, StickyErrorStopsWritingUntilCleared) {
  constexpr HRESULT kDiskFull = HRESULT(0x80070070);
  // Writes count from 0: write 0 succeeds and write 1 fails.
  sinkStream->FailFrom(1, kDiskFull);  // the second block (one write a block)
  BlockStreamer streamer(Sink());
  streamer.SetTarget(Trevo::kStreamDiskBufferMode, storage, Sink());
  std::vector<StreamJobRef> jobs;
  for (int i = 0; i < 4; ++i) {
    jobs.push_back(BlockJob(Block(Ramp(100, 1, i))));
    streamer.Push(jobs.back());
  }
  jobs.push_back(streamer.PushLog({1, 2}, Trevo::kJobCommit));
  streamer.WaitUntilIdle();
  EXPECT_EQ(jobs[0]->Result(), S_OK);
  // Job 1 meets the failure itself; the later ones, the log job included, finish with the same
  // error and without touching the stream. That is why two writes and no commit are counted.
  for (size_t i = 1; i < jobs.size(); ++i) {
    EXPECT_TRUE(jobs[i]->Done()) << i;
    EXPECT_EQ(jobs[i]->Result(), kDiskFull) << i;
  }
  EXPECT_EQ(sinkStream->writes.load(), 2);
  EXPECT_EQ(sinkStream->commits.load(), 0);
  EXPECT_EQ(streamer.Error(), kDiskFull);

  sinkStream->FailFrom(-1, S_OK);
  streamer.ClearError();
  EXPECT_EQ(streamer.Error(), S_OK);
  auto again = BlockJob(Block(Ramp(100, 2)));
  streamer.Push(again);
  streamer.WaitUntilIdle();
  EXPECT_EQ(again->Result(), S_OK);
  // The job's own position is used, so nothing is assumed about where the failed write left the
  // stream.
  EXPECT_EQ(ReadBack(sinkStream->Contents(), LONGLONG(again->Position()), 100),
            AsDoubles(Ramp(100, 2)));
}

TEST_F(StreamerTest, SavedBlocksAreSkipped) {
  IZELBlockDataCpp *saved = Block(Ramp(50));
  LONGLONG at = 4;
  // A block that already has a backing stream and position counts as saved. Its job still ends
  // with S_OK, so only Skipped() tells it from a written one.
  saved->SetBacking(ZELData::EmptyBlockStream(), &at, 0);
  BlockStreamer streamer(Sink());
  auto job = BlockJob(saved);
  streamer.Push(job);
  streamer.WaitUntilIdle();
  EXPECT_TRUE(job->Skipped());
  EXPECT_EQ(job->Result(), S_OK);
  EXPECT_EQ(sinkStream->writes.load(), 0);
}

TEST_F(StreamerTest, DestructionEndsAfterTheJobInProgress) {
  BlockStreamer *streamer = new BlockStreamer(Sink());
  std::vector<StreamJobRef> jobs;
  // The stream is closed before the first push; otherwise the first write could pass before the
  // test is ready to hold it.
  sinkStream->Close();
  for (int i = 0; i < 3; ++i) {
    jobs.push_back(BlockJob(Block(Ramp(100))));
    streamer->Push(jobs.back());
  }
  sinkStream->WaitEntered();
  // The destructor waits for the write that is being held, and this thread has to open the stream,
  // so deleting here would deadlock.
  std::thread ender([&] { delete streamer; });
  // The job in progress ends only once the destructor has stopped the queue.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!streamer->Stopping() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  // Opening before Stopping() is seen would let the worker go on to the second job.
  sinkStream->Open();
  ender.join();
  EXPECT_TRUE(jobs[0]->Done());
  EXPECT_FALSE(jobs[1]->Done());
  EXPECT_FALSE(jobs[2]->Done());
  EXPECT_EQ(sinkStream->writes.load(), 1);  // one block, header and samples in one write
  // The queue let its references go: only the test's jobs hold the blocks.
  jobs.clear();
  for (auto *b : blocks) EXPECT_EQ(b->GetRefCount(), 1u);
}

TEST_F(StreamerTest, WrittenBlocksFollowCommitsAndAreDroppedWhenUnlocked) {
  BlockStreamer streamer(Sink());
  IZELBlockDataCpp *a = Block(Ramp(10));
  IZELBlockDataCpp *b = Block(Ramp(10));
  streamer.AddWrittenBlock(a);
  streamer.AddWrittenBlock(b);
  EXPECT_EQ(streamer.PendingCount(), 2u);
  EXPECT_EQ(streamer.WrittenCount(), 0u);
  // An empty log job carries just the commit, which moves both blocks from the pending to the
  // written list.
  streamer.PushLog({}, Trevo::kJobCommit);
  streamer.WaitUntilIdle();
  EXPECT_EQ(streamer.PendingCount(), 0u);
  EXPECT_EQ(streamer.WrittenCount(), 2u);
  b->Lock(0);
  // True means that a block is still waiting: a is freed, while b is locked and stays listed until
  // the next call.
  EXPECT_TRUE(streamer.DropUnlockedBlocks());
  EXPECT_EQ(a->HasMemory(nullptr), S_FALSE);
  EXPECT_EQ(b->HasMemory(nullptr), S_OK);
  b->Unlock();
  EXPECT_FALSE(streamer.DropUnlockedBlocks());
  EXPECT_EQ(b->HasMemory(nullptr), S_FALSE);

  // Discarding mode: an unlocked block is freed at once, a locked one waits.
  streamer.SetTarget(Trevo::kStreamDiscardWritten, nullptr, Sink());
  IZELBlockDataCpp *c = Block(Ramp(10));
  IZELBlockDataCpp *d = Block(Ramp(10));
  d->Lock(0);
  streamer.AddWrittenBlock(c);
  streamer.AddWrittenBlock(d);
  EXPECT_EQ(c->HasMemory(nullptr), S_FALSE);
  EXPECT_EQ(d->HasMemory(nullptr), S_OK);
  // Only d is listed, and without a commit; c was freed at once and never entered the list.
  EXPECT_EQ(streamer.WrittenCount(), 1u);
  d->Unlock();
}

}  // namespace
