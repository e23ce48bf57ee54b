// The document manager: template listing, the limits and the sampling refusal, a path already
// open, InitDoc's notices and failures, untitled names, FindDocument, File New, closing and
// FlushDoc.
#include "trevo/docmanager/trevodocman.h"

#include "platform/owl/docview/docview.h"
#include "platform/owl/windows/mdi.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/docman_fixtures.h"
#include "utility/xzel.h"

using namespace dmtest;

namespace {

// A template with a sort order of its own.
class Ordered : public TrevoDataDocTemplate {
 public:
  // The template registers itself through head, which is why TemplateListing can drop the pointers
  // it gets from new.
  Ordered(owl::TDocTemplate *&head, int order, long flags, const char16_t *name)
      : TrevoDataDocTemplate(name, u"*.zeltvo", nullptr, u"zeltvo", flags,
                             owl::TApplication::GlobalModuleRef(), head),
        order(order) {}
  int SortOrderNumber() override { return order; }
  int order;
};

// A document whose InitDoc, CanClose and Close the test decides.
class Scripted : public DTrevoDocument {
 public:
  using DTrevoDocument::DTrevoDocument;
  // Static because the document is constructed inside CreateDoc, where a test cannot reach it
  // before InitDoc runs. The values outlive a test, so each test that changes them must set them
  // back to S_OK and true.
  static inline HRESULT initThrows = S_OK;  // a failure code is thrown as XZEL
  static inline bool initAnswer = true;
  // These can belong to the single object: they matter only after CreateDoc has returned it.
  bool canClose = true, closes = true;
  // The base version runs first and its answer is dropped, so a failure here always meets a
  // document that has been through the normal set-up. A failure code in initThrows wins over
  // initAnswer.
  bool InitDoc() override {
    DTrevoDocument::InitDoc();
    if (FAILED(initThrows)) throw XZEL(ZEL::String(u"the reason"), initThrows);
    return initAnswer;
  }
  bool CanClose() override { return canClose; }
  // With closes false the base Close is not called at all, so the document stays whole and can be
  // closed later in the same test.
  bool Close() override { return closes && DTrevoDocument::Close(); }
};

class ScriptedTemplate : public TrevoDataDocTemplate {
 public:
  ScriptedTemplate(owl::TDocTemplate *&head, long flags)
      : TrevoDataDocTemplate(u"Scripted", u"*.zeltvo", nullptr, u"zeltvo", flags,
                             owl::TApplication::GlobalModuleRef(), head) {}
  // CreateDoc gets its document from this hook, which is what allows a test to cast the result to
  // Scripted.
  owl::TDocument *ConstructDoc(owl::TDocument *parent) override { return new Scripted(parent); }
};

// Gives the interface pointer that the notices carry, for comparison with what a Recorder saw. A
// null document, one of another class and one without data all give null.
IDocument *Face(owl::TDocument *doc) {
  auto *trevo = dynamic_cast<DTrevoDocument *>(doc);
  return trevo && trevo->DataInfo() ? trevo->DataInfo()->DocumentInterface() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------

class TemplateListing : public ManagerTest {
 protected:
  // The templates are registered in the order T1 to T6 with sort numbers 5, 1, 1, 5, 0, 1. T2 is
  // hidden and T5 never offered; T5 has the lowest number, so it would come first if it were let
  // through.
  void SetUp() override {
    withDefaultTemplates = false;
    ManagerTest::SetUp();
    new Ordered(head, 5, 0, u"T1");
    new Ordered(head, 1, owl::dtHidden, u"T2");
    new Ordered(head, 1, owl::dtReadOnly, u"T3");
    new Ordered(head, 5, owl::dtReadOnlyOpen, u"T4");
    new Ordered(head, 0, owl::dtNeverOffered, u"T5");
    new Ordered(head, 1, 0, u"T6");
  }
  // Size must be above 0 here. For a size of 0 GetNewTemplates answers the full count, and the
  // loop would then read past the end of an empty list.
  std::vector<std::u16string> Names(int size, bool newDoc, int *count) {
    std::vector<owl::TDocTemplate *> list(size_t(size), nullptr);
    *count = manager->GetNewTemplates(list.data(), size, newDoc);
    std::vector<std::u16string> names;
    for (int i = 0; i < *count; ++i) names.push_back(list[size_t(i)]->GetDescription());
    return names;
  }
};

// The list is filled in registration order and sorted afterwards. With room for ten, T1, T3, T4
// and T6 become T3, T6, T1, T4. With room for three, T1, T3 and T4 are taken and T6 is lost,
// although its number 1 would have put it second.
TEST_F(TemplateListing, SortedStablyAndCutToTheList) {
  struct Case {
    int size;
    bool newDoc;
    std::vector<std::u16string> names;
  } cases[] = {
      {10, false, {u"T3", u"T6", u"T1", u"T4"}},  // ties keep registration order
      {3, false, {u"T3", u"T1", u"T4"}},          // the first three, then sorted
      {10, true, {u"T6", u"T1"}},                 // New: no read-only, no 0x00040000
  };
  for (const Case &c : cases) {
    int count = 0;
    EXPECT_EQ(Names(c.size, c.newDoc, &count), c.names) << c.size << " " << c.newDoc;
    EXPECT_EQ(count, int(c.names.size()));
  }
  // A null list of size 0 asks for the number of templates on offer without writing any, so a
  // caller can size its list first.
  EXPECT_EQ(manager->GetNewTemplates(nullptr, 0, false), 4);
  EXPECT_EQ(manager->GetNewTemplates(nullptr, 0, true), 2);
}

// ---------------------------------------------------------------------------------------

TEST_F(ManagerTest, ViewLimitNamesEightAndSkipsCreationsWithoutViews) {
  // The fixture supplies the view count, so the limit can be tested without windows. Seven open
  // views still leave room for one more; at eight the creation is refused.
  manager->views = 7;
  ASSERT_NE(NewDocument(), nullptr);
  EXPECT_TRUE(app.boxes.empty());
  manager->views = 8;
  EXPECT_EQ(NewDocument(), nullptr);
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0],
            (Box{u"Unable to open view as you already have the maximum 8 open. Close some windows "
                 u"in Quorvane Zarida and try again.",
                 u"Quorvane Zarida Document Manager", MB_ICONERROR, Trevo::kBoxViewLimit}));
  EXPECT_EQ(manager->GetDocumentCount(), 1);
  // The view count is still 8 here. A creation that makes no view is not held to the limit.
  EXPECT_NE(manager->CreateAnyDoc(nullptr, owl::dtNewDoc | owl::dtNoViewCreate), nullptr);
  EXPECT_EQ(manager->GetDocumentCount(), 2);
}

TEST_F(ManagerTest, DocumentLimitNamesThirtyTwo) {
  // The 32 creations that fill the limit must all succeed, and the refusal comes with the 33rd.
  // The fixture's view count is not touched, so the view limit does not step in first.
  for (int i = 0; i < Trevo::kMaxDocuments; ++i) ASSERT_NE(NewDocument(), nullptr) << i;
  EXPECT_TRUE(app.boxes.empty());
  EXPECT_EQ(NewDocument(), nullptr);
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0],
            (Box{u"Attempt to open or create a document failed because only 32 "
                 u"documents may be open at once",
                 u"Quorvane Zarida Document Manager", MB_ICONERROR, Trevo::kBoxDocumentLimit}));
  EXPECT_EQ(manager->GetDocumentCount(), Trevo::kMaxDocuments);
}

TEST_F(ManagerTest, WhileSamplingNothingIsMade) {
  manager->allowed = false;
  EXPECT_EQ(NewDocument(), nullptr);
  // This refusal comes through the plain message box, not through the application's boxes with an
  // id as the two limits do.
  ASSERT_EQ(plainBoxes.size(), 1u);
  EXPECT_EQ(plainBoxes[0].text, u"Stop sampling before you try to open a new file.");
  EXPECT_EQ(plainBoxes[0].caption, u"Cannot open a file while sampling.");
  // The mask 0xF0 picks the icon bits out of the box style, so the buttons may change without
  // breaking the check.
  EXPECT_EQ(plainBoxes[0].style & 0xF0, UINT(MB_ICONERROR));
  EXPECT_EQ(manager->GetDocumentCount(), 0);
}

// ---------------------------------------------------------------------------------------

TEST_F(ManagerTest, APathAlreadyOpenMakesNoSecondDocument) {
  // A template that does not open on creation: the path is set, the file is not read.
  TrevoDataDocTemplate *plain = MakeTemplate(head, u"*.zeltvo", u"zeltvo", 0);
  manager->AttachTemplate(*plain);
  owl::TDocument *first = manager->CreateDoc(plain, u"/tmp/qv_dm/a.zeltvo");
  ASSERT_NE(first, nullptr);
  // The path is brought to its normal form before the comparison: "./" drops out and "sub/.."
  // cancels, which leaves /tmp/qv_dm/a.zeltvo. Null is the answer even though the document is
  // open.
  EXPECT_EQ(manager->CreateDoc(plain, u"/tmp/qv_dm/./sub/../a.zeltvo"), nullptr);
  EXPECT_EQ(manager->GetDocumentCount(), 1);
  ASSERT_EQ(plainBoxes.size(), 1u);
  EXPECT_EQ(plainBoxes[0].text, u"Document already loaded.");
  // Names compare as the file system compares them: another case is another file.
  EXPECT_NE(manager->CreateDoc(plain, u"/tmp/qv_dm/A.zeltvo"), nullptr);
  EXPECT_EQ(manager->GetDocumentCount(), 2);
}

TEST_F(ManagerTest, ReopeningAnOpenPathActivatesTheWindowOfItsView) {
  TrevoDataDocTemplate *plain = MakeTemplate(head, u"*.zeltvo", u"zeltvo", 0);
  manager->AttachTemplate(*plain);
  owl::TMDIFrame frame(u"Main", owl::TResId());
  ASSERT_TRUE(frame.Create());
  frame.ShowWindow(SW_SHOW);
  owl::TMDIClient *client = frame.GetClientWindow();
  ASSERT_TRUE(client && client->GetHandle());
  owl::TDocument *front = manager->CreateDoc(plain, u"/tmp/qv_dm/front.zeltvo");
  owl::TDocument *back = manager->CreateDoc(plain, u"/tmp/qv_dm/back.zeltvo");
  ASSERT_TRUE(front && back);
  // As in the program, each view's window is the client of its MDI child.
  auto *a = new owl::TMDIChild(*client, u"A", new owl::TWindowView(*front));
  ASSERT_TRUE(a->Create());
  auto *b = new owl::TMDIChild(*client, u"B", new owl::TWindowView(*back));
  ASSERT_TRUE(b->Create());
  ::ShowWindow(a->GetHandle(), SW_MINIMIZE);
  // Together with the minimising above, this puts the first document's window in the state
  // furthest from the wanted one: iconic and not active. Reopening has to undo both.
  client->SendMessage(WM_MDIACTIVATE, reinterpret_cast<owl::TParam1>(b->GetHandle()));
  ASSERT_EQ(client->GetActiveMDIChild(), b);

  // The caller still gets null. Activating the window is a side effect, and the message is shown
  // as well.
  EXPECT_EQ(manager->CreateDoc(plain, u"/tmp/qv_dm/front.zeltvo"), nullptr);
  ASSERT_FALSE(plainBoxes.empty());
  EXPECT_EQ(plainBoxes.back().text, u"Document already loaded.");
  EXPECT_EQ(client->GetActiveMDIChild(), a);
  EXPECT_FALSE(::IsIconic(a->GetHandle()));
  EXPECT_EQ(manager->GetDocumentCount(), 2);
  frame.Destroy();
}

TEST_F(ManagerTest, FindDocumentSkipsUntitledOnesAndLogsEachComparison) {
  TrevoDataDocTemplate *plain = MakeTemplate(head, u"*.zeltvo", u"zeltvo", 0);
  manager->AttachTemplate(*plain);
  owl::TDocument *u1 = NewDocument();
  owl::TDocument *titled = manager->CreateDoc(plain, u"/tmp/qv_dm/b.zeltvo");
  owl::TDocument *u2 = NewDocument();
  ASSERT_TRUE(u1 && titled && u2);
  // A null path looks for an untitled document and finds the first one, not u2. The cast gives the
  // null a definite string type.
  EXPECT_EQ(manager->FindDocument(static_cast<LPCWSTR>(nullptr)), u1);
  manager->bootLog.clear();
  EXPECT_EQ(manager->FindDocument(u"/tmp/qv_dm/b.zeltvo"), titled);
  // The untitled u1 comes before the titled document but adds no entry, as it has no path to
  // compare.
  ASSERT_EQ(manager->bootLog.size(), 2u);  // the sought path, then the document's
  EXPECT_TRUE(manager->bootLog[0].ends_with(u": /tmp/qv_dm/b.zeltvo"));
  EXPECT_EQ(manager->FindDocument(u"/tmp/qv_dm/c.zeltvo"), nullptr);
}

// The index only counts up: closing Document1 does not free its number, so the third document
// becomes Document3 and not Document1 again.
TEST_F(ManagerTest, UntitledNamesCountOnAndNeverGoBack) {
  owl::TDocument *one = NewDocument();
  owl::TDocument *two = NewDocument();
  ASSERT_TRUE(one && two);
  EXPECT_EQ(std::u16string(one->GetTitle()), u"Document1");
  EXPECT_EQ(std::u16string(two->GetTitle()), u"Document2");
  EXPECT_EQ(manager->DoFileCloseHR(one), S_OK);
  owl::TDocument *three = NewDocument();
  ASSERT_TRUE(three);
  EXPECT_EQ(std::u16string(three->GetTitle()), u"Document3");
  std::basic_ostringstream<char16_t> next;
  // Formats the name that would come next, 3 + 1 = 4, without using it up: the index checked below
  // is still 3.
  manager->FormatUntitledName(next);
  EXPECT_EQ(next.str(), u"Document4");
  EXPECT_EQ(manager->GetUntitledIndex(), 3);
}

// A document opened from a settings file becomes untitled: the next untitled name.
TEST_F(ManagerTest, AnUntitledDocumentTakesTheNextUntitledName) {
  owl::TDocument *one = NewDocument();
  ASSERT_NE(one, nullptr);
  auto *trevo = dynamic_cast<DTrevoDocument *>(one);
  ASSERT_TRUE(trevo && trevo->DataInfo());
  // The document already was Document1. Making it untitled uses up a further number, so it becomes
  // Document2 and the index moves to 2.
  trevo->DataInfo()->MakeUntitled();
  EXPECT_EQ(std::u16string(one->GetTitle()), u"Document2");
  EXPECT_EQ(manager->GetUntitledIndex(), 2);
}

// ---------------------------------------------------------------------------------------

TEST_F(ManagerTest, InitDocAnnouncesInOrderWithTheDocumentTwice) {
  Recorder recorder;
  // Listening starts before the creation, since the notices are sent while CreateDoc is still
  // running.
  recorder.Listen(*manager);
  owl::TDocument *doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  IDocument *face = Face(doc);
  // All three notices must name the new document in both of their fields, and their order is fixed
  // by the ids below.
  ASSERT_EQ(recorder.seen.size(), 3u);
  const DWORD ids[] = {0x80000000, 0x80000002, Trevo::kEventDocumentReady};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(recorder.seen[i].id, ids[i]);
    EXPECT_EQ(recorder.seen[i].document, face);
    EXPECT_EQ(recorder.seen[i].same, face);
  }
  EXPECT_NE(static_cast<DTrevoDocument *>(doc)->Automation(), nullptr);
  // Without an automation object the notices still come.
  owl::TDocument *bare = manager->CreateAnyDoc(nullptr, owl::dtNewDoc | owl::dtNoAutomation);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(static_cast<DTrevoDocument *>(bare)->Automation(), nullptr);
  // Three notices for the first document and three for the one without automation.
  EXPECT_EQ(recorder.seen.size(), 6u);
  // Closing announces the document's removal while it still exists.
  EXPECT_EQ(manager->DoFileCloseHR(doc), S_OK);
  ASSERT_EQ(recorder.seen.size(), 7u);
  EXPECT_EQ(recorder.seen[6].id, 0x80000001u);
  // The document is gone by now. The pointer taken earlier serves only for comparison and must not
  // be called through.
  EXPECT_EQ(recorder.seen[6].document, face);
  EXPECT_EQ(recorder.seen[6].same, face);
}

TEST_F(ManagerTest, ADocumentGoingWithItsLastViewIsAnnouncedOnceAndLosesItsButton) {
  Recorder recorder;
  recorder.Listen(*manager);
  owl::TDocument *doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  IDocument *face = Face(doc);
  const size_t buttons = manager->Buttons().size();
  // Drops the notices of the creation, so that the count below covers the removal alone.
  recorder.seen.clear();
  // Closing the window of its only view deletes the view, and the view its document.
  delete new owl::TWindowView(*doc);
  EXPECT_EQ(manager->GetDocumentCount(), 0);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].id, 0x80000001u);
  EXPECT_EQ(recorder.seen[0].document, face);
  // The sizes are unsigned, so 0 - 1 would wrap to a huge number; the condition covers a run in
  // which no button was there.
  EXPECT_EQ(manager->Buttons().size(), buttons ? buttons - 1 : 0);

  // File Close announces it before the deletion, and the deletion does not again.
  owl::TDocument *closed = NewDocument();
  ASSERT_NE(closed, nullptr);
  recorder.seen.clear();
  EXPECT_EQ(manager->DoFileCloseHR(closed), S_OK);
  // Closing goes through both the announcement and the deletion. A count of 2 would mean that the
  // deletion had announced the document again.
  EXPECT_EQ(recorder.seen.size(), 1u);
}

// Each case makes InitDoc or the open fail and checks that nothing stays behind. Two codes,
// E_ABORT and 0xA004820F, fail without a message; the latter is tried both with and without a
// path.
TEST_F(ManagerTest, InitDocFailuresDeleteTheDocumentAndShowOnlyRealErrors) {
  auto *scripted = new ScriptedTemplate(head, 0x4C200006);
  manager->AttachTemplate(*scripted);
  Recorder recorder;
  recorder.Listen(*manager);
  struct Case {
    HRESULT thrown;
    bool answer;
    const char16_t *path;  // null: a new document
    bool shown;
  } cases[] = {
      {E_FAIL, true, nullptr, true},
      {static_cast<HRESULT>(0xA004820F), true, nullptr, false},
      {E_ABORT, true, nullptr, false},
      {S_OK, false, u"/tmp/qv_dm/init.zeltvo", true},    // false counts as E_FAIL
      {S_OK, true, u"/tmp/qv_dm/missing.zeltvo", true},  // the open fails
      {static_cast<HRESULT>(0xA004820F), true, u"/tmp/qv_dm/q.zeltvo", false},
  };
  for (const Case &c : cases) {
    Scripted::initThrows = c.thrown;
    Scripted::initAnswer = c.answer;
    app.boxes.clear();
    // A case with a path opens a file and passes no flags of its own; a case without one has to
    // ask for a new document.
    const long flags = c.path ? 0L : long(owl::dtNewDoc);
    EXPECT_EQ(manager->CreateDoc(scripted, c.path, nullptr, flags), nullptr) << c.thrown;
    EXPECT_EQ(manager->GetDocumentCount(), 0);
    EXPECT_EQ(app.boxes.size(), c.shown ? 1u : 0u) << std::hex << c.thrown;
  }
  // The script values are static and would otherwise make later tests fail.
  Scripted::initThrows = S_OK;
  Scripted::initAnswer = true;
  // No case announced its document: the notices come only after InitDoc and the open have
  // succeeded, so listeners never hear of a document that is about to be deleted.
  EXPECT_TRUE(recorder.seen.empty());
}

TEST_F(ManagerTest, ANewDocumentsErrorBoxNamesTheDescription) {
  auto *scripted = new ScriptedTemplate(head, 0x4C200006);
  manager->AttachTemplate(*scripted);
  Scripted::initThrows = E_FAIL;
  EXPECT_EQ(manager->CreateDoc(scripted, nullptr, nullptr, owl::dtNewDoc), nullptr);
  Scripted::initThrows = S_OK;
  ASSERT_EQ(app.boxes.size(), 1u);
  // The exception's description follows the text (the XZEL adds its code's text).
  EXPECT_TRUE(
      app.boxes[0].text.starts_with(u"There was an error opening your file.\n\nthe reason"));
  // Without a path the caption is the untitled name the document had already been given before it
  // failed.
  EXPECT_EQ(app.boxes[0].caption, u"Document1");
  EXPECT_EQ(app.boxes[0].style, UINT(MB_TASKMODAL | MB_ICONERROR));
  EXPECT_EQ(app.boxes[0].id, VEKIds::BoxOpenFailed);
}

// ---------------------------------------------------------------------------------------

TEST_F(ManagerTest, FileNewWithoutADocumentUsesTheStoredOptions) {
  Recorder recorder;
  recorder.Listen(*manager);
  struct Case {
    std::map<std::u16string, bool> options;
    DWORD mode;
  } cases[] = {
      {{}, 0x80000001},  // unreadable options count as true
      {{{Trevo::kOptionCloneCurrent, false}, {Trevo::kOptionCloseCurrent, true}}, 0x80000000},
      {{{Trevo::kOptionCloneCurrent, true}, {Trevo::kOptionCloseCurrent, false}}, 1},
  };
  for (const Case &c : cases) {
    app.options.values = c.options;
    recorder.seen.clear();
    const int before = manager->GetDocumentCount();
    manager->FileNew();
    EXPECT_EQ(manager->GetDocumentCount(), before + 1);
    ASSERT_FALSE(recorder.seen.empty());
    EXPECT_EQ(recorder.seen[0].mode, c.mode);
    // The mode is pending only while FileNew runs. It is back to 0 afterwards, so a later creation
    // does not inherit it.
    EXPECT_EQ(manager->PendingDocMode(), 0u);
  }
  // The earlier rounds left documents open, yet the dialog never ran. What counts is an active
  // document, and this test sets none.
  EXPECT_EQ(manager->newDialogRuns, 0);
}

TEST_F(ManagerTest, FileNewWithADocumentAsksAndCancelMakesNothing) {
  owl::TDocument *current = NewDocument();
  ASSERT_NE(current, nullptr);
  // This is what makes FileNew ask. The document merely being open would not be enough.
  manager->SetActiveDocument(Face(current));
  manager->newDialogAnswer = IDCANCEL;
  manager->FileNew();
  EXPECT_EQ(manager->newDialogRuns, 1);
  EXPECT_EQ(manager->GetDocumentCount(), 1);
  EXPECT_EQ(manager->PendingDocMode(), 0u);

  Recorder recorder;
  recorder.Listen(*manager);
  manager->newDialogAnswer = IDOK;
  manager->newFromCurrent = false;
  manager->newCloseCurrent = false;
  manager->FileNew();
  EXPECT_EQ(manager->GetDocumentCount(), 2);
  ASSERT_FALSE(recorder.seen.empty());
  // Both choices are off, so neither bit 0 nor bit 31 is set.
  EXPECT_EQ(recorder.seen[0].mode, 0u);
  // The dialog's answers are stored as options, where a later File New without a document finds
  // them.
  EXPECT_EQ(app.options.values[Trevo::kOptionCloneCurrent], false);
  EXPECT_EQ(app.options.values[Trevo::kOptionCloseCurrent], false);
  EXPECT_EQ(manager->PendingDocMode(), 0u);
}

// ---------------------------------------------------------------------------------------

TEST_F(ManagerTest, DoFileCloseHRAnswers) {
  auto *scripted = new ScriptedTemplate(head, 0x4C200006);
  manager->AttachTemplate(*scripted);
  EXPECT_EQ(manager->DoFileCloseHR(nullptr), E_INVALIDARG);
  auto *refusing =
      static_cast<Scripted *>(manager->CreateDoc(scripted, nullptr, nullptr, owl::dtNewDoc));
  ASSERT_NE(refusing, nullptr);
  refusing->canClose = false;
  EXPECT_EQ(manager->DoFileCloseHR(refusing), S_FALSE);
  EXPECT_EQ(manager->GetDocumentCount(), 1);
  refusing->canClose = true;
  refusing->closes = false;
  EXPECT_EQ(manager->DoFileCloseHR(refusing), E_FAIL);
  // The only box comes from the failed Close. The earlier refusal by CanClose added none.
  ASSERT_EQ(plainBoxes.size(), 1u);
  EXPECT_EQ(plainBoxes[0].text, u"Unable to close document.");
  EXPECT_EQ(manager->GetDocumentCount(), 1);
  refusing->closes = true;
  EXPECT_EQ(manager->DoFileCloseHR(refusing), S_OK);
  EXPECT_EQ(manager->GetDocumentCount(), 0);
}

// The data object's CloseDocument: bit 31 closes a changed document without the question;
// without it the question decides; no owner, no close.
TEST_F(ManagerTest, TheDataObjectClosesItsDocumentThroughTheManager) {
  auto *kept = static_cast<DTrevoDocument *>(NewDocument());
  ASSERT_NE(kept, nullptr);
  kept->DataInfo()->SetDirty(true);
  plainBoxes.clear();
  // Queues the answer to the coming question; Cancel turns the close into S_FALSE and keeps the
  // document.
  plainAnswers = {IDCANCEL};
  EXPECT_EQ(kept->DataInfo()->AutoInterface()->CloseDocument(0), S_FALSE);
  EXPECT_EQ(plainBoxes.size(), 1u);
  ASSERT_EQ(manager->GetDocumentCount(), 1);

  plainBoxes.clear();
  EXPECT_EQ(kept->DataInfo()->AutoInterface()->CloseDocument(0x80000000), S_OK);
  EXPECT_TRUE(plainBoxes.empty());
  EXPECT_EQ(manager->GetDocumentCount(), 0);

  DocDataInfo *ownerless = new DocDataInfo(nullptr, nullptr);
  // Holds a reference across the call, and the Release at the end gives it back.
  ownerless->AddRef();
  EXPECT_EQ(ownerless->AutoInterface()->CloseDocument(0x80000000), E_FAIL);
  ownerless->Release();
}

// An unchanged document passes without a question and is still marked discarded. A changed one is
// asked about once: No lets it go and marks it discarded, Cancel stops the flush and leaves the
// mark clear.
TEST_F(ManagerTest, FlushDocAsksAboutAChangedDocumentFirst) {
  struct Case {
    bool dirty;
    int answer;
    bool result;
    bool discarded;
    size_t asked;
    bool noCancel = false;
  } cases[] = {
      {false, IDOK, true, true, 0},
      {true, IDCANCEL, false, false, 1},  // Cancel keeps the document and its changes
      {true, IDNO, true, true, 1},
      {true, IDNO, true, true, 1, true},  // after a failed run: Yes or No only
  };
  for (const Case &c : cases) {
    // The setting belongs to the manager and lasts from one round to the next, so every case sets
    // it, false included.
    manager->SetNoCancel(c.noCancel);
    auto *doc = static_cast<DTrevoDocument *>(NewDocument());
    ASSERT_NE(doc, nullptr);
    doc->DataInfo()->SetDirty(c.dirty);
    ASSERT_EQ(doc->IsDirty(), c.dirty);
    plainBoxes.clear();
    plainAnswers = {c.answer};
    EXPECT_EQ(manager->FlushDoc(*doc), c.result) << c.answer;
    EXPECT_EQ(doc->IsDiscarded(), c.discarded);
    EXPECT_EQ(plainBoxes.size(), c.asked);
    // The mask 0xF leaves the part of the style that says which buttons are shown.
    if (!plainBoxes.empty())
      EXPECT_EQ(plainBoxes[0].style & 0xF, c.noCancel ? UINT(MB_YESNO) : UINT(MB_YESNOCANCEL));
    if (c.dirty && !c.result) {
      EXPECT_TRUE(doc->IsDirty());
    }
  }
  // A changed document its closer discarded goes without the question.
  auto *discarded = static_cast<DTrevoDocument *>(NewDocument());
  ASSERT_NE(discarded, nullptr);
  discarded->DataInfo()->SetDirty(true);
  discarded->SetDiscarded(true);
  plainBoxes.clear();
  // If the question were asked after all, Cancel would make FlushDoc answer false, so the result
  // would give it away as well as the box count.
  plainAnswers = {IDCANCEL};
  EXPECT_TRUE(manager->FlushDoc(*discarded));
  EXPECT_TRUE(plainBoxes.empty());
}
