// The page layout dialog: its geometry as tables, and the dialog itself on the PDF printer,
// its box dragged with the mouse.
#include "printing/printout/pagelayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "framework/testing/messaging_fixtures.h"
#include "platform/commdlg/commdlg.h"
#include "platform/kernel/memory.h"
#include "platform/gdi/printers.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "printing/printout/decoratedprintout.h"
#include "printing/printout/decorators.h"
#include "platform/gdi/recording.h"
#include "views/printout/vekprintout.h"

namespace {

using namespace PageLayout;

// RECT has no comparison of its own, so the edges are compared one by one.
bool Same(const RECT &a, const RECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Show(const RECT &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// The shape is width divided by height. In the first case the space is 296 by 296 and the shape
// 0.714, so the paper keeps the full height and is 211.4 pixels wide, cut to 211. A shape of 0
// cannot be used as a ratio and gives a square.
TEST(PageLayoutGeometry, PaperFitsThePlaceholder) {
  struct Case {
    RECT space;
    float shape;
    RECT paper;
  } cases[] = {
      {{10, 20, 306, 316}, 200.0f / 280.0f, {10, 20, 10 + int(200.0f / 280.0f * 296), 316}},
      {{0, 0, 300, 100}, 0.5f, {0, 0, 50, 100}},   // as high as the space
      {{0, 0, 100, 300}, 2.0f, {0, 0, 100, 50}},   // as wide
      {{0, 0, 100, 100}, 0.0f, {0, 0, 100, 100}},  // no shape: square
  };
  for (const Case &c : cases)
    EXPECT_TRUE(Same(FitPaper(c.space, c.shape), c.paper)) << Show(FitPaper(c.space, c.shape));
  // A size of 0 or one that is not finite falls back to the resolutions.
  EXPECT_FLOAT_EQ(SheetShape(200, 280, 4000, 4000), 200.0f / 280.0f);
  // A height of 0 cannot be divided by, so the shape comes from the resolutions: 3000 / 6000 =
  // 0.5. In the case above, the resolutions are square and the size still wins.
  EXPECT_FLOAT_EQ(SheetShape(200, 0, 3000, 6000), 0.5f);
  EXPECT_FLOAT_EQ(SheetShape(0, 280, 3000, 6000), 0.5f);
}

TEST(PageLayoutGeometry, BoxResultHitsAndCursors) {
  // Zero margins cover the paper; OK over the whole paper gives the whole page.
  EXPECT_TRUE(Same(BoxFromFractions(140, 196, 0, 0, 0, 0), RECT{0, 0, 140, 196}));
  // Fractions run left, top, right, bottom and are measured inwards from their own edge: 0.1 * 100
  // = 10, 0.05 * 200 = 10, 100 - 0.2 * 100 = 80 and 200 - 0.25 * 200 = 150.
  EXPECT_TRUE(Same(BoxFromFractions(100, 200, 0.1, 0.05, 0.2, 0.25), RECT{10, 10, 80, 150}));
  EXPECT_TRUE(Same(ResultRect({0, 0, 140, 196}, 140, 196, 4800, 6600), RECT{0, 0, 4800, 6600}));
  // Origin and size are scaled separately, each cut to whole pixels. The top is 19 * 6600 / 196 =
  // 639.8, so 639, and the height 158 * 6600 / 196 = 5320.4, so 5320. The bottom is then 5959,
  // where scaling 177 directly would give 5960.
  EXPECT_TRUE(Same(ResultRect({14, 19, 126, 177}, 140, 196, 4800, 6600),
                   RECT{480, 639, 480 + 3840, 639 + 5320}));
  // Points in a box of 100 by 100. A point 3 pixels from an edge still grips it and one 5 pixels
  // away does not. At a corner the two grips are combined, and the cursor follows that diagonal.
  // Grip 0 is the middle, which moves the whole box.
  struct Hit {
    POINT p;
    int grip;
    LPCWSTR cursor;
  } hits[] = {
      {{50, 50}, 0, IDC_SIZEALL},
      {{2, 50}, kGripLeft, IDC_SIZEWE},
      {{99, 50}, kGripRight, IDC_SIZEWE},
      {{50, 1}, kGripTop, IDC_SIZENS},
      {{50, 98}, kGripBottom, IDC_SIZENS},
      {{1, 1}, kGripLeft | kGripTop, IDC_SIZENWSE},
      {{99, 99}, kGripRight | kGripBottom, IDC_SIZENWSE},
      {{98, 2}, kGripRight | kGripTop, IDC_SIZENESW},
      {{3, 97}, kGripLeft | kGripBottom, IDC_SIZENESW},
      {{5, 50}, 0, IDC_SIZEALL},  // just past the band
  };
  for (const Hit &h : hits) {
    EXPECT_EQ(HitTest(h.p, 100, 100), h.grip) << h.p.x << "," << h.p.y;
    EXPECT_EQ(CursorOf(HitTest(h.p, 100, 100)), h.cursor) << h.p.x << "," << h.p.y;
  }
}

// The box is 100 by 100 on a paper of 200 by 150. A ratio of 0 leaves both sides free, any other
// keeps width to height.
TEST(PageLayoutGeometry, Drags) {
  const RECT box{20, 30, 120, 130};
  struct Case {
    const char *what;
    int grip;
    POINT mouse;
    float ratio;
    RECT result;
  } cases[] = {
      {"right past left stops at 20", kGripRight, {0, 80}, 0, {20, 30, 40, 130}},
      {"left past right stops at 20", kGripLeft, {200, 80}, 0, {100, 30, 120, 130}},
      {"keep shape 1.0: 10 wider, 10 taller", kGripRight, {130, 80}, 1.0f, {20, 30, 130, 140}},
      {"keep shape on the bottom", kGripBottom, {60, 150}, 1.0f, {20, 30, 140, 150}},
      {"keep shape on top-left", kGripLeft | kGripTop, {10, 0}, 1.0f, {10, 20, 120, 130}},
      {"clamped to the paper", kGripRight | kGripBottom, {500, 500}, 0, {20, 30, 200, 150}},
  };
  for (const Case &c : cases) {
    // With the shape kept, the dragged side leads and the other follows. On the top-left corner
    // the mouse at x = 10 makes the box 110 wide, so it becomes 110 high and its top goes to 130 -
    // 110 = 20. The mouse's y of 0 is ignored, and the opposite corner stays at 120, 130.
    const RECT r = Sized(box, c.grip, c.mouse, c.ratio, 200, 150);
    EXPECT_TRUE(Same(r, c.result)) << c.what << ": " << Show(r);
  }
  // Moving past the paper's edge keeps the size.
  EXPECT_TRUE(Same(Moved(box, 500, -100, 200, 150), RECT{100, 0, 200, 100}));
  EXPECT_TRUE(Same(Moved(box, -50, 10, 200, 150), RECT{0, 40, 100, 140}));
}

// The dialog on the PDF printer over a decorated printout.
class BlankPrintout final : public VEKPrintout {
 public:
  BlankPrintout() : VEKPrintout(nullptr, ZEL::String(u"Layout"), 0, nullptr) {}
  void DrawPage(int, owl::TDC &dc, const RECT &rect) override {
    // Counted so that a test can tell that the dialog really asked for the page.
    ++draws;
    ::FillRect(dc.GetHDC(), &rect, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
  }
  int draws = 0;
};

// Runs the real modal dialog over a decorated printout. A test passes its steps to Run, which
// carries them out from inside the dialog's own message loop.
class LayoutDialogTest : public fwtest::FrameworkTest {
 protected:
  void SetUp() override {
    fwtest::FrameworkTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(VEK::RegisterPrintoutDecorators(VEK::GetClassRegistry())));
    content.Attach(new BlankPrintout);
    // The printout is given the address of the printer's setup, so margins a test sets later,
    // before it calls Run, still count.
    decorated.Attach(new DecoratedPrintout(&printer.GetSetup(), content));
  }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  // Runs the dialog; step runs once it is up, with the dialog.
  int Run(std::function<void(PageLayoutDialog &)> step) {
    class Scripted final : public PageLayoutDialog {
     public:
      using PageLayoutDialog::PageLayoutDialog;
      std::function<void(PageLayoutDialog &)> step;
      void SetupWindow() override {
        PageLayoutDialog::SetupWindow();
        ::SetTimer(GetHandle(), 77, 1, nullptr);
      }
      owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
        // The timer is stopped before the step runs. The step pumps messages itself, and a timer
        // still running could start it a second time inside the first.
        if (msg == WM_TIMER && p1 == 77) {
          ::KillTimer(GetHandle(), 77);
          step(*this);
          return 0;
        }
        return PageLayoutDialog::WindowProc(msg, p1, p2);
      }
    } dialog(nullptr, printer, static_cast<IVEKPrintoutEx *>(decorated.p));
    dialog.step = std::move(step);
    return dialog.Execute();
  }
  // Clicks the middle of the control, in its own client coordinates.
  static void Click(HWND dlg, int id) {
    HWND item = ::GetDlgItem(dlg, id);
    RECT r{};
    ::GetClientRect(item, &r);
    qv::testing::ClickAt(item, {r.right / 2, r.bottom / 2});
  }
  // Points are relative to the box. Messages are pumped before the release, so the move is handled
  // while the button is still down.
  static void Drag(HWND box, POINT from, POINT to) {
    qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, box, from);
    qv::testing::MouseAt(qv::win::MouseEvent::Move, box, to);
    qv::testing::PumpUntilIdle();
    qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, box, to);
    qv::testing::PumpUntilIdle();
  }
  // Members are built in this order and destroyed in reverse: the folders are in place before the
  // printer is made, and the printer, whose setup the decorated printout points to, outlives both
  // printouts.
  qv::testing::ScopedKernelFolders folders;
  owl::TPrinter printer;
  CComPtr<BlankPrintout> content;
  CComPtr<DecoratedPrintout> decorated;
};

TEST_F(LayoutDialogTest, OkOverTheWholePaperGivesTheWholePage) {
  RECT result{}, box{}, paper{};
  // The rectangles are copied out during the step, because the dialog is a local of Run and gone
  // when it returns.
  ASSERT_EQ(Run([&](PageLayoutDialog &d) {
              paper = d.Paper().GetClientRect();
              box = d.Box().PaperRect();
              EXPECT_GT(content->draws, 0);  // the box shows the first page
              Click(d.GetHandle(), IDOK);
              result = d.Result();
            }),
            IDOK);
  // A DC made from the same setup as the dialog's, so the expected size follows the printer
  // instead of being fixed here.
  std::unique_ptr<owl::TPrintDC> dc(printer.GetSetup().MakeDC());
  ASSERT_TRUE(dc);
  // No margins in the data: the box covers the paper, OK gives the whole page.
  const RECT expected{0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES)};
  EXPECT_TRUE(Same(box, paper)) << Show(box) << " " << Show(paper);
  EXPECT_TRUE(Same(result, expected)) << Show(result);
  // The paper is as high as the placeholder or as wide, in the sheet's shape.
  EXPECT_GT(paper.right, 0);
  // The tolerance allows for the paper's sides being whole pixels.
  EXPECT_NEAR(double(paper.right) / paper.bottom,
              double(dc->GetDeviceCaps(HORZSIZE)) / dc->GetDeviceCaps(VERTSIZE), 0.02);
}

TEST_F(LayoutDialogTest, DraggingTheBoxWithTheMouse) {
  // Margins of one inch, so that the box starts inside the paper with room to be dragged.
  printer.GetSetup().Margin = owl::TRect(1000, 1000, 1000, 1000);
  RECT result{};
  ASSERT_EQ(Run([&](PageLayoutDialog &d) {
              MetafileRBWnd &box = d.Box();
              // A copy, since the drags below change the box and later steps still need the
              // starting size.
              const RECT start = box.PaperRect();
              const int w = start.right - start.left, h = start.bottom - start.top;
              // The right edge dragged past the left one stops at 20 pixels.
              Drag(box.GetHandle(), {w - 2, h / 2}, {-w, h / 2});
              RECT r = box.PaperRect();
              EXPECT_EQ(r.right - r.left, kMinimumSide);
              EXPECT_EQ(r.left, start.left);
              // A 60 × 60 box, then keep shape at ratio 1: 10 pixels wider makes it 10 taller.
              Drag(box.GetHandle(), {kMinimumSide - 2, h / 2}, {60, h / 2});
              // The height has not changed so far, so the bottom edge is still gripped at h - 2.
              Drag(box.GetHandle(), {30, h - 2}, {30, 60});
              r = box.PaperRect();
              EXPECT_EQ(r.right - r.left, 60);
              EXPECT_EQ(r.bottom - r.top, 60);
              // Control 101 switches keep shape. The ratio is taken from the box as it is at that
              // moment, 60 / 60 = 1.
              Click(d.GetHandle(), 101);
              EXPECT_TRUE(box.KeepShape());
              EXPECT_FLOAT_EQ(box.Ratio(), 1.0f);
              // x = 58 lies on the right edge's band of the 60 pixel box. Dragged to 70, the
              // height follows from 60 to 70.
              Drag(box.GetHandle(), {58, 30}, {70, 30});
              r = box.PaperRect();
              EXPECT_EQ(r.right - r.left, 70);
              EXPECT_EQ(r.bottom - r.top, 70);
              Click(d.GetHandle(), 101);  // keep shape off
              // The middle dragged past the paper's edge keeps the size.
              const RECT kept = box.PaperRect();
              // A move of twice the paper's width is sure to reach its edge. The mouse's y stays
              // the same, so the top must not change.
              const owl::TRect paper = d.Paper().GetClientRect();
              Drag(box.GetHandle(), {(kept.right - kept.left) / 2, (kept.bottom - kept.top) / 2},
                   {(kept.right - kept.left) / 2 + 2 * paper.Width(),
                    (kept.bottom - kept.top) / 2});
              r = box.PaperRect();
              EXPECT_EQ(r.right, paper.Width());
              EXPECT_EQ(r.right - r.left, kept.right - kept.left);
              EXPECT_EQ(r.top, kept.top);
              Click(d.GetHandle(), IDOK);
              result = d.Result();
            }),
            IDOK);
  // OK handed the area to the decorated printout in place of the margins.
  RECT applied{};
  HDC dc = qv::gdi::CreateRecordingDC(100, 100);
  const RECT page{0, 0, 100, 100};
  // The page given here is just 100 by 100, yet the area chosen in the dialog must come out, as it
  // replaces both this rectangle and the margins.
  decorated->SetDCs(&page, dc, nullptr);
  applied = decorated->PageRect();
  DeleteDC(dc);
  EXPECT_TRUE(Same(applied, result)) << Show(applied) << " " << Show(result);
}

// Compares the whole dialog with a reference image. It is redrawn at once and the queue emptied
// first, so that no pending paint is missing from the picture.
TEST_F(LayoutDialogTest, TheDialogWithItsFirstPage) {
  printer.GetSetup().Margin = owl::TRect(500, 500, 500, 500);
  EXPECT_EQ(Run([](PageLayoutDialog &d) {
              const std::string reference =
                  std::string(QV_PRINTING_printout_DATA) + "/pagelayout.png";
              ::RedrawWindow(d.GetHandle(), nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
              qv::testing::PumpUntilIdle();
              EXPECT_EQ(qv::testing::CompareSurfaceWithReference(d.GetHandle(), reference,
                                                                 "pagelayout"),
                        "");
              Click(d.GetHandle(), IDCANCEL);
            }),
            IDCANCEL);
}

}  // namespace

namespace {

// Setup choosing another paper shape (landscape) refits the paper and resets the box.
TEST_F(LayoutDialogTest, SetupWithAnotherShapeRefitsThePaper) {
  // Stands in for the print setup dialog and switches the sheet to landscape. The settings lie in
  // a global memory handle, which has to be locked to get a pointer, and dmFields has to name the
  // orientation for the new value to count.
  qv::commdlg::SetPrintForm([](PRINTDLGW &pd) {
    auto *mode = static_cast<DEVMODEW *>(::GlobalLock(pd.hDevMode));
    if (mode) {
      mode->dmOrientation = DMORIENT_LANDSCAPE;
      mode->dmFields |= DM_ORIENTATION;
    }
    ::GlobalUnlock(pd.hDevMode);
    return true;
  });
  RECT before{}, after{}, boxAfter{};
  float shapeBefore = 0, shapeAfter = 0;
  Run([&](PageLayoutDialog &d) {
    before = d.Paper().GetClientRect();
    shapeBefore = d.Shape();
    // A drag first, so that the reset shows.
    HWND box = d.Box().GetHandle();
    // x = 2 grips the left edge, which moves inwards, so the box no longer covers the paper and
    // the reset afterwards can be seen.
    qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, box, {2, 40});
    qv::testing::MouseAt(qv::win::MouseEvent::Move, box, {30, 40});
    qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, box, {30, 40});
    qv::testing::PumpUntilIdle();
    EXPECT_FALSE(Same(d.Box().PaperRect(), d.Paper().GetClientRect()));  // the drag moved it
    // Control 102 opens the setup, which runs the form set above.
    Click(d.GetHandle(), 102);
    after = d.Paper().GetClientRect();
    boxAfter = d.Box().PaperRect();
    shapeAfter = d.Shape();
    Click(d.GetHandle(), IDCANCEL);
  });
  // The form is global and would otherwise change the paper for later tests too.
  qv::commdlg::SetPrintForm(nullptr);
  // Width divided by height: below 1 is upright, above 1 is landscape.
  EXPECT_LT(shapeBefore, 1.0f);
  EXPECT_GT(shapeAfter, 1.0f);
  EXPECT_GT(after.right, after.bottom);  // now wider than high
  EXPECT_LT(before.right, before.bottom);
  EXPECT_TRUE(Same(boxAfter, after)) << Show(boxAfter);  // no margins: the whole paper again
}

}  // namespace

namespace {

// While a drag is in progress the box shows its frame only; the picture comes back on release.
TEST_F(LayoutDialogTest, ADragInProgressShowsTheFrameOnly) {
  printer.GetSetup().Margin = owl::TRect(500, 500, 500, 500);
  Run([&](PageLayoutDialog &d) {
    HWND box = d.Box().GetHandle();
    const RECT r = d.Box().PaperRect();
    // Well away from the edges, so the drag moves the box and does not resize it.
    const POINT middle{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
    qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, box, middle);
    // The button stays down: the picture has to be taken between this move and the release further
    // down.
    qv::testing::MouseAt(qv::win::MouseEvent::Move, box, {middle.x - 8, middle.y + 6});
    qv::testing::PumpUntilIdle();
    EXPECT_TRUE(d.Box().Dragging());
    ::RedrawWindow(d.GetHandle(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  d.GetHandle(), std::string(QV_PRINTING_printout_DATA) + "/pagelayout-drag.png",
                  "pagelayout-drag"),
              "");
    // Released at the point of the last move, so the release itself does not shift the box.
    qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, box, {middle.x - 8, middle.y + 6});
    qv::testing::PumpUntilIdle();
    EXPECT_FALSE(d.Box().Dragging());
    Click(d.GetHandle(), IDCANCEL);
  });
}

}  // namespace
