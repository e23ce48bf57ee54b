// Views bound to windows. A view class (OwlDocViewClassBase, made concrete by
// VEKOwlDocViewClass<T>) makes view objects for documents; a view object (DocWindowViewBase,
// made concrete by VEKOwlDocView<T>) is the framework's view (IDocView2), the client window a
// frame or view site hosts (IClientWindow), and the proxy of its window's event handler, so
// that messages, commands and subject events reach the window's event table through it.
//
// The client-window faces are also the faces of the extension views; slot orders are fixed.
// Threads: GUI thread only.
#pragma once

#include <atomic>
#include <concepts>
#include <memory>
#include <new>
#include <string>

#include "framework/classobject.h"
#include "framework/commands/commands.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/messaging/proxy.h"
#include "platform/com/atlbase.h"
#include "platform/com/com_error.h"
#include "platform/com/refcount.h"
#include "platform/kernel/environment.h"
#include "platform/owl/app/module.h"
#include "platform/owl/windows/window.h"
#include "utility/text/zelstring.h"

struct IClientWindow;

// ---------------------------------------------------------------------------------------
// Faces

// The host of a client window.
QV_DEFINE_IID(IClientWindowSite, "{061C7971-0A14-11D1-8CC0-00C0D1570D74}");
struct IClientWindowSite : IUnknown {
  STDMETHOD(GetClientWindow)(IClientWindow **window) PURE;  // 3: counted
  STDMETHOD(GetWindowHandle)(HWND *window) PURE;            // 4: the parent of the client
  STDMETHOD(Close)() PURE;                                  // 5
  STDMETHOD(IsActive)(VARIANT_BOOL *active) PURE;           // 6
};

QV_DEFINE_IID(IClientWindow, "{168D30B1-30B5-11D1-8CEB-00C0D1570D74}");
struct IClientWindow : IUnknown {
  STDMETHOD(CreateWindow)(IClientWindowSite *site, HWND *window) PURE;  // 3
  STDMETHOD(DestroyWindow)() PURE;                                      // 4
  STDMETHOD(Reserved5)() PURE;                                          // 5: S_OK
  STDMETHOD(GetSite)(IClientWindowSite **site) PURE;                    // 6: counted, or null
};

QV_DEFINE_IID(IClientWindowActivate, "{22B73039-721E-4B07-8B44-28D05108B87C}");
struct IClientWindowActivate : IUnknown {
  // The object to activate in the view's place; S_FALSE and null: the view itself.
  STDMETHOD(GetActivationObject)(IUnknown **object) PURE;  // 3
};

QV_DEFINE_IID(IEnumInterface, "{0AE13F60-6A62-11D3-80B3-005004AD3C53}");
struct IEnumInterface : IUnknown {
  STDMETHOD(Next)(ULONG count, const GUID **items, ULONG *fetched) PURE;  // 3
  STDMETHOD(Skip)(ULONG count) PURE;                                      // 4
  STDMETHOD(Reset)() PURE;                                                // 5
  STDMETHOD(Clone)(IEnumInterface **copy) PURE;                           // 6
};

// The framework side of a view class (framework/views/viewclassagg.h).
QV_DEFINE_IID(IViewClassAggBase, "{165E5211-D987-11D1-B2F2-00600894D72A}");
struct IViewClassAggBase : IUnknown {
  STDMETHOD(ViewActivated)(IDocView *view) PURE;  // 3: E_NOTIMPL
  STDMETHOD(Reserved4)() PURE;                    // 4: E_NOTIMPL
  STDMETHOD(Initialise)() PURE;                   // 5
  STDMETHOD(Reserved6)() PURE;                    // 6: S_OK
};

namespace VEKClassIds {
inline constexpr DWORD ViewClassAggregate = 0x8000000F;
}

// ---------------------------------------------------------------------------------------
// Enumerator over a fixed array

namespace ZELCOM {

// Enumerates the items of [first, end); the holder (may be null) keeps the array alive and
// gains a reference for each enumerator. Counted from 0.
template <class I, class Item>
class IterEnum final : public I {
 public:
  IterEnum(IUnknown *holder, const Item *first, const Item *end)
      : m_holder(holder), m_first(first), m_current(first), m_end(end) {
    if (m_holder) m_holder->AddRef();
  }
  ~IterEnum() {
    if (m_holder) m_holder->Release();
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<I>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  // E_POINTER for a null array, or a count other than 1 without a fetched count.
  STDMETHODIMP Next(ULONG count, Item *items, ULONG *fetched) override {
    if (!items || (count != 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && m_current != m_end) items[n++] = *m_current++;
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    ULONG left = ULONG(m_end - m_current);
    if (count > left) {
      m_current = m_end;
      return S_FALSE;
    }
    m_current += count;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    m_current = m_first;
    return S_OK;
  }
  STDMETHODIMP Clone(I **copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    auto *other = new (std::nothrow) IterEnum(m_holder, m_first, m_end);
    if (!other) return E_OUTOFMEMORY;
    other->m_current = m_current;
    other->AddRef();
    *copy = other;
    return S_OK;
  }

 private:
  VEKObjectCount m_refs;
  IUnknown *m_holder;
  const Item *m_first;
  const Item *m_current;
  const Item *m_end;
};

}  // namespace ZELCOM

using InterfaceEnum = ZELCOM::IterEnum<IEnumInterface, const GUID *>;

// ---------------------------------------------------------------------------------------
// View objects

// The client-window half of a view: the window it made under its site's window.
class OwlExtClientWindowBase : public IClientWindow, public IClientWindowActivate {
 public:
  explicit OwlExtClientWindowBase(owl::TModule *module) : m_module(module) {}
  virtual ~OwlExtClientWindowBase();

  // E_FAIL, with nothing changed, when the view has a client window already; E_POINTER for
  // a null site or out handle; E_FAIL when the site gives no parent window or no window is
  // made.
  STDMETHODIMP CreateWindow(IClientWindowSite *site, HWND *window) override;
  // Destroys and deletes a client window whose parent is an alias of a foreign window (one
  // under an object window is its parent's); forgets window and site.
  STDMETHODIMP DestroyWindow() override;
  STDMETHODIMP Reserved5() override { return S_OK; }
  STDMETHODIMP GetSite(IClientWindowSite **site) override;
  STDMETHODIMP GetActivationObject(IUnknown **object) override;

  // The concrete view's window under parent (not yet created), or null.
  virtual owl::TWindow *CreateClientWindow(owl::TWindow *parent, owl::TModule *module) = 0;
  virtual void WindowCreated(owl::TWindow *) {}

  owl::TWindow *ClientWindow() const { return m_clientWindow; }
  IClientWindowSite *Site() const { return m_site; }

 protected:
  // Destroys and deletes the client window, if any, and the alias parent made for it.
  void DeleteClientWindow();

  owl::TModule *m_module;
  IClientWindowSite *m_site = nullptr;
  owl::TWindow *m_clientWindow = nullptr;
  bool m_closing = false;

 private:
  std::unique_ptr<owl::TWindow> m_aliasParent;
};

// The framework view: numbers, view class and document. The proxy part forwards to the
// window's event handler once the window has made this its proxy.
class DocViewBase : public IDocView2, public VEKProxyEventHandlerBase {
 public:
  // Counts itself with the view class.
  DocViewBase(IViewClass *viewClass, IDocument *document);
  ~DocViewBase() override;

  STDMETHODIMP GetTitle(IZELString **title) override;  // S_FALSE, null
  // The document's answer (CanCloseView); S_OK.
  STDMETHODIMP CanClose(VARIANT_BOOL *ok) override;
  // The document's CloseView with this view; the document is released.
  STDMETHODIMP Close() override;
  STDMETHODIMP SetViewNumber(DWORD number) override;
  STDMETHODIMP GetViewNumber(DWORD *number) override;
  // The view class's id in the low 32 bits, (second << 16) | (number & 0xFFFF) in the high.
  STDMETHODIMP GetViewId(ULONGLONG *viewId) override;
  // The view class's aggregate, then the document's SetActiveView.
  STDMETHODIMP Activate() override;
  STDMETHODIMP GetViewClass(IViewClass **viewClass) override;
  STDMETHODIMP GetDocument(IDocument **document) override;
  STDMETHODIMP Reserved12(IUnknown **out) override;
  STDMETHODIMP GetSecondNumber(DWORD *number) override;
  STDMETHODIMP SetSecondNumber(DWORD number) override;

  IDocument *Document() const { return m_document; }

 protected:
  DWORD m_viewNumber = 0;
  DWORD m_secondNumber = 0;
  CComPtr<IViewClass> m_viewClass;
  CComPtr<IDocument> m_document;
};

// A view with a window. Counted from 0; the window holds a reference while it uses this view
// as its proxy. Faces: IClientWindow, IClientWindowActivate, IDocView2 (for the three view
// ids), IObserver, IVEKCommandHandler, IMessageHandler.
class DocWindowViewBase : public OwlExtClientWindowBase, public DocViewBase {
 public:
  DocWindowViewBase(IViewClass *viewClass, IDocument *document, owl::TModule *module);
  ~DocWindowViewBase() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }
  ULONG RefCount() const { return m_refs.Count(); }

  // VARIANT_FALSE and S_FALSE at once without a client window or when it refuses; then the
  // document's answer, S_OK while it agrees.
  STDMETHODIMP CanClose(VARIANT_BOOL *ok) override;
  // Once: tells the site (a non-zero answer stops the close), destroys the client window,
  // then the document's CloseView. A close that starts during a close answers S_OK.
  STDMETHODIMP Close() override;

 private:
  VEKObjectCount m_refs;
};

// A view of window type T. T is an OWL window and a VEKCppEventHandler, constructible from
// (parent, view class, view, document, module), with a static DefaultTitle() for the title
// of a view without window.
template <class T>
class VEKOwlDocView final : public DocWindowViewBase {
 public:
  VEKOwlDocView(IViewClass *viewClass, IDocument *document, owl::TModule *module)
      : DocWindowViewBase(viewClass, document, module) {}
  ~VEKOwlDocView() override {
    ::OutputDebugStringW(
        (std::u16string(u"VEKOwlDocView::~VEKOwlDocView - ") + m_name.c_str()).c_str());
  }

  owl::TWindow *CreateClientWindow(owl::TWindow *parent, owl::TModule *module) override {
    T *window = new T(parent, m_viewClass.p, static_cast<IDocView2 *>(this), m_document.p, module);
    WindowCreated(window);
    window->SetProxy(this);
    return window;
  }
  // The window's view name (its title when T has none) while there is a window, else T's
  // default title.
  STDMETHODIMP GetTitle(IZELString **title) override {
    if (!title) return E_POINTER;
    if constexpr (requires(T & t) { t.GetViewName(); }) {
      if (T *named = Window()) {
        ZEL::String(named->GetViewName()).GetInterface(title);
        return S_OK;
      }
    }
    if (owl::TWindow *w = ClientWindow())
      ZEL::String(w->GetCaption()).GetInterface(title);
    else
      T::DefaultTitle().GetInterface(title);
    return S_OK;
  }
  // The faces the window adds (T::QueryViewInterface, when T has it, while there is a
  // window), then the view's own.
  // Not a list: the window is asked first, where its class has a QueryViewInterface hook.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if constexpr (requires(T & t, void **o) {
                    { t.QueryViewInterface(iid, o) } -> std::same_as<HRESULT>;
                  }) {
      if (T *w = out ? Window() : nullptr)
        if (w->QueryViewInterface(iid, out) == S_OK) return S_OK;
    }
    return DocWindowViewBase::QueryInterface(iid, out);
  }
  T *Window() const { return dynamic_cast<T *>(ClientWindow()); }
  const ZEL::String &Name() const { return m_name; }

 private:
  ZEL::String m_name;
};

// ---------------------------------------------------------------------------------------
// View classes

// A view class. Lives as long as the process (or its owner): releases never delete it.
// Other ids than its own faces are answered by the view-class aggregate (class 0x8000000F),
// made at construction through the class registry; without it Initialise answers E_FAIL.
class OwlDocViewClassBase : public VEKClassObjectIdentity<IDocViewClass> {
 public:
  // display: the display name (GetName), or null or empty for the name. classId: the
  // class's own id source, asked once on first use.
  OwlDocViewClassBase(const ZEL::String &name, const GUID *classGuid, DWORD flags,
                      const WCHAR *display, DWORD (*classId)());
  virtual ~OwlDocViewClassBase();

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  STDMETHODIMP GetInternalName(BSTR *name) override;
  STDMETHODIMP GetModule(HMODULE *module) override;  // E_NOTIMPL, null
  STDMETHODIMP GetFlags(DWORD *flags) override;
  // The aggregate's Initialise, then the class's command group over its command handler.
  STDMETHODIMP Initialise() override;
  STDMETHODIMP ViewCountUp(IDocView *view) override;
  STDMETHODIMP ViewCountDown(IDocView *view) override;
  STDMETHODIMP GetViewCount(DWORD reserved, DWORD *count) override;
  STDMETHODIMP CreateCommandGroup(IVEKCommandHandler *) override { return S_OK; }

  IUnknown *Aggregate() const { return m_inner; }
  IVEKCommandGroup *CommandGroup() const { return m_commandGroup; }

 protected:
  CComPtr<IVEKCommandGroup> m_commandGroup;

 private:
  ZEL::String m_internalName;
  CComPtr<IUnknown> m_inner;
  DWORD m_flags;
  LONG m_viewCount = 0;
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::NeverDelete<0>> m_refs;
};

namespace VEK {
// The command group of the id space of classId, for handler and owner (into *group).
HRESULT CreateViewClassCommandGroup(IVEKCommandGroup **group, DWORD classId,
                                    IVEKCommandHandler *handler, IUnknown *owner);
}  // namespace VEK

// The view class of views of window type T. Each view class has a class id of its own
// (given as an id source, asked once on first use), so two classes never share one in the
// registry or in view ids.
template <class T>
class VEKOwlDocViewClass : public OwlDocViewClassBase {
 public:
  VEKOwlDocViewClass(owl::TModule *application, DWORD (*classId)(), const ZEL::String &name,
                     const GUID *classGuid, DWORD flags, const WCHAR *display = nullptr)
      : OwlDocViewClassBase(name, classGuid, flags, display, classId), m_application(application) {}

  STDMETHODIMP GetModule(HMODULE *module) override {
    if (!module) return E_POINTER;
    *module = m_application ? HMODULE(m_application->GetHandle()) : nullptr;
    return S_OK;
  }
  STDMETHODIMP EnumInterfaces(IEnumInterface **items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    auto *e = new (std::nothrow) InterfaceEnum(nullptr, s_interfaces, s_interfaces + 1);
    if (!e) return E_OUTOFMEMORY;
    e->AddRef();
    *items = e;
    return S_OK;
  }
  STDMETHODIMP CreateCommandGroup(IVEKCommandHandler *handler) override {
    return VEK::CreateViewClassCommandGroup(&m_commandGroup.p, ClassId(), handler,
                                            static_cast<IDocViewClass *>(this));
  }
  STDMETHODIMP CreateView(DWORD, IDocument *document, IDocView **view) override {
    if (!view) return E_POINTER;
    *view = nullptr;
    return qv::ComBoundary([&] {
      auto *v = new VEKOwlDocView<T>(this, document, m_application);
      ::OutputDebugStringW(
          (std::u16string(u"VEKOwlDocView::VEKOwlDocView - ") + v->Name().c_str()).c_str());
      v->AddRef();
      *view = static_cast<IDocView2 *>(v);
      return S_OK;
    });
  }

 private:
  static inline const GUID *const s_interfaces[1] = {&IID_IDocView2};
  owl::TModule *m_application;
};

namespace owl {
class TComboBoxData;
}

namespace VEK {
// Clears data, then adds the text of each object of items in enumeration order, taking them
// 16 at a time. A string object gives its text; any other object is converted to text by
// its value (an empty text when it has none). E_POINTER for no enumeration.
HRESULT FillComboFromEnumeration(owl::TComboBoxData &data, IEnumUnknown *items);
// The same over the enumeration that source's enumerate operation gives for selector 0;
// the data stays cleared when the source has none.
template <class Source>
HRESULT FillComboFromEnumeration(owl::TComboBoxData &data, Source *source,
                                 HRESULT (Source::*enumerate)(DWORD, IEnumUnknown **)) {
  CComPtr<IEnumUnknown> items;
  HRESULT hr = source ? (source->*enumerate)(0, &items.p) : E_POINTER;
  if (FAILED(hr) || !items) {
    FillComboFromEnumeration(data, nullptr);
    return FAILED(hr) ? hr : E_FAIL;
  }
  return FillComboFromEnumeration(data, items);
}
}  // namespace VEK
