// The zoom view's toolbar: undo and redo of selections, the two mode buttons and the two
// readouts with their labels, and the readout gadget that writes its text left-aligned on the
// button face.
//
// Threads: GUI thread only.
#pragma once

#include <string>

#include "platform/owl/gadgets/gadgetwi.h"

namespace ZoomView {

// Gadget ids of the readouts.
inline constexpr int kTimeReadout = 100;
inline constexpr int kValueReadout = 101;

class ReadoutGadget : public owl::TTextGadget {
 public:
  ReadoutGadget(int id, owl::uint numChars);
  void Paint(owl::TDC &dc) override;
};

class ZoomToolbar : public owl::TControlBar {
 public:
  explicit ZoomToolbar(owl::TWindow *parent);
  // The mode buttons show the mode; the readouts and the value label their texts.
  void ShowMode(bool stacked);
  void ShowReadouts(const std::u16string &time, const std::u16string &value,
                    const std::u16string &valueLabel);
  std::u16string TextOf(int id) const;
  bool ButtonDown(int id) const;
};

}  // namespace ZoomView
