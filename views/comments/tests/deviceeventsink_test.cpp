// The device-event comment sink: which notifications become comments, on which channel, and
// the sink's fixed answers.
#include "views/comments/deviceeventsink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/testing/data_fixtures.h"
#include "messages/testing/autodoc_stub.h"
#include "platform/testing/com_faces.h"

namespace {

// A document of 16 channels over a recording of two records; it records the comments added.
class Doc final : public acttest::AutoDocStub {
 public:
  // Two records are needed so that an event in the second one has a block position that differs
  // from its data position.
  Doc() : recording(datatest::Lengths{{100}, {100}}) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  // The counts are fixed because the tests keep the document on the stack; no Release may delete
  // it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The caller receives a reference of its own and releases it, hence the AddRef on the shared
  // recording.
  STDMETHODIMP GetRecordData(IRecordData **out) override {
    *out = recording.Rd();
    (*out)->AddRef();
    return S_OK;
  }
  // Sixteen channels make 0 to 15 valid, which the channel test below relies on at both ends.
  STDMETHODIMP GetNumDataChannels(LONG *count) override {
    *count = 16;
    return S_OK;
  }
  // Keeps the arguments of each call in order, with the text as UTF-8 so that tests can compare it
  // with plain literals.
  STDMETHODIMP AddCommentEx(DWORD options, LONG channel, ULONGLONG position, IZELString *text,
                            DWORD kind, DWORD flags) override {
    added.push_back(
        {options, channel, position, ZEL::String::FromInterface(text).ToUtf8(), kind, flags});
    return S_OK;
  }
  struct Added {
    DWORD options;
    LONG channel;
    ULONGLONG position;
    std::string text;
    DWORD kind;
    DWORD flags;
  };
  datatest::Data recording;
  std::vector<Added> added;
};

// The defaults describe an event that the sink turns into a comment. Tests change single fields to
// see it refused or placed elsewhere.
class Event final : public qv::ImmortalObject<IDeviceEvent> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDeviceEvent>(this, iid, out);
  }
  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP GetText(IZELString **out) override {
    ZEL::String(text).GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  // Hands out the field itself as the result code: with -1 the event becomes a comment, with 0 the
  // sink answers S_FALSE.
  STDMETHODIMP GetStatus() override { return status; }
  STDMETHODIMP GetChannel(LONG *out) override {
    *out = channel;
    return S_OK;
  }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
  STDMETHODIMP GetPosition(ULONGLONG *out) override {
    *out = position;
    return S_OK;
  }
  const char16_t *text = u"remark";
  HRESULT status = -1;
  LONG channel = 2;
  ULONGLONG position = (1ull << 32) | 40;  // record 1, tick 40
};

TEST(DeviceEventCommentSink, AnswersBothSinkFaces) {
  Doc doc;
  CComPtr<DeviceEventCommentSink> sink;
  // Attach takes the pointer without another AddRef, so the reference from creation is the one the
  // smart pointer releases.
  sink.Attach(new DeviceEventCommentSink(&doc));
  IOnlineDataEventSink *events = sink;
  qv::testing::ExpectFaces(events,
                           {QV_FACE(IUnknown, events), QV_FACE(IOnlineDataEventSink, events),
                            QV_FACE(IOnlineDataSink, static_cast<IOnlineDataSink *>(sink.p))},
                           {&IID_IDocument, &IID_IMessageHandler});
}

TEST(DeviceEventCommentSink, TurnsADeviceEventIntoACommentAtItsSegmentPosition) {
  Doc doc;
  CComPtr<DeviceEventCommentSink> sink;
  sink.Attach(new DeviceEventCommentSink(&doc));
  Event event;
  EXPECT_EQ(sink->OnEvent(comments::kDeviceEventId, &event), S_OK);
  // An assertion rather than an expectation, because the lines below index the first element.
  ASSERT_EQ(doc.added.size(), 1u);
  EXPECT_EQ(doc.added[0].channel, 2);
  EXPECT_EQ(doc.added[0].text, "remark");
  EXPECT_EQ(doc.added[0].flags, 0xF7F40000u);
  // Straight into the data, no undo step.
  EXPECT_EQ(doc.added[0].options, 0x40000000u);
  EXPECT_EQ(doc.added[0].kind, 0u);
  // The expected position comes from the recording's own conversion. The last check makes sure
  // that the conversion changes the value, or a sink that passed the event's position straight
  // through would also succeed.
  ULONGLONG segment = 0;
  doc.recording.Rd()->PositionToBlockPosition(event.position, &segment);
  EXPECT_EQ(doc.added[0].position, segment);
  EXPECT_NE(segment, event.position);  // the second record's block is block 1
}

// A channel below 0 or from 16 upwards is stored as -1. The cases 15 and 16 sit on either side of
// the limit.
TEST(DeviceEventCommentSink, ChannelsOutsideTheDocumentGoOnAllChannels) {
  const struct {
    LONG device;
    LONG placed;
  } cases[] = {{-5, -1}, {99, -1}, {16, -1}, {15, 15}, {0, 0}};
  for (const auto &c : cases) {
    // A new document for each case keeps the count at one and the result at index 0.
    Doc doc;
    CComPtr<DeviceEventCommentSink> sink;
    sink.Attach(new DeviceEventCommentSink(&doc));
    Event event;
    event.channel = c.device;
    EXPECT_EQ(sink->OnEvent(comments::kDeviceEventId, &event), S_OK);
    ASSERT_EQ(doc.added.size(), 1u) << c.device;
    EXPECT_EQ(doc.added[0].channel, c.placed) << c.device;
  }
}

// Ignored notifications answer S_FALSE, which is still a success code, while a position that
// cannot be converted or an absent document gives a failure.
TEST(DeviceEventCommentSink, OtherNotificationsAndPlainEventsAddNothing) {
  Doc doc;
  CComPtr<DeviceEventCommentSink> sink;
  sink.Attach(new DeviceEventCommentSink(&doc));
  Event event;
  EXPECT_EQ(sink->OnEvent(0x80070011, &event), S_FALSE);  // another id
  EXPECT_EQ(sink->OnEvent(comments::kDeviceEventId, nullptr), S_FALSE);
  event.text = u"";
  EXPECT_EQ(sink->OnEvent(comments::kDeviceEventId, &event), S_FALSE);
  // The text is put back first, so that the status alone is the reason for the next refusal.
  event.text = u"remark";
  event.status = 0;  // not an event to comment on
  EXPECT_EQ(sink->OnEvent(comments::kDeviceEventId, &event), S_FALSE);
  EXPECT_TRUE(doc.added.empty());
  // A position beyond the records is refused by the data, and nothing is added.
  event.status = -1;
  // This is record 7, and the recording has just records 0 and 1.
  event.position = 7ull << 32;
  EXPECT_TRUE(FAILED(sink->OnEvent(comments::kDeviceEventId, &event)));
  EXPECT_TRUE(doc.added.empty());
  // The sink can be created without a document, but an event that would become a comment then
  // fails.
  CComPtr<DeviceEventCommentSink> orphan;
  orphan.Attach(new DeviceEventCommentSink(nullptr));
  EXPECT_EQ(orphan->OnEvent(comments::kDeviceEventId, &event), E_FAIL);
}

TEST(DeviceEventCommentSink, AnswersItsFacesOrderAndFlags) {
  CComPtr<DeviceEventCommentSink> sink;
  // None of the answers checked here needs a document, so null will do.
  sink.Attach(new DeviceEventCommentSink(nullptr));
  CComPtr<IOnlineDataSink> online;
  // The smart pointer owns the reference that QueryInterface adds.
  ASSERT_EQ(sink->QueryInterface(IID_IOnlineDataSink, reinterpret_cast<void **>(&online.p)), S_OK);
  LONG order = 0;
  EXPECT_EQ(online->GetSortOrder(&order), S_OK);
  EXPECT_EQ(order, 1001);
  DWORD flags = 0;
  EXPECT_EQ(sink->GetRequestFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0x80000000u);
  EXPECT_EQ(sink->GetOrder(nullptr), E_POINTER);
  EXPECT_EQ(sink->GetRequestFlags(nullptr), E_POINTER);
  // Both start at a value that is neither expected answer, which proves that the call writes the
  // two of them.
  SHORT a = 5, b = 5;
  sink->GetSinkInfo(&a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(sink->Reserved10(), E_NOTIMPL);
  CComPtr<IUnknown> other;
  EXPECT_EQ(sink->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&other.p)),
            E_NOINTERFACE);
}

}  // namespace
