/*
 * Builds a page over a recording and makes its channels on first use. PageCore hands its PageInfo
 * a SourceServices object, through which the geometry code asks for record lengths and rejection
 * checks without holding the source itself. Sub-pages are added to the PageInfo, and ObtainChannel
 * then makes channels from that geometry, so a channel needs a page that already has a length. The
 * free functions at the end serve the pass that divides a recording into pages: they find a page
 * with room and report progress.
 */
#include "data/pages/page.h"

#include "data/pages/pages_res.h"
#include "data/units/unitsconv.h"
#include "utility/text/resstring.h"

namespace ZELData {

namespace {

constexpr DWORD kConvertedKind = 0x2000u;
constexpr DWORD kPositionTimeForm = 3;

}  // namespace

LONG SourceServices::RecordLength(LONG record) {
  LONG ticks = 0;
  // A missing source or a failed query gives 0, so callers cannot tell either from an empty
  // record.
  if (!m_source || FAILED(m_source->GetRecordLength(kPageKind, DWORD(record), &ticks))) return 0;
  return ticks;
}

std::unique_ptr<SweepRejectionCheck> SourceServices::MakeCheck(const PageTriggerSettings &settings,
                                                               ULONGLONG start) {
  // The range starts as 0 to 0 and the scaling as factor 1 and offset 0. Each query that fails
  // leaves or restores these neutral values, and a check is made even without a rejection channel.
  const SweepRejectionSettings &r = settings.rejection;
  IEnumFloatEx *values = nullptr;
  double top = 0.0, bottom = 0.0;
  double pair[2] = {1.0, 0.0};
  if (r.rejectionChannel >= 0 && m_source) {
    const DWORD channel = DWORD(r.rejectionChannel);
    const DWORD record = DWORD(RecordOf(start));
    UnitConvRep *units = nullptr;
    if (SUCCEEDED(m_source->GetUnitsConversion(0x1000u, record, channel, &units)) && units) {
      units->GetRange(0, &top, &bottom);
      units->Release();
    }
    if (FAILED(m_source->MakeFloatEnum(r.rejectionKind | kConvertedKind, channel, start, kEndTick32,
                                       nullptr, &values)))
      values = nullptr;
    if (FAILED(m_source->GetScaling(kConvertedKind, record, channel, pair))) {
      pair[0] = 1.0;
      pair[1] = 0.0;
    }
  }
  auto check =
      std::make_unique<SweepRejectionCheck>(settings, values, top, bottom, pair[0], pair[1]);
  // This drops only the local reference, and only after the check was built from the enumerator;
  // releasing it earlier could hand the constructor a dead object.
  if (values) values->Release();
  return check;
}

// The settings are kept by reference, so they must outlive the page. The services must be declared
// before the page info, because the info is constructed with their address. Without a source the
// times, period and offset stay zero.
PageCore::PageCore(PageOwner *owner, IRecordData *source, const PageTriggerSettings &settings,
                   ULONGLONG position, bool recording, LONGLONG sequence)
    : m_settings(settings),
      m_source(source),
      m_services(source, owner),
      m_info(settings, &m_services, position, recording, ZEL::String()),
      m_sequence(sequence) {
  if (!m_source) return;
  m_source->AddRef();
  const DWORD record = DWORD(RecordOf(position));
  m_source->GetTickInterval(0, record, &m_tickPeriod);
  RecordTimeInfo info{};
  if (SUCCEEDED(m_source->GetRecordTimeInfo(0, record, 0, &info))) m_tickOffset = info.timeZeroTick;
  if (SUCCEEDED(m_source->GetPositionTime(0, kPositionTimeForm, position, m_startTime))) {
    // The second start time is moved by the tick offset: a start of 5.0 with offset 200 and period
    // 0.001 gives 5.2. If the record's time info could not be read, the offset is 0 and both start
    // times agree.
    m_startTimeOffset[0] = m_startTime[0] + m_tickOffset * m_tickPeriod;
    m_startTimeOffset[1] = m_startTime[1];
  }
}

void PageCore::CopyTimes(const PageCore &other) {
  m_tickPeriod = other.m_tickPeriod;
  m_tickOffset = other.m_tickOffset;
  for (int i = 0; i < 2; ++i) {
    m_startTime[i] = other.m_startTime[i];
    m_startTimeOffset[i] = other.m_startTimeOffset[i];
  }
}

PageCore::~PageCore() {
  m_channels.ReleaseRange(0, m_channels.GetCount());
  if (m_source) m_source->Release();
}

STDMETHODIMP PageCore::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IZELPage>(this, iid, out);
}

IZELPageChannel *PageCore::ChannelAt(LONG index) const {
  if (index < 0 || ULONG(index) >= m_channels.GetCount()) return nullptr;
  return m_channels.GetAt(ULONG(index));
}

void PageCore::AddSubPage(ULONGLONG trigger, float fraction, double tickPeriod, bool makeStore) {
  m_info.AddSubPage(trigger, fraction, tickPeriod, ZEL::String());
  // The count is tested after the add, so 1 means this was the first sub-page. Channels cannot be
  // made earlier, since ObtainChannel takes the record from sub-page 0.
  if (m_info.IsRecording() || m_info.NumSubPages() != 1 || !m_source) return;
  LONG channels = 0;
  if (FAILED(m_source->GetNumChannels(kPageKind, &channels))) return;
  for (LONG c = 0; c < channels; ++c) {
    IZELPageChannel *made = nullptr;
    // ObtainChannel returns a reference for the caller. It is given back at once, as the slot's
    // own reference keeps the channel alive.
    if (ObtainChannel(c, m_settings, makeStore, &made) == S_OK && made) made->Release();
  }
}

void PageCore::AddClosedSubPage(ULONGLONG trigger, float fraction, double tickPeriod, LONG,
                                LONG ticksAfter, const ZEL::String &name, LONG endLimit) {
  if (m_settings.triggerSource == kTriggerComments && endLimit < TickOf(trigger))
    endLimit = m_services.RecordLength(RecordOf(trigger));
  m_info.AddSubPage(trigger, fraction, tickPeriod, name);
  m_info.ExtendLastSubPage(ticksAfter);
  m_info.CloseLastSubPage(ticksAfter, endLimit);
  // Channels made before this sub-page was added are refreshed, because the page's geometry has
  // just changed. The cast relies on every filled slot holding a PageChannel, which also binds
  // whatever is stored through PutChannel.
  for (ULONG i = 0; i < m_channels.GetCount(); ++i)
    if (IZELPageChannel *c = m_channels.GetAt(i)) static_cast<PageChannel *>(c)->Refresh();
}

HRESULT PageCore::ObtainChannel(LONG channel, const PageTriggerSettings &settings, bool makeStore,
                                IZELPageChannel **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (channel < 0) return E_INVALIDARG;
  // A channel already in the slot is returned whatever settings or makeStore value the caller
  // passes; both matter only when it is first made.
  if (IZELPageChannel *held = ChannelAt(channel)) {
    held->AddRef();
    *out = held;
    return S_OK;
  }
  if (!m_source) return S_FALSE;
  SHORT has = 0;
  const DWORD record = DWORD(m_info.GetSubPageRecord(0));
  // The S_FALSE results store nothing, so a later call asks the source again and can succeed once
  // the page has a length.
  if (FAILED(m_source->HasChannelData(kPageKind, record, DWORD(channel), &has)) || !has)
    return S_FALSE;
  if (m_info.GetPageLengthTicks(false, false) == 0) return S_FALSE;
  // The page kind fills the upper 32 bits and the channel number the lower ones, so channel 3 has
  // 3 in its low word.
  const ULONGLONG id = ULONGLONG(kPageKind) << 32 | DWORD(channel);
  auto *made = new PageChannel(m_source, id, settings, m_info, makeStore);
  // The slot keeps the reference from creation; the AddRef below is the caller's.
  m_channels.ElementAt(ULONG(channel)) =
      static_cast<IUnknown *>(static_cast<IZELPageChannel *>(made));
  made->AddRef();
  *out = made;
  return S_OK;
}

HRESULT PageCore::PutChannel(LONG index, IZELPageChannel *channel) {
  if (index < 0) return E_INVALIDARG;
  // Refusing a filled slot keeps a held channel from being overwritten without its release. A null
  // channel is accepted and leaves the slot empty.
  if (ChannelAt(index)) return E_FAIL;
  if (channel) channel->AddRef();
  m_channels.ElementAt(ULONG(index)) = static_cast<IUnknown *>(channel);
  return S_OK;
}

void PageCore::ReleaseChannels() { m_channels.ReleaseRange(0, m_channels.GetCount()); }

Page *GetOpenLastPage(bool flag, const PageList &pages, LONG subPagesPerPage) {
  if (flag || pages.GetCount() == 0) return nullptr;
  Page *last = pages.GetAt(pages.GetCount() - 1);
  // With three sub-pages per page, a last page holding two is still open, and one holding three is
  // full and gives null.
  if (!last || last->Info().NumSubPages() >= subPagesPerPage) return nullptr;
  return last;
}

HRESULT GetPagifyProgressTicks(IRecordData *source, const PageTriggerSettings &settings,
                               LONG record, LONG tick, LONGLONG *done, LONGLONG *total) {
  if (!done || !total) return E_POINTER;
  *done = 0;
  *total = 0;
  if (!source || !HasTriggerWindow(settings.triggerSource)) return S_FALSE;
  DWORD records = 0;
  if (FAILED(source->GetNumRecords(0, &records)) || records == 0) return S_FALSE;
  for (DWORD r = 0; r < records; ++r) {
    LONG length = 0;
    source->GetRecordLength(0, r, &length);
    // With record lengths 1000, 2000 and 3000, record 1 at tick 500 gives done 1500 of total 6000.
    // A record number past the last one gives done equal to total, as its tick is not added.
    if (LONG(r) < record) *done += length;
    *total += length;
  }
  if (record >= 0 && DWORD(record) < records) *done += tick;
  return S_OK;
}

void MakePagifyProgressText(LONG triggerSource, ZEL::String *caption, ZEL::String *text) {
  // The texts are loaded once, at the first call, and kept for the life of the process.
  static const ZEL::String kCaption = ZEL::GetResString(nullptr, IDS_PAGIFY_CAPTION, false);
  static const ZEL::String kText = ZEL::GetResString(nullptr, IDS_PAGIFY_TEXT, false);
  static const ZEL::String kEvent = ZEL::GetResString(nullptr, IDS_PAGIFY_EVENT, false);
  static const ZEL::String kComment = ZEL::GetResString(nullptr, IDS_PAGIFY_COMMENT, false);
  if (caption) *caption = kCaption;
  if (text)
    *text = ZEL::String::ReplaceAll(kText, ZEL::String(u"%1"),
                                    triggerSource == kTriggerComments ? kComment : kEvent);
}

}  // namespace ZELData
