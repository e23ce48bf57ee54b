// Context descriptions: the identities of a view's command context, shared between views
// with the same context.
#include <algorithm>
#include <vector>

#include "framework/classobject.h"
#include "framework/commands/commands.h"
#include "framework/uiservices/contextclass.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/testing/documentstub.h"
#include "framework/tests/uiservices_fixtures.h"
#include "platform/com/atlbase.h"
#include "platform/testing/com_stubs.h"

namespace {

// Counted fakes. The document's IUnknown identity is a face other than its IDocument, so
// a description that lists faces instead of identities is caught.
class FakeDocClass final : public qv::HeapObject<IDocumentClass> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocumentClass>(this, iid, out);
  }
  QV_NOTIMPL(GetApplication, IVEKApplication **)
  QV_NOTIMPL(Reserved4)
  QV_NOTIMPL(Reserved5)
  QV_NOTIMPL(Reserved6)
  QV_NOTIMPL(Reserved7)
  QV_NOTIMPL(Reserved8)
  QV_NOTIMPL(Reserved9)
  QV_NOTIMPL(Reserved10)
  QV_NOTIMPL(Reserved11)
  QV_NOTIMPL(Reserved12)
  QV_NOTIMPL(Reserved13)
  QV_NOTIMPL(OnActivateDocument, IDocument *)
  QV_NOTIMPL(Reserved15)
  QV_NOTIMPL(OnCloseDoc, IDocument *)
};

class FakeViewClass final : public qv::HeapObject<IViewClass> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IViewClass, IVEKClassObject>(this, iid, out);
  }
  QV_NOTIMPL(GetClassId, DWORD *)
  QV_NOTIMPL(GetGuid, const GUID **)
  QV_NOTIMPL(GetName, IZELString **)
  QV_NOTIMPL(IsOtherGuid, const GUID *)
  QV_NOTIMPL(GetInternalName, BSTR *)
  QV_NOTIMPL(GetModule, HMODULE *)
  QV_NOTIMPL(GetFlags, DWORD *)
  QV_NOTIMPL(Initialise)
  QV_NOTIMPL(CreateView, DWORD, IDocument *, IDocView **)
  QV_NOTIMPL(EnumInterfaces, IEnumInterface **)
  QV_NOTIMPL(ViewCountUp, IDocView *)
  QV_NOTIMPL(ViewCountDown, IDocView *)
  QV_NOTIMPL(GetViewCount, DWORD, DWORD *)
  QV_NOTIMPL(CreateCommandGroup, IVEKCommandHandler *)
};

// Follows the COM rule for out parameters: the caller gets a reference of its own. A null p stores
// null and returns E_FAIL, which is what a FakeDoc without a parent answers when asked for one.
template <class I>
HRESULT Give(I *p, I **out) {
  *out = p;
  if (p) p->AddRef();
  return p ? S_OK : E_FAIL;
}

class FakeDoc final : public fwtest::DocumentSlots<qv::HeapObject<IView, IDocument>> {
 public:
  FakeDoc(IDocumentClass *cls, IDocument *parent) : cls(cls), parent(parent) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IView, IDocument>(this, iid, out);
  }
  IDocument *Face() { return this; }
  // IUnknown is a base twice here, through IView and through IDocument, at different addresses.
  // QueryInterface lists IView first, so the cast picks that side as the object's identity; Face()
  // gives the other one.
  IUnknown *Identity() { return static_cast<IView *>(this); }

  STDMETHODIMP GetDocumentClass(IDocumentClass **out) override { return Give(cls.p, out); }
  STDMETHODIMP GetParentDocument(IDocument **out) override { return Give(parent.p, out); }

  CComPtr<IDocumentClass> cls;
  // References run from child to parent only, so no cycle keeps the documents alive.
  CComPtr<IDocument> parent;
};

class FakeView final : public qv::HeapObject<IDocView> {
 public:
  FakeView(IViewClass *cls, IDocument *doc) : cls(cls), doc(doc) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocView, IView>(this, iid, out);
  }
  STDMETHODIMP GetViewClass(IViewClass **out) override { return Give(cls.p, out); }
  STDMETHODIMP GetDocument(IDocument **out) override { return Give(doc.p, out); }
  QV_NOTIMPL(GetTitle, IZELString **)
  QV_NOTIMPL(CanClose, VARIANT_BOOL *)
  QV_NOTIMPL(Close)
  QV_NOTIMPL(SetViewNumber, DWORD)
  QV_NOTIMPL(GetViewNumber, DWORD *)
  QV_NOTIMPL(GetViewId, ULONGLONG *)
  QV_NOTIMPL(Activate)
  QV_NOTIMPL(Reserved12, IUnknown **)

  CComPtr<IViewClass> cls;
  CComPtr<IDocument> doc;
};


template <class T, class... A>
CComPtr<T> Make(A... args) {
  // Attach takes over the reference a new object starts with. Assigning the raw pointer would add
  // a second one, and the object would never be freed.
  CComPtr<T> p;
  p.Attach(new T(args...));
  return p;
}

// A view of a child document: its view class, the child and the parent with their classes.
struct ChildView {
  // Keep the order of these members. Initialisers run in declaration order, and the documents and
  // the view need the objects above them. The tests also unpack the struct by position with
  // structured bindings: swapping parentClass and childClass, which have the same type, would
  // still compile but exchange their names there.
  CComPtr<FakeDocClass> parentClass = Make<FakeDocClass>();
  CComPtr<FakeDocClass> childClass = Make<FakeDocClass>();
  CComPtr<FakeViewClass> viewClass = Make<FakeViewClass>();
  CComPtr<FakeDoc> parent = Make<FakeDoc>(parentClass.p, nullptr);
  CComPtr<FakeDoc> child = Make<FakeDoc>(childClass.p, parent->Face());
  CComPtr<FakeView> view = Make<FakeView>(viewClass.p, child->Face());
};

class ContextDescriptions : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_EQ(VEK::CreateContextClass(app, &cls.p), S_OK);
    // A baseline, because descriptions made elsewhere in the process may still be alive; the tests
    // compare differences against it.
    liveBefore = VEK::LiveContextDescriptionCount();
  }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure the
  // result may therefore be null.
  CComPtr<IVEKContextDescription> Describe(IUnknown *object) {
    CComPtr<IVEKContextDescription> d;
    EXPECT_EQ(cls->GetDescription(object, &d.p), S_OK);
    EXPECT_TRUE(d);
    return d;
  }
  CComPtr<IVEKContextClass> cls;
  ULONG liveBefore = 0;
};

TEST_F(ContextDescriptions, ClassObjectFaces) {
  DWORD id = 0;
  EXPECT_EQ(cls->GetClassId(&id), S_OK);
  EXPECT_EQ(id, 0x80000016u);
  // Starts out non-null, so the null checked below proves that GetGuid wrote to it.
  const GUID *guid = &IID_IUnknown;
  EXPECT_EQ(cls->GetGuid(&guid), S_OK);
  EXPECT_EQ(guid, nullptr);
  CComPtr<IZELString> name;
  EXPECT_EQ(cls->GetName(&name.p), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(name), ZEL::String(u"VEKContextDescription"));
  EXPECT_EQ(cls->IsOtherGuid(nullptr), S_OK);
  EXPECT_EQ(cls->IsOtherGuid(&IID_IUnknown), S_FALSE);
  EXPECT_EQ(cls->GetDescription(nullptr, nullptr), E_POINTER);
}

TEST_F(ContextDescriptions, ViewsOfOneDocumentAndViewClassShareOneDescription) {
  auto docClass = Make<FakeDocClass>();
  auto viewClass = Make<FakeViewClass>();
  auto otherViewClass = Make<FakeViewClass>();
  auto doc = Make<FakeDoc>(docClass.p, nullptr);
  auto view1 = Make<FakeView>(viewClass.p, doc->Face());
  auto view2 = Make<FakeView>(viewClass.p, doc->Face());
  auto view3 = Make<FakeView>(otherViewClass.p, doc->Face());

  auto d1 = Describe(view1.p);
  auto d2 = Describe(view2.p);
  auto d3 = Describe(view3.p);
  EXPECT_EQ(d1.p, d2.p);
  EXPECT_NE(d1.p, d3.p);
  // Three calls, two new objects: view1 and view2 share one, and view3 differs from them only in
  // its view class.
  EXPECT_EQ(VEK::LiveContextDescriptionCount(), liveBefore + 2);

  DWORD id = 0;
  EXPECT_EQ(d1->GetId(&id), S_OK);
  EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_EQ(d1->Reserved5(), E_NOTIMPL);

  // Identities, not faces: the document is listed as its IUnknown.
  EXPECT_EQ(d1->Contains(doc->Identity()), S_OK);
  EXPECT_EQ(d1->Contains(static_cast<IUnknown *>(doc->Face())), S_FALSE);
  EXPECT_EQ(d1->Contains(viewClass.p), S_OK);
  EXPECT_EQ(d1->Contains(otherViewClass.p), S_FALSE);
  EXPECT_EQ(d3->Contains(otherViewClass.p), S_OK);
  // The view itself is not listed; if it were, two views could never have equal lists and share a
  // description.
  EXPECT_EQ(d1->Contains(view1.p), S_FALSE);
  EXPECT_EQ(d1->Contains(nullptr), S_FALSE);

  // The last reference ends the description and its slot; a later one is made anew.
  d1.Release();
  // d1 and d2 each hold a reference to the same object, so it ends only once both are released.
  d2.Release();
  d3.Release();
  EXPECT_EQ(VEK::LiveContextDescriptionCount(), liveBefore);
  auto again = Describe(view2.p);
  EXPECT_EQ(again->Contains(viewClass.p), S_OK);
  EXPECT_EQ(VEK::LiveContextDescriptionCount(), liveBefore + 1);
}

TEST_F(ContextDescriptions, ViewOfChildDocumentListsSixIdentities) {
  ChildView f;
  // The names refer to the members of f themselves, so releasing view or child below empties the
  // struct's own pointers.
  auto &[parentClass, childClass, viewClass, parent, child, view] = f;
  auto parentView = Make<FakeView>(viewClass.p, parent->Face());

  auto d = Describe(view.p);
  IUnknown *app = nullptr;
  // Asks for IUnknown to get the application's identity, not one of its other faces. The reference
  // is given back at once; the fixture's pointer keeps the application alive. The local name hides
  // the fixture's member, hence this->app.
  ASSERT_EQ(this->app->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&app)), S_OK);
  app->Release();
  for (IUnknown *identity : {static_cast<IUnknown *>(viewClass.p), child->Identity(),
                             static_cast<IUnknown *>(childClass.p), parent->Identity(),
                             static_cast<IUnknown *>(parentClass.p), app})
    EXPECT_EQ(d->Contains(identity), S_OK);
  // The parent's own view has a shorter list: another description.
  auto dp = Describe(parentView.p);
  EXPECT_NE(d.p, dp.p);
  EXPECT_EQ(dp->Contains(child->Identity()), S_FALSE);
  EXPECT_EQ(dp->Contains(parentClass.p), S_OK);

  // The description keeps its identities alive after the view and documents go.
  IUnknown *childIdentity = child->Identity();
  view.Release();
  child.Release();
  childClass.Release();
  EXPECT_EQ(d->Contains(childIdentity), S_OK);
  // AddRef returns the new count. The view held a reference to the child through its document
  // pointer and is gone too, so a count of 3 would mean that something else still holds the child.
  EXPECT_EQ(childIdentity->AddRef(), 2u);  // the description's reference and this one
  childIdentity->Release();
  d.Release();
}

TEST_F(ContextDescriptions, WithoutViewOnlyTheApplicationIsListed) {
  auto docClass = Make<FakeDocClass>();
  // A FakeDoc answers for IView and IDocument but not for IDocView, so it is treated like null: it
  // gets the same description, and its document class is not listed.
  auto notAView = Make<FakeDoc>(docClass.p, nullptr);
  auto none = Describe(nullptr);
  auto other = Describe(notAView->Identity());
  EXPECT_EQ(none.p, other.p);
  EXPECT_EQ(none->Contains(static_cast<IVEKApplication *>(app)), S_OK);
  EXPECT_EQ(none->Contains(docClass.p), S_FALSE);
}

TEST_F(ContextDescriptions, CommandEnumerationKeepsCommandsOfTheContext) {
  VEK::RegisterClassObjects();  // the command class; others may be there already
  IVEKCommandClass *commands = VEK::GetCommandClass();
  ASSERT_NE(commands, nullptr);
  ChildView f;
  auto &[parentClass, childClass, viewClass, parent, child, view] = f;
  auto otherViewClass = Make<FakeViewClass>();

  // The owner decides whether a command belongs to the context. The view class and the parent
  // document are in the child view's list, so 0x7A01 and 0x7A02 stay; otherViewClass is not, so
  // 0x7A03 drops out. 0x7A04 has no owner and is kept as well. Owners are given as identities,
  // since a document's other face would not match.
  struct Owned {
    DWORD id;
    IUnknown *owner;
  } owned[] = {{0x7A01, viewClass.p},
               {0x7A02, parent->Identity()},
               {0x7A03, otherViewClass.p},
               {0x7A04, nullptr}};
  std::vector<CComPtr<IVEKCommand>> held;
  for (const Owned &o : owned) {
    ZEL::String path(u"Context|Item"), text(u"Item");
    CComPtr<IVEKCommand> c;
    ASSERT_EQ(
        commands->CreateCommand(o.id, path.AsInterface(), text.AsInterface(), nullptr, 0, nullptr,
                                nullptr, nullptr, nullptr, 0, nullptr, o.owner, 0, &c.p),
        S_OK);
    // Holds the commands until the test ends, so that they exist while they are enumerated.
    held.push_back(c);
  }
  auto d = Describe(view.p);
  CComPtr<IVEKEnumCommand> items;
  ASSERT_EQ(commands->EnumCommands(d, &items.p), S_OK);
  std::vector<DWORD> ids;
  // Releasing c after each round empties it before Next writes to &c.p again; otherwise the old
  // pointer would be overwritten and its reference lost.
  for (CComPtr<IVEKCommand> c; items->Next(1, &c.p, nullptr) == S_OK; c.Release()) {
    DWORD id = 0;
    c->GetId(&id);
    // Commands registered elsewhere may be enumerated too; only this test's range of ids, 0x7A00
    // to 0x7AFF, is compared.
    if (id >= 0x7A00 && id < 0x7B00) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<DWORD>{0x7A01, 0x7A02, 0x7A04}));
}

}  // namespace
