/*
 * Holds the option records for writing recorded data as text, and two queries on the data that
 * turn null data or a failed call into 0. The two channel setters cut their copy to the limit in
 * force at the call. The function-local statics are handed out by reference, so a change made
 * through one is seen by later callers.
 */
#include "printing/clipboard/textwriter.h"

#include <algorithm>
#include <cmath>

#include "data/blocks/enuminterfaces.h"
#include "utility/text/zelstring.h"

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

// The sets are stored as given; the cut to the limit is made in the setters.
DataExportOptions::DataExportOptions(LONG limit, const ZEL::Bitset &set)
    : channelLimit(limit), channels(set), secondaryChannels(set), thirdChannels(set) {}

void CutChannelsToLimit(ZEL::Bitset &set, LONG limit) {
  const ULONG bits = limit > 0 ? ULONG(limit) : 0;
  const ULONG last = set.FindLast();  // kNone for a fill of ones: unbounded
  if (last != ZEL::Bitset::kNone && last <= bits) return;
  ZEL::Bitset mask;
  // Limits up to 64 share the minimum of 2 words; a limit of 1024 gives 32.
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

}  // namespace Trevo
