#include "platform/owl/windows/layoutwi.h"

#include <algorithm>

#include "platform/owl/gdi/dc.h"

namespace owl {

void TEdgeConstraint::Set(TEdge edge, TRelationship rel, TWindow *otherWin, TEdge otherEdge,
                          int value) {
  MyEdge = edge;
  Relationship = rel;
  RelWin = otherWin;
  OtherEdge = otherEdge;
  Value = value;
}

TLayoutMetrics::TLayoutMetrics() {
  X.AsIs(lmLeft);
  Y.AsIs(lmTop);
  Width.AsIs();
  Height.AsIs();
}

void TLayoutMetrics::SetMeasurementUnits(TMeasurementUnits units) {
  X.Units = Y.Units = Width.Units = Height.Units = units;
}

TLayoutWindow::TLayoutWindow() = default;

TLayoutWindow::TLayoutWindow(TWindow *parent, LPCWSTR title, TModule *module) {
  if (!IsFlagSet(wfAutoCreate)) TWindow::Init(parent, title, module);
}

TLayoutWindow::~TLayoutWindow() = default;

namespace {

int DefaultFontHeight() {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return tm.tmHeight > 0 ? tm.tmHeight : 16;
}

// Where an edge or size of r lies along one axis.
int EdgeOf(const TRect &r, uint edge, bool horizontal) {
  switch (edge) {
    case lmLeft:
      return r.left;
    case lmTop:
      return r.top;
    case lmRight:
      return r.right;
    case lmBottom:
      return r.bottom;
    case lmCenter:
      return horizontal ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
    case lmWidth:
      return r.Width();
    case lmHeight:
      return r.Height();
    default:
      return 0;
  }
}

enum TKind { kStart, kEnd, kCenter, kSize };

TKind KindOf(uint edge) {
  switch (edge) {
    case lmLeft:
    case lmTop:
      return kStart;
    case lmRight:
    case lmBottom:
      return kEnd;
    case lmCenter:
      return kCenter;
    default:
      return kSize;
  }
}

struct TValue {
  TKind Kind;
  int Value;
};

// Start and end of an axis from two of its values; the current span fills in a missing one.
void Combine(TValue a, TValue b, int curStart, int curEnd, int &start, int &end) {
  if (a.Kind == b.Kind) {
    // One value only: keep the current size.
    int size = curEnd - curStart;
    a = b;
    b = TValue{kSize, size};
    if (a.Kind == kSize) {
      start = curStart;
      end = curStart + a.Value;
      return;
    }
  }
  if (a.Kind > b.Kind) std::swap(a, b);
  switch (a.Kind * 4 + b.Kind) {
    case kStart * 4 + kEnd:
      start = a.Value, end = b.Value;
      break;
    case kStart * 4 + kCenter:
      start = a.Value, end = a.Value + 2 * (b.Value - a.Value);
      break;
    case kStart * 4 + kSize:
      start = a.Value, end = a.Value + b.Value;
      break;
    case kEnd * 4 + kCenter:
      end = a.Value, start = a.Value - 2 * (a.Value - b.Value);
      break;
    case kEnd * 4 + kSize:
      end = a.Value, start = a.Value - b.Value;
      break;
    case kCenter * 4 + kSize:
      start = a.Value - b.Value / 2, end = start + b.Value;
      break;
    default:
      start = curStart, end = curEnd;
      break;
  }
}

}  // namespace

int TLayoutWindow::LayoutUnitsToPixels(int value) const {
  int fh = FontHeight ? FontHeight : DefaultFontHeight();
  return ::MulDiv(value, fh, 8);
}

TRect TLayoutWindow::SolveRect(TWindow &child, const TLayoutMetrics &m, const TRect &parent,
                               int fontHeight,
                               const std::vector<std::pair<TWindow *, TRect>> &solved, bool *ok) {
  *ok = true;
  TRect current;
  if (child.GetHandle()) {
    current = child.GetWindowRect();
    if (HWND p = ::GetParent(child.GetHandle()))
      ::MapWindowPoints(nullptr, p, reinterpret_cast<POINT *>(&current), 2);
  } else {
    current =
        TRect(child.Attr.X, child.Attr.Y, child.Attr.X + child.Attr.W, child.Attr.Y + child.Attr.H);
  }
  auto px = [&](const TLayoutConstraint &c, int v) {
    return c.Units == lmLayoutUnits ? ::MulDiv(v, fontHeight, 8) : v;
  };
  auto otherRect = [&](TWindow *w, TRect &r) -> bool {
    if (!w) {
      r = parent;
      return true;
    }
    for (auto &s : solved)
      if (s.first == w) {
        r = s.second;
        return true;
      }
    return false;
  };
  auto eval = [&](const TLayoutConstraint &c, bool horizontal) -> TValue {
    TKind kind = KindOf(c.MyEdge);
    switch (c.Relationship) {
      case lmAsIs:
        return {kind, EdgeOf(current, c.MyEdge, horizontal)};
      case lmAbsolute:
        return {kind, px(c, c.Value)};
      default:
        break;
    }
    TRect o;
    if (!otherRect(c.RelWin, o)) {
      *ok = false;
      return {kind, 0};
    }
    int v = EdgeOf(o, c.OtherEdge, horizontal);
    switch (c.Relationship) {
      case lmPercentOf:
        return {kind, ::MulDiv(v, c.Value, 100)};
      case lmAbove:
        return {kind, v - px(c, c.Value)};
      case lmBelow:
        return {kind, v + px(c, c.Value)};
      default:  // lmSameAs
        return {kind, v + px(c, c.Value)};
    }
  };
  TValue x = eval(m.X, true), w = eval(m.Width, true);
  TValue y = eval(m.Y, false), h = eval(m.Height, false);
  TRect r;
  int l = 0, rt = 0, t = 0, b = 0;
  Combine(x, w, current.left, current.right, l, rt);
  Combine(y, h, current.top, current.bottom, t, b);
  r = TRect(l, t, std::max(l, rt), std::max(t, b));
  return r;
}

void TLayoutWindow::Layout() {
  if (!Handle) return;
  if (!FontHeight) FontHeight = DefaultFontHeight();
  const unsigned pass = ++LayoutPasses;
  TRect client = GetClientRect();
  ClientSize = TSize(client.Width(), client.Height());
  // Children without metrics keep their rectangles; the others are solved in passes, each
  // taking those whose references are known.
  std::vector<std::pair<TWindow *, TRect>> solved;
  for (TWindow *c : GetChildren()) {
    bool has = std::any_of(ChildMetrics.begin(), ChildMetrics.end(),
                           [c](const TChildMetrics &m) { return m.Child == c; });
    if (has || !c->GetHandle()) continue;
    TRect r = c->GetWindowRect();
    ::MapWindowPoints(nullptr, Handle, reinterpret_cast<POINT *>(&r), 2);
    solved.emplace_back(c, r);
  }
  std::vector<const TChildMetrics *> pending;
  for (const TChildMetrics &m : ChildMetrics) pending.push_back(&m);
  std::vector<std::pair<TWindow *, TRect>> placed;
  while (!pending.empty()) {
    bool progress = false;
    for (auto it = pending.begin(); it != pending.end();) {
      bool ok = false;
      TRect r = SolveRect(*(*it)->Child, (*it)->Metrics, client, FontHeight, solved, &ok);
      if (ok) {
        solved.emplace_back((*it)->Child, r);
        placed.emplace_back((*it)->Child, r);
        it = pending.erase(it);
        progress = true;
      } else {
        ++it;
      }
    }
    if (!progress) throw TXOwl(u"The layout constraints refer to each other in a cycle");
  }
  for (auto &[child, r] : placed) {
    if (!child->GetHandle()) {
      child->Attr.X = r.left;
      child->Attr.Y = r.top;
      child->Attr.W = r.Width();
      child->Attr.H = r.Height();
      continue;
    }
    child->SetWindowPos(nullptr, r, SWP_NOZORDER | SWP_NOACTIVATE);
    // A child that changed its metrics while being placed laid everything out again from
    // them; the rectangles left here are stale.
    if (LayoutPasses != pass) return;
  }
}

void TLayoutWindow::SetChildLayoutMetrics(TWindow &child, const TLayoutMetrics &metrics) {
  for (TChildMetrics &m : ChildMetrics)
    if (m.Child == &child) {
      m.Metrics = metrics;
      return;
    }
  ChildMetrics.push_back({&child, metrics});
}

bool TLayoutWindow::GetChildLayoutMetrics(const TWindow &child, TLayoutMetrics &metrics) const {
  for (const TChildMetrics &m : ChildMetrics)
    if (m.Child == &child) {
      metrics = m.Metrics;
      return true;
    }
  return false;
}

bool TLayoutWindow::RemoveChildLayoutMetrics(const TWindow &child) {
  auto it = std::find_if(ChildMetrics.begin(), ChildMetrics.end(),
                         [&](const TChildMetrics &m) { return m.Child == &child; });
  if (it == ChildMetrics.end()) return false;
  ChildMetrics.erase(it);
  return true;
}

void TLayoutWindow::RemoveChild(TWindow *child) {
  ForgetChild(child);
  TWindow::RemoveChild(child);
}

void TLayoutWindow::ForgetChild(TWindow *child) {
  if (child) {
    RemoveChildLayoutMetrics(*child);
    // Constraints on the child that goes fall back to the parent.
    for (TChildMetrics &m : ChildMetrics)
      for (TLayoutConstraint *c : {static_cast<TLayoutConstraint *>(&m.Metrics.X),
                                   static_cast<TLayoutConstraint *>(&m.Metrics.Y),
                                   static_cast<TLayoutConstraint *>(&m.Metrics.Width),
                                   static_cast<TLayoutConstraint *>(&m.Metrics.Height)})
        if (c->RelWin == child) c->RelWin = lmParent;
  }
}

void TLayoutWindow::SetupWindow() {
  TWindow::SetupWindow();
  Layout();
}

void TLayoutWindow::EvSize(uint sizeType, const TSize &size) {
  TWindow::EvSize(sizeType, size);
  if (sizeType != SIZE_MINIMIZED && (size != ClientSize || !ChildMetrics.empty())) Layout();
}

DEFINE_RESPONSE_TABLE1(TLayoutWindow, TWindow)
END_RESPONSE_TABLE;

}  // namespace owl
