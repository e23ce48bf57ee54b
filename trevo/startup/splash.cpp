/*
 * Prepares the pictures and texts shown while the program starts. The version text is sorted into
 * a release type by its words, the type selects a pre-release notice, and both texts are painted
 * into the splash image through a screen bitmap, at places worked out after measuring. Later
 * messages are either drawn straight onto a window or set as the text of the splash window's
 * static control. While it is up, the splash window also runs a thread hook, reached through one
 * global pointer, that hides it for as long as dialogs are open.
 */
#include "trevo/startup/splash.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "config/aboutdlg.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/sync.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/app/module.h"
#include "platform/win/message.h"
#include "platform/win/window.h"
#include "utility/system/oembranding.h"
#include "utility/text/resstring.h"

namespace {

// Only ASCII letters build words; everything else, digits included, ends one. "9.0 Beta2"
// therefore gives the single word "beta".
std::vector<std::u16string> LowerWords(const std::u16string &text) {
  std::vector<std::u16string> words;
  std::u16string word;
  for (char16_t c : text) {
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (letter) {
      word.push_back(c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  // A word that runs to the end of the text has no separator after it, so it is stored here.
  if (!word.empty()) words.push_back(word);
  return words;
}

// Characters outside ASCII become '?', at which atoi stops. Text without leading digits gives 0,
// which ParseBuildDate relies on to reject unreadable fields.
int ToInt(const std::u16string &text) {
  std::string narrow;
  for (char16_t c : text) narrow.push_back(c < 128 ? char(c) : '?');
  return std::atoi(narrow.c_str());
}

// The negative height asks for the character height rather than the cell height, which would
// include internal leading. The caller owns the font and must delete it once it is selected out.
HFONT MessageFont(int height) {
  return CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, u"Segoe UI");
}

}  // namespace

ZEL::String SplashVersionText(HINSTANCE module) {
  try {
    owl::TModuleVersionInfo info(module);
    owl::tstring version;
    if (info.GetProductVersion(version) && !version.empty())
      return ZEL::String::FromStdWString(u"v" + version);
  } catch (const std::exception &) {
  }
  // Reached after a failed lookup, an empty product version or a swallowed exception, so the
  // splash has some text to show in each of these cases.
  return ZEL::String(u"BadVersion");
}

// The first matching test wins, wherever the words stand: "1.0 beta alpha" is Alpha because that
// test comes first.
SplashVersionType VersionTypeOf(const std::u16string &versionText) {
  const std::vector<std::u16string> words = LowerWords(versionText);
  auto has = [&](std::initializer_list<const char16_t *> names) {
    for (const std::u16string &w : words)
      for (const char16_t *n : names)
        if (w == n) return true;
    return false;
  };
  if (has({u"alpha"})) return SplashVersionType::Alpha;
  if (has({u"beta"})) return SplashVersionType::Beta;
  if (has({u"dev", u"development"})) return SplashVersionType::Development;
  if (has({u"final"})) return SplashVersionType::ReleaseCandidate;
  return SplashVersionType::Release;
}

// "3/14/2024 10:22" has its separators at 1 and 4 and its blank at 9, which gives month "3", day
// "14" and year "2024"; the time is ignored.
SplashBuildDate ParseBuildDate(const std::u16string &text) {
  SplashBuildDate date;
  if (text == u"Bogus version") {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The tm structure counts months from 0 and years from 1900, hence the two corrections.
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.year = local.tm_year + 1900;
    date.valid = true;
    return date;
  }
  const size_t monthEnd = text.find_first_of(u"/\\");
  if (monthEnd == std::u16string::npos) return date;
  const size_t dayEnd = text.find_first_of(u"/\\", monthEnd + 1);
  if (dayEnd == std::u16string::npos) return date;
  size_t yearEnd = text.find_first_of(u" \t", dayEnd + 1);
  // Without a time after the date, the year runs to the end of the text.
  if (yearEnd == std::u16string::npos) yearEnd = text.size();
  date.month = ToInt(text.substr(0, monthEnd));
  date.day = ToInt(text.substr(monthEnd + 1, dayEnd - monthEnd - 1));
  date.year = ToInt(text.substr(dayEnd + 1, yearEnd - dayEnd - 1));
  // The fields stay filled in even when this test fails, so callers must look at valid before they
  // use them.
  date.valid =
      date.year >= 100 && date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31;
  return date;
}

std::u16string SplashVersionLine(const std::u16string &versionText, bool customSplash,
                                 const std::u16string &dateText, const std::u16string &copyright,
                                 const std::u16string &specialBuild) {
  std::u16string line = versionText + (customSplash ? u", " : u" ") + dateText + u" " + copyright;
  if (!specialBuild.empty()) line += specialBuild + u"\n";
  return line;
}

// The development and alpha kinds share one template, string 18523, whose "%1" takes the name of
// the kind. Beta has a complete string of its own.
ZEL::String PreReleaseNotice(SplashVersionType type, HMODULE module) {
  ZEL::String notice;
  if (type == SplashVersionType::Development || type == SplashVersionType::Alpha) {
    ZEL::String kind;
    ZEL::LoadResString(kind, module, type == SplashVersionType::Alpha ? 18719 : 18720, true);
    ZEL::LoadResString(notice, module, 18523, true);
    std::u16string text = notice.ToStdWString();
    const size_t at = text.find(u"%1");
    // Only the first "%1" is replaced. A template without one is shown unchanged.
    if (at != std::u16string::npos) text.replace(at, 2, kind.ToStdWString());
    notice = ZEL::String::FromStdWString(text);
  } else if (type == SplashVersionType::Beta) {
    ZEL::LoadResString(notice, module, 18524, true);
  }
  return notice;
}

// For w = 480, h = 300 and a version height of 30 without the address, the baseline is 272 and the
// version rectangle runs from 45,242 to 460,286. With the address the baseline rises to 260, which
// leaves room for it at y = 264, centred on x = 252.
SplashTextPlaces SplashTextLayout(int w, int h, int lineHeight, int versionHeight,
                                  bool customSplash, bool showOemUrl) {
  SplashTextPlaces p{};
  p.baseline = showOemUrl ? h - 40 : h - 28;
  // The rectangle's bottom is 14 below the baseline; its last text line ends at the baseline.
  p.version = RECT{45, p.baseline - versionHeight, w - 20, p.baseline + 14};
  p.url = POINT{(p.version.left + p.version.right) / 2, p.baseline + 4};
  p.notice = RECT{LONG(w / 2.4), 11, w - 8, 11 + 3 * lineHeight};
  p.versionColour = customSplash ? RGB(0, 0, 0) : RGB(255, 255, 255);
  p.otherColour = customSplash ? RGB(0, 0, 0) : RGB(172, 170, 170);
  return p;
}

void PaintSplashTexts(HDC dc, int w, int h, const std::u16string &versionLine,
                      const std::u16string &notice, bool customSplash, bool showOemUrl,
                      const std::u16string &oemUrl) {
  HFONT font = MessageFont(12);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  RECT measure{20, 0, w - 20, 0};
  // DT_CALCRECT draws nothing and returns the wrapped height. The layout needs it to place the top
  // of the rectangle, since the text grows upwards from a fixed baseline.
  const int versionHeight =
      DrawTextW(dc, versionLine.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  const SplashTextPlaces p =
      SplashTextLayout(w, h, int(tm.tmHeight), versionHeight, customSplash, showOemUrl);
  SetTextColor(dc, p.versionColour);
  RECT version = p.version;
  DrawTextW(dc, versionLine.c_str(), -1, &version, DT_WORDBREAK | DT_CENTER);
  const UINT oldAlign = GetTextAlign(dc);
  if (showOemUrl) {
    // TextOutW positions by the context's alignment, so with TA_CENTER the x coordinate is the
    // middle of the address.
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    SetTextColor(dc, p.otherColour);
    TextOutW(dc, p.url.x, p.url.y, oemUrl.c_str(), int(oemUrl.size()));
  }
  if (!notice.empty()) {
    SetTextColor(dc, p.otherColour);
    RECT r = p.notice;
    DrawTextW(dc, notice.c_str(), -1, &r, DT_LEFT);
  }
  SetTextAlign(dc, oldAlign);
  SetBkMode(dc, oldMode);
  // A font must not be deleted while it is selected into a context, so the old one goes back
  // first.
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void DrawOnImage(owl::TDib &image, const std::function<void(HDC)> &paint) {
  const int w = image.Width(), h = image.Height();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  // If either the context or the bitmap could not be made, paint is not called and the image is
  // not touched.
  if (dc && bitmap) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), image.GetBits(),
                      image.GetInfo(), DIB_RGB_COLORS);
    paint(dc);
    // The bitmap leaves the context before it is turned back into an image and deleted; GDI
    // expects it to be unselected for both.
    SelectObject(dc, old);
    try {
      image = owl::TDib(owl::TBitmap(bitmap));
    } catch (const std::exception &) {
      // The picture stays as it was.
    }
  }
  // The two are tested separately because one may exist when the other could not be made.
  if (bitmap) DeleteObject(bitmap);
  if (dc) DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

void DrawStartupMessage(HWND window, HDC image, const std::u16string &text) {
  if (!window) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  RECT client{};
  GetClientRect(window, &client);
  // The text is drawn with a transparent background, so this copy is what wipes the previous
  // message. Without it, successive messages would pile up on each other.
  if (image) BitBlt(dc, 0, 0, client.right, client.bottom, image, 0, 0, SRCCOPY);
  HFONT font = MessageFont(18);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT r{45, 0, client.right - 25, 0};
  // This pass only measures, and it may change the rectangle's sides. That is why left and right
  // are set again below before the real drawing.
  DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_RIGHT);
  const int height = r.bottom - r.top;
  r.left = 45;
  r.right = client.right - 25;
  // In a window 300 high the text starts at y = 204, and longer messages grow downwards from
  // there.
  r.top = client.bottom - kSplashMessageRise;
  r.bottom = r.top + height;
  DrawTextW(dc, text.c_str(), -1, &r, DT_WORDBREAK | DT_RIGHT);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(window, dc);
}

bool LoadSplashPicture(const ZEL::String &path, HINSTANCE module, owl::TDib &picture,
                       bool &custom) {
  // Set first, so that both the built-in picture and a failure report false.
  custom = false;
  if (ZEL::ReadPictureFile(path, picture)) {
    custom = true;
    return true;
  }
  // A missing or damaged picture: the built-in one instead.
  try {
    owl::TDib builtIn(module, owl::TResId(28));
    // Leaving before the assignment keeps an unusable built-in image out of picture.
    if (!builtIn.IsOK()) return false;
    picture = builtIn;
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

// ---- TrevoSplashWin

TrevoSplashWin::TrevoSplashWin(const owl::TDib &image, LPCWSTR title)
    : owl::TSplashWindow(image, 0, 0, ShrinkToFit | MakeStatic, 0, title) {
  Attr.Style = WS_POPUP | WS_BORDER;
  // Without the topmost bit, other windows can come in front of the splash.
  Attr.ExStyle &= ~DWORD(WS_EX_TOPMOST);
  if (GetStatic()) GetStatic()->SetText(title);
}

namespace {
// The splash whose thread hook watches for dialogs (one splash at a time).
TrevoSplashWin *g_watchingSplash = nullptr;

// "#32770" is the system's class name for dialogs, message boxes included. A longer class name is
// cut to 15 characters and still cannot equal it.
bool IsDialogWindow(HWND window) {
  WCHAR name[16] = {};
  return GetClassNameW(window, name, 16) && std::u16string_view(name) == u"#32770";
}
}  // namespace

TrevoSplashWin::~TrevoSplashWin() {
  // WM_DESTROY normally has done this and the brush deletion already. Both are repeated for a
  // window that never received the message, and the cleared handles make the second round do
  // nothing.
  Unwatch();
  if (m_background) DeleteObject(m_background);
}

void TrevoSplashWin::Unwatch() {
  if (m_watch) UnhookWindowsHookEx(m_watch);
  m_watch = nullptr;
  // A second splash that never got the hook must not clear the pointer of the one that did.
  if (g_watchingSplash == this) g_watchingSplash = nullptr;
  m_dialogsOver.clear();
}

// A hook procedure gets no object pointer, so the splash is found through g_watchingSplash. Every
// path ends in CallNextHookEx, so the watch itself never blocks a window from being made,
// activated or destroyed.
LRESULT TrevoSplashWin::DialogWatch(int code, WPARAM wParam, LPARAM lParam) {
  TrevoSplashWin *splash = g_watchingSplash;
  HHOOK hook = splash ? splash->m_watch : nullptr;
  // This is a window handle for the three codes handled below. For other codes the value is merely
  // compared, not used as a window.
  HWND window = reinterpret_cast<HWND>(wParam);
  if (splash && splash->GetHandle() && window && window != splash->GetHandle()) {
    HWND own = splash->GetHandle();
    // At its creation, before it is mapped: the box is never under the splash on the screen.
    const bool created = code == HCBT_CREATEWND && lParam &&
                         reinterpret_cast<CBT_CREATEWNDW *>(lParam)->lpcs &&
                         !(reinterpret_cast<CBT_CREATEWNDW *>(lParam)->lpcs->style & WS_CHILD);
    // Activation also catches dialogs made before the hook was set. The search keeps each dialog
    // in the list once, so a single erase removes it.
    if ((created || code == HCBT_ACTIVATE) && IsDialogWindow(window) &&
        std::find(splash->m_dialogsOver.begin(), splash->m_dialogsOver.end(), window) ==
            splash->m_dialogsOver.end()) {
      // A hidden splash counts as hidden by others only while the list is empty. With dialog A
      // open the splash is hidden because of A, so B must still be added; closing B then leaves A,
      // and only closing A shows the splash again.
      if (splash->m_dialogsOver.empty() && !::IsWindowVisible(own)) {
        // A splash already hidden stays so: nothing to give back.
      } else {
        splash->m_dialogsOver.push_back(window);
        ::ShowWindow(own, SW_HIDE);
      }
    } else if (code == HCBT_DESTROYWND) {
      auto &over = splash->m_dialogsOver;
      auto at = std::find(over.begin(), over.end(), window);
      if (at != over.end()) {
        over.erase(at);
        // Shown without activation, so that the splash does not take the focus from the window the
        // user goes on with.
        if (over.empty()) ::ShowWindow(own, SW_SHOWNOACTIVATE);
      }
    }
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

STDMETHODIMP TrevoSplashWin::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IProgress>(this, iid, out);
}

STDMETHODIMP TrevoSplashWin::SetMessage(IZELString *text) {
  const ZEL::String message = ZEL::String::FromInterface(text);
  if (GetStatic() && GetStatic()->GetHandle())
    ::InvalidateRect(GetStatic()->GetHandle(), nullptr, TRUE);
  SetText(message.c_str());
  return 0;
}

bool TrevoSplashWin::CanClose() {
  ::PostQuitMessage(0);
  return false;
}

void TrevoSplashWin::SetupWindow() {
  // Runs first because OWL creates the child controls here, and the text control's handle is
  // needed below.
  owl::TSplashWindow::SetupWindow();
  // Only one splash can hold the hook. Another one, or one whose hook could not be set, still
  // works but does not step aside for dialogs.
  if (!g_watchingSplash) {
    m_watch = SetWindowsHookExW(WH_CBT, &TrevoSplashWin::DialogWatch, nullptr,
                                GetCurrentThreadId());
    if (m_watch) g_watchingSplash = this;
  }
  owl::TStatic *text = GetStatic();
  if (!text || !text->GetHandle()) return;
  ::SendMessageW(text->GetHandle(), WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  ::SetWindowLongW(text->GetHandle(), GWL_STYLE,
                   ::GetWindowLongW(text->GetHandle(), GWL_STYLE) | SS_CENTERIMAGE);
  if (!m_background) m_background = CreateSolidBrush(kSplashBackground);
}

owl::TResult TrevoSplashWin::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_CTLCOLORSTATIC && GetStatic() &&
      reinterpret_cast<HWND>(p2) == GetStatic()->GetHandle()) {
    HDC dc = reinterpret_cast<HDC>(p1);
    SetBkColor(dc, kSplashBackground);
    SetTextColor(dc, RGB(255, 255, 255));
    if (!m_background) m_background = CreateSolidBrush(kSplashBackground);
    // The system fills the control's background with this brush but does not take it over, so it
    // has to outlive the painting and is kept until WM_DESTROY.
    return reinterpret_cast<owl::TResult>(m_background);
  }
  // The hook goes while the window is being destroyed, so DialogWatch cannot later show or hide a
  // dead handle.
  if (msg == WM_DESTROY) Unwatch();
  if (msg == WM_DESTROY && m_background) {
    DeleteObject(m_background);
    m_background = nullptr;
  }
  return owl::TSplashWindow::WindowProc(msg, p1, p2);
}
