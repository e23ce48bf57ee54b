// A document's side bar: a panel at the left of the main frame's MDI client that hosts the
// client window of a view a view class made for the document, inside a sunken edge, with a
// grip along its right edge that drags its width; and the main frame's bookkeeping of the
// side bars of its documents (one is current; hidden is width 0, shown is the last width).
//
// Threads: GUI thread only.
#pragma once

#include <map>
#include <memory>

#include "framework/documents/documentinterfaces.h"
#include "framework/views/views.h"
#include "platform/com/atlbase.h"
#include "platform/owl/windows/decframe.h"
#include "platform/owl/windows/window.h"
#include "trevo/document/mainwindowface.h"

namespace ZEL {
class QuorvaneSideBar;
}

namespace ZEL {

// Key and message of the side bar's leaving: the document hears that the view class is no
// longer shown.

class QuorvaneSideBar : public owl::TWindow {
 public:
  static constexpr int kDefaultWidth = 252;
  static constexpr int kGripWidth = 3;

  // The view the class makes for the first document of the tree (depth first) that answers
  // every interface the class requires; none when no document fits. position: index low,
  // instance high.
  QuorvaneSideBar(IViewClass *viewClass, IDocument *document, DWORD position);
  ~QuorvaneSideBar() override;

  void SetMainWindow(ITrevoMainWindow *main) { m_mainWindow = main; }
  ITrevoMainWindow *MainWindow() const { return m_mainWindow; }

  // The client-window site the view's client window asks.
  IClientWindowSite *Site();
  HRESULT GetClientWindow(IClientWindow **window);
  HRESULT GetWindowHandle(HWND *window);
  // Once: sends WM_CLOSE; S_FALSE when the window refuses to close.
  HRESULT Close();
  HRESULT IsActive(VARIANT_BOOL *active);

  IDocument *Document() const { return m_document; }
  IDocView *View() const { return m_docView; }
  HWND ClientWindowHandle() const { return m_clientWindow; }
  DWORD ViewClassId() const { return m_classId; }
  DWORD Position() const { return m_position; }
  bool IsDragging() const { return m_dragging; }
  // The width the grip gives for a pointer at x (client coordinates) of a bar of the width;
  // -1 when the width stays.
  static int GripWidthAt(int x, int width);
  // Whether a point of a bar of the width lies on the grip.
  static bool InGrip(POINT point, int width, int height);

  // Where a side bar's width may go in a frame of the client width at the DPI: from 24 to
  // the frame's client width less 200 (each × DPI / 96).
  static int ClampWidth(int width, int frameClientWidth, int dpi);

 protected:
  LPCWSTR GetClassName() override { return u"QuorvaneSideBarWndClass"; }
  void GetWindowClass(WNDCLASSW &wc) override;
  void SetupWindow() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  // Destroys the window; the object stays for its owner to delete.
  void CloseWindow(int retVal = 0) override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 private:
  class SiteFace;
  void OnSize(int cx, int cy);
  void OnMouseMove(POINT point);
  void OnDestroy();
  void SetCursorFor(POINT point);
  // Resizes to the width and tells the main window.
  void DragTo(int width);

  ITrevoMainWindow *m_mainWindow = nullptr;
  CComPtr<IDocument> m_document;
  CComPtr<IDocView> m_docView;
  CComPtr<IClientWindow> m_view;
  std::unique_ptr<SiteFace> m_site;
  HWND m_clientWindow = nullptr;
  DWORD m_classId = 0;
  DWORD m_position;
  bool m_closing = false;
  bool m_dragging = false;
};

}  // namespace ZEL

namespace Trevo {

// The main frame's side bars: one per document, the current one shown as a left decoration
// of the frame at its last width, the others kept at width 0. The frame's face towards the
// documents' side bars.
class SideBars final : public ITrevoMainWindow {
 public:
  explicit SideBars(owl::TDecoratedFrame &frame) : m_frame(frame) {}

  void SetSideBar(ZEL::QuorvaneSideBar *sideBar, IDocument *document) override;
  void LayoutSideBar() override;
  void RemoveSideBar(IDocument *document) override;
  bool ShowSideBar(bool show, IDocument *document) override;
  // A context change forgets the current document.
  void ForgetCurrent() { m_current = nullptr; }

  IDocument *Current() const { return m_current; }
  int LastWidth() const { return m_lastWidth; }
  ZEL::QuorvaneSideBar *Of(IDocument *document) const;

 private:
  void SetWidth(ZEL::QuorvaneSideBar *bar, int width);

  owl::TDecoratedFrame &m_frame;
  std::map<IDocument *, ZEL::QuorvaneSideBar *> m_bars;
  IDocument *m_current = nullptr;
  int m_lastWidth = ZEL::QuorvaneSideBar::kDefaultWidth;
};

}  // namespace Trevo
