// The digital readouts on a real document: OpenCloseWindow opens a readout and closes it
// when its item comes again, the readout follows the selection's change notification, a channel readout shows the
// value with its unit, and the document's going closes its readouts.
#include <gtest/gtest.h>

#include "messages/selection/automationselection.h"
#include "framework/vekids.h"
#include "messages/selection/selectionmessage.h"
#include "platform/win/window.h"
#include "trevo/commands/docuserinterface.h"
#include "trevo/document/docservices.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/views/dvmwindow.h"
#include "trevo/testing/host_fixtures.h"

namespace trevotest {
namespace {


class VisibleServices : public trevotest::FakeHost {
 public:
  bool IsApplicationVisible() override { return true; }
};

class DvmTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    Trevo::Host::Set(&services);
    AddRecords(doc, {Ramp(10), Ramp(6)});
  }
  void TearDown() override {
    Trevo::Dvm::Close(doc);
    trevotest::RestoreHost();
    DocTest::TearDown();
  }
  void Choose(DWORD windowId, DWORD instance, DWORD open = 1) {
    Record record = Values({{4, windowId}, {1, instance}, {1, open}});
    Send(VEKIds::OpenCloseWindow, &record);
  }
  void Select(LONG tick, LONG record) {
    CComPtr<IAutoTrevoSelection> selection;
    selection.p = SelectionMessage2::Create(0x100020);
    const TickPosition start{tick, record}, end{tick, record};
    selection->SetRange(&start, &end);
    selection->AssignChannelRange(0, nullptr);
    CComPtr<IMessage> message;
    selection->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
    ASSERT_EQ(doc->DataInfo()->HandleDocumentMessage(message, 0, 0), 1);
  }

  VisibleServices services;
};

TEST_F(DvmTest, TheItemOpensTheReadoutAndClosesItAgain) {
  for (DWORD id : {Trevo::DocUiMsg::DvmTimeOfFrame, Trevo::DocUiMsg::DvmTimeOfView, Trevo::DocUiMsg::DvmDateOfFrame,
                   Trevo::DocUiMsg::DvmChannelOfFrame, Trevo::DocUiMsg::DvmChannelOfView}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Trevo::Dvm::Find(doc, id, 0), nullptr);
    Choose(id, 0);
    HWND window = Trevo::Dvm::Find(doc, id, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    Choose(id, 0);
    EXPECT_EQ(Trevo::Dvm::Find(doc, id, 0), nullptr) << "chosen again, it closes";
    EXPECT_FALSE(IsWindow(window));
  }
  // Closing asked by the message closes an open readout; one not open stays closed.
  Choose(Trevo::DocUiMsg::DvmTimeOfFrame, 0);
  Choose(Trevo::DocUiMsg::DvmTimeOfFrame, 0, 0);
  EXPECT_EQ(Trevo::Dvm::Find(doc, Trevo::DocUiMsg::DvmTimeOfFrame, 0), nullptr);
  Choose(Trevo::DocUiMsg::DvmTimeOfFrame, 0, 0);
  EXPECT_EQ(Trevo::Dvm::Find(doc, Trevo::DocUiMsg::DvmTimeOfFrame, 0), nullptr);
}

TEST_F(DvmTest, TheReadoutFollowsTheSelectionAsItChanges) {
  Select(2, 0);
  Choose(Trevo::DocUiMsg::DvmTimeOfFrame, 0);
  Choose(Trevo::DocUiMsg::DvmChannelOfFrame, 0);
  HWND time = Trevo::Dvm::Find(doc, Trevo::DocUiMsg::DvmTimeOfFrame, 0);
  HWND value = Trevo::Dvm::Find(doc, Trevo::DocUiMsg::DvmChannelOfFrame, 0);
  ASSERT_TRUE(time && value);
  const std::u16string before = Trevo::Dvm::Shown(time);
  const std::u16string valueBefore = Trevo::Dvm::Shown(value);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.substr(before.size() - 2), u" s");
  ASSERT_FALSE(valueBefore.empty());
  // The selection's change notification reads the readouts again: nothing polls them.
  Select(7, 0);
  const std::u16string after = Trevo::Dvm::Shown(time);
  EXPECT_NE(after, before);
  EXPECT_NE(Trevo::Dvm::Shown(value), valueBefore) << "a ramp's value grows";
  EXPECT_EQ(Trevo::Dvm::Refresh(time), after) << "the notification left nothing to read";
  // The second record's start lies past the first record's samples.
  Select(0, 1);
  const std::u16string second = Trevo::Dvm::Shown(time);
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, after);
}

TEST_F(DvmTest, TheDocumentsGoingClosesItsReadouts) {
  Choose(Trevo::DocUiMsg::DvmTimeOfFrame, 0);
  Choose(Trevo::DocUiMsg::DvmChannelOfFrame, 0);
  HWND time = Trevo::Dvm::Find(doc, Trevo::DocUiMsg::DvmTimeOfFrame, 0);
  ASSERT_NE(time, nullptr);
  DTrevoDocument *gone = doc;
  delete doc;
  doc = nullptr;
  EXPECT_FALSE(IsWindow(time));
  EXPECT_EQ(Trevo::Dvm::Find(gone, Trevo::DocUiMsg::DvmChannelOfFrame, 0), nullptr);
  doc = new DTrevoDocument();  // for the fixture's tear-down
  doc->InitDoc();
}

}  // namespace
}  // namespace trevotest
