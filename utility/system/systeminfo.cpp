/*
 * Collects small system helpers: version and memory facts, GUID text, narrow-to-wide conversion,
 * chained memory chunks and the release of queued interface pointers. GetSystemInfoCached fills
 * its record once, and the IsWindows8OrLater without arguments reads it, while IsWindows10OrLater
 * asks the system at each call. InsertNarrow and AnsiToWideStatic both convert through Widened but
 * use different code pages.
 */
#include "utility/system/systeminfo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/handle.h"

namespace ZEL {

const SystemInfoRecord &GetSystemInfoCached() {
  static const SystemInfoRecord record = [] {
    SystemInfoRecord r{};
    GetSystemInfo(&r.system);
    // GetVersionExW requires the size to be set beforehand.
    r.version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    GetVersionExW(&r.version);
    // Two's complement negation: a granularity of 0x10000 gives a mask with the low 16 bits clear,
    // so ANDing an address with it rounds down to a granularity boundary.
    r.granularityMask = ~static_cast<ULONG_PTR>(r.system.dwAllocationGranularity) + 1;
    return r;
  }();
  return record;
}

bool IsWindows8OrLater(const OSVERSIONINFOW &v) {
  // Version 6.1 gives false; 6.2 and 10.0 give true.
  return v.dwPlatformId == VER_PLATFORM_WIN32_NT &&
         (v.dwMajorVersion > 6 || (v.dwMajorVersion == 6 && v.dwMinorVersion > 1));
}

bool IsWindows8OrLater() { return IsWindows8OrLater(GetSystemInfoCached().version); }

bool IsWindows10OrLater() {
  OSVERSIONINFOEXW want{};
  want.dwOSVersionInfoSize = sizeof want;
  want.dwMajorVersion = 10;
  want.dwMinorVersion = 0;
  want.wServicePackMajor = 0;
  ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                            mask) != FALSE;
}

// ---- GuidText

GuidText::GuidText(const WCHAR *text) {
  // A text that does not parse gives the zero GUID, whatever the failed call wrote.
  if (text && FAILED(CLSIDFromString(text, &m_guid))) m_guid = GUID{};
}

GuidText::~GuidText() { delete[] m_text; }

const WCHAR *GuidText::GetText() {
  // The text is built on first use and belongs to this object, so the pointer is valid until the
  // destructor runs.
  if (m_text) return m_text;
  char narrow[40];
  const GUID &g = m_guid;
  std::snprintf(narrow, sizeof narrow, "_%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X_",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  // 38 characters and the terminator, which the loop copies too.
  m_text = new WCHAR[39];
  for (int i = 0; i < 39; ++i) m_text[i] = static_cast<WCHAR>(narrow[i]);
  return m_text;
}

// ---- Narrow texts

namespace {
// The text converted from a code page; false when it cannot be.
bool Widened(UINT codePage, const char *text, std::vector<WCHAR> &out) {
  size_t length = std::strlen(text);
  if (length >= 0x3FFFFFFF) return false;
  out.assign(length + 1, 0);
  // MultiByteToWideChar rejects a length of 0, so an empty text succeeds here.
  if (length == 0) return true;
  int n = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), out.data(),
                              static_cast<int>(length + 1));
  if (n <= 0) return false;
  // Leaves exactly the text and one terminator; both callers take size() - 1 as the length.
  out.resize(static_cast<size_t>(n) + 1);
  out[n] = 0;
  return true;
}
}  // namespace

WOStream &InsertNarrow(WOStream &out, const char *text) {
  if (!text) return out;
  std::vector<WCHAR> wide;
  if (!Widened(CP_THREAD_ACP, text, wide)) return out;
  out.write(wide.data(), static_cast<std::streamsize>(wide.size() - 1));
  return out;
}

const WCHAR *AnsiToWideStatic(const char *text) {
  // One buffer serves all calls, so a result must be copied before the next call overwrites it.
  static WCHAR buffer[1024];
  buffer[0] = 0;
  std::vector<WCHAR> wide;
  if (!text || !Widened(CP_ACP, text, wide)) return buffer;
  size_t n = wide.size() - 1;
  if (n > 1023) {
    n = 1023;
    if (wide[n - 1] >= 0xD800 && wide[n - 1] < 0xDC00) --n;  // keep surrogate pairs whole
  }
  std::memcpy(buffer, wide.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return buffer;
}

// ---- Chunk pools

void *BlockList::Allocate(void *&head, size_t size) {
  // The link to the previous chunk occupies the first bytes of the returned memory, so size must
  // include it and the caller must not overwrite it.
  if (size < sizeof(void *)) size = sizeof(void *);
  void *chunk = ::operator new(size);
  *static_cast<void **>(chunk) = head;
  head = chunk;
  return chunk;
}

void BlockList::FreeAll(void *head) {
  while (head) {
    // Read before the chunk is deleted, as the link lies inside it.
    void *next = *static_cast<void **>(head);
    ::operator delete(head);
    head = next;
  }
}

}  // namespace ZEL

// ---- QueueIUnknown

void QueueIUnknown::ReleaseAll() {
  while (m_read != m_write) {
    IUnknown *p = *m_read;
    *m_read = nullptr;
    // The slot is cleared and the read position moved before Release, which can run foreign code
    // that might come back to this queue.
    m_read = Next(m_read);
    if (p) p->Release();
  }
}

ZELNative::Mutex::~Mutex() {
  if (m_handle) CloseHandle(m_handle);
}
