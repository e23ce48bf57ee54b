#include "data/recording/eventcommentenum.h"

#include "data/recording/blockposition.h"
#include "data/recording/commentarray.h"

namespace ZELData {

namespace {

// Block index, then tick, compared unsigned.
bool Before(ULONGLONG a, ULONGLONG b) {
  if (BlockOf(a) != BlockOf(b)) return BlockOf(a) < BlockOf(b);
  return DWORD(TickIn(a)) < DWORD(TickIn(b));
}

}  // namespace

EnumEventComment::EnumEventComment(TrevoMemData *data, LONG channel, ULONGLONG start, LONG endTick,
                                   LONG kind)
    : m_data(data), m_channel(channel), m_startData(start), m_endTick(endTick), m_kind(kind) {
  m_data->AddRef();
  const ULONGLONG end = DataPosition(DWORD(start >> 32), DWORD(endTick));
  m_valid = m_data->DataPositionToBlockPosition(start, &m_start) == S_OK &&
            m_data->DataPositionToBlockPosition(end, &m_end) == S_OK &&
            m_start != kNoBlockPosition && m_end != kNoBlockPosition;
  m_data->CollectCommentChannels(0, channel, &m_generated);
  Reset();
}

EnumEventComment::~EnumEventComment() { m_data->Release(); }

STDMETHODIMP EnumEventComment::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IEnumEventComment>(this, iid, object);
}

bool EnumEventComment::OpenBlock() {
  const DWORD last = std::min(BlockOf(m_end), m_data->BlockCount() - 1);
  for (; m_data->BlockCount() > 0 && m_block <= last; ++m_block, m_index = 0) {
    if (!m_generated.empty() && m_block != m_generatedBlock) {
      m_generatedBlock = m_block;
      m_data->CollectCommentChannelsInRecord(0, m_block, m_channel, m_generated);
    }
    const CommentArray *comments = m_data->BlockAt(m_block)->Comments();
    if (comments && m_index < comments->GetCount()) return true;
  }
  m_done = true;
  return false;
}

STDMETHODIMP EnumEventComment::Reset() {
  m_block = BlockOf(m_start);
  m_index = 0;
  m_done = !m_valid;
  if (m_done) return S_FALSE;
  m_data->LockData();
  const bool found = OpenBlock();
  m_data->LeaveDataLock();
  return found ? S_OK : S_FALSE;
}

STDMETHODIMP EnumEventComment::Next(ULONG count, ITrevoComment **comments, ULONG *fetched) {
  if (!comments || (count != 1 && !fetched)) return E_POINTER;
  if (count) comments[0] = nullptr;
  ULONG written = 0;
  m_data->LockData();
  while (written < count && !m_done && OpenBlock()) {
    const CommentArray *array = m_data->BlockAt(m_block)->Comments();
    for (; m_index < array->GetCount() && written < count; ++m_index) {
      ITrevoComment *c = array->GetAt(m_index);
      ULONGLONG position = 0;
      if (!c || FAILED(c->GetBlockPosition(&position))) continue;
      if (!Before(position, m_end)) {
        m_done = true;
        break;
      }
      INT32 channel = 0;
      DWORD kind = 0;
      c->QueryChannel(&channel);
      c->GetKind(&kind);
      if (Before(position, m_start) || channel != m_channel || LONG(kind) != m_kind) continue;
      c->AddRef();
      comments[written++] = c;
    }
  }
  m_data->LeaveDataLock();
  if (fetched) *fetched = written;
  return written == count ? S_OK : S_FALSE;
}

STDMETHODIMP EnumEventComment::Clone(IEnumEventComment **copy) {
  if (!copy) return E_POINTER;
  *copy = new EnumEventComment(m_data, m_channel, m_startData, m_endTick, m_kind);
  return S_OK;
}

}  // namespace ZELData
