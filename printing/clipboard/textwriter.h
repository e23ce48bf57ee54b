// The options of exporting recorded data as text, which the text export and the clipboard's
// text share (the writer is textexportwriter.h), with the process-wide records of them.
//
// Threads: GUI thread only; the options are one process-wide record.
#pragma once

#include <ostream>
#include <vector>

#include "data/recording/datainterfaces.h"
#include "platform/com/atlbase.h"
#include "utility/arrays/bitset.h"
#include "utility/text/widestream.h"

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

}  // namespace Trevo
