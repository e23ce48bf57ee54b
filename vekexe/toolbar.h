// The main frame's toolbar: a strip along the top with the menu bar and the caption buttons,
// and below it a band of command groups rebuilt from the command list at every refresh.
// Ordinary groups flow from the left and wrap onto further rows; right-aligned groups sit at
// the right end of the first row. A right click on the band lists the groups, and choosing
// one hides or shows it (kept in the user settings under the group's name). GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "controls/ui/ribbon.h"
#include "framework/commands/commands.h"
#include "platform/owl/menus/menu.h"
#include "vekexe/menubar.h"
#include "vekexe/svggadgets.h"

struct IXMLSettings;

namespace VEKToolBar {

// Item ids of the group menu, 7088 + the group's index. The menu is tracked for its result,
// so no id is ever taken for a command.
inline constexpr int kGroupMenuFirstId = 7088;

// A growable array of button infos: it grows to the larger of 1.5 times its capacity and the
// size asked for.
class ButtonInfos {
 public:
  int Size() const { return static_cast<int>(items.size()); }
  size_t Capacity() const { return items.capacity(); }
  const ButtonInfo &operator[](int i) const { return items[size_t(i)]; }
  // Before the first info of a greater order: equal orders keep their arrival order.
  void InsertSorted(ButtonInfo info);
  void Release();

 private:
  std::vector<ButtonInfo> items;
};

// The group name and order of a placement text "name_order" (order 0 when there is no "_"
// or nothing follows it).
struct ToolbarPlacement {
  ZEL::String group;
  int order = 0;
};
ToolbarPlacement ParseToolbarPlacement(const ZEL::String &text);

class ToolBarGroup : public ZELRibbonToolbar::ToolbarRibbonGroup {
 public:
  ToolBarGroup(owl::TWindow *parent, const ZEL::String &name, const ZEL::String &title,
               IVEKCommand *command);
  ~ToolBarGroup() override;

  // One gadget per button info, in order; then the window takes its desired size.
  void BuildGadgets();
  // Removes and deletes the gadgets, releases the infos, clears the built mark.
  void ClearGadgets();
  bool IsRightAligned() const { return rightAligned < 0; }

  owl::TResult EvCommand(uint id, HWND control, uint notifyCode) override;
  void EvInitMenuPopup(HMENU popup, uint index, bool sysMenu) override;
  void EvRButtonUp(uint modKeys, const owl::TPoint &point) override;
  // Traces left-button presses and releases, then handles the message as any window.
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
  // Paints from the picture kept since the last paint while nothing that alters it happened:
  // no invalidation through the window or a gadget, layout, theme change, new size, DPI or
  // system colours.
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  owl::TRect TileGadgets() override;
  // How often the group drew its picture anew.
  int PictureRenders() const { return pictureRenders; }

  ZEL::String name;
  ZEL::String title;
  int rightAligned = 0;  // 0x80000000 for a right-aligned group
  ButtonInfos buttonInfos;
  bool gadgetsBuilt = false;
  // Where the last layout put the window, in band client coordinates.
  owl::TRect layoutRect;

 protected:
  void SetupWindow() override;
  void CleanupWindow() override;
  void EvThemeChanged() override;

 private:
  // What the kept picture was drawn from.
  struct PictureKey {
    uint invalidations = 0;
    int width = 0, height = 0;
    ULONGLONG dpi = 0;
    COLORREF colours[5] = {};
    bool operator==(const PictureKey &) const = default;
  };
  PictureKey CurrentPictureKey(const owl::TRect &client);
  ZELControls::PaintBuffer picture;
  PictureKey pictureKey;
  bool pictureValid = false;
  int pictureRenders = 0;
};

// The band's strip shows the maximised state of the main frame it sits in.
class BandStrip : public MenuBar {
 public:
  explicit BandStrip(bool active) : MenuBar(nullptr, active, true, false, false, false, true) {
    layoutMode = 1;
  }
  HWND GetFrame() const override { return window ? ::GetAncestor(window, GA_ROOT) : nullptr; }
  // The frame's title, which the window manager does not draw over a frame without a caption.
  ZEL::String ShownCaptionText() const override;
};

class ToolBar : public ZELRibbonToolbar::ToolbarRibbonBand {
 public:
  ToolBar(const ZEL::String &name, owl::TWindow *parent, bool captionButtonsActive,
          bool nonClientHandling, std::function<void()> frameCallback);
  ~ToolBar() override;

  // Appends the group to the right or left list.
  virtual void AddGroup(ToolBarGroup *group, bool rightAlignedGroup);
  // Rebuilds groups and buttons from the commands.
  virtual void SetCommands(IVEKCommand *const *first, IVEKCommand *const *last);
  // Places the groups and sets the band height.
  virtual void LayoutGroups(const owl::TSize &oldSize, const owl::TSize &newSize);

  // One group as the layout places it: its window, its rectangle in band client coordinates
  // (the previous one on the way in), whether that changed, and its width.
  struct GroupWndInfo {
    ToolBarGroup *group;
    owl::TRect rect;
    bool changed;
    int width;
  };
  // Places the left groups from x = gap in rows of rowHeight from top: a group on the first
  // row reaching the left limit, or any reaching the band width, starts a new row. Returns
  // the number of rows.
  static int FlowGroups(std::vector<GroupWndInfo> &groups, int gap, int top, int rowHeight,
                        int leftLimit, int width);

  void ReleaseGroups();
  ToolBarGroup *GetGroup(owl::TWindow *parent, const ZEL::String &groupName,
                         const ZEL::String &groupTitle, IVEKCommand *command);
  // Whether the user shows the group: no stored integer, or a negative one.
  bool IsGroupShown(const ZEL::String &groupName);
  // Flips the group's stored sign bit, keeping the low 31 bits; then the frame callback.
  void ToggleGroup(int index);
  // Fills the group menu, tracks it at the screen point and toggles the group chosen.
  void ShowGroupMenu(const owl::TPoint &screen);
  // The band's hit code for a point in client coordinates.
  LRESULT StripHitTest(const owl::TPoint &client);
  int StripHeight();

  owl::TResult EvCommand(uint id, HWND control, uint notifyCode) override;
  void EvCommandEnable(owl::TCommandEnabler &enabler) override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;

  MenuBar &GetMenuStrip() { return menuStrip; }
  const std::vector<ToolBarGroup *> &LeftGroups() const { return leftGroups; }
  const std::vector<ToolBarGroup *> &RightGroups() const { return rightGroups; }
  const std::vector<ToolBarGroup *> &AllGroups() const { return allGroups; }
  HMENU GroupMenu() const { return groupMenu.GetHandle(); }
  int BandHeight() const { return bandHeight; }
  int Rows() const { return rows; }
  // How often the strip drew its picture anew: it is kept while nothing the strip draws
  // from changed (its layout, states, texts, icon, colours, size and DPI).
  int StripRenders() const { return stripRenders; }

  bool stripShown = true;

 protected:
  // The user settings store; tests give their own.
  virtual HRESULT UserSettings(IXMLSettings **settings);
  // Sets the band's height through the frame's layout when there is one.
  virtual void SetBandHeight(int height);
  int bandHeight = 0;

  void SetupWindow() override;
  void EvSize(uint sizeType, const owl::TSize &size) override;
  void EvPaint() override;
  void EvInitMenuPopup(HMENU popup, uint index, bool sysMenu) override;
  void EvRButtonUp(uint modKeys, const owl::TPoint &point) override;
  uint EvNCHitTest(const owl::TPoint &screen) override;
  void EvMouseMove(uint modKeys, const owl::TPoint &point) override;
  void EvLButtonDown(uint modKeys, const owl::TPoint &point) override;
  void EvMouseLeave() override;
  void EvNCMouseMove(uint hitCode, const owl::TPoint &screen) override;
  void EvNCLButtonDown(uint hitCode, const owl::TPoint &screen) override;
  void EvNCLButtonUp(uint hitCode, const owl::TPoint &screen) override;
  void EvNCMouseLeave() override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 private:
  // Lays the strip out across the width; grows the band when the strip grew.
  void LayoutStrip(int width);

  std::map<ZEL::String, std::unique_ptr<ToolBarGroup>> groupCache;
  BandStrip menuStrip;
  ZELControls::PaintBuffer paintBuffer;
  // What the strip's picture in paintBuffer was drawn from, and the buffer's DC then.
  std::vector<int64_t> stripKey, stripKeyNow;
  HDC stripPictureDc = nullptr;
  int stripRenders = 0;
  std::vector<ToolBarGroup *> allGroups;
  std::vector<ToolBarGroup *> leftGroups;
  std::vector<ToolBarGroup *> rightGroups;
  owl::TPopupMenu groupMenu;
  std::function<void()> frameCallback;
  bool captionButtonsActive;
  bool nonClientHandling;
  ZEL::String name;
  int rows = 1;
  int laidOutStripHeight = -1;
};

}  // namespace VEKToolBar
