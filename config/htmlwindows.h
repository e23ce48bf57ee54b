// The HTML windows: a top-level frame (VEK::HTMLFrame) and a dialog on template 25601
// (VEK::HTMLDlg), both hosting the browser control through VEK::HTMLViewer, which keeps it
// over the client area and follows its notifications. Each deletes itself after its final
// message and tells its owner link when its window goes. Notifications 3, 6 and 7 are taken
// from the window's own control only; 7 closes this window, whatever lParam names.
//
// Threads: GUI thread.
#pragma once

#include <functional>

#include "config/browsercontrol.h"
#include "config/browserwindows.h"
#include "framework/documents/documentinterfaces.h"
#include "messages/script/scriptcollection.h"
#include "platform/win/atlwin.h"


namespace VEK {

// The active document the windows act on; null when there is none.
using ActiveDocumentSource = std::function<CComPtr<IDocument>()>;

template <class T>
class HTMLViewer : public ZEL::BrowserWindow {
 public:
  virtual ~HTMLViewer() {
    TellOwnerGone();
    if (alive) *alive = false;
  }
  virtual void OnControlDestroyed(int childId) = 0;

  // Makes the control over the window's client area and gives it the loader.
  void CreateBrowserControl(HWND window);
  // The viewer's messages; true when handled.
  bool ProcessViewerMessage(HWND window, UINT msg, WPARAM w, LPARAM l, LRESULT &result);
  // Hands the control's texts, then its pairs, to the active document's script sink.
  void PassTextsToDocument();

  void Navigate(const ZEL::String &address) override;
  void SetTitle(const ZEL::String &title) override;
  HWND ControlWindow() const override;

  CComPtr<IZELBrowserControl> control;
  CComPtr<IZELBrowserResourceLoader> loader;
  ZEL::String url;
  ZEL::String title;
  ActiveDocumentSource activeDocument;
  // Cleared when the object is deleted (for its maker while it creates the window).
  bool *alive = nullptr;
};

class HTMLFrame
    : public ATL::CWindowImpl<HTMLFrame, ATL::CWindow, ATL::CWinTraits<0x06CF0000, 0x00040100>>,
      public HTMLViewer<HTMLFrame> {
 public:
  DECLARE_WND_CLASS_EX(u"QvHTMLFrame", CS_HREDRAW | CS_VREDRAW, 0)
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l, LRESULT &result,
                            DWORD mapId = 0) override;
  void OnFinalMessage(HWND) override { delete this; }
  void OnControlDestroyed(int) override;
  HWND OwnedWindow() const override { return m_hWnd; }
};

class HTMLDlg : public HTMLViewer<HTMLDlg> {
 public:
  static constexpr UINT IDD = 25601;
  // Runs the modal dialog; its result, -1 when it could not be shown.
  INT_PTR DoModal(HWND owner);
  // Creates the modeless dialog, not shown; null on failure (the object is then deleted).
  HWND Create(HWND owner);
  void OnControlDestroyed(int childId) override;
  HWND OwnedWindow() const override { return hwnd; }

  RECT placement{};
  bool modal = false;
  bool resizable = false;
  // Receives the window position and client size when the window is destroyed.
  RECT *record = nullptr;

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
  INT_PTR Handle(UINT msg, WPARAM w, LPARAM l);
  HWND hwnd = nullptr;
};

// The factory the application makes its browser windows and loaders through.
class HtmlWindowFactory : public ZEL::IBrowserWindowFactory {
 public:
  explicit HtmlWindowFactory(ActiveDocumentSource activeDocument)
      : activeDocument_(std::move(activeDocument)) {}
  virtual ~HtmlWindowFactory() = default;
  CComPtr<IZELBrowserResourceLoader> MakeLoader(const ZEL::String &prefix, bool ignoreCase,
                                                const ZEL::String &location) override;
  ZEL::BrowserWindow *CreateFrame(IZELBrowserResourceLoader *loader, const ZEL::String &url,
                                  const ZEL::String &title) override;
  ZEL::BrowserWindow *CreateModelessDialog(const ZEL::BrowserDialogRequest &request,
                                           HWND owner) override;
  INT_PTR RunDialog(const ZEL::BrowserDialogRequest &request, HWND owner) override;

 private:
  HTMLDlg *MakeDialog(const ZEL::BrowserDialogRequest &request);
  ActiveDocumentSource activeDocument_;
};

// The browser control's class object, once per process; null when none is registered.
IZELBrowserControlFactory *BrowserControlFactory();

}  // namespace VEK
