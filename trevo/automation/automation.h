// The document's automation object (the Document class of the type library): one per open
// document, or unbound when a client made it through the class factory; it binds to a
// document on first use. Its dispatch knows two vocabularies under one name space: the
// scriptable messages of the message-class registry (asked first) and the members of
// IZELTrevoDocument. It fires the document's events to the sinks of its one connection
// point, and takes part in linking through IPersistFile and IOleItemContainer.
//
// Ownership: the bound document holds the object; the object's pointers to the document
// and its data object are not counted. When the document goes it detaches the object
// (BindDocument(nullptr) on a bound object): every later member answers E_FAIL.
//
// Counted from 0; the last release deletes. Threads: GUI thread only (the sink array is
// guarded by a recursive lock, held while an event is walked). Members that wait dispatch
// window messages, so further calls may arrive inside them.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "analysis/datapad/datapad.h"
#include "framework/refcount.h"
#include "messages/script/scriptcollection.h"
#include "platform/com/atlbase.h"
#include "platform/com/objidl.h"
#include "platform/com/ocidl.h"
#include "platform/com/oleidl.h"
#include "platform/com/unknown_impl.h"
#include "trevo/automation/autotypelib.h"
#include "trevo/document/automationevents.h"

class DTrevoDocument;
class DocDataInfo;
struct IAutoTrevoSelection;
struct IDocManager;
struct IMessage;

namespace ZEL {


// What a save under a name asks of the document's data object.
struct SaveAsRequest {
  std::u16string path;
  DWORD mode;               // 2 the selection only, 8 all
  DWORD flags;              // bit 0 all data, bit 30 all displayable channels, bit 31 no dialog
  std::u16string fileKind;  // the extension of the file kind found; empty: none
};

// The hardware a document's device members reach (the device extensions). Missing
// hardware answers false from the reads and writes; the members take their fallbacks.
class AutomationDevices {
 public:
  virtual ~AutomationDevices() = default;
  virtual bool ReadDigitalInput(DocDataInfo *doc, DWORD *pattern, HRESULT *hr) = 0;
  virtual bool ReadDigitalOutput(DocDataInfo *doc, DWORD *pattern, HRESULT *hr) = 0;
  virtual bool WriteDigitalOutput(DocDataInfo *doc, DWORD pattern, HRESULT *hr) = 0;
  // The physical devices' names by kind, in enumeration order.
  virtual std::vector<std::vector<std::u16string>> DeviceNames(HRESULT *hr) = 0;
  // Maps device (kind, index) onto the document's proxy deviceIndex of that kind.
  virtual HRESULT MapDevice(DocDataInfo *doc, size_t kind, size_t device, LONG deviceIndex) = 0;
  // The console of the device whose identity contains the text; false when none.
  virtual bool RunConsoleCommand(const std::u16string &identity, const std::u16string &command,
                                 std::u16string *reply, HRESULT *hr) = 0;
  // The device settings' record-mode query; false when there are none.
  virtual bool IsRecordMode(DocDataInfo *doc) = 0;
};

// The arithmetic channel calculation's set-up face; its class is the id space of
// kArithCalcSpace's base id + 1, made by a calculation extension.
inline constexpr GUID kArithCalcSpace = qv::MakeGuid("{C3397303-5AAD-11D3-AB07-00A0CC40B4CE}");
QV_DEFINE_IID(IArithCalcSetup, "{D78C7904-2F6F-4087-8543-8691558E2E22}");
struct IArithCalcSetup : IUnknown {
  STDMETHOD(Reserved3)() PURE;  // 3
  STDMETHOD(Reserved4)() PURE;  // 4
  STDMETHOD(SetUp)
  (IZELString *expression, IZELString *unitsName, double scaleTop, double scaleBottom,
   LONG decimalPlaces, DWORD flags) PURE;  // 5
};


class DTrevoDocumentWrapper final : public IZELTrevoDocument,
                                    public IConnectionPointContainer,
                                    public IProvideClassInfo2,
                                    public IZELQuorvaneDocFireEvents,
                                    public IPersistFile,
                                    public IOleItemContainer {
 public:
  DTrevoDocumentWrapper();
  DTrevoDocumentWrapper(const DTrevoDocumentWrapper &) = delete;
  DTrevoDocumentWrapper &operator=(const DTrevoDocumentWrapper &) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  // ---- Binding
  // Binds to the document and its data object (the data object's owner then answers this
  // object); null on a bound object detaches it for good.
  void BindDocument(DTrevoDocument *document);
  DTrevoDocument *Document() const { return m_document; }
  DocDataInfo *DataObject() const { return m_docData; }
  // The bound data object; an unbound object first makes a new empty document.
  DocDataInfo *EnsureDocument();
  ULONG ConnectionCount() const { return m_connectionCount; }
  ULONG ContainerLocks() const { return m_containerLocks; }

  // ---- IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT *count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID lcid,
                             DISPID *ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params,
                      VARIANT *result, EXCEPINFO *error, UINT *badArgument) override;

  // ---- IZELTrevoDocument: file, sampling and macros
  STDMETHODIMP get_Application(IZELTrevoApplication **application) override;
  STDMETHODIMP get_Parent(IZELTrevoApplication **parent) override;
  STDMETHODIMP get_Name(BSTR *name) override;
  STDMETHODIMP get_FullName(BSTR *name) override;
  STDMETHODIMP get_Path(BSTR *path) override;
  STDMETHODIMP get_Saved(VARIANT_BOOL *saved) override;
  STDMETHODIMP Activate() override;
  STDMETHODIMP Close(VARIANT_BOOL discardUnsavedDoc) override;
  STDMETHODIMP Print(VARIANT_BOOL suppressDialog) override;
  STDMETHODIMP Save() override;
  STDMETHODIMP SaveAs(BSTR path, VARIANT_BOOL saveSelectionOnly, LONG saveAsFlags) override;
  STDMETHODIMP PlayMacro(BSTR macro, VARIANT_BOOL *succeeded) override;
  STDMETHODIMP StartSampling(double time, VARIANT_BOOL waitForSamplingEnd, LONG stopMode) override;
  STDMETHODIMP StopSampling() override;
  STDMETHODIMP AppendFile(BSTR filePath) override;
  STDMETHODIMP ImportMacros(BSTR filePath) override;
  STDMETHODIMP PlayMessage(BSTR message) override;
  STDMETHODIMP GetName(LONG partFlags, BSTR *name) override;
  STDMETHODIMP get_Macros(IZELTrevoScripts **macros) override;
  STDMETHODIMP WaitWhileSampling() override;
  STDMETHODIMP get_Services(IZELTrevoServices **services) override;
  STDMETHODIMP get_IsSampling(VARIANT_BOOL *sampling) override;
  STDMETHODIMP get_IsRecordMode(VARIANT_BOOL *recordMode) override;
  STDMETHODIMP SaveTrevoViewAsImage(BSTR path, LONG width, LONG height) override;
  STDMETHODIMP get_SamplingRecord(LONG *record) override;
  STDMETHODIMP CreatePlot(BSTR name, IZELTrevoPlot **plot) override;
  STDMETHODIMP GetPlot(BSTR name, IZELTrevoPlot **plot) override;
  STDMETHODIMP AppendFileEx(BSTR filePath, LONG flags) override;
  STDMETHODIMP GetPlotId(BSTR name, BSTR *id) override;
  STDMETHODIMP GetViewPos(BSTR viewType, VARIANT *value) override;

  // ---- selection, records, channels, comments and data pad
  STDMETHODIMP AppendComment(BSTR comment, LONG channel) override;
  STDMETHODIMP AddToDataPad() override;
  STDMETHODIMP get_NumberOfRecords(LONG *count) override;
  STDMETHODIMP get_NumberOfChannels(LONG *count) override;
  STDMETHODIMP GetRecordLength(LONG block, LONG *ticks) override;
  STDMETHODIMP get_SelectionStartRecord(LONG *record) override;
  STDMETHODIMP get_SelectionStartOffset(LONG *offset) override;
  STDMETHODIMP get_SelectionEndRecord(LONG *record) override;
  STDMETHODIMP get_SelectionEndOffset(LONG *offset) override;
  STDMETHODIMP SetSelectionRange(LONG startBlock, LONG startBlockOffset, LONG endBlock,
                                 LONG endBlockOffset) override;
  STDMETHODIMP IsChannelSelected(LONG channel, VARIANT_BOOL *selected) override;
  STDMETHODIMP SelectChannel(LONG channel, VARIANT_BOOL select) override;
  STDMETHODIMP ResetSelection() override;
  STDMETHODIMP SelectRecord(LONG block) override;
  STDMETHODIMP GetRecordStartDate(LONG block, VARIANT_BOOL ut, DATE *date) override;
  STDMETHODIMP GetRecordSecsPerTick(LONG block, double *seconds) override;
  STDMETHODIMP GetDataPadCurrentValue(LONG column, VARIANT *value) override;
  STDMETHODIMP GetDataPadColumnFuncName(LONG column, BSTR *name) override;
  STDMETHODIMP GetDataPadColumnUnit(LONG column, BSTR *unit) override;
  STDMETHODIMP GetDataPadColumnChannel(LONG column, LONG *channel) override;
  STDMETHODIMP SetArithChanCalc(LONG channel, BSTR arithExpression, BSTR unitsName,
                                LONG decimalPlaces, double scaleTop, double scaleBottom,
                                LONG chanCalcFlags) override;
  STDMETHODIMP SetChannelName(LONG channel, BSTR nameIn) override;
  STDMETHODIMP AddCommentAtSelection(BSTR comment, LONG channel) override;
  STDMETHODIMP TickPositionToRecordTime(LONG block, LONG tickOffset, double *time) override;
  STDMETHODIMP RecordTimeToTickPosition(LONG block, double timeOffset, LONG *tick) override;
  STDMETHODIMP SetSelectionTime(LONG startBlock, double startOffsetInSecs, LONG endBlock,
                                double endOffsetInSecs) override;
  STDMETHODIMP put_SelectionObject(IZELTrevoSelection *selection) override;
  STDMETHODIMP get_SelectionObject(IZELTrevoSelection **selection) override;
  STDMETHODIMP GetDataPadValue(LONG sheetNumber, LONG rowNumber, LONG columnNumber,
                               VARIANT *value) override;
  STDMETHODIMP GetChannelName(LONG channelNumber, BSTR *name) override;
  STDMETHODIMP GetUnits(LONG channelNumber, LONG blockNumber, BSTR *units) override;
  STDMETHODIMP get_NumberOfDisplayedChannels(LONG *count) override;

  // ---- data access
  STDMETHODIMP GetChannelData(LONG flags, LONG channelNumber, LONG blockNumber, LONG startSample,
                              LONG numSamples, VARIANT *data) override;
  STDMETHODIMP GetSelectedData(LONG flags, LONG channelNumber, VARIANT *data) override;
  STDMETHODIMP GetSelectedValue(LONG point, LONG channelNumber, VARIANT *value) override;
  STDMETHODIMP GetVimbeChannelData(LONG flags, LONG channelNumber, LONG pageNumber,
                                   LONG subPageNumber, double secondsBeforeZeroPos,
                                   double secondsAfterZeroPos, VARIANT *data) override;
  STDMETHODIMP MatLabPutChannelData(IDispatch *matlab, BSTR varName, BSTR workspace, LONG flags,
                                    LONG channelNumber, LONG blockNumber, LONG startSampleNumber,
                                    LONG desiredSamples, LONG *numberSamples) override;
  STDMETHODIMP MatLabPutFullMatrix(IDispatch *matlab, BSTR varName, BSTR workspace, VARIANT real,
                                   VARIANT imag) override;

  // ---- devices
  STDMETHODIMP SetDevice(LONG deviceIndex, BSTR name, VARIANT_BOOL *succeeded) override;
  STDMETHODIMP GetDigitalInputBit(LONG bitNumber, LONG *state) override;
  STDMETHODIMP GetDigitalOutputBit(LONG bitNumber, LONG *state) override;
  STDMETHODIMP GetDigitalInputState(LONG *state) override;
  STDMETHODIMP GetDigitalOutputState(LONG *state) override;
  STDMETHODIMP SetAnalogOutputValue(LONG outputNumber, double value) override;
  STDMETHODIMP SetDigitalOutputBit(LONG bitNumber, LONG state) override;
  STDMETHODIMP SetDigitalOutputState(LONG state) override;
  STDMETHODIMP TVCDebugCommand(BSTR command, BSTR serial, BSTR *reply) override;

  // ---- IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints **points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

  // ---- IProvideClassInfo2
  STDMETHODIMP GetClassInfo(ITypeInfo **info) override;
  STDMETHODIMP GetGUID(DWORD kind, GUID *guid) override;

  // ---- IZELQuorvaneDocFireEvents (every one answers S_OK)
  STDMETHODIMP FireOnStartSampling() override;
  STDMETHODIMP FireOnStartSamplingBlock() override;
  STDMETHODIMP FireOnNewSamples(LONG newTicks) override;
  STDMETHODIMP FireOnFinishSamplingBlock() override;
  STDMETHODIMP FireOnFinishSampling() override;
  STDMETHODIMP FireOnSelectionChange() override;
  STDMETHODIMP FireOnCommentAdded(BSTR text, LONG channel, LONG record, LONG position) override;
  STDMETHODIMP FireOnDigitalInputChanged(LONG oldState, LONG newState, LONG tick) override;
  STDMETHODIMP FireOnGuidelineCrossed(LONG channel, LONG guideline, LONG rising, LONG position,
                                      double guidelineValue, double signalValue) override;
  STDMETHODIMP FireEvent13() override;
  STDMETHODIMP FireOnKeysPressed(BSTR key, LONG controlDown, LONG shiftDown) override;
  STDMETHODIMP FireOnDataPadSelectionChanged(LONG sheet, LONG column, LONG row, LONG width,
                                             LONG height) override;
  STDMETHODIMP FireOnEventDataArrived(ULONGLONG channelId, double value, LONG position) override;

  // ---- IPersistFile
  STDMETHODIMP GetClassID(CLSID *clsid) override;
  STDMETHODIMP IsDirty() override;
  STDMETHODIMP Load(LPCOLESTR fileName, DWORD mode) override;
  STDMETHODIMP Save(LPCOLESTR fileName, BOOL remember) override;
  STDMETHODIMP SaveCompleted(LPCOLESTR fileName) override;
  STDMETHODIMP GetCurFile(LPOLESTR *fileName) override;

  // ---- IOleItemContainer
  STDMETHODIMP ParseDisplayName(IBindCtx *context, LPOLESTR displayName, ULONG *eaten,
                                IMoniker **moniker) override;
  STDMETHODIMP EnumObjects(DWORD flags, IEnumUnknown **items) override;
  STDMETHODIMP LockContainer(BOOL lock) override;
  STDMETHODIMP GetObject(LPOLESTR item, DWORD speed, IBindCtx *context, REFIID iid,
                         void **object) override;
  STDMETHODIMP GetObjectStorage(LPOLESTR item, IBindCtx *context, REFIID iid,
                                void **storage) override;
  STDMETHODIMP IsRunning(LPOLESTR item) override;

  // The connection point for IQuorvaneDocEvents; its IUnknown is its own, its count the
  // object's.
  class EventPoint final : public IConnectionPoint {
   public:
    explicit EventPoint(DTrevoDocumentWrapper *owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }
    STDMETHODIMP GetConnectionInterface(IID *iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer **container) override;
    STDMETHODIMP Advise(IUnknown *sink, DWORD *cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections **items) override;

   private:
    DTrevoDocumentWrapper *m_owner;
  };

 private:
  friend struct qv::DeleteOnce<>;
  ~DTrevoDocumentWrapper();

  // Fires the event with the arguments in call order (sent in reverse).
  void Fire(DISPID id, std::vector<VARIANT> args);
  // The scriptable message's class object of a dispid; null when none.
  HRESULT InvokeMessage(IUnknown *classObject, WORD flags, DISPPARAMS *params, bool *handled);
  HRESULT SendToDocument(IMessage *message);
  IAutoTrevoSelection *Selection() const { return m_selection; }
  // Range of the document's selection; false without one.
  bool SelectionRange(ULONGLONG *start, ULONGLONG *end) const;
  HRESULT SetRange(ULONGLONG start, ULONGLONG end);
  HRESULT ReadDigital(bool output, LONG *state);
  HRESULT ApplyChannelRange(LONG channel, bool select);
  void PumpWaiting();

  VEKObjectCount m_refs;
  EventPoint m_point{this};
  std::recursive_mutex m_lock;
  std::vector<IDispatch *> m_sinks;  // counted; null marks a free place
  ULONG m_connectionCount = 0;
  ULONG m_containerLocks = 0;
  DTrevoDocument *m_document = nullptr;
  DocDataInfo *m_docData = nullptr;
  IAutoTrevoSelection *m_selection = nullptr;
  CComPtr<IUnknown> m_macroCollection;
  bool m_detached = false;
  bool m_binding = false;
};

}  // namespace ZEL
