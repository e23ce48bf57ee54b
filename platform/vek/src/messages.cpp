// The message maker (class 0x80000007) and the messages it makes.
#include <cstring>
#include <string>

#include "platform/vek/binstreams.h"
#include "platform/vek/src/services_internal.h"

namespace vek {
namespace {

// Bytes a value of a type-signature digit takes; 0 for an unknown digit.
size_t ValueSize(DWORD digit) {
  // SetRecord, Save and Load all step through records by these sizes, so a new kind of value must
  // be added here and fit all three.
  switch (digit) {
    case VEKARG_UINT32:
    case VEKARG_INT32:
    case VEKARG_ID:
      return 4;
    case VEKARG_DOUBLE:
    // The value in a record is the pointer to the characters, not the text.
    case VEKARG_STRING:
    case VEKARG_INT64:
      return 8;
    case VEKARG_RECT:
      return 16;
    default:
      return 0;
  }
}

// The representation behind a ZEL::String value.
IZELString *RepOf(const void *chars) {
  return ZELString::StringRepBase::FromChars(static_cast<const WCHAR *>(chars));
}

// A message with an id, flags, a 64-bit value, an optional key object and an optional data record.
// The record is a private copy, but its strings are shared: data_ holds their raw pointers and
// strings_ the matching references.
class DataMessage final : public qv::HeapObject<ISettingsMessage, IModifyMessageEx,
                                                IViewSpecificMessage, ISettingsRegistrarKey> {
 public:
  DataMessage(DWORD id, DWORD flags, ULONGLONG value, IUnknown *key)
      : id_(id), flags_(flags), value_(value), key_(key) {}

  // Copies the record (from its type signature on) and references its strings.
  HRESULT SetRecord(const void *record) {
    // Copied out by bytes, as the record comes as an untyped pointer with no promised alignment.
    DWORD sig;
    std::memcpy(&sig, record, 4);
    size_t size = 4;
    std::vector<size_t> strings;
    // The signature holds one digit per 4 bits, lowest first, and ends at a zero digit or after
    // eight. Values follow it without padding: for a UINT32, a STRING and a UINT32 the offsets are
    // 4, 8 and 16, and size ends at 20, which is five DWORDs.
    for (DWORD s = sig; s & 0xF; s >>= 4) {
      size_t n = ValueSize(s & 0xF);
      // Refused before any member changes, so the message keeps its previous state.
      if (n == 0) return E_INVALIDARG;
      if ((s & 0xF) == VEKARG_STRING) strings.push_back(size);
      size += n;
    }
    data_.assign((size + 3) / 4, 0);
    std::memcpy(data_.data(), record, size);
    hasData_ = true;
    // The offsets were noted during the walk, and references are taken only now that the whole
    // record is known to be valid. Entries are appended to strings_, so it must be empty on entry:
    // Load clears it, and the other callers use a new message.
    for (size_t offset : strings) {
      const void *chars;
      std::memcpy(&chars, reinterpret_cast<const char *>(data_.data()) + offset, sizeof chars);
      // A null string is allowed; it stays null in the record and needs no reference.
      if (chars) {
        RepOf(chars)->AddRef();
        strings_.push_back(chars);
      }
    }
    return S_OK;
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<
        ISettingsMessage, IMessage, IPersistObject, IModifyMessageEx, IModifyMessage,
        qv::Member<&DataMessage::ViewFace, IViewSpecificMessage>, ISettingsRegistrarKey>(this, iid,
                                                                                         out);
  }
  // The view-specific face, only while the message's flags say it is.
  IViewSpecificMessage *ViewFace() { return (flags_ & VEKMSG_VIEWSPECIFIC) ? this : nullptr; }

  // IPersistObject. The form: u16 version 1; u32 id, u32 flags, u64 value; the key object
  // as a shared object (null when it does not persist itself); u8 1 and the data record
  // when there is one (its type signature, then each value: 4-byte values as u32, doubles,
  // 64-bit values and rectangles by their bytes, strings as u8 present and a counted
  // string), else u8 0.
  STDMETHODIMP Save(IBinOutStream *out) override {
    if (!out) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      out->WriteShort(1);
      out->WriteLong(id_);
      out->WriteLong(flags_);
      out->WriteInt64(LONGLONG(value_));
      HRESULT hr = out->WriteSharedObjectUnknown(key_.p);
      if (FAILED(hr)) return hr;
      out->WriteByte(hasData_ ? 1 : 0);
      if (hasData_) {
        const char *record = reinterpret_cast<const char *>(data_.data());
        DWORD sig;
        std::memcpy(&sig, record, 4);
        out->WriteLong(sig);
        size_t offset = 4;
        // Steps through the record exactly as SetRecord measured it, so offset always lands on the
        // start of a value.
        for (DWORD d = sig; d & 0xF; d >>= 4) {
          size_t n = ValueSize(d & 0xF);
          if ((d & 0xF) == VEKARG_STRING) {
            const void *chars;
            std::memcpy(&chars, record + offset, sizeof chars);
            // The presence byte keeps a null string distinct from an empty one after loading.
            out->WriteByte(chars ? 1 : 0);
            if (chars) out->WriteString(RepOf(chars));
          } else {
            out->WriteBytes(record + offset, DWORD(n));
          }
          offset += n;
        }
      }
      // Results of the single writes are not looked at; the stream's status is asked once at the
      // end instead.
      return out->GetStatus() == S_OK ? S_OK : E_FAIL;
    });
  }
  // Reads everything into locals first and replaces the members only after the stream has
  // delivered it all, so a truncated or malformed stream leaves the message as it was.
  STDMETHODIMP Load(IBinInStream *in) override {
    if (!in) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      WORD version = 0;
      if (FAILED(in->ReadShort(&version))) return E_FAIL;
      // Forms newer than 1 are refused with their own error code, before any further field is
      // read.
      if (version > 1) return static_cast<HRESULT>(0xA0048205);
      DWORD id = 0, flags = 0;
      ULONGLONG value = 0;
      BYTE withData = 0;
      in->ReadLong(&id);
      in->ReadLong(&flags);
      in->ReadUInt64(&value);
      CComPtr<IUnknown> key;
      HRESULT hr = in->ReadSharedObject(&key);
      if (FAILED(hr)) return hr;
      in->ReadByte(&withData);
      if (in->GetStatus() != S_OK) return E_FAIL;
      std::vector<char> record;
      // Keeps the loaded strings alive while record holds bare pointers to them. SetRecord adds
      // the message's own references, after which these can go.
      std::vector<CComPtr<IZELString>> strings;
      if (withData) {
        DWORD sig = 0;
        if (FAILED(in->ReadLong(&sig))) return E_FAIL;
        record.resize(4);
        std::memcpy(record.data(), &sig, 4);
        for (DWORD d = sig; d & 0xF; d >>= 4) {
          size_t n = ValueSize(d & 0xF);
          // An unknown digit has no known length, so the rest of the stream could not be located.
          if (n == 0) return E_FAIL;
          // Kept as an offset because the resize below may move the buffer.
          size_t offset = record.size();
          record.resize(offset + n);
          if ((d & 0xF) == VEKARG_STRING) {
            BYTE present = 0;
            in->ReadByte(&present);
            const void *chars = nullptr;
            if (present) {
              CComPtr<IZELString> text;
              in->ReadString(&text);
              // The text is copied into a string from MakeString, because RepOf will later have to
              // find the representation from the character pointer alone.
              strings.emplace_back().Attach(MakeString(ReadString(text.p)));
              if (!strings.back()) return E_OUTOFMEMORY;
              chars = strings.back()->GetData();
            }
            std::memcpy(record.data() + offset, &chars, sizeof chars);
          } else {
            in->ReadBytes(record.data() + offset, DWORD(n));
          }
          // Checked after each value, so a failed read ends the loop before its bytes are taken
          // for data.
          if (in->GetStatus() != S_OK) return E_FAIL;
        }
      }
      // The old record's references go before SetRecord appends the new ones; otherwise strings_
      // would mix both records.
      for (const void *chars : strings_) RepOf(chars)->Release();
      strings_.clear();
      data_.clear();
      hasData_ = false;
      if (withData) {
        hr = SetRecord(record.data());
        if (FAILED(hr)) return hr;
      }
      id_ = id;
      flags_ = flags;
      value_ = value;
      key_ = key;
      return S_OK;
    });
  }
  // Saved messages name the maker as their class, whose CreateInstance gives a blank message that
  // Load can fill.
  STDMETHODIMP GetClassId(DWORD *classId) override {
    if (!classId) return E_POINTER;
    *classId = VEKClassIds::MessageMaker;
    return S_OK;
  }

  // IMessage (GetId also serves the key face)
  STDMETHODIMP GetId(DWORD *id) override {
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
  }
  STDMETHODIMP GetFlags(DWORD *flags) override {
    if (!flags) return E_POINTER;
    *flags = flags_;
    return S_OK;
  }
  STDMETHODIMP Clone(IMessage **copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    return qv::ComBoundary([&]() -> HRESULT {
      CComPtr<DataMessage> m;
      // The clone shares the key object and starts without a sender. If key_ is null, the clone is
      // its own key, not the original's.
      m.Attach(new DataMessage(id_, flags_, value_, key_.p));
      if (hasData_) {
        // Copies the record and takes a second reference to each of its strings, so either message
        // may go first.
        HRESULT hr = m->SetRecord(data_.data());
        if (FAILED(hr)) return hr;
      }
      *copy = static_cast<ISettingsMessage *>(m.Detach());
      return S_OK;
    });
  }
  // Lends the record, starting with its type signature. The pointer stays good only while the
  // message lives and is not loaded again.
  STDMETHODIMP GetData(const void **data) override {
    if (!data) return E_POINTER;
    *data = hasData_ ? data_.data() : nullptr;
    return hasData_ ? S_OK : E_NOTIMPL;
  }
  // The sender is kept as a bare address without a reference. It is only compared, never
  // dereferenced, so it may outlive its object.
  STDMETHODIMP SetSender(const void *sender) override {
    sender_ = sender;
    return S_OK;
  }
  STDMETHODIMP IsSender(const void *sender, VARIANT_BOOL *isSender) override {
    // Without a sender set, nothing matches, not even null. The value -1 is VARIANT_TRUE.
    if (!isSender) return E_POINTER;
    *isSender = (sender_ && sender_ == sender) ? -1 : 0;
    return S_OK;
  }
  // A message without a key object answers with itself. The cast goes through ISettingsMessage
  // because the class has several IUnknown bases and the conversion would otherwise be ambiguous.
  // The caller owns the reference.
  STDMETHODIMP GetKey(IUnknown **key) override {
    if (!key) return E_POINTER;
    *key = key_ ? key_.p : static_cast<IUnknown *>(static_cast<ISettingsMessage *>(this));
    (*key)->AddRef();
    return S_OK;
  }

  // IModifyMessage
  STDMETHODIMP SetId(DWORD id) override {
    id_ = id;
    return S_OK;
  }
  STDMETHODIMP AddFlags(DWORD mask) override {
    // An atomic read-modify-write, so flags set from several threads are not lost. The
    // view-specific and setting flags also change what ViewFace and GetKeyText answer.
    flags_ |= mask;
    return S_OK;
  }
  STDMETHODIMP RemoveFlags(DWORD mask) override {
    flags_ &= ~mask;
    return S_OK;
  }

  // IViewSpecificMessage
  STDMETHODIMP GetViewId(ULONGLONG *viewId) override {
    if (!viewId) return E_POINTER;
    *viewId = value_;
    return S_OK;
  }

  // ISettingsRegistrarKey: the message is its own key while it is a setting message.
  STDMETHODIMP IsEqualKey(ISettingsRegistrarKey *other) override {
    if (!other) return S_FALSE;
    return qv::ComBoundary([&]() -> HRESULT {
      CComPtr<IZELString> a, b;
      if (FAILED(GetKeyText(&a)) || FAILED(other->GetKeyText(&b))) return S_FALSE;
      return ReadString(a.p) == ReadString(b.p) ? S_OK : S_FALSE;
    });
  }
  STDMETHODIMP GetKeyText(IZELString **text) override {
    if (!text) return E_POINTER;
    *text = nullptr;
    // Only setting messages have a key text, which also makes IsEqualKey answer S_FALSE for
    // others.
    if (!(flags_ & VEKMSG_SETTING)) return E_FAIL;
    return qv::ComBoundary([&] {
      // The id is written in decimal, so id 1234 gives "VEKId: 1234". This text is what IsEqualKey
      // compares, so changing its form changes which keys match.
      std::u16string s = u"VEKId: ";
      for (char c : std::to_string(id_)) s += char16_t(c);
      return PutString(s, text);
    });
  }
  // Settings messages are keyed by text alone; S_FALSE with GUID_NULL says there is no GUID.
  STDMETHODIMP GetKeyGuid(GUID *guid) override {
    if (!guid) return E_POINTER;
    *guid = GUID_NULL;
    return S_FALSE;
  }

 private:
  // Gives back the references SetRecord took. It is private, so a message cannot be put on the
  // stack or deleted directly by its users.
  ~DataMessage() {
    for (const void *chars : strings_) RepOf(chars)->Release();
  }

  std::atomic<DWORD> id_;
  std::atomic<DWORD> flags_;
  ULONGLONG value_;
  CComPtr<IUnknown> key_;
  std::vector<DWORD> data_;  // the record copy, 4-byte aligned
  bool hasData_ = false;
  // One entry for each non-null string in data_. A string that occurs twice is listed twice, as it
  // was counted twice.
  std::vector<const void *> strings_;
  std::atomic<const void *> sender_{nullptr};
};

// The one place where both makers build messages. A null record gives a message without data,
// whose GetData answers E_NOTIMPL.
HRESULT Make(DWORD id, DWORD flags, ULONGLONG value, IUnknown *key, const void *record,
             IMessage **message) {
  if (!message) return E_POINTER;
  *message = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<DataMessage> m;
    // Owned by m before SetRecord runs, so a refused record or an exception frees the message, and
    // *message stays null.
    m.Attach(new DataMessage(id, flags, value, key));
    if (record) {
      HRESULT hr = m->SetRecord(record);
      if (FAILED(hr)) return hr;
    }
    *message = static_cast<ISettingsMessage *>(m.Detach());
    return S_OK;
  });
}

// Makes messages of all forms, with or without a data record. CreateInstance gives a blank one
// with id 0 and no flags, key or data.
class MessageMaker final : public BuiltinClass<IVEKMessageMaker> {
 public:
  MessageMaker() : BuiltinClass(VEKClassIds::MessageMaker, u"MessageMaker") {}

  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    return CreateFrom<IMessage>(outer, iid, object,
                                [](IMessage **m) { return Make(0, 0, 0, nullptr, nullptr, m); });
  }
  // The parameter object becomes the message's key, and the GUID argument is ignored. No record is
  // attached.
  STDMETHODIMP MakeIdMessage(DWORD id, DWORD flags, ULONGLONG value, IUnknown *parameter,
                             const GUID *, IMessage **message) override {
    return Make(id, flags, value, parameter, nullptr, message);
  }
  STDMETHODIMP MakeMessage(DWORD id, DWORD flags, ULONGLONG value, IUnknown *key,
                           const void *record, IMessage **message) override {
    return Make(id, flags, value, key, record, message);
  }
};

// A narrower maker whose messages carry just an id and flags: value 0, no key and no data.
class IdMessageMaker final : public BuiltinClass<IMessageClass> {
 public:
  IdMessageMaker() : BuiltinClass(VEKClassIds::IdMessageMaker, u"IdMessageMaker") {}
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    return CreateFrom<IMessage>(outer, iid, object,
                                [](IMessage **m) { return Make(0, 0, 0, nullptr, nullptr, m); });
  }
  STDMETHODIMP CreateFromStream(DWORD, IBinInStream *, IPersistObject **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakeMessage(DWORD id, DWORD flags, IMessage **message) override {
    return Make(id, flags, 0, nullptr, nullptr, message);
  }
};

// A handler that stores what it is sent and can replay it, in order of arrival, to another
// handler. Delivery leaves the list intact, so a caller replays with DeliverTo or DeliverAll and
// then empties it with FinishDelivery.
class Collector final : public qv::HeapObject<IMessageHandler, IVEKMessageList, IMessageCollector> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IMessageHandler, IVEKMessageList, IMessageCollector>(this, iid,
                                                                                       out);
  }

  // Returns 1 once the message is stored, which the router reports as S_OK. A null message or a
  // failed allocation gives 0.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    return AddMessage(message) == S_OK ? 1 : 0;
  }
  STDMETHODIMP AddHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP SetParent(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTarget(IMessageHandler **target) override {
    if (target) *target = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *) override { return true; }

  STDMETHODIMP AddMessage(IMessage *message) override {
    if (!message) return E_POINTER;
    return qv::ComBoundary([&] {
      std::lock_guard lock(mutex_);
      // Holds a reference until FinishDelivery or destruction. Duplicates are not filtered: a
      // message added twice is delivered twice.
      messages_.emplace_back(message);
      return S_OK;
    });
  }
  STDMETHODIMP DeliverAll(IMessageHandler *target) override { return DeliverTo(target); }
  STDMETHODIMP GetCount(DWORD *count) override {
    if (!count) return E_POINTER;
    std::lock_guard lock(mutex_);
    *count = DWORD(messages_.size());
    return S_OK;
  }

  STDMETHODIMP DeliverTo(IMessageHandler *target) override {
    if (!target) return E_POINTER;
    return qv::ComBoundary([&] {
      std::vector<CComPtr<IMessage>> messages;
      {
        std::lock_guard lock(mutex_);
        // Delivery works on a copy with the lock released, so a handler may add messages or finish
        // the delivery meanwhile. Messages added during the loop wait for the next call, which
        // also keeps the loop finite when the target is this collector.
        messages = messages_;
      }
      // The result is ignored, so a message that the target does not handle does not hold up the
      // rest.
      for (auto &m : messages) Router().Deliver(m.p, target);
      return S_OK;
    });
  }
  STDMETHODIMP FinishDelivery() override {
    // Declared before the lock guard, so the messages are released after the mutex is free.
    std::vector<CComPtr<IMessage>> messages;
    std::lock_guard lock(mutex_);
    messages.swap(messages_);
    return S_OK;
  }

 private:
  CriticalSection mutex_;
  std::vector<CComPtr<IMessage>> messages_;
};

class CollectorClass final : public BuiltinClass<IGenericClassObject> {
 public:
  CollectorClass() : BuiltinClass(VEKClassIds::MessageCollector, u"MessageCollector") {}
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Collectors cannot be part of an aggregate, so an outer object is refused before anything is
    // created.
    if (outer) return CLASS_E_NOAGGREGATION;
    return qv::ComBoundary([&] {
      CComPtr<Collector> c;
      // The first reference belongs to c and QueryInterface adds the caller's. If iid is not
      // supported, c holds the last one and the collector is destroyed on return.
      c.Attach(new Collector);
      return c->QueryInterface(iid, object);
    });
  }
};

}  // namespace

// Returns the single class object, created on first use and never deleted. No reference is added
// for the caller; the two accessors below work the same way.
IVEKClassObject *IdMessageMakerClass() {
  static auto *p = new IdMessageMaker;
  return p;
}
IVEKClassObject *MessageCollectorClass() {
  static auto *p = new CollectorClass;
  return p;
}

IVEKClassObject *MessageMakerClass() {
  static auto *p = new MessageMaker;
  return p;
}

}  // namespace vek
