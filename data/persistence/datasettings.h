// Data settings: the key and value texts a record or a record channel keeps, as counted
// copy-on-write elements, with their stream forms and the conversion of the legacy form (one
// element holding all settings as an XML text).
//
// Threads: an element is not changed while shared; counts are atomic.
#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "platform/com/atlbase.h"
#include "storage/binstream.h"
#include "storage/blockstream.h"
#include "utility/text/zelstring.h"

namespace DataSettings {

class SettingsRep final : public IRefCountBase {
 public:
  SettingsRep() = default;
  SettingsRep(const ZEL::String &key, const ZEL::String &value) : key(key), value(value) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  bool IsShared() const { return m_refs.Count() > 1; }
  // A new element with count 1 sharing both strings.
  SettingsRep *Clone() const { return new SettingsRep(key, value); }
  // The process-wide element with an empty key and value (not counted).
  static SettingsRep *Default();

  ZEL::String key;
  ZEL::String value;

 private:
  friend struct qv::DeleteAtZero<1>;
  ~SettingsRep() = default;
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_refs;
};

using SettingsHandle = CComPtr<SettingsRep>;

// One element through the stream's shared-object table: its number when written before,
// else the number with bit 31, the version (2, or 1 in compact streams), the key (version 2
// only) and the value.
void WriteElement(ZEL::BinOStream &out, SettingsRep *element);
// Replaces element. Version above 2 throws XZEL 0xA0048205; a number out of sequence, past
// the objects read or naming an object of another kind throws 0xA0048200. A failed stream
// gives the default element.
void ReadElement(ZEL::BinIStream &in, SettingsHandle &element);

// The settings of the legacy form: the children with content of an XML document's "Root"
// element, as (name, text of its first content node); false when the text is no XML
// document, its root element has another name, or it may nest more than 256 levels deep.
bool ParseLegacyRootSettings(const ZEL::String &xml,
                             std::vector<std::pair<ZEL::String, ZEL::String>> *settings);

class SettingsList {
 public:
  // The value of the first element with key; E_FAIL (value untouched) when none has it.
  HRESULT Find(const ZEL::String &key, ZEL::String *value) const;
  // Replaces the value of the first element with key (cloned first when shared), or
  // appends a new element.
  HRESULT Set(const ZEL::String &key, const ZEL::String &value);

  // Full streams: uint32 count and the elements; compact streams: the first element alone
  // (the default element for an empty list).
  void Write(ZEL::BinOStream &out) const;
  // uint32 count and that many elements; the list grows as elements arrive and stops at a
  // failed stream.
  void Read(ZEL::BinIStream &in);
  // One element (the compact form and legacy records).
  void ReadSingle(ZEL::BinIStream &in);

  // False unless this list holds exactly one element E. Otherwise out becomes the settings
  // of E's value read as a "Root" XML document; else E when its key is not empty; else E
  // (made unique) under the key "ChannelDataSource".
  bool ConvertLegacy(SettingsList *out) const;

  size_t Count() const { return m_elements.size(); }
  SettingsRep *At(size_t i) const { return m_elements[i]; }
  void RemoveAll() { m_elements.clear(); }
  void Append(SettingsRep *element) { m_elements.emplace_back(element); }

 private:
  std::vector<SettingsHandle> m_elements;
};

}  // namespace DataSettings
