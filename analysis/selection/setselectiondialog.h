// The Set Selection dialog: a modeless tool window beside one recording in which the user
// types the selection's start, end and duration in a time view, sets the active point, locks
// the duration and picks the channels. Every change is applied to a working clone of the
// document's selection and sent to the document as a selection message; the document's views
// are then asked to show the changed part. It never changes the document's selection itself.
//
// The document's events reach it as an observer until the document reports its destruction
// (0x80050008), after which the dialog only waits to be destroyed. GUI thread only; the
// window owns its time view and its controls.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "analysis/selection/setselectiondoc.h"
#include "analysis/selection/setselectionmodes.h"
#include "analysis/selection/timeview.h"
#include "controls/ui/contextualwindow.h"
#include "framework/views/mdichildhandler.h"
#include "messages/selection/selectionobject.h"
#include "platform/com/atlbase.h"
#include "platform/owl/dialogs/dialog.h"
#include "trevodoccore/autotrevodoc.h"

struct IDocument;
struct ISubject;
namespace ZELControls {
class ChannelPicker;
class TBmpTxtButton;
}

namespace SetSelection {

inline constexpr DWORD kDialogWindowFlags = 0x09;
inline constexpr DWORD kDialogViewType = 0x800D0009;
inline constexpr DWORD kSelectionMessageFlags = 0x100020;
inline constexpr const WCHAR *kHelpTopic = u"SetSelectionDlg1";

// The dialog's messages, in the id space of DocumentGUID: the base is "SelectInSeconds" (a
// boolean), base + 1 carries the display-mode index (unsigned).
DWORD SelectInSecondsMessageId();
DWORD DisplayModeMessageId();

class ISetSelectionDialog {
 public:
  // A time view exists and its lock is set.
  virtual bool IsDurationLocked() = 0;

 protected:
  virtual ~ISetSelectionDialog() = default;
};

// What the dialog is made with besides its parent window.
struct DialogLinks {
  IAutoTrevoDoc *document = nullptr;     // the document's data object (held)
  IDocument *frameworkDocument = nullptr;  // whose views show the selection (not held)
  IMessageHandler *target = nullptr;     // where selection messages go (not held)
  IMessageHandler *parentHandler = nullptr;
  owl::TDocument *context = nullptr;     // the tool window's document
  Settings *settings = nullptr;          // the recording's settings; null: the dialog's own
  CComPtr<IUnknown> settingsOwner;       // keeps settings alive while the dialog is
  std::function<std::u16string()> title;  // the document's title
  std::function<void()> released;         // the owner link is cleared (window destroyed)
  std::function<void()> documentGone;     // after the dialog let the document go
  bool applicationVisible = true;
};

class SetSelectionDialogImp : public owl::TDialog,
                              public ISetSelectionDialog,
                              public ContextualWindow,
                              public zeltest::PersistantWnd,
                              public ZELTimeGUI::TimeViewSite {
 public:
  static constexpr UINT kDataCheckTimer = 1, kDataCheckDelay = 400;
  static constexpr UINT kFieldsTimer = 2, kFieldsDelay = 700;
  static constexpr UINT kSendTimer = 0;

  SetSelectionDialogImp(owl::TWindow *parent, DialogLinks links);
  ~SetSelectionDialogImp() override;

  bool IsDurationLocked() override;
  uint64_t GetWindowId() override { return kDialogViewType; }

  // ---- What the document's events and messages cause
  HRESULT OnDocumentEvent(DWORD id);
  // What the document's going does (its event or its owner): the time view destroyed, the
  // observers detached and nothing of the document kept; the dialog only waits from then on.
  void LetDocumentGo();
  // Refresh with or without resetting the channels.
  void Refresh(bool resetChannels);
  void UpdateCaption();
  void ChannelNames();
  // The mode index (0 block, 1 file, 2 time of day) and format of the view.
  void SwitchView(int mode, bool seconds);
  // Returns whether the has-data flag changed.
  bool CheckHasData();
  bool IsAlive() const { return m_alive; }

  // ---- The time view's callbacks
  void TimeViewChanged(bool startChanged, bool endChanged) override;
  bool TimeViewKey(const MSG &msg) override;

  ZELTimeGUI::TimeView *View() const { return m_view.get(); }
  IAutoTrevoSelection *WorkingSelection() const { return m_working; }
  ZELControls::ChannelPicker *Picker() const { return m_picker; }
  ZELControls::TBmpTxtButton *HelpButton() const { return m_help; }
  Settings &GetSettings() { return *m_settings; }
  // A spin notification of 1056 or 1057 at now (ms) with the up-down delta.
  void Spin(int id, int delta, DWORD now);

  // ---- Message rows (0 takes the message)
  int OnFieldsLater();
  int OnRefreshFields();
  int OnSelectInSeconds(bool seconds);
  int OnDisplayMode(DWORD index);

 protected:
  void SetupWindow() override;
  void EvDestroy() override;
  void EvTimer(owl::uint id) override;
  owl::TResult EvCommand(owl::uint id, HWND control, owl::uint code) override;
  owl::TResult EvNotify(owl::uint id, owl::TNotify &info) override;
  bool PreProcessMsg(MSG &msg) override;
  void CmOk() override {}
  void CmCancel() override;

 private:
  class Observer;
  void Reload();
  void PickerFromSelection();
  void ApplyAndSend();
  void Send();
  void ShowInViews(bool startChanged, bool endChanged);
  // fromCombo: the combo's selection changed, else "As seconds" was clicked.
  void ModeChanged(bool fromCombo);
  void LockClicked();
  void ChannelsChanged();
  void ClearPointLock();
  void Detach();
  int ModeIndex() const;
  bool AsSecondsChecked() const;
  LONG Channels() const;

  DialogLinks m_links;
  CComPtr<IAutoTrevoDoc> m_document;
  CComPtr<IAutoTrevoSelection> m_working;
  CComPtr<IRecordData> m_data;
  CComPtr<ISubject> m_subject;
  std::unique_ptr<Observer> m_observer;
  Settings m_ownSettings;
  Settings *m_settings;
  std::unique_ptr<ZELTimeGUI::TimeView> m_view;
  ZELControls::ChannelPicker *m_picker = nullptr;
  ZELControls::TBmpTxtButton *m_help = nullptr;
  DWORD m_timeDisplay = 0;
  bool m_busy = false;
  bool m_alive = true;
  bool m_hasData = false;
  bool m_known = false;
  bool m_setUp = false;
  SpinAccelerator m_spin[2];

  DECLARE_RESPONSE_TABLE(SetSelectionDialogImp);
  VEK_DECLARE_EVENT_TABLE();
};

}  // namespace SetSelection
