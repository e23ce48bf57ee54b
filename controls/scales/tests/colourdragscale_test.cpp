// The colour drag scale: made by the class object on the colour menu, scheme and count chosen
// through its button with the menu's checks, every colour observer told even of an unchanged
// choice, the bar painted at the right edge, its thickness, and a print copy with the same
// colours; screenshots of the window and of the print copy.
#include "controls/scales/colourdragscale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/scales/dragscaleclass.h"
#include "controls/ui/popupmenu.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/win_testing.h"

namespace {

// Observes the scale; with colours it also offers IColourScaleObserver.
class Observer final : public IDragScaleObserver, public IColourScaleObserver {
 public:
  explicit Observer(bool colours) : colours(colours) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (colours)
      return qv::QueryInterfaceList<IDragScaleObserver, IColourScaleObserver>(this, iid, out);
    return qv::QueryInterfaceList<IDragScaleObserver>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnDragStart(int, int) override { return S_OK; }
  STDMETHODIMP OnUserRescale(int, int) override { return S_OK; }
  STDMETHODIMP OnScaleChanged(int, int, const double *) override { return S_OK; }
  STDMETHODIMP OnAutoScale(int) override { return S_OK; }
  STDMETHODIMP GetDataRange(int, double *, short *) override { return S_FALSE; }
  STDMETHODIMP OnSchemeChanged(int id, int scheme) override {
    events.push_back("scheme " + std::to_string(id) + " " + std::to_string(scheme));
    return S_OK;
  }
  STDMETHODIMP OnColourCountChanged(int id, int count) override {
    events.push_back("count " + std::to_string(id) + " " + std::to_string(count));
    return S_OK;
  }
  bool colours;
  ULONG refs = 0;
  std::vector<std::string> events;
};

// Draws a windowless scale in its paint.
class PrintWindow : public owl::TWindow {
 public:
  explicit PrintWindow(owl::TWindow *parent) : owl::TWindow(parent, u"Print") {}
  void Paint(owl::TDC &dc, bool, owl::TRect &) override {
    RECT c{};
    ::GetClientRect(GetHandle(), &c);
    ::FillRect(dc, &c, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    if (scale) scale->Draw(dc, nullptr, false);
  }
  IScale *scale = nullptr;
};

class ColourDragScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame.Attr.Style = WS_POPUP | WS_VISIBLE;
    frame.Attr.X = 10;
    frame.Attr.Y = 10;
    frame.Attr.W = 260;
    frame.Attr.H = 320;
    ASSERT_TRUE(frame.Create());
  }
  void TearDown() override {
    if (colour) colour->Release();
    frame.Destroy();
    qv::testing::ResetWindowSystem();
  }
  // A vertical far-side scale (COM style: tick band on the far side) at (10, 10, 90, 310).
  ZELControls::ColourDragScale &Make(int scheme, int comStyle = 0) {
    EXPECT_EQ(ZELControls::GetDragScaleClass()->CreateColourDragScale(frame.GetHandle(), 0, 0,
                                                                      comStyle, 9, scheme, &colour),
              S_OK);
    auto &s = *static_cast<ZELControls::ColourDragScale *>(colour);
    const RECT r{10, 10, 90, 310};
    s.COMDragScale::SetRect(&r);
    s.SetRange(std::vector<double>{100, 0}.data());
    return s;
  }
  bool Checked(HMENU menu, UINT id) {
    return (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
  }
  owl::TWindow frame{static_cast<owl::TWindow *>(nullptr), u"Frame"};
  IColourScale *colour = nullptr;
};

TEST_F(ColourDragScaleTest, MadeOnTheColourMenu) {
  ZELControls::ColourDragScale &s = Make(ColourMap::kHeat);
  int scheme = -1, count = -1;
  EXPECT_EQ(s.GetScheme(&scheme), S_OK);
  EXPECT_EQ(s.GetColourCount(&count), S_OK);
  EXPECT_EQ(scheme, ColourMap::kHeat);
  EXPECT_EQ(count, 31);
  EXPECT_EQ(s.GetScheme(nullptr), E_FAIL);
  IDragScale *drag = nullptr;
  ASSERT_EQ(colour->QueryInterface(IID_IDragScale, reinterpret_cast<void **>(&drag)), S_OK);
  IColourScale *back = nullptr;
  ASSERT_EQ(drag->QueryInterface(IID_IColourScale, reinterpret_cast<void **>(&back)), S_OK);
  EXPECT_EQ(back, colour);
  back->Release();
  drag->Release();

  ASSERT_NE(s.menuPopup, nullptr);
  EXPECT_EQ(s.menuPopup->toolTipText, u"") << "no tooltip of its own";
  RECT button{};
  ::GetClientRect(s.menuButton, &button);
  EXPECT_EQ(button.right, 16);
  EXPECT_NE(::GetMenuState(s.menu, 21222, MF_BYCOMMAND), UINT(-1)) << "the colour menu";
  EXPECT_EQ(::GetMenuState(s.menu, DragScaleControl::kIncludeItem, MF_BYCOMMAND), UINT(-1));

  // The map follows the range.
  EXPECT_DOUBLE_EQ(s.Map().top, s.top);
  EXPECT_DOUBLE_EQ(s.Map().bottom, s.bottom);
  int thick = 0, plain = 0;
  EXPECT_EQ(s.GetPreferredThickness(2, nullptr, nullptr, &thick), S_OK);
  EXPECT_EQ(s.COMDragScale::GetPreferredThickness(2, nullptr, nullptr, &plain), S_OK);
  EXPECT_EQ(thick, plain + 24);

  // Without a framework window to be a child of, nothing is made.
  IColourScale *none = reinterpret_cast<IColourScale *>(1);
  EXPECT_EQ(ZELControls::GetDragScaleClass()->CreateColourDragScale(nullptr, 0, 0, 0, 1, 1, &none),
            E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ColourDragScaleTest, SchemeAndCountThroughTheButton) {
  ZELControls::ColourDragScale &s = Make(ColourMap::kGrayscale);
  Observer plain(false), told(true), alsoTold(true);
  ASSERT_EQ(s.Advise(&plain), S_OK);
  ASSERT_EQ(s.Advise(&told), S_OK);
  ASSERT_EQ(s.Advise(&alsoTold), S_OK);
  s.menuPopup->SendMessage(WM_COMMAND, ColourMap::kFirstSchemeItem + ColourMap::kRainbow, 0);
  s.menuPopup->SendMessage(WM_COMMAND, 21222, 0);  // "128"
  int scheme = 0, count = 0;
  s.GetScheme(&scheme);
  s.GetColourCount(&count);
  EXPECT_EQ(scheme, ColourMap::kRainbow);
  EXPECT_EQ(count, 128);
  EXPECT_EQ(told.events, (std::vector<std::string>{"scheme 9 6", "count 9 128"}));
  EXPECT_EQ(alsoTold.events, told.events);
  // An unchanged choice still reaches them.
  s.SetScheme(ColourMap::kRainbow);
  EXPECT_EQ(told.events.back(), "scheme 9 6");
  EXPECT_EQ(told.events.size(), 3u);
  // A count below 2 changes nothing and tells nobody.
  EXPECT_EQ(s.SetColourCount(1), E_INVALIDARG);
  EXPECT_EQ(told.events.size(), 3u);

  // Opening the menu checks the scheme and the count items, and nothing else.
  s.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(s.menu), 0);
  for (UINT id = ColourMap::kFirstSchemeItem; id <= ColourMap::kLastCountItem; ++id)
    EXPECT_EQ(Checked(s.menu, id), id == 21214 || id == 21222) << id;
  s.SetColourCount(31);
  s.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(s.menu), 0);
  for (UINT id = ColourMap::kFirstCountItem; id <= ColourMap::kLastCountItem; ++id)
    EXPECT_FALSE(Checked(s.menu, id)) << "31 is no menu count: " << id;

  // The shared commands still run.
  s.menuPopup->SendMessage(WM_COMMAND, DragScaleControl::kInvertItem, 0);
  EXPECT_DOUBLE_EQ(s.top, 0);
  EXPECT_DOUBLE_EQ(s.bottom, 100);
  for (Observer *o : {&plain, &told, &alsoTold}) s.Unadvise(o);
}

// The off-screen picture is kept from paint to paint: a new scheme still shows, and a wider
// window paints its bar at the new right edge.
TEST_F(ColourDragScaleTest, RepaintsAfterAChangeAndAtANewSize) {
  ZELControls::ColourDragScale &s = Make(ColourMap::kRed);
  auto barTop = [&](int width) {
    qv::testing::PumpUntilIdle();
    HDC dc = ::GetDC(s.GetHandle());
    const COLORREF c = ::GetPixel(dc, width - 14, 0);
    ::ReleaseDC(s.GetHandle(), dc);
    return c;
  };
  EXPECT_EQ(barTop(80), s.Map().ColourOf(s.top));
  s.SetScheme(ColourMap::kRainbow);
  const COLORREF rainbow = s.Map().ColourOf(s.top);
  EXPECT_EQ(barTop(80), rainbow);
  const RECT wider{10, 10, 130, 310};
  s.COMDragScale::SetRect(&wider);
  ::RedrawWindow(s.GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(barTop(120), rainbow);
}

TEST_F(ColourDragScaleTest, BarAtTheRightEdgeAndAPrintCopy) {
  ZELControls::ColourDragScale &s = Make(ColourMap::kRed);
  s.SetColourCount(4);
  qv::testing::PumpUntilIdle();
  // The bar: x from width - 24 to width - 4, the top row in the colour of the top value.
  HDC dc = ::GetDC(s.GetHandle());
  const COLORREF last = s.Map().colours.back(), first = s.Map().colours.front();
  EXPECT_EQ(::GetPixel(dc, 80 - 14, 0), s.Map().ColourOf(s.top));
  EXPECT_EQ(::GetPixel(dc, 80 - 14, 299), s.Map().ColourOf(s.bottom));
  EXPECT_NE(last, first);
  EXPECT_NE(::GetPixel(dc, 80 - 2, 150), s.Map().ColourOf(50)) << "the gap after the bar";
  ::ReleaseDC(s.GetHandle(), dc);

  IDragScale *drag = nullptr;
  ASSERT_EQ(colour->QueryInterface(IID_IDragScale, reinterpret_cast<void **>(&drag)), S_OK);
  IScale *copy = nullptr;
  const RECT printRect{10, 10, 90, 310};
  ASSERT_EQ(drag->CreatePrintScale(&printRect, &copy), S_OK);
  drag->Release();
  IColourScale *copyColours = nullptr;
  ASSERT_EQ(copy->QueryInterface(IID_IColourScale, reinterpret_cast<void **>(&copyColours)), S_OK);
  int scheme = 0, count = 0;
  copyColours->GetScheme(&scheme);
  copyColours->GetColourCount(&count);
  EXPECT_EQ(scheme, ColourMap::kRed);
  EXPECT_EQ(count, 4);
  copyColours->Release();
  double range[2] = {};
  copy->GetRange(range);
  EXPECT_DOUBLE_EQ(range[0], 100);
  EXPECT_DOUBLE_EQ(range[1], 0);

  // Screens: the window beside its print copy.
  auto *print = new PrintWindow(&frame);
  print->Attr.Style = WS_CHILD | WS_VISIBLE;
  print->Attr.X = 120;
  print->Attr.Y = 0;
  print->Attr.W = 130;
  print->Attr.H = 320;
  print->scale = copy;
  ASSERT_TRUE(print->Create());
  qv::testing::PumpUntilIdle();
  const std::string reference = std::string(QV_CONTROLS_scales_DATA) + "/colour-drag-scale.png";
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(frame.GetHandle(), reference,
                                                     "qv-controls-scales-colour-drag-scale"),
            "");
  print->scale = nullptr;
  copy->Release();
}

TEST_F(ColourDragScaleTest, AnswersTheColourFaceBeforeTheScaleFaces) {
  ZELControls::ColourDragScale &s = Make(ColourMap::kHeat);
  IDragScale *drag = &s;
  qv::testing::ExpectFaces(drag,
                           {QV_FACE(IUnknown, drag), QV_FACE(IColourScale, colour),
                            QV_FACE(IDragScale, drag),
                            QV_FACE(IScale, static_cast<IScale *>(&s)),
                            QV_FACE(IOleWindow, static_cast<IOleWindow *>(&s))},
                           {&IID_IEnumUnknown, &IID_IStream});
}

}  // namespace
