/*
 * Turns what the user enters into one message record for the document, and turns document events
 * back into proposals in the controls. The constructor attaches an observer before any window
 * exists, so event handlers check GetHandle before touching a control. Two members carry the
 * state: flags says which places are possible, place which one is proposed; SetupWindow and
 * OnSelectionChanged set them and UpdateRadioButtons shows them. CmAdd reads the controls
 * themselves, not place. Combo entry 0 means all channels and entry n + 1 means channel n, a
 * mapping that filling, proposing and sending all share.
 */
#include "analysis/comments/addcommentdlg.h"

#include <climits>
#include <cstring>

#include "analysis/comments/comments_res.h"
#include "analysis/comments/showcomment2msg.h"
#include "framework/vekids.h"
#include "platform/com/unknwn.h"
#include "utility/text/resstring.h"

namespace {

constexpr uint kTextLimit = 255;
constexpr uint kChannelTextLimit = 20;
constexpr UINT kStringAll = 22033;

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

// The packed parameter record of a message with the type word; values follow it without
// padding.
class Packed {
 public:
  // The type word has to come first, so the constructor writes it; the later Put calls must follow
  // the order the receiver reads. Append checks no bounds: the longest record here has seven
  // values and takes 32 of the 48 bytes with 8-byte pointers.
  explicit Packed(DWORD types) { Put(types); }
  void Put(DWORD v) { Append(&v, sizeof v); }
  void Put(LONG v) { Append(&v, sizeof v); }
  // Stores the pointer, not the characters, so the string must outlive the send that uses the
  // record.
  void Put(const WCHAR *text) { Append(&text, sizeof text); }
  const void *Data() const { return bytes; }

 private:
  void Append(const void *p, size_t n) {
    std::memcpy(bytes + size, p, n);
    size += n;
  }
  BYTE bytes[48] = {};
  size_t size = 0;
};

}  // namespace

DEFINE_RESPONSE_TABLE1(AddCommentDlg, owl::TDialog)
  EV_CHILD_NOTIFY(IDC_ADDCMT_ADD, BN_CLICKED, CmAdd),
  EV_CHILD_NOTIFY(IDC_ADDCMT_CANCEL, BN_CLICKED, CmClose),
  EV_CHILD_NOTIFY(IDC_ADDCMT_CHANNEL, CBN_SELCHANGE, CbnChannelChange),
END_RESPONSE_TABLE;

STDMETHODIMP AddCommentDlg::ObserverFace::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<qv::Via<IUnknown, IObserver>, IObserver>(this, iid, out);
}

STDMETHODIMP AddCommentDlg::ObserverFace::OnObserverEvent(ISubject *, DWORD id, void *args) {
  // Closing may end with the dialog, and this observer inside it, being deleted, so nothing after
  // that call may touch owner or any member.
  if (id == VEKIds::FrameworkDocumentEvent8)
    owner->OnDocumentClosing();
  else if (id == VEKIds::Document_0())
    owner->OnSelectionChanged();
  else if (id == VEKIds::Document_10())
    owner->OnCommentsAdded(static_cast<const ULONG_PTR *>(args));
  return S_OK;
}

AddCommentDlg::AddCommentDlg(IAutoTrevoDoc *document, LONG channel, DataAspect aspect,
                             CursorPosition cursor, owl::TWindow *parent)
    : owl::TDialog(parent, owl::TResId(IDD_ADD_COMMENT)),
      cursorChannel(channel),
      aspect(aspect),
      cursor(cursor),
      document(document) {
  SetFlag(owl::wfDeleteOnClose);
  Window = this;
  Mode = 0;
  WindowLocation::Flags = 0;
  LONG count = 0;
  // A failed call may leave count in any state, so it is put back to 0; the dialog then offers
  // just the entry for all channels.
  if (document && FAILED(document->GetNumDataChannels(&count))) count = 0;
  channelCount = count > 0 ? ULONG(count) : 0;
  // Every channel starts as listed. FillChannelList skips cleared bits, so clearing one would
  // shift the later entries and break the rule that entry n + 1 is channel n.
  for (ULONG i = 0; i < channelCount; ++i) channels.SetBit(i, true);
  channelList = new owl::TComboBox(this, IDC_ADDCMT_CHANNEL, kChannelTextLimit + 1);
  edit = new owl::TEdit(this, IDC_ADDCMT_TEXT, kTextLimit + 1);
  atSelection = new owl::TRadioButton(this, IDC_ADDCMT_AT_SELECTION);
  atEnd = new owl::TRadioButton(this, IDC_ADDCMT_AT_END);
  atCursor = new owl::TRadioButton(this, IDC_ADDCMT_AT_CURSOR);
  if (document) {
    CComPtr<IMessageHandler> target;
    document->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&target.p));
    sender.SetTarget(target, true);
    // A subject is kept only if Attach succeeded. A non-null subject therefore means "attached",
    // which is what the destructor and OnDocumentClosing rely on before they call Detach.
    if (SUCCEEDED(document->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p))) &&
        subject && FAILED(subject->Attach(&observer)))
      subject.Release();
  }
}

AddCommentDlg::~AddCommentDlg() {
  // Detach comes first, so that no event can reach a dialog that is partly torn down; the observer
  // is a member and dies with it.
  if (subject) subject->Detach(&observer);
  subject.Release();
  if (GetHandle()) Destroy();
  // The link is cleared only while it still points here; an opener that has already stored another
  // dialog in it keeps that one.
  if (ownerLink && *ownerLink == this) *ownerLink = nullptr;
  sender.ClearTarget();
}

void AddCommentDlg::OnDocumentClosing() {
  // Subject, sender target and document are let go before the window is destroyed. Destroy has to
  // stay last, because the object deletes itself on close; the destructor then finds a null
  // subject and does not detach twice.
  if (subject) subject->Detach(&observer);
  subject.Release();
  sender.ClearTarget();
  document.Release();
  if (GetHandle()) owl::TWindow::Destroy(IDCANCEL);
}

void AddCommentDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*Window, Mode, nullptr, WindowLocation::Flags);
  edit->SetText(Res(IDS_NEW_COMMENT).c_str());
  FillChannelList();
  // A cursor channel of -1 gives entry 0, all channels; channel 2 gives entry 3. The list must be
  // filled before an entry can be selected.
  channelList->SetSelIndex((flags & kHasCursor) ? int(cursorChannel + 1)
                                                : GetDefaultChannelEntry());
  // The cursor wins over a selection with a position, and the end of the data is the fallback.
  place = (flags & kHasCursor)              ? kAtCursor
          : (flags & kSelectionHasPosition) ? kAtSelection
                                            : kAtEnd;
  UpdateRadioButtons();
}

void AddCommentDlg::FillChannelList() {
  channelList->ClearList();
  channelList->AddString(Res(kStringAll).c_str());
  for (ULONG i = 0; i < channelCount; ++i) {
    if (!channels.GetBit(i)) continue;
    CComPtr<IZELString> title;
    if (document) document->QueryChannelTitle(LONG(i), &title.p);
    channelList->AddString(ZEL::String::FromInterface(title).c_str());
  }
}

// Returns null when there is no document, no shim or no selection interface; callers test for
// that.
CComPtr<IAutoTrevoSelection> AddCommentDlg::Shim() {
  CComPtr<IUnknown> shim;
  CComPtr<IAutoTrevoSelection> selection;
  if (document && SUCCEEDED(document->GetSelectionShim(&shim.p)) && shim)
    shim->QueryInterface(IID_IAutoTrevoSelection, reinterpret_cast<void **>(&selection.p));
  return selection;
}

// Proposes a channel only when exactly one is selected: first 2 and last 2 give entry 3, first 1
// and last 3 give 0. If both calls fail, both values are -1, they compare equal, and -1 + 1 again
// gives entry 0.
int AddCommentDlg::GetDefaultChannelEntry() {
  CComPtr<IAutoTrevoSelection> shim = Shim();
  if (!shim) return 0;
  DWORD first = DWORD(-1);
  LONG last = -1;
  if (FAILED(shim->GetFirstSelectedChannel(&first))) first = DWORD(-1);
  if (FAILED(shim->GetLastSelectedChannel(&last))) last = -1;
  return LONG(first) == last ? int(last + 1) : 0;
}

void AddCommentDlg::UpdateRadioButtons() {
  atSelection->EnableWindow((flags & kSelectionHasPosition) != 0);
  atEnd->EnableWindow((flags & kEndPossible) != 0);
  atCursor->EnableWindow((flags & kHasCursor) != 0);
  atSelection->SetCheck(place == kAtSelection ? owl::TCheckBox::BF_CHECKED
                                              : owl::TCheckBox::BF_UNCHECKED);
  atEnd->SetCheck(place == kAtEnd ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED);
  atCursor->SetCheck(place == kAtCursor ? owl::TCheckBox::BF_CHECKED
                                        : owl::TCheckBox::BF_UNCHECKED);
}

void AddCommentDlg::CmAdd() {
  owl::tstring typed = edit->GetText();
  // The record is cut to the limit here as well, whatever the edit control let through.
  if (typed.size() > kTextLimit) typed.resize(kTextLimit);
  const ZEL::String text(typed.c_str(), int(typed.size()));
  // Reverses the list mapping: entry 0 becomes -1 for all channels, entry 3 becomes channel 2.
  const LONG channel = LONG(channelList->GetSelIndex()) - 1;
  if (atSelection->IsChecked() || atEnd->IsChecked()) {
    Packed record(0x72);
    record.Put(channel);
    record.Put(text.c_str());
    const DWORD id = atSelection->IsChecked() ? VEKIds::AddCommentAtInsertionPoint
                                              : VEKIds::AddCommentAtEnd;
    sender.SendById(MessageIdRecord{id, 0, nullptr, record.Data()}, 0);
  } else if (atCursor->IsChecked()) {
    // The cursor message has a longer record with its own type word. The record number goes before
    // the offset, the reverse of their order in CursorPosition.
    Packed record(0x241172);
    record.Put(channel);
    record.Put(text.c_str());
    record.Put(cursor.record);
    record.Put(cursor.offset);
    record.Put(aspect.id);
    record.Put(DWORD(0));
    sender.SendById(MessageIdRecord{VEKIds::Channel_19(), 0, nullptr, record.Data()}, 0);
  }
  // Closes even when no button was checked and nothing was sent. It stays last, since the window's
  // closing deletes the dialog.
  CmClose();
}

void AddCommentDlg::CmClose() { owl::TWindow::Destroy(IDCANCEL); }

// Windows sends CBN_SELCHANGE for the user's choice but not for a selection set by code, so the
// dialog's own proposals do not set this flag.
void AddCommentDlg::CbnChannelChange() { channelChosen = true; }

void AddCommentDlg::OnSelectionChanged() {
  if (!channelChosen) {
    VARIANT_BOOL has = VARIANT_FALSE;
    CComPtr<IAutoTrevoSelection> shim = Shim();
    if (shim && SUCCEEDED(shim->HasPosition(&has)) && has) {
      // Once the selection supplies a position, the cursor the dialog was opened with is dropped
      // for good and its button goes grey. In the other branch kHasCursor is left alone, so that
      // button stays usable although the end is proposed.
      flags &= ~kHasCursor;
      flags |= kSelectionHasPosition;
      if (GetHandle()) channelList->SetSelIndex(GetDefaultChannelEntry());
      place = kAtSelection;
    } else {
      flags &= ~kSelectionHasPosition;
      if (GetHandle()) channelList->SetSelIndex(0);
      place = kAtEnd;
    }
  }
  if (GetHandle()) UpdateRadioButtons();
}

void AddCommentDlg::OnCommentsAdded(const ULONG_PTR *args) {
  // args[0] is the count and args[1] the address of the comment array; a missing block, a zero
  // count or a null array means there is nothing to show.
  if (!args || args[0] == 0 || !args[1]) return;
  ITrevoComment *first = reinterpret_cast<ITrevoComment *const *>(args[1])[0];
  if (!first) return;
  CComPtr<IMessage> message(new ShowComment2Msg(first, kShowCommentNewFlags));
  sender.SendMessage(sender.GetRawTarget(), message);
}
