// Recordings for tests and benchmarks: blocks and sampled channels of known samples, records
// of them in a data object, and recordings saved as the system's compound file with their
// "Map" and "Blocks_0" streams.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "data/persistence/datafile.h"
#include "data/recording/allchan.h"
#include "data/recording/channelnames.h"
#include "data/recording/record.h"
#include "data/recording/recordchannel.h"
#include "data/recording/trevomemdata.h"
#include "storage/blockstream.h"
#include "storage/heap.h"
#include "storage/streambuffer.h"
#include "storage/testing/position_stream.h"
#include "storage/zelstg.h"

namespace datatesting {

// n samples of amplitude * sin(2 pi i / period + phase): period in samples, phase in radians.
inline std::vector<float> Wave(size_t n, double period, double amplitude, double phase = 0) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = float(amplitude * std::sin(2 * M_PI * double(i) / period + phase));
  return v;
}

// A block of the format (float or 16-bit) holding the samples (one reference).
inline IZELBlockDataCpp *BlockOf(DWORD format, const std::vector<float> &samples) {
  IZELBlockDataCpp *block = nullptr;
  CreateBlockData(format, ZELData::BlockHeader{0, 0, 0}, &block);
  IZELBlockDataCpp *same = nullptr;
  block->AllocateInHeap(&StdHeap::Instance(), DWORD(samples.size()), &same);
  DWORD appended = 0;
  if (samples.empty()) {
  } else if (format == ZELData::kFormatFloat) {
    block->AppendSamples(0, DWORD(samples.size()), sizeof(float), samples.data(), VARIANT_FALSE,
                         &appended);
  } else {
    std::vector<short> shorts(samples.begin(), samples.end());
    block->AppendSamples(0, DWORD(shorts.size()), sizeof(short), shorts.data(), VARIANT_FALSE,
                         &appended);
  }
  block->Unlock();
  return block;
}

// A float block holding the samples (one reference).
inline IZELBlockDataCpp *FloatBlock(const std::vector<float> &samples) {
  return BlockOf(ZELData::kFormatFloat, samples);
}

// How a sampled channel is made.
struct ChannelShape {
  DWORD format = ZELData::kFormatFloat;
  ZELData::RateRecord rate{1, 1, 0};
  LONGLONG tickRate[2] = {1, 1};
  // The channel's number and kind; numbered: channel c of a record gets (1 << 32) | c instead.
  ULONGLONG id = 3;
  bool numbered = false;
  // The length of the blocks after the first; kLaterAsSecond: the second block's, or the
  // online block length when there is one block; kLaterAsFirst: the first block's.
  static constexpr DWORD kLaterAsSecond = 0, kLaterAsFirst = ~DWORD(0);
  DWORD laterTicks = kLaterAsSecond;
};

// A sampled channel owning one block per run of samples (one reference).
inline ZELData::RecordChannelBlockOwner *ChannelOf(const std::vector<std::vector<float>> &blocks,
                                                   const ChannelShape &shape = {},
                                                   IUnknown *owner = nullptr) {
  const DWORD first = blocks.empty() ? 0 : DWORD(blocks[0].size());
  DWORD later = shape.laterTicks;
  if (later == ChannelShape::kLaterAsFirst)
    later = first;
  else if (later == ChannelShape::kLaterAsSecond)
    later = blocks.size() > 1 ? DWORD(blocks[1].size()) : ZELData::kOnlineBlockLength;
  ZELData::RecordChannelBlockOwner *channel = nullptr;
  ZELData::RecordChannelFactory::MakeSampledChannel(&channel, owner, shape.id, 0, nullptr, nullptr,
                                                    shape.format, shape.rate, shape.tickRate,
                                                    first, later);
  for (const auto &samples : blocks) {
    IZELBlockDataCpp *block = BlockOf(shape.format, samples);
    channel->AppendBlock(block);
    block->Release();
  }
  return channel;
}

// A sampled float channel (R = rate, tick rate 1/1) owning one block per run of samples.
inline ZELData::RecordChannelBlockOwner *ChannelOf(const std::vector<std::vector<float>> &blocks,
                                                   const ZELData::RateRecord &rate) {
  ChannelShape shape;
  shape.rate = rate;
  return ChannelOf(blocks, shape);
}

inline std::vector<float> Ramp(size_t n, float from = 0.0f) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + float(i);
  return v;
}

// One record: each channel's samples, one run per block, and its timing.
struct RecordShape {
  std::vector<std::vector<std::vector<float>>> channels;  // [channel][block][sample]
  // The record's block entries, in ticks; empty: one per block of channel 0, as long (one of
  // no ticks when the record has no channels).
  std::vector<DWORD> units;
  ZELData::Rational tickInterval{1, 1000};
  std::optional<double> startTime;  // left as the record has it when not given
  std::optional<double> utcOffset;
  LONG timeZeroTick = 0;
  bool channelSet = false;  // the record's first block entry names channel 0 as changed
};

// Records of known samples, in memory. Channel c of every record is made as shapes[c] says
// (the last shape serves the channels beyond the list).
class RecordingBuilder {
 public:
  RecordingBuilder() = default;
  explicit RecordingBuilder(std::vector<RecordShape> records) : m_records(std::move(records)) {}

  RecordingBuilder &Add(RecordShape record) {
    m_records.push_back(std::move(record));
    return *this;
  }
  RecordingBuilder &Channels(std::vector<ChannelShape> shapes) {
    m_shapes = std::move(shapes);
    return *this;
  }
  // The channels are made with the records' owner (by default with none).
  RecordingBuilder &OwnChannels(bool own = true) {
    m_ownChannels = own;
    return *this;
  }

  const std::vector<RecordShape> &Records() const { return m_records; }

  // The record of the shape (not appended to any data).
  CComPtr<ZELData::Record> RecordOf(IUnknown *owner, const RecordShape &shape) const {
    using namespace ZELData;
    CComPtr<Record> record = new Record(owner);
    record->tickInterval = shape.tickInterval;
    if (shape.startTime) record->startTime[0] = *shape.startTime;
    if (shape.utcOffset) record->startTime[1] = *shape.utcOffset;
    record->timeZeroTick = shape.timeZeroTick;
    std::vector<DWORD> units = shape.units;
    if (units.empty()) {
      if (shape.channels.empty())
        units.push_back(0);
      else
        for (const auto &block : shape.channels[0]) units.push_back(DWORD(block.size()));
    }
    bool first = true;
    for (DWORD length : units) {
      auto *block = new AllChan(0);
      block->length = length;
      block->flags = 0;
      if (first && shape.channelSet) block->channels.SetBit(0, true);
      first = false;
      record->TakeBlock(block);
      block->Release();
      record->length += LONG(length);
    }
    for (DWORD c = 0; c < DWORD(shape.channels.size()); ++c) {
      ChannelShape layout =
          m_shapes.empty() ? ChannelShape{} : m_shapes[std::min<size_t>(c, m_shapes.size() - 1)];
      if (layout.numbered) layout.id = c | (ULONGLONG(1) << 32);
      CComPtr<RecordChannelBlockOwner> channel;
      channel.Attach(ChannelOf(shape.channels[c], layout, m_ownChannels ? owner : nullptr));
      record->PutSampledChannel(c, channel);
    }
    return record;
  }

  // Appends the records to the data (its records so far stay) and rebuilds its block index.
  // owner: what the records are made for; null for the data itself.
  void AddTo(ZELData::TrevoMemData *data, IUnknown *owner = nullptr) const {
    if (!owner) owner = static_cast<ITrevoData2 *>(data);
    const DWORD before = data->RecordCount();
    for (const RecordShape &shape : m_records) data->AppendRecord(RecordOf(owner, shape));
    data->RebuildBlockIndex(false);
    // The rebuild recomputes each record's changed-channel mask from its units; a record
    // marked as changing its channels keeps channel 0 in it.
    for (DWORD r = 0; r < DWORD(m_records.size()); ++r) {
      DWORD first = 0;
      if (m_records[r].channelSet && data->GetRecordFirstBlock(before + r, &first) == S_OK)
        if (ZELData::AllChan *block = data->BlockAt(first)) block->channels.SetBit(0, true);
    }
  }

  // A new data object (one reference) holding the records.
  ZELData::TrevoMemData *Make() const {
    auto *data = new ZELData::TrevoMemData();
    AddTo(data);
    return data;
  }

 private:
  std::vector<RecordShape> m_records;
  std::vector<ChannelShape> m_shapes;
  bool m_ownChannels = false;
};

// The recordings saved as files: every channel 16-bit, kRecBlockTicks ticks a block, one record.
inline constexpr DWORD kRecChannels = 16;
inline constexpr DWORD kRecBlockTicks = 16000;
// The bytes of one block row (every channel's block of one stretch).
inline constexpr ULONGLONG kRecRowBytes = ULONGLONG(kRecChannels) * kRecBlockTicks * 2;

// Sample at of channel c of a physiological-like recording: a heartbeat-shaped wave of about
// 75 beats a minute at 1 kHz (each channel its own period and size), a slow baseline wander and
// noise of a few hundred counts, so that it packs as recorded signals do (to about 70 % of its
// raw size, where the sawtooth below packs to 2 %).
inline int16_t PhysiologicalSample(DWORD c, ULONGLONG at) {
  struct Tables {
    std::vector<int16_t> beat[kRecChannels];
    std::vector<int16_t> wander;
  };
  static const Tables tables = [] {
    Tables t;
    for (DWORD ch = 0; ch < kRecChannels; ++ch) {
      const int period = 760 + int(ch) * 23;
      const double size = 0.6 + 0.05 * ch;
      t.beat[ch].resize(size_t(period));
      for (int i = 0; i < period; ++i) {
        auto bump = [&](double centre, double width, double height) {
          const double x = (i - centre * period) / (width * period);
          return height * std::exp(-x * x);
        };
        const double v = bump(0.18, 0.03, 900) + bump(0.30, 0.006, -1200) +
                         bump(0.33, 0.008, 9000) + bump(0.36, 0.007, -2200) +
                         bump(0.62, 0.05, 2400);
        t.beat[ch][size_t(i)] = int16_t(std::lround(v * size));
      }
    }
    t.wander.resize(9000);
    for (size_t i = 0; i < t.wander.size(); ++i)
      t.wander[i] = int16_t(std::lround(1500 * std::sin(6.283185307179586 * double(i) / 9000.0)));
    return t;
  }();
  const std::vector<int16_t> &beat = tables.beat[c % kRecChannels];
  ULONGLONG z = at * kRecChannels + c + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  const int noise = int(z % 601) - 300;
  return int16_t(beat[size_t(at % beat.size())] +
                 tables.wander[size_t((at + c * 577) % tables.wander.size())] + noise);
}

// The sawtooth sample of MakeRecordingFile's default wave.
inline int16_t SawtoothSample(DWORD c, ULONGLONG at) {
  const ULONGLONG k = at / kRecBlockTicks, i = at % kRecBlockTicks;
  return int16_t((k * 7 + c * 13 + i) & 0x7FFF);
}

struct RecordingFileOptions {
  // The blocks' bytes are left as holes: only their places in "Blocks_0" are kept.
  bool holes = false;
  // PhysiologicalSample in place of the sawtooth.
  bool physiological = false;
  // The first channels of the kRecChannels only.
  DWORD channels = kRecChannels;
  // Samples (and ticks) a second.
  LONG ticksPerSecond = 1000;
  DWORD creationFlags = ZEL::kStgTryMapped;
  // Adds further elements to the storage before it is committed.
  std::function<bool(IStorage *)> extra;
};

// Writes a recording of kRecChannels channels of about bytes sample bytes: one record whose
// blocks are written to "Blocks_0" as they are made and then let go of their memory, and its
// map. Sample i of channel c in block row k is (7 k + 13 c + i) & 0x7FFF (SawtoothSample),
// or PhysiologicalSample.
inline bool MakeRecordingFile(const ZEL::String &path, ULONGLONG bytes,
                              const RecordingFileOptions &options = {}) {
  using namespace ZELData;
  constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgCreateStorage(path, kRW | STGM_CREATE, options.creationFlags, &storage.p)))
    return false;
  CComPtr<IStream> blocks, map;
  if (FAILED(storage->CreateStream(u"Blocks_0", kRW | STGM_CREATE, 0, 0, &blocks.p)) ||
      FAILED(storage->CreateStream(u"Map", kRW | STGM_CREATE, 0, 0, &map.p)))
    return false;
  ZEL::BlockDataWriter writer(blocks);
  if (FAILED(writer.WriteHeader())) return false;
  CComPtr<storagetesting::PositionOnlyStream> places;
  places.Attach(new storagetesting::PositionOnlyStream(ULONGLONG(writer.Position())));
  HBlkIStream file((new ZELBlkIStream(path, "Blocks_0", 0))->MakeUnique());

  auto *data = new TrevoMemData();
  IUnknown *owner = static_cast<ITrevoData2 *>(data);
  CComPtr<Record> record = new Record(owner);
  record->tickInterval = Rational(1, std::max<LONG>(options.ticksPerSecond, 1));
  const DWORD channelCount = std::clamp<DWORD>(options.channels, 1, kRecChannels);
  std::vector<RecordChannelBlockOwner *> channels(channelCount);
  const LONGLONG tickRate[2] = {1, std::max<LONG>(options.ticksPerSecond, 1)};
  for (DWORD c = 0; c < channelCount; ++c) {
    RecordChannelFactory::MakeSampledChannel(&channels[c], owner, c | (1ull << 32), 0, nullptr,
                                             nullptr, kFormat16Bit, RateRecord{1, 1, 0}, tickRate,
                                             kRecBlockTicks, kRecBlockTicks);
    record->PutSampledChannel(c, channels[c]);
  }
  const ULONGLONG blockCount = bytes / (kRecRowBytes / kRecChannels * channelCount);
  std::vector<short> samples(kRecBlockTicks);
  BlockSink sink{options.holes ? static_cast<IStream *>(places.p) : blocks.p, S_OK, 0};
  bool ok = true;
  for (ULONGLONG k = 0; ok && k < blockCount; ++k) {
    for (DWORD c = 0; c < channelCount; ++c) {
      const ULONGLONG first = k * kRecBlockTicks;
      if (options.physiological)
        for (DWORD i = 0; i < kRecBlockTicks; ++i) samples[i] = PhysiologicalSample(c, first + i);
      else
        for (DWORD i = 0; i < kRecBlockTicks; ++i) samples[i] = SawtoothSample(c, first + i);
      IZELBlockDataCpp *block = nullptr;
      CreateBlockData(kFormat16Bit, BlockHeader{0, 0, 0}, &block);
      IZELBlockDataCpp *same = nullptr;
      block->AllocateInHeap(&StdHeap::Instance(), kRecBlockTicks, &same);
      DWORD appended = 0;
      block->AppendSamples(0, kRecBlockTicks, sizeof(short), samples.data(), VARIANT_FALSE,
                           &appended);
      block->Unlock();
      LONGLONG at = 0;
      ok = ok && SUCCEEDED(block->WriteBlockData(0, &sink, &at));
      block->SwitchToNewFile(file, 0);
      block->ReleaseSavedMemory(VARIANT_TRUE);
      channels[c]->AppendBlock(block);
      block->Release();
    }
    auto *entry = new AllChan(0);
    entry->length = kRecBlockTicks;
    record->TakeBlock(entry);
    entry->Release();
  }
  record->length = LONG(blockCount * kRecBlockTicks);
  for (RecordChannelBlockOwner *channel : channels) channel->Release();
  data->AppendRecord(record);
  data->RebuildBlockIndex(false);
  ULONGLONG end = ULONGLONG(writer.Position());
  if (options.holes) {
    end = places->Position();
    ULARGE_INTEGER size;
    size.QuadPart = end;
    ok = ok && SUCCEEDED(blocks->SetSize(size));
  }
  data->blockByteLength = end - 4;
  {
    StorageBinOutStream out(map, 0);
    data->WriteMap(out, 0, 0, kWholeDataEnd, nullptr, nullptr, ZEL::String());
    out.Close();
    ok = ok && out.Good();
  }
  record.Release();
  data->Release();
  blocks.Release();
  map.Release();
  file.Reset();
  if (ok && options.extra) ok = options.extra(storage);
  return ok && SUCCEEDED(storage->Commit(STGC_DEFAULT));
}

// The data-file header of the least recording the program opens: two channels and no
// records, written to a "Map" stream.
inline bool WriteLeastMap(IStream *stream) {
  StorageBinOutStream out(stream, 0);
  out.PutShort(25);
  out.PutBytes("Morvelanthics Trevo Data", 25);
  out.PutShort(3);  // header word
  out.PutShort(7);  // map version
  out.PutShort(2);  // channels
  out.WriteByte(1);
  out.PutLong(0xFFFFFFFF);  // no records
  ZEL::ChannelNamesArray names;
  names.SetSize(2);
  names.Write(out);
  out.PutInt64(0);
  out.PutInt64(0);
  out.WriteString(ZEL::String(u""));
  out.Close();
  return out.Good();
}

// Saves the least recording: its "Map" header, settings (when given, written to a
// "Settings" storage) and an empty "Blocks_0".
inline HRESULT MakeLeastRecordingFile(const ZEL::String &path,
                                      const std::function<HRESULT(IStorage *)> &settings = {}) {
  constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  CComPtr<IStorage> storage;
  HRESULT hr = ZELStgCreateStorage(path, STGM_CREATE | kRW, 0, &storage.p);
  if (FAILED(hr)) return hr;
  {
    CComPtr<IStream> map;
    if (FAILED(hr = storage->CreateStream(u"Map", STGM_CREATE | kRW, 0, 0, &map.p))) return hr;
    if (!WriteLeastMap(map)) return STG_E_WRITEFAULT;
  }
  if (settings) {
    CComPtr<IStorage> sub;
    if (FAILED(hr = storage->CreateStorage(u"Settings", STGM_CREATE | kRW, 0, 0, &sub.p))) return hr;
    if (FAILED(hr = settings(sub))) return hr;
    sub->Commit(STGC_DEFAULT);
  }
  {
    CComPtr<IStream> blocks;
    if (FAILED(hr = storage->CreateStream(u"Blocks_0", STGM_CREATE | kRW, 0, 0, &blocks.p)))
      return hr;
  }
  return storage->Commit(STGC_DEFAULT);
}

}  // namespace datatesting
