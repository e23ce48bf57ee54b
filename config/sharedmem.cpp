/*
 * Shares one text between processes of an account through a POSIX shared memory object. The
 * constructor either creates and fills the block or opens an existing one, and a failure on either
 * path leaves m_base null, which Text reports as an empty string.
 */
#include "config/sharedmem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ZEL {

// For account id 501, "My Map" becomes "/qv501-My_Map"; the result is cut at 250 characters.
std::string NamedSharedMem::SystemName(const String &name) {
  std::string out = "/qv" + std::to_string(::getuid()) + "-";
  for (ULONG i = 0; i < name.Length(); ++i) {
    WCHAR c = name.c_str()[i];
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                 c == u'_' || c == u'-';
    out.push_back(plain ? char(c) : '_');
  }
  return out.substr(0, 250);
}

NamedSharedMem::NamedSharedMem(const String &name, size_t size, const WCHAR *initialText)
    : m_name(SystemName(name)), m_size(std::max<size_t>(size, sizeof(WCHAR))) {
  // O_EXCL makes creation atomic, so just one process becomes the creator and writes the text.
  int fd = ::shm_open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    m_created = true;
    if (::ftruncate(fd, off_t(m_size)) != 0) {
      ::close(fd);
      ::shm_unlink(m_name.c_str());
      m_created = false;
      return;
    }
  } else {
    fd = ::shm_open(m_name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // Another account's block of the same name is never read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || size_t(st.st_size) < m_size) {
      ::close(fd);
      return;
    }
    // The whole block, so that an opener asking for less still reads the creator's text.
    m_size = size_t(st.st_size);
  }
  void *p = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) {
    if (m_created) ::shm_unlink(m_name.c_str());
    m_created = false;
    return;
  }
  m_base = p;
  if (m_created && initialText) {
    // One place is kept for the terminator: 16 bytes hold 7 characters, and longer text is cut.
    size_t max = m_size / sizeof(WCHAR) - 1;
    size_t n = 0;
    while (n < max && initialText[n]) ++n;
    std::memcpy(m_base, initialText, n * sizeof(WCHAR));
    static_cast<WCHAR *>(m_base)[n] = 0;
  }
}

NamedSharedMem::~NamedSharedMem() {
  if (m_base) ::munmap(m_base, m_size);
  // Only the name goes; processes that have the block mapped keep their view.
  if (m_created) ::shm_unlink(m_name.c_str());
}

String NamedSharedMem::Text() const {
  if (!m_base) return String();
  const WCHAR *p = static_cast<const WCHAR *>(m_base);
  size_t max = m_size / sizeof(WCHAR);
  size_t n = 0;
  while (n < max && p[n]) ++n;
  return String::FromWideN(p, int(n));
}

}  // namespace ZEL
