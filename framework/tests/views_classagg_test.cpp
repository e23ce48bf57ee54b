// The view-class aggregate: the standard commands within each class's id space, and the
// commands passed on to the active document.
#include "framework/testing/views_fixtures.h"
#include "platform/testing/com_faces.h"

namespace viewtest {
namespace {

using ClassA = TestViewClass<0x00230005>;
using ClassB = TestViewClass<0x00240005>;

CComPtr<IVEKCommandHandler> CommandsOf(IUnknown *viewClass) {
  CComPtr<IVEKCommandHandler> commands;
  viewClass->QueryInterface(&commands.p);
  return commands;
}

class ViewClassAggTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ASSERT_EQ(a.Initialise(), S_OK);
    ASSERT_EQ(b.Initialise(), S_OK);
    ASSERT_EQ(a.CreateView(0, &document, &viewA.p), S_OK);
    ASSERT_EQ(b.CreateView(0, &document, &viewB.p), S_OK);
    viewA->QueryInterface(&a.withView);
    viewB->QueryInterface(&b.withView);
    handler = new RecordingDocumentHandler;
    handler->document = &document;
    view = new TestViewHandler(handler, 0x00230005);
    view->MakeDocumentCurrent();
  }
  void TearDown() override {
    a.withView->Release();
    b.withView->Release();
    a.withView = b.withView = nullptr;
    viewA.Release();
    viewB.Release();
    delete handler;
    ViewTest::TearDown();
  }
  ClassA a;
  ClassB b;
  Document document;
  CComPtr<IDocView> viewA, viewB;
  RecordingDocumentHandler *handler = nullptr;
  TestViewHandler *view = nullptr;
};

TEST_F(ViewClassAggTest, EachClassMatchesTheStandardCommandsOfItsOwnIdSpace) {
  struct Case {
    IUnknown *viewClass;
    DWORD command;
    bool handledByTable;
  } cases[] = {
      {&a, 0x00230002, true},  {&b, 0x00240002, true},  {&a, 0x800E0002, false},
      {&b, 0x800E0002, false}, {&a, 0x00240002, false}, {&b, 0x00230002, false},
      {&a, 0x00230009, false},  // no row for 9
  };
  for (const Case &c : cases) {
    handler->ids.clear();
    HRESULT hr = CommandsOf(c.viewClass)->OnCommand(c.command);
    SCOPED_TRACE(testing::Message() << std::hex << c.command);
    if (c.handledByTable) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(handler->ids, std::vector<DWORD>{VEKIds::CutMsg});
    } else {
      EXPECT_EQ(hr, S_FALSE);  // no class handler in the document
      EXPECT_TRUE(handler->ids.empty());
    }
  }
}

TEST_F(ViewClassAggTest, EveryStandardCommandSendsItsMessage) {
  const std::pair<WORD, DWORD> rows[] = {{2, VEKIds::CutMsg},      {3, VEKIds::CopyMsg},
                                         {4, VEKIds::PasteMsg},    {5, 0x8001000A},
                                         {6, VEKIds::PrintMsg},    {7, VEKIds::PrintPreviewMsg},
                                         {8, VEKIds::SelectAllMsg}};
  std::vector<DWORD> expected;
  for (auto [n, message] : rows) {
    EXPECT_EQ(CommandsOf(&b)->OnCommand(0x00240000 | n), S_OK);
    expected.push_back(message);
  }
  EXPECT_EQ(handler->ids, expected);
  EXPECT_EQ(CommandsOf(&b)->OnCommand(0x0024000A), S_OK);  // page set-up: nothing to send
  EXPECT_EQ(handler->ids, expected);
}

TEST_F(ViewClassAggTest, OtherCommandsGoToTheActiveDocumentsClassHandler) {
  cmdtest::Handler classCommands;
  document.classHandler = &classCommands;
  document.handlerClassId = 0x00230005;
  EXPECT_EQ(CommandsOf(&a)->OnCommand(0x00230040), S_OK);
  EXPECT_EQ(CommandsOf(&a)->EnableCommand(0x00230002, nullptr), S_OK);  // no enabling rows
  EXPECT_EQ(classCommands.executed, std::vector<DWORD>{0x00230040});
  EXPECT_EQ(classCommands.enabled, std::vector<DWORD>{0x00230002});
  // Another class's id has no handler in the document.
  EXPECT_EQ(CommandsOf(&b)->OnCommand(0x00240040), S_FALSE);
  EXPECT_EQ(CommandsOf(&a)->DispatchCommand(0x00230040, 7, nullptr, 0), S_FALSE);

  delete handler;  // the active document handler goes
  handler = nullptr;
  EXPECT_EQ(DocumentMessageHandlerBase::Active(), nullptr);
  EXPECT_EQ(CommandsOf(&a)->OnCommand(0x00230040), S_FALSE);
  EXPECT_EQ(CommandsOf(&a)->OnCommand(0x00230002), S_OK);  // a row, though nothing is sent
  EXPECT_EQ(classCommands.executed.size(), 1u);
}

TEST_F(ViewTest, TheAggregateNeedsAnOuterObject) {
  CComPtr<IGenericClassObject> aggregates;
  ASSERT_EQ(VEK::GetClassRegistry()->GetClassObject(VEKClassIds::ViewClassAggregate,
                                                    IID_IGenericClassObject,
                                                    reinterpret_cast<void **>(&aggregates.p)),
            S_OK);
  CComPtr<IUnknown> inner;
  EXPECT_EQ(aggregates->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&inner.p)),
            E_FAIL);
  EXPECT_EQ(inner.p, nullptr);
}

TEST_F(ViewClassAggTest, ViewClassAnswersItsFacesThenItsAggregates) {
  IDocViewClass *face = &a;
  CComPtr<IVEKCommandHandler> commands = CommandsOf(face);
  ASSERT_NE(commands.p, nullptr);
  qv::testing::ExpectFaces(face,
                           {QV_FACE(IUnknown, face), QV_FACE(IVEKClassObject, face),
                            QV_FACE(IViewClass, face), QV_FACE(IDocViewClass, face),
                            QV_MEMBER_FACE(IVEKCommandHandler, commands.p)},
                           {&IID_IDocView, &IID_ICustomDocClass});
}

}  // namespace
}  // namespace viewtest
