// The shell-item file dialogs' interfaces, in their slot order, and the shell namespace
// calls that make items from paths. The dialog objects (CLSID_FileOpenDialog,
// CLSID_FileSaveDialog) are in the in-process class table from the moment this library
// loads; Show runs the open or save dialog of commdlg.h over their settings. The shell
// namespace holds file-system paths: the desktop folder parses an absolute path of an
// existing file or folder into an item ID list, and SHCreateItemWithParent makes its item.
// GetModuleHandleW("shell32.dll") answers this library, so that the export is found as the
// program looks for it.
#pragma once

#include "platform/base/guid.h"
#include "platform/com/unknwn.h"
#include "platform/win/types.h"

// An item ID list: SHITEMID records, each starting with its byte size, ended by a 0 size.
struct SHITEMID {
  USHORT cb;
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
using PIDLIST_RELATIVE = ITEMIDLIST *;
using PCUIDLIST_RELATIVE = const ITEMIDLIST *;
using PIDLIST_ABSOLUTE = ITEMIDLIST *;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST *;
using PITEMID_CHILD = ITEMIDLIST *;
using PCUITEMID_CHILD = const ITEMIDLIST *;
using PCUITEMID_CHILD_ARRAY = const ITEMIDLIST *const *;
using SFGAOF = ULONG;
using SHGDNF = DWORD;
using SHCONTF = DWORD;

// A display name as a shell folder hands it out (this namespace answers STRRET_WSTR, the
// text the caller's, freed with CoTaskMemFree).
inline constexpr UINT STRRET_WSTR = 0;
struct STRRET {
  UINT uType;
  union {
    LPWSTR pOleStr;
    UINT uOffset;
    char cStr[260];
  };
};

struct IShellFolder;

enum SIGDN : int {
  SIGDN_NORMALDISPLAY = 0,
  SIGDN_FILESYSPATH = static_cast<int>(0x80058000),
};
using SICHINTF = DWORD;

QV_DEFINE_IID(IShellItem, "{43826D1E-E718-42EE-BC55-A1E261C37BFE}");
struct DECLSPEC_NOVTABLE IShellItem : IUnknown {
  STDMETHOD(BindToHandler)(IUnknown *bc, REFGUID handler, REFIID riid, void **out) PURE;  // 3
  STDMETHOD(GetParent)(IShellItem **parent) PURE;                                         // 4
  // The name in the form asked; the text is the caller's, freed with CoTaskMemFree.
  STDMETHOD(GetDisplayName)(SIGDN form, LPWSTR *name) PURE;               // 5
  STDMETHOD(GetAttributes)(SFGAOF mask, SFGAOF *attributes) PURE;         // 6
  STDMETHOD(Compare)(IShellItem *other, SICHINTF hint, int *order) PURE;  // 7
};

QV_DEFINE_IID(IShellFolder, "{000214E6-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IShellFolder : IUnknown {
  // The list is the caller's, freed with CoTaskMemFree.
  STDMETHOD(ParseDisplayName)
  (HWND owner, IUnknown *bc, LPWSTR name, ULONG *eaten, PIDLIST_RELATIVE *list,
   ULONG *attributes) PURE;                                                  // 3
  STDMETHOD(EnumObjects)(HWND owner, SHCONTF flags, IUnknown **items) PURE;  // 4
  STDMETHOD(BindToObject)(PCUIDLIST_RELATIVE list, IUnknown *bc, REFIID riid, void **out) PURE;
  STDMETHOD(BindToStorage)(PCUIDLIST_RELATIVE list, IUnknown *bc, REFIID riid, void **out) PURE;
  STDMETHOD(CompareIDs)(LPARAM how, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) PURE;  // 7
  STDMETHOD(CreateViewObject)(HWND owner, REFIID riid, void **out) PURE;               // 8
  STDMETHOD(GetAttributesOf)(UINT count, PCUITEMID_CHILD_ARRAY items, SFGAOF *inOut) PURE;
  STDMETHOD(GetUIObjectOf)
  (HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT *reserved,
   void **out) PURE;                                                                   // 10
  STDMETHOD(GetDisplayNameOf)(PCUITEMID_CHILD item, SHGDNF flags, STRRET *name) PURE;  // 11
  STDMETHOD(SetNameOf)
  (HWND owner, PCUITEMID_CHILD item, LPCWSTR name, SHGDNF flags, PITEMID_CHILD *out) PURE;
};

// The root of the shell namespace, with a reference for the caller.
HRESULT SHGetDesktopFolder(IShellFolder **folder);
// The item of a list from the desktop folder (parent null or the list of a folder that the
// item's relative path is joined to); E_INVALIDARG for a list of another shape. Exported
// unmangled, so that it is found by name in the module.
extern "C" HRESULT SHCreateItemWithParent(PCIDLIST_ABSOLUTE parent, IShellFolder *folder,
                                          PCUITEMID_CHILD item, REFIID riid, void **out);
// The shape of the shell library's SHCreateItemWithParent export.
using SHCreateItemWithParentFn = HRESULT (*)(PCIDLIST_ABSOLUTE parent, IShellFolder *folder,
                                             PCUITEMID_CHILD item, REFIID riid, void **out);

// One entry of a file dialog's type list.
struct COMDLG_FILTERSPEC {
  LPCWSTR pszName;
  LPCWSTR pszSpec;
};

// The options share their values with the OFN_ flags of the same name.
using FILEOPENDIALOGOPTIONS = DWORD;
inline constexpr DWORD FOS_OVERWRITEPROMPT = 0x2;
inline constexpr DWORD FOS_STRICTFILETYPES = 0x4;
inline constexpr DWORD FOS_NOCHANGEDIR = 0x8;
inline constexpr DWORD FOS_PICKFOLDERS = 0x20;
inline constexpr DWORD FOS_FORCEFILESYSTEM = 0x40;
inline constexpr DWORD FOS_NOVALIDATE = 0x100;
inline constexpr DWORD FOS_ALLOWMULTISELECT = 0x200;
inline constexpr DWORD FOS_PATHMUSTEXIST = 0x800;
inline constexpr DWORD FOS_FILEMUSTEXIST = 0x1000;
inline constexpr DWORD FOS_CREATEPROMPT = 0x2000;
inline constexpr DWORD FOS_SHAREAWARE = 0x4000;
inline constexpr DWORD FOS_NOREADONLYRETURN = 0x8000;
inline constexpr DWORD FOS_NOTESTFILECREATE = 0x10000;
inline constexpr DWORD FOS_HIDEMRUPLACES = 0x20000;
inline constexpr DWORD FOS_HIDEPINNEDPLACES = 0x40000;
inline constexpr DWORD FOS_DONTADDTORECENT = 0x2000000;
inline constexpr DWORD FOS_FORCESHOWHIDDEN = 0x10000000;
inline constexpr DWORD FOS_DEFAULTNOMINIMODE = 0x20000000;

enum FDAP : int { FDAP_BOTTOM = 0, FDAP_TOP = 1 };

QV_DEFINE_IID(IModalWindow, "{B4DB1657-70D7-485E-8E3E-6FCB5A5C1802}");
struct DECLSPEC_NOVTABLE IModalWindow : IUnknown {
  // S_OK for a choice; a failure for a cancel (HRESULT_FROM_WIN32(ERROR_CANCELLED)).
  STDMETHOD(Show)(HWND owner) PURE;  // 3
};

QV_DEFINE_IID(IFileDialog, "{42F85136-DB7E-439C-85F1-E4075D135FC8}");
struct DECLSPEC_NOVTABLE IFileDialog : IModalWindow {
  STDMETHOD(SetFileTypes)(UINT count, const COMDLG_FILTERSPEC *types) PURE;  // 4
  STDMETHOD(SetFileTypeIndex)(UINT index) PURE;                              // 5: from 1
  STDMETHOD(GetFileTypeIndex)(UINT *index) PURE;                             // 6
  STDMETHOD(Advise)(IUnknown *events, DWORD *cookie) PURE;                   // 7
  STDMETHOD(Unadvise)(DWORD cookie) PURE;                                    // 8
  STDMETHOD(SetOptions)(FILEOPENDIALOGOPTIONS options) PURE;                 // 9
  STDMETHOD(GetOptions)(FILEOPENDIALOGOPTIONS *options) PURE;                // 10
  STDMETHOD(SetDefaultFolder)(IShellItem *folder) PURE;                      // 11
  STDMETHOD(SetFolder)(IShellItem *folder) PURE;                             // 12
  STDMETHOD(GetFolder)(IShellItem **folder) PURE;                            // 13
  STDMETHOD(GetCurrentSelection)(IShellItem **item) PURE;                    // 14
  STDMETHOD(SetFileName)(LPCWSTR name) PURE;                                 // 15
  STDMETHOD(GetFileName)(LPWSTR *name) PURE;                                 // 16
  STDMETHOD(SetTitle)(LPCWSTR title) PURE;                                   // 17
  STDMETHOD(SetOkButtonLabel)(LPCWSTR text) PURE;                            // 18
  STDMETHOD(SetFileNameLabel)(LPCWSTR text) PURE;                            // 19
  STDMETHOD(GetResult)(IShellItem **item) PURE;                              // 20
  STDMETHOD(AddPlace)(IShellItem *place, FDAP where) PURE;                   // 21
  STDMETHOD(SetDefaultExtension)(LPCWSTR ext) PURE;                          // 22
  STDMETHOD(Close)(HRESULT result) PURE;                                     // 23
  STDMETHOD(SetClientGuid)(REFGUID client) PURE;                             // 24
  STDMETHOD(ClearClientData)() PURE;                                         // 25
  STDMETHOD(SetFilter)(IUnknown *filter) PURE;                               // 26
};

QV_DEFINE_IID(IFileOpenDialog, "{D57C7288-D4AD-4768-BE02-9D969532D960}");
struct DECLSPEC_NOVTABLE IFileOpenDialog : IFileDialog {
  STDMETHOD(GetResults)(IUnknown **items) PURE;        // 27
  STDMETHOD(GetSelectedItems)(IUnknown **items) PURE;  // 28
};

// The property faces of the save dialog are not offered: those methods answer E_NOTIMPL.
QV_DEFINE_IID(IFileSaveDialog, "{84BCCD23-5FDE-4CDB-AEA4-AF64B83D78AB}");
struct DECLSPEC_NOVTABLE IFileSaveDialog : IFileDialog {
  STDMETHOD(SetSaveAsItem)(IShellItem *item) PURE;                             // 27
  STDMETHOD(SetProperties)(IUnknown *store) PURE;                              // 28
  STDMETHOD(SetCollectedProperties)(IUnknown *list, BOOL appendDefault) PURE;  // 29
  STDMETHOD(GetProperties)(IUnknown **store) PURE;                             // 30
  STDMETHOD(ApplyProperties)
  (IShellItem *item, IUnknown *store, HWND owner, IUnknown *sink) PURE;  // 31
};

// A new dialog's options: open FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR;
// save FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR.
// The folder a dialog opens in: the one SetFolder gave, else the one last chosen in a
// dialog of the same client GUID (kept in the user's registry under
// HKEY_CURRENT_USER\Software\Shell\FileDialogs\{GUID}, value "Folder"), else the one
// SetDefaultFolder gave, else the working folder. GetFolder answers it before Show and the
// folder of the choice after. Show answers HRESULT_FROM_WIN32(ERROR_CANCELLED) on cancel;
// a file name that fits no buffer is still answered whole.
inline constexpr CLSID CLSID_FileOpenDialog =
    qv::MakeGuid("{DC1C5A9C-E88A-4DDE-A5A1-60F82A20AEF7}");
inline constexpr CLSID CLSID_FileSaveDialog =
    qv::MakeGuid("{C0B4E2F3-BA21-4773-8DBA-335EC946EB8B}");
