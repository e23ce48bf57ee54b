// Record time texts: a time formatter set up for a record in one of the time display modes,
// and the process-wide shared data component.
#pragma once

#include "data/recording/allchan.h"
#include "utility/hmsdisplay.h"

namespace ZELData {

// The time base of a record as its blocks carry it.
struct RecordTimeBase {
  LONGLONG interval[2] = {0, 1};  // seconds per tick
  double startTime = 0;
  double offset = 0;  // time-zone offset; not finite when there is none
  LONG preTrigger = 0;
};

RecordTimeBase TimeBaseOf(const AllChanInfo &block);

// Sets formatter's format word to *flagWord and, for modes 1 (since the data's tick 0), 2
// (within the record) and 3 (time of day, with the offset when bit 30 asks and it is finite),
// splits the time for display; other modes leave its value as it was.
void SetRecordTimeFormat(ZEL::TimeHMS &formatter, const ULONG *flagWord, double timeInRecord,
                         const RecordTimeBase &record, const RecordTimeBase &first);

// The process-wide component that process-wide data settings come from. No component
// provides it yet: none, and the global data flag stays off.
IUnknown *GetSharedDataComponent();

}  // namespace ZELData
