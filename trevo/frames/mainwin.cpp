/*
 * Runs the application's main MDI window: its caption band, menus, toolbar, accelerators, tray
 * icon and the routing of commands. Command and context events reach the frame through its Events
 * observer and lead to RefreshMenuAndToolBar, which enumerates the commands for m_currentSite and
 * rebuilds menus, toolbar and accelerators when the list changed or a rebuild is forced. Menu, key
 * and button input comes back as a handle from 0x1000 to 0x1FFF, which EvCommand executes and for
 * which EvCommandEnable supplies the state. Refreshes do nothing until SetupWindow has set
 * m_setUpDone, or while the command context is locked.
 */
#include "trevo/frames/mainwin.h"

#include <cstdio>
#include <cwctype>
#include <iomanip>
#include <sstream>

#include "controls/ui/uxgadget.h"
#include "data/settings/palette.h"
#include "framework/application.h"
#include "framework/classobject.h"
#include "framework/commands/commands.h"
#include "framework/uiservices/contextclass.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/commands/shortcuttext.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/refcount.h"
#include "platform/com/unknwn.h"
#include "platform/kernel/atom.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/owl/hinttext.h"
#include "platform/win/clipboard.h"
#include "platform/win/geometry.h"
#include "platform/win/menu.h"
#include "platform/win/metrics.h"
#include "platform/win/msgbox.h"
#include "platform/win/shell.h"
#include "trevo/app/trevoapp.h"
#include "trevo/frames/floatframe.h"
#include "trevo/frames/frameposition.h"
#include "trevo/frames/mdiclient.h"
#include "trevo/views/frametrace.h"
#include "trevo/views/hostedview.h"
#include "utility/text/resstring.h"
#include "vekexe/menubar.h"
#include "vekexe/toolbar.h"
#include "vekexe/topborder.h"

using Trevo::frames::Trace;

namespace {

constexpr UINT kPathBuffer = 260;

// The standard edit commands: the command's message, the Windows message a plain edit
// control takes (0: none) and the OWL command of an OWL edit control.
struct EditRedirect {
  DWORD message;
  UINT windowsMessage;
  UINT owlCommand;
};
constexpr EditRedirect kEditRedirects[] = {
    {VEKIds::CmdUndo, WM_UNDO, 24321}, {VEKIds::CmdRedo, 0, 24329},        {VEKIds::CmdCutData, WM_CUT, 24322},
    {VEKIds::CmdCopyData, WM_COPY, 24323}, {VEKIds::CmdPaste, WM_PASTE, 24324}, {VEKIds::CmdClear, WM_CLEAR, 24326},
};

const EditRedirect *FindRedirect(DWORD message) {
  for (const EditRedirect &r : kEditRedirects)
    if (r.message == message) return &r;
  return nullptr;
}

std::u16string LowerClassName(HWND window) {
  WCHAR name[65] = {};
  GetClassNameW(window, name, 64);
  std::u16string text(name);
  for (char16_t &c : text)
    if (c < 0x80) c = char16_t(std::towlower(wint_t(c)));
  return text;
}

// "seconds: text" for the start-up log.
void BootLog(const std::string &text) {
  std::ostringstream line;
  line << std::fixed << std::setprecision(3) << VEK::BootLogElapsedMs() / 1000.0 << ": " << text;
  VEK::BootLogLine(ZEL::String::FromUtf8(line.str()));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The frame base

TrevoFrameBase::TrevoFrameBase(LPCWSTR title, owl::TMDIClient &client, owl::TModule *module)
    : owl::TDecoratedMDIFrame(title, owl::TResId(), client, false, module) {
  // The frame owns the band as its child window.
  m_toolbar = new VEKToolBar::ToolBar(ZEL::String(), this, true, true,
                                      [this] { RefreshMenuAndToolBar(true); });
  Insert(*m_toolbar, owl::TDecoratedFrame::Top);
}

TrevoFrameBase::~TrevoFrameBase() = default;

// Brings the band window to the height the toolbar asks for. Returning when the heights already
// agree spares a second layout on every WM_SIZE that leaves the band as it was.
void TrevoFrameBase::FitToolBar() {
  if (!m_toolbar || !m_toolbar->GetHandle() || m_toolbar->BandHeight() <= 0) return;
  RECT band{};
  ::GetWindowRect(m_toolbar->GetHandle(), &band);
  if (band.bottom - band.top == m_toolbar->BandHeight()) return;
  // The decorations keep their own heights: the band takes its height, then they are laid out.
  ::SetWindowPos(m_toolbar->GetHandle(), nullptr, 0, 0, band.right - band.left,
                 m_toolbar->BandHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Layout();
}

owl::TResult TrevoFrameBase::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  switch (msg) {
    case WM_NCCALCSIZE: {
      // With p1 zero, p2 points at a single RECT instead of NCCALCSIZE_PARAMS, so the base class
      // handles that form.
      if (!p1 || !p2) break;
      auto *params = reinterpret_cast<NCCALCSIZE_PARAMS *>(p2);
      // The proposed window rectangle is copied first because the base call overwrites rgrc[0]
      // with its client rectangle; ExtendClientOverCaption needs both.
      const RECT kept = params->rgrc[0];
      owl::TDecoratedMDIFrame::WindowProc(msg, p1, p2);
      ExtendClientOverCaption(GetHandle(), kept, params->rgrc[0]);
      return 0;
    }
    case WM_NCHITTEST: {
      RECT window{};
      ::GetWindowRect(GetHandle(), &window);
      // The macros keep the sign, as screen coordinates are negative left of or above the primary
      // monitor: a pointer at -1915 over a window at -1920 gives x = 5.
      const POINT screen{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)};
      const int x = screen.x - window.left, y = screen.y - window.top;
      // The border is tested before the band, so the top edge still resizes the frame where the
      // strip would answer as caption.
      if (LRESULT border =
              TopBorderHitTest(x, y, window.right - window.left, ::IsZoomed(GetHandle()) != FALSE,
                               GetDpiForWindow(GetHandle())))
        return border;
      if (m_toolbar && m_toolbar->GetHandle()) {
        POINT inBand = screen;
        ::ScreenToClient(m_toolbar->GetHandle(), &inBand);
        // Only the strip part of the band can be a caption. Answering HTCAPTION there lets Windows
        // move and maximise the frame as from a real title bar; other points go to the base class.
        if (inBand.y >= 0 && inBand.y < m_toolbar->StripHeight() &&
            m_toolbar->GetMenuStrip().HitTest(inBand) == CaptionHit::Caption)
          return HTCAPTION;
      }
      break;
    }
    case WM_NCLBUTTONDOWN:
      Trace(u"TrevoContext", "EvNCLButtonDown, hitTest = ", int(p1), ", point = ", GET_X_LPARAM(p2),
            ",", GET_Y_LPARAM(p2));
      // Done before the base call, because default handling of a caption press can enter the move
      // loop and return only when that ends.
      if (p1 == HTCAPTION) TrevoAppContext::RestoreMDIContext();
      break;
    case WM_NCACTIVATE:
      Trace(u"TrevoNCActivate", "TrevoFrameBase::EvNCActivate: active = ", p1 ? 1 : 0);
      Trace(u"TrevoContext", "TrevoFrameBase::EvNCActivate: active = ", p1 ? 1 : 0);
      m_active = p1 != 0;
      break;
    case WM_SIZE: {
      const owl::TResult result = owl::TDecoratedMDIFrame::WindowProc(msg, p1, p2);
      RECT client{};
      ::GetClientRect(GetHandle(), &client);
      m_clientWidth = client.right - client.left;
      FitToolBar();
      return result;
    }
    case WM_ENTERIDLE:
      if (m_toolbar) m_toolbar->GetMenuStrip().OnEnterIdle(UINT(p1), reinterpret_cast<HWND>(p2));
      break;
    case WM_SETTEXT: {
      // The band's strip draws the frame's title.
      const owl::TResult result = owl::TDecoratedMDIFrame::WindowProc(msg, p1, p2);
      if (m_toolbar && m_toolbar->GetHandle())
        ::InvalidateRect(m_toolbar->GetHandle(), nullptr, FALSE);
      return result;
    }
    default:
      break;
  }
  return owl::TDecoratedMDIFrame::WindowProc(msg, p1, p2);
}

// ---------------------------------------------------------------------------------------
// The frame's framework events

class TrevoMDIFrame::Events final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, IObserver> {
 public:
  // Holds the frame by plain reference, and the frame owns it through a unique_ptr, so its
  // subjects must be detached before either goes; the frame's destructor calls UnsubscribeAll for
  // that.
  explicit Events(TrevoMDIFrame &frame) : m_frame(frame) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IObserver>(this, iid, out);
  }
  STDMETHODIMP AttachTo(ISubject *) override { return S_OK; }
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *args) override {
    if (id == VEKEVENT_COMMANDS_INVALID) {
      const DWORD force = args ? *static_cast<const DWORD *>(args) : 0;
      m_frame.OnCommandClassInvalid(force != 0);
    } else if (id == Trevo::kTrayBalloonEvent && args) {
      if (Trevo::FrameTrayIcon *icon = m_frame.TrayIcon()) {
        const auto *balloon = static_cast<const Trevo::TrayBalloonArgs *>(args);
        icon->ShowBalloon(balloon->title, balloon->text, balloon->infoFlags);
      }
    } else if (id == VEKIds::ContextChanged && args) {
      // args points at an interface pointer. If that is null or has no IDocView, view stays null
      // and the frame is left without a current site.
      CComPtr<IDocView> view;
      if (IUnknown *object = *static_cast<IUnknown **>(args))
        object->QueryInterface(IID_IDocView, reinterpret_cast<void **>(&view.p));
      m_frame.OnVEKContextChanged(view.p);
    }
    return S_OK;
  }
  // Remembers a source only when Attach returned S_OK, so UnsubscribeAll detaches just the
  // subjects that took the observer. A null source, or one without ISubject, is passed over
  // silently.
  void Subscribe(IUnknown *source) {
    CComPtr<ISubject> subject;
    if (source &&
        SUCCEEDED(source->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p))) &&
        subject && subject->Attach(this) == S_OK)
      m_subjects.push_back(subject);
  }
  void UnsubscribeAll() {
    for (CComPtr<ISubject> &subject : m_subjects) subject->Detach(this);
    m_subjects.clear();
  }

 private:
  TrevoMDIFrame &m_frame;
  std::vector<CComPtr<ISubject>> m_subjects;
};

IObserver *TrevoMDIFrame::EventObserver() const { return m_events.get(); }

// ---------------------------------------------------------------------------------------
// The main MDI frame

TrevoMDIFrame::TrevoMDIFrame(TrevoApp *app, LPCWSTR title, owl::TMDIClient &client)
    : TrevoFrameBase(title, client, app),
      m_app(app),
      m_events(std::make_unique<Events>(*this)),
      m_sideBars(std::make_unique<Trevo::SideBars>(*this)),
      m_commandClass(VEK::GetCommandClass()) {
  Trace(u"TrevoCtors", "TrevoMDIFrame::TrevoMDIFrame", " - enter");
  const ZEL::String key = app ? app->GetAppName() : ZEL::String();
  // Without an application or a name there is no registry key: the Attr rectangle stays as the
  // base class set it, and EvClose saves nothing either.
  if (!key.IsEmpty()) {
    const Trevo::FramePosition position = Trevo::PlacePosition(Trevo::LoadFramePosition(key));
    Attr.X = position.left;
    Attr.Y = position.top;
    Attr.W = position.width;
    Attr.H = position.height;
    // A remembered maximised state replaces only the normal show command, so a start asked to be
    // minimised, for example, stays so.
    if (position.maximised && app->GetCmdShow() == SW_SHOWNORMAL) app->SetCmdShow(SW_SHOWMAXIMIZED);
  }
  // Events can arrive from here on, before the window exists; RefreshMenuAndToolBar turns them
  // away until m_setUpDone is set.
  m_events->Subscribe(m_commandClass);
  m_events->Subscribe(VEK::GetApplication());
  if (IVEKApplication *vek = VEK::GetApplication()) {
    CComPtr<IXMLSettings> settings;
    vek->GetRuntimeSettings(&settings.p);
    if (app && Trevo::FrameTrayIcon::Wanted(settings, app->IsNormalRun() != 0)) {
      ZEL::String tip;
      ZEL::LoadResString(tip, nullptr, 10448, true);
      m_trayIcon = std::make_unique<Trevo::FrameTrayIcon>(*this, tip, app);
    }
  }
  Trace(u"TrevoCtors", "TrevoMDIFrame::TrevoMDIFrame", " - exit");
}

TrevoMDIFrame::~TrevoMDIFrame() {
  Trace(u"TrevoDtors", "TrevoMDIFrame::~TrevoMDIFrame", " - enter");
  Trace(u"TrevoShutdown", "TrevoMDIFrame::~TrevoMDIFrame");
  m_trayIcon.reset();
  // Detached before the floating frames close, so that command or context events raised by closing
  // them no longer reach a frame being destroyed.
  m_events->UnsubscribeAll();
  TrevoAppFrameWindow::CloseFloatingFrames();
  if (m_frameMenu) DestroyMenu(m_frameMenu);
  if (HACCEL old = GetAccelerators()) {
    SetAccelerators(nullptr);
    DestroyAcceleratorTable(old);
  }
  Trace(u"TrevoDtors", "TrevoMDIFrame::~TrevoMDIFrame", " - exit");
}

void TrevoMDIFrame::SetupWindow() {
  owl::TDecoratedMDIFrame::SetupWindow();
  m_frameThickness = GetSystemMetrics(SM_CYFRAME);
  m_captionHeight = GetMenuBarHeight(GetHandle());
  ModifyStyle(0, WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  const MARGINS margins{0, 0, 1, 0};
  DwmExtendFrameIntoClientArea(GetHandle(), &margins);
  DragAcceptFiles(GetHandle(), TRUE);
  if (m_trayIcon) m_trayIcon->Create();
  // Must be set before the event and the direct call below, as RefreshMenuAndToolBar returns
  // without building while it is false.
  m_setUpDone = true;
  VEK::FireCommandEvent(FALSE);
  // Without the command class no event arrives: the first build runs here.
  if (!m_currentCommands) RefreshMenuAndToolBar(true);
}

HWND TrevoMDIFrame::GetClientWindowHandle() {
  owl::TMDIClient *client = GetClientWindow();
  return client ? client->GetHandle() : nullptr;
}

void TrevoMDIFrame::OnContextChanged() {
  Trace(u"TrevoContext", "TrevoMDIFrame::OnContextChanged");
}

// The site is stored even if the refresh is turned away by a lock or an unfinished set-up, so the
// next refresh already works with it.
void TrevoMDIFrame::SetCurrentSite(IDocView *context, bool force) {
  m_currentSite = context;
  RefreshMenuAndToolBar(force);
}

void TrevoMDIFrame::OnVEKContextChanged(IDocView *context) {
  Trace(u"TrevoContext", "TrevoMDIFrame::OnVEKContextChanged");
  m_currentSite = context;
  m_sideBars->ForgetCurrent();
  RefreshMenuAndToolBar(false);
}

// Under a lock RefreshMenuAndToolBar would drop the request, so it is handed to DeferRefresh with
// its force flag instead.
void TrevoMDIFrame::OnCommandClassInvalid(bool force) {
  Trace(u"TrevoContext", "TrevoMDIFrame::OnCommandClassInvalid: force = ", force ? 1 : 0);
  if (TrevoAppContext::IsCommandContextLocked())
    TrevoAppContext::DeferRefresh(force);
  else
    TrevoAppContext::UpdateFrames(force);
}

void TrevoMDIFrame::RebuildMenu() { RefreshMenuAndToolBar(true); }

// Enumerates the commands for the current site, compares them with m_currentCommands and, if they
// differ or force is set, rebuilds everything derived from them. force is needed when the objects
// are the same but what they show changed, since the comparison looks at pointers alone.
void TrevoMDIFrame::RefreshMenuAndToolBar(bool force) {
  const bool locked = TrevoAppContext::IsCommandContextLocked();
  Trace(u"TrevoMenuToolbarRefresh",
        "TrevoMDIFrame::RefreshMenuAndToolBar - enter: force = ", force ? 1 : 0,
        ", mCurrentSite = ", static_cast<const void *>(m_currentSite.p),
        " locked = ", locked ? "Yes" : "No");
  if (locked || !m_setUpDone) return;
  if (IVEKApplication *app = VEK::GetApplication()) {
    DWORD mode = 0, second = 0;
    // In this run mode nothing is built; when the mode cannot be read, the refresh goes on.
    if (SUCCEEDED(app->GetRunModeFlags(0, &mode, &second)) && mode == 0x40000000) return;
  }
  CComPtr<IVEKContextDescription> description;
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry()) {
    CComPtr<IVEKContextClass> contexts;
    if (SUCCEEDED(registry->GetClassObject(VEKClassIds::ContextDescription, IID_IVEKContextClass,
                                           reinterpret_cast<void **>(&contexts.p))) &&
        contexts)
      contexts->GetDescription(m_currentSite.p, &description.p);
  }
  if (!m_commandClass) m_commandClass = VEK::GetCommandClass();
  auto commands = std::make_unique<Trevo::CommandList>(
      Trevo::EnumerateCommands(m_commandClass, description, CurrentOverrides()));
  // False on the first run, when there is no kept list, so that even an unforced refresh builds.
  const bool equal = m_currentCommands && Trevo::SameCommands(*m_currentCommands, *commands);
  Trace(u"TrevoMenuToolbarRefresh",
        "TrevoMDIFrame::RefreshMenuAndToolBar: currentItemsEqual = ", equal ? "Yes" : "No");
  if (!force && equal) return;
  Trace(u"TrevoMenuToolbarRefresh", "Rebuilding Toolbar + Menu!!!");
  ++m_rebuilds;
  // Stored before the raw pointers are taken: raw adds no references, and m_currentCommands is
  // what keeps the commands alive behind it.
  m_currentCommands = std::move(commands);
  std::vector<IVEKCommand *> raw;
  for (const CComPtr<IVEKCommand> &c : *m_currentCommands) raw.push_back(c.p);
  if (m_toolbar) m_toolbar->SetCommands(raw.data(), raw.data() + raw.size());
  FitToolBar();
  std::vector<ACCEL> accelerators;
  Trevo::BuildMenusAndAccelerators(*m_currentCommands, m_mainMenu, m_trayMenu, accelerators);
  m_mainMenu.TidySeparators();
  HACCEL table = accelerators.empty()
                     ? nullptr
                     : CreateAcceleratorTableW(accelerators.data(), int(accelerators.size()));
  // The old table is freed here, before SetAccelerators replaces its handle; afterwards nothing
  // here would lead to it and it would leak.
  if (HACCEL old = GetAccelerators()) DestroyAcceleratorTable(old);
  SetAccelerators(table);
  UpdateMenu();
  m_lastContext = m_currentSite;
  Trace(u"TrevoMenuToolbarRefresh",
        "TrevoMDIFrame::RefreshMenuAndToolBar - exit: force = ", force ? 1 : 0,
        ", mCurrentSite = ", static_cast<const void *>(m_currentSite.p));
}

// Looked up afresh on each call from the site's document, so building, executing and enabling
// follow the same overrides. Null means the commands apply as they are.
const CommandOverrideMap *TrevoMDIFrame::CurrentOverrides() const {
  AbstractViewSite *site = TrevoAppContext::GetSiteOf(m_currentSite);
  return Trevo::CommandOverridesOf(site ? site->GetDocument() : nullptr);
}

void TrevoMDIFrame::UpdateMenu() {
  Trace(u"TrevoApp", "TrevoMDIFrame::UpdateMenu - enter");
  HMENU bar = CreateMenu();
  for (MenuItem *item = m_mainMenu.First(); item; item = Menu::Next(item))
    MenuBar::BuildWindowsMenu(bar, *item);
  // The start-up log keeps the menus as built, a line a drop-down.
  for (const std::u16string &line : MenuBar::Outline(bar)) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f: Menu ", VEK::BootLogElapsedMs() / 1000.0);
    ZEL::String text = ZEL::String::FromUtf8(stamp);
    text += ZEL::String::FromStdWString(line);
    VEK::BootLogLine(text);
  }
  // The strip gets the new bar before the old one is destroyed, so it is not left with a dead
  // handle.
  if (m_toolbar) m_toolbar->GetMenuStrip().SetMenu(m_mainMenu, bar, GetHandle());
  if (m_frameMenu) DestroyMenu(m_frameMenu);
  m_frameMenu = bar;
  // The frame window itself carries no menu, as the band's strip shows it; a menu set here would
  // add a second bar.
  if (GetHandle()) ::SetMenu(GetHandle(), nullptr);
  if (m_toolbar && m_toolbar->GetHandle()) m_toolbar->Invalidate();
  Trace(u"TrevoApp", "TrevoMDIFrame::SetVEKMenu - exit");
}

void TrevoMDIFrame::OnMenuAndToolBarChanged() {
  Trace(u"TrevoContext", "OnMenuAndToolBarChanged");
  UpdateMenu();
}

// Class names are compared whole. An "edit" whose parent is a "menucombo" does not count, so
// commands and keys keep their ordinary route while it has the focus.
bool TrevoMDIFrame::IsEditControl(HWND window) {
  if (!window) return false;
  const std::u16string name = LowerClassName(window);
  if (name == u"edit") {
    HWND parent = ::GetParent(window);
    return !parent || LowerClassName(parent) != u"menucombo";
  }
  return name == u"atl:edit" || name == u"richedit";
}

// Sends an edit command to the focused edit control instead of the command class. True means it
// was handled and result is set; on false result is untouched. With a plain edit focused,
// CmdCopyData becomes WM_COPY, while CmdRedo has no Windows message and returns false.
bool TrevoMDIFrame::RedirectEditCommand(DWORD message, owl::TResult &result) {
  HWND focus = ::GetFocus();
  const EditRedirect *redirect = FindRedirect(message);
  if (!focus || !redirect || !IsEditControl(focus)) return false;
  if (!owl::TWindow::GetWindowPtr(focus)) {
    if (!redirect->windowsMessage) return false;
    ::SendMessageW(focus, redirect->windowsMessage, 0, 0);
    result = 0;
    return true;
  }
  result = owl::TDecoratedMDIFrame::EvCommand(redirect->owlCommand, nullptr, 0);
  return true;
}

owl::TResult TrevoMDIFrame::EvCommand(uint id, HWND control, uint notifyCode) {
  if (id == 0x4010) return 0;
  if (!control && m_app && m_app->EvAppCommand(id)) return 0;
  // Handles from 0x1000 to 0x1FFF belong to the command class; other ids, and all of them when
  // there is no command class, go to OWL.
  if (id < 0x1000 || id > 0x1FFF || !m_commandClass)
    return owl::TDecoratedMDIFrame::EvCommand(id, control, notifyCode);
  CComPtr<IVEKCommand> found;
  if (FAILED(m_commandClass->GetCommandByHandle(id, &found.p)) || !found) return 0;
  // The overridden command decides the flags and the message, but execution further down goes by
  // the original handle.
  const CComPtr<IVEKCommand> command = Trevo::Overridden(found, CurrentOverrides());
  DWORD flags = 0, message = 0;
  command->GetFlags(&flags);
  command->GetId(&message);
  // Checked before the edit redirect, so a locked command does not reach a focused edit control
  // either.
  if (flags & Trevo::FrameCommandBits::Locked) {
    static const ZEL::String text = [] {
      ZEL::String t;
      ZEL::LoadResString(t, nullptr, 18609, true);
      return t;
    }();
    static const ZEL::String caption = [] {
      ZEL::String t;
      ZEL::LoadResString(t, nullptr, 18610, true);
      return t;
    }();
    MessageBoxW(GetHandle(), text.c_str(), caption.c_str(), MB_OK);
    return 1;
  }
  owl::TResult result = 0;
  // Ahead of the validity check, so that copying in an edit control works even where the command
  // itself is invalid for the context.
  if (RedirectEditCommand(message, result)) return result;
  if (m_commandClass->IsInvalidHandle(id) == 0) m_commandClass->ExecuteByHandle(id);
  return 0;
}

// Repeats the tests of RedirectEditCommand, and the two must agree: otherwise an item could be
// enabled that does nothing, or greyed although it would work. False leaves the enabler untouched.
bool TrevoMDIFrame::EnableEditCommand(DWORD message, IVEKCommand *command,
                                      owl::TCommandEnabler &enabler) {
  HWND focus = ::GetFocus();
  const EditRedirect *redirect = FindRedirect(message);
  if (!focus || !redirect || !IsEditControl(focus)) return false;
  const bool owlEdit = owl::TWindow::GetWindowPtr(focus) != nullptr;
  if (!owlEdit && !redirect->windowsMessage) return false;
  ZEL::String menuText;
  command->GetMenuText(menuText.Out());
  enabler.SetText(menuText.c_str());
  if (!owlEdit) {
    // Pasting needs text on the clipboard; Windows offers CF_TEXT for Unicode text as well. The
    // other messages are enabled without looking at the selection.
    enabler.Enable(redirect->windowsMessage != WM_PASTE || IsClipboardFormatAvailable(CF_TEXT));
    return true;
  }
  owl::TCommandEnabler edit(redirect->owlCommand, enabler.GetReceiver());
  owl::TDecoratedMDIFrame::EvCommandEnable(edit);
  enabler.Enable(edit.GetHandled() && edit.GetEnabled());
  if (edit.GetHandled()) enabler.SetCheck(edit.GetCheck());
  return true;
}

void TrevoMDIFrame::EvCommandEnable(owl::TCommandEnabler &enabler) {
  const uint id = enabler.GetId();
  if (id < 0x1000 || id > 0x1FFF || !m_commandClass) {
    owl::TDecoratedMDIFrame::EvCommandEnable(enabler);
    return;
  }
  if (auto *tooltip = dynamic_cast<owl::TTooltipEnabler *>(&enabler)) {
    ZEL::String text;
    if (SUCCEEDED(m_commandClass->GetTooltipByHandle(id, text.Out())))
      tooltip->SetText(text.c_str());
    return;
  }
  CComPtr<IVEKCommand> found;
  if (FAILED(m_commandClass->GetCommandByHandle(id, &found.p)) || !found) {
    enabler.Enable(false);
    return;
  }
  DWORD message = 0;
  found->GetId(&message);
  if (EnableEditCommand(message, found, enabler)) return;
  if (m_commandClass->IsInvalidHandle(id) != 0) {
    enabler.Enable(false);
    return;
  }
  CommandEnabler collected;
  if (FAILED(m_commandClass->QueryStateByHandle(id, &collected))) {
    enabler.Enable(false);
    return;
  }
  if (!collected.Text().empty()) {
    const CComPtr<IVEKCommand> command = Trevo::Overridden(found, CurrentOverrides());
    DWORD flags = 0;
    command->GetFlags(&flags);
    // Commands shown in menus get their shortcut after a tab, which puts it in the menu's shortcut
    // column; without a shortcut the text stays plain. For the others only a sizable button gadget
    // takes the text.
    if (flags & VEKCommandFlags::InMenus) {
      BYTE modifiers = 0;
      WORD key = 0;
      command->GetShortcutAndHandle(&modifiers, &key, nullptr);
      ZEL::String text = collected.Text();
      const ZEL::String shortcut = VEK::AcceleratorToText({DWORD(modifiers), DWORD(key)}, false);
      if (!shortcut.empty()) {
        text += u"\t";
        text += shortcut;
      }
      enabler.SetText(text.c_str());
    } else if (dynamic_cast<UxSizableButtonGadgetEnabler *>(&enabler)) {
      enabler.SetText(collected.Text().c_str());
    }
  }
  enabler.Enable(collected.Enabled());
  // A negative state leaves the check mark alone. Otherwise the low two bits count: 6 gives 2,
  // OWL's indeterminate state.
  if (collected.State() >= 0) enabler.SetCheck(int(collected.State() & 3));
}

// Answers in order: fixed texts for a few tooltip ids, then the command class for handles from
// 0x1000 to 0x1FFF, by tooltip or status text as asked. Everything else, and a failed lookup,
// gives an empty string.
owl::tstring TrevoMDIFrame::GetHintText(uint id, int hintType) const {
  if (hintType == owl::htTooltip) {
    switch (id) {
      case 32761:
      case 32765:
        return owl::tstring();
      case 32763:
      case 32764: {
        static const ZEL::String disk = [] {
          ZEL::String t;
          ZEL::LoadResString(t, nullptr, 18730, true);
          return t;
        }();
        static const ZEL::String storage = [] {
          ZEL::String t;
          ZEL::LoadResString(t, nullptr, 18731, true);
          return t;
        }();
        return owl::tstring((id == 32763 ? disk : storage).c_str());
      }
      default:
        break;
    }
  }
  if (id >= 0x1000 && id <= 0x1FFF) {
    CComPtr<IVEKCommand> found;
    if (!m_commandClass || FAILED(m_commandClass->GetCommandByHandle(id, &found.p)) || !found)
      return owl::tstring();
    ZEL::String text;
    const HRESULT hr = hintType == owl::htTooltip
                           ? m_commandClass->GetTooltipByHandle(id, text.Out())
                           : m_commandClass->GetStatusTextByHandle(id, text.Out());
    return SUCCEEDED(hr) ? owl::tstring(text.c_str()) : owl::tstring();
  }
  return owl::tstring();
}

bool TrevoMDIFrame::PreProcessMsg(MSG &msg) {
  // False leaves the key to normal dispatch, so the edit control moves its caret or deletes text
  // before an accelerator on the same key can take it.
  if (msg.message == WM_KEYDOWN &&
      (msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT || msg.wParam == VK_DELETE) &&
      IsEditControl(msg.hwnd))
    return false;
  // Alt, F10 and the titles' mnemonics open the band's menu titles from the keyboard.
  const bool menuKey = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP ||
                       msg.message == WM_SYSCHAR || msg.message == WM_KEYDOWN;
  if (menuKey && m_toolbar && m_toolbar->GetMenuStrip().OnMenuKey(msg.message, msg.wParam))
    return true;
  return owl::TDecoratedMDIFrame::PreProcessMsg(msg);
}

void TrevoMDIFrame::EvClose() {
  Trace(u"TrevoApp", "TrevoMDIFrame::EvClose - enter");
  Trace(u"TrevoShutdown", "TrevoMDIFrame::EvClose - enter");
  // Written before the base close, while the window can still answer IsZoomed, and therefore also
  // when the close then does not go through. The maximised flag is kept apart from the Attr
  // rectangle.
  if (m_app && !m_app->GetAppName().IsEmpty()) {
    const Trevo::FramePosition position{WORD(::IsZoomed(GetHandle()) ? 1 : 0), LONG(Attr.X),
                                        LONG(Attr.Y), LONG(Attr.W), LONG(Attr.H)};
    Trevo::SaveFramePosition(m_app->GetAppName(), position);
  }
  owl::TDecoratedMDIFrame::EvClose();
  Trace(u"TrevoApp", "TrevoMDIFrame::EvClose - exit");
  Trace(u"TrevoShutdown", "TrevoMDIFrame::EvClose - exit");
}

// Reads the path an atom stands for, without deleting the atom. Atom 0, an unknown atom or a name
// of 260 characters or more gives an empty path; 259 is the longest accepted.
ZEL::String TrevoMDIFrame::HandedOverPath(ATOM atom) {
  WCHAR path[kPathBuffer + 1] = {};
  const UINT length = atom ? GlobalGetAtomNameW(atom, path, int(kPathBuffer + 1)) : 0;
  if (length == 0 || length >= kPathBuffer) return ZEL::String();
  return ZEL::String(path);
}

// The message number is named in two classes, so a change to one alone fails the build instead of
// losing the handoff.
static_assert(TrevoMDIFrame::kOpenFileMessage == TrevoApp::OpenFileHandoffMessage);

bool TrevoMDIFrame::OpenHandedOverFile(ATOM atom) {
  const ZEL::String path = HandedOverPath(atom);
  return m_app && !path.IsEmpty() && m_app->OpenFileByPath(path);
}

owl::TResult TrevoMDIFrame::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  switch (msg) {
    // p1 carries the atom. A disabled frame, as during a modal dialog, or a hidden application
    // answers 0 without trying to open the file.
    case kOpenFileMessage:
      // 1 tells a later instance that its file was taken.
      return ::IsWindowEnabled(GetHandle()) && VEK::IsApplicationVisible() &&
                     OpenHandedOverFile(ATOM(p1))
                 ? 1
                 : 0;
    case kWarningMessage:
      if (p2 && ::IsWindowEnabled(GetHandle()) && VEK::IsApplicationVisible()) {
        const ZEL::String caption = m_app ? m_app->GetAppName() : ZEL::String();
        MessageBoxW(::GetActiveWindow(), reinterpret_cast<LPCWSTR>(p2), caption.c_str(),
                    MB_ICONWARNING);
      }
      return 0;
    case WM_SIZING:
      if (p2) Trevo::KeepMinimumFrameSize(p1, *reinterpret_cast<RECT *>(p2));
      return TRUE;
    case Trevo::kTrayCallbackMessage: {
      if (!m_trayIcon) return 1;
      HMENU menu = Trevo::FrameTrayIcon::MenuOf(m_trayMenu);
      const LRESULT result = m_trayIcon->OnCallback(p2, menu);
      ::DestroyMenu(menu);
      return result;
    }
    case Trevo::kTrayBalloonNotice:
      return 1;
    case WM_DROPFILES:
      if (m_app) m_app->OnDropFiles(reinterpret_cast<HDROP>(p1));
      return 0;
    case WM_SYSCOLORCHANGE:
      // The display may have changed its depth: the palette is chosen again (a large one
      // stays), then the frame passes the change on as before.
      ColourPalette::Choose();
      break;
    case WM_QUERYENDSESSION: {
      const bool canClose = !m_app || m_app->CanClose();
      BootLog("TrevoMDIFrame::WindowProc WM_QUERYENDSESSION lParam= " + std::to_string(p2) +
              " ,canClose = " + (canClose ? "1" : "0"));
      return canClose ? TRUE : FALSE;
    }
    // p1 is zero when the session goes on after all. Otherwise the close is sent, not posted,
    // because Windows may end the process once this message returns.
    case WM_ENDSESSION:
      BootLog("TrevoMDIFrame::WindowProc WM_ENDSESSION param1=" + std::to_string(p1) +
              " param2=" + std::to_string(p2));
      // The ordinary close runs the teardown once, whatever the reason for the end.
      if (p1) ::SendMessageW(GetHandle(), WM_CLOSE, 0, 0);
      return 0;
    case WM_POWERBROADCAST:
      return m_app ? m_app->OnPowerBroadcast(p1, p2) : TRUE;
    case WM_SETTINGCHANGE:
      if (m_app) m_app->OnSettingChange(p1, reinterpret_cast<const WCHAR *>(p2));
      break;
    case WM_SYSCOMMAND:
      // The low four bits of the command are used by Windows itself: a caption drag arrives as
      // 0xF012, and 0xF012 & 0xFFF0 gives SC_MOVE, 0xF010.
      if ((p1 & 0xFFF0) == SC_CLOSE && m_app && !m_app->CanClose()) return 0;
      if ((p1 & 0xFFF0) == SC_MOVE) {
        Trace(u"TrevoShutdown", "TrevoMDIFrame::EvSysCommand: SC_MOVE");
        owl::TResult result = 0;
        // The default handling of SC_MOVE returns only when the move ends, so it is passed in as a
        // callback; its result comes back through the captured variable.
        Trevo::docking::MoveWithFloatingFrames(
            GetHandle(), [&] { result = TrevoFrameBase::WindowProc(msg, p1, p2); });
        return result;
      }
      break;
    case WM_ENABLE:
      // Popups and floating frames are windows of their own, so disabling the frame, as a modal
      // dialog does, does not disable them by itself.
      Trevo::docking::EnablePopupsWith(*this, p1 != 0);
      Trevo::docking::EnableFloatingFramesWith(GetHandle(), p1 != 0);
      break;
    default:
      break;
  }
  return TrevoFrameBase::WindowProc(msg, p1, p2);
}

// ---------------------------------------------------------------------------------------
// Floating frames

HWND TrevoMDIFrame::GetCommandTarget() {
  // A target that is a floating frame or lies within one is answered with null, so this frame does
  // not name it as its command target.
  const HWND target = TrevoFrameBase::GetCommandTarget();
  for (class FrameViewSite *frame : Trevo::docking::FloatingViewFrames())
    if (const HWND h = frame->GetHandle(); h && target && (target == h || ::IsChild(h, target)))
      return nullptr;
  return target;
}

bool TrevoMDIFrame::Dock(Trevo::docking::AbstractDockSource &source, const RECT *rect,
                         bool rectIsClient) {
  Trace(u"TrevoApp", "TrevoMDIFrame::Dock (AbstractDockSource*)");
  // Docking fails without effect for a source with no hosted view or a view with no window, and
  // also when the client window is not a TrevoMDIClient.
  HostedView *view = source.GetHostedView();
  if (!view || !view->Window()) return false;
  Trace(u"TrevoApp", "TrevoMDIFrame::Dock, docking window with id ",
        VEKPlacement::WindowIdText(Trevo::docking::WindowIdOf(view)));
  auto *client = dynamic_cast<TrevoMDIClient *>(GetClientWindow());
  return client && client->DockView(source, rect, rectIsClient);
}

void TrevoMDIFrame::DockFloatingFrames(const std::vector<class FrameViewSite *> &frames) {
  Trevo::docking::DockFloatingFrames(*this, GetHandle(), GetClientWindowHandle(), frames);
}

void TrevoMDIFrame::ShowSideBar(bool show, IDocument *root) { m_sideBars->ShowSideBar(show, root); }
