// Rebuilding a block-owning channel's list after a crash: the listed blocks restored from the
// disk buffer, then the chain of pieces that no map listed yet, followed through the next links
// of their hidden headers.
#include <cstring>
#include <set>
#include <vector>

#include "data/recording/recordchannel.h"

namespace ZELData {

namespace {

struct PieceHeader {
  LONG tag;
  ULONGLONG next;
  LONG channel;
};

PieceHeader Decode(const BYTE raw[24]) {
  PieceHeader h;
  std::memcpy(&h.tag, raw, 4);
  std::memcpy(&h.next, raw + 8, 8);
  std::memcpy(&h.channel, raw + 20, 4);
  return h;
}

// A piece no map listed has no count of its own: its raw blob's length gives it.
void SetCountFromBlob(IZELBlockDataCpp *piece, const HBlkIStream &stream) {
  auto *base = dynamic_cast<BlockDataBase *>(piece);
  if (!base) return;
  BlobHeader blob{};
  {
    qv::OwnerCheckedMutex::scoped_lock lock(stream->Mutex());
    if (base->ReadBlobHeader(&blob) != S_OK || (blob.flags & 0xFF) != 0) return;
  }
  DWORD none = 0, one = 0;
  piece->GetAllocSize(0, &none);
  piece->GetAllocSize(1, &one);
  if (one <= none) return;
  BlockHeader h{};
  piece->GetHeader(&h);
  h.count = (blob.n - 12) / (one - none);
  piece->SetHeader(&h);
}

}  // namespace

HRESULT RecordChannelBlockOwner::RecoverBlocks(DWORD mode, LONG *length) {
  std::lock_guard guard(m_create);
  HRESULT result = E_FAIL;
  LONGLONG count = 0;
  DWORD listed = m_blocks.GetCount();
  std::vector<bool> failed;
  for (DWORD i = 0; i < listed; ++i) {
    IZELBlockDataCpp *block = m_blocks.GetAt(i);
    if (!block) {
      m_blocks.SetCount(i);
      listed = i;
      break;
    }
    const LONG samples = block->RecoverFromBacking();
    if (samples >= 0) count += samples;
    failed.push_back(samples < 0);
  }
  // The last blocks may have been listed before their samples reached the file: they hold
  // nothing and are dropped (a failed block between good ones keeps its place).
  while (listed > 0 && failed[listed - 1]) m_blocks.SetCount(--listed);

  if (LONG(mode) < 0 && listed > 0) {
    IZELBlockDataCpp *last = m_blocks.GetAt(listed - 1);
    const HBlkIStream stream = last->GetBackingStream();
    const HBlkIStream none = EmptyBlockStream();
    BYTE raw[24];
    if (stream && stream.Get() != none.Get() && last->ReadAllocationHeader(raw)) {
      PieceHeader header = Decode(raw);
      // Each place is taken once: links that lead back into the chain end the walk.
      std::set<ULONGLONG> seen{ULONGLONG(last->GetBackingPosition())};
      while (header.next != 0 && seen.insert(header.next).second) {
        CComPtr<IZELBlockDataCpp> piece;
        if (FAILED(last->CreateEmpty(&piece)) || !piece) break;
        const LONGLONG at = LONGLONG(header.next);
        piece->SetBacking(stream, &at, 0xA0000000);
        if (!piece->ReadAllocationHeader(raw)) break;
        const PieceHeader next = Decode(raw);
        if (next.channel != LONG(m_number) ||
            (next.tag != LONG(m_blocks.GetCount()) && next.tag != -1)) {
          result = E_FAIL;
          break;
        }
        SetCountFromBlob(piece, stream);
        const LONG samples = piece->RecoverFromBacking();
        if (samples < 0) {
          result = E_FAIL;
          break;
        }
        count += samples;
        m_blocks.Append(piece);
        result = S_OK;
        header = next;
      }
    }
  }

  if (m_blocks.GetCount() > 0 && m_blocks.GetAt(0)) {
    count = 0;
    const DWORD n = m_blocks.GetCount();
    for (DWORD i = 0; i < n; ++i) {
      IZELBlockDataCpp *block = m_blocks.GetAt(i);
      if (!block) {
        m_blocks.SetCount(i);
        break;
      }
      DWORD samples = 0;
      block->GetSampleCount(&samples);
      if (i + 1 < n && samples != m_blockLength) {
        block->FillWithPattern(LONG(0x80000000));
        BlockHeader h{};
        block->GetHeader(&h);
        h.count = m_blockLength;
        block->SetHeader(&h);
        samples = m_blockLength;
      }
      count += samples;
    }
    DWORD first = 0;
    m_blocks.GetAt(0)->GetSampleCount(&first);
    m_firstLength = first;
  }
  m_count = count;
  if (length) *length = m_rateDouble > 0 ? LONG((double(count) - m_offset) / m_rateDouble) : 0;
  return result;
}

}  // namespace ZELData
