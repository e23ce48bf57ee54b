/*
 * Draws the check mark table with plain GDI calls into a new bitmap, cell by cell through a
 * temporary memory DC, and hands the bitmap to the caller.
 */
#include "platform/gdi/sysbitmaps.h"

#include "platform/gdi/gdi.h"

namespace qv::gdi {

namespace {

constexpr int kCell = 13;

void DrawCheckCell(HDC dc, int column, int row) {
  int x = column * kCell, y = row * kCell;
  // Column 3, for example, is both pressed and checked.
  bool pressed = column >= 2, checked = column % 2 == 1;
  HBRUSH face = CreateSolidBrush(pressed ? RGB(192, 192, 192) : RGB(255, 255, 255));
  HPEN frame = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HGDIOBJ oldBrush = SelectObject(dc, face), oldPen = SelectObject(dc, frame);
  if (row == 1)
    Ellipse(dc, x, y, x + kCell, y + kCell);
  else
    Rectangle(dc, x, y, x + kCell, y + kCell);
  // GDI doesn't delete a brush or pen that is still selected, so the old ones go back first.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(face);
  DeleteObject(frame);
  if (!checked) return;
  COLORREF ink = row == 2 ? RGB(128, 128, 128) : RGB(0, 0, 0);
  if (row == 1) {
    HBRUSH dot = CreateSolidBrush(ink);
    // Right and bottom are exclusive: a 5 x 5 dot with 4 pixels on each side.
    RECT r{x + 4, y + 4, x + 9, y + 9};
    FillRect(dc, &r, dot);
    DeleteObject(dot);
    return;
  }
  // A tick three pixels thick: down from (3, 5) to (5, 7), then up to (9, 3).
  for (int t = 0; t < 3; ++t) {
    for (int i = 0; i <= 2; ++i) SetPixel(dc, x + 3 + i, y + 5 + i + t, ink);
    // Starts at 1 because the first stroke already drew (5, 7).
    for (int i = 1; i <= 4; ++i) SetPixel(dc, x + 5 + i, y + 7 - i + t, ink);
  }
}

}  // namespace

HBITMAP CreateSystemBitmap(int id) {
  if (id != OBM_CHECKBOXES) return nullptr;
  HBITMAP bitmap = CreateBitmap(4 * kCell, 3 * kCell, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) DrawCheckCell(dc, column, row);
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

}  // namespace qv::gdi
