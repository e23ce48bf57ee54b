// The base of dialogs that hold a grid: one background colour and brush shared by the
// dialog, the grid frame and the grid's cell controls.
#pragma once

#include "platform/owl/gdi/color.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/owl/gdi/gdiobjec.h"

// What a cell control of a grid answers when its dialog asks for its colours.
class TGCellColour {
 public:
  virtual ~TGCellColour() = default;
  // Prepares dc for the control and answers its background brush.
  virtual HBRUSH CtlColor(HDC dc) = 0;
};

class TGDialog : public owl::TDialog, public TGCellColour {
 public:
  TGDialog(owl::TWindow *parent, owl::TResId resId, owl::TModule *module = nullptr);
  ~TGDialog() override;

  // Sets the dc's background colour to the dialog's and answers the dialog brush.
  HBRUSH CtlColor(HDC dc) override;
  virtual void SetBkColor(owl::TColor colour);
  virtual owl::TColor GetBkColor();
  virtual HBRUSH GetBrush();

 protected:
  HBRUSH EvCtlColor(HDC dc, HWND child, uint ctlType) override;

 private:
  owl::TColor background;
  owl::TBrush *brush = nullptr;
};
