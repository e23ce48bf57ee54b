// The program's host: what a document asks of the running program (its views, frames,
// layouts, settings and macro controller).

#include "trevo/app/programhost.h"

#include <map>
#include <memory>
#include <vector>

#include "analysis/selection/setselectiondialog.h"
#include "data/units/unitname.h"
#include "framework/application.h"
#include "framework/vekcore.h"
#include "messages/actions/actionschannel.h"
#include "messages/macro/macrocontroller.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/showcmd.h"
#include "platform/win/message.h"
#include "platform/win/messages.h"
#include "platform/win/msgbox.h"
#include "trevo/app/macroplayerlink.h"
#include "trevo/app/trevoapp.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/docmanager/doctemplates.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/docmanager/documentclass.h"
#include "trevo/docmanager/macromenu.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/document/trevodocument.h"
#include "trevo/frames/floatframe.h"
#include "trevo/frames/mainwin.h"
#include "trevo/frames/mdichild.h"
#include "trevo/frames/sidebar.h"
#include "trevo/layouts/layouts.h"
#include "trevo/layouts/minitile.h"
#include "trevo/views/appcontext.h"
#include "trevo/views/dvmwindow.h"
#include "trevo/views/extensionview.h"
#include "trevo/views/hostedview.h"
#include "trevo/views/viewfactory.h"
#include "utility/text/resstring.h"

namespace Trevo {

namespace {

// The document's questions to its macro controller.
class ControllerLink final : public MacroControllerFace {
 public:
  // The Macro menu lists the macros of the document made or opened last, until another
  // document becomes the active one.
  explicit ControllerLink(CComPtr<MacroController> controller)
      : m_controller(std::move(controller)) {
    // The controller must not be null, since the constructor and the destructor both use it;
    // MakeMacroController checks this before it builds a link.
    ShowMacroMenu(m_controller->Library());
  }
  // The body runs before the member is released, so the controller can still be asked for its
  // library while the menu drops it.
  ~ControllerLink() override { ForgetMacroMenu(m_controller->Library()); }
  bool IsRecording() override { return m_controller->IsRecording(); }
  void StopRecording() override { m_controller->StopRecording(); }
  void ClearCommands() override { m_controller->ClearCommands(); }
  // No reference is added for the caller. The link's own reference is what it can count on, so a
  // caller that keeps the pointer longer than the link needs its own.
  IUnknown *Object() override { return static_cast<IVEKCommandHandler *>(m_controller.p); }

 private:
  CComPtr<MacroController> m_controller;
};

}  // namespace

HRESULT ProgramHost::MakeSetNumDisplayChannels(DocDataInfo &data, LONG count,
                                                    IAction **action) {
  // The output is cleared before anything can fail, so an exception while the action is made
  // leaves the caller with null and not an old pointer.
  if (!action) return E_POINTER;
  *action = nullptr;
  // The reference added in here is for the caller, who has to release the action.
  return qv::ComBoundary([&] {
    *action = new SetNumDisplayChannels(data.AutoInterface(), count);
    (*action)->AddRef();
    return S_OK;
  });
}

std::unique_ptr<MacroControllerFace> ProgramHost::MakeMacroController(
    DTrevoDocument &document) {
  // Gives null when the document has no data object, when that has no settings document, or when
  // the controller cannot be created. The controller is handed the address of the macros inside
  // the settings, not a separate list, so those settings have to stay in place while it works with
  // them.
  SettingsDocument *settings = document.DataInfo() ? document.DataInfo()->SettingsDoc() : nullptr;
  if (!settings) return nullptr;
  CComPtr<MacroController> controller = MacroController::Create(
      document.AsHandler(), 0, &settings->Rep().macros, MacroRecorder::Instance());
  if (!controller) return nullptr;
  return std::make_unique<ControllerLink>(std::move(controller));
}

void ProgramHost::SetMacroStatus(DWORD state) {
  if (IVEKApplication *app = VEK::GetApplication()) app->SetMacroStatus(state);
}

void ProgramHost::MacrosChanged(DocDataInfo &data) {
  SettingsDocument *settings = data.SettingsDoc();
  // The menu is given the address of the library inside the document's settings, or null when the
  // document has no settings.
  ShowMacroMenu(settings ? &settings->Rep().macros : nullptr);
}

void ProgramHost::MacrosOfActiveDocument(DocDataInfo &data) {
  SettingsDocument *settings = data.SettingsDoc();
  FollowMacroMenu(settings ? &settings->Rep().macros : nullptr);
}

bool ProgramHost::HasMainClientWindow() {
  IVEKApplication *app = VEK::GetApplication();
  HWND client = nullptr;
  // A successful call that yields a null handle still counts as having no client window.
  return app && SUCCEEDED(app->GetMainClientWindow(&client)) && client;
}

bool ProgramHost::IsApplicationVisible() { return VEK::IsApplicationVisible(); }

int ProgramHost::ShowMessage(UINT textId, UINT type) {
  ZEL::String text, caption;
  ZEL::LoadResString(text, nullptr, textId, true);
  // The caption stays empty when there is no application object or it gives no product name; the
  // message is shown all the same.
  if (IVEKApplication *app = VEK::GetApplication()) {
    BSTR name = nullptr;
    if (SUCCEEDED(app->GetProductName(&name)) && name) caption = ZEL::String::FromBSTR(&name);
  }
  // With no owner window, MB_TASKMODAL is what disables the thread's other top-level windows until
  // the user answers.
  return MessageBoxW(nullptr, text.c_str(), caption.c_str(), type | MB_TASKMODAL);
}

ZEL::String ProgramHost::UserSettingsFolder() {
  ZEL::String folder;
  // An empty string stands for both no application and a failed query; text left in folder by a
  // failed call is not passed on.
  if (IVEKApplication *app = VEK::GetApplication())
    if (FAILED(app->GetUserSettingsPath(0xFFFF, folder.Out()))) return ZEL::String();
  return folder;
}

ZEL::String ProgramHost::ProgramFolder() { return ZEL::String::FromUtf8(qv::ProgramFolder()); }

void ProgramHost::AddKnownUnits() {
  ITrevoApplication *app = VEK::GetTrevoApplication();
  CComPtr<IUnitLibrary> library;
  if (app && SUCCEEDED(app->GetUnitLibrary(0, &library.p)) && library)
    ZEL::UnitEntry::AddKnownUnits(library);
}

bool ProgramHost::AcceptLoadedDefaults(DWORD eventId) {
  // Observers get this structure through an untyped pointer, so the order and types of its fields
  // are a contract with them.
  struct Args {
    DWORD reserved;
    DWORD *accept;
  };
  // Starts at yes: with no application, no subject or no observer that objects, the defaults are
  // accepted. An observer refuses by writing 0 through the pointer, and other values mean yes. The
  // pointer is to this local variable, so it is valid only until Notify returns.
  DWORD accept = 1;
  if (IVEKApplication *app = VEK::GetApplication()) {
    CComPtr<ISubject> subject;
    if (SUCCEEDED(app->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p))) &&
        subject) {
      Args args{0, &accept};
      subject->Notify(eventId, &args);
    }
  }
  return accept != 0;
}

ISubject *ProgramHost::SettingsNotifier(DocDataInfo &data) {
  SettingsDocument *settings = data.SettingsDoc();
  return settings ? settings->Subject() : nullptr;
}

CComPtr<IMessage> ProgramHost::SettingMessage(DocDataInfo &data, DWORD id) {
  SettingsDocument *settings = data.SettingsDoc();
  IKeyFactory *keys = VEK::GetKeyFactory();
  // The id becomes a key, the registrar finds the object under that key, and the object is asked
  // for its message interface. A failure at any of these steps ends in a null result, so callers
  // must test it.
  if (!settings || !settings->Rep().registrar || !keys) return nullptr;
  CComPtr<ISettingsRegistrarKey> key;
  CComPtr<IUnknown> object;
  CComPtr<IMessage> message;
  if (SUCCEEDED(keys->CreateKey(id, 0, &key.p)) && key &&
      SUCCEEDED(settings->Rep().registrar->Lookup(key, &object.p)) && object)
    object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
  return message;
}

TrevoExtensionView *ProgramHost::CreateView(DWORD flags, const ViewClassRef &found,
                                                 DWORD viewClass, DTrevoDocument &document,
                                                 DWORD viewId) {
  return ViewFactory::CreateView(flags, found.object, viewClass, document, viewId);
}

bool ProgramHost::FindViewClass(DWORD viewClass, ViewClassRef *found) {
  IViewClass *object = ViewFactory::FindViewClass(viewClass);
  DWORD value = 0;
  // The output is written only when both the class and its flags were obtained. A caller that just
  // wants to know whether the class exists may pass null for found.
  if (!object || FAILED(object->GetFlags(&value))) return false;
  if (found) *found = {object, value};
  return true;
}

ITrevoMainWindow *ProgramHost::MainWindowFace() {
  // The cast gives null when there is no main frame as well as when it is of another class, so one
  // test covers both.
  auto *frame = dynamic_cast<TrevoMDIFrame *>(TrevoAppContext::GetMainFrame());
  return frame ? frame->MainWindowFace() : nullptr;
}

ZEL::QuorvaneSideBar *ProgramHost::MakeSideBar(DWORD viewClass, DTrevoDocument &document) {
  CComPtr<IViewClass> found = ViewFactory::FindViewClass(viewClass);
  DocDataInfo *data = document.DataInfo();
  if (!found || !data) return nullptr;
  // Instance 1, first position.
  auto bar = std::make_unique<ZEL::QuorvaneSideBar>(found, data->DocumentInterface(), 1);
  // A bar that got no view is destroyed here by its unique_ptr. Otherwise release hands the bar
  // over, and the caller becomes responsible for it.
  if (!bar->View()) return nullptr;
  return bar.release();
}

// The null window filter takes messages for all windows of this thread, so their handlers run
// before this returns. Callers must expect state to change during the call.
void ProgramHost::PumpWaitingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // The quit request is left for the message loop.
    if (message.message == WM_QUIT) {
      // PM_REMOVE has already taken the quit request off the queue, so it is posted again with the
      // same exit code. Leaving the loop right after is essential: the next peek would fetch the
      // new request and the loop would never end.
      PostQuitMessage(int(message.wParam));
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// ---- The Set Selection dialog of each document

namespace {
// The owner links: a document's dialog until its window goes.
std::map<DTrevoDocument *, SetSelection::SetSelectionDialogImp *> &SetSelectionDialogs() {
  // Holds at most one dialog per document. The pointers are plain and own nothing, so an entry has
  // to go before its dialog is deleted; the released and documentGone callbacks,
  // CloseSetSelectionDialog and the failure path of ShowSetSelectionDialog each remove it.
  static std::map<DTrevoDocument *, SetSelection::SetSelectionDialogImp *> dialogs;
  return dialogs;
}
}  // namespace

void ProgramHost::ShowSetSelectionDialog(DTrevoDocument &document) {
  if (!IsApplicationVisible()) return;
  auto &dialogs = SetSelectionDialogs();
  // A second request raises the existing window without moving or resizing it. An entry whose
  // window is not there still blocks a second dialog.
  if (auto found = dialogs.find(&document); found != dialogs.end()) {
    if (HWND window = found->second->GetHandle()) ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
                                                                 SWP_NOMOVE | SWP_NOSIZE);
    return;
  }
  DocDataInfo *data = document.DataInfo();
  if (!data) return;
  SetSelection::DialogLinks links;
  links.document = data->AutoInterface();
  {
    CComPtr<IDocument> face;  // the document keeps its own face alive
    if (links.document)
      links.document->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&face.p));
    links.frameworkDocument = face;
  }
  // Locked and As seconds belong to the recording.
  if (SetSelection::Document *settings = SetSelection::DocumentOf(links.frameworkDocument)) {
    links.settings = &settings->GetSettings();
    links.settingsOwner = static_cast<ICustomDocument2 *>(settings);
  }
  // Into the data object's entry, as the document's own messages go: the recorder sees them
  // and the selection's rows take them.
  links.target = data->HandlerInterface() ? data->HandlerInterface() : document.AsHandler();
  links.parentHandler = document.AsHandler();
  links.context = &document;
  // The title is read anew at each call, so a renamed document shows its current name. The
  // captured pointer is not owned: the function may be called only while the data object lives.
  links.title = [data] {
    const ZEL::String title = data->GetTitle();
    const WCHAR *text = title;
    return std::u16string(text ? reinterpret_cast<const char16_t *>(text) : u"");
  };
  DTrevoDocument *key = &document;
  // The callbacks go into the links before the dialog exists, because its constructor takes the
  // links. They therefore share this slot, which is filled right after construction; until then it
  // holds null.
  auto made = std::make_shared<SetSelection::SetSelectionDialogImp *>(nullptr);
  auto forget = [key, made] {
    auto &all = SetSelectionDialogs();
    // The entry is erased only if it still names this very dialog. Say dialog A was closed through
    // CloseSetSelectionDialog and B was opened for the same document: a late callback from A finds
    // B in the map and leaves it alone.
    if (auto f = all.find(key); f != all.end() && f->second == *made) all.erase(f);
  };
  links.released = forget;
  // The document going: the link goes at once, the window once its queue runs.
  links.documentGone = [forget, made] {
    forget();
    // Posting returns at once, so the window is not torn down in the middle of the document's own
    // notice. The slot is tested because it is null until the constructor has returned.
    if (HWND window = *made ? (*made)->GetHandle() : nullptr)
      ::PostMessageW(window, WM_CLOSE, 0, 0);
  };
  links.applicationVisible = true;
  owl::TWindow *frame = dynamic_cast<TrevoMDIFrame *>(TrevoAppContext::GetMainFrame());
  auto *dialog = new SetSelection::SetSelectionDialogImp(frame, std::move(links));
  *made = dialog;
  // Registered before the window is created, so a callback that arrives during creation already
  // finds the entry.
  dialogs[key] = dialog;
  if (!dialog->Create()) {
    // The entry goes first, so the map never points to a deleted dialog; a released callback
    // during the delete then finds nothing to erase.
    dialogs.erase(key);
    delete dialog;
    return;
  }
  dialog->ShowWindow(SW_SHOW);
}

bool ProgramHost::IsSetSelectionDialogRunning(DTrevoDocument &document) {
  auto &dialogs = SetSelectionDialogs();
  const auto found = dialogs.find(&document);
  // An entry alone is not enough: the dialog must also be alive and have a window.
  return found != dialogs.end() && found->second->IsAlive() && found->second->GetHandle();
}

void ProgramHost::CloseSetSelectionDialog(DTrevoDocument &document) {
  auto &dialogs = SetSelectionDialogs();
  const auto found = dialogs.find(&document);
  if (found == dialogs.end()) return;
  SetSelection::SetSelectionDialogImp *dialog = found->second;
  // The dialog pointer was copied out because erasing ends the iterator. Erasing before the
  // shutdown means that a released callback run by it finds no entry, and that the map no longer
  // offers a dialog that is closing.
  dialogs.erase(found);
  // The dialog is told to let the document go before its window is shut down, so keep these two
  // calls in this order.
  dialog->LetDocumentGo();
  dialog->ShutDownWindow();
}

// ---- The digital readouts of each document

void ProgramHost::OpenCloseDvmWindow(DTrevoDocument &document, DWORD windowId,
                                          DWORD instance, bool open) {
  // Closing comes before the checks because it needs neither a data object nor a visible
  // application; a document that is going away can still have its readouts closed.
  if (!open) return Dvm::Close(&document, windowId, instance);
  DocDataInfo *data = document.DataInfo();
  if (!data || !IsApplicationVisible()) return;
  owl::TWindow *frame = dynamic_cast<TrevoMDIFrame *>(TrevoAppContext::GetMainFrame());
  // The main frame may be missing, in which case the readout is given a null window handle.
  Dvm::Toggle(&document, data->AutoInterface(), windowId, instance,
              frame ? frame->GetHandle() : nullptr);
}

// Names no window id or instance, unlike the call in OpenCloseDvmWindow, which closes one
// particular readout.
void ProgramHost::CloseDvmWindows(DTrevoDocument &document) { Dvm::Close(&document); }


// The document's layout messages reach the application's manager.
namespace {
// Looked up at each call and not kept, so the layout functions below do nothing while there is no
// application or no manager.
Layout::LayoutManager *Manager() {
  TrevoApp *app = TrevoApp::TheApp();
  return app ? app->Layouts() : nullptr;
}
}  // namespace

// Deleting and saving take a command id, while RestoreLayout and EditLayout take a layout number.
// Each value is passed on unconverted, so the caller must supply the right kind.
void ProgramHost::DeleteLayout(DWORD commandId) {
  if (Layout::LayoutManager *m = Manager()) m->DeleteLayout(commandId);
}
void ProgramHost::SaveLayout(DWORD commandId) {
  if (Layout::LayoutManager *m = Manager()) m->SaveLayout(commandId);
}
void ProgramHost::RestoreLayout(DWORD number) {
  if (Layout::LayoutManager *m = Manager()) m->DoRestoreLayout(number);
}
void ProgramHost::AddLayout(const ZEL::String &tooltip, const ZEL::String &label,
                                 DWORD options) {
  if (Layout::LayoutManager *m = Manager()) m->AddLayout(tooltip, label, options);
}
void ProgramHost::EditLayout(DWORD number, const ZEL::String &tooltip,
                                  const ZEL::String &label, DWORD options) {
  if (Layout::LayoutManager *m = Manager()) m->EditLayout(number, tooltip, label, options);
}
void ProgramHost::StartSmartTile() {
  if (TrevoApp *app = TrevoApp::TheApp()) app->StartSmartTile();
}
void ProgramHost::TileMiniWindows() {
  if (TrevoApp *app = TrevoApp::TheApp()) app->TileMiniWindows();
}
void ProgramHost::CloseMiniWindows(DTrevoDocument &document, DWORD windowId) {
  TrevoApp *app = TrevoApp::TheApp();
  // Without an application or a client window there is nothing to close.
  if (owl::TMDIClient *client = app ? app->MDIClient() : nullptr)
    Layout::CloseMiniWindowsOfType(*client, &document, windowId);
}

MacroPlayerFace *ProgramHost::MacroPlayer() { return ProgramMacroPlayer(); }

void ProgramHost::RevertDefaultSettings() {
  // Does nothing when the registered class is not a DocumentClass, and the caller is not told;
  // SetDefaultSettingsFrom and LoadSettingsFromStorage report E_FAIL in the same case.
  if (auto *docClass = dynamic_cast<DocumentClass *>(TrevoDocumentClass::GetInstance()))
    docClass->ResetDefaultSettings();
}

void ProgramHost::DockFloatingViews(DTrevoDocument &document) {
  // The document's frames are collected first and docked together afterwards, so no docking
  // happens while the list of floating frames is being walked.
  std::vector<docking::FloatingFrame *> frames;
  for (docking::FloatingFrame *frame : docking::FloatingViewFrames())
    if (frame->GetViewDocument() == &document) frames.push_back(frame);
  TrevoAppMainFrameWindow *main = TrevoAppContext::GetMainFrame();
  auto *target = dynamic_cast<docking::AbstractDockTarget *>(main);
  // Casting a null main window gives a null target, so this test also protects the uses of main
  // below.
  if (!target || frames.empty()) return;
  docking::DockFloatingFrames(*target, main->GetWindow(), main->GetClientWindowHandle(), frames);
}

void ProgramHost::ShowDocumentFrames(owl::TDocument &document, int command) {
  const auto show = [command](HWND frame, HostedView *view) {
    // Hiding applies to each frame, but another command passes over a view marked as hidden, so
    // showing a document again does not bring up views that were hidden on their own. A frame
    // without a view follows the command either way.
    if (frame && (command == SW_HIDE || !view || !view->IsHidden())) ::ShowWindow(frame, command);
  };
  // Both kinds of frame are visited, the MDI children and then the floating ones, because a
  // document's views can be spread over the two.
  for (TrevoMDIChild *child = TrevoMDIChild::FirstChild(); child; child = child->NextChild())
    if (child->GetDocument() == &document) show(child->GetHandle(), child->View());
  for (docking::FloatingFrame *frame : docking::FloatingViewFrames())
    if (frame->GetDocument() == &document) show(frame->GetHandle(), frame->View());
}

MessageHandler *ProgramHost::DocumentsRoot() { return DocumentsRootHandler(); }

void ProgramHost::AnnounceDocumentRemoval(DTrevoDocument &document) {
  // A document whose manager is null or of another class is passed over without any announcement.
  if (auto *manager = dynamic_cast<TrevoDocMan *>(document.GetDocManagerPtr()))
    manager->AnnounceRemoval(document);
}

HRESULT ProgramHost::SetDefaultSettingsFrom(SettingsDocument &settings) {
  auto *docClass = dynamic_cast<DocumentClass *>(TrevoDocumentClass::GetInstance());
  return docClass ? docClass->SetDefaultSettingsFrom(settings) : E_FAIL;
}

owl::TDocManager *ProgramHost::ProgramDocManager(IDocManager *manager) {
  // Gives null for a manager that is not the program's own kind, so callers must test the result.
  return dynamic_cast<TrevoDocMan *>(manager);
}

HRESULT ProgramHost::CloseDocument(IDocManager *manager, DTrevoDocument &document) {
  // Works on the manager the caller passes in, not on the one the document names, as
  // NameNewDocument does. A manager of another class gives E_FAIL and the document stays open.
  auto *own = dynamic_cast<TrevoDocMan *>(manager);
  return own ? own->DoFileCloseHR(&document) : E_FAIL;
}

void ProgramHost::NameNewDocument(DTrevoDocument &document) {
  if (auto *manager = dynamic_cast<TrevoDocMan *>(document.GetDocManagerPtr()))
    manager->NameNewDocument(document);
}

// The leading :: is needed: without it the name would find this member function, which would then
// call itself without end.
owl::TDocTemplate &ProgramHost::RecordingTemplate() { return ::RecordingTemplate(); }

std::vector<IDocFileDescr *> ProgramHost::FileDescriptors() {
  InterfaceArray<IDocFileDescr> &list = RegisteredDocumentTypes().fileDescriptors;
  // The result is a vector of plain pointers and holds no references, so it should be used only
  // while the registered list keeps the descriptors.
  std::vector<IDocFileDescr *> descriptors;
  for (ULONG i = 0; i < list.GetCount(); ++i) descriptors.push_back(list.GetAt(i));
  return descriptors;
}

HRESULT ProgramHost::LoadSettingsFromStorage(IStorage *root,
                                             std::shared_ptr<SettingsDocument> *loaded) {
  auto *docClass = dynamic_cast<DocumentClass *>(TrevoDocumentClass::GetInstance());
  return docClass ? docClass->LoadSettingsFromStorage(root, loaded) : E_FAIL;
}

Host::ComponentClasses ProgramHost::DocumentComponentClasses() {
  DocumentTypes &types = RegisteredDocumentTypes();
  ComponentClasses classes;
  // Only the first registered device class is used, and with none registered the field keeps its
  // default. The add-on classes are all taken over, in the order of registration.
  if (types.deviceClasses.GetCount() > 0) classes.device = types.deviceClasses[0];
  for (ULONG i = 0; i < types.addOnClasses.GetCount(); ++i)
    classes.addOns.push_back(types.addOnClasses[i]);
  return classes;
}

}  // namespace Trevo
