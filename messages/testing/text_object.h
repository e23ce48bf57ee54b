// A class with a text form for the tests of argument objects: its class object is named
// "InputGain", and an object's text is what SetText gave it ("refused" is refused).
#pragma once

#include "messages/script/scripttext.h"
#include "platform/base/guid.h"
#include "platform/com/refcount.h"
#include "platform/com/unknown_impl.h"
#include "platform/vek/vek.h"
#include "utility/text/zelstring.h"

namespace msgtest {

using ZEL::String;

// Gives tests a persistable object with a text form and the class object that makes it. GainClass
// answers for its id, GUID and name, and CreateInstance passes its id to a new GainObject, so both
// report the same class id. The text goes in through SetText and comes out through GetText; binary
// Load and Save are not implemented.
class GainObject final : public qv::HeapObject<IPersistObject, IPersistObjectText> {
 public:
  explicit GainObject(DWORD classId) : m_classId(classId) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IPersistObject, IPersistObjectText>(this, iid, out);
  }
  STDMETHODIMP Load(IBinInStream *) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IBinOutStream *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassId(DWORD *classId) override {
    *classId = m_classId;
    return S_OK;
  }
  STDMETHODIMP SetText(IZELString *text) override {
    // The text is kept before it is judged, so GetText hands out "refused" too after SetText has
    // failed with it.
    m_text = String::FromInterface(text);
    return m_text.ToStdWString() == u"refused" ? E_FAIL : S_OK;
  }
  STDMETHODIMP GetText(IZELString **text) override {
    m_text.GetInterface(text);
    return S_OK;
  }

 private:
  DWORD m_classId;
  String m_text;
};

// The class object the registry makes GainObjects with.
class GainClass final : public qv::ImmortalObject<IGenericClassObject> {
 public:
  explicit GainClass(DWORD classId) : m_classId(classId) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IGenericClassObject, IVEKClassObject>(this, iid, out);
  }
  STDMETHODIMP GetClassId(DWORD *classId) override {
    *classId = m_classId;
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **guid) override {
    static constexpr GUID kGuid = qv::MakeGuid("{5A1E0C3B-7F00-4D2A-9E11-00000000A093}");
    *guid = &kGuid;
    return S_OK;
  }
  STDMETHODIMP GetName(IZELString **name) override {
    String(u"InputGain").GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return S_FALSE; }
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // QueryInterface takes the caller's reference and the Release gives up the one the object was
    // made with. If the interface is not supported, that Release is the last one and the object
    // goes.
    auto *made = new GainObject(m_classId);
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
  }

 private:
  DWORD m_classId;
};

}  // namespace msgtest
