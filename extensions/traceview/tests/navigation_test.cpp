// From the comments view to the trace view: a double-click on a comment's row sends the
// comment's number to the document, whose handlers hand it to the trace view, which scrolls
// to the comment. The two views know nothing of each other.
#include <gtest/gtest.h>

#include "extensions/testing/viewhost.h"
#include "extensions/traceview/traceview.h"
#include "framework/views/viewhandlers.h"
#include "views/testing/comments_fixture.h"

namespace {

using TraceView::TraceViewWindow;

using CommentsToTrace = cvtest::ViewTest;

TEST_F(CommentsToTrace, ADoubleClickOnARowScrollsTheTraceViewToTheComment) {
  auto *document = new DocumentMessageHandlerBase;  // the first reference taken
  view->SetTarget(document, false);
  exttest::HostedView<TraceViewWindow> trace;
  ASSERT_NO_FATAL_FAILURE(trace.Make(TraceView::TraceViewClass(), 500, 200));
  // Beside the comments view's frame, so that the clicks reach the comments view.
  ::MoveWindow(trace.frame.GetHandle(), 800, 0, 600, 300, TRUE);
  trace.window->SetDocumentData(&doc);
  trace.window->SetSpan({0, 1, 1});
  CComPtr<IMessageHandler> traceHandler;
  ASSERT_EQ(
      trace.view->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&traceHandler.p)),
      S_OK);
  ASSERT_EQ(document->AddHandler(traceHandler), S_OK);
  qv::testing::PumpUntilIdle();
  const int middle =
      (trace.window->Geometry().traces.right - trace.window->Geometry().traces.left) / 2;

  for (int row : {3, 5, 2}) {
    SCOPED_TRACE(row);
    ULONGLONG block = 0, position = 0;
    ITrevoComment *comment = view->Grid().CommentAt(row);
    ASSERT_NE(comment, nullptr);
    comment->GetComment(&block, nullptr, nullptr, nullptr);
    ASSERT_EQ(doc.recording.Rd()->BlockPositionToPosition(&block, &position), S_OK);
    EXPECT_GT(std::abs(trace.window->PixelOfPosition(position) - middle), 2);
    HWND list = view->Grid().GetHandle();
    const POINT cell = CellCentre(row, comments::kNumberColumn);
    for (int click = 0; click < 2; ++click) {
      qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, list, cell);
      qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, list, cell);
    }
    qv::testing::PumpUntilIdle();
    EXPECT_NEAR(double(trace.window->PixelOfPosition(position)), middle, 2);
  }
  document->RemoveHandler(traceHandler);
  view->SetTarget(&target, false);
  document->Release();
}

}  // namespace
