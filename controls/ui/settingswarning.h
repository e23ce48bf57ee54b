// The warning settings dialogs show when some of their entries are invalid, and the static
// control that shows a bitmap with a transparent background (the mark of those entries).
#pragma once

#include <memory>

#include "controls/ui/dialogbase.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/gdi/gdiobjec.h"

namespace ZELControls {

class BitmapWindow : public owl::TStatic {
 public:
  // Mode 4: the window takes the bitmap's size at set-up.
  BitmapWindow(owl::TWindow *parent, int resourceId, int mode, int bitmapId,
               owl::TModule *module = nullptr);
  ~BitmapWindow() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  bool HasBitmap() const { return bitmap != nullptr; }

 protected:
  void SetupWindow() override;
  // The static class would paint its text; this control paints the bitmap itself.
  void EvPaint() override;

 private:
  int mode;
  std::unique_ptr<owl::TBitmap> bitmap;
  owl::TRect source;
};

class DialogSettingsWarningDlg : public ZEL::DialogBase {
 public:
  explicit DialogSettingsWarningDlg(owl::TWindow *parent);
  BitmapWindow *GetMark() const { return mark; }

 protected:
  void SetupWindow() override;

 private:
  owl::TStatic *icon;
  BitmapWindow *mark;
};

}  // namespace ZELControls
