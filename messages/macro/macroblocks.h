// Macro blocks at playback: the termination conditions the document's handlers of block
// messages push with a block, those handlers' common steps, and play-by-name.
//
//   PlayOnce                   one pass;
//   RepeatNTermination         count passes; a count of 0 or less plays nothing;
//   RepeatSelectContinuation   one pass per record, each record selected in turn over all
//                              channels (vertical extents 32000.0 and -32000.0);
//   RepeatWhileSelectionInContinuation, RepeatWithinSelectionContinuation: passes while
//                              the selection the body moves stays in its records / inside
//                              the first selection; a break ends them at once.
//
// Threads: GUI thread only.
#pragma once

#include <compare>
#include <functional>
#include <memory>

#include "messages/macro/macrolibrary.h"
#include "messages/macro/macroplayer.h"
#include "messages/macro/macrorecorder.h"
#include "messages/selection/selectionobject.h"
#include "trevodoccore/autotrevodoc.h"

// The base of the conditions: a counted COM object with Continue answering true.
class MacroCondition : public IMacroBlockTerminationCondition {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }
  STDMETHODIMP Continue(DWORD state, VARIANT_BOOL *goOn) override;

  virtual ~MacroCondition() = default;

  // A new condition of class T with one reference.
  template <class T, class... A>
  static CComPtr<IMacroBlockTerminationCondition> Make(A &&...args) {
    CComPtr<IMacroBlockTerminationCondition> c;
    c.Attach(new T(std::forward<A>(args)...));
    c.p->AddRef();
    return c;
  }

 private:
  VEKObjectCount m_refs;
};

class PlayOnce : public MacroCondition {
 public:
  STDMETHODIMP Test(DWORD state, VARIANT_BOOL *again) override;
};

class RepeatNTermination : public MacroCondition {
 public:
  explicit RepeatNTermination(LONG count) : m_remaining(count) {}
  STDMETHODIMP Test(DWORD state, VARIANT_BOOL *again) override;
  LONG Remaining() const { return m_remaining; }

 private:
  LONG m_remaining;
};

// The base of the walkers over a document's data: the document, its selection, the record
// count, the walked data space, its record data and, for the page data space, its page-data
// face. ApplyRange makes start..end the document selection. The default constructor leaves
// every part empty for walkers that answer RecordCount, RecordLength and ApplyRange
// themselves. References on the parts are held until destruction.
class RepeatSelect : public MacroCondition {
 public:
  struct Position {
    LONG tick = 0;
    LONG record = 0;
  };
  static constexpr double kTop = 32000.0, kBottom = -32000.0;

  RepeatSelect() = default;
  // The document's selection (slot 65), the record data of the space (slot 66) and its
  // record count; the page-data face too for the page data space.
  RepeatSelect(IAutoTrevoDoc *document, const DataSpaceId &space);

  virtual LONG RecordCount();
  // The record's length in ticks (0 outside the data).
  virtual LONG RecordLength(LONG record);
  // start..end as the document selection in the data space, every display channel from
  // kTop to kBottom, no tag.
  virtual void ApplyRange(DWORD dataSpace);
  // A new automation Selection of start..end in the space, every display channel (slot 10)
  // with the full band and the tag, handed to the document's selection assignment (slot 7).
  void ApplyRange(const DataSpaceId &space, ULONGLONG tag);
  // The record data of the document selection's data space; without a document selection,
  // the document's own record data (slot 54).
  HRESULT GetSelectionRecordData(IRecordData **out);

  CComPtr<IAutoTrevoSelection> m_selection;
  CComPtr<IAutoTrevoDoc> m_document;
  LONG m_recordCount = 0;
  Position start, end;
  DataSpaceId m_dataSpace;
  CComPtr<IRecordData> m_recordData;
  CComPtr<IUnknown> m_pageData;  // the IZELPageData face
};

// "Repeat Select Each Block": each pass works on one whole record, first to last.
class RepeatSelectContinuation : public RepeatSelect {
 public:
  STDMETHODIMP Test(DWORD state, VARIANT_BOOL *again) override;
};

// What the selection continuations ask of the document: its selection as data-block
// positions (block index, offset; compared by block first, unsigned), the record of a
// block, the end of a block's record and single-point selections over all channels
// (vertical extents 32000.0 and -32000.0). The document side supplies it.
class SelectionWalk {
 public:
  struct Point {
    DWORD block = 0x7FFFFFFF, offset = 0x7FFFFFFF;
    auto operator<=>(const Point &) const = default;
  };
  virtual ~SelectionWalk() = default;
  // The selection's start and end; false when the selection is not valid.
  virtual bool Selection(Point *start, Point *end) = 0;
  virtual LONG RecordOfBlock(DWORD block) = 0;
  // The last block of the block's record and that block's length.
  virtual Point EndOfRecord(DWORD block) = 0;
  virtual void SelectPoint(const Point &at) = 0;
};

// The base of the two: a break or no walk answers false; otherwise the answer comes from
// the selection read now, and the end of the repeat places the selection.
class SelectionContinuation : public MacroCondition {
 public:
  using Point = SelectionWalk::Point;
  explicit SelectionContinuation(std::shared_ptr<SelectionWalk> walk) : m_walk(std::move(walk)) {}
  STDMETHODIMP Test(DWORD state, VARIANT_BOOL *again) override;
  STDMETHODIMP Continue(DWORD state, VARIANT_BOOL *goOn) override;

 protected:
  // first: before the first pass, when the reference state is taken.
  virtual bool Answer(bool first, bool valid, const Point &start, const Point &end) = 0;
  virtual void Finish() = 0;

  std::shared_ptr<SelectionWalk> m_walk;
};

// "Repeat While In Block": passes while the selection stays in the records it started in;
// at the end the selection is the end of the record it started in.
class RepeatWhileSelectionInContinuation : public SelectionContinuation {
 public:
  using SelectionContinuation::SelectionContinuation;

 protected:
  bool Answer(bool first, bool valid, const Point &start, const Point &end) override;
  void Finish() override;

 private:
  LONG m_startRecord = -1, m_endRecord = -1;
  Point m_recordEnd;
};

// "Repeat While In Selection": the selection starts as the start point of the first one and
// passes go on while it stays inside it; at the end the selection is its end point.
class RepeatWithinSelectionContinuation : public SelectionContinuation {
 public:
  using SelectionContinuation::SelectionContinuation;

 protected:
  bool Answer(bool first, bool valid, const Point &start, const Point &end) override;
  void Finish() override;

 private:
  Point m_start, m_end;
};

// The handler of a repeat block message (0x80040002): its block under a RepeatNTermination
// of its count. E_INVALIDARG for any other message.
HRESULT PushRepeatBlock(IMessage *message, IMacroPlayer *player);
// The common step of the select blocks (0x800C0026, 0x800C0024): an empty block gets one
// message of id 0, then the block is pushed under the condition.
HRESULT PushSelectBlock(IMessage *message, IMacroPlayer *player,
                        IMacroBlockTerminationCondition *condition);
// The message container face of a block, message or macro; null when it has none.
CComPtr<IMessageContainer> ContainerOf(IUnknown *object);
// An empty select block gets one message of id 0, so that its passes still run.
void FillEmptyBlock(IMessageContainer *block);

// Play macro by name (0x8001000F): false, and nothing played, for an unknown name, while
// recording, or for a macro that is already being played (it would nest without end).
// While a macro plays the named one is played inline once; otherwise beforePlay runs (the
// document's started event and file number) and the player plays it to the document.
bool PlayMacroByName(const MacroLibrary &library, const ZEL::String &name,
                     IMessageHandler *document, IMacroPlayer *player, IMacroRecorder *recorder,
                     const std::function<void()> &beforePlay = {});
