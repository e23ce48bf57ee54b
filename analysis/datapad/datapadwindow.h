// The data pad's window: its rows and columns on a grid. Rows are virtual: the grid asks
// GetCellData for the cells it shows, and the text is made from the pad's row then. Every
// cell is read-only (state 2); each column has its own painting cell; rows are numbered from
// 1; a column's title is the function's short name, the channel and the units text. The window
// follows the pad's changes while it lives. With column setup on, a blank last column's title
// opens the column dialog, which adds a column, and a column's own title opens it for that
// column. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/datapad/datapad.h"
#include "controls/grid/grid.h"
#include "platform/owl/windows/window.h"

namespace datapad {

// The text a cell shows: numbers in the "General" form (up to 10 significant digits).
std::u16string CellText(const CellValue &cell);

class DataPadGrid final : public TGrid {
 public:
  static constexpr int kFirstColumnId = 1000;
  // The blank last column of column setup.
  static constexpr int kAddColumnId = 999;

  DataPadGrid(owl::TWindow *parent, DataPad *pad);
  // With a handler, the grid shows a blank last column; a click on its title runs it with
  // -1, a click on a column's title with that column.
  void SetAddColumnHandler(std::function<void(LONG column)> handler);
  // Columns and the row count anew from the pad.
  void Rebuild();
  // The row count from the pad, the visible cells repainted.
  void Refresh();

  void *GetCellBuffer(int, int) override { return m_buffer; }
  void StoreCell(int, int, void *) override {}
  void *GetCellData(int row, int id) override;
  int GetCellState(int, int) override { return 2; }
  void TitleReleased(GridColumn *column) override;

  // The rows whose cells were asked since the last reset (for tests).
  int HighestRowAsked() const { return m_highestAsked; }
  void ResetAsked() { m_highestAsked = -1; }

 private:
  DataPad *m_pad;
  std::vector<std::u16string> Titles() const;

  size_t m_columns = 0;
  std::vector<std::u16string> m_titles;
  std::u16string m_text;
  char16_t m_buffer[2] = {};
  int m_highestAsked = -1;
  std::function<void(LONG)> m_addColumn;
};

class DataPadWindow final : public owl::TWindow {
 public:
  // pad: counted while the window lives.
  DataPadWindow(owl::TWindow *parent, DataPad *pad);
  ~DataPadWindow() override;
  DataPadGrid *Grid() const { return m_grid; }
  // Turns column setup on: the blank column's title runs the column dialog over the window.
  void EnableColumnSetup();
  // Runs the column dialog modally for the column (-1: a new one); true when it added or
  // set up a column.
  bool RunColumnDialog(LONG column = -1);
  // The window's menu at the screen point: Add to Data Pad and Multiple Add (sent to the
  // document, as its commands send them) and Add Column.
  void ShowContextMenu(POINT screen);
  // The document's message that opens the Multiple Add to Data Pad dialog.

 protected:
  void SetupWindow() override;
  void EvSize(uint sizeType, const owl::TSize &size) override;
  // The grid hands the keys to its scroll bar through WM_NEXTDLGCTL, as in a dialog.
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 private:
  CComPtr<DataPad> m_pad;
  DataPadGrid *m_grid;
};

}  // namespace datapad
