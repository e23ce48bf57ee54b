// The Document object: binding, dispatch by name and id, the connection point, the events,
// and the file-like faces (IPersistFile, IOleItemContainer).
#include "trevo/automation/automation.h"

#include <algorithm>

#include "catalogue/catalogue.h"
#include "framework/application.h"
#include "framework/vekcore.h"
#include "messages/macro/macroplayer.h"
#include "messages/script/scriptface.h"
#include "platform/com/objidl_moniker.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/docview/docmanag.h"
#include "platform/win/message.h"
#include "printing/clipboard/itemmoniker.h"
#include "printing/clipboard/selecteddata.h"
#include "trevo/automation/autoapplication.h"
#include "trevo/automation/automation_internal.h"
#include "trevo/document/docclipboard.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/docservices.h"
#include "trevo/document/trevodocument.h"
#include "trevodoccore/corequorvanedocument.h"

namespace ZEL {

namespace {

// The item parsers of the clipboard code: a selection or a data pad range.
bool ParseItem(const std::u16string &item) {
  // The host is asked first, and any answer it gives is final, including false. Only an empty
  // optional lets the two text parsers below decide.
  if (std::optional<bool> reads = Trevo::Host::Get().ParseLinkItem(item)) return *reads;
  TimeDate start, end;
  ZEL::Bitset channels;
  LONG sheet, r0, r1, c0, c1;
  // The parsed values are thrown away; only whether the text reads matters here. The data pad
  // parser runs only when the selection parser has refused the text.
  return SUCCEEDED(TrevoLib::ParseSelectionItemText(item.c_str(), &start, &end, &channels,
                                                    TrevoLib::kMaxItemChannels)) ||
         SUCCEEDED(TrevoLib::ParseDataPadItemText(item.c_str(), &sheet, &r0, &r1, &c0, &c1));
}

// A live data object over the item's stretch of the document's data.
HRESULT ResolveItem(DocDataInfo *document, const std::u16string &item, REFIID iid, void **object) {
  // The host comes before the null check, so it can answer for an item even when no document is
  // bound.
  if (std::optional<HRESULT> hr = Trevo::Host::Get().ResolveLinkItem(document, item, iid, object))
    return *hr;
  if (!document) return MK_E_NOOBJECT;
  CComPtr<TrevoLib::SelectedData> data;
  const HRESULT hr = Trevo::CreateNamedItemDataObject(*document, item.c_str(), &data.p);
  if (FAILED(hr)) return hr;
  // The local pointer drops its reference on return, so the reference taken by this QueryInterface
  // is the one that keeps the data object alive for the caller.
  return static_cast<IVEKDataObject *>(data.p)->QueryInterface(iid, object);
}

}  // namespace

namespace auto_detail {

IDocManager *DocManager() {
  IVEKApplication *app = VEK::GetApplication();
  if (!app) return nullptr;
  CComPtr<IDocManager> manager;
  if (FAILED(app->GetDocManager(&manager.p)) || !manager) return nullptr;
  return manager.p;  // the application keeps it
}

// Maps a COM pointer back to the C++ document behind it. COM promises one fixed pointer per object
// only for IUnknown, so both sides are compared by that identity and not by the interface pointer
// passed in. Documents of other classes in the list fail the cast and are passed over.
DTrevoDocument *FindDocument(IUnknown *face) {
  if (!face) return nullptr;
  owl::TDocManager *manager = Trevo::Host::Get().ProgramDocManager(DocManager());
  if (!manager) return nullptr;
  CComPtr<IUnknown> identity;
  face->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity.p));
  for (owl::TDocument *doc : manager->GetDocList()) {
    auto *trevo = dynamic_cast<DTrevoDocument *>(doc);
    if (trevo && trevo->DataInfo() && trevo->DataInfo()->Identity() == identity.p) return trevo;
  }
  return nullptr;
}

// Empties the thread's queue and returns without blocking. Window procedures run inside it, so a
// caller must expect the document, the sinks and the binding to have changed when it returns.
void PumpWaitingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// One turn of a waiting loop; the caller keeps idleCount between turns. The first peek leaves the
// message in the queue so that the pump below can take it. After any message the idle count starts
// again at 0.
void RunMessageLoopTurn(long &idleCount) {
  MSG msg;
  if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    PumpWaitingMessages();
    idleCount = 0;
    return;
  }
  owl::TApplication *app = owl::GetApplicationObject();
  // The idle action sees the count before it is raised: 0 on the first quiet turn, 1 on the next.
  // While it answers true the turn ends at once and the caller may come back for more idle work;
  // otherwise the thread sleeps until a message arrives.
  if (app && app->IdleAction(idleCount++)) return;
  WaitMessage();
}

// A missing player or a failed query counts as not playing, so the loop in Invoke that waits on
// this ends in both cases.
bool MacroPlaying() {
  IMacroPlayer *player = VEK::GetMacroPlayer();
  VARIANT_BOOL playing = VARIANT_FALSE;
  return player && SUCCEEDED(player->IsPlaying(&playing)) && playing != VARIANT_FALSE;
}

ZEL::String Text(BSTR text) {
  // The length comes from the BSTR itself, so embedded null characters survive. A null BSTR is a
  // valid empty string.
  return text ? ZEL::String(text, int(SysStringLen(text))) : ZEL::String();
}

// Hands out a new BSTR that the caller must free. An empty text still gives a non-null BSTR, so
// null after the call means that memory ran out.
HRESULT GiveText(const std::u16string &text, BSTR *out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), UINT(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace auto_detail

using namespace auto_detail;

// ---------------------------------------------------------------------------------------
// Life, identity and binding

DTrevoDocumentWrapper::DTrevoDocumentWrapper() = default;

DTrevoDocumentWrapper::~DTrevoDocumentWrapper() {
  m_macroCollection.Release();
  std::vector<IDispatch *> sinks;
  {
    // The sinks are moved out under the lock and released after it, so no foreign Release code
    // runs while m_lock is held.
    std::lock_guard lock(m_lock);
    sinks.swap(m_sinks);
  }
  for (IDispatch *sink : sinks)
    if (sink) sink->Release();
}

// The interfaces reach IUnknown along several bases; each Via entry names the base through which a
// shared interface is handed out. IConnectionPoint is absent because the event point is a COM
// object with its own identity, reached through FindConnectionPoint.
STDMETHODIMP DTrevoDocumentWrapper::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<
      IZELTrevoDocument, qv::Via<IDispatch, IZELTrevoDocument>, qv::Via<IPersist, IPersistFile>,
      IPersistFile, qv::Via<IParseDisplayName, IOleItemContainer>,
      qv::Via<IOleContainer, IOleItemContainer>, IOleItemContainer, IConnectionPointContainer,
      qv::Via<IProvideClassInfo, IProvideClassInfo2>, IProvideClassInfo2,
      IZELQuorvaneDocFireEvents>(this, iid, out);
}

void DTrevoDocumentWrapper::BindDocument(DTrevoDocument *document) {
  // Null detaches for good only if something was bound. An object that was never bound stays
  // usable and can still bind later.
  if (!document) {
    // The document goes: nothing of it may be reached again.
    if (m_document || m_docData) m_detached = true;
    m_document = nullptr;
    m_docData = nullptr;
    m_selection = nullptr;
    return;
  }
  // Detaching is final: a later bind is ignored, so clients still holding this object cannot end
  // up working on a different document.
  if (m_detached) return;
  m_document = document;
  m_docData = document->DataInfo();
  // Here m_document is set while m_docData stays null. EnsureDocument treats that state as a
  // failure and does not make a second document.
  if (!m_docData) return;
  // The document holds this object (its automation object) in place of an earlier one.
  if (document->Automation() != this && !m_binding) {
    // Attaching can come back into BindDocument, as EnsureDocument relies on. The flag lets that
    // inner call set the pointers without attaching again, which would otherwise recurse.
    m_binding = true;
    document->AttachAutomationObject(this);
    m_binding = false;
  }
  m_selection = m_docData->SelectionObject();
}

// The gate for members that need a document. The pointer returned is not counted, and null means
// failure.
DocDataInfo *DTrevoDocumentWrapper::EnsureDocument() {
  if (m_docData) return m_docData;
  // Only an object that was never bound may create a document. A detached one must fail, or a
  // client's calls would silently go to a new empty document.
  if (m_document || m_detached) return nullptr;
  IDocManager *manager = DocManager();
  if (!manager) return nullptr;
  CComPtr<IDocument> made;
  if (FAILED(manager->CreateNewDocumentWithMode(0x40000000, nullptr, &made.p)) || !made)
    return nullptr;
  // The manager returns a COM face, but attaching needs the C++ object, so the new document is
  // looked up by identity.
  DTrevoDocument *document = FindDocument(made);
  if (!document || !document->DataInfo()) return nullptr;
  // Attaching binds and registers the document in the running object table.
  document->AttachAutomationObject(this);
  // Read again after attaching, because BindDocument fills it during that call; it is still null
  // if the binding did not take place.
  return m_docData;
}

void DTrevoDocumentWrapper::PumpWaiting() { PumpWaitingMessages(); }

// ---------------------------------------------------------------------------------------
// Dispatch

namespace {

LibraryTypeInfo &DocumentTypeInfo() {
  // Built on first use and shared by all document objects.
  static LibraryTypeInfo cache(IID_IZELTrevoDocument);
  return cache;
}

}  // namespace

STDMETHODIMP DTrevoDocumentWrapper::GetTypeInfoCount(UINT *count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) {
  if (index != 0) return DISP_E_BADINDEX;
  if (!info) return E_POINTER;
  return DocumentTypeInfo().GetTI(lcid, info);
}

// Resolves a name in the same order in which Invoke resolves ids: registry first, type library
// second. The two must stay in step, or an id handed out here would reach a different member
// there.
STDMETHODIMP DTrevoDocumentWrapper::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID lcid,
                                                  DISPID *ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  // Even asking for a name makes a document when the object is unbound; a detached object fails
  // here.
  if (!EnsureDocument()) return E_FAIL;
  if (IVEKMessageClassRegistry *registry = VEK::GetMessageClassRegistry()) {
    CComPtr<IMsgIdMessageClassObject> found;
    const ZEL::String name(names[0] ? names[0] : u"");
    if (registry->FindByName(0, name.AsInterface(), &found.p) == S_OK && found) {
      VARIANT_BOOL automation = VARIANT_FALSE;
      found->IsAutomationMethod(0, &automation);
      // Only messages marked as automation methods get their registry id. A message that is known
      // but not marked falls through, so a type library member of the same name can still be
      // found.
      if (automation != VARIANT_FALSE) {
        LONG id = 0;
        const HRESULT hr = registry->GetDispId(0, found, &id);
        ids[0] = id;
        return hr;
      }
      ids[0] = 0;
    }
  }
  CComPtr<ITypeInfo> info;
  HRESULT hr = DocumentTypeInfo().GetTI(lcid, &info.p);
  if (FAILED(hr)) return hr;
  return info->GetIDsOfNames(names, count, ids);
}

// Delivers a message at the document's entry handler and returns that handler's result. An unbound
// object gets its document first; a detached one gives E_FAIL.
HRESULT DTrevoDocumentWrapper::SendToDocument(IMessage *message) {
  DocDataInfo *data = EnsureDocument();
  if (!data || !m_document || !message) return E_FAIL;
  IMessageHandler *target = m_document->MessageEntry();
  return m_document->SendMessage(target, message);
}

// Runs a registry message as a method call. With handled true the returned code is the final
// answer to the client; with false Invoke goes on to the type library with the same id.
HRESULT DTrevoDocumentWrapper::InvokeMessage(IUnknown *classObject, WORD flags, DISPPARAMS *params,
                                             bool *handled) {
  *handled = true;
  // This is a bit test, so a call flagged as both method and property get still passes. A pure
  // property access is refused, and since handled stays true the type library is not tried.
  if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  CComPtr<IMsgIdMessageClassObject> script;
  classObject->QueryInterface(IID_IMsgIdMessageClassObject, reinterpret_cast<void **>(&script.p));
  if (!script) {
    *handled = false;
    return E_NOINTERFACE;
  }
  DISPPARAMS none{};
  CComPtr<IMessage> message;
  HRESULT hr = script->CreateMessage(0, params ? params : &none, &message.p);
  if (SUCCEEDED(hr) && message) {
    hr = SendToDocument(message);
    DWORD messageFlags = 0;
    // Read after the send, and acted on whether or not the send succeeded; hr keeps the send's own
    // result. If the flags cannot be read they stay 0 and nothing is pumped.
    message->GetFlags(&messageFlags);
    if (messageFlags & 0x80000) PumpWaiting();
    return hr;
  }
  if (SUCCEEDED(hr)) return E_FAIL;  // a success without a message
  // A command that builds no message yet leaves the call to the type library; every other
  // failure is the command's own answer.
  if (hr == E_NOTIMPL) *handled = false;
  return hr;
}

STDMETHODIMP DTrevoDocumentWrapper::Invoke(DISPID id, REFIID, LCID lcid, WORD flags,
                                           DISPPARAMS *params, VARIANT *result, EXCEPINFO *error,
                                           UINT *badArgument) {
  // Done before any return, so the caller's result is a valid empty VARIANT on every path. The
  // registry path never writes to it, so messages give no return value.
  if (result) VariantInit(result);
  if (id == 0) return DISP_E_MEMBERNOTFOUND;
  if (IVEKMessageClassRegistry *registry = VEK::GetMessageClassRegistry()) {
    CComPtr<IMsgIdMessageClassObject> found;
    // Compared with S_OK exactly: S_FALSE is a success code but counts as not found.
    if (registry->FindByDispId(0, id, &found.p) == S_OK && found) {
      bool handled = false;
      const HRESULT hr = InvokeMessage(found, flags, params, &handled);
      if (handled) {
        // A conversion's failure names its argument, as an index of rgvarg.
        const int failed = FAILED(hr) ? ZEL::LastFailedArgument() : -1;
        // rgvarg holds the arguments last first, so the index is mirrored: of 3 arguments, 0
        // becomes 2 and 2 becomes 0. The range check keeps the unsigned subtraction from wrapping,
        // and -1 leaves badArgument untouched.
        if (badArgument && params && failed >= 0 && UINT(failed) < params->cArgs)
          *badArgument = params->cArgs - 1 - UINT(failed);
        return hr;
      }
    }
  }
  CComPtr<ITypeInfo> info;
  HRESULT hr = DocumentTypeInfo().GetTI(lcid, &info.p);
  if (FAILED(hr)) return hr;
  DISPPARAMS none{};
  // The type info calls through the interface's vtable, so the pointer must be the
  // IZELTrevoDocument face and not simply this. Afterwards the call is held, with messages pumped,
  // until no macro is playing, so a client's next call does not overlap a macro started by this
  // one.
  hr = info->Invoke(static_cast<IZELTrevoDocument *>(this), id, flags, params ? params : &none,
                    result, error, badArgument);
  while (MacroPlaying()) PumpWaiting();
  return hr;
}

// ---------------------------------------------------------------------------------------
// The connection point

STDMETHODIMP DTrevoDocumentWrapper::EnumConnectionPoints(IEnumConnectionPoints **points) {
  if (!points) return E_POINTER;
  *points = nullptr;
  using Enum =
      ATL::CComObject<ATL::CComEnum<IEnumConnectionPoints, &IID_IEnumConnectionPoints,
                                    IConnectionPoint *, ATL::_CopyInterface<IConnectionPoint>>>;
  // CreateInstance returns an object with a count of 0. The QueryInterface below takes the first
  // reference, so on failure the enumerator is deleted, not released.
  Enum *e = nullptr;
  HRESULT hr = Enum::CreateInstance(&e);
  if (FAILED(hr)) return hr;
  IConnectionPoint *one[] = {&m_point};
  // The copy flag makes the enumerator keep its own counted pointers, so the array on the stack
  // may go.
  hr = e->Init(one, one + 1, nullptr, ATL::AtlFlagCopy);
  if (SUCCEEDED(hr))
    hr = e->QueryInterface(IID_IEnumConnectionPoints, reinterpret_cast<void **>(points));
  if (FAILED(hr)) delete e;
  return hr;
}

STDMETHODIMP DTrevoDocumentWrapper::FindConnectionPoint(REFIID iid, IConnectionPoint **point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (iid != IID_IQuorvaneDocEvents) return CONNECT_E_NOCONNECTION;
  *point = &m_point;
  // The point forwards its count to this object, so this is the reference the caller releases
  // through the point.
  AddRef();
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::EventPoint::QueryInterface(REFIID iid, void **out) {
  // Answers only for the connection point itself. A client gets back to the document through
  // GetConnectionPointContainer.
  return qv::QueryInterfaceList<IConnectionPoint>(this, iid, out);
}

STDMETHODIMP DTrevoDocumentWrapper::EventPoint::GetConnectionInterface(IID *iid) {
  if (!iid) return E_POINTER;
  *iid = IID_IQuorvaneDocEvents;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::EventPoint::GetConnectionPointContainer(
    IConnectionPointContainer **container) {
  if (!container) return E_POINTER;
  *container = static_cast<IConnectionPointContainer *>(m_owner);
  m_owner->AddRef();
  return S_OK;
}

// Stores the sink's IDispatch, the face Fire calls. The reference from QueryInterface moves into
// the table and is given up in Unadvise or the destructor.
STDMETHODIMP DTrevoDocumentWrapper::EventPoint::Advise(IUnknown *sink, DWORD *cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  // Connecting binds an unbound object, so that there is a document to raise events. The result is
  // not checked, and the sink is accepted either way.
  m_owner->EnsureDocument();
  IDispatch *dispatch = nullptr;
  const HRESULT hr = sink->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch));
  if (hr == E_NOINTERFACE || (SUCCEEDED(hr) && !dispatch)) return CONNECT_E_CANNOTCONNECT;
  if (FAILED(hr)) return hr;
  std::lock_guard lock(m_owner->m_lock);
  std::vector<IDispatch *> &sinks = m_owner->m_sinks;
  auto free = std::find(sinks.begin(), sinks.end(), nullptr);
  try {
    // Freed places are reused before the table grows. A null goes in first, so if memory runs out
    // the table is unchanged and only the sink's reference has to be returned.
    if (free == sinks.end()) free = sinks.insert(sinks.end(), nullptr);
  } catch (const std::bad_alloc &) {
    dispatch->Release();
    return CONNECT_E_ADVISELIMIT;
  }
  *free = dispatch;
  // The cookie is the place plus one: the first place gives 1, and 0 is never a valid cookie. A
  // cookie given back by Unadvise can be handed out again to a later sink.
  ++m_owner->m_connectionCount;
  *cookie = DWORD(free - sinks.begin()) + 1;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::EventPoint::Unadvise(DWORD cookie) {
  IDispatch *sink = nullptr;
  {
    std::lock_guard lock(m_owner->m_lock);
    std::vector<IDispatch *> &sinks = m_owner->m_sinks;
    if (cookie == 0 || cookie > sinks.size() || !sinks[cookie - 1]) return CONNECT_E_NOCONNECTION;
    sink = sinks[cookie - 1];
    // The place is cleared and not erased; erasing would shift the later sinks and make their
    // cookies wrong.
    sinks[cookie - 1] = nullptr;
  }
  // Released after the lock is dropped, as this may be the last reference and run the sink's own
  // destruction.
  sink->Release();
  --m_owner->m_connectionCount;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::EventPoint::EnumConnections(IEnumConnections **items) {
  if (!items) return E_POINTER;
  *items = nullptr;
  std::vector<CONNECTDATA> occupied;
  {
    std::lock_guard lock(m_owner->m_lock);
    // Skips free places but numbers by table index, so the cookies match those from Advise: with
    // places 0 and 2 taken, the list shows 1 and 3.
    for (size_t i = 0; i < m_owner->m_sinks.size(); ++i)
      if (m_owner->m_sinks[i]) occupied.push_back({m_owner->m_sinks[i], DWORD(i + 1)});
  }
  using Enum = ATL::CComObject<
      ATL::CComEnum<IEnumConnections, &IID_IEnumConnections, CONNECTDATA, ATL::_Copy<CONNECTDATA>>>;
  Enum *e = nullptr;
  HRESULT hr = Enum::CreateInstance(&e);
  if (FAILED(hr)) return hr;
  // Copying a CONNECTDATA adds a reference to its sink, so the enumerator's list stays usable
  // after a sink unadvises.
  hr = e->Init(occupied.data(), occupied.data() + occupied.size(), nullptr, ATL::AtlFlagCopy);
  if (SUCCEEDED(hr)) hr = e->QueryInterface(IID_IEnumConnections, reinterpret_cast<void **>(items));
  if (FAILED(hr)) delete e;
  return hr;
}

// ---------------------------------------------------------------------------------------
// Events

void DTrevoDocumentWrapper::Fire(DISPID id, std::vector<VARIANT> args) {
  // The walk goes over a snapshot whose sinks each hold a reference, so that a sink that
  // unadvises (itself or another) inside its handler is neither freed nor skipped past;
  // a sink removed before its turn is not called.
  std::vector<std::pair<size_t, CComPtr<IDispatch>>> snapshot;
  // Held for the whole walk. The lock is recursive, so a handler may advise or unadvise on this
  // thread, while other threads wait. Sinks added during the walk are not in the snapshot and
  // first hear the next event.
  std::lock_guard lock(m_lock);
  for (size_t i = 0; i < m_sinks.size(); ++i)
    if (m_sinks[i]) snapshot.emplace_back(i, m_sinks[i]);
  // DISPPARAMS wants the last argument first: (text, channel, record, position) is sent as
  // position, record, channel, text.
  std::reverse(args.begin(), args.end());
  for (auto &[index, sink] : snapshot) {
    // Comparing the pointer as well as the place also catches a place that was freed and given to
    // another sink during the walk.
    if (index >= m_sinks.size() || m_sinks[index] != sink.p) continue;
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
    // The result is ignored, so a failing sink does not keep the event from the others.
    sink->Invoke(id, IID_NULL, 0x400, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }
  // Fire owns the arguments. All sinks share one array, so the strings in it are freed only after
  // the last call.
  for (VARIANT &v : args) VariantClear(&v);
}

namespace {

VARIANT I4(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}
VARIANT R8(double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}
VARIANT Bool(LONG flag) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  // Any non-zero flag becomes VARIANT_TRUE, which is -1 and not 1.
  v.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
VARIANT TextArg(BSTR text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // A copy is made because Fire clears its arguments; the caller's string stays the caller's. A
  // null text is sent as an empty string, so sinks always get a string argument.
  v.bstrVal = text ? SysAllocStringLen(text, SysStringLen(text)) : SysAllocString(u"");
  return v;
}

}  // namespace

STDMETHODIMP DTrevoDocumentWrapper::FireOnStartSampling() {
  Fire(kDispOnStartSampling, {});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireOnStartSamplingBlock() {
  Fire(kDispOnStartSamplingBlock, {});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireOnNewSamples(LONG newTicks) {
  // Without sinks, this returns before any argument is built or the lock is taken.
  if (m_connectionCount == 0) return S_OK;
  Fire(kDispOnNewSamples, {I4(newTicks)});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireOnFinishSamplingBlock() {
  Fire(kDispOnFinishSamplingBlock, {});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireOnFinishSampling() {
  Fire(kDispOnFinishSampling, {});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireOnSelectionChange() {
  Fire(kDispOnSelectionChange, {});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireOnCommentAdded(BSTR text, LONG channel, LONG record,
                                                       LONG position) {
  Fire(kDispOnCommentAdded, {TextArg(text), I4(channel), I4(record), I4(position)});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireOnDigitalInputChanged(LONG oldState, LONG newState,
                                                              LONG tick) {
  Fire(kDispOnDigitalInputChangedAdvanced, {I4(oldState), I4(newState), I4(tick)});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireOnGuidelineCrossed(LONG channel, LONG guideline,
                                                           LONG rising, LONG position,
                                                           double guidelineValue,
                                                           double signalValue) {
  Fire(kDispOnGuidelineCrossed, {I4(channel), I4(guideline), Bool(rising), I4(position),
                                 R8(guidelineValue), R8(signalValue)});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireEvent13() {
  Fire(kDispEvent13, {});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireOnKeysPressed(BSTR key, LONG controlDown, LONG shiftDown) {
  Fire(kDispOnKeysPressed, {TextArg(key), Bool(controlDown), Bool(shiftDown)});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireOnDataPadSelectionChanged(LONG sheet, LONG column, LONG row,
                                                                  LONG width, LONG height) {
  Fire(kDispOnDataPadSelectionChanged, {I4(sheet), I4(column), I4(row), I4(width), I4(height)});
  return S_OK;
}
STDMETHODIMP DTrevoDocumentWrapper::FireOnEventDataArrived(ULONGLONG channelId, double value,
                                                           LONG position) {
  // The low 32 bits hold a channel counted from 0, while sinks get it counted from 1. Bit 34 of
  // the id becomes the flag: 0x400000002 is sent as channel 3 with the flag true.
  const LONG channel = LONG(DWORD(channelId)) + 1;
  const LONG internal = LONG((channelId >> 32) & 4);
  Fire(kDispOnEventDataArrived, {I4(channel), Bool(internal), R8(value), I4(position)});
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// IProvideClassInfo2

STDMETHODIMP DTrevoDocumentWrapper::GetClassInfo(ITypeInfo **info) {
  if (!info) return E_POINTER;
  static LibraryTypeInfo cache(TrevoDocCore::kDocumentClassId);
  return cache.GetTI(0x400, info);
}

STDMETHODIMP DTrevoDocumentWrapper::GetGUID(DWORD kind, GUID *guid) {
  if (!guid) return E_POINTER;
  *guid = GUID_NULL;
  // Only the default source interface is known. It is the one that FindConnectionPoint accepts, so
  // a client can connect straight from this answer.
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = IID_IQuorvaneDocEvents;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// IPersistFile

STDMETHODIMP DTrevoDocumentWrapper::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_TrevoDocumentFile;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::IsDirty() {
  // A detached object reports S_FALSE, meaning unchanged, and not an error.
  if (!EnsureDocument() || !m_document) return S_FALSE;
  return m_document->IsDirty() ? S_OK : S_FALSE;
}

STDMETHODIMP DTrevoDocumentWrapper::Load(LPCOLESTR fileName, DWORD) {
  // A file is opened only for an object that was never bound. One that already has a document
  // ignores the name and succeeds with the document it has.
  if (fileName && *fileName && !m_document && !m_detached) {
    owl::TDocManager *manager = Trevo::Host::Get().ProgramDocManager(DocManager());
    owl::TDocTemplate *tpl = manager ? manager->MatchTemplate(fileName) : nullptr;
    if (tpl && !(tpl->GetFlags() & 0x80000)) {
      owl::TDocument *doc = manager->CreateDoc(tpl, fileName, nullptr, 0x20000);
      // A document of another class is not bound, so the load then ends in STG_E_READFAULT.
      if (auto *trevo = dynamic_cast<DTrevoDocument *>(doc)) BindDocument(trevo);
    }
  }
  if (!m_document) return STG_E_READFAULT;
  // BindDocument returns before attaching when the document has no data object, so the link is
  // checked again here.
  if (m_document->Automation() != this) m_document->AttachAutomationObject(this);
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::Save(LPCOLESTR, BOOL) { return E_NOTIMPL; }

STDMETHODIMP DTrevoDocumentWrapper::SaveCompleted(LPCOLESTR) { return S_OK; }

STDMETHODIMP DTrevoDocumentWrapper::GetCurFile(LPOLESTR *fileName) {
  if (!fileName) return E_POINTER;
  *fileName = nullptr;
  if (!m_document) return E_FAIL;
  // A document without a path answers with its title; if that is empty too the call fails.
  const WCHAR *text = m_document->GetDocPath() ? m_document->GetDocPath() : m_document->GetTitle();
  if (!text || !*text) return E_FAIL;
  // Bytes, with room for the terminator: a name of 2 characters takes (2 + 1) * 2 = 6.
  const size_t bytes = (qv::StrLen(text) + 1) * sizeof(WCHAR);
  // The caller frees the name with the COM task allocator, so it has to come from there.
  CComPtr<IMalloc> malloc;
  if (FAILED(CoGetMalloc(1, &malloc.p)) || !malloc) return E_OUTOFMEMORY;
  void *copy = malloc->Alloc(bytes);
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, text, bytes);
  *fileName = static_cast<LPOLESTR>(copy);
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// IOleItemContainer

STDMETHODIMP DTrevoDocumentWrapper::ParseDisplayName(IBindCtx *, LPOLESTR displayName, ULONG *eaten,
                                                     IMoniker **moniker) {
  if (moniker) *moniker = nullptr;
  if (eaten) *eaten = 0;
  // An empty name has no delimiter to drop.
  if (!displayName || !*displayName || !moniker) return MK_E_SYNTAX;
  // The first character is dropped as the delimiter whatever it is; the moniker is always built
  // with "!".
  const WCHAR *item = displayName + 1;
  if (!ParseItem(item)) return MK_E_SYNTAX;
  const HRESULT hr = CreateItemMoniker(u"!", item, moniker);
  // The whole name counts as eaten, delimiter included, and only once the moniker exists. On
  // failure it stays 0.
  if (SUCCEEDED(hr) && eaten) *eaten = ULONG(qv::StrLen(displayName));
  return hr;
}

STDMETHODIMP DTrevoDocumentWrapper::EnumObjects(DWORD, IEnumUnknown **items) {
  if (items) *items = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP DTrevoDocumentWrapper::LockContainer(BOOL lock) {
  HRESULT hr = S_OK;
  if (lock)
    ++m_containerLocks;
  else if (m_containerLocks > 0)
    --m_containerLocks;
  else
    hr = E_FAIL;
  // The external lock holds a strong reference, so the object lives on while a client has it
  // locked, even after its other references are gone.
  CoLockObjectExternal(static_cast<IZELTrevoDocument *>(this), lock, TRUE);
  return hr;
}

STDMETHODIMP DTrevoDocumentWrapper::GetObject(LPOLESTR item, DWORD, IBindCtx *, REFIID iid,
                                              void **object) {
  if (object) *object = nullptr;
  if (!object) return E_POINTER;
  if (!item) return MK_E_SYNTAX;
  try {
    // Passes the bound data object as it is, without EnsureDocument: resolving a link in a newly
    // made empty document would be pointless. Unbound, the answer is MK_E_NOOBJECT unless the host
    // supplies one.
    return ResolveItem(m_docData, item, iid, object);
  } catch (const qv::ComException &e) {
    // Exceptions must not cross the COM boundary, so each kind is turned into a code. A code of 0
    // would read as S_OK with no object, so it is replaced.
    return e.GetCode() ? e.GetCode() : MK_E_NOOBJECT;
  } catch (HRESULT code) {
    return code;
  } catch (const std::exception &) {
    return MK_E_NOOBJECT;
  }
}

STDMETHODIMP DTrevoDocumentWrapper::GetObjectStorage(LPOLESTR, IBindCtx *, REFIID, void **storage) {
  if (storage) *storage = nullptr;
  return MK_E_NOSTORAGE;
}

STDMETHODIMP DTrevoDocumentWrapper::IsRunning(LPOLESTR) { return S_OK; }

}  // namespace ZEL
