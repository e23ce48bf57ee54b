// A colour popup button: Base (a PopupMenu kind taking over a dialog button) whose items are
// owner-drawn colour swatches, each item's data pointing at its colour. GUI thread only.
#pragma once

#include "controls/ui/popupmenu.h"

template <class Base>
class TColourMenu : public Base, public ColourMenuBase {
 public:
  // policy for colours not in the list: 0 select nothing, ColourMenuBase::kUseCustomItem,
  // ColourMenuBase::kNearestItem.
  TColourMenu(owl::TWindow *parent, int resourceId, int policy) : Base(parent, resourceId) {
    missingMode = policy;
  }

  // Appends an owner-drawn item for *colour, which must outlive the button.
  void AppendColour(uint id, const COLORREF *colour) {
    ::AppendMenuW(ColourItems().GetHandle(), MF_OWNERDRAW, id,
                  reinterpret_cast<LPCWSTR>(colour));
  }
  void SelectColour(COLORREF colour) { ColourMenuBase::SelectColour(colour, ColourItems()); }
  // The current item's colour; false without a current item.
  bool CurrentColour(COLORREF &colour) {
    const uint id = GetSelectedColour(colour);
    return id != 0 && id != ~0u;
  }

  // The swatch: the item's colour inset by 1 and 2 and moved right by 1, white when disabled.
  void DrawItemContent(HDC dc, const RECT &rect, uint, ULONG_PTR data, UINT, UINT state,
                       bool) override {
    DrawSwatch(dc, rect, data, state);
  }

 protected:
  ExclusivePopupMenu &ColourItems() override { return *this; }
};
