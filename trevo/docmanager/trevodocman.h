// TrevoDocMan: the program's document manager. The OWL document manager of the application
// over the manager base of the core document: it keeps the open documents and the templates,
// runs File New, Open, Close and Revert, decides which template opens a path, limits how many
// documents and views may be open, makes each document with its data object and automation
// object, names untitled documents, announces documents to its observers, keeps the side-bar
// document buttons and offers all of it to the framework as IDocManager.
//
// Exactly one exists in the program; the application owns it. Services that are not built
// yet are reached through the virtual seams below (tests replace them): the application's
// may-open question (allowed), the new-document dialog (the stored options are used, no
// dialog), the user options (the application's user settings store), the file dialogs and
// the framework view count. The side-bar buttons are kept in a plain list.
//
// Threads: GUI thread only; the base's recursive lock guards creating and closing.
#pragma once

#include <memory>
#include <vector>

#include "framework/vekids.h"
#include "platform/owl/docview/docmanag.h"
#include "platform/owl/dialogs/opendlg.h"
#include "trevo/docmanager/docbuttons.h"
#include "trevo/docmanager/doctemplates.h"
#include "trevo/docmanager/recentfiles.h"
#include "trevodoccore/docmanbase.h"
#include "utility/arrays/arrays.h"

class DTrevoDocument;
class MacroSaveAsDialog;
class MessageHandler;

namespace Trevo {

// Boxes and strings of the manager.
inline constexpr DWORD kBoxViewLimit = 0x800B0003;
inline constexpr DWORD kBoxDocumentLimit = 0x800B0002;
inline constexpr UINT kStrStopSampling = 18698;
inline constexpr UINT kStrCannotOpenWhileSampling = 18697;
inline constexpr UINT kStrViewLimit = 18724;
inline constexpr UINT kStrDocumentLimit = 18625;
inline constexpr UINT kStrManagerCaption = 18626;
inline constexpr UINT kStrOpenError = 18725;
inline constexpr UINT kStrFileAppend = 18557;
inline constexpr int kMaxDocuments = 32;
inline constexpr DWORD kMaxViews = 8;

// Manager events on its own subject; each record holds the new document's IDocument twice.
inline constexpr DWORD kEventDocumentMade = 0x80000000;
// A closed document leaves the list (its IDocument twice).
inline constexpr DWORD kEventDocumentRemoved = 0x80000001;
// A tip at a side-bar document button.
inline constexpr DWORD kEventDocumentButtonTip = 0x80000007;
// The record of kEventDocumentButtonTip: the balloon's kind (1 to 7, as the button manager
// places them), the document whose button it points at, its title, icon resource (0: none)
// and text.
struct DocumentButtonTipRecord {
  int kind;
  IDocument *document;
  const WCHAR *title;
  int icon;
  const WCHAR *text;
};
inline constexpr DWORD kEventAutomationMade = 0x80000002;
inline constexpr DWORD kEventDocumentReady = 0x800A0003;
// Before an importer's file is opened: the record below.
inline constexpr DWORD kEventImportOpen = 0x8001000C;
struct ImportOpenRecord {
  const WCHAR *path;
  IDocImporter *importer;
  HRESULT *result;  // preset to E_FAIL; an observer that opened the file sets a success code
};
struct DocumentEventRecord {
  IDocument *document;
  IDocument *same;
};

// The options File New reads.
inline constexpr const WCHAR *kOptionCloneCurrent = u"zel\\new_document\\clone_current";
inline constexpr const WCHAR *kOptionCloseCurrent = u"zel\\new_document\\close_current";

// One side-bar document button of the plain list that stands for the side bar.
struct DocumentButton {
  IDocument *document = nullptr;  // not counted
  DWORD commandId = 0;            // button space + index
  ZEL::String text;
  DWORD state = 0;
  RECT closeArea{};  // in button co-ordinates
};

}  // namespace Trevo

class TrevoDocMan : public owl::TDocManager, public Trevo::DocManBase {
 public:
  // A multiple-document manager over the templates at head, for the framework application.
  TrevoDocMan(int mode, IVEKApplication *app,
              owl::TDocTemplate *&head = owl::DocTemplateStaticHead());
  ~TrevoDocMan() override;

  // ---- TDocManager
  // Visible templates, for New without the read-only, 0x00040000 ones; never 0x00080000;
  // stably sorted by SortOrderNumber.
  int GetNewTemplates(owl::TDocTemplate **list, int size, bool newDoc) override;
  owl::TDocument *CreateDoc(owl::TDocTemplate *tpl, LPCWSTR path, owl::TDocument *parent = nullptr,
                            long flags = 0) override;
  // InitDoc's steps (the base runs them in order). A new document is named, initialised
  // and, for a recording, given empty data and its initial settings; a failure is shown
  // (not 0xA004820F, not E_ABORT). A document of a path is initialised inside an error report
  // on the path and, with dtOpenOnCreate, opened through its template inside another; a
  // failed open discards it.
  bool StartNewDoc(owl::TDocument &doc, long flags) override;
  bool StartDocAt(owl::TDocument &doc, LPCWSTR path, long flags) override;
  // After dnCreate: the recent files, the made notice, a view for a document that is not a
  // recording, the automation object and the ready notices.
  bool FinishDoc(owl::TDocument &doc, long flags) override;
  // A changed document is asked about first (Cancel keeps it: false); otherwise the document
  // is reverted with clearing, marked discarded and true is answered. While the no-cancel flag
  // is set the question offers only Yes and No.
  bool FlushDoc(owl::TDocument &doc) override;
  // Set when the run ends after a failure: closing can no longer be refused.
  void SetNoCancel(bool noCancel) { noCancel_ = noCancel; }
  bool NoCancel() const { return noCancel_; }
  owl::TDocTemplate *MatchTemplate(LPCWSTR path) override;
  owl::TDocument *GetCurrentDoc() override;
  // Null path: the first untitled document. A path: the document whose normalised absolute
  // path is the same (the file system compares names exactly).
  owl::TDocument *FindDocument(LPCWSTR path) override;
  void FileNew() override;
  void FileClose() override;
  void FileRevert() override;
  uint PostDocError(owl::TDocument &doc, uint sid, uint choice = MB_OK) override;
  bool EvCanClose() override;
  void EvCanCloseQuery() override;
  int SelectDocPath(owl::TDocTemplate **list, int count, LPWSTR path, int buflen, long flags,
                    bool save = false, owl::TDocument *doc = nullptr) override;
  bool CreatingDoc(owl::TDocTemplate *tpl, long flags) override;

  // ---- Own operations
  // The files opened last, newest first (the File menu's recent files).
  Trevo::RecentFiles *RecentFileList() const { return recentFiles_.get(); }
  HRESULT DoFileCloseHR(owl::TDocument *doc);
  int GetDocumentCount() const { return int(GetDocList().size()); }
  DTrevoDocument *GetCurrentTrevoDocument();
  void BringDocumentToFront(owl::TDocument *doc);
  // Tells the observers a top-level document goes and drops its button, once per document,
  // by whichever path it goes (File Close, or the deletion that follows its last view);
  // nothing while the manager itself closes everything.
  void AnnounceRemoval(owl::TDocument &root);
  // Title "Document" + (untitled index + 1); the index becomes that number.
  void NameNewDocument(owl::TDocument &doc);
  // The 1-based template index of the chosen path (0: none).
  int RunFileOpenDialog(owl::TDocTemplate **list, int count, LPWSTR path, int buflen, long flags,
                        bool save, owl::TDocument *doc, const WCHAR *caption);
  owl::TDocTemplate *ChooseTemplateAndPath(ZEL::String &path, const WCHAR *caption, int count);
  static int FindTemplateIndex(LPCWSTR path, owl::TDocTemplate *const *list, int count);
  // The openable file kinds, stably sorted by order; whether there are any.
  bool CollectFileKinds(InterfaceArray<IDocFileDescr> &kinds);
  HRESULT CreateNewDocumentWithMode(DWORD mode, IUnknown *argument, IDocument **document,
                                    const ZEL::String *settingsPath);
  HWND DialogOwner() const { return dialogOwner_; }
  void SetDialogOwner(HWND owner) { dialogOwner_ = owner; }
  // The text of a string of the application's resources with the branding replaced.
  ZEL::String LoadText(UINT id) const;

  // ---- IDocManager (the slots the manager supplies)
  STDMETHODIMP EnumFileKinds(DWORD reserved, IUnknown **items) override;
  STDMETHODIMP CreateNewDocument(IUnknown *argument, IDocument **document) override;
  STDMETHODIMP OpenDocumentByPath(IZELString *path, DWORD mode, DWORD flags,
                                  IDocument **document) override;
  STDMETHODIMP GetDocumentCount(DWORD *count) override;
  STDMETHODIMP EnumDocuments(IEnumDocuments **items) override;
  STDMETHODIMP FindDocument(IZELString *path, IDocument **document) override;
  STDMETHODIMP DocumentGone(IDocument *document) override;
  STDMETHODIMP CloseDocument(IUnknown *object) override;
  STDMETHODIMP CreateNewDocumentWithMode(DWORD mode, IUnknown *argument,
                                         IDocument **document) override;
  STDMETHODIMP QuerySaveAsPath(IDocument *document, LONG purposes, DWORD flags, IZELString **path,
                               IDocFileDescr **kind, DWORD *options) override;
  STDMETHODIMP CreateNewDocumentFromSettings(DWORD mode, IUnknown *argument, IDocument **document,
                                             IZELString *settingsPath) override;
  STDMETHODIMP OpenDocument(IZELString *path, DWORD mode, DWORD flags, IDocument **document,
                            HWND owner) override;
  // OpenDocument for callers in the program, with the path as it is (null: no path).
  HRESULT OpenDocumentAt(const ZEL::String *path, DWORD mode, DWORD flags, IDocument **document,
                         HWND owner);
  STDMETHODIMP QueryAppendFileKind(IUnknown *reserved, IDocFileDescr **kind) override;
  STDMETHODIMP QueryOpenPath(IUnknown *reserved, HWND owner, IZELString *caption,
                             IZELString **path) override;
  STDMETHODIMP IsDocumentFile(IZELString *path, VARIANT_BOOL *isDocument) override;
  STDMETHODIMP OpenWithImporter(IUnknown *reserved, IZELString *path, IUnknown *importer,
                                VARIANT_BOOL onlyWithoutDocument) override;
  STDMETHODIMP_(ZEL::WOStream &) FormatUntitledName(ZEL::WOStream &stream) override;
  STDMETHODIMP SaveDocument(IUnknown *document) override;

  // ---- Event table (commands, enablers, observed events)
  HRESULT OnFileNew();
  HRESULT OnFileClose();
  HRESULT OnFileOpen();
  HRESULT EnableNewOrOpen(IVEKCommandEnabler *enabler);
  HRESULT EnableClose(IVEKCommandEnabler *enabler);
  HRESULT BuildRecentFilesMenu(void *menu);
  HRESULT OnRecentFilesMenu(void *menu, DWORD value);
  HRESULT OnDocumentButton(DWORD commandId);
  // The show-all button (its own id, past every document button's).
  HRESULT OnShowAllButton();
  HRESULT EnableDocumentButton(DWORD commandId, IVEKCommandEnabler *enabler);
  HRESULT BuildDocumentButtonMenu(DWORD commandId, void *menu);
  HRESULT OnDocumentButtonMenu(DWORD commandId, void *menu, DWORD item);
  int OnDocumentActivated(ISubject *subject, void *args);
  int OnDocumentStateChanged(ISubject *subject, void *args);
  int OnDocumentTitleChanged(ISubject *subject, void *args);
  int OnDocumentCreated(ISubject *subject, void *args);
  int OnDocumentRemoved(ISubject *subject, void *args);
  int LogMessageBoxDuringStartupCheck(ISubject *subject, void *args);
  int OnDocumentButtonTip(ISubject *subject, void *args);

  // The side-bar buttons in order (the plain list).
  const std::vector<Trevo::DocumentButton> &Buttons() const { return buttons_; }
  // The status bar the document buttons go on; the buttons follow the plain list from the
  // next document on.
  void SetButtonBar(owl::TGadgetWindow *bar) { buttonBar_ = bar; }
  SBDocumentBtnManager::DocButtonManager *ButtonManager() const { return buttonManager_.get(); }
  Trevo::DocumentButton *FindButton(IDocument *document);
  Trevo::DocumentButton *FindButtonByCommand(DWORD commandId);
  // Where the button was last pressed (button co-ordinates).
  void SetLastButtonPoint(POINT point) { lastButtonPoint_ = point; }
  // Documents whose windows are hidden by the last selection through a button.
  const std::vector<IDocument *> &HiddenDocuments() const { return hidden_; }
  IDocument *SelectedButtonDocument() const { return selectedButton_; }

  // ---- Disk-buffering preferences and recovery prompts (trevodocman_recover.cpp)
  // Runs the preferences dialog over a copy of the preferences; OK takes the copy back,
  // writes "DiskBufUpdate" and "DiskBufDrive" and sets up the heap. Nothing without a heap.
  void ShowDiskBufferingPreferences();
  // "Disk buffer file: " + the heap's file, or empty without a heap; 0.
  HRESULT GetAboutInfo(IZELString **text) override;
  STDMETHODIMP GetDiskBufferSettings(DiskBufferSettings *settings) override;
  STDMETHODIMP_(bool) QueryRecover() override;
  STDMETHODIMP_(bool) QueryRecoverDocument(const ZEL::String &path) override;
  // The new document's data object (no reference), null for another kind; throws XZEL
  // 0xA0048210 when no document is made.
  STDMETHODIMP_(IUnknown *) CreateRecoveryDocument(const ZEL::Path &path) override;
  // After a start that kept a master left over from a crash: when it lists document buffers,
  // asks whether to recover (QueryRecover); on Yes each buffered document (asked about by its
  // path when there are several, QueryRecoverDocument) is made again from its buffer
  // (CreateRecoveryDocument with the path its "DocInfo" names; an untitled one when none).
  // A document that cannot be made is reported and the next one is tried. On No ("No (Delete
  // File)") nothing is recovered: the buffers go at once, files and master entries. The number
  // of documents made.
  int RecoverLeftOverDocuments();
  // Deletes the disk-buffer files of these master streams and the streams.
  void DeleteLeftOverBuffers(const std::vector<ZEL::String> &elements);
  // The application's disk-buffering preferences and its open registry key: kept here until
  // the application keeps them.
  DiskBufferSettings &DiskBufferPreferences() { return diskBufferPrefs_; }
  void SetPreferencesKey(HKEY key) { prefsKey_ = key; }

  VEK_DECLARE_EVENT_TABLE();

 protected:
  // The disk-buffering dialog (resource "DiskBufferingDialog") over the buffer's folder and
  // its used bytes, and the recovery question ("QueryRecover", 1 for Yes), both over the main
  // window. The box of the manager's questions.
  virtual int RunDiskBufferingDialog(HWND parent, const ZEL::String &folder, ULONGLONG sizeBytes,
                                     DiskBufferSettings &edit, const WCHAR *resource);
  virtual int RunQueryRecoverDialog(HWND parent, const WCHAR *resource);
  virtual int ShowManagerBox(HWND owner, const ZEL::String &text, const ZEL::String &caption,
                             UINT style);
  // Tells the main window to close (result 0).
  virtual void CloseMainWindow();

  // ---- Seams for the services that are not built yet
  // IVEKApplication::QueryAllowed (area 0, operation 3): allowed without a delegate.
  virtual bool QueryAllowed() { return true; }
  // The new-document dialog over the main window: IDOK with the choices, or IDCANCEL.
  virtual int RunNewDocumentDialog(const ZEL::String &title, bool &fromCurrent, bool &closeCurrent);
  // A boolean user option; false when it cannot be read.
  virtual bool ReadOption(const WCHAR *key, bool &value);
  virtual void WriteOption(const WCHAR *key, bool value);
  // The open dialog over the data: 1 (IDOK), 2 (IDCANCEL), 3 (failure).
  virtual int ExecuteOpenDialog(owl::TWindow *owner, owl::TDvOpenSaveData &data,
                                const WCHAR *caption);
  // The save-as dialogs: 1 when confirmed.
  virtual int ExecuteMacroSaveAs(MacroSaveAsDialog &dialog);
  virtual int ExecuteSaveAs(VEK::FileSaveAsDlg &dialog);
  // The number of views of the framework view class (Framework+2).
  virtual DWORD CountFrameworkViews();
  // The importer classes' descriptors in the category's order.
  virtual void ListImporters(InterfaceArray<IDocFileDescr> &importers);
  // The recent-files service: the manager's own list of the files it opened.
  virtual IVEKCommandHandler *GetRecentFilesService() { return recentFiles_.get(); }
  // Writes one boot-log line.
  virtual void BootLog(const ZEL::String &line);
  // Pumps the application's waiting messages.
  virtual void PumpWaitingMessages();

 private:
  // The menu groups FILE, WINDOW and LAYOUT and the File Open and Close commands in the
  // manager's command group.
  void AddCommands();
  IDocument *DocumentFace(owl::TDocument *doc) const;
  void Notify(DWORD eventId, IDocument *document);
  HWND MainWindow() const;
  void RemoveButton(IDocument *document);
  // The open document whose data object has the face (compared only); null when none.
  owl::TDocument *ListedDocument(IDocument *face) const;
  void SelectButton(IDocument *document, bool hideOthers);

  HWND dialogOwner_ = nullptr;
  MessageHandler *root_ = nullptr;  // counted
  std::vector<Trevo::DocumentButton> buttons_;
  bool closingAll_ = false;
  bool noCancel_ = false;
  class ButtonOwner;
  owl::TGadgetWindow *buttonBar_ = nullptr;
  std::unique_ptr<ButtonOwner> buttonOwner_;
  std::unique_ptr<SBDocumentBtnManager::DocButtonManager> buttonManager_;
  std::vector<IDocument *> hidden_;
  IDocument *selectedButton_ = nullptr;
  POINT lastButtonPoint_{-1, -1};
  ZEL::String fileAppendCaption_;
  DiskBufferSettings diskBufferPrefs_;
  HKEY prefsKey_ = nullptr;
  std::unique_ptr<Trevo::RecentFiles> recentFiles_;
};

// What the status bar's document buttons ask of the manager.
class TrevoDocMan::ButtonOwner final : public SBDocumentBtnManager::DocButtonOwner {
 public:
  explicit ButtonOwner(TrevoDocMan &manager) : m_manager(manager) {}
  IDocument *ActiveDocument() override;
  void SetActiveDocument(IDocument *document) override;
  std::vector<IDocument *> OpenDocuments() override;
  void CloseDocument(IDocument *document) override;
  ZEL::String DocumentName(IDocument *document) override;
  DWORD DocumentStatus(IDocument *document) override;
  bool ApplicationVisible() override;
  void ShowDocumentWindows(IDocument *document, int command) override;
  void ShowOnly(IDocument *document) override;
  void FireDocumentsShown() override { SBDocumentBtnManager::FireDocumentsShownEvent(); }
  void PumpWaitingMessages() override;
  // The manager's command rows take the buttons' presses and enabling.
  IUnknown *CommandHandler() override {
    return static_cast<IVEKCommandHandler *>(static_cast<Trevo::DocManBase *>(&m_manager));
  }

 private:
  TrevoDocMan &m_manager;
};

// The root of the documents' handler tree: made by the manager, whose sender targets itself;
// null while no manager exists. Each document's data object hangs its handler under it.
MessageHandler *DocumentsRootHandler();

namespace Trevo {
// The id space of the document buttons' commands.
inline constexpr GUID kButtonSpace = qv::MakeGuid("{BFE62830-5639-4493-BE86-ADCCA767E7D9}");
// The button space and the manager's command space + n; 0 while the space is unknown.
DWORD ButtonCommandId(WORD n);
DWORD ManagerCommandId(WORD n);
// The seconds since the boot log began, as its lines start ("%.3f").
ZEL::String BootLogSeconds();
// The answer of a box that is not shown: its Cancel or No, or OK for a box with OK alone.
int RefusingAnswer(UINT style);
// The reason a recording could not be opened, in a user's words, for the report that names
// the file once above it: from the failure's code and description and the storage's reason
// (LastEntryPointErrorText). A file that is no compound file or whose header or cluster map
// cannot be read is said to be no recording or cut short; any other description keeps its
// text without a leading line that only names the file. Empty when nothing is known.
ZEL::String OpenFailureReason(HRESULT code, const ZEL::String &description,
                              const ZEL::String &fileName, const ZEL::String &storageReason);
}  // namespace Trevo
