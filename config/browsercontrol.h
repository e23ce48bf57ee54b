// The embedded browser control (class 0x80220000 of the class registry): an HTML view window
// over the parent's client area, its pages under the local page prefix served by a resource
// loader. The texts and pairs page links queue are handed out by NextText and NextPair: S_OK
// while more remain, S_FALSE with the last, E_FAIL when none is left. Operations of the
// interface this program does not use answer E_NOTIMPL.
//
// Threads: GUI thread.
#pragma once

#include "config/browserwindows.h"
#include "platform/vek/vek.h"

inline constexpr DWORD kBrowserControlClassId = 0x80220000;
inline constexpr DWORD kBrowserControlCreateFlags = 0x80000000;
// The child identifier of the control's window.
inline constexpr UINT kBrowserControlWindowId = 0xE900;

QV_DEFINE_IID(IZELBrowserControl, "{0E4B5C0A-3F0B-4D57-9C0E-5A9C2F7B1D10}");
struct IZELBrowserControl : IUnknown {
  STDMETHOD(Reserved3)() PURE;                                           // 3
  STDMETHOD(Reserved4)() PURE;                                           // 4
  STDMETHOD(SetResourceLoader)(IZELBrowserResourceLoader *loader) PURE;  // 5
  STDMETHOD(Resize)(const RECT *rect) PURE;                              // 6
  STDMETHOD(Reserved7)() PURE;                                           // 7
  STDMETHOD(Reserved8)() PURE;                                           // 8
  STDMETHOD(Reserved9)() PURE;                                           // 9
  STDMETHOD(GetTitle)(BSTR *title) PURE;                                 // 10
  STDMETHOD(NextText)(BSTR *text) PURE;                                  // 11
  STDMETHOD(Reserved12)() PURE;                                          // 12
  STDMETHOD(Reserved13)() PURE;                                          // 13
  STDMETHOD(Reserved14)() PURE;                                          // 14
  STDMETHOD(NextPair)(BSTR *name, BSTR *text) PURE;                      // 15
};

QV_DEFINE_IID(IZELBrowserControlWindow, "{D234861D-8E21-4532-BC86-7402A213B65F}");
struct IZELBrowserControlWindow : IUnknown {
  STDMETHOD(GetWindow)(HWND *window) PURE;  // 3
};

QV_DEFINE_IID(IZELBrowserControlFactory, "{96018331-9099-4B6D-A0D6-AFD4501698C4}");
struct IZELBrowserControlFactory : IGenericClassObject {
  STDMETHOD(CreateControl)
  (DWORD flags, HWND parent, const RECT *rect, IZELString *url,
   IZELBrowserControl **control) PURE;  // 8
};

namespace ZEL {
// The control's class object, kept for the process.
IZELBrowserControlFactory *BrowserControlClassObject();
// Registers it with the class registry; false when there is no registry.
bool RegisterBrowserControlClass();
}  // namespace ZEL
