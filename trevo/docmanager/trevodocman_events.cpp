// The document manager's event table: File New, Close and Open with their enablers and the
// recent-files drop-down, the side-bar document buttons, and the framework events by which
// documents announce themselves.
#include <cstdio>

#include "framework/classobject.h"
#include "framework/vekids.h"
#include "platform/kernel/showcmd.h"
#include "platform/owl/menus/menu.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/document/docservices.h"
#include "trevo/document/trevodocument.h"
#include "trevo/views/appcontext.h"

namespace {

template <WORD N>
DWORD ManagerId() {
  return VEKDynamicIdFast<GUID_VEKSpace00668B09, N>();
}
template <WORD N>
DWORD ButtonId() {
  // Button ids are also used as plain numbers: a list position is added to ButtonId<0>(), and its
  // high word is handed to the button manager. The ids of this space therefore have to run on
  // consecutively with N.
  return VEKDynamicIdFast<Trevo::kButtonSpace, N>();
}
template <WORD N>
DWORD DocumentId() {
  return VEKDynamicIdFast<GUID_VEKDocumentSpace, N>();
}

// The record of Document+36: the document, its state flags, and the flags with bit 28 when
// it has unsaved changes.
struct DocumentStateRecord {
  IDocument *document;
  DWORD state;
  DWORD stateWithChanges;
};
// The record of Document+37.
struct DocumentTitleRecord {
  IDocument *document;
  const WCHAR *title;
};

constexpr UINT kMenuDocumentButton = 10009;
// These ids tie BuildDocumentButtonMenu, which puts them in the menu, to OnDocumentButtonMenu,
// which switches on the chosen one. A new item needs both.
constexpr UINT kItemSave = 201;
constexpr UINT kItemSaveAs = 202;
constexpr UINT kItemClose = 203;
constexpr UINT kItemBringToFront = 207;

}  // namespace

// clang-format off
VEK_BEGIN_EVENT_TABLE(TrevoDocMan, Trevo::DocManBase)
  VEKCommandRow<&TrevoDocMan::OnFileNew>(ManagerId<0>),
  VEKEnableRow<&TrevoDocMan::EnableNewOrOpen>(ManagerId<0>),
  VEKCommandRow<&TrevoDocMan::OnFileClose>(ManagerId<4>),
  VEKEnableRow<&TrevoDocMan::EnableClose>(ManagerId<4>),
  VEKCommandRow<&TrevoDocMan::OnFileOpen>(ManagerId<6>),
  VEKEnableRow<&TrevoDocMan::EnableNewOrOpen>(ManagerId<6>),
  VEKCommandRow<&TrevoDocMan::BuildRecentFilesMenu>(ManagerId<6>, kRowMenuPrepare),
  VEKCommandRow<&TrevoDocMan::OnRecentFilesMenu>(ManagerId<6>, kRowMenuChoice),
  VEKCommandRow<&TrevoDocMan::OnShowAllButton>(ButtonId<0xFFFF>),
  VEKCommandRangeRow<&TrevoDocMan::OnDocumentButton>(ButtonId<0>, ButtonId<33>),
  VEKEnableRangeRow<&TrevoDocMan::EnableDocumentButton>(ButtonId<0>, ButtonId<33>),
  VEKCommandRangeRow<&TrevoDocMan::BuildDocumentButtonMenu>(ButtonId<0>, ButtonId<33>,
                                                            kRowMenuPrepare),
  VEKCommandRangeRow<&TrevoDocMan::OnDocumentButtonMenu>(ButtonId<0>, ButtonId<33>,
                                                         kRowMenuChoice),
  VEKSubjectEventRow<&TrevoDocMan::OnDocumentActivated>(VEKConstId<kEventDocumentActivated>),
  VEKSubjectEventRow<&TrevoDocMan::OnDocumentStateChanged>(DocumentId<36>),
  VEKSubjectEventRow<&TrevoDocMan::OnDocumentTitleChanged>(DocumentId<37>),
  VEKSubjectEventRow<&TrevoDocMan::OnDocumentCreated>(VEKConstId<0x80000000>),
  VEKSubjectEventRow<&TrevoDocMan::OnDocumentRemoved>(VEKConstId<Trevo::kEventDocumentRemoved>),
  VEKSubjectEventRow<&TrevoDocMan::LogMessageBoxDuringStartupCheck>(VEKConstId<kEventAppMessageBox>),
  VEKSubjectEventRow<&TrevoDocMan::OnDocumentButtonTip>(VEKConstId<Trevo::kEventDocumentButtonTip>),
VEK_END_EVENT_TABLE(TrevoDocMan, Trevo::DocManBase)
    // clang-format on

    // ---------------------------------------------------------------------------------------
    // Commands

    // The command handlers are an interface boundary: nothing is thrown through them.
    template <class F>
    HRESULT Guarded(F &&command) {
  // An exception of any type becomes E_FAIL. A normal return is S_OK whatever the command
  // achieved, because the lambdas drop any result.
  try {
    command();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TrevoDocMan::OnFileNew() {
  return Guarded([this] { CmFileNew(); });
}

HRESULT TrevoDocMan::OnFileClose() {
  return Guarded([this] { CmFileClose(); });
}

HRESULT TrevoDocMan::OnFileOpen() {
  return Guarded([this] { owl::TDocManager::FileOpen(); });
}

// Serves both New and Open, which are allowed or refused together by QueryAllowed. A null enabler
// is accepted and still answers S_OK.
HRESULT TrevoDocMan::EnableNewOrOpen(IVEKCommandEnabler *enabler) {
  if (enabler) enabler->Enable(QueryAllowed() ? VARIANT_TRUE : VARIANT_FALSE);
  return S_OK;
}

HRESULT TrevoDocMan::EnableClose(IVEKCommandEnabler *enabler) {
  if (enabler) enabler->Enable(GetCurrentDoc() ? VARIANT_TRUE : VARIANT_FALSE);
  return S_OK;
}

// The recent-files service fills the drop-down. Without a service the answer is 1, which is
// S_FALSE and so still a success code to callers that test with SUCCEEDED.
HRESULT TrevoDocMan::BuildRecentFilesMenu(void *menu) {
  IVEKCommandHandler *service = GetRecentFilesService();
  if (!service) return 1;
  // Preparing and choosing share the Open command's id; only the row kind tells them apart. The
  // last argument is 0 here because no item has been chosen yet.
  return service->DispatchCommand(ManagerId<6>(), kRowMenuPrepare, menu, 0);
}

HRESULT TrevoDocMan::OnRecentFilesMenu(void *menu, DWORD value) {
  IVEKCommandHandler *service = GetRecentFilesService();
  if (!service) return 1;
  return service->DispatchCommand(ManagerId<6>(), kRowMenuChoice, menu, value);
}

// ---------------------------------------------------------------------------------------
// The side-bar document buttons (a plain list)

IDocument *TrevoDocMan::ButtonOwner::ActiveDocument() { return m_manager.ActiveDocument(); }

void TrevoDocMan::ButtonOwner::SetActiveDocument(IDocument *document) {
  m_manager.SetActiveDocument(document);
}

// Follows the order of the document list. A document for which DocumentFace gives null is left
// out, so the result can be shorter than the list.
std::vector<IDocument *> TrevoDocMan::ButtonOwner::OpenDocuments() {
  std::vector<IDocument *> open;
  for (owl::TDocument *doc : m_manager.GetDocList())
    if (IDocument *face = m_manager.DocumentFace(doc)) open.push_back(face);
  return open;
}

// The buttons know documents by interface pointer while closing needs the owl document, so the
// pointer is looked up first. One that is no longer listed is ignored.
void TrevoDocMan::ButtonOwner::CloseDocument(IDocument *document) {
  if (owl::TDocument *doc = m_manager.ListedDocument(document)) m_manager.DoFileCloseHR(doc);
}

ZEL::String TrevoDocMan::ButtonOwner::DocumentName(IDocument *document) {
  owl::TDocument *doc = m_manager.ListedDocument(document);
  return doc && doc->GetTitle() ? ZEL::String(doc->GetTitle()) : ZEL::String();
}

// Reads the flags last stored by OnDocumentStateChanged, not the document itself, so bit 28 is
// included. A document without a button reports 0.
DWORD TrevoDocMan::ButtonOwner::DocumentStatus(IDocument *document) {
  const Trevo::DocumentButton *button = m_manager.FindButton(document);
  return button ? button->state : 0;
}

bool TrevoDocMan::ButtonOwner::ApplicationVisible() { return VEK::IsApplicationVisible(); }

void TrevoDocMan::ButtonOwner::ShowDocumentWindows(IDocument *document, int command) {
  owl::TDocument *doc = m_manager.ListedDocument(document);
  if (!doc) return;
  Trevo::Host::Get().ShowDocumentFrames(*doc, command);
}

void TrevoDocMan::ButtonOwner::ShowOnly(IDocument *document) {
  TrevoAppContext::ShowDocument(document);
}

void TrevoDocMan::ButtonOwner::PumpWaitingMessages() { m_manager.PumpWaitingMessages(); }

// The result points into buttons_, so it must not be kept across an addition or removal there.
Trevo::DocumentButton *TrevoDocMan::FindButton(IDocument *document) {
  for (Trevo::DocumentButton &b : buttons_)
    if (b.document == document) return &b;
  return nullptr;
}

// An id stands for a button's current position and is reassigned by RemoveButton, so look it up
// afresh for each command.
Trevo::DocumentButton *TrevoDocMan::FindButtonByCommand(DWORD commandId) {
  for (Trevo::DocumentButton &b : buttons_)
    if (b.commandId == commandId) return &b;
  return nullptr;
}

// Matches by address and never dereferences the pointer passed in, so it can also tell whether a
// remembered pointer still belongs to a listed document. The null test keeps a null argument from
// matching a document that has no face.
owl::TDocument *TrevoDocMan::ListedDocument(IDocument *face) const {
  for (owl::TDocument *doc : GetDocList())
    if (face && DocumentFace(doc) == face) return doc;
  return nullptr;
}

void TrevoDocMan::RemoveButton(IDocument *document) {
  for (auto it = buttons_.begin(); it != buttons_.end(); ++it)
    if (it->document == document) {
      // Erasing invalidates the iterator, so the loop has to end here.
      buttons_.erase(it);
      break;
    }
  // Positions and ids stay contiguous from 0, as the status bar's buttons are.
  for (size_t n = 0; n < buttons_.size(); ++n) buttons_[n].commandId = ButtonId<0>() + DWORD(n);
  if (selectedButton_ == document) selectedButton_ = nullptr;
}

// A document without a button changes nothing. Otherwise the hidden list is rebuilt from scratch:
// with buttons A, B and C, selecting B with hideOthers leaves A and C hidden, and without it none.
void TrevoDocMan::SelectButton(IDocument *document, bool hideOthers) {
  if (!FindButton(document)) return;
  selectedButton_ = document;
  hidden_.clear();
  if (hideOthers)
    for (const Trevo::DocumentButton &b : buttons_)
      if (b.document != document) hidden_.push_back(b.document);
}

HRESULT TrevoDocMan::OnShowAllButton() {
  hidden_.clear();
  if (buttonManager_) buttonManager_->ShowAllDocuments();
  return S_OK;
}

// When a button manager exists it handles the whole command. The rest is the fallback that works
// on the plain list alone.
HRESULT TrevoDocMan::OnDocumentButton(DWORD commandId) {
  if (buttonManager_) {
    buttonManager_->OnButtonCommand(commandId);
    return S_OK;
  }
  // Within the button range, this id does for the plain list what OnShowAllButton does: it empties
  // the hidden list.
  if (commandId == ButtonId<32>()) {
    hidden_.clear();
    return S_OK;
  }
  Trevo::DocumentButton *button = FindButtonByCommand(commandId);
  if (!button) return S_OK;
  // A button is only acted on for a document that is still open.
  owl::TDocument *doc = ListedDocument(button->document);
  if (!doc) return S_OK;
  // The last button point decides between the two meanings of a click: inside the close area it
  // closes the document, elsewhere it selects it. PtInRect counts the left and top edges as
  // inside, the right and bottom ones as outside.
  if (PtInRect(&button->closeArea, lastButtonPoint_)) return DoFileCloseHR(doc);
  SelectButton(button->document, true);
  return S_OK;
}

HRESULT TrevoDocMan::EnableDocumentButton(DWORD, IVEKCommandEnabler *enabler) {
  // The main frame's test: the buttons act while a document is open.
  if (enabler) enabler->Enable(GetDocList().empty() ? VARIANT_FALSE : VARIANT_TRUE);
  return S_OK;
}

HRESULT TrevoDocMan::BuildDocumentButtonMenu(DWORD commandId, void *menu) {
  auto handle = static_cast<HMENU>(menu);
  if (!handle) return E_INVALIDARG;
  // Items are added only to an empty menu, so preparing the same menu again does not duplicate
  // them.
  if (GetMenuItemCount(handle) <= 0) {
    AppendMenuW(handle, MF_STRING, kItemClose, u"&Close");
    AppendMenuW(handle, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(handle, MF_STRING, kItemSave, u"&Save");
    AppendMenuW(handle, MF_STRING, kItemSaveAs, u"&Save As...");
    AppendMenuW(handle, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(handle, MF_STRING, kItemBringToFront, u"&Bring to Front");
  }
  Trevo::DocumentButton *button = FindButtonByCommand(commandId);
  // Worked out on every preparation, since a reused menu keeps its earlier grey state. With one
  // document open the item is grey; with two it is grey on the active document's button and
  // enabled on the other's.
  const bool grey = GetDocumentCount() < 2 || !button || button->document == ActiveDocument();
  EnableMenuItem(handle, kItemBringToFront, MF_BYCOMMAND | (grey ? MF_GRAYED : MF_ENABLED));
  return S_OK;
}

HRESULT TrevoDocMan::OnDocumentButtonMenu(DWORD commandId, void *, DWORD item) {
  Trevo::DocumentButton *button = FindButtonByCommand(commandId);
  // The document is looked up again at choice time; if its button or list entry has gone by then,
  // the choice does nothing.
  owl::TDocument *doc = button ? ListedDocument(button->document) : nullptr;
  if (!doc) return S_OK;
  switch (item) {
    case kItemClose:
      return DoFileCloseHR(doc);
    case kItemBringToFront:
      BringDocumentToFront(doc);
      return S_OK;
    case kItemSave:
      if (doc && !doc->Commit(true)) PostDocError(*doc, 32516, MB_OK);
      return S_OK;
    case kItemSaveAs:
      // The order of the tests matters: if SelectAnySave returns false, nothing is committed and
      // no error is posted. Only a failed Commit reports one.
      if (doc && SelectAnySave(*doc, true) && !doc->Commit(true)) PostDocError(*doc, 32516, MB_OK);
      return S_OK;
    default:
      return S_OK;
  }
}

// ---------------------------------------------------------------------------------------
// Observed events

int TrevoDocMan::OnDocumentActivated(ISubject *, void *args) {
  if (const auto *record = static_cast<const Trevo::DocumentEventRecord *>(args)) {
    // Passing false means activation empties the hidden list instead of hiding the other
    // documents.
    SelectButton(record->document, false);
    if (buttonManager_) buttonManager_->SelectDocument(record->document, false);
  }
  return 1;
}

int TrevoDocMan::OnDocumentCreated(ISubject *, void *args) {
  const auto *record = static_cast<const Trevo::DocumentEventRecord *>(args);
  // Only a record whose two pointers are equal and not null is acted on; OnDocumentRemoved applies
  // the same test.
  if (!record || !record->document || record->document != record->same) return 1;
  // A repeated announcement adds no second button, but the selection, the manager call and the
  // state notification below still happen.
  if (!FindButton(record->document)) {
    Trevo::DocumentButton button;
    button.document = record->document;
    button.commandId = ButtonId<0>() + DWORD(buttons_.size());
    for (owl::TDocument *doc : GetDocList())
      if (DocumentFace(doc) == record->document) button.text = ZEL::String(doc->GetTitle());
    buttons_.push_back(button);
  }
  selectedButton_ = record->document;
  // The button manager is created on the first announcement that finds a button bar. The owner
  // comes first because the manager is given a raw pointer to it.
  if (buttonBar_ && !buttonManager_) {
    buttonOwner_ = std::make_unique<ButtonOwner>(*this);
    buttonManager_ = std::make_unique<SBDocumentBtnManager::DocButtonManager>(
        buttonBar_, buttonOwner_.get(), WORD(ButtonId<0>() >> 16), false);
  }
  if (buttonManager_) buttonManager_->AddDocument(record->document);
  for (owl::TDocument *doc : GetDocList()) {
    auto *trevo = dynamic_cast<DTrevoDocument *>(doc);
    if (!trevo || DocumentFace(doc) != record->document) continue;
    const DWORD state = trevo->DataInfo() ? trevo->DataInfo()->StateFlags() : 0;
    // A state of 0x3 is sent as 0x3 and 0x10000003 when the document is dirty, and as 0x3 twice
    // when it is not. Without data info the state counts as 0.
    DocumentStateRecord changed{record->document, state,
                                trevo->IsDirty() ? (state | 0x10000000u) : state};
    // Sends the event that OnDocumentStateChanged handles, so a new button can get its flags
    // without waiting for a change. The record is a local variable, so its address is valid only
    // during this call.
    VEKSubject::Notify(DocumentId<36>(), &changed);
  }
  return 1;
}

int TrevoDocMan::OnDocumentRemoved(ISubject *, void *args) {
  const auto *record = static_cast<const Trevo::DocumentEventRecord *>(args);
  if (record && record->document && record->document == record->same) {
    // The plain list is updated first, so if the manager asks its owner for this document's status
    // while removing it, the answer is 0.
    RemoveButton(record->document);
    if (buttonManager_) buttonManager_->RemoveDocument(record->document);
  }
  return 1;
}

int TrevoDocMan::OnDocumentStateChanged(ISubject *, void *args) {
  const auto *record = static_cast<const DocumentStateRecord *>(args);
  if (record)
    if (Trevo::DocumentButton *button = FindButton(record->document)) {
      // Keeps the combined flags, so the stored state shows unsaved changes as well.
      button->state = record->stateWithChanges;
      if (buttonManager_) buttonManager_->SetDocumentState(record->document, button->state);
    }
  return 1;
}

int TrevoDocMan::OnDocumentTitleChanged(ISubject *, void *args) {
  const auto *record = static_cast<const DocumentTitleRecord *>(args);
  if (record)
    if (Trevo::DocumentButton *button = FindButton(record->document)) {
      button->text = ZEL::String(record->title ? record->title : u"");
      if (buttonManager_) buttonManager_->SetDocumentTitle(record->document, button->text);
    }
  return 1;
}

int TrevoDocMan::OnDocumentButtonTip(ISubject *, void *args) {
  const auto *tip = static_cast<const Trevo::DocumentButtonTipRecord *>(args);
  if (tip && buttonManager_)
    buttonManager_->ShowBalloonTip(tip->kind, tip->document,
                                   ZEL::String(tip->title ? tip->title : u""), tip->icon,
                                   ZEL::String(tip->text ? tip->text : u""));
  return 1;
}

int TrevoDocMan::LogMessageBoxDuringStartupCheck(ISubject *, void *args) {
  auto *request = static_cast<AppMessageBoxRequest *>(args);
  // Unless StartSampling returns true, the request is left untouched.
  if (!request || !StartSampling()) return 1;
  const std::u16string line = Trevo::BootLogSeconds().ToStdWString() + u": " +
                              (request->caption ? request->caption : u"") + u": " +
                              (request->text ? request->text : u"");
  BootLog(ZEL::String(line.c_str()));
  // Sets the top bit and keeps the others, so status already gathered there survives.
  if (request->status) *request->status |= LONG(0x80000000u);
  // The box is not shown: it answers as if refused (OK for a box with OK alone).
  if (request->result) *request->result = Trevo::RefusingAnswer(request->style);
  return 1;
}

int Trevo::RefusingAnswer(UINT style) {
  // The low four bits hold the button set; masking drops the icon and default-button flags.
  // MB_YESNO | MB_ICONERROR is 0x14, which masks to 4, MB_YESNO, and gives IDNO.
  switch (style & 0xF) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:  // OK/Cancel, Yes/No/Cancel, Retry/Cancel, Cancel/Try/Continue
      return IDCANCEL;
  }
}
