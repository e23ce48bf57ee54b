// The automation Selection object: a selection that scripts create, fill through
// IZELTrevoSelection and hand to documents. Class id: number 7 of the framework space
// {C203FC30-...}; its form is the selection's own (messages/selection/selectionobject.h). Automation
// bands are in the bipolar scale -1 to 1, stored as +-32000.
//
// Its IDispatch takes its type information from the type library that start-up registers
// (LoadRegTypeLib of LIBID_ZELTrevo 1.0): without a registered library GetTypeInfo,
// GetIDsOfNames and Invoke answer the load's failure.
//
// Threads: as COMTrevoSelectionBase.
#pragma once

#include "framework/refcount.h"
#include "messages/persistclass.h"
#include "messages/selection/selectionobject.h"
#include "platform/com/oaidl.h"

namespace ZEL {
// The automation type library's identity (its tables are the program's, trevo/automation).
inline constexpr GUID LIBID_ZELTrevo = qv::MakeGuid("{FC155B23-0BC4-11D2-B325-008048C36FE8}");
inline constexpr WORD kTypeLibMajor = 1;
inline constexpr WORD kTypeLibMinor = 0;
inline constexpr LCID kTypeLibLocale = 0x409;
}  // namespace ZEL

QV_DEFINE_IID(IZELTrevoSelection, "{2772B5F3-D0EC-4621-9D92-FE35FF037419}");
struct IZELTrevoSelection : IDispatch {
  STDMETHOD(get_SelectionStartRecord)(LONG *record) PURE;  // 7
  STDMETHOD(put_SelectionStartRecord)(LONG record) PURE;   // 8
  STDMETHOD(get_SelectionStartOffset)(LONG *offset) PURE;  // 9
  STDMETHOD(put_SelectionStartOffset)(LONG offset) PURE;   // 10
  STDMETHOD(get_SelectionEndRecord)(LONG *record) PURE;    // 11
  STDMETHOD(put_SelectionEndRecord)(LONG record) PURE;     // 12
  STDMETHOD(get_SelectionEndOffset)(LONG *offset) PURE;    // 13
  STDMETHOD(put_SelectionEndOffset)(LONG offset) PURE;     // 14
  STDMETHOD(SetSelectionRange)
  (LONG startBlock, LONG startOffset, LONG endBlock,
   LONG endOffset) PURE;                                                    // 15
  STDMETHOD(IsChannelSelected)(LONG channel, VARIANT_BOOL *selected) PURE;  // 16
  STDMETHOD(SelectChannel)(LONG channel, VARIANT_BOOL select) PURE;         // 17
  STDMETHOD(ResetSelection)() PURE;                                         // 18
  STDMETHOD(GetChannelRangeTop)(LONG channel, double *top) PURE;            // 19
  STDMETHOD(GetChannelRangeBottom)(LONG channel, double *bottom) PURE;      // 20
  STDMETHOD(SetChannelRange)
  (LONG channel, double top, double bottom,
   VARIANT_BOOL select) PURE;  // 21
};

class COMTrevoSelection : public IZELTrevoSelection,
                          public IPersistObject,
                          public COMTrevoSelectionBase {
 public:
  COMTrevoSelection() = default;
  COMTrevoSelection(const COMTrevoSelection &other);
  virtual ~COMTrevoSelection() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT *count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID lcid,
                             DISPID *ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params,
                      VARIANT *result, EXCEPINFO *error, UINT *badArgument) override;

  // IZELTrevoSelection. The puts change one half of a position without reordering.
  STDMETHODIMP get_SelectionStartRecord(LONG *record) override;
  STDMETHODIMP put_SelectionStartRecord(LONG record) override;
  STDMETHODIMP get_SelectionStartOffset(LONG *offset) override;
  STDMETHODIMP put_SelectionStartOffset(LONG offset) override;
  STDMETHODIMP get_SelectionEndRecord(LONG *record) override;
  STDMETHODIMP put_SelectionEndRecord(LONG record) override;
  STDMETHODIMP get_SelectionEndOffset(LONG *offset) override;
  STDMETHODIMP put_SelectionEndOffset(LONG offset) override;
  STDMETHODIMP SetSelectionRange(LONG startBlock, LONG startOffset, LONG endBlock,
                                 LONG endOffset) override;
  // Both faces' slot.
  STDMETHODIMP IsChannelSelected(LONG channel, VARIANT_BOOL *selected) override {
    return COMTrevoSelectionBase::IsChannelSelected(channel, selected);
  }
  // Channel -1: the entries become exactly 64, each then selected or deselected.
  STDMETHODIMP SelectChannel(LONG channel, VARIANT_BOOL select) override;
  STDMETHODIMP ResetSelection() override { return Reset(); }
  // The band's edge / 32000; an unselected channel gives the largest double / 32000 (S_FALSE).
  STDMETHODIMP GetChannelRangeTop(LONG channel, double *top) override;
  STDMETHODIMP GetChannelRangeBottom(LONG channel, double *bottom) override;
  STDMETHODIMP SetChannelRange(LONG channel, double top, double bottom,
                               VARIANT_BOOL select) override;

  // IAutoTrevoSelection
  STDMETHODIMP Clone(IAutoTrevoSelection **copy) override;

  // IPersistObject
  STDMETHODIMP Load(IBinInStream *in) override { return LoadSelection(in); }
  STDMETHODIMP Save(IBinOutStream *out) override { return SaveSelection(out); }
  STDMETHODIMP GetClassId(DWORD *classId) override;

  DWORD ClassId() const;
  IPersistObject *AsPersist() { return this; }

 private:
  HRESULT RangeEdge(LONG channel, int edge, double *value);

  VEKObjectCount m_refs;
};

IPersistClassObject *COMTrevoSelectionPersistClass();
