// UTF-8 to UTF-16 conversion against a widening copy of the same bytes, sixteen at a time in
// vector registers, which is what a decoder of ASCII cannot beat. The ASCII cases (file names
// and settings keys are ASCII as a rule) are timed beside the widening in the same run; the
// "ratio" counter is conversion / widening (target: within 2x).
#include <benchmark/benchmark.h>

#include <emmintrin.h>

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

// The bytes widened sixteen at a time by unpacking against zero.
std::u16string VectorWiden(const std::string &text) {
  std::u16string out(text.size(), u'\0');
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  char16_t *o = out.data();
  size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i + 8), _mm_unpackhi_epi8(v, zero));
  }
  for (; i < text.size(); ++i) o[i] = p[i];
  return out;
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

// 1 MB of ASCII: conversion beside vector widening.
void BM_Utf8ToUtf16AsciiVsVectorWiden(benchmark::State &state) {
  const std::string text = AsciiText();
  std::u16string a, b;
  qvbench::Paired(
      state, [&] { a = qv::Utf8ToUtf16(text); }, [&] { b = VectorWiden(text); },
      [&]() -> const char * {
        return SameAsWidened(a, text) && SameAsWidened(b, text) ? nullptr : "wrong text";
      });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16AsciiVsVectorWiden)->UseManualTime();

// 4096 short ASCII keys (8 to 55 bytes): conversion beside vector widening, key by key.
void BM_Utf8ToUtf16KeysVsVectorWiden(benchmark::State &state) {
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
        for (size_t i = 0; i < keys.size(); ++i) b[i] = VectorWiden(keys[i]);
      },
      [&]() -> const char * { return check(a) && check(b) ? nullptr : "wrong text"; });
}
BENCHMARK(BM_Utf8ToUtf16KeysVsVectorWiden)->UseManualTime();

}  // namespace
