/*
 * Lets the user set up a repeated selection by time, comment, marker or Vimbe pages, and choose
 * which part of the file to step through. The dialog edits a working copy of the caller's record
 * and shows one page at a time over a hidden placeholder. A page loads its controls from that copy
 * in SetupWindow and stores them back in CanClose, which runs both when another page is picked and
 * on OK. Page CanClose does not check the times, so unfinished input survives a page change. The
 * dialog's own CanClose does the checking and copies the result to the caller once it passes.
 */
#include "dialogs/datapad/multiadddialog.h"

#include <cmath>
#include <cwctype>

#include "controls/edits/channeltitles.h"
#include "controls/ui/helpbutton.h"
#include "controls/ui/settingswarning.h"
#include "dialogs/datapad/datapadadd_res.h"
#include "dialogs/datapad/timedadddialog.h"
#include "messages/selection/selectionobject.h"
#include "utility/text/resstring.h"

namespace Trevo {

namespace {

using ZELTimeUnitCtrl::TimeUnitsCtrl;
using ZELTimeUnitCtrl::TimeValue;

// Slightly below zero, so an entry of exactly 0 lies inside the range whether or not the check
// counts the end points.
constexpr double kMinimum = -1e-12;
constexpr double kMaximum = 604800;  // one week

ZEL::String Res(UINT id) { return ZEL::GetResString(nullptr, id, true); }

TimeValue ToTime(const MultiAddCondition &c) {
  TimeValue t;
  t.value = c.time.seconds;
  t.unit = int(c.time.unit);
  t.error = int(c.time.error);
  t.text = c.time.text;
  return t;
}

MultiAddCondition ToCondition(const TimeValue &t) {
  return MultiAddCondition(t.value, t.unit, t.error, t.text);
}

// Builds the edit with its error mark, then the units control around that edit. The limits go to
// both the edit and the units control, so they have to be changed together. The page that calls
// this deletes the returned control in its destructor.
TimeUnitsCtrl *MakeTime(owl::TWindow *parent, int editId, int listId, int markId,
                        const TimeValue &time) {
  auto *mark = new ZELControls::ErrorProvider(parent, markId);
  auto *edit = new ZELTimeUnitCtrl::STimeEdit(parent, editId, mark);
  edit->minimum = kMinimum;
  edit->maximum = kMaximum;
  return new TimeUnitsCtrl(parent, listId, edit, time, kMinimum, kMaximum);
}

// A box whose window does not exist yet counts as unchecked, so this can be asked before the
// dialog is created.
bool IsChecked(const owl::TCheckBox *box) {
  return box->GetHandle() && box->GetCheck() == owl::TCheckBox::BF_CHECKED;
}

void SetChecked(owl::TCheckBox *box, bool on) {
  box->SetCheck(on ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED);
}

// The rectangle of a child in its parent's client coordinates.
RECT ChildRect(HWND child, HWND parent) {
  RECT r{};
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

void MoveOnto(HWND window, const RECT &r) {
  ::SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

LOGFONTW GuiFont() {
  LOGFONTW font{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  return font;
}

// Starts from a zeroed LOGFONTW and takes just height, character set and face from the GUI font,
// so the hint matches the size of normal text but is italic and of normal weight.
LOGFONTW HintFont() {
  const LOGFONTW gui = GuiFont();
  LOGFONTW font{};
  font.lfHeight = gui.lfHeight;
  font.lfWeight = FW_NORMAL;
  font.lfItalic = TRUE;
  font.lfCharSet = gui.lfCharSet;
  std::copy(std::begin(gui.lfFaceName), std::end(gui.lfFaceName), std::begin(font.lfFaceName));
  return font;
}

// Keeps at most the first 255 UTF-16 units and lowers them one by one. A character made of a
// surrogate pair is therefore not lowered as a whole.
ZEL::String Lower(const owl::tstring &text) {
  std::u16string out(text.substr(0, 255));
  for (char16_t &c : out) c = char16_t(std::towlower(wchar_t(c)));
  return ZEL::String::FromStdWString(out);
}

// "Any" and the document's channel titles.
void FillChannels(owl::TComboBox *list, IAutoTrevoDoc *document) {
  // "Any" has to be entry 0: ItemPage converts between entries and channel numbers on the
  // assumption that channel n stands at entry n + 1.
  static const ZEL::String any = Res(IDS_REPEATSEL_ANY);
  list->AddString(any.c_str());
  CComPtr<IChannelTitleSource> source;
  if (document)
    document->QueryInterface(IID_IChannelTitleSource, reinterpret_cast<void **>(&source.p));
  // With no document, or one that offers no channel titles, the list holds "Any" alone.
  if (!source) return;
  for (const auto &[index, title] : ZELControls::GetChannelTitles(source, 0))
    list->AddString(title.c_str());
}

// The three texts have consecutive resource ids, and their order matters: the entry's index is
// what the record stores as the placement.
void FillPlacements(owl::TComboBox *list) {
  static const ZEL::String texts[] = {Res(IDS_REPEATSEL_AFTER), Res(IDS_REPEATSEL_AFTER + 1),
                                      Res(IDS_REPEATSEL_AFTER + 2)};
  for (const ZEL::String &t : texts) list->AddString(t.c_str());
}

}  // namespace

RepeatSelectPage::RepeatSelectPage(owl::TWindow *parent, owl::TResId resId, IAutoTrevoDoc *doc,
                                   RepeatSelectData &record)
    : ZEL::DialogBase(parent, resId), data(record), document(doc) {}

// ---- The time page

DEFINE_RESPONSE_TABLE1(TimePage, ZEL::DialogBase)
EV_CHILD_NOTIFY(IDC_TIMEPAGE_EVERY, BN_CLICKED, EveryClicked), END_RESPONSE_TABLE;

// The two times are copied out of the record here and shown in SetupWindow, once the controls have
// windows. The record receives them again in CanClose.
TimePage::TimePage(owl::TWindow *parent, IAutoTrevoDoc *doc, RepeatSelectData &record)
    : RepeatSelectPage(parent, owl::TResId(u"REPEATSELECTEVERYDLG_TIME_PAGE"), doc, record),
      selectTime(ToTime(record.SelectTime)),
      everyTime(ToTime(record.EveryTime)) {
  selectUnits = MakeTime(this, IDC_TIMEPAGE_SELECT_TIME, IDC_TIMEPAGE_SELECT_UNITS,
                         IDC_TIMEPAGE_SELECT_MARK, selectTime);
  everyUnits = MakeTime(this, IDC_TIMEPAGE_EVERY_TIME, IDC_TIMEPAGE_EVERY_UNITS,
                        IDC_TIMEPAGE_EVERY_MARK, everyTime);
  everyBox = new TwoStateCheckBox(this, IDC_TIMEPAGE_EVERY);
  stepMark = new ZELControls::ErrorProvider(this, IDC_TIMEPAGE_STEP_MARK);
  allowBox = new TwoStateCheckBox(this, IDC_TIMEPAGE_ALLOW);
  selectLabel = new owl::TStatic(this, IDC_TIMEPAGE_SELECT_LABEL);
}

TimePage::~TimePage() {
  // The units controls delete their edits, the edits their error marks.
  delete selectUnits;
  delete everyUnits;
}

void TimePage::SetupWindow() {
  RepeatSelectPage::SetupWindow();
  selectUnits->SetTimeValue(selectTime);
  everyUnits->SetTimeValue(everyTime);
  // The box must show the saved state before EveryClicked runs, because EveryClicked reads the box
  // and writes the answer into the record. The other way round, the saved setting would be
  // overwritten.
  SetChecked(everyBox, data.EveryChecked);
  EveryClicked();
  SetChecked(allowBox, data.AllowPartial);
  // Until this is set, EvNotify ignores changes of the select edit. Showing the first time could
  // otherwise run CheckStep, which reads both controls back into the fields, and everyTime would
  // be lost before its own control had shown it.
  ready = true;
}

void TimePage::EveryClicked() {
  data.EveryChecked = IsChecked(everyBox);
  everyUnits->EnableWindow(data.EveryChecked);
  CheckStep(true);
}

// Handles the change notices of the two time edits so that the step mark follows the typing. Other
// notices go on to the base class.
owl::TResult TimePage::EvNotify(uint id, owl::TNotify &info) {
  if (info.code == ZELTimeUnitCtrl::STimeEdit::Changed) {
    if (info.idFrom == IDC_TIMEPAGE_SELECT_TIME) {
      if (ready) CheckStep(true);
      return 0;
    }
    if (info.idFrom == IDC_TIMEPAGE_EVERY_TIME) {
      CheckStep(true);
      return 0;
    }
  }
  return RepeatSelectPage::EvNotify(id, info);
}

// Reads both times back into the fields, clears the step mark and then checks in order: the select
// time, the every time if asked for, and the relation between them. An invalid time returns early
// with the step mark clear. With the box checked, selecting 10 s every 5 s sets the mark and
// fails, while 5 s every 5 s passes, since equal times do not overlap.
bool TimePage::CheckStep(bool every) {
  static const ZEL::String title = Res(IDS_REPEATSEL_STEP_TITLE);
  static const ZEL::String text = Res(IDS_REPEATSEL_STEP_TEXT);
  selectTime = selectUnits->GetTimeValue();
  everyTime = everyUnits->GetTimeValue();
  stepMark->SetError(ZEL::String(), ZEL::String(), false);
  int code = 0;
  if (!selectUnits->Validate(code)) return false;
  if (every && !everyUnits->Validate(code)) return false;
  if (IsChecked(everyBox) && selectTime.value > everyTime.value) {
    stepMark->SetError(title, text, true);
    return false;
  }
  return true;
}

// An invalid every time does not block OK while its box is unchecked.
bool TimePage::Validate() { return CheckStep(IsChecked(everyBox)); }

// Stores the entries without validating them, so the user can leave the page with a bad value and
// find it there on return. The dialog calls Validate separately on OK.
bool TimePage::CanClose() {
  if (!RepeatSelectPage::CanClose()) return false;
  selectTime = selectUnits->GetTimeValue();
  everyTime = everyUnits->GetTimeValue();
  data.SelectTime = ToCondition(selectTime);
  data.EveryTime = ToCondition(everyTime);
  data.AllowPartial = IsChecked(allowBox);
  // The period starts out with the select time as its first value and a NaN as its second.
  data.SelectionPeriod = {selectTime.value, RepeatSelectNaN()};
  return true;
}

// ---- The comment and marker pages

ItemPage::ItemPage(owl::TWindow *parent, owl::TResId resId, IAutoTrevoDoc *doc,
                   RepeatSelectData &record, const Ids &pageIds, LONG &channelField,
                   LONG &selectField, MultiAddCondition &forField, LONG &placementField)
    : RepeatSelectPage(parent, resId, doc, record),
      ids(pageIds),
      channel(channelField),
      select(selectField),
      forRecord(forField),
      placementRecord(placementField),
      forTime(ToTime(forField)) {
  forUnits = MakeTime(this, ids.forEdit, ids.forUnits, ids.forMark, forTime);
  channelList = new owl::TComboBox(this, ids.channels);
  // Sorting must be off in both lists, since their entry indexes are translated straight into
  // record values.
  channelList->Attr.Style &= ~CBS_SORT;
  placementList = new owl::TComboBox(this, ids.placement);
  placementList->Attr.Style &= ~CBS_SORT;
  // The buttons are not kept in members. Choose reaches them by id through their window handles.
  for (int id : {ids.at, ids.forButton, ids.next}) new owl::TRadioButton(this, id);
}

ItemPage::~ItemPage() { delete forUnits; }

void ItemPage::SetupWindow() {
  RepeatSelectPage::SetupWindow();
  forUnits->SetTimeValue(forTime);
  FillChannels(channelList, document);
  // Channel -2 is "Any" at entry 0, and channel 3 is entry 4. If the document has too few channels
  // for the saved number, nothing ends up selected and CanClose stores -2.
  channelList->SetSelIndex(channel == -2 ? 0 : int(channel) + 1);
  // This hook and AfterChoices let a derived page fill its own edits at fixed points of the setup.
  // CommentPage shows its two texts in them.
  AfterChannels();
  if (select == 0) SelectAtItemClicked();
  if (select == 1) SelectForClicked();
  FillPlacements(placementList);
  placementList->SetSelIndex(int(placementRecord));
  if (select == 2) SelectToNextClicked();
  AfterChoices();
}

// Sets all three buttons itself instead of relying on the clicked one, because a click on the
// "for" label and the setup code arrive here too. The time, its units and the placement are usable
// just for value 1, the next edit just for value 2. The choice goes into select at once, without
// waiting for CanClose.
void ItemPage::Choose(int button, LONG value) {
  for (int id : {ids.at, ids.forButton, ids.next})
    ::SendMessageW(GetItemHandle(id), BM_SETCHECK, id == button ? BST_CHECKED : BST_UNCHECKED, 0);
  forUnits->EnableWindow(value == 1);
  placementList->EnableWindow(value == 1);
  // NextEdit may return null for a page that has no such edit.
  if (owl::TWindow *next = NextEdit()) next->EnableWindow(value == 2);
  select = value;
}

void ItemPage::SelectAtItemClicked() { Choose(ids.at, 0); }
void ItemPage::SelectForClicked() { Choose(ids.forButton, 1); }
void ItemPage::SelectToNextClicked() { Choose(ids.next, 2); }

bool ItemPage::CanClose() {
  if (!RepeatSelectPage::CanClose()) return false;
  forTime = forUnits->GetTimeValue();
  const int entry = channelList->GetSelIndex();
  // Reverses the mapping of SetupWindow: entry 4 gives channel 3 and entry 0 gives -2. An empty
  // selection, index -1, also comes out as -2.
  channel = entry == 0 ? -2 : LONG(entry) - 1;
  BeforeForTime();
  forRecord = ToCondition(forTime);
  placementRecord = placementList->GetSelIndex();
  AfterCanClose();
  return true;
}

DEFINE_RESPONSE_TABLE1(CommentPage, ZEL::DialogBase)
EV_CHILD_NOTIFY(IDC_COMMENTPAGE_AT, BN_CLICKED, SelectAtItemClicked),
    EV_CHILD_NOTIFY(IDC_COMMENTPAGE_FOR, BN_CLICKED, SelectForClicked),
    EV_CHILD_NOTIFY(IDC_COMMENTPAGE_FOR_LABEL, STN_CLICKED, SelectForClicked),
    EV_CHILD_NOTIFY(IDC_COMMENTPAGE_NEXT, BN_CLICKED, SelectToNextClicked),
    EV_CHILD_NOTIFY(IDC_COMMENTPAGE_CONTAINING, EN_SETFOCUS, ContainingFocus),
    EV_CHILD_NOTIFY(IDC_COMMENTPAGE_CONTAINING, EN_CHANGE, ContainingChange),
    EV_CHILD_NOTIFY(IDC_COMMENTPAGE_CONTAINING, EN_KILLFOCUS, ContainingBlur),
    EV_CHILD_NOTIFY(IDC_COMMENTPAGE_NEXT_EDIT, EN_SETFOCUS, NextFocus),
    EV_CHILD_NOTIFY(IDC_COMMENTPAGE_NEXT_EDIT, EN_CHANGE, NextChange),
    EV_CHILD_NOTIFY(IDC_COMMENTPAGE_NEXT_EDIT, EN_KILLFOCUS, NextBlur), END_RESPONSE_TABLE;

// Hands the shared page code the control ids and the comment fields of the record. Each hint edit
// is then paired with the record text it edits, so typing changes the record directly and CanClose
// has no text to collect.
CommentPage::CommentPage(owl::TWindow *parent, IAutoTrevoDoc *doc, RepeatSelectData &record)
    : ItemPage(parent, owl::TResId(u"REPEATSELECTEVERYDLG_COMMENT_PAGE"), doc, record,
               Ids{IDC_COMMENTPAGE_CHANNELS, IDC_COMMENTPAGE_AT, IDC_COMMENTPAGE_FOR,
                   IDC_COMMENTPAGE_FOR_TIME, IDC_COMMENTPAGE_FOR_UNITS, IDC_COMMENTPAGE_FOR_MARK,
                   IDC_COMMENTPAGE_PLACEMENT, IDC_COMMENTPAGE_NEXT},
               record.CommentChannel, record.CommentSelect, record.CommentForTime,
               record.CommentPlacement),
      hintFont(HintFont()),
      textFont(GuiFont()) {
  containingEdit = new owl::TEdit(this, IDC_COMMENTPAGE_CONTAINING);
  nextEdit = new owl::TEdit(this, IDC_COMMENTPAGE_NEXT_EDIT);
  containing = {containingEdit, &record.CommentText};
  next = {nextEdit, &record.NextCommentText};
}

void CommentPage::AfterChannels() {
  containingEdit->SetText(containing.text->c_str());
  Blur(containing);
}

void CommentPage::AfterChoices() {
  nextEdit->SetText(next.text->c_str());
  Blur(next);
}

void CommentPage::BeforeForTime() { Blur(containing); }

// Swaps the hint for the real text in the normal font. The editing flag goes up first, so from
// here on changes of the edit count as input.
void CommentPage::Focus(HintEdit &h) {
  h.editing = true;
  h.edit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(textFont.GetHandle()), TRUE);
  h.edit->SetText(h.text->c_str());
}

void CommentPage::Change(HintEdit &h) {
  // Text that the page puts in while the edit lacks the focus, such as the hint, must not reach
  // the record, hence the flag.
  if (h.editing) *h.text = Lower(h.edit->GetText());
}

// Shows the italic hint if the stored text is empty, and otherwise leaves the edit as it is.
// Whether there is input is judged by the stored text, not by the edit, which may already be
// showing the hint.
void CommentPage::Blur(HintEdit &h) {
  static const ZEL::String anything = Res(IDS_REPEATSEL_ANYTHING);
  // Must be cleared before the hint is set below. Otherwise the change notice from SetText would
  // store the hint as the text to search for.
  h.editing = false;
  if (!h.text->IsEmpty()) return;
  h.edit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hintFont.GetHandle()), TRUE);
  h.edit->SetText(anything.c_str());
}

DEFINE_RESPONSE_TABLE1(MarkerPage, ZEL::DialogBase)
EV_CHILD_NOTIFY(IDC_MARKERPAGE_AT, BN_CLICKED, SelectAtItemClicked),
    EV_CHILD_NOTIFY(IDC_MARKERPAGE_FOR, BN_CLICKED, SelectForClicked),
    EV_CHILD_NOTIFY(IDC_MARKERPAGE_FOR_LABEL, STN_CLICKED, SelectForClicked),
    EV_CHILD_NOTIFY(IDC_MARKERPAGE_NEXT, BN_CLICKED, SelectToNextClicked), END_RESPONSE_TABLE;

MarkerPage::MarkerPage(owl::TWindow *parent, IAutoTrevoDoc *doc, RepeatSelectData &record)
    : ItemPage(parent, owl::TResId(u"REPEATSELECTEVERYDLG_MARKER_PAGE"), doc, record,
               Ids{IDC_MARKERPAGE_CHANNELS, IDC_MARKERPAGE_AT, IDC_MARKERPAGE_FOR,
                   IDC_MARKERPAGE_FOR_TIME, IDC_MARKERPAGE_FOR_UNITS, IDC_MARKERPAGE_FOR_MARK,
                   IDC_MARKERPAGE_PLACEMENT, IDC_MARKERPAGE_NEXT},
               record.MarkerChannel, record.MarkerSelect, record.MarkerForTime,
               record.MarkerPlacement) {}

// ---- The Vimbe pages page

DEFINE_RESPONSE_TABLE1(VimbePage, ZEL::DialogBase)
EV_CHILD_NOTIFY(IDC_VIMBEPAGE_WHOLE, BN_CLICKED, VimbeChoiceClicked),
    EV_CHILD_NOTIFY(IDC_VIMBEPAGE_CURRENT, BN_CLICKED, VimbeChoiceClicked),
    EV_CHILD_NOTIFY(IDC_VIMBEPAGE_FROM, BN_CLICKED, VimbeChoiceClicked), END_RESPONSE_TABLE;

VimbePage::VimbePage(owl::TWindow *parent, IAutoTrevoDoc *doc, RepeatSelectData &record)
    : RepeatSelectPage(parent, owl::TResId(u"REPEATSELECTEVERYDLG_VIMBE_PAGE"), doc, record) {
  for (int id : {IDC_VIMBEPAGE_WHOLE, IDC_VIMBEPAGE_CURRENT, IDC_VIMBEPAGE_FROM})
    new owl::TRadioButton(this, id);
  around = new ZELControls::TimeAroundControl(this, ZELControls::TimeAroundControl::FromResource,
                                              PagifyKind(doc), record.VimbeFrom.time.seconds,
                                              record.VimbeTo.time.seconds);
  place = new owl::TStatic(this, IDC_VIMBEPAGE_PLACE);
}

void VimbePage::SetupWindow() {
  RepeatSelectPage::SetupWindow();
  // The control is created here if it has no window yet, because it is moved, restyled and filled
  // right after.
  if (!around->GetHandle()) around->Create();
  MoveOnto(around->GetHandle(), ChildRect(place->GetHandle(), GetHandle()));
  place->ShowWindow(SW_HIDE);
  // Below the group box, the control must not clip itself by it.
  HWND aroundHandle = around->GetHandle();
  ::SetWindowLongW(aroundHandle, GWL_STYLE,
                   ::GetWindowLongW(aroundHandle, GWL_STYLE) & ~WS_CLIPSIBLINGS);
  ::SetWindowPos(aroundHandle, place->GetHandle(), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);

  around->beforeTime = ToTime(data.VimbeFrom);
  around->afterTime = ToTime(data.VimbeTo);
  around->before = data.VimbeFrom.time.seconds;
  around->after = data.VimbeTo.time.seconds;
  // Quiet while it shows them: the first row's change notice would read the second row back
  // before it shows its value.
  const USHORT aroundReady = around->ready;
  around->ready = 0;
  around->ShowValues();
  around->ready = aroundReady;
  around->firstLabel->ShowWindow(SW_HIDE);

  // Stored values other than 0 and 1 select the "from" button, which CanClose saves as 2.
  const int chosen = data.VimbeSelect == 0   ? IDC_VIMBEPAGE_WHOLE
                     : data.VimbeSelect == 1 ? IDC_VIMBEPAGE_CURRENT
                                             : IDC_VIMBEPAGE_FROM;
  CheckDlgButton(chosen, BST_CHECKED);
  // Run after the button is checked, since it enables the time rows according to the "from"
  // button.
  VimbeChoiceClicked();

  // Stays false if there is no document or no selection, or if the call leaves it untouched, and
  // the "current" choice is then disabled.
  VARIANT_BOOL position = VARIANT_FALSE;
  CComPtr<IAutoTrevoSelection> selection;
  if (document && SUCCEEDED(document->GetSelection(&selection.p)) && selection)
    selection->HasPosition(&position);
  ::EnableWindow(GetItemHandle(IDC_VIMBEPAGE_CURRENT), position != VARIANT_FALSE);
}

void VimbePage::VimbeChoiceClicked() {
  around->EnableChildren(IsDlgButtonChecked(IDC_VIMBEPAGE_FROM) == BST_CHECKED);
}

bool VimbePage::CanClose() {
  if (!RepeatSelectPage::CanClose()) return false;
  // ReadValues has to come first, as it brings the control's fields up to date. The seconds are
  // taken from before and after, and the unit, error and text from the two time values.
  around->ReadValues();
  const TimeValue &from = around->beforeTime;
  const TimeValue &to = around->afterTime;
  data.VimbeFrom = MultiAddCondition(around->before, from.unit, from.error, from.text);
  data.VimbeTo = MultiAddCondition(around->after, to.unit, to.error, to.text);
  data.VimbeSelect = IsDlgButtonChecked(IDC_VIMBEPAGE_WHOLE) == BST_CHECKED     ? 0
                     : IsDlgButtonChecked(IDC_VIMBEPAGE_CURRENT) == BST_CHECKED ? 1
                                                                                : 2;
  return true;
}

// ---- The dialog

DEFINE_RESPONSE_TABLE1(RepeatSelectEveryDlgImp, ZEL::DialogBase)
EV_CHILD_NOTIFY(IDC_REPEATSEL_FIND_LIST, CBN_SELCHANGE, SwitchPage),
    EV_CHILD_NOTIFY(IDC_REPEATSEL_WHOLE_FILE, BN_CLICKED, WholeFileClicked),
    EV_CHILD_NOTIFY(IDC_REPEATSEL_BLOCK, BN_CLICKED, BlockClicked),
    EV_CHILD_NOTIFY(IDC_REPEATSEL_CURRENT_SELECTION, BN_CLICKED, CurrentSelectionClicked),
    EV_CHILD_NOTIFY(ZELControls::kHelpButtonId, BN_CLICKED, CmHelp), END_RESPONSE_TABLE;

// Works on a copy of the caller's record, or on a default record if the pointer is null. The pages
// refer to this copy, so it has to outlive them.
RepeatSelectEveryDlgImp::RepeatSelectEveryDlgImp(owl::TWindow *parent, IAutoTrevoDoc *doc,
                                                 RepeatSelectData *record, int use, bool rec)
    : ZEL::DialogBase(parent, owl::TResId(u"REPEATSELECTEVERYDLG_PARENT")),
      caller(record),
      working(record ? *record : RepeatSelectData()),
      document(doc),
      purpose(use),
      recording(rec) {
  findLabel = new owl::TStatic(this, IDC_REPEATSEL_FIND_LABEL);
  findList = new owl::TComboBox(this, IDC_REPEATSEL_FIND_LIST);
  findList->Attr.Style &= ~CBS_SORT;
  pageArea = new owl::TStatic(this, IDC_REPEATSEL_PAGE_AREA);
  stepLabel = new owl::TStatic(this, IDC_REPEATSEL_STEP_LABEL);
  allPagesLabel = new owl::TStatic(this, IDC_REPEATSEL_ALL_PAGES_LABEL);
  wholeFile = new owl::TRadioButton(this, IDC_REPEATSEL_WHOLE_FILE);
  block = new owl::TRadioButton(this, IDC_REPEATSEL_BLOCK);
  currentSelection = new owl::TRadioButton(this, IDC_REPEATSEL_CURRENT_SELECTION);
  helpButton = ZELControls::MakeHelpButton(this);
}

RepeatSelectEveryDlgImp::~RepeatSelectEveryDlgImp() = default;

// SwitchPage closes the old page before it makes a new one, so at most one pointer is set and the
// order of the tests does not matter. The result is null if no page is open.
owl::TWindow *RepeatSelectEveryDlgImp::Page() const {
  if (timePage) return timePage.get();
  if (commentPage) return commentPage.get();
  if (markerPage) return markerPage.get();
  return vimbePage.get();
}

bool RepeatSelectEveryDlgImp::Checked(owl::TRadioButton *button) const { return IsChecked(button); }

void RepeatSelectEveryDlgImp::SetupWindow() {
  ZEL::DialogBase::SetupWindow();
  // The order fixes the values of way and FindUsing: 0 time, 1 comment, 2 marker, 3 Vimbe.
  // SwitchPage depends on the same numbers.
  static const ZEL::String ways[] = {Res(IDS_REPEATSEL_TIME), Res(IDS_REPEATSEL_COMMENT),
                                     Res(IDS_REPEATSEL_MARKER), Res(IDS_REPEATSEL_VIMBE)};
  for (const ZEL::String &w : ways) findList->AddString(w.c_str());
  way = working.FindUsing;
  findList->SetSelIndex(int(way));
  // The page covers the area; its text is only the template's placeholder.
  pageArea->ShowWindow(SW_HIDE);
  SwitchPage();

  CComPtr<IAutoTrevoSelection> selection;
  if (document && SUCCEEDED(document->GetSelection(&selection.p)) && selection) {
    VARIANT_BOOL has = VARIANT_FALSE, range = VARIANT_FALSE;
    selection->HasSelection(&has);
    selection->IsRangeSelection(&range);
    hasSelection = has != VARIANT_FALSE;
    isRange = range != VARIANT_FALSE;
  }

  ZELControls::SetupHelpButton(*helpButton, ZELControls::kHelpGlyph);
  SetChecked(wholeFile, working.StepThrough == 0);
  if (purpose == 1 && !recording) {
    static const ZEL::String add = Res(IDS_REPEATSEL_ADD);
    SetDlgItemText(IDOK, add.c_str());
    block->EnableWindow(hasSelection);
    SetChecked(block, working.StepThrough == 1);
    currentSelection->EnableWindow(hasSelection && isRange);
    SetChecked(currentSelection, working.StepThrough == 2);
  }
  // The step buttons are hidden for Vimbe pages, so the whole file is chosen in place of a saved
  // choice the user could not see.
  if (way == 3) WholeFileClicked();
  // SwitchPage has already updated the button, but before the selection was queried and the step
  // buttons were set, so it has to be done again.
  UpdateOkButton();
}

// Closes the open page, which saves its entries into the working record, and then builds the page
// for the chosen list entry from that same record. During setup no page is open yet and the
// closing step does nothing.
void RepeatSelectEveryDlgImp::SwitchPage() {
  const RECT area = ChildRect(pageArea->GetHandle(), GetHandle());
  auto close = [&](auto &page) {
    if (!page) return true;
    if (!page->CanClose()) return false;
    // The window goes before its object is deleted. The destructor of the page then frees its time
    // controls.
    page->Destroy();
    page.reset();
    return true;
  };
  if (!close(timePage) || !close(commentPage) || !close(markerPage) || !close(vimbePage)) {
    // The page refused to close, so the list returns to the entry that matches it. Setting the
    // index from code sends no CBN_SELCHANGE and does not lead back here.
    findList->SetSelIndex(int(way));
    return;
  }
  way = findList->GetSelIndex();
  working.FindUsing = way;

  owl::TWindow *page = nullptr;
  switch (way) {
    case 0:
      page = (timePage = std::make_unique<TimePage>(this, document, working)).get();
      break;
    case 1:
      page = (commentPage = std::make_unique<CommentPage>(this, document, working)).get();
      break;
    case 2:
      page = (markerPage = std::make_unique<MarkerPage>(this, document, working)).get();
      break;
    case 3:
      page = (vimbePage = std::make_unique<VimbePage>(this, document, working)).get();
      break;
    default:
      break;
  }
  if (page) {
    // Created, placed and put in the tab order first, and shown last, so it does not appear at the
    // template's position.
    page->Create();
    MoveOnto(page->GetHandle(), area);
    // Tab order: after the page area.
    ::SetWindowPos(page->GetHandle(), pageArea->GetHandle(), 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    page->ShowWindow(SW_SHOW);
  }

  const bool v = way == 3;
  const int steps = v ? SW_HIDE : SW_SHOW;
  for (owl::TWindow *w :
       std::initializer_list<owl::TWindow *>{stepLabel, wholeFile, block, currentSelection})
    w->ShowWindow(steps);
  allPagesLabel->ShowWindow(v ? SW_SHOW : SW_HIDE);
  UpdateOkButton();
}

// Sets the state of all three buttons and records the choice at once: 0 whole file, 1 block, 2
// current selection.
void RepeatSelectEveryDlgImp::Choose(owl::TRadioButton *button, LONG stepThrough) {
  for (owl::TRadioButton *b : {wholeFile, block, currentSelection}) SetChecked(b, b == button);
  working.StepThrough = stepThrough;
}

void RepeatSelectEveryDlgImp::WholeFileClicked() {
  Choose(wholeFile, 0);
  ::EnableWindow(GetItemHandle(IDOK), TRUE);
}

void RepeatSelectEveryDlgImp::BlockClicked() {
  Choose(block, 1);
  ::EnableWindow(GetItemHandle(IDOK), TRUE);
}

void RepeatSelectEveryDlgImp::CurrentSelectionClicked() { Choose(currentSelection, 2); }

// The whole file needs no selection, a block needs one, and the current selection must also be a
// range. For example, a saved block choice with nothing selected turns OK off. On the Vimbe page,
// OK is also on if a choice other than "current" is made, or if something is selected.
void RepeatSelectEveryDlgImp::UpdateOkButton() {
  bool ok = Checked(wholeFile) || (hasSelection && Checked(block)) ||
            (hasSelection && isRange && Checked(currentSelection));
  if (!ok && way == 3 && vimbePage) {
    const bool current = vimbePage->IsDlgButtonChecked(IDC_VIMBEPAGE_CURRENT) == BST_CHECKED;
    ok = !current || hasSelection;
  }
  ::EnableWindow(GetItemHandle(IDOK), ok);
}

bool RepeatSelectEveryDlgImp::CanClose() {
  if (!ZEL::DialogBase::CanClose()) return false;
  bool ok = true;
  // CanClose stores the entries and Validate then checks them. If the first fails, the second is
  // skipped.
  if (timePage) ok = timePage->CanClose() && timePage->Validate();
  auto checkItem = [&](ItemPage *page) {
    if (!page) return;
    if (!page->CanClose()) {
      ok = false;
      return;
    }
    int code = 0;
    // Validate runs whichever button is chosen, but a bad time blocks OK just when Select is 1,
    // the choice that uses it.
    if (!page->ForUnits()->Validate(code) && page->Select() == 1) ok = false;
  };
  checkItem(commentPage.get());
  checkItem(markerPage.get());
  if (vimbePage) {
    // All three results are collected before they are tested, so a failure in the first row does
    // not keep the second from being checked.
    const bool pageOk = vimbePage->CanClose();
    const bool from = vimbePage->Around()->CheckFirst();
    const bool to = vimbePage->Around()->CheckSecond();
    if (!pageOk || !from || !to) ok = false;
  }
  if (!ok) {
    // Warns once for whatever failed, and the false result keeps the dialog open with the entries
    // in place.
    ZELControls::DialogSettingsWarningDlg(this).Execute();
    return false;
  }
  if (caller) {
    *caller = working;
    // A step choice made on another page before switching to Vimbe pages may still be in the copy,
    // so the caller gets 0, the whole file.
    if (caller->FindUsing == 3) caller->StepThrough = 0;
  }
  return true;
}

void RepeatSelectEveryDlgImp::CmHelp() {
  ZELControls::ShowDialogHelp(ZEL::String(u"MultAddToDataPadDlg1"));
}

}  // namespace Trevo
