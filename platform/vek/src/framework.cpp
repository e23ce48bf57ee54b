// The router, the message-class registry, the boot log, the framework core, the class object
// CLSID_VEKFrameWork and the library's exports.
#include <cstdio>

#include "platform/com/oleauto.h"
#include "platform/kernel/systime.h"
#include "platform/vek/src/services_internal.h"

#define VEK_EXPORT __attribute__((visibility("default")))

namespace vek {

// Milliseconds in 32 bits, which wrap to 0 after about 49.7 days, so ticks should be compared by
// unsigned difference.
DWORD TickNow() { return GetTickCount(); }

// --- router -----------------------------------------------------------------------------

STDMETHODIMP MessageRouter::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IMessageRouter>(this, iid, out);
}

STDMETHODIMP MessageRouter::Deliver(IMessage *message, IMessageHandler *target) {
  if (!message || !target) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    // Both objects are held for the whole call: the handler may drop the last outside reference to
    // the message or to itself while it runs.
    CComPtr<IMessage> holdMessage(message);
    CComPtr<IMessageHandler> holdTarget(target);
    // Any nonzero answer counts as handled and gives S_OK; zero gives S_FALSE, which is still a
    // success code.
    return target->HandleMessage(message) != 0 ? S_OK : S_FALSE;
  });
}

// --- message-class registry ---------------------------------------------------------------

STDMETHODIMP MessageClassRegistry::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKMessageClassRegistry>(this, iid, out);
}

// Asks the class object for its id and name before taking the lock, because those calls run code
// outside the registry. A class object that is already registered gets S_FALSE and keeps its first
// dispId.
STDMETHODIMP MessageClassRegistry::Register(DWORD, IMsgIdMessageClassObject *classObject) {
  if (!classObject) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    DWORD id = 0;
    HRESULT hr = classObject->GetId(&id);
    if (FAILED(hr)) return hr;
    BSTR bstr = nullptr;
    hr = classObject->GetName(&bstr);
    if (FAILED(hr)) return hr;
    // A null BSTR has length 0 and becomes an empty name. The length comes from the BSTR itself,
    // so embedded zeros survive.
    std::u16string name(bstr ? bstr : u"", SysStringLen(bstr));
    SysFreeString(bstr);
    {
      std::lock_guard lock(mutex_);
      // Tested before nextNumber_ advances, so a repeated registration uses up no number.
      if (dispIds_.count(classObject)) return S_FALSE;
      // Unregister and Clear leave nextNumber_ as it is, so the dispId of a removed class is not
      // given to a later one.
      const LONG dispId = VEK_FIRST_MESSAGE_DISPID + nextNumber_++;
      std::u16string folded = FoldCase(name);
      // The first class to take a name keeps it; later ones with the same folded name are still
      // registered but not found by it. This must come before the move below empties folded.
      if (!folded.empty()) byName_.try_emplace(folded, classObject);
      classes_.push_back(
          Entry{CComPtr<IMsgIdMessageClassObject>(classObject), std::move(folded), dispId});
      // Published after classes_ holds its reference, since FindByDispId can pick the pointer up
      // without the lock from here on.
      SetSlot(size_t(dispId - VEK_FIRST_MESSAGE_DISPID), classObject);
      dispIds_.emplace(classObject, dispId);
    }
    // Done after the registry lock is released, so this lock is not held while the factory takes
    // its own.
    if (!name.empty()) Factory().NameId(id, name);
    return S_OK;
  });
}

STDMETHODIMP MessageClassRegistry::Unregister(DWORD, IMsgIdMessageClassObject *classObject) {
  if (!classObject) return E_POINTER;
  std::lock_guard lock(mutex_);
  for (auto it = classes_.begin(); it != classes_.end(); ++it) {
    if (it->object.p == classObject) {
      SetSlot(size_t(it->dispId - VEK_FIRST_MESSAGE_DISPID), nullptr);
      dispIds_.erase(classObject);
      // A FindByDispId on another thread may have read the slot just before it was cleared and not
      // yet called AddRef. Moving the reference to retired_ instead of dropping it keeps the
      // object alive until Clear.
      retired_.push_back(std::move(it->object));
      classes_.erase(it);
      // The removed class may have been hiding another of the same name. If A and then B
      // registered as "Foo", the name led to A, and after the rebuild it leads to B.
      IndexNames();
      return S_OK;
    }
  }
  return S_FALSE;
}

// Rebuilds the name index in registration order, so the earliest remaining class wins a shared
// name. The caller must hold mutex_.
void MessageClassRegistry::IndexNames() {
  byName_.clear();
  for (auto &e : classes_)
    if (!e.folded.empty()) byName_.try_emplace(e.folded, e.object.p);
}

STDMETHODIMP MessageClassRegistry::EnumClasses(DWORD, IEnumUnknown **items) {
  if (!items) return E_POINTER;
  *items = nullptr;
  return qv::ComBoundary([&] {
    std::vector<CComPtr<IUnknown>> list;
    {
      // The lock covers only the copying. The enumerator gets its own references, so later changes
      // to the registry do not affect it.
      std::lock_guard lock(mutex_);
      for (auto &e : classes_) list.emplace_back(e.object.p);
    }
    return MakeEnum(std::move(list), items);
  });
}

STDMETHODIMP MessageClassRegistry::FindByName(DWORD, IZELString *name,
                                              IMsgIdMessageClassObject **classObject) {
  if (!classObject) return E_POINTER;
  *classObject = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    // Names of our own strings are read in place and folded into a buffer on the stack.
    char16_t buffer[128];
    std::u16string longer;
    std::u16string_view folded;
    // Only strings of the library's own kind are read directly; for others data stays null and
    // ReadString fetches the text below.
    const WCHAR *data = name && name->GetKind() == kStringKind ? name->GetData() : nullptr;
    const size_t length = data ? name->Length() : 0;
    // Up to 128 characters fit the buffer and need no heap allocation. A string of 129 goes
    // through FoldCase.
    if (data && length <= std::size(buffer)) {
      for (size_t i = 0; i < length; ++i) buffer[i] = FoldChar(data[i]);
      folded = std::u16string_view(buffer, length);
    } else {
      longer = FoldCase(data ? std::u16string(data, length) : ReadString(name));
      folded = longer;
    }
    // Unnamed classes are not indexed, so an empty name can match nothing.
    if (folded.empty()) return S_FALSE;
    std::lock_guard lock(mutex_);
    const auto found = byName_.find(folded);
    if (found == byName_.end()) return S_FALSE;
    *classObject = found->second;
    (*classObject)->AddRef();
    return S_OK;
  });
}

STDMETHODIMP MessageClassRegistry::FindByDispId(DWORD, LONG dispId,
                                                IMsgIdMessageClassObject **classObject) {
  if (!classObject) return E_POINTER;
  *classObject = nullptr;
  // Widened to 64 bits first, as subtracting from a very negative dispId could overflow a LONG.
  const LONGLONG number = LONGLONG(dispId) - VEK_FIRST_MESSAGE_DISPID;
  if (number < 0) return S_FALSE;
  // Numbers within the slot table are resolved by atomic loads alone, without the lock. Larger
  // ones fall through to the locked search of classes_.
  if (ULONGLONG(number) < kChunks * kChunkSize) {
    *classObject = SlotValue(size_t(number));
    if (!*classObject) return S_FALSE;
    (*classObject)->AddRef();
    return S_OK;
  }
  std::lock_guard lock(mutex_);
  for (auto &e : classes_) {
    if (e.dispId == dispId) {
      *classObject = e.object.p;
      (*classObject)->AddRef();
      return S_OK;
    }
  }
  return S_FALSE;
}

STDMETHODIMP MessageClassRegistry::GetDispId(DWORD, IMsgIdMessageClassObject *classObject,
                                             LONG *dispId) {
  if (!classObject || !dispId) return E_POINTER;
  std::lock_guard lock(mutex_);
  const auto found = dispIds_.find(classObject);
  if (found == dispIds_.end()) return E_INVALIDARG;
  *dispId = found->second;
  return S_OK;
}

// The acquire loads pair with the release stores in SetSlot: a reader that sees a chunk also sees
// its slots initialized. A chunk not yet created reads as null.
IMsgIdMessageClassObject *MessageClassRegistry::SlotValue(size_t number) const {
  Slot *chunk = chunks_[number / kChunkSize].load(std::memory_order_acquire);
  return chunk ? chunk[number % kChunkSize].load(std::memory_order_acquire) : nullptr;
}

// Callers hold mutex_, so there is one writer at a time and the chunk pointer can be loaded
// relaxed. A number beyond the table is ignored; FindByDispId searches the list for those.
void MessageClassRegistry::SetSlot(size_t number, IMsgIdMessageClassObject *object) {
  if (number >= kChunks * kChunkSize) return;
  Slot *chunk = chunks_[number / kChunkSize].load(std::memory_order_relaxed);
  if (!chunk) {
    // chunkStore_ owns the chunk while chunks_ only points to it. Chunks stay allocated even
    // through Clear, because readers use them without the lock.
    chunkStore_.push_back(std::make_unique<Slot[]>(kChunkSize));
    chunk = chunkStore_.back().get();
    // Every slot must be null before the chunk pointer is published, or a lock-free reader could
    // take an indeterminate value for an object.
    for (size_t i = 0; i < kChunkSize; ++i) chunk[i].store(nullptr, std::memory_order_relaxed);
    chunks_[number / kChunkSize].store(chunk, std::memory_order_release);
  }
  chunk[number % kChunkSize].store(object, std::memory_order_release);
}

void MessageClassRegistry::Clear() {
  // These are declared before the lock guard and so destroyed after it: the class objects are
  // released with the mutex free, and their destructors may call back into the registry.
  std::vector<Entry> classes;
  std::vector<CComPtr<IMsgIdMessageClassObject>> retired;
  std::lock_guard lock(mutex_);
  for (auto &e : classes_) SetSlot(size_t(e.dispId - VEK_FIRST_MESSAGE_DISPID), nullptr);
  classes.swap(classes_);
  retired.swap(retired_);
  byName_.clear();
  dispIds_.clear();
}

// --- boot log ---------------------------------------------------------------------------

BootLog::BootLog() : startTick_(TickNow()) {}

STDMETHODIMP BootLog::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKBootLog, IVEKInfo>(this, iid, out);
}

STDMETHODIMP BootLog::Write(IZELString *text) {
  return qv::ComBoundary([&] {
    std::u16string s = ReadString(text);
    std::string line = "ZELBOOTLOG: ";
    line.reserve(line.size() + s.size() + 1);
    // Line breaks and non-ASCII units become '?', so each entry stays on one line of plain ASCII.
    // "a\nb" is written as "a?b".
    for (char16_t c : s) line += (c < 0x80 && c != u'\n' && c != u'\r') ? char(c) : '?';
    line += '\n';
    // The line is complete by now, so the lock covers just the write and flush, and entries from
    // several threads do not mix.
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return S_OK;
  });
}

STDMETHODIMP BootLog::GetInfo(DWORD *startTick) {
  if (startTick) *startTick = startTick_;
  return S_OK;
}

// --- framework core -------------------------------------------------------------------------

// The core answers its own face; every service's face is that service's object.
STDMETHODIMP FrameworkCore::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKFrameworkCore, qv::Member<&Factory, IMessageFactory>,
                                qv::Member<&Registry, IVEKClassRegistry>,
                                qv::Member<&Router, IMessageRouter>,
                                qv::Member<&Observers, IVEKObserverRegistry>,
                                qv::Member<&MessageClasses, IVEKMessageClassRegistry>,
                                qv::Member<&GlobalRegistrar, ISettingsRegistrar>,
                                qv::Member<&TheBootLog, IVEKBootLog, IVEKInfo>>(this, iid, out);
}

// Registers the built-in classes once per start; a second Start without a Stop between gets
// S_FALSE and changes nothing.
STDMETHODIMP FrameworkCore::Start() {
  return qv::ComBoundary([&]() -> HRESULT {
    std::lock_guard lock(mutex_);
    if (started_) return S_FALSE;
    started_ = true;
    Registry().RegisterBuiltins();
    return S_OK;
  });
}

// Empties the services without destroying them, so references to them stay valid and Start can run
// again. The factory is not cleared here.
STDMETHODIMP FrameworkCore::Stop() {
  return qv::ComBoundary([&]() -> HRESULT {
    std::lock_guard lock(mutex_);
    if (!started_) return S_FALSE;
    started_ = false;
    Registry().Clear();
    Observers().Clear();
    MessageClasses().Clear();
    ClearGlobalRegistrar();
    return S_OK;
  });
}

// --- the services ---------------------------------------------------------------------------

MessageFactory &Factory() {
  // Created on first use, with initialization guarded by the language against concurrent callers.
  // It is never deleted, so no destructor at exit can pull it from under a late caller; the
  // accessors below do the same.
  static auto *p = new MessageFactory;
  return *p;
}
ClassRegistry &Registry() {
  static auto *p = new ClassRegistry;
  return *p;
}
ObserverRegistry &Observers() {
  static auto *p = new ObserverRegistry;
  return *p;
}
MessageRouter &Router() {
  static auto *p = new MessageRouter;
  return *p;
}
MessageClassRegistry &MessageClasses() {
  static auto *p = new MessageClassRegistry;
  return *p;
}
BootLog &TheBootLog() {
  static auto *p = new BootLog;
  return *p;
}
FrameworkCore &Core() {
  static auto *p = new FrameworkCore;
  return *p;
}

}  // namespace vek

// The services are immortal: they live until the process ends, so the library is never
// unloaded (DllCanUnloadNow answers S_FALSE).
extern "C" VEK_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    if (clsid == CLSID_VEKFrameWork) return vek::Core().QueryInterface(iid, object);
    if (clsid == CLSID_VEKBootLog) return vek::TheBootLog().QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
  });
}

extern "C" VEK_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }
