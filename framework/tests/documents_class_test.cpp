// Document classes and their aggregate: GUID tests, the active document and the command
// routing; configuration sections and their boot-log lines.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "framework/settings/configsection.h"
#include "framework/tests/documents_fixtures.h"
#include "platform/testing/stderr_capture.h"

namespace {

using namespace doctest;

// Serves as the type GUID of the classes below and also as the value that differs from kClassGuid
// in the comparison cases.
const GUID kPart = qv::MakeGuid("{6C1D2E40-0A11-4B52-9C3D-200000000001}");
const GUID kClassGuid = qv::MakeGuid("{6C1D2E40-0A11-4B52-9C3D-200000000002}");

constexpr DWORD kSave = 0x00420007;

// A document whose own table takes the save command.
class CommandDoc : public Doc {
 public:
  using Doc::Doc;
  HRESULT OnSave() {
    ++runs;
    return S_OK;
  }
  int runs = 0;
  VEK_DECLARE_EVENT_TABLE();
};

// Rows bind a command id to a method at compile time. Naming Doc as the base table lets ids
// without a row here go on to Doc's own table.
VEK_BEGIN_EVENT_TABLE(CommandDoc, Doc)
VEKCommandRow<&CommandDoc::OnSave>(VEKConstId<kSave>), VEK_END_EVENT_TABLE(CommandDoc, Doc)

                                                           class Classes : public DocumentTest {};

// The third constructor argument is the GUID under test. It is passed by address and may be null,
// so the cases cover equal pointers, equal values at different addresses, and null on either side.
TEST_F(Classes, IsOtherGuidComparesPointerOrValue) {
  struct GuidClass final : VEKDocumentClassBase {
    GuidClass(const GUID *guid) : VEKDocumentClassBase(u"G", &kPart, guid, 0x00430000, 0, 0) {}
    STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD, IUnknown **,
                                IUnknown *) override {
      return E_NOTIMPL;
    }
    STDMETHODIMP MakeCommandGroup(IVEKCommandHandler *, IUnknown *) override { return S_OK; }
  };
  // Same value as kClassGuid at another address, so a comparison of pointers alone would fail the
  // second case.
  GUID copy = kClassGuid;
  const GUID other = kPart;
  GuidClass with(&kClassGuid), without(nullptr);
  // With a GUID set, &copy gives S_OK by value and nullptr gives S_FALSE. Without one, nullptr
  // gives S_OK because both sides are null, while &copy gives S_FALSE. The mixed null cases must
  // be settled before either pointer is dereferenced.
  struct Case {
    GuidClass *c;
    const GUID *asked;
    HRESULT expected;
  } cases[] = {{&with, &kClassGuid, S_OK}, {&with, &copy, S_OK},      {&with, &other, S_FALSE},
               {&with, nullptr, S_FALSE},  {&without, nullptr, S_OK}, {&without, &copy, S_FALSE}};
  for (const Case &c : cases)
    EXPECT_EQ(c.c->IsOtherGuid(c.asked), c.expected) << (c.c == &with) << (c.asked != nullptr);

  // The class names and ids, and the aggregate's class answering only its own face.
  BSTR name = nullptr;
  ASSERT_EQ(with.GetDocumentClassName(&name), S_OK);
  EXPECT_EQ(std::u16string(name), u"G");
  // The name arrives as a BSTR that the caller owns, so it is freed here once it has been
  // compared.
  SysFreeString(name);
  CComPtr<IDocClassBaseClass> aggregateClass;
  ASSERT_EQ(VEK::GetClassRegistry()->GetClassObject(VEKClassIds::DocumentClassAggregate,
                                                    IID_IDocClassBaseClass,
                                                    reinterpret_cast<void **>(&aggregateClass.p)),
            S_OK);
  CComPtr<IVEKClassObject> plain;
  EXPECT_EQ(aggregateClass->QueryInterface(&plain.p), E_NOINTERFACE);
  // The aggregate's class behaves like the class built without a GUID: null matches and a real
  // GUID does not.
  EXPECT_EQ(aggregateClass->IsOtherGuid(nullptr), S_OK);
  EXPECT_EQ(aggregateClass->IsOtherGuid(&kPart), S_FALSE);
  IUnknown *inner = nullptr;
  EXPECT_EQ(aggregateClass->CreateInstance(&inner, nullptr, 0), E_POINTER);
  // The document class answers IDocumentClass through its aggregate.
  CComPtr<IDocumentClass> face;
  // The object is a local, and face is declared after it, so the reference is released before the
  // object is destroyed.
  ASSERT_EQ(with.QueryInterface(IID_IDocumentClass, reinterpret_cast<void **>(&face.p)), S_OK);
  EXPECT_EQ(face.p, with.DocumentClassFace());
}

// Two counters show who took the command: runs on the active document and ownRuns on the class.
// They are never reset, so each expectation is a running total.
TEST_F(Classes, ActiveDocumentHandlesCommandsBeforeTheClassTable) {
  DocClass docClass("Routing", kPart);
  // The class has several interface bases, each with its own IUnknown, so the cast picks one of
  // them and avoids an ambiguous conversion.
  IUnknown *classFace = static_cast<ICustomDocClass *>(&docClass);
  CComPtr<CommandDoc> active(new CommandDoc(nullptr, classFace));
  CComPtr<CommandDoc> other(new CommandDoc(nullptr, classFace));

  // No active document: the class's own row runs.
  EXPECT_EQ(docClass.OnCommand(kSave), S_OK);
  EXPECT_EQ(docClass.ownRuns, 1);
  // One above kSave and without a row, so the command comes back as S_FALSE, not handled, instead
  // of as an error.
  EXPECT_EQ(docClass.OnCommand(0x00420008), S_FALSE);

  ASSERT_EQ(active->AsDocument()->Activate(), S_OK);
  // The active document now takes the command first: its count goes from 0 to 1 and the class's
  // count stays at 1.
  EXPECT_EQ(docClass.OnCommand(kSave), S_OK);
  EXPECT_EQ(active->runs, 1);
  EXPECT_EQ(docClass.ownRuns, 1);

  // Closing another document leaves the active one; closing the active one forgets it.
  struct Step {
    // Expected totals after the step's save. Closing other leaves the route alone, so active goes
    // from 1 to 2. Closing active sends the next save to the class, which goes from 1 to 2 while
    // active stays at 2. Swapping the steps would change the numbers.
    CommandDoc *closed;
    int activeRuns, ownRuns;
  } steps[] = {{other, 2, 1}, {active, 2, 2}};
  for (const Step &s : steps) {
    // This tells the class about a closing without closing the document itself; the Close calls at
    // the end of the test do that.
    docClass.DocumentClassFace()->OnCloseDoc(s.closed->AsDocument());
    EXPECT_EQ(docClass.OnCommand(kSave), S_OK);
    EXPECT_EQ(active->runs, s.activeRuns);
    EXPECT_EQ(docClass.ownRuns, s.ownRuns);
  }
  CComPtr<IVEKApplication> application;
  docClass.DocumentClassFace()->GetApplication(&application.p);
  EXPECT_EQ(application.p, static_cast<IVEKApplication *>(&app));
  active->AsDocument()->Close();
  other->AsDocument()->Close();
}

TEST_F(Classes, SetUpCommandsMakesTheGroupInTheTypeIdSpace) {
  // MakeCommandGroup is not overridden here, unlike in GuidClass and DocClass, so SetUpCommands
  // runs the base's own group creation.
  struct GroupClass final : VEKDocumentClassBase {
    GroupClass() : VEKDocumentClassBase(u"Grouped", &kPart, nullptr, 0x00440000, 0, 0) {}
    STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD, IUnknown **,
                                IUnknown *) override {
      return E_NOTIMPL;
    }
  };
  VEK::RegisterClassObjects();  // the command and command-group classes; some may be there
  GroupClass docClass;
  EXPECT_EQ(docClass.CommandGroup(), nullptr);
  CComPtr<IUnknown> owner;
  // A query for IID_IUnknown gives the object's COM identity, which is what makes the plain
  // pointer comparison with the command's owner valid below.
  ASSERT_EQ(docClass.QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&owner.p)), S_OK);
  ASSERT_EQ(docClass.SetUpCommands(owner), S_OK);
  IVEKCommandGroup *group = docClass.CommandGroup();
  ASSERT_NE(group, nullptr);

  // A command of the group gets the owner and the type GUID's id space.
  CComPtr<IVEKCommand> command;
  // The command starts with just the low word, 0x0009; its high word is expected to come from the
  // group when it is added.
  ASSERT_EQ(VEK::CreateCommandFromTexts(&command.p, 0x0009, u"Grouped|Nine", u"Nine", u"", 0, u"",
                                        u"", u"", 0, nullptr),
            S_OK);
  ASSERT_EQ(group->AddCommand(command), S_OK);
  DWORD id = 0;
  command->GetId(&id);
  // If the id space of kPart were 0x0123, ClassIdOf would give 0x01230000 and the command's id
  // would become 0x01230009.
  EXPECT_EQ(id, (ClassIdOf(kPart) & 0xFFFF0000u) | 0x0009u);
  CComPtr<IUnknown> given;
  command->GetOwner(0, &given.p);
  EXPECT_EQ(given.p, owner.p);
  // The command refers to docClass as its owner, and docClass is a local, so the group is emptied
  // while both still exist.
  group->RemoveAllCommands();
}

// A section with fixed texts; its text carries a NUL and more after it.
class Section final : public ConfigInfo {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKConfigInfo>(this, iid, out);
  }
  // The counts are constants and nothing is ever deleted, which lets a test keep the section on
  // the stack.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  ZEL::String Title() override { return u"Documents"; }
  void WriteText(ZEL::WOStream &out, DWORD format) override {
    // Format 1 selects the real sentence and other values give "?", so the expected texts also
    // prove which format was asked for. What follows the NUL must not show up in any reader's
    // result.
    out << (format == 1 ? u"No documents currently open" : u"?") << u"\r\n";
    out.put(u'\0');
    out << u"hidden";
  }
  DWORD Order() override { return 60; }
  ZEL::String Key() override { return u"Documents"; }
};

using qv::testing::CaptureStderr;

TEST_F(Classes, ConfigSectionFacesAndTheFourBootLogLines) {
  Section section;
  ZEL::String text, title, key;
  DWORD order = 0;
  // The text is expected to end at the NUL: the CR LF before it is kept and "hidden" is dropped.
  ASSERT_EQ(section.GetText(text.Out(), 1), S_OK);
  EXPECT_EQ(text.ToStdWString(), u"No documents currently open\r\n");
  section.GetTitle(title.Out());
  section.GetKey(key.Out());
  section.GetOrder(&order);
  EXPECT_EQ(title.ToStdWString(), u"Documents");
  EXPECT_EQ(key.ToStdWString(), u"Documents");
  EXPECT_EQ(order, 60u);

  ASSERT_NE(VEK::GetBootLog(), nullptr);
  std::string out = CaptureStderr([&] { WriteConfigInfoToBootLog(&section); });
  // Other output may reach stderr during the capture, so lines without the boot-log prefix are
  // skipped. The prefix is 12 characters long, hence substr(12). Calling rfind with position 0
  // tests just the start of the line.
  std::vector<std::string> lines;
  std::istringstream split(out);
  for (std::string line; std::getline(split, line);)
    if (line.rfind("ZELBOOTLOG: ", 0) == 0) lines.push_back(line.substr(12));
  ASSERT_EQ(lines.size(), 4u) << out;
  const std::string stamp = R"(\d+\.\d{3}: )";
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + "Documents"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(stamp))) << lines[2];
  // The two escaped question marks are literal: the CR and LF that end the text appear as one "?"
  // apiece in the log line. A trailing "hidden" would break the match.
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(stamp + R"(No documents currently open\?\?)")))
      << lines[3];
}

}  // namespace
