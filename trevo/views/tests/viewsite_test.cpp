// View sites and the Window menu: numbering past a condemned site, the cut of a final
// parenthesised part, destruction, the command event; the view factory over the class
// registry.
#include <gtest/gtest.h>

#include <memory>

#include "framework/commands/commands.h"
#include "framework/testing/observerstubs.h"
#include "framework/vekcore.h"
#include "platform/testing/com_stubs.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/frame_fixtures.h"
#include "trevo/views/extensionview.h"
#include "trevo/views/viewfactory.h"
#include "trevo/views/viewsite.h"

namespace trevotest {
namespace {

// Counts the command class's invalidation events.
class CommandEvents : public fwtest::ObserverStub {
 public:
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *) override {
    if (id == VEKEVENT_COMMANDS_INVALID) ++count;
    return S_OK;
  }
  int count = 0;
};

// A site with a fixed title and a fixed answer about its view. Its client window is null, so the
// inherited GetDocView also gives null, and its menu command gets a null target.
class NamedSite : public ViewSiteBase {
 public:
  explicit NamedSite(const char *name, bool hasView = true)
      : ViewSiteBase(1), name(ZEL::String::FromUtf8(name)), hasView(hasView) {}
  ZEL::String GetSiteName() override { return name; }
  IClientWindow *GetViewClientWindow() override { return nullptr; }
  bool HasView() override { return hasView; }
  IUnknown *GetProxyEventHandler() override { return nullptr; }
  ZEL::String name;
  bool hasView;
};

// The site list, the active site and the menu commands are shared by the whole process. Sites
// built in a test body unlink themselves when the body ends, which is before TearDown, so the next
// test starts with an empty list.
class ViewSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    // SetUp runs once per test in one process, so the command class is registered only when the
    // lookup finds none.
    if (!VEK::GetCommandClass())
      VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandClassObject());
    ASSERT_NE(VEK::GetCommandClass(), nullptr);
    VEK::GetCommandClass()->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p));
    ASSERT_TRUE(subject);
    subject->Attach(&events);
  }
  void TearDown() override {
    // The observer is a member of the fixture and dies with it, so it must be detached here or the
    // subject would keep a dangling pointer.
    subject->Detach(&events);
    ViewSiteBase::ClearWindowMenu();
  }
  // Joins text and path into one string per command, so a single vector comparison checks the
  // order, the count and both values.
  static std::vector<std::string> Entries() {
    std::vector<std::string> texts;
    for (const CComPtr<IVEKCommand> &command : ViewSiteBase::WindowMenuCommands()) {
      ZEL::String text, path;
      command->GetMenuText(text.Out());
      command->GetPath(path.Out());
      // The command table keeps paths in its own form: folded, without mnemonics.
      texts.push_back(text.ToUtf8() + " @ " + path.ToUtf8());
    }
    return texts;
  }
  CComPtr<ISubject> subject;
  CommandEvents events;
};

// The condemned site and the one without a view are skipped without using up a number, so the
// third site gets 2.
TEST_F(ViewSiteTest, EntriesNumberTheSitesWithViewsInListOrder) {
  NamedSite first("doc: Trace"), second("doc: Hidden"), third("doc: Spectrum (2)");
  NamedSite empty("no view", false);
  second.SetViewCondemned(true);
  const int before = events.count;
  // The rebuild walks the whole list, so it can be called on whichever site is at hand. It raises
  // one event for the whole menu, not one per entry.
  first.RebuildWindowMenu();
  EXPECT_EQ(events.count, before + 1);
  // For the third site "&2 doc: Spectrum (2)" is cut at the bracket, which leaves the space before
  // it in both the text and the path.
  const std::vector<std::string> expected = {
      "&1 doc: Trace @ window|1 doc: trace^documents",
      "&2 doc: Spectrum  @ window|2 doc: spectrum ^documents"};
  EXPECT_EQ(Entries(), expected);
  for (const CComPtr<IVEKCommand> &command : ViewSiteBase::WindowMenuCommands()) {
    DWORD id = 0;
    command->GetId(&id);
    EXPECT_EQ(id, kWindowMenuShowCommand);
  }
}

// The cut needs the last character to be a closing bracket and an opening one before it. Only the
// last pair goes: "x (1) (2)" keeps "(1)", and "ends with )" stays whole because it has no opening
// bracket.
TEST_F(ViewSiteTest, TheTextLosesOnlyAFinalParenthesisedPart) {
  struct Case {
    const char *name;
    const char *text;
  } cases[] = {
      {"View (2)", "&3 View "},
      {"A (b) c", "&3 A (b) c"},
      {"ends with )", "&3 ends with )"},
      {"x (1) (2)", "&3 x (1) "},
      {"", "&3 "},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ViewSiteBase::WindowMenuText(3, ZEL::String::FromUtf8(c.name)).ToUtf8(), c.text)
        << c.name;
}

TEST_F(ViewSiteTest, DestroyingActsOnceAndClearsTheActiveSite) {
  auto first = std::make_unique<NamedSite>("one");
  NamedSite second("two");
  first->SetActiveSite();
  EXPECT_EQ(ViewSiteBase::ActiveSite(), first.get());
  first->DestroySite();
  EXPECT_EQ(ViewSiteBase::ActiveSite(), nullptr);
  EXPECT_EQ(ViewSiteBase::FirstSite(), &second);
  // No rebuild is called here: DestroySite has built the menu itself, and the remaining site moves
  // up to number 1.
  EXPECT_EQ(Entries(), std::vector<std::string>{"&1 two @ window|1 two^documents"});
  const int events0 = events.count;
  // The explicit second call and the one from the destructor both stop at the destroyed flag, so
  // neither rebuilds the menu or raises an event.
  first->DestroySite();
  first.reset();
  EXPECT_EQ(events.count, events0);
  EXPECT_EQ(ViewSiteBase::FirstSite(), &second);
  EXPECT_EQ(second.NextSite(), nullptr);
}

// The rebuild clears the old commands first and returns on an empty list before it reaches the
// event, so observers hear nothing of the last entry going.
TEST_F(ViewSiteTest, WithNoSitesLeftTheMenuEmptiesWithoutACommandEvent) {
  auto only = std::make_unique<NamedSite>("one");
  only->RebuildWindowMenu();
  ASSERT_EQ(ViewSiteBase::WindowMenuCommands().size(), 1u);
  const int before = events.count;
  only.reset();
  EXPECT_TRUE(ViewSiteBase::WindowMenuCommands().empty());
  EXPECT_EQ(events.count, before);
}

// ---------------------------------------------------------------------------------------
// The view factory

class FakeViewClass : public IViewClass {
 public:
  explicit FakeViewClass(DWORD id) : id(id) {}
  virtual ~FakeViewClass() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_IVEKClassObject || iid == IID_IViewClass) {
      *out = static_cast<IViewClass *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is only recorded and never deletes the object, so a test can compare it before and
  // after a call.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  STDMETHODIMP GetClassId(DWORD *out) override {
    *out = id;
    return S_OK;
  }
  STDMETHODIMP GetInternalName(BSTR *name) override {
    *name = SysAllocString(u"FakeView");
    return S_OK;
  }
  QV_NOTIMPL(GetGuid, const GUID **)
  QV_NOTIMPL(GetName, IZELString **)
  QV_NOTIMPL(IsOtherGuid, const GUID *)
  QV_NOTIMPL(GetModule, HMODULE *)
  QV_NOTIMPL(GetFlags, DWORD *)
  QV_NOTIMPL(Initialise)
  QV_NOTIMPL(CreateView, DWORD, IDocument *, IDocView **)
  QV_NOTIMPL(EnumInterfaces, IEnumInterface **)
  QV_NOTIMPL(ViewCountUp, IDocView *)
  QV_NOTIMPL(ViewCountDown, IDocView *)
  QV_NOTIMPL(GetViewCount, DWORD, DWORD *)
  QV_NOTIMPL(CreateCommandGroup, IVEKCommandHandler *)
  DWORD id;
  int refs = 100;
};


class ViewFactoryTest : public DocTest {
 protected:
  void TearDown() override {
    // The maker is kept in a static that outlasts the test, while the lambdas below refer to
    // locals of the test body. Left in place, one would write to dead variables at the next
    // CreateView.
    ViewFactory::SetViewMaker(nullptr);
    DocTest::TearDown();
  }
};

TEST_F(ViewFactoryTest, AnUnknownClassMakesNothing) {
  int made = 0;
  ViewFactory::SetViewMaker([&](DWORD, IViewClass *, owl::TDocument &, DWORD, DWORD) {
    ++made;
    return nullptr;
  });
  // Nothing here registers this id, so the lookup gives null and CreateView returns before it asks
  // the maker.
  EXPECT_EQ(ViewFactory::CreateView(0, 0x7FFF1234, *doc, 1), nullptr);
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(doc->GetViews().empty());
}

TEST_F(ViewFactoryTest, EachCallMakesAHostWithItsOwnInstanceAndNumber) {
  // Static because the test never takes the class out of the registry again, so the object has to
  // outlive the test body.
  static FakeViewClass viewClass(0x7FFF0101);
  VEK::GetClassRegistry()->RegisterClassObject(&viewClass);
  // Read after registration, so a reference taken by the registry is already part of the baseline.
  const int refs = viewClass.refs;
  std::vector<std::pair<DWORD, IViewClass *>> seen;
  ViewFactory::SetViewMaker(
      [&](DWORD flags, IViewClass *cls, owl::TDocument &d, DWORD id, DWORD viewId) {
        // Records the arguments and then passes them to the default maker, so real hosts are built
        // and can be examined.
        seen.push_back({flags, cls});
        return ViewFactory::DefaultViewMaker(flags, cls, d, id, viewId);
      });
  // The view id is 0x20001: the high word 2 comes back as the instance and the low word 1 as the
  // sub-index.
  owl::TView *one = ViewFactory::CreateView(0x40, viewClass.id, *doc, (2u << 16) | 1);
  owl::TView *two = ViewFactory::CreateView(0, viewClass.id, *doc, (3u << 16) | 4);
  auto *first = dynamic_cast<TrevoExtensionView *>(one);
  auto *second = dynamic_cast<TrevoExtensionView *>(two);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Instance(), 2);
  EXPECT_EQ(first->SubIndex(), 1);
  EXPECT_EQ(second->Instance(), 3);
  EXPECT_EQ(second->SubIndex(), 4);
  EXPECT_EQ(first->ViewClassId(), viewClass.id);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 0x40u);
  EXPECT_EQ(seen[0].second, &viewClass);
  // The class object was given back: the host keeps no reference.
  EXPECT_EQ(viewClass.refs, refs);
  // The factory itself adds nothing to the document, so this shows that building a host enters it
  // among the document's views.
  EXPECT_EQ(doc->GetViews().size(), 2u);
}

}  // namespace
}  // namespace trevotest
