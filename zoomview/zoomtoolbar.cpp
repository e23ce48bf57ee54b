/*
 * Builds the bar once in the constructor and later reaches its gadgets by id, so the ids tie the
 * inserts to the calls that follow. ShowMode and ShowReadouts push state in; TextOf and ButtonDown
 * read it back from the gadgets, as no copy is kept here. A lookup that finds no gadget of the
 * expected type changes nothing, or yields empty text or false.
 */
#include "zoomview/zoomtoolbar.h"

#include "controls/ui/uxgadget.h"
#include "platform/gdi/gdi.h"
#include "platform/owl/gdi/dc.h"
#include "platform/win/metrics.h"
#include "views/viewbase/viewadaptor.h"
#include "zoomview/zoomlayout.h"

namespace ZoomView {

namespace {

// Lets ShowReadouts find the label and change its text; the time label has id -1 because its text
// stays as built.
constexpr int kValueLabel = 102;

// The text of a button or label: the module's string of that id, else the fallback.
ZEL::String TextFor(UINT id, const char16_t *fallback) {
  return viewbase::DefaultViewName(id, fallback);
}

// The gadget is allocated here and belongs to the bar once inserted, so the result must go to
// Insert.
UxCustomButtonGadget *Button(int id, const char16_t *fallback, bool down) {
  const ZEL::String text = TextFor(UINT(id), fallback);
  auto *b = new UxCustomButtonGadget(id, owl::TResId(), owl::TButtonTextGadget::sText,
                                     owl::TButtonGadget::Command, true,
                                     down ? owl::TButtonGadget::Down : owl::TButtonGadget::Up);
  b->SetText(text.c_str(), false);
  b->SetShrinkWrap(true, true);
  return b;
}

}  // namespace

ReadoutGadget::ReadoutGadget(int id, owl::uint numChars)
    : owl::TTextGadget(id, None, Left, numChars) {}

void ReadoutGadget::Paint(owl::TDC &dc) {
  PaintBorder(dc);
  if (Text.empty()) return;
  owl::TRect inner;
  GetInnerRect(inner);
  HDC h = dc.GetHDC();
  owl::TFont *font = GetFont();
  // Selected before the metrics are read, so that the height matches the font drawn. Without a
  // font the DC's own is used and there is nothing to restore.
  HGDIOBJ old = font ? SelectObject(h, font->GetHandle()) : nullptr;
  TEXTMETRICW tm{};
  GetTextMetricsW(h, &tm);
  ::SetBkColor(h, GetSysColor(COLOR_BTNFACE));
  ::SetTextColor(h, GetSysColor(COLOR_BTNTEXT));
  const RECT clip = inner;
  // Centres the text by its height: an inner area from 2 to 22 with 16 px text starts at 4. The
  // opaque flag fills the whole inner rectangle, wiping the previous text, and clipping cuts off
  // what is too long.
  ExtTextOutW(h, inner.left + 3, (inner.top + inner.bottom - int(tm.tmHeight)) / 2,
              ETO_CLIPPED | ETO_OPAQUE, &clip, Text.c_str(), UINT(Text.size()), nullptr);
  if (old) SelectObject(h, old);
}

ZoomToolbar::ZoomToolbar(owl::TWindow *parent) : owl::TControlBar(parent, Horizontal) {
  Attr.Style |= WS_CHILD | WS_VISIBLE;
  // Insertion order is the order along the bar.
  Insert(*Button(kUndoSelection, u"Undo", false));
  Insert(*Button(kRedoSelection, u"Redo", false));
  Insert(*new owl::TSeparatorGadget(3));
  // Starts pressed, so the bar shows overlay mode until ShowMode says otherwise.
  Insert(*Button(kOverlayMode, u"Overlay Mode", true));
  Insert(*Button(kStackedMode, u"Stacked Mode", false));
  Insert(*new owl::TSeparatorGadget(1));
  auto *timeLabel =
      new owl::TTextGadget(-1, owl::TGadget::None, owl::TTextGadget::Right, 2,
                           (std::u16string(TextFor(20204, u"t").c_str()) + u" =").c_str());
  timeLabel->SetShrinkWrap(true, true);
  Insert(*timeLabel);
  Insert(*new ReadoutGadget(kTimeReadout, 5));
  auto *valueLabel =
      new owl::TTextGadget(kValueLabel, owl::TGadget::None, owl::TTextGadget::Right, 8, u"y =");
  valueLabel->SetShrinkWrap(true, true);
  Insert(*valueLabel);
  Insert(*new ReadoutGadget(kValueReadout, 8));
}

// These are command buttons that don't release each other, so both states are set on every call.
void ZoomToolbar::ShowMode(bool stacked) {
  if (auto *o = dynamic_cast<owl::TButtonGadget *>(GadgetWithId(kOverlayMode)))
    o->SetButtonState(stacked ? owl::TButtonGadget::Up : owl::TButtonGadget::Down);
  if (auto *s = dynamic_cast<owl::TButtonGadget *>(GadgetWithId(kStackedMode)))
    s->SetButtonState(stacked ? owl::TButtonGadget::Down : owl::TButtonGadget::Up);
}

void ZoomToolbar::ShowReadouts(const std::u16string &time, const std::u16string &value,
                               const std::u16string &valueLabel) {
  auto set = [this](int id, const std::u16string &text) {
    auto *g = dynamic_cast<owl::TTextGadget *>(GadgetWithId(id));
    // Equal text is skipped, which saves needless updates when readouts are sent repeatedly.
    if (g && text != g->GetText()) g->SetText(text.c_str());
  };
  set(kTimeReadout, time);
  set(kValueReadout, value);
  // An empty label means keep the present one, whereas an empty time or value replaces the
  // readout's text.
  if (!valueLabel.empty()) set(kValueLabel, valueLabel);
}

std::u16string ZoomToolbar::TextOf(int id) const {
  auto *g = dynamic_cast<owl::TTextGadget *>(GadgetWithId(id));
  return g && g->GetText() ? std::u16string(g->GetText()) : std::u16string();
}

bool ZoomToolbar::ButtonDown(int id) const {
  auto *g = dynamic_cast<owl::TButtonGadget *>(GadgetWithId(id));
  return g && g->GetButtonState() == owl::TButtonGadget::Down;
}

}  // namespace ZoomView
