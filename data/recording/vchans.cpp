/*
 * Keeps named channels in numbered slots and, for each, a list of mappings sorted by key. Add
 * takes the lowest free slot and a name not yet in use, then enters the channel in both the slot
 * array and the name map; Remove takes it out of both, so the two must change together. Calls by
 * name go through the lower-cased map, while calls by identifier or mapping take the slot from the
 * low 32 bits. Unknown names and identifiers are answered with an HRESULT.
 */
#include "data/recording/vchans.h"

#include <algorithm>
#include <string>

#include "platform/base/wcrt.h"

namespace ZEL {

// Makes the key of the name map. Storing and looking up must both use it, or names that differ
// only in case would count as different.
String LowerCased(const String &text) {
  std::u16string units = text.ToStdWString();
  for (char16_t &c : units) c = towlower(c);
  return String::FromStdWString(units);
}

ULONG ElfHash(const String &text) {
  ULONG h = 0;
  for (ULONG i = 0; i < text.length(); ++i) {
    h = (h << 4) + ULONG(text.c_str()[i]);
    const ULONG g = h & 0xF0000000u;
    if (g) h ^= g >> 24;
    // With the top four bits folded back and cleared, h stays below 2^28 and the next shift by 4
    // loses nothing. For "ab", h goes from 0x61 to 0x610 + 0x62 = 0x672.
    h &= ~g;
  }
  return h;
}

}  // namespace ZEL

namespace {

constexpr ULONGLONG kVirtualKind = 4;

// Slot 2 gives 0x0000000400000002.
ULONGLONG VirtualId(ULONG slot) { return (kVirtualKind << 32) | slot; }
// Tests only the low byte of the upper word; bits above that byte do not matter.
bool IsVirtual(ULONGLONG id) { return ((id >> 32) & 0xFF) == kVirtualKind; }

}  // namespace

VChans::VChans() {
  m_byName.max_load_factor(1.0f);
  m_byName.rehash(8);
}

VChans::VChans(const VChans &other) : VChans() {
  // The array's copy is not used: the map must point at this object's entries.
  for (ULONG i = 0; i < other.m_entries.GetCount(); ++i) {
    const VChan *p = other.m_entries.GetAt(i);
    VChan *copy = p ? new VChan(*p) : nullptr;
    // Empty slots are copied as null, so each channel keeps its slot and its identifier in the
    // copy.
    m_entries.Add(copy);
    if (copy) m_byName.emplace(ZEL::LowerCased(copy->name), copy);
  }
}

VChans::VChan *VChans::Lookup(const ZEL::String &name) const {
  auto it = m_byName.find(ZEL::LowerCased(name));
  return it == m_byName.end() ? nullptr : it->second;
}

void VChans::Add(LONG value, bool flag, const ZEL::String &name, ZEL::String *finalName,
                 ULONGLONG *channelId) {
  // With slots 0 and 2 in use the new channel gets slot 1. A slot is used again after Remove, so
  // an identifier stands for its channel only until that channel is removed.
  ULONG slot = 0;
  while (slot < m_entries.GetCount() && m_entries.GetAt(slot)) ++slot;
  ZEL::String candidate = name;
  if (candidate.IsEmpty()) candidate = ZEL::String::FromUtf8("vch" + std::to_string(slot + 1));
  for (ULONG counter = 1; m_byName.count(ZEL::LowerCased(candidate)); ++counter) {
    // The number is put after the name asked for, not after the last try: with "ECG" and "ecg1" in
    // use the result is "ECG2".
    candidate = name;
    candidate += ZEL::String::FromUtf8(std::to_string(counter));
  }
  auto *entry = new VChan;
  entry->name = candidate;
  entry->slot = slot;
  entry->value = value;
  entry->flag = flag ? -1 : 0;
  m_entries.ElementAt(slot) = entry;
  m_byName.emplace(ZEL::LowerCased(candidate), entry);
  if (finalName) *finalName = candidate;
  if (channelId) *channelId = VirtualId(slot);
}

HRESULT VChans::Remove(const ZEL::String &name) {
  auto it = m_byName.find(ZEL::LowerCased(name));
  if (it == m_byName.end()) return E_INVALIDARG;
  // Read before the erase, which ends the iterator. The map entry goes before the channel is
  // deleted, so the map does not point at freed memory.
  const ULONG slot = it->second->slot;
  m_byName.erase(it);
  delete m_entries.GetAt(slot);
  // The slot is emptied, not closed up, since closing it would change the identifiers of the
  // channels behind it.
  m_entries.ElementAt(slot) = nullptr;
  return S_OK;
}

HRESULT VChans::Find(const ZEL::String &name, ULONGLONG *channelId) const {
  const VChan *entry = Lookup(name);
  if (channelId) *channelId = entry ? VirtualId(entry->slot) : kNoChannelId;
  return entry ? S_OK : E_INVALIDARG;
}

HRESULT VChans::GetName(ULONGLONG channelId, ZEL::String *name) const {
  const ULONG slot = ULONG(channelId);
  // Only the range is refused here; an empty slot within it gives S_OK and an empty name, unlike
  // EntryOf.
  if (!IsVirtual(channelId) || slot >= m_entries.GetCount()) return E_INVALIDARG;
  const VChan *entry = m_entries.GetAt(slot);
  *name = entry ? entry->name : ZEL::String();
  return S_OK;
}

HRESULT VChans::EntryOf(const VChanMapping &mapping, VChan **entry) const {
  const ULONG slot = ULONG(mapping.channel);
  if (!IsVirtual(mapping.channel) || slot >= m_entries.GetCount() || !m_entries.GetAt(slot))
    return E_INVALIDARG;
  *entry = m_entries.GetAt(slot);
  return S_OK;
}

HRESULT VChans::AddMapping(ULONGLONG key, const VChanMapping &mapping) {
  VChan *entry = nullptr;
  if (HRESULT hr = EntryOf(mapping, &entry); FAILED(hr)) return hr;
  if (IsVirtual(key)) return E_FAIL;
  // Only the low 32 bits count, read as signed: keys 0x100000005 and 5 are the same index. One
  // index may appear once for each mapping type.
  const LONG index = LONG(ULONG(key));
  for (const Mapping &m : entry->mappings)
    if (LONG(ULONG(m.key)) == index && m.mapping.type == mapping.type) return E_FAIL;
  entry->mappings.push_back({key, mapping});
  entry->busy = 1;
  // FindMapping's order rests on this sort. Being stable, it leaves mappings of equal index in the
  // order they were added.
  std::stable_sort(
      entry->mappings.begin(), entry->mappings.end(),
      [](const Mapping &a, const Mapping &b) { return LONG(ULONG(a.key)) < LONG(ULONG(b.key)); });
  entry->busy = 0;
  return S_OK;
}

HRESULT VChans::FindMapping(LONG key, LONG n, VChanMapping *mapping, LONG *count) const {
  LONG found = 0;
  HRESULT hr = S_FALSE;
  for (ULONG i = 0; i < m_entries.GetCount(); ++i) {
    const VChan *entry = m_entries.GetAt(i);
    if (!entry) continue;
    for (const Mapping &m : entry->mappings) {
      if (LONG(ULONG(m.key)) != key) continue;
      // Counting goes on after the match, so count is the total over all channels. With two
      // matches in slot 0 and one in slot 3, n = 2 gives the one in slot 3, and n = 3 gives
      // S_FALSE with mapping untouched.
      if (found == n) {
        *mapping = m.mapping;
        hr = S_OK;
      }
      ++found;
    }
  }
  *count = found;
  return hr;
}

HRESULT VChans::RemoveMapping(ULONGLONG key, const VChanMapping &mapping) {
  VChan *entry = nullptr;
  // Must come before EntryOf, which would answer E_INVALIDARG for the empty slot.
  if (ULONG(mapping.channel) < m_entries.GetCount() && IsVirtual(mapping.channel) &&
      !m_entries.GetAt(ULONG(mapping.channel)))
    return S_FALSE;  // a removed channel holds no mappings
  if (HRESULT hr = EntryOf(mapping, &entry); FAILED(hr)) return hr;
  if (IsVirtual(key)) return S_FALSE;
  const LONG index = LONG(ULONG(key));
  auto &list = entry->mappings;
  // The same test as in AddMapping, so at most one mapping fits, and erasing it leaves the rest
  // sorted.
  auto it = std::find_if(list.begin(), list.end(), [&](const Mapping &m) {
    return LONG(ULONG(m.key)) == index && m.mapping.type == mapping.type;
  });
  if (it == list.end()) return S_FALSE;
  list.erase(it);
  return S_OK;
}

HRESULT VChans::SetListed(const ZEL::String &name, bool listed) {
  VChan *entry = Lookup(name);
  if (!entry) return E_INVALIDARG;
  entry->listed = listed ? -1 : 0;
  return S_OK;
}

HRESULT VChans::GetListed(const ZEL::String &name, SHORT *listed) const {
  const VChan *entry = Lookup(name);
  if (!entry) return E_INVALIDARG;
  *listed = entry->listed ? -1 : 0;
  return S_OK;
}

std::vector<ZEL::String> VChans::Names(LONG filter) const {
  std::vector<ZEL::String> names;
  for (ULONG i = 0; i < m_entries.GetCount(); ++i) {
    const VChan *entry = m_entries.GetAt(i);
    // A new channel starts with listed 0, so a negative filter leaves it out until SetListed is
    // called.
    if (entry && (filter >= 0 || entry->listed)) names.push_back(entry->name);
  }
  return names;
}

HRESULT VChans::SetTitle(const ZEL::String &name, const ZEL::String &title) {
  VChan *entry = Lookup(name);
  if (!entry) return E_INVALIDARG;
  entry->title = title;
  return S_OK;
}

// A title that is empty or was never set is answered with the name, in the case it was stored in.
HRESULT VChans::GetTitle(const ZEL::String &name, ZEL::String *title) const {
  const VChan *entry = Lookup(name);
  if (!entry) return E_INVALIDARG;
  *title = entry->title.IsEmpty() ? entry->name : entry->title;
  return S_OK;
}
