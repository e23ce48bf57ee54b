// What fakes of a document build on: a document interface whose every operation answers
// E_NOTIMPL, and an undo history owned by nothing more than its user.
#pragma once

#include "messages/selection/selectionobject.h"
#include "platform/com/refcount.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/executor.h"

namespace acttest {

// Every operation of the document's interface answers E_NOTIMPL.
class AutoDocStub : public IAutoTrevoDoc {
 public:
  // This class supplies no QueryInterface, AddRef or Release, so a derived fake adds those and
  // overrides just the operations its test needs, as DataDocument does. The first four operations
  // are those of IDispatch.
  STDMETHODIMP GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return E_NOTIMPL;
  }
  // Neither the result VARIANT nor the EXCEPINFO is filled in, so a caller learns of the refusal
  // from the HRESULT alone.
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                      UINT *) override {
    return E_NOTIMPL;
  }
  // The selection is neither read nor kept and no reference is taken, so ownership stays wholly
  // with the caller. ApplySelectionMessage below behaves the same way.
  STDMETHODIMP ApplySelectionMessageMarked(IAutoTrevoSelection *selection) override {
    return E_NOTIMPL;
  }
  // Out pointers are not cleared in this class. A caller that starts with an uninitialised pointer
  // still has it afterwards, so it must start from null or test the HRESULT before using or
  // releasing it.
  STDMETHODIMP GetSelectionShim(IUnknown **shim) override { return E_NOTIMPL; }
  // The count keeps the caller's value: a LONG set to 8 before the call is still 8 after it. A
  // test of code that loops over channels must override this, or the code sees a failure and not a
  // count of zero.
  STDMETHODIMP GetNumDataChannels(LONG *count) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumDisplayChannels(LONG *count) override { return E_NOTIMPL; }
  // Nothing is stored by the setters, so a set followed by the matching get fails twice and does
  // not return the value set.
  STDMETHODIMP SetNumDisplayChannels(LONG count) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumChannelsMax(LONG *count) override { return E_NOTIMPL; }
  STDMETHODIMP SetTimeFormat(DWORD format) override { return E_NOTIMPL; }
  STDMETHODIMP GetTimeFormat(LONG *format) override { return E_NOTIMPL; }
  // No string is made, so there is none for the caller to release.
  STDMETHODIMP GetPositionText(ULONGLONG position, DWORD flags, DWORD timeFormat,
                               IZELString **text) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetTrevoData(ITrevoData2 **data) override { return E_NOTIMPL; }
  STDMETHODIMP QueryChannelTitle(LONG channel, IZELString **title) override { return E_NOTIMPL; }
  STDMETHODIMP QueryChannelColour(LONG channel, DWORD *reserved, DWORD *rgb) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP QueryChannelColourRef(LONG channel, COLORREF *colour) override { return E_NOTIMPL; }
  STDMETHODIMP QueryChannelStyle(LONG channel, DWORD *style) override { return E_NOTIMPL; }
  STDMETHODIMP GetSettingsMessageSink(IUnknown **sink) override { return E_NOTIMPL; }
  STDMETHODIMP GetMacroLibrary(IUnknown **library) override { return E_NOTIMPL; }
  STDMETHODIMP PlayMacroByName(IZELString *name, DWORD a) override { return E_NOTIMPL; }
  STDMETHODIMP AppendComment(LONG channel, ULONGLONG position, IZELString *text,
                             DWORD flags) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetMarkerAtPosition(LONG channel, ULONGLONG position, DWORD extra) override {
    return E_NOTIMPL;
  }
  // Both results stay unwritten; a fake that has a marker must fill in channel and position
  // together.
  STDMETHODIMP GetMarkerPosition(LONG *channel, ULONGLONG *position) override { return E_NOTIMPL; }
  STDMETHODIMP StartSampling(double time, DWORD value) override { return E_NOTIMPL; }
  STDMETHODIMP StopSampling() override { return E_NOTIMPL; }
  STDMETHODIMP RenameChannelUndoable(LONG channel, IZELString *name) override { return E_NOTIMPL; }
  STDMETHODIMP DeleteComment(ITrevoComment *comment) override { return E_NOTIMPL; }
  STDMETHODIMP AutoScaleChannels(LONG channel) override { return E_NOTIMPL; }
  // The comments in the array are not touched and gain no reference, so a test may pass objects
  // that it releases right after the call.
  STDMETHODIMP AddCommentsUndoable(DWORD count, ITrevoComment **comments) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP DeleteComments(DWORD count, ITrevoComment **comments) override { return E_NOTIMPL; }
  STDMETHODIMP GetInputSettingsText(DWORD input, IZELString **text) override { return E_NOTIMPL; }
  STDMETHODIMP GetOutputSettingsText(DWORD a, DWORD b, IZELString **text) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP DeviceInputCall(DWORD a, DWORD b, DWORD c) override { return E_NOTIMPL; }
  STDMETHODIMP DeviceOutputCall(DWORD a, DWORD b, DWORD c) override { return E_NOTIMPL; }
  STDMETHODIMP GetPrintedOnText(IZELString **text) override { return E_NOTIMPL; }
  STDMETHODIMP NotifyDataChanged() override { return E_NOTIMPL; }
  // The clipboard is left as it was, here and in Cut, so tests on this stub do not disturb what
  // the user has copied.
  STDMETHODIMP CopyToClipboard(DWORD wholeChannels, IUnknown *requester) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Cut(DWORD wholeChannels, IUnknown *requester) override { return E_NOTIMPL; }
  STDMETHODIMP PasteFromClipboard(DWORD flags) override { return E_NOTIMPL; }
  STDMETHODIMP ClearSelectedData(DWORD flags) override { return E_NOTIMPL; }
  STDMETHODIMP SetSaveWithoutPrompt(VARIANT_BOOL on) override { return E_NOTIMPL; }
  // A refusal is not a "no": the flag is set to neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0).
  // Code that reads it without testing the HRESULT sees its own starting value.
  STDMETHODIMP GetSaveWithoutPrompt(VARIANT_BOOL *on) override { return E_NOTIMPL; }
  STDMETHODIMP SetCommentText(ITrevoComment *comment, IZELString *text) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetUnitsOfChannel(DWORD a, DWORD mode, LONG channel, IUnknown *conversion) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP AddCommentEx(DWORD options, LONG channel, ULONGLONG position, IZELString *text,
                            DWORD kind, DWORD commentFlags) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP AppendFileByPath(IZELString *path, DWORD flags) override { return E_NOTIMPL; }
  STDMETHODIMP GetSamplingDevice(IUnknown **device) override { return E_NOTIMPL; }
  STDMETHODIMP ChannelDisplaySettingsFace(IUnknown **face) override { return E_NOTIMPL; }
  STDMETHODIMP ChannelSettingsFace(IUnknown **face) override { return E_NOTIMPL; }
  STDMETHODIMP SetNumChannels(DWORD flags, LONG count) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordData(IRecordData **data) override { return E_NOTIMPL; }
  // As with the other yes-or-no questions, a test that needs the answer "not sampling" must
  // override this and write VARIANT_FALSE with S_OK.
  STDMETHODIMP IsSampling(DWORD a, VARIANT_BOOL *sampling, DWORD c) override { return E_NOTIMPL; }
  STDMETHODIMP MoveComment(DWORD flags, ITrevoComment *comment, ULONGLONG position) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetMacroController(IUnknown **controller) override { return E_NOTIMPL; }
  STDMETHODIMP GetStateFlags(DWORD *flags) override { return E_NOTIMPL; }
  STDMETHODIMP SetCloseWithLastView(VARIANT_BOOL on) override { return E_NOTIMPL; }
  STDMETHODIMP GetCloseWithLastView(VARIANT_BOOL *on) override { return E_NOTIMPL; }
  STDMETHODIMP GetAutomationDocument(IUnknown **document) override { return E_NOTIMPL; }
  STDMETHODIMP RunFindDialog2(IUnknown *what) override { return E_NOTIMPL; }
  STDMETHODIMP IsSetSelectionDialogActive(VARIANT_BOOL *active) override { return E_NOTIMPL; }
  STDMETHODIMP ApplySelectionMessage(IAutoTrevoSelection *selection) override { return E_NOTIMPL; }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **selection) override { return E_NOTIMPL; }
  // DataDocument overrides this one to hand out its recording data, with a reference added for the
  // caller, when the kind's id is DataSpaceRecords.
  STDMETHODIMP GetRecordDataOfKind(DWORD a, const DataKindRecord *kind,
                                   IRecordData **data) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetPositionTextOfKind(DWORD a, const DataKindRecord *kind, ULONGLONG position,
                                     DWORD flags, DWORD timeFormat, IZELString **text) override {
    return E_NOTIMPL;
  }
  // The record is not zeroed, so its fields hold whatever the caller put there.
  STDMETHODIMP GetMarkerRecord(TMarkerInfo *record) override { return E_NOTIMPL; }
  STDMETHODIMP SetMarkerRecord(const TMarkerInfo *record) override { return E_NOTIMPL; }
  STDMETHODIMP GetFileMoniker(IUnknown **moniker) override { return E_NOTIMPL; }
  STDMETHODIMP RefreshRunningObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetDataKindOfId(DWORD id, DataKindRecord *kind) override { return E_NOTIMPL; }
  STDMETHODIMP RunFindDialog(IUnknown *what, IZELString *caption) override { return E_NOTIMPL; }
  STDMETHODIMP GetAspectMarker(IUnknown **marker) override { return E_NOTIMPL; }
  STDMETHODIMP SaveAsDefaultSettings() override { return E_NOTIMPL; }
  STDMETHODIMP IsBusySampling(DWORD a, VARIANT_BOOL *busy) override { return E_NOTIMPL; }
  STDMETHODIMP IsRecordingMacro(VARIANT_BOOL *recording) override { return E_NOTIMPL; }
  STDMETHODIMP GetSelectionRecordData(IRecordData **data, DWORD a) override { return E_NOTIMPL; }
  STDMETHODIMP GetDataPad(IUnknown **dataPad) override { return E_NOTIMPL; }
  STDMETHODIMP PasteFromStorage(DWORD flags, IStorage *storage) override { return E_NOTIMPL; }
  // Neither the arrays nor their counts are read, so a count that does not fit its array goes
  // unnoticed here. No file is written.
  STDMETHODIMP WriteResampledData(DWORD formatFlags, IZELString *path, LONG block,
                                  LONG channelCount, const LONG *channels, LONG rateCount,
                                  const double *rates, LONG method) override {
    return E_NOTIMPL;
  }
  // The VARIANT is not initialised here, so a caller that clears it afterwards must have called
  // VariantInit on it first.
  STDMETHODIMP GetPositionTimeOfKind(DWORD a, const DataKindRecord *kind, ULONGLONG position,
                                     DWORD flags, DWORD timeFormat, VARIANT *time) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetUnitsOfChannelEx(DWORD a, DWORD mode, ULONGLONG target,
                                   IUnknown *conversion) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP QueryScriptHost(IUnknown **host) override { return E_NOTIMPL; }
  STDMETHODIMP SetMarker(LONG channel, ULONGLONG position, const DataKindRecord *kind) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP DisplaySettingsFace(IUnknown **face) override { return E_NOTIMPL; }
  // The exception in this class: the return type is a plain LONG and not an HRESULT, so it answers
  // 0. E_NOTIMPL would reach the caller as a large negative number.
  STDMETHODIMP_(LONG) ClearChannel() override { return 0; }
  STDMETHODIMP ClearSelection() override { return E_NOTIMPL; }
  STDMETHODIMP ReadFileData(DWORD value, IStorage *storage, IRecordData **data) override {
    return E_NOTIMPL;
  }
  // Closing does not end the object's life, which matters for fakes such as DataDocument that live
  // on the stack and ignore their reference count.
  STDMETHODIMP CloseDocument(DWORD flags) override { return E_NOTIMPL; }
  STDMETHODIMP GetDocumentNumberText(IZELString **text) override { return E_NOTIMPL; }
  STDMETHODIMP SendSettingsToHardware(DWORD flags, DWORD value) override { return E_NOTIMPL; }
};

// An undo history owned by nothing more than the test.
class History : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>, Executor> {
 public:
  // The list has a single entry, which pairs IUnknown with IUndoHistory. A test that needs a
  // further interface from the history has to extend this list.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<qv::Via<IUnknown, IUndoHistory>>(this, iid, out);
  }
  // The HRESULT behind the pointer is left as it came in, so this hook does not change the outcome
  // of an action.
  void OnBeforeAction(IAction *, int, HRESULT *) override {}
  // Keeps the outcome of the latest action only. Each call overwrites the one before, so a test
  // that runs two actions must look at the fields between them. The action and the text are
  // dropped.
  void OnAfterAction(bool m, IAction *, int, HRESULT r, const ZEL::String &) override {
    lastModified = m;
    lastResult = r;
  }
  // The flag passed here is ignored; lastModified changes through OnAfterAction alone.
  void SetDocumentModified(bool) override {}
  void PrepareForFirstAction(IAction *) override {}
  // The starting values, false and S_OK, equal the outcome of an action that succeeded and
  // modified nothing. These fields alone therefore do not prove that an action ran.
  bool lastModified = false;
  HRESULT lastResult = S_OK;
};

}  // namespace acttest
