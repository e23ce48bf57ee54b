// Document templates and the registration tables they are made from. A template ties a file
// filter and default extension to a document class and a view class; templates link into a
// list that the document manager takes over.
#pragma once

#include <string>
#include <vector>

#include "platform/owl/app/applicat.h"
#include "platform/owl/docview/docview.h"

namespace owl {

// One registration entry: a key and its text.
struct TRegItem {
  std::string Key;
  tstring Value;
};

// A registration table (BEGIN_REGISTRATION ... END_REGISTRATION).
class TRegList {
 public:
  TRegList() = default;
  TRegList(std::initializer_list<TRegItem> items) : Items(items) {}
  // The value of key, or nullptr.
  LPCWSTR Lookup(const char *key) const;
  LPCWSTR operator[](const char *key) const { return Lookup(key); }
  // Sets (or adds) key's value.
  void Set(const char *key, const tstring &value);
  const std::vector<TRegItem> &GetItems() const { return Items; }

  // The text a number is registered as (decimal), and its reading back (decimal or 0x hex;
  // def when missing or not a number).
  static tstring NumberText(long value);
  static long ReadNumber(LPCWSTR text, long def = 0);

 private:
  std::vector<TRegItem> Items;
};

// A link of a registration list.
class TRegLink {
 public:
  TRegLink() = default;
  TRegLink(TRegList &regList, TRegLink *&head);
  virtual ~TRegLink() = default;
  virtual TRegLink *GetNext() const { return Next; }
  virtual void SetNext(TRegLink *link) { Next = link; }
  virtual TRegList &GetRegList() const { return *RegList; }

  // Appends link at the end of the list at head; Remove takes it out again.
  static void AddLink(TRegLink **head, TRegLink *link);
  static bool RemoveLink(TRegLink **head, TRegLink *link);

 protected:
  TRegList *RegList = nullptr;
  TRegLink *Next = nullptr;
};

// Template flags. The low bits are the file dialogs' flags (OFN_*).
enum TDocTemplateFlags : long {
  dtReadOnly = 0x00000001,         // OFN_READONLY
  dtOverwritePrompt = 0x00000002,  // OFN_OVERWRITEPROMPT
  dtHideReadOnly = 0x00000004,     // OFN_HIDEREADONLY
  dtPathMustExist = 0x00000800,    // OFN_PATHMUSTEXIST
  dtFileMustExist = 0x00001000,    // OFN_FILEMUSTEXIST
  dtCreatePrompt = 0x00002000,     // OFN_CREATEPROMPT
  dtNoReadOnly = 0x00008000,       // OFN_NOREADONLYRETURN
  dtNoAutoView = 0x00010000,
  dtNoAutomation = 0x00020000,
  dtReadOnlyOpen = 0x00040000,
  dtNeverOffered = 0x00080000,
  dtSelected = 0x01000000,
  dtHidden = 0x02000000,
  dtUpdateDir = 0x04000000,
  dtOpenOnCreate = 0x08000000,
  dtRegisterExt = 0x00200000,
  dtSingleView = 0x10000000,
  dtNoViewCreate = 0x20000000,
  dtAutoDelete = 0x40000000,
  dtNewDoc = 0x80000000L,
};
// An open-on-creation template opens its document's file as soon as the path is set.
inline constexpr long dtAutoOpen = dtOpenOnCreate;

class TDocTemplate : public TRegLink, virtual public TStreamableBase {
 public:
  // A template from a registration table ("description", "docfilter", "directory",
  // "extension", "docflags"), linked at the end of the list at head.
  TDocTemplate(TRegList &regList, TModule *&module, TDocTemplate *&head);
  TDocTemplate(LPCWSTR description, LPCWSTR filter, LPCWSTR directory, LPCWSTR defaultExt,
               long flags, TModule *&module, TDocTemplate *&head);
  ~TDocTemplate() override;

  virtual TDocument *ConstructDoc(TDocument *parent = nullptr) = 0;
  virtual TView *ConstructView(TDocument &doc) = 0;
  virtual TDocument *IsMyKindOfDoc(TDocument &doc) = 0;
  virtual TView *IsMyKindOfView(TView &view) = 0;
  virtual LPCWSTR GetViewName() = 0;
  virtual TDocTemplate *Clone(TModule *module, TDocTemplate *&head) = 0;
  // A new document of this kind, initialised for path by the manager (nullptr on refusal).
  virtual TDocument *CreateDoc(LPCWSTR path, long flags = 0);
  // A new view of doc, announced by the manager.
  virtual TView *CreateView(TDocument &doc, long flags = 0);
  virtual int SortOrderNumber() { return 0; }

  TDocument *InitDoc(TDocument *doc, LPCWSTR path, long flags);
  TView *InitView(TView *view);

  LPCWSTR GetDescription() const { return Description.c_str(); }
  LPCWSTR GetFileFilter() const { return FileFilter.empty() ? nullptr : FileFilter.c_str(); }
  LPCWSTR GetDirectory() const { return Directory.empty() ? nullptr : Directory.c_str(); }
  LPCWSTR GetDefaultExt() const { return DefaultExt.c_str(); }
  void SetDescription(LPCWSTR text) { Description = text ? text : u""; }
  void SetFileFilter(LPCWSTR text) { FileFilter = text ? text : u""; }
  void SetDirectory(LPCWSTR text) { Directory = text ? text : u""; }
  void SetDefaultExt(LPCWSTR text) { DefaultExt = text ? text : u""; }
  long GetFlags() const { return Flags; }
  bool IsFlagSet(long flag) const { return (Flags & flag) != 0; }
  void SetFlag(long flag) { Flags |= flag; }
  void ClearFlag(long flag) { Flags &= ~flag; }
  bool IsVisible() const { return (Flags & dtHidden) == 0; }
  TDocManager *GetDocManager() const { return DocManager; }
  void SetDocManager(TDocManager *manager) { DocManager = manager; }
  TModule *GetModule() const { return ModuleRef ? *ModuleRef : nullptr; }
  TDocTemplate *GetNextTemplate() const { return static_cast<TDocTemplate *>(Next); }

 protected:
  tstring Description, FileFilter, Directory, DefaultExt;
  long Flags = 0;
  // The module through the slot it was registered with (filled when the application starts);
  // clones keep their own.
  TModule **ModuleRef = nullptr;
  TModule *OwnModule = nullptr;
  TDocManager *DocManager = nullptr;

 private:
  void Link(TDocTemplate *&head);
  TRegList OwnRegList;  // for templates made from texts
};

// The head of the templates registered before the application starts.
TDocTemplate *&DocTemplateStaticHead();

// The template of document class D with view class V; V has a (D&) constructor and a
// static StaticName.
template <class D, class V>
class TDocTemplateT : public TDocTemplate {
 public:
  TDocTemplateT(TRegList &regList, TModule *&module = TApplication::GlobalModuleRef(),
                TDocTemplate *&head = DocTemplateStaticHead())
      : TDocTemplate(regList, module, head) {}
  TDocTemplateT(LPCWSTR description, LPCWSTR filter, LPCWSTR directory, LPCWSTR defaultExt,
                long flags = 0, TModule *&module = TApplication::GlobalModuleRef(),
                TDocTemplate *&head = DocTemplateStaticHead())
      : TDocTemplate(description, filter, directory, defaultExt, flags, module, head) {}

  D *ConstructDoc(TDocument *parent = nullptr) override { return new D(parent); }
  V *ConstructView(TDocument &doc) override { return new V(static_cast<D &>(doc)); }
  D *IsMyKindOfDoc(TDocument &doc) override { return dynamic_cast<D *>(&doc); }
  V *IsMyKindOfView(TView &view) override { return dynamic_cast<V *>(&view); }
  LPCWSTR GetViewName() override { return V::StaticName(); }
  TDocTemplateT *Clone(TModule *module, TDocTemplate *&head) override {
    auto *copy = new TDocTemplateT(Description.c_str(), FileFilter.c_str(), Directory.c_str(),
                                   DefaultExt.c_str(), Flags, OwnModule, head);
    copy->OwnModule = module ? module : GetModule();
    copy->ModuleRef = &copy->OwnModule;
    return copy;
  }
};

}  // namespace owl

// Registration tables: BEGIN_REGISTRATION(name) REGDATA(key, u"value") ... END_REGISTRATION.
#define BEGIN_REGISTRATION(name) ::owl::TRegList name {
#define END_REGISTRATION }
#define REGDATA(key, value) ::owl::TRegItem{#key, value},
#define REGDOCFLAGS(flags) ::owl::TRegItem{"docflags", ::owl::TRegList::NumberText(flags)},
// Clipboard format n of the document: the format, aspect, medium and directions as one text.
#define REGFORMAT(n, format, aspect, medium, direction)                         \
  ::owl::TRegItem{"format" #n, ::owl::tstring(format) + u"," +                  \
                                   ::owl::TRegList::NumberText(aspect) + u"," + \
                                   ::owl::TRegList::NumberText(medium) + u"," + \
                                   ::owl::TRegList::NumberText(direction)},
