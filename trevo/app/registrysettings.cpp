/*
 * Reads registry values in two ways. RegistrySettings opens one key under HKEY_CURRENT_USER, loads
 * its settings in the constructor and records the current version there. RegKeyValueReader opens a
 * key under a given base, turns values of several types into text and caches them until it is
 * closed.
 */
#include "trevo/app/registrysettings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/owl/app/registry.h"

namespace {

// Counted in bytes: 512 bytes hold 256 UTF-16 units.
constexpr size_t kStringBytes = 512;
constexpr size_t kReaderBytes = 4096;

std::u16string KeyName(const ZEL::String &path) { return path.ToStdWString(); }

}  // namespace

// ---- RegistrySettings

RegistrySettings::RegistrySettings(const ZEL::String &keyPath, const ZEL::String &currentVersion)
    : m_keyPath(keyPath), m_currentVersion(currentVersion) {
  m_key = std::make_unique<owl::TRegKey>(HKEY_CURRENT_USER, KeyName(m_keyPath).c_str(),
                                         KEY_ALL_ACCESS, owl::TRegKey::CreateOK);
  if (!m_key->GetHandle()) return;
  // Without a stored version the other values are not looked at, and the fields keep their
  // defaults.
  if (ReadString(ZEL::String(u"Version"), m_storedVersion)) {
    // Both reads run before the test, so a missing DiskBufUpdate does not keep DiskBufDrive from
    // loading. RestoreSettings is read only when both were found.
    const bool updateRead = ReadFlag(u"DiskBufUpdate", DiskBufUpdate);
    const bool driveRead = ReadString(ZEL::String(u"DiskBufDrive"), DiskBufDrive);
    if (updateRead && driveRead) ReadFlag(u"RestoreSettings", RestoreSettings);
  }
  // Only the registry gets the new version; m_storedVersion keeps the one found at the start, so
  // the two can still be compared.
  if (m_currentVersion != m_storedVersion) {
    // The size includes the terminating NUL: "1.2" takes (3 + 1) * 2 = 8 bytes.
    const DWORD bytes = DWORD((m_currentVersion.Length() + 1) * sizeof(WCHAR));
    m_key->SetValue(u"Version", REG_SZ, reinterpret_cast<const BYTE *>(m_currentVersion.c_str()),
                    bytes);
  }
}

RegistrySettings::~RegistrySettings() = default;

bool RegistrySettings::ReadString(const ZEL::String &name, ZEL::String &text) const {
  if (!m_key || !m_key->GetHandle()) return false;
  WCHAR buffer[kStringBytes / sizeof(WCHAR)] = {};
  DWORD type = 0;
  DWORD size = DWORD(sizeof buffer);
  if (m_key->QueryValue(name.c_str(), &type, reinterpret_cast<BYTE *>(buffer), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  // Only the bytes the query gave, up to the first NUL.
  size_t units = std::min<size_t>(size / sizeof(WCHAR), kStringBytes / sizeof(WCHAR));
  // Registry strings may lack a NUL, so the unit count also ends the scan: 6 bytes give at most 3
  // units.
  size_t n = 0;
  while (n < units && buffer[n]) ++n;
  text = ZEL::String::FromWideN(buffer, int(n));
  return true;
}

bool RegistrySettings::ReadFlag(const char16_t *name, bool &flag) const {
  DWORD value = 0, type = 0, size = sizeof value;
  // On a missing value, another type or another size, flag keeps what it held.
  if (m_key->QueryValue(name, &type, reinterpret_cast<BYTE *>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return false;
  flag = value != 0;
  return true;
}

// ---- RegKeyValueReader

RegKeyValueReader::~RegKeyValueReader() { Close(); }

bool RegKeyValueReader::Open(HKEY base, const char16_t *keyName, const ZEL::String &subKey) {
  // Closing also empties the cache, so values of the former key cannot answer for the new one.
  if (m_key) Close();
  if (keyName) {
    m_keyName = ZEL::String(keyName);
  } else {
    struct Name {
      HKEY key;
      const char16_t *text;
    } const names[] = {
        {HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT\\"},
        {HKEY_CURRENT_USER, u"HKEY_CURRENT_USER\\"},
        {HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE\\"},
        {HKEY_USERS, u"HKEY_USERS\\"},
        {HKEY_PERFORMANCE_DATA, u"HKEY_PERFORMANCE_DATA\\"},
        {HKEY_CURRENT_CONFIG, u"HKEY_CURRENT_CONFIG\\"},
    };
    // Stays for a base not in the table. The name only serves GetPath; the open below uses base
    // itself.
    m_keyName = ZEL::String(u"BadBaseKey\\");
    for (const Name &n : names)
      if (n.key == base) m_keyName = ZEL::String(n.text);
  }
  m_subKey = subKey;
  HKEY key = nullptr;
  // The error code is kept for failures too; m_key is then null and GetValue answers with empty
  // text.
  m_lastError = RegOpenKeyExW(base, m_subKey.c_str(), 0, 0x20009, &key);
  m_open = m_lastError == ERROR_SUCCESS;
  m_key = m_open ? key : nullptr;
  return m_open;
}

void RegKeyValueReader::Close() {
  if (m_key) RegCloseKey(m_key);
  m_key = nullptr;
  m_open = false;
  m_cache.clear();
  m_order.clear();
}

ZEL::String RegKeyValueReader::GetPath() const {
  ZEL::String path = m_keyName;
  // Adds a separator only where the name lacks one: "Base" and "Sub" give "Base\Sub", while the
  // table's names already end in one.
  if (!path.IsEmpty() && path.c_str()[path.Length() - 1] != u'\\') path += u"\\";
  path += m_subKey;
  return path;
}

ZEL::String RegKeyValueReader::GetValue(const ZEL::String &name) {
  // A value once read is served from here until Close, so later registry changes are not seen.
  // Failed reads are not stored and are tried again.
  auto it = m_cache.find(name);
  if (it != m_cache.end()) return it->second.text;
  if (!m_key) return ZEL::String();
  std::unique_ptr<BYTE[]> data(new BYTE[kReaderBytes]());
  DWORD type = 0, size = DWORD(kReaderBytes);
  // A value larger than the buffer fails as well and gives empty text.
  if (RegQueryValueExW(m_key, name.c_str(), nullptr, &type, data.get(), &size) != ERROR_SUCCESS)
    return ZEL::String();
  StoreValue(name, type, data.get(), std::min<size_t>(size, kReaderBytes));
  return m_cache[name].text;
}

void RegKeyValueReader::StoreValue(const ZEL::String &name, DWORD type, const BYTE *data,
                                   size_t size) {
  ZEL::String text(u"-- data not decoded --");
  if (!data) size = 0;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: {
      std::u16string chars;
      // Joins two bytes, low one first: 41 00 becomes 'A'. An odd last byte is ignored, and the
      // first NUL ends the text, so a REG_MULTI_SZ yields its first string.
      for (size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = char16_t(data[i] | data[i + 1] << 8);
        if (!c) break;
        chars.push_back(c);
      }
      text = ZEL::String::FromStdWString(chars);
      break;
    }
    case REG_DWORD:
      // Data that is too short keeps the placeholder text. Four FF bytes read as 4294967295 here,
      // while eight in a REG_QWORD read as -1, since that type is taken as signed.
      if (size >= 4) {
        uint32_t v;
        std::memcpy(&v, data, 4);
        text = ZEL::String::FromUtf8(std::to_string(v).c_str());
      }
      break;
    case REG_QWORD:
      if (size >= 8) {
        int64_t v;
        std::memcpy(&v, data, 8);
        text = ZEL::String::FromUtf8(std::to_string(v).c_str());
      }
      break;
    default:
      break;
  }
  // Looked up before the assignment, which would itself insert the name. A name stored again
  // replaces its entry but keeps its one place in m_order.
  auto it = m_cache.find(name);
  if (it == m_cache.end()) m_order.push_back(name);
  m_cache[name] = Entry{text, type};
}
