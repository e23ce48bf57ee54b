// The progress reporter of long operations on the GUI thread. The operation makes a
// ShowProgress (or, through the framework's progress class, a COMShowProgress), reports
// through IProgress or Update, and stops once a call answers that the user cancelled. The
// reporter shows the modeless, topmost ProgressDlg only when the estimated remaining time
// is long enough, and from then on pumps the thread's queue at each check (at most every
// 250 ms) so that the dialog paints and its Cancel button works.
//
// While it pumps, no command runs: keyboard and mouse input for windows other than the
// dialog is dropped and no accelerators are translated, as in a modal dialog. Paints,
// timers, sent messages and messages posted to any window still run inside a progress
// call, so a timer's handler can re-enter the caller. WM_QUIT is put back on the queue.
#pragma once

#include <memory>

#include "controls/ui/placement.h"
#include "framework/refcount.h"
#include "platform/com/refcount.h"
#include "platform/owl/dialogs/dialog.h"
#include "utility/progress.h"
#include "utility/text/zelstring.h"

namespace owl {
class TModule;
}

// Ids of the progress dialog's controls.
inline constexpr int IDC_PROGRESS_GAUGE = 101;
inline constexpr int IDC_PROGRESS_MESSAGE = 102;

class ProgressDlg : public owl::TDialog, public WindowLocation {
 public:
  // cancelled, confirmCaption and confirmText belong to the reporter, which outlives the
  // dialog. An empty confirmation text asks no question.
  ProgressDlg(owl::TWindow *parent, bool *cancelled, owl::TResId templateName, bool noCancel,
              const ZEL::String *confirmCaption, const ZEL::String *confirmText, bool indeterminate,
              owl::TModule *module = nullptr);
  // Leaves the application's modal state and destroys the window.
  ~ProgressDlg() override;

  // Enter, Escape and the Cancel button: asks the confirmation text (Yes goes on), then sets
  // the cancelled flag unless cancelling is off. The dialog stays open.
  void CmOk() override;
  void CmCancel() override;

  void SetGauge(int percent);
  void SetMessageText(LPCWSTR text);
  void SetButtonText(LPCWSTR text);

 protected:
  void SetupWindow() override;

 private:
  bool *Cancelled;
  bool NoCancel;
  bool Indeterminate;
  bool InModalState = false;
  const ZEL::String *ConfirmCaption;
  const ZEL::String *ConfirmText;
};

class ShowProgress
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, IProgress> {
 public:
  // count > 0: determinate in count steps; 0: determinate, already at 100 %; < 0: marquee.
  ShowProgress(int count, const ZEL::String &caption, const ZEL::String &message, bool noCancel);
  ShowProgress(const ZEL::String &buttonText, int count, const ZEL::String &caption,
               const ZEL::String &message);
  virtual ~ShowProgress();
  ShowProgress(const ShowProgress &) = delete;
  ShowProgress &operator=(const ShowProgress &) = delete;

  // Not reference counted: the owner keeps it alive for the operation.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  // 0 while the operation may go on, 1 once the user cancelled.
  STDMETHODIMP Step() override;
  // The percentage is checked but not recorded as the position.
  STDMETHODIMP SetPosition(LONG percent) override;
  STDMETHODIMP SetMessage(IZELString *text) override;
  // Exactly 0 steps changes and checks nothing.
  STDMETHODIMP StepBy(double steps) override;
  STDMETHODIMP SetButtonText(IZELString *text) override;

  // Checks now, whatever the throttle: may show the dialog, moves its gauge, pumps once shown.
  // True when the user cancelled.
  bool Update(double percent);

  // The question asked before cancelling, under the caption.
  void SetConfirmation(const ZEL::String &caption, const ZEL::String &text);

  bool IsShown() const { return Shown; }
  bool IsCancelled() const { return Cancelled; }
  bool IsIndeterminate() const { return Indeterminate; }
  double GetPosition() const { return Position; }
  ProgressDlg *GetDialog() const { return Dialog.get(); }

 protected:
  void ShowDialog();
  void PumpMessages();
  bool CheckDue() const;
  HRESULT Checked(double percent);

  double Position = 0;
  double StepSize = 0;
  std::unique_ptr<ProgressDlg> Dialog;
  // The main window when it is no framework window of this process.
  std::unique_ptr<owl::TWindow> ParentAlias;
  DWORD StartTick = 0;
  DWORD NextCheckTick = 0;
  ZEL::String Caption;
  ZEL::String Message;
  ZEL::String ConfirmCaption;
  ZEL::String ConfirmText;
  ZEL::String ButtonText;
  bool Cancelled = false;
  bool NoCancel = false;
  bool Shown = false;
  bool Indeterminate = false;

 private:
  void Init(int count);
};

// The reference-counted reporter the framework's progress class hands out.
class COMShowProgress : public ShowProgress {
 public:
  using ShowProgress::ShowProgress;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

 private:
  VEKObjectCount m_refs;
};

namespace ZELControls {

// The maker of the framework's progress class: a COMShowProgress of the steps, caption and
// message; without cancellable the Cancel button is hidden; a non-empty cancel question is
// asked under the caption before cancelling. *out holds one reference.
HRESULT MakeCOMShowProgress(long steps, const WCHAR *caption, const WCHAR *message,
                            bool cancellable, const WCHAR *cancelQuestion, IProgress **out);

// Makes MakeCOMShowProgress the maker behind the framework's progress class (start-up).
void InstallProgressMaker();

}  // namespace ZELControls
