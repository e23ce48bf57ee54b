// The application's close query and its answers to two system notices, as plain steps that
// TrevoApp runs with its own event sink, framework and printer.
#pragma once

#include <functional>
#include <string>

#include "platform/base/wintypes.h"

namespace owl {
class TPrinter;
}

inline constexpr DWORD kCloseVetoEvent = 0x8001000D;
inline constexpr DWORD kWillCloseEvent = 0x8001000A;
inline constexpr DWORD kCloseRefusedEvent = 0x80010010;
inline constexpr LRESULT kBroadcastQueryDeny = 0x424D5144;
inline constexpr WPARAM kPowerQuerySuspend = 0;  // PBT_APMQUERYSUSPEND

// The close query: the veto event with the may-close value at -1; the framework's own query
// only when no observer set it to 0; on yes the clipboard settled, then the will-close
// event; on no the refused event. Traces its entry and answer.
bool RunCloseQuery(const std::function<void(DWORD id, void *args)> &send,
                   const std::function<bool()> &frameworkCanClose,
                   const std::function<void()> &settleClipboard);

// The answer to WM_POWERBROADCAST. A suspend query while standby is not possible is refused
// at once; the notice to the user is then posted (shown from the message loop), never shown
// inside the broadcast.
LRESULT AnswerPowerBroadcast(WPARAM event, bool standbyPossible,
                             const std::function<void()> &postNotice);

// Whether a WM_SETTINGCHANGE for section makes the application printer be rebuilt: only for
// "windows" exactly, only when a printer exists, and then when the default printer's
// "device" profile text (device,driver,port) is empty or names another printer than the
// printer's setup data (or that data reports an error). A text with fewer than two commas
// counts as another printer.
bool SettingChangeRebuildsPrinter(const WCHAR *section, owl::TPrinter *printer,
                                  const std::u16string &device);
