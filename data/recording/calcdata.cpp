// Calculated-channel bookkeeping of the recording data object: the calculations per channel,
// the dependency search, the computing levels, recalculation and the general services that
// calculations and record channels use.
#include <algorithm>
#include <atomic>

#include "data/blocks/blockdata.h"
#include "data/enums/polyline.h"
#include "data/recording/blockposition.h"
#include "data/recording/datamessages.h"
#include "data/recording/recording_res.h"
#include "data/recording/trevomemdata.h"
#include "platform/com/com_error.h"
#include "platform/win/types.h"
#include "storage/heap.h"
#include "utility/text/resstring.h"

namespace ZELData {

namespace {

constexpr ULONGLONG kAutomaticKindBit = 1ull << 62;
// As a data position: record 0x7FFFFFFF, tick 0x7FFFFFFF. That record number serves as the open
// end of a range, which RecalculateChannels hands on unchanged instead of adding one.
constexpr ULONGLONG kWholeData = 0x7FFFFFFF7FFFFFFFull;
// Bit 31 makes the LONG negative, which FindDependentChannels tests with flags < 0 and
// RecalculateChannels reads as removal.
constexpr LONG kRemovedFlags = LONG(0x80000000);
constexpr LONG kNoPriority = LONG(0x80000000);
constexpr UINT kCircularStyle = 0x2010;
constexpr DWORD kCircularBoxId = 0x800B001D;

std::atomic<DataMessageSink> g_messageSink{nullptr};

DWORD IndexOf(ULONGLONG id) { return DWORD(id); }
DWORD KindByte(ULONGLONG id) { return DWORD(id >> 32) & 0xFF; }
bool IsVirtual(ULONGLONG id) { return KindByte(id) == kVirtualKind; }
// The index into the paired arrays: 1 for virtual channels, 0 for any other kind byte. SameChannel
// compares this rather than the kind word, so further bits in the word do not tell channels apart.
int Group(ULONGLONG id) { return IsVirtual(id) ? 1 : 0; }
ULONGLONG IdOf(DWORD kind, DWORD index) { return ULONGLONG(kind) << 32 | index; }
bool SameChannel(ULONGLONG a, ULONGLONG b) {
  return IndexOf(a) == IndexOf(b) && Group(a) == Group(b);
}

// Bit 62: the kind word without the automatic bit when its kind byte is set, else kind 2.
ULONGLONG ResolveCalcId(ULONGLONG id) {
  if (!(id & kAutomaticKindBit)) return id;
  DWORD kind = DWORD(id >> 32);
  // Bit 62 of the id is bit 30 of the kind word: 0x4000000000000005 becomes kind 2, index 5, while
  // 0x4000000400000005 keeps its kind byte 4 and loses only the bit.
  kind = (kind & 0xFF) ? (kind & 0xBFFFFFFF) : kCalculatedKind;
  return IdOf(kind, IndexOf(id));
}

void SetBitGrowing(ZEL::Bitset &set, ULONG index) { set.SetBit(index, true); }

}  // namespace

DataMessageSink SetDataMessageSink(DataMessageSink sink) { return g_messageSink.exchange(sink); }

int ShowDataMessage(const WCHAR *text, const WCHAR *caption, UINT style, DWORD boxId) {
  const DataMessageSink sink = g_messageSink.load();
  return sink ? sink(text, caption, style, boxId) : IDOK;
}

// ---- ITrevoDataServices

STDMETHODIMP TrevoMemData::NewBlock(DWORD formatCode, DWORD, IZELBlockDataCpp **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // S_FALSE passes SUCCEEDED, so a caller has to look at *out to learn that a format code outside
  // these four made no block.
  if (formatCode != kFormat12Bit && formatCode != kFormat16Bit && formatCode != kFormatFloat &&
      formatCode != kFormatDouble)
    return S_FALSE;
  CreateBlockData(formatCode, BlockHeader{0, 0, 0}, out);
  return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TrevoMemData::BindUnitsConversion(const UnitScaleInfo *base, IZELString *baseUnit,
                                               const UserScaleInfo *user, IZELString *userUnit,
                                               IUnitsConversion **out) {
  if (!out || !base) return E_POINTER;
  *out = nullptr;
  return qv::ComBoundary([&] {
    UnitConvHandle handle;
    UnitConvHandle::Bind(handle, *base, ZEL::String::FromInterface(baseUnit), user,
                         ZEL::String::FromInterface(userUnit));
    if (handle.IsEmpty()) return E_FAIL;
    *out = handle.Get();
    (*out)->AddRef();
    return S_OK;
  });
}

// Kind 1 the sample heap blocks take their memory from, 2 the plain heap, 3 the standard heap.
STDMETHODIMP TrevoMemData::GetHeap(DWORD kind, IHeap **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  switch (kind) {
    case 1:
      *out = SampleHeap();
      break;
    case 2:
      *out = PlainHeap();
      break;
    case 3:
      *out = &StdHeap::Instance();
      break;
    default:
      return S_FALSE;
  }
  (*out)->AddRef();
  return S_OK;
}

STDMETHODIMP TrevoMemData::NewDataObject(IRecordData **out) {
  if (!out) return E_POINTER;
  *out = static_cast<IRecordData *>(new (std::nothrow) TrevoMemData(256, 0));
  return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TrevoMemData::MakePolyLineEnum(IEnumFloatEx *source, double samplesPerPixel,
                                            LONG startX, const double yScale[2], IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IPolyLineEnum *made = nullptr;
  const HRESULT hr =
      EnumPolyLine::MakeFloatPolyLineEnum(source, samplesPerPixel, startX, yScale, &made);
  *out = made;
  return hr;
}

STDMETHODIMP TrevoMemData::MakeComment(IZELString *text, LONG channel, ULONGLONG blockPosition,
                                       LONG kind, ITrevoComment **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    const ZEL::String body = text ? ZEL::String::FromInterface(text) : ZEL::String();
    // Detached: no block holds it; number 0.
    auto *comment = new ZELTrevoComment(body, channel, blockPosition, kind, CommentFlags::kDataMade);
    comment->AddRef();
    *out = comment;
    return S_OK;
  });
}

// ---- Calculations

void TrevoMemData::RecomputeCalcFlags() {
  // The low 16 bits are those common to all calculations with settings, the high 16 bits those set
  // in at least one: 0x00010003 and 0x00020001 give 0x00030001. With none the result is
  // 0x0000FFFF.
  DWORD low = 0xFFFF, high = 0;
  for (auto &list : m_calculations)
    for (auto &calculation : list) {
      CComPtr<ICalculationSettings> settings;
      if (!calculation ||
          FAILED(calculation->QueryInterface(IID_ICalculationSettings,
                                             reinterpret_cast<void **>(&settings))) ||
          !settings)
        continue;
      DWORD flags = 0;
      settings->GetFlags(&flags);
      low &= flags & 0xFFFF;
      high |= flags & 0xFFFF0000;
    }
  m_calcFlags = high | low;
}

// Depth first: a user that is found is appended and then searched for its own users, so the list
// holds direct and indirect ones. A channel reached by two paths is listed twice: when B and C use
// the root and D uses both, the order is B, D, C, D. On a cycle the answer is false and the list
// keeps what was found so far.
bool TrevoMemData::FindDependentChannels(ULONGLONG root, ULONGLONG channel, LONG flags,
                                         DependenceList &list) {
  // A path longer than there are calculations repeats a channel: a cycle that does not pass
  // through root, refused like one that does.
  const size_t limit = m_calculations[0].size() + m_calculations[1].size();
  struct Walk {
    TrevoMemData &data;
    ULONGLONG root;
    size_t limit;
    DependenceList &list;
    bool Run(ULONGLONG channel, LONG flags, size_t depth) {
      if (depth > limit) return false;
      const auto &own = data.m_calculations[Group(channel)];
      // When AttachCalculation removes a calculation the slot is already empty here, but the users
      // of the channel must still be found; the negative flags make it count as calculated.
      const bool calculated = (IndexOf(channel) < own.size() && own[IndexOf(channel)]) || flags < 0;
      for (int group = 0; group < 2; ++group) {
        const auto &calculations = data.m_calculations[group];
        for (DWORD i = 0; i < calculations.size(); ++i) {
          // A reference: the calculation may change the arrays while it answers.
          CComPtr<IOffLineData> calculation = calculations[i];
          if (!calculation) continue;
          LONG uses = 0;
          calculation->DependsOn(channel, calculated ? 1 : 0, flags, &uses);
          if (!uses) continue;
          const ULONGLONG dependent = IdOf(group ? kVirtualKind : kCalculatedKind, i);
          if (SameChannel(dependent, root)) return false;
          list.push_back(ChanDependence{dependent, uses, 0, kWholeData});
          if (!Run(dependent, uses, depth + 1)) return false;
        }
      }
      return true;
    }
  } walk{*this, root, limit, list};
  return walk.Run(channel, flags, 0);
}

STDMETHODIMP TrevoMemData::AttachCalculation(ULONGLONG channelId, ULONGLONG flags,
                                             IOffLineData *calculation) {
  const ULONGLONG id = ResolveCalcId(channelId);
  const DWORD index = IndexOf(id);
  const bool virtualKind = IsVirtual(id);
  auto &list = m_calculations[Group(id)];
  // The reference keeps the replaced calculation alive: it is put back when the new one proves
  // circular, and its sink is dropped below while sampling.
  CComPtr<IOffLineData> old = index < list.size() ? list[index] : nullptr;
  if (!calculation && !old) return S_FALSE;
  if (calculation || index < list.size()) SetCalculation(virtualKind, index, calculation);
  RecomputeCalcFlags();

  const LONG entryFlags = calculation ? LONG(DWORD(flags) & ~0xFFu) : kRemovedFlags;
  DependenceList dependents{ChanDependence{id, entryFlags, 0, kWholeData}};
  // Searched with the new calculation already in place, since its own DependsOn answers can close
  // a cycle. The steps for generators, records and levels come after this test, so here the old
  // calculation is put back and the flags are computed again.
  if (!FindDependentChannels(id, id, entryFlags, dependents)) {
    SetCalculation(virtualKind, index, old);
    if (!old)
      while (!list.empty() && !list.back()) list.pop_back();
    RecomputeCalcFlags();
    const ZEL::String text = ZEL::GetResString(nullptr, IDS_CIRCULAR_CALCULATION, false);
    ShowDataMessage(text.c_str(), nullptr, kCircularStyle, kCircularBoxId);
    return S_FALSE;
  }
  if (calculation && !virtualKind) GrowChannelCount(LONG(index) + 1);
  for (auto &generator : m_generators)
    if (generator) generator->OnCalculationChanged(flags, id);
  RecalculateChannels(id, LONG(flags), dependents, 0, kWholeData, false);
  // Cut before RebuildChannelLevels, which sizes the dependence arrays by this one; afterwards the
  // array is empty or ends in a calculation.
  if (!calculation && index + 1 == list.size())
    while (!list.empty() && !list.back()) list.pop_back();
  RebuildChannelLevels();
  m_calcChanged = true;
  if (m_sampling.record) {
    const DWORD kind = virtualKind ? kVirtualKind : kCalculatedKind;
    if (old) DropOnlineCalculation(old);
    // The default record was renewed by RecalculateChannels above; only a calculation with a
    // channel there is started, so this has to come after it.
    if (calculation && m_defaultRecord.GetChannel(kind, index))
      StartOnlineCalculation(id, calculation);
  }
  return S_OK;
}

void TrevoMemData::StartOnlineCalculation(ULONGLONG channelId, IOffLineData *calculation) {
  CComPtr<IOnlineDataSink> online;
  CComPtr<ITrevoDataSink> face;
  calculation->QueryInterface(IID_IOnlineDataSink, reinterpret_cast<void **>(&online));
  calculation->QueryInterface(IID_ITrevoDataSink, reinterpret_cast<void **>(&face));
  if (!online || !face) return;
  m_sampling.channelSinks.emplace_back(face, channelId);
  m_sampling.record->StartChannelCalculation(channelId);
}

void TrevoMemData::DropOnlineCalculation(IOffLineData *calculation) {
  CComPtr<ITrevoDataSink> face;
  calculation->QueryInterface(IID_ITrevoDataSink, reinterpret_cast<void **>(&face));
  if (!face) return;
  // Matches by the same interface pointer that StartOnlineCalculation stored, whatever the channel
  // id beside it, so a calculation entered for several channels loses every entry.
  std::erase_if(m_sampling.channelSinks, [&](const auto &entry) { return entry.first == face; });
}

STDMETHODIMP TrevoMemData::FindCalculation(ULONGLONG channelId, IOffLineData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const ULONGLONG id = ResolveCalcId(channelId);
  const auto &list = m_calculations[Group(id)];
  // An index past the array gives S_FALSE, an empty slot inside it S_OK with a null *out, so
  // success alone does not mean a calculation.
  if (IndexOf(id) >= list.size()) return S_FALSE;
  *out = list[IndexOf(id)];
  if (*out) (*out)->AddRef();
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetCalculationCount(LONG kind, LONG *count) {
  // The length of the array, empty slots included: a limit for indices, not the number of
  // calculations. A kind other than virtual gives the length of the calculated array.
  if (!count) return E_POINTER;
  *count = LONG(m_calculations[kind == LONG(kVirtualKind) ? 1 : 0].size());
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetData(ITrevoData2 **out) {
  if (!out) return E_POINTER;
  *out = static_cast<ITrevoData2 *>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP TrevoMemData::AddChildData(ITrevoDataChildData *child) {
  if (!child) return E_POINTER;
  m_childData.emplace_back(child);
  // A child that also generates comments is held in both lists; RemoveChildData has to take it out
  // of both.
  CComPtr<IDynamicCommentGenerator> generator;
  if (SUCCEEDED(child->QueryInterface(IID_IDynamicCommentGenerator,
                                      reinterpret_cast<void **>(&generator))) &&
      generator)
    m_generators.push_back(generator);
  return S_OK;
}

STDMETHODIMP TrevoMemData::FindChildData(LONG id, ITrevoDataChildData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (auto &child : m_childData) {
    LONG own = 0;
    if (child && SUCCEEDED(child->GetId(&own)) && own == id) {
      *out = child;
      child->AddRef();
      return S_OK;
    }
  }
  return S_FALSE;
}

STDMETHODIMP TrevoMemData::RemoveChildData(LONG id) {
  for (auto it = m_childData.begin(); it != m_childData.end(); ++it) {
    LONG own = 0;
    if (!*it || FAILED((*it)->GetId(&own)) || own != id) continue;
    // Kept alive until both lists have let it go.
    CComPtr<ITrevoDataChildData> child = *it;
    m_childData.erase(it);
    CComPtr<IDynamicCommentGenerator> generator;
    if (SUCCEEDED(child->QueryInterface(IID_IDynamicCommentGenerator,
                                        reinterpret_cast<void **>(&generator))) &&
        generator) {
      auto found = std::find(m_generators.begin(), m_generators.end(), generator);
      if (found != m_generators.end()) m_generators.erase(found);
    }
    return S_OK;
  }
  return S_FALSE;
}

void TrevoMemData::ClearDependenceBits() {
  for (int group = 0; group < 2; ++group) {
    // Drops the old bits and gives each slot an empty pair, [0] for calculated users and [1] for
    // virtual ones. Pointers from DependenceOf are invalid afterwards.
    m_dependence[group].assign(m_calculations[group].size(), {});
  }
}

const ZEL::Bitset *TrevoMemData::DependenceOf(ULONGLONG channelId, bool virtualSet) const {
  const auto &entries = m_dependence[Group(channelId)];
  if (IndexOf(channelId) >= entries.size()) return nullptr;
  return &entries[IndexOf(channelId)][virtualSet ? 1 : 0];
}

// Sorts calculations by how long a chain of others they rest on. A calculation starts at level 1;
// in round j those using another one still at work move to level j and stay for the next round.
// With B using A and C using B, round 2 lifts B and C, round 3 lifts C alone, and round 4 finds
// none: levels 1, 2 and 3.
void TrevoMemData::RebuildChannelLevels() {
  m_levels.clear();
  ClearDependenceBits();
  ZEL::Bitset needed[2];
  for (auto &generator : m_generators)
    if (generator) generator->GetNeededChannels(2, -2, &needed[0], &needed[1]);

  // One entry per index of both arrays (kind 4 after kind 2); the work list holds the entries
  // with a calculation.
  std::vector<size_t> work;
  for (int group = 0; group < 2; ++group) {
    const auto &list = m_calculations[group];
    const DWORD kind = group ? kVirtualKind : kCalculatedKind;
    for (DWORD i = 0; i < list.size(); ++i) {
      const bool present = list[i] != nullptr;
      // Becomes 0 only for a calculation that has the IOnlineDataSink interface and a channel in
      // the default record, so that record must be renewed before the levels are rebuilt.
      BYTE offline = 1;
      if (present && m_defaultRecord.GetChannel(kind, i)) {
        CComPtr<IOnlineDataSink> online;
        if (SUCCEEDED(
                list[i]->QueryInterface(IID_IOnlineDataSink, reinterpret_cast<void **>(&online))) &&
            online)
          offline = 0;
      }
      const LONG priority = needed[group].GetBit(i) ? 0x7FFFFFFF : kNoPriority;
      // Work items are indices into m_levels, where empty slots have entries too, so nothing may
      // be erased or sorted there until the rounds are over.
      if (present) work.push_back(m_levels.size());
      m_levels.push_back(ChanLevel{IdOf(kind, i), present ? 1 : 0, priority, offline});
    }
  }

  // Bounds the rounds: should a cycle remain, work would never become empty.
  const size_t most = work.size() + 2;
  for (size_t j = 2; j <= most && !work.empty(); ++j) {
    std::vector<size_t> next;
    for (size_t b : work) {
      const ULONGLONG bId = m_levels[b].channelId;
      IOffLineData *calculation = m_calculations[Group(bId)][IndexOf(bId)];
      for (size_t d : work) {
        if (d == b) continue;
        const ULONGLONG dId = m_levels[d].channelId;
        LONG uses = 0;
        calculation->DependsOn(dId, 1, 0x40000000, &uses);
        if (!uses) continue;
        m_levels[b].level = LONG(j);
        if (std::find(next.begin(), next.end(), b) == next.end()) next.push_back(b);
        // Recorded on the used channel, naming its user, the direction RecalculateChannel follows.
        // Round 2 compares all calculations, so it already finds every direct use of another;
        // later rounds set the same bits again.
        SetBitGrowing(m_dependence[Group(dId)][IndexOf(dId)][Group(bId)], IndexOf(bId));
        m_levels[d].priority = std::max(m_levels[d].priority, m_levels[b].priority);
      }
    }
    work = std::move(next);
  }

  std::erase_if(m_levels, [](const ChanLevel &l) { return l.level == 0; });
  // Lowest level first, so a channel follows those it uses; within a level by falling priority,
  // and equal ones keep array order, calculated before virtual. RecalcDependentChannels builds its
  // list in this order.
  std::stable_sort(m_levels.begin(), m_levels.end(), [](const ChanLevel &a, const ChanLevel &b) {
    return a.level != b.level ? a.level < b.level : a.priority > b.priority;
  });
}

STDMETHODIMP TrevoMemData::GetDependentChannels(ULONGLONG channelId, WORD flag,
                                                ZEL::Bitset *calculated, ZEL::Bitset *virtuals) {
  if (!calculated || !virtuals) return E_POINTER;
  const ULONGLONG id = ResolveCalcId(channelId);
  DependenceList found;
  // The result is not looked at: on a cycle the users found so far are still reported. Bits are
  // added to the caller's sets, which are not cleared first.
  FindDependentChannels(id, id, flag ? kRemovedFlags : 0x40000000, found);
  for (const ChanDependence &entry : found)
    SetBitGrowing(IsVirtual(entry.channelId) ? *virtuals : *calculated, IndexOf(entry.channelId));
  return S_OK;
}

STDMETHODIMP TrevoMemData::ChannelChanged(DWORD, ULONGLONG channelId) {
  return RecalculateChannel(channelId, nullptr);
}

// ---- Recalculation

HRESULT TrevoMemData::RecalculateChannel(ULONGLONG channelId,
                                         std::vector<ULONGLONG> *recalculated) {
  // While updates are deferred the channel is only marked; nothing is invalidated, recalculated
  // stays as it was, and S_FALSE tells the caller.
  if (deferredUpdates) {
    SetBitGrowing(m_pendingRecalc[Group(channelId)], IndexOf(channelId));
    return S_FALSE;
  }
  if (recalculated) recalculated->push_back(channelId);
  const auto &entries = m_dependence[Group(channelId)];
  if (IndexOf(channelId) >= entries.size()) return E_FAIL;
  // Three holders of old values are dealt with in turn: the calculation itself, the child data and
  // aspects, and the block memory of the channel in each record.
  auto invalidate = [&](ULONGLONG id) {
    const auto &list = m_calculations[Group(id)];
    if (IndexOf(id) < list.size() && list[IndexOf(id)])
      list[IndexOf(id)]->OnDataChanged(0x20000000, 0, kWholeData, 0, 0x7FFFFFFF);
    NotifyChannelRecalculated(0x20000000, id, 0, kWholeData, 0, 0x7FFFFFFF);
    const DWORD kind = IsVirtual(id) ? kVirtualKind : kCalculatedKind;
    LockRecords();
    // References are gathered under the lock and the memory is discarded after it, so
    // DiscardBlockMemory runs outside this lock and on channels that cannot vanish meanwhile.
    std::vector<CComPtr<RecordChannelBase>> channels;
    for (const CComPtr<Record> &record : m_records)
      if (RecordChannelBase *c = record->GetChannel(kind, IndexOf(id))) channels.emplace_back(c);
    UnlockRecords();
    for (auto &c : channels) c->DiscardBlockMemory();
  };
  // The dependence bits name direct users only; their users are invalidated too (each
  // channel once), or a channel computed from a stale one would keep stale values.
  std::vector<ULONGLONG> pending{channelId};
  ZEL::Bitset seen[2];
  // The starting channel counts as seen, so it is not invalidated a second time when a path leads
  // back to it.
  seen[Group(channelId)].SetBit(IndexOf(channelId), true);
  while (!pending.empty()) {
    const ULONGLONG from = pending.back();
    pending.pop_back();
    const auto &all = m_dependence[Group(from)];
    if (IndexOf(from) >= all.size()) continue;
    // A copy: the calculations told may change the dependence arrays.
    const std::array<ZEL::Bitset, 2> dependents = all[IndexOf(from)];
    for (int group = 0; group < 2; ++group) {
      const ULONG end = dependents[group].FindLast();
      for (ULONG i = 0; end != ZEL::Bitset::kNone && i < end; ++i) {
        if (!dependents[group].GetBit(i) || seen[group].GetBit(i)) continue;
        seen[group].SetBit(i, true);
        const ULONGLONG id = IdOf(group ? kVirtualKind : kCalculatedKind, i);
        invalidate(id);
        if (recalculated) recalculated->push_back(id);
        pending.push_back(id);
      }
    }
  }
  // The channel itself comes last, after its direct and indirect users, although recalculated
  // names it first.
  invalidate(channelId);
  return S_OK;
}

void TrevoMemData::RenewDefaultChannel(ULONGLONG id) {
  const DWORD index = IndexOf(id);
  const DWORD kind = IsVirtual(id) ? kVirtualKind : kCalculatedKind;
  const auto &list = m_calculations[Group(id)];
  IOffLineData *calculation = index < list.size() ? list[index].p : nullptr;
  LONG can = 0;
  if (calculation) calculation->CanMakeRecordChannel(kDefaultRecord, id, &can);
  if (can) {
    CComPtr<IZELRecordChannel> made;
    calculation->MakeRecordChannel(kDefaultRecord, id, &made);
    m_defaultRecord.PutChannel(kind, index, static_cast<RecordChannelBase *>(made.p));
  } else if (kind == kVirtualKind || index <= 63) {
    m_defaultRecord.PutChannel(kind, index, nullptr);
  }
}

// Carries out a prepared list in four steps: calculations and listeners are told, the records'
// channels changed, the units marks set again, and the default channels renewed when the range
// reaches the last record. Without records only the first and last apply.
void TrevoMemData::RecalculateChannels(ULONGLONG, LONG, const DependenceList &list, ULONGLONG start,
                                       ULONGLONG end, bool noNotification) {
  auto calculationOf = [&](ULONGLONG id) -> IOffLineData * {
    const auto &calculations = m_calculations[Group(id)];
    return IndexOf(id) < calculations.size() ? calculations[IndexOf(id)].p : nullptr;
  };
  const DWORD startRecord = RecordOf(start);
  DWORD endRecord = RecordOf(end);
  if (!noNotification)
    for (const ChanDependence &entry : list) {
      // Listeners get an exclusive end: last record 4 becomes 5. The open end stays, and this
      // happens before endRecord is limited to the records present.
      const DWORD recordEnd = endRecord == 0x7FFFFFFF ? endRecord : endRecord + 1;
      if (IOffLineData *calculation = calculationOf(entry.channelId))
        calculation->OnDataChanged(DWORD(entry.flags), entry.start, entry.end, startRecord,
                                   recordEnd);
      NotifyChannelRecalculated(DWORD(entry.flags), entry.channelId, entry.start, entry.end,
                                startRecord, recordEnd);
    }
  const DWORD count = RecordCount();
  if (count == 0) {
    for (const ChanDependence &entry : list) RenewDefaultChannel(entry.channelId);
    return;
  }
  endRecord = std::min(endRecord, count - 1);
  // Records outside, entries inside: within a record the list order holds, so a channel is made
  // after the earlier entries it may draw on.
  for (DWORD r = startRecord; r <= endRecord; ++r) {
    Record *record = m_records[r];
    for (const ChanDependence &entry : list) {
      if (RecordOf(entry.start) > r || r > std::min(RecordOf(entry.end), count - 1)) continue;
      const DWORD index = IndexOf(entry.channelId);
      const DWORD kind = IsVirtual(entry.channelId) ? kVirtualKind : kCalculatedKind;
      RecordChannelBase *present = record->GetChannel(kind, index);
      IOffLineData *calculation = calculationOf(entry.channelId);
      const DWORD action = DWORD(entry.flags);
      // The highest bit wins: bit 31 removes the channel whatever else is set, bit 30 makes it
      // anew. Only without both do bit 29 (discard the block memory) and bit 28 (take new units)
      // apply, and 0x30000000 does both.
      if (action & 0x80000000) {
        if (present) record->PutChannel(kind, index, nullptr);
      } else if (action & 0x40000000) {
        LONG can = 0;
        if (calculation) calculation->CanMakeRecordChannel(r, entry.channelId, &can);
        // Stays null when the calculation is gone or cannot serve this record; PutChannel then
        // empties the slot.
        CComPtr<IZELRecordChannel> made;
        if (can) {
          calculation->MakeRecordChannel(r, entry.channelId, &made);
          if (kind != kVirtualKind) GrowChannelCount(LONG(index) + 1);
        }
        record->PutChannel(kind, index, static_cast<RecordChannelBase *>(made.p));
      } else if (present) {
        if (action & 0x20000000) present->DiscardBlockMemory();
        if ((action & 0x10000000) && calculation) {
          CComPtr<IUnitsConversion> units;
          calculation->GetUnitsConversion(r, entry.channelId, &units);
          if (units) present->SetUnitsConversion(0, units);
        }
      }
    }
  }
  // The changed-units marks of the records' first blocks, against the units in force before
  // each; a range that reaches the end also renews the data's channel units.
  if (BlockCount() > 0) {
    UnitsArray scratch;
    ZEL::Bitset marks;
    CollectRecordUnits(scratch, marks, startRecord > 0 ? startRecord - 1 : 0);
    for (DWORD r = startRecord; r <= endRecord; ++r) MarkRecordUnitsChanges(r, scratch, marks);
    // With three records and a start in record 3, endRecord was limited to 2 and the first test
    // holds although no record was visited; the second keeps the channel units from being replaced
    // then.
    if (endRecord + 1 >= count && startRecord < count) {
      m_channelUnits = scratch;
      m_channelUnitsSet = marks;
    }
  }
  if (endRecord + 1 >= count) {
    for (const ChanDependence &entry : list) RenewDefaultChannel(entry.channelId);
    channelSetupRenewed = true;
  }
}

void TrevoMemData::NotifyChannelRecalculated(DWORD flags, ULONGLONG channelId, ULONGLONG start,
                                             ULONGLONG end, DWORD firstRecord, DWORD recordEnd) {
  for (auto &child : m_childData)
    if (child)
      child->OnChannelRecalculated(nullptr, flags, channelId, 0, start, end, firstRecord,
                                   recordEnd);
  for (auto &aspect : m_aspects)
    if (aspect)
      aspect->OnChannelRecalculated(nullptr, flags, channelId, 0, start, end, firstRecord,
                                    recordEnd);
}

void TrevoMemData::RecalcDependentChannels(ULONGLONG start, ULONGLONG end) {
  if (m_levels.empty()) return;
  const DWORD count = RecordCount();
  if (RecordOf(start) > count || (RecordOf(start) == count && TickOf(start) > 0))
    start = DataPosition(count, 0);
  // The end of the record that end lies in; past the last record there is no length to read, so
  // end itself stands.
  const ULONGLONG recordEnd =
      RecordOf(end) < count ? DataPosition(RecordOf(end), DWORD(m_records[RecordOf(end)]->length))
                            : end;
  DependenceList list;
  ULONGLONG least = ~0ull;
  ULONGLONG greatest = 0;
  for (const ChanLevel &level : m_levels) {
    if (level.level <= 0) continue;
    const auto &calculations = m_calculations[Group(level.channelId)];
    const DWORD index = IndexOf(level.channelId);
    IOffLineData *calculation = index < calculations.size() ? calculations[index].p : nullptr;
    DWORD flags = 0;
    if (calculation) calculation->GetRecalcFlags(&flags);
    ULONGLONG from = start;
    ULONGLONG to = end;
    // Example: start (2, 500), end (2, 900), record 2 of length 1000. Bit 28 widens the range to
    // (2, 0) to (2, 1000), bit 29 moves only the end, giving (2, 500) to (2, 1000); with neither
    // it stays. A single record of length 0 is not widened.
    if ((flags & 0x10000000) &&
        (RecordOf(start) < RecordOf(recordEnd) ||
         (RecordOf(start) == RecordOf(recordEnd) && TickOf(recordEnd) > 0))) {
      from = DataPosition(RecordOf(start), 0);
      to = recordEnd;
    } else if ((flags & 0x20000000) && end < recordEnd) {
      to = recordEnd;
    }
    list.push_back(ChanDependence{level.channelId, 0x40000000, from, to});
    // The call gets the union of all ranges, while each entry keeps its own, by which
    // RecalculateChannels passes over records outside it.
    least = std::min(least, from);
    greatest = std::max(greatest, to);
  }
  if (!list.empty())
    RecalculateChannels(0xC000000080000000ull, 0x40000000, list, least, greatest, true);
}

void TrevoMemData::RecalcChannelDependants(ULONGLONG channelId, LONG flags, ULONGLONG start,
                                           ULONGLONG end) {
  const ULONGLONG id = ResolveCalcId(channelId);
  // The list stays without the channel itself, so only its users are recalculated, unlike in
  // AttachCalculation, which puts the channel in front.
  DependenceList list;
  FindDependentChannels(id, id, flags, list);
  for (ChanDependence &entry : list) {
    entry.start = start;
    entry.end = end;
  }
  if (!list.empty()) RecalculateChannels(id, flags, list, start, end, false);
}

}  // namespace ZELData
