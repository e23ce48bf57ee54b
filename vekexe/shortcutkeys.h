// The shortcut key manager the menu editor asks: it owns the shortcut keys per owner name,
// says whether a key may be given, who holds it, and registers keys. Registrations made
// after Begin are pending until Commit, which writes them as the hotkey entries of the user
// settings ("zel\hotkey_manager\", "<packed key>#0#<owner>#<command path>#" each), and are
// dropped by Cancel. Keys travel packed (key << 16 | flags); 1 is no key.
//
// ShortcutKeyManager is the program's small manager: it refuses a key without Ctrl or Alt
// that is a letter, digit or space (it would take typing away), answers the reassignment
// question through a hook (Yes without one), and has no window of its own: slot 6 returns at
// once. Threads: GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "framework/application.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/vek/vek.h"
#include "utility/text/zelstring.h"

QV_DEFINE_IID(IShortcutKeyManager, "{148F2F01-17C7-40FF-88AD-83AF2F097D6F}");
struct IShortcutKeyManager : IUnknown {
  // 0: the user agreed to take the key from its holder.
  STDMETHOD(AskReassign)
  (HWND window, DWORD key, IZELString *owner, IZELString *commandPath,
   IZELString *menuPath) PURE;  // 3
  STDMETHOD(Reserved4)() PURE;  // 4
  // 0 allowed; 1 refused with the reason in *message.
  STDMETHOD(CheckKey)
  (DWORD reserved, DWORD key, DWORD commandId, IZELString *owner, IZELString *commandPath,
   IZELString *menuPath, IZELString **message) PURE;  // 5
  STDMETHOD(ShowManager)
  (HWND window, IZELString *text, IZELString *owner, IZELString *commandPath) PURE;  // 6
  STDMETHOD(GetKey)
  (DWORD reserved, DWORD commandId, IZELString *owner, IZELString *commandPath,
   DWORD *key) PURE;  // 7
  // Non-zero when another command holds the key.
  STDMETHOD(FindHolder)
  (DWORD reserved, DWORD key, DWORD reserved2, IZELString *owner, IZELString *commandPath,
   DWORD commandId, IZELString **holderOwner, IZELString **holderPath,
   IZELString **holderText) PURE;  // 8
  STDMETHOD(RegisterKey)
  (DWORD reserved, DWORD key, DWORD commandId, IZELString *owner, IZELString *commandPath,
   IZELString *menuPath) PURE;                              // 9
  STDMETHOD(Reserved10)() PURE;                             // 10
  STDMETHOD(Begin)(DWORD reserved, DWORD reserved2) PURE;   // 11
  STDMETHOD(Cancel)(DWORD reserved, DWORD reserved2) PURE;  // 12
  STDMETHOD(Commit)(DWORD reserved, DWORD scope) PURE;      // 13
};

inline constexpr const char16_t *kHotkeyContext = u"zel\\hotkey_manager\\";

class ShortcutKeyManager final : public IShortcutKeyManager {
 public:
  // settings: where the keys are read from and committed to (may be null: kept in memory).
  explicit ShortcutKeyManager(IXMLSettings *settings);
  virtual ~ShortcutKeyManager() = default;
  ShortcutKeyManager(const ShortcutKeyManager &) = delete;
  ShortcutKeyManager &operator=(const ShortcutKeyManager &) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP AskReassign(HWND window, DWORD key, IZELString *owner, IZELString *commandPath,
                           IZELString *menuPath) override;
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP CheckKey(DWORD, DWORD key, DWORD commandId, IZELString *owner,
                        IZELString *commandPath, IZELString *menuPath,
                        IZELString **message) override;
  STDMETHODIMP ShowManager(HWND, IZELString *, IZELString *, IZELString *) override { return S_OK; }
  STDMETHODIMP GetKey(DWORD, DWORD commandId, IZELString *owner, IZELString *commandPath,
                      DWORD *key) override;
  STDMETHODIMP FindHolder(DWORD, DWORD key, DWORD, IZELString *owner, IZELString *commandPath,
                          DWORD commandId, IZELString **holderOwner, IZELString **holderPath,
                          IZELString **holderText) override;
  STDMETHODIMP RegisterKey(DWORD, DWORD key, DWORD commandId, IZELString *owner,
                           IZELString *commandPath, IZELString *menuPath) override;
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Begin(DWORD, DWORD) override;
  STDMETHODIMP Cancel(DWORD, DWORD) override;
  STDMETHODIMP Commit(DWORD, DWORD) override;

  // The reassignment question: true for Yes.
  std::function<bool(const ZEL::String &holder, DWORD key)> askHook;

  // (owner, normalised command path) -> packed key.
  using Keys = std::map<std::pair<std::u16string, std::u16string>, DWORD>;
  const Keys &Committed() const { return m_keys; }

 private:
  Keys Effective() const;

  CComPtr<IXMLSettings> m_settings;
  Keys m_keys, m_pending;
  bool m_open = false;
  qv::ObjectCount<ATL::CComSingleThreadModel, qv::DeleteAtZero<1>> m_refs;
};
