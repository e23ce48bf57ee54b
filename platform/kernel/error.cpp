/*
 * Keeps one last-error number per thread and translates POSIX errno values into the Windows
 * numbers that callers expect. Platform code whose system call failed passes errno through the
 * table, which stores the result for the calling thread, and then returns its own failure value.
 * Nothing here clears the number on success, so it is to be read right after a call that reported
 * failure.
 */
#include "platform/kernel/error.h"

#include <cerrno>

#include "platform/kernel/objects_internal.h"

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD err) { t_lastError = err; }

namespace qv {
namespace kernel {
void SetLastErrorRaw(DWORD e) { t_lastError = e; }
}  // namespace kernel

DWORD Win32FromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY:
      return ERROR_BUSY;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case ELOOP:
      return ERROR_INVALID_NAME;
    case EAGAIN:
      return ERROR_LOCK_VIOLATION;
    case EIO:
      return ERROR_GEN_FAILURE;
    case ESPIPE:
      return ERROR_SEEK;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENOSYS:
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    case ECANCELED:
      return ERROR_OPERATION_ABORTED;
    case EFAULT:
      return ERROR_NOACCESS;
    // An errno without an entry becomes the general failure, so a nonzero errno never maps to
    // ERROR_SUCCESS.
    default:
      return ERROR_GEN_FAILURE;
  }
}

// errno must be read before another call can change it; a caller that has to clean up first saves
// it and uses the overload.
DWORD SetLastErrorFromErrno() { return SetLastErrorFromErrno(errno); }
DWORD SetLastErrorFromErrno(int err) {
  DWORD e = Win32FromErrno(err);
  t_lastError = e;
  return e;
}
}  // namespace qv
