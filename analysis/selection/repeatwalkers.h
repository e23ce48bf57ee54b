// The walkers that make a document select one interval after another: RepeatSelectInterval
// steps through a span in fixed periods, MultiAddInterval steps through the intervals found
// by time, comments, event markers or pages. Both are macro-block termination conditions
// (Test before each pass) and are driven directly by the data pad's multiple add through
// Step and the span queries.
//
// Positions are data positions, record << 32 | tick. The final-selection flag
// (RepeatSelectData::AllowPartial) is read the same way by both: set, a last interval shorter
// than the others is selected too; clear, it is left out.
//
// Threads: GUI thread only. Ownership: a walker holds references on the document, its
// selection, the record data and the saved selection until it is destroyed.
#pragma once

#include <vector>

#include "framework/vekids.h"
#include "messages/macro/macroblocks.h"
#include "messages/selection/repeatselect.h"

namespace Trevo {

// The most intervals a macro's multiple add walks.
inline constexpr LONG kMultiAddLimit = 0x100000;
// How long the comment and marker counts may take, in milliseconds.
inline constexpr DWORD kCountBudgetMs = 2000;

inline ULONGLONG PackPosition(LONG record, LONG tick) {
  return ULONGLONG(DWORD(record)) << 32 | DWORD(tick);
}
inline LONG RecordHalf(ULONGLONG p) { return LONG(DWORD(p >> 32)); }
inline LONG TickHalf(ULONGLONG p) { return LONG(DWORD(p)); }
inline constexpr ULONGLONG kNoDataPosition = 0x7FFFFFFF7FFFFFFFull;

}  // namespace Trevo

class RepeatSelectInterval : public RepeatSelect, public RepeatSelectData {
 public:
  RepeatSelectInterval(IAutoTrevoDoc *document, const RepeatSelectData &settings);

  STDMETHODIMP Test(DWORD state, VARIANT_BOOL *again) override;
  // first: 0x80000000 on the first call, 0 after; found -1 when an interval was selected.
  HRESULT Step(DWORD first, VARIANT_BOOL *found);

  bool HasData() const { return m_recordCount > 0; }
  ULONGLONG SpanStart() const { return m_spanStart; }
  ULONGLONG SpanEnd() const { return m_spanEnd; }
  LONG StartRecord() const { return Trevo::RecordHalf(m_spanStart); }
  LONG EndRecord() const { return Trevo::RecordHalf(m_spanEnd); }
  // Whole-record steps: the walked data is the page data.
  bool StepsWholeRecords() const { return m_dataSpace.id == VEKIds::DataSpacePages; }
  // The step worked out in the record where the current interval starts.
  LONGLONG StepTicks() { return ComputeStepLength(); }

  LONGLONG ComputeStepLength();
  // Selects the next interval; false at the end (step through 2 restores the saved selection).
  bool NextStep();

 private:
  bool Stop();

  ULONGLONG m_spanStart = Trevo::kNoDataPosition, m_spanEnd = Trevo::kNoDataPosition;
  LONGLONG m_stepLength = 1;
  CComPtr<IAutoTrevoSelection> m_saved;
  bool m_restored = false;
};

class MultiAddInterval : public RepeatSelect, public RepeatSelectData {
 public:
  // limit: the most intervals wanted (the macro's walk passes kMultiAddLimit, the data pad
  // its room).
  MultiAddInterval(IAutoTrevoDoc *document, const RepeatSelectData &settings, LONG limit);

  STDMETHODIMP Test(DWORD state, VARIANT_BOOL *again) override;
  HRESULT Step(DWORD first, VARIANT_BOOL *found);

  // The interval of duration seconds after (0), around (1) or before (2) the anchor, inside
  // its record; both ends kNoDataPosition for another direction.
  void IntervalAround(ULONGLONG anchor, double duration, LONG direction, ULONGLONG *from,
                      ULONGLONG *to);

  bool HasData() const { return m_recordCount > 0; }
  ULONGLONG SpanStart() const { return m_spanStart; }
  ULONGLONG SpanEnd() const { return m_spanEnd; }
  LONG Size() const { return m_size; }
  // The listed intervals (time and pages).
  const std::vector<ULONGLONG> &Starts() const { return m_starts; }
  const std::vector<ULONGLONG> &Ends() const { return m_ends; }
  const std::vector<DataSpaceId> &Spaces() const { return m_spaces; }

  // The tag of page selections: the page display space's base id, words 0 and 1.
  static ULONGLONG PageTag();

 private:
  LONG ListTimes(LONG limit);
  LONG ListPages(LONG limit);
  LONG Count(bool markers, LONG limit);
  bool CommentStep();
  bool MarkerStep();
  void Apply(ULONGLONG from, ULONGLONG to, const DataSpaceId &space, ULONGLONG tag);
  ULONGLONG PastPosition(ULONGLONG at, IRecordData *data) const;
  bool Finish();

  CComPtr<IAutoTrevoSelection> m_saved;
  ULONGLONG m_spanStart = Trevo::kNoDataPosition, m_spanEnd = Trevo::kNoDataPosition;
  ULONGLONG m_cursor = Trevo::kNoDataPosition;
  LONG m_size = 0;
  LONG m_index = 0;
  std::vector<ULONGLONG> m_starts, m_ends;
  std::vector<DataSpaceId> m_spaces;
  bool m_restored = false;
};
