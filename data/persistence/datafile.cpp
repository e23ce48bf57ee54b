#include "data/persistence/datafile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <streambuf>
#include <utility>
#include <vector>

#include "data/blocks/fastread.h"
#include "data/persistence/datafile_res.h"
#include "data/recording/trevomemdata.h"
#include "framework/uiservices/progressclass.h"
#include "platform/com/unknown_impl.h"
#include "storage/blockstream.h"
#include "storage/streambuffer.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

constexpr char kHeaderText[] = "Morvelanthics Trevo Data";
constexpr WORD kHeaderTextLength = 25;
constexpr DWORD kMaxFormatVersion = 21;
constexpr LONG kCompactVariant = LONG(0x80000000);
constexpr LONG kVariantFlag = 0x40000000;
constexpr HRESULT kErrMap = static_cast<HRESULT>(0xA0048200);
constexpr HRESULT kErrText = static_cast<HRESULT>(0xA0048210);
constexpr HRESULT kErrNotValid = static_cast<HRESULT>(0xA0048206);
constexpr HRESULT kErrBadOut = static_cast<HRESULT>(0xA0048212);

// Read into data that already numbers its comments, the numbered comments of a block read
// continue that numbering, in the order they are read.
void ContinueNumbering(AllChan *block, LONG *highest) {
  const CommentArray *list = block ? block->Comments() : nullptr;
  for (ULONG i = 0; list && i < list->GetCount(); ++i) {
    ITrevoComment *c = list->GetAt(i);
    DWORD flags = 0;
    c->GetFlags(&flags);
    if (flags & CommentFlags::kNumbered) c->SetNumber(++*highest);
  }
}

const ZEL::String &NotADataFileText() {
  static const ZEL::String text = ZEL::GetResString(nullptr, IDS_NOT_A_DATA_FILE, true);
  return text;
}

const ZEL::String &UnreadableVersionText() {
  static const ZEL::String text = ZEL::GetResString(nullptr, IDS_UNREADABLE_VERSION, true);
  return text;
}

[[noreturn]] void NotADataFile() { throw XZEL(NotADataFileText(), kErrText); }

DWORD RecordOf(ULONGLONG position) { return DWORD(position >> 32); }
DWORD TickOf(ULONGLONG position) { return DWORD(position); }

// The folder of a path, normalised, for the own-folder rule.
std::filesystem::path FolderOf(const ZEL::String &path) {
  return std::filesystem::path(path.ToUtf8()).lexically_normal().parent_path();
}

// A chained block-stream file may lie in the folder of the document's own block file, or in
// the system's own buffer and temporary folders; nothing else is opened.
HBlkIStream OpenChainedStream(const ZEL::String &name, BlkIStream *document) {
  std::filesystem::path path(name.ToUtf8());
  const ZEL::String documentFile = document ? document->FileName() : ZEL::String();
  if (path.is_relative()) {
    if (documentFile.IsEmpty()) throw XZEL(kErrMap);
    path = FolderOf(documentFile) / path;
  }
  path = path.lexically_normal();
  const ZEL::String full = ZEL::String::FromUtf8(path.string());
  const bool inDocumentFolder =
      !documentFile.IsEmpty() && FolderOf(documentFile) == path.parent_path();
  if (!inDocumentFolder && !ZEL::IsOwnTemporaryFile(full)) throw XZEL(kErrMap);
  // Read only: the stream is opened for reading when the first block reads from it.
  auto *stream = new RelBlkIStream(full, "Blocks_0", 0);
  return HBlkIStream(stream->MakeUnique());
}

// Reads the named stream of the storage whole; null when it cannot be opened or read.
std::streambuf *ReadWholeStream(IStorage *storage, const char16_t *name) {
  CComPtr<IStream> stream;
  if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p)))
    return nullptr;
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return nullptr;
  // The stated size only sizes the buffer: what is read is what the stream holds. The buffer
  // is left uninitialised; only the bytes read are kept. One byte more than stated lets the
  // read that meets the end find it without growing the buffer. The map's fields parse from
  // this one buffer, and the block records it holds are kept in it.
  constexpr ULONGLONG kMostReserved = 256ull << 20;
  size_t capacity = size_t(std::min<ULONGLONG>(stat.cbSize.QuadPart, kMostReserved)) + 1;
  auto bytes = std::make_shared_for_overwrite<char[]>(capacity);
  size_t size = 0;
  for (;;) {
    if (size == capacity) {
      const size_t grown = capacity * 2;
      auto bigger = std::make_shared_for_overwrite<char[]>(grown);
      std::memcpy(bigger.get(), bytes.get(), size);
      bytes = std::move(bigger);
      capacity = grown;
    }
    const ULONG want = ULONG(std::min<size_t>(capacity - size, 1u << 30));
    ULONG got = 0;
    const HRESULT hr = stream->Read(bytes.get() + size, want, &got);
    if (FAILED(hr) || got == 0) break;
    size += std::min(got, want);
  }
  return new SharedBytesBuf(std::move(bytes), size);
}

// The number of the channel's blocks a record block covers: every sampled channel writes its
// share of each block.
// The progress, when there is one, is stepped after each block; *cancelled is set once it
// asks to stop.
HRESULT WriteRecordBlocks(Record &record, BlockSink &sink, ULONGLONG *bytes, IProgress *progress,
                          bool *cancelled) {
  const DWORD blocks = record.BlockCount();
  HRESULT result = S_OK;
  const DWORD channels = record.ChannelCount(kSampledKind);
  // The channels that hold blocks, found once for all of the record's blocks.
  std::vector<RecordChannelBlockOwner *> owners, others;
  owners.reserve(channels);
  for (DWORD c = 0; c < channels; ++c)
    if (auto *owner = dynamic_cast<RecordChannelBlockOwner *>(record.GetChannel(kSampledKind, c)))
      (owner->StoresBlocks() ? owners : others).push_back(owner);
  // Each channel's blocks of a few record blocks are referenced together (so that their
  // objects are fetched together), then written in the same order, record block by record
  // block, as one part of every channel at a time.
  constexpr DWORD kRows = 8;
  std::vector<BlockBatch> batches(owners.size());
  std::vector<uint64_t> counts(owners.size());
  std::vector<DWORD> lows(owners.size());
  for (DWORD b = 0; b < blocks; b += kRows) {
    const DWORD rows = std::min(kRows, blocks - b);
    for (size_t o = 0; o < owners.size(); ++o) {
      counts[o] = owners[o]->Blocks().GetCount();
      lows[o] = DWORD(counts[o] * b / blocks);
      const DWORD high = DWORD(counts[o] * (b + rows) / blocks);
      batches[o].Fetch(owners[o]->Blocks(), lows[o], high - lows[o]);
    }
    for (DWORD r = b; r < b + rows; ++r) {
      for (size_t o = 0; o < owners.size(); ++o) {
        const DWORD first = DWORD(counts[o] * r / blocks) - lows[o];
        const DWORD last = std::min(DWORD(counts[o] * (r + 1) / blocks) - lows[o],
                                    batches[o].Count());
        for (DWORD k = first; k < last; ++k) {
          const HRESULT hr = RecordChannelBlockOwner::WriteBlock(batches[o][k], &sink, bytes);
          if (FAILED(hr)) result = hr;
        }
      }
      for (RecordChannelBlockOwner *owner : others) {
        const HRESULT hr = owner->WriteBlocksPart(&sink, r, blocks, bytes);
        if (FAILED(hr)) result = hr;
      }
      if (progress && progress->Step() != S_OK) *cancelled = true;
    }
  }
  return result;
}

bool CutStream(IStream *stream, ULONGLONG length) {
  ULARGE_INTEGER size;
  size.QuadPart = length;
  return SUCCEEDED(stream->SetSize(size));
}

ULONGLONG StreamPosition(IStream *stream) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &at))) return 0;
  return at.QuadPart;
}

// Collects the block and map writes of a save into large writes of the stream below: both
// are written front to back in small pieces, and each piece would cost a call into the file
// system. Stored blobs that follow each other in one backing stream's mapping are collected
// by their place and written from the mapping. Asking for the current place answers where
// the next byte goes; anything else first writes what was collected. A failure of a
// collected write is answered by the write or call that sent it on, and by Flush.
class CollectingStream final : public qv::UnknownImpl<IStream, ISequentialStream>,
                               public StoredBlobWriter {
 public:
  static constexpr size_t kCollect = size_t(1) << 20;

  explicit CollectingStream(IStream *below) : m_below(below) {
    m_below->AddRef();
    m_base = StreamPosition(below);
    m_bytes.reserve(kCollect);
  }
  ~CollectingStream() override {
    Flush();
    m_below->Release();
  }

  HRESULT Flush() {
    if (FAILED(m_failed)) return m_failed;
    if (!m_bytes.empty()) {
      ULONG written = 0;
      HRESULT hr = m_below->Write(m_bytes.data(), ULONG(m_bytes.size()), &written);
      if (SUCCEEDED(hr) && written != m_bytes.size()) hr = E_FAIL;
      m_base += written;
      m_bytes.clear();
      if (FAILED(hr)) m_failed = hr;
    }
    if (SUCCEEDED(m_failed) && m_runLength) {
      const HRESULT hr = WriteRun();
      if (FAILED(hr)) m_failed = hr;
    }
    m_run.Reset();
    m_runLength = 0;
    return m_failed;
  }

  HRESULT WriteStored(BlkIStream *stream, ULONGLONG position, const void *address,
                      ULONG length) override {
    if (FAILED(m_failed)) return m_failed;
    if (!stream || !address || length == 0 || length >= kCollect) return S_FALSE;
    const BYTE *at = static_cast<const BYTE *>(address);
    const bool follows = m_runLength && stream == m_run.Get() &&
                         position == m_runPosition + m_runLength &&
                         at == m_runAddress + m_runLength;
    if ((m_runLength && !follows) || m_bytes.size() + m_runLength + length > kCollect) {
      const HRESULT hr = Flush();
      if (FAILED(hr)) return hr;
    }
    if (!m_runLength) {
      stream->AddRef();
      m_run.Reset(stream);
      m_runPosition = position;
      m_runAddress = at;
    }
    m_runLength += length;
    return S_OK;
  }

  STDMETHODIMP Read(void *pv, ULONG cb, ULONG *read) override {
    const HRESULT hr = Flush();
    return FAILED(hr) ? hr : m_below->Read(pv, cb, read);
  }
  STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *written) override {
    if (written) *written = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (m_runLength || m_bytes.size() + cb > kCollect) {
      const HRESULT hr = Flush();
      if (FAILED(hr)) return hr;
    }
    if (FAILED(m_failed)) return m_failed;
    if (cb >= kCollect) {
      ULONG put = 0;
      HRESULT hr = m_below->Write(pv, cb, &put);
      m_base += put;
      if (written) *written = put;
      if (FAILED(hr)) m_failed = hr;
      return hr;
    }
    const BYTE *from = static_cast<const BYTE *>(pv);
    m_bytes.insert(m_bytes.end(), from, from + cb);
    if (written) *written = cb;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *now) override {
    if (origin == STREAM_SEEK_CUR && move.QuadPart == 0 && SUCCEEDED(m_failed)) {
      if (now) now->QuadPart = m_base + m_bytes.size() + m_runLength;
      return S_OK;
    }
    HRESULT hr = Flush();
    if (FAILED(hr)) return hr;
    ULARGE_INTEGER at{};
    hr = m_below->Seek(move, origin, &at);
    if (SUCCEEDED(hr)) m_base = at.QuadPart;
    if (now) *now = at;
    return hr;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    const HRESULT hr = Flush();
    return FAILED(hr) ? hr : m_below->SetSize(size);
  }
  STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD flags) override {
    const HRESULT hr = Flush();
    return FAILED(hr) ? hr : m_below->Commit(flags);
  }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *stat, DWORD flags) override {
    const HRESULT hr = Flush();
    return FAILED(hr) ? hr : m_below->Stat(stat, flags);
  }
  STDMETHODIMP Clone(IStream **) override { return E_NOTIMPL; }

 private:
  // The run's bytes to the stream below, from the backing stream's mapping as it is now, or
  // read through the backing stream when they no longer lie whole in it.
  HRESULT WriteRun() {
    BlkIStream *s = m_run.Get();
    qv::OwnerCheckedMutex::scoped_lock lock;
    if (!s->Mutex().owned_by_this_thread()) lock.acquire(s->Mutex());
    const void *from = s->DirectAccess(m_runPosition, m_runLength);
    std::vector<BYTE> copy;
    if (!from) {
      if ((!s->IsOpen() || !s->Stream()) && FAILED(s->Open(1))) return E_FAIL;
      IStream *in = s->Stream();
      LARGE_INTEGER to;
      to.QuadPart = LONGLONG(m_runPosition);
      ULONG got = 0;
      copy.resize(m_runLength);
      if (!in || FAILED(in->Seek(to, STREAM_SEEK_SET, nullptr)) ||
          FAILED(in->Read(copy.data(), m_runLength, &got)) || got != m_runLength)
        return E_FAIL;
      from = copy.data();
    }
    ULONG written = 0;
    HRESULT hr = m_below->Write(from, m_runLength, &written);
    if (SUCCEEDED(hr) && written != m_runLength) hr = E_FAIL;
    m_base += written;
    return hr;
  }

  IStream *m_below;
  ULONGLONG m_base = 0;  // the place in the stream below of the first collected byte
  std::vector<BYTE> m_bytes;
  // The run of stored bytes that follows m_bytes: its backing stream, its place there and
  // its address in that stream's mapping when it was taken.
  HBlkIStream m_run;
  ULONGLONG m_runPosition = 0;
  const BYTE *m_runAddress = nullptr;
  ULONG m_runLength = 0;
  HRESULT m_failed = S_OK;
};

}  // namespace

void WriteVersionInfo(ZEL::BinOStream &out, WORD flags) {
  out.PutShort(kHeaderTextLength);
  out.PutBytes(kHeaderText, kHeaderTextLength);
  out.PutShort(WORD(flags | 3));
}

void ReadVersionInfo(ZEL::BinIStream &in, WORD *word, DWORD *formatVersion) {
  if (!in.Buffer() || in.Buffer()->sgetc() == std::char_traits<char>::eof()) {
    in.SetState(ZEL::BinStream::kShort);
    NotADataFile();
  }
  if (in.FormatVersion() > kMaxFormatVersion) throw XZEL(ZEL_E_NEWERVERSION);
  if (formatVersion) *formatVersion = in.FormatVersion();
  if (in.GetShort() != kHeaderTextLength) NotADataFile();
  char text[kHeaderTextLength + 1] = {};
  if (!in.GetBytes(text, kHeaderTextLength) || std::strcmp(text, kHeaderText) != 0) NotADataFile();
  const WORD version = in.GetShort();
  if (!in.Good()) NotADataFile();
  if (word) *word = version;
  if (dynamic_cast<MapIStream *>(&in)) in.SetMapFlags(version & 0xFF00);
  const BYTE low = BYTE(version);
  if (low > 3) throw XZEL(ZEL_E_NEWERVERSION);
  if (low == 1) throw XZEL(UnreadableVersionText(), kErrText);
}

MapIStream &TrevoMemData::Read(MapIStream &in) {
  try {
    ReadVersionInfo(in, nullptr, nullptr);
  } catch (const XZEL &) {
    if (!in.Good()) return in;
    throw;
  }
  LockData();
  LockRecords();
  WORD mapVersion = 0;
  try {
    if (in.MapFlags() & kMapFlagChained) {
      const DWORD count = in.GetLong();
      if (count > 1) throw XZEL(ZEL_E_NEWERVERSION);
      ZEL::String name;
      in.ReadString(name);
      if (!in.Good()) throw XZEL(kErrMap);
      if (!name.IsEmpty()) {
        HBlkIStream chained = OpenChainedStream(name, in.DocumentStream());
        in.SetDocumentStream(chained.Get());
      }
    }
    mapVersion = in.GetShort();
    if (!in.Good()) throw XZEL(kErrMap);
    if (mapVersion == 0 || mapVersion == 4) throw XZEL(kErrNotValid);
    if (mapVersion > 7) throw XZEL(ZEL_E_NEWERVERSION);
    const WORD channels = in.GetShort();
    if (channels > kMaxChannels) throw XOutOfRange();
    m_channelCount = channels;
    const int flag = in.GetByte();
    if (!in.Good()) throw XZEL(kErrMap);
    mapFlag = flag != 0;

    const DWORD readFlags = m_highestComment > 0 ? 1 : 0;
    LONG numbered = m_highestComment;
    if (mapVersion >= 5) {
      for (DWORD k = 0; in.Good(); ++k) {
        DWORD index = kEndOfRecords;
        if (FAILED(in.ReadULong(&index))) index = kEndOfRecords;
        if (index == kEndOfRecords) break;
        if (index != k) throw XZEL(kErrMap);
        Record *record = nullptr;
        const HRESULT hr =
            Record::ReadFromStream(static_cast<ITrevoData2 *>(this), in, &record, readFlags);
        if (!record) throw XZEL(kErrMap);
        for (DWORD b = 0; readFlags && b < record->BlockCount(); ++b)
          ContinueNumbering(record->Block(b), &numbered);
        if (SUCCEEDED(hr)) m_records.emplace_back(record);
        record->Release();
      }
    } else {
      const DWORD n = in.GetLong();
      const DWORD check = in.GetLong();
      if (DWORD(n + check) != 0)
        throw XZEL(ZEL::String(u"TrevoMemData array size error"), kErrText);
      if (ULONGLONG(n) + m_blockIndex.size() > kMaxBlockIndex) throw XZEL(kErrNotValid);
      BlockReadContext context;
      AllChan::Pool pool(n);
      for (DWORD i = 0; i < n; ++i) {
        CComPtr<AllChan> block;
        block.Attach(new (pool) AllChan(in, context));
        if (!in.Good()) throw XZEL(kErrMap);
        if (readFlags) ContinueNumbering(block, &numbered);
        m_blockIndex.push_back(std::move(block));
      }
    }
    if (mapVersion > 1) channelNames.Read(in);
    if (mapVersion > 2) {
      totalStoredSize = in.GetInt64();
      blockByteLength = in.GetInt64();
    } else {
      totalStoredSize = blockByteLength = 0;
    }
    if (mapVersion >= 7) in.ReadString(dataText);
    if (!RebuildBlockIndex(mapVersion < 5) && mapVersion >= 5) in.SetState(ZEL::BinStream::kBad);
    // Comments made from here on are numbered after the ones the file holds.
    RecomputeHighestComment();
  } catch (...) {
    // What was read stays; the index is made consistent with it before the failure passes on.
    RebuildBlockIndex(false);
    UnlockData();
    throw;
  }
  UnlockData();
  return in;
}

bool TrevoMemData::ReadMap(IStorage *storage, HBlkIStream *blockStream) {
  if (!storage) return false;
  HBlkIStream blocks((new ZELBlkIStream(storage, "Blocks_0"))->MakeUnique());
  blocks->Open(1);
  MapIStream in(ReadWholeStream(storage, u"Map"), blocks.Get());
  in.SetMapFlags(kMapFlagDiskBuffer);
  bool ok = false;
  if (in.Good()) {
    const DWORD format = in.FormatVersion();
    if (format >= 3 && format <= 19 && blocks->BlockDataVersion() != 3)
      blocks->SetBlockDataVersion(3);
    Read(in);
    ok = in.Good();
    if (ok) {
      BlkIStream *current = in.DocumentStream();
      if (current) current->AddRef();
      m_blockStream.Reset(current);
      if (blockStream) {
        if (current) current->AddRef();
        blockStream->Reset(current);
      }
    }
  }
  return ok;
}

STDMETHODIMP TrevoMemData::Load(IStorage *storage) {
  try {
    return ReadMap(storage, nullptr) ? S_OK : E_FAIL;
  } catch (const XZEL &e) {
    return e.GetCode();
  }
}

HRESULT TrevoMemData::WriteMap(ZEL::BinOStream &out, BYTE diskBuffer, ULONGLONG from, ULONGLONG to,
                               Record *firstPartial, Record *lastPartial, const ZEL::String &text) {
  WORD word = WORD(diskBuffer ? kMapFlagDiskBuffer : 0);
  if (!text.IsEmpty()) word |= kMapFlagChained;
  if (out.Variant() & kVariantFlag) word |= kMapFlagVariant;
  WriteVersionInfo(out, word);
  if (!text.IsEmpty()) {
    out.PutLong(1);
    out.WriteString(text);
  }
  const bool compact = out.Variant() < 0;
  out.PutShort(compact ? kMapVersionCompact : kMapVersionFull);
  out.PutShort(WORD(m_channelCount));
  out.WriteByte(mapFlag ? 1 : 0);
  HRESULT result = S_OK;
  const DWORD n = RecordCount();
  if (n > 0) {
    const Record &last = *m_records.back();
    to = std::min(to, DataPosition(n - 1, DWORD(last.length)));
    DWORD k = 0;
    for (DWORD i = RecordOf(from); i <= RecordOf(to) && i < n; ++i, ++k) {
      const Record *record = m_records[i];
      if (i == RecordOf(to) && lastPartial)
        record = lastPartial;
      else if (i == RecordOf(from) && TickOf(from) != 0)
        record = firstPartial;
      if (!record) continue;
      out.PutLong(k);
      result = record->WriteFields(out, diskBuffer ? kWriteBackingReferences : 0);
    }
  }
  out.PutLong(kEndOfRecords);
  channelNames.Write(out);
  out.PutInt64(totalStoredSize);
  out.PutInt64(blockByteLength);
  if (!compact) out.WriteString(dataText);
  return result;
}

HRESULT TrevoMemData::Write(DWORD flags, IStream *blockStream, IStream *mapStream, ULONGLONG from,
                            ULONGLONG to, IProgress *progress) {
  if (!mapStream) return E_POINTER;
  const DWORD n = RecordCount();
  const DWORD lastIndex = n ? n - 1 : 0;
  const DWORD lastTicks = n ? DWORD(m_records.back()->length) : 0;
  const ULONGLONG end = DataPosition(lastIndex, lastTicks);
  if (to > end) to = end;
  if (n > 0) {
    if (RecordOf(from) >= n) return E_INVALIDARG;
    if (TickOf(from) >= DWORD(m_records[RecordOf(from)]->length) && RecordOf(from) + 1 < n)
      from = DataPosition(RecordOf(from) + 1, 0);
    if (TickOf(to) == 0 && RecordOf(to) > 0)
      to = DataPosition(RecordOf(to) - 1, DWORD(m_records[RecordOf(to) - 1]->length));
    if (from >= to || RecordOf(from) >= n || RecordOf(to) >= n) return E_INVALIDARG;
  }
  const bool whole = from == 0 && to >= end;

  // Partial copies of the first and last records of the range.
  CComPtr<Record> firstPartial, lastPartial;
  if (n > 0) {
    const DWORD fr = RecordOf(from), tr = RecordOf(to);
    const Record &lastRecord = *m_records[tr];
    const bool startsInside = TickOf(from) != 0;
    if ((TickOf(to) < DWORD(lastRecord.length)) || (fr == tr && startsInside)) {
      const LONG start = fr == tr ? LONG(TickOf(from)) : 0;
      lastPartial = new Record(lastRecord, 0xA0000000, start, LONG(TickOf(to)),
                               static_cast<ITrevoData2 *>(this), nullptr, nullptr);
    }
    if (startsInside && fr != tr)
      firstPartial = new Record(*m_records[fr], 0xA0000000, LONG(TickOf(from)), 0x7FFFFFFF,
                                static_cast<ITrevoData2 *>(this), nullptr, nullptr);
  }

  // One step per block of the range.
  CComPtr<IProgress> made;
  if (!progress && n > 0) {
    ULONGLONG first = 0, last = 0;
    PositionToBlockPosition(from, &first);
    PositionToBlockPosition(to, &last);
    const LONG steps = LONG(DWORD(last)) - LONG(DWORD(first)) + 1;
    made.Attach(MakeProgress(ZEL::GetResString(nullptr, IDS_SAVING_DATA, true), steps));
    progress = made;
  }
  bool cancelled = false;

  LONG variant = (flags & 1) ? kCompactVariant : 0;
  if (flags & 2) variant |= kVariantFlag;
  HRESULT result = S_OK;
  {
    CComPtr<CollectingStream> collectedMap;
    collectedMap.Attach(new CollectingStream(mapStream));
    StorageBinOutStream out(collectedMap, variant);
    ULONGLONG stored = 0, length = 0;
    if (blockStream) {
      ZEL::BlockDataWriter writer(blockStream);
      if (FAILED(writer.WriteHeader())) return E_FAIL;
      const LONGLONG startAt = writer.Position();
      CComPtr<CollectingStream> collected;
      collected.Attach(new CollectingStream(blockStream));
      BlockSink sink{collected, S_OK, (flags & 1) ? LONG(0x80000000) : 0, collected};
      for (DWORD i = RecordOf(from); n > 0 && i <= RecordOf(to); ++i) {
        Record *record = m_records[i];
        if (i == RecordOf(to) && lastPartial)
          record = lastPartial;
        else if (i == RecordOf(from) && firstPartial)
          record = firstPartial;
        const HRESULT hr = WriteRecordBlocks(*record, sink, &stored, progress, &cancelled);
        if (cancelled) return E_ABORT;
        if (sink.error == kErrStoredBlockUnreadable) return kErrStoredBlockUnreadable;
        if (FAILED(sink.error)) return E_FAIL;
        if (FAILED(hr)) return hr;
      }
      if (FAILED(collected->Flush())) return E_FAIL;
      const ULONGLONG endAt = StreamPosition(blockStream);
      length = endAt - ULONGLONG(startAt);
      if (!CutStream(blockStream, endAt)) return E_FAIL;
    }
    if (whole) {
      totalStoredSize = stored;
      blockByteLength = length;
    }
    result = WriteMap(out, 0, from, to, firstPartial, lastPartial, ZEL::String());
    out.Close();
    if (!out.Good() || FAILED(collectedMap->Flush())) return kErrBadOut;
  }
  if (!CutStream(mapStream, StreamPosition(mapStream))) return kErrBadOut;
  return result;
}

STDMETHODIMP TrevoMemData::Save(DWORD flags, IStorage *storage, ULONGLONG from, ULONGLONG to) {
  if (!storage) return E_POINTER;
  // Blocks not yet loaded read from this data's own block stream: writing over it would
  // destroy what they still read.
  if (m_blockStream && m_blockStream->Storage() == storage && RecordCount() > 0)
    return kErrSaveOverBlocks;
  const DWORD mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  CComPtr<IStream> map;
  if (FAILED(storage->OpenStream(u"Map", nullptr, mode, 0, &map.p)) &&
      FAILED(storage->CreateStream(u"Map", mode | STGM_CREATE, 0, 0, &map.p)))
    return STG_E_ACCESSDENIED;
  const DWORD n = RecordCount();
  const ULONGLONG end = n ? DataPosition(n - 1, DWORD(m_records.back()->length)) : 0;
  const bool whole = from == 0 && (to == end || to == kWholeDataEnd);
  CComPtr<IStream> blocks;
  if (!(whole && storage == m_diskBufferStorage)) {
    if (FAILED(storage->OpenStream(u"Blocks_0", nullptr, mode, 0, &blocks.p)) &&
        FAILED(storage->CreateStream(u"Blocks_0", mode | STGM_CREATE, 0, 0, &blocks.p)))
      return STG_E_ACCESSDENIED;
  }
  HRESULT hr;
  try {
    hr = Write(flags, blocks, map, from, to);
  } catch (const XZEL &e) {
    hr = e.GetCode();
  }
  map->Commit(0);
  if (blocks) blocks->Commit(0);
  return hr;
}

IProgress *MakeProgress(const ZEL::String &caption, LONG steps) {
  IProgressClass *maker = VEK::GetProgressClass();
  IProgress *progress = nullptr;
  if (!maker || FAILED(maker->CreateProgress(steps, caption.AsInterface(), nullptr, TRUE, &progress)))
    return nullptr;
  return progress;
}

}  // namespace ZELData
