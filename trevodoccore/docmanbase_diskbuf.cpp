// The document manager's disk buffers: the persistent heap, the master disk buffer, the
// start-up check of a master left over from an abnormal end, and the archive and purge at a
// normal end.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "framework/application.h"
#include "platform/kernel/file.h"
#include "platform/win/msgbox.h"
#include "storage/blockstream.h"
#include "storage/persistheap.h"
#include "storage/zelstg.h"
#include "trevodoccore/diskbuffers.h"
#include "trevodoccore/docmanbase.h"
#include "trevodoccore/trevodoccore_res.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

namespace Trevo {

namespace {

constexpr ULONGLONG kRecoveredHeapLength = 262000;
constexpr size_t kPurgeFileLimit = 25;
constexpr size_t kArchiveLimit = 10;
constexpr size_t kArchivesKept = 2;

ZEL::String Res(UINT id) { return ZEL::GetResString(nullptr, id, true); }

// The elements of a storage: name and type, in the storage's order.
std::vector<std::pair<ZEL::String, DWORD>> ListElements(IStorage *storage) {
  std::vector<std::pair<ZEL::String, DWORD>> out;
  CComPtr<IEnumSTATSTG> items;
  if (!storage || FAILED(storage->EnumElements(0, nullptr, 0, &items.p)) || !items) return out;
  STATSTG st{};
  ULONG got = 0;
  while (items->Next(1, &st, &got) == S_OK && got == 1) {
    out.emplace_back(ZEL::String(st.pwcsName ? st.pwcsName : u""), st.type);
    // Next allocates the name, and the caller must free it. Clearing st keeps the freed pointer
    // out of the next round.
    CoTaskMemFree(st.pwcsName);
    st = STATSTG{};
  }
  return out;
}

bool Contains(const ZEL::String &text, const char16_t *part) {
  return text.ToStdWString().find(part) != std::u16string::npos;
}

// lstat does not follow links, so a symbolic link is no regular file: ok becomes false and the
// size 0.
ULONGLONG SizeOfFile(const ZEL::String &path, bool *ok) {
  struct stat st {};
  *ok = ::lstat(path.ToUtf8().c_str(), &st) == 0 && S_ISREG(st.st_mode);
  return *ok ? ULONGLONG(st.st_size) : 0;
}

}  // namespace

void DocManBase::ReleaseDiskBufferHeap() { heap_.reset(); }

// A missing application or a failed call reads as 0, the value with which OpenMasterDiskBuffer
// looks at a left-over master.
DWORD DocManBase::RunModeFlags() {
  DWORD flags = 0, second = 0;
  if (!application_ || FAILED(application_->GetRunModeFlags(0, &flags, &second))) return 0;
  return flags;
}

// While StartSampling() is true no box appears: the log gets "caption: text" and the caller IDOK.
int DocManBase::ShowDiskBufferBox(const ZEL::String &text, const ZEL::String &caption, UINT style,
                                  DWORD boxId) {
  if (StartSampling()) {
    ZEL::String line = caption;
    line += u": ";
    line += text;
    DiskBufferLog(line);
    return IDOK;
  }
  return VEK::AppMessageBox(nullptr, text.c_str(), caption.c_str(), style, boxId);
}

bool DocManBase::InitDiskBufferHeap() {
  if (!heap_ || !heap_->FileName().IsEmpty()) return true;
  if (!heap_->Initialize(GetDiskBufferFolder(), ZEL::String(), 32020, 64, 3, 0, true, false))
    return false;
  // With a master already open, the new heap file joins its list; otherwise the name is written
  // when the master is opened or created.
  if (master_) {
    AppendCountedString(master_, kRootInfoStream, heap_->FileName());
    master_->Commit(STGC_DEFAULT);
  }
  return true;
}

// Returns -1 if the heap gets no file, and 0 otherwise, even when there is no heap and no master
// is opened.
STDMETHODIMP_(LONG) DocManBase::OpenMasterDiskBuffer(bool startSampling) {
  SetStartSampling(startSampling);
  // Resets the sampling flag on every way out, exceptions included, since calls below can throw.
  struct Clear {
    DocManBase *self;
    ~Clear() { self->SetStartSampling(false); }
  } clear{this};
  const DWORD runMode = RunModeFlags();
  if (!heap_) return 0;
  const ZEL::String folder = GetDiskBufferFolder();
  if (folder.IsEmpty()) throw XZEL(HRESULT_FROM_WIN32(GetLastError()));
  ZEL::AddOwnFileFolder(folder);
  masterPath_.Assign(folder);
  masterPath_.AppendText(kMasterFileName);
  if (!InitDiskBufferHeap()) return -1;
  struct stat st {};
  const bool exists = ::lstat(masterPath_.Text().ToUtf8().c_str(), &st) == 0;
  if (exists && S_ISREG(st.st_mode) && runMode == 0) {
    CheckLeftOverMaster();
    // CheckLeftOverMaster answers through master_: still set, the left-over file stays in use as
    // this run's master; null, a fresh one replaces it.
    if (master_) return 0;
  }
  CreateNewMaster();
  return 0;
}

void DocManBase::CreateNewMaster() {
  master_.Release();
  struct stat st {};
  const std::string path = masterPath_.Text().ToUtf8();
  // Only a regular file is replaced; a link or folder in its place is an error.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode))
      throw XZEL(ZEL::String(u"The master disk buffer is not a file"), E_ACCESSDENIED);
    ::unlink(path.c_str());
  }
  const HRESULT hr = ZELStgCreateStorage(masterPath_.Text(), kMasterStorageMode, 0, &master_.p);
  if (FAILED(hr) || !master_) {
    master_.Release();
    throw XZEL(FAILED(hr) ? hr : E_FAIL);
  }
  std::vector<ZEL::String> root;
  if (heap_ && !heap_->FileName().IsEmpty()) root.push_back(heap_->FileName());
  WriteCountedStrings(master_, kRootInfoStream, root);
  master_->Commit(STGC_DEFAULT);
}

// Takes charge of the heap files the left-over master lists and tries each document buffer it
// names. On return master_ is null if the storage could not be opened or held fewer than two
// elements.
void DocManBase::CheckLeftOverMaster() {
  DiskBufferLog(u"Master Quorvane Disk buffer exists");
  CComPtr<IStorage> master;
  if (FAILED(ZELStgOpenStorage(masterPath_.Text(), nullptr, kMasterStorageMode, nullptr, 0,
                               &master.p)) ||
      !master)
    return;
  DiskBufferLog(u"Master Quorvane Disk buffer opened successfullly");
  master_ = master;
  const auto elements = ListElements(master_);
  const ZEL::String folder = GetDiskBufferFolder();

  // The files the left-over master lists: held by their block streams, which delete them
  // when the list lets them go.
  std::vector<HBlkIStream> held;
  for (const ZEL::String &path : ReadCountedStrings(master_, kRootInfoStream)) {
    // Held files are deleted later, so an entry that is not one of this folder's own buffer files
    // must not get in.
    if (!IsOwnDiskBufferFile(folder, path)) continue;
    HBlkIStream stream((new FileBlkIStream(path))->MakeUnique());
    if (!stream) continue;
    stream->SetTemporary(true);
    held.push_back(std::move(stream));
  }
  // The list is rewritten before the documents are examined: rejected entries drop out and this
  // run's heap joins. If the run ends abruptly after that, the next one still finds the held files
  // listed.
  std::vector<ZEL::String> root;
  for (const HBlkIStream &stream : held) root.push_back(stream->FileName());
  if (heap_ && !heap_->FileName().IsEmpty()) root.push_back(heap_->FileName());
  WriteCountedStrings(master_, kRootInfoStream, root);
  master_->Commit(STGC_DEFAULT);

  // A master with only its list stream, one element, names no document. Its heap files go with
  // held, and the null master_ makes OpenMasterDiskBuffer create a new one.
  if (elements.size() < 2) {
    held.clear();
    master_.Release();
    return;
  }

  ClearPendingDocRequest();
  BlkIStream *largest = nullptr;
  ULONGLONG largestSize = 0;
  for (const HBlkIStream &stream : held) {
    bool ok = false;
    const ULONGLONG size = SizeOfFile(stream->FileName(), &ok);
    // The strict comparison passes over empty and unreadable files and keeps the first of equals:
    // sizes 0, 500, 500 select the second file.
    if (ok && size > largestSize) {
      largestSize = size;
      largest = stream.Get();
    }
  }

  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (it->second != STGTY_STREAM || !Contains(it->first, kDocBufferPrefix)) continue;
    ZEL::String failure;
    bool failed = false;
    // Each document has its own try, so one damaged buffer is reported and the loop goes on to the
    // next.
    try {
      const std::vector<ZEL::String> strings = ReadCountedStrings(master_, it->first.c_str(), 1);
      if (strings.empty()) {
        DiskBufferLog(u"Master Quorvane Disk buffer : failed to open document IStream");
        continue;
      }
      recoveryBufferPath_ = strings[0];
      recoveryStreamName_ = it->first;
      recoveryBuffer_.Release();
      if (!IsOwnDiskBufferFile(folder, recoveryBufferPath_) ||
          FAILED(ZELStgOpenStorage(recoveryBufferPath_, nullptr, kFoundDocBufferMode, nullptr, 0,
                                   &recoveryBuffer_.p)) ||
          !recoveryBuffer_) {
        recoveryBuffer_.Release();
        DiskBufferLog(u"Failed to open document disk buffer");
        continue;
      }
      ExamineRecoveryBuffer();
      recoveryBuffer_.Release();
    } catch (HRESULT code) {
      failed = true;
      failure = ZEL::GetErrorText(nullptr, code);
    } catch (const XZEL &e) {
      failed = true;
      failure = e.GetDescription();
    } catch (const std::exception &e) {
      failed = true;
      failure = ZEL::String::FromUtf8(e.what());
    }
    if (!failed) continue;
    recoveryBuffer_.Release();
    ZEL::String text;
    if (failure.IsEmpty()) {
      text = Res(IDS_RECOVER_UNKNOWN_REASON);
    } else {
      text = Res(IDS_RECOVER_UNABLE);
      text += u"\n";
      text += failure;
    }
    ShowDiskBufferBox(text, Res(IDS_RECOVER_UNABLE_CAPTION), 0x30, 0x800B0020);
  }
  recoveryBuffer_.Release();
  // largest is borrowed from held and would dangle after the clear below.
  if (largest && largestSize > 0) {
    if (auto *file = dynamic_cast<FileBlkIStream *>(largest)) file->Truncate(kRecoveredHeapLength);
  }
  held.clear();
  InitDiskBufferHeap();
}

void DocManBase::ExamineRecoveryBuffer() {
  HBlkIStream blocks((new ZELBlkIStream(recoveryBuffer_, "Blocks_0"))->MakeUnique());
}

std::vector<ZEL::String> DocManBase::MasterDocumentStreams() {
  std::vector<ZEL::String> names;
  const auto elements = ListElements(master_);
  for (auto it = elements.rbegin(); it != elements.rend(); ++it)
    if (it->second == STGTY_STREAM && Contains(it->first, kDocBufferPrefix))
      names.push_back(it->first);
  return names;
}

bool DocManBase::SelectRecoveryBuffer(const ZEL::String &element) {
  // The earlier selection is dropped first, and path and name are set only once the storage is
  // open, so a false result leaves nothing selected. On true the storage stays open in
  // recoveryBuffer_.
  recoveryBuffer_.Release();
  recoveryBufferPath_ = ZEL::String();
  recoveryStreamName_ = ZEL::String();
  if (element.IsEmpty() || !master_) return false;
  const std::vector<ZEL::String> strings = ReadCountedStrings(master_, element.c_str(), 1);
  if (strings.empty() || !IsOwnDiskBufferFile(GetDiskBufferFolder(), strings[0])) return false;
  if (FAILED(ZELStgOpenStorage(strings[0], nullptr, kFoundDocBufferMode, nullptr, 0,
                               &recoveryBuffer_.p)) ||
      !recoveryBuffer_) {
    recoveryBuffer_.Release();
    return false;
  }
  recoveryBufferPath_ = strings[0];
  recoveryStreamName_ = element;
  return true;
}

// Entries are not counted: marking a path twice keeps one entry, and a single call with live false
// removes it.
void DocManBase::NoteLiveDiskBuffer(const ZEL::String &path, bool live) {
  if (path.IsEmpty()) return;
  auto it = std::find(liveBuffers_.begin(), liveBuffers_.end(), path);
  if (live && it == liveBuffers_.end()) liveBuffers_.push_back(path);
  if (!live && it != liveBuffers_.end()) liveBuffers_.erase(it);
}

// A match on the file name alone is enough, so a path written differently still keeps its file
// from ArchiveAndPurge.
bool DocManBase::IsLiveDiskBuffer(const ZEL::String &path) const {
  const ZEL::String id = ZEL::BlkStreamFileName(path);
  for (const ZEL::String &live : liveBuffers_)
    if (live == path || ZEL::BlkStreamFileName(live) == id) return true;
  return false;
}

// Runs only at a normal close with a master open. A std::exception is logged and goes no further,
// so closing can continue.
void DocManBase::PurgeDiskBuffers() {
  if (!closingNormally_ || !master_) return;
  try {
    ArchiveAndPurge();
  } catch (const std::exception &) {
    DiskBufferLog(u"Exception during disk buffer file purge.");
  }
}

void DocManBase::ArchiveAndPurge() {
  master_.Release();
  const ZEL::String folder = GetDiskBufferFolder();
  if (folder.IsEmpty()) return;
  ZEL::String archive = folder;
  archive += kArchivePrefix;
  archive += LocalTimeStampText(std::time(nullptr));
  archive += u".ZELBuf";
  // An archive of the same second is not overwritten.
  for (int n = 2; ::access(archive.ToUtf8().c_str(), F_OK) == 0 && n < 1000; ++n) {
    archive = folder;
    archive += kArchivePrefix;
    archive += LocalTimeStampText(std::time(nullptr));
    archive += ZEL::String::FromUtf8("_" + std::to_string(n));
    archive += u".ZELBuf";
  }
  ::rename(masterPath_.Text().ToUtf8().c_str(), archive.ToUtf8().c_str());

  // The loop below takes the front entry as the oldest, so it relies on the list being in order of
  // age.
  std::vector<FolderFile> archives = ListFolderFiles(folder, kArchivePrefix);
  ULONGLONG total = 0;
  for (const FolderFile &file : ListFolderFiles(folder, kHeapFilePrefix)) total += file.size;
  // Measured once, so deleting files lowers total but does not raise the limit. With 50 GB free,
  // total must fall below 5 GB.
  const ULONGLONG limit = FreeSpaceOf(folder) / 10;
  // The loop stops at two archives at the latest. With 12 archives and total below the limit it
  // stops at 9, since fewer than 10 is needed; if total stays at or above the limit, it goes on to
  // 2.
  auto done = [&] {
    return (archives.size() < kArchiveLimit && total < limit) || archives.size() <= kArchivesKept;
  };
  const ZEL::String ownHeap = heap_ ? heap_->FileName() : ZEL::String();
  while (!done()) {
    const FolderFile oldest = archives.front();
    // Each round drops one entry even if a file cannot be opened or deleted, so the loop ends.
    archives.erase(archives.begin());
    {
      // This scope closes the archive before its file is unlinked below.
      CComPtr<IStorage> stored;
      if (SUCCEEDED(
              ZELStgOpenStorage(oldest.path, nullptr, kMasterStorageMode, nullptr, 0, &stored.p)) &&
          stored) {
        for (const ZEL::String &path : ReadCountedStrings(stored, kRootInfoStream)) {
          bool ok = false;
          const ULONGLONG size = SizeOfFile(path, &ok);
          if (!ok || !IsOwnDiskBufferFile(folder, path)) continue;
          if (path == ownHeap || IsLiveDiskBuffer(path) || !CanOpenExclusively(path)) continue;
          // Only a file really deleted lowers total. Its size may exceed what was counted, and
          // total is unsigned, so the subtraction is capped: total 100 and size 150 give 0.
          if (::unlink(path.ToUtf8().c_str()) == 0) total -= std::min(total, size);
        }
      }
    }
    if (IsOwnDiskBufferFile(folder, oldest.path)) ::unlink(oldest.path.ToUtf8().c_str());
  }
}

}  // namespace Trevo
