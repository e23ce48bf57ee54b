/*
 * Stores typed settings in a tree of FXMLElement objects and serves them through COM methods. A
 * key such as "a\b\c" names the contexts a and b and the value c; an element's "type" attribute
 * says what it holds. Setters turn a value into text for Set, getters read it through Get, and
 * both reach the tree by Find. Save writes the file only while m_changed is set, and the
 * destructor calls it too. The two functions at the end keep flags in the application's user
 * settings through the same interface.
 */
#include "framework/settings/xmlsettings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

#include "framework/classobject.h"
#include "platform/base/utf16.h"
#include "utility/text/zelstring.h"

namespace {

// These words are stored in the file as type attributes, so values already saved under one are no
// longer found if it changes.
constexpr const char16_t *kContext = u"context";
constexpr const char16_t *kString = u"string";
constexpr const char16_t *kInt32 = u"int32";
constexpr const char16_t *kInt64 = u"int64";
constexpr const char16_t *kDouble = u"double";
constexpr const char16_t *kBoolean = u"boolean";
constexpr const char16_t *kRect = u"rect";

std::u16string Widen(const std::string &text) { return std::u16string(text.begin(), text.end()); }

// The ASCII part of a value text; anything else cannot belong to a number.
std::string Narrow(const std::u16string &text) {
  std::string out;
  // The "?" makes a number end there, so digits on either side of a foreign character do not run
  // together.
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::u16string KindOf(const FXMLElement *element) {
  std::u16string kind;
  element->GetAttribute(u"type", &kind);
  return kind;
}

// Name and kind must both match, so a context can hold a string and an int32 of the same name as
// separate elements.
bool Matches(const FXMLElement *element, const std::u16string &name, const char16_t *kind) {
  std::u16string type;
  return element->Name() == name && element->GetAttribute(u"type", &type) && type == kind;
}

std::u16string FormatDouble(double value) {
  std::ostringstream out;
  // The classic locale fixes the decimal point whatever the program's locale is, and ParseDouble
  // reads with the same one. The stream's default precision gives six significant digits:
  // 0.1234567 is stored as 0.123457.
  out.imbue(std::locale::classic());
  out << value;
  return Widen(out.str());
}

double ParseDouble(const std::u16string &text) {
  std::istringstream in(Narrow(text));
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  return value;
}

// strtoll skips leading blanks and cursor is left behind the number, so four calls in a row read
// the sides of "10 20 300 400". With no digits left the answer is 0 and cursor stays put, so
// missing sides become 0.
LONGLONG ParseInteger(const char *&cursor) {
  char *end = nullptr;
  const long long value = std::strtoll(cursor, &end, 10);
  cursor = end;
  return value;
}

// Whether every segment of a key can be written as an element name the reader takes back;
// the empty last segment of a key ending in "\" names the context itself.
bool IsWritableKey(const std::u16string &key) {
  // These rules must match the parser's name tests in xmldocument.cpp: a single name it refuses
  // makes the whole saved file fail to load.
  const auto start = [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' ||
           c == u'{';
  };
  const auto inner = [&](char16_t c) {
    return (start(c) && c != u'{') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' ||
           c == u'}';
  };
  size_t from = 0;
  while (from < key.size()) {
    const size_t slash = std::min(key.find(u'\\', from), key.size());
    // Refuses an empty segment, as in "\a" or between two "\" in a row. For "a\b\" the loop ends
    // after b, and an empty key passes without entering it.
    if (slash == from || !start(key[from])) return false;
    for (size_t i = from + 1; i < slash; ++i)
      if (!inner(key[i])) return false;
    from = slash + 1;
  }
  return true;
}

// Whether a file is there to be read (a missing one is no damage).
bool CanOpen(const std::string &path) { return std::ifstream(path, std::ios::binary).is_open(); }

// The path from the root down to a context, each segment followed by "\".
std::u16string ContextPath(const FXMLElement *element) {
  // The root has no parent and is left out: context b within a gives "a\b\", which Find takes back
  // as a key.
  std::u16string path;
  for (; element && element->Parent(); element = element->Parent())
    path = element->Name() + u"\\" + path;
  return path;
}

// Walks the children of one context with a single cursor shared by all four methods: a child that
// one of them passes over is gone for the others, so reading several kinds takes an enumerator for
// each. The context is borrowed and no reference to the store is held, so both must outlive the
// enumerator.
class ContextEnum final : public qv::HeapObject<IContextEnum> {
 public:
  explicit ContextEnum(const FXMLElement *context) : m_context(context) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IContextEnum>(this, iid, out);
  }
  // Answers sub-contexts too: an empty name marks one, and value is then its key for EnumContext.
  STDMETHODIMP NextString(IZELString **name, IZELString **value) override {
    return Next({kString, kContext}, [&](const std::u16string &n, const std::u16string &v) {
      Give(n, name);
      Give(v, value);
    });
  }
  STDMETHODIMP NextInt32(IZELString **name, LONG *value) override {
    return Next({kInt32}, [&](const std::u16string &n, const std::u16string &v) {
      Give(n, name);
      const std::string text = Narrow(v);
      const char *cursor = text.c_str();
      if (value) *value = static_cast<LONG>(ParseInteger(cursor));
    });
  }
  STDMETHODIMP NextDouble(IZELString **name, double *value) override {
    return Next({kDouble}, [&](const std::u16string &n, const std::u16string &v) {
      Give(n, name);
      if (value) *value = ParseDouble(v);
    });
  }
  STDMETHODIMP NextRect(IZELString **name, RECT *value) override {
    return Next({kRect}, [&](const std::u16string &n, const std::u16string &v) {
      Give(n, name);
      const std::string text = Narrow(v);
      const char *cursor = text.c_str();
      RECT r{};
      r.left = static_cast<LONG>(ParseInteger(cursor));
      r.top = static_cast<LONG>(ParseInteger(cursor));
      r.right = static_cast<LONG>(ParseInteger(cursor));
      r.bottom = static_cast<LONG>(ParseInteger(cursor));
      if (value) *value = r;
    });
  }

 private:
  static void Give(const std::u16string &text, IZELString **out) {
    if (out) ZEL::String::FromStdWString(text).GetInterface(out);
  }

  // Steps over the children until one of the answered kinds; S_FALSE at the end, E_FAIL at
  // a child that cannot be described while more follow.
  template <class Deliver>
  HRESULT Next(std::initializer_list<const char16_t *> answered, Deliver deliver) {
    const auto &children = m_context->Children();
    while (m_cursor < children.size()) {
      const FXMLElement *child = children[m_cursor++];
      const std::u16string kind = KindOf(child);
      const bool usable = kind == kContext || kind == kString || kind == kDouble ||
                          kind == kInt32 || kind == kRect;
      // The cursor has already moved, so the call after E_FAIL goes on with the next child. For
      // children of the kinds int32, boolean and int32, three NextInt32 calls give S_OK, E_FAIL
      // and S_OK.
      if (!usable) return m_cursor >= children.size() ? S_FALSE : E_FAIL;
      for (const char16_t *wanted : answered) {
        if (kind != wanted) continue;
        if (kind == kContext)
          deliver(std::u16string(), ContextPath(child));
        else
          deliver(child->Name(), child->Text());
        return S_OK;
      }
    }
    return S_FALSE;
  }

  const FXMLElement *m_context;
  size_t m_cursor = 0;
};

}  // namespace

// An empty path keeps the settings in memory only. A missing file gives a fresh root; one that
// opens but does not decode or parse goes to KeepDamaged first, before a save can replace it.
XMLSettings::XMLSettings(std::string path) : m_path(std::move(path)) {
  if (!m_path.empty() && CanOpen(m_path)) {
    std::u16string text;
    const bool decoded = FXMLDocument::ReadFile(m_path, &text) == 0;
    if (decoded) m_root.reset(m_document.Load(text));
    if (!m_root) KeepDamaged(decoded);
  }
  if (!m_root) {
    m_root = std::make_unique<FXMLElement>();
    m_root->SetName(u"settings");
    m_root->SetAttribute(u"type", kContext);
    m_changed = true;
  }
}

XMLSettings::~XMLSettings() { Save(); }

// decoded tells which step failed: true means the text did not parse, so the document's error is
// logged; false means ReadFile refused the bytes.
void XMLSettings::KeepDamaged(bool decoded) {
  const std::string kept = m_path + ".damaged";
  std::string why = decoded ? "error " + std::to_string(m_document.ErrorCode()) + " at line " +
                                  std::to_string(m_document.ErrorLine()) + ": " +
                                  qv::Utf16ToUtf8(m_document.ErrorText())
                            : std::string("not UTF-16LE or UTF-8 text");
  if (std::rename(m_path.c_str(), kept.c_str()) == 0)
    VEK::BootLogLine(ZEL::String::FromUtf8("Settings file " + m_path + " could not be read (" +
                                           why + "); kept as " + kept));
  else
    VEK::BootLogLine(ZEL::String::FromUtf8("Settings file " + m_path + " could not be read (" +
                                           why +
                                           ") nor kept aside; it is replaced at the next save"));
}

STDMETHODIMP XMLSettings::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IXMLSettings>(this, iid, out);
}

// Walks down from the root, one segment at a time. "App\Window\Left" with kind int32 is
// lower-cased, then sought as contexts app and window and int32 left. An empty key gives the root
// and one ending in "\" its last context; kind is not consulted for either. With create, missing
// elements are added on the way; without it the tree stays unchanged.
FXMLElement *XMLSettings::Find(IZELString *key, const char16_t *kind, bool create) {
  std::u16string rest = ZEL::String::FromInterface(key).ToStdWString();
  for (char16_t &c : rest)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  FXMLElement *current = m_root.get();
  while (!rest.empty()) {
    const size_t slash = rest.find(u'\\');
    const std::u16string segment = rest.substr(0, slash);
    rest = slash == std::u16string::npos ? std::u16string() : rest.substr(slash + 1);
    const char16_t *sought = slash == std::u16string::npos ? kind : kContext;
    FXMLElement *next = nullptr;
    for (FXMLElement *child : current->Children()) {
      if (Matches(child, segment, sought)) {
        next = child;
        break;
      }
    }
    if (!next) {
      if (!create) return nullptr;
      next = FXMLElement::AddChild(current, segment, std::u16string());
      next->SetAttribute(u"type", sought);
      m_changed = true;
    }
    current = next;
  }
  return current;
}

HRESULT XMLSettings::Set(IZELString *key, const char16_t *kind, const std::u16string &text) {
  // Checked before Find can add anything, so a refused key leaves the tree as it was.
  if (!IsWritableKey(ZEL::String::FromInterface(key).ToStdWString())) return E_INVALIDARG;
  try {
    FXMLElement *element = Find(key, kind, true);
    element->SetText(text);
    m_changed = true;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// The pointer leads into the element, so it holds only until that text is set again or the element
// is removed. Null means there is no such value, as distinct from an empty text.
const std::u16string *XMLSettings::Get(IZELString *key, const char16_t *kind) {
  const FXMLElement *element = Find(key, kind, false);
  return element ? &element->Text() : nullptr;
}

STDMETHODIMP XMLSettings::SetString(IZELString *key, IZELString *value) {
  return Set(key, kString, ZEL::String::FromInterface(value).ToStdWString());
}

STDMETHODIMP XMLSettings::GetString(IZELString *key, IZELString **value) {
  const std::u16string *text = Get(key, kString);
  if (!text) return E_FAIL;
  // A null value asks only whether the key exists, as in the other getters.
  if (value) ZEL::String::FromStdWString(*text).GetInterface(value);
  return S_OK;
}

STDMETHODIMP XMLSettings::SetInt32(IZELString *key, LONG value) {
  return Set(key, kInt32, Widen(std::to_string(value)));
}

STDMETHODIMP XMLSettings::GetInt32(IZELString *key, LONG *value) {
  const std::u16string *text = Get(key, kInt32);
  if (!text) return E_FAIL;
  const std::string digits = Narrow(*text);
  const char *cursor = digits.c_str();
  if (value) *value = static_cast<LONG>(ParseInteger(cursor));
  return S_OK;
}

STDMETHODIMP XMLSettings::SetInt64(IZELString *key, LONGLONG value) {
  return Set(key, kInt64, Widen(std::to_string(value)));
}

STDMETHODIMP XMLSettings::GetInt64(IZELString *key, LONGLONG *value) {
  const std::u16string *text = Get(key, kInt64);
  if (!text) return E_FAIL;
  const std::string digits = Narrow(*text);
  const char *cursor = digits.c_str();
  if (value) *value = ParseInteger(cursor);
  return S_OK;
}

STDMETHODIMP XMLSettings::SetDouble(IZELString *key, double value) {
  return Set(key, kDouble, FormatDouble(value));
}

STDMETHODIMP XMLSettings::GetDouble(IZELString *key, double *value) {
  const std::u16string *text = Get(key, kDouble);
  if (!text) return E_FAIL;
  if (value) *value = ParseDouble(*text);
  return S_OK;
}

STDMETHODIMP XMLSettings::SetRect(IZELString *key, const RECT *value) {
  if (!value) return E_POINTER;
  // GetRect and NextRect rely on this order: left, top, right, bottom.
  return Set(key, kRect,
             Widen(std::to_string(value->left) + " " + std::to_string(value->top) + " " +
                   std::to_string(value->right) + " " + std::to_string(value->bottom)));
}

STDMETHODIMP XMLSettings::GetRect(IZELString *key, RECT *value) {
  const std::u16string *text = Get(key, kRect);
  if (!text) return E_FAIL;
  const std::string digits = Narrow(*text);
  const char *cursor = digits.c_str();
  RECT r{};
  r.left = static_cast<LONG>(ParseInteger(cursor));
  r.top = static_cast<LONG>(ParseInteger(cursor));
  r.right = static_cast<LONG>(ParseInteger(cursor));
  r.bottom = static_cast<LONG>(ParseInteger(cursor));
  if (value) *value = r;
  return S_OK;
}

STDMETHODIMP XMLSettings::SetBoolean(IZELString *key, bool value) {
  return Set(key, kBoolean, value ? u"1" : u"0");
}

STDMETHODIMP XMLSettings::GetBoolean(IZELString *key, bool *value) {
  const std::u16string *text = Get(key, kBoolean);
  if (!text) return E_FAIL;
  // An edited text other than "0" or "1": "true" in any case is true, anything else false.
  std::u16string lower = *text;
  for (char16_t &c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  if (value) *value = lower == u"1" || lower == u"true";
  return S_OK;
}

HRESULT XMLSettings::Remove(FXMLElement *element) {
  // The root is refused because m_root owns it and every lookup starts there. Deleting any other
  // element also takes it out of its parent and destroys what is below it, so a context goes with
  // all its values.
  if (!element || element == m_root.get()) return E_FAIL;
  delete element;
  m_changed = true;
  return S_OK;
}

STDMETHODIMP XMLSettings::RemoveBoolean(IZELString *key) { return Remove(Find(key, kBoolean, false)); }

STDMETHODIMP XMLSettings::Delete(IZELString *key) {
  const std::u16string text = ZEL::String::FromInterface(key).ToStdWString();
  // An empty key finds the root, which Remove refuses. Without a final "\" only the first match in
  // the order below goes: if x exists as string and as int32, one call removes the string and a
  // second the int32.
  if (text.empty() || text.back() == u'\\') return Remove(Find(key, kContext, false));
  for (const char16_t *kind : {kString, kInt32, kInt64, kDouble, kBoolean, kRect})
    if (FXMLElement *element = Find(key, kind, false)) return Remove(element);
  return E_FAIL;
}

STDMETHODIMP XMLSettings::EnumContext(IZELString *key, IContextEnum **items) {
  if (!items) return E_POINTER;
  *items = nullptr;
  const FXMLElement *context = Find(key, kContext, false);
  if (!context) return E_FAIL;
  *items = new ContextEnum(context);
  return S_OK;
}

STDMETHODIMP XMLSettings::Save() {
  if (!m_changed) return S_OK;
  // Without a path there is nothing to write and the save counts as done. After a failure
  // m_changed stays set, so the next Save or the destructor tries again.
  if (m_path.empty() || m_document.Save(m_path, m_root.get())) {
    m_changed = false;
    return S_OK;
  }
  return E_FAIL;
}

namespace VEK {

namespace {

// The reference in the answer is the caller's to release, as both functions below do.
IXMLSettings *UserSettingsStore() {
  IVEKApplication *application = GetApplication();
  IXMLSettings *settings = nullptr;
  if (!application || FAILED(application->GetUserSettings(&settings))) return nullptr;
  return settings;
}

}  // namespace

// A flag is on unless 0 is stored for it: with no store or no such key the answer is true.
bool GetUserBoolSetting(const ZEL::String &key) {
  IXMLSettings *settings = UserSettingsStore();
  if (!settings) return true;
  LONG value = 0;
  const HRESULT hr = settings->GetInt32(key.AsInterface(), &value);
  settings->Release();
  return FAILED(hr) || value != 0;
}

void SetUserBoolSetting(const ZEL::String &key, int flag) {
  if (IXMLSettings *settings = UserSettingsStore()) {
    // Only the low byte is stored: -1 becomes 255, which reads back as true. The kind is int32, so
    // GetBoolean does not find these flags.
    settings->SetInt32(key.AsInterface(), LONG(flag & 0xFF));
    settings->Release();
  }
}

}  // namespace VEK
