/*
 * Loads the bitmap anew for each draw, XORs it onto the target through a memory context and frees
 * both before returning, so no GDI object outlives the call.
 */
#include "controls/ui/bitmapcursor.h"

#include "platform/gdi/gdi.h"

void BitmapCursor::Draw(HDC dc) {
  HINSTANCE instance = module ? module->GetHandle() : nullptr;
  HBITMAP bitmap = ::LoadBitmapW(instance, MAKEINTRESOURCEW(bitmapId));
  if (!bitmap) return;
  BITMAP info{};
  ::GetObjectW(bitmap, sizeof info, &info);
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(dc, x - hotX, y - hotY, info.bmWidth, info.bmHeight, memory, 0, 0, SRCINVERT);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::DeleteObject(bitmap);
}
