// The application's per-user registry values, and a read-only view of one registry key that
// answers any value as text.
//
// Threads: GUI thread (RegistrySettings); a RegKeyValueReader belongs to its caller.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "platform/kernel/registry.h"
#include "utility/text/zelstring.h"

namespace owl {
class TRegKey;
}

// HKEY_CURRENT_USER\<key path>: "Version" (REG_SZ), "DiskBufUpdate" and "RestoreSettings"
// (REG_DWORD) and "DiskBufDrive" (REG_SZ). Construction reads them (the options only after a
// readable "Version"; "RestoreSettings" only when both disk-buffer values were read) and
// writes "Version" when it differs from the current version. A key that cannot be opened or
// created leaves the defaults; nothing is reported.
class RegistrySettings {
 public:
  RegistrySettings(const ZEL::String &keyPath, const ZEL::String &currentVersion);
  ~RegistrySettings();
  RegistrySettings(const RegistrySettings &) = delete;
  RegistrySettings &operator=(const RegistrySettings &) = delete;

  // A REG_SZ value of at most 512 bytes: its characters up to the first NUL. False (text
  // unchanged) when missing, larger, or of another type (REG_EXPAND_SZ included).
  bool ReadString(const ZEL::String &name, ZEL::String &text) const;

  const ZEL::String &KeyPath() const { return m_keyPath; }
  const ZEL::String &CurrentVersion() const { return m_currentVersion; }
  const ZEL::String &StoredVersion() const { return m_storedVersion; }
  // The open key (null handle when it could not be opened).
  owl::TRegKey &Key() const { return *m_key; }

  // Edited by the disk-buffering dialog; not stored.
  ZEL::String DiskBufDialogText;
  ZEL::String DiskBufDrive;
  bool DiskBufUpdate = true;
  bool RestoreSettings = false;

 private:
  // A REG_DWORD value as a flag; false when missing or of another type.
  bool ReadFlag(const char16_t *name, bool &flag) const;

  ZEL::String m_keyPath;
  ZEL::String m_currentVersion;
  ZEL::String m_storedVersion;
  std::unique_ptr<owl::TRegKey> m_key;
};

class RegKeyValueReader {
 public:
  RegKeyValueReader() = default;
  ~RegKeyValueReader();
  RegKeyValueReader(const RegKeyValueReader &) = delete;
  RegKeyValueReader &operator=(const RegKeyValueReader &) = delete;

  // Opens base\subKey for reading. keyName null: the base key's display name with a
  // backslash ("BadBaseKey\" for a handle that is no base key).
  bool Open(HKEY base, const char16_t *keyName, const ZEL::String &subKey);
  void Close();
  bool IsOpen() const { return m_open; }
  LSTATUS LastError() const { return m_lastError; }
  ZEL::String GetPath() const;
  // The value as text, read once and kept; empty (and not kept) when it cannot be read.
  ZEL::String GetValue(const ZEL::String &name);
  // Decodes size bytes of raw value data of the type into the cache: strings up to their
  // first NUL within the data, REG_DWORD unsigned, REG_QWORD signed, anything else (or a
  // number with too few bytes) "-- data not decoded --".
  void StoreValue(const ZEL::String &name, DWORD type, const BYTE *data, size_t size);

  struct Entry {
    ZEL::String text;
    DWORD type = 0;
  };
  const std::map<ZEL::String, Entry> &Cache() const { return m_cache; }
  const std::vector<ZEL::String> &ReadingOrder() const { return m_order; }

 private:
  ZEL::String m_keyName;
  ZEL::String m_subKey;
  HKEY m_key = nullptr;
  LSTATUS m_lastError = ERROR_SUCCESS;
  bool m_open = false;
  std::map<ZEL::String, Entry> m_cache;
  std::vector<ZEL::String> m_order;
};
