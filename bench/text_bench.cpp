// UTF-8 to UTF-16 conversion against a plain widening copy of the same bytes. The ASCII cases
// (file names and settings keys are ASCII as a rule) are timed beside the widening in the
// same run; the "ratio" counter is conversion / widening (target: within 2x).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/paired.h"
#include "platform/base/utf16.h"

namespace {

std::string SampleText() {
  std::string s;
  while (s.size() < (1 << 20)) s += "Channel 1: 12.5 mV \xC2\xB5s \xE2\x82\xAC ";
  return s;
}

std::string AsciiText() {
  std::string s;
  while (s.size() < (1 << 20)) s += "zel\\application\\visible=1; /data/recordings/night_042.zel ";
  return s;
}

// Settings keys and file names of typical lengths.
std::vector<std::string> AsciiKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 4096; ++i) {
    std::string k = "zel\\application\\window" + std::to_string(i);
    keys.push_back(k.substr(0, 8 + i % 48));
  }
  return keys;
}

bool SameAsWidened(const std::u16string &got, const std::string &text) {
  if (got.size() != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (got[i] != static_cast<unsigned char>(text[i])) return false;
  return true;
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
  const size_t want = qv::Utf8ToUtf16(text).size();
  for (auto _ : state) {
    std::u16string w = qv::Utf8ToUtf16(text);
    if (w.size() != want) {
      state.SkipWithError("wrong length");
      break;
    }
    benchmark::DoNotOptimize(w);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16);

// 1 MB of ASCII: conversion beside widening.
void BM_Utf8ToUtf16AsciiVsWiden(benchmark::State &state) {
  const std::string text = AsciiText();
  std::u16string a, b;
  qvbench::Paired(
      state, [&] { a = qv::Utf8ToUtf16(text); }, [&] { b = qv::Widen(text); },
      [&]() -> const char * {
        return SameAsWidened(a, text) && SameAsWidened(b, text) ? nullptr : "wrong text";
      });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16AsciiVsWiden)->UseManualTime();

// 4096 short ASCII keys (8 to 55 bytes): conversion beside widening, key by key.
void BM_Utf8ToUtf16KeysVsWiden(benchmark::State &state) {
  const std::vector<std::string> keys = AsciiKeys();
  std::vector<std::u16string> a(keys.size()), b(keys.size());
  auto check = [&](const std::vector<std::u16string> &got) {
    for (size_t i = 0; i < keys.size(); ++i)
      if (!SameAsWidened(got[i], keys[i])) return false;
    return true;
  };
  qvbench::Paired(
      state,
      [&] {
        for (size_t i = 0; i < keys.size(); ++i) a[i] = qv::Utf8ToUtf16(keys[i]);
      },
      [&] {
        for (size_t i = 0; i < keys.size(); ++i) b[i] = qv::Widen(keys[i]);
      },
      [&]() -> const char * { return check(a) && check(b) ? nullptr : "wrong text"; });
}
BENCHMARK(BM_Utf8ToUtf16KeysVsWiden)->UseManualTime();

}  // namespace
