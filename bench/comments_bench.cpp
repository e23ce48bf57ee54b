// Reading 100,000 stored comments, ten block lists of 10,000 in tick order (a list counts in
// 16 bits), into comment objects in each block's array (ReadBlockComments) against a plain
// loop that takes the same fields from the same bytes into a vector of records (target: ratio
// within 2). BM_ReadThroughStream reads the same fields through the stream's own readers
// against that loop: the part of the ratio that is the stream's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "data/comments/commentstream.h"
#include "data/recording/allchan.h"
#include "storage/persist.h"

namespace {

constexpr int kBlocks = 10;
constexpr int kPerBlock = 10000;

class BenchBlock final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::NeverDelete<>, IAllChan> {
 public:
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP GetRate(double *) override { return E_NOTIMPL; }
  STDMETHODIMP GetLength(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordIndex(INT32 *) override { return E_NOTIMPL; }
  STDMETHODIMP GetStartInRecord(INT32 *) override { return E_NOTIMPL; }
  STDMETHODIMP GetEndInRecord(INT32 *) override { return E_NOTIMPL; }
  STDMETHODIMP Unused(LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP FindComment(ITrevoComment *, INT32 *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveComment(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetBlockIndex(INT32 *out) override {
    *out = index;
    return S_OK;
  }
  STDMETHODIMP GetDataStart(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetDataStart64(ULONGLONG *) override { return E_NOTIMPL; }
  ~BenchBlock() override { DeleteBlockComments(comments); }

  INT32 index = 0;
  CommentArray *comments = nullptr;
};

struct Record {
  DWORD version, kind, number;
  INT16 channel, tick;
  std::u16string text;
};

void Put(std::string &s, const void *p, size_t n) { s.append(static_cast<const char *>(p), n); }
template <class T>
void Put(std::string &s, T v) {
  Put(s, &v, sizeof v);
}

// The stream: a header of format 21, then the lists.
const std::string &Bytes() {
  static const std::string bytes = [] {
    std::string s;
    Put<DWORD>(s, ZEL::MagicOfVersion(21));
    Put<DWORD>(s, 2);
    Put<DWORD>(s, 0);
    Put<DWORD>(s, 0);
    for (int b = 0; b < kBlocks; ++b) {
      Put<WORD>(s, kPerBlock);
      for (int i = 0; i < kPerBlock; ++i) {
        Put<DWORD>(s, 2);
        Put<DWORD>(s, 0);
        Put<DWORD>(s, DWORD(b * kPerBlock + i + 1));
        Put<INT16>(s, INT16(i % 16));
        Put<INT16>(s, INT16(i + i / 3));
        std::u16string text = u"Comment " + std::u16string(1, char16_t(u'A' + i % 26)) + u" " +
                              std::u16string(size_t(i % 20), u'x');
        const DWORD n = DWORD(text.size() + 1);
        Put<DWORD>(s, 0x80000001);
        Put<DWORD>(s, n);
        Put<DWORD>(s, 0u - n);
        Put(s, text.c_str(), size_t(n) * 2);
      }
    }
    return s;
  }();
  return bytes;
}

template <class T>
T Take(const char *&p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

// The plain loop: the fields taken from the bytes into records.
void ReadRaw(const std::string &bytes, std::vector<Record> &records) {
  records.clear();
  records.reserve(size_t(kBlocks) * kPerBlock);
  // The one copy of the bytes that the subject's stream buffer makes too.
  const std::string view = bytes;
  const char *p = view.data() + 16;
  for (int b = 0; b < kBlocks; ++b) {
    const WORD count = Take<WORD>(p);
    for (WORD i = 0; i < count; ++i) {
      Record r;
      r.version = Take<DWORD>(p);
      r.kind = Take<DWORD>(p);
      r.number = Take<DWORD>(p);
      r.channel = Take<INT16>(p);
      r.tick = Take<INT16>(p);
      Take<DWORD>(p);
      const DWORD n = Take<DWORD>(p);
      Take<DWORD>(p);
      r.text.resize(n - 1);
      std::memcpy(r.text.data(), p, size_t(n - 1) * 2);
      p += size_t(n) * 2;
      records.push_back(std::move(r));
    }
  }
  benchmark::DoNotOptimize(records.data());
}

void BM_ReadBlockComments(benchmark::State &state) {
  const std::string &bytes = Bytes();
  std::vector<Record> records;
  std::vector<BenchBlock> blocks(kBlocks);
  for (int b = 0; b < kBlocks; ++b) blocks[size_t(b)].index = b;
  qvbench::Paired(
      state,
      [&] {
        BinInStreamImpl in(new std::stringbuf(bytes, std::ios::in | std::ios::binary));
        for (BenchBlock &block : blocks) ReadBlockComments(in, &block, block.comments);
        benchmark::DoNotOptimize(blocks.data());
      },
      [&] { ReadRaw(bytes, records); },
      [&]() -> const char * {
        if (records.size() != size_t(kBlocks) * kPerBlock) return "plain loop lost records";
        for (int b = 0; b < kBlocks; ++b) {
          const CommentArray *a = blocks[size_t(b)].comments;
          if (!a || a->GetCount() != ULONG(kPerBlock)) return "comments lost";
          auto *last = static_cast<ZELTrevoComment *>(
              static_cast<ITrevoCommentEx *>(a->GetAt(kPerBlock - 1)));
          const Record &r = records[size_t(b + 1) * kPerBlock - 1];
          if (DWORD(last->Number()) != r.number || last->Tick() != r.tick ||
              last->Text().ToStdWString() != r.text)
            return "comment differs from the plain read";
        }
        return nullptr;
      });
}
BENCHMARK(BM_ReadBlockComments)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same bodies read through the same stream's plain readers into records, against the
// raw loop: how much of the ratio above is the stream's own reading.
struct StreamRecord {
  DWORD version, kind, number;
  WORD channel, tick;
  ZEL::String text;
};

void BM_ReadThroughStream(benchmark::State &state) {
  const std::string &bytes = Bytes();
  std::vector<StreamRecord> records;
  std::vector<Record> raw;
  qvbench::Paired(
      state,
      [&] {
        records.clear();
        records.reserve(size_t(kBlocks) * kPerBlock);
        BinInStreamImpl in(new std::stringbuf(bytes, std::ios::in | std::ios::binary));
        for (int b = 0; b < kBlocks; ++b) {
          const WORD count = in.GetShort();
          for (WORD i = 0; i < count; ++i) {
            StreamRecord r;
            r.version = in.GetLong();
            in.ReadClassId(&r.kind);
            r.number = in.GetLong();
            r.channel = in.GetShort();
            r.tick = in.GetShort();
            in.ReadString(r.text);
            records.push_back(std::move(r));
          }
        }
        benchmark::DoNotOptimize(records.data());
      },
      [&] { ReadRaw(bytes, raw); },
      [&]() -> const char * {
        if (records.size() != raw.size()) return "records lost";
        return records.back().text.ToStdWString() == raw.back().text ? nullptr : "records differ";
      });
}
BENCHMARK(BM_ReadThroughStream)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
