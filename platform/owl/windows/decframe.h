// TDecoratedFrame: a frame whose client is laid out among decorations (tool bars, status
// bars) inserted along its edges, in insertion order from the edge inwards. With menu
// tracking on, the hint of the menu item under selection shows in the message bar.
#pragma once

#include <vector>

#include "platform/owl/windows/framewin.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/owl/windows/layoutwi.h"

namespace owl {

class TDecoratedFrame : virtual public TFrameWindow, public TLayoutWindow {
 public:
  enum TLocation { None = 0, Top = 1, Bottom = 2, Left = 3, Right = 4 };

  TDecoratedFrame(TWindow *parent, LPCWSTR title, TWindow *clientWnd,
                  bool trackMenuSelection = false, TModule *module = nullptr);

  // Adds a decoration along an edge (further in than those already there).
  virtual void Insert(TWindow &decoration, TLocation location = Top);
  TWindow *SetClientWindow(TWindow *clientWnd) override;
  void Layout() override;
  void RemoveChild(TWindow *child) override;
  bool PreProcessMsg(MSG &msg) override;
  TResult EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
  void EvCommandEnable(TCommandEnabler &commandEnabler) override;
  void EvSize(uint sizeType, const TSize &size) override;
  void EvMenuSelect(uint menuItemId, uint flags, HMENU menu) override;

  // Where a decoration was inserted; None for a window that is not one.
  TLocation GetLocation(const TWindow &decoration) const;
  bool GetTrackMenuSelection() const { return TrackMenuSelection; }
  void SetTrackMenuSelection(bool track = true) { TrackMenuSelection = track; }

 protected:
  TDecoratedFrame();
  void Init(TWindow *clientWnd, bool trackMenuSelection);
  void SetupWindow() override;
  void ResizeClientWindow(bool repaint = true) override;
  // Builds the metrics of the visible decorations and of the client.
  void SetupLayout();

  bool TrackMenuSelection = false;
  uint MenuItemId = 0;

 private:
  std::vector<TWindow *> Decorations[5];

  DECLARE_RESPONSE_TABLE(TDecoratedFrame);
};

}  // namespace owl
