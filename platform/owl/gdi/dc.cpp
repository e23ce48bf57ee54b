/*
 * Obtains device contexts from Win32, draws and measures through them, and gives each kind back by
 * the call that matches how it was obtained. Constructors either pass the handle to TDC or store
 * it with Adopt, and the SelectObject overloads then record the first object displaced of each
 * kind. Classes that need ReleaseDC, EndPaint or CloseEnhMetaFile restore the objects, make that
 * call and clear Handle, so ~TDC, which runs afterwards, finds nothing to do. The other classes
 * rely on ~TDC, which restores and then deletes only when ShouldDelete is set.
 */
#include "platform/owl/gdi/dc.h"

#include "platform/base/utf16.h"
#include "platform/win/paint.h"

namespace owl {

// Starts empty; a derived constructor supplies the handle through Adopt.
TDC::TDC() : TGdiBase(nullptr, NoAutoDelete) {}

TDC::TDC(HDC handle) : TGdiBase(handle, NoAutoDelete) {}

TDC::~TDC() {
  // Null when a derived destructor has already released the DC, or when none was ever obtained.
  if (!Handle) return;
  RestoreObjects();
  if (ShouldDelete) ::DeleteDC(GetHDC());
  Handle = nullptr;
}

// Overwrites both fields without releasing an earlier handle, so it belongs in constructors,
// before anything is selected.
void TDC::Adopt(HDC handle, bool shouldDelete) {
  Handle = handle;
  ShouldDelete = shouldDelete;
}

void TDC::Init() {}

void TDC::SelectObject(const TPen &pen) {
  HGDIOBJ old = ::SelectObject(GetHDC(), pen.GetHandle());
  // Only the first displaced pen is kept. With A in the DC, selecting B records A; selecting C
  // then returns B, which is ignored, so RestorePen goes straight back to A. A failed selection
  // records nothing.
  if (old && old != HGDI_ERROR && !OrgPen) OrgPen = static_cast<HPEN>(old);
}

void TDC::SelectObject(const TBrush &brush) {
  HGDIOBJ old = ::SelectObject(GetHDC(), brush.GetHandle());
  if (old && old != HGDI_ERROR && !OrgBrush) OrgBrush = static_cast<HBRUSH>(old);
}

void TDC::SelectObject(const TFont &font) {
  HGDIOBJ old = ::SelectObject(GetHDC(), font.GetHandle());
  if (old && old != HGDI_ERROR && !OrgFont) OrgFont = static_cast<HFONT>(old);
}

void TDC::SelectObject(const TPalette &palette, bool forceBackground) {
  // Palettes need their own call, as ::SelectObject does not accept them; failure is reported as
  // null only.
  HPALETTE old = ::SelectPalette(GetHDC(), palette.GetHandle(), forceBackground);
  if (old && !OrgPalette) OrgPalette = old;
}

void TDC::SelectObject(const TBitmap &bitmap) {
  HGDIOBJ old = ::SelectObject(GetHDC(), bitmap.GetHandle());
  if (old && old != HGDI_ERROR && !OrgBitmap) OrgBitmap = static_cast<HBITMAP>(old);
}

void TDC::SelectStockObject(int index) {
  HGDIOBJ obj = ::GetStockObject(index);
  if (!obj) return;
  // The kind decides which slot receives the displaced object, because one index range covers
  // pens, brushes and fonts.
  DWORD type = ::GetObjectType(obj);
  HGDIOBJ old = ::SelectObject(GetHDC(), obj);
  if (!old || old == HGDI_ERROR) return;
  if (type == OBJ_PEN && !OrgPen) OrgPen = static_cast<HPEN>(old);
  if (type == OBJ_BRUSH && !OrgBrush) OrgBrush = static_cast<HBRUSH>(old);
  if (type == OBJ_FONT && !OrgFont) OrgFont = static_cast<HFONT>(old);
}

void TDC::RestorePen() {
  if (OrgPen) ::SelectObject(GetHDC(), OrgPen);
  // Clearing the slot makes a second restore harmless and lets the next selection record a fresh
  // original.
  OrgPen = nullptr;
}

void TDC::RestoreBrush() {
  if (OrgBrush) ::SelectObject(GetHDC(), OrgBrush);
  OrgBrush = nullptr;
}

void TDC::RestoreFont() {
  if (OrgFont) ::SelectObject(GetHDC(), OrgFont);
  OrgFont = nullptr;
}

void TDC::RestorePalette() {
  if (OrgPalette) ::SelectPalette(GetHDC(), OrgPalette, FALSE);
  OrgPalette = nullptr;
}

void TDC::RestoreBitmap() {
  if (OrgBitmap) ::SelectObject(GetHDC(), OrgBitmap);
  OrgBitmap = nullptr;
}

void TDC::RestoreObjects() {
  if (!Handle) return;
  RestorePen();
  RestoreBrush();
  RestoreFont();
  RestorePalette();
  RestoreBitmap();
}

TPoint TDC::GetWindowOrg() const {
  TPoint p;
  ::GetWindowOrgEx(GetHDC(), &p);
  return p;
}

TSize TDC::GetWindowExt() const {
  TSize s;
  ::GetWindowExtEx(GetHDC(), &s);
  return s;
}

TPoint TDC::GetViewportOrg() const {
  TPoint p;
  ::GetViewportOrgEx(GetHDC(), &p);
  return p;
}

TSize TDC::GetViewportExt() const {
  TSize s;
  ::GetViewportExtEx(GetHDC(), &s);
  return s;
}

TPoint TDC::GetCurrentPosition() const {
  TPoint p;
  ::GetCurrentPositionEx(GetHDC(), &p);
  return p;
}

bool TDC::FillSolidRect(const TRect &r, const TColor &color) {
  COLORREF old = ::SetBkColor(GetHDC(), color);
  // With ETO_OPAQUE and no text, this paints just the rectangle in the background colour. The
  // colour argument was converted to COLORREF above, and the previous background is put back
  // afterwards.
  bool ok = ::ExtTextOutW(GetHDC(), 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  ::SetBkColor(GetHDC(), old);
  return ok;
}

int TDC::StretchDIBits(const TRect &dst, const TRect &src, const TDib &dib, DWORD rop) {
  return ::StretchDIBits(GetHDC(), dst.left, dst.top, dst.Width(), dst.Height(), src.left, src.top,
                         src.Width(), src.Height(), dib.GetBits(), dib.GetInfo(), DIB_RGB_COLORS,
                         rop);
}

int TDC::SetDIBitsToDevice(const TRect &dst, const TPoint &src, const TDib &dib) {
  return ::SetDIBitsToDevice(GetHDC(), dst.left, dst.top, static_cast<DWORD>(dst.Width()),
                             static_cast<DWORD>(dst.Height()), src.x, src.y, 0,
                             static_cast<UINT>(dib.Height()), dib.GetBits(), dib.GetInfo(),
                             DIB_RGB_COLORS);
}

bool TDC::TextOut(int x, int y, LPCWSTR text, int count) {
  if (!text) return false;
  // A negative count means the text is null-terminated and is measured here.
  if (count < 0) count = static_cast<int>(qv::StrLen(text));
  return ::TextOutW(GetHDC(), x, y, text, count);
}

bool TDC::ExtTextOut(int x, int y, uint16 options, const TRect *rect, LPCWSTR text, int count,
                     const int *dx) {
  // Unlike TextOut, null text is allowed, for instance to fill rect with ETO_OPAQUE. Its count is
  // forced to 0 below, since the default -1 cast to UINT would be enormous.
  if (text && count < 0) count = static_cast<int>(qv::StrLen(text));
  return ::ExtTextOutW(GetHDC(), x, y, options, rect, text, text ? static_cast<UINT>(count) : 0,
                       dx);
}

int TDC::DrawText(LPCWSTR text, int count, const TRect &rect, uint16 format) {
  TRect r = rect;
  // Works on a copy and strips DT_CALCRECT: the caller could not see the computed bounds, and
  // nothing would be drawn.
  return ::DrawTextW(GetHDC(), text, count, &r, format & ~DT_CALCRECT);
}

int TDC::DrawText(LPCWSTR text, int count, TRect &rect, uint16 format) {
  return ::DrawTextW(GetHDC(), text, count, &rect, format);
}

TSize TDC::GetTextExtent(LPCWSTR text, int count) const {
  TSize s;
  if (!text) return s;
  if (count < 0) count = static_cast<int>(qv::StrLen(text));
  ::GetTextExtentPoint32W(GetAttributeHDC(), text, count, &s);
  return s;
}

tstring TDC::GetTextFace() const {
  char16_t buf[LF_FACESIZE] = {};
  int n = ::GetTextFaceW(GetAttributeHDC(), LF_FACESIZE, buf);
  // Drops a terminating null if the returned count includes it. For "Arial", n = 6 finds buf[5] ==
  // 0 and gives 5 characters; n = 5 finds a letter at buf[4] and also gives 5. A result of 0 gives
  // an empty name and avoids reading buf[-1].
  return tstring(buf, n > 0 ? static_cast<size_t>(n) - (buf[n - 1] == 0 ? 1 : 0) : 0);
}

// ---- Created DCs ----

TCreatedDC::TCreatedDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW *initData) {
  Adopt(::CreateDCW(driver, device, output, initData), true);
  CheckValid(u"device context");
}

TCreatedDC::TCreatedDC(HDC handle, TAutoDelete autoDelete) {
  // Without AutoDelete the caller still owns the handle, and ~TDC only restores the selected
  // objects.
  Adopt(handle, autoDelete == AutoDelete);
}

TCreatedDC::~TCreatedDC() = default;

TIC::TIC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW *initData) {
  // An information context is also freed with DeleteDC, hence the true.
  Adopt(::CreateICW(driver, device, output, initData), true);
  CheckValid(u"information context");
}

TMemoryDC::TMemoryDC() {
  // A null reference makes the DC compatible with the screen.
  Adopt(::CreateCompatibleDC(nullptr), true);
  CheckValid(u"memory device context");
}

TMemoryDC::TMemoryDC(const TDC &dc) {
  Adopt(::CreateCompatibleDC(dc), true);
  CheckValid(u"memory device context");
}

TMemoryDC::TMemoryDC(HDC compatible) {
  Adopt(::CreateCompatibleDC(compatible), true);
  CheckValid(u"memory device context");
}

// The delegated constructor has created and checked the DC before the selection. ~TDC later
// deselects the bitmap, which GDI allows in only one DC at a time.
TMemoryDC::TMemoryDC(const TBitmap &bitmap) : TMemoryDC() { SelectObject(bitmap); }

// The TDC(HDC) constructor marks the handle as not to be deleted, as a DC from GetDC must go back
// through ReleaseDC.
TScreenDC::TScreenDC() : TDC(::GetDC(nullptr)) { CheckValid(u"screen device context"); }

TScreenDC::~TScreenDC() {
  if (!Handle) return;
  RestoreObjects();
  ::ReleaseDC(nullptr, GetHDC());
  Handle = nullptr;
}

TClientDC::TClientDC(HWND hwnd) : TDC(::GetDC(hwnd)), Wnd(hwnd) {
  CheckValid(u"client device context");
}

TClientDC::~TClientDC() {
  if (!Handle) return;
  // Has to happen here, while the DC is still held; ~TDC will skip it once Handle is null.
  RestoreObjects();
  ::ReleaseDC(Wnd, GetHDC());
  Handle = nullptr;
}

TWindowDC::TWindowDC(HWND hwnd) : TDC(::GetWindowDC(hwnd)), Wnd(hwnd) {
  CheckValid(u"window device context");
}

TWindowDC::~TWindowDC() {
  if (!Handle) return;
  RestoreObjects();
  ::ReleaseDC(Wnd, GetHDC());
  Handle = nullptr;
}

TPaintDC::TPaintDC(HWND hwnd) : Ps{}, Wnd(hwnd) {
  // Called in the body, not passed to the TDC base: bases are built before members, so Ps{} would
  // otherwise wipe what BeginPaint had written.
  Adopt(::BeginPaint(hwnd, &Ps), false);
  CheckValid(u"paint device context");
}

// EndPaint receives the same Ps that BeginPaint filled, and is skipped if BeginPaint gave no DC.
TPaintDC::~TPaintDC() {
  if (!Handle) return;
  RestoreObjects();
  ::EndPaint(Wnd, &Ps);
  Handle = nullptr;
}

TPrintDC::TPrintDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW *initData)
    : TCreatedDC(driver, device, output, initData) {}

TPrintDC::TPrintDC(HDC handle, TAutoDelete autoDelete) : TCreatedDC(handle, autoDelete) {}

int TPrintDC::StartDoc(LPCWSTR docName, LPCWSTR output) {
  DOCINFOW di{};
  // StartDocW expects the structure size to be set; the fields not assigned here stay zero from
  // di{}.
  di.cbSize = sizeof di;
  di.lpszDocName = docName;
  di.lpszOutput = output;
  return ::StartDocW(GetHDC(), &di);
}

TEnhMetaFileDC::TEnhMetaFileDC(LPCWSTR filename, const TRect *frame, LPCWSTR description) {
  // Not marked for deletion, because a metafile DC is ended by CloseEnhMetaFile. A null reference
  // uses the display, and a null filename records in memory.
  Adopt(::CreateEnhMetaFileW(nullptr, filename, frame, description), false);
  CheckValid(u"metafile device context");
}

TEnhMetaFileDC::TEnhMetaFileDC(const TDC &reference, LPCWSTR filename, const TRect *frame,
                               LPCWSTR description) {
  Adopt(::CreateEnhMetaFileW(reference, filename, frame, description), false);
  CheckValid(u"metafile device context");
}

TEnhMetaFileDC::~TEnhMetaFileDC() {
  // Reached with a handle only if nobody called Close(). This frees the metafile handle; a file on
  // disk stays.
  if (HENHMETAFILE emf = Close()) ::DeleteEnhMetaFile(emf);
}

HENHMETAFILE TEnhMetaFileDC::Close() {
  if (!Handle) return nullptr;
  RestoreObjects();
  HENHMETAFILE emf = ::CloseEnhMetaFile(GetHDC());
  // Makes a later Close() return nullptr and keeps both destructors away from the ended DC.
  Handle = nullptr;
  return emf;
}

TEnhMetaFilePict::TEnhMetaFilePict(LPCWSTR filename)
    : Handle(::GetEnhMetaFileW(filename)), ShouldDelete(true) {
  if (!Handle) throw TXGdi(u"Could not read the metafile");
}

TEnhMetaFilePict::~TEnhMetaFilePict() {
  if (Handle && ShouldDelete) ::DeleteEnhMetaFile(Handle);
}

}  // namespace owl
