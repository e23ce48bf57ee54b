/*
 * Keeps a process-wide table of the resource blobs that modules register and answers the
 * Windows-style lookups from it. A Registration files its blob under the handle of the module
 * containing it, and Module::Rebuild parses that module's blobs into an index by type, name and
 * language. Find searches the index under a shared lock and returns an Entry, whose address
 * travels to callers as the HRSRC. The readers for strings, accelerators and icon groups decode
 * the bytes behind such a handle, checking sizes first. Registering and unregistering take the
 * lock exclusively, and the enumerations release it before calling back.
 */
#include "platform/resources/resources.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "platform/kernel/error.h"
#include "platform/kernel/module.h"
#include "platform/kernel/version.h"
#include "platform/resources/blob.h"
#include "platform/resources/registration.h"

namespace qv::res {
namespace {

struct Entry {
  RawEntry raw;
  HMODULE module;
};

// One module's resources: type -> name -> entries in ascending language order.
struct Module {
  // The source of truth: entries and index are derived from this list and can be rebuilt from it.
  // The pointers are kept as given, so a blob must outlive its registration.
  std::vector<std::pair<const unsigned char *, size_t>> blobs;
  // A deque, because push_back leaves existing elements where they are; the index holds pointers
  // to them.
  std::deque<Entry> entries;
  std::map<ResKey, std::map<ResKey, std::vector<Entry *>>> index;

  // Parses everything again instead of patching the index, so adding and removing a blob share one
  // path. It replaces the Entry objects, so an Entry pointer is good only until the next rebuild
  // of its module. The caller holds the registry lock exclusively.
  void Rebuild(HMODULE self) {
    index.clear();
    entries.clear();
    std::vector<RawEntry> raw;
    for (auto [p, n] : blobs) ParseBlobs(std::span<const BYTE>(p, n), raw);
    for (RawEntry &r : raw) {
      entries.push_back(Entry{std::move(r), self});
      Entry *e = &entries.back();
      auto &list = index[e->raw.type][e->raw.name];
      // Keeps the list sorted by language: 0x0409 followed by 0x0407 ends as 0x0407, 0x0409. An
      // equal language goes in front of the one already there, so the later parsed entry is met
      // first.
      auto at = std::lower_bound(list.begin(), list.end(), e->raw.language,
                                 [](Entry *x, LANGID l) { return x->raw.language < l; });
      list.insert(at, e);
    }
  }
};

// Lookups and enumerations share the mutex; Registration's constructor and destructor hold it
// alone.
struct Registry {
  std::shared_mutex mutex;
  std::map<HMODULE, Module> modules;
};

// Never destroyed: modules may look resources up from their own exit-time destructors.
Registry &TheRegistry() {
  // Created on first use, so a Registration that runs during static initialisation finds it ready
  // whatever the order of the units.
  static Registry *r = new Registry;
  return *r;
}

HMODULE Resolve(HMODULE module) { return module ? module : ExecutableModule(); }

using NameIndex = std::map<ResKey, std::vector<Entry *>>;

// A module's resources, the registry's lock held; none sets ERROR_RESOURCE_DATA_NOT_FOUND.
const Module *ModuleOf(const Registry &r, HMODULE module) {
  auto m = r.modules.find(Resolve(module));
  if (m == r.modules.end()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return &m->second;
}

// The names of a type in a module; none sets the error of what is missing.
const NameIndex *NamesOf(const Registry &r, HMODULE module, const ResKey &type) {
  const Module *m = ModuleOf(r, module);
  if (!m) return nullptr;
  auto t = m->index.find(type);
  if (t == m->index.end()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  return &t->second;
}

// Unlike NamesOf, leaves the last error untouched when something is missing.
const std::vector<Entry *> *FindList(const Module &m, const ResKey &type, const ResKey &name) {
  auto t = m.index.find(type);
  if (t == m.index.end()) return nullptr;
  auto n = t->second.find(name);
  return n == t->second.end() ? nullptr : &n->second;
}

// Arguments are checked before the lock is taken, then type, name and language are narrowed in
// turn, each failure setting its own error. The result points into the module's entries and is
// used after the lock is released.
Entry *Find(HMODULE module, LPCWSTR type, LPCWSTR name, bool anyLanguage, LANGID language) {
  ResKey t, n;
  if (!type || !name || !KeyFromArgument(type, t) || !KeyFromArgument(name, n)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Registry &r = TheRegistry();
  std::shared_lock lock(r.mutex);
  const NameIndex *names = NamesOf(r, module, t);
  if (!names) return nullptr;
  auto ni = names->find(n);
  if (ni == names->end() || ni->second.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const std::vector<Entry *> &list = ni->second;
  if (anyLanguage) {
    std::vector<LANGID> langs;
    // Built in list order, so the index ChooseLanguage returns applies to list as well; the list
    // was checked not to be empty, which that function requires.
    for (Entry *e : list) langs.push_back(e->raw.language);
    return list[ChooseLanguage(langs, GetThreadUILanguage())];
  }
  // Two passes, so an exact match beats the neutral one wherever it stands in the list. Asking for
  // 0x0C07 tries 0x0C07, then 0x0007.
  for (LANGID want : {language, MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL)})
    for (Entry *e : list)
      if (e->raw.language == want) return e;
  SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
  return nullptr;
}

bool ReadVersionFromFile(const char16_t *path, std::vector<BYTE> &out) {
  return ReadVersionResourceFromFile(path, out);
}

// The kernel's GetFileVersionInfoW reads module files through this reader. Every module
// with resources links this unit, so installing it here covers them all.
[[maybe_unused]] const bool g_versionReaderInstalled = (InstallVersionResourceReader(), true);

// Zero means not set, here and in the thread's own language. Atomic because one thread may set it
// while others choose a language.
std::atomic<LANGID> g_userLanguageOverride{0};
thread_local LANGID t_threadLanguage = 0;

std::span<const BYTE> BytesOf(HRSRC h) {
  if (!h) return {};
  auto *e = reinterpret_cast<Entry *>(h);
  return {e->raw.data, e->raw.size};
}

WORD Get16(const BYTE *p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD Get32(const BYTE *p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace

HMODULE ExecutableModule() { return GetModuleHandleW(nullptr); }

HMODULE ModuleOfAddress(const void *address) { return qv::ModuleFromAddress(address); }

void InstallVersionResourceReader() { qv::SetVersionResourceReader(&ReadVersionFromFile); }

namespace detail {

Registration::Registration(const unsigned char *blob, size_t size) : blob_(blob) {
  // The blob lies inside the module that registers it, so its address yields the handle to file it
  // under; no handle needs passing in.
  HMODULE m = ModuleOfAddress(blob);
  Registry &r = TheRegistry();
  std::unique_lock lock(r.mutex);
  // Creates the module's record on its first blob; later blobs of the same module join it.
  Module &mod = r.modules[m];
  mod.blobs.emplace_back(blob, size);
  mod.Rebuild(m);
}

Registration::~Registration() {
  // The program's resources stay to the end, for destructors that still load texts; a
  // shared library's go when it is unloaded.
  HMODULE m = ModuleOfAddress(blob_);
  if (m == ExecutableModule()) return;
  Registry &r = TheRegistry();
  std::unique_lock lock(r.mutex);
  auto it = r.modules.find(m);
  if (it == r.modules.end()) return;
  auto &blobs = it->second.blobs;
  // The start address identifies a blob, so other blobs of the same module stay registered.
  blobs.erase(std::remove_if(blobs.begin(), blobs.end(),
                             [this](const auto &b) { return b.first == blob_; }),
              blobs.end());
  // Dropping the record altogether makes later lookups report a module without resources instead
  // of a missing type.
  if (blobs.empty())
    r.modules.erase(it);
  else
    it->second.Rebuild(m);
}

}  // namespace detail

std::span<const BYTE> ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
  // FindResourceW takes the name before the type, FindResourceExW the type before the name; both
  // pointers have the same type, so a swap would compile.
  return BytesOf(FindResourceW(module, name, type));
}

std::span<const BYTE> ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name, LANGID language) {
  return BytesOf(FindResourceExW(module, type, name, language));
}

void SetUserDefaultUILanguageOverride(LANGID language) { g_userLanguageOverride = language; }

// Entries are 8 bytes: flags, key and command words, then two bytes that are not read. Bit 0x80
// marks the last entry and is stripped: flags 0x89 give fVirt 0x09 (FCONTROL and FVIRTKEY) and end
// the table. Whatever follows that entry is ignored.
std::optional<std::vector<AccelEntry>> ParseAccelerators(std::span<const BYTE> bytes) {
  if (bytes.empty() || bytes.size() % 8 != 0) return std::nullopt;
  std::vector<AccelEntry> out;
  for (size_t off = 0; off < bytes.size(); off += 8) {
    WORD flags = Get16(bytes.data() + off);
    out.push_back(AccelEntry{static_cast<BYTE>(flags & 0x7F), Get16(bytes.data() + off + 2),
                             Get16(bytes.data() + off + 4)});
    if (flags & 0x80) return out;
  }
  return std::nullopt;  // no entry marked last
}

std::optional<std::vector<AccelEntry>> LoadAccelerators(HMODULE module, LPCWSTR name) {
  std::span<const BYTE> b = ResourceBytes(module, RT_ACCELERATOR, name);
  if (b.empty()) return std::nullopt;
  return ParseAccelerators(b);
}

std::span<const BYTE> MenuTemplate(HMODULE module, LPCWSTR name) {
  return ResourceBytes(module, RT_MENU, name);
}

std::span<const BYTE> DialogTemplate(HMODULE module, LPCWSTR name) {
  return ResourceBytes(module, RT_DIALOG, name);
}

std::span<const BYTE> BitmapBits(HMODULE module, LPCWSTR name) {
  return ResourceBytes(module, RT_BITMAP, name);
}

std::optional<std::vector<IconImage>> LoadIconGroup(HMODULE module, LPCWSTR name, bool cursor) {
  std::span<const BYTE> g = ResourceBytes(module, cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON, name);
  // The 6-byte header holds a zero word, the kind (1 for icons, 2 for cursors) and the image
  // count.
  if (g.size() < 6 || Get16(g.data()) != 0 || Get16(g.data() + 2) != (cursor ? 2 : 1))
    return std::nullopt;
  size_t count = Get16(g.data() + 4);
  // Makes the directory reads below stay in range: 3 images need 6 + 3 * 14 = 48 bytes.
  if (g.size() < 6 + count * 14) return std::nullopt;
  std::vector<IconImage> out;
  for (size_t i = 0; i < count; ++i) {
    const BYTE *e = g.data() + 6 + i * 14;
    IconImage img;
    // Cursor entries store their size as two words, where icon entries have single bytes and a
    // colour count.
    if (cursor) {
      img.width = Get16(e);
      img.height = Get16(e + 2);
    } else {
      img.width = e[0];
      img.height = e[1];
      img.colorCount = e[2];
    }
    img.planes = Get16(e + 4);
    img.bitCount = Get16(e + 6);
    img.bytesInRes = Get32(e + 8);
    img.id = Get16(e + 12);
    // The directory only names its images; each is a resource of its own, looked up in the same
    // module with its own language choice. One missing image fails the whole group.
    std::span<const BYTE> bits =
        ResourceBytes(module, cursor ? RT_CURSOR : RT_ICON, MAKEINTRESOURCEW(img.id));
    if (cursor) {
      if (bits.size() < 4) return std::nullopt;
      img.hotspotX = Get16(bits.data());
      img.hotspotY = Get16(bits.data() + 2);
      // Leaves bits at the image itself. A cursor resource of exactly 4 bytes ends up empty and is
      // refused below.
      bits = bits.subspan(4);
    }
    if (bits.empty()) return std::nullopt;
    img.bits = bits;
    out.push_back(img);
  }
  return out;
}

}  // namespace qv::res

using qv::res::Entry;

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return reinterpret_cast<HRSRC>(qv::res::Find(module, type, name, true, 0));
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  // Language 0 switches to the free choice, so the neutral language cannot be asked for exactly
  // here.
  return reinterpret_cast<HRSRC>(qv::res::Find(module, type, name, language == 0, language));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!resource) return nullptr;
  // The handle is simply the address of the bytes, which LockResource hands back unchanged. The
  // cast serves the return type; the data stays read-only.
  return const_cast<BYTE *>(reinterpret_cast<Entry *>(resource)->raw.data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? reinterpret_cast<Entry *>(resource)->raw.size : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

namespace {

// Calls back with each key; a name is handed over as a NUL-terminated copy.
template <typename F>
BOOL EnumKeys(const std::vector<qv::res::ResKey> &keys, F call) {
  for (const qv::res::ResKey &k : keys) {
    // The text lives for one callback, so a callback that wants to keep the name must copy it.
    std::u16string text = k.name;
    LPWSTR arg = k.IsName() ? text.data() : MAKEINTRESOURCEW(k.id);
    if (!call(arg)) return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW proc, LONG_PTR param) {
  if (!proc) return FALSE;
  std::vector<qv::res::ResKey> keys;
  {
    auto &r = qv::res::TheRegistry();
    std::shared_lock lock(r.mutex);
    const qv::res::Module *m = qv::res::ModuleOf(r, module);
    if (!m) return FALSE;
    // Keys are copied under the lock and the callbacks run after it is released, so a callback may
    // look resources up or load a module whose registration needs the lock exclusively.
    for (auto &t : m->index) keys.push_back(t.first);
  }
  // Callbacks receive the real handle even when the caller passed null for the executable.
  HMODULE h = qv::res::Resolve(module);
  return EnumKeys(keys, [&](LPWSTR t) { return proc(h, t, param); });
}

BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param) {
  qv::res::ResKey t;
  if (!proc || !type || !qv::res::KeyFromArgument(type, t)) return FALSE;
  std::vector<qv::res::ResKey> keys;
  {
    auto &r = qv::res::TheRegistry();
    std::shared_lock lock(r.mutex);
    const qv::res::NameIndex *names = qv::res::NamesOf(r, module, t);
    if (!names) return FALSE;
    for (auto &n : *names) keys.push_back(n.first);
  }
  HMODULE h = qv::res::Resolve(module);
  // The callback gets the caller's own type pointer, not the folded key, so a "#123" text arrives
  // as written.
  return EnumKeys(keys, [&](LPWSTR n) { return proc(h, type, n, param); });
}

BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW proc,
                            LONG_PTR param) {
  qv::res::ResKey t, n;
  if (!proc || !type || !name || !qv::res::KeyFromArgument(type, t) ||
      !qv::res::KeyFromArgument(name, n))
    return FALSE;
  std::vector<LANGID> langs;
  {
    auto &r = qv::res::TheRegistry();
    std::shared_lock lock(r.mutex);
    auto m = r.modules.find(qv::res::Resolve(module));
    if (m == r.modules.end()) return FALSE;
    const auto *list = qv::res::FindList(m->second, t, n);
    if (!list) return FALSE;
    // The list is sorted, so languages are reported in ascending order.
    for (Entry *e : *list) langs.push_back(e->raw.language);
  }
  HMODULE h = qv::res::Resolve(module);
  for (LANGID l : langs)
    if (!proc(h, type, name, l, param)) return FALSE;
  return TRUE;
}

std::optional<std::u16string_view> qv::res::FindString(HMODULE module, UINT id, LANGID language) {
  // Strings are stored in blocks of 16, numbered from 1: id 100 is in block (100 >> 4) + 1 = 7, at
  // entry 100 & 15 = 4.
  LPCWSTR block = MAKEINTRESOURCEW((LOWORD(id) >> 4) + 1);
  std::span<const BYTE> b = BytesOf(language ? FindResourceExW(module, RT_STRING, block, language)
                                             : FindResourceW(module, block, RT_STRING));
  // Skip to entry id % 16, never past the block's end.
  size_t off = 0;
  for (UINT k = 0;; ++k) {
    // Each entry is a length word and that many code units, with no NUL. Both the word and the
    // text are checked against the block before use; an absent block has size 0 and ends here at
    // once.
    if (off + 2 > b.size()) return std::nullopt;
    size_t len = Get16(b.data() + off);
    if (off + 2 + len * 2 > b.size()) return std::nullopt;
    if (k == (id & 15u)) {
      if (len == 0) return std::nullopt;
      // The view points into the registered blob, so it lasts no longer than the module's
      // resources.
      return std::u16string_view(reinterpret_cast<const char16_t *>(b.data() + off + 2), len);
    }
    off += 2 + len * 2;
  }
}

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax) {
  if (!buffer || bufferMax < 0) return 0;
  std::optional<std::u16string_view> s = qv::res::FindString(module, id);
  if (bufferMax == 0) {
    *reinterpret_cast<const char16_t **>(buffer) = s ? s->data() : nullptr;
    return s ? static_cast<int>(s->size()) : 0;
  }
  // Leaves room for the NUL: an 11-unit text with bufferMax 5 copies 4 units and returns 4. An
  // absent string leaves an empty text and returns 0.
  size_t n = s ? std::min(s->size(), static_cast<size_t>(bufferMax - 1)) : 0;
  if (n) std::memcpy(buffer, s->data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<int>(n);
}

LANGID GetThreadUILanguage() {
  // The thread's own choice comes first, then the override, then the user's default; zero passes
  // to the next.
  if (qv::res::t_threadLanguage) return qv::res::t_threadLanguage;
  LANGID o = qv::res::g_userLanguageOverride;
  return o ? o : GetUserDefaultUILanguage();
}

LANGID SetThreadUILanguage(LANGID language) {
  qv::res::t_threadLanguage = language;
  return GetThreadUILanguage();
}
