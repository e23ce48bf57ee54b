/*
 * Shows the progress of a playing macro and asks whether an imported macro may replace one of the
 * same name. The player gets the progress window from Make as a counted interface and then drives
 * it through SetText, Reset and Cancel; a timer asks the player for the wait's progress while the
 * gauge is in use. Stopping runs both ways between window and player, so Cancel guards against
 * being entered again. The replace question is modal, and the id of the button pressed is its
 * answer.
 */
#include "dialogs/macro/macroplaydialogs.h"

#include <cmath>

#include "dialogs/macro/macrodialogs_res.h"
#include "utility/text/formatstream.h"
#include "utility/text/resstring.h"
#include "utility/locale/zeltime.h"

namespace {

constexpr int kGauge = 101, kText = 102;
constexpr int kNameText = 1003, kExistingText = 1004, kIncomingText = 1005;
constexpr UINT_PTR kUpdateTimer = 1;

// Set while a cancel of this window stops the player (whose stop cancels the window).
bool g_cancelling = false;

ZEL::String LoadText(UINT id) {
  ZEL::String s;
  ZEL::LoadResString(s, nullptr, id, true);
  return s;
}

void Show(owl::TWindow *w, bool show) { ::ShowWindow(w->GetHandle(), show ? SW_SHOW : SW_HIDE); }

// GetName fills a BSTR that the wrapper frees. A null macro or a null name gives an empty text.
ZEL::String NameOf(IMacro *macro) {
  CComBSTR name;
  if (macro) macro->GetName(&name.m_str);
  return ZEL::String(name.m_str ? static_cast<const WCHAR *>(name.m_str) : u"");
}

}  // namespace

// ---- MacroProgressDlg

MacroProgressDlg::MacroProgressDlg(owl::TWindow *, IMacroPlayer *player)
    // No owner of the object: the references decide its life, not a parent's.
    : owl::TDialog(nullptr, owl::TResId(u"PlayingMacroDlg")), m_player(player) {
  Text = new owl::TStatic(this, kText);
  Gauge = new owl::TGauge(this, kGauge);
}

MacroProgressDlg::~MacroProgressDlg() {
  // The timer belongs to the window, so it is killed only while the handle exists.
  if (m_timer && GetHandle()) KillTimer(m_timer);
}

IMacroPlayerProgress *MacroProgressDlg::Make(owl::TWindow *parent, IMacroPlayer *player) {
  auto *dlg = new MacroProgressDlg(parent, player);
  // This reference goes to the caller. It is taken before Create so that, on failure, the Release
  // below brings the count to zero and deletes the object.
  dlg->AddRef();
  if (!dlg->Create()) {
    dlg->Release();
    return nullptr;
  }
  dlg->ShowWindow(SW_SHOW);
  return dlg;
}

const ZEL::String &MacroProgressDlg::DefaultText() {
  static const ZEL::String text = LoadText(IDS_PLAYINGMACRO);
  return text;
}

STDMETHODIMP MacroProgressDlg::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IMacroPlayerProgress>(this, iid, out);
}

STDMETHODIMP_(ULONG) MacroProgressDlg::Release() { return m_refs.Release(this); }

void MacroProgressDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  Text->SetText(DefaultText().c_str());
  Gauge->SetRange(0, 100);
  Gauge->SetLed(1, 90);
  // The gauge stays hidden until SetText reports a timed wait.
  Show(Gauge, false);
}

STDMETHODIMP MacroProgressDlg::Cancel() {
  // Stopping the player can call Cancel again; that inner call returns here, leaving the outer one
  // to destroy the window.
  if (g_cancelling) return S_OK;
  // The player may drop its reference while it stops. This one keeps the object alive until
  // Destroy has returned.
  AddRef();
  g_cancelling = true;
  if (m_player) m_player->Stop();
  g_cancelling = false;
  Destroy(IDCANCEL);
  Release();
  return S_OK;
}

void MacroProgressDlg::CmCancel() { Cancel(); }

STDMETHODIMP MacroProgressDlg::SetText(DWORD mode, IZELString *text) {
  if (!GetHandle()) return E_FAIL;
  Text->SetText(ZEL::String::FromInterface(text).c_str());
  // Only the low 16 bits of mode decide whether the gauge is used. The timer is started once and
  // then ticks every 100 ms, however often the text changes.
  if (mode & 0xFFFF) {
    if (!m_timer) m_timer = SetTimer(kUpdateTimer, 100);
    Show(Gauge, true);
  }
  return S_OK;
}

STDMETHODIMP MacroProgressDlg::Reset() {
  if (!GetHandle()) return E_FAIL;
  Text->SetText(DefaultText().c_str());
  if (m_timer) KillTimer(m_timer);
  // Cleared so that the next timed wait starts a new timer.
  m_timer = 0;
  Show(Gauge, false);
  return S_OK;
}

bool MacroProgressDlg::GaugeShown() const {
  // Reads the gauge's own style bit, as IsWindowVisible would also depend on the dialog being
  // visible.
  return (::GetWindowLongW(Gauge->GetHandle(), GWL_STYLE) & WS_VISIBLE) != 0;
}

void MacroProgressDlg::EvTimer(uint timerId) {
  if (timerId != kUpdateTimer || !m_player) return owl::TDialog::EvTimer(timerId);
  double percent = 0;
  m_player->GetWaitProgress(&percent);
  // The fraction is dropped: 49.9 shows as 49 on the gauge's scale of 0 to 100.
  Gauge->SetValue(int(percent));
}

// ---- MacroReplaceQueryDlg

MacroReplaceQueryDlg::MacroReplaceQueryDlg(owl::TWindow *parent, IMacro *existing, IMacro *incoming)
    : owl::TDialog(parent, owl::TResId(u"MacroReplaceQueryDlg")),
      m_existing(existing),
      m_incoming(incoming) {
  NameText = new owl::TStatic(this, kNameText);
  ExistingText = new owl::TStatic(this, kExistingText);
  IncomingText = new owl::TStatic(this, kIncomingText);
}

MacroReplaceQueryDlg::~MacroReplaceQueryDlg() = default;

void MacroReplaceQueryDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  static const ZEL::String format = LoadText(IDS_MACROREPLACE_NAME);
  ZEL::OFormatStringStream name(format);
  name << NameOf(m_existing);
  NameText->SetText(name.str().c_str());
  ExistingText->SetText(DescribeMacro(m_existing).c_str());
  IncomingText->SetText(DescribeMacro(m_incoming).c_str());
}

ZEL::String MacroReplaceQueryDlg::DescribeMacro(IMacro *macro) {
  static const ZEL::String unknown = LoadText(IDS_MACROREPLACE_UNKNOWNDATE);
  static const ZEL::String plural = LoadText(IDS_MACROREPLACE_STEPS);
  static const ZEL::String singular = LoadText(IDS_MACROREPLACE_STEP);
  DWORD steps = 0;
  if (macro) macro->GetStepCount(&steps);
  // Only a count of exactly 1 takes the singular text; 0, also used for a null macro, takes the
  // plural.
  ZEL::OFormatStringStream text(steps == 1 ? singular : plural);
  text << ZEL::String::FromUtf8(std::to_string(steps).c_str());
  TimeDate t;
  t.seconds = 0;
  t.utcOffset = TimeDate::NoOffset();
  // Any result but S_OK, S_FALSE included, counts as an unknown date, and so does a time that is
  // not finite.
  if (!macro || macro->GetCreationTime(&t.seconds, &t.utcOffset) != S_OK ||
      !std::isfinite(t.seconds)) {
    text << unknown;
    return text.str();
  }
  TimeDate now;
  ZEL::GetLocalTimeAndZone(&now);
  // Keeps seconds plus offset constant, so the moment stays the same. A time of 12:00 with offset
  // 0 becomes 07:00 when the current offset is 18000.
  if (t.HasOffset() && now.HasOffset()) t.seconds += t.utcOffset - now.utcOffset;
  t.utcOffset = now.utcOffset;
  ZEL::String when;
  ZEL::FormatDateTime(t, when, false, 0, true);
  text << when;
  return text.str();
}

owl::TResult MacroReplaceQueryDlg::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
  // Closes with the command id as the dialog's result, which AskMacroReplace passes on unchanged.
  if (id == IDCANCEL || id == IDYES || id == IDNO || id == kYesToAll) {
    CloseWindow(int(id));
    return 0;
  }
  return owl::TDialog::EvCommand(id, hWndCtl, notifyCode);
}

int AskMacroReplace(HWND parent, const Macro &existing, const Macro &incoming) {
  owl::TWindow *owner = parent ? owl::TWindow::GetWindowPtr(parent) : nullptr;
  // The dialog takes its own references to both macros and holds them until it goes out of scope.
  MacroReplaceQueryDlg dlg(owner, existing.Get(), incoming.Get());
  return dlg.Execute();
}
