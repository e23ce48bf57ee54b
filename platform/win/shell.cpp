// Dropped files, files handed over by a later instance, carets and cursors from bit planes.
#include "platform/win/shell.h"

#include <atomic>
#include <cstring>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/win/internal.h"
#include "platform/win/lifecycle_internal.h"
#include "platform/win/metrics.h"

using namespace qv::win::detail;

// ---- Dropped files ----------------------------------------------------------------------

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  // The style is read, changed and written back so that the other extended bits survive. DropFiles
  // tests this same bit when it looks for a target.
  LONG ex = GetWindowLongW(hwnd, GWL_EXSTYLE);
  SetWindowLongW(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~WS_EX_ACCEPTFILES));
}

namespace {

// The names in a drop, as UTF-16 strings; empty when the block is damaged.
std::vector<std::u16string> DropNames(HDROP drop) {
  // Each name ends with a zero and an empty name ends the list, so "a", 0, "b", 0, 0 gives two
  // names. A last name that runs to the end of the block without its zero is left out.
  std::vector<std::u16string> out;
  auto *base = static_cast<const BYTE *>(GlobalLock(drop));
  if (!base) return out;
  SIZE_T size = GlobalSize(drop);
  DROPFILES df{};
  if (size >= sizeof df) {
    std::memcpy(&df, base, sizeof df);
    size_t pos = df.pFiles;
    std::u16string cur;
    while (pos < size) {
      char16_t c;
      if (df.fWide) {
        // A single leftover byte cannot form a wide character, and reading two would pass the end
        // of the block.
        if (pos + 2 > size) break;
        std::memcpy(&c, base + pos, 2);
        pos += 2;
      } else {
        // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
        c = static_cast<unsigned char>(base[pos]);
        pos += 1;
      }
      if (c == 0) {
        if (cur.empty()) break;
        out.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
  }
  GlobalUnlock(drop);
  return out;
}

}  // namespace

// The block is parsed anew on each call. Index 0xFFFFFFFF asks for the count, so it is tested
// before the range check. With no buffer the result is the length without the zero. Otherwise the
// name is cut to fit: "a.txt" with size 4 stores "a.t" and a zero, and returns 3.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  std::vector<std::u16string> names = DropNames(drop);
  if (index == 0xFFFFFFFF) return static_cast<UINT>(names.size());
  if (index >= names.size()) return 0;
  const std::u16string &n = names[index];
  if (!buffer || size == 0) return static_cast<UINT>(n.size());
  UINT c = std::min<UINT>(static_cast<UINT>(n.size()), size - 1);
  std::memcpy(buffer, n.data(), c * sizeof(WCHAR));
  buffer[c] = 0;
  return c;
}

// FALSE has two meanings: the block could not be read, and pt is untouched, or the drop fell
// outside the client area, and pt is still filled in.
BOOL DragQueryPoint(HDROP drop, LPPOINT pt) {
  auto *p = static_cast<const DROPFILES *>(GlobalLock(drop));
  if (!p || GlobalSize(drop) < sizeof(DROPFILES)) {
    if (p) GlobalUnlock(drop);
    return FALSE;
  }
  if (pt) *pt = p->pt;
  BOOL client = !p->fNC;
  GlobalUnlock(drop);
  return client;
}

// Frees the block that DropFiles allocated, so the handle must not be queried afterwards.
void DragFinish(HDROP drop) { GlobalFree(drop); }

namespace qv::win {

bool DropFiles(POINT screen, const std::vector<std::u16string> &files) {
  HWND target = WindowFromPoint(screen);
  // A child that does not accept files passes the drop to its parent. The climb ends at the first
  // window without WS_CHILD, so a drop never reaches an owner window.
  while (target && !(GetWindowLongW(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) {
    if (!(GetWindowLongW(target, GWL_STYLE) & WS_CHILD)) {
      target = nullptr;
      break;
    }
    target = GetParent(target);
  }
  if (!target || files.empty()) return false;
  // One unit per name for its zero, plus one for the empty name that ends the list: "ab" and "c"
  // need 1 + 3 + 2 = 6. The zeros are never written below; they come from GMEM_ZEROINIT.
  size_t chars = 1;
  for (auto &f : files) chars += f.size() + 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(WCHAR));
  if (!h) return false;
  auto *p = static_cast<BYTE *>(GlobalLock(h));
  DROPFILES df{};
  df.pFiles = sizeof(DROPFILES);
  POINT client = screen;
  ScreenToClient(target, &client);
  RECT cr;
  GetClientRect(target, &cr);
  df.fNC = PtInRect(&cr, client) ? FALSE : TRUE;
  df.pt = client;
  df.fWide = TRUE;
  std::memcpy(p, &df, sizeof df);
  auto *w = reinterpret_cast<WCHAR *>(p + sizeof(DROPFILES));
  for (auto &f : files) {
    std::memcpy(w, f.data(), f.size() * sizeof(WCHAR));
    w += f.size() + 1;
  }
  GlobalUnlock(h);
  // Once posted, the block belongs to the receiver, which releases it with DragFinish. Only a
  // failed post leaves it to be freed here.
  if (!PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(h), 0)) {
    GlobalFree(h);
    return false;
  }
  return true;
}

UINT HandOffFiles(HWND window, UINT message, const std::vector<std::u16string> &files,
                  UINT timeoutMs) {
  // The shared pointer keeps the queue alive after the lock is released, so the wait in RunOnQueue
  // happens without holding it.
  std::shared_ptr<Queue> queue;
  {
    Lock lock(Mutex());
    Window *w = Get(window);
    if (!w || !w->queue) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    queue = w->queue;
  }
  // Everything the work needs is its own: it may still run after a timed-out caller left.
  auto sent = std::make_shared<std::atomic<UINT>>(0);
  auto work = [window, message, files, sent]() -> LRESULT {
    if (!IsWindow(window)) return 0;
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(GetLastActivePopup(window));
    for (const std::u16string &name : files) {
      // Handling the previous message may have destroyed the window, so it is checked again before
      // each name.
      if (!IsWindow(window)) break;
      ATOM atom = name.empty() ? 0 : GlobalAddAtomW(name.c_str());
      if (!atom) continue;
      WCHAR back[257];
      UINT n = GlobalGetAtomNameW(atom, back, 257);
      // Atom names ignore case, so an atom that already existed may give back another spelling. A
      // name is sent and counted only if it reads back exactly.
      if (std::u16string_view(back, n) == name) {
        SendMessageW(window, message, atom, 0);
        ++*sent;
      }
      // The atom lives only while SendMessageW runs, so the receiver has to fetch the name inside
      // its handler.
      GlobalDeleteAtom(atom);
    }
    return 0;
  };
  // A timeout counts as an error only if no name got through; otherwise the caller receives the
  // number sent so far.
  if (!RunOnQueue(queue, std::move(work), timeoutMs, nullptr) && !*sent) SetError(ERROR_TIMEOUT);
  return sent->load();
}

}  // namespace qv::win

// ---- Carets ------------------------------------------------------------------------------

namespace {

struct Caret {
  HWND hwnd = nullptr;
  HBITMAP bitmap = nullptr;
  int width = 0;
  int height = 0;
  POINT pos{0, 0};
  // A count, not a flag: the caret shows only at 0. It starts at 1, so a new caret needs one
  // ShowCaret, and two HideCaret calls need two.
  int hidden = 1;
  bool drawn = false;
};

thread_local Caret t_caret;
UINT g_blink = 530;

RECT CaretRect(const Caret &c) {
  return RECT{c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height};
}

// The caret is shown by inverting its rectangle in the client area.
void Invert(Caret &c) {
  if (!IsWindow(c.hwnd)) return;
  HDC dc = GetDC(c.hwnd);
  if (!dc) return;
  // A bitmap value of 1 is a marker, not a handle, and takes the solid inversion below.
  if (c.bitmap && reinterpret_cast<uintptr_t>(c.bitmap) > 1) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, c.bitmap);
    BitBlt(dc, c.pos.x, c.pos.y, c.width, c.height, mem, 0, 0, SRCINVERT);
    SelectObject(mem, old);
    DeleteDC(mem);
  } else {
    PatBlt(dc, c.pos.x, c.pos.y, c.width, c.height, DSTINVERT);
  }
  ReleaseDC(c.hwnd, dc);
  // Inverting twice restores the pixels, so this flag must flip with each successful pass. The
  // early returns leave it alone because nothing was painted.
  c.drawn = !c.drawn;
}

void Undraw(Caret &c) {
  if (c.drawn) Invert(c);
}

void Redraw(Caret &c) {
  if (c.hidden == 0 && !c.drawn) Invert(c);
}

}  // namespace

namespace qv::win::detail {
void CaretWindowDestroyed(HWND hwnd) {
  // The state is dropped without undrawing, since the window's pixels go with it. Only the calling
  // thread's caret is looked at.
  if (t_caret.hwnd == hwnd) t_caret = Caret{};
}
}  // namespace qv::win::detail

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
  // The caret is kept per thread, so the window must belong to the caller. A refused call leaves
  // the existing caret in place.
  if (!IsWindow(hwnd) || GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  DestroyCaret();
  Caret c;
  c.hwnd = hwnd;
  c.bitmap = bitmap;
  // A real bitmap's own size overrides the width and height passed in.
  if (bitmap && reinterpret_cast<uintptr_t>(bitmap) > 1) {
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    width = bm.bmWidth;
    height = bm.bmHeight;
  }
  c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
  c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
  t_caret = c;
  return TRUE;
}

BOOL DestroyCaret() {
  if (!t_caret.hwnd) return FALSE;
  Undraw(t_caret);
  t_caret = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  if (!t_caret.hwnd || (hwnd && hwnd != t_caret.hwnd) || t_caret.hidden == 0) return FALSE;
  if (--t_caret.hidden == 0) Redraw(t_caret);
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  if (!t_caret.hwnd || (hwnd && hwnd != t_caret.hwnd)) return FALSE;
  Undraw(t_caret);
  ++t_caret.hidden;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  if (!t_caret.hwnd) return FALSE;
  if (t_caret.pos.x == x && t_caret.pos.y == y) return TRUE;
  // The old rectangle must be inverted back before pos changes, or its pixels would stay inverted.
  // Redraw does nothing while the caret is hidden.
  Undraw(t_caret);
  t_caret.pos = POINT{x, y};
  Redraw(t_caret);
  return TRUE;
}

BOOL GetCaretPos(LPPOINT pt) {
  if (!pt || !t_caret.hwnd) return FALSE;
  *pt = t_caret.pos;
  return TRUE;
}

UINT GetCaretBlinkTime() { return g_blink; }

BOOL SetCaretBlinkTime(UINT ms) {
  g_blink = ms;
  return TRUE;
}

BOOL GetGUIThreadInfo(DWORD threadId, GUITHREADINFO *info) {
  // Only the calling thread can be queried, by 0 or by its own id, because t_caret is thread
  // local.
  if (!info || info->cbSize != sizeof(GUITHREADINFO) ||
      (threadId && threadId != GetCurrentThreadId())) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->flags = 0;
  info->hwndActive = GetActiveWindow();
  info->hwndFocus = GetFocus();
  info->hwndCapture = GetCapture();
  info->hwndMenuOwner = nullptr;
  info->hwndMoveSize = nullptr;
  info->hwndCaret = t_caret.hwnd;
  info->rcCaret = t_caret.hwnd ? CaretRect(t_caret) : RECT{};
  if (t_caret.hwnd && t_caret.hidden == 0) info->flags |= GUI_CARETBLINKING;
  return TRUE;
}

// ---- Cursors from bit planes ----------------------------------------------------------

HCURSOR CreateCursor(HINSTANCE, int xHotSpot, int yHotSpot, int width, int height,
                     const void *andPlane, const void *xorPlane) {
  if (width <= 0 || height <= 0 || !andPlane || !xorPlane) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Rows of one-bit pixels are padded to 16 bits: width 17 gives 32 / 16 * 2 = 4 bytes.
  size_t stride = static_cast<size_t>((width + 15) / 16 * 2);
  size_t plane = stride * static_cast<size_t>(height);
  std::vector<BYTE> bits(plane * 2);
  std::memcpy(bits.data(), andPlane, plane);
  std::memcpy(bits.data() + plane, xorPlane, plane);
  // With no colour bitmap, one mask of double height carries both planes, AND above XOR. A 32 by
  // 32 cursor has 128 bytes per plane and a 32 by 64 mask.
  HBITMAP mask = CreateBitmap(width, height * 2, 1, 1, bits.data());
  if (!mask) return nullptr;
  ICONINFO ii{};
  ii.fIcon = FALSE;
  ii.xHotspot = static_cast<DWORD>(xHotSpot);
  ii.yHotspot = static_cast<DWORD>(yHotSpot);
  ii.hbmMask = mask;
  ii.hbmColor = nullptr;
  HICON c = CreateIconIndirect(&ii);
  DeleteObject(mask);
  return c;
}
