/*
 * Turns a repeated selection into data pad rows. The public adds fill in a RepeatSelectData or
 * take one, have the walk maker build a walk, and hand it to Run, which alternates between adding
 * a row for the current selection and stepping to the next. The interfaces gathered from the
 * document are shared by the steps of a run through Faces. Run also drives the progress dialog,
 * the periodic refresh and the undo action, so the order of its steps matters.
 */
#include "analysis/datapad/multipleadd.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/datapad/datapad.h"
#include "analysis/datapad/datapad_res.h"
#include "analysis/selection/onlinedataselector.h"
#include "analysis/selection/repeatwalkers.h"
#include "controls/ui/progress.h"
#include "data/recording/datainterfaces.h"
#include "data/settings/displayinterfaces.h"
#include "platform/base/wcrt.h"
#include "platform/kernel/systime.h"
#include "platform/vek/vek.h"
#include "platform/win/input.h"
#include "trevodoccore/executor.h"
#include "utility/text/resstring.h"

namespace Trevo {

// The faces a run holds, asked of the document at its start.
struct MultipleAddToDataPad::Faces {
  CComPtr<IUndoHistory> history;
  CComPtr<ISubject> subject;
  CComPtr<ISettingsRegistrar> registrar;
  CComPtr<IDataPad> pad;
  CComPtr<IDataPadActionMaker> maker;
};

namespace {

constexpr LONG kStopText = 10802;
// 1,048,576 rows. With 1,048,000 already in the pad, a run has room for 576.
constexpr LONG kRoomOfPad = 0x100000;

// The fallback is used when the resource lookup gives an empty text, so a caption or button is not
// left blank.
ZEL::String Text(UINT id, const char16_t *fallback) {
  ZEL::String text = ZEL::GetResString(nullptr, id, true);
  return text.IsEmpty() ? ZEL::String(fallback) : text;
}

// Loaded at the first call rather than at program start, then kept for later runs.
const ZEL::String &Caption() {
  static const ZEL::String caption = Text(IDS_DATAPAD_MULTIPLE_ADD, u"Multiple Add to Data Pad");
  return caption;
}

// Each step of the chain is checked, and a failure or a null document gives a null registrar.
CComPtr<ISettingsRegistrar> RegistrarOf(IAutoTrevoDoc *document) {
  CComPtr<ISettingsRegistrar> registrar;
  CComPtr<IUnknown> face;
  CComPtr<IChannelDisplaySettings2> display;
  if (document && SUCCEEDED(document->ChannelDisplaySettingsFace(&face.p)) && face &&
      SUCCEEDED(face->QueryInterface(IID_IChannelDisplaySettings2,
                                     reinterpret_cast<void **>(&display.p))) &&
      display)
    display->QuerySettingsRegistrar(&registrar.p);
  return registrar;
}

// The wait cursor from construction to destruction; then the cursor is set where it is, so
// that its shape follows the window under it.
class WaitCursor {
 public:
  WaitCursor() : m_old(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() {
    if (m_old) ::SetCursor(m_old);
    POINT at{};
    if (::GetCursorPos(&at)) ::SetCursorPos(at.x, at.y);
  }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;

 private:
  HCURSOR m_old;
};

// A private lower-case copy.
ZEL::String Lowered(const ZEL::String &text) {
  // CharLowerBuffW changes its buffer in place and takes a length, so it works on this copy and
  // the caller's text stays as it was. An empty text skips the call.
  std::u16string copy = text.ToStdWString();
  if (!copy.empty()) ::CharLowerBuffW(copy.data(), DWORD(copy.size()));
  return ZEL::String::FromStdWString(copy);
}

bool Found(VARIANT_BOOL found) { return found != VARIANT_FALSE; }

// A walker of the document as a run's walk.
template <class Walker>
class WalkOf : public MultiAddWalk {
 public:
  template <class... A>
  explicit WalkOf(A &&...arguments) : m_walk(std::forward<A>(arguments)...) {}
  bool HasData() override { return m_walk.HasData(); }
  // The argument is all that tells the walker a first step from a later one.
  bool FirstStep() override { return Step(0x80000000); }
  bool NextStep() override { return Step(0); }

 protected:
  bool Step(DWORD first) {
    VARIANT_BOOL found = VARIANT_FALSE;
    // A failed step and a step that found nothing both read as false, so either one ends the run
    // without an error code.
    return SUCCEEDED(m_walk.Step(first, &found)) && Found(found);
  }
  Walker m_walk;
};

class IntervalWalkOf final : public WalkOf<MultiAddInterval> {
 public:
  using WalkOf::WalkOf;
  LONG ExpectedCount() override { return m_walk.Size(); }
  bool StepsWholeRecords() override { return m_walk.FindUsing == 3; }
};

class PeriodWalkOf final : public WalkOf<RepeatSelectInterval> {
 public:
  using WalkOf::WalkOf;
  // Counts records when the walk steps whole records; otherwise both ends of the span are turned
  // into absolute ticks and divided by the step. With no data or a failed conversion it gives 0,
  // which Run accepts as an unknown count.
  LONG ExpectedCount() override {
    if (m_walk.StepsWholeRecords()) return m_walk.EndRecord() - m_walk.StartRecord();
    LONGLONG a = 0, b = 0;
    IRecordData *data = m_walk.m_recordData;
    if (!data || FAILED(data->PositionToAbsoluteTick(m_walk.SpanStart(), &a)) ||
        FAILED(data->PositionToAbsoluteTick(m_walk.SpanEnd(), &b)))
      return 0;
    return PeriodExpectedCount(a, b, m_walk.StepTicks(), m_walk.AllowPartial);
  }
  bool StepsWholeRecords() override { return m_walk.StepsWholeRecords(); }
};

// Goes through the document's own views first, then calls itself for each sub-document. Both loops
// end at the first Next that does not return S_OK, and a null document ends the descent.
void ShowInViews(IDocument *document, const PositionShowRequest &request) {
  if (!document) return;
  CComPtr<IEnumViews> views;
  if (SUCCEEDED(document->EnumViews(&views)) && views) {
    for (;;) {
      CComPtr<IDocView> view;
      ULONG fetched = 0;
      if (views->Next(1, &view.p, &fetched) != S_OK) break;
      CComPtr<IDataDisplay> display;
      if (view &&
          SUCCEEDED(
              view->QueryInterface(IID_IDataDisplay, reinterpret_cast<void **>(&display.p))) &&
          display) {
        const DataKindRecord key{request.key.id, request.key.word};
        display->ShowPosition(request.position, &key, request.flag);
      }
    }
  }
  CComPtr<IEnumDocuments> children;
  if (SUCCEEDED(document->EnumDocuments(&children)) && children) {
    for (;;) {
      CComPtr<IDocument> child;
      ULONG fetched = 0;
      if (children->Next(1, &child.p, &fetched) != S_OK) break;
      const PositionShowRequest copy = request;
      ShowInViews(child, copy);
    }
  }
}

}  // namespace

std::unique_ptr<MultiAddWalk> MultiAddWalkMaker::IntervalWalk(IAutoTrevoDoc *document,
                                                              const RepeatSelectData &record,
                                                              LONG room) {
  return std::make_unique<IntervalWalkOf>(document, record, room);
}

std::unique_ptr<MultiAddWalk> MultiAddWalkMaker::PeriodWalk(IAutoTrevoDoc *document,
                                                            const RepeatSelectData &record) {
  return std::make_unique<PeriodWalkOf>(document, record);
}

// For ticks 0 to 1050 in steps of 100 the quotient is 10, and the remaining 50 ticks make it 11
// when partial is set. The sum is done in 64 bits and clamped, so a very long span cannot wrap
// when it is narrowed to LONG. The check on step also guards the division.
LONG PeriodExpectedCount(LONGLONG startTick, LONGLONG endTick, LONGLONG step, bool partial) {
  if (step < 1) return 0;
  const LONGLONG span = endTick - startTick;
  LONGLONG count = span / step;
  if (partial && span % step != 0) ++count;
  return LONG(std::clamp<LONGLONG>(count, -0x7FFFFFFF, 0x7FFFFFFF));
}

void ShowPositionInViews(IDocument *document, const PositionShowRequest &request) {
  ShowInViews(document, request);
}

// A null walk maker is replaced here, so the adds use m_walks without testing it.
MultipleAddToDataPad::MultipleAddToDataPad(IAutoTrevoDoc *document,
                                           std::shared_ptr<MultiAddWalkMaker> walks)
    : m_document(document),
      m_walks(walks ? std::move(walks) : std::make_shared<MultiAddWalkMaker>()) {}

MultipleAddToDataPad::~MultipleAddToDataPad() = default;

CComPtr<ISettingsRegistrar> MultipleAddToDataPad::Registrar() { return RegistrarOf(m_document); }

// A face the document does not offer stays null. The adds insist on the pad alone; history, maker
// and subject are tested where they are used, so a run can go on without undo or notification.
void MultipleAddToDataPad::Gather(Faces &faces) {
  m_document->QueryInterface(IID_IUndoHistory, reinterpret_cast<void **>(&faces.history.p));
  m_document->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&faces.subject.p));
  faces.registrar = RegistrarOf(m_document);
  CComPtr<IUnknown> component;
  if (FAILED(m_document->GetDataPad(&component.p)) || !component) return;
  component->QueryInterface(IID_IDataPad, reinterpret_cast<void **>(&faces.pad.p));
  component->QueryInterface(IID_IDataPadActionMaker, reinterpret_cast<void **>(&faces.maker.p));
}

HRESULT MultipleAddToDataPad::AddForInterval(const RepeatSelectData &record) {
  // Reset before any check, so AddedCount gives 0 after an early return and not the count of the
  // run before.
  m_added = 0;
  return qv::ComBoundary([&]() -> HRESULT {
    Faces faces;
    if (!m_document) return E_FAIL;
    Gather(faces);
    if (!faces.pad) return E_NOINTERFACE;
    DWORD rows[1] = {};
    faces.pad->GetRowCount(0, 0, rows);
    // The row count is capped before the subtraction, so a pad already over the limit gives a room
    // of 0 and not a negative one. The interval walk takes the room when it is made, so it is
    // worked out first.
    const LONG room = kRoomOfPad - LONG(std::min<DWORD>(rows[0], kRoomOfPad));
    std::unique_ptr<MultiAddWalk> walk = m_walks->IntervalWalk(m_document, record, room);
    if (!walk) return E_FAIL;
    WaitCursor cursor;
    // The first step comes before ExpectedCount, as the walk's contract asks, and its result tells
    // Run whether a selection is already in place.
    const bool found = walk->FirstStep();
    const LONG count = walk->ExpectedCount();
    const HRESULT hr = Run(faces, *walk, found, std::min(room, count), kIntervalRowFlags);
    // Ends the walk while the wait cursor is still shown. Left to the end of the scope, the
    // cursor, declared later, would go first.
    walk.reset();
    return hr;
  });
}

HRESULT MultipleAddToDataPad::AddForPeriod(double seconds, LONG stepThrough, bool allowPartial) {
  m_added = 0;
  // Written as a negated comparison after the finite test, so NaN, infinities, zero and negative
  // periods are all turned away before the document is touched.
  if (!std::isfinite(seconds) || !(seconds > 0)) return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    Faces faces;
    if (!m_document) return E_FAIL;
    Gather(faces);
    if (!faces.pad) return E_NOINTERFACE;
    RepeatSelectData record;
    record.SelectionPeriod = {seconds, RepeatSelectNaN()};
    record.StepThrough = stepThrough;
    record.AllowPartial = allowPartial;
    std::unique_ptr<MultiAddWalk> walk = m_walks->PeriodWalk(m_document, record);
    if (!walk) return E_FAIL;
    WaitCursor cursor;
    // The walk is stepped only if it has data. Without data or a first selection the count stays 0
    // and Run returns S_FALSE before opening a progress dialog.
    const bool found = walk->HasData() && walk->FirstStep();
    DWORD rows[1] = {};
    faces.pad->GetRowCount(0, 0, rows);
    const LONG room = kRoomOfPad - LONG(std::min<DWORD>(rows[0], kRoomOfPad));
    const LONG count = found ? walk->ExpectedCount() : 0;
    const HRESULT hr = Run(faces, *walk, found, std::min(room, count), kPeriodRowFlags);
    walk.reset();
    return hr;
  });
}

// Only the fields of the time way are filled in; FindUsing 0 selects it, and the rest of the
// record keeps its defaults. The result and AddedCount are those of AddForInterval.
HRESULT MultipleAddToDataPad::AddForTimes(double selectSeconds, bool everyChecked,
                                          double everySeconds, bool allowPartial,
                                          LONG stepThrough) {
  RepeatSelectData record;
  record.FindUsing = 0;
  record.SelectTime = MultiAddCondition(selectSeconds, 2, 0, ZEL::String());
  record.EveryChecked = everyChecked;
  record.EveryTime = MultiAddCondition(everySeconds, 2, 0, ZEL::String());
  record.AllowPartial = allowPartial;
  record.StepThrough = stepThrough;
  return AddForInterval(record);
}

HRESULT MultipleAddToDataPad::AddAtComments(LONG channel, const ZEL::String &text, LONG select,
                                            double seconds, LONG placement,
                                            const ZEL::String &nextText, LONG stepThrough) {
  RepeatSelectData record;
  // FindUsing 1 selects the comment way. Both search texts are lowered into private copies, so the
  // caller's strings keep their case.
  record.FindUsing = 1;
  record.CommentChannel = channel;
  record.CommentText = Lowered(text);
  record.CommentSelect = select;
  record.CommentForTime = MultiAddCondition(seconds, 2, 0, ZEL::String());
  record.CommentPlacement = placement;
  record.NextCommentText = Lowered(nextText);
  record.StepThrough = stepThrough;
  return AddForInterval(record);
}

// Expects the first selection to be made already: each turn adds a row for the selection in place
// and only then steps. The loop ends when the walk finds nothing more, the pad refuses a row, or
// the progress reporter asks for a stop. Count only scales the progress; it does not end the loop.
HRESULT MultipleAddToDataPad::Run(Faces &faces, MultiAddWalk &walk, bool found, LONG count,
                                  DWORD rowFlags) {
  if (!found) return S_FALSE;
  CComPtr<IAction> action;
  // Made before the first row and executed after the last, so that one action covers the run.
  // Without a history or a maker the rows are still added, but no action is recorded.
  if (faces.history && faces.maker) faces.maker->MakeAction(nullptr, 0, &action.p);
  Progress progress(Text(kStopText, u"Stop"), count, Caption(), ZEL::String());
  m_progress = &progress;
  // The share of one row in percent: 40 expected rows give 2.5 each. A count of 0 or less would
  // break the division, so one row then counts as the whole.
  const double step = count > 0 ? 100.0 / count : 100.0;
  double position = 0;
  DWORD lastRefresh = ::GetTickCount();
  HRESULT refused = S_OK;
  do {
    const HRESULT hr = faces.pad->AddRow(rowFlags, 0);
    // Anything but S_OK counts as a refusal, success codes such as S_FALSE included. The code is
    // kept for the result, and the rows before it stay.
    if (hr != S_OK) {
      refused = hr;
      break;
    }
    ++m_added;
    // The walk steps before Stop is looked at, so after a Stop the document may hold a selection
    // that has no row.
    found = walk.NextStep();
    const DWORD now = ::GetTickCount();
    // At most about one refresh a second. The unsigned difference stays right when the tick count
    // wraps: from 0xFFFFFF00 to 0x00000300 is 1024 ms.
    if (DWORD(now - lastRefresh) > 1000) {
      Refresh(faces);
      lastRefresh = now;
    }
    if (progress.IsCancelled()) break;
    position += step;
    // The signed difference tells whether the update time has passed, across a wrap too. Update is
    // called only then, and a true result ends the run like a Stop.
    if (LONG(::GetTickCount() - progress.NextUpdate()) > 0 && progress.Update(position)) break;
  } while (found);
  // Shows the rows added since the last timed refresh, however the loop ended.
  Refresh(faces);
  if (!progress.IsCancelled() && LONG(::GetTickCount() - progress.NextUpdate()) > 0)
    progress.Update(100);
  // Also after a Stop or a refused row: the rows of the run are one step.
  if (faces.history && action) faces.history->Execute(action);
  // The reporter is a local of this call, so the pointer that RunningProgress hands out is cleared
  // before it goes.
  m_progress = nullptr;
  // Added rows outweigh a refusal: five rows and then an error still give S_OK. The error code
  // comes back only when the very first row was refused.
  if (m_added > 0) return S_OK;
  return FAILED(refused) ? refused : S_FALSE;
}

// Outside a run only the subject is needed, so the other faces are left null. A null document
// passes through, and the overload returns without showing anything.
void MultipleAddToDataPad::Refresh() {
  Faces faces;
  if (m_document)
    m_document->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&faces.subject.p));
  qv::ComBoundary([&] {
    Refresh(faces);
    return S_OK;
  });
}

// Observers are told first, and even when there is no selection; the views are asked only once a
// range could be read.
void MultipleAddToDataPad::Refresh(Faces &faces) {
  if (faces.subject) {
    DWORD argument = 0;
    faces.subject->Notify(kDataPadRefreshEvent, &argument);
  }
  CComPtr<IAutoTrevoSelection> selection;
  if (!m_document || FAILED(m_document->GetSelection(&selection.p)) || !selection) return;
  TickPosition start, end;
  if (selection->GetRange(&start, &end) != S_OK) return;
  PositionShowRequest request;
  selection->GetDataSpace(&request.key);
  // Only the start is shown; the end is read because GetRange gives both. If the document face is
  // missing, ShowPositionInViews gets null and does nothing.
  request.position = PackPosition(start.block, start.offset);
  CComPtr<IDocument> document;
  m_document->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&document.p));
  ShowPositionInViews(document, request);
}

}  // namespace Trevo
