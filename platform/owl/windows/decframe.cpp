/*
 * Lays out a frame's client window in the space left by decorations docked along its four edges,
 * and shows menu hints in a message bar. Insert files each decoration in a per-edge list, and
 * SetupLayout turns those lists into layout metrics that chain each window to its neighbour.
 * Layout rebuilds the metrics before TLayoutWindow applies them, so insertion, resizing and a
 * change of client all go through it. Until the frame has a handle the lists are only recorded,
 * and SetupWindow does the first layout.
 */
#include "platform/owl/windows/decframe.h"

#include <algorithm>

#include "platform/owl/gadgets/gadgetwi.h"

namespace owl {

TDecoratedFrame::TDecoratedFrame() = default;

TDecoratedFrame::TDecoratedFrame(TWindow *parent, LPCWSTR title, TWindow *clientWnd,
                                 bool trackMenuSelection, TModule *module) {
  // TFrameWindow is a virtual base built here by its default constructor, so parent, title and
  // module reach the window only through this call.
  if (!IsFlagSet(wfAutoCreate)) TWindow::Init(parent, title, module);
  TFrameWindow::Init(clientWnd, false);
  Init(clientWnd, trackMenuSelection);
}

void TDecoratedFrame::Init(TWindow *, bool trackMenuSelection) {
  TrackMenuSelection = trackMenuSelection;
}

void TDecoratedFrame::Insert(TWindow &decoration, TLocation location) {
  // None is 0 and is refused here, so slot 0 of the five lists stays empty and a location indexes
  // its list directly.
  if (location < Top || location > Right) throw TXOwl(u"A decoration needs an edge to go on");
  // Dropping the window from every list first means a second Insert moves it, making it the
  // innermost on its new edge, instead of listing it twice.
  for (auto &list : Decorations)
    list.erase(std::remove(list.begin(), list.end(), &decoration), list.end());
  if (decoration.GetParentO() != this) decoration.SetParent(this);
  decoration.Attr.Style |= WS_CHILD | WS_CLIPSIBLINGS;
  Decorations[location].push_back(&decoration);
  if (Handle) {
    if (!decoration.GetHandle()) decoration.Create();
    Layout();
  }
}

TDecoratedFrame::TLocation TDecoratedFrame::GetLocation(const TWindow &decoration) const {
  for (int i = Top; i <= Right; ++i)
    if (std::find(Decorations[i].begin(), Decorations[i].end(), &decoration) !=
        Decorations[i].end())
      return static_cast<TLocation>(i);
  return None;
}

void TDecoratedFrame::SetupLayout() {
  // Hidden decorations take no room (their own style: the frame may not be shown yet).
  auto visible = [](const TWindow *w) { return (w->GetStyle() & WS_VISIBLE) != 0; };
  auto shown = [&](const std::vector<TWindow *> &list) {
    std::vector<TWindow *> out;
    for (TWindow *w : list)
      if (visible(w)) out.push_back(w);
    return out;
  };
  std::vector<TWindow *> top = shown(Decorations[Top]);
  std::vector<TWindow *> bottom = shown(Decorations[Bottom]);
  std::vector<TWindow *> left = shown(Decorations[Left]);
  std::vector<TWindow *> right = shown(Decorations[Right]);
  auto base = [] {
    TLayoutMetrics m;
    m.SetMeasurementUnits(lmPixels);
    return m;
  };
  // Full-width bars stacked from the top or the bottom edge inwards.
  auto stack = [&](const std::vector<TWindow *> &list, bool fromTop) {
    // With A then B in the top list, A sits at the parent's top, B goes below A, and B is returned
    // as the edge for what lies further in. An empty list returns null.
    TWindow *prev = nullptr;
    for (TWindow *w : list) {
      TLayoutMetrics m = base();
      m.X.SameAs(lmParent, lmLeft);
      // Width is tied to the parent's right edge rather than to a size, so the bar stretches with
      // the frame.
      m.Width.SameAs(lmParent, lmRight);
      if (prev && fromTop)
        m.Y.Below(prev);
      else if (prev)
        m.Y.Above(prev);
      else
        m.Y.SameAs(lmParent, fromTop ? lmTop : lmBottom);
      m.Height.AsIs();
      SetChildLayoutMetrics(*w, m);
      prev = w;
    }
    return prev;
  };
  TWindow *lastTop = stack(top, true);
  TWindow *lastBottom = stack(bottom, false);
  // The vertical span left between the innermost top and bottom bars, or up to the parent's edge
  // where there is none. It needs both stacks to be built already.
  auto between = [&](TLayoutMetrics &m) {
    if (lastTop)
      m.Y.Below(lastTop);
    else
      m.Y.SameAs(lmParent, lmTop);
    if (lastBottom)
      m.Height.Above(lastBottom);
    else
      m.Height.SameAs(lmParent, lmBottom);
  };
  // Bars between the top and bottom ones, from the left or the right edge inwards.
  auto side = [&](const std::vector<TWindow *> &list, bool fromLeft) {
    TWindow *prev = nullptr;
    for (TWindow *w : list) {
      TLayoutMetrics m = base();
      if (prev && fromLeft)
        m.X.RightOf(prev);
      else if (prev)
        m.X.LeftOf(prev);
      else
        m.X.SameAs(lmParent, fromLeft ? lmLeft : lmRight);
      m.Width.AsIs();
      between(m);
      SetChildLayoutMetrics(*w, m);
      prev = w;
    }
    return prev;
  };
  TWindow *lastLeft = side(left, true);
  TWindow *lastRight = side(right, false);
  // Hidden decorations keep no metrics.
  for (int i = Top; i <= Right; ++i)
    for (TWindow *w : Decorations[i])
      if (!visible(w)) RemoveChildLayoutMetrics(*w);
  if (ClientWnd) {
    TLayoutMetrics m = base();
    if (lastLeft)
      m.X.RightOf(lastLeft);
    else
      m.X.SameAs(lmParent, lmLeft);
    if (lastRight)
      m.Width.LeftOf(lastRight);
    else
      m.Width.SameAs(lmParent, lmRight);
    between(m);
    SetChildLayoutMetrics(*ClientWnd, m);
  }
}

void TDecoratedFrame::Layout() {
  if (!Handle) return;
  // Rebuilt on each call, so a decoration shown or hidden since the last layout gains or loses its
  // room now.
  SetupLayout();
  TLayoutWindow::Layout();
}

void TDecoratedFrame::SetupWindow() {
  TFrameWindow::SetupWindow();
  Layout();
}

void TDecoratedFrame::ResizeClientWindow(bool) { Layout(); }

TWindow *TDecoratedFrame::SetClientWindow(TWindow *clientWnd) {
  // This must come before the base call, while ClientWnd still names the outgoing window.
  if (ClientWnd) RemoveChildLayoutMetrics(*ClientWnd);
  TWindow *old = TFrameWindow::SetClientWindow(clientWnd);
  Layout();
  return old;
}

void TDecoratedFrame::RemoveChild(TWindow *child) {
  // Later layouts dereference the listed pointers, so a departing child must leave the lists.
  for (auto &list : Decorations)
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
  ForgetChild(child);
  TFrameWindow::RemoveChild(child);
}

bool TDecoratedFrame::PreProcessMsg(MSG &msg) { return TFrameWindow::PreProcessMsg(msg); }

TResult TDecoratedFrame::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
  return TFrameWindow::EvCommand(id, hWndCtl, notifyCode);
}

void TDecoratedFrame::EvCommandEnable(TCommandEnabler &ce) { TFrameWindow::EvCommandEnable(ce); }

void TDecoratedFrame::EvSize(uint sizeType, const TSize &size) {
  TWindow::EvSize(sizeType, size);
  // A minimized frame keeps its last layout, but the children are still notified.
  if (sizeType != SIZE_MINIMIZED) Layout();
  BroadcastResizeToChildren(sizeType, size);
  UpdateNormalPlacement();
}

void TDecoratedFrame::EvMenuSelect(uint menuItemId, uint flags, HMENU menu) {
  if (TrackMenuSelection) {
    TMessageBar *bar = dynamic_cast<TMessageBar *>(ChildWithId(IDW_STATUSBAR));
    if (bar) {
      if (flags == 0xFFFF && !menu) {
        // The menu closed: the bar shows its own text again.
        bar->SetHintText(nullptr);
        MenuItemId = 0;
      } else if (!(flags & (MF_POPUP | MF_SEPARATOR | MF_SYSMENU))) {
        MenuItemId = menuItemId;
        tstring hint = GetHintText(menuItemId);
        bar->SetHintText(hint.c_str());
      } else {
        // Popups, separators and system menu items leave MenuItemId at the last plain item.
        bar->SetHintText(u"");
      }
    }
  }
  TFrameWindow::EvMenuSelect(menuItemId, flags, menu);
}

DEFINE_RESPONSE_TABLE2(TDecoratedFrame, TFrameWindow, TLayoutWindow)
END_RESPONSE_TABLE;

}  // namespace owl
