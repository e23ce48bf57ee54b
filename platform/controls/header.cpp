// "SysHeader32": column headings that are clicked, and resized by dragging their dividers.
#include <algorithm>

#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

// An insert whose mask leaves a field out keeps the default given here, because HDM_INSERTITEMW
// applies the caller's data to a fresh item.
struct HeaderItem {
  std::u16string text;
  int width = 100;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lParam = 0;
  int image = -1;
};

class Header : public Control {
 public:
  using Control::Control;
  std::vector<HeaderItem> items;
  // Item indexes, with -1 for none. A button press sets at most one of the two, and the release
  // decides by them whether to send an end of tracking or a click.
  int pressed = -1;
  int dragging = -1;
  // A drag measures from where it began, not from the previous move. Starting at x 200 with width
  // 100, the pointer at 230 gives 130, at 50 gives 0, and back at 210 gives 110, so clamped or
  // refused moves leave no drift.
  int dragStartX = 0, dragStartW = 0;

  // Comes from the font alone, not from the window's present size, so HDM_LAYOUT can ask for it
  // before the control is placed.
  int Height() {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    int h = LineHeight(dc) + 8;
    ReleaseDC(hwnd, dc);
    return h;
  }

  // The index must be valid; HDM_GETITEMRECT checks it first. With widths 100, 50 and 80, item 2
  // spans x 150 to 230.
  RECT ItemRect(int i) {
    int x = 0;
    for (int k = 0; k < i; ++k) x += items[static_cast<size_t>(k)].width;
    RECT c = Client();
    return RECT{x, 0, x + items[static_cast<size_t>(i)].width, c.bottom};
  }

  // A divider belongs to the item on its left and is tested before that item's body, so it also
  // takes the first pixels of the next item. With widths 100 and 50, x 97 to 103 is the divider of
  // item 0 and x 104 is the body of item 1. The y coordinate plays no part.
  int Hit(POINT p, UINT *flags) {
    int x = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      int right = x + items[i].width;
      if (std::abs(p.x - right) <= 3) {
        *flags = HHT_ONDIVIDER;
        return static_cast<int>(i);
      }
      if (p.x >= x && p.x < right) {
        *flags = HHT_ONHEADER;
        return static_cast<int>(i);
      }
      x = right;
    }
    *flags = HHT_NOWHERE;
    return -1;
  }

  // Returns the parent's answer. Callers take nonzero as a refusal for the begin-track, track and
  // item-changing codes and ignore it for the others.
  LRESULT NotifyItem(UINT code, int i, HDITEMW *item, int button = 0) {
    NMHEADERW nm{};
    nm.iItem = i;
    nm.iButton = button;
    nm.pitem = item;
    return Notify(hwnd, &nm.hdr, code);
  }

  void Fill(HDITEMW *out, const HeaderItem &it) {
    if (out->mask & HDI_WIDTH) out->cxy = it.width;
    if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
    if (out->mask & HDI_LPARAM) out->lParam = it.lParam;
    if (out->mask & HDI_IMAGE) out->iImage = it.image;
    // The copy is cut to leave room for the terminator: with cchTextMax 5, "Length" comes back as
    // "Leng".
    if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0) {
      size_t n = std::min(it.text.size(), static_cast<size_t>(out->cchTextMax) - 1);
      std::copy_n(it.text.data(), n, out->pszText);
      out->pszText[n] = 0;
    }
  }
  // Fields outside the mask keep their value, which lets one routine serve both insert and update.
  // A negative width becomes 0.
  void Apply(HeaderItem &it, const HDITEMW *in) {
    if (in->mask & HDI_WIDTH) it.width = std::max(0, in->cxy);
    if (in->mask & HDI_FORMAT) it.fmt = in->fmt;
    if (in->mask & HDI_LPARAM) it.lParam = in->lParam;
    if (in->mask & HDI_IMAGE) it.image = in->iImage;
    // LPSTR_TEXTCALLBACKW is a marker value rather than a pointer to characters, so it must be
    // excluded before the string is read; the old text then stays.
    if ((in->mask & HDI_TEXT) && in->pszText && in->pszText != LPSTR_TEXTCALLBACKW)
      it.text = in->pszText;
  }

  void Paint(HDC dc) {
    RECT c = Client();
    FillRect(dc, &c, SysBrush(kBtnFace));
    HGDIOBJ old = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Sys(kBtnText));
    int x = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      RECT r{x, 0, x + items[i].width, c.bottom};
      x = r.right;
      DrawPushFrame(dc, r, static_cast<int>(i) == pressed, false);
      RECT tr = r;
      InflateRect(&tr, -6, 0);
      // Moving the text one pixel right and down makes the pressed heading look pushed in.
      if (static_cast<int>(i) == pressed) OffsetRect(&tr, 1, 1);
      int j = items[i].fmt & HDF_JUSTIFYMASK;
      UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                 (j == HDF_RIGHT    ? DT_RIGHT
                  : j == HDF_CENTER ? DT_CENTER
                                    : DT_LEFT);
      DrawTextW(dc, items[i].text.c_str(), static_cast<int>(items[i].text.size()), &tr, fmt);
      if (items[i].fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
        bool up = (items[i].fmt & HDF_SORTUP) != 0;
        int cx = (r.left + r.right) / 2, cy = 3;
        // With cy at 3, the up arrow has its base at y 6 and its tip at y 2; the down arrow has
        // its base at y 3 and its tip at y 7. If both sort bits are set, up wins.
        POINT tri[3] = {
            {cx - 4, up ? cy + 3 : cy}, {cx + 4, up ? cy + 3 : cy}, {cx, up ? cy - 1 : cy + 4}};
        HBRUSH b = SysBrush(kBtnShadow);
        HGDIOBJ ob = SelectObject(dc, b);
        HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, tri, 3);
        SelectObject(dc, op);
        SelectObject(dc, ob);
      }
    }
    SelectObject(dc, old);
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case HDM_GETITEMCOUNT:
        return static_cast<LRESULT>(items.size());
      case HDM_INSERTITEMW: {
        auto *in = reinterpret_cast<const HDITEMW *>(l);
        if (!in) return -1;
        HeaderItem it;
        Apply(it, in);
        // An index past the end appends: with 3 items, 99 becomes 3. The caller gets back the
        // position really used.
        int at = std::clamp(static_cast<int>(w), 0, static_cast<int>(items.size()));
        items.insert(items.begin() + at, it);
        Invalidate();
        return at;
      }
      case HDM_DELETEITEM:
        // The index is unsigned, so a negative one arrives as a huge value and fails the same
        // test.
        if (w >= items.size()) return FALSE;
        items.erase(items.begin() + static_cast<long>(w));
        Invalidate();
        return TRUE;
      case HDM_GETITEMW:
        if (w >= items.size() || !l) return FALSE;
        Fill(reinterpret_cast<HDITEMW *>(l), items[w]);
        return TRUE;
      case HDM_SETITEMW: {
        if (w >= items.size() || !l) return FALSE;
        auto *in = reinterpret_cast<HDITEMW *>(l);
        // The parent is asked before anything changes; if it refuses, the item keeps its old
        // values and the caller gets FALSE.
        if (NotifyItem(HDN_ITEMCHANGINGW, static_cast<int>(w), in)) return FALSE;
        Apply(items[w], in);
        NotifyItem(HDN_ITEMCHANGEDW, static_cast<int>(w), in);
        Invalidate();
        return TRUE;
      }
      case HDM_GETITEMRECT:
        if (w >= items.size() || !l) return FALSE;
        *reinterpret_cast<RECT *>(l) = ItemRect(static_cast<int>(w));
        return TRUE;
      case HDM_LAYOUT: {
        auto *lay = reinterpret_cast<HDLAYOUT *>(l);
        if (!lay || !lay->prc || !lay->pwpos) return FALSE;
        // A hidden header still answers, with height 0, so the caller's rectangle keeps its full
        // height. Otherwise its top moves down: a height of 24 turns top 0 into 24.
        int h = (style() & HDS_HIDDEN) ? 0 : Height();
        *lay->pwpos = WINDOWPOS{
            hwnd, nullptr,     lay->prc->left, lay->prc->top, lay->prc->right - lay->prc->left,
            h,    SWP_NOZORDER};
        lay->prc->top += h;
        return TRUE;
      }
      case HDM_HITTEST: {
        auto *ht = reinterpret_cast<HDHITTESTINFO *>(l);
        if (!ht) return -1;
        ht->iItem = Hit(ht->pt, &ht->flags);
        return ht->iItem;
      }
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        if (l) Invalidate();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_LBUTTONDOWN: {
        UINT flags = 0;
        int i = Hit(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}, &flags);
        if (i < 0) return 0;
        // Capture keeps moves and the release coming here when the pointer leaves the window. It
        // is taken before the parent is asked, so a refusal has to give it back.
        SetCapture(hwnd);
        if (flags == HHT_ONDIVIDER) {
          HDITEMW it{};
          it.mask = HDI_WIDTH;
          it.cxy = items[static_cast<size_t>(i)].width;
          if (NotifyItem(HDN_BEGINTRACKW, i, &it)) {
            ReleaseCapture();
            return 0;
          }
          dragging = i;
          dragStartX = GET_X_LPARAM(l);
          dragStartW = items[static_cast<size_t>(i)].width;
        } else if (style() & HDS_BUTTONS) {
          pressed = i;
          Invalidate();
        }
        return 0;
      }
      case WM_MOUSEMOVE:
        if (dragging >= 0) {
          HDITEMW it{};
          it.mask = HDI_WIDTH;
          it.cxy = std::max(0, dragStartW + GET_X_LPARAM(l) - dragStartX);
          // The new width must pass both questions before it is stored. After a refusal the drag
          // goes on, and the next move asks again.
          if (!NotifyItem(HDN_TRACKW, dragging, &it)) {
            if (!NotifyItem(HDN_ITEMCHANGINGW, dragging, &it)) {
              items[static_cast<size_t>(dragging)].width = it.cxy;
              NotifyItem(HDN_ITEMCHANGEDW, dragging, &it);
              Invalidate();
            }
          }
        }
        return 0;
      case WM_LBUTTONUP: {
        if (GetCapture() == hwnd) ReleaseCapture();
        if (dragging >= 0) {
          HDITEMW it{};
          it.mask = HDI_WIDTH;
          // Reports the last width that was accepted, not one worked out from the release
          // position.
          it.cxy = items[static_cast<size_t>(dragging)].width;
          NotifyItem(HDN_ENDTRACKW, dragging, &it);
          dragging = -1;
        } else if (pressed >= 0) {
          int i = pressed;
          pressed = -1;
          Invalidate();
          UINT flags = 0;
          // A click needs the release to hit the item that was pressed. With widths 100 and 50,
          // pressing at x 120 and releasing at x 102 lands on the divider of item 0, so no click
          // is sent.
          if (Hit(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}, &flags) == i)
            NotifyItem(HDN_ITEMCLICKW, i, nullptr);
        }
        return 0;
      }
      case WM_LBUTTONDBLCLK: {
        UINT flags = 0;
        int i = Hit(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}, &flags);
        // A double click replaces the second button-down message, so away from a divider it is
        // handled as a press; otherwise every second fast click would be lost.
        if (i >= 0 && flags == HHT_ONDIVIDER)
          NotifyItem(HDN_DIVIDERDBLCLICKW, i, nullptr);
        else
          return Handle(WM_LBUTTONDOWN, w, l);
        return 0;
      }
      case WM_ERASEBKGND:
        // Paint fills the whole client area itself, so a separate erase would only add flicker.
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
    }
    return Control::Handle(msg, w, l);
  }
};

}  // namespace

void RegisterHeader() {
  // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and the divider double click
  // would never be reported.
  RegisterControlClass(WC_HEADERW, &ControlProc<Header>, CS_DBLCLKS, IDC_ARROW);
}

}  // namespace qv::controls
