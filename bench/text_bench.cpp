// UTF-8 to UTF-16 conversion against a plain widening copy of the same bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/utf16.h"

namespace {

std::string SampleText() {
  std::string s;
  while (s.size() < (1 << 20)) s += "Channel 1: 12.5 mV \xC2\xB5s \xE2\x82\xAC ";
  return s;
}

void BM_WidenBaseline(benchmark::State &state) {
  const std::string text = SampleText();
  for (auto _ : state) benchmark::DoNotOptimize(qv::Widen(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WidenBaseline);

void BM_Utf8ToUtf16(benchmark::State &state) {
  const std::string text = SampleText();
  for (auto _ : state) benchmark::DoNotOptimize(qv::Utf8ToUtf16(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16);

}  // namespace
