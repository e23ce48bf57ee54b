/*
 * Presents a disk file as random-access bytes or as a sequential stream. One byte store uses seeks
 * and file reads and writes; the other copies through a memory mapping when writable and reads the
 * file by offset when read-only. The mapped store rests on a region object that reserves address
 * space ahead, so that a growing file can be unmapped, extended and mapped again at the same
 * address. Constructors and the region's mapping steps report failure by exceptions, while the
 * interface methods return HRESULTs. Both byte stores guard their shared position or mapping with
 * a mutex; the stream has none.
 */
#include "storage/lockbytes.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/systime.h"
#include "storage/storage_res.h"
#include "utility/text/resstring.h"

namespace ZEL {

namespace {

String Join(const WCHAR *a, const String &b) {
  String s(a);
  s += b;
  return s;
}

constexpr UINT kIdsDiskFull = IDS_ZEL_DISKFULL;
// Writable mappings grow by at least this much, so that a run of small appends does not remap the
// file each time.
constexpr uint64_t kMappedStep = 16ull << 20;
// Written bytes are sent to the disk in runs of this size while the writer goes on, so that
// the synchronisation at the commit has little left to wait for.
constexpr uint64_t kWriteBackRun = 8ull << 20;

// Atomic because a writer may load it while another thread sets it. While it is null, a full disk
// is reported without asking.
std::atomic<DiskFullPrompt> g_prompt{nullptr};

// Call this before anything else that can change the thread's last error. Zero becomes E_FAIL,
// since HRESULT_FROM_WIN32(0) is S_OK and would turn a failure into success.
HRESULT LastErrorResult() {
  DWORD e = GetLastError();
  return e == 0 ? E_FAIL : HRESULT_FROM_WIN32(e);
}

bool IsDiskFull(DWORD e) { return e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL; }

String FullPath(const String &path) {
  WCHAR buf[4096];
  DWORD n = GetFullPathNameW(path.c_str(), 4096, buf, nullptr);
  // With a buffer too small the call returns the length it needs, so a count of 4096 or more means
  // buf holds no path; the path is then used as given.
  if (n == 0 || n >= 4096) return path;
  return String(buf);
}

HANDLE OpenFile(const String &path, DWORD mode, bool create) {
  FileOpenArgs a = TranslateStgMode(mode, create);
  return CreateFileW(path.c_str(), a.access, a.share, nullptr, a.disposition, a.attributes,
                     nullptr);
}

// Tracing of the mapping's steps: to the debug output, which the program gives its log; a
// library caller sees it only when it asks (a debug sink, or QUORVANE_DEBUG_OUTPUT set).
void BootLog(const char *text) {
  char line[160];
  std::snprintf(line, sizeof line, "ZELBOOTLOG: %s%u\n", text,
                static_cast<unsigned>(GetTickCount()));
  OutputDebugStringA(line);
}

// The caller frees pwcsName with CoTaskMemFree; with STATFLAG_NONAME it stays null. If the name
// cannot be allocated, the other fields are still filled and the error is returned at the end.
HRESULT StatFile(HANDLE file, const String &name, DWORD type, DWORD mode, STATSTG *stat,
                 DWORD flags) {
  if (!stat) return STG_E_INVALIDPOINTER;
  *stat = STATSTG{};
  HRESULT hr = S_OK;
  if (!(flags & STATFLAG_NONAME)) {
    size_t bytes = (name.length() + 1) * sizeof(WCHAR);
    stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (stat->pwcsName)
      std::memcpy(stat->pwcsName, name.c_str(), bytes);
    else
      hr = STG_E_INSUFFICIENTMEMORY;
  }
  stat->type = type;
  stat->grfMode = mode;
  LARGE_INTEGER size{};
  if (qv::GetFileSizeAndTimes(file, &size, &stat->ctime, &stat->atime, &stat->mtime))
    stat->cbSize.QuadPart = static_cast<uint64_t>(size.QuadPart);
  return hr;
}

}  // namespace

// STGM_READWRITE | STGM_SHARE_DENY_WRITE, 0x22, gives read and write access and shares reading
// only. Without STGM_CREATE, creating fails if the file exists and opening fails if it does not.
// STGM_CREATE gives CREATE_ALWAYS in both cases, so even an open with it empties an existing file.
FileOpenArgs TranslateStgMode(DWORD m, bool create) {
  FileOpenArgs a{};
  a.access = (m & 3) ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  const DWORD sharing = m & 0x70;
  if ((m & STGM_SHARE_DENY_NONE) || (m & 0x30) == STGM_SHARE_DENY_WRITE) a.share |= FILE_SHARE_READ;
  if (m & STGM_SHARE_DENY_NONE) a.share |= FILE_SHARE_WRITE;
  (void)sharing;
  if (create)
    a.disposition = (m & STGM_CREATE) ? CREATE_ALWAYS : CREATE_NEW;
  else
    a.disposition = (m & STGM_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING;
  a.attributes = FILE_ATTRIBUTE_NORMAL;
  if (create && (m & STGM_DELETEONRELEASE)) a.attributes |= FILE_FLAG_DELETE_ON_CLOSE;
  return a;
}

// Takes its code from the thread's last error at construction, so the thrower must leave the right
// error in place.
XLockBytesCreate::XLockBytesCreate() : XZEL(String(), LastErrorResult()) {}

void SetDiskFullPrompt(DiskFullPrompt prompt) { g_prompt = prompt; }

String DiskFullText() {
  static const String text = [] {
    String s;
    LoadResString(s, nullptr, kIdsDiskFull, true);
    if (s.IsEmpty())
      s = u"Error writing file : Disk Full. If you have freed some disk space\n(e.g. by emptying "
          u"the Recycle Bin), click Retry to continue saving this file.";
    return s;
  }();
  return text;
}

// The system maps views and reserves address space only at multiples of this value, so the mapped
// region rounds its sizes to it. It is read once and is never zero, because callers divide by it.
uint64_t AllocationGranularity() {
  static const uint64_t g = [] {
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    return si.dwAllocationGranularity ? static_cast<uint64_t>(si.dwAllocationGranularity) : 65536;
  }();
  return g;
}

// ---------------------------------------------------------------------------- file lock bytes

namespace {

// The handle has a single file pointer, so m_mutex covers each seek together with the transfer
// that follows. Lock and unlock carry their own offsets and do not take it.
class FileLockBytes final : public qv::UnknownImpl<IZELLockBytes, ILockBytes> {
 public:
  FileLockBytes(const String &path, DWORD mode, bool create, DWORD flags)
      : m_path(FullPath(path)), m_mode(mode), m_flags(flags) {
    m_file = OpenFile(m_path, mode, create);
    if (m_file == INVALID_HANDLE_VALUE) {
      DWORD e = GetLastError();
      XZEL(Join(u"Unable to open ", m_path), HRESULT_FROM_WIN32(e));
      // XLockBytesCreate reads the last error, so the saved code is put back after the calls in
      // between.
      SetLastError(e);
      throw XLockBytesCreate();
    }
  }
  ~FileLockBytes() {
    CloseHandle(m_file);
    // The handle is closed first: it was opened without delete sharing, so the file could not be
    // deleted while it was open.
    if (m_flags & kStgDeleteOnRelease) DeleteFileW(m_path.c_str());
  }

  STDMETHODIMP ReadAt(ULARGE_INTEGER offset, void *pv, ULONG cb, ULONG *pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    std::lock_guard lock(m_mutex);
    HRESULT hr = SeekTo(offset.QuadPart);
    if (FAILED(hr)) return hr;
    ULONG total = 0;
    while (total < cb) {
      DWORD got = 0;
      if (!ReadFile(m_file, static_cast<uint8_t *>(pv) + total, cb - total, &got, nullptr)) {
        m_cached = offset.QuadPart + total;
        if (pcbRead) *pcbRead = total;
        return LastErrorResult();
      }
      // A successful read of zero bytes is the end of the file. The call then returns S_OK with a
      // count below cb, so callers must look at the count.
      if (got == 0) break;
      total += got;
    }
    m_cached = offset.QuadPart + total;
    if (pcbRead) *pcbRead = total;
    return S_OK;
  }

  // Repeats short writes until all is written, an error comes or the prompt declines. The bytes
  // that did go out are counted in pcbWritten on failure too.
  STDMETHODIMP WriteAt(ULARGE_INTEGER offset, const void *pv, ULONG cb,
                       ULONG *pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    std::lock_guard lock(m_mutex);
    HRESULT hr = SeekTo(offset.QuadPart);
    if (FAILED(hr)) return hr;
    ULONG total = 0;
    hr = S_OK;
    while (total < cb) {
      DWORD put = 0;
      BOOL ok =
          WriteFile(m_file, static_cast<const uint8_t *>(pv) + total, cb - total, &put, nullptr);
      total += put;
      m_cached = offset.QuadPart + total;
      if (ok && put > 0) continue;
      // A write that succeeds but takes no bytes counts as a full disk; otherwise the loop would
      // spin without progress.
      DWORD e = ok ? ERROR_DISK_FULL : GetLastError();
      if (IsDiskFull(e) && !(m_flags & kStgNoDiskFullPrompt)) {
        // The prompt runs with m_mutex held, so other calls on this object that take the mutex
        // wait for the answer, and the prompt must not make such a call itself.
        DiskFullPrompt prompt = g_prompt.load();
        // Retry goes on with the part not yet written, at its own offset.
        if (prompt && prompt(DiskFullText())) {
          hr = SeekTo(offset.QuadPart + total);
          if (FAILED(hr)) break;
          continue;
        }
      }
      hr = HRESULT_FROM_WIN32(e);
      break;
    }
    if (pcbWritten) *pcbWritten = total;
    NoteWritten(offset.QuadPart, total);
    return hr;
  }

  STDMETHODIMP Flush() override {
    std::lock_guard lock(m_mutex);
    // FlushFileBuffers covers everything written so far, so the count for the next write-back run
    // starts again.
    m_unsentBytes = 0;
    return FlushFileBuffers(m_file) ? S_OK : LastErrorResult();
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER cb) override {
    std::lock_guard lock(m_mutex);
    LARGE_INTEGER d;
    d.QuadPart = static_cast<LONGLONG>(cb.QuadPart);
    // SetEndOfFile cuts or extends at the file pointer, so the pointer is moved to the new size
    // first and m_cached follows it.
    if (!SetFilePointerEx(m_file, d, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file)) {
      m_cached = ~0ull;
      return LastErrorResult();
    }
    m_cached = cb.QuadPart;
    return S_OK;
  }
  STDMETHODIMP LockRegion(ULARGE_INTEGER off, ULARGE_INTEGER cb, DWORD) override {
    return LockFile(m_file, off.u.LowPart, off.u.HighPart, cb.u.LowPart, cb.u.HighPart)
               ? S_OK
               : LastErrorResult();
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER off, ULARGE_INTEGER cb, DWORD) override {
    return UnlockFile(m_file, off.u.LowPart, off.u.HighPart, cb.u.LowPart, cb.u.HighPart)
               ? S_OK
               : LastErrorResult();
  }
  STDMETHODIMP Stat(STATSTG *stat, DWORD flags) override {
    std::lock_guard lock(m_mutex);
    return StatFile(m_file, m_path, STGTY_LOCKBYTES, m_mode, stat, flags);
  }
  STDMETHODIMP_(void *) GetMappedBase() override { return nullptr; }
  STDMETHODIMP GetMappedFlag(ULONG *flag) override {
    if (flag) *flag = 0;
    return S_OK;
  }
  STDMETHODIMP Control(ULONG) override { return S_OK; }

 private:
  // Skips the system call when the pointer is already there: after 100 bytes written at 0, a write
  // at 100 needs no seek. After a failure the position is unknown, and ~0 makes the next call
  // seek.
  HRESULT SeekTo(uint64_t offset) {
    if (offset == m_cached) return S_OK;
    LARGE_INTEGER d;
    d.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(m_file, d, nullptr, FILE_BEGIN)) {
      m_cached = ~0ull;
      return LastErrorResult();
    }
    m_cached = offset;
    return S_OK;
  }

  // Starts the disk's writing of what was written since the last start once that amounts to
  // a run; only a hint (Flush still waits for everything), so a failure is ignored.
  void NoteWritten(uint64_t offset, uint64_t count) {
    if (count == 0) return;
    if (m_unsentBytes == 0) {
      m_unsentFrom = offset;
      m_unsentTo = offset + count;
    } else {
      // Only one span is kept, gaps included: 4 MiB at 0 and 4 MiB at 100 MiB add up to a run of 8
      // MiB, and the range from 0 to 104 MiB is handed over.
      m_unsentFrom = std::min(m_unsentFrom, offset);
      m_unsentTo = std::max(m_unsentTo, offset + count);
    }
    m_unsentBytes += count;
    if (m_unsentBytes < kWriteBackRun) return;
    qv::StartWriteBack(m_file, m_unsentFrom, m_unsentTo - m_unsentFrom);
    m_unsentBytes = 0;
  }

  std::mutex m_mutex;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  // Where the file pointer stands, or ~0 when unknown. Whatever moves the pointer must update
  // this, or SeekTo skips a seek it needs.
  uint64_t m_cached = 0;
  // What was written since the disk last started writing: its bytes and their span.
  uint64_t m_unsentBytes = 0, m_unsentFrom = 0, m_unsentTo = 0;
  String m_path;
  DWORD m_mode;
  DWORD m_flags;
};

// ---------------------------------------------------------------------------- mapped lock bytes

class MappedLockBytes final : public qv::UnknownImpl<IZELLockBytes, ILockBytes> {
 public:
  MappedLockBytes(const String &path, DWORD mode, bool create)
      : m_path(FullPath(path)), m_mode(mode) {
    m_file = OpenFile(m_path, mode, create);
    if (m_file == INVALID_HANDLE_VALUE) throw XZEL(LastErrorResult());
    try {
      const bool writable = (mode & 3) != 0;
      // Only a writable file gets a step. Without one the region maps exactly the file's size and
      // Grow refuses.
      void *base = m_region.Open(m_file, mode, 0, 0, writable ? kMappedStep : 0);
      if (!base) throw XZEL(String(u"The file cannot be mapped"), E_FAIL);
    } catch (...) {
      // The destructor does not run when a constructor throws, so the view and mapping are given
      // up here before the file is closed.
      m_region.ClearRegion();
      m_region.Reset();
      CloseHandle(m_file);
      throw;
    }
    m_logical = m_region.SizeAtOpening();
    m_readOnlySize = (mode & 3) ? 0 : m_region.MappedSize();
  }
  ~MappedLockBytes() {
    // Growth leaves the file longer than its data, so it is cut back to m_logical. With 64 KiB
    // granules, a 100-byte file that gets 50 more bytes grows to 16842752 and is cut to 150 here.
    // The view must go first, since Windows does not shorten a file below a mapped view.
    if ((m_mode & 3) && m_logical != m_region.SizeAtOpening()) {
      m_region.ClearRegion();
      LARGE_INTEGER d;
      d.QuadPart = static_cast<LONGLONG>(m_logical);
      if (SetFilePointerEx(m_file, d, nullptr, FILE_BEGIN)) SetEndOfFile(m_file);
    } else {
      m_region.ClearRegion();
    }
    CloseHandle(m_file);
  }

  STDMETHODIMP ReadAt(ULARGE_INTEGER offset, void *pv, ULONG cb, ULONG *pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if ((m_mode & 3) == 0) return ReadFromFile(offset.QuadPart, pv, cb, pcbRead);
    std::lock_guard lock(m_mutex);
    const uint64_t mapped = m_region.MappedSize();
    // Reading at or past the mapped end is no error: S_OK with a count of zero.
    if (!m_region.Base() || offset.QuadPart >= mapped) return S_OK;
    ULONG n = static_cast<ULONG>(std::min<uint64_t>(cb, mapped - offset.QuadPart));
    std::memcpy(pv, m_region.Base() + offset.QuadPart, n);
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }
  STDMETHODIMP WriteAt(ULARGE_INTEGER offset, const void *pv, ULONG cb,
                       ULONG *pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    std::lock_guard lock(m_mutex);
    const uint64_t end = offset.QuadPart + cb;
    // Grow's result is not needed, because the check below looks at the region itself. Growing
    // unmaps the view for a moment, so a pointer from GetMappedBase must not be used by another
    // thread meanwhile.
    if (end > m_region.MappedSize()) m_region.Grow(end);
    if (!m_region.Base() || end > m_region.MappedSize()) return STG_E_MEDIUMFULL;
    std::memcpy(m_region.Base() + offset.QuadPart, pv, cb);
    if (pcbWritten) *pcbWritten = cb;
    m_logical = std::max(m_logical, end);
    return S_OK;
  }
  STDMETHODIMP Flush() override {
    std::lock_guard lock(m_mutex);
    if (!m_region.Base()) return S_OK;
    return FlushViewOfFile(m_region.Base(), 0) ? S_OK : LastErrorResult();
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER cb) override {
    std::lock_guard lock(m_mutex);
    // Resize throws on failure, and the boundary turns that into an HRESULT. m_logical changes
    // only once the resize has succeeded.
    return qv::ComBoundary(
        [&] {
          m_region.Resize(cb.QuadPart, true);
          m_logical = cb.QuadPart;
          return S_OK;
        },
        E_FAIL, qv::ExceptionCodes::Replaced);
  }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *stat, DWORD flags) override {
    std::lock_guard lock(m_mutex);
    return StatFile(m_file, m_path, STGTY_LOCKBYTES, m_mode, stat, flags);
  }
  STDMETHODIMP_(void *) GetMappedBase() override { return m_region.Base(); }
  STDMETHODIMP GetMappedFlag(ULONG *flag) override {
    if (flag) *flag = 0;
    return S_OK;
  }
  STDMETHODIMP Control(ULONG) override { return S_OK; }

 private:
  // A file open for reading only is read at the offset, not through the mapping: readers need
  // no lock, and the pages read stay in the system's cache instead of this process's memory.
  HRESULT ReadFromFile(uint64_t offset, void *pv, ULONG cb, ULONG *pcbRead) {
    if (!m_region.Base() || offset >= m_readOnlySize) return S_OK;
    // Clipping to the size at opening keeps a read that crosses the end from asking beyond it: at
    // 90 of 100 bytes, a request for 50 becomes 10.
    const ULONG n = static_cast<ULONG>(std::min<uint64_t>(cb, m_readOnlySize - offset));
    // The offset travels with the call, so concurrent readers do not depend on a shared file
    // pointer. It is split in halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    OVERLAPPED at{};
    at.u.s.Offset = static_cast<DWORD>(offset);
    at.u.s.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const BOOL ok = ReadFile(m_file, pv, n, &got, &at);
    if (pcbRead) *pcbRead = got;
    return ok ? S_OK : LastErrorResult();
  }

  std::mutex m_mutex;
  MappedFileRegion m_region;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  // The end of the data as set by writes and SetSize. The mapped size can be larger, because it
  // grows in steps.
  uint64_t m_logical = 0;
  uint64_t m_readOnlySize = 0;  // the mapped size, when open for reading only
  String m_path;
  DWORD m_mode;
};

// ---------------------------------------------------------------------------- file stream

class FileAsStream final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::DeleteAtZero<>, IStream> {
 public:
  FileAsStream(const Path &path, DWORD mode, bool create) : m_mode(mode), m_path(path) {
    m_file = OpenFile(path.Text(), mode, create);
    if (m_file == INVALID_HANDLE_VALUE) {
      // The code is taken before the calls below can change the last error.
      HRESULT hr = LastErrorResult();
      XZEL(Join(u"Unable to open ", path.Text()), hr);
      throw XZEL(String(), hr);
    }
  }
  ~FileAsStream() { CloseHandle(m_file); }

  // Not a list: it refuses every IID, IUnknown included, a null out too.
  STDMETHODIMP QueryInterface(REFIID, void **ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP Read(void *pv, ULONG cb, ULONG *pcbRead) override {
    DWORD got = 0;
    BOOL ok = ReadFile(m_file, pv, cb, &got, nullptr);
    m_pos += got;
    if (pcbRead) *pcbRead = got;
    return ok ? S_OK : LastErrorResult();
  }
  STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *pcbWritten) override {
    DWORD put = 0;
    BOOL ok = WriteFile(m_file, pv, cb, &put, nullptr);
    m_pos += put;
    if (pcbWritten) *pcbWritten = put;
    return ok ? S_OK : LastErrorResult();
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) override {
    LARGE_INTEGER out{};
    // The origin goes through unchanged, since STREAM_SEEK_SET, CUR and END have the same values
    // as FILE_BEGIN, CURRENT and END. A failed seek leaves m_pos as it was.
    if (!SetFilePointerEx(m_file, move, &out, origin)) return LastErrorResult();
    m_pos = static_cast<uint64_t>(out.QuadPart);
    if (newPosition) newPosition->QuadPart = m_pos;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    const uint64_t remembered = m_pos;
    LARGE_INTEGER d;
    d.QuadPart = static_cast<LONGLONG>(size.QuadPart);
    HRESULT hr = S_OK;
    if (!SetFilePointerEx(m_file, d, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file))
      hr = LastErrorResult();
    // Changing the size moved the file pointer, so it is put back, but not past the new end: from
    // position 500, a size of 200 leaves it at 200 and a size of 800 at 500. This happens after a
    // failed resize too.
    d.QuadPart = static_cast<LONGLONG>(std::min(size.QuadPart, remembered));
    if (!SetFilePointerEx(m_file, d, nullptr, FILE_BEGIN) && SUCCEEDED(hr)) hr = LastErrorResult();
    m_pos = static_cast<uint64_t>(d.QuadPart);
    return hr;
  }
  STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD) override {
    return FlushFileBuffers(m_file) ? S_OK : LastErrorResult();
  }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *stat, DWORD flags) override {
    const WCHAR *p = m_path.c_str();
    const WCHAR *name = p;
    // Keeps what follows the last slash, so "dir/x.dat" is reported as "x.dat".
    for (const WCHAR *q = p; *q; ++q)
      if (*q == u'/') name = q + 1;
    return StatFile(m_file, String(name), STGTY_STREAM, STGM_READWRITE, stat, flags);
  }
  STDMETHODIMP Clone(IStream **result) override {
    if (!result) return STG_E_INVALIDPOINTER;
    *result = nullptr;
    return qv::ComBoundary([&] {
      *result = new FileAsStream(m_path, m_mode, false);
      return S_OK;
    });
  }

 private:
  uint64_t m_pos = 0;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  DWORD m_mode;
  Path m_path;
};

}  // namespace

ILockBytes *CreateFileLockBytes(const String &path, DWORD mode, bool create, DWORD flags) {
  return new FileLockBytes(path, mode, create, flags);
}

ILockBytes *CreateMappedLockBytes(const String &path, DWORD mode, bool create) {
  return new MappedLockBytes(path, mode, create);
}

IStream *CreateFileAsStream(const Path &path, DWORD mode, bool create) {
  return new FileAsStream(path, mode, create);
}

// ---------------------------------------------------------------------------- mapped region

void MappedFileRegion::Reset() {
  // Only forgets. Views, reservations and the mapping handle must be released before this, or they
  // are lost.
  m_reserved = m_step = m_mapped = m_sizeAtOpening = 0;
  m_file = nullptr;
  m_mapping = nullptr;
  m_base = nullptr;
  m_tail = nullptr;
  m_mode = 0;
}

void *MappedFileRegion::Open(HANDLE file, DWORD mode, uint64_t reserved, uint64_t minimum,
                             uint64_t step) {
  m_file = file;
  m_mode = mode;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) throw XZEL(LastErrorResult());
  const uint64_t s = static_cast<uint64_t>(size.QuadPart);
  MEMORYSTATUSEX ms{};
  ms.dwLength = sizeof ms;
  // A file larger than about a third of the free address space is not mapped. That is answered
  // with null, while a failing system call throws.
  if (GlobalMemoryStatusEx(&ms) &&
      static_cast<double>(s) > 0.33 * static_cast<double>(ms.ullAvailVirtual))
    return nullptr;
  m_sizeAtOpening = s;
  const uint64_t d = std::max(s, minimum);
  const uint64_t g = AllocationGranularity();
  m_step = step;
  if (step == 0) {
    m_reserved = std::max(reserved, d);
    MapView(d);
    return m_base;
  }
  // A growing region reserves room for several times the file, in whole granules.
  m_reserved = std::max({reserved, d, 4 * d, uint64_t{1} << 30});
  // Rounds up to whole granules: with 65536, a size of 100 becomes 65536 and 65537 becomes 131072.
  m_reserved = (m_reserved + g - 1) / g * g;
  m_step = (step + g - 1) / g * g;
  void *space = VirtualAlloc(nullptr, static_cast<SIZE_T>(m_reserved), MEM_RESERVE, PAGE_NOACCESS);
  if (!space) {
    Reset();
    return nullptr;
  }
  // The reservation only finds a free range that is large enough; a view cannot be mapped over
  // reserved space, so it is released at once. If something else takes the range before MapView
  // does, mapping at m_base fails there and throws.
  VirtualFree(space, 0, MEM_RELEASE);
  m_base = static_cast<uint8_t *>(space);
  MapView(d);
  // An empty file has no view, so the answer is null although m_base is set and the tail may be
  // reserved. The caller then has to clear the region, as the MappedLockBytes constructor does.
  return d ? m_base : nullptr;
}

void MappedFileRegion::MapView(uint64_t size) {
  const bool write = (m_mode & 3) != 0;
  const uint64_t g = AllocationGranularity();
  m_mapped = 0;
  if (size > 0) {
    m_mapping = CreateFileMappingW(
        m_file, nullptr, (m_mode & STGM_READWRITE) ? PAGE_READWRITE : PAGE_READONLY,
        static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr);
    void *view = nullptr;
    if (m_mapping)
      view = MapViewOfFileEx(m_mapping,
                             (m_mode & STGM_READWRITE) ? FILE_MAP_ALL_ACCESS : FILE_MAP_READ, 0, 0,
                             static_cast<SIZE_T>(size), m_step ? m_base : nullptr);
    // A growing region must land exactly on m_base. The error is read before the cleanup calls can
    // change it, and Reset leaves nothing for a later ClearRegion to release twice.
    if (!view || (m_step && view != m_base)) {
      HRESULT hr = LastErrorResult();
      if (view) UnmapViewOfFile(view);
      if (m_mapping) CloseHandle(m_mapping);
      Reset();
      throw XZEL(hr);
    }
    m_base = static_cast<uint8_t *>(view);
    m_mapped = size;
  }
  (void)write;
  if (m_step && m_base) {
    // The rest of the range stays reserved, so that no other allocation settles there and a larger
    // view can return to the same address. For a size of 100 and 64 KiB granules, the tail starts
    // at m_base + 65536.
    uint64_t used = (size + g - 1) / g * g;
    if (used < m_reserved) {
      m_tail = VirtualAlloc(m_base + used, static_cast<SIZE_T>(m_reserved - used), MEM_RESERVE,
                            PAGE_NOACCESS);
      if (m_tail && m_tail != m_base + used) {
        VirtualFree(m_tail, 0, MEM_RELEASE);
        m_tail = nullptr;
      }
    }
  }
}

// m_base, m_file, m_step and m_reserved are kept, so that MapView can map again at the same place.
// Until then m_base points at nothing mapped, and m_mapped is 0.
void MappedFileRegion::ClearRegion() {
  if (!m_base && !m_mapping) return;
  BootLog("ClearRegion() entered, tickCount=");
  if (m_tail) {
    BootLog("FreeAddrSpace() entered, tickCount=");
    VirtualFree(m_tail, 0, MEM_RELEASE);
    m_tail = nullptr;
  }
  if (m_mapped) {
    BootLog("UnmapViewOfFile() entered, tickCount=");
    UnmapViewOfFile(m_base);
    m_mapped = 0;
  }
  if (m_mapping) {
    CloseHandle(m_mapping);
    m_mapping = nullptr;
  }
  BootLog("ClearRegion() exited, tickCount=");
}

void MappedFileRegion::Resize(uint64_t size, bool setEndOfFile) {
  // Checked before anything is unmapped, so a size that is too large leaves the present view in
  // place. A failure further down leaves the region without a view.
  if (m_step && size > m_reserved) throw XZEL(STG_E_MEDIUMFULL);
  ClearRegion();
  if (setEndOfFile) {
    LARGE_INTEGER d;
    d.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(m_file, d, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file))
      throw XZEL(LastErrorResult());
  }
  MapView(size);
}

// The file is extended with written zeros before the view covers it, so a full disk is a
// failed write here and never a fault on a mapped page later.
bool MappedFileRegion::Grow(uint64_t need) {
  if (m_step == 0 || !m_base) return false;
  uint64_t size = m_mapped;
  while (size < need) size += m_step;
  // When the whole step overshoots the reservation, only what is needed is taken: with 1024 MiB
  // reserved and 1010 mapped, a need of 1015 would step to 1026, so 1015 is used.
  if (size > m_reserved) size = std::max(need, m_mapped);
  const uint64_t g = AllocationGranularity();
  size = (size + g - 1) / g * g;
  if (size > m_reserved) return false;
  LARGE_INTEGER fileSize{};
  if (!GetFileSizeEx(m_file, &fileSize)) return false;
  uint64_t from = static_cast<uint64_t>(fileSize.QuadPart);
  if (from < size) {
    std::vector<uint8_t> zeros(1 << 20, 0);
    LARGE_INTEGER d;
    d.QuadPart = static_cast<LONGLONG>(from);
    bool ok = SetFilePointerEx(m_file, d, nullptr, FILE_BEGIN);
    for (uint64_t at = from; ok && at < size;) {
      DWORD put = 0;
      DWORD n = static_cast<DWORD>(std::min<uint64_t>(zeros.size(), size - at));
      ok = WriteFile(m_file, zeros.data(), n, &put, nullptr) && put == n;
      at += put;
    }
    if (!ok) {
      // A partial extension is cut off again at the old length, which gives the disk space back.
      if (SetFilePointerEx(m_file, d, nullptr, FILE_BEGIN)) SetEndOfFile(m_file);
      return false;
    }
  }
  const uint64_t before = m_mapped;
  try {
    Resize(size, false);
  } catch (...) {
    return false;
  }
  return m_mapped > before;
}

void MappedFileRegion::Detach() {
  if (m_mapped) {
    // ClearRegion sets m_mapped to zero, so the size is saved first for the cut below. The file
    // handle is only forgotten here; its owner closes it.
    uint64_t mapped = m_mapped;
    ClearRegion();
    LARGE_INTEGER d;
    d.QuadPart = static_cast<LONGLONG>(mapped);
    if (SetFilePointerEx(m_file, d, nullptr, FILE_BEGIN)) SetEndOfFile(m_file);
  }
  m_file = nullptr;
}

std::vector<uint8_t> ReadAllBytes(ILockBytes *bytes) {
  STATSTG stat = {};
  bytes->Stat(&stat, STATFLAG_NONAME);
  std::vector<uint8_t> all(size_t(stat.cbSize.QuadPart));
  ULONG read = 0;
  ULARGE_INTEGER at = {};
  bytes->ReadAt(at, all.data(), ULONG(all.size()), &read);
  // The vector shrinks to what was really read, so a short read gives fewer bytes. When ReadAt
  // reports no bytes, the result is empty and no error is passed on.
  all.resize(read);
  return all;
}

}  // namespace ZEL
