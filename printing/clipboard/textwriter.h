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

// The options of exporting selected data: which channels, which range, the downsample
// factor and ten switches. A value record: copies are independent (each channel set its
// own copy). Nothing of it is stored; every run starts from the defaults.
struct DataExportOptions {
  static constexpr LONG kDefaultChannelLimit = 1024;
  static constexpr LONG kMaxDownsampleFactor = 10000000;
  // A position that is unset: (INT_MAX, INT_MAX) as record << 32 | tick.
  static constexpr ULONGLONG kUnsetPosition = 0x7FFFFFFF7FFFFFFFull;

  // A limit of 1024, empty channel sets, no range, factor 1, the switches at their defaults.
  DataExportOptions() = default;
  // The given limit with all three sets copies of the given one; otherwise the defaults.
  DataExportOptions(LONG limit, const ZEL::Bitset &set);

  // The set's copy, cut to channels 0 .. channelLimit - 1.
  void SetChannels(const ZEL::Bitset &set);
  void SetSecondaryChannels(const ZEL::Bitset &set);

  // The clipboard's record (first constructor) and the document text export's (a limit of
  // 1, otherwise the second constructor's values): one each for the process.
  static DataExportOptions &Clipboard();
  static DataExportOptions &ForExport();
  // The clipboard's ignoreRegionalSettings as remembered between its dialogs.
  static bool &RememberedIgnoreRegionalSettings();

  LONG channelLimit = kDefaultChannelLimit;
  ZEL::Bitset channels;           // the channels to export
  ZEL::Bitset secondaryChannels;  // the channels remembered for "Current selection"
  ZEL::Bitset thirdChannels;
  ULONGLONG rangeStart = kUnsetPosition;  // record << 32 | tick; with currentSelection
  ULONGLONG rangeEnd = kUnsetPosition;
  LONG downsampleFactor = 1;  // 1 .. kMaxDownsampleFactor
  bool timeColumn = true;
  bool alwaysSeconds = true;
  bool commentsColumn = true;
  bool eventMarkers = true;
  bool blockHeader = true;
  bool downsample = false;  // the factor is in use (kept at 1 while off)
  bool clipValues = false;  // out-of-range values as the limit, else "NaN"
  bool ignoreRegionalSettings = false;
  bool currentSelection = false;
  bool dateColumn = false;
};

// The set cut to channels 0 .. limit - 1 (nothing for a limit of 0 or less).
void CutChannelsToLimit(ZEL::Bitset &set, LONG limit);

// The rows of data as text, one per tick from the range start to its end: the record's time
// in seconds, then a tab and the value of each channel of the first set below the channel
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
