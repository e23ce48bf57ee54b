// The block streamer writing 16000-sample blocks into a disk buffer's "Blocks_0" (a smooth
// signal that packs, and noise that stays raw) against plain file writes of the very bytes it
// wrote, one write per block as the blocks arrive, in the same run; compare the ratio counter
// (target: within 1.3x). pack_us gives what packing the blocks alone takes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "bench/paired.h"
#include "data/blocks/blockformats.h"
#include "data/blocks/blockstreamer.h"
#include "data/blocks/pack.h"
#include "storage/zelstg.h"

namespace {

constexpr int kBlocks = 32;
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Each block has its own seed, so the noise is the same in every run. The smooth case is a sine of
// amplitude 900 with noise of -2 to 2 added; the other keeps the low 16 bits of each random
// number.
std::vector<int16_t> Samples(bool smooth, int seed) {
  std::mt19937 rng(seed);
  std::vector<int16_t> s(16000);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = smooth ? int16_t(900.0 * std::sin(double(i) / 200.0) + double(int(rng() % 5) - 2))
                  : int16_t(rng());
  return s;
}

// The caller owns the returned reference, which the benchmark releases at its end. The count of
// 16000 must match the samples that Samples makes.
IZELBlockDataCpp *Block(const std::vector<int16_t> &samples) {
  IZELBlockDataCpp *block = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, ZELData::BlockHeader{0, 0, 0}, &block);
  IZELBlockDataCpp *same = nullptr;
  block->AllocateInHeap(ZELData::PlainHeap(), 16000, &same);
  DWORD appended = 0;
  block->AppendSamples(0, 16000, 2, samples.data(), VARIANT_FALSE, &appended);
  block->Unlock();
  return block;
}

// Reads from the given byte offset to the end, moving the stream's position. The offset must not
// exceed the stream's size, because the unsigned subtraction would wrap to a huge length.
std::vector<BYTE> Contents(IStream *stream, ULONGLONG from) {
  STATSTG st{};
  stream->Stat(&st, 0);
  std::vector<BYTE> out(size_t(st.cbSize.QuadPart - from));
  LARGE_INTEGER at{};
  at.QuadPart = LONGLONG(from);
  stream->Seek(at, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  stream->Read(out.data(), ULONG(out.size()), &got);
  return out;
}

void BM_StreamerDiskBuffer(benchmark::State &state) {
  const bool smooth = state.range(0) != 0;
  const auto folder = std::filesystem::temp_directory_path() / "qv_streamer_bench";
  std::filesystem::create_directories(folder);
  const auto bufferPath = folder / "buffer.dat";
  const auto plainPath = folder / "plain.dat";

  IStorage *storage = nullptr;
  if (ZELStgCreateStorage(ZEL::String::FromUtf8(bufferPath.string()), STGM_CREATE | kRW, 0,
                          &storage) != S_OK) {
    state.SkipWithError("no disk buffer");
    return;
  }
  IStream *blocks = nullptr;
  storage->CreateStream(u"Blocks_0", STGM_CREATE | kRW, 0, 0, &blocks);
  // These four bytes take offsets 0 to 3, so the first blob starts at 4, where subject seeks and
  // Contents begins.
  const BYTE head[4] = {0x55, 0x55, 0x03, 0xAA};
  blocks->Write(head, 4, nullptr);
  std::vector<IZELBlockDataCpp *> source;
  for (int i = 0; i < kBlocks; ++i) source.push_back(Block(Samples(smooth, i)));

  std::vector<BYTE> bytes;
  std::vector<size_t> ends;  // where each written blob ends in bytes
  const int plain = open(plainPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  bool plainFailed = plain < 0;
  {
    // The inner scope destroys the streamer before the source blocks, the stream and the storage
    // it was given are released.
    Trevo::BlockStreamer streamer;
    streamer.SetTarget(Trevo::kStreamDiskBufferMode, storage,
                       std::make_unique<Trevo::StreamerSink>(blocks, 0));
    // Rewinds so that each pass overwrites the same blobs instead of lengthening the stream. The
    // wait keeps blocks still in the queue inside the measured time.
    auto subject = [&] {
      LARGE_INTEGER start{};
      start.QuadPart = 4;
      blocks->Seek(start, STREAM_SEEK_SET, nullptr);
      for (auto *b : source)
        streamer.Push(std::make_shared<Trevo::StreamJob>(b, 0, std::vector<BYTE>(), 0));
      streamer.WaitUntilIdle();
    };
    auto baseline = [&] {
      if (lseek(plain, 0, SEEK_SET) != 0) plainFailed = true;
      size_t from = 0;
      // Ends of 100 and 250 give writes of 100 and 150 bytes, so the plain file gets the same
      // bytes in the same pieces.
      for (size_t end : ends) {
        const ssize_t n = ssize_t(end - from);
        if (write(plain, bytes.data() + from, size_t(n)) != n) plainFailed = true;
        from = end;
      }
    };
    // This untimed pass must come first: the baseline takes its data from bytes and ends, and
    // would write nothing while they are empty.
    subject();
    bytes = Contents(blocks, 4);
    // Each blob starts with a length word that does not count its own four bytes: a length of 1000
    // at offset 0 puts the next blob at 1004. Clamping the end keeps the baseline from reading
    // past the buffer.
    for (size_t at = 0; at + 4 <= bytes.size();) {
      DWORD n = 0;
      std::memcpy(&n, bytes.data() + at, 4);
      at += size_t(n) + 4;
      ends.push_back(std::min(at, bytes.size()));
    }
    qvbench::Paired(state, subject, baseline, [&]() -> const char * {
      if (streamer.Error()) return "write failed";
      return plainFailed ? "plain write failed" : nullptr;
    });
    state.counters["bytes_per_block"] = benchmark::Counter(double(bytes.size()) / kBlocks);
    // What packing the same blocks alone takes, in the subject's thread, timed apart: the
    // part of the subject that the plain writes, given the packed bytes, never do.
    if (state.counters.count("baseline_us")) {
      using Clock = std::chrono::steady_clock;
      std::vector<BYTE> packed;
      constexpr int kRuns = 20;
      const auto t0 = Clock::now();
      for (int run = 0; run < kRuns; ++run) {
        for (auto *b : source) {
          DWORD n = 0, maxPacked = 0;
          void *blob = nullptr;
          b->GetMemory(&n, &blob);
          b->GetMaxPackedSize(&maxPacked);
          packed.resize(size_t(maxPacked) + 4);
          Pack::SetBlobWord(packed.data(), 0, maxPacked);
          b->PackBlob(blob, packed.data(), 0);
          benchmark::DoNotOptimize(packed.data());
        }
      }
      // Averaged over the runs, this is the time for one pass over all 32 blocks, the same work
      // that one call of subject packs.
      const double us = 1e6 * std::chrono::duration<double>(Clock::now() - t0).count() / kRuns;
      state.counters["pack_us"] = benchmark::Counter(us);
      state.counters["pack_ratio"] =
          benchmark::Counter(us / double(state.counters["baseline_us"]));
    }
  }
  if (plain >= 0) close(plain);
  for (auto *b : source) b->Release();
  blocks->Release();
  storage->Release();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StreamerDiskBuffer)->Arg(1)->Arg(0)->ArgNames({"packed"})->UseManualTime();

}  // namespace
