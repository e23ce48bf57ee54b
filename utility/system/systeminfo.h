// Small shared pieces: cached system and version information, the owner of a mutex handle,
// the text form of a GUID used in names, narrow texts for wide streams and buffers, the
// queue of interface pointers and the release of a chunk pool.
#pragma once

#include <cstddef>
#include <new>

#include "platform/base/guid.h"
#include "platform/com/unknwn.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/version.h"
#include "utility/text/widestream.h"

namespace ZEL {

struct SystemInfoRecord {
  SYSTEM_INFO system;
  OSVERSIONINFOW version;  // as the system reports it to this program
  // The negated allocation granularity: address & mask rounds down to a boundary.
  ULONG_PTR granularityMask;
};

// Filled on the first call (thread-safe) and kept.
const SystemInfoRecord &GetSystemInfoCached();

// NT (platform id 2) above version 6.1.
bool IsWindows8OrLater(const OSVERSIONINFOW &version);
bool IsWindows8OrLater();
// The system's own answer to "version 10.0, service pack 0, or later".
bool IsWindows10OrLater();

// A GUID and its text "_XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX_" (upper-case hexadecimal),
// made on first use and kept.
class GuidText {
 public:
  // A text that does not parse leaves the null GUID.
  explicit GuidText(const WCHAR *text);
  explicit GuidText(const GUID &guid) : m_guid(guid) {}
  GuidText(const GuidText &) = delete;
  GuidText &operator=(const GuidText &) = delete;
  ~GuidText();

  const WCHAR *GetText();
  const GUID &Guid() const { return m_guid; }

 private:
  GUID m_guid{};
  WCHAR *m_text = nullptr;
};

// Writes the text, converted from the thread's ANSI code page. Nothing for a null text, a
// text of 0x3FFFFFFF characters or more, or a failed conversion.
WOStream &InsertNarrow(WOStream &out, const char *text);
// The text converted from the ANSI code page into a process-wide buffer of 1024 wide
// characters, overwritten by the next call (GUI thread only). A longer text is cut at a
// character boundary to fit with its terminator.
const WCHAR *AnsiToWideStatic(const char *text);

// A first-in first-out ring of T, growing as needed.
template <class T>
class QueueBase {
 public:
  QueueBase() = default;
  QueueBase(const QueueBase &) = delete;
  QueueBase &operator=(const QueueBase &) = delete;
  virtual ~QueueBase() { ::operator delete(m_start); }

  bool IsEmpty() const { return m_read == m_write; }
  size_t Count() const {
    return m_write >= m_read ? static_cast<size_t>(m_write - m_read)
                             : static_cast<size_t>((m_end - m_read) + (m_write - m_start));
  }

 protected:
  void PushRaw(T value) {
    if (!m_start || Next(m_write) == m_read) Grow();
    ::new (m_write) T(value);
    m_write = Next(m_write);
  }
  T PopRaw() {
    T value = *m_read;
    m_read = Next(m_read);
    return value;
  }
  T *Next(T *p) const { return p + 1 == m_end ? m_start : p + 1; }

  // Ring storage and the two positions; the ring is empty when they are equal.
  T *m_start = nullptr;
  T *m_end = nullptr;
  T *m_read = nullptr;
  T *m_write = nullptr;

 private:
  void Grow() {
    size_t capacity = m_start ? static_cast<size_t>(m_end - m_start) * 2 : 8;
    T *block = static_cast<T *>(::operator new(capacity * sizeof(T)));
    size_t n = 0;
    while (!IsEmpty()) ::new (block + n++) T(PopRaw());
    ::operator delete(m_start);
    m_start = m_read = block;
    m_write = block + n;
    m_end = block + capacity;
  }
};

}  // namespace ZEL

// Interface pointers, each holding one reference.
class QueueIUnknown : public ZEL::QueueBase<IUnknown *> {
 public:
  ~QueueIUnknown() override { ReleaseAll(); }
  // Adds a reference to p (which may be null) and queues it.
  void Push(IUnknown *p) {
    if (p) p->AddRef();
    PushRaw(p);
  }
  // The oldest pointer with the queue's reference, which the caller now holds; null when
  // the queue is empty.
  IUnknown *Pop() { return IsEmpty() ? nullptr : PopRaw(); }
  // Releases every queued pointer, oldest first; the queue is empty afterwards. Each slot
  // is taken out before its release, so a release that uses the queue finds it consistent.
  void ReleaseAll();
};

namespace ZELNative {

// Owns one mutex handle (made by the caller with CreateMutexW) and closes it at the end.
class Mutex {
 public:
  explicit Mutex(HANDLE handle) : m_handle(handle) {}
  Mutex(const Mutex &) = delete;
  Mutex &operator=(const Mutex &) = delete;
  virtual ~Mutex();
  HANDLE Get() const { return m_handle; }

 private:
  HANDLE m_handle;
};

}  // namespace ZELNative

namespace ZEL {

// A chain of allocated chunks, each beginning with the pointer to the next one, headed by
// a field of its owner.
class BlockList {
 public:
  // A new chunk of size bytes (at least a pointer) put at the head; the caller's part
  // begins after the next pointer.
  static void *Allocate(void *&head, size_t size);
  // Frees every chunk, reading each one's next pointer first; head is left as it was.
  static void FreeAll(void *head);
};

}  // namespace ZEL
