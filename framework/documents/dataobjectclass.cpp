/*
 * Makes inner objects for aggregation that store a list of clipboard formats, and puts data
 * objects on the OLE clipboard or takes them off. CreateInner hands out the inner IUnknown;
 * through it the outer object reaches AddFormat and the enumerator, while references taken on
 * those faces count on the outer object. The class object remembers the last object given to
 * SetClipboard as a bare pointer, which ReleaseClipboard checks against OLE before use.
 * GetDataObjectClass looks the class object up in the registry and caches it, so the class must be
 * registered before a call can answer with it.
 */
#include "framework/documents/dataobjectclass.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

#include "framework/classobject.h"
#include "framework/vekcore.h"
#include "platform/com/atlcom.h"
#include "platform/com/objbase.h"
#include "platform/com/refcount.h"
#include "platform/com/unknown_impl.h"
#include "platform/ole/ole2.h"
#include "utility/arrays/arrays.h"
#include "utility/text/zelstring.h"

namespace {

// A task-memory copy of the record's target device, or null for none.
HRESULT CopyDevice(const DVTARGETDEVICE *from, DVTARGETDEVICE **to) {
  *to = nullptr;
  if (!from) return S_OK;
  // The fields before tdData take 12 bytes, so a tdSize of 8 is refused, while one of 40 copies
  // all 40 bytes, driver data included.
  if (from->tdSize < offsetof(DVTARGETDEVICE, tdData)) return E_INVALIDARG;
  auto *copy = static_cast<DVTARGETDEVICE *>(CoTaskMemAlloc(from->tdSize));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, from, from->tdSize);
  *to = copy;
  return S_OK;
}

// Copies of formats own their target-device copies.
struct CopyFormat {
  static HRESULT copy(FORMATETC *to, const FORMATETC *from) {
    // Works on a local record, so a failed device copy leaves *to untouched and no half-copied
    // record holds the source's ptd.
    FORMATETC record = *from;
    HRESULT hr = CopyDevice(from->ptd, &record.ptd);
    if (FAILED(hr)) return hr;
    *to = record;
    return S_OK;
  }
  // Nothing to prepare: copy overwrites the whole record and reads nothing from the old one.
  static void init(FORMATETC *) {}
  static void destroy(FORMATETC *p) {
    CoTaskMemFree(p->ptd);
    p->ptd = nullptr;
  }
};

using FormatEnum =
    ATL::CComObject<ATL::CComEnum<IEnumFORMATETC, &IID_IEnumFORMATETC, FORMATETC, CopyFormat>>;

// The inner object: its IDataObject faces delegate IUnknown to the outer object; the
// nested Own object is the inner IUnknown that counts and ends it.
class DataObjectAggBase final : public IVEKDataObjectInner {
 public:
  // The outer object owns this one, so m_outer is not counted; a reference back would form a cycle
  // that keeps both alive.
  explicit DataObjectAggBase(IUnknown *outer) : m_outer(outer), m_own(this) {}
  ~DataObjectAggBase() {
    for (FORMATETC &f : m_formats) CopyFormat::destroy(&f);
  }
  DataObjectAggBase(const DataObjectAggBase &) = delete;
  DataObjectAggBase &operator=(const DataObjectAggBase &) = delete;

  // Hands out the IUnknown that does not delegate. The outer object must hold this one: a
  // reference taken through the other faces would count on itself.
  IUnknown *Inner() { return &m_own; }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return m_outer->QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_outer->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_outer->Release(); }

  STDMETHODIMP GetData(FORMATETC *, STGMEDIUM *) override { return DV_E_FORMATETC; }
  STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC *) override { return E_NOTIMPL; }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Other direction values, not just DATADIR_GET, get the list.
    if (direction == DATADIR_SET) return E_FAIL;
    FormatEnum *e = nullptr;
    HRESULT hr = FormatEnum::CreateInstance(&e);
    if (FAILED(hr)) return hr;
    // AtlFlagCopy makes the enumerator copy the records through CopyFormat, so no owner has to be
    // kept alive and the third argument is null.
    hr = e->Init(m_formats.begin(), m_formats.end(), nullptr, ATL::AtlFlagCopy);
    if (SUCCEEDED(hr)) hr = e->QueryInterface(IID_IEnumFORMATETC, reinterpret_cast<void **>(out));
    // CreateInstance leaves the count at zero, so there is no reference to release and a failed
    // object is deleted directly. On success the query's reference is the caller's.
    if (FAILED(hr)) delete e;
    return hr;
  }
  STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }

  STDMETHODIMP AddFormat(const FORMATETC *format) override {
    if (!format) return E_POINTER;
    FORMATETC record;
    HRESULT hr = CopyFormat::copy(&record, format);
    if (FAILED(hr)) return hr;
    // Until Add succeeds, record alone owns its device copy, and a throw must free it here.
    // Afterwards the array element holds the same pointer and the destructor frees it, so the
    // local must not. Equal formats are not merged: adding one twice lists it twice.
    try {
      m_formats.Add(record);
    } catch (...) {
      CopyFormat::destroy(&record);
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  class Own final : public IUnknown {
   public:
    explicit Own(DataObjectAggBase *self) : m_self(self) {}
    // IUnknown is answered by this nested object, the other two ids by the enclosing one, whose
    // AddRef goes to the outer object.
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return qv::QueryInterfaceList<IUnknown,
                                    qv::Member<&Own::Self, IDataObject, IVEKDataObjectInner>>(
          this, iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
    // Own is a member and not a heap block of its own, so the count is given the enclosing object
    // to delete at zero.
    STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(Self()); }

   private:
    DataObjectAggBase *Self() { return m_self; }
    DataObjectAggBase *m_self;
    qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;  // deletes its outer object
  };

  IUnknown *m_outer;
  Own m_own;
  CArrayCtor<FORMATETC, 1, 8> m_formats;
};

class DataObjectBaseClass final
    : public qv::HeapObject<VEKClassObjectIdentity<IVEKDataObjectClass>> {
 public:
  DataObjectBaseClass() : RefCounted(nullptr, u"DataObjectBase", VEKClassIds::DataObjectBase) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKDataObjectClass, IVEKClassObject>(this, iid, out);
  }

  STDMETHODIMP CreateInner(IUnknown *outer, IUnknown **inner) override {
    if (!inner) return E_POINTER;
    *inner = nullptr;
    // The inner object's delegating methods call outer without a null test, so it must exist from
    // the start.
    if (!outer) return E_INVALIDARG;
    auto *object = new (std::nothrow) DataObjectAggBase(outer);
    if (!object) return E_OUTOFMEMORY;
    *inner = object->Inner();
    (*inner)->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetClipboard(IDataObject *data) override {
    HRESULT hr = OleSetClipboard(data);
    // Remembered whatever OleSetClipboard answers; ReleaseClipboard compares the pointer with the
    // clipboard before calling through it.
    m_clipboard = data;
    return hr;
  }
  STDMETHODIMP ReleaseClipboard() override {
    // OLE holds a reference to the object on its clipboard, so S_OK here also means that the
    // uncounted pointer is still alive.
    if (m_clipboard && OleIsCurrentClipboard(m_clipboard) == S_OK) {
      CComPtr<IVEKDataObject> data;
      if (FAILED(m_clipboard->QueryInterface(IID_IVEKDataObject,
                                             reinterpret_cast<void **>(&data.p))) ||
          !data)
        return S_OK;
      VARIANT_BOOL keep = VARIANT_FALSE;
      // Reset on failure, since the call may have written keep before failing; the clipboard is
      // then emptied.
      if (FAILED(data->KeepOnClipboard(&keep))) keep = VARIANT_FALSE;
      if (keep != VARIANT_FALSE)
        OleFlushClipboard();
      else
        OleSetClipboard(nullptr);
    }
    m_clipboard = nullptr;
    return S_OK;
  }

 private:
  IDataObject *m_clipboard = nullptr;  // no reference
};

}  // namespace

HRESULT VEK::CreateDataObjectClass(IVEKDataObjectClass **out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) DataObjectBaseClass;
  return *out ? S_OK : E_OUTOFMEMORY;
}

IVEKDataObjectClass *VEK::GetDataObjectClass() {
  static std::mutex mutex;
  static IVEKDataObjectClass *cached = nullptr;
  std::lock_guard lock(mutex);
  // Only a found class is cached. A call made before registration returns null and the next one
  // asks again.
  if (cached) return cached;
  IVEKClassRegistry *registry = GetClassRegistry();
  IVEKDataObjectClass *p = nullptr;
  // Runs with the non-recursive mutex held, so the registry must not call back into this function
  // on the same thread.
  if (registry &&
      SUCCEEDED(registry->GetClassObject(VEKClassIds::DataObjectBase, IID_IVEKDataObjectClass,
                                         reinterpret_cast<void **>(&p))) &&
      p) {
    p->Release();  // the registry keeps it for the process
    cached = p;
  }
  return cached;
}
