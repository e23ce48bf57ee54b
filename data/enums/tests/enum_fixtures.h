// Record channels over in-memory blocks of any format for the enumerator tests. Their heap
// discards unlocked blocks on demand and poisons what it frees (never reusing an address), and
// the channel reloads a discarded block at a new address when it is looked up, as a block
// loaded again from its backing would be.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/enums/enumfamily.h"
#include "data/recording/recordchannel.h"
#include "storage/heap.h"

namespace enumtest {

using ZELData::RateRecord;

// Frees into a graveyard filled with 0xAB, so that a read of discarded memory shows.
class PoisonHeap : public StdHeap {
 public:
  STDMETHODIMP_(void) Free(void *data) override {
    if (!data) return;
    ULONGLONG size = 0;
    std::memcpy(&size, static_cast<BYTE *>(data) - 8, sizeof size);
    std::memset(data, 0xAB, size_t(size));
    m_graveyard.push_back(data);
  }
  ~PoisonHeap() override {
    for (void *p : m_graveyard) StdHeap::Free(p);
  }
  static PoisonHeap &Instance() {
    static PoisonHeap *heap = new PoisonHeap;  // outlives every block
    return *heap;
  }

 private:
  std::vector<void *> m_graveyard;
};

// The format codes the tests run over, with their sample sizes.
struct Format {
  DWORD code;
  const char *name;
  DWORD size;
};
inline const Format kFormats[] = {{ZELData::kFormat12Bit, "12-bit", 2},
                                  {ZELData::kFormat16Bit, "16-bit", 2},
                                  {ZELData::kFormatFloat, "float", 4},
                                  {ZELData::kFormatDouble, "double", 8}};

// Raw samples of a format from values (integers truncated for 12/16-bit).
inline std::vector<BYTE> RawSamples(DWORD code, const std::vector<double> &values) {
  std::vector<BYTE> out;
  for (double v : values) {
    BYTE b[8];
    size_t n = 0;
    if (code == ZELData::kFormatFloat) {
      const float f = float(v);
      std::memcpy(b, &f, n = 4);
    } else if (code == ZELData::kFormatDouble) {
      std::memcpy(b, &v, n = 8);
    } else {
      const int16_t s = int16_t(v);
      std::memcpy(b, &s, n = 2);
    }
    out.insert(out.end(), b, b + n);
  }
  return out;
}

class TestChannel : public ZELData::RecordChannelBlockOwner {
 public:
  // Blocks of the given lengths (the second length is the channel's block length).
  TestChannel(DWORD code, const std::vector<std::vector<double>> &blocks, const RateRecord &rate,
              bool sampling = false)
      : RecordChannelBlockOwner(nullptr, 3, 0, nullptr, nullptr, code, rate, kTickRate,
                                blocks.empty() ? 0 : DWORD(blocks[0].size()),
                                blocks.size() > 1 ? DWORD(blocks[1].size()) : 16000),
        m_code(code),
        m_sampling(sampling) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      const bool open = sampling && i + 1 == blocks.size();
      AddBlock(blocks[i], open);
    }
  }

  bool IsSampling() const override { return m_sampling; }
  void SetSampling(bool on) { m_sampling = on; }

  // Appends samples to the last (open) block and counts them.
  void Grow(const std::vector<double> &values) {
    IZELBlockDataCpp *block = nullptr;
    GetLoadedBlock(Blocks().GetCount() - 1, &block);
    const std::vector<BYTE> raw = RawSamples(m_code, values);
    DWORD appended = 0;
    block->AppendSamples(0, DWORD(values.size()), SampleSize(), raw.data(), VARIANT_FALSE,
                         &appended);
    m_raw.back().insert(m_raw.back().end(), raw.begin(), raw.end());
    m_count += appended;
    block->Unlock();
  }
  // Closes the last block.
  void Close() {
    IZELBlockDataCpp *block = Blocks().GetAt(Blocks().GetCount() - 1);
    block->ClearHeaderFlags(ZELData::kBlockOpen);
  }

  // Frees the memory of every unlocked block.
  void DiscardAll() {
    for (DWORD i = 0; i < Blocks().GetCount(); ++i) Blocks().GetAt(i)->Discard();
  }

  HRESULT GetLoadedBlock(DWORD index, IZELBlockDataCpp **block) override {
    *block = nullptr;
    IZELBlockDataCpp *entry = Blocks().GetAt(index);
    if (!entry) return E_FAIL;
    if (index == m_failIndex) return m_failCode;
    if (entry->Lock(0) != S_OK) {
      // Reload at a new address: the same samples and header.
      ZELData::BlockHeader header{};
      entry->GetHeader(&header);
      ZELData::BlockHeader empty = header;
      empty.count = 0;
      entry->SetHeader(&empty);
      IZELBlockDataCpp *same = nullptr;
      entry->AllocateInHeap(&PoisonHeap::Instance(), 16000, &same);
      DWORD appended = 0;
      entry->AppendSamples(1, header.count, SampleSize(), m_raw[index].data(), VARIANT_FALSE,
                           &appended);
      entry->SetHeader(&header);
      ++reloads;
    }
    *block = entry;
    return S_OK;
  }

  // The lookup of block index answers code.
  void FailBlock(DWORD index, HRESULT code) {
    m_failIndex = index;
    m_failCode = code;
  }

  int reloads = 0;

 private:
  static constexpr LONGLONG kTickRate[2] = {1, 1};
  DWORD SampleSize() const {
    return m_code == ZELData::kFormatDouble ? 8 : m_code == ZELData::kFormatFloat ? 4 : 2;
  }
  void AddBlock(const std::vector<double> &values, bool open) {
    IZELBlockDataCpp *block = nullptr;
    CreateBlockData(m_code, ZELData::BlockHeader{0, 0, open ? ZELData::kBlockOpen : 0}, &block);
    IZELBlockDataCpp *same = nullptr;
    block->AllocateInHeap(&PoisonHeap::Instance(), 16000, &same);
    const std::vector<BYTE> raw = RawSamples(m_code, values);
    DWORD appended = 0;
    if (!values.empty())
      block->AppendSamples(0, DWORD(values.size()), SampleSize(), raw.data(), VARIANT_FALSE,
                           &appended);
    block->Unlock();
    m_raw.push_back(raw);
    AppendBlock(block);
    block->Release();
  }

  DWORD m_code;
  bool m_sampling;
  std::vector<std::vector<BYTE>> m_raw;
  DWORD m_failIndex = 0xFFFFFFFF;
  HRESULT m_failCode = S_OK;
};

// Owning pointers for COM objects in tests.
template <class T>
struct Releaser {
  void operator()(T *p) const {
    if (p) p->Release();
  }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser<T>>;

inline Ref<TestChannel> MakeChannel(DWORD code, const std::vector<std::vector<double>> &blocks,
                                    const RateRecord &rate = RateRecord{1, 1, 0},
                                    bool sampling = false) {
  auto *channel = new TestChannel(code, blocks, rate, sampling);
  channel->AddRef();  // channels start at 0
  return Ref<TestChannel>(channel);
}

// Values 0, 1, 2, ... split into blocks of the lengths.
inline std::vector<std::vector<double>> Ramp(const std::vector<int> &lengths, double step = 1,
                                             double first = 0) {
  std::vector<std::vector<double>> blocks;
  double v = first;
  for (int n : lengths) {
    blocks.emplace_back();
    for (int i = 0; i < n; ++i, v += step) blocks.back().push_back(v);
  }
  return blocks;
}

// One segment of a poly-line, as the enumerators write it.
struct Segment {
  LONG x0, y0, x1, y1;
  bool operator==(const Segment &) const = default;
};
inline std::ostream &operator<<(std::ostream &o, const Segment &s) {
  return o << "(" << s.x0 << "," << s.y0 << ")-(" << s.x1 << "," << s.y1 << ")";
}

}  // namespace enumtest
