// Recovering a document from a 1 GB disk buffer (its "IncMap" log replayed over "Blocks_0")
// against opening the same recording saved as a document, in the same run. The buffer is
// sampled once from the synthetic source (16 noise channels, which stay raw), as a crashed
// run leaves it; the document is the recovered data saved to a new file. Counter ratio:
// recovery / open (target at most 1.5).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "data/blocks/blockstreamer.h"
#include "data/recording/recordchannel.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/synthsource.h"
#include "platform/kernel/clock.h"
#include "storage/persistheap.h"
#include "storage/zelstg.h"
#include "trevodoccore/baredocument.h"
#include "trevodoccore/diskbuffers.h"

namespace {

using namespace ZELData;

constexpr DWORD kChannels = 16;
constexpr ULONGLONG kBufferBytes = 1ull << 30;
// A tick takes 16 channels of 2 bytes, so 2^30 / 32 gives 33,554,432 ticks, which still fits the
// LONG that FirstLength is compared with.
constexpr ULONGLONG kTicks = kBufferBytes / (kChannels * 2);
// The last call in SampleBuffer is shorter: 4194 calls of 8000 ticks leave 2432 for the 4195th.
constexpr DWORD kTicksPerCall = 8000;
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

std::vector<synth::Channel> Signals() {
  std::vector<synth::Channel> s;
  for (DWORD c = 0; c < kChannels; ++c) s.push_back({kFormat16Bit, 1000, synth::Wave::Noise, 7 + c});
  return s;
}

// The channels of the default record, as a document's sampling set-up gives them.
void Prepare(TrevoMemData *data) {
  const LONGLONG tickRate[2] = {1000, 1};
  for (DWORD c = 0; c < kChannels; ++c) {
    RecordChannelBlockOwner *channel = nullptr;
    RecordChannelFactory::MakeSampledChannel(&channel, static_cast<ITrevoData2 *>(data), c,
                                             LONG(kDefaultRecord), nullptr, nullptr, kFormat16Bit,
                                             RateRecord{1, 1, 0}, tickRate, 16000, 16000);
    data->DefaultRecord().PutSampledChannel(c, channel);
    channel->Release();
  }
  data->DefaultRecord().tickInterval = Rational(1, 1000);
}

// Samples one record of kTicks into a new disk buffer at path; as after a crash, the data
// lets go of the buffer without closing the record's log.
bool SampleBuffer(ZEL::Path &path, std::string *why) {
  qv::FakeClock clock(1000);
  // The clock lives on this stack frame, so SetClock(nullptr) has to run before the function
  // returns; an early return added in between would leave a dangling pointer.
  qv::SetClock(&clock);
  // Stays false with why untouched when the buffer cannot be created or attached; the caller then
  // supplies its own text. A failure during sampling fills why.
  bool ok = false;
  {
    auto *doc = new baredoc::BareDocument();
    doc->AddRef();
    Prepare(doc->data);
    CComPtr<IStorage> storage;
    if (SUCCEEDED(Trevo::CreateDocDiskBufferFile(path, &storage.p)) &&
        SUCCEEDED(doc->data->SetDiskBuffer(0, storage))) {
      CComPtr<synth::Source> source;
      source.Attach(new synth::Source(Signals()));
      const double start[2] = {10.0, std::nan("")};
      doc->data->OnSamplingStart(0);
      HRESULT hr = doc->data->OnRecordStart(0, static_cast<ITrevoDataSource *>(source.p), 1000.0,
                                            start, 0, 0, 0xFFFF);
      for (ULONGLONG left = kTicks; left > 0 && SUCCEEDED(hr);) {
        const DWORD n = DWORD(std::min<ULONGLONG>(left, kTicksPerCall));
        // The clock moves by the tick count before the data is reported, so clock and samples
        // advance in step. At 1000 ticks a second the record spans over nine hours of signal,
        // which the fake clock passes through without waiting.
        clock.Advance(n);
        hr = doc->data->OnNewData(n);
        left -= n;
      }
      doc->data->OnRecordEnd(hr, 0);
      doc->data->OnSamplingStop(0);
      // Blocks may still be on their way to the disk buffer; Error() read before the streamer is
      // idle could miss a late write failure.
      if (doc->data->Streamer()) doc->data->Streamer()->WaitUntilIdle();
      ok = SUCCEEDED(hr) && doc->data->Streamer() && doc->data->Streamer()->Error() == 0;
      if (!ok) {
        char text[96];
        std::snprintf(text, sizeof text, "sampling failed: 0x%08X, streamer 0x%08X", unsigned(hr),
                      doc->data->Streamer() ? unsigned(doc->data->Streamer()->Error()) : 0u);
        *why = text;
      }
      // The data drops its buffer first, then the storage is released, then the document, so the
      // file is free for the exclusive open in the benchmark.
      doc->data->SetDiskBuffer(0, nullptr);
    }
    storage.Release();
    doc->Release();
  }
  qv::SetClock(nullptr);
  return ok;
}

LONG FirstLength(TrevoMemData *data) {
  // Anything but exactly one record gives -1, which can never equal the expected length, so
  // callers need one comparison only.
  return data->RecordCount() == 1 ? data->RecordAt(0)->length : -1;
}

// Loads each block of the first record from its backing and lets it go; the samples loaded.
ULONGLONG LoadEveryBlock(TrevoMemData *data) {
  if (data->RecordCount() != 1) return 0;
  ULONGLONG samples = 0;
  for (DWORD c = 0; c < kChannels; ++c) {
    auto *channel =
        dynamic_cast<RecordChannelBlockOwner *>(data->RecordAt(0)->GetChannel(kSampledKind, c));
    for (DWORD b = 0; channel && b < channel->Blocks().GetCount(); ++b) {
      IZELBlockDataCpp *block = channel->Blocks().GetAt(b);
      IZELBlockDataCpp *locked = nullptr;
      // One missing block or any result but S_OK makes the whole count 0, which the caller takes
      // as a failed run.
      if (!block || block->LoadFromBacking(0, &locked) != S_OK) return 0;
      DWORD n = 0;
      block->GetSampleCount(&n);
      samples += n;
      block->Unlock();
      // Dropping each block after use keeps the full 1 GB from gathering in the sample heap.
      block->Discard();
    }
  }
  return samples;
}

void BM_Recover1GBDiskBufferVsOpenDocument(benchmark::State &state) {
  static baredoc::BlobClass documentClass;
  TrevoDocumentClass::SetInstance(&documentClass);
  const auto folder = std::filesystem::temp_directory_path() /
                      ("qvbench_recover_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
  {
    // This scope ends before the folder is removed, so the heap object is gone before its
    // directory.
    ZELUtil::PersistentHeap heap;
    IHeap *previousHeap = SampleHeap();
    if (heap.Initialize(ZEL::String::FromUtf8(folder.string()), u"PH_samples.dat", 0, 0, 3,
                        ULONGLONG(3) << 30, false, false))
      SetSampleHeap(&heap);
    ZEL::Path buffer(ZEL::String::FromUtf8((folder / "ZEL_DOC_bench.zelbak").string()));
    const ZEL::String document = ZEL::String::FromUtf8((folder / "saved.zeltvo").string());
    const LONG expected = LONG(kTicks);
    std::string failure;
    if (!SampleBuffer(buffer, &failure) && failure.empty())
      failure = "the disk buffer was not made";

    // The same data saved as a document, from a first recovery.
    if (failure.empty()) {
      auto *doc = new baredoc::BareDocument();
      doc->AddRef();
      CComPtr<IStorage> storage;
      try {
        // kRW opens the buffer exclusively, so each user has to release the storage before the
        // next one can open the same file.
        if (FAILED(ZELStgOpenStorage(buffer.Text(), nullptr, kRW, nullptr, 0, &storage.p)))
          failure = "the buffer does not open";
        else
          doc->RecoverMap(storage, false, nullptr);
        if (failure.empty() && FirstLength(doc->data) != expected)
          failure = "the recovered record has the wrong length";
        if (failure.empty() &&
            doc->SaveToNewFile(document, false, 0, nullptr, nullptr, nullptr) != S_OK)
          failure = "saving the document failed";
      } catch (const XZEL &e) {
        failure = e.GetDescription().ToUtf8();
      }
      storage.Release();
      doc->Release();
    }

    LONG recovered = 0, opened = 0;
    auto subject = [&] {
      auto *doc = new baredoc::BareDocument();
      doc->AddRef();
      CComPtr<IStorage> storage;
      // Reset on each pass, so a failed open or a thrown XZEL is seen by the check below instead
      // of the length left from the pass before.
      recovered = -1;
      try {
        if (SUCCEEDED(ZELStgOpenStorage(buffer.Text(), nullptr, kRW, nullptr, 0, &storage.p))) {
          doc->RecoverMap(storage, false, nullptr);
          recovered = FirstLength(doc->data);
        }
      } catch (const XZEL &) {
      }
      storage.Release();
      doc->Release();
    };
    auto baseline = [&] {
      auto *doc = new baredoc::BareDocument();
      doc->AddRef();
      opened = -1;
      try {
        if (doc->Open(OwlOpenMode::ofRead, document.c_str())) opened = FirstLength(doc->data);
      } catch (const XZEL &) {
      }
      doc->Release();
    };
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
    } else {
      // The lambdas swallow XZEL; this check turns the -1 they leave into an error text, and null
      // means that both lengths were right.
      qvbench::Paired(state, subject, baseline, [&]() -> const char * {
        if (recovered != expected) return "the recovery gave the wrong record";
        if (opened != expected) return "the saved document gave the wrong record";
        return nullptr;
      });
    }
    // The recovery reads and checks every block; for scale, the open followed by loading
    // every block once, timed apart.
    if (failure.empty() && state.counters.count("baseline_us")) {
      using Clock = std::chrono::steady_clock;
      double seconds = 0;
      int runs = 0;
      for (; runs < 3; ++runs) {
        const auto t0 = Clock::now();
        auto *doc = new baredoc::BareDocument();
        doc->AddRef();
        ULONGLONG samples = 0;
        try {
          if (doc->Open(OwlOpenMode::ofRead, document.c_str())) samples = LoadEveryBlock(doc->data);
        } catch (const XZEL &) {
        }
        doc->Release();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        // 33,554,432 ticks in 16 channels make 536,870,912 samples. The break skips ++runs, so
        // after a short read runs stays below 3 and no counter is reported.
        if (samples != kTicks * kChannels) break;
      }
      if (runs == 3)
        state.counters["open_and_read_ms"] = benchmark::Counter(1e3 * seconds / runs);
    }
    // Must come before the closing brace destroys heap, or the global sample heap would point to a
    // dead object.
    SetSampleHeap(previousHeap);
  }
  ZELUtil::SetPersistHeapMessageSink(nullptr);
  // With an error_code, remove_all does not throw on a file it cannot delete, so the reset after
  // it still runs.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  TrevoDocumentClass::SetInstance(nullptr);
}
// A fixed count keeps the library from calling the function repeatedly to find one, which would
// repeat the costly sampling and saving.
BENCHMARK(BM_Recover1GBDiskBufferVsOpenDocument)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace
