// The application's COM face and the framework application inside it, the registration
// holders, the set-selection document class, the print options, and OwlMain's runs in
// child processes.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vekexe/extensionmanager.h"

#include "controls/ui/statusgadgets.h"
#include "framework/commands.h"
#include "framework/contextclass.h"
#include "framework/dataobjectclass.h"
#include "framework/documentagg.h"
#include "framework/owlapp.h"
#include "framework/vekcore.h"
#include "framework/viewclassagg.h"
#include "platform/base/utf16.h"
#include "platform/com/objbase.h"
#include "platform/kernel/folders.h"
#include "platform/owl/except.h"
#include "platform/owl/gadgetwi.h"
#include "platform/testing/kernel_env.h"
#include "platform/win/msgbox.h"
#include "trevo/doctypes.h"
#include "trevo/owlmain.h"
#include "trevo/splash.h"
#include "trevo/startup.h"
#include "trevo/trevoapp.h"
#include "utility/resstring.h"
#include "utility/unittest_runner.h"
#include "utility/xzel.h"

namespace {

// ---- Print options

TEST(PrintOptions, ANewObjectHasTheDefaults) {
  // The new object starts with a count of 0; the CComPtr takes the first reference and its release
  // deletes the object.
  CComPtr<ITrevoAppPrintDialogData> data(new TrvoPrnSetupDlgData);
  // Each local starts at the opposite of the expected answer, so a getter that left its argument
  // untouched would fail the checks below.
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
  // A non-null start value shows that a refused query also writes null to the out pointer.
  IUnknown *other = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(data->QueryInterface(IID_IVEKBootLog, reinterpret_cast<void **>(&other)),
            E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(data->GetFlags(nullptr), E_POINTER);
}

// The rows follow (old & ~mask) | bits. The new bits are not cut to the mask: in the third row the
// mask is 0, nothing is cleared, and 1 still becomes 0x80000001. In the last row 0xFF loses 0xF0
// and the result is 0x0F.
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
    // A full mask clears the default flag of 1 first, so each row begins from exactly its own
    // start value.
    data->SetFlags(c.start, 0xFFFFFFFF);
    data->SetFlags(c.bits, c.mask);
    DWORD flags = 0;
    data->GetFlags(&flags);
    EXPECT_EQ(flags, c.result) << std::hex << c.start << " " << c.bits << " " << c.mask;
  }
}

TEST(PrintOptions, TheChannelSetCountsItsFillAndClonesAreIndependent) {
  CComPtr<ITrevoAppPrintDialogData> data(new TrvoPrnSetupDlgData);
  // A channel set counts as not empty for its fill alone as well as for a single set bit, so a
  // test of the words only would answer wrongly here.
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
  // With a mask of 0 nothing is cleared, so 0x8 joins the default 1 and the clone is expected to
  // carry 9.
  data->SetFlags(0x8, 0);
  ITrevoAppPrintDialogData *raw = nullptr;
  ASSERT_EQ(data->Clone(&raw), S_OK);
  CComPtr<ITrevoAppPrintDialogData> clone(raw);  // the clone starts at count 0
  // These again start opposite to the expected values. The page option was not set on the source
  // object, so the clone must show its default, false.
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
  // The fifth flag is read through the concrete class, so the cast relies on Clone making another
  // TrvoPrnSetupDlgData.
  EXPECT_TRUE(static_cast<TrvoPrnSetupDlgData *>(clone.p)->FifthFlag());

  ZEL::Bitset one;
  one.SetBit(3, true);
  // Only the clone is written here. If the two objects shared one set, bit 3 would show up in the
  // first object or bit 100 would be lost from it.
  clone->AssignChannelSet(one);
  ZEL::Bitset fromOriginal, fromClone;
  data->CopyChannelSet(&fromOriginal);
  clone->CopyChannelSet(&fromClone);
  EXPECT_TRUE(fromOriginal.GetBit(100));
  EXPECT_FALSE(fromOriginal.GetBit(3));
  EXPECT_TRUE(fromClone.GetBit(3));
  // The same check in the other direction: emptying the first object must leave the clone's bit 3
  // in place.
  data->AssignChannelSet(ZEL::Bitset());
  clone->CopyChannelSet(&fromClone);
  EXPECT_TRUE(fromClone.GetBit(3));
  data->IsChannelSetNotEmpty(&any);
  EXPECT_FALSE(any);
}

// ---- The COM face and the framework application

class FakeHost : public VEKApplicationHost {
 public:
  // The application under test reaches the program through this host. Some methods answer fixed
  // values that the tests look for again; SetMacroStatus and RequestDotNetHost record that they
  // were called.
  HINSTANCE Instance() override { return nullptr; }
  HWND MainWindow() override { return nullptr; }
  void SetMacroStatus(DWORD state) override { macro = state; }
  // This differs from the value of RunModeFlags, so a mix-up of the two calls in the application
  // would show.
  DWORD StartFlags() override { return 0x5; }
  void RequestDotNetHost() override { dotNet = true; }
  int IsNormalRun() override { return 0; }
  DWORD RunModeFlags() override { return 0x80000000; }
  // The address of the member itself goes out, with no reference added, and the printer face is
  // checked to return this very pointer.
  ITrevoAppPrintDialogData *PrintDialogData() override { return &options; }
  DWORD macro = 0;
  bool dotNet = false;
  TrvoPrnSetupDlgData options;
};

// Collects the sections the application adds. It lives on the stack, so AddRef and Release answer
// fixed numbers and nothing is deleted, whatever the caller does with its references.
class SectionList final : public IConfigSectionList {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid != IID_IUnknown && iid != IID_IConfigSectionList) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Add(IVEKConfigInfo *section) override {
    // The element is built as a CComPtr and so takes its own reference; the section stays alive
    // after the caller has released its pointer.
    sections.emplace_back(section);
    return S_OK;
  }
  std::vector<CComPtr<IVEKConfigInfo>> sections;
};

// Records each event with its argument pointer in order of arrival. Like SectionList it lives on
// the stack and ignores reference counts, so it must be detached before it goes out of scope.
class EventObserver final : public IObserver {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid != IID_IUnknown && iid != IID_IObserver) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP AttachTo(ISubject *) override { return S_OK; }
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD eventId, void *args) override {
    events.emplace_back(eventId, args);
    return S_OK;
  }
  std::vector<std::pair<DWORD, void *>> events;
};

// Gives each test a fresh application over a FakeHost. The host is a member and the application is
// released in TearDown, before members are destroyed, so the host pointer stays valid for the
// application's whole use.
class COMApp : public ::testing::Test {
 protected:
  void SetUp() override {
    VEK::LoadFramework();
    app = new TrevoCOMApp(nullptr, &host);
    // This reference is held until TearDown, so the face pointers a test takes and drops in
    // between are not the last ones.
    app->AddRef();
  }
  void TearDown() override { app->Release(); }
  // Asks the application for one interface. The CComPtr is filled directly and takes over the
  // reference that QueryInterface added; it stays null if the interface is refused, which callers
  // can check.
  template <class I>
  CComPtr<I> Face() {
    CComPtr<I> p;
    app->QueryInterface(qv::IidOf<I>(), reinterpret_cast<void **>(&p.p));
    return p;
  }
  FakeHost host;
  TrevoCOMApp *app = nullptr;
};

TEST_F(COMApp, EveryFaceButItsOwnIsTheAggregatesAndAnswersTheFaceAsIUnknown) {
  CComPtr<IUnknown> identity;
  ASSERT_EQ(app->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity.p)), S_OK);
  // The pointer is compared with the IUnknown reached through the ICustomApplication base, since a
  // class with several COM bases has more than one IUnknown subobject and a plain cast would not
  // say which is meant.
  EXPECT_EQ(identity.p, static_cast<IUnknown *>(static_cast<ICustomApplication *>(app)));
  const IID *faces[] = {
      &IID_ICustomApplication, &IID_IVEKApplication, &IID_IVEKApplicationMin,    &IID_ISubject,
      &IID_ITrevoApplication,  &IID_IColourLibrary,  &IID_ITrevoAppPrinterAccess};
  for (const IID *iid : faces) {
    // Two steps for each interface: get the face, then ask that face for IUnknown. COM requires
    // the second answer to be the same pointer whichever face is asked, even where an inner object
    // implements the face.
    CComPtr<IUnknown> face;
    ASSERT_EQ(app->QueryInterface(*iid, reinterpret_cast<void **>(&face.p)), S_OK);
    CComPtr<IUnknown> back;
    ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&back.p)), S_OK);
    EXPECT_EQ(back.p, identity.p) << "blind aggregation keeps one identity";
  }
  CComPtr<IUnknown> none;
  EXPECT_EQ(app->QueryInterface(IID_IVEKBootLog, reinterpret_cast<void **>(&none.p)),
            E_NOINTERFACE);
  EXPECT_EQ(Face<ICustomApplication>()->Reserved3(), E_NOTIMPL);
}

TEST_F(COMApp, TheFrameworkApplicationAnswersFromTheHostAndItsOwnState) {
  CComPtr<IVEKApplication> fw = Face<IVEKApplication>();
  ASSERT_TRUE(fw);
  // The 7 must be overwritten with 0 by GetRunModeFlags, which proves that its second out value is
  // written and not just left alone.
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
  // Both calls give the same object, but each adds a reference, so both pointers have to be
  // released below.
  ASSERT_EQ(fw->GetExtensionManager(&manager), S_OK);
  ASSERT_EQ(fw->GetExtensionManager(&again), S_OK);
  EXPECT_NE(manager, nullptr);
  EXPECT_EQ(manager, again);
  IUnknown *face = nullptr;
  EXPECT_EQ(manager->QueryInterface(IID_IExtensionManager, reinterpret_cast<void **>(&face)), S_OK);
  if (face) face->Release();
  again->Release();
  manager->Release();
  // This starts as true so that the false answer must have been written by the call.
  VARIANT_BOOL answer = VARIANT_TRUE;
  fw->QueryDotNetFramework(0x80000000, 7, &answer);
  EXPECT_EQ(answer, VARIANT_FALSE);
  // No version resource in the test program: empty names, all-ones versions.
  DWORD high = 0, low = 0;
  fw->GetFileVersion(&high, &low);
  EXPECT_EQ(high, 0xFFFFFFFFu);
  EXPECT_EQ(low, 0xFFFFFFFFu);
  // A null BSTR is a valid empty string, so there is nothing to free after this call.
  BSTR root = nullptr;
  fw->GetRegistryRoot(&root);
  EXPECT_EQ(root, nullptr);
  fw->RegisterHelpFile(ZEL::String(u"QuorvaneHelpTop.chm").AsInterface(),
                       ZEL::String(u"Help").AsInterface());
  EXPECT_EQ(app->Framework()->HelpFile(), ZEL::String(u"QuorvaneHelpTop.chm"));
  for (const char16_t *w : {u"one", u"two", u"one"})
    fw->AddStartupWarning(0, ZEL::String(w).AsInterface());
  // Three warnings were added but "one" came twice, so two remain. The list with number 1 is
  // separate and stays empty.
  EXPECT_EQ(app->Framework()->StartupWarnings(0).size(), 2u);
  EXPECT_TRUE(app->Framework()->StartupWarnings(1).empty());
  // Capabilities 0 to 3 are answered with true; 4 and 5 lie past the end and give false.
  for (DWORD n = 0; n < 6; ++n) EXPECT_EQ(VEKApplication::GetCapability(0, n), n <= 3) << n;
  CComPtr<ITrevoAppPrinterAccess> printer = Face<ITrevoAppPrinterAccess>();
  EXPECT_EQ(printer->GetPrintDialogData(), &host.options);
}

TEST_F(COMApp, ConfigurationSectionsGetTheDocumentsSectionAndTheEvent) {
  EventObserver observer;
  CComPtr<ISubject> subject = Face<ISubject>();
  // The observer has to be attached before AddConfigSections runs, because the event is sent
  // during that call.
  ASSERT_EQ(subject->AttachForEvent(&observer, kConfigSectionsEvent, 0), S_OK);
  SectionList list;
  EXPECT_EQ(Face<ICustomApplication>()->AddConfigSections(&list), S_OK);
  ASSERT_EQ(list.sections.size(), 1u);
  // A borrowed pointer: the list holds the reference and outlives every use here.
  IVEKConfigInfo *documents = list.sections[0];
  DWORD order = 0;
  documents->GetOrder(&order);
  EXPECT_EQ(order, 60u);
  ZEL::String key, title, text;
  IZELString *s = nullptr;
  // Each getter hands out a string with a reference, which is released once it has been taken into
  // a ZEL::String. The variable can then be used for the next one.
  documents->GetKey(&s);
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
  EXPECT_EQ(text, ZEL::String(u"No documents currently open"));
  // The event comes once and carries the caller's own list as its argument, so an observer can
  // reach the same list the application fills.
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].first, kConfigSectionsEvent);
  EXPECT_EQ(observer.events[0].second, static_cast<void *>(&list));
  // The application lives on until TearDown, while the observer ends with this function; without
  // the detach the subject would keep a pointer to a dead stack object.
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
  // The count starts at 0 and Release does not delete at 0, so a test can keep the object on the
  // stack and read the exact number of references held by others.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  LONG refs = 0;
};

TEST(Registrations, ClassObjectsRegisterInProcessAndRevokeOnlyWhatTheyRegistered) {
  constexpr CLSID clsid = qv::MakeGuid("{5D1C6A2E-0C3B-4A7F-9E51-2B8D4C6F7A10}");
  CountedObject object;
  ClassObjectRegistration reg;
  // Both null arguments are refused before any reference is taken, as the count of 0 below shows.
  EXPECT_EQ(reg.Register(nullptr, &clsid), E_INVALIDARG);
  EXPECT_EQ(reg.Register(&object, nullptr), E_INVALIDARG);
  EXPECT_EQ(object.refs, 0);
  ASSERT_EQ(reg.Register(&object, &clsid), S_OK);
  EXPECT_NE(reg.cookie, 0u);
  CComPtr<IUnknown> found;
  EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                             reinterpret_cast<void **>(&found.p)),
            S_OK);
  EXPECT_EQ(found.p, &object);
  // The reference got from CoGetClassObject is dropped before Revoke, so the count of 0 afterwards
  // means that the table and the holder have both let go.
  found.Release();
  reg.Revoke();
  EXPECT_EQ(reg.cookie, 0u);
  EXPECT_EQ(object.refs, 0);
  // The lookup now asks for every context, not only in-process, so the class must not be found
  // anywhere.
  EXPECT_NE(CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IID_IUnknown,
                             reinterpret_cast<void **>(&found.p)),
            S_OK);

  // A cookie of 0 only releases; so does an active object never put in the table.
  reg.object = &object;
  // The holder's field is set by hand, so the reference it would own is added by hand too; Revoke
  // gives up exactly one, and without this line the count would fall to -1.
  object.AddRef();
  reg.Revoke();
  EXPECT_EQ(object.refs, 0);
  ActiveObjectRegistration active;
  // Assign takes a reference but does not register: the count goes to 1 while the cookie stays 0.
  // Revoke then releases the object and clears the pointer.
  active.Assign(&object);
  EXPECT_EQ(object.refs, 1);
  EXPECT_EQ(active.cookie, 0u);
  active.Revoke();
  EXPECT_EQ(object.refs, 0);
  EXPECT_EQ(active.object, nullptr);
}

TEST(SetSelectionClass, IsNamedRegistersAndMakesNoDocumentYet) {
  VEK::LoadFramework();
  VEK::RegisterDocumentAggregateClasses(nullptr);
  // The class object is on the stack, so every interface pointer taken from it must be gone before
  // the function ends. The CComPtr in the loop below releases each one per round.
  SetSelectionDocumentClass cls;
  IZELString *name = nullptr;
  ASSERT_EQ(cls.GetName(&name), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(name), ZEL::String(u"SelectionTag Document"));
  name->Release();
  DWORD id = 0, flags = 0;
  cls.GetClassId(&id);
  EXPECT_EQ(id, SetSelectionDocumentClass::ClassIdOfType());
  EXPECT_NE(id, 0u);
  // The low 16 bits of the class id are zero; the id itself sits in the upper half.
  EXPECT_EQ(id & 0xFFFF, 0u);
  cls.GetFlags(&flags);
  EXPECT_EQ(flags, 1u);
  // The out pointer starts non-null to show that the refused creation clears it.
  IUnknown *doc = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(cls.CreateDocument(nullptr, nullptr, 0, &doc, nullptr), E_NOTIMPL);
  EXPECT_EQ(doc, nullptr);
  const IID *faces[] = {&IID_IVEKClassObject, &IID_IVEKCommandHandler, &IID_IMessageHandler,
                        &IID_IObserver};
  for (const IID *iid : faces) {
    CComPtr<IUnknown> p;
    EXPECT_EQ(cls.QueryInterface(*iid, reinterpret_cast<void **>(&p.p)), S_OK);
  }
}

// ---- OwlMain in child processes

int g_boxes = 0;
// Only the last box is kept here, next to the count in g_boxes; each box is also reported at the
// moment it is shown.
std::u16string g_boxText, g_boxCaption;

// Writes what the child saw for its parent to read.
void Report(const std::string &text) {
  // The file is opened, appended to and closed for every line, so nothing is lost when the child
  // leaves through _exit, which flushes no C++ streams. QV_TEST_OUT must be set, because a null
  // result from getenv cannot be made into a string. Lines of an earlier child stay in the file
  // until a test removes it.
  std::ofstream(std::string(std::getenv("QV_TEST_OUT")), std::ios::app) << text << "\n";
}

// Takes the place of the real printer in the child, so page setup opens no dialog. It reports just
// the margins flag: PSD_MARGINS is 2, hence the "setup 2" the parent looks for.
class RecordingPrinter : public owl::TPrinter {
 public:
  void Setup(owl::TWindow *) override {
    Report("setup " + std::to_string(GetSetup().PageSetupFlags & PSD_MARGINS));
  }
};

// The application of the child runs: what its run sees, or the failure it is told to have.
class ProbeApp : public TrevoApp {
 public:
  ProbeApp() {
    // The failure is only marked, not thrown, so the object is complete and its destructor still
    // reports; the parent checks that Run is never reached.
    if (Mode() == "fail") SetConstructionFailed();
  }
  ~ProbeApp() override { Report("app destroyed"); }
  // An unset variable gives an empty string, which matches none of the special modes and leads to
  // the full report at the end of Run.
  static std::string Mode() {
    const char *m = std::getenv("QV_TEST_MODE");
    return m ? m : "";
  }
  int Run() override {
    // The mode picks one scenario. The four throwing modes let their exception leave Run, so that
    // RunOwlMain has to deal with it. A mode not named here, such as "normal", falls through to
    // the report of what a prepared run sees.
    const std::string mode = Mode();
    if (mode == "std") throw std::runtime_error("run failed");
    if (mode == "xzel") throw XZEL(ZEL::String(u"zel failure"), HRESULT(0x80004005));
    if (mode == "xmsg") throw owl::xmsg(std::string("framework failure"));
    if (mode == "endsession") throw owl::TXEndSession();
    if (mode == "run") return RunToExit();
    if (mode == "splash") return SplashToExit();
    if (mode == "types") {
      RegisterProgramDocumentTypes();
      const Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
      Report("file kinds " + std::to_string(types.fileDescriptors.GetCount()));
      Report("view classes " + std::to_string(types.viewClasses.GetCount()));
      // Several scenarios end with 7, so the parent can tell a run that ended by itself from the 0
      // of a registration run or ended session and the -1 of a failure.
      return 7;
    }
    if (mode == "error") return ErrorBox();
    if (mode == "idle") return Gauge();
    Report(std::string("modes ") + (UnitTestMode() ? "unit" : "-") + " " +
           (VersionCheckMode() ? "version" : "-") + " " + std::to_string(IsNormalRun()));
    IVEKClassRegistry *registry = VEK::GetClassRegistry();
    for (DWORD id :
         {VEKClassIds::CommandGroupClass, VEKClassIds::CommandClass, VEKClassIds::DataObjectBase,
          VEKClassIds::ContextDescription, SetSelectionDocumentClass::ClassIdOfType()}) {
      CComPtr<IVEKClassObject> object;
      // A null registry is reported as "no" for each class instead of being called through.
      bool there = registry && SUCCEEDED(registry->GetClassObject(
                                   id, IID_IVEKClassObject, reinterpret_cast<void **>(&object.p)));
      Report("class " + std::to_string(id) + (there ? " yes" : " no"));
    }
    Report(std::string("application ") + (VEK::GetApplication() == Framework() ? "yes" : "no"));
    Report(std::string("owlapp ") + (VEK::GetOwlApp() == this ? "yes" : "no"));
    // Asking twice and comparing shows that the printer is made once and kept; a null printer
    // counts as "no".
    Report(std::string("printer ") +
           (GetPrinter() == GetPrinter() && GetPrinter() ? "kept" : "no"));
    CComPtr<IUnknown> unitTests;
    Report(std::string("unit tests ") +
           (SUCCEEDED(CoGetClassObject(CLSID_UnitTestFramework, CLSCTX_INPROC_SERVER, nullptr,
                                       IID_IUnknown, reinterpret_cast<void **>(&unitTests.p)))
                ? "yes"
                : "no"));
    // A CComObject starts at count 0, so AddRef makes this the only reference and Release deletes
    // it. OnPageSetup is expected to reach the printer from MakePrinter, whose Setup writes the
    // "setup" line.
    auto *agg = new ATL::CComObject<ViewClassAggBase>;
    agg->AddRef();
    agg->OnPageSetup();
    agg->Release();
    return 7;
  }

  // The real run with a quit waiting: the main window is made, the loop ends at once.
  int RunToExit() {
    ::PostQuitMessage(0);
    int code = TrevoApp::Run();
    // The window, its handle and its menu may each be absent; every step then yields an empty
    // text, and the lines are reported all the same.
    owl::TWindow *main = GetMainWindow();
    WCHAR cls[64] = {};
    if (main && main->GetHandle()) ::GetClassNameW(main->GetHandle(), cls, 64);
    Report("main " + qv::Utf16ToUtf8(std::u16string(cls)));
    HMENU bar = main && main->GetHandle() ? ::GetMenu(main->GetHandle()) : nullptr;
    std::string titles;
    for (int i = 0; bar && i < GetMenuItemCount(bar); ++i) {
      WCHAR text[64] = {};
      GetMenuStringW(bar, UINT(i), text, 64, MF_BYPOSITION);
      titles += (i ? "," : "") + qv::Utf16ToUtf8(std::u16string(text));
    }
    Report("menus " + titles);
    Report("mdi " + std::to_string(MDIClient() != nullptr));
    return code;
  }
  // The splash from construction to the end of the start: shown over the picture, then gone.
  int SplashToExit() {
    TrevoSplashWin *splash = SplashWindow();
    // The handle is copied now because the splash object is gone after InitInstance. IsWindow can
    // still be asked about the plain handle at the end, whereas the splash pointer must not be
    // used any more.
    HWND window = splash ? splash->GetHandle() : nullptr;
    Report(std::string("splash ") + (window && ::IsWindowVisible(window) ? "shown" : "none"));
    // The rectangle starts at zero, so a run without a splash reports a width of 0.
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
    owl::TXOwl plain(u"abc");
    // The box service set up by the child answers IDOK to everything, and the parent expects -1
    // for both calls. The third argument names the prompt; 0 in the second call means none.
    Report("answer " + std::to_string(Error(plain, 0, 32765)));
    owl::TXOwl empty(u"");
    Report("answer " + std::to_string(Error(empty, 0, 0)));
    return 7;
  }
  int Gauge() {
    // The main window comes first, since the gadgets read in each pass belong to it.
    InitMainWindow();
    // One idle pass at a given time and free space. The two members feed the TickCount and
    // TempDiskFree overrides, so they must be set before IdleAction runs; afterwards the gadget's
    // text and the bar's value are reported.
    auto pass = [this](DWORD tick, ULONGLONG bytes) {
      m_tick = tick;
      m_free = bytes;
      IdleAction(0);
      Report(std::string("gauge ") + qv::Utf16ToUtf8(BlankGadget()->GetText()) + " " +
             std::to_string(Progress()->Parameters(0).Value));
    };
    // The start tick lies 4096 before the 32-bit wrap. The later passes therefore come at ticks
    // 904, 5904 and 15904, and only an unsigned difference gives the true 5000, 10000 and 20000
    // since the first.
    const ULONGLONG big = 1ull << 60;
    pass(0xFFFFF000u, big);              // the first pass refreshes at once
    pass(0xFFFFF000u + 5000, big / 2);   // not due yet
    pass(0xFFFFF000u + 10000, big / 2);  // due across the tick wrap: half of the largest
    pass(0xFFFFF000u + 20000, big);      // the full space again
    return 7;
  }
  // The clock and the free space that the overrides below return in "idle" mode.
  DWORD m_tick = 0;
  ULONGLONG m_free = 0;

 protected:
  owl::TPrinter *MakePrinter() override { return new RecordingPrinter; }
  // Only "idle" mode gets the set time; all other modes keep the real clock, because the start and
  // the splash run with it.
  DWORD TickCount() override { return Mode() == "idle" ? m_tick : TrevoApp::TickCount(); }
  bool TempDiskFree(ULONGLONG &bytes) override {
    if (Mode() != "idle") return TrevoApp::TempDiskFree(bytes);
    bytes = m_free;
    return true;
  }
};

// This is the child's side. The DISABLED_ prefix keeps it out of ordinary runs, and RunChild
// starts it by its full name. It needs its own process because RunOwlMain works on process-wide
// state and the function ends with _exit.
TEST(OwlMainChild, DISABLED_Run) {
  // Without this service a message box could wait for a user who is not there. Each request is
  // counted, remembered and reported at once.
  qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &r) {
    ++g_boxes;
    g_boxText = r.text;
    g_boxCaption = r.caption;
    Report("msgbox " + qv::Utf16ToUtf8(r.caption) + " | " + qv::Utf16ToUtf8(r.text) + " | " +
           std::to_string(r.type));
    return IDOK;
  });
  // The first entry is the program name, so the words of QV_TEST_ARGS begin at index 1. They are
  // split at white space, which means that no single argument can contain a blank.
  std::vector<std::u16string> args{u"quorvane"};
  std::istringstream words(std::getenv("QV_TEST_ARGS") ? std::getenv("QV_TEST_ARGS") : "");
  for (std::string w; words >> w;) args.push_back(qv::Utf8ToUtf16(w));
  // The pointers lead into the strings of args, so args must not grow or change from here on. The
  // closing null follows C convention and is not part of the count passed to RunOwlMain.
  std::vector<char16_t *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The factory decides which application runs. It is called by RunOwlMain and not before, so a
  // registration run can finish without any application object.
  int code = RunOwlMain(int(args.size()), argv.data(), []() -> TrevoApp * { return new ProbeApp; });
  Report("file kinds after " +
         std::to_string(Trevo::RegisteredDocumentTypes().fileDescriptors.GetCount()));
  Report("boxes " + std::to_string(g_boxes));
  if (g_boxes) Report("box " + qv::Utf16ToUtf8(g_boxCaption) + " | " + qv::Utf16ToUtf8(g_boxText));
  // The start-up log is gone with OwlMain: the error stream is its own again.
  std::cerr << "after the run\n";
  // The run's result goes out as text because the process itself ends with 0. RunChild can
  // therefore treat any other process status as a child that did not get this far.
  Report("exit " + std::to_string(code));
  ::_exit(0);
}

// The parent's side: each test starts children with their own folders and then reads their report
// file and start-up log. The folders last for one test, so children started by the same test see
// each other's files.
class OwlMainRuns : public ::testing::Test {
 protected:
  std::string RunChild(const std::string &mode, const std::string &args = "",
                       const std::vector<std::string> &extraEnv = {}) {
    // The folder settings come first, then the test's additions, then the three variables that the
    // child reads for its mode, arguments and report path.
    std::vector<std::string> env = folders.Environment();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    env.push_back("QV_TEST_MODE=" + mode);
    env.push_back("QV_TEST_ARGS=" + args);
    env.push_back("QV_TEST_OUT=" + out);
    EXPECT_EQ(qv::testing::RunChildTest("OwlMainChild.DISABLED_Run", env), 0) << mode;
    return ReadText(out);
  }
  static std::string ReadText(const std::string &path) {
    // A file that cannot be opened reads as an empty text. A check that something is absent
    // therefore passes on an absent file too, and needs a positive check beside it to mean much.
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Reads the first log of the rotation only, so a test with several children must remove that
  // file between them or look through the other numbers.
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
      // A prefix is cut only if it consists of digits and dots up to the first ": ". A line "0.25:
      // Added Menu entries" becomes "Added Menu entries", while "File Version: 1" without a time
      // stays whole because its first letter stops the search at 0.
      size_t colon = line.find(": ");
      if (colon != std::string::npos && line.find_first_not_of("0123456789.") == colon)
        line = line.substr(colon + 2);
      if (line.rfind("ZELBOOTLOG: ", 0) == 0) continue;  // the layers' own lines
      lines.push_back(line);
    }
    return lines;
  }
  // This must stay ahead of the next member: members are built in order of declaration, and the
  // report path is made from the folder root.
  qv::testing::ScopedKernelFolders folders;
  std::string out = folders.root().File("child-out.txt");
};

TEST_F(OwlMainRuns, ANormalRunRegistersInStepOrderAndLogsItsShutdown) {
  std::string seen = RunChild("normal");
  // The four class ids are decimal forms of 0x80000014, 0x80000013, 0x8000001A and 0x80000016. The
  // search checks presence and not order, and the added line end stops "exit 7" from matching a
  // longer number.
  for (const char *line : {"class 2147483668 yes", "class 2147483667 yes", "class 2147483674 yes",
                           "class 2147483670 yes", "application yes", "owlapp yes", "printer kept",
                           "unit tests yes", "setup 2", "app destroyed", "boxes 0", "exit 7"})
    EXPECT_NE(seen.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << seen;
  EXPECT_EQ(seen.find("class 0 "), std::string::npos) << "the selection class has an id space";
  // The complete sequence is compared, so a step that moves, vanishes or is added shows as a
  // difference. The carriage return after "Member construction complete" belongs to the logged
  // text.
  std::vector<std::string> expected = {"",
                                       std::string(60, '-'),
                                       "",
                                       "Logging Initialised",
                                       "",  // the date line, checked below
                                       "Member construction complete\r",
                                       "Extension manager created",
                                       "Class objects registered",
                                       // the user settings store, made on first use
                                       "New user settings file created at: " +
                                           qv::UserSettingsFolder() +
                                           "/Morvelanthics/Quorvane9Reader/TrevoSettings.zelpset",
                                       "",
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
    // How many of these lines there are depends on the extensions found, so they are taken out
    // before positions are used.
    return line.rfind("Start Install: ", 0) == 0 || line.rfind("File Version: ", 0) == 0 ||
           line.rfind("End Install: ", 0) == 0;
  });
  // The length is asserted before the fixed indexes 4 and 6 are touched; a short log ends the test
  // here with its text instead of reading past the end.
  ASSERT_GE(got.size(), expected.size()) << Log();
  // The date changes from run to run, so this line is blanked to equal its empty entry in the
  // expected list.
  got[4] = "";
  // The line end of "Member construction complete\r\n" leaves an empty line after it.
  ASSERT_EQ(got[6], "") << Log();
  // With the extra empty line gone, "Extension manager created" moves from index 7 to 6, where the
  // expected list has it.
  got.erase(got.begin() + 6);
  // Whatever was logged after the expected sequence is cut off and not compared.
  got.resize(expected.size());
  EXPECT_EQ(got, expected) << Log();
  EXPECT_EQ(Log().find("after the run"), std::string::npos);
}

TEST_F(OwlMainRuns, ANormalRunShowsTheSplashUntilItsStartEnds) {
  const std::string seen = RunChild("splash");
  // The built-in picture (420 pixels wide) and the program's messages, branded.
  for (const char *line :
       {"splash shown\n", "custom 0\n", "after start none gone\n", "last message Configuring "})
    EXPECT_NE(seen.find(line), std::string::npos) << line << "\n" << seen;
  // Only the first two digits are matched, so a width from 420 to 429 passes and a narrow window
  // border does not matter.
  EXPECT_NE(seen.find("splash width 42"), std::string::npos) << seen;
  EXPECT_NE(seen.find(" Add-Ons\n"), std::string::npos) << seen;
  // The child is the test program, which carries no version resource, so the version line shows
  // its fallback text.
  EXPECT_NE(seen.find("version line BadVersion"), std::string::npos) << seen;
  // Check runs show none.
  EXPECT_NE(RunChild("splash", "/unit").find("splash none\n"), std::string::npos);
}

// The run's preparation registers the document types; the application's end empties them.
TEST_F(OwlMainRuns, DocumentTypesLiveAsLongAsTheApplication) {
  const std::string seen = RunChild("types");
  for (const char *line : {"file kinds 3\n", "view classes 2\n", "file kinds after 0\n"})
    EXPECT_NE(seen.find(line), std::string::npos) << line << "\n" << seen;
}

// The destructor's command counts go to the "TrevoShutdown" group, which registers switched
// off: a traced run opens its log but writes none of them.
TEST_F(OwlMainRuns, ATracedRunWritesNoCommandCountsWhileTheShutdownGroupIsOff) {
  const std::string base = folders.root().File("trace");
  const std::string seen = RunChild("types", "", {"ZELTRACE=" + base});
  // The run must be known to have finished first, since the checks below look for lines that are
  // absent and would also pass if the child had not run.
  ASSERT_NE(seen.find("exit 7\n"), std::string::npos) << seen;
  std::vector<std::string> logs;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(base))
    if (entry.path().filename() == "Quorvane9.log.txt") logs.push_back(entry.path().string());
  // Exactly one log has to exist, otherwise finding none of the lines would prove nothing about
  // the switched-off group.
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
  // The order of the cases matters: both children share the test's folders, and the second one
  // removes the files that the first one wrote.
  for (const Case &c : cases) {
    // Reports are appended, so the file is cleared first; otherwise the "exit 0" of the first case
    // could answer for the second.
    std::remove(out.c_str());
    std::string seen = RunChild("normal", c.args);
    EXPECT_NE(seen.find("exit 0\n"), std::string::npos) << c.args << "\n" << seen;
    EXPECT_EQ(seen.find("app destroyed"), std::string::npos) << "no application object";
    // Each run starts the next log of the rotation.
    std::string log;
    // The first log that is not empty is taken, and it must contain the milestone of the current
    // case.
    for (int id = 1; id <= 3 && log.empty(); ++id)
      log = ReadText(qv::MachineDataFolder() + "/Morvelanthics/Quorvane9Reader/ZELTrevoBootLog" +
                     std::to_string(id) + "-Latest.txt");
    // The ": " before and the line end after make this a match of the whole milestone behind its
    // time.
    for (const char *line : {c.milestone, "Unloading extensions", "Exiting Trevo normally"})
      EXPECT_NE(log.find(std::string(": ") + line + "\n"), std::string::npos) << line << "\n"
                                                                              << log;
    EXPECT_EQ(std::ifstream(entry).good(), c.filesAfter) << c.args;
    EXPECT_EQ(std::ifstream(package).good(), c.filesAfter) << c.args;
  }
}

TEST_F(OwlMainRuns, AConstructionFailureEndsWithMinusOneBeforeTheRun) {
  std::string seen = RunChild("fail");
  EXPECT_NE(seen.find("exit -1\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("app destroyed\n"), std::string::npos) << seen;
  // Run would have reported "class" lines, so their absence shows that it was not entered.
  EXPECT_EQ(seen.find("class "), std::string::npos) << seen;
  // A failed construction also leaves out the orderly shutdown, whose first milestone would be
  // this one.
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
    // Only the XZEL case carries an HRESULT. The box shows it in hexadecimal without a prefix, as
    // 80004005.
    if (std::string(c.mode) == "xzel")
      EXPECT_NE(seen.find("\nErrorCode = 80004005\n"), std::string::npos) << seen;
    // The application must be destroyed before the child's closing lines. If its line were absent,
    // find would give npos, the largest value, and the comparison would fail as well.
    EXPECT_LT(seen.find("app destroyed"), seen.find("boxes 1")) << seen;
    EXPECT_EQ(Log().find("Exiting Trevo normally"), std::string::npos);
    // The log is checked for the first line only: for "std" that is "Unhandled standard
    // exception.", the part before the line break.
    std::string firstLine = std::string(c.text).substr(0, std::string(c.text).find('\n'));
    EXPECT_NE(Log().find(": " + firstLine), std::string::npos) << Log();
    // Log reads the first number of the rotation only. Removing that file lets the next case's
    // child write it anew, so its text is not mixed with this one.
    std::remove(
        (qv::MachineDataFolder() + "/Morvelanthics/Quorvane9Reader/ZELTrevoBootLog1-Latest.txt")
            .c_str());
  }
}

// The rows show the limits of the match. Case does not matter and "/UNITS" is enough, but
// "/versio" is too short, and "/units/a.zeltvo" is a path and not a switch. A switch after a file
// name or after another switch is ignored. The last digit is IsNormalRun, which is 0 in both check
// modes.
TEST_F(OwlMainRuns, OnlyASwitchAsTheFirstArgumentSelectsARunMode) {
  struct Case {
    const char *args;
    const char *modes;
  } cases[] = {
      {"", "modes - - 1"},
      {"/unittest", "modes unit - 0"},
      {"/UNITS", "modes unit - 0"},
      {"/VersionCheck", "modes - version 0"},
      {"/versio", "modes - - 1"},
      {"/units/a.zeltvo", "modes - - 1"},
      {"a.zeltvo /unittest", "modes - - 1"},
      {"/conv /unittest", "modes - - 1"},
  };
  for (const Case &c : cases) {
    std::remove(out.c_str());
    std::string seen = RunChild("normal", c.args);
    EXPECT_NE(seen.find(std::string(c.modes) + "\n"), std::string::npos) << c.args << "\n" << seen;
    // The check modes still go through Run, as its result of 7 shows for every row.
    EXPECT_NE(seen.find("exit 7\n"), std::string::npos) << c.args;
  }
}

// An ended session arrives as an exception like the failures above but is no error: the result is
// 0 and not -1, and no box is shown.
TEST_F(OwlMainRuns, AnEndedSessionExitsWithZeroAndNoBox) {
  std::string seen = RunChild("endsession");
  EXPECT_NE(seen.find("boxes 0\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("exit 0\n"), std::string::npos) << seen;
}

TEST_F(OwlMainRuns, TheErrorBoxAsksToResumeOnlyWithAPrompt) {
  std::string seen = RunChild("error");
  // The type 52 is MB_YESNO (4) plus the warning icon (48), so a prompt turns the box into a
  // question. The prompt follows the message on its own line.
  EXPECT_NE(seen.find("msgbox Unhandled Exception | abc\nOK to resume? | 52\nanswer -1\n"),
            std::string::npos)
      << seen;
  // Without a prompt only the icon value 48 is left, which gives a plain OK box, and an empty
  // message is replaced by "Unknown exception".
  EXPECT_NE(seen.find("msgbox Unhandled Exception | Unknown exception | 48\nanswer -1\n"),
            std::string::npos)
      << seen;
  // The log receives the same text as the box, prompt included.
  EXPECT_NE(Log().find("TrevoApp::Error(): abc\nOK to resume?"), std::string::npos) << Log();
}

}  // namespace
