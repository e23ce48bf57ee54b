/*
 * Keeps a row of document buttons on a gadget bar, with a show-all button ahead of them once a
 * second document is added. An entry's position in m_buttons determines its command id through
 * ButtonId, so a removal takes the whole row down and rebuilds it. Clicks come back as command
 * ids, are matched to an entry and turn into calls on m_owner, which does the work on documents
 * and windows. The bar is held by window handle and looked up anew, so stored gadget pointers may
 * be used only while that lookup succeeds.
 */
#include "trevo/docmanager/docbuttons.h"

#include "controls/edits/balloonhelp.h"
#include "framework/application.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/kernel/showcmd.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "trevo/views/appcontext.h"

namespace SBDocumentBtnManager {

namespace {

constexpr int kShowAllImage = 32;
constexpr DWORD kBalloonOptions = 0x14C3D;
constexpr DWORD kBalloonLayout = 0x2111;
constexpr UINT kBalloonTimer = 1;
constexpr UINT kBalloonMs = 7000;

// Gives 0 for a null command.
int HandleOf(IVEKCommand *command) {
  DWORD handle = 0;
  if (command) command->GetHandle(&handle);
  return int(handle);
}

CComPtr<IVEKCommand> MakeCommand(DWORD id, const ZEL::String &text, IUnknown *handler) {
  CComPtr<IVEKCommand> command;
  // On failure the pointer is emptied, so callers see either a usable command or null.
  if (FAILED(VEK::CreateCommandFromTexts(&command.p, id, ZEL::String(), text, ZEL::String(), 0,
                                         ZEL::String(), ZEL::String(), ZEL::String(), 0, handler)))
    command.Release();
  return command;
}

HMENU ButtonMenu() {
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuW(menu, MF_STRING, 203, u"&Close");
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, 201, u"&Save");
  ::AppendMenuW(menu, MF_STRING, 202, u"&Save As...");
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, 207, u"&Bring to Front");
  return menu;
}

}  // namespace

void FireDocumentsShownEvent() {
  IVEKApplication *app = VEK::GetApplication();
  CComPtr<ISubject> sink;
  if (app && SUCCEEDED(app->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&sink.p))) &&
      sink)
    sink->Notify(kDocumentsShownEvent, reinterpret_cast<void *>(kDocumentsShownArgument));
}

// The test state wins over the changed state, and the wave bit counts only together with changed.
// Changed plus wave, not crossed, gives resource 89 with 9 frames; wave alone falls through to
// resource 88 with 1 frame.
ButtonImage ImageOf(DWORD status) {
  const bool crossed = (status & kStateCrossed) != 0;
  if (status & kStateTest) return crossed ? ButtonImage{87, 2} : ButtonImage{90, 2};
  if (status & kStateChanged) {
    if (status & kStateWave) return crossed ? ButtonImage{86, 9} : ButtonImage{89, 9};
    return crossed ? ButtonImage{91, 1} : ButtonImage{92, 1};
  }
  return crossed ? ButtonImage{85, 1} : ButtonImage{88, 1};
}

DocButtonManager::DocButtonManager(owl::TGadgetWindow *bar, DocButtonOwner *owner, WORD space,
                                   bool startAfterTwo)
    : m_barWindow(bar ? bar->GetHandle() : nullptr),
      m_owner(owner),
      m_space(space),
      m_startAfterTwo(startAfterTwo) {
  m_buttons.reserve(8);
}

DocButtonManager::~DocButtonManager() = default;

// Null when the window no longer exists or is not a gadget window, so callers must test the result
// each time and not keep it.
owl::TGadgetWindow *DocButtonManager::Bar() const {
  return dynamic_cast<owl::TGadgetWindow *>(owl::TWindow::GetWindowPtr(m_barWindow));
}

DocButtonManager::DocGadgetRef *DocButtonManager::Find(IDocument *document) {
  if (!document) return nullptr;
  for (DocGadgetRef &b : m_buttons)
    if (b.document == document) return &b;
  return nullptr;
}

// Asks the commands themselves for their ids. The returned pointer goes into m_buttons and is good
// only until an entry is added or erased.
DocButtonManager::DocGadgetRef *DocButtonManager::FindByCommand(DWORD commandId) {
  for (DocGadgetRef &b : m_buttons) {
    DWORD id = 0;
    if (b.command && SUCCEEDED(b.command->GetId(&id)) && id == commandId) return &b;
  }
  return nullptr;
}

ZELControls::DocumentGadget *DocButtonManager::GadgetOf(IDocument *document) const {
  for (const DocGadgetRef &b : m_buttons)
    if (b.document == document) return b.gadget;
  return nullptr;
}

DWORD DocButtonManager::CommandOf(IDocument *document) const {
  for (const DocGadgetRef &b : m_buttons) {
    DWORD id = 0;
    if (b.document == document && b.command && SUCCEEDED(b.command->GetId(&id))) return id;
  }
  // 0 stands for no button or no command.
  return 0;
}

void DocButtonManager::Layout() {
  owl::TGadgetWindow *const bar = Bar();
  if (!bar || !bar->GetHandle()) return;
  bar->LayoutSession();
  ::InvalidateRect(bar->GetHandle(), nullptr, TRUE);
}

// Needs the entry to be in m_buttons already, because the state set near the end is applied
// through Find(). Without a bar the entry still gets its command, and its gadget stays null.
void DocButtonManager::MakeButton(size_t n) {
  owl::TGadgetWindow *const bar = Bar();
  DocGadgetRef &entry = m_buttons[n];
  const ZEL::String name = m_owner ? m_owner->DocumentName(entry.document) : ZEL::String();
  entry.command = MakeCommand(ButtonId(n), name, m_owner ? m_owner->CommandHandler() : nullptr);
  if (!bar) return;
  HMENU menu = ButtonMenu();
  entry.gadget = new ZELControls::DocumentGadget(menu, entry.command, owl::TResId(88));
  ::DestroyMenu(menu);
  // The insertion point is worked out once, before any button is on the bar; later the first
  // gadget could be one of our own. With gadgets A, B, C and m_startAfterTwo set, it is C, and
  // since new buttons go in directly before C, they line up in the order of m_buttons.
  if (!m_siblingFixed) {
    m_firstSibling = bar->FirstGadget();
    if (m_startAfterTwo && m_firstSibling) {
      owl::TGadget *second = bar->NextGadget(*m_firstSibling);
      m_firstSibling = second ? bar->NextGadget(*second) : nullptr;
    }
    m_siblingFixed = true;
  }
  bar->Insert(*entry.gadget, owl::TGadgetWindow::Before, m_firstSibling);
  entry.gadget->SetText(name.c_str());
  // Must follow the assignment of entry.gadget, as SetDocumentState does nothing for an entry
  // without one.
  SetDocumentState(entry.document, m_owner ? m_owner->DocumentStatus(entry.document) : 0);
  Layout();
}

void DocButtonManager::MakeShowAll() {
  owl::TGadgetWindow *const bar = Bar();
  if (!bar) return;
  m_showAllCommand = MakeCommand(ShowAllId(), ZEL::String(u"Show all views for all open documents"),
                                 m_owner ? m_owner->CommandHandler() : nullptr);
  m_showAll = new ZELControls::ShowAllDocumentsGadget(HandleOf(m_showAllCommand),
                                                      owl::TResId(kShowAllImage));
  // Goes before the first document button, so it leads the row; with no such button it takes the
  // place where the buttons would start.
  owl::TGadget *sibling = m_buttons.empty() || !m_buttons.front().gadget
                              ? m_firstSibling
                              : static_cast<owl::TGadget *>(m_buttons.front().gadget);
  bar->Insert(*m_showAll, owl::TGadgetWindow::Before, sibling);
  Layout();
}

void DocButtonManager::DropGadgets() {
  owl::TGadgetWindow *const bar = Bar();
  // A bar that went took its gadgets along.
  for (DocGadgetRef &b : m_buttons) {
    if (b.gadget && bar) {
      // The gadget has to leave the bar before it is deleted, or the bar would keep a pointer to
      // freed memory.
      bar->Remove(*b.gadget);
      delete b.gadget;
    }
    b.gadget = nullptr;
    b.command.Release();
  }
  if (m_showAll && bar) {
    bar->Remove(*m_showAll);
    delete m_showAll;
  }
  // Cleared even when the bar is gone, since AddDocument and BalloonTarget take a non-null pointer
  // for a live gadget.
  m_showAll = nullptr;
  m_showAllCommand.Release();
}

void DocButtonManager::AddDocument(IDocument *document) {
  if (!document || Find(document)) return;
  // Runs before the new entry is added, so a non-empty list means that this is at least the second
  // document. A single document gets no show-all button.
  if (!m_buttons.empty() && !m_showAll) MakeShowAll();
  m_buttons.push_back(DocGadgetRef{document, nullptr, nullptr});
  MakeButton(m_buttons.size() - 1);
  SelectDocument(document, false);
}

// A null document gives S_FALSE, while one without a button counts as already removed and gives
// S_OK.
HRESULT DocButtonManager::RemoveDocument(IDocument *document) {
  if (!document) return S_FALSE;
  if (!Find(document)) return S_OK;
  // The gadgets go while m_buttons still lists them all; erasing the entry first would lose the
  // pointer to its gadget. With ids 0, 1, 2 by position, removing the middle entry makes the third
  // button the second, so its command must be made again.
  DropGadgets();
  for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it)
    if (it->document == document) {
      m_buttons.erase(it);
      break;
    }
  // Positions and ids stay contiguous from 0.
  for (size_t n = 0; n < m_buttons.size(); ++n) MakeButton(n);
  if (m_buttons.size() > 1) MakeShowAll();
  IDocument *show = m_owner ? m_owner->ActiveDocument() : nullptr;
  // The owner may still name the document being removed as active, or one without a button; the
  // last button's document is then shown instead.
  if (!show || show == document || !Find(show))
    show = m_buttons.empty() ? nullptr : m_buttons.back().document;
  if (show) {
    SelectDocument(show, false);
    if (m_owner) m_owner->ShowDocumentWindows(show, SW_SHOW);
  }
  Layout();
  return S_OK;
}

// The active document is set even when the application is hidden, but then the call ends with
// S_FALSE before any window or button changes. hideOthers decides whether the other documents'
// windows are hidden; adding or removing a document leaves them as they are.
HRESULT DocButtonManager::SelectDocument(IDocument *document, bool hideOthers) {
  if (!document) return S_FALSE;
  if (m_owner) m_owner->SetActiveDocument(document);
  if (m_owner && !m_owner->ApplicationVisible()) return S_FALSE;
  if (m_owner) m_owner->FireDocumentsShown();
  if (hideOthers && m_owner) {
    for (IDocument *other : m_owner->OpenDocuments())
      if (other != document) m_owner->ShowDocumentWindows(other, SW_HIDE);
    m_owner->ShowOnly(document);
  }
  // Puts one button down and the rest up, so the row behaves like a radio group.
  for (DocGadgetRef &b : m_buttons)
    if (b.gadget)
      b.gadget->SetButtonState(b.document == document ? owl::TButtonGadget::Down
                                                      : owl::TButtonGadget::Up);
  return S_OK;
}

HRESULT DocButtonManager::SetDocumentTitle(IDocument *document, const ZEL::String &title) {
  DocGadgetRef *entry = Find(document);
  if (!entry) return S_FALSE;
  if (entry->gadget) entry->gadget->SetText(title.c_str());
  Layout();
  return S_OK;
}

void DocButtonManager::SetDocumentState(IDocument *document, DWORD status) {
  DocGadgetRef *entry = Find(document);
  if (!entry || !entry->gadget) return;
  const ButtonImage image = ImageOf(status);
  entry->gadget->SetAnimation(owl::TResId(image.resource), image.frames);
  entry->gadget->Invalidate();
}

void DocButtonManager::ShowAllDocuments() {
  if (!m_owner) return;
  for (IDocument *document : m_owner->OpenDocuments())
    m_owner->ShowDocumentWindows(document, SW_SHOWNOACTIVATE);
  m_owner->FireDocumentsShown();
}

void DocButtonManager::OnButtonCommand(DWORD commandId) {
  if (commandId == ShowAllId()) {
    ShowAllDocuments();
    return;
  }
  DocGadgetRef *entry = FindByCommand(commandId);
  if (!entry) return;
  // One command id serves both the close area and the rest of the button, so the gadget's last
  // recorded point tells which was meant.
  if (entry->gadget && entry->gadget->GetCloseRect().Contains(entry->gadget->GetLastPoint())) {
    if (m_owner) m_owner->CloseDocument(entry->document);
    return;
  }
  SelectDocument(entry->document, true);
}

void DocButtonManager::CloseDocument(DWORD commandId) {
  DocGadgetRef *entry = FindByCommand(commandId);
  if (!entry || !m_owner) return;
  // Taken out of the entry first: if closing leads to RemoveDocument, the entry pointer no longer
  // holds good.
  IDocument *document = entry->document;
  // Lives to the end of the function, so it also covers the messages pumped after the close.
  TrevoAppContext::CommandContextLock lock;
  m_owner->CloseDocument(document);
  m_owner->PumpWaitingMessages();
}

void DocButtonManager::BringToFront(DWORD commandId) {
  DocGadgetRef *entry = FindByCommand(commandId);
  if (!entry || !m_owner) return;
  m_owner->ShowDocumentWindows(entry->document, SW_SHOW);
  m_owner->FocusCurrentView(entry->document);
}

bool DocButtonManager::CanBringToFront(DWORD commandId) {
  DocGadgetRef *entry = FindByCommand(commandId);
  // Offered only with two or more buttons, and not for the document that is already active.
  return entry && m_buttons.size() >= 2 && m_owner && entry->document != m_owner->ActiveDocument();
}

void DocButtonManager::SelectNextDocument(bool forward) {
  if (m_buttons.size() < 2 || !m_owner) return;
  IDocument *active = m_owner->ActiveDocument();
  // An active document without a button counts as position 0, so stepping forward from it goes to
  // the second button.
  size_t at = 0;
  for (size_t n = 0; n < m_buttons.size(); ++n)
    if (m_buttons[n].document == active) at = n;
  const size_t count = m_buttons.size();
  // Adding count before subtracting keeps the unsigned value from wrapping below zero: with 3
  // buttons, going back from 0 gives (0 + 3 - 1) % 3 = 2.
  const size_t next = forward ? (at + 1) % count : (at + count - 1) % count;
  SelectDocument(m_buttons[next].document, true);
}

owl::TGadget *DocButtonManager::BalloonTarget(int kind, IDocument *document) {
  owl::TGadgetWindow *const bar = Bar();
  if (!bar) return nullptr;
  switch (kind) {
    case 1: {
      IVEKCommandClass *commands = VEK::GetCommandClass();
      const WORD space = VEK::IdSpaceOf(kTrevoAppCommandSpace);
      CComPtr<IVEKCommand> command;
      if (!commands || !space ||
          FAILED(commands->FindCommandById(DWORD(space) << 16 | 28, &command.p)) || !command)
        return nullptr;
      return bar->GadgetWithId(HandleOf(command));
    }
    case 2:
      return m_showAll;
    case 3: {
      DocGadgetRef *entry = Find(document);
      return entry ? entry->gadget : nullptr;
    }
    case 4:
      return bar->GadgetWithId(32765);
    case 5:
      return bar->GadgetWithId(32761);
    case 6:
      return bar->GadgetWithId(32764);
    case 7:
      return bar->GadgetWithId(32763);
    default:
      return bar->GadgetWithId(0);
  }
}

bool DocButtonManager::ShowBalloonTip(int kind, IDocument *document, const ZEL::String &title,
                                      int icon, const ZEL::String &text) {
  owl::TGadgetWindow *const bar = Bar();
  owl::TGadget *target = BalloonTarget(kind, document);
  if (!target || !bar || !bar->GetHandle()) return false;
  const owl::TRect bounds = target->GetBounds();
  // The balloon points at the middle of the gadget. Gadget bounds are relative to the bar, hence
  // the conversion to screen coordinates.
  POINT anchor{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
  ::ClientToScreen(bar->GetHandle(), &anchor);
  // The last balloon goes when the next one comes (or with the manager).
  m_balloon = std::make_unique<WTL::CBalloonHelp>();
  m_balloon->SetIconByName(icon ? MAKEINTRESOURCEW(icon) : nullptr);
  if (!m_balloon->Show(bar->GetHandle(), title.c_str(), text.c_str(), &anchor, kBalloonOptions,
                       nullptr, 0, kBalloonLayout)) {
    // A balloon that failed to show is dropped at once, so m_balloon does not hold on to it.
    m_balloon.reset();
    return false;
  }
  if (m_balloon->m_hWnd) ::SetTimer(m_balloon->m_hWnd, kBalloonTimer, kBalloonMs, nullptr);
  return true;
}

}  // namespace SBDocumentBtnManager
