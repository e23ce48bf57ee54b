// The document's own selection: a selection bound to the record data of its data space, which
// clamps and checks ranges against that data, announces its changes through its own subject
// (Document+45 before, Document+0 after, one of each per batch) and answers the data faces
// ITrevoDataSelection and IRecordDataSelection.
//
// Binding: the record data comes from the document's lookup (IAutoTrevoDoc slot 66) for the
// data space, at creation and on every SetDataSpaceAndRange. The document's own selection
// (made with owner = true) holds neither the document nor the document's own record data
// counted, since the document holds it; any other binding (page data) and every clone holds
// its links counted. Without a binding the range operations answer E_FAIL and change nothing.
//
// Threads: GUI thread. The range is stored under the selection's recursive lock; the batch
// fields are not locked. Events are sent synchronously from inside the changing call.
#pragma once

#include "framework/refcount.h"
#include "framework/messaging/subject.h"
#include "messages/selection/selectionobject.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/docdatafaces.h"

class COMTrevoDocumentSelection : public COMTrevoSelectionBase,
                                  public ITrevoDataSelection,
                                  public IRecordDataSelection,
                                  public VEKSubject {
 public:
  // owner: the document's own selection, whose links to the document are not counted.
  COMTrevoDocumentSelection(IAutoTrevoDoc *document, bool owner);
  ~COMTrevoDocumentSelection() override;

  // Document+45 and Document+0.
  static DWORD AboutToChangeEvent();
  static DWORD ChangedEvent();

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  // IAutoTrevoSelection (and the IRecordDataSelection slots of the same form).
  STDMETHODIMP HasSelection(VARIANT_BOOL *has) override;
  STDMETHODIMP IsChannelSelected(LONG channel, VARIANT_BOOL *selected) override;
  STDMETHODIMP IsRangeSelection(VARIANT_BOOL *range) override;
  STDMETHODIMP IsPointSelection(VARIANT_BOOL *point) override;
  STDMETHODIMP HasPosition(VARIANT_BOOL *has) override;
  STDMETHODIMP QueryChannelSet(IZELBitset **set) override;
  STDMETHODIMP Clone(IAutoTrevoSelection **copy) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP DeselectChannel(LONG channel) override;
  STDMETHODIMP CopyFrom(IAutoTrevoSelection *other) override;
  STDMETHODIMP AssignChannelRange(LONG channel, const double *band) override;
  STDMETHODIMP SetRange(const TickPosition *start, const TickPosition *end) override;
  STDMETHODIMP SelectAllAndSetRange(LONG n, const TickPosition *start,
                                    const TickPosition *end) override;
  STDMETHODIMP BeginUpdate() override;
  STDMETHODIMP EndUpdate(AutoBoolBase notify) override;
  STDMETHODIMP GetDurationSeconds(double *seconds) override;
  STDMETHODIMP AssignChannelRangeAndSelect(LONG channel, const double *band,
                                           VARIANT_BOOL select) override;
  // The lookup's failure, else SetRange's result.
  STDMETHODIMP SetDataSpaceAndRange(const DataSpaceId *space, const TickPosition *start,
                                    const TickPosition *end) override;
  STDMETHODIMP AssignChannelValueRange(DWORD flags, LONG channel, const double *band,
                                       VARIANT_BOOL select, IUnknown *conversion) override;
  STDMETHODIMP SelectAllChannels(LONG n) override;
  STDMETHODIMP SetFlags(LONG flags) override;
  STDMETHODIMP QueryChannelValueRangeUnlocked(DWORD flags, LONG channel, double band[2]) override;

  // ITrevoDataSelection
  STDMETHODIMP GetValueAtSelection(DWORD kind, LONG channel, ULONGLONG *position,
                                   double *value) override;
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP GetMidPosition(ULONGLONG *position) override;
  STDMETHODIMP IsWithinOneRecord(VARIANT_BOOL *one) override;
  STDMETHODIMP GetAbsoluteTicks32(LONG *start, LONG *end) override;
  STDMETHODIMP GetLengthTicks32(LONG *length) override;
  STDMETHODIMP GetFirstChannelWithData(LONG *channel) override;
  STDMETHODIMP GetAbsoluteTicks(LONGLONG *start, LONGLONG *end) override;
  STDMETHODIMP GetRecordData(IRecordData **data) override;
  STDMETHODIMP GetLengthTicks(LONGLONG *length) override;

  // IRecordDataSelection
  STDMETHODIMP GetPositions(ULONGLONG *start, ULONGLONG *end) override;
  STDMETHODIMP SetRange(const ULONGLONG *start, const ULONGLONG *end) override;
  STDMETHODIMP GetSelectedChannelSpan(LONG *first, LONG *end) override;
  // E_FAIL when the other is not a document selection.
  STDMETHODIMP IsSameAs(IRecordDataSelection *other, VARIANT_BOOL *same) override;
  STDMETHODIMP CopyFrom(IUnknown *object) override;
  STDMETHODIMP SelectAllAndSetRange(LONG n, const ULONGLONG *start,
                                    const ULONGLONG *end) override;

  IRecordData *Binding() const { return m_data; }
  IAutoTrevoSelection *AsSelection() { return this; }

 private:
  COMTrevoDocumentSelection(const COMTrevoDocumentSelection &other);
  // Takes the record data of the space from the document; false when there is none.
  HRESULT Bind(const DataSpaceId &space);
  void SetBinding(IRecordData *data);
  void AboutToChange();
  void Changed();
  bool Selected();
  // Both absolute ticks of a selection whose range is in the data.
  HRESULT AbsoluteTicks(LONGLONG *start, LONGLONG *end);

  VEKObjectCount m_refs;
  IAutoTrevoDoc *m_document = nullptr;
  IRecordData *m_data = nullptr;
  bool m_countsDocument;
  bool m_countsData = false;
  LONG m_depth = 0;
  BYTE m_changePending = 0;
  SHORT m_aboutSent = 0;
};
