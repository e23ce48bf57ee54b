// The disk buffer of a recording data object: attaching its compound file, the incremental log
// that the block streamer appends to "IncMap", the checkpoints into "FullMap" and the
// document's "DocInfo" and "FilesToDelete".
//
// The log is written into memory on the GUI thread; each flush hands a copy of the new bytes
// to the streamer. Before the log stream or the streamer is dropped, what was logged is handed
// over and the streamer drains, so nothing queued is lost.
#include <algorithm>

#include "data/blocks/blockstreamer.h"
#include "data/persistence/datafile.h"
#include "data/recording/blockposition.h"
#include "data/recording/trevomemdata.h"
#include "platform/com/com_error.h"
#include "platform/kernel/systime.h"
#include "storage/blockstream.h"
#include "storage/persist.h"
#include "storage/streambuffer.h"

namespace ZELData {

namespace {

// The first word of each log. A replay has it read before the first record, and refuses a chained
// log whose number is higher.
constexpr DWORD kLogVersion = 1;
constexpr DWORD kLightFlush = 0x40000000;
// Unlike a light flush, this one and kTruncateFlush go to the streamer even with no bytes to
// write, and both restart the flush timing in FlushLog.
constexpr DWORD kFullFlush = 0xC0000000;
constexpr DWORD kTruncateFlush = 0xE0000000;

// SetDiskBuffer flags.
constexpr DWORD kDeleteOnRelease = 0x80000000;
// SetDiskBuffer stops once m_blockStream is set: no storage is kept, so LogFullMap and
// WriteDocInfo have nothing to write to.
constexpr DWORD kBlockSourceOnly = 0x40000000;
constexpr DWORD kCommitPrevious = 0x20000000;
constexpr DWORD kReferenceRecords = 0x10000000;
constexpr DWORD kKeepStreamer = 0x08000000;
constexpr DWORD kBlocksOnly = 0x04000000;
constexpr DWORD kPackBlocks = 0x02000000;
constexpr DWORD kAppendBlocks = 0x01000000;

constexpr DWORD kStreamMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr ULONGLONG kWholeData = 0x7FFFFFFF7FFFFFFFull;

// Leaves the seek pointer at the end, which is where the streamer then goes on when blocks are
// appended.
ULONGLONG StreamEnd(IStream *stream) {
  ULARGE_INTEGER now{};
  LARGE_INTEGER zero{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &now))) return 0;
  return now.QuadPart;
}

ULONGLONG StreamTell(IStream *stream) {
  ULARGE_INTEGER now{};
  LARGE_INTEGER zero{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &now))) return 0;
  return now.QuadPart;
}

// The file name of a storage, empty when it has none.
ZEL::String StorageFileName(IStorage *storage) {
  STATSTG st{};
  if (!storage || FAILED(storage->Stat(&st, STATFLAG_DEFAULT)) || !st.pwcsName)
    return ZEL::String();
  ZEL::String name(reinterpret_cast<const char16_t *>(st.pwcsName));
  CoTaskMemFree(st.pwcsName);
  return name;
}

// The block streams of the list whose files are the system's own buffer files: only those
// are ever named for deletion.
std::vector<HBlkIStream> OwnBufferFiles(const std::vector<HBlkIStream> *streams) {
  std::vector<HBlkIStream> own;
  if (streams)
    for (const HBlkIStream &stream : *streams)
      if (stream && ZEL::IsOwnTemporaryFile(stream->FileName())) own.push_back(stream);
  return own;
}

// "FilesToDelete": the listed files, then the last one.
void WriteFilesToDelete(IStorage *storage, const std::vector<HBlkIStream> &files,
                        const ZEL::String &last) {
  StorageBinOutStream out(storage, "FilesToDelete", kStreamMode);
  for (const HBlkIStream &stream : files) out.WriteString(stream->FileName());
  out.WriteString(last);
  out.Close();
}

}  // namespace

void TrevoMemData::OpenLog() {
  auto *buffer = new std::stringbuf(std::ios_base::in | std::ios_base::out);
  auto *stream = new BinOutStreamImpl(buffer, true, false, 0);
  m_log = static_cast<IBinOutStream *>(stream);
  m_logOut = stream;
  m_logBuffer = buffer;
  m_logOut->PutLong(kLogVersion);
}

// The write position marks the end, not the size of the buffer, because FlushLog rewinds without
// clearing. After a flush of 100 bytes and 12 newly logged ones the view is still 100 long, but
// only the first 12 are pending. A failed seek counts as nothing pending.
std::vector<BYTE> TrevoMemData::PendingLogBytes() const {
  if (!m_logBuffer) return {};
  const auto end = m_logBuffer->pubseekoff(0, std::ios_base::cur, std::ios_base::out);
  const std::string_view all = m_logBuffer->view();
  const size_t n = end < 0 ? 0 : std::min(all.size(), size_t(end));
  return std::vector<BYTE>(all.begin(), all.begin() + std::ptrdiff_t(n));
}

void TrevoMemData::FlushLog(DWORD flags) {
  if (!m_log || !m_logBuffer) return;
  std::vector<BYTE> bytes = PendingLogBytes();
  // Rewound only after the copy is taken, so the next record overwrites the bytes handed over and
  // the buffer does not grow with the length of the recording.
  m_logBuffer->pubseekpos(0, std::ios_base::out);
  if (flags == kFullFlush || flags == kTruncateFlush) {
    m_lastFullFlush = GetTickCount();
    m_pendingFlush = 0;
  }
  if (bytes.empty() && flags == kLightFlush) return;
  if (m_streamer)
    m_streamer->Push(std::make_shared<Trevo::StreamJob>(nullptr, flags, std::move(bytes), 0));
}

// Answers S_OK only when the log is open. S_FALSE means no buffer or a partial one: a null
// storage, kBlockSourceOnly or kBlocksOnly. A failure can come after m_diskBufferStorage has been
// set.
STDMETHODIMP TrevoMemData::SetDiskBuffer(DWORD flags, IStorage *storage) {
  LockData();
  LockRecords();
  const HRESULT result = qv::ComBoundary([&]() -> HRESULT {
    m_diskBufferFlags = flags;
    // Hand over what was logged and let the streamer write it before anything is dropped.
    if (m_log) FlushLog(kFullFlush);
    if (m_streamer) {
      m_streamer->WaitUntilIdle();
      // Written blocks let go of the streamer, which lets go of them.
      if (!(flags & kKeepStreamer)) m_streamer->DropUnlockedBlocks();
    }
    // Cleared only after the flush above, because FlushLog does nothing once m_log is null.
    m_log = nullptr;
    m_logOut = nullptr;
    m_logBuffer = nullptr;
    if (!(flags & kKeepStreamer)) m_streamer.reset();

    if ((flags & kCommitPrevious) && m_diskBufferStorage) m_diskBufferStorage->Commit(STGC_DEFAULT);
    if (flags & kReferenceRecords)
      for (const CComPtr<Record> &record : m_records) record->AddRef();
    m_diskBufferStorage = nullptr;
    if ((flags & kDeleteOnRelease) && m_blockStream) m_blockStream->SetTemporary(true);
    m_blockStream = EmptyBlockStream();
    if (!storage) return S_FALSE;

    HBlkIStream blocks((new ZELBlkIStream(storage, "Blocks_0"))->MakeUnique());
    if (flags & kDeleteOnRelease) blocks->SetTemporary(true);
    m_blockStream = blocks;
    if (flags & kBlockSourceOnly) return S_FALSE;

    m_diskBufferStorage = storage;
    HRESULT hr = blocks->Open(ZEL::kBlkOpenWrite);
    if (IStream *own = blocks->Stream()) {
      // The clone has a seek pointer of its own, so what the streamer writes does not move the one
      // used by blocks.
      CComPtr<IStream> clone;
      if (FAILED(own->Clone(&clone.p)) || !clone) return E_FAIL;
      ULONGLONG position = 0;
      if (flags & kAppendBlocks)
        position = StreamEnd(clone);
      else
        position = StreamTell(clone);
      // Position 0 means nothing stands before the blocks, so the header goes first and the sink,
      // given the same clone, writes behind it. At any other position no second header is written.
      if (position == 0) {
        ZEL::BlockDataWriter writer(clone);
        if (FAILED(writer.WriteHeader())) return E_FAIL;
        // The open stream now holds blocks of the current format.
        blocks->SetBlockDataVersion(ZEL::kBlockDataHeader >> 16 & 0xFF);
      }
      auto sink = std::make_unique<Trevo::StreamerSink>(
          clone, (flags & kPackBlocks) ? LONG(0x80000000) : 0);
      if (!m_streamer) m_streamer = std::make_shared<Trevo::BlockStreamer>();
      m_streamer->SetTarget((flags & kBlocksOnly) ? Trevo::kStreamDiskBufferMode : 0, storage,
                            std::move(sink));
    } else if (FAILED(hr)) {
      return hr;
    }
    if (flags & kBlocksOnly) return S_FALSE;

    CComPtr<IStream> fullMap;
    if (FAILED(storage->CreateStream(u"FullMap", kStreamMode, 0, 0, &fullMap.p))) return E_FAIL;
    m_fullMapPath = StorageFileName(storage);
    m_fullMapPath += ZEL::String(u"FullMap");
    OpenLog();
    return m_logOut->Good() ? S_OK : E_FAIL;
  });
  UnlockData();
  return result;
}

STDMETHODIMP TrevoMemData::GetDiskBuffer(IStorage **out) {
  if (!out) return S_OK;
  *out = m_diskBufferStorage;
  if (*out) (*out)->AddRef();
  return S_OK;
}

// Starts a fresh log, writes the map and sends the truncating flush, which holds just the 4 bytes
// of the log version. Records still pending in the old log are dropped with it; the map is asked
// for the whole data, from 0 to kWholeData.
void TrevoMemData::LogFullMap() {
  if (!m_log || !m_diskBufferStorage) return;
  OpenLog();
  {
    CComPtr<IStream> stream;
    if (SUCCEEDED(m_diskBufferStorage->CreateStream(u"FullMap", kStreamMode, 0, 0, &stream.p))) {
      StorageBinOutStream out(stream, 0);
      WriteMap(out, 1, 0, kWholeData, nullptr, nullptr, ZEL::String());
      out.Close();
      stream->Commit(STGC_DEFAULT);
    }
  }
  FlushLog(kTruncateFlush);
  if (m_streamer) m_streamer->WaitUntilIdle();
  OnFullMapLogged(m_fullMapPath);
}

HRESULT TrevoMemData::WriteDocInfo(const ZEL::String &text, const std::vector<HBlkIStream> *older) {
  IStorage *storage = m_diskBufferStorage;
  if (!storage) return E_FAIL;
  {
    StorageBinOutStream out(storage, "DocInfo", kStreamMode);
    out.WriteString(text);
    WriteVersionInfo(out, 0);
    out.Close();
  }
  const std::vector<HBlkIStream> own = OwnBufferFiles(older);
  if (!own.empty())
    WriteFilesToDelete(storage, own, m_blockStream ? m_blockStream->FileName() : ZEL::String());
  return storage->Commit(STGC_DEFAULT);
}

HRESULT TrevoMemData::ChainDiskBuffer(IStorage *storage, const ZEL::String &name, ULONGLONG *end,
                                      const std::vector<HBlkIStream> *older) {
  if (!storage || name.IsEmpty()) return E_INVALIDARG;
  if (!m_logOut || !m_diskBufferStorage) return E_FAIL;
  ULONGLONG complete = 0;
  // Taken before the switch: it is the end given to the caller and later the source of the tick
  // handed to WriteIncremental for the new file.
  GetCompleteDataEnd(0, &complete);
  if (end) *end = complete;
  const std::vector<HBlkIStream> own = OwnBufferFiles(older);
  if (!own.empty()) {
    if (IStorage *first = own.front()->Storage()) {
      WriteFilesToDelete(first, own, name);
      if (own.front().Get() != m_blockStream.Get()) first->Commit(STGC_DEFAULT);
    }
  }
  if (m_streamer) m_streamer->WaitUntilIdle();
  LogRecordState(false);
  // Code 11 has to be the last record of the old log: the replay goes over to the named file here
  // and never comes back to this one.
  m_logOut->PutLong(11);
  m_logOut->WriteString(name);
  FlushLog(kFullFlush);
  if (m_streamer) m_streamer->WaitUntilIdle();

  const HRESULT attached = SetDiskBuffer(kKeepStreamer, storage);
  if (FAILED(attached)) return attached;
  m_chainedName = name;
  const DWORD records = RecordCount();
  // The replay applies code 12 to its last record, so only a sampling record that is listed last
  // can be carried on this way.
  if (m_logOut && m_sampling.record && m_sampling.listed && records > 0 &&
      m_records.back() == m_sampling.record) {
    // Code 8 marks a record as open, so a log that breaks off later still has its length
    // recovered. Code 12 gives the record's index and its negation, whose sum the replay requires
    // to be 0: with 3 records, 2 and 0xFFFFFFFE.
    m_logOut->PutLong(8);
    m_logOut->PutLong(12);
    m_logOut->PutLong(records - 1);
    m_logOut->PutLong(DWORD(-LONG(records - 1)));
    const LONG tick = RecordOf(complete) == records - 1 ? LONG(TickOf(complete)) : 0;
    m_sampling.record->WriteIncremental(*m_logOut, tick);
  }
  if (m_logOut) FlushLog(kFullFlush);
  return S_OK;
}

HRESULT TrevoMemData::SwitchToNewFile(const HBlkIStream &file, ULONGLONG position, DWORD flags) {
  if (!file) return E_INVALIDARG;
  const DWORD records = RecordCount();
  if (records == 0) return S_FALSE;
  // A position past the last record is held to that record. With 5 records and a position in
  // record 2 at tick 500, records 0 and 1 get the end tick, record 2 gets 500, and 3 and 4 are
  // left alone.
  const DWORD last = std::min(RecordOf(position), records - 1);
  HRESULT result = S_OK;
  for (DWORD r = 0; r <= last; ++r) {
    const LONG tick = r < last ? kEndTick32 : LONG(std::min<DWORD>(TickOf(position), 0x7FFFFFFF));
    const HRESULT hr = m_records[r]->SwitchToNewFile(file, tick, flags);
    // Keeps the first failure but goes on, so one failing record does not stop the others from
    // being switched.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

HRESULT TrevoMemData::LogRecordState(bool commit) {
  if (!m_sampling.newRecord) return S_FALSE;
  m_sampling.countdown = 2;
  m_sampling.lastStateUpdate = GetTickCount();
  Record *record = m_sampling.record;
  if (!record) return S_FALSE;
  if (m_logOut) m_logOut->PutLong(13);
  const HRESULT hr = record->WriteOnlineUpdates(m_blockStream, m_logOut);
  if (hr == S_OK) {
    if (m_streamer) m_streamer->DropUnlockedBlocks();
    FlushLog(commit ? kFullFlush : kLightFlush);
  }
  return hr;
}

void TrevoMemData::AssignChannelNames(const ZEL::ChannelNamesArray &names) {
  channelNames = names;
  // A shorter list is grown to the channel count: 2 names for 4 channels become 4 entries. A
  // longer one stays as it is.
  if (channelNames.GetCount() < DWORD(m_channelCount)) {
    channelNames.MakeUnique();
    channelNames.SetSize(DWORD(m_channelCount));
  }
  if (!m_logOut) return;
  m_logOut->PutLong(10);
  channelNames.Write(*m_logOut);
  FlushLog(kFullFlush);
}

// An index past the end grows the list up to it: with 4 names, index 6 gives 7 entries. previous
// is filled only when the index already existed. The replay comes through here too; with no log
// open, nothing is logged again.
void TrevoMemData::AssignChannelName(DWORD index, const ZEL::String &name, ZEL::String *previous) {
  if (previous && index < channelNames.GetCount()) *previous = channelNames[index];
  if (index >= channelNames.GetCount())
    channelNames.SetSize(index + 1);
  else
    channelNames.MakeUnique();
  channelNames.SetAt(index, name);
  if (!m_logOut) return;
  m_logOut->PutLong(7);
  m_logOut->PutLong(index);
  m_logOut->WriteString(name);
  FlushLog(kFullFlush);
}

}  // namespace ZELData
