/*
 * Builds, copies, reads and writes the blocks that cover one span of a record across all channels,
 * and supplies their memory. Reading goes header first, then the per-channel entries, then the
 * comments. A BlockReadContext passed from block to block supplies each block's place, and its
 * timing when the stream carries none. Current streams store just length and flags in the header,
 * so reading relies on a context filled with the record's timing. Entries are reference counted
 * and may be shared between blocks until one is made unique. Blocks made through a pool share
 * slabs that can outlive it.
 */
#include "data/recording/allchan.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "data/blocks/fastread.h"
#include "utility/text/numtext.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

// A rate given as a double, as the nearest small fraction in lowest terms.
Rational RateOf(double rate) {
  // A fraction that MakeRational refuses becomes 0/1, the value the stream constructor takes to
  // mean that no rate was given.
  LONG numerator = 0;
  LONG denominator = 1;
  ZEL::ApproximateFraction(rate, &numerator, &denominator);
  Rational r;
  return MakeRational(numerator, denominator, &r) ? r : Rational(0, 1);
}

// The legacy rate table: 0 to 27 in 1-2-4 steps from 0.1 to 1e8, -1 to -11 slow rates.
double LegacyRate(SHORT index) {
  static const double kSlow[] = {0.5,       0.2,       0.1,       1.0 / 15,  1.0 / 30,  1.0 / 60,
                                 1.0 / 120, 1.0 / 300, 1.0 / 600, 1.0 / 900, 1.0 / 1800};
  // Index 5 gives step 4 (5 % 3 = 2) times 10^0, so 4; index 27 gives 1 times 10^8. Slow index -3
  // reads kSlow[2], 0.1. An index outside both ranges gives 0.
  if (index >= 0 && index <= 27) {
    static const double kSteps[] = {1, 2, 4};
    return kSteps[index % 3] * std::pow(10.0, index / 3 - 1);
  }
  if (index >= -11 && index <= -1) return kSlow[-index - 1];
  return 0;
}

}  // namespace

// ---- BlockRep

BlockRep::BlockRep() : settings(DataSettings::SettingsRep::Default()) {
  UnitConvHandle::InitDefault(units);
  UnitConvHandle::InitDefault(units2);
}

STDMETHODIMP BlockRep::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IRefCountBase>(this, iid, object);
}

BlockRep *BlockRep::Clone(bool deep) const {
  auto *copy = new BlockRep();
  copy->units = units;
  copy->units2 = units2;
  copy->settings = settings;
  // The constructor has left both blocks null, so a source without a block yields a clone without
  // one. Units and settings are assigned the same way in both modes.
  if (deep) {
    if (block) block->Unshare(&copy->block);
    if (block2) block2->Unshare(&copy->block2);
  } else {
    copy->block = block;
    copy->block2 = block2;
  }
  return copy;
}

// ---- BlockArray

void BlockArray::SetAt(DWORD i, BlockRep *entry) {
  // Setting entry 4 of an array of two grows it to five, with null at 2 and 3.
  if (i >= m_entries.size()) m_entries.resize(size_t(i) + 1);
  m_entries[i] = entry;
}

BlockRep *BlockArray::MakeUnique(DWORD i) {
  if (i >= m_entries.size() || !m_entries[i]) return nullptr;
  BlockRepHandle &entry = m_entries[i];
  // Release reports the count that remains, so this pair reads the count without changing it: a
  // sole holder goes 1, 2, 1 and is kept, while two holders go 2, 3, 2 and the entry is cloned.
  // The clone is shallow, so its sample blocks are still shared with the other holders.
  entry->AddRef();
  const bool shared = entry->Release() > 1;
  if (shared) {
    BlockRepHandle copy;
    copy.Attach(entry->Clone(false));
    entry = copy;
  }
  return entry;
}

void BlockArray::Read(ZEL::BinIStream &in) {
  const DWORD n = in.GetShort();
  if (n > kMaxBlockEntries) throw XOutOfRange();
  m_entries.clear();
  m_entries.reserve(n);
  for (DWORD i = 0; i < n && in.Good(); ++i) {
    const int present = in.GetByte();
    // An absent channel still takes a position, because the index is the channel number. Presence
    // bytes 1, 0, 1, 0 leave three entries with null at index 1, the last one being dropped below.
    if (present <= 0) {
      m_entries.emplace_back();
      continue;
    }
    BlockRepHandle entry;
    entry.Attach(new BlockRep());
    IZELBlockDataCpp *block = nullptr;
    const int failed = ReadBlockDataLegacy(in, &block);
    if (failed || !in.Good()) {
      // The block is still a raw pointer here, so it must be released by hand before the throw;
      // after the Attach below, the entry owns it.
      if (block) block->Release();
      throw XZEL(kErrChannelUnreadable);
    }
    entry->block.Attach(block);
    UnitConvHandle::Read(entry->units, in);
    // Streams of format 12 and below hold no settings element, so the entry keeps the default from
    // its constructor. block2 and units2 are not in the stream in any format.
    if (in.FormatVersion() > 12) DataSettings::ReadElement(in, entry->settings);
    m_entries.push_back(entry);
  }
  while (!m_entries.empty() && !m_entries.back()) m_entries.pop_back();
}

// ---- AllChanInfo

AllChanInfo::AllChanInfo() : startTime{0, std::bit_cast<double>(kNoValueDoubleBits)} {}

void AllChanInfo::Read(ZEL::BinIStream &in) {
  if (in.FormatVersion() < 5) {
    ReadU64(in);
    ReadU64(in);
    flags = ReadU32(in);
    const DWORD firstWord = ReadU32(in);
    channels.Reserve(0) = firstWord;
    channels.Reserve(1) = 0;
    ReadU32(in);
    const DWORD n = ReadU32(in);
    // The stored number is one more than the tick, and the start time moves on by r for each tick.
    // With n = 5 and rate index 3 (r = 1), timeZeroTick is 4 and startTime[0] grows by 4. A stored
    // 0 wraps round to tick -1.
    timeZeroTick = LONG(n - 1);
    startTime[0] = ReadDouble(in);
    startTime[1] = ReadDouble(in);
    length = ReadU16(in);
    recordIndex = ReadU16(in);
    const SHORT rateIndex = SHORT(ReadU16(in));
    blockInRecord = ReadU16(in);
    const double r = LegacyRate(rateIndex);
    rate = RateOf(r);
    startTime[0] += r * double(LONG(n - 1));
    return;
  }
  const DWORD version = ReadU32(in);
  if (version > 3) throw XZEL(ZEL_E_NEWERVERSION);
  // Rate, start time and zero tick keep their constructor values here; the rate of 0/1 is what
  // makes the stream constructor fill them in from its context.
  if (version == 3) {
    length = ReadU32(in);
    flags = ReadU32(in);
    return;
  }
  if (version == 2) {
    const LONG numerator = LONG(ReadU32(in));
    const LONG denominator = LONG(ReadU32(in));
    Rational r;
    rate = MakeRational(numerator, denominator, &r) ? r : Rational(0, 1);
  } else {
    rate = RateOf(ReadDouble(in));
  }
  startTime[0] = ReadDouble(in);
  startTime[1] = ReadDouble(in);
  timeZeroTick = LONG(ReadU32(in));
  flags = ReadU32(in);
  channels.Reserve(0) = ReadU32(in);
  length = ReadU32(in);
  recordIndex = LONG(ReadU32(in));
  blockInRecord = LONG(ReadU32(in));
}

// ---- AllChan memory

namespace {

// Every block's memory starts with a header naming the slab it lies in (null for memory of
// its own); slots and headers keep the allocator's alignment.
constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kHeader = kAlign;
// Rounds up to a multiple of the alignment: with kAlign 16, 20 becomes 32 and 32 stays 32.
constexpr size_t RoundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
// Blocks one slab holds at most.
constexpr DWORD kSlabBlocks = 1024;

}  // namespace

// One allocation laid out as this header, then slots of kSlot bytes, each a pointer back to the
// slab followed by room for one AllChan. The count in held decides when it is freed, so the pool
// may go before its blocks or after them.
struct AllChan::Pool::Slab {
  // One for each slot not yet given back, and one for the pool while it hands slots out.
  std::atomic<size_t> held;
  DWORD slots;
  DWORD used = 0;
  static constexpr size_t kSize = RoundUp(sizeof(std::atomic<size_t>) + 2 * sizeof(DWORD));
  static constexpr size_t kSlot = kHeader + RoundUp(sizeof(AllChan));

  static Slab *Make(DWORD slots) {
    void *memory = ::operator new(kSize + size_t(slots) * kSlot);
    auto *slab = ::new (memory) Slab;
    slab->held.store(size_t(slots) + 1, std::memory_order_relaxed);
    slab->slots = slots;
    return slab;
  }
  void Drop(size_t n) {
    // fetch_sub returns the value before the subtraction, so equality means that these were the
    // last holds. Nothing may touch the slab after a Drop, since another thread may then free it.
    if (held.fetch_sub(n, std::memory_order_acq_rel) != n) return;
    this->~Slab();
    ::operator delete(this);
  }
  // Drops the pool's own hold and the slots never handed out.
  void Close() { Drop(size_t(slots - used) + 1); }
  // Counts the slot as used at once; Close relies on this to give back just the rest. With 3 slots
  // and 2 used, held falls from 4 to 2, one for each block handed out.
  char *Next() { return reinterpret_cast<char *>(this) + kSize + size_t(used++) * kSlot; }
};

AllChan::Pool::~Pool() {
  if (m_slab) m_slab->Close();
}

// Slabs are sized by what is left of the count: 2500 blocks take slabs of 1024, 1024 and 452. The
// counters are plain integers, so calls on one pool must not overlap, whereas blocks may be
// deleted on different threads.
void *AllChan::Pool::Take(size_t size) {
  if (size != sizeof(AllChan) || m_used >= m_count) return AllChan::operator new(size);
  if (m_slab && m_slab->used == m_slab->slots) {
    m_slab->Close();
    // Cleared before Make, so that if the allocation throws, the destructor doesn't close the same
    // slab twice.
    m_slab = nullptr;
  }
  if (!m_slab) m_slab = Slab::Make(std::min(m_count - m_used, kSlabBlocks));
  ++m_used;
  char *slot = m_slab->Next();
  *reinterpret_cast<Slab **>(slot) = m_slab;
  return slot + kHeader;
}

void *AllChan::operator new(size_t size) {
  char *own = static_cast<char *>(::operator new(kHeader + size));
  *reinterpret_cast<Pool::Slab **>(own) = nullptr;
  return own + kHeader;
}

// The header just before the object tells where the memory came from, so pooled and single blocks
// can be deleted alike. It also serves when a constructor throws under the pool form of new,
// giving the slot's hold back.
void AllChan::operator delete(void *object) {
  if (!object) return;
  char *header = static_cast<char *>(object) - kHeader;
  if (Pool::Slab *slab = *reinterpret_cast<Pool::Slab **>(header))
    slab->Drop(1);
  else
    ::operator delete(header);
}

// ---- AllChan

AllChan::AllChan(DWORD channels) : BlockArray(channels) {}

AllChan::AllChan(const AllChan &source, bool deep, bool withComments)
    : AllChanInfo(source), BlockArray(source.GetCount()) {
  channels = ZEL::Bitset();
  for (ULONG w = 0; w < source.channels.WordCount(); ++w)
    channels.Reserve(w) = source.channels.Word(w);
  for (DWORD i = 0; i < source.GetCount(); ++i) {
    if (BlockRep *entry = source.GetAt(i)) {
      if (deep) {
        BlockRepHandle copy;
        // Clone hands over one reference, which Attach takes without adding another; SetAt then
        // adds the array's own.
        copy.Attach(entry->Clone(true));
        SetAt(i, copy);
      } else {
        SetAt(i, entry);
      }
    }
  }
  // These belong to AllChan itself, so the base copies above don't bring them. A field added to
  // the class needs a line here too.
  startTickInData = source.startTickInData;
  startTickInRecord = source.startTickInRecord;
  blockIndex = source.blockIndex;
  if (withComments)
    BlockComments::CloneInto(source.m_comments, this, LONG(0x80000000), 0x80000000LL, 0, nullptr);
}

AllChan::AllChan(ZEL::BinIStream &in, BlockReadContext &context) {
  const bool timed = in.FormatVersion() >= 5;
  // The usual block of a record (version 3: length and flags only, no entries, no comments),
  // when the stream's window holds it, is taken in one go.
  constexpr size_t kBareBlock = 16;
  // Peeking consumes nothing, so a block that fails the test below is read from the same position
  // by the general path.
  const BYTE *bare = timed ? PeekRaw(in, kBareBlock) : nullptr;
  DWORD word[3] = {0, 0, 0};
  WORD counts[2] = {1, 1};
  if (bare) {
    std::memcpy(word, bare, sizeof word);
    std::memcpy(counts, bare + sizeof word, sizeof counts);
  }
  // The 16 bytes are version, length, flags, entry count and comment count. The last word is the
  // comment count just when there are no entries, as entries would come between the two.
  const bool whole = bare && word[0] == 3 && counts[0] == 0 && counts[1] == 0;
  if (whole) {
    Skip(in, kBareBlock);
    length = word[1];
    flags = word[2];
  } else {
    AllChanInfo::Read(in);
  }
  // A zero numerator stands for a missing rate: version 3, or a stored rate that couldn't be made.
  // The start time and zero tick are then replaced as well, even if the header held them.
  if (timed && rate.numerator() == 0) {
    rate = context.rate;
    startTime[0] = context.startTime[0];
    startTime[1] = context.startTime[1];
    timeZeroTick = context.timeZeroTick;
  }
  if (!whole) {
    BlockArray::Read(in);
    if (!in.Good()) throw XZEL(kErrChannelUnreadable);
  }
  // The block starts where the data so far ends: with dataTicks 100 and length 50 it starts at 100
  // and the next at 150. recordTicks and blockIndex are not advanced here, so the caller has to
  // move them between blocks.
  startTickInData = context.dataTicks;
  context.dataTicks += length;
  startTickInRecord = context.recordTicks;
  blockIndex = context.blockIndex;
  if (!whole) BlockComments::Read(in, this, &m_comments);
}

AllChan::~AllChan() { BlockComments::DetachAll(m_comments); }

ULONG AllChan::AddComment(ITrevoComment *comment) {
  return BlockComments::Add(&m_comments, this, comment);
}

STDMETHODIMP AllChan::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IAllChan>(this, iid, object);
}

STDMETHODIMP AllChan::GetRate(double *out) {
  if (!out) return E_POINTER;
  *out = double(rate.numerator()) / double(rate.denominator());
  return S_OK;
}

STDMETHODIMP AllChan::GetLength(DWORD *out) {
  if (!out) return E_POINTER;
  *out = length;
  return S_OK;
}

STDMETHODIMP AllChan::GetRecordIndex(LONG *out) {
  if (!out) return E_POINTER;
  *out = recordIndex;
  return S_OK;
}

STDMETHODIMP AllChan::GetStartInRecord(LONG *out) {
  if (!out) return E_POINTER;
  *out = LONG(startTickInRecord);
  return S_OK;
}

// The end is exclusive: start 100 and length 50 give 150.
STDMETHODIMP AllChan::GetEndInRecord(LONG *out) {
  if (!out) return E_POINTER;
  *out = LONG(startTickInRecord + LONGLONG(length));
  return S_OK;
}

STDMETHODIMP AllChan::Unused(LONGLONG *value) {
  if (value) *value = 0;
  return E_NOTIMPL;
}

STDMETHODIMP AllChan::FindComment(ITrevoComment *comment, LONG *index) {
  if (!index) return E_POINTER;
  *index = m_comments ? BlockComments::Find(m_comments, comment) : -1;
  return S_OK;
}

STDMETHODIMP AllChan::RemoveComment(DWORD index) {
  if (!m_comments || !BlockComments::RemoveAt(m_comments, index)) return E_INVALIDARG;
  return S_OK;
}

STDMETHODIMP AllChan::GetBlockIndex(LONG *out) {
  if (!out) return E_POINTER;
  *out = blockIndex;
  return S_OK;
}

// Keeps the low 32 bits only, so a start of 0x100000005 comes back as 5; GetDataStart64 gives it
// in full.
STDMETHODIMP AllChan::GetDataStart(DWORD *out) {
  if (!out) return E_POINTER;
  *out = DWORD(startTickInData);
  return S_OK;
}

STDMETHODIMP AllChan::GetDataStart64(ULONGLONG *out) {
  if (!out) return E_POINTER;
  *out = startTickInData;
  return S_OK;
}

// The order and widths must match the stream constructor. Timing isn't written, so a reader has to
// supply it through the context. A block without entries or stored comments comes to the 16 bytes
// that the constructor takes in one go.
HRESULT AllChan::Write(ZEL::BinOStream &out, bool withReferences) const {
  out.PutLong(3);
  out.PutLong(length);
  out.PutLong(flags);
  const DWORD n = std::min<DWORD>(GetCount(), 0xFFFF);
  out.PutShort(WORD(n));
  for (DWORD i = 0; i < n; ++i) {
    BlockRep *entry = GetAt(i);
    // An entry that has units or settings but no sample block is written as absent, and reads back
    // as null.
    const bool present = entry && entry->block;
    out.WriteByte(present ? 1 : 0);
    if (!present) continue;
    entry->block->WriteWithCode(out, withReferences ? VARIANT_TRUE : VARIANT_FALSE);
    UnitConvHandle::Write(entry->units, out);
    DataSettings::WriteElement(out, entry->settings);
  }
  WriteComments(out);
  return out.Good() ? S_OK : E_FAIL;
}

void AllChan::WriteComments(ZEL::BinOStream &out) const { BlockComments::Write(out, m_comments); }

}  // namespace ZELData
