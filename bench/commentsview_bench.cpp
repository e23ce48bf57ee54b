// The comments view's rebuild over 100,000 numbered comments with a text filter (ListComments:
// the range walk over the data, the flag test and the lower-cased match) against a plain loop
// that lower-cases and matches the same texts held in a vector (target: ratio within 2).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/paired.h"
#include "data/comments/comment.h"
#include "data/pages/triggersettings.h"
#include "data/recording/allchan.h"
#include "data/recording/blockposition.h"
#include "data/recording/record.h"
#include "data/recording/trevomemdata.h"
#include "platform/base/wcrt.h"
#include "views/comments/commentsgrid.h"

namespace {

// Builds one in-memory recording and lists its comments through a filter, beside a loop over the
// same strings. Data stores each text in a vector as it makes the matching comment, so both passes
// search equal input. BM_RebuildWithFilter hands the two passes and a check to qvbench::Paired;
// the passes leave their results in listed and plain, and the check compares the two counts.
constexpr int kBlocks = 10;
constexpr int kPerBlock = 10000;
constexpr DWORD kListed = CommentFlags::kOrdinary | CommentFlags::kNumbered;

// Text i is one of six words followed by i, so the number of matches is known: the filter's word
// is found where i % 6 is 1, as in "Drug A 7", which makes 16,667 of the 100,000.
std::u16string TextFor(int i) {
  static const char16_t *const words[] = {u"Baseline", u"Drug A",   u"Wash out",
                                          u"Artefact", u"Stimulus", u"Recovery"};
  const std::string n = std::to_string(i);
  return std::u16string(words[i % 6]) + u" " + std::u16string(n.begin(), n.end());
}

// One record of ten blocks holding 10,000 numbered comments each, and their texts.
struct Data {
  Data() : data(new ZELData::TrevoMemData()) {
    CComPtr<ZELData::Record> record = new ZELData::Record(static_cast<ITrevoData2 *>(data));
    record->tickInterval = ZELData::Rational(1, 1000);
    for (int b = 0; b < kBlocks; ++b) {
      auto *block = new ZELData::AllChan(0);
      block->length = DWORD(kPerBlock);
      record->TakeBlock(block);
      // Drops the reference held since new; the pointer is not used after this.
      block->Release();
      record->length += kPerBlock;
    }
    data->AppendRecord(record);
    // Done once the record and its blocks are in place, and before comments are added at positions
    // that name a block.
    data->RebuildBlockIndex(false);
    for (int b = 0, i = 0; b < kBlocks; ++b)
      for (int t = 0; t < kPerBlock; ++t, ++i) {
        texts.push_back(TextFor(i));
        CComPtr<ITrevoComment> c(new ZELTrevoComment(ZEL::String(texts.back().c_str()), i % 8,
                                                     ZELData::BlockPos(DWORD(b), t), 0, kListed));
        ITrevoComment *list[1] = {c};
        data->AddNewComments(1, list);
      }
  }
  ~Data() { data->Release(); }
  ZELData::TrevoMemData *data;
  std::vector<std::u16string> texts;
};

const Data &Shared() {
  static const Data d;
  return d;
}

void BM_RebuildWithFilter(benchmark::State &state) {
  const Data &d = Shared();
  const std::u16string filter = u"DRUG";
  std::vector<CComPtr<ITrevoComment>> listed;
  size_t plain = 0;
  const ZEL::Bitset every = ZELData::AllChannels();
  qvbench::Paired(
      state,
      [&] {
        listed = comments::ListComments(static_cast<IRecordData *>(d.data), every, filter);
        benchmark::DoNotOptimize(listed.data());
      },
      [&] {
        plain = 0;
        std::u16string lowFilter = filter;
        CharLowerBuffW(lowFilter.data(), DWORD(lowFilter.size()));
        for (const std::u16string &t : d.texts) {
          // CharLowerBuffW changes its buffer in place, so each text is copied first and the
          // shared one keeps its capitals for the next pass.
          std::u16string low = t;
          CharLowerBuffW(low.data(), DWORD(low.size()));
          plain += low.find(lowFilter) != std::u16string::npos;
        }
        benchmark::ClobberMemory();
      },
      [&]() -> const char * {
        // Tested first, because two empty results would agree on their count and pass.
        if (plain == 0) return "the plain loop matched nothing";
        if (listed.size() != plain) return "the rebuild listed another count";
        return nullptr;
      });
}
BENCHMARK(BM_RebuildWithFilter)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
