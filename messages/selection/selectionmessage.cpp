/*
 * Writes and reads the two selection messages and converts the older one into the newer. Saving
 * writes straight from the live members, while reading goes in two steps: ReadOwn parses into
 * locals and puts them in the pending members only when everything was read, and CommitOwn then
 * copies the pending members over the live ones. A failed read therefore leaves the message as it
 * was. SelectionMessage handles its own entries and positions through the helpers at the top;
 * SelectionMessage2 leaves the layout to its selection base.
 */
#include "messages/selection/selectionmessage.h"

#include "data/recording/trevomemdata.h"
#include "framework/vekids.h"
#include "messages/persistclass.h"
#include "messages/values/valueio.h"
#include "platform/vek/vek_ids.h"

namespace {

// Cannot clash with an entry, since an accepted index is below a 32-bit count.
constexpr DWORD kEndOfEntries = 0xFFFFFFFF;

}  // namespace

void WriteTickPosition(IBinOutStream *out, const TickPosition &p) {
  msgio::WriteValue(out, p.offset);
  msgio::WriteValue(out, p.block);
}

bool ReadTickPosition(IBinInStream *in, TickPosition &p) {
  if (!msgio::ReadValue(in, p.offset)) return false;
  if (msgio::FormatVersionOf(in) >= 18) return msgio::ReadValue(in, p.block);
  WORD block = 0;
  if (!msgio::ReadU16(in, block)) return false;
  // Widened without a sign: a stored 0xFFFF becomes block 65535, not -1.
  p.block = LONG(block);
  return true;
}

// The entry's channel number is not part of this form; SaveOwn writes the index in front of it.
void WriteChannelEntry(IBinOutStream *out, const ChannelInfo &e) {
  msgio::WriteU16(out, 2);
  msgio::WriteU16(out, e.selected ? 1 : 0);
  msgio::WriteValue(out, e.rangeTop);
  msgio::WriteValue(out, e.rangeBottom);
  msgio::WriteValue(out, e.unitsScale);
  msgio::WriteValue(out, e.unitsOffset);
  msgio::WriteValue(out, e.prefixIndex);
  out->WriteString(e.unitName.AsInterface());
  msgio::WriteValue(out, e.unitFlag);
  msgio::WriteValue(out, e.fullRangeBottom);
  msgio::WriteValue(out, e.fullRangeTop);
}

// Fills the entry in place, so a failure can leave it half replaced; ReadOwn passes a copy for
// this reason.
HRESULT ReadChannelEntry(IBinInStream *in, ChannelInfo &e) {
  WORD version = 0, selected = 0;
  if (!msgio::ReadU16(in, version)) return E_FAIL;
  if (version == 0) return ZEL_E_OLDVERSION;
  if (version > 2) return HRESULT(0xA0048205);
  if (!msgio::ReadU16(in, selected) || !msgio::ReadValue(in, e.rangeTop) ||
      !msgio::ReadValue(in, e.rangeBottom))
    return E_FAIL;
  e.selected = selected ? -1 : 0;
  // The units and full-range fields keep whatever the caller's entry held.
  if (version == 1) return S_OK;
  if (!msgio::ReadValue(in, e.unitsScale) || !msgio::ReadValue(in, e.unitsOffset) ||
      !msgio::ReadValue(in, e.prefixIndex))
    return E_FAIL;
  ZEL::String name;
  if (FAILED(in->ReadString(name.Out())) || !msgio::Good(in)) return E_FAIL;
  e.unitName = name;
  if (!msgio::ReadValue(in, e.unitFlag) || !msgio::ReadValue(in, e.fullRangeBottom) ||
      !msgio::ReadValue(in, e.fullRangeTop))
    return E_FAIL;
  return S_OK;
}

SelectionMessage::SelectionMessage(DWORD id, DWORD flags) : VEKIdMessage(id, flags) {}

// The pending members are not copied; they start out at their defaults.
SelectionMessage::SelectionMessage(const SelectionMessage &other)
    : VEKIdMessage(other), start(other.start), end(other.end), m_entries(other.m_entries) {}

IMessage *SelectionMessage::NewCopy() const { return (new SelectionMessage(*this))->AsMessage(); }

DWORD SelectionMessage::ClassId() const { return VEKDynamicId<GUID_VEKFrameworkSpace, 1>(); }

HRESULT SelectionMessage::SaveOwn(IBinOutStream *out) {
  const DWORD n = m_entries.GetCount();
  msgio::WriteU16(out, 1);
  msgio::WriteValue(out, n);
  // For 3 entries the check is 0xFFFFFFFD; the two add up to 0 in 32 bits, which is what ReadOwn
  // tests.
  msgio::WriteValue(out, 0u - n);
  WriteTickPosition(out, start);
  WriteTickPosition(out, end);
  for (DWORD i = 0; i < n; ++i) {
    // A deselected entry leaves no trace but its place in the count, so its range and units are
    // not stored.
    if (!m_entries[i].selected) continue;
    msgio::WriteValue(out, i);
    WriteChannelEntry(out, m_entries[i]);
  }
  msgio::WriteValue(out, kEndOfEntries);
  return msgio::Good(out) ? S_OK : E_FAIL;
}

HRESULT SelectionMessage::ReadOwn(IBinInStream *in) {
  WORD version = 0;
  DWORD n = 0, check = 0;
  if (!msgio::ReadU16(in, version)) return E_FAIL;
  if (version > 1) return ZEL_E_OLDVERSION;
  if (!msgio::ReadValue(in, n) || !msgio::ReadValue(in, check)) return E_FAIL;
  // The limit is tested before SetCount, so a damaged count cannot ask for a huge allocation.
  if (n + check != 0 || n > ZELData::kMaxChannels) return ZEL_E_BADCOUNT;
  // Starts from the present entries: those the stream does not name keep their contents, and a
  // smaller stored count does not shorten the array.
  SelectionContainer entries(m_entries);
  if (!entries.SetCount(n)) return E_OUTOFMEMORY;
  TickPosition s, e;
  if (!ReadTickPosition(in, s) || !ReadTickPosition(in, e)) return E_FAIL;
  for (;;) {
    DWORD index = 0;
    if (!msgio::ReadValue(in, index)) return E_FAIL;
    if (index == kEndOfEntries) break;
    if (index >= entries.GetCount()) return ZEL_E_BADCOUNT;
    ChannelInfo entry = entries[index];
    HRESULT hr = ReadChannelEntry(in, entry);
    if (hr != S_OK) return hr;
    entries[index] = entry;
  }
  m_pendingEntries = entries;
  m_pendingStart = s;
  m_pendingEnd = e;
  return S_OK;
}

// Valid only after a ReadOwn that answered S_OK; otherwise it would install defaults or the values
// of an earlier read.
void SelectionMessage::CommitOwn() {
  m_entries = m_pendingEntries;
  start = m_pendingStart;
  end = m_pendingEnd;
}

SelectionMessage2::SelectionMessage2(DWORD id, DWORD flags) : VEKIdMessage(id, flags) {}

SelectionMessage2::SelectionMessage2(const SelectionMessage2 &other)
    : VEKIdMessage(other), COMTrevoSelectionBase(other) {}

SelectionMessage2::SelectionMessage2(const SelectionMessage &legacy, IRecordData *data)
    : VEKIdMessage(legacy) {
  // The copied header still carries the old message's id.
  SetId(VEKIds::SetSelection);
  if (!data) return;
  m_state.channels = legacy.Entries();
  // Offset 5 in block 2 is passed as 0x0000000500000002; an answer of 0x0000000300000007 becomes
  // offset 7, block 3. The DWORD casts keep a negative block from spreading its sign into the
  // upper half. A failed conversion gives the unset position, which compares as the largest
  // possible.
  auto convert = [&](const TickPosition &p) {
    // A block position: the block index low, the tick within the block high.
    const ULONGLONG block = ULONGLONG(DWORD(p.offset)) << 32 | DWORD(p.block);
    ULONGLONG position = 0;
    if (FAILED(data->BlockPositionToPosition(&block, &position))) return TickPosition();
    return TickPosition{LONG(DWORD(position)), LONG(DWORD(position >> 32))};
  };
  m_state.range.Set(convert(legacy.start), convert(legacy.end));
}

IAutoTrevoSelection *SelectionMessage2::Create(DWORD flags) {
  auto *m = new SelectionMessage2(VEKIds::SetSelection, flags);
  m->AddRef();
  return m->AsSelection();
}

STDMETHODIMP SelectionMessage2::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IAutoTrevoSelection, qv::ThenBase<VEKIdMessage>>(this, iid, out);
}

STDMETHODIMP SelectionMessage2::Clone(IAutoTrevoSelection **copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  // The caller's pointer is already null here, so it stays null if making the copy throws.
  return qv::ComBoundary([&] {
    auto *m = new SelectionMessage2(*this);
    m->AddRef();
    *copy = m->AsSelection();
    return S_OK;
  });
}

// Adds no reference itself, unlike Clone.
IMessage *SelectionMessage2::NewCopy() const { return (new SelectionMessage2(*this))->AsMessage(); }

DWORD SelectionMessage2::ClassId() const { return VEKDynamicId<GUID_VEKFrameworkSpace, 20>(); }

HRESULT SelectionMessage2::SaveOwn(IBinOutStream *out) {
  SaveSelection(out);
  return msgio::Good(out) ? S_OK : E_FAIL;
}

HRESULT SelectionMessage2::ReadOwn(IBinInStream *in) {
  // Parsing works on a copy of the present state, so an error part way touches neither m_state nor
  // m_pending.
  SelectionState staged = m_state;
  HRESULT hr = ReadSelection(in, staged);
  if (hr == S_OK) m_pending = std::move(staged);
  return hr;
}

void SelectionMessage2::CommitOwn() { m_state = m_pending; }

namespace {
VEKPersistClass<SelectionMessage> g_selectionMessage("SelectionMessage");
VEKPersistClass<SelectionMessage2> g_selectionMessage2("SelectionMessage2");
}  // namespace

// Answers the address of the same static object on each call; callers must not delete it.
IPersistClassObject *SelectionMessagePersistClass() { return &g_selectionMessage; }
IPersistClassObject *SelectionMessage2PersistClass() { return &g_selectionMessage2; }
