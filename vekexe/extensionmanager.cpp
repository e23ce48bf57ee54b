/*
 * Adds extension libraries and definition files to the running program, decides whether they may
 * run, and keeps them in a list sorted by name. AddExtension builds an entry and calls its
 * Install: CheckCompatibility reads the version data and the stored settings and accepts, skips or
 * throws, then Load maps the library and calls its exports. Failures stay on the entry as a
 * message, which EnumExtensions hands out in its snapshots. SaveSettingsAndPostLoad works on the
 * entries added so far, so it belongs after the adding. Apart from this, InstallPackages installs
 * the .msi files waiting in the user's folder.
 */
#include "vekexe/extensionmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "framework/classobject.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "platform/com/com_error.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/file.h"
#include "platform/kernel/installer.h"
#include "platform/kernel/message.h"
#include "platform/kernel/module.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/version.h"
#include "platform/win/msgbox.h"
#include "utility/system/productfinder.h"
#include "utility/text/resstring.h"
#include "utility/system/versionnumber.h"
#include "vekexe/extensionmanager_res.h"

namespace ExtManager {

// The entry keeps a plain pointer back to the manager that creates it, so it must not outlive the
// manager. The hidden state starts from the caller's flag; a library's UserHidden string or a
// skipped install can change it later.
AddonEntry::AddonEntry(ExtensionManager *owner, const ZEL::String &file, DWORD flags)
    : application(owner->m_application),
      path(file),
      hidden((flags & kExtensionHidden) != 0),
      addFlags(flags),
      manager(owner) {
  // The name serves as the sort key of the manager's list, as the extension's name in the class
  // registry and as the stored ext_name.
  name = FileTitle();
}

// Gives back the reference that CreateExtension stored during Load. Uninstall is not called here.
AddonEntry::~AddonEntry() {
  if (extensionObject) extensionObject->Release();
}

ZEL::String AddonEntry::FileTitle() const {
  std::string file = path.ToUtf8();
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept. Cutting
  // at the last dot turns "/ext/Foo.Bar.dll" into "Foo.Bar"; a name without a dot stays whole.
  file = file.substr(file.rfind('/') + 1);
  return ZEL::String::FromUtf8(file.substr(0, file.rfind('.')));
}

void AddonEntry::Log(const ZEL::String &text) const { manager->Log(text); }

// Does nothing for an entry without an extension object. The object itself is kept and released
// later, by the destructor or by another Load.
void AddonEntry::Uninstall() {
  if (!extensionObject) return;
  extensionObject->Uninstall();
  loaded = false;
}

void ExtensionEntry::GetFileVersion(DWORD *high, DWORD *low) const {
  *high = DWORD(fileVersion >> 32);
  *low = DWORD(fileVersion);
}

void WMKDefEntry::GetFileVersion(DWORD *high, DWORD *low) const {
  *high = DWORD(fileVersion >> 32);
  *low = DWORD(fileVersion);
}

// Versions are four 16-bit fields in one number. The shift drops the lowest field, the stage and
// its number, so 0x0001000200030001 and 0x0001000200030009 count as equal here.
bool OlderVersion(ULONGLONG a, ULONGLONG b) { return (a >> 16) < (b >> 16); }

// Writes the first two fields and the third unless it is zero: 0x0002000000050000 gives "2.0.5"
// and 0x0001000200000000 gives "1.2".
ZEL::String VersionShortText(ULONGLONG version) {
  std::string text = std::to_string(version >> 48) + "." + std::to_string((version >> 32) & 0xFFFF);
  if ((version >> 16) & 0xFFFF) text += "." + std::to_string((version >> 16) & 0xFFFF);
  return ZEL::String::FromUtf8(text);
}

// Adds what the lowest field holds, the stage in its high byte and a number in its low byte:
// 0x0001000200000203 gives "v1.2 Beta 3". Stages from 4 up get no word, and a number of 0 is left
// out.
ZEL::String VersionLabel(ULONGLONG version) {
  static const char *const stages[] = {"Dev", "Alpha", "Beta", "Final Candidate"};
  std::string text = "v" + VersionShortText(version).ToUtf8();
  const unsigned stage = (version >> 8) & 0xFF, number = version & 0xFF;
  if (stage < 4) text += std::string(" ") + stages[stage];
  if (number) text += " " + std::to_string(number);
  return ZEL::String::FromUtf8(text);
}

ULONGLONG ParseAddonVersion(const std::u16string &text) {
  const ZEL::VersionNumber version =
      ZEL::VersionNumber::FromString(ZEL::String::FromStdWString(text));
  // The high part is widened before the shift, as a 32-bit value cannot be shifted by 32. The
  // result has the field layout that OlderVersion and VersionLabel take apart.
  return ULONGLONG(version.HighPart()) << 32 | version.LowPart();
}

// Three columns separated by tabs: name, version, and a note when the entry is not loaded. The
// version stays empty until version data was read, but its tab is written all the same, so the
// columns keep their places.
ZEL::String AddonEntry::GetReportLine() const {
  ZEL::String line = name;
  line += u"\t";
  if (versionInfoRead) line += VersionLabel(fileVersion);
  line += u"\t";
  if (!loaded) line += ZEL::GetResString(nullptr, IDS_EXT_DISABLED, true);
  line += u"\n";
  return line;
}

namespace {

// A string resource of the program, branding words replaced.
ZEL::String Res(UINT id) { return ZEL::GetResString(nullptr, id, true); }

// %1 to %4 of a string resource replaced by the arguments.
ZEL::String Format(UINT id, std::span<const ZEL::String> arguments) {
  const ZEL::String text = Res(id);
  std::u16string out;
  for (const char16_t *c = text.c_str(); *c; ++c) {
    // Reading c[1] is fine at the last character, where it is the terminator. A marker without a
    // matching argument is copied as it stands: with two arguments "%3" remains "%3". Inserted
    // arguments are not scanned again, so a "%1" inside a file name is not replaced.
    if (c[0] == u'%' && c[1] >= u'1' && c[1] <= u'4' && size_t(c[1] - u'1') < arguments.size()) {
      out += arguments[c[1] - u'1'].c_str();
      ++c;
    } else {
      out += *c;
    }
  }
  return ZEL::String::FromStdWString(out);
}

// The span points into the initializer list, which lives until the call returns; the other
// overload must finish with it before then, and does.
ZEL::String Format(UINT id, std::initializer_list<ZEL::String> arguments) {
  return Format(id, std::span(arguments.begin(), arguments.size()));
}

// A text for the failure messages, which hold link markup: "&", "<", ">" and '"' written
// as entities.
ZEL::String Escaped(const ZEL::String &text) {
  std::u16string out;
  for (const char16_t *c = text.c_str(); *c; ++c) {
    switch (*c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      default:
        out += *c;
    }
  }
  return ZEL::String::FromStdWString(out);
}

// Format for a failure message: the arguments escaped.
ZEL::String FailureText(UINT id, std::initializer_list<ZEL::String> arguments) {
  // Escaping is done per argument, before the text is put together. The markup of the resource
  // string itself therefore survives, while a name such as "A & B" arrives as "A &amp; B".
  std::vector<ZEL::String> escaped;
  for (const ZEL::String &argument : arguments) escaped.push_back(Escaped(argument));
  return Format(id, std::span<const ZEL::String>(escaped));
}

// The id starts as all zeros, so it has a defined value before the text is parsed.
GUID Guid(const char16_t *text) {
  GUID id{};
  CLSIDFromString(text, &id);
  return id;
}

// The host of the download links.
constexpr const char16_t *kVendorHost = u"www.morvelanthics.com";

// The registry the registrations of an extension are bracketed in.
CComPtr<IVEKClassRegistry> RegistryOf(IVEKApplication *application) {
  // The application's own registry is preferred. The global one serves when there is no
  // application or it hands out none.
  CComPtr<IVEKClassRegistry> registry;
  if (application) application->GetClassRegistry(&registry.p);
  if (!registry) registry = VEK::GetClassRegistry();
  return registry;
}

// Ends the bracket on every way out of a load.
class ExtensionBracket {
 public:
  // Holds a plain pointer without a reference, so the caller's registry pointer must outlive the
  // bracket. Load declares the registry first, which makes it the last to be destroyed. A null
  // registry makes both ends do nothing.
  ExtensionBracket(IVEKClassRegistry *registry, const ZEL::String &name) : m_registry(registry) {
    if (m_registry) m_registry->BeginExtension(name.AsInterface());
  }
  ~ExtensionBracket() {
    if (m_registry) m_registry->EndExtension();
  }
  // A copy would end the same bracket twice.
  ExtensionBracket(const ExtensionBracket &) = delete;
  ExtensionBracket &operator=(const ExtensionBracket &) = delete;

 private:
  IVEKClassRegistry *m_registry;
};

// Null when the library does not export the name, so callers test the result before the call. The
// caller names the function type, and nothing checks it against the export.
template <class Fn>
Fn Entry(HMODULE module, const char *name) {
  return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

std::string ProgramFolder(IVEKApplication *application) {
  BSTR folder = nullptr;
  if (application && SUCCEEDED(application->GetProgramFolder(&folder)) && folder) {
    std::string text = ZEL::String::FromBSTR(&folder).ToUtf8();
    if (!text.empty()) return text;
  }
  WCHAR buffer[4096] = {};
  DWORD n = GetModuleFileNameW(nullptr, buffer, 4096);
  // A return of 4096 means the path was cut off and is treated like a failure. The text is then
  // empty, and the cut below also yields an empty folder.
  std::string path = ZEL::String::FromWideN(buffer, n < 4096 ? int(n) : 0).ToUtf8();
  return path.substr(0, path.rfind('/') + 1);
}

ZEL::String Joined(ZEL::String text, const ZEL::String &more) {
  text += more;
  return text;
}

// The settings context of a class id: "zel\extensions\_XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX_\".
ZEL::String SettingsKey(const GUID &id, const char *name) {
  char text[96];
  std::snprintf(text, sizeof text,
                "zel\\extensions\\_%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X_\\%s",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7], name);
  return ZEL::String::FromUtf8(text);
}

// Null when there is no application or it refuses its settings; callers test for that and then go
// on without stored values.
CComPtr<IXMLSettings> UserSettings(IVEKApplication *application) {
  CComPtr<IXMLSettings> settings;
  if (application && FAILED(application->GetUserSettings(&settings.p))) settings.Release();
  return settings;
}

bool SameExtension(const std::string &a, const std::string &b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has. The cast matters too: tolower is undefined for a negative char, which a byte of a
  // UTF-8 name can be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// A version the application does not report keeps the value its member started with, and a missing
// company name does the same. None of these failures stops the construction.
ExtensionManager::ExtensionManager(IVEKApplication *application) : m_application(application) {
  if (m_application) {
    DWORD high = 0, low = 0;
    if (SUCCEEDED(m_application->GetFileVersion(&high, &low)))
      m_applicationVersion = ULONGLONG(high) << 32 | low;
    if (SUCCEEDED(m_application->GetInternalVersion(&high, &low)))
      m_interfaceVersion = ULONGLONG(high) << 32 | low;
    BSTR company = nullptr;
    if (SUCCEEDED(m_application->GetCompanyName(&company)) && company)
      m_companyName = ZEL::String::FromBSTR(&company);
  }
  // Each row holds a class id, the lowest file version accepted for it and a kind that says what
  // CheckCompatibility does. The third row's version is not compared, because kind 4 is skipped
  // before that step. The last row's 0x00080001001C0000 reads as 8.1.28.
  m_versionTable = {
      {Guid(u"{732DCCE6-F7CB-4AFC-86A0-BC9916C7EE02}"), 0x0002000000050000ull, 2},
      {Guid(u"{B6D4ABFC-A1CD-4886-99CD-51A11D194A44}"), 0x0001000200000000ull, 2},
      {Guid(u"{E47D32C6-1F4F-4AA4-BDDC-54D9720D2968}"), ~0ull, 4},
      {Guid(u"{DA14A4B5-3334-43E0-8FF1-F29D400CB390}"), 0x00080001001C0000ull, 5},
  };
}

ExtensionManager::~ExtensionManager() {
  // Last first, as the container deletes its entries.
  while (!m_entries.empty()) m_entries.pop_back();
}

// Both interfaces are answered by this one object and share its reference count.
STDMETHODIMP ExtensionManager::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IExtensionManager, IVEKConfigInfo>(this, iid, out);
}

STDMETHODIMP_(ULONG) ExtensionManager::Release() { return m_refs.Release(this); }

namespace {

BSTR NewText(const ZEL::String &text) { return SysAllocString(text.c_str()); }

// A snapshot of one entry.
class ExtensionInfo final : public qv::UnknownImpl<IExtensionInfo> {
 public:
  // The texts and flags are copied, so a later change of the entry does not show here. The class
  // id is the exception: it is kept as a pointer into the entry and is valid as long as the
  // manager holds that entry.
  explicit ExtensionInfo(const AddonEntry &e)
      : m_name(e.name),
        m_display(e.description.length() ? e.description : e.name),
        m_path(e.path),
        m_failure(e.failureMessage),
        m_allNames(e.allNames),
        m_classId(&e.classId),
        m_high(DWORD(e.fileVersion >> 32)),
        m_low(DWORD(e.fileVersion)),
        m_language(e.languageId),
        m_type(e.extensionType),
        m_flags((e.loadFailed ? kExtensionInfoLoadFailed : 0) |
                (e.loaded ? kExtensionInfoLoaded : 0) | (e.enabled ? kExtensionInfoEnabled : 0) |
                (e.hidden ? kExtensionInfoHidden : 0) |
                (e.otherCompany ? kExtensionInfoOtherCompany : 0) |
                (e.firstSeen ? kExtensionInfoFirstSeen : 0) |
                (e.versionChanged ? kExtensionInfoVersionChanged : 0)) {}

  STDMETHODIMP GetName(BSTR *name) override { return Text(m_name, name); }
  STDMETHODIMP GetFileVersion(DWORD *high, DWORD *low) override {
    if (!high || !low) return E_POINTER;
    *high = m_high;
    *low = m_low;
    return S_OK;
  }
  STDMETHODIMP GetDisplayName(BSTR *name) override { return Text(m_display, name); }
  STDMETHODIMP GetExtraText1(BSTR *text) override { return Text(ZEL::String(), text); }
  STDMETHODIMP GetExtraText2(BSTR *text) override { return Text(ZEL::String(), text); }
  STDMETHODIMP GetPath(BSTR *path) override { return Text(m_path, path); }
  // Succeeds with a null object, so a caller must test the pointer and not just the result.
  STDMETHODIMP GetExtensionObject(IUnknown **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetFlags(DWORD *flags) override {
    if (!flags) return E_POINTER;
    *flags = m_flags;
    return S_OK;
  }
  // Hands out the entry's own id, not a copy; the caller must neither free nor change it.
  STDMETHODIMP GetClassId(const GUID **classId) override {
    if (!classId) return E_POINTER;
    *classId = m_classId;
    return S_OK;
  }
  STDMETHODIMP GetFailureMessage(BSTR *text) override { return Text(m_failure, text); }
  STDMETHODIMP GetLanguageId(WORD *language) override {
    if (!language) return E_POINTER;
    *language = m_language;
    return S_OK;
  }
  STDMETHODIMP GetAllNames(BSTR *names) override { return Text(m_allNames, names); }
  STDMETHODIMP GetExtensionType(LONG *type) override {
    if (!type) return E_POINTER;
    *type = m_type;
    return S_OK;
  }

 private:
  // Common to the text getters. Each call allocates a new BSTR, which the caller frees.
  static HRESULT Text(const ZEL::String &text, BSTR *out) {
    if (!out) return E_POINTER;
    *out = NewText(text);
    return S_OK;
  }
  ZEL::String m_name, m_display, m_path, m_failure, m_allNames;
  const GUID *m_classId;
  DWORD m_high, m_low;
  WORD m_language;
  LONG m_type;
  DWORD m_flags;
};

// The snapshot's array and its own cursor; one thread's.
class ExtensionInfoList final : public qv::UnknownImpl<IEnumExtensionInfo> {
 public:
  // Takes the reference of a description just made.
  void Adopt(IExtensionInfo *made) { m_items.emplace_back().Attach(made); }

  // Copies up to count items from the cursor on, each with a reference the caller releases. With
  // five items and the cursor at 3, Next(4) stores two, reports 2 and answers S_FALSE. The count
  // fetched is optional, but the array is required unless count is 0.
  STDMETHODIMP Next(ULONG count, IExtensionInfo **items, ULONG *fetched) override {
    if (fetched) *fetched = 0;
    if (count && !items) return E_POINTER;
    ULONG copied = 0;
    for (; copied < count && m_cursor < m_items.size(); ++copied, ++m_cursor) {
      items[copied] = m_items[m_cursor];
      items[copied]->AddRef();
    }
    if (fetched) *fetched = copied;
    return copied == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    const size_t left = m_items.size() - m_cursor;
    // Clamped to what is left, so the cursor cannot pass the end, and the subtraction above and
    // the test in Next stay valid. With three left, Skip(5) moves to the end and answers S_FALSE.
    m_cursor += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_cursor = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumExtensionInfo **copy) override {
    if (copy) *copy = nullptr;
    return E_NOTIMPL;
  }

 private:
  std::vector<CComPtr<IExtensionInfo>> m_items;
  size_t m_cursor = 0;
};

// A string of the version resource's first translation; nothing when the key is missing.
std::optional<ZEL::String> VersionString(const void *block, const std::u16string &translation,
                                         const char16_t *name) {
  void *value = nullptr;
  UINT length = 0;
  // The path has the form "\StringFileInfo\040904b0\CompanyName", with the translation as eight
  // hex digits.
  const std::u16string path = u"\\StringFileInfo\\" + translation + u"\\" + name;
  if (!VerQueryValueW(block, path.c_str(), &value, &length) || !value) return std::nullopt;
  const auto *text = static_cast<const char16_t *>(value);
  // The reported length may include the terminator, so the text ends at the first null or at the
  // length, whichever comes first.
  size_t n = 0;
  while (n < length && text[n]) ++n;
  return ZEL::String::FromStdWString(std::u16string(text, n));
}

bool SameIgnoringCase(const std::u16string &a, const std::u16string &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return std::towlower(x) == std::towlower(y);
         });
}

// Turns the resource's word into the stored type: 0 for the three device words, 1 for an
// extension, 2 for a module and 3 for anything else. Type 0 matters later, as CheckCompatibility
// lets such entries share a class id with another entry.
LONG ExtensionTypeOf(const std::u16string &word) {
  for (const char16_t *device : {u"DeviceEnabler", u"DeviceExtension", u"DevicePlugin"})
    if (SameIgnoringCase(word, device)) return 0;
  if (SameIgnoringCase(word, u"Extension")) return 1;
  if (SameIgnoringCase(word, u"Module")) return 2;
  return 3;
}

std::string Lower(std::string text) {
  for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

XResource::XResource(const ZEL::String &key, const ZEL::String &path)
    : XExtensionError(Joined(Joined(Joined(ZEL::String(u"Cannot read resource string "), key),
                                    ZEL::String(u" from ")),
                             path),
                      Joined(Joined(Joined(ZEL::String(u"Cannot read resource string "), key),
                                    ZEL::String(u" from ")),
                             path)) {}

const char16_t *LastErrorText() {
  // One buffer serves all calls, so the next call overwrites the text and callers copy it at once.
  // It must not be used from two threads at a time.
  static char16_t buffer[1024];
  buffer[0] = 0;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, GetLastError(), 0, reinterpret_cast<LPWSTR>(buffer),
                                 1024, nullptr);
  // When no message is found n is 0, which leaves an empty text.
  buffer[n < 1024 ? n : 1023] = 0;
  return buffer;
}

// Leaves the caller's text alone when the key is missing or empty. That is how the "hidden"
// default below survives a file that does not mention it.
void DefinitionRecord::GetString(const std::string &key, std::string &text) const {
  auto it = version.find(key);
  if (it != version.end() && !it->second.empty()) text = it->second;
}

// Reads the [version] section into a record and reports success through its valid flag. A file
// that cannot be opened, an empty one, or one without a clsid gives an invalid record and no log
// line. A syntax error also gives an invalid record but is logged.
DefinitionRecord ReadDefinitionFile(const ZEL::String &path,
                                    const std::function<void(const ZEL::String &)> &log) {
  DefinitionRecord record;
  try {
    boost::property_tree::ptree tree;
    {
      std::ifstream in(path.ToUtf8(), std::ios::binary);
      if (in) boost::property_tree::read_ini(in, tree);
    }
    if (tree.empty()) return record;
    const auto section = tree.get_child_optional("version");
    if (!section || section->empty()) return record;
    // The whole section is kept as text first, because GetString looks its keys up in this map.
    for (const auto &[key, value] : *section) record.version[key] = value.data();
    record.GetString("clsid", record.clsid);
    if (record.clsid.empty()) return record;
    record.GetString("description", record.description);
    record.GetString("productversion", record.productversion);
    record.GetString("fileversion", record.fileversion);
    record.GetString("devicetype", record.devicetype);
    record.GetString("internalversion", record.internalversion);
    record.GetString("companyname", record.companyname);
    record.GetString("allnames", record.allnames);
    std::string hidden = "false";
    record.GetString("hidden", hidden);
    // Case does not matter, but the word does: "TRUE" hides the entry, while "1" does not.
    record.hidden = Lower(hidden) == "true";
    record.valid = true;
  } catch (const std::exception &error) {
    ZEL::String line = Joined(Joined(ZEL::String(u"Failed to read .wmkdef file: '"), path),
                              ZEL::String(u"': "));
    line += ZEL::String::FromUtf8(*error.what() ? error.what() : "Unknown exception");
    if (log)
      log(line);
    else
      VEK::BootLogLine(line);
    // Whatever was filled in before the exception is dropped, so the caller sees a plainly invalid
    // record.
    record = DefinitionRecord();
  }
  return record;
}

// False, not an exception, reports an unusable definition file. CheckCompatibility passes that on
// and Install then treats the entry as skipped, whereas a library without version data counts as
// failed.
bool WMKDefEntry::ReadVersionInfo() {
  const DefinitionRecord record =
      ReadDefinitionFile(path, [this](const ZEL::String &line) { Log(line); });
  if (!record.valid) return false;
  const auto version = [](const std::string &text) {
    return ParseAddonVersion(ZEL::String::FromUtf8(text).ToStdWString());
  };
  productVersion = version(record.productversion);
  fileVersion = version(record.fileversion);
  internalVersion = version(record.internalversion);
  companyName = ZEL::String::FromUtf8(record.companyname);
  languageId = record.languageId;
  classId = GUID{};
  CLSIDFromString(ZEL::String::FromUtf8(record.clsid).c_str(), &classId);
  // Must come after fileVersion and classId are set: the class id selects the stored values, and
  // the file version is compared with the stored one.
  ReadSettings();
  // Zero passes the internal id test of CheckCompatibility, and type 0 below exempts definitions
  // from its duplicate test.
  internalId = 0;
  allNames = ZEL::String::FromUtf8(record.allnames);
  extensionType = 0;
  description =
      ZEL::String::FromUtf8(record.devicetype.empty() ? record.description : record.devicetype);
  definitionHidden = record.hidden;
  versionInfoRead = true;
  return true;
}

// Fills the entry from the library's version resource without loading the library. The fixed part,
// InternalVersion and ExtensionCLSID are required and their absence throws. The other strings have
// fallbacks.
bool ExtensionEntry::ReadVersionInfo() {
  ExtensionEntry &entry = *this;
  const auto unreadable = [&](const char16_t *why) {
    const ZEL::String text = Joined(ZEL::String(why), entry.path);
    Log(text);
    Log(Joined(ZEL::String(u"Last error was: "), ZEL::String(LastErrorText())));
    throw XExtensionError(text, text);
  };
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(entry.path.c_str(), &handle);
  if (size == 0) unreadable(u"Cannot read version resource for ");
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(entry.path.c_str(), handle, size, block.data()))
    unreadable(u"Cannot read version resource for ");
  void *value = nullptr;
  UINT length = 0;
  // A block without its fixed part holds nothing to describe the library by.
  if (!VerQueryValueW(block.data(), u"\\", &value, &length) || !value ||
      length < sizeof(VS_FIXEDFILEINFO))
    unreadable(u"Version buffer empty for: ");
  // Set as soon as the fixed part is known, so the report can show a version even when a required
  // string below is missing.
  entry.versionInfoRead = true;
  const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
  entry.fileVersion = ULONGLONG(fixed->dwFileVersionMS) << 32 | fixed->dwFileVersionLS;
  entry.productVersion = ULONGLONG(fixed->dwProductVersionMS) << 32 | fixed->dwProductVersionLS;
  std::u16string translation;
  if (VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) && value &&
      length >= 4) {
    // The first translation is a language and a code page, two 16-bit values. They are copied out,
    // as the block gives no typed object to read from. 0x0409 and 0x04b0 become "040904b0", the
    // folder name VersionString looks in.
    WORD pair[2];
    std::memcpy(pair, value, 4);
    entry.languageId = pair[0];
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04x%04x", pair[0], pair[1]);
    translation.assign(hex, hex + 8);
  }

  // The string of a key that must be there: logged and raised when missing.
  const auto ReadResourceString = [&](const char16_t *key) -> ZEL::String {
    if (auto text = VersionString(block.data(), translation, key)) return *text;
    Log(Joined(Joined(Joined(Joined(ZEL::String(u"Cannot read resource string '"),
                                    ZEL::String(key)),
                             ZEL::String(u"' from '")),
                      entry.path),
               ZEL::String(u"', it has no version resource or is corrupt")));
    Log(Joined(ZEL::String(u"Last error was: "), ZEL::String(LastErrorText())));
    throw XResource(ZEL::String(key), entry.path);
  };
  // A key with a fallback: the same log lines, then the fallback.
  const auto withFallback = [&](const char16_t *key) -> std::optional<ZEL::String> {
    // Reuses the throwing reader, so a missing optional string still leaves its lines in the log.
    try {
      return ReadResourceString(key);
    } catch (const XResource &) {
      return std::nullopt;
    }
  };

  ZEL::String internalVersion;
  try {
    internalVersion = ReadResourceString(u"InternalVersion");
  } catch (const XResource &) {
    Log(ZEL::String(u"Check the translation database (.edb) has not been corrupted."));
    // Logged with an extra hint and then passed on; CheckCompatibility turns it into the text the
    // user sees.
    throw;
  }
  entry.internalVersion = ParseAddonVersion(internalVersion.ToStdWString());
  const ZEL::String classId = ReadResourceString(u"ExtensionCLSID");
  entry.classId = GUID{};
  CLSIDFromString(classId.c_str(), &entry.classId);
  // The class id and file version are known by now, which ReadSettings needs. UserHidden is read
  // further down, so the hidden state it sees is still the one from the add flags.
  ReadSettings();
  const auto internalId = withFallback(u"InternalID");
  // Read as a decimal number; a missing or empty string gives 0, which CheckCompatibility takes as
  // no id.
  entry.internalId = internalId && internalId->length()
                         ? DWORD(std::strtoul(internalId->ToUtf8().c_str(), nullptr, 10))
                         : 0;
  // Asked for directly, without the logging reader, so a library without AllNames leaves no log
  // lines unless InternalName is missing too.
  if (auto all = VersionString(block.data(), translation, u"AllNames"))
    entry.allNames = *all;
  else
    entry.allNames = withFallback(u"InternalName").value_or(ZEL::String());
  const auto type = withFallback(u"ExtensionType");
  entry.extensionType = type ? ExtensionTypeOf(type->ToStdWString()) : 3;
  entry.description = withFallback(u"FileDescription").value_or(ZEL::String());
  if (auto hidden = VersionString(block.data(), translation, u"UserHidden")) {
    char *end = nullptr;
    const std::string text = hidden->ToUtf8();
    const long number = std::strtol(text.c_str(), &end, 10);
    // A present string overrides the add flags in both directions. "1" hides the entry, while "0"
    // or a text that does not start with a number shows it.
    entry.hidden = end != text.c_str() && number != 0;
  }
  if (auto company = withFallback(u"CompanyName")) {
    entry.companyName = *company;
    entry.otherCompany =
        !SameIgnoringCase(entry.companyName.ToStdWString(),
                          manager->m_companyName.ToStdWString());
  } else {
    entry.companyName = ZEL::String();
    // A library that names no company counts as another company's, which selects the second form
    // of the download sentence in some failure texts.
    entry.otherCompany = true;
  }
  return true;
}

// Needs classId and fileVersion. Returns true when the stored choice was taken over; after false,
// enabled is as it was before the call.
bool AddonEntry::ReadSettings() {
  CComPtr<IXMLSettings> settings = UserSettings(application);
  if (!settings) return false;
  if (FAILED(settings->GetString(SettingsKey(classId, "ext_name").AsInterface(),
                                 storedName.Out()))) {
    // Without a stored name the extension has not been seen before. A hidden entry is not marked
    // so, as the user is not shown it.
    versionChanged = firstSeen = !hidden;
    return false;
  }
  firstSeen = false;
  LONGLONG version = 0;
  if (SUCCEEDED(settings->GetInt64(SettingsKey(classId, "ext_version").AsInterface(), &version)))
    storedVersion = ULONGLONG(version);
  // Compares all 64 bits, unlike OlderVersion, so going from Beta 1 to Beta 2 of the same version
  // counts as a change.
  versionChanged = storedVersion != fileVersion;
  // A new file version is enabled again, whatever was chosen for the old one.
  if (SUCCEEDED(settings->GetBoolean(SettingsKey(classId, "ext_enable").AsInterface(),
                                     &storedEnabled)) &&
      !versionChanged) {
    enabled = storedEnabled;
    return true;
  }
  return false;
}

// Stores the present file version beside the choice. At the next start ReadSettings finds both
// versions equal and respects the choice.
bool AddonEntry::WriteSettings() {
  CComPtr<IXMLSettings> settings = UserSettings(application);
  if (!settings) return false;
  // Each value only when the one before it was written.
  return SUCCEEDED(settings->SetString(SettingsKey(classId, "ext_name").AsInterface(),
                                       name.AsInterface())) &&
         SUCCEEDED(settings->SetInt64(SettingsKey(classId, "ext_version").AsInterface(),
                                      LONGLONG(fileVersion))) &&
         SUCCEEDED(settings->SetBoolean(SettingsKey(classId, "ext_enable").AsInterface(), enabled));
}

STDMETHODIMP ExtensionManager::EnumExtensions(IEnumExtensionInfo **items) {
  if (!items) return E_POINTER;
  // The list takes over the one reference each new description is made with, so no Release follows
  // here.
  auto *list = new ExtensionInfoList;  // made with the caller's reference
  for (const auto &entry : m_entries) list->Adopt(new ExtensionInfo(*entry));
  *items = list;
  return S_OK;
}

STDMETHODIMP ExtensionManager::SetEnabled(const GUID *classId, SHORT enabled) {
  // A null id and an unknown one give the same answer. Of several entries with the same class id,
  // the first in name order is changed.
  if (!classId) return E_FAIL;
  for (const auto &entry : m_entries)
    if (std::memcmp(&entry->classId, classId, sizeof(GUID)) == 0) {
      // Takes effect at the next start; nothing is loaded or unloaded now.
      entry->enabled = enabled != 0;
      entry->WriteSettings();
      return S_OK;
    }
  return E_FAIL;
}

STDMETHODIMP ExtensionManager::SetFlag(SHORT flag) {
  m_flag = flag != 0;
  return S_OK;
}

void ExtensionManager::Log(const ZEL::String &text) const {
  char stamp[32];
  // The time is in seconds with three decimals: 1234 ms gives "1.234: " before the text.
  std::snprintf(stamp, sizeof stamp, "%.3f: ", VEK::BootLogElapsedMs() / 1000.0);
  ZEL::String line = ZEL::String::FromUtf8(stamp);
  line += text;
  if (m_log)
    m_log(line);
  else
    VEK::BootLogLine(line);
}

// Calls into a library go through here, so an exception becomes an ordinary failure result that
// Load already handles. The name is used for the log line only.
HRESULT ExtensionManager::CallEntry(const char *name, const AddonEntry &entry,
                                    const std::function<HRESULT()> &call) {
  try {
    return call();
  } catch (...) {
    // The library's boundary should have answered E_FAIL; the exception is finished with
    // here, before the library can be freed.
    Log(Joined(ZEL::String::FromUtf8(std::string("Extension entry point threw: ") + name + ": "),
               entry.path));
    return E_FAIL;
  }
}

// Finds the loader object for one of two kinds, 0 or 1. The cache is static and so shared by all
// managers, with one lock per kind, held during the registry call as well. The returned pointer
// carries its own reference.
CComPtr<IVEKExtensionLoader> ExtensionManager::ExtensionLoader(int which) {
  struct Cached {
    std::mutex lock;
    bool asked = false;
    CComPtr<IVEKExtensionLoader> loader;
  };
  static Cached cached[2];
  Cached &c = cached[which];
  std::lock_guard hold(c.lock);
  if (!c.asked) {
    const GUID &space = which == 0 ? kExtensionLoaderAGuid : kExtensionLoaderBGuid;
    // A class id has its id space in the upper 16 bits; the lower half is 0 here, the first id of
    // that space.
    const DWORD classId = DWORD(VEK::IdSpaceOf(space)) << 16;
    if (CComPtr<IVEKClassRegistry> registry = RegistryOf(m_application))
      if (FAILED(registry->GetClassObject(classId, IID_IVEKExtensionLoader,
                                          reinterpret_cast<void **>(&c.loader.p))))
        c.loader.Release();
    // Asked again until one is registered.
    c.asked = c.loader != nullptr;
  }
  return c.loader;
}

// A definition has no library to map, so being enabled is all it takes to count as loaded.
bool WMKDefEntry::Load() {
  if (!enabled) return false;
  loaded = true;
  return true;
}

// Maps the library, lets it register its classes, then creates, attaches and installs its
// extension object. It ends in one of three ways: true; false for a disabled entry or a library
// that declines, which is unmapped again; or an exception for a failure the user is told about.
bool ExtensionEntry::Load() {
  ExtensionEntry &entry = *this;
  if (!entry.enabled) return false;
  CComPtr<IVEKClassRegistry> registry = RegistryOf(application);
  ExtensionBracket bracket(registry, entry.name);

  HMODULE module = LoadLibraryW(entry.path.c_str());
  if (!module) {
    Log(ZEL::String(u"InstallExtension TModule failed"));
    // The texts are empty on purpose of the catch in Install, which puts its general failure text
    // in place of an empty message.
    throw XExtensionError(ZEL::String(), ZEL::String());
  }
  // The older handle is freed after the new load. If both are the same library, its load count
  // stays above zero and it remains mapped.
  if (entry.module) FreeLibrary(entry.module);
  entry.module = module;
  // Returns false so that a step can leave Load and free the library in one statement. It must not
  // run once code of the library may still be called.
  auto unload = [&] {
    FreeLibrary(entry.module);
    entry.module = nullptr;
    return false;
  };

  if (entry.addFlags & (kExtensionLoaderA | kExtensionLoaderB)) {
    // Without a loader the library goes on at the extension class below.
    if (CComPtr<IVEKExtensionLoader> loader =
            manager->ExtensionLoader(entry.addFlags & kExtensionLoaderA ? 0 : 1))
      manager->CallEntry("LoadExtension", entry, [&] {
        loader->LoadExtension(module, entry.path.AsInterface());
        return S_OK;
      });
  } else {
    auto reg = Entry<ExtensionRegisterFn>(module, kExtensionRegisterEntry);
    if (!reg)
      Log(Joined(ZEL::String(u"Extension does not have DllRegisterClassObjects: "), entry.path));
    auto reader = Entry<ExtensionRegisterFn>(module, kExtensionReaderEntry);
    // The reader entry is required and runs before the register entry. S_FALSE from either is a
    // refusal, treated like a failure code: the library is unmapped and Load returns false without
    // a message for the user.
    if (!reader) {
      Log(Joined(ZEL::String(u"QuorvaneReader Extension does not have "
                             u"DllRegisterClassObjectsInDuzirArovoz: "),
                 entry.path));
      return unload();
    }
    HRESULT hr =
        manager->CallEntry(kExtensionReaderEntry, entry, [&] { return reader(application); });
    if (FAILED(hr) || hr == S_FALSE) return unload();
    if (!reg) return unload();
    hr = manager->CallEntry(kExtensionRegisterEntry, entry, [&] { return reg(application); });
    if (FAILED(hr) || hr == S_FALSE) return unload();
  }

  // Recorded by the install step. The library stays mapped, but what it set up goes: the
  // extension object is uninstalled and the classes it registered are withdrawn.
  bool installed = false;
  // Declared to return bool so that it can stand in a return statement, though it leaves by
  // throwing. The bracket's destructor still runs on the way out and closes the registration.
  auto fail = [&](const char16_t *text) -> bool {
    if (installed) entry.Uninstall();
    if (registry) registry->RevokeExtension(entry.name.AsInterface());
    throw XExtensionError(ZEL::String(text), ZEL::String(text));
  };
  if (auto classFn = Entry<ExtensionClassFn>(module, kExtensionClassEntry)) {
    CComPtr<IVEKExtensionClass> extensionClass;
    // A failed call or a null class object does not end the load; the library then goes on without
    // an extension object.
    HRESULT got = manager->CallEntry(kExtensionClassEntry, entry, [&] {
      classFn(&extensionClass.p);
      return S_OK;
    });
    if (SUCCEEDED(got) && extensionClass) {
      // The old object is released and cleared first, because CreateExtension writes straight into
      // the plain pointer and would overwrite that reference.
      if (entry.extensionObject) entry.extensionObject->Release();
      entry.extensionObject = nullptr;
      if (FAILED(extensionClass->CreateExtension(application, &entry.extensionObject)))
        return fail(u"Create Class Object failed");
      if (!entry.extensionObject || FAILED(entry.extensionObject->Attach(application)))
        return fail(u"Extension Attach failed");
      if (FAILED(entry.extensionObject->Install())) return fail(u"Extension Install failed");
      // From here on a failure must also undo Install. The class registration below is the one
      // step left that can cause this.
      installed = true;
    }
  }
  if (auto classes = Entry<ExtensionRegisterClassesFn>(module, kExtensionClassesEntry)) {
    if (FAILED(manager->CallEntry(kExtensionClassesEntry, entry, [&] { return classes(); }))) {
      Log(ZEL::String(u"InstallExtension Register classes failed"));
      return fail(u"Register classes failed");
    }
  }
  entry.loaded = true;
  return true;
}

void ExtensionEntry::PostLoad(IVEKApplication *host) {
  // No library is mapped for a definition, a disabled entry or one that Load unmapped. The result
  // of the call is not used, as the entry is already loaded or failed by now.
  if (!module) return;
  if (auto post = Entry<ExtensionRegisterFn>(module, kExtensionPostLoadEntry))
    manager->CallEntry(kExtensionPostLoadEntry, *this, [&] { return post(host); });
}

ZEL::String ExtensionManager::ProductName() const {
  BSTR name = nullptr;
  if (m_application && SUCCEEDED(m_application->GetProductName(&name)) && name)
    return ZEL::String::FromBSTR(&name);
  return ZEL::String(u"Quorvane");
}

// Builds a sentence with a link to the download, for the end of a failure text. The flag chooses
// between two wordings.
ZEL::String AddonEntry::AppendDownloadSentence(bool second) const {
  std::u16string title = FileTitle().ToStdWString();
  // Cuts the title at its last "(", so "Foo (x64)" is linked as "Foo ", with the blank kept.
  const size_t bracket = title.rfind(u'(');
  if (bracket != std::u16string::npos) title.erase(bracket);
  const ZEL::String link =
      Format(IDS_EXT_LINK, {ZEL::String(kVendorHost), Escaped(ZEL::String::FromStdWString(title)),
                            companyName.length() ? Escaped(companyName) : Res(IDS_EXT_LINK_HERE)});
  // The link goes in through Format and not FailureText, since escaping would turn its markup into
  // visible text. Its parts were escaped above.
  return Format(second ? IDS_EXT_DOWNLOAD_SECOND : IDS_EXT_DOWNLOAD_FIRST, {link});
}

// Decides whether an entry may load. True lets it load, false skips it without a message, and an
// exception carries a reason for the log and a text for the user. The tests run from the version
// data over duplicates and internal id to the application and interface versions; the version
// table comes last.
bool AddonEntry::CheckCompatibility(ULONGLONG host) {
  const ZEL::String product = manager->ProductName();
  try {
    if (!ReadVersionInfo()) return false;
  } catch (...) {
    // Whatever went wrong while reading becomes one message for the user. The details are already
    // in the log.
    throw XExtensionError(ZEL::String(u"Error reading extension version resource"),
                          FailureText(IDS_EXT_UNREADABLE, {GetDisplayName(), product}));
  }
  const ZEL::String display = GetDisplayName();
  const auto same = [&](const GUID &id) { return std::memcmp(&id, &classId, sizeof id) == 0; };
  const VersionMapEntry *row = nullptr;
  for (const VersionMapEntry &r : manager->m_versionTable)
    if (same(r.classId)) {
      row = &r;
      break;
    }
  // The entry under test is not in the list yet, as AddExtension inserts it after Install, so it
  // cannot meet itself. The first match decides: the later entry is refused unless its type is 0
  // or its table row has kind 5.
  for (const auto &other : manager->m_entries) {
    if (!other->versionInfoRead || !same(other->classId)) continue;
    if (other->extensionType != 0 && (!row || row->kind != 5))
      throw XExtensionError(ZEL::String(u"Duplicate functionality"),
                            FailureText(IDS_EXT_DUPLICATE, {display, other->name}));
    break;
  }
  // An id must be 0 or odd: 0 and 7 pass, 6 is refused.
  if (internalId != 0 && !(internalId & 1))
    throw XExtensionError(ZEL::String(u"Not supported by application"),
                          FailureText(IDS_EXT_FATAL_ERROR, {display}));
  const ULONGLONG appVersion = manager->m_applicationVersion;
  // Applies when the application's stage is 4, the first one that VersionLabel gives no word. For
  // the earlier stages the required product version is not compared.
  if (((appVersion >> 8) & 0xFF) == 4 && OlderVersion(appVersion, productVersion)) {
    ZEL::String text =
        FailureText(IDS_EXT_NEEDS_LATER_APP, {display, VersionLabel(productVersion), product});
    text += AppendDownloadSentence(false);
    text += u"\n";
    throw XExtensionError(ZEL::String(u"Requires later app version"), text);
  }
  // A host that states no interface version (all ones) has nothing to compare.
  if (host != ~0ull &&
      (OlderVersion(host, internalVersion) || (host >> 48) != (internalVersion >> 48))) {
    ZEL::String text;
    // Two cases share the test above. An extension for interface 2.1 in a 2.0 host needs a newer
    // host. An extension for 2.5 in a 3.0 host is itself too old, because the major numbers must
    // match. One for 2.0 in a 2.1 host passes.
    if (OlderVersion(host, internalVersion)) {
      text = FailureText(IDS_EXT_NEEDS_NEWER_HOST, {display, product});
      text += AppendDownloadSentence(false);
    } else {
      text =
          FailureText(IDS_EXT_HOST_NEEDS_NEWER, {display, VersionShortText(fileVersion), product});
      text += AppendDownloadSentence(otherCompany);
    }
    text += u"\n";
    throw XExtensionError(ZEL::String(u"Incompatible internal interface versions"), text);
  }
  if (!row) return true;
  // Kind 4 is skipped whatever its version. The other kinds matter only for a file older than the
  // row's version.
  if (row->kind == 4) return false;
  if (!OlderVersion(fileVersion, row->version)) return true;
  switch (row->kind) {
    case 2: {
      ZEL::String text =
          FailureText(IDS_EXT_HOST_NEEDS_VERSION,
                      {display, VersionLabel(fileVersion).ToStdWString().substr(1).c_str(), product,
                       VersionShortText(row->version)});
      text += AppendDownloadSentence(otherCompany);
      text += u"\n";
      throw XExtensionError(ZEL::String(u"Not supported by application"), text);
    }
    case 3:
      // Kind 3 still loads. Its notice waits on the entry until SaveSettingsAndPostLoad shows all
      // notices in one box.
      updateNotice = Format(IDS_EXT_NEWER_AVAILABLE, {display, manager->m_companyName});
      updateNotice += Res(IDS_EXT_KEEPS_WORKING);
      updateNotice += u" \r\n";
      return true;
    case 5:
      // An outdated file of kind 5 is skipped quietly, where kind 2 raises an error.
      return false;
    default:
      return true;
  }
}

// Runs the check and the load and turns an XExtensionError into state on the entry. A skipped
// entry becomes hidden and gets no failure message. Exceptions of other types pass through to
// AddExtension.
bool AddonEntry::Install(ULONGLONG host) {
  Log(Joined(ZEL::String(u"Start Install: "), path));
  try {
    if (!CheckCompatibility(host)) {
      hidden = true;
      Log(ZEL::String(u"End Install: Skipped"));
      return false;
    }
    Log(Joined(ZEL::String(u"File Version: "), VersionLabel(fileVersion)));
    const bool made = Load();
    Log(ZEL::String(u"End Install: Success"));
    return made;
  } catch (const XExtensionError &error) {
    if (error.IsLoadFailure()) loadFailed = true;
    // An empty message, such as the one from a library that could not be mapped, is replaced by
    // the general text, so a failed entry has something to show.
    failureMessage = error.GetMessage().length()
                         ? error.GetMessage()
                         : FailureText(IDS_EXT_FATAL_ERROR, {GetDisplayName()});
    failureMessage += u"\n";
    Log(Joined(ZEL::String(u"Error loading extension: "), error.GetReason()));
    Log(ZEL::String(u"End Install: Failed"));
    return false;
  }
}

ZEL::String ExtensionManager::Title() {
  // The text is read at the first call and kept until the program ends.
  static const ZEL::String title = Res(IDS_EXT_SECTION_TITLE);
  return title;
}

// Lists the visible entries in name order. Format 1 adds the hidden ones below under a heading of
// their own; other formats leave them out.
void ExtensionManager::WriteText(ZEL::WOStream &out, DWORD format) {
  if (m_entries.empty()) {
    out << Res(IDS_EXT_NONE_INSTALLED).ToStdWString() << u"\r\n" << u"\n";
    return;
  }
  std::u16string standard =
      format == 1 ? Res(IDS_EXT_STANDARD).ToStdWString() + u": \r\n" : std::u16string();
  std::u16string others;
  for (const auto &entry : m_entries) {
    if (entry->hidden && format != 1) continue;
    std::u16string line = entry->GetReportLine().ToStdWString();
    // Removes the first bracketed part: "Foo (x64)" becomes "Foo ". Nothing is cut when a bracket
    // is missing or the closing one comes first.
    const size_t open = line.find(u'('), close = line.find(u')');
    if (open != std::u16string::npos && close != std::u16string::npos && open < close)
      line.erase(open, close - open + 1);
    (entry->hidden ? standard : others) += line + u"\r\n";
  }
  out << others;
  if (format == 1) out << u"\r\n" << standard;
  out << u"\n";
}

// Creates the entry, installs it and files it under its name. A failed or skipped entry is kept as
// well, so that its state and message can be listed. The return value tells whether it was loaded.
STDMETHODIMP_(BOOL)
ExtensionManager::AddExtension(IZELString *path, DWORD versionHigh, DWORD versionLow, DWORD flags) {
  if (!path) return FALSE;
  const ZEL::String file = ZEL::String::FromInterface(path);
  std::unique_ptr<AddonEntry> entry;
  if (flags & (kExtensionDefinition | kExtensionDefinitionTried))
    entry = std::make_unique<WMKDefEntry>(this, file, flags);
  else
    entry = std::make_unique<ExtensionEntry>(this, file, flags);
  bool loaded = false;
  try {
    loaded = entry->Install(ULONGLONG(versionHigh) << 32 | versionLow);
  } catch (...) {
    // Install handles XExtensionError itself, so this is for other exceptions, which must not
    // leave an interface method.
    entry->loadFailed = true;
  }
  // A definition that is just tried is not kept; the entry is destroyed on return.
  if (flags & kExtensionDefinitionTried) return loaded ? TRUE : FALSE;
  // Keeps the list sorted by name, which this search itself relies on. An entry with an equal name
  // goes behind those already there.
  auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry->name,
                             [](const ZEL::String &name, const auto &e) { return name < e->name; });
  m_entries.insert(at, std::move(entry));
  return loaded ? TRUE : FALSE;
}

// Adds the files of one folder whose extension matches the pattern's. The part before the dot is
// ignored, so "ext/a*.dll" takes every .dll in "ext". A relative pattern starts at the program
// folder, and subfolders are not searched.
STDMETHODIMP ExtensionManager::AddExtensionsFromFolder(IZELString *pattern, DWORD versionHigh,
                                                       DWORD versionLow, DWORD flags) {
  if (!pattern) return S_OK;
  std::string text = ZEL::String::FromInterface(pattern).ToUtf8();
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.empty() || text.front() != '/') text = ProgramFolder(m_application) + text;
  size_t slash = text.rfind('/');
  std::string folder = text.substr(0, slash);
  std::string name = text.substr(slash + 1);
  size_t dot = name.rfind('.');
  // Without a dot in the pattern the extension is empty. It then matches no file, since a
  // candidate's extension includes at least its dot.
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);

  std::error_code error;
  // The error code form does not throw. A missing folder sets the error, the loop is skipped and
  // the method still answers S_OK.
  std::filesystem::directory_iterator it(folder.empty() ? "/" : folder, error), end;
  std::vector<std::string> paths;
  for (; !error && it != end; it.increment(error)) {
    std::string path = it->path().string();
    std::string file = it->path().filename().string();
    size_t fileDot = file.rfind('.');
    if (fileDot != std::string::npos && SameExtension(file.substr(fileDot), extension))
      paths.push_back(path);
  }
  // The files are loaded after the search has ended, so code run by a library cannot disturb the
  // iteration. The order is the folder's, and it can matter: of two files with one class id, the
  // later is usually the one refused as a duplicate.
  for (const std::string &path : paths)
    AddExtension(ZEL::String::FromUtf8(path).AsInterface(), versionHigh, versionLow, flags);
  return S_OK;
}

STDMETHODIMP ExtensionManager::SaveSettingsAndPostLoad() {
  // The stored settings are made again from the entries the user sees.
  if (CComPtr<IXMLSettings> settings = UserSettings(m_application))
    settings->RemoveBoolean(ZEL::String(u"zel\\extensions\\").AsInterface());
  for (const auto &entry : m_entries) {
    // The post-load pass is for the entries the user sees.
    if (entry->hidden) continue;
    // Written before the entry's post-load call, so the values are stored even if that call goes
    // wrong.
    entry->WriteSettings();
    entry->PostLoad(m_application);
  }
  // The update notices of this start, in one box.
  std::u16string notices;
  for (const auto &entry : m_entries) notices += entry->updateNotice.ToStdWString();
  // No box appears when no entry left a notice.
  if (!notices.empty()) Ask(notices, MB_OK | MB_ICONINFORMATION);
  return S_OK;
}

namespace {

// One installed extension or module of the maker's installed-products list.
struct InstalledAddon {
  std::u16string fullName;
  std::u16string folder;
};

// The installed extensions and modules of the maker's installed-products list.
std::vector<InstalledAddon> InstalledAddons() {
  std::vector<InstalledAddon> found;
  Util::GenericZELProductFinder finder(Util::kFindExtensions | Util::kFindModules);
  bool skip = false;
  InstalledAddon addon;
  // The finder marks entries to be passed over through its first argument; they are read but not
  // collected.
  while (finder.NextEntry(skip, &addon.fullName, nullptr, &addon.folder, nullptr))
    if (!skip) found.push_back(addon);
  return found;
}

// Empty when the package cannot be opened or the name cannot be read, which includes a name too
// long for the buffer. The caller then falls back to the file name in its list of failures.
std::u16string PackageProductName(const std::u16string &path) {
  MSIHANDLE package = 0;
  if (MsiOpenPackageW(path.c_str(), &package) != ERROR_SUCCESS) return {};
  WCHAR name[260] = {};
  DWORD length = 260;
  const UINT read = MsiGetProductPropertyW(package, u"ProductName", name, &length);
  // Closed before the result is looked at, so the handle is released on both outcomes.
  MsiCloseHandle(package);
  return read == ERROR_SUCCESS ? std::u16string(name, length) : std::u16string();
}

}  // namespace

// Shows the box through the application, or directly when there is none or it fails. An empty
// caption becomes the product name. Returns the id of the button chosen.
int ExtensionManager::Ask(const std::u16string &text, UINT style, std::u16string caption) {
  if (caption.empty()) caption = ProductName().ToStdWString();
  if (m_application) {
    LONG result = IDOK;
    if (SUCCEEDED(m_application->MessageBox(nullptr, text.c_str(), caption.c_str(), style, 0,
                                            &result, 0, nullptr, 0)))
      return int(result);
  }
  return MessageBoxExW(nullptr, text.c_str(), caption.c_str(), style, 0);
}

bool ExtensionManager::UserFlag(const char16_t *key, bool fallback) {
  bool value = fallback;
  // The fallback is set again after a failed call, in case the call had already written to the
  // value.
  if (CComPtr<IXMLSettings> settings = UserSettings(m_application))
    if (FAILED(settings->GetBoolean(ZEL::String(key).AsInterface(), &value))) value = fallback;
  return value;
}

// Handles the .msi files in the user's "ExtInstall/" folder. Yes installs them, No leaves them for
// a later run and Cancel deletes them uninstalled. A package that failed stays in the folder, so
// it comes up again next time.
STDMETHODIMP ExtensionManager::InstallPackages() {
  return qv::ComBoundary([&]() -> HRESULT {
    // Set before the first package is opened, as it applies to the installer calls that follow.
    // UserFlag also works without an application and then gives its fallback.
    MsiSetInternalUI(UserFlag(u"zel\\software_update\\silent_install", true)
                         ? INSTALLUILEVEL(INSTALLUILEVEL_BASIC | INSTALLUILEVEL_PROGRESSONLY)
                         : INSTALLUILEVEL_FULL,
                     nullptr);
    if (!m_application) return E_FAIL;
    ZEL::String userFolder;
    HRESULT hr = m_application->GetUserSettingsPath(0, userFolder.Out());
    if (FAILED(hr)) return hr;
    BSTR program = nullptr;
    hr = m_application->GetProgramFolder(&program);
    if (FAILED(hr)) return hr;
    const ZEL::String programFolder = ZEL::String::FromBSTR(&program);

    const std::u16string folder = userFolder.ToStdWString() + u"ExtInstall/";
    std::vector<std::u16string> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + u"*.msi").c_str(), &found);
    // Also the result when no file matches, so a missing folder and an empty one both count as
    // nothing to do.
    if (search == INVALID_HANDLE_VALUE) return S_OK;
    do files.emplace_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    if (files.empty()) return S_OK;

    const std::u16string caption = Res(IDS_PKG_CAPTION).ToStdWString();
    // With the restart setting on, the question is left out and the packages are installed as if
    // the user had said Yes.
    int decision = IDYES;
    if (!UserFlag(u"zel\\software_update\\restart", false))
      decision = Ask(Res(IDS_PKG_ASK_INSTALL).ToStdWString(), MB_YESNOCANCEL | MB_ICONQUESTION,
                     caption);
    const std::u16string commandLine =
        u"DIR_QUORVANE=\"" + programFolder.ToStdWString() + u"\"";
    std::u16string succeeded = Res(IDS_PKG_SUCCEEDED).ToStdWString();
    std::u16string failed = Res(IDS_PKG_FAILED).ToStdWString();
    bool anySucceeded = false, anyFailed = false;
    for (const std::u16string &file : files) {
      const std::u16string path = folder + file;
      bool remove = decision == IDCANCEL;
      if (decision == IDYES) {
        const std::u16string name = PackageProductName(path);
        bool ok = true;
        // A product of the same name must be removed before the new package goes in. If the user
        // declines or the removal fails, the package is not installed, is listed as failed and
        // keeps its file.
        for (const InstalledAddon &installed : InstalledAddons()) {
          if (installed.fullName != name) continue;
          ok = Ask(name + Res(IDS_PKG_INSTALLED_AT).ToStdWString() + installed.folder +
                       Res(IDS_PKG_ASK_REINSTALL).ToStdWString(),
                   MB_YESNO | MB_ICONEXCLAMATION, caption) == IDYES &&
               MsiInstallProductW(path.c_str(), u"REMOVE=ALL") == ERROR_SUCCESS;
          break;
        }
        if (ok) {
          const UINT result = MsiInstallProductW(path.c_str(), commandLine.c_str());
          if (result == ERROR_SUCCESS) {
            remove = true;
            if (!name.empty()) {
              succeeded += name + u"\n";
              anySucceeded = true;
            }
          } else if (result == ERROR_INSTALL_USEREXIT) {
            remove = true;
          } else {
            ok = false;
          }
        }
        // A package whose name cannot be read is listed by its file name.
        if (!ok) {
          failed += (name.empty() ? file : name) + u"\n";
          anyFailed = true;
        }
      }
      if (remove) {
        // A read-only file cannot be deleted, so its attributes are reset first.
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
          SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    }
    // The texts already hold their heading lines, so the flags, not the length, tell whether a
    // list has any names.
    if (anySucceeded) Ask(succeeded, MB_OK | MB_ICONINFORMATION, caption);
    if (anyFailed) Ask(failed, MB_OK | MB_ICONWARNING, caption);
    return S_OK;
  });
}

}  // namespace ExtManager
