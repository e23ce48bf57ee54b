// ZEL::Popup: a pale-yellow window with a wrapped text, placed by its owner next to the mouse
// (the error icon's message, the tips of bitmap-and-text buttons). The owner deletes it.
#pragma once

#include <memory>

#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/owl/windows/window.h"
#include "utility/text/zelstring.h"

namespace ZEL {

class Popup : public owl::TWindow {
 public:
  // Text wraps at this width.
  static constexpr int kWrapWidth = 300;
  // Kept this far inside the work area's right edge.
  static constexpr int kRightMargin = 10;

  // Made and shown at once (without activation, while the application is visible) at point
  // + (2, 2), in screen coordinates, sized to the text.
  Popup(owl::TWindow *parent, const owl::TPoint &point, const String &text);
  ~Popup() override;

  bool Create() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;

  const String &GetText() const { return text; }

 protected:
  void SetupWindow() override;

 private:
  void ShowIfVisible();

  String text;
  std::unique_ptr<owl::TGadgetWindowFont2> font;
  owl::TPoint position;
};

}  // namespace ZEL
