// A dialog painted white, with a band in the button-face colour behind the row of standard
// buttons along its bottom edge.
#pragma once

#include <vector>

#include "controls/ui/dialogbase.h"

namespace ZELControls {

class WhiteOwlDialog : public ZEL::DialogBase {
 public:
  WhiteOwlDialog(owl::TWindow *parent, owl::TResId resId);
  ~WhiteOwlDialog() override;

  // The band's height for a vertical DPI: trunc(dpiY x 50 / 96).
  static int BandHeight(int dpiY) { return dpiY * 50 / 96; }
  // The item's rectangle in client coordinates; false when the dialog has no such item.
  bool GetItemClientRect(int id, RECT &rect) const;
  // Rebuilds the pattern bitmap and its brush for the current client size and monitor.
  void MakeBackgroundBrush(HDC dc);
  HBRUSH GetBackgroundBrush() const { return brush; }
  HBITMAP GetPatternBitmap() const { return pattern; }
  // Handles still waiting to be deleted (they were in use when replaced).
  size_t PendingDeletes() const { return pending.size(); }

 protected:
  HBRUSH EvCtlColor(HDC dc, HWND child, uint ctlType) override;
  void EvSize(uint sizeType, const owl::TSize &size) override;

 private:
  // Deletes what can be deleted now; the rest waits for the next rebuild or the destructor.
  void Retire(HGDIOBJ object);
  void DeletePending();

  HBITMAP pattern = nullptr;
  HBRUSH brush = nullptr;
  std::vector<HGDIOBJ> pending;
};

// The button-face colour the dialogs' bands are painted in, read once.
COLORREF BandFaceColour();

}  // namespace ZELControls
