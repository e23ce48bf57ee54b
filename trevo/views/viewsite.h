// View sites: whatever holds one view window (an MDI child or a floating frame). Every site
// of the process is in one list, in order of construction; one of them is the active site;
// the Window menu has one numbered entry per site that shows a view, all with the command
// 0x800E0009 and the site's event handler as target.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "platform/com/atlbase.h"
#include "trevo/views/appcontext.h"
#include "utility/text/zelstring.h"

struct IClientWindow;
struct IVEKCommand;
struct IVEKCommandClass;

// The site shows the view of a document with a window: the Window menu's show command.
inline constexpr DWORD kWindowMenuShowCommand = 0x800E0009;

class ViewSiteBase : public TrevoAppContext {
 public:
  // 0 floating frame, 1 MDI child.
  explicit ViewSiteBase(int kind);
  ~ViewSiteBase() override;
  ViewSiteBase(const ViewSiteBase &) = delete;
  ViewSiteBase &operator=(const ViewSiteBase &) = delete;

  // The text of the site's Window-menu entry: the view's title.
  virtual ZEL::String GetSiteName() = 0;
  // The hosted view, not counted; by default asked of the client window.
  virtual IDocView *GetDocView();
  // The hosted view's client window, not counted.
  virtual IClientWindow *GetViewClientWindow() = 0;
  virtual bool HasView() { return false; }
  // The target of the site's Window-menu command.
  virtual IUnknown *GetProxyEventHandler() = 0;
  virtual void SetActiveSite();
  virtual void AddToSiteList(ViewSiteBase *site);
  virtual void RemoveFromSiteList(ViewSiteBase *site);

  // Takes the site out of the list and the active site and rebuilds the Window menu; once.
  void DestroySite();
  // Rebuilds the Window-menu commands from the site list and raises the command event.
  void RebuildWindowMenu();
  void UpdateWindowMenu() { RebuildWindowMenu(); }
  // Unregisters and releases every Window-menu command.
  static void ClearWindowMenu();

  // The text of an entry: "&n name", a final parenthesised part cut.
  static ZEL::String WindowMenuText(int number, const ZEL::String &name);

  int Kind() const { return m_kind; }
  bool IsViewCondemned() const { return m_viewCondemned; }
  void SetViewCondemned(bool condemned) { m_viewCondemned = condemned; }
  bool IsDestroyed() const { return m_destroyed; }

  static ViewSiteBase *FirstSite();
  ViewSiteBase *NextSite() const { return m_next; }
  static ViewSiteBase *ActiveSite();
  static const std::vector<CComPtr<IVEKCommand>> &WindowMenuCommands();

 protected:
  CComPtr<IVEKCommandClass> m_commandClass;

 private:
  int m_kind;
  ViewSiteBase *m_next = nullptr;
  bool m_viewCondemned = false;
  bool m_destroyed = false;
};

// The view site of a floating frame.
class ViewSite : public ViewSiteBase {
 public:
  explicit ViewSite(IUnknown *owner);
  ~ViewSite() override;

  bool IsActiveSite() const { return ActiveSite() == this; }
  // The frame window.
  virtual HWND GetFrame() = 0;
  // The hosted view's answer; true without a view.
  virtual bool CanClose();
  // Also makes the hosted view the current context.
  void SetActiveSite() override;

 protected:
  CComPtr<IUnknown> m_owner;
  CComPtr<IUnknown> m_frameInterface;
  CComPtr<IUnknown> m_documentManager;
  ZEL::String m_name;
  DWORD m_words[3] = {};
};
