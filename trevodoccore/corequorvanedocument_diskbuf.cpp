// The core document's disk buffer: its buffer file and stream in the master, the purge of
// old backups, and the rebuild of the recording data from disk-buffer streams.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "data/blocks/blockdata.h"
#include "data/persistence/datafile.h"
#include "data/recording/trevomemdata.h"
#include "framework/application.h"
#include "framework/classobject.h"
#include "platform/win/msgbox.h"
#include "storage/blockstream.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/diskbuffers.h"
#include "trevodoccore/docmanbase.h"
#include "trevodoccore/trevodoccore_res.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

namespace TrevoDocCore {

namespace {

// PurgeBackups starts at this many files and, once started, goes on until fewer remain.
constexpr size_t kBackupFileLimit = 25;
constexpr DWORD kMaxFullMapVersion = 21;

// Gives "b.zelbak" for "/a/b.zelbak", the unchanged text for a path without a slash, and an empty
// name for a path that ends in one.
ZEL::String FileNameOf(const ZEL::String &path) {
  const std::u16string text = path.ToStdWString();
  const size_t slash = text.find_last_of(u'/');
  return slash == std::u16string::npos ? path : ZEL::String(text.substr(slash + 1).c_str());
}

// Compares the last seven characters with ASCII letters folded to lower case, so "Show.WMLREC"
// matches. The length test comes first because size() - 7 would wrap around for a shorter path.
bool IsRecoveryFile(const ZEL::String &path) {
  std::u16string text = path.ToStdWString();
  if (text.size() < 7) return false;
  text = text.substr(text.size() - 7);
  for (char16_t &c : text)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return text == u".wmlrec";
}

}  // namespace

// Null when the document's manager is of another kind. The callers take that as "no disk
// buffering" and skip their work on the master.
Trevo::DocManBase *CoreQuorvaneDocument::DiskBufferManager() {
  return dynamic_cast<Trevo::DocManBase *>(DocManager());
}

uint32_t CoreQuorvaneDocument::MasterStreamFraction() { return Trevo::SteadySecondFraction(); }

ZEL::String CoreQuorvaneDocument::GetDocInfoText() {
  if (m_openWord & kOpenWordSkipData) return ZEL::String();
  return DocPath();
}

// Lists the buffer file's path in the master under a new stream name. Without a master it returns
// 1, which is a success code, so callers that test FAILED carry on.
HRESULT CoreQuorvaneDocument::CreateWriteCommitDiskBufPathStream() {
  Trevo::DocManBase *manager = DiskBufferManager();
  IStorage *master = manager ? manager->MasterDiskBuffer() : nullptr;
  if (!master) return 1;
  const ZEL::String name =
      Trevo::MasterStreamName(FileNameOf(m_diskBufferPath), MasterStreamFraction());
  {
    CComPtr<IStream> existing;
    const HRESULT hr =
        master->OpenStream(name.c_str(), nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &existing.p);
    // Only "not found" proves that the name is free. A successful open means the name is taken,
    // and another error leaves it unknown, so both throw rather than overwrite a stream.
    if (hr != STG_E_FILENOTFOUND)
      throw XZEL(ZEL::String(u"CoreQuorvaneDocument::CreateWriteCommitDiskBufPathStream() : "
                             u"Error creating unique stream name"),
                 E_FAIL);
  }
  // The name is remembered before the write, so a stream left by a failed write can still be
  // destroyed through this member later.
  m_diskBufferElement = name;
  const HRESULT written = Trevo::WriteCountedStrings(master, name.c_str(), {m_diskBufferPath});
  if (FAILED(written)) return written;
  return master->Commit(STGC_DEFAULT);
}

// Makes the buffer file, attaches it to the data, writes the full map and the document info, and
// only then moves the document's path and master stream over to it. An error before that last step
// leaves the path and the master stream as they were.
void CoreQuorvaneDocument::StartNewDiskBuffer() {
  Trevo::DocManBase *manager = DiskBufferManager();
  if (!manager || !manager->MasterDiskBuffer()) return;
  const ZEL::String kept = m_diskBufferElement;
  ZEL::Path path;
  Trevo::MakeBackupFileName(path);
  CComPtr<IStorage> storage;
  const HRESULT hr = Trevo::CreateDocDiskBufferFile(path, &storage.p);
  if (FAILED(hr) || !storage)
    throw XZEL(ZEL::String(u"Document Disk Buffer creation failed"), FAILED(hr) ? hr : E_FAIL);
  // A buffer that cannot be written whole (a full disk) is let go again: the document keeps
  // its earlier path and master stream.
  const auto refuse = [&](HRESULT code, ZELData::TrevoMemData *attached) {
    // The order matters: the data lets go of the storage, then the last local reference is
    // released, and only then is the file removed.
    if (attached) attached->SetDiskBuffer(0, nullptr);
    storage.Release();
    ::unlink(path.Text().ToUtf8().c_str());
    throw XZEL(ZEL::String(u"Document Disk Buffer creation failed"), code);
  };
  ZELData::TrevoMemData *data = GetMemData();
  bool recovered = false;
  if (data) {
    const HRESULT set = data->SetDiskBuffer(0, storage);
    if (FAILED(set)) refuse(set, nullptr);
    // The new buffer starts from the whole map of what the data holds already.
    recovered = m_recoveryFlag != 0;
    // Data without records needs no full map, except after a recovery, when the map is written in
    // either case.
    if (recovered || data->RecordCount() != 0) {
      // The full map's notice comes back to this document; the re-pointing is done below.
      m_startingDiskBuffer = true;
      try {
        data->LogFullMap();
      } catch (...) {
        // The flag must also be reset when LogFullMap throws. Left set, it would make
        // UpdateDiskBufferPath return early for the rest of the document's life.
        m_startingDiskBuffer = false;
        throw;
      }
      m_startingDiskBuffer = false;
    }
    const HRESULT info = data->WriteDocInfo(GetDocInfoText(), nullptr);
    if (FAILED(info)) refuse(info, data);
    m_recoveryFlag = 0;
  }
  // The live mark moves from the old path to the new one. PurgeBackups spares marked files, so the
  // new file is protected and the old one loses this protection.
  manager->NoteLiveDiskBuffer(m_diskBufferPath, false);
  m_diskBufferPath = path.Text();
  manager->NoteLiveDiskBuffer(m_diskBufferPath, true);
  if (recovered && !kept.IsEmpty()) manager->MasterDiskBuffer()->DestroyElement(kept.c_str());
  const HRESULT listed = CreateWriteCommitDiskBufPathStream();
  if (FAILED(listed)) throw XZEL(ZEL::String(u"Document Disk Buffer creation failed"), listed);
}

// Moves the recording on to a further buffer file while the earlier ones stay readable through the
// chain of block streams. Unlike StartNewDiskBuffer, it writes no full map and leaves
// m_diskBufferPath alone; UpdateDiskBufferPath does the re-pointing.
void CoreQuorvaneDocument::ContinueDiskBuffer() {
  Trevo::DocManBase *manager = DiskBufferManager();
  if (!manager || !manager->MasterDiskBuffer()) return;
  ZELData::TrevoMemData *data = GetMemData();
  if (!data) return;
  ZEL::Path path;
  Trevo::MakeBackupFileName(path);
  CComPtr<IStorage> storage;
  const HRESULT hr = Trevo::CreateDocDiskBufferFile(path, &storage.p);
  if (FAILED(hr) || !storage)
    throw XZEL(ZEL::String(u"Document Disk Buffer creation failed"), FAILED(hr) ? hr : E_FAIL);
  // The work is done on copies of the chain and the end position. The members change only after
  // ChainDiskBuffer has succeeded, so a failure leaves them matching the earlier state.
  std::vector<HBlkIStream> chain = m_chain;
  if (BlkIStream *current = data->CurrentBlockStream()) {
    // The holder gives up a reference when it goes, so it needs one of its own beside the one the
    // data relies on.
    current->AddRef();
    chain.push_back(HBlkIStream(current));
  }
  // The new file is live from now on: no purge takes it, also when the data holds it after
  // a failure part way.
  manager->NoteLiveDiskBuffer(path.Text(), true);
  ULONGLONG end = m_endAtLastSave;
  const HRESULT chained = data->ChainDiskBuffer(storage, path.Text(), &end, &chain);
  if (FAILED(chained)) throw XZEL(ZEL::String(u"Document Disk Buffer creation failed"), chained);
  m_chain = std::move(chain);
  m_endAtLastSave = end;
  // The data writes on into the new file; one that cannot take even its first commit (a full
  // disk) is an error now, not a silent loss later.
  const HRESULT committed = storage->Commit(STGC_DEFAULT);
  if (FAILED(committed))
    throw XZEL(ZEL::String(u"Document Disk Buffer creation failed"), committed);
}

// Follows the data to the file it now writes. It does nothing while StartNewDiskBuffer is at work,
// which moves the path itself, or while the chain is empty.
void CoreQuorvaneDocument::UpdateDiskBufferPath() {
  Trevo::DocManBase *manager = DiskBufferManager();
  if (m_startingDiskBuffer || !manager || !manager->MasterDiskBuffer() || m_chain.empty()) return;
  ZELData::TrevoMemData *data = GetMemData();
  if (!data) return;
  BlkIStream *current = data->CurrentBlockStream();
  if (current && !current->FileName().IsEmpty()) {
    // The old master stream has to go before CreateWriteCommitDiskBufPathStream overwrites its
    // name in the member; afterwards nothing here would know which element to destroy.
    if (!m_diskBufferPath.IsEmpty() && !m_diskBufferElement.IsEmpty())
      manager->MasterDiskBuffer()->DestroyElement(m_diskBufferElement.c_str());
    manager->NoteLiveDiskBuffer(m_diskBufferPath, false);
    m_diskBufferPath = current->FileName();
    manager->NoteLiveDiskBuffer(m_diskBufferPath, true);
    CreateWriteCommitDiskBufPathStream();
  }
  data->WriteDocInfo(GetDocInfoText(), &m_chain);
}

// A save during sampling keeps the current buffer: the master is pointed at the file the data is
// writing, or at an empty path if there is none. Any other save drops the old buffer's path and
// master stream and requests a new buffer.
void CoreQuorvaneDocument::AfterSaveDiskBuffer() {
  Trevo::DocManBase *manager = DiskBufferManager();
  IStorage *master = manager ? manager->MasterDiskBuffer() : nullptr;
  ZELData::TrevoMemData *data = GetMemData();
  if (m_savingWhileSampling) {
    if (data) data->WriteDocInfo(DocPath(), nullptr);
    if (master) {
      if (!m_diskBufferPath.IsEmpty() && !m_diskBufferElement.IsEmpty())
        master->DestroyElement(m_diskBufferElement.c_str());
      BlkIStream *current = data ? data->CurrentBlockStream() : nullptr;
      manager->NoteLiveDiskBuffer(m_diskBufferPath, false);
      m_diskBufferPath = current ? current->FileName() : ZEL::String();
      manager->NoteLiveDiskBuffer(m_diskBufferPath, true);
      CreateWriteCommitDiskBufPathStream();
    }
  } else {
    if (master && !m_diskBufferPath.IsEmpty()) {
      if (!m_diskBufferElement.IsEmpty()) master->DestroyElement(m_diskBufferElement.c_str());
      // Without its live mark the old buffer can be purged, since the saved document no longer
      // depends on it.
      manager->NoteLiveDiskBuffer(m_diskBufferPath, false);
      m_diskBufferPath = ZEL::String();
      m_diskBufferElement = ZEL::String();
    }
    if (master) master->Commit(STGC_DEFAULT);
    RequestNewDiskBuffer(true);
  }
  // The purge runs before the chain is cleared because it spares files found in m_chain. Those
  // files can be taken by a later purge at the earliest.
  PurgeBackups();
  m_chain.clear();
}

// Deletes unused buffer files, oldest first, when there are 25 or more or when together they reach
// three tenths of the free space. Files in use are passed over but still counted, so the limits
// may remain exceeded at the end of the list.
void CoreQuorvaneDocument::PurgeBackups() {
  try {
    const ZEL::String folder = Trevo::GetDiskBufferFolder();
    if (folder.IsEmpty()) return;
    std::vector<Trevo::FolderFile> files = Trevo::ListFolderFiles(folder, Trevo::kDocBufferPrefix);
    ULONGLONG total = 0;
    for (const Trevo::FolderFile &file : files) total += file.size;
    // Dividing before multiplying keeps the product from overflowing. With 10,000,000,000 bytes
    // free the limit is 3,000,000,000. On a full disk it is 0, so the early stop below cannot
    // happen.
    const ULONGLONG limit = Trevo::FreeSpaceOf(folder) / 10 * 3;
    size_t count = files.size();
    if (count < kBackupFileLimit && total < limit) return;
    Trevo::DocManBase *manager = DiskBufferManager();
    ZELData::TrevoMemData *data = GetMemData();
    // The cheap comparisons come first; the test that has to open the file is left to the end.
    auto inUse = [&](const ZEL::String &path) {
      if (m_blockInput && m_blockInput->IsSameFile(path)) return true;
      if (data && data->CurrentBlockStream() && data->CurrentBlockStream()->IsSameFile(path))
        return true;
      for (const HBlkIStream &stream : m_chain)
        if (stream && stream->IsSameFile(path)) return true;
      if (path == m_diskBufferPath) return true;
      // Every open document's buffer, and a file another process holds.
      if (manager && manager->IsLiveDiskBuffer(path)) return true;
      return !Trevo::CanOpenExclusively(path);
    };
    for (const Trevo::FolderFile &file : files) {
      if (inUse(file.path) || !Trevo::IsOwnDiskBufferFile(folder, file.path)) continue;
      if (::unlink(file.path.ToUtf8().c_str()) != 0) continue;
      // The min keeps the unsigned total from wrapping below zero.
      total -= std::min(total, file.size);
      --count;
      // Both limits must be met to stop. With 30 small files, six deletions bring the count to 24
      // and end the loop.
      if (count < kBackupFileLimit && total < limit) break;
    }
  } catch (const std::exception &) {
    // A failed purge costs only disk space, so it is logged and does not fail the save that called
    // it.
    Trevo::DiskBufferLog(u"Exception during disk buffer file purge.");
  }
}

// ---------------------------------------------------------------------------------------
// Recovery

void CoreQuorvaneDocument::RecoverMap(IStorage *source, bool skipBlocks, bool *fullMapRead,
                                      bool *namesChanged) {
  using Trevo::DiskBufferLog;
  // Cleared at once so that a caller who catches an exception does not read a stale value.
  if (fullMapRead) *fullMapRead = false;
  if (namesChanged) *namesChanged = false;
  // The order is fixed: document info, both maps opened and their versions checked, block streams
  // attached, full map read, and last the incremental log applied on top. The maps refer to sample
  // blocks, so their block stream must be set before they are read.
  try {
    DiskBufferLog(u"Entered RecoverMap().");
    ZELData::TrevoMemData *data = GetMemData();
    if (!data) throw XZEL(kErrMapUnreadable);
    // Taken before anything is read, because it decides below whether the document's own map still
    // has to be loaded.
    const bool hasData = data->RecordCount() != 0;
    // A nonzero flag makes StartNewDiskBuffer write a full map and destroy the former master
    // stream. That method resets it once the new buffer holds the data.
    m_recoveryFlag = SHORT(-1);

    {
      StorageBinInStream info(source, u"DocInfo", 0);
      if (info.Buffer() && info.Good()) {
        try {
          ZEL::String text;
          info.ReadString(text);
          // Formats before 8 have one more long here. It must be consumed, or the version info
          // would be read from the wrong position.
          if (info.FormatVersion() < 8) info.GetLong();
          WORD word = 0;
          DWORD version = 0;
          ZELData::ReadVersionInfo(info, &word, &version);
        } catch (const XZEL &e) {
          ZEL::String line(u"TrevoMemData::ReadVersionInfo() exception: ");
          line += e.GetDescription();
          DiskBufferLog(line);
        }
      }
    }

    StorageMapIStream fullMap(source, "FullMap", nullptr);
    StorageMapIStream incMap(source, "IncMap", nullptr);
    // A disk buffer that is not the document's own file is held open exclusively: its blocks
    // are read through a stream on that open storage, which the document keeps.
    if (source && source != CurrentStorage()) {
      HBlkIStream buffered((new ZELBlkIStream(source, "Blocks_0"))->MakeUnique());
      if (buffered) {
        fullMap.SetDocumentStream(buffered.Get());
        incMap.SetDocumentStream(buffered.Get());
        // Moving the holder does not move the stream object, so the pointers just given to both
        // maps stay valid while the chain keeps it alive.
        m_chain.push_back(std::move(buffered));
      }
    }
    bool fullOpen = fullMap.Good();
    bool incOpen = incMap.Good();
    const bool docHasMap = CurrentStorage() && HasStream(u"Map");

    if (fullOpen && fullMap.FormatVersion() > kMaxFullMapVersion)
      throw XZEL(kErrUnsupportedVersion);
    // From format 8 on, the log begins with a long: 0 and 1 are accepted, 2 is refused. A log too
    // short to hold it is treated as absent, not as an error.
    if (incOpen && incMap.FormatVersion() >= 8) {
      const DWORD value = incMap.GetLong();
      if (!incMap.Good())
        incOpen = false;
      else if (value > 1)
        throw XZEL(kErrUnsupportedVersion);
    }

    // Points both maps at the document's own blocks, replacing a stream set above. A document
    // without storage returns early, so the maps keep the buffer's stream.
    auto attachBlocks = [&] {
      IStorage *own = CurrentStorage();
      if (!own) return;
      if (IsRecoveryFile(DocPath())) {
        auto *relative = new RelBlkIStream(DocPath(), "Blocks_0", 0);
        relative->SetStorage(source);
        HBlkIStream blocks(relative->MakeUnique());
        fullMap.SetDocumentStream(blocks.Get());
        incMap.SetDocumentStream(blocks.Get());
        m_blockInput = std::move(blocks);
      } else {
        HBlkIStream blocks((new ZELBlkIStream(own, "Blocks_0"))->MakeUnique());
        if (blocks) blocks->Open(1);
        if (!blocks || !blocks->IsOpen())
          throw XZEL(ZEL::String(u"an error occurred while attempting to open an existing file "
                                 u"to recover data"),
                     kErrRecoverBlocks);
        // The holder gets the empty stream; the maps read their blocks through the opened one,
        // which the document keeps so that the recovered blocks can load their samples.
        fullMap.SetDocumentStream(blocks.Get());
        incMap.SetDocumentStream(blocks.Get());
        m_chain.push_back(std::move(blocks));
        m_blockInput = ZELData::EmptyBlockStream();
      }
    };

    // Without a full map in the buffer, the log builds on the map in the document's own file. That
    // map is read only if the data is still empty; otherwise the blocks alone are attached.
    if (docHasMap && !fullOpen) {
      if (!skipBlocks) {
        if (!hasData) {
          DiskBufferLog(u"Entering TrevoMemData::ReadMap()");
          if (!data->ReadMap(CurrentStorage(), &m_blockInput)) throw XZEL(kErrMapUnreadable);
        } else {
          attachBlocks();
        }
      }
    } else if (!skipBlocks) {
      attachBlocks();
    }

    bool fullRead = false;
    if (fullOpen) {
      DiskBufferLog(u"Entering TrevoMemData::Read(fullMapStream)");
      bool failed = false;
      try {
        data->Read(fullMap);
        failed = !fullMap.Good();
      } catch (const std::exception &) {
        if (!incOpen) throw XZEL(kErrMapUnreadable);
      }
      if (failed) throw XZEL(kErrMapUnreadable);
      fullRead = true;
    }
    if (incOpen) {
      DiskBufferLog(u"Entering TrevoMemData::IncrementalRecover(incMapStream)");
      // A log that ends early is not fatal: the user is told, and what was recovered up to there
      // is kept.
      if (!data->IncrementalRecover(incMap, namesChanged)) {
        ShowBox(ZEL::GetResString(nullptr, IDS_RECOVERY_PREMATURE, true), ApplicationName(),
                MB_TASKMODAL, 0x800B001F);
      }
    }
    if (fullMapRead) *fullMapRead = fullRead;

    const LONG channels = data->ChannelCount();
    // The channel count is only ever raised here, and to 64 at most: data with 80 channels and
    // settings with 32 give 64.
    if (channels > 0 && m_settings && m_settings->ChannelCount() < channels)
      SetNumChannels(std::clamp<LONG>(channels, 1, 64), true);
    DiskBufferLog(u"Exited RecoverMap().");
  } catch (const XZEL &e) {
    ZEL::String line(u"Exception in RecoverMap(): ");
    line += e.GetDescription();
    DiskBufferLog(line);
    throw;
  }
}

// Stores the recovered state as a new full map and then resets the log. The log is touched only
// after the map stream has been written, closed and committed, because until then it may hold the
// only copy of the latest changes.
bool CoreQuorvaneDocument::WriteRecoveredFullMap(IStorage *storage) {
  ZELData::TrevoMemData *data = GetMemData();
  if (!storage || !data) return false;
  constexpr DWORD kMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
  constexpr ULONGLONG kWholeData = 0x7FFFFFFF7FFFFFFFull;
  constexpr DWORD kLogVersion = 1;
  try {
    CComPtr<IStream> stream;
    if (FAILED(storage->CreateStream(u"FullMap", kMode, 0, 0, &stream.p)) || !stream)
      return false;
    HRESULT hr;
    {
      StorageBinOutStream out(stream, 0);
      hr = data->WriteMap(out, 1, 0, kWholeData, nullptr, nullptr, ZEL::String());
      if (SUCCEEDED(hr) && !out.Good()) hr = STG_E_WRITEFAULT;
      const HRESULT closed = out.Close();
      // Closing can write out buffered bytes, so a full disk may show up only here; the stream's
      // state is therefore tested a second time.
      if (SUCCEEDED(hr) && (FAILED(closed) || !out.Good())) hr = STG_E_WRITEFAULT;
    }
    if (SUCCEEDED(hr)) hr = stream->Commit(STGC_DEFAULT);
    stream.Release();
    if (FAILED(hr)) {
      Trevo::DiskBufferLog(u"The recovered full map could not be written.");
      return false;
    }
    // The log is applied on top of the full map: what it held is in the map now.
    {
      // The create mode discards the old log, leaving just the leading long that RecoverMap
      // expects. Keeping the old entries would apply them twice at the next recovery.
      StorageBinOutStream log(storage, "IncMap", kMode);
      log.PutLong(kLogVersion);
      if (FAILED(log.Close()) || !log.Good()) hr = STG_E_WRITEFAULT;
    }
    if (SUCCEEDED(hr)) hr = storage->Commit(STGC_DEFAULT);
    return SUCCEEDED(hr);
  } catch (const std::exception &) {
    Trevo::DiskBufferLog(u"The recovered full map could not be written.");
    return false;
  }
}

}  // namespace TrevoDocCore
