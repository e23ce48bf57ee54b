// Ids the document shares with its user interface and the program: the windows of its
// readouts and mini windows, and the layouts' commands.
#pragma once

#include "platform/base/wintypes.h"

namespace Trevo {

// Window ids the document's user interface opens and the document tells apart.
namespace DocUiMsg {
// Window ids of the DVM and Set Selection windows: of a view, else of the frame.
inline constexpr DWORD DvmTimeOfView = 0x800D000B, DvmTimeOfFrame = 0x800D0007;
inline constexpr DWORD DvmDateOfView = 0x800D000C, DvmDateOfFrame = 0x800D0008;
inline constexpr DWORD DvmChannelOfView = 0x800D000A, DvmChannelOfFrame = 0x800D0003;
// A mini-window that other handlers open.
inline constexpr DWORD MiniWindow = 0x800D0005;
}  // namespace DocUiMsg

namespace DocCmd {
// The layouts' commands: layout n (from 0) is FirstLayout + n; the range the application's
// event table gives them ends at LastLayout (inclusive).
inline constexpr DWORD FirstLayout = 0x801C0000;
inline constexpr DWORD LastLayout = 0x801C0020;
}  // namespace DocCmd

}  // namespace Trevo
