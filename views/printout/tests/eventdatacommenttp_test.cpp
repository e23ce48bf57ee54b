/*
 * Checks how event comments get their colour and text from a describer that is found by event
 * class. The suite registers DescriberClass once with the framework's class registry; the
 * Describer objects it creates give fixed answers and note their arguments in the global g_asked.
 * Tests then compare g_asked with what they passed to the comment. SetUp clears it before each
 * test, so a value still at its default means that the describer was not asked. The last tests
 * cover the stored position and the printout's walk over events.
 */
#include "views/printout/eventdatacommenttp.h"

#include <gtest/gtest.h>

#include "data/comments/eventdatacomment.h"
#include "framework/classobject.h"
#include "framework/vekids.h"
#include "platform/gdi/recording.h"
#include "views/printout/commentmarkstp.h"
#include "views/printout/recordspanlayout.h"
#include "views/testing/comment_fakes.h"
#include "views/testing/recording_fixture.h"

namespace {

using drawtest::Flat;
using drawtest::Recording;
using TrevoClient::EventDataCommentTP;

constexpr DWORD kDescribedClass = 0x7E570001;
// Nothing is registered under this id here, so a comment with this class finds no describer.
constexpr DWORD kUnknownClass = 0x7E570002;

// What the describer was asked, the last time.
struct Asked {
  const void *colourEvent = nullptr;
  IRecordData *data = nullptr;
  // Starts at -1 because 0 is a valid record; the tests that reach the describer expect record 1.
  LONG record = -1;
  const void *textEvent = nullptr;
  double secondsPerTick = 0;
};
// Global because the describers are created through the class object, which leaves a test with no
// instance of its own to question.
Asked g_asked;

class Describer final : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>,
                                              IEventDataDescriber> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IEventDataDescriber>(this, iid, out);
  }
  // A colour request comes without record data, so the event pointer is all there is to note.
  STDMETHODIMP GetEventColour(DWORD, const void *event, COLORREF *colour) override {
    g_asked.colourEvent = event;
    *colour = 0x123456;
    return S_OK;
  }
  STDMETHODIMP GetEventText(DWORD, IRecordData *data, LONG record, const void *event,
                            double secondsPerTick, IZELString **text) override {
    g_asked.data = data;
    g_asked.record = record;
    g_asked.textEvent = event;
    g_asked.secondsPerTick = secondsPerTick;
    ZEL::String(u"Burst").GetInterface(text);
    return S_OK;
  }
};

class DescriberClass final : public VEKClassObjectBase<IGenericClassObject> {
 public:
  DescriberClass() : VEKClassObjectBase(nullptr, "Test event describer", kDescribedClass) {}
  STDMETHODIMP CreateInstance(IUnknown *, REFIID iid, void **object) override {
    // This pointer keeps the describer alive until QueryInterface has given the caller a reference
    // of its own.
    CComPtr<IUnknown> made = static_cast<IEventDataDescriber *>(new Describer);
    return made->QueryInterface(iid, object);
  }
};
// Has static lifetime because the registry is handed its address and no test takes it back.
DescriberClass g_describerClass;

class EventDataCommentTPTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite: load, start, then register. A missing core or
  // registry is passed over here and reported by SetUp.
  static void SetUpTestSuite() {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
      registry->RegisterClassObject(&g_describerClass);
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests need not
    // check the registry themselves.
    ASSERT_NE(VEK::GetClassRegistry(), nullptr) << "no core library beside the test program";
    g_asked = Asked();
  }
  // Two records, the second at 0.5 ms a tick.
  Recording rec{{{{Flat(1000)}}, {{Flat(1000)}, false, 500}}};
};

TEST_F(EventDataCommentTPTest, TextAndColourFromTheEventClassDescriber) {
  const BYTE event[16] = {7};
  // A record position has the record in its upper 32 bits and the tick in the lower 32, here
  // record 1 and tick 250. Record 1 is the one with 0.5 ms a tick, hence the 0.0005 seconds
  // expected below.
  CComPtr<EventDataCommentTP> c =
      new EventDataCommentTP(rec.data, event, 0, (1ull << 32) | 250, kDescribedClass);
  EXPECT_EQ(c->Text().ToStdWString(), u"Burst");
  // third starts at 1 so that the 0 expected later proves that GetEventInfo wrote it.
  DWORD eventClass = 0, third = 1;
  COLORREF colour = 0;
  EXPECT_EQ(c->GetEventInfo(&eventClass, &colour, &third), S_OK);
  EXPECT_EQ(eventClass, kDescribedClass);
  EXPECT_EQ(colour, 0x123456u);
  EXPECT_EQ(third, 0u);
  // Compares addresses: the describer has to receive the very event bytes the comment was given.
  EXPECT_EQ(g_asked.colourEvent, event);
  EXPECT_EQ(g_asked.textEvent, event);
  EXPECT_EQ(g_asked.data, static_cast<IRecordData *>(rec.data));
  EXPECT_EQ(g_asked.record, 1);
  EXPECT_DOUBLE_EQ(g_asked.secondsPerTick, 0.0005);
}

// The event mark of the comment layer: a standard event comment at a block position whose
// kind's describer gives colour and text, the record found through the record data.
TEST_F(EventDataCommentTPTest, EventDataCommentsTakeTheirKindsColourAndText) {
  const BYTE event[16] = {9};
  CComPtr<Trevo::EventDataComment> c =
      new Trevo::EventDataComment(rec.data, event, 0, (250ull << 32) | 1, kDescribedClass);
  EXPECT_EQ(c->Text().ToStdWString(), u"Burst");
  DWORD eventClass = 0;
  COLORREF colour = 0;
  EXPECT_EQ(c->GetEventInfo(&eventClass, &colour, nullptr), S_OK);
  EXPECT_EQ(colour, 0x123456u);
  EXPECT_EQ(eventClass, VEKIds::Framework_18()) << "answers as the standard event comment";
  EXPECT_EQ(g_asked.textEvent, event);
  EXPECT_EQ(g_asked.record, 1);
  EXPECT_DOUBLE_EQ(g_asked.secondsPerTick, 0.0005);

  // Cleared again, so that a null textEvent at the end speaks for the second comment alone.
  g_asked = Asked();
  CComPtr<Trevo::EventDataComment> plain =
      new Trevo::EventDataComment(rec.data, event, 0, (250ull << 32) | 1, 0);
  EXPECT_EQ(plain->GetEventInfo(nullptr, &colour, nullptr), S_OK);
  EXPECT_EQ(colour, 0xFFFFFFu);
  EXPECT_TRUE(plain->Text().empty());
  EXPECT_EQ(g_asked.textEvent, nullptr) << "kind 0 asks no describer";
}

TEST_F(EventDataCommentTPTest, NoDescriberLeavesAnEmptyWhiteMark) {
  // Class 0 and an unregistered class must end alike: the call succeeds, the colour is white and
  // the text is empty.
  for (DWORD eventClass : {DWORD(0), kUnknownClass}) {
    CComPtr<EventDataCommentTP> c = new EventDataCommentTP(rec.data, nullptr, -1, 40, eventClass);
    COLORREF colour = 0;
    EXPECT_EQ(c->GetEventInfo(nullptr, &colour, nullptr), S_OK);
    EXPECT_EQ(colour, 0xFFFFFFu) << std::hex << eventClass;
    EXPECT_TRUE(c->Text().empty()) << std::hex << eventClass;
    EXPECT_EQ(g_asked.record, -1);
  }
}

// No record data or event is needed here. The tick 0x80000010 has its top bit set, so widening it
// as a signed number would overwrite the record half with ones.
TEST_F(EventDataCommentTPTest, PositionsAnswerFromTheStoredRecordPosition) {
  CComPtr<EventDataCommentTP> c =
      new EventDataCommentTP(nullptr, nullptr, 2, (3ull << 32) | 0x80000010u, 0);
  ULONGLONG position = 0;
  INT32 tick = 0;
  EXPECT_EQ(c->GetRecordPosition(&position), S_OK);
  EXPECT_EQ(position, (3ull << 32) | 0x80000010u);
  EXPECT_EQ(c->GetRecordTick(&tick), S_OK);
  // The same 32 bits read as signed, which makes this tick negative.
  EXPECT_EQ(tick, INT32(0x80000010u));
  EXPECT_EQ(c->SetTick(77), S_OK);  // replaces the tick, keeps the record
  EXPECT_EQ(c->GetRecordPosition(&position), S_OK);
  EXPECT_EQ(position, (3ull << 32) | 77);
  // Asks through the other interface, to show that the new tick is visible there too.
  CComPtr<IZELComment> face;
  ASSERT_EQ(c->QueryInterface(IID_IZELComment, reinterpret_cast<void **>(&face)), S_OK);
  INT32 infoTick = 0, channel = 0;
  EXPECT_EQ(face->GetInfo(&infoTick, &channel, nullptr, nullptr), S_OK);
  EXPECT_EQ(infoTick, 77);
  EXPECT_EQ(channel, 2);
  // Null out pointers are refused here, whereas GetInfo above takes null for the values the caller
  // doesn't want.
  EXPECT_EQ(c->GetRecordPosition(nullptr), E_INVALIDARG);
  EXPECT_EQ(c->GetRecordTick(nullptr), E_INVALIDARG);
  INT32 values[2];
  ULONGLONG blockPosition;
  // The comment knows a record position only, so the questions about blocks are refused.
  EXPECT_EQ(c->GetTickAndBlock(values), E_NOTIMPL);
  EXPECT_EQ(c->GetTick(&tick), E_NOTIMPL);
  EXPECT_EQ(c->GetBlockPosition(&blockPosition), E_NOTIMPL);
  // Starts out non-null to show that a failed clone clears the pointer. It is a raw pointer
  // because a CComPtr would try to release this value.
  ITrevoComment *copy = reinterpret_cast<ITrevoComment *>(1);
  EXPECT_EQ(c->CloneInto(nullptr, 0, &copy), E_FAIL);
  EXPECT_EQ(copy, nullptr);
}

TEST_F(EventDataCommentTPTest, ThePrintoutWalkShowsEventsAsPrintoutMarks) {
  HDC dc = qv::gdi::CreateRecordingDC(1200, 200);
  TrevoLib::RecordSpanLayout layout(rec.data, {0, 0}, {0, 1000}, dc);
  ASSERT_TRUE(layout.FitToWidth(1000));
  commenttest::ListSource source;
  TrevoDraw::EventMark mark;
  // Record 0, tick 300, which lies within the span of 0 to 1000.
  mark.recordPosition = 300;
  mark.event = std::make_shared<const std::vector<BYTE>>(16, BYTE(0));
  mark.eventClass = kDescribedClass;
  // The list's copy of the mark shares the event bytes through the shared pointer, so the address
  // compared below is still the right one.
  source.events.push_back(mark);
  {
    // The walk stands on its first entry as soon as it is constructed, so Current is read before
    // Next. With a single event in the source, Next then has nothing left. The inner block ends
    // the walk before the DC is deleted.
    TrevoLib::PrintCommentIterator walk(rec.data, layout, {0, 0}, {0, 1000}, 0, true, &source);
    auto *event = dynamic_cast<EventDataCommentTP *>(walk.Current());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->StoredPosition(), 300u);
    EXPECT_EQ(event->Text().ToStdWString(), u"Burst");
    EXPECT_EQ(g_asked.textEvent, mark.event->data());
    EXPECT_EQ(event->Channel(), 0);
    EXPECT_FALSE(walk.Next());
  }
  DeleteDC(dc);
}

}  // namespace
