/*
 * Keeps the process-wide list of view sites, the active site and the Window menu's commands in one
 * static state. Sites link themselves in on construction and out in DestroySite, which also
 * rebuilds the menu. A rebuild drops all commands and creates them anew from the list, so whoever
 * changes a site's name, view or condemned flag must ask for one.
 */
#include "trevo/views/viewsite.h"

#include "framework/commands/commands.h"
#include "framework/views/views.h"
#include "trevo/views/frametrace.h"

using Trevo::frames::Trace;

namespace {

// The site pointers are not owned and are cleared by DestroySite; the commands are counted.
struct SiteState {
  ViewSiteBase *head = nullptr;
  ViewSiteBase *active = nullptr;
  std::vector<CComPtr<IVEKCommand>> windowMenu;
};

SiteState &Sites() {
  static SiteState state;
  return state;
}

}  // namespace

// The derived class is not built yet, so the site is only linked here; its name and view can be
// asked for at a later rebuild.
ViewSiteBase::ViewSiteBase(int kind) : m_kind(kind) { AddToSiteList(this); }

ViewSiteBase::~ViewSiteBase() { DestroySite(); }

IDocView *ViewSiteBase::GetDocView() {
  IClientWindow *client = GetViewClientWindow();
  if (!client) return nullptr;
  CComPtr<IDocView2> view;
  client->QueryInterface(IID_IDocView2, reinterpret_cast<void **>(&view.p));
  // The reference is released on return, so the pointer is good only while something else holds
  // the view.
  return view.p;
}

void ViewSiteBase::SetActiveSite() { Sites().active = this; }

void ViewSiteBase::AddToSiteList(ViewSiteBase *site) {
  if (!site) return;
  site->m_next = nullptr;
  ViewSiteBase **at = &Sites().head;
  while (*at) {
    if (*at == site) return;
    at = &(*at)->m_next;
  }
  *at = site;
}

void ViewSiteBase::RemoveFromSiteList(ViewSiteBase *site) {
  // Walks the links themselves rather than the sites, so taking out the head needs no special
  // case.
  for (ViewSiteBase **at = &Sites().head; *at; at = &(*at)->m_next)
    if (*at == site) {
      *at = site->m_next;
      site->m_next = nullptr;
      return;
    }
}

void ViewSiteBase::DestroySite() {
  Trace(u"TrevoApp", "ViewSiteBase::DestroySite - enter");
  Trace(u"TrevoContext", "ViewSiteBase::DestroySite", " - enter");
  if (m_destroyed) return;
  m_destroyed = true;
  // Unlinking must come before the rebuild: from the base destructor the derived part is already
  // gone, and a rebuild that still found this site would call its pure virtual methods.
  RemoveFromSiteList(this);
  if (Sites().active == this) Sites().active = nullptr;
  RebuildWindowMenu();
  Trace(u"TrevoApp", "ViewSiteBase::DestroySite - exit");
  Trace(u"TrevoContext", "ViewSiteBase::DestroySite", " - exit");
}

void ViewSiteBase::ClearWindowMenu() {
  std::vector<CComPtr<IVEKCommand>> commands;
  // The shared vector is emptied before the first Unregister, so code run by that call sees no
  // half-cleared menu.
  commands.swap(Sites().windowMenu);
  for (CComPtr<IVEKCommand> &command : commands)
    if (command) command->Unregister();
}

ZEL::String ViewSiteBase::WindowMenuText(int number, const ZEL::String &name) {
  std::u16string text = u"&" + ZEL::String::FromUtf8(std::to_string(number)).ToStdWString() + u" " +
                        name.ToStdWString();
  // "&2 Trace (1)" ends in a bracket and is cut to "&2 Trace ", keeping the space; "&2 A (b) c"
  // stays as it is.
  const size_t open = text.rfind(u'(');
  const size_t close = text.rfind(u')');
  if (open != std::u16string::npos && close != std::u16string::npos && close == text.size() - 1 &&
      open < close)
    text.erase(open);
  return ZEL::String::FromStdWString(text);
}

void ViewSiteBase::RebuildWindowMenu() {
  ClearWindowMenu();
  if (!Sites().head) return;
  if (!m_commandClass) m_commandClass = VEK::GetCommandClass();
  if (!m_commandClass) return;
  int number = 1;
  for (ViewSiteBase *site = Sites().head; site; site = site->m_next) {
    if (site->m_viewCondemned || !site->HasView()) continue;
    // The number advances only for listed sites, but also when creating the command fails, which
    // then leaves a gap.
    const ZEL::String text = WindowMenuText(number++, site->GetSiteName());
    ZEL::String path(u"Window|");
    path += text;
    path += u"^DOCUMENTS";
    const ZEL::String none;
    CComPtr<IVEKCommand> command;
    if (SUCCEEDED(m_commandClass->CreateCommand(
            kWindowMenuShowCommand, path.AsInterface(), text.AsInterface(), none.AsInterface(), 0,
            nullptr, none.AsInterface(), none.AsInterface(), none.AsInterface(), 0x100012,
            site->GetProxyEventHandler(), nullptr, 0, &command.p)) &&
        command)
      Sites().windowMenu.push_back(command);
  }
  // Raised once, after the last command exists. An empty list or a missing command class returns
  // earlier without it.
  VEK::FireCommandEvent(TRUE);
}

ViewSiteBase *ViewSiteBase::FirstSite() { return Sites().head; }

ViewSiteBase *ViewSiteBase::ActiveSite() { return Sites().active; }

const std::vector<CComPtr<IVEKCommand>> &ViewSiteBase::WindowMenuCommands() {
  return Sites().windowMenu;
}

// ---------------------------------------------------------------------------------------

ViewSite::ViewSite(IUnknown *owner) : ViewSiteBase(0), m_owner(owner) {
  Trace(u"TrevoCtors", "ViewSite::ViewSite", " - enter");
  Trace(u"TrevoCtors", "ViewSite::ViewSite", " - exit");
}

ViewSite::~ViewSite() {
  Trace(u"TrevoApp", "ViewSite::~ViewSite");
  // Runs while this class's part is still alive; the base destructor's own call then finds the
  // flag set and does nothing.
  DestroySite();
}

bool ViewSite::CanClose() {
  Trace(u"TrevoApp", "ViewSite::CanClose");
  IDocView *view = GetDocView();
  if (!view) return true;
  // Preset to true, so a view that fails without writing an answer does not block closing.
  VARIANT_BOOL ok = VARIANT_TRUE;
  view->CanClose(&ok);
  const bool answer = ok != VARIANT_FALSE;
  Trace(u"TrevoApp", "ViewSite::CanClose returning: ", answer ? 1 : 0);
  return answer;
}

void ViewSite::SetActiveSite() {
  ViewSiteBase::SetActiveSite();
  IDocView *view = GetDocView();
  CComPtr<IDocView> context;
  if (view) view->QueryInterface(IID_IDocView, reinterpret_cast<void **>(&context.p));
  // Without a view this sets a null context, so the context of another site's view does not stay
  // current.
  TrevoAppContext::SetContext(context.p);
}
