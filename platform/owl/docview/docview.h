// Documents and their views. A document keeps its path, title, template, child documents
// and views; views hear of document events through NotifyViews (WM_OWLVIEW entries of their
// response tables).
#pragma once

#include <vector>

#include "platform/owl/windows/eventhan.h"
#include "platform/owl/windows/window.h"

namespace owl {

class TDocManager;
class TDocTemplate;
class TView;
class TMenuDescr;

// Open modes of a document (Open's mode) and its share field.
enum TOpenMode : int {
  ofParent = 0,
  ofRead = 0x0001,
  ofWrite = 0x0002,
  ofReadWrite = ofRead | ofWrite,
  ofAtEnd = 0x0004,
  ofAppend = 0x0008,
  ofTruncate = 0x0010,
  ofNoCreate = 0x0020,
  ofNoReplace = 0x0040,
  ofBinary = 0x0080,
  ofIosMask = 0x00FF,
  ofTransacted = 0x1000,
  ofPreserve = 0x2000,
  ofPriority = 0x4000,
  ofTemporary = 0x8000,
  shCompat = 0x0600,
  shNone = 0x0800,
  shRead = 0x0A00,
  shWrite = 0x0C00,
  shReadWrite = 0x0E00,
  shDefault = 0,
  shMask = shCompat | shNone | shRead | shWrite,
};

// Document events posted to the application and the main window (PostEvent).
enum TDocEvent : int { dnCreate = 1, dnClose = 2, dnRename = 3 };

// A stream of a document (AttachStream, DetachStream); documents without named streams keep
// none.
class TStream {
 public:
  virtual ~TStream() = default;
};
class TInStream : public TStream {};
class TOutStream : public TStream {};

class TDocument : virtual public TStreamableBase {
 public:
  // A document under parent (its manager is the parent's), or a top-level document of the
  // application's document manager, which lists it.
  explicit TDocument(TDocument *parent = nullptr);
  // A top-level document of the given manager that is not in its list (a stand-in parent).
  explicit TDocument(TDocManager *manager);
  ~TDocument() override;
  TDocument(const TDocument &) = delete;
  TDocument &operator=(const TDocument &) = delete;

  virtual TInStream *InStream(int mode, LPCWSTR streamId = nullptr);
  virtual TOutStream *OutStream(int mode, LPCWSTR streamId = nullptr);
  virtual bool Open(int mode, LPCWSTR path = nullptr);
  virtual bool Close();
  virtual bool Commit(bool force = false);
  virtual bool Revert(bool clear = false);
  virtual TDocument &RootDocument();
  virtual bool SetDocPath(LPCWSTR path);
  virtual void SetTitle(LPCWSTR title);
  virtual bool IsDirty();
  virtual bool IsDiscarded() const { return Discarded; }
  virtual void SetDiscarded(bool discarded) { Discarded = discarded; }
  virtual bool IsOpen() { return OpenMode != 0 || !Streams.empty(); }
  virtual bool CanClose();
  virtual bool HasFocus(HWND hwnd);
  virtual TDocument *DocWithFocus(HWND hwnd);
  virtual uint PostError(uint sid, uint choice = MB_OK);
  virtual int PropertyCount() { return NextProperty - 1; }
  virtual int FindProperty(LPCWSTR name);
  virtual int PropertyFlags(int index);
  virtual LPCWSTR PropertyName(int index);
  virtual int GetProperty(int index, void *dest, int textLen = 0);
  virtual bool SetProperty(int index, const void *src);
  virtual bool InitDoc() { return true; }
  virtual void AttachStream(TStream &stream);
  virtual void DetachStream(TStream &stream);
  // Removes the view; true when it was the last one and the template deletes the document
  // with its last view (the document has then been closed).
  virtual bool DetachView(TView &view);

  // Gives each view but exclude the event; false when a view that handles it answered 0.
  bool NotifyViews(int event, TParam2 item = 0, TView *exclude = nullptr);
  // The first view (but exclude) whose handler for the event answers non-zero.
  TView *QueryViews(int event, TParam2 item = 0, TView *exclude = nullptr);
  // Makes view this document's and announces it (vnViewOpened).
  void InitView(TView *view);
  void SetDirty(bool dirty = true) { DirtyFlag = dirty; }

  LPCWSTR GetDocPath() const { return DocPath.empty() ? nullptr : DocPath.c_str(); }
  LPCWSTR GetTitle() const { return Title.c_str(); }
  TDocTemplate *GetTemplate() const { return Template; }
  bool SetTemplate(TDocTemplate *tpl);
  TDocManager &GetDocManager() const { return *DocManager; }
  TDocManager *GetDocManagerPtr() const { return DocManager; }
  TDocument *GetParentDoc() const { return ParentDoc; }
  const std::vector<TDocument *> &GetChildDocs() const { return ChildDocs; }
  const std::vector<TView *> &GetViews() const { return Views; }
  TView *GetViewList() const { return Views.empty() ? nullptr : Views.front(); }
  int GetOpenMode() const { return OpenMode; }
  void SetOpenMode(int mode) { OpenMode = mode; }

  // The document's properties (1-based); a subclass numbers its own from NextProperty.
  enum {
    PrevProperty = 0,
    DocumentClass,
    TemplateName,
    ViewCount,
    StoragePath,
    DocTitle,
    NextProperty,
  };
  // Property flags: readable as text, readable as a binary value.
  enum { pfGetText = 1, pfGetBinary = 2 };

  void *Tag = nullptr;

 protected:
  bool DirtyFlag = false;
  bool Discarded = false;
  int OpenMode = 0;

 private:
  friend class TView;
  friend class TDocManager;
  void AttachView(TView &view);
  void Unlist();

  TDocManager *DocManager = nullptr;
  TDocument *ParentDoc = nullptr;
  TDocTemplate *Template = nullptr;
  tstring DocPath;
  tstring Title;
  std::vector<TDocument *> ChildDocs;
  std::vector<TView *> Views;
  std::vector<TStream *> Streams;
  bool Listed = false;
  bool Destroying = false;
};

class TView : virtual public TEventHandler, virtual public TStreamableBase {
 public:
  // Attaches the view to doc; the manager's CreateView announces it.
  explicit TView(TDocument &doc);
  // Detaches from the document, deleting it when it goes with its last view.
  ~TView() override;
  TView(const TView &) = delete;
  TView &operator=(const TView &) = delete;

  virtual LPCWSTR GetViewName() = 0;
  virtual TWindow *GetWindow() { return nullptr; }
  virtual bool SetDocTitle(LPCWSTR docName, int index) {
    (void)docName;
    (void)index;
    return false;
  }
  virtual bool CanClose() { return true; }

  TDocument &GetDocument() const { return *Doc; }
  uint GetViewId() const { return ViewId; }
  TMenuDescr *GetViewMenu() const { return ViewMenu; }
  // The view owns the descriptor it is given.
  void SetViewMenu(TMenuDescr *menu);
  bool IsOK() const { return Doc != nullptr; }

  void *Tag = nullptr;

 private:
  friend class TDocument;
  TDocument *Doc;
  uint ViewId;
  TMenuDescr *ViewMenu = nullptr;
  static uint NextViewId;
};

// A view that is a window: it answers vnIsWindow for its own handle and gives the document
// title to its window's caption.
class TWindowView : public TWindow, public TView {
 public:
  TWindowView(TDocument &doc, TWindow *parent = nullptr);
  LPCWSTR GetViewName() override { return StaticName(); }
  static LPCWSTR StaticName() { return u"Window View"; }
  TWindow *GetWindow() override { return this; }
  bool SetDocTitle(LPCWSTR docName, int index) override {
    return TWindow::SetDocTitle(docName, index);
  }
  bool CanClose() override { return TWindow::CanClose(); }
  bool VnIsWindow(HWND hwnd) { return hwnd && hwnd == GetHandle(); }

  DECLARE_RESPONSE_TABLE(TWindowView);
};

}  // namespace owl
