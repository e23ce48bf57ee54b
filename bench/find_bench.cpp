// The find kinds' searches beside plain loops over the same data:
// - a forward local-maximum search over 10^7 samples in ten records that finds nothing,
//   against a loop reading the same samples through the same enumerator 16 at a time (ratio:
//   within 1.3);
// - the same search backward, against the same loop (ratio: within 2.5);
// - a comment search over 100,000 comments that finds none, against a loop lower-casing and
//   matching the same texts (ratio: within 2);
// - data above a limit over 24 h of a 16-bit channel at 1 kHz that finds nothing, against a
//   vectorised scan of the same samples (goal: within 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/find/commentsearch.h"
#include "analysis/find/findkinds.h"
#include "analysis/find/findsettings.h"
#include "bench/hwy_baselines.h"
#include "bench/longrecording.h"
#include "bench/paired.h"
#include "data/blocks/enuminterfaces.h"
#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/recording/eventinterfaces.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/recording_builder.h"
#include "framework/classobject.h"
#include "framework/vekcore.h"
#include "storage/heap.h"

namespace {

constexpr DWORD kRecords = 10;
constexpr DWORD kPerRecord = 1000000;

void EnsureFramework() {
  static bool done = [] {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    return Trevo::RegisterFindClasses(VEK::GetClassRegistry()) == S_OK;
  }();
  (void)done;
}

// Ten records of a wave whose swings stay below the noise threshold: no maximum counts.
ZELData::TrevoMemData *Recording() {
  static ZELData::TrevoMemData *data = [] {
    datatesting::RecordingBuilder builder;
    for (DWORD r = 0; r < kRecords; ++r) {
      std::vector<float> samples(kPerRecord);
      for (DWORD i = 0; i < kPerRecord; ++i) samples[i] = float((i * 7919u + r) % 1000u);
      datatesting::RecordShape record;
      record.channels = {{samples}};
      builder.Add(std::move(record));
    }
    return builder.Make();
  }();
  return data;
}

// Every sample read through the float enumerator of each record, 16 at a time.
double PlainLoop(IRecordData *records) {
  double sum = 0;
  float values[16];
  for (DWORD r = 0; r < kRecords; ++r) {
    CComPtr<IEnumFloatEx> samples;
    records->MakeFloatEnum(0xC0000000, 0, ULONGLONG(r) << 32, 0x7FFFFFFF, nullptr, &samples.p);
    if (!samples) continue;
    for (;;) {
      ULONG got = 0;
      const HRESULT hr = samples->Next(16, values, &got);
      for (ULONG i = 0; i < got; ++i) sum += values[i];
      if (hr != S_OK || got == 0) break;
    }
  }
  return sum;
}

void LocalMaximum(benchmark::State &state, LONG direction) {
  EnsureFramework();
  IRecordData *records = Recording();
  CComPtr<Trevo::ITrevoFind> find;
  Trevo::FindClassObject(Trevo::kFindLocalMax)
      ->CreateInstance(nullptr, Trevo::IID_ITrevoFind, reinterpret_cast<void **>(&find.p));
  if (!find) {
    state.SkipWithError("no find");
    return;
  }
  const ULONGLONG start = direction == 1 ? 0 : (ULONGLONG(kRecords - 1) << 32 | (kPerRecord - 1));
  HRESULT hr = S_OK;
  double sum = 0;
  qvbench::Paired(
      state,
      [&] {
        ULONGLONG found = 0;
        DataSpaceId space;
        hr = find->Find(nullptr, records, 0, direction, start, &found, &space);
        benchmark::DoNotOptimize(found);
      },
      [&] {
        sum = PlainLoop(records);
        benchmark::DoNotOptimize(sum);
      },
      [&]() -> const char * {
        if (hr != S_FALSE) return "the search found something";
        if (!(sum > 0)) return "the loop read nothing";
        return nullptr;
      });
}

void BM_FindLocalMaxForward(benchmark::State &state) { LocalMaximum(state, 1); }
void BM_FindLocalMaxBackward(benchmark::State &state) { LocalMaximum(state, 0); }
BENCHMARK(BM_FindLocalMaxForward)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindLocalMaxBackward)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Find Data (data above a limit) over 24 hours at 1 kHz

// Data above a limit no sample reaches, over the whole day (the search finds nothing), against
// a vectorised scan (Highway) for the first float above the limit over the same samples.
void BM_FindDataAbove24Hours(benchmark::State &state) {
  EnsureFramework();
  qvbench::DayRecording &day = qvbench::Day();
  CComPtr<Trevo::ITrevoFind> find;
  Trevo::FindClassObject(Trevo::kFindDataAbove)
      ->CreateInstance(nullptr, Trevo::IID_ITrevoFind, reinterpret_cast<void **>(&find.p));
  if (!find) return state.SkipWithError("no find");
  Trevo::FindKindSettings settings;
  Trevo::GetFindKindSettings(find, &settings);
  settings.limit = 1e9f;
  Trevo::SetFindKindSettings(find, settings);
  HRESULT hr = S_OK;
  size_t first = 0;
  qvbench::Paired(
      state,
      [&] {
        ULONGLONG found = 0;
        DataSpaceId space;
        hr = find->Find(nullptr, day.data, 0, 1, 0, &found, &space);
        benchmark::DoNotOptimize(found);
      },
      [&] {
        first = 0;
        for (LONGLONG done = 0; done < qvbench::kDayTicks;) {
          const size_t at = size_t(done) % day.floats.size();
          const size_t take = std::min<size_t>(size_t(qvbench::kDayTicks - done), day.floats.size() - at);
          const size_t hit = qvbench::VectorFirstAbove(day.floats.data() + at, take, 1e9f);
          first += hit;
          if (hit < take) break;
          done += LONGLONG(take);
        }
        benchmark::DoNotOptimize(first);
      },
      [&]() -> const char * {
        if (hr != S_FALSE) return "the search found something";
        if (first != size_t(qvbench::kDayTicks)) return "the scan found something";
        return nullptr;
      });
  state.SetItemsProcessed(state.iterations() * qvbench::kDayTicks);
}
BENCHMARK(BM_FindDataAbove24Hours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr DWORD kComments = 100000;

// One record with 100,000 comments of mixed case, none holding the searched text.
ZELData::TrevoMemData *Commented(std::vector<std::u16string> *texts) {
  static std::vector<std::u16string> made;
  static ZELData::TrevoMemData *data = [] {
    datatesting::RecordingBuilder builder;
    datatesting::RecordShape record;
    record.channels = {{std::vector<float>(kComments * 2, 0.0f)}};
    builder.Add(std::move(record));
    ZELData::TrevoMemData *d = builder.Make();
    std::vector<CComPtr<ITrevoComment>> comments;
    std::vector<ITrevoComment *> list;
    for (DWORD i = 0; i < kComments; ++i) {
      std::string text = "Stimulus " + std::to_string(i) + " Onset Marker";
      made.push_back(std::u16string(text.begin(), text.end()));
      comments.emplace_back(new ZELTrevoComment(ZEL::String::FromUtf8(text), LONG(i % 4),
                                                ZELData::BlockPos(0, LONG(i * 2)), 0,
                                                CommentFlags::kOrdinary));
      list.push_back(comments.back());
    }
    d->AddNewComments(DWORD(list.size()), list.data());
    return d;
  }();
  *texts = made;
  return data;
}

void BM_FindCommentSearch(benchmark::State &state) {
  EnsureFramework();
  std::vector<std::u16string> texts;
  IRecordData *records = Commented(&texts);
  const ZEL::String wanted(u"absent");
  HRESULT hr = S_OK;
  size_t matches = 1;
  qvbench::Paired(
      state,
      [&] {
        ULONGLONG found = 0;
        hr = Trevo::FindCommentFrom(records, -2, 0, 0, ULONGLONG(0) << 32 | (kComments * 2), &found,
                                    wanted);
        benchmark::DoNotOptimize(found);
      },
      [&] {
        const std::u16string needle = Trevo::FindLowerCase(u"absent");
        size_t n = 0;
        for (const std::u16string &t : texts)
          n += Trevo::FindLowerCase(t).find(needle) != std::u16string::npos;
        matches = n;
        benchmark::DoNotOptimize(matches);
      },
      [&]() -> const char * {
        if (hr != E_FAIL) return "the search found a comment";
        if (matches != 0) return "the loop matched";
        return nullptr;
      });
}
BENCHMARK(BM_FindCommentSearch)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
