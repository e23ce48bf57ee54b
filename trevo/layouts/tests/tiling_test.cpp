// Smart tiling and mini-window tiling: the cell mapping and clamp, the separation and its
// bound, the passes' validity and cost, and both tilings over a live MDI client.
#include <gtest/gtest.h>

#include <random>

#include "controls/ui/contextualwindow.h"
#include "analysis/selection/setselectiondialog.h"
#include "framework/views/mdichildhandler.h"
#include "platform/owl/windows/mdi.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "platform/win/window.h"
#include "trevo/commands/docuserinterface.h"
#include "trevo/layouts/minitile.h"
#include "trevo/layouts/smarttile.h"

namespace {

using SmartTiling::Area;
using SmartTiling::Cells;

// A seeded generator in place of the C library's.
SmartTiling::RandomSource Seeded(unsigned seed) {
  // The engine is shared, so copies of the returned function continue one sequence instead of each
  // repeating it from the seed.
  auto engine = std::make_shared<std::mt19937>(seed);
  // The engine draws 32 bits. Dropping the top one keeps the value in the range of a non-negative
  // int: 0xFFFFFFFF becomes 0x7FFFFFFF.
  return [engine] { return int((*engine)() & 0x7FFFFFFF); };
}

TEST(SmartTiling, MappingToCellsClampsInItsOrder) {
  // The right and bottom of an area are its last pixels, so 0 to 239 is 240 pixels over 24 cells.
  const Area area{0, 0, 239, 239};  // 10 pixels a cell
  // Cells are first and last column, then first and last row, both ends included. The right edge
  // of a window is not part of it: 100 to 150 gives columns 10 to 14. The window 200 to 300 gives
  // columns 20 to 29 and moves left by 6 to 14 to 23; its rows 20 to 27 move up by 4 to 16 to 23.
  // A window off the edge is thus shifted with its size kept, and only one larger than the grid is
  // cut.
  struct Case {
    RECT window;
    Cells cells;
  } cases[] = {
      {{0, 0, 240, 240}, {0, 23, 0, 23}},       {{100, 50, 150, 120}, {10, 14, 5, 11}},
      {{-30, 0, 40, 20}, {0, 5, 0, 1}},          // -2.5 truncates to -2: shifted right by 2
      {{200, 200, 300, 280}, {14, 23, 16, 23}},  // shifted left and up
      {{-50, -50, 400, 400}, {0, 23, 0, 23}},    // wider than the grid: full
      {{100, 100, 100, 100}, {10, 10, 10, 10}},  // empty: one cell
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SmartTiling::MapToCells(c.window, area), c.cells) << c.window.left;
    EXPECT_TRUE(SmartTiling::InGrid(c.cells));
  }
  // The pixel mapping of the whole grid is the area.
  const RECT whole = SmartTiling::MapToPixels({0, 23, 0, 23}, {3, 4, 102, 55});
  EXPECT_EQ(whole.left, 3);
  EXPECT_EQ(whole.top, 4);
  EXPECT_EQ(whole.right, 102);
  EXPECT_EQ(whole.bottom, 55);
}

TEST(SmartTiling, OverlapCountsASharedCell) {
  // Both ends of a range belong to the window, so one ending at 5 and one starting at 5 overlap,
  // while a start at 6 is free.
  const Cells a{0, 5, 0, 5};
  EXPECT_TRUE(SmartTiling::Overlap(a, {5, 9, 5, 9}));   // one shared corner cell
  EXPECT_FALSE(SmartTiling::Overlap(a, {6, 9, 0, 5}));  // side by side
  EXPECT_FALSE(SmartTiling::Overlap(a, {0, 5, 6, 9}));
  EXPECT_TRUE(SmartTiling::Overlap(a, {2, 3, 2, 3}));  // inside
}

TEST(SmartTiling, OneWindowGrowsToTheWholeArea) {
  const Area area{0, 0, 795, 595};
  std::vector<RECT> result;
  // A single window has nothing to run into, so the passes can grow it until it fills the grid.
  // The result ends at 795 and 595, the area's last pixels.
  ASSERT_TRUE(SmartTiling::Tile(area, {{100, 100, 300, 250}}, Seeded(1), result));
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].left, 0);
  EXPECT_EQ(result[0].top, 0);
  EXPECT_EQ(result[0].right, 795);
  EXPECT_EQ(result[0].bottom, 595);
}

TEST(SmartTiling, StackedWindowsAreSeparatedWithoutASharedCell) {
  const Area area{0, 0, 599, 479};
  // How the windows part depends on the random draws, so several seeds are tried. They are fixed,
  // so a failure can be repeated.
  for (unsigned seed : {1u, 2u, 3u, 99u}) {
    const std::vector<RECT> same(3, RECT{50, 50, 400, 300});
    // The separation runs in the constructor; Separated then tells whether it succeeded, and has
    // to be asked before the solution is used.
    SmartTiling::Solver solver(area, same, Seeded(seed));
    ASSERT_TRUE(solver.Separated()) << seed;
    EXPECT_TRUE(SmartTiling::IsValid(solver.Current())) << seed;
  }
}

// Windows of the counts the passes switch at: the result is valid, covers at least as well
// as the start and never costs more; each pass scores the candidates its kind names.
TEST(SmartTiling, EveryPassKeepsTheSolutionValidAndLowersTheCost) {
  const Area area{0, 0, 999, 749};
  // A window has eight moves, or nine choices when staying put counts. One window scores its 8
  // moves. Four are tried together, 9 * 9 * 9 * 9 = 6561. Nine are tried in threes, 84 triples
  // with 729 choices each, and twelve in pairs, 66 pairs with 81 choices each.
  struct Case {
    int windows;
    size_t firstPassCandidates;
  } cases[] = {{1, 8}, {4, 6561}, {9, 729 * 84}, {12, 81 * 66}};
  for (const Case &c : cases) {
    std::vector<RECT> windows;
    // Each window is 300 by 200 and lies 30 right of and 20 below the one before, so neighbours
    // overlap at the start and the separation has work to do.
    for (int i = 0; i < c.windows; ++i)
      windows.push_back({30 * i, 20 * i, 30 * i + 300, 20 * i + 200});
    SmartTiling::Solver solver(area, windows, Seeded(7));
    ASSERT_TRUE(solver.Separated()) << c.windows;
    double cost = solver.Cost();
    bool first = true;
    // A pass that returns true must have lowered the cost strictly. The loop depends on this:
    // there are finitely many placements, so a cost that keeps falling must come to an end.
    while (solver.Improve()) {
      if (first) EXPECT_EQ(solver.Candidates(), c.firstPassCandidates) << c.windows;
      first = false;
      EXPECT_TRUE(SmartTiling::IsValid(solver.Current())) << c.windows;
      EXPECT_LT(solver.Cost(), cost) << c.windows;
      cost = solver.Cost();
    }
    EXPECT_EQ(solver.Rectangles().size(), size_t(c.windows));
  }
  // No window: nothing to improve.
  SmartTiling::Solver none(area, {}, Seeded(1));
  // With no windows there is no overlap, so the empty solution counts as separated although
  // nothing was done.
  EXPECT_TRUE(none.Separated());
  EXPECT_FALSE(none.Improve());
}

TEST(SmartTiling, MoreWindowsThanCellsGiveUpAtOnce) {
  // The grid has 24 * 24 = 576 cells and each window needs at least one, so 577 windows cannot be
  // placed.
  const std::vector<RECT> many(577, RECT{0, 0, 100, 100});
  int draws = 0;
  SmartTiling::Solver solver({0, 0, 999, 999}, many, [&draws] { return ++draws; });
  EXPECT_FALSE(solver.Separated());
  // No draw was made: the count is checked before the random search begins, not found out by
  // running through its rounds.
  EXPECT_EQ(draws, 0);
  EXPECT_FALSE(solver.Improve());
  std::vector<RECT> result;
  EXPECT_FALSE(SmartTiling::Tile({0, 0, 999, 999}, many, Seeded(1), result));
}

TEST(SmartTiling, AGeneratorThatNeverSeparatesStopsAfterItsRounds) {
  // Always move 0 (x0 - 1): two full-grid windows are clamped back and never part.
  const std::vector<RECT> two(2, RECT{0, 0, 1000, 1000});
  long draws = 0;
  SmartTiling::Solver solver({0, 0, 999, 999}, two, [&draws] {
    ++draws;
    return 0;
  });
  EXPECT_FALSE(solver.Separated());
  // Allows two draws for each round. The bound shows that the search ended at its limit, which is
  // what keeps a constructor call from running on without end.
  EXPECT_LE(draws, 2L * SmartTiling::kMaxSeparationRounds);
}

// The check of the moved windows alone agrees with the check of every pair.
TEST(SmartTiling, TheMovedWindowsCheckAgreesWithTheFullCheck) {
  std::mt19937 engine(5);
  const Area area{0, 0, 479, 479};
  int agreements = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<RECT> windows;
    for (int i = 0; i < 6; ++i) {
      // Corners lie between 0 and 399 and sides between 40 and 239, so a window can reach past the
      // area's last pixel 479 and come in through the clamp.
      const int x = int(engine() % 400), y = int(engine() % 400);
      windows.push_back({x, y, x + 40 + int(engine() % 200), y + 40 + int(engine() % 200)});
    }
    SmartTiling::Solver solver(area, windows, Seeded(trial));
    if (!solver.Separated()) continue;
    // The copy starts from a valid solution. The short check needs that: windows that did not move
    // are already known to be clear of each other, so only pairs with a moved one can have gone
    // wrong.
    std::vector<Cells> candidate = solver.Current();
    int moved[3];
    const size_t count = 1 + engine() % 3;
    for (size_t k = 0; k < count; ++k) {
      // The index comes from the pair 0 or 1, then 2 or 3, then 4 or 5. The moved windows are
      // therefore distinct and within the six.
      moved[k] = int(k * 2 + engine() % 2);
      // The move can make the candidate invalid, which is wanted here: the two checks have to
      // agree on bad candidates as well as on good ones.
      SmartTiling::ApplyMove(candidate[size_t(moved[k])], int(engine() % 8));
    }
    EXPECT_EQ(SmartTiling::ValidAfterMoving(candidate, moved, count),
              SmartTiling::IsValid(candidate))
        << trial;
    ++agreements;
  }
  // Trials that were not separated are skipped above. This keeps the test from passing when too
  // few of the 300 were really compared.
  EXPECT_GT(agreements, 200);
}

TEST(MiniTiling, GroupsSizesAndTheRowRule) {
  EXPECT_EQ(MiniTiling::GroupOfKind(Trevo::DocUiMsg::MiniWindow), 0);
  EXPECT_EQ(MiniTiling::GroupOfKind(Trevo::DocUiMsg::DvmChannelOfView), 1);
  EXPECT_EQ(MiniTiling::GroupOfKind(Trevo::DocUiMsg::DvmTimeOfView), 2);
  EXPECT_EQ(MiniTiling::GroupOfKind(Trevo::DocUiMsg::DvmDateOfFrame), 3);
  // -1 marks a kind that belongs to none of the four groups; windows of such a kind are left where
  // they are.
  EXPECT_EQ(MiniTiling::GroupOfKind(SetSelection::kDialogViewType), -1);
  EXPECT_EQ(MiniTiling::GroupOfKind(0x800D0004), -1);

  const SIZE newer = MiniTiling::StandardSize(0, 144, true);
  EXPECT_EQ(newer.cx, 206);
  EXPECT_EQ(newer.cy, 40 + 19 + 18 + 4);
  const SIZE older = MiniTiling::StandardSize(1, 144, false);
  EXPECT_EQ(older.cx, 180);
  EXPECT_EQ(older.cy, 40 + 19 + 18);
  EXPECT_EQ(MiniTiling::StandardSize(3, 96, false).cx, 150);

  const int h = 65;
  // Group 0 has one window 200 wide and group 1 has two of 180. In one row from the margin of 2
  // they start at 2, 202 and 382 and end at 562, which fits into 2000.
  MiniTiling::Groups sizes;
  sizes[0] = {{200, h}};
  sizes[1] = {{180, h}, {180, h}};
  // Room for everything in one row: a row of its own for group 1 would be taller.
  MiniTiling::Placed placed = MiniTiling::LayOut(sizes, {0, 0, 2000, 800}, h);
  EXPECT_EQ(placed[0][0].left, 2);
  EXPECT_EQ(placed[0][0].top, 2);
  EXPECT_EQ(placed[1][0].left, 202);  // windows touch
  EXPECT_EQ(placed[1][0].top, 2);
  EXPECT_EQ(placed[1][1].left, 382);
  // Two rows either way: group 1 starts the second row at the left margin.
  placed = MiniTiling::LayOut(sizes, {0, 0, 390, 800}, h);
  EXPECT_EQ(placed[1][0].left, 2);
  EXPECT_EQ(placed[1][0].top, 2 + h);
  EXPECT_EQ(placed[1][1].left, 182);
  EXPECT_EQ(placed[1][1].top, 2 + h);

  // A narrow client wraps the rows; the next window starts at the left margin.
  const RECT narrow{10, 20, 400, 800};
  // Three windows of 180 need 540 pixels and the client is 390 wide, so this group cannot stay in
  // one row.
  sizes[1] = {{180, h}, {180, h}, {180, h}};
  placed = MiniTiling::LayOut(sizes, narrow, h);
  for (const auto &group : placed)
    for (const RECT &r : group) EXPECT_LT(r.right, narrow.right);
  // Positions count from the client's corner and not from 0: 10 + 2 and 20 + 2.
  EXPECT_EQ(placed[0][0].left, 12);
  EXPECT_EQ(placed[0][0].top, 22);
}

TEST(MiniTiling, TheBandAndThePush) {
  EXPECT_EQ(MiniTiling::BandHeight({}, 600), 0);
  // The band runs from the top of the first row, 2, to the lowest bottom, 132, which makes 130:
  // two rows of 65.
  EXPECT_EQ(MiniTiling::BandHeight({{2, 2, 200, 67}, {2, 67, 200, 132}}, 600), 130);
  // In the first case the bottom stays at 500, as 370 pixels remain. In the second only 70 would
  // remain, so the bottom moves to 130 + 250 = 380. In the third the window already starts at the
  // band's edge and is left alone, although it is just 70 high: the minimum applies to pushed
  // windows.
  struct Case {
    RECT before;
    int band;
    bool pushed;
    RECT after;
  } cases[] = {
      {{0, 10, 300, 500}, 130, true, {0, 130, 300, 500}},
      {{0, 10, 300, 200}, 130, true, {0, 130, 300, 380}},  // kept 250 high
      {{0, 130, 300, 200}, 130, false, {0, 130, 300, 200}},
  };
  for (const Case &c : cases) {
    // The push changes the rectangle in place, so it works on a copy.
    RECT r = c.before;
    EXPECT_EQ(MiniTiling::PushBelowBand(r, c.band), c.pushed);
    EXPECT_EQ(r.top, c.after.top);
    EXPECT_EQ(r.bottom, c.after.bottom);
  }
}

// ---- Over a live MDI client

class LiveTiling : public ::testing::Test {
 protected:
  void SetUp() override {
    client = new owl::TMDIClient();
    frame = new owl::TDecoratedMDIFrame(u"Frame", owl::TResId(), *client);
    frame->Attr.X = frame->Attr.Y = 0;
    frame->Attr.W = 1000;
    frame->Attr.H = 800;
    frame->Attr.Style |= WS_VISIBLE;
    ASSERT_TRUE(frame->Create());
    // Lets the messages from creating the frame run out, so that the tests measure a client that
    // has its final size.
    qv::testing::PumpUntilIdle();
  }
  void TearDown() override {
    // The client and the children go with the frame that holds them, so neither TearDown nor the
    // tests delete them. Mini windows are different: the tests that make them dispose of them
    // before this point.
    frame->Destroy();
    delete frame;
    qv::testing::ResetWindowSystem();
  }
  owl::TMDIChild *Child(RECT r) {
    auto *child = new owl::TMDIChild(*client, u"Child");
    child->Attr.X = r.left;
    child->Attr.Y = r.top;
    child->Attr.W = r.right - r.left;
    child->Attr.H = r.bottom - r.top;
    child->Attr.Style |= WS_VISIBLE;
    EXPECT_TRUE(child->Create());
    return child;
  }
  // GetWindowRect answers in screen coordinates, and the tiling places children in those of the
  // client. The rectangle is mapped as two points, its top left and bottom right corner.
  static RECT InParent(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT *>(&r), 2);
    return r;
  }
  // The outer size of the client window, taken from its window rectangle, is what the expected
  // edges are measured against.
  SIZE ClientSize() const {
    RECT r{};
    ::GetWindowRect(client->GetHandle(), &r);
    return {r.right - r.left, r.bottom - r.top};
  }
  owl::TMDIClient *client = nullptr;
  owl::TDecoratedMDIFrame *frame = nullptr;
};

TEST_F(LiveTiling, OneChildFillsTheClientLessFivePixels) {
  owl::TMDIChild *child = Child({40, 30, 300, 200});
  SmartTile tile(*client, Seeded(1));
  // False means that no further step is needed: one window is finished in a single call.
  EXPECT_FALSE(tile.Step());
  EXPECT_FALSE(tile.FellBack());
  const RECT r = InParent(child->GetHandle());
  const SIZE size = ClientSize();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, size.cx - 5);
  EXPECT_EQ(r.bottom, size.cy - 5);
}

TEST_F(LiveTiling, AMaximisedChildIsRestoredAndStackedOnesPart) {
  owl::TMDIChild *a = Child({10, 10, 400, 300});
  owl::TMDIChild *b = Child({10, 10, 400, 300});
  ::ShowWindow(b->GetHandle(), SW_SHOWMAXIMIZED);
  SmartTile tile(*client, Seeded(3));
  // The answer is not checked, since more steps may be left. The first one must already have
  // restored the maximised window and parted the two.
  tile.Step();
  EXPECT_FALSE(::IsZoomed(b->GetHandle()));
  RECT ra = InParent(a->GetHandle()), rb = InParent(b->GetHandle()), meet{};
  // IntersectRect answers zero when the rectangles share no area, so windows that merely touch
  // pass.
  EXPECT_FALSE(::IntersectRect(&meet, &ra, &rb));
}

TEST_F(LiveTiling, TheIconBandStaysUncovered) {
  owl::TMDIChild *open = Child({10, 10, 400, 300});
  owl::TMDIChild *icon = Child({10, 10, 400, 300});
  ::ShowWindow(icon->GetHandle(), SW_SHOWMINIMIZED);
  SmartTile tile(*client, Seeded(3));
  tile.Step();
  const RECT iconRect = InParent(icon->GetHandle());
  const RECT openRect = InParent(open->GetHandle());
  // An icon without height would make the next comparison say little about a covered band, so its
  // size is checked first.
  ASSERT_GT(iconRect.bottom - iconRect.top, 0);
  EXPECT_LE(openRect.bottom, iconRect.top);
  EXPECT_GT(openRect.bottom, 0);
}

// A mini window: a tool window of a document that persists its placement under its kind.
class Mini : public ContextualWindow, public zeltest::PersistantWnd {
 public:
  // TWindow is a virtual base, so this class, as the most derived one, has to construct it itself.
  // The member m_id is set after the bases; PersistantWnd is given its address.
  Mini(owl::TWindow *parent, owl::TDocument *context, DWORD kind, RECT r)
      : owl::TWindow(parent, u"Mini"),
        ContextualWindow(context),
        zeltest::PersistantWnd(nullptr, &m_id, 0),
        m_id(uint64_t(1) << 32 | kind) {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = r.left;
    Attr.Y = r.top;
    Attr.W = r.right - r.left;
    Attr.H = r.bottom - r.top;
  }

 private:
  // The kind sits in the low 32 bits under a 1 in the high half: kind 0x800D0004 gives
  // 0x1800D0004. Being unsigned, a kind with its top bit set does not spill into the high half.
  uint64_t m_id;
};

TEST_F(LiveTiling, MiniWindowsLineUpByGroupAndPushTheChildrenDown) {
  // Two distinct addresses serve as the identities of two documents; there is no document object
  // behind them, so they must not be used as one.
  int documentTag = 0, otherTag = 0;
  auto *document = reinterpret_cast<owl::TDocument *>(&documentTag);
  auto *other = reinterpret_cast<owl::TDocument *>(&otherTag);
  owl::TMDIChild *child = Child({0, 0, 400, 120});
  std::vector<Mini *> minis;
  for (auto [context, kind] : std::vector<std::pair<owl::TDocument *, DWORD>>{
           {document, Trevo::DocUiMsg::DvmChannelOfFrame},
           {document, Trevo::DocUiMsg::MiniWindow},
           {document, Trevo::DocUiMsg::MiniWindow},
           {document, SetSelection::kDialogViewType},
           {other, Trevo::DocUiMsg::DvmTimeOfFrame}}) {
    // They start on top of each other at 500, 500, so a window that was not placed can be told by
    // its unchanged left edge.
    minis.push_back(new Mini(client, context, kind, {500, 500, 560, 540}));
    ASSERT_TRUE(minis.back()->Create());
  }
  Layout::TileMiniWindows tiling(*client, document, 96);
  tiling.Run();
  const MiniTiling::Placed &placed = tiling.Placed();
  ASSERT_EQ(placed[0].size(), 2u);
  ASSERT_EQ(placed[1].size(), 1u);
  RECT bounds{};
  ::GetWindowRect(client->GetHandle(), &bounds);
  EXPECT_EQ(placed[0][0].left, bounds.left + 2);
  EXPECT_EQ(placed[0][0].top, bounds.top + 2);
  EXPECT_EQ(placed[0][1].left, placed[0][0].right);  // they touch
  // All fit one row: a row of its own for group 1 would make the rows taller.
  EXPECT_EQ(placed[1][0].left, placed[0][1].right);
  EXPECT_EQ(placed[1][0].top, placed[0][0].top);
  const auto rectOf = [](owl::TWindow *w) {
    RECT r{};
    ::GetWindowRect(w->GetHandle(), &r);
    return r;
  };
  // Placement goes by group and, within group 0, by the window's turn, not by the order of
  // creation: minis[1] comes first although minis[0], of group 1, was created before it.
  EXPECT_EQ(rectOf(minis[1]).left, placed[0][0].left);
  EXPECT_EQ(rectOf(minis[1]).bottom, placed[0][0].bottom);
  EXPECT_EQ(rectOf(minis[0]).top, placed[1][0].top);
  // Kind 0x800D0009 and another document's window keep their places.
  EXPECT_EQ(rectOf(minis[3]).left, 500);
  EXPECT_EQ(rectOf(minis[4]).left, 500);
  // The child starting under the band is pushed below it and kept 250 high.
  const RECT moved = InParent(child->GetHandle());
  // The child's top is in client coordinates and equals the height of the one row. It was 120
  // high, so it also grows to the minimum.
  EXPECT_EQ(moved.top, placed[0][0].bottom - placed[0][0].top);
  EXPECT_EQ(moved.bottom - moved.top, 250);
  for (Mini *m : minis) {
    m->Destroy();
    delete m;
  }
}

TEST_F(LiveTiling, ClosingMiniWindowsOfATypeClosesOnlyTheDocumentsOfThatType) {
  int documentTag = 0, otherTag = 0;
  auto *document = reinterpret_cast<owl::TDocument *>(&documentTag);
  auto *other = reinterpret_cast<owl::TDocument *>(&otherTag);
  std::vector<Mini *> minis;
  for (auto [context, kind] : std::vector<std::pair<owl::TDocument *, DWORD>>{
           {document, Trevo::DocUiMsg::MiniWindow},
           {document, Trevo::DocUiMsg::DvmChannelOfFrame},
           {document, Trevo::DocUiMsg::MiniWindow},
           {other, Trevo::DocUiMsg::MiniWindow}}) {
    minis.push_back(new Mini(client, context, kind, {500, 500, 560, 540}));
    ASSERT_TRUE(minis.back()->Create());
  }
  std::vector<HWND> handles;
  // The handles are kept because a closed window's object may be gone afterwards; the checks below
  // ask about handles and do not touch the objects.
  for (Mini *m : minis) handles.push_back(m->GetHandle());
  Layout::CloseMiniWindowsOfType(*client, document, Trevo::DocUiMsg::MiniWindow);
  // Closing may finish through queued messages, so they are run before the windows are looked at.
  qv::testing::PumpUntilIdle();
  EXPECT_FALSE(::IsWindow(handles[0]));
  EXPECT_TRUE(::IsWindow(handles[1]));
  EXPECT_FALSE(::IsWindow(handles[2]));
  EXPECT_TRUE(::IsWindow(handles[3]));
  // A closed window is the framework's to delete.
  for (size_t i : {size_t(1), size_t(3)}) {
    minis[i]->Destroy();
    delete minis[i];
  }
}

TEST_F(LiveTiling, WithoutMiniWindowsOnlyTheIconsAreArranged) {
  owl::TMDIChild *child = Child({10, 10, 300, 200});
  int tag = 0;
  Layout::TileMiniWindows tiling(*client, reinterpret_cast<owl::TDocument *>(&tag), 96);
  // With no band there is nothing to push the child below, so its top stays at 10.
  tiling.Run();
  const RECT r = InParent(child->GetHandle());
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 10);
  for (const auto &group : tiling.Placed()) EXPECT_TRUE(group.empty());
}

}  // namespace
