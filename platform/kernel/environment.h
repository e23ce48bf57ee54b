// Environment variables, the command line, user and computer names, debug output.
#pragma once

#include <spawn.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"

// The value's length without the NUL, or the size needed with the NUL when the buffer is
// too small; 0 with ERROR_ENVVAR_NOT_FOUND when the variable is not set.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buf, DWORD size);
// A null value removes the variable.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// Replaces each %NAME% of a set variable by its value; others stay as written. Returns
// the size of the result with the NUL (also when the buffer is too small).
DWORD ExpandEnvironmentStringsW(LPCWSTR src, LPWSTR dst, DWORD size);
// A stable pointer to the value (valid until the variable changes), or null.
const WCHAR *_wgetenv(const WCHAR *name);
inline DWORD GetEnvironmentVariable(LPCWSTR n, LPWSTR b, DWORD s) {
  return GetEnvironmentVariableW(n, b, s);
}

// The process's arguments joined with the quoting rules CommandLineToArgvW reverses.
LPWSTR GetCommandLineW();
// Splits a command line by the Windows rules (quotes, backslashes before quotes). The
// result is one LocalAlloc block; free it with LocalFree.
LPWSTR *CommandLineToArgvW(LPCWSTR cmdLine, int *argc);

inline constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
inline constexpr DWORD UNLEN = 256;
// *size is in characters: on success the length with the NUL for the user name and
// without it for the computer name; when too small, the size needed with the NUL
// (ERROR_INSUFFICIENT_BUFFER / ERROR_BUFFER_OVERFLOW).
BOOL GetUserNameW(LPWSTR buf, LPDWORD size);
BOOL GetComputerNameW(LPWSTR buf, LPDWORD size);

// Writes to standard error when QUORVANE_DEBUG_OUTPUT is set, otherwise nowhere.
void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
inline void OutputDebugString(LPCWSTR t) { OutputDebugStringW(t); }
BOOL IsDebuggerPresent();

// The processor's identification leaf `leaf` as EAX, EBX, ECX, EDX (the compiler
// intrinsic's form); zeros on processors without the instruction.
#ifndef __cpuid
inline void __cpuid(int info[4], int leaf) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  __asm__ __volatile__("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(0));
  info[0] = static_cast<int>(a);
  info[1] = static_cast<int>(b);
  info[2] = static_cast<int>(c);
  info[3] = static_cast<int>(d);
#else
  (void)leaf;
  info[0] = info[1] = info[2] = info[3] = 0;
#endif
}
#endif

namespace qv {
// The variable's value (its bytes as set; empty when set empty), or none when it is not set.
// Read in one step under the environment's lock, the one its changes take: safe beside a
// thread that sets or removes a variable. The platform's and the program's own reads of the
// environment go through here, or through the wide functions above.
std::optional<std::string> EnvValue(const char *name);
// The environment as "NAME=VALUE" strings, copied under the lock the platform's changes take,
// with the null-ended array a spawned program's exec reads (valid while the copy lives).
class EnvironmentCopy {
 public:
  EnvironmentCopy();
  char *const *Block() const { return m_block.data(); }
  // The value of a variable in the copy, or none.
  std::optional<std::string> Value(std::string_view name) const;

 private:
  std::vector<std::string> m_vars;
  std::vector<char *> m_block;
};
// Starts `file` (searched on the copy's PATH when it has no slash) with the arguments and a
// copy of the environment, as posix_spawnp does but reading the environment only under the
// lock its changes take. 0 or an errno value.
int SpawnProgram(pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
                 char *const argv[]);
// Replaces the command line GetCommandLineW reports (tests); null restores the real one.
void SetCommandLine(const char16_t *cmdLine);
// Receives debug output (the program's log, tests); null restores the default, which writes
// it to standard error only when QUORVANE_DEBUG_OUTPUT is set.
using DebugSink = void (*)(const char16_t *text);
DebugSink SetDebugSink(DebugSink sink);
}  // namespace qv
