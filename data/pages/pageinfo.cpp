/*
 * Derives a page's extents, trigger positions and tick counts from its sub-pages and settings, and
 * decides which sub-pages are rejected. The geometry is worked out afresh from m_subPages on each
 * call, so a changed sub-page shows at once. AddSubPage, ExtendLastSubPage and CloseLastSubPage
 * work on the last sub-page in that order and share m_check, which is fed ticks as the sub-page
 * grows and gives its verdict at the close. RecheckSubPages repeats the verdicts later with a
 * separate check for each sub-page.
 */
#include "data/pages/pageinfo.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/base/saturate.h"

namespace ZELData {

// The callers here round first, with floor(x + 0.5) or ceil, so this step only has to deal with
// range and NaN.
LONG TicksOf(double v) { return qv::SaturatingCast<LONG>(v, 0); }

// The settings are held by reference and the services by plain pointer, so both must outlive the
// page. Null services are allowed and mean that no rejection check is made.
PageInfo::PageInfo(const PageTriggerSettings &settings, PageInfoServices *services,
                   ULONGLONG position, bool recording, const ZEL::String &name)
    : m_name(name),
      m_settings(settings),
      m_services(services),
      m_position(position),
      m_recording(recording) {
  if (recording) m_onlineRecord = RecordOf(position);
}

PageInfo::~PageInfo() = default;

// For an empty page, or one with several sub-pages, kWholePage gives -1. Callers that treat the
// whole page specially therefore test IsWhole as well.
int PageInfo::Resolve(int index) const {
  if (index == kWholePage && m_subPages.size() == 1) return 0;
  if (index < 0 || size_t(index) >= m_subPages.size()) return -1;
  return index;
}

double PageInfo::ClampPre(double t) const {
  return Windowed() && t > m_settings.preTrigger ? m_settings.preTrigger : t;
}

double PageInfo::ClampPost(double t) const {
  return Windowed() && t > m_settings.postTrigger ? m_settings.postTrigger : t;
}

// Needs at least one sub-page, since the smallest period is -1 without any; both callers return
// earlier in that case. At a finest period of 0.00001 s the cap is 5000 s.
double PageInfo::CapExtent(double t) const {
  const double pmin = GetMinTickPeriod();
  if (std::floor(t / pmin + 0.5) >= kMaxExtentTicks) return pmin * kMaxExtentTicks;
  return t;
}

double PageInfo::GetMinTickPeriod() const {
  if (m_subPages.empty()) return -1.0;
  double p = m_subPages.front().tickPeriod;
  for (const SubPageInfo &s : m_subPages) p = std::min(p, s.tickPeriod);
  return p;
}

double PageInfo::GetPreTriggerTime(bool onlyClosed) const {
  if (m_subPages.empty()) return 0.0;
  bool any = false;
  double best = 0.0;
  for (const SubPageInfo &s : m_subPages) {
    // The scan stops at the first open sub-page instead of skipping it. A lone sub-page counts
    // even while open, or a page being filled would have no extent.
    if (onlyClosed && m_subPages.size() > 1 && !s.closed) break;
    if (s.rejected) continue;
    const double t = ClampPre(s.triggerTick * s.tickPeriod);
    // The shortest time wins, so the extent covers only what every counted sub-page has: triggers
    // at 0.2 s and 0.3 s give 0.2 s.
    best = any ? std::min(best, t) : t;
    any = true;
  }
  // When nothing was counted, the first sub-page stands in, so a fully rejected page still has an
  // extent. GetPostTriggerTime uses the last one instead.
  if (!any) best = ClampPre(m_subPages.front().triggerTick * m_subPages.front().tickPeriod);
  return CapExtent(best);
}

double PageInfo::GetPostTriggerTime(bool actual, bool onlyClosed) const {
  // The configured time is answered even for a page with no sub-pages yet, so this test comes
  // before the empty one.
  if (!actual && Windowed()) return m_settings.postTrigger;
  if (m_subPages.empty()) return 0.0;
  bool any = false;
  double best = 0.0;
  for (const SubPageInfo &s : m_subPages) {
    if (onlyClosed && m_subPages.size() > 1 && !s.closed) break;
    if (s.rejected) continue;
    const double t = s.ticksAfter * s.tickPeriod;
    best = any ? std::min(best, t) : t;
    any = true;
  }
  if (!any) best = m_subPages.back().ticksAfter * m_subPages.back().tickPeriod;
  return CapExtent(best);
}

void PageInfo::GetSubPageExtent(int index, bool actual, bool onlyClosed, double *before,
                                double *after) const {
  // Asking for the actual extent turns the window off here, but the clamps below still hold the
  // result to the configured times.
  const bool window = !actual && Windowed();
  if (IsWhole(index)) {
    *before = window ? m_settings.preTrigger : GetPreTriggerTime(onlyClosed);
    *after = window ? m_settings.postTrigger : GetPostTriggerTime(true, onlyClosed);
    return;
  }
  const int i = Resolve(index);
  if (i < 0) return;
  if (window) {
    *before = m_settings.preTrigger;
    *after = m_settings.postTrigger;
    return;
  }
  const SubPageInfo &s = m_subPages[size_t(i)];
  *before = ClampPre(s.triggerTick * s.tickPeriod);
  *after = ClampPost(s.ticksAfter * s.tickPeriod);
}

// The whole page answers with its first sub-page's record, however many it has. With no such
// sub-page the online record is given, which is -1 when not recording.
LONG PageInfo::GetSubPageRecord(int index) const {
  if (index == kWholePage) index = 0;
  if (index < 0 || size_t(index) >= m_subPages.size()) return m_onlineRecord;
  return m_subPages[size_t(index)].record;
}

void PageInfo::GetStartPosition(int index, LONG *startTick, LONG *record) const {
  // A trigger at tick 150 with a window of 100 ticks starts at 50. With a window of 200 the ticks
  // before it are limited to 150, so the start is 0 and not before the record. A whole page of
  // several sub-pages starts at tick 0.
  const TriggerPosition t = GetTriggerPosition(index);
  *startTick = LONG(LONGLONG(t.tick) - GetPreTriggerTicks(index));
  const int i = Resolve(index);
  *record = i >= 0 ? m_subPages[size_t(i)].record : RecordOf(m_position);
}

LONG PageInfo::GetPreTriggerTicks(int index) const {
  double ticks = 0.0;
  double period = 0.0;
  if (IsWhole(index)) {
    if (m_subPages.empty()) return 0;
    period = GetMinTickPeriod();
    const double t = Windowed() ? m_settings.preTrigger : GetPreTriggerTime(false);
    ticks = std::floor(t / period + 0.5);
  } else if (const int i = Resolve(index); i >= 0) {
    ticks = m_subPages[size_t(i)].triggerTick;
    period = m_subPages[size_t(i)].tickPeriod;
  }
  // The sub-page's own period converts the window, as sub-pages may differ in tick period.
  if (Windowed() && period > 0.0)
    ticks = std::min(ticks, std::floor(m_settings.preTrigger / period + 0.5));
  return TicksOf(ticks);
}

LONG PageInfo::GetPostTriggerTicks(int index, bool actual) const {
  const int i = Resolve(index);
  // Only the actual count of an existing sub-page is read directly. Other requests go through the
  // page's time, in ticks of the finest period and rounded up.
  if (i >= 0 && actual && !IsWhole(index)) return m_subPages[size_t(i)].ticksAfter;
  return TicksOf(
      std::min(std::ceil(GetPostTriggerTime(actual, false) / GetMinTickPeriod()), kMaxTicks));
}

LONG PageInfo::GetPageLengthTicks(bool actual, bool onlyClosed) const {
  if (m_subPages.empty()) return 0;
  double before = 0.0, after = 0.0;
  GetSubPageExtent(kWholePage, actual, onlyClosed, &before, &after);
  // Rounding after adding avoids counting a partial tick twice: 10.4 and 20.3 ticks give 31, where
  // rounding each would give 32.
  return TicksOf(std::min(std::ceil((before + after) / GetMinTickPeriod()), kMaxTicks));
}

TriggerPosition PageInfo::GetTriggerPosition(int index) const {
  TriggerPosition r;
  if (IsWhole(index)) {
    // For the whole page the tick counts from the page's start, not from a record's. A trigger
    // 10.4 ticks in gives tick 10 and fraction 0.4; from half a tick up, the fraction is negative.
    const double pmin = GetMinTickPeriod();
    const double c = (Windowed() ? m_settings.preTrigger : GetPreTriggerTime(false)) / pmin;
    const double tick = std::floor(c + 0.5);
    r.tick = TicksOf(tick);
    r.fraction = float(c - tick);
    r.period = pmin;
  } else if (const int i = Resolve(index); i >= 0) {
    const SubPageInfo &s = m_subPages[size_t(i)];
    r.tick = s.triggerTick;
    r.fraction = s.triggerFraction;
    r.period = s.tickPeriod;
  }
  return r;
}

double PageInfo::GetTickPeriod(int index) const {
  const int i = Resolve(index);
  return i >= 0 ? m_subPages[size_t(i)].tickPeriod : -1.0;
}

ZEL::String PageInfo::GetSubPageName(int index) const {
  // Resolve is not used, so -1 gives the page's name even when there is just one sub-page.
  if (index < 0 || size_t(index) >= m_subPages.size()) return m_name;
  return m_subPages[size_t(index)].name;
}

bool PageInfo::IsSubPageRejected(int index) const {
  if (index < 0 || size_t(index) >= m_subPages.size()) return false;
  return m_subPages[size_t(index)].rejected != 0;
}

int PageInfo::GetNumCompleteSubPages() const {
  if (m_subPages.empty()) return 0;
  const int n = NumSubPages();
  // Looks at the last sub-page alone and takes the earlier ones as closed.
  return m_subPages.back().closed ? n : n - 1;
}

int PageInfo::GetNumAcceptedSubPages() const {
  return int(std::count_if(m_subPages.begin(), m_subPages.end(),
                           [](const SubPageInfo &s) { return !s.rejected; }));
}

bool PageInfo::SubPageStartsInRecord(int index) const {
  if (!m_services) return false;
  LONG start = 0, record = 0;
  GetStartPosition(index, &start, &record);
  return start < m_services->RecordLength(record);
}

std::unique_ptr<SweepRejectionCheck> PageInfo::CheckFor(int index) const {
  if (!m_services || !SubPageStartsInRecord(index)) return nullptr;
  LONG start = 0, record = 0;
  GetStartPosition(index, &start, &record);
  return m_services->MakeCheck(m_settings, PackPosition(record, start));
}

bool PageInfo::EnsureCheck() {
  if (m_check) return true;
  // A check is made for the last sub-page, and a failed attempt is tried again on the next call.
  // With a reference page set, only a page being recorded gets one here; RecheckSubPages has no
  // such limit.
  if (m_subPages.empty() || !m_services) return false;
  if (!m_recording && m_services->HasReferencePage()) return false;
  m_check = CheckFor(NumSubPages() - 1);
  return m_check != nullptr;
}

SweepPageExtent PageInfo::ExtentForCheck() const {
  SweepPageExtent e;
  e.smallestTickPeriod = GetMinTickPeriod();
  for (int i = 0; i < NumSubPages(); ++i) {
    // Added in 64 bits, since two LONG counts can exceed the range. Rejected sub-pages count too,
    // so the extent does not depend on earlier verdicts.
    const LONGLONG len = LONGLONG(GetPostTriggerTicks(i, true)) + GetPreTriggerTicks(i);
    e.longestTicks =
        LONG(std::clamp<LONGLONG>(std::max<LONGLONG>(e.longestTicks, len), 0, INT_MAX));
  }
  return e;
}

void PageInfo::AddSubPage(ULONGLONG trigger, float fraction, double tickPeriod,
                          const ZEL::String &name) {
  SubPageInfo s;
  s.record = RecordOf(trigger);
  s.triggerTick = TickOf(trigger);
  s.triggerFraction = fraction;
  s.tickPeriod = tickPeriod;
  s.tickRate = 1.0 / tickPeriod;
  s.name = name;
  m_subPages.push_back(s);
  // The old check belonged to the previous sub-page. It goes after the push, because EnsureCheck
  // builds the new one for whichever sub-page is last.
  m_check.reset();
  if (!EnsureCheck()) return;
  // The check begins at the sub-page's start, so the ticks before the trigger are fed before any
  // that ExtendLastSubPage adds.
  const LONG pre = GetPreTriggerTicks(NumSubPages() - 1);
  if (pre > 0) m_check->Feed(pre);
}

void PageInfo::ExtendLastSubPage(LONG ticks) {
  if (m_subPages.empty()) return;
  SubPageInfo &last = m_subPages.back();
  const double p = last.tickPeriod;
  if (Windowed())
    ticks = TicksOf(std::min<double>(
        ticks, std::min(std::floor(m_settings.postTrigger / p + 0.5), kMaxExtentTicks)));
  if (ticks < 0) return;
  const LONGLONG before = last.ticksAfter;
  last.ticksAfter = LONG(std::min<LONGLONG>(before + ticks, INT_MAX));
  if (!EnsureCheck()) return;
  // Saturated: below INT_MIN the feed is empty either way.
  const LONGLONG l = TicksOf(std::floor(std::min(m_settings.preTrigger, 0.0) / p + 0.5));
  // With a negative preTrigger the window opens after the trigger, and ticks before that are not
  // fed. For l = -10, growing from 4 to 24 ticks feeds 14 - 0 = 14, and from 14 to 24 feeds 14 - 4
  // = 10. With l = 0 all added ticks are fed.
  const LONGLONG feed = (last.ticksAfter + l) - std::max<LONGLONG>(0, before + l);
  if (feed > 0) m_check->Feed(LONG(std::min<LONGLONG>(feed, INT_MAX)));
}

void PageInfo::CloseLastSubPage(LONG ticks, LONG endLimit) {
  if (m_subPages.empty()) return;
  SubPageInfo &last = m_subPages.back();
  last.endLimit = endLimit;
  const int index = NumSubPages() - 1;
  const LONG pre = GetPreTriggerTicks(index);
  if (ticks != -1) {
    if (EnsureCheck()) {
      // Feeds only what the check has not seen: pre = 100, ticks = 400 and 350 seen leave 150.
      const LONGLONG missing = LONGLONG(pre) + ticks - m_check->Seen();
      if (missing > 0) m_check->Feed(LONG(std::min<LONGLONG>(missing, INT_MAX)));
    } else if (m_settings.rejection.rejectShortSweeps) {
      last.rejected = kTrue;
    }
    // Must be stored before the verdict, because ExtentForCheck and the full length below read it.
    last.ticksAfter = ticks;
  }
  if (m_check) {
    const LONGLONG full = LONGLONG(pre) + last.ticksAfter;
    // While recording, ticks still unseen are fed even when the caller passed -1 and the catch-up
    // above was skipped.
    if (m_recording) {
      const LONGLONG missing = full - m_check->Seen();
      if (missing > 0) m_check->Feed(LONG(std::min<LONGLONG>(missing, INT_MAX)));
    }
    m_check->SetSeen(LONG(std::clamp<LONGLONG>(full, 0, INT_MAX)));
    last.rejected = m_check->IsRejected(ExtentForCheck()) ? kTrue : kFalse;
    // Dropped so that the next sub-page cannot inherit this one's count.
    m_check.reset();
  }
  last.closed = kTrue;
}

void PageInfo::RemoveSubPage(int index) {
  if (index < 0 || size_t(index) >= m_subPages.size()) return;
  // The pending check belongs to the last sub-page, and this must be tested before the erase
  // changes which one that is.
  if (index == NumSubPages() - 1) m_check.reset();
  m_subPages.erase(m_subPages.begin() + index);
  // Without a window the later records move down by one: removing the middle of records 3, 4, 5
  // leaves 3, 4. This comes before the position is repacked, so a new first sub-page passes on its
  // shifted record.
  if (!Windowed())
    for (size_t i = size_t(index); i < m_subPages.size(); ++i) --m_subPages[i].record;
  if (index == 0 && !m_subPages.empty())
    m_position = PackPosition(m_subPages.front().record, m_subPages.front().triggerTick);
}

void PageInfo::RecheckSubPages() {
  // Taken once, before any verdict changes; new verdicts would not alter it, as it ignores the
  // rejected flags.
  const SweepPageExtent extent = ExtentForCheck();
  for (int i = 0; i < NumSubPages(); ++i) {
    std::unique_ptr<SweepRejectionCheck> check = CheckFor(i);
    // A sub-page for which no check can be made keeps its earlier verdict.
    if (!check) continue;
    const LONGLONG n =
        std::max<LONGLONG>(0, LONGLONG(GetPostTriggerTicks(i, true)) + GetPreTriggerTicks(i));
    check->Feed(LONG(std::min<LONGLONG>(n, INT_MAX)));
    // As when a sub-page closes, the verdict is over its real length.
    check->SetSeen(LONG(std::min<LONGLONG>(n, INT_MAX)));
    m_subPages[size_t(i)].rejected = check->IsRejected(extent) ? kTrue : kFalse;
  }
}

}  // namespace ZELData
