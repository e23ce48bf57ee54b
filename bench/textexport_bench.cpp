// Export as text: the document's writing loop (progress looked at every 128 rows, the
// code-page conversion that notes failures) against the line writer alone, over one record of
// 10^6 ticks of 8 float channels, each into a wide file stream on /dev/null.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

#include "bench/paired.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/recording_builder.h"
#include "printing/clipboard/textexportwriter.h"
#include "trevo/commands/exporthandlers.h"
#include "trevo/testing/host_fixtures.h"

namespace {

constexpr DWORD kTicks = 1000000;
constexpr DWORD kChannels = 8;

// The AddRef in here is paired with the Release at the end of the benchmark.
ZELData::TrevoMemData *MakeData() {
  datatesting::RecordShape record;
  for (DWORD c = 0; c < kChannels; ++c) {
    std::vector<float> samples(kTicks);
    // Values run from 0 to 124.875 in steps of 0.125, which a float holds exactly; channel 0 at
    // tick 400 gives 1200 % 1000 = 200, so 25.0. The product stays below 10^7, well inside a
    // DWORD.
    for (DWORD i = 0; i < kTicks; ++i) samples[i] = float((i * (c + 3)) % 1000) * 0.125f;
    record.channels.push_back({std::move(samples)});
  }
  datatesting::ChannelShape layout;
  layout.laterTicks = datatesting::ChannelShape::kLaterAsFirst;
  auto *data = new ZELData::TrevoMemData();
  data->AddRef();
  datatesting::RecordingBuilder().Channels({layout}).Add(std::move(record)).AddTo(data);
  return data;
}

// Counts the checks; never cancels.
struct Counting : trevotest::FakeHost {
  struct Progress : Trevo::ProgressFace {
    explicit Progress(int *checks) : checks(checks) {}
    bool Check() override {
      ++*checks;
      return false;
    }
    int *checks;
  };
  // Each progress object counts into the host's own counter, so the count is still there after the
  // export has dropped the object.
  std::unique_ptr<Trevo::ProgressFace> OpenProgress(DWORD, const ZEL::String &) override {
    return std::make_unique<Progress>(&checks);
  }
  ZEL::String LoadText(UINT) override { return ZEL::String(); }
  int checks = 0;
};

void BM_WriteDataAsText(benchmark::State &state) {
  ZELData::TrevoMemData *data = MakeData();
  Trevo::DataExportOptions options;
  options.channelLimit = kChannels;
  options.channels.SetRange(0, kChannels);
  options.rangeStart = 0;
  options.rangeEnd = kTicks;
  Counting services;
  bool failed = false;
  std::wofstream subjectOut("/dev/null", std::ios::out | std::ios::binary);
  // The facet is given the address of failed, which is declared before the stream and so outlives
  // it. The flag is not reset between passes, so a failure in an earlier pass still shows in the
  // check.
  subjectOut.imbue(
      std::locale(std::locale::classic(), new Trevo::TranslationFailure_codecvt("C", &failed)));
  std::wofstream baselineOut("/dev/null", std::ios::out | std::ios::binary);
  int result = -1;
  size_t baselineRows = 0;
  qvbench::Paired(
      state,
      [&] {
        services.checks = 0;
        result = Trevo::WriteDataAsText(data, subjectOut, options, services);
      },
      [&] {
        // A new writer for each pass, since the pass before ran its own until Done.
        Trevo::TextExportWriter writer(data, options.rangeStart, options.rangeEnd, options, 2);
        Trevo::WcharStreamBridge bridge(baselineOut);
        ZEL::WOStream lines(&bridge);
        lines.imbue(ZEL::WideLocale());
        baselineRows = 0;
        while (!writer.Done()) {
          writer.WriteLine(lines);
          ++baselineRows;
        }
        // Text still held in lines has to go through the bridge before the file stream itself is
        // flushed.
        lines.flush();
        baselineOut.flush();
      },
      [&]() -> const char * {
        if (result != 0) return "the export did not write every row";
        if (failed) return "a conversion failed";
        if (baselineRows != kTicks + 6) {  // the block header's six lines, then the rows
          // Static, so the returned pointer stays valid after the lambda ends.
          static std::string why;
          why = "the line writer wrote " + std::to_string(baselineRows) + " lines";
          return why.c_str();
        }
        // With 128 rows between checks, 1000000 / 128 gives 7812, and one more makes 7813: the
        // multiples of 128 from 0 to 999936.
        if (services.checks != int(kTicks / Trevo::kProgressRows) + 1)
          return "the progress was not looked at every 128 rows";
        return nullptr;
      });
  data->Release();
}
BENCHMARK(BM_WriteDataAsText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
