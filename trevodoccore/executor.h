// Undoable actions and the document's undo history. An action does, undoes, names and
// describes itself; the history (Executor) runs it, keeps it in a ring of 50 places and runs
// it backwards and forwards on Undo and Redo.
//
// Executor is a base of the core document: its owner supplies IUnknown and the four hooks
// after IUndoHistory's operations. Failures of actions reach the owner through
// OnAfterAction and the user through the "Action Failed" box (not for the quiet codes
// 0xA004820F, E_ABORT and 0xA0048211, nor without a text). Nothing here throws except
// PrepareForFirstAction's own exceptions, which leave Execute to its caller.
//
// Threads: GUI thread only; re-entry is governed by the depth alone.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "framework/documents/documentinterfaces.h"
#include "platform/com/atlbase.h"
#include "platform/com/oaidl.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

QV_DEFINE_IID(IAction, "{376B4750-F226-11D2-B84E-008048C36FE8}");
struct IAction : IUnknown {
  STDMETHOD(Do)(VARIANT_BOOL *modified) PURE;
  STDMETHOD(Undo)(VARIANT_BOOL *modified) PURE;
  STDMETHOD(GetName)(IZELString **name) PURE;
  STDMETHOD(GetDescription)(IZELString **text) PURE;
  STDMETHOD(GetFlags)(LONG *flags) PURE;
  STDMETHOD(GetTypeId)(LONG *id) PURE;
};

struct IUndoHistory : IUnknown {
  STDMETHOD(Execute)(IAction *action) PURE;
  STDMETHOD(Undo)() PURE;
  STDMETHOD(Redo)() PURE;
  STDMETHOD(CanUndo)(VARIANT_BOOL *can) PURE;
  STDMETHOD(CanRedo)(VARIANT_BOOL *can) PURE;
  STDMETHOD(Clear)(VARIANT_BOOL truncated) PURE;
  STDMETHOD(GetUndoText)(IZELString **text) PURE;
  STDMETHOD(GetRedoText)(IZELString **text) PURE;
  STDMETHOD(SetPreparePending)(VARIANT_BOOL pending) PURE;
  STDMETHOD(GetUndoAction)(IAction **action) PURE;
  STDMETHOD(GetRedoAction)(IAction **action) PURE;
};

QV_DEFINE_IID(IActionExtraStateContainer, "{6237561D-577E-4176-B0E4-BBDB24D6ABE4}");
struct IActionExtraStateContainer : IUnknown {
  STDMETHOD(AddExtraState)(IUnknown *object, LONG *index) PURE;
  STDMETHOD(GetExtraState)(ULONG index, IUnknown **object) PURE;
  STDMETHOD(SetExtraState)(ULONG index, IUnknown *object) PURE;
};

QV_DEFINE_IID(IActionStateListener, "{08DCE99B-47DA-446E-9C36-5BB3AC062A10}");
struct IActionStateListener : IUnknown {
  STDMETHOD(OnActionReleased)(DWORD reserved, IAction *action) PURE;
};

// The base of every concrete action: counted from 0, deleted when the count falls to 0.
class Action : public IAction, public IActionExtraStateContainer {
 public:
  Action() = default;
  Action(const Action &) = delete;
  Action &operator=(const Action &) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Do(VARIANT_BOOL *modified) override;
  STDMETHODIMP Undo(VARIANT_BOOL *modified) override;
  STDMETHODIMP GetName(IZELString **name) override;
  STDMETHODIMP GetDescription(IZELString **text) override;
  STDMETHODIMP GetFlags(LONG *flags) override;

  STDMETHODIMP AddExtraState(IUnknown *object, LONG *index) override;
  STDMETHODIMP GetExtraState(ULONG index, IUnknown **object) override;
  STDMETHODIMP SetExtraState(ULONG index, IUnknown *object) override;

 protected:
  // Tells each extra-state listener that the action goes, then releases them.
  friend struct qv::DeleteAtZero<0>;
  virtual ~Action();
  // True on success; sets modified when the document changed. May throw XZEL.
  virtual bool DoImpl(bool &modified) = 0;
  virtual bool UndoImpl(bool &modified) = 0;
  virtual ZEL::String DescriptionImpl() { return NameImpl(); }
  virtual LONG FlagsImpl() = 0;
  virtual ZEL::String NameImpl() = 0;

 private:
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
  std::vector<IUnknown *> m_extra;
};

// The undo history.
class Executor : public IUndoHistory {
 public:
  static constexpr LONG kCapacity = 50;

  Executor();
  virtual ~Executor();
  Executor(const Executor &) = delete;
  Executor &operator=(const Executor &) = delete;

  STDMETHODIMP Execute(IAction *action) override;
  STDMETHODIMP Undo() override;
  STDMETHODIMP Redo() override;
  STDMETHODIMP CanUndo(VARIANT_BOOL *can) override;
  STDMETHODIMP CanRedo(VARIANT_BOOL *can) override;
  STDMETHODIMP Clear(VARIANT_BOOL truncated) override;
  STDMETHODIMP GetUndoText(IZELString **text) override;
  STDMETHODIMP GetRedoText(IZELString **text) override;
  STDMETHODIMP SetPreparePending(VARIANT_BOOL pending) override;
  STDMETHODIMP GetUndoAction(IAction **action) override;
  STDMETHODIMP GetRedoAction(IAction **action) override;

  // The owner's hooks. mode: 0 execute, 1 undo (2 redo, after only).
  virtual void OnBeforeAction(IAction *action, int mode, HRESULT *veto) = 0;
  virtual void OnAfterAction(bool modified, IAction *action, int mode, HRESULT result,
                             const ZEL::String &errorText) = 0;
  virtual void SetDocumentModified(bool modified) = 0;
  virtual void PrepareForFirstAction(IAction *action) = 0;

  // Before the next action runs, a new disk buffer is started (StartNewDiskBuffer) when one
  // was requested and disk buffering is on; the request is then cleared.
  void RequestNewDiskBuffer(bool request) { m_newBufferRequested = request; }
  bool NewDiskBufferRequested() const { return m_newBufferRequested; }
  void SetDiskBuffering(bool on) { m_diskBuffering = on; }
  virtual void StartNewDiskBuffer() {}

  LONG UndoCount() const { return m_undoCount; }
  LONG RedoCount() const { return m_redoCount; }
  LONG Position() const { return m_position; }
  bool Truncated() const { return m_truncated; }
  IAction *SlotAt(LONG index) const { return m_slots[size_t(index)]; }

 private:
  LONG Wrap(LONG index) const { return index < 0 ? index + m_capacity : index % m_capacity; }
  void ReleaseSlot(LONG index);
  void ShowFailure(HRESULT result, const ZEL::String &text, UINT style);
  // Runs one action call with the failure texts of exceptions.
  HRESULT Run(IAction *action, bool undo, bool &modified, ZEL::String &errorText);
  ZEL::String MenuText(bool undo);

  ZEL::String m_undoFormat;
  ZEL::String m_redoFormat;
  std::vector<IAction *> m_slots;
  LONG m_capacity = kCapacity;
  LONG m_undoCount = 0;
  LONG m_redoCount = 0;
  LONG m_position = 0;
  LONG m_depth = 0;
  bool m_truncated = false;
  bool m_preparePending = true;
  bool m_newBufferRequested = true;
  bool m_diskBuffering = false;
};

namespace ZEL {

// A local time with its UTC offset, for the descriptions of comment actions.
struct LocalTimeStamp {
  LONG utcOffset = 0;  // seconds, positive east of UTC
  LONG seconds = 0, minutes = 0, hours = 0, day = 0, month = 0, year = 0, weekDay = 0, yearDay = 0,
       daylight = 0;

  // "2024-03-05 14:07:09.0-05:00" in the classic locale.
  std::string ToIsoText() const;
  // "+10:00": the offset's hours (one more with daylight saving) and minutes.
  std::string ZoneText() const;
};

}  // namespace ZEL
