/*
 * Supplies the small conversions and the host methods that the document's command handlers build
 * on. The free functions keep no state: they repack markers, work out waits, join menu texts and
 * check files. For a timed wait the parts fit in sequence: LocalSeconds gives the clock and
 * midnight, MacroWaitSeconds turns them into a duration, and WaitMilliseconds makes that a usable
 * delay. The host methods mostly start from the document data they are handed, ask it for a
 * narrower interface, and fall back to a neutral answer when that is not offered. Dialogs are
 * built inside RunOverMainWindow, which finds their parent window.
 */
#include "trevo/commands/commandhost.h"
#include "trevo/commands/exporthandlers.h"
#include "trevo/commands/guidelinehandlers.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/commands/markerrecord.h"
#include "trevo/commands/menuhandlers.h"
#include "trevo/commands/multiaddhandlers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>

#include <optional>
#include <vector>

#include "analysis/find/trevofinddialog.h"
#include "controls/edits/channeltitles.h"
#include "data/units/unitsconv.h"
#include "dialogs/datapad/timedadddialog.h"
#include "dialogs/macro/macrodialogs.h"
#include "dialogs/settings/displaysettings.h"
#include "dialogs/settings/preferences.h"
#include "framework/application.h"
#include "framework/commands/menutree.h"
#include "framework/vekids.h"
#include "messages/actions/actionschannel.h"
#include "messages/actions/actionscomments.h"
#include "messages/macro/macrorecorder.h"
#include "messages/script/scriptcollection.h"
#include "platform/com/refcount.h"
#include "platform/kernel/shell.h"
#include "platform/kernel/systime.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "printing/clipboard/textoptionsdialog.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/settingsdocument.h"
#include "utility/text/resstring.h"
#include "utility/locale/zeltime.h"
#include "vekexe/editmenu.h"

namespace Trevo {

// ---------------------------------------------------------------------------------------
// Positions

bool HasChannelData(IRecordData *data, DWORD record, LONG channel) {
  // The sign is tested before the cast, because channel -1 would otherwise be asked for as
  // 0xFFFFFFFF. A null data object or a failed call counts as no data.
  SHORT has = 0;
  return data && channel >= 0 &&
         SUCCEEDED(data->HasChannelData(kAllKinds, record, DWORD(channel), &has)) && has != 0;
}

// ---------------------------------------------------------------------------------------
// Markers

TMarkerInfo MarkerInfoOf(const MarkerMessageRecord &record) {
  // The value is copied as raw bits, not converted: 1.0f arrives in reserved1 as 0x3F800000. A
  // plain assignment could change the number to fit the field's type.
  TMarkerInfo info{};
  info.position = record.position;
  info.channel = record.channel;
  std::memcpy(&info.reserved1, &record.value, 4);
  info.valid = LONG(record.valid);
  info.reserved2 = record.notify;
  info.kind = {record.spaceId, record.spaceWord1};
  info.reserved3 = record.spaceWord2;
  info.reserved4 = kMarkerLastWord;
  return info;
}

// The inverse of MarkerInfoOf, so a field added to one must be added to the other. The signature
// keeps its default, and reserved4 is not carried over because the message has no place for it.
MarkerMessageRecord MarkerRecordOf(const TMarkerInfo &info) {
  MarkerMessageRecord record;
  record.position = info.position;
  record.channel = info.channel;
  std::memcpy(&record.value, &info.reserved1, 4);
  record.valid = DWORD(info.valid);
  record.notify = info.reserved2;
  record.spaceId = info.kind.id;
  record.spaceWord1 = info.kind.flags;
  record.spaceWord2 = info.reserved3;
  return record;
}

ZEL::String GuidelineVariableName(DWORD channel, DWORD number) {
  // The channel is widened before 1 is added, so 0xFFFFFFFF gives 4294967296 instead of wrapping
  // to 0. Channel 0 with number 2 gives "Ch1Guideline2".
  const std::string name =
      "Ch" + std::to_string(ULONGLONG(channel) + 1) + "Guideline" + std::to_string(number);
  return ZEL::String::FromUtf8(name);
}

// ---------------------------------------------------------------------------------------
// Waits

double MacroWaitSeconds(LONG mode, double value, double tolerance, double now, double midnight) {
  // NaN and infinity are stopped here, so the arithmetic below starts from a finite value in each
  // mode.
  if (!std::isfinite(value)) return 0.0;
  switch (mode) {
    // The value is a time of day in seconds after midnight. With 32400 (9:00) and a tolerance of
    // 600, a clock at 32700 is still inside the tolerance and gives -300, which WaitMilliseconds
    // turns into no wait. At 33000 the limit is reached, so the target moves to the next day:
    // 32400 + 86400 - 33000 = 85800 seconds.
    case kWaitUntil: {
      const double target = midnight + value;
      const double limit = std::isfinite(tolerance) ? target + tolerance : target;
      return now < limit ? target - now : target + 86400.0 - now;
    }
    // Intervals are counted from midnight, not from the moment the wait starts. With an interval
    // of 900 and 1000 seconds elapsed, the second boundary is next: 2 * 900 - 1000 = 800.
    case kWaitUntilNext: {
      if (value <= 0.0) return 0.0;
      const double elapsed = now - midnight;
      // Adding 1 after the floor makes a wait that starts exactly on a boundary last a full
      // interval: 900 elapsed of 900 gives 2, hence 900 seconds and not 0.
      const double intervals = std::floor(elapsed / value) + 1.0;
      // The count of intervals is a 32-bit integer.
      if (!(intervals >= double(INT_MIN) && intervals <= double(INT_MAX))) return 0.0;
      return double(int(intervals)) * value - elapsed;
    }
    // Serves kWaitFor and also any unknown mode. A negative value passes through unchanged and is
    // held to 0 by WaitMilliseconds.
    default:
      return value;
  }
}

int WaitMilliseconds(double seconds) {
  const double ms = std::trunc(seconds * 1000.0);
  // Written as a negated comparison so that NaN, which fails every ordering test, also ends up as
  // 0.
  if (!(ms > 0.0)) return 0;
  // The cap comes before the cast, since converting a double outside the range of int is
  // undefined. 0.0015 seconds is 1.5 ms and becomes 1.
  if (ms >= double(INT_MAX)) return INT_MAX;
  return int(ms);
}

UINT MessageBoxStyle(LONG icon, bool okCancel) {
  static constexpr UINT kIcons[] = {MB_ICONEXCLAMATION, MB_ICONINFORMATION, MB_ICONHAND};
  // The range test guards the table index. An unknown icon leaves the style at 0, which is a plain
  // box with an OK button.
  UINT style = icon >= 0 && icon < 3 ? kIcons[icon] : 0;
  if (okCancel) style |= MB_OKCANCEL;
  return style;
}

bool IsReadableRegularFile(const ZEL::String &path) {
  const std::string where = path.ToUtf8();
  if (where.empty()) return false;
  struct stat st;
  // stat follows symbolic links, so a link to a regular file is accepted while a directory or
  // device is not. The answer holds for this moment; opening the file later can still fail.
  return stat(where.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(where.c_str(), R_OK) == 0;
}

// ---------------------------------------------------------------------------------------
// Menus

std::u16string ReplaceAll(std::u16string text, std::u16string_view pattern,
                          std::u16string_view replacement) {
  // An empty pattern matches at every position, so without this return the loop would not end.
  if (pattern.empty()) return text;
  size_t at = 0;
  while ((at = text.find(pattern, at)) != std::u16string::npos) {
    text.replace(at, pattern.size(), replacement);
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again: "a" to "aa" ends after one pass over the text.
    at += replacement.size();
  }
  return text;
}

// "&File" and "Save &As" give "File|Save As". Each "&" is dropped, so a doubled "&&" disappears as
// well.
std::u16string MenuDisplayPath(std::u16string_view menu, std::u16string_view entry) {
  return ReplaceAll(std::u16string(menu), u"&", u"") + u"|" +
         ReplaceAll(std::u16string(entry), u"&", u"");
}

// ---------------------------------------------------------------------------------------
// The seams

HRESULT CommandHost::MakeAddComment(DocDataInfo &data, LONG channel, const ZEL::String &text,
                                        ULONGLONG position, DWORD kind, DWORD flags,
                                        IAction **action) {
  // The result is cleared before anything can fail, so the caller finds null there if construction
  // does not succeed. The AddRef inside the boundary gives the caller its own reference to
  // release.
  if (!action) return E_POINTER;
  *action = nullptr;
  return qv::ComBoundary([&] {
    *action = new Trevo::AddComment(data.AutoInterface(), channel, text, position, kind, flags);
    (*action)->AddRef();
    return S_OK;
  });
}

namespace {

// A named number that calculations read; observers hear of each change of its value.
class NumberVariable final
    : public qv::HeapObject<IZELCalcVariable, Trevo::IZELCalcValueVariable> {
 public:
  explicit NumberVariable(const ZEL::String &name) : m_name(name) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IZELCalcVariable, Trevo::IZELCalcValueVariable>(this, iid, out);
  }
  STDMETHODIMP GetName(DWORD, IZELString **name) override {
    if (!name) return E_POINTER;
    m_name.GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP VariableReserved() override { return E_NOTIMPL; }
  // Holds a counted reference until the observer is removed or the variable is destroyed.
  // Duplicates are not filtered: an observer added twice is told twice and needs two removals.
  STDMETHODIMP AddObserver(DWORD, ISimpleObserver *observer) override {
    if (!observer) return E_POINTER;
    m_observers.emplace_back(observer);
    return S_OK;
  }
  // Takes out the first match and returns at once, because the erase invalidates the iterator. An
  // observer that is not listed gives S_FALSE, which still passes a SUCCEEDED test.
  STDMETHODIMP RemoveObserver(DWORD, ISimpleObserver *observer) override {
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it)
      if (it->p == observer) {
        m_observers.erase(it);
        return S_OK;
      }
    return S_FALSE;
  }
  STDMETHODIMP SetValue(double value) override {
    // NaN is unequal even to itself, so setting NaN notifies each time. The new value is stored
    // before the observers are told, so one that calls GetValue from its notification reads the
    // new number.
    const bool changed = !(value == m_value);
    m_value = value;
    if (changed) {
      // An observer may leave while it is told.
      const std::vector<CComPtr<ISimpleObserver>> told = m_observers;
      // The loop runs over the copy, whose references keep the observers alive. One removed during
      // this round is therefore still told once more. The cast picks one of the object's two
      // interfaces as the sender.
      for (const CComPtr<ISimpleObserver> &o : told)
        o->OnNotify(0, static_cast<IZELCalcVariable *>(this), 0);
    }
    return S_OK;
  }
  STDMETHODIMP GetValue(double *value) override {
    if (!value) return E_POINTER;
    *value = m_value;
    return S_OK;
  }

 private:
  ZEL::String m_name;
  double m_value = 0;
  std::vector<CComPtr<ISimpleObserver>> m_observers;
};

}  // namespace

HRESULT CommandHost::MakeCalcVariable(const ZEL::String &name, IUnknown *,
                                          IZELCalcVariable **variable) {
  if (!variable) return E_POINTER;
  *variable = nullptr;
  // A variable without a name is refused with the result already null. A new one holds 0 until
  // SetValue is called.
  if (name.IsEmpty()) return E_INVALIDARG;
  *variable = new NumberVariable(name);
  return S_OK;
}

HRESULT CommandHost::MakeChannelCalc(DocDataInfo &data, IMessage *message, IAction **action) {
  if (!action) return E_POINTER;
  *action = nullptr;
  return qv::ComBoundary([&] {
    *action = new ChannelCalcAction(data.AutoInterface(), message);
    (*action)->AddRef();
    return S_OK;
  });
}

// A missing recorder and a failed query both read as not recording.
bool CommandHost::RecorderIsRecording() {
  VARIANT_BOOL recording = VARIANT_FALSE;
  MacroRecorder *recorder = MacroRecorder::Instance();
  return recorder && SUCCEEDED(recorder->IsRecording(&recording)) && recording != VARIANT_FALSE;
}

// Three answers: 1 recording, 0 not recording, -1 when the component, one of its interfaces or the
// state itself cannot be had. Callers must not test the result as a plain boolean, since -1 would
// count as true.
int CommandHost::ScriptHostRecording(DocDataInfo &data) {
  IUnknown *component = data.FindComponent(VEKIds::SpaceFF44065D_0());
  if (!component) return -1;
  CComPtr<IScriptManager> host;
  CComPtr<IScriptHostData> recording;
  if (FAILED(component->QueryInterface(IID_IScriptManager,
                                       reinterpret_cast<void **>(&host.p))) ||
      !host ||
      FAILED(host->QueryInterface(IID_IScriptHostData,
                                  reinterpret_cast<void **>(&recording.p))) ||
      !recording)
    return -1;
  SHORT on = 0;
  if (FAILED(recording->IsRecording(0, &on))) return -1;
  return on != 0 ? 1 : 0;
}

// The pointer leads into the settings document itself and no reference is added here, so it must
// not be used after that document is gone.
IUnknown *CommandHost::MacroLibrary(DocDataInfo &data) {
  SettingsDocument *settings = data.SettingsDoc();
  return settings ? static_cast<IMacroLibrary *>(&settings->Rep().macros) : nullptr;
}

HRESULT CommandHost::SaveDefaultSettings(DocDataInfo &data) {
  IAutoTrevoDoc *face = data.AutoInterface();
  return face ? face->SaveAsDefaultSettings() : E_FAIL;
}

void CommandHost::SetUnitsConversion(DocDataInfo &data, LONG mode, DWORD channel,
                                         IUnknown *conversion) {
  if (IAutoTrevoDoc *face = data.AutoInterface())
    face->SetUnitsOfChannel(0, DWORD(mode), LONG(channel), conversion);
}

bool CommandHost::ChannelCalculation(DocDataInfo &data, DWORD channel, DWORD *flags,
                                         DWORD *kind) {
  // The calculation's id has 2 in the high half and the channel in the low half: channel 5 is
  // 0x0000000200000005. SetCalcUserUnits builds the same key, so the two must stay in step.
  const ULONGLONG channelId = ULONGLONG(2) << 32 | channel;
  CComPtr<IOffLineData> held;
  data.FindCalculation(channelId, &held.p);
  CComPtr<ICalculation> calculation;
  if (held)
    held->QueryInterface(IID_ICalculation, reinterpret_cast<void **>(&calculation.p));
  if (!calculation) return false;
  DWORD implFlags = 0, classId = 0;
  CComPtr<ICalcImplementation> impl;
  // An implementation that is absent or cannot describe itself gives flags of 0, but the channel
  // still counts as calculated.
  if (SUCCEEDED(calculation->QueryInterface(IID_ICalcImplementation,
                                            reinterpret_cast<void **>(&impl.p))) &&
      impl && FAILED(impl->Describe(0, channelId, nullptr, nullptr, nullptr, &implFlags)))
    implFlags = 0;
  calculation->GetClassId(&classId);
  // Both outputs are optional, and they are left untouched when the channel has no calculation.
  if (flags) *flags = implFlags;
  if (kind) *kind = classId;
  return true;
}

void CommandHost::SetCalcUserUnits(DocDataInfo &data, DWORD channel, IUnknown *conversion) {
  CComPtr<IOffLineData> calculation;
  data.FindCalculation(ULONGLONG(2) << 32 | channel, &calculation.p);
  CComPtr<ICalculationSettings> settings;
  if (!calculation ||
      FAILED(calculation->QueryInterface(IID_ICalculationSettings,
                                         reinterpret_cast<void **>(&settings.p))) ||
      !settings)
    return;
  // A null conversion, or an object that is not an IUnitsConversion, is passed on as null and does
  // not stop the call.
  CComPtr<IUnitsConversion> units;
  if (conversion)
    conversion->QueryInterface(IID_IUnitsConversion, reinterpret_cast<void **>(&units.p));
  settings->SetUnitsConversion(0, units);
}

int RunOverMainWindow(IVEKApplication *app, const std::function<int(owl::TWindow *)> &run) {
  HWND main = nullptr;
  if (app) app->GetMainWindow(&main);
  owl::TWindow *parent = main ? owl::TWindow::GetWindowPtr(main) : nullptr;
  // Declared outside the branch so that a window object made over the bare handle outlives the
  // modal run. It is destroyed on return, so the callback must not keep the parent pointer.
  std::optional<owl::TWindow> alias;
  if (main && !parent) parent = &alias.emplace(main);
  return run(parent);
}

int CommandHost::RunEditMenuDialog(DocDataInfo &data, const Menu &tree, IUnknown *outer,
                                       IUnknown *document) {
  return RunOverMainWindow(data.Application(), [&](owl::TWindow *parent) {
    EditMenuDialog dialog(parent, u"EditMenuDlg", tree, outer, document);
    return dialog.Execute();
  });
}

int CommandHost::RunTextOptionsDialog(DocDataInfo &data, const ZEL::String &title,
                                          DataExportOptions &options) {
  ZELControls::ChannelPicker::ChannelMap titles;
  CComPtr<IChannelTitleSource> source;
  if (IAutoTrevoDoc *face = data.AutoInterface())
    face->QueryInterface(IID_IChannelTitleSource, reinterpret_cast<void **>(&source.p));
  // Without a title source the map stays empty and the dialog opens all the same.
  if (source) titles = ZELControls::GetChannelTitles(source, 0);
  return RunOverMainWindow(data.Application(), [&](owl::TWindow *parent) {
    TextOptionsDialog dialog(parent, title, data.SelectionObject(), titles, options, nullptr);
    return dialog.Execute();
  });
}

int CommandHost::RunDisplaySettingsDialog(DocDataInfo &data, IMessageHandler *target) {
  CComPtr<IUnknown> sink;
  // The registrar is reached in two steps, from the document to its message sink and from there to
  // the interface. If either fails, the dialog receives null for it. RunFindDialog follows the
  // same path.
  CComPtr<ISettingsRegistrar> registrar;
  if (IAutoTrevoDoc *face = data.AutoInterface()) face->GetSettingsMessageSink(&sink.p);
  if (sink) sink->QueryInterface(IID_ISettingsRegistrar, reinterpret_cast<void **>(&registrar.p));
  return RunOverMainWindow(data.Application(), [&](owl::TWindow *parent) {
    DisplaySettingsDlg dialog(parent, registrar, target);
    return dialog.Execute();
  });
}

int CommandHost::RunFindDialog(DocDataInfo &data, IMessageHandler *target,
                                   const ZEL::String &caption) {
  CComPtr<IUnknown> sink;
  CComPtr<ISettingsRegistrar> registrar;
  IAutoTrevoDoc *face = data.AutoInterface();
  if (face) face->GetSettingsMessageSink(&sink.p);
  if (sink) sink->QueryInterface(IID_ISettingsRegistrar, reinterpret_cast<void **>(&registrar.p));
  return RunOverMainWindow(data.Application(), [&](owl::TWindow *parent) {
    return Trevo::TrevoFindDialog::Run(parent, target, sink, registrar, face, caption);
  });
}

int CommandHost::RunAutoAddDialog(DocDataInfo &data) {
  return RunOverMainWindow(data.Application(), [&](owl::TWindow *parent) {
    AutoAddDataPadDialogImp dialog(parent, data.AutoInterface());
    return dialog.Execute();
  });
}

bool CommandHost::RunMultipleAddDialog(DocDataInfo &data, RepeatSelectData &settings,
                                           bool recording) {
  // Loaded on the first call and kept for the life of the process; the text's address is handed to
  // the dialog.
  static const ZEL::String caption = LoadText(kStringMultiAddTitle);
  return RunOverMainWindow(data.Application(), [&](owl::TWindow *parent) {
           // The leading "::" is needed: without it the name would resolve to this method instead
           // of the global function.
           return ::RunMultipleAddDialog(parent, data.AutoInterface(), 1, &settings, recording,
                                         &caption);
         }) == IDOK;
}

int CommandHost::RunCursorDialog(DWORD current, DWORD *style) {
  // The dialog edits a local copy that starts at the current style. The caller's value is written
  // on OK alone, so cancelling leaves it as it was.
  DWORD chosen = current;
  const int answer = RunOverMainWindow(VEK::GetApplication(), [&](owl::TWindow *parent) {
    CursorPreferencesDlg dialog(parent, &chosen);
    return dialog.Execute();
  });
  if (answer == IDOK && style) *style = chosen;
  return answer;
}

int CommandHost::RunDefaultSettingsDialog(const ZEL::String &title) {
  return RunOverMainWindow(VEK::GetApplication(), [&](owl::TWindow *parent) {
    NewDocSettsDlg dialog(parent, title);
    return dialog.Execute();
  });
}

// Midnight is the clock rounded down to a whole day: 90000 seconds gives 86400. Both numbers come
// from one reading, so they cannot fall on different days.
void CommandHost::LocalSeconds(double *now, double *midnight) {
  ZEL::GetLocalTimeAndCounter(now);
  *midnight = std::floor(*now / 86400.0) * 86400.0;
}

DWORD CommandHost::TickCount() { return GetTickCount(); }

// SND_ASYNC returns while the sound is still playing, so a macro is not held up for its length.
void CommandHost::PlaySound(const ZEL::String &path) {
  PlaySoundW(path.ToStdWString().c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

int CommandHost::MessageBox(const ZEL::String &text, UINT style) {
  return VEK::AppMessageBox(nullptr, text.ToStdWString().c_str(), u"Quorvane", style, 0);
}

ZEL::String CommandHost::LoadText(UINT id) { return ZEL::GetResString(nullptr, id, true); }

void CommandHost::TickController(ISamplingController *controller) {
  controller->Tick(0x80000000, 0x80000000);
}

}  // namespace Trevo
