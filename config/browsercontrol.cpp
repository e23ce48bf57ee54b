/*
 * Wraps an HTML view window in a COM object and offers a class object that makes such controls.
 * CreateControl creates the child window, reserves the local page prefix, hands the window to a
 * BrowserControl and navigates to the start address. Pages under the prefix can load only after
 * SetResourceLoader has installed a callback that asks the loader for a stream and copies it into
 * memory, so that call repeats the first navigation when the view is still at the start address.
 * The remaining methods pass on to the view, whose window lives no longer than the control.
 */
#include "config/browsercontrol.h"

#include <vector>

#include "framework/classobject.h"
#include "framework/vekcore.h"
#include "platform/com/oleauto.h"
#include "platform/com/refcount.h"
#include "platform/com/unknown_impl.h"
#include "platform/controls/htmlview.h"
#include "platform/controls/stdctrl.h"

namespace ZEL {
namespace {

// The largest resource read for the view.
constexpr size_t kMaxResourceBytes = 64u << 20;

// Appends the whole stream to bytes, 16384 at a time, until the end is reported or a read gives
// nothing. False means a failed read or too much data, and bytes may then hold a part of the
// resource.
bool ReadStream(IZELStreamReader *stream, std::string *bytes) {
  char buffer[16384];
  while (!stream->IsAtEnd() && bytes->size() < kMaxResourceBytes) {
    ULONG got = 0;
    if (FAILED(stream->Read(buffer, 1, sizeof buffer, &got))) return false;
    bytes->append(buffer, got);
    if (got == 0) break;
  }
  // Reaching the limit counts as too large: a resource of exactly 64 MiB stops the loop after 4096
  // full reads and is refused, while one byte less is accepted.
  return bytes->size() < kMaxResourceBytes;
}

class BrowserControl final : public qv::HeapObject<IZELBrowserControl, IZELBrowserControlWindow> {
 public:
  explicit BrowserControl(HWND view, const std::u16string &start) : view_(view), start_(start) {}
  ~BrowserControl() override {
    // The parent may have destroyed its child windows already, so the handle is checked before it
    // is used.
    if (view_ && IsWindow(view_)) DestroyWindow(view_);
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IZELBrowserControl, IZELBrowserControlWindow>(this, iid, out);
  }
  // The reserved methods hold their places in the vtable; without them SetResourceLoader would no
  // longer sit in slot 5.
  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP SetResourceLoader(IZELBrowserResourceLoader *loader) override {
    loader_ = loader;
    // The callback captures its own reference to the loader and not the control, so it doesn't
    // depend on this object's lifetime. A null loader is accepted: requests are then answered with
    // false.
    CComPtr<IZELBrowserResourceLoader> held = loader;
    qv::controls::HtmlViewSetResources(
        view_, {kLocalPagePrefix,
                [held](const std::u16string &address, std::string *bytes, std::u16string *mime) {
                  if (!held) return false;
                  ZEL::String type;
                  CComPtr<IZELStreamReader> stream;
                  // Only S_OK together with a stream counts as found; another success code such as
                  // S_FALSE is a miss.
                  if (held->GetResource(ZEL::String::FromStdWString(address).AsInterface(),
                                        type.Out(), &stream) != S_OK ||
                      !stream)
                    return false;
                  *mime = type.ToStdWString();
                  return ReadStream(stream, bytes);
                }});
    // The start page under the prefix could not be had before the loader came.
    if (!start_.empty() && qv::controls::HtmlViewAddress(view_) == start_)
      qv::controls::HtmlViewNavigate(view_, start_);
    return S_OK;
  }
  STDMETHODIMP Resize(const RECT *rect) override {
    if (!rect) return E_INVALIDARG;
    // MoveWindow wants a size, not the far corner: the rectangle 10, 20, 310, 220 gives a window
    // at 10, 20 that is 300 wide and 200 high.
    MoveWindow(view_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
    return S_OK;
  }
  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  // The title is handed over as a new BSTR, which the caller frees with SysFreeString.
  STDMETHODIMP GetTitle(BSTR *title) override {
    if (!title) return E_INVALIDARG;
    *title = SysAllocString(qv::controls::HtmlViewTitle(view_).c_str());
    return S_OK;
  }
  // With "a" and "b" queued, the calls give "a" with S_OK, "b" with S_FALSE, then E_FAIL with text
  // left untouched. A caller must therefore use the string that comes with S_FALSE too, and free
  // each one it gets.
  STDMETHODIMP NextText(BSTR *text) override {
    if (!text) return E_INVALIDARG;
    std::u16string taken;
    bool more = false;
    if (!qv::controls::HtmlViewTakeText(view_, &taken, &more)) return E_FAIL;
    *text = SysAllocString(taken.c_str());
    return more ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
  STDMETHODIMP NextPair(BSTR *name, BSTR *text) override {
    // Both pointers are checked before anything is taken, so a call with a bad argument doesn't
    // use up a pair.
    if (!name || !text) return E_INVALIDARG;
    std::u16string n, t;
    bool more = false;
    if (!qv::controls::HtmlViewTakePair(view_, &n, &t, &more)) return E_FAIL;
    *name = SysAllocString(n.c_str());
    *text = SysAllocString(t.c_str());
    return more ? S_OK : S_FALSE;
  }
  // The handle is lent: the control still owns the window and destroys it with itself.
  STDMETHODIMP GetWindow(HWND *window) override {
    if (!window) return E_INVALIDARG;
    *window = view_;
    return S_OK;
  }

 private:
  HWND view_;
  // Kept so that SetResourceLoader can tell whether the view is still at the first address and
  // load it again.
  std::u16string start_;
  CComPtr<IZELBrowserResourceLoader> loader_;
};

class BrowserControlClass final
    : public qv::ImmortalObject<VEKClassObjectIdentity<IZELBrowserControlFactory>> {
 public:
  BrowserControlClass()
      : qv::ImmortalObject<VEKClassObjectIdentity<IZELBrowserControlFactory>>(
            &IID_IZELBrowserControlFactory, u"BrowserControl", kBrowserControlClassId) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IZELBrowserControlFactory,
                                  qv::Via<IGenericClassObject, IZELBrowserControlFactory>,
                                  qv::Via<IVEKClassObject, IZELBrowserControlFactory>>(this, iid,
                                                                                       out);
  }
  // Generic creation has no argument for the parent window a control needs, so it clears the
  // result and refuses; controls come from CreateControl.
  STDMETHODIMP CreateInstance(IUnknown *, REFIID, void **object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  // The flags are ignored. A null rect means the parent's whole client area, and a null or empty
  // url leaves the view without a first navigation. Once control is known to be valid it is
  // cleared, so later failures leave it null.
  STDMETHODIMP CreateControl(DWORD, HWND parent, const RECT *rect, IZELString *url,
                             IZELBrowserControl **control) override {
    if (!control) return E_INVALIDARG;
    *control = nullptr;
    if (!parent) return E_INVALIDARG;
    RECT r{};
    if (rect)
      r = *rect;
    else
      GetClientRect(parent, &r);
    // The window class has to be registered before CreateWindowExW can make a window of it.
    qv::controls::RegisterHtmlView();
    HWND view = CreateWindowExW(
        0, WC_QVHTMLVIEW, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, r.left,
        r.top, r.right - r.left, r.bottom - r.top, parent,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kBrowserControlWindowId)), nullptr, nullptr);
    if (!view) return E_FAIL;
    const std::u16string start = url ? ZEL::String::FromInterface(url).ToStdWString() : u"";
    // Addresses under the prefix stay inside, also before the loader comes.
    qv::controls::HtmlViewSetResources(view, {kLocalPagePrefix, nullptr});
    // Attach takes the object's first reference without adding one, and Detach passes that same
    // reference to the caller. From here on the control owns the view, so releasing it destroys
    // the window.
    CComPtr<BrowserControl> made;
    made.Attach(new BrowserControl(view, start));  // made with its one reference
    if (!start.empty()) qv::controls::HtmlViewNavigate(view, start);
    *control = made.Detach();
    return S_OK;
  }
};

}  // namespace

IZELBrowserControlFactory *BrowserControlClassObject() {
  // Built on the first call; C++ guarantees that a function-local static is initialised once even
  // when threads race for it.
  static BrowserControlClass instance;
  return &instance;
}

// False also when the registry refuses the class object.
bool RegisterBrowserControlClass() {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  return registry && SUCCEEDED(registry->RegisterClassObject(BrowserControlClassObject()));
}

}  // namespace ZEL
