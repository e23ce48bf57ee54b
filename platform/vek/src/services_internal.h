// The services of the core library. Each is one immortal object, made on first use.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/vek/src/common_internal.h"
#include "platform/vek/src/zel_string_internal.h"

namespace vek {

// Lower-case fold of ASCII and Latin-1 letters, for names that compare without case.
// ASCII and Latin-1 capitals to small letters.
inline char16_t FoldChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? char16_t(c + 0x20) : c;
}
std::u16string FoldCase(std::u16string_view s);
// Milliseconds since an arbitrary point, in the tick-count scale.
DWORD TickNow();

class MessageFactory final : public qv::ImmortalObject<IMessageFactory> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP GetIdSpace(REFGUID guid, WORD *space) override;
  STDMETHODIMP GetGuidOfIdSpace(WORD space, GUID *guid) override;
  STDMETHODIMP RegisterIdName(DWORD id, IZELString *name) override;
  STDMETHODIMP GetNameOfId(DWORD reserved, DWORD id, IZELString **name) override;
  STDMETHODIMP GetIdOfName(DWORD reserved, IZELString *name, DWORD *id) override;
  STDMETHODIMP IdToText(DWORD kind, DWORD id, IZELString **text) override;
  STDMETHODIMP TextToId(DWORD kind, IZELString *text, DWORD *id) override;

  HRESULT SpaceOf(const GUID &guid, WORD *space);
  HRESULT NameId(DWORD id, std::u16string name);

 private:
  CriticalSection mutex_;
  std::vector<GUID> guids_;  // space n is guids_[n - 1]
  std::unordered_map<GUID, WORD> spaces_;
  std::map<DWORD, std::u16string> names_;
  std::map<std::u16string, DWORD> ids_;  // folded name -> id
};

class ClassRegistry final : public qv::ImmortalObject<IVEKClassRegistry> {
 public:
  ClassRegistry();
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP CreateInstance(IUnknown *outer, DWORD classId, REFIID iid, void **object) override;
  STDMETHODIMP CreateAndLoad(DWORD classId, IBinInStream *in, IUnknown **object) override;
  STDMETHODIMP GetClassObject(DWORD classId, REFIID iid, void **object) override;
  STDMETHODIMP RegisterClassObject(IVEKClassObject *classObject) override;
  STDMETHODIMP Register(IVEKClassObject *classObject, REFGUID category, DWORD flags) override;
  STDMETHODIMP BeginExtension(IZELString *name) override;
  STDMETHODIMP EndExtension() override;
  STDMETHODIMP EnumCategory(REFGUID category, IEnumUnknown **items) override;
  STDMETHODIMP GetComponentIndex(DWORD classId, DWORD *index) override;
  STDMETHODIMP GetComponentName(DWORD index, IZELString **name) override;
  STDMETHODIMP RevokeExtension(IZELString *name) override;

  void RegisterBuiltins();
  void Clear();

 private:
  HRESULT Add(IVEKClassObject *classObject, const GUID *category);
  struct Entry {
    CComPtr<IVEKClassObject> object;
    DWORD component = 0;
  };
  CriticalSection mutex_;
  std::map<DWORD, Entry> classes_;
  std::map<GUID, std::vector<DWORD>> categories_;
  std::vector<std::u16string> components_{std::u16string()};
  std::vector<DWORD> open_;  // stack of open components
};

class ObserverRegistry final : public qv::ImmortalObject<IVEKObserverRegistry> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP Attach(ISubject *subject, IObserver *observer) override;
  STDMETHODIMP Detach(ISubject *subject, IObserver *observer) override;
  STDMETHODIMP Notify(ISubject *subject, DWORD eventId, void *args) override;
  STDMETHODIMP AttachForEvent(ISubject *subject, IObserver *observer, DWORD eventId,
                              DWORD flags) override;
  STDMETHODIMP SubjectDestroyed(ISubject *subject) override;
  STDMETHODIMP ObserverDestroyed(IObserver *observer) override;
  STDMETHODIMP NotifyEx(ISubject *subject, DWORD eventId, void *args, DWORD flags) override;
  STDMETHODIMP UnlinkSubject(ISubject *subject) override;
  STDMETHODIMP LinkSubject(ISubject *subject, ISubject *parent) override;

  void Clear();

 private:
  struct Attachment {
    IObserver *observer;
    bool all = false;
    std::set<DWORD> ids;
    DWORD flags = 0;
    std::atomic<bool> alive{true};
  };
  struct SubjectEntry {
    std::vector<std::shared_ptr<Attachment>> attachments;
    ISubject *parent = nullptr;
  };
  HRESULT AttachImpl(ISubject *subject, IObserver *observer, bool all, DWORD eventId, DWORD flags);
  void DropIfEmpty(ISubject *subject);

  CriticalSection mutex_;
  std::unordered_map<ISubject *, SubjectEntry> subjects_;
};

class MessageRouter final : public qv::ImmortalObject<IMessageRouter> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP Deliver(IMessage *message, IMessageHandler *target) override;
};

class MessageClassRegistry final : public qv::ImmortalObject<IVEKMessageClassRegistry> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP Register(DWORD reserved, IMsgIdMessageClassObject *classObject) override;
  STDMETHODIMP Unregister(DWORD reserved, IMsgIdMessageClassObject *classObject) override;
  STDMETHODIMP EnumClasses(DWORD reserved, IEnumUnknown **items) override;
  STDMETHODIMP FindByName(DWORD reserved, IZELString *name,
                          IMsgIdMessageClassObject **classObject) override;
  STDMETHODIMP FindByDispId(DWORD reserved, LONG dispId,
                            IMsgIdMessageClassObject **classObject) override;
  STDMETHODIMP GetDispId(DWORD reserved, IMsgIdMessageClassObject *classObject,
                         LONG *dispId) override;

  void Clear();

 private:
  struct Entry {
    CComPtr<IMsgIdMessageClassObject> object;
    std::u16string folded;
    LONG dispId;
  };
  // The first entry under each folded name, from classes_.
  void IndexNames();

  // Hash and equality of folded names, also over views (look-ups fold into a buffer).
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const noexcept {
      return std::hash<std::u16string_view>()(s);
    }
  };

  std::mutex mutex_;
  std::vector<Entry> classes_;  // registration order
  // Folded name to the first registered object under it; object to dispatch id.
  std::unordered_map<std::u16string, IMsgIdMessageClassObject *, NameHash, std::equal_to<>> byName_;
  std::unordered_map<IMsgIdMessageClassObject *, LONG> dispIds_;

  // Dispatch number (dispatch id less VEK_FIRST_MESSAGE_DISPID) to its object, null once
  // unregistered, read without the lock: chunks are made once and never moved, and an object
  // that leaves keeps the registry's reference (in retired_) until Clear, so a reader that
  // saw it may still count it. Numbers beyond the table are found under the lock.
  static constexpr size_t kChunkSize = 1024;
  static constexpr size_t kChunks = 64;
  using Slot = std::atomic<IMsgIdMessageClassObject *>;
  IMsgIdMessageClassObject *SlotValue(size_t number) const;
  void SetSlot(size_t number, IMsgIdMessageClassObject *object);
  std::atomic<Slot *> chunks_[kChunks] = {};
  std::vector<std::unique_ptr<Slot[]>> chunkStore_;
  std::vector<CComPtr<IMsgIdMessageClassObject>> retired_;
  LONG nextNumber_ = 0;
};

class BootLog final : public qv::ImmortalObject<IVEKBootLog, IVEKInfo> {
 public:
  BootLog();
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP Write(IZELString *text) override;
  STDMETHODIMP GetInfo(DWORD *startTick) override;

 private:
  CriticalSection mutex_;
  DWORD startTick_;
};

class FrameworkCore final : public qv::ImmortalObject<IVEKFrameworkCore> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP Start() override;
  STDMETHODIMP Stop() override;

 private:
  CriticalSection mutex_;
  bool started_ = false;
};

MessageFactory &Factory();
ClassRegistry &Registry();
ObserverRegistry &Observers();
MessageRouter &Router();
MessageClassRegistry &MessageClasses();
BootLog &TheBootLog();
FrameworkCore &Core();
ISettingsRegistrar *GlobalRegistrar();
// The built-in class objects.
IVEKClassObject *SettingsRegistrarClass();
IVEKClassObject *MessageMakerClass();
IVEKClassObject *KeyFactoryClass();
IVEKClassObject *MessageCollectorClass();
IVEKClassObject *IdMessageMakerClass();
IVEKClassObject *TarReaderClass();
// Clears the process-wide registrar (Stop).
void ClearGlobalRegistrar();

// A built-in class object: IVEKClassObject's four operations for a class without a GUID.
template <class Base>
class BuiltinClass : public qv::ImmortalObject<Base> {
 public:
  BuiltinClass(DWORD classId, const char16_t *name) : classId_(classId), name_(name) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<Base, IVEKClassObject, IGenericClassObject>(this, iid, out);
  }
  STDMETHODIMP GetClassId(DWORD *classId) override {
    if (!classId) return E_POINTER;
    *classId = classId_;
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **guid) override {
    if (!guid) return E_POINTER;
    *guid = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetName(IZELString **name) override { return PutString(name_, name); }
  STDMETHODIMP IsOtherGuid(const GUID *guid) override { return guid == nullptr ? S_OK : S_FALSE; }

 protected:
  // CreateInstance of a class whose new object make (out pointer) gives as an I: no
  // aggregation, then the object's answer for iid.
  template <class I, class Make>
  static HRESULT CreateFrom(IUnknown *outer, REFIID iid, void **object, Make make) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    CComPtr<I> made;
    HRESULT hr = make(&made);
    return FAILED(hr) ? hr : made->QueryInterface(iid, object);
  }

 private:
  DWORD classId_;
  const char16_t *name_;
};

}  // namespace vek
