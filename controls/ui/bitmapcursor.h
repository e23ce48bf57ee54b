// The data cursor of a view and the one drawn by inverting a bitmap, so that drawing it
// twice at the same place erases it.
#pragma once

#include "platform/owl/app/module.h"
#include "platform/win/win.h"

// A cursor over a view's data: shown or not, at a position in the view's pixels.
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual void Draw(HDC dc) = 0;
  bool visible = false;
  int x = 0, y = 0;
};

class BitmapCursor : public Cursor {
 public:
  // The bitmap resource of module (the program's when null), with its hot spot.
  BitmapCursor(int bitmapId, owl::TModule *module, int hotX, int hotY)
      : bitmapId(bitmapId), module(module), hotX(hotX), hotY(hotY) {}
  // XORs the bitmap onto dc with its hot spot at (x, y); nothing without the bitmap.
  void Draw(HDC dc) override;

  int bitmapId;
  owl::TModule *module;
  int hotX, hotY;
};
