// The multiple-document interface: TMDIFrame around a TMDIClient whose children are
// TMDIChild frames. Menu commands go to the active child's command chain, then the client
// (tile, cascade, arrange, close all), then the frame. A child with a menu descriptor
// merges it into the frame's menu while it is active.
#pragma once

#include "platform/owl/windows/decframe.h"
#include "platform/owl/windows/framewin.h"
#include "platform/win/mdi.h"

namespace owl {

// The framework's MDI commands.
inline constexpr uint CM_CASCADECHILDREN = 24361;
inline constexpr uint CM_TILECHILDREN = 24362;
inline constexpr uint CM_TILECHILDRENHORIZ = 24363;
inline constexpr uint CM_ARRANGEICONS = 24364;
inline constexpr uint CM_CLOSECHILDREN = 24365;
inline constexpr uint CM_CREATECHILD = 24366;
// The id of the first child and of its Window-menu line.
inline constexpr uint IDW_FIRSTMDICHILD = 0xFF00;
inline constexpr int IDW_MDICLIENT = 0xE900;

class TMDIChild;

class TMDIClient : virtual public TWindow {
 public:
  explicit TMDIClient(TModule *module = nullptr);
  ~TMDIClient() override;

  // Asks every child whether it can close, then closes them all; false when one refuses.
  virtual bool CloseChildren();
  TMDIChild *GetActiveMDIChild();
  virtual void ArrangeIcons();
  virtual void CascadeChildren();
  virtual void TileChildren(int tile = MDITILE_VERTICAL);
  // Makes a new child (the default makes a plain one) and creates it.
  virtual TWindow *CreateChild();
  CLIENTCREATESTRUCT &GetClientAttr() { return ClientAttr; }
  void SetClientAttr(const CLIENTCREATESTRUCT &attr) { ClientAttr = attr; }

  bool PreProcessMsg(MSG &msg) override;

  // Handlers of the framework's MDI commands.
  void CmCreateChild() { CreateChild(); }
  void CmTileChildren() { TileChildren(MDITILE_VERTICAL); }
  void CmTileChildrenHoriz() { TileChildren(MDITILE_HORIZONTAL); }
  void CmCascadeChildren() { CascadeChildren(); }
  void CmArrangeIcons() { ArrangeIcons(); }
  void CmCloseChildren() { CloseChildren(); }
  void CmChildActionEnable(TCommandEnabler &commandEnabler);

 protected:
  LPCWSTR GetClassName() override { return MDICLIENT_CLASS; }
  bool Register() override { return true; }
  void PerformCreate() override;

  CLIENTCREATESTRUCT ClientAttr{nullptr, IDW_FIRSTMDICHILD};

  DECLARE_RESPONSE_TABLE(TMDIClient);
};

class TMDIChild : virtual public TFrameWindow {
 public:
  TMDIChild(TMDIClient &parent, LPCWSTR title = nullptr, TWindow *clientWnd = nullptr,
            bool shrinkToClient = false, TModule *module = nullptr);
  ~TMDIChild() override;

  bool PreProcessMsg(MSG &msg) override;
  bool ShowWindow(int cmdShow) override;
  bool EnableWindow(bool enable) override;
  // Destroyed through the client (WM_MDIDESTROY), which activates the next child.
  void Destroy(int retVal = 0) override;
  TResult DefWindowProc(TMsgId msg, TParam1 p1, TParam2 p2) override;

  // The child's activation: merges or restores the frame's menu and tells the client.
  virtual void EvMDIActivate(HWND hWndActivated, HWND hWndDeactivated);
  bool EvNCActivate(bool active) override;

 protected:
  TMDIChild();
  void PerformCreate() override;
  void InitChildAttr();
  TMDIClient *GetMDIClient() const;

  DECLARE_RESPONSE_TABLE(TMDIChild);
};

class TMDIFrame : virtual public TFrameWindow {
 public:
  TMDIFrame(LPCWSTR title, TResId menuResId, TMDIClient &clientWnd = *new TMDIClient,
            TModule *module = nullptr);

  TMDIClient *GetClientWindow() override;
  // The active child's command target, else the frame's own.
  HWND GetCommandTarget() override;
  bool SetMenu(HMENU newMenu) override;
  // The popup that lists the children: the one holding an MDI command.
  static HMENU FindChildMenu(HMENU menu);
  TResult DefWindowProc(TMsgId msg, TParam1 p1, TParam2 p2) override;

 protected:
  TMDIFrame();
  void InitFrame(TResId menuResId, TMDIClient &clientWnd);
  void SetupWindow() override;
  TMDIClient *MDIClient() const;

  DECLARE_RESPONSE_TABLE(TMDIFrame);
};

class TDecoratedMDIFrame : public TMDIFrame, public TDecoratedFrame {
 public:
  TDecoratedMDIFrame(LPCWSTR title, TResId menuResId, TMDIClient &clientWnd = *new TMDIClient,
                     bool trackMenuSelection = false, TModule *module = nullptr);

  TMDIClient *GetClientWindow() override { return TMDIFrame::GetClientWindow(); }
  HWND GetCommandTarget() override { return TMDIFrame::GetCommandTarget(); }
  bool SetMenu(HMENU newMenu) override { return TMDIFrame::SetMenu(newMenu); }
  // The decorations, not DefFrameProc, place the client.
  TResult DefWindowProc(TMsgId msg, TParam1 p1, TParam2 p2) override;

 protected:
  void SetupWindow() override;

  DECLARE_RESPONSE_TABLE(TDecoratedMDIFrame);
};

}  // namespace owl

// MDI activation at a child: the handler takes the window activated, then the one
// deactivated.
#define EV_WM_MDIACTIVATE                                                                   \
  OWL_EV_ENTRY_(WM_MDIACTIVATE, 0, 0,                                                       \
                self.EvMDIActivate(reinterpret_cast<HWND>(p2), reinterpret_cast<HWND>(p1)); \
                return 0;)
