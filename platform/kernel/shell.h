// Opening documents and web pages, help, sounds and the network state.
#pragma once

#include <functional>
#include <string>

#include "platform/base/wintypes.h"
#include "platform/kernel/error.h"
#include "platform/kernel/showcmd.h"

inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_PNF = 3;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_OOM = 8;
inline constexpr int SE_ERR_SHARE = 26;
inline constexpr int SE_ERR_ASSOCINCOMPLETE = 27;
inline constexpr int SE_ERR_NOASSOC = 31;

// "open" (or no verb) opens an http/https address or an existing absolute path with the
// desktop's opener (xdg-open, started without a shell); "explore" opens a folder. Other
// targets and verbs are refused. Returns a value above 32 on success, otherwise the error
// (2 file not found, 3 path not found, 5 access denied, 31 no opener).
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR params, LPCWSTR dir,
                        INT show);
inline HINSTANCE ShellExecute(HWND o, LPCWSTR v, LPCWSTR f, LPCWSTR p, LPCWSTR d, INT s) {
  return ShellExecuteW(o, v, f, p, d, s);
}

inline constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
inline constexpr UINT HH_DISPLAY_TOC = 0x0001;
inline constexpr UINT HH_DISPLAY_INDEX = 0x0002;
inline constexpr UINT HH_CLOSE_ALL = 0x0012;
// Help files are opened like documents: the part of `file` before "::" must be an
// existing absolute path. Returns a non-null value when the help was shown (it is no
// window of this process); null otherwise and for HH_CLOSE_ALL.
HWND HtmlHelpW(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data);

inline constexpr DWORD SND_SYNC = 0x0000;
inline constexpr DWORD SND_ASYNC = 0x0001;
inline constexpr DWORD SND_NODEFAULT = 0x0002;
inline constexpr DWORD SND_LOOP = 0x0008;
inline constexpr DWORD SND_PURGE = 0x0040;
inline constexpr DWORD SND_FILENAME = 0x00020000;
// Sounds are not played; TRUE when a named file exists (or nothing was asked).
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);

inline constexpr DWORD INTERNET_CONNECTION_MODEM = 0x01;
inline constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
inline constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;
inline constexpr DWORD INTERNET_CONNECTION_CONFIGURED = 0x40;
// TRUE (LAN) when a network interface other than loopback is up.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);

namespace qv {
// The opener behind ShellExecuteW and HtmlHelpW, given a checked target (an address or
// an absolute path); true when it started. Tests replace it; null restores xdg-open.
using ShellOpenHandler = std::function<bool(const std::string &target)>;
void SetShellOpenHandler(ShellOpenHandler handler);
}  // namespace qv
