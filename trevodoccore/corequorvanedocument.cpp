/*
 * Opens, recovers, saves and closes a recording document kept as a compound file, and leaves
 * views, data, titles and actions to virtual members. Opening runs through OpenBody, which loads
 * the settings with the installed document class, reads the "Version" stream and lets LoadData
 * fetch the data and then replay the stored calculations. SaveToNewFile writes a temporary file
 * through Save or WriteSelection and puts it in the target's place only when it is complete.
 * Messages pass HandleMessage on their way to DispatchMessage, and commands try the active view
 * first. The document class and the macro recorder are shared by the whole process.
 */
#include "trevodoccore/corequorvanedocument.h"

#include <atomic>
#include <cstdio>
#include <random>

#include "data/persistence/datafile.h"
#include "data/recording/trevomemdata.h"
#include "data/settings/channelinterfaces.h"
#include "data/units/unitname.h"
#include "framework/application.h"
#include "framework/classobject.h"
#include "framework/messaging/messages.h"
#include "framework/vekids.h"
#include "platform/com/refcount.h"
#include "platform/kernel/file.h"
#include "platform/kernel/handle.h"
#include "platform/win/input.h"
#include "storage/savetemps.h"
#include "storage/streambuffer.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/docmanbase.h"
#include "trevodoccore/messagekeys.h"
#include "trevodoccore/trevodoccore_res.h"
#include "utility/system/filesys.h"
#include "utility/text/resstring.h"

namespace TrevoDocCore {

namespace {

using namespace OwlOpenMode;

// Only ever incremented, by the constructor; being atomic, it gives different numbers to documents
// made on different threads.
std::atomic<LONG> g_documentCounter{0};
// A borrowed pointer: SetInstance just stores it, so the instance has to outlive the documents
// that use it. It may be null, and each use has to allow for that.
TrevoDocumentClass *g_documentClass = nullptr;

// The framework class object of the installed document class; null without one.
IUnknown *InstalledFrameworkClass() {
  return g_documentClass ? g_documentClass->FrameworkClass() : nullptr;
}

// Structured storage opens sub-storages only with exclusive sharing, so this mode may not be
// loosened. Where an element is written, STGM_CREATE is added so that an existing one of the same
// name is replaced.
constexpr DWORD kSubStorageMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;              // 0x12
constexpr DWORD kNewFileMode = STGM_CREATE | STGM_SHARE_DENY_WRITE | STGM_READWRITE;  // 0x1022
// SaveToNewFile hands this code back to its caller without showing a box.
constexpr HRESULT kQuietCancel = static_cast<HRESULT>(0xA0048211);
constexpr UINT kExclamation = 0x30;
constexpr UINT kStopIcon = 0x10;

// A controller that is permanently idle, accepts each call and gives no objects. One instance
// serves all documents that have no real controller, so it must not hold any state.
class NullController final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>, ISamplingController> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISamplingController>(this, iid, out);
  }
  // 1 means that no sampling runs. Save then writes up to the end of the data, and CloseDocument
  // has nothing to stop.
  STDMETHODIMP_(LONG) IsIdle(DWORD, DWORD) override { return 1; }
  STDMETHODIMP_(LONG) CanChangeSettings() override { return 1; }
  STDMETHODIMP StartSampling(DWORD) override { return S_OK; }
  STDMETHODIMP StopSampling() override { return S_OK; }
  STDMETHODIMP GetGuard(IUnknown **guard) override {
    // S_OK together with a null object: success does not promise an object, so callers have to
    // test the pointer as well.
    if (guard) *guard = nullptr;
    return S_OK;
  }
  STDMETHODIMP SetOption(DWORD, DWORD, VARIANT_BOOL) override { return S_OK; }
  STDMETHODIMP RemoveObserver(IUnknown *) override { return S_OK; }
  STDMETHODIMP GetDevice(DWORD, IUnknown **device) override {
    if (device) *device = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetPendingHardwareSettings(IUnknown **settings) override {
    if (settings) *settings = nullptr;
    return S_OK;
  }
  STDMETHODIMP SendChannelSettings(DWORD, IUnknown *, IUnknown *, DWORD) override { return S_OK; }
  STDMETHODIMP ConnectData(DWORD, IUnknown *) override { return S_OK; }
  STDMETHODIMP DoCommand(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP Tick(DWORD, DWORD) override { return S_OK; }
};

ZEL::String Text(UINT id) { return ZEL::GetResString(nullptr, id, true); }

// Shows the wait cursor while it lives and then brings the previous one back; with redraw the
// mouse is set to where it is, so that the cursor is redrawn.
class WaitCursor {
 public:
  explicit WaitCursor(bool redraw = false)
      : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))), m_redraw(redraw) {}
  ~WaitCursor() {
    SetCursor(m_previous);
    POINT at{};
    if (m_redraw && GetCursorPos(&at)) SetCursorPos(at.x, at.y);
  }
  // A copy would put the previous cursor back a second time, when its own scope ends.
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;

 private:
  HCURSOR m_previous;
  bool m_redraw;
};

// The extension with its dot, lowered for A to Z only: "/a/Run.WMLREC" gives ".wmlrec". A dot
// before the last slash belongs to a folder name, so "/a.b/run" gives an empty string.
ZEL::String LowerExtension(const ZEL::String &path) {
  std::u16string text = path.ToStdWString();
  const size_t slash = text.find_last_of(u'/');
  const size_t dot = text.find_last_of(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  std::u16string ext = text.substr(dot);
  for (char16_t &c : ext)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return ZEL::String::FromStdWString(ext);
}

// Ticks from the start of the concatenated time line to a data position.
ULONGLONG TicksTo(ZELData::TrevoMemData &data, ULONGLONG position) {
  // A position holds the record index in its upper 32 bits and the tick inside that record in the
  // lower 32. With records of 1000 and 500 ticks, 0x0000000100000014 is record 1, tick 20, and
  // gives 1000 + 20 = 1020.
  const DWORD record = DWORD(position >> 32);
  ULONGLONG total = 0;
  // The second bound matters for an index past the last record: the sum then stops at the records
  // that exist. A null record adds nothing.
  for (DWORD i = 0; i < record && i < data.RecordCount(); ++i)
    if (ZELData::Record *r = data.RecordAt(i)) total += ULONGLONG(r->length);
  return total + DWORD(position);
}

// The position just behind the last tick: records of 1000 and 500 ticks give record 1, tick 500.
// Without records the answer is 0, which is also the start of record 0, so start and end are equal
// and the range is empty.
ULONGLONG DataEnd(ZELData::TrevoMemData &data) {
  const DWORD n = data.RecordCount();
  if (n == 0) return 0;
  ZELData::Record *last = data.RecordAt(n - 1);
  return ZELData::DataPosition(n - 1, last ? DWORD(last->length) : 0);
}

// A name of the temporary folder made of the stem, "-" and random hexadecimal digits with the
// extension ".zeltvo", created exclusively. Empty when none could be made.
ZEL::String MakeFreeTempName(const ZEL::String &path) {
  std::u16string text = path.ToStdWString();
  const size_t slash = text.find_last_of(u'/');
  std::u16string stem = slash == std::u16string::npos ? text : text.substr(slash + 1);
  const size_t dot = stem.find_last_of(u'.');
  // Only the last extension is cut: "run.1.zeltvo" leaves the stem "run.1".
  if (dot != std::u16string::npos) stem.resize(dot);
  WCHAR folder[1024] = {};
  const DWORD n = GetTempPathW(DWORD(std::size(folder)), folder);
  std::u16string base(folder, n);
  if (!base.empty() && base.back() != u'/') base += u'/';
  std::random_device seed;
  std::mt19937 random(seed());
  static const char16_t kHex[] = u"0123456789ABCDEF";
  for (int attempt = 1; attempt <= 32; ++attempt) {
    std::u16string name = base + stem + u"-";
    // The random part grows from 3 digits on the first attempt to 12 from the tenth on, which
    // makes another clash ever less likely. After 32 failed attempts, for example in a folder that
    // cannot be written, the answer is empty.
    const int digits = 2 + std::min(attempt, 10);
    for (int i = 0; i < digits; ++i) name += kHex[random() % 16];
    name += u".zeltvo";
    // CREATE_NEW fails for an existing name, so testing and taking the name are one step. The
    // empty file stays after CloseHandle and keeps the name reserved; the caller has to delete it
    // if it does not fill it.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return ZEL::String::FromStdWString(name);
    }
  }
  return {};
}

// Message types whose stored messages LoadData replays, and the channel calculations.
constexpr LONG kBoxCalculation = LONG(0x800B000F);

}  // namespace

// The core document's event table. The rows' members answer 1, so that the offer goes on.
class CoreQuorvaneDocument::EventRows final : public VEKEventHandlerBase {
 public:
  explicit EventRows(CoreQuorvaneDocument *owner) : m_owner(owner) {}

  int StartSampling() {
    m_owner->StartSampling(0.0, 0);
    return 1;
  }
  int StopSampling() {
    m_owner->StopSampling();
    return 1;
  }
  int SetSamplingOption(bool value) {
    m_owner->m_controller->SetOption(0, 0, value ? VARIANT_TRUE : VARIANT_FALSE);
    return 1;
  }
  int SetCommentText(DWORD number, ZEL::String text) {
    m_owner->OnSetCommentTextMsg(number, text);
    return 1;
  }
  int MessageBoxShown(ISubject *, void *args) {
    m_owner->OnMessageBox(static_cast<AppMessageBoxRequest *>(args));
    return 1;
  }

  VEK_DECLARE_EVENT_TABLE();

 private:
  CoreQuorvaneDocument *m_owner;
};

// A member of EventRows is reached only through its row here, so a new handler needs both. Each
// row names the member as a template argument, which ties the row to that member's signature.
VEK_BEGIN_EVENT_TABLE(CoreQuorvaneDocument::EventRows, VEKEventHandlerBase)
VEKMessageRow<&EventRows::StartSampling>(&VEKDynamicId<GUID_VEKSpace87D10240, 47>),
    VEKMessageRow<&EventRows::StopSampling>(&VEKDynamicId<GUID_VEKSpace87D10240, 49>),
    VEKMessageRow<&EventRows::SetSamplingOption>(&VEKDynamicId<GUID_VEKSpace87D10240, 50>),
    VEKMessageRow<&EventRows::SetCommentText>(VEKConstId<VEKIds::SetCommentText>),
    VEKSubjectEventRow<&EventRows::MessageBoxShown>(VEKConstId<kEventAppMessageBox>),
    VEK_END_EVENT_TABLE(CoreQuorvaneDocument::EventRows, VEKEventHandlerBase)

        ISamplingController *NullSamplingController() {
  // A local static is built on the first call, and by one thread only, so it is there whenever a
  // document's constructor asks for it, whatever the order in which other statics are set up.
  static NullController controller;
  return &controller;
}

// ---------------------------------------------------------------------------------------
// Construction

CoreQuorvaneDocument::CoreQuorvaneDocument(IDocManager *manager, DWORD frameworkFlags)
    : VEKFileDocument(nullptr, InstalledFrameworkClass(), frameworkFlags,
                      VEKDocument::kAggregateOptional),
      m_controller(NullSamplingController()),
      m_manager(manager),
      m_managerLooked(manager != nullptr),
      m_documentNumber(g_documentCounter++),
      m_blockInput(),
      m_eventRows(std::make_unique<EventRows>(this)) {
  SetDiskBuffering(true);
  // The framework document's site part, kept without a reference; one reference is held on
  // the object meanwhile so that the calls' releases cannot delete it.
  m_refs.Set(1);
  CComPtr<IDocumentSite> site;
  if (SUCCEEDED(QueryInterface(IID_IDocumentSite, reinterpret_cast<void **>(&site.p))) && site) {
    IPersistStorageDocument *part = nullptr;
    if (SUCCEEDED(site->GetPersistStorageDocument(0, &part)) && part) {
      m_sitePart = part;
      part->Release();
    }
  }
  // Released by hand while the count is still 1. Left to the end of the constructor, the smart
  // pointer would give its reference back after the count had been set to 0.
  site.Release();
  // Construction ends with a count of 0, so the creator has to take a reference before using the
  // document through calls that add and release references.
  m_refs.Set(0);
}

// Looks the manager up at most once. The flag is set before the call, so a null answer is
// remembered too, and a manager passed to the constructor counts as looked up. The lookup waits
// until here because LookUpDocManager is virtual, and a call from the constructor would not reach
// a derived override.
IDocManager *CoreQuorvaneDocument::DocManager() {
  if (!m_managerLooked) {
    m_managerLooked = true;
    m_manager = LookUpDocManager();
  }
  return m_manager;
}

IDocManager *CoreQuorvaneDocument::LookUpDocManager() {
  IDocManager *manager = nullptr;
  if (IVEKApplication *app = VEK::GetApplication()) {
    // The reference the call gives is dropped at once: the document never keeps the
    // manager alive.
    if (SUCCEEDED(app->GetDocManager(&manager)) && manager) manager->Release();
  }
  return manager;
}

int CoreQuorvaneDocument::ShowBox(const ZEL::String &text, const ZEL::String &caption, UINT style,
                                  DWORD id) {
  return VEK::AppMessageBox(nullptr, text.c_str(), caption.c_str(), style, id);
}

// The template needs its number at compile time, hence a case for each number the core fires. The
// default branch builds an id of the same space from a number known only at run time.
DWORD CoreQuorvaneDocument::DocumentEventId(WORD number) {
  switch (number) {
    case kEventChannelCount:
      return VEKDynamicId<GUID_VEKDocumentSpace, kEventChannelCount>();
    case kEventChannelName:
      return VEKDynamicId<GUID_VEKDocumentSpace, kEventChannelName>();
    case kEventSaved:
      return VEKDynamicId<GUID_VEKDocumentSpace, kEventSaved>();
    case kEventSamplingStopped:
      return VEKDynamicId<GUID_VEKDocumentSpace, kEventSamplingStopped>();
    default:
      return VEKMakeId(VEK::IdSpaceOf(GUID_VEKDocumentSpace), number);
  }
}

void CoreQuorvaneDocument::AddKnownUnits() {
  // Without the application or its library nothing is added and opening goes on; known units are
  // an extra, not a condition.
  if (ITrevoApplication *app = VEK::GetTrevoApplication()) {
    CComPtr<IUnitLibrary> library;
    if (SUCCEEDED(app->GetUnitLibrary(0, &library.p)) && library)
      ZEL::UnitEntry::AddKnownUnits(library);
  }
}

CoreQuorvaneDocument::~CoreQuorvaneDocument() {
  // Detach clears m_settings, so this only acts on a document destroyed without Detach. Others may
  // share the settings object, which is why it is told and not just dropped.
  if (m_settings) m_settings->Detach();
}

// IUnknown is the persistence face; what the core does not answer, the file document does.
STDMETHODIMP CoreQuorvaneDocument::QueryInterface(REFIID iid, void **out) {
  using Doc = CoreQuorvaneDocument;
  // IUnknown is answered through one fixed base, IPersistStorageDocument, so that repeated queries
  // give the same pointer; COM compares that pointer to tell whether two interfaces belong to one
  // object. IDispatch, IDocument and IVEKCommandHandler come from members and not from bases of
  // the document.
  return qv::QueryInterfaceList<
      qv::Via<IUnknown, IPersistStorageDocument>, qv::Via<IPersist, IPersistStorageDocument>,
      IPersistStorageDocument, IUndoHistory,
      qv::Member<&Doc::CoreAutomationInterface, IDispatch, IAutoTrevoDoc>,
      qv::Member<&Doc::DocumentInterface, IDocument>,
      qv::Member<&Doc::CommandInterface, IVEKCommandHandler>, qv::ThenBase<VEKFileDocument>>(
      this, iid, out);
}

// Null puts the shared null controller back instead of leaving a null pointer.
// EventRows::SetSamplingOption relies on this, as it calls m_controller without a test.
void CoreQuorvaneDocument::SetSamplingController(ISamplingController *controller) {
  m_controller = controller ? controller : NullSamplingController();
}

ITrevoDocManager *CoreQuorvaneDocument::TrevoManager() {
  // DocManager() in the condition is also what fills m_manager for the next line, so it has to
  // stay there. A failed query leaves m_trevoManager null and is tried again on the next call;
  // callers must expect null.
  if (!m_trevoManager && DocManager())
    m_manager->QueryInterface(IID_ITrevoDocManager, reinterpret_cast<void **>(&m_trevoManager.p));
  return m_trevoManager;
}

ZEL::String CoreQuorvaneDocument::ApplicationName() {
  IVEKApplication *app = VEK::GetApplication();
  BSTR name = nullptr;
  if (!app || FAILED(app->GetProductName(&name)) || !name) return ZEL::String(u"Quorvane");
  return ZEL::String::FromBSTR(&name);
}

// The name, a space and the version. Without an application or a version the text ends in the
// space. WriteVersionStream stores it in files, and Open shows the stored text when a file comes
// from a later version.
ZEL::String CoreQuorvaneDocument::ApplicationText() {
  ZEL::String text = ApplicationName();
  text += u" ";
  if (IVEKApplication *app = VEK::GetApplication()) {
    ZEL::String version;
    if (SUCCEEDED(app->GetVersionText(version.Out()))) text += version;
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// IDocument

#define QV_FORWARD(call)                            \
  IDocument *aggregate = m_owner->GetAggDocument(); \
  if (!aggregate) return E_FAIL;                    \
  return aggregate->call;

// The forwarded calls answer E_FAIL without an aggregate document and then leave their out
// parameters untouched, so a caller must look at the result before it reads them.
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::GetDocumentClass(IDocumentClass **documentClass){
    QV_FORWARD(GetDocumentClass(documentClass))} STDMETHODIMP
    CoreQuorvaneDocument::DocumentFace::GetDocManager(IDocManager **manager){
        QV_FORWARD(GetDocManager(manager))} STDMETHODIMP
    CoreQuorvaneDocument::DocumentFace::GetApplication(IVEKApplication **application) {
  return m_owner->DocumentApplication(application);
}
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::GetParentDocument(IDocument **parent) {
  if (parent) *parent = nullptr;
  return S_OK;
}
// The document has no parent and is therefore its own top. The pointer given out carries a
// reference that the caller has to release.
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::GetTopDocument(IDocument **top) {
  if (!top) return E_POINTER;
  *top = this;
  AddRef();
  return S_OK;
}
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::ShowViewById(DWORD viewClass, DWORD,
                                                              void *handler) {
  return RelayToParent11(viewClass, handler, nullptr);
}
// Behind the untyped b is an IDocView **, which ShowViewById passes on from its handler argument.
// The active view is fetched even when ShowView fails, so b can receive a view that was active
// before; only the result tells whether the requested one was shown.
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::RelayToParent11(DWORD viewClass, void *b, void *) {
  const bool shown = m_owner->ShowView(viewClass, 0, 0);
  if (b) GetActiveView(static_cast<IDocView **>(b));
  return shown ? S_OK : E_FAIL;
}
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::CanCloseView(IDocView *view, VARIANT_BOOL *ok){
    QV_FORWARD(CanCloseView(view, ok))} STDMETHODIMP
    CoreQuorvaneDocument::DocumentFace::AttachView(IDocView *view){QV_FORWARD(AttachView(
        view))} STDMETHODIMP CoreQuorvaneDocument::DocumentFace::CloseView(IDocView *view){
        QV_FORWARD(CloseView(view))} STDMETHODIMP
    CoreQuorvaneDocument::DocumentFace::EnumDocuments(IEnumDocuments **items){
        QV_FORWARD(EnumDocuments(items))} STDMETHODIMP
    CoreQuorvaneDocument::DocumentFace::EnumViews(IEnumViews **items){
        QV_FORWARD(EnumViews(items))} STDMETHODIMP
    CoreQuorvaneDocument::DocumentFace::HasClassHandler(DWORD viewClassId, VARIANT_BOOL *has,
                                                        void *c) {
  // The handler is fetched just to see whether there is one, and the smart pointer releases it
  // again. The result is S_OK either way, so the answer is in has.
  CComPtr<IUnknown> object;
  GetClassHandler(viewClassId, &object.p, c);
  if (has) *has = object ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::Close() {
  return m_owner->CloseFromDocumentFace();
}
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::SetActiveView(IDocView *view, DWORD a, DWORD b) {
  return m_owner->SetActiveDocumentView(view, a, b);
}
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::GetViewCount(DWORD *count) {
  QV_FORWARD(GetViewCount(count))
}
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::Activate() { return m_owner->ActivateDocument(); }
// Unlike the forwarded calls, this answers 1 (S_FALSE) when there is no aggregate or no such
// child. That is a success code, so SUCCEEDED is not enough: callers compare with S_OK or test
// child, which is set to null first.
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::GetChildDocument(DWORD classId, DWORD,
                                                              IDocument **child) {
  if (!child) return E_POINTER;
  *child = nullptr;
  IDocument *aggregate = m_owner->GetAggDocument();
  if (!aggregate) return 1;
  return aggregate->GetChildDocument(classId, 0, child) != S_OK ? 1 : 0;
}
STDMETHODIMP CoreQuorvaneDocument::DocumentFace::GetActiveView(IDocView **view){
    QV_FORWARD(GetActiveView(view))} STDMETHODIMP
    CoreQuorvaneDocument::DocumentFace::CloseAllViews(){QV_FORWARD(CloseAllViews())}
#undef QV_FORWARD

HRESULT CoreQuorvaneDocument::DocumentApplication(IVEKApplication **) { return E_NOTIMPL; }

HRESULT CoreQuorvaneDocument::ActivateDocument() {
  IDocument *aggregate = GetAggDocument();
  return aggregate ? aggregate->Activate() : E_FAIL;
}

HRESULT CoreQuorvaneDocument::IsModified(VARIANT_BOOL *modified) {
  const HRESULT hr = IsDirty(0x100);
  if (modified) *modified = hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

// ---------------------------------------------------------------------------------------
// Storage face

STDMETHODIMP CoreQuorvaneDocument::GetClassID(CLSID *classId) {
  if (!classId) return E_POINTER;
  *classId = kDocumentClassId;
  return S_OK;
}

// The flags choose what is asked: 1 the recorded data, 0x100 the data and the settings, and 0
// nothing, which gives S_FALSE. S_FALSE is a success code, so callers have to compare with S_OK.
STDMETHODIMP CoreQuorvaneDocument::IsDirty(DWORD flags) {
  if ((flags & 0x101) &&
      (IsForcedDirty() || IsDataDirty() || (m_sitePart && m_sitePart->IsDirty(1) == S_OK)))
    return S_OK;
  if ((flags & 0x100) && m_settings && m_settings->IsDirty(0) == S_OK) return S_OK;
  return S_FALSE;
}

STDMETHODIMP CoreQuorvaneDocument::InitNew(IStorage *, DWORD) { return E_NOTIMPL; }

// Loads the settings only, into the object m_settings already holds; the recorded data come in
// through LoadData. A storage without "Settings" is answered with the error of OpenStorage, before
// m_settings is looked at.
STDMETHODIMP CoreQuorvaneDocument::Load(IStorage *storage, DWORD sameAsLoad, DWORD mode) {
  if (sameAsLoad) return E_NOTIMPL;
  if (!storage) return E_POINTER;
  CComPtr<IStorage> settings;
  HRESULT hr = storage->OpenStorage(u"Settings", nullptr, kSubStorageMode, nullptr, 0, &settings.p);
  if (FAILED(hr)) return hr;
  if (!m_settings) return E_FAIL;
  // A failed load is one line of the start-up log.
  const auto log = [this](const ZEL::String &what) {
    // The time since the start in seconds: 1234 ms gives a line that begins with "1.234:
    // LoadSettingsDoc exception :".
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", double(VEK::BootLogElapsedMs()) / 1000.0);
    ZEL::String line = ZEL::String::FromUtf8(seconds);
    line += u": LoadSettingsDoc exception :";
    line += what;
    WriteStartupLog(line);
  };
  // Callers of this COM method expect a result code, so exceptions of the settings object are
  // turned into one here. An XZEL keeps its own code, other standard exceptions become E_FAIL, and
  // both leave a line in the log.
  try {
    return m_settings->Load(settings, mode);
  } catch (const XZEL &e) {
    log(e.GetDescription());
    return e.GetCode();
  } catch (const std::exception &e) {
    log(ZEL::String::FromUtf8(e.what()));
    return E_FAIL;
  }
}

// The mode selects the parts: 0 the settings, 1 the data, 0x100 both. Each step runs only while
// the earlier ones succeeded, and the first failure is the answer. A true passThrough also makes
// the document take over the creator and writer texts that are written.
STDMETHODIMP CoreQuorvaneDocument::Save(IStorage *storage, BOOL sameAsLoad, DWORD mode,
                                        BOOL passThrough) {
  if (!storage) return E_POINTER;
  FirePreSaveEvents();
  HRESULT hr = S_OK;
  if (mode == 0 || mode == 0x100) {
    CComPtr<IStorage> settings;
    hr = storage->CreateStorage(u"Settings", kSubStorageMode | STGM_CREATE, 0, 0, &settings.p);
    if (SUCCEEDED(hr) && m_settings) hr = m_settings->Save(settings, sameAsLoad, 0, passThrough);
    if (SUCCEEDED(hr)) hr = SaveZOrder(settings);
    // Commits the sub-storage only. Committing the storage itself is left to the caller, as
    // SaveToNewFile does after this method.
    if (SUCCEEDED(hr)) hr = settings->Commit(STGC_DEFAULT);
  }
  if (mode == 0x100 || mode == 1) {
    ZELData::TrevoMemData *data = GetMemData();
    // No end is worked out in this branch: the data are written up to the m_endAtLastSave found
    // after the call.
    if (m_savingWhileSampling) {
      ContinueDiskBuffer();
    } else if (data) {
      // While sampling, only what every channel of the last record already holds.
      if (m_controller && m_controller->IsIdle(0, 0) == 0)
        data->GetCompleteDataEnd(0, &m_endAtLastSave);
      else
        m_endAtLastSave = DataEnd(*data);
    }
    // The 64-bit position travels as two arguments because ULONG_PTR can be 32 bits wide. An end
    // at record 2, tick 300 is sent as 2 and 300, followed by the sampling flag.
    const ULONG_PTR args[3] = {ULONG_PTR(m_endAtLastSave >> 32), ULONG_PTR(DWORD(m_endAtLastSave)),
                               ULONG_PTR(m_savingWhileSampling)};
    // Fired before the version and the data are written: listeners learn how far the saved data
    // will reach, not whether the save worked.
    FireEvent(DocumentEventId(kEventSaved), args, 3);
    if (SUCCEEDED(hr)) {
      if (!WriteVersionStream(storage, passThrough != FALSE)) hr = STG_E_WRITEFAULT;
    }
    if (SUCCEEDED(hr) && data) hr = data->Save(0, storage, 0, m_endAtLastSave);
  }
  return hr;
}

// Both the settings and the site part are told, even if the first one fails, and a failure of the
// settings takes precedence in the answer. A null storage, or one whose "Settings" cannot be
// opened, is passed to the settings as a null sub-storage.
STDMETHODIMP CoreQuorvaneDocument::SaveCompleted(IStorage *storage, DWORD mode, DWORD flags) {
  HRESULT hr = S_OK;
  if ((mode == 0 || mode == 0x100) && m_settings) {
    CComPtr<IStorage> settings;
    if (storage)
      storage->OpenStorage(u"Settings", nullptr, kSubStorageMode, nullptr, 0, &settings.p);
    hr = m_settings->SaveCompleted(settings, flags);
  }
  if ((mode == 0x100 || mode == 1) && m_sitePart) {
    const HRESULT site = m_sitePart->SaveCompleted(storage, 1, flags);
    if (SUCCEEDED(hr)) hr = site;
  }
  return hr;
}

STDMETHODIMP CoreQuorvaneDocument::HandsOffStorage(DWORD flags) {
  ZEL::StorageDocBase::HandsOffStorage(flags);
  if (m_sitePart) m_sitePart->HandsOffStorage(1);
  if (m_settings) m_settings->HandsOff(0);
  return S_OK;
}

HRESULT CoreQuorvaneDocument::CreateStorageFile(const ZEL::String &path, DWORD mode,
                                                IStorage **storage) {
  return ZEL::CreateCompoundFile(path, LockBytesProvider(), GetLockBytesClass(), mode,
                                 CreationParameter(), storage);
}

HRESULT CoreQuorvaneDocument::OpenStorageFile(const ZEL::String &path, DWORD mode,
                                              IStorage **storage) {
  return ZEL::OpenCompoundFile(path, LockBytesProvider(), mode, storage);
}

// ---------------------------------------------------------------------------------------
// "Version" stream

bool CoreQuorvaneDocument::WriteVersionStream(IStorage *storage, bool adopt) {
  // The stream holds the creator, the last writer, the number 1 and the note. ReadVersionStream
  // reads them by position, so a change in order or number has to be made in both methods.
  if (!storage) return false;
  CComPtr<IStream> stream;
  if (FAILED(storage->CreateStream(u"Version", STGM_CREATE | kSubStorageMode, 0, 0, &stream.p)))
    return false;
  StorageStreamBuf buffer;
  if (!buffer.Attach(stream)) return false;
  ZEL::BinOStream out(&buffer, false);
  const ZEL::String application = ApplicationText();
  ZEL::String creator = m_creator;
  // A new document is created by the running application. One that was opened from a file without
  // a creator keeps the empty text, since the running application did not create it.
  if (creator.IsEmpty() && !OpenedExisting()) creator = application;
  out.WriteString(creator);
  out.WriteString(application);
  if (out.Good()) out.PutLong(1);
  // Only a save that the document carries on with changes its own texts. For a copy or a selection
  // adopt is false, and the document still names the creator and writer of its own file.
  if (adopt) {
    m_creator = creator;
    m_lastWriter = application;
  }
  out.WriteString(m_note);
  // Sync is called while the buffer is still attached, and its answer is kept, so that a failure
  // to write out the last bytes makes the save fail.
  const bool synced = out.Sync();
  buffer.Close();
  return synced && out.Good();
}

void CoreQuorvaneDocument::ReadVersionStream(IStorage *storage) {
  // Without a readable stream only the note is emptied; m_creator and m_lastWriter keep what they
  // had.
  CComPtr<IStream> stream;
  if (!storage || FAILED(storage->OpenStream(u"Version", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                             0, &stream.p))) {
    m_note = ZEL::String();
    return;
  }
  StorageStreamBuf buffer;
  if (!buffer.Attach(stream)) {
    m_note = ZEL::String();
    return;
  }
  ZEL::BinIStream in(&buffer, false);
  ZEL::String creator, writer;
  // A text is taken over only if it was read whole, so a stream that breaks off keeps the parts
  // before the break. The writer has to be stored before the version test below, because Open
  // names it in its message about a later version.
  in.ReadString(creator);
  if (in.Good()) m_creator = creator;
  in.ReadString(writer);
  if (in.Good()) m_lastWriter = writer;
  const DWORD version = in.GetLong();
  // 0 and 1 are accepted, 2 and above are not. The number is held unsigned, so a negative one
  // counts as too high as well.
  if (in.Good() && version > 1) throw XZEL(kErrUnsupportedVersion);
  ZEL::String note;
  if (in.Good()) in.ReadString(note);
  m_note = in.Good() ? note : ZEL::String();
}

// ---------------------------------------------------------------------------------------
// Opening

bool CoreQuorvaneDocument::InitNew() {
  if (IsOpen()) return true;
  TrevoDocumentClass *docClass = TrevoDocumentClass::GetInstance();
  // The low four bits choose the settings: 0 the defaults, 2 those of the file named by text,
  // other values a copy of the active document's. Bit 31 also closes the active document
  // afterwards, so 0x80000001 copies its settings and then closes it. Without a manager the 1 set
  // here stays.
  DWORD kind = 1;
  ZEL::String text;
  if (ITrevoDocManager *manager = TrevoManager()) manager->GetPendingDocRequest(&kind, text.Out());
  // The document works on a copy, so that its changes do not reach the object the document class
  // hands out.
  auto defaults = [&]() -> std::shared_ptr<Trevo::SettingsChildDoc> {
    std::shared_ptr<Trevo::SettingsChildDoc> d = docClass ? docClass->DefaultSettings() : nullptr;
    return d ? d->Copy() : nullptr;
  };
  if (!DocPath().IsEmpty()) {
    m_settings = defaults();
    return true;
  }
  CoreQuorvaneDocument *active = nullptr;
  CComPtr<IDocument> activeDocument;
  if (DocManager() && SUCCEEDED(m_manager->GetActiveDocument(&activeDocument.p)) &&
      activeDocument) {
    // The cast gives null for an active document that is not a core document, and the defaults are
    // used then. The face is released at the end of this block; activeDocument, kept to the end of
    // the method, goes on holding the document.
    CComPtr<IPersistStorageDocument> face;
    activeDocument->QueryInterface(IID_IPersistStorageDocument, reinterpret_cast<void **>(&face.p));
    active = dynamic_cast<CoreQuorvaneDocument *>(face.p);
  }
  bool answer = true;
  const DWORD choice = kind & 0xF;
  if (choice == 2) {
    std::shared_ptr<Trevo::SettingsChildDoc> loaded =
        docClass ? docClass->LoadSettingsFile(text) : nullptr;
    if (!loaded && docClass) {
      CComPtr<IStorage> storage;
      if (SUCCEEDED(ZELStgOpenStorage(text, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                      &storage.p)) &&
          storage) {
        std::shared_ptr<Trevo::SettingsChildDoc> target = defaults();
        HRESULT hr = E_FAIL;
        // A settings file that fails to load, by result code or by exception, does not stop the
        // new document: it gets the defaults, and InitNew answers false.
        try {
          if (target) hr = docClass->LoadSettings(storage, *target);
        } catch (const std::exception &) {
          hr = E_FAIL;
        }
        if (SUCCEEDED(hr))
          loaded = target;
        else
          answer = false;
      }
    }
    m_settings = loaded ? loaded->Copy() : defaults();
  } else if (choice == 0 || !active) {
    m_settings = defaults();
  } else {
    // The same events as before a save, so that listeners can act before the active document's
    // settings are copied.
    active->FirePreSaveEvents();
    m_settings = active->Settings() ? active->Settings()->Copy() : defaults();
  }
  // Has to come last: the settings were copied from the active document above, and detaching a
  // document drops its settings.
  if ((kind & 0x80000000) && active && m_manager) m_manager->CloseDocument(activeDocument);
  return answer;
}

// OpenBody does the work; this adds the wait cursor and a better message. An unsupported version
// becomes a text naming the application that wrote the file, if ReadVersionStream got that far;
// other errors pass through unchanged.
bool CoreQuorvaneDocument::Open(DWORD mode, const WCHAR *path) {
  WaitCursor wait(true);
  try {
    return OpenBody(mode, path);
  } catch (const XZEL &e) {
    if (e.GetCode() == kErrUnsupportedVersion && !m_lastWriter.IsEmpty())
      throw XZEL(ZEL::DocText(IDS_DOC_LATER_VERSION, m_lastWriter), ZEL::kErrDocument);
    throw;
  }
}

bool CoreQuorvaneDocument::OpenBody(DWORD mode, const WCHAR *path) {
  if (path) SetDocPath(ZEL::String(path));
  LogDocumentEvent(u"Open", path ? ZEL::String(path) : DocPath());
  if (!ZEL::StorageDocBase::Open(mode, path)) return false;
  IStorage *storage = CurrentStorage();
  const bool mapPresent = HasStream(u"Map");
  const bool settingsFile = IsSettingsFile(path ? ZEL::String(path) : DocPath());

  WORD dataVersion = 0;
  // The version info of the map is read before the settings because its kMapFlagVariant bit
  // decides whether they are loaded at all. Without a map the value stays 0 and loading is tried.
  if (!settingsFile && mapPresent) {
    StorageBinInStream in(storage, u"Map", 0);
    if (!in.Buffer() || !in.Good()) throw XZEL(ZEL::String(Text(31)), ZEL::kErrDocument);
    ZELData::ReadVersionInfo(in, &dataVersion, nullptr);
  }

  TrevoDocumentClass *docClass = TrevoDocumentClass::GetInstance();
  if (!m_settings && docClass) {
    std::shared_ptr<Trevo::SettingsChildDoc> defaults = docClass->DefaultSettings();
    if (defaults) m_settings = defaults->Copy();
  }
  // Starting with a failure makes a skipped load count as unreadable settings: with a variant map
  // or without a document class the user sees the box, and the names and the number of channels
  // are later taken from the data.
  HRESULT result = E_FAIL;
  ZEL::String detail;
  if (!(dataVersion & ZELData::kMapFlagVariant) && docClass && m_settings) {
    try {
      result = docClass->LoadSettings(storage, *m_settings);
    } catch (const XZEL &e) {
      result = E_FAIL;
      detail = e.GetDescription();
    } catch (const std::exception &e) {
      result = E_FAIL;
      detail = ZEL::String::FromMultiByte(e.what(), 0);
    }
  }
  // Three cases follow. Unreadable display settings keep the settings object as loaded, after a
  // box. Other failures replace it with defaults, also after a box, except for STG_E_FILENOTFOUND,
  // which is an ordinary file without settings and gets no box.
  const bool displayUnreadable = result == kErrDisplaySettingsUnreadable;
  const bool settingsUnreadable = FAILED(result) && !displayUnreadable;
  const ZEL::String caption = ApplicationName();
  if (settingsUnreadable && result != STG_E_FILENOTFOUND) {
    ZEL::String text = Text(IDS_DOC_SETTINGS_UNREADABLE);
    text += u"\n";
    if (!detail.IsEmpty()) {
      text += detail;
      text += u"\n";
    }
    text += Text(IDS_DOC_READING_DATA_ONLY);
    ShowBox(text, caption, kExclamation, VEKIds::BoxSettingsUnreadable);
  }
  if (displayUnreadable) {
    ZEL::String text = Text(IDS_DOC_DISPLAY_UNREADABLE);
    if (!detail.IsEmpty()) {
      text += u"\n";
      text += detail;
    }
    ShowBox(text, caption, kExclamation, kBoxDisplayUnreadable);
  }
  if (settingsFile && m_settings) m_settings = m_settings->Copy();
  // A load that failed halfway may already have changed m_settings, so it is replaced by a fresh
  // copy of the defaults and not kept.
  if (settingsUnreadable && docClass) {
    std::shared_ptr<Trevo::SettingsChildDoc> defaults = docClass->DefaultSettings();
    m_settings = defaults ? defaults->Copy() : nullptr;
  }

  DWORD word = DocPath().IsEmpty() ? kOpenWordUntitled : kOpenWordWithPath;
  if (settingsFile) word |= kOpenWordSettingsFile;
  m_openWord = word;
  // Throws for a file of a later version, and therefore comes before LoadData, which begins by
  // clearing the data.
  if (IsOpen()) ReadVersionStream(CurrentStorage());
  if (DocPath().IsEmpty()) return false;
  SetDataTemplate();
  const bool loaded = LoadData(word, mapPresent);
  ZELData::TrevoMemData *data = GetMemData();
  // The settings do not have the file's channel names in these cases, so they are taken from the
  // data, which is possible only after LoadData.
  if ((settingsUnreadable || displayUnreadable) && m_settings && data)
    m_settings->TakeChannelNames(*data);
  // A settings file only serves as a pattern: the document loses the path and the storage and
  // becomes untitled, so it is no longer tied to that file. This has to follow LoadData, which
  // looks at the extension of the path.
  if (settingsFile) {
    SetDocPath(ZEL::String());
    MakeUntitled();
    SetOpenedExisting(false);
    SetStorage(nullptr, true);
  }
  // The channel count also comes from the data, held to 1 to 64: 0 gives 1 and 200 gives 64.
  if ((settingsUnreadable || displayUnreadable) && data)
    SetNumChannels(std::clamp<LONG>(data->ChannelCount(), 1, 64), true);
  AddKnownUnits();
  return loaded;
}

// The data come from one of three sources: a recovery buffer offered by the manager, which takes
// precedence over the file; the file's map, read or rebuilt; or, without a map, its bare block
// stream. Existing data are cleared first in each case.
bool CoreQuorvaneDocument::LoadData(DWORD openWord, bool mapPresent) {
  m_openWord = openWord;
  ZELData::TrevoMemData *data = GetMemData();
  if (data) data->ClearAllData();
  CComPtr<IStorage> recovery;
  ZEL::String recoveryPath, recoveryElement;
  if (ITrevoDocManager *manager = TrevoManager())
    manager->GetRecoveryDiskBuffer(&recovery.p, recoveryPath.Out(), recoveryElement.Out());
  if (recovery) {
    m_openWord |= kOpenWordRecovered;
    m_diskBufferPath = recoveryPath;
    m_diskBufferElement = recoveryElement;
    LoadSettingsDoc(recovery, 0, m_openWord);
    bool fullMapRead = false, namesChanged = false;
    RecoverMap(recovery, (m_openWord & kOpenWordNoRead) != 0, &fullMapRead, &namesChanged);
    WriteRecoveredFullMap(recovery);
    if (namesChanged && m_settings && data) m_settings->TakeChannelNames(*data);
    // Recovered data are not yet in a file of the document, so it has to count as changed;
    // otherwise closing could drop them without a question.
    SetDirty(true);
  } else {
    // kOpenWordNoRead bars reading, kOpenWordNoData lifts that bar again, and kOpenWordSkipData
    // overrides both. With kOpenWordNoData a map that is unreadable raises no error, and a missing
    // one is passed over without opening the blocks.
    if ((!(openWord & kOpenWordNoRead) || (openWord & kOpenWordNoData)) &&
        !(openWord & kOpenWordSkipData)) {
      const bool recoveryFile = LowerExtension(DocPath()) == ZEL::String(u".wmlrec");
      const bool incMap = HasStream(u"IncMap");
      if (mapPresent) {
        // An incremental map, or a file with the recovery extension, means that the stored map
        // alone is not relied on; RecoverMap rebuilds it from the storage.
        if (incMap || recoveryFile) {
          RecoverMap(CurrentStorage(), false, nullptr);
        } else {
          HBlkIStream blocks;
          const bool read = data && data->ReadMap(CurrentStorage(), &blocks);
          if (read) {
            m_blockInput = std::move(blocks);
          } else if (!(openWord & kOpenWordNoData)) {
            throw XZEL(kErrMapUnreadable);
          }
        }
      } else if (incMap) {
        RecoverMap(CurrentStorage(), false, nullptr);
      } else if (!(openWord & kOpenWordNoData)) {
        BlkIStream *blocks = (new ZELBlkIStream(CurrentStorage(), "Blocks_0"))->MakeUnique();
        m_blockInput.Reset(blocks);
        if (data && blocks) {
          // Two handles now hold the stream, m_blockInput and the one given to the data, and each
          // releases it once. This call supplies the second reference.
          blocks->AddRef();
          data->SetCurrentBlockStream(HBlkIStream(blocks));
        }
      }
    }
    SetDirty(false);
  }
  AfterLoad(m_openWord);
  // Comes last because the calculations are messages kept in the settings and are applied to a
  // document whose data are in place.
  SetUpChannelCalculations();
  return true;
}

bool CoreQuorvaneDocument::AppendFile(const ZEL::String &path, IUnknown *, DWORD flags) {
  CComPtr<IStorage> storage;
  if (!ZEL::TryOpenStorageFile(path, &storage.p, LockBytesProvider())) return false;
  if ((flags & 0x40000000) || IsSettingsFile(path)) return false;
  HBlkIStream blocks((new ZELBlkIStream(storage, "Blocks_0"))->MakeUnique());
  if (!blocks || FAILED(blocks->Open(1))) return false;
  CComPtr<IAction> action;
  // Attach takes over the reference that comes with the new action. Plain assignment would add
  // another one, and the action would never be freed.
  action.Attach(MakeAppendDataFileAction(blocks.Get()));
  if (!action) return false;
  Execute(action);
  return true;
}

// ---------------------------------------------------------------------------------------
// Saving a copy

LONG CoreQuorvaneDocument::ClusterSetting(ULONGLONG ticks, DWORD flags) {
  // The creation parameter grows with the recording: 400000 ticks give 10, 400001 give 12 and
  // 4000001 give 14. Flag 0x2 adds bit 28, so a short recording then gives 0x1000000A.
  LONG setting = ticks <= 400000 ? 10 : ticks <= 4000000 ? 12 : 14;
  if (flags & 0x2) setting |= 0x10000000;
  return setting;
}

// Writes the same parts as Save with mode 0x100 but limits the data to start and end. It leaves
// out the z-order, the saved event and m_endAtLastSave, so the document's own save state does not
// change.
HRESULT CoreQuorvaneDocument::WriteSelection(IStorage *storage, ULONGLONG start, ULONGLONG end) {
  FirePreSaveEvents();
  HRESULT hr = S_OK;
  if (m_settings) {
    CComPtr<IStorage> settings;
    hr = storage->CreateStorage(u"Settings", kSubStorageMode | STGM_CREATE, 0, 0, &settings.p);
    if (SUCCEEDED(hr)) hr = m_settings->Save(settings, FALSE, 0, FALSE);
    if (SUCCEEDED(hr)) hr = settings->Commit(STGC_DEFAULT);
  }
  if (FAILED(hr)) return hr;
  if (ZELData::TrevoMemData *data = GetMemData()) hr = data->Save(0, storage, start, end);
  if (FAILED(hr)) return hr;
  return WriteVersionStream(storage, false) ? S_OK : STG_E_WRITEFAULT;
}

// Flag 0x1 puts the file under a free name in the temporary folder, and 0x2 is passed to
// ClusterSetting. The steps depend on their order: write the temporary, commit it, call
// SaveCompleted, release the storage, replace the target, then tell the site. The answer is S_OK,
// a code for a quiet end, or kErrReported after a box.
HRESULT CoreQuorvaneDocument::SaveToNewFile(const ZEL::String &givenPath, bool selectionOnly,
                                            DWORD flags, ILockBytesProvider *provider,
                                            IStorage **outStorage, ZEL::String *outPath) {
  if (outStorage) *outStorage = nullptr;
  const ZEL::String writeError = Text(IDS_DOC_WRITE_ERROR);
  WaitCursor wait;
  // Writing a copy must not change whether the document itself has unsaved changes, so the state
  // is noted here and set again after SaveCompleted.
  const bool wasDirty = IsDirty(0x100) == S_OK;
  const DWORD fileKindId = VEKMakeId(VEK::IdSpaceOf(kFileKindSpace), 0);
  // Holds the provider that was looked up for the whole method, since provider is only a plain
  // pointer. A provider given by the caller takes precedence.
  CComPtr<ILockBytesProvider> fileKindProvider;
  if (!provider) {
    CComPtr<IUnknown> fileKind;
    fileKind.Attach(FindRegisteredObject(fileKindId));
    if (fileKind)
      fileKind->QueryInterface(IID_ILockBytesProvider,
                               reinterpret_cast<void **>(&fileKindProvider.p));
    provider = fileKindProvider;
  }
  CComPtr<IDocumentSite> site;
  if (IDocument *aggregate = GetAggDocument())
    aggregate->QueryInterface(IID_IDocumentSite, reinterpret_cast<void **>(&site.p));
  ZELData::TrevoMemData *data = GetMemData();

  ULONGLONG start = 0, end = data ? DataEnd(*data) : 0;
  ULONGLONG ticks = data ? data->TotalTicks() : 0;
  if (selectionOnly && data && GetSelection(&start, &end)) {
    // Measured along the joined records: with 1000 and 500 ticks, a selection from record 0, tick
    // 900 to record 1, tick 100 is 1100 - 900 = 200 ticks. The signed type lets an end before the
    // start show up as negative, and the full length is used then. Only the cluster setting
    // depends on this number.
    const LONGLONG difference = LONGLONG(TicksTo(*data, end)) - LONGLONG(TicksTo(*data, start));
    ticks = difference < 0 ? data->TotalTicks() : ULONGLONG(difference);
  }
  const LONG cluster = ClusterSetting(ticks, flags);

  ZEL::String path = givenPath;
  bool placeholder = false;
  // The free name already exists as an empty file of our own; placeholder remembers this, to skip
  // the read-only test and to delete the file after a failure.
  if (flags & 0x1) {
    path = MakeFreeTempName(givenPath);
    placeholder = !path.IsEmpty();
  }

  HRESULT result = S_OK;
  ZEL::String text;
  ZEL::String temp;
  CComPtr<IStorage> storage;
  try {
    // The target is replaced only by a complete file: the write goes to a temporary beside it.
    if (path.IsEmpty() || (ZEL::FileExists(path) && !placeholder &&
                           (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY)))
      throw XZEL(ZEL::CreateFailureText(path), ZEL::kErrDocument);
    ZEL::RemoveStaleSaveTemporaries(path);
    ZEL::RecordSaveFolder(path);
    if (!ZEL::MakeTempFileName(path, ZEL::kSaveTempPrefix, temp, true))
      throw XZEL(ZEL::DocText(IDS_DOC_FILE_NOT_CREATED, path), ZEL::kErrDocument);
    HRESULT hr =
        ZEL::CreateCompoundFile(temp, provider, nullptr, kNewFileMode, cluster, &storage.p);
    if (FAILED(hr) || !storage)
      throw XZEL(ZEL::DocText(IDS_DOC_FILE_NOT_OPENED, path), ZEL::kErrDocument);
    if (site)
      site->RelayToChildren9(0, path.c_str(), selectionOnly ? 2 : 8,
                             reinterpret_cast<void *>(ULONG_PTR(fileKindId)), provider);
    // FALSE for sameAsLoad and passThrough marks the file as a copy: the document keeps its own
    // storage and its creator and writer texts.
    result =
        selectionOnly ? WriteSelection(storage, start, end) : Save(storage, FALSE, 0x100, FALSE);
  } catch (const XZEL &e) {
    // An exception with code 0 must still end as a failure, as the later steps look only at
    // result. The text of a kErrDocument exception is already a full message; others get the
    // general write error as a heading.
    result = e.GetCode() ? e.GetCode() : ZEL::kErrDocument;
    if (e.GetCode() == ZEL::kErrDocument) {
      text = e.GetDescription();
    } else {
      text = writeError;
      text += u"\n\n";
      text += e.GetDescription();
    }
  } catch (const std::exception &e) {
    result = E_FAIL;
    text = writeError;
    text += u"\n\n";
    text += ZEL::String::FromMultiByte(e.what(), 0);
  }
  if (result == S_OK && storage) {
    // STGC_OVERWRITE needs less free space, as it may write over old data, so it gets a second try
    // when the normal commit fails. The temporary file is the only thing at risk. If this fails
    // too, result holds its code.
    if (FAILED(storage->Commit(STGC_DEFAULT)) && FAILED(result = storage->Commit(STGC_OVERWRITE)))
      text = Text(IDS_DOC_COMMIT_FAILED);
  }
  // Called after a failure as well, then with bit 31 set, so that the settings and the site part
  // can end the save they took part in. The null storage tells them that there is no new storage
  // to move to.
  const HRESULT completed = SaveCompleted(nullptr, 0x100, FAILED(result) ? 0x80000000 : 0);
  SetDirty(wasDirty);
  // The storage still has the temporary file open, and has to let go of it before the file can
  // take the target's place.
  storage.Release();
  if (SUCCEEDED(result) && !ZEL::ReplaceWithSavedFile(temp, path)) {
    result = ZEL::kErrDocument;
    text = ZEL::CreateFailureText(path);
  }
  // After a failure only files made by this call are deleted, the temporary and the placeholder; a
  // file that was already at the given path stays as it was.
  if (FAILED(result)) {
    if (!temp.IsEmpty()) DeleteFileW(temp.c_str());
    if (placeholder) DeleteFileW(path.c_str());
  }
  if (!path.IsEmpty()) ZEL::ForgetSaveFolder(path);

  // The site hears the outcome twice: its result, then the end of the save.
  auto notify = [&](HRESULT code, const ZEL::String *message) {
    if (!site) return;
    void *chars = message ? const_cast<WCHAR *>(message->c_str()) : nullptr;
    site->RelayToChildren10(DWORD(code), chars);
    site->RelayToChildren11(DWORD(code), chars);
  };
  // These codes mean that the user has already been told or that the save was cancelled, so the
  // site hears of them but no box follows.
  if (result == ZEL::kErrReported || result == kQuietCancel || result == E_ABORT) {
    notify(result, &text);
    return result;
  }
  if (SUCCEEDED(result)) {
    notify(S_OK, nullptr);
    // If SaveCompleted did not answer S_OK, the method still succeeds but leaves outStorage null
    // and outPath unset. Callers that need them have to test them.
    if (completed == S_OK) {
      if (outStorage)
        ZEL::OpenCompoundFile(path, provider, STGM_READ | STGM_SHARE_DENY_WRITE, outStorage);
      if (outPath) *outPath = path;
    }
    return S_OK;
  }
  // A step that failed by its result code alone has left no text, so the message is made from the
  // code.
  if (text.IsEmpty()) text = ZEL::GetErrorText(nullptr, result);
  notify(result, &text);
  const ZEL::String title = GetTitle();
  ShowBox(text, title, kStopIcon, kBoxSaveFailed);
  // Tells the caller that the user has seen the message, so that the same failure is not shown
  // twice.
  return ZEL::kErrReported;
}

// ---------------------------------------------------------------------------------------
// Channels, closing, events

void CoreQuorvaneDocument::SetNumChannels(LONG count, bool notify) {
  if (!m_settings) return;
  // Read before the change because the event carries the new count first and the old one second.
  const LONG old = m_settings->ChannelCount();
  m_settings->SetChannelCount(count);
  if (notify) {
    const ULONG_PTR args[2] = {ULONG_PTR(count), ULONG_PTR(old)};
    FireEvent(DocumentEventId(kEventChannelCount), args, 2);
  }
}

// The name is kept twice, in the data's list and in the settings. The list grows to fit: index 5
// in a list of 3 makes it 6 long. A negative index skips the list only. The event carries a
// pointer to the characters of name, so a listener that needs them later has to copy them.
void CoreQuorvaneDocument::SetChannelName(LONG index, const ZEL::String &name,
                                          const ZEL::String &) {
  if (ZELData::TrevoMemData *data = GetMemData()) {
    if (index >= 0) {
      if (data->channelNames.GetCount() <= uint32_t(index))
        data->channelNames.SetSize(uint32_t(index) + 1);
      data->channelNames.SetAt(uint32_t(index), name);
    }
  }
  if (m_settings) m_settings->SetChannelName(index, name);
  const ULONG_PTR args[2] = {ULONG_PTR(index), ULONG_PTR(name.c_str())};
  FireEvent(DocumentEventId(kEventChannelName), args, 2);
}

namespace {
// Borrowed, with no reference taken: the owner has to set null here before the recorder goes away.
std::atomic<ISimpleMessageHandler *> g_processRecorder{nullptr};
}  // namespace

void CoreQuorvaneDocument::SetProcessMacroRecorder(ISimpleMessageHandler *recorder) {
  g_processRecorder = recorder;
}

ISimpleMessageHandler *CoreQuorvaneDocument::ProcessMacroRecorder() { return g_processRecorder; }

// The answers have to be read with care: a recorder or filter that returns 1 has taken the
// message, and this method then returns 0. It returns 1 itself for a null or unaccepted message,
// and otherwise whatever DispatchMessage answers.
STDMETHODIMP_(int) CoreQuorvaneDocument::HandleMessage(IMessage *message) {
  constexpr DWORD kClearFlag = 0x200000;
  constexpr DWORD kGuardFlag = 0x800000;
  if (!message || !AcceptsMessage(message)) return 1;
  DWORD flags = 0;
  message->GetFlags(&flags);
  bool cleared = false;
  // The flag is taken off the message, where it can be modified, and its meaning travels on as an
  // argument of DispatchMessage. A handler that looks at the message later does not find it set
  // any more.
  if (flags & kClearFlag) {
    CComPtr<IModifyMessageEx> modify;
    if (SUCCEEDED(
            message->QueryInterface(IID_IModifyMessageEx, reinterpret_cast<void **>(&modify.p))) &&
        modify)
      modify->RemoveFlags(kClearFlag);
    cleared = true;
  }
  // A closing document offers the message to neither of them. Otherwise the recorder comes first,
  // so a message it takes never reaches the filter.
  if (!IsClosing()) {
    if (ISimpleMessageHandler *recorder = GetMacroRecorder())
      if (recorder->HandleMessage(message) == 1) return 0;
    if (ISimpleMessageHandler *filter = GetMessageFilter())
      if (filter->HandleMessage(message) == 1) return 0;
  }
  // Declared outside the if so that the guard is held until DispatchMessage has returned.
  CComPtr<IUnknown> guard;
  if ((flags & kGuardFlag) && m_controller) m_controller->GetGuard(&guard.p);
  return DispatchMessage(message, cleared);
}

// The order matters: the listeners are removed while the site and the real controller can still be
// reached, then the settings, the controller and the block streams go, and Shutdown comes last.
void CoreQuorvaneDocument::Detach() {
  RemoveChildHandlers();
  // The listeners the site enumerates leave the document's event sink and the controller's.
  IDocument *aggregate = GetAggDocument();
  CComPtr<IDocumentSite> site;
  CComPtr<ISubject> documentSink, controllerSink;
  if (aggregate) {
    aggregate->QueryInterface(IID_IDocumentSite, reinterpret_cast<void **>(&site.p));
    aggregate->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&documentSink.p));
  }
  if (m_controller)
    m_controller->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&controllerSink.p));
  CComPtr<IEnumDocuments> listeners;
  if (site && SUCCEEDED(site->EnumChildDocuments(&listeners.p)) && listeners) {
    for (;;) {
      CComPtr<IDocument> listener;
      ULONG fetched = 0;
      // The list ends at the first answer other than S_OK or at a null entry. A listener that is
      // no observer is skipped, as it cannot be attached to either sink.
      if (listeners->Next(1, &listener.p, &fetched) != S_OK || !listener) break;
      CComPtr<IObserver> observer;
      if (FAILED(listener->QueryInterface(IID_IObserver, reinterpret_cast<void **>(&observer.p))) ||
          !observer)
        continue;
      if (documentSink) documentSink->Detach(observer);
      if (controllerSink) controllerSink->Detach(observer);
    }
  }
  if (m_settings) m_settings->Detach();
  SetSamplingController(nullptr);
  m_settings.reset();
  // The block streams read from the file: closing the storage must let go of the file too.
  m_blockInput.Reset();
  // The data have a handle of their own on the stream, given in LoadData; dropping m_blockInput
  // alone would keep the stream alive.
  if (ZELData::TrevoMemData *data = GetMemData()) data->SetCurrentBlockStream(HBlkIStream());
  Shutdown();
}

// Runs before the settings are written or copied, so that what listeners change in answer to it is
// still included.
void CoreQuorvaneDocument::FirePreSaveEvents() {
  FireEvent(VEKIds::FrameworkDocumentEvent4, nullptr, 0);
  FireEvent(0x80050005, nullptr, 0);
}

// ---------------------------------------------------------------------------------------
// Event table, channel calculations, commands

int CoreQuorvaneDocument::HandleTableMessage(IMessage *message) {
  return VEKCppEventHandler::HandleMessage(m_eventRows.get(), message);
}

VEKEventHandlerBase *CoreQuorvaneDocument::CoreEventRows() const { return m_eventRows.get(); }

STDMETHODIMP CoreQuorvaneDocument::OnObserverEvent(ISubject *subject, DWORD eventId, void *args) {
  return VEKFileDocument::OnObserverEvent(subject, eventId, args);
}

const EventTableRow *CoreQuorvaneDocument::FindEntry(const EventTrigger &trigger,
                                                     VEKEventHandlerBase **object) {
  return m_eventRows->FindEntry(trigger, object);
}

void CoreQuorvaneDocument::ForEachEntry(TableEntryAction &action) {
  m_eventRows->ForEachEntry(action);
}

void CoreQuorvaneDocument::WriteStartupLog(const ZEL::String &line) { VEK::BootLogLine(line); }

// Keeps the box of a failed channel calculation from the user and writes its caption and text to
// the start-up log. The flag it sets is how SetUpChannelCalculations learns of the failure.
// Requests with another id are left alone.
void CoreQuorvaneDocument::OnMessageBox(AppMessageBoxRequest *request) {
  if (!request || request->boxId != kBoxCalculation) return;
  m_calcMessageSeen = true;
  // Sets the top bit and keeps the others: 3 becomes 0x80000003. The detour through DWORD does
  // this in unsigned arithmetic.
  if (request->status) *request->status = LONG(DWORD(*request->status) | 0x80000000u);
  if (request->result) *request->result = 0;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", double(VEK::BootLogElapsedMs()) / 1000.0);
  ZEL::String line = ZEL::String::FromUtf8(seconds);
  line += u": ";
  if (request->caption) line += request->caption;
  line += u": ";
  if (request->text) line += request->text;
  WriteStartupLog(line);
}

void CoreQuorvaneDocument::OnSetCommentTextMsg(DWORD number, const ZEL::String &text) {
  CComPtr<IAction> action;
  action.Attach(MakeSetCommentTextAction(number, text));
  if (action) Execute(action);
}

void CoreQuorvaneDocument::SetUpChannelCalculations() {
  if (!m_settings) return;
  for (const CComPtr<IMessage> &message : m_settings->StoredMessages(kGuidelineValueKey))
    if (message) HandleMessage(message);
  // A calculation can need a channel that a later one creates. With A needing B and A stored
  // first, A fails and is noted, B works, and the second round applies A again. There is just one
  // such round, so a failure in it stays.
  std::vector<CComPtr<IMessage>> retry;
  for (const CComPtr<IMessage> &message : m_settings->StoredMessages(kChannelCalcMessageSpace)) {
    if (!message) continue;
    // OnMessageBox only ever sets this flag, so it has to be cleared before each calculation.
    // Reading it right after the call works because the box is requested while the calculation
    // runs.
    m_calcMessageSeen = false;
    ApplyChannelCalculation(message, false);
    if (m_calcMessageSeen) {
      ApplyChannelCalculation(message, true);
      retry.push_back(message);
    }
  }
  for (const CComPtr<IMessage> &message : retry) ApplyChannelCalculation(message, false);
}

// Offers a command to the active view and then to the user interface. Only S_OK from the view ends
// the search; with another answer the same call is made again on the second handler, so it must be
// repeatable. That handler's answer is final, and S_FALSE means that there was none.
template <class F>
HRESULT CoreQuorvaneDocument::CommandFace::Route(F &&call) {
  if (IDocument *aggregate = m_owner->GetAggDocument()) {
    CComPtr<IDocView> object;
    CComPtr<IVEKCommandHandler> handler;
    if (SUCCEEDED(aggregate->GetActiveView(&object.p)) && object &&
        SUCCEEDED(object->QueryInterface(IID_IVEKCommandHandler,
                                         reinterpret_cast<void **>(&handler.p))) &&
        handler && call(handler.p) == S_OK)
      return S_OK;
  }
  if (IVEKCommandHandler *ui = m_owner->m_userInterface) return call(ui);
  return S_FALSE;
}

STDMETHODIMP CoreQuorvaneDocument::CommandFace::OnCommand(DWORD commandId) {
  return Route([&](IVEKCommandHandler *h) { return h->OnCommand(commandId); });
}
STDMETHODIMP CoreQuorvaneDocument::CommandFace::EnableCommand(DWORD commandId,
                                                              IVEKCommandEnabler *enabler) {
  return Route([&](IVEKCommandHandler *h) { return h->EnableCommand(commandId, enabler); });
}
STDMETHODIMP CoreQuorvaneDocument::CommandFace::DispatchCommand(DWORD commandId, DWORD kind,
                                                                void *object, DWORD value) {
  return Route(
      [&](IVEKCommandHandler *h) { return h->DispatchCommand(commandId, kind, object, value); });
}

ZEL::String CoreQuorvaneDocument::PathOrTitle() {
  const ZEL::String path = DocPath();
  return path.IsEmpty() ? GetTitle() : path;
}

HRESULT CoreQuorvaneDocument::StartSampling(double time, DWORD value) {
  // Settings that have not been sent yet go out first, so that the hardware samples with the
  // current ones. The result is not looked at; whether sampling starts depends on the action.
  if (m_hardwareState & kHardwareNotSent) SendSettingsToHardware(kHardwareNotSent, value);
  LogDocumentEvent(u"Start sampling", PathOrTitle());
  CComPtr<IAction> action;
  action.Attach(MakeSamplingAction(time));
  if (!action) return E_NOTIMPL;
  return Execute(action);
}

HRESULT CoreQuorvaneDocument::StopSampling() {
  LogDocumentEvent(u"Stop sampling", PathOrTitle());
  return m_controller ? m_controller->StopSampling() : S_OK;
}

// With kHardwareNotSent in flags this works only if a send is outstanding and otherwise answers 1.
// Without hardware and without a device it answers kErrNoHardware, unless flag 0x40000000 asks to
// go on all the same.
HRESULT CoreQuorvaneDocument::SendSettingsToHardware(DWORD flags, DWORD) {
  constexpr DWORD kWithoutHardware = 0x40000000;
  if ((flags & kHardwareNotSent) && !(m_hardwareState & kHardwareNotSent)) return 1;
  const bool online = IsHardwareOnline();
  CComPtr<IUnknown> device;
  // The device is asked for only while the hardware is offline, so a null device below does not by
  // itself mean that there is no hardware.
  if (!online && m_controller) m_controller->GetDevice(0, &device.p);
  if (!online && !device && !(flags & kWithoutHardware)) return kErrNoHardware;
  if (!m_settings) return device ? 1 : kErrNoHardware;
  // The mask test needs bit 31 set and bit 29 clear in the open word: 0x80000001 passes,
  // 0xA0000000 does not. A document opened from an existing file is left out as well.
  if (device && !(flags & kWithoutHardware) && (m_openWord & 0xA0000000) == 0x80000000 &&
      !OpenedExisting()) {
    CComPtr<IUnknown> pending;
    m_controller->GetPendingHardwareSettings(&pending.p);
    CComPtr<IDeviceChannelObjects> mapping;
    if (pending &&
        SUCCEEDED(m_controller->QueryInterface(IID_IDeviceChannelObjects,
                                               reinterpret_cast<void **>(&mapping.p))) &&
        mapping)
      mapping->MapDevice(0x80000000, pending, 0xFFFF);
  }
  if (m_controller) {
    m_controller->SendChannelSettings(0, m_settings->ChannelSettingsFace(),
                                      m_settings->SettingsFace(), 0xFFFF);
    m_controller->ConnectData(0, RecordingDataSink());
  }
  m_settings->ReapplyUnitsConversions();
  // After a call with 0x40000000 and no hardware the mark stays set, so the next StartSampling
  // sends the settings again.
  if (online || device) {
    FireEvent(VEKMakeId(VEK::IdSpaceOf(GUID_VEKDeviceSpace), 29), nullptr, 0);
    m_hardwareState &= ~kHardwareNotSent;
  }
  return S_OK;
}

ZEL::String CoreQuorvaneDocument::GetDocumentNumberText() const {
  return ZEL::String::FromUtf8(std::to_string(m_documentNumber));
}

// Stops sampling, closes the views and settles what becomes of the disk buffer, and only then
// clears the data. The answer is that of the aggregate's Close; the other steps do not change it.
HRESULT CoreQuorvaneDocument::CloseDocument() {
  m_blockInput.Reset();
  // Sampling has to end before the views and the data go. The manager is told only if sampling was
  // in fact running.
  if (m_controller && m_controller->IsIdle(0, 0) == 0) {
    StopSampling();
    if (ITrevoDocManager *manager = TrevoManager())
      manager->OnDocumentEvent(DocumentEventId(kEventSamplingStopped),
                               static_cast<IPersistStorageDocument *>(this));
  }
  if (m_controller) m_controller->RemoveObserver(static_cast<IPersistStorageDocument *>(this));
  HRESULT hr = S_OK;
  if (IDocument *aggregate = GetAggDocument()) {
    aggregate->CloseAllViews();
    hr = aggregate->Close();
  }
  ITrevoDocManager *manager = TrevoManager();
  const bool closingNormally = manager && manager->IsClosingNormally();
  if (closingNormally && IsDiscarded()) PurgeBackups();
  if (Trevo::DocManBase *base = DiskBufferManager()) {
    if (IStorage *master = base->MasterDiskBuffer()) {
      ZELData::TrevoMemData *data = GetMemData();
      // The buffer is kept only when the manager is not closing normally and there are unsaved
      // changes that were not discarded. In the other cases its element is destroyed and the
      // remembered path, element and chain are emptied.
      if (!closingNormally && IsDirty(0x100) == S_OK && !IsDiscarded()) {
        // Unsaved changes stay recoverable from the buffer.
        if (data) data->LogFullMap();
      } else if (!m_diskBufferPath.IsEmpty()) {
        // A saved or dropped document is not offered for recovery again.
        if (!m_diskBufferElement.IsEmpty()) master->DestroyElement(m_diskBufferElement.c_str());
        base->NoteLiveDiskBuffer(m_diskBufferPath, false);
        m_diskBufferPath = ZEL::String();
        m_diskBufferElement = ZEL::String();
        m_chain.clear();
      }
      // Needed on both paths: it makes the logged map, or the removal of the element, lasting in
      // the master buffer.
      master->Commit(STGC_DEFAULT);
    } else {
      base->NoteLiveDiskBuffer(m_diskBufferPath, false);
    }
  }
  // Comes last because IsDirty and LogFullMap above still need the data.
  if (ZELData::TrevoMemData *data = GetMemData()) data->ClearAllData();
  return hr;
}

}  // namespace TrevoDocCore

TrevoDocumentClass *TrevoDocumentClass::GetInstance() { return TrevoDocCore::g_documentClass; }
// Has to run before the first document is constructed, because the constructor passes this class's
// framework object to its base. InitNew and OpenBody look the instance up again each time.
void TrevoDocumentClass::SetInstance(TrevoDocumentClass *instance) {
  TrevoDocCore::g_documentClass = instance;
}
