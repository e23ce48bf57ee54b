/*
 * Turns the commands valid for a context into the frame's menu models and accelerator entries. A
 * caller enumerates a list with the current document's overrides applied, compares it with the
 * list it kept from last time, and has the menus built from it if they differ. Nothing is kept
 * between calls; the returned list holds a reference to each command.
 */
#include "trevo/frames/framecommands.h"

#include "framework/commands/commandoverride.h"
#include "framework/commands/commands.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/document/trevodocument.h"

namespace Trevo {

const CommandOverrideMap *CommandOverridesOf(owl::TDocument *document) {
  auto *trevo = dynamic_cast<DTrevoDocument *>(document);
  DocDataInfo *data = trevo ? trevo->DataInfo() : nullptr;
  SettingsDocument *settings = data ? data->SettingsDoc() : nullptr;
  return settings ? &settings->Rep().menuSettings : nullptr;
}

CComPtr<IVEKCommand> Overridden(IVEKCommand *command, const CommandOverrideMap *overrides) {
  CComPtr<IVEKCommand> shown(command);
  if (overrides && command) {
    // Detach hands the held reference to the raw pointer and Attach takes back what Apply leaves
    // there without adding one, so the count stays right only if a replacement comes with its own
    // reference.
    IVEKCommand *taken = shown.Detach();
    overrides->Apply(&taken);
    shown.Attach(taken);
  }
  return shown;
}

CommandList EnumerateCommands(IVEKCommandClass *commands, IVEKContextDescription *description,
                              const CommandOverrideMap *overrides) {
  CommandList list;
  if (!commands) return list;
  CComPtr<IVEKEnumCommand> items;
  if (FAILED(commands->EnumCommands(description, &items.p)) || !items) return list;
  for (;;) {
    CComPtr<IVEKCommand> command;
    ULONG fetched = 0;
    // A failure midway ends the loop too, so the list then holds the commands fetched up to it.
    if (items->Next(1, &command.p, &fetched) != S_OK || fetched != 1 || !command) break;
    list.push_back(Overridden(command, overrides));
  }
  return list;
}

// Compares object identity, so two distinct objects for the same command count as different.
bool SameCommands(const CommandList &a, const CommandList &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].p != b[i].p) return false;
  return true;
}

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
