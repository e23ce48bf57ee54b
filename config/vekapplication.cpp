/*
 * Implements the application object that the rest of the program queries over COM-style interfaces
 * for identity, settings stores, windows, configuration sections, message boxes and dialogs. The
 * constructor records the GUI thread and logs the system and program details. SetUp then attaches
 * the host, reads the version resource, and fills the section list that the report, the DTD and
 * the tab lookup share. Many answers come from the host, so they fail or are empty until SetUp has
 * supplied one. Settings stores and the extension manager are made on first request and kept, and
 * the caller gets its own reference.
 */
#include "config/vekapplication.h"
#include "analysis/units/unitconvertdialog.h"
#include "config/appmessagewin.h"
#include "config/configsections.h"
#include "config/htmlwindows.h"
#include "config/startupdialogs.h"
#include "data/units/unitname.h"

#include "vekexe/extensionmanager.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/classobject.h"
#include "framework/settings/configsection.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/owlapp.h"
#include "framework/views/topmostwindow.h"
#include "framework/vekcore.h"
#include "framework/settings/xmldocument.h"
#include "framework/settings/xmlsettings.h"
#include "platform/com/oleauto.h"
#include "platform/kernel/file.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/module.h"
#include "platform/kernel/sync.h"
#include "platform/owl/app/module.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "utility/text/resstring.h"
#include "printing/printout/prnsetupdlg.h"
#include "printing/printout/vekprinter.h"
#include "trevodoccore/docfaces.h"
#include "utility/system/lastrun.h"
#include "utility/system/versionnumber.h"
#include "utility/xzel.h"

#include <mutex>

namespace {

// A string already in the slot is freed first, so the caller must pass a slot holding null or a
// valid BSTR, not an uninitialised one. Empty text is given as a null BSTR, which by convention
// reads as an empty string.
HRESULT PutBSTR(BSTR *out, const ZEL::String &text) {
  if (!out) return E_POINTER;
  if (*out) SysFreeString(*out);
  *out = text.IsEmpty() ? nullptr : SysAllocString(text.c_str());
  return S_OK;
}

// Clears the out slot, so a caller that overlooks the failure code doesn't go on to use a stale
// pointer.
template <class I>
HRESULT NoObject(I **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}


constexpr const char16_t *kProductFolder = u"/Morvelanthics/Quorvane9Reader/";
constexpr const char16_t *kSettingsFileName = u"TrevoSettings.zelpset";
// The interface language's code ("En" in the English build).
constexpr UINT kLanguageCodeString = 10450;

// Ends a start-up log line with an empty line after it.
constexpr const char16_t *kParagraph = u"\n";

// A start-up log line: the seconds since the log began, three decimals, ": " and the text;
// a text ending in a line feed is followed by an empty line.
void LogLine(std::u16string text) {
  // A trailing line feed is a signal, not part of the text: it is cut off and a second, empty line
  // is logged. With 1234 ms elapsed, "Ready\n" gives "1.234: Ready" and then an empty line.
  const bool paragraph = !text.empty() && text.back() == u'\n';
  if (paragraph) text.pop_back();
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.3f: ", VEK::BootLogElapsedMs() / 1000.0);
  ZEL::String line = ZEL::String::FromUtf8(elapsed);
  line += ZEL::String::FromStdWString(text);
  VEK::BootLogLine(line);
  if (paragraph) VEK::BootLogLine(ZEL::String());
}

// True for a folder as well as a file, since both have attributes; ProductFolder relies on that.
bool FileExists(const std::u16string &path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The known folder csidl with the product folder appended, ending in "/"; with create it is
// made when missing (an existing one counts as made).
HRESULT ProductFolder(int csidl, bool create, std::u16string *folder) {
  // When the shell call fails, the caller's folder text is left as it was. After a later failure
  // it already holds the path, so callers must go by the HRESULT and not by the text.
  WCHAR base[MAX_PATH] = {};
  HRESULT hr = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, base);
  if (FAILED(hr)) return hr;
  // The user folder carries the interface language's code, the machine folder none.
  ZEL::String code;
  // Only the roaming folder gets the code. For the machine folder it stays empty, so all interface
  // languages share one machine path.
  if (csidl == CSIDL_APPDATA) ZEL::LoadResString(code, nullptr, kLanguageCodeString, false);
  *folder = std::u16string(base) + VEKApplication::UserSettingsSubPath(code.ToStdWString());
  if (create) {
    // This call also makes missing parent folders. It returns a plain Win32 error code, not an
    // HRESULT, which is why the result is compared with the "exists" codes and converted before it
    // is returned.
    const int made = SHCreateDirectoryExW(nullptr, folder->c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_FILE_EXISTS && made != ERROR_ALREADY_EXISTS)
      return HRESULT_FROM_WIN32(DWORD(made));
  } else if (!FileExists(*folder)) {
    // Without create, a missing folder is reported as an error and nothing is made on disk.
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  return S_OK;
}

// The settings file an older major version left in the roaming folder.
// The user's roaming application-data folder as the shell reports it.
HRESULT GetRoamingAppDataFolder(WCHAR (&folder)[MAX_PATH]) {
  // Taking the buffer as a reference to an array of MAX_PATH makes the compiler reject a shorter
  // one; the shell call is given no size and expects that much room.
  return SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
}

// Builds the path for one older major version and tells whether it exists. Major 7 gives the
// folder "Quorvane7Zarida", while 5 has a differently named folder without a number. The path is
// filled in even when the answer is false.
bool FindOlderUserSettingsFile(int major, std::u16string *path) {
  WCHAR base[MAX_PATH] = {};
  if (FAILED(GetRoamingAppDataFolder(base))) return false;
  const std::string number = std::to_string(major);
  *path = std::u16string(base) +
          (major > 5 ? u"/Morvelanthics/Quorvane" + std::u16string(number.begin(), number.end()) +
                           u"Zarida/"
                     : std::u16string(u"/Morvelanthics/DuzirArovoz/")) +
          kSettingsFileName;
  return FileExists(*path);
}

// The user file, copied on the first run of this version from the newest older one that
// can be copied. Throws XZEL when the folder cannot be had.
std::u16string GetUserSettingsFile(bool *copied) {
  *copied = false;
  std::u16string folder;
  const HRESULT hr = ProductFolder(CSIDL_APPDATA, true, &folder);
  if (FAILED(hr)) {
    LogLine(u"Error creating " + folder + u" folder!");
    throw XZEL(hr);
  }
  const std::u16string path = folder + kSettingsFileName;
  // A file already in place wins, so the older versions are looked at only while this version has
  // none of its own.
  if (FileExists(path)) {
    LogLine(u"Existing user settings file found at: " + path + kParagraph);
    return path;
  }
  // Goes from newest to oldest. If 8 is absent and 7 exists but can't be copied, the failure is
  // logged and 6 is tried next.
  for (int major = 8; major >= 5; --major) {
    std::u16string older;
    if (!FindOlderUserSettingsFile(major, &older)) continue;
    // The TRUE makes the copy fail if the target exists, so a file that appeared since the check
    // above isn't overwritten.
    if (CopyFileW(older.c_str(), path.c_str(), TRUE)) {
      *copied = true;
      LogLine(u"Existing user settings file found at: " + older + u" and copied to: " + path +
              kParagraph);
      return path;
    }
    LogLine(u"Existing user settings file from " + older + u" could not be copied!" +
            kParagraph);
  }
  // Nothing is written to disk here; the path is only returned for the store to use.
  LogLine(u"New user settings file created at: " + path + kParagraph);
  return path;
}

// Unlike the user file, this one is never copied from an older version: an absent file just means
// a new path. Throws XZEL when the folder can't be had.
std::u16string GetMachineSettingsFile() {
  std::u16string folder;
  const HRESULT hr = ProductFolder(CSIDL_COMMON_APPDATA, true, &folder);
  if (FAILED(hr)) {
    LogLine(u"Error creating " + folder + u" folder!");
    throw XZEL(hr);
  }
  const std::u16string path = folder + kSettingsFileName;
  LogLine((FileExists(path) ? u"Existing machine settings file found at: "
                            : u"New machine settings file created at: ") +
          path + kParagraph);
  return path;
}

// Hands out the store, made first by make when there is none yet.
template <class Make>
HRESULT GiveStore(CComPtr<IXMLSettings> &store, IXMLSettings **out, Make make) {
  // The out slot is cleared before anything can fail. A null slot is allowed and just makes sure
  // that the store exists.
  if (out) *out = nullptr;
  return qv::ComBoundary([&] {
    // Attach takes over the reference the new object starts with, without adding one. If make
    // throws, the store stays empty and the next request tries again.
    if (!store) store.Attach(make());
    if (out) {
      *out = store;
      // This reference belongs to the caller; the one in store keeps the object for later
      // requests.
      store.p->AddRef();
    }
    return S_OK;
  });
}

// XMLSettings is given its path as a UTF-8 narrow string, while the folder code works in UTF-16.
std::string Utf8Path(const std::u16string &path) { return ZEL::String::FromStdWString(path).ToUtf8(); }

}  // namespace

// Must run on the GUI thread, because MessageBox compares later callers with the thread id taken
// here. No host is known yet, so the program's section is logged with a null module and a fixed
// name; SetUp's sections use the real ones.
VEKApplication::VEKApplication()
    : m_guiThread(GetCurrentThreadId()), m_systemConfig(new Config::SystemConfig) {
  WriteConfigInfoToBootLog(m_systemConfig);
  const CComPtr<IVEKConfigInfo> program(
      new Config::ApplicationConfig(nullptr, ZEL::String(u"Quorvane")));
  WriteConfigInfoToBootLog(program);
  try {
    m_messageWindow = std::make_unique<ZEL::AppMessageWin>(static_cast<IVEKApplication *>(this));
  } catch (const std::exception &) {
    // Without it a box asked for off the GUI thread shows on the calling thread.
    LogLine(u"The application message window could not be made");
  }
}

// Defaulted here, where the message window and HTML window factory types are complete, as deleting
// them through unique_ptr requires.
VEKApplication::~VEKApplication() = default;

// The order matters. The host is stored first because the later steps ask it, the identity is read
// before OwnSections uses the product name, and the last-run check comes at the end because it
// asks for the file version and the user settings.
void VEKApplication::SetUp(VEKApplicationHost *host) {
  m_host = host;
  try {
    owl::TModuleVersionInfo info(host ? host->Instance() : nullptr);
    m_languageId = info.GetLanguage();
    m_fileVersion = ULONGLONG(info.GetFileVersionMS()) << 32 | info.GetFileVersionLS();
    std::u16string value;
    if (info.GetInfoString(u"InternalVersion", value)) {
      const ZEL::VersionNumber internal =
          ZEL::VersionNumber::FromString(ZEL::String::FromStdWString(value));
      m_internalVersion = ULONGLONG(internal.HighPart()) << 32 | internal.LowPart();
    }
    if (info.GetProductName(value)) m_productName = ZEL::String::FromStdWString(value);
    if (info.GetCompanyName(value)) m_companyName = ZEL::String::FromStdWString(value);
    // Gives "SOFTWARE\", the company and the product joined by backslashes. It names no hive, so
    // the caller has to choose one.
    m_registryRoot = ZEL::String(u"SOFTWARE\\");
    m_registryRoot += m_companyName;
    m_registryRoot += u"\\";
    m_registryRoot += m_productName;
  } catch (const std::exception &x) {
    // The identity keeps what was read before the failure.
    LogLine(u"Error reading version resource: " +
            ZEL::String::FromUtf8(x.what()).ToStdWString());
  }
  m_appFlag = false;
  // The browser windows, over the browser control this library provides.
  ZEL::RegisterBrowserControlClass();
  if (!m_htmlWindows)
    m_htmlWindows = std::make_unique<VEK::HtmlWindowFactory>([this]() -> CComPtr<IDocument> {
      // The host is asked each time the factory wants the document, not once during SetUp, so the
      // answer follows the active document. Without a host or a document manager it is null.
      CComPtr<IDocument> document;
      if (IDocManager *manager = m_host ? m_host->DocManager() : nullptr)
        manager->GetActiveDocument(&document);
      return document;
    });
  // A browser factory that is already set is kept; the built-in one only fills the gap.
  if (!m_browserFactory) m_browserFactory = m_htmlWindows.get();
  LoadHelpLanguages();
  // The process's unit library, with its built-in units named from the program's texts.
  m_unitLibrary.Release();
  m_unitLibrary = new UnitLibrary(host ? host->Instance() : nullptr);
  for (const CComPtr<IVEKConfigInfo> &section : OwnSections()) AddConfigSection(section);
  // The printer object, over the application's printer (made with the one reference it is
  // held by).
  if (!m_printer) m_printer.Attach(new VEKPrinter(owl::GetApplicationObject()));
  CheckLastRunVersion();
}

namespace {

// The application as the last-run bookkeeping asks it: the user settings and the two halves
// of the file version.
struct LastRunFace {
  VEKApplication *app;
  HRESULT GetUserSettings(IXMLSettings **settings) {
    return static_cast<IVEKApplication *>(app)->GetUserSettings(settings);
  }
  HRESULT GetVersion(DWORD *major, DWORD *minor) {
    return static_cast<IVEKApplication *>(app)->GetFileVersion(major, minor);
  }
};

}  // namespace

// The face lives on this stack frame, so its pointer is good only for the length of the call
// below.
void VEKApplication::CheckLastRunVersion() {
  LastRunFace face{this};
  try {
    LastRunRecord::CheckLastRunVersion(&face);
  } catch (const std::exception &x) {
    // No user settings: nothing recorded, every answer false.
    LastRunRecord::SetFirstRunFlags(false, false);
    LogLine(u"Error checking the last run's version: " +
            ZEL::String::FromUtf8(x.what()).ToStdWString());
  }
}

// The system section is the one shared object, while the program section is made anew on each
// call. The extension manager is created here if it doesn't exist yet, and joins only when it
// offers the section interface.
std::vector<CComPtr<IVEKConfigInfo>> VEKApplication::OwnSections() {
  std::vector<CComPtr<IVEKConfigInfo>> sections;
  sections.push_back(m_systemConfig);
  sections.emplace_back(new Config::ApplicationConfig(
      m_host ? HMODULE(m_host->Instance()) : nullptr,
      m_productName.length() ? m_productName : ZEL::String(u"Quorvane")));
  CComPtr<IUnknown> manager;
  CComPtr<IVEKConfigInfo> section;
  if (SUCCEEDED(GetExtensionManager(&manager.p)) && manager &&
      SUCCEEDED(manager->QueryInterface(IID_IVEKConfigInfo, reinterpret_cast<void **>(&section.p))))
    sections.push_back(section);
  return sections;
}

// The code goes in just before the final slash: "De" turns ".../Quorvane9Reader/" into
// ".../Quorvane9ReaderDe/". "En" and an empty code leave the path unchanged.
std::u16string VEKApplication::UserSettingsSubPath(const std::u16string &languageCode) {
  std::u16string path = kProductFolder;
  if (!languageCode.empty() && languageCode != u"En") path.insert(path.size() - 1, languageCode);
  return path;
}

// Numbers 0 to 3 are answered with true and higher ones with false; the first argument plays no
// part.
bool VEKApplication::GetCapability(DWORD, DWORD number) { return number <= 3; }

STDMETHODIMP VEKApplication::GetProductName(BSTR *name) { return PutBSTR(name, m_productName); }

STDMETHODIMP VEKApplication::GetProductName(IZELString **name) {
  if (!name) return E_POINTER;
  m_productName.GetInterface(name);
  return S_OK;
}

STDMETHODIMP VEKApplication::GetFileVersion(DWORD *high, DWORD *low) {
  if (!high || !low) return E_POINTER;
  *high = DWORD(m_fileVersion >> 32);
  *low = DWORD(m_fileVersion);
  return S_OK;
}

STDMETHODIMP VEKApplication::GetInternalVersion(DWORD *high, DWORD *low) {
  if (!high || !low) return E_POINTER;
  *high = DWORD(m_internalVersion >> 32);
  *low = DWORD(m_internalVersion);
  return S_OK;
}

STDMETHODIMP VEKApplication::GetCompanyName(BSTR *name) { return PutBSTR(name, m_companyName); }
STDMETHODIMP VEKApplication::GetRegistryRoot(BSTR *root) { return PutBSTR(root, m_registryRoot); }

STDMETHODIMP VEKApplication::GetProgramFolder(BSTR *folder) {
  WCHAR buffer[260] = {};
  DWORD n = GetModuleFileNameW(nullptr, buffer, 260);
  // A return equal to the buffer size means that the path was cut short, so it is refused rather
  // than handed out incomplete.
  if (n == 0 || n >= 260) return E_FAIL;
  std::u16string path(buffer, n);
  // The final slash is kept, so a file name can be appended directly: "/opt/app/prog" gives
  // "/opt/app/". A path without a slash gives empty text.
  size_t slash = path.rfind(u'/');
  return PutBSTR(folder, ZEL::String::FromStdWString(
                             slash == std::u16string::npos ? u"" : path.substr(0, slash + 1)));
}

STDMETHODIMP VEKApplication::GetInstance(HINSTANCE *instance) {
  if (!instance || !m_host) return E_FAIL;
  *instance = m_host->Instance();
  return S_OK;
}

// On failure the caller's variable isn't touched. MessageBox and ShowStartupWarnings depend on
// this and start with a null window.
STDMETHODIMP VEKApplication::GetMainWindow(HWND *window) {
  if (!window || !m_host) return E_FAIL;
  HWND w = m_host->MainWindow();
  if (!w) return E_FAIL;
  *window = w;
  return S_OK;
}

STDMETHODIMP VEKApplication::GetMainClientWindow(HWND *window) {
  if (!window || !m_host || !m_host->MainWindow()) return E_FAIL;
  HWND client = m_host->MainClientWindow();
  if (!client) return E_FAIL;
  *window = client;
  return S_OK;
}

// The global accessor's pointer is only borrowed, so a reference is added for the caller to
// release.
STDMETHODIMP VEKApplication::GetClassRegistry(IVEKClassRegistry **registry) {
  if (!registry) return E_POINTER;
  *registry = VEK::GetClassRegistry();
  if (!*registry) return E_FAIL;
  (*registry)->AddRef();
  return S_OK;
}

STDMETHODIMP VEKApplication::GetMessageFactory(IMessageFactory **factory) {
  if (!factory) return E_POINTER;
  *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  if (!*factory) return E_FAIL;
  (*factory)->AddRef();
  return S_OK;
}

// Having no manager is not an error: the result is S_OK with a null pointer, so callers must test
// the pointer too.
STDMETHODIMP VEKApplication::GetDocManager(IDocManager **manager) {
  if (!manager) return E_POINTER;
  *manager = m_host ? m_host->DocManager() : nullptr;
  if (*manager) (*manager)->AddRef();
  return S_OK;
}
STDMETHODIMP VEKApplication::Reserved15(IUnknown **out) { return NoObject(out); }
STDMETHODIMP VEKApplication::GetExtensionManager(IUnknown **manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  return qv::ComBoundary([&] {
    if (!m_extensions)
      m_extensions = static_cast<IExtensionManager *>(
          new ExtManager::ExtensionManager(static_cast<IVEKApplication *>(this)));
    *manager = m_extensions;
    (*manager)->AddRef();
    return S_OK;
  });
}
// An object that isn't a section list is quietly accepted with S_OK and receives nothing.
STDMETHODIMP VEKApplication::AddConfigSections(IUnknown *collection) {
  CComPtr<IConfigSectionList> list;
  if (!collection || FAILED(collection->QueryInterface(IID_IConfigSectionList,
                                                       reinterpret_cast<void **>(&list.p))))
    return S_OK;
  for (const CComPtr<IVEKConfigInfo> &section : OwnSections()) list->Add(section);
  return S_OK;
}

// Keeps m_sections sorted by order number, which is also the order of the report, the DTD and the
// title lookup. The new section goes before the first one with a strictly greater number, so
// equals stay in order of arrival: adding 20 to 10, 20, 30 puts it after the existing 20.
STDMETHODIMP VEKApplication::AddConfigSection(IVEKConfigInfo *section) {
  if (!section) return E_POINTER;
  DWORD order = 0;
  section->GetOrder(&order);
  const auto orderOf = [](IVEKConfigInfo *s) {
    DWORD n = 0;
    s->GetOrder(&n);
    return n;
  };
  auto at = std::find_if(m_sections.begin(), m_sections.end(),
                         [&](const CComPtr<IVEKConfigInfo> &s) { return orderOf(s) > order; });
  m_sections.insert(at, CComPtr<IVEKConfigInfo>(section));
  return S_OK;
}
STDMETHODIMP VEKApplication::GetUserSettings(IXMLSettings **settings) {
  return GiveStore(m_userSettings, settings, [] {
    bool copied = false;
    auto *store = new XMLSettings(Utf8Path(GetUserSettingsFile(&copied)));
    // The remembered gallery tab is reset only when the settings came from an older version; the
    // other copied settings are kept.
    if (copied)
      store->SetString(ZEL::String(u"zel\\welcome_center\\gallery\\last_open_tab").AsInterface(),
                       ZEL::String().AsInterface());
    return store;
  });
}
// Before SetUp has made the printer, the caller gets a null pointer together with E_FAIL.
STDMETHODIMP VEKApplication::GetPrinter(IVEKPrinter **printer) {
  if (!printer) return E_POINTER;
  *printer = m_printer;
  if (m_printer) m_printer->AddRef();
  return m_printer ? S_OK : E_FAIL;
}

namespace {

// Takes a pointer to the getter, so one helper serves both GetTitle and GetKey. The getter's
// result code is ignored.
std::u16string TextOf(IVEKConfigInfo *section, HRESULT (IVEKConfigInfo::*get)(IZELString **)) {
  ZEL::String text;
  (section->*get)(text.Out());
  return text.ToStdWString();
}

}  // namespace

// Builds one child element per section in list order. Sections are filtered by title but named by
// key, so a key has to be a valid XML element name.
STDMETHODIMP VEKApplication::WriteConfigurationReport(IZELString **text) {
  if (!text) return E_POINTER;
  return qv::ComBoundary([&] {
    FXMLElement root;
    root.SetName(u"configuration-description");
    for (const auto &section : m_sections) {
      // The contacts section stays out of the report.
      if (TextOf(section, &IVEKConfigInfo::GetTitle) == u"Contacts") continue;
      ZEL::String body;
      // The 1 asks for the full text rather than the brief one shown on a tab.
      section->GetText(body.Out(), 1);
      FXMLElement *child = FXMLElement::AddChild(&root, TextOf(section, &IVEKConfigInfo::GetKey),
                                                 std::u16string());
      // CDATA lets characters such as "<" and "&" in a section's text stand as they are.
      child->SetCDataText(body.ToStdWString());
    }
    ZEL::String::FromStdWString(root.ToXml()).GetInterface(text);
    return S_OK;
  });
}

STDMETHODIMP VEKApplication::GetAppFlag(VARIANT_BOOL *flag) {
  if (!flag) return E_FAIL;
  *flag = m_appFlag ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP VEKApplication::SetAppFlag(VARIANT_BOOL flag) {
  // Any non-zero value counts as true, so GetAppFlag later returns exactly VARIANT_TRUE whatever
  // was passed in.
  m_appFlag = flag != VARIANT_FALSE;
  return S_OK;
}

// The answer is false with S_OK when the service can't be found, so a caller can't tell a missing
// service from one that says no.
STDMETHODIMP VEKApplication::QueryServiceFlag(VARIANT_BOOL *flag) {
  if (!flag) return E_POINTER;
  *flag = VARIANT_FALSE;
  static std::mutex lookup;
  CComPtr<IVEKServiceFlagSource> source;
  {
    // The lock covers only the lookup, so that two threads don't both create the source. A failed
    // lookup leaves the member empty and is tried again on the next call.
    std::lock_guard<std::mutex> hold(lookup);
    if (!m_serviceFlag) {
      IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
      IVEKClassRegistry *registry = VEK::GetClassRegistry();
      WORD space = 0;
      // The id space goes in the high word of the class id with a low word of 0: space 0x0012 asks
      // for 0x00120000. A space of 0 is treated as not available.
      if (factory && registry &&
          SUCCEEDED(factory->GetIdSpace(kServiceFlagClassType, &space)) && space)
        registry->CreateInstance(nullptr, DWORD(space) << 16, IID_IVEKServiceFlagSource,
                                 reinterpret_cast<void **>(&m_serviceFlag.p));
    }
    // The local copy holds its own reference, so GetFlag below can run after the lock is released.
    source = m_serviceFlag;
  }
  if (source) source->GetFlag(flag);
  return S_OK;
}

// A single "*" at the end of the title asks for the full text: "System*" finds "System" with
// format 1. With more than one star, as in "A*B*", the title is compared literally with format 0.
// The first match in list order answers; with no match the result is S_FALSE and the text slot
// isn't written.
STDMETHODIMP VEKApplication::GetConfigTabText(IZELString *title, IZELString **text) {
  if (!text) return E_POINTER;
  std::u16string wanted = ZEL::String::FromInterface(title).ToStdWString();
  DWORD format = 0;
  if (!wanted.empty() && wanted.back() == u'*' &&
      wanted.find(u'*') == wanted.size() - 1) {
    wanted.pop_back();
    format = 1;
  }
  for (const auto &section : m_sections)
    if (TextOf(section, &IVEKConfigInfo::GetTitle) == wanted) return section->GetText(text, format);
  return S_FALSE;
}

STDMETHODIMP VEKApplication::GetLanguageId(WORD *language) {
  if (!language) return E_POINTER;
  *language = m_languageId;
  return S_OK;
}

// Until someone asks for this store the member is null, which MessageBox and ShowStartupWarnings
// take to mean that the application is visible.
STDMETHODIMP VEKApplication::GetRuntimeSettings(IXMLSettings **settings) {
  return GiveStore(m_runtimeSettings, settings, [] { return new XMLSettings(std::string()); });
}

namespace {

// The answer that does nothing for a box nobody sees.
int QuietAnswer(UINT style) {
  // The mask strips the icon and default-button bits, so a yes/no box with a question icon is
  // still recognised as MB_YESNO.
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

constexpr const char16_t *kMessageBoxMutex = u"DoVekAppMessageBoxMutex";

}  // namespace

// A call from another thread is handed to the message window, which the GUI thread owns, and waits
// there. On the GUI thread the listeners are offered the box first; only if they leave the state
// at zero or above is it shown, or written to standard error in a run without windows.
STDMETHODIMP VEKApplication::MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style,
                                        LONG code, LONG *result, ULONGLONG argument,
                                        LONG *status, DWORD argument2) {
  if (GetCurrentThreadId() != m_guiThread && m_messageWindow)
    return m_messageWindow->PostAndWait(owner, text, caption, style, code, result, argument, status,
                                        argument2);
  // Marks, for other processes, that a box of the application is open or offered.
  HANDLE marker = CreateMutexW(nullptr, FALSE, kMessageBoxMutex);
  // Listeners write to this local, so the caller may pass a null status; the final value is copied
  // back after the notification.
  LONG state = status ? *status : 0;
  AppMessageBoxRequest request{owner, text, caption, style, code, result, argument, &state,
                               argument2};
  Notify(kEventAppMessageBox, &request);
  if (status) *status = state;
  // A negative state means that a listener has dealt with the box. This method then leaves the
  // result alone, and the listener can fill it through the pointer in the request.
  if (state >= 0) {
    // A run without windows (a file conversion) tells the message on standard error and
    // takes the answer that does nothing.
    bool visible = true;
    // If there is no run-time store, or the value can't be read, the application counts as visible
    // and the box appears.
    if (m_runtimeSettings &&
        FAILED(m_runtimeSettings->GetBoolean(
            ZEL::String(u"zel\\application\\visible").AsInterface(), &visible)))
      visible = true;
    if (!visible) {
      const std::string said =
          (caption && *caption ? ZEL::String(caption).ToUtf8() + ": " : "") +
          (text ? ZEL::String(text).ToUtf8() : std::string());
      std::fprintf(stderr, "%s\n", said.c_str());
      std::fflush(stderr);
      if (result) *result = QuietAnswer(style);
    } else {
      // The owner falls back from the given window to the thread's active one, then to the main
      // window. If none exists the box is shown without an owner.
      HWND shown = owner ? owner : GetActiveWindow();
      if (!shown) GetMainWindow(&shown);
      const int pressed = MessageBoxExW(shown, text, caption, style, 0);
      if (result) *result = pressed;
    }
  }
  if (marker) CloseHandle(marker);
  return S_OK;
}

// Levels nest through the count, and the first non-null owner is kept until the last level ends.
// The first call normally disables the main window; a nested call finds it disabled already and
// disables the host's frame windows instead.
STDMETHODIMP VEKApplication::SetModalState(HWND owner) {
  ModalFrameState *frame = m_host && m_host->MainWindow() ? m_host->ModalState() : nullptr;
  if (!frame) return S_OK;
  if (owner && !frame->owner) frame->owner = owner;
  ++frame->count;
  HWND main = m_host->MainWindow();
  if (IsWindowEnabled(main))
    EnableWindow(main, FALSE);
  else
    m_host->EnableFrameWindows(false);
  return S_OK;
}

STDMETHODIMP VEKApplication::EndModalState() {
  ModalFrameState *frame = m_host && m_host->MainWindow() ? m_host->ModalState() : nullptr;
  // A level entered without an owner counts too.
  if (!frame || frame->count <= 0) return S_OK;
  // Only the last level re-enables the main window. After two SetModalState calls, the first end
  // takes the count from 2 to 1 and returns, and the second reaches 0, clears the owner and
  // enables the window. An extra end is ignored by the check above.
  if (--frame->count > 0) return S_OK;
  frame->owner = nullptr;
  EnableWindow(m_host->MainWindow(), TRUE);
  return S_OK;
}

STDMETHODIMP VEKApplication::AddMessageFilter(IUnknown *filter) {
  if (!m_host) return E_FAIL;
  return m_host->AddMessageFilterObject(filter) ? S_OK : E_FAIL;
}

STDMETHODIMP VEKApplication::RemoveMessageFilter(IUnknown *filter) {
  if (!m_host) return E_FAIL;
  m_host->RemoveMessageFilterObject(filter);
  return S_OK;
}

// Succeeds even without a place for the answer.
STDMETHODIMP VEKApplication::QueryAlwaysTrue(VARIANT_BOOL *flag) {
  if (flag) *flag = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP VEKApplication::SetMacroStatus(DWORD state) {
  if (!m_host) return E_FAIL;
  m_host->SetMacroStatus(state);
  return S_OK;
}

STDMETHODIMP VEKApplication::IsNormalRun() { return m_host ? m_host->IsNormalRun() : E_FAIL; }

STDMETHODIMP VEKApplication::GetStartFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = m_host ? m_host->StartFlags() : 0;
  return S_OK;
}

STDMETHODIMP VEKApplication::GetUserSettingsPath(DWORD create, IZELString **folder) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  std::u16string path;
  // Only the low 16 bits of create are looked at, so 0x10000 counts as false. Without create, a
  // missing folder gives a failure code and a null text.
  const HRESULT hr = ProductFolder(CSIDL_APPDATA, (create & 0xFFFF) != 0, &path);
  if (SUCCEEDED(hr)) ZEL::String::FromStdWString(path).GetInterface(folder);
  return hr;
}

STDMETHODIMP VEKApplication::RequestDotNetRuntime() {
  if (m_host) m_host->RequestDotNetHost();
  return S_OK;
}

// Both out values are optional; ShowStartupWarnings passes null for the second.
STDMETHODIMP VEKApplication::GetRunModeFlags(DWORD, DWORD *flags, DWORD *second) {
  if (!m_host) return E_FAIL;
  if (flags) *flags = m_host->RunModeFlags();
  if (second) *second = 0;
  return S_OK;
}

STDMETHODIMP VEKApplication::GetLastRunVersionState(DWORD question, VARIANT_BOOL *answer) {
  return LastRunRecord::IsFirstRun(LONG(question), answer);
}

// Writes the declaration that matches WriteConfigurationReport, so both must skip the same
// sections and use the same order. Keys System and Extensions give the content model (System,
// Extensions).
STDMETHODIMP VEKApplication::GetConfigurationDTD(IZELString **text) {
  if (!text) return E_POINTER;
  return qv::ComBoundary([&] {
    std::u16string names, elements;
    for (const auto &section : m_sections) {
      // Only what the report holds, so that the report is valid under its declaration.
      if (TextOf(section, &IVEKConfigInfo::GetTitle) == u"Contacts") continue;
      const std::u16string name = TextOf(section, &IVEKConfigInfo::GetKey);
      // A key shared by two sections is listed twice here, because the report then contains two
      // such elements in sequence.
      if (!names.empty()) names += u", ";
      names += name;
      // An element is declared once, however many sections share its name.
      const std::u16string declaration = u"<!ELEMENT " + name + u" (#PCDATA)>\n";
      // The search is for the whole declaration, so a name that is merely part of another name
      // isn't mistaken for it.
      if (elements.find(declaration) == std::u16string::npos) elements += declaration;
    }
    // An empty pair of parentheses isn't a valid content model, so a report without sections is
    // declared EMPTY.
    const std::u16string dtd =
        u"<!DOCTYPE configuration-description [\n"
        u"<!ELEMENT configuration-description " +
        (names.empty() ? u"EMPTY" : u"(" + names + u")") + u">\n" + elements + u"]>";
    ZEL::String::FromStdWString(dtd).GetInterface(text);
    return S_OK;
  });
}

STDMETHODIMP VEKApplication::QueryDotNetFramework(LONG selector, LONG level,
                                                  VARIANT_BOOL *answer) {
  if (!answer) return S_OK;
  // The cast relies on the constructor having put a Config::SystemConfig in this member; another
  // implementation there would break it.
  const auto *system = static_cast<Config::SystemConfig *>(m_systemConfig.p);
  bool yes = false;
  // A negative selector asks only about .NET 4 and ignores level. Any other selector compares the
  // installed level with the one wanted.
  if (system) yes = selector < 0 ? system->HasDotNet4() : system->DotNetLevel() >= level;
  *answer = yes ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Kind 0 is the milestone list and kind 1 the preview list; higher kinds are dropped with S_OK. A
// text is held once per list, but the same text may be in both, which ShowStartupWarnings sorts
// out.
STDMETHODIMP VEKApplication::AddStartupWarning(DWORD kind, IZELString *text) {
  if (kind > 1) return S_OK;
  ZEL::String t = ZEL::String::FromInterface(text);
  auto &list = m_warnings[kind];
  for (const ZEL::String &w : list)
    if (w == t) return S_OK;
  list.push_back(t);
  return S_OK;
}

STDMETHODIMP VEKApplication::GetVersionText(IZELString **text) {
  if (!text) return E_POINTER;
  ZEL::VersionNumber::FromHalves(DWORD(m_fileVersion >> 32), DWORD(m_fileVersion))
      .Text()
      .GetInterface(text);
  return S_OK;
}

// ES_CONTINUOUS makes the state last until the next such call, and Windows keeps it per thread, so
// the request must be withdrawn on the thread that made it. ES_SYSTEM_REQUIRED keeps the system
// from idling to sleep but doesn't keep the display on.
STDMETHODIMP VEKApplication::SetThreadExecutionState(VARIANT_BOOL required) {
  ::SetThreadExecutionState(required ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
  return S_OK;
}

// Shows nothing and returns S_FALSE when there is no host or any run-mode flag is set; an
// invisible application also shows nothing but returns S_OK. The lists aren't cleared by showing
// them.
STDMETHODIMP VEKApplication::ShowStartupWarnings() {
  DWORD flags = 0;
  if (FAILED(GetRunModeFlags(0, &flags, nullptr)) || flags) return S_FALSE;
  const std::vector<ZEL::String> &milestones = m_warnings[0], &previews = m_warnings[1];
  if (milestones.empty() && previews.empty()) return S_OK;
  // The run-time store is the one VEK::IsApplicationVisible asks of the application.
  bool visible = true;
  if (m_runtimeSettings &&
      FAILED(m_runtimeSettings->GetBoolean(
          ZEL::String(u"zel\\application\\visible").AsInterface(), &visible)))
    visible = true;
  if (!visible) return S_OK;
  HWND owner = nullptr;
  // If there is no main window yet, TopmostWindow supplies the owner instead.
  if (FAILED(GetMainWindow(&owner)) || !owner) owner = TopmostWindow().Last();
  const HINSTANCE module = m_host ? m_host->Instance() : nullptr;
  // Milestones come first, then the previews not already among them: milestones A, B and previews
  // B, C give A, B, C.
  std::vector<ZEL::String> shown = milestones;
  if (!previews.empty()) {
    for (const ZEL::String &text : previews)
      if (std::find(shown.begin(), shown.end(), text) == shown.end()) shown.push_back(text);
  }
  if (shown.empty()) return S_OK;
  IStartupWarningDialogs &dialogs =
      m_warningDialogs ? *m_warningDialogs : StartupWarningDialogs::Instance();
  // One preview warning is enough to choose the preview dialog, which then shows the milestone
  // texts as well.
  if (!previews.empty())
    dialogs.ShowPreviewWarnings(shown, owner, module);
  else
    dialogs.ShowMilestoneWarnings(shown, owner, module);
  return S_OK;
}
STDMETHODIMP VEKApplication::GetMachineSettings(IXMLSettings **settings) {
  return GiveStore(m_machineSettings, settings,
                   [] { return new XMLSettings(Utf8Path(GetMachineSettingsFile())); });
}
STDMETHODIMP VEKApplication::GetMachineSettingsPath(DWORD create, IZELString **folder) {
  if (!folder) return E_POINTER;
  *folder = nullptr;
  std::u16string path;
  // Follows the same rules as GetUserSettingsPath, but for the folder common to all users, which
  // carries no language code.
  const HRESULT hr = ProductFolder(CSIDL_COMMON_APPDATA, (create & 0xFFFF) != 0, &path);
  if (SUCCEEDED(hr)) ZEL::String::FromStdWString(path).GetInterface(folder);
  return hr;
}

// The library is made in SetUp, so earlier calls get a null pointer and E_FAIL.
STDMETHODIMP VEKApplication::GetUnitLibrary(DWORD, IUnitLibrary **library) {
  if (!library) return E_POINTER;
  *library = m_unitLibrary;
  if (!*library) return E_FAIL;
  (*library)->AddRef();
  return S_OK;
}

STDMETHODIMP VEKApplication::RunUnitsConversionDialog(HWND window,
                                                       UnitsConversionRequest *request,
                                                       IMessageHandler *handler,
                                                       IUnknown *document) {
  return ZELUnits::RunUnitsConversionDialog(window, request, handler, document);
}

// The printer access is this same object under another interface, so the added reference counts on
// the application itself and has to be released.
STDMETHODIMP VEKApplication::GetPrinterAccess(DWORD, ITrevoAppPrinterAccess **access) {
  if (!access) return E_POINTER;
  *access = static_cast<ITrevoAppPrinterAccess *>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP VEKApplication::RunPrintSetupDialog(HWND owner, DWORD, ITrevoAppPrintDialogData *options,
                                                 IZELString *setupTemplate, IZELString *caption,
                                                 DWORD firstPage, DWORD lastPage, LONG *result) {
  // Cleared first, so a failure before the dialog has run leaves 0 and not an old answer.
  if (result) *result = 0;
  return qv::ComBoundary([&]() -> HRESULT {
    OwlApp *app = VEK::GetOwlApp();
    owl::TPrinter *printer = app ? app->GetPrinter() : nullptr;
    if (!printer) return E_FAIL;
    const ZEL::String setupName = ZEL::String::FromInterface(setupTemplate);
    const ZEL::String title = ZEL::String::FromInterface(caption);
    // The owner's object, or an alias of its handle for the dialog's run.
    std::unique_ptr<owl::TWindow> alias;
    // An existing window object for the handle is preferred. Only a handle without one gets a
    // temporary alias, which is declared before the dialog and therefore destroyed after it, so
    // the parent outlives the dialog.
    owl::TWindow *parent = owner ? owl::TWindow::GetWindowPtr(owner) : nullptr;
    if (owner && !parent) parent = (alias = std::make_unique<owl::TWindow>(owner)).get();
    // Empty texts are passed as null. The others are pointers into setupName and title, which stay
    // alive until the dialog is gone.
    std::unique_ptr<TrvoPrnSetupDlg> dialog(TrvoPrnSetupDlg::Make(
        parent, printer->GetSetup(), options, setupName.IsEmpty() ? nullptr : setupName.c_str(),
        title.IsEmpty() ? nullptr : title.c_str(), int(firstPage), int(lastPage)));
    const int answer = dialog->Execute();
    if (result) *result = answer;
    return S_OK;
  });
}

// Passes the host's pointer straight on without adding a reference, unlike the getters that fill
// an out slot.
STDMETHODIMP_(ITrevoAppPrintDialogData *) VEKApplication::GetPrintDialogData() {
  return m_host ? m_host->PrintDialogData() : nullptr;
}
