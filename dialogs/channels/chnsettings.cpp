/*
 * Runs the channel settings dialog on a working copy: a grid with one row per channel, whose
 * columns are partly built in and partly supplied by ICSDialogControl objects. The dialog's
 * constructor gathers and sorts the columns, so controls have to be added before that point;
 * SetupWindow then lays out the window and starts the refresh timer. The grid reads cells on
 * demand from ChnSettingsCopy and writes edits back through StoreCell. Device events reach the
 * grid's observer, which redraws the affected cells. Messages from the rate column and the
 * rate-mode buttons pass through MessageProxy to a collector, and Close delivers the collected
 * ones to the command handler when the dialog ends with OK.
 */
#include "dialogs/channels/chnsettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "analysis/units/unitsrequest.h"
#include "controls/ui/helpbutton.h"
#include "controls/ui/popupmenu.h"
#include "data/settings/linkedchannels.h"
#include "data/settings/palette.h"
#include "dialogs/channels/csextbutton.h"
#include "dialogs/channels/sampleinterval.h"
#include "framework/application.h"
#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "framework/views/views.h"
#include "platform/com/unknwn.h"
#include "platform/gdi/gdi.h"
#include "platform/win/menu.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "trevodoccore/corequorvanedocument.h"
#include "utility/text/resstring.h"

namespace ChannelSettingsDlg {

namespace {

// The flags the device is asked with for all its channels.
constexpr DWORD kDeviceFlags = 0x80000000u;

// Ids of string resources read through Res. A %1 in the kStrChannelN text is replaced by the
// channel's one-based number in StoreCell.
constexpr UINT kStrOn = 10000, kStrTitle = 10001, kStrRange = 10002, kStrRate = 10003,
               kStrUnits = 10004, kStrColour = 10007, kStrStyle = 10008, kStrCaption = 10009,
               kStrRateRefused = 10010, kStrOnRefused = 10011, kStrChannelN = 56,
               kStrSlow = 19397;

// Loads the text anew on each call and returns it by value, so a c_str() taken from the result
// lasts only to the end of the full expression it stands in.
ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

IZELString *NewString(const ZEL::String &text) {
  IZELString *out = nullptr;
  text.GetInterface(&out);
  return out;
}

// Turns away NaN, infinities, zero and negative rates, so that callers may go on to compute 1.0 /
// rate.
bool UsableRate(double rate) { return std::isfinite(rate) && rate > 0; }

// Measures the font selected in dc at the moment, so the caller selects the font first. A failed
// measurement gives 0, because tm starts zeroed; FitColumns raises that to 1.
int AverageCharWidth(HDC dc) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  return tm.tmAveCharWidth;
}

// Wraps a record in a message and hands it to target. S_OK means the message was made and passed
// on; what the target answered is not reported. Without a key factory the message is made with a
// null key.
HRESULT SendRecord(IMessageHandler *target, DWORD id, DWORD flags, const void *record) {
  if (!target || !VEKMessageMaker::Get()) return E_FAIL;
  CComPtr<ISettingsRegistrarKey> key;
  if (IKeyFactory *keys = VEK::GetKeyFactory()) keys->CreateKey(id, 0, &key.p);
  CComPtr<IMessage> message;
  const HRESULT hr = VEKMessageMaker::Get()->MakeMessage(id, flags, 0, key, record, &message.p);
  // A success code that comes without a message is turned into E_FAIL, so the call below has a
  // message to pass.
  if (FAILED(hr) || !message) return FAILED(hr) ? hr : E_FAIL;
  target->HandleMessage(message);
  return S_OK;
}

// The reason is appended straight after the resource text, so the resource itself has to end with
// whatever should separate the two. An empty reason leaves the resource text alone.
void ShowRefusal(HWND owner, UINT textId, const ZEL::String &reason) {
  std::u16string text = Res(textId).c_str();
  text += reason.c_str();
  MessageBoxW(owner, text.c_str(), Res(kStrCaption).c_str(), 0x2040);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Working copy

ChnSettingsCopy::ChnSettingsCopy(Trevo::ChannelSettings &clone, DWORD limit)
    : display(&clone),
      settings(static_cast<IZELChannelSettings *>(&clone)),
      maxChannels(int(limit)) {
  // display and settings are two views of the same clone, so a change made through one concerns
  // the same object as the other. inputAmps has to be fetched before the device is told about the
  // display settings below, since it is one of the arguments.
  settings->QueryInterface(IID_IZELChannelMapping, reinterpret_cast<void **>(&inputAmps.p));
  CComPtr<IUnknown> unknown;
  settings->GetDevice(&unknown.p);
  if (unknown) unknown->QueryInterface(IID_IChannelDevice, reinterpret_cast<void **>(&device.p));
  // Without a device the pointer stays null, and the methods below test it to give their no-device
  // answers.
  if (device) {
    CComPtr<IUnknown> shown;
    settings->QueryInterface(IID_IChannelDisplaySettings2, reinterpret_cast<void **>(&shown.p));
    device->SetDisplaySettings(0, inputAmps, shown, 0);
  }
}

// Answers that there is no rate list, and clears the caller's pointer first. With this answer
// BuildMenu leaves its menu empty, and GetText and OnCommand fail.
HRESULT ChnSettingsCopy::GetRateList(LONG, IChannelRateList **list) {
  if (list) *list = nullptr;
  return E_FAIL;
}

// Answers that there is no range list. GetCellData then shows nothing in the Range cell, and
// StoreCell drops a selection made there.
HRESULT ChnSettingsCopy::GetRangeList(LONG, IChannelRangeList **list) {
  if (list) *list = nullptr;
  return E_FAIL;
}

// A failed query counts as no flags set, so GetCellState does not take the range for read-only on
// the strength of it.
DWORD ChnSettingsCopy::GetHardwareFlags(LONG channel) const {
  DWORD flags = 0;
  if (FAILED(settings->GetHardwareFlags(0, channel, 0, &flags))) flags = 0;
  return flags;
}

// Falls back to the default conversion when the settings hold none for the channel. units takes
// its own reference, so the result outlives the local fallback handle.
CComPtr<IUnitsConversion> ChnSettingsCopy::GetUnits(LONG channel) const {
  CComPtr<IUnitsConversion> units;
  settings->GetUnitsConversion(0, channel, &units.p);
  if (!units) {
    UnitConvHandle fallback;
    UnitConvHandle::InitDefault(fallback);
    units = fallback.Get();
  }
  return units;
}

// Without a device the answer is no. With a device that has no object for the channel, or whose
// object fails to answer, it is yes; only a successful call can forbid the change.
bool ChnSettingsCopy::CanChangeHardware(LONG channel) {
  if (!device) return false;
  CComPtr<IDeviceChannel> object;
  device->GetChannel(channel, &object.p);
  SHORT answer = 0;
  if (object && SUCCEEDED(object->CanChangeHardware(&answer))) return answer != 0;
  return true;
}

// Counts each channel as on whatever its number. With this answer the "on" tests in IsEnabled and
// GetCellState come down to the hardware test beside them.
bool ChnSettingsCopy::GetChannelOn(LONG) { return true; }

// Returns true when the change is refused. Without a device it refuses and leaves reason as the
// caller set it.
bool ChnSettingsCopy::RefusesChange(LONG channel, ZEL::String &reason) {
  if (!device) return true;
  CComPtr<IZELString> text;
  // Only S_OK is consent: another success code such as S_FALSE counts as a refusal, just as an
  // error does.
  if (device->CheckChannelChange(channel, 0, &text.p) == S_OK) return false;
  reason = text ? ZEL::String::FromInterface(text.p) : ZEL::String();
  return true;
}

// Called from the dialog's EvTimer, which passes on the id of the timer that fired.
void ChnSettingsCopy::RefreshDevice(UINT timerId) {
  if (device) device->RefreshChannels(kDeviceFlags, timerId);
}

// No device, a failed call and a negative count all give 0, so loops over the device's channels do
// not run and CSRateMenu::IsEnabled finds the channel out of range.
LONG ChnSettingsCopy::DeviceChannelCount() {
  LONG count = 0;
  if (!device || FAILED(device->GetChannelCount(kDeviceFlags, &count)) || count < 0) return 0;
  return count;
}
void ChnSettingsCopy::SetChannelOn(LONG, bool) {}
// Builds the text as name, then the detail in brackets: the name "In 1" with the detail "5 V"
// becomes "In 1 (5 V)". On false, text is left as it was, so the caller has to start with an empty
// one.
bool ChnSettingsCopy::GetDeviceInputText(LONG channel, ZEL::String &text) const {
  if (!device) return false;
  CComPtr<IDeviceChannelObjects> objects;
  if (FAILED(device->QueryInterface(IID_IDeviceChannelObjects,
                                    reinterpret_cast<void **>(&objects.p))) ||
      !objects)
    return false;
  CComPtr<IDeviceChannel> object;
  device->GetChannel(channel, &object.p);
  CComPtr<IDeviceChannelObject> input;
  objects->GetChannelObject(0, channel, &input.p);
  CComPtr<IUnknown> further;
  if (object) object->GetInputObject(&further.p);
  CComPtr<IZELString> name, detail;
  if (input) input->GetName(0x40000000, &name.p);
  objects->GetInputDetail(0x8000000, further, &detail.p);
  ZEL::String result = name ? ZEL::String::FromInterface(name.p) : ZEL::String();
  if (detail) {
    const ZEL::String more = ZEL::String::FromInterface(detail.p);
    // An empty detail is skipped, otherwise the name would be followed by a bare pair of brackets.
    if (!std::u16string_view(more.c_str()).empty()) {
      result += u" (";
      result += more.c_str();
      result += u")";
    }
  }
  text = result;
  return true;
}

// Kind 1 comes from the dialog's constructor while columns can still be added. Close sends 2 for
// OK and 3 for cancel, which need no work here.
void ChnSettingsCopy::NotifyDialog(DWORD kind, ICSExtendDialog *dialog) {
  if (kind == 1 && dialog)
    for (ICSDialogControl *c : extraControls) dialog->AddControl(0, c);
}

// Asks the device before it changes anything. A refusal is shown to the user and the state stays;
// StoreCell redraws the row afterwards, so the box goes back to the old state.
void ChnSettingsCopy::SetChannelEnabled(LONG channel, bool on) {
  // An unchanged state returns before the device is asked, so no refusal can appear for it.
  if (GetChannelOn(channel) == on) return;
  ZEL::String reason;
  if (RefusesChange(channel, reason)) {
    ShowRefusal(GetActiveWindow(), kStrOnRefused, reason);
    return;
  }
  SetChannelOn(channel, on);
}

// ---------------------------------------------------------------------------------------
// Message proxy

STDMETHODIMP MessageProxy::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IMessageHandler, ISimpleMessageHandler>(this, iid, object);
}

STDMETHODIMP_(ULONG) MessageProxy::Release() { return refs.Release(this); }

STDMETHODIMP_(int) MessageProxy::HandleMessage(IMessage *message) {
  // Handlers are asked in the order they were added, and the first that returns non-zero ends the
  // round. The dialog adds its collector before the device's handlers, so the collector sees a
  // message first.
  for (IMessageHandler *child : children)
    if (child->HandleMessage(message)) return 1;
  return 0;
}

// Duplicates are not filtered: a handler added twice is called twice, and RemoveHandler takes out
// one entry at a time.
STDMETHODIMP MessageProxy::AddHandler(IMessageHandler *child) {
  if (!child) return E_POINTER;
  children.emplace_back(child);
  return S_OK;
}

// S_FALSE tells the caller that the handler was not in the list, which is a success code and not
// an error.
STDMETHODIMP MessageProxy::RemoveHandler(IMessageHandler *child) {
  auto it = std::find(children.begin(), children.end(), child);
  if (it == children.end()) return S_FALSE;
  children.erase(it);
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// Sample-rate column

CSRateMenu::CSRateMenu(MessageProxy *p, ChnSettingsCopy *c) : proxy(p), copy(c) {}

STDMETHODIMP CSRateMenu::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<ICSDialogControl, ICSDialogExclusiveMenu>(this, iid, object);
}

STDMETHODIMP_(ULONG) CSRateMenu::Release() { return refs.Release(this); }

STDMETHODIMP CSRateMenu::GetTitle(IZELString **title) {
  if (!title) return E_POINTER;
  *title = NewString(Res(kStrRate));
  return S_OK;
}

// Fifteen average characters of the font selected in dc, which FitColumns sets to the grid's font
// before it asks.
STDMETHODIMP CSRateMenu::GetWidth(HDC dc, LONG *width) {
  if (!width) return E_POINTER;
  *width = 15 * AverageCharWidth(dc);
  return S_OK;
}

// The same order as the Device Input column. The dialog sorts stably and adds Device Input
// earlier, so the rate column comes right after it and before Range at 30.
STDMETHODIMP CSRateMenu::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 25;
  return S_OK;
}

// Kind 1 makes ColumnInfo::FromControl create a menu cell; kind 0 would give a button cell.
STDMETHODIMP CSRateMenu::GetKind(LONG *kind) {
  if (!kind) return E_POINTER;
  *kind = 1;
  return S_OK;
}

// The top bit makes FitColumns take the width from GetWidth as it is: no padding, and no shrinking
// when space is short.
STDMETHODIMP CSRateMenu::GetWidthMode(DWORD *mode) {
  if (!mode) return E_POINTER;
  *mode = 0x80000000u;
  return S_OK;
}

// The range test stands first, so channels beyond those the device reports are greyed without a
// further question about them.
STDMETHODIMP CSRateMenu::IsEnabled(LONG channel, VARIANT_BOOL *enabled) {
  if (!enabled) return E_POINTER;
  const bool on = channel >= 0 && channel < copy->DeviceChannelCount() &&
                  copy->GetChannelOn(channel) && copy->CanChangeHardware(channel);
  *enabled = on ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The grid sends this event for a channel when the device reports it, and repeats it for the
// channels in view of the device when a wider change comes in, so testing one id covers both.
STDMETHODIMP CSRateMenu::IsAffectedBy(DWORD event, LONG, VARIANT_BOOL *affected) {
  if (!affected) return E_POINTER;
  *affected = event == VEKDynamicId<GUID_VEKSpace4EC14960, 9>() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Menu ids are kFirstId plus the position in the rate list, and OnCommand subtracts kFirstId
// again, so both methods must use the same base and the same limit kMaxEntries. Without a list the
// menu stays empty and the call still succeeds.
STDMETHODIMP CSRateMenu::BuildMenu(LONG channel, HMENU menu) {
  CComPtr<IChannelRateList> list;
  if (FAILED(copy->GetRateList(channel, &list.p)) || !list) return S_OK;
  LONG count = 0, current = -1;
  list->GetCount(&count);
  // -1 matches no entry, so nothing is checked when the current rate is unknown.
  if (FAILED(list->GetCurrent(&current))) current = -1;
  HMENU slow = nullptr;
  for (LONG i = 0; i < std::min<LONG>(count, kMaxEntries); ++i) {
    double rate = 0;
    list->GetRate(i, &rate);
    const UINT id = UINT(kFirstId + i);
    // An entry without a usable rate stays in place, greyed, so the ids keep their meaning.
    const bool usable = UsableRate(rate);
    const ZEL::String text = usable ? FormatSampleInterval(1.0 / rate) : ZEL::String();
    UINT flags = MF_STRING | (i == current ? MF_CHECKED : 0u) | (usable ? 0u : MF_GRAYED);
    // Rates below about 1 go into a submenu, made when the first of them turns up: a rate of 0.5
    // is shown as an interval of 2 there, while a rate of 1 stays in the main menu. The limit lies
    // slightly under 1, so a rounding error does not move the rate 1 into the submenu.
    if (usable && rate < 0.999) {
      if (!slow) {
        // Once appended with MF_POPUP the submenu belongs to menu, and destroying menu destroys it
        // too.
        slow = CreatePopupMenu();
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(slow), Res(kStrSlow).c_str());
      }
      AppendMenuW(slow, flags, id, text.c_str());
      if (i == current) CheckMenuItem(menu, 0, MF_BYPOSITION | MF_CHECKED);
    } else {
      AppendMenuW(menu, flags, id, text.c_str());
    }
  }
  return S_OK;
}

// The id starts at 0, which stays as the answer when there is no list or no current rate.
STDMETHODIMP CSRateMenu::GetCheckedId(LONG channel, LONG *id) {
  if (!id) return E_POINTER;
  *id = 0;
  CComPtr<IChannelRateList> list;
  LONG current = -1;
  if (FAILED(copy->GetRateList(channel, &list.p)) || !list || FAILED(list->GetCurrent(&current)))
    return E_FAIL;
  *id = kFirstId + current;
  return S_OK;
}

// Checks the entry, then asks the device, and only then acts. What follows depends on the rate
// mode: with one rate for all channels the choice goes out as a message, otherwise it is selected
// in this channel's own list.
STDMETHODIMP CSRateMenu::OnCommand(LONG channel, LONG id, LONG_PTR) {
  CComPtr<IChannelRateList> list;
  if (FAILED(copy->GetRateList(channel, &list.p)) || !list) return E_FAIL;
  const LONG i = id - kFirstId;
  LONG count = 0;
  list->GetCount(&count);
  double rate = 0;
  // The order of the tests matters: GetRate is called for an index inside the menu's limits only,
  // and the rate is judged only after GetRate has succeeded. Entries that BuildMenu greyed are
  // rejected here as well.
  if (i < 0 || i >= std::min<LONG>(count, kMaxEntries) || FAILED(list->GetRate(i, &rate)) ||
      !UsableRate(rate))
    return E_INVALIDARG;
  ZEL::String reason;
  if (copy->RefusesChange(channel, reason)) {
    ShowRefusal(GetActiveWindow(), kStrRateRefused, reason);
    return E_FAIL;
  }
  // The rate travels as a 64-bit floating-point record through the proxy, so that the handlers
  // behind it can act on it. The channel's own list is not touched on this path.
  if (copy->sameRate) {
    Trevo::RecordWriter record;
    return SendRecord(proxy, kSameRateMessage, 0, record.F64(rate).Data());
  }
  list->Select(i);
  return S_OK;
}

// Shows the interval and not the rate: a rate of 200 gives 1 / 200 = 0.005. When there is no
// usable rate the text stays null and the call fails, which leaves the grid cell empty.
STDMETHODIMP CSRateMenu::GetText(LONG channel, IZELString **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CComPtr<IChannelRateList> list;
  double rate = 0;
  if (FAILED(copy->GetRateList(channel, &list.p)) || !list ||
      FAILED(list->GetCurrentRate(&rate)) || !UsableRate(rate))
    return E_FAIL;
  *text = NewString(FormatSampleInterval(1.0 / rate));
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// Extension cells: a button showing the row's text.

namespace {

// Holds both interfaces of its control so that the text can be read without a query per paint. An
// interface the control does not offer stays null; when it offers both, the button's text is used.
class ExtensionCell : public TGButton {
 public:
  ExtensionCell(owl::TWindow *parent, int id, ICSDialogControl *control)
      : TGButton(parent, id, u"", 0, 0, 10, 10) {
    control->QueryInterface(IID_ICSDialogButton, reinterpret_cast<void **>(&button.p));
    control->QueryInterface(IID_ICSDialogExclusiveMenu, reinterpret_cast<void **>(&menu.p));
  }
  // The row's text, into text; false when the control gives none.
  bool RowText(LONG row, ZEL::String &text) {
    CComPtr<IZELString> s;
    // Stays a failure when the control offers neither interface, so the row then has no text.
    HRESULT hr = E_FAIL;
    if (button) hr = button->GetText(row, &s.p);
    else if (menu) hr = menu->GetText(row, &s.p);
    if (FAILED(hr) || !s) return false;
    text = ZEL::String::FromInterface(s.p);
    return true;
  }
  CComPtr<ICSDialogButton> button;
  CComPtr<ICSDialogExclusiveMenu> menu;
};

// The cell of a button column (kind 0) and of a menu column (kind 1).
class ExtButtonControl final : public ExtensionCell {
 public:
  using ExtensionCell::ExtensionCell;
};
class ExtensionMenuControl final : public ExtensionCell {
 public:
  using ExtensionCell::ExtensionCell;
};

}  // namespace

// Describes a column for a control. A control that is null, or whose kind is neither 0 nor 1, gets
// no cell, and the dialog then leaves it out of the grid's columns.
ColumnInfo ColumnInfo::FromControl(int id, ICSDialogControl *control, owl::TWindow *parent) {
  ColumnInfo column;
  column.id = id;
  column.control = control;
  if (!control) return column;
  CComPtr<IZELString> title;
  if (SUCCEEDED(control->GetTitle(&title.p)) && title)
    column.title = ZEL::String::FromInterface(title.p);
  // A kind of -1 matches neither cell type, so a failed GetKind leads to a column without a cell.
  LONG order = 0, kind = -1;
  control->GetOrder(&order);
  control->GetKind(&kind);
  column.order = order;
  if (kind == 0) column.cell = new ExtButtonControl(parent, id, control);
  if (kind == 1) column.cell = new ExtensionMenuControl(parent, id, control);
  return column;
}

namespace {

// The Color cell: the record's colour as a swatch; a press opens the palette.
class ChnSettingsColourMenu : public TGButton {
 public:
  ChnSettingsColourMenu(owl::TWindow *parent) : TGButton(parent, kColourId, u"", 0, 0, 10, 10) {}
  // Copies nothing whatever the direction and just reports the size of the record behind the cell.
  // A choice is written into the record by ChooseColour instead.
  uint Transfer(void *, owl::TTransferDirection) override { return sizeof(ChannelDisplayInfo); }
  void PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint) override {
    if (!data) return;
    const COLORREF colour = static_cast<const ChannelDisplayInfo *>(data)->colour;
    // The inset of 3 pixels at the sides and 2 above and below keeps the swatch clear of the
    // cell's edges.
    RECT r{rect.left + 3, rect.top + 2, rect.right - 3, rect.bottom - 2};
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(HDC(dc), &r, brush);
    ::DeleteObject(brush);
  }
};

// Line widths in pixels, by menu row. The position goes into the menu ids while the width itself
// is stored in the record's style, so StyleIdOf has to search the table to get back from one to
// the other.
constexpr int kLineWidths[6] = {1, 2, 3, 4, 6, 8};

// A line sample across rect: joined, or dots spaced width + 2 apart.
void DrawLineSample(HDC dc, const RECT &rect, COLORREF colour, int width, bool joined) {
  const int y = (rect.top + rect.bottom) / 2;
  HBRUSH brush = ::CreateSolidBrush(colour);
  if (joined) {
    // The bar is centred on y: with y = 10 and width 3 it covers the pixel rows 9 to 11.
    RECT line{rect.left + 4, y - width / 2, rect.right - 4, y - width / 2 + width};
    ::FillRect(dc, &line, brush);
  } else {
    // A dot is drawn only if it fits whole. From left 0 to right 20 with width 2, dots start at 4,
    // 8 and 12; one at 16 would end at 18, past the margin at 16.
    for (int x = rect.left + 4; x + width <= rect.right - 4; x += width + 2) {
      RECT dot{x, y - width / 2, x + width, y - width / 2 + width};
      ::FillRect(dc, &dot, brush);
    }
  }
  ::DeleteObject(brush);
}

// The Style cell: the record's line sample in its colour; a press opens the choices.
class ChnSettingsLineStyleMenu : public TGButton {
 public:
  ChnSettingsLineStyleMenu(owl::TWindow *parent) : TGButton(parent, kStyleId, u"", 0, 0, 10, 10) {}
  // As in the Color cell, nothing is copied here; ChooseStyle writes the record.
  uint Transfer(void *, owl::TTransferDirection) override { return sizeof(ChannelDisplayInfo); }
  void PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint) override {
    if (!data) return;
    const auto &record = *static_cast<const ChannelDisplayInfo *>(data);
    // Goes through the menu id, so that cell and menu share one decoding: the remainder by 256
    // picks the width, and an offset of 256 or more means a joined line.
    const int id = ChnSettingsGrid::StyleIdOf(record);
    DrawLineSample(HDC(dc), rect, record.colour, kLineWidths[(id - kFirstStyleId) % 256],
                   id - kFirstStyleId >= 256);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Grid

ChnSettingsGrid::ChnSettingsGrid(ChnSettingsDlg *d, ChnSettingsCopy *c)
    : TGrid(d, kGridId), dialog(d), copy(c) {
  Attr.Style = GridStyle;
  Init(18, 1, 0, 0, 0x38D);
  // The observer is a part of the grid, so it has to be detached before the grid goes;
  // DetachDevice does that. Without a device there may be no subject, and then no events arrive.
  subject = copy->DeviceSubject();
  if (subject) subject->Attach(&observer);
}

ChnSettingsGrid::~ChnSettingsGrid() { DetachDevice(); }

// Both Close and the destructor call this. The second call finds subject already null and does
// nothing.
void ChnSettingsGrid::DetachDevice() {
  if (subject) subject->Detach(&observer);
  subject.Release();
}

STDMETHODIMP ChnSettingsGrid::Observer::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IObserver>(this, iid, object);
}

STDMETHODIMP ChnSettingsGrid::Observer::OnObserverEvent(ISubject *from, DWORD event,
                                                        void *argument) {
  // Setting p directly skips the Release that a normal assignment would make on an object that is
  // being destroyed. DetachDevice then finds no subject to detach from.
  if (event == VEKEVENT_SUBJECT_DESTROYED) {
    if (from == grid->subject) grid->subject.p = nullptr;  // not to be called any more
    return S_OK;
  }
  grid->DeviceEvent(event, argument);
  return S_OK;
}

// Splits an event id into its space (high 16 bits) and number (low 16 bits): 0x00120005 is number
// 5 in space 0x12. The spaces are given out at run time, so they are looked up here instead of
// being case labels.
void ChnSettingsGrid::DeviceEvent(DWORD event, const void *argument) {
  if (!event) return;
  const DWORD space = event >> 16;
  const WORD number = WORD(event);
  const DWORD ours = VEKDynamicId<GUID_VEKSpace4EC14960, 0>() >> 16;
  const DWORD device = VEKDynamicId<GUID_VEKDeviceSpace, 0>() >> 16;
  // Channel events pass a LONG. The link events 14 and 18 pass a 64-bit key through the same
  // pointer, so they read argument again and do not use channel.
  const LONG channel = argument ? *static_cast<const LONG *>(argument) : -1;
  auto allChannels = [&] {
    // The smaller of the two counts, since the device may have more channels than the grid has
    // rows, or fewer.
    const LONG n = std::min<LONG>(copy->DeviceChannelCount(), GetRowCount());
    for (LONG c = 0; c < n; ++c) NotifyControls(VEKDynamicId<GUID_VEKSpace4EC14960, 9>(), c);
  };
  // A space of 0 is taken as not available, so an event id with an empty high word cannot match it
  // by accident.
  if (device && space == device) {
    if (number == 27) allChannels();
    return;
  }
  if (!ours || space != ours) return;
  switch (number) {
    // These carry the key of a group of linked channels and no row, so the whole group is looked
    // up and redrawn.
    case 18:
    case 14:
      if (argument) RefreshLinkedKey(event, *static_cast<const ULONGLONG *>(argument));
      break;
    case 5:
      InvalidateCell(channel, kRangeId);
      InvalidateCell(channel, kUnitsId);
      NotifyControls(event, channel);
      break;
    case 8:
      allChannels();
      break;
    case 9:
    case 3:
      NotifyControls(event, channel);
      break;
    case 19:
      InvalidateCell(channel, kRangeId);
      NotifyControls(event, channel);
      break;
    default:
      break;
  }
}

// Gives the memory for a cell's data. Colour and Style get a copy of the record, so that writing
// to the buffer leaves the real one alone, while GetCellData returns the record itself. Columns
// without a buffer of their own fall through to GetCellData.
void *ChnSettingsGrid::GetCellBuffer(int row, int id) {
  switch (id) {
    case kOnId: return &onValue;
    case kTitleId: return titleBuffer;
    case kDeviceInputId: return inputBuffer;
    case kRangeId:
      return dialog->RangeData(row);
    case kColourId:
    case kStyleId:
      if (row < 0 || row >= int(copy->Display().NumChannels())) return nullptr;
      displayRecord = copy->Display().ChannelInfoForWrite(UINT(row));
      return &displayRecord;
    default: return GetCellData(row, id);
  }
}

// Returns a pointer to the cell's current data, or null when there is nothing to show. Texts and
// the On value live in members that are filled again for the next row, so a caller has to use the
// result before it asks for another cell of that column.
void *ChnSettingsGrid::GetCellData(int row, int id) {
  if (row < 0 || row >= int(copy->Display().NumChannels())) return nullptr;
  switch (id) {
    case kOnId:
      onValue = copy->GetChannelOn(row) ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED;
      return &onValue;
    case kTitleId: {
      ZEL::String title;
      copy->Display().ChannelTitle(title, UINT(row));
      std::u16string t = title.c_str();
      // Cut to 255 characters, which with the terminating zero makes 256 units to copy.
      t.resize(std::min<size_t>(t.size(), 255));
      std::memcpy(titleBuffer, t.c_str(), (t.size() + 1) * sizeof(char16_t));
      return titleBuffer;
    }
    case kColourId:
    case kStyleId:
      return &copy->Display().ChannelInfoForWrite(UINT(row));
    case kDeviceInputId: {
      ZEL::String text;
      copy->GetDeviceInputText(row, text);
      std::u16string t = text.c_str();
      t.resize(std::min<size_t>(t.size(), 255));
      std::memcpy(inputBuffer, t.c_str(), (t.size() + 1) * sizeof(char16_t));
      return inputBuffer;
    }
    case kRangeId: {
      owl::TComboBoxData *data = dialog->RangeData(row);
      CComPtr<IChannelRangeList> list;
      if (!data || FAILED(copy->GetRangeList(row, &list.p)) || !list) return nullptr;
      // The list is filled again at each read, so it follows changes in the device. The data
      // belongs to the row in the dialog, so rows do not overwrite each other's selection.
      VEK::FillComboFromEnumeration(*data, list.p, &IChannelRangeList::EnumTexts);
      LONG current = -1;
      if (FAILED(list->GetCurrent(&current))) current = -1;
      // The current index is checked against the strings actually filled in, since the two come
      // from separate calls.
      if (current >= 0 && current < LONG(data->GetStrings().size())) data->Select(int(current));
      return data;
    }
    case kUnitsId: {
      CComPtr<IUnitsConversion> units = copy->GetUnits(row);
      if (!units) return nullptr;
      // Kept in a member because the returned pointer must still be valid after this method ends.
      unitsText = ZEL::GetUnitLabel(units.p);
      return const_cast<char16_t *>(unitsText.c_str());
    }
    default: break;
  }
  const int index = id - kFirstExtensionId;
  for (const ColumnInfo &column : dialog->Columns())
    if (column.id == id && index >= 0 && column.cell)
      if (auto *cell = dynamic_cast<ExtensionCell *>(column.cell)) {
        // A control without a text for the row, such as the rate column with no rate list, gives
        // an empty cell.
        if (!cell->RowText(row, cellText)) return nullptr;
        return const_cast<char16_t *>(cellText.c_str());
      }
  return nullptr;
}

// Writes an edited cell into the working copy. storing turns away nested calls, which can arise
// because the refusal box shown by SetChannelEnabled runs its own message loop.
void ChnSettingsGrid::StoreCell(int row, int id, void *data) {
  if (storing || !data || row < 0) return;
  storing = true;
  if (id == kOnId) {
    copy->SetChannelEnabled(row, *static_cast<owl::uint16 *>(data) != 0);
    // The whole row is redrawn, since the on state also decides whether the Range, Units and
    // extension cells can be used.
    InvalidateRow(row);
  } else if (id == kTitleId) {
    ZEL::String text(static_cast<const char16_t *>(data));
    // An empty title is replaced by the default one, with %1 standing for the one-based number:
    // row 4 puts "5" in its place. A resource text without %1 is used as it is.
    if (text.IsEmpty()) {
      std::u16string f = Res(kStrChannelN).c_str();
      const size_t at = f.find(u"%1");
      // to_string yields plain digits, so widening character by character gives correct UTF-16.
      const std::string n = std::to_string(row + 1);
      if (at != std::u16string::npos) f.replace(at, 2, std::u16string(n.begin(), n.end()));
      text = ZEL::String(f.c_str());
    }
    copy->Display().StoreChannelTitle(UINT(row), text);
  } else if (id == kRangeId) {
    const int chosen = static_cast<owl::TComboBoxData *>(data)->GetSelIndex();
    CComPtr<IChannelRangeList> list;
    if (chosen >= 0 && SUCCEEDED(copy->GetRangeList(row, &list.p)) && list) list->Select(chosen);
  }
  storing = false;
}

// A new range may affect linked channels too, so their cells are redrawn along with the row's own.
// The Style sample is drawn in the channel's colour and so follows a colour change.
void ChnSettingsGrid::CellChanged(int row, int id, void *) {
  if (id == kRangeId) RefreshLinkedTo(VEKDynamicId<GUID_LinkEventSpace, 1>(), row);
  if (id == kColourId) InvalidateCell(row, kStyleId);
}

// Returns 0 for a cell that can be used, 2 for a read-only one and 3 for one that is switched off.
// CmUnits goes ahead on 0 alone, while ExtensionCommand stops at 3.
int ChnSettingsGrid::GetCellState(int row, int id) {
  switch (id) {
    case kOnId: return copy->CanChangeHardware(row) ? 0 : 3;
    case kTitleId: return 0;
    case kColourId:
    case kStyleId: return 0;
    case kDeviceInputId: return 2;
    case kRangeId:
      // Tested before the on state, so a read-only range is reported as 2 even on a channel that
      // could not be changed anyway.
      if (copy->GetHardwareFlags(row) & kRangeReadOnly) return 2;
      return copy->GetChannelOn(row) && copy->CanChangeHardware(row) ? 0 : 3;
    case kUnitsId:
      if (copy->HasDevice() && copy->UnitsReadOnly()) return 2;
      return copy->GetChannelOn(row) && copy->CanChangeHardware(row) ? 0 : 3;
    default: break;
  }
  const int index = id - kFirstExtensionId;
  // AddControl numbers the extension ids by position, so the offset from kFirstExtensionId is
  // directly the index into Controls().
  if (index >= 0 && index < int(dialog->Controls().size())) {
    VARIANT_BOOL enabled = VARIANT_FALSE;
    dialog->Controls()[size_t(index)]->IsEnabled(row, &enabled);
    return enabled ? 0 : 3;
  }
  return 3;
}

// Runs the action of an extension cell for the current row: a click for a button control, a popup
// menu for a menu control. A control with both interfaces is treated as a button, as in
// ExtensionCell.
void ChnSettingsGrid::ExtensionCommand(int index, HWND cell) {
  if (index < 0 || index >= int(dialog->Controls().size())) return;
  const LONG row = GetCurrentRow();
  if (GetCellState(row, kFirstExtensionId + index) == 3) return;
  ICSDialogControl *control = dialog->Controls()[size_t(index)];
  CComPtr<ICSDialogButton> button;
  CComPtr<ICSDialogExclusiveMenu> menu;
  control->QueryInterface(IID_ICSDialogButton, reinterpret_cast<void **>(&button.p));
  control->QueryInterface(IID_ICSDialogExclusiveMenu, reinterpret_cast<void **>(&menu.p));
  if (button) {
    // The timer is stopped while the click is handled, so no device refresh comes in between. It
    // is started again only if it ran before.
    const bool running = dialog->TimerRunning();
    if (running) dialog->PauseTimer();
    button->OnClick(row);
    if (running) dialog->ResumeTimer();
  } else if (menu) {
    HMENU popup = CreatePopupMenu();
    menu->BuildMenu(row, popup);
    // Under the cell's button (a child of the grid).
    if (!cell) cell = ::GetDlgItem(GetHandle(), kFirstExtensionId + index);
    RECT r{};
    ::GetWindowRect(cell, &r);
    // With TPM_RETURNCMD the chosen id comes back as the result and no WM_COMMAND is sent; 0 means
    // the menu was dismissed.
    const int chosen = int(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_LEFTALIGN, r.left, r.bottom,
                                          0, dialog->GetHandle(), nullptr));
    // The menu is gone before the command runs, as OnCommand may open a message box.
    DestroyMenu(popup);
    if (chosen > 0) menu->OnCommand(row, chosen, 0);
  }
  InvalidateCell(row, kFirstExtensionId + index);
}

// Takes a menu id and turns it back into a palette index. Returns false and changes nothing for a
// row or index out of range.
bool ChnSettingsGrid::ChooseColour(int row, int id) {
  const ColourPalette &palette = ColourPalette::Get();
  const int index = id - kFirstColourId;
  if (row < 0 || row >= int(copy->Display().NumChannels()) || index < 0 ||
      index >= int(palette.traceCount))
    return false;
  copy->Display().ChannelInfoForWrite(UINT(row)).SetPaletteIndex(WORD(index));
  InvalidateCell(row, kColourId);
  InvalidateCell(row, kStyleId);
  return true;
}

// Packs a record's style into one menu id: the width's position in kLineWidths, plus 256 for a
// joined line. Style 4 with a non-zero drawFlag gives kFirstStyleId + 3 + 256. A width that is not
// in the table counts as position 0.
int ChnSettingsGrid::StyleIdOf(const ChannelDisplayInfo &record) {
  int row = 0;
  for (int i = 0; i < 6; ++i)
    if (DWORD(kLineWidths[i]) == record.style) row = i;
  return kFirstStyleId + row + (record.drawFlag != 0 ? 256 : 0);
}

// Reverses StyleIdOf: an offset of 259 splits into 259 % 256 = 3, which is width 4, and 259 / 256
// = 1, which is joined.
bool ChnSettingsGrid::ChooseStyle(int row, int id) {
  const int offset = id - kFirstStyleId;
  const int widthRow = offset % 256, column = offset / 256;
  if (row < 0 || row >= int(copy->Display().NumChannels()) || offset < 0 || widthRow >= 6 ||
      column >= 2)
    return false;
  ChannelDisplayInfo &record = copy->Display().ChannelInfoForWrite(UINT(row));
  record.style = DWORD(kLineWidths[widthRow]);
  // Joined keeps a drawing kind the record already has.
  record.drawFlag = column == 0 ? 0 : (record.drawFlag != 0 ? record.drawFlag : 1);
  InvalidateCell(row, kStyleId);
  return true;
}

// Draws the entries of both popup menus. They are told apart by id alone, so the colour ids must
// stay below kFirstStyleId.
void ChnSettingsGrid::EvDrawItem(uint ctrlId, const DRAWITEMSTRUCT &item) {
  if (item.CtlType != ODT_MENU) return TGrid::EvDrawItem(ctrlId, item);
  if (int(item.itemID) >= kFirstStyleId) {
    const int offset = int(item.itemID) - kFirstStyleId;
    ::FillRect(item.hDC, &item.rcItem,
               ::GetSysColorBrush((item.itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_MENU));
    // The extra % 6 keeps the index inside the table whatever id arrives. styleColour was set just
    // before the menu opened.
    DrawLineSample(item.hDC, item.rcItem, styleColour, kLineWidths[offset % 256 % 6],
                   offset / 256 != 0);
    return;
  }
  ColourMenuBase::DrawSwatch(item.hDC, item.rcItem, item.itemData, item.itemState);
}

// Style entries are wider than colour swatches, so that a line or a row of dots can be recognised.
void ChnSettingsGrid::EvMeasureItem(uint ctrlId, MEASUREITEMSTRUCT &item) {
  if (item.CtlType != ODT_MENU) return TGrid::EvMeasureItem(ctrlId, item);
  item.itemWidth = int(item.itemID) >= kFirstStyleId ? 60 : 40;
  item.itemHeight = 16;
}

owl::TResult ChnSettingsGrid::EvCommand(uint id, HWND control, uint notifyCode) {
  if (int(id) == kColourId && notifyCode == BN_CLICKED) {
    // The trace palette, one owner-drawn swatch per entry, the row's colour checked.
    const ColourPalette &palette = ColourPalette::Get();
    const int row = GetCurrentRow();
    if (row < 0 || row >= int(copy->Display().NumChannels())) return 0;
    const WORD current = copy->Display().ChannelInfoForWrite(UINT(row)).paletteIndex;
    // Sized in full before the loop, because the menu entries keep the addresses of its elements;
    // growing the vector in the loop could move them.
    menuColours.assign(palette.traceCount, 0);
    HMENU popup = CreatePopupMenu();
    for (UINT i = 0; i < palette.traceCount; ++i) {
      menuColours[i] = palette.TraceColour(i);
      AppendMenuW(popup, MF_OWNERDRAW | (i == current ? MF_CHECKED : 0u), kFirstColourId + i,
                  reinterpret_cast<LPCWSTR>(&menuColours[i]));
    }
    RECT r{};
    ::GetWindowRect(control, &r);
    // The grid is the menu's owner window, so the measure and draw requests of the owner-drawn
    // entries come to EvMeasureItem and EvDrawItem above.
    const int chosen = int(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_LEFTALIGN, r.left, r.bottom,
                                          0, GetHandle(), nullptr));
    DestroyMenu(popup);
    if (chosen > 0) ChooseColour(row, chosen);
    return 0;
  }
  if (int(id) == kUnitsId && notifyCode == BN_CLICKED) {
    CmUnits();
    return 0;
  }
  if (int(id) == kStyleId && notifyCode == BN_CLICKED) {
    const int row = GetCurrentRow();
    if (row < 0 || row >= int(copy->Display().NumChannels())) return 0;
    const ChannelDisplayInfo &record = copy->Display().ChannelInfoForWrite(UINT(row));
    // EvDrawItem gets just an item id for style entries, so the colour is passed to it through
    // this member.
    styleColour = record.colour;
    const UINT current = UINT(StyleIdOf(record));
    HMENU popup = CreatePopupMenu();
    for (int column = 0; column < 2; ++column)
      for (int i = 0; i < 6; ++i) {
        const UINT itemId = UINT(kFirstStyleId + i + 256 * column);
        // The menu break before the first joined entry starts a second column: dots on the left,
        // joined lines on the right, six widths in each.
        AppendMenuW(popup,
                    MF_OWNERDRAW | (itemId == current ? MF_CHECKED : 0u) |
                        (column == 1 && i == 0 ? MF_MENUBREAK : 0u),
                    itemId, reinterpret_cast<LPCWSTR>(ULONG_PTR(itemId)));
      }
    RECT r{};
    ::GetWindowRect(control, &r);
    const int chosen = int(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_LEFTALIGN, r.left, r.bottom,
                                          0, GetHandle(), nullptr));
    DestroyMenu(popup);
    if (chosen > 0) ChooseStyle(row, chosen);
    return 0;
  }
  const int index = int(id) - kFirstExtensionId;
  if (index >= 0 && index < int(dialog->Controls().size())) {
    // Other notifications from extension cells end here and are not passed to the base class.
    if (notifyCode == BN_CLICKED) ExtensionCommand(index, control);
    return 0;
  }
  return TGrid::EvCommand(id, control, notifyCode);
}

void ChnSettingsGrid::RefreshLinked(DWORD event, const std::vector<LONG> &channels) {
  // Every linked channel: the grid itself skips cells out of view.
  for (LONG c : channels) {
    // Linked channels may lie beyond the rows shown at present.
    if (c < 0 || c >= GetRowCount()) continue;
    InvalidateCell(c, kRangeId);
    InvalidateCell(c, kUnitsId);
    NotifyControls(event, c);
  }
}

// Redraws the group that row belongs to. When the key cannot be read, 0 is used; the row itself is
// still redrawn, because RefreshLinkedKey adds it.
void ChnSettingsGrid::RefreshLinkedTo(DWORD event, LONG row) {
  ULONGLONG key = 0;
  if (FAILED(copy->Settings()->GetLinkKey(0, row, &key))) key = 0;
  RefreshLinkedKey(event, key, row);
}

// Collects the channels linked under key and redraws them. A negative row adds nothing to the
// list, which suits the device events that come with a key alone.
void ChnSettingsGrid::RefreshLinkedKey(DWORD event, ULONGLONG key, LONG row) {
  CComPtr<IUnknown> list;
  CComPtr<IEnumChannelNumbers> numbers;
  if (SUCCEEDED(copy->Settings()->EnumLinkedChannels(0, key, &list.p)) && list)
    list->QueryInterface(IID_IEnumChannelNumbers, reinterpret_cast<void **>(&numbers.p));
  std::vector<LONG> channels;
  if (numbers) {
    LONG batch[16];
    ULONG got = 0;
    // Reads in batches of 16 and stops after a short one: 20 channels take two calls, 16 and 4.
    // With exactly 16 a second call is needed, which returns none.
    while (SUCCEEDED(numbers->Next(16, batch, &got)) && got > 0) {
      // The cap keeps the copy inside batch should a larger number be reported.
      channels.insert(channels.end(), batch, batch + std::min<ULONG>(got, 16));
      if (got < 16) break;
    }
  }
  // The row itself, linked or not.
  if (row >= 0 && std::find(channels.begin(), channels.end(), row) == channels.end())
    channels.push_back(row);
  RefreshLinked(event, channels);
}

// Lets the user choose the units of the current row in the application's units dialog. It works on
// cells in state 0 only, so read-only and switched-off units do not open the dialog.
void ChnSettingsGrid::CmUnits() {
  const int row = GetCurrentRow();
  if (row < 0 || row >= GetRowCount() || GetCellState(row, kUnitsId) != 0) return;
  ITrevoApplication *app = VEK::GetTrevoApplication();
  if (!app) return;
  UnitsConversionRequest request;
  app->GetUnitLibrary(0, &request.library.p);
  request.channel = row;
  request.channelKind = 1;
  if (UnitConvRep *rep = UnitConvRep::Of(copy->GetUnits(row))) request.definition.Assign(rep->data);
  // No data to pick base values from.
  request.firstRecord = request.firstTick = INT_MAX;
  request.samples = std::make_shared<const std::vector<float>>(3, 0.0f);
  request.traceColour = RGB(0, 0, 255);
  request.selectedBlocksAllowed = false;
  request.allDataAllowed = true;
  request.mode = UnitsConversionRequest::kNewDataOnly;
  // Only a result of 0 goes on to store the choice; with another result the channel's units stay
  // as they were.
  if (app->RunUnitsConversionDialog(GetHandle(), &request, dialog->MessageList(),
                                     copy->document) != 0)
    return;
  CComPtr<IUnitsConversion> chosen;
  if (FAILED(request.definition.CreateConversion(&chosen.p)) || !chosen) return;
  copy->Settings()->SetUnitsConversion(0x80000000u, row, chosen);
  // Linked channels are redrawn as well, since their Range and Units cells can depend on the new
  // conversion.
  RefreshLinkedTo(VEKDynamicId<GUID_LinkEventSpace, 2>(), row);
}

// Asks the extension controls in turn whether the event concerns them and redraws just those
// cells. affected starts as false, so a failing call counts as not concerned.
void ChnSettingsGrid::NotifyControls(DWORD event, LONG channel) {
  const auto &controls = dialog->Controls();
  for (size_t i = 0; i < controls.size(); ++i) {
    VARIANT_BOOL affected = VARIANT_FALSE;
    controls[i]->IsAffectedBy(event, channel, &affected);
    if (affected) InvalidateCell(channel, kFirstExtensionId + int(i));
  }
}

// ---------------------------------------------------------------------------------------
// Dialog

ChnSettingsDlg::ChnSettingsDlg(owl::TWindow *parent, ChnSettingsCopy *c,
                               ISettingsRegistrar *reg, IMessageHandler *handler,
                               owl::TModule *module)
    : TGDialog(parent, owl::TResId(u"ChannelSettings"), module), copy(c),
      commandHandler(handler), registrar(reg) {
  // Sized once for the highest possible channel count, because RangeData hands out addresses of
  // its elements and a later resize could move them. A negative maximum gives an empty list.
  rangeData.resize(size_t(std::max(0, copy->MaxChannels())));
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
    registry->CreateInstance(nullptr, VEKClassIds::MessageCollector, IID_IMessageHandler,
                             reinterpret_cast<void **>(&messageList.p));
  // Attach takes over the reference the new object starts with; an ordinary assignment would add
  // one that nobody releases.
  proxy.Attach(new MessageProxy);
  if (messageList) proxy->AddHandler(messageList);
  copy->AddDeviceHandlers(proxy);

  grid = new ChnSettingsGrid(this, copy);
  countEdit = new TValidatedRangeSpinEdit(this, kCountId, 4);
  countEdit->SetRange(1, copy->MaxChannels());
  countEdit->Decimals = 0;
  countEdit->SmallStep = 1;
  countEdit->LargeStep = 10;
  sameRate = new owl::TRadioButton(this, kSameRateId);
  differentRates = new owl::TRadioButton(this, kDifferentRatesId);
  helpButton = ZELControls::MakeHelpButton(this);

  // Further controls come in ahead of the rate and amplifier columns and so get the lower
  // extension ids. Their place on screen is set by their order value, not by this call.
  copy->NotifyDialog(1, this);

  onBox = new ChnSettingsCheckBox(this, kOnId);
  titleEdit = new TGEdit(this, kTitleId, 32);
  deviceInputEdit = new TGEdit(this, kDeviceInputId, 256);
  // Adds a built-in column. A positive width counts average characters, a negative one is in
  // pixels: -10 means 10 pixels, 16 means 16 characters. FitColumns does the conversion.
  auto builtIn = [&](int id, owl::TControl *cell, int order, ZEL::String title, int width,
                     int drawFlag) {
    ColumnInfo column;
    column.id = id;
    column.cell = cell;
    column.order = order;
    column.title = std::move(title);
    column.width = width;
    column.drawFlag = drawFlag;
    columns.push_back(std::move(column));
  };
  builtIn(kOnId, onBox, 10, Res(kStrOn), -10, 1);
  builtIn(kTitleId, titleEdit, 20, Res(kStrTitle), 50, 0);
  builtIn(kDeviceInputId, deviceInputEdit, 25, ZEL::String(u"Device Input"), 45, 0);
  CSRateMenu *rates = new CSRateMenu(proxy, copy);
  AddControl(0, rates);
  // Gives up the reference held since creation; the dialog's list of controls keeps the object
  // from here on.
  rates->Release();
  auto *amplifiers = new ZELTarnivox::CSButtonInputAmp(copy->inputAmps);
  AddControl(0, amplifiers);
  amplifiers->Release();
  rangeCombo = new TGComboBox(this, kRangeId);
  builtIn(kRangeId, rangeCombo, 30, Res(kStrRange), 16, 0);
  unitsButton = new TGButton(this, kUnitsId, u"", 0, 0, 10, 10);
  builtIn(kUnitsId, unitsButton, 50, Res(kStrUnits), 9, 0);
  colourCell = new ChnSettingsColourMenu(this);
  builtIn(kColourId, colourCell, 70, Res(kStrColour), 5, 0);
  styleCell = new ChnSettingsLineStyleMenu(this);
  builtIn(kStyleId, styleCell, 80, Res(kStrStyle), 8, 0);

  // Stable, so columns with the same order keep the sequence in which they were added. Device
  // Input and the sample rate, both at 25, depend on this.
  std::stable_sort(columns.begin(), columns.end(),
                   [](const ColumnInfo &a, const ColumnInfo &b) { return a.order < b.order; });
  for (const ColumnInfo &column : columns)
    if (column.cell)
      grid->AddColumn(column.cell, column.title.c_str(), column.drawFlag ? DT_CENTER : DT_LEFT,
                      false);
  // From here on AddControl ignores further controls, because the grid's columns have been created
  // and would no longer match the list.
  columnsFilled = true;
}

// Does the work of Destroy when the window still exists, and treats it as a cancel. If Close has
// already run, the call here has no effect.
ChnSettingsDlg::~ChnSettingsDlg() {
  if (GetHandle()) {
    if (timerId) KillTimer(kTimerId);
    timerId = 0;
    Close(false);
    TGDialog::Destroy(IDCANCEL);
  }
}

STDMETHODIMP ChnSettingsDlg::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<ICSExtendDialog>(this, iid, object);
}

// Once the columns are made, a late control is ignored and S_OK is still returned, so a caller
// cannot tell from the result.
STDMETHODIMP ChnSettingsDlg::AddControl(LONG, ICSDialogControl *control) {
  if (!control) return E_POINTER;
  if (columnsFilled) return S_OK;
  // The id is taken from the list's size before the control is added, so that id minus
  // kFirstExtensionId equals its index in controls. The grid relies on that match.
  columns.push_back(
      ColumnInfo::FromControl(kFirstExtensionId + int(controls.size()), control, this));
  controls.emplace_back(control);
  return S_OK;
}

// Null for a row outside the prepared list, which GetCellData tests before it fills anything.
GainComboBoxData *ChnSettingsDlg::RangeData(int row) {
  return row >= 0 && size_t(row) < rangeData.size() ? &rangeData[size_t(row)] : nullptr;
}

// The caller receives its own reference and has to release it. The result may be null when the
// collector could not be created.
STDMETHODIMP ChnSettingsDlg::GetMessageList(LONG, IMessageHandler **list) {
  if (!list) return S_OK;
  *list = messageList;
  if (*list) (*list)->AddRef();
  return S_OK;
}

// Clears timerId even when there is no window, so that the timer then counts as stopped.
void ChnSettingsDlg::PauseTimer() {
  if (timerId && GetHandle()) KillTimer(kTimerId);
  timerId = 0;
}

void ChnSettingsDlg::ResumeTimer() {
  if (GetHandle()) timerId = SetTimer(kTimerId, kTimerPeriod);
}

// Finishes the dialog once its windows exist: sets the rate mode, replaces the grid's placeholder,
// arranges the controls, fits the columns and starts the timer. The sequence matters, as the later
// steps measure what the earlier ones placed.
void ChnSettingsDlg::SetupWindow() {
  TGDialog::SetupWindow();
  for (ICSDialogControl *control : controls) control->SetParentWindow(GetHandle());
  // One rate for all channels is the default, kept when no registrar or no stored record is there.
  bool same = true;
  if (registrar) {
    CComPtr<ISettingsRegistrarKey> key;
    if (IKeyFactory *keys = VEK::GetKeyFactory()) keys->CreateKey(kRateModeMessage, 0, &key.p);
    CComPtr<IUnknown> object;
    CComPtr<IMessage> stored;
    if (key && SUCCEEDED(registrar->Lookup(key, &object.p)) && object &&
        SUCCEEDED(object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&stored.p))) &&
        stored) {
      // A record without the 32-bit value leaves the default.
      DWORD checked = 0;
      if (Trevo::RecordReader(stored).U32(0, &checked)) same = checked != 0;
    }
  }
  // The device may hold the rate mode, or have channels that cannot share a rate.
  bool fixedMode = false;
  if (copy->DeviceManagerHoldsRateMode()) {
    fixedMode = true;
  } else if (copy->HasDevice()) {
    bool separate = false, shared = false;
    for (LONG c = 0; c < copy->MaxChannels(); ++c) {
      const DWORD f = copy->DeviceChannelFlags(c);
      // Both bits together on one channel call for separate rates; the higher bit alone marks
      // shared as possible. So 0x60000000 sets both variables, 0x40000000 sets shared only, and
      // 0x20000000 alone sets neither.
      if ((f & 0x60000000u) == 0x60000000u) separate = true;
      if (f & 0x40000000u) shared = true;
    }
    if (separate) {
      same = false;
      fixedMode = true;
    }
    // With no channel marked as shared and fewer than two device objects the buttons are locked
    // too, but the mode found so far is kept.
    if (!shared && copy->DeviceObjectCount() < 2) fixedMode = true;
  }
  // Set before the grid is used, because CSRateMenu::OnCommand reads it to decide between one
  // channel and all.
  copy->sameRate = same;
  sameRate->SetCheck(same ? owl::TCheckBox::BF_CHECKED : owl::TCheckBox::BF_UNCHECKED);
  differentRates->SetCheck(same ? owl::TCheckBox::BF_UNCHECKED : owl::TCheckBox::BF_CHECKED);
  if (fixedMode) {
    sameRate->EnableWindow(false);
    differentRates->EnableWindow(false);
  }
  if (HWND reset = GetItemHandle(kResetId)) ::ShowWindow(reset, SW_HIDE);

  // The grid keeps the placeholder's place and shows its title row and 18 rows.
  RECT place{7, 7, 680, 197};
  ::MapDialogRect(GetHandle(), &place);
  for (HWND child = ::GetWindow(GetHandle(), GW_CHILD); child;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    // The placeholder and the real grid share one id, so the window handle has to tell them apart.
    // If no placeholder is found, the mapped rectangle from above is used.
    if (child == grid->GetHandle() || ::GetDlgCtrlID(child) != kGridId) continue;
    ::GetWindowRect(child, &place);
    ::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<POINT *>(&place), 2);
    ::DestroyWindow(child);
    // The loop must end here: the window just destroyed can no longer be asked for its next
    // sibling.
    break;
  }
  // Rows as high as the cells' text with room for the button faces.
  {
    HDC dc = ::GetDC(grid->GetHandle());
    HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(HFONT(SendMessage(WM_GETFONT))));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(grid->GetHandle(), dc);
    // A text height of 13 gives rows of 18 pixels.
    grid->SetRowHeight(tm.tmHeight + 5);
  }
  // With a title of 20 and rows of 18 pixels this makes 20 + 324 + 2 = 346.
  const int gridHeight = grid->GetTitleHeight() + 18 * grid->GetRowHeight() + 2;
  grid->SetWindowPos(nullptr, place.left, place.top, place.right - place.left, gridHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE);
  // The controls below the grid: the rate-mode buttons and the button line.
  {
    const int margin = place.left;
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    const int f = tm.tmHeight;
    const int gridBottom = place.top + gridHeight;
    // Position of a control in the dialog's client area, or an empty rectangle when the control
    // does not exist.
    auto rectOf = [&](int id) {
      RECT r{};
      if (HWND w = GetItemHandle(id)) {
        ::GetWindowRect(w, &r);
        ::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<POINT *>(&r), 2);
      }
      return r;
    };
    // Changes the vertical position only; the horizontal place and the size come from the dialog
    // template.
    auto moveTo = [&](int id, int y) {
      const RECT r = rectOf(id);
      if (HWND w = GetItemHandle(id))
        ::SetWindowPos(w, nullptr, r.left, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    const RECT radio = rectOf(kSameRateId);
    moveTo(kSameRateId, gridBottom + margin + 3 * f / 8);
    // Leaves room for the first radio button above the line. With the grid ending at 400, a margin
    // of 10, a radio height of 16 and f = 13, that button sits at 414, the button line at 431, the
    // second radio button at 435 and the count field at 432.
    const int buttonLine = gridBottom + margin + margin / 2 + int(radio.bottom - radio.top);
    for (int id : {IDOK, IDCANCEL, kResetId, 9}) moveTo(id, buttonLine);
    moveTo(kDifferentRatesId, buttonLine + 3 * f / 8);
    moveTo(kCountLabelId, buttonLine + 3 * f / 8);
    moveTo(kCountId, buttonLine + f / 8);
    // The spin arrows follow the edit, beside it as before.
    if (TSpinner *spinner = countEdit->GetSpinner(); spinner && spinner->GetHandle()) {
      RECT edit = rectOf(kCountId), arrows{};
      ::GetWindowRect(spinner->GetHandle(), &arrows);
      // Layout receives the field and its arrows as one rectangle, so the arrows' width is added.
      // This has to follow the move of the count field, whose new position is read here.
      edit.right += arrows.right - arrows.left;
      spinner->Layout(owl::TRect(edit.left, edit.top, edit.right, edit.bottom));
    }
    const RECT ok = rectOf(IDOK);
    RECT window{};
    ::GetWindowRect(GetHandle(), &window);
    // Window height from the outside: frame and caption, the client part down to the button line,
    // the OK button's height and a margin below it.
    const int height = 2 * ::GetSystemMetrics(SM_CYDLGFRAME) + ::GetSystemMetrics(SM_CYCAPTION) +
                       buttonLine + int(ok.bottom - ok.top) + margin;
    ::SetWindowPos(GetHandle(), nullptr, 0, 0, window.right - window.left, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Comes after the grid has its final size, because the fit measures the grid's client area.
  FitColumns();

  const DWORD count = copy->Display().NumChannels();
  countEdit->SetValue(double(count), false);
  grid->SetRowCount(int(count));
  grid->InvalidateVisibleRows();
  timerId = SetTimer(kTimerId, kTimerPeriod);
  // Until this is set NumChannelsChanged returns at once, so filling the count field above does
  // not act as an edit by the user.
  setUpDone = true;
  ZELControls::SetupHelpButton(*helpButton);
}

// Shares the grid's width among the columns. Fixed columns keep their width; the others give up a
// common fraction of the space beyond their titles when there is too little room. The title column
// is left out of that and takes what remains.
void ChnSettingsDlg::FitColumns() {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = nullptr;
  if (owl::TFont *font = grid->GetFont()) old = SelectObject(dc, HGDIOBJ(HFONT(*font)));
  // At least 1, so that a failed measurement does not make the widths zero.
  const int avg = std::max(1, AverageCharWidth(dc));
  RECT client{};
  ::GetClientRect(grid->GetHandle(), &client);
  // The cells' own width: the client less the row headers and the vertical bar.
  const int available = (grid->GetCellAreaWidth() > 0 ? grid->GetCellAreaWidth() : client.right) - 1;
  auto desiredOf = [&](const ColumnInfo &c) {
    if (c.control) {
      LONG w = 0;
      c.control->GetWidth(dc, &w);
      return int(w);
    }
    return c.width > 0 ? c.width * avg : -c.width;
  };
  auto fixed = [](const ColumnInfo &c) {
    DWORD mode = 0;
    return c.control && SUCCEEDED(c.control->GetWidthMode(&mode)) && (mode & 0x80000000u);
  };
  auto titleWidth = [&](const ColumnInfo &c) {
    SIZE s{};
    GetTextExtentPoint32W(dc, c.title.c_str(), int(std::u16string(c.title.c_str()).size()), &s);
    return int(s.cx);
  };
  int sum = 0;
  double slack = 0;
  for (const ColumnInfo &c : columns) {
    if (!c.cell) continue;
    const int desired = desiredOf(c);
    if (fixed(c)) {
      sum += desired;
      continue;
    }
    const int t = titleWidth(c);
    if (t < desired) slack += desired - t;
    sum += (t < desired ? desired : t) + 10;
  }
  // Example: a sum of 560 in 500 available pixels is 60 too much; with a slack of 120 the ratio is
  // (120 - 60) / 120 = 0.5. A column with a desired width of 80 and a title of 40 then gets 40 +
  // 20, plus 10 of padding. The floor of 0.25 limits the shrinking, and the test of slack avoids a
  // division by zero.
  const double ratio =
      sum <= available || slack <= 0 ? 1.0 : std::max(0.25, (slack - (sum - available)) / slack);
  int total = 0;
  for (const ColumnInfo &c : columns) {
    if (!c.cell || c.id == kTitleId) continue;
    const int desired = desiredOf(c);
    int width = desired;
    if (!fixed(c)) {
      const int t = titleWidth(c);
      width = t < desired ? int(std::trunc((desired - t) * ratio + t)) + 10 : t + 10;
    }
    // ResizeColumn takes the change in width and not the new width, hence the difference.
    if (GridColumn *g = grid->FindColumn(c.id)) grid->ResizeColumn(g, width - g->Width, 8);
    total += width;
  }
  if (GridColumn *g = grid->FindColumn(kTitleId)) {
    // At least 14 average characters, even if the columns together then become wider than the
    // grid.
    const int width = std::max(int(std::trunc(14.0 * avg)), available - total);
    grid->ResizeColumn(g, width - g->Width, 8);
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

owl::TResult ChnSettingsDlg::EvCommand(uint id, HWND control, uint notifyCode) {
  switch (id) {
    case IDOK:
      if (notifyCode == BN_CLICKED) CmOk();
      return 0;
    case kSameRateId:
    case kDifferentRatesId:
      if (notifyCode == BN_CLICKED) CmRateMode();
      return 0;
    case kCountId:
      if (notifyCode == EN_CHANGE) NumChannelsChanged();
      return 0;
    case ZELControls::kHelpButtonId:
      if (notifyCode == BN_CLICKED) CmHelp();
      return 0;
    case kResetId:
      if (notifyCode == BN_CLICKED) CmReset();
      return 0;
    default: return TGDialog::EvCommand(id, control, notifyCode);
  }
}

void ChnSettingsDlg::EvTimer(uint id) {
  if (id != kTimerId) return TGDialog::EvTimer(id);
  copy->RefreshDevice(id);
}

// Scroll messages that name the count field as their control are treated as a change of the
// channel count; the others go to the base class.
void ChnSettingsDlg::EvVScroll(uint scrollCode, uint thumbPos, HWND control) {
  if (countEdit && control && control == countEdit->GetHandle()) return NumChannelsChanged();
  TGDialog::EvVScroll(scrollCode, thumbPos, control);
}

void ChnSettingsDlg::CmHelp() { ZELControls::ShowDialogHelp(ZEL::String(u"ChanSettDlg1")); }

void ChnSettingsDlg::CmReset() {
  copy->ResetDevice();
  grid->InvalidateVisibleRows();
}

// Applies the count while the user types. Text that is empty, not a plain number or out of range
// is ignored without a message, since it may be half typed; CmOk settles the final value.
void ChnSettingsDlg::NumChannelsChanged() {
  if (!setUpDone) return;
  // At most six digits are accepted, so x stays at or below 999999 and cannot overflow.
  const std::u16string text = GetDlgItemText(kCountId);
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char16_t ch) { return ch >= u'0' && ch <= u'9'; }))
    return;
  int x = 0;
  for (char16_t ch : text) x = x * 10 + (ch - u'0');
  if (x < 1 || x > copy->MaxChannels() || DWORD(x) == copy->Display().NumChannels()) return;
  // The copy changes before the grid, because the grid's cell methods check rows against the
  // copy's channel count.
  copy->Display().SetNumChannels(DWORD(x));
  grid->SetRowCount(x);
  grid->InvalidateVisibleRows();
}

// Brings the count field to a valid value before closing: text that is no number falls back to the
// present count, and a number out of range is moved to the nearest limit, so 0 becomes 1.
void ChnSettingsDlg::CmOk() {
  const std::u16string text = GetDlgItemText(kCountId);
  long x = 0;
  bool number = !text.empty() && text.size() <= 6;
  for (char16_t ch : text) {
    if (ch < u'0' || ch > u'9') number = false;
    else x = x * 10 + (ch - u'0');
  }
  if (!number) x = long(copy->Display().NumChannels());
  x = std::clamp<long>(x, 1, copy->MaxChannels());
  countEdit->SetValue(double(x), false);
  // Called directly, so the corrected count is applied even if setting the field triggers no
  // change notice.
  NumChannelsChanged();
  // The grid may still refuse to close; the dialog then stays open.
  if (!grid->CanClose()) return;
  TGDialog::CmOk();
}

// The flag records that the user touched the rate mode. Close looks at it and passes the mode to
// the command handler only if it is set.
void ChnSettingsDlg::CmRateMode() {
  flags |= 0x80000000u;
  SendRateMode(proxy, 0x21);
  Invalidate();
}

// Stores the mode in the copy and sends it as a 32-bit 1 or 0, the same form that SetupWindow
// reads from the registrar.
void ChnSettingsDlg::SendRateMode(IMessageHandler *target, DWORD messageFlags) {
  const bool checked = sameRate->GetCheck() == owl::TCheckBox::BF_CHECKED;
  copy->sameRate = checked;
  Trevo::RecordWriter record;
  SendRecord(target, kRateModeMessage, messageFlags, record.U32(checked ? 1u : 0u).Data());
}

// Ends the dialog's work once; closed stops a second run, since Destroy and the destructor both
// come here. The grid is cut off from the device first, so no events reach it while the controls
// finish. On cancel the collected messages are not delivered.
void ChnSettingsDlg::Close(bool ok) {
  if (closed) return;
  closed = true;
  grid->DetachDevice();
  // The controls finish before the delivery below, so messages they add to the collector at this
  // point still go out with the rest.
  for (ICSDialogControl *control : controls)
    control->EndDialog(ok ? VARIANT_TRUE : VARIANT_FALSE, commandHandler);
  copy->NotifyDialog(ok ? 2 : 3, this);
  if (ok && commandHandler) {
    CComPtr<IMessageCollector> collector;
    if (messageList)
      messageList->QueryInterface(IID_IMessageCollector, reinterpret_cast<void **>(&collector.p));
    if (collector) {
      collector->DeliverTo(commandHandler);
      collector->FinishDelivery();
    }
    // Sent after the collected messages, with the button state as it is at the end.
    if (flags & 0x80000000u) SendRateMode(commandHandler, 0x20);
  }
}

// Stops the timer and runs Close while the window still exists, then lets the base class remove
// it. A result other than IDOK counts as a cancel.
void ChnSettingsDlg::Destroy(int retVal) {
  if (GetHandle()) {
    if (timerId) KillTimer(kTimerId);
    timerId = 0;
    Close(retVal == IDOK);
  }
  TGDialog::Destroy(retVal);
}

}  // namespace ChannelSettingsDlg
