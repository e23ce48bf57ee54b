/*
 * Carries out the Windows file calls on Linux: a wide name becomes a UTF-8 path, a system call
 * does the work, and a failure becomes a false or invalid result with the thread's last error.
 * CreateFileW wraps a descriptor in a FileObject behind a handle; the calls that take a handle
 * look the object up, and its destructor closes the descriptor. Share modes and range locks are
 * OFD locks on the file itself, so they hold between processes, with flock as a short gate around
 * check-then-lock steps. Searches keep a ready-made list of entries, and volume queries use the
 * kernel's mount tables.
 */
#include "platform/kernel/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file_internal.h"
#include "platform/kernel/ofd_lock_internal.h"
#include "platform/kernel/systime.h"

using namespace qv::kernel;
using qv::SetLastErrorFromErrno;

namespace {

// Files opened delete-on-close that are still open when the process ends go with it, as they
// go when a process's last handle closes at its end. Never destroyed: handles may close during
// the static destructors, after the end's removal ran.
class OpenDeletedOnClose {
 public:
  // First use creates the list and registers its removal with atexit in the same one-time
  // initialisation, so the handler is registered once however many threads arrive together.
  static OpenDeletedOnClose &Get() {
    static OpenDeletedOnClose *const kOne = [] {
      auto *one = new OpenDeletedOnClose;
      std::atexit([] { Get().RemoveAll(); });
      return one;
    }();
    return *kOne;
  }
  void Add(const std::string &path) {
    std::lock_guard lock(mu_);
    paths_.insert(path);
  }
  // Takes out a single entry: erasing by key would also drop the entries of other handles on the
  // same path. A path that RemoveAll has already taken is simply not found.
  void Forget(const std::string &path) {
    std::lock_guard lock(mu_);
    if (auto it = paths_.find(path); it != paths_.end()) paths_.erase(it);
  }

 private:
  // Runs at process exit. The result of unlink is ignored, since a file may be gone already.
  void RemoveAll() {
    std::lock_guard lock(mu_);
    for (const std::string &path : paths_) unlink(path.c_str());
    paths_.clear();
  }
  std::mutex mu_;
  // A multiset, because two handles may hold the same path delete-on-close: after Add, Add, Forget
  // one entry is still left for RemoveAll.
  std::multiset<std::string> paths_;
};

}  // namespace

namespace qv::kernel {

// The last reference to the object closes the file. The unlink comes before Forget: the other way
// round, a process ending between the two would leave the file behind.
FileObject::~FileObject() {
  if (fd >= 0) {
    if (deleteOnClose && !path.empty()) {
      unlink(path.c_str());
      OpenDeletedOnClose::Get().Forget(path);
    }
    close(fd);
  }
}

// The returned reference keeps the object, and with it the descriptor, alive until the caller
// drops it, even if the handle is closed by another thread meanwhile. Null when the handle is not
// a file; the callers here then return failure without setting an error of their own.
std::shared_ptr<FileObject> LookupFile(HANDLE h) { return LookupAs<FileObject>(h, Kind::File); }

}  // namespace qv::kernel

namespace {

// Share modes between all opens of a file, in this and other processes, are kept as
// OFD read locks on marker bytes far beyond any data. Each open holds the markers of
// its access and of what it denies; a new open checks the markers that would conflict.
constexpr off_t kShareBase = 0x7FFFFFFF00000000LL;
// One byte for each fact, so that they can be tested and held separately. An open for reading that
// shares only FILE_SHARE_READ holds kAccRead and kDenyWrite; a later open for writing finds
// kDenyWrite held and is refused.
constexpr off_t kAccRead = kShareBase + 1, kAccWrite = kShareBase + 2, kDenyRead = kShareBase + 3,
                kDenyWrite = kShareBase + 4;

// Holds an exclusive flock on the file for the life of the object. The lock belongs to the open
// file description, so it also keeps out a handle of this same process that was opened separately.
class Gate {
 public:
  explicit Gate(int fd) : fd_(fd) {
    // A signal can interrupt the wait, which then starts again.
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~Gate() { flock(fd_, LOCK_UN); }
  // A copy's destructor would unlock the file while the first object still counts on the lock.
  Gate(const Gate &) = delete;
  Gate &operator=(const Gate &) = delete;

 private:
  int fd_;
};

// Returns false (sharing violation) when the open conflicts with an existing one.
bool ApplyShareMode(int fd, bool read, bool write, DWORD share, bool readable) {
  // An open without data access (attributes, times) neither conflicts nor denies.
  if (!read && !write) return true;
  // Markers are read locks, which need a readable descriptor; a write-only open that
  // could not be made readable is checked but leaves no markers.
  // The check and the markers happen under an exclusive gate, so that two opens at the
  // same moment cannot both pass. flock works on descriptors of any open mode and does
  // not meet the byte-range locks.
  Gate gate(fd);
  // Each test pairs a claim of this open with the opposite claim of the others: its access against
  // their denials, its denials against their access. The probe asks for a write lock because the
  // markers are read locks, which many opens can share and which would not conflict with another
  // read lock.
  bool ok = !(read && OfdHeldByOther(fd, F_WRLCK, kDenyRead, 1)) &&
            !(write && OfdHeldByOther(fd, F_WRLCK, kDenyWrite, 1)) &&
            !(!(share & FILE_SHARE_READ) && OfdHeldByOther(fd, F_WRLCK, kAccRead, 1)) &&
            !(!(share & FILE_SHARE_WRITE) && OfdHeldByOther(fd, F_WRLCK, kAccWrite, 1));
  // The markers are set before the gate opens. No code here takes them off again: they go when the
  // open file description is closed.
  if (ok && readable) {
    if (read) OfdLock(fd, F_RDLCK, kAccRead, 1, false);
    if (write) OfdLock(fd, F_RDLCK, kAccWrite, 1, false);
    if (!(share & FILE_SHARE_READ)) OfdLock(fd, F_RDLCK, kDenyRead, 1, false);
    if (!(share & FILE_SHARE_WRITE)) OfdLock(fd, F_RDLCK, kDenyWrite, 1, false);
  }
  return ok;
}

// A missing file in an existing folder is ERROR_FILE_NOT_FOUND; a missing folder is
// ERROR_PATH_NOT_FOUND.
DWORD NotFoundError(const std::string &path) {
  // For /a/b/c.txt the folder /a/b is examined: if it exists, only the file is missing. A bare
  // name, or one directly under the root, has a folder that needs no check.
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  std::string dir = path.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

// Only ENOENT needs the path, because that one errno stands for two Windows numbers.
DWORD PathError(int err, const std::string &path) {
  if (err == ENOENT) return NotFoundError(path);
  return qv::Win32FromErrno(err);
}

// Returns FALSE whatever the error, so that a caller can report and leave in one statement. The
// errno value comes in as an argument because the stat in NotFoundError may change errno itself.
BOOL FailPath(int err, const std::string &path) {
  SetLastError(PathError(err, path));
  return FALSE;
}

// A null name gives ERROR_INVALID_PARAMETER, an empty one ERROR_PATH_NOT_FOUND. The error is set
// here, so the caller only has to return its own failure value.
bool CheckName(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(name ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

DWORD AttributesOf(const struct stat &st, const std::string &path) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  // Read-only means that nobody has write permission: mode 0444 counts as read-only, 0464 does
  // not.
  if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) a |= FILE_ATTRIBUTE_READONLY;
  auto slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A leading dot hides a name, but the folder entries . and .. stay visible: the length test
  // excludes the first, the comparison the second.
  if (base.size() > 1 && base[0] == '.' && base != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) a |= FILE_ATTRIBUTE_DEVICE;
  if (S_ISREG(st.st_mode)) a |= FILE_ATTRIBUTE_ARCHIVE;
  return a;
}

// Used to estimate the creation time. A file written at 100 whose mode changes at 200 has
// modification time 100 and status change time 200; the earlier one is nearer to its creation. The
// result refers to one of the arguments and must not outlive them.
const timespec &Earlier(const timespec &a, const timespec &b) {
  return (a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec)) ? a : b;
}

FILETIME FromTimespec(const timespec &ts) { return qv::FileTimeFromUnix(ts.tv_sec, ts.tv_nsec); }

// Copies from the current position of `in` to its end. write may take only part of the buffer, so
// the inner loop goes on from the offset reached. On false, errno is that of the failed call.
bool CopyFd(int in, int out) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t off = 0; off < n;) {
      ssize_t w = write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      off += w;
    }
  }
}

// Purely textual: x gives ., /x gives / and /a/x gives /a.
std::string DirOf(const std::string &path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A changed name is durable only once the folder that holds it has been flushed. This is best
// effort: a folder that cannot be opened or synced is not reported.
void SyncDir(const std::string &path) {
  int d = open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    fsync(d);
    close(d);
  }
}

// Copies `from` to a temporary file beside `to`, then moves it into place: with
// `noReplace` by link (fails with EEXIST), otherwise by rename.
int CopyIntoPlace(const std::string &from, const std::string &to, bool noReplace) {
  // Returns 0 or an errno value. The temporary file lives in the target's folder so that the final
  // link or rename stays within one file system, and no partial file ever shows under the target's
  // name.
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st;
  fstat(in, &st);
  if (S_ISDIR(st.st_mode)) {
    close(in);
    return EISDIR;
  }
  std::string tmp = to + ".qvtmpXXXXXX";
  int out = mkstemp(tmp.data());
  if (out < 0) {
    int e = errno;
    close(in);
    return e;
  }
  int err = 0;
  // The data is flushed before the file gets its final name, so that after a crash the name does
  // not lead to a half-written file. EIO covers a failure that left errno at zero.
  if (!CopyFd(in, out) || fsync(out) != 0) err = errno ? errno : EIO;
  // mkstemp creates the file with mode 0600 and the writes have just changed its times, so
  // permissions and times are copied from the source only after the data is in.
  fchmod(out, st.st_mode & 07777);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out, times);
  close(in);
  close(out);
  if (!err) {
    // link refuses an existing target in the same step that creates the name, which a check
    // followed by rename could not guarantee. The temporary name is then a second one and is
    // removed.
    if (noReplace) {
      if (link(tmp.c_str(), to.c_str()) != 0) err = errno;
      unlink(tmp.c_str());
    } else if (rename(tmp.c_str(), to.c_str()) != 0) {
      err = errno;
    }
  }
  if (err) unlink(tmp.c_str());
  return err;
}

}  // namespace

namespace qv {
// The descriptor is only lent: the FileObject still owns and closes it, so the caller must not.
// The result is -1 when the handle is not a file.
int FileDescriptor(HANDLE h) {
  auto f = LookupFile(h);
  return f ? f->fd : -1;
}

bool StartWriteBack(HANDLE h, uint64_t offset, uint64_t length) {
  auto f = LookupFile(h);
  // Written as a subtraction because offset + length could overflow. The end of the range must not
  // pass INT64_MAX, since both values are cast to the signed off_t below.
  if (!f || f->fd < 0 || offset > uint64_t(INT64_MAX) || length > uint64_t(INT64_MAX) - offset)
    return false;
  // With this flag alone the kernel starts writing the dirty pages without waiting for them to
  // finish, and the file's metadata is not flushed. It therefore cannot replace FlushFileBuffers.
  return sync_file_range(f->fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                         SYNC_FILE_RANGE_WRITE) == 0;
}

std::u16string CanonicalPath(const char16_t *path) {
  if (!path || !*path) return {};
  char buf[PATH_MAX];
  // realpath resolves symbolic links, . and .., and needs the whole path to exist; otherwise the
  // result is empty.
  if (!realpath(PathToUtf8(path).c_str(), buf)) return {};
  return Utf8ToUtf16(buf);
}

bool SameFile(const char16_t *a, const char16_t *b) {
  if (!a || !b) return false;
  struct stat sa, sb;
  if (stat(PathToUtf8(a).c_str(), &sa) != 0 || stat(PathToUtf8(b).c_str(), &sb) != 0) return false;
  // Device and inode together identify a file, so two hard links, or a symbolic link and its
  // target, count as the same file.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
}  // namespace qv

// The security attributes and the template handle are ignored. The steps depend on their order:
// open or create without touching existing data, check the share mode, truncate, then insert the
// handle. An open refused for sharing thus leaves the old contents alone.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD flags, HANDLE) {
  if (!CheckName(name)) return INVALID_HANDLE_VALUE;
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = PathToUtf8(name);
  bool read = access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
  bool write = access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
  if (disposition == TRUNCATE_EXISTING && !write) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }

  struct stat st;
  bool existed = stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS and a disposition that neither creates
    // nor empties. It gets a read-only descriptor and leaves no share-mode markers.
    if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_NEW ||
        disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
      SetLastError(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      SetLastError(PathError(errno, path));
      return INVALID_HANDLE_VALUE;
    }
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    f->path = path;
    f->isDirectory = true;
    f->canRead = read;
    SetLastError(ERROR_SUCCESS);
    return Insert(f);
  }

  // Matters only when this open creates the file, and the umask narrows it further. A file created
  // with 0444 can still be written through this very descriptor, since permissions are checked at
  // later opens.
  mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // Always try to be readable, so that the share-mode markers can be held.
  bool readable = true;
  // O_RDWR is tried even when only writing was asked for. If the file may not be read and the
  // caller did not ask to read, O_WRONLY is the second choice and `readable` records that no
  // markers can be held. A caller that also wants to read gets the failure.
  auto openAs = [&](int oflags) {
    if (!write) return open(path.c_str(), oflags | O_RDONLY, mode);
    int fd = open(path.c_str(), oflags | O_RDWR, mode);
    if (fd < 0 && errno == EACCES && !read) {
      fd = open(path.c_str(), oflags | O_WRONLY, mode);
      readable = false;
    }
    return fd;
  };
  // Whether this open made the file is known exactly (O_EXCL), so that a failed share
  // check removes only a file of its own making, never one another opener just made.
  bool created = false;
  int fd = -1;
  if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
    fd = openAs(O_CLOEXEC);
  } else {
    // Creating and opening are separate calls, and the file can appear or vanish between them.
    // With CREATE_ALWAYS and OPEN_ALWAYS a round tries both; ENOENT from the second starts another
    // round, and the limit of eight keeps a file that comes and goes from holding the loop
    // forever.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      fd = openAs(O_CLOEXEC | O_CREAT | O_EXCL);
      if (fd >= 0) {
        created = true;
      } else if (errno == EEXIST && disposition != CREATE_NEW) {
        fd = openAs(O_CLOEXEC);  // there already; gone again in between means retry
        if (fd < 0 && errno != ENOENT) break;
      } else {
        break;
      }
    }
  }
  if (fd < 0) {
    // The general table would turn EEXIST into ERROR_ALREADY_EXISTS; a failed open reports
    // ERROR_FILE_EXISTS instead.
    DWORD e = errno == EEXIST ? ERROR_FILE_EXISTS : PathError(errno, path);
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  if (!ApplyShareMode(fd, read, write, share, readable)) {
    close(fd);
    if (created) unlink(path.c_str());
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  // Truncation waits until the share check allowed the open.
  if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && !created &&
      ftruncate(fd, 0) != 0) {
    // Saved first, because close may overwrite errno.
    int e = errno;
    close(fd);
    SetLastErrorFromErrno(e);
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<FileObject>();
  f->fd = fd;
  f->path = path;
  f->canRead = read;
  f->canWrite = write;
  f->deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  // Registered only after the share check has passed, so that a refused open never marks another
  // opener's file for removal.
  if (f->deleteOnClose && !path.empty()) OpenDeletedOnClose::Get().Add(path);
  HANDLE h = Insert(f);
  // The last error also informs on success: ERROR_ALREADY_EXISTS tells a CREATE_ALWAYS or
  // OPEN_ALWAYS caller that the file was there before. It is set after Insert so that nothing in
  // between can replace it.
  SetLastError(!created && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return h;
}

namespace {
// Moves `len` bytes with read/write, or with pread/pwrite at the OVERLAPPED's offset,
// going on after interruptions and short transfers; a read stops at the end of the file.
BOOL Transfer(HANDLE h, bool writing, void *buf, DWORD len, LPDWORD doneOut, LPOVERLAPPED ov) {
  // Cleared before the checks, so that a call that fails early leaves 0 and not an old count.
  if (doneOut) *doneOut = 0;
  auto f = LookupFile(h);
  if (!f) return FALSE;
  if (writing ? !f->canWrite : (!f->canRead || f->isDirectory)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!buf && len) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  auto *p = static_cast<char *>(buf);
  size_t done = 0;
  // OffsetHigh 1 and Offset 0x10 give 0x100000010. With an OVERLAPPED the descriptor's own
  // position is neither used nor moved; without one, read and write advance it.
  const off_t pos =
      ov ? static_cast<off_t>((static_cast<uint64_t>(ov->u.s.OffsetHigh) << 32) | ov->u.s.Offset)
         : 0;
  BOOL ok = TRUE;
  // A length of zero makes no system call and succeeds.
  while (done < len) {
    size_t want = len - done;
    off_t at = pos + static_cast<off_t>(done);
    ssize_t n = writing ? (ov ? pwrite(f->fd, p + done, want, at) : write(f->fd, p + done, want))
                        : (ov ? pread(f->fd, p + done, want, at) : read(f->fd, p + done, want));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno();
      ok = FALSE;
      break;
    }
    // A read that meets the end of the file is a success with a smaller count; TRUE with a count
    // of 0 is how a caller recognises the end.
    if (n == 0) {
      if (writing) {  // nothing taken: a full device
        SetLastError(ERROR_DISK_FULL);
        ok = FALSE;
      }
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Reported on failure too, since the bytes moved before the error did go through.
  if (doneOut) *doneOut = static_cast<DWORD>(done);
  if (ov && ok) ov->InternalHigh = done;
  return ok;
}
}  // namespace

BOOL ReadFile(HANDLE h, LPVOID buf, DWORD toRead, LPDWORD readOut, LPOVERLAPPED ov) {
  return Transfer(h, false, buf, toRead, readOut, ov);
}

BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD toWrite, LPDWORD written, LPOVERLAPPED ov) {
  // The cast only serves the shared signature: with `writing` set, Transfer reads from the buffer
  // and does not change it.
  return Transfer(h, true, const_cast<void *>(buf), toWrite, written, ov);
}

// Works out an absolute target in 64 bits and then seeks to it. In a file of 100 bytes, FILE_END
// with -30 has base 100 and target 70. A target past the end is accepted; the file itself grows
// only when something is written there.
BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPos, DWORD method) {
  auto f = LookupFile(h);
  if (!f) return FALSE;
  int whence = method == FILE_BEGIN     ? SEEK_SET
               : method == FILE_CURRENT ? SEEK_CUR
               : method == FILE_END     ? SEEK_END
                                        : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  off_t cur = lseek(f->fd, 0, whence == SEEK_SET ? SEEK_SET : whence);
  if (cur < 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  int64_t base = whence == SEEK_SET ? 0 : cur;
  int64_t target;
  if (__builtin_add_overflow(base, distance.QuadPart, &target) || target < 0) {
    if (whence != SEEK_SET) lseek(f->fd, cur, SEEK_SET);  // SEEK_END moved it
    SetLastError(ERROR_NEGATIVE_SEEK);
    return FALSE;
  }
  if (lseek(f->fd, target, SEEK_SET) < 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  if (newPos) newPos->QuadPart = target;
  return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LPLONG distanceHigh, DWORD method) {
  LARGE_INTEGER d, out;
  // With a high part, the two halves form one signed 64-bit number and the low half is taken as
  // unsigned; without it the 32-bit distance keeps its sign. So -1 alone means one byte back,
  // while -1 with a high part of 0 means 4294967295 forward.
  d.QuadPart =
      distanceHigh
          ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                 static_cast<DWORD>(distance))
          : distance;
  if (!SetFilePointerEx(h, d, &out, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = out.u.HighPart;
  // The low word of a valid position can equal INVALID_SET_FILE_POINTER. The cleared last error
  // lets a caller tell that case from a failure.
  SetLastError(ERROR_SUCCESS);
  return out.u.LowPart;
}

// Cuts or extends the file to the current position, so callers seek first. Bytes added by
// extending read as zeros.
BOOL SetEndOfFile(HANDLE h) {
  auto f = LookupFile(h);
  if (!f) return FALSE;
  if (!f->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  auto f = LookupFile(h);
  if (!f) return FALSE;
  // fsync answers EINVAL for a descriptor that cannot be synced, such as a pipe; this is not
  // treated as a failure.
  if (fsync(f->fd) != 0 && errno != EINVAL) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

namespace qv {
// A single fstat supplies the size and the times, so the values belong to the same moment. Null
// outputs are skipped, which lets GetFileSizeEx and GetFileTime share this function.
BOOL GetFileSizeAndTimes(HANDLE h, PLARGE_INTEGER size, LPFILETIME creation,
                         LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = LookupFile(h);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  if (size) size->QuadPart = st.st_size;
  // Linux keeps no creation time in stat; the status change time stands in for it.
  if (creation) *creation = FromTimespec(Earlier(st.st_mtim, st.st_ctim));
  if (lastAccess) *lastAccess = FromTimespec(st.st_atim);
  if (lastWrite) *lastWrite = FromTimespec(st.st_mtim);
  return TRUE;
}
}  // namespace qv

BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  return qv::GetFileSizeAndTimes(h, size, nullptr, nullptr, nullptr);
}

DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(h, &s)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(s.u.HighPart);
  // INVALID_FILE_SIZE can also be the low word of a real size, so success has to be visible in the
  // last error.
  SetLastError(ERROR_SUCCESS);
  return s.u.LowPart;
}

BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  return qv::GetFileSizeAndTimes(h, nullptr, creation, lastAccess, lastWrite);
}

// The creation time is ignored: futimens sets only the access and modification times.
BOOL SetFileTime(HANDLE h, const FILETIME *, const FILETIME *lastAccess,
                 const FILETIME *lastWrite) {
  auto f = LookupFile(h);
  if (!f) return FALSE;
  auto conv = [](const FILETIME *ft) {
    // UTIME_OMIT leaves a time as it is. It stays in place for a null pointer and for a FILETIME
    // of zero.
    timespec ts{0, UTIME_OMIT};
    if (ft && (ft->dwLowDateTime || ft->dwHighDateTime)) {
      // A FILETIME counts steps of 100 nanoseconds. A value of 15000000 after the shift to the
      // Unix epoch gives 1 second and 5000000 steps, which is 500000000 nanoseconds.
      int64_t v = static_cast<int64_t>(qv::FileTimeToU64(*ft) - qv::kFileTimeUnixEpoch);
      ts.tv_sec = v / 10000000;
      ts.tv_nsec = (v % 10000000) * 100;
    }
    return ts;
  };
  timespec times[2] = {conv(lastAccess), conv(lastWrite)};
  if (futimens(f->fd, times) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileType(HANDLE h) {
  auto f = LookupFile(h);
  if (!f) return FILE_TYPE_UNKNOWN;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

namespace {
// Takes the kernel lock and notes the range in f->locks. The object's mutex is held from the
// overlap check to the note, so two threads using one handle cannot both pass for the same range.
BOOL LockRange(HANDLE h, uint64_t off, uint64_t len, bool exclusive, bool wait) {
  auto f = LookupFile(h);
  if (!f) return FALSE;
  // The sum cannot wrap: `off` is at most 2^63 - 1 and `len` at most kShareBase, so it stays below
  // 2^64.
  if (len == 0 || off > static_cast<uint64_t>(LLONG_MAX) ||
      len > static_cast<uint64_t>(kShareBase) || off + len > static_cast<uint64_t>(kShareBase)) {
    // Ranges reaching the share-mode markers are refused.
    SetLastError(len == 0 ? ERROR_INVALID_PARAMETER : ERROR_LOCK_VIOLATION);
    return FALSE;
  }
  std::lock_guard lk(f->mu);
  // OFD locks of one open file description do not conflict with each other, so the kernel would
  // let a handle lock the same bytes twice; this list is what refuses it. Ranges that only touch
  // are fine: with 0 to 10 held, a range starting at 10 fails the test 10 < 10 and is allowed.
  for (auto &[o, l] : f->locks) {
    if (off < o + l && o < off + len) {
      SetLastError(ERROR_LOCK_VIOLATION);
      return FALSE;
    }
  }
  bool ok;
  if (!exclusive || f->canWrite) {
    ok = OfdLock(f->fd, exclusive ? F_WRLCK : F_RDLCK, static_cast<off_t>(off),
                 static_cast<off_t>(len), wait);
  } else {
    // A read-only descriptor cannot hold a write lock: it holds a read lock on a range
    // that nobody else locks, checked under the gate (a writer's lock taken in between
    // makes the read lock fail).
    for (;;) {
      {
        // The gate covers one attempt and is released before the pause. Held through the wait, it
        // would block each CreateFileW on this file that needs it for its share check.
        Gate gate(f->fd);
        ok = !OfdHeldByOther(f->fd, F_WRLCK, static_cast<off_t>(off), static_cast<off_t>(len)) &&
             OfdLock(f->fd, F_RDLCK, static_cast<off_t>(off), static_cast<off_t>(len), false);
      }
      if (ok || !wait) break;
      usleep(1000);
    }
  }
  if (!ok) {
    // fcntl gives EBADF when the descriptor's open mode does not permit the kind of lock, as with
    // a read lock on a write-only descriptor, so it is reported as missing access.
    SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_LOCK_VIOLATION);
    return FALSE;
  }
  f->locks.emplace_back(off, len);
  return TRUE;
}

BOOL UnlockRange(HANDLE h, uint64_t off, uint64_t len) {
  auto f = LookupFile(h);
  if (!f) return FALSE;
  std::lock_guard lk(f->mu);
  // Offset and length must both match a lock that was taken: a lock on bytes 0 to 100 cannot be
  // released in two halves.
  auto it = std::find(f->locks.begin(), f->locks.end(), std::make_pair(off, len));
  if (it == f->locks.end()) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  f->locks.erase(it);
  OfdLock(f->fd, F_UNLCK, static_cast<off_t>(off), static_cast<off_t>(len), false);
  return TRUE;
}

uint64_t U64(DWORD lo, DWORD hi) { return (static_cast<uint64_t>(hi) << 32) | lo; }
}  // namespace

BOOL LockFile(HANDLE h, DWORD offLow, DWORD offHigh, DWORD lenLow, DWORD lenHigh) {
  return LockRange(h, U64(offLow, offHigh), U64(lenLow, lenHigh), true, false);
}

BOOL UnlockFile(HANDLE h, DWORD offLow, DWORD offHigh, DWORD lenLow, DWORD lenHigh) {
  return UnlockRange(h, U64(offLow, offHigh), U64(lenLow, lenHigh));
}

// The start of the range comes from the OVERLAPPED, which is why it is required. The lock is
// shared unless LOCKFILE_EXCLUSIVE_LOCK is given, and the wait, unless LOCKFILE_FAIL_IMMEDIATELY
// forbids it, happens inside the call.
BOOL LockFileEx(HANDLE h, DWORD flags, DWORD, DWORD lenLow, DWORD lenHigh, LPOVERLAPPED ov) {
  if (!ov) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return LockRange(h, U64(ov->u.s.Offset, ov->u.s.OffsetHigh), U64(lenLow, lenHigh),
                   (flags & LOCKFILE_EXCLUSIVE_LOCK) != 0, !(flags & LOCKFILE_FAIL_IMMEDIATELY));
}

BOOL UnlockFileEx(HANDLE h, DWORD, DWORD lenLow, DWORD lenHigh, LPOVERLAPPED ov) {
  if (!ov) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return UnlockRange(h, U64(ov->u.s.Offset, ov->u.s.OffsetHigh), U64(lenLow, lenHigh));
}

// Deleting and moving ----------------------------------------------------------------------

BOOL DeleteFileW(LPCWSTR name) {
  if (!CheckName(name)) return FALSE;
  std::string path = PathToUtf8(name);
  struct stat st;
  // lstat looks at the link itself, so a symbolic link to a folder can be deleted like a file
  // while a real folder is refused.
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) return FailPath(errno, path);
  return TRUE;
}

// Follows the C runtime's convention: 0, or -1 with errno. The last error is not set here.
int _wunlink(const WCHAR *name) {
  if (!name) {
    errno = EINVAL;
    return -1;
  }
  return unlink(PathToUtf8(name).c_str());
}

// Unlike _wunlink this also removes an empty folder, because remove falls back on rmdir.
int _wremove(const WCHAR *name) {
  if (!name) {
    errno = EINVAL;
    return -1;
  }
  return remove(PathToUtf8(name).c_str());
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

// Tries a rename first and copies only when source and target are on different file systems, the
// caller allows it and the source is not a folder. Without MOVEFILE_REPLACE_EXISTING an existing
// target is refused twice: by the lstat below, and by RENAME_NOREPLACE in case the target appears
// after that check.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!CheckName(from)) return FALSE;
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::string src = PathToUtf8(from);
  struct stat sst;
  if (lstat(src.c_str(), &sst) != 0) return FailPath(errno, src);
  // A null target asks for deletion. A folder must be empty for rmdir to succeed.
  if (!to) {  // deletion
    if (S_ISDIR(sst.st_mode) ? rmdir(src.c_str()) != 0 : unlink(src.c_str()) != 0)
      return FailPath(errno, src);
    return TRUE;
  }
  std::string dst = PathToUtf8(to);
  bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  struct stat dst_st;
  if (lstat(dst.c_str(), &dst_st) == 0) {
    if (!replace) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // Replacing applies to files: an existing folder is refused even with
    // MOVEFILE_REPLACE_EXISTING.
    if (S_ISDIR(dst_st.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  int r = replace ? rename(src.c_str(), dst.c_str())
                  : renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
  if (r != 0 && errno == EINVAL && !replace) {
    // A file system without RENAME_NOREPLACE: link then unlink keeps the no-replace rule.
    if (link(src.c_str(), dst.c_str()) == 0) {
      unlink(src.c_str());
      r = 0;
    }
  }
  if (r != 0) {
    int e = errno;
    if (e == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (e == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(sst.st_mode)) {
      int ce = CopyIntoPlace(src, dst, !replace);
      if (ce) {
        SetLastError(ce == EEXIST ? ERROR_ALREADY_EXISTS : PathError(ce, dst));
        return FALSE;
      }
      // Removed only once the complete copy stands under the target's name, so a failure on the
      // way does not lose the file.
      unlink(src.c_str());
    } else {
      // The source was found above, so ENOENT here points to the target's folder and the error is
      // worked out from that path.
      return FailPath(e, e == ENOENT ? dst : src);
    }
  }
  if (flags & MOVEFILE_WRITE_THROUGH) SyncDir(dst);
  return TRUE;
}

// Both files must exist and neither may be a folder. The target's name is never without a file:
// the backup is a link or a copy, not a move, and the replacement arrives by rename in one step.
BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID,
                  LPVOID) {
  if (!CheckName(replaced) || !CheckName(replacement)) return FALSE;
  std::string target = PathToUtf8(replaced), source = PathToUtf8(replacement);
  struct stat tst, sst;
  if (stat(target.c_str(), &tst) != 0) return FailPath(errno, target);
  if (stat(source.c_str(), &sst) != 0) return FailPath(errno, source);
  if (S_ISDIR(tst.st_mode) || S_ISDIR(sst.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The replacement takes the replaced file's permissions.
  chmod(source.c_str(), tst.st_mode & 07777);
  if (backup && *backup) {
    std::string bak = PathToUtf8(backup);
    // A hard link keeps the old file under the backup name; replace any older backup.
    std::string tmp = bak + ".qvtmp";
    // A leftover under this name would make link fail. The detour is needed because link cannot
    // overwrite an older backup, while rename can.
    unlink(tmp.c_str());
    if (link(target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), bak.c_str()) != 0) {
      unlink(tmp.c_str());
      // A full copy stands in when linking is not possible, for example with a backup on another
      // file system. If that fails too, the target has not been touched.
      if (CopyIntoPlace(target, bak, false) != 0) {
        SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
        return FALSE;
      }
    }
  }
  if (rename(source.c_str(), target.c_str()) != 0) {
    int e = errno;
    // On different file systems the copy is built beside the target and renamed over it; removing
    // the source then completes the move.
    if (e == EXDEV && CopyIntoPlace(source, target, false) == 0) {
      unlink(source.c_str());
    } else {
      SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
      return FALSE;
    }
  }
  if (flags & REPLACEFILE_WRITE_THROUGH) SyncDir(target);
  return TRUE;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (!CheckName(from) || !CheckName(to)) return FALSE;
  std::string src = PathToUtf8(from), dst = PathToUtf8(to);
  struct stat st;
  if (stat(src.c_str(), &st) != 0) return FailPath(errno, src);
  // Refuses early, before any data is copied. A target that appears later is still caught by the
  // link in CopyIntoPlace, and both ways end in ERROR_FILE_EXISTS.
  if (failIfExists && stat(dst.c_str(), &st) == 0) {
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  int e = CopyIntoPlace(src, dst, failIfExists != 0);
  if (e) {
    // The source has been found by now, so a missing path is looked for on the target's side.
    SetLastError(e == EEXIST ? ERROR_FILE_EXISTS : PathError(e, dst));
    return FALSE;
  }
  return TRUE;
}

// Attributes and folders ------------------------------------------------------------------

DWORD GetFileAttributesW(LPCWSTR name) {
  if (!CheckName(name)) return INVALID_FILE_ATTRIBUTES;
  std::string path = PathToUtf8(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    FailPath(errno, path);
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st, path);
}

BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (!CheckName(name)) return FALSE;
  if (level != GetFileExInfoStandard || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = PathToUtf8(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FailPath(errno, path);
  auto *d = static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(info);
  d->dwFileAttributes = AttributesOf(st, path);
  d->ftCreationTime = FromTimespec(Earlier(st.st_mtim, st.st_ctim));
  d->ftLastAccessTime = FromTimespec(st.st_atim);
  d->ftLastWriteTime = FromTimespec(st.st_mtim);
  // What st_size means for a folder depends on the file system, so folders report 0. A file of
  // 0x100000005 bytes gives high part 1 and low part 5.
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}

// Only the read-only attribute has an effect. Setting it turns 0644 into 0444 and clearing it
// gives 0644 again, but write permission for group and others is not restored: 0666 comes back as
// 0644. A file its owner can already write keeps its mode.
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  if (!CheckName(name)) return FALSE;
  std::string path = PathToUtf8(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FailPath(errno, path);
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if (!(mode & S_IWUSR)) {
    mode |= S_IWUSR;
  }
  if (chmod(path.c_str(), mode) != 0) return FailPath(errno, path);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
  if (!CheckName(name)) return FALSE;
  std::string path = PathToUtf8(name);
  if (mkdir(path.c_str(), 0777) != 0) {
    // For mkdir, ENOENT concerns the folder above the new one, so it is a missing path without
    // further checks.
    SetLastError(errno == EEXIST   ? ERROR_ALREADY_EXISTS
                 : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                   : qv::Win32FromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR name) {
  if (!CheckName(name)) return FALSE;
  std::string path = PathToUtf8(name);
  if (rmdir(path.c_str()) != 0) {
    SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : PathError(errno, path));
    return FALSE;
  }
  return TRUE;
}

namespace {
// Copies `s` with its NUL into a buffer of `len` characters. Returns the length without
// the NUL, or the size needed with the NUL when it does not fit.
DWORD CopyOut(const std::u16string &s, LPWSTR buf, DWORD len) {
  // An equal length leaves no room for the NUL: for /tmp/ a buffer of 5 gives 6, and a buffer of 6
  // is filled and gives 5. A caller sees that the text was copied when the result is smaller than
  // its buffer size.
  if (!buf || len <= s.size()) return static_cast<DWORD>(s.size() + 1);
  std::copy(s.begin(), s.end(), buf);
  buf[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

std::string TempDir() {
  // An unset and an empty TMPDIR both lead to /tmp. The result ends in a slash, so a file name can
  // be appended directly.
  std::string d = qv::EnvValue("TMPDIR").value_or("");
  if (d.empty()) d = "/tmp";
  if (d.back() != '/') d.push_back('/');
  return d;
}

// Works on the text alone: the path need not exist and symbolic links are not followed.
// /a/./b/../c/ keeps the parts a and c and becomes /a/c/. A .. at the root has nothing to remove
// and is dropped.
std::string Normalise(const std::string &abs) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= abs.size()) {
    size_t j = abs.find('/', i);
    if (j == std::string::npos) j = abs.size();
    std::string c = abs.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string out;
  for (auto &p : parts) out += "/" + p;
  if (out.empty()) out = "/";
  // A trailing separator of the input is kept, as Windows keeps it.
  if (abs.size() > 1 && abs.back() == '/' && out != "/") out.push_back('/');
  return out;
}

std::string Cwd() {
  char buf[PATH_MAX];
  // Falls back to the root when the folder cannot be determined, for instance because it was
  // removed, so callers need no error path.
  if (!getcwd(buf, sizeof buf)) return "/";
  return buf;
}
}  // namespace

DWORD GetTempPathW(DWORD bufLen, LPWSTR buf) {
  return CopyOut(qv::Utf8ToUtf16(TempDir()), buf, bufLen);
}

// With a nonzero `unique` only the name is formed and no file is made or looked for. With 0 an
// empty file is created, which reserves the name for the caller.
UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR out) {
  if (!path || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string dir(path);
  if (dir.empty()) dir = u".";
  if (dir.back() != u'/') dir.push_back(u'/');
  std::u16string pre = prefix ? std::u16string(prefix).substr(0, 3) : std::u16string();
  // The 8 covers four hexadecimal digits and .tmp, the 1 the NUL. Since no length is passed in,
  // `out` must have room for MAX_PATH characters.
  if (dir.size() + pre.size() + 8 + 1 > MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  struct stat st;
  std::string udir = qv::Utf16ToUtf8(dir);
  if (stat(udir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  auto form = [&](UINT n) {
    char hex[8];
    // The mask keeps the number to four digits at most: 0x512AB is written as 12AB.
    snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
    return dir + pre + qv::Widen(hex) + u".tmp";
  };
  if (unique != 0) {
    std::u16string name = form(unique);
    std::copy(name.begin(), name.end(), out);
    out[name.size()] = 0;
    return unique & 0xFFFF;
  }
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  // Spreads the starting points so that callers running side by side seldom try the same numbers.
  // Uniqueness does not depend on this; O_EXCL below decides who gets a name.
  unsigned start = (rd() ^ static_cast<unsigned>(getpid()) ^ counter.fetch_add(7919)) & 0xFFFF;
  for (unsigned i = 0; i < 0x10000; ++i) {
    UINT n = (start + i) & 0xFFFF;
    // 0 is the failure result, so it cannot serve as a number.
    if (n == 0) continue;
    std::u16string name = form(n);
    int fd = open(qv::Utf16ToUtf8(name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      std::copy(name.begin(), name.end(), out);
      out[name.size()] = 0;
      return n;
    }
    // Only a name already taken is worth another try; an error such as missing permission would
    // come back for the other numbers too.
    if (errno != EEXIST) {
      SetLastErrorFromErrno();
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetFullPathNameW(LPCWSTR name, DWORD bufLen, LPWSTR buf, LPWSTR *filePart) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string p = PathToUtf8(name);
  // At the root this gives two slashes in a row; Normalise drops the empty part between them.
  if (p[0] != '/') p = Cwd() + "/" + p;
  std::u16string full = qv::Utf8ToUtf16(Normalise(p));
  DWORD r = CopyOut(full, buf, bufLen);
  // The result equals the length only when CopyOut filled the buffer; otherwise there is no text
  // to point into and *filePart is left alone. A path that ends in a slash has no file part and
  // gives null.
  if (buf && r == full.size() && filePart) {
    auto slash = full.rfind(u'/');
    *filePart = (slash + 1 < full.size()) ? buf + slash + 1 : nullptr;
  }
  return r;
}

DWORD GetCurrentDirectoryW(DWORD bufLen, LPWSTR buf) {
  return CopyOut(qv::Utf8ToUtf16(Cwd()), buf, bufLen);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (!CheckName(path)) return FALSE;
  std::string p = PathToUtf8(path);
  if (chdir(p.c_str()) != 0) return FailPath(errno, p);
  return TRUE;
}

DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufLen) {
  if (!CheckName(shortPath)) return 0;
  struct stat st;
  std::string p = PathToUtf8(shortPath);
  if (stat(p.c_str(), &st) != 0) {
    FailPath(errno, p);
    return 0;
  }
  // An existing path is returned exactly as it was given, because there are no separate short
  // names to expand. GetShortPathNameW relies on the same behaviour.
  return CopyOut(shortPath, longPath, bufLen);
}

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD bufLen) {
  return GetLongPathNameW(longPath, shortPath, bufLen);
}

BOOL PathFileExistsW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  struct stat st;
  return stat(PathToUtf8(path).c_str(), &st) == 0;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path || !more) return FALSE;
  // Both texts are copied before `path` is written. Leading slashes of `more` are dropped so that
  // it is always appended: /a and /b give /a/b. The caller's buffer must have room for MAX_PATH
  // characters.
  std::u16string a(path), b(more);
  while (!b.empty() && b.front() == u'/') b.erase(b.begin());
  if (!a.empty() && a.back() != u'/' && !b.empty()) a.push_back(u'/');
  a += b;
  if (a.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  std::copy(a.begin(), a.end(), path);
  path[a.size()] = 0;
  return TRUE;
}

// Searches --------------------------------------------------------------------------------

namespace {
// A search in progress. FindFirstFileW collects the whole result at once and FindNextFileW walks
// through it by `next`, so later changes in the folder do not show.
class FindObject : public Object {
 public:
  FindObject() : Object(Kind::Find) {}
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

// '*' and '?' as Windows patterns have them; every other character stands for itself.
bool WildMatch(const char *pat, const char *name) {
  // Remembers only the latest star. On a mismatch that star takes one more character and matching
  // resumes behind it: for *.txt and a.txt the dot fails against a, the star takes the a, and the
  // rest fits. Earlier stars need no second try, which makes recursion unnecessary.
  const char *star = nullptr, *resume = nullptr;
  while (*name) {
    if (*pat == '?' || *pat == *name) {
      ++pat;
      ++name;
    } else if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (star) {
      pat = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  return *pat == 0;
}

bool FillFindData(const std::string &dir, const std::string &name, WIN32_FIND_DATAW &d) {
  std::string full = dir + "/" + name;
  struct stat st;
  // stat describes a link's target; lstat steps in for a link whose target is missing, so that it
  // is still listed.
  if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) return false;
  std::u16string w = qv::Utf8ToUtf16(name);
  // The name must leave room for its NUL. The copy below does not write one; it comes from
  // clearing the structure.
  if (w.size() >= MAX_PATH) return false;
  std::memset(&d, 0, sizeof d);
  d.dwFileAttributes = AttributesOf(st, name);
  d.ftCreationTime = FromTimespec(Earlier(st.st_mtim, st.st_ctim));
  d.ftLastAccessTime = FromTimespec(st.st_atim);
  d.ftLastWriteTime = FromTimespec(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d.nFileSizeLow = static_cast<DWORD>(size);
  std::copy(w.begin(), w.end(), d.cFileName);
  return true;
}
}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !*pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string p = PathToUtf8(pattern);
  auto slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  std::string pat = slash == std::string::npos ? p : p.substr(slash + 1);
  // In Windows patterns *.* means every file, but the matcher would refuse names without a dot.
  if (pat == "*.*") pat = "*";
  if (pat.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<FindObject>();
  bool wild = pat.find_first_of("*?") != std::string::npos;
  // Without wildcards the single name is examined directly and the folder is not read.
  if (!wild) {
    WIN32_FIND_DATAW d;
    if (!FillFindData(dir, pat, d)) {
      FailPath(ENOENT, dir + "/" + pat);
      return INVALID_HANDLE_VALUE;
    }
    f->entries.push_back(d);
  } else {
    DIR *dp = opendir(dir.c_str());
    if (!dp) {
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                       : qv::Win32FromErrno(errno));
      return INVALID_HANDLE_VALUE;
    }
    std::vector<std::string> names;
    while (dirent *e = readdir(dp)) {
      if (WildMatch(pat.c_str(), e->d_name)) names.emplace_back(e->d_name);
    }
    closedir(dp);
    // readdir promises no order; sorting makes the same folder give the same sequence each time.
    std::sort(names.begin(), names.end());
    for (auto &n : names) {
      WIN32_FIND_DATAW d;
      // A file that vanished after readdir is left out and does not end the search.
      if (FillFindData(dir, n, d)) f->entries.push_back(d);
    }
  }
  if (f->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = f->entries[0];
  f->next = 1;
  SetLastError(ERROR_SUCCESS);
  return Insert(f);
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  auto f = LookupAs<FindObject>(find, Kind::Find);
  if (!f) return FALSE;
  if (f->next >= f->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = f->entries[f->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // The kind check keeps this call from removing a handle that is not a search.
  if (!LookupAs<FindObject>(find, Kind::Find)) return FALSE;
  Remove(find);
  return TRUE;
}

// Volumes ---------------------------------------------------------------------------------

namespace {
struct Mount {
  std::string dir, type, device;
};

// The mount that holds `path` (the longest matching mount point).
bool FindMount(const std::string &path, Mount &out) {
  FILE *f = setmntent("/proc/self/mounts", "r");
  if (!f) return false;
  char real[PATH_MAX];
  // Mount points are listed by their real location, so links in the path are resolved first. A
  // path that cannot be resolved is compared as written.
  std::string p = realpath(path.c_str(), real) ? real : path;
  size_t best = 0;
  bool found = false;
  struct mntent m, *e;
  char buf[4096];
  while ((e = getmntent_r(f, &m, buf, sizeof buf))) {
    std::string d = e->mnt_dir;
    // The test for a slash keeps /home from claiming /homework, where the text agrees but the next
    // character is a w.
    bool under = p == d || d == "/" ||
                 (p.compare(0, d.size(), d) == 0 && p.size() > d.size() && p[d.size()] == '/');
    // With >= a later line wins over an earlier one with the same mount point, because the file
    // system mounted last covers the one below.
    if (under && d.size() >= best) {
      best = d.size();
      out = {d, e->mnt_type, e->mnt_fsname};
      found = true;
    }
  }
  endmntent(f);
  return found;
}

bool ReadsOne(const std::string &file) {
  FILE *f = fopen(file.c_str(), "r");
  if (!f) return false;
  int c = fgetc(f);
  fclose(f);
  return c == '1';
}

// A block device's "removable" flag; a partition (sdb1, mmcblk0p1, nvme0n1p2) has it on
// its disk, the folder above it in sysfs.
bool IsRemovableDevice(const std::string &device) {
  char real[PATH_MAX];
  if (device.compare(0, 5, "/dev/") != 0 || !realpath(device.c_str(), real)) return false;
  std::string dev = real;
  dev = dev.substr(dev.rfind('/') + 1);
  char sys[PATH_MAX];
  if (!realpath(("/sys/class/block/" + dev).c_str(), sys)) return false;
  std::string dir = sys;
  // A partition's sysfs folder contains an entry named partition. For .../block/sdb/sdb1 the last
  // part is cut off and the flag is read from .../block/sdb.
  if (access((dir + "/partition").c_str(), F_OK) == 0) dir = dir.substr(0, dir.rfind('/'));
  return ReadsOne(dir + "/removable");
}

std::string RootOrCwd(LPCWSTR root) { return root && *root ? PathToUtf8(root) : Cwd(); }

// A drive type from a mount's file system type and source.
UINT DriveTypeOf(const std::string &t, const std::string &device) {
  // Names settle most of this; only what no test has claimed leads to a look into sysfs. A flag
  // that cannot be read gives DRIVE_FIXED.
  if (t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || t == "smbfs" ||
      t == "fuse.sshfs" || t == "9p" || t == "afs" || t == "ceph" || t == "fuse.gvfsd-fuse")
    return DRIVE_REMOTE;
  if (t == "iso9660" || t == "udf" || device.compare(0, 7, "/dev/sr") == 0) return DRIVE_CDROM;
  if (t == "tmpfs" || t == "ramfs") return DRIVE_RAMDISK;
  return IsRemovableDevice(device) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

// A field of /proc/self/mountinfo with its octal escapes ("\040" for a space) undone.
std::string Unescape(const std::string &field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A first digit of at most 3 keeps the value within one byte, as \377 is 255. \040 gives 0 *
    // 64 + 4 * 8 + 0 = 32, a space. A backslash without three such digits behind it is copied as
    // it is.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' && octal(field[i + 1]) &&
        octal(field[i + 2]) && octal(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// The drive types of the mounted file systems by device number, read from
// /proc/self/mountinfo again only when the kernel reports a change of the mount table (a
// priority event on the open file). A device with mounts of different kinds, or none, is
// not answered here.
class DriveTypeTable {
 public:
  // False when the table has no single answer for dev, or is busy: a caller waits for no
  // other (nor, in a child forked while another thread held the table, forever).
  bool Find(dev_t dev, UINT &type) {
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || !Refresh()) return false;
    for (Entry &e : m_entries) {
      if (e.dev != dev) continue;
      if (e.mixed) return false;
      // Left until someone asks, because it may read sysfs, and then kept until the next Read
      // rebuilds the entries.
      if (e.type == kUnknownType) e.type = DriveTypeOf(e.fsType, e.device);
      type = e.type;
      return true;
    }
    return false;
  }

 private:
  static constexpr UINT kUnknownType = ~0u;
  struct Entry {
    dev_t dev;
    std::string fsType, device;
    bool mixed = false;
    UINT type = kUnknownType;  // worked out on first use
  };

  bool Refresh() {
    // A forked child reads through a file of its own: the open file's change events are
    // shared with the parent, and either would take them from the other.
    if (m_fd >= 0 && m_pid != getpid()) {
      close(m_fd);
      m_fd = -1;
    }
    bool changed = false;
    if (m_fd < 0) {
      m_fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
      if (m_fd < 0) return false;
      m_pid = getpid();
      changed = true;
    }
    pollfd p{m_fd, POLLPRI, 0};
    // The timeout of 0 asks for the state without waiting, so an unchanged mount table costs one
    // poll and no reading.
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR))) changed = true;
    // The change has already been reported and might not be reported again. Closing the file and
    // emptying the list makes the next call start afresh and not answer from outdated entries.
    if (changed && !Read()) {
      close(m_fd);
      m_fd = -1;
      m_entries.clear();
      return false;
    }
    return true;
  }

  bool Read() {
    std::string text;
    char buf[8192];
    // The same descriptor serves each reading, so it has to be taken back to the start.
    if (lseek(m_fd, 0, SEEK_SET) != 0) return false;
    for (ssize_t n; (n = read(m_fd, buf, sizeof buf)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      text.append(buf, size_t(n));
    }
    m_entries.clear();
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::vector<std::string> fields;
      for (size_t f = at; f < end;) {
        size_t space = text.find(' ', f);
        if (space == std::string::npos || space > end) space = end;
        fields.push_back(text.substr(f, space - f));
        f = space + 1;
      }
      at = end + 1;
      // id, parent, major:minor, root, mount point, options, optional fields, "-", type,
      // source, super options.
      size_t dash = 6;
      while (dash < fields.size() && fields[dash] != "-") ++dash;
      // In "36 35 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw" the dash is field 7, so type and
      // source are fields 8 and 9. The search starts at 6 because there can be no optional field
      // at all. A line without a dash or with too little behind it is skipped.
      if (fields.size() < 7 || dash + 2 >= fields.size()) continue;
      unsigned major = 0, minor = 0;
      if (std::sscanf(fields[2].c_str(), "%u:%u", &major, &minor) != 2) continue;
      const dev_t dev = makedev(major, minor);
      const std::string fsType = Unescape(fields[dash + 1]), device = Unescape(fields[dash + 2]);
      bool known = false;
      // Mounting one file system in several places repeats its device with the same type and
      // source, which stays one entry. A difference in either marks the device as mixed, and Find
      // then refuses to answer for it.
      for (Entry &e : m_entries)
        if (e.dev == dev) {
          known = true;
          if (e.fsType != fsType || e.device != device) e.mixed = true;
        }
      if (!known) m_entries.push_back(Entry{dev, fsType, device});
    }
    return true;
  }

  std::mutex m_mutex;
  int m_fd = -1;
  pid_t m_pid = 0;
  std::vector<Entry> m_entries;
};

DriveTypeTable &DriveTypes() {
  static DriveTypeTable *table = new DriveTypeTable;  // lives to the end of the process
  return *table;
}
}  // namespace

UINT GetDriveTypeW(LPCWSTR root) {
  std::string p = RootOrCwd(root);
  struct stat st;
  if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DRIVE_NO_ROOT_DIR;
  UINT type;
  // The quick way by device number. The search by path below takes over when the table is busy or
  // unreadable, or has no single answer for the device.
  if (DriveTypes().Find(st.st_dev, type)) return type;
  Mount m;
  if (!FindMount(p, m)) return DRIVE_UNKNOWN;
  return DriveTypeOf(m.type, m.device);
}

BOOL GetDiskFreeSpaceExW(LPCWSTR dir, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  std::string p = RootOrCwd(dir);
  struct statvfs s;
  if (statvfs(p.c_str(), &s) != 0) return FailPath(errno, p);
  // f_bavail leaves out the blocks reserved for the superuser, while f_bfree below counts them.
  // The cast makes the multiplication 64 bits wide on any platform.
  if (freeToCaller) freeToCaller->QuadPart = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
  if (total) total->QuadPart = static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
  if (totalFree) totalFree->QuadPart = static_cast<uint64_t>(s.f_bfree) * s.f_frsize;
  return TRUE;
}

BOOL GetDiskFreeSpaceW(LPCWSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD freeClusters, LPDWORD totalClusters) {
  std::string p = RootOrCwd(root);
  struct statvfs s;
  if (statvfs(p.c_str(), &s) != 0) return FailPath(errno, p);
  DWORD bps = 512;
  // A cluster is one file system block: 4096 bytes give 8 sectors of 512. The 1 keeps a smaller
  // block size from giving 0 sectors.
  DWORD spc = static_cast<DWORD>(s.f_frsize / bps ? s.f_frsize / bps : 1);
  // Larger counts stay at 0xFFFFFFFF, where a plain cast would wrap them to a small number.
  // GetDiskFreeSpaceExW reports sizes without this limit.
  auto clamp = [](uint64_t v) { return static_cast<DWORD>(v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v); };
  if (sectorsPerCluster) *sectorsPerCluster = spc;
  if (bytesPerSector) *bytesPerSector = bps;
  if (freeClusters) *freeClusters = clamp(s.f_bavail);
  if (totalClusters) *totalClusters = clamp(s.f_blocks);
  return TRUE;
}

BOOL GetVolumeInformationW(LPCWSTR root, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                           LPDWORD maxComponentLength, LPDWORD fsFlags, LPWSTR fsName,
                           DWORD fsNameSize) {
  std::string p = RootOrCwd(root);
  struct statvfs s;
  if (statvfs(p.c_str(), &s) != 0) return FailPath(errno, p);
  Mount m;
  // The result is not checked: without a match `m` stays empty, and the label and the file system
  // name come out as empty strings.
  FindMount(p, m);
  auto put = [](const std::string &v, LPWSTR buf, DWORD size) {
    if (!buf) return true;
    std::u16string w = qv::Utf8ToUtf16(v);
    // A null buffer means the text is not wanted and counts as success. Otherwise the size must
    // exceed the length, so that the NUL fits.
    if (size <= w.size()) return false;
    std::copy(w.begin(), w.end(), buf);
    buf[w.size()] = 0;
    return true;
  };
  // The last part of the mount point serves as the label: /media/usb gives usb, and the root has
  // none.
  std::string label = m.dir == "/" ? "" : m.dir.substr(m.dir.rfind('/') + 1);
  if (!put(label, volumeName, volumeNameSize) || !put(m.type, fsName, fsNameSize)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  // Folds the 64-bit identifier to 32 bits so that both halves influence the number.
  if (serial) *serial = static_cast<DWORD>(s.f_fsid ^ (s.f_fsid >> 32));
  if (maxComponentLength) *maxComponentLength = static_cast<DWORD>(s.f_namemax);
  // Case-sensitive search, case-preserved names, Unicode names.
  if (fsFlags) *fsFlags = 0x1 | 0x2 | 0x4;
  return TRUE;
}

DWORD GetLogicalDriveStringsW(DWORD bufLen, LPWSTR buf) {
  FILE *f = setmntent("/proc/self/mounts", "r");
  std::u16string all;
  if (f) {
    struct mntent m, *e;
    char b[4096];
    while ((e = getmntent_r(f, &m, b, sizeof b))) {
      std::string dev = e->mnt_fsname, dir = e->mnt_dir;
      // Real volumes only: device-backed or network file systems, and the root.
      bool real = dev.compare(0, 5, "/dev/") == 0 || dir == "/" ||
                  std::string(e->mnt_type).find("nfs") != std::string::npos ||
                  std::string(e->mnt_type) == "cifs";
      if (!real) continue;
      // Each root ends in a slash, as a drive string ends in a separator; the root itself already
      // has one.
      if (dir.back() != '/') dir.push_back('/');
      all += qv::Utf8ToUtf16(dir);
      all.push_back(0);
    }
    endmntent(f);
  }
  // The strings follow one another, each with its NUL, and one more NUL ends the list. For / and
  // /home/ that is 2 + 7 = 9 characters: a buffer that is too small gets 10 as the answer, a large
  // enough one is filled and gets 9.
  if (bufLen < all.size() + 1 || !buf) return static_cast<DWORD>(all.size() + 1);
  std::copy(all.begin(), all.end(), buf);
  buf[all.size()] = 0;
  return static_cast<DWORD>(all.size());
}
