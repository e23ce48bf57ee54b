// The browser windows as the application object makes them: the resource loader and stream
// faces the browser control reads pages through, the window object the application keeps
// owner links to, and the factory face through which it makes the windows and the loader.
//
// Threads: GUI thread.
#pragma once

#include "config/ownerlink.h"
#include "platform/com/atlbase.h"
#include "utility/text/zelstring.h"

// One resource's bytes, read in order; Seek origins are 0 current, 1 end, 2 start.
QV_DEFINE_IID(IZELStreamReader, "{CA5145DA-7AB8-40C8-BA17-D50ED0FB8C5F}");
struct IZELStreamReader : IUnknown {
  STDMETHOD(Read)(void *buffer, ULONG size, ULONG count, ULONG *read) PURE;  // 3
  STDMETHOD(Seek)(LONG offset, DWORD origin) PURE;                           // 4
  STDMETHOD(GetPosition)(ULONG *position) PURE;                              // 5
  STDMETHOD_(bool, IsAtEnd)() PURE;                                          // 6
};

// Answers the browser's requests under the local page prefix: E_INVALIDARG without an
// argument, E_FAIL when not found, S_OK with the MIME type and a stream.
QV_DEFINE_IID(IZELBrowserResourceLoader, "{C746617B-7E36-4248-BC63-9115B08114FA}");
struct IZELBrowserResourceLoader : IUnknown {
  STDMETHOD(GetResource)
  (IZELString *address, IZELString **mime,
   IZELStreamReader **stream) PURE;  // 3
};

namespace ZEL {

// The address prefix under which the loader serves pages; its host names no real host.
inline constexpr const WCHAR *kLocalPagePrefix = u"http://qvpages/";

// An HTML frame or dialog. It deletes itself after its window is gone; at WM_DESTROY it
// tells its owner.
class BrowserWindow : public OwnedBase {
 public:
  // Navigates the browser to the address as given.
  virtual void Navigate(const ZEL::String &address) = 0;
  // The window's title, also its window text.
  virtual void SetTitle(const ZEL::String &title) = 0;
  // The browser control's window; null when there is no control.
  virtual HWND ControlWindow() const = 0;
};

// What an HTML dialog is made with. `placement` all zero leaves the template's position;
// `record`, when given, receives the dialog's rectangle (window position, client size) when
// its window is destroyed.
struct BrowserDialogRequest {
  IZELBrowserResourceLoader *loader = nullptr;
  ZEL::String url;
  ZEL::String title;
  RECT placement{};
  bool modal = false;
  bool resizable = false;
  RECT *record = nullptr;
};

class IBrowserWindowFactory {
 public:
  // A loader serving the archive or folder of archives at `location` under `prefix`.
  virtual CComPtr<IZELBrowserResourceLoader> MakeLoader(const ZEL::String &prefix, bool ignoreCase,
                                                        const ZEL::String &location) = 0;
  // A frame with its window created at the system's position and size, not shown; null
  // when it could not be made.
  virtual BrowserWindow *CreateFrame(IZELBrowserResourceLoader *loader, const ZEL::String &url,
                                     const ZEL::String &title) = 0;
  // A modeless dialog on template 25601 created over `owner`, not shown; null on failure.
  virtual BrowserWindow *CreateModelessDialog(const BrowserDialogRequest &request, HWND owner) = 0;
  // Runs a modal dialog on template 25601; its result, -1 when it could not be shown.
  virtual INT_PTR RunDialog(const BrowserDialogRequest &request, HWND owner) = 0;

 protected:
  ~IBrowserWindowFactory() = default;
};

}  // namespace ZEL
