// The MDI client: the background picture is chosen once, at the first paint of a visible,
// non-empty client; its place is centred and never negative; the program's pictures are its
// resources, painted on the workspace colour; closing its children closes
// the documents first to last and stops at one that refuses.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/docview/docview.h"
#include "platform/testing/win_testing.h"
#include "platform/win/metrics.h"
#include "trevo/frames/mdiclient.h"
#include "utility/guards.h"

namespace {

class PictureClient : public TrevoMDIClient {
 public:
  Gdiplus::Bitmap *Picture(bool large) override { return large ? &m_large : &m_small; }

 private:
  Gdiplus::Bitmap m_small{kSmallPicture.cx, kSmallPicture.cy, Gdiplus::PixelFormat32bppPARGB};
  Gdiplus::Bitmap m_large{kLargePicture.cx, kLargePicture.cy, Gdiplus::PixelFormat32bppPARGB};
};

// The program's own pictures, as the build made them.
class ResourceClient : public TrevoMDIClient {
 public:
  using TrevoMDIClient::Picture;
};

class MDIClientTest : public ::testing::Test {
 protected:
  void SetUp() override { GdiplusStarter::Instance(); }
  void TearDown() override {
    if (frame) {
      frame->Destroy();
      delete frame;
    }
    qv::testing::ResetWindowSystem();
  }
  PictureClient &Frame(int width, int height) {
    auto *pictures = new PictureClient();
    client = pictures;
    frame = new owl::TDecoratedMDIFrame(u"Frame", owl::TResId(), *client);
    frame->Attr.W = width;
    frame->Attr.H = height;
    frame->Attr.Style |= WS_VISIBLE;
    EXPECT_TRUE(frame->Create());
    RedrawWindow(client->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    qv::testing::PumpUntilIdle();
    return *pictures;
  }
  TrevoMDIClient *client = nullptr;
  owl::TDecoratedMDIFrame *frame = nullptr;
};

TEST_F(MDIClientTest, TheLargePictureIsChosenOnceWhenItFitsTheFirstPaint) {
  PictureClient &big = Frame(1700, 1250);
  EXPECT_TRUE(big.PictureChosen());
  EXPECT_TRUE(big.UsesLargePicture());
  // Made smaller, it keeps the large picture.
  SetWindowPos(frame->GetHandle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  RedrawWindow(big.GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(big.UsesLargePicture());
}

TEST_F(MDIClientTest, ASmallerFirstPaintKeepsTheSmallPicture) {
  PictureClient &small = Frame(1024, 768);
  EXPECT_TRUE(small.PictureChosen());
  EXPECT_FALSE(small.UsesLargePicture());
  EXPECT_TRUE(small.CloseChildren());
}

TEST_F(MDIClientTest, TheProgramsPicturesArePaintedCentredOnTheWorkspaceColour) {
  ResourceClient own;
  Gdiplus::Bitmap *small = own.Picture(false);
  Gdiplus::Bitmap *large = own.Picture(true);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(small->GetWidth(), UINT(TrevoMDIClient::kSmallPicture.cx));
  EXPECT_EQ(small->GetHeight(), UINT(TrevoMDIClient::kSmallPicture.cy));
  EXPECT_EQ(large->GetWidth(), UINT(TrevoMDIClient::kLargePicture.cx));
  EXPECT_EQ(large->GetHeight(), UINT(TrevoMDIClient::kLargePicture.cy));

  // A 1000 x 700 client painted into a bitmap: the corners in the workspace colour, the
  // picture at its centred place.
  client = new ResourceClient();
  frame = new owl::TDecoratedMDIFrame(u"Frame", owl::TResId(), *client);
  frame->Attr.W = 1000;
  frame->Attr.H = 700;
  frame->Attr.Style |= WS_VISIBLE;
  ASSERT_TRUE(frame->Create());
  RECT area{};
  GetClientRect(client->GetHandle(), &area);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bits = CreateCompatibleBitmap(screen, area.right, area.bottom);
  HGDIOBJ old = SelectObject(memory, bits);
  SendMessageW(client->GetHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
  const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE);
  EXPECT_EQ(GetPixel(memory, 0, 0), workspace);
  EXPECT_EQ(GetPixel(memory, area.right - 1, area.bottom - 1), workspace);
  const POINT at = TrevoMDIClient::PicturePlace({area.right, area.bottom},
                                                TrevoMDIClient::kSmallPicture);
  for (POINT p : {POINT{0, 0}, POINT{397, 221}, POINT{793, 561}}) {
    Gdiplus::Color expected;
    ASSERT_EQ(small->GetPixel(p.x, p.y, &expected), Gdiplus::Ok);
    EXPECT_EQ(GetPixel(memory, at.x + p.x, at.y + p.y),
              RGB(expected.GetR(), expected.GetG(), expected.GetB()))
        << p.x << "," << p.y;
  }
  SelectObject(memory, old);
  DeleteObject(bits);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// A picture with see-through pixels, erased over a client that shows something else: what
// the erase leaves is the picture drawn over the workspace colour, and after that colour
// changes, over the new one (the kept composition follows the colour).
TEST_F(MDIClientTest, AnErasedPictureIsThePictureOverTheWorkspaceColourAsItChanges) {
  class Translucent : public TrevoMDIClient {
   public:
    Translucent() {
      Gdiplus::Graphics g(&m_picture);
      g.Clear(Gdiplus::Color(96, 200, 40, 10));
    }
    Gdiplus::Bitmap *Picture(bool) override { return &m_picture; }
    Gdiplus::Bitmap m_picture{kSmallPicture.cx, kSmallPicture.cy, Gdiplus::PixelFormat32bppPARGB};
  };
  auto *translucent = new Translucent();
  client = translucent;
  frame = new owl::TDecoratedMDIFrame(u"Frame", owl::TResId(), *client);
  frame->Attr.W = 1000;
  frame->Attr.H = 700;
  frame->Attr.Style |= WS_VISIBLE;
  ASSERT_TRUE(frame->Create());
  RECT area{};
  GetClientRect(client->GetHandle(), &area);
  const POINT at = TrevoMDIClient::PicturePlace({area.right, area.bottom},
                                                TrevoMDIClient::kSmallPicture);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bits = CreateCompatibleBitmap(screen, area.right, area.bottom);
  HGDIOBJ old = SelectObject(memory, bits);
  // The picture drawn over a colour, as GDI+ draws it.
  auto over = [&](COLORREF colour) {
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP one = CreateCompatibleBitmap(screen, 4, 4);
    HGDIOBJ was = SelectObject(dc, one);
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, 4, 4};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    {
      Gdiplus::Graphics g(dc);
      g.DrawImage(&translucent->m_picture, 0, 0, 4, 4);
    }
    const COLORREF shown = GetPixel(dc, 1, 1);
    SelectObject(dc, was);
    DeleteObject(one);
    DeleteDC(dc);
    return shown;
  };
  const INT index = COLOR_APPWORKSPACE;
  const COLORREF before = GetSysColor(COLOR_APPWORKSPACE);
  for (COLORREF workspace : {before, RGB(10, 120, 30), before}) {
    ASSERT_TRUE(SetSysColors(1, &index, &workspace));
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(memory, &area, white);
    DeleteObject(white);
    SendMessageW(client->GetHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
    EXPECT_EQ(GetPixel(memory, 0, 0), workspace);
    const COLORREF expected = over(workspace);
    EXPECT_NE(expected, workspace);
    for (POINT p : {POINT{0, 0}, POINT{397, 281}, POINT{793, 561}})
      EXPECT_EQ(GetPixel(memory, at.x + p.x, at.y + p.y), expected)
          << p.x << "," << p.y << " over " << workspace;
  }
  SelectObject(memory, old);
  DeleteObject(bits);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Decoded ahead on their own thread while the window is made: the paint gets those pictures,
// each made once, whether the thread finished it or not.
TEST_F(MDIClientTest, PicturesDecodedAheadAreTheOnesThePaintShows) {
  TrevoMDIClient::DecodePicturesAhead(::GetModuleHandleW(nullptr));
  ResourceClient own;
  Gdiplus::Bitmap *large = own.Picture(true);
  Gdiplus::Bitmap *small = own.Picture(false);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(small->GetWidth(), UINT(TrevoMDIClient::kSmallPicture.cx));
  EXPECT_EQ(large->GetHeight(), UINT(TrevoMDIClient::kLargePicture.cy));
  TrevoMDIClient::DecodePicturesAhead(::GetModuleHandleW(nullptr));
  EXPECT_EQ(own.Picture(false), small);
  EXPECT_EQ(own.Picture(true), large);
  // Decoded images, not blank ones: something is drawn on a coarse grid over each.
  for (Gdiplus::Bitmap *picture : {small, large}) {
    int drawn = 0;
    for (UINT y = 0; y < picture->GetHeight(); y += picture->GetHeight() / 16)
      for (UINT x = 0; x < picture->GetWidth(); x += picture->GetWidth() / 16) {
        Gdiplus::Color c;
        ASSERT_EQ(picture->GetPixel(INT(x), INT(y), &c), Gdiplus::Ok);
        drawn += c.GetA() != 0;
      }
    EXPECT_GT(drawn, 0) << picture->GetWidth();
  }
}

TEST(MDIClientPlace, ThePictureIsCentredAndCutAtTheRightAndBottom) {
  struct Case {
    SIZE client, picture;
    POINT place;
  } cases[] = {{{1000, 800}, {794, 562}, {103, 119}},
               {{700, 500}, {794, 562}, {0, 0}},
               {{795, 563}, {794, 562}, {0, 0}},
               {{798, 566}, {794, 562}, {2, 2}}};
  for (const Case &c : cases) {
    const POINT p = TrevoMDIClient::PicturePlace(c.client, c.picture);
    EXPECT_EQ(p.x, c.place.x) << c.client.cx;
    EXPECT_EQ(p.y, c.place.y) << c.client.cy;
  }
}

// A top-level document of the application's manager that may refuse to close.
class ClosingDoc : public owl::TDocument {
 public:
  ClosingDoc(int number, std::vector<int> &asked)
      : owl::TDocument(static_cast<owl::TDocument *>(nullptr)), m_number(number), m_asked(asked) {}
  bool CanClose() override { return mayClose && owl::TDocument::CanClose(); }
  bool Close() override {
    m_asked.push_back(m_number);
    return !refuses && owl::TDocument::Close();
  }
  bool mayClose = true;
  bool refuses = false;

 private:
  int m_number;
  std::vector<int> &m_asked;
};

TEST(MDIClientClose, DocumentsCloseFirstToLastAndOneRefusingKeepsItAndTheRest) {
  // The manager keeps the template list's head, and the application deletes the manager at
  // its end: the head is made first.
  owl::TDocTemplate *templates = nullptr;
  owl::TApplication app(u"close");
  auto *manager = new owl::TDocManager(owl::dmMDI, &app, templates);
  app.SetDocManager(manager);
  std::vector<int> asked;
  auto *first = new ClosingDoc(1, asked);
  auto *second = new ClosingDoc(2, asked);
  auto *third = new ClosingDoc(3, asked);
  ASSERT_EQ(manager->GetDocList().size(), 3u);
  TrevoMDIClient client(nullptr, manager);

  // The manager's can-close question comes first: nothing is closed when one says no.
  third->mayClose = false;
  EXPECT_FALSE(client.CloseChildren());
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(manager->GetDocList().size(), 3u);

  third->mayClose = true;
  second->refuses = true;
  EXPECT_FALSE(client.CloseChildren());
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));
  EXPECT_EQ(manager->GetDocList(), (std::vector<owl::TDocument *>{second, third}));

  second->refuses = false;
  EXPECT_TRUE(client.CloseChildren());
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 2, 3}));
  EXPECT_TRUE(manager->GetDocList().empty());
  (void)first;
}

}  // namespace
