// Class objects of the framework's program side, the process-wide list through which static
// class objects get registered, the start-up log, and settings keys.
//
// Registration list: singly linked, head first, with one constant-initialised head in this
// library. A static class object links itself at the head when it is constructed (so the
// list runs in reverse construction order) and unlinks itself when destroyed. Start-up
// registers every node with the class registry once, before the main window exists; an
// extension loaded later registers the nodes its own statics added (those above the head it
// noted before loading). Construction and registration run before other threads exist or on
// the GUI thread; the list is locked all the same.
#pragma once

#include <atomic>

#include "framework/vekcore.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

// A node of the registration list.
class VEKClassObject {
 public:
  VEKClassObject(const VEKClassObject &) = delete;
  VEKClassObject &operator=(const VEKClassObject &) = delete;

  virtual IVEKClassObject *GetClassObject() = 0;

  VEKClassObject *Next() const { return m_next; }
  static VEKClassObject *Head();

 protected:
  VEKClassObject();  // links at the head
  virtual ~VEKClassObject();

 private:
  VEKClassObject *m_next = nullptr;
};

// The four class-object operations over a name, a GUID (or none) and a class id. The class
// id is a constant or a function asked once, on first use (never during static
// construction, so that dynamic ids are given their space only once the framework runs).
// Counting is the derived class's: a class object that start-up registers by itself (not
// through the registration list) may be a counted heap object.
template <class I>
class VEKClassObjectIdentity : public I {
 public:
  VEKClassObjectIdentity(const GUID *guid, const WCHAR *name, DWORD classId)
      : m_guid(guid), m_name(name), m_classId(classId) {}
  VEKClassObjectIdentity(const GUID *guid, const WCHAR *name, DWORD (*classIdSource)())
      : m_guid(guid), m_name(name), m_classIdSource(classIdSource) {}
  // An 8-bit (UTF-8) name; an empty one is the shared empty string.
  VEKClassObjectIdentity(const GUID *guid, const char *name, DWORD classId)
      : m_guid(guid), m_name(ZEL::String::FromUtf8(name ? name : "")), m_classId(classId) {}
  VEKClassObjectIdentity(const GUID *guid, const char *name, DWORD (*classIdSource)())
      : m_guid(guid),
        m_name(ZEL::String::FromUtf8(name ? name : "")),
        m_classIdSource(classIdSource) {}

  STDMETHODIMP GetClassId(DWORD *classId) override {
    if (!classId) return E_POINTER;
    *classId = ClassId();
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **guid) override {
    if (!guid) return E_POINTER;
    *guid = m_guid;
    return S_OK;
  }
  STDMETHODIMP GetName(IZELString **name) override {
    if (!name) return E_POINTER;
    m_name.GetInterface(name);
    return S_OK;
  }
  // S_OK when the pointer is the stored one, or both are non-null and the GUIDs equal.
  STDMETHODIMP IsOtherGuid(const GUID *guid) override {
    if (guid == m_guid) return S_OK;
    return guid && m_guid && *guid == *m_guid ? S_OK : S_FALSE;
  }

  // The class id, computed on first use; 0 while a dynamic id cannot be had yet.
  DWORD ClassId() const {
    DWORD id = m_classId.load(std::memory_order_acquire);
    if (id == 0 && m_classIdSource) {
      id = m_classIdSource();
      m_classId.store(id, std::memory_order_release);
    }
    return id;
  }
  const ZEL::String &Name() const { return m_name; }

 private:
  const GUID *m_guid;
  ZEL::String m_name;
  mutable std::atomic<DWORD> m_classId{0};
  DWORD (*m_classIdSource)() = nullptr;
};

// The base of static class objects: the identity above, on the registration list, counted
// from 0 and never deleted by a release (class objects live in static storage).
template <class I>
class VEKClassObjectBase : public VEKClassObjectIdentity<I>, public VEKClassObject {
 public:
  using VEKClassObjectIdentity<I>::VEKClassObjectIdentity;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<I, qv::Via<IVEKClassObject, I>>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  IVEKClassObject *GetClassObject() override { return this; }

 private:
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::NeverDelete<0>> m_refs;
};

namespace VEK {

// RegisterClassObject of each node from the head down to (not including) stopAt. S_OK, or
// the first failure (the rest are still registered); E_FAIL without a class registry.
HRESULT RegisterClassObjects(VEKClassObject *stopAt = nullptr);

// Writes the line to the boot log, serialised; nothing without a boot log.
void BootLogLine(const ZEL::String &text);
// Milliseconds since the boot log began, in the tick-count scale, advancing with the
// high-resolution counter from the first call (a one-time initialisation).
DWORD BootLogElapsedMs();

// Keys of the key factory. Each releases what *key held first, and leaves it null when no
// key is made (E_FAIL without a factory).
HRESULT CreateKey(ISettingsRegistrarKey **key, DWORD id);
HRESULT CreateKeyWithParams(ISettingsRegistrarKey **key, DWORD id, DWORD value, const GUID *object);
HRESULT CreateKeyWith3(ISettingsRegistrarKey **key, DWORD id, DWORD value1, DWORD value2,
                       const GUID *object);
HRESULT CreateKeyWith3Wide(ISettingsRegistrarKey **key, DWORD id, DWORD value1, DWORD value2,
                           ULONGLONG value3);
HRESULT CreateKeyWith3Int(ISettingsRegistrarKey **key, DWORD id, DWORD value1, DWORD value2,
                          LONG value3);

}  // namespace VEK
