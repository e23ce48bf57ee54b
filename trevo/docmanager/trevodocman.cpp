/*
 * Runs the life of the program's documents on top of OWL's document manager. CreatingDoc checks
 * the limits, CreateDoc picks the way a file is opened, StartNewDoc or StartDocAt loads the
 * document and FinishDoc announces it and gives it views and automation. Closing goes through
 * CanClose, Close, AnnounceRemoval and then deletion, in that order, because observers still use
 * the document during the announcement. Several methods hold the recursive Lock(), so they can
 * call each other. Dialogs run through small methods of their own, which a derived manager can
 * answer in the user's place.
 */
#include "trevo/docmanager/trevodocman.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "dialogs/settings/preferences.h"
#include "framework/application.h"
#include "framework/classobject.h"
#include "framework/uiservices/errorreport.h"
#include "framework/vekids.h"
#include "platform/owl/windows/mdi.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "storage/zelstg.h"
#include "trevo/commands/commandhost.h"
#include "trevo/commands/menuhandlers.h"
#include "trevo/docmanager/macrosaveas.h"
#include "trevo/document/trevodocument.h"
#include "trevo/startup/startup.h"
#include "trevo/views/extensionview.h"
#include "trevodoccore/diskbuffers.h"
#include "utility/system/paths.h"
#include "utility/text/resstring.h"
#include "utility/diagnostics/trace.h"
#include "utility/xzel.h"

namespace {

// A step that fails with this code still fails, but StartNewDoc, StartDocAt and FinishDoc show no
// message for it.
constexpr HRESULT kQuietFailure = static_cast<HRESULT>(0xA004820F);
// Counts the terminating null, so the longest path that fits has 259 characters.
constexpr int kPathBuffer = 260;

// A group name other than the two compared below goes to the document manager's group.
void Trace(const char16_t *groupName, const std::string &text) {
  static utl::trace::TraceGroup manager(u"TrevoDocManager", false);
  static utl::trace::TraceGroup app(u"TrevoApp", false);
  static utl::trace::TraceGroup shutdown(u"TrevoShutdown", false);
  const std::u16string_view name(groupName);
  utl::trace::TraceGroup &group = name == u"TrevoApp"        ? app
                                  : name == u"TrevoShutdown" ? shutdown
                                                             : manager;
  // Tested before the lock is taken, so a group that is switched off costs neither the lock nor
  // the formatting.
  if (!group.Enabled()) return;
  std::lock_guard<std::mutex> lock(group.MessageLock());
  // The stream belongs to the group and still holds the previous message, so it is emptied first,
  // under the lock.
  group.Stream().str({});
  group.Stream() << text << '\0';
  group.Write(utl::trace::kLevelInfo, __FILE__, __func__, __LINE__);
}

// "%1" of a string-table text replaced by value.
ZEL::String WithNumber(const ZEL::String &text, int value) {
  return ZEL::String::ReplaceAll(text, ZEL::String(u"%1"),
                                 ZEL::String::FromUtf8(std::to_string(value)));
}

// Runs step inside the report: an HRESULT (also one thrown as a long), an XZEL, an xmsg or a
// standard exception is recorded; E_FAIL for the standard exception with its text.
template <class F>
void RunReported(ZEL::ErrorReport &report, F &&step) {
  try {
    const HRESULT hr = step();
    // Done for success as well, so that the callers can judge the step by report.result alone.
    report.SetFromHResult(hr);
  } catch (long hr) {
    report.SetFromHResult(HRESULT(hr));
  } catch (const XZEL &e) {
    // The report names the file above the reason: the reason says what is wrong with it.
    const ZEL::String reason = Trevo::OpenFailureReason(
        e.GetCode(), e.GetDescription(), report.fileName, ZEL::LastEntryPointErrorText());
    // Just the text is replaced. The code stays the exception's own, so a caller can still
    // recognise kQuietFailure in the report.
    report.SetFromXZEL(XZEL::ConstructQuiet(e.GetCode(), reason));
  } catch (const std::exception &e) {
    report.SetFromException(e);
  }
}

// The root of the manager made last, held without a reference of its own. It is null before a
// manager exists and after that manager is gone.
MessageHandler *g_documentsRoot = nullptr;

}  // namespace

MessageHandler *DocumentsRootHandler() { return g_documentsRoot; }

// Chooses the text below the file name in an error report. The code decides first, then the
// storage layer's text, and last the exception's own description. An empty result means that there
// is nothing to add to the name.
ZEL::String Trevo::OpenFailureReason(HRESULT code, const ZEL::String &description,
                                     const ZEL::String &fileName,
                                     const ZEL::String &storageReason) {
  static const char16_t kNoRecording[] =
      u"This file is not a Quorvane recording, or its beginning is damaged, so nothing in it "
      u"can be read. The file was left as it is, and other files open as before.";
  static const char16_t kCutShort[] =
      u"The file ends before its recording does: it was cut short, for example by a copy or a "
      u"save that did not finish. The file was left as it is, and other files open as before.";
  // The storage functions return these codes for a file that exists but isn't a compound file, or
  // whose header or structure is damaged. STG_E_FILEALREADYEXISTS is among them because opening a
  // file that is no storage gives it.
  if (code == STG_E_FILEALREADYEXISTS || code == STG_E_INVALIDHEADER ||
      code == STG_E_DOCFILECORRUPT)
    return ZEL::String(kNoRecording);
  const std::u16string storage = storageReason.ToStdWString();
  // The storage text is used just where the description says nothing more: it is empty, repeats
  // the file name or is that storage text itself. A description with more in it wins.
  if (code == ZEL::kErrStorage &&
      (description.IsEmpty() || description == fileName || description == storageReason)) {
    if (storage == u"Error reading Cluster Map") return ZEL::String(kCutShort);
    if (!storage.empty()) return storageReason;
  }
  // A first line that only names the file again goes.
  std::u16string text = description.ToStdWString();
  const std::u16string name = fileName.ToStdWString();
  if (!name.empty() && text == name) return ZEL::String();
  // The newline must follow the name directly, so a longer name that merely begins the same isn't
  // cut. With /d/a.zeltvo as the name, "/d/a.zeltvo", a newline and "Bad block" lose 12 characters
  // and leave "Bad block".
  if (!name.empty() && text.size() > name.size() && text.compare(0, name.size(), name) == 0 &&
      text[name.size()] == u'\n')
    text.erase(0, name.size() + 1);
  // Tested again, because the storage text may have stood below the file name that was just
  // removed.
  if (text == u"Error reading Cluster Map") return ZEL::String(kCutShort);
  return ZEL::String::FromStdWString(text);
}

// Gives seconds with three decimals: 1234 ms become 1.234.
ZEL::String Trevo::BootLogSeconds() {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", double(VEK::BootLogElapsedMs()) / 1000.0);
  return ZEL::String::FromUtf8(seconds);
}

// Gives 0 while the button id space has no index, so callers must take 0 as "no such command". The
// same holds for ManagerCommandId.
DWORD Trevo::ButtonCommandId(WORD n) {
  const WORD index = VEK::IdSpaceOf(Trevo::kButtonSpace);
  return index ? VEKMakeId(index, n) : 0;
}

DWORD Trevo::ManagerCommandId(WORD n) {
  const WORD index = VEK::IdSpaceOf(GUID_VEKSpace00668B09);
  return index ? VEKMakeId(index, n) : 0;
}

// ---------------------------------------------------------------------------------------
// Construction

TrevoDocMan::TrevoDocMan(int mode, IVEKApplication *app, owl::TDocTemplate *&head)
    : owl::TDocManager(owl::dmMDI, owl::GetApplicationObject(), head), Trevo::DocManBase(app) {
  (void)mode;
  // The disk buffers live under the account's cache folder, or the named machine folder.
  if (const ZEL::String cache = GetCacheFolder(); !cache.IsEmpty()) Trevo::SetDiskBufferRoot(cache);
  root_ = new MessageHandler();
  // The manager's own reference, given back in the destructor after the root's handlers are
  // removed.
  root_->AddRef();
  root_->SetParent(nullptr);  // the sender targets the root itself
  g_documentsRoot = root_;
  AddCommands();
  // A chosen recent file opens as File Open opens it; an open one comes to the front.
  recentFiles_ = std::make_unique<Trevo::RecentFiles>([this](const ZEL::String &path) {
    CComPtr<IDocument> document;
    OpenDocumentAt(&path, 0, 0x08000000, &document.p, nullptr);
  });
  recentFiles_->Load();
  // The manager observes itself too, so the events it sends through Notify reach its own observer
  // methods. The application is observed as well, if there is one and it is a subject.
  AttachTo(static_cast<ISubject *>(this));
  if (app) {
    CComPtr<ISubject> subject;
    if (SUCCEEDED(app->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p))) &&
        subject)
      AttachTo(subject);
  }
}

TrevoDocMan::~TrevoDocMan() {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  Trace(u"TrevoApp", "TrevoDocMan::~TrevoDocMan");
  Trace(u"TrevoShutdown", "TrevoDocMan::~TrevoDocMan: TrevoDocMan::~TrevoDocMan");
  Trace(u"TrevoShutdown", "TrevoDocMan::~TrevoDocMan: TrevoDocMan::~TrevoDocMan closing documents");
  // Keeps AnnounceRemoval silent from here on, as the whole manager is going. Nothing in this loop
  // asks about unsaved changes either, so the questions must have been put before.
  closingAll_ = true;
  // Ends because deleting a document takes it out of the list. The front is read anew each round,
  // since a message handled below may have changed the list.
  while (!GetDocList().empty()) {
    owl::TDocument *doc = GetDocList().front();
    if (doc->IsOpen()) doc->Close();
    delete doc;
    PumpWaitingMessages();
  }
  Trace(u"TrevoShutdown",
        "TrevoDocMan::~TrevoDocMan: TrevoDocMan::~TrevoDocMan finished closing documents");
  // Cleared only if it is still this manager's root, so that a root published by a later manager
  // stays in place.
  if (g_documentsRoot == root_) g_documentsRoot = nullptr;
  // Emptied and disconnected before the release, because others may still hold references to the
  // root and must not reach handlers of a destroyed manager.
  root_->RemoveAllHandlers();
  root_->Disconnect();
  root_->Release();
  root_ = nullptr;
  // The counterpart of the constructor's AttachTo. Without it the application would go on
  // notifying an object that no longer exists.
  if (IVEKApplication *app = VekApplication()) {
    CComPtr<ISubject> subject;
    if (SUCCEEDED(app->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p))) &&
        subject)
      subject->Detach(static_cast<IObserver *>(this));
  }
  buttons_.clear();
}

// Adds the top-level menus and then the New, Open and Close entries. A command that can't be made
// is left out and the others are still added, so a failure here doesn't stop the manager.
void TrevoDocMan::AddCommands() {
  IVEKCommandGroup *group = CommandGroup();
  IVEKCommandClass *commands = VEK::GetCommandClass();
  if (!group || !commands) return;
  struct MenuGroup {
    const WCHAR *name;
    UINT text;
    LONG order;
  };
  for (const MenuGroup &g : {MenuGroup{u"FILE", 12403, 10}, MenuGroup{u"WINDOW", 12407, 50},
                             MenuGroup{u"LAYOUT", 12408, 60}}) {
    CComPtr<IVEKCommand> made;
    const ZEL::String name(g.name), text = LoadText(g.text);
    if (SUCCEEDED(commands->CreateCommand(0, name.AsInterface(), text.AsInterface(), nullptr, 0,
                                          nullptr, nullptr, nullptr, nullptr, 0x38, nullptr,
                                          nullptr, g.order, &made.p)) &&
        made)
      AddToCommandGroup(made);
  }
  const DWORD newTexts = 12414, openTexts = 12417, closeTexts = 12426;
  CComPtr<IVEKCommand> created, open, close;
  // File New (number 0, the row of OWL's CmFileNew) takes Ctrl+N, as File Open takes Ctrl+O.
  if (SUCCEEDED(VEK::CreateCommandFull(&created.p, 0, nullptr, &newTexts,
                                       ZEL::String(u"File|&New^CREATE_1"), {}, 0x8000A,
                                       owl::CM_FILENEW, {}, ZEL::String(u"FILE_10"), {})) &&
      created)
    AddToCommandGroup(created);
  if (SUCCEEDED(VEK::CreateCommandFull(&open.p, 6, nullptr, &openTexts,
                                       ZEL::String(u"File|&Open...^CREATE_2"), {}, 0x8000A,
                                       owl::CM_FILEOPEN, {}, ZEL::String(u"FILE_20"), {})) &&
      open)
    AddToCommandGroup(open);
  if (SUCCEEDED(VEK::CreateCommand(&close.p, 4, nullptr, &closeTexts,
                                   ZEL::String(u"File|&Close^CLOSE"), 2)) &&
      close)
    AddToCommandGroup(close);
}

// ---------------------------------------------------------------------------------------
// Helpers

ZEL::String TrevoDocMan::LoadText(UINT id) const {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

// Null without an application or main window. A message box accepts that and is then shown without
// an owner.
HWND TrevoDocMan::MainWindow() const {
  HWND main = nullptr;
  if (IVEKApplication *app = VekApplication()) app->GetMainWindow(&main);
  return main;
}

// Null for a document that isn't a recording, and for a recording without data. FinishDoc and
// AnnounceRemoval send no events for those.
IDocument *TrevoDocMan::DocumentFace(owl::TDocument *doc) const {
  auto *trevo = dynamic_cast<DTrevoDocument *>(doc);
  return trevo && trevo->DataInfo() ? trevo->DataInfo()->DocumentInterface() : nullptr;
}

void TrevoDocMan::Notify(DWORD eventId, IDocument *document) {
  // The record lives on the stack and is gone when Notify returns, so an observer must not keep
  // its address.
  Trevo::DocumentEventRecord record{document, document};
  VEKSubject::Notify(eventId, &record);
}

void TrevoDocMan::BootLog(const ZEL::String &line) { VEK::BootLogLine(line); }

// Handles whatever is waiting for the windows of this thread and returns when the queue is empty.
// The handlers run inside this call, so a caller must expect documents and the active window to
// have changed afterwards.
void TrevoDocMan::PumpWaitingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// ---------------------------------------------------------------------------------------
// Seams

int TrevoDocMan::RunNewDocumentDialog(const ZEL::String &title, bool &fromCurrent,
                                      bool &closeCurrent) {
  // The dialog edits this copy. The caller's two values change on IDOK alone, so a cancelled
  // dialog leaves them as they were.
  NewDocumentOptions options{fromCurrent ? 1u : 0u, closeCurrent};
  const int answer = Trevo::RunOverMainWindow(VekApplication(), [&](owl::TWindow *parent) {
    NewDocumentDlg dialog(parent, title, &options);
    return dialog.Execute();
  });
  if (answer == IDOK) {
    fromCurrent = options.choice == 1;
    closeCurrent = options.closeCurrent;
  }
  return answer;
}

// Returns false if there is no application, no settings or no readable value, and then leaves
// value untouched, so the caller's default holds.
bool TrevoDocMan::ReadOption(const WCHAR *key, bool &value) {
  IVEKApplication *app = VekApplication();
  CComPtr<IXMLSettings> settings;
  if (!app || FAILED(app->GetUserSettings(&settings.p)) || !settings) return false;
  bool read = false;
  if (FAILED(settings->GetBoolean(ZEL::String(key).AsInterface(), &read))) return false;
  value = read;
  return true;
}

void TrevoDocMan::WriteOption(const WCHAR *key, bool value) {
  IVEKApplication *app = VekApplication();
  CComPtr<IXMLSettings> settings;
  if (app && SUCCEEDED(app->GetUserSettings(&settings.p)) && settings)
    settings->SetBoolean(ZEL::String(key).AsInterface(), value);
}

int TrevoDocMan::ExecuteOpenDialog(owl::TWindow *owner, owl::TDvOpenSaveData &data,
                                   const WCHAR *caption) {
  VEK::TrevoFileOpenDlg dialog(owner, data, caption);
  return dialog.Execute();
}

int TrevoDocMan::ExecuteSaveAs(VEK::FileSaveAsDlg &dialog) { return dialog.Execute(); }

int TrevoDocMan::ExecuteMacroSaveAs(MacroSaveAsDialog &dialog) { return dialog.Execute(); }

// Gives 0 when the view class can't be reached, so the view limit in CreatingDoc then lets the
// document through.
DWORD TrevoDocMan::CountFrameworkViews() {
  IVEKApplication *app = VekApplication();
  CComPtr<IVEKClassRegistry> registry;
  if (!app || FAILED(app->GetClassRegistry(&registry.p)) || !registry) return 0;
  CComPtr<IViewClass> viewClass;
  if (FAILED(registry->GetClassObject(VEKIds::Framework_2(), IID_IViewClass,
                                      reinterpret_cast<void **>(&viewClass.p))) ||
      !viewClass)
    return 0;
  DWORD count = 0;
  viewClass->GetViewCount(0, &count);
  return count;
}

void TrevoDocMan::ListImporters(InterfaceArray<IDocFileDescr> &importers) {
  IVEKApplication *app = VekApplication();
  CComPtr<IVEKClassRegistry> registry;
  if (!app || FAILED(app->GetClassRegistry(&registry.p)) || !registry) return;
  CComPtr<IEnumUnknown> items;
  if (FAILED(registry->EnumCategory(CATID_VEKImporters, &items.p)) || !items) return;
  IUnknown *item = nullptr;
  ULONG got = 0;
  // Next hands over a reference to each item, released at the end of the round. The descriptor's
  // own reference from QueryInterface goes to the array through Detach, so it isn't released here.
  while (items->Next(1, &item, &got) == S_OK && got == 1) {
    CComPtr<IDocFileDescr> descriptor;
    if (SUCCEEDED(
            item->QueryInterface(IID_IDocFileDescr, reinterpret_cast<void **>(&descriptor.p))) &&
        descriptor)
      importers.Add(descriptor.Detach());
    item->Release();
  }
}

// ---------------------------------------------------------------------------------------
// Templates

int TrevoDocMan::GetNewTemplates(owl::TDocTemplate **list, int size, bool newDoc) {
  // Meant to be called twice: with a null list it just counts, and with a list it fills in at most
  // size templates and returns how many.
  std::vector<owl::TDocTemplate *> taken;
  int count = 0;
  for (owl::TDocTemplate *t = GetTemplateList(); t; t = t->GetNextTemplate()) {
    if (t->IsFlagSet(owl::dtHidden) || t->IsFlagSet(owl::dtNeverOffered)) continue;
    // A read-only template can open files but can't start a new document, so it isn't offered for
    // one.
    if (newDoc && (t->IsFlagSet(owl::dtReadOnly) || t->IsFlagSet(owl::dtReadOnlyOpen))) continue;
    if (list) {
      if (count >= size) break;
      taken.push_back(t);
    }
    ++count;
  }
  if (list) {
    // Sorts just the templates taken. Those with equal numbers keep the order of the template
    // list, which keeps the dialog's filter order steady.
    std::stable_sort(taken.begin(), taken.end(), [](owl::TDocTemplate *a, owl::TDocTemplate *b) {
      return a->SortOrderNumber() < b->SortOrderNumber();
    });
    std::copy(taken.begin(), taken.end(), list);
  }
  return count;
}

owl::TDocTemplate *TrevoDocMan::MatchTemplate(LPCWSTR path) {
  std::vector<owl::TDocTemplate *> all;
  for (owl::TDocTemplate *t = GetTemplateList(); t; t = t->GetNextTemplate()) all.push_back(t);
  const int index = FindTemplateIndex(path, all.data(), int(all.size()));
  return index < 0 ? nullptr : all[size_t(index)];
}

// Gives an index from 0, or a negative number for no match. Callers that return a number from 1
// add one, which turns -1 into 0.
int TrevoDocMan::FindTemplateIndex(LPCWSTR path, owl::TDocTemplate *const *list, int count) {
  return owl::TDocManager::MatchTemplateIndex(path, list, count);
}

// ---------------------------------------------------------------------------------------
// Making documents

bool TrevoDocMan::CreatingDoc(owl::TDocTemplate *tpl, long flags) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  // A template that is invisible and has no default extension skips the checks below, so such
  // documents neither hit the limits nor are refused while sampling.
  if (!tpl || (!*tpl->GetDefaultExt() && !tpl->IsVisible()))
    return owl::TDocManager::CreatingDoc(tpl, flags);
  if (!QueryAllowed()) {
    MessageBoxW(MainWindow(), LoadText(Trevo::kStrStopSampling).c_str(),
                LoadText(Trevo::kStrCannotOpenWhileSampling).c_str(), MB_ICONERROR);
    return false;
  }
  // Refuses once kMaxViews views exist: with a limit of 10, nine views still pass and ten don't. A
  // document made without a view skips this check.
  if (!(flags & owl::dtNoViewCreate) && CountFrameworkViews() > Trevo::kMaxViews - 1) {
    VEK::AppMessageBox(
        nullptr, WithNumber(LoadText(Trevo::kStrViewLimit), int(Trevo::kMaxViews)).c_str(),
        LoadText(Trevo::kStrManagerCaption).c_str(), MB_ICONERROR, Trevo::kBoxViewLimit);
    return false;
  }
  if (GetDocumentCount() >= Trevo::kMaxDocuments) {
    VEK::AppMessageBox(
        nullptr, WithNumber(LoadText(Trevo::kStrDocumentLimit), Trevo::kMaxDocuments).c_str(),
        LoadText(Trevo::kStrManagerCaption).c_str(), MB_ICONERROR, Trevo::kBoxDocumentLimit);
    return false;
  }
  return owl::TDocManager::CreatingDoc(tpl, flags);
}

// A null result doesn't always mean failure. It is also returned when an observer or the importer
// has handled the file, or when the file was open already and was brought to the front.
owl::TDocument *TrevoDocMan::CreateDoc(owl::TDocTemplate *tpl, LPCWSTR path, owl::TDocument *parent,
                                       long flags) {
  // Cleared for each document, or FinishDoc would mark the next ordinary one as modified because
  // an import came before it.
  SetImportKind(false);
  if (path && *path) {
    if (auto *import = dynamic_cast<ImportDocTemplate *>(tpl)) {
      // Starts as a failure, so that if no observer takes the file, the test below goes on to open
      // it here.
      HRESULT result = E_FAIL;
      Trevo::ImportOpenRecord record{path, import->Importer(), &result};
      VEKSubject::Notify(Trevo::kEventImportOpen, &record);
      if (SUCCEEDED(result)) return nullptr;
      LONG kindFlags = 0, kind = 0;
      if (IDocFileDescr *descriptor = import->Descriptor();
          descriptor && SUCCEEDED(descriptor->GetFlags(&kindFlags))) {
        // A file of a kind other than recording or settings counts as imported, which makes
        // FinishDoc mark the document as modified.
        if ((kindFlags & 1) && SUCCEEDED(descriptor->GetFileKind(&kind)) &&
            DWORD(kind) != Trevo::FileKindId(Trevo::kFileKindRecording) &&
            DWORD(kind) != Trevo::FileKindId(Trevo::kFileKindSettings))
          SetImportKind(true);
        // With this flag the importer opens the file itself. No document is made here, whatever
        // OpenFile returns.
        if (kindFlags & 0x20) {
          if (IDocImporter *importer = import->Importer())
            importer->OpenFile(ZEL::String(path).AsInterface(), 0, 0, 32);
          return nullptr;
        }
      }
    }
    // A file is open at most once: a second request gets a message and the existing document, not
    // a second copy of its data.
    if (owl::TDocument *open = FindDocument(path)) {
      PostDocError(*open, owl::IDS_DUPLICATEDOC, MB_OK);
      BringDocumentToFront(open);
      return nullptr;
    }
  }
  return tpl ? MakeDoc(*tpl, path, parent, flags) : nullptr;
}

bool TrevoDocMan::StartNewDoc(owl::TDocument &doc, long) {
  // A null path marks the document as untitled, and FindDocument(nullptr) finds it by that.
  doc.SetDocPath(nullptr);
  NameNewDocument(doc);
  try {
    // A plain false is turned into an exception, so both kinds of failure reach the one message
    // below.
    if (!doc.InitDoc()) throw XZEL(E_FAIL);
    if (auto *trevo = dynamic_cast<DTrevoDocument *>(&doc); trevo && trevo->DataInfo()) {
      trevo->DataInfo()->LoadData(0x80000000, false);
      trevo->SendInitialSettings();
    }
  } catch (const XZEL &e) {
    // E_ABORT means that the action was called off, so like the quiet failure it ends without a
    // message.
    if (e.GetCode() != kQuietFailure && e.GetCode() != E_ABORT) {
      const std::u16string text = LoadText(Trevo::kStrOpenError).ToStdWString() + u"\n\n" +
                                  e.GetDescription().ToStdWString();
      VEK::AppMessageBox(nullptr, text.c_str(), doc.GetTitle(), MB_TASKMODAL | MB_ICONERROR,
                         VEKIds::BoxOpenFailed);
    }
    return false;
  }
  return true;
}

bool TrevoDocMan::StartDocAt(owl::TDocument &doc, LPCWSTR path, long flags) {
  ZEL::ErrorReport report(nullptr, ZEL::String(path));
  doc.SetDocPath(path);
  RunReported(report, [&] { return doc.InitDoc() ? S_OK : E_FAIL; });
  if (FAILED(report.result)) {
    if (report.result != kQuietFailure) report.Show();
    return false;
  }
  // Without this flag the document keeps its path but isn't opened, and that counts as success.
  if (!(flags & owl::dtOpenOnCreate)) return true;
  ZEL::ErrorReport opening(nullptr, ZEL::String(path));
  const int mode = (flags & owl::dtNoReadOnly) ? owl::ofReadWrite : owl::ofRead;
  RunReported(opening, [&] {
    // This template opens its documents itself and returns an HRESULT, so the report gets the real
    // reason. TDocument::Open gives just true or false, which becomes a bare E_FAIL.
    if (auto *data = dynamic_cast<TrevoDataDocTemplate *>(doc.GetTemplate()))
      return data->OpenDoc(doc, mode);
    return doc.Open(mode, nullptr) ? S_OK : E_FAIL;
  });
  if (SUCCEEDED(opening.result)) return true;
  if (opening.result != kQuietFailure) opening.Show();
  // A document that failed to open holds nothing worth saving, so FlushDoc must not ask about it.
  doc.SetDiscarded(true);
  return false;
}

// The order of events is a promise to the observers: made, then automation attached, then ready.
// When false is returned the document has been deleted, and the caller must not touch it again.
bool TrevoDocMan::FinishDoc(owl::TDocument &doc, long flags) {
  auto *trevo = dynamic_cast<DTrevoDocument *>(&doc);
  // New documents and those without a path stay off the recent list, as there is no file to open
  // again.
  if (!(flags & owl::dtNewDoc) && recentFiles_ && doc.GetDocPath())
    recentFiles_->Add(ZEL::String(doc.GetDocPath()));
  IDocument *face = DocumentFace(&doc);
  if (trevo && face) {
    Notify(Trevo::kEventDocumentMade, face);
    trevo->SetAnnounced(DTrevoDocument::Announced::Made);
  }
  // A recording's first views come from its initial settings; other documents get one here.
  if (!(flags & owl::dtNoViewCreate) && !trevo) {
    ZEL::ErrorReport viewing(nullptr, ZEL::String(doc.GetDocPath() ? doc.GetDocPath() : u""));
    RunReported(viewing, [&] { return CreateView(doc) ? S_OK : E_FAIL; });
    if (FAILED(viewing.result)) {
      if (viewing.result != kQuietFailure) viewing.Show();
      // Without dtAutoDelete a document whose first view failed is kept, and the method goes on
      // and returns true.
      if (flags & owl::dtAutoDelete) {
        if (doc.IsOpen()) doc.Close();
        delete &doc;
        return false;
      }
    }
  }
  if (trevo && !(flags & owl::dtNoAutomation)) trevo->AttachAutomationObject();
  if (trevo && face) {
    Notify(Trevo::kEventAutomationMade, face);
    Notify(Trevo::kEventDocumentReady, face);
    // Imported data exists in no recording file yet, so the document counts as changed and closing
    // it asks about saving.
    if (ImportKind() && trevo->DataInfo()) trevo->DataInfo()->SetDocumentModified(true);
  }
  return true;
}

// The counter goes up with each new document and isn't lowered here when one closes, so titles
// aren't reused: after number 2 comes number 3, even if 1 is gone.
void TrevoDocMan::NameNewDocument(owl::TDocument &doc) {
  const int number = GetUntitledIndex() + 1;
  const std::u16string title = LoadManagerString(owl::IDS_UNTITLED) +
                               ZEL::String::FromUtf8(std::to_string(number)).ToStdWString();
  doc.SetTitle(title.c_str());
  SetUntitledIndex(number);
}

bool TrevoDocMan::FlushDoc(owl::TDocument &doc) {
  // A changed document is never dropped without the question, unless its closer discarded
  // it (a script's Close with discard).
  if (doc.IsDirty() && !doc.IsDiscarded()) {
    // Yes leaves the decision to Commit, so a save that fails or is cancelled keeps the document
    // open. No goes on to drop the changes. Cancel, which isn't offered with noCancel_, keeps the
    // document as it is.
    switch (PostDocError(doc, 32504, noCancel_ ? MB_YESNO : MB_YESNOCANCEL)) {
      case IDYES:
        return doc.Commit();
      case IDNO:
        break;
      default:
        return false;
    }
  }
  doc.Revert(true);
  // Marks the changes as given up, so a second pass through here doesn't ask the same question
  // again.
  doc.SetDiscarded(true);
  return true;
}

// ---------------------------------------------------------------------------------------
// Finding documents

owl::TDocument *TrevoDocMan::GetCurrentDoc() {
  // The framework's active document comes first. OWL's own idea of the current one counts when
  // none is active or the active one isn't in the list.
  if (IDocument *active = ActiveDocument())
    for (owl::TDocument *doc : GetDocList())
      if (DocumentFace(doc) == active) return doc;
  return owl::TDocManager::GetCurrentDoc();
}

DTrevoDocument *TrevoDocMan::GetCurrentTrevoDocument() {
  // DocumentFace gives a face for a DTrevoDocument alone, so a match with the non-null active
  // document makes the static_cast below correct.
  if (IDocument *active = ActiveDocument())
    for (owl::TDocument *doc : GetDocList())
      if (DocumentFace(doc) == active) return static_cast<DTrevoDocument *>(doc);
  owl::TDocument *current = owl::TDocManager::GetCurrentDoc();
  // The current document may be a child, so its root is taken. The result is null if that root
  // isn't a recording.
  return current ? dynamic_cast<DTrevoDocument *>(&current->RootDocument()) : nullptr;
}

owl::TDocument *TrevoDocMan::FindDocument(LPCWSTR path) {
  // A null path asks for the first untitled document.
  if (!path) {
    for (owl::TDocument *doc : GetDocList())
      if (!doc->GetDocPath()) return doc;
    return nullptr;
  }
  // Paths are compared as the file system compares names: exactly, in their normalised
  // absolute form.
  ZEL::String sought(path);
  ZEL::NormalizePath(sought);
  for (owl::TDocument *doc : GetDocList()) {
    const LPCWSTR own = doc->GetDocPath();
    if (!own) continue;
    BootLog(ZEL::String((Trevo::BootLogSeconds().ToStdWString() + u": " + path).c_str()));
    BootLog(ZEL::String((Trevo::BootLogSeconds().ToStdWString() + u": " + own).c_str()));
    ZEL::String have(own);
    ZEL::NormalizePath(have);
    if (have == sought) return doc;
  }
  return nullptr;
}

// Tells the observers once that a recording is going. Child documents, other kinds of document and
// recordings already announced are passed over. It has to run before the deletion, because the
// interface it sends comes from the document's data.
void TrevoDocMan::AnnounceRemoval(owl::TDocument &root) {
  auto *trevo = dynamic_cast<DTrevoDocument *>(&root);
  if (closingAll_ || !trevo || root.GetParentDoc() ||
      trevo->AnnouncedState() == DTrevoDocument::Announced::Removed)
    return;
  IDocument *face = DocumentFace(&root);
  if (!face) return;
  // Set before the observers run, so that one of them closing the same document again doesn't
  // bring a second event.
  trevo->SetAnnounced(DTrevoDocument::Announced::Removed);
  Notify(Trevo::kEventDocumentRemoved, face);
  RemoveButton(face);
}

void TrevoDocMan::BringDocumentToFront(owl::TDocument *doc) {
  if (!doc || doc->GetViews().empty()) return;
  owl::TView *view = doc->GetViews().back();
  // The view's window is the client of its MDI child, not the child itself.
  owl::TMDIChild *child = nullptr;
  for (owl::TWindow *w = view->GetWindow(); w && !child; w = w->GetParentO())
    child = dynamic_cast<owl::TMDIChild *>(w);
  if (child && child->GetHandle()) {
    const HWND handle = child->GetHandle();
    // During a quiet opening the window is shown, but the order of the windows stays as it is.
    if (!OpeningQuietly()) BringWindowToTop(handle);
    // A minimised window is restored to its normal size. Any other is shown as it is, so a
    // maximised one stays maximised.
    ShowWindow(handle, IsIconic(handle) ? SW_SHOWNORMAL : SW_SHOW);
  }
}

// ---------------------------------------------------------------------------------------
// File commands

void TrevoDocMan::FileNew() {
  owl::TDocument *current = GetCurrentDoc();
  while (current && current->GetParentDoc()) current = current->GetParentDoc();
  // A missing or unreadable option counts as true; the dialog shows both choices.
  bool fromCurrent = true, closeCurrent = true;
  if (!ReadOption(Trevo::kOptionCloneCurrent, fromCurrent)) fromCurrent = true;
  if (!ReadOption(Trevo::kOptionCloseCurrent, closeCurrent)) closeCurrent = true;
  // Bit 0 asks for a copy of the current settings and the top bit for closing the current
  // document, so both together are 0x80000001. The request is set in advance because the document
  // is made deep inside OWL's FileNew, which has no parameter for it.
  SetPendingDocRequest((fromCurrent ? 1u : 0u) | (closeCurrent ? 0x80000000u : 0u),
                       PendingSettingsPath());
  try {
    // With no document open there is nothing to copy or close, so the question is left out and the
    // stored options go in as they are.
    if (current) {
      if (RunNewDocumentDialog(ZEL::String(current->GetTitle()), fromCurrent, closeCurrent) !=
          IDOK) {
        // The request is cleared on every way out, on cancel, on an exception and at the end,
        // because a request left behind would act on the next document made.
        ClearPendingDocRequest();
        return;
      }
      WriteOption(Trevo::kOptionCloneCurrent, fromCurrent);
      WriteOption(Trevo::kOptionCloseCurrent, closeCurrent);
      SetPendingDocRequest((closeCurrent ? 0x80000000u : 0u) | (fromCurrent ? 1u : 0u),
                           PendingSettingsPath());
    }
    owl::TDocManager::FileNew();
  } catch (...) {
    ClearPendingDocRequest();
    throw;
  }
  ClearPendingDocRequest();
}

void TrevoDocMan::FileClose() {
  Trace(u"TrevoDocManager", "TrevoDocMan::FileClose() called");
  TrevoAppContext &context = TrevoAppContext::Get();
  // Held through the close and the pumping of messages. Each way out must unlock exactly once,
  // hence the catch that unlocks and throws on.
  context.LockCommandContext();
  try {
    DoFileCloseHR(GetCurrentDoc());
    PumpWaitingMessages();
  } catch (...) {
    context.UnlockCommandContext();
    throw;
  }
  context.UnlockCommandContext();
}

// Returns S_OK when the document is closed and deleted, S_FALSE when CanClose refused, and E_FAIL
// after a message when Close failed. After S_OK the caller's pointer is dead.
HRESULT TrevoDocMan::DoFileCloseHR(owl::TDocument *doc) {
  Trace(u"TrevoDocManager", "TrevoDocMan::DoFileCloseHR called");
  if (!doc) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> hold(Lock());
  // Closing works on the root, so asking for a child closes the whole document it belongs to.
  owl::TDocument &root = doc->RootDocument();
  if (!root.CanClose()) return S_FALSE;
  Trace(u"TrevoDocManager", "TrevoDocMan::CanClose returned true");
  if (root.Close()) {
    // The observers hear of it while the document still exists; its side-bar button goes.
    AnnounceRemoval(root);
    delete &root;
    return S_OK;
  }
  PostDocError(root, owl::IDS_UNABLECLOSE, MB_OK);
  return E_FAIL;
}

void TrevoDocMan::FileRevert() {
  owl::TDocument *doc = GetCurrentDoc();
  if (!doc) return;
  owl::TDocument &root = doc->RootDocument();
  // An untitled document has no file to go back to.
  if (!root.GetDocPath()) return;
  if (!root.IsDirty()) {
    PostDocError(root, owl::IDS_NOTCHANGED, MB_OK);
    return;
  }
  if (PostDocError(root, owl::IDS_CONFIRMREVERT, MB_OKCANCEL) == IDOK) root.Revert(false);
}

uint TrevoDocMan::PostDocError(owl::TDocument &doc, uint sid, uint choice) {
  return owl::TDocManager::PostDocError(doc, sid, choice);
}

bool TrevoDocMan::EvCanClose() {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  return owl::TDocManager::EvCanClose();
}

void TrevoDocMan::EvCanCloseQuery() {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  // Puts the same questions as EvCanClose but drops the answer, so its caller doesn't learn of a
  // refusal.
  owl::TDocManager::EvCanClose();
}

// ---------------------------------------------------------------------------------------
// The file-open dialog

int TrevoDocMan::SelectDocPath(owl::TDocTemplate **list, int count, LPWSTR path, int buflen,
                               long flags, bool save, owl::TDocument *doc) {
  return RunFileOpenDialog(list, count, path, buflen, flags, save, doc, nullptr);
}

// Returns the number of the template, counted from 1, and writes the chosen file into path. The
// result is 0 on cancel, for unusable arguments, for a path that is too long or for a file that no
// template matches.
int TrevoDocMan::RunFileOpenDialog(owl::TDocTemplate **list, int count, LPWSTR path, int buflen,
                                   long flags, bool save, owl::TDocument *, const WCHAR *caption) {
  if (save || !list || count <= 0 || !path || buflen <= 0) return 0;
  // The first call measures the filter text and the second fills it in, with one more character
  // for the null.
  const int length = GetTemplateDescription(list, count, nullptr, 0);
  std::vector<char16_t> filter(size_t(length) + 1, 0);
  GetTemplateDescription(list, count, filter.data(), length + 1);
  int pre = 0;
  for (int i = 0; i < count; ++i)
    if (list[i]->IsFlagSet(owl::dtSelected)) {
      pre = i;
      break;
    }
  const DWORD dialogFlags = DWORD((list[pre]->GetFlags() | flags) & ~0x2E2L);
  // Stops at the buffer's end if the caller's text has no null within buflen characters.
  std::u16string given(path, std::find(path, path + buflen, u'\0'));
  std::u16string folder, extension;
  if (!given.empty()) {
    ZEL::String full(given.c_str());
    ZEL::NormalizePath(full);
    const std::u16string whole = full.ToStdWString();
    const size_t slash = whole.rfind(u'/');
    folder = slash == std::u16string::npos ? std::u16string() : whole.substr(0, slash);
    const size_t dot = whole.rfind(u'.');
    // A dot counts only behind the last slash: /d/run.abc gives the folder /d and the extension
    // abc, while /a.b/run has no extension.
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
      extension = whole.substr(dot + 1);
  } else {
    // The template listed just before the preselected one supplies them.
    owl::TDocTemplate *source = list[pre > 0 ? pre - 1 : 0];
    folder = source->GetDirectory() ? source->GetDirectory() : u"";
    extension = source->GetDefaultExt();
  }
  // The dialog counts filters from 1, so a preselected template at index 2 is passed as 3. Index 0
  // is passed as 0, which leaves the choice to the dialog.
  owl::TDvOpenSaveData data(dialogFlags, filter.data(), nullptr,
                            folder.empty() ? nullptr : folder.c_str(), extension.c_str(),
                            pre == 0 ? 0 : pre + 1, list, count);
  data.Grow(buflen);
  // Fills in the given name without its folder, so /d/run.abc shows as run.abc. A name the dialog
  // data already has is kept.
  if (data.FileName && !data.FileName[0] && !given.empty()) {
    const size_t slash = given.rfind(u'/');
    data.SetFileName(given.substr(slash == std::u16string::npos ? 0 : slash + 1).c_str());
  }
  std::unique_ptr<owl::TWindow> wrapper;
  owl::TWindow *owner = nullptr;
  // A plain window handle needs an OWL window around it for the dialog. The wrapper has to live
  // until the dialog has returned, so it is declared outside this block.
  if (dialogOwner_) {
    wrapper = std::make_unique<owl::TWindow>(dialogOwner_);
    owner = wrapper.get();
  } else if (owl::TApplication *app = owl::TDocManager::GetApplication()) {
    owner = app->GetMainWindow();
  }
  if (ExecuteOpenDialog(owner, data, caption) != IDOK) return 0;
  // A filter number outside the list counts as the first one.
  int chosen = data.FilterIndex < 1 || data.FilterIndex > count ? 1 : data.FilterIndex;
  for (int i = 0; i < count; ++i) {
    // Exactly one template keeps the flag, so the next run preselects this choice.
    if (i + 1 == chosen)
      list[i]->SetFlag(owl::dtSelected);
    else
      list[i]->ClearFlag(owl::dtSelected);
  }
  if (data.FileName && data.FileName[0]) {
    const std::u16string picked(data.FileName);
    if (picked.size() >= size_t(buflen)) return 0;  // never handed back cut
    std::copy(picked.begin(), picked.end(), path);
    path[picked.size()] = 0;
    // The file's name decides the template and not the chosen filter. If none matches, the result
    // is 0 although path is already filled.
    return 1 + FindTemplateIndex(path, list, count);
  }
  path[0] = 0;
  return chosen;
}

owl::TDocTemplate *TrevoDocMan::ChooseTemplateAndPath(ZEL::String &path, const WCHAR *caption,
                                                      int count) {
  if (count <= 0) return nullptr;
  std::vector<owl::TDocTemplate *> list(size_t(count), nullptr);
  // The count can come back smaller than asked for, and just that many entries of the list are
  // valid.
  count = GetNewTemplates(list.data(), count, false);
  std::vector<char16_t> buffer(kPathBuffer, 0);
  const int index =
      RunFileOpenDialog(list.data(), count, buffer.data(), kPathBuffer, 0, false, nullptr, caption);
  // The caller's path is set on success alone, and 0 covers both a cancelled dialog and a file
  // without a template.
  if (index < 1 || index > count) return nullptr;
  path = ZEL::String(buffer.data());
  return list[size_t(index - 1)];
}

// Lists the file kinds on offer, one descriptor for each template that is built in or has an
// importer. Templates with neither are left out. The result is false if nothing was found.
bool TrevoDocMan::CollectFileKinds(InterfaceArray<IDocFileDescr> &kinds) {
  kinds.RemoveRange(0, kinds.GetCount(), true);
  const int count = GetNewTemplates(nullptr, 0, false);
  std::vector<owl::TDocTemplate *> list(size_t(count), nullptr);
  GetNewTemplates(list.data(), count, false);
  InterfaceArray<IDocFileDescr> importers{8};
  ListImporters(importers);
  for (owl::TDocTemplate *t : list) {
    const std::u16string filter = t->GetFileFilter() ? t->GetFileFilter() : u"";
    auto same = [&](const char16_t *text) { return qv::StrICmpAscii(filter, text) == 0; };
    // The built-in templates are recognised by their whole filter text, compared without regard to
    // ASCII case. A change to one of these filters has to be made here as well, or its kind drops
    // out of the list.
    if (same(u"*.zeltvo;*.zelset;*.zeldat;*.wmlrec;*.zelbak;") || same(u"*.zeltvo;*.zeldat") ||
        same(u"*.zelset")) {
      const WORD kind = same(u"*.zelset") ? Trevo::kFileKindSettings : Trevo::kFileKindRecording;
      CComPtr<IDocFileDescr> made;
      made.p = VEKFileDescriptor::Make(LONG(Trevo::FileKindId(kind)), ZEL::String(filter.c_str()),
                                       ZEL::String(t->GetDescription()), 1, 0);
      kinds.Add(made.Detach());
      continue;
    }
    const size_t dot = filter.find(u'.');
    // Takes everything behind the first dot, so *.abc gives abc. A filter with two patterns gives
    // abc;*.def, which matches just an importer whose extension is that same text.
    const std::u16string extension = dot == std::u16string::npos ? u"" : filter.substr(dot + 1);
    for (ULONG i = 0; i < importers.GetCount(); ++i) {
      IDocFileDescr *importer = importers.GetAt(i);
      LONG flags = 0;
      ZEL::String own;
      if (FAILED(importer->GetFlags(&flags)) || !(flags & 1)) continue;
      importer->GetExtension(own.Out());
      if (qv::StrICmpAscii(own.ToStdWString(), extension) == 0) {
        // The importers array keeps its own reference, so the one handed to kinds has to be added
        // here.
        importer->AddRef();
        kinds.Add(importer);
        break;
      }
    }
  }
  std::vector<std::pair<LONG, CComPtr<IDocFileDescr>>> ordered;
  for (ULONG i = 0; i < kinds.GetCount(); ++i) {
    // A descriptor without the order interface keeps 0, and equal numbers stay in the order of the
    // templates.
    LONG order = 0;
    CComPtr<IDocFileDescrOrder> face;
    if (SUCCEEDED(kinds.GetAt(i)->QueryInterface(IID_IDocFileDescrOrder,
                                                 reinterpret_cast<void **>(&face.p))) &&
        face)
      face->GetOrder(&order);
    // Each pointer stored here holds a reference of its own, which keeps the descriptor alive
    // while kinds is emptied below. Detach then hands that reference back to the array.
    ordered.emplace_back(order, kinds.GetAt(i));
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  kinds.RemoveRange(0, kinds.GetCount(), true);
  for (auto &entry : ordered) kinds.Add(entry.second.Detach());
  return kinds.GetCount() > 0;
}
