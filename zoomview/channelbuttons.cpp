/*
 * Replaces a window's numbered buttons as a whole and reads their state back by id: Rebuild gives
 * button k the id kFirstChannelButtonId + k and Pressed looks it up by the same sum, so the two
 * must change together.
 */
#include "zoomview/channelbuttons.h"

#include <string>

#include "controls/ui/uxgadget.h"
#include "platform/gdi/gdi.h"
#include "zoomview/zoomlayout.h"

namespace ZELControls {

UxBorderlessGadgetWindow::UxBorderlessGadgetWindow(owl::TWindow *parent, owl::TFont *font)
    : UxGadgetWindow(parent, Horizontal, font) {
  Attr.Style = (Attr.Style & ~WS_BORDER) | WS_CHILD | WS_VISIBLE;
}

}  // namespace ZELControls

namespace ZoomView {

namespace {

// The average character width of the gadget windows' font on the screen.
int AverageCharWidth() {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  // Six pixels serve when the metrics could not be read and tm is still zero, so a button's width
  // cannot come out as 0.
  return tm.tmAveCharWidth > 0 ? int(tm.tmAveCharWidth) : 6;
}

}  // namespace

ChannelButtons::ChannelButtons(owl::TWindow *parent) : UxBorderlessGadgetWindow(parent) {
  SetShrinkWrap(true, true);
}

void ChannelButtons::Rebuild(int count, const std::vector<bool> &shown) {
  while (owl::TGadget *g = FirstGadget()) {
    Remove(*g);
    delete g;
  }
  for (int k = 0; k < count; ++k) {
    auto *button = new UxCustomButtonGadget(kFirstChannelButtonId + k, owl::TResId(),
                                            owl::TButtonTextGadget::sText);
    std::u16string text;
    for (char c : std::to_string(k + 1)) text += char16_t(c);
    button->SetText(text.c_str(), false);
    button->SetShadowStyle(owl::TButtonGadget::DoubleShadow);
    button->SetShrinkWrap(false, true);
    button->SetSize(owl::TSize(4 * AverageCharWidth(), 0));
    // A channel beyond the end of shown counts as not shown: with count 4 and two entries, buttons
    // "3" and "4" start up.
    const bool down = size_t(k) < shown.size() && shown[size_t(k)];
    button->SetButtonState(down ? owl::TButtonGadget::Down : owl::TButtonGadget::Up);
    Insert(*button);
  }
  if (GetHandle()) LayoutSession();
}

bool ChannelButtons::Pressed(int channel) const {
  auto *g = dynamic_cast<owl::TButtonGadget *>(GadgetWithId(kFirstChannelButtonId + channel));
  // An id without a button gives null here and so counts as not pressed.
  return g && g->GetButtonState() == owl::TButtonGadget::Down;
}

}  // namespace ZoomView
