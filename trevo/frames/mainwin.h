// The main window "ZELTrevoMainWin": a decorated MDI frame without a system caption whose
// command toolbar draws the caption and the menu titles. It is the application context's
// main frame; its menus, accelerators and toolbar are rebuilt from the commands that apply to
// the current context, only when they differ from the last ones or the refresh is forced.
// It remembers its position in the registry value "Position" and keeps at least 800 x 600.
//
// Threads: GUI thread.
#pragma once

#include <memory>
#include <vector>

#include "framework/commands/menutree.h"
#include "platform/owl/windows/decframe.h"
#include "platform/owl/windows/mdi.h"
#include "trevo/frames/docking.h"
#include "trevo/frames/framecommands.h"
#include "trevo/frames/sidebar.h"
#include "trevo/frames/trayicon.h"
#include "trevo/views/appcontext.h"
#include "utility/text/zelstring.h"

class TrevoApp;
namespace VEKToolBar {
class ToolBar;
}

// The base of the main window: the context's main frame, the command toolbar at the top,
// the one-pixel top border and the hit test of the self-drawn caption.
class TrevoFrameBase : public owl::TDecoratedMDIFrame, public TrevoAppMainFrameWindow {
 public:
  TrevoFrameBase(LPCWSTR title, owl::TMDIClient &client, owl::TModule *module);
  ~TrevoFrameBase() override;

  // Rebuilds menus, accelerators and toolbar for the current context.
  virtual void RefreshMenuAndToolBar(bool force) = 0;

  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

  // AbstractViewSite
  owl::TDocument *GetDocument() override { return nullptr; }
  HWND GetWindow() override { return GetHandle(); }
  void CloseFrame() override {}

  VEKToolBar::ToolBar *GetToolBar() const { return m_toolbar; }
  bool IsActive() const { return m_active; }
  int CaptionHeight() const { return m_captionHeight; }
  int FrameThickness() const { return m_frameThickness; }
  int ClientWidth() const { return m_clientWidth; }

 protected:
  void SetupWindow() override = 0;
  // Gives the band the height its rows need and lays the decorations out again.
  void FitToolBar();

  VEKToolBar::ToolBar *m_toolbar = nullptr;
  bool m_active = false;
  int m_captionHeight = 32;
  int m_frameThickness = 20;
  int m_clientWidth = 0;
};

class TrevoMDIFrame : public TrevoFrameBase, public Trevo::docking::AbstractDockTarget {
 public:
  // A file handed over by another start: wParam is a global atom naming it.
  static constexpr UINT kOpenFileMessage = WM_USER + 1;
  // A warning to show: lParam is its text.
  static constexpr UINT kWarningMessage = WM_USER + 2;

  TrevoMDIFrame(TrevoApp *app, LPCWSTR title, owl::TMDIClient &client);
  ~TrevoMDIFrame() override;

  // Rebuilds the menu bar from the registered commands (a forced refresh).
  void RebuildMenu();
  void RefreshMenuAndToolBar(bool force) override;
  // Rebuilds the frame menu from the main menu model.
  void UpdateMenu();

  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
  owl::TResult EvCommand(uint id, HWND control, uint notifyCode) override;
  // A menu item's, toolbar button's or tooltip's state and text from its command as the
  // current document's overrides have it; the edit commands follow a focused edit control.
  void EvCommandEnable(owl::TCommandEnabler &enabler) override;
  // Arrows and Delete stay with a focused edit control; Alt, F10 and the titles' mnemonics
  // go to the band's menu titles; then the accelerators.
  bool PreProcessMsg(MSG &msg) override;
  // A command's status hint (kind 1, the default 0 alike) or tooltip (kind 2); the status
  // bar gadgets' tooltips.
  owl::tstring GetHintText(uint id, int hintType = 0) const override;
  void EvClose() override;
  // No command target inside a floating frame.
  HWND GetCommandTarget() override;

  // ---- Docking
  // A view docked from a floating frame gets a new MDI child in the client.
  bool Dock(Trevo::docking::AbstractDockSource &source, const RECT *rect,
            bool rectIsClient) override;
  // Docks the frames in a cascade (the documents' "DockAll").
  void DockFloatingFrames(const std::vector<class FrameViewSite *> &frames);

  // ---- Side bars
  // The face through which documents place their side bars.
  ITrevoMainWindow *MainWindowFace() { return m_sideBars.get(); }
  void ShowSideBar(bool show, IDocument *root) override;

  // The notification-area icon; null when the frame shows none.
  Trevo::FrameTrayIcon *TrayIcon() const { return m_trayIcon.get(); }

  // AbstractViewSite and the frame faces
  TrevoExtensionView *GetExtensionView() override { return nullptr; }
  IClientWindowSite *GetClientWindowSite() override { return nullptr; }
  void OnMenuAndToolBarChanged() override;
  void OnContextChanged() override;
  HWND GetFrameWindow() override { return GetHandle(); }
  void SetCurrentSite(IDocView *context, bool force) override;
  HWND GetClientWindowHandle() override;

  // Framework events: another context (0x80060002) and invalid commands (0x80090000).
  void OnVEKContextChanged(IDocView *context);
  void OnCommandClassInvalid(bool force);

  // The commands of the last rebuild, the menu models and the number of rebuilds.
  const Trevo::CommandList *CurrentCommands() const { return m_currentCommands.get(); }
  const Menu &MainMenuModel() const { return m_mainMenu; }
  const Menu &TrayMenuModel() const { return m_trayMenu; }
  int RebuildCount() const { return m_rebuilds; }
  // The frame's observer of the command class and the application (the events above).
  IObserver *EventObserver() const;
  IDocView *CurrentSite() const { return m_currentSite; }

  // The path a handed-over atom names; empty when there is none or it fills the 260-character
  // buffer (it may have been cut).
  static ZEL::String HandedOverPath(ATOM atom);

  // Whether a window is an edit control the standard edit commands go to.
  static bool IsEditControl(HWND window);

 protected:
  LPCWSTR GetClassName() override { return u"ZELTrevoMainWin"; }
  void SetupWindow() override;

 private:
  class Events;
  // The edit redirection's part of EvCommandEnable; true when it decided the enabler.
  bool EnableEditCommand(DWORD message, IVEKCommand *command, owl::TCommandEnabler &enabler);
  // The standard edit command a focused edit control takes for a command; true when taken.
  bool RedirectEditCommand(DWORD message, owl::TResult &result);
  bool OpenHandedOverFile(ATOM atom);
  // The overrides of the document the current context shows; null when there are none.
  const CommandOverrideMap *CurrentOverrides() const;

  TrevoApp *m_app;
  std::unique_ptr<Events> m_events;
  std::unique_ptr<Trevo::SideBars> m_sideBars;
  std::unique_ptr<Trevo::FrameTrayIcon> m_trayIcon;
  CComPtr<IVEKCommandClass> m_commandClass;
  CComPtr<IDocView> m_currentSite;
  CComPtr<IDocView> m_lastContext;
  std::unique_ptr<Trevo::CommandList> m_currentCommands;
  Menu m_mainMenu;
  Menu m_trayMenu;
  HMENU m_frameMenu = nullptr;
  bool m_setUpDone = false;
  int m_rebuilds = 0;
};

using ZELTrevoMainWin = TrevoMDIFrame;
