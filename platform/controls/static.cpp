// "STATIC": text, icons, bitmaps, frames and rectangles.
#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

// The type bits of the window style decide what Paint draws. Images come from the resource named
// at creation or from STM_SETICON and STM_SETIMAGE; text is read from the window at each paint.
class Static : public Control {
 public:
  using Control::Control;
  HANDLE image = nullptr;
  // Says how to read image, so the two must change together: ImageSize, Paint and the STM_GET
  // messages all rely on it.
  WPARAM imageType = IMAGE_ICON;

  // The type is a number within the mask, not a set of flags, so it must be compared with ==.
  DWORD type() const { return style() & SS_TYPEMASK; }

  void SizeToImage() {
    // With either style the control keeps its own size and the image adapts to it.
    if (!image || (style() & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) return;
    SIZE s = ImageSize();
    // ImageSize yields 0 by 0 when the handle cannot be read; the window then keeps its size.
    if (s.cx > 0 && s.cy > 0)
      SetWindowPos(hwnd, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  SIZE ImageSize() const {
    SIZE s{0, 0};
    if (!image) return s;
    if (imageType == IMAGE_ICON) {
      ICONINFO ii{};
      if (GetIconInfo(static_cast<HICON>(image), &ii)) {
        BITMAP bm{};
        GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
        // A monochrome icon has no colour bitmap, and its mask holds two images stacked. A mask of
        // 32 by 64 therefore means an icon of 32 by 32.
        s = {bm.bmWidth, ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
        // GetIconInfo creates new bitmaps on each call, which the caller has to delete.
        if (ii.hbmColor) DeleteObject(ii.hbmColor);
        if (ii.hbmMask) DeleteObject(ii.hbmMask);
      }
    } else {
      BITMAP bm{};
      GetObjectW(image, sizeof bm, &bm);
      s = {bm.bmWidth, bm.bmHeight};
    }
    return s;
  }

  // Hands the previous image back instead of deleting it, leaving its release to the sender of the
  // message.
  HANDLE SetImage(WPARAM kind, HANDLE h) {
    HANDLE old = image;
    image = h;
    imageType = kind;
    if (type() == SS_ICON || type() == SS_BITMAP) SizeToImage();
    Invalidate();
    return old;
  }

  void Paint(HDC dc) {
    RECT r = Client();
    HGDIOBJ oldFont = SelectObject(dc, Font());
    DWORD t = type();
    DWORD s = style();
    if (s & SS_SUNKEN) {
      // BF_ADJUST shrinks r, so everything drawn afterwards stays inside the sunken edge.
      DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    }
    switch (t) {
      case SS_BLACKRECT:
        FillRect(dc, &r, SysBrush(kDkShadow));
        break;
      case SS_GRAYRECT:
        FillRect(dc, &r, SysBrush(kBtnShadow));
        break;
      case SS_WHITERECT:
        FillRect(dc, &r, SysBrush(kBtnHighlight));
        break;
      case SS_BLACKFRAME:
        FrameRect(dc, &r, SysBrush(kDkShadow));
        break;
      case SS_GRAYFRAME:
        FrameRect(dc, &r, SysBrush(kBtnShadow));
        break;
      case SS_WHITEFRAME:
        FrameRect(dc, &r, SysBrush(kBtnHighlight));
        break;
      case SS_ETCHEDHORZ: {
        // A shadow line with a highlight line directly below it looks like a groove; together they
        // take two pixels at the top.
        RECT shadow{r.left, r.top, r.right, r.top + 1},
            light{r.left, r.top + 1, r.right, r.top + 2};
        FillRect(dc, &shadow, SysBrush(kBtnShadow));
        FillRect(dc, &light, SysBrush(kBtnHighlight));
        break;
      }
      case SS_ETCHEDVERT: {
        RECT shadow{r.left, r.top, r.left + 1, r.bottom},
            light{r.left + 1, r.top, r.left + 2, r.bottom};
        FillRect(dc, &shadow, SysBrush(kBtnShadow));
        FillRect(dc, &light, SysBrush(kBtnHighlight));
        break;
      }
      case SS_ETCHEDFRAME:
        DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
        break;
      case SS_OWNERDRAW: {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(id());
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = r;
        // Sent, not posted, because the parent must draw while dc is still valid.
        SendMessageW(parent(), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        break;
      }
      case SS_ICON:
      case SS_BITMAP:
      case SS_ENHMETAFILE: {
        HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC, kBtnFace);
        // Filled before the test for an image, so that removing the image also clears it from the
        // screen.
        FillRect(dc, &r, bg);
        if (!image) break;
        SIZE sz = ImageSize();
        int x = r.left, y = r.top;
        if (s & SS_CENTERIMAGE) {
          // A control 100 wide with an image 32 wide starts it at 34. A larger image gets a start
          // left of the control and is cropped on both sides.
          x = (r.left + r.right - sz.cx) / 2;
          y = (r.top + r.bottom - sz.cy) / 2;
        }
        if (imageType == IMAGE_ICON) {
          // Icons are stretched to the control unless one of these styles asks for their real
          // size; bitmaps are always copied unscaled.
          bool real = (s & SS_REALSIZEIMAGE) || (s & SS_CENTERIMAGE);
          DrawIconEx(dc, x, y, static_cast<HICON>(image), real ? sz.cx : r.right - r.left,
                     real ? sz.cy : r.bottom - r.top, 0, nullptr, DI_NORMAL);
        } else {
          HDC mem = CreateCompatibleDC(dc);
          HGDIOBJ old = SelectObject(mem, image);
          BitBlt(dc, x, y, sz.cx, sz.cy, mem, 0, 0, SRCCOPY);
          // A bitmap can be selected into only one device context at a time, so it is taken out
          // before mem is deleted.
          SelectObject(mem, old);
          DeleteDC(mem);
        }
        break;
      }
      default: {
        HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC, kBtnFace);
        if (t != SS_SIMPLE || true) FillRect(dc, &r, bg);
        std::u16string text = TextOf(hwnd);
        UINT fmt = DT_EXPANDTABS;
        if (t == SS_CENTER)
          fmt |= DT_CENTER;
        else if (t == SS_RIGHT)
          fmt |= DT_RIGHT;
        // These two types never wrap. The others wrap at words unless SS_CENTERIMAGE asks for one
        // vertically centred line, as DT_VCENTER works only with DT_SINGLELINE.
        if (t == SS_SIMPLE || t == SS_LEFTNOWORDWRAP)
          fmt |= DT_SINGLELINE;
        else if (s & SS_CENTERIMAGE)
          fmt |= DT_SINGLELINE | DT_VCENTER;
        else
          fmt |= DT_WORDBREAK;
        if (s & SS_NOPREFIX) fmt |= DT_NOPREFIX;
        // The three ellipsis styles share two bits, and SS_WORDELLIPSIS is both of them together,
        // so the masked value is compared as a whole.
        DWORD ell = s & SS_WORDELLIPSIS;
        if (ell == SS_ENDELLIPSIS)
          fmt |= DT_END_ELLIPSIS | DT_SINGLELINE;
        else if (ell == SS_PATHELLIPSIS)
          fmt |= DT_PATH_ELLIPSIS | DT_SINGLELINE;
        else if (ell == SS_WORDELLIPSIS)
          fmt |= DT_WORD_ELLIPSIS | DT_SINGLELINE;
        if (s & SS_EDITCONTROL) fmt |= DT_EDITCONTROL;
        SetBkMode(dc, TRANSPARENT);
        // Comes after ControlColor, so that the grey replaces any text colour the parent chose
        // there.
        if (!IsWindowEnabled(hwnd)) SetTextColor(dc, Sys(kGrayText));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, fmt);
        break;
      }
    }
    SelectObject(dc, oldFont);
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_NCCREATE: {
        auto *cs = reinterpret_cast<CREATESTRUCTW *>(l);
        // Taken from the creation data that arrives with this message.
        DWORD t = static_cast<DWORD>(cs->style) & SS_TYPEMASK;
        if ((t == SS_ICON || t == SS_BITMAP) && cs->lpszName) {
          // The window text names the image resource: an ordinal or a name.
          LPCWSTR name = cs->lpszName;
          // Dialog templates can give an ordinal as 0xFFFF followed by the number, which is turned
          // into a normal resource id here.
          if (!IS_INTRESOURCE(name) && name[0] == 0xFFFF) name = MAKEINTATOM(name[1]);
          if (t == SS_ICON) {
            image = LoadIconW(cs->hInstance, name);
            imageType = IMAGE_ICON;
          } else {
            image = LoadBitmapW(cs->hInstance, name);
            imageType = IMAGE_BITMAP;
          }
          // DefWindowProcW gets a copy with the name replaced, so the resource name does not
          // become the window text and the caller's structure stays unchanged.
          CREATESTRUCTW copy = *cs;
          copy.lpszName = u"";
          return DefWindowProcW(hwnd, msg, w, reinterpret_cast<LPARAM>(&copy));
        }
        break;
      }
      case WM_CREATE:
        if (type() == SS_ICON || type() == SS_BITMAP) SizeToImage();
        return 0;
      case WM_NCHITTEST:
        // Without SS_NOTIFY the mouse passes through to the window beneath, so clicks do not reach
        // the cases below.
        if (!(style() & SS_NOTIFY)) return HTTRANSPARENT;
        break;
      case WM_GETDLGCODE:
        return DLGC_STATIC;
      case STM_SETICON:
        return reinterpret_cast<LRESULT>(SetImage(IMAGE_ICON, reinterpret_cast<HANDLE>(w)));
      case STM_GETICON:
        return imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(image) : 0;
      case STM_SETIMAGE:
        if (w != IMAGE_ICON && w != IMAGE_BITMAP) return 0;
        return reinterpret_cast<LRESULT>(SetImage(w, reinterpret_cast<HANDLE>(l)));
      case STM_GETIMAGE:
        // Asking for the other kind gives 0, so a bitmap is never handed out as an icon.
        return w == imageType ? reinterpret_cast<LRESULT>(image) : 0;
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        if (l) Invalidate();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_SETTEXT: {
        // The text is stored first, because Paint reads it back from the window.
        LRESULT r = DefWindowProcW(hwnd, msg, w, l);
        Invalidate();
        return r;
      }
      case WM_ENABLE:
        Invalidate();
        if (style() & SS_NOTIFY) Command(hwnd, w ? STN_ENABLE : STN_DISABLE);
        return 0;
      case WM_ERASEBKGND:
        // No separate erasing takes place; the types that need a background fill it in Paint.
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
      case WM_LBUTTONDOWN:
        if (style() & SS_NOTIFY) Command(hwnd, STN_CLICKED);
        return 0;
      case WM_LBUTTONDBLCLK:
        if (style() & SS_NOTIFY) Command(hwnd, STN_DBLCLK);
        return 0;
    }
    return Control::Handle(msg, w, l);
  }
};

}  // namespace

void RegisterStatic() {
  // CS_DBLCLKS is needed for STN_DBLCLK. The redraw styles repaint everything on resizing, since
  // centred and wrapped content moves with the size.
  RegisterControlClass(WC_STATICW, &ControlProc<Static>, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                       IDC_ARROW);
}

}  // namespace qv::controls
