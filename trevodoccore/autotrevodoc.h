// The document's operation interface (IAutoTrevoDoc, slots 7 to 92 over IDispatch), the
// display face of a document's views (IDataDisplay), the selection history face and the
// records they pass. The core document and its data object implement IAutoTrevoDoc; views
// implement IDataDisplay; the data object aggregates the selection history.
//
// Counted getters add a reference and accept a null out (nothing is written then). Booleans
// are VARIANT_BOOL. Threads: GUI thread only.
#pragma once

#include "data/recording/datainterfaces.h"
#include "framework/vekids.h"
#include "platform/com/oaidl.h"
#include "platform/vek/vek.h"

struct IAutoTrevoSelection;
struct IZELString;
struct IStorage;

// A data-kind record: which data of a document a position or a selection refers to.
struct DataKindRecord {
  DWORD id;
  DWORD flags;
  bool operator==(const DataKindRecord &) const = default;
};
inline constexpr DataKindRecord kMainDataKind{VEKIds::DataSpaceRecords, 0};

// A position that means none: record and tick both 0x7FFFFFFF.
inline constexpr ULONGLONG kNoPosition = 0x7FFFFFFF7FFFFFFFull;

// The marker's position record, copied whole in and out.
struct TMarkerInfo {
  ULONGLONG position;  // record << 32 | tick
  LONG channel;
  DWORD reserved1;
  LONG valid;  // non-zero when the marker is placed
  DWORD reserved2;
  DataKindRecord kind;
  DWORD reserved3;
  DWORD reserved4;
};
static_assert(sizeof(TMarkerInfo) == 40);
static_assert(offsetof(TMarkerInfo, channel) == 8);
static_assert(offsetof(TMarkerInfo, valid) == 16);
static_assert(offsetof(TMarkerInfo, kind) == 24);

// The bit of GetStateFlags that says the document is modified (it differs from its file).
inline constexpr DWORD kStateModified = 0x10000000;

QV_DEFINE_IID(IAutoTrevoDoc, "{864B2DE1-3F7F-11D1-9981-00C0DF492697}");
struct IAutoTrevoDoc : IDispatch {
  STDMETHOD(ApplySelectionMessageMarked)(IAutoTrevoSelection *selection) PURE;  // 7
  STDMETHOD(GetSelectionShim)(IUnknown **shim) PURE;                            // 8
  STDMETHOD(GetNumDataChannels)(LONG *count) PURE;                              // 9
  STDMETHOD(GetNumDisplayChannels)(LONG *count) PURE;                           // 10
  STDMETHOD(SetNumDisplayChannels)(LONG count) PURE;                            // 11
  STDMETHOD(GetNumChannelsMax)(LONG *count) PURE;                               // 12
  STDMETHOD(SetTimeFormat)(DWORD format) PURE;                                  // 13
  STDMETHOD(GetTimeFormat)(LONG *format) PURE;                                  // 14
  STDMETHOD(GetPositionText)
  (ULONGLONG position, DWORD flags, DWORD timeFormat, IZELString **text) PURE;    // 15
  STDMETHOD(GetTrevoData)(ITrevoData2 **data) PURE;                               // 16
  STDMETHOD(QueryChannelTitle)(LONG channel, IZELString **title) PURE;            // 17
  STDMETHOD(QueryChannelColour)(LONG channel, DWORD *reserved, DWORD *rgb) PURE;  // 18
  STDMETHOD(QueryChannelColourRef)(LONG channel, COLORREF *colour) PURE;          // 19
  STDMETHOD(QueryChannelStyle)(LONG channel, DWORD *style) PURE;                  // 20
  STDMETHOD(GetSettingsMessageSink)(IUnknown **sink) PURE;                        // 21
  STDMETHOD(GetMacroLibrary)(IUnknown **library) PURE;                            // 22
  STDMETHOD(PlayMacroByName)(IZELString *name, DWORD a) PURE;                     // 23
  // 24: a comment through the undoable AddComment action; position 0x0000FFFFFFFFFFFF is the
  // end of the data (nothing, S_OK, without records); another must lie in a block (else
  // S_FALSE). kind is the comment's kind word.
  STDMETHOD(AppendComment)(LONG channel, ULONGLONG position, IZELString *text, DWORD kind) PURE;
  STDMETHOD(SetMarkerAtPosition)(LONG channel, ULONGLONG position, DWORD extra) PURE;  // 25
  STDMETHOD(GetMarkerPosition)(LONG *channel, ULONGLONG *position) PURE;               // 26
  // 27, 28: sampling for time seconds (0: no limit; value goes with the settings when they
  // are sent first); the stop.
  STDMETHOD(StartSampling)(double time, DWORD value) PURE;                // 27
  STDMETHOD(StopSampling)() PURE;                                         // 28
  STDMETHOD(RenameChannelUndoable)(LONG channel, IZELString *name) PURE;  // 29
  // 30, 33, 46: comments changed through the undo history.
  STDMETHOD(DeleteComment)(ITrevoComment *comment) PURE;                       // 30
  STDMETHOD(AutoScaleChannels)(LONG channel) PURE;                             // 31
  STDMETHOD(AddCommentsUndoable)(DWORD count, ITrevoComment **comments) PURE;  // 32
  STDMETHOD(DeleteComments)(DWORD count, ITrevoComment **comments) PURE;       // 33
  // 34, 35: the device's description of an input or output as indented text (always
  // written, empty without one); the device's answer, E_FAIL without a device.
  STDMETHOD(GetInputSettingsText)(DWORD input, IZELString **text) PURE;        // 34
  STDMETHOD(GetOutputSettingsText)(DWORD a, DWORD b, IZELString **text) PURE;  // 35
  STDMETHOD(DeviceInputCall)(DWORD a, DWORD b, DWORD c) PURE;                  // 36
  STDMETHOD(DeviceOutputCall)(DWORD a, DWORD b, DWORD c) PURE;                 // 37
  STDMETHOD(GetPrintedOnText)(IZELString **text) PURE;                         // 38
  STDMETHOD(NotifyDataChanged)() PURE;                                         // 39
  // 40 to 43, 80 and 87: the clipboard and data editing. requester is the asking view (null:
  // none); the top bit of the paste flags pastes after the last record.
  STDMETHOD(CopyToClipboard)(DWORD wholeChannels, IUnknown *requester) PURE;  // 40
  STDMETHOD(Cut)(DWORD wholeChannels, IUnknown *requester) PURE;              // 41
  STDMETHOD(PasteFromClipboard)(DWORD flags) PURE;                            // 42
  STDMETHOD(ClearSelectedData)(DWORD flags) PURE;                             // 43
  STDMETHOD(SetSaveWithoutPrompt)(VARIANT_BOOL on) PURE;                      // 44
  STDMETHOD(GetSaveWithoutPrompt)(VARIANT_BOOL *on) PURE;                     // 45
  STDMETHOD(SetCommentText)(ITrevoComment *comment, IZELString *text) PURE;   // 46
  STDMETHOD(SetUnitsOfChannel)(DWORD a, DWORD mode, LONG channel, IUnknown *conversion) PURE;
  // 48: a comment at a block position; E_INVALIDARG for a position outside the data. With
  // option bit 30 it goes straight into the data (numbered when the comment flags have bit
  // 30) and Document+10 is raised with it; otherwise the undoable AddComment action runs.
  STDMETHOD(AddCommentEx)
  (DWORD options, LONG channel, ULONGLONG position, IZELString *text, DWORD kind,
   DWORD commentFlags) PURE;                                                             // 48
  STDMETHOD(AppendFileByPath)(IZELString *path, DWORD flags) PURE;                       // 49
  STDMETHOD(GetSamplingDevice)(IUnknown **device) PURE;                                  // 50
  STDMETHOD(ChannelDisplaySettingsFace)(IUnknown **face) PURE;                           // 51
  STDMETHOD(ChannelSettingsFace)(IUnknown **face) PURE;                                  // 52
  STDMETHOD(SetNumChannels)(DWORD flags, LONG count) PURE;                               // 53
  STDMETHOD(GetRecordData)(IRecordData **data) PURE;                                     // 54
  STDMETHOD(IsSampling)(DWORD a, VARIANT_BOOL *sampling, DWORD c) PURE;                  // 55
  STDMETHOD(MoveComment)(DWORD flags, ITrevoComment *comment, ULONGLONG position) PURE;  // 56
  STDMETHOD(GetMacroController)(IUnknown **controller) PURE;                             // 57
  STDMETHOD(GetStateFlags)(DWORD *flags) PURE;                                           // 58
  STDMETHOD(SetCloseWithLastView)(VARIANT_BOOL on) PURE;                                 // 59
  STDMETHOD(GetCloseWithLastView)(VARIANT_BOOL *on) PURE;                                // 60
  STDMETHOD(GetAutomationDocument)(IUnknown **document) PURE;                            // 61
  STDMETHOD(RunFindDialog2)(IUnknown *what) PURE;                                        // 62
  STDMETHOD(IsSetSelectionDialogActive)(VARIANT_BOOL *active) PURE;                      // 63
  STDMETHOD(ApplySelectionMessage)(IAutoTrevoSelection *selection) PURE;                 // 64
  STDMETHOD(GetSelection)(IAutoTrevoSelection **selection) PURE;                         // 65
  STDMETHOD(GetRecordDataOfKind)(DWORD a, const DataKindRecord *kind, IRecordData **data) PURE;
  STDMETHOD(GetPositionTextOfKind)
  (DWORD a, const DataKindRecord *kind, ULONGLONG position, DWORD flags, DWORD timeFormat,
   IZELString **text) PURE;                                             // 67
  STDMETHOD(GetMarkerRecord)(TMarkerInfo *record) PURE;                 // 68
  STDMETHOD(SetMarkerRecord)(const TMarkerInfo *record) PURE;           // 69
  STDMETHOD(GetFileMoniker)(IUnknown **moniker) PURE;                   // 70
  STDMETHOD(RefreshRunningObject)() PURE;                               // 71
  STDMETHOD(GetDataKindOfId)(DWORD id, DataKindRecord *kind) PURE;      // 72
  // what: the receiver of the find request; caption: replaces the title, or null.
  STDMETHOD(RunFindDialog)(IUnknown *what, IZELString *caption) PURE;  // 73
  STDMETHOD(GetAspectMarker)(IUnknown **marker) PURE;                   // 74
  STDMETHOD(SaveAsDefaultSettings)() PURE;                              // 75
  STDMETHOD(IsBusySampling)(DWORD a, VARIANT_BOOL *busy) PURE;          // 76
  STDMETHOD(IsRecordingMacro)(VARIANT_BOOL *recording) PURE;            // 77
  STDMETHOD(GetSelectionRecordData)(IRecordData **data, DWORD a) PURE;  // 78
  STDMETHOD(GetDataPad)(IUnknown **dataPad) PURE;                       // 79
  STDMETHOD(PasteFromStorage)(DWORD flags, IStorage *storage) PURE;     // 80
  STDMETHOD(WriteResampledData)
  (DWORD formatFlags, IZELString *path, LONG block, LONG channelCount, const LONG *channels,
   LONG rateCount, const double *rates, LONG method) PURE;  // 81
  STDMETHOD(GetPositionTimeOfKind)
  (DWORD a, const DataKindRecord *kind, ULONGLONG position, DWORD flags, DWORD timeFormat,
   VARIANT *time) PURE;  // 82
  STDMETHOD(SetUnitsOfChannelEx)(DWORD a, DWORD mode, ULONGLONG target, IUnknown *conversion) PURE;
  STDMETHOD(QueryScriptHost)(IUnknown **host) PURE;                                         // 84
  STDMETHOD(SetMarker)(LONG channel, ULONGLONG position, const DataKindRecord *kind) PURE;  // 85
  STDMETHOD(DisplaySettingsFace)(IUnknown **face) PURE;                                     // 86
  // 1 when the one selected channel was cleared, 0 when nothing was done.
  STDMETHOD_(LONG, ClearChannel)() PURE;  // 87
  // 88: empties the selection and forgets the stored selection message.
  STDMETHOD(ClearSelection)() PURE;  // 88
  // 89: the data of another file's storage (value is not read); E_FAIL after the error box.
  STDMETHOD(ReadFileData)(DWORD value, IStorage *storage, IRecordData **data) PURE;  // 89
  STDMETHOD(CloseDocument)(DWORD flags) PURE;                                        // 90
  // 91: the document number as decimal text.
  STDMETHOD(GetDocumentNumberText)(IZELString **text) PURE;  // 91
  // 92: S_OK when sent, 1 when there was nothing to do, 0xA004821E without hardware.
  STDMETHOD(SendSettingsToHardware)(DWORD flags, DWORD value) PURE;  // 92
};

// The IDispatch of an IAutoTrevoDoc face that serves no type library: one type info is
// counted, none is given, and no name or call resolves.
template <class Base>
class AutoTrevoDocNoTypeInfo : public Base {
 public:
  using Base::Base;
  STDMETHODIMP GetTypeInfoCount(UINT *count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo **info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    return index != 0 ? DISP_E_BADINDEX : TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return TYPE_E_ELEMENTNOTFOUND;
  }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                      UINT *) override {
    return TYPE_E_ELEMENTNOTFOUND;
  }
};

// The settings descriptions a recording device gives of its inputs and outputs, as XML
// texts. The device object answers it; the document shows them indented (IAutoTrevoDoc slots
// 34 and 35).
QV_DEFINE_IID(IDeviceSettingsText, "{92A6EF15-FCCE-4163-AB9A-6D9ADFB361D5}");
struct IDeviceSettingsText : IUnknown {
  STDMETHOD(GetInputSettings)(DWORD input, IZELString **xml) PURE;        // 3
  STDMETHOD(GetOutputSettings)(DWORD a, DWORD b, IZELString **xml) PURE;  // 4
};

// The per-channel layout record a view's display face fills (operation 7).
struct ChannelLayoutRecord {
  DWORD size;  // 32
  DWORD reserved;
  double top;
  double bottom;
  LONG height;
  DWORD reserved2;
};
static_assert(sizeof(ChannelLayoutRecord) == 32);
static_assert(offsetof(ChannelLayoutRecord, top) == 8);

// The display face of a view of a document's data (the main view answers it). Slot numbers
// are the ones every caller uses: 7 the channel layout, 8 the position the view reports,
// 10 the view's state value.
QV_DEFINE_IID(IDataDisplay, "{E99E1950-6188-11D3-80B1-005004AD3C53}");
struct IDataDisplay : IUnknown {
  STDMETHOD(GetNumChannels)(LONG *count) PURE;                                             // 3
  STDMETHOD(GetShownRange)(ULONGLONG *first, ULONGLONG *last) PURE;                        // 4
  STDMETHOD(ShowPosition)(ULONGLONG position, const DataKindRecord *key, LONG flag) PURE;  // 5
  STDMETHOD(ScrollToPosition)(ULONGLONG position, const DataKindRecord *space, DWORD mode) PURE;
  STDMETHOD(GetChannelLayout)(DWORD kind, LONG channel, ChannelLayoutRecord *layout) PURE;  // 7
  STDMETHOD(GetPosition)(ULONGLONG *position) PURE;                                         // 8
  STDMETHOD(Print)(DWORD flags) PURE;                                                       // 9
  STDMETHOD(GetValue)(DWORD which, LONG *value) PURE;                                       // 10
};

// A document's recent selections, stepped back and forward.
QV_DEFINE_IID(ISelectionHistory, "{BFB68713-E658-4890-935A-48B83283AE29}");
struct ISelectionHistory : IUnknown {
  STDMETHOD(Back)() PURE;                           // 3
  STDMETHOD(Forward)() PURE;                        // 4
  STDMETHOD(CanGoBack)(VARIANT_BOOL *can) PURE;     // 5
  STDMETHOD(CanGoForward)(VARIANT_BOOL *can) PURE;  // 6
  STDMETHOD(Add)(IMessage *entry) PURE;             // 7
  STDMETHOD(Clear)() PURE;                          // 8
};

// What the data-editing actions call on the document's data object: the pre-edit event,
// the selection history and the record data.
QV_DEFINE_IID(IDocDataActions, "{5E0B7A21-3C4D-4F8E-9A61-7D2B9C0E4F13}");
struct IDocDataActions : IUnknown {
  // Raises Document+1 (the marker and views forget what the edit invalidates).
  STDMETHOD(SendPreEditMessage)() PURE;  // 3
  // The selection history (counted); S_FALSE and null when the document has none.
  STDMETHOD(GetSelectionHistory)(ISelectionHistory **history) PURE;  // 4
  STDMETHOD(GetActionRecordData)(IRecordData **data) PURE;           // 5
};
