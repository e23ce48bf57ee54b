// The multiple add: one data pad row for each selection a walk finds (by time, comments,
// event markers or pages, or back-to-back periods), all of a run undone as one step.
//
// A run asks the document for its data pad, settings registrar, undo history, subject face
// and the pad's action maker at its start and holds them counted until it ends, so a pad made
// after the runner is used and none can dangle. Each run builds its own walk (through the
// walk maker), progress reporter and action. The room of a run is kMaxDataPadRows less the
// rows present; the walk and the progress count are bounded by it, and the first row the pad
// refuses ends the run. Stop in the progress dialog ends it after the current row. The rows
// added before a Stop or a refused row stay and form the run's one action.
//
// Results: S_OK when rows were added, S_FALSE when none, E_INVALIDARG for a period that is
// not finite or not above 0 (nothing added), another failure code otherwise; AddedCount gives
// the rows of the last run. Nothing throws.
//
// Threads: GUI thread only; the progress reporter pumps the thread's messages while a run goes.
#pragma once

#include <memory>

#include "controls/ui/progress.h"
#include "framework/documents/documentinterfaces.h"
#include "messages/selection/repeatselect.h"
#include "messages/selection/selectionobject.h"
#include "trevodoccore/autotrevodoc.h"
#include "utility/text/zelstring.h"

struct ISettingsRegistrar;

namespace Trevo {

// What a run asks of a walk. The first step and each next step put one selection into the
// document's selection and say whether they did.
class MultiAddWalk {
 public:
  virtual ~MultiAddWalk() = default;
  virtual bool HasData() = 0;
  virtual bool FirstStep() = 0;
  virtual bool NextStep() = 0;
  // The number of selections the walk expects (asked after the first step).
  virtual LONG ExpectedCount() = 0;
  // The walk steps whole records (page data).
  virtual bool StepsWholeRecords() = 0;
};

// Makes the walks of the runs; the default makes the document's walkers.
class MultiAddWalkMaker {
 public:
  virtual ~MultiAddWalkMaker() = default;
  // The walk over the intervals the record describes, at most room of them.
  virtual std::unique_ptr<MultiAddWalk> IntervalWalk(IAutoTrevoDoc *document,
                                                     const RepeatSelectData &record, LONG room);
  // The back-to-back walk of the record's selection period.
  virtual std::unique_ptr<MultiAddWalk> PeriodWalk(IAutoTrevoDoc *document,
                                                   const RepeatSelectData &record);
};

// The expected count of a period walk over [startTick, endTick) in steps of step ticks: the
// truncated quotient, plus one for a final shorter selection when partial is set. 0 for a
// step below 1.
LONG PeriodExpectedCount(LONGLONG startTick, LONGLONG endTick, LONGLONG step, bool partial);

// The position a request shows: a data position, a flag and the key of its data.
struct PositionShowRequest {
  ULONGLONG position = 0;
  LONG flag = 0;
  DataSpaceId key;
};

// Asks every view of the document and of its sub-documents, at every depth, to show the
// position (through its display face; views without one are passed over).
void ShowPositionInViews(IDocument *document, const PositionShowRequest &request);

// Rows flags of the two adds.
inline constexpr DWORD kIntervalRowFlags = 0xE0000000;
inline constexpr DWORD kPeriodRowFlags = 0x80000000;
// The event a refresh tells the document's observers.
inline constexpr DWORD kDataPadRefreshEvent = 0x80050007;

class MultipleAddToDataPad {
 public:
  // document: not owned; walks: the walk maker (null: the document's walkers).
  explicit MultipleAddToDataPad(IAutoTrevoDoc *document,
                                std::shared_ptr<MultiAddWalkMaker> walks = nullptr);
  virtual ~MultipleAddToDataPad();
  MultipleAddToDataPad(const MultipleAddToDataPad &) = delete;
  MultipleAddToDataPad &operator=(const MultipleAddToDataPad &) = delete;

  // Back-to-back selections of seconds; allowPartial: a final shorter selection is included.
  virtual HRESULT AddForPeriod(double seconds, LONG stepThrough, bool allowPartial);
  // The selections the record's way finds.
  virtual HRESULT AddForInterval(const RepeatSelectData &record);
  // A time-way record, then AddForInterval.
  virtual HRESULT AddForTimes(double selectSeconds, bool everyChecked, double everySeconds,
                              bool allowPartial, LONG stepThrough);
  // A comment-way record (both texts stored in lower case), then AddForInterval.
  virtual HRESULT AddAtComments(LONG channel, const ZEL::String &text, LONG select, double seconds,
                                LONG placement, const ZEL::String &nextText, LONG stepThrough);
  // Tells the document's observers (event kDataPadRefreshEvent, one u32 0) and has its views
  // show the start of the selection.
  virtual void Refresh();
  // The document's settings registrar (counted), or null.
  virtual CComPtr<ISettingsRegistrar> Registrar();

  // The rows the last run added.
  LONG AddedCount() const { return m_added; }
  // The progress reporter of the run going on (null between runs).
  class Progress;
  Progress *RunningProgress() const { return m_progress; }

 private:
  struct Faces;
  // The document's faces, asked at the start of a run.
  void Gather(Faces &faces);
  HRESULT Run(Faces &faces, MultiAddWalk &walk, bool found, LONG count, DWORD rowFlags);
  void Refresh(Faces &faces);

  IAutoTrevoDoc *m_document;
  std::shared_ptr<MultiAddWalkMaker> m_walks;
  LONG m_added = 0;
  Progress *m_progress = nullptr;
};

// The reporter of a run: its next-update time and step readable, and Stop as the dialog's
// button does it.
class MultipleAddToDataPad::Progress final : public ShowProgress {
 public:
  using ShowProgress::ShowProgress;
  DWORD NextUpdate() const { return NextCheckTick; }
  double StepPercent() const { return StepSize; }
  void Stop() { Cancelled = true; }
};

}  // namespace Trevo
