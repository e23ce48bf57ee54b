// The data-editing actions on a small recording through the real undo history.
#include <gtest/gtest.h>

#include "data/blocks/blockstreamer.h"
#include "data/persistence/datafile.h"
#include "framework/vekcore.h"
#include "messages/actions/actionsdata.h"
#include "messages/tests/action_fixtures.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/stg_api.h"
#include "platform/testing/kernel_env.h"
#include "storage/zelstg.h"

namespace {

using namespace acttest;

// The failure code these tests expect when an action cannot run; such an action does not enter the
// undo history.
constexpr HRESULT kQuiet = static_cast<HRESULT>(0xA004820F);

// GoogleTest runs SetUp once before the first test, so the framework is loaded before an action
// asks for its type id.
class ActionsEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  }
};
// The initializer registers the environment before main runs. GoogleTest takes ownership of the
// object, so nothing here deletes it.
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new ActionsEnv);

// The id space fills the upper 16 bits and leaves the lower 16 for the action's own number, as in
// ActionSpace() + 4 for Cut.
DWORD ActionSpace() { return DWORD(VEK::IdSpaceOf(Actions::GUID_ActionTypeSpace)) << 16; }

LONG TypeOf(IAction *a) {
  LONG id = 0;
  a->GetTypeId(&id);
  return id;
}
LONG FlagsOf(IAction *a) {
  LONG f = 0;
  a->GetFlags(&f);
  return f;
}

// Takes over the caller's reference to the data and releases it after saving, so a fresh recording
// can be passed in directly. The save is checked with EXPECT because ASSERT cannot be used in a
// function that returns a value.
CComPtr<IStorage> StorageWith(TrevoMemData *data) {
  CComPtr<ILockBytes> bytes;
  // A null handle makes the call allocate the memory itself, and TRUE frees it with the last
  // reference to the lock bytes. The storage holds such a reference, so it stays usable after this
  // function returns.
  CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
  CComPtr<IStorage> storage;
  StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                               &storage.p);
  EXPECT_EQ(data->Save(0, storage, 0, ZELData::kWholeDataEnd), S_OK);
  data->Release();
  return storage;
}

// The samples are captured before a test touches the document, indexed by record and then channel,
// as the reference for every undo.
struct Fixture {
  Fixture() : doc(MakeRecording({10, 8, 6}, 2)) { before = SamplesOf(doc.data); }
  FakeDocument doc;
  History history;
  Samples before;
};

TEST(DataActions, ClearCutDoUndoRedo) {
  // Cut and Clear of the same range leave the same data; only name and type id differ.
  struct Case {
    bool cut;
    const char16_t *name;
    DWORD n;
  };
  for (const Case &c : {Case{false, u"Clear Selection", 0}, Case{true, u"Cut", 4}}) {
    SCOPED_TRACE(c.n);
    Fixture f;
    f.doc.Select(0, 4, 1, 3);
    // The two branches are pointers to different classes, so one needs the cast to give the
    // conditional a common type.
    CComPtr<IAction> a(c.cut ? static_cast<IAction *>(new CutData(&f.doc))
                             : new ClearDataSelection(&f.doc, 0, 0));
    EXPECT_EQ(NameOf(a), c.name);
    EXPECT_EQ(DWORD(TypeOf(a)), ActionSpace() + c.n);
    EXPECT_EQ(FlagsOf(a), 0);
    ASSERT_EQ(f.history.Execute(a), S_OK);
    EXPECT_TRUE(f.history.lastModified);
    // What is left: record 0 ticks 0..3 joined with record 1 from tick 3, then record 2.
    Samples s = SamplesOf(f.doc.data);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0][0], (std::vector<double>{0, 1, 2, 3}));
    // Sample values encode their origin as record * 1000 + channel * 100 + tick, so 1103 is record
    // 1, channel 1, tick 3. The end of the selection is exclusive: tick 3 survives and five of the
    // eight ticks remain.
    EXPECT_EQ(s[1][1], (std::vector<double>{1103, 1104, 1105, 1106, 1107}));
    EXPECT_EQ(s[2], f.before[2]);
    EXPECT_EQ(f.doc.EventNumbers(), (std::vector<int>{1, 13, 14}));
    EXPECT_EQ(FakeDocument::RangeOf(f.doc.events[1]),
              std::make_pair(Actions::Position(0, 4), Actions::Position(1, 3)));
    // Zero means that each opening of the selection bracket was matched by a close.
    EXPECT_EQ(f.doc.selection->open, 0);
    EXPECT_EQ(DescriptionOf(a).substr(0, 14), u"Start:\tBlock 1");

    // Emptied so that the list checked after the undo holds the undo's events alone.
    f.doc.events.clear();
    ASSERT_EQ(f.history.Undo(), S_OK);
    EXPECT_EQ(SamplesOf(f.doc.data), f.before);
    EXPECT_EQ(f.doc.EventNumbers(), (std::vector<int>{1, 15, 16}));
    ASSERT_EQ(f.history.Redo(), S_OK);
    EXPECT_EQ(SamplesOf(f.doc.data), s);
    ASSERT_EQ(f.history.Undo(), S_OK);
    EXPECT_EQ(SamplesOf(f.doc.data), f.before);
    EXPECT_EQ(f.doc.selection->open, 0);
  }
}

TEST(DataActions, FailedClearClosesTheSelectionBracket) {
  Fixture f;
  // Makes the document withhold its data, so the action fails after a valid selection has been
  // set.
  f.doc.withData = false;
  f.doc.Select(0, 1, 0, 5);
  CComPtr<IAction> a(new ClearDataSelection(&f.doc, 0, 0));
  EXPECT_EQ(f.history.Execute(a), kQuiet);
  EXPECT_EQ(f.doc.selection->open, 0);
  EXPECT_EQ(f.history.UndoCount(), 0);
}

TEST(DataActions, ClearChannelTakesAndRestoresOneChannel) {
  Fixture f;
  f.doc.selection->MarkChannelSelected(1, VARIANT_TRUE);
  CComPtr<IAction> a(new ClearChannel(&f.doc));
  EXPECT_EQ(DWORD(TypeOf(a)), ActionSpace() + 5);
  EXPECT_EQ(NameOf(a), u"Clear Channel");
  ASSERT_EQ(f.history.Execute(a), S_OK);
  Samples s = SamplesOf(f.doc.data);
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(s[r][0], f.before[r][0]);
    EXPECT_TRUE(s[r][1].empty()) << r;
  }
  // Here event 19 comes ahead of event 1, unlike clearing a range, where event 1 leads.
  EXPECT_EQ(f.doc.EventNumbers(), (std::vector<int>{19, 1, 20}));
  EXPECT_EQ(DescriptionOf(a).substr(0, 9), u"Channel 2");
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_EQ(SamplesOf(f.doc.data), f.before);
  ASSERT_EQ(f.history.Redo(), S_OK);
  EXPECT_EQ(SamplesOf(f.doc.data), s);
}

TEST(DataActions, ClearChannelWithoutSelectedChannelTakesNothing) {
  Fixture f;
  CComPtr<IAction> a(new ClearChannel(&f.doc));
  // With no channel marked the action fails before it sends an event, and the data stays as it
  // was.
  EXPECT_EQ(f.history.Execute(a), kQuiet);
  EXPECT_EQ(SamplesOf(f.doc.data), f.before);
  EXPECT_TRUE(f.doc.events.empty());
  EXPECT_EQ(f.history.UndoCount(), 0);
}

TEST(DataActions, PasteAtEndIntoEmptyDocument) {
  FakeDocument doc(MakeRecording({}, 2));
  History history;
  CComPtr<IStorage> source = StorageWith(MakeRecording({5, 4}, 2, 7));
  // The position 0xFFFFFFFF selects pasting at the end and changes the action's name; the later
  // tests pass 0 to paste over the selection.
  CComPtr<PasteData> paste(new PasteData(&doc, source, 0xFFFFFFFF));
  IAction *a = paste;
  EXPECT_EQ(NameOf(a), u"Paste At End");
  EXPECT_EQ(DWORD(TypeOf(a)), ActionSpace() + 3);
  EXPECT_EQ(FlagsOf(a), 0x300);
  ASSERT_EQ(history.Execute(a), S_OK);
  EXPECT_TRUE(history.lastModified);
  Samples s = SamplesOf(doc.data);
  ASSERT_EQ(s.size(), 2u);
  // The source recording was made with 7 as its first record number, so record 0, channel 1, tick
  // 0 holds 7 * 1000 + 100. This tells pasted samples from the document's own.
  EXPECT_EQ(s[0][1][0], 7100.0);
  EXPECT_EQ(DescriptionOf(a), u"2 Block(s) pasted at end");
  // At the end: no range events, only the insertion's.
  EXPECT_EQ(doc.EventNumbers(), (std::vector<int>{1, 17}));
  ASSERT_EQ(history.Undo(), S_OK);
  EXPECT_TRUE(SamplesOf(doc.data).empty());
  ASSERT_EQ(history.Redo(), S_OK);
  EXPECT_EQ(SamplesOf(doc.data), s);
}

TEST(DataActions, PasteOverSelectionAndUndoRemovesExactlyThePasted) {
  Fixture f;
  f.doc.data->SetHighestComment(4);
  // From the start of record 1 to the start of record 2 is exactly record 1, so its 8 ticks give
  // way to the 3 pasted ones and both neighbours stay whole.
  f.doc.Select(1, 0, 2, 0);
  CComPtr<IStorage> source = StorageWith(MakeRecording({3}, 2, 5));
  CComPtr<IAction> a(new PasteData(&f.doc, source, 0));
  EXPECT_EQ(NameOf(a), u"Paste");
  ASSERT_EQ(f.history.Execute(a), S_OK);
  Samples s = SamplesOf(f.doc.data);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], f.before[0]);
  EXPECT_EQ(s[1][0], (std::vector<double>{5000, 5001, 5002}));
  EXPECT_EQ(s[2], f.before[2]);
  EXPECT_EQ(f.doc.EventNumbers(), (std::vector<int>{1, 13, 14, 17, 18}));
  // Raised after the paste so that the undo has something to reset: the counter has to return to
  // the 4 it had before the action, not stay at 9.
  f.doc.data->SetHighestComment(9);
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_EQ(SamplesOf(f.doc.data), f.before);
  EXPECT_EQ(f.doc.data->HighestComment(), 4);
  ASSERT_EQ(f.history.Redo(), S_OK);
  EXPECT_EQ(SamplesOf(f.doc.data), s);
}

TEST(DataActions, PasteOfNothingChangesNothing) {
  Fixture f;
  // Start and end are the same, so the selection is empty and there is nothing to remove; the
  // empty source adds nothing either.
  f.doc.Select(0, 2, 0, 2);
  CComPtr<IStorage> source = StorageWith(MakeRecording({}, 2));
  CComPtr<IAction> a(new PasteData(&f.doc, source, 0));
  // An empty paste still succeeds and enters the history, though it leaves the change flag clear,
  // so the undo below has a step to run.
  ASSERT_EQ(f.history.Execute(a), S_OK);
  EXPECT_FALSE(f.history.lastModified);
  EXPECT_EQ(SamplesOf(f.doc.data), f.before);
  EXPECT_EQ(DescriptionOf(a).substr(0, 21), u"0 Block(s) pasted at ");
  // Undo takes out nothing of the document's own records.
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_EQ(SamplesOf(f.doc.data), f.before);
  EXPECT_EQ(f.doc.selection->open, 0);
}

// A data action ends with the disk buffer's checkpoint: "FullMap" holds the changed data and
// "IncMap" is cut back to its header, on the change and on its undo alike.
TEST(DataActions, AChangeAndItsUndoCheckpointTheDiskBuffer) {
  // Declared first and so destroyed last, after the fixture and the storage whose file lies in
  // this directory.
  qv::testing::ScopedTempDir dir;
  CComPtr<IStorage> buffer;
  ASSERT_EQ(ZELStgCreateStorage(ZEL::String::FromUtf8(dir.File("buffer.zeltvo")),
                                STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &buffer.p),
            S_OK);
  Fixture f;
  TrevoMemData *data = f.doc.data;
  ASSERT_EQ(data->SetDiskBuffer(0, buffer), S_OK);
  // Reads a whole stream of the buffer, waiting for the streamer first so that pending writes are
  // included. A stream that cannot be opened gives an empty string. The exclusive handle is
  // released on return, leaving the stream free to be opened again.
  const auto stream = [&](const char16_t *name) {
    if (data->Streamer()) data->Streamer()->WaitUntilIdle();
    CComPtr<IStream> s;
    std::string all;
    if (FAILED(buffer->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s.p)))
      return all;
    char chunk[4096];
    // A read at the end of a stream may still return a success code, so the loop also stops when
    // no bytes arrive.
    ULONG got = 0;
    while (SUCCEEDED(s->Read(chunk, sizeof chunk, &got)) && got > 0) all.append(chunk, got);
    return all;
  };
  // The length is given explicitly because the bytes contain zeros, at which a plain literal would
  // be cut short.
  const std::string header("\xAA\xAA\x15\x55\x02\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0", 20);

  // A change made outside the history runs no checkpoint, so "IncMap" grows past its header and
  // the cut by the action below becomes visible.
  data->AssignChannelName(0, ZEL::String(u"Flow"), nullptr);
  ASSERT_GT(stream(u"IncMap").size(), header.size());
  f.doc.Select(0, 4, 1, 3);
  CComPtr<IAction> a(new ClearDataSelection(&f.doc, 0, 0));
  ASSERT_EQ(f.history.Execute(a), S_OK);
  EXPECT_EQ(stream(u"IncMap"), header);
  const std::string afterClear = stream(u"FullMap");
  EXPECT_GT(afterClear.size(), header.size());

  // The clear left "IncMap" at its bare header, so it has to grow again before the undo can be
  // seen to cut it back.
  data->AssignChannelName(1, ZEL::String(u"Pressure"), nullptr);
  ASSERT_GT(stream(u"IncMap").size(), header.size());
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_EQ(stream(u"IncMap"), header);
  EXPECT_NE(stream(u"FullMap"), afterClear) << "the undone data is mapped again";
  // Detaches the buffer while the data and the storage both still exist.
  data->SetDiskBuffer(0, nullptr);
}

}  // namespace
