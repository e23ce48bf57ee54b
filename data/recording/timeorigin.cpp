/*
 * Turns a record's start time, tick interval and offset into the value a time formatter shows, and
 * looks up the process-wide shared data component. TimeBaseOf copies the time fields of a block
 * into a RecordTimeBase; SetRecordTimeFormat takes one for the record and one for the first
 * record, picks the origin by the formatter's mode and splits the sum into display parts. The
 * component lookup shares no state with this; it keeps its result in a static pointer guarded by a
 * mutex.
 */
#include "data/recording/timeorigin.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "framework/vekids.h"
#include "storage/persist.h"
#include "utility/locale/localesetup.h"

namespace ZELData {

namespace {

constexpr ULONG kWithOffset = 0x40000000;

// A zero denominator gives 0 s per tick, so an unset interval adds no time instead of dividing by
// zero.
double Seconds(const LONGLONG interval[2]) {
  return interval[1] ? double(interval[0]) / double(interval[1]) : 0.0;
}

}  // namespace

RecordTimeBase TimeBaseOf(const AllChanInfo &block) {
  RecordTimeBase base;
  base.interval[0] = block.rate.numerator();
  base.interval[1] = block.rate.denominator();
  base.startTime = block.startTime[0];
  base.offset = block.startTime[1];
  base.preTrigger = block.timeZeroTick;
  return base;
}

void SetRecordTimeFormat(ZEL::TimeHMS &formatter, const ULONG *flagWord, double timeInRecord,
                         const RecordTimeBase &record, const RecordTimeBase &first) {
  formatter.format = *flagWord;
  double value = 0;
  switch (formatter.Mode()) {
    case ZEL::TimeHMS::kModeFile:
      formatter.flags |= ZEL::TimeHMS::kElapsed;
      // The first record's tick 0 lies preTrigger ticks before its start time. With a first start
      // of 1000 s, 200 ticks of 1 ms and a record starting at 1010 s, 0.5 s into it shows as 1010
      // - 999.8 + 0.5 = 10.7 s.
      value = record.startTime - (first.startTime - Seconds(first.interval) * first.preTrigger) +
              timeInRecord;
      break;
    case ZEL::TimeHMS::kModeRecord:
      formatter.flags |= ZEL::TimeHMS::kElapsed;
      value = timeInRecord;
      break;
    case ZEL::TimeHMS::kModeTimeOfDay: {
      formatter.flags &= ~ZEL::TimeHMS::kElapsed;
      // Read once per process; a later change of locale does not alter the clock style.
      static const bool twelveHour = [] {
        const LocaleInfo *locale = ZEL::GetLocaleInfo();
        return locale && !locale->is24Hour;
      }();
      if (twelveHour && !(*flagWord & kWithOffset) &&
          !(formatter.flags & ZEL::TimeHMS::kNever12Hour))
        formatter.flags |= ZEL::TimeHMS::k12Hour;
      value = record.startTime + timeInRecord;
      if ((*flagWord & kWithOffset) && std::isfinite(record.offset)) value += record.offset;
      break;
    }
    default:
      return;
  }
  formatter.Split(value);
}

ISharedDataComponent *GetSharedDataComponent() {
  static std::atomic<ISharedDataComponent *> cached{nullptr};
  // This acquire load pairs with the release store below, so a thread that skips the lock sees a
  // fully set up object.
  if (ISharedDataComponent *found = cached.load(std::memory_order_acquire)) return found;
  static std::mutex lock;
  std::lock_guard guard(lock);
  if (ISharedDataComponent *found = cached.load(std::memory_order_relaxed)) return found;
  static std::atomic<WORD> space{0};
  const DWORD classId = DWORD(ZEL::CachedIdSpace(space, GUID_VEKDeviceSpace)) << 16;
  IVEKClassRegistry *registry = ZEL::PersistClassRegistry();
  ISharedDataComponent *found = nullptr;
  if (!classId || !registry ||
      FAILED(registry->GetClassObject(classId, IID_ISharedDataComponent,
                                      reinterpret_cast<void **>(&found))) ||
      !found)
    return nullptr;
  found->Release();  // the class object lives as long as the process
  cached.store(found, std::memory_order_release);
  return found;
}

}  // namespace ZELData
