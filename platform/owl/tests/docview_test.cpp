/*
 * Drives the document manager through its file commands and direct calls, and checks what
 * documents, views and the application record. Documents write to the shared g_log, while each
 * view keeps its own list of notifications and the application lists views as they come and go.
 * Templates join the list at head when constructed, so tests that need them make them before
 * asking the fixture for its manager. Message boxes and the file chooser are replaced by functions
 * that answer at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/owl/owl.h"
#include "platform/testing/win_testing.h"
#include "platform/win/msgbox.h"

using namespace owl;

namespace {

std::vector<std::string> g_log;

// A document that records the calls the manager makes.
class TLogDoc : public TDocument {
 public:
  explicit TLogDoc(TDocument *parent = nullptr) : TDocument(parent) {}
  bool InitDoc() override {
    // Logged before the result is decided, so a refused attempt leaves its trace too.
    g_log.push_back("InitDoc");
    return !FailInit;
  }
  bool Open(int mode, LPCWSTR path) override {
    g_log.push_back("Open " + std::to_string(mode));
    // When FailOpen is set the base Open is not reached, so the failure happens before the
    // document counts as open.
    return !FailOpen && TDocument::Open(mode, path);
  }
  bool Close() override {
    g_log.push_back("Close");
    return TDocument::Close();
  }
  bool Revert(bool clear) override {
    g_log.push_back(std::string("Revert ") + (clear ? "1" : "0"));
    return TDocument::Revert(clear);
  }
  bool Commit(bool force) override {
    g_log.push_back("Commit");
    return TDocument::Commit(force);
  }
  // Static because the manager creates the documents itself through a template, leaving a test no
  // object to set beforehand. SetUp clears both, or a failure asked for in one test would carry
  // over to the next.
  static bool FailInit, FailOpen;
};
bool TLogDoc::FailInit = false;
bool TLogDoc::FailOpen = false;

// A view that records the notifications it hears; event 101 answers Answer.
class TLogView : public TView {
 public:
  explicit TLogView(TDocument &doc) : TView(doc) {}
  static LPCWSTR StaticName() { return u"Log View"; }
  LPCWSTR GetViewName() override { return StaticName(); }
  bool VnDocOpened(int mode) { return Note("opened " + std::to_string(mode)); }
  bool VnDocClosed(int) { return Note("closed"); }
  bool VnRevert(bool clear) { return Note(std::string("revert ") + (clear ? "1" : "0")); }
  bool VnCustom(TParam2 item) {
    // Noted before answering, so a view that answers false has still recorded the event.
    Note("custom " + std::to_string(item));
    return Answer;
  }
  bool Note(const std::string &s) {
    Heard.push_back(s);
    return true;
  }
  std::vector<std::string> Heard;
  bool Answer = true;
  DECLARE_RESPONSE_TABLE(TLogView);
};
// clang-format off
DEFINE_RESPONSE_TABLE(TLogView)
  EV_VN_DOCOPENED,
  EV_VN_DOCCLOSED,
  EV_VN_REVERT,
  EV_OWLVIEW(101, VnCustom),
END_RESPONSE_TABLE;
// clang-format on

using TLogTemplate = TDocTemplateT<TLogDoc, TLogView>;

class TLogApp : public TApplication {
 public:
  TLogApp() : TApplication(u"DocView") {}
  void EvNewView(TView &view) override { Events.push_back(std::string("new ") + Name(view)); }
  // The view may be in its destructor: only its TView part is used.
  void EvCloseView(TView &view) override {
    // During the base destructor a virtual call for the name would no longer reach TLogView, so
    // the view is logged by its id.
    Events.push_back("close " + std::to_string(view.GetViewId()));
  }
  static std::string Name(TView &view) { return qv::Utf16ToUtf8(view.GetViewName()); }
  std::vector<std::string> Events;
};

// The manager's current document is the one the test names.
class TTestManager : public TDocManager {
 public:
  TTestManager(TApplication *app, TDocTemplate *&head) : TDocManager(dmMDI, app, head) {}
  // Falls back to the real lookup while Current is null. The pointer doesn't follow the document's
  // life: a test that closes the document must reset it before the manager asks again.
  TDocument *GetCurrentDoc() override { return Current ? Current : TDocManager::GetCurrentDoc(); }
  TDocument *Current = nullptr;
};

class DocViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::testing::ResetWindowSystem();
    g_log.clear();
    TLogDoc::FailInit = TLogDoc::FailOpen = false;
    // The function keeps a pointer to this fixture, so TearDown has to remove it before the
    // fixture is gone.
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      Boxes.push_back(qv::Utf16ToUtf8(r.text));
      return BoxAnswer;
    });
  }
  void TearDown() override {
    app.SetDocManager(nullptr);
    qv::win::SetMessageBoxService(nullptr);
    qv::commdlg::SetFileForm(nullptr);
    qv::testing::ResetWindowSystem();
  }
  // A manager over the templates registered at head so far.
  TTestManager &Manager() {
    // Made on the first call and reused after that. The fixture is new for each test, so the
    // pointer starts out null every time.
    if (!manager) {
      manager = new TTestManager(&app, head);
      app.SetDocManager(manager);
    }
    return *manager;
  }
  void ChoosePath(const std::u16string &path, DWORD filterIndex = 1) {
    // Captures by copy, since the path passed in is often a temporary that is gone when the
    // chooser is opened.
    qv::commdlg::SetFileForm([=](OPENFILENAMEW &ofn, bool) {
      // A path too long for the caller's buffer is cut and still terminated.
      wcsncpy_s(ofn.lpstrFile, ofn.nMaxFile, path.c_str(), _TRUNCATE);
      ofn.nFilterIndex = filterIndex;
      return true;
    });
  }

  TLogApp app;
  TDocTemplate *head = nullptr;
  TTestManager *manager = nullptr;
  std::vector<std::string> Boxes;
  int BoxAnswer = IDOK;
};

TEST_F(DocViewTest, NewDocumentsAreNamedInTurnAndGetAViewAnnounced) {
  TLogTemplate tpl(u"Log", u"*.log", nullptr, u"log", dtAutoDelete, app.GlobalModuleRef(), head);
  TDocManager &dm = Manager();
  TEventHandler::TEventInfo cmd(WM_COMMAND, CM_FILENEW);
  // Find looks up the handler and stores it in cmd, so it must succeed before Dispatch can use
  // cmd.
  ASSERT_TRUE(dm.Find(cmd));
  dm.Dispatch(cmd, CM_FILENEW, 0);
  ASSERT_EQ(dm.GetDocList().size(), 1u);
  TDocument *first = dm.GetDocList()[0];
  EXPECT_STREQ(qv::Utf16ToUtf8(first->GetTitle()).c_str(), "Document1");
  EXPECT_EQ(first->GetDocPath(), nullptr);
  EXPECT_EQ(first->GetTemplate(), &tpl);
  EXPECT_EQ(g_log, (std::vector<std::string>{"InitDoc"}));  // a new document is not opened
  ASSERT_EQ(first->GetViews().size(), 1u);
  EXPECT_EQ(app.Events, (std::vector<std::string>{"new Log View"}));

  // Closing the first keeps the count going: the next is Document2.
  uint viewId = first->GetViews()[0]->GetViewId();
  // The view dies with its document, which is why its id was read first. The document also leaves
  // the manager's list: after the next FileNew the list has one entry, not two.
  delete first;
  EXPECT_EQ(app.Events.back(), "close " + std::to_string(viewId));
  dm.FileNew();
  ASSERT_EQ(dm.GetDocList().size(), 1u);
  EXPECT_STREQ(qv::Utf16ToUtf8(dm.GetDocList()[0]->GetTitle()).c_str(), "Document2");
  EXPECT_EQ(dm.FindDocument(nullptr), dm.GetDocList()[0]);  // the untitled one
}

TEST_F(DocViewTest, OpenAsksForAPathOpensTheFileAndRefusesItTwice) {
  TLogTemplate tpl(u"Log", u"*.log", nullptr, u"log", dtAutoOpen | dtAutoDelete,
                   app.GlobalModuleRef(), head);
  TDocManager &dm = Manager();
  ChoosePath(u"/data/Run.log");
  dm.FileOpen();
  ASSERT_EQ(dm.GetDocList().size(), 1u);
  TDocument *doc = dm.GetDocList()[0];
  // InitDoc comes before Open, so a document can prepare itself before any file is touched.
  EXPECT_EQ(g_log, (std::vector<std::string>{"InitDoc", "Open 1"}));
  EXPECT_STREQ(qv::Utf16ToUtf8(doc->GetDocPath()).c_str(), "/data/Run.log");
  EXPECT_STREQ(qv::Utf16ToUtf8(doc->GetTitle()).c_str(), "Run.log");
  EXPECT_TRUE(doc->IsOpen());

  // The same file in other letters: no second document, the user is told.
  ChoosePath(u"/data/RUN.LOG");
  dm.FileOpen();
  EXPECT_EQ(dm.GetDocList().size(), 1u);
  EXPECT_EQ(Boxes, (std::vector<std::string>{"Document already loaded."}));

  // A cancelled chooser or a failed open makes nothing.
  qv::commdlg::SetFileForm(nullptr);
  dm.FileOpen();
  ChoosePath(u"/data/Other.log");
  TLogDoc::FailOpen = true;
  // The document already exists when its Open fails, so the manager has to give it up again for
  // the count to stay at one.
  dm.FileOpen();
  EXPECT_EQ(dm.GetDocList().size(), 1u);
}

TEST_F(DocViewTest, TemplatesFromRegistrationTables) {
  BEGIN_REGISTRATION(reg)
  REGDATA(description, u"Trace File")
  REGDATA(extension, u"trc")
  REGDATA(docfilter, u"*.trc;*.old")
  REGDOCFLAGS(0x4C200006)
  REGFORMAT(0, u"TraceData", 1, 8, 3)
  END_REGISTRATION;
  TLogTemplate tpl(reg, app.GlobalModuleRef(), head);
  EXPECT_STREQ(qv::Utf16ToUtf8(tpl.GetDescription()).c_str(), "Trace File");
  EXPECT_STREQ(qv::Utf16ToUtf8(tpl.GetDefaultExt()).c_str(), "trc");
  EXPECT_STREQ(qv::Utf16ToUtf8(tpl.GetFileFilter()).c_str(), "*.trc;*.old");
  EXPECT_EQ(tpl.GetFlags(), 0x4C200006);
  EXPECT_TRUE(tpl.IsFlagSet(dtAutoDelete) && tpl.IsFlagSet(dtAutoOpen) &&
              tpl.IsFlagSet(dtRegisterExt));
  // A format is kept as a single text under "format" and its index, with the name and the three
  // numbers joined by commas.
  EXPECT_STREQ(qv::Utf16ToUtf8(tpl.GetRegList()["format0"]).c_str(), "TraceData,1,8,3");
  // A key that was not registered gives null, not an empty text.
  EXPECT_EQ(tpl.GetRegList()["progid"], nullptr);

  TLogTemplate readOnly(u"RO", u"*.ro", nullptr, u"ro", dtReadOnly, app.GlobalModuleRef(), head);
  TLogTemplate hidden(u"Hidden", u"*.h", nullptr, u"h", dtHidden, app.GlobalModuleRef(), head);
  TDocManager &dm = Manager();
  TDocTemplate *list[4] = {};
  // With no list given this only counts: tpl and readOnly make 2, and the hidden template is left
  // out.
  EXPECT_EQ(dm.GetNewTemplates(nullptr, 0, false), 2);
  EXPECT_EQ(dm.GetNewTemplates(list, 4, true), 1);  // read-only is not offered for New
  EXPECT_EQ(list[0], &tpl);
  EXPECT_EQ(dm.GetNewTemplates(list, 1, false), 1);  // cut at the list's size
  // Filled in by hand, because the call above had room for one template only.
  list[1] = &readOnly;
  char16_t text[64];
  int n = dm.GetTemplateDescription(list, 2, text, 64);
  EXPECT_EQ(qv::Utf16ToUtf8(text), "Trace File|*.trc;*.old|RO|*.ro|");
  // Each text counts with its bar: 11 for "Trace File|", 12 for "*.trc;*.old|", 3 for "RO|" and 5
  // for "*.ro|" make 31.
  EXPECT_EQ(n, 31);
  // Six characters hold five letters and the terminator. The result is still the full length, so a
  // caller can tell that the text was cut.
  EXPECT_EQ(dm.GetTemplateDescription(list, 2, text, 6), 31);  // cut, still terminated
  EXPECT_EQ(qv::Utf16ToUtf8(text), "Trace");

  // A clone goes to the list it is given, with the same texts.
  TDocTemplate *otherHead = nullptr;
  // The clone is a heap object that belongs to the caller.
  std::unique_ptr<TDocTemplate> clone(tpl.Clone(nullptr, otherHead));
  EXPECT_EQ(otherHead, clone.get());
  EXPECT_STREQ(qv::Utf16ToUtf8(clone->GetFileFilter()).c_str(), "*.trc;*.old");
}

TEST_F(DocViewTest, IsAMatchPatterns) {
  // Only the last part of the path is compared, so "/d.txt/a" fails against "*.txt", and the whole
  // of that part must fit, which rules out "a.txt.bak". A question mark stands for exactly one
  // character. "*.*" also takes names without a dot, blanks around a pattern are ignored, and an
  // empty pattern or a null path matches nothing.
  struct Case {
    const char16_t *path, *pattern;
    bool match;
  } cases[] = {
      {u"a.txt", u"*.txt", true},     {u"A.TXT", u"*.txt", true}, {u"/d/a.txt", u"*.txt", true},
      {u"/d.txt/a", u"*.txt", false}, {u"ab.c", u"a?.c", true},   {u"abc.c", u"a?.c", false},
      {u"a.c", u"a?.c", false},       {u"noext", u"*.*", true},   {u"a.txt.bak", u"*.txt", false},
      {u"a.txt", u" *.txt ", true},   {u"a.txt", u"", false},     {nullptr, u"*.txt", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TDocManager::IsAMatch(c.path, c.pattern), c.match)
        << (c.path ? qv::Utf16ToUtf8(c.path) : "null") << " ~ " << qv::Utf16ToUtf8(c.pattern);
}

TEST_F(DocViewTest, MatchTemplateWalksFiltersThenDefaultExtensions) {
  TLogTemplate rec(u"Rec", u"*.zeltvo;*.zeldat", nullptr, u"zeltvo", 0, app.GlobalModuleRef(),
                   head);
  TLogTemplate hidden(u"Txt", u"*.txt", nullptr, u"txt", dtHidden, app.GlobalModuleRef(), head);
  TLogTemplate noFilter(u"Any", nullptr, nullptr, u"any", 0, app.GlobalModuleRef(), head);
  TLogTemplate old(u"Old", u"*.dat;*.zeldat", nullptr, u"zeldat", 0, app.GlobalModuleRef(), head);
  TLogTemplate wild(u"Wild", u"*.w*", nullptr, u"w*", 0, app.GlobalModuleRef(), head);
  TDocManager &dm = Manager();
  // The filter has to match before the default extension counts: "a.any" has the right extension
  // for noFilter and still finds nothing. Among templates whose filter fits, one whose extension
  // fits too wins over an earlier one, so "y.zeldat" passes over rec, registered first, and goes
  // to old. If no extension fits, the filter match alone is enough, as for "q.dat".
  struct Case {
    const char16_t *path;
    TDocTemplate *tpl;
  } cases[] = {
      {u"/r/x.ZELTVO", &rec},  // default extension ignoring case
      {u"y.zeldat", &old},     // both filters match; only the second's extension does
      {u"q.dat", &old},        // filter match without an extension match
      {u"z.txt", nullptr},     // hidden
      {u"a.any", nullptr},     // no filter
      {u"b.wxyz", &wild},      // * at the end of the default extension
  };
  for (const Case &c : cases) EXPECT_EQ(dm.MatchTemplate(c.path), c.tpl) << qv::Utf16ToUtf8(c.path);
}

TEST_F(DocViewTest, CloseRefusedByCanCloseKeepsTheDocument) {
  TLogTemplate tpl(u"Log", u"*.log", nullptr, u"log", dtAutoOpen | dtAutoDelete,
                   app.GlobalModuleRef(), head);
  TTestManager &dm = Manager();
  TDocument *doc = dm.CreateDoc(&tpl, u"/d/a.log");
  ASSERT_NE(doc, nullptr);
  dm.Current = doc;
  doc->SetDirty();
  // Set ahead of the call, since the box is answered while FileClose is still running.
  BoxAnswer = IDCANCEL;  // the save question is cancelled
  dm.FileClose();
  ASSERT_EQ(dm.GetDocList().size(), 1u);
  EXPECT_FALSE(app.CanClose());  // the application's close query asks the documents
  // One question came from FileClose and one from the application's CanClose.
  EXPECT_EQ(Boxes.size(), 2u);

  BoxAnswer = IDNO;  // close without saving: the changes are dropped
  // Drops the entries from creating the document, so the comparison below sees the closing calls
  // only.
  g_log.clear();
  uint viewId = doc->GetViews()[0]->GetViewId();
  dm.FileClose();
  // The document has been deleted, so the manager must not be left pointing at it.
  dm.Current = nullptr;
  EXPECT_TRUE(dm.GetDocList().empty());
  // Answering No reverts with clear set and then closes; Commit is not called.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Revert 1", "Close"}));
  EXPECT_EQ(app.Events.back(), "close " + std::to_string(viewId));
}

TEST_F(DocViewTest, RevertAsksOnlyForAChangedDocument) {
  TLogTemplate tpl(u"Log", u"*.log", nullptr, u"log", dtAutoOpen, app.GlobalModuleRef(), head);
  TTestManager &dm = Manager();
  TDocument *doc = dm.CreateDoc(&tpl, u"/d/a.log");
  ASSERT_NE(doc, nullptr);
  auto *view = dynamic_cast<TLogView *>(doc->GetViewList());
  ASSERT_NE(view, nullptr);
  dm.Current = doc;
  // CreateDoc has logged its own calls; from here on, an empty log means that nothing was
  // reverted.
  g_log.clear();
  dm.FileRevert();
  EXPECT_EQ(Boxes, (std::vector<std::string>{"The document has not been changed."}));
  doc->SetDirty();
  BoxAnswer = IDCANCEL;
  dm.FileRevert();
  EXPECT_TRUE(g_log.empty());
  BoxAnswer = IDOK;
  dm.FileRevert();
  // An accepted revert passes clear as false, unlike the one made when closing without saving.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Revert 0"}));
  EXPECT_EQ(view->Heard.back(), "revert 0");
  EXPECT_FALSE(doc->IsDirty());
  // The notice for the unchanged document, the cancelled question and the accepted one; the last
  // is at index 2.
  ASSERT_EQ(Boxes.size(), 3u);
  EXPECT_NE(Boxes[2].find("revert to the last saved version"), std::string::npos);
}

TEST_F(DocViewTest, NotifyViewsSkipsTheExcludedViewAndAndsTheAnswers) {
  TLogTemplate tpl(u"Log", u"*.log", nullptr, u"log", 0, app.GlobalModuleRef(), head);
  Manager();
  // Built by hand instead of through CreateDoc, so the template has to be set here and the views
  // attach themselves through their constructors.
  auto *doc = new TLogDoc;
  doc->SetTemplate(&tpl);
  auto *a = new TLogView(*doc);
  auto *b = new TLogView(*doc);
  // The third argument names the view to leave out, here a, as if it were the source of the
  // change.
  EXPECT_TRUE(doc->NotifyViews(101, 7, a));
  EXPECT_TRUE(a->Heard.empty());
  EXPECT_EQ(b->Heard, (std::vector<std::string>{"custom 7"}));
  b->Answer = false;
  // One false is enough to make the whole result false, even though a answers true.
  EXPECT_FALSE(doc->NotifyViews(101, 8));
  EXPECT_EQ(a->Heard.size(), 1u);  // every view hears it, whatever the answers
  // The query returns the view that accepts the event. Since b still answers false, that has to be
  // a.
  EXPECT_EQ(doc->QueryViews(101, 9), a);
  // An event without a handler counts as agreement, so views need to handle only what concerns
  // them.
  EXPECT_TRUE(doc->NotifyViews(55));  // nobody handles it
  // Opening without a path still notifies the views and passes the mode on.
  doc->Open(ofReadWrite, nullptr);
  EXPECT_EQ(a->Heard.back(), "opened 3");
  delete b;
  EXPECT_EQ(doc->GetViews().size(), 1u);
  delete doc;  // takes its remaining view with it
}

TEST_F(DocViewTest, VnIsWindowFindsTheDocumentOfAWindow) {
  TLogTemplate tpl(u"Log", u"*.log", nullptr, u"log", 0, app.GlobalModuleRef(), head);
  TTestManager &dm = Manager();
  auto *parent = new TLogDoc;
  auto *child = new TLogDoc(parent);
  auto *view = new TWindowView(*child);
  view->Create();
  EXPECT_EQ(child->GetParentDoc(), parent);
  EXPECT_EQ(&child->RootDocument(), parent);
  // HasFocus speaks for a document's own views, so the parent says no even though its child says
  // yes. DocWithFocus also searches the children and returns the one that owns the window.
  EXPECT_TRUE(child->HasFocus(view->GetHandle()));
  EXPECT_FALSE(parent->HasFocus(view->GetHandle()));
  EXPECT_EQ(parent->DocWithFocus(view->GetHandle()), child);
  EXPECT_EQ(parent->DocWithFocus(nullptr), nullptr);
  ::SetFocus(view->GetHandle());
  // The qualified call bypasses the override in TTestManager, so it is the real lookup by focus
  // window that is tested.
  EXPECT_EQ(dm.TDocManager::GetCurrentDoc(), child);
  delete parent;  // its child and the child's view go with it
  EXPECT_TRUE(dm.GetDocList().empty());
}

TEST_F(DocViewTest, TheLastViewTakesAnAutoDeleteDocumentWithIt) {
  TLogTemplate keep(u"Keep", u"*.k", nullptr, u"k", 0, app.GlobalModuleRef(), head);
  TLogTemplate drop(u"Drop", u"*.d", nullptr, u"d", dtAutoDelete, app.GlobalModuleRef(), head);
  TDocManager &dm = Manager();
  TDocument *kept = dm.CreateDoc(&keep, nullptr, nullptr, dtNewDoc);
  TDocument *dropped = dm.CreateDoc(&drop, nullptr, nullptr, dtNewDoc);
  ASSERT_TRUE(kept && dropped);
  // Each document loses its only view. The one without dtAutoDelete stays in the list with no
  // views at all, and the other is deleted, so dropped must not be used after this.
  delete kept->GetViewList();
  delete dropped->GetViewList();
  ASSERT_EQ(dm.GetDocList().size(), 1u);
  EXPECT_EQ(dm.GetDocList()[0], kept);
  // With neither a template nor a path there is nothing to create a document from, and the result
  // is null.
  EXPECT_EQ(dm.CreateDoc(nullptr, nullptr), nullptr);
  TLogDoc::FailInit = true;
  // A document whose InitDoc refuses must not stay in the list, so the count is still the one kept
  // document.
  EXPECT_EQ(dm.CreateDoc(&keep, nullptr, nullptr, dtNewDoc), nullptr);
  EXPECT_EQ(dm.GetDocList().size(), 1u);
}

}  // namespace
