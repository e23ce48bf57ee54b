/*
 * Reads the commands of a command class into a list and turns such a list into a main menu, a tray
 * menu and an accelerator table. SameCommands compares two lists, and BuildMenusAndAccelerators
 * empties its outputs before it fills them.
 */
#include "trevo/framecommands.h"

#include "framework/commands.h"

namespace Trevo {

CommandList EnumerateCommands(IVEKCommandClass *commands, IVEKContextDescription *description) {
  CommandList list;
  if (!commands) return list;
  CComPtr<IVEKEnumCommand> items;
  if (FAILED(commands->EnumCommands(description, &items.p)) || !items) return list;
  for (;;) {
    CComPtr<IVEKCommand> command;
    ULONG fetched = 0;
    // An error midway ends the list like a normal end: the commands read so far are kept.
    if (items->Next(1, &command.p, &fetched) != S_OK || fetched != 1 || !command) break;
    list.push_back(command);
  }
  return list;
}

// Compares object pointers in order, so the same commands in another order count as different.
bool SameCommands(const CommandList &a, const CommandList &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].p != b[i].p) return false;
  return true;
}

// The loop relies on a deleted item leaving the menu.
void ClearMenu(Menu &menu) {
  while (MenuItem *item = menu.First()) delete item;
}

void BuildMenusAndAccelerators(const CommandList &commands, Menu &mainMenu, Menu &trayMenu,
                               std::vector<ACCEL> &accelerators) {
  ClearMenu(mainMenu);
  ClearMenu(trayMenu);
  accelerators.clear();
  for (const CComPtr<IVEKCommand> &command : commands) {
    DWORD flags = 0;
    if (!command || FAILED(command->GetFlags(&flags))) continue;
    // A hidden command gets no accelerator either.
    if (flags & FrameCommandBits::Hidden) continue;
    if (flags & FrameCommandBits::InTrayMenu) trayMenu.AddCommand(command);
    if (flags & FrameCommandBits::InMainMenu) mainMenu.AddCommand(command);
    BYTE modifiers = 0;
    WORD key = 0, handle = 0;
    if (SUCCEEDED(command->GetShortcutAndHandle(&modifiers, &key, &handle)))
      accelerators.push_back(ACCEL{modifiers, key, handle});
  }
}

}  // namespace Trevo
