/*
 * Lets the user choose what to find and what to do with the hit, and passes the choice on as a
 * FindDlgMessage when OK is pressed. The constructor makes the control objects and fetches the
 * remembered request; SetupWindow fills the controls from it once their windows exist. Choosing a
 * category refills the kind list, and choosing a kind creates its ITrevoFind, rebuilds the channel
 * list and swaps the nested controls. That find is offered the dialog's messages before the dialog
 * itself. CmOk reads all controls before it closes the dialog and only then calls the receiver.
 */
#include "analysis/find/trevofinddialog.h"

#include <optional>

#include "analysis/find/find_res.h"
#include "controls/edits/channeltitles.h"
#include "controls/ui/helpbutton.h"
#include "controls/ui/settingswarning.h"
#include "controls/ui/uxgadget.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "utility/text/resstring.h"

namespace Trevo {

namespace {

// Slightly below zero, so that 0 itself lies inside the range and not on its edge.
constexpr double kMinimumDuration = -1e-12;
constexpr double kMaximumDuration = 604800;  // 7 days
constexpr int kCategoryTextLimit = 100;

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

// False for a button that is null or has no window yet, so it can be asked at any time.
bool Checked(owl::TRadioButton *button) {
  return button && button->GetHandle() && button->GetCheck() == BST_CHECKED;
}

}  // namespace

// The point and previous buttons share one handler because both do no more than turn the period
// controls off; the action itself is read from the buttons on OK.
DEFINE_RESPONSE_TABLE1(TrevoFindDialog, ZEL::DialogBase)
  EV_CHILD_NOTIFY(IDOK, BN_CLICKED, CmOk),
  EV_CHILD_NOTIFY(IDC_FINDDLG_POINT, BN_CLICKED, BnSetActivePoint),
  EV_CHILD_NOTIFY(IDC_FINDDLG_PERIOD, BN_CLICKED, BnSetPeriod),
  EV_CHILD_NOTIFY(IDC_FINDDLG_PREVIOUS, BN_CLICKED, BnSetActivePoint),
  EV_CHILD_NOTIFY(IDC_FINDDLG_END, BN_CLICKED, BnSetEndOfSelection),
  EV_CHILD_NOTIFY(IDC_FINDDLG_CATEGORIES, LBN_SELCHANGE, CategorySelChange),
  EV_CHILD_NOTIFY(IDC_FINDDLG_KINDS, LBN_SELCHANGE, KindSelChange),
  EV_COMMAND(IDC_FINDDLG_BACK, CmSearchBack),
  EV_COMMAND(IDC_FINDDLG_FORWARD, CmSearchForward),
  EV_CHILD_NOTIFY(IDC_FINDDLG_HELP, BN_CLICKED, CmHelp),
END_RESPONSE_TABLE;

// Shows the dialog modally and returns only IDOK or IDCANCEL: any other outcome of Execute, such
// as a failure to create the dialog, counts as a cancel. Without a parent no dialog is made.
int TrevoFindDialog::Run(owl::TWindow *parent, ISimpleMessageHandler *receiver,
                         IUnknown *displaySettings, ISettingsRegistrar *registrar,
                         IAutoTrevoDoc *document, const ZEL::String &caption) {
  if (!parent) return IDCANCEL;
  TrevoFindDialog dialog(parent, receiver, displaySettings, registrar, document, caption);
  return dialog.Execute() == IDOK ? IDOK : IDCANCEL;
}

TrevoFindDialog::TrevoFindDialog(owl::TWindow *parent, ISimpleMessageHandler *receiver,
                                 IUnknown *displaySettings, ISettingsRegistrar *registrar,
                                 IAutoTrevoDoc *document, const ZEL::String &caption)
    : ZEL::DialogBase(parent, owl::TResId(u"TrevoFindDlg")),
      displaySettings(displaySettings),
      registrar(registrar),
      receiver(receiver),
      document(document) {
  // An empty caption leaves the one from the dialog template.
  if (!caption.empty()) SetCaption(caption.c_str());
  channelList = new owl::TComboBox(this, IDC_FINDDLG_CHANNEL);
  categoryList = new owl::TListBox(this, IDC_FINDDLG_CATEGORIES);
  kindList = new owl::TListBox(this, IDC_FINDDLG_KINDS);
  description = new owl::TStatic(this, IDC_FINDDLG_DESCRIPTION);
  radioPoint = new owl::TRadioButton(this, IDC_FINDDLG_POINT);
  radioPeriod = new owl::TRadioButton(this, IDC_FINDDLG_PERIOD);
  radioPrevious = new owl::TRadioButton(this, IDC_FINDDLG_PREVIOUS);
  radioEnd = new owl::TRadioButton(this, IDC_FINDDLG_END);
  // Pairs each button with the action it stands for. SetupWindow checks the button that fits the
  // remembered action, and CheckedAction goes the other way.
  radioGroup = {{radioPoint, kSetActivePoint},
                {radioPeriod, kSetPeriod},
                {radioPrevious, kSetToPreviousPoint},
                {radioEnd, kSetEndOfSelection}};
  selectRegion = new TypedComboBox<FindDialogData::SelectRegion>(this, IDC_FINDDLG_REGION, 0);
  scrollList = new TypedComboBox<ViewDataPos>(this, IDC_FINDDLG_SCROLL, 0);
  selectAll = new TwoStateCheckBox(this, IDC_FINDDLG_ALL_CHANNELS);

  // The remembered request; a default is stored on first use.
  CComPtr<ISettingsRegistrarKey> key;
  CComPtr<IUnknown> stored;
  // Without a key factory the key stays null, the registrar is left alone and the dialog starts
  // from a default request.
  if (IKeyFactory *keys = VEK::GetKeyFactory()) keys->CreateKey(VEKIds::Find, 0, &key.p);
  if (registrar && key) registrar->Lookup(key, &stored.p);
  FindDlgMessage *request = stored ? FindDlgMessage::Of(stored) : nullptr;
  // Taken when nothing is stored and also when the stored object is not a find request, which is
  // then replaced by the default.
  if (!request) {
    request = new FindDlgMessage();
    rememberedMessage = request->AsMessage();
    if (registrar && key) registrar->Store(key, rememberedMessage);
  } else {
    stored->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&rememberedMessage.p));
  }
  // A plain pointer; the reference held in rememberedMessage keeps the object alive. CmOk builds a
  // new request and leaves this one unchanged.
  remembered = request;

  duration.value = remembered->SelectTime;
  duration.unit = remembered->SelectTimeUnit;
  duration.error = remembered->SelectTimeError;
  duration.text = remembered->SelectTimeText;
  auto *mark = new ZELControls::ErrorProvider(this, IDC_FINDDLG_DURATION_MARK);
  timeEdit = new ZELTimeUnitCtrl::STimeEdit(this, IDC_FINDDLG_DURATION, mark);
  timeEdit->minimum = kMinimumDuration;
  timeEdit->maximum = kMaximumDuration;
  timeUnits = new ZELTimeUnitCtrl::TimeUnitsCtrl(this, IDC_FINDDLG_UNITS, timeEdit, duration,
                                                 kMinimumDuration, kMaximumDuration);

  nested = new NestedDialogControl(this, IDC_FINDDLG_KIND_AREA);

  gadgets = new BorderlessGadgetWindow(this, nullptr);
  gadgets->SetShrinkWrap(true, true);
  for (int i = 0; i < 2; ++i) {
    // Button, icon and direction all go by the same index, 0 for back and 1 for forward, so the
    // forward ids must directly follow the back ids in the resources.
    auto *button = new UxSizableButtonGadget(IDC_FINDDLG_BACK + i,
                                             owl::TResId(IDI_FINDDLG_BACK + i),
                                             owl::TButtonTextGadget::sBitmap,
                                             owl::TButtonGadget::Command, true,
                                             owl::TButtonGadget::Up, 0, owl::TSize(16, 16));
    button->SetShrinkWrap(true, true);
    button->SetShadowStyle(owl::TButtonGadget::DoubleShadow);
    gadgets->Insert(*button);
    directionButtons[i] = button;
  }
  // Only noted here; SetupWindow passes it to SetDirection, which presses the matching button.
  direction = remembered->Direction;

  helpButton = new ZELControls::TBmpTxtButton(this, IDC_FINDDLG_HELP, ZEL::String());
}

TrevoFindDialog::~TrevoFindDialog() {
  // The units control deletes its edit, the edit its error mark.
  delete timeUnits;
}

// Returning false tells Windows that the focus has been set here. With true it would move the
// focus to the first control of the dialog.
bool TrevoFindDialog::EvInitDialog(HWND focus) {
  ZEL::DialogBase::EvInitDialog(focus);
  channelList->SetFocus();
  return false;
}

void TrevoFindDialog::SetupWindow() {
  ZEL::DialogBase::SetupWindow();

  // Lays the button strip over a placeholder control of the template. The placeholder's rectangle
  // comes in screen coordinates and has to be turned into the dialog's client coordinates, as the
  // strip is its child.
  RECT place{};
  ::GetWindowRect(GetItemHandle(IDC_FINDDLG_DIRECTION_PLACE), &place);
  POINT corner{place.left, place.top};
  ::ScreenToClient(GetHandle(), &corner);
  if (gadgets->GetHandle())
    ::SetWindowPos(gadgets->GetHandle(), HWND_TOP, corner.x, corner.y,
                   place.right - place.left, place.bottom - place.top, SWP_NOACTIVATE);
  SetDirection(direction);

  // The mode values 0 to 2 and the strings from IDS_FINDDLG_AFTER on must keep the same order.
  for (int i = 0; i < 3; ++i)
    selectRegion->AddItem(FindSelectMode(i), Res(IDS_FINDDLG_AFTER + i).c_str());
  // Pairs by position with the four strings that start at IDS_FINDDLG_VISIBLE; changing one order
  // without the other would label the entries wrongly.
  static constexpr ViewDataPos kScrollOrder[] = {kViewDataVisible, kViewDataLeft,
                                                kViewDataCenter, kViewDataRight};
  for (int i = 0; i < 4; ++i) scrollList->AddItem(kScrollOrder[i], Res(IDS_FINDDLG_VISIBLE + i).c_str());

  // Gives -1 for a value that isn't in the list, which leaves the box without a selection; CmOk
  // then falls back to kSelectAround or to position 0.
  auto indexOf = [](const TypedComboBoxBase &list, ULONG value) {
    const auto &values = list.GetValues();
    for (int i = 0; i < int(values.GetCount()); ++i)
      if (values[i] == value) return i;
    return -1;
  };
  selectRegion->SetSelIndex(indexOf(*selectRegion, ULONG(remembered->SelectMode)));
  scrollList->SetSelIndex(indexOf(*scrollList, ULONG(remembered->DataDisplayMode)));
  for (const RadioButtonEntry &entry : radioGroup)
    entry.button->SetCheck(entry.value == remembered->SetAction ? BST_CHECKED : BST_UNCHECKED);
  selectAll->SetCheck(remembered->SelectAll || remembered->ChannelIndex == -2 ? BST_CHECKED
                                                                              : BST_UNCHECKED);

  // KindSelChange uses the list's index directly in lookup.Categories(), so the entries must stand
  // in the order of the lookup.
  for (const FindClassLookup::CategoryEntry &entry : lookup.Categories())
    categoryList->AddString(entry.name.c_str());

  EnablePeriod(remembered->SetAction == kSetPeriod);

  // Finds the remembered kind by its class id. Setting a list's selection from code sends no
  // LBN_SELCHANGE, so the handlers are called by hand: the first fills the kind list and picks its
  // first entry, and the second call follows once the right kind is selected.
  if (remembered->Find) {
    DWORD wanted = 0;
    bool found = false;
    if (SUCCEEDED(remembered->Find->GetClassId(&wanted))) {
      const auto &categories = lookup.Categories();
      for (size_t c = 0; c < categories.size() && !found; ++c)
        for (size_t k = 0; k < categories[c].kinds.size(); ++k) {
          DWORD id = 0;
          if (FAILED(categories[c].kinds[k]->GetClassId(&id)) || id != wanted) continue;
          categoryList->SetSelIndex(int(c));
          CategorySelChange();
          kindList->SetSelIndex(int(k));
          KindSelChange();
          found = true;
          break;
        }
    }
  } else {
    categoryList->SetSelIndex(0);
    CategorySelChange();
  }

  // Comes last because KindSelChange has just filled the nested controls from a newly made find.
  // The remembered find writes its own settings over them, and the new find picks these up when it
  // next reads the dialog.
  if (ITrevoFind *shown = remembered->Find ? remembered->Find.p : find.p)
    shown->InitDialog(GetHandle());

  ZELControls::SetupHelpButton(*helpButton, ZELControls::kHelpGlyph);
}

void TrevoFindDialog::EnablePeriod(bool enable) {
  selectRegion->EnableWindow(enable);
  timeUnits->EnableWindow(enable);
}

// Presses one button and releases the other. The buttons may be null, and the strip need not be
// visible.
void TrevoFindDialog::SetDirection(LONG value) {
  direction = value;
  for (int i = 0; i < 2; ++i)
    if (directionButtons[i])
      directionButtons[i]->SetButtonState(i == value ? owl::TButtonGadget::Down
                                                     : owl::TButtonGadget::Up);
}

// Refills the kind list for the chosen category and selects its first kind, which replaces the
// find, the channel list and the nested controls as well.
void TrevoFindDialog::CategorySelChange() {
  kindList->ClearList();
  const int selected = categoryList->GetSelIndex();
  if (selected < 0) return;
  owl::tstring text = categoryList->GetString(selected);
  if (text.size() > size_t(kCategoryTextLimit)) text.resize(kCategoryTextLimit);
  const FindClassLookup::CategoryEntry *entry = lookup.Category(ZEL::String(text.c_str()));
  if (!entry) return;
  for (const CComPtr<IFindClass> &kind : entry->kinds) {
    ZEL::String name;
    // The document is passed along because a kind's name can depend on the view, such as "Start of
    // next page" in a page view.
    kind->GetDisplayName(document, name.Out());
    kindList->AddString(name.c_str());
  }
  kindList->SetSelIndex(0);
  KindSelChange();
}

void TrevoFindDialog::KindSelChange() {
  // The old find reads its controls while they still exist; SetTemplate further down destroys
  // them.
  if (find) find->ReadDialog(GetHandle());
  const int category = categoryList->GetSelIndex();
  const int kind = kindList->GetSelIndex();
  if (category < 0 || kind < 0) return;
  const auto &categories = lookup.Categories();
  if (size_t(category) >= categories.size() ||
      size_t(kind) >= categories[category].kinds.size())
    return;
  findClass = categories[category].kinds[kind];
  // Cleared first, so that a GetFlags call that fails leaves the kind without special features and
  // not with those of the previous kind.
  flags = 0;
  findClass->GetFlags(&flags);
  UpdateDescription();

  // CreateInstance writes straight into the pointer, so the old find must be released first or its
  // reference would be lost.
  find.Release();
  findClass->CreateInstance(nullptr, IID_ITrevoFind, reinterpret_cast<void **>(&find.p));

  // The channel list: the special entries, then the document's channel titles.
  const int before = channelList->GetSelIndex();
  const bool beforeAny = before >= 0 && before == anyChannelIndex;
  const int beforeChannel = before >= specialEntries ? before - specialEntries : -1;
  const bool beforeCurrent = before >= 0 && !beforeAny && beforeChannel < 0;
  channelList->ClearList();
  specialEntries = 0;
  anyChannelIndex = -1;
  if (flags & FindFlagAnyChannel) {
    anyChannelIndex = channelList->AddString(Res(IDS_FINDDLG_ANY_CHANNEL).c_str());
    ++specialEntries;
  }
  const int current = channelList->AddString(Res(IDS_FINDDLG_CURRENT_CHANNEL).c_str());
  ++specialEntries;
  radioPoint->SetCaption(
      Res(flags & FindFlagExactPosition ? IDS_FINDDLG_ACTIVE_POINT : IDS_FINDDLG_SINGLE_POINT)
          .c_str());
  CComPtr<IChannelTitleSource> titles;
  if (document)
    document->QueryInterface(IID_IChannelTitleSource, reinterpret_cast<void **>(&titles.p));
  for (const auto &[channel, title] : ZELControls::GetChannelTitles(titles, 0))
    channelList->AddString(title.c_str());

  // The direction label and buttons show only for kinds that let the user choose a direction.
  const int show = (flags & FindFlagUserDirection) ? SW_SHOW : SW_HIDE;
  ::ShowWindow(GetItemHandle(IDC_FINDDLG_DIRECTION_LABEL), show);
  if (gadgets->GetHandle()) gadgets->ShowWindow(show);

  // A selection made earlier in the dialog wins; with none, the remembered code decides, where -2
  // is any channel, -1 the current one and 0 or more a channel. A choice that the new list doesn't
  // have leaves select at -1, and the next change of kind then tries the remembered code again.
  int select = -1;
  if (before >= 0) {
    if (beforeAny)
      select = anyChannelIndex;
    else if (beforeCurrent)
      select = current;
    else if (specialEntries + beforeChannel < channelList->GetCount())
      select = specialEntries + beforeChannel;
  } else {
    const LONG code = remembered->ChannelIndex;
    if (code == -2)
      select = anyChannelIndex;
    else if (code == -1)
      select = current;
    else if (code >= 0 && specialEntries + code < channelList->GetCount())
      select = specialEntries + code;
  }
  channelList->SetSelIndex(select);

  // Stays null for a kind without controls of its own, which empties the nested area. InitDialog
  // must follow SetTemplate, since it fills the controls that call creates.
  HGLOBAL resource = nullptr;
  findClass->GetDialogTemplate(&resource);
  nested->SetTemplate(resource);
  if (resource && find) find->InitDialog(GetHandle());
}

void TrevoFindDialog::UpdateDescription() {
  ZEL::String text;
  if (findClass) findClass->GetDescription(document, direction, text.Out());
  description->SetText(text.c_str());
}

void TrevoFindDialog::CmSearchBack() {
  // The direction is set first because the description text depends on it.
  SetDirection(0);
  UpdateDescription();
}

void TrevoFindDialog::CmSearchForward() {
  SetDirection(1);
  UpdateDescription();
}

void TrevoFindDialog::BnSetPeriod() { EnablePeriod(true); }
void TrevoFindDialog::BnSetActivePoint() { EnablePeriod(false); }
void TrevoFindDialog::BnSetEndOfSelection() { EnablePeriod(false); }

// Gives the action of the first checked button, or -1 when none is checked, which CmOk turns into
// 0.
LONG TrevoFindDialog::CheckedAction() const {
  for (const RadioButtonEntry &entry : radioGroup)
    if (Checked(entry.button)) return entry.value;
  return -1;
}

void TrevoFindDialog::CmOk() {
  duration = timeUnits->GetTimeValue();
  int code = 0;
  // A bad duration matters only if a period is to be selected; with any other action the dialog
  // goes on in spite of it. Returning here keeps the dialog open for a correction.
  if (!timeUnits->Validate(code) && CheckedAction() == kSetPeriod) {
    ZELControls::DialogSettingsWarningDlg(this).Execute();
    return;
  }
  if (!CanClose()) return;
  // Read before closing: a modeless dialog's controls go with it.
  const int index = channelList->GetSelIndex();
  // No selection is read as the first entry. With the entries any, current, channel 0, the indexes
  // 0, 1 and 2 give -2, -1 and 0; without the any entry, index 0 gives -1, the current channel.
  const int at = index < 0 ? 0 : index;
  const LONG channel = at == anyChannelIndex ? -2 : LONG(at - specialEntries);
  const int region = selectRegion->GetSelIndex();
  const int scroll = scrollList->GetSelIndex();
  const FindSelectMode mode = region >= 0 ? selectRegion->GetValue(region) : kSelectAround;
  const LONG position = scroll >= 0 ? scrollList->GetValue(scroll) : 0;
  // Moves what was typed into the nested controls to the find, which then travels in the request.
  if (find) find->ReadDialog(GetHandle());
  const LONG action = CheckedAction();
  const bool all = selectAll->GetCheck() == BST_CHECKED;
  ZEL::DialogBase::CmOk();

  auto *request = new FindDlgMessage(channel, action < 0 ? 0 : action, mode, duration.value,
                                     duration.unit, duration.error, duration.text, position, find,
                                     all, direction);
  CComPtr<IMessage> message(request->AsMessage());
  // Called after the dialog has closed, with a request that carries its own copy of the choices or
  // a reference to the find, so the receiver needs nothing from the controls.
  if (receiver) receiver->HandleMessage(message);
}

void TrevoFindDialog::CmHelp() { ZELControls::ShowDialogHelp(ZEL::String(u"FindOvw1")); }

// Offers each message to the current find first, so that it can serve its nested controls. S_OK
// means it is dealt with and the dialog doesn't see it; otherwise, or while no kind is chosen, the
// message takes the usual way.
INT_PTR TrevoFindDialog::DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (find &&
      find->OnDialogCommand(GetHandle(), msg, WPARAM(DWORD(p1)), LPARAM(DWORD(p2))) == S_OK)
    return TRUE;
  return ZEL::DialogBase::DialogFunction(msg, p1, p2);
}

}  // namespace Trevo
