// A child process samples the synthetic source into a disk buffer on a real file and is killed
// at a random moment; the buffer then recovers through the chain of pieces, every block that
// was finished before the kill holds the source's samples and nothing recovered is corrupt.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "data/blocks/chanallocator.h"
#include "data/channels/onlinestate.h"
#include "data/testing/synthsource.h"
#include "platform/kernel/clock.h"
#include "platform/testing/kernel_env.h"

namespace {

using ZELData::RecordChannelBlockOwner;

const synth::Channel kSignal{ZELData::kFormat16Bit, 1000, synth::Wave::Noise, 11};
constexpr DWORD kChannel = 4;

RecordChannelBlockOwner *NewChannel() {
  const LONGLONG tickRate[2] = {1000, 1};
  RecordChannelBlockOwner *channel = nullptr;
  ZELData::RecordChannelFactory::MakeSampledChannel(
      &channel, nullptr, kChannel, 0, nullptr, nullptr, kSignal.format,
      ZELData::RateRecord{1, 1, 0}, tickRate, 16000, 16000);
  return channel;
}

// What the child reports after every pull: the blocks finished so far and the place of the
// first piece.
struct Progress {
  uint32_t finished;
  uint64_t first;
};

[[noreturn]] void SampleUntilKilled(const std::string &folder, int out) {
  ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
  qv::FakeClock clock(0);
  qv::SetClock(&clock);
  auto *heap = new ZELUtil::PersistentHeap;
  if (!heap->Initialize(ZEL::String::FromUtf8(folder), u"buffer.dat", 0, 0, 3, 16777216, false,
                        false))
    _exit(2);
  auto *allocator = new Trevo::PersistChanAllocator(heap, nullptr, LONG(kChannel), 2);
  allocator->SetLinkAlways(true);
  auto *source = new synth::Source(std::vector<synth::Channel>(kChannel + 1, kSignal));
  RecordChannelBlockOwner *channel = NewChannel();
  if (channel->OnRecordStart(0, static_cast<ITrevoDataSource *>(source), 0, 0, 1, allocator) !=
      S_OK)
    _exit(3);
  for (;;) {
    clock.Advance(1500);
    LONGLONG n = 0;
    if (FAILED(channel->PullOnlineData(0, -1, &n))) pause();  // the buffer is full: wait
    Progress p{0, 0};
    const auto *state = channel->OnlineState();
    p.finished = state->blocksStarted ? state->blocksStarted - 1 : 0;
    if (IZELBlockDataCpp *b = channel->Blocks().GetAt(0))
      p.first = ULONGLONG(b->GetBackingPosition());
    if (write(out, &p, sizeof p) != sizeof p) _exit(4);
    usleep(300);
  }
}

TEST(SamplingCrash, KilledWhileSamplingTheBufferRecovers) {
  std::mt19937 rng(44);
  int recoveredRuns = 0;
  DWORD mostBlocks = 0;
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    qv::testing::ScopedTempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      SampleUntilKilled(dir.path(), fds[1]);
    }
    close(fds[1]);
    // Killed a random while after a random number of blocks were finished, however fast
    // the child samples.
    const uint32_t blocksBeforeKill = 1 + rng() % 8;
    Progress last{0, 0}, p{};
    while (last.finished < blocksBeforeKill && read(fds[0], &p, sizeof p) == sizeof p) last = p;
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    while (read(fds[0], &p, sizeof p) == sizeof p) last = p;
    close(fds[0]);
    if (last.finished == 0) continue;  // killed before a block was finished

    // Recovery: the first block is known, the rest is found through the chain.
    ZELUtil::PersistentHeap reader;  // only marks the stream as a disk buffer's
    HBlkIStream stream = ZEL::FileBlockStream(ZEL::String::FromUtf8(dir.File("buffer.dat")));
    ASSERT_TRUE(stream);
    stream->SetHeap(&reader);
    RecordChannelBlockOwner *channel = NewChannel();
    IZELBlockDataCpp *listed = nullptr;
    CreateBlockData(kSignal.format, ZELData::BlockHeader{0, 16000, 0}, &listed);
    const LONGLONG at = LONGLONG(last.first);
    listed->SetBacking(stream, &at, 0x80000000);
    channel->AppendBlock(listed);
    listed->Release();
    LONG ticks = 0;
    channel->RecoverBlocks(0x80000000, &ticks);
    const DWORD blocks = channel->Blocks().GetCount();
    EXPECT_GE(blocks, last.finished);
    mostBlocks = std::max(mostBlocks, blocks);
    EXPECT_EQ(LONGLONG(ticks), channel->SampleCount());
    LONGLONG sample = 0;
    for (DWORD i = 0; i < blocks; ++i) {
      IZELBlockDataCpp *b = channel->Blocks().GetAt(i);
      IZELBlockDataCpp *locked = nullptr;
      ASSERT_EQ(b->LoadFromBacking(0, &locked), S_OK) << "block " << i;
      DWORD n = 0;
      b->GetSampleCount(&n);
      if (i < last.finished) EXPECT_EQ(n, 16000u) << "block " << i;
      for (DWORD j = 0; j < n; ++j) {
        double v = 0;
        b->GetSampleValue(0, j, nullptr, &v);
        if (v != synth::Value(kSignal, uint64_t(sample + j))) {
          ADD_FAILURE() << "block " << i << " sample " << j << " is corrupt";
          break;
        }
      }
      sample += n;
      b->Unlock();
    }
    channel->Release();
    stream->SetHeap(nullptr);
    ++recoveredRuns;
  }
  EXPECT_GT(recoveredRuns, 0);
  EXPECT_GT(mostBlocks, 1u);  // the chain was walked
}

}  // namespace
