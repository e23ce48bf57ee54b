// The core of a recording document: its settings, undo history, storage, version texts and
// link to the sampling hardware, and the operations that open, load, save and close a
// recording. The class is abstract: the document's data object derives from it, holds the
// recording data and supplies the operations that need the framework document, the views or
// the window layout.
//
// Open, LoadData and the commit throw XZEL to their callers; the storage face answers
// HRESULTs; SaveToNewFile reports its own failures in a box and answers 0xA004820F.
// Counted from 0; the last release deletes. Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/documents/document.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/messaging/eventtable.h"
#include "framework/refcount.h"
#include "storage/blockstream.h"
#include "trevodoccore/docfaces.h"
#include "trevodoccore/executor.h"
#include "trevodoccore/storagedocbase.h"

struct IAutoTrevoDoc;
struct IRecordData;
struct ITrevoComment;

namespace ZELData {
class TrevoMemData;
}
namespace Trevo {
class DocManBase;
}

namespace TrevoDocCore {

// The open-mode word's bits.
inline constexpr DWORD kOpenWordNoRead = 0x80000000;
inline constexpr DWORD kOpenWordWithPath = 0x40000000;
inline constexpr DWORD kOpenWordNoData = 0x20000000;
inline constexpr DWORD kOpenWordRecovered = 0x10000000;
inline constexpr DWORD kOpenWordSkipData = 0x08000000;
inline constexpr DWORD kOpenWordUntitled = 0xC0000000;
inline constexpr DWORD kOpenWordSettingsFile = 0xA0000000;

inline constexpr HRESULT kErrMapUnreadable = static_cast<HRESULT>(0xA0048200);
inline constexpr HRESULT kErrUnsupportedVersion = static_cast<HRESULT>(0xA0048205);
inline constexpr HRESULT kErrRecoverBlocks = static_cast<HRESULT>(0xA0048210);
inline constexpr HRESULT kErrNoHardware = static_cast<HRESULT>(0xA004821E);

// The hardware settings state's bit: the settings have not been sent yet.
inline constexpr DWORD kHardwareNotSent = 0x80000000;

// Box ids of the core document.
inline constexpr DWORD kBoxDisplayUnreadable = 0x800B0022;
inline constexpr DWORD kBoxSaveFailed = 0x800B0024;

// Document+N event numbers the core document fires.
inline constexpr WORD kEventChannelCount = 3;
inline constexpr WORD kEventChannelName = 5;
inline constexpr WORD kEventSaved = 32;
inline constexpr WORD kEventSamplingStopped = 56;

// The id space of the file kinds a document is saved as (FileKind+N).
inline constexpr GUID kFileKindSpace = qv::MakeGuid("{FA80FC3E-8409-4053-BEB7-1ACE168EE24F}");

// The class id of the storage face.
inline constexpr GUID kDocumentClassId = qv::MakeGuid("{84E2F6BA-3A5A-45E7-B5D4-9B365EC52C17}");

// Tells whether an object stored in a document's settings is find settings with a find kind
// set. Find settings are defined above this library; their library gives the test once, at
// start-up, and CoreQuorvaneDocument::HasFindSettings asks it.
using FindSettingsTest = bool (*)(IUnknown *stored);
void SetFindSettingsTest(FindSettingsTest test);

// The framework file document comes first: its faces (ICustomDocument2, IObserver,
// IFileDocument) and the framework's document aggregate within it, which a document made
// where no aggregate class is registered runs without.
class CoreQuorvaneDocument : public VEKFileDocument, public ZEL::StorageDocBase, public Executor {
 public:
  // IDocument: nearly every call goes to the framework document aggregate; the slots that
  // the data object supplies answer E_NOTIMPL here.
  class DocumentFace final : public IDocument {
   public:
    explicit DocumentFace(CoreQuorvaneDocument *owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return m_owner->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }
    STDMETHODIMP GetDocumentClass(IDocumentClass **documentClass) override;
    STDMETHODIMP GetDocManager(IDocManager **manager) override;
    // DocumentApplication.
    STDMETHODIMP GetApplication(IVEKApplication **application) override;
    // The custom document: none.
    STDMETHODIMP GetParentDocument(IDocument **parent) override;
    // The document's own IDocument.
    STDMETHODIMP GetTopDocument(IDocument **top) override;
    // The document's IsModified.
    STDMETHODIMP IsModified(VARIANT_BOOL *modified) override {
      return m_owner->IsModified(modified);
    }
    STDMETHODIMP RelayToParent9(DWORD, void *, void *) override { return E_NOTIMPL; }
    // Show view (slot 11) with the view class and the handler; the id is not used.
    STDMETHODIMP ShowViewById(DWORD viewClass, DWORD viewId, void *handler) override;
    // Show view: ShowView (view class, 0, 0), then the command handler through b (an
    // IUnknown**); E_FAIL when the view could not be shown.
    STDMETHODIMP RelayToParent11(DWORD viewClass, void *b, void *c) override;
    STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
    STDMETHODIMP CanCloseView(IDocView *view, VARIANT_BOOL *ok) override;
    STDMETHODIMP AttachView(IDocView *view) override;
    STDMETHODIMP CloseView(IDocView *view) override;
    STDMETHODIMP EnumDocuments(IEnumDocuments **items) override;
    STDMETHODIMP EnumViews(IEnumViews **items) override;
    // Whether the next slot gives an object.
    STDMETHODIMP HasClassHandler(DWORD viewClassId, VARIANT_BOOL *has, void *c) override;
    // ViewByInstance.
    STDMETHODIMP GetClassHandler(DWORD instance, IUnknown **view, void *) override {
      return m_owner->ViewByInstance(instance, view);
    }
    // CloseFromDocumentFace.
    STDMETHODIMP Close() override;
    // SetActiveDocumentView.
    STDMETHODIMP SetActiveView(IDocView *view, DWORD a, DWORD b) override;
    STDMETHODIMP GetViewCount(DWORD *count) override;
    STDMETHODIMP Reserved23() override { return E_NOTIMPL; }
    // ActivateDocument.
    STDMETHODIMP Activate() override;
    // Get view by id: none first; 1 when the aggregate answered non-zero, else 0.
    STDMETHODIMP GetChildDocument(DWORD classId, DWORD reserved, IDocument **child) override;
    STDMETHODIMP GetDocumentClassId(DWORD *) override { return E_NOTIMPL; }
    STDMETHODIMP GetActiveView(IDocView **view) override;
    STDMETHODIMP CloseAllViews() override;

   private:
    CoreQuorvaneDocument *m_owner;
  };

  // IVEKCommandHandler: each operation goes first to the command handler of the framework
  // document aggregate; when it answers S_OK that is the answer, otherwise the document's
  // user interface answers (S_FALSE without one).
  class CommandFace final : public IVEKCommandHandler {
   public:
    explicit CommandFace(CoreQuorvaneDocument *owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return m_owner->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }
    STDMETHODIMP OnCommand(DWORD commandId) override;
    STDMETHODIMP EnableCommand(DWORD commandId, IVEKCommandEnabler *enabler) override;
    STDMETHODIMP DispatchCommand(DWORD commandId, DWORD kind, void *object, DWORD value) override;

   private:
    template <class F>
    HRESULT Route(F &&call);
    CoreQuorvaneDocument *m_owner;
  };

  // manager: the document manager (not counted); null: the application's. frameworkFlags:
  // the framework document's creation flags. The framework document's class is the
  // installed TrevoDocumentClass's FrameworkClass (none without one).
  explicit CoreQuorvaneDocument(IDocManager *manager = nullptr, DWORD frameworkFlags = 0);
  ~CoreQuorvaneDocument() override;

  // The storage face (also IUnknown), the undo history, IDispatch and IAutoTrevoDoc,
  // IDocument, the command route, then the framework file document's faces and its
  // aggregate's.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  // The storage face of the framework document's site (the aggregate's), not counted; null
  // without an aggregate.
  IPersistStorageDocument *SitePart() const { return m_sitePart; }

  // The IDocument face (its own interface table; IUnknown is the document's).
  IDocument *DocumentInterface() { return &m_documentFace; }
  // The core's IAutoTrevoDoc face (IUnknown is the document's), not counted. It answers the
  // operations the core supplies: start and stop sampling (27, 28), the comments through
  // the undo history (30, 33, 46), the selection's clearing (88), another file's data (89),
  // the document number (91) and the settings sent to the hardware (92); slot 58 answers 1
  // with 0 and every other slot, the close (90) among them, E_NOTIMPL: a data object's face
  // supplies them and passes the core's slots to this one.
  IAutoTrevoDoc *CoreAutomationInterface();
  // Is modified: -1 when the storage face's IsDirty (0x100) says dirty; IsDirty's answer.
  HRESULT IsModified(VARIANT_BOOL *modified);
  // The IDocument slots a data object answers in its own way. Here: the application is
  // E_NOTIMPL, the close is CloseDocument, setting the active view is E_NOTIMPL, and
  // activating forwards to the aggregate (E_FAIL without one), a view by instance is
  // E_NOTIMPL.
  virtual HRESULT DocumentApplication(IVEKApplication **application);
  virtual HRESULT ViewByInstance(DWORD, IUnknown **view) {
    if (view) *view = nullptr;
    return E_NOTIMPL;
  }
  virtual HRESULT CloseFromDocumentFace() { return CloseDocument(); }
  virtual HRESULT SetActiveDocumentView(IDocView *, DWORD, DWORD) { return E_NOTIMPL; }
  virtual HRESULT ActivateDocument();

  // ---- Storage face (persistence)
  STDMETHODIMP GetClassID(CLSID *classId) override;
  STDMETHODIMP IsDirty(DWORD flags) override;
  STDMETHODIMP InitNew(IStorage *storage, DWORD part) override;
  // LoadSettingsDoc
  STDMETHODIMP Load(IStorage *storage, DWORD sameAsLoad, DWORD mode) override;
  STDMETHODIMP Save(IStorage *storage, BOOL sameAsLoad, DWORD mode, BOOL passThrough) override;
  STDMETHODIMP SaveCompleted(IStorage *storage, DWORD mode, DWORD flags) override;
  STDMETHODIMP HandsOffStorage(DWORD flags) override;
  HRESULT LoadSettingsDoc(IStorage *storage, DWORD sameAsLoad, DWORD mode) {
    return Load(storage, sameAsLoad, mode);
  }
  HRESULT CreateStorageFile(const ZEL::String &path, DWORD mode, IStorage **storage) override;
  HRESULT OpenStorageFile(const ZEL::String &path, DWORD mode, IStorage **storage) override;

  // ---- Opening
  using ZEL::StorageDocBase::InitNew;
  bool InitNew() override;
  bool Open(DWORD mode, const WCHAR *path) override;
  virtual bool LoadData(DWORD openWord, bool mapPresent);
  virtual bool AppendFile(const ZEL::String &path, IUnknown *progress, DWORD flags);
  // Rebuilds the recording data from the disk-buffer streams of storage: the saved map or
  // the block stream first, then "FullMap", then "IncMap" on top. skipBlocks: neither the
  // saved map nor a block stream of the document's file is opened. fullMapRead (may be null)
  // is set when "FullMap" was read or its failure covered by "IncMap"; namesChanged (may be
  // null) when the incremental log renamed a channel. Throws XZEL 0xA0048205 (a later
  // version), 0xA0048200 (no map could be read) or 0xA0048210 (the document's own block
  // stream cannot be opened).
  virtual void RecoverMap(IStorage *storage, bool skipBlocks, bool *fullMapRead,
                          bool *namesChanged = nullptr);
  // After a recovery: the whole map of the data goes into the recovered buffer's "FullMap"
  // and its "IncMap" is cut back to its header, so that the buffer alone gives the same data
  // again. False, the buffer's log left as it was, when the full map could not be written.
  bool WriteRecoveredFullMap(IStorage *storage);

  // ---- Disk buffer (corequorvanedocument_diskbuf.cpp)
  // Writes the document's stream in the master: 1 without a master, else the commit's
  // HRESULT. Throws XZEL E_FAIL when the computed name is taken.
  HRESULT CreateWriteCommitDiskBufPathStream();
  // With a master: a new buffer file, the data's full map and "DocInfo" in it, and the
  // document's stream in the master. Throws XZEL when the file cannot be made.
  void StartNewDiskBuffer() override;
  // After the data moved to another buffer file, or wrote a full map into its buffer: the
  // master's stream follows the data's current file and "DocInfo" is written again. Nothing
  // while StartNewDiskBuffer re-points the document itself.
  void UpdateDiskBufferPath();
  // After a save: re-points or removes the master stream, purges old backups.
  void AfterSaveDiskBuffer();
  // Deletes the oldest backups once there are 25 or they take 30 % of the free space; never
  // a buffer that an open document uses or that another process holds.
  void PurgeBackups();
  // The document path, empty when the data is not read.
  ZEL::String GetDocInfoText();
  const ZEL::String &DiskBufferPath() const { return m_diskBufferPath; }
  const ZEL::String &DiskBufferElement() const { return m_diskBufferElement; }
  bool RecoveryFlag() const { return m_recoveryFlag != 0; }
  const std::vector<HBlkIStream> &DiskBufferChain() const { return m_chain; }
  // The block streams of imported data, kept as long as the document.
  const std::vector<HBlkIStream> &ImportedStreams() const { return m_imported; }
  void KeepImportedStream(HBlkIStream stream) { m_imported.push_back(std::move(stream)); }
  // The manager's disk-buffer base (null when the manager is none or another kind).
  Trevo::DocManBase *DiskBufferManager();
  // The master stream's fraction of a second; tests fix it.
  virtual uint32_t MasterStreamFraction();

  // ---- "Version" stream
  bool WriteVersionStream(IStorage *storage, bool adopt);
  // Reads it into the texts; a missing stream empties the note. Throws 0xA0048205 for a
  // later version, 0xA0048203 for a bad string.
  void ReadVersionStream(IStorage *storage);

  // ---- Saving a copy
  // flags: bit 0 a free name in the temporary folder, bit 1 adds 0x10000000 to the cluster
  // setting. Without a provider the one of the document file kind (FileKind+0) is used, if
  // any. 0xA004820F when the failure was shown. The aggregate's document site, when there
  // is one, hears the save begin (0, path, 2 for a selection or 8, FileKind+0, provider)
  // and then its outcome twice (result and text; 0 and none after a success).
  HRESULT SaveToNewFile(const ZEL::String &path, bool selectionOnly, DWORD flags,
                        ILockBytesProvider *provider, IStorage **storage, ZEL::String *savedPath);
  // The cluster setting for a size in ticks.
  static LONG ClusterSetting(ULONGLONG ticks, DWORD flags);

  // ---- Messages
  // 1 when the document does not accept the message, 0 when the macro recorder or the
  // message filter consumed it, otherwise the dispatch's answer. Flag 0x200000 is cleared on
  // the message and reported to the dispatch; with 0x800000 the sampling controller's guard
  // is held around the dispatch.
  // It is also the message entry of the framework document's handler faces.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override;
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *) override { return true; }
  // The macro recorder (the process's by default) and the data object's message filter
  // (none by default).
  virtual ISimpleMessageHandler *GetMacroRecorder() { return ProcessMacroRecorder(); }
  // The process-wide recorder every document offers its messages to: the macro engine
  // installs it when it makes it (not owned; null: none).
  static void SetProcessMacroRecorder(ISimpleMessageHandler *recorder);
  static ISimpleMessageHandler *ProcessMacroRecorder();
  virtual ISimpleMessageHandler *GetMessageFilter() { return nullptr; }
  virtual int DispatchMessage(IMessage *message, bool flagCleared) = 0;

  // ---- Channels, closing, events
  void SetNumChannels(LONG count, bool notify);
  void SetChannelName(LONG index, const ZEL::String &name, const ZEL::String &secondName);
  // The document's close (its IDocument face's); the views' and aggregate's answer.
  HRESULT CloseDocument();
  // Leaves the framework before the document is dropped: the handler's children go, the
  // listeners that the aggregate's site enumerates leave the document's and the controller's event sinks, the settings
  // leave their source and are let go, the document holds the null controller again, the
  // block streams of the file are dropped and the storage closes at once.
  void Detach();
  void FirePreSaveEvents();

  // ---- Event table
  // The table's message rows (sampling start 47, stop 49 and option 50 of the id space
  // {87D10240-...}, then "SetCommentText" 0x800C004E): what the table dispatch answers (1 when
  // a row took the message; the rows act and let the offer go on).
  int HandleTableMessage(IMessage *message);
  // The observer face: the aggregate's observer first, then the table lookup (FindEntry),
  // whose only row here is 0x80010005 (the application's message box); S_OK.
  STDMETHODIMP OnObserverEvent(ISubject *subject, DWORD eventId, void *args) override;
  // The table's rows for a more derived object's lookup to chain to.
  VEKEventHandlerBase *CoreEventRows() const;
  const EventTableRow *FindEntry(const EventTrigger &trigger,
                                 VEKEventHandlerBase **object) override;
  void ForEachEntry(TableEntryAction &action) override;
  // Box 0x800B000F is logged instead of shown: the calculation-message-seen flag, bit 31 of
  // the status, a result of 0 and one start-up-log line "<seconds>: <caption>: <text>".
  void OnMessageBox(AppMessageBoxRequest *request);
  // Sets the text of the comment of that number through the undo history, when found.
  void OnSetCommentTextMsg(DWORD number, const ZEL::String &text);
  bool CalculationMessageSeen() const { return m_calcMessageSeen; }

  // ---- Channel calculations
  // Replays the stored messages of {D8C8E78B-...} through HandleMessage, then applies every
  // stored channel calculation ({08CDA763-...}); one whose set-up logged a box is cleared
  // again and applied once more after all the others, in order. Called at the end of LoadData.
  virtual void SetUpChannelCalculations();
  // Sets (or, with clear, clears) the channel calculation of the message through a
  // channel-calculation action; the data object supplies it (the action lives above this
  // library).
  virtual void ApplyChannelCalculation(IMessage *, bool /*clear*/) {}
  // The action that sets the text of the comment of that number; null when there is none.
  virtual IAction *MakeSetCommentTextAction(DWORD, const ZEL::String &) { return nullptr; }
  // One line of the start-up log.
  virtual void WriteStartupLog(const ZEL::String &line);

  // ---- Commands
  IVEKCommandHandler *CommandInterface() { return &m_commandFace; }
  // The handler of the document's user-interface commands (counted); none until set.
  IVEKCommandHandler *UserInterface() const { return m_userInterface; }
  void SetUserInterface(IVEKCommandHandler *handler) { m_userInterface = handler; }
  // ---- Sampling (the automation face's core operations)
  // Sends the settings first while they were never sent, logs "Start sampling" and runs the
  // sampling action through the undo history: its result; E_NOTIMPL without one.
  virtual HRESULT StartSampling(double time, DWORD value);
  // Logs "Stop sampling"; the controller's answer.
  virtual HRESULT StopSampling();
  // Hands the settings to the hardware: S_OK when sent, 1 when there was nothing to do
  // (flags bit 31 once sent; no settings with a device), kErrNoHardware without online
  // hardware or a device (unless flags bit 30). Once sent to a device, device event 29 is
  // fired and the state's kHardwareNotSent bit cleared.
  HRESULT SendSettingsToHardware(DWORD flags, DWORD value);
  DWORD HardwareState() const { return m_hardwareState; }
  // The document number as decimal text.
  ZEL::String GetDocumentNumberText() const;
  // The sampling action for the time (flag set); null when there is none (the core's).
  virtual IAction *MakeSamplingAction(double) { return nullptr; }
  // Whether the device manager reports hardware online; no device manager: false.
  virtual bool IsHardwareOnline() { return false; }
  // The recording data's sink face that the controller delivers samples to (not counted);
  // null without one.
  virtual IUnknown *RecordingDataSink() { return nullptr; }

  // ---- Comments, the selection and another file's data (corequorvanedocument_comments.cpp):
  // the automation face's operations, named apart from the recording data's own.
  // One DeleteComments action over the comments in the order given, through the undo
  // history: its answer (also for none). E_INVALIDARG for a null comment, E_POINTER for a
  // count without comments, E_NOTIMPL without an action.
  HRESULT AutoDeleteComment(ITrevoComment *comment);
  HRESULT AutoDeleteComments(DWORD count, ITrevoComment *const *comments);
  // E_INVALIDARG without a comment (nothing recorded). Otherwise the macro recorder is
  // offered "SetCommentText" (0x800C004E: the comment's number, the text; flag 0x200000)
  // and the text-change action runs through the undo history: its answer.
  HRESULT AutoSetCommentText(ITrevoComment *comment, const ZEL::String &text);
  // Empties the selection and removes the stored selection message (0x800C0068) from the
  // settings' registrar: the registrar's answer; S_FALSE without a registrar.
  HRESULT AutoClearSelection();
  // The data of another file's storage as IRecordData (counted) and S_OK; E_FAIL (after
  // the error box, unless the failure was shown already) when its map cannot be read.
  HRESULT ReadFileData(DWORD unused, IStorage *storage, IRecordData **data);
  // New data (200 records of room, the document's comment counter) read from the storage's
  // map; counted, null on failure. Failures are shown named by the storage (else the
  // document path).
  ZELData::TrevoMemData *ReadDataFromStorage(IStorage *storage);
  // What the data object supplies: the actions (null: none), the selection and the
  // settings' registrar (not counted; null without one).
  virtual IAction *MakeDeleteCommentsAction(std::vector<CComPtr<ITrevoComment>>) {
    return nullptr;
  }
  virtual IAction *MakeCommentTextAction(ITrevoComment *, const ZEL::String &) { return nullptr; }
  virtual void EmptySelection() {}
  virtual ISettingsRegistrar *SettingsRegistrar() { return nullptr; }
  // Offers a message to the macro recorder alone, unless the document is closing.
  virtual void RecordMessage(IMessage *message);

  // ---- What the data object supplies
  virtual ZELData::TrevoMemData *GetMemData() = 0;
  // The framework document aggregate's IDocument (not counted); null without one.
  virtual IDocument *GetAggDocument() { return VEKDocument::GetAggDocument(); }
  // Shows or creates a view of the view class.
  virtual bool ShowView(DWORD viewClass, DWORD instance, DWORD flags) = 0;
  // The forced-dirty state that SetDirty keeps.
  virtual bool IsForcedDirty() = 0;
  virtual bool IsDataDirty() = 0;
  virtual bool IsDiscarded() = 0;
  virtual HRESULT SaveZOrder(IStorage *settings) = 0;
  virtual ZEL::String GetTitle() = 0;
  virtual void AfterLoad(DWORD openWord) = 0;
  virtual void SetDataTemplate() = 0;
  virtual void MakeUntitled() = 0;
  virtual void LogDocumentEvent(const WCHAR *event, const ZEL::String &path) = 0;
  virtual bool IsClosing() { return false; }
  // The selection's two ends, when there is one.
  virtual bool GetSelection(ULONGLONG *start, ULONGLONG *end) = 0;
  // The action that appends the data of a block stream; null when there is none.
  virtual IAction *MakeAppendDataFileAction(BlkIStream *blocks) = 0;
  // The action that appends the records a foreign file gave (its path as the action's
  // text); null when there is none.
  virtual IAction *MakeImportAction(const ZEL::String &, ZELData::TrevoMemData *) {
    return nullptr;
  }
  // The document's operation face, not counted: the core's own unless a data object
  // answers with its face.
  virtual IAutoTrevoDoc *AutomationFace() { return CoreAutomationInterface(); }
  // Detach's first step: the document's message handler lets its children go. The core
  // has no handler of its own; the data object's is the document object's.
  virtual void RemoveChildHandlers() {}
  // The object registered under an id (counted), or null; the core knows none.
  virtual IUnknown *FindRegisteredObject(DWORD) { return nullptr; }
  // Sends an event record to the container's sink; without a container nothing is sent.
  virtual void FireEvent(DWORD eventId, const ULONG_PTR *args, int count) = 0;
  using VEKDocument::FireEvent;
  // Continues disk buffering in a new file while saving during sampling (only with a
  // master): the data's current block stream joins the chain, the data's buffer moves to a
  // new document buffer file and the end at last save becomes the position up to which
  // every channel of the last record holds data. The document's own buffer path and master
  // stream stay. Throws XZEL "Document Disk Buffer creation failed" when the file cannot
  // be made or the data cannot move to it.
  virtual void ContinueDiskBuffer();
  // Whether the settings registrar holds, under the key of the "Find" message (0x800C0028),
  // find settings with a find kind set. The layer that defines find settings says which
  // stored objects are such (SetFindSettingsTest); until it has, the answer is false.
  virtual bool HasFindSettings();

  // ---- State
  const std::shared_ptr<Trevo::SettingsChildDoc> &Settings() const { return m_settings; }
  void SetSettings(std::shared_ptr<Trevo::SettingsChildDoc> settings) {
    m_settings = std::move(settings);
  }
  ISamplingController *SamplingController() const { return m_controller; }
  void SetSamplingController(ISamplingController *controller);
  DWORD OpenWord() const { return m_openWord; }
  const ZEL::String &CreatorText() const { return m_creator; }
  const ZEL::String &LastWriterText() const { return m_lastWriter; }
  const ZEL::String &VersionNote() const { return m_note; }
  void SetVersionNote(const ZEL::String &note) { m_note = note; }
  ULONGLONG EndAtLastSave() const { return m_endAtLastSave; }
  LONG DocumentNumber() const { return m_documentNumber; }
  BlkIStream *BlockInput() const { return m_blockInput.Get(); }
  // Takes the stream the document's blocks are read from (a save's switch to its new file).
  void SetBlockInput(HBlkIStream stream) { m_blockInput = std::move(stream); }
  void SetSavingWhileSampling(bool saving) { m_savingWhileSampling = saving; }
  // The document manager, asked of the application on first use unless one was given.
  IDocManager *DocManager();
  // The application's services, through which the document shows boxes, names its events
  // and publishes the units it met; a document without an application replaces them.
  virtual IDocManager *LookUpDocManager();
  virtual int ShowBox(const ZEL::String &text, const ZEL::String &caption, UINT style, DWORD id);
  // Document+N.
  virtual DWORD DocumentEventId(WORD number);
  virtual void AddKnownUnits();
  // The application's name and version (the last-writer text).
  virtual ZEL::String ApplicationText();
  // The application's name (captions).
  virtual ZEL::String ApplicationName();

 private:
  class EventRows;
  class CoreAutoFace;
  struct CoreAutoFaceDelete {
    void operator()(CoreAutoFace *face) const;
  };
  ITrevoDocManager *TrevoManager();
  // The document path, or the title when it has none (the event log's name).
  ZEL::String PathOrTitle();
  bool OpenBody(DWORD mode, const WCHAR *path);
  HRESULT WriteSelection(IStorage *storage, ULONGLONG start, ULONGLONG end);

  std::shared_ptr<Trevo::SettingsChildDoc> m_settings;
  CComPtr<ISamplingController> m_controller;
  IDocManager *m_manager = nullptr;
  bool m_managerLooked = false;
  CComPtr<ITrevoDocManager> m_trevoManager;
  ULONGLONG m_endAtLastSave = 0x7FFFFFFF7FFFFFFFull;
  ZEL::String m_creator;
  ZEL::String m_lastWriter;
  ZEL::String m_note;
  LONG m_documentNumber;
  DWORD m_hardwareState = kHardwareNotSent;
  bool m_savingWhileSampling = false;
  DWORD m_openWord = 0;
  HBlkIStream m_blockInput;
  ZEL::String m_diskBufferPath;
  ZEL::String m_diskBufferElement;
  SHORT m_recoveryFlag = 0;
  // Set while StartNewDiskBuffer moves the document to a new buffer.
  bool m_startingDiskBuffer = false;
  std::vector<HBlkIStream> m_chain;
  std::vector<HBlkIStream> m_imported;
  bool m_calcMessageSeen = false;
  CComPtr<IVEKCommandHandler> m_userInterface;
  IPersistStorageDocument *m_sitePart = nullptr;
  std::unique_ptr<EventRows> m_eventRows;
  std::unique_ptr<CoreAutoFace, CoreAutoFaceDelete> m_automation;
  VEKObjectCount m_refs;
  DocumentFace m_documentFace{this};
  CommandFace m_commandFace{this};
};

}  // namespace TrevoDocCore
