// The record writer (ISetTrevoData) and the calculation-variable face of the data object.
#include <algorithm>
#include <cmath>

#include "data/blocks/blockdata.h"
#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/recording/calcvariables.h"
#include "data/recording/trevomemdata.h"
#include "data/units/unitsconv.h"
#include "platform/base/saturate.h"
#include "platform/com/com_error.h"
#include "utility/text/numtext.h"

namespace ZELData {

namespace {

// BeginRecord sets both flags together and MakeBlockToWrite clears them together, so they mark the
// first block of a record and not its successors.
constexpr DWORD kRecordStart = kBlockStartsRecord | kBlockAfterBoundary;
// Cap for one GetSampleBuffer call: a request for 20000 samples gets 16000, and the caller must
// read the granted count.
constexpr DWORD kMostSamplesPerBuffer = 16000;
constexpr DWORD kMostBlocksWritten = 0xFFFFFFF7;
constexpr DWORD kCommentFlags = 0xF7F40000;

// The nearest ratio of 32-bit integers to seconds per tick; false for none (zero, negative or
// not finite).
bool IntervalRatio(double seconds, Rational *ratio) {
  // The finite test also turns away NaN, which the comparison with zero would let through.
  if (!std::isfinite(seconds) || seconds <= 0) return false;
  LONG numerator = 0;
  LONG denominator = 1;
  ZEL::ApproximateFraction(seconds, &numerator, &denominator);
  // The approximation may still leave a part at zero or below. Refusing that here means *ratio is
  // written only on success.
  if (numerator <= 0 || denominator <= 0) return false;
  *ratio = Rational(numerator, denominator);
  return true;
}

// The info header, the channel set as a set of its own, and the entries shared.
void CopyBlockState(const AllChan &source, AllChan &target) {
  static_cast<AllChanInfo &>(target) = source;
  target.channels = ZEL::Bitset();
  for (ULONG w = 0; w < source.channels.WordCount(); ++w)
    target.channels.Reserve(w) = source.channels.Word(w);
  target.SetCount(0);
  target.SetCount(source.GetCount());
  // Only handles are copied, so both blocks point to the same entries afterwards. That is why the
  // writer calls MakeUnique before it changes one.
  for (DWORD i = 0; i < source.GetCount(); ++i) target.SetAt(i, source.GetAt(i));
}

}  // namespace

// ---- ISetTrevoData

void TrevoMemData::MakeBlockSettings() {
  // The snapshot is taken once and kept until EndRecord restores it. Taking it again after a
  // change would lose the state to go back to.
  if (m_blockSettings) return;
  m_blockSettings.Attach(new AllChan(m_blockState, false));
}

// Turns the current block state into the block being filled. The copy is made before the start
// flags are cleared, so the first block of a record keeps them and gets number 0; the following
// blocks get 1, 2 and so on.
void TrevoMemData::MakeBlockToWrite() {
  auto *block = new AllChan(m_blockState, false);
  m_writeBlock.Attach(block);
  // GetSampleBuffer raises this to the longest buffer handed out, unless SetWriteBlockLength sets
  // it.
  block->length = 0;
  if (m_blockState.flags & kBlockStartsRecord) {
    block->blockInRecord = 0;
    // The blocks after it continue its record.
    m_blockState.flags &= ~kRecordStart;
    m_blockState.blockInRecord = 0;
  } else {
    block->blockInRecord = ++m_blockState.blockInRecord;
  }
}

// Prepares the state for a new record but creates none: the Record object appears when CommitBlock
// stores the first block. The arguments are checked before anything changes, and the tick limit
// keeps the rounded value within a LONG.
STDMETHODIMP TrevoMemData::BeginRecord(double tickInterval, const double startTime[2],
                                       double timeZeroTick) {
  Rational rate;
  if (!startTime || !IntervalRatio(tickInterval, &rate) || !std::isfinite(timeZeroTick) ||
      std::fabs(timeZeroTick) > 2147483647.0)
    return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    // The previous record is closed here too, so a new one may begin without EndRecord. The end is
    // given as the block count, one past the last block, together with that block, or null when
    // there is none.
    if (!m_records.empty()) {
      const DWORD n = BlockCount();
      m_records.back()->SetEndBlock(n, n ? BlockAt(n - 1) : nullptr);
    }
    // A null open record tells CommitBlock to create the next one. A block that was begun but not
    // committed is dropped.
    m_openRecord = nullptr;
    m_writeBlock = nullptr;
    // Must run before the flags below are set, or EndRecord could restore a state that already
    // carries the record-start flags.
    MakeBlockSettings();
    m_blockState.flags |= kRecordStart;
    m_blockState.rate = rate;
    m_blockState.startTime[0] = startTime[0];
    m_blockState.startTime[1] = startTime[1];
    m_blockState.timeZeroTick = qv::SaturatingRound<LONG>(timeZeroTick, 0);
    m_blockState.blockInRecord = 0;
    m_ticksInRecord = 0;
    return S_OK;
  });
}

// Switches a channel on with an empty template block, or off. The template is built before the
// settings are touched, so a bad format or a failed Unshare leaves the block state as it was.
STDMETHODIMP TrevoMemData::ConfigureChannel(BYTE enable, DWORD formatCode, DWORD channel,
                                            IUnknown *units, double tickInterval) {
  if (channel >= kMaxBlockEntries) return E_INVALIDARG;
  Rational rate;
  if (enable && !IntervalRatio(tickInterval, &rate)) return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<IZELBlockDataCpp> block;
    if (enable) {
      if (CreateBlockData(formatCode, BlockHeader{0, 0, 0}, &block.p) != 0 || !block)
        return E_INVALIDARG;
      // Detach leaves the smart pointer empty, so the Attach below takes the unshared block
      // without releasing the old pointer.
      IZELBlockDataCpp *own = block.Detach();
      IZELBlockDataCpp *unshared = nullptr;
      if (FAILED(own->Unshare(&unshared)) || !unshared) return E_OUTOFMEMORY;
      block.Attach(unshared);
      block->RebindToBacking(EmptyBlockStream());
    }
    MakeBlockSettings();
    // Configuring a channel, on or off, resets its writer rate to 1, so SetWriterSampleRate has to
    // come after this call. A channel beyond the list needs no entry, because growing the list
    // fills it with 1.
    if (channel < m_writerRates.size()) m_writerRates[channel] = Rational(1, 1);
    if (enable) {
      // The interval is held once for the whole block state, so it replaces the one from
      // BeginRecord or from a channel configured earlier.
      m_blockState.rate = rate;
      m_onlineChannels.SetBit(channel, true);
      // Enabling channel 5 in an empty state makes six entries; 0 to 4 stay empty.
      if (m_blockState.GetCount() <= channel) m_blockState.SetCount(channel + 1);
      if (!m_blockState.GetAt(channel)) {
        BlockRepHandle entry;
        entry.Attach(new BlockRep());
        m_blockState.SetAt(channel, entry);
      }
      // The entry may be shared with the settings snapshot or with blocks copied from this state,
      // so it is made unique before its block and units change.
      BlockRep *entry = m_blockState.MakeUnique(channel);
      entry->block = block;
      CComPtr<IUnitsConversion> conversion;
      if (units)
        units->QueryInterface(IID_IUnitsConversion, reinterpret_cast<void **>(&conversion));
      if (conversion)
        UnitConvHandle::BindConversion(entry->units, conversion);
      else
        UnitConvHandle::InitDefault(entry->units);
      return S_OK;
    }
    m_onlineChannels.SetBit(channel, false);
    if (channel >= m_blockState.GetCount()) return S_OK;
    const auto &calculations = m_calculations[0];
    // A channel that also has a calculation keeps its entry and loses just the sampled block;
    // otherwise the whole entry goes.
    if (channel < calculations.size() && calculations[channel]) {
      if (BlockRep *entry = m_blockState.MakeUnique(channel)) entry->block = nullptr;
    } else {
      m_blockState.SetAt(channel, nullptr);
    }
    return S_OK;
  });
}

// Hands out memory for one channel's samples in the block being filled. The first call after a
// commit or a new record starts that block, and calls for other channels join it until
// CommitBlock. The caller writes straight into the block's memory.
HRESULT TrevoMemData::GetSampleBuffer(DWORD format, DWORD bytesPerSample, DWORD channel,
                                      DWORD count, void **buffer, DWORD *got) {
  if (!buffer || !got) return E_POINTER;
  *buffer = nullptr;
  *got = 0;
  return qv::ComBoundary([&]() -> HRESULT {
    if (!m_writeBlock) {
      if (BlockCount() > kMostBlocksWritten) return E_OUTOFMEMORY;
      // Trailing empty entries are cut only before a record's first block, so the entry count does
      // not shrink within a record. With entries 0 and 1 used and 2 and 3 empty, the count becomes
      // 2.
      if (m_blockState.flags & kBlockStartsRecord) {
        DWORD used = m_blockState.GetCount();
        while (used > 0 && !m_blockState.GetAt(used - 1)) --used;
        m_blockState.SetCount(used);
        GrowChannelCount(LONG(used));
      }
      MakeBlockToWrite();
    }
    BlockRep *entry = m_writeBlock->GetAt(channel);
    DWORD code = 0;
    // The request must match the format set by ConfigureChannel; a missing or disabled channel
    // fails too. The block begun above stays in place for the next call.
    if (!entry || !entry->block || FAILED(entry->block->GetFormatCode(&code)) || code != format)
      return E_FAIL;
    // Both the entry and its sample block may still be shared with the template in m_blockState.
    // Making each its own keeps samples out of the template that later blocks are copied from.
    entry = m_writeBlock->MakeUnique(channel);
    IZELBlockDataCpp *own = entry->block.Detach();
    IZELBlockDataCpp *unshared = nullptr;
    const HRESULT shared = own->Unshare(&unshared);
    entry->block.Attach(unshared);
    if (FAILED(shared) || !unshared) return E_OUTOFMEMORY;
    BlockHeader header{};
    unshared->GetHeader(&header);
    const DWORD n = std::min(count, kMostSamplesPerBuffer);
    // The heap answers S_FALSE when it has no room: that is no buffer.
    const HRESULT allocated = unshared->AllocateInBacking(n);
    if (allocated != S_OK) return FAILED(allocated) ? allocated : E_OUTOFMEMORY;
    // The block is as long as its longest buffer: 1000 samples for one channel and then 250 for
    // another leave it at 1000.
    if (m_writeBlock->length < n) m_writeBlock->length = n;
    header.count = n;
    unshared->SetHeader(&header);
    DWORD length = 0;
    void *blob = nullptr;
    if (unshared->GetMemory(&length, &blob) != S_OK || !blob) return E_OUTOFMEMORY;
    auto *words = static_cast<DWORD *>(blob);
    // The blob's first word grows by the sample bytes: 1000 floats add 4000. The pointer handed
    // out starts just past the blob header, so the caller does not overwrite it.
    words[0] += n * bytesPerSample;
    *buffer = static_cast<BYTE *>(blob) + sizeof(BlobHeader);
    *got = n;
    return S_OK;
  });
}

// Accepts rates above 0 and up to 1: 1/4 passes, 2/1 is refused. The list is handed to the Record
// that CommitBlock creates, so set the rate before the record's first commit.
HRESULT TrevoMemData::SetWriterSampleRate(DWORD channel, LONGLONG numerator,
                                          LONGLONG denominator) {
  Rational rate;
  if (channel >= kMaxBlockEntries || numerator <= 0 || denominator <= 0 ||
      !MakeRational(numerator, denominator, &rate) || rate.numerator() > rate.denominator())
    return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    if (m_writerRates.size() <= channel) m_writerRates.resize(channel + 1, Rational(1, 1));
    m_writerRates[channel] = rate;
    return S_OK;
  });
}

// Needs a begun block, and should follow the last buffer request: GetSampleBuffer raises a shorter
// length again.
HRESULT TrevoMemData::SetWriteBlockLength(LONG ticks) {
  if (ticks < 0) return E_INVALIDARG;
  if (!m_writeBlock) return E_FAIL;
  m_writeBlock->length = DWORD(ticks);
  return S_OK;
}

// The format code and the sample size must belong together, since GetSampleBuffer works out the
// byte count from the size alone.
STDMETHODIMP TrevoMemData::GetFloatBuffer(DWORD channel, DWORD count, float **buffer, DWORD *got) {
  return GetSampleBuffer(kFormatFloat, sizeof(float), channel, count,
                         reinterpret_cast<void **>(buffer), got);
}

STDMETHODIMP TrevoMemData::GetShortBuffer(DWORD channel, DWORD count, SHORT **buffer, DWORD *got) {
  return GetSampleBuffer(kFormat16Bit, sizeof(SHORT), channel, count,
                         reinterpret_cast<void **>(buffer), got);
}

// Moves the filled block into the open record and the block index. It fails when no buffer was
// requested since the last commit, as there is then no block.
STDMETHODIMP TrevoMemData::CommitBlock() {
  if (!m_writeBlock || BlockCount() > kMostBlocksWritten) return E_FAIL;
  return qv::ComBoundary([&]() -> HRESULT {
    AllChan *block = m_writeBlock;
    const LONG length = LONG(block->length);
    IUnknown *owner = static_cast<ITrevoData2 *>(this);
    if (!m_openRecord) {
      LockRecords();
      // Read before the push below, so it is the index the new record will have: 0 for the first.
      const DWORD index = RecordCount();
      CComPtr<Record> record =
          new Record(owner, *block, LONG(index), length, length, &m_writerRates);
      m_openRecord = record;
      record->Attach(owner, LONG(index), LONG(BlockCount()), m_totalTicks);
      m_records.push_back(record);
      UnlockRecords();
    }
    // A channel given no buffer for this block keeps the empty template block: it has no
    // samples to hand to the record.
    for (DWORD i = 0; i < block->GetCount(); ++i) {
      BlockRep *entry = block->GetAt(i);
      if (!entry || !entry->block) continue;
      if (entry->block->HasMemory(nullptr) == S_OK)
        entry->block->FlushMemory(VARIANT_TRUE);
      else
        block->SetAt(i, nullptr);
    }
    // The block's positions are written before the totals advance, because its start is the sum of
    // the lengths before it. Blocks of 1000 and 500 ticks start at 0 and 1000 and leave the total
    // at 1500.
    LockData();
    // The open record was the last one pushed, so its index is the count less one.
    block->recordIndex = LONG(RecordCount() - 1);
    block->startTickInData = m_totalTicks;
    block->startTickInRecord = m_ticksInRecord;
    block->blockIndex = LONG(BlockCount());
    m_openRecord->TakeBlock(block);
    m_blockIndex.emplace_back(block);
    m_totalTicks += DWORD(length);
    m_ticksInRecord += length;
    // Makes the next GetSampleBuffer call start a new block.
    m_writeBlock = nullptr;
    LeaveDataLock();
    return S_OK;
  });
}

// Closes the last record and puts the block state back to the snapshot, which drops channel
// settings made since it was taken. It fails when neither BeginRecord nor ConfigureChannel has run
// since the last EndRecord.
STDMETHODIMP TrevoMemData::EndRecord() {
  if (!m_blockSettings) return E_FAIL;
  return qv::ComBoundary([&]() -> HRESULT {
    if (!m_records.empty()) {
      const DWORD n = BlockCount();
      m_records.back()->SetEndBlock(n, n ? BlockAt(n - 1) : nullptr);
    }
    m_openRecord = nullptr;
    // The copy has to be made before the snapshot is released on the next line.
    CopyBlockState(*m_blockSettings, m_blockState);
    m_blockSettings = nullptr;
    m_writeBlock = nullptr;
    RebuildBlockIndex(false);
    return S_OK;
  });
}

STDMETHODIMP TrevoMemData::AddComment(LONG channel, ULONGLONG dataPosition, IZELString *text,
                                      DWORD flags) {
  ULONGLONG position = 0;
  const HRESULT hr = DataPositionToBlockPosition(dataPosition, &position);
  // Codes other than S_OK, success codes included, go back to the caller, and no comment is made.
  if (hr != S_OK) return hr;
  return qv::ComBoundary([&]() -> HRESULT {
    const ZEL::String body = text ? ZEL::String::FromInterface(text) : ZEL::String();
    return NewComment(body, channel, &position, flags, kCommentFlags) ? S_OK : E_INVALIDARG;
  });
}

// ---- IZELCalcVariablesAccess

STDMETHODIMP TrevoMemData::AddVariablesFrom(DWORD, DWORD, IZELCalcVariables *source) {
  // The container is created on first use; the record and channel arguments are ignored.
  return qv::ComBoundary([&]() -> HRESULT {
    if (!m_calcVariables) m_calcVariables.Attach(CalcVariable::CalcVariablesImpl::Make());
    m_calcVariables->AddFrom(0, source);
    return S_OK;
  });
}

// Before a variable has been added the result is null with S_OK. Otherwise the caller gets a
// reference it must release.
STDMETHODIMP TrevoMemData::GetCalcVariables(DWORD, DWORD, IZELCalcVariables **variables) {
  if (!variables) return S_OK;
  *variables = m_calcVariables;
  if (*variables) (*variables)->AddRef();
  return S_OK;
}

STDMETHODIMP TrevoMemData::AddVariable(DWORD, DWORD, IZELCalcVariable *variable) {
  return qv::ComBoundary([&]() -> HRESULT {
    if (!m_calcVariables) m_calcVariables.Attach(CalcVariable::CalcVariablesImpl::Make());
    return m_calcVariables->Add(0, variable);
  });
}

STDMETHODIMP TrevoMemData::FindVariable(DWORD, IZELString *name, IZELCalcVariable **variable) {
  // The output is cleared on this path, so the caller does not keep a stale pointer beside E_FAIL.
  if (!m_calcVariables) {
    if (variable) *variable = nullptr;
    return E_FAIL;
  }
  return m_calcVariables->Find(0, name, variable);
}

}  // namespace ZELData
