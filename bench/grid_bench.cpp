// Repainting and scrolling (page down, thumb to the end) a grid of 100,000 rows by 20
// columns against one of 100 rows with the same visible rows: painting draws only what is
// visible, so the target is a ratio within 1.2.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "controls/grid/grid.h"
#include "controls/grid/gridcells.h"
#include "platform/win/win.h"

namespace {

// Times a cycle of repaint, page down, jump to the end and return to the top on two grids that
// differ only in row count. Each Table holds a popup host window with a 20-column BenchGrid in it,
// and BenchGrid makes its cell text from the row number, so no data for 100,000 rows has to exist.
// Both hosts must be created and both grids must show equally many rows before Paired runs the
// cycles.
class BenchGrid : public TGrid {
 public:
  BenchGrid(owl::TWindow *parent, int rows) : TGrid(parent, 100) {
    Attr.W = 1200;
    Attr.H = 402;
    Init(rows, 0, 0, 2, gfVScroll | gfHScroll | gfTitles | gfRowHeaders);
  }
  void *GetCellBuffer(int, int) override { return buffer; }
  void StoreCell(int, int, void *) override {}
  // The pointer leads into the text member, so the next call replaces what it points to. Row 57
  // gives "cell 7".
  void *GetCellData(int row, int) override {
    text = u"cell " + std::u16string(1, static_cast<char16_t>(u'0' + row % 10));
    return text.data();
  }
  char16_t buffer[64] = {};
  std::u16string text;
};

struct Table {
  explicit Table(int rows) : host(nullptr, u"grid") {
    host.Attr.Style = WS_POPUP | WS_VISIBLE;
    host.Attr.W = 1300;
    host.Attr.H = 500;
    grid = new BenchGrid(&host, rows);
    for (int c = 0; c < 20; ++c) {
      auto *edit = new TGEdit(&host, 200 + c, u"", 0, 0, 60, 19, 64);
      grid->AddColumn(edit, u"Column", DT_LEFT, false);
    }
  }
  bool Create() { return host.Create(); }
  // RDW_UPDATENOW and UpdateWindow paint before they return, which keeps the painting inside the
  // timed cycle. Going back to the top gives the next cycle the same start.
  void Cycle() {
    HWND cells = grid->GetClient()->GetHandle();
    ::RedrawWindow(cells, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    grid->GetVScroll()->SBPageDown();
    int lo = 0, hi = 0;
    grid->GetVScroll()->GetRange(lo, hi);
    grid->GetVScroll()->SBThumbPosition(hi);
    ::UpdateWindow(cells);
    grid->GetVScroll()->SBTop();
    ::UpdateWindow(cells);
  }
  owl::TWindow host;
  BenchGrid *grid;
};

void BM_GridRepaintAndScroll(benchmark::State &state) {
  // The final 0 keeps a platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Table big(100000), small(100);
  if (!big.Create() || !small.Create() ||
      big.grid->GetVisibleRows() != small.grid->GetVisibleRows()) {
    state.SkipWithError("no grids of the same page");
    return;
  }
  qvbench::Paired(
      state, [&] { big.Cycle(); }, [&] { small.Cycle(); },
      [&]() -> const char * {
        return big.grid->GetTopRow() == 0 && small.grid->GetTopRow() == 0
                   ? nullptr
                   : "the grids did not return to the top";
      });
  big.host.Destroy();
  small.host.Destroy();
}
BENCHMARK(BM_GridRepaintAndScroll)->UseManualTime();

}  // namespace
