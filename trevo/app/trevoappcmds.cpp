// The application's menu layout, its commands and their handlers and enablers.
#include <string>

#include "config/aboutdlg.h"
#include "config/showconfigdlg.h"
#include "framework/commands/commands.h"
#include "framework/vekids.h"
#include "platform/kernel/shell.h"
#include "platform/kernel/sync.h"
#include "platform/owl/docview/docmanag.h"
#include "platform/owl/windows/mdi.h"
#include "platform/win/geometry.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/message.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "trevo/app/trevoapp.h"
#include "trevo/docmanager/docbuttons.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/document/trevodocument.h"
#include "trevo/frames/floatframe.h"
#include "trevo/layouts/layouts.h"
#include "trevo/layouts/minitile.h"
#include "trevo/layouts/smarttile.h"
#include "utility/text/resstring.h"

namespace {

// Builds the application's menus from two static tables and handles the commands behind them, from
// help, configuration and web pages to window layouts. AddMenuEntries turns the table rows into
// command objects; the event table then maps command ids to TrevoApp handlers, and to enablers
// that report through one shared helper. EvAppCommand is a second way into some of the same
// handlers, by window command number. Most of the window commands work on the MDI client and do
// nothing without it, and smart tiling is put off to a one-shot timer. Apart from the commands, a
// message hook on the thread sends wheel messages to the window under the pointer.
template <WORD N>
DWORD AppId() {
  return VEKDynamicIdFast<kTrevoAppCommandSpace, N>();
}

// The command of the help-language dialog (the application's window command 14004).
constexpr WORD kHelpLanguagesCommand = 35;

// The top-level menus: {id, string id, path}.
struct TopMenu {
  DWORD id;
  DWORD stringId;
  const char16_t *path;
  // The plain entries that follow it.
  std::initializer_list<const char16_t *> entries;
};

// AddMenuEntries walks this table from top to bottom, each menu before its own entries, so the row
// order is the order in which the commands join their groups.
const TopMenu kMenus[] = {
    {VEKIds::MenuFile,
     12410,
     u"&File^FILE|",
     {u"File|^FILEFIRST", u"File|-", u"File|^CREATE", u"File|-", u"File|^CLOSE", u"File|-",
      u"File|^SAVE", u"File|-", u"File|^ONLINE", u"File|-", u"File|^PRINT", u"File|^PRINTSETUP",
      u"File|-", u"File|^DEBUG", u"File|-", u"File|^MRU", u"File|-", u"File|^EXIT"}},
    {VEKIds::MenuEdit,
     12459,
     u"Edit^EDIT|",
     {u"Edit|^UNDO", u"Edit|-", u"Edit|^DATA", u"Edit|-", u"Edit|^CLEAR", u"Edit|-",
      u"Edit|^CHANNEL", u"Edit|-", u"Edit|^PREFERENCES", u"^VIEW"}},
    {VEKIds::MenuSetup,
     12504,
     u"Setup^CONTAINER_10|",
     {u"Setup|^SETTINGS", u"Setup|-", u"Setup|^DEVICES", u"Setup|-", u"Setup|^TRIGGER", u"Setup|-",
      u"Setup|^STIMULATOR", u"Setup|-", u"Setup|^OUTPUTEXTS", u"Setup|-", u"Setup|^TARNIVOX",
      u"Setup|-", u"Setup|^EXTENSIONS"}},
    {VEKIds::MenuCommands,
     12519,
     u"Commands^CONTAINER_20|",
     {u"Commands|^MODIFY", u"Commands|-", u"Commands|-", u"Commands|^NAVIGATE", u"Commands|-",
      u"Commands|^VIEW", u"Commands|-", u"Commands|^SELECTION", u"Commands|-",
      u"Commands|^EXTENSIONS", u"Commands|-", u"Commands|^DISTRIBUTOR", u"^CONTAINER", u"^OBJECT",
      u"^EXTENSION"}},
    {VEKIds::MenuWindow,
     12612,
     u"Window^WINDOW|",
     {u"Window|^VIEWS", u"Window|-", u"Window|^DVM", u"Window|-", u"Window|^MDI", u"Window|-",
      u"Window|^DOCUMENTS"}},
    {VEKIds::MenuHelp,
     12660,
     u"Help^HELP|",
     {u"Help|^HELPDOC", u"Help|-", u"Help|^INFO", u"Help|-", u"Help|^CONFIG", u"Help|-",
      u"Help|^FEEDBACK", u"Help|-", u"Help|^ABOUT"}},
};

// The application's commands: {N or full id, path, string id, flags, toolbar group, image}.
struct AppCommand {
  DWORD id;
  const char16_t *path;
  DWORD stringId;
  DWORD flags;
  const char16_t *toolbar;  // null: made with CreateCommand
  // Read only for rows with a toolbar group; the others carry 0.
  DWORD image;
};

const AppCommand kCommands[] = {
    {16, u"File|E&xit^EXIT", 12456, 2, nullptr, 0},
    {VEKIds::MenuPreferences, u"Edit|Preferences^PREFERENCES_20|", 12492, 2, nullptr, 0},
    {1, u"&Window|Sma&rt Tile^MDI_20", 12642, 10, u"LAYOUT_10", 78},
    {2, u"&Window|&Cascade^MDI_10", 12645, 2, nullptr, 0},
    {3, u"&Window|&Tile^MDI_30", 12648, 2, nullptr, 0},
    {4, u"&Window|&Arrange Icons^MDI_40", 12654, 2, nullptr, 0},
    {34, u"&Window|&Return All^MDI_60", 12651, 2, nullptr, 0},
    {5, u"&Window|Clos&e All^MDI_60", 12657, 2, nullptr, 0},
    {17, u"Help|Trevo Help^HELPDOC", 12675, 2, nullptr, 0},
    {kHelpLanguagesCommand, u"Help|Select Help Languages^HELPDOC", 12744, 2, nullptr, 0},
    {22, u"Help|Morvelanthics Website^INFO", 12684, 2, nullptr, 0},
    {33, u"Help|Morvelanthics Contacts^INFO", 12690, 2, nullptr, 0},
    {8, u"Help|Configuration^CONFIG", 12669, 0x2002, nullptr, 0},
    {32, u"Help|Send Feedback^FEEDBACK", 12741, 2, nullptr, 0},
    {9, u"Edit|Preferences|Data Buffering", 12760, 2, nullptr, 0},
    {6, u"Help|About Trevo^ABOUT", 12666, 2, nullptr, 0},
    {25, u"&Window|Tile &Miniwindows^MDI_50", 12717, 10, u"LAYOUT_20", 79},
    {26, u"", 12720, 8, u"LAYOUT_30", 80},
    {27, u" ", 12729, 0, nullptr, 0},
    {29, u" ", 12732, 0, nullptr, 0},
};

// Adds a command to the holder's group and ignores a missing group or command, so callers need not
// check either.
void AddTo(CommandGroupHolder &holder, IVEKCommand *command) {
  if (!holder.group || !command) return;
  holder.group->AddCommand(command);
  DWORD id = 0;
  // Only a command with a non-zero id sets the flag, so a group filled with nothing but id-less
  // entries does not count as having a command.
  if (SUCCEEDED(command->GetId(&id)) && id) holder.hasCommand = true;
}

// The application's splash painter as the About box's text painter.
class AboutTexts final : public ZEL::IAboutTextPainter {
 public:
  explicit AboutTexts(TrevoApp &app) : m_app(app) {}
  void PaintAboutText(HDC dc, const owl::TDib &image) override { m_app.PaintSplashText(dc, image); }

 private:
  // A plain reference: the application must outlive the painter, which holds here because CmAbout
  // keeps the painter on its stack.
  TrevoApp &m_app;
};

}  // namespace

HRESULT TrevoApp::CmAbout() {
  // Declared before the dialog, which receives its address, and therefore destroyed after it.
  AboutTexts texts(*this);
  HWND owner = GetMainWindow() ? GetMainWindow()->GetHandle() : nullptr;
  TrevoAboutDlg dialog(m_customSplash ? m_splashPath : ZEL::String(), owner, GetHandle(), &texts);
  // Only a negative result counts as failure, so any other way of ending the dialog gives S_OK.
  return dialog.Execute() < 0 ? E_FAIL : S_OK;
}

HRESULT TrevoApp::CmSetHelpLanguages() {
  return m_framework ? m_framework->SelectHelpLanguages(0) : E_FAIL;
}

// Returns true when the id belongs to the application, even if the handler itself failed, since
// the HRESULTs are dropped here. False leaves the command to the caller.
bool TrevoApp::EvAppCommand(UINT id) {
  switch (id) {
    case 14000: CmConfiguration(); return true;
    case 14001: CmAbout(); return true;
    case 14003: CmHelpDefaultTopic(); return true;
    case 14004: CmSetHelpLanguages(); return true;
    case kDataBufferingWindowCommand: CmDataBuffering(); return true;
    default: return false;
  }
}

// Keeps at most one configuration window: a second call brings the open one to the front instead
// of creating another.
HRESULT TrevoApp::CmConfiguration() {
  if (m_configDlg && m_configDlg->GetHandle()) {
    ::BringWindowToTop(m_configDlg->GetHandle());
    ::SetForegroundWindow(m_configDlg->GetHandle());
    return S_OK;
  }
  // Stays null when there is no COM application or the interface is refused; the dialog is created
  // all the same.
  CComPtr<IVEKApplication> framework;
  if (m_comApp)
    m_comApp->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&framework.p));
  // Allocated on the heap because the window is modeless and stays open after this method returns.
  auto *dialog = new ShowConfigDlg(framework, GetMainWindow());
  m_configDlg = dialog;
  // The check at the top dereferences m_configDlg, so that pointer must not outlast the dialog.
  // This method never resets it, which is why the dialog is given its address.
  dialog->SetOwnerLink(&m_configDlg);
  // The sections are collected before Create, so the list is filled by the time the window comes
  // up.
  if (m_comApp) m_comApp->AddConfigSections(static_cast<IConfigSectionList *>(dialog));
  if (!dialog->Create()) {
    delete dialog;
    return E_FAIL;
  }
  dialog->ShowWindow(SW_SHOW);
  return S_OK;
}

// clang-format off
VEK_BEGIN_EVENT_TABLE(TrevoApp, VEKEventHandlerT<1>)
  VEKCommandRow<&TrevoApp::CmHelpDefaultTopic>(AppId<7>),
  VEKCommandRow<&TrevoApp::CmAbout>(AppId<6>),
  VEKCommandRow<&TrevoApp::CmHelp>(AppId<17>),
  VEKCommandRow<&TrevoApp::CmHardwareManuals>(AppId<31>),
  VEKCommandRow<&TrevoApp::CmConfiguration>(AppId<8>),
  VEKCommandRow<&TrevoApp::CmWebsite>(AppId<22>),
  VEKEnableRow<&TrevoApp::EnableIfOnline>(AppId<22>),
  VEKCommandRow<&TrevoApp::CmForum>(AppId<30>),
  VEKEnableRow<&TrevoApp::EnableIfOnline>(AppId<30>),
  VEKCommandRow<&TrevoApp::CmContacts>(AppId<33>),
  VEKEnableRow<&TrevoApp::EnableIfOnline>(AppId<33>),
  VEKCommandRow<&TrevoApp::CmUserGuide>(AppId<23>),
  VEKCommandRow<&TrevoApp::CmOtherManuals>(AppId<24>),
  VEKCommandRow<&TrevoApp::CmExit>(AppId<16>),
  VEKCommandRow<&TrevoApp::CmDataBuffering>(AppId<9>),
  VEKCommandRow<&TrevoApp::CmSendFeedback>(AppId<32>),
  VEKEnableRow<&TrevoApp::EnableIfOnline>(AppId<32>),
  VEKCommandRow<&TrevoApp::CmTile>(AppId<3>),
  VEKCommandRow<&TrevoApp::CmCascade>(AppId<2>),
  VEKCommandRow<&TrevoApp::CmArrangeIcons>(AppId<4>),
  VEKCommandRow<&TrevoApp::CmCloseAll>(AppId<5>),
  VEKEnableRow<&TrevoApp::EnableIfMDIChildren>(AppId<3>),
  VEKEnableRow<&TrevoApp::EnableIfMDIChildren>(AppId<2>),
  VEKEnableRow<&TrevoApp::EnableIfMDIChildren>(AppId<4>),
  VEKEnableRow<&TrevoApp::EnableCloseAll>(AppId<5>),
  VEKCommandRow<&TrevoApp::StartSmartTile>(AppId<1>),
  VEKCommandRow<&TrevoApp::CmTileMiniWindows>(AppId<25>),
  VEKCommandRow<&TrevoApp::CmNewLayout>(AppId<26>),
  VEKEnableRow<&TrevoApp::EnableIfDocumentView>(AppId<26>),
  VEKEnableRow<&TrevoApp::EnableIfMDIChildren>(AppId<1>),
  VEKEnableRow<&TrevoApp::EnableIfMDIChildren>(AppId<25>),
  VEKCommandRow<&TrevoApp::CmReturnAll>(AppId<34>),
  VEKEnableRow<&TrevoApp::EnableIfFloatingWindows>(AppId<34>),
  VEKCommandRangeRow<&TrevoApp::CmRestoreLayout>(VEKConstId<Trevo::DocCmd::FirstLayout>, VEKConstId<Trevo::DocCmd::LastLayout>),
  VEKEnableRangeRow<&TrevoApp::EnableIfDocumentView>(VEKConstId<Trevo::DocCmd::FirstLayout>,
                                                     VEKConstId<Trevo::DocCmd::LastLayout>),
  VEKCommandRangeRow<&TrevoApp::FillLayoutMenu>(VEKConstId<Trevo::DocCmd::FirstLayout>, VEKConstId<Trevo::DocCmd::LastLayout>,
                                                kRowMenuPrepare),
  VEKCommandRangeRow<&TrevoApp::OnLayoutMenuCommand>(VEKConstId<Trevo::DocCmd::FirstLayout>,
                                                     VEKConstId<Trevo::DocCmd::LastLayout>, kRowMenuChoice),
  VEKCommandRow<&TrevoApp::CmNextDocument>(AppId<27>),
  VEKCommandRow<&TrevoApp::CmPreviousDocument>(AppId<29>),
  VEKCommandRow<&TrevoApp::CmWelcomeCenter>(AppId<28>),
  VEKEnableRow<&TrevoApp::EnableWelcomeCenter>(AppId<28>),
  VEKCommandRow<&TrevoApp::CmSetHelpLanguages>(AppId<kHelpLanguagesCommand>),
  VEKCommandRow<&TrevoApp::CmNothing>(AppId<32>),
  VEKEnableRow<&TrevoApp::EnableIfOnline>(AppId<32>),
VEK_END_EVENT_TABLE(TrevoApp, VEKEventHandlerT<1>)
    // clang-format on

    DWORD TrevoApp::AppCommandId(WORD n) {
  // Without a factory the space remains 0 and the result is just n.
  WORD space = 0;
  if (IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get())
    factory->GetIdSpace(kTrevoAppCommandSpace, &space);
  // The space fills the high word and n the low word: space 5 with n 16 gives 0x00050010.
  return DWORD(space) << 16 | n;
}

// Creates the commands in table order and skips any that fail, so one bad row does not cost the
// rest of the menu. Calling it again would add all of the commands a second time; only the layout
// manager is guarded against that.
void TrevoApp::AddMenuEntries() {
  HMODULE module = HMODULE(GetHandle());
  for (const TopMenu &menu : kMenus) {
    // A new pointer for each round: writing through &top.p releases nothing, so a reused one would
    // leak the command from the round before.
    CComPtr<IVEKCommand> top;
    if (SUCCEEDED(
            VEK::CreateCommand(&top.p, menu.id, module, &menu.stringId, ZEL::String(menu.path), 2)))
      AddTo(m_appGroup, top);
    for (const char16_t *path : menu.entries) {
      CComPtr<IVEKCommand> plain;
      if (SUCCEEDED(VEK::CreatePlainCommand(&plain.p, ZEL::String(path))))
        AddTo(m_menuGroup, plain);
    }
  }
  for (const AppCommand &c : kCommands) {
    CComPtr<IVEKCommand> command;
    // The toolbar field picks the call: Smart Tile, with "LAYOUT_10" and image 78, takes the first
    // one, while Cascade, with a null toolbar, takes the second and its image is not used.
    HRESULT hr = c.toolbar ? VEK::CreateCommandWithText(
                                 &command.p, c.id, module, &c.stringId, ZEL::String(c.path),
                                 c.image, ZEL::String(c.toolbar), ZEL::String(), c.flags)
                           : VEK::CreateCommand(&command.p, c.id, module, &c.stringId,
                                                ZEL::String(c.path), c.flags);
    if (SUCCEEDED(hr)) AddTo(m_appGroup, command);
  }
  if (!m_layouts) {
    CComPtr<IUnknown> handler;
    QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&handler.p));
    m_layouts = std::make_unique<Layout::LayoutManager>(handler);
  }
}

// False with id 0 asks for a new button; the Edit item of the button's menu makes the same call
// with true and the id of an existing one.
HRESULT TrevoApp::CmNewLayout() {
  if (m_layouts) m_layouts->EditLayoutButton(false, 0);
  return S_OK;
}

HRESULT TrevoApp::CmRestoreLayout(DWORD id) {
  if (m_layouts) m_layouts->CmRestoreLayout(id);
  return S_OK;
}

namespace {
// The layout button's menu: its items and texts.
enum LayoutMenuItem : UINT { kLayoutEdit = 1, kLayoutDelete = 2, kLayoutUpdate = 3 };
// The first three ids must stay consecutive and in the order of LayoutMenuItem, because
// FillLayoutMenu computes them from the item number.
constexpr UINT kLayoutEditText = 12880, kLayoutDeleteText = 12881, kLayoutUpdateText = 12882,
               kLayoutDeleteQuestion = 12883, kLayoutUpdateQuestion = 12884;
}  // namespace

// Runs as the prepare step of the button's menu and rebuilds it each time, so repeated openings do
// not pile up items.
HRESULT TrevoApp::FillLayoutMenu(DWORD, void *menu) {
  HMENU popup = static_cast<HMENU>(menu);
  if (!popup) return S_OK;
  // Goes from the last item to the first, because deleting by position moves the later items down.
  // A count of -1 for an invalid menu skips the loop.
  for (int i = GetMenuItemCount(popup); i > 0; --i) DeleteMenu(popup, UINT(i - 1), MF_BYPOSITION);
  for (UINT item : {kLayoutEdit, kLayoutDelete, kLayoutUpdate}) {
    // Item 3 (Update) gives 12880 + 3 - 1 = 12882, its own text.
    const ZEL::String text = ZEL::GetResString(nullptr, kLayoutEditText + item - 1, true);
    AppendMenuW(popup, MF_STRING, item, text.c_str());
  }
  return S_OK;
}

// The item is the number FillLayoutMenu gave the entry, and id is the button whose menu was open.
// Edit acts at once; Delete and Update first read the layout and ask the user.
HRESULT TrevoApp::OnLayoutMenuCommand(DWORD id, void *, DWORD item) {
  if (!m_layouts) return S_OK;
  if (item == kLayoutEdit) {
    m_layouts->EditLayoutButton(true, id);
    return S_OK;
  }
  Layout::LayoutButtonInfo info;
  // Layouts are indexed from zero, so the button with id FirstLayout is index 0. A non-zero result
  // ends the command without a message.
  if (m_layouts->ReadLayoutInfo(int(id - Trevo::DocCmd::FirstLayout), info) != 0) return S_OK;
  HWND owner = GetMainWindow() ? GetMainWindow()->GetHandle() : nullptr;
  const ZEL::String title = GetAppName();
  if (item == kLayoutDelete) {
    const ZEL::String text = ZEL::String::ReplaceAll(
        ZEL::GetResString(nullptr, kLayoutDeleteQuestion, true), ZEL::String(u"%1"), info.label);
    if (VEK::AppMessageBox(owner, text.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION, 0) ==
        IDYES)
      m_layouts->DeleteLayout(id);
  } else if (item == kLayoutUpdate) {
    // The question shows a number counted from one: index 0 appears as 1.
    ZEL::String text = ZEL::String::ReplaceAll(
        ZEL::GetResString(nullptr, kLayoutUpdateQuestion, true), ZEL::String(u"%1"),
        ZEL::String::FromUtf8(std::to_string(info.index + 1)));
    // The number already filled in cannot contain "%2", so this pass touches only the slot of the
    // template.
    text = ZEL::String::ReplaceAll(text, ZEL::String(u"%2"), title);
    if (VEK::AppMessageBox(owner, text.c_str(), title.c_str(), MB_OKCANCEL | MB_ICONQUESTION, 0) ==
        IDOK)
      m_layouts->SaveLayout(id);
  }
  return S_OK;
}

// ---- Handlers

HRESULT TrevoApp::CmExit() {
  // Closes by way of the main window's WM_CLOSE, so the usual close handling can still refuse.
  // SendMessage waits for that to finish, and S_OK says nothing about its outcome.
  if (owl::TWindow *w = GetMainWindow())
    if (w->GetHandle()) ::SendMessageW(w->GetHandle(), WM_CLOSE, 0, 0);
  return S_OK;
}

HRESULT TrevoApp::CmTile() {
  if (m_mdiClient) m_mdiClient->TileChildren(MDITILE_VERTICAL);
  return S_OK;
}

HRESULT TrevoApp::CmCascade() {
  if (m_mdiClient) m_mdiClient->CascadeChildren();
  return S_OK;
}

HRESULT TrevoApp::CmArrangeIcons() {
  if (m_mdiClient) m_mdiClient->ArrangeIcons();
  return S_OK;
}

HRESULT TrevoApp::CmCloseAll() {
  // No floating view windows exist until the framework's floating frames land.
  if (m_mdiClient) m_mdiClient->CloseChildren();
  return S_OK;
}

namespace {

// Any first child window is enough, including a hidden or minimized one.
bool HasMDIChild(owl::TMDIClient *client) {
  return client && client->GetHandle() && ::GetWindow(client->GetHandle(), GW_CHILD);
}

HRESULT EnableIf(IVEKCommandEnabler *enabler, bool enable) {
  if (enabler) enabler->Enable(enable ? VARIANT_TRUE : VARIANT_FALSE);
  return S_OK;
}

}  // namespace

HRESULT TrevoApp::EnableIfMDIChildren(IVEKCommandEnabler *enabler) {
  return EnableIf(enabler, HasMDIChild(m_mdiClient));
}

HRESULT TrevoApp::EnableCloseAll(IVEKCommandEnabler *enabler) {
  return EnableIf(enabler, HasMDIChild(m_mdiClient));
}

HRESULT TrevoApp::EnableIfOnline(IVEKCommandEnabler *enabler) {
  return EnableIf(enabler, IsOnline());
}

HRESULT TrevoApp::CmWelcomeCenter() {
  DWORD show = 1;
  // The event carries the address of a local variable, so receivers must read it before SendEvent
  // returns.
  SendEvent(SBDocumentBtnManager::kDocumentsShownEvent, &show);
  return S_OK;
}

HRESULT TrevoApp::EnableWelcomeCenter(IVEKCommandEnabler *enabler) {
  return EnableIf(enabler, m_welcomeCenterAvailable);
}

HRESULT TrevoApp::EnableIfFloatingWindows(IVEKCommandEnabler *enabler) {
  return EnableIf(enabler, !Trevo::docking::FloatingViewFrames().empty());
}

// Reaches only the current document, and does nothing when the manager is of another type or no
// document is current.
HRESULT TrevoApp::CmReturnAll() {
  auto *manager = dynamic_cast<TrevoDocMan *>(GetDocManager());
  if (DTrevoDocument *document = manager ? manager->GetCurrentTrevoDocument() : nullptr)
    document->SendDockAll();
  return S_OK;
}

// Needs a current document that has at least one view; a document without views leaves the command
// disabled.
HRESULT TrevoApp::EnableIfDocumentView(IVEKCommandEnabler *enabler) {
  owl::TDocument *doc = GetDocManager() ? GetDocManager()->GetCurrentDoc() : nullptr;
  return EnableIf(enabler, doc && doc->GetViewList());
}

// Reports whether Windows sees a connection, not whether a given site can be reached. The details
// in flags are ignored.
bool TrevoApp::IsOnline() {
  DWORD flags = 0;
  return InternetGetConnectedState(&flags, 0) != FALSE;
}

// Follows the ShellExecute convention: a value above 32 is success and anything lower is an error
// code. An empty target returns 0 and so reads as a failure without the shell being called.
INT_PTR TrevoApp::ShellOpen(const ZEL::String &target, const char16_t *verb) {
  if (target.IsEmpty()) return 0;
  HWND owner = MainWindow();
  return reinterpret_cast<INT_PTR>(
      ShellExecuteW(owner, verb, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
}

namespace {

// The "Documentation" folder beside the application folder (its parent's), with a slash.
std::u16string DocumentationFolder(const ZEL::String &appFolder) {
  std::u16string path = appFolder.ToStdWString();
  while (!path.empty() && path.back() == u'/') path.pop_back();
  // "/opt/trevo/" first loses its trailing slash, then "trevo", and becomes "/opt/Documentation/".
  // With the slash left on, the result would lie inside the application folder. A name with no
  // slash yields the relative "Documentation/".
  const size_t slash = path.rfind(u'/');
  return (slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1)) +
         u"Documentation/";
}

}  // namespace

HRESULT TrevoApp::CmUserGuide() {
  // The shell here takes the path as it stands: no quotes around it.
  const std::u16string path = DocumentationFolder(m_appFolder) + u"Trevo v9.0 Guide.pdf";
  INT_PTR result = ShellOpen(ZEL::String::FromStdWString(path), u"open");
  if (result > 32) return S_OK;
  // Codes by ShellExecute's meaning: 31 is no program associated with the file type, 2 and 3 are
  // file or path not found, 5 and 26 are access denied or a sharing violation. Everything else
  // gets the general text.
  UINT id = result == 31                    ? 18709
            : (result == 2 || result == 3)  ? 18710
            : (result == 5 || result == 26) ? 18711
                                            : 18712;
  ZEL::String text = ZEL::GetResString(HMODULE(GetHandle()), id, true);
  if (id == 18709) {
    // The reader's download page is a product setting; without one nothing opens.
    AppBox(text, GetAppName(), MB_YESNO | MB_ICONEXCLAMATION);
  } else {
    AppBox(text, GetAppName(), MB_OK | MB_ICONEXCLAMATION);
  }
  return S_OK;
}

HRESULT TrevoApp::CmHelpDefaultTopic() {
  return m_framework ? m_framework->ShowHelpTopic(nullptr, nullptr) : E_FAIL;
}

HRESULT TrevoApp::CmHelp() {
  return m_framework ? m_framework->ShowHelpPage(ZEL::String(u"QuorvaneHelpTop.chm").AsInterface())
                     : E_FAIL;
}

HRESULT TrevoApp::CmWebsite() {
  // The result is ignored: an empty string resource opens nothing and the command still returns
  // S_OK.
  ShellOpen(ZEL::GetResString(HMODULE(GetHandle()), 18713, false), u"open");
  return S_OK;
}

HRESULT TrevoApp::CmForum() {
  ShellOpen(ZEL::GetResString(HMODULE(GetHandle()), 18714, false), u"open");
  return S_OK;
}

HRESULT TrevoApp::CmContacts() {
  ShellOpen(ZEL::GetResString(HMODULE(GetHandle()), 18715, false), u"open");
  return S_OK;
}

// Joins base and pattern and puts the version in place of the first "%1". A versionMS of
// 0x00090001 with a versionLS of 0x00020005 gives "9.1.2"; the lowest word is dropped.
ZEL::String TrevoApp::HardwareManualsAddress(const ZEL::String &base, const ZEL::String &pattern,
                                             DWORD versionMS, DWORD versionLS) {
  // Returning an empty address makes ShellOpen do nothing, where the pattern alone would be a
  // broken link.
  if (base.IsEmpty()) return ZEL::String();
  const std::string version = std::to_string(HIWORD(versionMS)) + "." +
                              std::to_string(LOWORD(versionMS)) + "." +
                              std::to_string(HIWORD(versionLS));
  std::u16string address = base.ToStdWString() + pattern.ToStdWString();
  const size_t at = address.find(u"%1");
  if (at != std::u16string::npos)
    address.replace(at, 2, ZEL::String::FromUtf8(version).ToStdWString());
  return ZEL::String::FromStdWString(address);
}

HRESULT TrevoApp::CmHardwareManuals() {
  // Zeros stand in when there is no framework, which makes the version "0.0.0".
  DWORD ms = 0, ls = 0;
  if (m_framework) m_framework->GetFileVersion(&ms, &ls);
  const HMODULE module = HMODULE(GetHandle());
  ShellOpen(HardwareManualsAddress(ZEL::GetResString(module, 18713, false),
                                   ZEL::GetResString(module, 18717, false), ms, ls),
            u"open");
  return S_OK;
}

ZEL::String TrevoApp::FeedbackAddress(const ZEL::String &base, DWORD versionMS, DWORD versionLS) {
  // Only a web address is opened: the setting is handed to the desktop's opener.
  const std::u16string start = base.ToStdWString();
  if (start.rfind(u"https://", 0) != 0 && start.rfind(u"http://", 0) != 0) return ZEL::String();
  std::string version = std::to_string(HIWORD(versionMS)) + "." + std::to_string(LOWORD(versionMS));
  // True just when the high word is non-zero, so a zero third part is left out: 0x00090000 with 0
  // gives "9.0", and with 0x00030000 it gives "9.0.3".
  if (versionLS > 0xFFFF) version += "." + std::to_string(HIWORD(versionLS));
  std::u16string address =
      start + u"/contactus/quorvane-feedback?software=%1&version=%2&context=%3";
  const auto put = [&address](const char16_t *slot, const std::u16string &text) {
    const size_t at = address.find(slot);
    if (at != std::u16string::npos) address.replace(at, 2, text);
  };
  put(u"%1", u"Quorvane");
  put(u"%2", ZEL::String::FromUtf8(version).ToStdWString());
  put(u"%3", u"QuorvaneReader");
  return ZEL::String::FromStdWString(address);
}

// When FeedbackAddress rejects the configured address it returns an empty string, and ShellOpen
// then opens nothing.
HRESULT TrevoApp::CmSendFeedback() {
  DWORD ms = 0, ls = 0;
  if (m_framework) m_framework->GetFileVersion(&ms, &ls);
  ShellOpen(FeedbackAddress(ZEL::GetResString(HMODULE(GetHandle()), kFeedbackAddressString, false),
                            ms, ls),
            u"open");
  return S_OK;
}

HRESULT TrevoApp::CmDataBuffering() {
  if (auto *manager = dynamic_cast<TrevoDocMan *>(GetDocManager()))
    manager->ShowDiskBufferingPreferences();
  return S_OK;
}

HRESULT TrevoApp::CmOtherManuals() {
  // The "explore" verb opens the folder itself in a file window, unlike the guide, which is opened
  // as a document.
  ShellOpen(ZEL::String::FromStdWString(DocumentationFolder(m_appFolder)), u"explore");
  return S_OK;
}

HRESULT TrevoApp::CmNextDocument() {
  SendToActiveDocument(true);
  return S_OK;
}

HRESULT TrevoApp::CmPreviousDocument() {
  SendToActiveDocument(false);
  return S_OK;
}

// Shared by the next and previous commands, with the direction as its only difference. Without a
// current Trevo document the request is dropped.
void TrevoApp::SendToActiveDocument(bool forward) {
  auto *manager = dynamic_cast<TrevoDocMan *>(GetDocManager());
  if (DTrevoDocument *document = manager ? manager->GetCurrentTrevoDocument() : nullptr)
    document->SendActivateNextDocument(forward);
}

// ---- Window arrangement

HRESULT TrevoApp::StartSmartTile() {
  // Stops a timer still pending from an earlier call, so quick repeated clicks lead to one tiling.
  if (m_smartTileTimer) ::KillTimer(nullptr, m_smartTileTimer);
  m_smartTileSteps = 0;
  // The command returns first and the tiling runs from the message loop about 10 ms later. The
  // timer has no window, so its callback is static and finds the application through TheApp.
  m_smartTileTimer = ::SetTimer(nullptr, 0, 10, &TrevoApp::SmartTileTimerProc);
  return S_OK;
}

void TrevoApp::SmartTileTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  TrevoApp *app = TheApp();
  // KillTimer does not remove a WM_TIMER already in the queue, so a late tick from a replaced
  // timer is recognised by its id and ignored.
  if (!app || id != app->m_smartTileTimer) return;
  if (app->m_mdiClient && app->m_mdiClient->GetHandle()) {
    SmartTile tile(*app->m_mdiClient);
    // All steps run within this one tick, which is why the timer can be killed right after.
    while (tile.Step()) {
    }
  }
  ++app->m_smartTileSteps;
  ::KillTimer(nullptr, app->m_smartTileTimer);
  // Zero means no timer is pending; StartSmartTile tests for it before killing one.
  app->m_smartTileTimer = 0;
}

HRESULT TrevoApp::CmTileMiniWindows() {
  TileMiniWindows();
  return S_OK;
}

void TrevoApp::TileMiniWindows() {
  if (!m_mdiClient || !m_mdiClient->GetHandle()) return;
  owl::TDocManager *manager = GetDocManager();
  // The current document may be null here; only the MDI client window is required.
  Layout::TileMiniWindows tiling(*m_mdiClient, manager ? manager->GetCurrentDoc() : nullptr);
  tiling.Run();
}

// ---------------------------------------------------------------------------------------
// The wheel goes to the window under the pointer

namespace {

// Owns the hook for its lifetime: installed on construction, removed on destruction.
struct WheelHook {
  WheelHook()
      : handle(::SetWindowsHookExW(WH_GETMESSAGE, &MouseWheelHookProc, nullptr,
                                   ::GetCurrentThreadId())) {}
  ~WheelHook() {
    if (handle) ::UnhookWindowsHookEx(handle);
  }
  // A copy would hold the same handle and unhook it a second time.
  WheelHook(const WheelHook &) = delete;
  WheelHook &operator=(const WheelHook &) = delete;
  HHOOK handle;
};

// Installed during static initialisation for the thread that runs it. Only messages fetched by
// that thread pass through the hook, so it has to be the one with the message loop.
const WheelHook g_wheelHook;

}  // namespace

// Null when the hook could not be installed; the wheel then keeps its normal routing.
HHOOK MouseWheelHook() { return g_wheelHook.handle; }

// Changes the target of a wheel message after it is fetched and before it is dispatched, so the
// window under the pointer gets it instead of the one with the focus.
LRESULT MouseWheelHookProc(int code, WPARAM wParam, LPARAM lParam) {
  auto *msg = reinterpret_cast<MSG *>(lParam);
  // With a negative code a hook must pass the call on without touching the message.
  if (code >= 0 && msg && (msg->message == WM_MOUSEWHEEL || msg->message == WM_MOUSEHWHEEL)) {
    // Wheel messages carry screen coordinates, which are negative on a monitor left of or above
    // the primary one. The signed macros read 0xFFF6 as -10, where LOWORD would give 65526.
    const POINT at{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    const HWND under = ::WindowFromPoint(at);
    DWORD process = 0;
    // The message stays where it was when a window has captured the mouse, as during a drag, or
    // when the window under the pointer belongs to another process.
    if (under && under != msg->hwnd && !::GetCapture() &&
        ::GetWindowThreadProcessId(under, &process) && process == ::GetCurrentProcessId())
      msg->hwnd = under;
  }
  // Called on every path, so that other hooks in the chain also see the message, with its new
  // target if it was changed.
  return ::CallNextHookEx(MouseWheelHook(), code, wParam, lParam);
}
