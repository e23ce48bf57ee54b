/*
 * Builds the start-up messages from string resources and shows them in modal dialogs sized to
 * their text. A load failure goes from the extension enumeration through ShowFor into a dialog
 * holding its own message and class id; warning names go from the shared StartupWarningDialogs
 * object into a text builder. Both paths meet in LayOutMessageText, which needs live window
 * handles and is therefore reached from SetupWindow, after the base class has done its part. The
 * text measurer is state shared by all dialogs, so replacing it affects each later layout.
 */
#include "config/startupdialogs.h"

#include <initializer_list>
#include <utility>

#include "controls/ui/helpbutton.h"
#include "framework/application.h"
#include "framework/vekcore.h"
#include "platform/com/atlbase.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/shell.h"
#include "platform/win/win.h"
#include "utility/text/resstring.h"

namespace StartupDialogs {

namespace {

constexpr UINT kHelpTip = 1100;
constexpr UINT kPreviewHeading = 1101, kOldPreviewHeading = 1102;
// Each One/Many pair holds alternative closing texts: the first is used for exactly one listed
// name, the second otherwise.
constexpr UINT kConfidentialOne = 1103, kConfidentialMany = 1104;
constexpr UINT kCeaseOne = 1105, kCeaseMany = 1106, kUnreadable = 1107;
constexpr UINT kMilestoneCaption = 1108, kPreviewCaption = 1109;
constexpr UINT kBrowserCaption = 1110, kBrowserFailed = 1111;
constexpr UINT kUpdateHelpTip = 1112, kUnknownError = 1113;
constexpr int kTextGlyphSize = 14;
// Two blanks, the list marker and one blank before each name.
constexpr const char16_t *kNamePrefix = u"  \u2022 ";

// The function-local static is built on first use, so a measurer can be set before any dialog
// exists. An empty one means that MeasureWithDrawText does the work.
TextMeasurer &Measurer() {
  static TextMeasurer measurer;
  return measurer;
}

int MeasureWithDrawText(HDC dc, HFONT font, const std::u16string &text, int width) {
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  RECT r{0, 0, width, 0};
  // With DT_CALCRECT nothing is painted: width is the wrapping limit and the call extends r.bottom
  // to the height needed. At a line height of 16, text that wraps to three lines gives 48.
  DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_WORDBREAK | DT_END_ELLIPSIS | DT_CALCRECT);
  // The caller releases the DC next, so the font selected above must not stay in it. old is null
  // when no font was given.
  if (old) SelectObject(dc, old);
  return r.bottom - r.top;
}

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

// The text of the warnings: heading, a line per name, then the closing texts.
ZEL::String WarningText(const std::vector<ZEL::String> &names, UINT heading,
                        std::initializer_list<UINT> closing) {
  // No names means no heading and no closing texts either; the layout methods of the warnings
  // treat an empty text as nothing to show.
  if (names.empty()) return {};
  ZEL::String text = Res(heading);
  text += u"\n\n";
  for (const ZEL::String &name : names) {
    text += kNamePrefix;
    text += name;
    text += u"\n";
  }
  // The last name already ended its line, so this second break leaves a blank line before the
  // closing texts. Two names and two closing texts give heading, blank, name, name, blank,
  // closing, blank, closing.
  text += u"\n";
  bool first = true;
  for (UINT id : closing) {
    if (!first) text += u"\n\n";
    text += Res(id);
    first = false;
  }
  return text;
}

// Centres window over owner (the screen when null), keeping its size.
void CentreOver(HWND window, HWND owner) {
  // Both rectangles are in screen coordinates. An owner from 100 to 900 and a window 300 wide give
  // x = 100 + (800 - 300) / 2 = 350; a window wider than its owner starts to the left of it.
  RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) GetWindowRect(owner, &over);
  RECT r{};
  GetWindowRect(window, &r);
  const int x = over.left + ((over.right - over.left) - (r.right - r.left)) / 2;
  const int y = over.top + ((over.bottom - over.top) - (r.bottom - r.top)) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetWarningIcon(HWND dialog) {
  // A null module asks for a system icon. Such icons are shared, so nobody has to destroy this
  // one.
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(qv::gdi::kIdiExclamation));
  SendDlgItemMessageW(dialog, kIcon, STM_SETICON, WPARAM(icon), 0);
}

// Null when there is no application object or its query fails. The callers differ on that: the
// failure dialog falls back to its own window, while the warnings' update button does nothing.
HWND ApplicationMainWindow() {
  HWND main = nullptr;
  IVEKApplication *app = VEK::GetApplication();
  if (!app || FAILED(app->GetMainWindow(&main))) return nullptr;
  return main;
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Only a is folded to lower case, so b must already be lower case. "HTTP" equals "http"; "htt"
// fails inside the loop and "httpx" at the final length check.
bool SameAscii(const std::u16string &a, const char16_t *b) {
  size_t i = 0;
  for (; b[i]; ++i) {
    if (i >= a.size()) return false;
    char16_t c = a[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != b[i]) return false;
  }
  return i == a.size();
}

}  // namespace

void SetTextMeasurer(TextMeasurer measurer) { Measurer() = std::move(measurer); }

// With a measured height of 32, h is 40. A frame of 30 and an OK button of 24 then make the dialog
// 30 + 40 + 24 + 40 = 134 high, and the buttons start at 70, which leaves 10 below them in the
// client area.
void LayOutMessageText(HWND dialog, HWND control, const ZEL::String &text) {
  if (!dialog || !control) return;
  RECT client{};
  GetClientRect(control, &client);
  const std::u16string s(text.c_str(), text.Length());
  // A DC from GetDC does not carry the dialog's font, so the font is passed to the measurer.
  // WM_GETFONT answers null for the system font, and the DC's default then stays in use.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  HDC dc = GetDC(control);
  const int measured = Measurer() ? Measurer()(dc, font, s, client.right)
                                  : MeasureWithDrawText(dc, font, s, client.right);
  ReleaseDC(control, dc);
  const int h = measured + 8;

  RECT window{}, inside{}, ok{};
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &inside);
  GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
  // SetWindowPos takes the outer height, so the caption and borders have to be added to the client
  // height wanted. inside.top is zero, which makes inside.bottom the whole client height.
  const int frame = (window.bottom - window.top) - inside.bottom;
  SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left,
               frame + h + (ok.bottom - ok.top) + 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  RECT c{};
  GetWindowRect(control, &c);
  SetWindowPos(control, nullptr, 0, 0, c.right - c.left, h,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int id : {kHelp, kUpdate, IDOK}) {
    HWND button = GetDlgItem(dialog, id);
    if (!button) continue;
    RECT b{};
    GetWindowRect(button, &b);
    // GetWindowRect answers screen coordinates, but a child is positioned relative to its parent's
    // client area. The rectangle is converted as two points; only its left edge is used, so
    // buttons keep their horizontal place.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&b), 2);
    SetWindowPos(button, nullptr, b.left, h + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetWindowTextW(control, text.c_str());
}

ZEL::String MilestoneText(const std::vector<ZEL::String> &names) {
  // With zero names the plural id is picked here but never loaded, because WarningText returns
  // first.
  return WarningText(names, kPreviewHeading,
                     {names.size() == 1 ? kConfidentialOne : kConfidentialMany, kUnreadable});
}

ZEL::String PreviewText(const std::vector<ZEL::String> &names) {
  return WarningText(names, kOldPreviewHeading, {names.size() == 1 ? kCeaseOne : kCeaseMany});
}

std::u16string LinkTarget(const std::u16string &address) {
  // A scheme: a letter, then letters, digits, "+" or "-", then ":"; so a host name with a
  // port ("www.example.com:8080") has none.
  size_t colon = std::u16string::npos;
  // Without a leading letter there is no scheme, and colon stays npos. The scan below must stop
  // exactly on ":" to find one; a "." or "/" before it ends the search, and the address gets the
  // https prefix.
  if (!address.empty() && IsAsciiLetter(address[0])) {
    size_t i = 1;
    while (i < address.size() &&
           (IsAsciiLetter(address[i]) || (address[i] >= u'0' && address[i] <= u'9') ||
            address[i] == u'+' || address[i] == u'-'))
      ++i;
    if (i < address.size() && address[i] == u':') colon = i;
  }
  if (colon == std::u16string::npos) return u"https://" + address;
  const std::u16string scheme = address.substr(0, colon);
  // Case is ignored for the comparison only; the address is returned as it was written.
  if (SameAscii(scheme, u"http") || SameAscii(scheme, u"https")) return address;
  // Empty means refused, for instance for the scheme "mailto". OnLinkClick then starts nothing and
  // shows its error box.
  return {};
}

void ShowLoadFailures(IExtensionManager *manager) {
  if (!manager) return;
  CComPtr<IEnumExtensionInfo> items;
  if (FAILED(manager->EnumExtensions(&items.p)) || !items) return;
  for (;;) {
    // Declared inside the loop so that each pass starts with a null pointer: Next writes straight
    // into info.p, and a reference left there would leak.
    CComPtr<IExtensionInfo> info;
    ULONG fetched = 0;
    if (items->Next(1, &info.p, &fetched) != S_OK || !fetched || !info) break;
    DWORD flags = 0;
    // An item whose flags cannot be read is passed over. ShowFor returns only when its dialog has
    // closed, so the enumeration pauses meanwhile.
    if (SUCCEEDED(info->GetFlags(&flags)) && (flags & kExtensionInfoLoadFailed))
      LoadFailureDlg::ShowFor(info);
  }
}

}  // namespace StartupDialogs

using namespace StartupDialogs;

// ---- LoadFailureDlg ----------------------------------------------------------------------

// clang-format off
DEFINE_RESPONSE_TABLE1(LoadFailureDlg, ZELControls::WhiteOwlDialog)
  EV_NOTIFY(kFailureText, NM_CLICK, OnLinkClick),
  EV_COMMAND(kUpdate, OnUpdateButton),
  EV_COMMAND(kHelp, OnHelp),
END_RESPONSE_TABLE;
// clang-format on

LoadFailureDlg::LoadFailureDlg(const ZEL::String &message, const GUID *classId,
                               bool showUpdateButton)
    : ZELControls::WhiteOwlDialog(nullptr, owl::TResId(u"LOADFAILUREDLG")),
      message(message),
      showUpdateButton(showUpdateButton),
      helpButton(ZELControls::MakeHelpButton(this)) {
  // The GUID itself is copied, so the caller's pointer need not outlive the constructor. Without
  // one the member stays all zero.
  if (classId) this->classId = *classId;
}

int LoadFailureDlg::ShowFor(IExtensionInfo *info) {
  if (!info) return -1;
  // Execute runs a message loop, so the description is kept referenced until the dialog has ended.
  CComPtr<IExtensionInfo> held(info);
  BSTR text = nullptr;
  ZEL::String message;
  if (SUCCEEDED(info->GetFailureMessage(&text)) && text) message = ZEL::String::FromWide(text);
  // The BSTR belongs to this caller and is freed on all paths; SysFreeString accepts null. The
  // message stays empty when there was no text, and LayOutMessage fills that gap.
  SysFreeString(text);
  const GUID *classId = nullptr;
  // A failed call must not leave a pointer behind for the constructor to read.
  if (FAILED(info->GetClassId(&classId))) classId = nullptr;
  DWORD flags = 0;
  // Unreadable flags count as zero, so the update button is still asked for.
  if (FAILED(info->GetFlags(&flags))) flags = 0;
  LoadFailureDlg dialog(message, classId, (flags & kExtensionInfoOtherCompany) == 0);
  return dialog.Execute();
}

void LoadFailureDlg::SetupWindow() {
  ZELControls::WhiteOwlDialog::SetupWindow();
  SetWarningIcon(GetHandle());
  ZELControls::SetupHelpButton(*helpButton, kHelpGlyph, Res(kUpdateHelpTip));
  // Without the add-on service the button would do nothing.
  const bool update = showUpdateButton && VEK::GetSharedObject();
  ::ShowWindow(GetItemHandle(kUpdate), update ? SW_SHOW : SW_HIDE);
  CentreOver(GetHandle(), GetParentO() ? GetParentO()->GetHandle() : nullptr);
  LayOutMessage(kFailureText);
}

void LoadFailureDlg::LayOutMessage(int control) {
  // Covers both a failed message query and a blank message, so the dialog never opens without
  // text.
  if (message.IsEmpty()) message = Res(kUnknownError);
  LayOutMessageText(GetHandle(), GetItemHandle(control), message);
}

void LoadFailureDlg::OnLinkClick(owl::TNotify &notify) {
  // A link control sends NM_CLICK with an NMLINK, whose first member is the notification header;
  // the cast depends on that layout.
  const auto &link = reinterpret_cast<const NMLINK &>(notify);
  const std::u16string address(link.item.szUrl);
  if (address.empty()) return;
  const std::u16string target = LinkTarget(address);
  // ShellExecuteW reports success by a value above 32. A refused scheme skips the call and ends in
  // the same error box as a failed start.
  if (!target.empty() &&
      reinterpret_cast<INT_PTR>(ShellExecuteW(GetHandle(), u"open", target.c_str(), nullptr,
                                              nullptr, SW_SHOWNORMAL)) > 32)
    return;
  static const ZEL::String text = Res(kBrowserFailed), caption = Res(kBrowserCaption);
  VEK::AppMessageBox(GetHandle(), text.c_str(), caption.c_str(), MB_ICONERROR, 0);
}

void LoadFailureDlg::OnUpdateButton() {
  if (!showUpdateButton) return;
  HWND owner = ApplicationMainWindow();
  if (!owner) owner = GetHandle();
  // CComPtr adds a reference of its own, which holds the service through the calls below.
  CComPtr<IVEKAddonService> service(VEK::GetSharedObject());
  if (!service) return;
  // Only an exact S_OK leads to a selection; S_FALSE, though a success code, does not. The service
  // is presented in either case.
  if (service->QueryAddon(8, nullptr, &classId) == S_OK) service->SelectAddon(0, &classId);
  if (owner) {
    service->Present(owner);
    // Ends the modal run, so ShowFor answers IDCANCEL after an update request.
    CloseWindow(IDCANCEL);
  }
}

void LoadFailureDlg::OnHelp() {
  static const ZEL::String topic(u"updatesoftware1");
  ZELControls::ShowDialogHelp(topic);
}

// ---- The warning dialogs -----------------------------------------------------------------

// clang-format off
DEFINE_RESPONSE_TABLE1(StartupWarningDlgBase, owl::TDialog)
  EV_COMMAND(kUpdate, OnUpdateButton),
  EV_COMMAND(kHelp, OnHelp),
END_RESPONSE_TABLE;
// clang-format on

StartupWarningDlgBase::StartupWarningDlgBase(const std::vector<ZEL::String> &names,
                                             owl::TWindow *owner, owl::TModule *module)
    : owl::TDialog(owner, owl::TResId(u"StartupWarningDlg"), module),
      names(names),
      icon(new owl::TStatic(this, kIcon)),
      helpButton(ZELControls::MakeHelpButton(this)) {}

void StartupWarningDlgBase::SetupWindow() {
  owl::TDialog::SetupWindow();
  SetWarningIcon(GetHandle());
  ZELControls::SetupHelpButton(*helpButton, kHelpGlyph, Res(kHelpTip));
  if (!VEK::GetSharedObject()) ::ShowWindow(GetItemHandle(kUpdate), SW_HIDE);
  // Layout changes the dialog's height, so it has to come before the centring. The call is
  // virtual: PreviewWarningDlg puts in its own text here.
  BuildText();
  CentreOver(GetHandle(), GetParentO() ? GetParentO()->GetHandle() : nullptr);
}

void StartupWarningDlgBase::BuildText() {
  // The dialog then keeps the size and text of its template.
  if (names.empty()) return;
  LayOutMessage(kWarningText, MilestoneText(names));
}

void StartupWarningDlgBase::LayOutMessage(int control, const ZEL::String &text) {
  if (text.IsEmpty()) return;
  LayOutMessageText(GetHandle(), GetItemHandle(control), text);
}

void StartupWarningDlgBase::OnUpdateButton() {
  HWND main = ApplicationMainWindow();
  IVEKAddonService *service = VEK::GetSharedObject();
  // Unlike the failure dialog, this one stays open after presenting. The main window is only a
  // condition here and is not passed on.
  if (main && service) service->Present(nullptr);
}

void StartupWarningDlgBase::OnHelp() {
  static const ZEL::String topic(u"MilestoneWarning1");
  ZELControls::ShowDialogHelp(topic);
}

void MilestoneWarningDlg::SetupWindow() {
  StartupWarningDlgBase::SetupWindow();
  // The caption needs an existing window, so it is set after the base setup.
  SetCaption(Res(kMilestoneCaption).c_str());
}

void MilestoneWarningDlg::BuildText() { StartupWarningDlgBase::BuildText(); }

void MilestoneWarningDlg::LayOutMessage(int control, const ZEL::String &text) {
  StartupWarningDlgBase::LayOutMessage(control, text);
}

void PreviewWarningDlg::SetupWindow() {
  StartupWarningDlgBase::SetupWindow();
  SetCaption(Res(kPreviewCaption).c_str());
}

void PreviewWarningDlg::BuildText() {
  if (names.empty()) return;
  LayOutMessage(kWarningText, PreviewText(names));
}

// ---- As the application shows them -------------------------------------------------------

void StartupWarningDialogs::ShowMilestoneWarnings(const std::vector<ZEL::String> &texts, HWND owner,
                                                  HINSTANCE) {
  // Without an owner the dialog has no parent, and CentreOver uses the screen instead.
  MilestoneWarningDlg dialog(texts, owner ? owl::TWindow::GetWindowPtr(owner) : nullptr, nullptr);
  dialog.Execute();
}

void StartupWarningDialogs::ShowPreviewWarnings(const std::vector<ZEL::String> &texts, HWND owner,
                                                HINSTANCE) {
  PreviewWarningDlg dialog(texts, owner ? owl::TWindow::GetWindowPtr(owner) : nullptr, nullptr);
  dialog.Execute();
}

// One object serves all callers and is built at the first call. It holds no data, since each show
// method makes its own dialog.
StartupWarningDialogs &StartupWarningDialogs::Instance() {
  static StartupWarningDialogs dialogs;
  return dialogs;
}
