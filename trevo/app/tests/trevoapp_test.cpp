// The application's COM face and the framework application inside it, the registration
// holders, the set-selection document class, the print options, and OwlMain's runs in
// child processes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controls/ui/flashbitmap.h"
#include "framework/testing/observerstubs.h"
#include "framework/vekids.h"
#include "vekexe/extensionmanager.h"

#include "analysis/selection/setselectiondoc.h"
#include "controls/ui/statusgadgets.h"
#include "controls/ui/uxgadget.h"
#include "framework/commands/commands.h"
#include "framework/uiservices/contextclass.h"
#include "framework/documents/dataobjectclass.h"
#include "framework/documents/documentagg.h"
#include "framework/owlapp.h"
#include "framework/printinterfaces.h"
#include "framework/vekcore.h"
#include "framework/views/viewclassagg.h"
#include "platform/base/utf16.h"
#include "platform/com/objbase.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/shell.h"
#include "platform/owl/app/except.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/owl/windows/mdi.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "trevo/app/owlmain.h"
#include "trevo/app/trevoapp.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/frames/mainwin.h"
#include "trevo/startup/splash.h"
#include "trevo/startup/startup.h"
#include "trevo/testing/auto_fixtures.h"
#include "trevo/views/appcontext.h"
#include "utility/text/numtext.h"
#include "utility/text/resstring.h"
#include "utility/diagnostics/unittest_runner.h"
#include "utility/xzel.h"
#include "vekexe/menubar.h"
#include "vekexe/toolbar.h"

namespace {

// ---- Print options

TEST(PrintOptions, ANewObjectHasTheDefaults) {
  // Each local starts at the opposite of the value expected of it, so a getter that returns
  // without writing its output fails the test. The only option that is on by default is the
  // printing of the comment list, and the flags start at 1.
  CComPtr<ITrevoAppPrintDialogData> data(new TrvoPrnSetupDlgData);
  bool comment = true, pages = true, selection = true, list = false, channels = true;
  DWORD flags = 0;
  data->GetShowCommentOption(&comment);
  data->GetShowPageOptions(&pages);
  data->GetSelectionAvailable(&selection);
  data->GetPrintCommentList(&list);
  data->IsChannelSetNotEmpty(&channels);
  data->GetFlags(&flags);
  EXPECT_FALSE(comment);
  EXPECT_FALSE(pages);
  EXPECT_FALSE(selection);
  EXPECT_TRUE(list);
  EXPECT_FALSE(channels);
  EXPECT_EQ(flags, 1u);
  // The pointer starts as a non-null dummy to show that a refused QueryInterface also sets its
  // output to null. A caller that looks only at the pointer therefore does not use a stale one.
  IUnknown *other = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(data->QueryInterface(IID_IVEKBootLog, reinterpret_cast<void **>(&other)),
            E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(data->GetFlags(nullptr), E_POINTER);
}

// The rows fit new = (old & ~mask) | bits. With old 0xFF, bits 0x0F and mask 0xF0, the mask leaves
// 0x0F and the bits add nothing new, so 0x0F results. The third row shows that the bits are not
// cut to the mask: with mask 0 nothing is cleared, and 0x80000000 is still added to 1.
TEST(PrintOptions, SetFlagsKeepsTheBitsOutsideTheMask) {
  struct Case {
    DWORD start, bits, mask, result;
  } cases[] = {
      {1, 0x4, 0x4, 5},
      {1, 0, 1, 0},
      {1, 0x80000000, 0, 0x80000001},
      {0x12345678, 0xA5A5A5A5, 0xFFFFFFFF, 0xA5A5A5A5},
      {0xFF, 0x0F, 0xF0, 0x0F},
  };
  for (const Case &c : cases) {
    CComPtr<ITrevoAppPrintDialogData> data(new TrvoPrnSetupDlgData);
    // The full mask clears the default flag first, so the row really begins with its start value.
    data->SetFlags(c.start, 0xFFFFFFFF);
    data->SetFlags(c.bits, c.mask);
    DWORD flags = 0;
    data->GetFlags(&flags);
    EXPECT_EQ(flags, c.result) << std::hex << c.start << " " << c.bits << " " << c.mask;
  }
}

TEST(PrintOptions, TheChannelSetCountsItsFillAndClonesAreIndependent) {
  CComPtr<ITrevoAppPrintDialogData> data(new TrvoPrnSetupDlgData);
  // A set can count as not empty in two ways, both tried here: by its fill with no bit set singly,
  // and by a single high bit. A check that looked only at the first word would miss bit 100.
  ZEL::Bitset filled;
  filled.SetFill(1);
  data->AssignChannelSet(filled);
  bool any = false;
  data->IsChannelSetNotEmpty(&any);
  EXPECT_TRUE(any) << "fill set, words zero";
  ZEL::Bitset high;
  high.SetBit(100, true);
  data->AssignChannelSet(high);
  data->IsChannelSetNotEmpty(&any);
  EXPECT_TRUE(any) << "a set bit in the last word";

  data->SetShowCommentOption(true);
  data->SetSelectionAvailable(true);
  data->SetPrintCommentList(false);
  data->SetFifthFlag(true);
  // Mask 0 clears nothing, so the default 1 stays and the flags become 1 | 8 = 9, the value the
  // clone must show.
  data->SetFlags(0x8, 0);
  ITrevoAppPrintDialogData *raw = nullptr;
  ASSERT_EQ(data->Clone(&raw), S_OK);
  CComPtr<ITrevoAppPrintDialogData> clone(raw);  // the clone starts at count 0
  bool comment = false, pages = true, selection = false, list = true;
  DWORD flags = 0;
  clone->GetShowCommentOption(&comment);
  clone->GetShowPageOptions(&pages);
  clone->GetSelectionAvailable(&selection);
  clone->GetPrintCommentList(&list);
  clone->GetFlags(&flags);
  EXPECT_TRUE(comment);
  EXPECT_FALSE(pages);
  EXPECT_TRUE(selection);
  EXPECT_FALSE(list);
  EXPECT_EQ(flags, 9u);
  // The fifth flag is read through the class, so the interface pointer is cast back to the type
  // that Clone is known to make here.
  EXPECT_TRUE(static_cast<TrvoPrnSetupDlgData *>(clone.p)->FifthFlag());

  // Independence is tested both ways. The clone gets bit 3 while the original keeps bit 100; then
  // the original is emptied and the clone must still have bit 3. A channel set shared between the
  // two would fail one of these steps.
  ZEL::Bitset one;
  one.SetBit(3, true);
  clone->AssignChannelSet(one);
  ZEL::Bitset fromOriginal, fromClone;
  data->CopyChannelSet(&fromOriginal);
  clone->CopyChannelSet(&fromClone);
  EXPECT_TRUE(fromOriginal.GetBit(100));
  EXPECT_FALSE(fromOriginal.GetBit(3));
  EXPECT_TRUE(fromClone.GetBit(3));
  data->AssignChannelSet(ZEL::Bitset());
  clone->CopyChannelSet(&fromClone);
  EXPECT_TRUE(fromClone.GetBit(3));
  data->IsChannelSetNotEmpty(&any);
  EXPECT_FALSE(any);
}

// ---- The COM face and the framework application

class FakeHost : public VEKApplicationHost {
 public:
  // The answers are fixed and easy to tell apart, so a test can see that the framework application
  // passes on the host's value and not one of its own. The calls that only give an order,
  // SetMacroStatus and RequestDotNetHost, leave their trace in the two public members.
  HINSTANCE Instance() override { return nullptr; }
  HWND MainWindow() override { return nullptr; }
  void SetMacroStatus(DWORD state) override { macro = state; }
  DWORD StartFlags() override { return 0x5; }
  void RequestDotNetHost() override { dotNet = true; }
  int IsNormalRun() override { return 0; }
  DWORD RunModeFlags() override { return 0x80000000; }
  // The options object lives inside the host and is handed out by address. The printer face must
  // return this very pointer, which the test compares with the address of host.options.
  ITrevoAppPrintDialogData *PrintDialogData() override { return &options; }
  DWORD macro = 0;
  bool dotNet = false;
  TrvoPrnSetupDlgData options;
};

class SectionList final : public IConfigSectionList {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid != IID_IUnknown && iid != IID_IConfigSectionList) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  // The list lives on the stack, so its life does not depend on references. The counts are
  // constants, and no Release can delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Add(IVEKConfigInfo *section) override {
    // The CComPtr takes a reference of its own, so a section stays usable after AddConfigSections
    // has returned and let go of it. All of them are released when the list goes out of scope.
    sections.emplace_back(section);
    return S_OK;
  }
  std::vector<CComPtr<IVEKConfigInfo>> sections;
};

// Keeps the events in the order they arrive. The argument is stored as the bare pointer, which is
// what lets a test prove that the very list it passed in was also handed to the observers.
class EventObserver final : public fwtest::ObserverStub {
 public:
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD eventId, void *args) override {
    events.emplace_back(eventId, args);
    return S_OK;
  }
  std::vector<std::pair<DWORD, void *>> events;
};

class CommandEnabler final : public IVEKCommandEnabler {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid != IID_IUnknown && iid != IID_IVEKCommandEnabler) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SetText(IZELString *) override { return S_OK; }
  STDMETHODIMP Enable(VARIANT_BOOL on) override {
    // VARIANT_TRUE is -1, the same number that marks "never called" in the member's initial value.
    // Turning the answer into 1 or 0 keeps the three states apart: not asked, disabled and
    // enabled.
    enabled = on ? 1 : 0;
    return S_OK;
  }
  STDMETHODIMP SetState(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP GetFourth(DWORD, DWORD *) override { return E_NOTIMPL; }
  int enabled = -1;
};

class COMApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The framework is loaded before the application object is made, because that object
    // aggregates framework parts. The fixture then takes one reference of its own, which TearDown
    // gives back. The host is a fixture member, so it is still alive when that last call is made.
    VEK::LoadFramework();
    app = new TrevoCOMApp(nullptr, &host);
    app->AddRef();
  }
  void TearDown() override { app->Release(); }
  template <class I>
  CComPtr<I> Face() {
    // The query writes into the raw pointer inside the smart pointer, which then owns the
    // reference it received. A face that is not answered leaves the result null, so callers that
    // are not sure of it test it first.
    CComPtr<I> p;
    app->QueryInterface(qv::IidOf<I>(), reinterpret_cast<void **>(&p.p));
    return p;
  }
  // The set-up records the run's version in the user settings.
  qv::testing::ScopedKernelFolders folders;
  FakeHost host;
  TrevoCOMApp *app = nullptr;
};

TEST_F(COMApp, EveryFaceButItsOwnIsTheAggregatesAndAnswersTheFaceAsIUnknown) {
  CComPtr<IUnknown> identity;
  ASSERT_EQ(app->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity.p)), S_OK);
  // The object has several interface bases, each with its own IUnknown part, and a direct cast
  // would be ambiguous. Going through ICustomApplication picks the part that serves as the
  // object's identity, the pointer that every face must give back for IUnknown.
  EXPECT_EQ(identity.p, static_cast<IUnknown *>(static_cast<ICustomApplication *>(app)));
  const IID *faces[] = {
      &IID_ICustomApplication, &IID_IVEKApplication, &IID_IVEKApplicationMin,    &IID_ISubject,
      &IID_ITrevoApplication,  &IID_IColourLibrary,  &IID_ITrevoAppPrinterAccess};
  for (const IID *iid : faces) {
    CComPtr<IUnknown> face;
    ASSERT_EQ(app->QueryInterface(*iid, reinterpret_cast<void **>(&face.p)), S_OK);
    CComPtr<IUnknown> back;
    ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&back.p)), S_OK);
    EXPECT_EQ(back.p, identity.p) << "blind aggregation keeps one identity";
  }
  CComPtr<IUnknown> none;
  // An interface that neither the object nor the parts it aggregates support must be refused. A
  // blind aggregate passes unknown requests on to its inner parts, so this also shows that the
  // search ends with a refusal.
  EXPECT_EQ(app->QueryInterface(IID_IVEKBootLog, reinterpret_cast<void **>(&none.p)),
            E_NOINTERFACE);
  EXPECT_EQ(Face<ICustomApplication>()->Reserved3(), E_NOTIMPL);
}

TEST_F(COMApp, FaceTablesOfTheApplicationItsDocumentsSectionAndItsPrintOptions) {
  ICustomApplication *own = app;
  CComPtr<IVEKApplication> framework = Face<IVEKApplication>();
  CComPtr<ISubject> subject = Face<ISubject>();
  // ExpectFaces gets two lists: interfaces with the pointer that must be answered for each, and
  // interfaces that must be refused. The framework and subject pointers are fetched first because
  // they belong to inner parts and cannot be had by a cast from the application object.
  qv::testing::ExpectFaces(own,
                           {QV_FACE(IUnknown, own), QV_FACE(ICustomApplication, own),
                            QV_FACE(IVEKApplication, framework.p), QV_FACE(ISubject, subject.p)},
                           {&IID_IVEKBootLog, &IID_IVEKConfigInfo});

  SectionList list;
  // The documents section is reached only through the list that the application fills. It comes
  // after the framework application's three sections, hence index 3; the count is asserted first
  // so that the index is valid.
  ASSERT_EQ(own->AddConfigSections(&list), S_OK);
  ASSERT_EQ(list.sections.size(), 4u);
  IVEKConfigInfo *documents = list.sections[3];
  qv::testing::ExpectFaces(documents,
                           {QV_FACE(IUnknown, documents), QV_FACE(IVEKConfigInfo, documents)},
                           {&IID_ICustomApplication, &IID_ISubject});

  CComPtr<ITrevoAppPrintDialogData> data(new TrvoPrnSetupDlgData);
  qv::testing::ExpectFaces(data,
                           {QV_FACE(IUnknown, data.p), QV_FACE(ITrevoAppPrintDialogData, data.p)},
                           {&IID_IVEKConfigInfo, &IID_IStream});
}

TEST_F(COMApp, TheFrameworkApplicationAnswersFromTheHostAndItsOwnState) {
  CComPtr<IVEKApplication> fw = Face<IVEKApplication>();
  ASSERT_TRUE(fw);
  // The second value starts at 7 to prove that GetRunModeFlags writes 0 to it, and does not merely
  // leave it alone.
  DWORD flags = 0, second = 7;
  EXPECT_EQ(fw->GetStartFlags(&flags), S_OK);
  EXPECT_EQ(flags, 5u);
  fw->GetRunModeFlags(0, &flags, &second);
  EXPECT_EQ(flags, 0x80000000u);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(fw->IsNormalRun(), 0);
  fw->SetMacroStatus(3);
  EXPECT_EQ(host.macro, 3u);
  fw->RequestDotNetRuntime();
  EXPECT_TRUE(host.dotNet);
  // One extension manager, handed out with a reference.
  IUnknown *manager = nullptr, *again = nullptr;
  // Each call hands out the same object with a reference for the caller. The two Release calls
  // below balance these two calls, and the face asked for in between is released on its own.
  ASSERT_EQ(fw->GetExtensionManager(&manager), S_OK);
  ASSERT_EQ(fw->GetExtensionManager(&again), S_OK);
  EXPECT_NE(manager, nullptr);
  EXPECT_EQ(manager, again);
  IUnknown *face = nullptr;
  EXPECT_EQ(manager->QueryInterface(IID_IExtensionManager, reinterpret_cast<void **>(&face)), S_OK);
  if (face) face->Release();
  again->Release();
  manager->Release();
  VARIANT_BOOL answer = VARIANT_TRUE;
  fw->QueryDotNetFramework(0x80000000, 7, &answer);
  EXPECT_EQ(answer, VARIANT_FALSE);
  // No version resource in the test program: empty names, all-ones versions.
  DWORD high = 0, low = 0;
  fw->GetFileVersion(&high, &low);
  EXPECT_EQ(high, 0xFFFFFFFFu);
  EXPECT_EQ(low, 0xFFFFFFFFu);
  // The test program has no version resource from which names could come, so the registry root
  // stays a null BSTR. COM treats that as an empty string, and there is nothing to free.
  BSTR root = nullptr;
  fw->GetRegistryRoot(&root);
  EXPECT_EQ(root, nullptr);
  // The help file is kept under its title as a lower-case base name without extension:
  // "QuorvaneHelpTop.chm" is found as "quorvanehelptop" under "Help".
  fw->RegisterHelpFile(ZEL::String(u"QuorvaneHelpTop.chm").AsInterface(),
                       ZEL::String(u"Help").AsInterface());
  EXPECT_EQ(app->Framework()->HelpFiles().at(u"Help"), u"quorvanehelptop");
  for (const char16_t *w : {u"one", u"two", u"one"})
    fw->AddStartupWarning(0, ZEL::String(w).AsInterface());
  // Three warnings went into list 0, two of them equal, and two remain: a repeated text is added
  // once. List 1 stays empty, so the lists are kept apart by their number.
  EXPECT_EQ(app->Framework()->StartupWarnings(0).size(), 2u);
  EXPECT_TRUE(app->Framework()->StartupWarnings(1).empty());
  // Capabilities 0 to 3 are answered with yes, 4 and 5 with no; the loop runs past the last
  // supported number to test the upper bound.
  for (DWORD n = 0; n < 6; ++n) EXPECT_EQ(VEKApplication::GetCapability(0, n), n <= 3) << n;
  CComPtr<ITrevoAppPrinterAccess> printer = Face<ITrevoAppPrinterAccess>();
  EXPECT_EQ(printer->GetPrintDialogData(), &host.options);
}

TEST_F(COMApp, ConfigurationSectionsGetTheDocumentsSectionAndTheEvent) {
  EventObserver observer;
  CComPtr<ISubject> subject = Face<ISubject>();
  // The observer has to be attached before the sections are collected, since the event is sent
  // during AddConfigSections. It is detached at the end of the test, while this stack object still
  // exists.
  ASSERT_EQ(subject->AttachForEvent(&observer, kConfigSectionsEvent, 0), S_OK);
  SectionList list;
  EXPECT_EQ(Face<ICustomApplication>()->AddConfigSections(&list), S_OK);
  // The framework application's system, application and add-on sections, then the
  // documents section.
  ASSERT_EQ(list.sections.size(), 4u);
  const char16_t *keys[] = {u"System", u"Quorvane", u"Extensions"};
  for (size_t i = 0; i < 3; ++i) {
    ZEL::String name;
    list.sections[i]->GetKey(name.Out());
    EXPECT_EQ(name, ZEL::String(keys[i]));
  }
  IVEKConfigInfo *documents = list.sections[3];
  DWORD order = 0;
  documents->GetOrder(&order);
  EXPECT_EQ(order, 60u);
  ZEL::String key, title, text;
  IZELString *s = nullptr;
  documents->GetKey(&s);
  // FromInterface makes the String the test keeps; the string object itself was handed over with a
  // reference, which is released right after. The same pointer variable then serves for the next
  // call.
  key = ZEL::String::FromInterface(s);
  s->Release();
  documents->GetTitle(&s);
  title = ZEL::String::FromInterface(s);
  s->Release();
  documents->GetText(&s, 1);
  text = ZEL::String::FromInterface(s);
  s->Release();
  EXPECT_EQ(key, ZEL::String(u"Documents"));
  EXPECT_EQ(title, ZEL::String(u"Documents"));
  EXPECT_EQ(text, ZEL::String(u"No documents currently open\r\n"));
  // Exactly one event comes from one collection, and its argument is the caller's own list. An
  // observer can therefore add further sections to that list.
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].first, kConfigSectionsEvent);
  EXPECT_EQ(observer.events[0].second, static_cast<void *>(&list));
  subject->Detach(&observer);
}

// ---- Registration holders

class CountedObject final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  // The count is real but reaching 0 deletes nothing, because the object lives on the stack. The
  // tests can therefore read refs after the last Release and see whether a holder gave back
  // exactly what it took.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  LONG refs = 0;
};

TEST(Registrations, ClassObjectsRegisterInProcessAndRevokeOnlyWhatTheyRegistered) {
  constexpr CLSID clsid = qv::MakeGuid("{5D1C6A2E-0C3B-4A7F-9E51-2B8D4C6F7A10}");
  CountedObject object;
  ClassObjectRegistration reg;
  // Either null argument is refused before anything is kept, as the count of 0 below confirms. A
  // reference taken too early would show there.
  EXPECT_EQ(reg.Register(nullptr, &clsid), E_INVALIDARG);
  EXPECT_EQ(reg.Register(&object, nullptr), E_INVALIDARG);
  EXPECT_EQ(object.refs, 0);
  ASSERT_EQ(reg.Register(&object, &clsid), S_OK);
  EXPECT_NE(reg.cookie, 0u);
  CComPtr<IUnknown> found;
  // The lookup goes through COM's own table, which proves that the registration took effect, not
  // only that a cookie was stored.
  EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                             reinterpret_cast<void **>(&found.p)),
            S_OK);
  EXPECT_EQ(found.p, &object);
  // The reference from the lookup is given back first. Otherwise the count after Revoke would
  // still be 1 and would say nothing about the registration's own references.
  found.Release();
  reg.Revoke();
  // Revoke clears the cookie, so a second call would find 0 and have nothing to withdraw from the
  // class table. The lookup below then fails even with the wider CLSCTX_ALL.
  EXPECT_EQ(reg.cookie, 0u);
  EXPECT_EQ(object.refs, 0);
  EXPECT_NE(CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IID_IUnknown,
                             reinterpret_cast<void **>(&found.p)),
            S_OK);

  // A cookie of 0 only releases; so does an active object never put in the table.
  reg.object = &object;
  // The holder is filled by hand without Register, so the reference it will release has to be
  // added by hand too; without it the count would end at -1.
  object.AddRef();
  reg.Revoke();
  EXPECT_EQ(object.refs, 0);
  ActiveObjectRegistration active;
  // Assign only takes a reference to the object. The cookie stays 0 because nothing was put in the
  // table of active objects, and Revoke then releases the object and clears the pointer.
  active.Assign(&object);
  EXPECT_EQ(object.refs, 1);
  EXPECT_EQ(active.cookie, 0u);
  active.Revoke();
  EXPECT_EQ(object.refs, 0);
  EXPECT_EQ(active.object, nullptr);
}

TEST(SetSelectionClass, IsNamedRegistersAndMakesTheSettingsDocument) {
  VEK::LoadFramework();
  VEK::RegisterDocumentAggregateClasses(nullptr);
  SetSelectionDocumentClass cls;
  IZELString *name = nullptr;
  ASSERT_EQ(cls.GetName(&name), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(name), ZEL::String(u"SelectionTag Document"));
  name->Release();
  DWORD id = 0, flags = 0;
  cls.GetClassId(&id);
  EXPECT_EQ(id, SetSelectionDocumentClass::ClassIdOfType());
  EXPECT_NE(id, 0u);
  // The class id uses only its upper 16 bits; the lower half is zero. The check against 0 before
  // it shows that the type has really been given an id.
  EXPECT_EQ(id & 0xFFFF, 0u);
  cls.GetFlags(&flags);
  EXPECT_EQ(flags, 1u);
  IUnknown *doc = nullptr;
  // The new document comes back through a plain pointer with a reference that the test owns. The
  // block below keeps its smart pointers inside a scope of its own, so they have let go of the
  // document and its part before this reference is released.
  ASSERT_EQ(cls.CreateDocument(nullptr, nullptr, 0, &doc, nullptr), S_OK);
  ASSERT_NE(doc, nullptr);
  {
    // The document's stream part is its settings face.
    CComPtr<ICustomDocument2> custom;
    ASSERT_EQ(doc->QueryInterface(IID_ICustomDocument2, reinterpret_cast<void **>(&custom.p)),
              S_OK);
    DWORD partFlags = 0;
    CComPtr<IUnknown> part;
    ASSERT_EQ(custom->CreatePart(0, kPartStream, &partFlags, &part.p), S_OK);
    CComPtr<IPersistStream> persist;
    ASSERT_EQ(part->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&persist.p)),
              S_OK);
    CLSID clsid{};
    persist->GetClassID(&clsid);
    EXPECT_EQ(clsid, GUID_VEKSpaceCC67F537);
  }
  doc->Release();
  // A null output pointer is reported as E_POINTER. There would be nowhere to hand the new
  // document over.
  EXPECT_EQ(cls.CreateDocument(nullptr, nullptr, 0, nullptr, nullptr), E_POINTER);
  const IID *faces[] = {&IID_IVEKClassObject, &IID_IVEKCommandHandler, &IID_IMessageHandler,
                        &IID_IObserver};
  for (const IID *iid : faces) {
    CComPtr<IUnknown> p;
    EXPECT_EQ(cls.QueryInterface(*iid, reinterpret_cast<void **>(&p.p)), S_OK);
  }
}

// ---- OwlMain in child processes

int g_boxes = 0;
std::u16string g_boxText, g_boxCaption;

// Writes what the child saw for its parent to read.
void Report(const std::string &text) {
  // The file is opened, appended to and closed for each line. The child ends with _exit, which
  // flushes no streams, so a stream kept open could lose its last lines. QV_TEST_OUT must be set,
  // as RunChild does, since std::string cannot be made from a null pointer.
  std::ofstream(std::string(std::getenv("QV_TEST_OUT")), std::ios::app) << text << "\n";
}

class RecordingPrinter : public owl::TPrinter {
 public:
  // Stands in for the page set-up dialog, which would wait for a user. It reports only the margins
  // bit of the flags; PSD_MARGINS is 2, so "setup 2" means the bit was set when the dialog would
  // have opened.
  void Setup(owl::TWindow *) override {
    Report("setup " + std::to_string(GetSetup().PageSetupFlags & PSD_MARGINS));
  }
};

// The application of the child runs: what its run sees, or the failure it is told to have.
// The windows a WM_COMMAND 16400 was sent to.
std::vector<HWND> g_commands;
LRESULT SeeCommand(int code, WPARAM wp, LPARAM lp) {
  // A WH_CALLWNDPROC hook gets a CWPSTRUCT and sees messages that are sent, not those that are
  // posted. The command id is in the low word of wParam. Calls with a negative code are only
  // passed on, as the hook rules demand, and every call goes to the next hook.
  const auto *call = reinterpret_cast<const CWPSTRUCT *>(lp);
  if (code >= 0 && call && call->message == WM_COMMAND && LOWORD(call->wParam) == 16400)
    g_commands.push_back(call->hwnd);
  return CallNextHookEx(nullptr, code, wp, lp);
}

// The application object of the child process. QV_TEST_MODE selects what it does: Run either
// throws, calls one helper or reports the state of a normal start, and the overrides change single
// answers for single modes. It tells its findings only through Report, and the parent test
// searches those lines. Most probing modes return 7, a number that cannot be mistaken for the 0,
// 1, 2 or -1 of a real run's end.
class ProbeApp : public TrevoApp {
 public:
  ProbeApp() {
    if (Mode() == "fail") SetConstructionFailed();
  }
  // The line marks when the object goes. Parents use it to check that the application is destroyed
  // before the run returns, and that a registration run never makes one.
  ~ProbeApp() override { Report("app destroyed"); }
  // The framework's "EnableSampling" key as the core's registrar holds it (0: not set).
  static DWORD SamplingKey() {
    // Reading takes two steps: the name is turned into a key object, then the registrar is asked
    // for the number under that key. When either step fails the value stays 0, the same as a key
    // that was not set.
    CComPtr<ISettingsRegistrarKey> key;
    CComPtr<ISettingsRegistrar> registrar;
    DWORD value = 0;
    if (SUCCEEDED(VEK::GetKeyFactory()->CreateKeyFromName(
            ZEL::String(u"EnableSampling").AsInterface(), &key.p)) &&
        SUCCEEDED(VEK::GetFrameworkCore()->QueryInterface(
            IID_ISettingsRegistrar, reinterpret_cast<void **>(&registrar.p))))
      registrar->GetInt32(key, &value);
    return value;
  }
  static std::string Mode() {
    const char *m = std::getenv("QV_TEST_MODE");
    // getenv gives null for an unset variable, which std::string does not accept; an empty mode
    // matches none of the names and leads to the plain report.
    return m ? m : "";
  }
  int Run() override {
    // The modes are tried one after the other. The first four throw different exception types out
    // of the run, one for each way RunOwlMain can end it. A mode without a branch of its own, such
    // as "normal", falls through to the long report at the end.
    const std::string mode = Mode();
    if (mode == "std") throw std::runtime_error("run failed");
    if (mode == "xzel") throw XZEL(ZEL::String(u"zel failure"), HRESULT(0x80004005));
    if (mode == "xmsg") throw owl::xmsg(std::string("framework failure"));
    if (mode == "endsession") throw owl::TXEndSession();
    if (mode == "run" || mode == "loopno" || mode == "loopalloc") return RunToExit();
    if (mode == "splash") return SplashToExit();
    if (mode == "types") {
      RegisterProgramDocumentTypes();
      const Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
      Report("file kinds " + std::to_string(types.fileDescriptors.GetCount()));
      Report("view classes " + std::to_string(types.viewClasses.GetCount()));
      return 7;
    }
    if (mode == "faces") {
      IVEKCommandHandler *handler = this;
      qv::testing::ExpectFaces(handler,
                               {QV_FACE(IUnknown, handler), QV_FACE(IVEKCommandHandler, handler)},
                               {&IID_IObserver, &IID_IVEKApplication, &IID_ICustomApplication});
      // The expectations inside ExpectFaces fail in the child, whose test ends with _exit(0)
      // either way. The failure state is therefore turned into a line that the parent can look
      // for.
      Report(::testing::Test::HasFailure() ? "faces wrong" : "faces right");
      return 7;
    }
    if (mode == "help") {
      // Help and the maker's pages, as far as this build has them: the top help file beside
      // the program, no web address set.
      std::vector<std::string> opened;
      // The handler takes the place of the shell, so nothing is really opened. Only the part after
      // the last slash is kept; with no slash, rfind gives npos, npos + 1 is 0, and the whole text
      // remains. Returning true tells the caller that the target was opened.
      qv::SetShellOpenHandler([&](const std::string &target) {
        opened.push_back(target.substr(target.rfind('/') + 1));
        return true;
      });
      CmHelp();
      CmHelpDefaultTopic();
      CmWebsite();
      CmForum();
      CmContacts();
      CmHardwareManuals();
      // The handler refers to the local list, so it has to be taken out before this block ends.
      qv::SetShellOpenHandler(nullptr);
      std::string line = "opened";
      for (const std::string &name : opened) line += " " + name;
      Report(line);
      return 7;
    }
    if (mode == "error") return ErrorBox();
    if (mode == "idle") return Gauge();
    if (mode == "keys") return Keys();
    if (mode == "prepare" || mode == "recovered") {
      // Only the preparation is run, without the main loop. The line puts its status, the switches
      // it read and the number of documents side by side, so the parent can compare one string for
      // each command line.
      const int status = Prepare();
      Report("prepared " + std::to_string(status) + " sampling " +
             std::to_string(StartSamplingSwitch()) + " analysis " +
             std::to_string(AnalysisSwitch()) + " flags " + std::to_string(StartFlags()) +
             " documents " + std::to_string(GetDocManager()->GetDocList().size()));
      Report("sampling key " + std::to_string(SamplingKey()));
      return 7;
    }
    if (mode == "unit" || mode == "version" || mode == "versionfail") {
      const int code = TrevoApp::Run();
      Report("run " + std::to_string(code));
      return code;
    }
    if (mode == "bar" || mode == "barwc") return Bar();
    if (mode == "conv") {
      int code = TrevoApp::Run();
      // 99 stands for "no document manager", so that case cannot be confused with a manager that
      // holds no documents.
      Report("documents " +
             std::to_string(GetDocManager() ? GetDocManager()->GetDocList().size() : 99));
      return code;
    }
    Report(std::string("modes ") + (UnitTestMode() ? "unit" : "-") + " " +
           (VersionCheckMode() ? "version" : "-") + " " + std::to_string(IsNormalRun()));
    IVEKClassRegistry *registry = VEK::GetClassRegistry();
    for (DWORD id :
         {VEKClassIds::CommandGroupClass, VEKClassIds::CommandClass, VEKClassIds::DataObjectBase,
          VEKClassIds::ContextDescription, SetSelectionDocumentClass::ClassIdOfType()}) {
      CComPtr<IVEKClassObject> object;
      // A class counts as present only when the registry exists and hands out the class object.
      // The smart pointer is made anew for each id, so each lookup starts empty.
      bool there = registry && SUCCEEDED(registry->GetClassObject(
                                   id, IID_IVEKClassObject, reinterpret_cast<void **>(&object.p)));
      Report("class " + std::to_string(id) + (there ? " yes" : " no"));
    }
    Report(std::string("application ") + (VEK::GetApplication() == Framework() ? "yes" : "no"));
    Report(std::string("owlapp ") + (VEK::GetOwlApp() == this ? "yes" : "no"));
    Report(std::string("printer ") +
           (GetPrinter() == GetPrinter() && GetPrinter() ? "kept" : "no"));
    {
      // The printer object the framework application hands out, and the decorators it
      // wraps printouts with, registered under their category.
      CComPtr<IVEKPrinter> object;
      const bool handed = Framework() && SUCCEEDED(Framework()->GetPrinter(&object.p)) && object;
      // The category is walked one item at a time. The loop releases the item before the next
      // call, because Next writes a new pointer over it without releasing the old one. With no
      // registry or no such category the count stays 0.
      CComPtr<IEnumUnknown> items;
      ULONG decorators = 0;
      if (registry && SUCCEEDED(registry->EnumCategory(kPrintoutDecoratorCategory, &items.p)))
        for (CComPtr<IUnknown> item; items->Next(1, &item.p, nullptr) == S_OK; item.Release())
          ++decorators;
      Report(std::string("printer object ") + (handed ? "yes" : "no") + " decorators " +
             std::to_string(decorators));
    }
    CComPtr<IUnknown> unitTests;
    Report(std::string("unit tests ") +
           (SUCCEEDED(CoGetClassObject(CLSID_UnitTestFramework, CLSCTX_INPROC_SERVER, nullptr,
                                       IID_IUnknown, reinterpret_cast<void **>(&unitTests.p)))
                ? "yes"
                : "no"));
    // A CComObject starts with a count of 0, so a reference is added before the call and given
    // back after it, which deletes the object. Its page set-up is expected to reach the printer
    // made by MakePrinter, which reports the "setup" line.
    auto *agg = new ATL::CComObject<ViewClassAggBase>;
    agg->AddRef();
    agg->OnPageSetup();
    agg->Release();
    return 7;
  }

  // The whole normal run: at its first idle pass the main window is looked at and closed
  // (or the idle work fails as the mode says).
  int RunToExit() {
    struct Closer : TrevoMessageFilter, TrevoIdleHandler {
      ProbeApp *app = nullptr;
      int passes = 0;
      bool PreTranslate(MSG &) override { return false; }
      void OnIdle() override {
        // Only the first idle pass acts; later ones return at once. Without the counter each pass
        // until the window is gone would report again and post another close, and in the failing
        // modes throw again.
        if (passes++) return;
        const std::string mode = Mode();
        if (mode == "loopno") throw XZEL(ZEL::String(u"idle failure"), HRESULT(0x80004005));
        if (mode == "loopalloc") throw std::bad_alloc();
        app->ReportMainWindow();
        ::PostMessageW(app->GetMainWindow()->GetHandle(), WM_CLOSE, 0, 0);
      }
    } closer;
    closer.app = this;
    AddMessageFilter(&closer);
    int code = 0;
    // The exception is caught only to note that it left TrevoApp::Run, and is then thrown on.
    // RunOwlMain must still see it to show the serious error box.
    try {
      code = TrevoApp::Run();
    } catch (std::bad_alloc &) {
      Report("bad_alloc passed the run");
      throw;
    }
    // The loop's result and the run's result are separate numbers: after No in the error box the
    // loop ends with -1 while the run returns 1.
    Report("loop " + std::to_string(MessageLoopResult) + " run " + std::to_string(code));
    Report(std::string("main window ") + (GetMainWindow() && GetMainWindow()->GetHandle() &&
                                                  ::IsWindow(GetMainWindow()->GetHandle())
                                              ? "open"
                                              : "closed"));
    // NoCancel tells how the windows were closed: set when the run was ended after an error, not
    // set when the user closes the main window.
    if (auto *manager = dynamic_cast<TrevoDocMan *>(GetDocManager()))
      Report(std::string("closing ") + (manager->NoCancel() ? "without cancel" : "with cancel"));
    return code;
  }
  void ReportMainWindow() {
    owl::TWindow *main = GetMainWindow();
    // The buffer starts as all zeros, so without a main window the class name is reported as empty
    // and the line still appears.
    WCHAR cls[64] = {};
    if (main && main->GetHandle()) ::GetClassNameW(main->GetHandle(), cls, 64);
    Report("main " + qv::Utf16ToUtf8(std::u16string(cls)) +
           (main && ::IsWindowVisible(main->GetHandle()) ? " visible" : " hidden"));
    // The frame has no Windows menu: its titles are the toolbar strip's, each with the
    // number of items of its drop-down.
    Report(std::string("window menu ") +
           (main && main->GetHandle() && ::GetMenu(main->GetHandle()) ? "yes" : "none"));
    auto *frame = dynamic_cast<TrevoFrameBase *>(main);
    // The strip is null unless the main window is a frame with a toolbar. The loop tests it on
    // each round, so such a window gives an empty list of titles instead of a failed access.
    const MenuBar *strip = frame && frame->GetToolBar() ? &frame->GetToolBar()->GetMenuStrip()
                                                        : nullptr;
    std::string titles;
    for (size_t i = 0; strip && i < strip->titles.size(); ++i) {
      const MenuTitle &t = strip->titles[i];
      // The title's position finds its drop-down in the menu behind the strip. A title without a
      // drop-down is given -1, which the parent's check for more than 0 items rejects.
      HMENU drop = ::GetSubMenu(strip->menu, t.position);
      titles += (i ? "," : "") + t.text.ToUtf8() + ":" +
                std::to_string(drop ? ::GetMenuItemCount(drop) : -1);
    }
    Report("menus " + titles);
    Report("mdi " + std::to_string(MDIClient() && MDIClient()->GetHandle()));
    Report("documents " + std::to_string(GetDocManager()->GetDocList().size()));
  }
  // The splash from construction to the end of the start: shown over the picture, then gone.
  int SplashToExit() {
    // The window handle is copied now because InitInstance ends the splash and its object may not
    // be used afterwards. IsWindow can still be asked about the bare handle, and so shows that the
    // window itself is gone, not only the pointer to it.
    TrevoSplashWin *splash = SplashWindow();
    HWND window = splash ? splash->GetHandle() : nullptr;
    Report(std::string("splash ") + (window && ::IsWindowVisible(window) ? "shown" : "none"));
    RECT r{};
    if (window) ::GetWindowRect(window, &r);
    Report("splash width " + std::to_string(r.right - r.left));
    Report("custom " + std::to_string(CustomSplash()));
    Report("message " + StartupMessage().ToUtf8());
    Report("version line " + qv::Utf16ToUtf8(SplashVersionLineText()));
    // The start's messages, then its instance set-up, which ends the splash.
    ShowStartupMessage(ZEL::GetResString(GetHandle(), 18526, true));
    Report("last message " + StartupMessage().ToUtf8());
    InitInstance();
    Report(std::string("after start ") + (SplashWindow() ? "splash" : "none") + " " +
           (::IsWindow(window) ? "window" : "gone"));
    return 7;
  }
  int ErrorBox() {
    // The third argument makes the difference: with a prompt id the box asks a question, with 0 it
    // only informs. The message box service answers IDOK to both, and Error returns -1 each time.
    // The empty exception text shows which words are used in its place.
    owl::TXOwl plain(u"abc");
    Report("answer " + std::to_string(Error(plain, 0, 32765)));
    owl::TXOwl empty(u"");
    Report("answer " + std::to_string(Error(empty, 0, 0)));
    return 7;
  }
  // A floating frame as the application contexts know it, whose idle work has more to do.
  class BusyFrame : public owl::TWindow, public AbstractTrevoFrameWindow {
   public:
    BusyFrame() : owl::TWindow(nullptr, u"busy") {}
    bool IdleAction(long) override {
      // The count proves that the pass reached the frame exactly once.
      ++idles;
      return true;
    }
    owl::TDocument *GetDocument() override { return nullptr; }
    TrevoExtensionView *GetExtensionView() override { return nullptr; }
    IClientWindowSite *GetClientWindowSite() override { return nullptr; }
    HWND GetWindow() override { return GetHandle(); }
    void CloseFrame() override {}
    void OnMenuAndToolBarChanged() override {}
    void OnContextChanged() override {}
    int idles = 0;
  };
  // The free-space gauge on the fake clock the child started at 0xFFFFF000.
  int Gauge() {
    InitMainWindow();
    // One pass sets the clock and the free space, runs the idle work and reports both gadgets. The
    // clock starts 0x1000 = 4096 ms before the 32-bit tick count wraps, so the pass at 5000
    // already reads a tick of 904. A test for "due" that compared ticks directly, without taking
    // their difference, would go wrong there.
    auto pass = [this](DWORD sinceStart, ULONGLONG bytes) {
      Clock().Set(0xFFFFF000ull + sinceStart);
      m_free = bytes;
      const bool more = IdleAction(0);
      Report(std::string("gauge ") + std::to_string(sinceStart) + " " +
             qv::Utf16ToUtf8(BlankGadget()->GetText()) + " " +
             std::to_string(Progress()->Parameters(0).Value) + (more ? " more" : ""));
    };
    // The gauge shows the used share in thousandths of the largest free space seen so far. With
    // all of it free the value is 0, with half of it 500, and before any space has been seen 1000.
    const ULONGLONG big = 1ull << 40;
    pass(0, 0);                // the first pass: due at once; nothing seen gives 1000
    pass(5000, big);           // not due yet
    pass(10000, big);          // due across the tick wrap: the full space
    pass(20000, big / 2);      // half of the largest
    pass(30000, big / 2 + 1);  // the same text: neither gadget changes
    BusyFrame frame;
    frame.Create();
    TrevoAppContext::RegisterFrameWindow(&frame);
    pass(40000, big);  // a frame with more to do ends the pass before the gauge
    // The frame is a local object, so it has to leave the register of frames before it goes; a
    // later idle pass would otherwise call into a destroyed window.
    TrevoAppContext::UnRegisterFrameWindow(&frame);
    Report("frame idles " + std::to_string(frame.idles));
    return 7;
  }
  // The swallowed keys: with Ctrl (and Shift) held, both reach the main window as 16400.
  int Keys() {
    InitMainWindow();
    // The window is created without running the application, because the command that replaces a
    // key is sent to its handle.
    GetMainWindow()->Create();
    HWND main = GetMainWindow()->GetHandle();
    struct Case {
      const char *name;
      WPARAM key;
      bool control, shift;
    } cases[] = {{"ctrl+backslash", 0xDC, true, false},
                 {"ctrl+shift+1", '1', true, true},
                 {"backslash", 0xDC, false, false},
                 {"ctrl+1", '1', true, false}};
    for (const Case &c : cases) {
      // The high bit of a key's byte means that it is held down. Each case starts from an all-up
      // table, so a modifier held in one case does not carry over into the next.
      BYTE state[256] = {};
      if (c.control) state[VK_CONTROL] = 0x80;
      if (c.shift) state[VK_SHIFT] = 0x80;
      SetKeyboardState(state);
      MSG msg{main, WM_KEYDOWN, c.key, 1, 0, {}};
      g_commands.clear();
      // The hook is in place only around the one call, and the list was emptied just before.
      // Whatever it holds afterwards was sent because of this key.
      HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &SeeCommand, nullptr, GetCurrentThreadId());
      const bool swallowed = ProcessAppMsg(msg);
      UnhookWindowsHookEx(hook);
      // Comparing with a list of one window asks for two things at once: the command was sent
      // exactly once, and to the main window.
      Report(std::string("key ") + c.name + " " + (swallowed ? "swallowed" : "passed") +
             (main && g_commands == std::vector<HWND>{main} ? " 16400" : ""));
    }
    BYTE none[256] = {};
    SetKeyboardState(none);
    return 7;
  }
  // The status bar's gadgets in order.
  int Bar() {
    InitMainWindow();
    std::string order;
    owl::TGadgetWindow *bar = StatusBar();
    // The gadgets are walked in the order the bar keeps them. The first test that fits gives the
    // name, so the more special types are tried before the plain text gadget, and the macro
    // indicator is known by its pointer. What is left gets its own type name, as the size grip
    // does.
    for (owl::TGadget *g = bar->FirstGadget(); g; g = bar->NextGadget(*g)) {
      std::string name;
      if (dynamic_cast<UxStatusBarSeparator *>(g))
        name = "separator";
      else if (dynamic_cast<ProgressGadget *>(g))
        name = "progress";
      else if (dynamic_cast<UxSizableButtonGadget *>(g))
        name = "button";
      else if (g == MacroIndicator())
        name = "macro";
      else if (dynamic_cast<owl::TTextGadget *>(g))
        name = "text";
      else
        name = g->GetTypeName();
      order += (order.empty() ? "" : ",") + name + ":" + std::to_string(g->GetId());
    }
    Report("bar " + order);
    using Indicator = ZELControls::CustomGadget<ZELControls::FlashingBitmapControl>;
    if (auto *indicator = dynamic_cast<Indicator *>(MacroIndicator())) {
      const owl::TSize cel = indicator->GetControl().GetCelSize();
      Report("macro picture " + std::to_string(cel.cx) + "x" + std::to_string(cel.cy));
    }
    Report("welcome " + std::to_string(WelcomeCenterAvailable()));
    // The disk gauge's tooltip, as the bar's tooltip asks the frame for it.
    GetMainWindow()->Create();
    // The tooltip text is copied into this buffer, whose 80 characters are also the limit sent
    // with the message. The buffer starts as zeros, so when no tooltip answers, cutting it at the
    // first NUL leaves an empty text.
    std::u16string tip(80, u'\0');
    for (owl::TGadget *g = bar->FirstGadget(); g; g = bar->NextGadget(*g))
      if (auto *gauge = dynamic_cast<ProgressGadget *>(g); gauge && bar->GetTooltip()) {
        TTTOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = bar->GetHandle();
        // The tool is looked up by the bar's window together with the window of the gauge's
        // control; both must be given as they were when the tool was added, or no text is found.
        ti.uId = reinterpret_cast<UINT_PTR>(gauge->GetControl()->GetHandle());
        ti.lpszText = tip.data();
        bar->GetTooltip()->SendMessage(TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
      }
    tip.resize(std::char_traits<char16_t>::length(tip.c_str()));
    Report("gauge tip " + qv::Utf16ToUtf8(tip) + " clips " +
           std::to_string((::GetWindowLongW(bar->GetHandle(), GWL_STYLE) & WS_CLIPCHILDREN) != 0));
    // Command 28 through the application's rows: its event, and its enabler.
    EventObserver observer;
    CComPtr<ISubject> subject;
    if (Framework()) Framework()->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p));
    if (subject) subject->AttachForEvent(&observer, SBDocumentBtnManager::kDocumentsShownEvent, 0);
    // The command goes through the application's own command table, as a click would. An event
    // without an argument would be shown as 99.
    const HRESULT handled = OnCommand(AppCommandId(28));
    std::string seen;
    for (auto &[id, args] : observer.events)
      if (id == SBDocumentBtnManager::kDocumentsShownEvent)
        seen += " " + std::to_string(args ? *static_cast<DWORD *>(args) : 99);
    Report("welcome command " + std::to_string(handled) + " event" + seen);
    if (subject) subject->Detach(&observer);
    // The enabler starts at -1, so the report can tell a command that was disabled from one whose
    // state was never set.
    CommandEnabler enabler;
    const HRESULT enabled = EnableCommand(AppCommandId(28), &enabler);
    Report("welcome enabled " + std::to_string(enabled) + " " + std::to_string(enabler.enabled));
    return 7;
  }
  // In this mode the disk buffer claims one recovered document without there being any. The
  // preparation must then leave the file named on the command line unopened.
  int OpenMasterDiskBuffer() override {
    return Mode() == "recovered" ? 1 : TrevoApp::OpenMasterDiskBuffer();
  }
  // A fixed version makes the failure text predictable. The high word of ms is the first number
  // and its low word the second, so 0x00090000 with ls 0 is 9.0.0.0.
  void ProgramVersion(DWORD &ms, DWORD &ls) override {
    if (Mode() != "versionfail") return TrevoApp::ProgramVersion(ms, ls);
    ms = 0x00090000;  // 9.0.0.0
    ls = 0;
  }
  std::vector<ComponentVersion> CheckedComponents() override {
    if (Mode() != "versionfail") return TrevoApp::CheckedComponents();
    // The list is made relative to the program's version. Changing the low bits of ls alters only
    // the fourth number, while adding 0x10000 raises the third by one. That makes Build.dll 9.0.1
    // against 9.0.0, the one mismatch that is reported.
    DWORD ms = 0, ls = 0;
    ProgramVersion(ms, ls);
    // Another fourth number passes; another build fails; other kinds are not checked.
    return {{3, ZEL::String(u"Fourth.dll"), ms, ls ^ 0x7},
            {3, ZEL::String(u"Build.dll"), ms, ls + 0x10000},
            {2, ZEL::String(u"Other.dll"), ms + 1, ls}};
  }
  bool IsWelcomeCenterAvailable() override {
    return Mode() == "barwc" ? true : TrevoApp::IsWelcomeCenterAvailable();
  }
  static qv::FakeClock &Clock() {
    // A static local, made at the first call: the child test installs this same clock before the
    // run, the gauge mode moves it during the run, and it is still there when the run is over.
    static qv::FakeClock clock(0xFFFFF000ull);
    return clock;
  }
  ULONGLONG m_free = 0;

 protected:
  // The print paths of the run get the recording printer, so no dialog can stop the child.
  owl::TPrinter *MakePrinter() override { return new RecordingPrinter; }
  // The idle mode gives the number set by the current pass instead of asking the disk, whose free
  // space would change between runs. Other modes ask as usual.
  bool TempDiskFree(ULONGLONG &bytes) override {
    if (Mode() != "idle") return TrevoApp::TempDiskFree(bytes);
    bytes = m_free;
    return true;
  }
};

// Not a test of its own: googletest skips names with DISABLED_ in an ordinary run, and RunChild
// starts it by name in a new process. A separate process is needed because a run of the program
// sets up global state and ends with an exit code.
TEST(OwlMainChild, DISABLED_Run) {
  // Every message box is answered here without being shown, so the child does not wait for a user.
  // Each box is written out at once, and the last one is kept for the summary at the end.
  qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &r) {
    ++g_boxes;
    g_boxText = r.text;
    g_boxCaption = r.caption;
    Report("msgbox " + qv::Utf16ToUtf8(r.caption) + " | " + qv::Utf16ToUtf8(r.text) + " | " +
           std::to_string(r.type));
    // The low four bits of the type tell which buttons the box has. Only in the "loopno" mode is a
    // Yes/No question answered with No; everything else gets OK.
    if (ProbeApp::Mode() == "loopno" && (r.type & 0xF) == MB_YESNO) return IDNO;
    return IDOK;
  });
  if (ProbeApp::Mode() == "idle") qv::SetClock(&ProbeApp::Clock());
  // Through the program's entry, which keeps the process command line the run reads.
  std::vector<std::string> args{"quorvane"};
  // The arguments are split at white space, so an argument in these tests cannot contain a blank.
  // The program name comes first, as in a real command line.
  std::istringstream words(std::getenv("QV_TEST_ARGS") ? std::getenv("QV_TEST_ARGS") : "");
  for (std::string w; words >> w;) args.push_back(w);
  // The pointers refer to the strings' own buffers, so the list of strings must not change after
  // this. The closing null follows the convention for argv and is not counted in argc.
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The factory is called by RunOwlMain and not before, so a run that ends early, such as a
  // registration, makes no application. A lambda without captures can be passed on as a plain
  // function.
  int code = owl::OwlMainEntry(int(args.size()), argv.data(), [](int argc, owl::tchar **wide) {
    return RunOwlMain(argc, wide, []() -> TrevoApp * { return new ProbeApp; });
  });
  Report("file kinds after " +
         std::to_string(Trevo::RegisteredDocumentTypes().fileDescriptors.GetCount()));
  Report("boxes " + std::to_string(g_boxes));
  if (g_boxes) Report("box " + qv::Utf16ToUtf8(g_boxCaption) + " | " + qv::Utf16ToUtf8(g_boxText));
  // The start-up log is gone with OwlMain: the error stream is its own again.
  std::cerr << "after the run\n";
  // The exit code of the run is reported as text, because the process itself ends with 0 whatever
  // the code was. The parent can then tell a run that ended with an error from a child that
  // crashed.
  Report("exit " + std::to_string(code));
  ::_exit(0);
}

// Starts the child and reads back two things: the lines it reported and the start-up log it left
// in the scoped folders. The report file is only ever appended to, so a test with several runs has
// to remove it before each of them, or it would find the lines of an earlier run. The folders are
// passed on through the environment, so parent and child look in the same places.
class OwlMainRuns : public ::testing::Test {
 protected:
  std::string RunChild(const std::string &mode, const std::string &args = "",
                       const std::vector<std::string> &extraEnv = {}) {
    std::vector<std::string> env = folders.Environment();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    env.push_back("QV_TEST_MODE=" + mode);
    env.push_back("QV_TEST_ARGS=" + args);
    env.push_back("QV_TEST_OUT=" + out);
    // A child that crashes ends with another status and fails here, with its mode in the message.
    // What it had reported until then is still returned.
    EXPECT_EQ(qv::testing::RunChildTest("OwlMainChild.DISABLED_Run", env), 0) << mode;
    return ReadText(out);
  }
  static std::string ReadText(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Log() {
    return ReadText(qv::MachineDataFolder() +
                    "/Morvelanthics/Quorvane9Reader/ZELTrevoBootLog1-Latest.txt");
  }
  // The milestones of the log, without their times, in order.
  std::vector<std::string> Milestones() {
    std::vector<std::string> lines;
    std::istringstream in(Log());
    std::string line;
    while (std::getline(in, line)) {
      // The time is cut off only when everything before the first ": " is digits and dots. "0.125:
      // Added Menu entries" becomes "Added Menu entries", while "SplashText: Configuring" stays
      // whole, because its first other character comes before the colon.
      size_t colon = line.find(": ");
      if (colon != std::string::npos && line.find_first_not_of("0123456789.") == colon)
        line = line.substr(colon + 2);
      if (line.rfind("ZELBOOTLOG: ", 0) == 0) continue;  // the layers' own lines
      lines.push_back(line);
    }
    return lines;
  }
  // The folders are declared before the report path, which is made from them; members are
  // initialised in the order of their declaration.
  qv::testing::ScopedKernelFolders folders;
  std::string out = folders.root().File("child-out.txt");
};

TEST_F(OwlMainRuns, ANormalRunRegistersInStepOrderAndLogsItsShutdown) {
  std::string seen = RunChild("normal");
  for (const char *line : {"class 2147483668 yes", "class 2147483667 yes", "class 2147483674 yes",
                           "class 2147483670 yes", "application yes", "owlapp yes", "printer kept",
                           "printer object yes decorators 4", "unit tests yes", "setup 2", "app destroyed", "boxes 0", "exit 7"})
    EXPECT_NE(seen.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << seen;
  EXPECT_EQ(seen.find("class 0 "), std::string::npos) << "the selection class has an id space";
  // The whole sequence is compared, not single lines, since the order of the steps is what this
  // test protects. Parts that differ from one machine to another are taken out of the log or
  // blanked first, so a new milestone has to be added here in its place.
  std::vector<std::string> expected = {"",
                                       std::string(60, '-'),
                                       "",
                                       "Logging Initialised",
                                       "",  // the date line, checked below
                                       "Member construction complete\r",
                                       "Extension manager created",
                                       "Class objects registered",
                                       "Added Menu entries",
                                       "Document manager created",
                                       "SplashText: Loading TREVO for Windows Extensions",
                                       "Installing System Extensions",
                                       "Finished Installing System Extensions",
                                       "Installing Extensions",
                                       "Finished Adding Extensions",
                                       "Finished Installing Extensions",
                                       "Unloading extensions",
                                       "Exiting Trevo normally",
                                       "",
                                       ""};
  std::vector<std::string> got = Milestones();
  // The install lines of the standard extensions the build put beside the program.
  std::erase_if(got, [](const std::string &line) {
    return line.rfind("Start Install: ", 0) == 0 || line.rfind("File Version: ", 0) == 0 ||
           line.rfind("End Install: ", 0) == 0;
  });
  // The size is asserted before the list is changed, because the steps below use fixed positions:
  // the date is at 4 and the sections start at 5.
  ASSERT_GE(got.size(), expected.size()) << Log();
  got[4] = "";
  // The system and program sections the application writes before its members are made.
  auto members = std::find(got.begin() + 5, got.end(), "Member construction complete\r");
  ASSERT_NE(members, got.end()) << Log();
  std::vector<std::string> sections(got.begin() + 5, members);
  EXPECT_NE(std::find(sections.begin(), sections.end(), "System"), sections.end()) << Log();
  EXPECT_NE(std::find(sections.begin(), sections.end(), "Quorvane"), sections.end()) << Log();
  // The set-up's last-run check makes the user settings store.
  EXPECT_NE(std::find(sections.begin(), sections.end(),
                      "New user settings file created at: " + qv::UserSettingsFolder() +
                          "/Morvelanthics/Quorvane9Reader/TrevoSettings.zelpset"),
            sections.end())
      << Log();
  // With the sections gone, the "Member construction" line stands at position 5, as in the
  // expected list, and the empty line it leaves is at 6.
  got.erase(got.begin() + 5, members);
  // The line end of "Member construction complete\r\n" leaves an empty line after it.
  ASSERT_EQ(got[6], "") << Log();
  got.erase(got.begin() + 6);
  // Whatever follows the last expected line is cut off, so the comparison covers the run up to its
  // normal end.
  got.resize(expected.size());
  EXPECT_EQ(got, expected) << Log();
  // The child writes this text to the error stream after the run. Its absence shows that the
  // stream no longer leads into the log once the run is over.
  EXPECT_EQ(Log().find("after the run"), std::string::npos);
}

TEST_F(OwlMainRuns, ANormalRunShowsTheSplashUntilItsStartEnds) {
  const std::string seen = RunChild("splash");
  // The built-in picture (420 pixels wide) and the program's messages, branded.
  for (const char *line :
       {"splash shown\n", "custom 0\n", "after start none gone\n", "last message Configuring "})
    EXPECT_NE(seen.find(line), std::string::npos) << line << "\n" << seen;
  // Only the first two digits are compared, so any width from 420 to 429 passes and a small
  // difference in the frame does not matter.
  EXPECT_NE(seen.find("splash width 42"), std::string::npos) << seen;
  EXPECT_NE(seen.find(" Add-Ons\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("version line BadVersion"), std::string::npos) << seen;
  // Check and conversion runs show none.
  for (const char *args : {"/unit", "/convert in.zeltvo out.zeltvo"})
    EXPECT_NE(RunChild("splash", args).find("splash none\n"), std::string::npos) << args;
}

// The run's preparation registers the document types (the zoom, comments and data pad views
// among them); the application's end empties them.
TEST_F(OwlMainRuns, DocumentTypesLiveAsLongAsTheApplication) {
  const std::string seen = RunChild("types");
  for (const char *line : {"file kinds 3\n", "view classes 3\n", "file kinds after 0\n"})
    EXPECT_NE(seen.find(line), std::string::npos) << line << "\n" << seen;
}

// The destructor's command counts go to the "TrevoShutdown" group, which registers switched
// off: a traced run opens its log but writes none of them.
TEST_F(OwlMainRuns, ATracedRunWritesNoCommandCountsWhileTheShutdownGroupIsOff) {
  // The trace goes to a folder below the scoped ones, where the search can find exactly the one
  // log this child opens.
  const std::string base = folders.root().File("trace");
  const std::string seen = RunChild("types", "", {"ZELTRACE=" + base});
  ASSERT_NE(seen.find("exit 7\n"), std::string::npos) << seen;
  std::vector<std::string> logs;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(base))
    if (entry.path().filename() == "Quorvane9.log.txt") logs.push_back(entry.path().string());
  ASSERT_EQ(logs.size(), 1u) << "ZELTRACE opens one log";
  const std::string log = ReadText(logs[0]);
  for (const char *line : {"Command Count", "Command RefCount", "Command InstanceCount",
                           "TrevoApp::~TrevoApp - enter"})
    EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(OwlMainRuns, RegistrationSwitchesWriteOrRemoveTheDesktopFilesAndEndWithZero) {
  const std::string entry = folders.root().File("data") + "/applications/quorvane.desktop";
  const std::string package = folders.root().File("data") + "/mime/packages/quorvane-zeltvo.xml";
  struct Case {
    const char *args;
    const char *milestone;
    bool filesAfter;
  } cases[] = {{"/RegServer", "Desktop registration written", true},
               {"-unregserver", "Desktop registration removed", false}};
  // The rows build on each other: the second run removes the files that the first one wrote. In
  // the other order the check for absent files would prove nothing.
  for (const Case &c : cases) {
    std::remove(out.c_str());
    std::string seen = RunChild("normal", c.args);
    EXPECT_NE(seen.find("exit 0\n"), std::string::npos) << c.args << "\n" << seen;
    EXPECT_EQ(seen.find("app destroyed"), std::string::npos) << "no application object";
    // Each run starts the next log of the rotation.
    std::string log;
    // The log's number changes from run to run, so the three names are tried in turn until one has
    // text.
    for (int id = 1; id <= 3 && log.empty(); ++id)
      log = ReadText(qv::MachineDataFolder() + "/Morvelanthics/Quorvane9Reader/ZELTrevoBootLog" +
                     std::to_string(id) + "-Latest.txt");
    for (const char *line : {c.milestone, "Unloading extensions", "Exiting Trevo normally"})
      EXPECT_NE(log.find(std::string(": ") + line + "\n"), std::string::npos) << line << "\n"
                                                                              << log;
    EXPECT_EQ(std::ifstream(entry).good(), c.filesAfter) << c.args;
    EXPECT_EQ(std::ifstream(package).good(), c.filesAfter) << c.args;
  }
}

// The application object answers its command handler for IUnknown too, and nothing else.
TEST_F(OwlMainRuns, TheApplicationAnswersItsFaceTable) {
  const std::string seen = RunChild("faces");
  EXPECT_NE(seen.find("faces right\n"), std::string::npos) << seen;
}

// The failure is set in the constructor of the application object. Run is then never entered, so
// no "class" line appears, but the finished object is still destroyed, and the exit code is -1.
TEST_F(OwlMainRuns, AConstructionFailureEndsWithMinusOneBeforeTheRun) {
  std::string seen = RunChild("fail");
  EXPECT_NE(seen.find("exit -1\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("app destroyed\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("class "), std::string::npos) << seen;
  EXPECT_EQ(Log().find("Unloading extensions"), std::string::npos) << Log();
}

TEST_F(OwlMainRuns, AnExceptionOfTheRunShowsOneSeriousErrorBox) {
  struct Case {
    const char *mode;
    const char *text;
  } cases[] = {
      {"std", "Unhandled standard exception.\nrun failed"},
      {"xzel", "Unhandled XZEL exception.\nzel failure"},
      {"xmsg", "Unhandled xmsg exception.\nframework failure"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    std::remove(out.c_str());
    std::string seen = RunChild(c.mode);
    EXPECT_NE(seen.find("boxes 1\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find(std::string("box Morvelanthics Quorvane - Serious error | ") + c.text),
              std::string::npos)
        << seen;
    EXPECT_NE(seen.find("exit -1\n"), std::string::npos) << seen;
    if (std::string(c.mode) == "xzel")
      EXPECT_NE(seen.find("\nErrorCode = 80004005\n"), std::string::npos) << seen;
    // The position of "app destroyed" has to come first, so the object was gone before the run
    // returned to the child. If the line were absent, find would give npos, the largest value, and
    // this check would fail as well.
    EXPECT_LT(seen.find("app destroyed"), seen.find("boxes 1")) << seen;
    EXPECT_EQ(Log().find("Exiting Trevo normally"), std::string::npos);
    // The box text has two lines, and only its first, which names the kind of exception, is looked
    // for in the log.
    std::string firstLine = std::string(c.text).substr(0, std::string(c.text).find('\n'));
    EXPECT_NE(Log().find(": " + firstLine), std::string::npos) << Log();
    // Without the old log the next run writes to the first name again, the one that Log reads.
    // Otherwise the next row could find the text of the row before.
    std::remove(
        (qv::MachineDataFolder() + "/Morvelanthics/Quorvane9Reader/ZELTrevoBootLog1-Latest.txt")
            .c_str());
  }
}

TEST_F(OwlMainRuns, OnlyASwitchAsTheFirstArgumentSelectsARunMode) {
  // The rows show the limits of the match: case does not matter and "/units" still means a unit
  // run, but "/ver" and "/versio" are too short and a longer path is no switch. A switch after a
  // file name is ignored. The three fields are the unit mode, the version mode and whether the run
  // is a normal one.
  struct Case {
    const char *args;
    const char *modes;
  } cases[] = {
      {"", "modes - - 1"},
      {"/unittest", "modes unit - 0"},
      {"/UNITS", "modes unit - 0"},
      {"/VersionCheck", "modes - version 0"},
      {"/versio", "modes - - 1"},
      {"/ver", "modes - - 1"},
      {"/units/a.zeltvo", "modes - - 1"},
      {"a.zeltvo /unittest", "modes - - 1"},
      {"/conv /unittest", "modes - - 0"},  // a conversion: no normal run
  };
  for (const Case &c : cases) {
    std::remove(out.c_str());
    std::string seen = RunChild("normal", c.args);
    EXPECT_NE(seen.find(std::string(c.modes) + "\n"), std::string::npos) << c.args << "\n" << seen;
    EXPECT_NE(seen.find("exit 7\n"), std::string::npos) << c.args;
  }
}

TEST_F(OwlMainRuns, HelpOpensTheTopHelpFileAndTheMakersPagesWaitForTheirAddresses) {
  const std::string seen = RunChild("help");
  // The line has to end right after the two names. That shows that both help commands open the top
  // help file and that the other four commands opened nothing, as they have no address.
  EXPECT_NE(seen.find("opened QuorvaneHelpTop.chm QuorvaneHelpTop.chm\n"), std::string::npos)
      << seen;
}

TEST(HelpMenu, TheHardwareManualsAddressCarriesTheThreePartVersion) {
  const ZEL::String pattern(u"/link/hardware-manuals?utm_source=quorvane+%1&utm_medium=help");
  // With no base address the result is empty, so the command has nothing to open. Otherwise
  // 0x00090002 and 0x00030004 hold the numbers 9, 2, 3 and 4, of which the first three replace %1
  // in the pattern.
  EXPECT_TRUE(TrevoApp::HardwareManualsAddress(ZEL::String(), pattern, 0x00090002, 0x00030004)
                  .IsEmpty());
  EXPECT_EQ(TrevoApp::HardwareManualsAddress(ZEL::String(u"https://maker.example"), pattern,
                                             0x00090002, 0x00030004),
            u"https://maker.example/link/hardware-manuals?utm_source=quorvane+9.2.3&utm_medium=help");
}

// The feedback page: the product, the version (its third number only when the low half of the
// file version is above 0xFFFF) and the context after the address; nothing but a web address
// is opened.
TEST(HelpMenu, TheFeedbackPageCarriesTheProductVersionAndContext) {
  struct Case {
    const char16_t *base;
    DWORD ms, ls;
    const char16_t *address;
  };
  const Case cases[] = {
      {u"https://maker.example", 0x00090002, 0x00030004,
       u"https://maker.example/contactus/quorvane-feedback?software=Quorvane&version=9.2.3"
       u"&context=QuorvaneReader"},
      {u"http://maker.example", 0x00090002, 0x0000FFFF,
       u"http://maker.example/contactus/quorvane-feedback?software=Quorvane&version=9.2"
       u"&context=QuorvaneReader"},
      {u"", 0x00090002, 0x00030004, u""},
      {u"file:///etc/passwd", 0x00090002, 0x00030004, u""},
      {u"/usr/bin/xterm", 0x00090002, 0x00030004, u""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TrevoApp::FeedbackAddress(ZEL::String(c.base), c.ms, c.ls).ToStdWString(),
              std::u16string(c.address))
        << ZEL::String(c.base).ToUtf8();
}

TEST_F(OwlMainRuns, AnEndedSessionExitsWithZeroAndNoBox) {
  // The end of a session arrives as an exception too, but it is no error: unlike the other
  // exceptions it gives exit code 0 and shows no box.
  std::string seen = RunChild("endsession");
  EXPECT_NE(seen.find("boxes 0\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("exit 0\n"), std::string::npos) << seen;
}

TEST_F(OwlMainRuns, TheErrorBoxAsksToResumeOnlyWithAPrompt) {
  std::string seen = RunChild("error");
  // 52 is the warning icon (48) together with the Yes/No buttons (4), and 48 is the same icon with
  // a single OK button. The prompt also adds its question as a second line of the text.
  EXPECT_NE(seen.find("msgbox Unhandled Exception | abc\nOK to resume? | 52\nanswer -1\n"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("msgbox Unhandled Exception | Unknown exception | 48\nanswer -1\n"),
            std::string::npos)
      << seen;
  EXPECT_NE(Log().find("TrevoApp::Error(): abc\nOK to resume?"), std::string::npos) << Log();
}

TEST_F(OwlMainRuns, AWholeNormalRunShowsTheMainWindowAndEndsWithZeroWhenItCloses) {
  const std::string seen = RunChild("run");
  for (const char *line : {"main ZELTrevoMainWin visible", "window menu none", "mdi 1",
                           "documents 0", "loop 0 run 0", "main window closed",
                           "closing with cancel", "boxes 0", "exit 0"})
    EXPECT_NE(seen.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << seen;
  // The strip's titles from the command table, each with a filled drop-down.
  const size_t menus = seen.find("\nmenus ");
  ASSERT_NE(menus, std::string::npos) << seen;
  // 7 is the length of "\nmenus ", so the stream holds only the list itself, up to the end of its
  // line. It is then split at the commas between the titles.
  std::istringstream titles(seen.substr(menus + 7, seen.find('\n', menus + 1) - menus - 7));
  std::vector<std::string> names;
  for (std::string title; std::getline(titles, title, ',');) {
    // The item count follows the last colon, so the search runs from the end.
    const size_t colon = title.rfind(':');
    ASSERT_NE(colon, std::string::npos) << title;
    names.push_back(title.substr(0, colon));
    EXPECT_GT(std::stoi(title.substr(colon + 1)), 0) << title;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"&File", "&Edit", "&Setup", "&Commands", "&Macro",
                                              "&Window", "&Help"}))
      << seen;
  const std::vector<std::string> got = Milestones();
  // A line that is not found gives the size of the list, which is larger than any position. The
  // last of the three comparisons rules that out for the final line, and the two before it then
  // rule it out for the others.
  const auto at = [&](const char *line) {
    return std::find(got.begin(), got.end(), line) - got.begin();
  };
  EXPECT_LT(at("Logging Initialised"), at("SplashText: Configuring TREVO")) << Log();
  EXPECT_LT(at("SplashText: Configuring TREVO"), at("Exiting Trevo normally")) << Log();
  EXPECT_LT(at("Exiting Trevo normally"), std::ptrdiff_t(got.size())) << Log();
}

TEST_F(OwlMainRuns, NoInTheLoopsErrorBoxClosesTheMainWindowAndEndsTheLoopWithMinusOne) {
  // The idle work throws, and the message box service answers No to the question whether to
  // resume. The main window must then close without giving anyone a chance to cancel, the loop
  // ends with -1, and the run turns that into the exit code 1.
  const std::string seen = RunChild("loopno");
  for (const char *line : {"msgbox Unhandled Exception | idle failure\nUnspecified error.\nOK to "
                           "resume? | 52",
                           "loop -1 run 1", "main window closed", "closing without cancel",
                           "boxes 1", "exit 1"})
    EXPECT_NE(seen.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << seen;
  EXPECT_NE(Log().find("TrevoApp::TerminateRun() status=1"), std::string::npos) << Log();
}

TEST_F(OwlMainRuns, OutOfMemoryPassesTheLoopToTheSeriousErrorBox) {
  // Running out of memory is treated differently from other failures in the loop: there is no
  // question whether to go on. The exception leaves the run, and the only box is the serious error
  // that RunOwlMain shows.
  const std::string seen = RunChild("loopalloc");
  for (const char *line :
       {"bad_alloc passed the run", "boxes 1",
        "box Morvelanthics Quorvane - Serious error | Unhandled standard exception.", "exit -1"})
    EXPECT_NE(seen.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << seen;
  EXPECT_EQ(seen.find("OK to resume?"), std::string::npos) << "no resume box for bad_alloc";
}

// The command line's switches as the preparation reads them.
TEST_F(OwlMainRuns, ThePreparationReadsItsSwitchesAndRecoveredDocumentsWinOverFiles) {
  const std::string file = folders.root().File("named.zeltvo");
  // The file has to be a real recording, since the row that names it expects one open document.
  autotest::WriteLeastRecording(ZEL::String::FromUtf8(file));
  // The rows fix how switches are read: case does not matter, an added "=1" makes another word of
  // it, and the analysis switch also counts after the first argument. Only the analysis row skips
  // the device search. In the last row a recovered document is claimed, and the named file is left
  // alone.
  struct Case {
    const char *mode;
    std::string args;
    const char *prepared;
    bool searched;  // the device search's splash line
    bool loaded;    // the named file opened
  } cases[] = {
      {"prepare", "", "sampling 0 analysis 0 flags 0 documents 0", true, false},
      {"prepare", "/StartSampling", "sampling 1 analysis 0 flags 0", true, false},
      {"prepare", "/startsampling=1", "sampling 0 analysis 0 flags 0", true, false},
      {"prepare", "x /ANALYSIS", "sampling 0 analysis 1 flags 0", false, false},
      {"prepare", "-Embedding", "sampling 0 analysis 0 flags 1 documents 0", true, false},
      {"prepare", file, "sampling 0 analysis 0 flags 0 documents 1", true, true},
      {"recovered", file, "sampling 0 analysis 0 flags 0 documents 0", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.args);
    std::remove(out.c_str());
    // Removing the folder starts the numbering of the logs anew, so Log reads the file of this
    // row.
    std::filesystem::remove_all(qv::MachineDataFolder() + "/Morvelanthics/Quorvane9Reader");
    const std::string seen = RunChild(c.mode, c.args);
    EXPECT_NE(seen.find(std::string("prepared 0 ") + c.prepared), std::string::npos) << seen;
    const std::string log = Log();
    EXPECT_EQ(log.find("SplashText: Searching for devices.") != std::string::npos, c.searched)
        << log;
    // The device search switches sampling on; "/analysis" leaves it off.
    EXPECT_NE(seen.find(std::string("sampling key ") + (c.searched ? "1" : "0")),
              std::string::npos)
        << seen;
    EXPECT_EQ(log.find("Loading file >" + file + "<") != std::string::npos, c.loaded) << log;
  }
}

TEST_F(OwlMainRuns, TheTestAndCheckRunsEndWithTheirOwnResults) {
  const std::string results = folders.root().File("results.txt");
  const auto utf16 = [](const std::string &bytes) {
    std::string text;
    // Takes the first byte of each pair, which is the character itself for plain ASCII text in
    // little-endian UTF-16. Other characters would not survive, but the result texts have none.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i];
    return text;
  };
  // All four rows end with "run 0", the failed version check included: its outcome is told only in
  // the results file. In the second row "b" follows the path and is taken as the filter for the
  // tests.
  struct Case {
    const char *mode;
    std::string args;
    const char *run;
    const char *file;  // the results file's text, null when none is written
  } cases[] = {
      {"unit", "/unittest", "run 0", nullptr},
      {"unit", "/UNIT " + results + " b c d", "run 0",
       "  OK: No unit tests matched the filter [b]."},
      {"version", "/versioncheck " + results, "run 0", "OK\r\n"},
      {"versionfail", "/VersionCheck " + results, "run 0",
       "FAIL: Build.dll version (9.0.1) does not match Quorvane version (9.0.0)\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    std::remove(out.c_str());
    // A file left by the row before would otherwise be read as this row's result.
    std::remove(results.c_str());
    const std::string seen = RunChild(c.mode, c.args);
    EXPECT_NE(seen.find(std::string(c.run) + "\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("boxes 0\n"), std::string::npos) << seen;
    // The unit tests' report is plain text, the version check's UTF-16.
    if (c.file)
      EXPECT_EQ(std::string(c.mode) == "unit" ? ReadText(results) : utf16(ReadText(results)),
                c.file);
  }
  // With no results path the file lies beside the program.
  const std::string beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                             "ComponentVersionCheckResults.txt";
  std::remove(out.c_str());
  EXPECT_NE(RunChild("version", "/versioncheck").find("run 0\n"), std::string::npos);
  EXPECT_EQ(utf16(ReadText(beside)), "OK\r\n");
  // This file lies beside the test program and not in the scoped folders, so nothing else would
  // remove it.
  std::remove(beside.c_str());
}

TEST_F(OwlMainRuns, TheGaugeRefreshesWhenDueAcrossTheTickWrapAndOnlyOnANewText) {
  const std::string seen = RunChild("idle");
  // The expected sizes are made with the application's own formatter, so the test fixes the
  // numbers and not the wording of the units.
  auto text = [](double bytes) { return ZEL::FormatByteSize(bytes).ToUtf8(); };
  const double big = double(1ull << 40);
  // The text at 5000 is still that of the first pass, and at 10000 it follows the new free space.
  // The last pass offers the full space again but keeps the old text and value: the busy frame
  // ended the idle work before the gauge was reached.
  for (const std::string &line : std::vector<std::string>{
           "gauge 0 " + text(0) + " 1000", "gauge 5000 " + text(0) + " 1000",
           "gauge 10000 " + text(big) + " 0", "gauge 20000 " + text(big / 2) + " 500",
           "gauge 30000 " + text(big / 2) + " 500", "gauge 40000 " + text(big / 2) + " 500 more",
           std::string("frame idles 1")})
    EXPECT_NE(seen.find(line + "\n"), std::string::npos) << line << "\n" << seen;
}

TEST_F(OwlMainRuns, CtrlBackslashAndCtrlShiftOneBecomeCommand16400) {
  // The two lower lines are the counter-check: the same keys with one modifier fewer are passed
  // on, and the end of the line right after "passed" shows that no command was sent.
  const std::string seen = RunChild("keys");
  for (const char *line : {"key ctrl+backslash swallowed 16400", "key ctrl+shift+1 swallowed 16400",
                           "key backslash passed", "key ctrl+1 passed"})
    EXPECT_NE(seen.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << seen;
}

TEST_F(OwlMainRuns, TheStatusBarOrderWithAndWithoutTheWelcomeCenter) {
  // After the bar's own text gadget (30000), before its size grip.
  const std::string own =
      ",separator:0,macro:32765,text:32761,separator:0,separator:0,progress:32763,separator:0,"
      "TSizeGripGadget:30007";
  struct Case {
    const char *mode;
    bool welcome;
  } cases[] = {{"bar", false}, {"barwc", true}};
  for (const Case &c : cases) {
    std::remove(out.c_str());
    const std::string seen = RunChild(c.mode);
    const size_t at = seen.find("bar ");
    ASSERT_NE(at, std::string::npos) << seen;
    // 4 is the length of "bar ", and the line end is not taken along. What remains is the list of
    // gadgets with their ids, joined by commas.
    const std::string bar = seen.substr(at + 4, seen.find('\n', at) - at - 4);
    // The recording indicator has its picture.
    EXPECT_NE(seen.find("macro picture 16x16\n"), std::string::npos) << seen;
    // The frame answers the gauge's tooltip; the bar does not clip its gadgets' windows.
    EXPECT_NE(seen.find("gauge tip Disk buffer usage clips 0\n"), std::string::npos) << seen;
    // Command 28 fires the show-or-hide event either way; it is enabled only when available.
    EXPECT_NE(seen.find("welcome command 0 event 1\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find(std::string("welcome enabled 0 ") + (c.welcome ? "1" : "0") + "\n"),
              std::string::npos)
        << seen;
    if (!c.welcome) {
      EXPECT_EQ(bar, "text:30000" + own) << c.mode;
      continue;
    }
    // A separator, then the button of the Welcome Center command's window id, first.
    ASSERT_EQ(bar.rfind("separator:0,button:", 0), 0u) << bar;
    // The button's id is a window id given to the command at run time, so only its not being 0 is
    // checked. The literal in front of it has just been matched, so the number starts right behind
    // it.
    EXPECT_NE(std::atoi(bar.c_str() + std::strlen("separator:0,button:")), 0) << bar;
    EXPECT_NE(bar.find(",text:30000" + own), std::string::npos) << bar;
    EXPECT_NE(seen.find("welcome 1\n"), std::string::npos) << seen;
  }
}

// Damaged recordings found by fuzzing, converted without a window: what is read is saved or
// the failure names the damage (never a question, never a write error that blames the
// target's folder), with the run's exit status.
TEST_F(OwlMainRuns, AConversionOfADamagedRecordingAsksNothingAndNamesTheDamage) {
  // The target does not exist before a run, so its existence afterwards tells whether the
  // conversion wrote anything. None of these rows may leave a file.
  const std::string target = folders.root().File("target.zeltvo");
  struct Case {
    const char *file;
    const char *exit;
    bool written;
    const char *named;  // a box holding this text
  } cases[] = {
      // A channel rate of -2.77e20 ticks a sample: the channel's reader refuses the file.
      {"ub-float-to-int-GetNumSamples64-map-byte.zeltvo", "exit 1", false,
       "The map input stream was unreadable."},
      // Stored blocks that cannot be read back: no document to convert, as above.
      {"save-fails-Blocks_0-cut-short.zeltvo", "exit 1", false,
       "corrupted TREVO data block(s) found."},
      {"convert-exit2-damaged-ChannelSettings.zeltvo", "exit 1", false,
       "corrupted TREVO data block(s) found."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::remove(out.c_str());
    std::remove(target.c_str());
    const std::string source = std::string(QV_SOURCE_DIR "/trevo/app/tests/data/fuzz/") + c.file;
    // A run without a window tells its messages on standard error, the child's as well.
    testing::internal::CaptureStderr();
    const std::string seen = RunChild("conv", "/conv " + source + " " + target);
    // Both places are searched together, since a message may come as a box that the child reports
    // or as text on the error stream.
    const std::string said = testing::internal::GetCapturedStderr() + seen;
    EXPECT_NE(seen.find(std::string(c.exit) + "\n"), std::string::npos) << seen;
    EXPECT_EQ(std::ifstream(target).good(), c.written);
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
    // Neither of these texts may appear: a run without a window has nobody to answer a question,
    // and talk of free space would point to the target folder when the source is what is damaged.
    EXPECT_EQ(said.find("Do you want to save the changes?"), std::string::npos) << said;
    EXPECT_EQ(said.find("enough free space"), std::string::npos) << said;
  }
}

TEST_F(OwlMainRuns, AConversionSavesThroughTheAutomationObjectWithItsOwnExitStatus) {
  const std::string source = folders.root().File("source.zeltvo");
  autotest::WriteLeastRecording(ZEL::String::FromUtf8(source));
  const std::string target = folders.root().File("target.zeltvo");
  // The exit status tells the causes apart: 1 when there was no document to convert, 2 when the
  // document was opened but could not be saved. The option between the switch and the source in
  // the second row must not be taken for a file name.
  struct Case {
    std::string args;
    const char *exit;
    const char *logged;  // null: no conversion line
    bool written;
  } cases[] = {
      {"/conv " + source + " " + target, "exit 0", nullptr, true},
      {"/CONVERT /d4 " + source + " " + target, "exit 0", nullptr, true},
      {"/conv " + source + ".missing " + target, "exit 1",
       "TrevoApp::RunFileConversion() no conversion performed hr=1", false},
      {"/conv " + source + " " + folders.root().File("no/such/folder/target.zeltvo"), "exit 2",
       "TrevoApp::RunFileConversion() failed hr=", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    std::remove(out.c_str());
    std::remove(target.c_str());
    std::filesystem::remove_all(qv::MachineDataFolder() + "/Morvelanthics/Quorvane9Reader");
    const std::string seen = RunChild("conv", c.args);
    EXPECT_NE(seen.find(std::string(c.exit) + "\n"), std::string::npos) << seen;
    // The converted document only: no new one is made as an interactive start would.
    EXPECT_NE(seen.find(c.written ? "documents 1\n" : "documents "), std::string::npos) << seen;
    const std::string log = Log();
    // The name is compared with the marks around it, so the row with ".missing" added does not
    // match. The row that fails to save still has this line, because its source was opened first.
    EXPECT_EQ(log.find("Loading file >" + source + "<") != std::string::npos,
              c.args.find(".missing") == std::string::npos)
        << log;
    if (c.logged)
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("TrevoApp::RunFileConversion()"), std::string::npos) << log;
    EXPECT_EQ(std::ifstream(target).good(), c.written);
    if (!c.written) continue;
    // The copy is a whole recording file.
    CComPtr<IStorage> saved;
    // That a file exists does not show that it is complete, so the copy is opened as a compound
    // file and its "Map" stream is asked for. The smart pointers close both before the next row
    // writes to the same path.
    ASSERT_EQ(ZELStgOpenStorage(ZEL::String::FromUtf8(target), nullptr,
                                STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &saved.p),
              S_OK);
    CComPtr<IStream> map;
    EXPECT_EQ(saved->OpenStream(u"Map", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &map.p),
              S_OK);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The wheel hook

// The starting thread's hook hands a wheel message to this process's window under its point.
TEST(MouseWheelHook, AWheelGoesToTheWindowUnderItsPointUnlessCaptured) {
  ASSERT_NE(MouseWheelHook(), nullptr);
  // The class is registered once for the process and the answer is kept. Registering the same name
  // a second time would fail, for example when the tests are repeated in one process.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"QvWheelHookTarget";
    return RegisterClassW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  // The windows are 100 units wide and high: the first covers 20 to 119 both ways, the second 300
  // to 399. They do not overlap, so a point belongs to one of them or to neither.
  auto make = [](int x, int y) {
    return CreateWindowExW(0, u"QvWheelHookTarget", u"", WS_POPUP | WS_VISIBLE, x, y, 100, 100,
                           nullptr, nullptr, nullptr, nullptr);
  };
  const HWND focus = make(20, 20), other = make(300, 300);
  ASSERT_TRUE(focus && other);
  // Posts the wheel message to focus with the screen point and answers the window it is
  // retrieved for.
  auto wheel = [&](UINT message, int x, int y) {
    // The coordinates are packed as 16-bit words, and -3000 keeps its sign when it is read back as
    // a signed word. The message is always posted to the first window, so any other window in the
    // answer comes from the hook.
    PostMessageW(focus, message, MAKEWPARAM(0, 120), MAKELPARAM(WORD(x), WORD(y)));
    MSG msg{};
    // Taking the message out of the queue is what runs the hook, and the hook changes the window
    // in the message before it is returned. The filter lets through only the kind just posted, so
    // other waiting messages do not get in the way.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, message, message, PM_REMOVE));
    return msg.hwnd;
  };
  EXPECT_EQ(wheel(WM_MOUSEWHEEL, 350, 350), other);
  EXPECT_EQ(wheel(WM_MOUSEHWHEEL, 320, 390), other);
  EXPECT_EQ(wheel(WM_MOUSEWHEEL, 50, 50), focus);        // already its window
  EXPECT_EQ(wheel(WM_MOUSEWHEEL, -3000, -3000), focus);  // no window there
  // While a window has the mouse captured the wheel stays with the window it was posted to, even
  // when the point lies over the other one.
  SetCapture(focus);
  EXPECT_EQ(wheel(WM_MOUSEWHEEL, 350, 350), focus);
  ReleaseCapture();
  // Other messages and negative codes pass unchanged.
  MSG click{focus, WM_LBUTTONDOWN, 0, MAKELPARAM(350, 350), 0, {}};
  // The procedure is called directly here. The point lies over the other window, so the unchanged
  // handle shows that a button message is left alone.
  MouseWheelHookProc(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(click.hwnd, focus);
  MSG early{focus, WM_MOUSEWHEEL, 0, MAKELPARAM(350, 350), 0, {}};
  // A hook must pass on a call with a negative code without acting on it, even when the message
  // would otherwise be redirected.
  MouseWheelHookProc(-1, PM_REMOVE, reinterpret_cast<LPARAM>(&early));
  EXPECT_EQ(early.hwnd, focus);
  DestroyWindow(other);
  DestroyWindow(focus);
}
