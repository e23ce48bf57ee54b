// The document manager: the open documents, the template list, and the File commands that
// create, open, save, revert and close documents through the templates.
#pragma once

#include <vector>

#include "platform/owl/docview/doctpl.h"

namespace owl {

class TApplication;
class TMenu;

// Manager modes.
enum TDocManagerMode : int {
  dmSDI = 0x0001,
  dmMDI = 0x0002,
  dmMenu = 0x0004,
  dmSaveEnable = 0x0010,
  dmNoRevert = 0x0020,
};

// The File commands and the strings of the manager.
inline constexpr uint CM_FILENEW = 24331;
inline constexpr uint CM_FILEOPEN = 24332;
inline constexpr uint CM_FILESAVE = 24333;
inline constexpr uint CM_FILESAVEAS = 24334;
inline constexpr uint CM_FILEREVERT = 24335;
inline constexpr uint CM_FILECLOSE = 24336;
inline constexpr uint CM_VIEWCREATE = 24341;
inline constexpr uint IDS_UNTITLED = 32503;
inline constexpr uint IDS_UNABLECLOSE = 32505;
inline constexpr uint IDS_NOTCHANGED = 32509;
inline constexpr uint IDS_DUPLICATEDOC = 32512;
inline constexpr uint IDS_ERASEDATA = 32513;
inline constexpr uint IDS_CONFIRMREVERT = 32514;
// The built-in text of one of the manager's strings (used when the module has none).
LPCWSTR DocManagerDefaultString(uint id);

class TDocManager : virtual public TEventHandler, virtual public TStreamableBase {
 public:
  // Takes over the templates listed at head (and those registered later there).
  TDocManager(int mode, TApplication *app, TDocTemplate *&head = DocTemplateStaticHead());
  // Closes and deletes the documents left.
  ~TDocManager() override;
  TDocManager(const TDocManager &) = delete;
  TDocManager &operator=(const TDocManager &) = delete;

  // Templates offered for New (newDoc) or Open: visible ones, in list order; fills at most
  // size entries of list (when given) and answers the count.
  virtual int GetNewTemplates(TDocTemplate **list, int size, bool newDoc);
  // Templates that can save doc (the same document class when sameDoc).
  virtual int GetSaveTemplates(TDocTemplate **list, int size, TDocument &doc, bool sameDoc);
  // Templates that can make a view of doc.
  virtual int GetViewTemplates(TDocTemplate **list, int size, TDocument &doc);
  // The dialog filter "description|filter|..." of the templates; writes at most size
  // characters (with the terminator) when a buffer is given and answers the full length.
  virtual int GetTemplateDescription(TDocTemplate **list, int count, LPWSTR buffer = nullptr,
                                     int size = 0);
  // New (flags with dtNewDoc) or open: picks a template (asking when several) and the path.
  virtual TDocument *CreateAnyDoc(LPCWSTR path, long flags = 0);
  virtual TDocument *CreateDoc(TDocTemplate *tpl, LPCWSTR path, TDocument *parent = nullptr,
                               long flags = 0);
  virtual TDocument *InitDoc(TDocument *doc, LPCWSTR path, long flags);
  virtual TView *CreateAnyView(TDocument &doc, long flags = 0);
  virtual bool SelectAnySave(TDocument &doc, bool sameDoc = true);
  virtual bool FlushDoc(TDocument &doc);
  virtual TDocTemplate *MatchTemplate(LPCWSTR path);
  virtual TDocument *GetCurrentDoc();
  virtual TDocument *FindDocument(LPCWSTR path);
  virtual void FileOpen();
  virtual void FileNew();
  virtual void FileClose();
  virtual void FileSave();
  virtual void FileSaveAs();
  virtual void FileRevert();
  virtual void ViewCreate();
  virtual uint PostDocError(TDocument &doc, uint sid, uint choice = MB_OK);
  virtual void PostEvent(int id, TView &view);
  virtual void PostEvent(int id, TDocument &doc);
  virtual void UpdateFileMenu(TMenu &menu);
  // Every document's CanClose (the application's close query).
  virtual bool EvCanClose();
  virtual void EvCanCloseQuery();
  // Index (0-based) in list of the template the user picks; -1 on cancel.
  virtual int SelectDocType(TDocTemplate **list, int count);
  // Asks for a path through the path chooser: answers the 1-based index of the template of
  // the chosen file type, 0 on cancel.
  virtual int SelectDocPath(TDocTemplate **list, int count, LPWSTR path, int buflen, long flags,
                            bool save = false, TDocument *doc = nullptr);
  virtual int SelectViewType(TDocTemplate **list, int count);
  // Whether a document of tpl may be made now.
  virtual bool CreatingDoc(TDocTemplate *tpl, long flags) {
    (void)tpl;
    (void)flags;
    return true;
  }

  // A view of doc from tpl, announced to the application.
  TView *CreateView(TDocument &doc, TDocTemplate *tpl = nullptr);
  // Whether path matches the file pattern (wildcards * and ?, case ignored).
  static bool IsAMatch(LPCWSTR path, LPCWSTR pattern);
  // The template of list that opens path (MatchTemplate's rule over the array in its order):
  // its index, or -1.
  static int MatchTemplateIndex(LPCWSTR path, TDocTemplate *const *list, int count);

  // The File command handlers.
  void CmFileOpen() { FileOpen(); }
  void CmFileNew() { FileNew(); }
  void CmFileClose() { FileClose(); }
  void CmFileSave() { FileSave(); }
  void CmFileSaveAs() { FileSaveAs(); }
  void CmFileRevert() { FileRevert(); }
  void CmViewCreate() { ViewCreate(); }
  void CeFileNew(TCommandEnabler &ce);
  void CeFileOpen(TCommandEnabler &ce);
  void CeFileSave(TCommandEnabler &ce);
  void CeFileSaveAs(TCommandEnabler &ce);
  void CeFileRevert(TCommandEnabler &ce);
  void CeFileClose(TCommandEnabler &ce);
  void CeViewCreate(TCommandEnabler &ce);

  TApplication *GetApplication() const { return Application; }
  int GetMode() const { return Mode; }
  bool IsFlagSet(int flag) const { return (Mode & flag) != 0; }
  const std::vector<TDocument *> &GetDocList() const { return DocList; }
  TDocTemplate *GetTemplateList() const { return *TemplateHead; }
  int GetUntitledIndex() const { return UntitledIndex; }
  void SetUntitledIndex(int index) { UntitledIndex = index; }
  // Adds tpl at the end of the template list (it becomes this manager's); Delete removes it.
  void AttachTemplate(TDocTemplate &tpl);
  void DeleteTemplate(TDocTemplate &tpl);
  // The text of a string of the application's module, or the built-in one.
  tstring LoadManagerString(uint id) const;

  DECLARE_RESPONSE_TABLE(TDocManager);

 protected:
  // A new document of tpl under parent; without a parent it is made under a stand-in of
  // this manager and becomes a top-level document in this manager's list. Null when the
  // template makes none.
  TDocument *ConstructListedDoc(TDocTemplate &tpl, TDocument *parent);
  // CreateDoc once the path has passed: CreatingDoc's consent, the listed document of tpl,
  // its template set, then InitDoc. Null when refused or when InitDoc fails.
  TDocument *MakeDoc(TDocTemplate &tpl, LPCWSTR path, TDocument *parent, long flags);

  // InitDoc's steps, top down. InitDoc takes the effective flags (the template's exclusive-or
  // the given ones), asks for a missing path of an existing document (AskDocPath), starts the
  // document (StartNewDoc or StartDocAt), posts dnCreate and finishes it (FinishDoc); a start
  // that fails deletes the document.
  // The path of an existing document of tpl through SelectDocPath; false without a file
  // filter or on cancel.
  bool AskDocPath(TDocTemplate &tpl, long flags, tstring &path);
  // A new document: no path, the next untitled name, its InitDoc; false (reported) when
  // InitDoc fails.
  virtual bool StartNewDoc(TDocument &doc, long flags);
  // A document of path: the path, its InitDoc and, with dtAutoOpen, its Open (a failed open
  // discards it); false (reported) when a step fails.
  virtual bool StartDocAt(TDocument &doc, LPCWSTR path, long flags);
  // After dnCreate: the template's view unless dtNoViewCreate. False when the document is
  // gone: a view that failed with dtAutoDelete closes and deletes it.
  virtual bool FinishDoc(TDocument &doc, long flags);

  int Mode;
  TApplication *Application;
  int UntitledIndex = 0;

 private:
  friend class TDocument;
  TDocTemplate **TemplateHead;
  std::vector<TDocument *> DocList;
};

}  // namespace owl
