// The start-up dialogs: LoadFailureDlg tells of one add-on that failed to load (its failure
// message, whose link markup the link control renders), and the two pre-release warnings
// list component names. Each is sized to its text: the message is measured in the dialog's
// font at the text control's width, the control takes that height plus 8 and the buttons move
// below it. Their update button exists only while the shared add-on service answers.
//
// Threads: GUI thread. Every dialog is made, run modally and destroyed by its caller.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/vekapplication.h"
#include "controls/ui/bmptxtbutton.h"
#include "controls/ui/whitedialog.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/dialogs/dialog.h"
#include "utility/text/zelstring.h"
#include "vekexe/extensionmanager.h"

namespace StartupDialogs {

inline constexpr int kIcon = 1052;
inline constexpr int kHelp = 9;
inline constexpr int kUpdate = 1051;
inline constexpr int kWarningText = 1050;
inline constexpr int kFailureText = 1054;
inline constexpr int kHelpGlyph = 104;

// The height of text word-wrapped at width in font, as the text drawing call calculates it.
// Tests replace it; null restores the real one.
using TextMeasurer = std::function<int(HDC dc, HFONT font, const std::u16string &text, int width)>;
void SetTextMeasurer(TextMeasurer measurer);

// Sizes the dialog to text shown in its control: the control's height becomes the measured
// height plus 8, the dialog's height its frame plus that plus the OK button's height plus 40,
// and buttons 9, 1051 and 1 move to 30 below the control's new height. Sets the text.
void LayOutMessageText(HWND dialog, HWND control, const ZEL::String &text);

// The warnings' texts for names (empty when there are none).
ZEL::String MilestoneText(const std::vector<ZEL::String> &names);
ZEL::String PreviewText(const std::vector<ZEL::String> &names);

// The address a link click opens: "https://" before one without a scheme; empty when the
// scheme is neither http nor https.
std::u16string LinkTarget(const std::u16string &address);

// A dialog for each description whose load failed, in the manager's order, each closed before
// the next.
void ShowLoadFailures(IExtensionManager *manager);

}  // namespace StartupDialogs

class LoadFailureDlg : public ZELControls::WhiteOwlDialog {
 public:
  // classId may be null; no parent window.
  LoadFailureDlg(const ZEL::String &message, const GUID *classId, bool showUpdateButton);

  // Runs a dialog for the description modally and answers its result; update button unless
  // flag 0x100 (another company's add-on) is set.
  static int ShowFor(IExtensionInfo *info);

  virtual void LayOutMessage(int control);

 protected:
  void SetupWindow() override;
  void OnLinkClick(owl::TNotify &notify);
  void OnUpdateButton();
  void OnHelp();

 private:
  ZEL::String message;
  GUID classId{};
  bool showUpdateButton;
  ZELControls::TBmpTxtButton *helpButton;

  DECLARE_RESPONSE_TABLE(LoadFailureDlg);
};

class StartupWarningDlgBase : public owl::TDialog {
 public:
  StartupWarningDlgBase(const std::vector<ZEL::String> &names, owl::TWindow *owner,
                        owl::TModule *module);

  // Builds the text for the names and lays it out; nothing without names.
  virtual void BuildText();
  // Nothing for an empty text.
  virtual void LayOutMessage(int control, const ZEL::String &text);

 protected:
  void SetupWindow() override;
  void OnUpdateButton();
  void OnHelp();

  std::vector<ZEL::String> names;
  owl::TStatic *icon;
  ZELControls::TBmpTxtButton *helpButton;

  DECLARE_RESPONSE_TABLE(StartupWarningDlgBase);
};

class MilestoneWarningDlg : public StartupWarningDlgBase {
 public:
  using StartupWarningDlgBase::StartupWarningDlgBase;
  void BuildText() override;
  void LayOutMessage(int control, const ZEL::String &text) override;

 protected:
  void SetupWindow() override;
};

class PreviewWarningDlg : public StartupWarningDlgBase {
 public:
  using StartupWarningDlgBase::StartupWarningDlgBase;
  void BuildText() override;

 protected:
  void SetupWindow() override;
};

// The warning dialogs as the application object shows them.
class StartupWarningDialogs final : public IStartupWarningDialogs {
 public:
  void ShowMilestoneWarnings(const std::vector<ZEL::String> &texts, HWND owner,
                             HINSTANCE module) override;
  void ShowPreviewWarnings(const std::vector<ZEL::String> &texts, HWND owner,
                           HINSTANCE module) override;
  static StartupWarningDialogs &Instance();
};
