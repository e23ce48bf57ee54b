// The recording data object: its faces, addressing, the block-index rebuild and the order of
// its notifications.
#include "data/recording/trevomemdata.h"

#include "data/testing/calc_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ZELData;

// A record whose blocks have the lengths.
CComPtr<Record> RecordOfBlocks(IUnknown *owner, const std::vector<DWORD> &lengths) {
  // The tick interval is 1/1000, and the record's length grows with each block added, so {10, 5}
  // gives a record of 15 ticks.
  CComPtr<Record> record = new Record(owner);
  record->tickInterval = Rational(1, 1000);
  for (DWORD length : lengths) {
    auto *block = new AllChan(0);
    block->length = length;
    // Flags start at zero, so bits seen after a rebuild were set by the rebuild.
    block->flags = 0;
    record->TakeBlock(block);
    // The record holds its own reference after TakeBlock, so the one from new is given up here.
    block->Release();
    record->length += LONG(length);
  }
  return record;
}

// Watchers that write their name and call into one shared log.
struct Log {
  std::vector<std::string> lines;
};

// Logs state codes as unsigned decimals. The DWORD cast matters: a code such as 0x80070001 is
// negative as an HRESULT and would not match the expected text without it.
class FakeObserver final : public qv::HeapObject<IOnlineDataSink> {
 public:
  explicit FakeObserver(Log &log) : m_log(log) {}
  // Refusing every interface means that the fake can be reached only through the pointer it was
  // registered with.
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHODIMP OnStateChange(HRESULT code, LONG_PTR) override {
    m_log.lines.push_back("observer " + std::to_string(DWORD(code)));
    return S_OK;
  }
  STDMETHODIMP GetSortOrder(LONG *order) override {
    *order = 0;
    return S_OK;
  }

 private:
  Log &m_log;
};

// Logs the change flags and the end record, the values that the clearing test compares. A change
// of records is logged under a separate text, so the two calls can't be confused.
class FakeCalculation final : public calctest::OffLineDataBase<> {
 public:
  explicit FakeCalculation(Log &log) : m_log(log) {}
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHODIMP OnDataChanged(DWORD flags, ULONGLONG, ULONGLONG, DWORD, DWORD end) override {
    m_log.lines.push_back("calculation " + std::to_string(flags) + " " + std::to_string(end));
    return S_OK;
  }
  STDMETHODIMP OnRecordsChanged(IUnknown *, DWORD, DWORD) override {
    m_log.lines.push_back("calculation records");
    return S_OK;
  }

 private:
  Log &m_log;
};

// Child data answer an id; aspects do not.
template <class I>
class WatcherBase : public qv::HeapObject<I> {};
// GetId is pure in the child data interface and must be supplied for that case alone. Putting it
// in a specialised base lets one FakeWatcher body serve both interfaces.
template <>
class WatcherBase<ITrevoDataChildData> : public qv::HeapObject<ITrevoDataChildData> {
 public:
  STDMETHODIMP GetId(LONG *id) override {
    *id = 0;
    return S_OK;
  }
};

// One watcher for both kinds; the name given at construction tells their lines apart in the shared
// log. The log is held by reference and must outlive the watcher.
template <class I>
class FakeWatcher final : public WatcherBase<I> {
 public:
  FakeWatcher(Log &log, std::string name) : m_log(log), m_name(std::move(name)) {}
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHODIMP OnDataChanged(ULONGLONG, ULONGLONG, DWORD, DWORD end) override {
    m_log.lines.push_back(m_name + " " + std::to_string(end));
    return S_OK;
  }
  STDMETHODIMP OnRecordsChanged(IUnknown *sender, DWORD, DWORD) override {
    // The text shows whether a sender was passed, so "child records" also proves that the sender
    // was null.
    m_log.lines.push_back(m_name + (sender ? " sender" : " records"));
    return S_OK;
  }
  STDMETHODIMP OnChannelRecalculated(IUnknown *, DWORD flags, ULONGLONG channelId, DWORD,
                                     ULONGLONG, ULONGLONG, DWORD, DWORD) override {
    m_log.lines.push_back(m_name + " recalculated " + std::to_string(flags) + " " +
                          std::to_string(channelId));
    return S_OK;
  }

 private:
  Log &m_log;
  std::string m_name;
};

// Owns the reference that new gives and drops it at the end of the test, also when an ASSERT
// returns early.
struct DataHolder {
  DataHolder() : data(new TrevoMemData()) {}
  ~DataHolder() { data->Release(); }
  // The object has several bases that derive from IUnknown, so the conversion must name one of
  // them.
  IUnknown *Unknown() const { return static_cast<ITrevoData2 *>(data); }
  TrevoMemData *data;
};

TEST(TrevoMemData, FacesInTheirOrderAndNoOthers) {
  DataHolder h;
  // The order counts: seen[i] is the face for faces[i], and the check of seen[9] below relies on
  // ITrevoSetCalcData being at index 9.
  const IID faces[] = {IID_IUnknown,
                       IID_ITrevoData2,
                       IID_IRecordData,
                       IID_ICommentContainer,
                       IID_IRecordDataServices,
                       IID_ISetVirtualChans,
                       IID_IZELCalcVariablesAccess,
                       IID_IZELChannelInfo,
                       IID_ITrevoDataSink,
                       IID_ITrevoSetCalcData,
                       IID_ITrevoDataObservers,
                       IID_IEventCommentContainer,
                       IID_ISetTrevoData,
                       IID_IVimbeTriggerSettingsSink,
                       IID_IZELData,
                       IID_IZELDataSink};
  std::vector<void *> seen;
  for (const IID &iid : faces) {
    void *face = nullptr;
    ASSERT_EQ(h.Unknown()->QueryInterface(iid, &face), S_OK);
    // The search skips seen[0], because IUnknown and ITrevoData2 are expected to be the same
    // pointer. Every later face must differ from those found before it.
    if (!seen.empty())
      EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), face), 0) << "two faces share a table";
    seen.push_back(face);
    // Each COM interface begins with the IUnknown methods, so any face can be released through
    // this cast.
    static_cast<IUnknown *>(face)->Release();
  }
  // IUnknown is the primary table; ITrevoDataServices shares the table of ITrevoSetCalcData.
  EXPECT_EQ(seen[0], seen[1]);
  void *services = nullptr;
  ASSERT_EQ(h.Unknown()->QueryInterface(IID_ITrevoDataServices, &services), S_OK);
  EXPECT_EQ(services, seen[9]);
  static_cast<IUnknown *>(services)->Release();

  for (const IID &iid : {IID_ITrevoData, IID_IOnlineDataSinkBase, IID_IOnlineDataSink}) {
    void *face = reinterpret_cast<void *>(1);
    EXPECT_EQ(h.Unknown()->QueryInterface(iid, &face), E_NOINTERFACE);
    EXPECT_EQ(face, nullptr);
  }
  // A count of 2 here means that only the holder's reference was left: each successful query above
  // was balanced, and the refused ones added none.
  EXPECT_EQ(h.Unknown()->AddRef(), 2u);
  EXPECT_EQ(h.Unknown()->Release(), 1u);
}

TEST(TrevoMemData, RebuildOverRecordsOfTwoOneAndThreeBlocks) {
  DataHolder h;
  Log log;
  CComPtr<FakeObserver> observer;
  observer.Attach(new FakeObserver(log));
  h.data->AddObserver(observer);
  for (const auto &lengths : std::vector<std::vector<DWORD>>{{10, 5}, {7}, {3, 3, 2}}) {
    CComPtr<Record> record = RecordOfBlocks(h.Unknown(), lengths);
    record->length = 999;  // each record ends where its last block does
    h.data->AppendRecord(record);
  }
  ASSERT_TRUE(h.data->RebuildBlockIndex(false));
  EXPECT_EQ(h.data->RecordAt(0)->length, 15);
  EXPECT_EQ(h.data->RecordAt(1)->length, 7);
  EXPECT_EQ(h.data->RecordAt(2)->length, 8);

  ASSERT_EQ(h.data->BlockCount(), 6u);
  // One entry per block, for records of 2, 1 and 3 blocks. The start in the data is a running sum
  // of lengths: 10, then 10 + 5 = 15, 15 + 7 = 22, 22 + 3 = 25 and 25 + 3 = 28. The start in the
  // record begins again at 0 with each record, so the last block has 3 + 3 = 6.
  const LONG records[] = {0, 0, 1, 2, 2, 2};
  const LONG inRecord[] = {0, 1, 0, 0, 1, 2};
  // The top bit marks the first block of each record. The next bit is set as well on the first
  // blocks of records 1 and 2, but not on block 0, which has no block before it.
  const DWORD flags[] = {0x80000000, 0, 0xC0000000, 0xC0000000, 0, 0};
  const ULONGLONG inData[] = {0, 10, 15, 22, 25, 28};
  const LONGLONG startInRecord[] = {0, 10, 0, 0, 3, 6};
  for (DWORD i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    AllChan *b = h.data->BlockAt(i);
    EXPECT_EQ(b->recordIndex, records[i]);
    EXPECT_EQ(b->blockInRecord, inRecord[i]);
    EXPECT_EQ(b->flags, flags[i]);
    EXPECT_EQ(b->startTickInData, inData[i]);
    EXPECT_EQ(b->startTickInRecord, startInRecord[i]);
    EXPECT_EQ(b->blockIndex, LONG(i));
    EXPECT_EQ(h.data->RecordOfBlock(i), DWORD(records[i]));
  }
  // The last block starts at 28 and has 2 ticks.
  EXPECT_EQ(h.data->TotalTicks(), 30u);
  // Record starts come from the blocks.
  EXPECT_EQ(h.data->RecordAt(1)->firstBlock, 2);
  EXPECT_EQ(h.data->RecordAt(2)->startTick, 22u);
  // The whole log is compared, so this also shows that adding the observer and appending records
  // told it nothing: one rebuild, one state code.
  EXPECT_EQ(log.lines, std::vector<std::string>{"observer " + std::to_string(0x80070001u)});

  // A second rebuild gives the same index.
  ASSERT_TRUE(h.data->RebuildBlockIndex(false));
  // The index is replaced, not extended; otherwise there would be 12 blocks.
  EXPECT_EQ(h.data->BlockCount(), 6u);
  EXPECT_EQ(h.data->BlockAt(5)->startTickInData, 28u);
}

TEST(TrevoMemData, EmptyRebuildAndAddressing) {
  DataHolder h;
  // A rebuild with no records succeeds and leaves the totals at zero.
  EXPECT_TRUE(h.data->RebuildBlockIndex(false));
  EXPECT_EQ(h.data->BlockCount(), 0u);
  EXPECT_EQ(h.data->TotalTicks(), 0u);
  EXPECT_EQ(h.data->ChannelCount(), 0);

  // With one finished record, index 1 equals the record count, which is the index that stands for
  // the open record. Index 2 is beyond even that.
  h.data->AppendRecord(RecordOfBlocks(h.Unknown(), {4}));
  h.data->RebuildBlockIndex(false);
  Record *defaultRecord = &h.data->DefaultRecord();
  EXPECT_EQ(h.data->RecordAt(kDefaultRecord), defaultRecord);
  EXPECT_EQ(h.data->RecordAt(1), nullptr);  // no open record
  EXPECT_EQ(h.data->RecordAt(2), nullptr);
  CComPtr<Record> open = new Record(h.Unknown());
  h.data->SetOpenRecord(open);
  EXPECT_EQ(h.data->RecordAt(1), open.p);
  // The default record has a block number of its own. Other numbers past the end, whether 1 or
  // 0xFFFFFFFF, give the record count, here 1, which is the open record's index.
  EXPECT_EQ(h.data->RecordOfBlock(kDefaultRecordBlock), kDefaultRecord);
  EXPECT_EQ(h.data->RecordOfBlock(0xFFFFFFFF), 1u);
  EXPECT_EQ(h.data->RecordOfBlock(1), 1u);
}

TEST(TrevoMemData, NotificationOrderAndClearAllData) {
  DataHolder h;
  Log log;
  CComPtr<FakeWatcher<ITrevoDataChildData>> child;
  child.Attach(new FakeWatcher<ITrevoDataChildData>(log, "child"));
  CComPtr<FakeWatcher<IZELAspectData>> aspect;
  aspect.Attach(new FakeWatcher<IZELAspectData>(log, "aspect"));
  CComPtr<FakeCalculation> calculation;
  calculation.Attach(new FakeCalculation(log));
  CComPtr<FakeObserver> observer;
  observer.Attach(new FakeObserver(log));
  // Added in another order than they are told.
  h.data->AddObserver(observer);
  h.data->SetCalculation(false, 1, calculation);
  h.data->AddAspect(aspect);
  h.data->AddChildData(child);

  // The observer is registered too but has no line here: a change of records goes to child data,
  // aspects and calculations.
  h.data->NotifyRecordsChanged(0, 2);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"child records", "aspect records", "calculation records"}));
  log.lines.clear();

  h.data->AppendRecord(RecordOfBlocks(h.Unknown(), {4, 4}));
  h.data->AppendRecord(RecordOfBlocks(h.Unknown(), {2}));
  h.data->RebuildBlockIndex(false);
  CComPtr<Record> open = new Record(h.Unknown());
  h.data->SetOpenRecord(open);
  // Drops the line that the rebuild above logged, so the comparison sees just the clearing.
  log.lines.clear();
  h.data->ClearAllData();
  // The end value 2 is the record count from before the clearing, so watchers learn how much went
  // away. The observer comes last and gets two codes, the second being the one that a rebuild
  // sends.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"child 2", "aspect 2",
                                                 "calculation " + std::to_string(0x40000000) + " 2",
                                                 "observer " + std::to_string(0x80070006u),
                                                 "observer " + std::to_string(0x80070001u)}));
  EXPECT_EQ(h.data->RecordCount(), 0u);
  EXPECT_EQ(h.data->BlockCount(), 0u);
  EXPECT_EQ(h.data->TotalTicks(), 0u);
  // The open record is now the record at index 0; the default record stays.
  EXPECT_EQ(h.data->RecordAt(0), open.p);
  EXPECT_NE(h.data->RecordAt(kDefaultRecord), nullptr);

  // A removed observer is told nothing more; removing an unknown one is not an error.
  EXPECT_EQ(h.data->RemoveObserver(observer), S_OK);
  EXPECT_EQ(h.data->RemoveObserver(observer), S_OK);
  log.lines.clear();
  h.data->NotifyState(kStateRebuilt, 0);
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
