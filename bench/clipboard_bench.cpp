// The value cells of copied data: WriteValueText over 10^7 cells in a channel's units (a
// conversion that keeps the raw value, so both write the same text) against the same floats
// written with std::to_chars into the same stream. The subject's target: ratio <= 1.5.
#include <benchmark/benchmark.h>

#include <charconv>
#include <vector>

#include "bench/paired.h"
#include "printing/clipboard/valuetext.h"

namespace {

constexpr size_t kCells = 10000000;

// Keeps a checksum of every unit written; allocates nothing.
class CellSink : public ZEL::WStreamBuf {
 public:
  CellSink() { setp(m_buffer, m_buffer + kSize); }
  // Ends a cell: its text is folded into the checksum.
  void EndCell() {
    for (const char16_t *p = pbase(); p < pptr(); ++p) m_sum = m_sum * 31 + *p;
    setp(m_buffer, m_buffer + kSize);
  }
  unsigned long long Sum() const { return m_sum; }
  void Reset() { m_sum = 0; }

 private:
  static constexpr size_t kSize = 256;
  char16_t m_buffer[kSize];
  unsigned long long m_sum = 0;
};

struct CellStream : ZEL::WOStream {
  CellStream() : ZEL::WOStream(nullptr) {
    rdbuf(&sink);
    ZEL::ImbueWide(*this);
  }
  CellSink sink;
};

void BM_WriteValueTextAgainstToChars(benchmark::State &state) {
  std::vector<float> values(kCells);
  for (size_t i = 0; i < kCells; ++i)
    values[i] = float(int(i * 2654435761u % 2000001) - 1000000) * 0.015625f;
  UnitScaleInfo identity{1.0, 0.0, 3.0e38f, -3.0e38f, 2, 1, 0};
  UnitConvHandle units;
  UnitConvHandle::Bind(units, identity, u"V", nullptr, u"");
  CellStream subjectOut, baselineOut;
  const char16_t point = u'.';
  qvbench::Paired(
      state,
      [&] {
        subjectOut.sink.Reset();
        TrevoClient::RecordPixIterWithChan column(values.data(), units);
        for (size_t i = 0; i < kCells; ++i, column.Advance()) {
          column.WriteValueText(subjectOut, false);
          subjectOut.sink.EndCell();
        }
      },
      [&] {
        baselineOut.sink.Reset();
        char text[32];
        char16_t wide[32];
        for (size_t i = 0; i < kCells; ++i) {
          const auto end = std::to_chars(text, text + sizeof text, double(values[i]),
                                         std::chars_format::general, 7)
                               .ptr;
          const size_t n = size_t(end - text);
          for (size_t k = 0; k < n; ++k) wide[k] = text[k] == '.' ? point : char16_t(text[k]);
          baselineOut.write(wide, std::streamsize(n));
          baselineOut.sink.EndCell();
        }
      },
      [&]() -> const char * {
        return subjectOut.sink.Sum() == baselineOut.sink.Sum() ? nullptr
                                                               : "the cells' texts differ";
      });
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCells));
}
BENCHMARK(BM_WriteValueTextAgainstToChars)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
