// The cell control classes of a grid: each is a real control that serves as the live editor
// of its column and paints the column's other cells.
#pragma once

#include "controls/grid/gdialog.h"
#include "controls/grid/grid.h"
#include "platform/owl/edit.h"

// A text cell; its transfer form is its text.
class TGEdit : public owl::TEdit, public TGCell, public TGCellColour {
 public:
  TGEdit(owl::TWindow *parent, int resourceId, uint textLimit = 0, owl::TModule *module = nullptr);
  TGEdit(owl::TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h, uint textLimit = 0,
         bool multiline = false, owl::TModule *module = nullptr);

  bool Create() override;
  bool PreProcessMsg(MSG &msg) override;
  void PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint format) override;
  int GetCellHeight() override;
  int GetCellWidth() override;
  HBRUSH CtlColor(HDC dc) override;

 protected:
  void EvSetFocus(HWND lost) override;
  void EvKillFocus(HWND getting) override;
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;
};

// A check-box cell; its transfer form is its check state.
class TGCheckBox : public owl::TCheckBox, public TGCell, public TGCellColour {
 public:
  TGCheckBox(owl::TWindow *parent, int resourceId, owl::TModule *module = nullptr);
  TGCheckBox(owl::TWindow *parent, int id, LPCWSTR title, int x, int y, int w, int h,
             owl::TModule *module = nullptr);

  bool Create() override;
  void PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint format) override;
  int GetCellHeight() override;
  int GetCellWidth() override;
  HBRUSH CtlColor(HDC dc) override;
  // The check state recorded when the cell took the focus or last committed.
  uint Recorded = 0;

 protected:
  void EvSetFocus(HWND lost) override;
  void EvKillFocus(HWND getting) override;
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;
  uint EvGetDlgCode(const MSG *msg) override;
};

// A button cell: its caption is set from the cell value; nothing is taken back.
class TGButton : public owl::TButton, public TGCell {
 public:
  TGButton(owl::TWindow *parent, int resourceId, owl::TModule *module = nullptr);
  TGButton(owl::TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h,
           owl::TModule *module = nullptr);

  bool Create() override;
  uint Transfer(void *buffer, owl::TTransferDirection direction) override;
  void PaintCell(owl::TDC &dc, const owl::TRect &rect, const void *data, uint format) override;
  int GetCellHeight() override;
  int GetCellWidth() override;

 protected:
  void EvSetFocus(HWND lost) override;
  void EvKillFocus(HWND getting) override;
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;
  uint EvGetDlgCode(const MSG *msg) override;
};
