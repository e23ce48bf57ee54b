/*
 * Keeps a document on a compound file: opens or creates its storage, closes it, and saves it
 * through a temporary that then takes the place of the document's file. Open flags first get
 * sharing bits, then become STGM bits for the storage calls. A save runs Commit, ZELCommitBegin,
 * Save, CommitEnd and AfterCommit in that order; meanwhile m_current is the temporary's storage
 * and m_previous holds the document's own. m_savePath and m_targetPath carry the two file names
 * between these steps.
 */
#include "trevodoccore/storagedocbase.h"

#include "framework/uiservices/errorreport.h"
#include "platform/kernel/file.h"
#include "platform/kernel/handle.h"
#include "storage/savetemps.h"
#include "trevodoccore/trevodoccore_res.h"
#include "utility/system/filesys.h"
#include "utility/text/resstring.h"

namespace ZEL {

using namespace OwlOpenMode;

namespace {

// TryOpenStorageFile shows no report for this result; it just answers false.
constexpr HRESULT kLockBytesAlreadyReported = static_cast<HRESULT>(0xA004820F);
constexpr DWORD kSaveMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;  // 0x1012

// A path whose attributes cannot be read, such as a missing file, counts as not read-only.
bool IsReadOnlyFile(const String &path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

}  // namespace

// Fills in sharing only when the caller gave none. Transacted writers still let others read; a
// direct writer shuts everyone out and also gains read access.
DWORD CompleteOpenMode(DWORD mode) {
  if ((mode & shMask) == 0) {
    const bool writing = mode & ofWrite;
    if (mode & ofTransacted)
      mode |= writing ? shRead : shReadWrite;
    else
      mode |= writing ? (shNone | ofRead) : shRead;
  }
  return mode;
}

DWORD OpenModeToStgm(DWORD mode) {
  DWORD access = STGM_READ;
  if ((mode & (ofRead | ofWrite)) == (ofRead | ofWrite))
    access = STGM_READWRITE;
  else if (mode & ofWrite)
    access = STGM_WRITE;
  // Sharing steps are 0x200 apart from shCompat up, STGM's are 0x10 apart: 0x200 above shCompat
  // gives 0x10, STGM_SHARE_EXCLUSIVE. A share field below shCompat gives 0.
  const DWORD share = (mode & shMask) >= shCompat ? ((mode & shMask) - shCompat) / 32 : 0;
  // The 0x7000 bits move up four places, so 0x1000 becomes 0x10000, STGM_TRANSACTED.
  return access | share | ((mode & 0x7000) << 4) | ((mode & ofTemporary) << 11);
}

DWORD StgmToOpenMode(DWORD stgm) {
  // STGM access counts from 0 and the open flags from 1: STGM_READWRITE, 2, becomes 3, both the
  // read and the write bit.
  DWORD mode = (stgm & 3) + 1;
  mode |= (stgm & 0x70) * 32 + shCompat;
  mode |= (stgm & 0x70000) >> 4;
  if (stgm & STGM_DELETEONRELEASE) mode |= ofTemporary;
  return mode;
}

HRESULT CreateCompoundFile(const String &path, ILockBytesProvider *provider,
                           const GUID *lockBytesClass, DWORD mode, LONG creationParameter,
                           IStorage **storage) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  if (!provider) return ZELStgCreateStorage(path, mode, DWORD(creationParameter), storage);
  CComPtr<ILockBytes> bytes;
  HRESULT hr =
      provider->CreateLockBytes(lockBytesClass, path.c_str(), mode, creationParameter, 0, &bytes.p);
  if (FAILED(hr)) return hr;
  // A provider that reports success but hands over no lock bytes counts as a failure.
  if (!bytes) return E_FAIL;
  return ZELStgCreateStorageOnLockBytes(bytes, mode, DWORD(creationParameter), storage);
}

HRESULT OpenCompoundFile(const String &path, ILockBytesProvider *provider, DWORD mode,
                         IStorage **storage) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  if (!provider) return ZELStgOpenStorage(path, nullptr, mode, nullptr, kStgTryMapped, storage);
  CComPtr<ILockBytes> bytes;
  HRESULT hr = provider->OpenLockBytes(nullptr, path.c_str(), mode, kStgTryMapped, 0, &bytes.p);
  if (FAILED(hr)) return hr;
  if (!bytes) return E_FAIL;
  return ZELStgOpenStorageOnLockBytes(bytes, mode, kStgTryMapped, storage);
}

// Shows the user an error report on failure, so a caller need not add its own. Others may read the
// file meanwhile but not write it.
bool TryOpenStorageFile(const String &path, IStorage **storage, ILockBytesProvider *provider) {
  constexpr DWORD mode = STGM_READ | STGM_SHARE_DENY_WRITE;
  HRESULT hr;
  if (provider) {
    CComPtr<ILockBytes> bytes;
    hr = provider->OpenLockBytes(nullptr, path.c_str(), mode, 0, 0, &bytes.p);
    if (SUCCEEDED(hr) && !bytes) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = ZELStgOpenStorageOnLockBytes(bytes, mode, 0, storage);
  } else {
    hr = ZELStgOpenStorage(path, nullptr, mode, nullptr, 0, storage);
  }
  if (SUCCEEDED(hr)) return true;
  if (hr != kLockBytesAlreadyReported) {
    ErrorReport report(nullptr, path);
    report.SetFromHResult(hr);
    report.Show();
  }
  return false;
}

String DocText(UINT id, const String &path) {
  String text = GetResString(nullptr, id, true);
  return String::ReplaceAll(text, String(u"%1"), path);
}

// Picks the text from the file's state at the time of the call, so it is to be called after the
// failure and before anything changes the file.
String CreateFailureText(const String &path) {
  if (FileExists(path)) {
    return DocText(IsReadOnlyFile(path) ? IDS_DOC_FILE_READONLY : IDS_DOC_FILE_NOT_OPENED, path);
  }
  return DocText(IDS_DOC_FILE_NOT_CREATED, path);
}

// On false the temporary is still there; removing it is the caller's task.
bool ReplaceWithSavedFile(const String &temp, const String &path) {
  // Share mode 0 makes this fail while any handle to the temporary is open, so its storage must be
  // released first. The write access is what FlushFileBuffers asks for; the flush puts the
  // contents on disk before the file takes the document's name.
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(file);
  CloseHandle(file);
  if (!flushed) return false;
  // The saved file keeps the replaced file's permissions; a new file gets those of any file
  // made in its folder, by replacing an empty one made for it.
  bool made = false;
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // ReplaceFileW needs an existing target. CREATE_NEW fails if someone else made the file in the
    // meantime; made then stays false and their file is not deleted below.
    HANDLE target = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target != INVALID_HANDLE_VALUE) {
      CloseHandle(target);
      made = true;
    }
  }
  if (ReplaceFileW(path.c_str(), temp.c_str(), nullptr,
                   REPLACEFILE_WRITE_THROUGH | REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
    return true;
  if (made) DeleteFileW(path.c_str());
  return false;
}

// ---------------------------------------------------------------------------------------

StorageDocBase::StorageDocBase() = default;

StorageDocBase::~StorageDocBase() = default;

STDMETHODIMP StorageDocBase::HandsOffStorage(DWORD) {
  ReleaseStorages();
  return S_OK;
}

void StorageDocBase::ReleaseStorages() {
  m_current.Release();
  m_previous.Release();
}

HRESULT StorageDocBase::Shutdown() {
  CloseNow();
  return S_OK;
}

void StorageDocBase::SetDefaultMode() { m_defaultMode = ofRead | ofWrite; }

bool StorageDocBase::InitNew() {
  if (m_current) return true;
  m_openedExisting = false;
  SetDefaultMode();
  // Without ofNoCreate, a following Open(0) with read and write access would take the creating
  // branch with STGM_CREATE and empty the existing file.
  if (!DocPath().IsEmpty()) m_defaultMode |= ofNoCreate;
  return true;
}

// A given path becomes the document path even when a storage is already open; the mode is then
// ignored. Mode 0 means m_defaultMode.
bool StorageDocBase::Open(DWORD mode, const WCHAR *path) {
  if (path) SetDocPath(String(path));
  if (m_current) return true;
  if (mode == 0) mode = m_defaultMode;
  ++m_openCount;
  if (!(mode & (ofRead | ofWrite))) {
    --m_openCount;
    throw XZEL(String(u"The document cannot be opened without read or write access."),
               STG_E_INVALIDFLAG);
  }
  mode = CompleteOpenMode(mode);
  m_openMode = m_defaultMode = mode;
  const String usePath = (path && *path) ? String(path) : DocPath();
  const DWORD stgm = OpenModeToStgm(mode);

  CComPtr<IStorage> storage;
  HRESULT hr;
  bool opened = false;
  // ofNoReplace creates without STGM_CREATE, so replacing a file is not asked for. Otherwise a
  // writer without ofNoCreate starts afresh, unless ofAtEnd or ofAppend is set without ofTruncate:
  // then the existing file is opened, and created only if that fails. The remaining modes only
  // open.
  if ((mode & ofWrite) && (mode & ofNoReplace)) {
    hr = CreateStorageFile(usePath, stgm, &storage.p);
  } else if ((mode & ofWrite) && !(mode & ofNoCreate)) {
    if ((mode & ofTruncate) || !(mode & (ofAtEnd | ofAppend))) {
      hr = CreateStorageFile(usePath, stgm | STGM_CREATE, &storage.p);
    } else {
      hr = OpenStorageFile(usePath, stgm, &storage.p);
      opened = SUCCEEDED(hr);
      if (!opened) {
        storage.Release();
        hr = CreateStorageFile(usePath, stgm, &storage.p);
      }
    }
  } else {
    hr = OpenStorageFile(usePath, stgm, &storage.p);
    opened = SUCCEEDED(hr);
  }
  if (FAILED(hr) || !storage) {
    --m_openCount;
    throw XZEL(usePath, FAILED(hr) ? hr : E_FAIL);
  }
  m_current = storage;
  // True only when an existing file was opened; AfterCommit uses it to decide who is told of a
  // failed save.
  m_openedExisting = opened;
  m_openedPath = usePath;
  return true;
}

// Answers true even when closing is not permitted and the storage stays open. The permission is
// used up by the close; CloseNow grants it.
bool StorageDocBase::Close() {
  if (m_current && m_closePermitted) {
    m_current.Release();
    OnStorageClosed(m_openMode);
    m_closePermitted = false;
  }
  return true;
}

void StorageDocBase::CloseNow() {
  m_closePermitted = true;
  Close();
}

bool StorageDocBase::CommitStorage() {
  if (!m_current) return false;
  if (SUCCEEDED(m_current->Commit(STGC_DEFAULT))) return true;
  // STGC_OVERWRITE needs less room because new data may go over old, but a failure part-way can
  // then cost the old contents.
  return SUCCEEDED(m_current->Commit(STGC_OVERWRITE));
}

bool StorageDocBase::Revert(bool keep) {
  if (!keep) {
    InitNew();
    Open(0, nullptr);
  }
  return true;
}

bool StorageDocBase::SetDocPath(const String &path) {
  if (!(path == m_docPath)) {
    m_docPath = path;
    OnDocPathChanged(path);
  }
  return true;
}

// With drop, both held storages are released and the document takes the new storage's file name.
// Without it, the current storage is set aside in m_previous and the path stays, as a save needs.
// When Stat fails the answer is false, yet the new storage is already current.
bool StorageDocBase::SetStorage(IStorage *storage, bool drop) {
  if (storage == m_current.p) return true;
  if (m_current) {
    if (drop) {
      ReleaseStorages();
    } else {
      m_previous = m_current;
      m_current.Release();
    }
  }
  m_current = storage;
  if (!storage) return true;
  STATSTG stat = {};
  if (FAILED(storage->Stat(&stat, STATFLAG_NONAME))) return false;
  m_defaultMode = m_openMode = StgmToOpenMode(stat.grfMode);
  if (drop) {
    String name;
    if (GetStorageFileName(storage, name, false)) SetDocPath(name);
  }
  return true;
}

void StorageDocBase::RestorePreviousStorage() {
  m_passThroughSave = true;
  m_current = m_previous;
  m_previous.Release();
}

HRESULT StorageDocBase::CreateStorageFile(const String &path, DWORD mode, IStorage **storage) {
  return ZELStgCreateStorage(path, mode, DWORD(m_creationParameter), storage);
}

HRESULT StorageDocBase::OpenStorageFile(const String &path, DWORD mode, IStorage **storage) {
  return ZELStgOpenStorage(path, nullptr, mode, nullptr, kStgTryMapped, storage);
}

// Only STG_E_FILENOTFOUND means absent: a stream that exists but cannot be opened, for instance
// because it is already open, still counts as present. A null storage means the current one.
bool StorageDocBase::HasStream(const WCHAR *name, IStorage *storage) const {
  if (!storage) storage = m_current;
  if (!storage) return false;
  CComPtr<IStream> stream;
  return storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p) !=
         STG_E_FILENOTFOUND;
}

// ---------------------------------------------------------------------------------------
// Commit

bool StorageDocBase::Commit() {
  if (!ZELCommitBegin(m_creationParameter))
    throw XZEL(String(u"ZELCommitBegin failed"), kErrDocument);
  // Until CommitEnd is reached, any way out undoes the save file.
  struct Guard {
    StorageDocBase *self;
    bool armed = true;
    ~Guard() {
      if (!armed) return;
      try {
        // CommitEnd(false) ends by throwing. Letting that out of a destructor during unwinding
        // would terminate the program, so it is swallowed and the first exception goes on.
        self->CommitEnd(false);
      } catch (...) {
      }
    }
  } guard{this};
  const HRESULT hr = Save(m_current, m_sameAsLoad, 0x100, m_passThroughSave);
  if (FAILED(hr)) throw XZEL(DocPath(), hr);
  // Disarmed before the call, since CommitEnd cleans up after its own failures; otherwise
  // AfterCommit would run twice.
  guard.armed = false;
  CommitEnd(true);
  return true;
}

bool StorageDocBase::ZELCommitBegin(LONG creationParameter) {
  // Cleared first, so that an early failure leaves no name from an earlier save for DeleteSaveFile
  // to act on.
  m_savePath = String();
  m_targetPath = String();
  m_creationParameter = creationParameter;
  const String docPath = DocPath();
  if (docPath.IsEmpty()) return false;
  // The document's file is never written in place: a temporary beside it takes the save and
  // replaces it once complete. A read-only document keeps its protection.
  if (FileExists(docPath) && IsReadOnlyFile(docPath))
    throw XZEL(DocText(IDS_DOC_FILE_READONLY, docPath), kErrDocument);
  // What earlier saves stopped part-way left beside it goes first.
  RemoveStaleSaveTemporaries(docPath);
  // Recorded before the temporary exists. The failing exits below, DeleteSaveFile and a completed
  // replacement each take the record back.
  RecordSaveFolder(docPath);
  String temp;
  if (!MakeTempFileName(docPath, kSaveTempPrefix, temp, true)) {
    ForgetSaveFolder(docPath);
    throw XZEL(DocText(IDS_DOC_FILE_NOT_CREATED, docPath), kErrDocument);
  }
  m_savePath = temp;
  m_targetPath = docPath;
  CComPtr<IStorage> storage;
  const HRESULT hr = CreateStorageFile(m_savePath, kSaveMode, &storage.p);
  if (FAILED(hr) || !storage) {
    DeleteFileW(m_savePath.c_str());
    ForgetSaveFolder(docPath);
    m_savePath = String();
    m_targetPath = String();
    throw XZEL(DocText(IDS_DOC_FILE_NOT_OPENED, docPath), kErrDocument);
  }
  // Not dropping keeps the document's own storage in m_previous and its path unchanged.
  SetStorage(storage, false);
  return IsOpen();
}

void StorageDocBase::CommitEnd(bool success) {
  String message;
  if (success) {
    try {
      if (!CommitStorage()) {
        message = DocPath();
        message += u"\n";
        message += DocText(IDS_DOC_COMMIT_FAILED);
        success = false;
      }
      CComQIPtr<IZELStorage> own(m_current);
      if (own) own->LockBytesControl(0);
    } catch (const std::exception &) {
      bool failed = false;
      AfterCommit(failed, message);
      throw;
    }
  }
  // A document opened from A and being saved as B goes back to path A when the save fails.
  if (!success && !m_openedPath.IsEmpty()) SetDocPath(m_openedPath);
  // AfterCommit may still turn success to false and fill in the message, so both are tested after
  // it; the document becomes clean only if everything went well.
  AfterCommit(success, message);
  if (!success || !message.IsEmpty()) throw XZEL(message, kErrDocument);
  SetDirty(false);
}

void StorageDocBase::DeleteSaveFile() {
  // Equal paths mean the saved file has already become the document's file and must not be
  // deleted.
  if (!m_savePath.IsEmpty() && !(m_savePath == m_targetPath)) {
    DeleteFileW(m_savePath.c_str());
    ForgetSaveFolder(m_targetPath);
  }
}

void StorageDocBase::AfterCommit(bool &success, String &message) {
  // The parts let go of the save file; the storage that was current before the save comes
  // back (kept aside so that a failed save leaves the document on its own file).
  CComPtr<IStorage> previous = m_previous;
  // HandsOffStorage clears m_previous as well, hence the local copy that is put back afterwards.
  HandsOffStorage(0x100);
  m_current.Release();
  m_previous = previous;
  previous.Release();
  RestorePreviousStorage();
  // The own storage is current again by now, so a failed replacement leaves the document on its
  // old file.
  if (success) {
    if (!ReplaceWithSavedFile(m_savePath, m_targetPath)) {
      success = false;
      message = CreateFailureText(m_targetPath);
    } else {
      m_current.Release();
      ForgetSaveFolder(m_targetPath);
      // From here on DeleteSaveFile does nothing.
      m_savePath = m_targetPath;
      // The file on disk is already the new one, so a failure here is reported but does not bring
      // the old contents back.
      if (!SwitchToNewFullySavedFile(m_targetPath)) {
        success = false;
        message = DocText(IDS_DOC_SWITCH_FAILED);
      }
      CommitFinished(success);
      SaveCompleted(m_current, 0x100, success ? 0 : 0x80000000);
      return;
    }
  }
  DeleteSaveFile();
  // A document that was not opened from an existing file gets neither call after a failed save.
  if (!m_openedExisting) return;
  CommitFinished(success);
  SaveCompleted(m_current, 0x100, success ? 0 : 0x80000000);
}

}  // namespace ZEL
