/*
 * Implements four small settings dialogs that differ mainly in how they hand back the user's
 * choice: through a pointer to a style, through the dialog's exit code, through an options
 * structure, or through keys in the settings registrar. Each constructor fills in the dialog's
 * window location, and SetupWindow uses it to position the window once it exists, before setting
 * the controls. Null pointers for the style, the options or the registrar are tolerated; the
 * dialog then opens without stored choices and OK stores nothing.
 */
#include "dialogs/settings/preferences.h"

#include "framework/vekcore.h"
#include "platform/vek/vek.h"
#include "platform/win/dialog.h"
#include "utility/text/formatstream.h"
#include "utility/text/resstring.h"

namespace {

constexpr UINT kSaveText = 19422;
constexpr UINT kDefaultsText = 19423;
constexpr UINT kCloseCurrentText = 19420;
constexpr UINT kFromCurrentText = 19421;

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

// The format string with %1 replaced by the argument.
ZEL::String Formatted(const ZEL::String &format, const ZEL::String &argument) {
  ZEL::OFormatStringStream text(format);
  text << argument;
  return text.str();
}

// The dialogs derive from both the window and WindowLocation, so callers pass *this twice. Run it
// in the constructor, because PositionWindow dereferences Window during SetupWindow.
void Place(owl::TWindow &self, WindowLocation &where) {
  where.Window = &self;
  where.Mode = 0;
  where.Point = owl::TPoint(0, 0);
  where.Flags = 0;
}

}  // namespace

// ---- CursorPreferencesDlg

// clang-format off
DEFINE_RESPONSE_TABLE1(CursorPreferencesDlg, owl::TDialog)
  EV_COMMAND(IDCANCEL, CmCancel),
  EV_COMMAND(IDOK, CmOk),
END_RESPONSE_TABLE;
// clang-format on

CursorPreferencesDlg::CursorPreferencesDlg(owl::TWindow *parent, DWORD *style, owl::TResId resId)
    : owl::TDialog(parent, resId), style(style) {
  Place(*this, *this);
}

void CursorPreferencesDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);
  // Radio button i stands for kStyles[i], so the four control ids must be consecutive and in the
  // array's order. A style that is not in the array leaves these buttons unchecked by this loop.
  for (int i = 0; i < 4; ++i)
    if (style && *style == kStyles[i]) ::CheckDlgButton(GetHandle(), kFirstRadio + i, BST_CHECKED);
}

void CursorPreferencesDlg::CmOk() {
  // Read before the base CmOk closes the dialog. With no button checked, the caller's style keeps
  // its value.
  for (int i = 0; i < 4; ++i)
    if (style && ::IsDlgButtonChecked(GetHandle(), kFirstRadio + i) == BST_CHECKED)
      *style = kStyles[i];
  owl::TDialog::CmOk();
}

// ---- NewDocSettsDlg

// clang-format off
DEFINE_RESPONSE_TABLE1(NewDocSettsDlg, owl::TDialog)
  EV_COMMAND(IDOK, CmOk),
  EV_COMMAND(kSave, CmSave),
  EV_COMMAND(kRevert, CmRevert),
END_RESPONSE_TABLE;
// clang-format on

NewDocSettsDlg::NewDocSettsDlg(owl::TWindow *parent, const ZEL::String &title, owl::TResId resId)
    : owl::TDialog(parent, resId), title(title) {
  Place(*this, *this);
}

void NewDocSettsDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);
  // Loaded when the first such dialog opens and reused afterwards; only the title is filled in
  // anew.
  static const ZEL::String format = Res(kSaveText);
  ZEL::OFormatStringStream save(format);
  save << title;
  ::SetDlgItemTextW(GetHandle(), 104, save.str().c_str());
  ::SetDlgItemTextW(GetHandle(), 105, Res(kDefaultsText).c_str());
}

// Closes with the button's id as the result, which is how the caller tells Save from Revert and
// OK.
void NewDocSettsDlg::CmSave() { CloseWindow(kSave); }

void NewDocSettsDlg::CmRevert() { CloseWindow(kRevert); }

// ---- NewDocumentDlg

// clang-format off
DEFINE_RESPONSE_TABLE1(NewDocumentDlg, owl::TDialog)
  EV_COMMAND(IDOK, CmOk),
END_RESPONSE_TABLE;
// clang-format on

NewDocumentDlg::NewDocumentDlg(owl::TWindow *parent, const ZEL::String &title,
                               NewDocumentOptions *options)
    : owl::TDialog(parent, owl::TResId(u"NewDocumentDlg")), title(title), options(options) {
  Place(*this, *this);
}

void NewDocumentDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);
  static const ZEL::String closeFormat = Res(kCloseCurrentText);
  static const ZEL::String fromFormat = Res(kFromCurrentText);
  ::SetDlgItemTextW(GetHandle(), kCloseCurrent, Formatted(closeFormat, title).c_str());
  ::SetDlgItemTextW(GetHandle(), kFromCurrent, Formatted(fromFormat, title).c_str());
  if (!options) return;
  // Any choice other than 0 or 1 checks neither button here, and CmOk then keeps that value if the
  // user picks neither.
  if (options->choice == 0) ::CheckDlgButton(GetHandle(), kDefaults, BST_CHECKED);
  if (options->choice == 1) ::CheckDlgButton(GetHandle(), kFromCurrent, BST_CHECKED);
  if (options->closeCurrent) ::CheckDlgButton(GetHandle(), kCloseCurrent, BST_CHECKED);
}

void NewDocumentDlg::CmOk() {
  owl::TDialog::CmOk();
  // The buttons are read after the base call, so this relies on the window still having its handle
  // at that point. If the handle is gone, the options keep their old values.
  if (!options || !GetHandle()) return;
  if (::IsDlgButtonChecked(GetHandle(), kDefaults) == BST_CHECKED) options->choice = 0;
  if (::IsDlgButtonChecked(GetHandle(), kFromCurrent) == BST_CHECKED) options->choice = 1;
  options->closeCurrent = ::IsDlgButtonChecked(GetHandle(), kCloseCurrent) == BST_CHECKED;
}

// ---- ControlsDlg

namespace {

CComPtr<ISettingsRegistrarKey> KeyOf(DWORD id) {
  CComPtr<ISettingsRegistrarKey> key;
  // The factory writes straight into the smart pointer, which releases the key when it goes out of
  // scope. Without a factory the key stays null, and both callers check for that.
  if (IKeyFactory *factory = VEK::GetKeyFactory()) factory->CreateKey(id, 0, &key.p);
  return key;
}

// False for a value that was never written or cannot be read.
bool ReadBool(ISettingsRegistrar *registrar, DWORD id) {
  VARIANT_BOOL value = VARIANT_FALSE;
  CComPtr<ISettingsRegistrarKey> key = KeyOf(id);
  // Any result other than S_OK counts as false, including success codes such as S_FALSE.
  if (!registrar || !key || registrar->GetBool(key, &value) != S_OK) return false;
  return value != VARIANT_FALSE;
}

// Stores 1 or 0 as an integer. ReadBool compares against VARIANT_FALSE rather than VARIANT_TRUE,
// so 1 and -1 would both read as true.
void WriteBool(ISettingsRegistrar *registrar, DWORD id, bool value) {
  CComPtr<ISettingsRegistrarKey> key = KeyOf(id);
  if (registrar && key) registrar->SetInt32(key, value ? 1 : 0);
}

}  // namespace

// clang-format off
DEFINE_RESPONSE_TABLE1(ControlsDlg, ZELControls::WhiteOwlDialog)
  EV_COMMAND(IDOK, CmOk),
END_RESPONSE_TABLE;
// clang-format on

ControlsDlg::ControlsDlg(owl::TWindow *parent, ISettingsRegistrar *registrar, IUnknown *document)
    : ZELControls::WhiteOwlDialog(parent, owl::TResId(u"ControlsPrefs")),
      registrar(registrar),
      document(document) {
  // The dialog holds its own references, and the destructor releases exactly these under the same
  // null checks.
  if (registrar) registrar->AddRef();
  if (document) document->AddRef();
  Place(*this, *this);
}

ControlsDlg::~ControlsDlg() {
  if (registrar) registrar->Release();
  if (document) document->Release();
}

void ControlsDlg::SetupWindow() {
  owl::TWindow::SetupWindow();
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);
  if (ReadBool(registrar, kPrintWholeFileKey))
    ::CheckDlgButton(GetHandle(), kPrintWholeFile, BST_CHECKED);
  // This box shows the opposite of the stored value: a key that is missing or false checks it, and
  // true leaves it clear. CmOk inverts again, so a checked box stores 0; change both places
  // together or the setting flips each time OK is pressed.
  if (!ReadBool(registrar, kRecordControlKey))
    ::CheckDlgButton(GetHandle(), kRecordControl, BST_CHECKED);
}

void ControlsDlg::CmOk() {
  owl::TDialog::CmOk();
  if (!GetHandle()) return;
  WriteBool(registrar, kPrintWholeFileKey,
            ::IsDlgButtonChecked(GetHandle(), kPrintWholeFile) == BST_CHECKED);
  WriteBool(registrar, kRecordControlKey,
            ::IsDlgButtonChecked(GetHandle(), kRecordControl) != BST_CHECKED);
}
