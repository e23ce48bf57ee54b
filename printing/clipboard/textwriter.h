// The tab-separated rows of recorded data that the text export and the clipboard's text
// share, with the process-wide options they are written with.
//
// Threads: GUI thread only; the options are one process-wide record. Nothing here throws
// beyond what the target stream is set to throw.
#pragma once

#include <ostream>
#include <vector>

#include "data/recording/datainterfaces.h"
#include "platform/com/atlbase.h"
#include "utility/bitset.h"
#include "utility/widestream.h"

namespace Trevo {

// The channel-kind word of queries over every channel.
inline constexpr DWORD kAllKinds = 0xC0000000;
// The data's records (0 without data) and a record's length in ticks (0 when unknown).
DWORD NumRecords(IRecordData *data);
LONG RecordLength(IRecordData *data, DWORD record);

// The process-wide options of text export: what the options dialog edits and the row
// writer reads.
struct DataExportOptions {
  LONG channelLimit = 0;
  ZEL::Bitset firstChannels;
  ZEL::Bitset secondChannels;
  ULONGLONG rangeStart = 0;  // record << 32 | tick
  ULONGLONG rangeEnd = 0;
  bool ignoreRegional = false;
  bool selectionOnly = false;
  static DataExportOptions &Get();
};

// The rows of data as text, one per tick from the range start to its end: the record's time
// in seconds, then a tab and the value of each channel of the second set below the channel
// limit; a first row holds their titles. Values that are no number are left empty. Rows go
// to a wide stream of either character type (the file export's and the UTF-16 clipboard's).
class DataTextWriter {
 public:
  DataTextWriter(IRecordData *data, const DataExportOptions &options);
  LONG TicksPerRow() const { return 1; }
  bool Done() const { return m_record > m_endRecord || m_record >= m_records; }
  // Writes the next row; nothing once done.
  void WriteRow(std::wostream &out);
  void WriteRow(ZEL::WOStream &out);

 private:
  template <class Char>
  void Write(std::basic_ostream<Char> &out);
  void NextRecord();
  float NextValue(size_t channel);
  IRecordData *m_data;
  std::vector<DWORD> m_channels;
  // Per channel: the record's values from the current tick on, read in chunks.
  struct Reader {
    CComPtr<IUnknown> source;  // IEnumFloatEx; null when the channel has no data here
    std::vector<float> chunk;
    size_t at = 0;
  };
  std::vector<Reader> m_readers;
  DWORD m_records = 0;
  DWORD m_record, m_endRecord, m_endTick;
  LONG m_tick = 0, m_stop = 0;
  double m_period = 0.001;
  bool m_header = true;
};

}  // namespace Trevo
