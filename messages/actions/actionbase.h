// What the undoable actions share: their type ids, the document events they raise and the
// face of the document they work on (its event sink, its data object's action face, its
// recording data and its selection), the data locks and the selection bracket, and
// Trevo::DocActionBase, the base of the append and sampling actions.
//
// An action holds its document and the document's services as plain pointers without a
// reference: the document owns the undo history, which owns the actions. Threads: GUI thread.
#pragma once

#include "data/recording/recordlist.h"
#include "data/recording/trevomemdata.h"
#include "framework/vekids.h"
#include "messages/messagebases.h"
#include "messages/selection/selectionobject.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/executor.h"
#include "utility/text/formatstream.h"
#include "utility/text/zelstring.h"

namespace Actions {

// The id space of the action type ids: (space << 16) + n, the space asked once per class.
inline constexpr GUID GUID_ActionTypeSpace = qv::MakeGuid("{41E725D4-917C-4ED4-93E7-84481BAFC360}");
template <WORD N>
DWORD TypeId() {
  return VEKDynamicId<GUID_ActionTypeSpace, N>();
}

// Document+N.
template <WORD N>
DWORD DocEvent() {
  return VEKDynamicId<GUID_VEKDocumentSpace, N>();
}

// The sampling-failure event: {4EC14960-...}+1 with a 32-bit 0.
inline DWORD SamplingFailedEvent() { return VEKDynamicId<GUID_VEKSpace4EC14960, 1>(); }

// Event records: packed on 4-byte boundaries, the id first. Those of Document+9, +11 and +13
// to +16 are the builders' of messages/messagebases.h.
#pragma pack(push, 4)
struct PasteEventRecord {  // Document+17, +18
  DWORD id;
  ULONGLONG position;
  DWORD count;
};
struct ChannelEventRecord {  // Document+19 to +22
  DWORD id;
  DWORD channel;
};
struct CommentsEventRecord {  // Document+10
  DWORD id;
  DWORD count;
  ITrevoComment *const *comments;
  DWORD mode;
};
struct CommentMoveEventRecord {  // Document+35
  DWORD id;
  ITrevoComment *comment;
  ULONGLONG from;
  ULONGLONG to;
  DWORD mode;
};
struct ValueEventRecord {  // one 32-bit argument
  DWORD id;
  DWORD value;
};
#pragma pack(pop)
static_assert(offsetof(CommentsEventRecord, comments) == 8 &&
              offsetof(CommentsEventRecord, mode) == 16);

// Event modes of the comment events.
inline constexpr DWORD kModeFirstDo = 0;
inline constexpr DWORD kModeUndo = 1;
inline constexpr DWORD kModeRedo = 2;

inline constexpr ULONGLONG kUnsetPosition = 0x7FFFFFFF7FFFFFFFull;
constexpr DWORD RecordOf(ULONGLONG position) { return DWORD(position >> 32); }
constexpr DWORD TickOf(ULONGLONG position) { return DWORD(position); }
constexpr ULONGLONG Position(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }

// A face of the document kept without a reference (the document outlives its actions); null
// when the object lacks it.
template <class T>
T *UncountedFace(IUnknown *object, REFIID iid) {
  if (!object) return nullptr;
  T *face = nullptr;
  if (FAILED(object->QueryInterface(iid, reinterpret_cast<void **>(&face))) || !face)
    return nullptr;
  face->Release();
  return face;
}

// The document as the actions see it. Each face is asked once, at construction, and kept
// without a reference; a face the document lacks is null and its calls do nothing.
class ActionDocument {
 public:
  explicit ActionDocument(IAutoTrevoDoc *document);

  IAutoTrevoDoc *Document() const { return m_document; }
  ISubject *Sink() const { return m_sink; }
  ZELData::TrevoMemData *Data() const { return m_data; }
  IRecordData *RecordData() const;

  // Passes an event record to the sink (its id, a pointer to the record).
  template <class R>
  void Fire(R &record) const {
    if (m_sink) m_sink->Notify(record.id, &record);
  }
  // Document+1 through the data object's action face.
  void SendPreEditMessage() const;
  void ClearSelectionHistory() const;
  // The document's selection object (counted); null without one.
  CComPtr<IAutoTrevoSelection> Selection() const;
  // A copy of the document's selection; null without one.
  CComPtr<IAutoTrevoSelection> CloneSelection() const;
  // Clears the document selection (slot 88 with none).
  void ClearSelection() const;
  // Sets the document selection from a saved copy (slot 7).
  void RestoreSelection(IAutoTrevoSelection *saved) const;
  // The time text of a data position (block form, flags 0x10000000, mode 2); empty for none.
  ZEL::String TimeText(ULONGLONG position) const;

 private:
  IAutoTrevoDoc *m_document;
  ISubject *m_sink = nullptr;
  IDocDataActions *m_face = nullptr;
  ZELData::TrevoMemData *m_data = nullptr;
};

// The data lock, then the record-list lock; both left in the same order.
class DataLock {
 public:
  explicit DataLock(ZELData::TrevoMemData *data) : m_data(data) {
    if (m_data) {
      m_data->LockData();
      m_data->LockRecords();
    }
  }
  ~DataLock() {
    if (m_data) m_data->UnlockData();
  }
  DataLock(const DataLock &) = delete;
  DataLock &operator=(const DataLock &) = delete;

 private:
  ZELData::TrevoMemData *m_data;
};

// The document selection's update bracket: begun at construction, ended without
// notification when it goes, whichever way the caller leaves.
class SelectionBracket {
 public:
  explicit SelectionBracket(const ActionDocument &document);
  ~SelectionBracket();
  SelectionBracket(const SelectionBracket &) = delete;
  SelectionBracket &operator=(const SelectionBracket &) = delete;

 private:
  CComPtr<IAutoTrevoSelection> m_selection;
};

// The data's operations that the actions name but the recording data has no member for.
// The data's RecalcDependentChannels over [start, end] (data positions); nothing without data.
void RecalcDependentChannels(ZELData::TrevoMemData *data, ULONGLONG start, ULONGLONG end);
// Recalculates the channels that depend on count channels from first and tells observers.
void ChannelDataChanged(ZELData::TrevoMemData *data, DWORD first, DWORD count, DWORD flags,
                        ULONGLONG start, ULONGLONG end);
// The disk buffer's checkpoint after a change (nothing when the data keeps no disk buffer).
void LogFullMap(ZELData::TrevoMemData *data);

// A string resource of the actions, loaded once per id (GUI thread).
const ZEL::String &ActionText(UINT id);
// Writes an action's type id; E_POINTER for no out.
HRESULT GiveTypeId(LONG *out, DWORD id);
// A narrow literal as wide text.
ZEL::String WideText(const char *text);

// format with %1.. replaced by the arguments in order (numbers in decimal, no grouping).
class Formatter {
 public:
  explicit Formatter(const ZEL::String &format) : m_stream(format) {}
  Formatter &operator<<(const ZEL::String &text) {
    m_stream << text;
    return *this;
  }
  Formatter &operator<<(LONG value) {
    m_stream << value;
    return *this;
  }
  ZEL::String str() { return m_stream.str(); }

 private:
  ZEL::OFormatStringStream m_stream;
};

}  // namespace Actions

namespace Trevo {

// The base of the append and sampling actions: the document, its event sink and its sampling
// controller, all without a reference.
class DocActionBase : public Action {
 protected:
  explicit DocActionBase(IAutoTrevoDoc *document);
  ~DocActionBase() override = default;

  Actions::ActionDocument m_doc;
  IUnknown *m_device = nullptr;
};

}  // namespace Trevo
