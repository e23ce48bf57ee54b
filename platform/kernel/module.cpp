/*
 * Provides the Windows module functions on top of the ELF dynamic loader. A module handle is the
 * base address at which an object is mapped, as dladdr reports it, so handles from loading, from
 * enumeration and from address lookups can be compared directly. Name lookups walk the loader's
 * list first and then a registry of answered Windows names. Libraries opened through
 * LoadLibraryExW are also counted in a table, which FreeLibrary uses to decide when to close them.
 * One mutex guards both the table and the registry.
 */
#include "platform/kernel/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/objects_internal.h"

namespace {

// Libraries loaded through LoadLibraryW: base -> dlopen handle and count.
struct Loaded {
  // The single dlopen reference owned by the entry; FreeLibrary closes it when the count reaches
  // zero.
  void *dl;
  // Number of successful loads not yet matched by a FreeLibrary.
  int count;
};
// Hold this while using the reference returned by Table() or Answered(); the accessors do not lock
// by themselves.
std::mutex g_mu;
// The map is allocated once and never destroyed, so it can still be used while static objects are
// torn down at exit.
std::map<uintptr_t, Loaded> &Table() {
  static auto *t = new std::map<uintptr_t, Loaded>;
  return *t;
}

// Windows library names answered by libraries of the layer: lower-case name without
// extension -> module.
std::map<std::string, HMODULE> &Answered() {
  static auto *t = new std::map<std::string, HMODULE>;
  return *t;
}

// Changes only A to Z, independent of the locale; the bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string LowerAscii(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// readlink does not terminate its result, so one byte is held back for the NUL. Failure gives an
// empty string.
std::string ExePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return buf;
}

// Snapshot of one loaded object. size runs from base to the end of the highest loadable segment,
// gaps included.
struct PhdrInfo {
  uintptr_t base;
  size_t size;
  std::string path;
  bool isExe;
};

// Takes a fresh snapshot from the loader on each call. The main program is reported first, which
// is why the first entry is taken to be the executable.
std::vector<PhdrInfo> Modules() {
  std::vector<PhdrInfo> out;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto *v = static_cast<std::vector<PhdrInfo> *>(data);
        // Starting from the extremes lets the first segment set both bounds. With a load address
        // of 0x10000 and segments at 0 (length 0x500) and 0x2000 (length 0x800), lo is 0x10000, hi
        // is 0x12800 and the size is 0x2800.
        uintptr_t lo = UINTPTR_MAX, hi = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto &ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          uintptr_t a = info->dlpi_addr + ph.p_vaddr;
          lo = a < lo ? a : lo;
          hi = a + ph.p_memsz > hi ? a + ph.p_memsz : hi;
        }
        // No loadable segment, so there is nothing to list. Returning 0 tells dl_iterate_phdr to
        // go on with the next object.
        if (lo == UINTPTR_MAX) return 0;
        Dl_info di;
        uintptr_t base = lo;
        // The base from dladdr is preferred over the lowest segment address, because the other
        // functions here take their handles from dladdr and compare them for equality.
        if (dladdr(reinterpret_cast<void *>(lo), &di) && di.dli_fbase)
          base = reinterpret_cast<uintptr_t>(di.dli_fbase);
        bool exe = v->empty();
        std::string path = info->dlpi_name ? info->dlpi_name : "";
        v->push_back({base, hi - base, path, exe});
        return 0;
      },
      &out);
  // The loader gives the main program an empty name, so its path is filled in separately.
  if (!out.empty()) out[0].path = ExePath();
  return out;
}

// Found once and then cached. The program headers lie inside the executable's own image, so asking
// dladdr about their address gives its base; the first listed module is the fallback.
HMODULE ExeModule() {
  static HMODULE exe = [] {
    Dl_info di;
    void *phdr = reinterpret_cast<void *>(getauxval(AT_PHDR));
    if (phdr && dladdr(phdr, &di) && di.dli_fbase) return static_cast<HMODULE>(di.dli_fbase);
    auto mods = Modules();
    return mods.empty() ? nullptr : reinterpret_cast<HMODULE>(mods[0].base);
  }();
  return exe;
}

std::string BaseName(const std::string &p) {
  auto s = p.rfind('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

// Cuts at the first dot, not the last, so version suffixes vanish along with the extension.
std::string StripExt(const std::string &n) {
  // "libfoo.so.1" -> "libfoo"; "name.dll" -> "name".
  auto d = n.find('.');
  return d == std::string::npos ? n : n.substr(0, d);
}

// A dlopen handle is opaque and not the base address. The link map leads to the object's dynamic
// section, which is mapped inside the object, so dladdr can turn that address into the base.
HMODULE BaseOfDlHandle(void *dl) {
  link_map *lm = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return nullptr;
  Dl_info di;
  if (lm->l_ld && dladdr(lm->l_ld, &di) && di.dli_fbase) return static_cast<HMODULE>(di.dli_fbase);
  return nullptr;
}

// A result equal to size means the name was cut, since a name that fits returns less than size.
// "abcdef" with size 4 stores "abc" and a NUL and returns 4; with size 7 it is stored whole and
// returns 6.
DWORD CopyName(const std::string &utf8, LPWSTR buf, DWORD size) {
  std::u16string w = qv::Utf8ToUtf16(utf8);
  if (!buf || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (w.size() >= size) {
    std::copy(w.begin(), w.begin() + (size - 1), buf);
    buf[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(w.begin(), w.end(), buf);
  buf[w.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(w.size());
}

}  // namespace

namespace qv {

// Registers the name in the form GetModuleHandleW looks up: "KERNEL32.dll" is stored as
// "kernel32". Registering a name again replaces its module, and a null argument is ignored.
void AnswerModuleName(const char16_t *name, HMODULE module) {
  if (!name || !module) return;
  std::lock_guard lk(g_mu);
  Answered()[LowerAscii(StripExt(qv::Utf16ToUtf8(name)))] = module;
}

// Accepts any address inside a loaded object, not just its base. It sets no last error; callers do
// that.
HMODULE ModuleFromAddress(const void *addr) {
  Dl_info di;
  if (!addr || !dladdr(addr, &di) || !di.dli_fbase) return nullptr;
  return static_cast<HMODULE>(di.dli_fbase);
}

// The returned handle is borrowed and callers must not close it. Sources are tried in order: the
// main program, the table of loaded libraries, then a lookup by path.
void *ModuleDlHandle(HMODULE module) {
  if (!module || module == ExeModule()) return dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
  {
    std::lock_guard lk(g_mu);
    auto it = Table().find(reinterpret_cast<uintptr_t>(module));
    if (it != Table().end()) return it->second.dl;
  }
  char path[4096];
  ModulePath(module, path, sizeof path);
  if (!*path) return nullptr;
  // RTLD_NOLOAD gives a handle only if the object is already resident, so this never loads
  // anything.
  void *dl = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (dl) dlclose(dl);  // the loader keeps it loaded; drop the extra count
  return dl;
}

// Returns the full number of modules even when max is smaller, so a first call with null can be
// used to size the array.
size_t EnumerateModules(LoadedModule *out, size_t max) {
  auto mods = Modules();
  size_t n = 0;
  for (auto &m : mods) {
    if (m.path.empty() && !m.isExe) continue;  // the vDSO
    if (out && n < max) {
      out[n].base = reinterpret_cast<HMODULE>(m.base);
      out[n].size = m.size;
      std::snprintf(out[n].path, sizeof out[n].path, "%s", m.path.c_str());
    }
    ++n;
  }
  return n;
}

// Leaves an empty string when the module is unknown; callers test for that instead of a return
// value.
void ModulePath(HMODULE module, char *buf, size_t size) {
  if (!buf || !size) return;
  buf[0] = 0;
  if (!module || module == ExeModule()) {
    std::snprintf(buf, size, "%s", ExePath().c_str());
    return;
  }
  Dl_info di;
  // The base must match exactly: an address somewhere inside a module is not accepted as its
  // handle.
  if (dladdr(module, &di) && di.dli_fname && di.dli_fbase == module) {
    char real[PATH_MAX];
    const char *p = realpath(di.dli_fname, real) ? real : di.dli_fname;
    std::snprintf(buf, size, "%s", p);
  }
}

}  // namespace qv

// Null means the executable. A name with a slash is compared as a resolved path, so symbolic links
// to the same file match; a bare name is compared by file name. The load count is not changed.
HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return ExeModule();
  std::string n = qv::Utf16ToUtf8(name);
  auto mods = Modules();
  bool hasSlash = n.find('/') != std::string::npos;
  char real[PATH_MAX];
  std::string want = hasSlash && realpath(n.c_str(), real) ? real : n;
  for (auto &m : mods) {
    if (m.path.empty()) continue;
    if (hasSlash) {
      char mr[PATH_MAX];
      std::string mp = realpath(m.path.c_str(), mr) ? mr : m.path;
      if (mp == want) return reinterpret_cast<HMODULE>(m.base);
    } else {
      std::string b = BaseName(m.path);
      // For "foo.dll" both "foo.so" and "libfoo.so.1" match, since the stems are "foo" and
      // "libfoo". This comparison is case-sensitive, unlike the registry lookup below.
      if (b == n || StripExt(b) == StripExt(n) || StripExt(b) == "lib" + StripExt(n))
        return reinterpret_cast<HMODULE>(m.base);
    }
  }
  // The registry comes last, so a library that is really loaded under the name takes precedence.
  if (!hasSlash) {
    std::lock_guard lk(g_mu);
    auto it = Answered().find(LowerAscii(StripExt(n)));
    if (it != Answered().end()) return it->second;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// With the from-address flag, name is not text but an address to look up.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE *module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ? qv::ModuleFromAddress(name)
                                                             : GetModuleHandleW(name);
  if (!*module) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buf, DWORD size) {
  char path[4096];
  qv::ModulePath(module, path, sizeof path);
  if (!*path) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyName(path, buf, size);
}

HMODULE LoadLibraryExW(LPCWSTR path, HANDLE, DWORD flags) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
               LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    // Resources are read from module files without loading them (see version.h).
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  std::string p = qv::Utf16ToUtf8(path);
  // Done before taking the mutex, so constructors run by dlopen can themselves call functions here
  // that lock it.
  void *dl = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    // A file that exists but does not load is not a usable library.
    SetLastError(access(p.c_str(), F_OK) == 0 ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  HMODULE base = BaseOfDlHandle(dl);
  if (!base) {
    dlclose(dl);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  std::lock_guard lk(g_mu);
  // A new entry starts with count 0, which marks the first load. Loading the same library twice
  // leaves count 2 but one dlopen reference, and only the second FreeLibrary closes it.
  auto &e = Table()[reinterpret_cast<uintptr_t>(base)];
  if (e.count > 0)
    dlclose(dl);  // one dlopen count per table entry
  else
    e.dl = dl;
  ++e.count;
  return base;
}

HMODULE LoadLibraryW(LPCWSTR path) { return LoadLibraryExW(path, nullptr, 0); }

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard lk(g_mu);
  auto it = Table().find(reinterpret_cast<uintptr_t>(module));
  if (it == Table().end()) {
    // Modules loaded by the dynamic loader stay; freeing them succeeds as a no-op.
    if (module && qv::ModuleFromAddress(module) == module) return TRUE;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (--it->second.count == 0) {
    dlclose(it->second.dl);
    Table().erase(it);
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // Windows passes ordinals as small integers in place of a name pointer. They, and null, must be
  // turned away before dlsym reads the pointer as a string.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void *dl = qv::ModuleDlHandle(module);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlerror();
  void *sym = dlsym(dl, name);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC f;
  // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
  // function pointer.
  std::memcpy(&f, &sym, sizeof f);
  return f;
}

BOOL K32EnumProcessModules(HANDLE process, HMODULE *modules, DWORD cb, LPDWORD needed) {
  // Only the current process is supported, given as the pseudo handle -1 or as null.
  if (process != reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)) && process != nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<qv::LoadedModule> mods(qv::EnumerateModules(nullptr, 0));
  size_t n = qv::EnumerateModules(mods.data(), mods.size());
  // Reports the bytes needed for all modules whatever cb is, so the caller can retry with a larger
  // array.
  if (needed) *needed = static_cast<DWORD>(n * sizeof(HMODULE));
  // Only whole handles are stored: with 8-byte handles, a cb of 20 receives two.
  for (size_t i = 0; i < n && (i + 1) * sizeof(HMODULE) <= cb; ++i) modules[i] = mods[i].base;
  return TRUE;
}

DWORD K32GetModuleFileNameExW(HANDLE, HMODULE module, LPWSTR buf, DWORD size) {
  return GetModuleFileNameW(module, buf, size);
}

BOOL K32GetModuleInformation(HANDLE, HMODULE module, LPMODULEINFO info, DWORD cb) {
  if (!info || cb < sizeof(MODULEINFO)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!module) module = GetModuleHandleW(nullptr);
  std::vector<qv::LoadedModule> mods(qv::EnumerateModules(nullptr, 0));
  size_t n = qv::EnumerateModules(mods.data(), mods.size());
  for (size_t i = 0; i < n; ++i) {
    if (mods[i].base == module) {
      info->lpBaseOfDll = module;
      info->SizeOfImage = static_cast<DWORD>(mods[i].size);
      // The base of a mapped module is its ELF header. A fixed-address executable stores an
      // absolute entry point; other types store an offset, so base 0x10000 with entry 0x1040 gives
      // 0x11040.
      auto *eh = reinterpret_cast<const ElfW(Ehdr) *>(module);
      info->EntryPoint = eh->e_type == ET_EXEC ? reinterpret_cast<LPVOID>(eh->e_entry)
                                               : reinterpret_cast<char *>(module) + eh->e_entry;
      return TRUE;
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return FALSE;
}
