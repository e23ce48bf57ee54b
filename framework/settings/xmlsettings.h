// The settings store over an XML tree (IXMLSettings) and the enumerator of one context.
//
// Keys are backslash-separated paths, lower-cased (A to Z only) before use. Every segment but
// the last names an element of type "context"; the last names a value element whose "type"
// attribute is its kind, so values of different kinds under one key are separate siblings.
// A key ending in "\" names the context itself; the empty key names the root. Elements
// without a "type" attribute are never matched and stay in the tree and the file untouched.
//
// The file is read at construction (a missing, unreadable or malformed file gives an empty
// "settings" root) and written only by Save and by the destructor, atomically, so a failed
// write keeps the old file and the changed mark. A file that is there but cannot be decoded
// or parsed is first renamed to "<path>.damaged" (replacing an older one) and named in the
// start-up log. A store with an empty path never writes. Setters refuse, with E_INVALIDARG,
// a key whose segments are not element names as the reader takes them (ASCII letters,
// digits, "_", ":", "-", ".", braces of an id): written, it would make the file unreadable.
// Threads: GUI thread; no lock; the count is atomic. A context enumerator refers into the
// store's tree and must not outlive the store or the context it walks.
#pragma once

#include <memory>
#include <string>

#include "framework/application.h"
#include "framework/settings/xmldocument.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

class XMLSettings final : public qv::HeapObject<IXMLSettings> {
 public:
  // path: the settings file in UTF-8; empty for a store kept in memory only.
  explicit XMLSettings(std::string path);
  ~XMLSettings() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP SetString(IZELString *key, IZELString *value) override;
  STDMETHODIMP GetString(IZELString *key, IZELString **value) override;
  STDMETHODIMP SetInt32(IZELString *key, LONG value) override;
  STDMETHODIMP GetInt32(IZELString *key, LONG *value) override;
  STDMETHODIMP SetDouble(IZELString *key, double value) override;
  STDMETHODIMP GetDouble(IZELString *key, double *value) override;
  STDMETHODIMP SetRect(IZELString *key, const RECT *value) override;
  STDMETHODIMP GetRect(IZELString *key, RECT *value) override;
  STDMETHODIMP EnumContext(IZELString *key, IContextEnum **items) override;
  STDMETHODIMP Save() override;
  STDMETHODIMP SetInt64(IZELString *key, LONGLONG value) override;
  STDMETHODIMP GetInt64(IZELString *key, LONGLONG *value) override;
  STDMETHODIMP SetBoolean(IZELString *key, bool value) override;
  STDMETHODIMP GetBoolean(IZELString *key, bool *value) override;
  STDMETHODIMP RemoveBoolean(IZELString *key) override;
  STDMETHODIMP Delete(IZELString *key) override;

  bool Changed() const { return m_changed; }
  const FXMLElement *Root() const { return m_root.get(); }

 private:
  // The element of the key for that kind; created with create.
  FXMLElement *Find(IZELString *key, const char16_t *kind, bool create);
  HRESULT Set(IZELString *key, const char16_t *kind, const std::u16string &text);
  // The text of the value, or null when missing.
  const std::u16string *Get(IZELString *key, const char16_t *kind);
  HRESULT Remove(FXMLElement *element);
  // Renames the unreadable file aside and logs it; decoded: its text was read.
  void KeepDamaged(bool decoded);

  FXMLDocument m_document;
  std::unique_ptr<FXMLElement> m_root;
  std::string m_path;
  bool m_changed = false;
};

namespace VEK {

// A truth value of the application's user settings, stored as int32 1 or 0. It reads as
// true without a store and when the value is missing or unreadable.
bool GetUserBoolSetting(const ZEL::String &key);
// Stores the flag's low byte as int32; nothing without a store.
void SetUserBoolSetting(const ZEL::String &key, int flag);

}  // namespace VEK
