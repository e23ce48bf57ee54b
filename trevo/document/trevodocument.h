// DTrevoDocument: the framework document of one open recording. It is an OWL document whose
// storage operations go to its data object (DocDataInfo, the most derived core document),
// and a node of the handler tree whose one static event table maps every message and
// observed event the document gets to a member.
//
// Handlers answer 0 when they took a message and 1 to let it go on to the document's
// children. Owned by the document manager; its reference count plays no part in its life.
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>

#include "framework/views/viewhandlers.h"
#include "messages/selection/repeatselect.h"
#include "messages/selection/selectionobject.h"
#include "platform/com/atlbase.h"
#include "platform/com/objidl_moniker.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/automationevents.h"
#include "trevo/document/docservices.h"
#include "trevo/document/modalcommand.h"

class TrevoExtensionView;
namespace ZEL {
class DTrevoDocumentWrapper;
}

// The argument block of the channel-property event (Document+6): the low 32 bits of value are
// the channel, bits 32 to 39 a kind code.
struct ChannelPropertyEventArgs {
  ULONGLONG value;
  IUnknown *object;
  DWORD flags;
};

// Writes where a document lives to the start-up log: "<s.mmm>: <event>: '<path>' (drive
// type: <type>)". A name beginning "Document" is an unsaved document; otherwise the type is
// that of the file system the path (a relative one: the current folder) lies on.
void LogDocumentLocation(const WCHAR *event, const ZEL::String &path);
// One registration in the running object table: the old cookie is revoked when the moniker
// was registered already; cookie gets the new one (0 on failure).
void RegisterInRunningObjectTable(DWORD flags, IUnknown *object, IMoniker *moniker, DWORD *cookie);
// The drive-type text LogDocumentLocation writes.
ZEL::String DocumentDriveTypeText(const ZEL::String &path);

class DTrevoDocument : public DocumentMessageHandler {
 public:
  // The event invoked for the display settings' views (TDocument::NotifyViews).
  static constexpr int kNotifyDisplaySettings = 101;
  static constexpr int kNotifyOpened = 3;
  static constexpr int kNotifyRevert = 6;

  explicit DTrevoDocument(owl::TDocument *parent = nullptr);
  ~DTrevoDocument() override;

  // ---- TDocument
  bool InitDoc() override;
  bool SetDocPath(LPCWSTR path) override;
  bool Open(int mode, LPCWSTR path = nullptr) override;
  bool Close() override;
  bool Commit(bool force = false) override;
  bool Revert(bool clear = false) override;
  bool IsDirty() override;
  void SetTitle(LPCWSTR title) override;
  bool CanClose() override;
  bool DetachView(owl::TView &view) override;

  // ---- Own operations
  void CreateDataObject();
  bool ClearData();
  DocDataInfo *DataInfo() const { return mDataInfo; }
  // Where the document's messages enter, as the user interface's and the automation's do:
  // its data object's entry, else its own handler.
  IMessageHandler *MessageEntry();
  bool IsInitialising() const { return mInitialising != 0; }
  // What the manager has told its observers of this document: that it was made, that it goes.
  enum class Announced : BYTE { Nothing, Made, Removed };
  Announced AnnouncedState() const { return mAnnounced; }
  void SetAnnounced(Announced state) { mAnnounced = state; }
  bool CloseGranted() const { return mCloseGranted != 0; }
  bool CloseWithLastView() const { return mCloseWithLastView != 0; }
  void SetCloseWithLastView(bool on) { mCloseWithLastView = on ? 1 : 0; }
  bool NoSavePrompt() const { return mNoSavePrompt != 0; }
  void SetNoSavePrompt(bool on) { mNoSavePrompt = on ? 1 : 0; }
  Trevo::MacroControllerFace *MacroController() const { return mMacroController.get(); }
  // Replaces the macro controller (deleting the earlier one).
  void SetMacroController(std::unique_ptr<Trevo::MacroControllerFace> controller) {
    mMacroController = std::move(controller);
  }
  DWORD CreateTick() const { return mCreateTick; }

  // Replays the document's settings as messages into its own handling, then sets up the
  // channels, the macro controller, the views' Z order and the dirty state, and opens the
  // default view when the application shows and no view does. The command-context lock and
  // the initialising flag are held for its length, also when a step throws.
  void SendInitialSettings();
  // The message ids of the replayed settings, in order; the last three after the channels.
  static const DWORD *InitialSettingIds(size_t *count);

  // ---- Views and windows
  // Shows an existing view of the class (flags 0x20: the first; else the one of the
  // instance word's instance) or creates one; false when none was made.
  bool ShowOrCreateView(DWORD viewClass, DWORD instanceWord, DWORD flags);
  struct ViewKey {
    DWORD viewClass;
    DWORD instanceWord;  // instance << 16 | sub-index
    bool operator==(const ViewKey &) const = default;
  };
  // The key of a new view: the lowest sub-index no view of the class and instance uses
  // (views of a reused class always take 1).
  ViewKey MakeViewKey(DWORD viewClass, LONG instance) const;
  // Sends OpenCloseWindowEx for the view's key into the handler tree; 1.
  int OpenViewInstance(DWORD viewClass, LONG instance, DWORD flags);
  // Whether the id is a document window: a document view class or Framework+2, 3, 5, 6.
  static bool IsDocumentWindowId(DWORD id);

  // The first view of the class whose instance (or -1) equals instance; null when none.
  TrevoExtensionView *FindView(DWORD viewClass, LONG instance) const;
  // The view id (its id word << 32 | its class) of FindView's view; false without the view.
  bool FindViewId(DWORD viewClass, LONG instance, ULONGLONG *viewId) const;
  // The window of the first view of the class; null without one.
  HWND ViewWindowOfClass(DWORD viewClass) const;
  // The hosted view (not counted) of FindView's view; null without the view or its hosted view.
  IUnknown *HostedViewOf(DWORD viewClass, LONG instance) const;
  // The first view of the document whose instance (the high word of its view id word) is
  // instance: true, with its hosted view (not counted; null when it hosts none); false when no
  // view has the instance.
  bool FindHostedViewOfInstance(DWORD instance, IUnknown **hosted) const;
  // Writes "ZOrderStream" into the settings storage: S_OK without a storage, S_FALSE (and
  // nothing written) without the main frame's client window, E_FAIL when the stream cannot
  // be written whole.
  HRESULT SaveZOrder(IStorage *settings);
  // Raises the views saved as visible in the saved order and hides those saved as hidden.
  void SetZOrder();

  // ---- The running object table (in this process only)
  // Stores the automation object (a new one when none is given), binds it and registers.
  void AttachAutomationObject(ZEL::DTrevoDocumentWrapper *automation = nullptr);
  ZEL::DTrevoDocumentWrapper *Automation() const { return mAutomation; }
  // The automation object's identity (not counted) and its events' face; null without one.
  IUnknown *AutomationIdentity() const;
  ZEL::IZELQuorvaneDocFireEvents *AutomationEvents() const;
  // Registers the document's name (its path, else its title) under a file moniker (flag 1)
  // and that moniker composed with the item "!" "\\" (flag 0); nothing when displayName
  // equals the name.
  void RegisterRunningObject(const WCHAR *displayName = nullptr);
  // Registers again when the document's name differs from the file moniker's.
  void UpdateRunningObject();
  void RevokeRunningObject();
  // The change time: the file's last write (useFileTime and a path that exists), else now.
  void NoteRunningObjectChange(bool useFileTime);
  DWORD FileCookie() const { return mFileCookie; }
  DWORD CompositeCookie() const { return mCompositeCookie; }
  IMoniker *FileMoniker() const { return mFileMoniker; }
  IMoniker *CompositeMoniker() const { return mCompositeMoniker; }

  // ---- Handlers (the event table's members)
  int Pass() { return 1; }
  int NoAction() { return 0; }
  int RelayChannelNotification(ISubject *, void *args);
  int RelayPairNotification(ISubject *, void *args);
  int OnUndo();
  int OnRedo();
  int OnEraseData();
  int OnSave(IMessage *message);
  int OnSetChannelText(IMessage *message);
  int OnSetNumDisplayChannels(IMessage *message);
  int OnAddChannel();
  int OnChannelCountEvent(ISubject *, void *args);
  int OnControllerCommand();
  int OnDocumentNameEvent();

  int OnSetCursorStyle(DWORD style);
  int OnSetGraticuleStyle(DWORD style);
  int OnSetTimeMode(DWORD mode);
  int OnSetDisplayValueC(DWORD value);
  // Both take their first value as a 32-bit word whether the record calls it signed (the
  // Display Settings dialog's colour and style blocks) or unsigned (scripts).
  int OnSetBackgroundColor(IMessage *message);
  int OnSetGraticuleStyleMessage(IMessage *message);
  int OnSetGraticuleColor(DWORD index);
  int OnSetDisplayColorD(DWORD index);
  int OnShowComments(bool on);
  int OnSetDrawCommentLines(bool on);
  int OnSetDrawCommentText(bool on);
  int OnShowLinesBetweenBlocks(bool on);
  int OnSetDisplayFlag8(bool on);
  int OnShowGraticule(bool on);
  int OnDisplayDate(bool on);
  int OnShowSamplesAsDots(bool on);
  int OnShowChannelSamplesAsDots(bool on, LONG channel);
  int OnToggleLineAndDotLineType();
  int OnDisplayInSweepMode(bool on);
  int OnChannelPropertyEvent(ISubject *, void *args);

  int OnOpenView(DWORD viewClass);
  int OnOpenViewEx(DWORD viewClass, DWORD flags);
  // "DockAll": the document's floating views go back into the main frame's MDI client.
  int OnDockAll();
  int OnCloseView(DWORD viewClass, DWORD instance);
  int OnCreateViewInstance(DWORD viewClass, DWORD instance);
  int OnOpenCloseWindow(DWORD windowId, DWORD instanceWord, bool open);
  int OnOpenCloseWindowEx(DWORD windowId, DWORD instanceWord, bool open, DWORD flags);
  int OnActivateNextDocument(bool forward);
  // Sends ActivateNextDocument (Forward) through the document's own sender.
  void SendActivateNextDocument(bool forward);
  // Sends DockAll through the document's own sender: its floating views return.
  void SendDockAll();
  // Opens the side-bar window of the class for the document: a reused class (or one
  // without a class object) shows the document's side bar; when that fails, or for other
  // classes, a new side-bar window of the class is placed. True when there is a main frame.
  bool OpenSidebarWindow(DWORD windowId, DWORD position = 1, DWORD reserved = 0);
  // Open: OpenSidebarWindow; closed: the side bar hidden. Only for a reused document window
  // class while the application shows.
  int OnOpenCloseSidebar(DWORD windowId, bool open);
  // Shows or hides the document's side bar in the main frame.
  int OnShowSidebar(bool show);
  int OnRestoreLayout(DWORD number);
  int OnRemoveLayout(DWORD number);
  int OnRefreshLayout(DWORD number);
  int OnEditLayout(DWORD number, ZEL::String tooltip, ZEL::String label, DWORD options);
  int OnAddLayout(ZEL::String tooltip, ZEL::String label, DWORD options);
  int OnSmartTile();
  int OnTileMiniWindows();
  int OnCloseMiniWindows(DWORD windowId);

  // ---- Marker, comments, guide lines, channel calculations
  // Places the marker at the position of the space's data and sends it as a marker message
  // (valid or not); false when the channel is not a display channel, the position lies past
  // the data or the channel has no value there.
  bool SetMarker(LONG channel, ULONGLONG position, const DataSpaceId &space);
  // A page position as a position of the continuous data (pages of fewer than two
  // sub-pages, and other spaces, unchanged).
  ULONGLONG ToMainDataPosition(const DataSpaceId &space, ULONGLONG position) const;
  // The last marker placed in the continuous data.
  const TMarkerInfo &ContinuousMarker() const { return mContinuousMarker; }
  int OnSetMarkerRecord(IMessage *message);
  // Sends the marker message of the record (flags 1) through the document's own sender.
  void SendMarkerRecord(const TMarkerInfo &info);
  int OnMarkerMessage(IMessage *message);
  // which: the message's int (1 minimum, 2 maximum, 3 first, 4 last point).
  int OnSetMarkerAtSelection(LONG which);
  int OnSetChannelCalculation(IMessage *message);
  int OnAddCommentAtEnd(LONG channel, ZEL::String text);
  int OnAddCommentAtInsertionPoint(LONG channel, ZEL::String text);
  int OnAddCommentAtPosition(LONG channel, ZEL::String text, DWORD record, DWORD offset);
  int OnAddCommentAtPositionEx(LONG channel, ZEL::String text, DWORD record, DWORD offset,
                               DWORD spaceId, LONG spaceWord);
  // "OpenAddCommentDialog": the data object's Add Comment dialog for the channel (-1 all)
  // at the block.
  int OnOpenAddCommentDialog(LONG channel, DWORD block, DWORD offset);
  // "ShowCommentAdvanced": with Scroll, the views are sent "ShowComment" with the number.
  // Bring-to-front and the animation do nothing: no view animates a comment.
  int OnShowCommentAdvanced(DWORD number, bool bringToFront, bool scroll, bool animate);
  int OnSetGuidelinesInfo(IMessage *message);
  int OnSetGuidelineValue(IMessage *message);
  int OnSetGuidelineRegionInfo(IMessage *message);

  // ---- Macros, sampling and idle
  // Starts sampling of this document; 0 seconds (or no time) is no limit.
  void StartSampling(double seconds);
  // The application's idle step for this document: the controller's tick at most every
  // 2000 ms; at idle count 0 a change of the modified state is told. Always false.
  bool IdleAction(LONG idleCount);
  bool IsMacroRecording() const;
  // The data object's event-sink face, not counted; null without a data object.
  IUnknown *GetEventSink() const;
  int OnStartSampling(IMessage *message);
  int OnWaitForSamplingEnd();
  int OnMessageBox(IMessage *message);
  int OnMacroWait(IMessage *message);
  int OnPlaySound(IMessage *message);
  int OnPlayMacroOld(ZEL::String name);
  // Plays the macro of the name from the settings' library into the document with the
  // player's flags, or, while the player plays, nests it once at the running point. E_FAIL
  // for an unknown name, while a macro is recorded and without a player.
  HRESULT PlayMacroByName(const ZEL::String &name, DWORD flags);
  // The repeat blocks: each pushes its block on the macro player under its condition
  // (repeat while the selection stays in its records, within the first selection, once per
  // record, N times). 1.
  int OnRepeatWhileSelectionIn(IMessage *message);
  int OnRepeatWithinSelection(IMessage *message);
  int OnRepeatSelect(IMessage *message);
  int OnRepeatMultipleAdd(IMessage *message);
  int OnRepeatN(IMessage *message);

  // ---- Find and select
  // Runs the stored find from the current selection and selects what it found; a failed
  // find breaks the playing macro's current block. 1.
  int FindAndSelect(IMessage *message);
  int OnFind(IMessage *message);
  // The continuous records' data; null without a data object.
  CComPtr<IRecordData> RecordingData() const { return SpaceData(DataSpaceId{}); }
  // Sends a selection message of the range in the space for the channel (-1: every display
  // channel).
  void SelectRange(ULONGLONG start, ULONGLONG end, LONG channel, const DataSpaceId &space);
  // A selection of the seconds after, around or before the position, within its record.
  void SelectPeriod(ULONGLONG position, LONG channel, LONG mode, double seconds,
                    const DataSpaceId &space);
  // Scrolls the main data view to the selection: 0 visible, 1 centre, 2 left, 3 right.
  void ScrollToSelection(LONG mode);

  // ---- Settings dialogs and menus
  // Replays a modal command block's messages into the data object's message entry. 1.
  int OnModalCommandBlock(IMessage *message);
  int OnDisplaySettingsDialog();
  int OnCursorDialog();
  int OnEditMenuDialog();
  int OnDefaultSettingsDialog();
  int OnFindDialog();
  int OnAutoAddToDataPadDialog();
  // The handler's macro flags: with bit 0 set (a recorded step runs) dialogs are not shown.
  DWORD MacroFlags() const { return mMacroFlags; }
  void SetMacroFlags(DWORD flags) { mMacroFlags = flags; }
  // Publishes every menu entry of the document's commands (with the stored overrides) to the
  // document's shortcut registration service under "Menus".
  void BuildMenus();
  // The menu settings messages: the document's command override for the id (lock, shown in
  // menus, shortcut with the key in the high and the modifiers in the low 16 bits of state,
  // shown on the toolbar); all but the lock then tell the command class that menus are to
  // be rebuilt. The Old forms carry no texts. 1.
  int OnSetMenuItemLockState(DWORD id, DWORD state, ZEL::String path, ZEL::String text);
  int OnSetMenuItemDisplayState(DWORD id, DWORD state, ZEL::String path, ZEL::String text);
  int OnSetMenuItemAccel(DWORD id, DWORD state, ZEL::String path, ZEL::String text);
  int OnSetMenuItemToolBarState(DWORD id, DWORD state, ZEL::String path, ZEL::String text);
  int OnSetMenuItemLockStateOld(DWORD id, DWORD state);
  int OnSetMenuItemDisplayStateOld(DWORD id, DWORD state);
  int OnSetMenuItemAccelOld(DWORD id, DWORD state);
  int OnSetMenuItemToolBarStateOld(DWORD id, DWORD state);
  // The document manager's File Save As. 1.
  int OnFileSaveAs();
  // The file dialogs' messages are opened by handlers further on. 1.
  int OnFileDialogMessage();
  // Import Macros: a document or settings file chosen, its macros merged with a replace
  // question for each name that exists; a file whose settings do not load is reported.
  int OnImportMacrosDialog();
  // Saves the document in its own format under path through the data object (the lock-bytes
  // provider of the target's kind, or none); false when it was not saved (the data object
  // has reported why).
  bool SaveAs(const ZEL::String &path, ILockBytesProvider *options, DWORD flags);
  // The document lives at path now that the data object saved it there: its path, and its
  // title as the manager's document buttons show it.
  void MovedToSavedFile(const ZEL::String &path);
  // The commands of the document's menus in enumeration order, overrides applied: those not
  // kept out of menus, with an id or no second text, and no other document's.
  void ForEachDocumentCommand(const std::function<void(IVEKCommand *)> &take);

  // ---- Export as text
  // Writes the data (or the selection's, with selection only and a selection) to the file
  // after the options dialog, unless noDialog: 0 all rows written; 1 nothing to write, no
  // file or a failed stream; 2 cancelled while writing, or the dialog while busy; 3 the
  // dialog cancelled. The rows go to a file beside path that replaces it only when whole.
  // A text the locale's code page cannot hold throws XZEL 0xA0048210 (text 25037).
  int ExportAsText(IRecordData *data, const ZEL::String &path, const ZEL::String &title,
                   LONG channelLimit, const ZEL::Bitset &channels, ULONGLONG start, ULONGLONG end,
                   bool selectionOnly, bool *writtenOk, bool noDialog);
  // The rows of the process-wide options' range: 0, 1 or 2 as Trevo::WriteDataAsText.
  int WriteDataAsText(IRecordData *data, std::wostream &out);

  // ---- Units conversion
  // The Units Conversion dialog for a channel, in a modal command block; not while sampling
  // or while a macro plays.
  int OnUnitsConversionDialog(DWORD channel);
  int OnSetUnitsConversionInChannel(IMessage *message);
  int OnSetUnitsConversionInSelection(IMessage *message);
  int OnSetUnitsConversionSetting(IMessage *message);
  // 0 when the conversion text does not read, else 1.
  int OnSetCalcUserUnits(IMessage *message);

  // ---- Multiple Add to Data Pad
  // Runs the dialog on the settings; when accepted, sends the loop's repeat-select message
  // while a macro records, then stores the settings and sends Space87D10242+13.
  void RunMultipleAddDialog(RepeatSelectData &settings);
  int OnMultipleAddDialog();
  int OnMultipleAddWithText(ZEL::String text);
  // The settings stored under the key of VEKIds::MultiAddSettings (out may be null); false when
  // none are.
  bool StoredMultiAddSettings(RepeatSelectData *out) const;

  // The rows in table order, the head first and the end row last.
  static const EventTableRow *Table() { return s_eventTable; }
  VEK_DECLARE_EVENT_TABLE();

 private:
  // Marks the settings modified unless initialising.
  void MarkSettingsModified();
  // Notifies the views (101, display settings) and fires Document+8.
  void DisplayChanged();
  void Fire(DWORD id, std::vector<ULONG_PTR> args = {});
  ISamplingController *Controller() const;
  TrevoDisplayInfo *Display() const;

  // ---- What the handlers share
  // The data of a position space (null when the data object has none).
  CComPtr<IRecordData> SpaceData(const DataSpaceId &space) const;
  // Sends through the document's own sender into the data object's entry, as the user
  // interface and macros do: the recorder sees the message and the data object's rows (the
  // selection's among them) take it after this document's table and children.
  void SendOwn(IMessage *message);
  void SendRecord(DWORD id, DWORD flags, const void *record);
  // The settings' registry of setting messages; null without one.
  ISettingsRegistrar *Registrar() const;
  LONG DisplayChannels() const;
  // {record, tick} as the data object's position; false when it does not convert.
  bool ToDataPosition(ULONGLONG position, ULONGLONG *out) const;
  // An absolute tick of the concatenated records as {record, tick}; record -1 past them.
  ULONGLONG AbsoluteTickToPosition(LONGLONG tick) const;
  void AddComment(LONG channel, const ZEL::String &text, ULONGLONG position);
  void StoreUnderKey(IMessage *message, DWORD id, DWORD a, DWORD b, bool twoValues,
                     const GUID *guid);

  bool ShowsDialogs() const;
  int ApplyUnitsMessage(IMessage *message, LONG mode);
  void SendBlock(const Trevo::ModalCommandGuard &guard);
  DWORD mMacroFlags = 0;
  void StoreMultiAddSettings(const RepeatSelectData &settings);
  // The repeat-select message of the settings' mode, with flag 0x40000.
  void SendRepeatSelect(const RepeatSelectData &settings);
  TMarkerInfo mContinuousMarker = ZEL::AspectMarker::kUnset;
  DocDataInfo *mDataInfo = nullptr;  // counted
  CComPtr<ZEL::DTrevoDocumentWrapper> mAutomation;
  CComPtr<IMoniker> mFileMoniker;
  CComPtr<IMoniker> mCompositeMoniker;
  DWORD mFileCookie = 0, mCompositeCookie = 0;
  DWORD mCreateTick;
  BYTE mLastDirty = 0;
  BYTE mNoSavePrompt = 0;
  BYTE mCloseGranted = 0;
  std::unique_ptr<Trevo::MacroControllerFace> mMacroController;
  BYTE mInitialising = 0;
  Announced mAnnounced = Announced::Nothing;
  BYTE mCloseWithLastView = 1;
  bool mObserving = false;  // attached to the settings notifier and its own subject

  friend class InitialisingScope;
};
