#include "printing/clipboard/textwriter.h"

#include <algorithm>
#include <cmath>

#include "data/blocks/enuminterfaces.h"
#include "utility/zelstring.h"

namespace Trevo {

DWORD NumRecords(IRecordData *data) {
  DWORD n = 0;
  if (!data || FAILED(data->GetNumRecords(kAllKinds, &n))) return 0;
  return n;
}

LONG RecordLength(IRecordData *data, DWORD record) {
  LONG ticks = 0;
  if (!data || FAILED(data->GetRecordLength(kAllKinds, record, &ticks)) || ticks < 0) return 0;
  return ticks;
}

DataExportOptions::DataExportOptions(LONG limit, const ZEL::Bitset &set)
    : channelLimit(limit), channels(set), secondaryChannels(set), thirdChannels(set) {}

void CutChannelsToLimit(ZEL::Bitset &set, LONG limit) {
  const ULONG bits = limit > 0 ? ULONG(limit) : 0;
  const ULONG last = set.FindLast();  // kNone for a fill of ones: unbounded
  if (last != ZEL::Bitset::kNone && last <= bits) return;
  ZEL::Bitset mask;
  const ULONG words = std::max<ULONG>(2, (bits + 31) / 32);
  mask.Reserve(words - 1);
  mask.SetRange(0, bits);
  set.IntersectWith(mask);
}

void DataExportOptions::SetChannels(const ZEL::Bitset &set) {
  channels = set;
  CutChannelsToLimit(channels, channelLimit);
}

void DataExportOptions::SetSecondaryChannels(const ZEL::Bitset &set) {
  secondaryChannels = set;
  CutChannelsToLimit(secondaryChannels, channelLimit);
}

DataExportOptions &DataExportOptions::Clipboard() {
  static DataExportOptions options;
  return options;
}

DataExportOptions &DataExportOptions::ForExport() {
  static DataExportOptions options(1, ZEL::Bitset());
  return options;
}

bool &DataExportOptions::RememberedIgnoreRegionalSettings() {
  static bool remembered = false;
  return remembered;
}

DataTextWriter::DataTextWriter(IRecordData *data, const DataExportOptions &options)
    : m_data(data),
      m_record(DWORD(options.rangeStart >> 32)),
      m_endRecord(DWORD(options.rangeEnd >> 32)),
      m_endTick(DWORD(options.rangeEnd)) {
  if (m_data) m_data->GetNumRecords(kAllKinds, &m_records);
  const ULONG last = options.channels.FindLast();
  const ULONG limit = options.channelLimit > 0 ? ULONG(options.channelLimit) : 0;
  for (ULONG c = 0; c < limit && (last == ZEL::Bitset::kNone || c < last); ++c)
    if (options.channels.GetBit(c)) m_channels.push_back(c);
  m_tick = LONG(DWORD(options.rangeStart));
  NextRecord();
}

void DataTextWriter::NextRecord() {
  if (Done()) return;
  m_stop = m_record == m_endRecord ? LONG(m_endTick) : RecordLength(m_data, m_record);
  m_stop = std::min(m_stop, RecordLength(m_data, m_record));
  if (FAILED(m_data->GetTickInterval(kAllKinds, m_record, &m_period)) || !(m_period > 0.0))
    m_period = 0.001;
  m_readers.assign(m_channels.size(), Reader());
  const ULONGLONG from = ULONGLONG(m_record) << 32 | DWORD(m_tick);
  for (size_t i = 0; i < m_channels.size(); ++i) {
    IEnumFloatEx *values = nullptr;
    if (m_tick < m_stop &&
        SUCCEEDED(m_data->MakeFloatEnum(kAllKinds, m_channels[i], from, m_stop, nullptr, &values)))
      m_readers[i].source.Attach(values);
  }
}

float DataTextWriter::NextValue(size_t channel) {
  Reader &r = m_readers[channel];
  if (r.at >= r.chunk.size()) {
    r.chunk.resize(4096);
    ULONG got = 0;
    auto *values = static_cast<IEnumFloatEx *>(r.source.p);
    if (!values || FAILED(values->Next(ULONG(r.chunk.size()), r.chunk.data(), &got))) got = 0;
    r.chunk.resize(got);
    r.at = 0;
    if (got == 0) return NAN;
  }
  return r.chunk[r.at++];
}

void DataTextWriter::WriteRow(std::wostream &out) { Write(out); }
void DataTextWriter::WriteRow(ZEL::WOStream &out) { Write(out); }

template <class Char>
void DataTextWriter::Write(std::basic_ostream<Char> &out) {
  if (m_header) {
    m_header = false;
    for (char c : {'T', 'i', 'm', 'e'}) out.put(Char(c));
    for (DWORD c : m_channels) {
      ZEL::String title;
      m_data->QueryChannelTitle(kAllKinds, c, 0, &title);
      out.put(Char('\t'));
      for (char16_t ch : title.ToStdWString()) out.put(Char(ch));
    }
    out.put(Char('\n'));
    return;
  }
  while (!Done() && m_tick >= m_stop) {
    ++m_record;
    m_tick = 0;
    NextRecord();
  }
  if (Done()) return;
  out << double(m_tick) * m_period;
  for (size_t i = 0; i < m_channels.size(); ++i) {
    const float value = NextValue(i);
    out.put(Char('\t'));
    if (!std::isnan(value)) out << value;
  }
  out.put(Char('\n'));
  ++m_tick;
  // The last row of the range makes the writer done.
  while (!Done() && m_tick >= m_stop && m_record == m_endRecord) ++m_record;
}

}  // namespace Trevo
