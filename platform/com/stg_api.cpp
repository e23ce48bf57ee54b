// Compound-file entry points and lock bytes over a file.
#include "platform/com/stg_api.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/base/utf16.h"
#include "platform/com/cfb_internal.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/file.h"

// After the storage headers: <fcntl.h> defines LOCK_WRITE as a macro.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qv::cfb::File;

// Serves the functions that call POSIX directly, StgIsStorageFile and StgSetTimes; those going
// through CreateFileW use FromLastError.
HRESULT FromErrno(int e) {
  switch (e) {
    case ENOENT:
      return STG_E_FILENOTFOUND;
    case ENOTDIR:
      return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return STG_E_ACCESSDENIED;
    case EEXIST:
      return STG_E_FILEALREADYEXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return STG_E_MEDIUMFULL;
    case EMFILE:
    case ENFILE:
      return STG_E_TOOMANYOPENFILES;
    case ENOMEM:
      return STG_E_INSUFFICIENTMEMORY;
    case EISDIR:
      return STG_E_ACCESSDENIED;
    default:
      return STG_E_UNKNOWN;
  }
}

// The STG_E_ code of a Win32 error: the storage codes carry the Win32 value in the low word.
HRESULT FromLastError() {
  DWORD e = GetLastError();
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_DISK_FULL:
      // ERROR_SHARING_VIOLATION, 32 or 0x20, becomes 0x80030020. The cases below are named one by
      // one because their Win32 number has no storage code with the same low word.
      return static_cast<HRESULT>(0x80030000u | e);
    case ERROR_ALREADY_EXISTS:
      return STG_E_FILEALREADYEXISTS;
    case ERROR_HANDLE_DISK_FULL:
      return STG_E_MEDIUMFULL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return STG_E_INSUFFICIENTMEMORY;
    default:
      return STG_E_UNKNOWN;
  }
}

// Lock bytes over a file opened with the share mode of the storage.
class FileLockBytes final : public qv::UnknownImpl<ILockBytes> {
 public:
  // Takes over the handle, which the destructor closes. If the allocation fails the constructor
  // doesn't run, so the creator closes the handle itself.
  FileLockBytes(HANDLE h, std::u16string path, bool deleteOnRelease)
      : h_(h), path_(std::move(path)), delete_(deleteOnRelease) {}
  ~FileLockBytes() {
    // Closed before the delete: FileShareOf doesn't grant FILE_SHARE_DELETE, so the open handle
    // would keep DeleteFileW from succeeding.
    CloseHandle(h_);
    if (delete_) DeleteFileW(path_.c_str());
  }
  STDMETHODIMP ReadAt(ULARGE_INTEGER off, void *pv, ULONG cb, ULONG *pcbRead) override {
    // The offset travels with the call, so reads and writes don't depend on the file pointer that
    // SetSize moves.
    OVERLAPPED ov{};
    ov.u.s.Offset = off.u.LowPart;
    ov.u.s.OffsetHigh = off.u.HighPart;
    DWORD got = 0;
    BOOL ok = ReadFile(h_, pv, cb, &got, &ov);
    // The count is reported on failure as well. Callers that need all the bytes have to compare
    // it, as StgIsStorageILockBytes does.
    if (pcbRead) *pcbRead = got;
    return ok ? S_OK : STG_E_READFAULT;
  }
  STDMETHODIMP WriteAt(ULARGE_INTEGER off, const void *pv, ULONG cb, ULONG *pcbWritten) override {
    OVERLAPPED ov{};
    ov.u.s.Offset = off.u.LowPart;
    ov.u.s.OffsetHigh = off.u.HighPart;
    DWORD put = 0;
    BOOL ok = WriteFile(h_, pv, cb, &put, &ov);
    if (pcbWritten) *pcbWritten = put;
    // A write that succeeds but stores fewer bytes than asked is taken as a full disk, like the
    // two explicit disk-full errors.
    if (ok) return put == cb ? S_OK : STG_E_MEDIUMFULL;
    DWORD e = GetLastError();
    return e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL ? STG_E_MEDIUMFULL
                                                               : STG_E_WRITEFAULT;
  }
  STDMETHODIMP Flush() override { return FlushFileBuffers(h_) ? S_OK : STG_E_WRITEFAULT; }
  STDMETHODIMP SetSize(ULARGE_INTEGER cb) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(cb.QuadPart);
    // SetEndOfFile cuts or extends the file at the current pointer, so the pointer must be moved
    // first.
    if (!SetFilePointerEx(h_, to, nullptr, FILE_BEGIN) || !SetEndOfFile(h_)) return FromLastError();
    return S_OK;
  }
  // Region locks are not offered. Stat agrees, leaving grfLocksSupported at zero; exclusion
  // between openers comes from the share mode given to CreateFileW.
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP Stat(STATSTG *st, DWORD flag) override {
    if (!st) return STG_E_INVALIDPOINTER;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h_, &size)) return FromLastError();
    // Cleared after the size query, so a failed query leaves *st untouched. Fields not set below,
    // the times among them, read as zero.
    std::memset(st, 0, sizeof *st);
    st->type = STGTY_LOCKBYTES;
    st->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
    // The name is a fresh allocation that passes to the caller, who avoids it with
    // STATFLAG_NONAME.
    if (!(flag & STATFLAG_NONAME)) st->pwcsName = qv::cfb::AllocName(path_);
    return S_OK;
  }

 private:
  HANDLE h_;
  std::u16string path_;
  bool delete_;
};

// Windows file sharing for a storage's share mode (none given counts as deny-none).
DWORD FileShareOf(DWORD mode) {
  switch (mode & 0x70) {
    case STGM_SHARE_EXCLUSIVE:
      return 0;
    case STGM_SHARE_DENY_WRITE:
      return FILE_SHARE_READ;
    case STGM_SHARE_DENY_READ:
      return FILE_SHARE_WRITE;
    default:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
  }
}

DWORD FileAccessOf(DWORD mode) {
  switch (mode & 3) {
    case STGM_WRITE:
      return GENERIC_WRITE;
    case STGM_READWRITE:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

// Rejects what the two mappings above would quietly send to their default: access value 3, and
// share values above STGM_SHARE_DENY_NONE (0x40), such as 0x50.
HRESULT CheckRootMode(DWORD mode) {
  if ((mode & 3) == 3) return STG_E_INVALIDFLAG;
  DWORD share = mode & 0x70;
  if (share > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
  return S_OK;
}

// Builds the File over the lock bytes and wraps it in a root storage. The File gets its own
// reference on lb, so a caller that created lb releases its own afterwards, whether this succeeded
// or not. major counts just when create is set; otherwise the contents come from Load.
HRESULT OpenRoot(ILockBytes *lb, DWORD mode, bool create, uint16_t major, std::u16string path,
                 IStorage **pp) {
  auto file = std::make_shared<File>();
  lb->AddRef();
  file->lb = lb;
  file->path = std::move(path);
  file->writable = (mode & 3) != STGM_READ;
  if (create) {
    file->InitEmpty(major);
    file->root->mtime = qv::cfb::Now();
    ULARGE_INTEGER zero{};
    // Old contents are cut off before the new root entry is written, so nothing of them remains
    // behind it.
    lb->SetSize(zero);
    if (HRESULT hr = file->Write(*file->root); FAILED(hr)) return hr;
  } else if (HRESULT hr = file->Load(); FAILED(hr)) {
    return hr;
  }
  return qv::cfb::CreateRootStorage(std::move(file), mode, pp);
}

// Creates the file, or a temporary one when name is null, and puts an empty storage in it.
// Creating means writing, so a read-only mode is refused before the disk is touched.
HRESULT CreateOnPath(const OLECHAR *name, DWORD mode, uint16_t major, IStorage **pp) {
  if (!pp) return STG_E_INVALIDPOINTER;
  *pp = nullptr;
  if (HRESULT hr = CheckRootMode(mode); FAILED(hr)) return hr;
  if ((mode & 3) == STGM_READ) return STG_E_INVALIDFLAG;
  if (mode & STGM_CONVERT) return STG_E_INVALIDFLAG;
  std::u16string path;
  bool deleteOnRelease = (mode & STGM_DELETEONRELEASE) != 0;
  // Without STGM_CREATE an existing file makes CreateFileW fail, which reaches the caller as
  // STG_E_FILEALREADYEXISTS.
  DWORD disposition = (mode & STGM_CREATE) ? CREATE_ALWAYS : CREATE_NEW;
  if (!name) {
    // A temporary file, made by name first and then opened with the share mode.
    WCHAR dir[MAX_PATH + 1], file[MAX_PATH + 16];
    DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    if (n == 0 || n > MAX_PATH) return STG_E_PATHNOTFOUND;
    if (GetTempFileNameW(dir, u"STG", 0, file) == 0) return FromLastError();
    path = file;
    deleteOnRelease = true;
    // GetTempFileNameW with a zero number has already created the file, so CREATE_NEW would fail
    // on it.
    disposition = CREATE_ALWAYS;
  } else {
    path = name;
    if (path.empty()) return STG_E_INVALIDNAME;
  }
  // The file of a storage deleted on release is the handle's to delete: also at the process's
  // end when the storage is still held then (a clipboard's, a cache's).
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FileShareOf(mode), nullptr,
                         disposition,
                         FILE_ATTRIBUTE_NORMAL | (deleteOnRelease ? FILE_FLAG_DELETE_ON_CLOSE : 0),
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // The error is read before DeleteFileW, which may set a new one. The temporary file is removed
    // by name, as no handle exists to delete it on closing.
    HRESULT hr = FromLastError();
    if (!name) DeleteFileW(path.c_str());
    return hr;
  }
  // The last argument is false even for a file to be deleted, because FILE_FLAG_DELETE_ON_CLOSE
  // already sees to that when the handle closes.
  auto *lb = new (std::nothrow) FileLockBytes(h, path, false);
  if (!lb) {
    CloseHandle(h);
    return STG_E_INSUFFICIENTMEMORY;
  }
  HRESULT hr = OpenRoot(lb, mode, true, major, path, pp);
  lb->Release();
  return hr;
}

}  // namespace

HRESULT StgCreateDocfile(const OLECHAR *pwcsName, DWORD grfMode, DWORD, IStorage **ppstgOpen) {
  return CreateOnPath(pwcsName, grfMode, 3, ppstgOpen);
}

HRESULT StgCreateStorageEx(const WCHAR *pwcsName, DWORD grfMode, DWORD stgfmt, DWORD,
                           STGOPTIONS *opts, void *, REFIID riid, void **ppObjectOpen) {
  if (!ppObjectOpen) return STG_E_INVALIDPOINTER;
  *ppObjectOpen = nullptr;
  if (stgfmt != STGFMT_DOCFILE && stgfmt != STGFMT_STORAGE) return STG_E_INVALIDPARAMETER;
  uint16_t major = 3;
  if (opts) {
    // Sector size 4096 selects major version 4, but just with usVersion 2 or higher; with
    // usVersion 1 it falls to the next test and is refused. Sizes 0 and 512 keep version 3, and
    // others such as 1024 are errors.
    if (opts->usVersion >= 2 && opts->ulSectorSize == 4096)
      major = 4;
    else if (opts->ulSectorSize != 0 && opts->ulSectorSize != 512)
      return STG_E_INVALIDPARAMETER;
  }
  IStorage *stg = nullptr;
  HRESULT hr = CreateOnPath(pwcsName, grfMode, major, &stg);
  if (FAILED(hr)) return hr;
  hr = stg->QueryInterface(riid, ppObjectOpen);
  // Drops the creation reference. If the query succeeded, the caller's interface keeps the storage
  // alive; if not, nothing is handed out.
  stg->Release();
  return hr;
}

HRESULT StgOpenStorage(const OLECHAR *pwcsName, IStorage *pstgPriority, DWORD grfMode, SNB, DWORD,
                       IStorage **ppstgOpen) {
  if (!ppstgOpen) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (pstgPriority) return STG_E_INVALIDPARAMETER;
  if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
  if (HRESULT hr = CheckRootMode(grfMode); FAILED(hr)) return hr;
  if (grfMode & (STGM_CREATE | STGM_CONVERT)) return STG_E_INVALIDFLAG;
  std::u16string wpath = pwcsName;
  // A directory is answered here with STG_E_ACCESSDENIED. If the attributes can't be read, the
  // open below goes ahead and reports the actual error.
  DWORD attrs = GetFileAttributesW(wpath.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
    return STG_E_ACCESSDENIED;
  HANDLE h = CreateFileW(wpath.c_str(), FileAccessOf(grfMode), FileShareOf(grfMode), nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FromLastError();
  // Here the lock bytes do the deleting, when their last reference goes, since the handle was
  // opened without FILE_FLAG_DELETE_ON_CLOSE.
  auto *lb = new (std::nothrow) FileLockBytes(h, wpath, (grfMode & STGM_DELETEONRELEASE) != 0);
  if (!lb) {
    CloseHandle(h);
    return STG_E_INSUFFICIENTMEMORY;
  }
  HRESULT hr = OpenRoot(lb, grfMode, false, 3, wpath, ppstgOpen);
  lb->Release();
  return hr;
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes *plkbyt, DWORD grfMode, DWORD,
                                     IStorage **ppstgOpen) {
  if (!ppstgOpen || !plkbyt) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (HRESULT hr = CheckRootMode(grfMode); FAILED(hr)) return hr;
  if ((grfMode & 3) == STGM_READ) return STG_E_INVALIDFLAG;
  // OpenRoot will truncate the bytes, so unless STGM_CREATE allows it, bytes that already hold
  // something are refused. If Stat fails, the size is unknown and creation goes ahead.
  if (!(grfMode & STGM_CREATE)) {
    STATSTG st{};
    if (SUCCEEDED(plkbyt->Stat(&st, STATFLAG_NONAME)) && st.cbSize.QuadPart > 0)
      return STG_E_FILEALREADYEXISTS;
  }
  return OpenRoot(plkbyt, grfMode, true, 3, u"", ppstgOpen);
}

// Opens what the bytes already hold, so the flags that create or convert are refused. The path
// handed on is empty because no file name is known.
HRESULT StgOpenStorageOnILockBytes(ILockBytes *plkbyt, IStorage *pstgPriority, DWORD grfMode, SNB,
                                   DWORD, IStorage **ppstgOpen) {
  if (!ppstgOpen || !plkbyt) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (pstgPriority) return STG_E_INVALIDPARAMETER;
  if (HRESULT hr = CheckRootMode(grfMode); FAILED(hr)) return hr;
  if (grfMode & (STGM_CREATE | STGM_CONVERT)) return STG_E_INVALIDFLAG;
  return OpenRoot(plkbyt, grfMode, false, 3, u"", ppstgOpen);
}

HRESULT StgIsStorageILockBytes(ILockBytes *plkbyt) {
  if (!plkbyt) return STG_E_INVALIDPOINTER;
  static const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  uint8_t h[8];
  ULONG got = 0;
  ULARGE_INTEGER zero{};
  if (HRESULT hr = plkbyt->ReadAt(zero, h, 8, &got); FAILED(hr)) return hr;
  // Fewer than eight bytes mean "not a storage", so an empty or very short source gives S_FALSE
  // rather than an error.
  return got == 8 && std::memcmp(h, sig, 8) == 0 ? S_OK : S_FALSE;
}

HRESULT StgIsStorageFile(const OLECHAR *pwcsName) {
  if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
  std::string path = qv::Utf16ToUtf8(pwcsName);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // errno is passed on at once, before another call can change it. A file that opens but doesn't
  // match gives S_FALSE.
  if (fd < 0) return FromErrno(errno);
  static const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  uint8_t h[8];
  ssize_t n = pread(fd, h, 8, 0);
  close(fd);
  return n == 8 && std::memcmp(h, sig, 8) == 0 ? S_OK : S_FALSE;
}

// Sets access and modification time, the two that utimensat takes; the creation time argument is
// not used.
HRESULT StgSetTimes(const OLECHAR *lpszName, const FILETIME *, const FILETIME *patime,
                    const FILETIME *pmtime) {
  if (!lpszName) return STG_E_INVALIDNAME;
  std::string path = qv::Utf16ToUtf8(lpszName);
  auto toTs = [](const FILETIME *t, timespec *ts) {
    if (!t) {
      ts->tv_sec = 0;
      // UTIME_OMIT tells utimensat to leave this time as it is, so a null pointer means "don't
      // change".
      ts->tv_nsec = UTIME_OMIT;
      return;
    }
    uint64_t v = (static_cast<uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime;
    int64_t unix100 = static_cast<int64_t>(v) - 116444736000000000ll;
    ts->tv_sec = static_cast<time_t>(unix100 / 10000000);
    ts->tv_nsec = static_cast<long>((unix100 % 10000000) * 100);
    // Division truncates toward zero, so times before the epoch leave a negative remainder, which
    // utimensat rejects. A unix100 of -1 gives 0 seconds and -100 ns, corrected to -1 second and
    // 999999900 ns.
    if (ts->tv_nsec < 0) {
      ts->tv_nsec += 1000000000;
      --ts->tv_sec;
    }
  };
  timespec ts[2];
  toTs(patime, &ts[0]);
  toTs(pmtime, &ts[1]);
  if (utimensat(AT_FDCWD, path.c_str(), ts, 0) != 0) return FromErrno(errno);
  return S_OK;
}

HRESULT ReadClassStg(IStorage *pStg, CLSID *pclsid) {
  if (!pStg || !pclsid) return E_INVALIDARG;
  STATSTG st{};
  // STATFLAG_NONAME spares the name allocation, which would otherwise have to be freed here.
  HRESULT hr = pStg->Stat(&st, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  *pclsid = st.clsid;
  return S_OK;
}

HRESULT WriteClassStg(IStorage *pStg, REFCLSID rclsid) {
  if (!pStg) return E_INVALIDARG;
  return pStg->SetClass(rclsid);
}

// Reads the 16 bytes that WriteClassStm writes. *pclsid is left untouched unless all of them
// arrive.
HRESULT ReadClassStm(IStream *pStm, CLSID *pclsid) {
  if (!pStm || !pclsid) return E_INVALIDARG;
  uint8_t b[16];
  ULONG got = 0;
  HRESULT hr = pStm->Read(b, 16, &got);
  if (FAILED(hr)) return hr;
  if (got != 16) return STG_E_READFAULT;
  // Assembled low byte first, so the result doesn't depend on the machine's byte order: 78 56 34
  // 12 becomes 0x12345678. b[3] is widened before its shift because a value of 0x80 or more
  // shifted by 24 doesn't fit an int.
  pclsid->Data1 = static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16)) |
                  (static_cast<uint32_t>(b[3]) << 24);
  pclsid->Data2 = static_cast<uint16_t>(b[4] | (b[5] << 8));
  pclsid->Data3 = static_cast<uint16_t>(b[6] | (b[7] << 8));
  std::memcpy(pclsid->Data4, b + 8, 8);
  return S_OK;
}

HRESULT WriteClassStm(IStream *pStm, REFCLSID rclsid) {
  if (!pStm) return E_INVALIDARG;
  uint8_t b[16];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(rclsid.Data1 >> (8 * i));
  b[4] = static_cast<uint8_t>(rclsid.Data2);
  b[5] = static_cast<uint8_t>(rclsid.Data2 >> 8);
  b[6] = static_cast<uint8_t>(rclsid.Data3);
  b[7] = static_cast<uint8_t>(rclsid.Data3 >> 8);
  // Data4 is a plain byte array and has no byte order to convert.
  std::memcpy(b + 8, rclsid.Data4, 8);
  ULONG put = 0;
  HRESULT hr = pStm->Write(b, 16, &put);
  if (FAILED(hr)) return hr;
  // A stream may report success for a partial write; that counts as no room left, since a
  // truncated class id can't be read back.
  return put == 16 ? S_OK : STG_E_MEDIUMFULL;
}
