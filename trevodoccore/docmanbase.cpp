/*
 * Builds and tears down the manager's shared state and answers the framework's and the core
 * document's questions from it. The getters only read members that other calls have set: the
 * pending request and the active document come from their setters, the recovery buffer from
 * SelectRecoveryBuffer. Interface pointers go out with a reference that the caller must release.
 * Teardown order matters, because the purge still needs the open master.
 */
#include "trevodoccore/docmanbase.h"

#include "framework/application.h"
#include "storage/persistheap.h"

namespace Trevo {

// clang-format off
VEK_BEGIN_EVENT_TABLE(DocManBase, VEKEventHandlerT<1>)
VEK_END_EVENT_TABLE(DocManBase, VEKEventHandlerT<1>)
// clang-format on

DocManBase::DocManBase(IVEKApplication *app, bool withHeap) : application_(app) {
  if (withHeap) heap_ = std::make_unique<ZELUtil::PersistentHeap>();
  // The manager's commands (File, Open, Close, ...) apply in every context: the group gives
  // them no owner, which no context description would list.
  VEK::CreateCommandGroup(&commandGroup_.p, &GUID_VEKSpace00668B09,
                          static_cast<IVEKCommandHandler *>(this), nullptr);
}

DocManBase::~DocManBase() {
  // Must come first: the purge archives the master only while master_ is still set, and the next
  // line lets it go.
  PurgeDiskBuffers();
  master_.Release();
  recoveryBuffer_.Release();
  heap_.reset();
  // The group was given this object as its command handler and may outlive the release below if
  // others hold it, so it is emptied first.
  if (commandGroup_) commandGroup_->RemoveAllCommands();
  commandGroup_.Release();
  RemoveAllHandlers();
}

STDMETHODIMP DocManBase::QueryInterface(REFIID iid, void **out) {
  // IAboutInfo is not in the list, so it is reached only through a C++ pointer.
  return qv::QueryInterfaceList<IDocManager, IVEKCommandHandler, ISubject, IObserver,
                                ITrevoDocManager>(this, iid, out);
}

STDMETHODIMP_(ULONG) DocManBase::AddRef() { return refs_.AddRef(); }

STDMETHODIMP_(ULONG) DocManBase::Release() { return refs_.Release(this); }

STDMETHODIMP DocManBase::GetApplication(IVEKApplication **application) {
  if (!application) return S_OK;
  *application = application_;
  if (*application) (*application)->AddRef();
  return S_OK;
}

STDMETHODIMP DocManBase::GetActiveDocument(IDocument **document) {
  if (!document) return E_POINTER;
  *document = activeDocument_;
  if (*document) (*document)->AddRef();
  return S_OK;
}

STDMETHODIMP DocManBase::SetActiveDocument(IDocument *document) {
  // Whoever destroys the active document must first set another or null, since GetActiveDocument
  // calls AddRef on this pointer.
  activeDocument_ = document;
  return S_OK;
}

STDMETHODIMP DocManBase::IsShuttingDown(VARIANT_BOOL *shuttingDown) {
  const bool down = closingNormally_ != 0 || terminating_ != 0;
  if (shuttingDown) *shuttingDown = down ? VARIANT_TRUE : VARIANT_FALSE;
  // S_FALSE also passes SUCCEEDED, so a caller that gives no out place must compare with S_OK.
  return down ? S_OK : S_FALSE;
}

STDMETHODIMP DocManBase::GetDiskBufferSettings(DiskBufferSettings *settings) {
  if (settings) {
    settings->mostFreeDrive = ZEL::String();
    settings->chosenDrive = ZEL::String();
    settings->regularUpdate = true;
  }
  return 0;
}

STDMETHODIMP DocManBase::GetPendingDocRequest(DWORD *mode, IZELString **settingsPath) {
  if (!mode || !settingsPath) return E_INVALIDARG;
  *mode = pendingMode_;
  // Reading does not use up the request; it is given again until ClearPendingDocRequest or a new
  // request.
  pendingSettingsPath_.GetInterface(settingsPath);
  return S_OK;
}

STDMETHODIMP DocManBase::GetRecoveryDiskBuffer(IStorage **storage, IZELString **path,
                                               IZELString **element) {
  if (!storage || !path) return E_INVALIDARG;
  *storage = recoveryBuffer_;
  if (*storage) (*storage)->AddRef();
  recoveryBufferPath_.GetInterface(path);
  if (element) recoveryStreamName_.GetInterface(element);
  return *storage ? S_OK : S_FALSE;
}

void DocManBase::ClearPendingDocRequest() {
  // Kind 0 stands for the default settings, so a document made after this gets those.
  pendingMode_ = 0;
  pendingSettingsPath_ = ZEL::String();
}

void DocManBase::AddToCommandGroup(IVEKCommand *command) {
  if (!commandGroup_ || !command) return;
  commandGroup_->AddCommand(command);
  DWORD shortcut = 0;
  // The flag is only ever raised; a failed query or a shortcut of 0 leaves it as it was, though
  // the command is already in the group.
  if (SUCCEEDED(command->GetShortcut(&shortcut)) && shortcut != 0) groupHasShortcuts_ = true;
}

}  // namespace Trevo
