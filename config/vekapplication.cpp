#include "config/vekapplication.h"

#include "vekexe/extensionmanager.h"

#include <string>

#include "framework/vekcore.h"
#include "platform/com/oleauto.h"
#include "platform/kernel/module.h"
#include "platform/owl/module.h"
#include "platform/win/msgbox.h"

namespace {

HRESULT PutBSTR(BSTR *out, const ZEL::String &text) {
  if (!out) return E_POINTER;
  if (*out) SysFreeString(*out);
  *out = text.IsEmpty() ? nullptr : SysAllocString(text.c_str());
  return S_OK;
}

// "a.b.c.d" as four 16-bit fields, the first the most significant; missing fields are 0.
ULONGLONG ParseVersion(const std::u16string &text) {
  ULONGLONG fields[4] = {};
  int i = 0;
  bool any = false;
  for (char16_t c : text) {
    if (c == u'.') {
      if (++i == 4) break;
    } else if (c >= u'0' && c <= u'9') {
      fields[i] = (fields[i] * 10 + ULONGLONG(c - u'0')) & 0xFFFF;
      any = true;
    } else {
      break;
    }
  }
  if (!any) return ~0ull;
  return fields[0] << 48 | fields[1] << 32 | fields[2] << 16 | fields[3];
}

template <class I>
HRESULT NoObject(I **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace

void VEKApplication::SetUp(VEKApplicationHost *host) {
  m_host = host;
  try {
    owl::TModuleVersionInfo info(host ? host->Instance() : nullptr);
    m_languageId = info.GetLanguage();
    m_fileVersion = ULONGLONG(info.GetFileVersionMS()) << 32 | info.GetFileVersionLS();
    std::u16string value;
    if (info.GetInfoString(u"InternalVersion", value)) m_internalVersion = ParseVersion(value);
    if (info.GetProductName(value)) m_productName = ZEL::String::FromStdWString(value);
    if (info.GetCompanyName(value)) m_companyName = ZEL::String::FromStdWString(value);
    m_registryRoot = ZEL::String(u"SOFTWARE\\");
    m_registryRoot += m_companyName;
    m_registryRoot += u"\\";
    m_registryRoot += m_productName;
  } catch (const std::exception &) {
    // No version resource: the names stay empty and the versions all ones.
  }
  m_appFlag = false;
}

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
  if (n == 0 || n >= 260) return E_FAIL;
  std::u16string path(buffer, n);
  size_t slash = path.rfind(u'/');
  return PutBSTR(folder, ZEL::String::FromStdWString(
                             slash == std::u16string::npos ? u"" : path.substr(0, slash + 1)));
}

STDMETHODIMP VEKApplication::GetInstance(HINSTANCE *instance) {
  if (!instance || !m_host) return E_FAIL;
  *instance = m_host->Instance();
  return S_OK;
}

STDMETHODIMP VEKApplication::GetMainWindow(HWND *window) {
  if (!window || !m_host) return E_FAIL;
  HWND w = m_host->MainWindow();
  if (!w) return E_FAIL;
  *window = w;
  return S_OK;
}

STDMETHODIMP VEKApplication::GetMainClientWindow(HWND *window) { return NoObject(window); }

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

STDMETHODIMP VEKApplication::GetDocManager(IDocManager **manager) { return NoObject(manager); }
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
// No sections of the framework application yet.
STDMETHODIMP VEKApplication::AddConfigSections(IUnknown *) { return S_OK; }
STDMETHODIMP VEKApplication::GetUserSettings(IXMLSettings **settings) { return NoObject(settings); }
STDMETHODIMP VEKApplication::GetPrinter(IVEKPrinter **printer) { return NoObject(printer); }

STDMETHODIMP VEKApplication::RegisterHelpFile(IZELString *file, IZELString *title) {
  m_helpFile = ZEL::String::FromInterface(file);
  m_helpTitle = ZEL::String::FromInterface(title);
  return S_OK;
}

STDMETHODIMP VEKApplication::WriteConfigurationReport(IZELString **text) { return NoObject(text); }

STDMETHODIMP VEKApplication::GetAppFlag(VARIANT_BOOL *flag) {
  if (!flag) return E_FAIL;
  *flag = m_appFlag ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP VEKApplication::SetAppFlag(VARIANT_BOOL flag) {
  m_appFlag = flag != VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP VEKApplication::QueryServiceFlag(VARIANT_BOOL *flag) {
  if (flag) *flag = VARIANT_FALSE;
  return E_NOTIMPL;
}

STDMETHODIMP VEKApplication::GetConfigTabText(IZELString *, IZELString **text) {
  return NoObject(text);
}

STDMETHODIMP VEKApplication::GetLanguageId(WORD *language) {
  if (!language) return E_POINTER;
  *language = m_languageId;
  return S_OK;
}

STDMETHODIMP VEKApplication::GetRuntimeSettings(IXMLSettings **settings) {
  return NoObject(settings);
}

STDMETHODIMP VEKApplication::MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, LONG,
                                        LONG *result, ULONGLONG, LONG *, DWORD) {
  int pressed = MessageBoxW(owner, text, caption, style);
  if (result) *result = pressed;
  return S_OK;
}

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

STDMETHODIMP VEKApplication::GetUserSettingsPath(DWORD, IZELString **folder) {
  return NoObject(folder);
}

STDMETHODIMP VEKApplication::RequestDotNetRuntime() {
  if (m_host) m_host->RequestDotNetHost();
  return S_OK;
}

STDMETHODIMP VEKApplication::GetRunModeFlags(DWORD, DWORD *flags, DWORD *second) {
  if (flags) *flags = m_host ? m_host->RunModeFlags() : 0;
  if (second) *second = 0;
  return S_OK;
}

STDMETHODIMP VEKApplication::GetLastRunVersionState(DWORD, VARIANT_BOOL *) { return E_NOTIMPL; }

STDMETHODIMP VEKApplication::GetConfigurationDTD(IZELString **text) { return NoObject(text); }

STDMETHODIMP VEKApplication::QueryDotNetFramework(LONG, LONG, VARIANT_BOOL *answer) {
  if (answer) *answer = VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP VEKApplication::AddStartupWarning(DWORD kind, IZELString *text) {
  ZEL::String t = ZEL::String::FromInterface(text);
  auto &list = m_warnings[kind ? 1 : 0];
  for (const ZEL::String &w : list)
    if (w == t) return S_OK;
  list.push_back(t);
  return S_OK;
}

STDMETHODIMP VEKApplication::GetVersionText(IZELString **text) { return NoObject(text); }
STDMETHODIMP VEKApplication::GetMachineSettings(IXMLSettings **settings) {
  return NoObject(settings);
}
STDMETHODIMP VEKApplication::GetMachineSettingsPath(DWORD, IZELString **folder) {
  return NoObject(folder);
}

STDMETHODIMP VEKApplication::GetUnitLibrary(DWORD, IUnitLibrary **library) {
  return NoObject(library);
}

STDMETHODIMP VEKApplication::GetPrinterAccess(DWORD, ITrevoAppPrinterAccess **access) {
  if (!access) return E_POINTER;
  *access = static_cast<ITrevoAppPrinterAccess *>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP VEKApplication::RunPrintSetupDialog(HWND, DWORD, ITrevoAppPrintDialogData *,
                                                 IZELString *, IZELString *, DWORD, DWORD,
                                                 LONG *result) {
  if (result) *result = 0;
  return E_NOTIMPL;
}

STDMETHODIMP_(ITrevoAppPrintDialogData *) VEKApplication::GetPrintDialogData() {
  return m_host ? m_host->PrintDialogData() : nullptr;
}
