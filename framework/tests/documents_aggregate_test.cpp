// The document aggregate inside a program document: identity, views and their subjects, the
// active view, closing, child documents and the enumerators.
#include <regex>

#include "framework/testing/observerstubs.h"
#include "framework/tests/documents_fixtures.h"
#include "framework/vekids.h"

namespace {

using namespace doctest;

const GUID kPartA = qv::MakeGuid("{6C1D2E40-0A11-4B52-9C3D-100000000001}");
const GUID kPartB = qv::MakeGuid("{6C1D2E40-0A11-4B52-9C3D-100000000002}");

// GoogleTest builds the fixture anew for each test, so the two classes start without an active
// document. Registrations in the class registry do outlast a test, which is why tests that replace
// an aggregate class register the real ones again.
class Aggregate : public DocumentTest {
 protected:
  DocClass classA{"Class A", kPartA};
  DocClass classB{"Class B", kPartB};
  IUnknown *A() { return static_cast<ICustomDocClass *>(&classA); }
  IUnknown *B() { return static_cast<ICustomDocClass *>(&classB); }
};

// The site part of a document's aggregate.
DocumentSite *SiteOf(Doc *doc) {
  // The returned pointer is borrowed: the reference taken here ends with the function, so it may
  // be used only while the document lives.
  CComPtr<IDocumentSite> site;
  doc->QueryInterface(&site.p);
  return static_cast<DocumentSite *>(site.p);
}

template <class I>
CComPtr<I> Ask(IUnknown *object) {
  // The result code is dropped on purpose; a face the object does not answer comes back as an
  // empty pointer, which callers can test.
  CComPtr<I> face;
  object->QueryInterface(&face.p);
  return face;
}

TEST_F(Aggregate, InnerUnknownIsTheWrapperAndFacesDelegateToTheOuterObject) {
  CComPtr<Doc> doc = NewDoc(A());
  // COM identity is compared by pointer value, so the cast has to go through the same base whose
  // IUnknown the document answers with.
  IUnknown *outer = static_cast<ICustomDocument2 *>(doc.p);
  // In COM aggregation the inner object has one IUnknown of its own, which answers itself. Its
  // other interfaces pass QueryInterface to the outer object, so a client holding any of them sees
  // a single identity.
  IUnknown *inner = doc->Inner();
  CComPtr<IUnknown> innerAgain;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&innerAgain.p)), S_OK);
  EXPECT_EQ(innerAgain.p, inner);
  EXPECT_NE(inner, outer);
  // Every face of the aggregate answers IUnknown with the controlling object.
  for (const IID *iid : {&IID_IDocument, &IID_IDocumentSite, &IID_ISubject,
                         &IID_IPersistStorageDocument, &IID_IMessageHandler}) {
    CComPtr<IUnknown> face, unknown;
    ASSERT_EQ(inner->QueryInterface(*iid, reinterpret_cast<void **>(&face.p)), S_OK);
    face->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown.p));
    EXPECT_EQ(unknown.p, outer);
  }
  // The outer object answers the aggregate's identity faces through it.
  EXPECT_EQ(Ask<IDocument>(outer).p, doc->AsDocument());
  EXPECT_NE(Ask<IPersistStorageDocument>(outer).p, nullptr);
  CComPtr<IUnknown> none;
  EXPECT_EQ(inner->QueryInterface(IID_IViewClass, reinterpret_cast<void **>(&none.p)),
            E_NOINTERFACE);
  DWORD classId = 0;
  EXPECT_EQ(doc->AsDocument()->GetDocumentClassId(&classId), S_OK);
  EXPECT_EQ(classId, ClassIdOf(kPartA));
}

// A class object of the id that answers neither aggregate class interface.
struct NoClass final : VEKClassObjectBase<IGenericClassObject> {
  explicit NoClass(DWORD id) : VEKClassObjectBase(nullptr, "NoClass", id) {}
  STDMETHODIMP CreateInstance(IUnknown *, REFIID, void **) override { return E_FAIL; }
};

TEST_F(Aggregate, DocumentsAndClassesWithoutTheirAggregateClassFailWithXZEL) {
  // Registered class objects live as long as the process.
  static NoClass &noDocument = *new NoClass(VEKClassIds::DocumentAggregate);
  static NoClass &noClass = *new NoClass(VEKClassIds::DocumentClassAggregate);
  // Registering under an id already in use puts the new class object in place of the old one, so
  // documents and classes created from here on meet NoClass.
  ASSERT_TRUE(SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(&noDocument)));
  ASSERT_TRUE(SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(&noClass)));
  EXPECT_THROW(NewDoc(A()), XZEL);
  EXPECT_THROW(DocClass("Class C", kPartA), XZEL);
  // Puts the working classes back, since the registry would otherwise hand NoClass to the tests
  // that follow.
  ASSERT_EQ(VEK::RegisterDocumentAggregateClasses(&app), S_OK);
  EXPECT_NE(NewDoc(A()).p, nullptr);
}

TEST_F(Aggregate, GrandchildViewHearsThreeSubjectsUntilClosedThroughTheParentChain) {
  CComPtr<Doc> top = NewDoc(A());
  CComPtr<Doc> child = NewChild(top, B());
  CComPtr<Doc> grandchild = NewChild(child, A());
  CComPtr<IDocument> parent;
  grandchild->AsDocument()->GetParentDocument(&parent.p);
  EXPECT_EQ(parent.p, child->AsDocument());
  CComPtr<IDocument> topOfGrandchild;
  grandchild->AsDocument()->GetTopDocument(&topOfGrandchild.p);
  EXPECT_EQ(topOfGrandchild.p, child->AsDocument());  // the top document is the parent

  CComPtr<View> view(new View(grandchild->AsDocument()));
  ASSERT_EQ(grandchild->AsDocument()->AttachView(view), S_OK);
  // The view listens to its own document and to each one above it, so one notification from each
  // of the three makes 3 events. After its close all three have to have let it go.
  Doc *docs[] = {top, child, grandchild};
  for (Doc *d : docs) Ask<ISubject>(d->AsDocument())->Notify(0x80050009, nullptr);
  EXPECT_EQ(view->events, 3);
  ASSERT_EQ(view->Close(), S_OK);
  for (Doc *d : docs) Ask<ISubject>(d->AsDocument())->Notify(0x80050009, nullptr);
  EXPECT_EQ(view->events, 3);
  // Starting from 9 makes sure that the 0 was written by the call.
  DWORD count = 9;
  grandchild->AsDocument()->GetViewCount(&count);
  EXPECT_EQ(count, 0u);
  top->AsDocument()->Close();
}

TEST_F(Aggregate, ActiveViewFollowsClosesAndActivationReachesTheManager) {
  CComPtr<Doc> doc = NewDoc(A());
  IDocument *d = doc->AsDocument();
  CComPtr<View> v1(new View(d)), v2(new View(d)), v3(new View(d));
  for (View *v : {v1.p, v2.p, v3.p}) d->AttachView(v);
  d->SetActiveView(v2, 0, 0);
  EXPECT_EQ(app.manager.active, d);
  struct Step {
    View *close;
    View *active;
  } steps[] = {{v1, v2}, {v2, v3}, {v3, nullptr}};
  // Closing v1 leaves v2 active because v2 was not the one closed. Closing the active v2 hands
  // over to v3, the last one left, and closing v3 leaves no active view.
  for (const Step &s : steps) {
    s.close->Close();
    // A fresh pointer in each round, because GetActiveView writes through the raw member and would
    // overwrite a reference still held there.
    CComPtr<IDocView> active;
    d->GetActiveView(&active.p);
    EXPECT_EQ(active.p, static_cast<IDocView *>(s.active));
  }
  // Closing a view that is not attached still answers S_OK without a parent.
  EXPECT_EQ(d->CloseView(v1), S_OK);
  d->Close();
}

TEST_F(Aggregate, CloseRunsOnceAndTellsClassManagerAndViews) {
  TraceCapture capture;
  utl::trace::CurrentLogger.store(&capture);
  utl::trace::TraceGroup on(u"TrevoDocClose", true);
  // The group takes up the current logger only when told to, so this call has to follow both the
  // store and the switch.
  utl::trace::groups::TrevoDocClose.UpdateLogger();

  struct Case {
    DWORD flags;
    // With flag 0x4000000 the document closes without announcing it through VEKEVENT_DOC_CLOSING;
    // the manager, the class and the views are still told.
    int closingEvents;
  } cases[] = {{0, 1}, {0x4000000, 0}};
  for (const Case &c : cases) {
    CComPtr<Doc> doc = NewDoc(A(), c.flags);
    IDocument *d = doc->AsDocument();
    struct Hearer final : fwtest::ObserverRecorder {
      STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *args) override {
        if (id == VEKEVENT_DOC_CLOSING) {
          ++closing;
          // The event's argument is an array of pointers whose first element is the closing
          // document.
          first = static_cast<IDocument **>(args)[0];
        }
        return S_OK;
      }
      int closing = 0;
      IDocument *first = nullptr;
    } hearer;
    static_cast<ISubject *>(&app.manager)->Attach(&hearer);
    d->Activate();
    ASSERT_EQ(classA.DocumentClassFace()->OnActivateDocument(d), S_OK);
    CComPtr<View> view(new View(d));
    d->AttachView(view);
    // Drops the lines written so far, so that what is captured belongs to the close.
    capture.lines.clear();
    ASSERT_EQ(d->Close(), S_OK);
    EXPECT_EQ(hearer.closing, c.closingEvents) << c.flags;
    if (c.closingEvents) {
      EXPECT_EQ(hearer.first, d);
    }
    ASSERT_EQ(app.manager.gone.size(), 1u);
    EXPECT_EQ(app.manager.gone[0], d);
    EXPECT_EQ(view->closes, 1);
    // The class forgot its active document: its commands go nowhere.
    EXPECT_EQ(Ask<IVEKCommandHandler>(classA.Aggregate())->OnCommand(0x00420001), S_FALSE);
    CComPtr<IDocManager> manager;
    d->GetDocManager(&manager.p);
    EXPECT_EQ(manager.p, nullptr);
    // The second close writes the two entry lines only.
    capture.lines.clear();
    ASSERT_EQ(d->Close(), S_OK);
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_EQ(capture.lines[0], "DocumentAggBase::Close:  - enter ");
    EXPECT_EQ(capture.lines[1],
              "DocumentAggBase::Close:  called for document: Class A with 0 Views");
    EXPECT_EQ(app.manager.gone.size(), 1u);
    // The hearer lives on the stack of this round while the manager lives on, so it must be
    // detached before the round ends. The manager's list of closed documents is emptied for the
    // same reason: the next round expects exactly one.
    static_cast<ISubject *>(&app.manager)->Detach(&hearer);
    app.manager.gone.clear();
  }
  utl::trace::TraceGroup off(u"TrevoDocClose", false);
  // The capture is a local object, so the logger pointer is cleared and the group updated before
  // it goes out of scope.
  utl::trace::CurrentLogger.store(nullptr);
  utl::trace::groups::TrevoDocClose.UpdateLogger();
}

TEST_F(Aggregate, CloseLoopsEndForAViewAndAChildThatStayListed) {
  CComPtr<Doc> doc = NewDoc(A());
  IDocument *d = doc->AsDocument();
  CComPtr<View> stubborn(new View(d));
  // This view stays attached when it is closed. The document has to take it off its list itself,
  // and close it once only, for the loop to end.
  stubborn->stubborn = true;
  d->AttachView(stubborn);
  // A child whose close never takes it off the list: its own site is not the parent's.
  CComPtr<Doc> loner = NewDoc(B());
  CComPtr<IDocumentSite> site;
  doc->QueryInterface(&site.p);
  ASSERT_EQ(site->AddChildDocument(loner->AsDocument()), S_OK);
  // A document can be listed as a child only once; the second attempt changes nothing and fails.
  EXPECT_EQ(site->AddChildDocument(loner->AsDocument()), E_FAIL);
  ASSERT_EQ(d->Close(), S_OK);
  EXPECT_EQ(stubborn->closes, 1);
  DWORD views = 9;
  d->GetViewCount(&views);
  EXPECT_EQ(views, 0u);
  CComPtr<IEnumDocuments> children;
  d->EnumDocuments(&children.p);
  CComPtr<IDocument> any;
  EXPECT_EQ(children->Next(1, &any.p, nullptr), S_FALSE);
}

TEST_F(Aggregate, ChildLookupByClassIdAndRemovingAnUnlistedChild) {
  CComPtr<Doc> doc = NewDoc(A());
  CComPtr<Doc> child = NewChild(doc, B());
  // The marker pointer is never followed. It shows that a lookup without a match leaves the output
  // as it was, so callers must set it beforehand.
  IDocument *sentinel = reinterpret_cast<IDocument *>(0x1);
  IDocument *out = sentinel;
  EXPECT_EQ(doc->AsDocument()->GetChildDocument(ClassIdOf(kPartA), 0, &out), S_FALSE);
  EXPECT_EQ(out, sentinel);
  CComPtr<IDocument> found;
  EXPECT_EQ(doc->AsDocument()->GetChildDocument(ClassIdOf(kPartB), 0, &found.p), S_OK);
  EXPECT_EQ(found.p, child->AsDocument());
  EXPECT_EQ(doc->AsDocument()->GetChildDocument(ClassIdOf(kPartB), 0, nullptr), S_OK);

  // The child's handler is a child of the parent's; removing an unlisted child still takes
  // the handler away.
  ASSERT_EQ(doc->ChildCount(), 1u);
  CComPtr<IDocumentSite> site;
  doc->QueryInterface(&site.p);
  CComPtr<Doc> other = NewDoc(B());
  // Adds only the message handler, not the document, so the handler count goes to 2 while the list
  // of children still holds one.
  site->AddChildHandler(static_cast<ICustomDocument2 *>(other.p));
  ULONG handlers = doc->ChildCount();
  EXPECT_EQ(handlers, 2u);
  EXPECT_EQ(site->RemoveChildDocument(other->AsDocument()), E_FAIL);
  EXPECT_EQ(doc->ChildCount(), 1u);
  doc->AsDocument()->Close();
  EXPECT_EQ(doc->ChildCount(), 0u);
}

TEST_F(Aggregate, EnumeratorsNextSkipResetCloneOverACopy) {
  CComPtr<Doc> doc = NewDoc(A());
  IDocument *d = doc->AsDocument();
  CComPtr<View> v1(new View(d)), v2(new View(d));
  d->AttachView(v1);
  d->AttachView(v2);
  CComPtr<IEnumViews> views;
  ASSERT_EQ(d->EnumViews(&views.p), S_OK);
  // Closing a view meanwhile does not change what the enumerator hands out.
  v1->Close();
  IDocView *got[3] = {};
  ULONG fetched = 9;
  // More than one item may be asked for only with a place to put the count, as COM enumerators
  // require. The refused call does not move the position, since the next one still gets v1.
  EXPECT_EQ(views->Next(2, got, nullptr), E_POINTER);
  EXPECT_EQ(views->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0], static_cast<IDocView *>(v1.p));
  // Next hands out each item with a reference that the caller has to release.
  got[0]->Release();
  CComPtr<IEnumViews> clone;
  // The clone copies the position too: one item is consumed, so both enumerators now stand at v2.
  ASSERT_EQ(views->Clone(&clone.p), S_OK);
  EXPECT_EQ(views->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], static_cast<IDocView *>(v2.p));
  got[0]->Release();
  EXPECT_EQ(views->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // The clone continues from the second item; its reset leaves the first where it is.
  EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0], static_cast<IDocView *>(v2.p));
  got[0]->Release();
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(clone->Skip(3), S_FALSE);
  // Skipping 3 of 2 items ran off the end, so the position is set back before skipping exactly 2,
  // which succeeds.
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(clone->Skip(2), S_OK);
  EXPECT_EQ(views->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(views->Clone(nullptr), E_POINTER);

  // Children: the enumerator outlives the closing document.
  CComPtr<Doc> child = NewChild(doc, B());
  CComPtr<IEnumDocuments> children;
  ASSERT_EQ(d->EnumDocuments(&children.p), S_OK);
  d->Close();
  IDocument *c = nullptr;
  // The enumerator holds its own references, so the child is still handed out after the close has
  // emptied the document's list.
  EXPECT_EQ(children->Next(1, &c, nullptr), S_OK);
  EXPECT_EQ(c, child->AsDocument());
  c->Release();
}

TEST_F(Aggregate, PartNamesAndExcludedNames) {
  CComPtr<Doc> doc = NewDoc(A());
  CComPtr<IDocumentSite> site;
  doc->QueryInterface(&site.p);
  std::vector<CComPtr<Doc>> kids;
  for (int i = 0; i < 4; ++i) kids.push_back(NewChild(doc, B()));
  // Returns the result code with the name the site settled on, which can differ from the one asked
  // for.
  auto add = [&](Doc *kid, const char16_t *name, DWORD part = 0) {
    CComPtr<IPersistStream> object(new StreamPart(kPartB));
    ZEL::String given;
    HRESULT hr = site->AddPart(kid->AsDocument(), part, object, 0, ZEL::String(name).AsInterface(),
                               given.Out());
    return std::make_pair(hr, given.ToStdWString());
  };
  struct Case {
    int kid;
    const char16_t *name;
    HRESULT hr;
    std::u16string given;
  } cases[] = {
      {0, u"", S_OK, u"ZELStdPart0"}, {1, u"", S_OK, u"ZELStdPart1"},
      {2, u"", S_OK, u"ZELStdPart2"}, {0, u"", S_OK, u"ZELStdPart0"},
      {0, u"Other", E_FAIL, u""},     {3, u"ZELStdPart1", S_OK, u"ZELStdPart11"},
  };
  // The cases build on each other in one document. An empty name gives "ZELStdPart" and the first
  // free number, and a child that already has a name gets the same one again but may not change
  // it. A name in use gets a number appended, so child 3 ends up with "ZELStdPart1" + "1".
  for (const Case &c : cases) {
    auto [hr, given] = add(kids[c.kid], c.name);
    EXPECT_EQ(hr, c.hr) << c.kid;
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(given, c.given) << c.kid;
    }
  }
  // A part index other than 0 or 1 is refused, and so is a document that is not a child.
  EXPECT_EQ(add(kids[0], u"", 2).first, E_INVALIDARG);
  EXPECT_EQ(site->AddPart(doc->AsDocument(), 0, nullptr, 0, nullptr, nullptr), E_FAIL);

  // Notes, then Notes1 for a second child; an excluded name is not handed out again.
  CComPtr<Doc> n1 = NewChild(doc, B()), n2 = NewChild(doc, B()), n3 = NewChild(doc, B());
  EXPECT_EQ(add(n1, u"Notes").second, u"Notes");
  EXPECT_EQ(add(n2, u"Notes").second, u"Notes1");
  EXPECT_EQ(site->ExcludeName(ZEL::String(u"Notes1").AsInterface()), S_OK);
  EXPECT_EQ(site->ExcludeName(ZEL::String(u"Nobody").AsInterface()), S_FALSE);
  // Removing n2 gives up its use of Notes1, so only the exclusion keeps that name from n3, which
  // gets Notes2.
  site->RemoveChildDocument(n2->AsDocument());
  EXPECT_EQ(add(n3, u"Notes").second, u"Notes2");
  doc->AsDocument()->Close();
}

TEST_F(Aggregate, ExcludedNamesAreOrderedByUnsignedUnits) {
  CComPtr<Doc> doc = NewDoc(A());
  CComPtr<IDocumentSite> site;
  doc->QueryInterface(&site.p);
  const char16_t *names[] = {u"\u00E9t\u00E9", u"Zeta", u"alpha", u"\uFF21"};
  for (const char16_t *name : names) {
    CComPtr<Doc> kid = NewChild(doc, B());
    CComPtr<IPersistStream> object(new StreamPart(kPartB));
    site->AddPart(kid->AsDocument(), 1, object, 0, ZEL::String(name).AsInterface(), nullptr);
    // ExcludeName takes only names that a part has, so each one is first given to a child.
    site->ExcludeName(ZEL::String(name).AsInterface());
  }
  const auto &excluded = SiteOf(doc)->ExcludedNames();
  std::vector<std::u16string> order(excluded.begin(), excluded.end());
  // The units compare as 0x5A, 0x61, 0xE9 and 0xFF21. Taken as signed 16-bit values, 0xFF21 would
  // be negative and come first; a locale's order would not keep "Zeta" before "alpha" either.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"Zeta", u"alpha", u"\u00E9t\u00E9", u"\uFF21"}));
  doc->AsDocument()->Close();
}

TEST_F(Aggregate, UntitledNamesFireNameEvents) {
  CComPtr<Doc> doc = NewDoc(A());
  struct Hearer final : fwtest::ObserverRecorder {
    STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *args) override {
      if (id == VEKIds::FrameworkDocumentEvent0)
        previous.push_back(static_cast<DocumentNameChange *>(args)->previousName.ToStdWString());
      return S_OK;
    }
    std::vector<std::u16string> previous;
  } hearer;
  Ask<ISubject>(doc->AsDocument())->Attach(&hearer);
  // The event carries the name before the change, so the first one reports an empty name and the
  // second "Untitled 1".
  doc->SetUntitledNumber(1);
  EXPECT_EQ(doc->Name().ToStdWString(), u"Untitled 1");
  doc->SetUntitledNumber(2);
  EXPECT_EQ(doc->Name().ToStdWString(), u"Untitled 2");
  EXPECT_EQ(hearer.previous, (std::vector<std::u16string>{u"", u"Untitled 1"}));
  BSTR name = nullptr;
  // The name comes back as a BSTR that belongs to the caller, hence the SysFreeString.
  doc->GetName(&name);
  EXPECT_EQ(std::u16string(name), u"Untitled 2");
  SysFreeString(name);
  Ask<ISubject>(doc->AsDocument())->Detach(&hearer);
  // No site: no undo history.
  CComPtr<IUnknown> history;
  EXPECT_EQ(doc->GetUndoHistory(&history.p), S_OK);
  EXPECT_EQ(history.p, nullptr);
}

// An inner object that answers neither IObserver nor ISubject.
struct BareInnerClass final : VEKClassObjectBase<IDocumentBaseClass> {
  BareInnerClass() : VEKClassObjectBase(nullptr, "Bare", VEKClassIds::DocumentAggregate) {}
  STDMETHODIMP CreateInstance(IUnknown *, IUnknown *, IUnknown *, BOOL, IUnknown **inner) override {
    struct Bare final : qv::RefCounted<ATL::CComMultiThreadModel, qv::DeleteAtZero<0>, IUnknown> {
      // Answers IUnknown alone, so the document's queries for an observer or subject face on its
      // inner object come back empty.
      STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        return qv::QueryInterfaceList<IUnknown>(this, iid, out);
      }
    };
    *inner = new Bare;
    (*inner)->AddRef();
    return S_OK;
  }
};

TEST_F(Aggregate, InnerWithoutObserverOrSubjectIsSkipped) {
  static BareInnerClass &bare = *new BareInnerClass;
  ASSERT_TRUE(SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(&bare)));
  CComPtr<Doc> doc = NewDoc(A());
  fwtest::Subject subject;
  // Each of these calls would normally be passed on to the inner object as well. Without the face
  // the document must skip that step and still give its usual answer.
  EXPECT_EQ(doc->AttachTo(&subject), S_OK);
  EXPECT_EQ(doc->OnObserverEvent(&subject, 0x80050002, nullptr), S_OK);
  EXPECT_EQ(doc->FireEvent(0x80050002, nullptr), 0);
  EXPECT_EQ(doc->SetUntitledNumber(3), S_OK);
  EXPECT_EQ(doc->HandleMessage(fwtest::Make(VEKIds::CutMsg)), 0);
  // The document built on the bare inner object goes first, then the real classes are registered
  // again for later tests.
  doc.Release();
  ASSERT_EQ(VEK::RegisterDocumentAggregateClasses(&app), S_OK);
}

}  // namespace

namespace {

TEST_F(Aggregate, MessagesTheDocumentRefusesStillReachTheAggregate) {
  CComPtr<Doc> doc = NewDoc(A());
  CComPtr<IMessageHandler> inner;
  ASSERT_EQ(doc->Inner()->QueryInterface(&inner.p), S_OK);
  CComPtr<fwtest::Leaf> leaf = fwtest::New<fwtest::Leaf>(1);
  ASSERT_EQ(inner->AddHandler(leaf), S_OK);
  struct Case {
    bool accepting;
    int answer;
  } cases[] = {{true, 1}, {false, 1}};
  for (const Case &c : cases) {
    // Refusing messages applies to the document's own handler only. The leaf hangs below the inner
    // handler, so it answers 1 in both rounds and sees two messages.
    doc->VEKMessageHandler::SetAccepting(c.accepting);
    EXPECT_EQ(doc->HandleMessage(fwtest::Make(VEKIds::CutMsg)), c.answer) << c.accepting;
  }
  EXPECT_EQ(leaf->seen.size(), 2u);
  inner->RemoveHandler(leaf);
}

}  // namespace

namespace {

TEST_F(Aggregate, ViewAndLifetimeTraces) {
  TraceCapture capture;
  utl::trace::CurrentLogger.store(&capture);
  const char16_t *groups[] = {u"TrevoDocView", u"TrevoCtors", u"TrevoDtors"};
  // The switch stays on after the temporary object is gone, so a loop can set it for each group
  // and a second loop below has to turn it off.
  for (const char16_t *g : groups) utl::trace::TraceGroup on(g, true);
  for (auto *g : {&utl::trace::groups::TrevoDocView, &utl::trace::groups::TrevoCtors,
                  &utl::trace::groups::TrevoDtors})
    g->UpdateLogger();
  {
    // The inner block destroys the document before the lines are compared; the last two expected
    // lines come from its destructor.
    CComPtr<Doc> doc = NewDoc(A());
    CComPtr<View> view(new View(doc->AsDocument()));
    doc->AsDocument()->AttachView(view);
    view->Close();
    doc->AsDocument()->Close();
  }
  const char *expected[] = {
      "DocumentAggBase::DocumentAggBase",
      "DocumentAggBase::DocumentAggBase: 0x[0-9A-F]+",
      "DocumentAggBase::AttachView IDocView = 0x[0-9A-F]+ for document Class A",
      "View count = 1",
      "DocumentAggBase::CloseView IDocView = 0x[0-9A-F]+ for document Class A",
      "View count = 0",
      "DocumentAggBase::~DocumentAggBase",
      "DocumentAggBase::~DocumentAggBase: 0x[0-9A-F]+ \\(DocClass = Class A\\)",
  };
  // The exact number of lines matters too: the document's close adds none here because its own
  // trace group is not switched on.
  ASSERT_EQ(capture.lines.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_TRUE(std::regex_match(capture.lines[i], std::regex(expected[i]))) << capture.lines[i];
  for (const char16_t *g : groups) utl::trace::TraceGroup off(g, false);
  utl::trace::CurrentLogger.store(nullptr);
  for (auto *g : {&utl::trace::groups::TrevoDocView, &utl::trace::groups::TrevoCtors,
                  &utl::trace::groups::TrevoDtors})
    g->UpdateLogger();
}

}  // namespace

namespace {

// A document that does not answer ICustomDocument2 and, as a site document, hands out an
// undo history.
class PlainDoc final : public Doc {
 public:
  using Doc::Doc;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // Relays look for this face on every child, so refusing it takes the document out of them
    // although the rest of Doc is unchanged.
    if (iid == IID_ICustomDocument2) return (*out = nullptr, E_NOINTERFACE);
    if (iid == IID_IUndoHistory) {
      *out = &history;
      return S_OK;
    }
    return Doc::QueryInterface(iid, out);
  }
  using Doc::QueryInterface;
  fwtest::Subject history;  // any object will do
};

TEST_F(Aggregate, RelaysReachTheChildrenWithTheFaceAndTheSiteDocumentGivesUndoHistory) {
  CComPtr<PlainDoc> parent(new PlainDoc(nullptr, A()));
  CComPtr<IDocumentSite> site;
  parent->QueryInterface(&site.p);
  CComPtr<Doc> first = NewChild(parent, B());
  // Placed between two ordinary children, so the relay has to pass over it and carry on to the
  // last.
  CComPtr<PlainDoc> plain(new PlainDoc(site, B()));
  site->AddChildDocument(plain->AsDocument());
  CComPtr<Doc> last = NewChild(parent, B());
  site->RelayToChildren8(5);
  // The path and the pointers reach the children whole, above 4 GB as anywhere.
  const WCHAR *path = reinterpret_cast<const WCHAR *>(ULONG_PTR(0x7F12345678A0ull));
  void *kind = reinterpret_cast<void *>(ULONG_PTR(0x7F00000000C0ull));
  // These made-up addresses are only compared, never followed. Both need more than 32 bits, so a
  // relay that squeezed them into a DWORD would change them.
  site->RelayToChildren9(0, path, 8, kind, &parent->history);
  site->RelayToChildren11(1, nullptr);
  for (Doc *d : {first.p, last.p}) {
    EXPECT_EQ(d->relayed, (std::vector<DWORD>{5, 15, 18}));
    EXPECT_EQ(d->relayedPath, path);
    EXPECT_EQ(d->relayedArgs,
              std::make_tuple(DWORD(8), kind, static_cast<void *>(&parent->history)));
  }
  EXPECT_TRUE(plain->relayed.empty());

  CComPtr<IUnknown> history;
  // The child has no history itself: it asks the document behind its site, which is the parent,
  // and gets the object that PlainDoc hands out.
  ASSERT_EQ(first->GetUndoHistory(&history.p), S_OK);
  EXPECT_EQ(history.p, static_cast<IUnknown *>(&parent->history));
  parent->AsDocument()->Close();
}

}  // namespace
