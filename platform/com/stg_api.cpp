// Compound-file entry points and lock bytes over a file.
#include "platform/com/stg_api.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/base/utf16.h"
#include "platform/com/cfb_internal.h"

namespace {

using qv::cfb::File;

HRESULT FromErrno(int e) {
  switch (e) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return STG_E_ACCESSDENIED;
    case EEXIST: return STG_E_FILEALREADYEXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    case EISDIR: return STG_E_ACCESSDENIED;
    default: return STG_E_UNKNOWN;
  }
}

// Windows share modes between opens of one file, in this process and across processes,
// through open-file-description locks on bytes far beyond any data: a shared lock on
// "access X" while open for X, and on "deny X" while denying X.
constexpr off_t kShareBase = 0x7FFFFFFFFFFF0000;
enum { kAccessRead, kAccessWrite, kDenyRead, kDenyWrite };

bool OfdLock(int fd, int which, short type, bool test) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShareBase + which;
  fl.l_len = 1;
  if (test) {
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;
    return fl.l_type == F_UNLCK;
  }
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

HRESULT TakeShare(int fd, bool read, bool write, DWORD share) {
  bool denyRead = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ;
  bool denyWrite = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE;
  // Our access must not be denied by others, and what we deny must not be in use.
  if (read && !OfdLock(fd, kDenyRead, F_WRLCK, true)) return STG_E_SHAREVIOLATION;
  if (write && !OfdLock(fd, kDenyWrite, F_WRLCK, true)) return STG_E_SHAREVIOLATION;
  if (denyRead && !OfdLock(fd, kAccessRead, F_WRLCK, true)) return STG_E_SHAREVIOLATION;
  if (denyWrite && !OfdLock(fd, kAccessWrite, F_WRLCK, true)) return STG_E_SHAREVIOLATION;
  if (read) OfdLock(fd, kAccessRead, F_RDLCK, false);
  if (write) OfdLock(fd, kAccessWrite, F_RDLCK, false);
  if (denyRead) OfdLock(fd, kDenyRead, F_RDLCK, false);
  if (denyWrite) OfdLock(fd, kDenyWrite, F_RDLCK, false);
  return S_OK;
}

class FileLockBytes final : public ILockBytes {
 public:
  FileLockBytes(int fd, std::string path, std::u16string wpath, bool deleteOnRelease)
      : fd_(fd), path_(std::move(path)), wpath_(std::move(wpath)), delete_(deleteOnRelease) {}
  ~FileLockBytes() {
    if (delete_) unlink(path_.c_str());
    close(fd_);
  }
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ILockBytes) {
      *ppv = static_cast<ILockBytes *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++ref_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG r = --ref_;
    if (r == 0) delete this;
    return r;
  }
  STDMETHODIMP ReadAt(ULARGE_INTEGER off, void *pv, ULONG cb, ULONG *pcbRead) override {
    size_t done = 0;
    while (done < cb) {
      ssize_t n = pread(fd_, static_cast<char *>(pv) + done, cb - done, static_cast<off_t>(off.QuadPart + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (pcbRead) *pcbRead = static_cast<ULONG>(done);
        return STG_E_READFAULT;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    if (pcbRead) *pcbRead = static_cast<ULONG>(done);
    return S_OK;
  }
  STDMETHODIMP WriteAt(ULARGE_INTEGER off, const void *pv, ULONG cb, ULONG *pcbWritten) override {
    size_t done = 0;
    while (done < cb) {
      ssize_t n = pwrite(fd_, static_cast<const char *>(pv) + done, cb - done,
                         static_cast<off_t>(off.QuadPart + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (pcbWritten) *pcbWritten = static_cast<ULONG>(done);
        return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
      }
      done += static_cast<size_t>(n);
    }
    if (pcbWritten) *pcbWritten = static_cast<ULONG>(done);
    return S_OK;
  }
  STDMETHODIMP Flush() override { return fsync(fd_) == 0 ? S_OK : STG_E_WRITEFAULT; }
  STDMETHODIMP SetSize(ULARGE_INTEGER cb) override {
    return ftruncate(fd_, static_cast<off_t>(cb.QuadPart)) == 0 ? S_OK : FromErrno(errno);
  }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP Stat(STATSTG *st, DWORD flag) override {
    if (!st) return STG_E_INVALIDPOINTER;
    struct stat sb {};
    if (fstat(fd_, &sb) != 0) return FromErrno(errno);
    std::memset(st, 0, sizeof *st);
    st->type = STGTY_LOCKBYTES;
    st->cbSize.QuadPart = static_cast<uint64_t>(sb.st_size);
    if (!(flag & STATFLAG_NONAME)) st->pwcsName = qv::cfb::AllocName(wpath_);
    return S_OK;
  }

 private:
  std::atomic<ULONG> ref_{1};
  int fd_;
  std::string path_;
  std::u16string wpath_;
  bool delete_;
};

DWORD ShareOf(DWORD mode) {
  DWORD s = mode & 0x70;
  return s == 0 ? STGM_SHARE_DENY_NONE : s;
}

HRESULT CheckRootMode(DWORD mode) {
  if ((mode & 3) == 3) return STG_E_INVALIDFLAG;
  DWORD share = mode & 0x70;
  if (share > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
  return S_OK;
}

HRESULT OpenRoot(ILockBytes *lb, DWORD mode, bool create, uint16_t major, std::u16string path,
                 IStorage **pp) {
  auto file = std::make_shared<File>();
  lb->AddRef();
  file->lb = lb;
  file->path = std::move(path);
  file->writable = (mode & 3) != STGM_READ;
  file->transacted = (mode & STGM_TRANSACTED) != 0;
  if (create) {
    file->InitEmpty(major);
    file->root->mtime = qv::cfb::Now();
    ULARGE_INTEGER zero{};
    lb->SetSize(zero);
    if (HRESULT hr = file->Write(*file->root); FAILED(hr)) return hr;
  } else if (HRESULT hr = file->Load(); FAILED(hr)) {
    return hr;
  }
  return qv::cfb::CreateRootStorage(std::move(file), mode, pp);
}

HRESULT CreateOnPath(const OLECHAR *name, DWORD mode, uint16_t major, IStorage **pp) {
  if (!pp) return STG_E_INVALIDPOINTER;
  *pp = nullptr;
  if (HRESULT hr = CheckRootMode(mode); FAILED(hr)) return hr;
  if ((mode & 3) == STGM_READ) return STG_E_INVALIDFLAG;
  if (mode & STGM_CONVERT) return STG_E_INVALIDFLAG;
  std::string path;
  std::u16string wpath;
  bool deleteOnRelease = (mode & STGM_DELETEONRELEASE) != 0;
  int fd;
  if (!name) {
    const char *tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/~stgXXXXXX";
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
    deleteOnRelease = true;
  } else {
    wpath = name;
    path = qv::Utf16ToUtf8(wpath);
    if (path.empty()) return STG_E_INVALIDNAME;
    int flags = O_RDWR | O_CREAT | O_CLOEXEC;
    if (!(mode & STGM_CREATE)) flags |= O_EXCL;
    fd = open(path.c_str(), flags, 0666);
    if (fd < 0) return FromErrno(errno);
  }
  wpath = qv::Utf8ToUtf16(path);
  if (HRESULT hr = TakeShare(fd, true, true, ShareOf(mode)); FAILED(hr)) {
    close(fd);
    return hr;
  }
  auto *lb = new (std::nothrow) FileLockBytes(fd, path, wpath, deleteOnRelease);
  if (!lb) {
    close(fd);
    return STG_E_INSUFFICIENTMEMORY;
  }
  HRESULT hr = OpenRoot(lb, mode, true, major, wpath, pp);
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
    if (opts->usVersion >= 2 && opts->ulSectorSize == 4096) major = 4;
    else if (opts->ulSectorSize != 0 && opts->ulSectorSize != 512) return STG_E_INVALIDPARAMETER;
  }
  IStorage *stg = nullptr;
  HRESULT hr = CreateOnPath(pwcsName, grfMode, major, &stg);
  if (FAILED(hr)) return hr;
  hr = stg->QueryInterface(riid, ppObjectOpen);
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
  std::string path = qv::Utf16ToUtf8(wpath);
  bool write = (grfMode & 3) != STGM_READ;
  int fd = open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  struct stat sb {};
  if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    close(fd);
    return STG_E_ACCESSDENIED;
  }
  if (HRESULT hr = TakeShare(fd, (grfMode & 3) != STGM_WRITE, write, ShareOf(grfMode)); FAILED(hr)) {
    close(fd);
    return hr;
  }
  auto *lb = new (std::nothrow) FileLockBytes(fd, path, wpath, (grfMode & STGM_DELETEONRELEASE) != 0);
  if (!lb) {
    close(fd);
    return STG_E_INSUFFICIENTMEMORY;
  }
  HRESULT hr = OpenRoot(lb, grfMode, false, 3, wpath, ppstgOpen);
  lb->Release();
  return hr;
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes *plkbyt, DWORD grfMode, DWORD, IStorage **ppstgOpen) {
  if (!ppstgOpen || !plkbyt) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (HRESULT hr = CheckRootMode(grfMode); FAILED(hr)) return hr;
  if ((grfMode & 3) == STGM_READ) return STG_E_INVALIDFLAG;
  if (!(grfMode & STGM_CREATE)) {
    STATSTG st{};
    if (SUCCEEDED(plkbyt->Stat(&st, STATFLAG_NONAME)) && st.cbSize.QuadPart > 0)
      return STG_E_FILEALREADYEXISTS;
  }
  return OpenRoot(plkbyt, grfMode, true, 3, u"", ppstgOpen);
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes *plkbyt, IStorage *pstgPriority, DWORD grfMode, SNB, DWORD,
                                   IStorage **ppstgOpen) {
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
  return got == 8 && std::memcmp(h, sig, 8) == 0 ? S_OK : S_FALSE;
}

HRESULT StgIsStorageFile(const OLECHAR *pwcsName) {
  if (!pwcsName || !*pwcsName) return STG_E_INVALIDNAME;
  std::string path = qv::Utf16ToUtf8(pwcsName);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  static const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  uint8_t h[8];
  ssize_t n = pread(fd, h, 8, 0);
  close(fd);
  return n == 8 && std::memcmp(h, sig, 8) == 0 ? S_OK : S_FALSE;
}

HRESULT StgSetTimes(const OLECHAR *lpszName, const FILETIME *, const FILETIME *patime, const FILETIME *pmtime) {
  if (!lpszName) return STG_E_INVALIDNAME;
  std::string path = qv::Utf16ToUtf8(lpszName);
  auto toTs = [](const FILETIME *t, timespec *ts) {
    if (!t) {
      ts->tv_sec = 0;
      ts->tv_nsec = UTIME_OMIT;
      return;
    }
    uint64_t v = (static_cast<uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime;
    int64_t unix100 = static_cast<int64_t>(v) - 116444736000000000ll;
    ts->tv_sec = static_cast<time_t>(unix100 / 10000000);
    ts->tv_nsec = static_cast<long>((unix100 % 10000000) * 100);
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
  HRESULT hr = pStg->Stat(&st, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  *pclsid = st.clsid;
  return S_OK;
}

HRESULT WriteClassStg(IStorage *pStg, REFCLSID rclsid) {
  if (!pStg) return E_INVALIDARG;
  return pStg->SetClass(rclsid);
}

HRESULT ReadClassStm(IStream *pStm, CLSID *pclsid) {
  if (!pStm || !pclsid) return E_INVALIDARG;
  uint8_t b[16];
  ULONG got = 0;
  HRESULT hr = pStm->Read(b, 16, &got);
  if (FAILED(hr)) return hr;
  if (got != 16) return STG_E_READFAULT;
  pclsid->Data1 = static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16)) | (static_cast<uint32_t>(b[3]) << 24);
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
  std::memcpy(b + 8, rclsid.Data4, 8);
  ULONG put = 0;
  HRESULT hr = pStm->Write(b, 16, &put);
  if (FAILED(hr)) return hr;
  return put == 16 ? S_OK : STG_E_MEDIUMFULL;
}
