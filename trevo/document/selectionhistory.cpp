/*
 * Keeps a bounded list of selection messages with a current index, and replays an entry on the
 * document when the user steps through it. Adding cuts off the entries ahead of the current one,
 * and stepping moves the index and then applies the entry found there. The object is a member of a
 * separately counted inner unknown and reaches the document through the outer object's
 * QueryInterface.
 */
#include "trevo/document/selectionhistory.h"

#include "messages/selection/selectionobject.h"
#include "platform/com/refcount.h"

class SelectionHistory::Inner final : public IUnknown {
 public:
  explicit Inner(IUnknown *outer) : history(outer) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The inner unknown of the aggregate: the history face belongs to the member.
    return qv::QueryInterfaceList<IUnknown, qv::Member<&Inner::history, ISelectionHistory>>(
        this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return refs.Release(this); }

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteOnce<1>> refs;
  SelectionHistory history;
};

// outer is kept without AddRef: it holds the inner unknown, and a counted pointer back would keep
// both alive for good.
SelectionHistory::SelectionHistory(IUnknown *outer) : m_outer(outer) {}

IUnknown *SelectionHistory::CreateAggregated(IUnknown *outer) { return new Inner(outer); }

STDMETHODIMP SelectionHistory::QueryInterface(REFIID iid, void **out) {
  return m_outer->QueryInterface(iid, out);
}
STDMETHODIMP_(ULONG) SelectionHistory::AddRef() { return m_outer->AddRef(); }
STDMETHODIMP_(ULONG) SelectionHistory::Release() { return m_outer->Release(); }

HRESULT SelectionHistory::Apply(ULONG index) {
  IMessage *entry = m_entries.GetAt(index);
  CComPtr<IAutoTrevoSelection> selection;
  if (!entry || FAILED(entry->QueryInterface(IID_IAutoTrevoSelection,
                                             reinterpret_cast<void **>(&selection.p))))
    return S_FALSE;
  CComPtr<IAutoTrevoDoc> document;
  if (FAILED(QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&document.p))))
    return S_FALSE;
  document->ApplySelectionMessageMarked(selection);
  return S_OK;
}

STDMETHODIMP SelectionHistory::Back() {
  if (m_current == 0) return S_FALSE;
  // The index moves before the entry is applied, so it stays moved when a null entry makes Apply
  // answer S_FALSE.
  --m_current;
  return Apply(m_current);
}

STDMETHODIMP SelectionHistory::Forward() {
  // An empty history has no entry after the current one.
  if (m_current + 1 >= m_entries.GetCount()) return S_FALSE;
  ++m_current;
  return Apply(m_current);
}

STDMETHODIMP SelectionHistory::CanGoBack(VARIANT_BOOL *can) {
  if (!can) return E_POINTER;
  *can = m_current != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP SelectionHistory::CanGoForward(VARIANT_BOOL *can) {
  if (!can) return E_POINTER;
  *can = m_current + 1 < m_entries.GetCount() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP SelectionHistory::Add(IMessage *entry) {
  const ULONG count = m_entries.GetCount();
  // With five entries and index 2 current, entries 3 and 4 go and the new one becomes entry 3.
  if (m_current + 1 < count) m_entries.RemoveRange(m_current + 1, count, true);
  // Checked after the cut, so the oldest entry is lost only if the list is still full.
  if (m_entries.GetCount() == kCapacity) m_entries.RemoveAt(0);
  // The count before appending is the index the new entry will get.
  m_current = m_entries.GetCount();
  if (entry) entry->AddRef();
  m_entries.Add(entry);
  return S_OK;
}

STDMETHODIMP SelectionHistory::Clear() {
  m_entries.RemoveRange(0, m_entries.GetCount(), true);
  // Back tests only this index, so it must not outlive the entries.
  m_current = 0;
  return S_OK;
}
