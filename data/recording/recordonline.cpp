// A record while it is sampled: starting and ending its channels' online states, the blocks
// of 16000 ticks it grows by, and the record's parts of the disk buffer's incremental log.
#include <algorithm>

#include "data/blocks/chanallocator.h"
#include "data/channels/onlinestate.h"
#include "data/recording/record.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

constexpr DWORD kRecordStartBits = 0xC0000000;
constexpr LONG kOnlineTicks = LONG(kOnlineCapacity);

// The ticks a channel's samples cover (the channel's rate is samples per tick).
LONG TicksHeld(RecordChannelBase *channel) {
  // A failed query or a negative answer counts as no ticks, and a longer channel is cut to the
  // largest LONG, since record lengths are LONG.
  LONGLONG ticks = 0;
  if (FAILED(channel->GetNumSamples64(kTickPositions, &ticks)) || ticks < 0) return 0;
  return LONG(std::min<LONGLONG>(ticks, 0x7FFFFFFF));
}

// A count is stored with its negation after it, so the two add up to 0 in 32 bits: 3 is followed
// by 0xFFFFFFFD. Anything else, or a stream that ended, throws the caller's code before the count
// is used.
void ReadCountPair(ZEL::BinIStream &in, DWORD *n, HRESULT code) {
  *n = in.GetLong();
  const DWORD check = in.GetLong();
  if (!in.Good() || *n + check != 0) throw XZEL(code);
}

}  // namespace

// A channel that fails to start does not stop the others from being started; the first failure is
// what the caller gets.
HRESULT Record::OnRecordStart(DWORD flags, IUnknown *source, LONGLONG offset, LONG zeroTick,
                              IHeap *heap, const std::shared_ptr<Trevo::BlockStreamer> &streamer,
                              bool recording) {
  uniformBlocks = true;
  length = 0;
  allocatedTicks = 0;
  startOffset = offset;
  timeZeroTick = zeroTick;
  HRESULT result = S_OK;
  for (size_t i = 0; i < m_sampled.size(); ++i) {
    RecordChannelBase *channel = m_sampled[i];
    if (!channel) continue;
    // Stays null unless there is a streamer, a heap and a real recording, and the channel is then
    // started without an allocator. Attach takes over the reference the new object is born with.
    CComPtr<IPersistBlockAllocCpp> allocator;
    if (streamer && heap && recording)
      allocator.Attach(new Trevo::PersistChanAllocator(heap, streamer, LONG(i), 2));
    const HRESULT hr =
        channel->OnRecordStart(flags, source, offset, 0, recording ? 1 : 0, allocator);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  TrimChannelArrays();
  return result;
}

HRESULT Record::StartChannelCalculation(ULONGLONG channelId) {
  // Bits 32 to 39 of the id are the kind, the low 32 bits the channel's number. A kind other than
  // the virtual one is looked up as a calculated channel.
  const DWORD kind = DWORD(channelId >> 32) & 0xFF;
  if (!GetChannel(kind == kVirtualKind ? kVirtualKind : kCalculatedKind, DWORD(channelId)))
    return E_INVALIDARG;
  return E_FAIL;
}

// Keeps the block and raises the allocated ticks by a whole block, though the record's length
// grows only when PullOnlineData finds data. The log is optional; the block is added without it
// too.
void Record::AppendOnlineBlock(AllChan *block, ZEL::BinOStream *out) {
  m_blocks.emplace_back(block);
  allocatedTicks += kOnlineTicks;
  if (!out) return;
  out->PutLong(0);
  // The block is already in the list, so its index is the size less one.
  out->PutLong(DWORD(m_blocks.size() - 1));
  block->Write(*out, true);
}

void Record::DropLastBlock() {
  if (m_blocks.empty()) return;
  m_blocks.pop_back();
  allocatedTicks = std::max<LONG>(0, allocatedTicks - kOnlineTicks);
}

HRESULT Record::PullOnlineData(AllChan *current, LONGLONG ticks, LONG *added, bool *full) {
  // The length to reach never passes the allocated ticks: at length 31000 with 32000 allocated, a
  // pull of 5000 ticks aims at 32000. Negative ticks mean as much as there is, and the channels
  // are then asked with -1.
  const LONG target = ticks < 0
                          ? allocatedTicks
                          : LONG(std::min<LONGLONG>(LONGLONG(length) + ticks, allocatedTicks));
  HRESULT result = S_OK;
  bool outOfMemory = false;
  LONG most = 0;
  LONG least = 0x7FFFFFFF;
  for (const ChannelHandle &channel : m_sampled) {
    if (!channel) continue;
    LONGLONG pulled = 0;
    const HRESULT hr = channel->PullOnlineData(0, ticks < 0 ? -1 : target, &pulled);
    const LONG held = TicksHeld(channel);
    most = std::max(most, held);
    least = std::min(least, held);
    // Running out of memory is kept apart from other failures: it does not become the result here,
    // and ends as S_FALSE if no channel failed otherwise.
    if (hr == E_OUTOFMEMORY)
      outOfMemory = true;
    else if (FAILED(hr) && SUCCEEDED(result))
      result = hr;
  }
  // The start value is still there when no channel was asked, or when each holds at least that
  // much; it must not pass for a real length.
  if (least == 0x7FFFFFFF) least = 0;
  // A failed source: the ticks every channel holds.
  LONG reached = target;
  // With a target of 32000 and channels holding 20000 and 24000 ticks, a failure reaches 20000,
  // lack of memory or an open-ended pull 24000, and a plain success the full 32000.
  if (FAILED(result))
    reached = std::min(least, target);
  else if (outOfMemory || ticks < 0)
    reached = std::min(most, target);
  // The length never goes back, even when a failing channel holds less than before. So growth is
  // not negative, and the unsigned addition to the current block is sound.
  const LONG next = std::max(length, reached);
  const LONG growth = next - length;
  length = next;
  if (current) current->length += DWORD(growth);
  if (added) *added = growth;
  if (full) *full = length >= allocatedTicks;
  if (outOfMemory && SUCCEEDED(result)) result = S_FALSE;
  return result;
}

void Record::OnRecordStop(DWORD flags) {
  uniformBlocks = false;
  for (const ChannelHandle &channel : m_sampled)
    if (channel) channel->OnRecordStop(0, 0, flags);
}

HRESULT Record::WriteOnlineUpdates(const HBlkIStream &stream, ZEL::BinOStream *out) {
  HRESULT result = S_FALSE;
  const DWORD n = DWORD(m_sampled.size());
  if (out) {
    out->PutLong(n);
    out->PutLong(DWORD(-LONG(n)));
  }
  for (const ChannelHandle &channel : m_sampled) {
    // The cast of an empty slot's null pointer gives null, so such a slot also gets a 0 byte and
    // the flags stay in step with the slots.
    auto *owner = dynamic_cast<RecordChannelBlockOwner *>(channel.p);
    if (out) out->WriteByte(owner ? 1 : 0);
    if (!owner) continue;
    // Called without a log too, as the owner also receives the stream.
    const HRESULT hr = owner->WriteOnlineUpdateTo(stream, out);
    if (hr == S_OK || (FAILED(hr) && SUCCEEDED(result))) result = hr;
  }
  // Ends the index list that ReadOnlineUpdates reads last; here the list is empty.
  if (out) out->PutLong(0xFFFFFFFF);
  return result;
}

// The counterpart of WriteOnlineUpdates. A stream that ends before a flag or in the closing list
// is accepted, and the updates read until then stay applied; a bad count pair or a flag for an
// unsuitable channel throws.
HRESULT Record::ReadOnlineUpdates(ZEL::BinIStream &in) {
  if (!in.Good()) return S_OK;
  DWORD n = 0;
  ReadCountPair(in, &n, ZEL::kErrMapUnreadable);
  // Fewer slots than the record has are accepted, more are not, since the count indexes m_sampled
  // below.
  if (n > m_sampled.size()) throw XZEL(ZEL::kErrMapUnreadable);
  for (DWORD i = 0; i < n; ++i) {
    const int flag = in.GetByte();
    if (!in.Good()) return S_OK;
    if (!flag) continue;
    auto *channel = dynamic_cast<IZELRecordChannelCpp *>(m_sampled[i].p);
    if (!channel) throw XZEL(ZEL::kErrMapUnreadable);
    channel->ReadOnlineUpdate(in);
  }
  // Vector channels are not sampled here: the list holds only its end.
  while (in.Good()) {
    const DWORD index = in.GetLong();
    if (!in.Good() || index == 0xFFFFFFFF) break;
    throw XZEL(ZEL::kErrMapUnreadable);
  }
  return S_OK;
}

void Record::WriteLengthUpdate(ZEL::BinOStream &out) const {
  out.PutLong(DWORD(length));
  const DWORD n = DWORD(m_sampled.size());
  out.PutLong(n);
  out.PutLong(DWORD(-LONG(n)));
  for (const ChannelHandle &channel : m_sampled) {
    out.WriteByte(channel ? 1 : 0);
    // Writes a placeholder that ReadLengthUpdate passes over with SkipUpdate; the two must stay
    // matched or the next flag is read from the wrong place.
    if (channel) channel->WriteNoUpdate(out);
  }
}

HRESULT Record::ReadLengthUpdate(ZEL::BinIStream &in) {
  if (!in.Good()) return E_FAIL;
  const LONG read = LONG(in.GetLong());
  DWORD n = 0;
  ReadCountPair(in, &n, ZEL::kErrBadCount);
  // Unlike in ReadOnlineUpdates, the count has to match the record's slots exactly.
  if (n != m_sampled.size()) throw XZEL(ZEL::kErrBadCount);
  for (DWORD i = 0; i < n; ++i) {
    const int flag = in.GetByte();
    if (!in.Good()) throw XZEL(ZEL::kErrMapUnreadable);
    if (!flag) continue;
    if (!m_sampled[i]) throw XZEL(ZEL::kErrMapUnreadable);
    m_sampled[i]->SkipUpdate(in);
  }
  if (!in.Good()) throw XZEL(ZEL::kErrMapUnreadable);
  // The length is applied only after the whole entry has been read, so a truncated one throws
  // before RecoverLength changes the record.
  RecoverLength(read);
  return S_OK;
}

// Needs at least one block, because RebuildUniformBlocks takes the first as its pattern. A
// negative wanted length means the longest channel's ticks, measured after its blocks were
// recovered.
void Record::RecoverLength(LONG wanted) {
  if (m_blocks.empty()) throw XZEL(E_FAIL);
  LONG most = 0;
  for (const ChannelHandle &channel : m_sampled) {
    if (!channel) continue;
    LONG held = 0;
    channel->RecoverBlocks(0, &held);
    most = std::max(most, TicksHeld(channel));
  }
  length = wanted >= 0 ? wanted : most;
  RebuildUniformBlocks();
}

HRESULT Record::RebuildUniformBlocks() {
  if (m_blocks.empty()) return E_FAIL;
  // The list always ends in a partly filled block, which may be empty: a length of 40000 gives
  // blocks of 16000, 16000 and 8000, and 32000 gives 16000, 16000 and 0.
  const size_t n = size_t(std::max<LONG>(length, 0) / kOnlineTicks) + 1;
  const AllChan &first = *m_blocks.front();
  while (m_blocks.size() < n) {
    CComPtr<AllChan> copy;
    copy.Attach(new AllChan(first, false));
    // Added blocks follow the first one in the record, so they must not carry its start bits, and
    // they begin with no channels marked.
    copy->flags &= ~kRecordStartBits;
    copy->channels = ZEL::Bitset();
    m_blocks.push_back(copy);
  }
  // Drops the blocks beyond the length when the list was longer.
  m_blocks.resize(n);
  for (size_t i = 0; i < n; ++i) {
    m_blocks[i]->length = i + 1 < n ? DWORD(kOnlineTicks) : DWORD(length % kOnlineTicks);
    m_blocks[i]->blockInRecord = LONG(i);
  }
  return S_OK;
}

// Writes the blocks from the one holding the tick to the end, each after its index, then the
// channels' blocks. With 5 blocks and the tick in block 3, the count is 2 and the indexes are 3
// and 4. A tick in no block writes just the last one, an empty record a count of 0.
HRESULT Record::WriteIncremental(ZEL::BinOStream &out, LONG tick) const {
  DWORD first = DWORD(m_blocks.size());
  if (!m_blocks.empty()) {
    LONG inBlock = 0;
    const LONG found = FindBlock(tick, &inBlock);
    first = found < 0 ? DWORD(m_blocks.size() - 1) : DWORD(found);
  }
  const DWORD n = DWORD(m_blocks.size()) - first;
  out.PutLong(n);
  out.PutLong(DWORD(-LONG(n)));
  for (DWORD i = first; i < m_blocks.size(); ++i) {
    out.PutLong(i);
    m_blocks[i]->Write(out, true);
  }
  const DWORD c = DWORD(m_sampled.size());
  out.PutLong(c);
  out.PutLong(DWORD(-LONG(c)));
  for (const ChannelHandle &channel : m_sampled) {
    auto *owner = dynamic_cast<IZELRecordChannelCpp *>(channel.p);
    out.WriteByte(owner ? 1 : 0);
    if (owner) owner->WriteBlocksFrom(out, tick);
  }
  return out.Good() ? S_OK : E_FAIL;
}

void Record::ReadIncrementalBlocks(ZEL::BinIStream &in) {
  DWORD n = 0;
  ReadCountPair(in, &n, ZEL::kErrMapUnreadable);
  // Gives the block reader the record's own tick interval and start times.
  BlockReadContext context;
  context.rate = tickInterval;
  context.startTime[0] = startTime[0];
  context.startTime[1] = startTime[1];
  context.timeZeroTick = timeZeroTick;
  bool quietEnd = false;
  for (DWORD k = 0; k < n && !quietEnd; ++k) {
    const DWORD index = in.GetLong();
    // Only the blocks the record holds and the one right after them: an index read from the
    // file never grows the list further.
    if (!in.Good() || index > m_blocks.size()) throw XZEL(ZEL::kErrMapUnreadable);
    CComPtr<AllChan> block;
    try {
      block.Attach(new AllChan(in, context));
    } catch (const XZEL &) {
      // A damaged block is fatal when it is the first entry or would extend the list. A later
      // entry that replaces a held block ends the reading quietly: the old block stays, and so do
      // those already replaced.
      if (k == 0 || index == m_blocks.size()) throw XZEL(ZEL::kErrMapUnreadable);
      quietEnd = true;
      break;
    }
    if (index == m_blocks.size())
      m_blocks.push_back(block);
    else
      m_blocks[index] = block;
  }
  // The stream stands somewhere inside the broken block, so the channel part after it cannot be
  // found.
  if (quietEnd) return;
  DWORD c = 0;
  ReadCountPair(in, &c, ZEL::kErrMapUnreadable);
  for (DWORD i = 0; i < c; ++i) {
    const int flag = in.GetByte();
    if (!in.Good()) throw XZEL(ZEL::kErrMapUnreadable);
    if (!flag) continue;
    auto *channel =
        i < m_sampled.size() ? dynamic_cast<IZELRecordChannelCpp *>(m_sampled[i].p) : nullptr;
    // A set flag needs a channel that can take blocks; a slot beyond the record's list fails the
    // same way.
    if (!channel) throw XZEL(ZEL::kErrMapUnreadable);
    channel->ReadBlockUpdates(in);
  }
}

}  // namespace ZELData
