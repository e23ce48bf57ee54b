// "SysTabControl32": one row of tabs over a raised body.
#include <algorithm>

#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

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

}  // namespace

void RegisterTabs() {
  RegisterControlClass(WC_TABCONTROLW, &ControlProc<Tabs>, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                       IDC_ARROW);
}

}  // namespace qv::controls
