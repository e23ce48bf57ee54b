/*
 * Keeps the selection of a channel view as an array of per-channel entries plus a start and end
 * position, a data space, flags and a tag, and answers questions about it through COM calls.
 * Setters first enlarge the array to reach a channel and then fill its entry; queries go through
 * one shared test of whether an entry counts. Bands are held in the normalised scale and turned
 * into units on the way out. Saving streams the state field by field, while loading parses into a
 * copy that replaces the live state on full success.
 */
#include "messages/selection/selectionobject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "data/units/unitname.h"
#include "data/units/unitsconv.h"
#include "messages/selection/selectionmessage.h"
#include "messages/values/valueio.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"

namespace {

// Stands where an entry index would in the stream. It cannot be mistaken for one, because the
// reader accepts at most kMaxSelectionEntries entries.
constexpr DWORD kEndOfEntries = 0xFFFFFFFF;
constexpr double kFullTop = 32000.0, kFullBottom = -32000.0;

// Gives the same answer twice, in the out value and in the HRESULT. S_FALSE is still a success
// code, so a caller using SUCCEEDED must look at the out value to learn the answer.
HRESULT Answer(VARIANT_BOOL *out, bool v) {
  *out = v ? VARIANT_TRUE : VARIANT_FALSE;
  return v ? S_OK : S_FALSE;
}

// Walks a selection's entry array in place; holds no reference on the selection.
class SelectedChannelsEnum final : public IEnumSelectedChannels {
 public:
  SelectedChannelsEnum(const SelectionContainer &entries, DWORD at)
      : m_entries(entries), m_at(at) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IEnumSelectedChannels>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }
  // Hands out entries in array order, unselected ones included, so a caller has to look at the
  // selected field. A null fetched is accepted only when n is 1, since S_OK or S_FALSE then
  // already tells whether the item was filled.
  STDMETHODIMP Next(ULONG n, ChannelSelectionInfo *items, ULONG *fetched) override {
    if (!items || (n != 1 && !fetched)) return E_POINTER;
    ULONG got = 0;
    for (; got < n && m_at < m_entries.GetCount(); ++got, ++m_at) {
      const ChannelInfo &e = m_entries[m_at];
      items[got] = {e.rangeTop, e.rangeBottom, e.channel, e.selected};
    }
    if (fetched) *fetched = got;
    return got == n ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    // The inner min keeps the subtraction from wrapping if the array has become shorter than the
    // cursor. With 5 entries and the cursor at 3, Skip(4) finds 2 left, moves to 5 and answers
    // S_FALSE.
    const DWORD left = m_entries.GetCount() - std::min(m_at, m_entries.GetCount());
    const DWORD step = std::min<DWORD>(n, left);
    m_at += step;
    return step == n ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_at = 0;
    return S_OK;
  }
  // The copy starts at the current position rather than at the beginning, and borrows the same
  // entry array, so it has the same lifetime limit as this enumerator.
  STDMETHODIMP Clone(IEnumSelectedChannels **copy) override {
    if (!copy) return E_POINTER;
    *copy = new (std::nothrow) SelectedChannelsEnum(m_entries, m_at);
    if (!*copy) return E_OUTOFMEMORY;
    (*copy)->AddRef();
    return S_OK;
  }

 private:
  const SelectionContainer &m_entries;
  DWORD m_at;
  // The single-thread model counts without interlocked operations, so references to one enumerator
  // must not be taken and released on several threads at once.
  qv::ObjectCount<ATL::CComSingleThreadModel, qv::DeleteAtZero<0>> m_refs;
};

// The base unit text of a conversion, without its prefix; empty when it has none.
ZEL::String BaseUnitText(IUnitsConversion *conversion) {
  CComPtr<IUnitName> name;
  ZEL::String text;
  // Any failure on the way leaves the text empty, and the caller then compares that empty text
  // like any other unit.
  if (SUCCEEDED(conversion->GetUnitName(0, &name.p)) && name) name->GetText(false, text.Out());
  return text;
}

}  // namespace

COMTrevoSelectionBase::COMTrevoSelectionBase() { Reset(); }

// The mutex cannot be copied, which is why all copied data sits in m_state and the lock is freshly
// constructed.
COMTrevoSelectionBase::COMTrevoSelectionBase(const COMTrevoSelectionBase &other)
    : IAutoTrevoSelection(), m_state(other.m_state) {
  m_state.channels.SetCapacity(m_state.channels.GetCount());
}

// The single test for a selected channel. Negative flags make the whole selection count as empty
// while the entries stay stored. Callers cast a signed channel to DWORD, so -1 becomes 0xFFFFFFFF
// and fails the bounds test without a separate check.
bool COMTrevoSelectionBase::Counts(DWORD i) const {
  return m_state.flags >= 0 && i < m_state.channels.GetCount() && m_state.channels[i].selected;
}

// The array is indexed by channel number, so channel 5 needs 6 entries. Callers must reject
// negative channels first; a false result is reported by them as E_OUTOFMEMORY.
bool COMTrevoSelectionBase::Grow(LONG channel) {
  return m_state.channels.SetCount(DWORD(channel) + 1);
}

STDMETHODIMP COMTrevoSelectionBase::HasSelection(VARIANT_BOOL *has) {
  if (!has) return E_POINTER;
  std::lock_guard lock(m_lock);
  bool any = false;
  for (DWORD i = 0; i < m_state.channels.GetCount() && !any; ++i) any = Counts(i);
  return Answer(has, any);
}

STDMETHODIMP COMTrevoSelectionBase::IsChannelSelected(LONG channel, VARIANT_BOOL *selected) {
  if (!selected) return E_POINTER;
  return Answer(selected, Counts(DWORD(channel)));
}

// Finding nothing is S_FALSE with 0xFFFFFFFF, the same bits as the -1 that GetLastSelectedChannel
// gives.
STDMETHODIMP COMTrevoSelectionBase::GetFirstSelectedChannel(DWORD *channel) {
  if (!channel) return E_POINTER;
  for (DWORD i = 0; i < m_state.channels.GetCount(); ++i)
    if (Counts(i)) {
      *channel = i;
      return S_OK;
    }
  *channel = 0xFFFFFFFF;
  return S_FALSE;
}

STDMETHODIMP COMTrevoSelectionBase::GetLastSelectedChannel(LONG *channel) {
  if (!channel) return E_POINTER;
  // The decrement inside the condition lets the unsigned index reach 0 and stop there; an empty
  // array skips the loop.
  for (DWORD i = m_state.channels.GetCount(); i-- > 0;)
    if (Counts(i)) {
      *channel = LONG(i);
      return S_OK;
    }
  *channel = -1;
  return S_FALSE;
}

// Both positions are written even when the answer is S_FALSE. A block of 0x7FFFFFFF at either end
// stands for no position.
STDMETHODIMP COMTrevoSelectionBase::GetRange(TickPosition *start, TickPosition *end) {
  if (!start || !end) return E_INVALIDARG;
  *start = m_state.range.start;
  *end = m_state.range.end;
  return start->block == 0x7FFFFFFF || end->block == 0x7FFFFFFF ? S_FALSE : S_OK;
}

// Needs a selected channel as well as two different ends. With nothing selected both this and
// IsPointSelection answer false, so one is not the negation of the other.
STDMETHODIMP COMTrevoSelectionBase::IsRangeSelection(VARIANT_BOOL *range) {
  if (!range) return E_POINTER;
  VARIANT_BOOL has = VARIANT_FALSE;
  HasSelection(&has);
  return Answer(range, !(m_state.range.start == m_state.range.end) && has);
}

STDMETHODIMP COMTrevoSelectionBase::IsPointSelection(VARIANT_BOOL *point) {
  if (!point) return E_POINTER;
  VARIANT_BOOL has = VARIANT_FALSE;
  HasSelection(&has);
  return Answer(point, m_state.range.start == m_state.range.end && has);
}

// True needs three things: flags that are not negative, at least one selected channel and a start
// block below 0x7FFFFFFF. The end is not examined. CopyFrom relies on this answer to decide
// whether there is anything to copy.
STDMETHODIMP COMTrevoSelectionBase::HasPosition(VARIANT_BOOL *has) {
  if (!has) return E_POINTER;
  if (m_state.flags < 0) return Answer(has, false);
  VARIANT_BOOL any = VARIANT_FALSE;
  HasSelection(&any);
  // HasSelection takes the same lock itself; the mutex is recursive, so nesting these calls would
  // also be allowed.
  std::lock_guard lock(m_lock);
  return Answer(has, any && m_state.range.start.block < 0x7FFFFFFF);
}

STDMETHODIMP COMTrevoSelectionBase::EnumChannels(IEnumSelectedChannels **items) {
  if (!items) return E_POINTER;
  *items = new (std::nothrow) SelectedChannelsEnum(m_state.channels, 0);
  if (!*items) return E_OUTOFMEMORY;
  (*items)->AddRef();
  return S_OK;
}

// With kFullRangeFlag set in the selection's flags, the stored band is ignored and the full range
// returned, leaving the entry itself unchanged. For a channel that does not count, band is not
// written.
STDMETHODIMP COMTrevoSelectionBase::QueryChannelRange(LONG channel, double band[2]) {
  if (!band) return E_POINTER;
  if (!Counts(DWORD(channel))) return S_FALSE;
  const ChannelInfo &e = m_state.channels[DWORD(channel)];
  const bool full = (m_state.flags & kFullRangeFlag) != 0;
  band[0] = full ? kFullTop : e.rangeTop;
  band[1] = full ? kFullBottom : e.rangeBottom;
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::QueryChannelSet(IZELBitset **set) {
  if (!set) return E_POINTER;
  *set = nullptr;
  const DWORD n = m_state.channels.GetCount();
  // The word count is rounded up and is at least 2: 70 channels give (70 + 31) / 32 = 3 words, 10
  // channels give 2.
  ZEL::BitsetRep *rep = ZEL::BitsetRep::Create(std::max<DWORD>(2, (n + 31) / 32));
  if (!rep) return E_OUTOFMEMORY;
  // Channel 37 lands in word 37 / 32 = 1 at bit 37 % 32 = 5.
  for (DWORD i = 0; i < n; ++i)
    if (Counts(i)) rep->Words()[i / 32] |= 1u << (i % 32);
  rep->AddRef();
  *set = rep;
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::GetSelectedChannelCount(LONG *count) {
  if (!count) return E_POINTER;
  LONG n = 0;
  // Counts yields a bool, which adds 1 or 0.
  for (DWORD i = 0; i < m_state.channels.GetCount(); ++i) n += Counts(i);
  *count = n;
  return S_OK;
}

// A difference is not an error: the result is S_OK either way and the answer is in equal. Flags,
// tag and the entries' units take no part in the comparison.
STDMETHODIMP COMTrevoSelectionBase::IsEqual(IAutoTrevoSelection *other, VARIANT_BOOL *equal) {
  if (!other || !equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  DataSpaceId space;
  other->GetDataSpace(&space);
  if (space.id != m_state.dataSpace.id || space.word != m_state.dataSpace.word) return S_OK;
  TickPosition s, e;
  other->GetRange(&s, &e);
  // The other's ends pass through the same Set that SetRange uses, so they are prepared alike
  // before being compared.
  NormalisedTickPositionRange r;
  r.Set(s, e);
  if (!(r.start == m_state.range.start) || !(r.end == m_state.range.end)) return S_OK;
  LONG mine = 0, theirs = 0;
  GetSelectedChannelCount(&mine);
  other->GetSelectedChannelCount(&theirs);
  if (mine != theirs) return S_OK;
  CComPtr<IEnumSelectedChannels> a, b;
  if (EnumChannels(&a.p) != S_OK || other->EnumChannels(&b.p) != S_OK || !b) return S_OK;
  ChannelSelectionInfo x{}, y{};
  ULONG got = 0;
  while (a->Next(1, &x, &got) == S_OK) {
    if (b->Next(1, &y, &got) != S_OK) return S_OK;
    // The selected fields are compared as true or false, since another implementation may use a
    // nonzero value other than -1.
    if (x.top != y.top || x.bottom != y.bottom || (x.selected != 0) != (y.selected != 0))
      return S_OK;
  }
  // The other enumerator must end at the same point. Two selections with only channel 0 selected
  // but with 3 and 4 entries therefore compare as unequal.
  if (b->Next(1, &y, &got) == S_OK) return S_OK;
  *equal = VARIANT_TRUE;
  return S_OK;
}

// Data space and tag survive a reset. Setting the flags to 0 also ends the state in which negative
// flags hide the entries.
STDMETHODIMP COMTrevoSelectionBase::Reset() {
  std::lock_guard lock(m_lock);
  m_state.channels.Clear();
  m_state.range.Clear();
  m_state.flags = 0;
  return S_OK;
}

// Clears the band and the mark but keeps the entry and its units, so the indices of other channels
// do not move. A channel beyond the array is already unselected and gives S_OK without growing it.
STDMETHODIMP COMTrevoSelectionBase::DeselectChannel(LONG channel) {
  std::lock_guard lock(m_lock);
  if (channel < 0) return E_FAIL;
  if (DWORD(channel) < m_state.channels.GetCount()) {
    ChannelInfo &e = m_state.channels[DWORD(channel)];
    e.rangeTop = e.rangeBottom = 0;
    e.selected = 0;
  }
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::CopyFrom(IAutoTrevoSelection *other) {
  if (!other) return E_POINTER;
  // Copying from itself must stop here, because the Reset below would wipe the source before it is
  // read.
  if (other == static_cast<IAutoTrevoSelection *>(this)) return S_OK;
  BeginUpdate();
  // Emptying first means that a source without a position leaves this selection empty, still with
  // its own data space and tag.
  Reset();
  VARIANT_BOOL has = VARIANT_FALSE;
  other->HasPosition(&has);
  if (has) {
    TickPosition s, e;
    DataSpaceId space;
    other->GetRange(&s, &e);
    other->GetDataSpace(&space);
    SetDataSpaceAndRange(&space, &s, &e);
    // A source built on this class gives up its entries directly, together with flags and tag. Any
    // other implementation is read through the interface below, where flags stay at 0 from the
    // Reset and the tag is left alone.
    if (auto *base = dynamic_cast<COMTrevoSelectionBase *>(other)) {
      std::lock_guard lock(m_lock);
      m_state.channels = base->m_state.channels;
      m_state.channels.SetCapacity(m_state.channels.GetCount());
      m_state.flags = base->m_state.flags;
      m_state.tag = base->m_state.tag;
    } else {
      LONG last = -1;
      other->GetLastSelectedChannel(&last);
      std::lock_guard lock(m_lock);
      // The last selected channel fixes the size: last = 5 gives room for entries 0 to 5, and -1
      // skips the copy altogether.
      if (last >= 0 && Grow(last)) {
        for (LONG i = 0; i <= last; ++i) {
          ChannelInfo &entry = m_state.channels[DWORD(i)];
          ChannelSelectionInfo item{};
          // The outputs start with the entry's present values, so anything the source leaves
          // unwritten is stored back unchanged.
          double so[2] = {entry.unitsScale, entry.unitsOffset};
          DWORD up[2] = {entry.unitFlag, entry.prefixIndex};
          ZEL::String text;
          // Answers other than S_OK, such as S_FALSE for an entry the source does not have, leave
          // this slot as it is and go on to the next channel.
          if (other->QueryChannelEntry(i, &item, so, up, text.Out()) != S_OK) continue;
          entry.rangeTop = item.top;
          entry.rangeBottom = item.bottom;
          entry.selected = item.selected ? -1 : 0;
          entry.unitsScale = so[0];
          entry.unitsOffset = so[1];
          entry.unitFlag = up[0];
          entry.prefixIndex = up[1];
          entry.unitName = text;
        }
      }
    }
  }
  EndUpdate(1);
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::AssignChannelRange(LONG channel, const double *band) {
  // A band of no height deselects: {500, 500} gives 0, while {500, -500} gives 1000 and selects. A
  // null band selects with the full range.
  const bool select = !band || band[0] - band[1] != 0;
  return AssignChannelRangeAndSelect(channel, band, select ? VARIANT_TRUE : VARIANT_FALSE);
}

STDMETHODIMP COMTrevoSelectionBase::SetRange(const TickPosition *start, const TickPosition *end) {
  std::lock_guard lock(m_lock);
  if (!start || !end) return E_INVALIDARG;
  m_state.range.Set(*start, *end);
  return S_OK;
}

// The channels change before the positions are checked, so a null position returns E_INVALIDARG
// with the channels already selected.
STDMETHODIMP COMTrevoSelectionBase::SelectAllAndSetRange(LONG n, const TickPosition *start,
                                                         const TickPosition *end) {
  HRESULT hr = SelectAllChannels(n);
  if (FAILED(hr)) return hr;
  return SetRange(start, end);
}

// Changes the mark alone, so a band stored earlier comes back into use when the channel is
// selected again.
STDMETHODIMP COMTrevoSelectionBase::MarkChannelSelected(LONG channel, VARIANT_BOOL select) {
  if (channel < 0) return E_FAIL;
  if (!Grow(channel)) return E_OUTOFMEMORY;
  m_state.channels[DWORD(channel)].selected = select ? -1 : 0;
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::AssignChannelRangeAndSelect(LONG channel, const double *band,
                                                                VARIANT_BOOL select) {
  std::lock_guard lock(m_lock);
  if (channel < 0) return E_FAIL;
  // The array grows even when select is false, so marking a far channel as unselected still
  // creates its entry.
  if (!Grow(channel)) return E_OUTOFMEMORY;
  ChannelInfo &e = m_state.channels[DWORD(channel)];
  e.selected = select ? -1 : 0;
  e.rangeTop = band ? band[0] : kFullTop;
  e.rangeBottom = band ? band[1] : kFullBottom;
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::GetDataSpace(DataSpaceId *space) {
  if (!space) return E_POINTER;
  std::lock_guard lock(m_lock);
  *space = m_state.dataSpace;
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::SetDataSpaceAndRange(const DataSpaceId *space,
                                                         const TickPosition *start,
                                                         const TickPosition *end) {
  if (!space) return E_POINTER;
  m_state.dataSpace = *space;
  SetRange(start, end);
  return S_OK;
}

// Takes the lock and delegates; callers already holding it, such as QueryChannelValueRangeIn, use
// the unlocked form directly.
STDMETHODIMP COMTrevoSelectionBase::QueryChannelValueRange(DWORD flags, LONG channel,
                                                           double band[2]) {
  std::lock_guard lock(m_lock);
  return QueryChannelValueRangeUnlocked(flags, channel, band);
}

STDMETHODIMP COMTrevoSelectionBase::AssignChannelValueRange(DWORD flags, LONG channel,
                                                            const double *band, VARIANT_BOOL select,
                                                            IUnknown *conversion) {
  std::lock_guard lock(m_lock);
  CComPtr<IUnitsConversion> units;
  // The channel and the conversion are checked before the array grows, so a refused call changes
  // nothing. The conversion is required even when band is null and its units will not be read.
  if (channel < 0 || !conversion ||
      FAILED(
          conversion->QueryInterface(IID_IUnitsConversion, reinterpret_cast<void **>(&units.p))) ||
      !units)
    return E_FAIL;
  if (!Grow(channel)) return E_OUTOFMEMORY;
  ChannelInfo &e = m_state.channels[DWORD(channel)];
  e.selected = select ? -1 : 0;
  // Without a band the entry gets the full range and keeps the units it had.
  if (!band) {
    e.rangeTop = kFullTop;
    e.rangeBottom = kFullBottom;
    return S_OK;
  }
  // Identity values, in effect if GetScaleAndOffset writes nothing.
  double so[2] = {1, 0};
  units->GetScaleAndOffset(kUnitsConvUnits, so);
  e.unitsScale = so[0];
  e.unitsOffset = so[1];
  CComPtr<IUnitName> name;
  if (SUCCEEDED(units->GetUnitName(0, &name.p)) && name) {
    ZEL::UnitInfo unit;
    unit.Assign(name);
    e.unitFlag = DWORD(unit.unitFlag);
    e.prefixIndex = DWORD(unit.prefixIndex);
    e.unitName = unit.name;
  }
  // The scale is stored in both cases, so a band given in normalised form can still be read back
  // in units.
  if (flags & 1) {
    e.rangeTop = band[0];
    e.rangeBottom = band[1];
  } else {
    // The inverse of the formula in QueryChannelValueRangeUnlocked. With scale 0.5 and offset 10,
    // a top of 100 is stored as 100 / 0.5 - 10 = 190 and reads back as (190 + 10) * 0.5 = 100. A
    // scale of 0 has no inverse, so the band becomes 0.
    e.rangeTop = e.unitsScale == 0 ? 0 : band[0] / e.unitsScale - e.unitsOffset;
    e.rangeBottom = e.unitsScale == 0 ? 0 : band[1] / e.unitsScale - e.unitsOffset;
  }
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::QueryChannelValueRangeIn(DWORD flags, LONG channel,
                                                             IUnknown *target, double band[2]) {
  if (!band) return E_POINTER;
  std::lock_guard lock(m_lock);
  if (!Counts(DWORD(channel))) return S_FALSE;
  HRESULT hr = QueryChannelValueRangeUnlocked(flags, channel, band);
  const ChannelInfo &e = m_state.channels[DWORD(channel)];
  // Bit 27 in either the argument or the selection's flags asks for conversion. Here it does not
  // replace the band by the full range, as it does in QueryChannelRange.
  const bool wanted = ((flags | DWORD(m_state.flags)) & DWORD(kFullRangeFlag)) != 0;
  CComPtr<IUnitsConversion> units;
  // Whenever conversion is impossible or not requested, the band stays in the entry's own units
  // with the first query's result. A NaN scale must stop here too, since the band is then
  // infinite.
  if (std::isnan(e.unitsScale) || !target || !wanted ||
      FAILED(target->QueryInterface(IID_IUnitsConversion, reinterpret_cast<void **>(&units.p))) ||
      !units)
    return hr;
  // Equal base unit texts mean that there is nothing to convert.
  if (BaseUnitText(units) == e.unitName) return hr;
  const DWORD how = (flags & 1) ? 0 : kUnitsConvUnits;
  units->Convert(how, band[0], &band[0]);
  units->Convert(how, band[1], &band[1]);
  return S_OK;
}

// Tests the bounds rather than Counts, so unselected entries are reported too, with their mark in
// item. On S_FALSE none of the outputs is written.
STDMETHODIMP COMTrevoSelectionBase::QueryChannelEntry(LONG channel, ChannelSelectionInfo *item,
                                                      double scaleOffset[2], DWORD unitAndPrefix[2],
                                                      IZELString **unitText) {
  if (!item || !scaleOffset || !unitAndPrefix || !unitText) return E_POINTER;
  std::lock_guard lock(m_lock);
  if (DWORD(channel) >= m_state.channels.GetCount()) return S_FALSE;
  const ChannelInfo &e = m_state.channels[DWORD(channel)];
  if (std::isnan(e.unitsScale)) return S_FALSE;
  *item = {e.rangeTop, e.rangeBottom, e.channel, e.selected};
  scaleOffset[0] = e.unitsScale;
  scaleOffset[1] = e.unitsOffset;
  unitAndPrefix[0] = e.unitFlag;
  unitAndPrefix[1] = e.prefixIndex;
  *unitText = e.unitName.AsInterface();
  // The entry keeps its own reference to the text; this one belongs to the caller, who must
  // release it.
  if (*unitText) (*unitText)->AddRef();
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::SelectAllChannels(LONG n) {
  std::lock_guard lock(m_lock);
  const DWORD count = n > 0 ? DWORD(n) : 0;
  // Surplus entries are cut off before the count is set, so after a smaller n no channel at or
  // above it stays selected. Zero or a negative n empties the array.
  m_state.channels.Truncate(count);
  if (!m_state.channels.SetCount(count)) return E_OUTOFMEMORY;
  for (DWORD i = 0; i < count; ++i) {
    ChannelInfo &e = m_state.channels[i];
    e.selected = -1;
    e.rangeTop = kFullTop;
    e.rangeBottom = kFullBottom;
  }
  return S_OK;
}

// The sign bit acts as a switch: a negative value makes every query based on Counts see nothing
// selected, and a later value of 0 or more brings the same entries back.
STDMETHODIMP COMTrevoSelectionBase::SetFlags(LONG flags) {
  std::lock_guard lock(m_lock);
  m_state.flags = flags;
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::SetTag(ULONGLONG tag) {
  std::lock_guard lock(m_lock);
  m_state.tag = tag;
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::GetTag(ULONGLONG *tag) {
  std::lock_guard lock(m_lock);
  if (!tag) return E_INVALIDARG;
  *tag = m_state.tag;
  return S_OK;
}

STDMETHODIMP COMTrevoSelectionBase::GetFlags(LONG *flags) {
  std::lock_guard lock(m_lock);
  if (!flags) return E_FAIL;
  *flags = m_state.flags;
  return S_OK;
}

// The caller must hold the lock. The flags argument has no effect here; it matters in
// QueryChannelValueRangeIn.
STDMETHODIMP COMTrevoSelectionBase::QueryChannelValueRangeUnlocked(DWORD, LONG channel,
                                                                   double band[2]) {
  if (!band) return E_POINTER;
  if (!Counts(DWORD(channel))) return S_FALSE;
  const ChannelInfo &e = m_state.channels[DWORD(channel)];
  // A NaN scale marks an entry without usable units. The band then spans everything from minus to
  // plus infinity, and S_FALSE warns that it is not a measured one.
  if (std::isnan(e.unitsScale)) {
    band[0] = std::numeric_limits<double>::infinity();
    band[1] = -std::numeric_limits<double>::infinity();
    return S_FALSE;
  }
  // The offset is added before scaling: a top of 32000 with offset 0 and scale 0.005 gives 160.
  band[0] = (e.rangeTop + e.unitsOffset) * e.unitsScale;
  band[1] = (e.rangeBottom + e.unitsOffset) * e.unitsScale;
  return S_OK;
}

HRESULT COMTrevoSelectionBase::SaveSelection(IBinOutStream *out) {
  if (!out) return E_POINTER;
  std::lock_guard lock(m_lock);
  const SelectionState &s = m_state;
  const DWORD n = s.channels.GetCount();
  msgio::WriteU16(out, 5);
  if (msgio::Good(out)) out->WriteClassId(s.dataSpace.id);
  msgio::WriteValue(out, s.dataSpace.word);
  msgio::WriteValue(out, s.flags);
  // The tag goes out in three pieces: 0x0004000300000002 is written as id 2, then 3, then 4.
  if (msgio::Good(out)) out->WriteClassId(DWORD(s.tag));
  msgio::WriteValue(out, DWORD(WORD(s.tag >> 32)));
  msgio::WriteValue(out, DWORD(WORD(s.tag >> 48)));
  msgio::WriteValue(out, n);
  // The count's negative lets the reader detect a damaged count: 3 is followed by 0xFFFFFFFD, and
  // their 32-bit sum is 0.
  msgio::WriteValue(out, 0u - n);
  WriteTickPosition(out, s.range.start);
  WriteTickPosition(out, s.range.end);
  for (DWORD i = 0; i < n; ++i) {
    // Looks at the stored mark, not at Counts, so entries hidden by negative flags are saved as
    // well. The full count written earlier keeps the array length although unselected entries are
    // left out.
    if (!s.channels[i].selected) continue;
    msgio::WriteValue(out, i);
    WriteChannelEntry(out, s.channels[i]);
  }
  msgio::WriteValue(out, kEndOfEntries);
  return S_OK;
}

// Fields that an older version lacks are not touched, so they keep the values the caller put into
// the state. Fields must be read in exactly this order, as the stream has no names or lengths for
// them.
HRESULT COMTrevoSelectionBase::ReadSelection(IBinInStream *in, SelectionState &s) {
  if (!in) return E_POINTER;
  WORD version = 0;
  if (!msgio::ReadU16(in, version)) return E_FAIL;
  if (version < 2) return ZEL_E_OLDVERSION;
  if (version > 5) return HRESULT(0xA0048205);
  if (version >= 3) {
    DWORD id = 0;
    if (FAILED(in->ReadClassId(&id)) || !msgio::Good(in) || !msgio::ReadValue(in, s.dataSpace.word))
      return E_FAIL;
    s.dataSpace.id = id;
  }
  if (version >= 4 && !msgio::ReadValue(in, s.flags)) return E_FAIL;
  if (version >= 5) {
    DWORD id = 0, a = 0, b = 0;
    if (FAILED(in->ReadClassId(&id)) || !msgio::Good(in) || !msgio::ReadValue(in, a) ||
        !msgio::ReadValue(in, b))
      return E_FAIL;
    // Rebuilds the tag from its pieces: 2, 3 and 4 give 0x0004000300000002. The upper halves of
    // the two words are dropped.
    s.tag = ULONGLONG(id) | ULONGLONG(WORD(a)) << 32 | ULONGLONG(WORD(b)) << 48;
  }
  DWORD n = 0, check = 0;
  if (!msgio::ReadValue(in, n) || !msgio::ReadValue(in, check)) return E_FAIL;
  // The limit is tested before SetCount, so a huge count from the stream cannot cause a huge
  // allocation.
  if (n + check != 0 || n > kMaxSelectionEntries) return ZEL_E_BADCOUNT;
  if (!s.channels.SetCount(n)) return E_OUTOFMEMORY;
  // Tick then record, both u32 in every stream (the u16 record is the legacy body's alone).
  TickPosition start, end;
  if (!msgio::ReadValue(in, start.offset) || !msgio::ReadValue(in, start.block) ||
      !msgio::ReadValue(in, end.offset) || !msgio::ReadValue(in, end.block))
    return E_FAIL;
  s.range.start = start;
  s.range.end = end;
  for (;;) {
    DWORD index = 0;
    if (!msgio::ReadValue(in, index)) return E_FAIL;
    // Must come before the bounds test, which would refuse the end mark as an index that is too
    // large.
    if (index == kEndOfEntries) break;
    if (index >= s.channels.GetCount()) return ZEL_E_BADCOUNT;
    HRESULT hr = ReadChannelEntry(in, s.channels[index]);
    if (hr != S_OK) return hr;
  }
  return S_OK;
}

// Works on a copy for two reasons: a stream that breaks off midway cannot leave half-read state
// behind, and older versions inherit the current data space, flags and tag. Any result other than
// S_OK discards the copy.
HRESULT COMTrevoSelectionBase::LoadSelection(IBinInStream *in) {
  SelectionState staged = m_state;
  HRESULT hr = ReadSelection(in, staged);
  if (hr == S_OK) m_state = std::move(staged);
  return hr;
}
