// The program's own undoable actions on a real document: made by the default services, run
// through the document's undo history against its data object's action faces.
#include <gtest/gtest.h>

#include "messages/actions/actionscomments.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevodoccore/executor.h"

namespace {

using namespace trevotest;

class ProgramActions : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    AddRecords(doc, {Ramp(1000)});
    doc->DataInfo()->QueryInterface(IID_IUndoHistory, reinterpret_cast<void **>(&history.p));
    ASSERT_TRUE(history);
  }
  CComPtr<IUndoHistory> history;
};

TEST_F(ProgramActions, ACommentAddedAtTheEndIsOneUndoableStep) {
  CComPtr<ICommentContainer> comments;
  ASSERT_EQ(doc->DataInfo()->QueryInterface(IID_ICommentContainer,
                                            reinterpret_cast<void **>(&comments.p)),
            S_OK);
  LONG before = 0, after = 0;
  comments->GetLastCommentNumber(&before);
  EXPECT_EQ(doc->OnAddCommentAtEnd(0, u"stimulus"), 1);
  comments->GetLastCommentNumber(&after);
  EXPECT_EQ(after, before + 1);
  CComPtr<IAction> step;
  ASSERT_EQ(history->GetUndoAction(&step.p), S_OK);
  EXPECT_NE(dynamic_cast<Trevo::AddComment *>(step.p), nullptr);
  EXPECT_EQ(history->Undo(), S_OK);
  VARIANT_BOOL can = VARIANT_TRUE;
  history->CanUndo(&can);
  EXPECT_EQ(can, VARIANT_FALSE);
}

}  // namespace
