/*
 * Hosts a browser control in a frame or a dialog and supplies the factory that builds both. The
 * factory fills in the object's fields first, then creates the window, and WM_CREATE or
 * WM_INITDIALOG makes the control from url and loader. After that each window procedure deals with
 * its own messages and leaves sizing and the control's notifications to ProcessViewerMessage.
 * Window objects are deleted by their own last message, so the factory watches a local flag
 * through alive to learn whether an object outlived its creation.
 */
#include "config/htmlwindows.h"

#include <mutex>

#include "config/browserloader.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/oleauto.h"
#include "platform/controls/htmlview.h"
#include "platform/gdi/loaders.h"
#include "platform/kernel/module.h"
#include "platform/win/dialog.h"
#include "platform/win/win.h"

namespace VEK {

// A failed lookup is not remembered: factory stays null and the next call asks the registry again.
// The static pointer holds the reference, so callers get a borrowed pointer and must not release
// it.
IZELBrowserControlFactory *BrowserControlFactory() {
  static std::mutex lock;
  static CComPtr<IZELBrowserControlFactory> factory;
  std::lock_guard<std::mutex> hold(lock);
  if (!factory) {
    if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
      registry->GetClassObject(kBrowserControlClassId, IID_IZELBrowserControlFactory,
                               reinterpret_cast<void **>(&factory.p));
  }
  return factory;
}

// ---- HTMLViewer

template <class T>
void HTMLViewer<T>::CreateBrowserControl(HWND window) {
  IZELBrowserControlFactory *factory = BrowserControlFactory();
  if (!factory) return;
  if (!title.IsEmpty()) SetWindowTextW(window, title);
  // Any earlier control is let go first, since &control exposes the raw pointer and CreateControl
  // would overwrite it without a release.
  control.Release();
  RECT client{};
  GetClientRect(window, &client);
  factory->CreateControl(kBrowserControlCreateFlags, window, &client, url.AsInterface(), &control);
  if (control && loader) control->SetResourceLoader(loader);
}

template <class T>
HWND HTMLViewer<T>::ControlWindow() const {
  if (!control) return nullptr;
  CComPtr<IZELBrowserControlWindow> face;
  HWND window = nullptr;
  if (SUCCEEDED(control->QueryInterface(IID_IZELBrowserControlWindow,
                                        reinterpret_cast<void **>(&face.p))) &&
      face)
    face->GetWindow(&window);
  return window;
}

template <class T>
void HTMLViewer<T>::Navigate(const ZEL::String &address) {
  if (HWND view = ControlWindow()) qv::controls::HtmlViewNavigate(view, address.ToStdWString());
}

template <class T>
void HTMLViewer<T>::SetTitle(const ZEL::String &text) {
  title = text;
  if (HWND window = OwnedWindow()) SetWindowTextW(window, title);
}

template <class T>
void HTMLViewer<T>::PassTextsToDocument() {
  if (!control || !activeDocument) return;
  CComPtr<IDocument> document = activeDocument();
  if (!document) return;
  CComPtr<IUnknown> aggregate;
  if (FAILED(document->GetClassHandler(VEKIds::SpaceFF44065D_0(), &aggregate, nullptr)) ||
      !aggregate)
    return;
  CComPtr<IScriptManager> sink;  // the document's script host
  if (FAILED(
          aggregate->QueryInterface(IID_IScriptManager, reinterpret_cast<void **>(&sink.p))) ||
      !sink)
    return;
  // S_FALSE marks the last item, which is still delivered before the loop stops; answers of S_OK
  // and then S_FALSE give two TakeText calls. A failure ends the loop with nothing delivered. The
  // strings belong to this method, which frees them after the sink returns.
  for (;;) {
    BSTR text = nullptr;
    const HRESULT hr = control->NextText(&text);
    if (FAILED(hr)) break;
    sink->TakeText(text, 1);
    SysFreeString(text);
    if (hr == S_FALSE) break;
  }
  for (;;) {
    BSTR name = nullptr, text = nullptr;
    const HRESULT hr = control->NextPair(&name, &text);
    if (FAILED(hr)) break;
    sink->TakeNamedText(0, name, text, 1, 0);
    SysFreeString(name);
    SysFreeString(text);
    if (hr == S_FALSE) break;
  }
}

template <class T>
bool HTMLViewer<T>::ProcessViewerMessage(HWND window, UINT msg, WPARAM w, LPARAM l,
                                         LRESULT &result) {
  result = 0;
  switch (msg) {
    case WM_DESTROY:
      TellOwnerGone();
      return true;
    case WM_SIZE:
      if (control) {
        RECT client{};
        GetClientRect(window, &client);
        control->Resize(&client);
      }
      return true;
    case WM_PARENTNOTIFY:
      if (LOWORD(w) == WM_DESTROY && control && reinterpret_cast<HWND>(l) == ControlWindow()) {
        // This call can delete the viewer: for a modeless dialog, DestroyWindow runs through
        // WM_NCDESTROY before it returns. No member may be touched afterwards.
        OnControlDestroyed(HIWORD(w));
        return true;
      }
      return false;
    case WM_COMMAND: {
      const HWND own = ControlWindow();
      // own is tested first because menu and accelerator commands carry a zero l, which would
      // otherwise match the null handle of an absent control.
      const bool fromControl = own && reinterpret_cast<HWND>(l) == own;
      switch (HIWORD(w)) {
        case qv::controls::kHtmlTitleKnown:
          if (!fromControl) return false;
          // A title set by the opener wins. The document's title is shown but not stored, so title
          // stays empty and a later document can change the caption again.
          if (title.IsEmpty()) {
            BSTR text = nullptr;
            if (SUCCEEDED(control->GetTitle(&text)) && text) SetWindowTextW(window, text);
            SysFreeString(text);
          }
          return true;
        case qv::controls::kHtmlTextsQueued:
          if (!fromControl) return false;
          PassTextsToDocument();
          return true;
        case qv::controls::kHtmlCloseDocument: {
          if (!fromControl) return false;
          if (CComPtr<IDocument> document = activeDocument ? activeDocument() : nullptr)
            document->Close();
          return true;
        }
        case qv::controls::kHtmlClose:
          // The control names its parent, this window; any other sender or window is ignored.
          if (!own || reinterpret_cast<HWND>(l) != window) return false;
          // Posted so that the control's notification returns before the window goes. Default
          // handling of WM_CLOSE destroys a frame, while for a dialog it becomes an IDCANCEL
          // command, which lets a modal one end through EndDialog.
          PostMessageW(window, WM_CLOSE, 0, 0);
          return true;
        default:
          return false;
      }
    }
    default:
      return false;
  }
}

template class HTMLViewer<HTMLFrame>;
template class HTMLViewer<HTMLDlg>;

// ---- HTMLFrame

BOOL HTMLFrame::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l, LRESULT &result,
                                     DWORD) {
  if (msg == WM_CREATE) {
    if (HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1010), IMAGE_ICON, 0,
                                 0, LR_SHARED))
      SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    CreateBrowserControl(hwnd);
    result = 0;
    return TRUE;
  }
  if (ProcessViewerMessage(hwnd, msg, w, l, result)) return TRUE;
  return FALSE;
}

void HTMLFrame::OnControlDestroyed(int) {
  if (m_hWnd) DestroyWindow();
}

// ---- HTMLDlg

INT_PTR HTMLDlg::DialogProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // l is the object passed to DialogBoxParamW or CreateDialogParamW. Messages that arrive earlier,
  // such as WM_SETFONT, find DWLP_USER at zero and are answered FALSE.
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, l);
    reinterpret_cast<HTMLDlg *>(l)->hwnd = hwnd;
  }
  auto *self = reinterpret_cast<HTMLDlg *>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!self) return FALSE;
  // Handle may destroy the window and so delete self in a nested WM_NCDESTROY; for other messages
  // self is therefore not used after this call.
  const INT_PTR answer = self->Handle(msg, w, l);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    self->hwnd = nullptr;
    delete self;
  }
  return answer;
}

INT_PTR HTMLDlg::Handle(UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG:
      // An all-zero placement keeps the template's position. Otherwise {10, 20, 410, 320} gives a
      // 400 by 300 window at (10, 20). This precedes CreateBrowserControl, which measures the
      // client area.
      if (placement.left || placement.top || placement.right || placement.bottom)
        SetWindowPos(hwnd, nullptr, placement.left, placement.top, placement.right - placement.left,
                     placement.bottom - placement.top, SWP_NOZORDER | SWP_NOACTIVATE);
      if (modal && !resizable) {
        SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) & ~WS_THICKFRAME);
        // Windows caches frame data, so a removed border takes effect only after a call with
        // SWP_FRAMECHANGED; position, size and order stay as they are.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
      }
      CreateBrowserControl(hwnd);
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(w) == IDCANCEL && HIWORD(w) == 0) {
        if (modal)
          EndDialog(hwnd, IDCANCEL);
        else
          DestroyWindow(hwnd);
        return TRUE;
      }
      break;
    case WM_DESTROY:
      // The window's corner is combined with the client's size: a window at (100, 50) with a 400
      // by 300 client area records {100, 50, 500, 350}. The target of record must outlive the
      // window.
      if (record) {
        RECT window{}, client{};
        GetWindowRect(hwnd, &window);
        GetClientRect(hwnd, &client);
        *record = {window.left, window.top, window.left + client.right, window.top + client.bottom};
      }
      break;
    default:
      break;
  }
  LRESULT result = 0;
  if (ProcessViewerMessage(hwnd, msg, w, l, result)) {
    // WM_DESTROY falls to the FALSE below although the viewer handled it, so the dialog's default
    // handling still runs.
    if (msg == WM_COMMAND || msg == WM_PARENTNOTIFY || msg == WM_SIZE) return TRUE;
    return FALSE;
  }
  return FALSE;
}

void HTMLDlg::OnControlDestroyed(int childId) {
  if (!hwnd) return;
  if (modal)
    EndDialog(hwnd, childId);
  else
    DestroyWindow(hwnd);
}

INT_PTR HTMLDlg::DoModal(HWND owner) {
  return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD), owner, &DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

HWND HTMLDlg::Create(HWND owner) {
  return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD), owner, &DialogProc,
                            reinterpret_cast<LPARAM>(this));
}

// ---- HtmlWindowFactory

CComPtr<IZELBrowserResourceLoader> HtmlWindowFactory::MakeLoader(const ZEL::String &prefix,
                                                                 bool ignoreCase,
                                                                 const ZEL::String &location) {
  // The flag is inverted on the way: ignoreCase true reaches the loader as false.
  return CComPtr<IZELBrowserResourceLoader>(
      new ZEL::BrowserVoskTARLoader(prefix, !ignoreCase, location));
}

ZEL::BrowserWindow *HtmlWindowFactory::CreateFrame(IZELBrowserResourceLoader *loader,
                                                   const ZEL::String &url,
                                                   const ZEL::String &title) {
  auto *frame = new HTMLFrame;
  frame->loader = loader;
  frame->url = url;
  frame->title = title;
  frame->activeDocument = activeDocument_;
  // The system's position; a size of its own until the caller places it.
  const RECT where{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT + 800, CW_USEDEFAULT + 600};
  // If the window dies during Create, the destructor sets this flag and frame dangles, so the flag
  // is tested before frame is used. Afterwards the pointer is cleared, because it names a local
  // that ends with this call.
  bool alive = true;
  frame->alive = &alive;
  const HWND made = frame->Create(nullptr, &where, title);
  if (!alive) return nullptr;
  frame->alive = nullptr;
  // The object survived but has no window, so no final message will come to delete it.
  if (!made) {
    delete frame;
    return nullptr;
  }
  return frame;
}

HTMLDlg *HtmlWindowFactory::MakeDialog(const ZEL::BrowserDialogRequest &request) {
  auto *dialog = new HTMLDlg;
  dialog->loader = request.loader;
  dialog->url = request.url;
  dialog->title = request.title;
  dialog->placement = request.placement;
  dialog->modal = request.modal;
  dialog->resizable = request.resizable;
  dialog->record = request.record;
  dialog->activeDocument = activeDocument_;
  return dialog;
}

ZEL::BrowserWindow *HtmlWindowFactory::CreateModelessDialog(
    const ZEL::BrowserDialogRequest &request, HWND owner) {
  HTMLDlg *dialog = MakeDialog(request);
  bool alive = true;
  dialog->alive = &alive;
  const HWND made = dialog->Create(owner);
  if (!alive) return nullptr;
  dialog->alive = nullptr;
  if (!made) {
    delete dialog;
    return nullptr;
  }
  return dialog;
}

INT_PTR HtmlWindowFactory::RunDialog(const ZEL::BrowserDialogRequest &request, HWND owner) {
  HTMLDlg *dialog = MakeDialog(request);
  // The dialog deletes itself after its window is gone; one never shown is deleted here.
  bool alive = true;
  dialog->alive = &alive;
  const INT_PTR result = dialog->DoModal(owner);
  // The flag is still in scope, so the destructor can write to it and the pointer needs no
  // clearing first, unlike in CreateModelessDialog.
  if (alive) delete dialog;
  return result;
}

}  // namespace VEK
