// TRegKey: an open key of the registry (platform/kernel/registry.h), closed with the object.
#pragma once

#include "platform/kernel/registry.h"
#include "platform/owl/defs.h"

namespace owl {

class TRegKey {
 public:
  using THandle = HKEY;
  enum TCreateOK { CreateOK, NoCreate };

  // Opens base\keyName with the access asked, creating it (CreateOK) when missing. When it
  // cannot be opened the handle is null and GetLastStatus tells why.
  TRegKey(THandle baseKey, LPCWSTR keyName, REGSAM samDesired = KEY_ALL_ACCESS,
          TCreateOK createOK = CreateOK);
  // Wraps an open key; shouldClose says whether the destructor closes it.
  TRegKey(THandle key, bool shouldClose, LPCWSTR keyName);
  ~TRegKey();
  TRegKey(const TRegKey &) = delete;
  TRegKey &operator=(const TRegKey &) = delete;

  operator THandle() const { return m_key; }
  THandle GetHandle() const { return m_key; }
  LPCWSTR GetName() const { return m_name.c_str(); }
  LSTATUS GetLastStatus() const { return m_status; }
  DWORD GetSubkeyCount() const;
  DWORD GetValueCount() const;

  // The registry functions on this key (Win32 error codes).
  LSTATUS QueryValue(LPCWSTR valName, DWORD *type, BYTE *data, DWORD *dataSize) const;
  LSTATUS SetValue(LPCWSTR valName, DWORD type, const BYTE *data, DWORD dataSize) const;
  LSTATUS SetValue(LPCWSTR valName, DWORD value) const;
  LSTATUS DeleteValue(LPCWSTR valName) const;
  LSTATUS DeleteKey(LPCWSTR subKeyName) const;
  // The subkey and everything below it.
  LSTATUS NukeKey(LPCWSTR subKeyName) const;
  LSTATUS EnumKey(int index, LPWSTR subKeyName, int subKeyNameSize) const;
  LSTATUS EnumValue(int index, LPWSTR valueName, DWORD &valueNameSize, DWORD *type = nullptr,
                    BYTE *data = nullptr, DWORD *dataSize = nullptr) const;

  static TRegKey &GetClassesRoot();
  static TRegKey &GetCurrentUser();
  static TRegKey &GetLocalMachine();

 private:
  HKEY m_key = nullptr;
  bool m_shouldClose = false;
  tstring m_name;
  LSTATUS m_status = ERROR_SUCCESS;
};

}  // namespace owl
