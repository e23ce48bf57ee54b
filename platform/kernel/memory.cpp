/*
 * Implements the Windows virtual memory, file mapping, HGLOBAL and memory information calls on top
 * of mmap, POSIX shared memory and malloc. Reservations and mapped views share one table of
 * regions, ordered by address and guarded by one mutex, which remembers a Windows protection for
 * each page because the kernel has no notion of reserved versus committed. Allocating and mapping
 * add regions, committing and protecting edit their pages, and queries read them back. A view
 * holds its mapping object, so its memory outlives the closing of the handle. HGLOBAL blocks live
 * in a separate table with its own mutex.
 */
#include "platform/kernel/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/file_internal.h"
#include "platform/kernel/ofd_lock_internal.h"

using namespace qv::kernel;

namespace {

// Windows hands out address space in 64 KiB steps, and callers may rely on it through
// GetSystemInfo. Must stay a power of two for AlignDown and AlignUp.
constexpr size_t kGranularity = 64 * 1024;

// Asked of the system once and then cached, since pages are not 4 KiB everywhere; some arm64
// kernels use 16 or 64 KiB.
size_t PageSize() {
  static const size_t p = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return p;
}

// `a` must be a power of two, as the mask is built from a - 1. With a = 0x10000, 0x12345 goes down
// to 0x10000.
uintptr_t AlignDown(uintptr_t v, size_t a) { return v & ~(static_cast<uintptr_t>(a) - 1); }
// An aligned value stays as it is; with a = 0x10000, 0x12345 goes up to 0x20000. Values within a -
// 1 of the top of the address space would wrap.
uintptr_t AlignUp(uintptr_t v, size_t a) { return AlignDown(v + a - 1, a); }

// Translates a PAGE_* value to mmap bits, or gives -1 for an unknown one, which callers use as
// their validity check. The mask drops modifier bits such as PAGE_GUARD, so they have no effect on
// the pages.
int ProtFrom(DWORD protect) {
  switch (protect & 0xFF) {
    case PAGE_NOACCESS:
      return PROT_NONE;
    case PAGE_READONLY:
      return PROT_READ;
    // Copy-on-write needs plain write permission here; the copying itself comes from MAP_PRIVATE,
    // chosen when a view is mapped.
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
      return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE:
      return PROT_EXEC;
    case PAGE_EXECUTE_READ:
      return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY:
      return PROT_READ | PROT_WRITE | PROT_EXEC;
    default:
      return -1;
  }
}

// A reservation made by VirtualAlloc, or a mapped view, with per-page state.
struct Region {
  // Key of the region in Space::regions as well, so it must not change once the region is
  // inserted.
  uintptr_t base;
  // A whole number of pages; `protect` has exactly size / PageSize() entries, and page i starts at
  // base + i * PageSize().
  size_t size;
  DWORD allocProtect;
  DWORD type;                  // MEM_PRIVATE or MEM_MAPPED
  std::vector<DWORD> protect;  // 0 = reserved (not committed), else PAGE_*
  // Views only:
  std::shared_ptr<Object> mapping;
  // Borrowed from the mapping object, which closes it; the shared pointer above keeps it open for
  // as long as the region exists.
  int fd = -1;
  uint64_t offset = 0;  // of a view in its mapping
};

// Marks pages of a reserve-only mapping as committed (defined with the mappings).
void NoteMappingCommit(const std::shared_ptr<Object> &mapping, uint64_t offset, size_t bytes);

// The mutex covers the table, the page states inside the regions, and the commit bits of
// reserve-only mappings.
struct Space {
  std::mutex mu;
  std::map<uintptr_t, Region> regions;  // by base
};

// Allocated once and never deleted, so calls made by static destructors at exit still find a live
// table.
Space &S() {
  static Space *s = new Space;
  return *s;
}

// Finds the region containing an address, not just one starting there: upper_bound gives the first
// region beyond it, and the one before is the only candidate. The end is exclusive. The caller
// holds the mutex, and the pointer stays valid until that region is erased, because map nodes do
// not move.
Region *RegionAt(Space &s, uintptr_t addr) {
  auto it = s.regions.upper_bound(addr);
  if (it == s.regions.begin()) return nullptr;
  --it;
  if (addr < it->first + it->second.size) return &it->second;
  return nullptr;
}

// Reserves `size` bytes of address space at a granularity-aligned address (or exactly
// at `want` when given).
void *ReserveSpace(uintptr_t want, size_t size) {
  if (want) {
    // MAP_FIXED_NOREPLACE fails on an occupied range, where plain MAP_FIXED would silently unmap
    // what is there.
    void *p = mmap(reinterpret_cast<void *>(want), size, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // Kernels that do not know MAP_FIXED_NOREPLACE treat the address as a hint and may map
    // elsewhere, which has to count as a failure.
    if (reinterpret_cast<uintptr_t>(p) != want) {
      munmap(p, size);
      return nullptr;
    }
    return p;
  }
  // mmap only promises page alignment, so one extra granule is mapped and the excess trimmed. For
  // size 0x3000 the span is 0x13000; if it lands at 0x7f0000005000, the base becomes
  // 0x7f0000010000, with 0xB000 bytes cut off in front and 0x5000 behind.
  size_t span = size + kGranularity;
  void *p = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  uintptr_t raw = reinterpret_cast<uintptr_t>(p), base = AlignUp(raw, kGranularity);
  if (base > raw) munmap(p, base - raw);
  uintptr_t end = base + size, rawEnd = raw + span;
  if (rawEnd > end) munmap(reinterpret_cast<void *>(end), rawEnd - end);
  return reinterpret_cast<void *>(base);
}

// Commits or re-protects the pages in [from, to). Both ends must be page-aligned and inside the
// region, as they index its page states unchecked. On failure, runs already handled keep their new
// protection and state.
bool Commit(Region &r, uintptr_t from, uintptr_t to, DWORD protect) {
  int prot = ProtFrom(protect);
  size_t pg = PageSize();
  // Runs of pages alike are changed by one call each: fresh pages of a reservation are
  // replaced by zeroed memory of the protection, committed ones keep their contents.
  for (uintptr_t a = from; a < to;) {
    // Only private pages are ever replaced. A reserved page of a view must go through mprotect,
    // since mapping anonymous memory over it would cut it off from the shared contents.
    bool fresh = r.protect[(a - r.base) / pg] == 0 && r.type == MEM_PRIVATE;
    uintptr_t end = a + pg;
    // Extends the run while pages are of the same kind: with states reserved, reserved, committed,
    // committed, the loop makes two calls of two pages each.
    while (end < to && (r.protect[(end - r.base) / pg] == 0 && r.type == MEM_PRIVATE) == fresh)
      end += pg;
    void *at = reinterpret_cast<void *>(a);
    if (fresh
            ? mmap(at, end - a, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED
            : mprotect(at, end - a, prot) != 0)
      return false;
    // Recorded only after the kernel call succeeded, and run by run, so the states match the real
    // pages even if a later run fails.
    for (uintptr_t p = a; p < end; p += pg) r.protect[(p - r.base) / pg] = protect;
    a = end;
  }
  if (r.type == MEM_MAPPED && r.mapping)
    NoteMappingCommit(r.mapping, r.offset + (from - r.base), to - from);
  return true;
}

}  // namespace

// Serves three requests: MEM_RESET is handled first and alone, then a new reservation, optionally
// committed at once, and otherwise a commit inside an existing region. A null address leads to a
// reservation even without MEM_RESERVE, so a plain MEM_COMMIT with no address works in one call.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  if (size == 0 || ProtFrom(protect) < 0 || !(type & (MEM_COMMIT | MEM_RESERVE | MEM_RESET)) ||
      (type & ~(MEM_COMMIT | MEM_RESERVE | MEM_RESET | MEM_TOP_DOWN))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Space &s = S();
  std::lock_guard lk(s.mu);
  size_t pg = PageSize();
  uintptr_t addr = reinterpret_cast<uintptr_t>(address);
  if (type & MEM_RESET) {
    Region *r = RegionAt(s, addr);
    if (!r) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return nullptr;
    }
    // Rounds inward, unlike the other paths, so that data sharing a page with the range is not
    // lost. With 4 KiB pages, address 0x1800 and size 0x2000 drop just the page at 0x2000. A range
    // without a whole page does nothing and still succeeds.
    uintptr_t from = AlignUp(addr, pg), to = AlignDown(addr + size, pg);
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
    return address;
  }
  if ((type & MEM_RESERVE) || !address) {
    // The base goes down to the granularity while the end goes up to a page. With 4 KiB pages,
    // address 0x12345 and size 0x1000 give base 0x10000 and length 0x4000. For a null address the
    // base is 0, which lets ReserveSpace choose the place.
    uintptr_t base = AlignDown(addr, kGranularity);
    size_t len = AlignUp(addr + size, pg) - base;
    void *p = ReserveSpace(base, len);
    if (!p) {
      SetLastError(addr ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // Starts with each page marked reserved, so that Commit treats them as fresh. The region is
    // still local here, so a failed commit has just the address space to give back.
    Region r{reinterpret_cast<uintptr_t>(p),  len,     protect, MEM_PRIVATE,
             std::vector<DWORD>(len / pg, 0), nullptr, -1,      0};
    if (type & MEM_COMMIT) {
      if (!Commit(r, r.base, r.base + len, protect)) {
        munmap(p, len);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
    }
    s.regions.emplace(r.base, std::move(r));
    return p;
  }
  // Commit within an existing reservation or view.
  Region *r = RegionAt(s, addr);
  // Grows outward to whole pages: with 4 KiB pages, two bytes at 0x12FFF commit both 0x12000 and
  // 0x13000. The result is the rounded-down address, not the one passed in.
  uintptr_t from = AlignDown(addr, pg), to = AlignUp(addr + size, pg);
  if (!r || to > r->base + r->size) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  if (!Commit(*r, from, to, protect)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return reinterpret_cast<LPVOID>(from);
}

// Handles private regions only; views are left to UnmapViewOfFile. MEM_RELEASE removes a whole
// reservation, MEM_DECOMMIT returns pages to the reserved state and keeps the region in the table.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
  Space &s = S();
  std::lock_guard lk(s.mu);
  uintptr_t addr = reinterpret_cast<uintptr_t>(address);
  Region *r = RegionAt(s, addr);
  if (!r || r->type != MEM_PRIVATE) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  if (freeType == MEM_RELEASE) {
    // A release takes the exact base and a size of 0, so part of a reservation cannot be released.
    if (size != 0 || addr != r->base) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    munmap(address, r->size);
    s.regions.erase(r->base);
    return TRUE;
  }
  if (freeType != MEM_DECOMMIT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t pg = PageSize();
  uintptr_t from = AlignDown(addr, pg);
  // Size 0 means the whole region, but only from its base. Elsewhere it yields 0, which no valid
  // end can be, and the next check rejects it.
  uintptr_t to = size == 0 ? (addr == r->base ? r->base + r->size : 0) : AlignUp(addr + size, pg);
  if (to == 0 || to > r->base + r->size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // MAP_FIXED replaces the pages in one step, with no window where another mapping
  // could take the range.
  if (mmap(reinterpret_cast<void *>(from), to - from, PROT_NONE,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == MAP_FAILED) {
    qv::SetLastErrorFromErrno();
    return FALSE;
  }
  // State 0 makes a later Commit map zeroed memory here again instead of calling mprotect on the
  // emptied pages.
  for (uintptr_t a = from; a < to; a += pg) r->protect[(a - r->base) / pg] = 0;
  return TRUE;
}

namespace {
// Protection of an address outside our regions, from the process's map.
bool MapsLookup(uintptr_t addr, uintptr_t &start, uintptr_t &end, DWORD &protect,
                uintptr_t &nextStart) {
  FILE *f = fopen("/proc/self/maps", "r");
  if (!f) return false;
  char line[512];
  bool found = false;
  nextStart = 0;
  // The kernel lists mappings in ascending order, so the search can stop at the first one above
  // the address; its start tells the caller how far the free gap reaches.
  while (fgets(line, sizeof line, f)) {
    unsigned long a, b;
    char perms[5] = {};
    if (sscanf(line, "%lx-%lx %4s", &a, &b, perms) != 3) continue;
    if (addr >= a && addr < b) {
      start = a;
      end = b;
      bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x';
      // Windows has no write-only protection, so a writable mapping is reported as readable too,
      // whatever its read bit says.
      protect = x ? (w   ? PAGE_EXECUTE_READWRITE
                     : r ? PAGE_EXECUTE_READ
                         : PAGE_EXECUTE)
                  : (w   ? PAGE_READWRITE
                     : r ? PAGE_READONLY
                         : PAGE_NOACCESS);
      found = true;
      break;
    }
    if (a > addr) {
      nextStart = a;
      break;
    }
  }
  fclose(f);
  return found;
}
}  // namespace

// Tries our own table first, then the process's map for memory such as the stack or loaded
// libraries, and otherwise reports free space. Takes the region mutex, so it must not be called
// with that held.
SIZE_T VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T infoLen) {
  if (!info || infoLen < sizeof(MEMORY_BASIC_INFORMATION)) {
    SetLastError(ERROR_BAD_LENGTH);
    return 0;
  }
  size_t pg = PageSize();
  uintptr_t addr = AlignDown(reinterpret_cast<uintptr_t>(address), pg);
  std::memset(info, 0, sizeof *info);
  info->BaseAddress = reinterpret_cast<PVOID>(addr);
  Space &s = S();
  std::lock_guard lk(s.mu);
  if (Region *r = RegionAt(s, addr)) {
    size_t i = (addr - r->base) / pg;
    DWORD p = r->protect[i];
    // The reported size covers only the run of pages with the same protection, starting at the
    // queried page. In a region of ten pages with the first four committed alike, a query of page
    // 1 gives three pages.
    size_t j = i;
    while (j < r->protect.size() && r->protect[j] == p) ++j;
    info->AllocationBase = reinterpret_cast<PVOID>(r->base);
    info->AllocationProtect = r->allocProtect;
    info->RegionSize = (j - i) * pg;
    info->State = p ? MEM_COMMIT : MEM_RESERVE;
    // Reserved pages report a protection of 0, the same value that marks them in the table.
    info->Protect = p;
    info->Type = r->type;
    return sizeof *info;
  }
  uintptr_t start, end, next;
  DWORD prot;
  if (MapsLookup(addr, start, end, prot, next)) {
    info->AllocationBase = reinterpret_cast<PVOID>(start);
    info->AllocationProtect = prot;
    info->RegionSize = end - addr;
    info->State = MEM_COMMIT;
    info->Protect = prot;
    info->Type = MEM_PRIVATE;
    return sizeof *info;
  }
  info->State = MEM_FREE;
  info->Protect = PAGE_NOACCESS;
  // Free space extends to the next mapping; with none above, one page is reported so that a caller
  // stepping by RegionSize still advances.
  info->RegionSize = next > addr ? next - addr : pg;
  return sizeof *info;
}

BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD newProtect, LPDWORD oldProtect) {
  int prot = ProtFrom(newProtect);
  if (prot < 0 || !oldProtect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t pg = PageSize();
  uintptr_t addr = reinterpret_cast<uintptr_t>(address);
  uintptr_t from = AlignDown(addr, pg), to = AlignUp(addr + size, pg);
  Space &s = S();
  std::lock_guard lk(s.mu);
  Region *r = RegionAt(s, from);
  if (r) {
    if (to > r->base + r->size) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    // The whole range is checked before anything changes, so one reserved page makes the call fail
    // with the protections untouched.
    for (uintptr_t a = from; a < to; a += pg) {
      if (r->protect[(a - r->base) / pg] == 0) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
      }
    }
    *oldProtect = r->protect[(from - r->base) / pg];
  } else {
    *oldProtect = PAGE_READWRITE;
  }
  if (mprotect(reinterpret_cast<void *>(from), to - from, prot) != 0) {
    qv::SetLastErrorFromErrno();
    return FALSE;
  }
  // Kept in step with the kernel only after mprotect succeeded; VirtualQuery and later calls
  // answer from these entries.
  if (r)
    for (uintptr_t a = from; a < to; a += pg) r->protect[(a - r->base) / pg] = newProtect;
  return TRUE;
}

BOOL VirtualLock(LPVOID address, SIZE_T size) { return mlock(address, size) == 0; }
BOOL VirtualUnlock(LPVOID address, SIZE_T size) { return munlock(address, size) == 0; }

// File mappings ----------------------------------------------------------------------------

namespace {

// Backed by a duplicate of a file's descriptor, named shared memory, or anonymous memory. Handles
// and views share ownership, so the destructor runs after the last of either is gone.
class MappingObject : public Object {
 public:
  MappingObject() : Object(Kind::Mapping) {}
  ~MappingObject() override {
    if (fd < 0) return;
    if (!shmName.empty()) {
      // The last process to let go removes the name.
      if (OfdLock(fd, F_WRLCK, 0, 1, false)) shm_unlink(shmName.c_str());
    }
    close(fd);
  }
  std::string shmName;
  int fd = -1;  // a duplicate of the file's, or the shared memory's
  uint64_t size = 0;
  DWORD protect = 0;
  bool reserveOnly = false;      // SEC_RESERVE: views start reserved
  std::shared_ptr<Object> file;  // keeps the file object (and its share markers) alive
  std::vector<bool> committed;   // pages of a reserve-only mapping that were committed
};

// Remembers commits in the mapping itself so that views mapped later start with them. The cast
// holds because MapViewOfFileEx alone fills Region::mapping. Runs under the region mutex, which
// guards `committed`.
void NoteMappingCommit(const std::shared_ptr<Object> &obj, uint64_t offset, size_t bytes) {
  auto *m = static_cast<MappingObject *>(obj.get());
  if (!m->reserveOnly) return;
  size_t pg = PageSize();
  for (uint64_t a = offset; a < offset + bytes; a += pg) {
    size_t i = static_cast<size_t>(a / pg);
    if (i < m->committed.size()) m->committed[i] = true;
  }
}

// Shared memory lies in a folder that all users share; only this user's is taken.
bool OwnedByUser(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_uid == getuid();
}

// shm_open wants a leading slash, and the user id keeps equal names of different users apart.
std::string ShmName(const std::u16string &name) {
  return "/quorvane-" + std::to_string(getuid()) + "-" + EscapeName(name);
}

}  // namespace

// Creates a mapping over a file, or over memory when the handle is INVALID_HANDLE_VALUE. A name is
// looked up in this process first, then in shared memory for other processes. Opening an existing
// mapping succeeds too, and only the last error tells the caller so.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, LPCWSTR name) {
  DWORD pageProt = protect & 0xFF;
  if (pageProt != PAGE_READONLY && pageProt != PAGE_READWRITE && pageProt != PAGE_WRITECOPY &&
      pageProt != PAGE_EXECUTE_READ && pageProt != PAGE_EXECUTE_READWRITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  if (name && *name) {
    // The existing object is returned as it is; the size, protection and file passed in this call
    // are ignored.
    if (auto o = FindNamed(Kind::Mapping, name)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return Insert(o);
    }
  }
  auto m = std::make_shared<MappingObject>();
  m->protect = pageProt;
  m->reserveOnly = (protect & SEC_RESERVE) != 0;
  bool existed = false;
  if (file == INVALID_HANDLE_VALUE) {
    // There is no file to take a size from, so one has to be given.
    if (size == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    int fd;
    if (name && *name) {
      // Every process holding the mapping keeps a read lock on byte 0 of the shared
      // memory; a name nobody holds is a leftover of a process that died, and is reset.
      std::string shm = ShmName(name);
      fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0 && !OwnedByUser(fd)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      if (fd >= 0) {
        // Whether others hold the memory must be known before truncating, which would wipe
        // contents still in use. Cutting a leftover to 0 and growing it again below yields zeroed
        // bytes; growing alone would keep the old ones.
        existed = OfdHeldByOther(fd, F_WRLCK, 0, 1);
        if (!existed) ftruncate(fd, 0);
        OfdLock(fd, F_RDLCK, 0, 1, false);
        m->shmName = shm;
      }
    } else {
      fd = memfd_create("quorvane-mapping", MFD_CLOEXEC);
    }
    if (fd < 0) {
      qv::SetLastErrorFromErrno();
      return nullptr;
    }
    struct stat st;
    fstat(fd, &st);
    if (!existed && ftruncate(fd, static_cast<off_t>(size)) != 0) {
      qv::SetLastErrorFromErrno();
      close(fd);
      return nullptr;
    }
    m->fd = fd;
    // Existing memory keeps its own size: if it has 8192 bytes and 4096 are asked for, the mapping
    // has 8192. The value of st_size was read before the resize, so it is of use only in that
    // case.
    m->size = existed ? static_cast<uint64_t>(st.st_size) : size;
  } else {
    auto f = LookupFile(file);
    if (!f) return nullptr;
    // PAGE_WRITECOPY needs no write access to the file, because writes go to private copies of the
    // pages.
    bool wantWrite = pageProt == PAGE_READWRITE || pageProt == PAGE_EXECUTE_READWRITE;
    if (!f->canRead || (wantWrite && !f->canWrite)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    struct stat st;
    if (fstat(f->fd, &st) != 0) {
      qv::SetLastErrorFromErrno();
      return nullptr;
    }
    uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // Size 0 means the whole file. An empty file is refused, since there is nothing to map.
    if (size == 0) {
      if (fileSize == 0) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
      }
      size = fileSize;
    } else if (size > fileSize) {
      // A mapping larger than its file grows the file, as on Windows.
      if (!wantWrite) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      if (ftruncate(f->fd, static_cast<off_t>(size)) != 0) {
        qv::SetLastErrorFromErrno();
        return nullptr;
      }
    }
    // A descriptor of its own lets the mapping close it independently of the file object.
    m->fd = fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
    m->size = size;
    m->file = f;
  }
  // One bit per page, rounded up: 10000 bytes with 4 KiB pages need three. Filled before the
  // object gets a name or handle through which others could reach it.
  if (m->reserveOnly)
    m->committed.assign(static_cast<size_t>((m->size + PageSize() - 1) / PageSize()), false);
  if (name && *name) AddNamed(Kind::Mapping, name, m);
  HANDLE h = Insert(m);
  // Set last, so that nothing done on the way here overwrites what the caller uses to tell a new
  // mapping from an opened one.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (auto o = FindNamed(Kind::Mapping, name)) return Insert(o);
  // Without O_CREAT a missing name fails here instead of creating empty memory.
  int fd = shm_open(ShmName(name).c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Memory nobody holds is a leftover of a process that died: the object is gone.
  if (!OwnedByUser(fd) || !OfdHeldByOther(fd, F_WRLCK, 0, 1)) {
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto m = std::make_shared<MappingObject>();
  struct stat st;
  fstat(fd, &st);
  // Makes this process a holder too, so the name is not removed when the creator lets go first.
  OfdLock(fd, F_RDLCK, 0, 1, false);
  m->shmName = ShmName(name);
  m->fd = fd;
  m->size = static_cast<uint64_t>(st.st_size);
  // The size can be read back from the shared memory, but the protection is not stored there; it
  // is set to match the O_RDWR descriptor.
  m->protect = PAGE_READWRITE;
  AddNamed(Kind::Mapping, name, m);
  return Insert(m);
}

// Maps part of a mapping and registers it as a region, at the given address or at one ReserveSpace
// picks. Views of a reserve-only mapping start inaccessible, apart from pages already committed
// through earlier views.
LPVOID MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offHigh, DWORD offLow, SIZE_T bytes,
                       LPVOID baseAddress) {
  auto m = LookupAs<MappingObject>(mapping, Kind::Mapping);
  if (!m) return nullptr;
  uint64_t off = (static_cast<uint64_t>(offHigh) << 32) | offLow;
  if (off % kGranularity || reinterpret_cast<uintptr_t>(baseAddress) % kGranularity) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // The offset is compared first so that the subtraction cannot wrap, and subtracting avoids an
  // overflow that off + bytes could have. For size 0x30000 and offset 0x20000, up to 0x10000 bytes
  // are accepted.
  if (off > m->size || (bytes && bytes > m->size - off)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  size_t len = bytes ? bytes : static_cast<size_t>(m->size - off);
  if (len == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool write = (access & FILE_MAP_WRITE) || access == FILE_MAP_ALL_ACCESS;
  // Copy applies only when no write access is asked for. It skips the writability check below, so
  // a read-only mapping can still have a view whose changes stay private.
  bool copy =
      (access & FILE_MAP_COPY) && !(access & FILE_MAP_WRITE) && access != FILE_MAP_ALL_ACCESS;
  bool mappingWritable = m->protect == PAGE_READWRITE || m->protect == PAGE_EXECUTE_READWRITE;
  if (write && !mappingWritable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0) |
             ((access & FILE_MAP_EXECUTE) ? PROT_EXEC : 0);
  DWORD pageProt = copy ? PAGE_WRITECOPY : write ? PAGE_READWRITE : PAGE_READONLY;
  int flags = copy ? MAP_PRIVATE : MAP_SHARED;
  size_t pg = PageSize();
  size_t span = AlignUp(len, pg);
  Space &s = S();
  // Held from mapping until the region is registered, so other calls do not find the memory
  // without its entry.
  std::lock_guard lk(s.mu);
  void *p;
  if (baseAddress) {
    p = mmap(baseAddress, span, m->reserveOnly ? PROT_NONE : prot, flags | MAP_FIXED_NOREPLACE,
             m->fd, static_cast<off_t>(off));
    if (p != MAP_FAILED && p != baseAddress) {
      munmap(p, span);
      p = MAP_FAILED;
      errno = EEXIST;
    }
    if (p == MAP_FAILED) {
      SetLastError(errno == EEXIST ? ERROR_INVALID_ADDRESS : qv::Win32FromErrno(errno));
      return nullptr;
    }
  } else {
    // Views start at the allocation granularity, as on Windows.
    void *space = ReserveSpace(0, span);
    if (!space) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // MAP_FIXED is right here because the range is our own fresh reservation; the view replaces it
    // in one step.
    p = mmap(space, span, m->reserveOnly ? PROT_NONE : prot, flags | MAP_FIXED, m->fd,
             static_cast<off_t>(off));
    if (p == MAP_FAILED) {
      qv::SetLastErrorFromErrno();
      munmap(space, span);
      return nullptr;
    }
  }
  Region r{reinterpret_cast<uintptr_t>(p),
           span,
           pageProt,
           MEM_MAPPED,
           std::vector<DWORD>(span / pg, m->reserveOnly ? 0 : pageProt),
           m,
           m->fd,
           off};
  // The view's first page need not be the mapping's first: at offset 0x10000 with 4 KiB pages,
  // view page 0 is mapping page 16.
  if (m->reserveOnly) {
    // Pages committed through another view are committed in this one too.
    for (size_t i = 0; i < span / pg; ++i) {
      size_t mi = static_cast<size_t>(off / pg) + i;
      if (mi < m->committed.size() && m->committed[mi]) {
        mprotect(static_cast<char *>(p) + i * pg, pg, prot);
        r.protect[i] = pageProt;
      }
    }
  }
  s.regions.emplace(r.base, std::move(r));
  return p;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offHigh, DWORD offLow, SIZE_T bytes) {
  return MapViewOfFileEx(mapping, access, offHigh, offLow, bytes, nullptr);
}

// Any address inside the view will do, not just its base, and the whole view goes. Erasing the
// region drops its reference to the mapping, which may be the last one.
BOOL UnmapViewOfFile(LPCVOID base) {
  Space &s = S();
  std::lock_guard lk(s.mu);
  Region *r = RegionAt(s, reinterpret_cast<uintptr_t>(base));
  if (!r || r->type != MEM_MAPPED) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  munmap(reinterpret_cast<void *>(r->base), r->size);
  s.regions.erase(r->base);
  return TRUE;
}

BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes) {
  size_t pg = PageSize();
  uintptr_t addr = reinterpret_cast<uintptr_t>(base);
  int fd = -1;
  uintptr_t from, to;
  {
    Space &s = S();
    std::lock_guard lk(s.mu);
    Region *r = RegionAt(s, addr);
    if (!r || r->type != MEM_MAPPED) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    from = AlignDown(addr, pg);
    // Zero bytes means up to the end of the view, and a longer range is cut to that end.
    to = bytes ? AlignUp(addr + bytes, pg) : r->base + r->size;
    if (to > r->base + r->size) to = r->base + r->size;
    fd = r->fd;
  }
  if (msync(reinterpret_cast<void *>(from), to - from, MS_SYNC) != 0) {
    qv::SetLastErrorFromErrno();
    return FALSE;
  }
  // msync writes the pages back; fsync then has the file itself, including its metadata, brought
  // to storage.
  if (fd >= 0) fsync(fd);
  return TRUE;
}

// HGLOBAL ---------------------------------------------------------------------------------

namespace {

// `data` is null while a block is discarded; its record and handle remain. `locks` is counted for
// moveable blocks alone.
struct GlobalBlock {
  void *data;
  size_t size;
  UINT flags;
  UINT locks;
};

// Moveable blocks are identified by their handle (the address of their record); fixed
// blocks by their data pointer.
struct GlobalHeap {
  std::mutex mu;
  std::map<uintptr_t, GlobalBlock *> moveable;  // handle -> block
  std::map<uintptr_t, GlobalBlock *> fixed;     // data -> block
  std::map<uintptr_t, GlobalBlock *> byData;    // data of moveable -> block
};

// Never deleted, for the same reason as the region table.
GlobalHeap &G() {
  static GlobalHeap *g = new GlobalHeap;
  return *g;
}

// The block of a handle; none sets ERROR_INVALID_HANDLE.
GlobalBlock *FindBlock(GlobalHeap &g, HGLOBAL h, bool &isMoveable) {
  auto k = reinterpret_cast<uintptr_t>(h);
  if (auto it = g.moveable.find(k); it != g.moveable.end()) {
    isMoveable = true;
    return it->second;
  }
  if (auto it = g.fixed.find(k); it != g.fixed.end()) {
    isMoveable = false;
    return it->second;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// malloc(0) may return null, which would look like a failure; asking for at least one byte keeps
// null meaning out of memory.
void *AllocData(size_t n, bool zero) {
  // Zero-sized blocks still get a distinct pointer.
  return zero ? calloc(1, n ? n : 1) : malloc(n ? n : 1);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  void *data = AllocData(bytes, flags & GMEM_ZEROINIT);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto *b = new GlobalBlock{data, bytes, flags, 0};
  GlobalHeap &g = G();
  std::lock_guard lk(g.mu);
  // The handle of a moveable block is the address of its record, which stays put while
  // GlobalReAlloc moves the data. A fixed block's handle is the data pointer itself.
  if (flags & GMEM_MOVEABLE) {
    g.moveable.emplace(reinterpret_cast<uintptr_t>(b), b);
    g.byData.emplace(reinterpret_cast<uintptr_t>(data), b);
    return reinterpret_cast<HGLOBAL>(b);
  }
  g.fixed.emplace(reinterpret_cast<uintptr_t>(data), b);
  return data;
}

LPVOID GlobalLock(HGLOBAL mem) {
  GlobalHeap &g = G();
  std::lock_guard lk(g.mu);
  bool mov;
  GlobalBlock *b = FindBlock(g, mem, mov);
  if (!b) return nullptr;
  if (!b->data) return nullptr;  // discarded
  // The count stops at GMEM_LOCKCOUNT so it cannot spill into the flag bits it is combined with in
  // GlobalFlags. Fixed blocks are not counted.
  if (mov && b->locks < GMEM_LOCKCOUNT) ++b->locks;
  return b->data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  GlobalHeap &g = G();
  std::lock_guard lk(g.mu);
  bool mov;
  GlobalBlock *b = FindBlock(g, mem, mov);
  if (!b) return FALSE;
  if (!mov || b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  --b->locks;
  // Releasing the last lock also returns FALSE; ERROR_SUCCESS is what sets it apart from a
  // failure. After two locks, the first unlock gives TRUE and the second FALSE.
  if (b->locks == 0) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  return TRUE;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  GlobalHeap &g = G();
  std::lock_guard lk(g.mu);
  bool mov;
  GlobalBlock *b = FindBlock(g, mem, mov);
  if (!b) return 0;
  return b->size;
}

UINT GlobalFlags(HGLOBAL mem) {
  GlobalHeap &g = G();
  std::lock_guard lk(g.mu);
  bool mov;
  GlobalBlock *b = FindBlock(g, mem, mov);
  if (!b) return GMEM_INVALID_HANDLE;
  return (b->flags & GMEM_DISCARDABLE) | (b->data ? 0 : GMEM_DISCARDED) | b->locks;
}

namespace {
// Frees the data of a moveable, discardable, unlocked block but keeps its record, so the handle
// stays valid and GlobalReAlloc can give it memory again. The caller holds the heap mutex.
bool DiscardBlock(GlobalHeap &g, GlobalBlock *b) {
  if (!b->data || b->locks || !(b->flags & GMEM_DISCARDABLE) || !(b->flags & GMEM_MOVEABLE))
    return false;
  g.byData.erase(reinterpret_cast<uintptr_t>(b->data));
  free(b->data);
  b->data = nullptr;
  b->size = 0;
  return true;
}
}  // namespace

// An explicit request, so GMEM_DISCARDABLE is not required here as it is in DiscardBlock.
// Discarding twice succeeds and changes nothing.
HGLOBAL GlobalDiscard(HGLOBAL mem) {
  GlobalHeap &g = G();
  std::lock_guard lk(g.mu);
  bool mov;
  GlobalBlock *b = FindBlock(g, mem, mov);
  if (!b || !mov) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (b->locks) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (b->data) {
    g.byData.erase(reinterpret_cast<uintptr_t>(b->data));
    free(b->data);
    b->data = nullptr;
    b->size = 0;
  }
  return mem;
}

namespace qv {
size_t DiscardUnlockedGlobalMemory() {
  GlobalHeap &g = G();
  std::lock_guard lk(g.mu);
  size_t n = 0;
  // DiscardBlock edits `byData` but not `moveable`, so the loop may go on iterating.
  for (auto &[h, b] : g.moveable) n += DiscardBlock(g, b) ? 1 : 0;
  return n;
}
}  // namespace qv

HGLOBAL GlobalHandle(LPCVOID mem) {
  GlobalHeap &g = G();
  std::lock_guard lk(g.mu);
  auto k = reinterpret_cast<uintptr_t>(mem);
  // Matches the start of a block's data only; a pointer into its middle is not found.
  if (auto it = g.byData.find(k); it != g.byData.end())
    return reinterpret_cast<HGLOBAL>(it->second);
  if (g.fixed.count(k)) return const_cast<LPVOID>(mem);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Resizes a block, or with GMEM_MODIFY changes just its discardable flag and ignores the size. A
// moveable block keeps its handle; a fixed one is known by its data pointer, so the caller must go
// on with the returned value.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  GlobalHeap &g = G();
  std::lock_guard lk(g.mu);
  bool mov;
  GlobalBlock *b = FindBlock(g, mem, mov);
  if (!b) return nullptr;
  if (flags & GMEM_MODIFY) {
    b->flags = (b->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE);
    return mem;
  }
  // A fixed block, or a locked moveable one, moves only when GMEM_MOVEABLE allows it.
  bool mayMove = mov ? (b->locks == 0 || (flags & GMEM_MOVEABLE)) : (flags & GMEM_MOVEABLE) != 0;
  if (bytes > b->size && !mayMove) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bool wasDiscarded = !b->data;
  void *nd =
      wasDiscarded ? AllocData(bytes, flags & GMEM_ZEROINIT) : realloc(b->data, bytes ? bytes : 1);
  // A failed realloc leaves the old data in place, so the block is still intact and registered.
  if (!nd) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Needs the old size, so it comes before b->size is updated. Growing from 10 to 16 bytes clears
  // bytes 10 to 15.
  if (!wasDiscarded && bytes > b->size && (flags & GMEM_ZEROINIT))
    std::memset(static_cast<char *>(nd) + b->size, 0, bytes - b->size);
  uintptr_t oldData = reinterpret_cast<uintptr_t>(b->data);
  b->data = nd;
  b->size = bytes;
  if (mov) {
    // Erase has to come before emplace: realloc may return the same address, and in the other
    // order emplace would find the key taken and the erase would then remove the block's only
    // entry.
    if (!wasDiscarded) g.byData.erase(oldData);
    g.byData.emplace(reinterpret_cast<uintptr_t>(nd), b);
    return mem;
  }
  g.fixed.erase(oldData);
  g.fixed.emplace(reinterpret_cast<uintptr_t>(nd), b);
  return nd;
}

// Returns null on success and the handle itself on failure; freeing null counts as success.
HGLOBAL GlobalFree(HGLOBAL mem) {
  if (!mem) return nullptr;
  GlobalHeap &g = G();
  std::lock_guard lk(g.mu);
  bool mov;
  GlobalBlock *b = FindBlock(g, mem, mov);
  if (!b) return mem;
  if (mov) {
    g.moveable.erase(reinterpret_cast<uintptr_t>(mem));
    if (b->data) g.byData.erase(reinterpret_cast<uintptr_t>(b->data));
  } else {
    g.fixed.erase(reinterpret_cast<uintptr_t>(mem));
  }
  free(b->data);
  delete b;
  return nullptr;
}

// Local and global blocks share one heap, so their handles are interchangeable.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return GlobalAlloc(flags, bytes); }
HLOCAL LocalFree(HLOCAL mem) { return GlobalFree(mem); }

// System information -------------------------------------------------------------------------

void GetSystemInfo(LPSYSTEM_INFO info) {
  std::memset(info, 0, sizeof *info);
#if defined(__aarch64__)
  info->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
  info->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwProcessorType = PROCESSOR_AMD_X8664;
#endif
  info->dwPageSize = static_cast<DWORD>(PageSize());
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
  info->lpMaximumApplicationAddress =
      reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFFFFFEFFFF));
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when it cannot tell; at least one processor is reported.
  info->dwNumberOfProcessors = static_cast<DWORD>(n > 0 ? n : 1);
  // One bit per processor: 8 give 0xFF. Shifting by 64 would be undefined, hence the separate case
  // for 64 and more.
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= 64 ? ~0ull : ((1ull << info->dwNumberOfProcessors) - 1);
  info->dwAllocationGranularity = kGranularity;
  info->wProcessorLevel = 6;
}

void GetNativeSystemInfo(LPSYSTEM_INFO info) { GetSystemInfo(info); }

// The caller must set dwLength beforehand; a different size is rejected before anything is
// written.
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct sysinfo si;
  if (sysinfo(&si) != 0) {
    qv::SetLastErrorFromErrno();
    return FALSE;
  }
  // sysinfo counts in blocks of mem_unit bytes; 0 is taken to mean bytes.
  uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  uint64_t total = si.totalram * unit;
  // Stands as the answer when /proc/meminfo cannot be opened or has no MemAvailable line.
  uint64_t avail = (si.freeram + si.bufferram) * unit;
  // MemAvailable counts reclaimable cache as well, as Windows' available figure does.
  if (FILE *f = fopen("/proc/meminfo", "r")) {
    char line[256];
    while (fgets(line, sizeof line, f)) {
      unsigned long long kb;
      if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        avail = kb * 1024;
        break;
      }
    }
    fclose(f);
  }
  status->ullTotalPhys = total;
  status->ullAvailPhys = avail;
  status->ullTotalPageFile = total + si.totalswap * unit;
  status->ullAvailPageFile = avail + si.freeswap * unit;
  status->ullTotalVirtual = 0x7FFFFFFE0000ull;
  status->ullAvailVirtual = 0x7FFFFFFE0000ull;
  status->ullAvailExtendedVirtual = 0;
  // Percentage in use: 4 GiB available of 16 GiB gives 100 - 25 = 75. The test avoids dividing by
  // a total of 0.
  status->dwMemoryLoad = total ? static_cast<DWORD>(100 - avail * 100 / total) : 0;
  return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  MEMORYSTATUSEX ex{};
  // GlobalMemoryStatusEx refuses a structure without its length filled in.
  ex.dwLength = sizeof ex;
  GlobalMemoryStatusEx(&ex);
  status->dwLength = sizeof *status;
  status->dwMemoryLoad = ex.dwMemoryLoad;
  status->dwTotalPhys = ex.ullTotalPhys;
  status->dwAvailPhys = ex.ullAvailPhys;
  status->dwTotalPageFile = ex.ullTotalPageFile;
  status->dwAvailPageFile = ex.ullAvailPageFile;
  status->dwTotalVirtual = ex.ullTotalVirtual;
  status->dwAvailVirtual = ex.ullAvailVirtual;
}

namespace {
// Judges a range by the protections VirtualQuery reports, without touching the memory. An empty
// range passes even with a null pointer.
bool RangeHas(const void *p, UINT_PTR size, bool write) {
  if (size == 0) return true;
  if (!p) return false;
  size_t pg = PageSize();
  uintptr_t a = AlignDown(reinterpret_cast<uintptr_t>(p), pg);
  // The start is rounded down but the end is not: with 4 KiB pages, 0x20 bytes at 0x1FF0 run to
  // 0x2010, so the pages at 0x1000 and 0x2000 are both checked.
  uintptr_t end = reinterpret_cast<uintptr_t>(p) + size;
  // An end below the start means the size wrapped around the address space.
  if (end < a) return false;
  while (a < end) {
    MEMORY_BASIC_INFORMATION mbi;
    VirtualQuery(reinterpret_cast<void *>(a), &mbi, sizeof mbi);
    DWORD pr = mbi.Protect & 0xFF;
    bool readable = mbi.State == MEM_COMMIT && pr != PAGE_NOACCESS && pr != PAGE_EXECUTE;
    bool writable = pr == PAGE_READWRITE || pr == PAGE_EXECUTE_READWRITE || pr == PAGE_WRITECOPY;
    if (!readable || (write && !writable) || mbi.RegionSize == 0) return false;
    // Skips the whole run of pages with one protection at once. A size of 0 was rejected above, as
    // the loop would never end.
    a += mbi.RegionSize;
  }
  return true;
}
}  // namespace

BOOL IsBadReadPtr(const void *p, UINT_PTR size) { return !RangeHas(p, size, false); }
BOOL IsBadWritePtr(void *p, UINT_PTR size) { return !RangeHas(p, size, true); }
