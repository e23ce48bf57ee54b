// What the main frame builds from the commands that apply to the current context: the
// commands in enumeration order, each as the current document's overrides present it, compared with
// the last set so that an unforced refresh with the same commands builds nothing; the menu-bar and
// notification-area menu models and the accelerator entries made from them.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "framework/commands/menutree.h"
#include "platform/com/atlbase.h"
#include "platform/win/accel.h"

struct IVEKCommand;
struct IVEKCommandClass;
struct IVEKContextDescription;
class CommandOverrideMap;
namespace owl {
class TDocument;
}

namespace Trevo {

// State bits of a command as the frame reads them.
namespace FrameCommandBits {
inline constexpr DWORD Locked = 0x0001;
inline constexpr DWORD InMainMenu = 0x0002;
inline constexpr DWORD Hidden = 0x0020;
inline constexpr DWORD InTrayMenu = 0x2000;
}  // namespace FrameCommandBits

using CommandList = std::vector<CComPtr<IVEKCommand>>;

// The command overrides a document carries (its settings' menu entries); null when it has
// none.
const CommandOverrideMap *CommandOverridesOf(owl::TDocument *document);

// The command as the overrides present it: itself without overrides or without an entry.
CComPtr<IVEKCommand> Overridden(IVEKCommand *command, const CommandOverrideMap *overrides);

// The commands that apply to the description, in enumeration order, each passed through the
// overrides.
CommandList EnumerateCommands(IVEKCommandClass *commands, IVEKContextDescription *description,
                              const CommandOverrideMap *overrides = nullptr);

// The same command objects in the same order.
bool SameCommands(const CommandList &a, const CommandList &b);

// Empties a menu model.
void ClearMenu(Menu &menu);

// Fills both menu models (emptied first) and the accelerator entries from the commands in
// order: hidden ones are skipped; the others go into the tray menu, the main menu or both by
// their bits, and each gives one accelerator entry.
void BuildMenusAndAccelerators(const CommandList &commands, Menu &mainMenu, Menu &trayMenu,
                               std::vector<ACCEL> &accelerators);

}  // namespace Trevo
