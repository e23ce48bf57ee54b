/*
 * Checks ViewBase in two settings. The first tests build views without a window from fixture
 * objects and send commands and messages through the command target's entry points, so the table
 * rows are tested together with their handlers. The grip tests create a real frame, pane and view,
 * because ViewBase looks for the frame two levels above itself.
 */
#include <gtest/gtest.h>

#include "framework/testing/messaging_fixtures.h"
#include "framework/vekids.h"
#include "platform/owl/app/applicat.h"
#include "platform/testing/win_testing.h"
#include "platform/win/metrics.h"
#include "views/testing/viewbase_fixtures.h"

namespace {

using vbtest::App;
using vbtest::Doc;
using vbtest::Enabler;
using vbtest::Printer;
using vbtest::View;
using vbtest::ViewClass;

TEST(ViewBase, ViewNameComesFromTheViewClassAndIsNeverNull) {
  struct Case {
    const WCHAR *name;
    std::u16string expect;
  } cases[] = {{nullptr, u""}, {u"", u""}, {u"Comments", u"Comments"}};
  for (const Case &c : cases) {
    ViewClass viewClass;
    viewClass.name = c.name;
    View view(nullptr, &viewClass, nullptr);
    // A null name and an empty one must both give a usable empty string; the comparison below
    // would read through a null pointer otherwise.
    ASSERT_NE(view.GetViewName().c_str(), nullptr);
    EXPECT_EQ(std::u16string(view.GetViewName().c_str()), c.expect);
    EXPECT_EQ(view.GetViewName().IsEmpty(), c.expect.empty());
  }
  // With no view class, view object or document, each getter has to stop at its own null check.
  View orphan(nullptr, nullptr, nullptr);
  EXPECT_TRUE(orphan.GetViewName().IsEmpty());
  EXPECT_EQ(orphan.GetPrinter(), nullptr);
  EXPECT_EQ(orphan.GetDocumentClass(), nullptr);
  EXPECT_FALSE(orphan.CanPrint());
}

TEST(ViewBase, DocumentDataIsReadOnceAndBorrowed) {
  Printer data;  // any object
  Doc doc;
  doc.data = &data;
  // The constructor queries for the data object and releases it again, so the count must be the
  // same before and after.
  const ULONG before = data.RefCount();
  View view(nullptr, nullptr, &doc);
  EXPECT_EQ(view.GetDocumentData(), static_cast<IUnknown *>(&data));
  EXPECT_EQ(data.RefCount(), before);
  Doc bare;
  EXPECT_EQ(View(nullptr, nullptr, &bare).GetDocumentData(), nullptr);
}

// The enablers as the command target's table answers them.
TEST(ViewBase, CopyAndPreviewEnablers) {
  Doc doc;
  for (bool copies : {true, false}) {
    View view(nullptr, nullptr, &doc);
    view.copies = copies;
    Enabler e;
    EXPECT_EQ(view.EnableCommand(VEKIds::CmdCopyData, &e), S_OK);
    // Comparing whole vectors also proves that the text and the state were each set exactly once
    // per query.
    EXPECT_EQ(e.texts, std::vector<std::u16string>{u"&Copy Test View"});
    EXPECT_EQ(e.enables, std::vector<bool>{copies});
  }
  View plain(nullptr, nullptr, &doc);
  vbtest::PreviewView preview(nullptr, nullptr, &doc);
  // The preview enabler sets the state alone, so the list of texts stays empty.
  Enabler plainEnabler, previewEnabler;
  plain.EnableCommand(VEKIds::CmdPrintPreview, &plainEnabler);
  preview.EnableCommand(VEKIds::CmdPrintPreview, &previewEnabler);
  EXPECT_EQ(plainEnabler.enables, std::vector<bool>{false});
  EXPECT_EQ(previewEnabler.enables, std::vector<bool>{true});
  EXPECT_TRUE(plainEnabler.texts.empty());
}

TEST(ViewBase, PrintTextFollowsTheLanguageAndTheEnablerThePrinter) {
  enum PrinterState { kNone, kUnusable, kUsable };
  struct Case {
    // The low byte selects Spanish: 0x040A, 0x0C0A and 0x080A all end in 0x0A, while 0x0A0B has it
    // in the high byte and keeps the English text. The prefix must match in full, so "Print..."
    // and "&Pri" pass through unchanged.
    WORD language;
    std::u16string text;
    PrinterState printer;
    std::u16string expectText;
    bool expectEnabled;
  } cases[] = {
      {0x0409, u"&Print Zoom View...", kUsable, u"&Print Zoom View...", true},
      {0x040A, u"&Print Zoom View...", kUsable, u"&Imprimir Zoom View...", true},
      {0x0C0A, u"&Print Comments...", kUnusable, u"&Imprimir Comments...", false},
      {0x080A, u"&Print", kNone, u"&Imprimir", false},
      {0x040A, u"Print...", kUsable, u"Print...", true},
      {0x040A, u"&Pri", kUsable, u"&Pri", true},
      {0x040A, u"", kUsable, u"", true},
      {0x0416, u"&Print Zoom View...", kUsable, u"&Print Zoom View...", true},
      {0x0A0B, u"&Print Zoom View...", kUsable, u"&Print Zoom View...", true},
  };
  for (const Case &c : cases) {
    Printer printer;
    printer.usable = c.printer == kUsable;
    App app;
    app.language = c.language;
    // No printer and a printer that cannot print are separate cases: both disable the command, but
    // GetPrinter is null only in the first.
    app.printer = c.printer == kNone ? nullptr : &printer;
    Doc doc;
    doc.app = &app;
    View view(nullptr, nullptr, &doc);
    view.printText = ZEL::String(c.text.c_str());
    Enabler e;
    EXPECT_EQ(view.EnableCommand(VEKIds::CmdPrint, &e), S_OK);
    EXPECT_EQ(e.texts, std::vector<std::u16string>{c.expectText})
        << std::hex << c.language << " " << int(c.printer);
    EXPECT_EQ(e.enables, std::vector<bool>{c.expectEnabled}) << std::hex << c.language;
    EXPECT_EQ(view.GetPrinter(), c.printer == kNone ? nullptr : &printer);
  }
}

class ViewBaseMessages : public fwtest::FrameworkTest {};

TEST_F(ViewBaseMessages, PrinterSetupMessageOpensTheSetupOnceAndIsTaken) {
  Printer printer;
  App app;
  app.printer = &printer;
  Doc doc;
  doc.app = &app;
  View view(nullptr, nullptr, &doc);
  CComPtr<IMessage> setup = fwtest::Make(VEKIds::PageSetupMsg);
  ASSERT_TRUE(setup);
  // The answer 1 says the message was taken; the handler itself returns 0.
  EXPECT_EQ(view.HandleMessage(setup), 1);
  EXPECT_EQ(printer.setups, 1);
  CComPtr<IMessage> preview = fwtest::Make(VEKIds::PrintPreviewMsg);
  // ViewBase's table has no row for the preview message, so it is not taken and the setup count
  // stays at 1.
  EXPECT_EQ(view.HandleMessage(preview), 0);
  EXPECT_EQ(printer.setups, 1);

  // Without a printer the message is still taken and nothing happens.
  Doc bare;
  View orphan(nullptr, nullptr, &bare);
  EXPECT_EQ(orphan.HandleMessage(setup), 1);
}

// A frame holding a pane holding a 200 x 100 view.
class ViewBaseGrip : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::testing::ResetWindowSystem();
    // Three levels are needed: the view takes its parent's parent as the frame whose maximised
    // state counts. Styles and sizes are set before Create, which reads them.
    frame = new owl::TWindow(nullptr, u"Frame");
    frame->Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame->Attr.W = 400;
    frame->Attr.H = 300;
    pane = new owl::TWindow(frame, u"");
    pane->Attr.Style = WS_CHILD | WS_VISIBLE;
    pane->Attr.W = 300;
    pane->Attr.H = 200;
    view = new View(pane, nullptr, &doc);
    view->Attr.Style = WS_CHILD | WS_VISIBLE;
    view->Attr.X = 10;
    view->Attr.Y = 10;
    view->Attr.W = 200;
    view->Attr.H = 100;
    app.SetMainWindow(frame);
    ASSERT_TRUE(frame->Create());
    qv::testing::PumpUntilIdle();
    // The same computation as in SizeGripRect, so the expected square follows the system's scroll
    // bar metrics.
    side = std::max(::GetSystemMetrics(SM_CYVSCROLL), ::GetSystemMetrics(SM_CXHSCROLL));
  }
  void TearDown() override { qv::testing::ResetWindowSystem(); }

  LRESULT HitTest(POINT client) {
    ::ClientToScreen(view->GetHandle(), &client);
    // WM_NCHITTEST carries screen coordinates, hence the conversion above; the point is passed by
    // value, so the caller's copy stays in client coordinates.
    return view->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y));
  }
  void Repaint() {
    ::InvalidateRect(view->GetHandle(), nullptr, TRUE);
    ::UpdateWindow(view->GetHandle());
    qv::testing::PumpUntilIdle();
  }
  // How many pixels of the grip square are the button-face colour.
  int FacePixels() {
    int n = 0;
    // 200 and 100 are the view's width and height from SetUp; the loops cover the side x side
    // square in its lower right corner.
    for (int y = 100 - side; y < 100; ++y)
      for (int x = 200 - side; x < 200; ++x)
        if (qv::testing::SurfacePixel(view->GetHandle(), {x, y}) == ::GetSysColor(COLOR_BTNFACE))
          ++n;
    return n;
  }

  owl::TApplication app{u"ViewBaseTest"};
  Doc doc;
  owl::TWindow *frame = nullptr;
  owl::TWindow *pane = nullptr;
  View *view = nullptr;
  int side = 0;
};

TEST_F(ViewBaseGrip, HitTestReportsTheGripOnlyInItsSquareWhileTheFrameIsNotMaximised) {
  EXPECT_EQ(view->SizeGripRect(), owl::TRect(200 - side, 100 - side, 200, 100));
  // The points lie on both sides of the square's edges. With a side of 17 the square starts at
  // (183, 83): x = 183 is inside and x = 182 outside, and the last pixel inside is (199, 99).
  struct Case {
    POINT at;
    bool grip;
  } cases[] = {{{199, 99}, true},
               {{200 - side, 100 - side}, true},
               {{199 - side, 99}, false},
               {{199, 99 - side}, false},
               {{5, 5}, false}};
  for (const Case &c : cases)
    EXPECT_EQ(HitTest(c.at) == HTBOTTOMRIGHT, c.grip) << c.at.x << "," << c.at.y;

  view->SetSizeGripHitTest(false);
  EXPECT_NE(HitTest({199, 99}), HTBOTTOMRIGHT);
  // Switched on again so that the check below can fail: with the flag off, the grip would be
  // missing whatever the frame's state.
  view->SetSizeGripHitTest(true);

  frame->ShowWindow(SW_MAXIMIZE);
  qv::testing::PumpUntilIdle();
  ASSERT_TRUE(view->FrameMaximised());
  EXPECT_NE(HitTest({199, 99}), HTBOTTOMRIGHT);
}

TEST_F(ViewBaseGrip, MaximisedFramePaintsTheGripSquareInButtonFace) {
  const int square = side * side;
  Repaint();
  const int normal = FacePixels();
  // Fewer face pixels than the full square proves that the grip was drawn, so the full count after
  // maximising is a real change.
  EXPECT_LT(normal, square) << "the drawn grip has its lines";

  frame->ShowWindow(SW_MAXIMIZE);
  Repaint();
  EXPECT_EQ(FacePixels(), square);
}

}  // namespace
