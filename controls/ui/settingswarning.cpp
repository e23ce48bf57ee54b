#include "controls/ui/settingswarning.h"

#include "controls/ui/dialoggeometry.h"
#include "platform/gdi/gdi.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/app/module.h"

namespace ZELControls {

BitmapWindow::BitmapWindow(owl::TWindow *parent, int resourceId, int mode, int bitmapId,
                           owl::TModule *module)
    : owl::TStatic(parent, resourceId, 0, module), mode(mode) {
  try {
    bitmap = std::make_unique<owl::TBitmap>(module ? module->GetHandle() : nullptr,
                                            owl::TResId(bitmapId));
  } catch (const owl::TXGdi &) {
    bitmap.reset();  // the mark area is then plain face colour
  }
}

BitmapWindow::~BitmapWindow() = default;

void BitmapWindow::SetupWindow() {
  owl::TStatic::SetupWindow();
  ModifyStyle(0, SS_NOTIFY);
  if (mode == 4 && bitmap) {
    BITMAP info{};
    ::GetObjectW(bitmap->GetHandle(), sizeof info, &info);
    SetWindowPos(nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOZORDER | SWP_NOMOVE);
  }
  owl::TRect client = GetClientRect();
  source = owl::TRect(0, 0, client.Width(), client.Height());
}

void BitmapWindow::EvPaint() {
  owl::TPaintDC dc(*this);
  owl::TRect rect(dc.Ps.rcPaint);
  Paint(dc, dc.Ps.fErase != FALSE, rect);
}

void BitmapWindow::Paint(owl::TDC &dc, bool, owl::TRect &rect) {
  owl::TBrush face(owl::TColor::Sys3dFace);
  dc.FillRect(rect, face);
  if (!bitmap) return;
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, bitmap->GetHandle());
  COLORREF transparent = ::GetPixel(memory, 0, 0);
  ::TransparentBlt(dc, rect.left, rect.top, rect.Width(), rect.Height(), memory, source.left,
                   source.top, source.right, source.bottom, transparent);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

DialogSettingsWarningDlg::DialogSettingsWarningDlg(owl::TWindow *parent)
    : ZEL::DialogBase(parent, owl::TResId(u"INVALIDSETTINGSDLG"), nullptr),
      icon(new owl::TStatic(this, 1001)),
      mark(new BitmapWindow(this, 1002, 4, 201)) {
  SetCaption(u"Quorvane Zarida");
}

void DialogSettingsWarningDlg::SetupWindow() {
  ZEL::DialogBase::SetupWindow();
  constexpr UINT kSetIcon = 0x0170;  // STM_SETICON
  if (HICON hand = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32513)))
    icon->SendMessage(kSetIcon, reinterpret_cast<owl::TParam1>(hand));
  // Centred on the work area of the nearest monitor, then pulled wholly into the work area
  // of the monitor nearest to where that puts it.
  const owl::TRect window = GetWindowRect();
  RECT r = window;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoW(::MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) {
    const RECT &work = info.rcWork;
    ::OffsetRect(&r, (work.left + work.right) / 2 - window.Width() / 2 - r.left,
                 (work.top + work.bottom) / 2 - window.Height() / 2 - r.top);
  }
  KeepRectOnWorkArea(r);
  SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

}  // namespace ZELControls
