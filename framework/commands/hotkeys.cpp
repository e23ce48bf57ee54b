#include "framework/commands/hotkeys.h"

#include "framework/commands/commandpath.h"

namespace VEK {

bool FindHotkey(IXMLSettings *settings, const ZEL::String &normalisedPath, Accelerator &out) {
  if (!settings) return false;
  ZEL::String key(u"zel\\hotkey_manager\\");
  IContextEnum *items = nullptr;
  if (FAILED(settings->EnumContext(key.AsInterface(), &items)) || !items) return false;
  bool found = false;
  for (;;) {
    ZEL::String name, value;
    if (items->NextString(name.Out(), value.Out()) != S_OK) break;
    HotkeyEntry entry = ParseHotkeyEntry(value.c_str());
    if (HotkeyEntryMatches(entry, normalisedPath)) {
      out = {entry.modifiers, entry.key};
      found = true;
      break;
    }
  }
  items->Release();
  return found;
}

Accelerator CurrentShortcut(const ZEL::String &normalisedPath, const Accelerator &fromResources) {
  Accelerator shortcut = fromResources;
  IVEKApplication *app = GetApplication();
  if (!app) return shortcut;
  IXMLSettings *settings = nullptr;
  if (SUCCEEDED(app->GetUserSettings(&settings)) && settings) {
    FindHotkey(settings, normalisedPath, shortcut);
    settings->Release();
  }
  return shortcut;
}

}  // namespace VEK
