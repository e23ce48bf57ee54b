// The zoom view's row of numbered channel buttons: a borderless themed gadget window holding
// one button per channel slot (never fewer than four), pressed while the channel has a pane.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "controls/ui/toolbargadgets.h"

namespace ZELControls {

// A UxGadgetWindow without a border, as a child.
class UxBorderlessGadgetWindow : public UxGadgetWindow {
 public:
  explicit UxBorderlessGadgetWindow(owl::TWindow *parent, owl::TFont *font = nullptr);
};

}  // namespace ZELControls

namespace ZoomView {

class ChannelButtons : public ZELControls::UxBorderlessGadgetWindow {
 public:
  explicit ChannelButtons(owl::TWindow *parent);
  // Buttons "1" to "count" with ids 5 + k, button k pressed where shown[k] is set.
  void Rebuild(int count, const std::vector<bool> &shown);
  int ButtonCount() const { return int(GadgetCount()); }
  // Whether button k is down.
  bool Pressed(int channel) const;
};

}  // namespace ZoomView
