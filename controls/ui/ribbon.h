// The ribbon-style toolbar: a group lays its buttons out in a row with a small centred caption
// under them and a light separator line at its right edge; the band is the window that holds
// the groups. GUI thread.
#pragma once

#include <memory>
#include <vector>

#include "controls/ui/paintbuffer.h"
#include "platform/owl/gadgets/gadgetwi.h"

namespace ZELRibbonToolbar {

class ToolbarRibbonGroup : public owl::TGadgetWindow {
 public:
  static constexpr COLORREF SeparatorColour = RGB(212, 212, 212);
  static constexpr COLORREF CaptionColour = RGB(60, 100, 154);

  ToolbarRibbonGroup(owl::TWindow *parent, const owl::tstring &caption, const owl::tstring &name);
  ~ToolbarRibbonGroup() override;

  // Width: the wider of the tiled gadgets and the caption + 8 (0 with no visible gadget).
  void GetDesiredSize(owl::TSize &size) override;
  // Tiles as the framework does, repaints the strip and answers the caption strip.
  owl::TRect TileGadgets() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;

  // The caption's rectangle within the framework's desired size at the client origin.
  owl::TRect CaptionRect();
  // The caption shortened with "..." to the width (empty when even "..." does not fit).
  owl::tstring FitCaption(int width);
  // The caption, fitted to captionRect's width, in the caption colour at its top left.
  void DrawCaption(HDC dc, const owl::TRect &captionRect);

  const owl::tstring &GetCaption() const { return Caption; }
  const owl::tstring &GetName() const { return Name; }
  bool IsHot() const { return Hot; }
  HTHEME GetTheme() const { return Theme; }
  // Without a theme the line is drawn all the same.
  bool NoSeparator = false;

 protected:
  LPCWSTR GetClassName() override { return u"ToolbarRibbonGroup"; }
  void SetupWindow() override;
  void EvMouseMove(uint modKeys, const owl::TPoint &point) override;
  void EvMouseLeave() override;
  void EvThemeChanged() override;
  bool EvEraseBkgnd(HDC dc) override;

 private:
  owl::TSize TextSize(const owl::tstring &text);
  // CaptionRect and GetDesiredSize for a given size of the gadgets' layout.
  owl::TRect CaptionRectIn(const owl::TSize &own);
  void DesiredSizeFrom(const owl::TSize &layout, const owl::TRect &caption, owl::TSize &size);
  HTHEME Theme = nullptr;
  ZELControls::PaintBuffer Buffer;
  owl::tstring Caption;
  owl::tstring Name;
  bool Hot = false;
};

class ToolbarRibbonBand : public owl::TWindow {
 public:
  explicit ToolbarRibbonBand(owl::TWindow *parent);
  ~ToolbarRibbonBand() override;

  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  HTHEME GetTheme() const { return Theme; }
  // The two groups' arrays; their roles are the toolbar's.
  std::vector<std::unique_ptr<ToolbarRibbonGroup>> Groups[2];

 protected:
  bool EvEraseBkgnd(HDC dc) override;
  void EvThemeChanged() override;

 private:
  HTHEME Theme = nullptr;
};

}  // namespace ZELRibbonToolbar
