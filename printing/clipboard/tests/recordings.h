// Recordings for the clipboard tests: records of one float block on channel 0 (and more
// channels when given), with their tick period and start time.
#pragma once

#include <cmath>
#include <vector>

#include "data/recording/allchan.h"
#include "data/recording/record.h"
#include "data/recording/tests/channel_fixtures.h"
#include "data/recording/trevomemdata.h"
#include "messages/tests/autodoc_stub.h"
#include "trevodoccore/autotrevodoc.h"

namespace cliptest {

struct RecordShape {
  std::vector<std::vector<float>> channels;  // one run of samples per channel
  ZELData::Rational tickInterval{1, 1000};
  double startTime = 0;
  double utcOffset = NAN;
  LONG timeZeroTick = 0;
};

// Appends the records to the data (its records so far stay).
inline void AddRecords(ZELData::TrevoMemData *data, const std::vector<RecordShape> &records) {
  using namespace ZELData;
  for (const RecordShape &shape : records) {
    CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(data));
    record->tickInterval = shape.tickInterval;
    record->startTime[0] = shape.startTime;
    record->startTime[1] = shape.utcOffset;
    record->timeZeroTick = shape.timeZeroTick;
    const DWORD n = shape.channels.empty() ? 0 : DWORD(shape.channels[0].size());
    auto *block = new AllChan(0);
    block->length = n;
    block->flags = 0;
    record->TakeBlock(block);
    block->Release();
    record->length = LONG(n);
    for (size_t c = 0; c < shape.channels.size(); ++c) {
      CComPtr<RecordChannelBlockOwner> channel;
      channel.Attach(channeltest::ChannelOf({shape.channels[c]}));
      record->PutSampledChannel(DWORD(c), channel);
    }
    data->AppendRecord(record);
  }
  data->RebuildBlockIndex(false);
}

// A new data object (one reference) holding the records.
inline ZELData::TrevoMemData *MakeData(const std::vector<RecordShape> &records) {
  auto *data = new ZELData::TrevoMemData();
  AddRecords(data, records);
  return data;
}

inline std::vector<float> Ramp(size_t n, float from = 0.0f) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + float(i);
  return v;
}

// A document that hands out its recording data and nothing else (a stack object).
class DataDocument final : public acttest::AutoDocStub {
 public:
  explicit DataDocument(IRecordData *data) : m_data(data) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IAutoTrevoDoc) return E_NOINTERFACE;
    *out = static_cast<IAutoTrevoDoc *>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *kind, IRecordData **data) override {
    *data = nullptr;
    if (!kind || kind->id != kDataKindRecording || !m_data) return E_FAIL;
    *data = m_data;
    m_data->AddRef();
    return S_OK;
  }
  CComPtr<IRecordData> m_data;
};

}  // namespace cliptest
