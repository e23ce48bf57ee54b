/*
 * Arranges and paints a row of gadgets whose last modeGadgetCount members, the size grip here,
 * stay at the right end. Insertion and spacing both work from that count, so it must change
 * together with the gadgets it describes. The document bar shares one window timer among numbered
 * callback slots, and uses each document gadget's menuOpen flag to decide which command receives a
 * menu choice.
 */
#include "vekexe/statusbar.h"

#include <algorithm>

#include "vekexe/captionbar.h"
#include "vekexe/docgadget.h"

namespace ZELControls {

// The plain status bar.

ZELStatusBar::ZELStatusBar(owl::TWindow *parent, owl::TFont *font, owl::TModule *module)
    : UxGadgetWindow(parent, Horizontal, font) {
  (void)module;
  Attr.Id = kWindowId;
  SetShrinkWrap(false, false);
  Attr.H = DefaultGuiFontHeight() + 10;
  SetMargins(owl::TMargins(owl::TMargins::Pixels, 1, 1, 1, 1));
  auto *text = new owl::TTextGadget(kTextGadgetId, borderStyle, owl::TTextGadget::Left, 10);
  // The text takes the width the other gadgets leave, which pushes them to the right.
  text->SetWideAsPossible(true);
  Insert(*text);
  if (modeIndicators & kSizeGripMode) AddSizeGrip();
}

void ZELStatusBar::AddSizeGrip() {
  auto *grip = new UxSizeGripGadget(kSizeGripId);
  grip->SetBorderStyle(borderStyle);
  // The base Insert is called directly, because the override would put the grip before the
  // existing mode gadgets instead of at the end.
  UxGadgetWindow::Insert(*grip, After, nullptr);
  ++modeGadgetCount;
}

void ZELStatusBar::Insert(owl::TGadget &gadget, TPlacement placement, owl::TGadget *sibling) {
  gadget.SetBorderStyle(borderStyle);
  if (!sibling) {
    // Picks the last ordinary gadget. With the text, one added gadget and the grip, the index is 3
    // - 1 - 1 = 1, so the new gadget lands after the added one and before the grip. The clamp to 0
    // covers an empty bar.
    const int index = std::max(0, static_cast<int>(GadgetCount()) - modeGadgetCount - 1);
    sibling = (*this)[static_cast<uint>(index)];
    if (sibling && modeGadgetCount > 0 && static_cast<int>(GadgetCount()) <= modeGadgetCount) {
      // Only mode gadgets: the new one goes before them.
      UxGadgetWindow::Insert(gadget, Before, sibling);
      return;
    }
  }
  UxGadgetWindow::Insert(gadget, placement, sibling);
}

void ZELStatusBar::GetInnerRect(owl::TRect &rect) {
  UxGadgetWindow::GetInnerRect(rect);
  // Keeps the gadgets below the highlight line that PaintGadgets draws.
  if (topHighlight) rect.top += ::GetSystemMetrics(SM_CYBORDER);
}

void ZELStatusBar::GetDesiredSize(owl::TSize &size) {
  UxGadgetWindow::GetDesiredSize(size);
  if (topHighlight) ++size.cy;
}

void ZELStatusBar::PositionGadget(owl::TGadget *previous, owl::TGadget *next, owl::TPoint &point) {
  UxGadgetWindow::PositionGadget(previous, next, point);
  // Moves a plain-bordered gadget back by one border width, so that it overlaps its neighbour's
  // edge.
  if (borderStyle == owl::TGadget::Plain) point.x -= ::GetSystemMetrics(SM_CXBORDER);
  if (!next || next->GetId() == kSizeGripId) return;
  int index = 0;
  for (owl::TGadget *g = FirstGadget(); g && g != next; g = NextGadget(*g)) ++index;
  // Ordinary gadgets get no extra spacing. With four gadgets of which one is a mode gadget,
  // indexes 0 to 2 return here.
  if (index < static_cast<int>(GadgetCount()) - modeGadgetCount) return;
  switch (spacing.Units) {
    case owl::TMargins::Pixels:
      point.x += spacing.Left;
      break;
    case owl::TMargins::LayoutUnits:
      point.x += LayoutUnitsToPixels(spacing.Left);
      break;
    default:
      point.x += spacing.Left * ::GetSystemMetrics(SM_CXBORDER);
  }
}

void ZELStatusBar::PaintGadgets(owl::TDC &dc, bool erase, owl::TRect &rect) {
  // The line is drawn only when the repainted area reaches the bar's top row.
  if (topHighlight && rect.top == 0) {
    const RECT line{rect.left, 0, rect.right, ::GetSystemMetrics(SM_CYBORDER)};
    HBRUSH brush = ::CreateSolidBrush(::GetSysColor(COLOR_3DHILIGHT));
    ::FillRect(dc.GetHDC(), &line, brush);
    ::DeleteObject(brush);
  }
  UxGadgetWindow::PaintGadgets(dc, erase, rect);
}

// Since EvEraseBkgnd erases nothing, the face colour is laid down here, composed off screen and
// copied in one step, before the base paints over it. The fill stops at the desired height if the
// window is taller.
void ZELStatusBar::Paint(owl::TDC &dc, bool erase, owl::TRect &rect) {
  owl::TRect area = GetClientRect();
  owl::TSize desired;
  GetDesiredSize(desired);
  area.bottom = std::min<int>(area.bottom, area.top + desired.cy);
  if (!area.IsEmpty()) {
    HDC mem = ::CreateCompatibleDC(dc.GetHDC());
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc.GetHDC(), area.Width(), area.Height());
    // The previous bitmap is kept to be selected back, because GDI does not delete a bitmap that
    // is still selected into a device context.
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    const RECT fill{0, 0, area.Width(), area.Height()};
    HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_3DFACE));
    ::FillRect(mem, &fill, face);
    ::DeleteObject(face);
    ::BitBlt(dc.GetHDC(), area.left, area.top, area.Width(), area.Height(), mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
  }
  UxGadgetWindow::Paint(dc, erase, rect);
}

uint ZELStatusBar::EvNCHitTest(const owl::TPoint &screen) {
  const uint base = UxGadgetWindow::EvNCHitTest(screen);
  owl::TGadget *grip = SizeGrip();
  if (!grip || !grip->GetEnabled()) return base;
  owl::TPoint p = screen;
  ScreenToClient(p);
  owl::TRect r = grip->GetBounds();
  // Contains leaves out the right and bottom edges, so the rectangle grows by one pixel to take
  // them in.
  r.right += 1;
  r.bottom += 1;
  return r.Contains(p) ? HTBOTTOMRIGHT : base;
}

void ZELStatusBar::OnFrameSize(uint sizeType) {
  if (sizeType == SIZE_MAXIMIZED) {
    if (owl::TGadget *grip = SizeGrip()) {
      // Remove only detaches the gadget, so it is deleted here. The count drops with it, or Insert
      // would treat the last ordinary gadget as a mode gadget.
      delete Remove(*grip);
      --modeGadgetCount;
    }
  } else if (sizeType == SIZE_RESTORED) {
    // The check for an existing grip keeps repeated restore notices from adding a second one.
    if (!SizeGrip() && (modeIndicators & kSizeGripMode)) AddSizeGrip();
  }
  LayoutSession();
}

// The document status bar.

ZELDocStatusBar::~ZELDocStatusBar() {
  if (timerId != -1 && GetHandle()) ::KillTimer(GetHandle(), 1);
}

void ZELDocStatusBar::SetupWindow() {
  ZELStatusBar::SetupWindow();
  // Callbacks may be added before the window exists, when AddTimer has no handle to start the
  // timer with; it is started here for them.
  const bool any = std::any_of(callbacks.begin(), callbacks.end(),
                               [](const std::function<void()> &f) { return bool(f); });
  if (any && timerId == -1 && ::SetTimer(GetHandle(), 1, 100, nullptr)) timerId = 1;
}

int ZELDocStatusBar::AddTimer(std::function<void()> callback) {
  if (timerId == -1 && GetHandle() && ::SetTimer(GetHandle(), 1, 100, nullptr)) timerId = 1;
  // Slot numbers are the callers' handles, so slots are reused but never shifted. With slots 0 to
  // 2 in use, removing 1 makes the next call answer 1.
  for (size_t i = 0; i < callbacks.size(); ++i)
    if (!callbacks[i]) {
      callbacks[i] = std::move(callback);
      return static_cast<int>(i);
    }
  callbacks.push_back(std::move(callback));
  return static_cast<int>(callbacks.size() - 1);
}

void ZELDocStatusBar::RemoveTimer(int slot) {
  if (slot >= 0 && slot < static_cast<int>(callbacks.size())) callbacks[size_t(slot)] = nullptr;
  const bool any = std::any_of(callbacks.begin(), callbacks.end(),
                               [](const std::function<void()> &f) { return bool(f); });
  if (!any && timerId != -1) {
    if (GetHandle()) ::KillTimer(GetHandle(), 1);
    timerId = -1;
  }
}

void ZELDocStatusBar::OnTimer() {
  // A callback may remove slots: index, never hold an iterator.
  for (size_t i = 0; i < callbacks.size(); ++i)
    if (callbacks[i]) {
      // Runs a copy, because the callback may empty its own slot or add one and make the vector
      // reallocate, destroying the function while it runs. The size is read again each pass, so a
      // callback appended now also runs in this tick.
      std::function<void()> f = callbacks[i];
      f();
    }
}

void ZELDocStatusBar::EvTimer(uint id) {
  if (id == 1)
    OnTimer();
  else
    ZELStatusBar::EvTimer(id);
}

void ZELDocStatusBar::EvRButtonUp(uint modKeys, const owl::TPoint &point) {
  // A click on a gadget, or during a capture, belongs to the bar; any other goes to the parent,
  // converted to its coordinates.
  if (GadgetGetCaptured() || GadgetFromPoint(point)) {
    ZELStatusBar::EvRButtonUp(modKeys, point);
    return;
  }
  if (owl::TWindow *parent = GetParentO()) {
    owl::TPoint p = point;
    ::MapWindowPoints(GetHandle(), parent->GetHandle(), &p, 1);
    parent->HandleMessage(WM_RBUTTONUP, modKeys, MAKELPARAM(p.x, p.y));
  }
}

// All flags are cleared before the matching command is told, so a menu opened earlier cannot claim
// the choices of this popup in EvCommand.
void ZELDocStatusBar::EvInitMenuPopup(HMENU popup, uint, bool) {
  for (owl::TGadget *g = FirstGadget(); g; g = NextGadget(*g))
    if (auto *d = dynamic_cast<DocumentGadget *>(g)) d->menuOpen = false;
  for (owl::TGadget *g = FirstGadget(); g; g = NextGadget(*g))
    if (auto *d = dynamic_cast<DocumentGadget *>(g))
      if (d->GetMenu() == popup && d->GetCommand())
        d->GetCommand()->DispatchCommand(6, popup, static_cast<DWORD>(-1));
}

owl::TResult ZELDocStatusBar::EvCommand(uint id, HWND control, uint notifyCode) {
  for (owl::TGadget *g = FirstGadget(); g; g = NextGadget(*g))
    if (auto *d = dynamic_cast<DocumentGadget *>(g))
      if (d->menuOpen && d->GetCommand()) {
        // The first gadget marked open takes the command whatever its id, and the base does not
        // see it.
        d->GetCommand()->DispatchCommand(7, d->GetMenu(), id);
        return 0;
      }
  return ZELStatusBar::EvCommand(id, control, notifyCode);
}

void ZELDocStatusBar::EvMouseMove(uint modKeys, const owl::TPoint &point) {
  ZELStatusBar::EvMouseMove(modKeys, point);
  for (owl::TGadget *g = FirstGadget(); g; g = NextGadget(*g))
    if (auto *d = dynamic_cast<DocumentGadget *>(g)) {
      const owl::TRect &b = d->GetBounds();
      // Each document gadget is told, even with the pointer outside it, in its own coordinates:
      // with a left edge at 200, a pointer at 190 arrives as -10.
      d->OnBarMouseMove(owl::TPoint(point.x - b.left, point.y - b.top),
                        (modKeys & MK_LBUTTON) != 0);
    }
}

}  // namespace ZELControls
