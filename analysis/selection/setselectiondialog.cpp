/*
 * Runs a dialog that edits a document's selection through a working clone of it. User edits go
 * from the time view's range and the channel picker into the clone by ApplyAndSend, and from there
 * as a selection message to the target. Changes in the document come back through the observer to
 * OnDocumentEvent, which clones the selection again and refills the controls. The busy flag,
 * shared by the handlers, keeps an edit's own echo from refilling the fields while it is still
 * being sent. LetDocumentGo ends all use of the document, and later handlers test the alive flag
 * or the pointers it cleared.
 */
#include "analysis/selection/setselectiondialog.h"

#include "analysis/datapad/showselection.h"
#include "analysis/selection/selection_res.h"
#include "analysis/selection/selectionapply.h"
#include "controls/edits/channelpicker.h"
#include "controls/ui/helpbutton.h"
#include "controls/ui/placement.h"
#include "framework/vekids.h"
#include "messages/selection/selectionmessage.h"
#include "platform/com/refcount.h"
#include "platform/controls/commctrl.h"
#include "platform/kernel/systime.h"
#include "platform/owl/windows/windowev.h"
#include "platform/resources/resources.h"
#include "utility/arrays/bitset.h"
#include "utility/text/zelstring.h"

namespace SetSelection {

namespace {

// Empty when the string is missing. The buffer holds 255 characters and the terminator, so longer
// resources are cut there.
std::u16string Text(UINT id) {
  WCHAR buffer[256] = {};
  const int n = ::LoadStringW(nullptr, id, buffer, 256);
  return n > 0 ? std::u16string(reinterpret_cast<const char16_t *>(buffer), size_t(n))
               : std::u16string();
}

// Block and offset as one number, the form in which the view's editor keeps its range.
LONGLONG Packed(const TickPosition &p) { return ZELTimeGUI::Position(p.block, p.offset); }

// One value as the message maker's data record: the type signature, then the value.
struct ValueRecord {
  // ModeChanged writes 0x4 here before a mode index and 0x1 before the as-seconds flag.
  DWORD signature;
  DWORD value;
};

}  // namespace

// These two ids serve both directions: ModeChanged sends under them and the event table at the end
// listens for them. They are fetched at run time, and ModeChanged sends nothing while an id is 0.
DWORD SelectInSecondsMessageId() { return VEKDynamicId<GUID_VEKSpaceCC67F537, 0>(); }
DWORD DisplayModeMessageId() { return VEKDynamicId<GUID_VEKSpaceCC67F537, 1>(); }

// The document's events, through the subject's observer face.
class SetSelectionDialogImp::Observer final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>, IObserver> {
 public:
  // Owned by the dialog's unique_ptr and holding a plain reference to the dialog, so the subject
  // must be detached before either of them goes.
  explicit Observer(SetSelectionDialogImp &dialog) : m_dialog(dialog) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IObserver>(this, iid, out);
  }
  STDMETHODIMP AttachTo(ISubject *) override { return S_OK; }
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *) override {
    return m_dialog.OnDocumentEvent(id);
  }

 private:
  SetSelectionDialogImp &m_dialog;
};

// The bases read links before it is moved into m_links, because bases are initialised before
// members. The members after m_links read m_links instead, so they must stay declared after it.
SetSelectionDialogImp::SetSelectionDialogImp(owl::TWindow *parent, DialogLinks links)
    : owl::TDialog(parent, owl::TResId(u"SETSELECTION")),
      ContextualWindow(links.context),
      zeltest::PersistantWnd(links.parentHandler, nullptr, kDialogWindowFlags),
      m_links(std::move(links)),
      m_document(m_links.document),
      m_observer(std::make_unique<Observer>(*this)),
      m_settings(m_links.settings ? m_links.settings : &m_ownSettings) {
  // Shown by the application's visibility.
  mLastShowCmd = m_links.applicationVisible ? 1 : 0;
  if (m_links.applicationVisible) TWindow::Attr.Style |= WS_VISIBLE;
  m_picker = new ZELControls::ChannelPicker(this, IDC_SETSEL_CHANNELS);
  m_help = ZELControls::MakeHelpButton(this);
  // The working clone and its data are fetched before the observer is attached, so no event
  // arrives ahead of them.
  Reload();
  // A failed Attach drops the subject again; a non-null m_subject therefore means that a Detach is
  // still owed.
  if (m_document &&
      SUCCEEDED(m_document->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&m_subject.p))) &&
      m_subject && FAILED(m_subject->Attach(m_observer.get())))
    m_subject.Release();
}

// The view goes first, since it was built with this dialog as its parent and listener.
SetSelectionDialogImp::~SetSelectionDialogImp() {
  m_view.reset();
  Detach();
}

// May run more than once: the destructor, EvDestroy and LetDocumentGo all call it, and after the
// first call both the subject and the settings owner are null.
void SetSelectionDialogImp::Detach() {
  if (m_subject) m_subject->Detach(m_observer.get());
  m_subject.Release();
  // The recording's settings go with the recording: the dialog keeps a copy from here on.
  if (m_links.settingsOwner) {
    // Copy, repoint, then release: releasing first could leave m_settings pointing into a
    // destroyed object.
    m_ownSettings = *m_settings;
    m_settings = &m_ownSettings;
    m_links.settingsOwner.Release();
  }
}

bool SetSelectionDialogImp::IsDurationLocked() { return m_view && m_view->editor.locked; }

// Zero without a document, on failure or for a negative count. Loops bounded by it may therefore
// use m_document without a test of their own.
LONG SetSelectionDialogImp::Channels() const {
  LONG count = 0;
  if (m_document && FAILED(m_document->GetNumDataChannels(&count))) count = 0;
  return count > 0 ? count : 0;
}

// Combo position 0 to 2 is the view mode. Before the window exists, or when nothing is chosen
// (CB_ERR, -1), the answer is 1.
int SetSelectionDialogImp::ModeIndex() const {
  const LRESULT i = GetHandle() ? SendDlgItemMsg(IDC_SETSEL_MODE, CB_GETCURSEL) : 1;
  return i >= 0 && i <= 2 ? int(i) : 1;
}

bool SetSelectionDialogImp::AsSecondsChecked() const {
  return GetHandle() && IsDlgButtonChecked(IDC_SETSEL_AS_SECONDS) == BST_CHECKED;
}

// The order matters: the combo and the check boxes must hold their values before Refresh, which
// builds the view from them. m_setUp is raised last, so tick notifications during set-up do not
// reach ChannelsChanged's work.
void SetSelectionDialogImp::SetupWindow() {
  owl::TDialog::SetupWindow();
  if (!Position(nullptr)) ZELControls::PositionWindow(*this, 0, nullptr, 0);
  UpdateCaption();
  if (HWND place = GetItemHandle(IDC_SETSEL_VIEW_PLACE)) ::ShowWindow(place, SW_HIDE);
  if (m_help) ZELControls::SetupHelpButton(*m_help);
  // The item order defines the mode numbers read by ModeIndex and sent by ModeChanged, so it must
  // not change on its own.
  for (UINT id : {IDS_SETSEL_FROM_START_OF_BLOCK, IDS_SETSEL_FROM_START_OF_FILE,
                  IDS_SETSEL_TIME_OF_DAY}) {
    const std::u16string item = Text(id);
    SendDlgItemMsg(IDC_SETSEL_MODE, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(item.c_str()));
  }
  LONG word = 0;
  if (m_document) m_document->GetTimeFormat(&word);
  m_timeDisplay = DWORD(word);
  // The default comes from the document's time format and must be set before AsSeconds is read for
  // the check box below.
  m_settings->SetAsSecondsDefault(AsSecondsDefaultOf(m_timeDisplay));
  SendDlgItemMsg(IDC_SETSEL_MODE, CB_SETCURSEL, WPARAM(ModeIndexOfTimeDisplay(m_timeDisplay, 1)));
  DWORD records = 0;
  // The starting point for CheckHasData, which acts only when this answer changes. No data object
  // counts as no data.
  m_hasData = m_data && SUCCEEDED(m_data->GetNumRecords(0, &records)) && records > 0;
  m_known = true;
  m_picker->CollapseToAll = true;
  ChannelNames();
  m_settings->SetLockedDefault(false);
  CheckDlgButton(IDC_SETSEL_LOCKED, m_settings->Locked() ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_SETSEL_AS_SECONDS, m_settings->AsSeconds() ? BST_CHECKED : BST_UNCHECKED);
  m_settings->SetLocked(m_settings->Locked());
  m_settings->SetAsSeconds(m_settings->AsSeconds());
  Refresh(true);
  m_setUp = true;
}

void SetSelectionDialogImp::UpdateCaption() {
  std::u16string caption = Text(IDS_SETSEL_CAPTION);
  if (caption.empty()) caption = u"Set Selection";
  caption += u" - ";
  if (m_links.title) caption += m_links.title();
  if (GetHandle()) SetWindowText(reinterpret_cast<LPCWSTR>(caption.c_str()));
}

// Works on a clone, so edits reach the document only through Send. When no selection or clone can
// be had, the early returns leave the previous working selection and data in place.
void SetSelectionDialogImp::Reload() {
  if (!m_document) return;
  CComPtr<IAutoTrevoSelection> current;
  if (FAILED(m_document->GetSelection(&current.p)) || !current) return;
  CComPtr<IAutoTrevoSelection> clone;
  if (FAILED(current->Clone(&clone.p)) || !clone) return;
  m_working = clone;
  DataSpaceId space;
  m_working->GetDataSpace(&space);
  // The data object is looked up by the selection's own data space, so it follows when the
  // selection moves to another kind of data.
  const DataKindRecord kind{space.id, space.word};
  CComPtr<IRecordData> data;
  if (SUCCEEDED(m_document->GetRecordDataOfKind(0, &kind, &data.p))) m_data = data;
}

// A channel whose title can't be read is still listed, with an empty name, so the picker's numbers
// stay equal to the channel numbers. The ticks are then set again from the working selection.
void SetSelectionDialogImp::ChannelNames() {
  ZELControls::ChannelPicker::ChannelMap names;
  const LONG count = Channels();
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IZELString> title;
    ZEL::String text;
    if (SUCCEEDED(m_document->QueryChannelTitle(i, &title.p)) && title)
      text = ZEL::String::FromInterface(title);
    names[unsigned(i)] = text;
  }
  m_picker->SetChannels(names);
  PickerFromSelection();
}

// Without a position every channel is ticked. Otherwise the ticks mirror the selection: with 4
// channels of which 0 and 2 are selected, bits 0 and 2 are set and channel 1 clears all, so the
// mask is used. If all 4 are selected, the picker's all state is used instead.
void SetSelectionDialogImp::PickerFromSelection() {
  if (!m_picker->GetHandle()) return;
  VARIANT_BOOL has = VARIANT_FALSE;
  if (m_working) m_working->HasPosition(&has);
  const LONG count = Channels();
  ZEL::Bitset mask;
  bool all = !has;
  if (has) {
    all = true;
    for (LONG c = 0; c < count; ++c) {
      VARIANT_BOOL selected = VARIANT_FALSE;
      m_working->IsChannelSelected(c, &selected);
      if (selected)
        mask.SetBit(ULONG(c), true);
      else
        all = false;
    }
  }
  if (all)
    m_picker->SetAllTicks(true);
  else
    m_picker->SetSelection(mask);
}

// A point has no duration to hold fixed, so it never keeps the lock. SwitchView and LockClicked
// keep the same rule.
void SetSelectionDialogImp::ClearPointLock() {
  if (m_view && m_view->editor.range.IsPoint()) m_view->editor.locked = false;
}

// Replaces the view only when the mode or the seconds choice differs. Range and lock are carried
// over from the old view; with no old view the lock comes from the check box. If creation fails
// m_view stays null, which is why its users test it.
void SetSelectionDialogImp::SwitchView(int mode, bool seconds) {
  if (m_view && m_view->GetMode() == mode && m_view->Seconds() == seconds) return;
  ZELTimeGUI::TimeRange range;
  bool locked = IsDlgButtonChecked(IDC_SETSEL_LOCKED) == BST_CHECKED;
  if (m_view) {
    range = m_view->editor.range;
    locked = m_view->editor.locked;
    m_view->Destroy();
    m_view.reset();
  }
  m_view = std::make_unique<ZELTimeGUI::TimeView>(
      this, TimeViewTemplate(mode, seconds), ZELTimeGUI::Mode(mode), seconds,
      ClockFlagOf(m_timeDisplay), m_data.p, this);
  if (!m_view->Create()) {
    m_view.reset();
    return;
  }
  // The range goes in and is normalised before the lock is decided, because the lock depends on
  // whether the result is a point.
  m_view->editor.range = range;
  m_view->Normalise();
  m_view->editor.locked = locked && !m_view->editor.range.IsPoint();
  RECT place{};
  if (HWND placeholder = GetItemHandle(IDC_SETSEL_VIEW_PLACE)) {
    ::GetWindowRect(placeholder, &place);
    // The placeholder's rectangle is in screen coordinates, while a child window is placed in its
    // parent's client coordinates.
    POINT at{place.left, place.top};
    ::ScreenToClient(GetHandle(), &at);
    // After the placeholder in the tab order.
    ::SetWindowPos(m_view->GetHandle(), placeholder, at.x, at.y, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE);
  }
  ::ShowWindow(m_view->GetHandle(), SW_SHOWNA);
}

// Brings the view and picker in line with the document's selection. Only when there is no position
// and resetChannels is true does it also make a default selection and send it; otherwise it just
// shows what is there, marked invalid if there is no position.
void SetSelectionDialogImp::Refresh(bool resetChannels) {
  SwitchView(ModeIndex(), AsSecondsChecked());
  Reload();
  if (!m_view) return;
  VARIANT_BOOL has = VARIANT_FALSE;
  if (m_working) m_working->HasPosition(&has);
  if (!has && resetChannels) {
    m_picker->SetAllTicks(true);
    // The view may have been kept, or built before Reload changed m_data, so the editor is given
    // the current data before its range is normalised.
    m_view->editor.SetData(m_data.p);
    // The default runs from block 0, offset 0 to block 0, offset 1 and is marked valid.
    m_view->editor.range = {ZELTimeGUI::Position(0, 0), ZELTimeGUI::Position(0, 1), true};
    m_view->Normalise();
    ApplyAndSend();
  } else {
    m_view->editor.SetData(m_data.p);
    PickerFromSelection();
    // Both ends stay zero when there is no working selection to ask.
    TickPosition start{}, end{};
    if (m_working) m_working->GetRange(&start, &end);
    m_view->editor.range = {Packed(start), Packed(end), has != VARIANT_FALSE};
    m_view->Normalise();
  }
  ClearPointLock();
  m_view->RefreshFields();
}

// Sends whatever ApplyToSelection answers; a true result only means the picker is set again from
// the mask.
void SetSelectionDialogImp::ApplyAndSend() {
  if (!m_view || !m_working) return;
  ZEL::Bitset mask = m_picker->GetSelection();
  if (ApplyToSelection(m_working, m_view->editor.range, mask, Channels()))
    m_picker->SetSelection(mask);
  Send();
}

// Builds a new selection message from the working selection: space and range first, then each
// selected channel with its band. Channels that are not selected are left out.
void SetSelectionDialogImp::Send() {
  if (!m_working || !m_links.target) return;
  CComPtr<IAutoTrevoSelection> message;
  // Attach takes over the reference from Create without adding another.
  message.Attach(SelectionMessage2::Create(kSelectionMessageFlags));
  if (!message) return;
  DataSpaceId space;
  m_working->GetDataSpace(&space);
  TickPosition start{}, end{};
  m_working->GetRange(&start, &end);
  message->SetDataSpaceAndRange(&space, &start, &end);
  const LONG count = Channels();
  for (LONG c = 0; c < count; ++c) {
    VARIANT_BOOL selected = VARIANT_FALSE;
    m_working->IsChannelSelected(c, &selected);
    if (!selected) continue;
    // Starts inverted, the first value above the second, and goes into the message like that if
    // the query writes nothing.
    double band[2] = {32000.0, -32000.0};
    m_working->QueryChannelRange(c, band);
    message->AssignChannelRangeAndSelect(c, band, VARIANT_TRUE);
  }
  // If the sender can't deliver the message, the target is handed it directly.
  CComPtr<IMessage> sent;
  if (SUCCEEDED(message->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&sent.p))) &&
      sent && FAILED(VEKMessageSender::SendMessage(m_links.target, sent)))
    m_links.target->HandleMessage(sent);
}

// The working selection only decides whether there is anything to show. The ticks and data space
// come from the document's current selection, so after a send the views get what the document
// really holds.
void SetSelectionDialogImp::ShowInViews(bool startChanged, bool endChanged) {
  VARIANT_BOOL has = VARIANT_FALSE;
  if (!m_working || FAILED(m_working->HasPosition(&has)) || !has || !m_document) return;
  CComPtr<IAutoTrevoSelection> current;
  if (FAILED(m_document->GetSelection(&current.p)) || !current) return;
  TickPosition start{}, end{};
  if (FAILED(current->GetRange(&start, &end))) return;
  SelectionShowRequest request;
  request.startChanged = startChanged;
  request.endChanged = endChanged;
  request.start = ULONGLONG(Packed(start));
  request.end = ULONGLONG(Packed(end));
  request.flag = 1;
  current->GetDataSpace(&request.key);
  // The reference obtained here goes along with the request; when there is no framework document
  // to show it in, it is released below.
  m_document->GetRecordData(&request.data);
  if (m_links.frameworkDocument)
    ShowSelectionInViews(m_links.frameworkDocument, request);
  else if (request.data)
    request.data->Release();
}

// Restores the earlier flag instead of clearing it, because the view may report a change while
// another handler is already busy. The flag makes OnDocumentEvent skip a refresh set off by this
// very send.
void SetSelectionDialogImp::TimeViewChanged(bool startChanged, bool endChanged) {
  const bool was = m_busy;
  m_busy = true;
  ApplyAndSend();
  ShowInViews(startChanged, endChanged);
  m_busy = was;
}

// Unticking the last channel makes the range invalid, and ticking one makes it valid again with
// the times the editor still holds.
void SetSelectionDialogImp::ChannelsChanged() {
  if (!m_setUp || m_busy || !m_view) return;
  m_busy = true;
  const ZEL::Bitset mask = m_picker->GetSelection();
  ZELTimeGUI::TimeRange &range = m_view->editor.range;
  // The count passed is at least 64: 3 channels give 64, 100 give 100.
  const bool any = AnyChannel(mask, std::max<LONG>(Channels(), 64));
  if (!any)
    range.valid = false;
  else if (!range.valid)
    range.valid = true;
  m_view->Normalise();
  ClearPointLock();
  m_view->RefreshFields();
  ApplyAndSend();
  ShowInViews(false, false);
  m_busy = false;
}

// The setting is stored, the view switched, and the choice then announced to the target. If the
// announcement comes back here, OnDisplayMode and OnSelectInSeconds find their control already
// matching and do nothing.
void SetSelectionDialogImp::ModeChanged(bool fromCombo) {
  if (m_busy) return;
  m_busy = true;
  m_settings->SetAsSeconds(AsSecondsChecked());
  SwitchView(ModeIndex(), AsSecondsChecked());
  ClearPointLock();
  if (m_view) m_view->RefreshFields();
  // Lives on the stack and is passed by address, so it must outlast the SendIdMessage call.
  const ValueRecord record = fromCombo ? ValueRecord{0x4, DWORD(ModeIndex())}
                                       : ValueRecord{0x1, AsSecondsChecked() ? 1u : 0u};
  const DWORD id = fromCombo ? DisplayModeMessageId() : SelectInSecondsMessageId();
  if (id && m_links.target) SendIdMessage(m_links.target, {id, 0, nullptr, &record}, 0);
  m_busy = false;
}

// Setting a timer that is already running restarts it, so a burst of these messages ends in one
// refresh, done by EvTimer.
int SetSelectionDialogImp::OnFieldsLater() {
  if (m_alive && GetHandle()) SetTimer(kFieldsTimer, kFieldsDelay);
  return 1;  // others hear it too
}

// The immediate form of the refresh above; it is skipped while another handler is at work.
int SetSelectionDialogImp::OnRefreshFields() {
  if (m_alive && !m_busy && m_view) {
    m_busy = true;
    m_view->RefreshFields();
    m_busy = false;
  }
  return 1;
}

// CheckDlgButton sends no BN_CLICKED, so ModeChanged does not run and nothing is sent back. Only
// the box changes here; SwitchView gets its state at the next Refresh or ModeChanged.
int SetSelectionDialogImp::OnSelectInSeconds(bool seconds) {
  if (GetHandle() && AsSecondsChecked() != seconds)
    CheckDlgButton(IDC_SETSEL_AS_SECONDS, seconds ? BST_CHECKED : BST_UNCHECKED);
  return 0;
}

// Like the check box above, CB_SETCURSEL raises no CBN_SELCHANGE, so there is no echo. An index
// above 2 is ignored.
int SetSelectionDialogImp::OnDisplayMode(DWORD index) {
  if (GetHandle() && index <= 2 && DWORD(ModeIndex()) != index)
    SendDlgItemMsg(IDC_SETSEL_MODE, CB_SETCURSEL, WPARAM(index));
  return 0;
}

void SetSelectionDialogImp::LockClicked() {
  if (m_busy || !m_view) return;
  const bool want = IsDlgButtonChecked(IDC_SETSEL_LOCKED) == BST_CHECKED;
  // A request to lock a point leaves the lock as it was, and the setting then stores the editor's
  // real state, not the wish.
  if (!(want && m_view->editor.range.IsPoint())) m_view->editor.locked = want;
  m_settings->SetLocked(m_view->editor.locked);
  m_busy = true;
  m_view->RefreshFields();
  m_busy = false;
}

// Each spin control has its own step state, so the timing of one does not affect the other. The
// delta's sign is turned round: a delta of -1 enters Step as 1.
void SetSelectionDialogImp::Spin(int id, int delta, DWORD now) {
  if (m_busy || !m_view) return;
  const int which = id == IDC_SETSEL_START_SPIN ? 0 : 1;
  const LONGLONG step = m_spin[which].Step(now, -LONGLONG(delta));
  if (which == 0)
    m_view->MoveStart(step);
  else
    m_view->MoveEnd(step);
}

// True only when the presence of records changed, in which case the dialog has already been
// brought up to date. On false the caller does its own refresh if it needs one.
bool SetSelectionDialogImp::CheckHasData() {
  DWORD records = 0;
  const bool has = m_data && SUCCEEDED(m_data->GetNumRecords(0, &records)) && records > 0;
  if (has == m_hasData && m_known) return false;
  m_hasData = has;
  m_known = true;
  if (has) {
    Refresh(true);
  } else if (m_view) {
    // With the records gone, the invalid range is also sent, so the target hears of it and not
    // just the fields.
    m_view->editor.range.valid = false;
    m_view->Normalise();
    ClearPointLock();
    m_view->RefreshFields();
    ApplyAndSend();
    ShowInViews(false, false);
  }
  return true;
}

// Runs once; later calls end at the m_alive test. The view goes before m_data, whose plain pointer
// it was given, and the observer is detached while the document is still held.
void SetSelectionDialogImp::LetDocumentGo() {
  if (!m_alive) return;
  if (m_view) m_view->Destroy();
  m_view.reset();
  Detach();
  // Nothing of the document is reached from here on: the window may outlive it (a quit
  // deletes the documents before the main frame and its dialogs).
  DetachFromParent();
  SetContext(nullptr);
  m_links.target = nullptr;
  m_links.frameworkDocument = nullptr;
  m_links.title = nullptr;
  m_working.Release();  // the working selection holds the document's data object
  m_data.Release();
  m_document.Release();
  // Cleared before the callback, so a call back into this method from there does nothing.
  m_alive = false;
  if (m_links.documentGone) m_links.documentGone();
}

// The document's end is handled ahead of the handle test, so a dialog without a window lets go as
// well.
HRESULT SetSelectionDialogImp::OnDocumentEvent(DWORD id) {
  if (id == VEKIds::FrameworkDocumentEvent8) {
    LetDocumentGo();
    return S_OK;
  }
  if (!m_alive || !GetHandle()) return S_OK;
  if (id == VEKIds::FrameworkDocumentEvent0) {
    UpdateCaption();
    return S_OK;
  }
  if (id == VEKIds::Document_0() || id == VEKIds::Document_3() || id == VEKIds::Document_5() ||
      id == VEKIds::Document_4()) {
    // Events that arrive while a handler is busy, such as those caused by the dialog's own send,
    // are dropped.
    if (m_busy) return S_OK;
    m_busy = true;
    if (id == VEKIds::Document_0())
      Refresh(false);
    else if (id == VEKIds::Document_4()) {
      // The flag is down while CheckHasData runs, so events arriving during its work pass the busy
      // test above. It is raised again for the plain refresh.
      m_busy = false;
      if (!CheckHasData()) {
        m_busy = true;
        Refresh(false);
      }
    } else
      ChannelNames();
    m_busy = false;
    return S_OK;
  }
  // Checked after a delay; repeated events restart the timer and lead to a single check.
  if (id == VEKDynamicId<GUID_VEKDocumentSpace, 24>()) SetTimer(kDataCheckTimer, kDataCheckDelay);
  return S_OK;
}

void SetSelectionDialogImp::EvTimer(owl::uint id) {
  // Windows timers repeat until killed, so this makes each one fire once. It comes before the
  // m_alive test so that a timer left over after the document has gone stops too.
  KillTimer(id);
  if (!m_alive) return;
  if (id == kDataCheckTimer) {
    CheckHasData();
  } else if (id == kFieldsTimer) {
    ClearPointLock();
    if (m_view) m_view->RefreshFields();
  } else if (id == kSendTimer) {
    ApplyAndSend();
    ShowInViews(false, false);
  }
}

void SetSelectionDialogImp::CmCancel() {
  RecordClose();
  CloseWindow(IDCANCEL);
}

// Also reached when the document left first; LetDocumentGo then returns at once and only the
// released callback remains to be done.
void SetSelectionDialogImp::EvDestroy() {
  m_view.reset();
  Detach();
  // Its window gone (closed, or with the main frame at a quit, before the documents), the
  // dialog is done with the document too.
  LetDocumentGo();
  if (m_links.released) {
    // Moved to a local and cleared first, so the callback runs at most once even if it leads back
    // here.
    auto released = std::move(m_links.released);
    m_links.released = nullptr;
    released();
  }
  owl::TDialog::EvDestroy();
}

// Handled codes still go on to the base class, except for IDHELP, which ends here.
owl::TResult SetSelectionDialogImp::EvCommand(owl::uint id, HWND control, owl::uint code) {
  switch (id) {
    case IDC_SETSEL_MODE:
      if (code == CBN_SELCHANGE) ModeChanged(true);
      break;
    case IDC_SETSEL_AS_SECONDS:
      if (code == BN_CLICKED) ModeChanged(false);
      break;
    case IDHELP:
      if (code == BN_CLICKED) ZELControls::ShowDialogHelp(ZEL::String(kHelpTopic));
      return 0;
    case IDC_SETSEL_LOCKED:
      if (code == BN_CLICKED) LockClicked();
      break;
    case IDC_SETSEL_ACTIVE_POINT:
      if (code == BN_CLICKED && !m_busy && m_view)
        m_view->SetActivePoint(IsDlgButtonChecked(IDC_SETSEL_ACTIVE_POINT) == BST_CHECKED);
      break;
    case IDC_SETSEL_CHANNELS:
      if (code == ZELControls::CheckBoxCombo::kTicksChanged) ChannelsChanged();
      break;
    default:
      break;
  }
  return owl::TDialog::EvCommand(id, control, code);
}

owl::TResult SetSelectionDialogImp::EvNotify(owl::uint id, owl::TNotify &info) {
  if ((id == IDC_SETSEL_START_SPIN || id == IDC_SETSEL_END_SPIN) && info.code == UDN_DELTAPOS) {
    // NMUPDOWN begins with the common notification header, so once the code is known to be
    // UDN_DELTAPOS the cast is valid.
    const auto &updown = reinterpret_cast<const NMUPDOWN &>(info);
    Spin(int(id), updown.iDelta, ::GetTickCount());
    return 1;  // the control's own position stays
  }
  return owl::TDialog::EvNotify(id, info);
}

// Takes Alt with C, S, E or D to move the focus to the channels, start, end or duration.
// WM_SYSKEYDOWN does the move and the WM_SYSCHAR that follows is only swallowed: 's' (115) less 32
// is 'S' (83), which matches. The two key lists must stay the same.
bool SetSelectionDialogImp::TimeViewKey(const MSG &msg) {
  if (msg.message == WM_SYSCHAR) {
    // The character of a key taken below: the labels' mnemonics must not move the focus again.
    const WPARAM key = msg.wParam >= 'a' && msg.wParam <= 'z' ? msg.wParam - 32 : msg.wParam;
    return key == 'C' || key == 'S' || key == 'E' || key == 'D';
  }
  if (msg.message != WM_SYSKEYDOWN) return false;
  auto caretAtEnd = [](HWND field) {
    if (!field) return;
    ::SetFocus(field);
    // Start and end of the selection are both the text length, so the caret stands after the last
    // character with nothing selected.
    const LRESULT length = ::GetWindowTextLengthW(field);
    ::SendMessageW(field, EM_SETSEL, WPARAM(length), LPARAM(length));
  };
  // The key counts as taken even when there is no view or picker window to receive the focus.
  switch (msg.wParam) {
    case 'C':
      if (m_picker->GetHandle()) ::SetFocus(m_picker->GetHandle());
      return true;
    case 'S':
      if (m_view) caretAtEnd(m_view->TimeField(ZELTimeGUI::StartGroup));
      return true;
    case 'E':
      if (m_view) caretAtEnd(m_view->TimeField(ZELTimeGUI::EndGroup));
      return true;
    case 'D':
      if (m_view) caretAtEnd(m_view->TimeField(ZELTimeGUI::DurationGroup));
      return true;
    default:
      return false;
  }
}

// Must come before the base class, whose dialog handling would otherwise use the same keys as
// mnemonics.
bool SetSelectionDialogImp::PreProcessMsg(MSG &msg) {
  if ((msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSCHAR) && TimeViewKey(msg)) return true;
  return owl::TDialog::PreProcessMsg(msg);
}

// clang-format off
DEFINE_RESPONSE_TABLE1(SetSelectionDialogImp, owl::TDialog)
  EV_WM_TIMER,
END_RESPONSE_TABLE;

// Rows name the functions that give the ids, not id values, because the ids are known only at run
// time.
VEK_BEGIN_EVENT_TABLE(SetSelectionDialogImp, zeltest::PersistantWnd)
  VEKMessageRow<&SetSelectionDialogImp::OnFieldsLater>(&VEKDynamicId<GUID_VEKSpace87D10240, 47>),
  VEKMessageRow<&SetSelectionDialogImp::OnRefreshFields>(&VEKDynamicId<GUID_VEKSpace87D10240, 49>),
  VEKMessageRow<&SetSelectionDialogImp::OnSelectInSeconds>(&SelectInSecondsMessageId),
  VEKMessageRow<&SetSelectionDialogImp::OnDisplayMode>(&DisplayModeMessageId),
VEK_END_EVENT_TABLE(SetSelectionDialogImp, zeltest::PersistantWnd)
// clang-format on

}  // namespace SetSelection
