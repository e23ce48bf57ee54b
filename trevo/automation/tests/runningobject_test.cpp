// The document's entries in the running object table.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/com/objbase.h"
#include "platform/kernel/file.h"
#include "platform/kernel/systime.h"
#include "trevo/automation/automation.h"
#include "trevo/testing/doc_fixtures.h"

namespace trevotest {
namespace {

class RunningObjectTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    ASSERT_EQ(GetRunningObjectTable(0, &table.p), S_OK);
  }
  // Looks a name up through a freshly made file moniker. The table compares monikers by value, so
  // this finds an entry registered with a different moniker object of the same name. The result is
  // null when nothing is registered.
  CComPtr<IUnknown> Bound(const WCHAR *name) {
    CComPtr<IMoniker> moniker;
    CreateFileMoniker(name, &moniker.p);
    CComPtr<IUnknown> object;
    table->GetObject(moniker, &object.p);
    return object;
  }
  std::u16string DisplayName(IMoniker *moniker) {
    CComPtr<IBindCtx> context;
    CreateBindCtx(0, &context.p);
    LPOLESTR name = nullptr;
    moniker->GetDisplayName(context, nullptr, &name);
    std::u16string text = name ? name : u"";
    // The name comes from the COM task allocator and belongs to the caller, so it is freed after
    // the copy. Freeing null is allowed, which covers a failed call.
    CoTaskMemFree(name);
    return text;
  }
  // The status is dropped, so a moniker without an entry gives a zero time.
  FILETIME ChangeTime(IMoniker *moniker) {
    FILETIME t{};
    table->GetTimeOfLastChange(moniker, &t);
    return t;
  }
  CComPtr<IRunningObjectTable> table;
};

TEST_F(RunningObjectTest, TheDocumentIsBoundByItsNameAndItsItemAndGoesWithTheDocument) {
  doc->SetTitle(u"Document3");
  doc->AttachAutomationObject();
  // A cookie of 0 stands for no registration, so both the file entry and the composite entry must
  // exist here.
  ASSERT_NE(doc->FileCookie(), 0u);
  ASSERT_NE(doc->CompositeCookie(), 0u);
  CComPtr<IUnknown> automation;
  // COM promises a stable pointer for one object only through IUnknown, so the identity check
  // below compares that interface.
  doc->Automation()->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&automation.p));
  EXPECT_EQ(Bound(u"Document3"), automation);
  EXPECT_EQ(DisplayName(doc->CompositeMoniker()), u"Document3!\\");
  EXPECT_EQ(doc->Automation()->Document(), doc);

  // The same name again changes nothing.
  const DWORD file = doc->FileCookie(), composite = doc->CompositeCookie();
  doc->UpdateRunningObject();
  doc->RegisterRunningObject(u"Document3");
  EXPECT_EQ(doc->FileCookie(), file);
  EXPECT_EQ(doc->CompositeCookie(), composite);

  // The automation pointer above still holds its object, so the failed lookup that follows shows
  // that the table entry was revoked, not merely that the object died.
  delete doc;
  doc = nullptr;
  EXPECT_EQ(Bound(u"Document3"), nullptr);
  doc = new DTrevoDocument();  // for TearDown
}

TEST_F(RunningObjectTest, ANewPathAfterASaveIsRegisteredWithTheFilesWriteTime) {
  // mkdtemp writes the chosen name over the X characters, so the template must be a writable
  // array.
  char templ[] = "/tmp/qvrot-XXXXXX";
  const std::string folder = mkdtemp(templ);
  const std::string path = folder + "/saved.zeltvo";
  // The temporary stream is closed at the end of this statement. A later flush would overwrite the
  // write time set below.
  std::ofstream(path) << "x";
  // Both file times are put far in the past, so the file's write time cannot be confused with the
  // current time that the last check expects.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  doc->SetTitle(u"Document4");
  doc->AttachAutomationObject();
  const ZEL::String saved = ZEL::String::FromUtf8(path);
  doc->SetDocPath(saved.ToStdWString().c_str());
  doc->UpdateRunningObject();
  EXPECT_EQ(Bound(u"Document4"), nullptr) << "the old pair is revoked";
  ASSERT_NE(Bound(saved.ToStdWString().c_str()), nullptr);
  // The expected time is read back through the file API instead of being computed, so both sides
  // of the comparison are FILETIME values for the same file.
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(saved.ToStdWString().c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  const FILETIME noted = ChangeTime(doc->FileMoniker());
  EXPECT_EQ(CompareFileTime(&noted, &found.ftLastWriteTime), 0);

  // An undoable change notes the current time instead.
  doc->NoteRunningObjectChange(false);
  const FILETIME now = ChangeTime(doc->FileMoniker());
  EXPECT_GT(CompareFileTime(&now, &found.ftLastWriteTime), 0);
  unlink(path.c_str());
  rmdir(folder.c_str());
}

TEST_F(RunningObjectTest, AMonikerAnotherObjectHoldsStillGivesTheDocumentItsCookie) {
  CComPtr<IUnknown> other(static_cast<ZEL::IZELTrevoDocument *>(new ZEL::DTrevoDocumentWrapper()));
  CComPtr<IMoniker> moniker;
  CreateFileMoniker(u"Document5", &moniker.p);
  DWORD otherCookie = 0;
  // The other object takes the name first, so the document later registers under a moniker that is
  // already in use. The table accepts several entries for one moniker and gives each its own
  // cookie.
  ASSERT_EQ(table->Register(0, other, moniker, &otherCookie), S_OK);

  doc->SetTitle(u"Document5");
  doc->AttachAutomationObject();
  const DWORD first = doc->FileCookie();
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, otherCookie);
  // Registering again under the held name revokes the document's older cookie.
  DWORD cookie = first;
  CComPtr<IUnknown> automation;
  doc->Automation()->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&automation.p));
  // The cookie goes in and out: the old value names the entry to revoke, and the new entry's value
  // replaces it.
  RegisterInRunningObjectTable(0, automation, moniker, &cookie);
  EXPECT_NE(cookie, 0u);
  EXPECT_NE(cookie, first);
  EXPECT_EQ(table->Revoke(first), E_INVALIDARG) << "the older cookie is gone";
  // The table outlives the test, so the entries made by hand are taken out by hand.
  table->Revoke(cookie);
  table->Revoke(otherCookie);
}

}  // namespace
}  // namespace trevotest
