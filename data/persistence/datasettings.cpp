/*
 * Streams key and value settings through a shared-object table and edits them copy-on-write.
 * SettingsList passes its counted handles to WriteElement and ReadElement, which store an object's
 * body at its first appearance and just its number afterwards, so both sides must meet shared
 * objects in the same order. Read matches the counted full form and ReadSingle the compact one;
 * the caller picks the one that fits the stream. ConvertLegacy splits a one-element list into
 * separate settings with ParseLegacyRootSettings.
 */
#include "data/persistence/datasettings.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <sstream>

#include "utility/text/xmltext.h"
#include "utility/xzel.h"

namespace DataSettings {

STDMETHODIMP SettingsRep::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IRefCountBase>(this, iid, object);
}

STDMETHODIMP_(ULONG) SettingsRep::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) SettingsRep::Release() { return m_refs.Release(this); }

SettingsRep *SettingsRep::Default() {
  // One handle in a list already brings the count to 2, so IsShared holds and SettingsList::Set
  // clones this element instead of changing it for everyone.
  static SettingsRep *const element = new SettingsRep();  // keeps its first count for good
  return element;
}

void WriteElement(ZEL::BinOStream &out, SettingsRep *element) {
  ZEL::SaveHandleMap &map = out.HandleMap();
  IUnknown *identity = static_cast<IRefCountBase *>(element);
  if (const DWORD n = map.Find(identity)) {
    out.PutLong(n);
    return;
  }
  const DWORD n = map.Add(identity);
  out.PutLong(n | 0x80000000u);
  const bool compact = out.Variant() < 0;
  out.PutLong(compact ? 1 : 2);
  // The key is lost in a compact stream and reads back empty.
  if (!compact) out.WriteString(element->key);
  out.WriteString(element->value);
}

void ReadElement(ZEL::BinIStream &in, SettingsHandle &element) {
  ZEL::LoadHandleArray &loaded = in.HandleArray();
  DWORD a = in.GetLong();
  if (!in.Good()) {
    element = SettingsRep::Default();
    return;
  }
  if (in.FormatVersion() != 1) {
    if (a == 0) {
      element = SettingsRep::Default();
      return;
    }
    // Formats other than 1 store numbers one higher, leaving 0 for the default element: a stored
    // 0x80000001 becomes 0x80000000, new object 0, which fits an empty table.
    a -= 1;
  }
  if (a & 0x80000000u) {
    const DWORD version = in.GetLong();
    if (version > 2) throw XZEL(ZEL_E_NEWERVERSION);
    SettingsHandle fresh;
    fresh.Attach(new SettingsRep());
    if (version == 2) in.ReadString(fresh->key);
    in.ReadString(fresh->value);
    if (!in.Good()) {
      element = SettingsRep::Default();
      return;
    }
    // A new object must take the next index, or later back references would resolve to the wrong
    // object.
    if ((a & 0x7FFFFFFFu) != loaded.Count()) throw XZEL(ZEL::kErrMapUnreadable);
    loaded.Add(static_cast<IRefCountBase *>(fresh.p));
    element = fresh;
    return;
  }
  // The table holds every kind of shared object: the one named must be an element.
  auto *earlier = dynamic_cast<SettingsRep *>(loaded.At(a));
  if (!earlier) throw XZEL(ZEL::kErrMapUnreadable);
  element = earlier;
}

namespace {

// The XML reader recurses once per element level: a text that may nest deeper than this is
// not read as a document.
constexpr int kMaxLegacyDepth = 256;

}  // namespace

bool ParseLegacyRootSettings(const ZEL::String &xml,
                             std::vector<std::pair<ZEL::String, ZEL::String>> *settings) {
  namespace pt = boost::property_tree;
  pt::ptree document;
  const std::string utf8 = xml.ToUtf8();
  // Must precede read_xml: running out of stack is not an exception the catch below could turn
  // into false.
  if (ZEL::XmlMayNestDeeperThan(utf8, kMaxLegacyDepth)) return false;
  try {
    std::istringstream text(utf8);
    pt::read_xml(text, document);
  } catch (const std::exception &) {
    return false;
  }
  const pt::ptree *root = nullptr;
  for (const auto &node : document) {
    if (node.first == "<xmlcomment>") continue;
    if (node.first != "Root") return false;
    root = &node.second;
    break;
  }
  if (!root) return false;
  // The result is true from here on, even if no child has text; every false return above leaves
  // settings untouched.
  for (const auto &child : *root) {
    if (child.first == "<xmlattr>" || child.first == "<xmlcomment>") continue;
    const std::string &text = child.second.data();
    if (text.empty()) continue;
    settings->emplace_back(ZEL::String::FromUtf8(child.first), ZEL::String::FromUtf8(text));
  }
  return true;
}

HRESULT SettingsList::Find(const ZEL::String &key, ZEL::String *value) const {
  for (const SettingsHandle &e : m_elements) {
    if (e->key == key) {
      *value = e->value;
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT SettingsList::Set(const ZEL::String &key, const ZEL::String &value) {
  for (SettingsHandle &e : m_elements) {
    if (e->key != key) continue;
    if (e->IsShared()) {
      SettingsHandle copy;
      copy.Attach(e->Clone());
      // Once copy goes out of scope, e holds the only count, so the new value reaches no other
      // holder.
      e = copy;
    }
    e->value = value;
    return S_OK;
  }
  SettingsHandle added;
  added.Attach(SettingsRep::Default()->Clone());
  added->key = key;
  added->value = value;
  m_elements.push_back(added);
  return S_OK;
}

void SettingsList::Write(ZEL::BinOStream &out) const {
  if (out.Variant() < 0) {
    WriteElement(out, m_elements.empty() ? SettingsRep::Default() : m_elements.front().p);
    return;
  }
  out.PutLong(DWORD(m_elements.size()));
  for (const SettingsHandle &e : m_elements) WriteElement(out, e);
}

void SettingsList::Read(ZEL::BinIStream &in) {
  const DWORD n = in.GetLong();
  m_elements.clear();
  for (DWORD i = 0; i < n && in.Good(); ++i) {
    SettingsHandle e;
    ReadElement(in, e);
    // A failed read hands back the default element; stopping here keeps it out of the list.
    if (!in.Good()) break;
    m_elements.push_back(e);
  }
}

void SettingsList::ReadSingle(ZEL::BinIStream &in) {
  m_elements.clear();
  SettingsHandle e;
  ReadElement(in, e);
  // Unlike Read, this also appends the default element of a failed stream, so the list holds one
  // element unless ReadElement throws.
  m_elements.push_back(e);
}

bool SettingsList::ConvertLegacy(SettingsList *out) const {
  if (m_elements.size() != 1) return false;
  SettingsRep *only = m_elements.front();
  out->m_elements.clear();
  std::vector<std::pair<ZEL::String, ZEL::String>> settings;
  if (ParseLegacyRootSettings(only->value, &settings)) {
    for (auto &[key, value] : settings) {
      SettingsHandle e;
      e.Attach(new SettingsRep(key, value));
      out->m_elements.push_back(e);
    }
  } else if (!only->key.IsEmpty()) {
    out->m_elements.emplace_back(only);
  } else {
    SettingsHandle e;
    // The element still belongs to this list, so the key is set on a clone.
    e.Attach(only->Clone());
    e->key = ZEL::String(u"ChannelDataSource");
    out->m_elements.push_back(e);
  }
  return true;
}

}  // namespace DataSettings
