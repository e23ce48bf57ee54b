// Record time texts: a time formatter set up for a record in one of the time display modes,
// and the process-wide shared data component.
#pragma once

#include "data/recording/allchan.h"
#include "utility/locale/hmsdisplay.h"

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

// What the shared data component reports of the process-wide data settings; the first word is
// the global data flag.
struct SharedDataState {
  WORD globalData = 0;
  WORD reserved = 0;
  DWORD more[7] = {};
};

QV_DEFINE_IID(ISharedDataComponent, "{B415CB42-BBC9-4005-AC51-0295E1318132}");
struct DECLSPEC_NOVTABLE ISharedDataComponent : public IUnknown {
  STDMETHOD(GetState)(SharedDataState *state) PURE;
};

// The process-wide component that process-wide data settings come from: the class object of
// the global-data id space's base class id, found through the class registry and kept (no
// reference) once found; none, asked again on the next call, while it is not registered.
ISharedDataComponent *GetSharedDataComponent();

}  // namespace ZELData
