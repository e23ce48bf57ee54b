// The document manager, the templates and their registration tables.
#include "platform/owl/docview/docmanag.h"

#include <algorithm>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/base/wcrt.h"
#include "platform/commdlg/commdlg.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/menus/menu.h"
#include "platform/owl/dialogs/opendlg.h"

namespace owl {

// ---- registration ----

LPCWSTR TRegList::Lookup(const char *key) const {
  if (!key) return nullptr;
  for (const TRegItem &item : Items)
    if (item.Key == key) return item.Value.c_str();
  return nullptr;
}

void TRegList::Set(const char *key, const tstring &value) {
  for (TRegItem &item : Items)
    if (item.Key == key) {
      item.Value = value;
      return;
    }
  Items.push_back({key, value});
}

tstring TRegList::NumberText(long value) { return qv::Utf8ToUtf16(std::to_string(value)); }

long TRegList::ReadNumber(LPCWSTR text, long def) {
  if (!text || !*text) return def;
  char16_t *end = nullptr;
  long long v = _wcstoi64(text, &end, 0);
  return end && *end == 0 ? static_cast<long>(v) : def;
}

TRegLink::TRegLink(TRegList &regList, TRegLink *&head) : RegList(&regList) { AddLink(&head, this); }

void TRegLink::AddLink(TRegLink **head, TRegLink *link) {
  TRegLink **at = head;
  while (*at) at = &(*at)->Next;
  *at = link;
  link->Next = nullptr;
}

bool TRegLink::RemoveLink(TRegLink **head, TRegLink *link) {
  for (TRegLink **at = head; *at; at = &(*at)->Next)
    if (*at == link) {
      *at = link->Next;
      link->Next = nullptr;
      return true;
    }
  return false;
}

// ---- templates ----

TDocTemplate *&DocTemplateStaticHead() {
  static TDocTemplate *head = nullptr;
  return head;
}

namespace {
// Templates keep the list they are in, so that deleting one unlinks it.
TRegLink **AsLinkHead(TDocTemplate *&head) { return reinterpret_cast<TRegLink **>(&head); }
}  // namespace

TDocTemplate::TDocTemplate(TRegList &regList, TModule *&module, TDocTemplate *&head)
    : ModuleRef(&module) {
  RegList = &regList;
  auto text = [&](const char *key) {
    LPCWSTR v = regList.Lookup(key);
    return v ? tstring(v) : tstring();
  };
  Description = text("description");
  FileFilter = text("docfilter");
  Directory = text("directory");
  DefaultExt = text("extension");
  Flags = TRegList::ReadNumber(regList.Lookup("docflags"), 0);
  Link(head);
}

TDocTemplate::TDocTemplate(LPCWSTR description, LPCWSTR filter, LPCWSTR directory,
                           LPCWSTR defaultExt, long flags, TModule *&module, TDocTemplate *&head)
    : Description(description ? description : u""),
      FileFilter(filter ? filter : u""),
      Directory(directory ? directory : u""),
      DefaultExt(defaultExt ? defaultExt : u""),
      Flags(flags),
      ModuleRef(&module) {
  OwnRegList.Set("description", Description);
  OwnRegList.Set("docfilter", FileFilter);
  OwnRegList.Set("extension", DefaultExt);
  OwnRegList.Set("docflags", TRegList::NumberText(flags));
  RegList = &OwnRegList;
  Link(head);
}

void TDocTemplate::Link(TDocTemplate *&head) {
  TRegLink::AddLink(AsLinkHead(head), this);
  // A template registered in a manager's list after the manager was made is its own.
  for (TDocTemplate *t = head; t; t = t->GetNextTemplate())
    if (t != this && t->DocManager) {
      DocManager = t->DocManager;
      break;
    }
}

TDocTemplate::~TDocTemplate() {
  if (DocManager) DocManager->DeleteTemplate(*this);
  TRegLink::RemoveLink(AsLinkHead(DocTemplateStaticHead()), this);
}

TDocument *TDocTemplate::CreateDoc(LPCWSTR path, long flags) {
  return InitDoc(ConstructDoc(nullptr), path, flags);
}

TDocument *TDocTemplate::InitDoc(TDocument *doc, LPCWSTR path, long flags) {
  if (!doc) return nullptr;
  doc->SetTemplate(this);
  if (!DocManager) return doc;
  return DocManager->InitDoc(doc, path, flags);
}

TView *TDocTemplate::CreateView(TDocument &doc, long) { return InitView(ConstructView(doc)); }

TView *TDocTemplate::InitView(TView *view) {
  if (!view) return nullptr;
  TDocument &doc = view->GetDocument();
  doc.InitView(view);
  if (DocManager) DocManager->PostEvent(dnCreate, *view);
  return view;
}

// ---- manager ----

LPCWSTR DocManagerDefaultString(uint id) {
  switch (id) {
    case IDS_UNTITLED:
      return u"Document";
    case 32504:
      return u"The document has been changed.\n\nDo you want to save the changes?";
    case IDS_UNABLECLOSE:
      return u"Unable to close document.";
    case IDS_NOTCHANGED:
      return u"The document has not been changed.";
    case IDS_DUPLICATEDOC:
      return u"Document already loaded.";
    case IDS_ERASEDATA:
      return u"The document has been changed. \n\nAre you sure you want to erase the data?";
    case IDS_CONFIRMREVERT:
      return u"The document has been changed. \n\nAre you sure you want to revert to the last "
             u"saved version?";
    case 32515:
      return u"Unable to open document.";
    case 32516:
      return u"Unable to save document.";
    default:
      return nullptr;
  }
}

TDocManager::TDocManager(int mode, TApplication *app, TDocTemplate *&head)
    : Mode(mode), Application(app), TemplateHead(&head) {
  for (TDocTemplate *t = head; t; t = t->GetNextTemplate()) t->SetDocManager(this);
}

TDocManager::~TDocManager() {
  while (!DocList.empty()) {
    TDocument *doc = DocList.front();
    if (doc->IsOpen()) doc->Close();
    delete doc;  // unlists itself
  }
  for (TDocTemplate *t = *TemplateHead; t; t = t->GetNextTemplate())
    if (t->GetDocManager() == this) t->SetDocManager(nullptr);
}

void TDocManager::AttachTemplate(TDocTemplate &tpl) {
  if (tpl.GetDocManager() == this) return;
  TRegLink::AddLink(AsLinkHead(*TemplateHead), &tpl);
  tpl.SetDocManager(this);
}

void TDocManager::DeleteTemplate(TDocTemplate &tpl) {
  TRegLink::RemoveLink(AsLinkHead(*TemplateHead), &tpl);
  tpl.SetDocManager(nullptr);
}

tstring TDocManager::LoadManagerString(uint id) const {
  tstring text;
  if (Application) text = Application->LoadString(id);
  if (text.empty())
    if (LPCWSTR def = DocManagerDefaultString(id)) text = def;
  return text;
}

int TDocManager::GetNewTemplates(TDocTemplate **list, int size, bool newDoc) {
  int count = 0;
  for (TDocTemplate *t = *TemplateHead; t; t = t->GetNextTemplate()) {
    if (!t->IsVisible()) continue;
    if (newDoc && t->IsFlagSet(dtReadOnly)) continue;
    if (list) {
      if (count >= size) break;
      list[count] = t;
    }
    ++count;
  }
  return count;
}

int TDocManager::GetSaveTemplates(TDocTemplate **list, int size, TDocument &doc, bool sameDoc) {
  int count = 0;
  for (TDocTemplate *t = *TemplateHead; t; t = t->GetNextTemplate()) {
    if (!t->IsVisible() || t->IsFlagSet(dtReadOnly)) continue;
    if (sameDoc && !t->IsMyKindOfDoc(doc)) continue;
    if (list) {
      if (count >= size) break;
      list[count] = t;
    }
    ++count;
  }
  return count;
}

int TDocManager::GetViewTemplates(TDocTemplate **list, int size, TDocument &doc) {
  int count = 0;
  std::vector<tstring> names;
  for (TDocTemplate *t = *TemplateHead; t; t = t->GetNextTemplate()) {
    if (!t->IsMyKindOfDoc(doc)) continue;
    tstring name = t->GetViewName() ? t->GetViewName() : u"";
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;  // one per view
    names.push_back(name);
    if (list) {
      if (count >= size) break;
      list[count] = t;
    }
    ++count;
  }
  return count;
}

int TDocManager::GetTemplateDescription(TDocTemplate **list, int count, LPWSTR buffer, int size) {
  tstring text;
  for (int i = 0; i < count; ++i) {
    if (!list[i]) continue;
    const char16_t *filter = list[i]->GetFileFilter();
    text += list[i]->GetDescription();
    text += u'|';
    text += filter ? filter : u"";
    text += u'|';
  }
  if (buffer && size > 0) {
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
  }
  return static_cast<int>(text.size());
}

TDocument *TDocManager::CreateAnyDoc(LPCWSTR path, long flags) {
  bool newDoc = (flags & dtNewDoc) != 0;
  int count = GetNewTemplates(nullptr, 0, newDoc);
  if (count == 0) return nullptr;
  std::vector<TDocTemplate *> list(static_cast<size_t>(count));
  count = GetNewTemplates(list.data(), count, newDoc);
  TDocTemplate *tpl = nullptr;
  tstring chosen = path ? path : u"";
  if (newDoc) {
    int index = count == 1 ? 0 : SelectDocType(list.data(), count);
    if (index < 0 || index >= count) return nullptr;
    tpl = list[static_cast<size_t>(index)];
  } else if (!chosen.empty()) {
    tpl = MatchTemplate(chosen.c_str());
    if (!tpl) return nullptr;
  } else {
    std::vector<char16_t> buf(MAX_PATH, 0);
    int index = SelectDocPath(list.data(), count, buf.data(), MAX_PATH, flags);
    if (index <= 0 || index > count) return nullptr;
    tpl = list[static_cast<size_t>(index - 1)];
    chosen = buf.data();
  }
  return CreateDoc(tpl, chosen.empty() ? nullptr : chosen.c_str(), nullptr, flags);
}

TDocument *TDocManager::CreateDoc(TDocTemplate *tpl, LPCWSTR path, TDocument *parent, long flags) {
  if (!tpl) return nullptr;
  if (path && *path && !(flags & dtNewDoc)) {
    if (TDocument *open = FindDocument(path)) {
      PostDocError(*open, IDS_DUPLICATEDOC, MB_OK);
      return nullptr;
    }
  }
  return MakeDoc(*tpl, path, parent, flags);
}

TDocument *TDocManager::MakeDoc(TDocTemplate &tpl, LPCWSTR path, TDocument *parent, long flags) {
  if (!CreatingDoc(&tpl, flags)) return nullptr;
  TDocument *doc = ConstructListedDoc(tpl, parent);
  if (!doc) return nullptr;
  doc->SetTemplate(&tpl);
  return InitDoc(doc, path, flags);
}

TDocument *TDocManager::ConstructListedDoc(TDocTemplate &tpl, TDocument *parent) {
  TDocument standIn(this);
  TDocument *doc = tpl.ConstructDoc(parent ? parent : &standIn);
  if (!doc || parent) return doc;
  // The stand-in only gave the document its manager: it becomes a listed top-level one.
  doc->Unlist();
  doc->DocManager = this;
  doc->Listed = true;
  DocList.push_back(doc);
  return doc;
}

TDocument *TDocManager::InitDoc(TDocument *doc, LPCWSTR path, long flags) {
  if (!doc) return nullptr;
  TDocTemplate *tpl = doc->GetTemplate();
  if (!tpl) {
    delete doc;
    return nullptr;
  }
  const long eff = tpl->GetFlags() ^ flags;
  bool started;
  if (eff & dtNewDoc) {
    started = StartNewDoc(*doc, eff);
  } else {
    tstring chosen = path ? path : u"";
    started = (!chosen.empty() || AskDocPath(*tpl, eff, chosen)) &&
              StartDocAt(*doc, chosen.c_str(), eff);
  }
  if (!started) {
    delete doc;
    return nullptr;
  }
  PostEvent(dnCreate, *doc);
  return FinishDoc(*doc, eff) ? doc : nullptr;
}

bool TDocManager::AskDocPath(TDocTemplate &tpl, long flags, tstring &path) {
  if (!tpl.GetFileFilter()) return false;
  TDocTemplate *one[] = {&tpl};
  std::vector<char16_t> buf(MAX_PATH, 0);
  if (SelectDocPath(one, 1, buf.data(), MAX_PATH, flags) <= 0) return false;
  path = buf.data();
  return true;
}

bool TDocManager::StartNewDoc(TDocument &doc, long) {
  doc.SetDocPath(nullptr);
  const tstring title =
      LoadManagerString(IDS_UNTITLED) + qv::Utf8ToUtf16(std::to_string(++UntitledIndex));
  doc.SetTitle(title.c_str());
  if (doc.InitDoc()) return true;
  PostDocError(doc, 32515, MB_OK);
  return false;
}

bool TDocManager::StartDocAt(TDocument &doc, LPCWSTR path, long flags) {
  doc.SetDocPath(path);
  if (!doc.InitDoc()) {
    PostDocError(doc, 32515, MB_OK);
    return false;
  }
  if (!(flags & dtAutoOpen)) return true;
  if (doc.Open(ofRead | ((flags & dtNoReadOnly) ? ofWrite : 0), nullptr)) return true;
  PostDocError(doc, 32515, MB_OK);
  doc.SetDiscarded(true);
  return false;
}

bool TDocManager::FinishDoc(TDocument &doc, long flags) {
  if ((flags & dtNoViewCreate) || doc.GetTemplate()->CreateView(doc, flags)) return true;
  if (!(flags & dtAutoDelete)) return true;
  if (doc.IsOpen()) doc.Close();
  delete &doc;
  return false;
}

TView *TDocManager::CreateView(TDocument &doc, TDocTemplate *tpl) {
  if (!tpl) tpl = doc.GetTemplate();
  return tpl ? tpl->CreateView(doc) : nullptr;
}

TView *TDocManager::CreateAnyView(TDocument &doc, long flags) {
  int count = GetViewTemplates(nullptr, 0, doc);
  if (count == 0) return nullptr;
  std::vector<TDocTemplate *> list(static_cast<size_t>(count));
  count = GetViewTemplates(list.data(), count, doc);
  int index = count == 1 ? 0 : SelectViewType(list.data(), count);
  if (index < 0 || index >= count) return nullptr;
  return list[static_cast<size_t>(index)]->CreateView(doc, flags);
}

bool TDocManager::SelectAnySave(TDocument &doc, bool sameDoc) {
  int count = GetSaveTemplates(nullptr, 0, doc, sameDoc);
  if (count == 0) return false;
  std::vector<TDocTemplate *> list(static_cast<size_t>(count));
  count = GetSaveTemplates(list.data(), count, doc, sameDoc);
  std::vector<char16_t> buf(MAX_PATH, 0);
  if (LPCWSTR p = doc.GetDocPath()) wcsncpy_s(buf.data(), MAX_PATH, p, _TRUNCATE);
  int index = SelectDocPath(list.data(), count, buf.data(), MAX_PATH, 0, true, &doc);
  if (index <= 0 || index > count || !buf[0]) return false;
  if (TDocument *other = FindDocument(buf.data()); other && other != &doc) {
    PostDocError(doc, IDS_DUPLICATEDOC, MB_OK);
    return false;
  }
  doc.SetTemplate(list[static_cast<size_t>(index - 1)]);
  doc.SetDocPath(buf.data());
  return true;
}

bool TDocManager::FlushDoc(TDocument &doc) {
  while (doc.IsDirty()) {
    switch (PostDocError(doc, 32504, MB_YESNOCANCEL)) {
      case IDYES:
        if (!doc.Commit()) return false;
        break;
      case IDNO:
        doc.Revert(true);
        return true;
      default:
        return false;
    }
  }
  return true;
}

namespace {

// The extension of path after its last dot (none when the dot is in a folder name).
tstring ExtensionOf(const tstring &path) {
  size_t slash = path.find_last_of(u"/\\");
  size_t dot = path.rfind(u'.');
  if (dot == tstring::npos || (slash != tstring::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

bool Wild(const char16_t *s, const char16_t *p) {
  for (; *p; ++p, ++s) {
    if (*p == u'*') {
      while (p[1] == u'*') ++p;
      if (!p[1]) return true;
      for (; *s; ++s)
        if (Wild(s, p + 1)) return true;
      return false;
    }
    if (!*s) return false;
    if (*p != u'?' && qv::ToLowerAscii(*p) != qv::ToLowerAscii(*s)) return false;
  }
  return *s == 0;
}

// The default extension rule: ? any one character, * at the end the rest, * with more the
// same number of characters at the end; case ignored.
bool ExtensionMatches(const tstring &ext, const char16_t *def) {
  if (!def) return false;
  size_t i = 0;
  for (; *def; ++def, ++i) {
    if (*def == u'*') {
      tstring rest(def + 1);
      if (rest.empty()) return true;
      if (ext.size() < i + rest.size()) return false;
      return qv::StrICmpAscii(std::u16string_view(ext).substr(ext.size() - rest.size()),
                              std::u16string_view(rest)) == 0;
    }
    if (i >= ext.size()) return false;
    if (*def != u'?' && qv::ToLowerAscii(*def) != qv::ToLowerAscii(ext[i])) return false;
  }
  return i == ext.size();
}

}  // namespace

bool TDocManager::IsAMatch(LPCWSTR path, LPCWSTR pattern) {
  if (!path || !pattern) return false;
  tstring p(path);
  size_t slash = p.find_last_of(u"/\\");
  tstring name = slash == tstring::npos ? p : p.substr(slash + 1);
  tstring pat(pattern);
  while (!pat.empty() && pat.front() == u' ') pat.erase(0, 1);
  while (!pat.empty() && pat.back() == u' ') pat.pop_back();
  if (pat.empty()) return false;
  // "*.*" takes names without an extension too.
  if (pat == u"*.*") return true;
  return Wild(name.c_str(), pat.c_str());
}

int TDocManager::MatchTemplateIndex(LPCWSTR path, TDocTemplate *const *list, int count) {
  if (!path || !list) return -1;
  tstring ext = ExtensionOf(path);
  int first = -1;
  for (int i = 0; i < count; ++i) {
    TDocTemplate *t = list[i];
    LPCWSTR filter = t ? t->GetFileFilter() : nullptr;
    if (!filter || !t->IsVisible()) continue;
    tstring all(filter);
    bool matched = false;
    for (size_t start = 0; start <= all.size() && !matched;) {
      size_t end = all.find(u';', start);
      if (end == tstring::npos) end = all.size();
      tstring pattern = all.substr(start, end - start);
      if (IsAMatch(path, pattern.c_str())) matched = true;
      start = end + 1;
    }
    if (!matched) continue;
    if (ExtensionMatches(ext, t->GetDefaultExt())) return i;
    if (first < 0) first = i;
  }
  return first;
}

TDocTemplate *TDocManager::MatchTemplate(LPCWSTR path) {
  std::vector<TDocTemplate *> list;
  for (TDocTemplate *t = *TemplateHead; t; t = t->GetNextTemplate()) list.push_back(t);
  int index = MatchTemplateIndex(path, list.data(), static_cast<int>(list.size()));
  return index < 0 ? nullptr : list[static_cast<size_t>(index)];
}

TDocument *TDocManager::GetCurrentDoc() {
  HWND focus = ::GetFocus();
  for (TDocument *doc : DocList)
    if (TDocument *d = doc->DocWithFocus(focus)) return d;
  return nullptr;
}

TDocument *TDocManager::FindDocument(LPCWSTR path) {
  for (TDocument *doc : DocList) {
    LPCWSTR p = doc->GetDocPath();
    if (!path) {
      if (!p) return doc;
    } else if (p && lstrcmpiW(p, path) == 0) {
      return doc;
    }
  }
  return nullptr;
}

void TDocManager::FileOpen() { CreateAnyDoc(nullptr, 0); }
void TDocManager::FileNew() { CreateAnyDoc(nullptr, dtNewDoc); }

void TDocManager::FileClose() {
  TDocument *doc = GetCurrentDoc();
  if (!doc) return;
  TDocument &root = doc->RootDocument();
  if (!root.CanClose()) return;
  if (!root.Close()) {
    PostDocError(root, IDS_UNABLECLOSE, MB_OK);
    return;
  }
  delete &root;
}

void TDocManager::FileSave() {
  TDocument *doc = GetCurrentDoc();
  if (!doc) return;
  if (!doc->GetDocPath()) {
    FileSaveAs();
    return;
  }
  if (!doc->IsDirty() && !(Mode & dmSaveEnable)) return;
  if (!doc->Commit(true)) PostDocError(*doc, 32516, MB_OK);
}

void TDocManager::FileSaveAs() {
  TDocument *doc = GetCurrentDoc();
  if (!doc) return;
  if (!SelectAnySave(*doc, true)) return;
  if (!doc->Commit(true)) PostDocError(*doc, 32516, MB_OK);
}

void TDocManager::FileRevert() {
  TDocument *doc = GetCurrentDoc();
  if (!doc) return;
  TDocument &root = doc->RootDocument();
  if (!root.GetDocPath()) return;
  if (!root.IsDirty()) {
    PostDocError(root, IDS_NOTCHANGED, MB_OK);
    return;
  }
  if (PostDocError(root, IDS_CONFIRMREVERT, MB_OKCANCEL) == IDOK) root.Revert(false);
}

void TDocManager::ViewCreate() {
  if (TDocument *doc = GetCurrentDoc()) CreateAnyView(*doc);
}

uint TDocManager::PostDocError(TDocument &doc, uint sid, uint choice) {
  tstring text = LoadManagerString(sid);
  HWND owner = nullptr;
  if (Application && Application->GetMainWindow())
    owner = Application->GetMainWindow()->GetHandle();
  uint icon = choice == MB_OK ? MB_ICONEXCLAMATION : MB_ICONQUESTION;
  return static_cast<uint>(::MessageBoxW(owner, text.c_str(), doc.GetTitle(), choice | icon));
}

void TDocManager::PostEvent(int id, TView &view) {
  if (Application) {
    if (id == dnCreate) Application->EvNewView(view);
    if (id == dnClose) Application->EvCloseView(view);
    if (TWindow *main = Application->GetMainWindow(); main && main->GetHandle())
      main->HandleMessage(WM_OWLVIEW, static_cast<TParam1>(id), reinterpret_cast<TParam2>(&view));
  }
}

void TDocManager::PostEvent(int id, TDocument &doc) {
  if (Application)
    if (TWindow *main = Application->GetMainWindow(); main && main->GetHandle())
      main->HandleMessage(WM_OWLDOCUMENT, static_cast<TParam1>(id),
                          reinterpret_cast<TParam2>(&doc));
}

void TDocManager::UpdateFileMenu(TMenu &menu) {
  bool any = !DocList.empty();
  for (uint id : {CM_FILESAVE, CM_FILESAVEAS, CM_FILECLOSE, CM_FILEREVERT})
    menu.EnableMenuItem(id, MF_BYCOMMAND | (any ? MF_ENABLED : MF_GRAYED));
}

bool TDocManager::EvCanClose() {
  for (TDocument *doc : std::vector<TDocument *>(DocList))
    if (!doc->CanClose()) return false;
  return true;
}

void TDocManager::EvCanCloseQuery() { EvCanClose(); }

int TDocManager::SelectDocType(TDocTemplate **list, int count) {
  (void)list;
  return count > 0 ? 0 : -1;
}

int TDocManager::SelectViewType(TDocTemplate **list, int count) {
  (void)list;
  return count > 0 ? 0 : -1;
}

int TDocManager::SelectDocPath(TDocTemplate **list, int count, LPWSTR path, int buflen, long flags,
                               bool save, TDocument *doc) {
  (void)doc;
  if (!list || count <= 0 || !path || buflen <= 0) return 0;
  int preselected = 0;
  for (int i = 0; i < count && !preselected; ++i)
    if (list[i]->IsFlagSet(dtSelected)) preselected = i + 1;
  if (!preselected) preselected = 1;
  TDocTemplate *pre = list[preselected - 1];
  TDvOpenSaveData data(static_cast<DWORD>((pre->GetFlags() | flags) & 0xFFFF & ~0x2E0), nullptr,
                       nullptr, pre->GetDirectory(), pre->GetDefaultExt(), preselected, list,
                       count);
  data.Grow(buflen);
  // The caller's text, cut to its own buffer, is the proposed name.
  tstring proposed(path, std::find(path, path + buflen, u'\0'));
  data.SetFileName(proposed.c_str());
  TWindow *owner = Application ? Application->GetMainWindow() : nullptr;
  int result =
      save ? TDvFileSaveDialog(owner, data).Execute() : TDvFileOpenDialog(owner, data).Execute();
  if (result != IDOK) return 0;
  // A chosen path longer than the caller's buffer is never handed back cut.
  size_t length = qv::StrLen(data.FileName);
  if (length >= static_cast<size_t>(buflen)) return 0;
  std::copy(data.FileName, data.FileName + length + 1, path);
  int chosen = data.FilterIndex;
  if (chosen < 1 || chosen > count) chosen = preselected;
  for (int i = 0; i < count; ++i) {
    if (i + 1 == chosen)
      list[i]->SetFlag(dtSelected);
    else
      list[i]->ClearFlag(dtSelected);
  }
  if (path[0]) {
    // The template that opens the chosen path, when it is one of the list.
    TDocTemplate *match = MatchTemplate(path);
    for (int i = 0; i < count; ++i)
      if (list[i] == match) return i + 1;
  }
  return chosen;
}

void TDocManager::CeFileNew(TCommandEnabler &ce) {
  ce.Enable(GetNewTemplates(nullptr, 0, true) > 0);
}
void TDocManager::CeFileOpen(TCommandEnabler &ce) {
  ce.Enable(GetNewTemplates(nullptr, 0, false) > 0);
}
void TDocManager::CeFileSave(TCommandEnabler &ce) {
  TDocument *doc = GetCurrentDoc();
  ce.Enable(doc && (doc->IsDirty() || (Mode & dmSaveEnable)));
}
void TDocManager::CeFileSaveAs(TCommandEnabler &ce) { ce.Enable(GetCurrentDoc() != nullptr); }
void TDocManager::CeFileRevert(TCommandEnabler &ce) {
  TDocument *doc = GetCurrentDoc();
  ce.Enable(doc && !(Mode & dmNoRevert) && doc->IsDirty() && doc->GetDocPath());
}
void TDocManager::CeFileClose(TCommandEnabler &ce) { ce.Enable(GetCurrentDoc() != nullptr); }
void TDocManager::CeViewCreate(TCommandEnabler &ce) { ce.Enable(GetCurrentDoc() != nullptr); }

DEFINE_RESPONSE_TABLE(TDocManager)
EV_COMMAND(CM_FILENEW, CmFileNew), EV_COMMAND(CM_FILEOPEN, CmFileOpen),
    EV_COMMAND(CM_FILESAVE, CmFileSave), EV_COMMAND(CM_FILESAVEAS, CmFileSaveAs),
    EV_COMMAND(CM_FILEREVERT, CmFileRevert), EV_COMMAND(CM_FILECLOSE, CmFileClose),
    EV_COMMAND(CM_VIEWCREATE, CmViewCreate), EV_COMMAND_ENABLE(CM_FILENEW, CeFileNew),
    EV_COMMAND_ENABLE(CM_FILEOPEN, CeFileOpen), EV_COMMAND_ENABLE(CM_FILESAVE, CeFileSave),
    EV_COMMAND_ENABLE(CM_FILESAVEAS, CeFileSaveAs), EV_COMMAND_ENABLE(CM_FILEREVERT, CeFileRevert),
    EV_COMMAND_ENABLE(CM_FILECLOSE, CeFileClose), EV_COMMAND_ENABLE(CM_VIEWCREATE, CeViewCreate),
    OWL_EV_ENTRY_(WM_OWLDOCUMENT, 0, 0, return self.EvCanClose() ? 1 : 0;), END_RESPONSE_TABLE;

}  // namespace owl
