// Module handles: the executable and shared libraries, over dladdr, dlopen and dlsym.
// An HMODULE is the module's load base as dladdr reports it (dli_fbase).
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"

using FARPROC = void (*)();
using PROC = FARPROC;

inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x1;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x2;
inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x8;
inline constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x20;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x40;
inline constexpr DWORD LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x100;
inline constexpr DWORD LOAD_LIBRARY_SEARCH_DEFAULT_DIRS = 0x1000;

// nullptr names the executable. A name without '/' matches a loaded module by its file
// name (with or without the extension), else a Windows library name another library of
// the layer answers for (qv::AnswerModuleName).
HMODULE GetModuleHandleW(LPCWSTR name);
inline HMODULE GetModuleHandle(LPCWSTR name) { return GetModuleHandleW(name); }
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE *module);
// The module's full path. Truncates to size-1 characters with ERROR_INSUFFICIENT_BUFFER
// and returns size when the buffer is too small.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buf, DWORD size);
inline DWORD GetModuleFileName(HMODULE m, LPWSTR b, DWORD s) { return GetModuleFileNameW(m, b, s); }
// dlopen with RTLD_NOW; each load counts, FreeLibrary undoes one.
HMODULE LoadLibraryW(LPCWSTR path);
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE reserved, DWORD flags);
inline HMODULE LoadLibrary(LPCWSTR p) { return LoadLibraryW(p); }
BOOL FreeLibrary(HMODULE module);
// By name; ordinals (values below 0x10000) are not supported (ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

namespace qv {
// Makes GetModuleHandleW answer a Windows library's name ("shell32.dll"; the extension
// and case do not matter) with module, the library of the layer that provides its exports.
void AnswerModuleName(const char16_t *name, HMODULE module);
// The module that contains an address, or nullptr.
HMODULE ModuleFromAddress(const void *addr);
// The dlopen handle behind a module handle (the process's own for the executable).
void *ModuleDlHandle(HMODULE module);
// The loaded modules of the process: the executable first.
struct LoadedModule {
  HMODULE base;
  size_t size;  // extent of its loaded segments
  char path[4096];
};
size_t EnumerateModules(LoadedModule *out, size_t max);
// The module's file path in UTF-8 (empty when unknown).
void ModulePath(HMODULE module, char *buf, size_t size);
}  // namespace qv

// The module list of a process (only the current one).
struct MODULEINFO {
  LPVOID lpBaseOfDll;
  DWORD SizeOfImage;
  LPVOID EntryPoint;
};
using LPMODULEINFO = MODULEINFO *;
BOOL K32EnumProcessModules(HANDLE process, HMODULE *modules, DWORD cb, LPDWORD needed);
DWORD K32GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR buf, DWORD size);
BOOL K32GetModuleInformation(HANDLE process, HMODULE module, LPMODULEINFO info, DWORD cb);
inline BOOL EnumProcessModules(HANDLE p, HMODULE *m, DWORD cb, LPDWORD n) {
  return K32EnumProcessModules(p, m, cb, n);
}
inline DWORD GetModuleFileNameExW(HANDLE p, HMODULE m, LPWSTR b, DWORD s) {
  return K32GetModuleFileNameExW(p, m, b, s);
}
inline BOOL GetModuleInformation(HANDLE p, HMODULE m, LPMODULEINFO i, DWORD cb) {
  return K32GetModuleInformation(p, m, i, cb);
}
