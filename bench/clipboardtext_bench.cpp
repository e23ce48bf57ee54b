// Copied data as text: the clipboard's text renderer over one record of 10^6 ticks of 8 float
// channels, with the time column and the block header, against the same floats written with
// std::to_chars, TABs and CR LF into the same doubling global-memory block. The subject's
// targets: ratio <= 1.5; peak_over_text (the largest block the doubling reaches over the
// text's size) <= 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/recording_builder.h"
#include "messages/testing/datadocument_stub.h"
#include "platform/com/objbase.h"
#include "platform/kernel/memory.h"
#include "printing/clipboard/renderers.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/textexportwriter.h"

namespace {

// Renders one generated recording to clipboard text and writes the same floats by hand into a
// growing global block. MakeData fills the recording and leaves the caller a copy of the values
// for the baseline. The text writer's length estimate is taken before the timing; it sizes the
// baseline's first block and later serves to work out how far doubling would go for the rendered
// text. Each side frees its text within its own pass and leaves only the length for the check.
constexpr DWORD kTicks = 1000000;
constexpr DWORD kChannels = 8;

// The caller owns one reference to the result and must release it.
ZELData::TrevoMemData *MakeData(std::vector<std::vector<float>> &values) {
  datatesting::RecordShape record;
  values.assign(kChannels, std::vector<float>(kTicks));
  for (DWORD c = 0; c < kChannels; ++c) {
    // The remainder is made signed before 1000 is taken off, or small ones would wrap. Values run
    // from -1000 to 999: channel 2 at tick 401 gives 2005 % 2000 - 1000 = -995.
    for (DWORD i = 0; i < kTicks; ++i) values[c][i] = float(int((i * (c + 3)) % 2000) - 1000);
    record.channels.push_back({values[c]});
  }
  datatesting::ChannelShape layout;
  layout.laterTicks = datatesting::ChannelShape::kLaterAsFirst;
  auto *data = new ZELData::TrevoMemData();
  data->AddRef();
  datatesting::RecordingBuilder().Channels({layout}).Add(std::move(record)).AddTo(data);
  return data;
}

// The baseline's block: global memory doubled when full, trimmed at the end.
class DoublingBlock {
 public:
  // Capacity counts 16-bit units, hence the doubling for bytes. It must be above zero, because
  // Grow could never double its way up from nothing.
  explicit DoublingBlock(size_t units) : m_capacity(units) {
    m_block = GlobalAlloc(GMEM_MOVEABLE, m_capacity * 2);
    m_at = static_cast<char16_t *>(GlobalLock(m_block));
  }
  // Widens byte by byte, which is right for ASCII text only.
  void Put(const char *text, size_t n) {
    if (m_used + n > m_capacity) Grow(m_used + n);
    for (size_t i = 0; i < n; ++i) m_at[m_used + i] = char16_t(text[i]);
    m_used += n;
  }
  // Ends the block's use and hands the handle to the caller, who frees it. If trimming fails, the
  // old block is still valid and is returned untrimmed.
  HGLOBAL Finish() {
    GlobalUnlock(m_block);
    HGLOBAL trimmed = GlobalReAlloc(m_block, m_used * 2, GMEM_MOVEABLE);
    return trimmed ? trimmed : m_block;
  }

 private:
  // Reallocation may move the memory, so the block is unlocked first and its address fetched
  // again. A capacity of 100 with 350 wanted becomes 400.
  void Grow(size_t wanted) {
    while (m_capacity < wanted) m_capacity *= 2;
    GlobalUnlock(m_block);
    m_block = GlobalReAlloc(m_block, m_capacity * 2, GMEM_MOVEABLE);
    m_at = static_cast<char16_t *>(GlobalLock(m_block));
  }
  HGLOBAL m_block;
  char16_t *m_at;
  size_t m_capacity, m_used = 0;
};

void BM_CopyAsText(benchmark::State &state) {
  CoInitializeEx(nullptr, 0);
  std::vector<std::vector<float>> values;
  ZELData::TrevoMemData *data = MakeData(values);
  acttest::DataDocument document(data);
  CComPtr<TrevoLib::SelectedData> object;
  TrevoLib::ClipboardDataCreator creator;
  const ULONGLONG end = kTicks;
  creator.Build(nullptr, &document, 0, end, nullptr, nullptr, true, true, &object.p);
  Trevo::DataExportOptions &options = Trevo::DataExportOptions::Clipboard();
  options.timeColumn = options.blockHeader = true;
  options.commentsColumn = options.eventMarkers = false;
  options.downsampleFactor = 1;
  CComPtr<TrevoLib::ZELRenderer::TrevoDataAsText> renderer(
      new TrevoLib::ZELRenderer::TrevoDataAsText(nullptr));
  LONGLONG first = 0;
  {
    // A copy, so that the channel range set for the estimate does not reach the clipboard's own
    // options.
    Trevo::DataExportOptions all = options;
    all.channels.SetRange(0, kChannels);
    Trevo::TextExportWriter writer(data, 0, end, all, 2);
    first = writer.EstimateLength();
  }
  size_t subjectUnits = 0, baselineUnits = 0;
  qvbench::Paired(
      state,
      [&] {
        HGLOBAL text = object ? renderer->RenderHandle(object) : nullptr;
        subjectUnits = text ? GlobalSize(text) / 2 : 0;
        if (text) GlobalFree(text);
      },
      [&] {
        DoublingBlock block{size_t(first)};
        char cell[32];
        for (DWORD i = 0; i < kTicks; ++i) {
          for (DWORD c = 0; c < kChannels; ++c) {
            const auto r = std::to_chars(cell, cell + sizeof cell, values[c][i]);
            block.Put(cell, size_t(r.ptr - cell));
            // Each row gets seven tabs and then one CR LF.
            block.Put(c + 1 < kChannels ? "\t" : "\r\n", c + 1 < kChannels ? 1 : 2);
          }
        }
        // Copies the literal's terminating zero, so the text ends with a null character.
        block.Put("", 1);
        HGLOBAL text = block.Finish();
        baselineUnits = GlobalSize(text) / 2;
        GlobalFree(text);
      },
      [&]() -> const char * {
        if (!object) return "no copied data";
        // A loose lower bound: a time column and eight values need at least 9 characters a row, so
        // 9,000,000 in all.
        if (subjectUnits < size_t(kTicks) * (kChannels + 1)) {
          // Static because the returned pointer must outlive this call.
          static std::string why;
          why = "the text lacks rows: " + std::to_string(subjectUnits) + " characters";
          return why.c_str();
        }
        if (baselineUnits < size_t(kTicks) * kChannels) return "the baseline lacks rows";
        return nullptr;
      });
  // The block starts at the estimate and doubles until the text fits.
  double peak = double(first);
  while (peak < double(subjectUnits)) peak *= 2;
  // An estimate of 10 million units for a text of 25 million doubles to 40 million, giving 1.6. An
  // empty text sets no counter, which avoids dividing by zero.
  if (subjectUnits) state.counters["peak_over_text"] = peak / double(subjectUnits);
  data->Release();
  CoUninitialize();
}
BENCHMARK(BM_CopyAsText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
