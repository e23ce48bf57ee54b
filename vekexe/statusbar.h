// The main frame's status bars: the message text on the left, the gadgets the application
// inserts, and the size grip kept at the right end while the frame is not maximised; the
// document status bar adds a shared 100 ms timer for its gadgets and routes the right-button
// menus of the document gadgets to their commands. GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "controls/ui/statusgadgets.h"
#include "controls/ui/toolbargadgets.h"

namespace ZELControls {

class ZELStatusBar : public UxGadgetWindow {
 public:
  static constexpr int kWindowId = 32040;
  static constexpr int kTextGadgetId = 30000;
  static constexpr int kSizeGripId = 30007;
  static constexpr uint32_t kSizeGripMode = 0x40;

  ZELStatusBar(owl::TWindow *parent, owl::TFont *font = nullptr, owl::TModule *module = nullptr);

  // Without a sibling the gadget goes before the mode gadgets (the size grip).
  void Insert(owl::TGadget &gadget, TPlacement placement = After,
              owl::TGadget *sibling = nullptr) override;
  void GetDesiredSize(owl::TSize &size) override;
  void GetInnerRect(owl::TRect &rect) override;
  void PositionGadget(owl::TGadget *previous, owl::TGadget *next, owl::TPoint &point) override;
  void PaintGadgets(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;

  // The frame tells the bar its size type: maximised removes the grip, restored brings it
  // back at the right end.
  void OnFrameSize(uint sizeType);
  owl::TGadget *SizeGrip() const { return GadgetWithId(kSizeGripId); }
  owl::TTextGadget *MessageText() const {
    return dynamic_cast<owl::TTextGadget *>(GadgetWithId(kTextGadgetId));
  }
  int ModeGadgetCount() const { return modeGadgetCount; }

  owl::TGadget::TBorderStyle borderStyle = owl::TGadget::None;
  owl::TMargins spacing{owl::TMargins::LayoutUnits, 2, 0, 0, 0};
  uint32_t modeIndicators = kSizeGripMode;
  // A highlight line along the top edge where the system has no 3-D look.
  bool topHighlight = false;

 protected:
  LPCWSTR GetClassName() override { return u"ZELStatusBar"; }
  uint EvNCHitTest(const owl::TPoint &screen) override;
  bool EvEraseBkgnd(HDC) override { return true; }
  void AddSizeGrip();

  int modeGadgetCount = 0;
};

class ZELDocStatusBar : public ZELStatusBar, public IGadgetWinTimer {
 public:
  using ZELStatusBar::ZELStatusBar;
  ~ZELDocStatusBar() override;

  // Stores the callback in the lowest empty slot (or a new one) and starts timer 1 when it
  // was stopped; answers the slot.
  int AddTimer(std::function<void()> callback);
  // Empties the slot; the timer stops when no slot holds a callback.
  void RemoveTimer(int slot);
  // Runs every stored callback in slot order.
  void OnTimer();
  int AddTimerCallback(std::function<void()> callback) override {
    return AddTimer(std::move(callback));
  }
  void RemoveTimerCallback(int slot) override { RemoveTimer(slot); }
  bool TimerRunning() const { return timerId != -1; }
  int SlotCount() const { return static_cast<int>(callbacks.size()); }

 protected:
  void SetupWindow() override;
  void EvTimer(uint timerId) override;
  void EvRButtonUp(uint modKeys, const owl::TPoint &point) override;
  void EvInitMenuPopup(HMENU popup, uint index, bool sysMenu) override;
  owl::TResult EvCommand(uint id, HWND control, uint notifyCode) override;
  void EvMouseMove(uint modKeys, const owl::TPoint &point) override;

 private:
  int timerId = -1;
  std::vector<std::function<void()>> callbacks;
};

}  // namespace ZELControls
