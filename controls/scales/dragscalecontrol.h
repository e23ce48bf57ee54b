// The drag scale as views show it beside a trace: the channel options menu (auto scale,
// unipolar, bipolar, invert, set scale) on its popup button and on a right click, and the
// expand, shrink and auto-scale buttons in small gadget bars.
#pragma once

#include "controls/scales/dragscale.h"

class PopupMenuWithTooltip;
class UxSizableButtonGadget;
namespace ZELControls {
class UxGadgetWindow;
}

class DragScaleControl : public TrevoDragScale {
 public:
  // Items of the channel options menu.
  static constexpr UINT kBipolarItem = 21200;
  static constexpr UINT kSetScaleItem = 21201;
  static constexpr UINT kInvertItem = 21202;
  static constexpr UINT kUnipolarItem = 21203;
  static constexpr UINT kAutoScaleItem = 21204;
  static constexpr UINT kIncludeItem = 21205;
  static constexpr UINT kGuideLinesItem = 21207;
  // Style bits read here.
  static constexpr int kNoMenuButton = 0x8;
  static constexpr int kResizeButtons = 0x10;
  static constexpr int kFlatControls = 0x80;
  static constexpr int kAutoScaleButton = 0x100000;
  static constexpr int kGuideLines = 0x400000;
  static constexpr int kIncludeInAutoScale = 0x800000;
  // Command ids of the buttons: the orientation and side bits are or-ed in.
  static constexpr UINT kExpandCommand = 0x100;
  static constexpr UINT kAutoScaleCommand = 0x200;
  // Menu resources of the popup button.
  static constexpr int kChannelMenu = 10300;
  // Texts: the button's tooltip, the full-range item's two names, the auto-scale button's tip.
  static constexpr UINT kOptionsTip = 21206;
  static constexpr UINT kBipolarText = 22004;
  static constexpr UINT kDefaultTextString = 22005;
  static constexpr UINT kAutoScaleTip = 10;

  DragScaleControl(owl::TWindow *parent, int id, int inset1, int inset2, int style, int colourIndex,
                   int vertical, double maxMagnification, owl::TModule *module = nullptr);
  DragScaleControl(HWND existing, int id, int inset1, int inset2, int style, int colourIndex,
                   int vertical, double maxMagnification, owl::TModule *module = nullptr);
  ~DragScaleControl() override;

  virtual void CreateControls();
  // Served by the owner (E_NOTIMPL here).
  virtual HRESULT UpdateMenuState();
  virtual HRESULT DoMenuCommand(UINT id);

  void DoAutoScale() override;
  int GetTitleBandWidth() override;
  // The scale's layout, then the button and the bars along the title strip.
  void SetRect(const RECT &rect) override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
  void EvCommandEnable(owl::TCommandEnabler &enabler) override;
  // The button and the three gadgets follow the window.
  bool EnableWindow(bool enable) override;

  // Replaces the popup button by one on another menu resource, withTip: the options tooltip;
  // size 0: 16 pixels at 96 DPI scaled to the monitor.
  void MakeMenuButton(int menuResource, bool withTip, int size = 0);
  // A text of the scales' string table, fallback when the module has none.
  std::u16string Text(UINT id, const char16_t *fallback) const;

  // Texts and states of the menu items from the style word.
  void UpdateMenu(int style);
  // The drag mode in force: 1 while Ctrl is held, 2 while Alt is held, else dragMode; mode 1
  // on a vertical scale reads 0 while the bottom is above the lower limit.
  int CurrentDragMode() const;
  // Halves (expand) or doubles (shrink) the range by the current drag mode.
  void Resize(bool shrink);
  // The id of the expand command of this scale's orientation and side.
  UINT ExpandCommand() const;

  // Runs the scale range dialog; answers IDOK or IDCANCEL. Until the settings dialogs install
  // theirs, every dialog is cancelled.
  using ScaleRangeRunner = int (*)(DragScaleControl &scale, HWND owner);
  static void SetScaleRangeRunner(ScaleRangeRunner runner);

  HMENU menu = nullptr;         // the button's menu (null without a menu button)
  HMENU contextMenu = nullptr;  // the menu while a right click shows it
  HWND menuButton = nullptr;    // the window of the menu button, when there is one
  // Child windows and gadgets; null when the style asks for none. The window owns them.
  PopupMenuWithTooltip *menuPopup = nullptr;
  ZELControls::UxGadgetWindow *autoBar = nullptr;
  ZELControls::UxGadgetWindow *resizeBar = nullptr;
  UxSizableButtonGadget *autoButton = nullptr;
  UxSizableButtonGadget *expandButton = nullptr;
  UxSizableButtonGadget *shrinkButton = nullptr;

 protected:
  void SetupWindow() override;
  // The menu command a WM_COMMAND carries: the button's current item for its 0xF000 notice,
  // an item of the right-click menu; 0 for anything else.
  UINT MenuCommandOf(owl::TParam1 p1, owl::TParam2 p2) const;

 private:
  owl::TResult OnCommand(owl::TParam1 p1, owl::TParam2 p2);
  UxSizableButtonGadget *MakeButton(UINT command, LPCWSTR image);
  ZELControls::UxGadgetWindow *MakeBar();
  int ButtonSize() const;
  void PlaceControls();
};
