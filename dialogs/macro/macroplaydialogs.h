// The windows of macro playback and import: "Playing Macro", the modeless window the
// player drives while a macro plays (its text, a gauge for timed waits and Stop), and
// "Confirm Macro Replace", the question the library asks when an imported macro's name is
// already in use. Templates and texts in dialogs/macro/macro.rc. GUI thread only.
#pragma once

#include "messages/macro/macrolibrary.h"
#include "messages/macro/macroplayer.h"
#include "platform/com/refcount.h"
#include "platform/owl/controls/commctrl.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/dialogs/dialog.h"

// Counted: the player's reference keeps it; the last release destroys the window and the
// object. Stop (and Cancel, from anyone but a stop this window started) stops the player
// and closes the window.
class MacroProgressDlg : public owl::TDialog, public IMacroPlayerProgress {
 public:
  MacroProgressDlg(owl::TWindow *parent, IMacroPlayer *player);
  ~MacroProgressDlg() override;

  // The player's progress maker: the window created and shown, with one reference.
  static IMacroPlayerProgress *Make(owl::TWindow *parent, IMacroPlayer *player);
  // "Playing Macro...", string 19413.
  static const ZEL::String &DefaultText();

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP Cancel() override;
  STDMETHODIMP SetText(DWORD mode, IZELString *text) override;
  STDMETHODIMP Reset() override;

  owl::TStatic *Text;
  owl::TGauge *Gauge;
  bool GaugeShown() const;

 protected:
  void SetupWindow() override;
  void CmCancel() override;
  void EvTimer(uint timerId) override;

 private:
  qv::ObjectCount<ATL::CComSingleThreadModel, qv::DeleteAtZero<0>> m_refs;
  IMacroPlayer *m_player;
  UINT_PTR m_timer = 0;
};

// Answers 6 Yes, 7 No, 1002 Yes to All or 2 Cancel (also Esc and the close box).
class MacroReplaceQueryDlg : public owl::TDialog {
 public:
  static constexpr int kYesToAll = 1002;

  MacroReplaceQueryDlg(owl::TWindow *parent, IMacro *existing, IMacro *incoming);
  ~MacroReplaceQueryDlg() override;

  // "%1 step(s)\ncreated: %2": the step count and the creation time moved into the current
  // zone (a time without a zone is taken as one of the current zone), or "unknown date".
  static ZEL::String DescribeMacro(IMacro *macro);

  owl::TResult EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;

  owl::TStatic *NameText;
  owl::TStatic *ExistingText;
  owl::TStatic *IncomingText;

 protected:
  void SetupWindow() override;

 private:
  CComPtr<IMacro> m_existing, m_incoming;
};

// The library's replace question (MacroReplaceQuery) over the dialog.
int AskMacroReplace(HWND parent, const Macro &existing, const Macro &incoming);
