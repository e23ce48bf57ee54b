// The core document's IAutoTrevoDoc face: the operations the core supplies, each passed to
// the core's member of the same task; the data object's slots answer E_NOTIMPL.
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/corequorvanedocument.h"
#include "utility/xzel.h"

namespace TrevoDocCore {

// Passes automation calls on a document to the document itself: sampling, deleting and editing
// comments, clearing the selection, reading another file's data, the document number and sending
// settings to the hardware go through qv::ComBoundary to a member of the owner. The remaining
// slots answer at once without reaching the owner, so a data object's own face has to supply them
// and hand the forwarded ones to this object. The face keeps no state but a pointer to its
// document, which creates it on first request, owns it and does its reference counting.
class CoreQuorvaneDocument::CoreAutoFace final : public AutoTrevoDocNoTypeInfo<IAutoTrevoDoc> {
 public:
  explicit CoreAutoFace(CoreQuorvaneDocument *owner) : m_owner(owner) {}

  // Identity is the document's, so a query made here gives the same answer as one made on the
  // document. That includes a query for IAutoTrevoDoc, which can yield a data object's face
  // instead of this one.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return m_owner->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
  // The last release deletes the document, and the document's unique_ptr then deletes this face.
  // After that call neither pointer may be used.
  STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

  // ---- The core's slots
  STDMETHODIMP StartSampling(double time, DWORD value) override {
    // The owner's member is virtual, so a data object's override runs even when the call arrives
    // through the core's face.
    return qv::ComBoundary([&] { return m_owner->StartSampling(time, value); });
  }
  STDMETHODIMP StopSampling() override {
    return qv::ComBoundary([&] { return m_owner->StopSampling(); });
  }
  STDMETHODIMP DeleteComment(ITrevoComment *comment) override {
    return qv::ComBoundary([&] { return m_owner->AutoDeleteComment(comment); });
  }
  STDMETHODIMP DeleteComments(DWORD count, ITrevoComment **comments) override {
    // Count and array go on unchecked. The owner answers E_POINTER for a count without an array
    // and E_INVALIDARG for a null comment; with a count of 3 the array must hold three readable
    // pointers.
    return qv::ComBoundary([&] { return m_owner->AutoDeleteComments(count, comments); });
  }
  STDMETHODIMP SetCommentText(ITrevoComment *comment, IZELString *text) override {
    // The text is converted inside the lambda, so a failure in the conversion meets the same
    // boundary as one in the undo action.
    return qv::ComBoundary(
        [&] { return m_owner->AutoSetCommentText(comment, ZEL::String::FromInterface(text)); });
  }
  // The data object gives its state flags; the core has none.
  STDMETHODIMP GetStateFlags(DWORD *flags) override {
    if (flags) *flags = 0;
    // S_FALSE is a success code: a caller testing with SUCCEEDED goes on and reads flags of 0, and
    // one comparing with S_OK can tell that no flags were supplied.
    return S_FALSE;
  }
  STDMETHODIMP ClearSelection() override {
    return qv::ComBoundary([&] { return m_owner->AutoClearSelection(); });
  }
  STDMETHODIMP ReadFileData(DWORD value, IStorage *storage, IRecordData **data) override {
    // On S_OK the caller receives a counted object and must release it.
    return qv::ComBoundary([&] { return m_owner->ReadFileData(value, storage, data); });
  }
  STDMETHODIMP GetDocumentNumberText(IZELString **text) override {
    // Checked before the boundary because the next statement writes through the pointer. Clearing
    // it first means a failure while the text is made leaves the caller with null and not a stale
    // pointer.
    if (!text) return E_POINTER;
    *text = nullptr;
    return qv::ComBoundary([&] {
      m_owner->GetDocumentNumberText().GetInterface(text);
      // The boundary returns what the lambda returns, so success has to be stated here. Document
      // number 12 gives the text "12" and S_OK.
      return S_OK;
    });
  }
  STDMETHODIMP SendSettingsToHardware(DWORD flags, DWORD value) override {
    // Success does not prove that anything was sent: with flags 0x80000000 after an earlier send
    // the owner answers 1, which SUCCEEDED accepts. Compare with S_OK to know that the settings
    // went out.
    return qv::ComBoundary([&] { return m_owner->SendSettingsToHardware(flags, value); });
  }

  // ---- The data object's slots
  STDMETHODIMP ApplySelectionMessageMarked(IAutoTrevoSelection *) override { return E_NOTIMPL; }
  // Slots answering E_NOTIMPL leave their out parameters untouched, so a caller must test the
  // result before reading them. The interface's declaration fixes the slot order, not the order of
  // the overrides here.
  STDMETHODIMP GetSelectionShim(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumDataChannels(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumDisplayChannels(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP SetNumDisplayChannels(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumChannelsMax(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP SetTimeFormat(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetTimeFormat(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPositionText(ULONGLONG, DWORD, DWORD, IZELString **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetTrevoData(ITrevoData2 **) override { return E_NOTIMPL; }
  STDMETHODIMP QueryChannelTitle(LONG, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP QueryChannelColour(LONG, DWORD *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryChannelColourRef(LONG, COLORREF *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryChannelStyle(LONG, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetSettingsMessageSink(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetMacroLibrary(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP PlayMacroByName(IZELString *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP AppendComment(LONG, ULONGLONG, IZELString *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP SetMarkerAtPosition(LONG, ULONGLONG, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetMarkerPosition(LONG *, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP RenameChannelUndoable(LONG, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP AutoScaleChannels(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP AddCommentsUndoable(DWORD, ITrevoComment **) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputSettingsText(DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetOutputSettingsText(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP DeviceInputCall(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP DeviceOutputCall(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetPrintedOnText(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP NotifyDataChanged() override { return E_NOTIMPL; }
  STDMETHODIMP CopyToClipboard(DWORD, IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP Cut(DWORD, IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP PasteFromClipboard(DWORD) override { return E_NOTIMPL; }
  // Unlike ClearSelection, which the core carries out, this changes neither the selection nor the
  // data.
  STDMETHODIMP ClearSelectedData(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP SetSaveWithoutPrompt(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSaveWithoutPrompt(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP SetUnitsOfChannel(DWORD, DWORD, LONG, IUnknown *) override { return E_NOTIMPL; }
  // The comment at a block position needs the data object's test of the position.
  STDMETHODIMP AddCommentEx(DWORD, LONG, ULONGLONG, IZELString *, DWORD, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP AppendFileByPath(IZELString *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetSamplingDevice(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP ChannelDisplaySettingsFace(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP ChannelSettingsFace(IUnknown **) override { return E_NOTIMPL; }
  // The document's own SetNumChannels is not reached from here, so the channel count stays as it
  // is.
  STDMETHODIMP SetNumChannels(DWORD, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordData(IRecordData **) override { return E_NOTIMPL; }
  // The flag is not written, so a caller must not take this answer as "not sampling".
  STDMETHODIMP IsSampling(DWORD, VARIANT_BOOL *, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP MoveComment(DWORD, ITrevoComment *, ULONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetMacroController(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP SetCloseWithLastView(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetCloseWithLastView(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetAutomationDocument(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP RunFindDialog2(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP IsSetSelectionDialogActive(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP ApplySelectionMessage(IAutoTrevoSelection *) override { return E_NOTIMPL; }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *, IRecordData **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetPositionTextOfKind(DWORD, const DataKindRecord *, ULONGLONG, DWORD, DWORD,
                                     IZELString **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetMarkerRecord(TMarkerInfo *) override { return E_NOTIMPL; }
  STDMETHODIMP SetMarkerRecord(const TMarkerInfo *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFileMoniker(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP RefreshRunningObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetDataKindOfId(DWORD, DataKindRecord *) override { return E_NOTIMPL; }
  STDMETHODIMP RunFindDialog(IUnknown *, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetAspectMarker(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP SaveAsDefaultSettings() override { return E_NOTIMPL; }
  STDMETHODIMP IsBusySampling(DWORD, VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP IsRecordingMacro(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetSelectionRecordData(IRecordData **, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetDataPad(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP PasteFromStorage(DWORD, IStorage *) override { return E_NOTIMPL; }
  STDMETHODIMP WriteResampledData(DWORD, IZELString *, LONG, LONG, const LONG *, LONG,
                                  const double *, LONG) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetPositionTimeOfKind(DWORD, const DataKindRecord *, ULONGLONG, DWORD, DWORD,
                                     VARIANT *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetUnitsOfChannelEx(DWORD, DWORD, ULONGLONG, IUnknown *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP QueryScriptHost(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP SetMarker(LONG, ULONGLONG, const DataKindRecord *) override { return E_NOTIMPL; }
  STDMETHODIMP DisplaySettingsFace(IUnknown **) override { return E_NOTIMPL; }
  // The result is a plain LONG, not an HRESULT; E_NOTIMPL here would reach the caller as a large
  // negative number.
  STDMETHODIMP_(LONG) ClearChannel() override { return 0; }
  // The core leaves closing through this face to the data object.
  STDMETHODIMP CloseDocument(DWORD) override { return E_NOTIMPL; }

 private:
  // Not counted: the document owns this face, and a counted reference back would keep the document
  // from ever reaching zero.
  CoreQuorvaneDocument *m_owner;
};

// Defined here because CoreAutoFace is complete only in this file; the header can then hold a
// unique_ptr to a class it merely declares.
void CoreQuorvaneDocument::CoreAutoFaceDelete::operator()(CoreAutoFace *face) const { delete face; }

IAutoTrevoDoc *CoreQuorvaneDocument::CoreAutomationInterface() {
  // Made once and kept, so later calls return the same pointer. There is no lock, as the document
  // is used on the GUI thread only. The pointer is returned without AddRef; a caller that keeps it
  // must add a reference, which then holds the document.
  if (!m_automation) m_automation.reset(new CoreAutoFace(this));
  return m_automation.get();
}

}  // namespace TrevoDocCore
