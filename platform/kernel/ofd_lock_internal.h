// Open-file-description byte-range locks: they belong to the open, not the process, so
// two opens within one process exclude each other as opens in two processes do. Private
// to the kernel.
#pragma once

#include <fcntl.h>

#include <cerrno>

namespace qv::kernel {

// Sets (F_RDLCK, F_WRLCK) or clears (F_UNLCK) a lock on `len` bytes at `start`
// (len 0: to the end of any file); `wait` blocks until it can be had.
inline bool OfdLock(int fd, short type, off_t start, off_t len, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether another open holds a lock that a lock of `type` on the range would meet.
inline bool OfdHeldByOther(int fd, short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace qv::kernel
