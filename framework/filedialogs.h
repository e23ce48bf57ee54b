// The data and the steps of the program's two file dialogs, as the dialog classes call
// them: the save-as dialog offers a document's file kinds as its type list, keeps the
// name's extension in step with the chosen kind, repairs long extensions that the common
// dialog matches on three characters only, and asks before overwriting; the open dialog is
// set up with the carried flags, this dialog's client GUID, the templates' types and the
// user's data and settings folders as places.
//
// Buffers: a chosen path that does not fit the data's file-name buffer is refused (the open
// dialog answers 3, the save dialog stays open after a message); it is never cut to
// another path. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "platform/com/unknwn.h"
#include "utility/arrays.h"
#include "utility/zelstring.h"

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

// The data block of the common open and save dialogs: flags, the file-name buffer (always
// NUL-terminated), the filter list, the filter index (from 1), the initial folder and the
// default extension. It stands in for the GUI framework's open/save data, which the dialog
// classes will bring.
class OpenSaveData {
 public:
  explicit OpenSaveData(int maxPath = 260);
  OpenSaveData(const OpenSaveData &) = delete;
  OpenSaveData &operator=(const OpenSaveData &) = delete;

  // "|" separates the entries; the list handed to the dialog is NUL-separated and ends
  // with two NULs.
  void SetFilter(const WCHAR *filter);
  const std::u16string &Filter() const { return m_filter; }
  // Copies text into the file-name buffer; false, the buffer unchanged, when it does not fit.
  bool SetFileName(const ZEL::String &text);
  ZEL::String GetFileName() const { return ZEL::String(FileName); }

  DWORD Flags = 0;
  WCHAR *FileName;
  int MaxPath;
  int FilterIndex = 0;
  const WCHAR *InitialDir = nullptr;
  const WCHAR *DefExt = nullptr;

 private:
  std::u16string m_filter;
  std::vector<WCHAR> m_buffer;
};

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

  // CDN_TYPECHANGE: the default extension follows the type; a name whose extension
  // belongs to another offered kind takes the new one.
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
  using OpenSaveData::OpenSaveData;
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
OpenDialogSetup PlanOpenDialog(const OpenDialogData &data, DWORD currentOptions,
                               const WCHAR *title);
// The dialog's answer for the chosen path and type: 1 with the path in the file-name
// buffer and the type as the filter index; 3, the data unchanged, when the path does not
// fit the buffer.
int StoreOpenResult(OpenSaveData &data, const ZEL::String &path, UINT typeIndex);

}  // namespace VEK
