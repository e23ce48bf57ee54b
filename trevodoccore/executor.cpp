/*
 * Runs undoable actions and keeps the successful ones in a ring so that they can be undone and
 * redone. Execute, Undo and Redo share one pattern: raise the depth, call the action through Run,
 * tell the owner through OnAfterAction, move the counters only on S_OK and restore the depth.
 * m_position is the place for the next action; the m_undoCount places before it can be undone, and
 * the m_redoCount places from it onwards can be redone. Action turns the answers of a concrete
 * action into COM results and holds the extra objects attached to it.
 */
#include "trevodoccore/executor.h"

#include <cstdio>
#include <cstdlib>

#include "framework/application.h"
#include "trevodoccore/trevodoccore_res.h"
#include "utility/text/formatstream.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

namespace {

// Action::Do and Action::Undo return this when the action answers false without throwing, so such
// a failure shows no box.
constexpr HRESULT kQuietFailure = static_cast<HRESULT>(0xA004820F);
constexpr HRESULT kQuietCancel = static_cast<HRESULT>(0xA0048211);
constexpr DWORD kActionFailedBox = 0x800B0008;
constexpr UINT kErrorStyle = 0x2010;
constexpr UINT kWarningStyle = 0x2030;

ZEL::String ResText(UINT id) { return ZEL::GetResString(nullptr, id, true); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Action

STDMETHODIMP Action::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IAction, IActionExtraStateContainer>(this, iid, out);
}

STDMETHODIMP_(ULONG) Action::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) Action::Release() { return m_refs.Release(this); }

Action::~Action() {
  // All listeners are told before any object is released, so a listener can still reach the other
  // objects while it is called.
  for (IUnknown *object : m_extra) {
    if (!object) continue;
    CComPtr<IActionStateListener> listener;
    if (SUCCEEDED(object->QueryInterface(IID_IActionStateListener,
                                         reinterpret_cast<void **>(&listener.p))) &&
        listener)
      listener->OnActionReleased(0, this);
  }
  for (IUnknown *object : m_extra)
    if (object) object->Release();
}

// modified must not be null. If DoImpl throws, the exception passes through and modified stays
// unwritten; Run starts it at VARIANT_FALSE for that case.
STDMETHODIMP Action::Do(VARIANT_BOOL *modified) {
  bool changed = false;
  const bool ok = DoImpl(changed);
  *modified = changed ? VARIANT_TRUE : VARIANT_FALSE;
  return ok ? S_OK : kQuietFailure;
}

STDMETHODIMP Action::Undo(VARIANT_BOOL *modified) {
  bool changed = false;
  const bool ok = UndoImpl(changed);
  *modified = changed ? VARIANT_TRUE : VARIANT_FALSE;
  return ok ? S_OK : kQuietFailure;
}

STDMETHODIMP Action::GetName(IZELString **name) {
  if (!name) return E_POINTER;
  NameImpl().GetInterface(name);
  return S_OK;
}

STDMETHODIMP Action::GetDescription(IZELString **text) {
  if (!text) return E_POINTER;
  DescriptionImpl().GetInterface(text);
  return S_OK;
}

STDMETHODIMP Action::GetFlags(LONG *flags) {
  if (!flags) return E_POINTER;
  *flags = FlagsImpl();
  return S_OK;
}

STDMETHODIMP Action::AddExtraState(IUnknown *object, LONG *index) {
  if (!object) return S_OK;
  object->AddRef();
  m_extra.push_back(object);
  if (index) *index = LONG(m_extra.size()) - 1;
  return S_OK;
}

STDMETHODIMP Action::GetExtraState(ULONG index, IUnknown **object) {
  if (index >= m_extra.size() || !object) return E_INVALIDARG;
  *object = m_extra[index];
  if (*object) (*object)->AddRef();
  return S_OK;
}

STDMETHODIMP Action::SetExtraState(ULONG index, IUnknown *object) {
  if (index >= m_extra.size() || !object) return E_INVALIDARG;
  // AddRef comes first: storing the object already in this place could otherwise free it before it
  // is kept.
  object->AddRef();
  if (m_extra[index]) m_extra[index]->Release();
  m_extra[index] = object;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// Executor

Executor::Executor()
    : m_undoFormat(ResText(IDS_UNDO_FORMAT)),
      m_redoFormat(ResText(IDS_REDO_FORMAT)),
      m_slots(size_t(kCapacity), nullptr) {}

Executor::~Executor() {
  // Clear skips the release while an action is running, so the loop after it releases whatever is
  // still in the ring.
  Clear(VARIANT_FALSE);
  for (IAction *&slot : m_slots) {
    if (slot) slot->Release();
    slot = nullptr;
  }
}

void Executor::ReleaseSlot(LONG index) {
  IAction *&slot = m_slots[size_t(index)];
  if (slot) slot->Release();
  slot = nullptr;
}

void Executor::ShowFailure(HRESULT result, const ZEL::String &text, UINT style) {
  if (result == kQuietFailure || result == E_ABORT || result == kQuietCancel) return;
  if (text.IsEmpty()) return;
  const ZEL::String caption = ResText(IDS_ACTION_FAILED);
  VEK::AppMessageBox(nullptr, text.c_str(), caption.c_str(), style, kActionFailedBox);
}

HRESULT Executor::Run(IAction *action, bool undo, bool &modified, ZEL::String &errorText) {
  HRESULT result = E_FAIL;
  VARIANT_BOOL changed = VARIANT_FALSE;
  try {
    result = undo ? action->Undo(&changed) : action->Do(&changed);
    // A success code other than S_OK gets no text; callers then neither move the counters nor show
    // a box.
    if (FAILED(result)) errorText = ZEL::GetErrorText(nullptr, result);
  } catch (const XZEL &e) {
    result = e.GetCode();
    errorText = e.GetDescription();
  } catch (const std::exception &e) {
    result = E_FAIL;
    errorText = ZEL::String::FromMultiByte(e.what(), 0);
  }
  modified = changed != VARIANT_FALSE;
  return result;
}

STDMETHODIMP Executor::Execute(IAction *action) {
  if (!action) return E_POINTER;
  CComPtr<IAction> hold(action);
  if (m_preparePending) {
    // Outside the try and before the depth is raised: an exception goes to the caller with the
    // flag still set, so the next Execute prepares again.
    PrepareForFirstAction(action);
    m_preparePending = false;
  }
  const LONG savedDepth = m_depth;
  ++m_depth;
  HRESULT result = E_FAIL;
  ZEL::String errorText;
  bool modified = false;
  HRESULT veto = S_OK;
  try {
    if (m_newBufferRequested && m_diskBuffering) {
      // Cleared first, so a failed start is not repeated by the next action; the failure itself
      // keeps this action from running.
      m_newBufferRequested = false;
      StartNewDiskBuffer();
    }
    OnBeforeAction(action, 0, &veto);
    if (veto == S_OK) {
      result = Run(action, false, modified, errorText);
    } else {
      result = veto;
      if (FAILED(result)) errorText = ZEL::GetErrorText(nullptr, result);
    }
  } catch (const XZEL &e) {
    result = e.GetCode();
    errorText = e.GetDescription();
  } catch (const std::exception &e) {
    result = E_FAIL;
    errorText = ZEL::String::FromMultiByte(e.what(), 0);
  }
  // Reached after success, veto and caught exceptions alike. The depth is still raised, so Undo or
  // Redo called from the hook returns S_FALSE.
  OnAfterAction(modified, action, 0, result, errorText);
  if (result == S_OK && m_depth > 1) {
    m_depth = savedDepth;
    return E_FAIL;
  }
  if (result == S_OK) {
    // A new action ends the redo branch. With m_position 3 and m_redoCount 2, places 3 and 4 are
    // emptied.
    LONG slot = m_position;
    while (m_redoCount > 0) {
      ReleaseSlot(slot);
      --m_redoCount;
      slot = Wrap(slot + 1);
    }
    action->AddRef();
    // When the ring is full this place holds the oldest action. With 50 to undo and m_position 7,
    // place 7 is replaced, the count stays 50 and m_truncated records the loss.
    ReleaseSlot(m_position);
    m_slots[size_t(m_position)] = action;
    m_position = Wrap(m_position + 1);
    if (++m_undoCount > m_capacity) {
      m_undoCount = m_capacity;
      m_truncated = true;
    }
    SetDocumentModified(true);
    m_depth = savedDepth;
    return S_OK;
  }
  ShowFailure(result, errorText, kErrorStyle);
  m_depth = savedDepth;
  return result;
}

STDMETHODIMP Executor::Undo() {
  if (m_depth != 0 || m_undoCount <= 0) return S_FALSE;
  const LONG savedDepth = m_depth;
  m_depth = 1;
  // At m_position 0 the last action is in place 49, since Wrap adds 50 to a negative index.
  const LONG slot = Wrap(m_position - 1);
  CComPtr<IAction> action(m_slots[size_t(slot)]);
  HRESULT result = E_FAIL;
  ZEL::String errorText;
  bool modified = false;
  if (action) {
    HRESULT veto = S_OK;
    try {
      OnBeforeAction(action, 1, &veto);
      result = Run(action, true, modified, errorText);
    } catch (const XZEL &e) {
      result = e.GetCode();
      errorText = e.GetDescription();
    }
  }
  OnAfterAction(modified, action, 1, result, errorText);
  if (result == S_OK) {
    m_position = slot;
    --m_undoCount;
    ++m_redoCount;
  } else {
    ShowFailure(result, errorText, kWarningStyle);
  }
  m_depth = savedDepth;
  return result;
}

STDMETHODIMP Executor::Redo() {
  if (m_depth != 0 || m_redoCount <= 0) return S_FALSE;
  const LONG savedDepth = m_depth;
  m_depth = 1;
  CComPtr<IAction> action(m_slots[size_t(m_position)]);
  HRESULT result = E_FAIL;
  ZEL::String errorText;
  bool modified = false;
  if (action) result = Run(action, false, modified, errorText);
  OnAfterAction(modified, action, 2, result, errorText);
  if (result == S_OK) {
    ++m_undoCount;
    --m_redoCount;
    m_position = Wrap(m_position + 1);
    SetDocumentModified(true);
  } else {
    ShowFailure(result, errorText, kWarningStyle);
  }
  m_depth = savedDepth;
  return result;
}

STDMETHODIMP Executor::CanUndo(VARIANT_BOOL *can) {
  const bool possible = m_depth == 0 && m_undoCount > 0;
  if (can) *can = possible ? VARIANT_TRUE : VARIANT_FALSE;
  return possible ? S_OK : S_FALSE;
}

STDMETHODIMP Executor::CanRedo(VARIANT_BOOL *can) {
  const bool possible = m_depth == 0 && m_redoCount > 0;
  if (can) *can = possible ? VARIANT_TRUE : VARIANT_FALSE;
  return possible ? S_OK : S_FALSE;
}

STDMETHODIMP Executor::Clear(VARIANT_BOOL truncated) {
  // The undo places are folded into the redo range, so one forward pass empties both. With
  // m_position 2, 5 to undo and none to redo, it starts at Wrap(-3), which is 47, and empties 47,
  // 48, 49, 0 and 1.
  m_redoCount += m_undoCount;
  m_position = Wrap(m_position - m_undoCount);
  while (m_depth == 0 && m_redoCount > 0) {
    ReleaseSlot(m_position);
    m_position = Wrap(m_position + 1);
    --m_redoCount;
  }
  m_undoCount = m_redoCount = m_position = m_depth = 0;
  m_truncated = truncated != VARIANT_FALSE;
  return S_OK;
}

ZEL::String Executor::MenuText(bool undo) {
  const LONG count = undo ? m_undoCount : m_redoCount;
  // During a running action, or with nothing to undo or redo, the plain menu text is used without
  // an action name.
  IAction *action = (m_depth == 0 && count >= 1)
                        ? m_slots[size_t(undo ? Wrap(m_position - 1) : m_position)]
                        : nullptr;
  if (!action) return ResText(undo ? IDS_UNDO : IDS_REDO);
  ZEL::String name;
  action->GetName(name.Out());
  ZEL::OFormatStringStream format(undo ? m_undoFormat : m_redoFormat);
  format << name;
  return format.str();
}

STDMETHODIMP Executor::GetUndoText(IZELString **text) {
  if (!text) return E_POINTER;
  MenuText(true).GetInterface(text);
  return S_OK;
}

STDMETHODIMP Executor::GetRedoText(IZELString **text) {
  if (!text) return E_POINTER;
  MenuText(false).GetInterface(text);
  return S_OK;
}

STDMETHODIMP Executor::SetPreparePending(VARIANT_BOOL pending) {
  m_preparePending = pending != 0;
  return S_OK;
}

STDMETHODIMP Executor::GetUndoAction(IAction **action) {
  if (!action) return E_POINTER;
  *action = nullptr;
  if (m_depth != 0 || m_undoCount == 0) return S_FALSE;
  *action = m_slots[size_t(Wrap(m_position - 1))];
  if (*action) (*action)->AddRef();
  return S_OK;
}

STDMETHODIMP Executor::GetRedoAction(IAction **action) {
  if (!action) return E_POINTER;
  *action = nullptr;
  if (m_depth != 0 || m_redoCount == 0) return S_FALSE;
  *action = m_slots[size_t(m_position)];
  if (*action) (*action)->AddRef();
  return S_OK;
}

// ---------------------------------------------------------------------------------------

namespace ZEL {

std::string LocalTimeStamp::ZoneText() const {
  // Division truncates toward zero, so hours and minutes carry the same sign, which is printed
  // separately: -12600 gives -3 and -30, shown as -03:30. Daylight saving adds an hour: -18000
  // becomes -04:00.
  LONG hours = utcOffset / 3600 + (daylight > 0 ? 1 : 0);
  const LONG minutes = (utcOffset % 3600) / 60;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", utcOffset < 0 ? '-' : '+',
                long(std::labs(hours)), long(std::labs(minutes)));
  return text;
}

std::string LocalTimeStamp::ToIsoText() const {
  char text[96];
  // year counts from 1900 and month from 0: year 124, month 2, day 5 start the text with
  // 2024-03-05. The fraction is a fixed .0.
  std::snprintf(text, sizeof text, "%ld-%02ld-%02ld %02ld:%02ld:%02ld.0", long(year) + 1900,
                long(month) + 1, long(day), long(hours), long(minutes), long(seconds));
  return text + ZoneText();
}

}  // namespace ZEL
