/*
 * Keeps the print options as plain fields behind COM-style getters and setters. Getters refuse a
 * null pointer with E_POINTER, setters store and answer S_OK, and Clone copies the whole state
 * into a second object.
 */
#include "trevo/app/prnsetup.h"

namespace {

HRESULT Out(bool *value, bool field) {
  if (!value) return E_POINTER;
  *value = field;
  return S_OK;
}

}  // namespace

STDMETHODIMP TrvoPrnSetupDlgData::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<ITrevoAppPrintDialogData>(this, iid, out);
}

STDMETHODIMP TrvoPrnSetupDlgData::GetShowCommentOption(bool *value) {
  return Out(value, m_showCommentOption);
}
STDMETHODIMP TrvoPrnSetupDlgData::GetShowPageOptions(bool *value) {
  return Out(value, m_showPageOptions);
}
STDMETHODIMP TrvoPrnSetupDlgData::GetSelectionAvailable(bool *value) {
  return Out(value, m_selectionAvailable);
}
STDMETHODIMP TrvoPrnSetupDlgData::SetShowCommentOption(bool value) {
  m_showCommentOption = value;
  return S_OK;
}
STDMETHODIMP TrvoPrnSetupDlgData::SetShowPageOptions(bool value) {
  m_showPageOptions = value;
  return S_OK;
}
STDMETHODIMP TrvoPrnSetupDlgData::SetSelectionAvailable(bool value) {
  m_selectionAvailable = value;
  return S_OK;
}
STDMETHODIMP TrvoPrnSetupDlgData::GetPrintCommentList(bool *value) {
  return Out(value, m_printCommentList);
}

STDMETHODIMP TrvoPrnSetupDlgData::IsChannelSetNotEmpty(bool *value) {
  // A set fill answers at once; otherwise words are tried from the last down, stopping at the
  // first that is not zero. With no words, the test 0 > 0 ends the loop before the unsigned
  // counter is used.
  bool any = m_channels.Fill() != 0;
  for (ULONG w = m_channels.WordCount(); !any && w-- > 0;) any = m_channels.Word(w) != 0;
  return Out(value, any);
}

STDMETHODIMP TrvoPrnSetupDlgData::SetPrintCommentList(bool value) {
  m_printCommentList = value;
  return S_OK;
}
STDMETHODIMP TrvoPrnSetupDlgData::SetFifthFlag(bool value) {
  // No interface getter matches this one; the value is read back through FifthFlag() on the class.
  m_fifthFlag = value;
  return S_OK;
}

STDMETHODIMP TrvoPrnSetupDlgData::AssignChannelSet(const ZEL::Bitset &set) {
  m_channels.Assign(set);
  return S_OK;
}

STDMETHODIMP TrvoPrnSetupDlgData::CopyChannelSet(ZEL::Bitset *set) {
  if (!set) return E_POINTER;
  set->Assign(m_channels);
  return S_OK;
}

STDMETHODIMP TrvoPrnSetupDlgData::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = m_flags;
  return S_OK;
}

STDMETHODIMP TrvoPrnSetupDlgData::SetFlags(DWORD bits, DWORD mask) {
  // The mask only clears; bits outside it are still set. From flags 1, bits 4 with mask 6 gives 4
  // | (1 & ~6) = 5, and bits 0 with mask 1 gives 0.
  m_flags = bits | (m_flags & ~mask);
  return S_OK;
}

STDMETHODIMP TrvoPrnSetupDlgData::Clone(ITrevoAppPrintDialogData **copy) {
  if (!copy) return E_POINTER;
  // Fields are copied one by one, so a field added to the class must be added here too, or the
  // clone keeps its default.
  auto *c = new TrvoPrnSetupDlgData;
  c->m_flags = m_flags;
  c->m_channels.Assign(m_channels);
  c->m_showCommentOption = m_showCommentOption;
  c->m_showPageOptions = m_showPageOptions;
  c->m_selectionAvailable = m_selectionAvailable;
  c->m_printCommentList = m_printCommentList;
  c->m_fifthFlag = m_fifthFlag;
  *copy = c;
  return S_OK;
}
