// libFuzzer entry for the templates the window system reads from memory: the bytes as a
// dialog template (created, then destroyed) and as a menu template (loaded and walked).
// Neither form carries its size, so the input sits at the start of a larger block: zeros for
// the dialog (whose reader stops at 1 MiB), and for the menu a fill that ends every open
// level within a few items. Sizes, font and item count are taken as read: the window
// system's own ceilings are what bound them.
#include <cstring>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"

namespace {

INT_PTR Proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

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
