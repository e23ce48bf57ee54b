// libFuzzer entry for the templates the window system reads from memory: the bytes as a
// dialog template (created, then destroyed) and as a menu template (loaded and walked).
// Neither form carries its size, so the input sits at the start of a larger block: zeros for
// the dialog (whose reader stops at 1 MiB), and for the menu a fill that ends every open
// level within a few items.
#include <cstring>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"

namespace {

INT_PTR Proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

WORD Word(const BYTE *p) { return static_cast<WORD>(p[0] | p[1] << 8); }
void Clamp(BYTE *p, WORD most) {
  if (Word(p) > most) {
    p[0] = static_cast<BYTE>(most);
    p[1] = static_cast<BYTE>(most >> 8);
  }
}

// A top-level window gets a surface of its full size, however large (the input
// win/tests/data/fuzz/dialog_huge_window.bin): the dialog's size and font size are held small so
// that the rest of the reader is fuzzed until that is bounded.
void HoldDialogSmall(BYTE *t, size_t size) {
  bool ex = size >= 4 && Word(t) == 1 && Word(t + 2) == 0xFFFF;
  // Up to 64 controls: a count of zeros to read through costs time, not coverage.
  if (size >= (ex ? 18u : 10u)) Clamp(t + (ex ? 16 : 8), 64);
  size_t at = ex ? 22 : 14;  // cx
  if (size < at + 4) return;
  Clamp(t + at, 160);
  Clamp(t + at + 2, 120);
  at += 4;
  for (int field = 0; field < 3 && at + 2 <= size; ++field) {  // menu, class, title
    WORD first = Word(t + at);
    if (first == 0xFFFF && field < 2) {
      at += 4;
    } else {
      while (at + 2 <= size && Word(t + at)) at += 2;
      at += 2;
    }
  }
  if (at + 2 <= size) Clamp(t + at, 48);
}

void Walk(HMENU menu, int depth) {
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n && i < 4096; ++i) {
    WCHAR text[64];
    GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    if (HMENU sub = GetSubMenu(menu, i); sub && depth < 40) Walk(sub, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  constexpr size_t kSpan = size_t{1} << 20;
  if (size > kSpan / 4) return 0;
  static std::vector<BYTE> block(kSpan + 64);
  static size_t dirty = 0;
  std::memset(block.data(), 0, dirty);
  std::memcpy(block.data(), data, size);
  dirty = size;
  HoldDialogSmall(block.data(), size);
  if (HWND dlg = CreateDialogIndirectParamW(
          nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(block.data()), nullptr, &Proc, 0))
    DestroyWindow(dlg);

  // Every dword 0x80 reads as an item with the end mark in either form, at any even offset.
  // The fill reaches past the farthest start of items a header may name (64 KiB on).
  size_t fill = (size + 3) & ~size_t{3};
  dirty = fill + 0x10000 + 4096;
  std::memcpy(block.data(), data, size);
  for (size_t i = fill; i < dirty; i += 4) {
    const BYTE end[4] = {0x80, 0, 0, 0};
    std::memcpy(block.data() + i, end, 4);
  }
  block[2] &= 0xFE;  // items at an even offset, where the fill reads as end marks
  if (HMENU menu = LoadMenuIndirectW(block.data())) {
    Walk(menu, 0);
    DestroyMenu(menu);
  }
  return 0;
}
