// Update regions, paint and erase messages, window DCs over the top-level surfaces, and
// scrolling.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/base/rect.h"
#include "platform/base/sanitizers.h"
#include "platform/gdi/gdi.h"
#include "platform/win/internal.h"

using namespace qv::win::detail;

namespace {

struct OpenDC {
  HDC hdc;
  HWND hwnd;
  HWND top;
  DWORD flags;
  HRGN extra;  // DCX_INTERSECTRGN/EXCLUDERGN region (screen coordinates), owned copy
  // The box of every visible region the DC has had (surface coordinates): all the DC can
  // have drawn, since its drawing is clipped to its visible region.
  RECT reach;
};

// Widens reach by the box of a visible region.
void AddReach(RECT *reach, HRGN vis) {
  RECT box{};
  if (GetRgnBox(vis, &box) == NULLREGION) return;
  UnionRect(reach, reach, &box);  // an empty side gives the other
}

std::vector<OpenDC> &OpenDCs() {
  static auto *v = new std::vector<OpenDC>;
  return *v;
}

HWND g_locked = nullptr;
// Private DCX bit: children's pixels count as the window's own (scrolling with them).
constexpr DWORD kWithChildren = 0x80000000;
uint32_t g_dummyPixel = 0;

std::vector<RECT> RegionRects(HRGN rgn) {
  std::vector<RECT> out;
  DWORD size = GetRegionData(rgn, 0, nullptr);
  if (!size) return out;
  std::vector<char> buf(size);
  auto *data = reinterpret_cast<RGNDATA *>(buf.data());
  if (!GetRegionData(rgn, size, data)) return out;
  const RECT *r = reinterpret_cast<const RECT *>(data->Buffer);
  out.assign(r, r + data->rdh.nCount);
  return out;
}

HRGN RectRgn(const RECT &r) { return CreateRectRgn(r.left, r.top, r.right, r.bottom); }

// Orders the sides as a rectangle region does.
void NormalizeRect(RECT &r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
}

bool RgnEmpty(HRGN rgn) {
  RECT b;
  return GetRgnBox(rgn, &b) == NULLREGION;
}

// Subtracts a window's shape (its rectangle, or its window region) given in surface
// coordinates at origin o, as far as it lies within *within.
void SubtractWindow(HRGN vis, Window *w, POINT o, const RECT *within = nullptr) {
  RECT r{o.x, o.y, o.x + (w->rcWindow.right - w->rcWindow.left),
         o.y + (w->rcWindow.bottom - w->rcWindow.top)};
  if (within && !IntersectRect(&r, &r, within)) return;
  HRGN s = RectRgn(r);
  if (w->windowRgn) {
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(shape, w->windowRgn, nullptr, RGN_COPY);
    OffsetRgn(shape, o.x, o.y);
    CombineRgn(s, s, shape, RGN_AND);
    DeleteObject(shape);
  }
  CombineRgn(vis, vis, s, RGN_DIFF);
  DeleteObject(s);
}

POINT Sub(POINT a, POINT b) { return {a.x - b.x, a.y - b.y}; }

uint64_t g_treeGeneration = 1;

// The visible part of a window's client area (or whole window with DCX_WINDOW), in
// surface coordinates of its top-level window. Under the lock.
HRGN DeriveVisibleRegion(Window *w, DWORD flags) {
  Window *top = RootOf(w);
  HRGN vis = CreateRectRgn(0, 0, 0, 0);
  if (!top || !IsTopLevel(top) || !IsVisibleChain(w)) return vis;
  if (g_locked && (g_locked == w->hwnd || IsChild(g_locked, w->hwnd)) &&
      !(flags & DCX_LOCKWINDOWUPDATE))
    return vis;
  POINT base = WindowOrigin(top);
  Window *self = w;
  if ((flags & DCX_PARENTCLIP) && !(flags & DCX_WINDOW) && (w->style & WS_CHILD)) {
    Window *p = Get(w->parent);
    if (p) self = p;
  }
  RECT r = (flags & DCX_WINDOW) ? ScreenWindowRect(self) : ScreenClientRect(self);
  OffsetRect(&r, -base.x, -base.y);
  SetRectRgn(vis, r.left, r.top, r.right, r.bottom);
  if (self->windowRgn) {
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(shape, self->windowRgn, nullptr, RGN_COPY);
    POINT o = Sub(WindowOrigin(self), base);
    OffsetRgn(shape, o.x, o.y);
    CombineRgn(vis, vis, shape, RGN_AND);
    DeleteObject(shape);
  }
  HRGN surf = CreateRectRgn(0, 0, top->surfW, top->surfH);
  CombineRgn(vis, vis, surf, RGN_AND);
  DeleteObject(surf);
  // Ancestors' client areas and the siblings above each clipping level.
  for (Window *c = self; c && c != top; c = Get(c->parent)) {
    Window *p = Get(c->parent);
    if (!p) break;
    RECT pc = ScreenClientRect(p);
    OffsetRect(&pc, -base.x, -base.y);
    HRGN pr = RectRgn(pc);
    CombineRgn(vis, vis, pr, RGN_AND);
    DeleteObject(pr);
    if ((c->style & WS_CLIPSIBLINGS) || (c == self && (flags & DCX_CLIPSIBLINGS))) {
      for (HWND s : p->children) {
        if (s == c->hwnd) break;
        Window *sw = Get(s);
        if (sw && (sw->style & WS_VISIBLE)) SubtractWindow(vis, sw, Sub(WindowOrigin(sw), base));
      }
    }
  }
  if (((self->style & WS_CLIPCHILDREN) || (flags & DCX_CLIPCHILDREN)) && !(flags & kWithChildren)) {
    // Children show only inside the client area: a child reaching past it (one not yet
    // resized with its parent) leaves the frame to the parent.
    RECT client = ScreenClientRect(self);
    OffsetRect(&client, -base.x, -base.y);
    for (HWND c : self->children) {
      Window *cw = Get(c);
      if (cw && (cw->style & WS_VISIBLE))
        SubtractWindow(vis, cw, Sub(WindowOrigin(cw), base), &client);
    }
  }
  return vis;
}

// The flags a visible region depends on.
constexpr DWORD kVisibleRegionFlags = DCX_WINDOW | DCX_PARENTCLIP | DCX_CLIPSIBLINGS |
                                      DCX_CLIPCHILDREN | DCX_LOCKWINDOWUPDATE | kWithChildren;

// DeriveVisibleRegion, kept per window until the tree changes. The region stays the
// window's: it is valid until the lock is let go.
HRGN KeptVisibleRegion(Window *w, DWORD flags) {
  flags &= kVisibleRegionFlags;
  for (Window::KeptRegion &k : w->kept)
    if (k.rgn && k.generation == g_treeGeneration && k.flags == flags) return k.rgn;
  Window::KeptRegion &k = w->kept[w->nextKept++ % std::size(w->kept)];
  if (k.rgn) DeleteObject(k.rgn);
  k.rgn = DeriveVisibleRegion(w, flags);
  k.generation = g_treeGeneration;
  k.flags = flags;
  return k.rgn;
}

// A copy of the kept visible region (caller deletes).
HRGN VisibleRegion(Window *w, DWORD flags) {
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(copy, KeptVisibleRegion(w, flags), nullptr, RGN_COPY);
  return copy;
}

qv::gdi::SurfaceBits Bits(Window *top) {
  if (!top || top->pixels.empty()) return {&g_dummyPixel, 1, 1, 4};
  return {top->pixels.data(), top->surfW, top->surfH, top->surfW * 4};
}

// Computes the DC parameters for a window: origin and visible region (caller deletes).
// extra (screen coordinates) is the DC's own copy: it is moved and moved back in place.
void DCParams(Window *w, DWORD flags, HRGN extra, POINT *origin, HRGN *vis) {
  Window *top = RootOf(w);
  POINT base = top ? WindowOrigin(top) : POINT{0, 0};
  POINT o = (flags & DCX_WINDOW) ? WindowOrigin(w) : ClientOrigin(w);
  *origin = Sub(o, base);
  *vis = CreateRectRgn(0, 0, 0, 0);
  HRGN kept = KeptVisibleRegion(w, flags);
  if (extra && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    OffsetRgn(extra, -base.x, -base.y);
    // A paint of the whole window intersects with a rectangle that holds all of it.
    RECT e, k;
    if ((flags & DCX_INTERSECTRGN) && GetRgnBox(extra, &e) == SIMPLEREGION &&
        GetRgnBox(kept, &k) != ERROR && k.left >= e.left && k.top >= e.top &&
        k.right <= e.right && k.bottom <= e.bottom)
      CombineRgn(*vis, kept, nullptr, RGN_COPY);
    else
      CombineRgn(*vis, kept, extra, (flags & DCX_INTERSECTRGN) ? RGN_AND : RGN_DIFF);
    OffsetRgn(extra, base.x, base.y);
  } else {
    CombineRgn(*vis, kept, nullptr, RGN_COPY);
  }
  if ((flags & DCX_INTERSECTUPDATE) && !(flags & DCX_WINDOW)) {
    HRGN u = CreateRectRgn(0, 0, 0, 0);
    if (w->update) {
      CombineRgn(u, w->update, nullptr, RGN_COPY);
      OffsetRgn(u, origin->x, origin->y);
    }
    CombineRgn(*vis, *vis, u, RGN_AND);
    DeleteObject(u);
  }
}

// Opens a DC on the window. With DCX_INTERSECTRGN or DCX_EXCLUDERGN, extra (screen
// coordinates) is copied, or taken over with takeExtra.
HDC OpenWindowDC(HWND hwnd, HRGN extra, DWORD flags, bool takeExtra = false) {
  const bool clipped = extra && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN));
  HRGN keep = nullptr;
  if (clipped && takeExtra) {
    keep = extra;
  } else if (clipped) {
    keep = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(keep, extra, nullptr, RGN_COPY);
  } else if (takeExtra && extra) {
    DeleteObject(extra);
  }
  Lock lock(Mutex());
  Window *w = Get(hwnd);
  if (!w) {
    if (keep) DeleteObject(keep);
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w == Desktop()) {
    // Drawing on the desktop itself goes nowhere headless.
    if (keep) DeleteObject(keep);
    HRGN empty = CreateRectRgn(0, 0, 0, 0);
    HDC dc = qv::gdi::CreateSurfaceDC(Bits(nullptr), {0, 0}, empty, hwnd);
    DeleteObject(empty);
    OpenDCs().push_back({dc, hwnd, nullptr, flags, nullptr, RECT{}});
    return dc;
  }
  if (w->cls && (w->cls->style & CS_PARENTDC)) flags |= DCX_PARENTCLIP;
  if (w->style & WS_CLIPCHILDREN) flags |= DCX_CLIPCHILDREN;
  if (w->style & WS_CLIPSIBLINGS) flags |= DCX_CLIPSIBLINGS;
  Window *top = RootOf(w);
  POINT origin;
  HRGN vis;
  DCParams(w, flags, keep, &origin, &vis);
  HDC dc = qv::gdi::CreateSurfaceDC(Bits(top), origin, vis, hwnd);
  RECT reach{};
  AddReach(&reach, vis);
  DeleteObject(vis);
  if (top && !IsRectEmpty(&reach)) top->surfaceDrawn = true;
  if (dc)
    OpenDCs().push_back({dc, hwnd, top ? top->hwnd : nullptr, flags, keep, reach});
  else if (keep)
    DeleteObject(keep);
  return dc;
}

// Points every open DC of a top-level window at its current pixels and clipping.
void RefreshDCs(HWND top) {
  for (auto &d : OpenDCs()) {
    if (d.top != top) continue;
    Window *w = Get(d.hwnd);
    if (!w) {
      HRGN empty = CreateRectRgn(0, 0, 0, 0);
      qv::gdi::ResetSurfaceDC(d.hdc, Bits(nullptr), {0, 0}, empty);
      DeleteObject(empty);
      continue;
    }
    POINT origin;
    HRGN vis;
    DCParams(w, d.flags, d.extra, &origin, &vis);
    Window *t = Get(top);
    qv::gdi::ResetSurfaceDC(d.hdc, Bits(t), origin, vis);
    AddReach(&d.reach, vis);
    if (t && !IsRectEmpty(&d.reach)) t->surfaceDrawn = true;
    DeleteObject(vis);
  }
}

// Adds or removes a region (client coordinates of w) from w's update region, and
// passes it on to the children as RedrawWindow does. The region is rgn, else *rect, else
// the whole client area; a rectangle is worked on as one, without region objects.
void InvalidateTree(HWND hwnd, HRGN rgn, const RECT *rect, UINT flags, bool frameToo) {
  struct Kid {
    HWND hwnd;
    HRGN rgn;  // null: the rectangle
    RECT rect;
  };
  std::vector<Kid> kids;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return;
    RECT cl{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
    const RECT partRect = rgn ? RECT{} : rect ? *rect : cl;
    const auto addToUpdate = [&](HRGN r, const RECT &box) {
      if (!w->update) {
        if (r)
          w->update = r;
        else
          w->update = RectRgn(box);
        return;
      }
      if (r) {
        CombineRgn(w->update, w->update, r, RGN_OR);
        DeleteObject(r);
        return;
      }
      HRGN b = RectRgn(box);
      CombineRgn(w->update, w->update, b, RGN_OR);
      DeleteObject(b);
    };
    if ((flags & RDW_INVALIDATE) && IsVisibleChain(w)) {
      bool added = false;
      if (rgn) {
        HRGN clRgn = RectRgn(cl);
        HRGN inside = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(inside, rgn, clRgn, RGN_AND);
        DeleteObject(clRgn);
        if (RgnEmpty(inside)) {
          DeleteObject(inside);
        } else {
          addToUpdate(inside, {});
          added = true;
        }
      } else {
        RECT inside;
        if (IntersectRect(&inside, &partRect, &cl)) {
          addToUpdate(nullptr, inside);
          added = true;
        }
      }
      if (added) {
        if (flags & RDW_ERASE) w->erase = true;
        if (w->queue) Wake(*w->queue, QS_PAINT);
      }
      if ((flags & RDW_FRAME) && frameToo) {
        w->ncPaint = true;
        if (w->queue) Wake(*w->queue, QS_PAINT);
      }
    } else if (flags & RDW_VALIDATE) {
      if (w->update) {
        if (rgn) {
          CombineRgn(w->update, w->update, rgn, RGN_DIFF);
        } else {
          HRGN part = RectRgn(partRect);
          CombineRgn(w->update, w->update, part, RGN_DIFF);
          DeleteObject(part);
        }
        if (RgnEmpty(w->update)) {
          DeleteObject(w->update);
          w->update = nullptr;
          w->erase = false;
        }
      }
      if (flags & RDW_NOERASE) w->erase = false;
      if ((flags & RDW_NOFRAME) || ((flags & RDW_FRAME) && frameToo && !rgn && !rect))
        w->ncPaint = false;
    }
    if ((flags & RDW_INTERNALPAINT) && IsVisibleChain(w)) {
      w->internalPaint = true;
      if (w->queue) Wake(*w->queue, QS_PAINT);
    }
    if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
    bool children =
        (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (children) {
      for (HWND c : w->children) {
        Window *cw = Get(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        // The child's window rectangle in this client's coordinates; its part of the
        // region is passed on in its own client coordinates.
        if (!rgn) {
          RECT cr;
          if (!IntersectRect(&cr, &cw->rcWindow, &partRect)) continue;
          OffsetRect(&cr, -cw->rcClient.left, -cw->rcClient.top);
          kids.push_back({c, nullptr, cr});
          continue;
        }
        HRGN cr = RectRgn(cw->rcWindow);
        CombineRgn(cr, cr, rgn, RGN_AND);
        if (RgnEmpty(cr)) {
          DeleteObject(cr);
          continue;
        }
        OffsetRgn(cr, -cw->rcClient.left, -cw->rcClient.top);
        kids.push_back({c, cr, {}});
      }
    }
  }
  for (Kid &k : kids) {
    InvalidateTree(k.hwnd, k.rgn, k.rgn ? nullptr : &k.rect, flags, true);
    if (k.rgn) DeleteObject(k.rgn);
  }
}

// The whole frame is due (frame invalidation is not tracked by region): wParam 1, as the
// platform sends for the entire window.
void SendNcPaint(HWND hwnd) {
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w || !w->ncPaint) return;
    w->ncPaint = false;
    if (EqualRect(&w->rcWindow, &w->rcClient)) return;  // no frame to paint
  }
  SendMessageW(hwnd, WM_NCPAINT, 1, 0);
}

// Sends WM_ERASEBKGND when the window's background is due; answers whether the
// application erased it.
bool SendErase(HWND hwnd) {
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w || !w->erase) return true;
    w->erase = false;
  }
  HDC dc = OpenWindowDC(hwnd, nullptr, DCX_INTERSECTUPDATE);
  if (!dc) return false;
  LRESULT r = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  ReleaseDC(hwnd, dc);
  return r != 0;
}

void EraseTree(HWND hwnd) {
  SendNcPaint(hwnd);
  SendErase(hwnd);
  std::vector<HWND> kids;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return;
    for (HWND c : w->children) {
      Window *cw = Get(c);
      if (cw && (cw->style & WS_VISIBLE)) kids.push_back(c);
    }
  }
  for (HWND c : kids) EraseTree(c);
}

void UpdateTree(HWND hwnd, bool children) {
  bool need;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w || !IsVisibleChain(w)) return;
    need = w->update || w->internalPaint || w->ncPaint;
  }
  if (need) {
    SendNcPaint(hwnd);
    bool paint;
    {
      Lock lock(Mutex());
      Window *w = Get(hwnd);
      paint = w && (w->update || w->internalPaint);
    }
    if (paint) SendMessageW(hwnd, WM_PAINT, 0, 0);
  }
  if (!children) return;
  std::vector<HWND> kids;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return;
    kids = w->children;
  }
  for (HWND c : kids) UpdateTree(c, true);
}

HWND FindPaintIn(Window *w, Queue &q, HWND filter) {
  for (HWND c : w->children) {
    Window *cw = Get(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    if (cw->queue.get() == &q && (cw->update || cw->internalPaint) && WindowFilterMatch(c, filter))
      return c;
    if (HWND found = FindPaintIn(cw, q, filter)) return found;
  }
  return nullptr;
}

}  // namespace

namespace qv::win::detail {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Whether huge pages are given to memory that asks for them (the system's mode "madvise";
// with "always" every suitable block has them, with "never" none does).
bool HugePagesOnRequest() {
  static const bool onRequest = [] {
    char mode[128] = {};
    const int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::read(fd, mode, sizeof mode - 1);
    ::close(fd);
    return n > 0 && std::strstr(mode, "[madvise]") != nullptr;
  }();
  return onRequest;
}

size_t PageRound(size_t bytes) {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

// A surface of a huge page or more is mapped on its own, at a huge-page boundary: a
// full-screen surface then faults in a few huge pages where it would fault in thousands of
// small ones, and comes zeroed without a pass over it. Under the address sanitizer every
// surface comes from calloc, whose blocks it guards.
#if defined(QV_ADDRESS_SANITIZER)
constexpr bool kMapSurfaces = false;
#else
constexpr bool kMapSurfaces = true;
#endif

void *AllocateSurfaceMemory(size_t bytes) {
  if (bytes < kHugePage || !kMapSurfaces) {
    if (void *p = std::calloc(bytes ? bytes : 1, 1)) return p;
    throw std::bad_alloc();
  }
  const size_t length = PageRound(bytes);
  if (length > SIZE_MAX - kHugePage) throw std::bad_alloc();
  const size_t span = length + kHugePage;
  void *m = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<uintptr_t>(m);
  const uintptr_t at = (base + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (at > base) ::munmap(m, at - base);
  if (const uintptr_t end = base + span; end > at + length)
    ::munmap(reinterpret_cast<void *>(at + length), end - (at + length));
  if (HugePagesOnRequest()) ::madvise(reinterpret_cast<void *>(at), length, MADV_HUGEPAGE);
  return reinterpret_cast<void *>(at);
}

void FreeSurfaceMemory(void *p, size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kHugePage || !kMapSurfaces)
    std::free(p);
  else
    ::munmap(p, PageRound(bytes));
}

void WindowTreeChanged() { ++g_treeGeneration; }

void EnsureSurface(Window *w) {
  if (!IsTopLevel(w)) {
    if (!w->pixels.empty()) {
      w->pixels.clear();
      w->pixels.shrink_to_fit();
      w->surfW = w->surfH = 0;
    }
    w->surfaceDrawn = false;
    return;
  }
  // A window may be far larger than any desktop (a damaged dialog template asks for 32767
  // pixels a side); its surface keeps what can be shown, within a side and an area ceiling.
  // The visible regions are clipped to the surface, so nothing draws past it.
  constexpr int kMaxSide = 16384;
  constexpr int64_t kMaxPixels = int64_t{1} << 26;
  int nw = std::clamp(w->rcWindow.right - w->rcWindow.left, 0, kMaxSide);
  int nh = std::clamp(w->rcWindow.bottom - w->rcWindow.top, 0, kMaxSide);
  if (int64_t{nw} * nh > kMaxPixels) nh = static_cast<int>(kMaxPixels / nw);
  if (nw == w->surfW && nh == w->surfH && !(nw && nh && w->pixels.empty())) return;
  SurfacePixels px(static_cast<size_t>(nw) * static_cast<size_t>(nh));
  // A side of 0 (a window shrunk to nothing) has no rows to keep, nor has a surface never
  // drawn on (its pixels are the new one's zeros).
  const int keep = w->surfaceDrawn ? std::min(nw, w->surfW) : 0;
  for (int y = 0; keep > 0 && y < std::min(nh, w->surfH); ++y)
    std::memcpy(px.data() + static_cast<size_t>(y) * nw,
                w->pixels.data() + static_cast<size_t>(y) * w->surfW,
                static_cast<size_t>(keep) * 4);
  w->pixels.swap(px);
  w->surfW = nw;
  w->surfH = nh;
  WindowTreeChanged();
  RefreshDCs(w->hwnd);
}

void PaintDestroyed(Window *w) {
  if (w->update) DeleteObject(w->update);
  w->update = nullptr;
  if (w->windowRgn) DeleteObject(w->windowRgn);
  w->windowRgn = nullptr;
  for (Window::KeptRegion &k : w->kept) {
    if (k.rgn) DeleteObject(k.rgn);
    k = {};
  }
  if (g_locked == w->hwnd) g_locked = nullptr;
  WindowTreeChanged();
  SurfacePixels().swap(w->pixels);
  w->surfW = w->surfH = 0;
  w->surfaceDrawn = false;
  HWND h = w->hwnd;
  for (auto &d : OpenDCs()) {
    if (d.hwnd == h || d.top == h) {
      HRGN empty = CreateRectRgn(0, 0, 0, 0);
      qv::gdi::ResetSurfaceDC(d.hdc, Bits(nullptr), {0, 0}, empty);
      DeleteObject(empty);
      d.top = nullptr;
    }
  }
}

void InvalidateAfterMove(HWND hwnd, const RECT &oldScreen, bool) {
  HWND parent;
  RECT r = oldScreen;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w || IsTopLevel(w)) return;
    Window *p = Get(w->parent);
    if (!p) return;
    parent = p->hwnd;
    POINT o = ClientOrigin(p);
    OffsetRect(&r, -o.x, -o.y);
  }
  NormalizeRect(r);
  // What the window uncovered is due in the siblings there, their frames included (a frame
  // keeps the moved window's pixels otherwise); the parent's own frame lies outside.
  InvalidateTree(parent, nullptr, &r, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME,
                 false);
}

void InvalidateWindowTree(HWND hwnd, bool frame, bool erase) {
  InvalidateTree(
      hwnd, nullptr, nullptr,
      RDW_INVALIDATE | RDW_ALLCHILDREN | (frame ? RDW_FRAME : 0) | (erase ? RDW_ERASE : 0), true);
}

HWND FindPaintWindow(Queue &q, HWND filter) {
  Window *d = Desktop();
  return FindPaintIn(d, q, filter);
}

void SyncErase(HWND hwnd) { EraseTree(hwnd); }

}  // namespace qv::win::detail

namespace qv::win {

SurfaceView GetSurface(HWND topLevel) {
  Lock lock(Mutex());
  Window *w = Get(topLevel);
  if (!w || !IsTopLevel(w) || w->pixels.empty()) return {nullptr, 0, 0, 0};
  return {w->pixels.data(), w->surfW, w->surfH, w->surfW * 4};
}

}  // namespace qv::win

namespace {

// Tells the presenter that the top-level window of hwnd has new pixels: those in *part
// (surface coordinates), else anywhere.
void NotifySurface(HWND hwnd, const RECT *part = nullptr) {
  HWND top;
  RECT dirty;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return;
    Window *t = RootOf(w);
    if (!t || !IsTopLevel(t)) return;
    top = t->hwnd;
    dirty = {0, 0, t->surfW, t->surfH};
    if (part && !IntersectRect(&dirty, &dirty, part)) return;
  }
  Presenter()->SurfaceUpdated(top, dirty);
}

}  // namespace

// ---- Public painting functions ----------------------------------------------------------

BOOL RedrawWindow(HWND hwnd, const RECT *update, HRGN updateRgn, UINT flags) {
  if (!hwnd) {
    std::vector<HWND> tops;
    {
      Lock lock(Mutex());
      tops = Desktop()->children;
    }
    for (HWND t : tops) RedrawWindow(t, nullptr, nullptr, flags | RDW_ALLCHILDREN);
    return TRUE;
  }
  if (!IsWindow(hwnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  HRGN rgn = nullptr;
  RECT rect{};
  if (updateRgn) {
    rgn = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(rgn, updateRgn, nullptr, RGN_COPY);
  } else if (update) {
    rect = *update;
    NormalizeRect(rect);
  }
  if (flags & (RDW_INVALIDATE | RDW_VALIDATE | RDW_INTERNALPAINT | RDW_NOINTERNALPAINT | RDW_FRAME |
               RDW_NOFRAME)) {
    InvalidateTree(hwnd, rgn, !rgn && update ? &rect : nullptr, flags, true);
  }
  if (rgn) DeleteObject(rgn);
  if (flags & RDW_UPDATENOW) {
    UpdateTree(hwnd, (flags & RDW_ALLCHILDREN) || !(flags & RDW_NOCHILDREN));
  } else if (flags & RDW_ERASENOW) {
    if (flags & RDW_NOCHILDREN) {
      SendNcPaint(hwnd);
      SendErase(hwnd);
    } else {
      EraseTree(hwnd);
    }
  }
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase) {
  return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
  return RedrawWindow(hwnd, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hwnd, const RECT *rect) {
  return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
  return RedrawWindow(hwnd, nullptr, rgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  bool has;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    RECT box{};
    has = w->update && GetRgnBox(w->update, &box) != NULLREGION;
    if (rect) *rect = has ? box : RECT{};
  }
  if (has && erase) {
    SendNcPaint(hwnd);
    SendErase(hwnd);
  }
  return has;
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  int type;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w || !rgn) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return ERROR;
    }
    if (w->update)
      type = CombineRgn(rgn, w->update, nullptr, RGN_COPY);
    else
      type = SetRectRgn(rgn, 0, 0, 0, 0) ? NULLREGION : ERROR;
  }
  if (type != NULLREGION && erase) {
    SendNcPaint(hwnd);
    SendErase(hwnd);
  }
  return type;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  std::memset(ps, 0, sizeof *ps);
  if (!IsWindow(hwnd)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  SendNcPaint(hwnd);
  HRGN upd = nullptr;
  bool erase;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) return nullptr;
    upd = w->update ? w->update : CreateRectRgn(0, 0, 0, 0);
    w->update = nullptr;
    erase = w->erase;
    w->erase = false;
    w->internalPaint = false;
    w->inPaint = true;
  }
  // The DC is clipped to what was invalid (the region moves to the DC, in screen
  // coordinates); the update region is now empty.
  RECT box{};
  GetRgnBox(upd, &box);
  RECT cl{};
  POINT org{0, 0};
  {
    Lock lock(Mutex());
    if (Window *w = Get(hwnd)) {
      cl = {0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
      org = ClientOrigin(w);
    }
  }
  IntersectRect(&ps->rcPaint, &box, &cl);
  OffsetRgn(upd, org.x, org.y);
  HDC dc = OpenWindowDC(hwnd, upd, DCX_INTERSECTRGN, true);
  ps->hdc = dc;
  ps->fErase = TRUE;
  if (erase && dc)
    ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  else
    ps->fErase = FALSE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT *ps) {
  if (!ps) return FALSE;
  {
    Lock lock(Mutex());
    if (Window *w = Get(hwnd)) w->inPaint = false;
  }
  if (ps->hdc) ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd) hwnd = GetDesktopWindow();
  return OpenWindowDC(hwnd, nullptr, 0);
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  if (!hwnd) hwnd = GetDesktopWindow();
  HDC dc = OpenWindowDC(hwnd, clip, flags);
  if (dc && (flags & DCX_VALIDATE) && (flags & DCX_INTERSECTUPDATE)) ValidateRect(hwnd, nullptr);
  if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) DeleteObject(clip);
  return dc;
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd) hwnd = GetDesktopWindow();
  return OpenWindowDC(hwnd, nullptr, DCX_WINDOW);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  HWND owner = nullptr;
  RECT reach{};
  bool whole = false;
  {
    Lock lock(Mutex());
    auto &v = OpenDCs();
    auto it = std::find_if(v.begin(), v.end(), [&](const OpenDC &d) { return d.hdc == hdc; });
    if (it == v.end()) return 0;
    owner = it->hwnd;
    reach = it->reach;
    // A DC left on another top-level window's pixels (its window moved to another parent)
    // may have drawn anywhere in them.
    Window *w = Get(owner);
    Window *t = w ? RootOf(w) : nullptr;
    whole = !t || t->hwnd != it->top;
    if (it->extra) DeleteObject(it->extra);
    v.erase(it);
  }
  (void)hwnd;
  DeleteDC(hdc);
  // Only what the DC could reach has changed.
  NotifySurface(owner, whole ? nullptr : &reach);
  return 1;
}

BOOL LockWindowUpdate(HWND hwnd) {
  HWND old;
  {
    Lock lock(Mutex());
    if (hwnd && g_locked && g_locked != hwnd) return FALSE;
    if (hwnd && !Get(hwnd)) return FALSE;
    old = g_locked;
    g_locked = hwnd;
    WindowTreeChanged();
    if (Window *w = Get(hwnd ? hwnd : old)) RefreshDCs(RootOf(w)->hwnd);
  }
  if (!hwnd && old && IsWindow(old))
    RedrawWindow(old, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip, HRGN update,
                   LPRECT updateRect, UINT flags) {
  HRGN inval = CreateRectRgn(0, 0, 0, 0);
  std::vector<HWND> movedChildren;
  {
    Lock lock(Mutex());
    Window *w = Get(hwnd);
    if (!w) {
      DeleteObject(inval);
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return ERROR;
    }
    RECT cl{0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
    RECT area = scroll ? *scroll : cl;
    RECT clipR = clip ? *clip : cl;
    IntersectRect(&clipR, &clipR, &cl);
    RECT src;
    IntersectRect(&src, &area, &clipR);
    Window *top = RootOf(w);
    POINT co = ClientOrigin(w);
    POINT base = top ? WindowOrigin(top) : POINT{0, 0};
    POINT o{co.x - base.x, co.y - base.y};
    // Visible client pixels in client coordinates.
    HRGN vis = VisibleRegion(w, ((w->style & WS_CLIPSIBLINGS) ? DCX_CLIPSIBLINGS : 0) |
                                    ((flags & SW_SCROLLCHILDREN) ? kWithChildren : 0));
    OffsetRgn(vis, -o.x, -o.y);
    HRGN srcR = RectRgn(src);
    CombineRgn(srcR, srcR, vis, RGN_AND);
    HRGN dst = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(dst, srcR, nullptr, RGN_COPY);
    OffsetRgn(dst, dx, dy);
    HRGN clipRgn = RectRgn(clipR);
    CombineRgn(dst, dst, clipRgn, RGN_AND);
    CombineRgn(dst, dst, vis, RGN_AND);
    // Pixels move from dst - (dx,dy) to dst.
    if (top && !top->pixels.empty() && (dx || dy)) {
      std::vector<uint32_t> snapshot(top->pixels.begin(), top->pixels.end());
      int sw = top->surfW;
      for (const RECT &r : RegionRects(dst)) {
        for (int y = r.top; y < r.bottom; ++y) {
          int sy = y - dy + o.y;
          int ty = y + o.y;
          if (sy < 0 || sy >= top->surfH || ty < 0 || ty >= top->surfH) continue;
          for (int x = r.left; x < r.right; ++x) {
            int sx = x - dx + o.x;
            int tx = x + o.x;
            if (sx < 0 || sx >= sw || tx < 0 || tx >= sw) continue;
            top->pixels[static_cast<size_t>(ty) * sw + tx] =
                snapshot[static_cast<size_t>(sy) * sw + sx];
          }
        }
      }
    }
    // What the scroll uncovered: the scrolled area less the pixels that arrived.
    HRGN areaR = RectRgn(src);
    CombineRgn(inval, areaR, dst, RGN_DIFF);
    // Pending invalid parts inside the area move with the pixels.
    if (w->update) {
      HRGN moving = CreateRectRgn(0, 0, 0, 0);
      CombineRgn(moving, w->update, areaR, RGN_AND);
      OffsetRgn(moving, dx, dy);
      CombineRgn(moving, moving, clipRgn, RGN_AND);
      CombineRgn(w->update, w->update, areaR, RGN_DIFF);
      CombineRgn(w->update, w->update, moving, RGN_OR);
      DeleteObject(moving);
    }
    DeleteObject(areaR);
    DeleteObject(vis);
    DeleteObject(srcR);
    DeleteObject(dst);
    DeleteObject(clipRgn);
    if (flags & SW_SCROLLCHILDREN) {
      for (HWND c : w->children) {
        Window *cw = Get(c);
        if (!cw) continue;
        RECT x;
        if (!scroll || IntersectRect(&x, &cw->rcWindow, &area)) movedChildren.push_back(c);
      }
    }
  }
  for (HWND c : movedChildren) {
    RECT r;
    {
      Lock lock(Mutex());
      Window *cw = Get(c);
      if (!cw) continue;
      r = cw->rcWindow;
    }
    SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0,
                 SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_DEFERERASE);
  }
  if (flags & SW_INVALIDATE)
    RedrawWindow(
        hwnd, nullptr, inval,
        RDW_INVALIDATE | RDW_ALLCHILDREN | ((flags & SW_ERASE) ? RDW_ERASE | RDW_ERASENOW : 0));
  if (update) CombineRgn(update, inval, nullptr, RGN_COPY);
  RECT box{};
  int type = GetRgnBox(inval, &box);
  if (updateRect) *updateRect = box;
  DeleteObject(inval);
  NotifySurface(hwnd);
  return type;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT *scroll, const RECT *clip) {
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr,
                        SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}

BOOL PrintWindow(HWND hwnd, HDC hdc, UINT flags) {
  if (!IsWindow(hwnd) || !hdc) return FALSE;
  LPARAM prf = PRF_CHILDREN | PRF_CLIENT | PRF_ERASEBKGND | PRF_OWNED;
  if (!(flags & 1)) prf |= PRF_NONCLIENT;  // PW_CLIENTONLY
  SendMessageW(hwnd, WM_PRINT, reinterpret_cast<WPARAM>(hdc), prf);
  return TRUE;
}
