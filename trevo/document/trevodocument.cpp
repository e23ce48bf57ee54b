/*
 * Joins the OWL document to the data object that holds the recording and its settings: opening,
 * closing, committing and reverting are passed on to that object. CreateDataObject has to run
 * before Open, and a successful Open replays the file's settings as messages to the document
 * itself. Messages reach the handlers through the event table at the end. A typical display setter
 * stores its value, marks the settings modified and notifies the views. While mInitialising is
 * set, the replay does not count as a change and the document refuses to close.
 */
#include "trevo/document/trevodocument.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/datapad/datapadview.h"
#include "analysis/selection/setselectiondialog.h"
#include "dialogs/channels/chnsettings.h"
#include "framework/application.h"
#include "framework/classobject.h"
#include "framework/messagerecord.h"
#include "framework/messaging/messages.h"
#include "framework/views/placement.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/objbase.h"
#include "platform/kernel/file.h"
#include "platform/kernel/systime.h"
#include "platform/owl/docview/docmanag.h"
#include "platform/vek/vek_ids.h"
#include "platform/win/geometry.h"
#include "platform/win/window.h"
#include "trevo/automation/automation.h"
#include "trevo/document/documentids.h"
#include "trevo/document/mainwindowface.h"
#include "trevo/views/extensionview.h"
#include "utility/diagnostics/trace.h"

namespace {

// Event ids the document fires or hears.
constexpr DWORD kEventCanClose = 0x8005000A;
// What CanClose tells the settings.
constexpr DWORD kSettingsCloseNotice = 0x80000000;
// Sent through the application's subject with the document's interface as argument, once the base
// class has agreed to the close.
constexpr DWORD kEventCloseAgreed = 0x80000004;
constexpr UINT kStringEraseQuestion = 32513;
constexpr LONG kMaxChannels = 64;

// The event table takes this function itself as the row's id, not its result.
DWORD ChannelCountEventId() { return VEKDynamicIdFast<GUID_VEKDeviceSpace, 14>(); }

// Leaves before taking the lock when the group is off, so a disabled trace costs little more than
// building the text.
void Trace(const WCHAR *groupName, const std::string &text) {
  static utl::trace::TraceGroup app(u"TrevoApp", false);
  utl::trace::TraceGroup &group = app;
  (void)groupName;
  if (!group.Enabled()) return;
  // The stream belongs to the group and is shared by its users; the lock covers emptying, filling
  // and writing as one step, so that two messages cannot mix.
  std::lock_guard<std::mutex> lock(group.MessageLock());
  group.Stream().str({});
  // The explicit zero byte terminates the text inside the stream's buffer.
  group.Stream() << text << '\0';
  group.Write(utl::trace::kLevelInfo, __FILE__, __func__, __LINE__);
}

// Brings a channel count into 1 to 64: 0 becomes 1 and 200 becomes 64. A message's 0xFFFFFFFF
// arrives as -1 after the cast to LONG and also becomes 1.
LONG Clamp(LONG count) { return count < 1 ? 1 : count > kMaxChannels ? kMaxChannels : count; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction

DTrevoDocument::DTrevoDocument(owl::TDocument *parent)
    : DocumentMessageHandler(parent), mCreateTick(GetTickCount()) {}

// Takes the document apart while mDataInfo still exists, because Fire and the host's clean-up may
// need it. Listeners and outside clients are cut off first, then the data object is closed, and
// its reference is dropped last.
DTrevoDocument::~DTrevoDocument() {
  Trace(u"TrevoApp", "DTrevoDocument::~DTrevoDocument - enter");
  // Deleted with its last view, it has not been announced as gone yet.
  if (mAnnounced == Announced::Made) Trevo::Host::Get().AnnounceDocumentRemoval(*this);
  // Views deleted by the base go after the handler they send to.
  for (owl::TView *view : GetViews())
    if (auto *own = dynamic_cast<TrevoView *>(view)) own->LeaveDocument();
  // The file moniker's registration holds a strong reference to the automation object, so the
  // table would keep that object alive if it were not revoked here.
  RevokeRunningObject();
  if (mDataInfo) Fire(VEKIds::FrameworkDocumentEvent8);
  Trevo::Host::Get().CloseSetSelectionDialog(*this);
  Trevo::Host::Get().CloseDvmWindows(*this);
  // Outside clients may hold the automation object longer than the document lives. Unbinding
  // removes its way back to this document, and the disconnect below ends the remote connections.
  if (mAutomation) mAutomation->BindDocument(nullptr);
  CoDisconnectObject(static_cast<ZEL::IZELTrevoDocument *>(mAutomation.p), 0);
  // The document is a child of the root only if AddHandler succeeded in CreateDataObject, so the
  // parent is compared before it is removed.
  if (MessageHandler *root = Trevo::Host::Get().DocumentsRoot(); root && GetParent() == root->AsHandler())
    root->RemoveHandler(AsHandler());
  if (mDataInfo) {
    // Other holders may keep the data object alive after the Release below, so it is closed and
    // made to forget this document explicitly.
    mDataInfo->CloseDocument();
    mDataInfo->ForgetDocument();
  }
  Trace(u"TrevoApp", "DTrevoDocument::~DTrevoDocument - exit");
  mMacroController.reset();
  mCompositeMoniker.Release();
  mFileMoniker.Release();
  mAutomation.Release();
  if (mDataInfo) mDataInfo->Release();
  mDataInfo = nullptr;
}

// ---------------------------------------------------------------------------------------
// TDocument overrides

bool DTrevoDocument::InitDoc() {
  // A document that is already open keeps its data object; otherwise a fresh one replaces whatever
  // was there.
  if (!IsOpen()) CreateDataObject();
  return true;
}

// Replaces the data object and connects it to the user interface and the message tree. The old
// object is told to forget the document before its release, since someone else may still hold it.
void DTrevoDocument::CreateDataObject() {
  if (mDataInfo) {
    mDataInfo->ForgetDocument();
    mDataInfo->Release();
  }
  mDataInfo = new DocDataInfo(this, VEK::GetApplication());
  // This is the document's own reference. It is balanced by the Release above on replacement or by
  // the one in the destructor.
  mDataInfo->AddRef();
  // The user interface sends to the document's message target, the data object's entry: the
  // macro recorder and the settings store see its messages, and the data object's own rows
  // (Save As and the file dialogs, the Add Comment dialog) take theirs after this document's.
  Trevo::Host::Get().InstallUserInterface(*mDataInfo, mDataInfo->HandlerInterface());
  // A child of the documents' root; what the document sends still enters at itself, so
  // that it never reaches another document first.
  MessageHandler *root = Trevo::Host::Get().DocumentsRoot();
  // The parent test keeps a second call from adding the document to the root twice. The target is
  // set after AddHandler has succeeded, as it corrects the route for a document that now has a
  // parent.
  if (root && GetParent() != root->AsHandler() && SUCCEEDED(root->AddHandler(AsHandler())))
    SetTarget(AsHandler(), false);
}

// The data object keeps a path of its own (its storage path): it takes this one here once it
// exists, and as the argument of its open. It runs ahead of this one while a Save As commits,
// and a settings file empties only the data object's.
bool DTrevoDocument::SetDocPath(LPCWSTR path) {
  // Setting the path it already has returns at once, without reaching the base class or the data
  // object. A null path does not match here and is passed on.
  const LPCWSTR current = GetDocPath();
  if (path && current && std::u16string_view(path) == std::u16string_view(current)) return true;
  const bool answer = owl::TDocument::SetDocPath(path);
  if (mDataInfo) {
    ZEL::String now;
    // The data object's path is compared separately because it can already hold the new value. A
    // null path is compared and stored there as an empty string.
    mDataInfo->GetDocPath(now);
    const ZEL::String wanted(path ? path : u"");
    if (now.ToStdWString() != wanted.ToStdWString())
      mDataInfo->ZEL::StorageDocBase::SetDocPath(wanted);
  }
  return answer;
}

// Opens through the data object, with the document's own path when none is given. The views hear
// of the opening before the settings are replayed, so they are told first and then receive the
// individual settings. A failed open notifies nobody.
bool DTrevoDocument::Open(int mode, LPCWSTR path) {
  if (!mDataInfo) return false;
  const WCHAR *where = path ? path : GetDocPath();
  const bool ok = mDataInfo->Open(DWORD(mode), where);
  if (ok) {
    Trace(u"TrevoApp", "DTrevoDocument::Open " + ZEL::String(where ? where : u"").ToUtf8());
    NotifyViews(kNotifyOpened, owl::TParam2(mDataInfo->OpenWord()));
    // The file's settings replayed, its saved views or else the default one opened.
    SendInitialSettings();
  }
  return ok;
}

// The data object closes first and may refuse. The base class is closed only after that succeeded,
// so a refused close leaves both sides open. The base class's own answer is not passed on.
bool DTrevoDocument::Close() {
  Trace(u"TrevoApp", "DTrevoDocument::Close");
  if (!mDataInfo) return owl::TDocument::Close();
  const bool ok = mDataInfo->Close();
  if (ok) owl::TDocument::Close();
  return ok;
}

bool DTrevoDocument::Commit(bool force) { return mDataInfo && mDataInfo->Commit(force); }

// Answers true even when the user kept the changed data, so the result does not tell whether
// anything was reverted. When clear is set, the views get no revert notice from here.
bool DTrevoDocument::Revert(bool clear) {
  if (!mDataInfo) return true;
  // False: the user kept the changed data; it stays as it is and modified.
  if (!mDataInfo->Revert(clear)) return true;
  if (!clear) NotifyViews(kNotifyRevert, 0);
  // Comes after the notice, so changes that views make while they handle it do not leave the
  // document modified.
  mDataInfo->SetDirty(false);
  return true;
}

// The flag starts as VARIANT_FALSE, so a query that fails counts as not modified, just like a
// document without a data object.
bool DTrevoDocument::IsDirty() {
  if (!mDataInfo) return false;
  VARIANT_BOOL modified = VARIANT_FALSE;
  mDataInfo->IsModified(&modified);
  return modified != VARIANT_FALSE;
}

void DTrevoDocument::SetTitle(LPCWSTR title) {
  // The old title is copied first because the base class is about to replace the text that
  // GetTitle points to.
  const ZEL::String old(GetTitle());
  // The event that follows carries the old title as a pointer into a temporary string, valid until
  // Fire returns; a listener that needs it longer must copy it. This document listens to the same
  // event id and then updates its running object entry.
  owl::TDocument::SetTitle(title);
  if (mDataInfo)
    Fire(VEKIds::FrameworkDocumentEvent0,
         {ULONG_PTR(mDataInfo->DocumentInterface()), ULONG_PTR(old.ToStdWString().c_str())});
}

// Asks everyone who can object, in order: child documents, the user if a macro is being recorded,
// and last the base class. A refusal returns before mCloseGranted is set, so the next attempt asks
// again from the start.
bool DTrevoDocument::CanClose() {
  Trace(u"TrevoApp", "DTrevoDocument::CanClose");
  // Windows and settings are still being built during the replay, so a close arriving then is
  // refused.
  if (mInitialising) return false;
  if (mDataInfo) {
    Fire(kEventCanClose);
    CComPtr<IEnumDocuments> children;
    if (SUCCEEDED(mDataInfo->DocumentInterface()->EnumDocuments(&children.p)) && children) {
      CComPtr<IDocument> child;
      ULONG got = 0;
      while (children->Next(1, &child.p, &got) == S_OK && got == 1) {
        CComPtr<ICustomDocument> custom;
        VARIANT_BOOL yes = VARIANT_TRUE;
        // A child can veto only if it offers ICustomDocument and its QueryYes succeeds with
        // VARIANT_FALSE. A child without the interface, or one whose query fails, counts as
        // agreeing.
        if (SUCCEEDED(
                child->QueryInterface(IID_ICustomDocument, reinterpret_cast<void **>(&custom.p))) &&
            custom && SUCCEEDED(custom->QueryYes(&yes)) && yes == VARIANT_FALSE) {
          Trace(u"TrevoApp",
                "DTrevoDocument::CanClose returning: false, because a child document CanClose "
                "returned false");
          return false;
        }
        // Next writes straight into the raw pointer, so the previous child has to be released
        // first or its reference would leak.
        child.Release();
      }
    }
  }
  Trevo::Host::Get().StopMacroPlayback();
  if (mDataInfo)
    if (Trevo::SettingsDocument *settings = mDataInfo->SettingsDoc())
      settings->Notice(kSettingsCloseNotice);
  // Any answer but Yes stops the close and leaves the recording running. With Yes the recording
  // ends here, even if the base class refuses afterwards.
  if (mMacroController && mMacroController->IsRecording()) {
    const int answer = VEK::AppMessageBox(
        nullptr,
        u"A Macro is currently being recorded in this document, would you like to close anyway?",
        u"Quorvane", MB_YESNO, 18592);
    if (answer != IDYES) return false;
    mMacroController->StopRecording();
    Trevo::Host::Get().SetMacroStatus(0);
  }
  if (!mCloseGranted) {
    // Set before the base class is asked, so that a CanClose call made from within that question
    // returns granted instead of asking the user twice. The real answer then overwrites it.
    mCloseGranted = 1;
    mCloseGranted = owl::TDocument::CanClose() ? 1 : 0;
    // Runs only in the call that obtained the agreement. While the grant stays set, later calls
    // skip both the question and this notice.
    if (mCloseGranted && mDataInfo) {
      if (IVEKApplication *app = VEK::GetApplication()) {
        CComPtr<ISubject> subject;
        if (SUCCEEDED(app->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p))) &&
            subject)
          subject->Notify(kEventCloseAgreed, mDataInfo->DocumentInterface());
      }
    }
  }
  Trace(u"TrevoApp",
        std::string("DTrevoDocument::CanClose returning: ") + (mCloseGranted ? "1" : "0"));
  return mCloseGranted != 0;
}

// The view is detached in either case; mCloseWithLastView decides only whether the caller learns
// the base class's answer. With it off the caller gets false, so the answer cannot be read as a
// failed detach.
bool DTrevoDocument::DetachView(owl::TView &view) {
  const bool answer = owl::TDocument::DetachView(view);
  return mCloseWithLastView ? answer : false;
}

// The question appears only for modified data, and any answer but Yes leaves the data as it is.
// The views get the revert notice with 1, where Revert sends 0, which lets them tell erasing from
// reverting.
bool DTrevoDocument::ClearData() {
  if (!mDataInfo) return false;
  if (IsDirty() && PostError(kStringEraseQuestion, MB_YESNO) != IDYES) return false;
  mDataInfo->EraseAllData();
  NotifyViews(kNotifyRevert, 1);
  return true;
}

// ---------------------------------------------------------------------------------------
// Helpers

void DTrevoDocument::Fire(DWORD id, std::vector<ULONG_PTR> args) {
  // Without a data object there is nobody to deliver the event, and it is dropped. Callers that
  // build arguments from mDataInfo must still test it first.
  if (mDataInfo) mDataInfo->Fire(id, std::move(args));
}

// Falls back to the null controller, because the handlers below call through the result without
// testing it.
ISamplingController *DTrevoDocument::Controller() const {
  ISamplingController *controller = mDataInfo ? mDataInfo->SamplingController() : nullptr;
  return controller ? controller : TrevoDocCore::NullSamplingController();
}

// Null without a data object, so each setter tests the result before writing. The pointer leads
// into the data object and ends with it.
TrevoDisplayInfo *DTrevoDocument::Display() const {
  return mDataInfo ? &mDataInfo->Display() : nullptr;
}

// Has no effect during the initial replay: values that come from the file are not changes the user
// would have to save.
void DTrevoDocument::MarkSettingsModified() {
  if (!mInitialising && mDataInfo) mDataInfo->SetSettingsModified(true);
}

// The views are told directly and get the display settings themselves; other listeners hear of it
// through the event. The new values must be stored before this is called.
void DTrevoDocument::DisplayChanged() {
  NotifyViews(kNotifyDisplaySettings, owl::TParam2(Display()));
  Fire(VEKIds::Document_8(), {0});
}

// ---------------------------------------------------------------------------------------
// Handlers of this document's own rows

int DTrevoDocument::RelayChannelNotification(ISubject *, void *args) {
  // The views refresh before the relayed event goes out. A notification without arguments is
  // relayed as channel 0.
  NotifyViews(kNotifyDisplaySettings, owl::TParam2(Display()));
  Fire(VEKIds::Document_7(), {args ? ULONG_PTR(*static_cast<const DWORD *>(args)) : 0});
  return 1;
}

int DTrevoDocument::RelayPairNotification(ISubject *, void *args) {
  const DWORD *pair = static_cast<const DWORD *>(args);
  Fire(VEKIds::Document_5(), {pair ? pair[0] : 0, pair ? pair[1] : 0});
  return 1;
}

int DTrevoDocument::OnUndo() {
  // Undo is left out while the controller reports that it is not idle, so the data cannot be
  // rolled back under a running recording. The message still counts as handled.
  if (mDataInfo && Controller()->IsIdle(0, 0) != 0) mDataInfo->Undo();
  return 1;
}

int DTrevoDocument::OnRedo() {
  if (mDataInfo && Controller()->IsIdle(0, 0) != 0) mDataInfo->Redo();
  return 1;
}

int DTrevoDocument::OnEraseData() {
  // Returns 0 when the user refuses. A true result from ClearData also proves that mDataInfo
  // exists, which is why the next line does not test it.
  if (!ClearData()) return 0;
  mDataInfo->Clear(VARIANT_TRUE);
  return 1;
}

int DTrevoDocument::OnSave(IMessage *message) {
  // File > Save sends the id alone; a script may give the two values.
  DWORD values[2] = {0, 0};
  // The 32-bit values before the first of another type.
  const Trevo::RecordReader in(message);
  // The second value is read only when the first is there. A value that the message does not carry
  // stays 0.
  if (in.U32(0, &values[0])) in.U32(1, &values[1]);
  if (mDataInfo) mDataInfo->SaveInPlace(0x80000000, values[0], values[1]);
  return 1;
}

int DTrevoDocument::OnSetChannelText(IMessage *message) {
  // Argument 0 is the channel and argument 1 its text. A message that does not start with a number
  // is accepted but changes nothing.
  const Trevo::RecordReader in(message);
  DWORD channel = 0;
  if (mDataInfo && in.U32(0, &channel))
    mDataInfo->SetChannelName(LONG(channel), in.Text(1), ZEL::String());
  return 1;
}

// The count is clamped before it goes into an action, so a script asking for 200 channels gets 64.
// The data object executes the action, unlike in OnChannelCountEvent, which runs it directly.
int DTrevoDocument::OnSetNumDisplayChannels(IMessage *message) {
  DWORD count = 0;
  if (!mDataInfo || !Trevo::ReadLeadingWord(message, &count)) return 1;
  MarkSettingsModified();
  CComPtr<IAction> action;
  if (SUCCEEDED(Trevo::Host::Get().MakeSetNumDisplayChannels(*mDataInfo, Clamp(LONG(count)),
                                                                         &action.p)) &&
      action)
    mDataInfo->Execute(action);
  return 1;
}

int DTrevoDocument::OnAddChannel() {
  if (mDataInfo) mDataInfo->SetNumDisplayChannels(mDataInfo->NumDisplayChannels() + 1);
  return 1;
}

// Follows a channel count reported from elsewhere. A count of zero or less, or one that already
// applies, changes nothing; the refresh at the end still runs for a positive count that already
// applies.
int DTrevoDocument::OnChannelCountEvent(ISubject *, void *args) {
  if (!mDataInfo || !args) return 0;
  const LONG count = *static_cast<const LONG *>(args);
  if (count > 0 && count != mDataInfo->NumDisplayChannels()) {
    CComPtr<IAction> action;
    if (SUCCEEDED(Trevo::Host::Get().MakeSetNumDisplayChannels(*mDataInfo, count,
                                                                           &action.p)) &&
        action) {
      VARIANT_BOOL modified = VARIANT_FALSE;
      // Done directly and not through the data object's Execute. The call needs somewhere to put
      // its modified flag, but the flag is not used.
      action->Do(&modified);
    }
  }
  // Fires once for each channel, so a count of 3 gives 0, 1 and 2. A count of zero or below fires
  // nothing.
  for (LONG i = 0; i < count; ++i) Fire(VEKIds::Document_7(), {ULONG_PTR(i)});
  return 0;
}

int DTrevoDocument::OnControllerCommand() {
  if (mDataInfo) Controller()->DoCommand(0, 0);
  return 1;
}

int DTrevoDocument::OnDocumentNameEvent() {
  UpdateRunningObject();
  return 0;
}

// ---------------------------------------------------------------------------------------
// The running object table

void RegisterInRunningObjectTable(DWORD flags, IUnknown *object, IMoniker *moniker, DWORD *cookie) {
  // Registers the object and keeps the cookie needed to revoke it. A failed registration leaves 0
  // in the cookie, which the methods below read as not registered.
  CComPtr<IRunningObjectTable> table;
  if (FAILED(GetRunningObjectTable(0, &table.p)) || !table) return;
  DWORD fresh = 0;
  const HRESULT hr = table->Register(flags, object, moniker, &fresh);
  // Register still succeeds when the moniker is already in the table and hands out a second
  // cookie. The older entry is removed here, because its cookie is about to be overwritten.
  if (hr == MK_S_MONIKERALREADYREGISTERED && *cookie != 0) table->Revoke(*cookie);
  *cookie = SUCCEEDED(hr) ? fresh : 0;
}

// The wrapper has several interface bases, so the cast names the one through which it becomes an
// IUnknown. The caller gets no reference of its own.
IUnknown *DTrevoDocument::AutomationIdentity() const {
  return mAutomation ? static_cast<ZEL::IZELTrevoDocument *>(mAutomation.p) : nullptr;
}

ZEL::IZELQuorvaneDocFireEvents *DTrevoDocument::AutomationEvents() const { return mAutomation; }

// Takes over the given automation object or makes one when given null. It is bound to the document
// before it is registered, since a client can find it in the running object table from then on.
void DTrevoDocument::AttachAutomationObject(ZEL::DTrevoDocumentWrapper *automation) {
  mAutomation = automation ? automation : new ZEL::DTrevoDocumentWrapper();
  mAutomation->BindDocument(this);
  RegisterRunningObject(nullptr);
}

// Publishes the automation object under the document's path, or under its title when it has no
// path. displayName is the name currently registered: if it still fits, nothing is done, and with
// null the registration is renewed.
void DTrevoDocument::RegisterRunningObject(const WCHAR *displayName) {
  const WCHAR *name = GetDocPath() ? GetDocPath() : GetTitle();
  if (name && !*name) name = nullptr;
  if (displayName && name && std::u16string_view(displayName) == std::u16string_view(name)) return;
  // The old entries go before the new name is checked, so a document that has lost its name ends
  // up unregistered and not listed under the old one.
  if (mFileCookie || mCompositeCookie) RevokeRunningObject();
  if (!name || !mAutomation) return;
  mFileMoniker.Release();
  if (FAILED(CreateFileMoniker(name, &mFileMoniker.p))) return;
  CComPtr<IMoniker> item;
  // A second moniker is built from the file moniker and an item named by a single backslash, with
  // an exclamation mark as delimiter. The object can then be found under the plain file name and
  // under the composite.
  if (FAILED(CreateItemMoniker(u"!", u"\\", &item.p))) return;
  mCompositeMoniker.Release();
  mFileMoniker->ComposeWith(item, FALSE, &mCompositeMoniker.p);
  CComPtr<IUnknown> unknown;
  mAutomation->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown.p));
  // The registration by file name holds the object strongly and keeps it alive until revoked. The
  // composite one is made with flags 0 and holds it weakly.
  RegisterInRunningObjectTable(ROTFLAGS_REGISTRATIONKEEPSALIVE, unknown, mFileMoniker,
                               &mFileCookie);
  if (mCompositeMoniker)
    RegisterInRunningObjectTable(0, unknown, mCompositeMoniker, &mCompositeCookie);
  NoteRunningObjectChange(true);
}

// The cookies are set to 0 after the revoke, so calling this again does nothing. It serves both a
// change of name and the destructor.
void DTrevoDocument::RevokeRunningObject() {
  CComPtr<IRunningObjectTable> table;
  if (FAILED(GetRunningObjectTable(0, &table.p)) || !table) return;
  if (mFileCookie) table->Revoke(mFileCookie);
  mFileCookie = 0;
  if (mCompositeCookie) table->Revoke(mCompositeCookie);
  mCompositeCookie = 0;
}

// Stamps both entries with one time: the file's last write time if asked for and the file can be
// found, otherwise the current time. An untitled document therefore gets the current time.
void DTrevoDocument::NoteRunningObjectChange(bool useFileTime) {
  CComPtr<IRunningObjectTable> table;
  if (FAILED(GetRunningObjectTable(0, &table.p)) || !table) return;
  FILETIME when{};
  CoFileTimeNow(&when);
  if (useFileTime && GetDocPath()) {
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(GetDocPath(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      when = found.ftLastWriteTime;
      FindClose(find);
    }
  }
  if (mFileCookie) table->NoteChangeTime(mFileCookie, &when);
  if (mCompositeCookie) table->NoteChangeTime(mCompositeCookie, &when);
}

// Called when the document's name may have changed. It reads the registered name back from the
// moniker and lets RegisterRunningObject compare it with the present one. Without a moniker the
// document was not registered, and this does not start it.
void DTrevoDocument::UpdateRunningObject() {
  if (!mFileMoniker) return;
  CComPtr<IBindCtx> context;
  if (FAILED(CreateBindCtx(0, &context.p))) return;
  LPOLESTR name = nullptr;
  if (SUCCEEDED(mFileMoniker->GetDisplayName(context, nullptr, &name)) && name) {
    RegisterRunningObject(name);
    // GetDisplayName allocates the text with the COM task allocator, so the caller has to free it.
    CoTaskMemFree(name);
  }
}

// ---------------------------------------------------------------------------------------
// Display settings

namespace {

// The colour at start + (index as u16 mod count); false for an empty list or no table.
bool PickColour(const ColourPalette &palette, WORD start, WORD count, DWORD index,
                COLORREF *colour) {
  // The count is tested first because it is the divisor below. With start 4, count 3 and index 7
  // the result is entry 4 + 1 = 5; index 65537 is cut to 1 before the division. On false the
  // caller's colour stays as it was.
  if (count == 0 || !palette.colours) return false;
  *colour = palette.colours[size_t(start) + WORD(index) % count];
  return true;
}

}  // namespace

// Generates a handler that stores one display value, marks the settings and then notifies. The
// expression may use value and the settings pointer d. The handler returns 1 even when there is no
// data object and nothing was stored.
#define QV_DISPLAY_FIELD(Name, Type, field, expr) \
  int DTrevoDocument::Name(Type value) {          \
    if (TrevoDisplayInfo *d = Display()) {        \
      d->field = (expr);                          \
      MarkSettingsModified();                     \
      DisplayChanged();                           \
    }                                             \
    return 1;                                     \
  }

// Most rows store the value as it comes. The three comment switches share the word commentFlags,
// so each sets or clears its own bit and keeps the others.
QV_DISPLAY_FIELD(OnSetCursorStyle, DWORD, cursorStyle, value)
QV_DISPLAY_FIELD(OnSetGraticuleStyle, DWORD, graticuleStyle, value)
QV_DISPLAY_FIELD(OnSetDisplayValueC, DWORD, value2, value)
QV_DISPLAY_FIELD(OnShowLinesBetweenBlocks, bool, linesBetweenBlocks, value)
QV_DISPLAY_FIELD(OnSetDisplayFlag8, bool, switch1, value)
QV_DISPLAY_FIELD(OnShowGraticule, bool, graticuleShown, value)
QV_DISPLAY_FIELD(OnDisplayDate, bool, displayDate, value)
QV_DISPLAY_FIELD(OnShowComments, bool, commentFlags,
                 value ? (d->commentFlags | Trevo::kShowComments)
                       : (d->commentFlags & ~Trevo::kShowComments))
QV_DISPLAY_FIELD(OnSetDrawCommentLines, bool, commentFlags,
                 value ? (d->commentFlags | Trevo::kDrawCommentLines)
                       : (d->commentFlags & ~Trevo::kDrawCommentLines))
QV_DISPLAY_FIELD(OnSetDrawCommentText, bool, commentFlags,
                 value ? (d->commentFlags | Trevo::kDrawCommentText)
                       : (d->commentFlags & ~Trevo::kDrawCommentText))
#undef QV_DISPLAY_FIELD

int DTrevoDocument::OnSetGraticuleStyleMessage(IMessage *message) {
  DWORD style = 0;
  // A message without a leading number leaves the style alone but still counts as handled.
  if (Trevo::ReadLeadingWord(message, &style)) OnSetGraticuleStyle(style);
  return 1;
}

int DTrevoDocument::OnSetBackgroundColor(IMessage *message) {
  DWORD colour = 0;
  if (!Trevo::ReadLeadingWord(message, &colour)) return 1;
  if (TrevoDisplayInfo *d = Display()) {
    // The message carries the colour itself, unlike the graticule colour below, which arrives as
    // an index into the palette.
    d->backgroundColour = colour;
    MarkSettingsModified();
    DisplayChanged();
  }
  return 1;
}

// An empty colour list keeps the stored colour; the views are told all the same.
int DTrevoDocument::OnSetGraticuleColor(DWORD index) {
  if (TrevoDisplayInfo *d = Display()) {
    const ColourPalette &p = mDataInfo->Palette();
    // PickColour writes straight into the settings, and the settings are marked only if it found a
    // colour.
    if (PickColour(p, p.graticuleStart, p.graticuleCount, index, &d->graticuleColour))
      MarkSettingsModified();
    DisplayChanged();
  }
  return 1;
}

int DTrevoDocument::OnSetDisplayColorD(DWORD index) {
  if (TrevoDisplayInfo *d = Display()) {
    const ColourPalette &p = mDataInfo->Palette();
    if (PickColour(p, p.traceStart, p.traceCount, index, &d->colour2)) MarkSettingsModified();
    DisplayChanged();
  }
  return 1;
}

// Fires an event of its own in place of DisplayChanged, so the views get no display notice from
// this handler.
int DTrevoDocument::OnSetTimeMode(DWORD mode) {
  if (TrevoDisplayInfo *d = Display()) {
    d->timeFormat = mode;
    MarkSettingsModified();
    Fire(VEKIds::Document_2(), {0});
  }
  return 1;
}

// Writes the line type into each channel entry that exists now; no default is stored for channels
// added later.
int DTrevoDocument::OnShowSamplesAsDots(bool on) {
  if (TrevoDisplayInfo *d = Display()) {
    const UINT n = d->channelInfos.GetCount();
    for (UINT i = 0; i < n; ++i)
      d->ChannelInfoForWrite(i).drawFlag = on ? Trevo::kLineTypeDots : Trevo::kLineTypeLines;
    MarkSettingsModified();
    DisplayChanged();
  }
  return 1;
}

int DTrevoDocument::OnShowChannelSamplesAsDots(bool on, LONG channel) {
  // Channel -1 stands for all channels, and has to be caught before the range check below turns
  // negatives away.
  if (channel == -1) return OnShowSamplesAsDots(on);
  if (TrevoDisplayInfo *d = Display()) {
    // A channel the settings may not grow to is refused unchanged.
    if (channel < 0 || DWORD(channel) >= d->ChannelLimit()) return 1;
    d->ChannelInfoForWrite(UINT(channel)).drawFlag =
        on ? Trevo::kLineTypeDots : Trevo::kLineTypeLines;
    MarkSettingsModified();
    DisplayChanged();
  }
  return 1;
}

// Each channel is switched by its own state, so a mixed set is swapped and not made uniform. Any
// type other than dots becomes dots.
int DTrevoDocument::OnToggleLineAndDotLineType() {
  if (TrevoDisplayInfo *d = Display()) {
    for (UINT i = 0; i < d->channelInfos.GetCount(); ++i) {
      const DWORD now = d->channelInfos[i].drawFlag;
      d->ChannelInfoForWrite(i).drawFlag =
          now == Trevo::kLineTypeDots ? Trevo::kLineTypeLines : Trevo::kLineTypeDots;
    }
    MarkSettingsModified();
    DisplayChanged();
  }
  return 1;
}

int DTrevoDocument::OnDisplayInSweepMode(bool) {
  // The value is not stored here; the handler just makes the views refresh.
  DisplayChanged();
  return 1;
}

// Keeps a channel's interpolation in step with its calculation. It returns 0 on each path,
// including the one where it changed something.
int DTrevoDocument::OnChannelPropertyEvent(ISubject *, void *args) {
  const auto *event = static_cast<const ChannelPropertyEventArgs *>(args);
  TrevoDisplayInfo *d = Display();
  // The event counts only with the top bit of flags set and with bits 32 to 39 of value other than
  // 4. The low 32 bits hold the channel: 0x0000000300000002 passes and names channel 2.
  if (!d || !event || !event->object || (event->flags & 0x80000000u) == 0 ||
      ((event->value >> 32) & 0xFF) == 4)
    return 0;
  CComPtr<ICalcImplementation> kind;
  if (FAILED(event->object->QueryInterface(IID_ICalcImplementation,
                                           reinterpret_cast<void **>(&kind.p))) ||
      !kind)
    return 0;
  DWORD word = 0;
  kind->GetKind(&word);
  const LONG channel = LONG(event->value & 0xFFFFFFFFu);
  if (channel < 0 || DWORD(channel) >= d->ChannelLimit()) return 0;
  // Bits 24 and 25 of the kind word decide. 0x01000000 gives 1 and so type 2, while 0x02000000
  // gives 2 and so type 1.
  d->ChannelInfoForWrite(UINT(channel)).SetInterpType(((word >> 24) & 3) == 1 ? 2 : 1);
  MarkSettingsModified();
  DisplayChanged();
  return 0;
}

// ---------------------------------------------------------------------------------------
// The initial settings broadcast

namespace {
constexpr DWORD kOpenViewFlags = 0x80000;
// These two numbers are positions in the table of InitialSettingIds. The channel count is set
// after entries 0 to 14, the saved windows are replayed after 15 and 16, and entry 17 follows. An
// id inserted into the table moves these limits.
constexpr size_t kSettingsBeforeChannels = 15;
constexpr size_t kSettingsBeforeWindows = 17;
}  // namespace

namespace trevo_detail {
// The data record of OpenView: the view class id.
struct OpenViewRecord {
  DWORD signature = 4;
  DWORD viewClass;
  explicit OpenViewRecord(DWORD id) : viewClass(id) {}
};
}  // namespace trevo_detail

// The order of the table is the order of the replay. The array is static, so the returned pointer
// stays valid for the caller.
const DWORD *DTrevoDocument::InitialSettingIds(size_t *count) {
  static DWORD ids[18] = {VEKIds::ShowLinesBetweenBlocks, VEKIds::ShowComments, VEKIds::SetDrawCommentLines, VEKIds::SetDrawCommentText, VEKIds::ShowGraticule, VEKIds::SetGraticuleStyle,
                          VEKIds::Display, VEKIds::NumericDisplaySetting, VEKIds::SetGraticuleColor, VEKIds::SetTimeMode, VEKIds::DisplayDate, VEKIds::DisplayInSweepMode,
                          0,          ChannelSettingsDlg::kRateModeMessage, VEKIds::SetTimedAddToDataPadOptions, VEKIds::MarkerMsg, VEKIds::SetMarker, VEKIds::SetBackgroundColor};
  // This id comes from a function call, so its slot holds 0 in the initialiser and is filled here
  // on each call, before anyone reads the table.
  ids[12] = VEKIds::Space87D10242_11();
  *count = std::size(ids);
  return ids;
}

// Brings a freshly opened document to its saved state by sending the stored settings through its
// own handlers, as if they had just been chosen. The order matters: channel count before markers,
// windows before their Z order. If no view is visible afterwards, a default one is opened.
void DTrevoDocument::SendInitialSettings() {
  if (!mDataInfo) return;
  Trevo::Host &services = Trevo::Host::Get();
  {
    // The inner block ends the locked phase before the default view is opened, so that opening is
    // handled as an ordinary message.
    TrevoAppContext &context = TrevoAppContext::Get();
    context.LockCommandContext();
    mInitialising = 1;
    // Clears the flag and unlocks however the block is left. If the flag stayed set, CanClose
    // would refuse for good and no later setting would mark the document modified.
    struct Release {
      DTrevoDocument *doc;
      TrevoAppContext &context;
      ~Release() {
        doc->mInitialising = 0;
        context.UnlockCommandContext();
      }
    } release{this, context};

    // Remembered because handlers may mark the data modified during the replay; the value is put
    // back after the last of them.
    const bool dirty = IsDirty();
    // Attached once per document, so that a revert does not deliver every event twice.
    if (!mObserving) {
      mObserving = true;
      if (ISubject *notifier = services.SettingsNotifier(*mDataInfo)) notifier->Attach(this);
    }
    size_t count = 0;
    const DWORD *ids = InitialSettingIds(&count);
    // Sends the settings from index from up to, but not including, index to. An id for which the
    // host has no message is skipped, and the handler's own default remains.
    auto replay = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i)
        if (CComPtr<IMessage> message = services.SettingMessage(*mDataInfo, ids[i]))
          AsHandler()->HandleMessage(message);
    };
    replay(0, kSettingsBeforeChannels);
    // The stored count is clamped like one from a message, so a damaged value cannot ask for more
    // than 64 channels.
    if (const auto &settings = mDataInfo->Settings())
      mDataInfo->SetNumChannels(Clamp(settings->ChannelCount()), true);
    // The settings' channel names go to the recording data (the blocks are shared).
    if (Trevo::SettingsDocument *settings = mDataInfo->SettingsDoc())
      static_cast<AssignableArrayBase<ZEL::String> &>(mDataInfo->GetMemData()->channelNames) =
          settings->GetDisplayInfo().channelTitles;
    mMacroController = services.MakeMacroController(*this);
    services.NotifyDocumentService(*this, 0);
    if (mMacroController) mMacroController->ClearCommands();
    replay(kSettingsBeforeChannels, kSettingsBeforeWindows);
    mDataInfo->ReplayInitialSettings();
    replay(kSettingsBeforeWindows, count);
    // The views the messages made exist before their Z order is restored.
    services.PumpWaitingMessages();
    SetZOrder();
    // Must follow the last replay and the Z order, since whatever they marked is undone here.
    mDataInfo->SetDirty(dirty);
    BuildMenus();
  }

  // A run without a visible application gets no default view, nor does a document that already
  // shows at least one extension view. Views that exist but are hidden do not count.
  if (!services.IsApplicationVisible()) return;
  for (owl::TView *view : GetViews())
    if (auto *ext = dynamic_cast<TrevoExtensionView *>(view))
      if (ext->FrameWindow() && IsWindowVisible(ext->FrameWindow())) return;
  const trevo_detail::OpenViewRecord record{VEKIds::Framework_2()};
  CComPtr<IMessage> open;
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
    maker->MakeMessage(VEKIds::OpenView, kOpenViewFlags, 0, nullptr, &record, &open.p);
  if (open) AsHandler()->HandleMessage(open);
}

// ---------------------------------------------------------------------------------------
// Views, windows and layouts

namespace {
// Not recorded as a macro step; a setting with its own key.
constexpr DWORD kOpenCloseWindowFlags = 0x100021;
// The digital readouts: channel, time and date, of the frame and of a view.
bool IsDvmWindowId(DWORD id) {
  switch (id) {
    case Trevo::DocUiMsg::DvmChannelOfFrame: case Trevo::DocUiMsg::DvmTimeOfFrame: case Trevo::DocUiMsg::DvmDateOfFrame:
    case Trevo::DocUiMsg::DvmChannelOfView: case Trevo::DocUiMsg::DvmTimeOfView: case Trevo::DocUiMsg::DvmDateOfView:
      return true;
    default:
      return false;
  }
}
// With this flag the first view of the class is taken whatever its instance.
constexpr DWORD kReuseFirstView = 0x20;
constexpr DWORD kWithoutActivating = 0x40;

}  // namespace

namespace trevo_detail {
#pragma pack(push, 4)
// OpenCloseWindowEx's record: window id, instance word, open, flags.
struct OpenCloseWindowRecord {
  // One nibble describes each argument, the first in the lowest four bits. The order must match
  // the fields that follow, and the struct is packed so that no padding comes between them.
  DWORD signature = VEKARG_ID | VEKARG_UINT32 << 4 | VEKARG_UINT32 << 8 | VEKARG_UINT32 << 12;
  DWORD windowId, instanceWord, open, flags;
};
#pragma pack(pop)
}  // namespace trevo_detail

// Decides which ids may be opened as views of this document. The window and sidebar handlers
// ignore an id that fails here.
bool DTrevoDocument::IsDocumentWindowId(DWORD id) {
  return id == VEKIds::Framework_2() || id == VEKIds::Framework_3() ||
         id == VEKIds::Framework_5() || id == VEKDynamicId<GUID_VEKFrameworkSpace, 6>() ||
         id == datapad::DataPadViewClassId() ||
         Trevo::Host::Get().IsDocumentViewClass(id);
}

// Shows an existing view if one fits and makes one otherwise. It returns false only when a view
// had to be made and could not be.
bool DTrevoDocument::ShowOrCreateView(DWORD viewClass, DWORD instanceWord, DWORD flags) {
  Trevo::Host &services = Trevo::Host::Get();
  // The class is looked up once, for its flags and for making the view.
  Trevo::Host::ViewClassRef found;
  const bool known = services.FindViewClass(viewClass, &found);
  // An instance word holds the instance in its upper half and a sub-index in the lower. For a
  // class with flag bit 0 an empty word becomes instance 0 with sub-index 1, the key MakeViewKey
  // gives such a class.
  if (instanceWord == 0 && known && (found.flags & 1)) instanceWord = 1;
  TrevoExtensionView *taken = nullptr;
  for (owl::TView *view : GetViews()) {
    auto *ext = dynamic_cast<TrevoExtensionView *>(view);
    if (!ext || ext->ViewClassId() != viewClass) continue;
    // The sub-index plays no part in the match: 0x00030001 and 0x00030002 both find a view of
    // instance 3. A view with a negative instance fits any request.
    if ((flags & kReuseFirstView) || ext->Instance() < 0 ||
        DWORD(ext->Instance()) == instanceWord >> 16) {
      taken = ext;
      break;
    }
  }
  if (!taken) {
    TrevoExtensionView *made = services.CreateView(flags, found, viewClass, *this, instanceWord);
    if (!made) return false;
    // The view is initialised before it is announced, because the create event leads to its
    // getting a frame.
    InitView(made);
    // The application gives the new view its frame.
    if (owl::TDocManager *manager = GetDocManagerPtr()) manager->PostEvent(owl::dnCreate, *made);
    return true;
  }
  const HWND frame = taken->FrameWindow();
  // A view that has no frame yet has nothing to show, and counts as success so that no second one
  // is made.
  if (!frame) return true;
  // The normal case shows and activates the window. The other two leave the focus alone: a window
  // already on show keeps its place, while a hidden or minimised one is put on top.
  if (!(flags & kWithoutActivating)) {
    ShowWindow(frame, SW_SHOW);
    BringWindowToTop(frame);
  } else if (IsWindowVisible(frame) && !IsIconic(frame)) {
    ShowWindow(frame, SW_SHOWNA);
  } else {
    SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    // A minimised window has to be restored to become visible, which SW_SHOWNA would not do.
    ShowWindow(frame, IsIconic(frame) ? SW_SHOWNOACTIVATE : SW_SHOWNA);
  }
  return true;
}

// Makes the key for a view about to be opened. Classes that are unknown or have flag bit 0 get
// sub-index 1; others get a free one, so that several views of one instance can exist side by
// side.
DTrevoDocument::ViewKey DTrevoDocument::MakeViewKey(DWORD viewClass, LONG instance) const {
  const DWORD base = DWORD(instance) << 16;
  DWORD flags = 0;
  if (!Trevo::Host::Get().ViewClassFlags(viewClass, &flags) || (flags & 1))
    return {viewClass, base | 1};
  // The lowest sub-index above 0 that no view of the class and instance uses.
  std::vector<bool> used(2, false);
  for (owl::TView *view : GetViews()) {
    auto *ext = dynamic_cast<const TrevoExtensionView *>(view);
    if (!ext || ext->ViewClassId() != viewClass || ext->Instance() != instance) continue;
    const WORD sub = ext->SubIndex();
    // The list grows to the highest sub-index met, since these need not be contiguous.
    if (sub >= used.size()) used.resize(size_t(sub) + 1, false);
    used[sub] = true;
  }
  // Starts at 1. With 1 and 2 in use for instance 3 the search stops at 3, the end of the list,
  // and the key is 0x00030003.
  DWORD sub = 1;
  while (sub < used.size() && used[sub]) ++sub;
  return {viewClass, base | (sub & 0xFFFF)};
}

// Does not open the view itself. It wraps the request in a message and handles that, so the
// opening takes the same way as one from a script or a saved setting and ends in
// OnOpenCloseWindowEx.
int DTrevoDocument::OpenViewInstance(DWORD viewClass, LONG instance, DWORD flags) {
  const ViewKey key = MakeViewKey(viewClass, instance);
  CComPtr<ISettingsRegistrarKey> settingsKey;
  // The key is made from the class and the instance word, which gives each window a setting of its
  // own instead of one overwriting another.
  if (IKeyFactory *keys = VEK::GetKeyFactory())
    keys->CreateKeyWith2(VEKIds::OpenCloseWindow, key.viewClass, key.instanceWord, &VEKPlacement::WindowKeySpace,
                         &settingsKey.p);
  trevo_detail::OpenCloseWindowRecord record;
  record.windowId = viewClass;
  record.instanceWord = key.instanceWord;
  record.open = 1;
  record.flags = flags;
  CComPtr<IMessage> message;
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
    maker->MakeMessage(VEKIds::OpenCloseWindowEx, kOpenCloseWindowFlags, 0, settingsKey, &record,
                       &message.p);
  if (message) AsHandler()->HandleMessage(message);
  return 1;
}

int DTrevoDocument::OnOpenView(DWORD viewClass) { return OpenViewInstance(viewClass, 0, 0); }

int DTrevoDocument::OnOpenViewEx(DWORD viewClass, DWORD flags) {
  return OpenViewInstance(viewClass, 0, flags);
}

int DTrevoDocument::OnDockAll() {
  Trevo::Host::Get().DockFloatingViews(*this);
  return 1;
}

int DTrevoDocument::OnCreateViewInstance(DWORD viewClass, DWORD instance) {
  return OpenViewInstance(viewClass, LONG(instance), 0);
}

int DTrevoDocument::OnCloseView(DWORD viewClass, DWORD instance) {
  // Collected first: a view that closes may leave the list.
  std::vector<TrevoExtensionView *> closing;
  for (owl::TView *view : GetViews())
    if (auto *ext = dynamic_cast<TrevoExtensionView *>(view))
      if (ext->ViewClassId() == viewClass && ext->Instance() == LONG(instance))
        closing.push_back(ext);
  // Requests go out after the loop over the document's list has ended, so a view leaving the list
  // cannot disturb the iteration.
  for (TrevoExtensionView *view : closing) view->RequestClose();
  return 1;
}

int DTrevoDocument::OnOpenCloseWindow(DWORD windowId, DWORD instanceWord, bool open) {
  return OnOpenCloseWindowEx(windowId, instanceWord, open, 0);
}

int DTrevoDocument::OnOpenCloseWindowEx(DWORD windowId, DWORD instanceWord, bool open,
                                        DWORD flags) {
  Trevo::Host &services = Trevo::Host::Get();
  // A readout's item opens it, and closes it when it is open.
  if (IsDvmWindowId(windowId)) {
    // Here open is passed on, as the host handles both directions for a readout. For other windows
    // a closing request ends below without effect.
    if (services.IsApplicationVisible()) services.OpenCloseDvmWindow(*this, windowId, instanceWord, open);
    return 1;
  }
  // Closing is left to the windows themselves.
  if (!services.IsApplicationVisible() || !open || windowId == Trevo::DocUiMsg::MiniWindow)
    return 1;
  // The selection dialog is not a view and is opened by the host. An id that is neither this nor a
  // document window is accepted and ignored.
  if (windowId == SetSelection::kDialogViewType)
    services.ShowSetSelectionDialog(*this);
  else if (IsDocumentWindowId(windowId))
    ShowOrCreateView(windowId, instanceWord, flags);
  return 1;
}

int DTrevoDocument::OnActivateNextDocument(bool forward) {
  Trevo::Host &services = Trevo::Host::Get();
  const size_t count = services.DocumentButtonCount();
  const int active = services.ActiveDocumentButton();
  // With one document there is nothing to switch to, and an index outside the list cannot be used
  // as a starting point.
  if (count <= 1 || active < 0 || size_t(active) >= count) return 1;
  // Wraps at both ends: of three, forward from 2 gives 0 and back from 0 gives (0 + 3 - 1) % 3 =
  // 2. Adding count first keeps the unsigned subtraction from going below zero.
  const size_t next = forward ? (size_t(active) + 1) % count : (size_t(active) + count - 1) % count;
  services.SelectDocumentButton(next);
  return 1;
}

void DTrevoDocument::SendActivateNextDocument(bool forward) {
  // The record is a signature word followed by its one value, 1 for forward and 0 for back, which
  // OnActivateNextDocument receives.
  const DWORD record[2] = {VEKARG_UINT32, forward ? 1u : 0u};
  SendRecord(VEKIds::ActivateNextDocument, 0, record);
}

void DTrevoDocument::SendDockAll() { SendRecord(VEKIds::DockAll, 0, nullptr); }

// Returns false only when there is no main window. A class the host does not know is treated as if
// it had flag bit 0.
bool DTrevoDocument::OpenSidebarWindow(DWORD windowId, DWORD, DWORD) {
  Trevo::Host &services = Trevo::Host::Get();
  DWORD flags = 1;
  if (!services.ViewClassFlags(windowId, &flags)) flags = 1;
  ITrevoMainWindow *main = services.MainWindowFace();
  if (!main) return false;
  IDocument *document = mDataInfo ? mDataInfo->DocumentInterface() : nullptr;
  // With flag bit 0 an existing sidebar of this document is shown again; a new one is made only if
  // that fails.
  if ((flags & 1) && main->ShowSideBar(true, document)) return true;
  if (ZEL::QuorvaneSideBar *bar = services.MakeSideBar(windowId, *this))
    main->SetSideBar(bar, document);
  return true;
}

int DTrevoDocument::OnOpenCloseSidebar(DWORD windowId, bool open) {
  Trevo::Host &services = Trevo::Host::Get();
  DWORD flags = 0;
  // Stricter than OpenSidebarWindow: an unknown class, or one without flag bit 0, is ignored here.
  if (!services.IsApplicationVisible() || !services.ViewClassFlags(windowId, &flags) ||
      !(flags & 1) || !IsDocumentWindowId(windowId))
    return 1;
  if (open)
    OpenSidebarWindow(windowId, 1, 0);
  else
    OnShowSidebar(false);
  return 1;
}

int DTrevoDocument::OnShowSidebar(bool show) {
  if (ITrevoMainWindow *main = Trevo::Host::Get().MainWindowFace())
    main->ShowSideBar(show, mDataInfo ? mDataInfo->DocumentInterface() : nullptr);
  return 1;
}

int DTrevoDocument::OnRestoreLayout(DWORD number) {
  Trevo::Host::Get().RestoreLayout(number);
  return 1;
}

int DTrevoDocument::OnRemoveLayout(DWORD number) {
  // The host deletes by command id and not by number, so layout 1 becomes FirstLayout itself.
  // OnRefreshLayout converts the same way, while OnRestoreLayout passes the number as it is.
  Trevo::Host::Get().DeleteLayout(number + (Trevo::DocCmd::FirstLayout - 1));
  return 1;
}

int DTrevoDocument::OnEditLayout(DWORD number, ZEL::String tooltip, ZEL::String label,
                                 DWORD options) {
  // Number 0 names no layout and is ignored.
  if (number != 0) Trevo::Host::Get().EditLayout(number, tooltip, label, options);
  return 1;
}

int DTrevoDocument::OnAddLayout(ZEL::String tooltip, ZEL::String label, DWORD options) {
  Trevo::Host::Get().AddLayout(tooltip, label, options);
  return 1;
}

int DTrevoDocument::OnSmartTile() {
  Trevo::Host::Get().StartSmartTile();
  return 1;
}

int DTrevoDocument::OnTileMiniWindows() {
  Trevo::Host::Get().TileMiniWindows();
  return 1;
}

int DTrevoDocument::OnCloseMiniWindows(DWORD windowId) {
  Trevo::Host::Get().CloseMiniWindows(*this, windowId);
  return 1;
}

int DTrevoDocument::OnRefreshLayout(DWORD number) {
  Trevo::Host::Get().SaveLayout(number + (Trevo::DocCmd::FirstLayout - 1));
  return 1;
}

// ---------------------------------------------------------------------------------------
// Window Z order

TrevoExtensionView *DTrevoDocument::FindView(DWORD viewClass, LONG instance) const {
  // Class and instance must both match exactly. Unlike in ShowOrCreateView, a view with a negative
  // instance is found only when that value is asked for.
  for (owl::TView *view : GetViews())
    if (auto *ext = dynamic_cast<TrevoExtensionView *>(view))
      if (ext->ViewClassId() == viewClass && ext->Instance() == instance) return ext;
  return nullptr;
}

bool DTrevoDocument::FindViewId(DWORD viewClass, LONG instance, ULONGLONG *viewId) const {
  TrevoExtensionView *view = FindView(viewClass, instance);
  if (!view) return false;
  // The class id fills the low 32 bits and the instance word the high ones: id 0x10 with word
  // 0x00030001 gives 0x0003000100000010. The output is left untouched when no view is found.
  const auto [id, word] = view->GetViewId();
  *viewId = ULONGLONG(word) << 32 | id;
  return true;
}

HWND DTrevoDocument::ViewWindowOfClass(DWORD viewClass) const {
  HWND window = nullptr;
  for (owl::TView *view : GetViews())
    if (auto *host = dynamic_cast<TrevoExtensionView *>(view);
        host && host->ViewClassId() == viewClass) {
      // The search ends at the first view of the class, so the result is null if that view has no
      // window, even when a later one has.
      host->GetWindowHandle(&window);
      break;
    }
  return window;
}

IUnknown *DTrevoDocument::HostedViewOf(DWORD viewClass, LONG instance) const {
  TrevoExtensionView *view = FindView(viewClass, instance);
  return view ? view->GetHostedView() : nullptr;
}

bool DTrevoDocument::FindHostedViewOfInstance(DWORD instance, IUnknown **hosted) const {
  for (owl::TView *each : GetViews()) {
    auto *own = dynamic_cast<TrevoView *>(each);
    // The upper half of the instance word is compared, so the sub-index does not matter. True
    // means that a view was found, not that it hosts anything.
    if (!own || own->GetViewId().second >> 16 != instance) continue;
    *hosted = own->GetHostedView();
    return true;
  }
  return false;
}

HRESULT DTrevoDocument::SaveZOrder(IStorage *settings) {
  // Checked before the host is asked, so a save without a settings storage succeeds whether or not
  // there are windows.
  if (!settings) return S_OK;
  // Without the main frame's client window there are no windows to order: nothing is
  // written and the save goes on (automation and conversion runs save without windows).
  if (!Trevo::Host::Get().HasMainClientWindow()) return S_FALSE;
  return Trevo::WriteZOrderStream(settings, TrevoAppContext::GetViewZOrder(*this));
}

// Replays the saved order from the bottom up: each raised window covers those before it, so the
// last visible entry ends on top. An entry whose view no longer exists is skipped, and of repeated
// entries the last raise wins.
void DTrevoDocument::SetZOrder() {
  if (!mDataInfo) return;
  CComPtr<IStorage> settings = mDataInfo->SettingsStorage();
  if (!settings) return;
  for (const Trevo::ZOrderEntry &entry : Trevo::ReadZOrderStream(settings)) {
    TrevoExtensionView *view = FindView(entry.viewClass, entry.instance);
    if (!view) continue;
    const HWND frame = view->FrameWindow();
    if (entry.visible) {
      // Entries do not bring back a window that is hidden or minimised now; only frames on show
      // are reordered.
      if (frame && IsWindowVisible(frame) && !IsIconic(frame)) BringWindowToTop(frame);
    } else if (view->SavedHidden()) {
      // Reached only if the entry says hidden and the view's own saved state agrees. The state is
      // set even when there is no frame yet.
      view->SetHidden(true);
      if (frame) ShowWindow(frame, SW_HIDE);
    }
  }
}

// ---------------------------------------------------------------------------------------
// LogDocumentLocation

namespace {

// The mount point of a path: the highest folder above it on the same file system. A path
// that does not exist is taken at its first existing folder.
std::string MountPointOf(std::string path) {
  struct stat st;
  // Climbs to the first folder that exists: for /data/new/file with neither new nor file present,
  // it stops at /data. A name without any slash becomes the root.
  while (path.size() > 1 && stat(path.c_str(), &st) != 0) {
    const size_t slash = path.find_last_of('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  if (stat(path.c_str(), &st) != 0) return "/";
  // For a file the search starts at its folder, and stat is repeated so that the device number
  // compared below is the folder's.
  if (!S_ISDIR(st.st_mode)) {
    const size_t slash = path.find_last_of('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    stat(path.c_str(), &st);
  }
  while (path != "/") {
    const size_t slash = path.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat up;
    // A parent on another device means that path is itself the mount point. If /mnt/usb is
    // mounted, /mnt/usb/a climbs to /mnt/usb and stops, because /mnt has a different device
    // number.
    if (stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
    path = parent;
  }
  return path;
}

}  // namespace

ZEL::String DocumentDriveTypeText(const ZEL::String &path) {
  const std::u16string text = path.ToStdWString();
  // Text beginning with Document is taken for the title of an unsaved document and gets no drive
  // lookup. A full path starts with a slash, so it cannot match.
  if (text.rfind(u"Document", 0) == 0) return u"unsaved document";
  std::string where = path.ToUtf8();
  // An empty or relative path is judged by the current folder, or by the root if that cannot be
  // read.
  if (where.empty() || where[0] != '/') {
    char cwd[4097];
    where = getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string("/");
  }
  const ZEL::String root = ZEL::String::FromUtf8(MountPointOf(where));
  static const char16_t *const kTypes[] = {u"UNKNOWN", u"NO_ROOT_DIR", u"REMOVABLE", u"FIXED",
                                           u"REMOTE",  u"CDROM",       u"RAMDISK"};
  // The names above are ordered by the values GetDriveTypeW returns, 0 to 6, so the type is the
  // index. Anything higher is reported as UNKNOWN.
  const UINT type = GetDriveTypeW(root.ToStdWString().c_str());
  return type <= 6 ? kTypes[type] : u"UNKNOWN";
}

// Writes one line such as 1.250: Open: '/data/a' (drive type: FIXED), with the time in seconds
// since the boot log began. A null event leaves its place empty.
void LogDocumentLocation(const WCHAR *event, const ZEL::String &path) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", double(VEK::BootLogElapsedMs()) / 1000.0);
  const std::u16string line =
      ZEL::String::FromUtf8(seconds).ToStdWString() + u": " + (event ? event : u"") + u": '" +
      path.ToStdWString() + u"' (drive type: " + DocumentDriveTypeText(path).ToStdWString() + u")";
  VEK::BootLogLine(ZEL::String(line.c_str()));
}

// ---------------------------------------------------------------------------------------
// The event table

#define QV_MSG(Member, Id) VEKMessageRow<&DTrevoDocument::Member>(Id)
// Binds a handler to an event of an observed subject, so it takes the subject and its arguments or
// nothing. A message row instead gives the handler the message or typed values from it.
#define QV_EVT(Member, Id) VEKSubjectEventRow<&DTrevoDocument::Member>(Id)
// For ids that all go to the one handler Pass. Among them are two that SendInitialSettings
// replays, so their effect does not lie in a handler of their own here.
#define QV_PASS(Id) VEKMessageRow<&DTrevoDocument::Pass>(Id)
// Turns an id known at compile time into the same kind of callable that the run-time ids already
// are, so both can stand in one table.
#define QV_C(n) VEKConstId<n>

// clang-format off
VEK_BEGIN_EVENT_TABLE(DTrevoDocument, DocumentMessageHandler)
  QV_EVT(NoAction, VEKIds::Space4EC14960_0),                      // 1
  QV_EVT(NoAction, VEKIds::Space4EC14960_2),
  QV_EVT(RelayChannelNotification, VEKIds::Space4EC14960_6),
  QV_EVT(NoAction, VEKIds::Space4EC14960_11),
  QV_EVT(RelayPairNotification, VEKIds::Space4EC14960_7),         // 5
  QV_MSG(OnSetMarkerRecord, QV_C(VEKIds::MarkerMsg)),
  QV_MSG(OnMarkerMessage, QV_C(VEKIds::SetMarker)),
  QV_MSG(OnSetChannelCalculation, QV_C(VEKIds::SetChannelCalculation)),
  QV_MSG(OnUndo, QV_C(VEKIds::UndoMsg)),
  QV_MSG(OnRedo, QV_C(VEKIds::RedoMsg)),                               // 10
  QV_MSG(OnEraseData, QV_C(VEKIds::ClearUndoHistory)),
  QV_MSG(OnToggleLineAndDotLineType, QV_C(VEKIds::ToggleLineAndDotLineType)),
  QV_MSG(OnShowLinesBetweenBlocks, QV_C(VEKIds::ShowLinesBetweenBlocks)),
  QV_MSG(OnShowComments, QV_C(VEKIds::ShowComments)),
  QV_MSG(OnSetDrawCommentLines, QV_C(VEKIds::SetDrawCommentLines)),                // 15
  QV_MSG(OnSetDrawCommentText, QV_C(VEKIds::SetDrawCommentText)),
  QV_MSG(OnSetDisplayFlag8, QV_C(VEKIds::TruthDisplaySetting)),
  QV_MSG(OnShowGraticule, QV_C(VEKIds::ShowGraticule)),
  QV_MSG(OnSetBackgroundColor, QV_C(VEKIds::SetBackgroundColor)),
  QV_MSG(OnShowSamplesAsDots, QV_C(VEKIds::Display)),                  // 20
  QV_MSG(OnShowChannelSamplesAsDots, QV_C(VEKIds::ShowChannelSamplesAsDots)),
  QV_MSG(OnSetDisplayValueC, QV_C(VEKIds::NumericDisplaySetting)),
  QV_MSG(OnSetGraticuleStyleMessage, QV_C(VEKIds::SetGraticuleStyle)),
  QV_MSG(OnSetCursorStyle, QV_C(VEKIds::SetCursorStyle)),
  QV_MSG(OnSetGraticuleColor, QV_C(VEKIds::SetGraticuleColor)),                  // 25
  QV_MSG(OnSetDisplayColorD, QV_C(VEKIds::ColourDisplaySetting)),
  QV_MSG(OnDisplayDate, QV_C(VEKIds::DisplayDate)),
  QV_MSG(OnSetTimeMode, QV_C(VEKIds::SetTimeMode)),
  QV_MSG(OnDisplayInSweepMode, QV_C(VEKIds::DisplayInSweepMode)),
  QV_MSG(OnSetGuidelinesInfo, QV_C(VEKIds::SetGuidelinesInfo)),                  // 30
  QV_MSG(OnSetGuidelineValue, QV_C(VEKIds::SetGuidelineValue)),
  QV_MSG(OnSetGuidelineRegionInfo, QV_C(VEKIds::SetGuidelineRegionInfo)),
  QV_MSG(OnAddCommentAtEnd, QV_C(VEKIds::AddCommentAtEnd)),
  QV_MSG(OnAddCommentAtInsertionPoint, QV_C(VEKIds::AddCommentAtInsertionPoint)),
  QV_MSG(OnAddCommentAtPosition, QV_C(VEKIds::AddCommentAtPosition)),               // 35
  QV_MSG(OnAddCommentAtPositionEx, VEKIds::Channel_19),
  QV_MSG(OnOpenView, QV_C(VEKIds::OpenView)),
  QV_MSG(OnOpenViewEx, QV_C(VEKIds::OpenViewEx)),
  QV_MSG(OnCloseView, QV_C(VEKIds::CloseView)),
  QV_MSG(OnCreateViewInstance, QV_C(VEKIds::CreateViewInstance)),                 // 40
  QV_MSG(OnSetUnitsConversionInSelection, QV_C(VEKIds::DataOperationMode1)),
  QV_MSG(OnSetUnitsConversionInChannel, QV_C(VEKIds::DataOperationMode0)),
  QV_MSG(OnSetCalcUserUnits, QV_C(VEKIds::SetCalcUserUnits)),
  QV_MSG(OnModalCommandBlock, QV_C(VEKIds::ModalCommandBlock)),
  QV_MSG(OnOpenCloseWindow, QV_C(VEKIds::OpenCloseWindow)),                    // 45
  QV_MSG(OnOpenCloseWindowEx, QV_C(VEKIds::OpenCloseWindowEx)),
  QV_PASS(VEKIds::Space87D10242_1),
  QV_PASS(VEKIds::Space87D10242_10),
  QV_PASS(VEKIds::Space87D10242_12),
  QV_PASS(VEKIds::Space87D10242_13),                              // 50
  QV_PASS(VEKIds::Space87D10242_14),
  QV_PASS(VEKIds::Space87D10242_15),
  QV_PASS(VEKIds::Space87D10242_16),
  QV_PASS(VEKIds::Space87D10242_17),
  QV_PASS(VEKIds::Space87D10242_11),                              // 55
  QV_PASS(QV_C(VEKIds::SetTimedAddToDataPadOptions)),
  QV_MSG(OnSetMarkerAtSelection, QV_C(VEKIds::SetMarkerAtSelection)),
  QV_MSG(OnSave, QV_C(VEKIds::Save)),
  QV_MSG(OnSetChannelText, VEKIds::Space87D10240_8),
  QV_MSG(OnSetNumDisplayChannels, VEKIds::Space87D10240_11),      // 60
  QV_MSG(OnSetUnitsConversionSetting, VEKIds::Space87D10240_2),
  QV_EVT(OnDocumentNameEvent, QV_C(VEKIds::FrameworkDocumentEvent0)),
  QV_EVT(OnDocumentNameEvent, QV_C(VEKIds::FrameworkDocumentEvent1)),
  QV_EVT(NoAction, VEKIds::Document_0),
  QV_EVT(OnChannelPropertyEvent, VEKIds::Document_6),             // 65
  QV_MSG(OnAddChannel, QV_C(VEKIds::AddChannel)),
  QV_EVT(OnChannelCountEvent, ChannelCountEventId),
  QV_EVT(NoAction, QV_C(VEKIds::Event800A0002)),
  QV_MSG(OnControllerCommand, VEKIds::Space87D10240_56),
  QV_MSG(OnControllerCommand, VEKIds::Space87D10240_57),          // 70
  QV_MSG(OnFind, QV_C(VEKIds::Find)),
  QV_MSG(FindAndSelect, QV_C(VEKIds::FindNext)),
  QV_MSG(OnStartSampling, VEKIds::Space87D10240_48),
  QV_PASS(QV_C(VEKIds::AcceptedWithoutAction)),
  QV_MSG(OnWaitForSamplingEnd, QV_C(VEKIds::WaitWhileSampling)),                 // 75
  QV_MSG(OnDefaultSettingsDialog, QV_C(VEKIds::OpenNewDocumentSettingsDialog)),
  QV_MSG(OnActivateNextDocument, QV_C(VEKIds::ActivateNextDocument)),
  QV_MSG(OnSetMenuItemLockState, QV_C(VEKIds::SetMenuItemLockState)),
  QV_MSG(OnSetMenuItemDisplayState, QV_C(VEKIds::SetMenuItemDisplayState)),
  QV_MSG(OnSetMenuItemAccel, QV_C(VEKIds::SetMenuItemAccel)),                   // 80
  QV_MSG(OnSetMenuItemToolBarState, QV_C(VEKIds::SetMenuItemToolBarState)),
  QV_MSG(OnSetMenuItemLockStateOld, QV_C(VEKIds::SetMenuItemLockStateOld)),
  QV_MSG(OnSetMenuItemDisplayStateOld, QV_C(VEKIds::SetMenuItemDisplayStateOld)),
  QV_MSG(OnSetMenuItemAccelOld, QV_C(VEKIds::SetMenuItemAccelOld)),
  QV_MSG(OnSetMenuItemToolBarStateOld, QV_C(VEKIds::SetMenuItemToolBarStateOld)),         // 85
  QV_MSG(OnPlayMacroOld, QV_C(VEKIds::PlayMacroOld)),
  QV_MSG(OnRepeatMultipleAdd, QV_C(VEKIds::MultiAddIntervalBlock)),
  QV_MSG(OnRepeatWhileSelectionIn, QV_C(VEKIds::RepeatWhileSelectionInBlock)),
  QV_MSG(OnRepeatWithinSelection, QV_C(VEKIds::RepeatSelectEachBlock)),
  QV_MSG(OnRepeatSelect, QV_C(VEKIds::RepeatSelectBlock)),                       // 90
  QV_MSG(OnRepeatN, QV_C(VEKIds::MacroRepeatBlock)),
  QV_MSG(OnMessageBox, QV_C(VEKIds::MessageBox)),
  QV_MSG(OnMacroWait, QV_C(VEKIds::Wait)),
  QV_MSG(OnPlaySound, QV_C(VEKIds::PlaySoundFile)),
  QV_MSG(OnOpenCloseSidebar, QV_C(VEKIds::OpenCloseSidebar)),                   // 95
  QV_MSG(OnShowSidebar, QV_C(VEKIds::ShowSidebar)),
  QV_MSG(OnSmartTile, QV_C(VEKIds::SmartTile)),
  QV_MSG(OnTileMiniWindows, QV_C(VEKIds::TileMiniWindows)),
  QV_MSG(OnCloseMiniWindows, QV_C(VEKIds::CloseMiniWindows)),
  QV_MSG(OnDockAll, QV_C(VEKIds::DockAll)),                            // 100
  QV_MSG(OnRestoreLayout, QV_C(VEKIds::RestoreLayout)),
  QV_MSG(OnRemoveLayout, QV_C(VEKIds::RemoveLayout)),
  QV_MSG(OnRefreshLayout, QV_C(VEKIds::RefreshLayout)),
  QV_MSG(OnEditLayout, QV_C(VEKIds::EditLayout)),
  QV_MSG(OnAddLayout, QV_C(VEKIds::AddLayout)),                                      // 105
  QV_MSG(OnUnitsConversionDialog, QV_C(VEKIds::OpenUnitsConversionDialog)),
  QV_MSG(OnMultipleAddWithText, QV_C(VEKIds::MultipleAddSettingsText)),
  QV_PASS(VEKIds::Space87D10242_7),
  QV_MSG(OnDisplaySettingsDialog, QV_C(VEKIds::OpenDisplaySettingsDialog)),
  QV_MSG(OnAutoAddToDataPadDialog, QV_C(VEKIds::OpenAutoAddToDataPadDialog)),                                      // 110
  QV_MSG(OnMultipleAddDialog, QV_C(VEKIds::RepeatSelectSettings)),
  QV_MSG(OnCursorDialog, QV_C(VEKIds::OpenCursorPreferencesDialog)),
  QV_MSG(OnEditMenuDialog, QV_C(VEKIds::OpenMenuPrefsDialog)),
  QV_MSG(OnFileSaveAs, QV_C(VEKIds::SaveUnderNewName)),
  QV_MSG(OnFileDialogMessage, QV_C(VEKIds::OpenFileAppendDialog)),                  // 115
  QV_MSG(OnImportMacrosDialog, QV_C(VEKIds::OpenImportMacrosDialog)),
  QV_MSG(OnFindDialog, QV_C(VEKIds::OpenFindDialog)),                                      // 117
  QV_MSG(OnOpenAddCommentDialog, QV_C(VEKIds::OpenAddCommentDialog)),
  QV_MSG(OnShowCommentAdvanced, QV_C(VEKIds::ShowCommentAdvanced)),
VEK_END_EVENT_TABLE(DTrevoDocument, DocumentMessageHandler)
    // clang-format on
