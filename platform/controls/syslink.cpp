// "SysLink": text with <a> links that notify the parent with NM_CLICK.
#include <algorithm>

#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

struct Run {
  std::u16string text;
  int link = -1;  // index into links, or -1 for plain text
};
struct Link {
  std::u16string id, url;
  RECT rect{};
  UINT state = LIS_ENABLED;
};

class SysLink : public Control {
 public:
  using Control::Control;
  std::vector<Run> runs;
  std::vector<Link> links;
  int focusLink = 0;
  bool focused = false;

  static std::u16string Attr(const std::u16string &tag, const std::u16string &name) {
    size_t p = tag.find(name + u"=");
    if (p == std::u16string::npos) return {};
    p += name.size() + 1;
    if (p < tag.size() && (tag[p] == u'"' || tag[p] == u'\'')) {
      char16_t q = tag[p];
      size_t e = tag.find(q, p + 1);
      return tag.substr(p + 1, e == std::u16string::npos ? std::u16string::npos : e - p - 1);
    }
    size_t e = tag.find_first_of(u" >", p);
    return tag.substr(p, e == std::u16string::npos ? std::u16string::npos : e - p);
  }

  // Markup: plain text with <a href="..." id="...">text</a> links.
  void Parse(const std::u16string &s) {
    runs.clear();
    links.clear();
    size_t i = 0;
    std::u16string plain;
    while (i < s.size()) {
      if (s[i] == u'<' && i + 1 < s.size() && (s[i + 1] == u'a' || s[i + 1] == u'A') &&
          i + 2 < s.size() && (s[i + 2] == u' ' || s[i + 2] == u'>')) {
        size_t close = s.find(u'>', i);
        size_t end = close == std::u16string::npos ? std::u16string::npos : s.find(u"</", close);
        if (close != std::u16string::npos && end != std::u16string::npos) {
          if (!plain.empty()) runs.push_back({plain, -1}), plain.clear();
          std::u16string tag = s.substr(i, close - i);
          Link lk;
          lk.url = Attr(tag, u"href");
          lk.id = Attr(tag, u"id");
          links.push_back(lk);
          runs.push_back(
              {s.substr(close + 1, end - close - 1), static_cast<int>(links.size()) - 1});
          size_t after = s.find(u'>', end);
          i = after == std::u16string::npos ? s.size() : after + 1;
          continue;
        }
      }
      plain += s[i++];
    }
    if (!plain.empty()) runs.push_back({plain, -1});
  }

  void Paint(HDC dc) {
    RECT c = Client();
    HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC, kBtnFace);
    FillRect(dc, &c, bg);
    LOGFONTW lf{};
    GetObjectW(Font(), sizeof lf, &lf);
    lf.lfUnderline = 1;
    HFONT under = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    int x = 0, y = 0, h = LineHeight(dc);
    for (auto &r : runs) {
      bool link = r.link >= 0;
      SelectObject(dc, link ? static_cast<HGDIOBJ>(under) : static_cast<HGDIOBJ>(Font()));
      SetTextColor(dc, link ? RGB(0, 0x66, 0xCC) : Sys(kBtnText));
      // Word by word: a word that does not fit starts a line, and so does a line feed. A
      // link's rectangle bounds all its words.
      RECT bounds{};
      const std::u16string &t = r.text;
      size_t i = 0;
      while (i < t.size()) {
        if (t[i] == u'\n' || t[i] == u'\r') {
          if (t[i] == u'\n') x = 0, y += h;
          ++i;
          continue;
        }
        size_t word = i;
        while (word < t.size() && t[word] != u' ' && t[word] != u'\n' && t[word] != u'\r') ++word;
        size_t end = word;
        while (end < t.size() && t[end] == u' ') ++end;
        if (x > 0 && x + TextWidth(dc, t, i, word - i) > c.right) {
          x = 0;
          y += h;
        }
        const int w = TextWidth(dc, t, i, end - i);
        TextOutW(dc, x, y, t.c_str() + i, static_cast<int>(end - i));
        const RECT piece{x, y, x + w, y + h};
        if (IsRectEmpty(&bounds))
          bounds = piece;
        else
          UnionRect(&bounds, &bounds, &piece);
        x += w;
        i = end;
      }
      if (link) {
        links[static_cast<size_t>(r.link)].rect = bounds;
        if (focused && r.link == focusLink) DrawFocus(dc, bounds);
      }
    }
    SelectObject(dc, old);
    DeleteObject(under);
  }

  void Layout() {
    HDC dc = GetDC(hwnd);
    Paint(dc);  // computes the link rectangles
    ReleaseDC(hwnd, dc);
    Invalidate();
  }

  int Hit(POINT p) {
    for (size_t i = 0; i < links.size(); ++i)
      if (PtInRect(&links[i].rect, p)) return static_cast<int>(i);
    return -1;
  }

  void Click(int i) {
    if (i < 0 || i >= static_cast<int>(links.size())) return;
    NMLINK nm{};
    nm.item.mask = LIF_ITEMINDEX | LIF_ITEMID | LIF_URL | LIF_STATE;
    nm.item.iLink = i;
    nm.item.state = links[static_cast<size_t>(i)].state;
    const auto &id = links[static_cast<size_t>(i)].id;
    const auto &url = links[static_cast<size_t>(i)].url;
    std::copy_n(id.data(), std::min<size_t>(id.size(), MAX_LINKID_TEXT - 1), nm.item.szID);
    std::copy_n(url.data(), std::min<size_t>(url.size(), L_MAX_URL_LENGTH - 1), nm.item.szUrl);
    links[static_cast<size_t>(i)].state |= LIS_VISITED;
    // The parent opens the address (through the shell) in its NM_CLICK handler.
    Notify(hwnd, &nm.hdr, NM_CLICK);
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_NCCREATE: {
        auto *cs = reinterpret_cast<CREATESTRUCTW *>(l);
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) Parse(cs->lpszName);
        break;
      }
      case WM_CREATE:
      case WM_SIZE:
        Layout();
        return 0;
      case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(hwnd, msg, w, l);
        Parse(l ? reinterpret_cast<LPCWSTR>(l) : u"");
        Layout();
        return r;
      }
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        Layout();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_GETDLGCODE:
        return DLGC_WANTCHARS;
      case LM_GETITEM:
      case LM_SETITEM: {
        auto *it = reinterpret_cast<LITEM *>(l);
        if (!it || !(it->mask & LIF_ITEMINDEX) || it->iLink < 0 ||
            it->iLink >= static_cast<int>(links.size()))
          return FALSE;
        Link &lk = links[static_cast<size_t>(it->iLink)];
        if (msg == LM_SETITEM) {
          if (it->mask & LIF_STATE)
            lk.state = (lk.state & ~it->stateMask) | (it->state & it->stateMask);
          if (it->mask & LIF_URL) lk.url = it->szUrl;
          if (it->mask & LIF_ITEMID) lk.id = it->szID;
          Invalidate();
        } else {
          if (it->mask & LIF_STATE) it->state = lk.state & it->stateMask;
          if (it->mask & LIF_URL) {
            size_t n = std::min<size_t>(lk.url.size(), L_MAX_URL_LENGTH - 1);
            std::copy_n(lk.url.data(), n, it->szUrl);
            it->szUrl[n] = 0;
          }
          if (it->mask & LIF_ITEMID) {
            size_t n = std::min<size_t>(lk.id.size(), MAX_LINKID_TEXT - 1);
            std::copy_n(lk.id.data(), n, it->szID);
            it->szID[n] = 0;
          }
        }
        return TRUE;
      }
      case LM_GETIDEALHEIGHT: {
        HDC dc = GetDC(hwnd);
        SelectObject(dc, Font());
        int h = LineHeight(dc);
        ReleaseDC(hwnd, dc);
        return h;
      }
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        focused = msg == WM_SETFOCUS;
        Invalidate();
        return 0;
      case WM_LBUTTONDOWN:
        if (Hit(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}) >= 0) SetFocus(hwnd);
        return 0;
      case WM_LBUTTONUP: {
        int i = Hit(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        if (i >= 0) {
          focusLink = i;
          Click(i);
        }
        return 0;
      }
      case WM_SETCURSOR: {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        if (Hit(p) >= 0) {
          SetCursor(LoadCursorW(nullptr, IDC_HAND));
          return TRUE;
        }
        break;
      }
      case WM_KEYDOWN:
        if (w == VK_RETURN || w == VK_SPACE) Click(focusLink);
        if (w == VK_TAB && !links.empty())
          focusLink = (focusLink + 1) % static_cast<int>(links.size()), Invalidate();
        return 0;
      case WM_NCHITTEST: {
        // Only the links take the mouse; text between them lets it through.
        LRESULT r = DefWindowProcW(hwnd, msg, w, l);
        return r;
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
    }
    return Control::Handle(msg, w, l);
  }
};

}  // namespace

void RegisterSysLink() {
  RegisterControlClass(WC_LINK, &ControlProc<SysLink>, CS_DBLCLKS, IDC_ARROW);
}

}  // namespace qv::controls
