/*
 * Backs the dialog with a pattern brush made from a bitmap one pixel wide and as tall as the
 * client area, rebuilt on each resize and each time the dialog's own background colour is asked
 * for. Controls get the stock DC brush instead, set to the colour that lies behind them. GDI
 * objects that refuse deletion when replaced are kept in a list and tried again at the next
 * rebuild.
 */
#include "controls/ui/whitedialog.h"

#include <algorithm>

#include "controls/ui/monitordpi.h"
#include "platform/gdi/gdi.h"

namespace ZELControls {

namespace {

// The standard buttons that sit on the band: OK, Cancel, Close, Yes, No and Help.
constexpr int kBandButtons[] = {1, 2, 8, 6, 7, 9};

bool IsBandButton(int id) {
  return std::find(std::begin(kBandButtons), std::end(kBandButtons), id) != std::end(kBandButtons);
}

}  // namespace

COLORREF BandFaceColour() {
  static const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  return face;
}

WhiteOwlDialog::WhiteOwlDialog(owl::TWindow *parent, owl::TResId resId)
    : ZEL::DialogBase(parent, resId, nullptr) {
  // Called for its side effect: the first call fixes the colour for the rest of the process.
  BandFaceColour();
}

WhiteOwlDialog::~WhiteOwlDialog() {
  Retire(brush);
  Retire(pattern);
  // The dialog's window is gone by now, so nothing holds these any more.
  for (HGDIOBJ object : pending) ::DeleteObject(object);
}

// DeleteObject answers zero for an object still selected into a device context, so the handle is
// kept for a later try. Null is ignored.
void WhiteOwlDialog::Retire(HGDIOBJ object) {
  if (object && !::DeleteObject(object)) pending.push_back(object);
}

void WhiteOwlDialog::DeletePending() {
  std::erase_if(pending, [](HGDIOBJ object) { return ::DeleteObject(object) != FALSE; });
}

// On false, which includes a dialog without a window, rect is left untouched.
bool WhiteOwlDialog::GetItemClientRect(int id, RECT &rect) const {
  HWND item = IsWindow() ? ::GetDlgItem(GetHandle(), id) : nullptr;
  if (!item) return false;
  ::GetWindowRect(item, &rect);
  ::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<POINT *>(&rect), 2);
  return true;
}

void WhiteOwlDialog::MakeBackgroundBrush(HDC dc) {
  DeletePending();
  Retire(brush);
  brush = nullptr;
  RECT client = GetClientRect();
  int band = 0;
  RECT item;
  // One button present is enough, and only its presence counts. The band is 50 pixels at 96 DPI
  // and 62 at 120 (62.5 truncated).
  for (int id : kBandButtons)
    if (GetItemClientRect(id, item)) {
      band = BandHeight(DpiY(GetMonitorDpi(GetHandle())));
      break;
    }
  // A minimised dialog can have an empty client area, and the bitmap needs at least one row.
  int height = std::max<int>(client.bottom - client.top, 1);
  HDC memory = ::CreateCompatibleDC(dc);
  Retire(pattern);
  // Made compatible with dc, not memory: a new memory DC holds a monochrome bitmap and would give
  // a monochrome one.
  pattern = ::CreateCompatibleBitmap(dc, 1, height);
  HGDIOBJ old = ::SelectObject(memory, pattern);
  RECT all{0, 0, 1, height};
  HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
  ::FillRect(memory, &all, white);
  ::DeleteObject(white);
  if (band > 0) {
    // With height 400 and band 50, rows 350 to 399 get the face colour; row 350 is then
    // overpainted grey as the dividing line.
    RECT bandRect{0, height - band, 1, height};
    HBRUSH face = ::CreateSolidBrush(BandFaceColour());
    ::FillRect(memory, &bandRect, face);
    ::DeleteObject(face);
    RECT line{0, height - band, 1, height - band + 1};
    HBRUSH grey = ::CreateSolidBrush(RGB(223, 223, 223));
    ::FillRect(memory, &line, grey);
    ::DeleteObject(grey);
  }
  ::SelectObject(memory, old);
  brush = ::CreatePatternBrush(pattern);
  ::DeleteDC(memory);
}

HBRUSH WhiteOwlDialog::EvCtlColor(HDC dc, HWND child, uint ctlType) {
  ::SetBkMode(dc, TRANSPARENT);
  if (ctlType == 4 /* the dialog itself */) {
    MakeBackgroundBrush(dc);
    // The dialog keeps ownership of this brush.
    return brush;
  }
  ::SetDCBrushColor(dc,
                    IsBandButton(::GetDlgCtrlID(child)) ? BandFaceColour() : RGB(255, 255, 255));
  return static_cast<HBRUSH>(::GetStockObject(DC_BRUSH));
}

void WhiteOwlDialog::EvSize(uint sizeType, const owl::TSize &size) {
  ZEL::DialogBase::EvSize(sizeType, size);
  // Serves only as the model for the compatible bitmap; nothing is drawn on it.
  HDC dc = ::GetWindowDC(GetHandle());
  MakeBackgroundBrush(dc);
  ::ReleaseDC(GetHandle(), dc);
}

}  // namespace ZELControls
