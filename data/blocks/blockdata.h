// Sample blocks: up to 16000 samples of one channel of one record in one of four formats,
// with a reference count, a lock count, discardable memory from a heap and the place of
// their stored blob in a backing block stream.
//
// Memory: a block's samples live in one blob (16-byte blob header, then the samples or their
// packed form, pack.h) taken from a heap. A heap may discard unlocked memory; IMemBytes::Lock
// then answers S_FALSE and the caller reloads it with LoadFromBacking.
//
// Lifetime: a block lives while its reference count or its lock count is above zero. Both
// counts are one atomic state, so exactly one Release or Unlock sees both reach zero and
// destroys the block.
//
// Threads: blocks are used from the GUI thread and the block streamer's worker at once. The
// per-block mutex serialises loading, writing, compacting, rebinding and pattern filling;
// reading a blob also takes the backing stream's lock, after the block's. Interface methods
// throw nothing except WriteBlockData's pack failures (XZEL), which its callers catch.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <vector>

#include "data/blocks/enuminterfaces.h"
#include "platform/com/com.h"
#include "storage/binstream.h"
#include "storage/blockstream.h"
#include "storage/heap.h"
#include "utility/progress.h"
#include "utility/text/zelstring.h"

// The enumerators that blocks make (data/enums/).
struct IEnumFloatEx64;
struct IEnumVectorFloatEx;
struct IEnumShortEx;
struct IEnumFloatPixEx;
struct IEnumTripleFloatPixEx;
struct IZELBlockDataCpp;

namespace ZELData {

inline constexpr DWORD kFormat12Bit = 0x80020000;
inline constexpr DWORD kFormat16Bit = 0x80020001;
inline constexpr DWORD kFormatFloat = 0x80020003;
inline constexpr DWORD kFormatDouble = 0x80020004;

inline constexpr DWORD kMaxBlockSamples = 16000;
// The largest payload (n - 12) a blob may have in any format.
inline constexpr DWORD kMaxBlobPayload = 128000;

// Header flags.
inline constexpr DWORD kBlockOpen = 0x80000000;
inline constexpr DWORD kBlockProvisional = 0x40000000;
// Blob flags.
inline constexpr DWORD kBlobChecksumValid = 0x80000000;
inline constexpr DWORD kBlobPatternData = 0x40000000;

// The unset float (a NaN with a payload): copied and compared by its bits only.
inline constexpr uint32_t kUnsetFloatBits = 0x7F887000;
inline constexpr uint64_t kNoValueDoubleBits = 0x7FF8700000000000ull;
inline float UnsetFloat() { return std::bit_cast<float>(kUnsetFloatBits); }
inline bool IsUnsetBits(float f) { return std::bit_cast<uint32_t>(f) == kUnsetFloatBits; }

// Results.
inline constexpr HRESULT kErrNoBlockData = static_cast<HRESULT>(0xA0048A00);
inline constexpr HRESULT kErrBlockStream = static_cast<HRESULT>(0xA0048210);
// A write of stored blocks that could not read them from the file they came from: the source
// is damaged (cut short, say); the target was not at fault.
inline constexpr HRESULT kErrStoredBlockUnreadable = static_cast<HRESULT>(0xA0048214);

// The block's 16-byte header, persisted as it is.
struct BlockHeader {
  LONGLONG word;  // carried, not interpreted
  DWORD count;
  DWORD flags;
};
static_assert(sizeof(BlockHeader) == 16 && offsetof(BlockHeader, count) == 8);

// The cached minimum and maximum; a NaN in either means not computed.
struct BlockRange {
  float minimum;
  float maximum;
};
static_assert(sizeof(BlockRange) == 8);

// The blob header: n (bytes after this word), checksum, -n, blob flags (bits 0-7 pack method,
// 8-15 packer version).
struct BlobHeader {
  DWORD n;
  DWORD checksum;
  LONG negN;
  DWORD flags;
};
static_assert(sizeof(BlobHeader) == 16 && offsetof(BlobHeader, flags) == 12);
// -n of a length word, and whether a pair adds up to 0 (in 32-bit wrapping arithmetic).
constexpr LONG NegativeOf(DWORD n) { return LONG(0u - n); }
constexpr bool LengthsAgree(DWORD n, LONG negN) { return n + DWORD(negN) == 0; }

// A sink's stream that also takes stored blobs by their place in their backing stream: it
// copies their bytes from the stream's mapping itself when it sends its bytes on (under the
// backing stream's lock, its mapping asked for again then), so that they are not copied
// twice.
struct StoredBlobWriter {
  // Appends the length bytes at position of stream, mapped at address now. S_OK when taken;
  // S_FALSE when not (the caller writes the bytes); else the failure of an earlier write.
  virtual HRESULT WriteStored(BlkIStream *stream, ULONGLONG position, const void *address,
                              ULONG length) = 0;

 protected:
  ~StoredBlobWriter() = default;
};

// The target of WriteBlockData: a sticky error (once nonzero nothing more is written and it is
// the result) and flags (bit 31: strongest packing, which packs the same).
struct BlockSink {
  IStream *stream;
  HRESULT error;
  LONG flags;
  // The stream's StoredBlobWriter face, when it has one.
  StoredBlobWriter *stored = nullptr;
};

// The block's enumerator factories are filled by the enumerators (data/enums/), which register
// one factory per format; until then the factories answer E_NOTIMPL.
enum class BlockEnumKind { Float, Float64, Float64Plain, Vector, Short, MinMaxPix, MeanPix };
struct BlockEnumRequest {
  BlockEnumKind kind;
  DWORD flags;
  IUnknown *channel;  // the owning record channel
  LONGLONG start;     // 0 for a negative start, except for vector enumerators
  LONGLONG end;
  const double *scale;  // {factor, offset} or null
  VARIANT_BOOL live;
  IUnknown *outer;  // aggregating object, or null
  // Per-pixel enumerators.
  const LONGLONG *ticksPerPixel;  // numerator, denominator
  const void *rate;
  LONG startPixel;
  LONG endPixel;
  DWORD policy;  // MinMaxPix: 3 or 5
};
// Makes the enumerator into *out (of the kind's interface, or the inner IUnknown when outer
// is given) with one reference.
using BlockEnumFactory = HRESULT (*)(IZELBlockDataCpp *block, const BlockEnumRequest &request,
                                     void **out);
// Format codes 0x80020000 to 0x80020004; null restores E_NOTIMPL.
void SetBlockEnumFactory(DWORD formatCode, BlockEnumFactory factory);

// Process-wide heaps: the sample heap that loaded blocks take their memory from (set at
// start-up; the plain heap until then) and the plain heap (pattern blobs, recovery buffers).
IHeap *SampleHeap();
void SetSampleHeap(IHeap *heap);
IHeap *PlainHeap();
// The heap that blocks loading their samples from the backing stream take memory from: the
// sample heap when one is set, else a discardable heap of kLoadHeapBytes kept for the process.
// Samples read back from files then stay within that budget: the memory of an unlocked block
// may be taken back, and the block reads its samples again when it is next locked. A load the
// heap cannot serve (every unit locked or in use) takes its memory from the sample heap.
inline constexpr size_t kLoadHeapBytes = size_t(32) << 20;
IHeap *LoadHeap();
// The progress indicator the document manager sets while it recovers a disk buffer
// (not counted); null when none.
IProgress *RecoveryProgress();
void SetRecoveryProgress(IProgress *progress);
// The process-wide empty block stream (no file; carries the plain heap), with a reference.
HBlkIStream EmptyBlockStream();

}  // namespace ZELData

// The allocator of sample memory in the disk buffer, one per channel while it records
// (built with the sampling).
QV_DEFINE_IID(IPersistBlockAlloc, "{BCD5807F-6B96-440D-AD51-889CA94C77C8}");
struct DECLSPEC_NOVTABLE IPersistBlockAlloc : public IUnknown {
  // Flags bit 30: a compaction replacing the last piece; bit 31: no flush of the linked piece.
  virtual void *Alloc(DWORD flags, IZELBlockDataCpp *block, DWORD size, LONG tag) = 0;
  virtual HRESULT GetOffset(void *piece, ULONGLONG *offset) = 0;
  virtual HRESULT GetHeap(IHeap **heap) = 0;
  virtual HRESULT Flush(void *piece, DWORD bytes) = 0;
  virtual HRESULT QueryChunkCount(DWORD reserved, LONG *count) = 0;
  virtual HRESULT QueueBlock(IZELBlockDataCpp *block, LONG tag) = 0;
  virtual HRESULT PopWritten(DWORD reserved, IZELBlockDataCpp **block, LONG *tag,
                             LONGLONG *position) = 0;
  virtual HRESULT NoteWritten(DWORD reserved, IZELBlockDataCpp *block, LONG_PTR argument) = 0;
};
struct DECLSPEC_NOVTABLE IPersistBlockAllocCpp : public IPersistBlockAlloc {
  // The block stream of the heap's file, with a reference.
  virtual HRESULT GetBackingStream(HBlkIStream *stream) = 0;
};

// Lockable memory.
QV_DEFINE_IID(IMemBytes, "{2809F410-3D61-11D2-81B7-00C0DFE13362}");
struct DECLSPEC_NOVTABLE IMemBytes : public IUnknown {
  STDMETHOD(Lock)(DWORD reserved) PURE;
  STDMETHOD(Unlock)() PURE;
  STDMETHOD(Discard)() PURE;
  STDMETHOD_(LONG, GetLockCount)() PURE;
};

QV_DEFINE_IID(IBlockData, "{C9B092D2-3D44-11D2-81B7-00C0DFE13362}");
struct DECLSPEC_NOVTABLE IBlockData : public IMemBytes {
  using BlockHeader = ZELData::BlockHeader;
  using BlockRange = ZELData::BlockRange;

  STDMETHOD_(ULONG, GetRefCount)() PURE;
  STDMETHOD(GetFormatCode)(DWORD *code) PURE;
  STDMETHOD(SetHeader)(const BlockHeader *header) PURE;
  STDMETHOD(GetHeader)(BlockHeader *header) PURE;
  STDMETHOD(GetSampleCount)(DWORD *count) PURE;
  STDMETHOD(SetHeaderFlags)(DWORD bits) PURE;
  STDMETHOD(ClearHeaderFlags)(DWORD bits) PURE;
  STDMETHOD(IsOpen)(VARIANT_BOOL *open) PURE;
  STDMETHOD(GetMaxBlobSize)(DWORD *n) PURE;
  STDMETHOD(GetMaxPackedSize)(DWORD *bytes) PURE;
  STDMETHOD(CreateEmpty)(IZELBlockDataCpp **block) PURE;
  STDMETHOD(Unshare)(IZELBlockDataCpp **block) PURE;
  STDMETHOD(CopyRange)(IHeap *heap, DWORD first, DWORD last, IZELBlockDataCpp **block) PURE;
  STDMETHOD(HasMemory)(VARIANT_BOOL *has) PURE;
  STDMETHOD(ReleaseSavedMemory)(VARIANT_BOOL flag) PURE;
  STDMETHOD(GetAllocSize)(DWORD count, DWORD *bytes) PURE;
  STDMETHOD(AttachMemory)(IHeap *heap, DWORD allocSize, void *blob, VARIANT_BOOL checkLength) PURE;
  STDMETHOD(GetMemory)(DWORD *length, void **blob) PURE;
  STDMETHOD(GetPackKind)(DWORD *kind) PURE;
  STDMETHOD(UnpackBlob)(const void *source, void *destination) PURE;
  STDMETHOD(PackBlob)(const void *source, void *destination, LONG level) PURE;
  STDMETHOD(FlushMemory)(VARIANT_BOOL toFile) PURE;
  STDMETHOD(AppendSamples)
  (DWORD flags, DWORD count, DWORD bytesPerSample, const void *source, VARIANT_BOOL flush,
   DWORD *appended) PURE;
  STDMETHOD(RecoverMemory)
  (DWORD allocSize, void *blob, IHeap *heap, DWORD *count, VARIANT_BOOL *repaired,
   ZEL::String *message) PURE;
  // S_OK (0) when the sum equals the stored checksum, else 1.
  STDMETHOD(ComputeChecksum)(DWORD *sum, VARIANT_BOOL store) PURE;
  STDMETHOD(FillWithPattern)(LONG kind) PURE;
  STDMETHOD(GetSampleValue)(DWORD reserved, DWORD index, const double *scale, double *value) PURE;
  STDMETHOD(GetSampleValueFloat)
  (DWORD reserved, DWORD index, const double *scale, float *value) PURE;
  STDMETHOD(GetRange)(BlockRange *range) PURE;
  STDMETHOD(GetMinMax)(DWORD first, DWORD end, BlockRange *range) PURE;
  STDMETHOD(SetHeaderAndRange)(const BlockHeader *header, const BlockRange *range) PURE;
  STDMETHOD(GetDataBounds)(DWORD reserved, void **first, void **end) PURE;
  STDMETHOD(MakeFloatEnum)
  (DWORD flags, IUnknown *channel, LONGLONG start, LONGLONG end, const double *scale,
   VARIANT_BOOL live, IEnumFloatEx **out) PURE;
  STDMETHOD(MakeMinMaxPixEnum)
  (DWORD flags, IUnknown *channel, const LONGLONG *ticksPerPixel, const void *rate, LONG startPixel,
   LONG endPixel, const double *scale, VARIANT_BOOL live, DWORD kind,
   IEnumTripleFloatPixEx **out) PURE;
  STDMETHOD(MakeMeanPixEnum)
  (DWORD flags, IUnknown *channel, const LONGLONG *ticksPerPixel, const void *rate, LONG startPixel,
   LONG endPixel, const double *scale, VARIANT_BOOL live, DWORD extra, IEnumFloatPixEx **out) PURE;
  STDMETHOD(FillFromEnum)
  (DWORD flags, IEnumFloatEx *source, LONG target, DWORD most, DWORD *read, const double *scale,
   VARIANT_BOOL *full) PURE;
  STDMETHOD(AllocateInAllocator)(IPersistBlockAllocCpp *allocator, LONG tag, DWORD capacity) PURE;
  STDMETHOD(SetAllocationTag)(LONG tag, DWORD reserved, IHeap *heap) PURE;
  STDMETHOD(AllocateInHeap)(IHeap *heap, DWORD capacity, IZELBlockDataCpp **block) PURE;
  STDMETHOD(Compact)(IPersistBlockAllocCpp *allocator) PURE;
  STDMETHOD(LoadFromBacking)(DWORD reserved, IZELBlockDataCpp **locked) PURE;
  STDMETHOD(MakeFloatEnum64)
  (IUnknown *outer, DWORD flags, IUnknown *channel, LONGLONG start, LONGLONG end,
   const double *scale, VARIANT_BOOL live, IUnknown **out) PURE;
  STDMETHOD(MakeVectorEnum)
  (IUnknown *outer, DWORD flags, IUnknown *channel, LONGLONG start, LONGLONG end,
   const double *scale, VARIANT_BOOL live, IUnknown **out) PURE;
  // Kind 0x800000 IEnumShortEx (12- and 16-bit), 0x80000000 IEnumFloatEx.
  STDMETHOD(MakeEnum)
  (IUnknown *outer, DWORD flags, IUnknown *channel, LONGLONG start, LONGLONG end,
   const double *scale, VARIANT_BOOL live, DWORD kind, IUnknown **out) PURE;
};

// The in-process block interface.
struct DECLSPEC_NOVTABLE IZELBlockDataCpp : public IBlockData {
  virtual ~IZELBlockDataCpp() = default;
  // Mode 0 or above stores the sink's position as the new-file position. The sink's error.
  virtual HRESULT WriteBlockData(LONG mode, ZELData::BlockSink *sink, LONGLONG *position) = 0;
  // The format code, then the block record (WriteHeader).
  virtual HRESULT WriteWithCode(ZEL::BinOStream &out, VARIANT_BOOL withReference) = 0;
  virtual HRESULT SwitchToNewFile(const HBlkIStream &stream, DWORD flags) = 0;
  virtual ULONGLONG GetWrittenSize() = 0;
  virtual HRESULT GetWrittenSizeOut(ULONGLONG *size) = 0;
  // Flags bit 31 takes the position; bit 29 marks the block provisional.
  virtual HRESULT SetBacking(const HBlkIStream &stream, const LONGLONG *position, DWORD flags) = 0;
  virtual HRESULT AllocateInBacking(DWORD capacity) = 0;
  virtual const HBlkIStream &GetBackingStream() = 0;
  virtual bool ReadAllocationHeader(BYTE header[24]) = 0;
  virtual HRESULT RebindToBacking(const HBlkIStream &stream) = 0;
  // The sample count, or -1 after an error (reported).
  virtual LONG RecoverFromBacking() = 0;
  virtual LONGLONG GetBackingPosition() = 0;
  virtual HRESULT IsSaved() = 0;
  virtual DWORD GetHeaderFlags() = 0;
  virtual HRESULT ByteSwap(void *blob) = 0;
  virtual HRESULT MakeFloatEnum64Plain(DWORD flags, IUnknown *channel, LONGLONG start, LONGLONG end,
                                       const double *scale, VARIANT_BOOL live,
                                       IEnumFloatEx64 **out) = 0;
  // Clears out and answers E_INVALIDARG.
  virtual HRESULT Unused(void *, void *, void *, void *, void *, void *, void *, void *, void *,
                         void *, void **out) = 0;
  virtual HRESULT ComputeMinMax(DWORD first, DWORD end, ZELData::BlockRange *range) = 0;
};

namespace ZELData {

// The block streams that stored block records name, each held once; index 0 is the stream
// the table was made with.
class StoredStreams {
 public:
  static constexpr DWORD kNone = 0xFFFFFFFF;
  StoredStreams() = default;
  explicit StoredStreams(HBlkIStream first) : m_first(first.Detach()) {}
  // The stream's index, added (with a reference) when it is not held yet; kNone for null.
  DWORD IndexOf(BlkIStream *stream);
  // The stream at index; null for kNone.
  const HBlkIStream &At(DWORD index) const;
  DWORD Count() const { return DWORD(m_more.size()) + 1; }

 private:
  HBlkIStream m_first;
  std::vector<HBlkIStream> m_more;
  HBlkIStream m_none;
};

// What a block record gives: enough to make its block later, exactly as reading the record
// would have made it.
struct StoredBlock {
  BlockHeader header;
  BlockRange range;
  LONGLONG position;
  DWORD stream;  // the backing stream's index in the records' StoredStreams
  WORD format;   // the format code's low word (the codes are 0x8002xxxx)
  // Nonzero for records of streams of version 3 or less: the block is bound as SetBacking
  // binds (saved, new-file position 0).
  WORD bound;
};
static_assert(sizeof(StoredBlock) == 40);

// How many times, in this process, a block has read its samples from its backing stream.
ULONGLONG BlockLoadsFromBacking();

// Takes one lock on the block, reading its samples from the backing stream first when it has
// none: S_OK when locked, else the load's failure (a block that failed to load holds the
// pattern data, which Lock then gives). Another thread may load the block, or its memory be
// taken back, between the lock and the load; both are tried again then.
HRESULT LockLoaded(IZELBlockDataCpp *block);

// A pass over samples not wanted again soon (summarising them, say): the blocks that the
// thread loads from their backing streams into the load heap while it lives give that memory
// back when it ends, unless still locked, instead of pushing out of the heap the samples
// that are wanted. A scope opened inside another does nothing of its own.
class ReadOnce {
 public:
  ReadOnce();
  ~ReadOnce();
  ReadOnce(const ReadOnce &) = delete;
  ReadOnce &operator=(const ReadOnce &) = delete;
  // Notes a block this thread has just loaded into the load heap, when a scope is open.
  static void Loaded(IZELBlockDataCpp *block);

 private:
  std::vector<IZELBlockDataCpp *> m_loaded;  // with a reference each
  bool m_outer;
};

}  // namespace ZELData

// The common implementation; never made by itself.
class BlockDataBase;
int ReadBlockDataLegacy(ZEL::BinIStream &in, IZELBlockDataCpp **block);
int CreateStoredBlock(const ZELData::StoredBlock &record, const ZELData::StoredStreams &streams,
                      IZELBlockDataCpp **block);

class BlockDataBase : public IZELBlockDataCpp {
 public:
  BlockDataBase(const BlockHeader &header);
  // Bound to backing (its reference adopted) from the start instead of the empty stream;
  // a null backing leaves the block unbound until ReadRecord binds it (block records whose
  // stream is named by reference).
  BlockDataBase(const BlockHeader &header, HBlkIStream backing);
  // Shares only the backing stream.
  explicit BlockDataBase(const BlockDataBase &other);
  BlockDataBase &operator=(const BlockDataBase &) = delete;
  ~BlockDataBase() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Lock(DWORD reserved) override;
  STDMETHODIMP Unlock() override;
  STDMETHODIMP Discard() override;
  STDMETHODIMP_(LONG) GetLockCount() override;

  STDMETHODIMP_(ULONG) GetRefCount() override;
  STDMETHODIMP SetHeader(const BlockHeader *header) override;
  STDMETHODIMP GetHeader(BlockHeader *header) override;
  STDMETHODIMP GetSampleCount(DWORD *count) override;
  STDMETHODIMP SetHeaderFlags(DWORD bits) override;
  STDMETHODIMP ClearHeaderFlags(DWORD bits) override;
  STDMETHODIMP IsOpen(VARIANT_BOOL *open) override;
  STDMETHODIMP Unshare(IZELBlockDataCpp **block) override;
  STDMETHODIMP HasMemory(VARIANT_BOOL *has) override;
  STDMETHODIMP ReleaseSavedMemory(VARIANT_BOOL flag) override;
  STDMETHODIMP GetMemory(DWORD *length, void **blob) override;
  STDMETHODIMP FlushMemory(VARIANT_BOOL toFile) override;
  STDMETHODIMP GetRange(BlockRange *range) override;
  STDMETHODIMP GetMinMax(DWORD first, DWORD end, BlockRange *range) override;
  STDMETHODIMP SetHeaderAndRange(const BlockHeader *header, const BlockRange *range) override;
  STDMETHODIMP AllocateInAllocator(IPersistBlockAllocCpp *allocator, LONG tag,
                                   DWORD capacity) override;
  STDMETHODIMP SetAllocationTag(LONG tag, DWORD reserved, IHeap *heap) override;
  STDMETHODIMP AllocateInHeap(IHeap *heap, DWORD capacity, IZELBlockDataCpp **block) override;
  STDMETHODIMP Compact(IPersistBlockAllocCpp *allocator) override;
  STDMETHODIMP LoadFromBacking(DWORD reserved, IZELBlockDataCpp **locked) override;

  HRESULT WriteBlockData(LONG mode, ZELData::BlockSink *sink, LONGLONG *position) override;
  HRESULT SwitchToNewFile(const HBlkIStream &stream, DWORD flags) override;
  ULONGLONG GetWrittenSize() override { return m_writtenSize; }
  HRESULT GetWrittenSizeOut(ULONGLONG *size) override;
  HRESULT SetBacking(const HBlkIStream &stream, const LONGLONG *position, DWORD flags) override;
  HRESULT AllocateInBacking(DWORD capacity) override;
  const HBlkIStream &GetBackingStream() override { return m_backing; }
  bool ReadAllocationHeader(BYTE header[24]) override;
  HRESULT RebindToBacking(const HBlkIStream &stream) override;
  LONG RecoverFromBacking() override;
  LONGLONG GetBackingPosition() override { return m_position; }
  HRESULT IsSaved() override { return m_saved ? S_OK : S_FALSE; }
  DWORD GetHeaderFlags() override { return m_header.flags; }
  HRESULT ByteSwap(void *) override { return S_OK; }
  HRESULT Unused(void *, void *, void *, void *, void *, void *, void *, void *, void *, void *,
                 void **out) override;

  // The block record after the format code: header word, count, flags, range, the backing
  // reference (with references) and the position. E_FAIL when the stream failed.
  HRESULT WriteHeader(ZEL::BinOStream &out, bool withReference);
  // The format code, then the block record.
  HRESULT WriteRecord(ZEL::BinOStream &out, DWORD code, bool withReference);
  // Reads the record after the format code. E_FAIL when the stream failed; throws XZEL
  // 0xA0048200 for a backing reference out of order or range.
  HRESULT ReadHeader(ZEL::BinIStream &in);
  // ReadHeader for a block already bound to the input's block stream.
  HRESULT ReadRecord(ZEL::BinIStream &in);
  // Fills the block with pattern data and reports the text once per file (block_errors.h).
  void NotifyError(const ZEL::String &text);
  // The stored blob header at the position, in the 16-byte form of any generation; 0 when
  // read and n - 12 <= 128000, else 1 (or the failure of opening the stream). The caller
  // holds the backing stream's lock.
  HRESULT ReadBlobHeader(ZELData::BlobHeader *header);
  // The n - 12 payload bytes after the stored header into the blob; 0 when all arrived.
  HRESULT ReadBlobBody(void *blob);

  // For inspection.
  LONGLONG GetNewFilePosition() const { return m_newFilePosition; }
  bool SwitchPending() const { return m_switchPending != 0; }
  IHeap *Heap() const { return m_heap; }
  DWORD AllocSize() const { return m_allocSize; }
  const BlockRange &CachedRange() const { return m_range; }

 protected:
  friend int ReadBlockDataLegacy(ZEL::BinIStream &in, IZELBlockDataCpp **block);
  friend int CreateStoredBlock(const ZELData::StoredBlock &record,
                               const ZELData::StoredStreams &streams, IZELBlockDataCpp **block);

  // The format's sample size.
  virtual DWORD SampleSize() const = 0;
  // The code that selects the format's packer and factories (0x80020004 for doubles).
  virtual DWORD FactoryCode() const = 0;

  // Writes the empty blob {12, 0, -12, 0}.
  static void WriteEmptyBlob(void *blob);
  // Allocates from the heap and takes one heap lock on the piece; null without memory.
  static void *AllocLocked(IHeap *heap, ULONG size, void **handle);
  // AllocLocked for samples read from the backing stream: from LoadHeap, else from the sample
  // heap; *heap is the heap that gave the piece.
  static void *AllocLoaded(ULONG size, IHeap **heap, void **handle);
  // Takes a reference on heap and releases the old one.
  void SetHeap(IHeap *heap);
  // Frees the memory through the heap (when there are both) and drops it.
  void FreeMemory();
  void Destroy();
  HRESULT LoadLocked(IZELBlockDataCpp **locked);
  // Writes the blob with its -n word set from n; a scratch blob may be changed to do so.
  // A blob that lies whole in the mapping of mappedFrom at the block's position may go to the
  // sink by its place.
  HRESULT WriteBlob(ZELData::BlockSink *sink, BYTE *blob, bool scratch = false,
                    BlkIStream *mappedFrom = nullptr);
  HRESULT MakeEnumerator(const ZELData::BlockEnumRequest &request, void **out);

  // The lifetime state: references in the high half, locks in the low half.
  static constexpr uint64_t kOneRef = uint64_t(1) << 32;
  static constexpr uint64_t kLockMask = 0xFFFFFFFFull;

  BlockHeader m_header;
  BlockRange m_range;
  std::atomic<uint64_t> m_state{0};
  void *m_memory = nullptr;  // registered with the heap, which clears it when it discards
  DWORD m_allocSize = 0;
  IHeap *m_heap = nullptr;
  HBlkIStream m_backing;
  LONGLONG m_position = 0;
  LONGLONG m_newFilePosition = 0;
  SHORT m_switchPending = 0;
  SHORT m_saved = 0;
  ULONGLONG m_writtenSize = 0;
  std::recursive_mutex m_lock;
};

// Makes the block of the format table for code with the header, the unset range, no memory,
// no heap and the empty backing stream, without a reference; null for any other code.
BlockDataBase *BlockDataFactory(DWORD code, const ZELData::BlockHeader &header);
// The same bound to backing (its reference adopted, null as for the constructor); null,
// backing released, for another code.
BlockDataBase *BlockDataFactory(DWORD code, const ZELData::BlockHeader &header,
                                HBlkIStream backing);
// BlockDataFactory with one reference; 0 when a block was made, nonzero with null otherwise.
int CreateBlockData(DWORD code, const ZELData::BlockHeader &header, IZELBlockDataCpp **block);
// Reads a block record of the stream's version: 0 with the block (one reference), or 1 and
// no block for a code outside 0x80020000, 0x80020001, 0x80020003 or a stream that failed
// before the code. Throws XZEL 0xA0048200 for a broken backing reference.
int ReadBlockDataLegacy(ZEL::BinIStream &in, IZELBlockDataCpp **block);
// The block stream that the block records of an input stream are bound to when they name
// none: a map stream's document stream, else the empty stream.
HBlkIStream InputBlockStream(ZEL::BinIStream &in);
// ReadBlockDataLegacy without making the block: the record into *record, its backing stream
// into streams (made with the stream's InputBlockStream). The same results and exceptions.
int ReadStoredBlock(ZEL::BinIStream &in, ZELData::StoredStreams &streams,
                    ZELData::StoredBlock *record);
// Up to n records appended to records by ReadStoredBlock, while the stream is good: 0, or 1
// at the first record that fails or leaves the stream failed (not appended).
int ReadStoredBlocks(ZEL::BinIStream &in, ZELData::StoredStreams &streams, DWORD n,
                     std::vector<ZELData::StoredBlock> &records);
// Block records without a backing reference (streams of version 16 or later) are 36 bytes.
inline constexpr size_t kPlainRecordSize = 36;
// The next n block records, not consumed, when they are all such records held whole in the
// stream's window, each with a code of the format table; else null.
const BYTE *PeekPlainRecords(ZEL::BinIStream &in, DWORD n);
// The record of such bytes (bound to stream index 0), as ReadStoredBlock gives it; ranged:
// the stream's header kind is not 0. False for a code outside the table.
bool ParsePlainRecord(const BYTE *p, bool ranged, ZELData::StoredBlock &r);
// The block a record describes, with one reference: 0, or 1 and null for a code outside the
// format table.
int CreateStoredBlock(const ZELData::StoredBlock &record, const ZELData::StoredStreams &streams,
                      IZELBlockDataCpp **block);
