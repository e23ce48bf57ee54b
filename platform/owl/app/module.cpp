/*
 * Wraps library handles, their resources and their entry points, and reads version resources.
 * Constructors fill in Handle and may add the object to one process-wide list, which FindResModule
 * searches and the destructor leaves. ShouldFree records whether the object loaded the library
 * itself and so must free it. TModuleVersionInfo is separate: Init copies the version block into
 * Buffer and later string lookups read from there.
 */
#include "platform/owl/app/module.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/base/utf16.h"
#include "platform/gdi/loaders.h"
#include "platform/win/accel.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"

namespace owl {

namespace {

std::mutex g_listMutex;
std::vector<TModule *> &ModuleList() {
  // A static inside the function exists by its first use, even when a global TModule is
  // constructed before this file's globals.
  static std::vector<TModule *> list;
  return list;
}

}  // namespace

TModule::TXInvalidModule::TXInvalidModule(const tstring &name)
    : TXOwl(u"Invalid module: " + name) {}

TModule::TModule(const tstring &name, bool shouldLoad, bool mustLoad, bool addToList) : Name(name) {
  if (shouldLoad) {
    Handle = ::LoadLibraryW(name.c_str());
    if (!Handle) {
      if (mustLoad) throw TXInvalidModule(name);
    } else {
      ShouldFree = true;
    }
  }
  // Listing comes last: if the load throws, the destructor does not run, and an earlier entry
  // would be left pointing at a dead object.
  if (addToList) AddToList();
}

TModule::TModule(const tstring &name, HINSTANCE handle, bool addToList) : Name(name) {
  Handle = handle ? handle : ::GetModuleHandleW(nullptr);
  IsExecutable = handle == nullptr;
  if (addToList) AddToList();
}

TModule::TModule(const tstring &name, HINSTANCE handle, const tstring &cmdLine, bool addToList)
    : TModule(name, handle, addToList) {
  CmdLine = cmdLine;
}

TModule::~TModule() {
  // Leaves the list before the library is freed, so a new search cannot find a module whose handle
  // has gone.
  if (InList) {
    std::lock_guard<std::mutex> lock(g_listMutex);
    auto &l = ModuleList();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  if (ShouldFree && Handle) ::FreeLibrary(Handle);
}

void TModule::AddToList() {
  std::lock_guard<std::mutex> lock(g_listMutex);
  ModuleList().push_back(this);
  InList = true;
}

const std::vector<TModule *> &TModule::GetModuleList() { return ModuleList(); }

TModule *TModule::FindResModule(TResId id, TResId type) {
  std::vector<TModule *> copy;
  {
    std::lock_guard<std::mutex> lock(g_listMutex);
    // Searching a copy keeps the mutex free during the lookups. Modules are tried in the order
    // they were listed, and they must stay alive until the search ends.
    copy = ModuleList();
  }
  for (TModule *m : copy)
    if (m->FindResource(id, type)) return m;
  return nullptr;
}

int TModule::LoadString(uint id, LPWSTR buffer, int bufferSize) const {
  // A size of 0 would make LoadStringW store a pointer in buffer instead of copying text.
  if (!buffer || bufferSize <= 0) return 0;
  return ::LoadStringW(Handle, id, buffer, bufferSize);
}

tstring TModule::LoadString(uint id) const {
  if (auto s = qv::res::FindString(Handle, id, 0)) return tstring(*s);
  return tstring();
}

HRSRC TModule::FindResource(TResId id, TResId type) const {
  return ::FindResourceW(Handle, id, type);
}

HBITMAP TModule::LoadBitmap(TResId id) const { return ::LoadBitmapW(Handle, id); }

HICON TModule::LoadIcon(TResId id) const { return ::LoadIconW(Handle, id); }

HCURSOR TModule::LoadCursor(TResId id) const { return ::LoadCursorW(Handle, id); }

HMENU TModule::LoadMenu(TResId id) const { return ::LoadMenuW(Handle, id); }

HACCEL TModule::LoadAccelerators(TResId id) const { return ::LoadAcceleratorsW(Handle, id); }

uint TModule::GetModuleFileName(LPWSTR buffer, int maxChars) const {
  if (!buffer || maxChars <= 0) return 0;
  return ::GetModuleFileNameW(IsExecutable ? nullptr : Handle, buffer,
                              static_cast<DWORD>(maxChars));
}

tstring TModule::GetModuleFileName() const {
  std::vector<char16_t> buf(4096);
  DWORD n = ::GetModuleFileNameW(IsExecutable ? nullptr : Handle, buf.data(),
                                 static_cast<DWORD>(buf.size()));
  // A full buffer, n equal to 4096, means the path was cut, so the result is empty rather than a
  // partial path.
  return tstring(buf.data(), n < buf.size() ? n : 0);
}

FARPROC TModule::GetProcAddress(const char *name) const { return ::GetProcAddress(Handle, name); }

int TModule::Error(TXBase &x, uint, uint) {
  std::fprintf(stderr, "%s: %s\n", qv::Utf16ToUtf8(Name).c_str(), x.why().c_str());
  return IDNO;
}

TModuleProc::TModuleProc(const TModule &module, const char *name)
    : Proc(module.GetProcAddress(name)) {
  // Checking here means the call operator of TModuleProcT never meets a null Proc. The module must
  // stay loaded while Proc is in use.
  if (!Proc) throw TXOwl(u"Entry point not found: " + qv::Widen(name ? name : ""));
}

// ---- Version information ----

TModuleVersionInfo::TModuleVersionInfo(HINSTANCE module) {
  std::vector<char16_t> buf(4096);
  DWORD n = ::GetModuleFileNameW(module, buf.data(), static_cast<DWORD>(buf.size()));
  Init(tstring(buf.data(), n < buf.size() ? n : 0));
}

TModuleVersionInfo::TModuleVersionInfo(const tstring &fileName) { Init(fileName); }

void TModuleVersionInfo::Init(const tstring &fileName) {
  DWORD handle = 0;
  DWORD size = ::GetFileVersionInfoSizeW(fileName.c_str(), &handle);
  if (!size) throw TXOwl(u"No version information in " + fileName);
  Buffer.resize(size);
  if (!::GetFileVersionInfoW(fileName.c_str(), handle, size, Buffer.data()))
    throw TXOwl(u"No version information in " + fileName);
  void *p = nullptr;
  UINT len = 0;
  if (::VerQueryValueW(Buffer.data(), u"\\", &p, &len) && p && len >= sizeof Fixed)
    Fixed = *static_cast<const VS_FIXEDFILEINFO *>(p);
  if (::VerQueryValueW(Buffer.data(), u"\\VarFileInfo\\Translation", &p, &len) && p && len >= 4) {
    // One entry is two 16-bit words, language then code page; just the first pair is kept.
    auto *w = static_cast<const WORD *>(p);
    Lang = w[0];
    CodePage = w[1];
  }
}

// Gives four hex digits, such as 0409, not a readable name.
tstring TModuleVersionInfo::GetLanguageName() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", Lang);
  return qv::Widen(buf);
}

bool TModuleVersionInfo::GetInfoString(LPCWSTR key, LPCWSTR &value, uint lang) const {
  value = nullptr;
  if (!key || Buffer.empty()) return false;
  LANGID l = lang ? static_cast<LANGID>(lang) : Lang;
  char block[64];
  // With language 0x0409 and code page 0x04B0, the key ProductName is looked up as
  // \StringFileInfo\040904B0\ProductName. lang replaces the language alone; the code page remains
  // the first translation's.
  std::snprintf(block, sizeof block, "\\StringFileInfo\\%04X%04X\\", l, CodePage);
  tstring sub = qv::Widen(block) + key;
  void *p = nullptr;
  UINT len = 0;
  if (!::VerQueryValueW(Buffer.data(), sub.c_str(), &p, &len) || !p) return false;
  // The pointer leads into Buffer and lasts no longer than this object.
  value = static_cast<LPCWSTR>(p);
  return true;
}

bool TModuleVersionInfo::GetInfoString(LPCWSTR key, tstring &value, uint lang) const {
  LPCWSTR v = nullptr;
  if (!GetInfoString(key, v, lang)) return false;
  value = v;
  return true;
}

// v starts empty, so a missing string gives an empty result.
#define OWL_VERSION_STRING_(name, key)       \
  tstring TModuleVersionInfo::name() const { \
    tstring v;                               \
    GetInfoString(key, v);                   \
    return v;                                \
  }
OWL_VERSION_STRING_(GetProductVersion, u"ProductVersion")
OWL_VERSION_STRING_(GetFileVersion, u"FileVersion")
OWL_VERSION_STRING_(GetLegalCopyright, u"LegalCopyright")
OWL_VERSION_STRING_(GetSpecialBuild, u"SpecialBuild")
OWL_VERSION_STRING_(GetProductName, u"ProductName")
#undef OWL_VERSION_STRING_

}  // namespace owl
