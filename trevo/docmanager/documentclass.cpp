/*
 * Keeps the default settings that recordings start from, along with the class object and command
 * route their documents use. Construction creates the settings registrar and fills it with
 * built-in values; ProgramDocumentClass then installs the object and loads the settings file, and
 * ReleaseProgramDocumentClass saves if asked and takes it down. Loading goes from a path to the
 * root storage, to its "Settings" substorage, into a fresh SettingsDocument that replaces
 * m_defaults once it is read and accepted. Saving goes the other way, through a temporary file.
 * m_defaults is shared with callers, so a load swaps in a new document instead of refilling the
 * old one.
 */
#include "trevo/docmanager/documentclass.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "data/settings/palette.h"
#include "dialogs/settings/preferences.h"
#include "framework/classobject.h"
#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/kernel/file.h"
#include "platform/vek/vek_ids.h"
#include "platform/win/msgbox.h"
#include "storage/zelstg.h"
#include "framework/documents/docclass.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/docservices.h"
#include "trevo/document/trevo_res.h"
#include "trevo/views/appcontext.h"
#include "platform/com/unknown_impl.h"
#include "trevodoccore/storagedocbase.h"
#include "utility/xzel.h"

namespace Trevo {

namespace {

constexpr DWORD kOpenMode = STGM_READ | STGM_SHARE_EXCLUSIVE;                       // 0x10
constexpr DWORD kEditMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;                  // 0x12
constexpr DWORD kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;  // 0x1012
constexpr DWORD kSaveFailedFlag = 0x80000000;

// An empty folder gives the bare name, which also keeps the read of the last character in range. A
// separator is added only when the folder lacks one: "C:\Data" and "x" give "C:\Data/x",
// "C:\Data\" and "x" give "C:\Data\x".
ZEL::String Joined(const ZEL::String &folder, const ZEL::String &name) {
  if (folder.Length() == 0) return name;
  ZEL::String path = folder;
  const WCHAR last = folder.c_str()[folder.Length() - 1];
  if (last != u'/' && last != u'\\') path += u"/";
  path += name;
  return path;
}

// Picks the registrar setter for an entry of the defaults table; the entry's DWORD value is
// converted to that setter's type.
enum class Kind { Bool, Style, Int32, Int16 };
struct SettingDefault {
  DWORD id;
  Kind kind;
  DWORD value;
};

}  // namespace

DWORD DocumentClass::ClassId() { return VEKDynamicId<GUID_VEKFrameworkSpace, 10>(); }

namespace {

// The document commands' handler: the command handler of the document whose view is the
// current context carries out and enables them; without one they are disabled.
class ActiveDocumentCommands final : public qv::UnknownImpl<IVEKCommandHandler> {
 public:
  STDMETHODIMP OnCommand(DWORD id) override {
    return Route([&](IVEKCommandHandler *h) { return h->OnCommand(id); });
  }
  STDMETHODIMP EnableCommand(DWORD id, IVEKCommandEnabler *enabler) override {
    return Route([&](IVEKCommandHandler *h) { return h->EnableCommand(id, enabler); });
  }
  STDMETHODIMP DispatchCommand(DWORD id, DWORD kind, void *object, DWORD value) override {
    return Route(
        [&](IVEKCommandHandler *h) { return h->DispatchCommand(id, kind, object, value); });
  }

 private:
  template <class F>
  static HRESULT Route(F &&call) {
    // Looked up afresh for each command, so the route holds no document and follows the current
    // view. The handler is kept referenced for the length of the call.
    IDocument *document = TrevoAppContext::GetCurrentRootDocument();
    CComPtr<IVEKCommandHandler> handler;
    if (!document ||
        FAILED(document->QueryInterface(IID_IVEKCommandHandler,
                                        reinterpret_cast<void **>(&handler.p))) ||
        !handler)
      return S_FALSE;
    return call(handler.p);
  }
};

}  // namespace

// The recordings' class object: its documents are class-made data objects.
class DocumentClass::FrameworkClassObject final : public VEKDocumentClassBase {
 public:
  FrameworkClassObject()
      : VEKDocumentClassBase(kName, &GUID_VEKDocumentSpace, nullptr, ClassId(), 0, 1) {}
  STDMETHODIMP_(ULONG) AddRef() override { return m_count.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_count.Release(this); }
  // A class-made data object with the framework flags, with one reference.
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD flags, IUnknown **document,
                              IUnknown *) override {
    // The out pointer is cleared before anything is made, so a failed creation leaves null in it
    // and not an old value.
    if (!document) return E_POINTER;
    *document = nullptr;
    return qv::ComBoundary([&] {
      auto *made = new DocDataInfo(flags);
      made->AddRef();
      *document = made->Identity();
      return S_OK;
    });
  }

 private:
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteOnce<0>> m_count;
};

// A failure is not remembered: the member stays null and the next call tries again. The pointer
// returned is borrowed from the member, so a caller that keeps it must add its own reference.
IUnknown *DocumentClass::FrameworkClass() {
  if (!m_frameworkClass) {
    try {
      m_frameworkClass = new FrameworkClassObject;
    } catch (const XZEL &) {
      // No document-class aggregate registered (yet): documents are made without a class.
    }
  }
  return m_frameworkClass;
}

IVEKCommandHandler *DocumentClass::CommandRoute() {
  // Attach takes the pointer without adding a reference, unlike the assignment in FrameworkClass.
  if (!m_commandRoute) m_commandRoute.Attach(new ActiveDocumentCommands);
  return m_commandRoute;
}

// The creation result is not looked at, because the pointer tells: it stays null without a
// registry or when the creation fails, and RegisterDefaults checks for that.
CComPtr<ISettingsRegistrar> DocumentClass::CreateSettingsRegistrar() {
  CComPtr<ISettingsRegistrar> registrar;
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
    registry->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar, IID_ISettingsRegistrar,
                             reinterpret_cast<void **>(&registrar.p));
  return registrar;
}

// Only the built-in values are set here. The settings file is read later by LoadDefaultSettings,
// so m_defaults is null until then.
DocumentClass::DocumentClass() : m_registrar(CreateSettingsRegistrar()) { RegisterDefaults(); }

DocumentClass::~DocumentClass() {
  // Defaults() and DefaultSettings() hand out shared pointers, so the reset below need not destroy
  // the document; it is detached first because it may outlive this class.
  if (m_defaults) m_defaults->Detach();
  m_defaults.reset();
}

void DocumentClass::RegisterDefaults() {
  IKeyFactory *keys = VEK::GetKeyFactory();
  // Without a registrar or a key factory nothing is registered, the two compression messages
  // included.
  if (!m_registrar || !keys) return;
  const ColourPalette &palette = ColourPalette::Get();
  const SettingDefault defaults[] = {
      {VEKIds::ShowLinesBetweenBlocks, Kind::Bool, 1},
      {VEKIds::ShowComments, Kind::Bool, 1},
      {VEKIds::SetDrawCommentLines, Kind::Bool, 1},
      {VEKIds::SetDrawCommentText, Kind::Bool, 1},
      {VEKIds::ShowGraticule, Kind::Bool, 1},
      {VEKIds::SetGraticuleStyle, Kind::Style, 0},
      {VEKIds::Display, Kind::Bool, 0},
      {VEKIds::NumericDisplaySetting, Kind::Int32, 1},
      {VEKIds::SetGraticuleColor, Kind::Int16, palette.DefaultGraticuleIndex()},
      {VEKIds::ColourDisplaySetting, Kind::Int16, 0},
      {VEKIds::SetTimeMode, Kind::Int16, 2},
      {VEKIds::DisplayDate, Kind::Bool, 1},
      {VEKIds::DisplayInSweepMode, Kind::Bool, 0},
      {ControlsDlg::kPrintWholeFileKey, Kind::Bool, 1},
  };
  for (const SettingDefault &d : defaults) {
    CComPtr<ISettingsRegistrarKey> key;
    // A key that cannot be made costs only its own default; the rest are still registered.
    if (FAILED(keys->CreateKey(d.id, 0, &key.p)) || !key) continue;
    switch (d.kind) {
      case Kind::Bool:
        m_registrar->SetBoolDefault(key, d.value ? VARIANT_TRUE : VARIANT_FALSE);
        break;
      case Kind::Style:
        m_registrar->SetStyleDefault(key, d.value);
        break;
      case Kind::Int32:
        m_registrar->SetInt32Default(key, d.value);
        break;
      case Kind::Int16:
        m_registrar->SetInt16Default(key, WORD(d.value));
        break;
    }
  }
  // Both messages carry the same view key and the same record. The key has the view class id in
  // its low 32 bits and the instance in its high 32, so an id of 0x12 would give
  // 0x0000000100000012. The 1 is widened before the shift because a 32-bit value cannot be shifted
  // by 32.
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  if (!maker) return;
  // The settings key of both: view class Framework+2, instance 1.
  const ULONGLONG viewKey = ULONGLONG(VEKIds::Framework_2()) | ULONGLONG(1) << 32;
  // {double, u32}: the compression 10.0, and 0.
  RecordWriter record;
  record.F64(10.0).U32(0);
  for (DWORD id : {VEKIds::SetLeftXCompression, VEKIds::SetRightXCompression}) {
    CComPtr<IMessage> message;
    if (SUCCEEDED(
            maker->MakeMessage(id, VEKMSG_SETTING, viewKey, nullptr, record.Data(), &message.p)) &&
        message)
      m_registrar->StoreMessage(message);
  }
}

// Every call gives a new document, but all of them are built on this class's one registrar.
std::shared_ptr<SettingsDocument> DocumentClass::MakeEmpty() const {
  return std::make_shared<SettingsDocument>(m_registrar, nullptr);
}

ZEL::String DocumentClass::UserDefaultSettingsPath() const {
  return Joined(Trevo::Host::Get().UserSettingsFolder(), kDefaultsFileName);
}

// A program folder "C:\App" gives "C:\App/Essential Files/default.zelset"; Windows file functions
// take either separator.
ZEL::String DocumentClass::ApplicationFolderPath() const {
  return Joined(Joined(Trevo::Host::Get().ProgramFolder(), u"Essential Files"),
                kDefaultsFileName);
}

void DocumentClass::LoadDefaultSettings() {
  const ZEL::String installed = ApplicationFolderPath();
  const ZEL::String user = UserDefaultSettingsPath();
  m_defaultsLoadFailed = false;
  // A missing user file counts as success, so the installed copy is tried only after a user file
  // that exists failed to load. The failure flag therefore ends up true only when both calls fail.
  if (LoadDefaultSettingsFile(user)) return;
  m_defaultsLoadFailed = !LoadDefaultSettingsFile(installed);
}

bool DocumentClass::LoadDefaultSettingsFile(const ZEL::String &path) {
  // 2 is a success code (not negative), so a path with no file returns true without a load.
  HRESULT hr = 2;
  std::shared_ptr<SettingsDocument> loaded;
  if (PathFileExistsW(path.c_str())) {
    hr = OpenSettingsFile(path, &loaded);
    const WORD low = WORD(hr & 0xFFFF);
    // The low word is the error number: 0x80070002 and 0x80070003 mean file or path not found and
    // pass quietly, while 0x80070005 has 5 there and brings up the offer to delete the file.
    if (FAILED(hr) && low != 2 && low != 3) {
      loaded.reset();
      if (Trevo::Host::Get().ShowMessage(IDS_DEFAULTS_UNREADABLE, MB_YESNO) == IDYES)
        DeleteFileW(path.c_str());
    }
  }
  // Asked even when nothing was loaded, so observers hear of each attempt, twice when
  // LoadDefaultSettings falls back to the installed copy.
  const bool accept = Trevo::Host::Get().AcceptLoadedDefaults(kDefaultsLoadedEvent);
  // A failed or refused load keeps the defaults already held; empty ones are made only when there
  // are none, so m_defaults is set from here on.
  if (loaded && accept) m_defaults = loaded;
  if (!m_defaults) m_defaults = MakeEmpty();
  Trevo::Host::Get().AddKnownUnits();
  // Reports the reading, not the acceptance: a file that was read but refused still gives true,
  // and the fallback is not tried.
  return hr >= 0;
}

HRESULT DocumentClass::OpenSettingsFile(const ZEL::String &path,
                                        std::shared_ptr<SettingsDocument> *out) {
  *out = nullptr;
  CComPtr<IStorage> root;
  const HRESULT hr = ZELStgOpenStorage(path, nullptr, kOpenMode, nullptr, 0, &root.p);
  // A success code without a storage is turned into a failure, so callers can rely on the HRESULT
  // alone.
  if (!root) return FAILED(hr) ? hr : E_FAIL;
  return LoadSettingsFromStorage(root, out);
}

HRESULT DocumentClass::LoadSettingsFromStorage(IStorage *root,
                                               std::shared_ptr<SettingsDocument> *out) {
  *out = nullptr;
  // Loads into a fresh document and hands it out only on success, so a partly read one does not
  // reach the caller and *out stays null.
  auto settings = MakeEmpty();
  const HRESULT hr = LoadSettingsStorage(root, *settings);
  if (SUCCEEDED(hr)) *out = std::move(settings);
  return hr;
}

HRESULT DocumentClass::LoadSettingsStorage(IStorage *root, SettingsChildDoc &settings) {
  if (!root) return E_FAIL;
  CComPtr<IStorage> sub;
  HRESULT hr = root->OpenStorage(u"Settings", nullptr, kEditMode, nullptr, 0, &sub.p);
  // A file opened for reading gives its settings for reading.
  if (FAILED(hr)) hr = root->OpenStorage(u"Settings", nullptr, kOpenMode, nullptr, 0, &sub.p);
  // When neither mode opens the substorage, the caller gets the error of the second, read-only
  // attempt.
  if (FAILED(hr)) return hr;
  return settings.Load(sub, kSettingsLoadMode);
}

// Fills the caller's own object in place, with no fresh copy in between, so the caller must check
// the result before using it.
HRESULT DocumentClass::LoadSettings(IStorage *storage, SettingsChildDoc &settings) {
  return LoadSettingsStorage(storage, settings);
}

std::shared_ptr<SettingsChildDoc> DocumentClass::LoadSettingsFile(const ZEL::String &path) {
  std::shared_ptr<SettingsDocument> loaded;
  // The result can be dropped because a failure leaves the pointer null, which is this method's
  // answer.
  OpenSettingsFile(path, &loaded);
  return loaded;
}

HRESULT DocumentClass::WriteSettingsFile(SettingsChildDoc &settings, const ZEL::String &path) {
  ZEL::String temp = path;
  temp += u".saving";
  HRESULT hr = S_OK;
  {
    // Both storages live only in this block. They were opened for exclusive use, so they must be
    // released before the temporary is renamed or deleted below.
    CComPtr<IStorage> root;
    hr = ZELStgCreateStorage(temp, kCreateMode, 0, &root.p);
    if (!root) return FAILED(hr) ? hr : E_FAIL;
    CComPtr<IStorage> sub;
    hr = root->CreateStorage(u"Settings", kCreateMode, 0, 0, &sub.p);
    if (SUCCEEDED(hr) && sub) {
      hr = settings.Save(sub, FALSE, 0, FALSE);
      // Follows every Save made here, failed or not, with the flag telling which.
      settings.SaveCompleted(nullptr, FAILED(hr) ? kSaveFailedFlag : 0);
      if (SUCCEEDED(hr)) hr = sub->Commit(STGC_DEFAULT);
    } else if (SUCCEEDED(hr)) {
      hr = E_FAIL;
    }
    // The substorage is committed first and the root last, since an inner commit only reaches its
    // parent storage.
    if (SUCCEEDED(hr)) hr = root->Commit(STGC_DEFAULT);
  }
  // Only a whole, committed file takes the place of the old one.
  if (SUCCEEDED(hr) && !ZEL::ReplaceWithSavedFile(temp, path)) hr = E_FAIL;
  if (FAILED(hr)) DeleteFileW(temp.c_str());
  return hr;
}

bool DocumentClass::SaveDefaultSettings() {
  HRESULT hr = E_FAIL;
  try {
    // Without defaults hr keeps E_FAIL, so the user sees the same message as for a failed write.
    if (m_defaults) hr = WriteSettingsFile(*m_defaults, UserDefaultSettingsPath());
  } catch (const std::exception &e) {
    char elapsed[32];
    // Milliseconds shown as seconds: 12345 becomes "12.345".
    std::snprintf(elapsed, sizeof elapsed, "%.3f", VEK::BootLogElapsedMs() / 1000.0);
    VEK::BootLogLine(ZEL::String::FromUtf8(std::string(elapsed) +
                                           ": SaveDefaultSettings exception :" + e.what()));
    hr = E_FAIL;
  }
  if (FAILED(hr)) Trevo::Host::Get().ShowMessage(IDS_DEFAULTS_SAVE_FAILED, MB_OK);
  return SUCCEEDED(hr);
}

HRESULT DocumentClass::SetDefaultSettingsFrom(SettingsChildDoc &settings) {
  // Set before the write and left set if it fails, so ReleaseProgramDocumentClass will store
  // whatever m_defaults then holds.
  m_saveDefaultsOnExit = true;
  // The current defaults are told before the user's file is replaced under them.
  if (m_defaults) m_defaults->HandsOff(0);
  const ZEL::String path = UserDefaultSettingsPath();
  HRESULT hr = WriteSettingsFile(settings, path);
  // The caller reports a failure (the Default Settings dialog shows its own message).
  if (FAILED(hr)) return hr;
  CComPtr<IStorage> root;
  hr = ZELStgOpenStorage(path, nullptr, kOpenMode, nullptr, 0, &root.p);
  if (!root) return FAILED(hr) ? hr : E_FAIL;
  // Reading back gives the defaults a document of their own, so later changes to the caller's
  // settings do not reach them. If the reading fails, the previous defaults stay in use.
  auto defaults = MakeEmpty();
  hr = LoadSettingsStorage(root, *defaults);
  if (SUCCEEDED(hr)) m_defaults = std::move(defaults);
  return hr;
}

void DocumentClass::ResetDefaultSettings() {
  // Callers may still hold this document through Defaults(), so its contents are cleared in place
  // before a new one takes over.
  if (m_defaults) {
    SettingsRep &rep = m_defaults->Rep();
    // The attached device's settings reset themselves.
    if (rep.deviceSettings) rep.deviceSettings->DeviceSlot31(0, LONG(0x80000000u), 0, nullptr);
    rep.menuSettings.Clear();
    rep.macros.Clear();
    if (rep.registrar) rep.registrar->DropLocal();
    rep.ResetDisplayDefaults(32);
  }
  // Otherwise the exit would write the user's file again.
  m_saveDefaultsOnExit = false;
  m_defaults = MakeEmpty();
  const ZEL::String user = UserDefaultSettingsPath();
  if (!DeleteFileW(user.c_str())) {
    const DWORD error = GetLastError();
    // Builds an HRESULT from the Win32 error: 2 becomes 0x80070002, while 0 stays 0. The failure,
    // which includes having no user file to delete, is only logged.
    const HRESULT code = error > 0 ? HRESULT(0x80070000 | error) : HRESULT(error);
    ZEL::BootLogLine("XZEL: " + ZEL::GetErrorText(nullptr, code).ToUtf8());
  }
  // With the user's file gone this counts as a successful load of nothing: the empty defaults stay
  // and the installed copy is not read. If the deletion failed, the user's file is loaded again.
  LoadDefaultSettings();
}

namespace {
std::unique_ptr<DocumentClass> g_programClass;
}  // namespace

DocumentClass &ProgramDocumentClass() {
  if (!g_programClass) {
    g_programClass = std::make_unique<DocumentClass>();
    // Installed before the load, so code reached while loading finds this instance, though its
    // defaults may still be null.
    TrevoDocumentClass::SetInstance(g_programClass.get());
    g_programClass->LoadDefaultSettings();
  }
  return *g_programClass;
}

void ReleaseProgramDocumentClass() {
  if (!g_programClass) return;
  // Saving comes first, while the class is still installed; a failed save shows its message but
  // does not stop the release.
  if (g_programClass->SaveDefaultsOnExit()) g_programClass->SaveDefaultSettings();
  // Another instance installed in the meantime is left in place.
  if (TrevoDocumentClass::GetInstance() == g_programClass.get())
    TrevoDocumentClass::SetInstance(nullptr);
  g_programClass.reset();
}

}  // namespace Trevo
