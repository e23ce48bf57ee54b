// Documents and views.
#include "platform/owl/docview/docview.h"

#include <algorithm>

#include "platform/base/utf16.h"
#include "platform/base/wcrt.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/docview/docmanag.h"
#include "platform/owl/menus/menu.h"

namespace owl {

namespace {

template <class T>
void Erase(std::vector<T *> &list, T *item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// A path without a separator is its own title. "C:\docs\a.txt" gives "a.txt", and a path that ends
// in a separator gives an empty text.
tstring FileTitleOf(const tstring &path) {
  size_t slash = path.find_last_of(u"/\\");
  return slash == tstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A child shares its parent's manager but stays out of DocList, so Listed remains false and its
// destructor posts no dnClose for it. With no application object or manager, DocManager stays
// null, which the methods below test for.
TDocument::TDocument(TDocument *parent) : ParentDoc(parent) {
  if (parent) {
    DocManager = parent->DocManager;
    parent->ChildDocs.push_back(this);
    return;
  }
  TApplication *app = GetApplicationObject();
  DocManager = app ? app->GetDocManager() : nullptr;
  if (DocManager) {
    DocManager->DocList.push_back(this);
    Listed = true;
  }
}

TDocument::TDocument(TDocManager *manager) : DocManager(manager) {}

// Each child erases itself from ChildDocs in Unlist, and each view erases itself from Views in
// DetachView, which is what ends the first two loops. Destroying makes DetachView return false, so
// a dying view does not delete the document a second time.
TDocument::~TDocument() {
  Destroying = true;
  while (!ChildDocs.empty()) delete ChildDocs.back();
  while (!Views.empty()) {
    TView *view = Views.back();
    if (DocManager) DocManager->PostEvent(dnClose, *view);  // while the view is whole
    delete view;
  }
  // Walks a copy, so a stream that detaches itself while being deleted does not disturb the loop.
  for (TStream *s : std::vector<TStream *>(Streams)) delete s;
  Streams.clear();
  if (DocManager && Listed) DocManager->PostEvent(dnClose, *this);
  Unlist();
}

void TDocument::Unlist() {
  if (ParentDoc) {
    Erase(ParentDoc->ChildDocs, this);
    ParentDoc = nullptr;
  }
  if (Listed && DocManager) Erase(DocManager->DocList, this);
  Listed = false;
}

TInStream *TDocument::InStream(int, LPCWSTR) { return nullptr; }
TOutStream *TDocument::OutStream(int, LPCWSTR) { return nullptr; }

// This base version opens no file; it records the mode and tells the views. Mode 0 is stored as
// ofRead because IsOpen takes a zero OpenMode, with no stream attached, as closed.
bool TDocument::Open(int mode, LPCWSTR path) {
  if (path) SetDocPath(path);
  OpenMode = mode ? mode : ofRead;
  NotifyViews(vnDocOpened, OpenMode);
  return true;
}

// The first child that refuses ends the walk with this document still open, but children closed
// before it stay closed.
bool TDocument::Close() {
  for (TDocument *child : ChildDocs)
    if (child->IsOpen() && !child->Close()) return false;
  if (!IsOpen()) return true;
  OpenMode = 0;
  NotifyViews(vnDocClosed, 0);
  return true;
}

// Children commit before the views are asked. DirtyFlag is cleared only after every one has
// agreed, so a refusal leaves this document dirty, though earlier children may already have
// committed.
bool TDocument::Commit(bool force) {
  for (TDocument *child : ChildDocs)
    if (!child->Commit(force)) return false;
  if (!NotifyViews(vnCommit, force)) return false;
  DirtyFlag = false;
  return true;
}

bool TDocument::Revert(bool clear) {
  for (TDocument *child : ChildDocs)
    if (!child->Revert(clear)) return false;
  if (!NotifyViews(vnRevert, clear)) return false;
  DirtyFlag = false;
  return true;
}

TDocument &TDocument::RootDocument() {
  TDocument *doc = this;
  while (doc->ParentDoc) doc = doc->ParentDoc;
  return *doc;
}

bool TDocument::SetDocPath(LPCWSTR path) {
  DocPath = path ? path : u"";
  if (!DocPath.empty()) SetTitle(FileTitleOf(DocPath).c_str());
  return true;
}

void TDocument::SetTitle(LPCWSTR title) {
  Title = title ? title : u"";
  // A lone view gets index 0, meaning no number. With three views they get 1, 2 and 3.
  int index = Views.size() > 1 ? 1 : 0;
  for (TView *view : Views) view->SetDocTitle(Title.c_str(), index ? index++ : 0);
}

bool TDocument::IsDirty() {
  if (DirtyFlag) return true;
  for (TDocument *child : ChildDocs)
    if (child->IsDirty()) return true;
  return QueryViews(vnIsDirty) != nullptr;
}

bool TDocument::CanClose() {
  for (TDocument *child : ChildDocs)
    if (!child->CanClose()) return false;
  return !DocManager || DocManager->FlushDoc(*this);
}

bool TDocument::HasFocus(HWND hwnd) {
  return QueryViews(vnIsWindow, reinterpret_cast<TParam2>(hwnd)) != nullptr;
}

TDocument *TDocument::DocWithFocus(HWND hwnd) {
  for (TDocument *child : ChildDocs)
    if (TDocument *doc = child->DocWithFocus(hwnd)) return doc;
  return HasFocus(hwnd) ? this : nullptr;
}

uint TDocument::PostError(uint sid, uint choice) {
  return DocManager ? DocManager->PostDocError(*this, sid, choice) : 0;
}

// Returns 0 for an unknown name, since properties count from 1. The search stops at this class's
// NextProperty, so a subclass with further properties has to search those itself.
int TDocument::FindProperty(LPCWSTR name) {
  if (!name) return 0;
  for (int i = 1; i < NextProperty; ++i)
    if (qv::StrCmp(name, PropertyName(i)) == 0) return i;
  return 0;
}

int TDocument::PropertyFlags(int index) {
  switch (index) {
    case DocumentClass:
    case TemplateName:
    case StoragePath:
    case DocTitle:
      return pfGetText;
    case ViewCount:
      return pfGetBinary | pfGetText;
    default:
      return 0;
  }
}

LPCWSTR TDocument::PropertyName(int index) {
  static const char16_t *const names[] = {u"",          u"DocumentClass", u"TemplateName",
                                          u"ViewCount", u"StoragePath",   u"DocTitle"};
  return index > 0 && index < NextProperty ? names[index] : nullptr;
}

// With a buffer, textLen counts the terminator: "Report" with textLen 4 stores "Rep" and a zero,
// and returns 3. Without a buffer the full text length is returned.
int TDocument::GetProperty(int index, void *dest, int textLen) {
  tstring text;
  switch (index) {
    case DocumentClass:
      text = u"TDocument";
      break;
    case TemplateName:
      if (Template) text = Template->GetDescription();
      break;
    case ViewCount:
      // A textLen of 0 selects the binary form, and the result is then the size of the value, not
      // a text length.
      if (textLen == 0) {
        if (dest) *static_cast<int *>(dest) = static_cast<int>(Views.size());
        return static_cast<int>(sizeof(int));
      }
      text = qv::Utf8ToUtf16(std::to_string(Views.size()));
      break;
    case StoragePath:
      text = DocPath;
      break;
    case DocTitle:
      text = Title;
      break;
    default:
      return 0;
  }
  if (dest && textLen > 0) {
    size_t n = std::min(text.size(), static_cast<size_t>(textLen - 1));
    auto *out = static_cast<char16_t *>(dest);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return static_cast<int>(n);
  }
  return static_cast<int>(text.size());
}

bool TDocument::SetProperty(int index, const void *src) {
  if (!src) return false;
  switch (index) {
    case StoragePath:
      return SetDocPath(static_cast<const char16_t *>(src));
    case DocTitle:
      SetTitle(static_cast<const char16_t *>(src));
      return true;
    default:
      return false;
  }
}

void TDocument::AttachStream(TStream &stream) { Streams.push_back(&stream); }
void TDocument::DetachStream(TStream &stream) { Erase(Streams, &stream); }

bool TDocument::SetTemplate(TDocTemplate *tpl) {
  Template = tpl;
  return true;
}

void TDocument::AttachView(TView &view) { Views.push_back(&view); }

void TDocument::InitView(TView *view) {
  if (!view) return;
  // The TView constructor has normally attached the view already; the search prevents a second
  // entry.
  if (std::find(Views.begin(), Views.end(), view) == Views.end()) AttachView(*view);
  NotifyViews(vnViewOpened, reinterpret_cast<TParam2>(view), view);
  // Sent again because a new view changes the numbering: the first goes from 0 to 1 when a second
  // arrives.
  if (!Title.empty()) SetTitle(Title.c_str());
}

bool TDocument::DetachView(TView &view) {
  auto it = std::find(Views.begin(), Views.end(), &view);
  if (it == Views.end()) return false;
  Views.erase(it);
  // The document's destructor has already posted dnClose for this view and is deleting the rest,
  // so nobody is told here.
  if (Destroying) return false;
  // Called from the view's destructor: only its TView part is left.
  if (DocManager) DocManager->PostEvent(dnClose, view);
  NotifyViews(vnViewClosed, reinterpret_cast<TParam2>(&view));
  // Returning true hands the deletion to the caller, ~TView, so this object must stay valid until
  // then.
  if (Views.empty() && Template && Template->IsFlagSet(dtAutoDelete)) {
    if (IsOpen()) Close();
    return true;
  }
  if (!Title.empty()) SetTitle(Title.c_str());
  return false;
}

bool TDocument::NotifyViews(int event, TParam2 item, TView *exclude) {
  bool answer = true;
  for (TView *view : std::vector<TView *>(Views)) {
    if (view == exclude) continue;
    TEventHandler::TEventInfo info(WM_OWLVIEW, static_cast<uint>(event));
    // Dispatch stands left of the &&, so a refusal by one view does not keep later views from
    // hearing the event. Views without a handler leave the answer unchanged.
    if (view->Find(info)) answer = (view->Dispatch(info, event, item) != 0) && answer;
  }
  return answer;
}

// Unlike NotifyViews, this stops at the first non-zero answer, so later views are not asked.
TView *TDocument::QueryViews(int event, TParam2 item, TView *exclude) {
  for (TView *view : std::vector<TView *>(Views)) {
    if (view == exclude) continue;
    TEventHandler::TEventInfo info(WM_OWLVIEW, static_cast<uint>(event));
    if (view->Find(info) && view->Dispatch(info, event, item) != 0) return view;
  }
  return nullptr;
}

uint TView::NextViewId = 1;

TView::TView(TDocument &doc) : Doc(&doc), ViewId(NextViewId++) { doc.AttachView(*this); }

TView::~TView() {
  delete ViewMenu;
  TDocument *doc = Doc;
  // Cleared before detaching, so IsOK is already false for whoever is told of the closing.
  Doc = nullptr;
  if (doc && doc->DetachView(*this)) delete doc;
}

void TView::SetViewMenu(TMenuDescr *menu) {
  // Setting the same descriptor again must not delete it, as it would then be kept as a dangling
  // pointer.
  if (menu == ViewMenu) return;
  delete ViewMenu;
  ViewMenu = menu;
}

TWindowView::TWindowView(TDocument &doc, TWindow *parent) : TWindow(parent), TView(doc) {}

DEFINE_RESPONSE_TABLE1(TWindowView, TWindow)
EV_VN_ISWINDOW, END_RESPONSE_TABLE;

}  // namespace owl
