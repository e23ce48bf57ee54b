// The automation type library: its identities, the dual interfaces the Document and the
// Application objects implement, the event interface, the enumerations and the type tables
// that stand for the library (registered in process under LIBID_ZELTrevo 1.0, locale
// 0x409).
//
// The tables are static and live for the process. RegisterTypeLibrary may be called any
// number of times from the GUI thread; LoadTypeInfoOf serves type information from the
// registered library. Threads: GUI thread.
#pragma once

#include <span>

#include "messages/selection/automationselection.h"
#include "messages/script/scriptcollection.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/oaidl.h"
#include "printing/clipboard/oleobject.h"

namespace ZEL {

// LIBID_ZELTrevo and its version and locale: messages/automationselection.h.

inline constexpr CLSID CLSID_Application = qv::MakeGuid("{B87512A3-5FA9-4B69-9833-F2F57CE9F799}");
// Distinct from CLSID_Application, which the Application object registers in the running object
// table. The tests get the selection's factory as a plain IClassFactory that answers neither
// IDispatch nor the Application interface.
inline constexpr CLSID CLSID_Selection = qv::MakeGuid("{64CB897B-8C8B-4888-8A66-9C01E59867B3}");
inline constexpr CLSID CLSID_Services = qv::MakeGuid("{887AE6EA-60B9-4446-B991-2A8F11735C51}");
using ::CLSID_TrevoDocumentFile;  // the class a recording file reports

// ---- Enumerations of the library

enum TrevoDocSaveAsOptions : LONG {
  // Each nonzero value is a bit of its own, so the saveAsFlags argument of SaveAs can carry both:
  // 1 | 2 = 3. Test them with a mask, not with equality.
  kTDSNone = 0,
  kTDSUseLastSaveOptions = 1,
  kTDSSaveAllDisplayableChannels = 2,
};
// Alternatives, not bits: StartSampling takes exactly one as its stopMode. The argument is a plain
// LONG, so a script can pass a number outside 0 to 2.
enum SampleStopMode : LONG {
  kSMSampleForPeriod = 0,
  kSMStopSamplingAfterTriggerTime = 1,
  kSMUserStop = 2,
};
// ULONG because bit 31 does not fit a positive LONG. SetArithChanCalc receives the flags as a
// LONG, so kSetCalcAutoScale arrives as -2147483648 and all three together as -536870912. Test the
// bits; a comparison such as flags > 0 would lose them.
enum TSetChanCalcFlags : ULONG {
  kSetCalcAutoScale = 0x80000000u,
  kSetCalcScaleOutput = 0x40000000u,
  kSetCalcUseSourceUnits = 0x20000000u,
};
// Bits for the partFlags argument of the document's GetName. They add up: file and extension are 8
// | 16 = 24, and path, file and extension are 4 | 8 | 16 = 28.
enum TrevoNameParts : LONG {
  kTNPServer = 1,
  kTNPDevice = 2,
  kTNPPath = 4,
  kTNPFile = 8,
  kTNPExt = 16,
};
// The eventId values of IZELTrevoServices::RegisterScriptEvent. They are a separate numbering from
// the dispids of the document's event interface: the key event is 4 here and 10 there, the
// guideline event 3 here and 9 there.
enum ScriptingEventIds : LONG {
  kDefaultEvent = 0,
  kEventChannelEvent = 1,
  kDigitalIOEvent = 2,
  kGuidelineEvent = 3,
  kKeyPressedEvent = 4,
};
// Chooses the element type of the array that the data getters return. With kArrayOfDoubles,
// GetChannelData answers a VARIANT of type VT_ARRAY | VT_R8, whose elements can be read directly
// as doubles.
enum ChannelDataFlags : LONG {
  kArrayOfVariants = 0,
  kArrayOfDoubles = 1,
};
// The point argument of GetSelectedValue, which reads one end of the selection at a time.
enum PointWithinSelection : LONG {
  kPointAtSelectionStart = 0,
  kPointAtSelectionEnd = 1,
};
// The plotType argument of PlotDataPadSelection. The values are part of the scripting contract,
// since a script may pass the bare number, so existing ones must keep their meaning.
enum PlotType : LONG {
  kPlotBar = 0,
  kPlotTime = 1,
  kPlotScatter = 2,
  kPlotHistogram = 3,
  kPlotCurveFit = 4,
};

// The enumerations as the library lists them (the type tables hold no enumerations).
struct EnumConstant {
  // Not owned: the struct holds only the pointer, so the text must live as long as the table that
  // names it.
  const OLECHAR *name;
  LONG value;
};
// One enumeration with its constants. The span is a view and copies nothing, so the constants need
// static storage as well.
struct EnumDescription {
  const OLECHAR *name;
  std::span<const EnumConstant> constants;
};
// The caller gets a view of the list and frees nothing.
std::span<const EnumDescription> TypeLibraryEnumerations();

// ---- Interfaces

QV_DEFINE_IID(IZELTrevoPlot, "{C439500E-1502-4EAB-AD25-6A1C7398293C}");
// The numbers beside the members are zero-based vtable slots: IUnknown takes 0 to 2 and IDispatch
// 3 to 6, so the first member of a dual interface lands on 7. Early-bound clients call by slot, so
// inserting, removing or reordering a member makes them call the wrong one; the type tables must
// describe the same order.
struct IZELTrevoPlot : IDispatch {
  // By COM convention the returned BSTR belongs to the caller, who frees it with SysFreeString.
  STDMETHOD(get_Markup)(BSTR *markup) PURE;  // 7
  STDMETHOD(put_Markup)(BSTR markup) PURE;   // 8
  // Slot 9. A VARIANT_BOOL is true as -1 (VARIANT_TRUE), so compare it with VARIANT_FALSE rather
  // than with 1.
  STDMETHOD(PlotDataPadSelection)(LONG plotType, VARIANT_BOOL updatesOnline, BSTR colourRGB) PURE;
  STDMETHOD(get_ViewInstance)(LONG *instance) PURE;  // 10
  STDMETHOD(OpenView)() PURE;                        // 11
};

QV_DEFINE_IID(IZELTrevoServices, "{2872728F-3507-43FC-AAEB-795F91B39C3E}");
// The numbers are vtable slots again, 7 to 16, with the same rule on member order as for the plot
// interface.
struct IZELTrevoServices : IDispatch {
  STDMETHOD(Sleep)(LONG ms, VARIANT_BOOL showDefaultMsg) PURE;                       // 7
  STDMETHOD(Breakpoint)(BSTR msgText, VARIANT_BOOL hasStopBtn) PURE;                 // 8
  STDMETHOD(ShowProgressInPlayer)(LONG curMs, LONG totalMs, BSTR description) PURE;  // 9
  STDMETHOD(EndProgress)() PURE;                                                     // 10
  STDMETHOD(StopMacroExecution)() PURE;                                              // 11
  STDMETHOD(ShouldExitCurrentRepeat)(VARIANT_BOOL *exitRepeat) PURE;                 // 12
  // Slot 13. eventId is one of ScriptingEventIds, passed as a LONG.
  STDMETHOD(RegisterScriptEvent)(LONG eventId, BSTR optionalInfo, BSTR eventHandler) PURE;
  STDMETHOD(PlayBeep)(LONG freqHerz, LONG durationMsec) PURE;  // 14
  STDMETHOD(IsPlayingMacro)(VARIANT_BOOL *playing) PURE;       // 15
  STDMETHOD(DeregisterScriptEvents)() PURE;                    // 16
};

// The Application and Document interfaces name each other in their signatures; pointers need only
// this declaration.
struct IZELTrevoDocument;

QV_DEFINE_IID(IZELTrevoApplication, "{CFD3ECFA-750D-4BBE-8C47-90B61733D3F1}");
// Vtable slots 7 to 22. Several getters answer S_FALSE, which SUCCEEDED counts as success, when
// there is nothing to give; a caller must look at the out value or compare with S_OK.
struct IZELTrevoApplication : IDispatch {
  STDMETHOD(get_Name)(BSTR *name) PURE;                                 // 7
  STDMETHOD(get_FullName)(BSTR *name) PURE;                             // 8
  // The Application is the top of the object model, so it answers itself here.
  STDMETHOD(get_Parent)(IZELTrevoApplication **parent) PURE;            // 9
  // Without an active document the answer is S_FALSE and a null pointer. Otherwise the caller
  // receives a reference to release.
  STDMETHOD(get_ActiveDocument)(IZELTrevoDocument **doc) PURE;          // 10
  STDMETHOD(get_Application)(IZELTrevoApplication **application) PURE;  // 11
  STDMETHOD(get_Visible)(VARIANT_BOOL *visible) PURE;                   // 12
  // With VARIANT_FALSE the close message is only posted, so S_OK means that it was queued and not
  // that the program closed. With VARIANT_TRUE every open document is marked as discarded, the
  // close is sent, and an answer of 0 from the main window gives S_FALSE.
  STDMETHOD(Quit)(VARIANT_BOOL discardUnsavedDocs) PURE;                // 13
  // Busy means that the main window is disabled, as under a modal dialog. The HRESULT repeats the
  // answer: S_OK with VARIANT_TRUE, S_FALSE with VARIANT_FALSE, the latter also when there is no
  // main window.
  STDMETHOD(get_Busy)(VARIANT_BOOL *busy) PURE;                         // 14
  STDMETHOD(get_GettingStartedFolder)(BSTR *path) PURE;                 // 15
  // An empty folder gives S_FALSE and leaves the text null.
  STDMETHOD(get_MyDataFolder)(BSTR *path) PURE;                         // 16
  STDMETHOD(ShowHtmlFrame)
  (BSTR path, VARIANT_BOOL isVoskTar, LONG x, LONG y, LONG width, LONG height) PURE;  // 17
  // The object handed out is the same one get_ActiveDocument gives once that document is active.
  // By name, a script may leave out flags.
  STDMETHOD(Open)(BSTR path, LONG flags, IZELTrevoDocument **doc) PURE;               // 18
  STDMETHOD(GetConfigTabText)(BSTR tabName, BSTR *text) PURE;                         // 19
  STDMETHOD(get_MyWelcomeCenterFolder)(BSTR *path) PURE;                              // 20
  // Slot 21. With no active document the answer is S_FALSE and an empty, non-null BSTR, which the
  // caller still frees.
  STDMETHOD(CloseActiveDocument)(VARIANT_BOOL discardUnsavedDoc, BSTR *closedDocName) PURE;
  STDMETHOD(get_AppExeFolder)(BSTR *path) PURE;  // 22
};

QV_DEFINE_IID(IZELTrevoDocument, "{9A74BBA2-5C34-4231-9275-3E7E24A042B8}");
// Here the numbers are dispids, not slots. The first member is dispid 1 in slot 7, so slot =
// dispid + 6 up to the put of SelectionObject (46, slot 52). Its get shares the dispid but takes
// slot 53, so from get_Macros on the slot is dispid + 7. Both numberings are fixed for clients:
// add members at the end only.
struct IZELTrevoDocument : IDispatch {
  STDMETHOD(get_Application)(IZELTrevoApplication **application) PURE;                  // dispid 1
  STDMETHOD(get_Parent)(IZELTrevoApplication **parent) PURE;                            // 2
  STDMETHOD(get_Name)(BSTR *name) PURE;                                                 // 3
  STDMETHOD(get_FullName)(BSTR *name) PURE;                                             // 4
  STDMETHOD(get_Path)(BSTR *path) PURE;                                                 // 5
  STDMETHOD(get_Saved)(VARIANT_BOOL *saved) PURE;                                       // 6
  STDMETHOD(Activate)() PURE;                                                           // 7
  STDMETHOD(Close)(VARIANT_BOOL discardUnsavedDoc) PURE;                                // 8
  STDMETHOD(Print)(VARIANT_BOOL suppressDialog) PURE;                                   // 9
  STDMETHOD(Save)() PURE;                                                               // 10
  // A script may pass the path alone. saveAsFlags takes TrevoDocSaveAsOptions bits.
  STDMETHOD(SaveAs)(BSTR path, VARIANT_BOOL saveSelectionOnly, LONG saveAsFlags) PURE;  // 11
  // When a script leaves out the channel, the comment is made with channel -1. It is placed at the
  // end of the data, not at the selection.
  STDMETHOD(AppendComment)(BSTR comment, LONG channel) PURE;                            // 12
  STDMETHOD(PlayMacro)(BSTR macro, VARIANT_BOOL *succeeded) PURE;                       // 13
  // Dispid 14. stopMode is one of SampleStopMode.
  STDMETHOD(StartSampling)(double time, VARIANT_BOOL waitForSamplingEnd, LONG stopMode) PURE;
  STDMETHOD(StopSampling)() PURE;                            // 15
  STDMETHOD(AddToDataPad)() PURE;                            // 16
  STDMETHOD(get_NumberOfRecords)(LONG *count) PURE;          // 17
  STDMETHOD(get_NumberOfChannels)(LONG *count) PURE;         // 18
  STDMETHOD(GetRecordLength)(LONG block, LONG *ticks) PURE;  // 19
  STDMETHOD(get_SelectionStartRecord)(LONG *record) PURE;    // 20
  STDMETHOD(get_SelectionStartOffset)(LONG *offset) PURE;    // 21
  STDMETHOD(get_SelectionEndRecord)(LONG *record) PURE;      // 22
  STDMETHOD(get_SelectionEndOffset)(LONG *offset) PURE;      // 23
  STDMETHOD(SetSelectionRange)
  (LONG startBlock, LONG startBlockOffset, LONG endBlock, LONG endBlockOffset) PURE;  // 24
  STDMETHOD(IsChannelSelected)(LONG channel, VARIANT_BOOL *selected) PURE;            // 25
  STDMETHOD(SelectChannel)(LONG channel, VARIANT_BOOL select) PURE;                   // 26
  STDMETHOD(ResetSelection)() PURE;                                                   // 27
  STDMETHOD(SelectRecord)(LONG block) PURE;                                           // 28
  STDMETHOD(AppendFile)(BSTR filePath) PURE;                                          // 29
  STDMETHOD(ImportMacros)(BSTR filePath) PURE;                                        // 30
  // A DATE is a double counting days from 30 December 1899, with the time of day as the fraction:
  // 2.25 is 1 January 1900, 06:00.
  STDMETHOD(GetRecordStartDate)(LONG block, VARIANT_BOOL ut, DATE *date) PURE;        // 31
  STDMETHOD(GetRecordSecsPerTick)(LONG block, double *seconds) PURE;                  // 32
  // The caller owns the returned VARIANT and releases it with VariantClear.
  STDMETHOD(GetDataPadCurrentValue)(LONG column, VARIANT *value) PURE;                // 33
  STDMETHOD(GetDataPadColumnFuncName)(LONG column, BSTR *name) PURE;                  // 34
  STDMETHOD(GetDataPadColumnUnit)(LONG column, BSTR *unit) PURE;                      // 35
  STDMETHOD(GetDataPadColumnChannel)(LONG column, LONG *channel) PURE;                // 36
  STDMETHOD(SetArithChanCalc)
  (LONG channel, BSTR arithExpression, BSTR unitsName, LONG decimalPlaces, double scaleTop,
   double scaleBottom, LONG chanCalcFlags) PURE;                                        // 37
  STDMETHOD(SetChannelName)(LONG channel, BSTR nameIn) PURE;                            // 38
  STDMETHOD(AddCommentAtSelection)(BSTR comment, LONG channel) PURE;                    // 39
  STDMETHOD(PlayMessage)(BSTR message) PURE;                                            // 40
  STDMETHOD(GetName)(LONG partFlags, BSTR *name) PURE;                                  // 41
  STDMETHOD(SetDevice)(LONG deviceIndex, BSTR name, VARIANT_BOOL *succeeded) PURE;      // 42
  STDMETHOD(TickPositionToRecordTime)(LONG block, LONG tickOffset, double *time) PURE;  // 43
  STDMETHOD(RecordTimeToTickPosition)(LONG block, double timeOffset, LONG *tick) PURE;  // 44
  STDMETHOD(SetSelectionTime)
  (LONG startBlock, double startOffsetInSecs, LONG endBlock, double endOffsetInSecs) PURE;  // 45
  // The put comes before the get in the vtable. Both carry dispid 46, so Invoke tells them apart
  // by DISPATCH_PROPERTYPUT or DISPATCH_PROPERTYGET alone.
  STDMETHOD(put_SelectionObject)(IZELTrevoSelection *selection) PURE;                       // 46
  STDMETHOD(get_SelectionObject)(IZELTrevoSelection **selection) PURE;                      // 46
  STDMETHOD(get_Macros)(IZELTrevoScripts **macros) PURE;                                    // 47
  STDMETHOD(WaitWhileSampling)() PURE;                                                      // 48
  STDMETHOD(get_Services)(IZELTrevoServices **services) PURE;                               // 49
  STDMETHOD(GetDigitalInputBit)(LONG bitNumber, LONG *state) PURE;                          // 50
  STDMETHOD(GetDigitalOutputBit)(LONG bitNumber, LONG *state) PURE;                         // 51
  STDMETHOD(GetDigitalInputState)(LONG *state) PURE;                                        // 52
  STDMETHOD(GetDigitalOutputState)(LONG *state) PURE;                                       // 53
  STDMETHOD(SetAnalogOutputValue)(LONG outputNumber, double value) PURE;                    // 54
  STDMETHOD(SetDigitalOutputBit)(LONG bitNumber, LONG state) PURE;                          // 55
  STDMETHOD(SetDigitalOutputState)(LONG state) PURE;                                        // 56
  STDMETHOD(get_IsSampling)(VARIANT_BOOL *sampling) PURE;                                   // 57
  STDMETHOD(get_IsRecordMode)(VARIANT_BOOL *recordMode) PURE;                               // 58
  STDMETHOD(GetDataPadValue)
  (LONG sheetNumber, LONG rowNumber, LONG columnNumber, VARIANT *value) PURE;  // 59
  // Channel, block and sample are counted from 1. With one record whose second channel holds 100,
  // 101, 102 and so on, (1, 2, 1, 3, 4) gives four doubles starting at the third sample: 102, 103,
  // 104, 105, times the channel's scale.
  STDMETHOD(GetChannelData)
  (LONG flags, LONG channelNumber, LONG blockNumber, LONG startSample, LONG numSamples,
   VARIANT *data) PURE;                                                              // 60
  STDMETHOD(GetChannelName)(LONG channelNumber, BSTR *name) PURE;                    // 61
  STDMETHOD(GetUnits)(LONG channelNumber, LONG blockNumber, BSTR *units) PURE;       // 62
  STDMETHOD(GetSelectedData)(LONG flags, LONG channelNumber, VARIANT *data) PURE;    // 63
  STDMETHOD(GetSelectedValue)(LONG point, LONG channelNumber, VARIANT *value) PURE;  // 64
  STDMETHOD(SaveTrevoViewAsImage)(BSTR path, LONG width, LONG height) PURE;          // 65
  STDMETHOD(GetVimbeChannelData)
  (LONG flags, LONG channelNumber, LONG pageNumber, LONG subPageNumber, double secondsBeforeZeroPos,
   double secondsAfterZeroPos, VARIANT *data) PURE;  // 66
  STDMETHOD(MatLabPutChannelData)
  (IDispatch *matlab, BSTR varName, BSTR workspace, LONG flags, LONG channelNumber,
   LONG blockNumber, LONG startSampleNumber, LONG desiredSamples, LONG *numberSamples) PURE;
  // real and imag come as the caller passed them (a by-reference VARIANT stays one).
  STDMETHOD(MatLabPutFullMatrix)
  (IDispatch *matlab, BSTR varName, BSTR workspace, VARIANT real, VARIANT imag) PURE;  // 68
  STDMETHOD(get_SamplingRecord)(LONG *record) PURE;                                    // 69
  STDMETHOD(get_NumberOfDisplayedChannels)(LONG *count) PURE;                          // 70
  STDMETHOD(CreatePlot)(BSTR name, IZELTrevoPlot **plot) PURE;                         // 71
  STDMETHOD(GetPlot)(BSTR name, IZELTrevoPlot **plot) PURE;                            // 72
  STDMETHOD(AppendFileEx)(BSTR filePath, LONG flags) PURE;                             // 73
  STDMETHOD(GetPlotId)(BSTR name, BSTR *id) PURE;                                      // 74
  STDMETHOD(GetViewPos)(BSTR viewType, VARIANT *value) PURE;                           // 75
  STDMETHOD(TVCDebugCommand)(BSTR command, BSTR serial, BSTR *reply) PURE;             // 76
};

// The document's events, fired through IDispatch::Invoke of the sinks.
QV_DEFINE_IID(IQuorvaneDocEvents, "{1CE6245D-D0DE-4ED0-BEB4-C07AEDB79703}");
// Sinks get these numbers as the dispid of Invoke, so a sink needs only IDispatch and a switch on
// the number. Renumbering would silently send events to the wrong handler.
inline constexpr DISPID kDispOnStartSampling = 1;
inline constexpr DISPID kDispOnStartSamplingBlock = 2;
inline constexpr DISPID kDispOnNewSamples = 3;
inline constexpr DISPID kDispOnFinishSamplingBlock = 4;
inline constexpr DISPID kDispOnFinishSampling = 5;
inline constexpr DISPID kDispOnSelectionChange = 6;
inline constexpr DISPID kDispOnCommentAdded = 7;
inline constexpr DISPID kDispOnDigitalInputChangedAdvanced = 8;
inline constexpr DISPID kDispOnGuidelineCrossed = 9;
inline constexpr DISPID kDispOnKeysPressed = 10;
inline constexpr DISPID kDispOnDataPadSelectionChanged = 11;
inline constexpr DISPID kDispOnEventDataArrived = 12;
// A sink cannot find this member through the type information, so it must recognise the number
// itself.
inline constexpr DISPID kDispEvent13 = 13;  // fired, not declared in the library

// ---- The library

const qv::disp::Library &TypeLibrary();
// Makes the library known to LoadRegTypeLib (again). Its HRESULT.
HRESULT RegisterTypeLibrary();
// The type information of an interface or coclass of the library, registering it first
// when LoadRegTypeLib does not know it; one reference.
HRESULT LoadTypeInfoOf(REFGUID guid, LCID lcid, ITypeInfo **info);

}  // namespace ZEL
