// The settings representation of a document: its channel settings (display settings, units
// conversions, the device binding) with the macro library, the menu settings and the
// settings registrar, and the whole "Settings" storage written and read in order.
//
// Threads: GUI thread only; counts are atomic (ChannelSettings).
// Exceptions: LoadSettings throws XZEL for counts and versions it refuses (the display
// settings' as 0xA0048213); SaveSettings answers false instead.
#pragma once

#include <memory>
#include <vector>

#include "data/settings/channelsettings.h"
#include "framework/commands/commandoverride.h"
#include "messages/macro/macrolibrary.h"
#include "platform/com/atlbase.h"
#include "platform/vek/vek.h"

namespace Trevo {

class SettingsRepCopyAuto : public ChannelSettings {
 public:
  SettingsRepCopyAuto(DWORD n, IUnknown *creator) : ChannelSettings(n, creator) {}
  // Macros shared, menu entries copied (default entry and trailing text reset), the
  // registrar's clone.
  SettingsRepCopyAuto(const SettingsRepCopyAuto &other);
  SettingsRepCopyAuto &operator=(const SettingsRepCopyAuto &) = delete;
  ~SettingsRepCopyAuto() override;

  MacroLibrary macros;
  CommandOverrideMap menuSettings;
  CComPtr<ISettingsRegistrar> registrar;
};

class SettingsRepCopyInit {};

class SettingsRep : public SettingsRepCopyAuto, public SettingsRepCopyInit {
 public:
  static constexpr WORD kRegistrarVersion = 8;
  static constexpr WORD kMacrosVersion = 6;
  // The id of the setting whose stored value version 7 of "SettingsRegistrar" migrates.

  // From defaults: 8 display channels, no units, no macros, no menu entries, no registrar
  // yet. Holds one reference.
  static SettingsRep *MakeDefault(IUnknown *creator);
  SettingsRep(DWORD n, IUnknown *creator) : SettingsRepCopyAuto(n, creator) {}
  SettingsRep(const SettingsRep &other) : SettingsRepCopyAuto(other), SettingsRepCopyInit() {}

  // IZELChannelSettings: a SettingsRep copy; the registrar is let go before the device.
  STDMETHODIMP Clone(IZELChannelSettings **copy) override;
  STDMETHODIMP Detach() override;
  // IChannelDisplaySettings2: the registrar with a new reference.
  STDMETHODIMP QuerySettingsRegistrar(ISettingsRegistrar **out) override;

  // "ChannelSettings", "MacroStorage", "MenuSettings", "DisplaySettings" and
  // "SettingsRegistrar" in that order; the first failure ends the save with false.
  bool SaveSettings(IStorage *settings);
  // Every element present; the answer is the macros', the menu settings' and the units
  // list's together. Display settings cut short throw XZEL 0xA0048213.
  bool LoadSettings(IStorage *settings);

 private:
  bool SaveRegistrar(IStorage *settings);
  void LoadRegistrar(IStorage *settings);
  bool LoadMacros(IStorage *settings);
  // v << 16 | 1 for the stored value of each migrated setting of the old form.
  void MigrateRegistrar();
};

}  // namespace Trevo
