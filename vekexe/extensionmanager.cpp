#include "vekexe/extensionmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "framework/classobject.h"
#include "framework/vekcore.h"
#include "platform/com/atlbase.h"
#include "platform/kernel/module.h"
#include "platform/kernel/version.h"

namespace ExtManager {

ExtensionEntry::~ExtensionEntry() {
  if (extensionObject) extensionObject->Release();
  // A library that got this far registered its class objects, which the class registry
  // keeps and may call until the process ends: it stays mapped.
}

bool OlderVersion(ULONGLONG a, ULONGLONG b) { return (a >> 16) < (b >> 16); }

ZEL::String VersionShortText(ULONGLONG version) {
  std::string text = std::to_string(version >> 48) + "." + std::to_string((version >> 32) & 0xFFFF);
  if ((version >> 16) & 0xFFFF) text += "." + std::to_string((version >> 16) & 0xFFFF);
  return ZEL::String::FromUtf8(text);
}

ZEL::String VersionLabel(ULONGLONG version) {
  static const char *const stages[] = {"Dev", "Alpha", "Beta", "Final Candidate"};
  std::string text = "v" + VersionShortText(version).ToUtf8();
  const unsigned stage = (version >> 8) & 0xFF, number = version & 0xFF;
  if (stage < 4) text += std::string(" ") + stages[stage];
  if (number) text += " " + std::to_string(number);
  return ZEL::String::FromUtf8(text);
}

ULONGLONG ParseAddonVersion(const std::u16string &text) {
  ULONGLONG parts[3] = {};
  size_t i = 0;
  int part = 0;
  while (part < 3) {
    ULONGLONG value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
      value = (value * 10 + (text[i++] - u'0')) & 0xFFFF;
    parts[part++] = value;
    if (i < text.size() && text[i] == u'.')
      ++i;
    else
      break;
  }
  ULONGLONG fourth = 0x400;
  if (i < text.size()) {
    const char16_t letter = text[i++];
    ULONGLONG number = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
      number = (number * 10 + (text[i++] - u'0')) & 0xFF;
    switch (letter | 0x20) {
      case u'a': fourth = 0x100 + number; break;
      case u'b': fourth = 0x200 + number; break;
      case u'f': fourth = 0x300 + number; break;
      default: fourth = number;
    }
  }
  return parts[0] << 48 | parts[1] << 32 | parts[2] << 16 | fourth;
}

ZEL::String ExtensionEntry::ReportLine() const {
  ZEL::String line = name;
  line += u"\t";
  if (versionInfoRead) line += VersionLabel(FileVersion());
  line += u"\t";
  if (!loaded) line += u"Disabled";
  line += u"\n";
  return line;
}

namespace {

// %1 to %4 of a text replaced by the arguments.
ZEL::String Format(const char16_t *text, std::initializer_list<ZEL::String> arguments) {
  std::u16string out;
  for (const char16_t *c = text; *c; ++c) {
    if (c[0] == u'%' && c[1] >= u'1' && c[1] <= u'4' && size_t(c[1] - u'1') < arguments.size()) {
      out += arguments.begin()[c[1] - u'1'].c_str();
      ++c;
    } else {
      out += *c;
    }
  }
  return ZEL::String::FromStdWString(out);
}

GUID Guid(const char16_t *text) {
  GUID id{};
  CLSIDFromString(text, &id);
  return id;
}

// The host of the download links.
constexpr const char16_t *kVendorHost = u"www.morvelanthics.com";

// The registry the registrations of an extension are bracketed in.
CComPtr<IVEKClassRegistry> RegistryOf(IVEKApplication *application) {
  CComPtr<IVEKClassRegistry> registry;
  if (application) application->GetClassRegistry(&registry.p);
  if (!registry) registry = VEK::GetClassRegistry();
  return registry;
}

// Ends the bracket on every way out of a load.
class ExtensionBracket {
 public:
  ExtensionBracket(IVEKClassRegistry *registry, const ZEL::String &name) : m_registry(registry) {
    if (m_registry) m_registry->BeginExtension(name.AsInterface());
  }
  ~ExtensionBracket() {
    if (m_registry) m_registry->EndExtension();
  }
  ExtensionBracket(const ExtensionBracket &) = delete;
  ExtensionBracket &operator=(const ExtensionBracket &) = delete;

 private:
  IVEKClassRegistry *m_registry;
};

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

CComPtr<IXMLSettings> UserSettings(IVEKApplication *application) {
  CComPtr<IXMLSettings> settings;
  if (application && FAILED(application->GetUserSettings(&settings.p))) settings.Release();
  return settings;
}

bool SameExtension(const std::string &a, const std::string &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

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

STDMETHODIMP ExtensionManager::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IExtensionManager, IVEKConfigInfo>(this, iid, out);
}

STDMETHODIMP_(ULONG) ExtensionManager::Release() {
  ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

namespace {

BSTR NewText(const ZEL::String &text) { return SysAllocString(text.c_str()); }

// A snapshot of one entry.
class ExtensionInfo final : public IExtensionInfo {
 public:
  explicit ExtensionInfo(const ExtensionEntry &e)
      : m_name(e.name),
        m_display(e.description.length() ? e.description : e.name),
        m_path(e.path),
        m_failure(e.failureMessage),
        m_allNames(e.allNames),
        m_classId(&e.classId),
        m_high(e.fileVersionHigh),
        m_low(e.fileVersionLow),
        m_language(e.languageId),
        m_type(e.extensionType),
        m_flags((e.loadFailed ? kExtensionInfoLoadFailed : 0) |
                (e.loaded ? kExtensionInfoLoaded : 0) | (e.enabled ? kExtensionInfoEnabled : 0) |
                (e.hidden ? kExtensionInfoHidden : 0) |
                (e.otherCompany ? kExtensionInfoOtherCompany : 0) |
                (e.firstSeen ? kExtensionInfoFirstSeen : 0) |
                (e.versionChanged ? kExtensionInfoVersionChanged : 0)) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IExtensionInfo) return E_NOINTERFACE;
    *out = static_cast<IExtensionInfo *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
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
  static HRESULT Text(const ZEL::String &text, BSTR *out) {
    if (!out) return E_POINTER;
    *out = NewText(text);
    return S_OK;
  }
  std::atomic<ULONG> m_refs{0};
  ZEL::String m_name, m_display, m_path, m_failure, m_allNames;
  const GUID *m_classId;
  DWORD m_high, m_low;
  WORD m_language;
  LONG m_type;
  DWORD m_flags;
};

// The snapshot's array and its own cursor; one thread's.
class ExtensionInfoList final : public IEnumExtensionInfo {
 public:
  void Append(IExtensionInfo *item) { m_items.emplace_back(item); }

  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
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
  ULONG m_refs = 0;
  std::vector<CComPtr<IExtensionInfo>> m_items;
  size_t m_cursor = 0;
};

// A string of the version resource's first translation.
ZEL::String VersionString(const void *block, const std::u16string &translation,
                          const char16_t *name) {
  void *value = nullptr;
  UINT length = 0;
  const std::u16string path = u"\\StringFileInfo\\" + translation + u"\\" + name;
  if (!VerQueryValueW(block, path.c_str(), &value, &length) || !value || length == 0)
    return ZEL::String();
  return ZEL::String(std::u16string(static_cast<const char16_t *>(value), length - 1).c_str());
}

}  // namespace

void ExtensionManager::ReadVersionInfo(ExtensionEntry &entry) const {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(entry.path.c_str(), &handle);
  if (size == 0) return;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(entry.path.c_str(), handle, size, block.data())) return;
  void *value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), u"\\", &value, &length) && value &&
      length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    entry.fileVersionHigh = fixed->dwFileVersionMS;
    entry.fileVersionLow = fixed->dwFileVersionLS;
    entry.productVersion = ULONGLONG(fixed->dwProductVersionMS) << 32 | fixed->dwProductVersionLS;
    entry.versionInfoRead = true;
  }
  if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) || !value ||
      length < 4)
    return;
  WORD pair[2];
  std::memcpy(pair, value, 4);
  entry.languageId = pair[0];
  char hex[16];
  std::snprintf(hex, sizeof hex, "%04x%04x", pair[0], pair[1]);
  const std::u16string translation(hex, hex + 8);
  entry.versionInfoRead = true;
  entry.description = VersionString(block.data(), translation, u"FileDescription");
  const ZEL::String internalVersion = VersionString(block.data(), translation, u"InternalVersion");
  entry.hasInternalVersion = internalVersion.length() != 0;
  if (entry.hasInternalVersion)
    entry.internalVersion = ParseAddonVersion(internalVersion.ToStdWString());
  entry.internalId = DWORD(std::strtoul(
      VersionString(block.data(), translation, u"InternalID").ToUtf8().c_str(), nullptr, 10));
  entry.companyName = VersionString(block.data(), translation, u"CompanyName");
  const std::u16string company = entry.companyName.ToStdWString();
  const std::u16string own = m_companyName.ToStdWString();
  entry.otherCompany =
      company.size() != own.size() ||
      !std::equal(company.begin(), company.end(), own.begin(), [](char16_t a, char16_t b) {
        return std::towlower(a) == std::towlower(b);
      });
  entry.allNames = VersionString(block.data(), translation, u"AllNames");
  if (!entry.allNames.length())
    entry.allNames = VersionString(block.data(), translation, u"InternalName");
  const ZEL::String classId = VersionString(block.data(), translation, u"ExtensionCLSID");
  if (classId.length()) CLSIDFromString(classId.c_str(), &entry.classId);
  const std::string type = VersionString(block.data(), translation, u"ExtensionType").ToUtf8();
  if (type == "DeviceEnabler" || type == "DeviceExtension" || type == "DevicePlugin")
    entry.extensionType = 0;
  else if (type == "Extension")
    entry.extensionType = 1;
  else if (type == "Module")
    entry.extensionType = 2;
}

bool ExtensionManager::ReadSettings(ExtensionEntry &entry) {
  CComPtr<IXMLSettings> settings = UserSettings(m_application);
  if (!settings) return false;
  ZEL::String storedName;
  if (FAILED(settings->GetString(SettingsKey(entry.classId, "ext_name").AsInterface(),
                                 storedName.Out()))) {
    entry.versionChanged = entry.firstSeen = !entry.hidden;
    return false;
  }
  entry.firstSeen = false;
  LONGLONG version = 0;
  settings->GetInt64(SettingsKey(entry.classId, "ext_version").AsInterface(), &version);
  entry.versionChanged = ULONGLONG(version) != entry.FileVersion();
  bool enabled = true;
  // A new file version is enabled again, whatever was chosen for the old one.
  if (SUCCEEDED(settings->GetBoolean(SettingsKey(entry.classId, "ext_enable").AsInterface(),
                                     &enabled)) &&
      !entry.versionChanged) {
    entry.enabled = enabled;
    return true;
  }
  return false;
}

bool ExtensionManager::WriteSettings(const ExtensionEntry &entry) {
  CComPtr<IXMLSettings> settings = UserSettings(m_application);
  if (!settings) return false;
  const ULONGLONG own = (ULONGLONG(entry.fileVersionHigh) << 32) | entry.fileVersionLow;
  settings->SetString(SettingsKey(entry.classId, "ext_name").AsInterface(),
                      entry.name.AsInterface());
  settings->SetInt64(SettingsKey(entry.classId, "ext_version").AsInterface(), LONGLONG(own));
  settings->SetBoolean(SettingsKey(entry.classId, "ext_enable").AsInterface(), entry.enabled);
  return true;
}

STDMETHODIMP ExtensionManager::EnumExtensions(IEnumExtensionInfo **items) {
  if (!items) return E_POINTER;
  auto *list = new ExtensionInfoList;
  for (const auto &entry : m_entries) list->Append(new ExtensionInfo(*entry));
  list->AddRef();
  *items = list;
  return S_OK;
}

STDMETHODIMP ExtensionManager::SetEnabled(const GUID *classId, SHORT enabled) {
  if (!classId) return E_FAIL;
  for (const auto &entry : m_entries)
    if (std::memcmp(&entry->classId, classId, sizeof(GUID)) == 0) {
      // Takes effect at the next start; nothing is loaded or unloaded now.
      entry->enabled = enabled != 0;
      WriteSettings(*entry);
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
  std::snprintf(stamp, sizeof stamp, "%.3f: ", VEK::BootLogElapsedMs() / 1000.0);
  ZEL::String line = ZEL::String::FromUtf8(stamp);
  line += text;
  if (m_log)
    m_log(line);
  else
    VEK::BootLogLine(line);
}

HRESULT ExtensionManager::CallEntry(const char *name, ExtensionEntry &entry,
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

bool ExtensionManager::Load(ExtensionEntry &entry) {
  if (!entry.enabled) return false;
  CComPtr<IVEKClassRegistry> registry = RegistryOf(m_application);
  ExtensionBracket bracket(registry, entry.name);

  HMODULE module = LoadLibraryW(entry.path.c_str());
  if (!module) {
    Log(ZEL::String(u"InstallExtension TModule failed"));
    entry.loadFailed = true;
    return false;
  }
  if (entry.module) FreeLibrary(entry.module);
  entry.module = module;
  auto unload = [&] {
    FreeLibrary(entry.module);
    entry.module = nullptr;
    return false;
  };

  if (!(entry.addFlags & (kExtensionLoaderA | kExtensionLoaderB))) {
    // No extension loader is registered in this build: such a library goes on at the
    // extension class below.
    auto reg = Entry<ExtensionRegisterFn>(module, kExtensionRegisterEntry);
    if (!reg)
      Log(Joined(ZEL::String(u"Extension does not have DllRegisterClassObjects: "), entry.path));
    auto reader = Entry<ExtensionRegisterFn>(module, kExtensionReaderEntry);
    if (!reader) {
      Log(Joined(ZEL::String(u"QuorvaneReader Extension does not have "
                             u"DllRegisterClassObjectsInDuzirArovoz: "),
                 entry.path));
      return unload();
    }
    HRESULT hr = CallEntry(kExtensionReaderEntry, entry, [&] { return reader(m_application); });
    if (FAILED(hr) || hr == S_FALSE) return unload();
    if (!reg) return unload();
    hr = CallEntry(kExtensionRegisterEntry, entry, [&] { return reg(m_application); });
    if (FAILED(hr) || hr == S_FALSE) return unload();
  }

  auto fail = [&](const char16_t *text) {
    entry.loadFailed = true;
    entry.failureMessage = ZEL::String(text);
    return false;
  };
  if (auto classFn = Entry<ExtensionClassFn>(module, kExtensionClassEntry)) {
    CComPtr<IVEKExtensionClass> extensionClass;
    HRESULT got = CallEntry(kExtensionClassEntry, entry, [&] {
      classFn(&extensionClass.p);
      return S_OK;
    });
    if (SUCCEEDED(got) && extensionClass) {
      if (entry.extensionObject) entry.extensionObject->Release();
      entry.extensionObject = nullptr;
      if (FAILED(extensionClass->CreateExtension(m_application, &entry.extensionObject)))
        return fail(u"Create Class Object failed");
      if (!entry.extensionObject || FAILED(entry.extensionObject->Attach(m_application)))
        return fail(u"Extension Attach failed");
      if (FAILED(entry.extensionObject->Install())) return fail(u"Extension Install failed");
    }
  }
  if (auto classes = Entry<ExtensionRegisterClassesFn>(module, kExtensionClassesEntry)) {
    if (FAILED(CallEntry(kExtensionClassesEntry, entry, [&] { return classes(); }))) {
      Log(ZEL::String(u"InstallExtension Register classes failed"));
      return fail(u"Register classes failed");
    }
  }
  entry.loaded = true;
  return true;
}

ZEL::String ExtensionManager::ProductName() const {
  BSTR name = nullptr;
  if (m_application && SUCCEEDED(m_application->GetProductName(&name)) && name)
    return ZEL::String::FromBSTR(&name);
  return ZEL::String(u"Quorvane");
}

ZEL::String ExtensionManager::DownloadSentence(const ExtensionEntry &entry, bool second) const {
  std::u16string title = entry.name.ToStdWString();
  const size_t bracket = title.rfind(u'(');
  if (bracket != std::u16string::npos) title.erase(bracket);
  const ZEL::String link = Format(u"<a href=\"%1/downloads/updates/win/%2\">%3</a>",
                                  {ZEL::String(kVendorHost), ZEL::String::FromStdWString(title),
                                   entry.companyName.length() ? entry.companyName
                                                              : ZEL::String(u"here")});
  return Format(second ? u"\n\nThe latest version can be downloaded from %1."
                       : u"\n\nThe latest version can be installed using Vantrel, or "
                         u"downloaded from %1.",
                {link});
}

bool ExtensionManager::CheckCompatibility(ExtensionEntry &entry, ULONGLONG host) {
  ReadVersionInfo(entry);
  ReadSettings(entry);
  // A library without a version resource describes nothing to check.
  if (!entry.versionInfoRead) return true;
  const ZEL::String display = entry.DisplayName();
  const ZEL::String product = ProductName();
  const auto same = [&](const GUID &id) { return std::memcmp(&id, &entry.classId, sizeof id) == 0; };
  const VersionMapEntry *row = nullptr;
  for (const VersionMapEntry &r : m_versionTable)
    if (same(r.classId)) {
      row = &r;
      break;
    }
  for (const auto &other : m_entries) {
    if (!other->versionInfoRead || !same(other->classId)) continue;
    if (other->extensionType != 0 && (!row || row->kind != 5))
      throw XExtensionError(
          ZEL::String(u"Duplicate functionality"),
          Format(u"The extension %1 could not be loaded because an extension which implements "
                 u"the same functionality (%2) is already installed. ",
                 {display, other->name}));
    break;
  }
  if (entry.internalId != 0 && !(entry.internalId & 1))
    throw XExtensionError(ZEL::String(u"Not supported by application"),
                          Format(u"The extension %1 could not be loaded because of a fatal error "
                                 u"within the extension. ",
                                 {display}));
  if (((m_applicationVersion >> 8) & 0xFF) == 4 &&
      OlderVersion(m_applicationVersion, entry.productVersion)) {
    ZEL::String text = Format(u"The extension %1 could not be loaded.\n\nThis extension requires "
                              u"%2 or newer of %3. ",
                              {display, VersionLabel(entry.productVersion), product});
    text += DownloadSentence(entry, false);
    text += u"\n";
    throw XExtensionError(ZEL::String(u"Requires later app version"), text);
  }
  if (entry.hasInternalVersion && (OlderVersion(host, entry.internalVersion) ||
                                   (host >> 48) != (entry.internalVersion >> 48))) {
    ZEL::String text;
    if (OlderVersion(host, entry.internalVersion)) {
      text = Format(u"The extension %1 could not be loaded.\n\nThis extension requires a newer "
                    u"version of %2. ",
                    {display, product});
      text += DownloadSentence(entry, false);
    } else {
      text = Format(u"%1 version %2 cannot be loaded because %3 requires a newer version. ",
                    {display, VersionShortText(entry.FileVersion()), product});
      text += DownloadSentence(entry, entry.otherCompany);
    }
    text += u"\n";
    throw XExtensionError(ZEL::String(u"Incompatible internal interface versions"), text);
  }
  if (!row) return true;
  if (row->kind == 4) return false;
  if (!OlderVersion(entry.FileVersion(), row->version)) return true;
  switch (row->kind) {
    case 2: {
      ZEL::String text = Format(
          u"%1 version %2 cannot be loaded because %3 requires version %4 or newer. ",
          {display, VersionLabel(entry.FileVersion()).ToStdWString().substr(1).c_str(), product,
           VersionShortText(row->version)});
      text += DownloadSentence(entry, entry.otherCompany);
      text += u"\n";
      throw XExtensionError(ZEL::String(u"Not supported by application"), text);
    }
    case 3:
      entry.updateNotice = Format(u"A newer version of %1 is available from %2.",
                                  {display, m_companyName});
      entry.updateNotice += u"The current version will continue to work but the new version may "
                            u"contain new features and enhancements. \r\n";
      return true;
    case 5:
      return false;
    default:
      return true;
  }
}

bool ExtensionManager::Install(ExtensionEntry &entry, ULONGLONG host) {
  Log(Joined(ZEL::String(u"Start Install: "), entry.path));
  try {
    if (!CheckCompatibility(entry, host)) {
      entry.hidden = true;
      Log(ZEL::String(u"End Install: Skipped"));
      return false;
    }
    if (entry.versionInfoRead)
      Log(Joined(ZEL::String(u"File Version: "), VersionLabel(entry.FileVersion())));
    const bool loaded = Load(entry);
    Log(ZEL::String(u"End Install: Success"));
    return loaded;
  } catch (const XExtensionError &error) {
    entry.loadFailed = true;
    entry.failureMessage = error.GetMessage().length()
                               ? error.GetMessage()
                               : Format(u"The extension %1 could not be loaded because of a fatal "
                                        u"error within the extension. ",
                                        {entry.DisplayName()});
    entry.failureMessage += u"\n";
    Log(Joined(ZEL::String(u"Error loading extension: "), error.GetReason()));
    Log(ZEL::String(u"End Install: Failed"));
    return false;
  }
}

ZEL::String ExtensionManager::Title() { return ZEL::String(u"Add-Ons"); }

void ExtensionManager::WriteText(ZEL::WOStream &out, DWORD format) {
  if (m_entries.empty()) {
    out << u"No Add-Ons Installed" << u"\r\n" << u"\n";
    return;
  }
  std::u16string standard = format == 1 ? u"Standard Add-Ons: \r\n" : u"";
  std::u16string others;
  for (const auto &entry : m_entries) {
    if (entry->hidden && format != 1) continue;
    std::u16string line = entry->ReportLine().ToStdWString();
    const size_t open = line.find(u'('), close = line.find(u')');
    if (open != std::u16string::npos && close != std::u16string::npos && open < close)
      line.erase(open, close - open + 1);
    (entry->hidden ? standard : others) += line + u"\r\n";
  }
  out << others;
  if (format == 1) out << u"\r\n" << standard;
  out << u"\n";
}

STDMETHODIMP_(BOOL)
ExtensionManager::AddExtension(IZELString *path, DWORD versionHigh, DWORD versionLow, DWORD flags) {
  if (!path) return FALSE;
  auto entry = std::make_unique<ExtensionEntry>();
  entry->path = ZEL::String::FromInterface(path);
  std::string file = entry->path.ToUtf8();
  file = file.substr(file.rfind('/') + 1);
  entry->name = ZEL::String::FromUtf8(file.substr(0, file.rfind('.')));
  entry->addFlags = flags;
  entry->hidden = (flags & kExtensionHidden) != 0;
  bool loaded = false;
  try {
    loaded = Install(*entry, ULONGLONG(versionHigh) << 32 | versionLow);
  } catch (...) {
    entry->loadFailed = true;
  }
  auto at = std::upper_bound(m_entries.begin(), m_entries.end(), entry->name,
                             [](const ZEL::String &name, const auto &e) { return name < e->name; });
  m_entries.insert(at, std::move(entry));
  return loaded ? TRUE : FALSE;
}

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
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);

  std::error_code error;
  std::filesystem::directory_iterator it(folder.empty() ? "/" : folder, error), end;
  std::vector<std::string> paths;
  for (; !error && it != end; it.increment(error)) {
    std::string path = it->path().string();
    std::string file = it->path().filename().string();
    size_t fileDot = file.rfind('.');
    if (fileDot != std::string::npos && SameExtension(file.substr(fileDot), extension))
      paths.push_back(path);
  }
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
    WriteSettings(*entry);
    if (!entry->module) continue;
    if (auto post = Entry<ExtensionRegisterFn>(entry->module, kExtensionPostLoadEntry))
      CallEntry(kExtensionPostLoadEntry, *entry, [&] { return post(m_application); });
  }
  return S_OK;
}

}  // namespace ExtManager
