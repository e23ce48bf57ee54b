#include "dialogs/settings/preferences.h"

#include "platform/win/dialog.h"
#include "utility/formatstream.h"
#include "utility/resstring.h"

namespace {

constexpr UINT kSaveText = 19422;
constexpr UINT kDefaultsText = 19423;

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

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
  for (int i = 0; i < 4; ++i)
    if (style && *style == kStyles[i]) ::CheckDlgButton(GetHandle(), kFirstRadio + i, BST_CHECKED);
}

void CursorPreferencesDlg::CmOk() {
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
  static const ZEL::String format = Res(kSaveText);
  ZEL::OFormatStringStream save(format);
  save << title;
  ::SetDlgItemTextW(GetHandle(), 104, save.str().c_str());
  ::SetDlgItemTextW(GetHandle(), 105, Res(kDefaultsText).c_str());
}

void NewDocSettsDlg::CmSave() { CloseWindow(kSave); }

void NewDocSettsDlg::CmRevert() { CloseWindow(kRevert); }
