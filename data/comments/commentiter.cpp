#include "data/comments/commentiter.h"

#include <algorithm>

#include "data/pages/pagify.h"
#include "data/pages/triggersettings.h"
#include "data/recording/allchan.h"
#include "data/recording/eventinterfaces.h"
#include "data/recording/trevomemdata.h"

namespace {

constexpr DWORD kAnyChannel = 2;  // ordinary comments of every channel
constexpr LONG kNoTickLimit = 0x7FFFFFFF;
constexpr ULONG kBatch = 16;

DWORD RecordOf(ULONGLONG position) { return DWORD(position >> 32); }
LONG TickOf(ULONGLONG position) { return LONG(DWORD(position)); }

DWORD RecordCount(IUnknown *data) {
  CComPtr<IRecordData> records;
  DWORD count = 0;
  if (data &&
      SUCCEEDED(data->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&records.p))))
    records->GetNumRecords(0, &count);
  return count;
}

}  // namespace

CommentRangeIter::CommentRangeIter(IUnknown *data, ULONGLONG start, ULONGLONG end,
                                   const ZEL::Bitset &channels)
    : m_channels(channels), m_start(start), m_end(end), m_record(LONG(RecordOf(start))) {
  CComPtr<ICommentContainer> container;
  if (data && SUCCEEDED(data->QueryInterface(IID_ICommentContainer,
                                             reinterpret_cast<void **>(&container.p)))) {
    // The data keeps its face alive; the iterator holds none of its own.
    m_container = container;
  }
  // Records past the data have no comments.
  CComPtr<IRecordData> records;
  DWORD count = 0;
  if (data &&
      SUCCEEDED(data->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&records.p))) &&
      SUCCEEDED(records->GetNumRecords(0, &count)) && RecordOf(m_end) >= count)
    m_end = count ? (ULONGLONG(count - 1) << 32) | DWORD(kNoTickLimit) : 0;
  if (records && count == 0) m_container = nullptr;
}

CommentRangeIter::~CommentRangeIter() = default;

bool CommentRangeIter::OpenRecord() {
  m_buffer.clear();
  m_next = 0;
  m_items.Release();
  if (!m_container || DWORD(m_record) > RecordOf(m_end) || m_record < 0) return false;
  const DWORD record = DWORD(m_record);
  const LONG fromTick = record == RecordOf(m_start) ? TickOf(m_start) : 0;
  const LONG toTick = record == RecordOf(m_end) ? TickOf(m_end) : kNoTickLimit;
  CComPtr<IUnknown> made;
  // The enumerator's end tick is exclusive; the range's end is not.
  const LONG endTick = toTick == kNoTickLimit ? toTick : toTick + 1;
  const HRESULT hr = m_container->MakeCommentEnum(
      kAnyChannel, 0, (ULONGLONG(record) << 32) | DWORD(fromTick), endTick, 0, &made.p);
  if (SUCCEEDED(hr) && made)
    made->QueryInterface(IID_IEnumTrevoCommentEx, reinterpret_cast<void **>(&m_items.p));
  return true;  // without an enumerator, a record without comments
}

void CommentRangeIter::FetchBatch() {
  m_buffer.clear();
  m_next = 0;
  ITrevoComment *batch[kBatch] = {};
  ULONG fetched = 0;
  const HRESULT step = m_items->Next(kBatch, kNoForwardTickLimit, batch, &fetched);
  for (ULONG i = 0; i < fetched && i < kBatch; ++i) {
    if (batch[i]) m_buffer.emplace_back().Attach(batch[i]);
  }
  if (step != S_OK || fetched < kBatch) m_items.Release();  // the record's last batch
}

bool CommentRangeIter::Wanted(ITrevoComment *comment) const {
  INT32 channel = -2;
  comment->QueryChannel(&channel);
  return channel == -1 || (channel >= 0 && m_channels.GetBit(ULONG(channel)));
}

ITrevoComment *CommentRangeIter::Next() {
  // The comment handed out last is let go now, while it is likely still in cache.
  if (m_next > 0 && m_next <= m_buffer.size()) m_buffer[m_next - 1].Release();
  for (;;) {
    while (m_next < m_buffer.size()) {
      CComPtr<ITrevoComment> &slot = m_buffer[m_next++];
      if (Wanted(slot)) return slot;
      slot.Release();
    }
    if (m_items) {
      FetchBatch();
      continue;
    }
    if (m_opened) ++m_record;
    m_opened = true;
    if (!OpenRecord()) return nullptr;
  }
}

ITrevoComment *FindCommentByNumber(IUnknown *data, LONG number) {
  const DWORD records = RecordCount(data);
  if (records == 0) return nullptr;
  CommentRangeIter walk(data, 0, (ULONGLONG(records - 1) << 32) | DWORD(kNoTickLimit),
                        ZELData::AllChannels());
  while (ITrevoComment *c = walk.Next()) {
    INT32 n = 0;
    if (SUCCEEDED(c->GetNumber(&n)) && n == number) return c;
  }
  return nullptr;
}

// --- TrevoComment::CommentListIter ------------------------------------------------------------

namespace TrevoComment {

CommentListIter::CommentListIter(ZELData::TrevoMemData *data, DWORD startBlock, INT32 startTick,
                                 DWORD endBlock, INT32 endTick, const ZEL::Bitset &channels,
                                 bool allChannels)
    : m_data(data),
      m_startBlock(startBlock),
      m_startTick(startTick),
      m_endBlock(endBlock),
      m_endTick(endTick),
      m_block(startBlock),
      m_channels(channels),
      m_allChannels(allChannels) {}

ITrevoComment *CommentListIter::Current() const {
  return m_array && m_index < m_array->GetCount() ? m_array->GetAt(m_index) : nullptr;
}

bool CommentListIter::Open(DWORD block) {
  for (; block <= m_endBlock && m_data && block < m_data->BlockCount(); ++block) {
    ZELData::AllChan *b = m_data->BlockAt(block);
    if (!b || !b->Comments()) continue;
    m_block = block;
    m_array = b->Comments();
    m_index = block == m_startBlock ? m_array->LowerBoundByRun(m_startTick) : 0;
    return true;
  }
  m_array = nullptr;
  return false;
}

bool CommentListIter::Next() {
  if (m_over) return false;
  if (!m_started) {
    m_started = true;
    if (!Open(m_startBlock)) return m_over = true, false;
  }
  for (;;) {
    while (m_index < m_array->GetCount()) {
      ITrevoComment *c = m_array->GetAt(m_index);
      INT32 tick = 0, channel = -2;
      c->GetTick(&tick);
      if (m_block == m_endBlock && DWORD(tick) > DWORD(m_endTick)) {
        m_array = nullptr;
        return m_over = true, false;
      }
      c->QueryChannel(&channel);
      if ((channel >= 0 && m_channels.GetBit(ULONG(channel))) || (channel == -1 && m_allChannels))
        return true;
      ++m_index;
    }
    if (m_block >= m_endBlock || !Open(m_block + 1)) return m_over = true, false;
  }
}

}  // namespace TrevoComment

// --- CommentChansIter -------------------------------------------------------------------------

namespace {

constexpr DWORD kChannelOnly = 0;
constexpr DWORD kChannelOrAll = 1;

// Every channel: the fill is set and every stored word has all its bits.
bool HoldsEveryChannel(const ZEL::Bitset &set) {
  if (!set.Fill()) return false;
  for (ULONG w = 0; w < set.WordCount(); ++w)
    if (set.Word(w) != 0xFFFFFFFFu) return false;
  return true;
}

ULONGLONG OneTickOn(ULONGLONG position) {
  return (position & 0xFFFFFFFF00000000ull) | DWORD(DWORD(position) + 1);
}

}  // namespace

CommentChansIter::CommentChansIter(IUnknown *data, const ZEL::Bitset &channels)
    : m_channels(channels) {
  CComPtr<ICommentContainer> container;
  if (data && SUCCEEDED(data->QueryInterface(IID_ICommentContainer,
                                             reinterpret_cast<void **>(&container.p))))
    m_container = container;  // the data keeps its face alive
}

CommentChansIter::~CommentChansIter() = default;

void CommentChansIter::Setup(LONG record) {
  m_position = ULONGLONG(DWORD(record)) << 32;
  for (Slot &slot : m_slots) slot = Slot{{}, {}, 0, m_position};
  m_chosen = -1;
  m_oneForAll = HoldsEveryChannel(m_channels);
  if (!m_container) return;
  auto open = [&](Slot &slot, DWORD mode, LONG channel) {
    CComPtr<IUnknown> made;
    if (SUCCEEDED(m_container->MakeCommentEnum(mode, channel, m_position, kNoTickLimit, 0,
                                               &made.p)) &&
        made)
      made->QueryInterface(IID_IEnumTrevoCommentEx, reinterpret_cast<void **>(&slot.items.p));
  };
  if (m_oneForAll) {
    open(m_slots[0], kAnyChannel, -2);
    return;
  }
  // A set with its fill bit has no highest channel: every set channel a slot serves is taken.
  const ULONG last = m_channels.Fill() ? ULONG(kSlots) : std::min<ULONG>(m_channels.FindLast(), kSlots);
  for (ULONG c = 0; c < last; ++c)
    if (m_channels.GetBit(c)) open(m_slots[c], c == 0 ? kChannelOrAll : kChannelOnly, LONG(c));
}

int CommentChansIter::Enumerators() const {
  int n = 0;
  for (const Slot &slot : m_slots) n += slot.items ? 1 : 0;
  return n;
}

void CommentChansIter::Refill() {
  for (Slot &slot : m_slots) {
    if (!slot.items || slot.pending) continue;
    slot.items->Seek(FALSE, TickOf(slot.start), 0, kNoTickLimit);
    ITrevoComment *found = nullptr;
    ULONG fetched = 0;
    slot.items->Next(1, kNoTickLimit, &found, &fetched);
    if (!fetched || !found) continue;
    CComPtr<ITrevoComment> comment;
    comment.Attach(found);
    ULONGLONG at = 0;
    if (FAILED(comment->QueryInterface(IID_ITrevoCommentEx,
                                       reinterpret_cast<void **>(&slot.pending.p))) ||
        FAILED(slot.pending->GetRecordPosition(&at))) {
      slot.pending.Release();
      continue;
    }
    slot.pendingPosition = at;
    slot.start = m_position = OneTickOn(at);
  }
}

int CommentChansIter::Choose() const {
  int best = -1;
  const int slots = m_oneForAll ? 1 : kSlots;
  for (int i = 0; i < slots; ++i)
    if (m_slots[i].pending &&
        (best < 0 || m_slots[i].pendingPosition < m_slots[best].pendingPosition))
      best = i;
  return best;
}

HRESULT CommentChansIter::Next(ITrevoCommentEx **comment, ULONGLONG limit) {
  if (!comment) return E_POINTER;
  Refill();
  m_chosen = Choose();
  if (m_chosen < 0) return S_FALSE;
  Slot &slot = m_slots[m_chosen];
  if (LONG(DWORD(slot.pendingPosition)) > TickOf(limit)) return S_FALSE;
  *comment = slot.pending.Detach();
  return S_OK;
}

HRESULT CommentChansIter::Drop(ULONGLONG position, ITrevoCommentEx **dropped) {
  m_chosen = Choose();
  if (m_chosen < 0) return S_FALSE;
  Slot &slot = m_slots[m_chosen];
  if (position < slot.pendingPosition) return S_FALSE;
  if (dropped)
    *dropped = slot.pending.Detach();
  else
    slot.pending.Release();
  return S_OK;
}

HRESULT CommentChansIter::Skip(ITrevoCommentEx **comment, ULONGLONG *position) {
  if (comment) *comment = nullptr;
  if (!position) return E_POINTER;
  const HRESULT hr = Drop(*position, comment);
  if (hr == S_OK) *position = m_position;
  return hr;
}

HRESULT CommentChansIter::SeekTo(ULONGLONG position) {
  m_position = OneTickOn(position);
  for (Slot &slot : m_slots)
    if (!slot.pending) slot.start = position;
  return Drop(position, nullptr);
}

// --- The page cutter's comment walk -----------------------------------------------------------

namespace {

class ChansCommentTriggers final : public ZELData::CommentTriggers {
 public:
  ChansCommentTriggers(IRecordData *source, const ZEL::Bitset &channels, LONG record)
      : m_iter(source, channels), m_record(record) {
    m_iter.Setup(record);
  }
  HRESULT Next(LONG endTick, LONG *tick, ZEL::String *text) override {
    if (endTick <= 0) return S_FALSE;
    CComPtr<ITrevoCommentEx> comment;
    const ULONGLONG limit = (ULONGLONG(DWORD(m_record)) << 32) | DWORD(endTick - 1);
    if (m_iter.Next(&comment.p, limit) != S_OK || !comment) return S_FALSE;
    INT32 at = 0;
    comment->GetRecordTick(&at);
    if (tick) *tick = at;
    if (text) comment->GetComment(nullptr, nullptr, nullptr, ZEL::String::OutParam(*text));
    return S_OK;
  }

 private:
  CommentChansIter m_iter;
  LONG m_record;
};

}  // namespace

std::unique_ptr<ZELData::CommentTriggers> MakeCommentChansTriggers(IRecordData *source,
                                                          const ZEL::Bitset &channels,
                                                          LONG record) {
  if (!source) return nullptr;
  return std::make_unique<ChansCommentTriggers>(source, channels, record);
}
