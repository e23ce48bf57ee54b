/*
 * Wraps a registry key handle; the methods for values and subkeys pass it to the matching registry
 * function and hand back that function's status code. A key opened by name is closed by the
 * destructor, a wrapped handle only if its creator asked for it. The three root accessors each
 * share one static object, which leaves its predefined handle open.
 */
#include "platform/owl/app/registry.h"

namespace owl {

TRegKey::TRegKey(THandle baseKey, LPCWSTR keyName, REGSAM samDesired, TCreateOK createOK)
    : m_name(keyName ? keyName : u"") {
  if (createOK == CreateOK) {
    DWORD disposition = 0;
    m_status = RegCreateKeyExW(baseKey, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, samDesired,
                               nullptr, &m_key, &disposition);
  } else {
    m_status = RegOpenKeyExW(baseKey, keyName, 0, samDesired, &m_key);
  }
  // A null m_key marks the failure and also keeps the destructor from closing anything; m_status
  // holds the reason.
  if (m_status != ERROR_SUCCESS) m_key = nullptr;
  m_shouldClose = m_key != nullptr;
}

TRegKey::TRegKey(THandle key, bool shouldClose, LPCWSTR keyName)
    : m_key(key), m_shouldClose(shouldClose), m_name(keyName ? keyName : u"") {}

TRegKey::~TRegKey() {
  if (m_shouldClose && m_key) RegCloseKey(m_key);
}

// The call's status is not passed on: on failure the initial 0 is returned.
DWORD TRegKey::GetSubkeyCount() const {
  DWORD n = 0;
  RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
  return n;
}

DWORD TRegKey::GetValueCount() const {
  DWORD n = 0;
  RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &n, nullptr,
                   nullptr, nullptr, nullptr);
  return n;
}

LSTATUS TRegKey::QueryValue(LPCWSTR valName, DWORD *type, BYTE *data, DWORD *dataSize) const {
  return RegQueryValueExW(m_key, valName, nullptr, type, data, dataSize);
}

LSTATUS TRegKey::SetValue(LPCWSTR valName, DWORD type, const BYTE *data, DWORD dataSize) const {
  return RegSetValueExW(m_key, valName, 0, type, data, dataSize);
}

LSTATUS TRegKey::SetValue(LPCWSTR valName, DWORD value) const {
  return SetValue(valName, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

LSTATUS TRegKey::DeleteValue(LPCWSTR valName) const { return RegDeleteValueW(m_key, valName); }
// RegDeleteKeyW refuses a key that still has subkeys; NukeKey removes those too.
LSTATUS TRegKey::DeleteKey(LPCWSTR subKeyName) const { return RegDeleteKeyW(m_key, subKeyName); }
LSTATUS TRegKey::NukeKey(LPCWSTR subKeyName) const { return RegDeleteTreeW(m_key, subKeyName); }

LSTATUS TRegKey::EnumKey(int index, LPWSTR subKeyName, int subKeyNameSize) const {
  // A negative index would turn into a huge DWORD: -1 becomes 4294967295.
  if (index < 0 || subKeyNameSize < 0) return ERROR_INVALID_PARAMETER;
  return RegEnumKeyW(m_key, static_cast<DWORD>(index), subKeyName,
                     static_cast<DWORD>(subKeyNameSize));
}

LSTATUS TRegKey::EnumValue(int index, LPWSTR valueName, DWORD &valueNameSize, DWORD *type,
                           BYTE *data, DWORD *dataSize) const {
  if (index < 0) return ERROR_INVALID_PARAMETER;
  // valueNameSize counts characters, goes in as the buffer's size and comes back as the name's
  // length without the zero, so reset it before each call.
  return RegEnumValueW(m_key, static_cast<DWORD>(index), valueName, &valueNameSize, nullptr, type,
                       data, dataSize);
}

TRegKey &TRegKey::GetClassesRoot() {
  static TRegKey key(HKEY_CLASSES_ROOT, false, u"HKEY_CLASSES_ROOT");
  return key;
}

TRegKey &TRegKey::GetCurrentUser() {
  static TRegKey key(HKEY_CURRENT_USER, false, u"HKEY_CURRENT_USER");
  return key;
}

TRegKey &TRegKey::GetLocalMachine() {
  static TRegKey key(HKEY_LOCAL_MACHINE, false, u"HKEY_LOCAL_MACHINE");
  return key;
}

}  // namespace owl
