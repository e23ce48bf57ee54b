// The start-up log: a COM object (class CLSID_VEKBootLog) that appends whole US-ASCII lines
// to the run's log file for every module of the process. While it lives, both error
// streams (std::cerr and std::wcerr) write into the same file; its destruction gives them
// their buffers back and closes the file.
//
// Threads: Write and both error streams may be used from any thread. Each thread's partial
// line on a stream is kept apart from the others', and every whole line is one write(2)
// under the object's mutex, so lines never interleave.
// A file that cannot be opened makes every line a no-op; nothing is reported.
#pragma once

#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/com/refcount.h"
#include "platform/vek/vek.h"
#include "utility/text/zelstring.h"

namespace ZEL {

// A stream buffer that collects each thread's characters up to a line feed and writes the
// line to a file descriptor as US-ASCII ("?" for anything else), under lock. A flush keeps a
// partial line for its line feed (the error streams flush after every insertion); the
// buffer's end writes what is left.
template <class Char>
class AsciiLineBuf final : public std::basic_streambuf<Char> {
 public:
  using traits = typename std::basic_streambuf<Char>::traits_type;
  using int_type = typename traits::int_type;

  AsciiLineBuf(int fd, std::mutex &lock) : m_fd(fd), m_lock(lock) {}
  ~AsciiLineBuf() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const Char *s, std::streamsize n) override;

 private:
  int m_fd;
  std::mutex &m_lock;  // also guards m_lines
  std::unordered_map<std::thread::id, std::string> m_lines;
};

}  // namespace ZEL

class VEKBootLog final : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>,
                                               IVEKBootLog, IVEKInfo> {
 public:
  // Opens path for appending (created 0600 when missing), keeps the tick count and points
  // both error streams at the file. Starts with count 0.
  explicit VEKBootLog(const ZEL::String &path);
  ~VEKBootLog() override;
  VEKBootLog(const VEKBootLog &) = delete;
  VEKBootLog &operator=(const VEKBootLog &) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  // The text in US-ASCII ("?" for other characters) and a line feed; S_OK always.
  STDMETHODIMP Write(IZELString *text) override;
  STDMETHODIMP GetInfo(DWORD *startTick) override;

  bool IsOpen() const { return m_fd >= 0; }
  // The log's descriptor (-1 when closed), for writers that may run in a signal handler.
  int Descriptor() const { return m_fd; }

  // Writes one line of bytes with a single write(2); async-signal-safe.
  static void WriteRaw(int fd, const char *text, size_t length);

 private:
  int m_fd = -1;
  DWORD m_startTick;
  std::mutex m_lock;
  std::unique_ptr<ZEL::AsciiLineBuf<char>> m_narrow;
  std::unique_ptr<ZEL::AsciiLineBuf<wchar_t>> m_wide;
  std::streambuf *m_savedNarrow = nullptr;
  std::wstreambuf *m_savedWide = nullptr;
};
