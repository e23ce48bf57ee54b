#include "data/pages/pagedata.h"

#include <algorithm>
#include <climits>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "data/blocks/blockdata.h"
#include "data/blocks/recordpixmap.h"
#include "data/enums/enumstep.h"
#include "data/enums/polyline.h"
#include "data/enums/rateenums.h"
#include "data/pages/pageenums.h"
#include "data/pages/pages_res.h"
#include "data/pages/tracepixmap.h"
#include "data/recording/subrange.h"
#include "framework/vekids.h"
#include "platform/kernel/systime.h"
#include "platform/vek/vek_ids.h"
#include "storage/heap.h"
#include "storage/persist.h"
#include "utility/text/formatstream.h"
#include "utility/locale/hmsdisplay.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"
#include "utility/locale/zeltime.h"
#include "platform/base/saturate.h"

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
  // The sink face also answers its base, through which the page events are sent; the data
  // sink is the sampling face.
  return qv::QueryInterfaceList<IZELPageData, IZELModifyPageData, IRecordData,
                                IZELRecordTransitioner, IOnlineDataSink, IVimbeTriggerSettingsSink,
                                IRecordDataServices, ICommentsObserver, IZELAspectData,
                                ICommentContainer, qv::Via<IOnlineDataSinkBase, IOnlineDataSink>,
                                qv::Member<&PageData::m_samplingFace, ITrevoDataSink>>(this, iid,
                                                                                       out);
}

STDMETHODIMP_(ULONG) PageData::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) PageData::Release() { return m_refs.Release(this); }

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
    const bool on = channel->IsRecorded();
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

namespace {

// The object's face T with a reference, null when it has none.
template <class T>
T *FaceOf(IUnknown *object) {
  T *face = nullptr;
  if (FAILED(object->QueryInterface(__uuidof(T), reinterpret_cast<void **>(&face)))) return nullptr;
  return face;
}

}  // namespace

PageId PageData::NewestSubPageId() {
  const LONG n = LONG(Pages().GetCount());
  if (!m_sampling || n == 0) return kNoPage;
  const LONG subPages = Pages().GetAt(ULONG(n - 1))->Info().NumSubPages();
  return MakePageId(n - 1, subPages == 1 && Settings().averageSize == 1 ? -1 : subPages - 1);
}

STDMETHODIMP PageData::AddDataSink(DWORD, IUnknown *sink) {
  if (!sink) return E_INVALIDARG;
  IOnlineDataSink *face = FaceOf<IOnlineDataSink>(sink);
  if (!face) return E_INVALIDARG;
  PageDataBase::AddDataSink(face);
  if (m_sampling) {
    // A sink added while sampling learns that sampling runs, then the sub-page being filled.
    Guard g(m_lock);
    ITrevoDataSink *sampling = FaceOf<ITrevoDataSink>(sink);
    if (sampling) {
      if (sampling != &m_samplingFace) sampling->OnSamplingStart(0);
      sampling->Release();
    }
    PageId id = NewestSubPageId();
    face->OnStateChange(HRESULT(kEventSubPageStarted), LONG_PTR(&id));
  }
  face->Release();
  if (ICommentsObserver *observer = FaceOf<ICommentsObserver>(sink))
    m_commentObservers.Add(observer);
  return S_OK;
}

STDMETHODIMP PageData::RemoveDataSink(DWORD, IUnknown *sink) {
  if (!sink) return E_INVALIDARG;
  IOnlineDataSink *face = FaceOf<IOnlineDataSink>(sink);
  if (!face) return E_INVALIDARG;
  PageDataBase::RemoveDataSink(face);
  face->Release();
  if (ICommentsObserver *observer = FaceOf<ICommentsObserver>(sink)) {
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

// ---- IRecordData: pages as records

namespace {

constexpr double kAbsentBits = std::bit_cast<double>(0x7FF8700000000000ull);

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

PageChannel *PageData::ChannelOfPage(DWORD kind, DWORD page, DWORD channel,
                                     IZELRecordChannel **held) {
  *held = nullptr;
  GetRecordChannel(kind, page, channel, held);
  if (!*held) return nullptr;
  IZELPageChannel *face = nullptr;
  if (FAILED(
          (*held)->QueryInterface(__uuidof(IZELPageChannel), reinterpret_cast<void **>(&face))) ||
      !face)
    return nullptr;
  face->Release();
  return static_cast<PageChannel *>(face);
}

LONG PageData::FirstSubPageRecord(LONG page) {
  LONG record = -1;
  PageDataBase::GetSourceRecord(MakePageId(page, -1), &record);
  if (Page *p = GetPresentedPage(page); p && p->Info().NumSubPages() > 1)
    record = p->Info().GetSubPageRecord(0);
  return record;
}

LONG PageData::PositionRecord(LONG page) {
  Page *p = GetPresentedPage(page);
  return p ? RecordOf(p->Info().Position()) : -1;
}

bool PageData::EventBasedSource() const {
  const LONG t = Settings().triggerSource;
  return t >= 0 || t == kTriggerEvents || t == kTriggerEventCommentsA ||
         t == kTriggerEventCommentsB;
}

STDMETHODIMP PageData::QueryChannelTitle(DWORD kind, DWORD channel, DWORD options,
                                         ZEL::String *text) {
  return Source() ? Source()->QueryChannelTitle(kind, channel, options, text) : E_FAIL;
}

STDMETHODIMP PageData::GetNumChannels(DWORD kind, LONG *count) {
  if (count) *count = 0;
  if (Source()) Source()->GetNumChannels(kind, count);
  return S_OK;
}

STDMETHODIMP PageData::GetTotalLength(DWORD, DWORD *) { return E_NOTIMPL; }

STDMETHODIMP PageData::GetSamplingNumSamples(DWORD kind, DWORD channel, LONG *count) {
  if (!count) return E_POINTER;
  *count = 0;
  Guard g(m_lock);
  if (!m_sampling || channel >= m_sampling->channels.GetCount()) return E_FAIL;
  IZELPageChannel *c = m_sampling->channels.GetAt(channel);
  if (!c) return E_FAIL;
  return static_cast<PageChannel *>(c)->GetNumSamples(kind, count);
}

STDMETHODIMP PageData::GetNumSamples(DWORD kind, DWORD record, DWORD channel, LONG *count) {
  if (!count) return E_POINTER;
  *count = 0;
  Guard g(m_lock);
  IZELRecordChannel *held = nullptr;
  PageChannel *c = ChannelOfPage(kind, record, channel, &held);
  const HRESULT hr = c ? c->GetNumSamples(kind, count) : S_FALSE;
  if (held) held->Release();
  return hr;
}

STDMETHODIMP PageData::GetRecordLength(DWORD kind, DWORD record, LONG *ticks) {
  if (!ticks) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  Page *p = GetPresentedPage(LONG(record));
  if (!p) {
    *ticks = -1;
    return E_FAIL;
  }
  *ticks = p->Info().GetPageLengthTicks((kind & 0x8000000u) != 0, false);
  return S_OK;
}

STDMETHODIMP PageData::GetEndPosition(DWORD, ULONGLONG *position) {
  if (!position) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  const LONG n = NumPresented();
  *position = n == 0 ? 0
                     : PackPosition(
                           n - 1, GetPresentedPage(n - 1)->Info().GetPageLengthTicks(false, false));
  return S_OK;
}

STDMETHODIMP PageData::GetRecordChannelSet(DWORD kind, DWORD record, ZEL::Bitset *set) {
  Guard g(m_lock);
  EnsurePaged(false);
  LONG r = LONG(record);
  if (!m_sampling && r >= NumPresented()) --r;
  if (GetPresentedPage(r)) r = PositionRecord(r);
  return Source() ? Source()->GetRecordChannelSet(kind, DWORD(r), set) : E_FAIL;
}

STDMETHODIMP PageData::GetNumCompleteRecords(DWORD, DWORD *count) {
  if (!count) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  if (!m_sampling)
    *count = DWORD(-1);
  else
    *count = NumPresented() == 0 ? 0 : DWORD(NumCompletePages());
  return S_OK;
}

STDMETHODIMP PageData::HasChannelData(DWORD kind, DWORD record, DWORD channel, SHORT *has) {
  Guard g(m_lock);
  EnsurePaged(false);
  if (!GetPresentedPage(LONG(record)) || !Source()) {
    if (has) *has = 0;
    return S_FALSE;
  }
  return Source()->HasChannelData(kind, DWORD(FirstSubPageRecord(LONG(record))), channel, has);
}

STDMETHODIMP PageData::GetUnitsText(DWORD kind, DWORD record, DWORD channel, ZEL::String *text) {
  Guard g(m_lock);
  EnsurePaged(false);
  if (!Source()) return E_FAIL;
  return Source()->GetUnitsText(kind, DWORD(FirstSubPageRecord(LONG(record))), channel, text);
}

STDMETHODIMP PageData::GetUnitName(DWORD kind, DWORD record, DWORD channel, IUnitName **unit) {
  Guard g(m_lock);
  EnsurePaged(false);
  if (!Source()) return E_FAIL;
  DWORD r = record;
  if (record != kDefaultRecord && EventBasedSource() && GetPresentedPage(LONG(record)))
    r = DWORD(PositionRecord(LONG(record)));
  return Source()->GetUnitName(kind, r, channel, unit);
}

STDMETHODIMP PageData::GetUnitsConversion(DWORD kind, DWORD record, DWORD channel,
                                          UnitConvRep **conversion) {
  Guard g(m_lock);
  EnsurePaged(false);
  if (!Source()) return E_FAIL;
  return Source()->GetUnitsConversion(kind, DWORD(FirstSubPageRecord(LONG(record))), channel,
                                      conversion);
}

STDMETHODIMP PageData::GetScaling(DWORD kind, DWORD record, DWORD channel, double scaling[2]) {
  if (!Source()) return E_FAIL;
  if (record == kDefaultRecord) return Source()->GetScaling(kind, record, channel, scaling);
  Guard g(m_lock);
  EnsurePaged(false);
  if (!GetPresentedPage(LONG(record))) return E_FAIL;
  return Source()->GetScaling(kind, DWORD(PositionRecord(LONG(record))), channel, scaling);
}

STDMETHODIMP PageData::GetTickInterval(DWORD, DWORD record, double *seconds) {
  if (!seconds) return E_POINTER;
  if (record == kDefaultRecord) {
    *seconds = std::numeric_limits<double>::max();
    LONG channels = 0;
    if (Source() && SUCCEEDED(Source()->GetNumChannels(0, &channels)) && channels > 0)
      return Source()->GetTickInterval(0x80000000u, kDefaultRecord, seconds);
    return S_OK;
  }
  Guard g(m_lock);
  EnsurePaged(false);
  Page *p = GetPresentedPage(LONG(record));
  if (!p) return E_FAIL;
  if (m_sampling && p->Info().NumSubPages() == 0 && Source())
    return Source()->GetTickInterval(0x80000000u, DWORD(PositionRecord(LONG(record))), seconds);
  *seconds = p->Info().GetMinTickPeriod();
  return S_OK;
}

STDMETHODIMP PageData::GetSampleInterval(DWORD kind, DWORD record, DWORD channel, double *seconds) {
  if (!seconds) return E_POINTER;
  Guard g(m_lock);
  const HRESULT hr = GetTickInterval(kind, record, seconds);
  if (FAILED(hr)) return hr;
  if (LONG(kind) < 0) return S_FALSE;
  IZELRecordChannel *held = nullptr;
  PageChannel *c = ChannelOfPage(kind, record, channel, &held);
  HRESULT result = S_FALSE;
  if (c) {
    const Rational &rate = c->SamplesPerTick();
    if (rate.numerator() != 0) {
      *seconds = *seconds * double(rate.denominator()) / double(rate.numerator());
      result = S_OK;
    }
  }
  if (held) held->Release();
  return result;
}

STDMETHODIMP PageData::GetSampleRateAndOffset(DWORD kind, DWORD record, DWORD channel,
                                              LONGLONG rate[2], double *offset) {
  Guard g(m_lock);
  EnsurePaged(false);
  Page *p = GetPresentedPage(LONG(record));
  if (p && p->Info().NumSubPages() > 1) {
    IZELRecordChannel *held = nullptr;
    PageChannel *c = ChannelOfPage(kind, record, channel, &held);
    HRESULT hr = E_INVALIDARG;
    if (c) {
      RateRecord r{};
      hr = c->GetSampleRateAndOffset(0, &r);
      if (rate) {
        rate[0] = r.numerator;
        rate[1] = r.denominator;
      }
      if (offset) *offset = r.offset;
    }
    if (held) held->Release();
    return hr;
  }
  LONG source = -1;
  PageDataBase::GetSourceRecord(MakePageId(LONG(record), -1), &source);
  return Source() ? Source()->GetSampleRateAndOffset(kind, DWORD(source), channel, rate, offset)
                  : E_FAIL;
}

STDMETHODIMP PageData::GetSampleRate(DWORD kind, DWORD record, DWORD channel, LONGLONG rate[2]) {
  if (!rate) return E_POINTER;
  Guard g(m_lock);
  IZELRecordChannel *held = nullptr;
  PageChannel *c = ChannelOfPage(kind, record, channel, &held);
  rate[0] = rate[1] = 1;
  if (c) c->GetSampleRate(0, rate);
  if (held) held->Release();
  return c ? S_OK : S_FALSE;
}

HRESULT PageData::ConvertPosition(bool toSample, DWORD kind, DWORD channel, ULONGLONG position,
                                  ULONGLONG *out) {
  if (!out) return E_POINTER;
  Guard g(m_lock);
  IZELRecordChannel *held = nullptr;
  PageChannel *c = ChannelOfPage(kind, DWORD(RecordOf(position)), channel, &held);
  // Without a channel the tick stays as it is.
  *out = position;
  HRESULT hr = S_FALSE;
  if (c) {
    double v = 0.0;
    hr = toSample ? c->TickToSample(kind, double(TickOf(position)), &v)
                  : c->SampleToTick(kind, double(TickOf(position)), &v);
    *out = PackPosition(RecordOf(position), LONG(v));
  }
  if (held) held->Release();
  return hr;
}

STDMETHODIMP PageData::PositionToSamplePosition(DWORD kind, DWORD channel, ULONGLONG position,
                                                ULONGLONG *samplePosition) {
  return ConvertPosition(true, kind, channel, position, samplePosition);
}

STDMETHODIMP PageData::SamplePositionToPosition(DWORD kind, DWORD channel, ULONGLONG samplePosition,
                                                ULONGLONG *position) {
  return ConvertPosition(false, kind, channel, samplePosition, position);
}

STDMETHODIMP PageData::MakeTypedEnum(DWORD, DWORD, DWORD, ULONGLONG, LONG, const double *,
                                     IUnknown **out) {
  if (out) *out = nullptr;
  return E_INVALIDARG;
}

STDMETHODIMP PageData::GetNumPixels(DWORD, DWORD record, const LONGLONG rate[2], LONGLONG *pixels) {
  if (!pixels || !rate) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  *pixels = 0;
  Page *p = GetPresentedPage(LONG(record));
  if (!p || rate[1] == 0) return S_FALSE;
  double ticks = p->Info().GetPageLengthTicks(false, false);
  const double period = p->Info().GetMinTickPeriod();
  if (EventBasedSource() && period > 0.0)
    ticks = std::ceil((Settings().preTrigger + Settings().postTrigger) / period);
  const double r = double(rate[0]) / double(rate[1]);
  *pixels = LONGLONG(std::ceil(r * ticks - 0.00000001));
  if (m_sampling && LONG(record) == NumCompletePages() &&
      double(m_sampling->ticksReceived) >= ticks)
    *pixels = LONGLONG(std::floor(r * m_sampling->ticksReceived));
  return S_OK;
}

STDMETHODIMP PageData::PixelsToTicks(DWORD, DWORD record, const LONGLONG ratio[2], LONGLONG pixels,
                                     LONG *ticks) {
  if (!ticks || !ratio) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  *ticks = 0;
  Page *p = GetPresentedPage(LONG(record));
  if (!p || ratio[1] == 0) return E_INVALIDARG;
  const double v = double(ratio[0]) / double(ratio[1]) * double(pixels);
  *ticks = LONG(std::min<double>(v, p->Info().GetPageLengthTicks(false, false)));
  return S_OK;
}

HRESULT PageData::RecordInfoOf(DWORD flags, LONG page, RecordTimeInfo *info) {
  *info = RecordTimeInfo{-1.0, 0.0, kAbsentBits, 0.0, kAbsentBits, 0};
  Page *p = GetPresentedPage(page);
  if (!p) return E_INVALIDARG;
  double pre = p->Info().GetPreTriggerTime(false);
  if (flags & 0x2000000u) {
    pre = 0.0;
    for (ULONG i = 0; i < Pages().GetCount(); ++i)
      pre = std::max(pre, Pages().GetAt(i)->Info().GetPreTriggerTime(true));
  }
  if (EventBasedSource()) pre = std::min(pre, Settings().preTrigger);
  const double period = p->Info().GetMinTickPeriod();
  const Page *first = GetPresentedPage(0);
  info->tickInterval = period;
  info->startTime = p->StartTimeAfterOffset()[0] + pre;
  info->startTimeSecond = p->StartTimeAfterOffset()[1];
  info->dataOrigin = first->StartTimeAfterOffset()[0];
  info->dataOriginSecond = first->StartTimeAfterOffset()[1];
  info->timeZeroTick = period > 0.0 ? LONG(pre / period) : 0;
  return S_OK;
}

STDMETHODIMP PageData::GetRecordTimeInfo(DWORD kind, DWORD record, DWORD, RecordTimeInfo *info) {
  if (!info) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  return RecordInfoOf(kind, LONG(record), info);
}

STDMETHODIMP PageData::FindChannelMapping(DWORD kind, DWORD keyChannel, DWORD n, BYTE mapping[16],
                                          DWORD *count) {
  return Source() ? Source()->FindChannelMapping(kind, keyChannel, n, mapping, count) : E_FAIL;
}

STDMETHODIMP PageData::GetTotalLength64(DWORD, LONGLONG *ticks) {
  if (!ticks) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  *ticks = TickTotal();
  return S_OK;
}

STDMETHODIMP PageData::GetDataTypeId(DWORD, BYTE id[12]) {
  if (!id) return E_POINTER;
  const PositionSpace space{VEKIds::DataSpacePages, {0, 0}};
  std::memcpy(id, &space, sizeof space);
  return S_OK;
}

// The end of the data: the page being completed at its length.
ULONGLONG PageData::ResolveEnd(ULONGLONG position, LONG endPage) {
  if (position != 0x7fffffff7fffffffull) return position;
  Page *p = GetPresentedPage(endPage);
  return PackPosition(endPage, p ? p->Info().GetPageLengthTicks(false, false) : 0);
}

STDMETHODIMP PageData::GetPositionTime(DWORD, DWORD mode, ULONGLONG position, double time[2]) {
  if (!time) return E_POINTER;
  time[0] = 0.0;
  time[1] = kAbsentBits;
  Guard g(m_lock);
  EnsurePaged(false);
  position = ResolveEnd(position, NumCompletePages());
  RecordTimeInfo info{};
  if (FAILED(RecordInfoOf(0, RecordOf(position), &info))) return S_OK;
  const double offset = double(TickOf(position) - info.timeZeroTick) * info.tickInterval;
  switch (mode) {
    case 2:
      time[0] = offset;
      break;
    case 3:
      time[0] = info.startTime + offset;
      time[1] = info.startTimeSecond;
      break;
    case 1:
      time[0] = info.startTime + offset - info.dataOrigin;
      time[1] = info.startTimeSecond;
      break;
    default:
      break;
  }
  return S_OK;
}

STDMETHODIMP PageData::PositionsToTimes(DWORD, ULONGLONG start, ULONGLONG end, double *startTime,
                                        double *endTime) {
  if (startTime) startTime[0] = startTime[1] = 0.0;
  if (endTime) endTime[0] = endTime[1] = 0.0;
  Guard g(m_lock);
  EnsurePaged(false);
  bool ok = true;
  const auto timeOf = [&](ULONGLONG position, double *out) {
    if (m_sampling) position = ResolveEnd(position, NumPresented() - 1);
    RecordTimeInfo info{};
    if (FAILED(RecordInfoOf(0, RecordOf(position), &info))) {
      ok = false;
      return;
    }
    if (out) {
      out[0] = double(TickOf(position) - info.timeZeroTick) * info.tickInterval + info.startTime;
      out[1] = info.startTimeSecond;
    }
  };
  timeOf(start, startTime);
  timeOf(end, endTime);
  return ok ? S_OK : E_FAIL;
}

STDMETHODIMP PageData::TimesToPositions(DWORD flags, const double start[2], const double end[2],
                                        ULONGLONG *startPosition, ULONGLONG *endPosition) {
  constexpr ULONGLONG kNone = 0x7fffffff7fffffffull;
  if (startPosition) *startPosition = kNone;
  if (endPosition) *endPosition = kNone;
  if (!start || !end || !startPosition || !endPosition) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  const auto value = [](const double t[2]) { return Finite(t[1]) ? t[0] + t[1] : t[0]; };
  double a = value(start), b = value(end);
  if (b < a) std::swap(a, b);
  const auto search = [&](double t, LONG last, bool excludeLast, ULONGLONG *out) {
    for (LONG i = last; i >= 0; --i) {
      Page *p = GetPresentedPage(i);
      if (!p) continue;
      const double pageStart = Finite(p->StartTimeAfterOffset()[1])
                                   ? p->StartTimeAfterOffset()[0] + p->StartTimeAfterOffset()[1]
                                   : p->StartTimeAfterOffset()[0];
      const double period = p->Info().GetMinTickPeriod();
      const LONG length = p->Info().GetPageLengthTicks(false, false) - (excludeLast ? 1 : 0);
      if (t >= pageStart - 0.000001 && t <= length * period + pageStart + 0.000001) {
        *out = PackPosition(i, period > 0.0 ? qv::SaturatingRound<LONG>((t - pageStart) / period, 0) : 0);
        return true;
      }
    }
    return false;
  };
  const LONG n = NumPresented();
  if (!search(b, n - 1, false, endPosition)) return E_FAIL;
  const bool exclude = (flags & 0x80000000u) != 0 || TickOf(*endPosition) == 0;
  if (!search(a, RecordOf(*endPosition), exclude, startPosition) &&
      (exclude || !search(a, n - 1, false, startPosition)))
    return E_FAIL;
  const auto key = [](ULONGLONG p) { return std::make_pair(RecordOf(p), TickOf(p)); };
  if (key(*endPosition) < key(*startPosition)) {
    *startPosition = *endPosition = kNone;
    return E_FAIL;
  }
  return S_OK;
}

STDMETHODIMP PageData::FindChannelsWithData(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                            ZEL::Bitset *set) {
  Guard g(m_lock);
  EnsurePaged(false);
  if (!GetPresentedPage(LONG(firstRecord)) || !GetPresentedPage(LONG(lastRecord))) {
    if (set) *set = ZEL::Bitset();
    return S_FALSE;
  }
  if (LONG(lastRecord) < LONG(firstRecord)) {
    if (set) *set = ZEL::Bitset();
    return S_OK;
  }
  const DWORD r = DWORD(GetPresentedPage(LONG(firstRecord))->Info().GetSubPageRecord(0));
  return Source() ? Source()->FindChannelsWithData(kind, r, r, set) : E_FAIL;
}

STDMETHODIMP PageData::IsRangeInData(ULONGLONG start, ULONGLONG end, SHORT *inside) {
  if (!inside) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  const auto valid = [this](ULONGLONG position) {
    Page *p = GetPresentedPage(RecordOf(position));
    return p && TickOf(position) < p->Info().GetPageLengthTicks(false, false);
  };
  const bool ok = (start == end || valid(start)) && valid(end);
  *inside = ok ? kTrue : kFalse;
  return S_OK;
}

STDMETHODIMP PageData::NormalizeRange(ULONGLONG *first, ULONGLONG *second) {
  Guard g(m_lock);
  return Source() ? Source()->NormalizeRange(first, second) : E_FAIL;
}

STDMETHODIMP PageData::HasChannelDataInRecords(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                               DWORD channel, SHORT *has) {
  if (has) *has = 0;
  Guard g(m_lock);
  EnsurePaged(false);
  const LONG n = NumPresented();
  if (n == 0 || LONG(firstRecord) >= n) return S_FALSE;
  for (LONG i = LONG(firstRecord); i <= std::min(LONG(lastRecord), n - 1); ++i) {
    if (HasChannelData(kind, DWORD(i), channel, nullptr) == S_OK) {
      if (has) *has = kTrue;
      return S_OK;
    }
  }
  return S_FALSE;
}

STDMETHODIMP PageData::PositionToAbsoluteTick(ULONGLONG position, LONGLONG *tick) {
  if (!tick) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  Page *p = GetPresentedPage(RecordOf(position));
  if (!p) {
    *tick = -1;
    return E_FAIL;
  }
  *tick = p->Sequence() + TickOf(position);
  return S_OK;
}

STDMETHODIMP PageData::AbsoluteTickToPosition(LONGLONG tick, ULONGLONG *position) {
  if (!position) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  const LONG n = NumPresented();
  if (n == 0 || tick < GetPresentedPage(0)->Sequence()) {
    *position = PackPosition(0x7fffffff, 0);
    return E_INVALIDARG;
  }
  LONG lo = 0, hi = n - 1;
  while (lo < hi) {
    const LONG mid = lo + (hi - lo + 1) / 2;
    if (GetPresentedPage(mid)->Sequence() <= tick)
      lo = mid;
    else
      hi = mid - 1;
  }
  *position = PackPosition(lo, LONG(tick - GetPresentedPage(lo)->Sequence()));
  return S_OK;
}

STDMETHODIMP PageData::GetSamplingCommonLength(DWORD flags, LONG *ticks) {
  if (!ticks) return E_POINTER;
  if (!m_sampling) return E_FAIL;
  *ticks = GetAvailableTicks((flags & 4) != 0);
  return S_OK;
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

// ---- Reading pages and the reference page

namespace {

const double kGap = std::bit_cast<double>(0x7FF8600000000000ull);
constexpr ULONGLONG kNoUpperBound = 0x7fffffff7fffffffull;

}  // namespace

bool PageData::ToSource(LONG page, LONG tick, LONG *record, LONG *sourceTick) {
  LONG r = -1;
  PageDataBase::GetSourceRecord(MakePageId(page, 0), &r);
  if (r < 0 || !Source()) return false;
  ULONGLONG trigger = 0;
  double period = 0.0, pre = 0.0, post = 0.0;
  PageDataBase::GetTriggerPosition(MakePageId(page, -1), &trigger, &period);
  PageDataBase::GetPrePostTimes(0, MakePageId(page, -1), &pre, &post, nullptr);
  const LONGLONG t = TickOf(trigger);
  LONGLONG s = t;
  if (period > 0.0)
    s = tick == kNoLimit ? t + LONGLONG(qv::SaturatingRound<LONG>(post / period, 0))
                         : t + LONGLONG(qv::SaturatingCast<LONG>(double(tick) - pre / period, 0));
  LONG length = 0;
  if (FAILED(Source()->GetRecordLength(0x80000000u, DWORD(r), &length))) return false;
  s = std::max<LONGLONG>(std::min<LONGLONG>(s, length), 0);
  *record = r;
  *sourceTick = LONG(s);
  return true;
}

bool PageData::Subtracts(LONG channel) const {
  const PageTriggerSettings &s = Settings();
  return channel >= 0 && s.referenceOn && !(s.referencePage == -1 && s.referenceSubPage == -1) &&
         s.referenceChannels.GetBit(ULONG(channel));
}

HRESULT PageData::ReadValue(DWORD kind, DWORD space, ULONGLONG position, DWORD channel,
                            const double *scaling, double *value) {
  *value = kGap;
  Guard g(m_lock);
  EnsurePaged(false);
  const auto readSource = [&](LONG record, LONG tick, HRESULT *hr) {
    IZELRecordChannel *rc = nullptr;
    if (!Source()) return false;
    Source()->GetRecordChannel(kind, DWORD(record), channel, &rc);
    if (!rc) return false;
    *hr = rc->GetValueAt(kind, tick, scaling, value);
    rc->Release();
    return true;
  };
  HRESULT hr = E_FAIL;
  if (space == VEKIds::DataSpaceRecords && readSource(RecordOf(position), TickOf(position), &hr))
    return hr;
  const LONG page = RecordOf(position);
  Page *p = GetPresentedPage(page);
  if (!p) return E_FAIL;
  if (p->Info().NumSubPages() == 1) {
    LONG record = -1, tick = 0;
    if (!ToSource(page, TickOf(position), &record, &tick)) return E_FAIL;
    if (readSource(record, tick, &hr)) return hr;
  }
  IZELRecordChannel *rc = nullptr;
  GetRecordChannel(kind, DWORD(page), channel, &rc);
  if (!rc) return S_FALSE;
  hr = rc->GetValueAt(kind, TickOf(position), scaling, value);
  rc->Release();
  return hr;
}

HRESULT PageData::MakeValues(DWORD kind, DWORD space, DWORD channel, ULONGLONG start, LONG end,
                             const double *scaling, IEnumFloatEx **out) {
  *out = nullptr;
  Guard g(m_lock);
  EnsurePaged(false);
  const auto fromSource = [&](LONG record, LONG a, LONG b, HRESULT *hr) {
    IZELRecordChannel *rc = nullptr;
    if (!Source()) return false;
    Source()->GetRecordChannel(kind, DWORD(record), channel, &rc);
    if (!rc) return false;
    *hr = rc->MakeFloatEnum(kind, a, b, scaling, out);
    rc->Release();
    return true;
  };
  HRESULT hr = E_FAIL;
  if (space == VEKIds::DataSpaceRecords && fromSource(RecordOf(start), TickOf(start), end, &hr))
    return hr;
  const LONG page = RecordOf(start);
  Page *p = GetPresentedPage(page);
  if (!p) return E_FAIL;
  if (p->Info().NumSubPages() == 1) {
    LONG record = -1, a = 0, b = 0;
    if (!ToSource(page, TickOf(start), &record, &a) || !ToSource(page, end, &record, &b))
      return E_FAIL;
    if (fromSource(record, a, b, &hr)) return hr;
  }
  IZELRecordChannel *rc = nullptr;
  GetRecordChannel(kind, DWORD(page), channel, &rc);
  if (!rc) return S_FALSE;
  hr = rc->MakeFloatEnum(kind, TickOf(start), end, scaling, out);
  rc->Release();
  return hr;
}

// Where the reference page answers for the offset of position from its page's trigger:
// *space and *at to read it at, false when the offset lies outside the reference.
bool PageData::ReferencePosition(DWORD space, ULONGLONG position, DWORD *refSpace, ULONGLONG *at) {
  PageId id = MakePageId(RecordOf(position), -1);
  LONG tick = TickOf(position);
  if (space == VEKIds::DataSpaceRecords) {
    PageDataBase::FindPage(position, kNoUpperBound, &id);
  } else if (const Page *p = GetPresentedPage(RecordOf(position));
             p && p->Info().NumSubPages() == 1) {
    // A plain page's trigger is a tick of its source record: compare like with like.
    LONG record = -1;
    if (!ToSource(RecordOf(position), tick, &record, &tick)) return false;
  }
  ULONGLONG trigger = 0;
  double period = 0.0;
  if (FAILED(PageDataBase::GetTriggerPosition(id, &trigger, &period))) return false;
  const double offset = double(tick - TickOf(trigger)) * period;
  const PageId ref = MakePageId(Settings().referencePage, Settings().referenceSubPage);
  ULONGLONG refTrigger = 0;
  double refPeriod = 0.0, refPre = 0.0, refPost = 0.0;
  if (FAILED(PageDataBase::GetTriggerPosition(ref, &refTrigger, &refPeriod)) ||
      FAILED(PageDataBase::GetPrePostTimes(0xC0000000u, ref, &refPre, &refPost, nullptr)) ||
      !(refPeriod > 0.0))
    return false;
  if (offset < -refPre || offset > refPost) return false;
  const LONG refTick = LONG(std::clamp<LONGLONG>(
      LONGLONG(TickOf(refTrigger)) + qv::SaturatingRound<LONG>(offset / refPeriod, 0), INT_MIN,
      INT_MAX));
  LONG record = -1;
  if (PageDataBase::GetSourceRecord(ref, &record) == S_FALSE) {
    *refSpace = VEKIds::DataSpaceRecords;
    *at = PackPosition(record, refTick);
  } else {
    *refSpace = VEKIds::DataSpacePages;
    *at = PackPosition(PageOf(ref), refTick);
  }
  return true;
}

STDMETHODIMP PageData::GetValueAt(DWORD kind, ULONGLONG position, DWORD channel,
                                  const double *scaling, double *value) {
  if (!value) return E_POINTER;
  return ReadValue(kind, VEKIds::DataSpacePages, position, channel, scaling, value);
}

STDMETHODIMP PageData::GetValueAtFloat(DWORD kind, ULONGLONG position, DWORD channel,
                                       const double *scaling, float *value) {
  double v = kGap;
  const HRESULT hr = ReadValue(kind, VEKIds::DataSpacePages, position, channel, scaling, &v);
  if (value) *value = float(v);
  return hr;
}

STDMETHODIMP PageData::MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                                     const double *scaling, IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  return MakeValues(kind, VEKIds::DataSpacePages, channel, start, endTick, scaling, out);
}

STDMETHODIMP PageData::GetValueLessReference(DWORD kind, const PositionSpace *space,
                                             ULONGLONG position, LONG channel,
                                             const double *scaling, double *value) {
  if (!value) return E_POINTER;
  const DWORD from = space ? space->space : VEKIds::DataSpacePages;
  Guard g(m_lock);
  const HRESULT hr = ReadValue(kind, from, position, DWORD(channel), scaling, value);
  if (FAILED(hr) || !Subtracts(channel)) return hr;
  DWORD refSpace = 0;
  ULONGLONG at = 0;
  if (!ReferencePosition(from, position, &refSpace, &at)) {
    *value = kGap;
    return hr;
  }
  double reference = kGap;
  const HRESULT second = ReadValue(kind, refSpace, at, DWORD(channel), scaling, &reference);
  *value -= reference;
  return second;
}

STDMETHODIMP PageData::MakeSampleEnumLessReference(DWORD kind, LONG channel,
                                                   const PositionSpace *space, ULONGLONG position,
                                                   LONG endTick, const double *scaling,
                                                   IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  const DWORD from = space ? space->space : VEKIds::DataSpacePages;
  Guard g(m_lock);
  HRESULT hr = MakeValues(kind, from, DWORD(channel), position, endTick, scaling, out);
  if (FAILED(hr) || !*out || !Subtracts(channel)) return hr;
  DWORD refSpace = 0;
  ULONGLONG at = 0;
  IEnumFloatEx *reference = nullptr;
  if (ReferencePosition(from, position, &refSpace, &at))
    MakeValues(kind, refSpace, DWORD(channel), at, kNoLimit, scaling, &reference);
  if (!reference) return hr;
  double period = 0.0, refPeriod = 0.0;
  ULONGLONG unused = 0;
  PageId id = MakePageId(RecordOf(position), -1);
  if (from == VEKIds::DataSpaceRecords) PageDataBase::FindPage(position, kNoUpperBound, &id);
  PageDataBase::GetTriggerPosition(id, &unused, &period);
  PageDataBase::GetTriggerPosition(
      MakePageId(Settings().referencePage, Settings().referenceSubPage), &unused, &refPeriod);
  // The coarser of the two is interpolated to the finer one's rate.
  if (refPeriod > period && period > 0.0)
    RateEnums::MakeLinearInterpolator(&reference, 0, kNoLimit, refPeriod / period, 0.0);
  else if (refPeriod < period && refPeriod > 0.0)
    RateEnums::MakeLinearInterpolator(out, 0, kNoLimit, period / refPeriod, 0.0);
  IEnumFloatEx *difference = nullptr;
  hr = MakeBinarySubtract(*out, reference, &difference);
  (*out)->Release();
  reference->Release();
  *out = difference;
  return hr;
}

STDMETHODIMP PageData::MakeDecimatedEnum(DWORD kind, LONG channel, const LONGLONG rate[2],
                                         const PositionSpace *space, ULONGLONG start,
                                         LONGLONG endPoint, const double *scaling, DWORD,
                                         IEnumFloatPixEx **out) {
  if (!out || !rate) return E_POINTER;
  *out = nullptr;
  if (rate[1] == 0) return E_INVALIDARG;
  Guard g(m_lock);
  const double r = double(rate[0]) / double(rate[1]);
  const LONG page = LONG(DWORD(start >> 32));
  const LONGLONG first = LONGLONG(DWORD(start));
  const LONG a = TicksOf(std::floor(double(first) * r + 0.5));
  const LONG b = endPoint >= kNoLimit ? kNoLimit : TicksOf(std::floor(double(endPoint) * r + 0.5));
  IEnumFloatEx *samples = nullptr;
  const HRESULT hr = MakeSampleEnumLessReference(kind, channel, space, PackPosition(page, a), b,
                                                 scaling, &samples);
  if (!samples) return hr;
  if (r > 1.0) {
    MakeBoxCarDecimator(samples, r, out);
  } else {
    LONGLONG perTick[2] = {1, 1};
    double offset = 0.0;
    if (LONG(kind) >= 0)
      GetSampleRateAndOffset(0x40000000u, DWORD(page), DWORD(channel), perTick, &offset);
    LONG at = 0;
    samples->GetPosition(&at);
    const LONGLONG from = LONGLONG(std::floor(double(at) / r + 0.5));
    const LONGLONG to = endPoint >= kNoLimit ? endPoint : endPoint - first + from;
    EnumPix::MakeStepEnum(EnumPix::StepForm::Float, samples, rate, perTick, offset, from, to,
                          reinterpret_cast<void **>(out));
  }
  samples->Release();
  return hr;
}

STDMETHODIMP PageData::MakePixelEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                     ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                     DWORD option, IEnumFloatPixEx **out) {
  const PositionSpace space{VEKIds::DataSpacePages, {0, 0}};
  return MakeDecimatedEnum(kind, LONG(channel), ticksPerPixel, &space, start, endPixel, scaling,
                           option, out);
}

// ---- Value ranges

STDMETHODIMP PageData::GetDataRange(DWORD kind, DWORD channel, ULONGLONG start, ULONGLONG end,
                                    DWORD, IZELString *, IZELString *, double range[2]) {
  if (!range) return E_POINTER;
  const bool converted = (kind & (0x1000u | 0x2000u)) != 0;
  range[0] = converted ? 10.0 : 32000.0;
  range[1] = converted ? -10.0 : -32000.0;
  if (RecordOf(start) != RecordOf(end)) return E_INVALIDARG;
  Guard g(m_lock);
  EnsurePaged(false);
  const LONG page = RecordOf(start);
  Page *p = GetPresentedPage(page);
  if (!p) return S_FALSE;
  LONG a = TickOf(start), b = TickOf(end);
  IZELRecordChannel *rc = nullptr;
  if (p->Info().NumSubPages() > 1) {
    GetRecordChannel(kind, DWORD(page), channel, &rc);
  } else if (Source()) {
    LONG record = -1;
    PageDataBase::GetSourceRecord(MakePageId(page, -1), &record);
    Source()->GetRecordChannel(kind, DWORD(record), channel, &rc);
    ULONGLONG trigger = 0;
    PageDataBase::GetTriggerPosition(MakePageId(page, -1), &trigger, nullptr);
    RecordTimeInfo info{};
    RecordInfoOf(0, page, &info);
    const float fraction = std::bit_cast<float>(DWORD(trigger >> 32));
    const LONG shift =
        LONG(std::floor(double(TickOf(trigger)) + fraction - info.timeZeroTick + 0.5));
    a += shift;
    b += shift;
  }
  if (!rc) return S_FALSE;
  double found[2] = {0.0, 0.0};
  HRESULT hr = rc->GetDataRange(kind, std::max(a, 0), b, 0, nullptr, found);
  DWORD format = 0;
  rc->GetDataFormat(0, &format);
  double scale[2] = {1.0, 0.0};
  if (converted) rc->GetScaling(kind, scale);
  rc->Release();
  if (FAILED(hr) || !(found[0] >= found[1])) return S_FALSE;
  if ((kind & 0x10000u) && (format == kFormat12Bit || format == kFormat16Bit)) {
    // In raw units: values are (raw + offset) x scale.
    const auto raw = [&](double v) { return scale[0] != 0.0 ? v / scale[0] - scale[1] : v; };
    const auto value = [&](double r) { return (r + scale[1]) * scale[0]; };
    double hi = raw(found[0]), lo = raw(found[1]);
    if (hi < lo) std::swap(hi, lo);
    if (hi - lo < 16.0) {
      const double centre = (hi + lo) / 2;
      found[0] = value(centre + 64.0);
      found[1] = value(centre - 64.0);
      if (found[0] < found[1]) std::swap(found[0], found[1]);
    }
  }
  const double limit = std::numeric_limits<float>::max();
  range[0] = std::clamp(found[0], -limit, limit);
  range[1] = std::clamp(found[1], -limit, limit);
  return S_OK;
}

// ---- Merging and splitting

STDMETHODIMP PageData::SplitPage(LONG index) {
  Guard g(m_lock);
  EnsurePaged(false);
  MarkNamesChanged();
  MarkLayoutChanged();
  Page *page = GetPresentedPage(index);
  if (m_sampling || !page || page->Info().NumSubPages() <= 1) return E_FAIL;
  page->AddRef();
  const PageInfo &info = page->Info();
  const LONG count = info.NumSubPages();
  const LONG t = Settings().triggerSource;
  const bool windowed = t != kTriggerBlocks && t != kTriggerNone;
  PageList &list = PresentedList();
  for (LONG i = 0; i < count; ++i) {
    const SubPageInfo &sub = info.SubPage(i);
    auto *single = new Page(this, Source(), Settings(), PackPosition(sub.record, sub.triggerTick),
                            false, GetPageStartTick(index + i));
    LONG after = info.GetPostTriggerTicks(i, true);
    if (t != kTriggerBlocks) {
      LONG length = 0;
      if (Source()) Source()->GetRecordLength(0x80000000u, DWORD(sub.record), &length);
      after = std::min(after, length - sub.triggerTick);
    }
    single->AddClosedSubPage(PackPosition(sub.record, sub.triggerTick), sub.triggerFraction,
                             sub.tickPeriod, 0, after, ZEL::String(), windowed ? sub.endLimit : -1);
    single->Info().SetName(sub.name);
    list.InsertAt(ULONG(index + 1 + i), single);
  }
  list.RemoveAt(ULONG(index));
  page->Release();
  DropPageStatistics();
  const LONG event[2] = {index, count};
  Notify(kEventPageSplit, reinterpret_cast<LONG_PTR>(event));
  PageTriggerSettings &s = MutableSettings();
  if (s.referenceOn && !(s.referencePage == -1 && s.referenceSubPage == -1)) {
    PageId moved = kNoPage;
    if (s.referencePage == index && s.referenceSubPage >= 0)
      moved = MakePageId(index + s.referenceSubPage, -1);
    else if (s.referencePage > index)
      moved = MakePageId(s.referencePage + count - 1, s.referenceSubPage);
    if (moved != kNoPage) SetReferencePage(moved, nullptr);
  }
  return S_OK;
}

HRESULT PageData::MergeRange(LONG start, LONG end) {
  // Refused before anything moves: the reference page stays where it was.
  if (m_sampling || end < start) return E_FAIL;
  PageTriggerSettings &s = MutableSettings();
  if (!(s.referencePage == -1 && s.referenceSubPage == -1)) {
    PageId moved = kNoPage;
    if (s.referencePage > end)
      moved = MakePageId(s.referencePage - (end - start), s.referenceSubPage);
    else if (s.referencePage >= start)
      moved = MakePageId(start, s.referencePage - start);
    if (moved != kNoPage) SetReferencePage(moved, nullptr);
  }
  Page *first = GetPresentedPage(start);
  if (!first || !GetPresentedPage(end)) return E_FAIL;
  auto *merged = new Page(this, Source(), Settings(), first->Info().Position(), false,
                          GetPageStartTick(end + 1));
  PageList &list = PresentedList();
  list.InsertAt(ULONG(end + 1), merged);
  for (LONG i = start; i <= end; ++i) {
    Page *page = GetPresentedPage(start);
    const PageInfo &info = page->Info();
    for (int k = 0; k < info.NumSubPages(); ++k) {
      const SubPageInfo &sub = info.SubPage(k);
      LONG limit = sub.endLimit;
      if (limit < 0 && Source()) Source()->GetRecordLength(0x80000000u, DWORD(sub.record), &limit);
      merged->AddClosedSubPage(PackPosition(sub.record, sub.triggerTick), sub.triggerFraction,
                               sub.tickPeriod, 0, limit - sub.triggerTick, sub.name, sub.endLimit);
    }
    list.RemoveAt(ULONG(start));
  }
  DropPageStatistics();
  const LONG event[2] = {start, end};
  Notify(kEventPagesMerged, reinterpret_cast<LONG_PTR>(event));
  return S_OK;
}

STDMETHODIMP PageData::MergePages(LONG first, LONG last, LONG *count) {
  Guard g(m_lock);
  EnsurePaged(false);
  if (count) *count = 0;
  if (m_sampling) return E_FAIL;
  LONG sum = 0;
  for (LONG i = last; i >= first; --i) {
    Page *page = GetPresentedPage(i);
    if (!page) return E_FAIL;
    const LONG n = page->Info().NumSubPages();
    if (n > 1) SplitPage(i);
    sum += n;
  }
  last = first + sum - 1;
  MarkLayoutChanged();
  HRESULT hr = S_OK;
  LONG runs = 0;
  if (PageDataBase::GetPagifyKind() == 1) {
    // One page per source record.
    LONG end = last;
    while (end >= first) {
      LONG record = -1;
      PageDataBase::GetSourceRecord(MakePageId(end, -1), &record);
      LONG begin = end;
      for (LONG other = -1; begin > first; --begin) {
        PageDataBase::GetSourceRecord(MakePageId(begin - 1, -1), &other);
        if (other != record) break;
      }
      if (begin < end) hr = MergeRange(begin, end);
      if (FAILED(hr)) break;
      ++runs;
      end = begin - 1;
    }
  } else {
    hr = MergeRange(first, last);
    runs = SUCCEEDED(hr) ? 1 : 0;
  }
  if (count) *count = runs;
  if (SUCCEEDED(hr)) hr = RecheckPages(first, first, nullptr);
  return hr;
}

// ---- Sampling: the memory check

namespace {

void WriteBootLog(const ZEL::String &text) {
  IUnknown *object = nullptr;
  if (FAILED(CoGetClassObject(CLSID_VEKBootLog, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                              reinterpret_cast<void **>(&object))) ||
      !object)
    return;
  IVEKBootLog *log = nullptr;
  if (SUCCEEDED(object->QueryInterface(IID_IVEKBootLog, reinterpret_cast<void **>(&log))) && log) {
    DWORD start = GetTickCount();
    IVEKInfo *info = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IVEKInfo, reinterpret_cast<void **>(&info))) && info) {
      info->GetInfo(&start);
      info->Release();
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f: ", double(GetTickCount() - start) / 1000.0);
    ZEL::String line = ZEL::String::FromUtf8(seconds);
    line += text;
    log->Write(line.AsInterface());
    log->Release();
  }
  object->Release();
}

std::atomic<PageLogWriter> g_logWriter{&WriteBootLog};

void LogLine(const ZEL::String &text) { g_logWriter.load()(text); }

// first, the number in decimal, then " Bytes\n".
ZEL::String BytesLine(const char16_t *first, ULONGLONG v) {
  ZEL::String line(first);
  line += ZEL::String::FromUtf8(std::to_string(v).c_str());
  line += ZEL::String(u" Bytes\n");
  return line;
}

}  // namespace

PageLogWriter SetPageLogWriter(PageLogWriter writer) {
  return g_logWriter.exchange(writer ? writer : &WriteBootLog);
}

HRESULT PageData::CanSample(IZELString **message, SHORT *allowed) {
  if (allowed) *allowed = kTrue;
  if (Settings().averageSize <= 1) return S_OK;
  IHeap *heap = SampleHeap();
  HeapStatus status{};
  if (!heap || FAILED(heap->GetStatus(&status))) {
    LogLine(
        ZEL::String(u"The call to IHeap::GetInfo failed in PageData::CanSample(). We may run "
                    u"out of memory.\n"));
    return S_OK;
  }
  if (status.kind != kHeapPersistent) {
    LogLine(
        ZEL::String(u"No persistent heap in PageData::CanSample(); sampling goes on. We may "
                    u"run out of memory.\n"));
    return S_OK;
  }
  // In 64 bits: a 32-bit figure is wrong on large heaps.
  const ULONGLONG available = status.free / 3 * 2;
  LONG channels = 0;
  if (!Source() || FAILED(Source()->GetNumChannelsOfKind(0x40000000u, &channels)) || channels <= 0)
    return S_OK;
  double perSecond = 0.0;
  for (LONG c = 0; c < channels; ++c) {
    double period = 0.0;
    if (SUCCEEDED(Source()->GetSampleInterval(0x40000000u, kDefaultRecord, DWORD(c), &period)) &&
        period > 0.0)
      perSecond += 1.0 / period;
  }
  const ULONGLONG required =
      ULONGLONG((Settings().preTrigger + Settings().postTrigger) * perSecond) * 8;
  if (required < available) return S_OK;
  LogLine(ZEL::String(u"Not enough memory to do vimbe averaging:\n"));
  LogLine(BytesLine(u"   Memory required:  ", required));
  LogLine(BytesLine(u"   Remory available: ", available));
  if (message) ZEL::GetResString(nullptr, IDS_AVERAGING_MEMORY, true).GetInterface(message);
  if (allowed) *allowed = kFalse;
  return S_FALSE;
}

// ---- IZELRecordTransitioner

bool PageData::SourceOfPagePosition(ULONGLONG position, LONG *record, LONG *tick) {
  const LONG page = RecordOf(position);
  Page *p = GetPresentedPage(page);
  if (!p) return false;
  PageDataBase::GetSourceRecord(MakePageId(page, p->Info().NumSubPages() > 1 ? 0 : -1), record);
  ULONGLONG trigger = 0;
  double period = 0.0, pre = 0.0, post = 0.0;
  PageDataBase::GetTriggerPosition(MakePageId(page, -1), &trigger, &period);
  PageDataBase::GetPrePostTimes(0xC0000000u, MakePageId(page, -1), &pre, &post, nullptr);
  const LONGLONG t = TickOf(trigger);
  if (!(period > 0.0)) {
    *tick = LONG(t);
    return true;
  }
  const LONGLONG s = t + TickOf(position) - LONGLONG(qv::SaturatingRound<LONG>(pre / period, 0));
  *tick = LONG(std::min<LONGLONG>(s, t + LONGLONG(qv::SaturatingRound<LONG>(post / period, 0))));
  return true;
}

STDMETHODIMP PageData::NextRecord(DWORD, LONG flag, ULONGLONG *position) {
  if (!position) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  const LONG n = NumPresented();
  const LONG page = RecordOf(*position);
  if (Settings().triggerSource == kTriggerBlocks || flag != 0) {
    if (page + 1 < n && page + 1 >= 0) {
      *position = PackPosition(page + 1, 0);
      return S_OK;
    }
    *position = PackPosition(0x7fffffff, TickOf(*position));
    return S_FALSE;
  }
  LONG record = -1, tick = 0;
  if (!SourceOfPagePosition(*position, &record, &tick)) {
    *position = PackPosition(0x7fffffff, TickOf(*position));
    return E_INVALIDARG;
  }
  for (LONG i = page + 1; i < n; ++i) {
    LONG r = -1, start = 0;
    SourceOfPagePosition(PackPosition(i, 0), &r, &start);
    if (r > record || (r == record && start > tick)) {
      *position = PackPosition(i, 0);
      return S_OK;
    }
    const LONG length = GetPresentedPage(i)->Info().GetPageLengthTicks(false, false);
    if (r == record && tick - start < length) {
      *position = PackPosition(i, tick - start);
      return S_OK;
    }
  }
  return S_FALSE;
}

STDMETHODIMP PageData::PreviousRecord(DWORD, LONG flag, ULONGLONG *position) {
  if (!position) return E_POINTER;
  Guard g(m_lock);
  EnsurePaged(false);
  const LONG page = RecordOf(*position);
  if (Settings().triggerSource == kTriggerBlocks || flag != 0) {
    if (page <= 0) return S_FALSE;
    *position = PackPosition(page - 1, 0x7fffffff);
    return S_OK;
  }
  if (page <= 0) return S_FALSE;
  LONG record = -1, tick = 0;
  if (!SourceOfPagePosition(*position, &record, &tick)) return E_INVALIDARG;
  for (LONG i = page - 1; i >= 0; --i) {
    const LONG length = GetPresentedPage(i)->Info().GetPageLengthTicks(false, false);
    LONG r = -1, end = 0, start = 0;
    SourceOfPagePosition(PackPosition(i, length), &r, &end);
    SourceOfPagePosition(PackPosition(i, 0), &r, &start);
    const bool endAfter = r > record || (r == record && end >= tick);
    if (endAfter) {
      if (r == record && tick >= start) {
        const LONG at = tick + length - end;
        if (at >= 0) {
          *position = PackPosition(i, at);
          return S_OK;
        }
      }
      continue;
    }
    *position = PackPosition(i, length);
    return S_OK;
  }
  return S_FALSE;
}

// ---- Services and comments of the source, by page

IRecordDataServices *PageData::SourceServices() {
  IRecordDataServices *services = nullptr;
  if (Source())
    Source()->QueryInterface(__uuidof(IRecordDataServices), reinterpret_cast<void **>(&services));
  return services;
}

ICommentContainer *PageData::SourceComments() {
  ICommentContainer *comments = nullptr;
  if (Source())
    Source()->QueryInterface(__uuidof(ICommentContainer), reinterpret_cast<void **>(&comments));
  return comments;
}

STDMETHODIMP PageData::GetSettingText(DWORD kind, DWORD record, LONG channel,
                                      const ZEL::String *key, ZEL::String *text) {
  IRecordDataServices *services = SourceServices();
  if (!services) return E_FAIL;
  Guard g(m_lock);
  EnsurePaged(false);
  const HRESULT hr =
      services->GetSettingText(kind, DWORD(FirstSubPageRecord(LONG(record))), channel, key, text);
  services->Release();
  return hr;
}

STDMETHODIMP PageData::DeleteRange(DWORD kind, ULONGLONG start, ULONGLONG end,
                                   IEnumIZELRecord **removed) {
  IRecordDataServices *services = SourceServices();
  if (!services) return E_FAIL;
  services->DeleteRange(kind, start, end, removed);
  services->Release();
  Invalidate(0);
  return S_OK;
}

STDMETHODIMP PageData::QueryDataSinks(DWORD, REFIID iid, void **out) {
  if (out) *out = nullptr;
  const HRESULT hr = FindSinkWith(iid, out);
  return hr;
}

STDMETHODIMP PageData::ProbeRecord(DWORD kind, DWORD record, IZELRecord **out) {
  if (LONG(kind) >= 0) return E_NOTIMPL;
  IRecordDataServices *services = SourceServices();
  if (!services) return E_FAIL;
  Guard g(m_lock);
  EnsurePaged(false);
  const HRESULT hr = services->ProbeRecord(kind, DWORD(FirstSubPageRecord(LONG(record))), out);
  services->Release();
  return hr;
}

STDMETHODIMP PageData::GetServiceValue(DWORD *value) {
  IRecordDataServices *services = SourceServices();
  if (!services) return E_FAIL;
  const HRESULT hr = services->GetServiceValue(value);
  services->Release();
  return hr;
}

// A copy of the whole pages from the start's to the end's, narrowed to the two ticks.
STDMETHODIMP PageData::GetSubRange(DWORD, ULONGLONG start, ULONGLONG end, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Guard g(m_lock);
  EnsurePaged(false);
  const LONG first = RecordOf(start), last = RecordOf(end);
  Page *lastPage = GetPresentedPage(last);
  if (!GetPresentedPage(first) || !lastPage || last < first) return S_OK;
  const LONG length = lastPage->Info().GetPageLengthTicks(false, false);
  const SubRangeExtra extra;  // page positions
  auto *range =
      new ZELData::TrevoDataSubRange(static_cast<IRecordData *>(this), 0, PackPosition(first, 0),
                                     PackPosition(last, length), &extra);
  range->SetStart(PackPosition(0, TickOf(start)));
  range->SetEnd(PackPosition(last - first, TickOf(end)));
  // The copy holds its pages itself; as a sink of its own new data it would keep itself alive
  // after the range lets it go.
  CComPtr<IZELModifyPageData> copy;
  if (range->Data() && SUCCEEDED(range->Data()->QueryInterface(
                           __uuidof(IZELModifyPageData), reinterpret_cast<void **>(&copy.p))))
    copy->Detach();
  *out = static_cast<ITrevoDataSubRange *>(range);
  return S_OK;
}

HRESULT PageData::SourceCommentEnum(bool reverse, DWORD selection, LONG channel, ULONGLONG start,
                                    LONG endTick, LONG kind, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Guard g(m_lock);
  EnsurePaged(false);
  LONG record = -1;
  PageDataBase::GetSourceRecord(MakePageId(RecordOf(start), 0), &record);
  ICommentContainer *comments = SourceComments();
  if (record < 0 || !comments) {
    if (comments) comments->Release();
    return E_INVALIDARG;
  }
  const ULONGLONG at = PackPosition(record, TickOf(start));
  const HRESULT hr =
      reverse ? comments->MakeCommentEnumReverse(selection, channel, at, endTick, kind, out)
              : comments->MakeCommentEnum(selection, channel, at, endTick, kind, out);
  comments->Release();
  return hr;
}

STDMETHODIMP PageData::MakeCommentEnum(DWORD selection, LONG channel, ULONGLONG start, LONG endTick,
                                       LONG kind, IUnknown **out) {
  return SourceCommentEnum(false, selection, channel, start, endTick, kind, out);
}

STDMETHODIMP PageData::MakeCommentEnumReverse(DWORD selection, LONG channel, ULONGLONG start,
                                              LONG endTick, LONG kind, IUnknown **out) {
  return SourceCommentEnum(true, selection, channel, start, endTick, kind, out);
}

STDMETHODIMP PageData::FindLastComment(DWORD, ULONGLONG start, ULONGLONG end, LONG channel,
                                       LONG mode, ITrevoComment **comment) {
  ICommentContainer *comments = SourceComments();
  if (!comments) return E_FAIL;
  Guard g(m_lock);
  EnsurePaged(false);
  // Each position stands for its page's trigger in the source.
  const auto atTrigger = [this](ULONGLONG position) {
    LONG record = -1;
    PageDataBase::GetSourceRecord(MakePageId(RecordOf(position), 0), &record);
    ULONGLONG trigger = 0;
    PageDataBase::GetTriggerPosition(MakePageId(RecordOf(position), -1), &trigger, nullptr);
    return PackPosition(record, TickOf(trigger));
  };
  const HRESULT hr =
      comments->FindLastComment(0, atTrigger(start), atTrigger(end), channel, mode, comment);
  comments->Release();
  return hr;
}

// ---- Texts and values of positions

namespace {

constexpr ULONGLONG kEndOfSampling = 0x7FFFFFFF7FFFFFFFull;
constexpr double kSecondsPerDay = 86400.0;
// Seconds from 1899-12-30, where automation dates count from, to 1970-01-01.
constexpr double kDateOrigin = 2209161600.0;
constexpr DWORD kWithMarker = 0x1000000;
constexpr DWORD kAbsolute = 0x800000;
constexpr DWORD kDateOnly = 0x400000;
constexpr DWORD kDeltaSign = 0x20000;
constexpr ULONG kBit31 = 0x80000000u, kBit30 = 0x40000000u, kBit29 = 0x20000000u,
                kBit28 = 0x10000000u;

ZEL::TimeHMS TimeFormat(ULONG flags) {
  ZEL::TimeHMS f;
  f.flags = flags;
  f.SetDecimalPlaces(2);
  f.halfUnit = 0.51e-6;
  return f;
}

ZEL::String Written(const ZEL::TimeHMS &f, ULONG flags) {
  ZEL::OStringStream out;
  f.Write(out, flags);
  return out.str();
}

bool UsableMarker(DWORD flags, const PositionMark *marker) {
  return (flags & kWithMarker) && marker && marker->valid && marker->position != kEndOfSampling;
}

}  // namespace

bool PageData::MarkerDifference(ULONGLONG position, ULONGLONG mark, DWORD mode, double *seconds,
                                double *step) {
  Page *at = GetPresentedPage(RecordOf(position));
  Page *from = GetPresentedPage(RecordOf(mark));
  if (!at || !from) return false;
  *step = std::min(at->TickPeriod(), from->TickPeriod());
  if ((mode & ZEL::TimeHMS::kModeMask) == 2) {
    if (RecordOf(position) != RecordOf(mark)) return false;
    *seconds = (double(LONG(TickOf(position))) - double(LONG(TickOf(mark)))) * at->TickPeriod();
    return true;
  }
  double a[2] = {}, b[2] = {};
  GetPositionTime(0, 3, position, a);
  GetPositionTime(0, 3, mark, b);
  *seconds = a[0] - b[0];
  return true;
}

STDMETHODIMP PageData::FormatPositionText(DWORD, ULONGLONG position, DWORD flags, DWORD mode,
                                          const PositionMark *marker, ZEL::String *text) {
  if (!text) return E_POINTER;
  *text = ZEL::String();
  Guard g(m_lock);
  EnsurePaged(false);
  const bool live = m_sampling && position == kEndOfSampling;
  if (live) position = ResolveEnd(position, NumPresented() - 1);
  ZEL::TimeHMS f = TimeFormat(flags);
  ZEL::OStringStream out;
  if (!UsableMarker(flags, marker)) {
    Page *page = GetPresentedPage(RecordOf(position));
    if (!page) return E_FAIL;
    const int decimals = ZEL::DecimalPlacesForStep(page->TickPeriod());
    double time[2] = {};
    if (!(flags & kAbsolute)) {
      GetPositionTime(0, 2, position, time);
      f.SetTime(ZEL::TimeHMS::kModeRecord, TimeDate{}, TimeDate{}, time[0], true);
      f.SetDecimalPlaces(live ? std::min(decimals, 2) : decimals);
      const ULONG all = flags | kBit30;
      if ((all & kBit31) && (all & kBit30)) out << u"t=";
      f.Write(out, all);
    } else {
      GetPositionTime(0, 3, position, time);
      const TimeDate when{time[0], time[1]};
      ZEL::String date;
      ZEL::FormatDate(when, date, false, (mode & kBit30) != 0, decimals);
      if (date.length() > 64) date = ZEL::String(date.c_str(), 64);
      out << date;
      if (!(flags & kDateOnly)) {
        f.SetClockTime(mode, when);
        f.SetDecimalPlaces(decimals);
        out << u' ';
        f.Write(out, flags | kBit30);
      }
    }
    *text = out.str();
    return S_OK;
  }
  double seconds = 0, step = 0;
  if (!MarkerDifference(position, marker->position, mode, &seconds, &step)) return S_FALSE;
  f.SetTime(ZEL::TimeHMS::kModeRecord, TimeDate{}, TimeDate{}, seconds, true);
  const int decimals = ZEL::DecimalPlacesForStep(step);
  f.SetDecimalPlaces(live ? std::min(decimals, 2) : decimals);
  ULONG all = flags;
  if (LONG(mode) < 0)
    all = (all | kBit31) & ~kBit29;
  else
    all &= ~kBit31;
  if (flags & kDeltaSign) {
    out << u"\u0394";
    f.Write(out, all | kBit29 | kBit28);
  } else {
    all |= kBit29;
    const bool b31 = all & kBit31, b30 = all & kBit30;
    if (b31)
      out << (b30 ? u"t=" : u"dt=");
    else if (!b30)
      out << u'd';
    f.Write(out, all);
  }
  *text = out.str();
  return S_OK;
}

STDMETHODIMP PageData::GetPositionVariant(DWORD, ULONGLONG position, DWORD flags, DWORD mode,
                                          const PositionMark *marker, VARIANT *out) {
  if (!out) return E_NOTIMPL;
  Guard g(m_lock);
  EnsurePaged(false);
  VariantClear(out);
  const DWORD base = mode & ZEL::TimeHMS::kModeMask;
  const bool negative = LONG(mode) < 0;
  double seconds = 0, offset = kAbsentBits;
  bool difference = false;
  if (UsableMarker(flags, marker)) {
    double step = 0;
    if (!MarkerDifference(position, marker->position, mode, &seconds, &step)) {
      const ZEL::String text = ZEL::GetResString(nullptr, IDS_MARKER_NOT_IN_BLOCK, false);
      out->vt = VT_BSTR;
      out->bstrVal = SysAllocString(text.c_str());
      return S_FALSE;
    }
    difference = true;
  } else {
    double time[2] = {};
    if (GetPositionTime(0, base, position, time) != S_OK) return E_FAIL;
    seconds = time[0];
    offset = time[1];
  }
  if (negative) {
    if ((base == 3 && !(flags & kBit29)) || (flags & 0x2000000))
      seconds = std::fmod(seconds, kSecondsPerDay);
    out->vt = VT_R8;
    out->dblVal = seconds;
    return S_OK;
  }
  WORD hint = 0x0C00;
  if (!difference && base == 3) {
    if ((mode & kBit30) && std::isfinite(offset)) seconds += offset;
    seconds += kDateOrigin;
    hint = (flags & kAbsolute) ? ((flags & kDateOnly) ? 0x0C02 : 0) : 0x0C01;
  } else if (!difference && base != 1 && base != 2) {
    return S_OK;
  }
  out->vt = VT_DATE;
  out->date = seconds / kSecondsPerDay;
  out->wReserved2 = hint;
  return S_OK;
}

// ---- Comment changes

STDMETHODIMP PageData::OnCommentsChanged(DWORD reserved, DWORD change, IRecordData *data,
                                         LONG count, LONG arrayCount, ITrevoComment **comments) {
  Guard g(m_lock);
  for (ULONG i = 0; i < SinkCount(); ++i) {
    ICommentsObserver *observer = nullptr;
    if (IOnlineDataSinkBase *s = SinkAt(i);
        s &&
        SUCCEEDED(
            s->QueryInterface(__uuidof(ICommentsObserver), reinterpret_cast<void **>(&observer))) &&
        observer) {
      observer->OnCommentsChanged(reserved, change, data, count, arrayCount, comments);
      observer->Release();
    }
  }
  if (count <= 0) return S_OK;
  const LONG trigger = Settings().triggerSource;
  const bool byComments = trigger == kTriggerComments || trigger == kTriggerEventCommentsA ||
                          trigger == kTriggerEventCommentsB;
  if ((comments && arrayCount > 0) || change != 1 || !byComments) return S_OK;
  if (IsSampling()) {
    RestartAtSamplingEnd();
  } else if (count > 1) {
    Update(kUpdateClear);
  }
  return S_OK;
}

// ---- Page descriptions

STDMETHODIMP PageData::GetPageDescription(DWORD kind, ULONGLONG id, LONG channel, DWORD flags,
                                          ZEL::String *text) {
  if (!text) return E_POINTER;
  IRecordDataServices *services = SourceServices();
  if (!services) return E_NOTIMPL;
  Guard g(m_lock);
  EnsurePaged(false);
  const bool none = id == kNoPage;
  LONG record = LONG(kDefaultRecord);
  if (!none) PageDataBase::GetSourceRecord(id, &record);
  ZEL::String value;
  services->DescribeChannelData(0, kind, DWORD(record), DWORD(channel), flags, &value);
  std::u16string all(value.c_str(), value.length());
  Page *page = none ? nullptr : GetPresentedPage(PageOf(id));
  if (page) {
    const PageInfo &info = page->Info();
    const LONG sub = SubPageOf(id);
    const bool isSub = sub >= 0 && sub < info.NumSubPages();
    const auto res = [](UINT string) { return ZEL::GetResString(nullptr, string, false); };
    ZEL::OFormatStringStream s(res(isSub ? IDS_SUBPAGE_DESCRIPTION : IDS_PAGE_DESCRIPTION));
    if (isSub) {
      s << LONG(sub + 1) << LONG(PageOf(id) + 1);
      ZEL::String excluded;
      if (info.IsSubPageRejected(sub)) {
        excluded = u" (";
        excluded += res(IDS_EXCLUDED);
        excluded += u")";
      }
      s << excluded;
    } else {
      s << LONG(PageOf(id) + 1);
      const int n = info.NumSubPages(), accepted = info.GetNumAcceptedSubPages();
      ZEL::String average;
      if (n > 1) {
        ZEL::OFormatStringStream a(res(IDS_AVERAGE_OF));
        if (accepted < n) {
          ZEL::OStringStream k;
          k << LONG(accepted) << u'/';
          a << k.str();
        } else {
          a << ZEL::String();
        }
        a << LONG(n);
        average = a.str();
      }
      s << average;
    }
    const DWORD timeFlags = (flags & kBit30) ? 0x0A00000u : 0x4A00000u;
    ZEL::String start;
    if (isSub)
      services->FormatPositionText(0, PackPosition(DWORD(record), 0), timeFlags, flags | 3, nullptr,
                                   &start);
    else
      FormatPositionText(0, PackPosition(DWORD(PageOf(id)), 0), timeFlags, flags | 3, nullptr,
                         &start);
    s << start;
    const LONG ticks = isSub ? info.GetPreTriggerTicks(sub) + info.GetPostTriggerTicks(sub, true)
                             : info.GetPageLengthTicks(true, false);
    const double period = isSub ? info.GetTickPeriod(sub) : page->TickPeriod();
    ZEL::TimeHMS duration = TimeFormat(0);
    const double length = double(ticks) * period;
    duration.SetTime(ZEL::TimeHMS::kModeRecord, TimeDate{}, TimeDate{}, length, true);
    duration.SetDecimalPlaces(2);
    duration.halfUnit = 0.51e-6;
    s << Written(duration, length < 60 ? 0x30000000u : 0x20000000u);
    LONGLONG samples = 0;
    if (IZELPageChannel *c = channel >= 0 ? page->ChannelAt(channel) : nullptr) {
      const auto *pc = static_cast<PageChannel *>(c);
      samples = LONGLONG(double(ticks) * boost::rational_cast<double>(pc->SamplesPerTick()) +
                         pc->SampleOffset());
    }
    s << samples;
    const ZEL::String pageText = s.str();
    all.append(pageText.c_str(), pageText.length());
  }
  services->Release();
  if (!all.empty() && all.back() == u'\n') all.pop_back();
  *text = all.empty() ? ZEL::GetResString(nullptr, IDS_OFF, false) : ZEL::String(all.c_str());
  return S_OK;
}

STDMETHODIMP PageData::DescribeRecordChannel(DWORD kind, DWORD record, DWORD channel, DWORD options,
                                             ZEL::String *text) {
  const ULONGLONG id = record == kDefaultRecord ? kNoPage : MakePageId(LONG(record), -1);
  return GetPageDescription(kind, id, LONG(channel), options, text);
}

// ---- Drawing enumerators

namespace {

// The largest column of a page that is not being filled: ceil(length / ticks per point).
LONGLONG LastColumn(LONG lengthTicks, double ticksPerPoint) {
  return LONGLONG(std::ceil(double(lengthTicks) / ticksPerPoint - 0.00000001));
}

}  // namespace

bool PageData::IsFillingPage(LONG page) const {
  return m_sampling && page == NumCompletePages();
}

STDMETHODIMP PageData::MakePolyLineEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                        ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                        DWORD option, IUnknown **out) {
  if (!out || !ticksPerPixel) return E_POINTER;
  *out = nullptr;
  if (ticksPerPixel[0] <= 0 || ticksPerPixel[1] <= 0) return E_INVALIDARG;
  Guard g(m_lock);
  EnsurePaged(false);
  const LONG page = RecordOf(start);
  const LONGLONG first = LONGLONG(DWORD(start));
  Page *p = GetPresentedPage(page);
  if (!p) return E_INVALIDARG;
  const Rational tpp(ticksPerPixel[0], ticksPerPixel[1]);
  const double r = double(ticksPerPixel[0]) / double(ticksPerPixel[1]);
  const WORD mode = WORD(option);
  LONGLONG perTick[2] = {1, 1};
  double offset = 0.0;
  if ((kind & 0x2000000u) &&
      SUCCEEDED(GetSampleRateAndOffset(kind, DWORD(page), channel, perTick, &offset)) &&
      perTick[0] > 0 && perTick[1] > 0) {
    const Rational spp = Rational(perTick[0], perTick[1]) * tpp;
    IPolyLineEnumEx *made = nullptr;
    if (spp >= Rational(1, 1) && spp != Rational(1, 1) && (mode == 0 || mode == 2)) {
      IEnumTripleFloatPixEx *pixels = nullptr;
      MakePixelRangeEnum(kind, channel, ticksPerPixel, start, endPixel, nullptr, 3, &pixels);
      if (!pixels) return S_FALSE;
      EnumPolyLineEx::MakeRangeEnum(pixels, scaling, &made);
      pixels->Release();
      *out = made;
      return S_OK;
    }
    const LONG a = TicksOf(std::trunc(double(first) * r));
    const LONG b = endPixel == std::numeric_limits<LONGLONG>::max()
                       ? kNoLimit
                       : TicksOf(std::trunc(double(endPixel) * r));
    IEnumFloatEx *samples = nullptr;
    const HRESULT hr = MakeValues(kind, VEKIds::DataSpacePages, channel, PackPosition(page, a), b,
                                  nullptr, &samples);
    if (!samples) return FAILED(hr) ? hr : S_FALSE;
    const LONGLONG perPoint[2] = {spp.numerator(), spp.denominator()};
    const auto form = mode == 0   ? EnumPolyLineEx::SampleForm::Linear
                      : mode == 2 ? EnumPolyLineEx::SampleForm::Step
                                  : EnumPolyLineEx::SampleForm::Points;
    // The samples start at the page start, so the point origin is the start point.
    EnumPolyLineEx::MakeSampleEnum(form, samples, perPoint, offset, perTick, offset, first,
                                   scaling, &made);
    samples->Release();
    *out = made;
    return made ? S_OK : S_FALSE;
  }
  IZELRecordChannel *rc = nullptr;
  GetRecordChannel(0xC0000000u, DWORD(page), channel, &rc);
  if (!rc) return E_INVALIDARG;
  if (!IsFillingPage(page))
    endPixel = std::min(endPixel, LastColumn(p->Info().GetPageLengthTicks(false, false), r));
  const HRESULT hr = rc->MakePolyLineEnum(kind, ticksPerPixel, first, endPixel, scaling, mode, out);
  rc->Release();
  return hr;
}

STDMETHODIMP PageData::MakePixelRangeEnum(DWORD kind, DWORD channel,
                                          const LONGLONG ticksPerPixel[2], ULONGLONG start,
                                          LONGLONG endPixel, const double *scaling, DWORD option,
                                          IEnumTripleFloatPixEx **out) {
  if (!out || !ticksPerPixel) return E_POINTER;
  *out = nullptr;
  if (ticksPerPixel[0] <= 0 || ticksPerPixel[1] <= 0) return E_INVALIDARG;
  Guard g(m_lock);
  EnsurePaged(false);
  const LONG page = RecordOf(start);
  const LONGLONG first = LONGLONG(DWORD(start));
  const double r = double(ticksPerPixel[0]) / double(ticksPerPixel[1]);
  Page *p = GetPresentedPage(page);
  if (p && p->Info().NumSubPages() > 1) {
    IZELRecordChannel *rc = nullptr;
    GetRecordChannel(kind, DWORD(page), channel, &rc);
    if (!rc) return S_FALSE;
    if (!IsFillingPage(page))
      endPixel = std::min(endPixel, LastColumn(p->Info().GetPageLengthTicks(false, false), r));
    const HRESULT hr =
        rc->MakePixelRangeEnum(kind, ticksPerPixel, first, endPixel, scaling, option, out);
    rc->Release();
    return hr;
  }
  const bool positioned = (kind & 0x2000000u) != 0;
  const bool atTrigger = (kind & 0x10000000u) != 0;
  if (!p && (positioned || atTrigger)) return E_FAIL;
  if (!Source()) return E_FAIL;
  LONG record = -1;
  PageDataBase::GetSourceRecord(MakePageId(page, -1), &record);
  const HRESULT hr =
      Source()->MakePixelRangeEnum(kind, channel, ticksPerPixel, PackPosition(record, 0),
                                   std::numeric_limits<LONGLONG>::max(), scaling, option, out);
  if (!*out) return hr;
  if (positioned && p->Info().NumSubPages() == 1) {
    LONG sourceRecord = -1, sourceTick = 0;
    if (ToSource(page, TicksOf(std::trunc(double(first) * r)), &sourceRecord, &sourceTick)) {
      LONGLONG skipped = 0;
      (*out)->Skip(LONGLONG(double(sourceTick) / r), &skipped);
    }
  }
  if (atTrigger) {
    ULONGLONG trigger = 0;
    PageDataBase::GetTriggerPosition(MakePageId(page, -1), &trigger, nullptr);
    RecordTimeInfo info{};
    RecordInfoOf(0, page, &info);
    const double origin = double(TickOf(trigger)) +
                          double(std::bit_cast<float>(DWORD(trigger >> 32))) - info.timeZeroTick;
    const double whole = std::ceil(origin);
    LONGLONG reached = 0;
    (*out)->SetTickRange(0, origin - whole, LONG(whole), kNoLimit, &reached);
    LONGLONG skipped = 0;
    (*out)->Skip(std::max(first, reached), &skipped);
  }
  return hr;
}

// ---- The pixel map, and operations pages do not have

STDMETHODIMP PageData::MakePixMap(DWORD kind, IRecordDataPixMap **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (LONG(kind) < 0) return RecordData::MakePixMap(static_cast<IRecordData *>(this), out);
  return VimbeData::PixMap::Make(static_cast<IZELPageData *>(this), out);
}
STDMETHODIMP PageData::Reserved1(DWORD) { return E_NOTIMPL; }
STDMETHODIMP PageData::Reserved2(DWORD) { return E_NOTIMPL; }
STDMETHODIMP PageData::MakeBlockingEnum(DWORD, DWORD, DWORD, DWORD, DWORD, IEnumShortEx **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetNumChannelsOfKind(DWORD, LONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::PositionToBlockPosition(ULONGLONG, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::BlockPositionToPosition(const ULONGLONG *, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetCompleteDataEnd(DWORD, ULONGLONG *) { return E_NOTIMPL; }
STDMETHODIMP PageData::GetTickIntervalRatio(DWORD, DWORD, LONGLONG[2]) { return E_NOTIMPL; }
STDMETHODIMP PageData::FindChannelSetup(ULONGLONG, IUnknown **) { return E_NOTIMPL; }
STDMETHODIMP PageData::CreateData(DWORD, IRecordData **) { return E_NOTIMPL; }
STDMETHODIMP PageData::ClearAllData() { return E_NOTIMPL; }
STDMETHODIMP PageData::SetSettingText(DWORD, DWORD, DWORD, LONG, const ZEL::String *,
                                      const ZEL::String *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetDataFormat(DWORD, DWORD, DWORD, DWORD *) { return E_NOTIMPL; }
STDMETHODIMP PageData::ReinsertRange(DWORD, ULONGLONG, ULONGLONG, IEnumIZELRecord *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::Save(DWORD, IStorage *, ULONGLONG, ULONGLONG) { return E_NOTIMPL; }
STDMETHODIMP PageData::Load(IStorage *) { return E_NOTIMPL; }
STDMETHODIMP PageData::DescribeChannelData(DWORD, DWORD, DWORD, DWORD, DWORD, ZEL::String *) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::QueryUnitsAndCalculation(DWORD, DWORD, DWORD, UnitConvRep **, IUnknown **) {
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
// The source tells of deleted data (start, end, the record values) and of records it inserted
// (first, end).
STDMETHODIMP PageData::OnDataChanged(ULONGLONG start, ULONGLONG end, DWORD first, DWORD recordEnd) {
  return DataDeleted(start, end, first, recordEnd);
}
STDMETHODIMP PageData::OnRecordsChanged(IUnknown *, DWORD first, DWORD recordEnd) {
  return RecordsInserted(first, recordEnd);
}
// A recalculated channel of the source is a changed channel.
STDMETHODIMP PageData::OnChannelRecalculated(IUnknown *, DWORD flags, ULONGLONG channelId, DWORD,
                                             ULONGLONG, ULONGLONG, DWORD, DWORD) {
  return ChannelChanged(flags, channelId);
}
STDMETHODIMP PageData::MakeCommentEnumAt(DWORD, LONG, LONG, ULONGLONG, LONG, LONG, IUnknown **) {
  return E_NOTIMPL;
}
STDMETHODIMP PageData::GetLastCommentNumber(LONG *) { return E_NOTIMPL; }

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
  return qv::QueryInterfaceList<IGenericClassObject, qv::Via<IVEKClassObject, IGenericClassObject>,
                                IZELPageDataClass>(this, iid, out);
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
