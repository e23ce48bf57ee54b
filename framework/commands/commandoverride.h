// A document's menu settings: per command id, whether it is locked, shown in menus, shown
// on its toolbar and which shortcut it has. Commands with an entry are presented through a
// CommandOverride; one override exists per (command, flags, key, modifiers) while held.
// GUI thread only.
#pragma once

#include <unordered_map>

#include "framework/commands/commands.h"
#include "platform/vek/binstreams.h"

struct MenuSettingsEntry {
  DWORD flags = VEKCommandFlags::InMenus | VEKCommandFlags::OnToolbar;
  DWORD modifiers = 0;  // both 0: the command's own shortcut
  DWORD key = 0;
  ZEL::String fullPath;
  ZEL::String itemText;
};

class CommandOverrideMap {
 public:
  // Codes of the "MenuSettings" stream.
  static constexpr HRESULT kErrBadCount = static_cast<HRESULT>(0xA0048203);
  static constexpr HRESULT kErrUnknownTag = static_cast<HRESULT>(0xA0048204);
  static constexpr HRESULT kErrNewerVersion = static_cast<HRESULT>(0xA0048205);

  CommandOverrideMap();
  CommandOverrideMap(const CommandOverrideMap &other);
  CommandOverrideMap &operator=(const CommandOverrideMap &other);

  // Clears the map and reads the content after the tag: XZEL for a version above 2 or a
  // negative count; stops at the first stream error, keeping the entries read so far.
  void Read(IBinInStream *in);
  // The whole stream content, tag first: tag 1 leaves the map empty, tag 2 reads the rest,
  // another tag throws XZEL kErrUnknownTag. True when the stream is still good.
  bool ReadStream(IBinInStream *in);
  // Tag 2, version 2, the entries (entry version 2, the new shortcut form) and the trailing
  // text. True when the stream is still good.
  bool Write(IBinOutStream *out) const;

  void SetLocked(DWORD id, bool on, const ZEL::String &fullPath, const ZEL::String &itemText);
  void SetShownInMenus(DWORD id, bool on, const ZEL::String &fullPath, const ZEL::String &itemText);
  void SetShownOnToolbar(DWORD id, bool on, const ZEL::String &fullPath,
                         const ZEL::String &itemText);
  // value: modifiers in the low and key in the high 32 bits.
  void SetShortcut(DWORD id, ULONGLONG value, const ZEL::String &fullPath,
                   const ZEL::String &itemText);

  // Replaces *command (a real command) by its shared override when the map has an entry for
  // its id; the caller's reference moves to the override.
  void Apply(IVEKCommand **command) const;

  void Clear();
  const MenuSettingsEntry *Find(DWORD id) const;
  size_t Size() const { return m_entries.size(); }
  const ZEL::String &TrailingText() const { return m_trailingText; }
  void SetTrailingText(const ZEL::String &text) { m_trailingText = text; }
  const std::unordered_map<DWORD, MenuSettingsEntry> &Entries() const { return m_entries; }

 private:
  void Store(DWORD id, const MenuSettingsEntry &entry);
  void SetBit(DWORD id, DWORD bit, bool on, const ZEL::String &fullPath,
              const ZEL::String &itemText);

  std::unordered_map<DWORD, MenuSettingsEntry> m_entries;
  MenuSettingsEntry m_default;
  ZEL::String m_trailingText;
};

// The old shortcut form of menu settings: modifiers 0x01 Ctrl, 0x02 Shift, 0x04 Alt, 0x08
// function key number, 0x10 virtual key; anything else a character.
VEK::Accelerator ConvertOldShortcut(DWORD modifiers, DWORD key);

// The number of live overrides (the shared cache's size).
size_t CommandOverrideCount();
