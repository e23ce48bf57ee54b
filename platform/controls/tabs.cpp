// "SysTabControl32", "ToolbarWindow32" and "SysLink"; the common-controls entry points.
#include <algorithm>

#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

// ---- Tab control ---------------------------------------------------------------------------

struct TabItem {
  std::u16string text;
  int image = -1;
  LPARAM lParam = 0;
  DWORD state = 0;
};

class Tabs : public Control {
 public:
  using Control::Control;
  std::vector<TabItem> items;
  int cur = -1;
  int focusIdx = 0;
  HIMAGELIST images = nullptr;
  SIZE fixed{0, 0};
  bool focused = false;

  int TabHeight() {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    int h = LineHeight(dc) + 8;
    ReleaseDC(hwnd, dc);
    return fixed.cy ? fixed.cy : h;
  }

  RECT ItemRect(int i) {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    int x = 2;
    RECT r{};
    for (int k = 0; k <= i && k < static_cast<int>(items.size()); ++k) {
      int w = fixed.cx && (style() & TCS_FIXEDWIDTH)
                  ? fixed.cx
                  : TextWidth(dc, items[static_cast<size_t>(k)].text) + 12;
      if (images && items[static_cast<size_t>(k)].image >= 0) {
        int cx, cy;
        ImageList_GetIconSize(images, &cx, &cy);
        w += cx + 3;
      }
      r = RECT{x, 2, x + w, 2 + TabHeight()};
      x += w;
    }
    ReleaseDC(hwnd, dc);
    if (i == cur) InflateRect(&r, 2, 2), r.bottom -= 1;
    return r;
  }

  int Hit(POINT p) {
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      RECT r = ItemRect(i);
      if (PtInRect(&r, p)) return i;
    }
    return -1;
  }

  void Select(int i, bool notify) {
    if (i == cur || i < 0 || i >= static_cast<int>(items.size())) return;
    if (notify && NotifyCode(hwnd, TCN_SELCHANGING)) return;
    cur = i;
    focusIdx = i;
    Invalidate();
    if (notify) NotifyCode(hwnd, TCN_SELCHANGE);
  }

  void Paint(HDC dc) {
    RECT c = Client();
    HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC, kBtnFace);
    FillRect(dc, &c, bg);
    HGDIOBJ old = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Sys(kBtnText));
    RECT body{c.left, 2 + TabHeight(), c.right, c.bottom};
    DrawEdge(dc, &body, EDGE_RAISED, BF_RECT | BF_SOFT);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      RECT r = ItemRect(i);
      RECT edge = r;
      if (i == cur) edge.bottom += 2;
      FillRect(dc, &edge, SysBrush(kBtnFace));
      DrawEdge(dc, &edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
      RECT tr = r;
      if (images && items[static_cast<size_t>(i)].image >= 0) {
        int cx, cy;
        ImageList_GetIconSize(images, &cx, &cy);
        ImageList_Draw(images, items[static_cast<size_t>(i)].image, dc, tr.left + 6,
                       (tr.top + tr.bottom - cy) / 2, ILD_NORMAL);
        tr.left += cx + 3;
      }
      const auto &t = items[static_cast<size_t>(i)].text;
      DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr,
                DT_SINGLELINE | DT_VCENTER | DT_CENTER);
      if (focused && i == focusIdx) {
        RECT f = r;
        InflateRect(&f, -3, -3);
        DrawFocus(dc, f);
      }
    }
    SelectObject(dc, old);
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case TCM_INSERTITEMW: {
        auto *it = reinterpret_cast<const TCITEMW *>(l);
        if (!it) return -1;
        TabItem t;
        if ((it->mask & TCIF_TEXT) && it->pszText) t.text = it->pszText;
        if (it->mask & TCIF_IMAGE) t.image = it->iImage;
        if (it->mask & TCIF_PARAM) t.lParam = it->lParam;
        int at = std::clamp(static_cast<int>(w), 0, static_cast<int>(items.size()));
        items.insert(items.begin() + at, t);
        if (cur < 0)
          cur = 0;
        else if (at <= cur)
          ++cur;
        Invalidate();
        return at;
      }
      case TCM_SETITEMW:
      case TCM_GETITEMW: {
        auto *it = reinterpret_cast<TCITEMW *>(l);
        if (!it || w >= items.size()) return FALSE;
        TabItem &t = items[w];
        if (msg == TCM_SETITEMW) {
          if ((it->mask & TCIF_TEXT) && it->pszText) t.text = it->pszText;
          if (it->mask & TCIF_IMAGE) t.image = it->iImage;
          if (it->mask & TCIF_PARAM) t.lParam = it->lParam;
          if (it->mask & TCIF_STATE)
            t.state = (t.state & ~it->dwStateMask) | (it->dwState & it->dwStateMask);
          Invalidate();
        } else {
          if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0) {
            size_t n = std::min(t.text.size(), static_cast<size_t>(it->cchTextMax) - 1);
            std::copy_n(t.text.data(), n, it->pszText);
            it->pszText[n] = 0;
          }
          if (it->mask & TCIF_IMAGE) it->iImage = t.image;
          if (it->mask & TCIF_PARAM) it->lParam = t.lParam;
          if (it->mask & TCIF_STATE) it->dwState = t.state & it->dwStateMask;
        }
        return TRUE;
      }
      case TCM_DELETEITEM:
        if (w >= items.size()) return FALSE;
        items.erase(items.begin() + static_cast<long>(w));
        if (cur >= static_cast<int>(items.size()) || static_cast<int>(w) == cur)
          cur = items.empty() ? -1 : std::min(cur, static_cast<int>(items.size()) - 1);
        else if (static_cast<int>(w) < cur)
          --cur;
        Invalidate();
        return TRUE;
      case TCM_DELETEALLITEMS:
        items.clear();
        cur = -1;
        Invalidate();
        return TRUE;
      case TCM_GETITEMCOUNT:
        return static_cast<LRESULT>(items.size());
      case TCM_GETCURSEL:
        return cur;
      case TCM_SETCURSEL: {
        int old = cur;
        if (w >= items.size()) return -1;
        cur = static_cast<int>(w);
        focusIdx = cur;
        Invalidate();
        return old;
      }
      case TCM_GETCURFOCUS:
        return focusIdx;
      case TCM_SETCURFOCUS:
        Select(static_cast<int>(w), true);
        return 0;
      case TCM_GETITEMRECT:
        if (w >= items.size() || !l) return FALSE;
        *reinterpret_cast<RECT *>(l) = ItemRect(static_cast<int>(w));
        return TRUE;
      case TCM_HITTEST: {
        auto *ht = reinterpret_cast<TCHITTESTINFO *>(l);
        if (!ht) return -1;
        int i = Hit(ht->pt);
        ht->flags = i < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
        return i;
      }
      case TCM_ADJUSTRECT: {
        auto *r = reinterpret_cast<RECT *>(l);
        if (!r) return 0;
        int h = TabHeight() + 2;
        if (w) {
          r->top -= h + 2;
          InflateRect(r, 2, 2);
        } else {
          r->top += h + 2;
          InflateRect(r, -2, -2);
        }
        return 0;
      }
      case TCM_SETITEMSIZE: {
        LRESULT old = MAKELRESULT(fixed.cx, fixed.cy);
        fixed = SIZE{LOWORD(l), HIWORD(l)};
        Invalidate();
        return old;
      }
      case TCM_GETROWCOUNT:
        return 1;
      case TCM_SETIMAGELIST: {
        HIMAGELIST old = images;
        images = reinterpret_cast<HIMAGELIST>(l);
        Invalidate();
        return reinterpret_cast<LRESULT>(old);
      }
      case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(images);
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        if (l) Invalidate();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        focused = msg == WM_SETFOCUS;
        Invalidate();
        return 0;
      case WM_LBUTTONDOWN: {
        int i = Hit(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        if (!(style() & TCS_FOCUSNEVER)) SetFocus(hwnd);
        NotifyCode(hwnd, NM_CLICK);
        if (i >= 0) Select(i, true);
        return 0;
      }
      case WM_KEYDOWN: {
        struct {
          NMHDR hdr;
          WORD wVKey;
          UINT flags;
        } kd{};
        kd.wVKey = static_cast<WORD>(w);
        Notify(hwnd, &kd.hdr, TCN_KEYDOWN);
        if (w == VK_LEFT) Select(cur - 1, true);
        if (w == VK_RIGHT) Select(cur + 1, true);
        return 0;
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

// ---- Toolbar -------------------------------------------------------------------------------

struct TbButton {
  int image = 0;
  int command = 0;
  BYTE state = TBSTATE_ENABLED;
  BYTE style = BTNS_BUTTON;
  DWORD_PTR data = 0;
  std::u16string text;
  int cx = 0;
};

class Toolbar : public Control {
 public:
  using Control::Control;
  std::vector<TbButton> buttons;
  int pressed = -1;

  RECT ButtonRect(int i) {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    int x = 0;
    RECT r{};
    int h = LineHeight(dc) + 10;
    for (int k = 0; k <= i; ++k) {
      const TbButton &b = buttons[static_cast<size_t>(k)];
      int w = (b.state & TBSTATE_HIDDEN) ? 0
              : (b.style & BTNS_SEP)     ? 8
              : b.cx                     ? b.cx
                                         : std::max(23, TextWidth(dc, b.text) + 14);
      r = RECT{x, 0, x + w, h};
      x += w;
    }
    ReleaseDC(hwnd, dc);
    return r;
  }

  int CommandIndex(int cmd) {
    for (size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i].command == cmd) return static_cast<int>(i);
    return -1;
  }

  int Hit(POINT p) {
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
      RECT r = ButtonRect(i);
      if (PtInRect(&r, p) && !(buttons[static_cast<size_t>(i)].style & BTNS_SEP)) return i;
    }
    return -1;
  }

  void Paint(HDC dc) {
    RECT c = Client();
    FillRect(dc, &c, SysBrush(kBtnFace));
    HGDIOBJ old = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
      const TbButton &b = buttons[static_cast<size_t>(i)];
      if (b.state & TBSTATE_HIDDEN) continue;
      RECT r = ButtonRect(i);
      if (b.style & BTNS_SEP) {
        RECT s{r.left + 3, r.top + 2, r.left + 5, r.bottom - 2};
        DrawEdge(dc, &s, EDGE_ETCHED, BF_LEFT);
        continue;
      }
      if ((b.state & (TBSTATE_CHECKED | TBSTATE_PRESSED)) || i == pressed)
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
      SetTextColor(dc, (b.state & TBSTATE_ENABLED) ? Sys(kBtnText) : Sys(kGrayText));
      DrawTextW(dc, b.text.c_str(), static_cast<int>(b.text.size()), &r,
                DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dc, old);
  }

  int Index(WPARAM w, DWORD mask) {
    return (mask & TBIF_BYINDEX) ? (w < buttons.size() ? static_cast<int>(w) : -1)
                                 : CommandIndex(static_cast<int>(w));
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case TB_BUTTONSTRUCTSIZE:
        return 0;
      case TB_ADDBUTTONSW:
      case TB_INSERTBUTTONW: {
        auto *tb = reinterpret_cast<const TBBUTTON *>(l);
        if (!tb) return FALSE;
        size_t n = msg == TB_ADDBUTTONSW ? static_cast<size_t>(w) : 1;
        size_t at = msg == TB_ADDBUTTONSW ? buttons.size() : std::min<size_t>(w, buttons.size());
        for (size_t k = 0; k < n; ++k) {
          TbButton b;
          b.image = tb[k].iBitmap;
          b.command = tb[k].idCommand;
          b.state = tb[k].fsState;
          b.style = tb[k].fsStyle;
          b.data = tb[k].dwData;
          if (tb[k].iString && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(tb[k].iString)))
            b.text = reinterpret_cast<LPCWSTR>(tb[k].iString);
          buttons.insert(buttons.begin() + static_cast<long>(at + k), b);
        }
        Invalidate();
        return TRUE;
      }
      case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(buttons.size());
      case TB_DELETEBUTTON:
        if (w >= buttons.size()) return FALSE;
        buttons.erase(buttons.begin() + static_cast<long>(w));
        Invalidate();
        return TRUE;
      case TB_GETBUTTON: {
        auto *tb = reinterpret_cast<TBBUTTON *>(l);
        if (!tb || w >= buttons.size()) return FALSE;
        const TbButton &b = buttons[w];
        *tb = TBBUTTON{b.image, b.command, b.state, b.style, {}, b.data, 0};
        return TRUE;
      }
      case TB_COMMANDTOINDEX:
        return CommandIndex(static_cast<int>(w));
      case TB_HIDEBUTTON:
      case TB_ENABLEBUTTON:
      case TB_CHECKBUTTON: {
        int i = CommandIndex(static_cast<int>(w));
        if (i < 0) return FALSE;
        BYTE bit = msg == TB_HIDEBUTTON     ? TBSTATE_HIDDEN
                   : msg == TB_ENABLEBUTTON ? TBSTATE_ENABLED
                                            : TBSTATE_CHECKED;
        BYTE &s = buttons[static_cast<size_t>(i)].state;
        s = LOWORD(l) ? (s | bit) : (s & ~bit);
        Invalidate();
        return TRUE;
      }
      case TB_ISBUTTONHIDDEN:
      case TB_ISBUTTONENABLED:
      case TB_ISBUTTONCHECKED: {
        int i = CommandIndex(static_cast<int>(w));
        if (i < 0) return FALSE;
        BYTE bit = msg == TB_ISBUTTONHIDDEN    ? TBSTATE_HIDDEN
                   : msg == TB_ISBUTTONENABLED ? TBSTATE_ENABLED
                                               : TBSTATE_CHECKED;
        return (buttons[static_cast<size_t>(i)].state & bit) != 0;
      }
      case TB_GETSTATE: {
        int i = CommandIndex(static_cast<int>(w));
        return i < 0 ? -1 : buttons[static_cast<size_t>(i)].state;
      }
      case TB_SETSTATE: {
        int i = CommandIndex(static_cast<int>(w));
        if (i < 0) return FALSE;
        buttons[static_cast<size_t>(i)].state = static_cast<BYTE>(LOWORD(l));
        Invalidate();
        return TRUE;
      }
      case TB_GETBUTTONINFOW:
      case TB_SETBUTTONINFOW: {
        auto *bi = reinterpret_cast<TBBUTTONINFOW *>(l);
        if (!bi || bi->cbSize < sizeof(TBBUTTONINFOW)) return -1;
        int i = Index(w, bi->dwMask);
        if (i < 0) return -1;
        TbButton &b = buttons[static_cast<size_t>(i)];
        if (msg == TB_GETBUTTONINFOW) {
          if (bi->dwMask & TBIF_COMMAND) bi->idCommand = b.command;
          if (bi->dwMask & TBIF_IMAGE) bi->iImage = b.image;
          if (bi->dwMask & TBIF_STATE) bi->fsState = b.state;
          if (bi->dwMask & TBIF_STYLE) bi->fsStyle = b.style;
          if (bi->dwMask & TBIF_LPARAM) bi->lParam = b.data;
          if (bi->dwMask & TBIF_SIZE)
            bi->cx = static_cast<WORD>(ButtonRect(i).right - ButtonRect(i).left);
          if ((bi->dwMask & TBIF_TEXT) && bi->pszText && bi->cchText > 0) {
            size_t n = std::min(b.text.size(), static_cast<size_t>(bi->cchText) - 1);
            std::copy_n(b.text.data(), n, bi->pszText);
            bi->pszText[n] = 0;
          }
          return i;
        }
        if (bi->dwMask & TBIF_COMMAND) b.command = bi->idCommand;
        if (bi->dwMask & TBIF_IMAGE) b.image = bi->iImage;
        if (bi->dwMask & TBIF_STATE) b.state = bi->fsState;
        if (bi->dwMask & TBIF_STYLE) b.style = bi->fsStyle;
        if (bi->dwMask & TBIF_LPARAM) b.data = bi->lParam;
        if (bi->dwMask & TBIF_SIZE) b.cx = bi->cx;
        if ((bi->dwMask & TBIF_TEXT) && bi->pszText) b.text = bi->pszText;
        Invalidate();
        return TRUE;
      }
      case TB_AUTOSIZE: {
        HWND p = parent();
        if (!p) return 0;
        RECT pc;
        GetClientRect(p, &pc);
        int h = buttons.empty() ? 26 : static_cast<int>(ButtonRect(0).bottom) + 2;
        SetWindowPos(hwnd, nullptr, 0, 0, pc.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        if (l) Invalidate();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_LBUTTONDOWN: {
        int i = Hit(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        if (i < 0 || !(buttons[static_cast<size_t>(i)].state & TBSTATE_ENABLED)) return 0;
        pressed = i;
        SetCapture(hwnd);
        Invalidate();
        return 0;
      }
      case WM_LBUTTONUP: {
        int i = pressed;
        pressed = -1;
        if (GetCapture() == hwnd) ReleaseCapture();
        Invalidate();
        if (i >= 0 && Hit(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}) == i) {
          TbButton &b = buttons[static_cast<size_t>(i)];
          if (b.style & BTNS_CHECK) b.state ^= TBSTATE_CHECKED;
          SendMessageW(parent(), WM_COMMAND, MAKEWPARAM(b.command, BN_CLICKED),
                       reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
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

// ---- SysLink -------------------------------------------------------------------------------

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
      int w = TextWidth(dc, r.text);
      if (x + w > c.right && x > 0) {
        x = 0;
        y += h;
      }
      TextOutW(dc, x, y, r.text.c_str(), static_cast<int>(r.text.size()));
      if (link) {
        links[static_cast<size_t>(r.link)].rect = RECT{x, y, x + w, y + h};
        if (focused && r.link == focusLink) DrawFocus(dc, links[static_cast<size_t>(r.link)].rect);
      }
      x += w;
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

void RegisterProgress();
void RegisterTooltip();
void RegisterListView();
void RegisterRichEdit();

void RegisterCommonClasses() {
  static bool done = [] {
    RegisterProgress();
    RegisterTooltip();
    RegisterListView();
    RegisterRichEdit();
    RegisterControlClass(WC_TABCONTROLW, &ControlProc<Tabs>, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                         IDC_ARROW);
    RegisterControlClass(TOOLBARCLASSNAMEW, &ControlProc<Toolbar>, CS_DBLCLKS, IDC_ARROW);
    RegisterControlClass(WC_LINK, &ControlProc<SysLink>, CS_DBLCLKS, IDC_ARROW);
    return true;
  }();
  (void)done;
}

}  // namespace qv::controls

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *icc) {
  if (icc && icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  qv::controls::RegisterCommonClasses();
  return TRUE;
}

void InitCommonControls() { qv::controls::RegisterCommonClasses(); }
