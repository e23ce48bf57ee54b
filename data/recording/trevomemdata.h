// The in-memory data of one recording: its records, the block index over all their blocks in
// time order, the channel names, the totals and the lists of objects that watch the data.
//
// Threads: the data lock guards the blocks' comment lists and block-index walks; the
// record-list lock guards the record list and the records' channel arrays. Where both are
// needed the data lock is always taken first. Reference counts are atomic.
#pragma once

#include <atomic>
#include <vector>

#include "data/recording/channelnames.h"
#include "data/recording/datainterfaces.h"
#include "data/recording/record.h"
#include "platform/kernel/sync.h"

class MapIStream;

namespace ZELData {

// Block index that names the default record.
inline constexpr DWORD kDefaultRecordBlock = 0xFFFFFFFE;
// The most entries the block index holds.
inline constexpr DWORD kMaxBlockIndex = 0xFFFFFFF8;
inline constexpr DWORD kMaxChannels = 64;

// State codes told to data observers.
inline constexpr HRESULT kStateRebuilt = static_cast<HRESULT>(0x80070001);
inline constexpr HRESULT kStateDataChanged = static_cast<HRESULT>(0x80070006);

// Block-record flags kept by the rebuild.
inline constexpr DWORD kBlockStartsRecord = 0x80000000;
inline constexpr DWORD kBlockAfterBoundary = 0x40000000;

// A data position: record << 32 | tick.
constexpr ULONGLONG DataPosition(DWORD record, DWORD tick) {
  return (ULONGLONG(record) << 32) | tick;
}

class TrevoMemData : public ITrevoData2,
                     public IRecordData,
                     public ICommentContainer,
                     public IRecordDataServices,
                     public ISetVirtualChans,
                     public IZELCalcVariablesAccess,
                     public IZELChannelInfo,
                     public ITrevoDataSink,
                     public ITrevoSetCalcData,
                     public ITrevoDataObservers,
                     public IEventCommentContainer,
                     public ISetTrevoData,
                     public IVimbeTriggerSettingsSink,
                     public IZELData,
                     public IZELDataSink {
 public:
  // Empty data; the block index starts with room for capacity entries. Count 1.
  explicit TrevoMemData(DWORD capacity = 256, LONG highestComment = 0);
  TrevoMemData(const TrevoMemData &) = delete;
  TrevoMemData &operator=(const TrevoMemData &) = delete;
  virtual ~TrevoMemData();

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // ITrevoDataSink (not built yet)
  STDMETHODIMP OnStateChange(HRESULT, LONG_PTR) override { return E_NOTIMPL; }

  // ITrevoDataObservers
  STDMETHODIMP AddObserver(IOnlineDataSink *observer) override;
  STDMETHODIMP RemoveObserver(IOnlineDataSink *observer) override;
  STDMETHODIMP ObserverReserved1() override { return E_NOTIMPL; }
  STDMETHODIMP ObserverReserved2() override { return E_NOTIMPL; }

  // IRecordDataServices (data/persistence/datafile.cpp)
  STDMETHODIMP Save(DWORD flags, IStorage *storage, ULONGLONG from, ULONGLONG to) override;
  STDMETHODIMP Load(IStorage *storage) override;

  // ---- Addressing
  DWORD RecordCount() const { return DWORD(m_records.size()); }
  // The record of a record index (see the addressing rules), no reference; null for none.
  Record *RecordAt(DWORD index) const;
  // The record index a block index stands for.
  DWORD RecordOfBlock(DWORD blockIndex) const;
  DWORD BlockCount() const { return DWORD(m_blockIndex.size()); }
  AllChan *BlockAt(DWORD i) const { return i < m_blockIndex.size() ? m_blockIndex[i].p : nullptr; }
  Record &DefaultRecord() { return m_defaultRecord; }
  // Sets (or, with null, drops) the open record.
  void SetOpenRecord(Record *record) { m_openRecord = record; }
  Record *OpenRecord() const { return m_openRecord; }
  // Appends a record (with a reference) to the record list; the caller rebuilds.
  void AppendRecord(Record *record);

  // ---- Locks
  void LockData() { EnterCriticalSection(&m_dataLock); }
  void LockRecords() { EnterCriticalSection(&m_recordLock); }
  // Leaves the data lock, then the record-list lock.
  void UnlockData();
  void UnlockRecords() { LeaveCriticalSection(&m_recordLock); }

  // ---- Block index, totals and notification
  // One pass over the records (or, fromBlocks, over the block index as read from an old
  // file). False when old blocks had to be split into more records than their flags said, or
  // when the blocks exceed the block index's limit (nothing is dropped then).
  bool RebuildBlockIndex(bool fromBlocks);
  // Empties the records and the block index under both locks; the default and open records,
  // names and channel count stay.
  void ClearAllData();
  void NotifyDataChanged(ULONGLONG start, ULONGLONG end, DWORD firstRecord, DWORD recordEnd);
  void NotifyRecordsChanged(DWORD firstRecord, DWORD recordEnd);
  void NotifyState(HRESULT code, LONG_PTR value);
  void GrowChannelCount(LONG count);

  // Watcher lists (each entry holds a reference).
  void AddChildData(ITrevoDataChildData *child) { m_childData.emplace_back(child); }
  void AddAspect(IZELAspectData *aspect) { m_aspects.emplace_back(aspect); }
  // A calculation for a channel index of the first (sampled and calculated) or second
  // (virtual) calculation array.
  void SetCalculation(bool virtualKind, DWORD index, IOffLineData *calculation);

  // ---- Fields read and written with the data file
  LONG ChannelCount() const { return m_channelCount; }
  void SetChannelCount(LONG count) { m_channelCount = count; }
  bool mapFlag = false;
  ZEL::ChannelNamesArray channelNames;
  ULONGLONG totalStoredSize = 0;
  ULONGLONG blockByteLength = 0;
  ZEL::String dataText;
  ULONGLONG TotalTicks() const { return m_totalTicks; }
  LONG HighestComment() const { return m_highestComment; }
  // The storage of the disk buffer: a save of the whole data into it writes only the map.
  void SetDiskBufferStorage(IStorage *storage) { m_diskBufferStorage = storage; }
  IStorage *DiskBufferStorage() const { return m_diskBufferStorage; }
  // The block stream the blocks read last were read from (counted); null when none.
  BlkIStream *CurrentBlockStream() const { return m_blockStream.Get(); }
  void SetCurrentBlockStream(HBlkIStream stream) { m_blockStream = std::move(stream); }

  // ---- Whole-data save and load (data/persistence/datafile.cpp)
  // Opens "Blocks_0" and "Map" of the storage and reads the map; when asked, hands the block
  // stream in use back through blockStream.
  bool ReadMap(IStorage *storage, HBlkIStream *blockStream);
  // Reads the map into the data; the caller tests the stream's state afterwards.
  MapIStream &Read(MapIStream &in);
  HRESULT Write(DWORD flags, IStream *blockStream, IStream *mapStream, ULONGLONG from,
                ULONGLONG to);
  HRESULT WriteMap(ZEL::BinOStream &out, BYTE diskBuffer, ULONGLONG from, ULONGLONG to,
                   Record *firstPartial, Record *lastPartial, const ZEL::String &text);

 private:
  // Records and blocks, in order.
  std::vector<CComPtr<AllChan>> m_blockIndex;
  std::vector<CComPtr<Record>> m_records;
  RecordNonCOM m_defaultRecord{static_cast<ITrevoData2 *>(this)};
  CComPtr<Record> m_openRecord;
  LONG m_highestComment;
  AllChanInfo m_blockState;
  ULONGLONG m_totalTicks = 0;
  LONG m_ticksInRecord = 0;
  LONG m_channelCount = 0;

  CRITICAL_SECTION m_dataLock;
  CRITICAL_SECTION m_recordLock;

  std::vector<CComPtr<IOnlineDataSink>> m_observers;
  std::vector<CComPtr<ITrevoDataChildData>> m_childData;
  std::vector<CComPtr<IZELAspectData>> m_aspects;
  std::vector<CComPtr<IOffLineData>> m_calculations[2];

  CComPtr<IStorage> m_diskBufferStorage;
  HBlkIStream m_blockStream;
  bool m_dataChanged = true;
  DWORD m_lastChange = 0;
  DWORD m_created = 0;
  std::atomic<ULONG> m_refs{1};
};

}  // namespace ZELData
