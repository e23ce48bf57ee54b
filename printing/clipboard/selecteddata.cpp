/*
 * Serves a stretch of recorded data to OLE receivers, either from a copied sub-range or straight
 * from the open document. ClipboardDataCreator settles the span and channels, builds a snapshot
 * and adds its renderers. A data request goes through Find to a matching renderer, which is handed
 * the object to read from, and falls to the framework's inner object when none matches. Document
 * events arrive through the observer face and bring span, times, channels and moniker up to date
 * before sinks are told. The clipboard's export options live outside the object, and MakeMoniker
 * takes its channels from them, so they must be set first.
 */
#include "printing/clipboard/selecteddata.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "controls/edits/channeltitles.h"
#include "data/comments/comment.h"
#include "framework/vekids.h"
#include "platform/com/objbase.h"
#include "framework/application.h"
#include "platform/win/msgbox.h"
#include "printing/clipboard/itemmoniker.h"
#include "printing/clipboard/textwriter.h"
#include "utility/text/resstring.h"

namespace TrevoLib {

namespace {

// A request for TYMED_HGLOBAL | TYMED_ISTREAM (1 | 4 = 5) therefore does not match a renderer
// offering TYMED_HGLOBAL (1). The target device and lindex are not compared.
bool SameRequest(const FORMATETC &offered, const FORMATETC &asked) {
  // The medium kind must be equal, not merely one of several asked for.
  return offered.cfFormat == asked.cfFormat && offered.tymed == asked.tymed &&
         offered.dwAspect == asked.dwAspect;
}

// The form OLE uses for "any data at all". DAdvise accepts it separately, because it names no
// single format that Find could match.
bool IsWildcard(const FORMATETC &f) {
  return f.cfFormat == 0 && !f.ptd && f.dwAspect == DWORD(-1) && f.lindex == -1 &&
         f.tymed == DWORD(-1);
}

// The registered data-object class, or a class object of this process's own while start-up
// has registered none.
IVEKDataObjectClass *DataObjectClass() {
  // Asked on each call, so a class registered later takes over for objects made from then on. The
  // fallback is made once and reused; the result can be null, which is why MakeInner tests it.
  if (IVEKDataObjectClass *registered = VEK::GetDataObjectClass()) return registered;
  static IVEKDataObjectClass *own = [] {
    IVEKDataObjectClass *made = nullptr;
    VEK::CreateDataObjectClass(&made);
    return made;
  }();
  return own;
}

}  // namespace

// Leaves m_startPos and m_endPos unset, since a snapshot's span is asked of the copy itself (see
// GetSpan). The selection is cloned so that later changes to the caller's selection do not reach
// this object.
SelectedData::SelectedData(ITrevoDataSubRange *copy, IAutoTrevoSelection *selection,
                           const ZEL::Bitset &channels, const ChannelsDisplayInfo &display,
                           const double startTime[2], const double endTime[2], bool noOptionsDialog,
                           IAutoTrevoDoc *document)
    : m_subRange(copy),
      m_document(document),
      m_channels(channels),
      m_display(display),
      m_startTime{startTime[0], startTime[1]},
      m_endTime{endTime[0], endTime[1]},
      m_noOptionsDialog(noOptionsDialog) {
  if (selection) selection->Clone(&m_selection.p);
  RefreshSettings();
  TakeTimeFormat();
  MakeInner();
  // Only the document's closing and renaming concern a snapshot.
  Observe(document);
}

// The times start as {0, NAN} and keep that value when the selection holds no range. The members
// set in the body come first because TakeTimeFormat, RefreshSettings and MakeInner work from them.
SelectedData::SelectedData(IAutoTrevoDoc *document, IRecordData *data,
                           IAutoTrevoSelection *selection, IUnknown *layoutSource,
                           const ChannelsDisplayInfo &display, bool linkToSelection,
                           bool noOptionsDialog)
    : m_display(display),
      m_startTime{0, NAN},
      m_endTime{0, NAN},
      m_noOptionsDialog(noOptionsDialog) {
  m_liveData = data;
  m_layoutSource = layoutSource;
  m_document = document;
  m_linkToSelection = linkToSelection;
  TakeTimeFormat();
  if (selection) selection->Clone(&m_selection.p);
  LONG channels = 0;
  if (data) data->GetNumChannels(Trevo::kAllKinds, &channels);
  for (LONG c = 0; c < channels; ++c) {
    VARIANT_BOOL picked = VARIANT_FALSE;
    if (m_selection) m_selection->IsChannelSelected(c, &picked);
    m_channels.SetBit(ULONG(c), picked != VARIANT_FALSE);
  }
  // TakeRange has to run first: it fills m_startPos and m_endPos, which the conversion to times
  // then reads.
  if (m_selection && TakeRange(m_selection) && data)
    data->PositionsToTimes(Trevo::kAllKinds, m_startPos, m_endPos, m_startTime, m_endTime);
  RefreshSettings();
  MakeInner();
  Observe(document);
}

// The count is still 0 while a constructor runs, so a passing AddRef and Release by the subject
// would delete the half-built object; Hold and Unhold bracket the calls to prevent that.
void SelectedData::Observe(IAutoTrevoDoc *document) {
  // The document's events, until it closes.
  m_refs.Hold();
  // If attaching fails the subject is dropped again, so a non-null m_documentSubject means that
  // the observer is attached and must be detached once.
  if (document &&
      SUCCEEDED(document->QueryInterface(IID_ISubject,
                                         reinterpret_cast<void **>(&m_documentSubject.p))) &&
      m_documentSubject && FAILED(m_documentSubject->Attach(&m_observer)))
    m_documentSubject.Release();
  m_refs.Unhold();
}

// Replaces the stored face even when there is no document or it gives none; m_settings is then
// null.
void SelectedData::RefreshSettings() {
  CComPtr<IUnknown> settings;
  if (m_document) m_document->DisplaySettingsFace(&settings.p);
  m_settings = settings;
}

void SelectedData::MakeInner() {
  // The inner object's faces count on this object: hold it while they are asked for.
  m_refs.Hold();
  // Passing this object as the outer one makes it an aggregate: the inner object's faces share
  // this object's count and identity, while m_inner is the one reference that keeps the inner
  // object alive.
  if (IVEKDataObjectClass *cls = DataObjectClass())
    cls->CreateInner(static_cast<IVEKDataObject *>(this), &m_inner.p);
  // A counted m_innerData would be a reference of this object to itself, and the count could then
  // never fall to 0. The plain pointer stays valid for as long as m_inner is held.
  if (m_inner &&
      SUCCEEDED(m_inner->QueryInterface(IID_IVEKDataObjectInner,
                                        reinterpret_cast<void **>(&m_innerData))) &&
      m_innerData)
    m_innerData->Release();  // the reference came to this object
  m_refs.Unhold();
}

bool SelectedData::TakeRange(IAutoTrevoSelection *selection) {
  VARIANT_BOOL range = VARIANT_FALSE;
  TickPosition a{}, b{};
  if (!selection || FAILED(selection->IsRangeSelection(&range)) || range == VARIANT_FALSE ||
      FAILED(selection->GetRange(&a, &b)))
    return false;
  // The record goes in the upper 32 bits and the tick in the lower: block 2, offset 100 gives
  // 0x0000000200000064. The DWORD cast on the offset keeps a negative value from spreading its
  // sign bits over the record half.
  m_startPos = ULONGLONG(DWORD(a.block)) << 32 | DWORD(a.offset);
  m_endPos = ULONGLONG(DWORD(b.block)) << 32 | DWORD(b.offset);
  return true;
}

// The outputs are written only on success, and either may be null. A caller that ignores the
// result, as ShowTextOptions does, must preset its variables.
bool SelectedData::GetSpan(ULONGLONG *start, ULONGLONG *end) const {
  ULONGLONG a = 0, b = 0;
  if (m_liveData) {
    if (m_startPos == kUnsetPosition || m_endPos == kUnsetPosition) return false;
    a = m_startPos;
    b = m_endPos;
  } else if (!m_subRange || FAILED(m_subRange->GetStart(&a)) || FAILED(m_subRange->GetEnd(&b))) {
    return false;
  }
  if (start) *start = a;
  if (end) *end = b;
  return true;
}

// ---------------------------------------------------------------------------------------
// The document's events

HRESULT SelectedData::OnDocumentEvent(DWORD id, const ULONG_PTR *args) {
  // Tested before m_document, so closing is handled whether or not a document pointer is held.
  // Afterwards m_document is null and the next test stops later events. Title and path changes
  // concern snapshots too; the events below that need live data.
  if (id == VEKIds::FrameworkDocumentEvent8) {
    OnDocumentClosing();
    return S_OK;
  }
  if (!m_document) return S_OK;
  if (id == VEKIds::FrameworkDocumentEvent0 || id == VEKIds::FrameworkDocumentEvent1) return OnTitleOrPathChanged();
  if (!m_liveData) return S_OK;
  if (id == VEKIds::Document_0()) {
    OnSelectionChanged();
  } else if (id == VEKIds::Document_10()) {
    OnCommentsChanged(args);
  } else if (id == VEKIds::Document_7() || id == VEKIds::Document_8()) {
    RefreshSettings();
    NotifyDataChange();
  } else if (id == VEKIds::Document_4()) {
    RefreshSettings();
    // Unbound, the link keeps naming the same stretch of time while records move.
    ULONGLONG start = 0, end = 0;
    // The times are the fixed side here and the positions are worked out from them again. When the
    // conversion fails, the old positions stay.
    if (!m_linkToSelection && m_startPos != kUnsetPosition &&
        SUCCEEDED(m_liveData->TimesToPositions(Trevo::kAllKinds, m_startTime, m_endTime, &start,
                                               &end))) {
      m_startPos = start;
      m_endPos = end;
    }
    NotifyDataChange();
  }
  return S_OK;
}

void SelectedData::OnCommentsChanged(const ULONG_PTR *args) {
  if (!args) return;
  const LONG count = LONG(args[0]);
  auto *const *comments = reinterpret_cast<ITrevoComment *const *>(args[1]);
  const ULONG_PTR change = args[2];
  if (change != 0 && change != 2) return;  // removals do not concern the range
  // With 100 or more comments the sinks are told at once, without looking up each position; up to
  // 99 are checked one by one until the first that lies in the range.
  if (count > 99) {
    NotifyDataChange();
    return;
  }
  if (!comments || m_startPos == kUnsetPosition || m_endPos == kUnsetPosition) return;
  // Data positions compared by record, then by tick.
  auto key = [](ULONGLONG p) { return std::make_pair(LONG(p >> 32), LONG(DWORD(p))); };
  for (LONG i = 0; i < count; ++i) {
    CComPtr<ITrevoCommentEx> comment;
    ULONGLONG at = 0;
    if (!comments[i] ||
        FAILED(comments[i]->QueryInterface(IID_ITrevoCommentEx,
                                           reinterpret_cast<void **>(&comment.p))) ||
        !comment || FAILED(comment->GetRecordPosition(&at)))
      continue;
    // The start is included and the end is not: for a range from record 2, tick 100 to record 3,
    // tick 50, a comment at 3:49 counts and one at 3:50 does not. Both halves compare as signed
    // numbers, so a tick of 0xFFFFFFFF is -1 and sorts before tick 0 of its record, where the raw
    // 64-bit values would put it last.
    if (key(m_startPos) <= key(at) && key(at) < key(m_endPos)) {
      NotifyDataChange();
      return;
    }
  }
}

HRESULT SelectedData::OnTitleOrPathChanged() {
  // The document's registration is renewed before the moniker is composed, so that sinks hear the
  // new name only after the running object table has been brought up to date.
  m_document->RefreshRunningObject();
  const HRESULT hr = MakeMoniker();
  if (FAILED(hr)) return hr;
  Rename(m_moniker);
  return hr;
}

void SelectedData::OnDocumentClosing() {
  // Detaching the observer and disconnecting remote clients can both give up references to this
  // object; the local one keeps it alive to the end of the method.
  CComPtr<IVEKDataObject> hold(this);
  if (m_documentSubject) {
    // The member is emptied before Detach is called, so IsObserving is already false during that
    // call and the destructor will not detach a second time.
    CComPtr<ISubject> subject;
    subject.Attach(m_documentSubject.Detach());
    subject->Detach(&m_observer);
  }
  // Sinks are told before CoDisconnectObject cuts the remote connections; in the reverse order,
  // those in other processes could no longer be tied to this object.
  SendOnClose();
  CoDisconnectObject(static_cast<IVEKDataObject *>(this), 0);
  m_document = nullptr;
  m_layoutSource.Release();
  m_settings.Release();
}

// OnDocumentEvent calls this only with a document and live data present, so neither pointer is
// tested here.
void SelectedData::OnSelectionChanged() {
  if (!m_linkToSelection) return;
  CComPtr<IAutoTrevoSelection> current;
  if (FAILED(m_document->GetSelection(&current.p)) || !current) return;
  VARIANT_BOOL point = VARIANT_FALSE;
  // A mere point selects no stretch of data, so the link stays on the last range.
  if (SUCCEEDED(current->IsPointSelection(&point)) && point != VARIANT_FALSE) return;
  m_selection.Release();
  current->Clone(&m_selection.p);
  if (!m_selection) return;
  ULONGLONG start = 0, end = 0;
  if (FAILED(GatherChannelsDisplayInfo(m_liveData, m_layoutSource, m_selection, m_display, &start,
                                       &end)))
    return;
  RefreshSettings();
  LONG channels = 0;
  m_liveData->GetNumChannels(Trevo::kAllKinds, &channels);
  ZEL::Bitset chosen;
  for (LONG c = 0; c < channels; ++c) {
    VARIANT_BOOL picked = VARIANT_FALSE;
    m_selection->IsChannelSelected(c, &picked);
    chosen.SetBit(ULONG(c), picked != VARIANT_FALSE);
  }
  m_channels = chosen;
  // MakeMoniker takes its channels from these options and not from m_channels, so they must be set
  // before the call below.
  Trevo::DataExportOptions::Clipboard().SetChannels(chosen);
  double startTime[2] = {0, NAN}, endTime[2] = {0, NAN};
  if (FAILED(m_liveData->PositionsToTimes(Trevo::kAllKinds, start, end, startTime, endTime)))
    return;
  // Positions and times are stored together, and only after the conversion has succeeded, so the
  // two always describe the same stretch.
  m_startPos = start;
  m_endPos = end;
  std::memcpy(m_startTime, startTime, sizeof startTime);
  std::memcpy(m_endTime, endTime, sizeof endTime);
  MakeMoniker();
  // The holder may fetch the new data during this call, so span, channels and settings have to be
  // in place by now.
  NotifyDataChange();
  Rename(m_moniker);
}

// m_adviseHolder is null until the first successful DAdvise, in which case nobody is listening.
// For sinks registered without ADVF_NODATA the holder calls GetData on this object before it
// passes the change on.
void SelectedData::NotifyDataChange() {
  if (m_adviseHolder) m_adviseHolder->SendOnDataChange(static_cast<IDataObject *>(this), 0, 0);
}

// The observer face is a member of this object, so a subject that still listed it would call into
// freed memory.
SelectedData::~SelectedData() {
  if (m_documentSubject) m_documentSubject->Detach(&m_observer);
  // The renderers and the inner object go before the copy they read.
  m_renderers.clear();
  m_innerData = nullptr;
  m_inner.Release();
}

// The observer face is a separate member object, hence qv::Member; its own QueryInterface, AddRef
// and Release forward here, so both share one identity and one count.
STDMETHODIMP SelectedData::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKDataObject, IDataObject, IOleObject,
                                qv::Member<&SelectedData::m_observer, IObserver>>(this, iid, out);
}

STDMETHODIMP_(ULONG) SelectedData::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) SelectedData::Release() { return m_refs.Release(this); }

// The pointer returned is not counted; m_renderers keeps the renderer alive. With two equal
// formats, the one added first wins.
IVEKDataRenderer *SelectedData::Find(const FORMATETC *format) const {
  for (const CComPtr<IVEKDataRenderer> &renderer : m_renderers) {
    FORMATETC offered{};
    if (SUCCEEDED(renderer->GetFormatEtc(&offered)) && SameRequest(offered, *format))
      return renderer;
  }
  return nullptr;
}

STDMETHODIMP SelectedData::GetData(FORMATETC *format, STGMEDIUM *medium) {
  if (!format || !medium) return E_INVALIDARG;
  std::memset(medium, 0, sizeof *medium);
  if (IVEKDataRenderer *renderer = Find(format)) {
    // A rendering that fails or throws answers a failure with an empty medium, so that the
    // receiver does not take a null handle for the data.
    try {
      renderer->Render(0, this, medium);
    } catch (...) {
      std::memset(medium, 0, sizeof *medium);
    }
    // hGlobal shares its storage with the medium's other handles and interface pointers, so this
    // test covers metafiles and streams as well as global memory.
    if (medium->hGlobal) return S_OK;
    std::memset(medium, 0, sizeof *medium);
    return E_FAIL;
  }
  return m_innerData ? m_innerData->GetData(format, medium) : DV_E_FORMATETC;
}

STDMETHODIMP SelectedData::GetDataHere(FORMATETC *format, STGMEDIUM *medium) {
  return m_innerData ? m_innerData->GetDataHere(format, medium) : E_NOTIMPL;
}

STDMETHODIMP SelectedData::QueryGetData(FORMATETC *format) {
  if (!format) return E_INVALIDARG;
  return Find(format) ? S_OK : DV_E_FORMATETC;
}

STDMETHODIMP SelectedData::GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) {
  // With DATA_S_SAMEFORMATETC the receiver goes on using its own request, and a null ptd is the
  // one field that has to be set.
  if (out) out->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

STDMETHODIMP SelectedData::SetData(FORMATETC *format, STGMEDIUM *medium, BOOL release) {
  return m_innerData ? m_innerData->SetData(format, medium, release) : E_NOTIMPL;
}

STDMETHODIMP SelectedData::EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return m_innerData ? m_innerData->EnumFormatEtc(direction, out) : E_FAIL;
}

STDMETHODIMP SelectedData::DAdvise(FORMATETC *format, DWORD flags, IAdviseSink *sink,
                                   DWORD *connection) {
  if (connection) *connection = 0;
  if (!format || (!IsWildcard(*format) && FAILED(QueryGetData(format))))
    return OLE_E_ADVISENOTSUPPORTED;
  // Made on first use, since many data objects never get a sink.
  if (!m_adviseHolder) {
    const HRESULT hr = CreateDataAdviseHolder(&m_adviseHolder.p);
    if (FAILED(hr)) return hr;
  }
  return m_adviseHolder->Advise(this, format, flags, sink, connection);
}

STDMETHODIMP SelectedData::DUnadvise(DWORD connection) {
  return m_adviseHolder ? m_adviseHolder->Unadvise(connection) : E_UNEXPECTED;
}

STDMETHODIMP SelectedData::EnumDAdvise(IEnumSTATDATA **out) {
  if (out) *out = nullptr;
  return m_innerData ? m_innerData->EnumDAdvise(out) : E_NOTIMPL;
}

STDMETHODIMP SelectedData::KeepOnClipboard(VARIANT_BOOL *keep) {
  if (!keep) return E_POINTER;
  static const ZEL::String text = ZEL::GetResString(nullptr, kStringKeepOnClipboard, true);
  HWND owner = nullptr;
  ZEL::String caption;
  if (IVEKApplication *app = VEK::GetApplication()) {
    if (FAILED(app->GetMainWindow(&owner))) owner = nullptr;
    BSTR name = nullptr;
    if (SUCCEEDED(app->GetProductName(&name)) && name) caption = ZEL::String::FromBSTR(&name);
  }
  // No is the default button, so pressing Enter does not keep the data. Without an application
  // object the box has neither owner nor caption.
  const int answer = VEK::AppMessageBox(owner, text.c_str(), caption.c_str(),
                                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TASKMODAL,
                                        kKeepOnClipboardBox);
  *keep = answer == IDYES ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT SelectedData::AddRenderer(DWORD, IVEKDataRenderer *renderer) {
  if (!renderer) return E_POINTER;
  // AddRenderers passes objects straight from new and keeps no pointer to them, so a reference is
  // taken before the first call. If GetFormatEtc fails, that reference is dropped on return.
  CComPtr<IVEKDataRenderer> hold(renderer);
  FORMATETC format{};
  const HRESULT hr = renderer->GetFormatEtc(&format);
  if (FAILED(hr)) return hr;
  m_renderers.push_back(hold);
  // A format has to be known in two places: GetData looks in m_renderers, while EnumFormatEtc
  // lists what the inner object was told.
  return m_innerData ? m_innerData->AddFormat(&format) : S_OK;
}

HRESULT SelectedData::GetMoniker(IMoniker **moniker) {
  if (moniker) *moniker = nullptr;
  if (!m_moniker) {
    const HRESULT hr = MakeMoniker();
    if (FAILED(hr)) return hr;
  }
  if (!m_moniker) return E_FAIL;  // the document has no moniker of its own yet
  if (moniker) {
    m_moniker.p->AddRef();
    *moniker = m_moniker;
  }
  return S_OK;
}

// The old moniker survives a failure to make the item, because it is released only after that
// step. A document without a file moniker leaves m_moniker null with S_OK, which GetMoniker then
// turns into E_FAIL.
HRESULT SelectedData::MakeMoniker() {
  if (!m_document) return E_FAIL;
  CComPtr<IMoniker> item;
  const TimeDate start{m_startTime[0], m_startTime[1]}, end{m_endTime[0], m_endTime[1]};
  const HRESULT hr = MakeSelectionItemMoniker(
      start, end, Trevo::DataExportOptions::Clipboard().channels, m_useUtc, m_linkToSelection,
      &item.p);
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> file;
  CComPtr<IMoniker> document;
  if (SUCCEEDED(m_document->GetFileMoniker(&file.p)) && file)
    file->QueryInterface(IID_IMoniker, reinterpret_cast<void **>(&document.p));
  m_moniker.Release();
  // FALSE lets ComposeWith fall back to a generic composite when the document's moniker has no
  // composition of its own for an item moniker.
  if (document && FAILED(document->ComposeWith(item, FALSE, &m_moniker.p))) m_moniker.Release();
  return hr;
}

HRESULT SelectedData::GetItemText(ZEL::String &text) const {
  text = ZEL::String();
  ZEL::Bitset channels = m_channels;
  // With a selection the channels are asked afresh, so neither m_channels nor the dialog's choice
  // affects this text.
  if (m_selection) {
    LONG count = 0;
    if (IRecordData *data = GetRecordData()) data->GetNumChannels(Trevo::kAllKinds, &count);
    channels = ZEL::Bitset();
    for (LONG c = 0; c < count; ++c) {
      VARIANT_BOOL picked = VARIANT_FALSE;
      m_selection->IsChannelSelected(c, &picked);
      if (picked != VARIANT_FALSE) channels.SetBit(ULONG(c), true);
    }
  }
  const TimeDate start{m_startTime[0], m_startTime[1]}, end{m_endTime[0], m_endTime[1]};
  ZEL::String written;
  // Written to a local string first, so that text stays empty if writing fails part of the way.
  if (FAILED(WriteSelectionItemText(start, end, channels, m_useUtc, nullptr, nullptr, written)))
    return E_FAIL;
  text = written;
  return S_OK;
}

// Bit 30 is the UTC flag, but the whole value is kept: 0x40000002 sets m_useUtc and is stored as
// 0x40000002. When there is no document or it fails, both members keep their earlier values, which
// lets TimeFormat answer after closing.
void SelectedData::TakeTimeFormat() {
  LONG format = 0;
  if (m_document && SUCCEEDED(m_document->GetTimeFormat(&format))) {
    m_useUtc = (DWORD(format) & 0x40000000u) != 0;
    m_timeFormat = DWORD(format);
  }
}

DWORD SelectedData::TimeFormat() {
  TakeTimeFormat();
  return m_timeFormat;
}

namespace {

// A static inside the function exists from its first use, so a runner can be installed during
// start-up regardless of the order in which globals are built.
TextOptionsRunner &Runner() {
  static TextOptionsRunner runner;
  return runner;
}

}  // namespace

void SetTextOptionsRunner(TextOptionsRunner runner) { Runner() = std::move(runner); }

bool SelectedData::ShowTextOptions(HWND parent, bool offerLink) {
  // Shared by all objects of the class: while one shows its dialog, a request to another also goes
  // ahead without a second dialog.
  static bool open = false;
  if (open) return true;  // a request from within the open dialog's run
  IRecordData *data = GetRecordData();
  if (Trevo::NumRecords(data) == 0) return true;
  ULONGLONG start = 0, end = 0;
  GetSpan(&start, &end);
  LONG count = 0;
  if (FAILED(data->GetNumChannels(Trevo::kAllKinds, &count)) || count < 0) count = 0;
  ZEL::Bitset offered;
  // Only the record halves are passed, so the search goes by whole records: position
  // 0x0000000200000064 asks from record 2, whatever the tick.
  if (FAILED(data->FindChannelsWithData(Trevo::kAllKinds, DWORD(start >> 32), DWORD(end >> 32),
                                        &offered)))
    offered = ZEL::Bitset();
  // Among the selection's channels; a selection naming none (everything selected) takes
  // every channel, as the copy does.
  if (m_selection) {
    ZEL::Bitset selected;
    bool any = false;
    for (LONG c = 0; c < count; ++c) {
      VARIANT_BOOL picked = VARIANT_FALSE;
      m_selection->IsChannelSelected(c, &picked);
      selected.SetBit(ULONG(c), picked != VARIANT_FALSE);
      any = any || picked != VARIANT_FALSE;
    }
    // With data in channels 0, 1 and 3 and a selection of 1 and 2, only channel 1 is offered. A
    // selection that names no channel leaves all three, where intersecting would leave nothing.
    if (any) offered.IntersectWith(selected);
  }
  Trevo::DataExportOptions &options = Trevo::DataExportOptions::Clipboard();
  options.channelLimit = count;
  options.SetChannels(offered);
  options.secondaryChannels = options.channels;
  options.thirdChannels = options.channels;
  options.ignoreRegionalSettings = Trevo::DataExportOptions::RememberedIgnoreRegionalSettings();

  // The document again from the subject observed, when it was not given.
  if (!m_document && m_documentSubject) {
    CComPtr<IAutoTrevoDoc> document;
    m_documentSubject->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&document.p));
    m_document = document;  // not counted, as given
  }
  bool cancelled = false;
  // The dialog edits a local copy, so a cancelled one leaves m_linkToSelection as it was.
  bool link = m_linkToSelection;
  if (!m_noOptionsDialog) {
    static const ZEL::String caption =
        ZEL::GetResString(nullptr, kStringTextOptionsCaption, true);
    ChannelTitles titles;
    // The last argument of GetChannelTitles is the highest index, 3 for 4 channels. With a count
    // of 0 the subtraction would wrap round to a huge unsigned number, hence the test.
    if (m_document && count > 0) {
      CComPtr<IChannelTitleSource> source;
      m_document->QueryInterface(IID_IChannelTitleSource, reinterpret_cast<void **>(&source.p));
      if (source) titles = ZELControls::GetChannelTitles(source, unsigned(count - 1));
    }
    open = true;
    int answer = IDOK;
    // An exception counts as Cancel and goes no further, so open is cleared on each path. Left
    // set, it would suppress the dialog for the rest of the run.
    try {
      if (Runner())
        answer = Runner()(parent, caption, titles, options, offerLink ? &link : nullptr);
    } catch (...) {
      answer = IDCANCEL;
    }
    open = false;
    if (answer == IDOK)
      Trevo::DataExportOptions::RememberedIgnoreRegionalSettings() =
          options.ignoreRegionalSettings;
    else
      cancelled = true;
  }
  // Done after Cancel as well, so the shown channels then follow whatever the options hold at that
  // point.
  m_display.SetShown(options.channels);
  if (!cancelled && offerLink) m_linkToSelection = link;
  m_optionsShown = true;
  // Both the options' channels and the link flag go into the item moniker, so it is made again
  // only once they are settled.
  MakeMoniker();
  return !cancelled;
}

// The local reference ends on return, so the caller gets an uncounted pointer and must not release
// it.
IRecordData *SelectedData::GetRecordData() const {
  if (m_liveData) return m_liveData;
  if (!m_subRange) return nullptr;
  CComPtr<IRecordData> data;
  m_subRange->GetData(&data.p);
  return data;  // the copy keeps it
}

// ---------------------------------------------------------------------------------------
// The creator

HRESULT ClipboardDataCreator::Create(IUnknown *layoutSource, IAutoTrevoDoc *document,
                                     IAutoTrevoSelection *selection, const DataKindRecord *source,
                                     bool makeObject, bool noOptionsDialog, SelectedData **out) {
  if (out) *out = nullptr;
  if (!document) return E_POINTER;
  VARIANT_BOOL range = VARIANT_FALSE;
  // Stays false without a selection, so GetRange below is reached only when there is one.
  if (selection) selection->IsRangeSelection(&range);
  DataKindRecord kind = kMainDataKind;
  if (source) {
    kind = *source;
  } else if (selection) {
    DataSpaceId space;
    if (SUCCEEDED(selection->GetDataSpace(&space))) kind = {space.id, space.word};
  }
  CComPtr<IRecordData> data;
  document->GetRecordDataOfKind(0, &kind, &data.p);
  ULONGLONG start = 0, end = 0;
  if (range != VARIANT_FALSE) {
    TickPosition a{}, b{};
    selection->GetRange(&a, &b);
    start = ULONGLONG(DWORD(a.block)) << 32 | DWORD(a.offset);
    end = ULONGLONG(DWORD(b.block)) << 32 | DWORD(b.offset);
  } else if (const DWORD records = Trevo::NumRecords(data)) {
    // The end is the last record's index with its length as the tick: 3 records, the last 5000
    // ticks long, give 2 << 32 | 5000 = 0x0000000200001388. Without records both ends stay 0, and
    // Build refuses data whose end is 0.
    end = ULONGLONG(records - 1) << 32 | DWORD(Trevo::RecordLength(data, records - 1));
  }
  return Build(layoutSource, document, start, end, selection, &kind, makeObject, noOptionsDialog,
               out);
}

HRESULT ClipboardDataCreator::Build(IUnknown *layoutSource, IAutoTrevoDoc *document,
                                    ULONGLONG start, ULONGLONG end, IAutoTrevoSelection *selection,
                                    const DataKindRecord *source, bool makeObject,
                                    bool noOptionsDialog, SelectedData **out) {
  if (out) *out = nullptr;
  if (!document) return E_POINTER;
  const DataKindRecord kind = source ? *source : kMainDataKind;
  CComPtr<IRecordData> data;
  document->GetRecordDataOfKind(0, &kind, &data.p);
  // The view's channel layout over the whole data; no data at all gives no object.
  ChannelsDisplayInfo display(64);
  ULONGLONG dataEnd = 0;
  if (!data ||
      FAILED(GatherChannelsDisplayInfo(data, layoutSource, nullptr, display, nullptr, &dataEnd)) ||
      dataEnd == 0)
    return E_FAIL;
  // The chosen channels: the selection's, or every channel when it names none.
  LONG channels = 0;
  data->GetNumChannels(Trevo::kAllKinds, &channels);
  ZEL::Bitset shown;
  bool any = false;
  for (LONG c = 0; c < channels && selection; ++c) {
    VARIANT_BOOL picked = VARIANT_FALSE;
    selection->IsChannelSelected(c, &picked);
    shown.SetBit(ULONG(c), picked != VARIANT_FALSE);
    any = any || picked != VARIANT_FALSE;
  }
  if (!any)
    for (LONG c = 0; c < channels; ++c) shown.SetBit(ULONG(c), true);
  double startTime[2] = {0, NAN}, endTime[2] = {0, NAN};
  if (FAILED(data->PositionsToTimes(Trevo::kAllKinds, start, end, startTime, endTime)))
    return E_FAIL;
  // By now the data, its layout and the range's times have proved usable, so a caller can learn
  // whether a copy is possible without paying for one.
  if (!makeObject) return S_OK;
  CComPtr<IRecordDataServices> services;
  CComPtr<IUnknown> copied;
  CComPtr<ITrevoDataSubRange> copy;
  if (FAILED(
          data->QueryInterface(IID_IRecordDataServices, reinterpret_cast<void **>(&services.p))) ||
      !services || FAILED(services->GetSubRange(0, start, end, &copied.p)) || !copied ||
      FAILED(copied->QueryInterface(IID_ITrevoDataSubRange, reinterpret_cast<void **>(&copy.p))) ||
      !copy)
    return E_FAIL;
  auto *object = new SelectedData(copy, selection, shown, display, startTime, endTime,
                                  noOptionsDialog, document);
  // The object starts at a count of 0; this reference keeps it alive while renderers are added. It
  // then passes to the caller or, with no out pointer, is released, which deletes the object.
  object->AddRef();
  AddRenderers(object);
  if (out)
    *out = object;
  else
    object->Release();
  return S_OK;
}

// The order matters: it is the order in which formats are listed, and receivers commonly take the
// first one they understand, so the native format precedes text and picture.
void ClipboardDataCreator::AddRenderers(SelectedData *object) {
  if (!object) return;
  object->AddRenderer(0, new ZELRenderer::TrevoDataAsCustom(m_window));
  object->AddRenderer(0, new ZELRenderer::TrevoDataAsText(m_window));
  object->AddRenderer(0, new ZELRenderer::TrevoDataAsMetafileRenderer(m_window));
}

}  // namespace TrevoLib
