/*
 * Builds a fresh list of identity pointers for each request and, if a living description has the
 * same list, hands out that one instead. GetDescription fills the new description without the
 * lock, then searches and updates the process-wide list under it. That list holds bare pointers,
 * so the destructor of a description has to empty its slot, for which it takes the same lock. A
 * description must therefore not be released while the lock is held.
 */
#include "framework/uiservices/contextclass.h"

#include <mutex>
#include <new>

#include "framework/classobject.h"
#include "framework/documents/documentinterfaces.h"
#include "platform/com/atlbase.h"
#include "platform/com/unknown_impl.h"
#include "utility/arrays/arrays.h"

namespace {

class VEKContextDescription;

// The live descriptions, without references; a destroyed description empties its slot.
std::mutex &ListLock() {
  static std::mutex lock;
  return lock;
}
WeakInterfaceArray<VEKContextDescription> &List() {
  // Never deleted, so a description that ends late in the program's shutdown can still look for
  // its slot.
  static auto *list = new WeakInterfaceArray<VEKContextDescription>(0, 8, false);
  return *list;
}

class VEKContextDescription final : public qv::UnknownImpl<IVEKContextDescription> {
 public:
  VEKContextDescription() = default;
  ~VEKContextDescription() override {
    std::lock_guard guard(ListLock());
    auto &list = List();
    ULONG at = list.IndexOf(this);
    // A description that was dropped in favour of an equal one was never listed, so finding no
    // slot is normal.
    if (at != 0xFFFFFFFF) list.ElementAt(at) = nullptr;
  }

  // Takes over the reference the caller passes; null is not listed.
  void Add(IUnknown *identity) {
    if (identity) m_identities.Add(identity);
  }
  // Comparing pointers is enough because each entry is an object's IUnknown, of which COM allows
  // one per object. Order counts: A, B and B, A are different lists.
  bool SameIdentities(const VEKContextDescription &other) const {
    if (m_identities.GetCount() != other.m_identities.GetCount()) return false;
    for (ULONG i = 0; i < m_identities.GetCount(); ++i)
      if (m_identities.GetAt(i) != other.m_identities.GetAt(i)) return false;
    return true;
  }

  STDMETHODIMP GetId(DWORD *id) override {
    if (!id) return E_POINTER;
    *id = m_id;
    return S_OK;
  }
  // Compares the pointer as it is given, so the caller must pass the IUnknown identity: another
  // interface pointer of a listed object may get S_FALSE.
  STDMETHODIMP Contains(IUnknown *identity) override {
    for (ULONG i = 0; i < m_identities.GetCount(); ++i)
      if (m_identities.GetAt(i) == identity) return S_OK;
    return S_FALSE;
  }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }

 private:
  IUnknownArray m_identities{32};
  DWORD m_id = 0xFFFFFFFF;
};

// The IUnknown identity of p with a reference, or null.
template <class I>
IUnknown *Identity(I *p) {
  IUnknown *unknown = nullptr;
  if (p && FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown))))
    unknown = nullptr;
  return unknown;
}

class VEKContextClass final : public qv::HeapObject<VEKClassObjectIdentity<IVEKContextClass>> {
 public:
  explicit VEKContextClass(IUnknown *application)
      : RefCounted(nullptr, u"VEKContextDescription", VEKClassIds::ContextDescription),
        m_application(application) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKContextClass, IVEKClassObject>(this, iid, out);
  }

  STDMETHODIMP GetDescription(IUnknown *object, IVEKContextDescription **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    CComPtr<IDocView> view;
    // An object that is not a view is treated like null, which leaves the application as the only
    // entry.
    if (object && FAILED(object->QueryInterface(IID_IDocView, reinterpret_cast<void **>(&view.p))))
      view.p = nullptr;

    auto *made = new (std::nothrow) VEKContextDescription;
    if (!made) return E_OUTOFMEMORY;
    // For a view of class V on document D1 (class C1), whose parent is D2 (class C2), the list
    // becomes V, D1, C1, D2, C2 and then the application. The walk ends at the document that has
    // no parent.
    if (view) {
      CComPtr<IViewClass> viewClass;
      if (SUCCEEDED(view->GetViewClass(&viewClass.p))) made->Add(Identity(viewClass.p));
      CComPtr<IDocument> document;
      if (FAILED(view->GetDocument(&document.p))) document.p = nullptr;
      while (document) {
        made->Add(Identity(document.p));
        CComPtr<IDocumentClass> documentClass;
        if (SUCCEEDED(document->GetDocumentClass(&documentClass.p)))
          made->Add(Identity(documentClass.p));
        CComPtr<IDocument> parent;
        if (FAILED(document->GetParentDocument(&parent.p))) parent.p = nullptr;
        document = parent;
      }
    }
    made->Add(Identity(m_application.p));

    VEKContextDescription *found = nullptr;
    HRESULT hr = S_OK;
    {
      std::lock_guard guard(ListLock());
      auto &list = List();
      for (ULONG i = 0; i < list.GetCount() && !found; ++i) {
        VEKContextDescription *listed = list.GetAt(i);
        if (listed && listed->SameIdentities(*made)) found = listed;
      }
      if (found) {
        found->AddRef();
      } else {
        try {
          // Slots emptied by ended descriptions are used again, so the list grows only when none
          // is free.
          ULONG at = list.IndexOf(nullptr);
          if (at != 0xFFFFFFFF)
            list.ElementAt(at) = made;
          else
            list.Add(made);
        } catch (...) {
          // Growing the list can throw; the exception becomes an error code here, since none may
          // leave a COM method.
          hr = E_OUTOFMEMORY;
        }
      }
    }
    // In both cases the new description is surplus: an equal one exists, or the new one could not
    // be listed.
    if (found || FAILED(hr)) {
      made->Release();  // outside the lock: its end looks through the list
      if (FAILED(hr)) return hr;
      *out = found;
      return S_OK;
    }
    *out = made;  // the reference it was made with
    return S_OK;
  }

 private:
  CComPtr<IUnknown> m_application;
};

}  // namespace

HRESULT VEK::CreateContextClass(IUnknown *application, IVEKContextClass **out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) VEKContextClass(application);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Emptied slots remain in the list, so its length can exceed the number of living descriptions.
ULONG VEK::LiveContextDescriptionCount() {
  std::lock_guard guard(ListLock());
  ULONG n = 0;
  auto &list = List();
  for (ULONG i = 0; i < list.GetCount(); ++i)
    if (list.GetAt(i)) ++n;
  return n;
}
