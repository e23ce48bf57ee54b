// The extension manager: it scans the add-on folders, loads each extension library and
// lets it register its classes through its exported entry points, bracketed in the class
// registry by BeginExtension and EndExtension. A library describes itself by its version
// resource: "InternalVersion" and "ExtensionCLSID" must be there (else it is refused); a
// missing "InternalID", "InternalName", "ExtensionType", "FileDescription" or
// "CompanyName" is logged and takes its fallback; "AllNames" and "UserHidden" are optional.
// Then the install checks: a second library of a class id already there, one not meant for
// this application, one needing a later application or another interface version, and one
// below the version its class id's row of the built-in table asks, are refused (the entry
// records why) or skipped (hidden); the interface versions are compared only when the host
// states one (not all ones). A ".wmkdef" definition file (add flag 0x4000, or 0x10000 to
// try one without keeping it) declares a device kind in INI form; loading it only marks it
// loaded. Add flags 0x8000 and 0x20000 hand the library to an extension loader of the class
// registry instead of its registration entry points. Packages waiting in the user's
// "ExtInstall" folder are installed before the scans. An entry's user settings (the
// application's user settings store, under "zel\extensions\_<class id>_\": its name, file
// version and enable choice) are read when its class id is known: a library the user
// disabled is not loaded, unless its file version changed since. The notices of add-ons
// that a newer version replaces (kind 3 of the version table) are shown together, once, at
// the end of the post-load pass. The manager is also the "Add-Ons" section of the
// configuration report. EnumExtensions describes the entries; SetEnabled stores a choice
// for the next start; the post-load pass rewrites the settings of the entries the user sees.
//
// An extension library exports, by name (extern "C"), the registration functions
//   HRESULT DllRegisterClassObjectsInDuzirArovoz(IVEKApplication *)   required, first
//   HRESULT DllRegisterClassObjects(IVEKApplication *)                required, second
// and may export
//   void    GetVEKExtensionClass(IVEKExtensionClass **)
//   HRESULT RegisterClasses()
//   HRESULT DllRegisterClassObjectsPostLoad(IVEKApplication *)        in the post-load pass.
// S_FALSE or a failure code from a registration function declines the load: the library is
// freed at once and the manager goes on with the next file. An exception that escapes an
// entry point counts as E_FAIL. A library that registered stays loaded for the process's
// life: the class registry keeps its class objects.
//
// Errors of single add-ons never leave the manager: they are recorded in the entry and
// written to the start-up log. Threads: GUI thread; the reference count is atomic.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/settings/configsection.h"
#include "platform/com/atlbase.h"
#include "platform/com/com.h"
#include "platform/com/refcount.h"
#include "utility/xzel.h"
#include "utility/text/zelstring.h"

// A read-only description of one add-on entry, taken when the enumerator is made. Texts
// come as new BSTRs for the caller to free.
QV_DEFINE_IID(IExtensionInfo, "{3784C7D0-C2DB-11D2-B814-008048C36FE8}");
struct IExtensionInfo : IUnknown {
  STDMETHOD(GetName)(BSTR *name) PURE;                      // 3
  STDMETHOD(GetFileVersion)(DWORD *high, DWORD *low) PURE;  // 4: all ones when none
  STDMETHOD(GetDisplayName)(BSTR *name) PURE;               // 5
  STDMETHOD(GetExtraText1)(BSTR *text) PURE;                // 6: empty
  STDMETHOD(GetExtraText2)(BSTR *text) PURE;                // 7: empty
  STDMETHOD(GetPath)(BSTR *path) PURE;                      // 8
  STDMETHOD(GetExtensionObject)(IUnknown **object) PURE;    // 9: none
  STDMETHOD(GetFlags)(DWORD *flags) PURE;                   // 10: kExtensionInfo*
  STDMETHOD(GetClassId)(const GUID **classId) PURE;         // 11: valid with the manager
  STDMETHOD(GetFailureMessage)(BSTR *text) PURE;            // 12
  STDMETHOD(GetLanguageId)(WORD *language) PURE;            // 13
  STDMETHOD(GetAllNames)(BSTR *names) PURE;                 // 14
  STDMETHOD(GetExtensionType)(LONG *type) PURE;             // 15
};

// The descriptions of the entries, in the manager's order. Answers IUnknown and its own IID.
QV_DEFINE_IID(IEnumExtensionInfo, "{43321E0B-84C6-4A7C-9FAC-106F9CD604E9}");
struct IEnumExtensionInfo : IUnknown {
  STDMETHOD(Next)(ULONG count, IExtensionInfo **items, ULONG *fetched) PURE;  // 3
  STDMETHOD(Skip)(ULONG count) PURE;                                          // 4
  STDMETHOD(Reset)() PURE;                                                    // 5
  STDMETHOD(Clone)(IEnumExtensionInfo **copy) PURE;                           // 6: E_NOTIMPL
};

// IExtensionInfo::GetFlags.
inline constexpr DWORD kExtensionInfoLoadFailed = 0x004;
inline constexpr DWORD kExtensionInfoLoaded = 0x008;
inline constexpr DWORD kExtensionInfoEnabled = 0x010;
inline constexpr DWORD kExtensionInfoHidden = 0x020;
inline constexpr DWORD kExtensionInfoFirstSeen = 0x040;
inline constexpr DWORD kExtensionInfoVersionChanged = 0x080;
inline constexpr DWORD kExtensionInfoOtherCompany = 0x100;

// What GetVEKExtensionClass hands out, and the extension object it makes.
struct IVEKExtension : IUnknown {
  STDMETHOD(Reserved3)() PURE;                           // 3: not called
  STDMETHOD(Attach)(IVEKApplication *application) PURE;  // 4
  STDMETHOD(Install)() PURE;                             // 5
  STDMETHOD(Uninstall)() PURE;                           // 6
};
struct IVEKExtensionClass : IUnknown {
  STDMETHOD(CreateExtension)(IVEKApplication *application, IVEKExtension **extension) PURE;  // 3
};

// The exported entry points, by their types.
using ExtensionRegisterFn = HRESULT (*)(IVEKApplication *application);
using ExtensionClassFn = void (*)(IVEKExtensionClass **extensionClass);
using ExtensionRegisterClassesFn = HRESULT (*)();

inline constexpr char kExtensionReaderEntry[] = "DllRegisterClassObjectsInDuzirArovoz";
inline constexpr char kExtensionRegisterEntry[] = "DllRegisterClassObjects";
inline constexpr char kExtensionClassEntry[] = "GetVEKExtensionClass";
inline constexpr char kExtensionClassesEntry[] = "RegisterClasses";
inline constexpr char kExtensionPostLoadEntry[] = "DllRegisterClassObjectsPostLoad";

// Add flags.
inline constexpr DWORD kExtensionHidden = 0x00000001;
inline constexpr DWORD kExtensionDefinition = 0x00004000;
inline constexpr DWORD kExtensionLoaderA = 0x00008000;
inline constexpr DWORD kExtensionDefinitionTried = 0x00010000;
inline constexpr DWORD kExtensionLoaderB = 0x00020000;

// The class ids of the extension loaders that add flags 0x8000 and 0x20000 choose; each is
// the index of its GUID's id space shifted left by 16.
inline constexpr GUID kExtensionLoaderAGuid = {
    0xF6E1CC92, 0x88A5, 0x448D, {0xA6, 0xA4, 0x16, 0x4F, 0x4B, 0xDF, 0x16, 0xC5}};
inline constexpr GUID kExtensionLoaderBGuid = {
    0x27221525, 0xBEAE, 0x49BB, {0xAF, 0x9F, 0x3C, 0xD6, 0x73, 0xAE, 0xCD, 0x5D}};

// A component registered with the class registry that loads an extension library in place
// of its own registration entry points.
QV_DEFINE_IID(IVEKExtensionLoader, "{540266D1-A779-4C25-8C5F-2665DC5E1614}");
struct IVEKExtensionLoader : IUnknown {
  STDMETHOD(Reserved3)() PURE;  // 3 to 6: not called
  STDMETHOD(Reserved4)() PURE;
  STDMETHOD(Reserved5)() PURE;
  STDMETHOD(Reserved6)() PURE;
  STDMETHOD(LoadExtension)(HINSTANCE instance, IZELString *path) PURE;  // 7: result ignored
};

QV_DEFINE_IID(IExtensionManager, "{22512F51-C2DC-11D2-B814-008048C36FE8}");
struct IExtensionManager : IUnknown {
  STDMETHOD(EnumExtensions)(IEnumExtensionInfo **items) PURE;      // 3: E_NOTIMPL here
  STDMETHOD(Reserved1)() PURE;                                     // 4: E_NOTIMPL
  STDMETHOD(Reserved2)() PURE;                                     // 5: E_FAIL
  STDMETHOD(SetFlag)(SHORT flag) PURE;                             // 6
  STDMETHOD(SetEnabled)(const GUID *classId, SHORT enabled) PURE;  // 7
  // Whether the add-on was loaded.
  STDMETHOD_(BOOL, AddExtension)
  (IZELString *path, DWORD versionHigh, DWORD versionLow,
   DWORD flags) PURE;  // 8
  // pattern: a folder and "*.ext" ('\' or '/' separated), relative to the program folder
  // unless it starts with '/'. S_OK always.
  STDMETHOD(AddExtensionsFromFolder)
  (IZELString *pattern, DWORD versionHigh, DWORD versionLow, DWORD flags) PURE;  // 9
  STDMETHOD(Close)() PURE;                                                       // 10
  STDMETHOD(SaveSettingsAndPostLoad)() PURE;                                     // 11
  // Installs the packages waiting in the user's "ExtInstall" folder.
  STDMETHOD(InstallPackages)() PURE;  // 12
};

namespace ExtManager {

class ExtensionManager;

// One add-on file handed to the manager, the base of its two kinds: an extension library
// (ExtensionEntry) or a ".wmkdef" definition file, which has no code (WMKDefEntry). The
// install step, the compatibility checks, the stored settings and the report line are the
// same for both; how an entry describes itself and loads is its kind's.
class AddonEntry {
 public:
  // The add-on at path, handed over with the add flags (bit 0 hides it).
  AddonEntry(ExtensionManager *manager, const ZEL::String &path, DWORD addFlags);
  AddonEntry(const AddonEntry &) = delete;
  AddonEntry &operator=(const AddonEntry &) = delete;
  // Releases the extension object.
  virtual ~AddonEntry();
  // The post-load pass; nothing here.
  virtual void PostLoad(IVEKApplication *) {}
  // Name, tab, version label, tab, "Disabled" when not loaded, line feed.
  virtual ZEL::String GetReportLine() const;
  virtual void GetFileVersion(DWORD *high, DWORD *low) const = 0;
  // True when loaded. Throws XExtensionError when the add-on cannot be loaded.
  virtual bool Load() = 0;
  // Fills the description from the file; false to skip the add-on. Throws when it cannot be
  // read.
  virtual bool ReadVersionInfo() = 0;
  // Tells the extension object to leave.
  virtual void Uninstall();

  // The install step: the checks, then the load; refusals end in the entry and the log.
  bool Install(ULONGLONG hostInterfaceVersion);
  // True to load, false to skip silently; throws XExtensionError to refuse.
  bool CheckCompatibility(ULONGLONG hostInterfaceVersion);
  // The stored settings; false without a settings store.
  bool ReadSettings();
  bool WriteSettings();
  ZEL::String GetDisplayName() const { return description.length() ? description : name; }
  // The last component of the path without its extension.
  ZEL::String FileTitle() const;
  const ZEL::String &GetPath() const { return path; }
  bool IsOtherCompany() const { return otherCompany; }

  IVEKApplication *application;  // not counted
  ZEL::String storedName;
  ULONGLONG storedVersion = 0;
  bool storedEnabled = true;
  ZEL::String path;
  ZEL::String name;  // the file title; the container's sort key
  ZEL::String companyName;
  ZEL::String description;
  ULONGLONG productVersion = ~0ull;   // the lowest application version it needs
  ULONGLONG fileVersion = ~0ull;
  ULONGLONG internalVersion = ~0ull;  // the interface version it was built against
  DWORD internalId = 0;               // application-support bits; 0 every application
  WORD languageId = 0;
  ZEL::String allNames;
  LONG extensionType = 3;  // 0 device support, 1 extension, 2 module, 3 unrecognised
  GUID classId{};
  IVEKExtension *extensionObject = nullptr;
  bool loadFailed = false;
  bool loaded = false;
  bool hidden;  // bit 0 of the add flags, or skipped by the checks
  bool definitionHidden = false;  // "hidden" of a definition file
  DWORD addFlags;
  bool versionInfoRead = false;
  bool otherCompany = false;
  ExtensionManager *manager;
  ZEL::String updateNotice;
  ZEL::String failureMessage;
  bool enabled = true;
  bool versionChanged = false;
  bool firstSeen = false;

 protected:
  // The download sentence of a refusal, in its first or second wording.
  ZEL::String AppendDownloadSentence(bool second) const;
  void Log(const ZEL::String &text) const;
};

// An extension library: described by its version resource, loaded through its entry points.
class ExtensionEntry final : public AddonEntry {
 public:
  using AddonEntry::AddonEntry;
  // The library stays mapped: the class registry keeps its class objects.
  ~ExtensionEntry() override = default;
  // Its "DllRegisterClassObjectsPostLoad" when it is loaded and has one.
  void PostLoad(IVEKApplication *application) override;
  void GetFileVersion(DWORD *high, DWORD *low) const override;
  bool Load() override;
  bool ReadVersionInfo() override;

  HMODULE module = nullptr;
};

// A ".wmkdef" file: a device kind declared in INI form; loading it only marks it loaded.
class WMKDefEntry final : public AddonEntry {
 public:
  using AddonEntry::AddonEntry;
  void GetFileVersion(DWORD *high, DWORD *low) const override;
  bool Load() override;
  // False for a file that is not valid.
  bool ReadVersionInfo() override;
};

// A refusal of the install checks: the text for the user and a short reason for the log.
class XExtensionError : public XZEL {
 public:
  XExtensionError(const ZEL::String &reason, const ZEL::String &description)
      : XZEL(description, 0xA0048210), m_reason(reason), m_description(description) {}
  const ZEL::String &GetReason() const { return m_reason; }
  const ZEL::String &GetMessage() const { return m_description; }
  // Whether the entry that raised it counts as failed to load: always.
  virtual bool IsLoadFailure() const { return true; }

 private:
  ZEL::String m_reason;
  ZEL::String m_description;
};

// A required string missing from a library's version resource.
class XResource : public XExtensionError {
 public:
  XResource(const ZEL::String &key, const ZEL::String &path);
};

// One ".wmkdef" file as read: its "version" section's texts with their defaults.
struct DefinitionRecord {
  std::map<std::string, std::string> version;  // the "version" section
  bool valid = false;
  WORD languageId = 0x1409;
  bool hidden = false;
  std::string clsid, description, devicetype, companyname, allnames;
  std::string fileversion = "1.0", productversion = "9.0.1", internalversion = "20.0";

  // Replaces text by the key's value when the key is there with a value that is not empty.
  void GetString(const std::string &key, std::string &text) const;
};

// Reads a ".wmkdef" file; never throws. A file the INI reader refuses is logged through
// log (the start-up log when none is given) and is not valid.
DefinitionRecord ReadDefinitionFile(const ZEL::String &path,
                                    const std::function<void(const ZEL::String &)> &log = {});

// The system's text of the calling thread's last error code, from a static buffer valid
// until the next call.
const char16_t *LastErrorText();

// A row of the built-in version table: what an add-on of the class id must be.
struct VersionMapEntry {
  GUID classId;
  ULONGLONG version;
  // 2 refuse older, 3 admit older with a notice, 4 never load, 5 skip older silently and
  // never a duplicate.
  LONG kind;
};

// Versions: four 16-bit parts, major first; comparisons ignore the fourth (stage and
// number). The label is "v", major.minor[.third], and the stage word and number when set.
bool OlderVersion(ULONGLONG a, ULONGLONG b);
ZEL::String VersionShortText(ULONGLONG version);
ZEL::String VersionLabel(ULONGLONG version);
// The add-on version text form, read by ZEL::VersionNumber::Read: up to three dot-separated
// parts, then a stage letter (a, b, f) and a number; the 64-bit form of its halves.
ULONGLONG ParseAddonVersion(const std::u16string &text);

class ExtensionManager final : public IExtensionManager, public ConfigInfo {
 public:
  using LogSink = std::function<void(const ZEL::String &line)>;

  // application: handed to the entry points (not counted; it outlives the manager). The
  // class registry is the application's, else the framework's. Counted from 0.
  explicit ExtensionManager(IVEKApplication *application);
  ~ExtensionManager();

  // Where start-up log lines go (elapsed seconds, ": ", text); the boot log by default.
  void SetLogSink(LogSink sink) { m_log = std::move(sink); }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP EnumExtensions(IEnumExtensionInfo **items) override;
  STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved2() override { return E_FAIL; }
  STDMETHODIMP SetFlag(SHORT flag) override;
  STDMETHODIMP SetEnabled(const GUID *classId, SHORT enabled) override;
  STDMETHODIMP_(BOOL)
  AddExtension(IZELString *path, DWORD versionHigh, DWORD versionLow, DWORD flags) override;
  STDMETHODIMP AddExtensionsFromFolder(IZELString *pattern, DWORD versionHigh, DWORD versionLow,
                                       DWORD flags) override;
  STDMETHODIMP Close() override { return S_OK; }
  STDMETHODIMP SaveSettingsAndPostLoad() override;
  // Windows Installer packages of the user's "ExtInstall" folder: asked once for all, each
  // installed with the program's folder as DIR_QUORVANE (an installed product of its name
  // removed first when the user agrees), deleted when installed or discarded, and the
  // outcomes shown in two summaries. The messages go through the application's box.
  STDMETHODIMP InstallPackages() override;

  // The configuration report's "Add-Ons" section, position 40, key "Extensions".
  ZEL::String Title() override;
  void WriteText(ZEL::WOStream &out, DWORD format) override;
  DWORD Order() override { return 40; }
  ZEL::String Key() override { return ZEL::String(u"Extensions"); }

  const std::vector<VersionMapEntry> &VersionTable() const { return m_versionTable; }
  // Replaces the built-in table (for tests).
  void SetVersionTable(std::vector<VersionMapEntry> table) { m_versionTable = std::move(table); }

  // The entries, ordered by name (UTF-16 code units; equal names in order of arrival).
  // The add-on entries, owned, ordered by name.
  using ExtensionContainer = std::vector<std::unique_ptr<AddonEntry>>;
  const ExtensionContainer &Entries() const { return m_entries; }

 private:
  friend class AddonEntry;
  friend class ExtensionEntry;
  friend class WMKDefEntry;

  ZEL::String ProductName() const;
  // The extension loader of add flag 0x8000 (which 0) or 0x20000 (which 1), asked once.
  CComPtr<IVEKExtensionLoader> ExtensionLoader(int which);
  void Log(const ZEL::String &text) const;
  // A box without owner through the application (the platform's box without one), captioned
  // with the product name unless a caption is given.
  int Ask(const std::u16string &text, UINT style, std::u16string caption = {});
  bool UserFlag(const char16_t *key, bool fallback);
  // The entry point's result; E_FAIL when it throws.
  HRESULT CallEntry(const char *name, const AddonEntry &entry,
                    const std::function<HRESULT()> &call);

  IVEKApplication *m_application;
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
  bool m_flag = false;
  LogSink m_log;
  ExtensionContainer m_entries;
  std::vector<VersionMapEntry> m_versionTable;
  ULONGLONG m_applicationVersion = ~0ull;
  ULONGLONG m_interfaceVersion = ~0ull;
  ZEL::String m_companyName;
};

}  // namespace ExtManager
