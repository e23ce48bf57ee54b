// Event tables: rows, lookups, the command, message and observer dispatches.
#include "framework/messaging/subject.h"
#include "framework/views/placement.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekids.h"

namespace {

using fwtest::Leaf;
using fwtest::New;

// Counts how often a row's id source is run; IdsAreResolvedOnceForAllLookups relies on it.
int g_sourceCalls = 0;
DWORD CountedFive() {
  ++g_sourceCalls;
  return 5;
}

// The rows of the edge cases: a single id before a range that holds it, an enabling row,
// message rows of the three member forms, a subject event and a command menu.
template <class Base>
class Table : public Base {
 public:
  HRESULT OnFive() {
    calls.push_back(5);
    return S_OK;
  }
  HRESULT OnRange(DWORD id) {
    // The offset of 1000 keeps this entry apart from the plain 5 that OnFive logs, so the list
    // shows which row was chosen for an id.
    calls.push_back(1000 + id);
    return E_FAIL;  // OnCommand answers S_OK whatever the member says
  }
  HRESULT EnableTwenty(IVEKCommandEnabler *enabler) {
    // Only the enabler's address is kept and the enabler itself is not called, so an empty list of
    // enables proves that the table added nothing of its own.
    enabled = enabler;
    return S_OK;
  }
  HRESULT OnTwenty() { return S_OK; }
  HRESULT OnTwentyOne() { return S_OK; }
  HRESULT PrepareMenu(void *menu) {
    preparedMenu = menu;
    // An unusual result, so that a test can tell the member's own answer from an S_OK made up by
    // the dispatch.
    return 7;
  }
  HRESULT ChooseFromMenu(void *menu, DWORD value) {
    preparedMenu = menu;
    chosen = value;
    return S_OK;
  }
  // The value returned here decides whether the message is taken: 0 handles it, and a non-zero
  // value lets it go on to the children.
  int OnClose() {
    calls.push_back(VEKIds::CloseView);
    return closeResult;
  }
  int OnMessage(IMessage *m) {
    calls.push_back(fwtest::IdOf(m));
    return 0;
  }
  // The parameters are filled from the message's record, so their number and types fix the
  // signature a record must have. Only left and bottom of the rectangle are kept, its first and
  // last fields, which is enough to show that it was read in place.
  int OnPosition(DWORD view, DWORD value, RECT rect, DWORD z) {
    position = {view, value, DWORD(rect.left), DWORD(rect.bottom), z};
    return 0;
  }
  int OnEvent(ISubject *subject, void *args) {
    eventSubject = subject;
    eventArgs = args;
    return 0;
  }

  std::vector<DWORD> calls;
  IVEKCommandEnabler *enabled = nullptr;
  void *preparedMenu = nullptr;
  DWORD chosen = 0;
  // Starts as "handled"; a test sets it to 1 to make OnClose decline.
  int closeResult = 0;
  std::vector<DWORD> position;
  ISubject *eventSubject = nullptr;
  void *eventArgs = nullptr;
};

// The order of the rows matters, since the first match wins: the row for 5 has to stand before the
// range from 1 to 10 that also holds 5. Ids 20 and 30 each appear twice without clashing because
// their rows are of different kinds. Class is the base that declares the members, not the table
// class built on it.
#define TABLE_ROWS(Class)                                                            \
  VEKCommandRow<&Class::OnFive>(CountedFive),                                        \
      VEKCommandRangeRow<&Class::OnRange>(VEKConstId<1>, VEKConstId<10>),            \
      VEKEnableRow<&Class::EnableTwenty>(VEKConstId<20>),                            \
      VEKCommandRow<&Class::OnTwenty>(VEKConstId<20>),                               \
      VEKCommandRow<&Class::OnTwentyOne>(VEKConstId<21>),                            \
      VEKCommandRow<&Class::PrepareMenu>(VEKConstId<30>, kRowMenuPrepare),           \
      VEKCommandRow<&Class::ChooseFromMenu>(VEKConstId<30>, kRowMenuChoice),         \
      VEKMessageRow<&Class::OnClose>(VEKConstId<VEKIds::CloseView>),                 \
      VEKMessageRow<&Class::OnMessage>(VEKConstId<0x80010002>),                      \
      VEKMessageRow<&Class::OnPosition>(VEKConstId<VEKPlacement::PositionWindowEx>), \
      VEKSubjectEventRow<&Class::OnEvent>(VEKConstId<VEKIds::FrameworkDocumentEvent4>),

// A reference-counted handler built on VEKEventHandlerT<1> directly, not a MessageHandler.
class PlainEventHandler : public VEKEventHandlerT<1> {
 public:
  // The children are let go while this object is still a complete PlainEventHandler.
  ~PlainEventHandler() override { RemoveAllHandlers(); }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IMessageHandler, IVEKCommandHandler, IObserver>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because refs is gone once the object has been deleted.
    LONG n = --refs;
    if (n == 0) {
      // A high count during destruction means that an AddRef and Release pair made by the
      // destructor cannot bring it back to zero and delete the object a second time.
      refs = 0x40000000;
      delete this;
    }
    return ULONG(n);
  }
  // Starts at zero, so the creator has to take the first reference; the Release that returns to
  // zero deletes the object.
  LONG refs = 0;
};

using AppBase = Table<MessageHandler>;
using PlainBase = Table<PlainEventHandler>;
// The same rows are placed on two different bases, this one and PlainTable, so that a difference
// in behaviour comes from the base and not from the table.
class AppTable : public AppBase {
 public:
  VEK_DECLARE_EVENT_TABLE();
};
class PlainTable : public PlainBase {
 public:
  VEK_DECLARE_EVENT_TABLE();
};
VEK_BEGIN_EVENT_TABLE(AppTable, AppBase)
TABLE_ROWS(AppBase)
VEK_END_EVENT_TABLE(AppTable, AppBase)
VEK_BEGIN_EVENT_TABLE(PlainTable, PlainBase)
TABLE_ROWS(PlainBase)
VEK_END_EVENT_TABLE(PlainTable, PlainBase)

class Tables : public fwtest::FrameworkTest {};

TEST_F(Tables, CommandsFindTheFirstMatchingRowWithARangeEndingBeforeItsLastId) {
  struct Case {
    DWORD id;
    HRESULT result;
    std::vector<DWORD> calls;
  } cases[] = {
      {5, S_OK, {5}},     // the single row listed before the range that holds 5
      {7, S_OK, {1007}},  // the range passes the id
      {1, S_OK, {1001}},  // the first id of the range
      {10, S_FALSE, {}},  // the end is exclusive
      {0, S_FALSE, {}},
  };
  for (const Case &c : cases) {
    // A new handler for each case keeps calls free of entries from earlier ids.
    auto h = New<AppTable>();
    // For 7 the member returns E_FAIL, yet the answer is S_OK: the result tells whether a row was
    // found, not how the member fared.
    EXPECT_EQ(h->OnCommand(c.id), c.result) << c.id;
    EXPECT_EQ(h->calls, c.calls) << c.id;
  }
}

TEST_F(Tables, IdsAreResolvedOnceForAllLookups) {
  // FindTableEntry writes the resolved ids into the rows, so the table cannot be const. Two of its
  // id sources are CountedFive: the single row and the start of the range.
  static EventTableRow table[] = {
      VEKTableHeader(),
      VEKCommandRow<&AppBase::OnFive>(CountedFive),
      VEKCommandRangeRow<&AppBase::OnRange>(CountedFive, VEKConstId<10>),
      VEKTableEnd(),
  };
  // AppTable and PlainTable use the same source, so calls made by other tests are cleared before
  // counting.
  g_sourceCalls = 0;
  EXPECT_NE(VEKCppEventHandler::FindTableEntry(table, CommandTrigger(5, kRowCommand)), nullptr);
  // The single row holds 5 and does not match; 7 lies in the range from 5 up to 10, which is row 2
  // after the header and the single row.
  EXPECT_EQ(VEKCppEventHandler::FindTableEntry(table, CommandTrigger(7, kRowCommand)), &table[2]);
  // 4 lies just below the range's resolved start. A range start left unresolved could have matched
  // it.
  EXPECT_EQ(VEKCppEventHandler::FindTableEntry(table, CommandTrigger(4, kRowCommand)), nullptr);
  EXPECT_EQ(g_sourceCalls, 2);  // once per id source, at the first lookup
  // The header's flag marks the whole table as unresolved; once it is cleared, later lookups skip
  // the id sources.
  EXPECT_FALSE(table[0].flags & kRowUnresolved);
}

TEST_F(Tables, EnablingWithAndWithoutAnEnablingRow) {
  struct Case {
    DWORD id;
    HRESULT result;
    bool rowCalled;
    std::vector<VARIANT_BOOL> enables;
  } cases[] = {
      {20, S_OK, true, {}},               // the enabling row decides
      {21, S_OK, false, {VARIANT_TRUE}},  // a command row alone: enabled
      {99, S_FALSE, false, {}},           // neither: the enabler is left alone
  };
  for (const Case &c : cases) {
    auto h = New<AppTable>();
    fwtest::Enabler enabler;
    EXPECT_EQ(h->EnableCommand(c.id, &enabler), c.result) << c.id;
    // Comparing addresses shows both that the member ran and that it was handed the caller's own
    // enabler.
    EXPECT_EQ(h->enabled == &enabler, c.rowCalled) << c.id;
    EXPECT_EQ(enabler.enables, c.enables) << c.id;
  }
}

TEST_F(Tables, MenuRowsAnswerDispatchCommandByKind) {
  auto h = New<AppTable>();
  int menu = 0;
  // The 7 is PrepareMenu's result passed on unchanged, unlike OnCommand, which replaces the
  // member's result with S_OK.
  EXPECT_EQ(h->DispatchCommand(30, kRowMenuPrepare, &menu, 0), HRESULT(7));
  EXPECT_EQ(h->preparedMenu, &menu);
  // Id 30 also has a prepare row. The kind in the second argument selects the choice row, and the
  // last argument reaches the member as its value.
  EXPECT_EQ(h->DispatchCommand(30, kRowMenuChoice, nullptr, 4), S_OK);
  EXPECT_EQ(h->chosen, 4u);
  EXPECT_EQ(h->DispatchCommand(31, kRowMenuChoice, nullptr, 4), S_FALSE);
  EXPECT_EQ(h->DispatchCommand(5, kRowMenuPrepare, nullptr, 0), S_FALSE);  // a kind 2 row only
}

TEST_F(Tables, MessageRowsMatchTheirOwnIdWhateverTheFlags) {
  struct Case {
    DWORD id;
    DWORD flags;
    int handled;
  } cases[] = {
      {VEKIds::CloseView, 0, 1},     {VEKIds::CloseView, 0x400000 | 0x200 | 0x1, 1},
      {0x80010002, 0, 1},  // the member that takes the message
      {0x80010003, 0, 0}, {0x80020001, 0, 0},
  };
  for (const Case &c : cases) {
    auto h = New<AppTable>();
    auto m = fwtest::Make(c.id, c.flags);
    EXPECT_EQ(h->HandleMessage(m), c.handled) << std::hex << c.id << " " << c.flags;
    // The flags are checked only for handled messages; they show which message the handler took
    // last.
    if (c.handled) EXPECT_EQ(h->CurrentMessageFlags(), c.flags);
  }
}

TEST_F(Tables, AMemberThatDeclinesLeavesTheMessageToTheChildren) {
  auto h = New<AppTable>();
  auto child = New<Leaf>(1);
  h->AddHandler(child);
  // The member now declines. It is still called first and logs the id, and the 1 returned by
  // HandleMessage comes from the child.
  h->closeResult = 1;
  EXPECT_EQ(h->HandleMessage(fwtest::Make(VEKIds::CloseView)), 1);
  EXPECT_EQ(h->calls, std::vector<DWORD>{VEKIds::CloseView});
  EXPECT_EQ(child->seen, std::vector<DWORD>{VEKIds::CloseView});
  h->RemoveAllHandlers();
}

#pragma pack(push, 4)
// The memory image of a record: the signature first, then the values in the order of OnPosition's
// parameters. The layout must agree with the digits, because the values are read by offset and not
// by field name.
struct PositionRecord {
  DWORD signature;
  DWORD view;
  DWORD value;
  RECT rect;
  DWORD z;
  DWORD extra;  // read only by the longer signature
};
#pragma pack(pop)

TEST_F(Tables, ValuesAreReadOnlyFromARecordOfTheMembersSignature) {
  // Read from the right, 0x1814 says 4 for the view id, 1 for the unsigned value, 8 for the
  // rectangle and 1 for z. The refused records below hold the same values and differ only in the
  // signature.
  PositionRecord good{0x1814, 0x80000010, 3, {11, 2, 3, 44}, 9, 0};
  PositionRecord shorter{0x814, 0x80000010, 3, {11, 2, 3, 44}, 9, 0};   // one value missing
  PositionRecord longer{0x21814, 0x80000010, 3, {11, 2, 3, 44}, 9, 0};  // one value more
  PositionRecord other{0x1824, 0x80000010, 3, {11, 2, 3, 44}, 9, 0};    // a signed value
  struct Case {
    const char *name;
    const void *record;
    int handled;
  } cases[] = {
      {"the member's signature", &good, 1},
      {"a shorter record", &shorter, 0},
      {"a longer record", &longer, 0},
      {"another type", &other, 0},
      {"no record", nullptr, 0},
  };
  for (const Case &c : cases) {
    auto h = New<AppTable>();
    // The signature must match as a whole. Even the longer record is refused, although its first
    // four values are just what the member takes.
    EXPECT_EQ(h->HandleMessage(fwtest::Make(VEKPlacement::PositionWindowEx, 0, c.record)), c.handled) << c.name;
    if (c.handled)
      EXPECT_EQ(h->position, (std::vector<DWORD>{0x80000010, 3, 11, 44, 9}));
    else
      EXPECT_TRUE(h->position.empty()) << c.name;
  }
}

// Flag 0x8 sent through the handler's own sender: a MessageHandler passes by its table but
// its children still see the message; a VEKEventHandlerT<1> turns it away entirely.
TEST_F(Tables, FlagEightSkipsTheOwnTableOfAMessageHandlerButStopsAPlainOne) {
  auto app = New<AppTable>();
  auto plain = New<PlainTable>();
  // These leaves answer 0, so they log a message without handling it.
  auto appChild = New<Leaf>(), plainChild = New<Leaf>();
  app->AddHandler(appChild);
  plain->AddHandler(plainChild);

  // S_FALSE means delivered but not handled: the handler's own row was passed over and the child
  // answered 0.
  EXPECT_EQ(app->Send(app, fwtest::Make(VEKIds::CloseView, VEKMSG_NOT_TO_SENDER)), S_FALSE);
  EXPECT_TRUE(app->calls.empty());
  EXPECT_EQ(appChild->seen, std::vector<DWORD>{VEKIds::CloseView});

  EXPECT_EQ(plain->Send(plain, fwtest::Make(VEKIds::CloseView, VEKMSG_NOT_TO_SENDER)), S_FALSE);
  EXPECT_TRUE(plain->calls.empty());
  EXPECT_TRUE(plainChild->seen.empty());

  // Sent by someone else, both take it at their table.
  VEKMessageSender other;
  // The same flag has no effect when the sender is another object, so the row for CloseView is
  // used and the result turns to S_OK.
  EXPECT_EQ(other.Send(app, fwtest::Make(VEKIds::CloseView, VEKMSG_NOT_TO_SENDER)), S_OK);
  EXPECT_EQ(other.Send(plain, fwtest::Make(VEKIds::CloseView, VEKMSG_NOT_TO_SENDER)), S_OK);
  EXPECT_EQ(plain->calls, std::vector<DWORD>{VEKIds::CloseView});
  app->RemoveAllHandlers();
  plain->RemoveAllHandlers();
}

TEST_F(Tables, AppMessageHandlerAcceptsWhileEnabled) {
  auto parent = New<MessageHandler>();
  CComPtr<AppMessageHandler> h;
  // Attach takes over the reference that the new object starts with and adds none, so the count of
  // 2 below is this pointer's reference and the one held by the parent.
  h.Attach(new AppMessageHandler(parent));
  EXPECT_EQ(h->RefCount(), 2u);  // the caller's and the parent's
  EXPECT_EQ(h->GetParent(), parent.p);
  auto child = New<Leaf>(1);
  h->AddHandler(child);
  EXPECT_EQ(h->HandleMessage(fwtest::Make(VEKIds::CloseView)), 1);
  h->SetEnabled(false);
  EXPECT_EQ(h->HandleMessage(fwtest::Make(VEKIds::CloseView)), 0);
  // Still one message: a disabled handler turns the second away before it is offered to the
  // children.
  EXPECT_EQ(child->seen.size(), 1u);
  // Ends the link with the parent, which holds a reference of its own to this handler.
  h->Disconnect();
}

using fwtest::Subject;

TEST_F(Tables, ObserversHearTheEventsOfTheirRowsOnly) {
  Subject subject;
  auto h = New<AppTable>();
  // AttachTo subscribes the handler according to the subject event rows of its table.
  EXPECT_EQ(h->AttachTo(&subject), S_OK);
  int args = 0;
  EXPECT_EQ(subject.Notify(VEKIds::FrameworkDocumentEvent4, &args), S_OK);
  EXPECT_EQ(h->eventSubject, &subject);
  EXPECT_EQ(h->eventArgs, &args);
  // Cleared so that a call made for the next event would show up.
  h->eventSubject = nullptr;
  // No row asked for the next event: not attached for it, and nothing called.
  subject.Notify(VEKIds::FrameworkDocumentEvent4 + 1, &args);
  EXPECT_EQ(h->eventSubject, nullptr);
  // Calling the handler directly goes round the subscription and tests the table lookup by itself:
  // an event without a row answers S_OK and calls no member.
  EXPECT_EQ(h->OnObserverEvent(&subject, VEKIds::FrameworkDocumentEvent4 + 1, &args), S_OK);
  EXPECT_EQ(h->eventSubject, nullptr);
}

}  // namespace
