// Recordings for the clipboard tests: records of one float block on channel 0 (and more
// channels when given), with their tick period and start time.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "data/recording/trevomemdata.h"
#include "data/testing/recording_builder.h"
#include "messages/testing/datadocument_stub.h"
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
  datatesting::RecordingBuilder builder;
  for (const RecordShape &shape : records) {
    datatesting::RecordShape record;
    for (const auto &samples : shape.channels) record.channels.push_back({samples});
    record.tickInterval = shape.tickInterval;
    record.startTime = shape.startTime;
    record.utcOffset = shape.utcOffset;
    record.timeZeroTick = shape.timeZeroTick;
    builder.Add(std::move(record));
  }
  builder.AddTo(data);
}

// A new data object (one reference) holding the records.
inline ZELData::TrevoMemData *MakeData(const std::vector<RecordShape> &records) {
  auto *data = new ZELData::TrevoMemData();
  AddRecords(data, records);
  return data;
}

using datatesting::Ramp;

// The data rows of a copy's text, each ended by "\n": its block header lines (those whose
// first cell is a label ending in "=") and the NUL left out.
inline std::u16string DataRows(const std::u16string &text) {
  std::u16string rows;
  size_t from = 0;
  while (from < text.size() && text[from] != u'\0') {
    size_t end = text.find(u"\r\n", from);
    if (end == std::u16string::npos) end = text.find(u'\0', from);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string line = text.substr(from, end - from);
    const size_t tab = line.find(u'\t');
    const std::u16string first = line.substr(0, tab);
    if (first.empty() || first.back() != u'=') rows += line + u"\n";
    from = text.compare(end, 2, u"\r\n") == 0 ? end + 2 : end;
  }
  return rows;
}

using acttest::DataDocument;

}  // namespace cliptest
