// "QvHtmlView": HTML pages in a window over the layer's rich-text engine.
#include "platform/controls/htmlview.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>

#include "platform/base/utf16.h"
#include "platform/base/wcrt.h"
#include "platform/controls/internal.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/htmldocument.h"
#include "platform/kernel/shell.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"

namespace qv::controls {

namespace {

std::u16string Lower(std::u16string text) {
  if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// An empty prefix matches nothing, so while resources.prefix is empty no address is routed to the
// callback.
bool StartsWithNoCase(const std::u16string &text, const std::u16string &prefix) {
  return !prefix.empty() && text.size() >= prefix.size() &&
         Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

// Addresses are placed both in body text and in a quoted src attribute, hence the quote as well as
// the angle brackets. Going character by character keeps the inserted ampersands from being
// escaped again.
std::u16string Escaped(const std::u16string &text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'<')
      out += u"&lt;";
    else if (c == u'>')
      out += u"&gt;";
    else if (c == u'&')
      out += u"&amp;";
    else if (c == u'"')
      out += u"&quot;";
    else
      out += c;
  }
  return out;
}

// %XX escapes and "+" as blanks, decoded as UTF-8.
std::u16string Unescaped(const std::u16string &text) {
  // Bytes are gathered first and decoded together at the end, because one character may take
  // several escapes: %C3%A9 is two bytes but the single character U+00E9.
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    auto hex = [](char16_t h) -> int {
      if (h >= u'0' && h <= u'9') return h - u'0';
      if (h >= u'a' && h <= u'f') return h - u'a' + 10;
      if (h >= u'A' && h <= u'F') return h - u'A' + 10;
      return -1;
    };
    // Both digits must exist and be hexadecimal; otherwise the percent sign is kept as it is, so
    // "100%" and "%4G" come through unchanged.
    if (c == u'%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else if (c == u'+') {
      bytes += ' ';
    } else {
      bytes += qv::Utf16ToUtf8(std::u16string(1, c));
    }
  }
  return qv::Utf8ToUtf16(bytes);
}

// The value of `name` in a query "a=1&b=2"; empty when absent.
std::u16string QueryValue(const std::u16string &query, const std::u16string &name) {
  size_t at = 0;
  // After the last part, at becomes size + 1 and ends the loop. Equality is still allowed, since
  // substr accepts it and yields an empty part.
  while (at <= query.size()) {
    size_t end = query.find(u'&', at);
    if (end == std::u16string::npos) end = query.size();
    const std::u16string part = query.substr(at, end - at);
    const size_t eq = part.find(u'=');
    // The first match wins, and names are compared undecoded and with case. In "n=A+B&t=1" the
    // name "n" gives "A B"; a part without an equals sign counts as a name with an empty value.
    if (part.substr(0, eq) == name)
      return eq == std::u16string::npos ? u"" : Unescaped(part.substr(eq + 1));
    at = end + 1;
  }
  return {};
}

bool IsWebAddress(const std::u16string &address) {
  const std::u16string lower = Lower(address.substr(0, 8));
  return lower.rfind(u"http://", 0) == 0 || lower.rfind(u"https://", 0) == 0;
}

std::string ReadFileBytes(const std::u16string &path, bool *ok) {
  std::ifstream in(qv::Utf16ToUtf8(path), std::ios::binary);
  *ok = static_cast<bool>(in);
  if (!*ok) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HtmlView : public Control {
 public:
  // The callback holds this, so the view must stay at one address for as long as doc may ask for
  // resources.
  explicit HtmlView(HWND h) : Control(h) {
    doc.SetResourceCallback(
        [this](const std::u16string &address, std::string *bytes, std::u16string *mime) {
          return Fetch(address, bytes, mime, nullptr);
        });
  }

  HtmlViewResources resources;
  qv::gdi::HtmlDocument doc;
  std::u16string address;
  std::u16string title;
  bool served = false;  // the page came from the resource callback
  // Activate adds to these queues and the HtmlViewTake functions empty them from the front, so
  // several clicks can wait and keep their order.
  std::deque<std::u16string> texts;
  std::deque<std::pair<std::u16string, std::u16string>> pairs;
  // The document point shown at the client's top left, in pixels. UpdateScrollBars brings it into
  // range, so changes should go through there.
  POINT scroll{0, 0};
  std::u16string pressedAnchor;

  double Scale() const { return GetDpiForWindow(hwnd) / 96.0; }
  // Sixteen pixels at 96 DPI, rounded to the nearest: 144 DPI gives a scale of 1.5 and a step of
  // 24.
  int LineStep() const { return static_cast<int>(16 * Scale() + 0.5); }

  // Bytes of an address without its fragment: the callback's under the prefix, else a file.
  bool Fetch(const std::u16string &full, std::string *bytes, std::u16string *mime,
             bool *fromCallback) {
    const std::u16string target = full.substr(0, full.find(u'#'));
    if (fromCallback) *fromCallback = false;
    // The prefix is tested before the web check, so it may itself be an http address. If the
    // callback fails there is no second try as a file.
    if (StartsWithNoCase(target, resources.prefix)) {
      if (!resources.fetch || !resources.fetch(target, bytes, mime)) return false;
      if (fromCallback) *fromCallback = true;
      return true;
    }
    if (IsWebAddress(target)) return false;
    std::u16string path = target;
    if (Lower(path.substr(0, 7)) == u"file://") path = Unescaped(path.substr(7));
    bool ok = false;
    *bytes = ReadFileBytes(path, &ok);
    // An empty type makes Navigate judge a file by its name.
    mime->clear();
    return ok;
  }

  static bool LooksLikeHtml(const std::u16string &mime, const std::u16string &address) {
    // A known type decides alone. Without one, a name with no dot anywhere also counts as HTML:
    // "/docs/readme" does, "/docs/readme.txt" does not and is shown as plain text.
    if (!mime.empty()) return Lower(mime) == u"text/html";
    const std::u16string lower = Lower(address.substr(0, address.find(u'#')));
    return lower.ends_with(u".html") || lower.ends_with(u".htm") ||
           lower.find(u'.') == std::u16string::npos;
  }
  static bool LooksLikeImage(const std::u16string &mime, const std::u16string &address) {
    if (!mime.empty()) return Lower(mime).rfind(u"image/", 0) == 0;
    const std::u16string lower = Lower(address);
    for (const char16_t *ext : {u".png", u".gif", u".jpg", u".jpeg", u".bmp"})
      if (lower.ends_with(ext)) return true;
    return false;
  }

  void Navigate(const std::u16string &given) {
    std::u16string target = given;
    // Only a relative address is resolved against the current page. One with a colon or a leading
    // slash, or the first one opened, is taken as given.
    if (!address.empty() && !given.empty() && given.find(u':') == std::u16string::npos &&
        given[0] != u'/')
      target = doc.Resolve(given);
    // A web address outside the prefix goes to the system's handler and returns early, leaving the
    // current page, its address and its served state untouched.
    if (!StartsWithNoCase(target, resources.prefix) && IsWebAddress(target)) {
      ShellExecuteW(hwnd, u"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      return;
    }
    std::string bytes;
    std::u16string mime;
    bool fromCallback = false;
    // Set before the fetch, so after a failure HtmlViewAddress reports the address that could not
    // be shown.
    address = target;
    if (!Fetch(target, &bytes, &mime, &fromCallback)) {
      served = false;
      doc.SetHtml(
          u"<html><head><title>Page not found</title></head><body><h3>The page cannot be "
          u"shown</h3><p>" +
              Escaped(target) + u"</p></body></html>",
          target);
    } else {
      // Must be renewed with every page, since Activate relies on it to decide whether qvpage:
      // links may act.
      served = fromCallback;
      // An image is shown through a small page that refers to it by address; the bytes fetched
      // here are not passed on.
      if (LooksLikeImage(mime, target))
        doc.SetHtml(u"<html><body><img src=\"" + Escaped(target) + u"\"></body></html>", target);
      else if (LooksLikeHtml(mime, target))
        doc.SetHtml(qv::Utf8ToUtf16(bytes), target);
      else
        doc.SetPlainText(qv::Utf8ToUtf16(bytes), target);
    }
    // Reset before Relayout, which publishes the position to the scroll bars; otherwise the new
    // page would open at the old page's offset.
    scroll = {0, 0};
    Relayout();
    InvalidateRect(hwnd, nullptr, FALSE);
    title = doc.Title();
    // The title is stored first because the message is sent synchronously, and the parent may read
    // it back while handling it.
    if (!title.empty()) SendCode(kHtmlTitleKnown, reinterpret_cast<LPARAM>(hwnd));
  }

  void SendCode(WORD code, LPARAM l) {
    HWND to = parent();
    if (!to) return;
    SendMessageW(to, WM_COMMAND, MAKEWPARAM(id(), code), l);
  }

  void Relayout() {
    doc.SetScale(Scale());
    const RECT c = Client();
    // The client area can have no width, so the layout is given at least one pixel.
    doc.Layout(std::max<LONG>(1, c.right));
    UpdateScrollBars();
  }

  void UpdateScrollBars() {
    const RECT c = Client();
    const SIZE size = doc.ContentSize();
    // The one place that limits the position. With content 1000 high and a client of 300, y ends
    // at 700; the bar gets nMax 999 and page 300, whose last thumb position is also 999 - 300 + 1
    // = 700.
    scroll.x = std::clamp<LONG>(scroll.x, 0, std::max<LONG>(0, size.cx - c.right));
    scroll.y = std::clamp<LONG>(scroll.y, 0, std::max<LONG>(0, size.cy - c.bottom));
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    si.nMax = std::max<LONG>(0, size.cy - 1);
    si.nPage = static_cast<UINT>(std::max<LONG>(0, c.bottom));
    si.nPos = scroll.y;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    si.nMax = std::max<LONG>(0, size.cx - 1);
    si.nPage = static_cast<UINT>(std::max<LONG>(0, c.right));
    si.nPos = scroll.x;
    SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
  }

  // Callers may pass values out of range. The comparison comes after the clamp, so scrolling on at
  // either end causes no repaint.
  void ScrollTo(LONG x, LONG y) {
    const POINT before = scroll;
    scroll = {x, y};
    UpdateScrollBars();
    if (scroll.x != before.x || scroll.y != before.y) InvalidateRect(hwnd, nullptr, FALSE);
  }

  void OnScroll(int bar, WPARAM w) {
    const RECT c = Client();
    LONG &pos = bar == SB_VERT ? scroll.y : scroll.x;
    const LONG page = bar == SB_VERT ? c.bottom : c.right;
    LONG target = pos;
    switch (LOWORD(w)) {
      case SB_LINEUP:
        target -= LineStep();
        break;
      case SB_LINEDOWN:
        target += LineStep();
        break;
      case SB_PAGEUP:
        target -= page;
        break;
      case SB_PAGEDOWN:
        target += page;
        break;
      case SB_TOP:
        target = 0;
        break;
      case SB_BOTTOM:
        target = 0x3FFFFFFF;
        break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        // The position packed into the message has only 16 bits, so the full one is read from the
        // bar; otherwise dragging would go wrong on pages taller than 65535 pixels.
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(hwnd, bar, &si);
        target = si.nTrackPos;
        break;
      }
      default:
        return;
    }
    if (bar == SB_VERT)
      ScrollTo(scroll.x, target);
    else
      ScrollTo(target, scroll.y);
  }

  std::u16string AnchorAt(LPARAM l) const {
    // Mouse positions are relative to the client area and the document wants its own: with
    // scroll.y 500, a click at y 20 looks up y 520.
    return doc.AnchorAt(GET_X_LPARAM(l) + scroll.x, GET_Y_LPARAM(l) + scroll.y);
  }

  void Activate(const std::u16string &href) {
    if (Lower(href.substr(0, 7)) == u"qvpage:") {
      if (!served) return;  // only pages served under the prefix act on the document
      const std::u16string rest = href.substr(7);
      const size_t q = rest.find(u'?');
      // The verb ignores case. "qvpage:pair?n=Size&t=A%2BB" gives the verb "pair" and queues
      // "Size" with "A+B".
      const std::u16string verb = Lower(rest.substr(0, q));
      const std::u16string query = q == std::u16string::npos ? u"" : rest.substr(q + 1);
      if (verb == u"text") {
        // Queued before the parent is told, since it may take the text while still handling the
        // message.
        texts.push_back(QueryValue(query, u"t"));
        SendCode(kHtmlTextsQueued, reinterpret_cast<LPARAM>(hwnd));
      } else if (verb == u"pair") {
        pairs.emplace_back(QueryValue(query, u"n"), QueryValue(query, u"t"));
        SendCode(kHtmlTextsQueued, reinterpret_cast<LPARAM>(hwnd));
      } else if (verb == u"close-document") {
        SendCode(kHtmlCloseDocument, reinterpret_cast<LPARAM>(hwnd));
      } else if (verb == u"close") {
        SendCode(kHtmlClose, reinterpret_cast<LPARAM>(parent()));
      }
      // An unknown verb also ends here, so a qvpage: address is never navigated to.
      return;
    }
    if (!href.empty() && href[0] == u'#') return;  // within the page
    Navigate(doc.Resolve(href));
  }

  void Paint(HDC dc) {
    RECT clip{};
    // If the clip box cannot be had, the whole client area is drawn.
    if (GetClipBox(dc, &clip) == 0 /* ERROR */) clip = Client();
    const RECT c = Client();
    clip.left = std::max<LONG>(clip.left, 0);
    clip.top = std::max<LONG>(clip.top, 0);
    clip.right = std::min<LONG>(clip.right, c.right);
    clip.bottom = std::min<LONG>(clip.bottom, c.bottom);
    if (clip.right <= clip.left || clip.bottom <= clip.top) return;
    // The same area in document coordinates: with scroll.y 500, clip rows 0 to 100 become page
    // rows 500 to 600, drawn with the origin at -500.
    const RECT page{clip.left + scroll.x, clip.top + scroll.y, clip.right + scroll.x,
                    clip.bottom + scroll.y};
    doc.Draw(dc, -scroll.x, -scroll.y, page);
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_CREATE: {
        const auto *cs = reinterpret_cast<const CREATESTRUCTW *>(l);
        Relayout();
        // The window name serves as the first address; without one the view waits for
        // HtmlViewNavigate.
        if (cs->lpszName && *cs->lpszName) Navigate(cs->lpszName);
        return 0;
      }
      case WM_SIZE:
      case WM_DPICHANGED:
        Relayout();
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
      case WM_VSCROLL:
        OnScroll(SB_VERT, w);
        return 0;
      case WM_HSCROLL:
        OnScroll(SB_HORZ, w);
        return 0;
      case WM_MOUSEWHEEL: {
        const int delta = static_cast<short>(HIWORD(w));
        // Multiplying before dividing keeps the small steps of fine wheels: at 96 DPI a delta of
        // 120 moves 48 pixels and a delta of 30 moves 12. A positive delta scrolls up.
        ScrollTo(scroll.x, scroll.y - delta * 3 * LineStep() / WHEEL_DELTA);
        return 0;
      }
      case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move between controls instead of
        // passing them here.
        return DLGC_WANTARROWS;
      case WM_KEYDOWN: {
        const RECT c = Client();
        switch (w) {
          case VK_UP:
            ScrollTo(scroll.x, scroll.y - LineStep());
            return 0;
          case VK_DOWN:
            ScrollTo(scroll.x, scroll.y + LineStep());
            return 0;
          case VK_LEFT:
            ScrollTo(scroll.x - LineStep(), scroll.y);
            return 0;
          case VK_RIGHT:
            ScrollTo(scroll.x + LineStep(), scroll.y);
            return 0;
          case VK_PRIOR:
            ScrollTo(scroll.x, scroll.y - c.bottom);
            return 0;
          case VK_NEXT:
          case VK_SPACE:
            ScrollTo(scroll.x, scroll.y + c.bottom);
            return 0;
          case VK_HOME:
            ScrollTo(0, 0);
            return 0;
          case VK_END:
            ScrollTo(scroll.x, 0x3FFFFFFF);
            return 0;
          default:
            break;
        }
        break;
      }
      case WM_SETCURSOR:
        // Scroll bars and borders are left to the default handling. The message carries no
        // position, so the pointer is read in screen coordinates and converted.
        if (reinterpret_cast<HWND>(w) == hwnd && LOWORD(l) == HTCLIENT) {
          POINT p{};
          GetCursorPos(&p);
          ScreenToClient(hwnd, &p);
          const bool overLink = !doc.AnchorAt(p.x + scroll.x, p.y + scroll.y).empty();
          SetCursor(LoadCursorW(nullptr, overLink ? IDC_HAND : IDC_ARROW));
          return TRUE;
        }
        break;
      case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        pressedAnchor = AnchorAt(l);
        return 0;
      case WM_LBUTTONUP: {
        const std::u16string anchor = AnchorAt(l);
        // A link acts only if press and release hit the same address, so sliding off it cancels
        // the click.
        const bool same = !anchor.empty() && anchor == pressedAnchor;
        pressedAnchor.clear();
        if (same) Activate(anchor);
        return 0;
      }
      default:
        break;
    }
    return Control::Handle(msg, w, l);
  }
};

HtmlView *ViewOf(HWND view) { return Get<HtmlView>(view); }

}  // namespace

void RegisterHtmlView() {
  RegisterControlClass(WC_QVHTMLVIEW, &ControlProc<HtmlView>, 0, IDC_ARROW);
}

// Replacing the resources does not reload the page, so set them before navigating to an address
// under the prefix.
void HtmlViewSetResources(HWND view, HtmlViewResources resources) {
  if (HtmlView *self = ViewOf(view)) self->resources = std::move(resources);
}

void HtmlViewNavigate(HWND view, const std::u16string &address) {
  if (HtmlView *self = ViewOf(view)) self->Navigate(address);
}

std::u16string HtmlViewTitle(HWND view) {
  HtmlView *self = ViewOf(view);
  return self ? self->title : std::u16string();
}

std::u16string HtmlViewAddress(HWND view) {
  HtmlView *self = ViewOf(view);
  return self ? self->address : std::u16string();
}

// A false result leaves the outputs untouched. The more flag is optional and tells the caller
// whether to call again.
bool HtmlViewTakeText(HWND view, std::u16string *text, bool *more) {
  HtmlView *self = ViewOf(view);
  if (!self || self->texts.empty()) return false;
  *text = std::move(self->texts.front());
  self->texts.pop_front();
  if (more) *more = !self->texts.empty();
  return true;
}

// Pairs have their own queue but are announced with the same code as texts, so a receiver has to
// try both functions.
bool HtmlViewTakePair(HWND view, std::u16string *name, std::u16string *text, bool *more) {
  HtmlView *self = ViewOf(view);
  if (!self || self->pairs.empty()) return false;
  *name = std::move(self->pairs.front().first);
  *text = std::move(self->pairs.front().second);
  self->pairs.pop_front();
  if (more) *more = !self->pairs.empty();
  return true;
}

POINT HtmlViewScroll(HWND view) {
  HtmlView *self = ViewOf(view);
  return self ? self->scroll : POINT{0, 0};
}

}  // namespace qv::controls
