// The Document object's members: file, sampling and macros; selection, records, channels,
// comments and data pad; devices.
#include <cmath>
#include <limits>

#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/channelmessages.h"
#include "messages/docmessages.h"
#include "messages/macro/macroplayer.h"
#include "messages/script/scriptcollection.h"
#include "messages/selection/automationselection.h"
#include "platform/com/com_error.h"
#include "platform/com/objidl_moniker.h"
#include "platform/owl/docview/docmanag.h"
#include "trevo/automation/autoapplication.h"
#include "trevo/automation/automation.h"
#include "trevo/automation/automation_internal.h"
#include "trevo/document/commentlimits.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/docservices.h"
#include "trevo/document/trevodocument.h"
#include "trevo/saving/docsave.h"
#include "utility/diagnostics/trace.h"

namespace ZEL {

using namespace auto_detail;

namespace {

// Implements the members through which automation clients drive an open document: saving and
// closing it, sampling, playing macros, setting the selection, and reading or changing channels,
// comments, data pad and digital lines. A member typically calls EnsureDocument first, then works
// through the data object, the document m_document, the selection m_selection or a service of the
// host. Some actions are sent as messages to the document rather than called directly. Positions
// are packed as in the data members, record in the high 32 bits and tick in the low 32. Waiting
// members keep dispatching messages on the calling thread while they wait.
constexpr DWORD kUnset = 0x7FFFFFFF;
constexpr DWORD kMsgSaveViewAsImage = 0x800C008F;  // image path, width, height
constexpr DWORD kKindAll = 0xC0002000;
constexpr DWORD kKindSampling = 0xC0000000;

// The document object's trace lines, off until the trace settings switch it on; made when
// the library loads, so that the settings find it before the first line.
utl::trace::TraceGroup g_automationTrace(u"TrevoAutomation", false);
utl::trace::TraceGroup &AutomationTrace() { return g_automationTrace; }

// Returns a counted reference that the caller's CComPtr releases, or null when there is no
// document.
CComPtr<IRecordData> RecordDataOf(DocDataInfo *doc) {
  CComPtr<IRecordData> data;
  if (doc) doc->AutoInterface()->GetRecordData(&data.p);
  return data;
}

// The document's data pad (its slot 79), or the hook's in place of it.
CComPtr<IDataPad> DataPadOf(DocDataInfo *doc) {
  CComPtr<IDataPad> pad;
  if (!doc) return pad;
  // An answer from the hook is final, even if the pad in it is null; the document's own component
  // is asked just when the hook gives no answer.
  if (std::optional<CComPtr<IDataPad>> served = Trevo::Host::Get().DataPad(doc)) return *served;
  CComPtr<IUnknown> component;
  if (SUCCEEDED(doc->AutoInterface()->GetDataPad(&component.p)) && component)
    component->QueryInterface(IID_IDataPad, reinterpret_cast<void **>(&pad.p));
  return pad;
}

// A finite value that fits a 32-bit tick; false otherwise.
bool ToTick(double value, LONG *tick) {
  // The range must be checked before the cast, because converting a double that does not fit a
  // LONG is undefined in C++. Fractions are cut towards zero, so 3.8 becomes 3 and -0.5 becomes 0.
  // NaN and infinity are refused, and *tick is then left as it was.
  if (!std::isfinite(value)) return false;
  const double whole = std::trunc(value);
  if (whole < double(std::numeric_limits<LONG>::min()) ||
      whole > double(std::numeric_limits<LONG>::max()))
    return false;
  *tick = LONG(whole);
  return true;
}

// Folds the letters A to Z and leaves other characters alone, so the comparisons built on it
// ignore case for ASCII letters but not for accented ones.
std::u16string Lower(std::u16string s) {
  for (char16_t &c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

// The parts of a path the name-part flags select: 4 the folder with its final "/", 8 the
// name without extension, 16 the extension with its "."; server and device parts are
// empty on POSIX paths.
std::u16string PathParts(const std::u16string &path, LONG parts) {
  // The last dot is looked for in the file name and not in the whole path, so a dot in a folder
  // name is not taken for an extension. "/data.x/run.1.bin" splits into "/data.x/", "run.1" and
  // ".bin"; "/data.x/run" has no extension.
  const size_t slash = path.rfind(u'/');
  const std::u16string folder = slash == std::u16string::npos ? u"" : path.substr(0, slash + 1);
  const std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.rfind(u'.');
  const std::u16string stem = dot == std::u16string::npos ? file : file.substr(0, dot);
  const std::u16string ext = dot == std::u16string::npos ? u"" : file.substr(dot);
  std::u16string out;
  if (parts & kTNPPath) out += folder;
  if (parts & kTNPFile) out += stem;
  if (parts & kTNPExt) out += ext;
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Document as a file

STDMETHODIMP DTrevoDocumentWrapper::get_Application(IZELTrevoApplication **application) {
  // The held object is not counted for the caller, so a reference is added before it is handed
  // out; the client releases it.
  if (!application) return E_INVALIDARG;
  *application = HeldApplicationObject();
  if (!*application) return E_FAIL;
  (*application)->AddRef();
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::get_Parent(IZELTrevoApplication **parent) {
  return get_Application(parent);
}

STDMETHODIMP DTrevoDocumentWrapper::get_Name(BSTR *name) {
  if (!name) return E_INVALIDARG;
  if (!EnsureDocument() || !m_document) return E_FAIL;
  // A document without a title gives an empty string, not an error.
  return GiveText(m_document->GetTitle() ? m_document->GetTitle() : u"", name);
}

STDMETHODIMP DTrevoDocumentWrapper::get_FullName(BSTR *name) {
  if (!name) return E_INVALIDARG;
  if (!EnsureDocument() || !m_document) return E_FAIL;
  return GiveText(m_document->GetDocPath() ? m_document->GetDocPath() : u"", name);
}

STDMETHODIMP DTrevoDocumentWrapper::GetName(LONG partFlags, BSTR *name) {
  if (!name) return E_INVALIDARG;
  if (!EnsureDocument() || !m_document) return E_FAIL;
  // A document that has no path yet is treated as having an empty one, so whatever parts are asked
  // for, the answer is an empty string.
  const std::u16string path = m_document->GetDocPath() ? m_document->GetDocPath() : u"";
  return GiveText(PathParts(path, partFlags), name);
}

STDMETHODIMP DTrevoDocumentWrapper::get_Path(BSTR *path) {
  // The folder keeps its final slash: "/data/run.bin" gives "/data/", and a path without a slash
  // gives an empty string.
  return GetName(kTNPServer | kTNPDevice | kTNPPath, path);
}

STDMETHODIMP DTrevoDocumentWrapper::get_Saved(VARIANT_BOOL *saved) {
  if (!saved) return E_INVALIDARG;
  // IsDirty follows the COM convention in which S_FALSE means unchanged. Any other answer, errors
  // included, is reported as not saved.
  if (!EnsureDocument()) return E_FAIL;
  *saved = IsDirty() == S_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::Activate() {
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  return doc->DocumentInterface()->Activate();
}

STDMETHODIMP DTrevoDocumentWrapper::Close(VARIANT_BOOL discardUnsavedDoc) {
  IDocManager *manager = DocManager();
  if (!EnsureDocument() || !m_document || !Trevo::Host::Get().ProgramDocManager(manager)) {
    UTL_TRACE(AutomationTrace(), utl::trace::kLevelInfo,
              "DTrevoDocumentWrapper::Close returning E_FAIL");
    return E_FAIL;
  }
  // The mark has to be set before the close starts, since the document may no longer exist
  // afterwards.
  if (discardUnsavedDoc != VARIANT_FALSE) m_document->SetDiscarded(true);
  // Closing may destroy the document and release this object's last holder.
  CComPtr<IZELTrevoDocument> keep(this);
  // Any outcome of the close other than S_OK becomes E_FAIL, and ComBoundary encloses the call.
  // From here on the code uses its locals and not m_document, which may be gone.
  const HRESULT closed = qv::ComBoundary(
      [&] { return Trevo::Host::Get().CloseDocument(manager, *m_document) == S_OK ? S_OK : E_FAIL; });
  UTL_TRACE(AutomationTrace(), utl::trace::kLevelInfo,
            (closed == S_OK ? "DTrevoDocumentWrapper::Close returning S_OK"
                            : "DTrevoDocumentWrapper::Close returning E_FAIL"));
  return closed;
}

STDMETHODIMP DTrevoDocumentWrapper::Print(VARIANT_BOOL) {
  if (!EnsureDocument() || !m_document) return E_FAIL;
  // The main view (Framework+2, instance 1) is told to print; what that does is its own.
  ULONGLONG viewId = 0;
  if (!m_document->FindViewId(VEKIds::Framework_2(), 1, &viewId)) return E_FAIL;
  IMessageHandler *target = m_document->MessageEntry();
  return qv::ComBoundary([&] {
    return m_document->SendIdMessageWithValue(target, MessageIdRecord{VEKIds::PrintMsg, 0, nullptr},
                                              viewId, 0);
  });
}

STDMETHODIMP DTrevoDocumentWrapper::Save() {
  if (!EnsureDocument() || !m_document) return E_FAIL;
  return qv::ComBoundary([&] { return m_document->Commit(false) ? S_OK : E_FAIL; });
}

STDMETHODIMP DTrevoDocumentWrapper::SaveAs(BSTR path, VARIANT_BOOL saveSelectionOnly,
                                           LONG saveAsFlags) {
  // Collects the client's choices in one request, finds the file kind from the extension,
  // completes a relative path, and then offers the request to the host. The document saves itself
  // just when the host gives no answer. The request must therefore be complete before the host
  // sees it.
  DocDataInfo *doc = EnsureDocument();
  if (!doc || !m_document) return E_FAIL;
  SaveAsRequest request;
  request.path = Text(path).ToStdWString();
  const bool selectionOnly = saveSelectionOnly != VARIANT_FALSE;
  // Bit 0 of the flags and the mode depend on whether the selection or the whole document is
  // saved. The bit may be cleared again below, once the file kind is known.
  request.flags = selectionOnly ? 0 : 1;
  if (saveAsFlags & kTDSUseLastSaveOptions) request.flags |= 0x80000000u;
  if (saveAsFlags & kTDSSaveAllDisplayableChannels) request.flags |= 0x40000000u;
  request.mode = selectionOnly ? 2 : 8;

  CComPtr<IDocFileDescr> descriptor;
  std::u16string ext = PathParts(
      request.path.substr(
          request.path.rfind(u'/') == std::u16string::npos ? 0 : request.path.rfind(u'/') + 1),
      kTNPExt);
  if (!ext.empty()) {
    ext.erase(0, 1);
    // The extension "bin" stands for the kind "zelbin". This affects the search for the kind and
    // not the file name: "out.BIN" is matched as "zelbin" but is still written as "out.BIN".
    if (Lower(ext) == u"bin") ext = u"zelbin";
    CComPtr<IEnumDocFileDescr> kinds;
    Trevo::MakeFileDescriptorEnum(doc->DocumentInterface(), &kinds.p);
    CComPtr<IDocFileDescr> kind;
    ULONG fetched = 0;
    // The first kind whose extension matches wins. When none matches, or the path has no
    // extension, fileKind is not set here and descriptor is passed on as null.
    while (kinds && kinds->Next(1, &kind.p, &fetched) == S_OK && fetched == 1 && kind) {
      ZEL::String kindExt;
      kind->GetExtension(kindExt.Out());
      if (Lower(kindExt.ToStdWString()) == Lower(ext)) {
        request.fileKind = kindExt.ToStdWString();
        LONG attributes = 0;
        kind->GetFlags(&attributes);
        // A kind without attribute bit 8 loses bit 0 of the request flags, even when the client
        // asked for the whole document.
        if (!(attributes & 8)) request.flags &= ~1u;
        descriptor = kind;
        break;
      }
      // Next writes straight into kind.p, so the reference from the last round must be released
      // first or it would leak.
      kind.Release();
    }
  }
  // A path without a leading slash is taken relative to the desktop folder, so "run.bin" with the
  // folder "/home/Desktop" becomes "/home/Desktop/run.bin". If there is no such folder, or the
  // joined path is longer than 260 characters, the path stays as the client gave it.
  if (!request.path.empty() && request.path[0] != u'/') {
    const std::u16string desktop = Trevo::Host::Get().DesktopFolder();
    if (!desktop.empty()) {
      std::u16string joined = desktop;
      if (joined.back() != u'/') joined += u'/';
      joined += request.path;
      if (joined.size() <= 260) request.path = joined;
    }
  }
  if (std::optional<HRESULT> hr = Trevo::Host::Get().SaveAs(doc, request)) return *hr;
  return qv::ComBoundary([&] {
    return doc->SaveToPathAs(ZEL::String(request.path.c_str()), LONG(request.mode), request.flags,
                             descriptor);
  });
}

STDMETHODIMP DTrevoDocumentWrapper::SaveTrevoViewAsImage(BSTR path, LONG width, LONG height) {
  // The main view (Framework+2, instance 1) is asked to save itself; the member answers S_OK
  // whatever comes of it.
  if (!EnsureDocument() || !m_document) return S_OK;
  // The id is prepared with instance 1 in the high half and the view class in the low half. The
  // result of FindViewId is not checked, so this value stays in use if the search does not write
  // another one.
  ULONGLONG viewId = ULONGLONG(1) << 32 | VEKIds::Framework_2();
  m_document->FindViewId(VEKIds::Framework_2(), 1, &viewId);
  Trevo::RecordWriter record;
  // The fields must be written in the order the message expects: path, width, height.
  record.Text(Text(path)).I32(width).I32(height);
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  CComPtr<IMessage> message;
  if (!maker || FAILED(maker->MakeMessage(kMsgSaveViewAsImage, VEKMSG_VIEWSPECIFIC, viewId,
                                          nullptr, record.Data(), &message.p)) ||
      !message)
    return S_OK;
  IMessageHandler *target = m_document->MessageEntry();
  qv::ComBoundary([&] { return m_document->SendMessage(target, message); });
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::AppendFile(BSTR) { return EnsureDocument() ? S_FALSE : E_FAIL; }

STDMETHODIMP DTrevoDocumentWrapper::AppendFileEx(BSTR, LONG) {
  return EnsureDocument() ? S_FALSE : E_FAIL;
}

STDMETHODIMP DTrevoDocumentWrapper::ImportMacros(BSTR filePath) {
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  return qv::ComBoundary([&] { return doc->ImportMacros(Text(filePath), 0); });
}

STDMETHODIMP DTrevoDocumentWrapper::GetViewPos(BSTR viewType, VARIANT *value) {
  // The result is emptied before any check that can fail, so a client that ignores the error code
  // still finds VT_EMPTY and not leftover data.
  if (value) VariantInit(value);
  if (!value) return E_POINTER;
  if (!EnsureDocument() || !m_document) return E_FAIL;
  // The view type's name names a view class in the framework's id registry.
  IMessageFactory *names = COMClassObjectAccessor<IMessageFactory>::Get();
  DWORD viewClass = 0;
  if (!names || names->GetIdOfName(0, Text(viewType).AsInterface(), &viewClass) != S_OK)
    return E_FAIL;
  const HWND window = m_document->ViewWindowOfClass(viewClass);
  RECT rect{};
  if (!window || !::GetWindowRect(window, &rect)) return E_FAIL;
  return qv::ComBoundary([&] {
    SAFEARRAYBOUND bound{4, 0};
    SAFEARRAY *array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    if (!array) return E_OUTOFMEMORY;
    // The client gets a zero-based array of four VARIANTs holding doubles: left, top, right and
    // bottom in screen coordinates, as GetWindowRect delivers them. Width is therefore element 2
    // minus element 0.
    const LONG sides[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (LONG i = 0; i < 4; ++i) {
      VARIANT side;
      VariantInit(&side);
      side.vt = VT_R8;
      side.dblVal = sides[i];
      SafeArrayPutElement(array, &i, &side);
    }
    // The array is attached after all four sides are stored, and from then on it belongs to the
    // client.
    value->vt = VT_ARRAY | VT_VARIANT;
    value->parray = array;
    return S_OK;
  });
}

STDMETHODIMP DTrevoDocumentWrapper::CreatePlot(BSTR, IZELTrevoPlot **plot) {
  if (plot) *plot = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP DTrevoDocumentWrapper::GetPlot(BSTR, IZELTrevoPlot **plot) {
  if (plot) *plot = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP DTrevoDocumentWrapper::GetPlotId(BSTR, BSTR *id) {
  if (id) *id = nullptr;
  return E_NOTIMPL;
}

// ---------------------------------------------------------------------------------------
// Sampling and macros

STDMETHODIMP DTrevoDocumentWrapper::StartSampling(double time, VARIANT_BOOL waitForSamplingEnd,
                                                  LONG stopMode) {
  // Sends a start message and, if asked, waits here until sampling has ended. The result tells how
  // the sending went; a wait that was broken off does not change it.
  DocDataInfo *doc = EnsureDocument();
  if (!doc || !m_document) return E_FAIL;
  // The whole duration: a day or more is not wrapped.
  if (!std::isfinite(time) || time < 0) return E_INVALIDARG;
  CComPtr<IScriptManager> host = Trevo::Host::Get().ScriptHost(doc);
  const bool wait = waitForSamplingEnd != VARIANT_FALSE;
  if (wait && host) {
    BSTR text = SysAllocString(u"Macro Playback waiting for sampling to end");
    host->ShowProgress(0, 0, 0, text);
    SysFreeString(text);
  }
  // The start is a message to the document, as the menu command sends it; the whole
  // duration, without waiting inside the message.
  auto *start = new ZELTarnivox::StartSamplingMsg(VEKIds::Space87D10240_48(), 2);
  CComPtr<IMessage> message(start->AsMessage());
  // The message object is owned by the smart pointer made just above, so start stays valid while
  // its fields are set. They must be filled before the message is sent.
  start->duration = time;
  start->stopMode = DWORD(stopMode);
  start->wait = false;
  // A handler that took the message answers 1.
  const HRESULT answer = SendToDocument(message);
  // Success codes such as 1 are folded into S_OK, so clients see either S_OK or an error.
  const HRESULT sent = FAILED(answer) ? answer : S_OK;
  if (wait) {
    // The end of sampling arrives as messages: the loop waits for them, it does not spin.
    VARIANT_BOOL sampling = VARIANT_FALSE;
    long idle = 0;
    while (SUCCEEDED(doc->AutoInterface()->IsSampling(0, &sampling, 0)) &&
           sampling != VARIANT_FALSE) {
      RunMessageLoopTurn(idle);
      // A stop request ends the wait, not the sampling; the record goes on until something else
      // stops it. The progress display is still taken down below, because break leaves just the
      // loop.
      if (host && host->IsStopRequested() == S_OK) break;
    }
    if (host) host->HideProgress(0);
  }
  return sent;
}

STDMETHODIMP DTrevoDocumentWrapper::StopSampling() {
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  return doc->AutoInterface()->StopSampling();
}

STDMETHODIMP DTrevoDocumentWrapper::WaitWhileSampling() {
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  CComPtr<IScriptManager> host = Trevo::Host::Get().ScriptHost(doc);
  VARIANT_BOOL sampling = VARIANT_FALSE;
  long idle = 0;
  // The loop ends when sampling is over, when its state can no longer be read, or when the script
  // host wants to stop. The client gets S_OK in each case and has to ask get_IsSampling if it
  // needs to know which. The idle count lives outside the loop because RunMessageLoopTurn carries
  // it from turn to turn.
  while (SUCCEEDED(doc->AutoInterface()->IsSampling(0, &sampling, 0)) &&
         sampling != VARIANT_FALSE) {
    RunMessageLoopTurn(idle);
    if (host && host->IsStopRequested() == S_OK) break;
  }
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::get_IsSampling(VARIANT_BOOL *sampling) {
  if (!sampling) return E_INVALIDARG;
  *sampling = VARIANT_FALSE;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  VARIANT_BOOL on = VARIANT_FALSE;
  // A state that cannot be read counts as not sampling, and the call still succeeds.
  if (SUCCEEDED(doc->AutoInterface()->IsSampling(0, &on, 0)) && on != VARIANT_FALSE)
    *sampling = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::get_IsRecordMode(VARIANT_BOOL *recordMode) {
  if (!recordMode) return E_INVALIDARG;
  *recordMode = VARIANT_FALSE;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  // Without a device layer the document is reported as not being in record mode, and this is not
  // an error.
  AutomationDevices *devices = Trevo::Host::Get().Devices();
  if (devices && devices->IsRecordMode(doc)) *recordMode = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::get_SamplingRecord(LONG *record) {
  if (!record) return E_INVALIDARG;
  *record = -1;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return S_FALSE;
  VARIANT_BOOL sampling = VARIANT_FALSE;
  // While sampling, the record being written is the last one, given as an index from 0: with 3
  // records the answer is 2. When nothing is being sampled, or no record exists yet, the answer
  // stays -1.
  if (SUCCEEDED(doc->AutoInterface()->IsSampling(0, &sampling, 0)) && sampling != VARIANT_FALSE) {
    DWORD count = 0;
    RecordDataOf(doc)->GetNumRecords(kKindSampling, &count);
    if (count > 0) *record = LONG(count - 1);
  }
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::PlayMacro(BSTR macro, VARIANT_BOOL *succeeded) {
  if (succeeded) *succeeded = VARIANT_TRUE;
  // Tries the script host first and the document's own macros second, and returns when playback
  // has ended. Since hr starts as E_FAIL, a missing host leads to the document's macros in the
  // same way as a host that refuses the name.
  DocDataInfo *doc = EnsureDocument();
  if (!doc) {
    if (succeeded) *succeeded = VARIANT_FALSE;
    return E_FAIL;
  }
  CComPtr<IScriptManager> host = Trevo::Host::Get().ScriptHost(doc);
  HRESULT hr = E_FAIL;
  if (host) {
    hr = host->PlayMacro(macro);
    if (SUCCEEDED(hr))
      while (host->IsBusy() == S_OK) {
        PumpWaiting();
        Sleep(10);
      }
  }
  // Remembers which way the macro was started, because the check for breaking out further down
  // applies to document macros alone.
  bool fromDocument = false;
  if (FAILED(hr)) {
    hr = doc->AutoInterface()->PlayMacroByName(Text(macro).AsInterface(), 0);
    if (FAILED(hr)) {
      if (succeeded) *succeeded = VARIANT_FALSE;
      return hr;
    }
    fromDocument = true;
  }
  while (MacroPlaying()) PumpWaiting();
  // A document macro that ended by breaking out of its last block did not complete.
  if (fromDocument && succeeded) {
    IMacroPlayer *player = VEK::GetMacroPlayer();
    VARIANT_BOOL breaking = VARIANT_FALSE;
    if (player && SUCCEEDED(player->IsBreaking(&breaking)))
      *succeeded = breaking != VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
  }
  return hr;
}

STDMETHODIMP DTrevoDocumentWrapper::PlayMessage(BSTR message) {
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  CComPtr<IScriptManager> host = Trevo::Host::Get().ScriptHost(doc);
  if (!host) return E_FAIL;
  CComPtr<IMessage> made;
  const HRESULT hr = host->MakeMessage(0, message, &made.p);
  // A success code without a message object is turned into E_FAIL, so a null message is never
  // sent.
  if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_FAIL;
  return SendToDocument(made);
}

STDMETHODIMP DTrevoDocumentWrapper::get_Macros(IZELTrevoScripts **macros) {
  if (macros) *macros = nullptr;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  if (!macros) return E_POINTER;
  // The document's script component, when it has one, lists the scripts.
  CComPtr<IScriptManager> manager;
  if (IUnknown *host = doc->ExtensionData())
    host->QueryInterface(IID_IScriptManager, reinterpret_cast<void **>(&manager.p));
  return qv::ComBoundary([&] {
    // The collection's own members come from the type library, told once.
    static const bool typed = [] {
      CComPtr<ITypeInfo> info;
      if (SUCCEEDED(LoadTypeInfoOf(IID_IZELTrevoScripts, kTypeLibLocale, &info.p)))
        ScriptCollection::SetTypeInfo(info);
      return true;
    }();
    (void)typed;
    CComPtr<IZELTrevoScripts> made;
    // Attach takes over the reference that Create returns. The member then keeps the collection,
    // and Detach passes the local reference to the client.
    made.Attach(ScriptCollection::Create(doc->AutoInterface(), manager));
    m_macroCollection = made.p;  // the previous collection is let go
    *macros = made.Detach();
    return S_OK;
  });
}

STDMETHODIMP DTrevoDocumentWrapper::get_Services(IZELTrevoServices **services) {
  if (services) *services = nullptr;
  DocDataInfo *doc = EnsureDocument();
  if (!doc || !services) return E_FAIL;
  CComPtr<IScriptManager> host = Trevo::Host::Get().ScriptHost(doc);
  if (!host) return E_FAIL;
  CComPtr<IUnknown> object;
  const HRESULT hr = host->GetServices(&object.p);
  if (FAILED(hr) || !object) return FAILED(hr) ? hr : E_FAIL;
  // QueryInterface gives the client its own reference, while the smart pointer releases the one
  // held here.
  return object->QueryInterface(IID_IZELTrevoServices, reinterpret_cast<void **>(services));
}

// ---------------------------------------------------------------------------------------
// Records, time and selection

STDMETHODIMP DTrevoDocumentWrapper::get_NumberOfRecords(LONG *count) {
  if (!count) return E_POINTER;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  DWORD n = 0;
  // The output is written even when the query fails, and is then the 0 that n starts with unless
  // the call has changed it.
  const HRESULT hr = RecordDataOf(doc)->GetNumRecords(0, &n);
  *count = LONG(n);
  return hr;
}

STDMETHODIMP DTrevoDocumentWrapper::GetRecordLength(LONG block, LONG *ticks) {
  if (!ticks) return E_POINTER;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  // The block is passed on unchanged, so it counts from 0 here, unlike the blockNumber of
  // GetChannelData and GetUnits, from which 1 is subtracted.
  return RecordDataOf(doc)->GetRecordLength(0, DWORD(block), ticks);
}

STDMETHODIMP DTrevoDocumentWrapper::GetRecordSecsPerTick(LONG block, double *seconds) {
  if (!seconds) return E_POINTER;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  return RecordDataOf(doc)->GetTickInterval(0, DWORD(block), seconds);
}

STDMETHODIMP DTrevoDocumentWrapper::GetRecordStartDate(LONG block, VARIANT_BOOL ut, DATE *date) {
  if (!date) return E_POINTER;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  DWORD count = 0;
  RecordDataOf(doc)->GetNumRecords(0, &count);
  // Blocks count from 0, so 3 records allow 0 to 2. The test for negative values must stay in
  // front: as a DWORD, -1 would be a very large number.
  if (block < 0 || DWORD(block) >= count) return E_INVALIDARG;
  double value = 0;
  // The position is tick 0 of the block, that is the block number in the high half. The flag
  // handed over is the opposite of ut: it is true when the client did not ask for ut.
  const HRESULT hr = doc->GetOleDate(ULONGLONG(DWORD(block)) << 32, ut == VARIANT_FALSE, &value);
  *date = value;
  return hr;
}

STDMETHODIMP DTrevoDocumentWrapper::TickPositionToRecordTime(LONG block, LONG tickOffset,
                                                             double *time) {
  if (!time) return E_INVALIDARG;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  // Multiplies ticks by the block's seconds per tick: offset 250 at 0.002 s gives 0.5 s. The
  // offset is not compared with the length of the record.
  double seconds = 0;
  const HRESULT hr = RecordDataOf(doc)->GetTickInterval(0x40000000, DWORD(block), &seconds);
  if (FAILED(hr)) return hr;
  *time = double(tickOffset) * seconds;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::RecordTimeToTickPosition(LONG block, double timeOffset,
                                                             LONG *tick) {
  if (!tick) return E_INVALIDARG;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  double seconds = 0;
  const HRESULT hr = RecordDataOf(doc)->GetTickInterval(0x40000000, DWORD(block), &seconds);
  if (FAILED(hr)) return hr;
  LONG ticks = 0;
  // Writing the test as !(seconds > 0) also refuses NaN, which a test for seconds <= 0 would let
  // through. The division is cut to a whole tick: 1.9 s at 0.5 s per tick is 3.8 and becomes tick
  // 3. A time too large for 32 bits is an invalid argument.
  if (!(seconds > 0) || !ToTick(timeOffset / seconds, &ticks)) return E_INVALIDARG;
  *tick = ticks;
  return S_OK;
}

// Packs both ends of the selection into 64-bit positions. It returns false when there is no
// selection object and then leaves the outputs alone, so callers must test the result. The DWORD
// casts matter: a negative offset widened directly would overwrite the record half with ones.
bool DTrevoDocumentWrapper::SelectionRange(ULONGLONG *start, ULONGLONG *end) const {
  if (!m_selection) return false;
  TickPosition s, e;
  m_selection->GetRange(&s, &e);
  *start = ULONGLONG(DWORD(s.block)) << 32 | DWORD(s.offset);
  *end = ULONGLONG(DWORD(e.block)) << 32 | DWORD(e.offset);
  return true;
}

// The reverse of SelectionRange. TickPosition takes the offset first and the block second, so the
// low half of the position goes in front.
HRESULT DTrevoDocumentWrapper::SetRange(ULONGLONG start, ULONGLONG end) {
  if (!m_selection) return E_FAIL;
  const TickPosition s{LONG(DWORD(start)), LONG(start >> 32)};
  const TickPosition e{LONG(DWORD(end)), LONG(end >> 32)};
  // The document's selection announces its change itself (Document+0, OnSelectionChange).
  return m_selection->SetRange(&s, &e);
}

// Generates a getter for one number of the selection: which picks the start (s) or the end (e),
// and half picks its block or its offset. The value is preset to kUnset, so a client that ignores
// the E_FAIL for a missing document or selection does not read an old number.
#define QV_SELECTION_HALF(Name, which, half)              \
  STDMETHODIMP DTrevoDocumentWrapper::Name(LONG *value) { \
    if (!value) return E_POINTER;                         \
    *value = LONG(kUnset);                                \
    if (!EnsureDocument()) return E_FAIL;                 \
    if (!m_selection) return E_FAIL;                      \
    TickPosition s, e;                                    \
    const HRESULT hr = m_selection->GetRange(&s, &e);     \
    *value = which.half;                                  \
    return hr;                                            \
  }
QV_SELECTION_HALF(get_SelectionStartRecord, s, block)
QV_SELECTION_HALF(get_SelectionStartOffset, s, offset)
QV_SELECTION_HALF(get_SelectionEndRecord, e, block)
QV_SELECTION_HALF(get_SelectionEndOffset, e, offset)
#undef QV_SELECTION_HALF

STDMETHODIMP DTrevoDocumentWrapper::SetSelectionRange(LONG startBlock, LONG startBlockOffset,
                                                      LONG endBlock, LONG endBlockOffset) {
  if (!EnsureDocument() || !m_selection) return E_FAIL;
  // An end offset of -1 is stored as the unset tick. The start offset has no such special value
  // and is taken as given.
  const DWORD endTick = endBlockOffset == -1 ? kUnset : DWORD(endBlockOffset);
  const HRESULT hr = SetRange(ULONGLONG(DWORD(startBlock)) << 32 | DWORD(startBlockOffset),
                              ULONGLONG(DWORD(endBlock)) << 32 | endTick);
  // A range that fails with E_FAIL is reported as S_FALSE. E_FAIL itself is left for a missing
  // document or selection, which is checked above.
  return hr == E_FAIL ? S_FALSE : hr;
}

STDMETHODIMP DTrevoDocumentWrapper::SetSelectionTime(LONG startBlock, double startOffsetInSecs,
                                                     LONG endBlock, double endOffsetInSecs) {
  if (!EnsureDocument() || !m_selection) return E_FAIL;
  // Both times are converted before the selection is touched, so a bad end time leaves the old
  // selection in place. Each end uses the tick interval of its own block.
  LONG startTick = 0, endTick = 0;
  HRESULT hr = RecordTimeToTickPosition(startBlock, startOffsetInSecs, &startTick);
  if (FAILED(hr)) return hr;
  hr = RecordTimeToTickPosition(endBlock, endOffsetInSecs, &endTick);
  if (FAILED(hr)) return hr;
  return SetRange(ULONGLONG(DWORD(startBlock)) << 32 | DWORD(startTick),
                  ULONGLONG(DWORD(endBlock)) << 32 | DWORD(endTick));
}

STDMETHODIMP DTrevoDocumentWrapper::IsChannelSelected(LONG channel, VARIANT_BOOL *selected) {
  if (!EnsureDocument() || !m_selection) return E_FAIL;
  return m_selection->IsChannelSelected(channel, selected);
}

// A null range selects the channel, and the range from 0 to 0 deselects it. The function uses
// m_selection without a test, so callers must have checked it; SelectChannel and SelectRecord do.
HRESULT DTrevoDocumentWrapper::ApplyChannelRange(LONG channel, bool select) {
  static const double kEmpty[2] = {0, 0};
  return m_selection->AssignChannelRange(channel, select ? nullptr : kEmpty);
}

STDMETHODIMP DTrevoDocumentWrapper::SelectChannel(LONG channel, VARIANT_BOOL select) {
  DocDataInfo *doc = EnsureDocument();
  if (!doc || !m_selection) return E_FAIL;
  if (channel < -1) return E_INVALIDARG;
  LONG channels = 0, displayed = 0;
  doc->AutoInterface()->GetNumDataChannels(&channels);
  doc->AutoInterface()->GetNumDisplayChannels(&displayed);
  const bool on = select != VARIANT_FALSE;
  // -1 means all channels that are both recorded and displayed. With 16 data channels and 12
  // displayed, this covers channels 0 to 11, while channel 14 can still be selected by its number
  // and 16 is refused. The result is that of the last channel, or E_FAIL if there was none.
  if (channel == -1) {
    HRESULT hr = E_FAIL;
    for (LONG c = 0; c < std::min(channels, displayed); ++c) hr = ApplyChannelRange(c, on);
    return hr;
  }
  if (channel >= channels) return E_INVALIDARG;
  return ApplyChannelRange(channel, on);
}

STDMETHODIMP DTrevoDocumentWrapper::ResetSelection() {
  if (!EnsureDocument() || !m_selection) return E_FAIL;
  return m_selection->Reset();
}

STDMETHODIMP DTrevoDocumentWrapper::SelectRecord(LONG block) {
  DocDataInfo *doc = EnsureDocument();
  if (!doc || !m_selection) return E_FAIL;
  CComPtr<IRecordData> data = RecordDataOf(doc);
  DWORD count = 0;
  data->GetNumRecords(0, &count);
  if (block < 0 || DWORD(block) >= count) return E_INVALIDARG;
  LONG length = 0;
  data->GetRecordLength(0, DWORD(block), &length);
  // Selects from tick 0 up to the record's length. The end is exclusive, as GetSelectedData reads
  // it: a record of 1000 ticks gives the end tick 1000 and 1000 rows.
  SetRange(ULONGLONG(DWORD(block)) << 32, ULONGLONG(DWORD(block)) << 32 | DWORD(length));
  LONG channels = 0, displayed = 0;
  doc->AutoInterface()->GetNumDataChannels(&channels);
  doc->AutoInterface()->GetNumDisplayChannels(&displayed);
  // Selects the channels as well, limited like the -1 case of SelectChannel. Its outcome is what
  // the member returns; the result of setting the range is not passed on.
  HRESULT hr = E_FAIL;
  for (LONG c = 0; c < std::min(channels, displayed); ++c) hr = ApplyChannelRange(c, true);
  return hr;
}

STDMETHODIMP DTrevoDocumentWrapper::get_SelectionObject(IZELTrevoSelection **selection) {
  if (!selection) return E_POINTER;
  *selection = nullptr;
  if (!EnsureDocument()) return E_FAIL;
  // The client gets a separate copy. Changing it does not move the document's selection until it
  // is assigned back through put_SelectionObject.
  CComPtr<COMTrevoSelection> copy;
  copy.p = new (std::nothrow) COMTrevoSelection();
  if (!copy.p) return E_OUTOFMEMORY;
  copy.p->AddRef();
  if (m_selection) copy->CopyFrom(m_selection);
  *selection = copy.p;
  // Clearing the smart pointer without a release hands its one reference to the client.
  copy.p = nullptr;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::put_SelectionObject(IZELTrevoSelection *selection) {
  if (!EnsureDocument()) return E_FAIL;
  // A selection is accepted if it answers for IAutoTrevoSelection. Its content is copied, so the
  // document keeps its own selection object.
  CComPtr<IAutoTrevoSelection> source;
  if (!selection ||
      FAILED(selection->QueryInterface(IID_IAutoTrevoSelection,
                                       reinterpret_cast<void **>(&source.p))) ||
      !source)
    return E_INVALIDARG;
  if (!m_selection) return E_FAIL;
  return m_selection->CopyFrom(source);
}

// ---------------------------------------------------------------------------------------
// Comments, channels and data pad

STDMETHODIMP DTrevoDocumentWrapper::AppendComment(BSTR comment, LONG channel) {
  DocDataInfo *doc = EnsureDocument();
  if (!doc || !m_document) return E_FAIL;
  // The string is kept in a local so that the interface taken from it stays valid during the call.
  // The comment goes to kEndPosition, in contrast to AddCommentAtSelection, which leaves the place
  // to the document's insertion point.
  const ZEL::String text = Text(comment);
  return doc->AutoInterface()->AppendComment(channel, Trevo::kEndPosition, text.AsInterface(), 0);
}

STDMETHODIMP DTrevoDocumentWrapper::AddCommentAtSelection(BSTR comment, LONG channel) {
  if (!EnsureDocument() || !m_document) return E_FAIL;
  m_document->OnAddCommentAtInsertionPoint(channel, Text(comment));
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::SetChannelName(LONG channel, BSTR nameIn) {
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  const ZEL::String name = Text(nameIn);
  // An empty name is refused with the same E_FAIL as a missing document.
  if (name.IsEmpty()) return E_FAIL;
  return doc->AutoInterface()->RenameChannelUndoable(channel, name.AsInterface());
}

STDMETHODIMP DTrevoDocumentWrapper::SetArithChanCalc(LONG channel, BSTR arithExpression,
                                                     BSTR unitsName, LONG decimalPlaces,
                                                     double scaleTop, double scaleBottom,
                                                     LONG chanCalcFlags) {
  if (!EnsureDocument()) return E_FAIL;
  return qv::ComBoundary([&] {
    const ZEL::String expression = Text(arithExpression);
    // An empty expression skips the block below, so the message goes out with class id 0 and no
    // calculation object.
    DWORD classId = 0;
    CComPtr<IPersistObject> calculation;
    if (!expression.IsEmpty()) {
      classId = VEKMakeId(VEK::IdSpaceOf(kArithCalcSpace), 0);
      // The class comes from a calculation extension; without one the message carries the
      // class id and no object.
      if (IVEKClassRegistry *classes = VEK::GetClassRegistry())
        classes->CreateInstance(nullptr, classId + 1, IID_IPersistObject,
                                reinterpret_cast<void **>(&calculation.p));
      CComPtr<IArithCalcSetup> setup;
      if (calculation)
        calculation->QueryInterface(IID_IArithCalcSetup, reinterpret_cast<void **>(&setup.p));
      if (setup)
        setup->SetUp(expression.AsInterface(), Text(unitsName).AsInterface(), scaleTop,
                     scaleBottom, decimalPlaces, DWORD(chanCalcFlags));
    }
    auto *set = new SetChanCalcMsg();
    CComPtr<IMessage> message(set->AsMessage());
    set->SetCalculation(classId, DWORD(channel), calculation);
    // The member answers S_OK once the message has been sent; what the document made of it is not
    // reported.
    SendToDocument(message);
    return S_OK;
  });
}

STDMETHODIMP DTrevoDocumentWrapper::get_NumberOfChannels(LONG *count) {
  if (!count) return E_POINTER;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  return doc->AutoInterface()->GetNumDataChannels(count);
}

STDMETHODIMP DTrevoDocumentWrapper::get_NumberOfDisplayedChannels(LONG *count) {
  if (!count) return E_POINTER;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return S_FALSE;
  return doc->AutoInterface()->GetNumDisplayChannels(count);
}

STDMETHODIMP DTrevoDocumentWrapper::GetChannelName(LONG channelNumber, BSTR *name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  DocDataInfo *doc = EnsureDocument();
  // Without a document the client still gets a real, empty string and a successful result.
  if (!doc) return GiveText(u"", name);
  ZEL::String title;
  // The channel number counts from 1 for the client and from 0 in the record data. The result code
  // is not used, so a title that cannot be read comes out as whatever title holds, which is empty
  // at the start.
  RecordDataOf(doc)->QueryChannelTitle(kKindSampling, DWORD(channelNumber - 1), 0, &title);
  return GiveText(title.ToStdWString(), name);
}

STDMETHODIMP DTrevoDocumentWrapper::GetUnits(LONG channelNumber, LONG blockNumber, BSTR *units) {
  if (!units) return E_POINTER;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return S_FALSE;
  CComPtr<IRecordData> data = RecordDataOf(doc);
  if (!data) return S_FALSE;
  ZEL::String text;
  // Block and channel both count from 1 on the client's side, and each is lowered by one here.
  data->GetUnitsText(kKindAll, DWORD(blockNumber - 1), DWORD(channelNumber - 1), &text);
  return GiveText(text.ToStdWString(), units);
}

STDMETHODIMP DTrevoDocumentWrapper::AddToDataPad() {
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  CComPtr<IMessage> message;
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
    maker->MakeIdMessage(VEKMakeId(VEK::IdSpaceOf(GUID_VEKSpace87D10242), 1), 0, 0, nullptr, nullptr, &message.p);
  // The document's message target, the data object's entry, as the menu sends it: the
  // document's own handler leaves the message to the data object's rows.
  if (!message || !m_document) return E_FAIL;
  return m_document->SendMessage(doc->HandlerInterface(), message);
}

STDMETHODIMP DTrevoDocumentWrapper::GetDataPadCurrentValue(LONG column, VARIANT *value) {
  if (value) VariantInit(value);
  if (column < 1) return E_INVALIDARG;
  DocDataInfo *doc = EnsureDocument();
  CComPtr<IDataPad> pad = DataPadOf(doc);
  // This is the same cell that GetDataPadValue reads for sheet 1, row 1 and the given column.
  // Without a pad the value stays VT_EMPTY and the call still succeeds.
  if (pad && value) pad->GetValue(1, 0, 0, column - 1, value);
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::GetDataPadValue(LONG sheetNumber, LONG rowNumber,
                                                    LONG columnNumber, VARIANT *value) {
  if (value) VariantInit(value);
  DocDataInfo *doc = EnsureDocument();
  CComPtr<IDataPad> pad = DataPadOf(doc);
  // Sheet, row and column count from 1 for the client and from 0 in the pad. The first argument is
  // the same constant 1 in both value getters.
  if (pad && value) pad->GetValue(1, sheetNumber - 1, rowNumber - 1, columnNumber - 1, value);
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::GetDataPadColumnFuncName(LONG column, BSTR *name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  DocDataInfo *doc = EnsureDocument();
  CComPtr<IDataPad> pad = DataPadOf(doc);
  HRESULT hr = pad ? pad->GetColumnFunctionName(column - 1, 0, name) : E_FAIL;
  // Makes sure the client gets an allocated, empty string instead of null, even when the pad is
  // missing or the query failed.
  if (!*name) *name = SysAllocString(u"");
  return doc ? hr : E_FAIL;
}

STDMETHODIMP DTrevoDocumentWrapper::GetDataPadColumnUnit(LONG column, BSTR *unit) {
  if (!unit) return E_POINTER;
  *unit = nullptr;
  DocDataInfo *doc = EnsureDocument();
  CComPtr<IDataPad> pad = DataPadOf(doc);
  HRESULT hr = pad ? pad->GetColumnUnit(column - 1, unit) : E_FAIL;
  // As with the function name, failure still leaves an empty string for the client to free.
  if (!*unit) *unit = SysAllocString(u"");
  return doc ? hr : E_FAIL;
}

STDMETHODIMP DTrevoDocumentWrapper::GetDataPadColumnChannel(LONG column, LONG *channel) {
  if (!channel) return E_POINTER;
  *channel = 0;
  DocDataInfo *doc = EnsureDocument();
  CComPtr<IDataPad> pad = DataPadOf(doc);
  // Channel 0 is preset above, so it is what a client finds when there is no pad and the call
  // fails.
  return pad ? pad->GetColumnChannel(column - 1, channel) : E_FAIL;
}

// ---------------------------------------------------------------------------------------
// Devices

HRESULT DTrevoDocumentWrapper::ReadDigital(bool output, LONG *state) {
  // Reads all digital lines of one direction as a bit pattern. With no device layer, or when the
  // reader returns false, *state is not written, so callers set it beforehand. A missing device
  // layer is no error: the result is then S_OK.
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  AutomationDevices *devices = Trevo::Host::Get().Devices();
  DWORD pattern = 0;
  HRESULT hr = S_OK;
  if (devices &&
      (output ? devices->ReadDigitalOutput(doc, &pattern, &hr)
              : devices->ReadDigitalInput(doc, &pattern, &hr)) &&
      state)
    *state = LONG(pattern);
  return hr;
}

STDMETHODIMP DTrevoDocumentWrapper::GetDigitalInputState(LONG *state) {
  return ReadDigital(false, state);
}
STDMETHODIMP DTrevoDocumentWrapper::GetDigitalOutputState(LONG *state) {
  return ReadDigital(true, state);
}

STDMETHODIMP DTrevoDocumentWrapper::GetDigitalInputBit(LONG bitNumber, LONG *state) {
  if (state) *state = 0;
  // Bits count from 1 to 8, with bit 1 the lowest. For the pattern 10 (binary 1010), bit 2 gives 1
  // and bit 3 gives 0.
  if (bitNumber < 1 || bitNumber > 8) return S_FALSE;
  LONG pattern = 0;
  const HRESULT hr = GetDigitalInputState(&pattern);
  // Goes on just for S_OK, so another success code is handed back too, with *state still 0. The
  // local pattern starts at 0 and therefore reads as 0 for every bit when there is no device
  // layer.
  if (hr != S_OK) return hr;
  if (state) *state = (pattern >> (bitNumber - 1)) & 1;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::GetDigitalOutputBit(LONG bitNumber, LONG *state) {
  if (state) *state = 0;
  // The same numbering as for the input bits, applied to the pattern of the output lines.
  if (bitNumber < 1 || bitNumber > 8) return S_FALSE;
  LONG pattern = 0;
  const HRESULT hr = GetDigitalOutputState(&pattern);
  if (hr != S_OK) return hr;
  if (state) *state = (pattern >> (bitNumber - 1)) & 1;
  return S_OK;
}

STDMETHODIMP DTrevoDocumentWrapper::SetDigitalOutputState(LONG state) {
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  HRESULT hr = S_OK;
  // Writes the whole pattern at once; use SetDigitalOutputBit to keep the other lines as they are.
  // Without a device layer nothing is written and the result is S_OK.
  if (AutomationDevices *devices = Trevo::Host::Get().Devices())
    devices->WriteDigitalOutput(doc, DWORD(state), &hr);
  return hr;
}

STDMETHODIMP DTrevoDocumentWrapper::SetDigitalOutputBit(LONG bitNumber, LONG state) {
  if (bitNumber < 1 || bitNumber > 8) return S_FALSE;
  LONG pattern = 0;
  // A single bit can be changed just by reading the whole pattern, altering it and writing it
  // back. If the read does not answer S_OK nothing is written, since the other lines would then be
  // set from an unknown pattern.
  const HRESULT hr = GetDigitalOutputState(&pattern);
  if (hr != S_OK) return hr;
  const LONG bit = 1 << (bitNumber - 1);
  // Any state other than 0 switches the bit on. From pattern 5, switching bit 2 on writes 7, and
  // switching bit 1 off writes 4.
  pattern = state ? (pattern | bit) : (pattern & ~bit);
  return SetDigitalOutputState(pattern);
}

STDMETHODIMP DTrevoDocumentWrapper::SetAnalogOutputValue(LONG, double) { return E_NOTIMPL; }

STDMETHODIMP DTrevoDocumentWrapper::SetDevice(LONG deviceIndex, BSTR name,
                                              VARIANT_BOOL *succeeded) {
  if (succeeded) *succeeded = VARIANT_FALSE;
  const std::u16string wanted = Lower(Text(name).ToStdWString());
  // An empty name must be stopped here, because as a prefix it would match the first device in the
  // list.
  if (wanted.empty()) return S_FALSE;
  DocDataInfo *doc = EnsureDocument();
  if (!doc) return E_FAIL;
  AutomationDevices *devices = Trevo::Host::Get().Devices();
  if (!devices) return S_FALSE;
  HRESULT hr = S_OK;
  const std::vector<std::vector<std::u16string>> kinds = devices->DeviceNames(&hr);
  if (FAILED(hr)) return hr;
  for (size_t k = 0; k < kinds.size(); ++k)
    for (size_t d = 0; d < kinds[k].size(); ++d) {
      // The wanted text has to be the beginning of the device name, ignoring ASCII case: "usb"
      // finds "USB-1" but not "My USB". The first match in list order is taken, so a longer text
      // is needed to tell similar names apart.
      if (Lower(kinds[k][d]).compare(0, wanted.size(), wanted) != 0) continue;
      // The device is passed on by its kind and its place within that kind, so both indexes must
      // still refer to the list just fetched.
      hr = devices->MapDevice(doc, k, d, deviceIndex);
      if (FAILED(hr)) return hr;
      if (succeeded) *succeeded = VARIANT_TRUE;
      return S_OK;
    }
  return S_FALSE;
}

STDMETHODIMP DTrevoDocumentWrapper::TVCDebugCommand(BSTR command, BSTR serial, BSTR *reply) {
  if (reply) *reply = nullptr;
  if (!EnsureDocument()) return E_FAIL;
  std::u16string text = Text(command).ToStdWString();
  // The command is passed on with a line end; one is added unless the text already contains one
  // somewhere.
  if (text.find(u'\n') == std::u16string::npos) text += u'\n';
  std::u16string answer;
  HRESULT hr = S_OK;
  AutomationDevices *devices = Trevo::Host::Get().Devices();
  if (!devices ||
      !devices->RunConsoleCommand(Text(serial).ToStdWString(), text, &answer, &hr)) {
    // A missing device is told to the client as text in the reply and not as an error code, so
    // S_OK alone does not show that the command ran.
    answer = u"No device matching the serial number was found.";
    hr = S_OK;
  }
  if (reply) GiveText(answer, reply);
  return hr;
}

}  // namespace ZEL
