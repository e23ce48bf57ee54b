// The geometry of one page: its sub-pages (sweeps) in order of addition, its name, the rules
// that turn the settings and sub-pages into the page's extent before and after the trigger,
// and the sweep-rejection test run over the sub-page being added.
#pragma once

#include <memory>
#include <vector>

#include "data/pages/sweeprejection.h"
#include "data/pages/triggersettings.h"

namespace ZELData {

// Extents are capped at this many ticks of the finest tick period, lengths at kMaxTicks.
inline constexpr double kMaxExtentTicks = 500000000.0;
inline constexpr double kMaxTicks = 1000000000.0;

// A channel index or -5 to -2 (events and comments): pages with the configured window.
inline bool HasTriggerWindow(LONG source) { return source >= 0 || (source >= -5 && source <= -2); }

// Packed data positions: record << 32 | tick.
inline ULONGLONG PackPosition(LONG record, LONG tick) {
  return ULONGLONG(DWORD(record)) << 32 | DWORD(tick);
}
inline LONG RecordOf(ULONGLONG position) { return LONG(DWORD(position >> 32)); }
inline LONG TickOf(ULONGLONG position) { return LONG(DWORD(position)); }

// What a page info asks of its page data and source.
class PageInfoServices {
 public:
  virtual ~PageInfoServices() = default;
  // The record's length in ticks.
  virtual LONG RecordLength(LONG record) = 0;
  // Whether the page data has a reference page set.
  virtual bool HasReferencePage() = 0;
  // The rejection test of a sub-page starting at position; null when none can be made.
  virtual std::unique_ptr<SweepRejectionCheck> MakeCheck(const PageTriggerSettings &settings,
                                                         ULONGLONG start) = 0;
};

struct SubPageInfo {
  LONG record = 0;
  LONG triggerTick = 0;
  float triggerFraction = 0.0f;
  double tickPeriod = 0.0;
  double tickRate = 0.0;
  LONG ticksAfter = 0;
  ZEL::String name;
  SHORT rejected = kFalse;
  SHORT closed = kFalse;
  LONG endLimit = -1;
};

struct TriggerPosition {
  LONG tick = 0;
  float fraction = 0.0f;
  double period = 0.0;
};

class PageInfo {
 public:
  static constexpr int kWholePage = -1;

  PageInfo(const PageTriggerSettings &settings, PageInfoServices *services, ULONGLONG position,
           bool recording, const ZEL::String &name);
  virtual ~PageInfo();
  PageInfo(const PageInfo &) = delete;
  PageInfo &operator=(const PageInfo &) = delete;

  void AddSubPage(ULONGLONG trigger, float fraction, double tickPeriod, const ZEL::String &name);
  // Appends a sub-page as it is, without a rejection test (saved layouts).
  void AppendSubPage(const SubPageInfo &subPage) { m_subPages.push_back(subPage); }
  void ExtendLastSubPage(LONG ticks);
  // ticks -1 keeps the ticks after the trigger.
  void CloseLastSubPage(LONG ticks, LONG endLimit);
  void RemoveSubPage(int index);
  bool SubPageStartsInRecord(int index) const;
  void RecheckSubPages();

  TriggerPosition GetTriggerPosition(int index) const;
  double GetPreTriggerTime(bool onlyClosed) const;
  double GetPostTriggerTime(bool actual, bool onlyClosed) const;
  // Leaves before and after as they were for an index out of range.
  void GetSubPageExtent(int index, bool actual, bool onlyClosed, double *before,
                        double *after) const;
  LONG GetSubPageRecord(int index) const;
  // (start tick, record).
  void GetStartPosition(int index, LONG *startTick, LONG *record) const;
  LONG GetPreTriggerTicks(int index) const;
  LONG GetPostTriggerTicks(int index, bool actual) const;
  double GetMinTickPeriod() const;
  LONG GetPageLengthTicks(bool actual, bool onlyClosed) const;
  double GetTickPeriod(int index) const;
  ZEL::String GetSubPageName(int index) const;
  bool IsSubPageRejected(int index) const;
  int GetNumCompleteSubPages() const;
  int GetNumAcceptedSubPages() const;

  int NumSubPages() const { return int(m_subPages.size()); }
  const SubPageInfo &SubPage(int index) const { return m_subPages[size_t(index)]; }
  // For the owner's bookkeeping (names, rejection after a recheck).
  SubPageInfo &SubPage(int index) { return m_subPages[size_t(index)]; }
  const ZEL::String &Name() const { return m_name; }
  void SetName(const ZEL::String &name) { m_name = name; }
  ULONGLONG Position() const { return m_position; }
  // Moves the page (its records shift when pages before it go).
  void SetPosition(ULONGLONG position) { m_position = position; }
  // Empties the sub-page list (a filtered copy keeps only the sub-pages that match).
  void ClearSubPages() {
    m_check.reset();
    m_subPages.clear();
  }
  LONG OnlineRecord() const { return m_onlineRecord; }
  void SetOnlineRecord(LONG record) { m_onlineRecord = record; }
  // The page stops being the one recorded into: it has no online record any more.
  void EndRecording() { m_onlineRecord = -1; }
  bool IsRecording() const { return m_recording; }
  const PageTriggerSettings &Settings() const { return m_settings; }
  bool HasCheck() const { return m_check != nullptr; }
  // Caps the last sub-page's ticks after the trigger and drops its pending rejection test.
  void CapLastSubPage(LONG ticks) {
    if (!m_subPages.empty()) m_subPages.back().ticksAfter = ticks;
    m_check.reset();
  }

 private:
  bool Windowed() const { return HasTriggerWindow(m_settings.triggerSource); }
  // The sub-page an index names (-1 is sub-page 0 of a one-sub-page page); -1 for none.
  int Resolve(int index) const;
  bool IsWhole(int index) const { return index == kWholePage && m_subPages.size() != 1; }
  double ClampPre(double t) const;
  double ClampPost(double t) const;
  double CapExtent(double t) const;
  // The test of the last sub-page, made when there is none and one may be.
  bool EnsureCheck();
  std::unique_ptr<SweepRejectionCheck> CheckFor(int index) const;
  SweepPageExtent ExtentForCheck() const;

  std::vector<SubPageInfo> m_subPages;
  ZEL::String m_name;
  const PageTriggerSettings &m_settings;
  PageInfoServices *m_services;
  ULONGLONG m_position;
  LONG m_onlineRecord = -1;
  bool m_recording;
  std::unique_ptr<SweepRejectionCheck> m_check;
};

// A double of ticks as a tick count: NaN gives 0, the rest saturates to the 32-bit range.
LONG TicksOf(double v);

}  // namespace ZELData
