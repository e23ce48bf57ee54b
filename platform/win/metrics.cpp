// System metrics, colours and parameters; the theme and composition stand-ins.
#include "platform/win/metrics.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/gdi/objects.h"
#include "platform/win/internal.h"

using namespace qv::win::detail;

namespace {

// Answers the Win32 queries for system metrics, colours and parameters out of one in-memory
// record, Params. Sizes are kept at 96 DPI and scaled when read, so one record serves any DPI.
// Writers change the record under ParamMutex, release it, and then may broadcast to the top-level
// windows, whose handlers can query again. GetSystemMetrics and GetSystemMetricsForDpi hand
// indexes to each other, as do the two SystemParametersInfo calls, and each pair relies on a fixed
// split of the cases. Theme calls report that no theme exists, while window attributes for
// composition live in a separate map under the window lock.
constexpr int kColorCount = 31;

// Indexed directly by the COLOR_ constants, so the order is fixed. For example entry 5,
// COLOR_WINDOW, is white and entry 13, COLOR_HIGHLIGHT, is RGB(0, 120, 215).
const COLORREF kDefaultColors[kColorCount] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240)};

// The state behind the metrics and parameters. It is copied whole by FillNonClient and overwritten
// whole by ResetSystemParameters, so it must stay plainly copyable, and a new field needs a
// default here to be reset.
struct Params {
  COLORREF colors[kColorCount];
  UINT keyboardDelay = 1;
  UINT keyboardSpeed = 31;
  UINT wheelLines = 3;
  UINT wheelChars = 3;
  BOOL dragFullWindows = TRUE;
  UINT menuShowDelay = 400;
  // While this is false, workArea is meaningless and PrimaryRect reports the monitor's own work
  // area.
  bool workAreaSet = false;
  RECT workArea{};
  // Non-client sizes at 96 DPI.
  int borderWidth = 1;
  int scrollWidth = 17;
  int scrollHeight = 17;
  int captionWidth = 36;
  int captionHeight = 22;
  int smCaptionWidth = 22;
  int smCaptionHeight = 22;
  int menuWidth = 19;
  int menuHeight = 19;
  int paddedBorder = 4;
  // An array member cannot be initialised from another array, so the defaults are copied as bytes.
  // Both arrays have kColorCount entries.
  Params() { std::memcpy(colors, kDefaultColors, sizeof colors); }
};

// Allocated once and not freed, so it stays usable while other static objects are being destroyed.
// Callers hold ParamMutex for as long as they use the reference.
Params &P() {
  static Params *p = new Params;
  return *p;
}

// Not recursive: code that holds it must not call CurrentColor, FillNonClient, PrimaryRect(true)
// or anything that reaches them, or the thread deadlocks on itself.
std::mutex &ParamMutex() {
  static std::mutex m;
  return m;
}

// An index outside 0 to 30 gives 0, which is also black, and sets no error. GetSysColor passes
// that on unchanged.
COLORREF CurrentColor(int index) {
  if (index < 0 || index >= kColorCount) return 0;
  std::lock_guard<std::mutex> lock(ParamMutex());
  return P().colors[index];
}

// The layer's drawing reads the colours from here.
const bool g_installed = [] {
  // Runs during static initialisation. That works because CurrentColor reaches its table and mutex
  // through function-local statics, which are built on first use and not in file order.
  qv::gdi::SetSysColorFunction(&CurrentColor);
  return true;
}();

// MulDiv rounds to the nearest integer instead of truncating: a 17 pixel scroll bar at 120 DPI is
// 21.25, so 21, and at 144 DPI it is 25.5, so 26.
int Scale(int v, UINT dpi) { return MulDiv(v, static_cast<int>(dpi), 96); }

LOGFONTW UiFont(UINT dpi, LONG weight = FW_NORMAL) {
  LOGFONTW lf{};
  // A negative height asks for the character height without internal leading. The result is -12 at
  // 96 DPI and -18 at 144 DPI.
  lf.lfHeight = -Scale(12, dpi);
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const char16_t face[] = u"Segoe UI";
  // The size includes the terminator: eight characters plus the zero make nine units, well within
  // the 32 that lfFaceName holds.
  std::memcpy(lf.lfFaceName, face, sizeof face);
  return lf;
}

// Fills the sizes and fonts but leaves cbSize alone, because the caller knows which structure size
// was asked for.
void FillNonClient(NONCLIENTMETRICSW *m, UINT dpi) {
  Params p;
  {
    std::lock_guard<std::mutex> lock(ParamMutex());
    // A snapshot taken under the lock keeps the sizes consistent with each other if another thread
    // sets new ones, and lets the scaling run unlocked.
    p = P();
  }
  // The border is not scaled. SPI_SETNONCLIENTMETRICS stores it unconverted as well, so it reads
  // back exactly as set.
  m->iBorderWidth = p.borderWidth;
  m->iScrollWidth = Scale(p.scrollWidth, dpi);
  m->iScrollHeight = Scale(p.scrollHeight, dpi);
  m->iCaptionWidth = Scale(p.captionWidth, dpi);
  m->iCaptionHeight = Scale(p.captionHeight, dpi);
  m->lfCaptionFont = UiFont(dpi);
  m->iSmCaptionWidth = Scale(p.smCaptionWidth, dpi);
  m->iSmCaptionHeight = Scale(p.smCaptionHeight, dpi);
  m->lfSmCaptionFont = UiFont(dpi);
  m->iMenuWidth = Scale(p.menuWidth, dpi);
  m->iMenuHeight = Scale(p.menuHeight, dpi);
  m->lfMenuFont = UiFont(dpi);
  m->lfStatusFont = UiFont(dpi);
  m->lfMessageFont = UiFont(dpi);
  m->iPaddedBorderWidth = Scale(p.paddedBorder, dpi);
}

// Gives the primary monitor's full rectangle, or its work area when work is true. The monitor is
// queried before ParamMutex is taken, so the window system is not entered with that lock held.
RECT PrimaryRect(bool work) {
  MONITORINFO mi{sizeof(mi), {}, {}, 0};
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  if (work) {
    std::lock_guard<std::mutex> lock(ParamMutex());
    // An area set through SPI_SETWORKAREA wins over the monitor's own. It is copied into the
    // return value before the lock is released.
    if (P().workAreaSet) return P().workArea;
  }
  return work ? mi.rcWork : mi.rcMonitor;
}

BOOL CountMonitor(HMONITOR, HDC, LPRECT r, LPARAM lp) {
  auto *acc = reinterpret_cast<std::pair<int, RECT> *>(lp);
  ++acc->first;
  // UnionRect ignores an empty rectangle, so the zero start value adds nothing. Monitors (0, 0,
  // 1920, 1080) and (-1280, 0, 0, 1024) join to (-1280, 0, 1920, 1080).
  UnionRect(&acc->second, &acc->second, r);
  return TRUE;
}

// Returns the number of monitors and the rectangle around them. With no monitor the count is 0 and
// the rectangle stays empty.
std::pair<int, RECT> VirtualScreen() {
  std::pair<int, RECT> acc{0, RECT{}};
  EnumDisplayMonitors(nullptr, nullptr, &CountMonitor, reinterpret_cast<LPARAM>(&acc));
  return acc;
}

// Sends to the top-level windows, and with children set to their descendants too. Windows of other
// threads get the message without being waited for, so a pointer in lParam must stay valid after
// this function returns.
void Broadcast(UINT msg, WPARAM wParam, LPARAM lParam, bool children) {
  std::vector<HWND> tops;
  {
    Lock lock(Mutex());
    // The list is copied so that the lock is free while messages are sent: a handler may create or
    // destroy windows, which would change the list being walked.
    tops = Desktop()->children;
  }
  DWORD me = CurrentThreadId();
  std::function<void(HWND)> send = [&](HWND h) {
    // A handler that ran earlier in the loop may have destroyed this window since the list was
    // copied.
    if (!IsWindow(h)) return;
    if (GetWindowThreadProcessId(h, nullptr) == me)
      SendMessageW(h, msg, wParam, lParam);
    else
      SendNotifyMessageW(h, msg, wParam, lParam);
    if (!children) return;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) send(c);
  };
  for (HWND h : tops) send(h);
}

// Raw attribute bytes by window and attribute number. This map is guarded by the window system's
// Mutex(), not by ParamMutex.
std::map<std::pair<HWND, DWORD>, std::vector<BYTE>> &DwmAttributes() {
  static auto *m = new std::map<std::pair<HWND, DWORD>, std::vector<BYTE>>;
  return *m;
}

}  // namespace

// Answers the metrics that are sizes at the given DPI and passes other indexes to
// GetSystemMetrics. A DPI of 0 is refused with an error and a result of 0.
int GetSystemMetricsForDpi(int index, UINT dpi) {
  if (dpi == 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Only the sizes: the fonts and colours of the full non-client set are not needed here.
  struct {
    int iScrollWidth, iCaptionWidth, iCaptionHeight, iSmCaptionWidth, iSmCaptionHeight,
        iMenuWidth, iMenuHeight, iPaddedBorderWidth;
  } nc;
  {
    // The lock must end before the switch, because the default case can lead to PrimaryRect, which
    // takes the same mutex.
    std::lock_guard<std::mutex> lock(ParamMutex());
    const Params &p = P();
    // The values are matched to the members by position, so this list has to follow the
    // declaration order above.
    nc = {Scale(p.scrollWidth, dpi),     Scale(p.captionWidth, dpi),
          Scale(p.captionHeight, dpi),   Scale(p.smCaptionWidth, dpi),
          Scale(p.smCaptionHeight, dpi), Scale(p.menuWidth, dpi),
          Scale(p.menuHeight, dpi),      Scale(p.paddedBorder, dpi)};
  }
  int frame = Scale(4, dpi);  // the sizing border beside the padded border
  switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      // One stored width serves both scroll bars, their arrows and their thumbs.
      return nc.iScrollWidth;
    case SM_CYCAPTION:
      // The extra pixel is added after scaling and so remains one pixel: 22 gives 23 at 96 DPI,
      // and 33 gives 34 at 144 DPI. The menu and small caption heights below work the same way.
      return nc.iCaptionHeight + 1;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return Scale(3, dpi);
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return Scale(32, dpi);
    case SM_CYMENU:
      return nc.iMenuHeight + 1;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return Scale(136, dpi);
    case SM_CYMIN:
    case SM_CYMINTRACK:
      return Scale(39, dpi);
    case SM_CXSIZE:
      return nc.iCaptionWidth;
    case SM_CYSIZE:
      return nc.iCaptionHeight;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return frame;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return Scale(4, dpi);
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
      return Scale(75, dpi);
    case SM_CXEDGE:
    case SM_CYEDGE:
      return Scale(2, dpi);
    case SM_CXMINSPACING:
    case SM_CXMINIMIZED:
      return Scale(160, dpi);
    case SM_CYMINSPACING:
    case SM_CYMINIMIZED:
      return Scale(28, dpi);
    case SM_CXSMICON:
    case SM_CYSMICON:
      return Scale(16, dpi);
    case SM_CYSMCAPTION:
      return nc.iSmCaptionHeight + 1;
    case SM_CXSMSIZE:
      return nc.iSmCaptionWidth;
    case SM_CYSMSIZE:
      return nc.iSmCaptionHeight;
    case SM_CXMENUSIZE:
      return nc.iMenuWidth;
    case SM_CYMENUSIZE:
      return nc.iMenuHeight;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return Scale(15, dpi);
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER:
      return 1;
    case SM_CXPADDEDBORDER:
      return nc.iPaddedBorderWidth;
    default:
      // The DPI is dropped here. What GetSystemMetrics answers itself is in screen pixels, a flag
      // or a count, and where it needs frame sizes it uses the system DPI.
      return GetSystemMetrics(index);
  }
}

// Works in two steps: the first switch answers screen rectangles and fixed flags, the second sends
// the scaled sizes to GetSystemMetricsForDpi with the system DPI.
int GetSystemMetrics(int index) {
  UINT dpi = GetDpiForSystem();
  switch (index) {
    case SM_CXSCREEN: {
      RECT r = PrimaryRect(false);
      return r.right - r.left;
    }
    case SM_CYSCREEN: {
      RECT r = PrimaryRect(false);
      return r.bottom - r.top;
    }
    case SM_CXFULLSCREEN: {
      RECT r = PrimaryRect(true);
      return r.right - r.left;
    }
    case SM_CYFULLSCREEN: {
      RECT r = PrimaryRect(true);
      // The client height of a maximised window, so the caption comes off: a work area 1040 high
      // gives 1017 at 96 DPI.
      return r.bottom - r.top - GetSystemMetricsForDpi(SM_CYCAPTION, dpi);
    }
    case SM_CXMAXIMIZED:
    case SM_CYMAXIMIZED: {
      RECT r = PrimaryRect(true);
      // A maximised window hangs its frame over both edges. At 96 DPI that is 2 * (4 + 4) = 16, so
      // a work area 1920 wide gives 1936.
      int pad = 2 * (GetSystemMetricsForDpi(SM_CXFRAME, dpi) +
                     GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi));
      return index == SM_CXMAXIMIZED ? r.right - r.left + pad : r.bottom - r.top + pad;
    }
    case SM_CXMAXTRACK:
    case SM_CYMAXTRACK: {
      // The tracking limit uses the union of the monitors and adds the same frame allowance as the
      // maximised size.
      RECT r = VirtualScreen().second;
      int pad = 2 * (GetSystemMetricsForDpi(SM_CXFRAME, dpi) +
                     GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi));
      return index == SM_CXMAXTRACK ? r.right - r.left + pad : r.bottom - r.top + pad;
    }
    case SM_XVIRTUALSCREEN:
      // Negative when a monitor lies to the left of the primary one.
      return VirtualScreen().second.left;
    case SM_YVIRTUALSCREEN:
      return VirtualScreen().second.top;
    case SM_CXVIRTUALSCREEN: {
      RECT r = VirtualScreen().second;
      return r.right - r.left;
    }
    case SM_CYVIRTUALSCREEN: {
      RECT r = VirtualScreen().second;
      return r.bottom - r.top;
    }
    case SM_CMONITORS:
      return VirtualScreen().first;
    case SM_SAMEDISPLAYFORMAT:
      return 1;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_MOUSEHORIZONTALWHEELPRESENT:
      return 1;
    case SM_CMOUSEBUTTONS:
      return 5;
    case SM_SWAPBUTTON: {
      // SwapMouseButton reports the old setting only while writing a new one, so the value is read
      // by writing FALSE and then put back.
      BOOL old = SwapMouseButton(FALSE);
      SwapMouseButton(old);
      return old ? 1 : 0;
    }
    case SM_NETWORK:
      return 3;
    case SM_ARRANGE:
      return 8;
    case SM_CYKANJIWINDOW:
    case SM_DEBUG:
    case SM_MENUDROPALIGNMENT:
    case SM_PENWINDOWS:
    case SM_DBCSENABLED:
    case SM_SECURE:
    case SM_CLEANBOOT:
    case SM_SHOWSOUNDS:
    case SM_SLOWMACHINE:
    case SM_MIDEASTENABLED:
    case SM_IMMENABLED:
    case SM_TABLETPC:
    case SM_MEDIACENTER:
    case SM_STARTER:
    case SM_SERVERR2:
    case SM_DIGITIZER:
    case SM_MAXIMUMTOUCHES:
    case SM_REMOTESESSION:
      return 0;
    default:
      break;
  }
  // These are the indexes that GetSystemMetricsForDpi has a case for. The lists must agree: an
  // index listed here without a case there would bounce between the two functions until the stack
  // ran out.
  switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYCAPTION:
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
    case SM_CYMENU:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CXMIN:
    case SM_CYMIN:
    case SM_CXSIZE:
    case SM_CYSIZE:
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXMINTRACK:
    case SM_CYMINTRACK:
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
    case SM_CXEDGE:
    case SM_CYEDGE:
    case SM_CXMINSPACING:
    case SM_CYMINSPACING:
    case SM_CXSMICON:
    case SM_CYSMICON:
    case SM_CYSMCAPTION:
    case SM_CXSMSIZE:
    case SM_CYSMSIZE:
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
    case SM_CXMINIMIZED:
    case SM_CYMINIMIZED:
    case SM_CXDRAG:
    case SM_CYDRAG:
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER:
    case SM_CXPADDEDBORDER:
      return GetSystemMetricsForDpi(index, dpi);
    default:
      // An unknown index gives 0 with no error set, which a caller cannot tell from a metric that
      // really is 0.
      return 0;
  }
}

DWORD GetSysColor(int index) { return CurrentColor(index); }

HBRUSH GetSysColorBrush(int index) {
  // Unlike GetSysColor, which gives 0 for a bad index, this returns null. The brush is a shared
  // system brush that callers do not delete.
  if (index < 0 || index >= kColorCount) return nullptr;
  return qv::gdi::SysColorBrush(index);
}

// Null arrays are accepted when count is 0; nothing is stored then, but the message still goes
// out.
BOOL SetSysColors(int count, const INT *indexes, const COLORREF *colors) {
  if (count < 0 || (count && (!indexes || !colors))) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(ParamMutex());
    // Indexes outside the table are skipped without failing the call. The mask keeps the three
    // colour bytes and drops the top byte, so 0x02FF0000 is stored as 0x00FF0000.
    for (int i = 0; i < count; ++i)
      if (indexes[i] >= 0 && indexes[i] < kColorCount)
        P().colors[indexes[i]] = colors[i] & 0xFFFFFF;
  }
  // This comes after the lock is released because the drawing layer reads colours through
  // CurrentColor, which takes ParamMutex itself.
  for (int i = 0; i < count; ++i) qv::gdi::SysColorBrush(indexes[i]);  // refresh the brushes
  Broadcast(WM_SYSCOLORCHANGE, 0, 0, false);
  return TRUE;
}

// Handles the three queries whose results depend on DPI and passes other actions on.
// SystemParametersInfoW sends back exactly these three, so the calls do not loop. A case that
// breaks out of the switch ends in ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfoForDpi(UINT action, UINT param, PVOID pv, UINT winIni, UINT dpi) {
  switch (action) {
    case SPI_GETNONCLIENTMETRICS: {
      auto *m = static_cast<NONCLIENTMETRICSW *>(pv);
      // The structure without the padded border (the pre-Vista size) is accepted too.
      if (!m ||
          (m->cbSize != sizeof(NONCLIENTMETRICSW) && m->cbSize != sizeof(NONCLIENTMETRICSW) - 4))
        break;
      // The caller's size is put into the full structure before the copy, so cbSize survives.
      // Copying only that many bytes leaves off the trailing padded border for the shorter form
      // and stays inside the caller's buffer.
      UINT size = m->cbSize;
      NONCLIENTMETRICSW full{};
      FillNonClient(&full, dpi);
      full.cbSize = size;
      std::memcpy(m, &full, size);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT: {
      if (!pv) break;
      *static_cast<LOGFONTW *>(pv) = UiFont(dpi);
      return TRUE;
    }
    case SPI_GETICONMETRICS: {
      auto *m = static_cast<ICONMETRICSW *>(pv);
      if (!m || m->cbSize != sizeof(ICONMETRICSW)) break;
      m->iHorzSpacing = Scale(75, dpi);
      m->iVertSpacing = Scale(75, dpi);
      m->iTitleWrap = TRUE;
      m->lfFont = UiFont(dpi);
      return TRUE;
    }
    default:
      return SystemParametersInfoW(action, param, pv, winIni);
  }
  SetError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// A case sets ok when it succeeded and changed when it stored something; the code after the switch
// turns these into the error or the broadcast. The braces around a case end its lock before that
// point.
BOOL SystemParametersInfoW(UINT action, UINT param, PVOID pv, UINT winIni) {
  // A null pointer gives false, which becomes ERROR_INVALID_PARAMETER after the switch. putBool
  // follows the same rule.
  auto putUint = [&](UINT v) {
    if (!pv) return false;
    *static_cast<UINT *>(pv) = v;
    return true;
  };
  auto putBool = [&](BOOL v) {
    if (!pv) return false;
    *static_cast<BOOL *>(pv) = v;
    return true;
  };
  bool ok = false;
  bool changed = false;
  switch (action) {
    case SPI_GETNONCLIENTMETRICS:
    case SPI_GETICONTITLELOGFONT:
    case SPI_GETICONMETRICS:
      return SystemParametersInfoForDpi(action, param, pv, winIni, GetDpiForSystem());
    case SPI_SETNONCLIENTMETRICS: {
      auto *m = static_cast<const NONCLIENTMETRICSW *>(pv);
      if (!m || m->cbSize != sizeof(NONCLIENTMETRICSW)) break;
      // Read before ParamMutex is taken, so that no call into the window system is made under it.
      UINT dpi = GetDpiForSystem();
      // The inverse of Scale, as the caller's sizes are at system DPI. At 144 DPI a scroll width
      // of 26 goes back to 17.33, stored as 17, which reads as 26 again.
      auto back = [dpi](int v) { return MulDiv(v, 96, static_cast<int>(dpi)); };
      std::lock_guard<std::mutex> lock(ParamMutex());
      Params &p = P();
      p.borderWidth = m->iBorderWidth;
      p.scrollWidth = back(m->iScrollWidth);
      p.scrollHeight = back(m->iScrollHeight);
      p.captionWidth = back(m->iCaptionWidth);
      p.captionHeight = back(m->iCaptionHeight);
      p.smCaptionWidth = back(m->iSmCaptionWidth);
      p.smCaptionHeight = back(m->iSmCaptionHeight);
      p.menuWidth = back(m->iMenuWidth);
      p.menuHeight = back(m->iMenuHeight);
      p.paddedBorder = back(m->iPaddedBorderWidth);
      ok = changed = true;
      break;
    }
    case SPI_GETWORKAREA: {
      if (!pv) break;
      *static_cast<RECT *>(pv) = PrimaryRect(true);
      return TRUE;
    }
    case SPI_SETWORKAREA: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      // A null pointer removes the override, and the monitor's work area is reported again.
      if (pv) {
        P().workArea = *static_cast<const RECT *>(pv);
        P().workAreaSet = true;
      } else {
        P().workAreaSet = false;
      }
      ok = changed = true;
      break;
    }
    case SPI_GETKEYBOARDDELAY: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      ok = putUint(P().keyboardDelay);
      break;
    }
    case SPI_SETKEYBOARDDELAY: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      // Kept within 0 to 3, so a request for 10 is stored as 3. The keyboard speed below is held
      // to 31 in the same way.
      P().keyboardDelay = std::min<UINT>(param, 3);
      ok = changed = true;
      break;
    }
    case SPI_GETKEYBOARDSPEED: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      ok = putUint(P().keyboardSpeed);
      break;
    }
    case SPI_SETKEYBOARDSPEED: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      P().keyboardSpeed = std::min<UINT>(param, 31);
      ok = changed = true;
      break;
    }
    case SPI_GETWHEELSCROLLLINES: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      ok = putUint(P().wheelLines);
      break;
    }
    case SPI_SETWHEELSCROLLLINES: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      // Stored without a limit, because WHEEL_PAGESCROLL, the largest UINT, is a legal value that
      // means a page per notch.
      P().wheelLines = param;
      ok = changed = true;
      break;
    }
    case SPI_GETWHEELSCROLLCHARS: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      ok = putUint(P().wheelChars);
      break;
    }
    case SPI_SETWHEELSCROLLCHARS: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      P().wheelChars = param;
      ok = changed = true;
      break;
    }
    case SPI_GETDRAGFULLWINDOWS: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      ok = putBool(P().dragFullWindows);
      break;
    }
    case SPI_SETDRAGFULLWINDOWS: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      // Any non-zero value is reduced to TRUE, so a caller that compares the answer with TRUE gets
      // the right result.
      P().dragFullWindows = param ? TRUE : FALSE;
      ok = changed = true;
      break;
    }
    case SPI_GETMENUSHOWDELAY: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      ok = putUint(P().menuShowDelay);
      break;
    }
    case SPI_SETMENUSHOWDELAY: {
      std::lock_guard<std::mutex> lock(ParamMutex());
      P().menuShowDelay = param;
      ok = changed = true;
      break;
    }
    case SPI_GETBORDER:
      ok = putUint(1);
      break;
    case SPI_GETMOUSEHOVERWIDTH:
    case SPI_GETMOUSEHOVERHEIGHT:
      ok = putUint(4);
      break;
    case SPI_GETMOUSEHOVERTIME:
      ok = putUint(400);
      break;
    case SPI_GETCARETWIDTH:
    case SPI_GETFOCUSBORDERWIDTH:
    case SPI_GETFOCUSBORDERHEIGHT:
      ok = putUint(1);
      break;
    case SPI_GETFOREGROUNDLOCKTIMEOUT:
      ok = putUint(200000);
      break;
    case SPI_GETFONTSMOOTHINGTYPE:
      ok = putUint(2);
      break;
    case SPI_ICONHORIZONTALSPACING:
    case SPI_ICONVERTICALSPACING:
      // With a null pv there is nothing to write, yet the call still succeeds; changed stays
      // false, so no message is sent.
      ok = pv ? putUint(static_cast<UINT>(Scale(75, GetDpiForSystem()))) : true;
      break;
    case SPI_GETBEEP:
    case SPI_GETICONTITLEWRAP:
    case SPI_GETFASTTASKSWITCH:
    case SPI_GETKEYBOARDCUES:
    case SPI_GETFONTSMOOTHING:
    case SPI_GETMENUANIMATION:
    case SPI_GETCOMBOBOXANIMATION:
    case SPI_GETLISTBOXSMOOTHSCROLLING:
    case SPI_GETGRADIENTCAPTIONS:
    case SPI_GETHOTTRACKING:
    case SPI_GETMENUFADE:
    case SPI_GETSELECTIONFADE:
    case SPI_GETTOOLTIPANIMATION:
    case SPI_GETTOOLTIPFADE:
    case SPI_GETCURSORSHADOW:
    case SPI_GETUIEFFECTS:
    case SPI_GETDROPSHADOW:
    case SPI_GETCLIENTAREAANIMATION:
    case SPI_GETSCREENSAVEACTIVE:
      ok = putBool(TRUE);
      break;
    case SPI_GETMENUDROPALIGNMENT:
    case SPI_GETFLATMENU:
    case SPI_GETKEYBOARDPREF:
    case SPI_GETSCREENREADER:
    case SPI_GETACTIVEWINDOWTRACKING:
      ok = putBool(FALSE);
      break;
    case SPI_GETSCREENSAVETIMEOUT:
      ok = putUint(0);
      break;
    default:
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  if (!ok) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Sent only for a stored change and only if the caller asked. The section name is a string
  // literal because other threads may read it after Broadcast has returned.
  if (changed && (winIni & SPIF_SENDCHANGE))
    Broadcast(WM_SETTINGCHANGE, action,
              action == SPI_SETNONCLIENTMETRICS ? reinterpret_cast<LPARAM>(u"WindowMetrics") : 0,
              false);
  return TRUE;
}

namespace qv::win {

void BroadcastThemeChanged() { Broadcast(WM_THEMECHANGED, 0, 0, true); }

void ResetSystemParameters() {
  {
    std::lock_guard<std::mutex> lock(ParamMutex());
    P() = Params();
  }
  // The brushes are refreshed after ParamMutex is released. The window lock is then taken on its
  // own, so the two mutexes are not nested here.
  for (int i = 0; i < kColorCount; ++i) qv::gdi::SysColorBrush(i);
  Lock lock(Mutex());
  DwmAttributes().clear();
}

}  // namespace qv::win

// ---- Themes: never active ---------------------------------------------------------------

HTHEME OpenThemeData(HWND, LPCWSTR) {
  // A null handle is the documented way to say that no theme data exists, and callers then draw in
  // the classic style.
  SetError(ERROR_NOT_FOUND);
  return nullptr;
}
HTHEME OpenThemeDataForDpi(HWND hwnd, LPCWSTR classList, UINT) {
  return OpenThemeData(hwnd, classList);
}
HRESULT CloseThemeData(HTHEME) { return S_OK; }
BOOL IsAppThemed() { return FALSE; }
BOOL IsThemeActive() { return FALSE; }
BOOL IsThemePartDefined(HTHEME, int, int) { return FALSE; }
HRESULT SetWindowTheme(HWND, LPCWSTR, LPCWSTR) { return S_OK; }
// OpenThemeData gives out no handle, so any handle passed to the drawing and measuring calls is
// invalid.
HRESULT DrawThemeBackground(HTHEME, HDC, int, int, LPCRECT, LPCRECT) { return E_HANDLE; }
HRESULT DrawThemeParentBackground(HWND, HDC, const RECT *) { return E_HANDLE; }
HRESULT DrawThemeText(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, LPCRECT) {
  return E_HANDLE;
}
HRESULT GetThemePartSize(HTHEME, HDC, int, int, LPCRECT, THEMESIZE, SIZE *) { return E_HANDLE; }
HRESULT GetThemeBackgroundRegion(HTHEME, HDC, int, int, LPCRECT, HRGN *) { return E_HANDLE; }
HRESULT GetThemeBackgroundExtent(HTHEME, HDC, int, int, LPCRECT, LPRECT) { return E_HANDLE; }
HRESULT GetThemeBackgroundContentRect(HTHEME, HDC, int, int, LPCRECT, LPRECT) { return E_HANDLE; }
HRESULT GetThemeTextExtent(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, LPCRECT, LPRECT) {
  return E_HANDLE;
}
HRESULT GetThemeColor(HTHEME, int, int, int, COLORREF *) { return E_HANDLE; }
HRESULT GetThemeFont(HTHEME, HDC, int, int, int, LOGFONTW *) { return E_HANDLE; }
HRESULT EnableThemeDialogTexture(HWND, DWORD) { return S_OK; }

HRESULT GetThemeSysFont(HTHEME theme, int fontId, LOGFONTW *font) {
  // Only the null theme, which stands for the system fonts, is accepted.
  if (theme) return E_HANDLE;
  if (!font) return E_POINTER;
  NONCLIENTMETRICSW nc{};
  // The size must be set first, as the query rejects a structure with an unknown cbSize.
  nc.cbSize = sizeof nc;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &nc, 0);
  switch (fontId) {
    case TMT_CAPTIONFONT:
      *font = nc.lfCaptionFont;
      return S_OK;
    case TMT_SMALLCAPTIONFONT:
      *font = nc.lfSmCaptionFont;
      return S_OK;
    case TMT_MENUFONT:
      *font = nc.lfMenuFont;
      return S_OK;
    case TMT_STATUSFONT:
      *font = nc.lfStatusFont;
      return S_OK;
    case TMT_MSGBOXFONT:
      *font = nc.lfMessageFont;
      return S_OK;
    case TMT_ICONTITLEFONT:
      // The icon title font is not part of the non-client set and needs its own query.
      return SystemParametersInfoW(SPI_GETICONTITLELOGFONT, 0, font, 0) ? S_OK : E_FAIL;
    default:
      return E_INVALIDARG;
  }
}

COLORREF GetThemeSysColor(HTHEME, int colorId) { return GetSysColor(colorId); }

// ---- Desktop composition: accepted, nothing drawn ---------------------------------------

HRESULT DwmExtendFrameIntoClientArea(HWND hwnd, const MARGINS *margins) {
  if (!IsWindow(hwnd)) return E_HANDLE;
  if (!margins) return E_INVALIDARG;
  return S_OK;
}

BOOL DwmDefWindowProc(HWND, UINT, WPARAM, LPARAM, LRESULT *result) {
  // FALSE tells the window procedure to handle the message itself; the result is cleared so it is
  // not left unset.
  if (result) *result = 0;
  return FALSE;
}

HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD attribute, LPCVOID value, DWORD size) {
  if (!IsWindow(hwnd)) return E_HANDLE;
  // Values of 1 to 64 bytes are taken, which bounds what one entry can hold.
  if (!value || size == 0 || size > 64) return E_INVALIDARG;
  Lock lock(Mutex());
  auto *b = static_cast<const BYTE *>(value);
  // Creates the entry or replaces an older value, including its length.
  DwmAttributes()[{hwnd, attribute}].assign(b, b + size);
  return S_OK;
}

HRESULT DwmGetWindowAttribute(HWND hwnd, DWORD attribute, PVOID value, DWORD size) {
  if (!IsWindow(hwnd)) return E_HANDLE;
  if (!value) return E_INVALIDARG;
  if (attribute == DWMWA_EXTENDED_FRAME_BOUNDS) {
    // The frame bounds are worked out from the window rectangle on each call, so a stored value
    // for this attribute is not consulted.
    if (size < sizeof(RECT)) return E_INVALIDARG;
    GetWindowRect(hwnd, static_cast<RECT *>(value));
    return S_OK;
  }
  Lock lock(Mutex());
  auto it = DwmAttributes().find({hwnd, attribute});
  // An attribute that was not set is an error, and so is a buffer smaller than the stored value.
  // With a larger buffer only the stored bytes are written: 4 of 8, say.
  if (it == DwmAttributes().end() || it->second.size() > size) return E_INVALIDARG;
  std::memcpy(value, it->second.data(), it->second.size());
  return S_OK;
}

HRESULT DwmIsCompositionEnabled(BOOL *enabled) {
  if (!enabled) return E_INVALIDARG;
  *enabled = TRUE;
  return S_OK;
}

HRESULT DwmFlush() { return S_OK; }
