// A data object over records of float blocks held in memory, and a data sink.
#pragma once

#include <vector>

#include "data/recording/trevomemdata.h"
#include "data/testing/recording_builder.h"

namespace datatest {

using namespace ZELData;

using Lengths = std::vector<std::vector<DWORD>>;

// Data of records whose blocks have the given lengths, each record with a float channel 0 at
// the full rate; the tick interval is 1 ms and record r starts at 100 * r seconds.
struct Data {
  explicit Data(const Lengths &records) : data(new TrevoMemData()) {
    datatesting::RecordingBuilder builder;
    double start = 0;
    for (const auto &lengths : records) {
      datatesting::RecordShape record;
      record.startTime = start;
      start += 100.0;
      record.units = lengths;
      record.channels.resize(1);
      for (DWORD length : lengths) record.channels[0].emplace_back(length, 1.5f);
      builder.Add(std::move(record));
    }
    builder.AddTo(data);
  }
  ~Data() { data->Release(); }
  IUnknown *Unknown() const { return static_cast<ITrevoData2 *>(data); }
  IRecordData *Rd() const { return data; }
  ITrevoData2 *Td() const { return data; }
  TrevoMemData *data;
};

// A data sink that also answers Extra; its state calls do nothing.
template <class Extra>
class SinkWith : public qv::HeapObject<IOnlineDataSink, Extra> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<qv::NoUnknown, IOnlineDataSink, Extra>(this, iid, out);
  }
  STDMETHODIMP OnStateChange(HRESULT, LONG_PTR) override { return S_OK; }
  STDMETHODIMP GetSortOrder(LONG *order) override {
    *order = 0;
    return S_OK;
  }
};

}  // namespace datatest
