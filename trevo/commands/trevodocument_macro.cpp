// Macro playback's handlers, starting sampling and the document's idle step.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "messages/macro.h"
#include "messages/macroblocks.h"
#include "messages/macrolibrary.h"
#include "platform/com/oleauto.h"
#include "platform/win/msgbox.h"
#include "trevo/commands/dochandlers.h"
#include "trevo/document/trevodocument.h"
#include "utility/formatstream.h"
#include "utility/zeltime.h"

using Trevo::HandlerServices;
using Trevo::RecordReader;

namespace {

constexpr DWORD kEventDirtyChanged = 0x80050009;

// A string-table text, loaded once for the process.
const ZEL::String &Text(UINT id) {
  struct Loaded {
    UINT id;
    ZEL::String text;
  };
  static const Loaded texts[] = {
      {Trevo::kStringWaitSampling, HandlerServices::Get().LoadText(Trevo::kStringWaitSampling)},
      {Trevo::kStringWaitFor, HandlerServices::Get().LoadText(Trevo::kStringWaitFor)},
      {Trevo::kStringWaitUntil, HandlerServices::Get().LoadText(Trevo::kStringWaitUntil)},
      {Trevo::kStringWaitUntilNext, HandlerServices::Get().LoadText(Trevo::kStringWaitUntilNext)},
  };
  static const ZEL::String none;
  for (const Loaded &t : texts)
    if (t.id == id) return t.text;
  return none;
}

ZEL::String TimeText(double seconds, int mode) {
  ZEL::String text;
  TimeDate time;
  time.seconds = std::isfinite(seconds) ? seconds : 0.0;
  ZEL::FormatTimeOfDay(time, text, 2, false, mode);
  return text;
}

ZEL::String Filled(const ZEL::String &format, const ZEL::String &argument) {
  ZEL::OFormatStringStream out(format);
  out << argument;
  return out.str();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Queries

bool DTrevoDocument::IsMacroRecording() const {
  HandlerServices &services = HandlerServices::Get();
  const int host = mDataInfo ? services.ScriptHostRecording(*mDataInfo) : -1;
  if (host >= 0) return host != 0;
  return services.RecorderIsRecording();
}

IUnknown *DTrevoDocument::GetEventSink() const {
  if (!mDataInfo) return nullptr;
  CComPtr<IUnknown> sink;
  static constexpr IID kEventSink = qv::MakeGuid("{F7D6C0D1-331F-11D1-8CEC-00C0D1570D74}");
  mDataInfo->QueryInterface(kEventSink, reinterpret_cast<void **>(&sink.p));
  return sink.p;  // not counted: valid while the data object lives
}

// ---------------------------------------------------------------------------------------
// The idle step

bool DTrevoDocument::IdleAction(LONG idleCount) {
  HandlerServices &services = HandlerServices::Get();
  const DWORD now = services.TickCount();
  if (DWORD(now - mCreateTick) > 2000) {
    if (mDataInfo && mDataInfo->SamplingController() && !services.ClosingNormally())
      services.TickController(mDataInfo->SamplingController());
    mCreateTick = now;
  }
  if (idleCount != 0) return false;
  const bool dirty = IsDirty();
  if (BYTE(dirty ? 1 : 0) == mLastDirty) return false;
  Fire(kEventDirtyChanged, {ULONG_PTR(dirty ? 1 : 0)});
  mLastDirty = dirty ? 1 : 0;
  for (owl::TView *view : GetViews()) view->SetDocTitle(nullptr, 0);
  if (mDataInfo) {
    const DWORD flags = mDataInfo->StateFlags();
    const DWORD fresh = dirty ? flags | 0x10000000 : flags;
    Fire(VEKIds::Document_36(), {ULONG_PTR(mDataInfo->DocumentInterface()), flags, fresh});
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Sampling

void DTrevoDocument::StartSampling(double seconds) {
  const LPCWSTR path = GetDocPath();
  const LPCWSTR title = GetTitle();
  LogDocumentLocation(u"Start sampling", ZEL::String(path && *path ? path : title ? title : u""));
  if (!mDataInfo) return;
  // Whole seconds as the automation face takes them; what is not a time is no limit.
  DWORD time = 0;
  if (std::isfinite(seconds) && seconds > 0.0)
    time = seconds >= 4294967295.0 ? 0xFFFFFFFF : DWORD(seconds);
  mDataInfo->AutoInterface()->StartSampling(time, 0);
}

int DTrevoDocument::OnStartSampling(IMessage *message) {
  const RecordReader in(message);
  const double seconds = in.F64(0);
  const LONG mode = in.I32(2, -1);
  const bool wait = BYTE(in.U32Or(3)) != 0;
  if (mDataInfo && Controller()->IsIdle(0, 0) == 0) mDataInfo->AutoInterface()->StopSampling();
  if (mode == 0)
    StartSampling(seconds);
  else if (mode == 1 || mode == 2)
    StartSampling(0.0);
  if (wait) OnWaitForSamplingEnd();
  return 1;
}

int DTrevoDocument::OnWaitForSamplingEnd() {
  Trevo::MacroPlayerFace *player = HandlerServices::Get().MacroPlayer();
  // The restarter lets playback go on at once when sampling is not running.
  if (player && Controller()->IsIdle(0, 0) == 0) {
    CComPtr<ISubject> events;
    if (IUnknown *sink = GetEventSink())
      sink->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&events.p));
    player->PauseUntilSamplingEnds(Controller(), events, Text(Trevo::kStringWaitSampling));
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// Macro steps

int DTrevoDocument::OnMessageBox(IMessage *message) {
  const RecordReader in(message);
  HandlerServices &services = HandlerServices::Get();
  const UINT style = Trevo::MessageBoxStyle(in.I32(1), in.U32Or(2) != 0);
  if (services.MessageBox(in.Text(0), style) == IDCANCEL)
    if (Trevo::MacroPlayerFace *player = services.MacroPlayer()) player->Stop();
  return 0;
}

int DTrevoDocument::OnMacroWait(IMessage *message) {
  HandlerServices &services = HandlerServices::Get();
  Trevo::MacroPlayerFace *player = services.MacroPlayer();
  if (!player) return 1;
  const RecordReader in(message);
  const double value = in.F64(0);
  const double tolerance = in.F64(1, std::numeric_limits<double>::quiet_NaN());
  const LONG mode = in.I32(2);
  double now = 0.0, midnight = 0.0;
  services.LocalSeconds(&now, &midnight);
  const double wait = Trevo::MacroWaitSeconds(mode, value, tolerance, now, midnight);
  ZEL::String text;
  switch (mode) {
    case Trevo::kWaitFor:
      text = Filled(Text(Trevo::kStringWaitFor), TimeText(value, ZEL::kTimeOfDayUnwrapped));
      break;
    case Trevo::kWaitUntil:
      text = Filled(Text(Trevo::kStringWaitUntil), TimeText(value, ZEL::kTimeOfDayUser));
      break;
    case Trevo::kWaitUntilNext:
      text = Filled(Text(Trevo::kStringWaitUntilNext), TimeText(wait, ZEL::kTimeOfDayUnwrapped));
      break;
    default:
      break;
  }
  player->Wait(Trevo::WaitMilliseconds(wait), text);
  return 1;
}

int DTrevoDocument::OnPlaySound(IMessage *message) {
  const ZEL::String path = RecordReader(message).Text(0);
  // Only a file the process can read is handed to the sound player.
  if (Trevo::IsReadableRegularFile(path)) HandlerServices::Get().PlaySound(path);
  return 1;
}

// Taken (0) only when the macro plays or was nested; an unknown macro, a recording or no
// player leaves the message untaken (1).
int DTrevoDocument::OnPlayMacroOld(ZEL::String name) {
  return PlayMacroByName(name, 0) == S_OK ? 0 : 1;
}

HRESULT DTrevoDocument::PlayMacroByName(const ZEL::String &name, DWORD flags) {
  HandlerServices &services = HandlerServices::Get();
  IUnknown *libraryObject = mDataInfo ? services.MacroLibrary(*mDataInfo) : nullptr;
  CComPtr<IMacroLibrary> library;
  if (!libraryObject ||
      FAILED(libraryObject->QueryInterface(IID_IMacroLibrary,
                                           reinterpret_cast<void **>(&library.p))) ||
      !library)
    return E_FAIL;
  CComPtr<IEnumMacro> macros;
  if (FAILED(library->EnumMacros(&macros.p)) || !macros) return E_FAIL;
  CComPtr<IMacro> found;
  for (;;) {
    CComPtr<IMacro> macro;
    ULONG got = 0;
    if (macros->Next(1, &macro.p, &got) != S_OK || got != 1) break;
    BSTR text = nullptr;
    const bool same = SUCCEEDED(macro->GetName(&text)) && text &&
                      std::u16string_view(text) == name.ToStdWString();
    SysFreeString(text);
    if (same) {
      found = macro;
      break;
    }
  }
  if (!found) return E_FAIL;
  CComPtr<IUnknown> block;
  found->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&block.p));
  if (services.RecorderIsRecording()) return E_FAIL;
  Trevo::MacroPlayerFace *player = services.MacroPlayer();
  if (!player) return E_FAIL;
  if (player->IsPlaying()) {
    player->NestOnce(block);
    return S_OK;
  }
  // The macro's messages enter through the data object's handler, as the live ones did.
  IMessageHandler *target = mDataInfo ? mDataInfo->HandlerInterface() : AsHandler();
  Fire(VEKIds::Document_28(), {ULONG_PTR(target), ULONG_PTR(name.c_str())});
  if (mDataInfo) mDataInfo->ResetSaveNumber();
  player->Play(block, target, flags);
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// Repeat blocks

namespace {

// The document's data as the walks see it: (record, tick) stands for (block, offset), which
// orders positions and tells records apart the same way. Single points and ranges are
// selected over every display channel in the continuous records.
struct DocumentData {
  DTrevoDocument *doc;
  CComPtr<IRecordData> data() const { return doc->RecordingData(); }
  void select(ULONGLONG from, ULONGLONG to) const { doc->SelectRange(from, to, -1, DataSpaceId{}); }
  IAutoTrevoSelection *selection() const {
    return doc->DataInfo() ? doc->DataInfo()->SelectionObject() : nullptr;
  }
};

class DocumentWalk final : public SelectionWalk {
 public:
  explicit DocumentWalk(DocumentData d) : m_d(std::move(d)) {}
  bool Selection(Point *start, Point *end) override {
    IAutoTrevoSelection *selection = m_d.selection();
    if (!selection) return false;
    VARIANT_BOOL has = VARIANT_FALSE;
    selection->HasSelection(&has);
    TickPosition a, b;
    if (!has || FAILED(selection->GetRange(&a, &b))) return false;
    *start = {DWORD(a.block), DWORD(a.offset)};
    *end = {DWORD(b.block), DWORD(b.offset)};
    return true;
  }
  LONG RecordOfBlock(DWORD block) override { return LONG(block); }
  Point EndOfRecord(DWORD block) override {
    return {block, DWORD(Trevo::RecordLength(m_d.data(), block))};
  }
  void SelectPoint(const Point &at) override {
    const ULONGLONG p = Trevo::PositionOf(at.block, at.offset);
    m_d.select(p, p);
  }

 private:
  DocumentData m_d;
};

class DocumentRecords final : public RepeatSelectContinuation {
 public:
  explicit DocumentRecords(DocumentData d) : m_d(std::move(d)) {}
  LONG RecordCount() override { return LONG(Trevo::NumRecords(m_d.data())); }
  LONG RecordLength(LONG record) override { return Trevo::RecordLength(m_d.data(), DWORD(record)); }
  void ApplyRange(DWORD) override {
    m_d.select(Trevo::PositionOf(DWORD(start.record), DWORD(start.tick)),
               Trevo::PositionOf(DWORD(end.record), DWORD(end.tick)));
  }

 private:
  DocumentData m_d;
};

// The multiple-add walk over the document's data: the intervals by time (find using 0),
// listed when it is made, at most limit of them, each inside one record. The intervals by
// comments, event markers and pages are the selection side's; with those the walk gives no
// pass. With step-through 2 the first selection comes back at the end.
class DocumentIntervals final : public RepeatSelect {
 public:
  DocumentIntervals(DocumentData d, const RepeatSelectData &settings, size_t limit)
      : m_d(std::move(d)), m_restore(settings.StepThrough == 2) {
    CComPtr<IRecordData> data = m_d.data();
    const DWORD records = data ? Trevo::NumRecords(data) : 0;
    if (records == 0) return;
    const ULONGLONG dataEnd =
        Trevo::PositionOf(records - 1, DWORD(Trevo::RecordLength(data, records - 1)));
    ULONGLONG from = 0, to = dataEnd;
    TickPosition a, b;
    VARIANT_BOOL has = VARIANT_FALSE;
    IAutoTrevoSelection *selection = m_d.selection();
    const bool selected = selection && SUCCEEDED(selection->HasSelection(&has)) && has &&
                          SUCCEEDED(selection->GetRange(&a, &b));
    if (settings.StepThrough == 1) {
      // The whole record that holds the selection's start; without one, the last record.
      DWORD record = records - 1;
      if (selected && a.block >= 0 && DWORD(a.block) < records && b.block >= 0 &&
          DWORD(b.block) < records)
        record = DWORD(a.block);
      from = Trevo::PositionOf(record, 0);
      to = Trevo::PositionOf(record, DWORD(Trevo::RecordLength(data, record)));
    } else if (settings.StepThrough == 2) {
      if (!selected) return;
      from = Trevo::PositionOf(a);
      to = Trevo::PositionOf(b);
      m_saved = {from, to};
    }
    if (settings.FindUsing == 0) ListTimes(data, settings, from, to, records, limit);
  }

  STDMETHODIMP Test(DWORD state, VARIANT_BOOL *again) override {
    if (!again) return E_POINTER;
    *again = VARIANT_FALSE;
    if (m_index < m_intervals.size()) {
      const auto &[from, to] = m_intervals[m_index++];
      start = {LONG(Trevo::TickOf(from)), LONG(Trevo::RecordOf(from))};
      end = {LONG(Trevo::TickOf(to)), LONG(Trevo::RecordOf(to))};
      ApplyRange(kDataSpace);
      *again = VARIANT_TRUE;
    } else if (m_restore && !m_restored) {
      m_restored = true;
      m_d.select(m_saved.first, m_saved.second);
    }
    (void)state;
    return S_OK;
  }
  LONG RecordCount() override { return LONG(Trevo::NumRecords(m_d.data())); }
  LONG RecordLength(LONG record) override { return Trevo::RecordLength(m_d.data(), DWORD(record)); }
  void ApplyRange(DWORD) override {
    m_d.select(Trevo::PositionOf(DWORD(start.record), DWORD(start.tick)),
               Trevo::PositionOf(DWORD(end.record), DWORD(end.tick)));
  }
  size_t Size() const { return m_intervals.size(); }

 private:
  void ListTimes(IRecordData *data, const RepeatSelectData &s, ULONGLONG from, ULONGLONG to,
                 DWORD records, size_t limit) {
    constexpr double kLeast = 1e-6;
    const double duration = s.SelectTime.time.seconds > 0 ? s.SelectTime.time.seconds : kLeast;
    double period = s.EveryChecked ? s.EveryTime.time.seconds : s.SelectTime.time.seconds;
    if (!(period > 0)) period = kLeast;
    const DWORD first = Trevo::RecordOf(from), last = std::min(Trevo::RecordOf(to), records - 1);
    for (DWORD r = first; r <= last; ++r) {
      const double f = r == first ? Trevo::TickOf(from) : 0.0;
      const double h = r == Trevo::RecordOf(to) ? Trevo::TickOf(to) : Trevo::RecordLength(data, r);
      double T = 0;
      if (FAILED(data->GetTickInterval(0x80000000, r, &T)) || !(T > 0) || !std::isfinite(T))
        T = 0.001;
      const double P = std::ceil(period / T), D = std::ceil(duration / T);
      const double W = (h - f) * T;
      if (!(W > 0) || !(P > 0) || !std::isfinite(P) || !std::isfinite(D)) continue;
      double n = s.AllowPartial ? std::ceil(W / (P * T)) : std::floor(W / (P * T));
      if (!s.AllowPartial && s.EveryChecked && W - n * P * T - D * T > kLeast) n += 1;
      for (double k = 0; k < n; ++k) {
        const double at = f + k * P;
        if (at > h) break;
        m_intervals.emplace_back(Trevo::PositionOf(r, DWORD(at)),
                                 Trevo::PositionOf(r, DWORD(std::min(h, at + D))));
        if (m_intervals.size() > limit) return;
      }
    }
  }

  DocumentData m_d;
  std::vector<std::pair<ULONGLONG, ULONGLONG>> m_intervals;
  size_t m_index = 0;
  bool m_restore;
  bool m_restored = false;
  std::pair<ULONGLONG, ULONGLONG> m_saved{0, 0};
};

}  // namespace

int DTrevoDocument::OnRepeatMultipleAdd(IMessage *message) {
  Trevo::MacroPlayerFace *player = HandlerServices::Get().MacroPlayer();
  CComPtr<IMessageContainer> block = ContainerOf(message);
  auto *settings = dynamic_cast<RepeatSelectIntervalMsg *>(static_cast<IUnknown *>(message));
  if (!player || !block || !settings) return 1;
  FillEmptyBlock(block);
  player->SetTarget(AsHandler());
  player->Resume();
  constexpr size_t kLimit = 0x100000;
  player->PushBlock(
      block, MacroCondition::Make<DocumentIntervals>(
                 DocumentData{this}, static_cast<const RepeatSelectData &>(*settings), kLimit));
  return 1;
}

int DTrevoDocument::OnRepeatN(IMessage *message) {
  Trevo::MacroPlayerFace *player = HandlerServices::Get().MacroPlayer();
  CComPtr<IMessageContainer> block = ContainerOf(message);
  auto *repeat = dynamic_cast<MacroRepeatMessage *>(static_cast<IUnknown *>(message));
  if (!player || !block || !repeat) return 1;
  player->PushBlock(block, MacroCondition::Make<RepeatNTermination>(LONG(repeat->RepeatCount())));
  return 1;
}

int DTrevoDocument::OnRepeatWhileSelectionIn(IMessage *message) {
  Trevo::MacroPlayerFace *player = HandlerServices::Get().MacroPlayer();
  CComPtr<IMessageContainer> block = ContainerOf(message);
  if (!player || !block) return 1;
  auto walk = std::make_shared<DocumentWalk>(DocumentData{this});
  player->PushBlock(block, MacroCondition::Make<RepeatWhileSelectionInContinuation>(walk));
  return 1;
}

int DTrevoDocument::OnRepeatWithinSelection(IMessage *message) {
  Trevo::MacroPlayerFace *player = HandlerServices::Get().MacroPlayer();
  CComPtr<IMessageContainer> block = ContainerOf(message);
  if (!player || !block) return 1;
  auto walk = std::make_shared<DocumentWalk>(DocumentData{this});
  player->PushBlock(block, MacroCondition::Make<RepeatWithinSelectionContinuation>(walk));
  return 1;
}

int DTrevoDocument::OnRepeatSelect(IMessage *message) {
  Trevo::MacroPlayerFace *player = HandlerServices::Get().MacroPlayer();
  CComPtr<IMessageContainer> block = ContainerOf(message);
  if (!player || !block) return 1;
  FillEmptyBlock(block);
  player->PushBlock(block, MacroCondition::Make<DocumentRecords>(DocumentData{this}));
  return 1;
}
