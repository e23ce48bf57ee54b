// The drag scale as views show it beside a trace: the channel options menu (auto scale,
// unipolar, bipolar, invert, set scale) on a right click, and the expand, shrink and
// auto-scale commands of its buttons.
#pragma once

#include "controls/scales/dragscale.h"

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
  static constexpr int kGuideLines = 0x400000;
  static constexpr int kIncludeInAutoScale = 0x800000;
  // Command ids of the buttons: the orientation and side bits are or-ed in.
  static constexpr UINT kExpandCommand = 0x100;
  static constexpr UINT kAutoScaleCommand = 0x200;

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
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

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

  HMENU menu = nullptr;         // the channel options menu (null without a menu button)
  HMENU contextMenu = nullptr;  // the menu while a right click shows it
  HWND menuButton = nullptr;    // the window of the menu button, when there is one

 private:
  void MakeMenu();
  owl::TResult OnCommand(owl::TParam1 p1, owl::TParam2 p2);
};
