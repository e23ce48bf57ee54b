#include "data/comments/commentiter.h"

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

// The ordinary comments of record whose tick lies in [fromTick, toTick], in order, from the
// blocks of data (the stand-in for the container's enumerators).
void ReadBlocks(ZELData::TrevoMemData *data, DWORD record, LONG fromTick, LONG toTick,
                std::vector<CComPtr<ITrevoComment>> &out) {
  data->LockData();
  for (DWORD b = 0; b < data->BlockCount(); ++b) {
    ZELData::AllChan *block = data->BlockAt(b);
    LONG blockRecord = -1;
    if (FAILED(block->GetRecordIndex(&blockRecord)) || DWORD(blockRecord) != record) continue;
    const CommentArray *list = block->Comments();
    for (ULONG i = 0; list && i < list->GetCount(); ++i) {
      ITrevoComment *c = list->GetAt(i);
      DWORD flags = 0;
      INT32 tick = 0;
      c->GetFlags(&flags);
      if (!(flags & CommentFlags::kOrdinary) || FAILED(c->GetTick(&tick))) continue;
      const LONGLONG inRecord = block->startTickInRecord + tick;
      if (inRecord >= fromTick && inRecord <= toTick) out.emplace_back(c);
    }
  }
  data->LeaveDataLock();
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
    m_blocks = dynamic_cast<ZELData::TrevoMemData *>(m_container);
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
  if (hr == E_NOTIMPL) {
    if (m_blocks) ReadBlocks(m_blocks, record, fromTick, toTick, m_buffer);
    return true;
  }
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
