// Generic messages on their way to handlers: view filters and the argument shapes of event
// table rows.
#include "framework/views/viewhandlers.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/values/valuemessages.h"

namespace {

constexpr DWORD kViewType = 0x80000010;

class View final : public ViewMessageHandler {
 public:
  explicit View(DWORD viewId) : ViewMessageHandler(nullptr, kViewType) { SetViewId(viewId); }
  bool IsActiveView() override { return false; }
};

class Dispatch : public msgtest::MessageTest {};

// A copy of a view-addressed message, replayed, still reaches only its own view.
TEST_F(Dispatch, ACopyOfAViewAddressedMessageReachesOnlyItsView) {
  CComPtr<View> first, second;
  first.Attach(new View(0x00010001));
  second.Attach(new View(0x00010002));
  CComPtr<ViewULongMessage> m(new ViewULongMessage(VEKIds::SetCursorStyle, kViewType, 0x00010002, 7,
                                                   VEKMSG_VIEWSPECIFIC | 0x1));
  CComPtr<IMessage> copy;
  ASSERT_EQ(m->Clone(&copy.p), S_OK);
  for (IMessage *message : {m->AsMessage(), copy.p}) {
    EXPECT_FALSE(first->FilterMessage(message));
    EXPECT_TRUE(second->FilterMessage(message));
  }
  first->Disconnect();
  second->Disconnect();
}

// Rows whose members take the values of a data record: the shapes of 0x80010022 and of
// the six values of 0x800C0078.
class Shapes : public AppMessageHandler {
 public:
  int OnOpenCloseWindowEx(DWORD window, DWORD number, bool open, DWORD extra) {
    windowArgs = {window, number, DWORD(open), extra};
    return 0;
  }
  int OnTimedAdd(bool on, double interval, bool atStart, LONG count, bool wait, double delay) {
    timedArgs = {double(on), interval, double(atStart), double(count), double(wait), delay};
    return 0;
  }
  std::vector<DWORD> windowArgs;
  std::vector<double> timedArgs;
  VEK_DECLARE_EVENT_TABLE();
};
VEK_BEGIN_EVENT_TABLE(Shapes, AppMessageHandler)
VEKMessageRow<&Shapes::OnOpenCloseWindowEx>(VEKConstId<VEKIds::OpenCloseWindowEx>),
    VEKMessageRow<&Shapes::OnTimedAdd>(VEKConstId<VEKIds::SetTimedAddToDataPadOptions>),
    VEK_END_EVENT_TABLE(Shapes, AppMessageHandler)
#pragma pack(push, 4)
        struct WindowExRecord {
  DWORD signature;
  DWORD window, number, open, extra;
};
struct TimedAddRecord {
  DWORD signature;
  DWORD on;
  double interval;
  DWORD atStart;
  LONG count;
  DWORD wait;
  double delay;
};
#pragma pack(pop)

TEST_F(Dispatch, RowsReadTheWindowAndTimedAddShapes) {
  CComPtr<Shapes> h;
  h.Attach(new Shapes);
  WindowExRecord window{0x1114, 0x800D0007, 3, 1, 9};
  TimedAddRecord timed{0x312131, 1, 2.5, 0, -4, 1, 0.25};
  TimedAddRecord wrong = timed;
  wrong.signature = 0x311131;  // an unsigned value where the count is signed
  EXPECT_EQ(h->HandleMessage(msgtest::Make(VEKIds::OpenCloseWindowEx, 0, &window)), 1);
  EXPECT_EQ(h->windowArgs, (std::vector<DWORD>{0x800D0007, 3, 1, 9}));
  EXPECT_EQ(h->HandleMessage(msgtest::Make(VEKIds::SetTimedAddToDataPadOptions, 0, &wrong)), 0);
  EXPECT_TRUE(h->timedArgs.empty());
  EXPECT_EQ(h->HandleMessage(msgtest::Make(VEKIds::SetTimedAddToDataPadOptions, 0, &timed)), 1);
  EXPECT_EQ(h->timedArgs, (std::vector<double>{1, 2.5, 0, -4, 1, 0.25}));
  h->Disconnect();
}

}  // namespace
