/*
 * Keeps a document's per-command menu settings, loads and saves them as a binary stream, and swaps
 * real commands for objects that show those settings. The setters copy an entry or the defaults,
 * change the copy and pass it to Store, which drops entries equal to the defaults. Apply looks up
 * a command's id and hands out a CommandOverride, which takes flags and shortcut from the entry
 * and forwards most other calls to the real command. Overrides are shared between maps through one
 * process-wide cache of plain pointers, so an override adds and removes itself.
 */
#include "framework/commands/commandoverride.h"

#include <cwctype>

#include "framework/refcount.h"
#include "platform/com/atlbase.h"
#include "platform/resources/resources.h"
#include "utility/xzel.h"

namespace {

constexpr size_t kBuckets = 8;
constexpr DWORD kUserBits =
    VEKCommandFlags::Locked | VEKCommandFlags::InMenus | VEKCommandFlags::OnToolbar;

class CommandOverride;

struct OverrideKey {
  IVEKCommand *command;
  DWORD flags, key, modifiers;
  bool operator==(const OverrideKey &) const = default;
};
// Hashes the command pointer alone, so overrides of one command with different settings share a
// hash value and are told apart by operator==. Equal keys still hash equally, as the map requires.
struct OverrideKeyHash {
  size_t operator()(const OverrideKey &k) const { return std::hash<const void *>()(k.command); }
};

// The pointers hold no reference: a cached override lives as long as its users hold it, and its
// destructor takes it out of the map.
std::unordered_map<OverrideKey, CommandOverride *, OverrideKeyHash> &Cache() {
  static std::unordered_map<OverrideKey, CommandOverride *, OverrideKeyHash> cache;
  return cache;
}

ZEL::String StringOf(IZELString *text) {
  return text ? ZEL::String::FromInterface(text) : ZEL::String();
}

// A command as a document's menu settings present it: the entry's flags and shortcut, the
// rest from the real command.
class CommandOverride final : public ZELCmd::FixedTextsCommand,
                              public IVEKCommandEx,
                              public ToolbarSvgImageProvider {
 public:
  CommandOverride(IVEKCommand *command, const MenuSettingsEntry &entry)
      : m_entry(entry), m_command(command) {
    // Create an override only after a lookup of its key has failed, as Apply does. A second one
    // with the same key would take over this slot, and whichever died first would remove it for
    // both.
    Cache()[KeyOf()] = this;
  }
  // The members are still alive in the destructor body, so KeyOf gives the same key as at
  // construction. That holds because nothing changes m_entry or m_command in between.
  ~CommandOverride() override { Cache().erase(KeyOf()); }

  OverrideKey KeyOf() const { return {m_command.p, m_entry.flags, m_entry.key, m_entry.modifiers}; }
  bool HasShortcut() const { return m_entry.key || m_entry.modifiers; }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommand, IVEKCommandEx>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  // The key goes in the high word and the modifiers in the low word: key 0x53 with modifiers 9
  // gives 0x00530009.
  STDMETHODIMP GetShortcut(DWORD *shortcut) override {
    if (!HasShortcut()) return m_command->GetShortcut(shortcut);
    if (!shortcut) return E_POINTER;
    *shortcut = (m_entry.key << 16) | (m_entry.modifiers & 0xFFFF);
    return S_OK;
  }
  STDMETHODIMP GetId(DWORD *id) override { return m_command->GetId(id); }
  STDMETHODIMP GetPath(IZELString **path) override { return m_command->GetPath(path); }
  STDMETHODIMP GetMenuText(IZELString **text) override { return m_command->GetMenuText(text); }
  // InMenus and OnToolbar come from the entry alone, while Locked is set if either side has it.
  // With own flags 0x4A and entry flags 0x03, 0x4A loses 0x0A to become 0x40, then gains 0x02 and
  // 0x01, giving 0x43. The flags are written even when the real command's call fails, and that
  // failure is returned.
  STDMETHODIMP GetFlags(DWORD *flags) override {
    if (!flags) return E_POINTER;
    DWORD own = 0;
    HRESULT hr = m_command->GetFlags(&own);
    const DWORD shown = VEKCommandFlags::InMenus | VEKCommandFlags::OnToolbar;
    *flags = (own & ~shown) | (m_entry.flags & shown) | (m_entry.flags & VEKCommandFlags::Locked);
    return hr;
  }
  STDMETHODIMP GetInfo(DWORD *flags, IZELString **secondText, IZELString **placement,
                       VARIANT_BOOL *hasImage) override {
    return m_command->GetInfo(flags, secondText, placement, hasImage);
  }
  STDMETHODIMP GetHandle(DWORD *handle) override { return m_command->GetHandle(handle); }
  STDMETHODIMP Unregister() override { return m_command->Unregister(); }
  // Any of the three pointers may be null when the entry has a shortcut. The handle is still the
  // real command's, so menu items and buttons keep their Windows id.
  STDMETHODIMP GetShortcutAndHandle(BYTE *modifiers, WORD *key, WORD *handle) override {
    if (!HasShortcut()) return m_command->GetShortcutAndHandle(modifiers, key, handle);
    if (modifiers) *modifiers = BYTE(m_entry.modifiers);
    if (key) *key = WORD(m_entry.key);
    DWORD h = 0;
    HRESULT hr = m_command->GetHandle(&h);
    if (handle) *handle = WORD(h);
    return hr;
  }
  STDMETHODIMP GetOwner(DWORD reserved, IUnknown **owner) override {
    return m_command->GetOwner(reserved, owner);
  }
  // Acts on the real command, which other documents share. InMenus and OnToolbar changed this way
  // do not show through GetFlags, which reads them from the entry.
  STDMETHODIMP ModifyFlags(DWORD set, DWORD clear) override {
    return m_command->ModifyFlags(set, clear);
  }
  STDMETHODIMP DispatchCommand(DWORD kind, void *object, DWORD value) override {
    return m_command->DispatchCommand(kind, object, value);
  }
  STDMETHODIMP_(Gdiplus::Image *) CloneImage(DWORD kind) override {
    return m_command->CloneImage(kind);
  }
  STDMETHODIMP SetImage(DWORD kind, Gdiplus::Bitmap *bitmap) override {
    return m_command->SetImage(kind, bitmap);
  }
  STDMETHODIMP GetMenuTextEx(DWORD *mark, IZELString **text) override {
    return m_command->GetMenuTextEx(mark, text);
  }

  // IVEKCommandEx is optional for the real command, so it is asked for on every call, and a
  // command without it answers E_NOTIMPL.
  STDMETHODIMP GetDefaultShortcut(DWORD reserved, DWORD *shortcut) override {
    CComPtr<IVEKCommandEx> ex;
    if (FAILED(m_command->QueryInterface(IID_IVEKCommandEx, reinterpret_cast<void **>(&ex.p))))
      return E_NOTIMPL;
    return ex->GetDefaultShortcut(reserved, shortcut);
  }
  STDMETHODIMP SetDefaultShortcut(DWORD reserved, DWORD shortcut) override {
    CComPtr<IVEKCommandEx> ex;
    if (FAILED(m_command->QueryInterface(IID_IVEKCommandEx, reinterpret_cast<void **>(&ex.p))))
      return E_NOTIMPL;
    return ex->SetDefaultShortcut(reserved, shortcut);
  }
  STDMETHODIMP QueryState(IVEKCommandEnabler *) override { return E_NOTIMPL; }
  STDMETHODIMP Execute() override { return E_NOTIMPL; }

  Gdiplus::Bitmap *GetToolbarImage(DWORD kind, int width, int height) override {
    return VEK::GetCommandToolbarImage(m_command, kind, width, height);
  }

 private:
  VEKObjectCount m_refs;
  MenuSettingsEntry m_entry;
  // This reference keeps the command alive, so its address, which is part of the cache key, cannot
  // be reused by another command while the override exists.
  CComPtr<IVEKCommand> m_command;
};

bool Good(IBinInStream *in) { return in->GetStatus() == S_OK; }

// A value of the stream; false at the first stream error.
bool GetLong(IBinInStream *in, DWORD &value) {
  value = 0;
  return SUCCEEDED(in->ReadLong(&value)) && Good(in);
}
bool GetShort(IBinInStream *in, WORD &value) {
  value = 0;
  return SUCCEEDED(in->ReadShort(&value)) && Good(in);
}
// E_FAIL is taken as the end of the stream and gives false; other failures throw. The string is
// attached before that check, so text already owns it if the throw happens.
bool GetString(IBinInStream *in, ZEL::String &text) {
  IZELString *read = nullptr;
  HRESULT hr = in->ReadString(&read);
  text.Attach(read);
  if (FAILED(hr) && hr != E_FAIL) throw XZEL(hr);
  return SUCCEEDED(hr) && Good(in);
}

}  // namespace

// Results are virtual-key accelerators, hence the initial FVIRTKEY. Function key 5 becomes 5 + 111
// = 116, which is VK_F5; the character 's' becomes 'S' (0x53), also its virtual-key code. Bit 0x08
// wins over 0x10 when both are set.
VEK::Accelerator ConvertOldShortcut(DWORD modifiers, DWORD key) {
  VEK::Accelerator out{FVIRTKEY, 0};
  if (modifiers & 0x01) out.modifiers |= FCONTROL;
  if (modifiers & 0x02) out.modifiers |= FSHIFT;
  if (modifiers & 0x04) out.modifiers |= FALT;
  if (modifiers & 0x08)
    out.key = key + 111;
  else if (modifiers & 0x10)
    out.key = key;
  else
    out.key = key <= 0xFFFF ? DWORD(towupper(wint_t(key))) : key;
  return out;
}

size_t CommandOverrideCount() { return Cache().size(); }

CommandOverrideMap::CommandOverrideMap() { m_entries.rehash(kBuckets); }

CommandOverrideMap::CommandOverrideMap(const CommandOverrideMap &other)
    : m_default(other.m_default), m_trailingText(other.m_trailingText) {
  // Taking the source's bucket count up front spares rehashing during the inserts.
  m_entries.rehash(other.m_entries.bucket_count());
  for (const auto &e : other.m_entries) m_entries.emplace(e.first, e.second);
}

CommandOverrideMap &CommandOverrideMap::operator=(const CommandOverrideMap &other) {
  if (this != &other) {
    // The entries are copied in full before this map is touched, so running out of memory there
    // leaves it unchanged.
    CommandOverrideMap copy(other);
    m_entries.swap(copy.m_entries);
    m_default = copy.m_default;
    m_trailingText = copy.m_trailingText;
  }
  return *this;
}

// Removes the entries but leaves m_default and m_trailingText as they are. Pointers obtained from
// Find are invalid afterwards.
void CommandOverrideMap::Clear() {
  m_entries.clear();
  m_entries.rehash(kBuckets);
}

// The pointer refers into the map: it survives the insertion of other ids but not the removal of
// its own entry.
const MenuSettingsEntry *CommandOverrideMap::Find(DWORD id) const {
  auto found = m_entries.find(id);
  return found == m_entries.end() ? nullptr : &found->second;
}

void CommandOverrideMap::Read(IBinInStream *in) {
  Clear();
  if (!in) return;
  DWORD formatVersion = 0;
  in->GetFormatVersion(&formatVersion);
  DWORD version = 0, count = 0;
  if (!GetLong(in, version)) return;
  // The comparison is signed here and for the entry version below.
  if (LONG(version) > 2) throw XZEL(kErrNewerVersion);
  if (!GetLong(in, count)) return;
  if (LONG(count) < 0) throw XZEL(kErrBadCount);
  for (DWORD i = 0; i < count; ++i) {
    DWORD id = 0;
    // A class id the stream cannot place answers its own code (the stream has failed too);
    // a stream that ran out answers E_FAIL and ends the list.
    HRESULT hr = in->ReadClassId(&id);
    if (FAILED(hr) && hr != E_FAIL) throw XZEL(hr);
    if (FAILED(hr) || !Good(in)) return;
    DWORD entryVersion = 0, flags = 0, modifiers = 0, key = 0;
    if (!GetLong(in, entryVersion)) return;
    if (LONG(entryVersion) > 2) throw XZEL(kErrNewerVersion);
    if (!GetLong(in, flags)) return;
    WORD marker = 0;
    // Streams up to format version 8 have no marker; it then stays 0, which selects the old
    // shortcut form below.
    if (formatVersion > 8 && !GetShort(in, marker)) return;
    if (!GetLong(in, modifiers) || !GetLong(in, key)) return;
    MenuSettingsEntry entry;
    entry.flags = flags;
    if (marker == 0) {
      VEK::Accelerator converted = ConvertOldShortcut(modifiers, key);
      entry.modifiers = converted.modifiers;
      entry.key = converted.key;
    } else {
      entry.modifiers = modifiers;
      entry.key = key;
    }
    if (LONG(entryVersion) > 1) {
      if (!GetString(in, entry.fullPath) || !GetString(in, entry.itemText)) return;
    }
    // Entries with id 0 are read to the end to keep the stream position right, then dropped. For a
    // repeated id the first entry stays, because emplace does not overwrite.
    if (id != 0) m_entries.emplace(id, std::move(entry));
  }
  // The result is not needed here, since ReadStream checks the stream status after Read returns.
  if (LONG(version) > 1) GetString(in, m_trailingText);
}

bool CommandOverrideMap::ReadStream(IBinInStream *in) {
  Clear();
  if (!in) return false;
  WORD tag = 0;
  if (!GetShort(in, tag)) return false;
  if (tag == 1) return true;
  if (tag != 2) throw XZEL(kErrUnknownTag);
  Read(in);
  return Good(in);
}

// The order and widths must match ReadStream and Read. The marker 1 tells Read to take the
// shortcut unconverted. Results of single writes are ignored in favour of the final stream status.
bool CommandOverrideMap::Write(IBinOutStream *out) const {
  if (!out) return false;
  out->WriteShort(2);
  out->WriteLong(2);
  out->WriteLong(DWORD(m_entries.size()));
  for (const auto &[id, entry] : m_entries) {
    out->WriteClassId(id);
    out->WriteLong(2);
    out->WriteLong(entry.flags);
    out->WriteShort(1);
    out->WriteLong(entry.modifiers);
    out->WriteLong(entry.key);
    out->WriteString(entry.fullPath.AsInterface());
    out->WriteString(entry.itemText.AsInterface());
  }
  out->WriteString(m_trailingText.AsInterface());
  return out->GetStatus() == S_OK;
}

// The texts are not compared, so an entry differing from the defaults in them alone is removed.
// Without an entry, Apply leaves the command as it is.
void CommandOverrideMap::Store(DWORD id, const MenuSettingsEntry &entry) {
  if (entry.flags == m_default.flags && entry.modifiers == m_default.modifiers &&
      entry.key == m_default.key) {
    m_entries.erase(id);
    return;
  }
  m_entries[id] = entry;
}

void CommandOverrideMap::SetBit(DWORD id, DWORD bit, bool on, const ZEL::String &fullPath,
                                const ZEL::String &itemText) {
  const MenuSettingsEntry *found = Find(id);
  // Works on a copy because Store may erase the entry that found points to. Locking a command
  // without an entry turns 0x0A into 0x0B and stores it; unlocking gives 0x0A again, and Store
  // removes the entry.
  MenuSettingsEntry copy = found ? *found : m_default;
  copy.fullPath = fullPath;
  copy.itemText = itemText;
  copy.flags = on ? (copy.flags | bit) : (copy.flags & ~bit);
  Store(id, copy);
}

void CommandOverrideMap::SetLocked(DWORD id, bool on, const ZEL::String &fullPath,
                                   const ZEL::String &itemText) {
  SetBit(id, VEKCommandFlags::Locked, on, fullPath, itemText);
}

void CommandOverrideMap::SetShownInMenus(DWORD id, bool on, const ZEL::String &fullPath,
                                         const ZEL::String &itemText) {
  SetBit(id, VEKCommandFlags::InMenus, on, fullPath, itemText);
}

void CommandOverrideMap::SetShownOnToolbar(DWORD id, bool on, const ZEL::String &fullPath,
                                           const ZEL::String &itemText) {
  SetBit(id, VEKCommandFlags::OnToolbar, on, fullPath, itemText);
}

// Takes the new accelerator form without conversion: 0x0000005300000009 gives modifiers 9 and key
// 0x53. The value 0 returns to the command's own shortcut.
void CommandOverrideMap::SetShortcut(DWORD id, ULONGLONG value, const ZEL::String &fullPath,
                                     const ZEL::String &itemText) {
  const MenuSettingsEntry *found = Find(id);
  MenuSettingsEntry copy = found ? *found : m_default;
  copy.fullPath = fullPath;
  copy.itemText = itemText;
  copy.modifiers = DWORD(value);
  copy.key = DWORD(value >> 32);
  Store(id, copy);
}

void CommandOverrideMap::Apply(IVEKCommand **command) const {
  if (!command || !*command) return;
  DWORD id = 0;
  // Id 0 means no settings can apply, matching Read, which never stores it.
  if (FAILED((*command)->GetId(&id)) || id == 0) return;
  const MenuSettingsEntry *entry = Find(id);
  if (!entry) return;
  OverrideKey key{*command, entry->flags, entry->key, entry->modifiers};
  IVEKCommand *replacement = nullptr;
  auto found = Cache().find(key);
  if (found != Cache().end()) {
    // The cached override may come from another map whose entry has different texts; that does not
    // matter, as no override method answers from them.
    replacement = static_cast<IVEKCommand *>(found->second);
    replacement->AddRef();
  } else {
    auto *made = new CommandOverride(*command, *entry);
    replacement = static_cast<IVEKCommand *>(made);
    // The caller receives this reference in place of its own. The old one is released only
    // afterwards, when the override already holds the command, so the command cannot be destroyed
    // in between.
    replacement->AddRef();
  }
  (*command)->Release();
  *command = replacement;
}
