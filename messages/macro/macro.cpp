// The macro object, its class object and the library's element.
#include "messages/macro/macro.h"

#include <atomic>
#include <ctime>

#include "framework/vekcore.h"
#include "messages/messagecontainer.h"
#include "messages/persistclass.h"
#include "messages/values/valueio.h"
#include "platform/base/hresult.h"
#include "platform/com/refcount.h"
#include "storage/zelstg.h"

namespace {

// A private face through which SetMacroCreationTime finds its own objects.
QV_DEFINE_IID(IMacroObjectSelf, "{5B0E6F4C-6A55-4D1E-9C4B-2E7A0D3C9F11}");

// Makes a new BSTR for each call; the receiver owns it and frees it.
BSTR NewBSTR(const ZEL::String &text) { return SysAllocString(text.c_str()); }

// Reads into a local string, so v changes only when the whole text has arrived and the stream is
// still good.
bool ReadText(IBinInStream *in, ZEL::String &v) {
  if (!msgio::Good(in)) return false;
  ZEL::String s;
  if (FAILED(in->ReadString(s.Out())) || !msgio::Good(in)) return false;
  v = s;
  return true;
}

// A macro made of two COM objects that act as one: this outer object keeps the name, menu
// placement, command id and creation time, while an aggregated message container keeps the steps.
// Callers reach the steps by asking the macro for IMessageContainer.
class MacroObject final : public IMacro, public IMacroMenuItem, public IPersistObject {
 public:
  // A new macro is stamped with the current time; Load and SetCreationTime replace the stamp.
  MacroObject() : m_seconds(double(std::time(nullptr))) {
    IUnknown *inner = nullptr;
    // Passing Outer makes the container part of this object. COM aggregation requires that
    // IID_IUnknown be asked for here, which yields the container's own inner unknown; Attach takes
    // over that reference without adding one.
    if (SUCCEEDED(MessageContainerClass()->CreateInstance(Outer(), IID_IUnknown,
                                                          reinterpret_cast<void **>(&inner))))
      m_container.Attach(inner);
    // Any failure to make the container ends construction, so the other methods use m_container
    // without testing it.
    if (!m_container) throw std::bad_alloc();
  }
  MacroObject(const MacroObject &) = delete;
  MacroObject &operator=(const MacroObject &) = delete;

  DWORD ClassId() const { return VEKClassIds::Macro; }
  IPersistObject *AsPersist() { return this; }

  // The aggregated container is asked last; of what it answers only IMessageContainer is not
  // answered before it.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // IMacroObjectSelf is answered with the IMacro face, which is what SetMacroCreationTime casts
    // back to MacroObject.
    return qv::QueryInterfaceList<IMacro, IMacroMenuItem, IPersistObject,
                                  qv::As<IMacroObjectSelf, IMacro>,
                                  qv::ThenAsk<&MacroObject::m_container>>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  // IMacro
  STDMETHODIMP GetName(BSTR *name) override {
    if (!name) return E_POINTER;
    *name = NewBSTR(m_name);
    return S_OK;
  }
  STDMETHODIMP GetStepCount(DWORD *count) override {
    if (!count) return E_POINTER;
    *count = 0;
    // The count comes from the container each time, so no second count has to be kept in step with
    // it.
    return Container()->GetCount(count);
  }
  STDMETHODIMP GetMenuPlacement(BSTR *path, BSTR *item) override {
    if (!path || !item) return E_POINTER;
    *path = NewBSTR(m_path);
    *item = NewBSTR(m_item);
    return S_OK;
  }
  STDMETHODIMP GetCommandId(DWORD *id) override {
    if (!id) return E_POINTER;
    *id = m_commandId;
    return S_OK;
  }
  STDMETHODIMP GetCreationTime(double *seconds, double *zone) override {
    if (!seconds || !zone) return E_POINTER;
    *seconds = m_seconds;
    *zone = m_zone;
    return S_OK;
  }

  // IMacroMenuItem
  STDMETHODIMP SetText(const OLECHAR *name) override {
    // A null name is taken as an empty one; SetPlacement treats its two texts the same way.
    m_name = ZEL::String::FromWide(name ? name : u"");
    return S_OK;
  }
  STDMETHODIMP SetCommandId(DWORD id) override {
    m_commandId = id;
    return S_OK;
  }
  STDMETHODIMP SetPlacement(const OLECHAR *path, const OLECHAR *item) override {
    m_path = ZEL::String::FromWide(path ? path : u"");
    m_item = ZEL::String::FromWide(item ? item : u"");
    return S_OK;
  }

  // IPersistObject
  STDMETHODIMP Load(IBinInStream *in) override {
    if (!in) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      WORD version = 0;
      if (!msgio::ReadU16(in, version)) return E_FAIL;
      // Versions 0 and 1 are both accepted and read with the same layout.
      if (version > 1) return ZEL::kErrNewerVersion;
      // The macro's own fields are read into locals and assigned only after the container has
      // loaded too, so a failed load leaves name, placement, id and times unchanged.
      ZEL::String name, path, item;
      DWORD id = 0;
      double seconds = 0, zone = 0;
      if (!ReadText(in, name) || !ReadText(in, path) || !ReadText(in, item) ||
          !msgio::ReadValue(in, id) || !msgio::ReadValue(in, seconds) ||
          !msgio::ReadValue(in, zone))
        return E_FAIL;
      CComPtr<IPersistObject> container;
      // The inner unknown must be asked. The macro's own QueryInterface would answer
      // IPersistObject with the macro itself, and Load would call itself again.
      m_container->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&container.p));
      const HRESULT hr = container->Load(in);
      if (FAILED(hr)) return hr;
      if (!msgio::Good(in)) return E_FAIL;
      m_name = name;
      m_path = path;
      m_item = item;
      m_commandId = id;
      m_seconds = seconds;
      m_zone = zone;
      return S_OK;
    });
  }
  STDMETHODIMP Save(IBinOutStream *out) override {
    if (!out) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      // Writes what Load expects in the same order: version 1, name, path, item, command id, the
      // two times, then the container.
      msgio::WriteU16(out, 1);
      for (const ZEL::String *s : {&m_name, &m_path, &m_item})
        if (msgio::Good(out)) out->WriteString(s->AsInterface());
      msgio::WriteValue(out, m_commandId);
      msgio::WriteValue(out, m_seconds);
      msgio::WriteValue(out, m_zone);
      CComPtr<IPersistObject> container;
      // Goes to the inner unknown for the same reason as in Load: the macro's own face would lead
      // back into this Save.
      m_container->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&container.p));
      const HRESULT hr = container->Save(out);
      if (FAILED(hr)) return hr;
      return msgio::Good(out) ? S_OK : E_FAIL;
    });
  }
  STDMETHODIMP GetClassId(DWORD *classId) override {
    if (!classId) return E_POINTER;
    *classId = VEKClassIds::Macro;
    return S_OK;
  }

  // Not part of an interface; SetMacroCreationTime reaches it after proving that the object is of
  // this class.
  void SetCreationTime(double seconds, double zone) {
    m_seconds = seconds;
    m_zone = zone;
  }

  ~MacroObject() = default;

 private:
  // The class inherits IUnknown through three interfaces, so a plain conversion would be
  // ambiguous; the cast picks the one under IMacro.
  IUnknown *Outer() { return static_cast<IMacro *>(this); }
  // The container's face, without an added reference (the inner object lives as long as
  // this one).
  IMessageContainer *Container() {
    IMessageContainer *c = nullptr;
    m_container->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c));
    // In an aggregate the reference QueryInterface added was counted on the macro, so this takes
    // it back there. The caller must itself hold a reference to the macro, or the count would fall
    // to zero here.
    c->Release();
    return c;
  }

  friend qv::CallsLastRelease<MacroObject, 0>;
  void LastRelease() {
    // The container's last reference goes first; it must not call back into a dead outer.
    m_refs.Set(1);
    // With the count set to 1, an AddRef and Release pair from the container during its teardown
    // goes 1, 2, 1 and does not reach zero, so LastRelease is not entered a second time.
    m_container.Release();
    delete this;
  }
  // Counts with interlocked operations, as ATL's multithreaded model does; the other members have
  // no lock.
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::CallsLastRelease<MacroObject, 0>> m_refs;
  CComPtr<IUnknown> m_container;  // the inner unknown of the aggregated container
  ZEL::String m_name, m_path, m_item;
  DWORD m_commandId = 0;
  double m_seconds = 0;
  double m_zone = 0;
};

VEKPersistClass<MacroObject> g_macroClass("VEKMacro");

// Takes the BSTR over: callers do not free or use it afterwards. A null BSTR becomes an empty
// string.
ZEL::String TakeBSTR(BSTR b) {
  if (!b) return ZEL::String();
  return ZEL::String::FromBSTR(&b);
}

}  // namespace

IGenericClassObject *MacroClass() { return &g_macroClass; }

HRESULT SetMacroCreationTime(IMacro *macro, double seconds, double zone) {
  if (!macro) return E_POINTER;
  CComPtr<IMacro> self;
  // Only a MacroObject is expected to answer this private id, which is what makes the downcast
  // below valid. Another implementation of IMacro gets E_INVALIDARG.
  if (FAILED(macro->QueryInterface(IID_IMacroObjectSelf, reinterpret_cast<void **>(&self.p))))
    return E_INVALIDARG;
  static_cast<MacroObject *>(self.p)->SetCreationTime(seconds, zone);
  return S_OK;
}

// ---- Macro

Macro::Macro() {
  // The macro is made through the registry, so its class must be registered by then. Otherwise
  // m_macro stays null, and the methods below answer an empty text or 0, or do nothing.
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry()) {
    CComPtr<IUnknown> made;
    if (SUCCEEDED(registry->CreateInstance(nullptr, VEKClassIds::Macro, IID_IUnknown,
                                           reinterpret_cast<void **>(&made.p))) &&
        made)
      made->QueryInterface(IID_IMacro, reinterpret_cast<void **>(&m_macro.p));
  }
  // The default text is a resource this program does not hold: empty.
  SetMenuPlacement(ZEL::String(), ZEL::String(), ZEL::String());
}

ZEL::String Macro::GetName() const {
  BSTR name = nullptr;
  if (!m_macro || FAILED(m_macro->GetName(&name))) return ZEL::String();
  return TakeBSTR(name);
}

DWORD Macro::GetCommandId() const {
  DWORD id = 0;
  if (!m_macro || FAILED(m_macro->GetCommandId(&id))) return 0;
  return id;
}

// Derives three texts from its arguments: "Tools", "Run" and "Macro1" give the path "Tools|Run",
// the item "Run" and the name "Macro1:Run". The separators are added even to empty parts, so the
// constructor's call leaves the path "|" and the name ":".
void Macro::SetMenuPlacement(const ZEL::String &first, const ZEL::String &second,
                             const ZEL::String &third) {
  if (!m_macro) return;
  CComPtr<IMacroMenuItem> item;
  if (FAILED(m_macro->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p))))
    return;
  // Copies are extended here because the arguments are const and second is needed unchanged in
  // both texts and as the item.
  ZEL::String path = first, text = third;
  path += u"|";
  path += second;
  text += u":";
  text += second;
  item->SetPlacement(path.c_str(), second.c_str());
  item->SetText(text.c_str());
}

ZEL::String Macro::GetMenuPlacementFirst() const {
  BSTR path = nullptr, item = nullptr;
  if (!m_macro || FAILED(m_macro->GetMenuPlacement(&path, &item))) return ZEL::String();
  // The getter hands over both strings, so the one not wanted is passed to TakeBSTR as well and
  // its result dropped.
  TakeBSTR(item);
  // This is the joined path as SetMenuPlacement stored it, "Tools|Run" in its example.
  return TakeBSTR(path);
}

// Answers the item alone, which is the second argument of SetMenuPlacement unchanged. The path is
// taken over and dropped.
ZEL::String Macro::GetMenuPlacementSecond() const {
  BSTR path = nullptr, item = nullptr;
  if (!m_macro || FAILED(m_macro->GetMenuPlacement(&path, &item))) return ZEL::String();
  TakeBSTR(path);
  return TakeBSTR(item);
}
