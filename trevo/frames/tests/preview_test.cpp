// The print preview as it is drawn, against reference pictures: one page, the next page by a
// click on its bar, two pages side by side; and a maximised main window maximised again once
// the preview's Close brought it back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/owl/app/applicat.h"
#include "platform/owl/windows/framewin.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/owl/windows/layoutwi.h"
#include "platform/testing/win_testing.h"
#include "trevo/frames/preview.h"

namespace {

// Three pages; page n shows n black bars, so that each page looks its own.
class BarsPrintout : public owl::TPrintout {
 public:
  BarsPrintout() : owl::TPrintout(u"Bars") {}
  void GetDialogInfo(int &minPage, int &maxPage, int &selFrom, int &selTo) override {
    minPage = 1;
    maxPage = 3;
    selFrom = selTo = 0;
  }
  bool HasPage(int page) override { return page >= 1 && page <= 3; }
  void PrintPage(int page, owl::TRect &, owl::uint) override {
    owl::TPrintDC *dc = GetPrintDC();
    if (!dc) return;
    const int w = GetPageSize().cx, h = GetPageSize().cy;
    for (int i = 0; i < page; ++i) {
      RECT bar{w / 10, h / 10 + i * h / 5, w * 9 / 10, h / 10 + i * h / 5 + h / 10};
      ::FillRect(dc->GetHDC(), &bar, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
  }
};

// What runs while the preview's modal loop is up, once its frame is shown.
std::function<void(TrevoPreviewWin &)> g_script;
bool g_ran = false;

void RunScript(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND frame = qv::testing::FindWindowByText(nullptr, nullptr, u"Main Print Preview");
  if (!frame || !::IsWindowVisible(frame)) return;
  ::KillTimer(nullptr, timer);
  auto *preview = dynamic_cast<TrevoPreviewWin *>(owl::TWindow::GetWindowPtr(frame));
  g_ran = true;
  if (preview && g_script) g_script(*preview);
  // Close, by a click on its button, in any case.
  if (::IsWindow(frame)) {
    if (preview) {
      owl::TControlBar *bar = preview->GetPreviewBar();
      if (owl::TGadget *close = bar->GadgetWithId(int(owl::CM_PREVIEWDONE))) {
        const owl::TRect b = close->GetBounds();
        qv::testing::ClickAt(bar->GetHandle(), {(b.left + b.right) / 2, (b.top + b.bottom) / 2});
      }
    }
    qv::testing::PumpUntilIdle();
    if (::IsWindow(frame)) ::PostMessageW(frame, WM_COMMAND, MAKEWPARAM(owl::CM_PREVIEWDONE, 0), 0);
  }
}

class PreviewShots : public ::testing::Test {
 protected:
  void SetUp() override {
    main = new owl::TFrameWindow(nullptr, u"Main");
    main->Attr.X = 40;
    main->Attr.Y = 30;
    main->Attr.W = 800;
    main->Attr.H = 600;
    app.SetMainWindow(main);
    ASSERT_TRUE(main->Create());
    printer.GetSetup().MaxPage = 3;
    g_ran = false;
  }
  void TearDown() override {
    g_script = nullptr;
    if (main->GetHandle()) main->Destroy();
    qv::testing::ResetWindowSystem();
  }
  void Preview(std::function<void(TrevoPreviewWin &)> script) {
    g_script = std::move(script);
    ::SetTimer(nullptr, 0, 0, &RunScript);
    RunPrintPreview(printer, printout);
    EXPECT_TRUE(g_ran) << "no preview frame came up";
  }
  static void Click(TrevoPreviewWin &preview, owl::uint id) {
    owl::GetApplicationObject()->IdleAction(0);  // the buttons' states, as on idle
    owl::TControlBar *bar = preview.GetPreviewBar();
    owl::TGadget *g = bar->GadgetWithId(int(id));
    ASSERT_NE(g, nullptr) << id;
    const owl::TRect b = g->GetBounds();
    qv::testing::ClickAt(bar->GetHandle(), {(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    qv::testing::PumpUntilIdle();
  }
  static void Shot(TrevoPreviewWin &preview, const std::string &name) {
    // The idle pass of the application's loop: the bar's buttons take their commands' states.
    owl::GetApplicationObject()->IdleAction(0);
    ::RedrawWindow(preview.GetHandle(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    qv::testing::PumpUntilIdle();
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  preview.GetHandle(), std::string(QV_TREVO_DATA) + "/" + name + ".png",
                  "qv-trevo-" + name),
              "");
  }
  owl::TApplication app{u"PreviewApp"};
  owl::TFrameWindow *main = nullptr;
  owl::TPrinter printer;
  BarsPrintout printout;
};

TEST_F(PreviewShots, OnePageThenTheNextThenTwoPagesByClicksOnTheBar) {
  main->ShowWindow(SW_SHOWNORMAL);
  Preview([](TrevoPreviewWin &preview) {
    ASSERT_NE(preview.GetPage1(), nullptr);
    EXPECT_EQ(preview.GetPage1()->GetPageNumber(), 1);
    Shot(preview, "preview-one-page");
    Click(preview, owl::CM_NEXTPAGE);
    EXPECT_EQ(preview.GetPage1()->GetPageNumber(), 2);
    Shot(preview, "preview-next-page");
    Click(preview, owl::CM_TWOUP);
    ASSERT_NE(preview.GetPage2(), nullptr);
    EXPECT_EQ(preview.GetPage2()->GetPageNumber(), preview.GetPage1()->GetPageNumber() + 1);
    Shot(preview, "preview-two-pages");
    Click(preview, owl::CM_ONEUP);
    EXPECT_EQ(preview.GetPage2(), nullptr);
  });
  EXPECT_TRUE(::IsWindowVisible(main->GetHandle()));
  EXPECT_FALSE(::IsZoomed(main->GetHandle()));
}

TEST_F(PreviewShots, AMaximisedMainWindowIsMaximisedAgainAfterTheClose) {
  main->ShowWindow(SW_SHOWMAXIMIZED);
  ASSERT_TRUE(::IsZoomed(main->GetHandle()));
  RECT before{};
  ::GetWindowRect(main->GetHandle(), &before);
  RECT took{};
  Preview([&](TrevoPreviewWin &preview) {
    ::GetWindowRect(preview.GetHandle(), &took);
    EXPECT_TRUE(::IsZoomed(preview.GetHandle()));
    EXPECT_FALSE(::IsWindowVisible(main->GetHandle()));
  });
  // The frame took the main window's place, and the main window is back maximised.
  EXPECT_EQ(took.left, before.left);
  EXPECT_EQ(took.right, before.right);
  EXPECT_EQ(took.bottom, before.bottom);
  EXPECT_TRUE(::IsWindowVisible(main->GetHandle()));
  EXPECT_TRUE(::IsZoomed(main->GetHandle()));
  RECT after{};
  ::GetWindowRect(main->GetHandle(), &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  // A restore from there goes back to the size it had before it was maximised.
  main->ShowWindow(SW_RESTORE);
  RECT restored{};
  ::GetWindowRect(main->GetHandle(), &restored);
  EXPECT_EQ(restored.right - restored.left, 800);
  EXPECT_EQ(restored.bottom - restored.top, 600);
}

}  // namespace
