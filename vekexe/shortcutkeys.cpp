/*
 * Holds one packed key for each pair of owner and normalised command path, with a second map of
 * pending changes laid over it while a session is open. Lookups read the two merged, so a caller
 * sees its own uncommitted registrations. A session runs Begin, any number of RegisterKey calls,
 * then Commit or Cancel. Outside a session RegisterKey changes the committed map at once, but the
 * settings receive it only at the next Commit.
 */
#include "vekexe/shortcutkeys.h"

#include "framework/commands/commandpath.h"
#include "platform/com/unknown_impl.h"

namespace {

constexpr DWORD kNoKey = 1;
constexpr DWORD kControl = 0x08, kAlt = 0x10;

std::u16string Str(IZELString *s) { return ZEL::String::FromInterface(s).ToStdWString(); }

// GetKey, FindHolder and RegisterKey build their map key through this, so spellings of a path that
// normalise alike share one entry.
std::u16string PathOf(IZELString *s) {
  return VEK::NormaliseMenuPath(ZEL::String::FromInterface(s)).ToStdWString();
}

void Give(const std::u16string &text, IZELString **out) {
  if (out) ZEL::String::FromStdWString(text).GetInterface(out);
}

std::u16string Decimal(DWORD value) {
  return ZEL::String::FromUtf8(std::to_string(value)).ToStdWString();
}

}  // namespace

ShortcutKeyManager::ShortcutKeyManager(IXMLSettings *settings) : m_settings(settings) {
  if (!m_settings) return;
  CComPtr<IContextEnum> items;
  if (FAILED(m_settings->EnumContext(ZEL::String(kHotkeyContext).AsInterface(), &items.p)) ||
      !items)
    return;
  // Reading stops at the first result other than S_OK; the entries read until then are kept.
  for (;;) {
    ZEL::String name, value;
    if (items->NextString(name.Out(), value.Out()) != S_OK) break;
    const VEK::HotkeyEntry entry = VEK::ParseHotkeyEntry(value.c_str());
    if (!entry.hasShortcut) continue;
    // The key goes in the high word and the modifiers in the low one: key 0x4B with modifier 0x08
    // packs to 0x004B0008. A later entry for the same pair replaces the earlier one.
    m_keys[{entry.context.ToStdWString(), entry.path.ToStdWString()}] =
        entry.key << 16 | entry.modifiers;
  }
}

STDMETHODIMP ShortcutKeyManager::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IShortcutKeyManager>(this, iid, out);
}

STDMETHODIMP_(ULONG) ShortcutKeyManager::Release() { return m_refs.Release(this); }

// Pending entries win even when they hold kNoKey, which is how a key taken away during a session
// already reads as gone. The result is a copy.
ShortcutKeyManager::Keys ShortcutKeyManager::Effective() const {
  Keys keys = m_keys;
  for (const auto &[who, key] : m_pending) keys[who] = key;
  return keys;
}

STDMETHODIMP ShortcutKeyManager::AskReassign(HWND, DWORD key, IZELString *, IZELString *,
                                             IZELString *menuPath) {
  const bool yes = askHook ? askHook(ZEL::String::FromInterface(menuPath), key) : true;
  // S_FALSE passes SUCCEEDED, so a caller must compare with S_OK to notice a refusal.
  return yes ? S_OK : S_FALSE;
}

STDMETHODIMP ShortcutKeyManager::CheckKey(DWORD, DWORD key, DWORD, IZELString *, IZELString *,
                                          IZELString *, IZELString **message) {
  if (message) *message = nullptr;
  if (key == kNoKey) return S_OK;
  const DWORD flags = key & 0xFFFF, code = key >> 16;
  const bool typing =
      (code >= u'0' && code <= u'9') || (code >= u'A' && code <= u'Z') || code == u' ';
  // A packed key with no key code is refused whatever its modifiers. 0x00410000 (a bare A) is
  // refused, while 0x00410008 (with Ctrl) passes.
  if (code == 0 || (typing && !(flags & (kControl | kAlt)))) {
    Give(u"This key is needed for typing; choose a shortcut with Ctrl or Alt.", message);
    return S_FALSE;
  }
  return S_OK;
}

STDMETHODIMP ShortcutKeyManager::GetKey(DWORD, DWORD, IZELString *owner, IZELString *commandPath,
                                        DWORD *key) {
  if (!key) return E_POINTER;
  const Keys keys = Effective();
  auto it = keys.find({Str(owner), PathOf(commandPath)});
  *key = it == keys.end() ? kNoKey : it->second;
  return S_OK;
}

STDMETHODIMP ShortcutKeyManager::FindHolder(DWORD, DWORD key, DWORD, IZELString *owner,
                                            IZELString *commandPath, DWORD,
                                            IZELString **holderOwner, IZELString **holderPath,
                                            IZELString **holderText) {
  if (key == kNoKey) return S_OK;
  const std::pair<std::u16string, std::u16string> me{Str(owner), PathOf(commandPath)};
  for (const auto &[who, held] : Effective()) {
    // The asking command is skipped, so choosing its present key again is no conflict.
    if (held != key || who == me) continue;
    Give(who.first, holderOwner);
    Give(who.second, holderPath);
    Give(who.second, holderText);
    return S_FALSE;  // non-zero: held elsewhere
  }
  return S_OK;
}

STDMETHODIMP ShortcutKeyManager::RegisterKey(DWORD, DWORD key, DWORD, IZELString *owner,
                                             IZELString *commandPath, IZELString *) {
  // Former holders are set to kNoKey instead of being erased: an erased pending entry would let
  // the committed key show through again. The loop walks the copy Effective returns, so writing to
  // the maps inside it is harmless to the iteration.
  const std::pair<std::u16string, std::u16string> me{Str(owner), PathOf(commandPath)};
  // The key leaves any other holder.
  if (key != kNoKey)
    for (const auto &[who, held] : Effective())
      if (held == key && who != me) (m_open ? m_pending : m_keys)[who] = kNoKey;
  (m_open ? m_pending : m_keys)[me] = key;
  return S_OK;
}

STDMETHODIMP ShortcutKeyManager::Begin(DWORD, DWORD) {
  // A second Begin without Commit drops what the first session had registered.
  m_pending.clear();
  m_open = true;
  return S_OK;
}

STDMETHODIMP ShortcutKeyManager::Cancel(DWORD, DWORD) {
  m_pending.clear();
  m_open = false;
  return S_OK;
}

STDMETHODIMP ShortcutKeyManager::Commit(DWORD, DWORD) {
  for (const auto &[who, key] : m_pending) m_keys[who] = key;
  m_pending.clear();
  m_open = false;
  if (!m_settings) return S_OK;
  // Entries are renumbered from 0, so the old ones go first; shrinking from five to three would
  // otherwise leave key_3 and key_4 behind.
  m_settings->Delete(ZEL::String(kHotkeyContext).AsInterface());
  size_t n = 0;
  for (const auto &[who, key] : m_keys) {
    const std::u16string name = std::u16string(kHotkeyContext) + u"key_" + Decimal(DWORD(n++));
    // For 0x004B0008 the entry starts with "4915208#0#", the packed key in decimal.
    const std::u16string entry = Decimal(key) + u"#0#" + who.first + u"#" + who.second + u"#";
    m_settings->SetString(ZEL::String::FromStdWString(name).AsInterface(),
                          ZEL::String::FromStdWString(entry).AsInterface());
  }
  return SUCCEEDED(m_settings->Save()) ? S_OK : E_FAIL;
}
