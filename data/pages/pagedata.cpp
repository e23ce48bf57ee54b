#include "data/pages/pagedata.h"

#include <algorithm>

#include "storage/persist.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

constexpr DWORD kDefaultRecord = 0x7ffffffe;
constexpr LONG kNoLimit = 0x7fffffff;

}  // namespace

PageData::PageData(IRecordData *source, const PageTriggerSettings &settings)
    : PageDataBase(source, settings),
      m_defaultPage(this, source, Settings(), PackPosition(LONG(kDefaultRecord), 0), false, 0) {}

PageData::~PageData() { m_commentObservers.ReleaseRange(0, m_commentObservers.GetCount()); }

void PageData::Register() {
  if (Source()) Source()->AddDataSink(0, SinkFace());
}

STDMETHODIMP PageData::QueryInterface(REFIID iid, void **out) {
  // The sink face also answers its base, through which the page events are sent.
  if (out && iid == __uuidof(IOnlineDataSinkBase)) {
    *out = static_cast<IOnlineDataSinkBase *>(SinkFace());
    AddRef();
    return S_OK;
  }
  return qv::QueryInterfaceList<IZELPageData, IZELModifyPageData, IRecordData,
                                IZELRecordTransitioner, IOnlineDataSink, IVimbeTriggerSettingsSink,
                                IRecordDataServices, ICommentsObserver, IZELAspectData,
                                ICommentContainer>(this, iid, out);
}

STDMETHODIMP_(ULONG) PageData::AddRef() { return ULONG(++m_refs); }

STDMETHODIMP_(ULONG) PageData::Release() {
  const LONG left = --m_refs;
  if (left == 0) delete this;
  return ULONG(left);
}

void PageData::ClearPages() {
  Guard g(m_lock);
  if (PagifyRunning()) return;
  if (m_sampling) {
    if (!m_sampling->finished) return;
    m_sampling.reset();
  }
  PageDataBase::ClearPages();
}

LONG PageData::NumCompletePages() const {
  const LONG n = NumPresented();
  if (!NewPageFlag() && n >= 1 &&
      Settings().averageSize >= GetPresentedPage(n - 1)->Info().NumSubPages())
    return n - 1;
  return n;
}

// ---- IZELPageData

STDMETHODIMP PageData::GetTriggerSource(ULONGLONG *source) {
  if (!source) return E_POINTER;
  *source = PageDataBase::GetTriggerSource();
  return S_OK;
}

STDMETHODIMP PageData::SetTriggerSource(LONG flags, ULONGLONG source) {
  return PageDataBase::SetTriggerSource(flags, source);
}

STDMETHODIMP PageData::GetPagifyKind(LONG *kind) {
  if (!kind) return E_POINTER;
  *kind = PageDataBase::GetPagifyKind();
  return S_OK;
}

STDMETHODIMP PageData::GetSourceData(IRecordData **source) {
  if (!source) return S_OK;
  *source = Source();
  if (*source) (*source)->AddRef();
  return S_OK;
}

STDMETHODIMP PageData::GetTriggerWindow(double *pre, double *post, LONG *averageSize) {
  if (pre) *pre = Settings().preTrigger;
  if (post) *post = Settings().postTrigger;
  if (averageSize) *averageSize = Settings().averageSize;
  return S_OK;
}

STDMETHODIMP PageData::IsAveraged(SHORT *averaged) {
  if (!averaged) return E_POINTER;
  *averaged = IsAveraging() ? kTrue : kFalse;
  return S_OK;
}

STDMETHODIMP PageData::GetNumSubPages(LONG flags, LONG page, LONG *count, SHORT *several) {
  return PageDataBase::GetNumSubPages(flags, page, count, several);
}

STDMETHODIMP PageData::GetPageChannel(LONG channel, LONG page, IZELPageChannel **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IZELRecordChannel *rc = nullptr;
  GetRecordChannel(kPageKind, DWORD(page), DWORD(channel), &rc);
  if (!rc) return E_FAIL;
  const HRESULT hr = rc->QueryInterface(__uuidof(IZELPageChannel), reinterpret_cast<void **>(out));
  rc->Release();
  return SUCCEEDED(hr) && *out ? S_OK : E_FAIL;
}

STDMETHODIMP PageData::GetTriggerPosition(ULONGLONG id, ULONGLONG *position, double *period) {
  return PageDataBase::GetTriggerPosition(id, position, period);
}

STDMETHODIMP PageData::GetPrePostTimes(DWORD flags, ULONGLONG id, double *pre, double *post,
                                       LONG *extra) {
  return PageDataBase::GetPrePostTimes(flags, id, pre, post, extra);
}

STDMETHODIMP PageData::GetPageExtents(double *pre, double *post) {
  return PageDataBase::GetPageExtents(pre, post);
}

STDMETHODIMP PageData::GetSourceRecord(ULONGLONG id, LONG *record) {
  return PageDataBase::GetSourceRecord(id, record);
}

STDMETHODIMP PageData::Reserved1() { return S_OK; }
STDMETHODIMP PageData::Reserved2() { return S_OK; }

STDMETHODIMP PageData::GetPageName(LONG flags, ULONGLONG id, ZEL::String *name) {
  return PageDataBase::GetPageName(flags, id, name);
}

STDMETHODIMP PageData::IsSubPageAccepted(ULONGLONG id, SHORT *accepted) {
  return PageDataBase::IsSubPageAccepted(id, accepted);
}

STDMETHODIMP PageData::FindPage(ULONGLONG position, ULONGLONG upper, ULONGLONG *id) {
  return PageDataBase::FindPage(position, upper, id);
}

STDMETHODIMP PageData::Load(IBinInStream *in) {
  try {
    return PageDataBase::Load(in);
  } catch (const XZEL &e) {
    return e.GetCode();
  }
}

STDMETHODIMP PageData::Save(IBinOutStream *out) { return PageDataBase::Save(out); }

STDMETHODIMP PageData::LoadPageLayout(IBinInStream *in) {
  try {
    return PageDataBase::LoadPageLayout(in);
  } catch (const XZEL &e) {
    return e.GetCode();
  }
}

STDMETHODIMP PageData::SavePageLayout(IBinOutStream *out) {
  return PageDataBase::SavePageLayout(out);
}

STDMETHODIMP PageData::GetRejectionSettings(SweepRejectionSettings *out) {
  return PageDataBase::GetRejectionSettings(out);
}

STDMETHODIMP PageData::FindPageByName(const ZEL::String *text, ULONGLONG start, ULONGLONG *id) {
  return PageDataBase::FindPageByName(text ? *text : ZEL::String(), start, id);
}

STDMETHODIMP PageData::GetChangeFlags(DWORD *flags) {
  if (flags) *flags = PageDataBase::GetChangeFlags();
  return S_OK;
}

STDMETHODIMP PageData::GetSettings(PageTriggerSettings *out) {
  return PageDataBase::GetSettings(out);
}

STDMETHODIMP PageData::GetTriggerSettings(double *pre, double *post, LONG *averageSize,
                                          ZEL::Bitset *channels, ZEL::String *text) {
  GetTriggerWindow(pre, post, averageSize);
  if (channels) *channels = Settings().commentChannels;
  if (text) *text = Settings().commentText;
  return S_OK;
}

STDMETHODIMP PageData::SourcePositionToPage(DWORD flags, ULONGLONG position, LONG endTick,
                                            LONG out[2], LONG *outEnd) {
  return PageDataBase::SourcePositionToPage(flags, position, endTick, out, outEnd);
}

STDMETHODIMP PageData::PagePositionToSource(ULONGLONG position, LONG endTick, LONG out[2],
                                            LONG *outEnd) {
  return PageDataBase::PagePositionToSource(position, endTick, out, outEnd);
}

STDMETHODIMP PageData::GetReferencePage(ULONGLONG *id, ZEL::Bitset *channels) {
  if (id) *id = MakePageId(Settings().referencePage, Settings().referenceSubPage);
  if (channels) *channels = Settings().referenceChannels;
  return S_OK;
}

STDMETHODIMP PageData::IsReferenceOn(SHORT *on) {
  const bool isOn = Settings().referenceOn != 0;
  if (on) *on = isOn ? kTrue : kFalse;
  return isOn ? S_OK : S_FALSE;
}

STDMETHODIMP PageData::IsPageFilling(LONG page, SHORT *receiving, SHORT *complete) {
  if (receiving) *receiving = kFalse;
  if (complete) *complete = kFalse;
  Guard g(m_lock);
  if (!m_sampling || page != NumCompletePages()) return S_FALSE;
  for (ULONG i = 0; i < m_sampling->channels.GetCount(); ++i) {
    IZELPageChannel *c = m_sampling->channels.GetAt(i);
    if (!c) continue;
    auto *channel = static_cast<PageChannel *>(c);
    const bool on = channel->Info().IsRecording();
    if (receiving) *receiving = on ? kTrue : kFalse;
    LONG subPages = 0;
    channel->GetNumSubPages(&subPages);
    const bool done = !IsAveraging() || subPages - 1 >= Settings().averageSize;
    if (complete) *complete = done ? kTrue : kFalse;
    return on ? S_OK : S_FALSE;
  }
  return S_FALSE;
}

// ---- IZELModifyPageData

STDMETHODIMP PageData::SetAverageSize(LONG size) { return PageDataBase::SetAverageSize(size); }

STDMETHODIMP PageData::SetTriggerWindow(double pre, double post, LONG averageSize) {
  return PageDataBase::SetTriggerWindow(pre, post, averageSize);
}

STDMETHODIMP PageData::SetPageName(ULONGLONG id, const ZEL::String *name) {
  return PageDataBase::SetPageName(id, name ? *name : ZEL::String());
}

STDMETHODIMP PageData::SetSubPageAccepted(ULONGLONG id, SHORT accepted) {
  return PageDataBase::SetSubPageAccepted(id, accepted);
}

STDMETHODIMP PageData::Update(DWORD flags) { return PageDataBase::Update(flags); }

STDMETHODIMP PageData::Detach() {
  if (Source()) Source()->RemoveDataSink(0, SinkFace());
  return S_OK;
}

STDMETHODIMP PageData::SetRejectionSettings(const SweepRejectionSettings *settings, SHORT recheck,
                                            IProgress *progress) {
  return PageDataBase::SetRejectionSettings(settings, recheck, progress);
}

STDMETHODIMP PageData::SetNameFilter(const ZEL::String *text) {
  return PageDataBase::SetNameFilter(text ? *text : ZEL::String());
}

STDMETHODIMP PageData::RecheckPages(LONG first, LONG last, IProgress *progress) {
  return PageDataBase::RecheckPages(first, last, progress);
}

STDMETHODIMP PageData::SetSettings(const PageTriggerSettings *settings) {
  return PageDataBase::SetSettings(settings);
}

STDMETHODIMP PageData::SetOnlineOptions(DWORD options) {
  PageDataBase::SetOnlineOptions(options);
  return S_OK;
}

STDMETHODIMP PageData::SetCommentTrigger(double pre, double post, LONG averageSize,
                                         const ZEL::Bitset *channels, const ZEL::String *text) {
  return PageDataBase::SetCommentTrigger(
      pre, post, averageSize, channels ? *channels : ZEL::Bitset(), text ? *text : ZEL::String());
}

STDMETHODIMP PageData::SetReferencePage(ULONGLONG id, const ZEL::Bitset *channels) {
  if (m_sampling) return E_UNEXPECTED;
  Guard g(m_lock);
  PageTriggerSettings &s = MutableSettings();
  s.referencePage = PageOf(id);
  s.referenceSubPage = SubPageOf(id);
  if (channels) s.referenceChannels = *channels;
  if (s.referenceOn) {
    DropAllPageChannels();
    RecheckPages(0, -1, nullptr);
  }
  return S_OK;
}

STDMETHODIMP PageData::SetReferenceOn(LONG on) {
  const SHORT state = SHORT(on) ? kTrue : kFalse;
  Guard g(m_lock);
  PageTriggerSettings &s = MutableSettings();
  if (NormalBool(s.referenceOn) == state) return S_FALSE;
  s.referenceOn = state;
  DropAllPageChannels();
  RecheckPages(0, -1, nullptr);
  return S_OK;
}

STDMETHODIMP PageData::DiscardSavedLayout() {
  PageDataBase::DiscardSavedLayout();
  return S_OK;
}

STDMETHODIMP PageData::SetFirstRecord(LONG record) {
  PageDataBase::SetFirstRecord(record);
  return S_OK;
}

// ---- IRecordData

STDMETHODIMP PageData::GetNumRecords(DWORD, DWORD *count) {
  if (!count) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  *count = DWORD(NumPresented());
  return S_OK;
}

STDMETHODIMP PageData::GetRecordChannel(DWORD, DWORD record, DWORD channel,
                                        IZELRecordChannel **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const auto give = [out](IZELPageChannel *c) {
    if (c) c->QueryInterface(__uuidof(IZELRecordChannel), reinterpret_cast<void **>(out));
  };
  if (record == kDefaultRecord) {
    IZELPageChannel *c = nullptr;
    m_defaultPage.ObtainChannel(LONG(channel), Settings(), Settings().averageSize > 1, &c);
    give(c);
    if (c) c->Release();
    return S_OK;
  }
  Guard g(m_lock);
  EnsurePaged(false);
  const LONG n = NumPresented();
  const LONG r = LONG(record);
  if (!m_sampling && (r < 0 || r >= n)) return E_FAIL;
  if (m_sampling && (r == n || r == n - 1)) {
    if (channel < m_sampling->channels.GetCount()) give(m_sampling->channels.GetAt(channel));
    return S_OK;
  }
  Page *page = GetPresentedPage(r);
  if (!page) return E_FAIL;
  const bool averaged = page->Info().NumSubPages() > 1 ||
                        (m_sampling && r == NumCompletePages() && Settings().averageSize > 1);
  IZELPageChannel *c = nullptr;
  page->ObtainChannel(LONG(channel), Settings(), averaged, &c);
  give(c);
  if (c) c->Release();
  return S_OK;
}

STDMETHODIMP PageData::AddDataSink(DWORD, IUnknown *sink) {
  if (!sink) return E_INVALIDARG;
  IOnlineDataSink *face = nullptr;
  if (FAILED(sink->QueryInterface(__uuidof(IOnlineDataSink), reinterpret_cast<void **>(&face))) ||
      !face)
    return E_INVALIDARG;
  PageDataBase::AddDataSink(face);
  face->Release();
  ICommentsObserver *observer = nullptr;
  if (SUCCEEDED(sink->QueryInterface(__uuidof(ICommentsObserver),
                                     reinterpret_cast<void **>(&observer))) &&
      observer)
    m_commentObservers.Add(observer);
  return S_OK;
}

STDMETHODIMP PageData::RemoveDataSink(DWORD, IUnknown *sink) {
  if (!sink) return E_INVALIDARG;
  IOnlineDataSink *face = nullptr;
  if (FAILED(sink->QueryInterface(__uuidof(IOnlineDataSink), reinterpret_cast<void **>(&face))) ||
      !face)
    return E_INVALIDARG;
  PageDataBase::RemoveDataSink(face);
  face->Release();
  ICommentsObserver *observer = nullptr;
  if (SUCCEEDED(sink->QueryInterface(__uuidof(ICommentsObserver),
                                     reinterpret_cast<void **>(&observer))) &&
      observer) {
    for (ULONG i = 0; i < m_commentObservers.GetCount(); ++i) {
      if (m_commentObservers.GetAt(i) == observer) {
        m_commentObservers.RemoveAt(i);
        break;
      }
    }
    observer->Release();
  }
  return S_OK;
}

STDMETHODIMP PageData::SampleToTick(DWORD kind, DWORD record, DWORD channel, double sample,
                                    double *tick) {
  return PageDataBase::SampleToTick(kind, LONG(record), LONG(channel), sample, tick);
}

STDMETHODIMP PageData::TickToSample(DWORD kind, DWORD record, DWORD channel, double tick,
                                    double *sample) {
  return PageDataBase::TickToSample(kind, LONG(record), LONG(channel), tick, sample);
}

STDMETHODIMP PageData::ClampRange(ULONGLONG *start, ULONGLONG *end) {
  return PageDataBase::ClampPositionRange(start, end);
}

// ---- IOnlineDataSink, IVimbeTriggerSettingsSink

STDMETHODIMP PageData::OnStateChange(HRESULT, LONG_PTR) { return S_OK; }

STDMETHODIMP PageData::GetSortOrder(LONG *order) {
  if (order) *order = 200;
  return S_OK;
}

STDMETHODIMP PageData::OnTriggerSettings(IUnknown *, const TriggerSettings *settings) {
  if (!settings) return E_INVALIDARG;
  return PageDataBase::OnTriggerSettings(settings->first, settings->second, LONG(settings->third));
}

// ---- IRecordDataServices

STDMETHODIMP PageData::CreateDataCopy(DWORD, DWORD, DWORD, ULONGLONG start, ULONGLONG end,
                                      IRecordData **out) {
  return CopyPageRange(start, end, out);
}

HRESULT PageData::CopyPageRange(ULONGLONG start, ULONGLONG end, IRecordData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Guard g(m_lock);
  EnsurePaged(false);
  IRecordDataServices *services = nullptr;
  if (!Source() ||
      FAILED(Source()->QueryInterface(__uuidof(IRecordDataServices),
                                      reinterpret_cast<void **>(&services))) ||
      !services)
    return E_FAIL;
  IRecordData *data = nullptr;
  const HRESULT made = services->CreateData(0x80000000u, &data);
  services->Release();
  if (FAILED(made) || !data) return E_FAIL;
  PageTriggerSettings copy(Settings());
  copy = Settings();
  copy.commentChannels = Settings().commentChannels;
  copy.commentText = Settings().commentText;
  copy.triggerChannelName = Settings().triggerChannelName;
  copy.ReferOwn();
  copy.referencePage = -1;
  copy.referenceSubPage = -1;
  auto *pages = new PageData(data, copy);
  pages->AddRef();
  data->Release();
  pages->Register();
  for (LONG i = RecordOf(start); i <= RecordOf(end); ++i) {
    Page *from = GetPresentedPage(i);
    if (!from) continue;
    const LONG a = i == RecordOf(start) ? TickOf(start) : 0;
    const LONG b = i == RecordOf(end) ? TickOf(end) : kNoLimit;
    if (a >= b) continue;
    auto *page = new Page(pages, pages->Source(), pages->Settings(), from->Info().Position(), false,
                          from->Sequence());
    page->Info().SetName(from->Info().Name());
    page->Info().SetOnlineRecord(from->Info().OnlineRecord());
    for (int k = 0; k < from->Info().NumSubPages(); ++k)
      page->Info().AppendSubPage(from->Info().SubPage(k));
    page->CopyTimes(*from);
    pages->Pages().Add(page);
    for (LONG c = 0; c < from->NumChannelSlots(); ++c) {
      auto *channel = static_cast<PageChannel *>(from->ChannelAt(c));
      PageChannel *part = nullptr;
      if (channel) CopyPageChannelRange(channel, a, b, pages->Settings(), page->Info(), &part);
      page->PutChannel(c, part);
      if (part) part->Release();
    }
  }
  *out = static_cast<IRecordData *>(pages);
  return S_OK;
}

// ---- Not implemented yet

STDMETHODIMP PageData::GetPageDescription(DWORD, ULONGLONG, LONG, DWORD, ZEL::String *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetValueLessReference(DWORD, const PositionSpace *, ULONGLONG, LONG,
                                             const double *, double *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::MakeSampleEnumLessReference(DWORD, LONG, const PositionSpace *, ULONGLONG,
                                                   LONG, const double *, IEnumFloatEx **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::MakeDecimatedEnum(DWORD, LONG, const LONGLONG[2], const PositionSpace *,
                                         ULONGLONG, LONGLONG, const double *, DWORD,
                                         IEnumFloatPixEx **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::MergePages(LONG, LONG, LONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::SplitPage(LONG) { return E_NOTIMPL; }
STDMETHODIMP PageData::QueryChannelTitle(DWORD, DWORD, DWORD, ZEL::String *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetNumChannels(DWORD, LONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetTotalLength(DWORD, DWORD *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetSamplingNumSamples(DWORD, DWORD, LONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetNumSamples(DWORD, DWORD, DWORD, LONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetRecordLength(DWORD, DWORD, LONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetEndPosition(DWORD, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetRecordChannelSet(DWORD, DWORD, ZEL::Bitset *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetNumCompleteRecords(DWORD, DWORD *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetDataRange(DWORD, DWORD, ULONGLONG, ULONGLONG, DWORD, IZELString *,
                                    IZELString *, double[2]) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::HasChannelData(DWORD, DWORD, DWORD, SHORT *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetUnitsText(DWORD, DWORD, DWORD, ZEL::String *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetUnitName(DWORD, DWORD, DWORD, IUnitName **) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetUnitsConversion(DWORD, DWORD, DWORD, UnitConvRep **) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetScaling(DWORD, DWORD, DWORD, double[2]) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetTickInterval(DWORD, DWORD, double *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetSampleInterval(DWORD, DWORD, DWORD, double *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetSampleRateAndOffset(DWORD, DWORD, DWORD, LONGLONG[2], double *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetSampleRate(DWORD, DWORD, DWORD, LONGLONG[2]) { return E_NOTIMPL; }
STDMETHODIMP PageData::PositionToSamplePosition(DWORD, DWORD, ULONGLONG, ULONGLONG *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::SamplePositionToPosition(DWORD, DWORD, ULONGLONG, ULONGLONG *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetValueAt(DWORD, ULONGLONG, DWORD, const double *, double *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetValueAtFloat(DWORD, ULONGLONG, DWORD, const double *, float *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::MakeTypedEnum(DWORD, DWORD, DWORD, ULONGLONG, LONG, const double *,
                                     IUnknown **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::MakeFloatEnum(DWORD, DWORD, ULONGLONG, LONG, const double *,
                                     IEnumFloatEx **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::MakePixMap(DWORD, IRecordDataPixMap **) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetNumPixels(DWORD, DWORD, const LONGLONG[2], LONGLONG *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::PixelsToTicks(DWORD, DWORD, const LONGLONG[2], LONGLONG, LONG *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::MakePolyLineEnum(DWORD, DWORD, const LONGLONG[2], ULONGLONG, LONGLONG,
                                        const double *, DWORD, IUnknown **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::Reserved1(DWORD) { return E_NOTIMPL; }
STDMETHODIMP PageData::MakePixelEnum(DWORD, DWORD, const LONGLONG[2], ULONGLONG, LONGLONG,
                                     const double *, DWORD, IEnumFloatPixEx **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::Reserved2(DWORD) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetRecordTimeInfo(DWORD, DWORD, DWORD, RecordTimeInfo *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::MakeBlockingEnum(DWORD, DWORD, DWORD, DWORD, DWORD, IEnumShortEx **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::MakePixelRangeEnum(DWORD, DWORD, const LONGLONG[2], ULONGLONG, LONGLONG,
                                          const double *, DWORD, IEnumTripleFloatPixEx **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetNumChannelsOfKind(DWORD, LONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::PositionToBlockPosition(ULONGLONG, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::BlockPositionToPosition(const ULONGLONG *, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::FindChannelMapping(DWORD, DWORD, DWORD, BYTE[16], DWORD *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetCompleteDataEnd(DWORD, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetTickIntervalRatio(DWORD, DWORD, LONGLONG[2]) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetTotalLength64(DWORD, LONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::FindChannelSetup(ULONGLONG, IUnknown **) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetDataTypeId(DWORD, BYTE[12]) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetPositionTime(DWORD, DWORD, ULONGLONG, double[2]) { return E_NOTIMPL; }
STDMETHODIMP PageData::TimesToPositions(DWORD, const double[2], const double[2], ULONGLONG *,
                                        ULONGLONG *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::PositionsToTimes(DWORD, ULONGLONG, ULONGLONG, double *, double *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::FindChannelsWithData(DWORD, DWORD, DWORD, ZEL::Bitset *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::IsRangeInData(ULONGLONG, ULONGLONG, SHORT *) { return E_NOTIMPL; }
STDMETHODIMP PageData::NormalizeRange(ULONGLONG *, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::HasChannelDataInRecords(DWORD, DWORD, DWORD, DWORD, SHORT *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::PositionToAbsoluteTick(ULONGLONG, LONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::AbsoluteTickToPosition(LONGLONG, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetSamplingCommonLength(DWORD, LONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::NextRecord(DWORD, LONG, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::PreviousRecord(DWORD, LONG, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::CreateData(DWORD, IRecordData **) { return E_NOTIMPL; }
STDMETHODIMP PageData::ClearAllData() { return E_NOTIMPL; }
STDMETHODIMP PageData::GetSettingText(DWORD, DWORD, LONG, const ZEL::String *, ZEL::String *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::SetSettingText(DWORD, DWORD, DWORD, LONG, const ZEL::String *,
                                      const ZEL::String *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetDataFormat(DWORD, DWORD, DWORD, DWORD *) { return E_NOTIMPL; }
STDMETHODIMP PageData::DeleteRange(DWORD, ULONGLONG, ULONGLONG, IEnumIZELRecord **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::ReinsertRange(DWORD, ULONGLONG, ULONGLONG, IEnumIZELRecord *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::Save(DWORD, IStorage *, ULONGLONG, ULONGLONG) { return E_NOTIMPL; }
STDMETHODIMP PageData::Load(IStorage *) { return E_NOTIMPL; }
STDMETHODIMP PageData::DescribeRecordChannel(DWORD, DWORD, DWORD, DWORD, ZEL::String *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::FormatPositionText(DWORD, ULONGLONG, DWORD, DWORD, const PositionMark *,
                                          ZEL::String *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::QueryDataSinks(DWORD, REFIID, void **) { return E_NOTIMPL; }
STDMETHODIMP PageData::DescribeChannelData(DWORD, DWORD, DWORD, DWORD, DWORD, ZEL::String *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::ProbeRecord(DWORD, DWORD, IZELRecord **) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetSubRange(DWORD, ULONGLONG, ULONGLONG, IUnknown **) { return E_NOTIMPL; }
STDMETHODIMP PageData::QueryUnitsAndCalculation(DWORD, DWORD, DWORD, UnitConvRep **, IUnknown **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetServiceValue(DWORD *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetPositionVariant(DWORD, ULONGLONG, DWORD, DWORD, const PositionMark *,
                                          VARIANT *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::SetDiskBuffer(DWORD, IStorage *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetDiskBuffer(IStorage **) { return E_NOTIMPL; }
STDMETHODIMP PageData::ApplyChannelUnits(IUnitsConversion *, ULONGLONG, DWORD, DWORD) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::CreateDataLike(DWORD, const ZEL::Bitset *, const ULONGLONG *,
                                      const ULONGLONG *, IRecordData **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::OnCommentsChanged(DWORD, DWORD, IRecordData *, LONG, LONG,
                                         ITrevoComment **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::OnDataChanged(ULONGLONG, ULONGLONG, DWORD, DWORD) { return E_NOTIMPL; }
STDMETHODIMP PageData::OnRecordsChanged(IUnknown *, DWORD, DWORD) { return E_NOTIMPL; }
STDMETHODIMP PageData::MakeCommentEnum(DWORD, LONG, ULONGLONG, LONG, LONG, IUnknown **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::MakeCommentEnumAt(DWORD, LONG, LONG, ULONGLONG, LONG, LONG, IUnknown **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::MakeCommentEnumReverse(DWORD, LONG, ULONGLONG, LONG, LONG, IUnknown **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetLastCommentNumber(LONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::FindLastComment(DWORD, ULONGLONG, ULONGLONG, LONG, LONG, ITrevoComment **) {
  return E_NOTIMPL;
}

// ---- Class object

PageDataClass &PageDataClass::Instance() {
  static PageDataClass object;
  return object;
}

HRESULT PageDataClass::Register(IVEKClassRegistry *registry) {
  if (!registry) registry = ZEL::PersistClassRegistry();
  if (!registry) return E_FAIL;
  return registry->RegisterClassObject(static_cast<IGenericClassObject *>(&Instance()));
}

DWORD PageDataClass::ClassId() {
  static std::atomic<WORD> space{0};
  return DWORD(ZEL::CachedIdSpace(space, kPageDataClassGuid)) << 16;
}

STDMETHODIMP PageDataClass::QueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IVEKClassObject || iid == IID_IGenericClassObject)
    *out = static_cast<IGenericClassObject *>(this);
  else if (iid == __uuidof(IZELPageDataClass))
    *out = static_cast<IZELPageDataClass *>(this);
  else
    return E_NOINTERFACE;
  return S_OK;
}

STDMETHODIMP PageDataClass::GetClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = ClassId();
  return S_OK;
}

STDMETHODIMP PageDataClass::GetGuid(const GUID **guid) {
  if (!guid) return E_POINTER;
  *guid = &kPageDataClassGuid;
  return S_OK;
}

STDMETHODIMP PageDataClass::GetName(IZELString **name) {
  if (!name) return E_POINTER;
  static const ZEL::String kName(u"PageDataClass");
  kName.GetInterface(name);
  return S_OK;
}

STDMETHODIMP PageDataClass::IsOtherGuid(const GUID *guid) {
  return guid && *guid == kPageDataClassGuid ? S_OK : S_FALSE;
}

STDMETHODIMP PageDataClass::CreateInstance(IUnknown *outer, REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto *pages = new PageData(nullptr, PageTriggerSettings());
  pages->AddRef();
  const HRESULT hr = pages->QueryInterface(iid, out);
  pages->Release();
  return hr;
}

STDMETHODIMP PageDataClass::CreateFromSettings(IRecordData *source, ULONGLONG triggerSource,
                                               LONG averageSize, double pre, double post,
                                               IZELPageData **out) {
  if (!out) return E_POINTER;
  PageTriggerSettings settings(LONG(DWORD(triggerSource)), DWORD(triggerSource >> 32), pre, post,
                               averageSize, SweepRejectionSettings{});
  auto *pages = new PageData(source, settings);
  pages->Register();
  pages->AddRef();
  *out = static_cast<IZELPageData *>(pages);
  return static_cast<IZELModifyPageData *>(pages)->Update(kUpdateNow);
}

STDMETHODIMP PageDataClass::Create(IRecordData *source, IZELPageData **out) {
  if (!out) return E_POINTER;
  auto *pages = new PageData(source, PageTriggerSettings());
  pages->Register();
  pages->AddRef();
  *out = static_cast<IZELPageData *>(pages);
  return S_OK;
}

STDMETHODIMP PageDataClass::CreateWithSettings(IRecordData *source,
                                               const PageTriggerSettings *settings,
                                               IZELPageData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!settings) return E_INVALIDARG;
  PageTriggerSettings copy;
  copy = *settings;
  auto *pages = new PageData(source, copy);
  pages->Register();
  pages->Pagify(nullptr);
  pages->AddRef();
  *out = static_cast<IZELPageData *>(pages);
  return S_OK;
}

}  // namespace ZELData
