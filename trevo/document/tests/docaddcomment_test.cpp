// The program's Add Comment dialog from the views' request to the comment in the document:
// the request opens the one dialog of the document, Add adds the typed comment as one undo
// step and closes the dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/comments/commentiter.h"
#include "framework/vekcore.h"
#include "platform/testing/win_testing.h"
#include "platform/win/win.h"
#include "trevo/commands/handlershared.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "trevo/testing/records_fixture.h"

namespace {

// A request as the trace and zoom views send it: channel, record, offset, all signed.
CComPtr<IMessage> Request(LONG channel, LONG record, LONG offset) {
  Trevo::RecordWriter w;
  w.I32(channel).I32(record).I32(offset);
  CComPtr<IMessage> m;
  VEKMessageMaker::Get()->MakeMessage(VEKIds::OpenAddCommentDialogViewSpecific, 0, 0, nullptr,
                                      w.Data(), &m.p);
  return m;
}

class AddCommentDialogTest : public trevotest::DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    trevotest::RestoreHost();  // the program's dialog
    data = doc->DataInfo();
    autotest::AddRecords(data, {{std::vector<float>(100, 1.f), std::vector<float>(100, 2.f)}});
  }
  void TearDown() override {
    qv::testing::ResetWindowSystem();
    DocTest::TearDown();
  }
  LONG LastNumber() {
    LONG n = -1;
    data->GetLastCommentNumber(&n);
    return n;
  }
  std::u16string TextOf(LONG number) {
    ITrevoComment *c = FindCommentByNumber(data->Identity(), number);
    if (!c) return u"<none>";
    CComPtr<IZELString> text;
    c->GetComment(nullptr, nullptr, nullptr, &text.p);
    return ZEL::String::FromInterface(text).ToStdWString();
  }
  HWND Dialog() { return qv::testing::FindWindowByText(nullptr, nullptr, u"Add Comment"); }
  DocDataInfo *data = nullptr;
};

TEST_F(AddCommentDialogTest, TheViewsRequestOpensOneDialogWhoseAddIsOneUndoStep) {
  EXPECT_EQ(data->HandleDocumentMessage(Request(-1, 0x7FFFFFFF, 0), 0, 0), 1);
  HWND first = Dialog();
  ASSERT_NE(first, nullptr) << "the request showed no dialog";
  ASSERT_NE(data->HeldDialog(), nullptr);
  // A second request replaces the first dialog.
  EXPECT_EQ(data->HandleDocumentMessage(Request(1, 0, 40), 0, 0), 1);
  EXPECT_FALSE(::IsWindow(first));
  HWND d = Dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(::IsDlgButtonChecked(d, 105), BST_CHECKED) << "the cursor position is proposed";
  ::SetDlgItemTextW(d, 101, u"from the dialog");
  HWND add = ::GetDlgItem(d, 106);
  RECT r{};
  ::GetClientRect(add, &r);
  qv::testing::ClickAt(add, POINT{r.right / 2, r.bottom / 2});
  EXPECT_FALSE(::IsWindow(d)) << "Add closes the dialog";
  ASSERT_EQ(LastNumber(), 1);
  EXPECT_EQ(TextOf(1), u"from the dialog");
  EXPECT_EQ(data->UndoCount(), 1);
  EXPECT_EQ(data->Undo(), S_OK);
  EXPECT_EQ(TextOf(1), u"<none>");
}

}  // namespace
