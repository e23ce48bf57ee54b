// A small owner-drawn push button showing one of a few bitmap resources by its state:
// the id itself, id + 1 while pressed, id + 3 while disabled.
#pragma once

#include "controls/ui/uxtheme.h"
#include "platform/owl/controls/control.h"

class TSICNButton : public owl::TButton {
 public:
  TSICNButton(owl::TWindow *parent, int id, int bitmapId);
  ~TSICNButton() override;

  void DrawItem(const DRAWITEMSTRUCT &drawInfo) override;
  // The bitmap resource drawn for the window's state and the item state.
  int BitmapFor(bool disabled, UINT itemState) const;

  static constexpr USHORT PressedVariant = 0x2;
  static constexpr USHORT DisabledVariant = 0x8;

 protected:
  void SetupWindow() override;

 private:
  int bitmapId;
  USHORT variants = PressedVariant | DisabledVariant;
  HTHEME theme = nullptr;
};
