// Keys, the key factory, settings registrars and their class.
#include <algorithm>
#include <string>
#include <variant>

#include "platform/vek/binstreams.h"
#include "platform/vek/src/services_internal.h"

namespace vek {
namespace {

// Writes a magnitude with an optional minus sign, so signed callers pass the absolute value: 5
// with negative set gives "-5". The digits are ASCII, so widening each char is enough.
std::u16string Decimal(ULONGLONG v, bool negative = false) {
  std::string s = std::to_string(v);
  std::u16string out = negative ? u"-" : u"";
  for (char c : s) out += char16_t(c);
  return out;
}

// A key is its text: equality and a registrar's filing use nothing else, while the id and GUID are
// only reported back. No member changes after construction, so no lock is needed.
class Key final : public qv::HeapObject<ISettingsRegistrarKey> {
 public:
  Key(DWORD id, std::u16string text, const GUID *guid)
      : id_(id),
        text_(std::move(text)),
        guid_(guid ? *guid : GUID_NULL),
        hasGuid_(guid != nullptr) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISettingsRegistrarKey>(this, iid, out);
  }
  STDMETHODIMP IsEqualKey(ISettingsRegistrarKey *other) override {
    if (!other) return S_FALSE;
    if (other == this) return S_OK;
    return qv::ComBoundary([&]() -> HRESULT {
      CComPtr<IZELString> text;
      if (FAILED(other->GetKeyText(&text)) || !text) return S_FALSE;
      // The comparison goes through the interface, so a key of another implementation can be equal
      // too. One that fails to give its text counts as different, not as an error.
      return ReadString(text.p) == text_ ? S_OK : S_FALSE;
    });
  }
  STDMETHODIMP GetKeyText(IZELString **text) override { return PutString(text_, text); }
  STDMETHODIMP GetKeyGuid(GUID *guid) override {
    if (!guid) return E_POINTER;
    *guid = guid_;
    // Without a GUID the caller still gets GUID_NULL written, and S_FALSE tells this apart from a
    // key made with a GUID that happens to be null.
    return hasGuid_ ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetId(DWORD *id) override {
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
  }

 private:
  DWORD id_;
  std::u16string text_;
  GUID guid_;
  bool hasGuid_;
};

// Builds the text that identifies the key from its parts. Id 7 with values 1 and 2 gives "VEKId:
// 7, 1, 2", and a GUID follows after a space. Changing this format would orphan entries in saved
// registrars, which are filed under these texts.
HRESULT MakeKey(DWORD id, std::initializer_list<std::u16string> values, const GUID *guid,
                ISettingsRegistrarKey **key) {
  if (!key) return E_POINTER;
  *key = nullptr;
  return qv::ComBoundary([&] {
    std::u16string text = u"VEKId: " + Decimal(id);
    for (auto &v : values) text += u", " + v;
    if (guid) text += u" " + qv::GuidToString(*guid);
    *key = new Key(id, std::move(text), guid);
    return S_OK;
  });
}

class KeyFactory final : public BuiltinClass<IKeyFactory> {
 public:
  KeyFactory() : BuiltinClass(VEKClassIds::KeyFactory, u"KeyFactory") {}

  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    return CreateFrom<ISettingsRegistrarKey>(outer, iid, object, [](ISettingsRegistrarKey **key) {
      return MakeKey(0, {}, nullptr, key);
    });
  }
  STDMETHODIMP CreateKeyFromName(IZELString *name, ISettingsRegistrarKey **key) override {
    if (!key) return E_POINTER;
    *key = nullptr;
    return qv::ComBoundary([&]() -> HRESULT {
      // The name becomes the whole text, with id 0. A name spelled "VEKId: 7" therefore equals the
      // key CreateKey makes from id 7 and value 0, though GetId answers differently. Empty names
      // are refused because KeyText would reject such a key later.
      std::u16string text = ReadString(name);
      if (text.empty()) return E_INVALIDARG;
      *key = new Key(0, std::move(text), nullptr);
      return S_OK;
    });
  }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP CreateKey(DWORD id, DWORD value, ISettingsRegistrarKey **key) override {
    // Zero means no value here, unlike in the other creators: id 7 with value 0 gives "VEKId: 7",
    // while CreateKeyWithParams gives "VEKId: 7, 0", a different key.
    if (value == 0) return MakeKey(id, {}, nullptr, key);
    return MakeKey(id, {Decimal(value)}, nullptr, key);
  }
  STDMETHODIMP CreateKeyWithParams(DWORD id, DWORD value, const GUID *keyGuid,
                                   ISettingsRegistrarKey **key) override {
    return MakeKey(id, {Decimal(value)}, keyGuid, key);
  }
  STDMETHODIMP CreateKeyWith2(DWORD id, DWORD value1, DWORD value2, const GUID *keyGuid,
                              ISettingsRegistrarKey **key) override {
    return MakeKey(id, {Decimal(value1), Decimal(value2)}, keyGuid, key);
  }
  // Widths leave no trace in the text, so the values 1, 2 and 3 make the same key here as in
  // CreateKeyWith3 without a GUID.
  STDMETHODIMP CreateKeyWith2Wide(DWORD id, DWORD value1, DWORD value2, ULONGLONG value3,
                                  ISettingsRegistrarKey **key) override {
    return MakeKey(id, {Decimal(value1), Decimal(value2), Decimal(value3)}, nullptr, key);
  }
  STDMETHODIMP CreateKeyWith2Int(DWORD id, DWORD value1, DWORD value2, LONG value3,
                                 ISettingsRegistrarKey **key) override {
    // Widening comes before the negation because the lowest LONG has no positive counterpart in 32
    // bits: -2147483648 becomes 2147483648, and the sign is passed separately.
    ULONGLONG magnitude = value3 < 0 ? ULONGLONG(-(LONGLONG)value3) : ULONGLONG(value3);
    return MakeKey(id, {Decimal(value1), Decimal(value2), Decimal(magnitude, value3 < 0)}, nullptr,
                   key);
  }
  STDMETHODIMP CreateKeyWith3(DWORD id, DWORD value1, DWORD value2, DWORD value3,
                              const GUID *keyGuid, ISettingsRegistrarKey **key) override {
    return MakeKey(id, {Decimal(value1), Decimal(value2), Decimal(value3)}, keyGuid, key);
  }
};

// The text under which a registrar files an object given by any key.
HRESULT KeyText(ISettingsRegistrarKey *key, std::u16string *text) {
  if (!key) return E_POINTER;
  CComPtr<IZELString> s;
  HRESULT hr = key->GetKeyText(&s);
  if (FAILED(hr)) return hr;
  *text = ReadString(s.p);
  // Empty text is refused, so no object or value is ever filed under it by a caller; Load skips
  // such entries for the same reason.
  return text->empty() ? E_INVALIDARG : S_OK;
}

// Files objects and values under key texts in two separate maps, so one key may hold both. Reads
// look here first and then up the parent chain; writes, removals and HasKey touch only this
// registrar. Objects carry an order number, since the map sorts by text while enumeration and
// saving follow the order of first storing. Work on other objects, such as asking the parent or
// saving an entry, is done on copies after the lock is released.
class Registrar final : public qv::HeapObject<ISettingsRegistrar, IPersistObject> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISettingsRegistrar, IPersistObject>(this, iid, out);
  }

  // --- objects
  STDMETHODIMP Store(ISettingsRegistrarKey *key, IUnknown *object) override {
    return qv::ComBoundary([&]() -> HRESULT {
      std::u16string text;
      HRESULT hr = KeyText(key, &text);
      if (FAILED(hr)) return hr;
      // Declared before the lock so that it is destroyed after it: the last release of a stored
      // object can run foreign code, which must not happen with mutex_ held. Remove, SetParent,
      // DropLocal, Load and Reset use the same order.
      CComPtr<IUnknown> old;
      std::lock_guard lock(mutex_);
      auto it = objects_.find(text);
      // A null object removes the entry; a value under the same key stays.
      if (!object) {
        if (it == objects_.end()) return S_FALSE;
        old = std::move(it->second.object);
        objects_.erase(it);
        return S_OK;
      }
      if (it != objects_.end()) {
        // Only the object is swapped and its order number stays. After storing A, B and then a new
        // A, enumeration still gives A first; removing A before storing it again would put it
        // last.
        old = std::exchange(it->second.object, CComPtr<IUnknown>(object));
      } else {
        objects_.emplace(text, ObjectEntry{CComPtr<IUnknown>(object), nextOrder_++});
      }
      return S_OK;
    });
  }
  STDMETHODIMP Lookup(ISettingsRegistrarKey *key, IUnknown **object) override {
    return Find(key, object, true);
  }
  STDMETHODIMP LookupLocal(ISettingsRegistrarKey *key, IUnknown **object) override {
    return Find(key, object, false);
  }
  STDMETHODIMP HasKey(ISettingsRegistrarKey *key) override {
    return qv::ComBoundary([&]() -> HRESULT {
      std::u16string text;
      HRESULT hr = KeyText(key, &text);
      if (FAILED(hr)) return hr;
      std::lock_guard lock(mutex_);
      // Either map is enough, and the parent is not asked, so S_FALSE here does not mean that
      // Lookup or a getter would fail.
      return objects_.count(text) || values_.count(text) ? S_OK : S_FALSE;
    });
  }

  // --- values
  STDMETHODIMP SetInt32(ISettingsRegistrarKey *key, DWORD value) override {
    // Integers of every width are kept as LONGLONG, so a value set through one width can be read
    // through another. The DWORD is widened without sign: 0xFFFFFFFF is kept as 4294967295, which
    // GetInt32 returns with the same bits and GetDouble as 4294967295.0.
    return Set(key, Value(LONGLONG(value)), false);
  }
  STDMETHODIMP SetInt16Default(ISettingsRegistrarKey *key, WORD value) override {
    return Set(key, Value(LONGLONG(value)), true);
  }
  STDMETHODIMP GetInt32(ISettingsRegistrarKey *key, DWORD *value) override {
    return GetNumber(key, value, [](LONGLONG v) { return DWORD(v); });
  }
  STDMETHODIMP GetInt16(ISettingsRegistrarKey *key, WORD *value) override {
    // Keeps the low 16 bits without reporting a loss: 70000 reads as 4464.
    return GetNumber(key, value, [](LONGLONG v) { return WORD(v); });
  }
  STDMETHODIMP GetBool(ISettingsRegistrarKey *key, VARIANT_BOOL *value) override {
    // Any nonzero integer is true, so a number set by SetInt32 can also be read as a flag.
    return GetNumber(key, value,
                     [](LONGLONG v) { return VARIANT_BOOL(v ? VARIANT_TRUE : VARIANT_FALSE); });
  }
  STDMETHODIMP GetDouble(ISettingsRegistrarKey *key, double *value) override {
    if (!value) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      Value v;
      HRESULT hr = Get(key, &v);
      if (hr != S_OK) return hr;
      // Integers are accepted as doubles, but not the reverse: GetNumber fails on a stored double
      // rather than rounding it.
      if (auto *d = std::get_if<double>(&v))
        *value = *d;
      else if (auto *i = std::get_if<LONGLONG>(&v))
        *value = double(*i);
      else
        return E_FAIL;
      return S_OK;
    });
  }
  STDMETHODIMP SetDouble(ISettingsRegistrarKey *key, double value) override {
    return Set(key, Value(value), false);
  }
  STDMETHODIMP SetString(ISettingsRegistrarKey *key, IZELString *value) override {
    return qv::ComBoundary([&] { return Set(key, Value(ReadString(value)), false); });
  }
  STDMETHODIMP GetString(ISettingsRegistrarKey *key, IZELString **value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    return qv::ComBoundary([&]() -> HRESULT {
      Value v;
      HRESULT hr = Get(key, &v);
      if (hr != S_OK) return hr;
      // Numbers are not turned into text; a key holding one gives E_FAIL, just like a missing key,
      // and the out pointer stays null.
      auto *s = std::get_if<std::u16string>(&v);
      return s ? PutString(*s, value) : E_FAIL;
    });
  }
  STDMETHODIMP SetInt32Default(ISettingsRegistrarKey *key, DWORD value) override {
    return Set(key, Value(LONGLONG(value)), true);
  }
  STDMETHODIMP SetBoolDefault(ISettingsRegistrarKey *key, VARIANT_BOOL value) override {
    // Stored as 1 or 0 rather than as the VARIANT_BOOL itself, whose true is -1 and would read
    // through GetInt32 as 4294967295.
    return Set(key, Value(LONGLONG(value ? 1 : 0)), true);
  }
  STDMETHODIMP SetDoubleDefault(ISettingsRegistrarKey *key, double value) override {
    return Set(key, Value(value), true);
  }
  STDMETHODIMP SetStyleDefault(ISettingsRegistrarKey *key, DWORD style) override {
    return Set(key, Value(LONGLONG(style)), true);
  }
  STDMETHODIMP GetStyle(ISettingsRegistrarKey *key, DWORD *style) override {
    return GetInt32(key, style);
  }

  STDMETHODIMP StoreMessage(IUnknown *message) override {
    return qv::ComBoundary([&]() -> HRESULT {
      // The message supplies its own key, so a second message with an equal key replaces the first
      // through Store and takes over its place in the order.
      CComQIPtr<IMessage> msg(message);
      if (!msg) return E_INVALIDARG;
      CComPtr<IUnknown> keyObject;
      HRESULT hr = msg->GetKey(&keyObject);
      if (FAILED(hr)) return hr;
      CComQIPtr<ISettingsRegistrarKey> key(keyObject.p);
      if (!key) return E_INVALIDARG;
      return Store(key.p, msg.p);
    });
  }
  STDMETHODIMP ClearValue(ISettingsRegistrarKey *key) override {
    return qv::ComBoundary([&]() -> HRESULT {
      std::u16string text;
      HRESULT hr = KeyText(key, &text);
      if (FAILED(hr)) return hr;
      std::lock_guard lock(mutex_);
      // Removes the value only; an object under the same key stays. Afterwards a getter may still
      // succeed with the parent's value.
      return values_.erase(text) ? S_OK : S_FALSE;
    });
  }
  STDMETHODIMP Remove(ISettingsRegistrarKey *key) override {
    return qv::ComBoundary([&]() -> HRESULT {
      std::u16string text;
      HRESULT hr = KeyText(key, &text);
      if (FAILED(hr)) return hr;
      CComPtr<IUnknown> old;
      std::lock_guard lock(mutex_);
      // Both maps are tried, and S_OK means that at least one of them held the key.
      bool found = values_.erase(text) > 0;
      if (auto it = objects_.find(text); it != objects_.end()) {
        old = std::move(it->second.object);
        objects_.erase(it);
        found = true;
      }
      return found ? S_OK : S_FALSE;
    });
  }
  STDMETHODIMP Clone(ISettingsRegistrar **copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    return qv::ComBoundary([&] {
      CComPtr<Registrar> c;
      // Attach takes over the reference the new object starts with, and Detach later hands that
      // same one to the caller.
      c.Attach(new Registrar);
      {
        std::lock_guard lock(mutex_);
        // The copy is shallow: both registrars then refer to the same objects and the same parent,
        // while later changes to either map stay apart. The new registrar's own lock is not
        // needed, as no one else can reach it yet.
        c->objects_ = objects_;
        c->values_ = values_;
        c->nextOrder_ = nextOrder_;
        c->parent_ = parent_;
      }
      *copy = c.Detach();
      return S_OK;
    });
  }
  STDMETHODIMP EnumMessages(WORD space, IEnumUnknown **items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    return qv::ComBoundary([&] {
      // References are copied under the lock, and the messages are queried after it, so their code
      // may call back into this registrar.
      std::vector<std::pair<ULONGLONG, CComPtr<IUnknown>>> stored;
      {
        std::lock_guard lock(mutex_);
        for (auto &[text, e] : objects_) stored.emplace_back(e.order, e.object);
      }
      // The map yields entries by key text; sorting on the order number brings back the order of
      // first storing.
      std::sort(stored.begin(), stored.end(), [](auto &a, auto &b) { return a.first < b.first; });
      std::vector<CComPtr<IUnknown>> list;
      for (auto &[order, object] : stored) {
        CComQIPtr<IMessage> msg(object.p);
        DWORD id = 0;
        // Objects that are not messages, or whose id cannot be read, are passed over silently, so
        // an empty enumeration is a normal result.
        if (msg && SUCCEEDED(msg->GetId(&id)) && VEKIdSpace(id) == space) list.push_back(object);
      }
      return MakeEnum(std::move(list), items);
    });
  }
  STDMETHODIMP SetParent(ISettingsRegistrar *parent) override {
    return qv::ComBoundary([&]() -> HRESULT {
      // Refuse a parent whose own chain leads back here.
      CComPtr<ISettingsRegistrar> p(parent);
      // If B's parent is A, giving A the parent B walks B, then A, and is refused. Without this, a
      // look-up for a missing key would circle for ever. A null parent skips the loop and simply
      // cuts the link; a chain past the depth limit is refused as well.
      for (int depth = 0; p; ++depth) {
        if (p.p == static_cast<ISettingsRegistrar *>(this) || depth > 1024) return E_INVALIDARG;
        CComPtr<ISettingsRegistrar> next;
        if (FAILED(p->GetParent(&next))) break;
        p = next;
      }
      CComPtr<ISettingsRegistrar> old;
      std::lock_guard lock(mutex_);
      old = std::exchange(parent_, CComPtr<ISettingsRegistrar>(parent));
      return S_OK;
    });
  }
  STDMETHODIMP GetParent(ISettingsRegistrar **parent) override {
    if (!parent) return E_POINTER;
    std::lock_guard lock(mutex_);
    *parent = parent_.p;
    // The reference is added while the lock is held; otherwise a concurrent SetParent could
    // release the parent before the caller owns it.
    if (*parent) (*parent)->AddRef();
    return *parent ? S_OK : S_FALSE;
  }
  STDMETHODIMP DropLocal() override {
    // Takes the objects out by swap, so they are released after the lock. The parent and
    // nextOrder_ are left as they are.
    std::map<std::u16string, ObjectEntry> objects;
    std::lock_guard lock(mutex_);
    objects.swap(objects_);
    values_.clear();
    return S_OK;
  }

  // Persistent form: u16 version 1; u32 object count, then per object (in the order they
  // were first stored) its key text and the object as a shared object; u32 value count,
  // then per value its key text, a u8 kind (1 integer, 2 double, 3 string) and the value.
  // The parent is not part of it. Objects that cannot be saved are left out; objects that
  // cannot be read back are skipped.
  STDMETHODIMP Save(IBinOutStream *out) override {
    if (!out) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      // Works on a copy, so the lock is not held while objects write themselves and the saved form
      // shows one moment's state.
      std::vector<std::pair<ULONGLONG, std::pair<std::u16string, CComPtr<IUnknown>>>> objects;
      std::map<std::u16string, Value> values;
      {
        std::lock_guard lock(mutex_);
        for (auto &[text, e] : objects_) objects.push_back({e.order, {text, e.object}});
        values = values_;
      }
      std::sort(objects.begin(), objects.end(), [](auto &a, auto &b) { return a.first < b.first; });
      // The count is written ahead of the entries, so the objects that can be saved must be known
      // before writing begins.
      std::vector<std::pair<std::u16string, CComPtr<IUnknown>>> persistable;
      for (auto &entry : objects)
        if (CComQIPtr<IPersistObject>(entry.second.second.p)) persistable.push_back(entry.second);
      out->WriteShort(1);
      out->WriteLong(DWORD(persistable.size()));
      for (auto &[text, object] : persistable) {
        CComPtr<IZELString> key;
        key.Attach(MakeString(text));
        out->WriteString(key.p);
        // An object that offers IPersistObject but fails to save ends the whole save: its count
        // and key text are already written, so it can no longer be left out.
        HRESULT hr = out->WriteSharedObjectUnknown(object.p);
        if (FAILED(hr)) return hr;
      }
      out->WriteLong(DWORD(values.size()));
      for (auto &[text, value] : values) {
        CComPtr<IZELString> key;
        key.Attach(MakeString(text));
        out->WriteString(key.p);
        if (auto *i = std::get_if<LONGLONG>(&value)) {
          out->WriteByte(1);
          out->WriteInt64(*i);
        } else if (auto *d = std::get_if<double>(&value)) {
          out->WriteByte(2);
          out->WriteDouble(*d);
        } else {
          auto *str = std::get_if<std::u16string>(&value);
          CComPtr<IZELString> text2;
          text2.Attach(MakeString(str ? *str : std::u16string()));
          out->WriteByte(3);
          out->WriteString(text2.p);
        }
      }
      // The results of the single writes are not looked at; this one status check stands for all
      // of them.
      return out->GetStatus() == S_OK ? S_OK : E_FAIL;
    });
  }
  STDMETHODIMP Load(IBinInStream *in) override {
    if (!in) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      WORD version = 0;
      if (FAILED(in->ReadShort(&version))) return E_FAIL;
      if (version > 1) return static_cast<HRESULT>(0xA0048205);
      // Everything is read into local maps first, so a stream that fails halfway leaves the
      // registrar's present content untouched.
      std::map<std::u16string, ObjectEntry> objects;
      std::map<std::u16string, Value> values;
      ULONGLONG order = 0;
      DWORD count = 0;
      if (FAILED(in->ReadLong(&count))) return E_FAIL;
      for (DWORD i = 0; i < count; ++i) {
        std::u16string text = ReadText(in);
        CComPtr<IUnknown> object;
        HRESULT hr = in->ReadSharedObject(&object);
        // A broken stream ends the load, since the position of the next entry is lost. If only the
        // object failed and the stream is still good, the entry is skipped and reading goes on.
        if (in->GetStatus() != S_OK) return E_FAIL;
        // Numbers are given afresh from 0 and only to entries that are kept. If a text comes
        // twice, the later object wins and takes the later place.
        if (SUCCEEDED(hr) && object && !text.empty()) objects[text] = ObjectEntry{object, order++};
      }
      if (FAILED(in->ReadLong(&count))) return E_FAIL;
      for (DWORD i = 0; i < count; ++i) {
        std::u16string text = ReadText(in);
        BYTE kind = 0;
        if (FAILED(in->ReadByte(&kind))) return E_FAIL;
        Value value;
        if (kind == 1) {
          LONGLONG v = 0;
          in->ReadInt64(&v);
          value = v;
        } else if (kind == 2) {
          double v = 0;
          in->ReadDouble(&v);
          value = v;
        } else if (kind == 3) {
          value = ReadText(in);
        } else {
          // The size of a value of unknown kind is not known, so the rest of the stream cannot be
          // read past it.
          return E_FAIL;
        }
        // Covers the key text and the value read in whichever branch ran; without it, a cut-off
        // number would be kept as 0.
        if (in->GetStatus() != S_OK) return E_FAIL;
        if (!text.empty()) values[text] = std::move(value);
      }
      // Receives the old objects, so that they are released only after the new content is in place
      // and the lock is gone. The parent is kept, as it is not part of the saved form.
      std::map<std::u16string, ObjectEntry> oldObjects;
      std::lock_guard lock(mutex_);
      oldObjects.swap(objects_);
      objects_ = std::move(objects);
      values_ = std::move(values);
      // Continues after the loaded entries: with three objects kept, the next one stored gets
      // number 3 and sorts last.
      nextOrder_ = order;
      return S_OK;
    });
  }
  STDMETHODIMP GetClassId(DWORD *classId) override {
    if (!classId) return E_POINTER;
    *classId = VEKClassIds::SettingsRegistrar;
    return S_OK;
  }

  // Empties the registrar and also cuts its parent, which DropLocal alone leaves. DropLocal takes
  // the lock itself, so it is called before the lock below.
  void Reset() {
    CComPtr<ISettingsRegistrar> parent;
    DropLocal();
    std::lock_guard lock(mutex_);
    parent = std::move(parent_);
  }

 private:
  using Value = std::variant<std::monostate, LONGLONG, double, std::u16string>;
  struct ObjectEntry {
    CComPtr<IUnknown> object;
    // Given once, when the key is first stored, and kept when its object is replaced.
    ULONGLONG order;
  };

  static std::u16string ReadText(IBinInStream *in) {
    CComPtr<IZELString> s;
    in->ReadString(&s);
    return ReadString(s.p);
  }

  HRESULT Find(ISettingsRegistrarKey *key, IUnknown **object, bool withParent) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return qv::ComBoundary([&]() -> HRESULT {
      std::u16string text;
      HRESULT hr = KeyText(key, &text);
      if (FAILED(hr)) return hr;
      // The parent is copied under the lock and asked after it, so the locks of two registrars in
      // a chain are not held together by this look-up.
      CComPtr<ISettingsRegistrar> parent;
      {
        std::lock_guard lock(mutex_);
        if (auto it = objects_.find(text); it != objects_.end()) {
          *object = it->second.object.p;
          (*object)->AddRef();
          return S_OK;
        }
        parent = parent_;
      }
      // The parent's own Lookup carries the search further up. When neither this registrar nor the
      // chain has the key, the answer is E_FAIL with a null object.
      if (withParent && parent) return parent->Lookup(key, object);
      return E_FAIL;
    });
  }

  HRESULT Set(ISettingsRegistrarKey *key, Value v, bool asDefault) {
    return qv::ComBoundary([&]() -> HRESULT {
      std::u16string text;
      HRESULT hr = KeyText(key, &text);
      if (FAILED(hr)) return hr;
      std::lock_guard lock(mutex_);
      // A default is stored only if this registrar has no value yet, and S_FALSE says that the
      // present one was kept. The parent is not consulted, so a default set here hides a value the
      // parent already has.
      if (asDefault) return values_.try_emplace(text, std::move(v)).second ? S_OK : S_FALSE;
      values_[text] = std::move(v);
      return S_OK;
    });
  }

  // S_OK with the value found here or up the parent chain; E_FAIL when none.
  HRESULT Get(ISettingsRegistrarKey *key, Value *v) {
    // Callers run this inside ComBoundary, as it allocates and has no boundary of its own.
    std::u16string text;
    HRESULT hr = KeyText(key, &text);
    if (FAILED(hr)) return hr;
    CComPtr<ISettingsRegistrar> parent;
    {
      std::lock_guard lock(mutex_);
      if (auto it = values_.find(text); it != values_.end()) {
        *v = it->second;
        return S_OK;
      }
      parent = parent_;
    }
    if (!parent) return E_FAIL;
    // A parent of this library's own kind answers the value in any of its forms.
    if (auto *own = dynamic_cast<Registrar *>(parent.p)) return own->Get(key, v);
    // A parent of another kind is asked only for a 32-bit integer. Its numbers therefore reach
    // GetInt32 and GetDouble, but its strings and doubles do not come through, and GetString fails
    // even if the parent has the key.
    DWORD n = 0;
    if (parent->GetInt32(key, &n) == S_OK) {
      *v = LONGLONG(n);
      return S_OK;
    }
    return E_FAIL;
  }

  // Shared by the integer getters, which differ only in how they narrow the stored LONGLONG. On
  // failure the out value is not written, so callers can preset their own default.
  template <class T, class F>
  HRESULT GetNumber(ISettingsRegistrarKey *key, T *out, F convert) {
    if (!out) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      Value v;
      HRESULT hr = Get(key, &v);
      if (hr != S_OK) return hr;
      auto *i = std::get_if<LONGLONG>(&v);
      if (!i) return E_FAIL;
      *out = convert(*i);
      return S_OK;
    });
  }

  // Guards the two maps, nextOrder_ and parent_.
  CriticalSection mutex_;
  std::map<std::u16string, ObjectEntry> objects_;
  std::map<std::u16string, Value> values_;
  ULONGLONG nextOrder_ = 0;
  CComPtr<ISettingsRegistrar> parent_;
};

class RegistrarClass final : public BuiltinClass<IGenericClassObject> {
 public:
  RegistrarClass() : BuiltinClass(VEKClassIds::SettingsRegistrar, u"SettingsRegistrar") {}
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return qv::ComBoundary([&] {
      CComPtr<Registrar> r;
      r.Attach(new Registrar);
      // QueryInterface adds the caller's reference and r drops its own on return, so an
      // unsupported iid destroys the new registrar instead of leaking it.
      return r->QueryInterface(iid, object);
    });
  }
};

Registrar &Global() {
  // Made on first use and never deleted, so it outlasts static destructors that may still reach
  // it.
  static auto *p = new Registrar;
  return *p;
}

}  // namespace

// Returns a plain pointer without adding a reference for the caller.
ISettingsRegistrar *GlobalRegistrar() { return &Global(); }
// Empties the one global registrar but does not replace it, so pointers already handed out stay
// valid and find it empty.
void ClearGlobalRegistrar() { Global().Reset(); }

IVEKClassObject *SettingsRegistrarClass() {
  static auto *p = new RegistrarClass;
  return p;
}
IVEKClassObject *KeyFactoryClass() {
  static auto *p = new KeyFactory;
  return p;
}

}  // namespace vek
