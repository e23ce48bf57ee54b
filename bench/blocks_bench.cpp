// Packing and unpacking 16000-sample blocks (a realistic 16-bit and float signal, random
// 16-bit data that stops at the 3/4 limit) against memcpy of the same bytes in the same run;
// compare BM_Pack* and BM_Unpack* with BM_Memcpy/<bytes> (target: within 18x).
// BM_UnpackManyBlocksVsMemcpy unpacks 1024 different blocks (more than the last-level cache
// holds) beside a memcpy of their unpacked bytes in the same run, the "ratio" counter being
// unpacking / copying, and checks every block's samples after each pass.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/paired.h"
#include "data/blocks/pack.h"

namespace {

using Bytes = std::vector<BYTE>;

template <class S>
Bytes Blob(const std::vector<S> &samples) {
  Bytes b(16 + samples.size() * sizeof(S));
  DWORD n = DWORD(b.size() - 4);
  Pack::SetBlobWord(b.data(), 0, n);
  Pack::SetBlobWord(b.data(), 8, 0u - n);
  std::memcpy(b.data() + 16, samples.data(), samples.size() * sizeof(S));
  return b;
}

// An ECG-like trace: slow wave, sharp beats and a little noise.
const Bytes &Signal16() {
  static Bytes b = [] {
    std::mt19937 rng(1);
    std::vector<int16_t> s(16000);
    for (size_t i = 0; i < s.size(); ++i) {
      double t = double(i) / 1000.0;
      double beat = std::exp(-std::pow(std::fmod(t, 0.8) - 0.2, 2) * 4000.0) * 12000.0;
      s[i] = int16_t(800.0 * std::sin(t * 2.0) + beat + double(int(rng() % 9) - 4));
    }
    return Blob(s);
  }();
  return b;
}
const Bytes &SignalFloat() {
  static Bytes b = [] {
    std::vector<float> s(16000);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = float(int(800.0 * std::sin(double(i) / 300.0))) * 0.0625f;  // quantised readings
    return Blob(s);
  }();
  return b;
}
const Bytes &Random16() {
  static Bytes b = [] {
    std::mt19937 rng(2);
    std::vector<int16_t> s(16000);
    for (auto &v : s) v = int16_t(rng());
    return Blob(s);
  }();
  return b;
}

template <class Munger>
void PackLoop(benchmark::State &state, const Bytes &blob) {
  const DWORD room = Munger::MaxPacked(16000);
  Bytes out(room + 4);
  for (auto _ : state) {
    Pack::SetBlobWord(out.data(), 0, room);
    Munger(blob.data()).Pack(out.data(), Munger::kMethod);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size() - 16));
  state.counters["packed"] = double(Pack::BlobWord(out.data(), 0) + 4);
}

template <class Munger>
void UnpackLoop(benchmark::State &state, const Bytes &blob) {
  const DWORD room = Munger::MaxPacked(16000);
  Bytes packed(room + 4);
  Pack::SetBlobWord(packed.data(), 0, room);
  Munger(blob.data()).Pack(packed.data(), Munger::kMethod);
  Bytes out(room + 4);
  for (auto _ : state) {
    Pack::SetBlobWord(out.data(), 0, room);
    Munger(packed.data()).Unpack(out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size() - 16));
}

void BM_Memcpy(benchmark::State &state) {
  const size_t n = size_t(state.range(0));
  Bytes in(n, 7), out(n);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_Memcpy)->Arg(32000)->Arg(64000);

void BM_PackSignal16(benchmark::State &s) { PackLoop<Pack::Int16Munger>(s, Signal16()); }
void BM_UnpackSignal16(benchmark::State &s) { UnpackLoop<Pack::Int16Munger>(s, Signal16()); }
void BM_PackSignalFloat(benchmark::State &s) { PackLoop<Pack::FloatMunger>(s, SignalFloat()); }
void BM_UnpackSignalFloat(benchmark::State &s) { UnpackLoop<Pack::FloatMunger>(s, SignalFloat()); }
void BM_PackRandom16(benchmark::State &s) { PackLoop<Pack::Int16Munger>(s, Random16()); }
BENCHMARK(BM_PackSignal16);
BENCHMARK(BM_UnpackSignal16);
BENCHMARK(BM_PackSignalFloat);
BENCHMARK(BM_UnpackSignalFloat);
BENCHMARK(BM_PackRandom16);

// 1024 blocks of 16-bit signals, each of its own (beats at their own rate, noise of its own
// seed), unpacked one after another beside copying the same unpacked bytes.
void BM_UnpackManyBlocksVsMemcpy(benchmark::State &state) {
  constexpr int kBlocks = 1024;
  const DWORD room = Pack::Int16Munger::MaxPacked(16000);
  std::vector<Bytes> blobs, packed, out(kBlocks, Bytes(room + 4)), copied(kBlocks);
  for (int k = 0; k < kBlocks; ++k) {
    std::mt19937 rng(unsigned(k) + 10);
    std::vector<int16_t> v(16000);
    const double period = 0.5 + 0.001 * k;
    for (size_t i = 0; i < v.size(); ++i) {
      const double t = double(i) / 1000.0;
      const double beat = std::exp(-std::pow(std::fmod(t, period) - 0.2, 2) * 4000.0) * 12000.0;
      v[i] = int16_t(800.0 * std::sin(t * (2.0 + 0.01 * k)) + beat + double(int(rng() % 9) - 4));
    }
    blobs.push_back(Blob(v));
    Bytes p(room + 4);
    Pack::SetBlobWord(p.data(), 0, room);
    if (Pack::Int16Munger(blobs.back().data()).Pack(p.data(), Pack::Int16Munger::kMethod) != S_OK)
      return state.SkipWithError("a block did not pack");
    packed.push_back(std::move(p));
    copied[size_t(k)].resize(blobs.back().size());
  }
  qvbench::Paired(
      state,
      [&] {
        for (int k = 0; k < kBlocks; ++k) {
          Pack::SetBlobWord(out[size_t(k)].data(), 0, room);
          Pack::Int16Munger(packed[size_t(k)].data()).Unpack(out[size_t(k)].data());
        }
      },
      [&] {
        for (int k = 0; k < kBlocks; ++k)
          std::memcpy(copied[size_t(k)].data(), blobs[size_t(k)].data(), blobs[size_t(k)].size());
        benchmark::ClobberMemory();
      },
      [&]() -> const char * {
        for (int k = 0; k < kBlocks; ++k)
          if (std::memcmp(out[size_t(k)].data() + 16, blobs[size_t(k)].data() + 16, 32000) != 0)
            return "a block's unpacked samples differ";
        return nullptr;
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlocks * 32000);
}
BENCHMARK(BM_UnpackManyBlocksVsMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
