// Block persistence: block records in map and data streams, blobs in block streams (raw,
// packed, and the shorter stored headers of older streams), loading, writing, rebinding after
// a save, and the reads of crash recovery.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "data/blocks/block_errors.h"
#include "data/blocks/blockdata.h"
#include "data/blocks/blockformats.h"
#include "data/blocks/fastread.h"
#include "data/blocks/pack.h"
#include "storage/persistheap.h"
#include "utility/xzel.h"

using ZELData::BlobHeader;
using ZELData::BlockHeader;
using ZELData::BlockRange;

namespace {

using StreamLock = qv::OwnerCheckedMutex::scoped_lock;

constexpr DWORD kFlagTakePosition = 0x80000000;
constexpr DWORD kFlagKeepProvisional = 0x20000000;
constexpr DWORD kFlagNoRelease = 0x40000000;

// The block stream an input stream reads its blocks from: a map stream's document stream,
// else the empty stream.
HBlkIStream BlockStreamOf(ZEL::BinIStream &in) {
  if (auto *map = dynamic_cast<MapIStream *>(&in); map && map->DocumentStream()) {
    map->DocumentStream()->AddRef();
    return HBlkIStream(map->DocumentStream());
  }
  return ZELData::EmptyBlockStream();
}

bool SeekTo(IStream *stream, LONGLONG position) {
  LARGE_INTEGER to;
  to.QuadPart = position;
  return position >= 0 && SUCCEEDED(stream->Seek(to, STREAM_SEEK_SET, nullptr));
}

ULONG ReadUpTo(IStream *stream, void *data, ULONG n) {
  ULONG got = 0;
  if (FAILED(stream->Read(data, n, &got))) return 0;
  return std::min(got, n);
}

bool ReadExactly(IStream *stream, void *data, ULONG n) { return ReadUpTo(stream, data, n) == n; }

HRESULT OpenForReading(BlkIStream *s) {
  if (!s) return E_FAIL;
  if (!s->IsOpen() || !s->Stream()) {
    HRESULT hr = s->Open(1);
    if (FAILED(hr)) return hr;
  }
  return s->Stream() ? S_OK : E_FAIL;
}

[[noreturn]] void ThrowWriteError(const char16_t *text, HRESULT code) {
  throw XZEL(ZEL::String(text), code);
}

}  // namespace

// ---- Block records

HRESULT BlockDataBase::WriteRecord(ZEL::BinOStream &out, DWORD code, bool withReference) {
  if (withReference) {
    out.PutLong(code);
    return WriteHeader(out, true);
  }
  // The record without a reference has one layout: it goes out in one put.
  BYTE record[kPlainRecordSize];
  auto put = [&](size_t at, ULONGLONG value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) record[at + i] = BYTE(value >> (8 * i));
  };
  put(0, code, 4);
  put(4, ULONGLONG(m_header.word), 8);
  put(12, m_header.count, 4);
  put(16, m_header.flags, 4);
  put(20, std::bit_cast<DWORD>(m_range.minimum), 4);
  put(24, std::bit_cast<DWORD>(m_range.maximum), 4);
  put(28, ULONGLONG(m_newFilePosition), 8);
  out.PutBytes(record, sizeof record);
  return out.Good() ? S_OK : E_FAIL;
}

HRESULT BlockDataBase::WriteHeader(ZEL::BinOStream &out, bool withReference) {
  out.PutInt64(ULONGLONG(m_header.word));
  out.PutLong(m_header.count);
  out.PutLong(m_header.flags);
  out.PutLong(std::bit_cast<DWORD>(m_range.minimum));
  out.PutLong(std::bit_cast<DWORD>(m_range.maximum));
  if (withReference) {
    BlkIStream *stream = m_backing.Get();
    // The empty stream has no persistent form: it is written as 0.
    if (!stream || stream->FileName().IsEmpty()) {
      out.PutLong(0);
    } else {
      ZEL::SaveHandleMap &map = out.HandleMap();
      DWORD id = map.Find(stream);
      if (id) {
        out.PutLong(id);
      } else {
        id = map.Add(stream);
        out.PutLong(id | 0x80000000u);
        if (out.Good()) stream->Save(&out);
      }
    }
    out.PutInt64(ULONGLONG(m_position));
  } else {
    out.PutInt64(ULONGLONG(m_newFilePosition));
  }
  return out.Good() ? S_OK : E_FAIL;
}

namespace {

// A block record's fields after the format code (and, below version 16, after the position).
struct RecordFields {
  BlockHeader header;
  BlockRange range;
  LONGLONG position;
  bool named;           // the record named its backing stream
  BlkIStream *backing;  // that stream (held by the input's handles or the process), or null
};

// The 24 bytes of header word, count, flags and range of a record of version 16 or later.
void ParseFixedFields(const BYTE *fixed, BlockHeader &header, DWORD &lo, DWORD &hi) {
  std::memcpy(&header.word, fixed, 8);
  std::memcpy(&header.count, fixed + 8, 4);
  std::memcpy(&header.flags, fixed + 12, 4);
  std::memcpy(&lo, fixed + 16, 4);
  std::memcpy(&hi, fixed + 20, 4);
}

// The range a record gives: unset in streams without ranges and for a stored 0.0, 0.0.
BlockRange StoredRange(const ZEL::BinIStream &in, DWORD lo, DWORD hi) {
  if (in.HeaderKind() == 0 || ((lo & 0x7FFFFFFFu) == 0 && (hi & 0x7FFFFFFFu) == 0))
    lo = hi = ZELData::kUnsetFloatBits;
  return BlockRange{std::bit_cast<float>(lo), std::bit_cast<float>(hi)};
}

// Header word, count, flags, range, and from version 16 the backing reference and the
// position (position and backing are left as they are where the record has none).
void ReadRecordFields(ZEL::BinIStream &in, RecordFields &record) {
  const DWORD version = in.FormatVersion();
  DWORD lo = 0, hi = 0;
  if (version >= 16) {
    // Header word, count, flags and the range in one read (all 0 when the stream fails).
    BYTE fixed[24] = {};
    if (!ZELData::ReadRaw(in, fixed, sizeof fixed)) std::memset(fixed, 0, sizeof fixed);
    ParseFixedFields(fixed, record.header, lo, hi);
  } else {
    ZELData::ReadU64(in);
    ZELData::ReadU64(in);
    record.header.count = ZELData::ReadU32(in);
    ZELData::ReadU32(in);
    record.header.flags = ZELData::ReadU32(in);
    record.header.word = 0;
    lo = ZELData::ReadU32(in);
    hi = ZELData::ReadU32(in);
  }
  record.header.flags &= ~ZELData::kBlockOpen;
  record.range = StoredRange(in, lo, hi);
  if (version >= 16) {
    if (in.MapFlags() & ZEL::BinIStream::kMapBackingReferences) {
      const DWORD h = ZELData::ReadU32(in);
      if (h == 0) {
        record.named = true;
        record.backing = ZELData::EmptyBlockStream().Get();  // the process keeps it
      } else if (in.Good()) {
        const DWORD index = h - 1;
        ZEL::LoadHandleArray &handles = in.HandleArray();
        BlkIStream *stream = nullptr;
        if (index & 0x80000000u) {
          if ((index & 0x7FFFFFFFu) != handles.Count()) throw XZEL(ZEL::kErrMapUnreadable);
          HBlkIStream loaded = ZEL::LoadBlkIStream(&in);
          if (!loaded) throw XZEL(ZEL::kErrMapUnreadable);
          handles.Add(loaded.Get());
          stream = loaded.Get();
        } else {
          stream = dynamic_cast<BlkIStream *>(handles.At(index));
          if (!stream) throw XZEL(ZEL::kErrMapUnreadable);
        }
        record.named = true;
        record.backing = stream;
      }
    }
    record.position = LONGLONG(ZELData::ReadU64(in));
  }
}

}  // namespace

namespace ZELData {

DWORD StoredStreams::IndexOf(BlkIStream *stream) {
  if (!stream) return kNone;
  if (stream == m_first.Get()) return 0;
  for (size_t i = m_more.size(); i > 0; --i)
    if (m_more[i - 1].Get() == stream) return DWORD(i);
  stream->AddRef();
  m_more.emplace_back(stream);
  return DWORD(m_more.size());
}

const HBlkIStream &StoredStreams::At(DWORD index) const {
  if (index == 0) return m_first;
  return index <= m_more.size() ? m_more[index - 1] : m_none;
}

}  // namespace ZELData

HBlkIStream InputBlockStream(ZEL::BinIStream &in) { return BlockStreamOf(in); }

HRESULT BlockDataBase::ReadHeader(ZEL::BinIStream &in) {
  m_backing = BlockStreamOf(in);
  return ReadRecord(in);
}

HRESULT BlockDataBase::ReadRecord(ZEL::BinIStream &in) {
  RecordFields record{m_header, m_range, m_position, false, nullptr};
  ReadRecordFields(in, record);
  m_header = record.header;
  m_range = record.range;
  if (record.named) {
    record.backing->AddRef();
    m_backing.Reset(record.backing);
  }
  if (in.FormatVersion() >= 16) m_position = m_newFilePosition = record.position;
  return in.Good() ? S_OK : E_FAIL;
}

namespace {

bool ReadableCode(DWORD code) {
  return code == ZELData::kFormat16Bit || code == ZELData::kFormat12Bit ||
         code == ZELData::kFormatFloat;
}

// Records of version 16 or later without references: code, 24 fixed bytes, position.
constexpr size_t kPlainRecord = kPlainRecordSize;
bool PlainRecords(const ZEL::BinIStream &in) {
  return in.FormatVersion() >= 16 && !(in.MapFlags() & ZEL::BinIStream::kMapBackingReferences);
}

}  // namespace

bool ParsePlainRecord(const BYTE *p, bool ranged, ZELData::StoredBlock &r) {
  DWORD code, lo, hi;
  std::memcpy(&code, p, 4);
  if (!ReadableCode(code)) return false;
  ParseFixedFields(p + 4, r.header, lo, hi);
  std::memcpy(&r.position, p + 28, 8);
  r.header.flags &= ~ZELData::kBlockOpen;
  if (!ranged || ((lo & 0x7FFFFFFFu) == 0 && (hi & 0x7FFFFFFFu) == 0))
    lo = hi = ZELData::kUnsetFloatBits;
  r.range = BlockRange{std::bit_cast<float>(lo), std::bit_cast<float>(hi)};
  r.stream = 0;
  r.format = WORD(code & 0xFFFF);
  r.bound = 0;
  return true;
}

const BYTE *PeekPlainRecords(ZEL::BinIStream &in, DWORD n) {
  // Skip moves the window by an int.
  if (!PlainRecords(in) || size_t(n) * kPlainRecord > 0x40000000u) return nullptr;
  const BYTE *first = ZELData::PeekRaw(in, size_t(n) * kPlainRecord);
  if (!first) return nullptr;
  for (const BYTE *p = first, *end = first + size_t(n) * kPlainRecord; p < end; p += kPlainRecord) {
    DWORD code;
    std::memcpy(&code, p, 4);
    if (!ReadableCode(code)) return nullptr;
  }
  return first;
}

int ReadStoredBlock(ZEL::BinIStream &in, ZELData::StoredStreams &streams,
                    ZELData::StoredBlock *record) {
  if (!record) return 1;
  const DWORD version = in.FormatVersion();
  LONGLONG position = -1;
  if (version < 16) position = LONGLONG(ZELData::ReadU64(in));
  const BlockRange unset{ZELData::UnsetFloat(), ZELData::UnsetFloat()};
  if (version <= 3) {
    ZELData::ReadU64(in);
    ZELData::ReadU32(in);
    ZELData::ReadU32(in);
    ZELData::ReadU16(in);
    ZELData::ReadU16(in);
    const DWORD count = ZELData::ReadU16(in);
    *record = ZELData::StoredBlock{
        BlockHeader{0, count, 0}, unset, position, 0, WORD(ZELData::kFormat12Bit & 0xFFFF), 1};
    return 0;
  }
  if (!in.Good()) return 1;
  // A whole record without a reference in the stream's window: taken in one piece.
  if (const BYTE *p = PlainRecords(in) ? ZELData::PeekRaw(in, kPlainRecord) : nullptr) {
    if (ParsePlainRecord(p, in.HeaderKind() != 0, *record)) {
      ZELData::Skip(in, kPlainRecord);
      return 0;
    }
  }
  const DWORD code = ZELData::ReadU32(in);
  if (!ReadableCode(code)) return 1;
  RecordFields fields{BlockHeader{0, 0, 0}, unset, position, false, nullptr};
  ReadRecordFields(in, fields);
  // A block stream named by reference binds the block as its record is read; such a record
  // that names none (its stream failed) leaves the block unbound.
  const bool byReference = version >= 16 && !PlainRecords(in);
  const DWORD stream = fields.named  ? streams.IndexOf(fields.backing)
                       : byReference ? ZELData::StoredStreams::kNone
                                     : 0;
  *record = ZELData::StoredBlock{fields.header, fields.range,        fields.position,
                                 stream,        WORD(code & 0xFFFF), 0};
  if (code == ZELData::kFormat12Bit && version < 14) record->range = unset;
  return 0;
}

int ReadStoredBlocks(ZEL::BinIStream &in, ZELData::StoredStreams &streams, DWORD n,
                     std::vector<ZELData::StoredBlock> &records) {
  for (DWORD i = 0; i < n && in.Good();) {
    // The plain records the window holds, in one pass.
    if (const BYTE *p = PlainRecords(in) ? ZELData::PeekRaw(in, kPlainRecord) : nullptr) {
      const size_t held = ZELData::WindowSize(in) / kPlainRecord;
      const DWORD k = DWORD(std::min<size_t>(n - i, held));
      // Each record is built in place of a local and appended whole, written once.
      const bool ranged = in.HeaderKind() != 0;
      DWORD parsed = 0;
      for (ZELData::StoredBlock r; parsed < k; ++parsed, p += kPlainRecord) {
        if (!ParsePlainRecord(p, ranged, r)) break;
        records.push_back(r);
      }
      ZELData::Skip(in, parsed * kPlainRecord);
      i += parsed;
      if (parsed == k) continue;
    }
    ZELData::StoredBlock record;
    if (ReadStoredBlock(in, streams, &record) != 0 || !in.Good()) return 1;
    records.push_back(record);
    ++i;
  }
  return 0;
}

int CreateStoredBlock(const ZELData::StoredBlock &record, const ZELData::StoredStreams &streams,
                      IZELBlockDataCpp **block) {
  if (!block) return 1;
  *block = nullptr;
  BlockDataBase *made =
      BlockDataFactory(ZELData::kFormat12Bit | record.format, record.header, streams.At(record.stream));
  if (!made) return 1;
  made->m_range = record.range;
  made->m_position = record.position;
  made->m_newFilePosition = record.bound ? 0 : record.position;
  made->m_saved = record.bound ? 1 : 0;
  made->AddRef();
  *block = made;
  return 0;
}

int ReadBlockDataLegacy(ZEL::BinIStream &in, IZELBlockDataCpp **block) {
  if (!block) return 1;
  *block = nullptr;
  ZELData::StoredStreams streams(BlockStreamOf(in));
  ZELData::StoredBlock record;
  const int failed = ReadStoredBlock(in, streams, &record);
  return failed ? failed : CreateStoredBlock(record, streams, block);
}

// ---- Blobs in block streams

HRESULT BlockDataBase::ReadBlobHeader(BlobHeader *header) {
  *header = BlobHeader{0, 0, 0, 0};
  BlkIStream *s = m_backing.Get();
  HRESULT hr = OpenForReading(s);
  if (FAILED(hr)) return hr;
  IStream *stream = s->Stream();
  if (!SeekTo(stream, m_position)) return 1;
  const DWORD generation = s->BlockDataVersion();
  DWORD words[4] = {};
  if (generation <= 1) {
    if (!ReadExactly(stream, words, 8) || words[0] < 4) return 1;
    *header = BlobHeader{words[0] + 8, 0, ZELData::NegativeOf(words[0] + 8), words[1]};
  } else if (generation == 2) {
    if (!ReadExactly(stream, words, 12) || words[0] < 8) return 1;
    *header = BlobHeader{words[0] + 4, 0, LONG(words[1] - 4u), words[2]};
  } else {
    if (!ReadExactly(stream, words, 16)) return 1;
    std::memcpy(header, words, 16);
  }
  if (header->n < 12 || header->n - 12 > ZELData::kMaxBlobPayload) return 1;
  return S_OK;
}

HRESULT BlockDataBase::ReadBlobBody(void *blob) {
  const DWORD n = Pack::BlobWord(blob, 0);
  BlkIStream *s = m_backing.Get();
  if (!s || !s->Stream() || n < 12) return 1;
  return ReadExactly(s->Stream(), static_cast<BYTE *>(blob) + 16, n - 12) ? S_OK : 1;
}

namespace {
std::atomic<ULONGLONG> g_loadsFromBacking{0};
}  // namespace

ULONGLONG ZELData::BlockLoadsFromBacking() {
  return g_loadsFromBacking.load(std::memory_order_relaxed);
}

namespace {
thread_local ZELData::ReadOnce *t_readOnce = nullptr;
}  // namespace

ZELData::ReadOnce::ReadOnce() : m_outer(t_readOnce == nullptr) {
  if (m_outer) t_readOnce = this;
}

ZELData::ReadOnce::~ReadOnce() {
  if (!m_outer) return;
  t_readOnce = nullptr;
  for (IZELBlockDataCpp *block : m_loaded) {
    block->Discard();
    block->Release();
  }
}

void ZELData::ReadOnce::Loaded(IZELBlockDataCpp *block) {
  if (!t_readOnce) return;
  try {
    t_readOnce->m_loaded.push_back(block);
  } catch (const std::bad_alloc &) {
    return;  // kept then, as without the scope
  }
  block->AddRef();
}

namespace {

// A packed version-3 blob copied out of a mapping pinned under the stream's lock, with the
// copy (and the page faults of a cold file) after the lock is let go: S_OK with the blob in
// out, 1 for a damaged header, S_FALSE where there is no such mapping or the blob is not
// packed (it is then read under the lock).
HRESULT CopyPinnedPackedBlob(BlkIStream *s, LONG position, std::vector<BYTE> *out) {
  struct Pin {
    IUnknown *p = nullptr;
    ~Pin() {
      if (p) p->Release();
    }
  };
  Pin headPin;
  const BYTE *head = nullptr;
  {
    StreamLock guard(s->Mutex());
    if (!s->IsOpen() || s->BlockDataVersion() < 3) return S_FALSE;
    head = static_cast<const BYTE *>(s->PinnedAccess(ULONGLONG(position), 16, &headPin.p));
  }
  if (!head) return S_FALSE;
  BlobHeader h;
  std::memcpy(&h, head, sizeof h);
  if (h.n < 12 || h.n - 12 > ZELData::kMaxBlobPayload) return 1;
  if ((h.flags & 0xFF) == 0) return S_FALSE;
  const DWORD total = h.n + 4;
  Pin wholePin;
  const BYTE *whole = nullptr;
  {
    StreamLock guard(s->Mutex());
    if (s->IsOpen())
      whole = static_cast<const BYTE *>(s->PinnedAccess(ULONGLONG(position), total, &wholePin.p));
  }
  if (!whole) return S_FALSE;
  out->resize(total);
  std::memcpy(out->data(), whole, total);
  return S_OK;
}

}  // namespace

HRESULT BlockDataBase::LoadLocked(IZELBlockDataCpp **locked) {
  if (locked) *locked = nullptr;
  if (m_memory) return S_FALSE;
  g_loadsFromBacking.fetch_add(1, std::memory_order_relaxed);
  HRESULT hr = S_OK;
  IHeap *heap = nullptr;
  void *piece = nullptr;
  DWORD allocSize = 0;
  try {
    BlkIStream *s = m_backing.Get();
    if (!s) return E_FAIL;
    // A packed blob is read under the stream's lock (from a pinned mapping, only found under
    // it) and unpacked after it, under this block's own lock only, so that blocks of one file
    // load on several threads at once.
    std::vector<BYTE> buffer;
    const BYTE *unpackFrom = nullptr;
    // The stored packed blob checked and a piece allocated for what it unpacks to.
    auto preparePacked = [&](const BYTE *stored) {
      if (!ZELData::LengthsAgree(Pack::BlobWord(stored, 0), LONG(Pack::BlobWord(stored, 8))) ||
          Pack::BlobWord(stored, 0) < 16)
        return HRESULT(1);
      const DWORD raw = Pack::BlobWord(stored, 16);
      if (raw > ZELData::kMaxBlockSamples * SampleSize()) return HRESULT(1);
      allocSize = raw + 16;
      void *handle = nullptr;
      piece = AllocLoaded(allocSize, &heap, &handle);
      if (!piece) return E_OUTOFMEMORY;
      const BlobHeader fresh{raw + 12, 0, ZELData::NegativeOf(raw + 12), 0};
      std::memcpy(piece, &fresh, sizeof fresh);
      unpackFrom = stored;
      return S_OK;
    };
    hr = CopyPinnedPackedBlob(s, m_position, &buffer);
    if (hr == S_OK) {
      hr = preparePacked(buffer.data());
    } else if (hr == S_FALSE) {
      hr = S_OK;
      StreamLock guard(s->Mutex());
      BlobHeader h;
      hr = ReadBlobHeader(&h);
      if (hr == ZELData::kErrNoBlockData) return hr;
      if (hr == S_OK) {
        const DWORD total = h.n + 4;
        const bool packed = (h.flags & 0xFF) != 0;
        void *mapped =
            s->BlockDataVersion() >= 3 ? s->DirectAccess(ULONGLONG(m_position), total) : nullptr;
        if (packed) {
          // Copied out of the file, which may close once the lock is let go.
          buffer.resize(total);
          if (mapped) {
            std::memcpy(buffer.data(), mapped, total);
          } else {
            std::memcpy(buffer.data(), &h, sizeof h);
            hr = ReadBlobBody(buffer.data());
          }
          if (hr == S_OK) hr = preparePacked(buffer.data());
        } else if (mapped) {
          piece = mapped;
          allocSize = total;
        } else {
          allocSize = total;
          void *handle = nullptr;
          piece = AllocLoaded(allocSize, &heap, &handle);
          if (!piece) {
            hr = E_OUTOFMEMORY;
          } else {
            std::memcpy(piece, &h, sizeof h);
            hr = ReadBlobBody(piece);
          }
        }
      }
    }
    if (hr == S_OK && unpackFrom) hr = UnpackBlob(unpackFrom, piece);
  } catch (const std::exception &) {
    hr = E_FAIL;
  }
  if (hr == S_OK) {
    if (AttachMemory(heap, allocSize, piece, VARIANT_TRUE) == S_OK && Lock(0) == S_OK) {
      if (heap) heap->Unlock(piece);
      m_header.flags &= ~ZELData::kBlockOpen;
      if (heap && heap == ZELData::LoadHeap()) ZELData::ReadOnce::Loaded(this);
      if (locked) *locked = this;
      return S_OK;
    }
    hr = 1;
  }
  if (piece && heap) {
    heap->Unlock(piece);
    heap->Free(piece);
  }
  m_memory = nullptr;
  NotifyError(BlockDataErrors::CorruptedBlockText());
  return hr;
}

void BlockDataBase::NotifyError(const ZEL::String &text) {
  FillWithPattern(0);
  BlkIStream *s = m_backing.Get();
  BlockDataErrors::Report(s ? s->FileName() : ZEL::String(), text);
}

// ---- Writing blobs

HRESULT BlockDataBase::WriteBlob(ZELData::BlockSink *sink, BYTE *blob, bool scratch,
                                 BlkIStream *mappedFrom) {
  BlobHeader h;
  std::memcpy(&h, blob, sizeof h);
  h.negN = ZELData::NegativeOf(h.n);
  const bool packed = (h.flags & 0xFF) != 0 && h.n >= 16;
  m_writtenSize = packed ? ULONGLONG(Pack::BlobWord(blob, 16)) + 16 : ULONGLONG(h.n) + 4;
  if (sink->error) return sink->error;
  // A blob whose -n word is right (or may be made right) goes out in one write.
  LONG storedNegN;
  std::memcpy(&storedNegN, blob + offsetof(BlobHeader, negN), sizeof storedNegN);
  if (h.n > 12 && (scratch || storedNegN == h.negN)) {
    if (scratch) std::memcpy(blob + offsetof(BlobHeader, negN), &h.negN, sizeof h.negN);
    if (mappedFrom && !scratch && sink->stored) {
      const HRESULT hr = sink->stored->WriteStored(mappedFrom, ULONGLONG(m_position), blob, h.n + 4);
      if (FAILED(hr)) sink->error = hr;
      if (hr != S_FALSE) return sink->error;
    }
    ULONG written = 0;
    HRESULT hr = sink->stream->Write(blob, h.n + 4, &written);
    if (SUCCEEDED(hr) && written != h.n + 4) hr = E_FAIL;
    if (FAILED(hr)) sink->error = hr;
    return sink->error;
  }
  ULONG written = 0;
  HRESULT hr = sink->stream->Write(&h, sizeof h, &written);
  if (SUCCEEDED(hr) && written == sizeof h && h.n > 12) {
    ULONG body = 0;
    hr = sink->stream->Write(blob + 16, h.n - 12, &body);
    if (SUCCEEDED(hr) && body != h.n - 12) hr = E_FAIL;
  } else if (SUCCEEDED(hr) && written != sizeof h) {
    hr = E_FAIL;
  }
  if (FAILED(hr)) sink->error = hr;
  return sink->error;
}

HRESULT BlockDataBase::WriteBlockData(LONG mode, ZELData::BlockSink *sink, LONGLONG *position) {
  if (!sink || !sink->stream) return E_POINTER;
  std::lock_guard guard(m_lock);
  LONGLONG at = -1;
  if (!sink->error) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER now{};
    if (SUCCEEDED(sink->stream->Seek(zero, STREAM_SEEK_CUR, &now))) at = LONGLONG(now.QuadPart);
  }
  if (mode >= 0) {
    m_newFilePosition = at;
    if (!(m_header.flags & ZELData::kBlockOpen)) m_switchPending = 1;
  }
  if (position) *position = at;

  DWORD kind = 0;
  GetPackKind(&kind);
  DWORD maxPacked = 0;
  GetMaxPackedSize(&maxPacked);
  // The packing destination is kept by each writing thread: only its first word (the
  // capacity) is read before the packer fills it.
  thread_local std::vector<BYTE> packedBuffer;
  auto pack = [&](const void *source) -> BYTE * {
    if (packedBuffer.size() < size_t(maxPacked) + 4) packedBuffer.resize(size_t(maxPacked) + 4);
    Pack::SetBlobWord(packedBuffer.data(), 0, maxPacked);
    if (FAILED(PackBlob(source, packedBuffer.data(), 0)))
      ThrowWriteError(u"BlockStreamer::WriteBlockData : Pack failed", ZELData::kErrBlockStream);
    return packedBuffer.data();
  };

  BlkIStream *s = m_backing.Get();
  if (kind == 1 && m_memory && s && s->GetHeap()) return WriteBlob(sink, pack(m_memory), true);

  if (kind == 1 || !m_memory) {
    // The stored blob, copied from the backing stream.
    std::vector<BYTE> storedBuffer;
    BYTE *stored = nullptr;
    HRESULT hr = E_FAIL;
    if (s) {
      StreamLock lock(s->Mutex());
      BlobHeader h;
      // A blob of a mapped stream is read in place, its header too; anything else (and a
      // header the mapping cannot vouch for) goes through the stream.
      if (s->BlockDataVersion() >= 3 && OpenForReading(s) == S_OK)
        if (const void *head = s->DirectAccess(ULONGLONG(m_position), sizeof h)) {
          std::memcpy(&h, head, sizeof h);
          if (h.n >= 12 && h.n - 12 <= ZELData::kMaxBlobPayload)
            stored = static_cast<BYTE *>(s->DirectAccess(ULONGLONG(m_position), h.n + 4));
          if (stored) hr = S_OK;
        }
      if (!stored) {
        hr = ReadBlobHeader(&h);
        if (hr == S_OK && s->BlockDataVersion() >= 3)
          stored = static_cast<BYTE *>(s->DirectAccess(ULONGLONG(m_position), h.n + 4));
      }
      if (hr == S_OK) {
        // Blobs are mostly stored one after the other: the next block's header is asked
        // for while this one is written.
        if (stored) __builtin_prefetch(stored + h.n + 4);
        if (!stored) {
          storedBuffer.resize(size_t(h.n) + 4);
          std::memcpy(storedBuffer.data(), &h, sizeof h);
          hr = ReadBlobBody(storedBuffer.data());
          stored = storedBuffer.data();
        }
      }
    }
    if (kind == 0 && hr != S_OK && !stored)
      throw XZEL(ZEL::String(u"BlockStreamer::WriteBlockData : ReadBlobHeader failed"),
                 FAILED(hr) ? hr : E_FAIL);
    if (hr != S_OK) {
      // A stored blob that cannot be read fails the write, which says so; nothing is written
      // for it.
      m_writtenSize = 0;
      if (!sink->error) sink->error = ZELData::kErrStoredBlockUnreadable;
      return sink->error;
    }
    const bool packed = stored[12] != 0;
    BlkIStream *mappedFrom = storedBuffer.empty() ? s : nullptr;
    if (kind == 1) {
      if (stored[13] == Pack::kPackerVersion) return WriteBlob(sink, stored, false, mappedFrom);
      if (packed) {
        m_writtenSize = 0;
        if (!sink->error) sink->error = E_FAIL;
        return sink->error;
      }
      return WriteBlob(sink, pack(stored), true);
    }
    if (!packed) return WriteBlob(sink, stored, false, mappedFrom);
    std::vector<BYTE> unpacked(size_t(maxPacked) + 4, 0);
    Pack::SetBlobWord(unpacked.data(), 0, maxPacked);
    if (FAILED(UnpackBlob(stored, unpacked.data())))
      ThrowWriteError(u"BlockStreamer::WriteBlockData : Unpack failed", ZELData::kErrBlockStream);
    return WriteBlob(sink, unpacked.data(), true);
  }
  return WriteBlob(sink, static_cast<BYTE *>(m_memory));
}

// ---- Binding

STDMETHODIMP BlockDataBase::ReleaseSavedMemory(VARIANT_BOOL flag) {
  const LONG locks = GetLockCount();
  if (!m_heap) {
    if (locks) return E_FAIL;
    m_memory = nullptr;
  } else if (locks == 0 && flag) {
    VARIANT_BOOL discardable = VARIANT_FALSE;
    m_heap->IsDiscardable(&discardable);
    if (!discardable) {
      if (!m_switchPending) return S_FALSE;
      FreeMemory();
    }
  }
  return m_switchPending ? S_OK : S_FALSE;
}

HRESULT BlockDataBase::SwitchToNewFile(const HBlkIStream &stream, DWORD flags) {
  std::lock_guard guard(m_lock);
  const bool release = (flags & kFlagTakePosition) && !(flags & kFlagNoRelease);
  HRESULT hr = ReleaseSavedMemory(release ? VARIANT_TRUE : VARIANT_FALSE);
  if (hr == S_OK && m_switchPending) {
    m_switchPending = 0;
    if (flags & kFlagTakePosition) {
      m_backing = stream ? stream : ZELData::EmptyBlockStream();
      m_position = m_newFilePosition;
      if (!(flags & kFlagKeepProvisional)) m_header.flags &= ~ZELData::kBlockProvisional;
      m_saved = 1;
    }
  }
  return hr;
}

HRESULT BlockDataBase::SetBacking(const HBlkIStream &stream, const LONGLONG *position,
                                  DWORD flags) {
  std::lock_guard guard(m_lock);
  m_backing = stream ? stream : ZELData::EmptyBlockStream();
  if ((flags & kFlagTakePosition) && position) m_position = *position;
  if (flags & kFlagKeepProvisional) {
    m_header.flags |= ZELData::kBlockProvisional;
  } else {
    m_header.flags &= ~ZELData::kBlockProvisional;
    m_saved = 1;
  }
  return S_OK;
}

// ---- Crash recovery

bool BlockDataBase::ReadAllocationHeader(BYTE header[24]) {
  BlkIStream *s = m_backing.Get();
  if (!s || !header) return false;
  IPersistHeapCpp *persistent = nullptr;
  IHeap *heap = s->GetHeap();
  if (!heap ||
      FAILED(heap->QueryInterface(IID_IPersistHeapCpp, reinterpret_cast<void **>(&persistent))) ||
      !persistent)
    return false;
  persistent->Release();
  try {
    StreamLock lock(s->Mutex());
    if (FAILED(OpenForReading(s))) return false;
    return m_position >= 24 && SeekTo(s->Stream(), m_position - 24) &&
           ReadExactly(s->Stream(), header, 24);
  } catch (const std::exception &) {
    return false;
  }
}

LONG BlockDataBase::RecoverFromBacking() {
  std::lock_guard guard(m_lock);
  const ZEL::String *text = nullptr;
  ZEL::String message;
  BlkIStream *s = m_backing.Get();
  IHeap *plain = ZELData::PlainHeap();
  void *blob = nullptr;
  try {
    StreamLock lock(s->Mutex());
    DWORD n = 0;
    if (FAILED(OpenForReading(s)) || !SeekTo(s->Stream(), m_position) ||
        !ReadExactly(s->Stream(), &n, 4)) {
      text = &BlockDataErrors::StreamCorruptedText();
    } else {
      DWORD maxBlob = 0;
      GetMaxBlobSize(&maxBlob);
      const DWORD generation = s->BlockDataVersion();
      if (n > maxBlob || n < 12) {
        text = &BlockDataErrors::InvalidLengthText();
      } else if (generation <= 1) {
        return LONG((n - 4) / 2);
      } else if (generation == 2) {
        return LONG((n - 8) / 2);
      } else {
        try {
          blob = plain->Alloc(n + 4);
        } catch (const std::bad_alloc &) {
          blob = nullptr;
        }
        if (!blob) {
          text = &BlockDataErrors::CorruptedBlockText();
        } else {
          const BlobHeader start{n, 0, ZELData::NegativeOf(n), 0};
          std::memcpy(blob, &start, sizeof start);
          ULONG got = ReadUpTo(s->Stream(), static_cast<BYTE *>(blob) + 4, n);
          if (got == 0) {
            plain->Free(blob);
            blob = nullptr;
            text = &BlockDataErrors::CorruptedBlockText();
          } else {
            Pack::SetBlobWord(blob, 0, got);
            DWORD count = 0;
            VARIANT_BOOL repaired = VARIANT_FALSE;
            if (RecoverMemory(n + 4, blob, plain, &count, &repaired, &message) == S_OK) {
              if (repaired && SeekTo(s->Stream(), m_position)) {
                ULONG written = 0;
                s->Stream()->Write(blob, 16, &written);
              }
              blob = nullptr;
              Discard();
              if (IProgress *progress = ZELData::RecoveryProgress()) progress->Step();
              return LONG(count);
            }
            blob = nullptr;  // owned by the block now
            text = &message;
          }
        }
      }
    }
  } catch (const std::exception &) {
    text = &BlockDataErrors::StreamCorruptedText();
  }
  if (blob) plain->Free(blob);
  Discard();
  NotifyError(*text);
  return -1;
}
