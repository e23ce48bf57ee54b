// A small image-only button gadget drawn flat: one framed rectangle whose pen and fill show the
// normal, hot, pressed and disabled looks, with or without a desktop theme. GUI thread.
#pragma once

#include "controls/ui/uxgadget.h"

class FlatButtonGadget : public UxSizableButtonGadget {
 public:
  // Looks of the frame, in drawing order of precedence: disabled, down or pressed, hot.
  enum TLook { LookNormal = 1, LookHot = 2, LookPressed = 3, LookDisabled = 4 };

  // An enabled, up command button showing the glyph at its natural size.
  FlatButtonGadget(int id, owl::TResId glyph);

  // Always the flat frame, themed or not.
  void PaintBorder(owl::TDC &dc) override;
  // The base's release; hot again while the point is still over the gadget.
  void LButtonUp(uint modKeys, const owl::TPoint &point) override;
  // Draws the frame of the current look over rect.
  void PaintThemedBackground(owl::TDC &dc, const owl::TRect &rect) override;
  LPCWSTR GetGadgetClassName() const override { return u"FlatButtonGadget"; }
  const char *GetTypeName() const override { return "FlatButtonGadget"; }

  TLook CurrentLook() const;
  // The pen and fill colours of a look.
  static COLORREF PenColour(TLook look);
  static COLORREF FillColour(TLook look);
};
