/*
 * Holds one recording as a list of AllChan blocks and three channel arrays (sampled, calculated,
 * virtual), and copies, cuts, retimes, writes and reads it. Array picks the channel array for a
 * kind, and GetChannel looks a channel up in it. Range copies use FindBlock to turn ticks into a
 * block and an offset, and then cut blocks and channels separately. WriteFields and ReadFields
 * must agree field by field; ReadFromStream consumes the class code before ReadFields runs. Attach
 * gives the record and its channels their owner and place.
 */
#include "data/recording/record.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "data/blocks/fastread.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

// The highest index PutChannel takes for sampled and calculated channels, which gives 64 slots;
// virtual channels are not bound by it.
constexpr DWORD kMaxFixedChannel = 63;

}  // namespace

// The second start time begins as the no-value pattern and not as 0, so an unset value can be told
// from a real one.
RecordFields::RecordFields() : startTime{0, std::bit_cast<double>(kNoValueDoubleBits)} {}

// Copies the ticks from start up to but not including end into a new block that the caller owns.
// Length is set last and doubles as the success mark: a copy whose samples could not be made comes
// back with length 0 and with the later channels missing.
AllChan *CopyAllChanRange(const AllChan &source, LONG start, LONG end, IHeap *allocator,
                          DWORD flags, const ZEL::Bitset *channelMask) {
  IHeap *heap = allocator ? allocator : SampleHeap();
  auto *copy = new AllChan(source.GetCount());
  // Copies the header part only; the fields after it are then set for the new block.
  static_cast<AllChanInfo &>(*copy) = source;
  copy->startTickInData = source.startTickInData;
  // The place in the record is kept only for a cut from the block's first tick; any other cut gets
  // 0.
  copy->startTickInRecord = start == 0 ? source.startTickInRecord : 0;
  copy->blockIndex = source.blockIndex;
  copy->length = 0;
  if (!(flags & kCopyNoComments)) {
    const bool masked = channelMask && (flags & kCopyMaskedChannels) && channelMask->Fill() == 0 &&
                        channelMask->FindFirst() != ZEL::Bitset::kNone;
    // A cut that reaches the block's end passes a limit one tick higher for the comments: in a
    // block of 1000 ticks an end of 400 passes 400, and an end of 1000 passes 1001.
    const LONGLONG last = LONGLONG(end) < LONGLONG(source.length) ? end : LONGLONG(end) + 1;
    BlockComments::CloneInto(source.Comments(), copy, start, last, start,
                             masked ? channelMask : nullptr);
  }
  for (DWORD i = 0; i < source.GetCount(); ++i) {
    BlockRep *entry = source.GetAt(i);
    // Empty entries stay empty, so channel indexes are the same in the copy.
    if (!entry) continue;
    BlockRepHandle part;
    part.Attach(new BlockRep());
    // Units and settings are carried over even when the entry has no samples.
    part->units = entry->units;
    part->units2 = entry->units2;
    part->settings = entry->settings;
    if (entry->block) {
      IZELBlockDataCpp *block = entry->block;
      // Only a successful lock is undone. Without it no copy is made, and the test below ends the
      // work.
      const bool locked = LockLoaded(block) == S_OK;
      IZELBlockDataCpp *made = nullptr;
      if (locked) {
        block->CopyRange(heap, DWORD(start), DWORD(end), &made);
        block->Unlock();
      }
      part->block.Attach(made);
      VARIANT_BOOL has = VARIANT_FALSE;
      if (!made || FAILED(made->HasMemory(&has)) || !has) {
        copy->SetAt(i, part);
        return copy;  // length stays 0
      }
    }
    copy->SetAt(i, part);
  }
  copy->length = DWORD(end - start);
  return copy;
}

// Returns true when there is nothing usable. For an empty or impossible range out is null; when
// the samples could not be copied out still holds a block of length 0, which the caller must
// release.
bool CopyAllChanShortRange(const AllChan &source, DWORD flags, WORD start, WORD end,
                           const ZEL::Bitset *channelMask, AllChan **out) {
  if (!out) return true;
  *out = nullptr;
  // An end of 0xFFFF means the block's own end: start 200 in a block of 1000 ticks copies 800.
  const DWORD stop = end == 0xFFFF ? source.length : end;
  if (start >= stop || stop > source.length) return true;
  AllChan *copy = CopyAllChanRange(source, start, LONG(stop), nullptr, flags, channelMask);
  *out = copy;
  return copy->length == 0;
}

Record::Record(IUnknown *owner) : m_owner(owner) {}

// Sets up a record after the pattern of one block: timing from its header and a sampled channel
// for each entry with data. The block itself is not added to the record.
Record::Record(IUnknown *owner, const AllChan &block, LONG recordIndex, LONG ticks, LONG blockSize,
               const std::vector<Rational> *samplesPerTick)
    : m_owner(owner) {
  tickInterval = block.rate;
  startTime[0] = block.startTime[0];
  startTime[1] = block.startTime[1];
  timeZeroTick = block.timeZeroTick;
  length = ticks;
  const LONGLONG tickRate[2] = {block.rate.numerator(), block.rate.denominator()};
  for (DWORD i = 0; i < block.GetCount(); ++i) {
    BlockRep *entry = block.GetAt(i);
    if (!entry || !entry->block) continue;
    // A block read from a file holds samples it has not loaded yet.
    DWORD held = 0;
    entry->block->GetSampleCount(&held);
    if (held == 0 && entry->block->HasMemory(nullptr) != S_OK) continue;
    DWORD format = 0;
    entry->block->GetFormatCode(&format);
    const Rational rate =
        samplesPerTick && i < samplesPerTick->size() ? (*samplesPerTick)[i] : Rational(1, 1);
    // The first block is as long as the record's first block; the others hold blockSize.
    DWORD first = DWORD(std::max<LONG>(ticks, 0));
    DWORD samples = DWORD(blockSize);
    // A channel at another rate than one sample per tick takes both sizes from the samples the
    // block really has.
    if (rate.numerator() != rate.denominator()) {
      entry->block->GetSampleCount(&samples);
      first = samples;
    }
    RecordChannelBlockOwner *channel = nullptr;
    // The channel id has the index in its low 32 bits and the kind above them. A channel that
    // cannot be made leaves its slot empty and the others go on.
    if (FAILED(RecordChannelFactory::MakeSampledChannel(
            &channel, owner, i | (ULONGLONG(kSampledKind) << 32), recordIndex, &entry->units,
            entry->settings, format, RateRecord{rate.numerator(), rate.denominator(), 0},
            tickRate, first, samples)))
      continue;
    PutSampledChannel(i, channel);
    // The array holds its own reference by now, so the one from the factory is given back. If the
    // index was refused, this frees the channel.
    channel->Release();
  }
}

// A deep copy: channels are cloned and blocks copied, so changes to one record do not reach the
// other. OnRecordStart makes its new record from the default one this way.
Record::Record(const Record &source)
    : RecordFields(source), uniformBlocks(source.uniformBlocks), m_owner(source.m_owner) {
  for (DWORD kind : {kSampledKind, kCalculatedKind, kVirtualKind}) {
    const std::vector<ChannelHandle> &from = source.Array(kind);
    std::vector<ChannelHandle> &to = Array(kind);
    to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i) {
      auto *owner = dynamic_cast<RecordChannelBlockOwner *>(from[i].p);
      // The slot stays empty, which keeps the later channels at their indexes.
      if (!owner) continue;
      RecordChannelBlockOwner *copy = nullptr;
      owner->Clone(&copy);
      to[i].Attach(copy);
    }
  }
  for (const CComPtr<AllChan> &block : source.m_blocks) {
    CComPtr<AllChan> copy;
    copy.Attach(new AllChan(*block, false));
    m_blocks.push_back(copy);
  }
}

// Copies the ticks from startTick up to endTick, with both limited to the source's range. An empty
// range leaves a record with the source's fields, length 0, and neither blocks nor channels.
Record::Record(const Record &source, DWORD flags, LONG startTick, LONG endTick, IUnknown *owner,
               IHeap *allocator, const ZEL::Bitset *channelMask)
    : RecordFields(source), m_owner(owner) {
  length = 0;
  const LONG end = std::min(endTick, source.length);
  if (startTick < 0) startTick = 0;
  if (startTick >= end) return;

  LONG startInBlock = 0;
  LONG endInBlock = 0;
  const LONG first = source.FindBlock(startTick, &startInBlock);
  LONG last = source.FindBlock(end, &endInBlock);
  // An end on a block boundary is found as tick 0 of the next block. With blocks of 1000, tick
  // 1000 gives block 1, offset 0; it is turned into block 0, offset 1000, so that no empty block
  // is copied.
  if (endInBlock == 0 && last > 0) {
    --last;
    endInBlock = source.BlockLength(DWORD(last));
  }
  if (first >= 0 && last >= 0) {
    for (LONG b = first; b <= last; ++b) {
      const AllChan *block = source.Block(DWORD(b));
      if (!block) continue;
      const LONG s = b == first ? startInBlock : 0;
      const LONG e = b == last ? endInBlock : LONG(block->length);
      CComPtr<AllChan> part;
      part.Attach(CopyAllChanRange(*block, s, e, allocator, flags, channelMask));
      // Adds up what the parts really hold, so a part whose samples failed counts 0.
      length += LONG(part->length);
      m_blocks.push_back(part);
    }
  }

  startOffset += startTick;
  // Both ways keep the same moment for each tick. Cutting at tick 3000 with timeZeroTick 1000 and
  // 0.001 s per tick either moves the start time on by 2 s and sets the zero tick to 0, or leaves
  // the time and sets the zero tick to -2000.
  if (flags & kCopyMovesStartTime) {
    const double interval = double(tickInterval.numerator()) /
                            double(tickInterval.denominator() ? tickInterval.denominator() : 1);
    startTime[0] += double(startTick - timeZeroTick) * interval;
    timeZeroTick = 0;
  } else {
    timeZeroTick -= startTick;
  }
  if (!m_blocks.empty()) {
    // The first part may come from the middle of the source, so it has to be marked and numbered
    // as the start of a record.
    AllChan *head = m_blocks.front();
    head->flags |= 0xC0000000;
    head->blockInRecord = 0;
    head->timeZeroTick -= startTick;
  }

  // With a mask the kept channels are packed together: bits 1 and 4 land in slots 0 and 1. Without
  // one they keep their index. A channel whose copy fails leaves its slot unfilled.
  auto copyArray = [&](DWORD kind, bool masked, bool skipComputed) {
    const std::vector<ChannelHandle> &from = source.Array(kind);
    std::vector<ChannelHandle> &to = Array(kind);
    DWORD next = 0;
    for (DWORD i = 0; i < from.size(); ++i) {
      auto *channel = dynamic_cast<RecordChannelBlockOwner *>(from[i].p);
      if (!channel) continue;
      if (skipComputed && channel->IsCalculated()) continue;
      if (masked && !channelMask->GetBit(i)) continue;
      const DWORD at = masked ? next++ : i;
      RecordChannelBlockOwner *copy = nullptr;
      if (FAILED(channel->CopyRange(flags, startTick, end, owner, startOffset, allocator,
                                    masked ? at : channel->ChannelNumber(), &copy)))
        continue;
      if (to.size() <= at) to.resize(size_t(at) + 1);
      to[at].Attach(copy);
    }
  };
  // The mask applies to sampled channels only. Skipping calculated ones leaves out that whole
  // array, but of the virtual array just the channels that are calculated.
  const bool masked = channelMask && (flags & kCopyMaskedChannels);
  copyArray(kSampledKind, masked, false);
  if (!(flags & kCopySkipCalculated)) copyArray(kCalculatedKind, false, false);
  copyArray(kVirtualKind, false, (flags & kCopySkipCalculated) != 0);
}

Record::~Record() = default;

STDMETHODIMP Record::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IZELRecord>(this, iid, object);
}

STDMETHODIMP Record::GetLength(LONG *out) {
  if (!out) return E_POINTER;
  *out = length;
  return S_OK;
}

STDMETHODIMP Record::GetBlockCount(DWORD *count) {
  if (!count) return E_POINTER;
  *count = BlockCount();
  return S_OK;
}

STDMETHODIMP Record::Clone(IZELRecord **copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    auto *made = new Record(*this);
    made->AddRef();
    *copy = made;
    return S_OK;
  });
}

// An empty range is no error: the caller gets a record of length 0 and S_OK, with one reference to
// release.
STDMETHODIMP Record::CloneRange(DWORD flags, LONG startTick, LONG endTick, IUnknown *owner,
                                IHeap *allocator, const ZEL::Bitset *channelMask,
                                IZELRecord **copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    auto *made = new Record(*this, flags, startTick, endTick, owner, allocator, channelMask);
    made->AddRef();
    *copy = made;
    return S_OK;
  });
}

STDMETHODIMP Record::GetFlags(DWORD *out) {
  if (!out) return E_POINTER;
  *out = flags;
  return S_OK;
}

// Only the low byte counts, so words with flags above it work too. Any kind that is neither
// virtual nor calculated gives the sampled array.
std::vector<ChannelHandle> &Record::Array(DWORD kind) {
  switch (kind & 0xFF) {
    case kVirtualKind:
      return m_virtual;
    case kCalculatedKind:
      return m_calculated;
    default:
      return m_sampled;
  }
}

const std::vector<ChannelHandle> &Record::Array(DWORD kind) const {
  return const_cast<Record *>(this)->Array(kind);
}

DWORD Record::ChannelCount(DWORD kind) const { return DWORD(Array(kind).size()); }

// With kChooseShownStore a calculated channel hides the sampled one at the same index, which is
// used only where no calculated one exists. The pointer is borrowed, and it is null for an index
// out of range.
RecordChannelBase *Record::GetChannel(DWORD kindWord, DWORD index) const {
  if (kindWord & kChooseShownStore) {
    if (index < m_calculated.size() && m_calculated[index]) return m_calculated[index];
    return index < m_sampled.size() ? m_sampled[index].p : nullptr;
  }
  const std::vector<ChannelHandle> &a = Array(kindWord);
  return index < a.size() ? a[index].p : nullptr;
}

// A missing channel gives S_FALSE, which SUCCEEDED accepts; compare with S_OK or read found, which
// is -1 or 0.
HRESULT Record::HasChannel(DWORD kindWord, DWORD index, LONG *found) const {
  const bool has = GetChannel(kindWord, index) != nullptr;
  if (found) *found = has ? -1 : 0;
  return has ? S_OK : S_FALSE;
}

// Grows the array as needed and replaces what was in the slot; a null channel empties it.
HRESULT Record::PutChannel(DWORD kind, DWORD index, RecordChannelBase *channel) {
  if ((kind & 0xFF) != kVirtualKind && index > kMaxFixedChannel) return E_INVALIDARG;
  // With a 32-bit size_t, index + 1 would wrap to 0 and leave the array empty before the write.
  if (index == 0xFFFFFFFF) return E_INVALIDARG;
  std::vector<ChannelHandle> &a = Array(kind);
  if (a.size() <= index) a.resize(size_t(index) + 1);
  a[index] = channel;
  return S_OK;
}

HRESULT Record::PutSampledChannel(DWORD index, RecordChannelBase *channel) {
  return PutChannel(kSampledKind, index, channel);
}

// Removes empty slots at the end only, since an index is a channel's identity: A, empty, B, empty
// becomes A, empty, B.
void Record::TrimChannelArrays() {
  for (std::vector<ChannelHandle> *a : {&m_sampled, &m_calculated, &m_virtual})
    while (!a->empty() && !a->back()) a->pop_back();
}

// In a uniform record only the first block may differ in length. An index past the end gives the
// uniform length, not 0.
LONG Record::BlockLength(DWORD i) const {
  if (uniformBlocks && i > 0) return kUniformBlockLength;
  return i < m_blocks.size() ? LONG(m_blocks[i]->length) : kUniformBlockLength;
}

// Finds a tick by arithmetic, without walking the list, and so relies on all blocks after the
// first being as long as the second. With a first block of 500 and later ones of 1000, tick 2700
// leaves 2200, which is block 3, tick 200. The result is -1 when no such block exists.
LONG Record::FindBlock(LONG tick, LONG *tickInBlock) const {
  LONG unused = 0;
  if (!tickInBlock) tickInBlock = &unused;
  if (tick < 0) tick = 0;
  const LONG count = LONG(m_blocks.size());
  // A tick at or past the end gives the last block with its full length as the offset, which range
  // copies use as an exclusive end.
  if (tick >= length) {
    if (count == 0) {
      *tickInBlock = 0;
      return 0;
    }
    *tickInBlock = LONG(m_blocks.back()->length);
    return count - 1;
  }
  const LONG firstLength =
      (uniformBlocks || count == 0) ? kUniformBlockLength : LONG(m_blocks[0]->length);
  if (tick < firstLength) {
    *tickInBlock = tick;
    return count > 0 ? 0 : -1;
  }
  const LONG later = (uniformBlocks || count < 2) ? kUniformBlockLength : LONG(m_blocks[1]->length);
  // Guards the division below against a second block of length 0.
  if (later <= 0) return -1;
  // A damaged first length (stored unsigned, read back negative) must not overflow the offset.
  const LONGLONG offset = LONGLONG(tick) - firstLength;
  const LONGLONG block = offset / later + 1;
  *tickInBlock = LONG(offset % later);
  return block < count ? LONG(block) : -1;
}

// Takes the time per tick as a fraction and checks it fully before changing anything, so a refused
// value leaves the record as it was. Channels are given the inverse: 1/1000 becomes 1000/1 ticks
// per second.
HRESULT Record::SetSampleRate(const LONGLONG interval[2]) {
  if (!interval) return E_POINTER;
  Rational r;
  if (interval[0] == 0 || !MakeRational(interval[0], interval[1], &r)) return E_INVALIDARG;
  if (r <= 0) return E_INVALIDARG;
  tickInterval = r;
  // The channels' rates are per second; the record's ticks are what changed.
  const Rational tickRate(r.denominator(), r.numerator());
  for (std::vector<ChannelHandle> *a : {&m_sampled, &m_calculated, &m_virtual})
    for (ChannelHandle &channel : *a)
      if (channel) channel->ChangeTickRate(tickRate);
  return S_OK;
}

// Renumbers the record and its channels but not its blocks; ListSamplingRecord does that itself.
void Record::Attach(IUnknown *owner, LONG recordIndex, LONG first, ULONGLONG tick) {
  m_owner = owner;
  firstBlock = first;
  startTick = tick;
  for (std::vector<ChannelHandle> *a : {&m_sampled, &m_calculated, &m_virtual})
    for (ChannelHandle &channel : *a)
      if (channel) channel->SetOwnerAndIndex(0, owner, recordIndex);
}

// The length is where the last block before blockEnd stops: a start at 3000 with 500 ticks gives
// 3500. With firstBlock 4 and blockEnd 7 the channels are told of 3 blocks.
void Record::SetEndBlock(DWORD blockEnd, const AllChan *previous) {
  length = blockEnd == 0 || !previous ? 0 : LONG(previous->startTickInRecord + previous->length);
  const DWORD blocks = DWORD(LONG(blockEnd) - firstBlock);
  for (const ChannelHandle &channel : m_sampled)
    if (channel) channel->SetRecordLength(length, blocks);
}

namespace {

// The cheap tests come first: one shared object is equal, and an empty handle against a filled one
// is not. Only then are the contents compared.
bool SameConversion(const UnitConvHandle &a, const UnitConvHandle &b) {
  if (a.Get() == b.Get()) return true;
  if (a.IsEmpty() || b.IsEmpty()) return false;
  return a.Data().IsEqual(b.Data());
}

// The channel whose units stand for index: the calculated one where calculated names it.
RecordChannelBase *UnitsChannel(const Record &r, DWORD index, const ZEL::Bitset *calculated) {
  if (calculated && calculated->GetBit(index)) return r.GetChannel(kCalculatedKind, index);
  return r.GetChannel(kSampledKind, index);
}

}  // namespace

// Writes an entry for every index up to the larger channel count. A missing channel, or one
// without a conversion, gets the default, so no entry below that count is left empty.
void Record::FillUnitsConversions(UnitsArray &units, ZEL::Bitset &set,
                                  const ZEL::Bitset *calculated) const {
  const DWORD n = std::max(ChannelCount(kSampledKind), ChannelCount(kCalculatedKind));
  if (units.GetCount() < n) units.SetSize(n);
  for (DWORD i = 0; i < n; ++i) {
    UnitConvHandle conversion;
    if (RecordChannelBase *channel = UnitsChannel(*this, i, calculated))
      channel->GetUnitsConversion(0, &conversion);
    if (conversion.IsEmpty()) UnitConvHandle::InitDefault(conversion);
    units.SetAt(i, conversion);
    set.SetBit(i, true);
  }
}

// Brings units up to date and reports in changed the indexes whose conversion differs from the one
// stored. An index seen for the first time is stored but not reported, and missing channels are
// passed over.
void Record::CollectUnitsChanges(UnitsArray &units, ZEL::Bitset &set, ZEL::Bitset &changed,
                                 const ZEL::Bitset *calculated) const {
  changed = ZEL::Bitset();
  const DWORD n = std::max(ChannelCount(kSampledKind), ChannelCount(kCalculatedKind));
  for (DWORD i = 0; i < n; ++i) {
    RecordChannelBase *channel = UnitsChannel(*this, i, calculated);
    if (!channel) continue;
    UnitConvHandle conversion;
    channel->GetUnitsConversion(0, &conversion);
    if (conversion.IsEmpty()) UnitConvHandle::InitDefault(conversion);
    // The bit alone is not enough: the array may be shorter than the set, and reading past it must
    // be avoided.
    const bool wasSet = set.GetBit(i) && i < units.GetCount();
    const bool same = wasSet && SameConversion(units[i], conversion);
    if (wasSet && !same) changed.SetBit(i, true);
    if (!same) {
      if (units.GetCount() <= i) units.SetSize(i + 1);
      units.SetAt(i, conversion);
      set.SetBit(i, true);
    }
  }
}

// Legacy settings are converted into a temporary list on each call, since a const method cannot
// replace them. If the conversion fails, the stored list is searched as it is.
HRESULT Record::GetSettingsText(ZEL::String *text, const ZEL::String &key) const {
  if (!text) return E_POINTER;
  if (flags & kRecordLegacySettings) {
    DataSettings::SettingsList converted;
    if (settings.ConvertLegacy(&converted)) return converted.Find(key, text);
  }
  return settings.Find(key, text);
}

// Replaces the stored list for good and clears the flag, so further calls return at once.
void Record::ConvertLegacySettings() {
  if (!(flags & kRecordLegacySettings)) return;
  DataSettings::SettingsList converted;
  if (settings.ConvertLegacy(&converted)) settings = converted;
  flags &= ~kRecordLegacySettings;
}

// Splits a block that has been read: its samples go to the sampled channels, and the record keeps
// the AllChan as a header without entries.
void Record::TakeBlock(AllChan *block) {
  if (!block) return;
  m_blocks.emplace_back(block);
  // Widened first, so that each sampled channel's index can be read from the block and cleared.
  if (block->GetCount() < m_sampled.size()) block->SetCount(DWORD(m_sampled.size()));
  for (DWORD i = 0; i < m_sampled.size(); ++i) {
    BlockRep *entry = block->GetAt(i);
    auto *channel = dynamic_cast<RecordChannelBlockOwner *>(m_sampled[i].p);
    if (entry && entry->block && channel) channel->AppendBlock(entry->block);
    block->SetAt(i, nullptr);
  }
  block->SetCount(0);
}

// Switches all channels that store samples and keeps going after a failure; the first error is
// returned. E_NOTIMPL only means that a channel has nothing to switch.
HRESULT Record::SwitchToNewFile(const HBlkIStream &stream, LONG tick, DWORD flags) {
  HRESULT result = S_OK;
  for (std::vector<ChannelHandle> *a : {&m_sampled, &m_virtual}) {
    for (ChannelHandle &channel : *a) {
      if (!channel || (a == &m_virtual && channel->IsCalculated())) continue;
      const HRESULT hr = channel->SwitchToNewFile(stream, tick, flags);
      if (FAILED(hr) && hr != E_NOTIMPL && SUCCEEDED(result)) result = hr;
    }
  }
  return result;
}

// The shortest channel sets the limit: a length of 5000 with channels of 5000 and 4200 ticks gives
// 4200. A channel that cannot tell its count is left out.
LONGLONG Record::GetAvailableLength() const {
  LONGLONG available = length;
  for (const std::vector<ChannelHandle> *a : {&m_sampled, &m_virtual}) {
    for (const ChannelHandle &channel : *a) {
      if (!channel || (a == &m_virtual && channel->IsCalculated())) continue;
      LONGLONG ticks = 0;
      if (SUCCEEDED(channel->GetNumSamples64(kTickPositions, &ticks)))
        available = std::min(available, ticks);
    }
  }
  return available;
}

// Goes part by part and, within each, channel by channel, so the channels' data is interleaved in
// the output. An error in the sink ends the work at once, while a channel's failure is remembered
// and the rest is still written.
HRESULT Record::WriteBlocksPart(BlockSink *sink, IProgress *progress) const {
  if (!sink) return E_POINTER;
  HRESULT result = S_OK;
  const DWORD parts = BlockCount();
  for (DWORD part = 0; part < parts; ++part) {
    for (const ChannelHandle &channel : m_sampled) {
      auto *owner = dynamic_cast<RecordChannelBlockOwner *>(channel.p);
      if (!owner) continue;
      ULONGLONG bytes = 0;
      const HRESULT hr = owner->WriteBlocksPart(sink, part, parts, &bytes);
      if (sink->error) return E_FAIL;
      if (FAILED(hr)) result = hr;
    }
    // Cancelling takes effect between parts, once all channels have written the current one.
    if (progress && progress->Step() != S_OK) return E_ABORT;
  }
  return result;
}

// Reads what WriteFields wrote after the class code, in the same order. Damaged input throws, and
// the record may then be half filled, so ReadFromStream discards it.
HRESULT Record::ReadFields(ZEL::BinIStream &in, DWORD readFlags) {
  const DWORD version = ReadU32(in);
  if (version > 3) throw XZEL(ZEL_E_NEWERVERSION);
  const LONGLONG numerator = LONGLONG(ReadU64(in));
  const LONGLONG denominator = LONGLONG(ReadU64(in));
  startTime[0] = ReadDouble(in);
  startTime[1] = ReadDouble(in);
  timeZeroTick = LONG(ReadU32(in));
  startOffset = LONGLONG(ReadU64(in));
  firstBlock = LONG(ReadU32(in));
  // Stored with 64 bits but kept as a 32-bit LONG.
  length = LONG(ReadU64(in));
  // Version 1 ends its header here. Version 2 has settings in the single form, which is why the
  // record is then flagged as legacy.
  if (version > 1) {
    in.ReadString(text);
    if (version < 3) {
      settings.ReadSingle(in);
    } else {
      settings.Read(in);
    }
    flags = ReadU32(in);
    if (version < 3) flags |= kRecordLegacySettings;
  }
  if (!in.Good()) throw XZEL(kErrChannelUnreadable);
  Rational r;
  // A tick of no time, of negative time, or shorter than any device gives is no recording's.
  if (!MakeRational(numerator, denominator, &r) || r <= 0 ||
      double(r.numerator()) / double(r.denominator()) < 1e-10)
    throw XZEL(kErrChannelUnreadable);
  tickInterval = r;

  const DWORD n = ReadU32(in);
  const DWORD check = ReadU32(in);
  // The count is stored twice, the second time negated, so the sum must wrap to 0: 3 goes with
  // 0xFFFFFFFD.
  if (DWORD(n + check) != 0)
    throw XZEL(ZEL::String(u"Record AllChan array size error"), kErrChannelBadArray);
  BlockReadContext context;
  context.rate = tickInterval;
  context.startTime[0] = startTime[0];
  context.startTime[1] = startTime[1];
  context.timeZeroTick = timeZeroTick;
  m_blocks.clear();
  // The counts come from the stream: the arrays grow as entries arrive, from a bounded start.
  m_blocks.reserve(std::min<DWORD>(n, 65536));
  AllChan::Pool pool(n);
  for (DWORD i = 0; i < n; ++i) {
    if (!in.Good()) throw XZEL(kErrChannelUnreadable);
    CComPtr<AllChan> block;
    block.Attach(new (pool) AllChan(in, context));
    (void)readFlags;  // bit 28: the data object renumbers the comments as each record arrives
    // The context tells each block where it stands: after two blocks of 1000 ticks the third is
    // read with recordTicks 2000.
    context.recordTicks += block->length;
    ++context.blockIndex;
    m_blocks.push_back(std::move(block));
  }

  const DWORD c = ReadU32(in);
  const DWORD cCheck = ReadU32(in);
  if (DWORD(c + cCheck) != 0) throw XZEL(ZEL::kErrBadCount);
  m_sampled.clear();
  for (DWORD i = 0; i < c && in.Good(); ++i) {
    // A byte that is not positive means no channel. The empty slot is still added, so that later
    // channels keep their index.
    const int present = in.GetByte();
    ChannelHandle handle;
    if (present > 0) {
      RecordChannelBlockOwner *channel = nullptr;
      RecordChannelFactory::ReadRecordChannel(m_owner, in, &channel);
      handle.Attach(channel);
    }
    if (in.Good()) m_sampled.push_back(handle);
  }
  return in.Good() ? S_OK : E_FAIL;
}

// Writes the class code and then the fields in the order ReadFields expects. A compact stream gets
// version 1, without text, settings and flags. Of the channels only the sampled ones are written.
HRESULT Record::WriteFields(ZEL::BinOStream &out, DWORD flags) const {
  WriteClassCode(out, 0);
  const bool compact = out.Variant() < 0;
  const DWORD version = compact ? 1 : 3;
  out.PutLong(version);
  out.PutInt64(ULONGLONG(tickInterval.numerator()));
  out.PutInt64(ULONGLONG(tickInterval.denominator()));
  WriteDouble(out, startTime[0]);
  WriteDouble(out, startTime[1]);
  out.PutLong(DWORD(timeZeroTick));
  out.PutInt64(ULONGLONG(startOffset));
  out.PutLong(DWORD(firstBlock));
  out.PutInt64(ULONGLONG(LONGLONG(length)));
  if (version > 1) {
    out.WriteString(text);
    settings.Write(out);
    // The parameter of the same name hides the member, so this-> is needed to write the record's
    // own flags.
    out.PutLong(this->flags);
  }
  const DWORD n = DWORD(m_blocks.size());
  out.PutLong(n);
  // Unsigned subtraction wraps, which gives the negated count that the reader adds to n.
  out.PutLong(0u - n);
  for (const CComPtr<AllChan> &block : m_blocks) block->Write(out, false);
  const DWORD c = DWORD(m_sampled.size());
  out.PutLong(c);
  out.PutLong(0u - c);
  for (const ChannelHandle &channel : m_sampled) {
    auto *owner = dynamic_cast<RecordChannelBlockOwner *>(channel.p);
    out.WriteByte(owner ? 1 : 0);
    // Just these two flags concern the channels; others are held back.
    if (owner) owner->WriteBlockArray(flags & (kWriteBackingReferences | kWriteOnlineBlocks), out);
  }
  return out.Good() ? S_OK : E_FAIL;
}

// A class code other than 0, or a stream at its end, gives S_OK with a null record, so callers
// must test out as well as the result. After a failure code out may hold a record that has to be
// released.
HRESULT Record::ReadFromStream(IUnknown *owner, ZEL::BinIStream &in, Record **out, DWORD flags) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (ReadClassCode(in) != 0 || !in.Good()) return S_OK;
  auto *record = new Record(owner);
  record->AddRef();
  try {
    const HRESULT hr = record->ReadFields(in, flags << 28);
    *out = record;
    return hr;
  } catch (...) {
    // The record has not been handed out yet, so its one reference is dropped here before the
    // error travels on.
    record->Release();
    throw;
  }
}

}  // namespace ZELData
