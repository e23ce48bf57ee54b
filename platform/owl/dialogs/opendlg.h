// The file open and save dialogs with their data; the document/view forms take their
// type list from document templates.
#pragma once

#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/owl/gdi/printer.h"

namespace owl {

class TDocTemplate;

class TOpenSaveDialog : public TCommonDialog {
 public:
  class TData {
   public:
    // filter: entries separated by "|" (made NUL-separated); maxPath: the file-name
    // buffer's size in characters (at least 1).
    TData(DWORD flags = 0, LPCWSTR filter = nullptr, LPWSTR customFilter = nullptr,
          LPCWSTR initialDir = nullptr, LPCWSTR defExt = nullptr, int maxPath = 0,
          int filterIndex = 0);
    virtual ~TData() = default;
    TData(const TData &) = delete;
    TData &operator=(const TData &) = delete;

    void SetFilter(LPCWSTR filter);
    void SetInitialDir(LPCWSTR dir);
    void SetDefExt(LPCWSTR ext);
    // Copies name into the file-name buffer; false, the buffer unchanged, when it does
    // not fit.
    bool SetFileName(LPCWSTR name);
    // Makes the file-name buffer hold maxPath characters, keeping its text.
    void Grow(int maxPath);

    DWORD Flags;
    DWORD Error = 0;
    LPWSTR FileName = nullptr;
    LPWSTR Filter = nullptr;  // NUL-separated pairs, then NUL; null for none
    LPWSTR CustomFilter;
    int FilterIndex;
    LPWSTR InitialDir = nullptr;
    LPWSTR DefExt = nullptr;
    int MaxPath;
    WORD FileOffset = 0, FileExtension = 0;

   private:
    std::vector<WCHAR> NameBuffer, FilterBuffer, DirBuffer, ExtBuffer;
  };

  TOpenSaveDialog(TWindow *parent, TData &data, LPCWSTR title = nullptr, TModule *module = nullptr);
  TData &GetData() { return Data; }
  // The running dialog's block (valid while it runs).
  OPENFILENAMEW &GetOFN() { return Ofn; }

  // Asking the running dialog (from DialogFunction): CDM_ messages to the dialog window.
  int GetSpec(LPWSTR buffer, int size);
  int GetFilePath(LPWSTR buffer, int size);
  int GetFolderPath(LPWSTR buffer, int size);
  void SetControlText(int id, LPCWSTR text);
  void HideControl(int id);
  void SetDefExt(LPCWSTR ext);
  // The answer to the notification being handled (DWLP_MSGRESULT): non-zero refuses
  // CDN_FILEOK.
  void SetMsgResult(LONG_PTR result);

 protected:
  // Runs the dialog; a result too long for the data's buffer grows the buffer and asks
  // again.
  int DoExecute() override;
  virtual BOOL DoCommonDialog(OPENFILENAMEW &ofn) = 0;
  INT_PTR DialogFunction(TMsgId msg, TParam1 p1, TParam2 p2) override;

  TData &Data;
  OPENFILENAMEW Ofn{};
};

class TFileOpenDialog : public TOpenSaveDialog {
 public:
  using TOpenSaveDialog::TOpenSaveDialog;

 protected:
  BOOL DoCommonDialog(OPENFILENAMEW &ofn) override { return GetOpenFileNameW(&ofn); }
};

class TFileSaveDialog : public TOpenSaveDialog {
 public:
  using TOpenSaveDialog::TOpenSaveDialog;

 protected:
  BOOL DoCommonDialog(OPENFILENAMEW &ofn) override { return GetSaveFileNameW(&ofn); }
};

// The open/save data over document templates: the filter lists each template's
// description and filter in turn.
class TDvOpenSaveData : public TOpenSaveDialog::TData {
 public:
  TDvOpenSaveData(DWORD flags, LPWSTR filter, LPWSTR customFilter, LPCWSTR initialDir,
                  LPCWSTR defExt, int filterIndex, TDocTemplate **tmplList, int tmplCount);
  TDocTemplate **GetTmplList() const { return TmplList; }
  int GetTmplCount() const { return TmplCount; }

 private:
  TDocTemplate **TmplList;
  int TmplCount;
};

class TDvFileOpenDialog : public TFileOpenDialog {
 public:
  TDvFileOpenDialog(TWindow *parent, TDvOpenSaveData &data, LPCWSTR title = nullptr,
                    TModule *module = nullptr)
      : TFileOpenDialog(parent, data, title, module) {}
};

class TDvFileSaveDialog : public TFileSaveDialog {
 public:
  TDvFileSaveDialog(TWindow *parent, TDvOpenSaveData &data, LPCWSTR title = nullptr,
                    TModule *module = nullptr)
      : TFileSaveDialog(parent, data, title, module) {}
};

}  // namespace owl
