#include "framework/testing/views_fixtures.h"

namespace viewtest {

// clang-format off
VEK_BEGIN_EVENT_TABLE(TestWindow, VEKCppEventHandler)
  VEKCommandRow<&TestWindow::OnTestCommand>(VEKConstId<0x00230010>),
VEK_END_EVENT_TABLE(TestWindow, VEKCppEventHandler)

VEK_BEGIN_EVENT_TABLE(RecordingDocumentHandler, DocumentMessageHandlerBase)
  VEKMessageRow<&RecordingDocumentHandler::Record>(VEKConstId<VEKIds::OpenView>, 0x0000),
VEK_END_EVENT_TABLE(RecordingDocumentHandler, DocumentMessageHandlerBase)
// clang-format on

}  // namespace viewtest
