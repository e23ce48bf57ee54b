// All-channel blocks: one span of one record across all channels, with one entry (sample
// block, units, settings element) per channel and the comments of the span; their stream
// forms.
//
// Threads: a block is changed on the GUI thread; the data object's data lock guards its
// comment list. Reference counts are atomic.
#pragma once

#include <atomic>
#include <vector>

#include "data/recording/blockcomments.h"
#include "data/recording/recordchannel.h"
#include "platform/com/refcount.h"
#include "utility/arrays/bitset.h"

QV_DEFINE_IID(IAllChan, "{53E49451-8EE6-11D2-8211-00C0DFE13362}");
struct DECLSPEC_NOVTABLE IAllChan : public IUnknown {
  STDMETHOD(GetRate)(double *rate) PURE;
  STDMETHOD(GetLength)(DWORD *length) PURE;
  STDMETHOD(GetRecordIndex)(LONG *index) PURE;
  STDMETHOD(GetStartInRecord)(LONG *tick) PURE;
  STDMETHOD(GetEndInRecord)(LONG *tick) PURE;
  // Clears its value and answers E_NOTIMPL.
  STDMETHOD(Unused)(LONGLONG *value) PURE;
  STDMETHOD(FindComment)(ITrevoComment *comment, LONG *index) PURE;
  STDMETHOD(RemoveComment)(DWORD index) PURE;
  STDMETHOD(GetBlockIndex)(LONG *index) PURE;
  STDMETHOD(GetDataStart)(DWORD *tick) PURE;
  STDMETHOD(GetDataStart64)(ULONGLONG *tick) PURE;
  virtual ~IAllChan() = default;
};

namespace ZELData {

inline constexpr DWORD kMaxBlockEntries = 64;
inline constexpr DWORD kSpanStartsRecord = 0x80000000;

// One channel's entry of an all-channel block.
class BlockRep final
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>, IRefCountBase> {
 public:
  BlockRep();
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  // A new entry (one reference) sharing everything, or with cloned blocks when deep.
  BlockRep *Clone(bool deep) const;

  UnitConvHandle units;
  UnitConvHandle units2;
  CComPtr<IZELBlockDataCpp> block;
  CComPtr<IZELBlockDataCpp> block2;
  DataSettings::SettingsHandle settings;

 private:
  ~BlockRep() = default;
};

using BlockRepHandle = CComPtr<BlockRep>;

// The per-channel entries; null where a channel has no block.
class BlockArray {
 public:
  explicit BlockArray(DWORD n = 0) : m_entries(n) {}
  DWORD GetCount() const { return DWORD(m_entries.size()); }
  BlockRep *GetAt(DWORD i) const { return i < m_entries.size() ? m_entries[i].p : nullptr; }
  void SetAt(DWORD i, BlockRep *entry);
  void SetCount(DWORD n) { m_entries.resize(n); }
  // Replaces a shared entry by its clone; the entry, or null past the count.
  BlockRep *MakeUnique(DWORD i);

  // u16 count (above 64 throws XOutOfRange), then per entry a byte and, when set, the block
  // record, the units and (format above 12) the settings element. Trailing empty entries are
  // dropped.
  void Read(ZEL::BinIStream &in);

 protected:
  std::vector<BlockRepHandle> m_entries;
};

// The timing header of an all-channel block.
struct AllChanInfo {
  Rational rate{0, 1};
  double startTime[2];
  LONG timeZeroTick = 0;
  DWORD flags = kSpanStartsRecord;
  ZEL::Bitset channels;
  DWORD length = 0;
  LONG recordIndex = -1;
  LONG blockInRecord = 0;

  AllChanInfo();
  // The legacy layout below stream format 5, else a version (above 3 throws XZEL
  // 0xA0048205): 3 carries length and flags only, 2 an int32 rate pair, 0 and 1 a double
  // rate, all three then the timing fields.
  void Read(ZEL::BinIStream &in);
};

// What a stream of blocks carries over from one block to the next.
struct BlockReadContext {
  ULONGLONG dataTicks = 0;   // ticks of the data before the block
  LONGLONG recordTicks = 0;  // ticks of the current record before the block
  LONG blockIndex = 0;       // the block's index in the data
  Rational rate{0, 1};       // the record's timing, for blocks that carry none
  double startTime[2] = {0, 0};
  LONG timeZeroTick = 0;
};

class AllChan final
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>, IAllChan>,
      public AllChanInfo,
      public BlockArray {
 public:
  // Memory for a run of blocks made in one go (a stream's blocks): `new (pool) AllChan(...)`
  // takes it from one shared allocation for up to count blocks; the allocation goes when the
  // last block in it does. Blocks past the count, and blocks made with a plain new, take their
  // own.
  class Pool {
   public:
    explicit Pool(DWORD count) : m_count(count) {}
    ~Pool();
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

   private:
    friend class AllChan;
    struct Slab;
    void *Take(size_t size);
    Slab *m_slab = nullptr;
    DWORD m_count;
    DWORD m_used = 0;
  };
  static void *operator new(size_t size);
  static void *operator new(size_t size, Pool &pool) { return pool.Take(size); }
  static void operator delete(void *object);
  static void operator delete(void *object, Pool &) { operator delete(object); }


  explicit AllChan(DWORD channels = 0);
  // A copy sharing (or, when deep, cloning) the entries; with comments, each source comment
  // cloned at its own tick into the copy.
  AllChan(const AllChan &source, bool deep, bool withComments = false);
  // Reads a block written by Write; the context gives its place and moves on by its length.
  AllChan(ZEL::BinIStream &in, BlockReadContext &context);
  ~AllChan() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  STDMETHODIMP GetRate(double *rate) override;
  STDMETHODIMP GetLength(DWORD *length) override;
  STDMETHODIMP GetRecordIndex(LONG *index) override;
  STDMETHODIMP GetStartInRecord(LONG *tick) override;
  STDMETHODIMP GetEndInRecord(LONG *tick) override;
  STDMETHODIMP Unused(LONGLONG *value) override;
  STDMETHODIMP FindComment(ITrevoComment *comment, LONG *index) override;
  STDMETHODIMP RemoveComment(DWORD index) override;
  STDMETHODIMP GetBlockIndex(LONG *index) override;
  STDMETHODIMP GetDataStart(DWORD *tick) override;
  STDMETHODIMP GetDataStart64(ULONGLONG *tick) override;

  // Format 3, length, flags, the entries and the logged comments.
  HRESULT Write(ZEL::BinOStream &out, bool withReferences) const;
  // The u16 count of the stored comments (flag 0x80000000), then each one's stored form.
  void WriteComments(ZEL::BinOStream &out) const;

  // Makes this block the comment's owner and inserts it (with a reference) in tick order; the
  // index, or CommentArray::kNotFound for no comment.
  ULONG AddComment(ITrevoComment *comment);

  CommentArray *Comments() const { return m_comments; }
  ULONGLONG startTickInData = 0;
  LONGLONG startTickInRecord = 0;
  LONG blockIndex = -2;

 private:
  CommentArray *m_comments = nullptr;
};

}  // namespace ZELData
