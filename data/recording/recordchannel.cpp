/*
 * Holds a recorded channel as a list of sample blocks and answers for its values, ranges,
 * enumerators, copies and stored form. Positions go from tick to sample through the rate and
 * offset, then from sample to block through the first and the common block length, so those
 * lengths and the sample count must agree with the list. The list keeps ready blocks or tagged
 * stored records, which become blocks when first asked for. The base class does lookup and scaling
 * through FindBlock and GetBlock, and the block owner supplies both. Reading takes the class code
 * first, then base fields, lengths and records.
 */
#include "data/recording/recordchannel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "data/blocks/fastread.h"
#include "data/channels/onlinestate.h"
#include "data/enums/enumstep.h"
#include "data/enums/polyline.h"
#include "data/enums/rateenums.h"
#include "data/recording/record.h"
#include "platform/base/saturate.h"
#include "utility/arrays/arrays.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

// GetValueAt64 puts this marker into its result before it looks for a block, so a lookup that
// finds none leaves the marker there.
double NoValue() { return std::bit_cast<double>(kNoValueDoubleBits); }

// Both parts become doubles before the division, so 1/2 gives 0.5 and not an integer 0.
double ToDouble(const Rational &r) { return double(r.numerator()) / double(r.denominator()); }

// The test relies on boost keeping a ratio in lowest terms with a positive denominator: 48/48 is
// held as 1/1 and passes.
bool IsOne(const Rational &r) { return r.numerator() == 1 && r.denominator() == 1; }

// Applying p after q: (p.g * q.g, p.o / q.g + q.o); q unchanged when q.g is 0.
void Compose(const double p[2], const double q[2], double out[2]) {
  if (q[0] == 0) {
    out[0] = q[0];
    out[1] = q[1];
    return;
  }
  // A pair turns x into (x + offset) * gain, so p's offset is divided by q's gain to move it
  // inside. With p = (2, 3) and q = (4, 1) the result is (8, 1.75), and x = 1 gives 22 both ways.
  // Both numbers are ready before out is written, so out may be the same array as p or q.
  const double gain = p[0] * q[0];
  const double offset = p[1] / q[0] + q[1];
  out[0] = gain;
  out[1] = offset;
}

const ZEL::String &DataSourceKey() {
  // Built on the first call and shared from then on, so callers may keep the reference.
  static const ZEL::String key(u"ChannelDataSource");
  return key;
}

// What a channel being read holds until its own settings are read: the element a new
// channel gets, shared (the first change to it makes the channel its own copy).
DataSettings::SettingsRep *ReadingElement() {
  static DataSettings::SettingsRep *const element = [] {
    // The key is set on a clone, so the element that Default() hands out keeps its own key.
    DataSettings::SettingsRep *made = DataSettings::SettingsRep::Default()->Clone();
    made->key = DataSourceKey();
    return made;  // keeps its first count for good
  }();
  return element;
}

}  // namespace

// Takes the stored bits as they are, so a NaN or an infinity can come out; ReadBaseFields tests
// the offset for that.
double ReadDouble(ZEL::BinIStream &in) { return std::bit_cast<double>(ReadU64(in)); }

void WriteDouble(ZEL::BinOStream &out, double value) {
  out.PutInt64(std::bit_cast<ULONGLONG>(value));
}

void WriteClassCode(ZEL::BinOStream &out, DWORD code) {
  // A stream without class ids gets the code as a plain long. ReadClassCode falls back in the same
  // way, and the two must stay matched or the rest of the data shifts.
  if (out.WriteClassId(code) == E_NOTIMPL) out.PutLong(code);
}

DWORD ReadClassCode(ZEL::BinIStream &in) {
  DWORD code = 0;
  // After another kind of failure the code keeps what ReadClassId left in it, which is 0 if
  // nothing was written.
  if (in.ReadClassId(&code) == E_NOTIMPL) code = in.GetLong();
  return code;
}

namespace {

// Samples (or ticks) per second beyond any recording device.
constexpr double kMaxPerSecond = 1e10;

// A stored rate that a recording can have: samples per tick and ticks per second both above zero,
// and neither the ticks nor the samples come faster than any device gives them.
bool PlausibleRates(const Rational &samplesPerTick, const Rational &ticksPerSecond) {
  // Later code divides by the rate in samples per tick, so a zero or negative one is refused
  // before it is stored.
  if (samplesPerTick <= 0 || ticksPerSecond <= 0) return false;
  const double tick = ToDouble(ticksPerSecond);
  // The product is samples per second. Half a sample per tick at 96000 ticks per second gives
  // 48000 and passes; a million samples per tick at a million ticks per second gives 1e12 and is
  // refused.
  return tick <= kMaxPerSecond && ToDouble(samplesPerTick) * tick <= kMaxPerSecond;
}

}  // namespace

// Returns false and leaves *r as it was when the pair cannot be used; boost itself would throw on
// a zero denominator. A pair of 6 and 4 is stored as 3/2.
bool MakeRational(LONGLONG numerator, LONGLONG denominator, Rational *r) {
  if (denominator == 0) return false;
  // The one ratio boost cannot negate into lowest terms.
  if (denominator == std::numeric_limits<LONGLONG>::min() ||
      numerator == std::numeric_limits<LONGLONG>::min())
    return false;
  *r = Rational(numerator, denominator);
  return true;
}

// ---- BlockPtrArray

namespace {

// A stored entry holds 4 * (index of its record) + 1, or 4 * (offset of its plain record's
// bytes) + 3; block pointers are multiples of 4.
bool IsStoredEntry(const IZELBlockDataCpp *entry) {
  // Both stored kinds have bit 0 set, as their tags are 1 and 3. A null entry has it clear and so
  // counts as an ordinary, empty slot.
  return (reinterpret_cast<uintptr_t>(entry) & 1) != 0;
}
bool IsPlainEntry(const IZELBlockDataCpp *entry) {
  // Bit 0 alone would also match an indexed record, so both tag bits are compared.
  return (reinterpret_cast<uintptr_t>(entry) & 3) == 3;
}
size_t StoredIndex(const IZELBlockDataCpp *entry) {
  // The shift drops the two tag bits. For a plain entry the result is a byte offset into the
  // shared bytes, not an index into the record table.
  return size_t(reinterpret_cast<uintptr_t>(entry) >> 2);
}
IZELBlockDataCpp *StoredEntry(size_t index) {
  // Index 5 becomes 5 * 4 + 1 = 21, and StoredIndex turns 21 back into 5. Nothing is allocated and
  // the value must not be dereferenced.
  return reinterpret_cast<IZELBlockDataCpp *>((uintptr_t(index) << 2) | 1);
}
IZELBlockDataCpp *PlainEntry(size_t offset) {
  return reinterpret_cast<IZELBlockDataCpp *>((uintptr_t(offset) << 2) | 3);
}
// The tags need the two low bits of a real block pointer to be zero; with a smaller alignment a
// block could be taken for a stored entry.
static_assert(alignof(IZELBlockDataCpp) >= 4);

}  // namespace

BlockPtrArray::BlockPtrArray(DWORD n) {
  Reallocate(std::max<DWORD>(n, 8));
  // Just the first n slots are set. Slots past the count hold no defined value until GrowTo or an
  // append fills them.
  std::fill(m_items, m_items + n, nullptr);
  m_count.store(n, std::memory_order_release);
}

BlockPtrArray::~BlockPtrArray() {
  Clear();
  delete[] m_items;
}

// Moves entries bit by bit, with their references and tags, so no reference count changes. The new
// array is made before the old one is deleted, which leaves the list intact if the allocation
// throws. Once others can see the array, the caller must hold the write lock, because Resolve
// reads slots in place.
void BlockPtrArray::Reallocate(DWORD capacity) {
  auto *items = new IZELBlockDataCpp *[capacity];
  const DWORD n = std::min(GetCount(), capacity);
  if (m_items) std::memcpy(items, m_items, n * sizeof *items);
  delete[] m_items;
  m_items = items;
  m_capacity = capacity;
}

void BlockPtrArray::GrowTo(DWORD index) {
  // This index would need a count of 2^32, which a DWORD would wrap to 0.
  if (index == 0xFFFFFFFF) ZEL::detail::ThrowArrayTooBig();
  const DWORD count = GetCount();
  if (index >= m_capacity) {
    // Grows by half, rounded up, and at least to the index asked for: capacity 8 becomes 12 for
    // index 8, but 100 for index 99. The sum is done in 64 bits so that a large capacity does not
    // wrap before it is capped.
    const uint64_t grown = (uint64_t(m_capacity) * 3 + 1) / 2;
    Reallocate(
        DWORD(std::min<uint64_t>(std::max<uint64_t>(grown, uint64_t(index) + 1), 0xFFFFFFFFull)));
  }
  for (DWORD i = count; i <= index; ++i) m_items[i] = nullptr;
  // The count goes up after the new slots are null, and an index already inside the list leaves it
  // unchanged.
  if (index >= count) m_count.store(index + 1, std::memory_order_release);
}

// Turns a stored entry into its block on first use and returns the slot's own pointer without
// adding a reference. Callers here hold at least the read lock, which keeps the slots and the
// record tables in place. The method is const because a slot means the same block before and
// after.
IZELBlockDataCpp *BlockPtrArray::Resolve(DWORD index) const {
  std::atomic_ref<IZELBlockDataCpp *> slot(m_items[index]);
  IZELBlockDataCpp *entry = slot.load(std::memory_order_acquire);
  if (!IsStoredEntry(entry)) return entry;
  // Readers may meet the record together: each makes a block, the first to store it wins.
  IZELBlockDataCpp *made = nullptr;
  if (IsPlainEntry(entry)) {
    StoredBlock record;
    if (!ParsePlainRecord(reinterpret_cast<const BYTE *>(m_plain.get()) + StoredIndex(entry),
                          m_plainRanged, record))
      return nullptr;
    // The stream is filled in from the array's single number for plain records, which AppendPlain
    // sets.
    record.stream = m_plainStream;
    // When a block cannot be made the slot keeps its stored entry, so a later call tries again.
    if (CreateStoredBlock(record, m_streams, &made) != 0) return nullptr;
  } else if (CreateStoredBlock(m_records[StoredIndex(entry)], m_streams, &made) != 0) {
    return nullptr;
  }
  // If another reader was first, the exchange fails and loads that reader's block into entry. This
  // thread's block is then released and the winner's returned, so both see one block and the slot
  // holds one reference.
  if (slot.compare_exchange_strong(entry, made, std::memory_order_acq_rel)) {
    // The record tables stay even when this was the last stored entry, since other readers may
    // still be parsing from them. A later call that holds the write lock takes them away.
    m_storedLeft.fetch_sub(1, std::memory_order_acq_rel);
    return made;
  }
  made->Release();
  return entry;
}

// Gives up an entry already taken out of its slot. A stored entry has no reference to release and
// just lowers the number still waiting; a block is released if the array owns its blocks.
void BlockPtrArray::Drop(IZELBlockDataCpp *entry) {
  if (!entry) return;
  if (IsStoredEntry(entry))
    m_storedLeft.fetch_sub(1, std::memory_order_acq_rel);
  else if (m_owning)
    entry->Release();
}

// Hands over the record tables once no entry points into them, so the caller can free them after
// its lock has ended. It needs the write lock or sole use of the array, because Resolve reads the
// same tables.
BlockPtrArray::Spent BlockPtrArray::TakeSpentRecords() {
  Spent spent;
  if (GetStoredCount() == 0) {
    spent.records.swap(m_records);
    std::swap(spent.streams, m_streams);
    spent.plain.swap(m_plain);
  }
  return spent;
}

void BlockPtrArray::Push(IZELBlockDataCpp *block) {
  // The array takes its own reference and the caller keeps its own. No lock is taken here; Append
  // is the locked form.
  if (block) block->AddRef();
  *PushEmpty() = block;
}

// Returns the new slot for the caller to fill with a block whose reference the array then owns.
// The pointer is good until the next reallocation, so it should be used at once.
IZELBlockDataCpp **BlockPtrArray::PushEmpty() {
  const DWORD n = GetCount();
  // The minimum of 8 matters for a capacity of 0, which would otherwise grow to (0 * 3 + 1) / 2 =
  // 0.
  if (n == m_capacity) Reallocate(std::max<DWORD>(DWORD((uint64_t(m_capacity) * 3 + 1) / 2), 8));
  m_items[n] = nullptr;
  m_count.store(n + 1, std::memory_order_release);
  return &m_items[n];
}

// Adopts the caller's reference, unlike SetAtLocked, which adds one. It takes no lock, and an
// index past the end fills the gap with nulls.
void BlockPtrArray::SetAt(DWORD index, IZELBlockDataCpp *block) {
  GrowTo(index);
  IZELBlockDataCpp *old = m_items[index];
  m_items[index] = block;
  Drop(old);
  // The returned tables are dropped on the spot, which frees them if the old entry was the last
  // stored one.
  TakeSpentRecords();
}

void BlockPtrArray::Clear() {
  const DWORD n = GetCount();
  // The count goes to zero before the releases, so code run by a block's destructor finds an empty
  // array.
  m_count.store(0, std::memory_order_release);
  DWORD records = 0;
  for (DWORD i = n; i > 0; --i) {
    IZELBlockDataCpp *old = m_items[i - 1];
    m_items[i - 1] = nullptr;
    if (IsStoredEntry(old))
      ++records;
    else if (old && m_owning)
      old->Release();
  }
  // The stored entries are taken off in one step, and this must come before TakeSpentRecords,
  // which frees the tables only at zero.
  if (records) m_storedLeft.fetch_sub(records, std::memory_order_acq_rel);
  TakeSpentRecords();
}

// Adds a reference for the array before the lock is taken, so the lock covers no more than the
// change to the list.
void BlockPtrArray::Append(IZELBlockDataCpp *block) {
  if (block) block->AddRef();
  IZELBlockDataCpp *held = block;
  tbb::spin_rw_mutex::scoped_lock lock(m_lock, true);
  *PushEmpty() = held;
}

// Takes over references that the caller already holds, so none is added. If it throws, nothing was
// appended and the references are still the caller's.
void BlockPtrArray::AppendAdopted(IZELBlockDataCpp *const *blocks, DWORD n) {
  if (n == 0) return;
  tbb::spin_rw_mutex::scoped_lock lock(m_lock, true);
  const DWORD count = GetCount();
  // The sum is made in 64 bits, since two DWORDs could wrap and pass the test.
  if (uint64_t(count) + n >= 0xFFFFFFFFull) ZEL::detail::ThrowArrayTooBig();
  if (count + n > m_capacity) Reallocate(count + n);
  std::memcpy(m_items + count, blocks, n * sizeof *blocks);
  m_count.store(count + n, std::memory_order_release);
}

void BlockPtrArray::AppendStored(std::vector<StoredBlock> &&records, StoredStreams &&streams) {
  const size_t n = records.size();
  if (n == 0) return;
  // A reader may have reserved far more than it filled, and the table can live as long as its last
  // unused record.
  records.shrink_to_fit();
  Spent spent;  // let go after the lock
  tbb::spin_rw_mutex::scoped_lock lock(m_lock, true);
  const DWORD count = GetCount();
  if (uint64_t(count) + n >= 0xFFFFFFFFull) ZEL::detail::ThrowArrayTooBig();
  if (count + n > m_capacity) Reallocate(DWORD(count + n));
  spent = TakeSpentRecords();
  const size_t first = m_records.size();
  if (first == 0) {
    m_records = std::move(records);
    std::swap(m_streams, streams);
  } else {
    // The stream numbers refer to the caller's table, so each is looked up there and replaced by
    // the number of the same stream in this array's table.
    for (StoredBlock &record : records)
      record.stream = m_streams.IndexOf(streams.At(record.stream).Get());
    m_records.insert(m_records.end(), records.begin(), records.end());
  }
  // New records follow those already in the table: with 3 old ones, the first new entry points at
  // index 3.
  for (size_t i = 0; i < n; ++i) m_items[count + i] = StoredEntry(first + i);
  m_storedLeft.fetch_add(DWORD(n), std::memory_order_acq_rel);
  // The count is raised last, after the entries and the number of waiting records are in place.
  m_count.store(DWORD(count + n), std::memory_order_release);
}

void BlockPtrArray::AppendPlain(const std::shared_ptr<char[]> &bytes, const BYTE *first, DWORD n,
                                bool ranged, StoredStreams &&streams) {
  if (n == 0) return;
  Spent spent;  // let go after the lock
  {
    // The lock ends with this scope because AppendStored, used further down, takes it again and a
    // spin_rw_mutex is not recursive.
    tbb::spin_rw_mutex::scoped_lock lock(m_lock, true);
    spent = TakeSpentRecords();
    // One table of plain bytes per array: records of other bytes are kept parsed.
    if (!m_plain || (m_plain == bytes && m_plainRanged == ranged)) {
      const DWORD count = GetCount();
      if (uint64_t(count) + n >= 0xFFFFFFFFull) ZEL::detail::ThrowArrayTooBig();
      if (count + n > m_capacity) Reallocate(DWORD(count + n));
      if (!m_plain && m_records.empty()) {
        std::swap(m_streams, streams);
        m_plainStream = 0;
      } else {
        m_plainStream = m_streams.IndexOf(streams.At(0).Get());
      }
      // Sharing ownership keeps the buffer alive after the stream that filled it is gone; the
      // entries hold just offsets into it.
      m_plain = bytes;
      m_plainRanged = ranged;
      // Offsets count from the start of the shared buffer, not from the first record. If the
      // records begin 100 bytes in, entry 2 points at 100 + 2 * kPlainRecordSize.
      const size_t offset = size_t(first - reinterpret_cast<const BYTE *>(bytes.get()));
      for (DWORD i = 0; i < n; ++i)
        m_items[count + i] = PlainEntry(offset + size_t(i) * kPlainRecordSize);
      m_storedLeft.fetch_add(n, std::memory_order_acq_rel);
      m_count.store(count + n, std::memory_order_release);
      return;
    }
  }
  // The array already holds plain records of another buffer or layout, so these are parsed now,
  // outside the lock, and join the table of parsed records.
  std::vector<StoredBlock> records(n);
  for (DWORD i = 0; i < n; ++i)
    ParsePlainRecord(first + size_t(i) * kPlainRecordSize, ranged, records[i]);
  AppendStored(std::move(records), std::move(streams));
}

// Takes its own reference to the block, so the caller still has to release its own. An index equal
// to the count appends.
void BlockPtrArray::SetAtLocked(DWORD index, IZELBlockDataCpp *block) {
  if (block) block->AddRef();
  IZELBlockDataCpp *old = nullptr;
  Spent spent;
  {
    tbb::spin_rw_mutex::scoped_lock lock(m_lock, true);
    GrowTo(index);
    old = m_items[index];
    m_items[index] = block;
    // A stored entry runs no destructor, so it is dropped under the lock. Its tables can then be
    // taken as well, and old becomes null so that the Drop at the end does nothing.
    if (IsStoredEntry(old)) {
      Drop(old);
      old = nullptr;
      spent = TakeSpentRecords();
    }
  }
  // Released outside the lock: the last release may run a block's destructor.
  Drop(old);
}

void BlockPtrArray::SetCount(DWORD n) {
  std::vector<IZELBlockDataCpp *> released;
  Spent spent;
  {
    tbb::spin_rw_mutex::scoped_lock lock(m_lock, true);
    const DWORD count = GetCount();
    if (n > count) {
      GrowTo(n - 1);
      return;
    }
    // The cut entries are copied out first, because the count and perhaps the storage shrink next.
    released.assign(m_items + n, m_items + count);
    m_count.store(n, std::memory_order_release);
    // Halves once per call when less than a quarter is in use: with capacity 64 and n = 10 it goes
    // to 32. The remaining entries fit, since a quarter is less than half.
    if (n < m_capacity / 4 && m_capacity >= 16) Reallocate(m_capacity / 2);
    DWORD records = 0;
    // Stored entries are counted and nulled here, so the loop after the lock meets just blocks and
    // nulls and does not count a record twice.
    for (IZELBlockDataCpp *&entry : released)
      if (IsStoredEntry(entry)) {
        ++records;
        entry = nullptr;
      }
    if (records) m_storedLeft.fetch_sub(records, std::memory_order_acq_rel);
    spent = TakeSpentRecords();
  }
  // Releases the blocks after the lock has ended, last to first, in the same order as Clear.
  for (auto it = released.rbegin(); it != released.rend(); ++it) Drop(*it);
}

void BlockPtrArray::ClearLocked() { SetCount(0); }

// The pointer is borrowed and lasts as long as the array keeps the block; use GetReferenced where
// another thread may replace or remove it. A read lock is enough, because Resolve swaps the slot
// atomically.
IZELBlockDataCpp *BlockPtrArray::GetAt(DWORD index) const {
  tbb::spin_rw_mutex::scoped_lock lock(m_lock, false);
  return index < GetCount() ? Resolve(index) : nullptr;
}

IZELBlockDataCpp *BlockPtrArray::GetReferenced(DWORD index) const {
  tbb::spin_rw_mutex::scoped_lock lock(m_lock, false);
  IZELBlockDataCpp *block = index < GetCount() ? Resolve(index) : nullptr;
  // The reference is added while the lock is held, so a writer cannot release the block in
  // between.
  if (block) block->AddRef();
  return block;
}

DWORD BlockPtrArray::GetReferencedRange(DWORD first, DWORD n, IZELBlockDataCpp **out) const {
  tbb::spin_rw_mutex::scoped_lock lock(m_lock, false);
  const DWORD count = GetCount();
  if (first >= count) return 0;
  // Cuts the request at the end of the list: first = 90 and n = 64 with 100 entries give 10. The
  // return value says how many places of out were written, and some of those may be null.
  n = std::min(n, count - first);
  WalkResolved(first, first + n, [&](DWORD i, IZELBlockDataCpp *block) {
    if (block) block->AddRef();
    out[i - first] = block;
  });
  return n;
}

DWORD BlockBatch::Fetch(const BlockPtrArray &blocks, DWORD first, DWORD n) {
  Clear();
  // The list is sized for the whole request so that it can be written in place, then cut to what
  // came back. Clear has to run first, as it releases the references of the previous batch.
  m_items.resize(n);
  m_items.resize(blocks.GetReferencedRange(first, n, m_items.data()));
  return Count();
}

// Releases the references that GetReferencedRange added; null entries were never counted.
void BlockBatch::Clear() {
  for (IZELBlockDataCpp *block : m_items)
    if (block) block->Release();
  m_items.clear();
}

// ---- RecordChannelBase

RecordChannelBase::RecordChannelBase(IUnknown *owner, ULONGLONG numberAndKind, LONG recordIndex,
                                     const UnitConvHandle *units,
                                     DataSettings::SettingsRep *settings, DWORD formatCode,
                                     const RateRecord &rate, const LONGLONG tickRate[2])
    : m_owner(owner),
      m_number(DWORD(numberAndKind)),
      m_kind(DWORD(numberAndKind >> 32)),
      m_format(formatCode),
      m_recordIndex(recordIndex) {
  // The initialiser list above splits numberAndKind: the low 32 bits are the number, the high 32
  // bits the kind. CopyRange joins them the same way.
  UnitConvHandle::InitDefault(m_units);
  DataSettings::SettingsHandle element(settings ? settings : DataSettings::SettingsRep::Default());
  // An element without a key gets one on a clone, so the element passed in, or the shared default,
  // is not changed.
  if (element->key.IsEmpty()) {
    DataSettings::SettingsHandle unique;
    // Attach takes over the clone's first reference; assigning it instead would add a second one.
    unique.Attach(element->Clone());
    unique->key = DataSourceKey();
    element = unique;
  }
  m_settings.Append(element);
  if (units && !units->IsEmpty()) UnitConvHandle::BindConversion(m_units, units->Get());
  Rational r;
  // A rate that cannot form a ratio is passed over, since a constructor has no result to report
  // it. MakeSampledChannel checks both rates before it comes here.
  if (MakeRational(rate.numerator, rate.denominator, &r)) SetRate(r);
  m_offset = rate.offset;
  if (tickRate && MakeRational(tickRate[0], tickRate[1], &r)) m_tickRate = r;
}

// Copies what describes the channel. m_dataSource is not among the members copied, since it moves
// between channels through TakeDataSource.
RecordChannelBase::RecordChannelBase(const RecordChannelBase &other)
    : m_owner(other.m_owner),
      m_number(other.m_number),
      m_kind(other.m_kind),
      m_format(other.m_format),
      m_rate(other.m_rate),
      m_offset(other.m_offset),
      m_rateDouble(other.m_rateDouble),
      m_tickRate(other.m_tickRate),
      m_units(other.m_units),
      m_settings(other.m_settings),
      m_settingsFlags(other.m_settingsFlags),
      m_count(other.m_count),
      m_storageScaling(other.m_storageScaling),
      m_effectiveScaling(other.m_effectiveScaling),
      m_recordIndex(other.m_recordIndex) {}

RecordChannelBase::~RecordChannelBase() = default;

STDMETHODIMP RecordChannelBase::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IZELRecordChannel>(this, iid, object);
}

HRESULT RecordChannelBase::SetOwner(DWORD, IUnknown *owner) {
  m_owner = owner;
  return S_OK;
}

HRESULT RecordChannelBase::SetOwnerAndIndex(DWORD, IUnknown *owner, LONG recordIndex) {
  m_owner = owner;
  m_recordIndex = recordIndex;
  return S_OK;
}

// Keeps the exact rate and its double in step. Conversions use the double, so a rate stored
// directly in m_rate would leave them on the old one.
void RecordChannelBase::SetRate(const Rational &rate) {
  m_rate = rate;
  m_rateDouble = ToDouble(rate);
}

HRESULT RecordChannelBase::SetSampleRate(DWORD, const LONGLONG rate[2]) {
  if (!rate) return E_POINTER;
  Rational sampleRate;
  // The tick rate is the divisor below, so zero is refused along with a pair that forms no ratio.
  if (m_tickRate.numerator() == 0 || !MakeRational(rate[0], rate[1], &sampleRate))
    return E_INVALIDARG;
  try {
    // The argument is in samples per second and the member in samples per tick: 48000 at a tick
    // rate of 1000000 is stored as 6/125.
    SetRate(sampleRate / m_tickRate);
  } catch (const boost::bad_rational &) {
    return E_INVALIDARG;
  }
  return S_OK;
}

// Keeps the samples per second and restates them per new tick: 1/10 at 1000 ticks per second is
// 100 samples per second, so at 500 ticks per second the rate becomes 1/5. The offset counts
// samples and stays. Both divisions are done before a member changes, so a throw leaves the
// channel as it was.
bool RecordChannelBase::ChangeTickRate(const Rational &tickRate) {
  if (tickRate <= 0) return false;
  try {
    const Rational sampleRate = m_rate * m_tickRate;
    SetRate(sampleRate / tickRate);
    m_tickRate = tickRate;
  } catch (const boost::bad_rational &) {
    return false;
  } catch (const std::overflow_error &) {
    return false;
  }
  return true;
}

// The pair is the stored rate, in samples per tick.
HRESULT RecordChannelBase::GetSampleRate(DWORD, LONGLONG rate[2]) const {
  if (!rate) return E_POINTER;
  rate[0] = m_rate.numerator();
  rate[1] = m_rate.denominator();
  return S_OK;
}

HRESULT RecordChannelBase::GetSampleRateAndOffset(DWORD, RateRecord *rate) const {
  if (!rate) return E_POINTER;
  *rate = RateRecord{m_rate.numerator(), m_rate.denominator(), m_offset};
  return S_OK;
}

// Counts in 64 bits and limits the answer to the range of a LONG, so a longer channel reports
// LONG_MAX instead of a wrapped number.
HRESULT RecordChannelBase::GetNumSamples(DWORD flags, LONG *count) const {
  if (!count) return E_POINTER;
  LONGLONG n = 0;
  const HRESULT hr = GetNumSamples64(flags, &n);
  *count = LONG(std::clamp<LONGLONG>(n, LONG_MIN, LONG_MAX));
  return hr;
}

// With kTickPositions the count is turned into ticks, the same sum as in SampleToTick: 1000
// samples at 0.5 per tick and offset 0 make 2000.
HRESULT RecordChannelBase::GetNumSamples64(DWORD flags, LONGLONG *count) const {
  if (!count) return E_POINTER;
  // A rate set through the interface is not bounded as a stored one is: NaN counts nothing.
  *count = (flags & kTickPositions)
               ? qv::SaturatingCast<LONGLONG>((double(m_count) - m_offset) / m_rateDouble, 0)
               : m_count;
  return S_OK;
}

// kEndTick32 stands for the end of the channel and gives the sample count; it is not run through
// the rate.
HRESULT RecordChannelBase::TickToSample(DWORD, double tick, double *sample) const {
  if (!sample) return E_POINTER;
  *sample = tick == double(kEndTick32) ? double(m_count) : SampleOfTick(tick);
  return S_OK;
}

HRESULT RecordChannelBase::SampleToTick(DWORD, double sample, double *tick) const {
  if (!tick) return E_POINTER;
  // The end marker is replaced before the division, so it gives the tick at which the channel
  // ends. An ordinary sample 10 at 0.5 per tick and offset 0.5 gives tick 19.
  if (sample == double(kEndTick32)) sample = double(m_count);
  *tick = (sample - m_offset) / m_rateDouble;
  return S_OK;
}

// Null means that the values are to be used as stored. Otherwise the answer is out, even when just
// the caller's pair applies, so the result lives as long as the caller's buffer.
const double *RecordChannelBase::ResolveScaling(DWORD flags, const double *caller,
                                                double out[2]) const {
  double own[2];
  if (!GetReadScaling(flags, own)) {
    if (!caller) return nullptr;
    out[0] = caller[0];
    out[1] = caller[1];
    return out;
  }
  // The channel's own pair works on the stored value first and the caller's pair on the result.
  if (caller)
    Compose(caller, own, out);
  else {
    out[0] = own[0];
    out[1] = own[1];
  }
  return out;
}

void RecordChannelBase::UnitsPair(DWORD flags, double pair[2]) const {
  pair[0] = 1;
  pair[1] = 0;
  // The pair is set to identity again here, so nothing that a failed call left in it is used.
  if (m_units.IsEmpty() || FAILED(m_units->GetScaleAndOffset(flags, pair))) {
    pair[0] = 1;
    pair[1] = 0;
  }
}

// Chooses the pair for the asked form of the value; false means that the stored value needs no
// scaling. The choice depends on the two prefix flags and on whether the channel has a storage
// scaling.
bool RecordChannelBase::GetReadScaling(DWORD flags, double pair[2]) const {
  pair[0] = 1;
  pair[1] = 0;
  const bool noPrefix = flags & kUnitsNoPrefix;
  const bool prefixed = flags & kUnitsPrefixed;
  if (!m_storageScaling) {
    if (!noPrefix && !prefixed) return false;
    UnitsPair(flags, pair);
    return true;
  }
  const std::optional<ScalingPair> &e = m_effectiveScaling;
  if (noPrefix && !prefixed) {
    if (!e) return false;
    pair[0] = (*e)[0];
    pair[1] = (*e)[1];
    return true;
  }
  if (prefixed) {
    double prefix[2] = {1, 0};
    if (m_units.IsEmpty() || FAILED(m_units->GetPrefixFactor(prefix))) prefix[0] = 1;
    // The prefix contributes a factor alone, so an offset returned with it is dropped.
    prefix[1] = 0;
    if (e)
      Compose(prefix, e->data(), pair);
    else {
      pair[0] = prefix[0];
      pair[1] = prefix[1];
    }
    return true;
  }
  // With neither flag the units are taken back out of the effective pair. Storage (4, 1) and units
  // (2, 3) make an effective (8, 1.75); here b becomes 3 - 8 * 1.75 / 2 = -4 and a becomes 0.25,
  // which ends as (4, 1) again.
  double u[2];
  UnitsPair(0, u);
  double a = u[0];
  double b = u[1];
  if (e && (*e)[0] != 0 && a != 0) {
    // b needs the units' own gain, so it is worked out before a is divided.
    b -= (*e)[0] * (*e)[1] / a;
    a /= (*e)[0];
  }
  // Inverts (x + b) * a: the units (2, 3) give (0.5, -6), which takes 14 back to 4. A zero gain
  // has no inverse and the pair is passed on as it is.
  if (a != 0) {
    pair[0] = 1 / a;
    pair[1] = -b * a;
  } else {
    pair[0] = a;
    pair[1] = b;
  }
  return true;
}

// Changes the storage pair alone. m_effectiveScaling keeps its old numbers until
// UpdateEffectiveScaling runs, so call that afterwards, and also after the units change.
void RecordChannelBase::SetStorageScaling(const double *pair) {
  if (pair)
    m_storageScaling = ScalingPair{pair[0], pair[1]};
  else
    m_storageScaling.reset();
}

void RecordChannelBase::UpdateEffectiveScaling() {
  m_effectiveScaling.reset();
  if (!m_storageScaling) return;
  double u[2];
  UnitsPair(0, u);
  if (u[0] == 1 && u[1] == 0) return;
  double c = (*m_storageScaling)[0];
  double d = (*m_storageScaling)[1];
  // Puts the units' pair after the storage pair, as Compose does. The offset is moved first,
  // because it needs the storage gain before that is multiplied.
  if (c != 0) {
    d += u[1] / c;
    c *= u[0];
  }
  // A result within 1e-5 of identity counts as no scaling: storage (0.5, 0) with units (2, 0)
  // gives (1, 0) and stores nothing.
  if (std::fabs(d) > 1e-5 || std::fabs(c - 1) > 1e-5) m_effectiveScaling = ScalingPair{c, d};
}

// The outputs are cleared even though nothing is found, since GetValueAt64 goes by the block
// pointer and not by the result code.
HRESULT RecordChannelBase::FindBlock(DWORD, LONGLONG *, DWORD *index, IZELBlockDataCpp **block) {
  if (index) *index = 0;
  if (block) *block = nullptr;
  return E_NOTIMPL;
}

namespace {

template <class T>
HRESULT NotImplemented(T **out) {
  // The output is cleared so that a caller who ignores the result does not use an old pointer.
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace

HRESULT RecordChannelBase::Clone(IZELRecordChannelCpp **out) { return NotImplemented(out); }

HRESULT RecordChannelBase::GetUnitsText(DWORD flags, ZEL::String *text) {
  if (!text) return E_POINTER;
  *text = m_units.IsEmpty() ? ZEL::String() : m_units.Data().UnitText(flags);
  return S_OK;
}

HRESULT RecordChannelBase::GetDataRange(DWORD, LONG, LONG, DWORD, IProgress *, double *) {
  return E_NOTIMPL;
}

HRESULT RecordChannelBase::MakeTypedEnum(DWORD, DWORD, LONG, LONG, const double *, IUnknown **out) {
  return NotImplemented(out);
}

HRESULT RecordChannelBase::MakeFloatEnum(DWORD, LONG, LONG, const double *, IEnumFloatEx **out) {
  return NotImplemented(out);
}

namespace {

// Samples per pixel (ticks per pixel x R); false for a zero or missing ratio.
bool PixelRatio(const LONGLONG *ticksPerPixel, const Rational &rate, Rational *spp) {
  // The ratio is given as numerator and denominator. 100 ticks per pixel at 1/10 sample per tick
  // give 10 samples per pixel.
  if (!ticksPerPixel || ticksPerPixel[1] == 0) return false;
  try {
    *spp = Rational(ticksPerPixel[0], ticksPerPixel[1]) * rate;
  } catch (const boost::bad_rational &) {
    return false;
  }
  return true;
}
// At most one sample per pixel: the stepped enumerators' road.
bool Stepped(const Rational &spp) { return IsOne(spp) || boost::rational_cast<double>(spp) < 1.0; }
// call(first block, resolved pair, sampling flag) with the channel's first block, which makes
// the enumerators of the whole channel; S_FALSE without a block.
template <class Call>
HRESULT WithFirstBlock(RecordChannelBase *channel, DWORD flags, const double *scale, Call &&call) {
  IZELBlockDataCpp *block = nullptr;
  // The result is not looked at; the block pointer decides. A block owner makes an empty block for
  // a channel without data, so enumerators can be made there too.
  channel->GetBlock(0, &block);
  if (!block) return S_FALSE;
  double pair[2];
  // The resolved pair is null or points at the local array, so it is valid just while call runs.
  const double *resolved = channel->ResolveScaling(flags, scale, pair);
  const HRESULT hr = call(block, resolved, channel->IsSampling() ? VARIANT_TRUE : VARIANT_FALSE);
  block->Release();
  return hr;
}

// A float sample enumerator over all the channel's samples (raw values when resolve is off),
// or null.
IEnumFloatEx *AllSamples(RecordChannelBase *channel, DWORD flags, const double *scale,
                         bool resolve = true) {
  IEnumFloatEx *samples = nullptr;
  // The result code is dropped, because a null enumerator already tells the caller that there was
  // no block or that making it failed.
  WithFirstBlock(channel, flags, scale,
                 [&](IZELBlockDataCpp *block, const double *resolved, VARIANT_BOOL live) {
                   return block->MakeFloatEnum(flags, static_cast<IUnknown *>(channel), 0,
                                               kEndTick32, resolve ? resolved : nullptr, live,
                                               &samples);
                 });
  return samples;
}

// A stepped per-pixel enumerator over a float sample enumerator of all the channel's samples;
// S_FALSE without a block.
HRESULT MakeStepped(RecordChannelBase *channel, EnumPix::StepForm form, DWORD flags,
                    const LONGLONG *ticksPerPixel, LONGLONG first, LONGLONG second,
                    const double *scale, void **out) {
  IEnumFloatEx *samples = AllSamples(channel, flags, scale);
  if (!samples) return S_FALSE;
  // The rate is passed as an exact ratio, not as a double, so that no rounding enters the steps
  // over a long channel.
  const LONGLONG rate[2] = {channel->SamplesPerTick().numerator(),
                            channel->SamplesPerTick().denominator()};
  const HRESULT hr = EnumPix::MakeStepEnum(form, samples, ticksPerPixel, rate, channel->Offset(),
                                           first, second, out);
  // Ends this function's own hold on the samples, whether or not the stepped enumerator was made.
  samples->Release();
  return hr;
}
// Limits a 64-bit argument to the range of a LONG, where a plain cast could wrap to the other
// sign.
LONG PixelArgument(LONGLONG v) {
  return LONG(
      std::clamp<LONGLONG>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

}  // namespace

HRESULT RecordChannelBase::MakePixelEnum(DWORD flags, const LONGLONG ticksPerPixel[2],
                                         LONGLONG first, LONGLONG second, const double *scale,
                                         DWORD mode, IEnumFloatPixEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Rational spp;
  if (!PixelRatio(ticksPerPixel, m_rate, &spp)) return E_INVALIDARG;
  // Up to one sample per pixel there is nothing to average, so samples are stepped. At 100 ticks
  // per pixel a rate of 1/100 gives exactly 1 and comes here; 1/10 gives 10 and goes to the
  // blocks' mean enumerator.
  if (Stepped(spp)) {
    const HRESULT hr = MakeStepped(this, EnumPix::StepForm::Float, flags, ticksPerPixel, first,
                                   second, scale, reinterpret_cast<void **>(out));
    if (FAILED(hr)) return hr;
    // Success without an enumerator is reported as S_FALSE, so the caller can tell the two apart.
    return *out ? S_OK : S_FALSE;
  }
  RateRecord rate;
  GetSampleRateAndOffset(0, &rate);
  const HRESULT hr = WithFirstBlock(
      this, flags, scale, [&](IZELBlockDataCpp *block, const double *resolved, VARIANT_BOOL live) {
        return block->MakeMeanPixEnum(flags, static_cast<IUnknown *>(this), ticksPerPixel, &rate,
                                      PixelArgument(first), PixelArgument(second), resolved, live,
                                      mode, out);
      });
  if (FAILED(hr)) return hr;
  return *out ? S_OK : S_FALSE;
}

HRESULT RecordChannelBase::MakePixelRangeEnum(DWORD flags, const LONGLONG ticksPerPixel[2],
                                              LONGLONG first, LONGLONG second, const double *scale,
                                              DWORD mode, IEnumTripleFloatPixEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Rational spp;
  if (!PixelRatio(ticksPerPixel, m_rate, &spp)) return E_INVALIDARG;
  if (Stepped(spp)) {
    // Bits 16 to 19 of mode choose the form: 0x30000 gives 3 and joined triples, 0 gives plain
    // triples. With another number nothing is made and the call ends in E_INVALIDARG.
    const DWORD form = (mode >> 16) & 0xF;
    if (form == 3 || form == 0)
      MakeStepped(this, form == 3 ? EnumPix::StepForm::TripleJoined : EnumPix::StepForm::Triple,
                  flags, ticksPerPixel, first, second, scale, reinterpret_cast<void **>(out));
  } else {
    MakeBlockPixelRangeEnum(flags, ticksPerPixel, first, second, scale, mode, out);
  }
  return *out ? S_OK : E_INVALIDARG;
}

HRESULT RecordChannelBase::MakePolyLineEnum(DWORD flags, const LONGLONG ticksPerPixel[2],
                                            LONGLONG first, LONGLONG second, const double *scale,
                                            WORD mode, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Rational spp;
  if (!PixelRatio(ticksPerPixel, m_rate, &spp)) return E_INVALIDARG;
  IPolyLineEnumEx *made = nullptr;
  // Modes 0 and 2 use pixel ranges when there is more than one sample per pixel; the other modes
  // work on single samples at each zoom.
  if (Stepped(spp) || (mode != 0 && mode != 2)) {
    // Raw values are asked for here, and the caller's pair is given to the polyline maker below
    // instead.
    IEnumFloatEx *samples = AllSamples(this, flags, nullptr, false);
    // A channel that yields no samples is not an error: the result is S_OK with a null *out, which
    // the caller must check.
    if (!samples) return S_OK;
    const LONGLONG perPixel[2] = {spp.numerator(), spp.denominator()};
    const LONGLONG rate[2] = {m_rate.numerator(), m_rate.denominator()};
    const auto form = mode == 0   ? EnumPolyLineEx::SampleForm::Linear
                      : mode == 2 ? EnumPolyLineEx::SampleForm::Step
                                  : EnumPolyLineEx::SampleForm::Points;
    EnumPolyLineEx::MakeSampleEnum(form, samples, perPixel, m_offset, rate, m_offset, first, scale,
                                   &made);
    samples->Release();
  } else {
    IEnumTripleFloatPixEx *pixels = nullptr;
    // The caller's pair is left out here and given to MakeRangeEnum, so that it is not applied
    // twice.
    MakeBlockPixelRangeEnum(flags, ticksPerPixel, first, second, nullptr, 3, &pixels);
    if (!pixels) return S_OK;
    EnumPolyLineEx::MakeRangeEnum(pixels, scale, &made);
    pixels->Release();
  }
  *out = made;
  return S_OK;
}

HRESULT RecordChannelBase::MakeBlockPixelRangeEnum(DWORD flags, const LONGLONG ticksPerPixel[2],
                                                   LONGLONG first, LONGLONG second,
                                                   const double *scale, DWORD mode,
                                                   IEnumTripleFloatPixEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  RateRecord rate;
  GetSampleRateAndOffset(0, &rate);
  return WithFirstBlock(
      this, flags, scale, [&](IZELBlockDataCpp *block, const double *resolved, VARIANT_BOOL live) {
        return block->MakeMinMaxPixEnum(flags, static_cast<IUnknown *>(this), ticksPerPixel, &rate,
                                        PixelArgument(first), PixelArgument(second), resolved, live,
                                        mode, out);
      });
}

HRESULT RecordChannelBase::MakeVectorEnum(DWORD, DWORD, LONGLONG, LONGLONG, const double *,
                                          IUnknown **out) {
  return NotImplemented(out);
}

HRESULT RecordChannelBase::TakeDataSource(DWORD, IZELRecordChannel *other) {
  if (!other) return E_INVALIDARG;
  CComPtr<IZELRecordChannel> face;
  // The object is asked for its channel interface before the cast, since other may be a different
  // face of the same object.
  if (FAILED(other->QueryInterface(IID_IZELRecordChannel, reinterpret_cast<void **>(&face))))
    return E_INVALIDARG;
  auto *source = dynamic_cast<RecordChannelBase *>(face.p);
  if (!source) return E_INVALIDARG;
  // Without this test a channel given to itself would release the data source it had just
  // assigned.
  if (source == this) return S_OK;
  m_dataSource = source->m_dataSource;
  // The source gives up its hold, so the data source moves to this channel and is not shared.
  source->m_dataSource.Release();
  return S_OK;
}

HRESULT RecordChannelBase::OnRecordStart(DWORD, IUnknown *, LONGLONG, DWORD, WORD,
                                         IPersistBlockAllocCpp *) {
  return E_NOTIMPL;
}

HRESULT RecordChannelBase::OnRecordStop(DWORD, DWORD, DWORD) { return E_NOTIMPL; }

HRESULT RecordChannelBase::PullOnlineData(DWORD, LONGLONG, LONGLONG *pulled) {
  if (pulled) *pulled = 0;
  return E_NOTIMPL;
}

HRESULT RecordChannelBase::QueryChannelDataSource(DWORD, ZEL::String *value) {
  return GetSettingValue(ZEL::String(u"ChannelDataSource"), 0, value);
}

HRESULT RecordChannelBase::AssignChannelDataSource(DWORD, const ZEL::String &value) {
  return SetSettingValue(0, ZEL::String(u"ChannelDataSource"), value);
}

HRESULT RecordChannelBase::CopyRange(DWORD, LONG, LONG, IUnknown *, LONGLONG, IHeap *, DWORD,
                                     IZELRecordChannelCpp **out) {
  return NotImplemented(out);
}

HRESULT RecordChannelBase::WriteBlockArray(DWORD, ZEL::BinOStream &out) {
  return WriteBaseFields(out);
}

HRESULT RecordChannelBase::ReadBlockArray(DWORD, ZEL::BinIStream &in) {
  ReadBaseFields(in);
  return in.Status();
}

// Writes one byte where an update would stand. SkipUpdate reads one byte, and the two must match
// to keep the stream in step.
HRESULT RecordChannelBase::WriteNoUpdate(ZEL::BinOStream &out) {
  out.PutBytes("", 1);
  return out.Status();
}

HRESULT RecordChannelBase::SkipUpdate(ZEL::BinIStream &in) {
  in.GetByte();
  return in.Status();
}

HRESULT RecordChannelBase::GetLoadedBlock(DWORD, IZELBlockDataCpp **block) {
  return NotImplemented(block);
}

HRESULT RecordChannelBase::GetBlock(DWORD, IZELBlockDataCpp **block) {
  return NotImplemented(block);
}

HRESULT RecordChannelBase::GetValueAt64(DWORD flags, LONGLONG position, const double *scale,
                                        double *value) {
  if (!value) return E_POINTER;
  *value = NoValue();
  double exact = 0;
  bool interpolable = false;
  // Ticks are converted just when the rate is not one. At a rate of one the tick is used as the
  // sample index, and nothing is interpolated.
  if ((flags & kTickPositions) && !IsOne(m_rate)) {
    exact = position == kEndPosition64 ? double(m_count) : SampleOfTick(double(position));
    // A double close to the top of the 64-bit range cannot be cast reliably, so from 9.2e18 on the
    // position counts as the end.
    position = exact >= 9.2e18 ? kEndPosition64 : LONGLONG(exact);
    interpolable = true;
  }
  // The end marker means the last sample, and so does a position equal to the count unless
  // kKeepEndPosition is set. In an empty channel this gives -1, for which a block owner finds no
  // block.
  if (position == kEndPosition64 || (!(flags & kKeepEndPosition) && position == m_count))
    position = m_count - 1;

  LONGLONG sample = position;
  DWORD index = 0;
  IZELBlockDataCpp *block = nullptr;
  // FindBlock may change the position it is given, so it gets a copy; position is needed again for
  // the next sample.
  HRESULT hr = FindBlock(0xC0000000, &sample, &index, &block);
  // FindBlock can succeed without a block. The caller then gets that code and the marker for no
  // value.
  if (!block) return hr;

  double pair[2];
  const double *resolved = ResolveScaling(flags, scale, pair);
  if (interpolable && ((flags >> 8) & 0xF) == kLinearInterpolation) {
    double first = NoValue();
    hr = block->GetSampleValue(0, index, resolved, &first);
    if (FAILED(hr)) {
      block->Unlock();
      return hr;
    }
    double second = first;
    // E_FAIL for index + 1 is taken to mean that the sample lies beyond this block, so it is
    // looked for by its position in the channel. If it is not found, second stays equal to first
    // and the value is held.
    if (block->GetSampleValue(0, index + 1, resolved, &second) == E_FAIL) {
      second = first;
      LONGLONG next = position + 1;
      DWORD nextIndex = 0;
      IZELBlockDataCpp *nextBlock = nullptr;
      FindBlock(0xC0000000, &next, &nextIndex, &nextBlock);
      if (nextBlock) {
        if (FAILED(nextBlock->GetSampleValue(0, nextIndex, resolved, &second))) second = first;
        // Balances the lock that came with the block from FindBlock.
        nextBlock->Unlock();
      }
    }
    // Both samples are read, so the lock can go before the blend. The fraction of exact is the
    // weight: samples 2 and 6 at 10.25 give 2 + 4 * 0.25 = 3.
    block->Unlock();
    *value = first + (second - first) * (exact - std::floor(exact));
    return S_OK;
  }
  hr = block->GetSampleValue(0, index, resolved, value);
  block->Unlock();
  return hr;
}

HRESULT RecordChannelBase::GetValueAtFloat64(DWORD flags, LONGLONG position, const double *scale,
                                             float *value) {
  if (!value) return E_POINTER;
  double v = 0;
  // Works in double and narrows at the end; a failure yields the float marker for an unset value,
  // not a converted double.
  const HRESULT hr = GetValueAt64(flags, position, scale, &v);
  *value = FAILED(hr) ? UnsetFloat() : float(v);
  return hr;
}

HRESULT RecordChannelBase::GetValueAt(DWORD flags, LONG position, const double *scale,
                                      double *value) {
  // The 32-bit end marker is widened to the 64-bit one; passed on unchanged it would be taken for
  // an ordinary position.
  return GetValueAt64(flags, position == kEndTick32 ? kEndPosition64 : position, scale, value);
}

HRESULT RecordChannelBase::GetValueAtFloat(DWORD flags, LONG position, const double *scale,
                                           float *value) {
  return GetValueAtFloat64(flags, position == kEndTick32 ? kEndPosition64 : position, scale, value);
}

HRESULT RecordChannelBase::GetUnitsConversion(DWORD, UnitConvHandle *units) const {
  if (!units) return E_POINTER;
  *units = m_units;
  return S_OK;
}

HRESULT RecordChannelBase::SetUnitsConversion(DWORD, IUnitsConversion *units) {
  return qv::ComBoundary([&]() -> HRESULT {
    // The new units are built aside and assigned last, so if the binding throws, the channel keeps
    // its old units.
    UnitConvHandle bound;
    UnitConvHandle::InitDefault(bound);
    UnitConvHandle::BindConversion(bound, units);
    m_units = bound;
    return S_OK;
  });
}

HRESULT RecordChannelBase::GetScaling(DWORD flags, double scale[2]) const {
  if (!scale) return E_POINTER;
  // Identity is set first, so a channel without units reports (1, 0) and succeeds.
  scale[0] = 1;
  scale[1] = 0;
  if (m_units.IsEmpty()) return S_OK;
  return m_units->GetScaleAndOffset(flags, scale);
}

HRESULT RecordChannelBase::GetDataFormat(DWORD, DWORD *code) const {
  if (!code) return E_POINTER;
  *code = m_format;
  return S_OK;
}

// The low byte of m_kind is the kind proper: 2 counts, and 4 counts unless bit 0x20000000 is set.
// So 0x104 is calculated and 0x20000004 is not. CopyRange sizes calculated channels by their
// sample count.
bool RecordChannelBase::IsCalculated() const {
  const DWORD kind = m_kind & 0xFF;
  return kind == 2 || (kind == 4 && !(m_kind & 0x20000000));
}

HRESULT RecordChannelBase::GetTypeCodes(DWORD flags, DWORD *classCode, DWORD *elementType) const {
  // Flag 8 is tried before flag 4. With neither set the caller's variable keeps its value, as it
  // does for the element type without flag 2.
  if (classCode) {
    if (flags & 8)
      *classCode = kChannelClassCode;
    else if (flags & 4)
      *classCode = kCalcChannelClassCode;
  }
  if (elementType && (flags & 2)) *elementType = kFloatElementType;
  return S_OK;
}

// Converts the settings in place and clears the flag, also when there was nothing to convert, so
// the work is done once.
void RecordChannelBase::ConvertLegacySettings() {
  if (!(m_settingsFlags & kLegacySettings)) return;
  DataSettings::SettingsList converted;
  if (m_settings.ConvertLegacy(&converted)) m_settings = converted;
  m_settingsFlags &= ~kLegacySettings;
}

HRESULT RecordChannelBase::GetSettingValue(const ZEL::String &key, DWORD, ZEL::String *value) {
  if (!value) return E_POINTER;
  // Reading converts into a temporary list and leaves the member alone, so a lookup does not
  // change what the channel would write.
  if (m_settingsFlags & kLegacySettings) {
    DataSettings::SettingsList converted;
    const DataSettings::SettingsList &list =
        m_settings.ConvertLegacy(&converted) ? converted : m_settings;
    for (size_t i = 0; i < list.Count(); ++i) {
      if (list.At(i)->key == key) {
        *value = list.At(i)->value;
        return S_OK;
      }
    }
    *value = ZEL::String();
    return E_FAIL;
  }
  return m_settings.Find(key, value);
}

HRESULT RecordChannelBase::SetSettingValue(DWORD, const ZEL::String &key,
                                           const ZEL::String &value) {
  // The list must be in the current form before a value is set; otherwise new and legacy entries
  // would be mixed under the legacy flag.
  ConvertLegacySettings();
  return m_settings.Set(key, value);
}

// The order and widths here must match ReadBaseFields. The class code comes first and is read
// separately by ReadRecordChannel, before the rest is read.
HRESULT RecordChannelBase::WriteBaseFields(ZEL::BinOStream &out) const {
  WriteClassCode(out, kChannelClassCode);
  out.PutLong(out.Variant() < 0 ? 2 : 3);
  out.PutLong(m_number);
  out.PutLong(m_kind);
  WriteClassCode(out, m_format);
  out.PutInt64(ULONGLONG(m_rate.numerator()));
  out.PutInt64(ULONGLONG(m_rate.denominator()));
  WriteDouble(out, m_offset);
  out.PutInt64(ULONGLONG(m_tickRate.numerator()));
  out.PutInt64(ULONGLONG(m_tickRate.denominator()));
  UnitConvHandle::Write(m_units, out);
  m_settings.Write(out);
  out.PutInt64(ULONGLONG(m_count));
  out.PutLong(m_settingsFlags);
  return out.Status();
}

DWORD RecordChannelBase::ReadBaseFields(ZEL::BinIStream &in) {
  const DWORD version = in.GetLong();
  // The layout of a later version is not known here, so reading stops before a field is misread.
  if (version > 3) throw XZEL(ZEL_E_NEWERVERSION);
  m_number = in.GetLong();
  m_kind = in.GetLong();
  m_format = ReadClassCode(in);
  const LONGLONG rateNum = LONGLONG(in.GetInt64());
  const LONGLONG rateDen = LONGLONG(in.GetInt64());
  m_offset = ReadDouble(in);
  // Version 1 stores no tick rate, so one tick per second is used.
  LONGLONG tickNum = 1;
  LONGLONG tickDen = 1;
  if (version > 1) {
    if (in.FormatVersion() < 19) {
      // Formats before 19 hold 32-bit values. The cast to LONG keeps the sign, so 0xFFFFFFFF is
      // read as -1 and then refused by the rate check.
      tickNum = LONG(in.GetLong());
      tickDen = LONG(in.GetLong());
    } else {
      tickNum = LONGLONG(in.GetInt64());
      tickDen = LONGLONG(in.GetInt64());
    }
  }
  // After a failed read the numbers mean nothing, so they are neither judged nor stored; the
  // caller learns of it from the stream's state.
  if (in.Good()) {
    Rational rate;
    Rational tick;
    if (!MakeRational(rateNum, rateDen, &rate) || !MakeRational(tickNum, tickDen, &tick) ||
        !PlausibleRates(rate, tick) || !std::isfinite(m_offset))
      throw XZEL(kErrChannelUnreadable);
    SetRate(rate);
    m_tickRate = tick;
  }
  UnitConvHandle::Read(m_units, in);
  // Older versions hold a single settings element. The flag set here makes later lookups and
  // changes convert it first.
  if (version < 3) {
    m_settings.ReadSingle(in);
    m_count = LONGLONG(in.GetInt64());
    m_settingsFlags = kLegacySettings;
    // The older layout has one more long at this place. It is read and dropped so that the next
    // field starts where it should.
    in.GetLong();
  } else {
    m_settings.Read(in);
    m_count = LONGLONG(in.GetInt64());
    // Just the legacy bit is taken over; other stored bits are dropped.
    m_settingsFlags = in.GetLong() & kLegacySettings;
  }
  // A negative count would upset the division into blocks, so the channel is refused.
  if (m_count < 0) throw XZEL(kErrChannelUnreadable);
  return version;
}

// ---- RecordChannelBlockOwner

RecordChannelBlockOwner::RecordChannelBlockOwner(IUnknown *owner, ULONGLONG numberAndKind,
                                                 LONG recordIndex, const UnitConvHandle *units,
                                                 DataSettings::SettingsRep *settings,
                                                 DWORD formatCode, const RateRecord &rate,
                                                 const LONGLONG tickRate[2], DWORD firstBlockLength,
                                                 DWORD blockLength)
    : RecordChannelBase(owner, numberAndKind, recordIndex, units, settings, formatCode, rate,
                        tickRate),
      m_firstLength(firstBlockLength),
      m_blockLength(blockLength) {}

// The copy shares the blocks and does not duplicate their samples. GetReferenced also turns
// records still waiting in the other channel into blocks, so the new list holds blocks and nulls.
RecordChannelBlockOwner::RecordChannelBlockOwner(const RecordChannelBlockOwner &other)
    : RecordChannelBase(other),
      m_firstLength(other.m_firstLength),
      m_blockLength(other.m_blockLength) {
  const DWORD n = other.m_blocks.GetCount();
  for (DWORD i = 0; i < n; ++i) {
    IZELBlockDataCpp *block = other.m_blocks.GetReferenced(i);
    *m_blocks.PushEmpty() = block;  // adopts the reference
  }
}

RecordChannelBlockOwner::~RecordChannelBlockOwner() { m_blocks.Clear(); }

HRESULT RecordChannelBlockOwner::Clone(RecordChannelBlockOwner **out) const {
  if (!out) return E_POINTER;
  *out = new RecordChannelBlockOwner(*this);
  (*out)->AddRef();
  return S_OK;
}

HRESULT RecordChannelBlockOwner::Clone(IZELRecordChannelCpp **out) {
  if (!out) return E_POINTER;
  RecordChannelBlockOwner *copy = nullptr;
  const HRESULT hr = Clone(&copy);
  *out = copy;
  return hr;
}

HRESULT RecordChannelBlockOwner::CopyRange(DWORD reserved, LONG startTick, LONG endTick,
                                           IUnknown *newOwner, LONGLONG recordStartTick,
                                           IHeap *allocator, DWORD newNumber,
                                           IZELRecordChannelCpp **out) {
  if (!out) return E_POINTER;
  RecordChannelBlockOwner *copy = nullptr;
  const HRESULT hr = CopyRange(reserved, startTick, endTick, newOwner, recordStartTick, allocator,
                               newNumber, &copy);
  *out = copy;
  return hr;
}

// The first block has its own length and the later ones share another. With lengths 100 and 1000,
// sample 1150 is 1050 past the first block, so it lies in block 2 at offset 50. Index -1 means no
// block; the list's length is not checked here.
BlockPosition RecordChannelBlockOwner::BlockOfSample(LONGLONG sample) const {
  if (sample < 0) return {-1, 0};
  if (sample < LONGLONG(m_firstLength)) return {0, sample};
  // A channel with one block may have no common length yet, and the division below needs one.
  if (m_blockLength == 0) return {-1, 0};
  const LONGLONG d = sample - LONGLONG(m_firstLength);
  const LONGLONG index = d / m_blockLength + 1;
  if (index > 0x7FFFFFFF) return {-1, 0};
  return {LONG(index), d % m_blockLength};
}

// Like BlockOfSample, but an index past the list becomes -1, and a sample at or past the count
// gives the end of the data.
BlockPosition RecordChannelBlockOwner::BoundedBlockOfSample(LONGLONG sample) const {
  const LONG listCount = LONG(m_blocks.GetCount());
  if (sample < m_count) {
    BlockPosition p = BlockOfSample(sample);
    if (p.index >= listCount) p.index = -1;
    return p;
  }
  const LONGLONG d = m_count - LONGLONG(m_firstLength);
  LONGLONG index = 0;
  LONGLONG offset = m_count;
  if (d > 0) {
    if (m_blockLength == 0) return {-1, 0};
    index = d / m_blockLength + 1;
    offset = d % m_blockLength;
    // An end on a block boundary belongs to the block before it. With lengths 100 and 1000 and
    // 2100 samples, the division gives block 3 at offset 0, which becomes block 2 at offset 1000.
    if (offset == 0) {
      --index;
      offset = m_blockLength;
    }
  }
  if (index >= listCount) return {-1, offset};
  return {LONG(index), offset};
}

LONGLONG RecordChannelBlockOwner::SamplesInBlock(DWORD index) const {
  if (index == 0) return std::min<LONGLONG>(m_firstLength, m_count);
  // What is left after the blocks before this one. With lengths 100 and 1000 and 2300 samples,
  // block 3 has 2300 - 2000 - 100 = 200; past the end the number is negative and becomes 0.
  const LONGLONG left =
      m_count - LONGLONG(m_blockLength) * (LONGLONG(index) - 1) - LONGLONG(m_firstLength);
  return std::max<LONGLONG>(0, std::min<LONGLONG>(m_blockLength, left));
}

// On success the block comes back locked, without an extra reference, and the caller must call
// Unlock. The first try needs no mutex, so blocks already in memory are not held up by one being
// loaded.
HRESULT RecordChannelBlockOwner::GetLoadedBlock(DWORD index, IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  IZELBlockDataCpp *entry = m_blocks.GetReferenced(index);
  if (entry && entry->Lock(0) == S_OK) {
    entry->Release();  // the lock keeps it
    *block = entry;
    return S_OK;
  }
  if (entry) entry->Release();
  // Loads one block at a time. ReplaceBlock and DiscardBlockMemory take the same mutex, so they
  // cannot run during a load.
  std::lock_guard guard(m_create);
  // The entry is fetched again, because it may have been replaced while this thread waited.
  entry = m_blocks.GetReferenced(index);
  if (!entry) return E_FAIL;
  const HRESULT hr = LockLoaded(entry);
  // When loading does not answer S_OK, a plain lock is tried once more before giving up.
  if (hr != S_OK && entry->Lock(0) != S_OK) {
    entry->Release();
    return hr;
  }
  entry->Release();
  *block = entry;
  return S_OK;
}

HRESULT RecordChannelBlockOwner::FindBlock(DWORD, LONGLONG *sample, DWORD *index,
                                           IZELBlockDataCpp **block) {
  if (!sample || !index || !block) return E_POINTER;
  *block = nullptr;
  // A position past the end is set to the count. A finished channel stops there, while one still
  // sampling goes on, since the block being filled may hold that place.
  if (*sample >= m_count) {
    *sample = m_count;
    if (!IsSampling()) {
      *index = 0;
      return S_FALSE;
    }
  }
  // *index receives the place inside the block, not the block's number.
  const BlockPosition p = BlockOfSample(*sample);
  if (p.index < 0) {
    *index = 0;
    return S_FALSE;
  }
  *index = DWORD(p.offset);
  // While sampling, the position may belong to a block not yet in the list. That is success
  // without a block, so callers must test the pointer.
  if (IsSampling() && DWORD(p.index) >= m_blocks.GetCount()) {
    *index = 0;
    return S_OK;
  }
  const HRESULT hr = GetLoadedBlock(DWORD(p.index), block);
  if (FAILED(hr)) {
    *index = 0;
    return hr;
  }
  // S_OK tells the caller that sampling goes on and S_FALSE that the channel is finished; both
  // come with a locked block.
  return IsSampling() ? S_OK : S_FALSE;
}

HRESULT RecordChannelBlockOwner::GetBlock(DWORD index, IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  *block = m_blocks.GetReferenced(index);
  // A channel without a first block gets an empty one in its own format. It is not put into the
  // list; it gives the enumerator makers something to start from.
  if (!*block && index == 0) CreateBlockData(m_format, BlockHeader{0, 0, 0}, block);
  return S_OK;
}

HRESULT RecordChannelBlockOwner::MakeFloatEnum(DWORD flags, LONG start, LONG end,
                                               const double *scale, IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (end < start) return E_INVALIDARG;
  const bool ticks = (flags & kTickPositions) && !IsOne(m_rate);
  IZELBlockDataCpp *first = nullptr;
  GetBlock(0, &first);
  if (!first) return S_FALSE;
  double pair[2];
  const double *resolved = ResolveScaling(flags, scale, pair);
  // At another rate: the samples from the first tick's on, one value per tick.
  const LONG firstSample =
      !ticks                ? start
      : start == kEndTick32 ? LONG(std::min<LONGLONG>(m_count, kEndTick32))
                            : std::clamp(qv::SaturatingCast<LONG>(
                                             double(start) * m_rateDouble + m_offset, 0),
                                         LONG(0), LONG(kEndTick32));
  // In tick mode the inner enumerator runs to the channel's end, because end counts ticks and is
  // applied by the interpolator wrapped around it.
  HRESULT hr = first->MakeFloatEnum(flags, static_cast<IUnknown *>(this), firstSample,
                                    ticks ? kEndTick32 : end, resolved,
                                    IsSampling() ? VARIANT_TRUE : VARIANT_FALSE, out);
  first->Release();
  if (!ticks || !*out) return hr;
  // The interpolators step in ticks: half a sample per tick means 2 ticks per sample.
  const double ticksPerSample = 1.0 / m_rateDouble;
  // The linear maker works on the enumerator through out. The step maker is given the samples as
  // an argument, and this function then releases its own hold on them.
  if (((flags >> 8) & 0xF) == kLinearInterpolation)
    return RateEnums::MakeLinearInterpolator(out, start, end, ticksPerSample, m_offset);
  IEnumFloatEx *samples = *out;
  hr = RateEnums::MakeStepInterpolator(samples, start, end, ticksPerSample, m_offset, out);
  samples->Release();
  return hr;
}

HRESULT RecordChannelBlockOwner::MakeTypedEnum(DWORD flags, DWORD elementType, LONG start, LONG end,
                                               const double *scale, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Floats take the route through MakeFloatEnum, which also handles tick positions at other rates.
  if (elementType & kFloatElementType) {
    IEnumFloatEx *floats = nullptr;
    const HRESULT hr = MakeFloatEnum(flags, start, end, scale, &floats);
    *out = floats;
    return hr;
  }
  IZELBlockDataCpp *first = nullptr;
  GetBlock(0, &first);
  if (!first) return E_INVALIDARG;
  double pair[2];
  const double *resolved = ResolveScaling(flags, scale, pair);
  const HRESULT hr =
      first->MakeEnum(nullptr, flags, static_cast<IUnknown *>(this), start, end, resolved,
                      IsSampling() ? VARIANT_TRUE : VARIANT_FALSE, elementType, out);
  first->Release();
  // A failure and a success without an enumerator both end as E_INVALIDARG with a null *out.
  if (FAILED(hr) || !*out) {
    if (*out) (*out)->Release();
    *out = nullptr;
    return E_INVALIDARG;
  }
  return hr;
}

// Appends the block under the list's own reference and adds its samples to the count. The caller
// keeps its reference.
HRESULT RecordChannelBlockOwner::AppendBlock(IZELBlockDataCpp *block) {
  if (!block) return E_POINTER;
  m_blocks.Append(block);
  DWORD samples = 0;
  block->GetSampleCount(&samples);
  m_count += samples;
  // The second block sets the common length that BlockOfSample divides by, so later blocks must
  // have the same length until the last one.
  if (m_blocks.GetCount() == 2) m_blockLength = samples;
  return S_OK;
}

HRESULT RecordChannelBlockOwner::ReplaceBlock(DWORD index, IZELBlockDataCpp *block) {
  // The mutex keeps the swap from happening while GetLoadedBlock loads the old block. The sample
  // count is not adjusted here.
  std::lock_guard guard(m_create);
  m_blocks.SetAtLocked(index, block);
  return S_OK;
}

HRESULT RecordChannelBlockOwner::GetDataRange(DWORD flags, LONG start, LONG end, DWORD,
                                              IProgress *progress, double out[2]) {
  if (!out) return E_POINTER;
  LONGLONG first = start;
  LONGLONG last = end;
  if ((flags & kTickPositions) && !IsOne(m_rate)) {
    first = start == kEndTick32 ? m_count : LONGLONG(SampleOfTick(start));
    if (end == kEndTick32) {
      last = m_count;
    } else {
      double e = SampleOfTick(end);
      // Linear interpolation also draws on the sample to the right, so the end is pushed out
      // before rounding up: an end at 10.0 becomes 11 and takes in sample 10.
      if (((flags >> 8) & 0xF) == kLinearInterpolation) e += 0.99;
      last = qv::SaturatingCast<LONGLONG>(std::ceil(e), 0);
    }
  }
  if (first >= m_count) return S_FALSE;
  if (first < 0) first = 0;
  last = std::min(last, m_count);
  const BlockPosition from = BoundedBlockOfSample(first);
  BlockPosition to = BoundedBlockOfSample(last);
  if (from.index < 0) return S_FALSE;
  const bool endInside = last < m_count;
  // If the end falls outside the list, the last listed block closes the search.
  if (to.index < 0) to = {LONG(m_blocks.GetCount()) - 1, 0};

  // The limits start reversed, at the largest and smallest float, so the first real value replaces
  // both. If none is found lo stays above hi and the scaling is skipped.
  float minimum = 3.4028235e38f;
  float maximum = -3.4028235e38f;
  HRESULT hr = S_FALSE;
  LONG previous = from.index;
  for (LONG i = from.index; i <= to.index; ++i) {
    // An answer other than S_OK stops the search, and the range found so far is returned.
    if (progress && progress->StepBy(double(i - previous) / m_rateDouble) != S_OK) break;
    previous = i;
    const bool partialStart = i == from.index && from.offset != 0;
    const bool partialEnd = i == to.index && endInside;
    BlockRange range{};
    // A block cut by either end needs its samples for the part that counts, so it has to be
    // loaded. Whole blocks are asked for their range directly.
    if (partialStart || partialEnd) {
      const DWORD a = partialStart ? DWORD(from.offset) : 0;
      const DWORD b = partialEnd ? DWORD(to.offset) : 0xFFFF;
      if (a == b) continue;
      IZELBlockDataCpp *block = nullptr;
      hr = GetLoadedBlock(DWORD(i), &block);
      if (block) {
        hr = block->GetMinMax(a, b, &range);
        block->Unlock();
      }
    } else {
      IZELBlockDataCpp *entry = m_blocks.GetReferenced(DWORD(i));
      hr = entry ? entry->GetRange(&range) : E_FAIL;
      if (entry) entry->Release();
      // The block could not give its range as it is, so it is loaded and asked again.
      if (FAILED(hr)) {
        IZELBlockDataCpp *block = nullptr;
        hr = GetLoadedBlock(DWORD(i), &block);
        if (block) {
          hr = block->GetRange(&range);
          block->Unlock();
        }
      }
    }
    // An unset minimum means the block had no usable value, and it must not enter the comparison.
    if (SUCCEEDED(hr) && !IsUnsetBits(range.minimum)) {
      minimum = std::min(minimum, range.minimum);
      maximum = std::max(maximum, range.maximum);
    }
  }
  double lo = minimum;
  double hi = maximum;
  if (SUCCEEDED(hr) && lo <= hi) {
    double pair[2];
    if (const double *scale = ResolveScaling(flags, nullptr, pair)) {
      lo = (lo + scale[1]) * scale[0];
      hi = (hi + scale[1]) * scale[0];
      // A negative gain turns the range round: 1 to 3 with gain -2 becomes -2 to -6 and is swapped
      // back.
      if (lo > hi) std::swap(lo, hi);
    }
  }
  // The larger value comes first: out[0] is the maximum and out[1] the minimum.
  out[0] = hi;
  out[1] = lo;
  return hr;
}

HRESULT RecordChannelBlockOwner::CopyRange(DWORD, LONG startTick, LONG endTick, IUnknown *newOwner,
                                           LONGLONG recordStartTick, IHeap *allocator,
                                           DWORD newNumber, RecordChannelBlockOwner **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IHeap *heap = allocator ? allocator : SampleHeap();
  RecordChannelBlockOwner *copy = new RecordChannelBlockOwner(
      m_owner, ULONGLONG(m_kind) << 32 | m_number, m_recordIndex, &m_units, nullptr, m_format,
      RateRecord{m_rate.numerator(), m_rate.denominator(), m_offset}, nullptr, m_firstLength,
      m_blockLength);
  copy->AddRef();
  // No tick rate was given to the constructor, so it is copied here together with the settings and
  // scalings that the constructor does not take.
  copy->m_tickRate = m_tickRate;
  copy->m_settings = m_settings;
  copy->m_settingsFlags = m_settingsFlags;
  copy->m_storageScaling = m_storageScaling;
  copy->m_effectiveScaling = m_effectiveScaling;
  copy->m_number = newNumber;
  if (newOwner) copy->m_owner = newOwner;

  const LONGLONG w =
      startTick == kEndTick32 ? m_count
                              : LONGLONG(qv::SaturatingCast<LONG>(SampleOfTick(double(startTick)), 0));
  double phase = ToDouble(m_rate) * double(recordStartTick);
  // The fraction of a sample at the record's start becomes the copy's offset: 0.3 samples per tick
  // and start tick 5 give 1.5, so 0.5 remains.
  phase -= std::floor(phase);
  // Nudges a phase that is not zero slightly upwards, unless that would bring it to 1, since the
  // offset must stay a fraction of one sample.
  if (phase != 0 && phase + 1.4901161193847656e-8 < 1) phase += 1.4901161193847656e-8;
  copy->m_offset = phase;
  // The first sample after the range. Taking 1e-8 off before rounding up keeps a rounding error
  // from adding a sample: 10.000000001 gives 10, not 11.
  const LONGLONG a = endTick == kEndTick32
                         ? m_count
                         : LONGLONG(qv::SaturatingCast<LONG>(
                               std::ceil(m_rateDouble * endTick + m_offset - 1e-8), 0));
  copy->m_count = 0;

  const bool calculated = IsCalculated();
  if ((w < a && !calculated) || startTick == 0) {
    const LONGLONG c = std::min(m_count, a);
    BlockPosition p0 = BoundedBlockOfSample(w);
    BlockPosition p1 = BoundedBlockOfSample(c);
    const LONG listCount = LONG(m_blocks.GetCount());
    if (p1.index < 0 && listCount > 0) p1 = {listCount - 1, SamplesInBlock(listCount - 1)};
    // An end at offset 0 takes nothing from that block, so it moves to the end of the block
    // before; otherwise an empty block would be appended.
    if (p1.offset == 0 && p1.index > 0) {
      --p1.index;
      p1.offset = SamplesInBlock(DWORD(p1.index));
    }
    if (p1.index < p0.index || (p1.index == p0.index && p1.offset < p0.offset)) p0 = p1;
    if (c >= w && p0.index >= 0) {
      HRESULT failed = S_OK;
      for (LONG i = p0.index; i <= p1.index && i < listCount; ++i) {
        const DWORD startOffset = i == p0.index ? DWORD(p0.offset) : 0;
        IZELBlockDataCpp *entry = m_blocks.GetReferenced(DWORD(i));
        if (!entry) {
          // A missing block keeps an empty slot, so the blocks after it keep their distance in the
          // list.
          copy->m_blocks.PushEmpty();
          continue;
        }
        // A block wanted from its first sample can be shared. The last one can be shared just when
        // the range runs to the channel's end and the block is no longer open, as an open block
        // may still change.
        bool share = startOffset == 0;
        DWORD stop = 0xFFFFFFFF;
        if (i == p1.index) {
          VARIANT_BOOL open = VARIANT_FALSE;
          entry->IsOpen(&open);
          share = share && c >= m_count && !open;
          stop = DWORD(p1.offset);
        }
        if (share) {
          *copy->m_blocks.PushEmpty() = entry;  // adopts the reference
        } else {
          IZELBlockDataCpp *locked = nullptr;
          IZELBlockDataCpp *part = nullptr;
          if (SUCCEEDED(GetLoadedBlock(DWORD(i), &locked)) && locked) {
            DWORD samples = 0;
            locked->GetSampleCount(&samples);
            // For a middle block stop is the largest DWORD, so the smaller number, the block's own
            // length, applies.
            const HRESULT hr = locked->CopyRange(heap, startOffset, std::min(stop, samples), &part);
            // The loop goes on after a failure, and the whole copy is given up below.
            if (FAILED(hr)) failed = hr;
            locked->Unlock();
          }
          entry->Release();
          *copy->m_blocks.PushEmpty() = part;
        }
        if (IZELBlockDataCpp *added = copy->m_blocks.GetAt(copy->m_blocks.GetCount() - 1)) {
          DWORD samples = 0;
          added->GetSampleCount(&samples);
          // The count is built from the blocks actually added, not from the requested range.
          copy->m_count += samples;
        }
      }
      if (IZELBlockDataCpp *head = copy->m_blocks.GetAt(0)) {
        DWORD samples = 0;
        head->GetSampleCount(&samples);
        // The first block may be a part: starting at offset 300 of 1000 samples leaves 700. The
        // first length must say so, or later samples would be looked up in the wrong place.
        copy->m_firstLength = samples;
      }
      if (FAILED(failed)) {
        copy->Release();
        return failed;
      }
    }
  }
  // A calculated channel gets a uniform block length and as many slots as its samples need,
  // rounded up, so one sample more than a block takes two slots. New slots are empty.
  if (calculated) {
    copy->m_firstLength = copy->m_blockLength = kOnlineBlockLength;
    LONGLONG n = a - w;
    if (startTick == 0 && a > m_count) n = m_count;
    copy->m_count = std::max<LONGLONG>(n, 0);
    if (n > 0) copy->m_blocks.SetCount(DWORD((n + kOnlineBlockLength - 1) / kOnlineBlockLength));
  }
  *out = copy;
  return S_OK;
}

// Writes the base fields, both lengths, the number of blocks with its check, and then that many
// block records, in the order in which ReadBlockArray takes them.
HRESULT RecordChannelBlockOwner::WriteBlockArray(DWORD flags, ZEL::BinOStream &out) {
  const bool online = (flags & kWriteOnlineBlocks) && m_online;
  if (online) m_online->rememberedStream = &out;
  WriteBaseFields(out);
  out.PutLong(m_firstLength);
  out.PutLong(m_blockLength);
  const DWORD n = m_blocks.GetCount();
  const VARIANT_BOOL withReferences =
      (flags & kWriteBackingReferences) ? VARIANT_TRUE : VARIANT_FALSE;
  if (online && n == 0 && m_online->next) {
    // The block being filled, so that a replay finds where its samples go.
    out.PutLong(1);
    out.PutLong(0xFFFFFFFF);
    m_online->next->WriteWithCode(out, withReferences);
    return out.Good() ? S_OK : E_FAIL;
  }
  out.PutLong(n);
  // The number and its negative add up to 0 in 32 bits, which the reader tests: 3 is followed by
  // 0xFFFFFFFD.
  out.PutLong(0u - n);
  BlockBatch batch;
  for (DWORD i = 0; i < n && out.Good();) {
    const DWORD run = std::min<DWORD>(n - i, kBatchBlocks);
    const DWORD fetched = batch.Fetch(m_blocks, i, run);
    for (DWORD k = 0; k < run && out.Good(); ++k) {
      // The list may have become shorter since n was written, so a place that was not fetched is
      // treated like a missing block.
      IZELBlockDataCpp *block = k < fetched ? batch[k] : nullptr;
      if (block) {
        block->WriteWithCode(out, withReferences);
        continue;
      }
      // A missing block is stored as an empty one so that the reader meets n records.
      CreateBlockData(m_format, BlockHeader{0, 0, 0}, &block);
      // If the channel's own format gives no block, an empty 16-bit one takes its place, since a
      // record must be written here.
      if (!block) CreateBlockData(kFormat16Bit, BlockHeader{0, 0, 0}, &block);
      block->WriteWithCode(out, withReferences);
      block->Release();
    }
    i += run;
  }
  return out.Good() ? S_OK : E_FAIL;
}

HRESULT RecordChannelBlockOwner::ReadBlockArray(DWORD, ZEL::BinIStream &in) {
  ReadBaseFields(in);
  m_firstLength = ReadU32(in);
  m_blockLength = ReadU32(in);
  const DWORD n = ReadU32(in);
  const DWORD check = ReadU32(in);
  // Catches a damaged or misaligned stream before the number is used to read blocks.
  if (DWORD(n + check) != 0)
    throw XZEL(ZEL::String(u"RecordChannel block array size error"), kErrChannelBadArray);
  m_blocks.ClearLocked();
  // The count comes from the stream: the list grows as records arrive, and the records go
  // into the array in one step at the end (or when a read fails, with those read so far).
  // Their blocks are made on first use.
  StoredStreams streams(InputBlockStream(in));
  // Records held whole in a buffer of shared bytes stay there until their blocks are made.
  if (const SharedBytesBuf *shared = SharedBytesOf(in)) {
    // Peeking does not move the stream, so a null answer can fall through to the ordinary reader
    // from the same position.
    if (const BYTE *first = PeekPlainRecords(in, n)) {
      m_blocks.AppendPlain(shared->Bytes(), first, n, in.HeaderKind() != 0, std::move(streams));
      // The records were taken over where they lie, so the stream is moved past them by hand.
      Skip(in, size_t(n) * kPlainRecordSize);
      return in.Good() ? S_OK : E_FAIL;
    }
  }
  std::vector<StoredBlock> read;
  // The reserve is limited because n comes from the stream: a huge number must not claim memory
  // before its records have arrived.
  read.reserve(std::min<DWORD>(n, 65536));
  try {
    if (ReadStoredBlocks(in, streams, n, read) != 0) throw XZEL(kErrChannelUnreadable);
  } catch (...) {
    m_blocks.AppendStored(std::move(read), std::move(streams));
    throw;
  }
  m_blocks.AppendStored(std::move(read), std::move(streams));
  return in.Good() ? S_OK : E_FAIL;
}

// Writes the blocks from the one holding the tick onwards, each with its index in front, and ends
// with 0xFFFFFFFF. ReadBlockUpdates reads this form.
HRESULT RecordChannelBlockOwner::WriteBlocksFrom(ZEL::BinOStream &out, LONG tick) {
  const DWORD n = m_blocks.GetCount();
  if (n > 0) {
    LONG first = BlockIndexOfSample(qv::SaturatingCast<LONGLONG>(SampleOfTick(double(tick)), 0));
    // A tick before the data or without a block starts at block 0, and one past the list at the
    // last block.
    if (first < 0) first = 0;
    if (DWORD(first) >= n) first = LONG(n - 1);
    for (DWORD i = DWORD(first); i < n && out.Good(); ++i) {
      IZELBlockDataCpp *block = m_blocks.GetReferenced(i);
      // Missing blocks can be left out, as the index in front of each record tells the reader
      // where it belongs.
      if (!block) continue;
      out.PutLong(i);
      block->WriteWithCode(out, VARIANT_TRUE);
      block->Release();
    }
  }
  out.PutLong(0xFFFFFFFF);
  return out.Good() ? S_OK : E_FAIL;
}

HRESULT RecordChannelBlockOwner::ReadBlockUpdates(ZEL::BinIStream &in) {
  for (;;) {
    const DWORD index = in.GetLong();
    // The state is tested before the index is used, since a number from a failed read could look
    // like the end mark or a valid block.
    if (!in.Good()) return E_FAIL;
    if (index == 0xFFFFFFFF) return S_OK;
    IZELBlockDataCpp *block = nullptr;
    const int failed = ReadBlockDataLegacy(in, &block);
    if (failed || !in.Good()) {
      if (block) block->Release();
      throw XZEL(kErrChannelUnreadable);
    }
    // An index equal to the count appends, and a larger one is ignored because it would leave a
    // gap. Its record has been read by then, so the stream stays in step.
    if (index <= m_blocks.GetCount()) ReplaceBlock(index, block);
    // ReplaceBlock adds its own reference, so the one from reading is released here in either
    // case.
    block->Release();
  }
}

HRESULT RecordChannelBlockOwner::WriteBlocksRange(DWORD, BlockSink *sink, DWORD first, DWORD last,
                                                  ULONGLONG *bytes) {
  if (!sink || !bytes) return E_POINTER;
  HRESULT result = S_OK;
  BlockBatch batch;
  for (DWORD i = first; i < last; i += kBatchBlocks) {
    const DWORD fetched = batch.Fetch(m_blocks, i, std::min(last - i, kBatchBlocks));
    for (DWORD k = 0; k < fetched; ++k) {
      const HRESULT hr = WriteBlock(batch[k], sink, bytes);
      // A failed block does not stop the rest. The last failure is what the caller gets.
      if (FAILED(hr)) result = hr;
    }
    // Fewer blocks than asked for means the list ended before last.
    if (fetched < std::min(last - i, kBatchBlocks)) break;
  }
  return result;
}

HRESULT RecordChannelBlockOwner::WriteBlock(IZELBlockDataCpp *block, BlockSink *sink,
                                            ULONGLONG *bytes) {
  // A missing block has nothing to write and counts as success.
  if (!block) return S_OK;
  LONGLONG position = 0;
  const HRESULT hr = block->WriteBlockData(0, sink, &position);
  ULONGLONG written = 0;
  // The size is added to the caller's total even after a failed write, so *bytes must be set
  // before the first call.
  block->GetWrittenSizeOut(&written);
  *bytes += written;
  return hr;
}

HRESULT RecordChannelBlockOwner::WriteBlocksPart(BlockSink *sink, DWORD part, DWORD parts,
                                                 ULONGLONG *bytes) {
  if (parts == 0 || part >= parts) return E_INVALIDARG;
  const uint64_t n = m_blocks.GetCount();
  // Multiplying in 64 bits before dividing lets the parts meet without gap or overlap: 10 blocks
  // in 3 parts give 0 to 3, 3 to 6 and 6 to 10. The list must keep its length between the calls
  // for this to hold.
  return WriteBlocksRange(0, sink, DWORD(n * part / parts), DWORD(n * (part + 1) / parts), bytes);
}

HRESULT RecordChannelBlockOwner::SwitchToNewFile(const HBlkIStream &stream, LONG tick,
                                                 DWORD flags) {
  const DWORD n = m_blocks.GetCount();
  DWORD end = n;
  if (tick != kEndTick32) {
    const LONGLONG sample = qv::SaturatingCast<LONGLONG>(SampleOfTick(double(tick)), 0);
    const LONG holding = sample < m_count ? BlockIndexOfSample(sample) : -1;
    // The block holding the tick is switched too. A tick outside the data leaves end at n, so the
    // whole list is switched.
    if (holding >= 0) end = std::min<DWORD>(n, DWORD(holding) + 1);
  }
  const DWORD blockFlags = (flags & 1) ? 0x80000000 : 0;
  m_blocks.ForEachLocked(0, end, [&](IZELBlockDataCpp *block) {
    block->SwitchToNewFile(stream, blockFlags);
  });
  return S_OK;
}

HRESULT RecordChannelBlockOwner::SwitchBlocksToFile(const HBlkIStream &stream, DWORD first,
                                                    DWORD last) {
  HRESULT result = S_OK;
  m_blocks.ForEachLocked(first, last, [&](IZELBlockDataCpp *block) {
    const HRESULT hr = block->SwitchToNewFile(stream, 0x80000000);
    // Goes on with the remaining blocks and reports the last failure.
    if (FAILED(hr)) result = hr;
  });
  return result;
}

// Raises *max and does not reset it, so the caller sets it first and can run one maximum over
// several channels.
HRESULT RecordChannelBlockOwner::GetMaxStreamPosition(const HBlkIStream *stream,
                                                      ULONGLONG *max) const {
  if (!stream || !max) return E_POINTER;
  const DWORD n = m_blocks.GetCount();
  for (DWORD i = 0; i < n; ++i) {
    IZELBlockDataCpp *block = m_blocks.GetReferenced(i);
    if (!block) continue;
    // Positions can be compared just within one stream, so blocks backed by another are skipped.
    if (block->GetBackingStream().Get() == stream->Get()) {
      const ULONGLONG position = ULONGLONG(block->GetBackingPosition());
      if (position > *max) *max = position;
    }
    block->Release();
  }
  return S_OK;
}

HRESULT RecordChannelBlockOwner::GetUnsavedTail(DWORD, LONG *first, LONG *count) const {
  if (!first || !count) return E_POINTER;
  const DWORD n = m_blocks.GetCount();
  *count = LONG(n);
  DWORD i = n;
  // Walks back from the end until a saved or missing block stops it. With 5 blocks of which the
  // last 2 are unsaved, *first is 3 and *count is 5, the length of the list; equal numbers mean
  // that there is no unsaved tail.
  while (i > 0) {
    IZELBlockDataCpp *block = m_blocks.GetReferenced(i - 1);
    const bool unsaved = block && block->IsSaved() != S_OK;
    if (block) block->Release();
    if (!unsaved) break;
    --i;
  }
  *first = LONG(i);
  return S_OK;
}

HRESULT RecordChannelBlockOwner::DiscardBlockMemory() {
  // Taken so that no block is being loaded under this mutex while its memory is given up.
  std::lock_guard guard(m_create);
  const DWORD n = m_blocks.GetCount();
  for (DWORD i = 0; i < n; ++i) {
    if (IZELBlockDataCpp *block = m_blocks.GetReferenced(i)) {
      block->Discard();
      block->Release();
    }
  }
  return S_OK;
}

namespace RecordChannelFactory {

HRESULT MakeSampledChannel(RecordChannelBlockOwner **out, IUnknown *owner, ULONGLONG numberAndKind,
                           LONG recordIndex, const UnitConvHandle *units,
                           DataSettings::SettingsRep *settings, DWORD formatCode,
                           const RateRecord &rate, const LONGLONG tickRate[2],
                           DWORD firstBlockLength, DWORD blockLength) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Rational check;
  // Both rates are tested here because the constructor would pass over a bad one without a word.
  if (!MakeRational(rate.numerator, rate.denominator, &check) ||
      (tickRate && !MakeRational(tickRate[0], tickRate[1], &check)))
    return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    *out = new RecordChannelBlockOwner(owner, numberAndKind, recordIndex, units, settings,
                                       formatCode, rate, tickRate, firstBlockLength, blockLength);
    (*out)->AddRef();
    return S_OK;
  });
}

HRESULT ReadRecordChannel(IUnknown *owner, ZEL::BinIStream &in, RecordChannelBlockOwner **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Another class code gives S_OK with a null *out, so callers must check the pointer. The code
  // has been consumed from the stream by then.
  if (ReadClassCode(in) != kChannelClassCode) return S_OK;
  const LONGLONG one[2] = {1, 1};
  // These values are placeholders that ReadBlockArray replaces with the stored ones.
  auto *channel = new RecordChannelBlockOwner(owner, 0xFFFFFFFFull, -1, nullptr,
                                              ReadingElement(), 0, RateRecord{1, 1, 0}, one, 0,
                                              0);
  channel->AddRef();
  try {
    // A result code, even a failing one, still hands the channel to the caller, who must release
    // it. Just an exception releases it here, and *out then stays null.
    const HRESULT hr = channel->ReadBlockArray(0, in);
    *out = channel;
    return hr;
  } catch (...) {
    channel->Release();
    throw;
  }
}

}  // namespace RecordChannelFactory

}  // namespace ZELData
