// Record channels: the data of one channel within one record. RecordChannelBase holds the
// rates, the tick-sample conversion, units, single values, data settings and the persistent
// base fields; RecordChannelBlockOwner keeps the samples in a list of sample blocks.
//
// Positions count samples unless the data flags carry kTickPositions: sample = tick * R + phi.
//
// Threads: the base fields are set on the GUI thread while no reader runs. The block list
// has its own reader-writer lock: every read of an entry takes the reader lock for that read
// only, every change the writer lock. Creating, loading and replacing blocks hold the
// channel's creation mutex; the list lock is never held while it is taken. Reference counts
// are atomic.
#pragma once

#include <tbb/spin_rw_mutex.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <boost/rational.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/persistence/datasettings.h"
#include "data/recording/eventinterfaces.h"
#include "data/units/unitsconv.h"
#include "platform/com/refcount.h"
#include "storage/binstream.h"

namespace ZELData {

using Rational = boost::rational<int64_t>;

// Data flags.
inline constexpr DWORD kTickPositions = 0x80000000;
inline constexpr DWORD kKeepEndPosition = 0x4000000;
inline constexpr DWORD kUnitsNoPrefix = 0x1000;
inline constexpr DWORD kUnitsPrefixed = 0x2000;
inline constexpr DWORD kLinearInterpolation = 1;  // the mode in bits 8 to 11

inline constexpr LONG kEndTick32 = 2147483647;
inline constexpr LONGLONG kEndPosition64 = 9223372036854775807LL;

// Class and element codes.
inline constexpr DWORD kChannelClassCode = 0x801B0000;
// A fourth record-channel class code: no channel of the tree has it; the channel information
// still gives it flags of its own.
inline constexpr DWORD kChannelClassCode3 = 0x801B0003;
inline constexpr DWORD kFloatElementType = 0x80000000;

inline constexpr DWORD kLegacySettings = 0x80000000;
inline constexpr DWORD kOnlineBlockLength = 16000;

// Errors.
inline constexpr HRESULT kErrChannelUnreadable = static_cast<HRESULT>(0xA0048200);
inline constexpr HRESULT kErrChannelBadArray = static_cast<HRESULT>(0xA0048210);

// R (samples per tick) as numerator and denominator, and the sample offset phi.
struct RateRecord {
  LONGLONG numerator;
  LONGLONG denominator;
  double offset;
};

// A double as its 64 bits (0 after a stream failure).
double ReadDouble(ZEL::BinIStream &in);
void WriteDouble(ZEL::BinOStream &out, double value);

// The class code through the stream's class-code form; plain streams carry it as a uint32.
void WriteClassCode(ZEL::BinOStream &out, DWORD code);
DWORD ReadClassCode(ZEL::BinIStream &in);

// A lowest-terms ratio; false (r untouched) for a zero denominator.
bool MakeRational(LONGLONG numerator, LONGLONG denominator, Rational *r);

// Counted block pointers with their own reader-writer spin lock. Entries may be null. An
// entry may also hold a stored block record instead of its block: the block is made from the
// record when the entry is first read (GetAt, GetReferenced), once, also when several readers
// meet it at the same time.
class BlockPtrArray {
 public:
  explicit BlockPtrArray(DWORD n = 0);
  BlockPtrArray(const BlockPtrArray &) = delete;
  BlockPtrArray &operator=(const BlockPtrArray &) = delete;
  ~BlockPtrArray();

  // Unlocked (the caller holds the lock or is alone): appends with a reference; appends a null
  // entry and returns its slot; stores at index adopting the caller's reference.
  void Push(IZELBlockDataCpp *block);
  IZELBlockDataCpp **PushEmpty();
  void SetAt(DWORD index, IZELBlockDataCpp *block);
  void Clear();

  // Under the writer lock.
  void Append(IZELBlockDataCpp *block);
  // Appends n blocks adopting the caller's references, growing the room once.
  void AppendAdopted(IZELBlockDataCpp *const *blocks, DWORD n);
  void SetAtLocked(DWORD index, IZELBlockDataCpp *block);
  void SetCount(DWORD n);
  void ClearLocked();
  // Appends one entry per record (whose streams are named in streams), each made into its
  // block on first use.
  void AppendStored(std::vector<StoredBlock> &&records, StoredStreams &&streams);
  // Appends one entry per plain block record of n found at first inside bytes (bound to the
  // first of streams; ranged as ParsePlainRecord takes it): the array holds the bytes and
  // reads each record when its block is made.
  void AppendPlain(const std::shared_ptr<char[]> &bytes, const BYTE *first, DWORD n, bool ranged,
                   StoredStreams &&streams);

  // Under the reader lock: the entry without a reference (null past the count), and the
  // entry with a reference taken before the lock is let go (for readers while the list may
  // change).
  IZELBlockDataCpp *GetAt(DWORD index) const;
  IZELBlockDataCpp *GetReferenced(DWORD index) const;
  // Under one reader lock: the entries [first, first + n) that lie below the count, each
  // with a reference (null entries stay null), into out; the number of entries stored. The
  // blocks are fetched into the cache together before they are counted.
  DWORD GetReferencedRange(DWORD first, DWORD n, IZELBlockDataCpp **out) const;
  // Calls visit(block) for every block of [first, last) under one reader lock, without a
  // reference: the lock keeps each block alive. visit must not change this array, and a
  // writer of the array waits until the walk ends.
  template <class Visit>
  void ForEachLocked(DWORD first, DWORD last, Visit &&visit) const;

  DWORD GetCount() const { return m_count.load(std::memory_order_acquire); }
  DWORD GetCapacity() const { return m_capacity; }
  // The entries whose block is not made yet.
  DWORD GetStoredCount() const { return m_storedLeft.load(std::memory_order_acquire); }

 private:
  // Room for index + 1 entries, null-filled up to index.
  void GrowTo(DWORD index);
  void Reallocate(DWORD capacity);
  // The entry at index (below the count), its block made first when it holds a record. The
  // caller holds the lock (reader or writer) or is alone.
  IZELBlockDataCpp *Resolve(DWORD index) const;
  // Asks for the block object of an entry to be brought into the cache; the walks ask for
  // the object kPrefetchAhead entries on.
  static void Prefetch(const IZELBlockDataCpp *entry);
  static constexpr DWORD kPrefetchAhead = 6;
  // visit(index, block) for every entry of [first, end) (end not above the count), null ones
  // too, asking for each block object kPrefetchAhead entries ahead. The caller holds the lock.
  template <class Visit>
  void WalkResolved(DWORD first, DWORD end, Visit &&visit) const;
  // Lets go of an entry that left the array: a block is released, a record forgotten.
  void Drop(IZELBlockDataCpp *entry);
  // The records and their streams once no entry holds a record any more (to be let go
  // outside the lock), else none.
  struct Spent {
    std::vector<StoredBlock> records;
    StoredStreams streams;
    std::shared_ptr<char[]> plain;
  };
  Spent TakeSpentRecords();

  IZELBlockDataCpp **m_items = nullptr;
  DWORD m_capacity = 0;
  std::atomic<DWORD> m_count{0};
  bool m_owning = true;
  mutable tbb::spin_rw_mutex m_lock;
  // The records of stored entries (an entry holds 4 * index + 1); changed under the writer
  // lock, read under the reader lock.
  std::vector<StoredBlock> m_records;
  StoredStreams m_streams;
  // The bytes of plain records (an entry holds 4 * offset + 3), read as ranged or not, bound
  // to the stream at index m_plainStream; changed and read as m_records is.
  std::shared_ptr<char[]> m_plain;
  bool m_plainRanged = false;
  DWORD m_plainStream = 0;
  mutable std::atomic<DWORD> m_storedLeft{0};
};

// References to a run of an array's blocks taken together (GetReferencedRange) and let go
// together; entries may be null.
class BlockBatch {
 public:
  BlockBatch() = default;
  BlockBatch(const BlockBatch &) = delete;
  BlockBatch &operator=(const BlockBatch &) = delete;
  ~BlockBatch() { Clear(); }
  // Lets go of the blocks held, then takes [first, first + n) of blocks; the number taken.
  DWORD Fetch(const BlockPtrArray &blocks, DWORD first, DWORD n);
  void Clear();
  DWORD Count() const { return DWORD(m_items.size()); }
  IZELBlockDataCpp *operator[](DWORD i) const { return m_items[i]; }

 private:
  std::vector<IZELBlockDataCpp *> m_items;
};

inline void BlockPtrArray::Prefetch(const IZELBlockDataCpp *entry) {
  // None, or a stored record (an odd entry).
  if (!entry || (reinterpret_cast<uintptr_t>(entry) & 1)) return;
  // A block object spans about three cache lines: its counts first, its lock last.
  const char *at = reinterpret_cast<const char *>(entry);
  __builtin_prefetch(at, 1);
  __builtin_prefetch(at + 64, 1);
  __builtin_prefetch(at + 128, 1);
}

template <class Visit>
void BlockPtrArray::WalkResolved(DWORD first, DWORD end, Visit &&visit) const {
  for (DWORD i = first; i < end && i - first < kPrefetchAhead; ++i) Prefetch(m_items[i]);
  for (DWORD i = first; i < end; ++i) {
    if (end - i > kPrefetchAhead) Prefetch(m_items[i + kPrefetchAhead]);
    visit(i, Resolve(i));
  }
}

template <class Visit>
void BlockPtrArray::ForEachLocked(DWORD first, DWORD last, Visit &&visit) const {
  tbb::spin_rw_mutex::scoped_lock lock(m_lock, false);
  WalkResolved(first, std::min(last, GetCount()), [&](DWORD, IZELBlockDataCpp *block) {
    if (block) visit(block);
  });
}

struct IZELRecordChannelCpp;

}  // namespace ZELData

// The record channel face, in slot order. Operations a channel kind does not have answer
// E_NOTIMPL; the unnamed slots keep their places.
QV_DEFINE_IID(IZELRecordChannel, "{E319E44E-D4ED-4683-9A98-7AC8A3BD5AAA}");
struct DECLSPEC_NOVTABLE IZELRecordChannel : public IUnknown {
  virtual HRESULT Clone(ZELData::IZELRecordChannelCpp **out) = 0;
  virtual HRESULT SetOwner(DWORD reserved, IUnknown *owner) = 0;
  virtual HRESULT SetOwnerAndIndex(DWORD reserved, IUnknown *owner, LONG recordIndex) = 0;
  // The record's length and block count when the record ends.
  virtual HRESULT SetRecordLength(LONG length, DWORD blocks) = 0;
  virtual HRESULT SetSampleRate(DWORD reserved, const LONGLONG rate[2]) = 0;
  virtual HRESULT GetNumSamples(DWORD flags, LONG *count) const = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT GetUnitsText(DWORD flags, ZEL::String *text) = 0;
  virtual HRESULT GetUnitsConversion(DWORD reserved, UnitConvHandle *units) const = 0;
  virtual HRESULT GetScaling(DWORD flags, double scale[2]) const = 0;
  virtual HRESULT GetSampleRate(DWORD reserved, LONGLONG rate[2]) const = 0;
  virtual HRESULT GetSampleRateAndOffset(DWORD reserved, ZELData::RateRecord *rate) const = 0;
  virtual HRESULT TickToSample(DWORD flags, double tick, double *sample) const = 0;
  virtual HRESULT SampleToTick(DWORD flags, double sample, double *tick) const = 0;
  virtual HRESULT GetDataRange(DWORD flags, LONG start, LONG end, DWORD reserved,
                               IProgress *progress, double out[2]) = 0;
  virtual HRESULT GetValueAt(DWORD flags, LONG position, const double *scale, double *value) = 0;
  virtual HRESULT GetValueAtFloat(DWORD flags, LONG position, const double *scale,
                                  float *value) = 0;
  virtual HRESULT MakeTypedEnum(DWORD flags, DWORD elementType, LONG start, LONG end,
                                const double *scale, IUnknown **out) = 0;
  virtual HRESULT MakeFloatEnum(DWORD flags, LONG start, LONG end, const double *scale,
                                IEnumFloatEx **out) = 0;
  virtual HRESULT MakePixelEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                                LONGLONG second, const double *scale, DWORD mode,
                                IEnumFloatPixEx **out) = 0;
  virtual HRESULT MakePixelRangeEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                                     LONGLONG second, const double *scale, DWORD mode,
                                     IEnumTripleFloatPixEx **out) = 0;
  virtual HRESULT MakePolyLineEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                                   LONGLONG second, const double *scale, WORD mode,
                                   IUnknown **out) = 0;
  virtual HRESULT TakeDataSource(DWORD reserved, IZELRecordChannel *other) = 0;
  virtual HRESULT OnRecordStart(DWORD flags, IUnknown *source, LONGLONG startTick, DWORD reserved,
                                WORD recording, IPersistBlockAllocCpp *allocator) = 0;
  virtual HRESULT OnRecordStop(DWORD reserved1, DWORD reserved2, DWORD flags) = 0;
  virtual HRESULT StopSampling() = 0;
  virtual HRESULT PullOnlineData(DWORD flags, LONGLONG upToTick, LONGLONG *pulled) = 0;
  virtual HRESULT FindBlock(DWORD flags, LONGLONG *sample, DWORD *index,
                            IZELBlockDataCpp **block) = 0;
  virtual HRESULT SetUnitsConversion(DWORD reserved, IUnitsConversion *units) = 0;
  virtual HRESULT DiscardBlockMemory() = 0;
  virtual HRESULT QueryChannelDataSource(DWORD reserved, ZEL::String *value) = 0;
  virtual HRESULT AssignChannelDataSource(DWORD reserved, const ZEL::String &value) = 0;
  virtual HRESULT GetDataFormat(DWORD reserved, DWORD *code) const = 0;
  virtual bool IsCalculated() const = 0;
  virtual HRESULT SetCalcSource(IUnknown *calculation) = 0;
  virtual HRESULT NeedsRecalculation(DWORD flags, LONG start, LONG end, LONG *firstBlock,
                                     LONG *lastBlock) = 0;
  virtual HRESULT Recalculate(DWORD flags, LONG firstBlock, LONG lastBlock) = 0;
  virtual HRESULT GetTypeCodes(DWORD flags, DWORD *classCode, DWORD *elementType) const = 0;
  virtual HRESULT GetNumSamples64(DWORD flags, LONGLONG *count) const = 0;
  virtual HRESULT GetValueAt64(DWORD flags, LONGLONG position, const double *scale,
                               double *value) = 0;
  virtual HRESULT GetValueAtFloat64(DWORD flags, LONGLONG position, const double *scale,
                                    float *value) = 0;
  virtual HRESULT MakeVectorEnum(DWORD flags, DWORD enumFlags, LONGLONG first, LONGLONG second,
                                 const double *scale, IUnknown **out) = 0;
  virtual HRESULT GetSettingValue(const ZEL::String &key, DWORD reserved, ZEL::String *value) = 0;
  virtual HRESULT SetSettingValue(DWORD reserved, const ZEL::String &key,
                                  const ZEL::String &value) = 0;
};

namespace ZELData {

// The internal extension of the face: the block list and the stream forms.
struct DECLSPEC_NOVTABLE IZELRecordChannelCpp : public IZELRecordChannel {
  virtual ~IZELRecordChannelCpp() = default;
  virtual HRESULT SwitchToNewFile(const HBlkIStream &stream, LONG tick, DWORD flags) = 0;
  virtual HRESULT AppendBlock(IZELBlockDataCpp *block) = 0;
  // The same copy as Clone.
  virtual HRESULT CloneCpp(IZELRecordChannelCpp **out) = 0;
  virtual HRESULT CopyRange(DWORD reserved, LONG startTick, LONG endTick, IUnknown *newOwner,
                            LONGLONG recordStartTick, IHeap *allocator, DWORD newNumber,
                            IZELRecordChannelCpp **out) = 0;
  virtual HRESULT WriteBlocksPart(BlockSink *sink, DWORD part, DWORD parts, ULONGLONG *bytes) = 0;
  virtual HRESULT WriteBlockArray(DWORD flags, ZEL::BinOStream &out) = 0;
  virtual HRESULT ReadBlockArray(DWORD reserved, ZEL::BinIStream &in) = 0;
  virtual HRESULT RecoverBlocks(DWORD mode, LONG *length) = 0;
  virtual HRESULT GetMaxStreamPosition(const HBlkIStream *stream, ULONGLONG *max) const = 0;
  virtual HRESULT CommitOnlineBlock(DWORD first, DWORD second) = 0;
  virtual HRESULT WriteBlocksFrom(ZEL::BinOStream &out, LONG tick) = 0;
  virtual HRESULT ReadBlockUpdates(ZEL::BinIStream &in) = 0;
  virtual HRESULT PersistCurrentBlock() = 0;
  virtual HRESULT WriteNoUpdate(ZEL::BinOStream &out) = 0;
  virtual HRESULT SkipUpdate(ZEL::BinIStream &in) = 0;
  virtual HRESULT WriteOnlineUpdate(DWORD flags, ZEL::BinOStream &out) = 0;
  virtual HRESULT ReadOnlineUpdate(ZEL::BinIStream &in) = 0;
  virtual HRESULT GetUnsavedTail(DWORD reserved, LONG *first, LONG *count) const = 0;
  virtual HRESULT SwitchBlocksToFile(const HBlkIStream &stream, DWORD first, DWORD last) = 0;
  virtual HRESULT WriteBlocksRange(DWORD reserved, BlockSink *sink, DWORD first, DWORD last,
                                   ULONGLONG *bytes) = 0;
};

class RecordChannelBase : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>,
                                                IZELRecordChannelCpp> {
 public:
  RecordChannelBase(IUnknown *owner, ULONGLONG numberAndKind, LONG recordIndex,
                    const UnitConvHandle *units, DataSettings::SettingsRep *settings,
                    DWORD formatCode, const RateRecord &rate, const LONGLONG tickRate[2]);
  RecordChannelBase(const RecordChannelBase &other);
  RecordChannelBase &operator=(const RecordChannelBase &) = delete;
  virtual ~RecordChannelBase();

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  HRESULT SetOwner(DWORD reserved, IUnknown *owner) override;
  HRESULT SetOwnerAndIndex(DWORD reserved, IUnknown *owner, LONG recordIndex) override;
  // R = rate / tick rate, phi kept. E_INVALIDARG (nothing changed) for a zero denominator or
  // a zero tick-rate numerator.
  HRESULT SetSampleRate(DWORD reserved, const LONGLONG rate[2]) override;
  HRESULT GetSampleRate(DWORD reserved, LONGLONG rate[2]) const override;
  HRESULT GetSampleRateAndOffset(DWORD reserved, RateRecord *rate) const override;
  HRESULT GetNumSamples(DWORD flags, LONG *count) const override;
  // The count; with kTickPositions the length in ticks, (count - phi) / R truncated.
  HRESULT GetNumSamples64(DWORD flags, LONGLONG *count) const override;
  HRESULT TickToSample(DWORD flags, double tick, double *sample) const override;
  HRESULT SampleToTick(DWORD flags, double sample, double *tick) const override;

  // One value at a position, interpolated across block borders in linear tick mode. Without
  // a block the NaN 0x7FF8700000000000 and FindBlock's answer.
  HRESULT GetValueAt64(DWORD flags, LONGLONG position, const double *scale, double *value) override;
  HRESULT GetValueAtFloat64(DWORD flags, LONGLONG position, const double *scale,
                            float *value) override;
  HRESULT GetValueAt(DWORD flags, LONG position, const double *scale, double *value) override;
  HRESULT GetValueAtFloat(DWORD flags, LONG position, const double *scale, float *value) override;

  HRESULT GetUnitsConversion(DWORD reserved, UnitConvHandle *units) const override;
  HRESULT SetUnitsConversion(DWORD reserved, IUnitsConversion *units) override;
  HRESULT GetScaling(DWORD flags, double scale[2]) const override;
  HRESULT GetDataFormat(DWORD reserved, DWORD *code) const override;
  bool IsCalculated() const override;
  HRESULT GetTypeCodes(DWORD flags, DWORD *classCode, DWORD *elementType) const override;

  // A settings value; legacy settings are searched in their converted form.
  HRESULT GetSettingValue(const ZEL::String &key, DWORD reserved, ZEL::String *value) override;
  // Converts legacy settings for good, then sets the value.
  HRESULT SetSettingValue(DWORD reserved, const ZEL::String &key,
                          const ZEL::String &value) override;

  // The block holding *sample with a payload lock the caller lets go (Unlock); the index
  // within it. Not implemented in the base.
  HRESULT FindBlock(DWORD flags, LONGLONG *sample, DWORD *index, IZELBlockDataCpp **block) override;

  // Slots the base has no data for: E_NOTIMPL (Clone, ranges, sample enumerators, sampling,
  // calculation and the block list). SetRecordLength and Reserved2 likewise. The pixel and
  // poly-line factories ask GetBlock(0) for the first block, which makes the enumerators of
  // the whole channel: at most one sample per pixel the stepped forms over all samples, else
  // the block's per-pixel ones; S_FALSE without a block, E_INVALIDARG for a zero or missing
  // ratio. Joined lines (poly-line mode 0 at one sample per pixel or less) are E_NOTIMPL.
  HRESULT Clone(IZELRecordChannelCpp **out) override;
  HRESULT CloneCpp(IZELRecordChannelCpp **out) override { return Clone(out); }
  HRESULT SetRecordLength(LONG, DWORD) override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT GetUnitsText(DWORD flags, ZEL::String *text) override;
  HRESULT GetDataRange(DWORD flags, LONG start, LONG end, DWORD reserved, IProgress *progress,
                       double out[2]) override;
  HRESULT MakeTypedEnum(DWORD flags, DWORD elementType, LONG start, LONG end, const double *scale,
                        IUnknown **out) override;
  HRESULT MakeFloatEnum(DWORD flags, LONG start, LONG end, const double *scale,
                        IEnumFloatEx **out) override;
  HRESULT MakePixelEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                        LONGLONG second, const double *scale, DWORD mode,
                        IEnumFloatPixEx **out) override;
  HRESULT MakePixelRangeEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                             LONGLONG second, const double *scale, DWORD mode,
                             IEnumTripleFloatPixEx **out) override;
  HRESULT MakePolyLineEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                           LONGLONG second, const double *scale, WORD mode,
                           IUnknown **out) override;
  // Moves the other channel's data source here; E_INVALIDARG (nothing changed) for an object
  // that is no record channel of this family.
  HRESULT TakeDataSource(DWORD reserved, IZELRecordChannel *other) override;
  HRESULT OnRecordStart(DWORD flags, IUnknown *source, LONGLONG startTick, DWORD reserved,
                        WORD recording, IPersistBlockAllocCpp *allocator) override;
  HRESULT OnRecordStop(DWORD reserved1, DWORD reserved2, DWORD flags) override;
  HRESULT StopSampling() override { return S_OK; }
  HRESULT PullOnlineData(DWORD flags, LONGLONG upToTick, LONGLONG *pulled) override;
  HRESULT DiscardBlockMemory() override { return E_NOTIMPL; }
  // The setting "ChannelDataSource".
  HRESULT QueryChannelDataSource(DWORD reserved, ZEL::String *value) override;
  HRESULT AssignChannelDataSource(DWORD reserved, const ZEL::String &value) override;
  HRESULT SetCalcSource(IUnknown *) override { return E_NOTIMPL; }
  HRESULT NeedsRecalculation(DWORD, LONG, LONG, LONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT Recalculate(DWORD, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT MakeVectorEnum(DWORD, DWORD, LONGLONG, LONGLONG, const double *, IUnknown **out) override;

  HRESULT SwitchToNewFile(const HBlkIStream &, LONG, DWORD) override { return E_NOTIMPL; }
  HRESULT AppendBlock(IZELBlockDataCpp *) override { return E_NOTIMPL; }
  HRESULT CopyRange(DWORD reserved, LONG startTick, LONG endTick, IUnknown *newOwner,
                    LONGLONG recordStartTick, IHeap *allocator, DWORD newNumber,
                    IZELRecordChannelCpp **out) override;
  HRESULT WriteBlocksPart(BlockSink *, DWORD, DWORD, ULONGLONG *) override { return E_NOTIMPL; }
  // The base fields alone.
  HRESULT WriteBlockArray(DWORD flags, ZEL::BinOStream &out) override;
  HRESULT ReadBlockArray(DWORD reserved, ZEL::BinIStream &in) override;
  HRESULT RecoverBlocks(DWORD, LONG *) override { return E_NOTIMPL; }
  HRESULT GetMaxStreamPosition(const HBlkIStream *, ULONGLONG *) const override {
    return E_NOTIMPL;
  }
  HRESULT CommitOnlineBlock(DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT WriteBlocksFrom(ZEL::BinOStream &, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlockUpdates(ZEL::BinIStream &) override { return E_NOTIMPL; }
  HRESULT PersistCurrentBlock() override { return E_NOTIMPL; }
  // One byte 0.
  HRESULT WriteNoUpdate(ZEL::BinOStream &out) override;
  // Reads one byte; E_FAIL when the stream has failed.
  HRESULT SkipUpdate(ZEL::BinIStream &in) override;
  HRESULT WriteOnlineUpdate(DWORD, ZEL::BinOStream &) override { return E_NOTIMPL; }
  // The record format of ReadBlockUpdates.
  HRESULT ReadOnlineUpdate(ZEL::BinIStream &in) override { return ReadBlockUpdates(in); }
  HRESULT GetUnsavedTail(DWORD, LONG *, LONG *) const override { return E_NOTIMPL; }
  HRESULT SwitchBlocksToFile(const HBlkIStream &, DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT WriteBlocksRange(DWORD, BlockSink *, DWORD, DWORD, ULONGLONG *) override {
    return E_NOTIMPL;
  }

  // The base's own slots after the face.
  virtual HRESULT MakeBlockPixelRangeEnum(DWORD flags, const LONGLONG ticksPerPixel[2],
                                          LONGLONG first, LONGLONG second, const double *scale,
                                          DWORD mode, IEnumTripleFloatPixEx **out);
  virtual HRESULT GetLoadedBlock(DWORD index, IZELBlockDataCpp **block);
  virtual HRESULT GetBlock(DWORD index, IZELBlockDataCpp **block);
  // The persistent base fields, class code first.
  HRESULT WriteBaseFields(ZEL::BinOStream &out) const;
  // Reads the base fields after the class code; the version read. Version above 3 throws
  // XZEL 0xA0048205; a zero rate denominator or a negative sample count 0xA0048200.
  DWORD ReadBaseFields(ZEL::BinIStream &in);

  // The pair a read applies (caller's pair composed after the channel's), or null for none.
  const double *ResolveScaling(DWORD flags, const double *caller, double out[2]) const;
  // Whether a read applies a pair of the channel's own, and which (pair starts as 1, 0).
  // Without a storage scaling: the units pair for kUnitsNoPrefix or kUnitsPrefixed, else
  // none. With one: the effective scaling for kUnitsNoPrefix alone (none without it); the
  // prefix pair, after the effective scaling when there is one, for kUnitsPrefixed; else the
  // inverse of the units pair, less the effective scaling.
  bool GetReadScaling(DWORD flags, double pair[2]) const;

  // (gain, offset): a value x maps to gain * (x + offset).
  using ScalingPair = std::array<double, 2>;
  // Given by a calculation (calculated kinds); the units conversion composed with it, kept
  // only when it differs from identity.
  const std::optional<ScalingPair> &StorageScaling() const { return m_storageScaling; }
  const std::optional<ScalingPair> &EffectiveScaling() const { return m_effectiveScaling; }

  // True while the channel is being sampled (the online state, built with the sampling).
  virtual bool IsSampling() const { return false; }

  const Rational &SamplesPerTick() const { return m_rate; }
  double Offset() const { return m_offset; }
  LONGLONG SampleCount() const { return m_count; }
  DWORD ChannelNumber() const { return m_number; }
  DWORD KindCode() const { return m_kind; }
  DWORD FormatCode() const { return m_format; }
  DWORD SettingsFlags() const { return m_settingsFlags; }
  LONG RecordIndex() const { return m_recordIndex; }
  IUnknown *Owner() const { return m_owner; }
  // The object delivering the samples while recording (set by the sampling).
  IUnknown *DataSource() const { return m_dataSource; }
  void SetDataSource(IUnknown *source) { m_dataSource = source; }
  const Rational &TickRate() const { return m_tickRate; }
  // The record's ticks now come at tickRate (the unit of the channel's rates): the channel's
  // own sample rate stays and its samples per tick follow. False, nothing changed, for a
  // tick rate that is not positive.
  bool ChangeTickRate(const Rational &tickRate);
  const DataSettings::SettingsList &Settings() const { return m_settings; }

 protected:
  double SampleOfTick(double tick) const { return tick * m_rateDouble + m_offset; }
  void SetRate(const Rational &rate);
  void ConvertLegacySettings();
  // The units conversion's pair for flags ((1, 0) when it has none).
  void UnitsPair(DWORD flags, double pair[2]) const;
  // Replaces the storage scaling (null drops it); the effective one is left as it was.
  void SetStorageScaling(const double *pair);
  // Drops the effective scaling, then with a storage scaling S = (c, d) and a units pair
  // U = (a, b) other than (1, 0): (a * c, d + b / c) (S itself for c = 0), kept when it is
  // more than 1e-5 from (1, 0) in either part.
  void UpdateEffectiveScaling();

  IUnknown *m_owner;
  DWORD m_number;
  DWORD m_kind;
  DWORD m_format;
  Rational m_rate{1, 1};
  double m_offset = 0;
  double m_rateDouble = 1;
  Rational m_tickRate{1, 1};
  UnitConvHandle m_units;
  DataSettings::SettingsList m_settings;
  DWORD m_settingsFlags = 0;
  LONGLONG m_count = 0;
  std::optional<ScalingPair> m_storageScaling;
  std::optional<ScalingPair> m_effectiveScaling;
  LONG m_recordIndex;
  CComPtr<IUnknown> m_dataSource;
};

// Where a sample lies: block index and offset within the block; index -1 for none.
struct BlockPosition {
  LONG index;
  LONGLONG offset;
};

struct RecordChannelOnlineState;
struct OnlineStateDeleter {
  void operator()(RecordChannelOnlineState *state) const;
};

class RecordChannelBlockOwner : public RecordChannelBase {
 public:
  RecordChannelBlockOwner(IUnknown *owner, ULONGLONG numberAndKind, LONG recordIndex,
                          const UnitConvHandle *units, DataSettings::SettingsRep *settings,
                          DWORD formatCode, const RateRecord &rate, const LONGLONG tickRate[2],
                          DWORD firstBlockLength, DWORD blockLength);
  // Shares every block of other (read under its reader lock).
  RecordChannelBlockOwner(const RecordChannelBlockOwner &other);
  ~RecordChannelBlockOwner() override;

  // A copy sharing the blocks, with one reference.
  HRESULT Clone(RecordChannelBlockOwner **out) const;
  HRESULT Clone(IZELRecordChannelCpp **out) override;
  HRESULT CopyRange(DWORD reserved, LONG startTick, LONG endTick, IUnknown *newOwner,
                    LONGLONG recordStartTick, IHeap *allocator, DWORD newNumber,
                    IZELRecordChannelCpp **out) override;
  // Accepted and ignored: the block list knows its own length.
  HRESULT SetRecordLength(LONG, DWORD) override { return S_OK; }
  // The block owner's slots after the base's: computing blocks is for calculated kinds.
  virtual void ComputeBlock(DWORD, IZELBlockDataCpp *) {}
  virtual IZELBlockDataCpp *NewBlockAt(DWORD) { return nullptr; }

  // The block and offset of a sample (arithmetic only). The bounded form names the block
  // holding the end of the data for a sample at or past the count, and -1 for a block
  // index not below the list count.
  BlockPosition BlockOfSample(LONGLONG sample) const;
  BlockPosition BoundedBlockOfSample(LONGLONG sample) const;
  LONG BlockIndexOfSample(LONGLONG sample) const { return BlockOfSample(sample).index; }
  LONGLONG SamplesInBlock(DWORD index) const;

  HRESULT FindBlock(DWORD flags, LONGLONG *sample, DWORD *index, IZELBlockDataCpp **block) override;
  // Block index with its payload in memory and one lock for the caller (reloaded from its
  // backing when discarded); E_FAIL without a block.
  HRESULT GetLoadedBlock(DWORD index, IZELBlockDataCpp **block) override;
  // The entry with a reference; for a missing block 0 a new empty block of the format.
  HRESULT GetBlock(DWORD index, IZELBlockDataCpp **block) override;
  // The channel's float sample enumerator over [start, end), made by its first block (which
  // walks all of the channel's blocks); S_FALSE without a block, E_INVALIDARG for end before
  // start. Tick positions at a rate other than 1/1 read through a rate interpolator: one
  // value per tick (linear with the interpolation mode 1 in bits 8 to 11, else stepped).
  HRESULT MakeFloatEnum(DWORD flags, LONG start, LONG end, const double *scale,
                        IEnumFloatEx **out) override;
  // kFloatElementType gives MakeFloatEnum; any other type the first block's native
  // enumerator of that type. E_INVALIDARG without a first block or when it refuses.
  HRESULT MakeTypedEnum(DWORD flags, DWORD elementType, LONG start, LONG end, const double *scale,
                        IUnknown **out) override;

  // Appends; the count grows by its samples; a second block sets the block length.
  HRESULT AppendBlock(IZELBlockDataCpp *block) override;
  // Replaces entry index (writer lock), growing the list with null entries.
  HRESULT ReplaceBlock(DWORD index, IZELBlockDataCpp *block);

  // out[0] maximum, out[1] minimum over [start, end); S_FALSE, out untouched, for a start at
  // or past the data. Whole blocks use their cached range.
  HRESULT GetDataRange(DWORD flags, LONG start, LONG end, DWORD reserved, IProgress *progress,
                       double out[2]) override;
  // A new channel holding the tick range [start, end): whole blocks shared, partial and open
  // ones copied through the allocator's heap.
  HRESULT CopyRange(DWORD reserved, LONG startTick, LONG endTick, IUnknown *newOwner,
                    LONGLONG recordStartTick, IHeap *allocator, DWORD newNumber,
                    RecordChannelBlockOwner **out);

  // Base fields, the two lengths, the count pair and the block records (with backing
  // references under kTickPositions). E_FAIL when the stream failed.
  HRESULT WriteBlockArray(DWORD flags, ZEL::BinOStream &out) override;
  // After the class code. A count pair that does not add to 0 (mod 2^32) throws XZEL
  // 0xA0048210 "RecordChannel block array size error"; a stream failing inside a block
  // 0xA0048200. The list grows as blocks arrive.
  HRESULT ReadBlockArray(DWORD reserved, ZEL::BinIStream &in) override;

  // Update records: (uint32 index, block record with references) from the block holding the
  // tick's sample to the last, then 0xFFFFFFFF.
  HRESULT WriteBlocksFrom(ZEL::BinOStream &out, LONG tick) override;
  // Reads update records, storing each block at its index (appending at the count; indexes
  // past it are skipped). A stream failing inside a block throws XZEL 0xA0048200; E_FAIL when
  // the stream ends before the end marker.
  HRESULT ReadBlockUpdates(ZEL::BinIStream &in) override;
  // The blob data of blocks [count * part / parts, count * (part + 1) / parts), or of
  // [first, min(count, last)); *bytes grows by each block's written size. The last failure.
  HRESULT WriteBlocksPart(BlockSink *sink, DWORD part, DWORD parts, ULONGLONG *bytes) override;
  HRESULT WriteBlocksRange(DWORD reserved, BlockSink *sink, DWORD first, DWORD last,
                           ULONGLONG *bytes) override;
  // Whether the blocks are stored with the record (WriteBlocksPart writes them as they are).
  virtual bool StoresBlocks() const { return true; }
  // One block's blob data (none for null); *bytes grows by its written size. Its result.
  static HRESULT WriteBlock(IZELBlockDataCpp *block, BlockSink *sink, ULONGLONG *bytes);
  // How many blocks the walks over the list reference at a time.
  static constexpr DWORD kBatchBlocks = 32;
  // Every block up to the one holding the tick's sample (all for kEndTick32 or a tick past
  // the data) refers to stream; flags bit 0 asks the blocks for flag 0x80000000.
  HRESULT SwitchToNewFile(const HBlkIStream &stream, LONG tick, DWORD flags) override;
  HRESULT SwitchBlocksToFile(const HBlkIStream &stream, DWORD first, DWORD last) override;

  // The largest backing position (all 64 bits) of the blocks bound to stream.
  HRESULT GetMaxStreamPosition(const HBlkIStream *stream, ULONGLONG *max) const override;
  HRESULT GetUnsavedTail(DWORD reserved, LONG *first, LONG *count) const override;
  HRESULT DiscardBlockMemory() override;

  DWORD FirstBlockLength() const { return m_firstLength; }
  DWORD BlockLength() const { return m_blockLength; }
  BlockPtrArray &Blocks() { return m_blocks; }
  const BlockPtrArray &Blocks() const { return m_blocks; }

  // Sampling (data/channels/onlinestate.cpp). OnRecordStart binds the channel to the data
  // source's enumerator of its format and starts an online state; PullOnlineData fills blocks
  // up to a tick (negative: all that arrived); OnRecordStop ends the state.
  HRESULT OnRecordStart(DWORD flags, IUnknown *source, LONGLONG startTick, DWORD reserved,
                        WORD recording, IPersistBlockAllocCpp *allocator) override;
  HRESULT DoOnRecordStart(DWORD flags, IUnknown *source, LONGLONG startTick, WORD recording,
                          IPersistBlockAllocCpp *allocator, IZELBlockDataCpp *first);
  HRESULT PullOnlineData(DWORD flags, LONGLONG upToTick, LONGLONG *pulled) override;
  HRESULT StopSampling() override;
  HRESULT OnRecordStop(DWORD reserved1, DWORD reserved2, DWORD flags) override;
  HRESULT PersistCurrentBlock() override;
  HRESULT CommitOnlineBlock(DWORD first, DWORD second) override;
  // Binds the blocks the allocator has written to stream and, with out, writes their update
  // records, the open block's and the end marker. S_FALSE when none was written.
  HRESULT WriteOnlineUpdateTo(const HBlkIStream &stream, ZEL::BinOStream *out);
  bool IsSampling() const override;
  bool IsMonitoring() const;
  // The entry, or while monitoring the ring's block of that number; null for none.
  IZELBlockDataCpp *GetBlockRaw(DWORD index) const;
  const RecordChannelOnlineState *OnlineState() const { return m_online.get(); }
  // After a crash (data/channels/recoverblocks.cpp): restores the listed blocks from their
  // backing and, with a negative mode, follows the chain of pieces in the disk buffer from the
  // last one, taking each piece of this channel whose tag is the next index or -1. The length
  // in ticks; S_OK when a piece was taken from the chain, else E_FAIL.
  HRESULT RecoverBlocks(DWORD mode, LONG *length) override;

 protected:
  DWORD m_firstLength;
  DWORD m_blockLength;
  BlockPtrArray m_blocks;
  std::recursive_mutex m_create;
  std::unique_ptr<RecordChannelOnlineState, OnlineStateDeleter> m_online;
};

namespace RecordChannelFactory {

// A block-owning channel with one reference.
HRESULT MakeSampledChannel(RecordChannelBlockOwner **out, IUnknown *owner, ULONGLONG numberAndKind,
                           LONG recordIndex, const UnitConvHandle *units,
                           DataSettings::SettingsRep *settings, DWORD formatCode,
                           const RateRecord &rate, const LONGLONG tickRate[2],
                           DWORD firstBlockLength, DWORD blockLength);
// Reads a class code; 0x801B0000 makes a block-owning channel that reads its block array,
// any other code gives null without an error.
HRESULT ReadRecordChannel(IUnknown *owner, ZEL::BinIStream &in, RecordChannelBlockOwner **out);

}  // namespace RecordChannelFactory

}  // namespace ZELData
