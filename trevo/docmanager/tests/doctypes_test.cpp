// Collecting the document types from the class registry's categories.
#include "trevo/docmanager/doctypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/commands/commands.h"
#include "framework/documents/docclass.h"
#include "framework/documents/documentagg.h"
#include "framework/testing/observerstubs.h"
#include "framework/vekids.h"
#include "trevo/docmanager/doctemplates.h"
#include "trevo/docmanager/documentclass.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/registry_fixtures.h"
#include "utility/text/resstring.h"
#include "utility/diagnostics/trace.h"

namespace {

using Log = std::vector<std::string>;

// Writes into the same log as the document and view classes, so one vector shows how attaching
// interleaves with registering. The log is borrowed and must outlive the stub.
class Subject final : public fwtest::SubjectStub {
 public:
  Subject(Log *log, std::string name) : log(log), name(std::move(name)) {}
  STDMETHODIMP Attach(IObserver *) override {
    log->push_back("attach " + name);
    return S_OK;
  }
  Log *log;
  std::string name;
};

// Lives on a test's stack. Collecting, registering and attaching leave lines in the log; the
// remaining calls answer with a fixed value or E_NOTIMPL and leave no trace there.
class DocClass final : public qv::ImmortalObject<ICustomDocClass, IObserver> {
 public:
  DocClass(Log *log, std::string name) : log(log), name(std::move(name)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ICustomDocClass, IObserver>(this, iid, out);
  }
  // Being asked for its id is what the log shows as "collect". All instances answer 0, so a test
  // with several of them also shows that equal ids do not make the registration drop a class.
  STDMETHODIMP GetClassId(DWORD *id) override {
    log->push_back("collect " + name);
    *id = 0;
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **) override { return E_NOTIMPL; }
  STDMETHODIMP GetName(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return S_FALSE; }
  STDMETHODIMP GetDocumentClassName(BSTR *out) override {
    *out = SysAllocString(ZEL::String::FromUtf8(name).c_str());
    return S_OK;
  }
  STDMETHODIMP GetFlags(DWORD *flags) override {
    *flags = 0;
    return S_OK;
  }
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD, IUnknown **,
                              IUnknown *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  // Keeps the registrant so that a test can compare its address with the face it expects.
  STDMETHODIMP SetUpCommands(IUnknown *registrant) override {
    log->push_back("register " + name);
    seen = registrant;
    return S_OK;
  }
  STDMETHODIMP Reserved12() override { return S_OK; }
  STDMETHODIMP GetTypeGuid(const GUID **) override { return E_NOTIMPL; }
  STDMETHODIMP MakeCommandGroup(IVEKCommandHandler *, IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP AttachTo(ISubject *) override { return S_OK; }
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD, void *) override { return S_OK; }
  Log *log;
  std::string name;
  // Null until SetUpCommands runs. No reference is taken, so the pointer is for comparing, not for
  // calling through later.
  IUnknown *seen = nullptr;
};

class ViewClass final : public qv::ImmortalObject<IViewClass> {
 public:
  // The id stays writable after construction: a test changes it once the class is registered, to
  // see whether a lookup asks the object again.
  ViewClass(Log *log, std::string name, DWORD id) : log(log), name(std::move(name)), id(id) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IViewClass>(this, iid, out);
  }
  STDMETHODIMP GetClassId(DWORD *out) override {
    *out = id;
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **) override { return E_NOTIMPL; }
  STDMETHODIMP GetName(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return S_FALSE; }
  STDMETHODIMP GetInternalName(BSTR *out) override {
    *out = SysAllocString(ZEL::String::FromUtf8(name).c_str());
    return S_OK;
  }
  STDMETHODIMP GetModule(HMODULE *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(DWORD *) override { return E_NOTIMPL; }
  // Logs with the same "register" prefix as DocClass::SetUpCommands, so view classes and document
  // classes can be compared in one sequence.
  STDMETHODIMP Initialise() override {
    log->push_back("register " + name);
    return S_OK;
  }
  STDMETHODIMP CreateView(DWORD, IDocument *, IDocView **) override { return E_NOTIMPL; }
  STDMETHODIMP EnumInterfaces(IEnumInterface **) override { return E_NOTIMPL; }
  STDMETHODIMP ViewCountUp(IDocView *) override { return E_NOTIMPL; }
  STDMETHODIMP ViewCountDown(IDocView *) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewCount(DWORD, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP CreateCommandGroup(IVEKCommandHandler *) override { return E_NOTIMPL; }
  Log *log;
  std::string name;
  DWORD id;
};

// A kind that opens through storage, with its descriptor.
class StorageKind final : public qv::ImmortalObject<ILockBytesProvider, IDocFileDescr> {
 public:
  // Keeps the extension pointer without copying the text, so the argument has to outlive the
  // object; the tests pass literals.
  StorageKind(const char16_t *extension, LONG flags) : extension(extension), flags(flags) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ILockBytesProvider, IDocFileDescr>(this, iid, out);
  }
  // Fails, as OpenLockBytes does: these tests check how kinds are listed and given templates, and
  // never need one to open a file.
  STDMETHODIMP CreateLockBytes(const GUID *, const WCHAR *, DWORD, LONG, DWORD,
                               ILockBytes **) override {
    return E_FAIL;
  }
  STDMETHODIMP OpenLockBytes(const GUID *, const WCHAR *, DWORD, DWORD, DWORD,
                             ILockBytes **) override {
    return E_FAIL;
  }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  // The value is a signed LONG, so a flag in the top bit reads as a negative number: 0x80000000
  // comes back as -2147483648.
  STDMETHODIMP GetKindFlags(IUnknown *, LONG *out) override {
    *out = flags;
    return S_OK;
  }
  STDMETHODIMP GetExtension(IZELString **out) override {
    ZEL::String(extension).GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP GetDescription(IZELString **out) override {
    ZEL::String(u"kind").GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP GetFlags(LONG *out) override {
    *out = 0;
    return S_OK;
  }
  STDMETHODIMP GetFileKind(LONG *out) override {
    *out = 77;
    return S_OK;
  }
  STDMETHODIMP GetUsageMask(LONG *out) override {
    *out = 0;
    return S_OK;
  }
  const char16_t *extension;
  LONG flags;
};

// DocClass has two interfaces that both lead to IUnknown, so the conversion has to name one of
// them. Kind does the same for StorageKind, while a ViewClass has one interface and its address
// converts directly.
IUnknown *Doc(DocClass *c) { return static_cast<ICustomDocClass *>(c); }
IUnknown *Kind(StorageKind *k) { return static_cast<ILockBytesProvider *>(k); }

// Keeps messages of exactly the info level and drops higher and lower ones. The text is copied, so
// the caller's buffer need not last.
class CaptureLogger final : public utl::trace::AbstractTraceLogger {
 public:
  void Log(uint64_t, uint32_t, int32_t level, const char *, int32_t, const char *,
           const char *message) override {
    if (level == utl::trace::kLevelInfo) lines.emplace_back(message);
  }
  std::vector<std::string> lines;
};

// A plain copy of what a descriptor answers. With the member-wise comparison, a whole list can be
// checked for content and order in one expectation.
struct Descriptor {
  std::u16string extension, description;
  LONG kind, flags, usage;
  bool operator==(const Descriptor &) const = default;
};
// Results of the getters are not checked. The struct starts zeroed, so a number whose getter fails
// without writing shows up as 0 in the comparison.
Descriptor Read(IDocFileDescr *d) {
  Descriptor out{};
  ZEL::String extension, description;
  d->GetExtension(ZEL::String::OutParam(extension));
  d->GetDescription(ZEL::String::OutParam(description));
  d->GetFileKind(&out.kind);
  d->GetFlags(&out.flags);
  d->GetUsageMask(&out.usage);
  out.extension = extension.ToStdWString();
  out.description = description.ToStdWString();
  return out;
}

// A test's local objects are destroyed when its body returns, before TearDown runs. A test that
// registers local classes or kinds therefore has to call types.Clear() itself as its last step.
class DocTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trevotest::EnsureFramework();
    context.registry = &registry;
    context.managerSubject = &manager;
    context.applicationSubject = &app;
    // Passes the address of the head pointer, so that templates made by the registration are
    // chained into the fixture's own list, where Templates() and TearDown find them.
    context.templateHead = &head;
  }
  void TearDown() override {
    // Needed for tests that registered no local objects and so did not clear; after a test's own
    // Clear() this is a repeat.
    types.Clear();
    // The recordings' class the registration made when none was installed.
    Trevo::ReleaseProgramDocumentClass();
    // The whole chain is copied before the first delete, because the link to the next template is
    // read from the template itself and would be gone after deleting it.
    std::vector<owl::TDocTemplate *> made;
    for (owl::TDocTemplate *t = head; t; t = t->GetNextTemplate()) made.push_back(t);
    for (owl::TDocTemplate *t : made) delete t;
  }
  // Gives the templates in chain order; a null head gives an empty vector.
  std::vector<owl::TDocTemplate *> Templates() const {
    std::vector<owl::TDocTemplate *> made;
    for (owl::TDocTemplate *t = head; t; t = t->GetNextTemplate()) made.push_back(t);
    return made;
  }

  // Members are destroyed in reverse order, so types goes first, while the registry, the subjects
  // and the log it was filled with still exist.
  Log log;
  regtest::Registry registry;
  Subject manager{&log, "manager"}, app{&log, "app"};
  owl::TDocTemplate *head = nullptr;
  Trevo::DocumentTypesContext context;
  Trevo::DocumentTypes types;
};

// The registry is left empty, so what ends up in types comes from the registration alone.
TEST_F(DocTypesTest, WithoutExtensionsTheBuiltInKindsStandInOrder) {
  Trevo::RegisterDocumentTypes(context, types);
  std::vector<Descriptor> got;
  for (ULONG i = 0; i < types.fileDescriptors.GetCount(); ++i)
    got.push_back(Read(types.fileDescriptors[i]));
  // The kinds are checked as offsets from this base. With a base of 0 the expected values would be
  // plain 0, 2 and 1, and the test could not tell whether the base had been added.
  const LONG space = LONG(Trevo::FileKindId(0));
  ASSERT_NE(space, 0);
  // The descriptions carry the configured brand names.
  auto text = [](UINT id, bool branded) {
    return ZEL::GetResString(nullptr, id, branded).ToStdWString();
  };
  // List order differs from kind order: the settings kind, base + 2, stands before the text kind,
  // base + 1.
  EXPECT_EQ(got, (std::vector<Descriptor>{{u"zeltvo", text(18579, true), space, 11, 10},
                                          {u"zelset", text(18581, true), space + 2, 2, 12},
                                          {u"txt", text(18580, true), space + 1, 2, 1}}));
  EXPECT_EQ(text(18579, false), u"TREVO Data File");
  EXPECT_EQ(text(18581, false), u"TREVO Settings File");
  EXPECT_EQ(text(18580, false), u"TREVO Text File");
  // With no storage kind to claim the role, the first built-in descriptor serves both as the
  // default for saving and as the native one.
  EXPECT_EQ(types.defaultSaveDescriptor, types.fileDescriptors[0]);
  EXPECT_EQ(types.nativeDescriptor.p, types.fileDescriptors[0]);
  EXPECT_TRUE(Templates().empty());
  EXPECT_EQ(types.deviceClasses.GetCount() + types.addOnClasses.GetCount(), 0u);
}

TEST_F(DocTypesTest, ClassesAreCollectedRegisteredAndObservedInOrder) {
  DocClass device(&log, "Device"), addOn(&log, "AddOn"), docOnly(&log, "DocOnly");
  ViewClass view(&log, "Chart View", 0x00330001);
  registry.categories[Trevo::kDeviceClassCategory] = {Doc(&device)};
  registry.categories[Trevo::kAddOnClassCategory] = {Doc(&addOn)};
  registry.categories[Trevo::kDocClassCategory] = {Doc(&docOnly)};
  registry.categories[CATID_VEKViewClasses] = {&view, Doc(&device)};  // no view face: skipped
  Trevo::RegisterDocumentTypes(context, types);
  // Collecting finishes before any class registers. Device is collected twice but registers once.
  // A document class registers, then is attached to the manager and then to the application; the
  // view class registers last and is attached to neither.
  EXPECT_EQ(log, (Log{"collect Device", "collect Device", "collect AddOn", "collect DocOnly",
                      "register Device", "attach manager", "attach app", "register AddOn",
                      "attach manager", "attach app", "register DocOnly", "attach manager",
                      "attach app", "register Chart View"}));
  ASSERT_EQ(types.deviceClasses.GetCount(), 1u);
  EXPECT_EQ(types.deviceClasses[0], static_cast<ICustomDocClass *>(&device));
  // The three are Device, AddOn and DocOnly: a device class is listed here as well as in
  // deviceClasses, and comes first.
  ASSERT_EQ(types.addOnClasses.GetCount(), 3u);
  EXPECT_EQ(types.addOnClasses[0], static_cast<ICustomDocClass *>(&device));

  // The framework's ids 2, 3, 5 and 6 are known without any registered class, but 4 is not. It is
  // therefore the id to use for showing that a registered view class makes an id known.
  const DWORD framework4 = VEKDynamicId<GUID_VEKFrameworkSpace, 4>();
  EXPECT_FALSE(Trevo::IsKnownViewClassId(framework4, types));
  for (DWORD id : {VEKIds::Framework_2(), VEKIds::Framework_3(), VEKIds::Framework_5(),
                   VEKDynamicId<GUID_VEKFrameworkSpace, 6>(), DWORD(0x00330001)})
    EXPECT_TRUE(Trevo::IsKnownViewClassId(id, types)) << std::hex << id;
  // Nothing is registered again here, so the changed answer shows that the lookup asks the view
  // class for its id at the time of the call.
  view.id = framework4;
  EXPECT_TRUE(Trevo::IsKnownViewClassId(framework4, types));
  types.Clear();  // before the classes go
}

// Every add-on class registers with the IDocumentClass face of the recordings' document
// class (the program's, made when none is installed), so the commands of its group are
// owned by that class: menus show them with a recording's view.
TEST_F(DocTypesTest, AddOnClassesRegisterWithTheRecordingsDocumentClass) {
  // A class built on the real base, because the stub merely records its registrant and has no
  // command group whose owner could be checked.
  struct AddOnClass final : VEKDocumentClassBase {
    AddOnClass() : VEKDocumentClassBase(u"Add-on", nullptr, nullptr, 0x00450000, 0, 0) {}
    STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD, IUnknown **,
                                IUnknown *) override {
      return E_NOTIMPL;
    }
  };
  // Declared before the other locals, so it is destroyed after them.
  trevotest::AggregateRegistration restored;
  ASSERT_EQ(VEK::RegisterDocumentAggregateClasses(nullptr), S_OK);
  VEK::RegisterClassObjects();  // the command-group class
  // Remembers the installed class while it is still installed, so this has to come before the
  // SetInstance(nullptr) below. The destructor puts it back even when a failed ASSERT leaves the
  // test early.
  struct Reinstall {
    TrevoDocumentClass *found = TrevoDocumentClass::GetInstance();
    ~Reinstall() {
      Trevo::ReleaseProgramDocumentClass();
      TrevoDocumentClass::SetInstance(found);
    }
  } reinstall;
  // With no class installed, the registration has to make one itself, which the check against
  // ProgramDocumentClass() confirms.
  TrevoDocumentClass::SetInstance(nullptr);
  // Pointers to different interfaces of one COM object may differ, but asking for IUnknown gives
  // the same pointer each time, so that is what can be compared. A null object gives null.
  const auto identity = [](IUnknown *object) {
    CComPtr<IUnknown> unknown;
    if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown.p));
    return unknown;
  };
  DocClass stub(&log, "Stub");
  AddOnClass grouped;
  registry.categories[Trevo::kAddOnClassCategory] = {Doc(&stub),
                                                     static_cast<ICustomDocClass *>(&grouped)};
  Trevo::RegisterDocumentTypes(context, types);

  TrevoDocumentClass *made = TrevoDocumentClass::GetInstance();
  ASSERT_EQ(made, &Trevo::ProgramDocumentClass());
  ASSERT_NE(types.recordingsClass, nullptr);
  EXPECT_EQ(identity(types.recordingsClass).p, identity(made->FrameworkClass()).p);
  CComPtr<IDocumentClass> face;
  ASSERT_EQ(types.recordingsClass->QueryInterface(IID_IDocumentClass,
                                                  reinterpret_cast<void **>(&face.p)),
            S_OK);
  // Compares the raw pointer, not the identity: the class must be handed the IDocumentClass face
  // itself, and another face of the same object would fail here.
  EXPECT_EQ(stub.seen, static_cast<IUnknown *>(face.p));

  IVEKCommandGroup *group = grouped.CommandGroup();
  ASSERT_NE(group, nullptr);
  CComPtr<IVEKCommand> command;
  ASSERT_EQ(VEK::CreateCommandFromTexts(&command.p, 0x0009, u"Add-on|Nine", u"Nine", u"", 0, u"",
                                        u"", u"", 0, nullptr),
            S_OK);
  ASSERT_EQ(group->AddCommand(command), S_OK);
  CComPtr<IUnknown> owner;
  command->GetOwner(0, &owner.p);
  // The owner is not passed through identity(), so GetOwner has to answer with the object's own
  // IUnknown for this to hold.
  EXPECT_EQ(owner.p, identity(made->FrameworkClass()).p);
  group->RemoveAllCommands();
  types.Clear();  // before the classes go
}

// The three kinds differ in their flags: the first is negative as a LONG and gets no template, 0
// gets one, and 0x20000000 gets one and is also chosen for saving.
TEST_F(DocTypesTest, StorageKindsGetTemplatesUnlessFlaggedNegative) {
  StorageKind refused(u"neg", LONG(0x80000000)), plain(u"pln", 0), saver(u"sav", 0x20000000);
  registry.categories[Trevo::kStorageFileKindCategory] = {Kind(&refused), Kind(&plain),
                                                          Kind(&saver)};
  // Plain now stands in both categories, yet the templates checked below hold it once.
  registry.categories[Trevo::kFileKindCategory] = {Kind(&plain)};
  Trevo::RegisterDocumentTypes(context, types);
  std::vector<IDocFileDescr *> templated;
  // The chain may hold templates of other types, which the cast passes over. Those left keep the
  // order of the category, without the refused kind.
  for (owl::TDocTemplate *t : Templates())
    if (auto *lockBytes = dynamic_cast<TrevoDocTemplateLockBytes *>(t))
      templated.push_back(lockBytes->Descriptor());
  EXPECT_EQ(templated, (std::vector<IDocFileDescr *>{static_cast<IDocFileDescr *>(&plain),
                                                     static_cast<IDocFileDescr *>(&saver)}));
  // Plain comes earlier and also has a template, so it is the flag and not the position that makes
  // saver the default.
  EXPECT_EQ(types.defaultSaveDescriptor, static_cast<IDocFileDescr *>(&saver));
  ASSERT_EQ(types.fileDescriptors.GetCount(), 4u);
  EXPECT_EQ(types.fileDescriptors[3], static_cast<IDocFileDescr *>(&plain));
  types.Clear();
}

TEST_F(DocTypesTest, TraceLinesNameTheCountersAndClasses) {
  // Static, so the pointer stored in the global logger slot stays valid however the test ends.
  static CaptureLogger capture;
  utl::trace::CurrentLogger.store(&capture);
  DocClass first(&log, "Alpha");
  ViewClass view(&log, "Beta View", 1);
  registry.categories[Trevo::kAddOnClassCategory] = {Doc(&first)};
  registry.categories[CATID_VEKViewClasses] = {&view};
  Trevo::RegisterDocumentTypes(context, types);  // makes the trace group, switched off
  types.Clear();
  {
    // The lock is held in a block of its own and released before the next registration, which may
    // need the same mutex; a std::mutex cannot be locked twice by one thread.
    auto &holder = tracesys::GetTraceGroupRegistry();
    std::lock_guard<std::mutex> lock(holder.lock);
    holder.registry.Register(u"docinfo", nullptr, 1);
  }
  // Drops whatever the first registration logged, so the expectation covers the run with tracing
  // on.
  capture.lines.clear();
  Trevo::RegisterDocumentTypes(context, types);
  {
    auto &holder = tracesys::GetTraceGroupRegistry();
    std::lock_guard<std::mutex> lock(holder.lock);
    // The group registry is shared beyond this test, so the group is switched off again for the
    // tests that follow.
    holder.registry.Register(u"docinfo", nullptr, 0);
  }
  // Detached before Clear(), so nothing logged while clearing can reach the captured lines.
  utl::trace::CurrentLogger.store(nullptr);
  types.Clear();
  // Both lines carry 0, so views are counted apart from document classes; one shared counter would
  // give the view 1. The texts are matched exactly, including the space that follows the number in
  // the second line but not in the first.
  EXPECT_EQ(capture.lines,
            (std::vector<std::string>{"DocClass: 0Calling ICustomDocClass::OnRegister : Alpha",
                                      "ViewClass: 0 Calling IDocViewClass::OnRegister Beta View"}));
}

}  // namespace
