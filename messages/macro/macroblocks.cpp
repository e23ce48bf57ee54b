/*
 * Decides whether a block of macro messages gets another pass, and hands such blocks to the
 * player. A block is pushed together with a condition whose Test says whether a pass follows. The
 * conditions keep their progress between calls: a remaining count, the current record or the first
 * selection. Play-by-name either pushes a macro onto the playback under way or starts a new one.
 */
#include "messages/macro/macroblocks.h"

#include "data/pages/pageinterfaces.h"
#include "framework/vekids.h"
#include "messages/selection/automationselection.h"
#include "messages/persistclass.h"

namespace {

// Repeat blocks are read back from stored macros through the class registry.
VEKPersistClass<MacroRepeatMessage> g_repeatClass("MacroRepeatMessage");

// The top bit of the state marks a test made before the first pass: 0x80000000 gives true, 0 and
// 0x40000000 give false.
bool Negative(DWORD state) { return LONG(state) < 0; }
}  // namespace

CComPtr<IMessageContainer> ContainerOf(IUnknown *object) {
  CComPtr<IMessageContainer> c;
  if (object) object->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
  return c;
}

STDMETHODIMP MacroCondition::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IMacroBlockTerminationCondition>(this, iid, out);
}

STDMETHODIMP MacroCondition::Continue(DWORD, VARIANT_BOOL *goOn) {
  if (!goOn) return E_POINTER;
  *goOn = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP PlayOnce::Test(DWORD state, VARIANT_BOOL *again) {
  if (!again) return E_POINTER;
  *again = Negative(state) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The test before the first pass does not count down. With a count of 2 the answers are true (2
// left), true (1 left) and false (0 left), which makes two passes; a count of 0 already fails the
// first test.
STDMETHODIMP RepeatNTermination::Test(DWORD state, VARIANT_BOOL *again) {
  if (!again) return E_POINTER;
  // A negative count never runs out: the block repeats until playback is stopped.
  if (m_remaining > 0 && !Negative(state)) --m_remaining;
  *again = m_remaining != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

RepeatSelect::RepeatSelect(IAutoTrevoDoc *document, const DataSpaceId &space)
    : m_document(document), m_dataSpace(space) {
  if (!document) return;
  document->GetSelection(&m_selection.p);
  const DataKindRecord kind{space.id, space.word};
  if (SUCCEEDED(document->GetRecordDataOfKind(0, &kind, &m_recordData.p)) && m_recordData) {
    DWORD count = 0;
    if (SUCCEEDED(m_recordData->GetNumRecords(0, &count))) m_recordCount = LONG(count);
    if (space.id == VEKIds::DataSpacePages)
      m_recordData->QueryInterface(IID_IZELPageData, reinterpret_cast<void **>(&m_pageData.p));
  }
}

LONG RepeatSelect::RecordCount() { return m_recordCount; }

LONG RepeatSelect::RecordLength(LONG record) {
  LONG ticks = 0;
  if (!m_recordData || record < 0 || FAILED(m_recordData->GetRecordLength(0, DWORD(record), &ticks)))
    return 0;
  return ticks;
}

void RepeatSelect::ApplyRange(DWORD dataSpace) { ApplyRange(DataSpaceId{dataSpace, 0, 0}, 0); }

void RepeatSelect::ApplyRange(const DataSpaceId &space, ULONGLONG tag) {
  if (!m_document) return;
  CComPtr<COMTrevoSelection> selection;
  // Attach takes no reference of its own, so the AddRef supplies the one that the smart pointer
  // releases at the end.
  selection.Attach(new COMTrevoSelection());
  selection.p->AddRef();
  const TickPosition from{start.tick, start.record}, to{end.tick, end.record};
  selection->SetDataSpaceAndRange(&space, &from, &to);
  LONG channels = 0;
  if (FAILED(m_document->GetNumDisplayChannels(&channels))) channels = 0;
  const double band[2] = {kTop, kBottom};
  for (LONG c = 0; c < channels; ++c) selection->AssignChannelRange(c, band);
  selection->SetTag(tag);
  m_document->ApplySelectionMessageMarked(static_cast<IAutoTrevoSelection *>(selection.p));
}

HRESULT RepeatSelect::GetSelectionRecordData(IRecordData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!m_document) return E_FAIL;
  if (m_selection) {
    DataSpaceId space;
    m_selection->GetDataSpace(&space);
    const DataKindRecord kind{space.id, space.word};
    return m_document->GetRecordDataOfKind(0, &kind, out);
  }
  return m_document->GetRecordData(out);
}

// Walks the records by keeping the current one in start and end. From start record 0 with 3
// records, the tests select 0, 1 and 2; the next one computes 3, answers false and leaves record 2
// selected. The range is applied before the answer goes back, so the pass finds its record
// selected.
STDMETHODIMP RepeatSelectContinuation::Test(DWORD state, VARIANT_BOOL *again) {
  if (!again) return E_POINTER;
  *again = VARIANT_TRUE;
  const LONG records = RecordCount();
  LONG record;
  if (Negative(state)) {
    if (records <= 0) {
      *again = VARIANT_FALSE;
      return S_OK;
    }
    record = start.record;
  } else {
    record = end.record + 1;
    if (record >= records) {
      *again = VARIANT_FALSE;
      return S_OK;
    }
  }
  start = {0, record};
  end = {RecordLength(record), record};
  ApplyRange(VEKIds::DataSpaceRecords);
  return S_OK;
}

namespace {
constexpr DWORD kBreakBit = 0x40000000;
}  // namespace

STDMETHODIMP SelectionContinuation::Continue(DWORD state, VARIANT_BOOL *goOn) {
  if (!goOn) return E_POINTER;
  *goOn = VARIANT_FALSE;
  if ((state & kBreakBit) || !m_walk) return S_OK;
  Point s, e;
  const bool valid = m_walk->Selection(&s, &e);
  *goOn = Answer(Negative(state), valid, s, e) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP SelectionContinuation::Test(DWORD state, VARIANT_BOOL *again) {
  if (!again) return E_POINTER;
  // The pointer is not null here, so Continue's result needs no check. Finish also runs after a
  // break and when the very first test fails, so the selection can move even if no pass ran.
  Continue(state, again);
  if (!*again && m_walk) Finish();
  return S_OK;
}

bool RepeatWhileSelectionInContinuation::Answer(bool first, bool valid, const Point &s,
                                                const Point &e) {
  // The reference records are taken before the body can move the selection, and later tests
  // compare with them. The record's end is stored as it stood then.
  if (first) {
    m_startRecord = m_walk->RecordOfBlock(s.block);
    m_endRecord = m_walk->RecordOfBlock(e.block);
    m_recordEnd = m_walk->EndOfRecord(s.block);
  }
  return valid && m_walk->RecordOfBlock(s.block) == m_startRecord &&
         m_walk->RecordOfBlock(e.block) == m_endRecord;
}

void RepeatWhileSelectionInContinuation::Finish() {
  if (m_startRecord >= 0) m_walk->SelectPoint(m_recordEnd);
}

bool RepeatWithinSelectionContinuation::Answer(bool first, bool valid, const Point &s,
                                               const Point &e) {
  if (first) {
    m_start = s;
    m_end = e;
    // s and e keep the values read before this call, so the check below judges the original
    // selection: an empty one, with start equal to end, fails s < m_end and plays nothing.
    m_walk->SelectPoint(m_start);
  }
  // The first selection's end point is allowed as an end but not as a start. For a first selection
  // from (2, 10) to (2, 50), one from (2, 49) to (2, 50) goes on, while one starting at (2, 50) or
  // (3, 0) stops.
  return valid && m_start <= s && s < m_end && e <= m_end;
}

void RepeatWithinSelectionContinuation::Finish() { m_walk->SelectPoint(m_end); }

HRESULT PushRepeatBlock(IMessage *message, IMacroPlayer *player) {
  if (!message || !player) return E_POINTER;
  CComPtr<IPersistObject> persist;
  DWORD classId = 0;
  // The class id has to be checked before the cast below, because a static_cast does not test the
  // object's type.
  if (FAILED(message->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p))) ||
      !persist || FAILED(persist->GetClassId(&classId)) || classId != VEKIds::MacroRepeatMessageClass)
    return E_INVALIDARG;
  CComPtr<IMessageContainer> block = ContainerOf(message);
  if (!block) return E_INVALIDARG;
  // Class 0x80000006 is MacroRepeatMessage alone; its IMessage face is its ISettingsMessage.
  auto *repeat = static_cast<MacroRepeatMessage *>(static_cast<ISettingsMessage *>(message));
  const LONG count = LONG(repeat->RepeatCount());
  return player->PushBlock(block, MacroCondition::Make<RepeatNTermination>(count));
}

HRESULT PushSelectBlock(IMessage *message, IMacroPlayer *player,
                        IMacroBlockTerminationCondition *condition) {
  if (!message || !player) return E_POINTER;
  CComPtr<IMessageContainer> block = ContainerOf(message);
  if (!block) return E_INVALIDARG;
  // This adds to the stored block itself; once the message is in, later pushes find a count above
  // 0 and add nothing.
  FillEmptyBlock(block);
  return player->PushBlock(block, condition);
}

void FillEmptyBlock(IMessageContainer *block) {
  DWORD n = 0;
  if (!block || FAILED(block->GetCount(&n)) || n != 0) return;
  // The block is part of a stored macro: its filler must read back, as the message
  // maker's messages do.
  CComPtr<IMessage> nothing;
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
    maker->MakeMessage(0, 0, 0, nullptr, nullptr, &nothing.p);
  if (!nothing) nothing = (new IdMessage(0))->AsMessage();
  block->Add(nothing);
}

bool PlayMacroByName(const MacroLibrary &library, const ZEL::String &name,
                     IMessageHandler *document, IMacroPlayer *player, IMacroRecorder *recorder,
                     const std::function<void()> &beforePlay) {
  if (!player) return false;
  std::optional<Macro> macro = library.FindByName(name);
  if (!macro || !macro->Get()) return false;
  CComPtr<IMessageContainer> block = ContainerOf(macro->Get());
  if (!block) return false;
  if (recorder) {
    VARIANT_BOOL recording = VARIANT_FALSE;
    recorder->IsRecording(&recording);
    if (recording) return false;
  }
  VARIANT_BOOL playing = VARIANT_FALSE;
  player->IsPlaying(&playing);
  if (playing) {
    VARIANT_BOOL nested = VARIANT_FALSE;
    player->IsPlayingBlock(block, &nested);
    if (nested) return false;
    // The block joins the running playback, so the document argument and beforePlay are not used.
    return SUCCEEDED(player->PushBlock(block, MacroCondition::Make<PlayOnce>()));
  }
  if (beforePlay) beforePlay();
  player->SetTarget(document);
  return SUCCEEDED(player->Play(block, 0));
}
