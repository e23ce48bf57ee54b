// The progress class: its identity, the headless reporter and the maker's contract.
#include "framework/messaging/messages.h"
#include "framework/uiservices/progressclass.h"
#include "framework/tests/uiservices_fixtures.h"
#include "platform/com/atlbase.h"

namespace {

struct MakerCall {
  long steps;
  std::u16string caption, message;
  bool cancellable;
  bool hasQuestion;
  std::u16string question;
};
std::vector<MakerCall> g_calls;

HRESULT RecordingMaker(long steps, const WCHAR *caption, const WCHAR *message, bool cancellable,
                       const WCHAR *question, IProgress **out) {
  g_calls.push_back(
      {steps, caption, message, cancellable, question != nullptr, question ? question : u""});
  *out = new VEK::HeadlessProgress(steps, caption, message, cancellable, question);
  return S_OK;
}

class Progress : public uitest::UiTest {
 protected:
  void TearDown() override {
    VEK::SetProgressMaker(nullptr);
    g_calls.clear();
  }
  IProgressClass *cls = VEK::GetProgressClass();
};

TEST_F(Progress, ClassObjectNameAndId) {
  DWORD id = 0;
  ASSERT_EQ(cls->GetClassId(&id), S_OK);
  EXPECT_EQ(id, VEKIds::Framework_16());
  EXPECT_NE(id, 0u);
  ZEL::String name;
  cls->GetName(name.Out());
  EXPECT_EQ(name.ToStdWString(), u"ProgressClass");
  const GUID *guid = reinterpret_cast<const GUID *>(1);
  cls->GetGuid(&guid);
  EXPECT_EQ(guid, nullptr);
  // On the registration list that start-up registers.
  bool listed = false;
  for (VEKClassObject *node = VEKClassObject::Head(); node; node = node->Next())
    listed |= node->GetClassObject() == cls;
  EXPECT_TRUE(listed);
}

TEST_F(Progress, HeadlessReporterRecordsAndNeverCancels) {
  ZEL::String caption(u"Loading"), message(u"file.zeltvo");
  CComPtr<IProgress> progress;
  ASSERT_EQ(
      cls->CreateProgress(4, caption.AsInterface(), message.AsInterface(), FALSE, &progress.p),
      S_OK);
  ASSERT_NE(progress, nullptr);
  auto *headless = dynamic_cast<VEK::HeadlessProgress *>(progress.p);
  ASSERT_NE(headless, nullptr);
  EXPECT_EQ(headless->steps, 4);
  EXPECT_EQ(headless->caption.ToStdWString(), u"Loading");
  EXPECT_FALSE(headless->cancellable);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(progress->Step(), S_OK);
  EXPECT_EQ(progress->StepBy(0.5), S_OK);
  EXPECT_EQ(progress->SetPosition(80), S_OK);
  ZEL::String next(u"Next"), stop(u"Stop");
  EXPECT_EQ(progress->SetMessage(next.AsInterface()), S_OK);
  EXPECT_EQ(progress->SetButtonText(stop.AsInterface()), S_OK);
  EXPECT_DOUBLE_EQ(headless->stepsDone, 3.5);
  EXPECT_EQ(headless->position, 80);
  EXPECT_EQ(headless->message.ToStdWString(), u"Next");
  EXPECT_EQ(headless->buttonText.ToStdWString(), u"Stop");
  EXPECT_FALSE(headless->Cancelled());
  // Null texts count as empty; a null out pointer is refused.
  CComPtr<IProgress> blank;
  ASSERT_EQ(cls->CreateProgress(-1, nullptr, nullptr, TRUE, &blank.p), S_OK);
  EXPECT_TRUE(dynamic_cast<VEK::HeadlessProgress *>(blank.p)->caption.IsEmpty());
  EXPECT_EQ(cls->CreateProgress(1, nullptr, nullptr, TRUE, nullptr), E_POINTER);
}

// The maker gets the cancel rule: not cancellable, and a question only when there is one.
TEST_F(Progress, MakerReceivesCancelRuleAndQuestion) {
  VEK::SetProgressMaker(&RecordingMaker);
  ZEL::String caption(u"Saving"), message(u"m"), empty, question(u"Stop saving?");
  CComPtr<IProgress> a, b, c, d;
  cls->CreateProgress(10, caption.AsInterface(), message.AsInterface(), FALSE, &a.p);
  cls->CreateProgressWithQuestion(10, caption.AsInterface(), message.AsInterface(),
                                  empty.AsInterface(), FALSE, &b.p);
  cls->CreateProgressWithQuestion(10, caption.AsInterface(), message.AsInterface(), nullptr, TRUE,
                                  &c.p);
  cls->CreateProgressWithQuestion(-1, caption.AsInterface(), message.AsInterface(),
                                  question.AsInterface(), TRUE, &d.p);
  ASSERT_EQ(g_calls.size(), 4u);
  // An empty question makes the same reporter as CreateProgress.
  for (int i : {0, 1}) {
    EXPECT_EQ(g_calls[i].steps, 10);
    EXPECT_EQ(g_calls[i].caption, u"Saving");
    EXPECT_FALSE(g_calls[i].cancellable);
    EXPECT_FALSE(g_calls[i].hasQuestion);
  }
  EXPECT_TRUE(g_calls[2].cancellable);
  EXPECT_FALSE(g_calls[2].hasQuestion);
  EXPECT_EQ(g_calls[3].steps, -1);
  EXPECT_EQ(g_calls[3].question, u"Stop saving?");

  // Removing the maker brings the headless reporter back.
  VEK::SetProgressMaker(nullptr);
  CComPtr<IProgress> e;
  cls->CreateProgress(1, nullptr, nullptr, TRUE, &e.p);
  EXPECT_EQ(g_calls.size(), 4u);
  EXPECT_NE(dynamic_cast<VEK::HeadlessProgress *>(e.p), nullptr);
}

}  // namespace
