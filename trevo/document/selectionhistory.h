// The selection history of one document: up to 32 stored selection messages that the user
// steps back and forward through. It is aggregated by the document's data object: its
// ISelectionHistory face hands QueryInterface, AddRef and Release to the outer object, and
// the inner unknown (counted on its own) answers IUnknown with itself and ISelectionHistory
// with that face.
//
// Applying an entry asks the outer object for IAutoTrevoDoc and calls its slot 7.
// Threads: GUI thread only.
#pragma once

#include <atomic>

#include "trevodoccore/autotrevodoc.h"
#include "utility/arrays/arrays.h"

class SelectionHistory final : public ISelectionHistory {
 public:
  static constexpr ULONG kCapacity = 32;

  // A new history aggregated by outer (not counted); the inner unknown is given with count 1.
  static IUnknown *CreateAggregated(IUnknown *outer);

  // ISelectionHistory: the outer object's IUnknown.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // S_OK when an entry was applied, else S_FALSE (also on an empty history).
  STDMETHODIMP Back() override;
  STDMETHODIMP Forward() override;
  STDMETHODIMP CanGoBack(VARIANT_BOOL *can) override;
  STDMETHODIMP CanGoForward(VARIANT_BOOL *can) override;
  // Drops the entries after the current one, the oldest when full, and appends entry
  // (may be null), which becomes current.
  STDMETHODIMP Add(IMessage *entry) override;
  STDMETHODIMP Clear() override;

  ULONG Count() const { return m_entries.GetCount(); }
  ULONG Current() const { return m_current; }
  IMessage *Entry(ULONG i) const { return m_entries.GetAt(i); }

 private:
  class Inner;
  explicit SelectionHistory(IUnknown *outer);
  HRESULT Apply(ULONG index);

  IUnknown *m_outer;
  InterfaceArray<IMessage> m_entries{kCapacity};
  ULONG m_current = 0;
};
