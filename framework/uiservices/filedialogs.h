// The program's two file dialogs and their steps: the save-as dialog offers a document's
// file kinds as its type list, keeps the name's extension in step with the chosen kind,
// repairs long extensions that the common dialog matches on three characters only, and
// asks before overwriting; the open dialog runs the shell item dialog set up with the
// carried flags, this dialog's client GUID, the templates' types and the user's data and
// settings folders as places, and falls back to the common open dialog when a folder cannot
// be made a shell item.
//
// Buffers: a chosen path that does not fit the data's file-name buffer is refused (the open
// dialog answers 3, the save dialog stays open after a message); it is never cut to
// another path. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "platform/com/unknwn.h"
#include "platform/commdlg/itemdialog.h"
#include "platform/owl/dialogs/opendlg.h"
#include "utility/arrays/arrays.h"
#include "utility/text/zelstring.h"

// A kind of file, as the document manager describes it.
QV_DEFINE_IID(IDocFileDescr, "{7F944110-7C69-11D3-A6E1-005004D0F872}");
struct IDocFileDescr : IUnknown {
  STDMETHOD(GetExtension)(IZELString **extension) PURE;  // 3: without "*."
  STDMETHOD(GetDescription)(IZELString **text) PURE;     // 4
  STDMETHOD(GetFlags)(LONG *flags) PURE;                 // 5
  STDMETHOD(GetFileKind)(LONG *kind) PURE;               // 6
  STDMETHOD(GetUsageMask)(LONG *mask) PURE;              // 7: the save-as purposes served
};

// The ordering face a kind may also answer.
QV_DEFINE_IID(IDocFileDescrOrder, "{D37E1349-DE8A-4FC9-80BC-A281E82AD2DE}");
struct IDocFileDescrOrder : IUnknown {
  STDMETHOD(GetFileFilter)(IZELString **filter) PURE;  // 3
  STDMETHOD(GetOrder)(LONG *order) PURE;               // 4
};

QV_DEFINE_IID(IEnumDocFileDescr, "{98476839-0286-4A2B-8DE4-020699004F3A}");
struct IEnumDocFileDescr : IUnknown {
  STDMETHOD(Next)(ULONG count, IDocFileDescr **items, ULONG *fetched) PURE;  // 3
  STDMETHOD(Skip)(ULONG count) PURE;                                         // 4
  STDMETHOD(Reset)() PURE;                                                   // 5
  STDMETHOD(Clone)(IEnumDocFileDescr **copy) PURE;                           // 6
};

namespace VEK {

// The data block of the common open and save dialogs (flags, file-name buffer, filter,
// filter index, initial folder, default extension).
using OpenSaveData = owl::TOpenSaveDialog::TData;

// What the save dialog's steps ask of the running common dialog.
class SaveDialogSite {
 public:
  virtual ~SaveDialogSite() = default;
  virtual int GetFilterIndex() = 0;                              // from 1
  virtual void SetDefaultExtension(const ZEL::String &ext) = 0;  // CDM_SETDEFEXT
  // The text of the file-name field (CDM_GETSPEC) into at most max characters.
  virtual bool GetFileNameText(ZEL::String &text, int max) = 0;
  virtual void SetFileNameText(const ZEL::String &text) = 0;  // CDM_SETCONTROLTEXT, 0x480
  virtual bool ShowsExtensions() = 0;                         // SHGetSettings, SSF_SHOWEXTENSIONS
};

// The save-as data: the kinds offered, the selected one, the proposed folder and name.
class SaveAsOFNData : public OpenSaveData {
 public:
  // Hide read-only, Explorer style, sizing.
  static constexpr DWORD kFlags = 0x880004;

  SaveAsOFNData(LONG kindMask, IEnumDocFileDescr *kinds, IDocFileDescr *selected,
                const ZEL::String &path, int maxPath = 260);
  ~SaveAsOFNData();

  // Keeps each kind whose usage mask shares a bit with mask, then sorts the kept ones
  // stably by order (100 without the ordering face).
  void AddKinds(LONG kindMask, IEnumDocFileDescr *kinds);

  // CDN_TYPECHANGE: the dialog's and the data's default extension follow the type; a name
  // whose extension belongs to another offered kind takes the new one.
  void OnTypeChange(SaveDialogSite &site);
  // CDN_FILEOK for the chosen full name (extOffset: where its extension starts, or 0).
  // Repairs a long extension, refuses a name longer than the buffer and asks before
  // replacing an existing file. True keeps the dialog open; otherwise the name is in the
  // file-name buffer.
  bool OnFileOk(ZEL::String &chosen, int extOffset, bool extensionDifferent);
  // After the dialog ended with result: on IDOK the path and the selected kind follow the
  // file-name buffer and the filter index. Answers result.
  int OnExecuted(int result);

  ZEL::String path;
  ZEL::String defaultExtension;
  ZEL::String initialFolder;
  ZEL::String fileName;
  IDocFileDescr *selectedKind = nullptr;  // counted
  InterfaceArray<IDocFileDescr> kinds{8};
};

// One entry of the open dialog's type list.
struct FileType {
  ZEL::String name;
  ZEL::String pattern;
};

// The open dialog's data: the common data and the templates' types in list order.
class OpenDialogData : public OpenSaveData {
 public:
  explicit OpenDialogData(int maxPath = 260)
      : OpenSaveData(0, nullptr, nullptr, nullptr, nullptr, maxPath) {}
  std::vector<FileType> templates;
};

// How the open dialog is set up on the desktop's dialog.
struct OpenDialogSetup {
  DWORD options = 0;
  ZEL::String title;
  GUID client{};
  ZEL::String defaultExtension;
  ZEL::String folder;
  ZEL::String fileName;
  std::vector<FileType> types;
  UINT typeIndex = 0;
  std::vector<ZEL::String> places;  // in the order added, each at the top
};

// The client GUID that keeps this dialog's folder apart from others'.
inline constexpr GUID kOpenDialogClient = qv::MakeGuid("{8EE654E6-5173-45C4-AE45-3768DAAB953A}");

// The dialog's options: current plus FOS_DEFAULTNOMINIMODE and the data flags overwrite
// prompt, path must exist, create prompt, no read-only return and no test file create.
DWORD OpenDialogOptions(DWORD current, DWORD dataFlags);
OpenDialogSetup PlanOpenDialog(const OpenSaveData &data, std::vector<FileType> types,
                               DWORD currentOptions, const WCHAR *title);
OpenDialogSetup PlanOpenDialog(const OpenDialogData &data, DWORD currentOptions,
                               const WCHAR *title);
// The types of the templates of the data, in order; a template without a filter gives "*.*".
std::vector<FileType> TemplateTypes(const owl::TDvOpenSaveData &data);
// The dialog's answer for the chosen path and type: 1 with the path in the file-name
// buffer and the type as the filter index; 3, the data unchanged, when the path does not
// fit the buffer.
int StoreOpenResult(OpenSaveData &data, const ZEL::String &path, UINT typeIndex);

// The save-as dialog: the save-as data and the common save dialog over it.
class FileSaveAsDlg : public SaveAsOFNData, public owl::TFileSaveDialog {
 public:
  // templateId names a child dialog template of the module's resources, shown below the
  // standard controls; its window is the one the dialog object speaks for.
  FileSaveAsDlg(owl::TWindow *parent, LONG kindMask, IEnumDocFileDescr *kinds,
                IDocFileDescr *selected, const ZEL::String &path,
                owl::TResId templateId = owl::TResId(), const WCHAR *title = nullptr);

  // The dialog's result; on IDOK the path and the selected kind follow the choice.
  int Execute() override;

 protected:
  // CDN_TYPECHANGE and CDN_FILEOK run the save-as steps; a refused OK keeps the dialog open.
  INT_PTR DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
  // Adds the child template to the request.
  BOOL DoCommonDialog(OPENFILENAMEW &ofn) override;

 private:
  owl::TResId templateId_;
};

// The open dialog: the shell item dialog when it can be made and set up, else the common
// open dialog over the same data.
class TrevoFileOpenDlg {
 public:
  TrevoFileOpenDlg(owl::TWindow *parent, owl::TDvOpenSaveData &data, const WCHAR *title = nullptr);
  TrevoFileOpenDlg(const TrevoFileOpenDlg &) = delete;
  TrevoFileOpenDlg &operator=(const TrevoFileOpenDlg &) = delete;
  virtual ~TrevoFileOpenDlg();

  // 1 (IDOK) with the path in the data's file-name buffer and the type as its filter index;
  // 2 (IDCANCEL); 3 when no dialog could be made or the path does not fit the buffer.
  int Execute();

  bool UsesLegacy() const { return m_useLegacy; }

 private:
  owl::TDvOpenSaveData &m_data;
  bool m_useLegacy;
  owl::TDvFileOpenDialog *m_legacy = nullptr;
  IFileOpenDialog *m_dialog = nullptr;  // counted
  HWND m_parent = nullptr;
};

// A shell item for path: E_POINTER for a null out, E_FAIL when the shell namespace cannot
// make one.
HRESULT CreateShellItemFromPath(const ZEL::String &path, IShellItem **item);
// The item's file-system path; empty for no item or one without such a path.
ZEL::String ShellItemPath(IShellItem *item);

}  // namespace VEK
