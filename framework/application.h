// The framework application object's faces, as every component reaches them, and the
// settings store it hands out.
//
// The application registers its IVEKApplication as the class object of
// CLSID_VEKApplication; VEK::GetApplication and VEK::GetTrevoApplication follow the getter
// pattern of framework/vekcore.h on that class. Operations are declared in slot order
// ("slot N" counts IUnknown's three as 0-2); their behaviour belongs to the application.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/vek/vek.h"
#include "platform/vek/zelstring.h"

// Faces of other subsystems that the application hands out.
struct IDocManager;
struct IVEKPrinter;
struct IVEKConfigInfo;
struct IUnitLibrary;
// Defined by the Units Conversion dialog (analysis/units/unitsrequest.h).
struct UnitsConversionRequest;
struct ITrevoAppPrinterAccess;
struct IContextEnum;

// The settings store: typed values under backslash-separated, case-insensitive key paths.
// Getters answer E_FAIL with the output untouched when the key holds no value of their kind.
QV_DEFINE_IID(IXMLSettings, "{3005DD77-E30C-4A69-B707-01DE2AE8C8EA}");
struct IXMLSettings : IUnknown {
  STDMETHOD(SetString)(IZELString *key, IZELString *value) PURE;       // 3
  STDMETHOD(GetString)(IZELString *key, IZELString **value) PURE;      // 4
  STDMETHOD(SetInt32)(IZELString *key, LONG value) PURE;               // 5
  STDMETHOD(GetInt32)(IZELString *key, LONG *value) PURE;              // 6
  STDMETHOD(SetDouble)(IZELString *key, double value) PURE;            // 7
  STDMETHOD(GetDouble)(IZELString *key, double *value) PURE;           // 8
  STDMETHOD(SetRect)(IZELString *key, const RECT *value) PURE;         // 9
  STDMETHOD(GetRect)(IZELString *key, RECT *value) PURE;               // 10
  STDMETHOD(EnumContext)(IZELString *key, IContextEnum **items) PURE;  // 11
  STDMETHOD(Save)() PURE;                                              // 12
  STDMETHOD(SetInt64)(IZELString *key, LONGLONG value) PURE;           // 13
  STDMETHOD(GetInt64)(IZELString *key, LONGLONG *value) PURE;          // 14
  STDMETHOD(SetBoolean)(IZELString *key, bool value) PURE;             // 15
  STDMETHOD(GetBoolean)(IZELString *key, bool *value) PURE;            // 16
  STDMETHOD(RemoveBoolean)(IZELString *key) PURE;                      // 17
  // Removes the value or, for a key ending in "\", the whole context at the key; E_FAIL
  // when it is missing. A store that cannot delete answers E_NOTIMPL.
  STDMETHOD(Delete)(IZELString *key) { return key ? E_NOTIMPL : E_POINTER; }  // 18
};

// The children of one context, in tree order: S_OK with the outputs, S_FALSE at the end.
QV_DEFINE_IID(IContextEnum, "{A3BF18FB-F4AE-41DC-ACFD-0691FA90A340}");
struct IContextEnum : IUnknown {
  STDMETHOD(NextString)(IZELString **name, IZELString **value) PURE;  // 3
  STDMETHOD(NextInt32)(IZELString **name, LONG *value) PURE;          // 4
  STDMETHOD(NextDouble)(IZELString **name, double *value) PURE;       // 5
  STDMETHOD(NextRect)(IZELString **name, RECT *value) PURE;           // 6
};

// Texts arrive as IZELString (null counts as empty) unless a BSTR is named.
QV_DEFINE_IID(IVEKApplication, "{70380571-34EA-11D3-8099-005004AD3C53}");
struct IVEKApplication : IUnknown {
  STDMETHOD(GetProductName)(BSTR *name) PURE;                              // 3
  STDMETHOD(GetFileVersion)(DWORD *high, DWORD *low) PURE;                 // 4
  STDMETHOD(GetInternalVersion)(DWORD *high, DWORD *low) PURE;             // 5
  STDMETHOD(GetCompanyName)(BSTR *name) PURE;                              // 6
  STDMETHOD(GetRegistryRoot)(BSTR *root) PURE;                             // 7
  STDMETHOD(GetProgramFolder)(BSTR *folder) PURE;                          // 8
  STDMETHOD(GetInstance)(HINSTANCE *instance) PURE;                        // 9
  STDMETHOD(GetMainWindow)(HWND *window) PURE;                             // 10
  STDMETHOD(GetMainClientWindow)(HWND *window) PURE;                       // 11
  STDMETHOD(GetClassRegistry)(IVEKClassRegistry **registry) PURE;          // 12
  STDMETHOD(GetMessageFactory)(IMessageFactory **factory) PURE;            // 13
  STDMETHOD(GetDocManager)(IDocManager **manager) PURE;                    // 14
  STDMETHOD(Reserved15)(IUnknown **out) PURE;                              // 15: E_NOTIMPL
  STDMETHOD(GetExtensionManager)(IUnknown **manager) PURE;                 // 16
  STDMETHOD(AddConfigSections)(IUnknown *sections) PURE;                   // 17
  STDMETHOD(GetUserSettings)(IXMLSettings **settings) PURE;                // 18
  STDMETHOD(Reserved19)() PURE;                                            // 19: E_NOTIMPL
  STDMETHOD(GetPrinter)(IVEKPrinter **printer) PURE;                       // 20
  STDMETHOD(ShowHelpTopic)(IZELString *topic, IZELString *file) PURE;      // 21
  STDMETHOD(ShowHelpPage)(IZELString *path) PURE;                          // 22
  STDMETHOD(RegisterHelpFile)(IZELString *file, IZELString *title) PURE;   // 23
  STDMETHOD(SelectHelpLanguages)(DWORD reserved) PURE;                     // 24
  STDMETHOD(WriteConfigurationReport)(IZELString **text) PURE;             // 25
  STDMETHOD(GetAppFlag)(VARIANT_BOOL *flag) PURE;                          // 26
  STDMETHOD(SetAppFlag)(VARIANT_BOOL flag) PURE;                           // 27
  STDMETHOD(AddConfigSection)(IVEKConfigInfo *section) PURE;               // 28
  STDMETHOD(QueryServiceFlag)(VARIANT_BOOL *flag) PURE;                    // 29
  STDMETHOD(GetConfigTabText)(IZELString *title, IZELString **text) PURE;  // 30
  STDMETHOD(GetLanguageId)(WORD *language) PURE;                           // 31
  STDMETHOD(GetRuntimeSettings)(IXMLSettings **settings) PURE;             // 32
  // The button pressed goes to *result; an observer that answers the box itself sets
  // *status negative.
  STDMETHOD(MessageBox)
  (HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, LONG code, LONG *result,
   ULONGLONG argument, LONG *status, DWORD argument2) PURE;  // 33
  STDMETHOD(SetModalState)(HWND owner) PURE;                 // 34
  STDMETHOD(EndModalState)() PURE;                           // 35
  STDMETHOD(QueryAlwaysTrue)(VARIANT_BOOL *flag) PURE;       // 36
  STDMETHOD(SetMacroStatus)(DWORD state) PURE;               // 37
  STDMETHOD(AddMessageFilter)(IUnknown *filter) PURE;        // 38
  STDMETHOD(RemoveMessageFilter)(IUnknown *filter) PURE;     // 39
  STDMETHOD(IsNormalRun)() PURE;                             // 40: 1 or 0, not an HRESULT
  STDMETHOD(Reserved41)() PURE;                              // 41: E_NOTIMPL
  STDMETHOD(Reserved42)() PURE;                              // 42: E_NOTIMPL
  STDMETHOD(Reserved43)() PURE;                              // 43: E_NOTIMPL
  STDMETHOD(GetStartFlags)(DWORD *flags) PURE;               // 44
  STDMETHOD(GetUserSettingsPath)(DWORD create, IZELString **folder) PURE;                 // 45
  STDMETHOD(RequestDotNetRuntime)() PURE;                                                 // 46
  STDMETHOD(ShowHelpFile)(DWORD reserved, DWORD flags, IZELString *file) PURE;            // 47
  STDMETHOD(GetRunModeFlags)(DWORD reserved, DWORD *flags, DWORD *second) PURE;           // 48
  STDMETHOD(GetLastRunVersionState)(DWORD question, VARIANT_BOOL *answer) PURE;           // 49
  STDMETHOD(GetConfigurationDTD)(IZELString **text) PURE;                                 // 50
  STDMETHOD(ShowDocumentation)(DWORD reserved, DWORD flags, IZELString *file) PURE;       // 51
  STDMETHOD(QueryDotNetFramework)(LONG selector, LONG level, VARIANT_BOOL *answer) PURE;  // 52
  STDMETHOD(ShowBrowserWindow)
  (IZELString *page, IZELString *title, const RECT *rect, const GUID *key,
   DWORD flags) PURE;                                                         // 53
  STDMETHOD(AddStartupWarning)(DWORD kind, IZELString *text) PURE;            // 54
  STDMETHOD(ShowStartupWarnings)() PURE;                                      // 55
  STDMETHOD(GetVersionText)(IZELString **text) PURE;                          // 56
  STDMETHOD(GetMachineSettings)(IXMLSettings **settings) PURE;                // 57
  STDMETHOD(GetMachineSettingsPath)(DWORD create, IZELString **folder) PURE;  // 58
  STDMETHOD(SetBrowserWindowContent)
  (IZELString *page, IZELString *title, const GUID *key) PURE;        // 59
  STDMETHOD(IsBrowserWindowOpen)(const GUID *key) PURE;               // 60
  STDMETHOD(GetBrowserWindowRect)(const GUID *key, RECT *rect) PURE;  // 61
  STDMETHOD(CloseBrowserWindow)(const GUID *key) PURE;                // 62
  STDMETHOD(SetThreadExecutionState)(VARIANT_BOOL required) PURE;     // 63
  STDMETHOD(RefreshBrowserWindow)(const GUID *key) PURE;              // 64
  STDMETHOD(Reserved65)() PURE;                                       // 65: E_NOTIMPL
};

QV_DEFINE_IID(ITrevoApplication, "{F77FA56B-F72F-42F8-AF63-E5D83682FE5C}");
struct ITrevoApplication : IUnknown {
  STDMETHOD(GetUnitLibrary)(DWORD reserved, IUnitLibrary **library) PURE;             // 3
  STDMETHOD(GetPrinterAccess)(DWORD reserved, ITrevoAppPrinterAccess **access) PURE;  // 4
  // Runs the Units Conversion dialog over window on request: E_FAIL without a window, request
  // or handler; 2 when document is no document; 0 after OK, 1 otherwise.
  STDMETHOD(RunUnitsConversionDialog)
  (HWND window, UnitsConversionRequest *request, IMessageHandler *handler,
   IUnknown *document) PURE;  // 5
};

namespace VEK {

IVEKApplication *GetApplication();
ITrevoApplication *GetTrevoApplication();

// "zel\application\visible" of the application's run-time store; true when the store or
// the value is missing. The store is looked up once and kept without a reference.
bool IsApplicationVisible();

// IVEKApplication::MessageBox with the result preset to IDOK and the further arguments 0;
// answers the result, or IDOK without an application object (no box is shown).
int AppMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, DWORD boxId);

}  // namespace VEK
