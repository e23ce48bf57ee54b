// The append and sampling actions through the real undo history.
#include <gtest/gtest.h>

#include "data/persistence/datafile.h"
#include "messages/actions/actionsappend.h"
#include "messages/actions/actionsdata.h"
#include "messages/tests/action_fixtures.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/stg_api.h"
#include "platform/testing/com_stubs.h"
#include "platform/testing/kernel_env.h"
#include "storage/blockstream.h"
#include "storage/zelstg.h"
#include "utility/xzel.h"

namespace {

using namespace acttest;

// Runs the append, paste and sampling actions on a FakeDocument and compares the recording by
// value before and after. Fixture joins a recording of three records (10, 8 and 6 ticks, two
// channels) with a TestDevice and a free-space query that answers from g_free, so a test sets the
// device's and the disk's answers before it runs an action. Most actions go through History for
// Execute, Undo and Redo; where an exception or an undo out of turn is tested, Do and Undo are
// called on the action itself.
constexpr HRESULT kRefused = static_cast<HRESULT>(0xA0048210);

// A device that answers the three start-up slots as told and counts the calls.
class TestDevice : public ISamplingDevice {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_ISamplingDevice) {
      *out = static_cast<ISamplingDevice *>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the device is a member of Fixture and is never deleted through a reference,
  // which is also why QueryInterface adds none.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  QV_RESERVED_NOTIMPL(3) QV_RESERVED_NOTIMPL(4) QV_RESERVED_NOTIMPL(5) QV_RESERVED_NOTIMPL(6)
  QV_RESERVED_NOTIMPL(7) QV_RESERVED_NOTIMPL(8) QV_RESERVED_NOTIMPL(9) QV_RESERVED_NOTIMPL(10)
  QV_RESERVED_NOTIMPL(11) QV_RESERVED_NOTIMPL(12) QV_RESERVED_NOTIMPL(13) QV_RESERVED_NOTIMPL(14)
  QV_RESERVED_NOTIMPL(15) QV_RESERVED_NOTIMPL(16) QV_RESERVED_NOTIMPL(17) QV_RESERVED_NOTIMPL(18)
  QV_RESERVED_NOTIMPL(21) QV_RESERVED_NOTIMPL(22)
              STDMETHODIMP MaySample(DWORD, VARIANT_BOOL *may, IZELString **message) override {
    // The verdict, the message and the HRESULT are set apart from one another, so a test can
    // refuse with a text, with a bare failure code or with S_OK. An empty refusal leaves message
    // untouched.
    ++asked;
    *may = allow ? VARIANT_TRUE : VARIANT_FALSE;
    if (!refusal.empty()) ZEL::String(refusal.c_str()).GetInterface(message);
    return mayResult;
  }
  STDMETHODIMP StartSampling(DWORD, double duration, IZELString **) override {
    ++started;
    lastDuration = duration;
    return startResult;
  }
  STDMETHODIMP QueryFlag(DWORD, DWORD which, LONG *value) override {
    EXPECT_EQ(which, 0x80000000u);
    *value = flag;
    return S_OK;
  }
  bool allow = true;
  std::u16string refusal;
  HRESULT mayResult = S_OK;
  HRESULT startResult = S_OK;
  LONG flag = 1;
  int asked = 0, started = 0;
  double lastDuration = 0;
};

// The free bytes the fake query reports, 1073741824 by default. It is a global, since the query is
// installed as a plain function and has no fixture to read from.
ULONGLONG g_free = 1u << 30;
bool FakeFreeSpace(TrevoMemData *, ULONGLONG *freeBytes, ZEL::String *location) {
  *freeBytes = g_free;
  *location = ZEL::String(u"/data");
  return true;
}

struct Fixture {
  Fixture() : doc(MakeRecording({10, 8, 6}, 2)) {
    doc.device = &device;
    Trevo::Sampling::SetFreeSpaceQuery(FakeFreeSpace);
    g_free = 1u << 30;
    before = SamplesOf(doc.data);
  }
  // The query is set for the whole process; null takes the fake out again when the test ends.
  ~Fixture() { Trevo::Sampling::SetFreeSpaceQuery(nullptr); }
  // Records arriving while the device samples.
  void Record(const std::vector<DWORD> &lengths) {
    // Numbering starts at 8, so the first new record holds 8000 and up on channel 0, values the
    // fixture's records 0 to 2 do not have.
    TrevoMemData *source = MakeRecording(lengths, 2, 8);
    CComPtr<IEnumIZELRecord> records;
    source->EnumRecords(&records.p);
    DataLock lock(doc.data);
    LONG n = 0;
    doc.data->InsertRecords(0, doc.data->RecordCount(), records, 0, 0x7FFFFFFF, &n);
    doc.data->RebuildBlockIndex(false);
    source->Release();
  }
  using DataLock = Actions::DataLock;
  TestDevice device;
  FakeDocument doc;
  // Declared after doc and so destroyed before it: the actions it keeps were made with a pointer
  // to the document.
  History history;
  Samples before;
};

TEST(AppendActions, AppendDoUndoRedoAndTheComment) {
  Fixture f;
  f.doc.data->SetHighestComment(3);
  TrevoMemData *source = MakeRecording({4, 5}, 2, 6);
  CComPtr<IEnumIZELRecord> records;
  source->EnumRecords(&records.p);
  CComPtr<Trevo::AppendData> append(new Trevo::AppendData(&f.doc));
  append->SetImport(ZEL::String(u"/in/file.txt"), 2, records);
  // The test gives up the source before the action runs; the enumerator is what the action has to
  // read from.
  source->Release();
  EXPECT_EQ(NameOf(append), u"Append Data File");
  EXPECT_EQ(DescriptionOf(append), u"Import file path: /in/file.txt");
  ASSERT_EQ(f.history.Execute(append), S_OK);
  EXPECT_TRUE(f.history.lastModified);
  Samples s = SamplesOf(f.doc.data);
  // Three old records and two new make five. The new ones stand at 3 and 4, and the first of them
  // was built as record 6, so its first sample is 1000 * 6 + 0 = 6000.
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[3][0][0], 6000.0);
  // Raised after the append as if comments had been added, so the undo has to bring back the 3
  // from before Do and not simply leave the number alone.
  f.doc.data->SetHighestComment(8);
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_EQ(SamplesOf(f.doc.data), f.before);
  EXPECT_EQ(f.doc.data->HighestComment(), 3);
  EXPECT_EQ(f.doc.EventNumbers(), (std::vector<int>{13, 14}));
  ASSERT_EQ(f.history.Redo(), S_OK);
  EXPECT_EQ(SamplesOf(f.doc.data), s);
}

TEST(AppendActions, EmptySourceAndUndoAfterTheDataWasCutBack) {
  Fixture f;
  CComPtr<Trevo::AppendData> empty(new Trevo::AppendData(&f.doc));
  ASSERT_EQ(f.history.Execute(empty), S_OK);
  EXPECT_FALSE(f.history.lastModified);

  TrevoMemData *source = MakeRecording({4}, 2, 6);
  CComPtr<IEnumIZELRecord> records;
  source->EnumRecords(&records.p);
  source->Release();
  CComPtr<Trevo::AppendData> append(new Trevo::AppendData(&f.doc));
  append->SetImport(ZEL::String(u"x"), 1, records);
  CComPtr<IAction> keep(append);
  VARIANT_BOOL changed = VARIANT_FALSE;
  ASSERT_EQ(keep->Do(&changed), S_OK);
  // Cut back to before the insertion index outside the action.
  f.doc.Select(2, 0, 4, 0);
  // The recording has four records now, the appended one at index 3. The selection runs from the
  // start of record 2 to position (4, 0) past the last, so the cut takes the appended record along
  // with record 2, and index 3 lies beyond the end.
  CComPtr<IAction> cut(new CutData(&f.doc));
  ASSERT_EQ(cut->Do(&changed), S_OK);
  f.doc.events.clear();
  const Samples cutBack = SamplesOf(f.doc.data);
  // With nothing left of its own to take out, Undo succeeds, reports no change and sends no event.
  ASSERT_EQ(keep->Undo(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_FALSE);
  EXPECT_EQ(SamplesOf(f.doc.data), cutBack);
  EXPECT_TRUE(f.doc.events.empty());
}

// SamplesOf gives an empty vector for a missing channel and for a record of no ticks alike, so the
// lengths are compared besides.
std::vector<LONG> LengthsOf(TrevoMemData *data) {
  std::vector<LONG> lengths;
  for (DWORD r = 0; r < data->RecordCount(); ++r) {
    LONG length = -1;
    data->GetRecordLength(0, r, &length);
    lengths.push_back(length);
  }
  return lengths;
}

// Empty records are records too: an undo takes out exactly the records the action put in,
// by record and not by position (an empty record has no ticks to be found by).
TEST(AppendActions, UndoTakesOutExactlyTheRecordsPutInEmptyOnesToo) {
  struct Case {
    const char *what;
    std::vector<DWORD> source;
    bool paste;
  };
  const Case cases[] = {
      {"append: empty record, then a long one", {0, 300}, false},
      {"append: long record, then an empty one", {300, 0}, false},
      {"append: two empty records", {0, 0}, false},
      {"paste at end: empty record, then a long one", {0, 300}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    const std::vector<LONG> lengths = LengthsOf(f.doc.data);
    TrevoMemData *source = MakeRecording(c.source, 2, 6);
    CComPtr<IAction> action;
    if (c.paste) {
      // The source as the clipboard gives it: saved into a storage.
      CComPtr<ILockBytes> bytes;
      CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
      CComPtr<IStorage> storage;
      StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                   &storage.p);
      ASSERT_EQ(source->Save(0, storage, 0, ZELData::kWholeDataEnd), S_OK);
      action = new PasteData(&f.doc, storage, 0xFFFFFFFF);
    } else {
      CComPtr<IEnumIZELRecord> records;
      source->EnumRecords(&records.p);
      auto *append = new Trevo::AppendData(&f.doc);
      append->SetImport(ZEL::String(u"x"), DWORD(c.source.size()), records);
      action = append;
    }
    source->Release();
    ASSERT_EQ(f.history.Execute(action), S_OK);
    std::vector<LONG> grown = lengths;
    for (DWORD length : c.source) grown.push_back(LONG(length));
    const std::vector<LONG> appended = LengthsOf(f.doc.data);
    // A paste goes through the file format, which may leave empty records out.
    if (!c.paste) {
      ASSERT_EQ(appended, grown);
    }
    // At least one record must have gone in, also by the paste, or the undo checks below would
    // show nothing.
    ASSERT_GT(appended.size(), lengths.size());
    const Samples s = SamplesOf(f.doc.data);
    ASSERT_EQ(f.history.Undo(), S_OK);
    EXPECT_EQ(LengthsOf(f.doc.data), lengths);
    EXPECT_EQ(SamplesOf(f.doc.data), f.before);
    ASSERT_EQ(f.history.Redo(), S_OK);
    EXPECT_EQ(LengthsOf(f.doc.data), appended);
    EXPECT_EQ(SamplesOf(f.doc.data), s);
    // A second undo, since the redo has put records in anew and these too must be found and taken
    // out.
    ASSERT_EQ(f.history.Undo(), S_OK);
    EXPECT_EQ(LengthsOf(f.doc.data), lengths);
  }
}

// A recording saved to a file on disk and appended through the block stream the program opens
// on it.
TEST(AppendActions, AppendingASavedRecordingFile) {
  qv::testing::ScopedTempDir dir;
  const ZEL::String path(dir.WFile("more.zeltvo").c_str());
  {
    constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    // The storage excludes other openers, so this block ends and closes it before the stream opens
    // the same path.
    CComPtr<IStorage> storage;
    ASSERT_EQ(ZELStgCreateStorage(path, STGM_CREATE | kRW, 0, &storage.p), S_OK);
    TrevoMemData *saved = MakeRecording({5, 4}, 2, 7);
    ASSERT_EQ(saved->Save(0, storage, 0, ZELData::kWholeDataEnd), S_OK);
    saved->Release();
    ASSERT_EQ(storage->Commit(0), S_OK);
  }
  Fixture f;
  HBlkIStream blocks((new ZELBlkIStream(path, "Blocks_0", 0))->MakeUnique());
  CComPtr<Trevo::AppendDataFile> append(new Trevo::AppendDataFile(&f.doc, blocks.Get()));
  EXPECT_EQ(append->RecordCount(), 2u);
  EXPECT_EQ(NameOf(append), u"Append Data File");
  EXPECT_EQ(DescriptionOf(append), u"File path: " + dir.WFile("more.zeltvo"));
  ASSERT_EQ(f.history.Execute(append), S_OK);
  EXPECT_TRUE(f.history.lastModified);
  const Samples s = SamplesOf(f.doc.data);
  ASSERT_EQ(s.size(), 5u);
  // The old records keep their places. The new ones were built as records 7 and 8, so the last
  // record's channel 1 starts at 1000 * 8 + 100 * 1 = 8100 and has four ticks.
  for (size_t r = 0; r < 3; ++r) EXPECT_EQ(s[r], f.before[r]);
  EXPECT_EQ(s[3][0], (std::vector<double>{7000, 7001, 7002, 7003, 7004}));
  EXPECT_EQ(s[4][1], (std::vector<double>{8100, 8101, 8102, 8103}));
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_EQ(SamplesOf(f.doc.data), f.before);
  ASSERT_EQ(f.history.Redo(), S_OK);
  EXPECT_EQ(SamplesOf(f.doc.data), s);

  // A file that is not a recording appends nothing and changes nothing.
  { std::FILE *junk = std::fopen(dir.File("junk.zeltvo").c_str(), "wb");
    ASSERT_NE(junk, nullptr);
    std::fputs("not a compound file", junk);
    std::fclose(junk); }
  HBlkIStream bad((new ZELBlkIStream(ZEL::String(dir.WFile("junk.zeltvo").c_str()), "Blocks_0",
                                     0))->MakeUnique());
  CComPtr<IAction> nothing(new Trevo::AppendDataFile(&f.doc, bad.Get()));
  ASSERT_EQ(f.history.Execute(nothing), S_OK);
  EXPECT_FALSE(f.history.lastModified);
  // The redo above still stands, so unchanged means the five records of s and not the fixture's
  // three.
  EXPECT_EQ(SamplesOf(f.doc.data), s);
}

TEST(SamplingAction, FirstDoStartsTheDeviceUndoAndRedoMoveTheRecords) {
  Fixture f;
  f.doc.data->SetHighestComment(2);
  CComPtr<IAction> sampling(new Trevo::Sampling(&f.doc, 12.5));
  EXPECT_EQ(NameOf(sampling), u"Sampling");
  EXPECT_EQ(DescriptionOf(sampling), u"Sampling started");
  ASSERT_EQ(f.history.Execute(sampling), S_OK);
  // The device has only been started and no record has come in yet, so Do reports no change.
  EXPECT_FALSE(f.history.lastModified);
  EXPECT_EQ(f.device.started, 1);
  EXPECT_EQ(f.device.lastDuration, 12.5);
  f.Record({7, 3});
  f.doc.data->SetHighestComment(6);
  const Samples recorded = SamplesOf(f.doc.data);
  ASSERT_EQ(f.history.Undo(), S_OK);
  EXPECT_EQ(SamplesOf(f.doc.data), f.before);
  EXPECT_EQ(f.doc.data->HighestComment(), 2);
  ASSERT_EQ(f.history.Redo(), S_OK);
  EXPECT_EQ(SamplesOf(f.doc.data), recorded);
  // Still 1: the redo puts the recorded data back and does not sample again.
  EXPECT_EQ(f.device.started, 1);
}

TEST(SamplingAction, Refusals) {
  struct Case {
    const char *what;
    ULONGLONG free;
    bool allow;
    const char16_t *refusal;
    HRESULT mayResult, startResult;
    HRESULT code;
    const char16_t *text;  // found in the message
    int asked;
  };
  // The first case is one byte short of 250 * 1024 = 256000, the 250 KB its message names, and
  // never gets to the device (asked is 0). With an empty message the device's own failure code is
  // passed on, and a success code turns into E_FAIL.
  const Case cases[] = {
      {"disk full: before the device is asked", 255999, true, u"", S_OK, S_OK, E_FAIL,
       u"will not start sampling because the disk is full.\n\nFree up at least 250 KB of "
       u"space on drive /data",
       0},
      {"refused with a message", 1u << 30, false, u"No device", S_OK, S_OK, kRefused, u"No device",
       1},
      {"refused quietly with a failure code", 1u << 30, false, u"", E_ACCESSDENIED, S_OK,
       E_ACCESSDENIED, u"Cannot start sampling", 1},
      {"refused quietly with a success code", 1u << 30, false, u"", S_OK, S_OK, E_FAIL,
       u"Cannot start sampling", 1},
      {"start fails", 1u << 30, true, u"", S_OK, E_OUTOFMEMORY, E_OUTOFMEMORY,
       u"Cannot start sampling", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    g_free = c.free;
    f.device.allow = c.allow;
    f.device.refusal = c.refusal;
    f.device.mayResult = c.mayResult;
    f.device.startResult = c.startResult;
    CComPtr<IAction> sampling(new Trevo::Sampling(&f.doc, 1));
    VARIANT_BOOL changed = VARIANT_FALSE;
    // Do is called directly because the exception carries the code and the text; Execute gives
    // back just an HRESULT, as the end of this test shows.
    try {
      sampling->Do(&changed);
      ADD_FAILURE() << "no exception";
    } catch (const XZEL &e) {
      EXPECT_EQ(e.GetCode(), c.code);
      const std::u16string text(e.GetDescription().c_str());
      EXPECT_NE(text.find(c.text), std::u16string::npos) << std::string(text.begin(), text.end());
    }
    EXPECT_EQ(f.device.asked, c.asked);
    // E_OUTOFMEMORY stands for one case alone, the one where StartSampling itself fails; in the
    // others the action stops before starting the device.
    EXPECT_EQ(f.device.started, c.code == E_OUTOFMEMORY ? 1 : 0);
    ASSERT_EQ(f.doc.events.size(), 1u);
    EXPECT_EQ(f.doc.events[0].id, Actions::SamplingFailedEvent());
    EXPECT_EQ(SamplesOf(f.doc.data), f.before);
  }
  // Through the history the action is not kept.
  Fixture f;
  f.device.allow = false;
  CComPtr<IAction> sampling(new Trevo::Sampling(&f.doc, 1));
  EXPECT_EQ(f.history.Execute(sampling), E_FAIL);
  EXPECT_EQ(f.history.UndoCount(), 0);
}

TEST(SamplingAction, WithoutDeviceFailsQuietly) {
  Fixture f;
  f.doc.device = nullptr;
  CComPtr<IAction> sampling(new Trevo::Sampling(&f.doc, 1));
  EXPECT_EQ(f.history.Execute(sampling), static_cast<HRESULT>(0xA004820F));
}

}  // namespace
