/*
 * Turns the start of a document's selection into a line of text (a time, a date or a channel's
 * value) and shows it in small popup windows. Toggle creates a window and enters it in two
 * process-wide maps: one leads from document, window id and instance to the window, the other from
 * the window to its state. An observer per window calls Refresh, which builds the text again
 * through Readout and invalidates the window only when the text differs; WM_PAINT then draws the
 * stored text. WM_DESTROY removes both map entries and detaches the observer, so Toggle and Close
 * only have to destroy the window.
 */
#include "trevo/views/dvmwindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>
#include <algorithm>

#include "data/recording/datainterfaces.h"
#include "data/units/unitsconv.h"
#include "messages/selection/selectionobject.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/com/refcount.h"
#include "platform/com/unknwn.h"
#include "platform/vek/vek.h"
#include "trevo/commands/docuserinterface.h"
#include "utility/locale/hmsdisplay.h"

namespace Trevo::Dvm {

namespace {

constexpr int kMargin = 8;
constexpr const char16_t *kClassName = u"QvDigitalReadout";

std::u16string Ascii(const char *text) { return std::u16string(text, text + std::strlen(text)); }

bool IsTime(DWORD id) { return id == Trevo::DocUiMsg::DvmTimeOfFrame || id == Trevo::DocUiMsg::DvmTimeOfView; }
bool IsDate(DWORD id) { return id == Trevo::DocUiMsg::DvmDateOfFrame || id == Trevo::DocUiMsg::DvmDateOfView; }

CComPtr<IRecordData> DataOf(IAutoTrevoDoc *doc) {
  CComPtr<IRecordData> data;
  if (doc) doc->GetRecordData(&data.p);
  return data;
}

// The selection's start (its active point) as a data position; false without one.
bool SelectionStart(IAutoTrevoDoc *doc, ULONGLONG *position) {
  if (!doc) return false;
  CComPtr<IAutoTrevoSelection> selection;
  if (FAILED(doc->GetSelection(&selection.p)) || !selection) return false;
  VARIANT_BOOL has = VARIANT_FALSE;
  if (FAILED(selection->HasSelection(&has)) || has == VARIANT_FALSE) return false;
  // The position carries the record in its high 32 bits and the tick in its low 32: block 2 with
  // offset 500 becomes 0x00000002000001F4. Casting through DWORD first keeps a negative offset
  // from spreading its sign into the record half.
  TickPosition start{}, end{};
  // Only S_OK counts, so a success code such as S_FALSE is also taken as "no range".
  if (selection->GetRange(&start, &end) != S_OK) return false;
  *position = (ULONGLONG(DWORD(start.block)) << 32) | DWORD(start.offset);
  return true;
}

// The time is startTime + (tick - timeZeroTick) * interval - dataOrigin. With start 10, zero tick
// 100, interval 0.001 and origin 0, tick 600 gives 9.9 + 0.6 = 10.5 s.
std::u16string TimeText(IRecordData *data, ULONGLONG position) {
  const DWORD record = DWORD(position >> 32);
  // Read back as signed, so a negative tick survives the packing done in SelectionStart.
  const LONG tick = LONG(DWORD(position));
  RecordTimeInfo info{};
  double interval = 0, seconds = 0;
  if (SUCCEEDED(data->GetRecordTimeInfo(0, record, 0, &info))) {
    interval = info.tickInterval;
    seconds = info.startTime - double(info.timeZeroTick) * interval - info.dataOrigin;
  } else if (FAILED(data->GetTickInterval(0, record, &interval))) {
    // Neither source gave a tick interval; with a step of 1 the tick number itself appears as the
    // seconds.
    interval = 1;
  }
  // An infinite or NaN start would spoil the sum, so it is dropped and the time counts from tick
  // 0.
  if (!std::isfinite(seconds)) seconds = 0;
  seconds += double(tick) * interval;
  // A zero, negative or NaN interval fails the comparison and gets three decimals; the clamp below
  // keeps the count between 0 and 9.
  const int decimals = interval > 0 ? ZEL::DecimalPlacesForStep(interval) : 3;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f s", std::clamp(decimals, 0, 9), seconds);
  return Ascii(text);
}

std::u16string DateText(IRecordData *data, ULONGLONG position) {
  CComPtr<ITrevoData2> blocks;
  data->QueryInterface(IID_ITrevoData2, reinterpret_cast<void **>(&blocks.p));
  DWORD block = 0;
  ULONGLONG at = 0;
  LONG month = 0, day = 0, year = 0;
  // Each call needs the result of the one before it, so the order of these short-circuited tests
  // matters: record to first block, block and tick to block position, position to date. A failure
  // at one step or a year of 0 or less gives an empty text, which Paint draws as a dash.
  if (!blocks || FAILED(blocks->GetRecordFirstBlock(DWORD(position >> 32), &block)) ||
      FAILED(blocks->RecordTickToBlockPosition(block, LONG(DWORD(position)), &at)) ||
      FAILED(blocks->GetDate(at, TRUE, &month, &day, &year)) || year <= 0)
    return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", long(year), long(month), long(day));
  return Ascii(text);
}

std::u16string ValueText(IRecordData *data, ULONGLONG position, DWORD channel) {
  double value = 0;
  if (FAILED(data->GetValueAt(0, position, channel, nullptr, &value)) || !std::isfinite(value))
    return {};
  // In the prefixed unit the trace view's readout speaks (mV for a milli channel).
  std::u16string unit;
  // The plain unit is the fallback; it stays in force unless the whole prefixed conversion below
  // succeeds.
  ZEL::String units;
  if (SUCCEEDED(data->GetUnitsText(0, DWORD(position >> 32), channel, &units)) && units.c_str())
    unit = units.c_str();
  UnitConvRep *rep = nullptr;
  if (data->GetUnitsConversion(0xC0000000, DWORD(position >> 32), channel, &rep) == S_OK && rep) {
    IUnitsConversion *conversion = rep;
    // Only the ratio of the two scales is applied. With a plain scale of 1 and a prefixed scale of
    // 1000, a value of 0.005 becomes 5. The test for a zero plain scale has to come before the
    // division.
    double plain[2] = {1, 0}, prefixed[2] = {1, 0};
    IZELString *text = nullptr;
    if (SUCCEEDED(conversion->GetScaleAndOffset(0, plain)) &&
        SUCCEEDED(conversion->GetScaleAndOffset(kUnitsConvPrefixed, prefixed)) && plain[0] != 0 &&
        std::isfinite(prefixed[0] / plain[0]) &&
        SUCCEEDED(conversion->GetUnitText(kUnitsConvPrefixed, &text)) && text) {
      const ZEL::String prefixedText = ZEL::String::FromInterface(text);
      text->Release();
      // Value and unit change together or not at all; scaling without a prefixed unit text would
      // show a wrong quantity.
      if (prefixedText.c_str() && *prefixedText.c_str()) {
        value *= prefixed[0] / plain[0];
        unit = prefixedText.c_str();
      }
    }
    conversion->Release();
  }
  char text[64];
  // Four significant digits: 0.0123456 gives 0.01235, and 123456 switches to the exponent form
  // 1.235e+05.
  std::snprintf(text, sizeof text, "%.4g", value);
  std::u16string out = Ascii(text);
  if (!unit.empty()) out += u" " + unit;
  return out;
}

// ---- The windows

// Reads a readout again on each event of its document (the selection's change among them).
class DocumentEvents final : public qv::HeapObject<IObserver> {
 public:
  explicit DocumentEvents(HWND window) : m_window(window) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IObserver>(this, iid, out);
  }
  STDMETHODIMP AttachTo(ISubject *) override { return S_OK; }
  STDMETHODIMP OnObserverEvent(ISubject *subject, DWORD eventId, void *) override {
    // The subject is not counted, so the pointer must be dropped when the subject ends; otherwise
    // Stop would call Detach on a dead object.
    if (eventId == VEKEVENT_SUBJECT_DESTROYED) {
      if (subject == m_subject) m_subject = nullptr;
      return S_OK;
    }
    if (m_window) Refresh(m_window);
    return S_OK;
  }
  // Follows the document's events (its own subject, else its selection's).
  void Follow(IAutoTrevoDoc *doc) {
    CComPtr<ISubject> subject;
    if (doc) doc->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p));
    if (!subject && doc) {
      CComPtr<IAutoTrevoSelection> selection;
      if (SUCCEEDED(doc->GetSelection(&selection.p)) && selection)
        selection->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p));
    }
    // A subject that does not accept the observer is not remembered, so Stop detaches only where
    // Attach succeeded.
    if (subject && subject->Attach(this) == S_OK) m_subject = subject;
  }
  // The window is cleared before Detach, so an event that still arrives finds no window to
  // refresh.
  void Stop() {
    m_window = nullptr;
    if (m_subject) m_subject->Detach(this);
    m_subject = nullptr;
  }

 private:
  HWND m_window;
  ISubject *m_subject = nullptr;  // not counted: the readout's document holds it
};

// The state of one open window. The document pointer serves only as an identity in the map key and
// is not dereferenced; doc is the counted reference through which the values are read.
struct OpenReadout {
  const void *document;
  CComPtr<IAutoTrevoDoc> doc;
  DWORD windowId;
  DWORD instance;
  std::u16string text;
  CComPtr<DocumentEvents> events;
};

using Key = std::tuple<const void *, DWORD, DWORD>;

// Toggle adds to this map and to States, and WM_DESTROY erases from both, so the two must be
// changed together.
std::map<Key, HWND> &Windows() {
  static std::map<Key, HWND> windows;
  return windows;
}

std::map<HWND, OpenReadout> &States() {
  static std::map<HWND, OpenReadout> states;
  return states;
}

void Paint(HWND window, const OpenReadout &state) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(window, &ps);
  RECT client;
  ::GetClientRect(window, &client);
  // A white display field in a face-coloured margin.
  HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
  ::FillRect(dc, &client, face);
  ::DeleteObject(face);
  RECT field = client;
  ::InflateRect(&field, -kMargin, -kMargin);
  HBRUSH back = ::CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
  ::FillRect(dc, &field, back);
  ::DeleteObject(back);
  client = field;
  // The letters take three fifths of the field's height, at least 12: a client height of 110
  // leaves a field of 94 and gives 56. The font is made on each paint and so follows the window's
  // size. The negative height asks GDI for character height instead of cell height.
  const int height = std::max(12, int(client.bottom - client.top) * 3 / 5);
  HFONT font = ::CreateFontW(-height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0,
                             0, 0, 0, u"Sans");
  // The old font must be selected back before the new one is deleted, because a font in use by a
  // device context cannot be deleted properly.
  HGDIOBJ old = ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  const std::u16string shown = state.text.empty() ? u"-" : state.text;
  ::DrawTextW(dc, shown.c_str(), int(shown.size()), &client,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::EndPaint(window, &ps);
}

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto &states = States();
  // Messages sent while CreateWindowExW is still running find no state yet, so each use has to
  // test for the end of the map.
  auto found = states.find(window);
  switch (message) {
    case WM_PAINT:
      if (found != states.end()) {
        Paint(window, found->second);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      // Reports the background as erased: Paint fills the whole client area itself, and a separate
      // erase would flicker.
      return 1;
    case WM_DESTROY:
      if (found != states.end()) {
        // The observer must stop before the state goes, since erasing the state drops the document
        // and observer references. The key in the other map is taken from the state too, so that
        // entry has to be erased first.
        if (found->second.events) found->second.events->Stop();
        Windows().erase({found->second.document, found->second.windowId, found->second.instance});
        states.erase(found);
      }
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// The class is registered on the first call and the result is kept; a failed registration is not
// tried again.
bool RegisterOnce() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = kClassName;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    return ::RegisterClassW(&wc) != 0;
  }();
  return registered;
}

}  // namespace

bool IsDvmWindow(DWORD id) {
  return id == Trevo::DocUiMsg::DvmChannelOfFrame || id == Trevo::DocUiMsg::DvmTimeOfFrame || id == Trevo::DocUiMsg::DvmDateOfFrame ||
         id == Trevo::DocUiMsg::DvmChannelOfView || id == Trevo::DocUiMsg::DvmTimeOfView || id == Trevo::DocUiMsg::DvmDateOfView;
}

// An id that is neither a time nor a date is read as a channel, so callers check ids with
// IsDvmWindow where it matters.
std::u16string Readout(IAutoTrevoDoc *doc, DWORD windowId, DWORD channel) {
  CComPtr<IRecordData> data = DataOf(doc);
  ULONGLONG position = 0;
  if (!data || !SelectionStart(doc, &position)) return {};
  if (IsTime(windowId)) return TimeText(data, position);
  if (IsDate(windowId)) return DateText(data, position);
  return ValueText(data, position, channel);
}

std::u16string Title(IAutoTrevoDoc *doc, DWORD windowId, DWORD channel) {
  if (IsTime(windowId)) return u"Time";
  if (IsDate(windowId)) return u"Date";
  CComPtr<IRecordData> data = DataOf(doc);
  ZEL::String name;
  if (data && SUCCEEDED(data->QueryChannelTitle(0, channel, 0, &name)) && name.c_str() &&
      *name.c_str())
    return name.c_str();
  char text[32];
  // Channel indices start at 0 but the fallback title counts from 1: index 0 reads "Channel 1".
  std::snprintf(text, sizeof text, "Channel %lu", static_cast<unsigned long>(channel + 1));
  return Ascii(text);
}

HWND Find(const void *document, DWORD windowId, DWORD instance) {
  auto &windows = Windows();
  const auto found = windows.find({document, windowId, instance});
  return found == windows.end() ? nullptr : found->second;
}

bool Toggle(const void *document, IAutoTrevoDoc *doc, DWORD windowId, DWORD instance,
            HWND owner) {
  if (HWND open = Find(document, windowId, instance)) {
    ::DestroyWindow(open);
    return false;
  }
  if (!IsDvmWindow(windowId) || !RegisterOnce()) return false;
  const std::u16string title = Title(doc, windowId, instance);
  // Each new readout a little below the last one.
  const int offset = int(Windows().size() % 8) * 24;
  RECT place{120 + offset, 120 + offset, 120 + offset + 260, 120 + offset + 110};
  if (owner) {
    RECT o;
    if (::GetWindowRect(owner, &o)) ::OffsetRect(&place, o.left, o.top);
  }
  HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, title.c_str(),
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, place.left,
                                  place.top, place.right - place.left, place.bottom - place.top,
                                  owner, nullptr, nullptr, nullptr);
  if (!window) return false;
  CComPtr<DocumentEvents> events;
  // Attach takes over the new object's first reference without adding another.
  events.Attach(new DocumentEvents(window));
  States()[window] = {document, doc, windowId, instance, Readout(doc, windowId, instance), events};
  Windows()[{document, windowId, instance}] = window;
  // Following starts only after both maps are filled, so an event raised during the attachment
  // already finds the state that Refresh looks up.
  events->Follow(doc);
  ::ShowWindow(window, SW_SHOWNOACTIVATE);
  return true;
}

void Close(const void *document, DWORD windowId, DWORD instance) {
  // The windows are collected first because DestroyWindow runs WM_DESTROY before it returns, and
  // that erases from the map being walked.
  std::vector<HWND> closing;
  for (const auto &[key, window] : Windows())
    if (std::get<0>(key) == document &&
        (windowId == 0 || (std::get<1>(key) == windowId && std::get<2>(key) == instance)))
      closing.push_back(window);
  for (HWND window : closing) ::DestroyWindow(window);
}

std::u16string Shown(HWND window) {
  const auto found = States().find(window);
  return found == States().end() ? std::u16string() : found->second.text;
}

std::u16string Refresh(HWND window) {
  auto &states = States();
  const auto found = states.find(window);
  if (found == states.end()) return {};
  OpenReadout &state = found->second;
  std::u16string now = Readout(state.doc, state.windowId, state.instance);
  // Comparing first avoids a repaint for the many document events that leave the text as it was.
  if (now != state.text) {
    state.text = std::move(now);
    ::InvalidateRect(window, nullptr, FALSE);
  }
  return state.text;
}

}  // namespace Trevo::Dvm
