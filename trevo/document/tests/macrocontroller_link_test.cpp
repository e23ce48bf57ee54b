// The program's macro controller of a document: made by the initial settings broadcast over
// the document's settings, it answers the document's recording questions from the
// process-wide recorder, and stopping drops the recording.
#include <gtest/gtest.h>

#include "framework/messaging/messages.h"
#include "messages/macro/macrorecorder.h"
#include "trevo/testing/doc_fixtures.h"

namespace {

using namespace trevotest;

TEST_F(DocTest, TheBroadcastMakesAControllerOverTheProcessRecorder) {
  doc->SendInitialSettings();
  Trevo::MacroControllerFace *controller = doc->MacroController();
  ASSERT_NE(controller, nullptr);
  EXPECT_FALSE(controller->IsRecording());

  MacroRecorder *recorder = MacroRecorder::Instance();
  ASSERT_NE(recorder, nullptr);
  CComPtr<IMessage> root((new BlockMessageBase(0x80040003))->AsMessage());
  CComPtr<IMessageContainer> container;
  root->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&container.p));
  ASSERT_TRUE(container);
  ASSERT_EQ(recorder->Start(container), S_OK);
  EXPECT_TRUE(controller->IsRecording());
  controller->StopRecording();
  EXPECT_FALSE(controller->IsRecording());
  VARIANT_BOOL recording = VARIANT_TRUE;
  recorder->IsRecording(&recording);
  EXPECT_EQ(recording, VARIANT_FALSE);
}

}  // namespace
