/*
 * Turns text from COM callers and from both standard error streams into ASCII lines appended to
 * one descriptor. The constructor puts two stream buffers, sharing the object's descriptor and
 * mutex, into std::cerr and std::wcerr; streamed characters then gather per thread until a line
 * feed, while Write sends its text at once. Both paths end in WriteRaw, called under that mutex.
 * The destructor restores the streams, drops the buffers and closes the descriptor last.
 */
#include "config/bootlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "platform/kernel/systime.h"

namespace ZEL {

namespace {

char ToAscii(unsigned long c) { return c < 0x80 ? static_cast<char>(c) : '?'; }

}  // namespace

template <class Char>
AsciiLineBuf<Char>::~AsciiLineBuf() {
  std::lock_guard lock(m_lock);
  for (auto &[thread, line] : m_lines)
    if (!line.empty()) VEKBootLog::WriteRaw(m_fd, line.data(), line.size());
}

template <class Char>
typename AsciiLineBuf<Char>::int_type AsciiLineBuf<Char>::overflow(int_type c) {
  // An eof argument carries no character, so success is answered and nothing is stored. No put
  // area is ever set, so single characters arrive here and go on to xsputn.
  if (traits::eq_int_type(c, traits::eof())) return traits::not_eof(c);
  Char ch = traits::to_char_type(c);
  xsputn(&ch, 1);
  return c;
}

template <class Char>
std::streamsize AsciiLineBuf<Char>::xsputn(const Char *s, std::streamsize n) {
  std::lock_guard lock(m_lock);
  std::string &line = m_lines[std::this_thread::get_id()];
  for (std::streamsize i = 0; i < n; ++i) {
    // Going through the unsigned type stops a negative char from being sign-extended: byte 0xE9
    // becomes 233 and is written as "?".
    unsigned long c = static_cast<unsigned long>(static_cast<std::make_unsigned_t<Char>>(s[i]));
    line.push_back(ToAscii(c));
    if (c == '\n') {
      VEKBootLog::WriteRaw(m_fd, line.data(), line.size());
      line.clear();
    }
  }
  // Dropping the finished entry keeps the map from growing with every thread that ever logged.
  // After "AB\nC" the entry stays, holding "C".
  if (line.empty()) m_lines.erase(std::this_thread::get_id());
  return n;
}

// The member bodies exist only in this source file, so both character types used by the log are
// instantiated here.
template class AsciiLineBuf<char>;
template class AsciiLineBuf<wchar_t>;

}  // namespace ZEL

VEKBootLog::VEKBootLog(const ZEL::String &path) : m_startTick(GetTickCount()) {
  std::string p = path.ToUtf8();
  // O_APPEND makes each write land at the current end of the file. An empty path leaves the
  // descriptor at -1.
  if (!p.empty()) m_fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  m_narrow = std::make_unique<ZEL::AsciiLineBuf<char>>(m_fd, m_lock);
  m_wide = std::make_unique<ZEL::AsciiLineBuf<wchar_t>>(m_fd, m_lock);
  // Flushed before the swap, so that pending text still goes to the old buffers.
  std::cerr.flush();
  std::wcerr.flush();
  m_savedNarrow = std::cerr.rdbuf(m_narrow.get());
  m_savedWide = std::wcerr.rdbuf(m_wide.get());
}

VEKBootLog::~VEKBootLog() {
  std::cerr.flush();
  std::wcerr.flush();
  // Only the streams still pointing here are given back.
  if (std::cerr.rdbuf() == m_narrow.get()) std::cerr.rdbuf(m_savedNarrow);
  if (std::wcerr.rdbuf() == m_wide.get()) std::wcerr.rdbuf(m_savedWide);
  // The buffers write their partial lines as they die, which needs both the descriptor and the
  // mutex still alive.
  m_narrow.reset();
  m_wide.reset();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

STDMETHODIMP VEKBootLog::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKBootLog, IVEKInfo>(this, iid, out);
}

void VEKBootLog::WriteRaw(int fd, const char *text, size_t length) {
  if (fd < 0) return;
  // A short write continues with the rest: if 60 of 100 bytes are taken, the next pass sends 40.
  // EINTR is retried; after another error the remaining bytes are dropped.
  while (length > 0) {
    ssize_t n = ::write(fd, text, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += n;
    length -= size_t(n);
  }
}

STDMETHODIMP VEKBootLog::Write(IZELString *text) {
  ZEL::String s = ZEL::String::FromInterface(text);
  std::string line;
  line.reserve(s.Length() + 1);
  for (ULONG i = 0; i < s.Length(); ++i) line.push_back(ZEL::ToAscii(s.c_str()[i]));
  line.push_back('\n');
  // The line is built before locking, so the mutex is held only for the write.
  std::lock_guard lock(m_lock);
  WriteRaw(m_fd, line.data(), line.size());
  return S_OK;
}

STDMETHODIMP VEKBootLog::GetInfo(DWORD *startTick) {
  if (startTick) *startTick = m_startTick;
  return S_OK;
}
