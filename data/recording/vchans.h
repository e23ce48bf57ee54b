// The virtual channels of a recording: an owning array of entries by slot and a map from the
// lower-cased name to the entry. Neither saved nor logged. GUI thread only.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "data/recording/datainterfaces.h"
#include "utility/arrays/arrays.h"
#include "utility/text/zelstring.h"

// An owning array whose copy holds a copy of each element (empty slots stay empty).
template <class T>
class CIArrayWithCopy : public CIArray<T> {
 public:
  using CIArray<T>::CIArray;
  CIArrayWithCopy(const CIArrayWithCopy &other) : CIArray<T>(other.GetCount()) {
    for (ULONG i = 0; i < other.GetCount(); ++i) {
      const T *p = other.GetAt(i);
      this->Add(p ? new T(*p) : nullptr);
    }
  }
  CIArrayWithCopy &operator=(const CIArrayWithCopy &) = delete;
};

namespace ZEL {

// The name lower-cased a code unit at a time in the current locale.
String LowerCased(const String &text);
// ELF hash over the 16-bit code units.
ULONG ElfHash(const String &text);

}  // namespace ZEL

class VChans {
 public:
  struct Mapping {
    ULONGLONG key;
    VChanMapping mapping;
  };
  struct VChan {
    ZEL::String name;
    ZEL::String secondText;
    ULONG slot = 0;
    LONG value = 0;
    SHORT flag = 0;
    SHORT listed = 0;
    ZEL::String title;
    std::vector<Mapping> mappings;
    BYTE busy = 0;
  };

  VChans();
  // Entry by entry; the map is rebuilt.
  VChans(const VChans &other);
  VChans &operator=(const VChans &) = delete;

  void Add(LONG value, bool flag, const ZEL::String &name, ZEL::String *finalName,
           ULONGLONG *channelId);
  HRESULT Remove(const ZEL::String &name);
  HRESULT Find(const ZEL::String &name, ULONGLONG *channelId) const;
  HRESULT GetName(ULONGLONG channelId, ZEL::String *name) const;
  HRESULT AddMapping(ULONGLONG key, const VChanMapping &mapping);
  HRESULT FindMapping(LONG key, LONG n, VChanMapping *mapping, LONG *count) const;
  HRESULT RemoveMapping(ULONGLONG key, const VChanMapping &mapping);
  HRESULT SetListed(const ZEL::String &name, bool listed);
  HRESULT GetListed(const ZEL::String &name, SHORT *listed) const;
  // In slot order; negative filter: listed only.
  std::vector<ZEL::String> Names(LONG filter) const;
  HRESULT SetTitle(const ZEL::String &name, const ZEL::String &title);
  HRESULT GetTitle(const ZEL::String &name, ZEL::String *title) const;

  ULONG SlotCount() const { return m_entries.GetCount(); }
  // Null for an empty slot or one past the end.
  const VChan *At(ULONG slot) const {
    return slot < m_entries.GetCount() ? m_entries.GetAt(slot) : nullptr;
  }

 private:
  struct Hash {
    size_t operator()(const ZEL::String &s) const { return ZEL::ElfHash(s); }
  };
  VChan *Lookup(const ZEL::String &name) const;
  // The entry a mapping names, or the failure: E_INVALIDARG for an identifier naming no
  // slot or an empty one.
  HRESULT EntryOf(const VChanMapping &mapping, VChan **entry) const;

  CIArrayWithCopy<VChan> m_entries;
  std::unordered_map<ZEL::String, VChan *, Hash> m_byName;
};
