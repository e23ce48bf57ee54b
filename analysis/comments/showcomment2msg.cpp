/*
 * Carries a comment and its show flags to message handlers, with no payload behind GetData or
 * GetKey.
 */
#include "analysis/comments/showcomment2msg.h"

#include "platform/com/unknwn.h"

ShowComment2Msg::ShowComment2Msg(ITrevoComment *comment, DWORD showFlags)
    : m_comment(comment), m_showFlags(showFlags) {}

// Both bases derive from IUnknown, so identity is always answered through IMessage to give one
// pointer per object.
STDMETHODIMP ShowComment2Msg::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<qv::Via<IUnknown, IMessage>, IMessage, IShowComment2Message>(
      this, iid, out);
}

STDMETHODIMP_(ULONG) ShowComment2Msg::Release() { return m_refs.Release(this); }

STDMETHODIMP ShowComment2Msg::GetClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = kShowComment2MsgId;
  return S_OK;
}

STDMETHODIMP ShowComment2Msg::GetId(DWORD *id) {
  if (!id) return E_POINTER;
  *id = kShowComment2MsgId;
  return S_OK;
}

STDMETHODIMP ShowComment2Msg::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = 1;
  return S_OK;
}

STDMETHODIMP ShowComment2Msg::Clone(IMessage **copy) {
  if (!copy) return E_POINTER;
  auto *made = new ShowComment2Msg(m_comment, m_showFlags);
  // The copy takes the sender as it is now; a later SetSender on either message leaves the other
  // unchanged.
  made->m_sender = m_sender;
  // The count starts at 0, so this makes the one reference the caller receives.
  made->AddRef();
  *copy = made;
  return S_OK;
}

STDMETHODIMP ShowComment2Msg::GetData(const void **data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP ShowComment2Msg::SetSender(const void *sender) {
  m_sender = sender;
  return S_OK;
}

// Compares addresses only; the sender is never dereferenced or counted, and a message without one
// matches null.
STDMETHODIMP ShowComment2Msg::IsSender(const void *sender, VARIANT_BOOL *isSender) {
  if (!isSender) return E_POINTER;
  *isSender = sender == m_sender ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP ShowComment2Msg::GetKey(IUnknown **key) {
  if (key) *key = nullptr;
  return E_NOTIMPL;
}

// A message made without a comment answers S_OK with null, so callers must check the pointer too.
STDMETHODIMP ShowComment2Msg::GetComment(ITrevoComment **comment) {
  if (!comment) return E_POINTER;
  *comment = m_comment;
  if (*comment) (*comment)->AddRef();
  return S_OK;
}

STDMETHODIMP ShowComment2Msg::GetShowFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = m_showFlags;
  return S_OK;
}
