// The toolbar band and the document status bar as they are drawn, compared with reference
// images: the strip with its titles (one hot) and three groups (one right-aligned); document
// gadgets in each close state, the show-all button and the size grip.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "bars_fixture.h"
#include "controls/ui/monitordpi.h"
#include "framework/commands/commandpath.h"
#include "framework/fuzz/menupath_check.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "utility/guards.h"
#include "vekexe/docgadget.h"
#include "vekexe/statusbar.h"
#include "vekexe/toolbar.h"

namespace {

using barstest::FakeCommand;

// The band under test, built with an empty name. Whoever asks it for user settings gets a failure,
// so no stored layout or choice can alter the pictures compared below.
class ShotToolBar : public VEKToolBar::ToolBar {
 public:
  explicit ShotToolBar(owl::TWindow *parent)
      : ToolBar(ZEL::String(), parent, true, true, nullptr) {}
  // The out pointer is cleared before the failure is returned, so a caller that looks at the
  // pointer and not at the result finds null rather than an unset value.
  HRESULT UserSettings(IXMLSettings **settings) override {
    *settings = nullptr;
    return E_FAIL;
  }
};

// The parameter is a DPI, 96 or 144. It picks the monitor the frame is created on and ends the
// name of the reference image, so each test runs once for each scale.
class BarScreenshots : public ::testing::TestWithParam<UINT> {
 protected:
  void SetUp() override {
    GdiplusStarter::Instance();
    EnablePerMonitorDpiAwareness();
    // The two monitors touch at x = 1000, so the frame's x alone decides its DPI: 100 falls on the
    // first at 96, 1100 on the second at 144.
    std::vector<qv::win::MonitorConfig> monitors = {
        {{0, 0, 1000, 800}, {0, 0, 1000, 760}, 96},
        {{1000, 0, 2000, 800}, {1000, 0, 2000, 800}, 144}};
    qv::win::SetMonitors(monitors.data(), int(monitors.size()));
  }
  void TearDown() override {
    // A test that stops before Frame() leaves the pointer null. TearDown runs before the fixture's
    // members are destroyed, so the command deques are still there while the frame goes, and the
    // window system is reset only after that.
    if (frame) {
      frame->Destroy();
      delete frame;
    }
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // Creates the frame on the monitor of the test's DPI. Call it once in a test: the pointer is
  // overwritten, and TearDown destroys just the frame it holds last.
  owl::TWindow &Frame(int width, int height) {
    frame = new owl::TWindow(nullptr, u"Shots");
    frame->Attr.Style = WS_POPUP | WS_VISIBLE;
    frame->Attr.X = GetParam() == 144 ? 1100 : 100;
    frame->Attr.Y = 100;
    frame->Attr.W = width;
    frame->Attr.H = height;
    EXPECT_TRUE(frame->Create());
    return *frame;
  }
  // Repaints the frame with its children and compares its surface with a stored image, "band" at
  // 144 DPI being checked against band-144.png. The comparison answers with a text that is empty
  // on a match, so a mismatch prints its own reason.
  void Compare(const std::string &name) {
    // The bars are child windows of the frame, hence RDW_ALLCHILDREN; RDW_UPDATENOW has them
    // painted before the call returns.
    RedrawWindow(frame->GetHandle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    qv::testing::PumpUntilIdle();
    const std::string full = name + "-" + std::to_string(GetParam());
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  frame->GetHandle(), std::string(QV_VEKEXE_DATA) + "/" + full + ".png",
                  "qv-vekexe-" + full),
              "");
  }
  // A deque, because adding at its end leaves the existing elements where they are. The tests keep
  // pointers to earlier commands while they add more, and a vector that grew would leave those
  // dangling.
  std::deque<FakeCommand> commands;  // outlive the gadgets that hold them
  std::deque<fwfuzz::FakeMenuCommand> menuCommands;
  owl::TWindow *frame = nullptr;
};

TEST_P(BarScreenshots, BandWithTitlesAndGroups) {
  owl::TWindow &f = Frame(640, 200);
  auto *band = new ShotToolBar(&f);
  band->Attr.Style |= WS_CHILD | WS_VISIBLE;
  band->Attr.W = 640;
  ASSERT_TRUE(band->Create());
  Menu tree;
  for (const char16_t *t : {u"&File", u"&Edit", u"&View"}) {
    // t + 1 steps over the ampersand, so "&File" gives the path "File|" while the text shown keeps
    // its mnemonic mark.
    std::u16string path = std::u16string(t + 1) + u"|";
    menuCommands.emplace_back(
        fwfuzz::FakeMenuCommand::Values{.path = VEK::NormaliseMenuPath(path.c_str()), .text = t});
    tree.AddCommand(&menuCommands.back());
  }
  band->GetMenuStrip().SetMenu(tree, nullptr, f.GetHandle());
  // Five commands in three groups, named by the part of the placement before the underscore. The
  // flag 0x10000 on Help_1 makes FakeCommand::GetMenuTextEx answer with the mark 0x80000000, which
  // it gives for no other row.
  struct Case {
    const char16_t *placement;
    DWORD flags;
    const char16_t *title;
  } cases[] = {{u"Data_1", 0x08, u"Data"},
               {u"Data_2", 0x08, u"Data"},
               {u"View_1", 0x88, u"View"},
               {u"View_2", 0x08 | 0x80000, u"View"},
               {u"Help_1", 0x08 | 0x10000, u"Help"}};
  std::vector<IVEKCommand *> list;
  for (const Case &s : cases) {
    // The size is read before the new element is added, so the handles run from 0x1000 for Data_1
    // to 0x1004 for Help_1 and no two are alike.
    commands.emplace_back(ZEL::String(s.placement), s.flags, 0x1000 + DWORD(commands.size()),
                          ZEL::String(s.title));
    list.push_back(&commands.back());
  }
  band->SetCommands(list.data(), list.data() + list.size());
  // Walks the gadget chain of each group and enables every gadget, so the picture shows the
  // enabled look.
  for (VEKToolBar::ToolBarGroup *g : band->AllGroups())
    for (owl::TGadget *x = g->FirstGadget(); x; x = g->NextGadget(*x)) x->SetEnabled(true);
  // Titles are counted from 0, so this makes Edit the hot one without any mouse message. It is set
  // after SetMenu, when the titles are in place.
  band->GetMenuStrip().hotTitle = 1;
  Compare("band");
  // Comes after the comparison, which needs the groups to be there to draw them.
  band->ReleaseGroups();
}

TEST_P(BarScreenshots, StatusBarWithDocumentGadgets) {
  owl::TWindow &f = Frame(880, 60);
  auto *bar = new ZELControls::ZELDocStatusBar(&f);
  bar->Attr.Style |= WS_CHILD | WS_VISIBLE;
  bar->Attr.W = 880;
  ASSERT_TRUE(bar->Create());
  bar->MessageText()->SetText(u"Ready");
  std::vector<ZELControls::DocumentGadget *> docs;
  for (int i = 0; i < 4; ++i) {
    // The reference stays valid through the later additions because the container is a deque. The
    // commands take the ids 0x1200 to 0x1203.
    FakeCommand &c = commands.emplace_back(ZEL::String(), 0, 0x1200 + DWORD(i));
    auto *d = new ZELControls::DocumentGadget(nullptr, &c, owl::TResId(88));
    // The digit is the character '1' moved on by i, so the texts run from "Recording 1" to
    // "Recording 4"; this works for up to nine gadgets.
    d->SetText((u"Recording " + std::u16string(1, char16_t(u'1' + i))).c_str(), false);
    d->SetAlign(owl::TButtonTextGadget::aLeft, false);
    bar->Insert(*d);
    docs.push_back(d);
  }
  auto *image = new Gdiplus::Bitmap(16, 16, Gdiplus::PixelFormat32bppPARGB);
  // 256 is 16 × 16, one value for each pixel. The colour is opaque, so its premultiplied form is
  // the same as the plain one.
  image->Pixels().assign(256, 0xFF3070C0u);
  auto *all = new ZELControls::ShowAllDocumentsGadget(
      0x1300, image, 1, owl::TButtonTextGadget::sBitmapText, owl::TButtonGadget::Command, true, 0);
  all->SetText(u"All", false);
  bar->Insert(*all);
  // Follows the last Insert, so that every gadget has its final place before the close rectangles
  // are asked for and the mouse calls are made.
  bar->LayoutSession();
  // Hidden, normal, hot, pressed.
  owl::TRect imageRect, textRect;
  // Starts at 1: gadget 0 is never entered and keeps its close button hidden. Gadget 1 stays as
  // entered, while 2 and 3 are taken further below.
  for (int i = 1; i < 4; ++i) {
    docs[size_t(i)]->MouseEnter(0, owl::TPoint(1, 1));
    // Called for what it sets in the gadget; the two rectangles it hands out are not read.
    // GetCloseRect is asked after it.
    docs[size_t(i)]->LayoutRects(imageRect, textRect);
  }
  const owl::TRect close = docs[2]->GetCloseRect();
  // One pixel in from the corner is inside the close button, which makes it hot.
  docs[2]->OnBarMouseMove(owl::TPoint(close.left + 1, close.top + 1), false);
  const owl::TRect pressed = docs[3]->GetCloseRect();
  // No button-up follows, so the gadget is still pressed when Compare draws it.
  docs[3]->LButtonDown(0, owl::TPoint(pressed.left + 1, pressed.top + 1));
  Compare("status");
}

// The frame's surface, row by row.
std::vector<uint32_t> Surface(HWND frame) {
  const qv::win::SurfaceView v = qv::win::GetSurface(frame);
  std::vector<uint32_t> out;
  // Without pixels the loop does not run and the result is empty.
  for (int y = 0; v.pixels && y < v.height; ++y) {
    // The stride counts bytes, so the row is found through a byte pointer and only then read as
    // 32-bit pixels. Copying just the width leaves out any padding at the end of a row.
    const auto *row = reinterpret_cast<const uint32_t *>(
        reinterpret_cast<const unsigned char *>(v.pixels) + size_t(y) * size_t(v.stride));
    out.insert(out.end(), row, row + v.width);
  }
  return out;
}

TEST_P(BarScreenshots, GroupsKeepTheirPictureUntilSomethingInThemChanges) {
  owl::TWindow &f = Frame(640, 200);
  auto *band = new ShotToolBar(&f);
  band->Attr.Style |= WS_CHILD | WS_VISIBLE;
  band->Attr.W = 640;
  ASSERT_TRUE(band->Create());
  std::vector<IVEKCommand *> list;
  for (const char16_t *p : {u"Data_1", u"Data_2", u"View_1", u"Help_1"}) {
    // The title is the first four characters of the placement: "Data_1" gives "Data". The two Data
    // commands thus share a title and a group.
    commands.emplace_back(ZEL::String(p), 0x08, 0x1000 + DWORD(commands.size()),
                          ZEL::String(std::u16string(p, 4).c_str()));
    list.push_back(&commands.back());
  }
  band->SetCommands(list.data(), list.data() + list.size());
  const std::vector<VEKToolBar::ToolBarGroup *> groups = band->AllGroups();
  // Stops the test here if the count differs, since indexes 0 to 2 are used below.
  ASSERT_EQ(groups.size(), 3u);
  for (VEKToolBar::ToolBarGroup *g : groups)
    for (owl::TGadget *x = g->FirstGadget(); x; x = g->NextGadget(*x)) x->SetEnabled(true);
  const HWND h = f.GetHandle();
  // Invalidates the windows but does not call the groups' own Invalidate, so a group whose content
  // is unchanged can answer the paint from its kept picture.
  const auto repaint = [&] {
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    qv::testing::PumpUntilIdle();
  };
  // The counters as they stand now, by group. It returns a copy, so an earlier result can be held
  // against a later one.
  const auto renders = [&] {
    std::vector<int> n;
    for (VEKToolBar::ToolBarGroup *g : groups) n.push_back(g->PictureRenders());
    return n;
  };
  // Every group drawn anew, then shown from its kept picture.
  const auto fresh = [&] {
    // This is what makes a group give up its kept picture; the window redraw alone does not. Every
    // call therefore raises the counters.
    for (VEKToolBar::ToolBarGroup *g : groups) g->Invalidate();
    repaint();
    return Surface(h);
  };
  repaint();
  const std::vector<int> first = renders();
  // At least one, not exactly one: the first paint may take several drawings, and the later checks
  // look only at what is added to these counts.
  for (int n : first) EXPECT_GE(n, 1);
  const std::vector<uint32_t> shown = Surface(h);
  repaint();
  EXPECT_EQ(renders(), first) << "nothing changed: no group is drawn again";
  EXPECT_TRUE(Surface(h) == shown) << "the kept pictures are what was drawn";

  // A gadget disabled: only its group is drawn again, and as a fresh drawing shows it.
  groups[1]->FirstGadget()->SetEnabled(false);
  repaint();
  std::vector<int> now = renders();
  // The neighbours' counters must stand still; a rise there would mean that one gadget's change
  // redraws the whole band.
  EXPECT_EQ(now[0], first[0]);
  EXPECT_GT(now[1], first[1]);
  EXPECT_EQ(now[2], first[2]);
  const std::vector<uint32_t> disabled = Surface(h);
  EXPECT_FALSE(disabled == shown);
  EXPECT_TRUE(fresh() == disabled);

  // A button of the last group pressed, then released away from it: drawn again each time.
  now = renders();
  // The counters were read again just before, because fresh() has drawn all groups since the last
  // reading; against the older counts the check below could pass without any new drawing.
  const owl::TRect b = groups[2]->FirstGadget()->GetBounds();
  const HWND last = groups[2]->GetHandle();
  // The move comes first, as with a real mouse, and both events fall two pixels inside the button.
  qv::testing::MouseAt(qv::win::MouseEvent::Move, last, POINT{b.left + 2, b.top + 2});
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, last, POINT{b.left + 2, b.top + 2});
  repaint();
  EXPECT_GT(renders()[2], now[2]);
  EXPECT_EQ(renders()[0], now[0]);
  EXPECT_FALSE(Surface(h) == disabled) << "pressed";
  // The pointer leaves the button before the release, and the last move takes it away from the
  // group, so neither a pressed nor a hot look remains in the picture compared next. That picture
  // is the one with the disabled gadget, which is still disabled.
  qv::testing::MouseAt(qv::win::MouseEvent::Move, last, POINT{-40, -40});
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, last, POINT{-40, -40});
  qv::testing::MouseAt(qv::win::MouseEvent::Move, nullptr, POINT{5, 190});
  repaint();
  EXPECT_TRUE(Surface(h) == disabled) << "released";

  // On the other monitor's DPI every group is drawn again.
  now = renders();
  // Moves the frame to the monitor it is not on; the zero sizes are ignored because of SWP_NOSIZE.
  // The scale changes by 1.5, which is why the last check counts 50 for a row at 96 DPI and 75 at
  // 144.
  f.SetWindowPos(nullptr, GetParam() == 144 ? 100 : 1100, 100, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Lets the messages the move has caused be handled first, so the repaint already works with the
  // new DPI.
  qv::testing::PumpUntilIdle();
  repaint();
  for (size_t i = 0; i < groups.size(); ++i) EXPECT_GT(renders()[i], now[i]) << i;
  // The strip's new height sized the band once, without coming back to itself for ever.
  EXPECT_EQ(band->BandHeight(), band->StripHeight() + band->Rows() * (GetParam() == 144 ? 50 : 75));
  band->ReleaseGroups();
}

TEST_P(BarScreenshots, TheStripKeepsItsPictureUntilSomethingItShowsChanges) {
  owl::TWindow &f = Frame(640, 200);
  auto *band = new ShotToolBar(&f);
  band->Attr.Style |= WS_CHILD | WS_VISIBLE;
  band->Attr.W = 640;
  ASSERT_TRUE(band->Create());
  MenuBar &strip = band->GetMenuStrip();
  // Builds a menu from the texts and gives it to the strip. Each call adds commands and removes
  // none, so those of an earlier menu stay valid while the strip changes over.
  const auto setTitles = [&](std::initializer_list<const char16_t *> texts) {
    Menu tree;
    for (const char16_t *t : texts) {
      std::u16string path = std::u16string(t + 1) + u"|";
      menuCommands.emplace_back(fwfuzz::FakeMenuCommand::Values{
          .path = VEK::NormaliseMenuPath(path.c_str()), .text = t});
      tree.AddCommand(&menuCommands.back());
    }
    strip.SetMenu(tree, nullptr, f.GetHandle());
  };
  setTitles({u"&File", u"&Edit", u"&View"});
  const HWND h = f.GetHandle();
  const auto repaint = [&] {
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    qv::testing::PumpUntilIdle();
  };
  // The strip drawn afresh over what the band shows.
  const auto fresh = [&] {
    // Calls strip.Paint itself, on a bitmap in memory, and copies the result over the strip's
    // place in the window, so the band's kept picture is not what gets shown.
    const int w = band->GetClientRect().Width(), sh = band->StripHeight();
    HDC wdc = ::GetDC(band->GetHandle());
    HDC mem = ::CreateCompatibleDC(wdc);
    // Made from the window's DC, not the memory one: a new memory DC holds a monochrome bitmap,
    // and a bitmap compatible with that would have no colours.
    HBITMAP bm = ::CreateCompatibleBitmap(wdc, w, sh);
    // The former bitmap is kept and selected back before the new one is deleted, as a bitmap still
    // selected into a DC cannot be deleted.
    HGDIOBJ old = ::SelectObject(mem, bm);
    const RECT all{0, 0, w, sh};
    ::FillRect(mem, &all, ::GetSysColorBrush(COLOR_3DFACE));
    strip.Paint(mem);
    ::BitBlt(wdc, 0, 0, w, sh, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteObject(bm);
    ::DeleteDC(mem);
    ::ReleaseDC(band->GetHandle(), wdc);
    // The whole frame is returned, though only the strip was overwritten; the rest is as the last
    // repaint left it.
    return Surface(h);
  };
  repaint();
  int renders = band->StripRenders();
  EXPECT_GE(renders, 1);
  std::vector<uint32_t> shown = Surface(h);
  repaint();
  EXPECT_EQ(band->StripRenders(), renders) << "nothing changed: the strip is not drawn again";
  EXPECT_TRUE(Surface(h) == shown);
  EXPECT_TRUE(fresh() == shown) << "the kept picture is what a drawing shows";

  // Each change draws the strip again, as a fresh drawing shows it; hit-testing follows.
  struct Change {
    const char *name;
    std::function<void()> apply;
  } changes[] = {
      {"hot title", [&] { strip.hotTitle = 1; }},
      {"no hot title", [&] { strip.hotTitle = -1; }},
      {"pressed close button", [&] { strip.buttonContext.pressed = CaptionHit::Close; }},
      {"released", [&] { strip.buttonContext.pressed = -1; }},
      {"hot close button", [&] { strip.buttonContext.hot = CaptionHit::Close; }},
      {"left", [&] { strip.buttonContext.hot = -1; }},
      {"new titles", [&] { setTitles({u"&File", u"&Window", u"&Tools", u"&Help"}); }},
      {"frame retitled", [&] { ::SetWindowTextW(h, u"Quorvane - ecg"); }},
      {"frame maximised", [&] { f.ShowWindow(SW_MAXIMIZE); }},
      {"frame restored", [&] { f.ShowWindow(SW_RESTORE); }},
  };
  // The changes build on one another: each is compared with the picture left by the one before, so
  // "no hot title" counts as a change only because "hot title" ran first. Reordering or removing
  // an entry can break its neighbour.
  for (const Change &c : changes) {
    SCOPED_TRACE(c.name);
    // Several changes just assign a member of the strip and tell the band nothing, so the next
    // paint has to find the difference by itself.
    c.apply();
    qv::testing::PumpUntilIdle();
    repaint();
    EXPECT_GT(band->StripRenders(), renders);
    // Read before fresh() runs, so the next round is measured from the band's own drawing for this
    // change.
    renders = band->StripRenders();
    const std::vector<uint32_t> now = Surface(h);
    EXPECT_FALSE(now == shown);
    EXPECT_TRUE(fresh() == now);
    shown = now;
  }
  // The last title laid out is hit where it was drawn.
  const MenuTitle &last = strip.titles.back();
  ASSERT_GT(last.rect.right, last.rect.left);
  const POINT mid{(last.rect.left + last.rect.right) / 2, (last.rect.top + last.rect.bottom) / 2};
  // Titles are counted from 0; the last menu set has four, so the answer expected is 3.
  EXPECT_EQ(strip.TitleAt(mid), int(strip.titles.size()) - 1);
  band->ReleaseGroups();
}

// The frame has no caption of the window manager's: its title is drawn in the strip, in the
// room between the last menu title and the buttons, and nowhere over the titles.
TEST_P(BarScreenshots, TheStripShowsTheFramesTitleAfterTheMenuTitles) {
  owl::TWindow &f = Frame(640, 200);
  auto *band = new ShotToolBar(&f);
  band->Attr.Style |= WS_CHILD | WS_VISIBLE;
  band->Attr.W = 640;
  ASSERT_TRUE(band->Create());
  MenuBar &strip = band->GetMenuStrip();
  Menu tree;
  for (const char16_t *t : {u"&File", u"&Edit", u"&View"}) {
    std::u16string path = std::u16string(t + 1) + u"|";
    menuCommands.emplace_back(
        fwfuzz::FakeMenuCommand::Values{.path = VEK::NormaliseMenuPath(path.c_str()), .text = t});
    tree.AddCommand(&menuCommands.back());
  }
  strip.SetMenu(tree, nullptr, f.GetHandle());
  const HWND h = f.GetHandle();
  // The dark pixels of the strip's columns [from, to), and the strip's titles part.
  struct Drawn {
    // Dark pixels to the right of the menu titles and left of the buttons; the vector below takes
    // the pixels up to the end of the last title.
    int dark = 0;
    std::vector<uint32_t> titles;
  };
  const auto drawn = [&](const char16_t *title) {
    ::SetWindowTextW(h, title);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    qv::testing::PumpUntilIdle();
    const qv::win::SurfaceView v = qv::win::GetSurface(h);
    // Read after the repaint, when the titles have been laid out. The strip's coordinates serve
    // directly as surface coordinates because the band sits at the frame's top left.
    const int titlesEnd = int(strip.titles.back().rect.right);
    Drawn d;
    for (int y = 0; y < band->StripHeight() && y < v.height; ++y) {
      const auto *row = reinterpret_cast<const uint32_t *>(
          reinterpret_cast<const unsigned char *>(v.pixels) + size_t(y) * size_t(v.stride));
      // Stops at the buttons, whose glyphs would otherwise be counted as title text.
      for (int x = 0; x < strip.buttonsLeft && x < v.width; ++x) {
        if (x < titlesEnd) {
          d.titles.push_back(row[x]);
        } else {
          const uint32_t p = row[x];
          // Dark means that red, green and blue are all below 96: 0x202020 counts with 32 in each,
          // 0x3070C0 does not with its blue of 192.
          d.dark += ((p >> 16 & 0xFF) < 96 && (p >> 8 & 0xFF) < 96 && (p & 0xFF) < 96) ? 1 : 0;
        }
      }
    }
    return d;
  };
  // The baseline: with no title the room holds no dark pixel, so those counted afterwards come
  // from the title.
  const Drawn untitled = drawn(u"");
  const Drawn titled = drawn(u"Quorvane");
  EXPECT_EQ(untitled.dark, 0);
  EXPECT_GT(titled.dark, 20) << "the title is drawn after the menu titles";
  EXPECT_TRUE(titled.titles == untitled.titles) << "nothing of the title falls on the menu titles";
  band->ReleaseGroups();
}

// The values must be DPIs of the monitors in SetUp; Frame tests for 144 alone, so another value
// would put the frame on the 96 DPI monitor.
INSTANTIATE_TEST_SUITE_P(Dpi, BarScreenshots, ::testing::Values(96u, 144u));

}  // namespace
