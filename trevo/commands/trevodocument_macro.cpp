// Macro playback's handlers, starting sampling and the document's idle step.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "analysis/selection/repeatwalkers.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "messages/macro/macro.h"
#include "messages/macro/macroblocks.h"
#include "messages/macro/macrolibrary.h"
#include "platform/com/oleauto.h"
#include "platform/win/msgbox.h"
#include "printing/clipboard/textwriter.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/document/trevodocument.h"
#include "utility/locale/zeltime.h"
#include "utility/text/formatstream.h"

using Trevo::Host;
using Trevo::RecordReader;

namespace {

constexpr DWORD kEventDirtyChanged = 0x80050009;

// A string-table text, loaded once for the process.
const ZEL::String &Text(UINT id) {
  struct Loaded {
    UINT id;
    ZEL::String text;
  };
  // The table is filled on the first call, all four texts at once, and later calls only search it.
  // An id outside the table yields the empty string below, so a new wait text needs a row here as
  // well as its id.
  static const Loaded texts[] = {
      {Trevo::kStringWaitSampling, Trevo::Host::Get().LoadText(Trevo::kStringWaitSampling)},
      {Trevo::kStringWaitFor, Trevo::Host::Get().LoadText(Trevo::kStringWaitFor)},
      {Trevo::kStringWaitUntil, Trevo::Host::Get().LoadText(Trevo::kStringWaitUntil)},
      {Trevo::kStringWaitUntilNext, Trevo::Host::Get().LoadText(Trevo::kStringWaitUntilNext)},
  };
  static const ZEL::String none;
  for (const Loaded &t : texts)
    if (t.id == id) return t.text;
  return none;
}

ZEL::String TimeText(double seconds, int mode) {
  ZEL::String text;
  TimeDate time;
  // An infinite or NaN time is shown as zero rather than handed to the formatter.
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
  // The script host is asked first: a negative answer means it has no say and the recorder
  // decides. An answer of 0 is final, so the document then counts as not recording even if the
  // recorder is running.
  Host &services = Trevo::Host::Get();
  const int host = mDataInfo ? services.ScriptHostRecording(*mDataInfo) : -1;
  if (host >= 0) return host != 0;
  return services.RecorderIsRecording();
}

IUnknown *DTrevoDocument::GetEventSink() const {
  if (!mDataInfo) return nullptr;
  CComPtr<IUnknown> sink;
  mDataInfo->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&sink.p));
  return sink.p;  // not counted: valid while the data object lives
}

// ---------------------------------------------------------------------------------------
// The idle step

bool DTrevoDocument::IdleAction(LONG idleCount) {
  Host &services = Trevo::Host::Get();
  const DWORD now = services.TickCount();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000800
  // it is 0x900, or 2304 ms, which passes the limit. The mark moves on even if no controller was
  // ticked, so the next try is again more than 2000 ms away.
  if (DWORD(now - mCreateTick) > 2000) {
    if (mDataInfo && mDataInfo->SamplingController() && !services.ClosingNormally())
      services.TickController(mDataInfo->SamplingController());
    mCreateTick = now;
  }
  // The dirty check below runs only on the first idle call of a series, while the controller tick
  // above can happen on any of them.
  if (idleCount != 0) return false;
  const bool dirty = IsDirty();
  // Nothing is fired unless the state differs from the one last announced, which keeps views and
  // listeners from being refreshed on each idle pass.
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
  // Fractions are cut off, so 2.9 becomes 2. The upper bound is tested before the cast because
  // converting a double that does not fit a DWORD is undefined; such values become 0xFFFFFFFF.
  if (std::isfinite(seconds) && seconds > 0.0)
    time = seconds >= 4294967295.0 ? 0xFFFFFFFF : DWORD(seconds);
  mDataInfo->AutoInterface()->StartSampling(time, 0);
}

int DTrevoDocument::OnStartSampling(IMessage *message) {
  const RecordReader in(message);
  const double seconds = in.F64(0);
  // The fallback of -1 matches neither branch below, so a message without a usable mode starts
  // nothing, though it can still stop a running recording and wait.
  const LONG mode = in.I32(2, -1);
  // Only the low byte counts, so 0x100 reads as no wait.
  const bool wait = BYTE(in.U32Or(3)) != 0;
  // A run in progress is stopped before the new one is requested.
  if (mDataInfo && Controller()->IsIdle(0, 0) == 0) mDataInfo->AutoInterface()->StopSampling();
  if (mode == 0)
    StartSampling(seconds);
  else if (mode == 1 || mode == 2)
    StartSampling(0.0);
  // The wait comes after the start, since OnWaitForSamplingEnd pauses playback only if the
  // controller is no longer idle at that moment.
  if (wait) OnWaitForSamplingEnd();
  return 1;
}

int DTrevoDocument::OnWaitForSamplingEnd() {
  Trevo::MacroPlayerFace *player = Trevo::Host::Get().MacroPlayer();
  // The restarter lets playback go on at once when sampling is not running.
  if (player && Controller()->IsIdle(0, 0) == 0) {
    // The counted reference is taken here because GetEventSink hands back an uncounted one.
    // Without a sink the player is given a null event source.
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
  Host &services = Trevo::Host::Get();
  const UINT style = Trevo::MessageBoxStyle(in.I32(1), in.U32Or(2) != 0);
  // Cancel ends the whole macro, not just this step; with no player present the answer has no
  // effect.
  if (services.MessageBox(in.Text(0), style) == IDCANCEL)
    if (Trevo::MacroPlayerFace *player = services.MacroPlayer()) player->Stop();
  return 0;
}

int DTrevoDocument::OnMacroWait(IMessage *message) {
  Host &services = Trevo::Host::Get();
  Trevo::MacroPlayerFace *player = services.MacroPlayer();
  if (!player) return 1;
  const RecordReader in(message);
  const double value = in.F64(0);
  // NaN marks a tolerance that was not given, which keeps it apart from a tolerance of zero.
  const double tolerance = in.F64(1, std::numeric_limits<double>::quiet_NaN());
  const LONG mode = in.I32(2);
  double now = 0.0, midnight = 0.0;
  services.LocalSeconds(&now, &midnight);
  // The wait is worked out from one reading of the clock, so the time of day and midnight belong
  // together.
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
      // This text shows the computed wait, where the two cases above show the value from the
      // message.
      text = Filled(Text(Trevo::kStringWaitUntilNext), TimeText(wait, ZEL::kTimeOfDayUnwrapped));
      break;
    default:
      break;
  }
  // A mode outside the three cases still reaches the player, with whatever wait was computed and
  // an empty text.
  player->Wait(Trevo::WaitMilliseconds(wait), text);
  return 1;
}

int DTrevoDocument::OnPlaySound(IMessage *message) {
  const ZEL::String path = RecordReader(message).Text(0);
  // Only a file the process can read is handed to the sound player.
  if (Trevo::IsReadableRegularFile(path)) Trevo::Host::Get().PlaySound(path);
  return 1;
}

// Taken (0) only when the macro plays or was nested; an unknown macro, a recording or no
// player leaves the message untaken (1).
int DTrevoDocument::OnPlayMacroOld(ZEL::String name) {
  return PlayMacroByName(name, 0) == S_OK ? 0 : 1;
}

// Looks the name up in the data object's macro library and either starts the macro or nests it in
// the one already playing. E_FAIL covers a missing library, an unknown name, a recording in
// progress and a missing player alike, so a caller cannot tell them apart.
HRESULT DTrevoDocument::PlayMacroByName(const ZEL::String &name, DWORD flags) {
  Host &services = Trevo::Host::Get();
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
    // A fresh pointer for each pass, since Next writes straight into it and would otherwise
    // overwrite a reference still held.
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
  // Playing is refused during a recording, before either the nesting or the start below.
  if (services.RecorderIsRecording()) return E_FAIL;
  Trevo::MacroPlayerFace *player = services.MacroPlayer();
  if (!player) return E_FAIL;
  if (player->IsPlaying()) {
    // A nested macro leaves here, so it fires no event, does not reset the save number and ignores
    // flags; those belong to a fresh start.
    player->NestOnce(block);
    return S_OK;
  }
  // The macro's messages enter through the data object's handler, as the live ones did.
  IMessageHandler *target = mDataInfo ? mDataInfo->HandlerInterface() : AsHandler();
  // Listeners are told before playback starts, while the target and the name are both still valid
  // for the call.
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
  // A plain pointer that keeps nothing alive: conditions given to the player carry it, so they
  // must not be used once the document is gone.
  DTrevoDocument *doc;
  CComPtr<IRecordData> data() const { return doc->RecordingData(); }
  void select(ULONGLONG from, ULONGLONG to) const { doc->SelectRange(from, to, -1, DataSpaceId{}); }
  IAutoTrevoSelection *selection() const {
    return doc->DataInfo() ? doc->DataInfo()->SelectionObject() : nullptr;
  }
};

// Lets the selection-driven loops read and move the document's selection without knowing the
// document. OnRepeatWhileSelectionIn and OnRepeatWithinSelection each make one.
class DocumentWalk final : public SelectionWalk {
 public:
  explicit DocumentWalk(DocumentData d) : m_d(std::move(d)) {}
  // Returns false with both points untouched when there is no selection object, nothing is
  // selected or the range cannot be read.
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
  // The block number of a point is the record number here, so the mapping is the identity.
  LONG RecordOfBlock(DWORD block) override { return LONG(block); }
  Point EndOfRecord(DWORD block) override {
    // The tick equals the record's length: a record of 500 ticks ends at 500, one past its last
    // tick 499.
    return {block, DWORD(Trevo::RecordLength(m_d.data(), block))};
  }
  void SelectPoint(const Point &at) override {
    const ULONGLONG p = Trevo::PositionOf(at.block, at.offset);
    // The same position for both ends makes an empty range, which is how a single point is
    // selected.
    m_d.select(p, p);
  }

 private:
  DocumentData m_d;
};

// The loop condition for OnRepeatSelect. The base class keeps the range in start and end, and this
// class supplies the record sizes and turns that range into a document selection.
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

}  // namespace

int DTrevoDocument::OnRepeatMultipleAdd(IMessage *message) {
  Trevo::MacroPlayerFace *player = Trevo::Host::Get().MacroPlayer();
  CComPtr<IMessageContainer> block = ContainerOf(message);
  // The cast goes through IUnknown to find the concrete message class, since the interval settings
  // are not part of IMessage. A message of another class is left alone.
  auto *settings = dynamic_cast<RepeatSelectIntervalMsg *>(static_cast<IUnknown *>(message));
  if (!player || !block || !settings) return 1;
  // The block is filled before it is pushed, so that the loop has something to run when the
  // message came with an empty one.
  FillEmptyBlock(block);
  // Target and resumption are set before the push because this message may not come from a macro
  // that is already running; the other repeat handlers only push.
  player->SetTarget(AsHandler());
  player->Resume();
  IAutoTrevoDoc *document = DataInfo() ? DataInfo()->AutoInterface() : nullptr;
  player->PushBlock(block, MacroCondition::Make<MultiAddInterval>(
                               document, static_cast<const RepeatSelectData &>(*settings),
                               Trevo::kMultiAddLimit));
  return 1;
}

int DTrevoDocument::OnRepeatN(IMessage *message) {
  Trevo::MacroPlayerFace *player = Trevo::Host::Get().MacroPlayer();
  CComPtr<IMessageContainer> block = ContainerOf(message);
  auto *repeat = dynamic_cast<MacroRepeatMessage *>(static_cast<IUnknown *>(message));
  if (!player || !block || !repeat) return 1;
  // The count is read once, when the block is pushed, and the condition works from that number.
  player->PushBlock(block, MacroCondition::Make<RepeatNTermination>(LONG(repeat->RepeatCount())));
  return 1;
}

int DTrevoDocument::OnRepeatWhileSelectionIn(IMessage *message) {
  Trevo::MacroPlayerFace *player = Trevo::Host::Get().MacroPlayer();
  CComPtr<IMessageContainer> block = ContainerOf(message);
  if (!player || !block) return 1;
  // Shared ownership lets the walk outlive this handler: the condition goes on using it for as
  // long as the player repeats the block.
  auto walk = std::make_shared<DocumentWalk>(DocumentData{this});
  player->PushBlock(block, MacroCondition::Make<RepeatWhileSelectionInContinuation>(walk));
  return 1;
}

int DTrevoDocument::OnRepeatWithinSelection(IMessage *message) {
  Trevo::MacroPlayerFace *player = Trevo::Host::Get().MacroPlayer();
  CComPtr<IMessageContainer> block = ContainerOf(message);
  if (!player || !block) return 1;
  auto walk = std::make_shared<DocumentWalk>(DocumentData{this});
  player->PushBlock(block, MacroCondition::Make<RepeatWithinSelectionContinuation>(walk));
  return 1;
}

int DTrevoDocument::OnRepeatSelect(IMessage *message) {
  Trevo::MacroPlayerFace *player = Trevo::Host::Get().MacroPlayer();
  CComPtr<IMessageContainer> block = ContainerOf(message);
  if (!player || !block) return 1;
  FillEmptyBlock(block);
  // Here the condition is itself the adapter to the document, so no separate walk is shared.
  player->PushBlock(block, MacroCondition::Make<DocumentRecords>(DocumentData{this}));
  return 1;
}
