// Device-context wrappers. A TDC remembers the objects its first selections replaced and
// puts them back (RestoreObjects) before the DC is released or deleted, so objects the
// caller owns are never left selected.
#pragma once

#include "platform/owl/gdi/gdiobjec.h"
#include "platform/win/paint.h"
#include "platform/win/types.h"

namespace owl {

class TWindow;

class TDC : public TGdiBase {
 public:
  // A borrowed DC: restored, never deleted.
  explicit TDC(HDC handle);
  // Virtual because derived classes release their handles in different ways before this base part
  // runs.
  virtual ~TDC();
  // Not copyable: two wrappers would both restore and release the same handle.
  TDC(const TDC &) = delete;
  TDC &operator=(const TDC &) = delete;

  HDC GetHDC() const { return static_cast<HDC>(Handle); }
  // Lets a TDC be passed straight to Win32 calls, as BitBlt does with src. Ownership stays with
  // the wrapper.
  operator HDC() const { return GetHDC(); }
  // The DC that answers attribute questions (the same here; print previews differ).
  virtual HDC GetAttributeHDC() const { return GetHDC(); }

  // Selection.
  void SelectObject(const TPen &pen);
  // The selected object must outlive its selection, so destroy it only after the matching Restore
  // call or after this DC wrapper is gone.
  void SelectObject(const TBrush &brush);
  void SelectObject(const TFont &font);
  // Selecting does not yet map the colours; call RealizePalette afterwards.
  void SelectObject(const TPalette &palette, bool forceBackground = false);
  void SelectObject(const TBitmap &bitmap);
  // Restored like other selections: the object it displaces goes into the pen, brush or font slot.
  void SelectStockObject(int index);
  void RestorePen();
  void RestoreBrush();
  void RestoreFont();
  void RestorePalette();
  void RestoreBitmap();
  // Does nothing: no slot is kept for a text brush.
  void RestoreTextBrush() {}
  // Undoes the selections only; colours, modes, origins and clipping stay as they were set.
  void RestoreObjects();
  HGDIOBJ GetCurrentObject(uint type) const { return ::GetCurrentObject(GetHDC(), type); }
  uint RealizePalette() { return ::RealizePalette(GetHDC()); }

  // State.
  int SaveDC() const { return ::SaveDC(GetHDC()); }
  // The default -1 returns to the most recent SaveDC. The Org slots below are not part of that
  // saved state and keep their values.
  bool RestoreDC(int savedIndex = -1) { return ::RestoreDC(GetHDC(), savedIndex); }
  // Asks the attribute DC, so a class that overrides GetAttributeHDC also changes these answers.
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(GetAttributeHDC(), index); }
  // A system colour is resolved at this moment, so set it again after the system colours change.
  // The result is the previous colour.
  TColor SetBkColor(const TColor &c) { return ::SetBkColor(GetHDC(), c); }
  TColor GetBkColor() const { return ::GetBkColor(GetHDC()); }
  int SetBkMode(int mode) { return ::SetBkMode(GetHDC(), mode); }
  int GetBkMode() const { return ::GetBkMode(GetHDC()); }
  TColor SetTextColor(const TColor &c) { return ::SetTextColor(GetHDC(), c); }
  TColor GetTextColor() const { return ::GetTextColor(GetHDC()); }
  uint SetTextAlign(uint flags) { return ::SetTextAlign(GetHDC(), flags); }
  uint GetTextAlign() const { return ::GetTextAlign(GetHDC()); }
  int SetROP2(int mode) { return ::SetROP2(GetHDC(), mode); }
  int GetROP2() const { return ::GetROP2(GetHDC()); }
  int SetPolyFillMode(int mode) { return ::SetPolyFillMode(GetHDC(), mode); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(GetHDC(), mode); }
  // Choose the mapping mode before setting extents: GDI ignores window and viewport extents except
  // in MM_ISOTROPIC and MM_ANISOTROPIC.
  int SetMapMode(int mode) { return ::SetMapMode(GetHDC(), mode); }
  int GetMapMode() const { return ::GetMapMode(GetHDC()); }
  bool SetWindowOrg(const TPoint &p, TPoint *old = nullptr) {
    return ::SetWindowOrgEx(GetHDC(), p.x, p.y, old);
  }
  TPoint GetWindowOrg() const;
  // Extents act as a ratio with the viewport's. In MM_ANISOTROPIC, a window extent of 100 and a
  // viewport extent of 200 turn logical 10 into device 20, with both origins at 0.
  bool SetWindowExt(const TSize &s, TSize *old = nullptr) {
    return ::SetWindowExtEx(GetHDC(), s.cx, s.cy, old);
  }
  TSize GetWindowExt() const;
  bool SetViewportOrg(const TPoint &p, TPoint *old = nullptr) {
    return ::SetViewportOrgEx(GetHDC(), p.x, p.y, old);
  }
  TPoint GetViewportOrg() const;
  bool SetViewportExt(const TSize &s, TSize *old = nullptr) {
    return ::SetViewportExtEx(GetHDC(), s.cx, s.cy, old);
  }
  TSize GetViewportExt() const;
  // Moves the origin relative to its current position, where SetWindowOrg replaces it.
  bool OffsetWindowOrg(const TPoint &d, TPoint *old = nullptr) {
    return ::OffsetWindowOrgEx(GetHDC(), d.x, d.y, old);
  }
  bool OffsetViewportOrg(const TPoint &d, TPoint *old = nullptr) {
    return ::OffsetViewportOrgEx(GetHDC(), d.x, d.y, old);
  }
  bool LPtoDP(TPoint *points, int count = 1) const { return ::LPtoDP(GetHDC(), points, count); }
  bool DPtoLP(TPoint *points, int count = 1) const { return ::DPtoLP(GetHDC(), points, count); }
  // Treats the rectangle as two points, (left, top) and (right, bottom), which depends on TRect
  // keeping the four-field layout of RECT. The result is not normalised: if the mapping flips the
  // y axis, top and bottom come out in swapped order.
  bool LPtoDP(TRect &r) const { return ::LPtoDP(GetHDC(), reinterpret_cast<POINT *>(&r), 2); }
  bool DPtoLP(TRect &r) const { return ::DPtoLP(GetHDC(), reinterpret_cast<POINT *>(&r), 2); }

  // Clipping.
  int SelectClipRgn(const TRegion &region) { return ::SelectClipRgn(GetHDC(), region); }
  // Removes the clip region altogether; a separate overload is needed because a TRegion reference
  // cannot be null.
  int SelectClipRgn(std::nullptr_t) { return ::SelectClipRgn(GetHDC(), nullptr); }
  // Can only shrink the clip area. Like the other clipping calls here, it returns a region kind,
  // with ERROR (0) for failure and NULLREGION (1) for an empty result.
  int IntersectClipRect(const TRect &r) {
    return ::IntersectClipRect(GetHDC(), r.left, r.top, r.right, r.bottom);
  }
  int ExcludeClipRect(const TRect &r) {
    return ::ExcludeClipRect(GetHDC(), r.left, r.top, r.right, r.bottom);
  }
  int GetClipBox(TRect &r) const { return ::GetClipBox(GetHDC(), &r); }
  // Drops the region kind, so use the other overload when an empty area must be told from a
  // failure.
  TRect GetClipBox() const {
    TRect r;
    GetClipBox(r);
    return r;
  }
  bool PtVisible(const TPoint &p) const { return ::PtVisible(GetHDC(), p.x, p.y); }
  bool RectVisible(const TRect &r) const { return ::RectVisible(GetHDC(), &r); }

  // Drawing.
  bool MoveTo(int x, int y) { return ::MoveToEx(GetHDC(), x, y, nullptr); }
  bool MoveTo(const TPoint &p) { return MoveTo(p.x, p.y); }
  bool MoveTo(const TPoint &p, TPoint &old) { return ::MoveToEx(GetHDC(), p.x, p.y, &old); }
  // Draws from the current position and moves it to the end point, so consecutive calls join up.
  bool LineTo(int x, int y) { return ::LineTo(GetHDC(), x, y); }
  bool LineTo(const TPoint &p) { return LineTo(p.x, p.y); }
  TPoint GetCurrentPosition() const;
  bool Polyline(const TPoint *points, int count) { return ::Polyline(GetHDC(), points, count); }
  // Closes the figure itself and fills it with the current brush by the SetPolyFillMode rule;
  // Polyline does neither.
  bool Polygon(const TPoint *points, int count) { return ::Polygon(GetHDC(), points, count); }
  // The count must be three per curve plus the starting point: 4 points make one curve, 7 make
  // two.
  bool PolyBezier(const TPoint *points, int count) {
    return ::PolyBezier(GetHDC(), points, static_cast<DWORD>(count));
  }
  // Outlines with the current pen and fills with the current brush. By default the right and
  // bottom edges are excluded, so (0, 0, 10, 10) reaches pixel 9.
  bool Rectangle(int l, int t, int r, int b) { return ::Rectangle(GetHDC(), l, t, r, b); }
  bool Rectangle(const TRect &r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
  // The corner holds the full width and height of the rounding ellipse: (8, 8) gives a radius of
  // 4.
  bool RoundRect(const TRect &r, const TPoint &corner) {
    return ::RoundRect(GetHDC(), r.left, r.top, r.right, r.bottom, corner.x, corner.y);
  }
  bool Ellipse(int l, int t, int r, int b) { return ::Ellipse(GetHDC(), l, t, r, b); }
  bool Ellipse(const TRect &r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
  // The start and end points only fix directions from the centre of the ellipse, so they need not
  // lie on the curve.
  bool Arc(const TRect &r, const TPoint &start, const TPoint &end) {
    return ::Arc(GetHDC(), r.left, r.top, r.right, r.bottom, start.x, start.y, end.x, end.y);
  }
  bool Pie(const TRect &r, const TPoint &start, const TPoint &end) {
    return ::Pie(GetHDC(), r.left, r.top, r.right, r.bottom, start.x, start.y, end.x, end.y);
  }
  // The brush is passed directly and not selected, so OrgBrush and the current brush are
  // untouched.
  bool FillRect(const TRect &r, const TBrush &brush) { return ::FillRect(GetHDC(), &r, brush); }
  bool FillRect(const TRect &r, HBRUSH brush) { return ::FillRect(GetHDC(), &r, brush); }
  // Fills with a solid colour through the background colour, leaving no brush behind.
  bool FillSolidRect(const TRect &r, const TColor &color);
  bool FrameRect(const TRect &r, const TBrush &brush) { return ::FrameRect(GetHDC(), &r, brush); }
  // Running it twice on the same rectangle brings the original pixels back.
  bool InvertRect(const TRect &r) { return ::InvertRect(GetHDC(), &r); }
  // Drawn by XOR: a second call with the same rectangle erases it, so calls must be paired.
  bool DrawFocusRect(const TRect &r) { return ::DrawFocusRect(GetHDC(), &r); }
  // Takes a modifiable rectangle because BF_ADJUST in flags shrinks it to the area inside the
  // edge.
  bool DrawEdge(TRect &r, uint edge, uint flags) { return ::DrawEdge(GetHDC(), &r, edge, flags); }
  bool FillRgn(const TRegion &region, const TBrush &brush) {
    return ::FillRgn(GetHDC(), region, brush);
  }
  bool FrameRgn(const TRegion &region, const TBrush &brush, const TSize &size) {
    return ::FrameRgn(GetHDC(), region, brush, size.cx, size.cy);
  }
  bool PaintRgn(const TRegion &region) { return ::PaintRgn(GetHDC(), region); }
  // Gives CLR_INVALID for a point outside the clip area; as 0xFFFFFFFF it answers true to
  // IsSpecialColor().
  TColor GetPixel(int x, int y) const { return ::GetPixel(GetHDC(), x, y); }
  TColor GetPixel(const TPoint &p) const { return GetPixel(p.x, p.y); }
  TColor SetPixel(int x, int y, const TColor &c) { return ::SetPixel(GetHDC(), x, y, c); }
  TColor SetPixel(const TPoint &p, const TColor &c) { return SetPixel(p.x, p.y, c); }
  bool DrawIcon(int x, int y, const TIcon &icon) { return ::DrawIcon(GetHDC(), x, y, icon); }
  bool DrawIcon(const TPoint &p, const TIcon &icon) { return DrawIcon(p.x, p.y, icon); }

  // Raster operations.
  bool PatBlt(const TRect &r, DWORD rop = PATCOPY) {
    return ::PatBlt(GetHDC(), r.left, r.top, r.Width(), r.Height(), rop);
  }
  // PATCOPY paints with the current brush, so select that first.
  bool PatBlt(int x, int y, int w, int h, DWORD rop = PATCOPY) {
    return ::PatBlt(GetHDC(), x, y, w, h, rop);
  }
  // Source and destination share one width and height; use StretchBlt to scale.
  bool BitBlt(int x, int y, int w, int h, const TDC &src, int sx, int sy, DWORD rop = SRCCOPY) {
    return ::BitBlt(GetHDC(), x, y, w, h, src, sx, sy, rop);
  }
  bool BitBlt(const TRect &dst, const TDC &src, const TPoint &srcPos, DWORD rop = SRCCOPY) {
    return BitBlt(dst.left, dst.top, dst.Width(), dst.Height(), src, srcPos.x, srcPos.y, rop);
  }
  // Scaling quality follows the mode set by SetStretchBltMode on this destination DC.
  bool StretchBlt(const TRect &dst, const TDC &src, const TRect &srcRect, DWORD rop = SRCCOPY) {
    return ::StretchBlt(GetHDC(), dst.left, dst.top, dst.Width(), dst.Height(), src, srcRect.left,
                        srcRect.top, srcRect.Width(), srcRect.Height(), rop);
  }
  int StretchDIBits(const TRect &dst, const TRect &src, const TDib &dib, DWORD rop = SRCCOPY);
  int SetDIBitsToDevice(const TRect &dst, const TPoint &src, const TDib &dib);

  // Text.
  bool TextOut(int x, int y, LPCWSTR text, int count = -1);
  bool TextOut(const TPoint &p, LPCWSTR text, int count = -1) {
    return TextOut(p.x, p.y, text, count);
  }
  // Passes the string's own length, so nothing is rescanned for a terminator.
  bool TextOut(const TPoint &p, const tstring &text) {
    return TextOut(p.x, p.y, text.c_str(), static_cast<int>(text.size()));
  }
  bool ExtTextOut(int x, int y, uint16 options, const TRect *rect, LPCWSTR text, int count = -1,
                  const int *dx = nullptr);
  bool ExtTextOut(const TPoint &p, uint16 options, const TRect *rect, const tstring &text) {
    return ExtTextOut(p.x, p.y, options, rect, text.c_str(), static_cast<int>(text.size()));
  }
  // Chosen for const or temporary rectangles. A modifiable TRect variable picks the overload
  // below, the one that can return measured bounds.
  int DrawText(LPCWSTR text, int count, const TRect &rect, uint16 format = 0);
  int DrawText(const tstring &text, const TRect &rect, uint16 format = 0) {
    return DrawText(text.c_str(), static_cast<int>(text.size()), rect, format);
  }
  // DT_CALCRECT: rect receives the bounds.
  int DrawText(LPCWSTR text, int count, TRect &rect, uint16 format);
  // Measures with the font in the attribute DC, while TextOut draws on GetHDC(); in this class
  // they are the same DC. Null text yields a default TSize.
  TSize GetTextExtent(LPCWSTR text, int count = -1) const;
  TSize GetTextExtent(const tstring &text) const {
    return GetTextExtent(text.c_str(), static_cast<int>(text.size()));
  }
  bool GetTextMetrics(TEXTMETRICW &metrics) const {
    return ::GetTextMetricsW(GetAttributeHDC(), &metrics);
  }
  tstring GetTextFace() const;
  int SetTextCharacterExtra(int extra) { return ::SetTextCharacterExtra(GetHDC(), extra); }

 protected:
  TDC();
  // Has an empty body, so calling it changes nothing.
  void Init();
  void Adopt(HDC handle, bool shouldDelete);

  // The objects the DC held before the first selection of each kind. Null means nothing to put
  // back; the wrapper never deletes them.
  HPEN OrgPen = nullptr;
  HBRUSH OrgBrush = nullptr;
  HFONT OrgFont = nullptr;
  HPALETTE OrgPalette = nullptr;
  HBITMAP OrgBitmap = nullptr;
};

// A DC the object creates (CreateDC) and deletes.
class TCreatedDC : public TDC {
 public:
  TCreatedDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW *initData = nullptr);
  // Takes an existing handle, deleted at the end only with AutoDelete; the handle is not checked.
  explicit TCreatedDC(HDC handle, TAutoDelete autoDelete);
  ~TCreatedDC() override;

 protected:
  // Leaves the handle null, so a derived constructor must call Adopt.
  TCreatedDC() = default;
};

// An information context: attributes only.
class TIC : public TCreatedDC {
 public:
  TIC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW *initData = nullptr);
};

// A new memory DC holds only a 1 by 1 monochrome bitmap, so select a real bitmap before drawing.
// Make that bitmap compatible with the target DC, since one made from a fresh memory DC would be
// monochrome.
class TMemoryDC : public TCreatedDC {
 public:
  TMemoryDC();
  explicit TMemoryDC(const TDC &dc);
  explicit TMemoryDC(HDC compatible);
  // A memory DC with the bitmap already selected.
  explicit TMemoryDC(const TBitmap &bitmap);
  using TDC::SelectObject;
};

// The screen.
class TScreenDC : public TDC {
 public:
  TScreenDC();
  ~TScreenDC() override;
};

// A window's client area (GetDC / ReleaseDC).
class TClientDC : public TDC {
 public:
  explicit TClientDC(HWND hwnd);
  ~TClientDC() override;

 protected:
  // Kept because ReleaseDC needs the window along with the DC.
  HWND Wnd;
};

// The whole window with its frame (GetWindowDC / ReleaseDC).
class TWindowDC : public TDC {
 public:
  explicit TWindowDC(HWND hwnd);
  ~TWindowDC() override;

 protected:
  HWND Wnd;
};

// Painting in answer to WM_PAINT (BeginPaint / EndPaint).
class TPaintDC : public TDC {
 public:
  explicit TPaintDC(HWND hwnd);
  ~TPaintDC() override;
  // Public so that painting code can read rcPaint and fErase. Leave it unchanged, as the
  // destructor passes it to EndPaint.
  PAINTSTRUCT Ps;

 protected:
  HWND Wnd;
};

// A printer.
class TPrintDC : public TCreatedDC {
 public:
  TPrintDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW *initData = nullptr);
  // By default the caller keeps ownership and must delete the DC itself, after this object has
  // restored it.
  TPrintDC(HDC handle, TAutoDelete autoDelete = NoAutoDelete);
  // Begins the job; then bracket each page with StartPage and EndPage, and finish with EndDoc, or
  // AbortDoc to cancel. Zero or a negative result means failure. No destructor here ends an open
  // job explicitly.
  int StartDoc(LPCWSTR docName, LPCWSTR output = nullptr);
  int StartPage() { return ::StartPage(GetHDC()); }
  int EndPage() { return ::EndPage(GetHDC()); }
  int EndDoc() { return ::EndDoc(GetHDC()); }
  int AbortDoc() { return ::AbortDoc(GetHDC()); }
};

// An enhanced metafile being recorded; Close ends it and hands the metafile over.
class TEnhMetaFileDC : public TDC {
 public:
  TEnhMetaFileDC(LPCWSTR filename = nullptr, const TRect *frame = nullptr,
                 LPCWSTR description = nullptr);
  TEnhMetaFileDC(const TDC &reference, LPCWSTR filename = nullptr, const TRect *frame = nullptr,
                 LPCWSTR description = nullptr);
  ~TEnhMetaFileDC() override;
  // The recorded metafile, owned by the caller (DeleteEnhMetaFile); nullptr once closed.
  HENHMETAFILE Close();
};
using TMetaFileDC = TEnhMetaFileDC;

// An enhanced metafile owned by the object.
class TEnhMetaFilePict {
 public:
  // By default takes over the handle, such as one returned by TEnhMetaFileDC::Close(). With
  // NoAutoDelete the caller must keep it alive and delete it.
  TEnhMetaFilePict(HENHMETAFILE handle, TAutoDelete autoDelete = AutoDelete)
      : Handle(handle), ShouldDelete(autoDelete == AutoDelete) {}
  explicit TEnhMetaFilePict(LPCWSTR filename);
  ~TEnhMetaFilePict();
  // A copy would delete the same metafile a second time.
  TEnhMetaFilePict(const TEnhMetaFilePict &) = delete;
  TEnhMetaFilePict &operator=(const TEnhMetaFilePict &) = delete;
  HENHMETAFILE GetHandle() const { return Handle; }
  operator HENHMETAFILE() const { return Handle; }
  // Scales the picture so that its recorded frame fills rect, given in the logical units of dc.
  bool PlayOnto(TDC &dc, const TRect &rect) const { return ::PlayEnhMetaFile(dc, Handle, &rect); }

 private:
  HENHMETAFILE Handle;
  bool ShouldDelete;
};

}  // namespace owl
