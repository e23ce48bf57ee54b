// Records: one run of continuous sampling with its time base, its all-channel blocks and one
// record channel per channel and kind; their stream form.
//
// Threads: a record has no lock of its own; the data object's record-list lock guards its
// channel arrays and its data lock the comment lists of its blocks.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "data/recording/allchan.h"
#include "data/recording/recordchannel.h"
#include "data/recording/unitsarray.h"
#include "platform/com/refcount.h"

namespace Trevo {
class BlockStreamer;
}

QV_DEFINE_IID(IZELRecord, "{58EBEC96-5464-4E7F-A4EB-0B890C819F24}");
struct DECLSPEC_NOVTABLE IZELRecord : public IUnknown {
  STDMETHOD(GetLength)(LONG *length) PURE;
  STDMETHOD(GetBlockCount)(DWORD *count) PURE;
  STDMETHOD(Clone)(IZELRecord **copy) PURE;
  STDMETHOD(CloneRange)
  (DWORD flags, LONG startTick, LONG endTick, IUnknown *owner, IHeap *allocator,
   const ZEL::Bitset *channelMask, IZELRecord **copy) PURE;
  STDMETHOD(GetFlags)(DWORD *flags) PURE;
  virtual ~IZELRecord() = default;
};

namespace ZELData {

inline constexpr DWORD kRecordLegacySettings = 0x2000000;
inline constexpr DWORD kCopyMovesStartTime = 0x8000000;
inline constexpr DWORD kCopyMaskedChannels = 0x10000000;
inline constexpr DWORD kCopySkipCalculated = 0x20000000;
inline constexpr DWORD kChooseShownStore = 0x40000000;
inline constexpr DWORD kWriteBackingReferences = 0x80000000;
// A channel being sampled whose list is still empty writes its prepared block (the disk
// buffer's record of a record that joins the list).
inline constexpr DWORD kWriteOnlineBlocks = 0x40000000;
inline constexpr DWORD kCopyNoComments = 0x40000000;  // range copies of all-channel blocks
inline constexpr LONG kUniformBlockLength = 16000;
// Record index of the data's default record.
inline constexpr DWORD kDefaultRecord = 0x7FFFFFFE;

// Channel kinds (the low byte of a kind word).
inline constexpr DWORD kSampledKind = 1;
inline constexpr DWORD kCalculatedKind = 2;
// The raw input of a device channel: only the blocking enumerator serves it.
inline constexpr DWORD kRawInputKind = 3;
inline constexpr DWORD kVirtualKind = 4;

using ChannelHandle = CComPtr<RecordChannelBase>;

// The descriptive fields a record copy copies as a whole.
struct RecordFields {
  Rational tickInterval{0, 1};  // seconds per tick
  double startTime[2];
  LONG timeZeroTick = 0;
  LONGLONG startOffset = 0;
  ULONGLONG startTick = 0;
  LONG firstBlock = 0;
  LONG length = 0;
  LONG allocatedTicks = 0;
  ZEL::String text;
  DataSettings::SettingsList settings;
  DWORD flags = 0;

  RecordFields();
};

class Record
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>, IZELRecord>,
      public RecordFields {
 public:
  explicit Record(IUnknown *owner);
  // A record made for a block that starts one: timing from the block, and for each entry
  // whose block holds memory a sampled channel with the entry's units and settings. A channel
  // takes one sample per tick, a first block of length samples and then blocks of blockSize
  // samples, or, with samplesPerTick naming
  // another rate for its index, that rate and blocks of as many samples as its entry holds.
  Record(IUnknown *owner, const AllChan &block, LONG recordIndex, LONG length, LONG blockSize,
         const std::vector<Rational> *samplesPerTick = nullptr);
  // A full copy: fields, clones of every channel and a copy of every block.
  explicit Record(const Record &source);
  // The tick range [startTick, endTick) of source (channels in channelMask when flags carry
  // kCopyMaskedChannels).
  Record(const Record &source, DWORD flags, LONG startTick, LONG endTick, IUnknown *owner,
         IHeap *allocator, const ZEL::Bitset *channelMask);
  ~Record() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP GetLength(LONG *length) override;
  STDMETHODIMP GetBlockCount(DWORD *count) override;
  STDMETHODIMP Clone(IZELRecord **copy) override;
  STDMETHODIMP CloneRange(DWORD flags, LONG startTick, LONG endTick, IUnknown *owner,
                          IHeap *allocator, const ZEL::Bitset *channelMask,
                          IZELRecord **copy) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;

  // With kChooseShownStore the calculated channel when present, else the sampled one;
  // otherwise the low byte picks the array (4 virtual, 2 calculated, else sampled). No
  // reference; null past the array.
  RecordChannelBase *GetChannel(DWORD kindWord, DWORD index) const;
  // -1 and S_OK when GetChannel finds a channel, else 0 and S_FALSE.
  HRESULT HasChannel(DWORD kindWord, DWORD index, LONG *found) const;
  // Puts channel (with a reference; the old one released) at index of the kind's array,
  // growing it; an index above 63 is refused with E_INVALIDARG except for virtual channels.
  HRESULT PutChannel(DWORD kind, DWORD index, RecordChannelBase *channel);
  HRESULT PutSampledChannel(DWORD index, RecordChannelBase *channel);
  void TrimChannelArrays();

  // The block holding tick and the tick within it; -1 past the blocks. A tick at or past the
  // length gives the last block at its length (block 0 at 0 without blocks).
  LONG FindBlock(LONG tick, LONG *tickInBlock) const;
  // Sets the tick interval (seconds per tick); every channel keeps its own sample rate and
  // counts its samples per tick anew. E_INVALIDARG (nothing changed) for an interval that is
  // not positive.
  HRESULT SetSampleRate(const LONGLONG interval[2]);
  void Attach(IUnknown *owner, LONG recordIndex, LONG firstBlock, ULONGLONG startTick);
  // Ends the record before block index blockEnd of the owner's block index, whose entry
  // blockEnd - 1 is previous: the length becomes previous's end tick within its record (0 for
  // blockEnd 0 or no previous), and every sampled channel is given the length and the number
  // of the record's blocks.
  void SetEndBlock(DWORD blockEnd, const AllChan *previous);
  // Appends the block and hands its sample blocks to the sampled channels.
  void TakeBlock(AllChan *block);
  // The record's settings text under key: settings still in the older single-element form
  // are read as converted. E_FAIL, text untouched, when no setting has the key.
  HRESULT GetSettingsText(ZEL::String *text, const ZEL::String &key) const;
  // Converts settings of the older form for good; done before the first change.
  void ConvertLegacySettings();

  // For each channel index below the larger of the sampled and calculated counts: the
  // conversion of the calculated channel where calculated names the index, else of the sampled
  // one (the default conversion without a channel), stored in units and marked in set.
  void FillUnitsConversions(UnitsArray &units, ZEL::Bitset &set,
                            const ZEL::Bitset *calculated) const;
  // Clears changed; for each such index with a channel: an index already set holding a
  // different conversion is marked in changed; a different or unset one is stored and set.
  void CollectUnitsChanges(UnitsArray &units, ZEL::Bitset &set, ZEL::Bitset &changed,
                           const ZEL::Bitset *calculated) const;

  // The least of the length and the ticks each sampled and each stored virtual channel holds.
  LONGLONG GetAvailableLength() const;
  // For each block in turn, every sampled channel writes that block's data; E_FAIL once the
  // sink failed, E_ABORT when the progress asks to stop, else the last channel failure.
  HRESULT WriteBlocksPart(BlockSink *sink, IProgress *progress) const;

  // Reads the fields after the class code, the blocks and the sampled channels. Throws XZEL:
  // 0xA0048205 newer version, 0xA0048200 a failed stream before or inside the blocks,
  // 0xA0048210 "Record AllChan array size error", 0xA0048203 a bad channel count pair; E_FAIL
  // for a stream that failed later.
  HRESULT ReadFields(ZEL::BinIStream &in, DWORD flags);
  // flags kWriteBackingReferences: the channels' block records name their backing streams
  // (the disk buffer's maps).
  HRESULT WriteFields(ZEL::BinOStream &out, DWORD flags = 0) const;
  // Reads a class code; 0 makes a record of owner that reads its fields (flags << 28).
  static HRESULT ReadFromStream(IUnknown *owner, ZEL::BinIStream &in, Record **out, DWORD flags);

  // ---- Sampling (recordonline.cpp), on the GUI thread.
  // Starts the run: uniform blocks, length and allocated ticks 0, the start offset and
  // time-zero tick kept; every present sampled channel starts recording from source, into a
  // channel allocator over heap and streamer when a streamer is given, else into the sample
  // heap. The sampled array then ends at its last present channel. Without recording the
  // channels only monitor: they keep their newest blocks. The first failure.
  HRESULT OnRecordStart(DWORD flags, IUnknown *source, LONGLONG offset, LONG zeroTick, IHeap *heap,
                        const std::shared_ptr<Trevo::BlockStreamer> &streamer,
                        bool recording = true);
  // Appends block with a reference and 16000 ticks of room; with out writes 0, the block's
  // index in the record and the block with its references.
  void AppendOnlineBlock(AllChan *block, ZEL::BinOStream *out);
  // Every sampled channel takes data up to the length plus ticks, at most to the end of the
  // room (all of it for negative ticks); the length and current's length grow by what was
  // taken, added gets the growth and full whether the room is used up. S_FALSE when a channel
  // ran out of memory (the length then stops at the most any channel holds), a channel's
  // failure code when one failed, else S_OK.
  HRESULT PullOnlineData(AllChan *current, LONGLONG ticks, LONG *added, bool *full);
  // Starts the record channel of a calculation attached while the record is sampled. The
  // calculations have no face yet that binds a channel to its allocator: E_INVALIDARG
  // without a record channel for the identifier, else E_FAIL.
  HRESULT StartChannelCalculation(ULONGLONG channelId);
  // Ends the online state of every sampled channel; flags kKeepDataSource keeps the sources.
  void OnRecordStop(DWORD flags);
  // Count pair of the sampled slots; per slot 0, or 1 and the channel's written blocks bound to
  // stream with the open one; then 0xFFFFFFFF. Without out only the blocks are bound. S_OK
  // when a channel wrote blocks, else S_FALSE or the first failure.
  HRESULT WriteOnlineUpdates(const HBlkIStream &stream, ZEL::BinOStream *out);
  // Reads what WriteOnlineUpdates wrote; XZEL 0xA0048200 for a bad count pair, a count above
  // the sampled slots or a flag for an empty slot. A failed stream reads nothing.
  HRESULT ReadOnlineUpdates(ZEL::BinIStream &in);
  // The record's end as code 2 logs it: the length, the count pair of sampled slots, per
  // slot 1 and the channel's end state or 0.
  void WriteLengthUpdate(ZEL::BinOStream &out) const;
  // Reads it (XZEL 0xA0048203 for a bad pair or another slot count, 0xA0048200 for a flag of
  // an empty slot) and recovers the length; E_FAIL on a stream that has already failed.
  HRESULT ReadLengthUpdate(ZEL::BinIStream &in);
  // Every sampled channel rebuilds its blocks from what it holds; the length becomes length,
  // or with a negative one the most any channel holds; then the uniform blocks are rebuilt.
  // XZEL E_FAIL when the record has no blocks.
  void RecoverLength(LONG length);
  // Sizes the block list to length / 16000 + 1 (copies of the first block, record-start bits
  // cleared), every block 16000 long and the last the rest. E_FAIL without blocks.
  HRESULT RebuildUniformBlocks();
  // The blocks from the one holding tick to the end (count pair, then index and block with
  // references each), then the count pair of sampled slots and per slot 1 and the channel's
  // blocks from tick, or 0.
  HRESULT WriteIncremental(ZEL::BinOStream &out, LONG tick) const;
  // Reads what WriteIncremental wrote. A block index may replace a block of the record or
  // append right after its last block; any other index raises XZEL 0xA0048200.
  void ReadIncrementalBlocks(ZEL::BinIStream &in);

  // Every sampled channel and every stored virtual channel refers its blocks up to the one
  // holding tick (kEndTick32: all) to the newly saved file; the first failure.
  HRESULT SwitchToNewFile(const HBlkIStream &stream, LONG tick, DWORD flags);

  // Drops the last block and its room.
  void DropLastBlock();

  IUnknown *Owner() const { return m_owner; }
  DWORD BlockCount() const { return DWORD(m_blocks.size()); }
  AllChan *Block(DWORD i) const { return i < m_blocks.size() ? m_blocks[i].p : nullptr; }
  DWORD ChannelCount(DWORD kind) const;
  bool uniformBlocks = false;

 private:
  std::vector<ChannelHandle> &Array(DWORD kind);
  const std::vector<ChannelHandle> &Array(DWORD kind) const;
  // The length of block i (16000 when the uniform flag is set and i > 0).
  LONG BlockLength(DWORD i) const;

  IUnknown *m_owner;
  std::vector<CComPtr<AllChan>> m_blocks;
  std::vector<ChannelHandle> m_sampled;
  std::vector<ChannelHandle> m_calculated;
  std::vector<ChannelHandle> m_virtual;
};

// The data's default record (the current channel setup and the template of new records): a
// plain member of its data object, so AddRef and Release count nothing and answer 1.
class RecordNonCOM final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, Record> {
 public:
  explicit RecordNonCOM(IUnknown *owner) : RefCounted(owner) {}
  RecordNonCOM(const RecordNonCOM &) = delete;
  RecordNonCOM &operator=(const RecordNonCOM &) = delete;

  static constexpr DWORD RecordIndex() { return kDefaultRecord; }
};

// A range copy of an all-channel block: [start, end) of every entry through the heap, and
// (without kCopyNoComments) the comments at ticks [start, end), or up to the end inclusive when
// end reaches the source's length, moved by -start. With kCopyMaskedChannels and a mask naming
// a channel (and no set fill), comments of one channel outside the mask are left out.
AllChan *CopyAllChanRange(const AllChan &source, LONG start, LONG end, IHeap *allocator,
                          DWORD flags = 0, const ZEL::Bitset *channelMask = nullptr);
// The range copy [start, end) through the default heap, end 0xFFFF standing for the source's
// length, made only when start < end <= length. True when no copy was made (*out null) or the
// copy is empty.
bool CopyAllChanShortRange(const AllChan &source, DWORD flags, WORD start, WORD end,
                           const ZEL::Bitset *channelMask, AllChan **out);

}  // namespace ZELData
