// The document's data object: one COM object that is at once the core document of a
// recording (its settings, storage, undo history), the recording's data (TrevoMemData with
// its sixteen faces), the document's marker and its operation interface IAutoTrevoDoc.
// Views, actions, automation and commands reach the recording through one of its faces.
//
// Identity: QueryInterface for IUnknown answers the ITrevoData2 face from every face. The
// order in which faces are answered: the recording-data faces; IDispatch and IAutoTrevoDoc,
// IFileDocumentInfo, the marker (IDataMarker, IDataMarker2), IMessageInterceptor,
// IDocFormatInfo, IVEKCommandHandler (the core document's route, then the owner's macro
// controller), ILegacyDocAccess, IChannelTitleSource; IUndoHistory and
// IPersistStorageDocument; IDocument; IFileDocument; ICustomDocument and ICustomDocument2
// (the framework document's primary face), IMessageHandler, IObserver; then the framework
// document's aggregate (when there is one; never for IPersistStorageDocument) and last the
// aggregated selection history (owner-attached objects only). The object's events go to its
// listener and to the aggregate's subject.
//
// Counted from 0. The last release deletes the object (the count is held at 0x7FFFFFFF while
// it is destroyed) and then tells the application's subject, when there is one, event
// 0x80000005 with the former IDocument pointer as a token. Threads: GUI thread only; only the
// count is atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "data/recording/trevomemdata.h"
#include "data/settings/csdialoginterfaces.h"
#include "data/settings/displayinfo.h"
#include "data/settings/palette.h"
#include "framework/application.h"
#include "framework/vekids.h"
#include "platform/com/refcount.h"
#include "trevo/document/docmarker.h"
#include "trevo/document/docservices.h"
#include "trevo/document/settingsdocument.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/docdatafaces.h"
#include "utility/arrays/arrays.h"
#include "utility/locale/zeltime.h"
#include "views/comments/commentsviewdoc.h"

namespace datapad {
class DataPad;
}
class DTrevoDocument;
class DeviceEventCommentSink;

// The box that reports a data pad part that cannot be read.
inline constexpr DWORD kBoxDataPadUnreadable = 0x800B0027;
struct IChannelTitleSource;
struct IOnlineDataEventSink;

class DocDataInfo;
struct RepeatSelectData;
struct ISettingsRegistrar;
struct UnitConvRep;

namespace Trevo {

class MultipleAddToDataPad;

// The save-as path query's flag that asks with the macro save-as dialog.
inline constexpr DWORD kSaveAsPathForMacro = 0x20000000;
// The purposes a document's Save As asks for: every kind the document can be saved as.
inline constexpr LONG kSaveAsEveryPurpose = -1;
inline constexpr DWORD kMsgSaveAsAdvanced = 0x800C0048;
// Options of a save with options.
inline constexpr DWORD kSaveOptionSelection = 0x1;
inline constexpr DWORD kSaveOptionCounter = 0x2;
inline constexpr DWORD kSaveOptionTime = 0x4;
inline constexpr DWORD kSaveOptionDate = 0x8;
inline constexpr DWORD kSaveOptionReplace = 0x10;
inline constexpr DWORD kSaveOptionQuiet = 0x20;
// The options word of that dialog that a replayed save takes (selection, number, time, date,
// overwrite).
inline constexpr DWORD kSaveOptionsOfMacroStep = 0x1F;
// The "SaveAsAdvanced" step of a save to the path of the kind (the native kind when the
// kind is none or not one of the registered ones) with the options: the base name is the
// path without the kind's extension. Null when no message could be made.
CComPtr<IMessage> MacroSaveAsStep(const ZEL::String &path, IDocFileDescr *kind, DWORD options);

// Comment flag bits of TrevoDisplayInfo::commentFlags.
inline constexpr DWORD kShowComments = 0x80000000u;
inline constexpr DWORD kDrawCommentLines = 0x40000000u;
inline constexpr DWORD kDrawCommentText = 0x20000000u;

// Channel line types (ChannelDisplayInfo::drawFlag).
inline constexpr DWORD kLineTypeDots = 0;
inline constexpr DWORD kLineTypeLines = 1;

}  // namespace Trevo

// The selection message the settings keep, and its older form.
// The record of a "PositionWindowEx" message's data.
struct ViewPositionRecord {
  DWORD tag;  // the record's type signature; 0x1814 in the view-keyed form
  DWORD viewTypeId;
  WORD viewNumber;
  WORD instanceId;
  RECT position;
  DWORD dockFlags;  // bit 0 docked, bit 1 floating
};
static_assert(sizeof(ViewPositionRecord) == 32 && offsetof(ViewPositionRecord, position) == 12);

// The script host component's data and recording face, which the document keeps as its
// extension data: slot 8 tells whether the host records a script, slot 15 gives the script
// host object.
QV_DEFINE_IID(IScriptHostData, "{31733E5D-0E5D-4CDE-AEBD-E5A06DAA393E}");
struct IScriptHostData : IUnknown {
  STDMETHOD(Reserved3)() PURE;
  STDMETHOD(Reserved4)() PURE;
  STDMETHOD(Reserved5)() PURE;
  STDMETHOD(Reserved6)() PURE;
  STDMETHOD(Reserved7)() PURE;
  // A non-zero 16-bit value: the host records a script.
  STDMETHOD(IsRecording)(DWORD reserved, SHORT *recording) PURE;  // 8
  STDMETHOD(Reserved9)() PURE;
  STDMETHOD(Reserved10)() PURE;
  STDMETHOD(Reserved11)() PURE;
  STDMETHOD(Reserved12)() PURE;
  STDMETHOD(Reserved13)() PURE;
  STDMETHOD(Reserved14)() PURE;
  STDMETHOD(GetScriptHost)(DWORD reserved, IUnknown **host) PURE;  // 15
};

// The id space whose base id names the page display's data.
// The event the application's subject hears after a data object was destroyed.
inline constexpr DWORD kEventDataObjectGone = 0x80000005;
// The framework event of a document's active view or activation.
inline constexpr DWORD kEventDocumentActivated = 0x80000006;
// IAutoTrevoDoc slot 48's option: the comment goes straight into the data, with no undo step.
inline constexpr DWORD kCommentStraightIntoData = 0x40000000;

class DocDataInfo : public TrevoDocCore::CoreQuorvaneDocument,
                    public ZELData::TrevoMemData,
                    public CommentsViewDocument {
 public:
  // The framework document flags of an owner-attached object.
  static constexpr DWORD kOwnerAttachedFlags = 0xC0000000;
  // Owner-attached: document is the owner (not counted); app the framework application
  // (counted; may be null). Builds the selection and the aggregated selection history.
  DocDataInfo(DTrevoDocument *document, IVEKApplication *app);
  // Class-made: a bare object with a new owner document of its own and no application,
  // selection or history.
  explicit DocDataInfo(DWORD frameworkFlags);
  ~DocDataInfo() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  ULONG RefCount() const { return m_count.Count(); }

  using TrevoDocCore::CoreQuorvaneDocument::Load;
  using TrevoDocCore::CoreQuorvaneDocument::Save;

  DTrevoDocument *Document() const { return m_document; }
  void ForgetDocument() { m_document = nullptr; }
  IVEKApplication *Application() const { return m_app; }
  bool IsClassMade() const { return m_ownDocument != nullptr; }

  // ---- What the comments views keep in the document (empty filter at first); a change is
  // permitted while the sampling controller is idle.
  ZEL::String CommentsFilterText() const override { return m_commentsFilter; }
  void SetCommentsFilterText(const ZEL::String &text) override { m_commentsFilter = text; }
  bool PermitsChange() const override;

  // ---- Faces
  IAutoTrevoDoc *AutoInterface();
  IUnknown *Identity() { return static_cast<ITrevoData2 *>(this); }
  IDataMarker2 *MarkerInterface();
  IMessageInterceptor *InterceptorInterface();
  // The document's message handler (IMessageHandler): messages enter through the macro
  // recorder and the message entry; children join the owner's tree.
  IMessageHandler *HandlerInterface();
  // The owner's macro controller as a command handler; null without one.
  CComPtr<IVEKCommandHandler> MacroCommands();

  // The display settings of the document's settings (its own when they are not a
  // SettingsDocument).
  TrevoDisplayInfo &Display();
  // The colour palette the display handlers pick from: the process's unless one is set
  // (not owned; null restores the process's).
  const ColourPalette &Palette() const { return m_palette ? *m_palette : ColourPalette::Get(); }
  void SetPalette(const ColourPalette *palette) { m_palette = palette; }
  // The settings' modified flag.
  bool SettingsModified() const;
  void SetSettingsModified(bool modified);
  // The settings as a SettingsDocument; null when they are another kind.
  Trevo::SettingsDocument *SettingsDoc() const;
  // The settings' number of display channels.
  LONG NumDisplayChannels() const;
  void SetNumDisplayChannels(LONG count);

  // Receives every event the document fires (id, arguments); the container's event sink
  // until there is one.
  using EventListener = std::function<void(DWORD id, const std::vector<ULONG_PTR> &args)>;
  void SetEventListener(EventListener listener) { m_listener = std::move(listener); }

  // The "Settings" sub-storage of the document's storage, opened for reading; null without.
  CComPtr<IStorage> SettingsStorage();

  void SetSelection(ULONGLONG start, ULONGLONG end);
  void ClearSelection() { m_hasSelection = false; }

  // ---- Members of the data object
  ZEL::AspectMarker *Marker() const { return m_aspectMarker; }
  DWORD StateFlags() const { return m_stateFlags; }
  // The document's selection object (null on a class-made object).
  IAutoTrevoSelection *SelectionObject() const { return m_selection; }
  // The aggregated history's face (not counted); null on a class-made object.
  ISelectionHistory *History();
  ULONG MessageHookCount() const { return m_messageHooks.GetCount(); }
  // 1 when no hook stops the message.
  BYTE MessageMayPass(IMessage *message);
  // Raises Document+1 before an edit (the actions call it).
  void SendPreEditMessage();
  // ---- Comments
  // Whether a block position lies in a block of the data (or is the live end while sampling).
  bool LiesInData(ULONGLONG blockPosition);
  // Runs the undoable AddComment action; the undo history's answer.
  HRESULT RunAddComment(LONG channel, const ZEL::String &text, ULONGLONG blockPosition,
                        DWORD kind, DWORD commentFlags);
  // The "SetCommentText" message's action on the comment of that number; null for a number
  // no ordinary comment has.
  IAction *MakeSetCommentTextAction(DWORD number, const ZEL::String &text) override;
  // The core document's comment and selection seams (docdatainfo_comments.cpp): the
  // DeleteComments and text-change actions, the selection emptied (every channel entry and
  // the range), the settings' registrar (null when the settings are another kind).
  IAction *MakeDeleteCommentsAction(std::vector<CComPtr<ITrevoComment>> comments) override;
  IAction *MakeCommentTextAction(ITrevoComment *comment, const ZEL::String &text) override;
  void EmptySelection() override;
  ISettingsRegistrar *SettingsRegistrar() override;
  // A stored calculation message applied again, outside the history (clear: removed).
  void ApplyChannelCalculation(IMessage *message, bool clear) override;
  // The device-event comment sink, registered with the data's online sinks while the object
  // lives (not counted).
  IOnlineDataEventSink *DeviceEventSink() const;
  // Places the aspect marker; false without an owner document.
  bool PlaceMarker(LONG channel, ULONGLONG position, const DataKindRecord &kind);
  // ---- The message entry
  // Records a settings message (flag 0x20) in the settings' registrar before the owner
  // sees it, unless the owner sends its initial settings; marks the settings changed unless
  // flag 0x100000. A message with flag 0x40000 is swallowed (0) while a macro is recorded.
  // With passOnly nothing further happens (0); otherwise the owner's handler answers, and
  // when it does not take the message, the object's own rows.
  int HandleDocumentMessage(IMessage *message, DWORD passOnly, DWORD reserved);
  // The view-keyed form of a "PositionWindowEx" message (0x80010026): the record re-tagged
  // 0x1814, flags 0x80020 added, keyed by view class, number and instance under
  // {43059510-...}. Releases what *out held; nothing for another message.
  void MakeViewPositionMessage(IMessage *message, IMessage **out);
  // The object's own message rows: selection history back (0x800C0046) and forward
  // (0x800C0047); "SetChannelDataRange" (0x800C004A: channel, top rounded to single
  // precision, bottom) and "SetChannelDataYRangeRelative" (0x800C009A: the same in fractions
  // of 32000) stored as the channel's device range; "SetChannelTraceColor" (0x800C0081:
  // 1-based channel, palette index) with Document+8. A channel at or past the display limit
  // is refused. 1 when a row took the message, else 0.
  int HandleOwnRow(DWORD id, IMessage *message);
  static constexpr LONG kMaxDisplayChannels = 64;
  // ---- Event tables
  // The first row matching the trigger in this object's table, then in the core document's;
  // the handler object in *object. Null when none.
  // The framework document's observer and table dispatch use the same lookup.
  const EventTableRow *FindEntry(const EventTrigger &trigger,
                                 VEKEventHandlerBase **object) override;
  // Every row of the same tables in the same order, each table's ids resolved first.
  void EnumEntries(TableEntryAction &action);
  void ForEachEntry(TableEntryAction &action) override { EnumEntries(action); }
  // An observed subject's event through the tables (rows 21 and 22: the settings' state
  // flags, a DWORD flag at args). S_OK.
  HRESULT OnTableEvent(ISubject *subject, DWORD eventId, void *args);
  // What the "ExportResampledData" message (0x800C008B) asks for: the block index (-1 all),
  // the 0-based channels (empty: all) and the rates.
  struct ResampledExport {
    LONG block = -1;
    std::vector<LONG> channels;
    std::vector<double> rates;
  };
  // Parses the message's block number (1-based; 0 or -1 all), whitespace-separated 1-based
  // channels (any below 1 means all) and rates; reading stops at a token that is no number.
  // False, and nothing to export, when a channel does not fit 32 bits or a rate is not
  // finite and above 0.
  static bool ParseResampledExport(LONG blockNumber, const ZEL::String &channels,
                                   const ZEL::String &rates, ResampledExport *out);
  // Takes the parsed export in place of IAutoTrevoDoc slot 81 while set (empty: the slot).
  using ExportSink = std::function<void(DWORD formatFlags, const ZEL::String &path,
                                        const ResampledExport &request, LONG method)>;
  void SetExportSink(ExportSink sink) { m_exportSink = std::move(sink); }
  // ---- Components
  // Makes the document's components from the registered classes: the first device class's
  // component becomes the sampling device (its message handler kept) and, when it answers
  // IChannelDevice, the device of the document's channel settings; then each add-on
  // class in order, skipped with flag 4, and, unless flag 8, when a component of its class
  // id exists already; a component answering the script-host face becomes the extension
  // data. flags: bit 30 is cleared before the classes see it. S_OK.
  HRESULT MakeComponents(DWORD flags);
  // The document's data pad component, or null.
  datapad::DataPad *DataPadComponent() const;
  // Reads the data pad's saved part from the document's storage into the pad; a damaged part
  // is reported and leaves the pad empty.
  void LoadDataPadPart();
  // The components made, in order (counted), with their class ids.
  ULONG ComponentCount() const { return ULONG(m_components.size()); }
  IUnknown *ComponentAt(ULONG i) const { return m_components[i].object; }
  DWORD ComponentClassAt(ULONG i) const { return m_components[i].classId; }
  // The component of a class id (not counted); null when none.
  IUnknown *FindComponent(DWORD classId) const;
  IUnknown *ExtensionData() const { return m_extensionData; }
  // The script host's data face (IScriptHostData, not counted); MakeComponents sets it.
  void SetExtensionData(IUnknown *data) { m_extensionData = data; }
  IMessageHandler *DeviceHandler() const { return m_deviceHandler; }
  // The recording device object (IAutoTrevoDoc slot 50): the device component's controller
  // face; null when no device class made one.
  IUnknown *DeviceObject() const { return m_deviceObject; }
  // 1..64.
  static void ClampDisplayChannels(LONG &count) {
    count = count > kMaxDisplayChannels ? kMaxDisplayChannels : count < 1 ? 1 : count;
  }

  // ---- ITrevoDataSink: the recording data's own work, then the automation event to every
  // connection of the document's automation object (none without one).
  STDMETHODIMP OnSamplingStart(DWORD value) override;
  STDMETHODIMP OnRecordStart(LONG id, IUnknown *source, double tickRate, const double start[2],
                             ULONGLONG offset, DWORD zeroTick, WORD newRecord) override;
  STDMETHODIMP OnNewData(ULONGLONG ticks) override;
  STDMETHODIMP OnRecordEnd(HRESULT reason, LONG_PTR reserved) override;
  STDMETHODIMP OnSamplingStop(LONG value) override;

  // ---- The event-comment store's notices, as document events: Document+25 (count, items)
  // after event comments were added, Document+26 after some were removed, Document+30
  // (begin 1 or end 0, value) around a batch.
  void OnEventCommentsAdded(DWORD count, ITrevoComment *const *comments) override;
  void OnEventCommentsChanged() override;
  void OnEventCommentBatch(LONG begin, LONG value) override;
  // Document+24 once the record being sampled is the first record of the list.
  void OnFirstRecordListed() override;
  // After a full map went into the disk buffer: the document's disk-buffer bookkeeping
  // ("DocInfo", "FilesToDelete" and the master's stream) follows the data.
  void OnFullMapLogged(const ZEL::String &fullMapPath) override;

  // ---- IRecordDataServices: clearing empties the recording data, raises the pre-edit event
  // (Document+1), revokes the owner's running-object entry and raises Document+4.
  STDMETHODIMP ClearAllData() override;
  // The document's erase: the pre-edit event first, then the selection emptied through the
  // automation face (the stored selection goes with it), then the recording data; the
  // owner's running-object entry and Document+4 follow as after every clear.
  void EraseAllData();

  // ---- StorageDocBase
  // Sets the modified state of the data, the settings (cleared only), the owner and state
  // bit 28 together.
  void SetDirty(bool dirty) override;
  // The path has one owner in the data object: the storage base's.
  void GetDocPath(ZEL::String &path) override { path = StoredDocPath(); }
  bool IsSettingsFile(const ZEL::String &path) override;
  bool ReadsBlocksFromDocFile() override { return MustUseTempFile(); }
  bool ZELCommitBegin(LONG level) override;
  bool SwitchToNewFullySavedFile(const ZEL::String &path) override;
  void CommitFinished(bool success) override { AfterCommit(success); }
  void OnStorageClosed(DWORD) override {}
  void OnDocPathChanged(const ZEL::String &) override {}

  // ---- Executor: the undo history's hooks
  // Document+42 with {action, kind, result word}.
  void OnBeforeAction(IAction *action, int kind, HRESULT *result) override;
  // A data change unplaces a marker whose record lost its channel (Document+1), refreshes
  // the running object and raises Document+4; then Document+23 {action, kind, code, text}
  // for a failure, else Document+12 {action, kind}.
  void OnAfterAction(bool dataChanged, IAction *action, int kind, HRESULT code,
                     const ZEL::String &text) override;
  void SetDocumentModified(bool modified) override { SetDirty(modified); }
  void PrepareForFirstAction(IAction *) override {}

  // ---- IDocument: the application (counted; null for a class-made object; S_OK also with
  // a null out); the close, after which the owner is forgotten; setting the active view and
  // activating forward to the aggregate and then raise 0x80000006 with the IDocument face.
  HRESULT DocumentApplication(IVEKApplication **application) override;
  HRESULT CloseFromDocumentFace() override;
  // The owner's view whose view id carries the instance: its framework view (IDocView),
  // counted; S_OK with null when no view has it.
  HRESULT ViewByInstance(DWORD instance, IUnknown **view) override;
  HRESULT SetActiveDocumentView(IDocView *view, DWORD a, DWORD b) override;
  HRESULT ActivateDocument() override;

  // ---- CoreQuorvaneDocument
  ZELData::TrevoMemData *GetMemData() override { return this; }
  bool ShowView(DWORD viewClass, DWORD instance, DWORD flags) override;
  bool IsForcedDirty() override { return m_forcedDirty; }
  bool IsDataDirty() override { return m_dataDirty; }
  // True without an owner, else whether the owner was discarded.
  bool IsDiscarded() override;
  HRESULT SaveZOrder(IStorage *settings) override;
  ZEL::String GetTitle() override;
  // Makes the document's components once (after the first load or the new document).
  void AfterLoad(DWORD openWord) override;
  // The data save of a commit, then the data pad's part ("DataPad") when the pad holds any.
  STDMETHODIMP Save(IStorage *storage, BOOL sameAsLoad, DWORD mode, BOOL passThrough) override;
  // The owner's template becomes the recording template.
  void SetDataTemplate() override;
  // The owner gets the next untitled name from its document manager.
  void MakeUntitled() override;
  // Replays what the settings' registrar keeps through the document's message entry: the
  // stored selection message (0x800C0068, else the older 0x800C0001), then every stored
  // view-keyed window position ({43059510-...}) in the order stored. A stored message whose
  // id is not its key's is not replayed. Then the document's calculation menu (made the
  // first time) is listed among the settings' extra Channel Settings controls. The owner's
  // initial settings broadcast calls it.
  void ReplayInitialSettings();
  void LogDocumentEvent(const WCHAR *event, const ZEL::String &path) override;
  bool GetSelection(ULONGLONG *start, ULONGLONG *end) override;
  IAction *MakeAppendDataFileAction(BlkIStream *blocks) override;
  // Trevo::AppendData with the path and the imported data's records.
  IAction *MakeImportAction(const ZEL::String &path, ZELData::TrevoMemData *imported) override;
  IAutoTrevoDoc *AutomationFace() override { return AutoInterface(); }
  // The undoable sampling run of the given seconds (0: no limit), counted for the caller.
  IAction *MakeSamplingAction(double seconds) override;
  // The document object's handler lets its children (the views' handlers) go.
  void RemoveChildHandlers() override;
  void FireEvent(DWORD eventId, const ULONG_PTR *args, int count) override;
  int DispatchMessage(IMessage *message, bool flagCleared) override;

  // ---- Saving (trevo/saving/docdatainfo_save.cpp)
  // The outer commit: the storage level by the recording's length, the site told of the save
  // and of its outcome, event 0x80050002, the undo history cleared. A failure is reported
  // once (a box, unless cancelled or already shown) and thrown as XZEL 0xA004820F; the
  // document then stays modified and its file as it was.
  using ZEL::StorageDocBase::Commit;
  bool Commit(bool force);
  // The failure the last commit reported (S_OK after one that succeeded): the save's error, or
  // 0xA0048214 when the document's own stored data could not be read back.
  HRESULT LastCommitFailure() const { return m_lastCommitFailure; }
  // After the switch: the document path follows the block stream's file, the file
  // descriptor its lock-bytes kind, and the document file is open for reading; after a
  // failure every block reads from the current stream again. Throws XZEL on a failed reopen.
  using ZEL::StorageDocBase::AfterCommit;
  void AfterCommit(bool success);
  // Whether the blocks are read from the document's own file (the same device and inode).
  bool MustUseTempFile();
  // The framework document's flags: 0xC0000000 until the first successful commit, then
  // 0x40000000.
  DWORD FrameworkFlags() const { return m_frameworkFlags; }
  // The site that hears of saves: the framework aggregate's, else the one set here (held).
  IDocumentSite *DocumentSite();
  void SetDocumentSite(IDocumentSite *site) { m_site = site; }

  // The document's Save message: commits the document to its own file, forced when mode has
  // bit 30 (the message asks with 0x80000000); an untitled document asks its manager for a
  // path first (S_FALSE when none is chosen). A failure is reported once by the commit and
  // answered with its code (0xA004820F).
  HRESULT SaveInPlace(DWORD mode, DWORD a, DWORD b);

  // ---- Saving to a path (trevo/saving/docdatainfo_savefiles.cpp)
  // IFileDocument slot 7: a copy of the selection (mode 2) in the native kind through the
  // core's copy, else the writer of the descriptor's kind (native when null); Document+37
  // follows. Failures are reported once and answered 0xA004820F (quiet codes as they are);
  // a failed save leaves the target as it was: only a file an extension's writer made
  // where none was is deleted.
  HRESULT SaveToPathAs(const ZEL::String &path, LONG mode, DWORD flags, IDocFileDescr *descriptor);
  // Whether a file kind is the recording's own (also for no kind).
  static bool IsNativeFileKind(IDocFileDescr *kind);
  // Commits the whole document under path (the path and descriptor stay, also after a
  // failure); E_FAIL for a selection. Throws the commit's XZEL.
  HRESULT SaveAsNativeFile(const ZEL::String &path, bool selectionOnly,
                           ILockBytesProvider *descriptor);
  // The owner's text export of the main data; S_OK, E_FAIL, E_ABORT (cancelled) or
  // 0xA004820F (its dialog cancelled). Throws XCompleteExceptionDescription without data.
  HRESULT ExportAsText(const ZEL::String &path, bool selectionOnly, bool quiet);
  // The settings into a new settings file (level 9), written beside path and renamed over
  // it once committed.
  HRESULT WriteSettingsFile(const ZEL::String &path, ILockBytesProvider *descriptor);
  // Saves under the first free name made from the base name and options (see
  // Trevo::SaveCandidateName) in the format's kind. A name is taken by creating it; one
  // taken meanwhile moves on to the next. Always 1.
  int SaveWithOptions(const ZEL::String &baseName, DWORD formatId, DWORD options);
  // Appends a file: its data as an undoable action, or, for a settings file (and for every
  // file with flag 0x40000000, which also skips the question), its macros after the user
  // agrees. False when the file cannot be opened or its blocks cannot be read.
  bool AppendFile(const ZEL::String &path, IUnknown *importer, DWORD flags) override;
  // Merges the macros of a file into the document's, replacing those of a name already
  // held, without asking; the macro menu is rebuilt and the document marked modified.
  // 0xA004820F when the file does not open, the load's failure when its settings do not.
  HRESULT ImportMacros(const ZEL::String &path, DWORD reserved);
  // The same, asking over the owner window whether each macro of an existing name is
  // replaced (the user's import).
  HRESULT ImportMacrosAsking(const ZEL::String &path, HWND owner);
  // Clears the undo history; unless clear, clears the selection, has the owner drop the data
  // (asking first when it is changed) and reloads the document from its file. The document is
  // not modified afterwards. False only when the user kept the changed data (nothing else
  // happens then); otherwise true.
  bool Revert(bool clear) override;
  // The data save; with flag 2 also the settings file "Settings.zelset" under the storage's
  // name when the storage can tell it. E_INVALIDARG for no storage.
  STDMETHODIMP Save(DWORD flags, IStorage *storage, ULONGLONG from, ULONGLONG to) override;
  // Whether the container lets a save run now (a save with options answers the "sampling
  // too fast" box otherwise).
  virtual bool SavingPossible() { return true; }
  // The counter of saves with the counter option.
  DWORD SaveNumber() const { return m_saveNumber; }
  void ResetSaveNumber() { m_saveNumber = 0; }
  // The clock a save with options names its files by (the system's when empty).
  void SetSaveClock(std::function<TimeDate()> clock) { m_saveClock = std::move(clock); }

  // ---- Selection, saving, units, dialog and data-pad rows (docdatainfo_pad.cpp)
  // Sets the selection a message carries: 0x800C0068's, or with wrap an older
  // SelectionMessage's converted into a new one through the record data. A range not in the
  // data, or a recording without records, sets an empty selection (flags 0x100020); the
  // selection set is added to the history. 0 when the message carries no selection.
  int SetSelectionFromMessage(IMessage *message, bool wrap);
  // Adds (or removes) a unit of a units-library message to the user unit library.
  int ModifyUserUnits(IMessage *message, bool add);
  // The Channel Settings dialog over the document's window, unless sampling or a macro
  // plays; its messages go to the document as one block when confirmed.
  int EditChannelSettingsFromRow();
  // The setting messages the settings' registrar keeps for the display settings (what the
  // settings dialogs read back), by message id; null where it keeps none.
  using StoredSettings = std::vector<std::pair<DWORD, CComPtr<IUnknown>>>;
  StoredSettings TakeStoredDisplaySettings();
  // The display settings from before to as they are now as one step of the undo history
  // named name, which one undo takes back with the registrar's messages stored before;
  // nothing when they did not change.
  void RecordDisplayStep(const TrevoDisplayInfo &before, const StoredSettings &storedBefore,
                         const ZEL::String &name);
  // A channel display record stored as the channel's; the settings are marked changed and
  // their observers told (channel event, then Document+8). Channels past the limit: nothing.
  int StoreChannelDisplay(IMessage *message);
  // The modeless Add Comment dialog at (block, offset) of the channel; a new one replaces
  // the one held.
  int OpenAddCommentDialog(DWORD channel, DWORD block, DWORD offset);
  Trevo::OwnedDialog *HeldDialog() const { return m_ownedDialog.get(); }
  // The Guide Lines dialog with the channel's units conversion from the first record that
  // has one: the given block, the selection's start, the default record.
  int OpenGuideLinesDialog(DWORD channel, DWORD block);
  // Rows of the multiple add; 1 without the data-pad component's adder.
  Trevo::MultipleAddToDataPad *MultipleAdd() const { return m_multipleAdd.get(); }
  int AddStoredIntervals();
  // The timed-add options message given to the sampling selector, with the data pad its rows
  // go to.
  int ApplyTimedAddOptions(IMessage *message);
  // The selector that follows data being sampled (IZELOnlineDataSelector).
  IUnknown *OnlineSelector() const { return m_onlineSelector; }
  int AddIntervals(const RepeatSelectData &settings);
  // After a multiple add: the document is modified when rows were added (S_OK).
  void MultipleAddDone(HRESULT added);
  // The page data a page-mode child component gives (kind 0x801E0001), counted; E_FAIL
  // without one.
  HRESULT PageRecordData(IRecordData **data);
  static DWORD PageModeClassId();
  // Recording-data operations with their document events, each after the data's own work:
  // a channel mapping added or removed (Document+38 with the key), a virtual channel's listed
  // state changed (Document+48, only when it changed) or its title (Document+49), a
  // calculation attached (Document+50 with the channel, on success), a channel changed
  // (Document+51 with the channel, 0x40000000, the recalculated channels and their count, 0
  // and 0x7FFFFFFF7FFFFFFF, on success).
  STDMETHODIMP AddChannelMapping(ULONGLONG key, const VChanMapping *mapping) override;
  STDMETHODIMP RemoveChannelMapping(ULONGLONG key, const VChanMapping *mapping) override;
  STDMETHODIMP SetListed(IZELString *name, WORD flag) override;
  STDMETHODIMP SetTitle(IZELString *name, IZELString *title) override;
  STDMETHODIMP AttachCalculation(ULONGLONG channelId, ULONGLONG flags,
                                 IOffLineData *calculation) override;
  STDMETHODIMP ChannelChanged(DWORD unused, ULONGLONG channelId) override;
  // After the data's recalculation, Document+51 with the source, the flags, the channels of
  // the list and their count, start and end.
  void RecalculateChannels(ULONGLONG source, LONG flags, const DependenceList &list,
                           ULONGLONG start, ULONGLONG end, bool noNotification) override;

 private:
  HRESULT ImportMacrosFrom(const ZEL::String &path, HWND owner, bool replaceAll);
  // After the recording data was emptied: the owner's running-object entry goes, Document+4.
  void AfterDataCleared();
  std::unique_ptr<Trevo::MultipleAddToDataPad> m_multipleAdd;
  std::unique_ptr<Trevo::OwnedDialog> m_ownedDialog;

 public:
  // Fires Document+N-style ids given whole.
  void Fire(DWORD eventId, std::vector<ULONG_PTR> args = {});

 private:
  // A face whose IUnknown is the object's.
  template <class I>
  class Face : public I {
   public:
    explicit Face(DocDataInfo *owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return m_owner->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

   protected:
    DocDataInfo *m_owner;
  };
  class AutoFace;
  class MarkerFace;
  class FileInfoFace;
  class FormatInfoFace;
  class InterceptorFace;
  class LegacyFace;
  class TitleSourceFace;
  class DataActionsFace;
  class ChannelActionsFace;
  class CommandRouteFace;
  class HandlerFace;
  class EventRows;
  friend class AutoFace;
  friend class EventRows;

  // Owner-attached construction: the settings' subject linked below the document's, and
  // the document observing its selection and the macro player.
  void LinkSettingsSubject();
  void ObserveSelectionAndPlayer();
  void InitMembers();
  void DestroyMembers();
  TrevoDisplayInfo *DisplayIfAny();

  DTrevoDocument *m_document;
  std::unique_ptr<DTrevoDocument> m_ownDocument;  // the class-made object's own owner
  CComPtr<IVEKApplication> m_app;
  // The document's calculation column of the Channel Settings dialog, made with the initial
  // settings and listed among the settings' extra controls.
  CComPtr<ICSDialogControl> m_calcMenu;
  IMessageHandler *m_deviceHandler = nullptr;
  IUnknown *m_deviceObject = nullptr;  // the device component's controller face
  InterfaceArray<IMessageHook> m_messageHooks{8};
  struct Component {
    DWORD classId;
    CComPtr<IUnknown> object;
  };
  std::vector<Component> m_components;
  bool m_childrenLoaded = false;  // the file's child documents read
  ZEL::String m_pathAtCreation;
  ZEL::String m_commentsFilter;
  IUnknown *m_extensionData = nullptr;
  DWORD m_stateFlags = 0;
  ZEL::AspectMarker *m_aspectMarker = nullptr;  // counted
  DeviceEventCommentSink *m_deviceSink = nullptr;  // counted
  CComPtr<IAutoTrevoSelection> m_selection;       // the document's own selection
  CComPtr<IAutoTrevoSelection> m_selectionShim;   // it, shown only on the records
  CComPtr<IUnknown> m_historyInner;  // the aggregated selection history's own unknown
  // The selection that follows incoming data, a sink of the recording data.
  CComPtr<IUnknown> m_onlineSelector;
  // Counted from 0; the last release also tells the application that the data object is
  // gone, after the delete (LastRelease).
  friend struct qv::CallsLastRelease<DocDataInfo, 0>;
  void LastRelease();
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::CallsLastRelease<DocDataInfo, 0>> m_count;

  TrevoDisplayInfo m_display;
  const ColourPalette *m_palette = nullptr;
  bool m_settingsModified = false;
  bool m_forcedDirty = false;
  bool m_dataDirty = false;
  bool m_hasSelection = false;
  ULONGLONG m_selStart = 0, m_selEnd = 0;
  EventListener m_listener;
  CComPtr<IDocumentSite> m_site;
  DWORD m_frameworkFlags = 0xC0000000;
  bool m_keepModifiedAfterCommit = false;
  HRESULT m_lastCommitFailure = S_OK;
  bool m_blocksFromDocFile = false;  // noted when a commit begins
  DWORD m_saveNumber = 0;
  std::function<TimeDate()> m_saveClock;
  ExportSink m_exportSink;

  std::unique_ptr<AutoFace> m_autoFace;
  std::unique_ptr<MarkerFace> m_markerFace;
  std::unique_ptr<FileInfoFace> m_fileInfoFace;
  std::unique_ptr<FormatInfoFace> m_formatInfoFace;
  std::unique_ptr<InterceptorFace> m_interceptorFace;
  std::unique_ptr<LegacyFace> m_legacyFace;
  std::unique_ptr<TitleSourceFace> m_titleSourceFace;
  std::unique_ptr<DataActionsFace> m_dataActionsFace;
  std::unique_ptr<ChannelActionsFace> m_channelActionsFace;
  std::unique_ptr<CommandRouteFace> m_commandRouteFace;
  std::unique_ptr<HandlerFace> m_handlerFace;
  std::unique_ptr<EventRows> m_eventRows;
};
