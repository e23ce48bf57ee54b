// The automation Application object and the class factories, and the end-to-end run of a
// script host that drives a saved recording by names only.
#include <sys/stat.h>
#include <unistd.h>

#include "data/comments/commentiter.h"
#include "platform/com/objbase.h"
#include "platform/com/objidl_moniker.h"
#include "platform/testing/com_faces.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"
#include "trevo/app/trevoapp.h"
#include "trevo/commands/handlershared.h"
#include "trevo/testing/auto_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "utility/system/userpaths.h"

using namespace autotest;
using namespace ZEL;
using qv::testing::ExpectFaces;

namespace {

// Counts the WM_CLOSE messages that reach MainProc. It is global because a window procedure has no
// access to the fixture; SetUp resets it.
int g_closes = 0;
// What the window answers to WM_CLOSE. Nonzero stands for an accepted close; 0 makes a discarding
// Quit return S_FALSE.
LRESULT g_closeAnswer = 1;

// WM_CLOSE is answered here and kept from DefWindowProcW, which would destroy the window. One test
// can therefore send several closes to the same window.
LRESULT MainProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    ++g_closes;
    return g_closeAnswer;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

// A program with a main window of its own and the test's document manager.
class Host final : public ApplicationHost {
 public:
  // Set and destroyed by the fixture. Null plays a program without a main window.
  HWND window = nullptr;
  // Borrowed from the fixture, which owns the manager.
  IDocManager *manager = nullptr;
  std::u16string gallery;
  HWND MainWindow() override { return window; }
  IDocManager *DocManager() override { return manager; }
  // Only folder 2 has a value, and only after a test sets gallery. The others stay empty, which
  // drives the S_FALSE answers of the folder getters.
  std::u16string Folder(int which) override { return which == 2 ? gallery : u""; }
};

// The comment action's maker: records what a comment is made of, then makes it.
class CommentActions final : public trevotest::FakeHost {
 public:
  // One requested comment as it reached the maker, so a test can check the defaults filled in for
  // arguments a script left out.
  struct Made {
    LONG channel;
    std::u16string text;
    ULONGLONG position;
  };
  std::vector<Made> made;
  // Forwards to the base after recording, so the comment really enters the document and can be
  // saved and read back from the copy.
  HRESULT MakeAddComment(DocDataInfo &data, LONG channel, const ZEL::String &text,
                         ULONGLONG position, DWORD kind, DWORD flags, IAction **action) override {
    made.push_back({channel, text.ToStdWString(), position});
    return FakeHost::MakeAddComment(data, channel, text, position, kind, flags, action);
  }
};

class AppTest : public AutoTest {
 protected:
  // Base first, then window, then factory, because the factory takes a host that must already be
  // filled in. TearDown undoes this in reverse order.
  void SetUp() override {
    AutoTest::SetUp();
    // A window class is registered once per process, and a second RegisterClassW with the same
    // name fails. The static runs it for the first test only and keeps the result for the others.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = MainProc;
      wc.lpszClassName = u"QvAutomationMain";
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    host.window = CreateWindowExW(0, u"QvAutomationMain", u"main", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                  100, nullptr, nullptr, nullptr, nullptr);
    host.manager = manager.get();
    // Writing to the raw member p takes no reference, hence the explicit AddRef, which
    // app.Release() in TearDown balances.
    app.p = new TrevoDocClassFactory(&host);
    app.p->AddRef();
    g_closes = 0;
    g_closeAnswer = 1;
  }
  void TearDown() override {
    app.Release();
    DestroyWindow(host.window);
    MSG msg;
    // Empties the thread's message queue without dispatching, so a message posted by one test,
    // such as the WM_CLOSE of Quit, cannot turn up in the next.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    AutoTest::TearDown();
  }
  // A saved recording of two channels and no records (the least file that opens); the
  // samples are added to the open document, since saving samples lands with the file
  // operations.
  std::u16string SaveRecording(const char *file) {
    const std::string dir = ::testing::TempDir() + "qv_automation/";
    ::mkdir(dir.c_str(), 0700);
    // Any file left by an earlier run is removed before writing, so the test opens only what this
    // call wrote.
    const std::string path = dir + file;
    ::unlink(path.c_str());
    WriteLeastRecording(ZEL::String::FromUtf8(path));
    return ZEL::String::FromUtf8(path).ToStdWString();
  }
  // Gives the document one record: channel 1 holds 0 to 9 and channel 2 holds 100 to 109. The
  // ranges do not overlap, so reading the wrong channel or being off by one sample shows in the
  // values.
  void AddSamples(DTrevoDocument *doc) {
    std::vector<float> a(10), b(10);
    for (int i = 0; i < 10; ++i) {
      a[size_t(i)] = float(i);
      b[size_t(i)] = float(100 + i);
    }
    AddRecords(doc->DataInfo(), {{a, b}});
  }

  // Declared before app, so it is destroyed after it: the factory was constructed with a pointer
  // to this host.
  Host host;
  CComPtr<TrevoDocClassFactory> app;
};

}  // namespace

TEST_F(AppTest, NameFoldersAndTheQueriesWithoutAnswers) {
  BSTR text = nullptr;
  ASSERT_EQ(app->get_Name(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"Morvelanthics Quorvane Application");
  SysFreeString(text);
  // The null-argument codes differ between getters and both are pinned here: E_INVALIDARG for the
  // name, E_POINTER for the folder below.
  EXPECT_EQ(app->get_Name(nullptr), E_INVALIDARG);
  // The variable still holds the freed string. Clearing it lets the null check below mean that the
  // getter gave no text.
  text = nullptr;
  EXPECT_EQ(app->get_MyDataFolder(&text), S_FALSE);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(app->get_GettingStartedFolder(nullptr), E_POINTER);
  host.gallery = u"/srv/gallery";
  ASSERT_EQ(app->get_MyWelcomeCenterFolder(&text), S_OK);
  EXPECT_EQ(std::u16string(text), u"/srv/gallery");
  SysFreeString(text);
  ASSERT_EQ(app->get_FullName(&text), S_OK);
  EXPECT_FALSE(std::u16string(text).empty());
  SysFreeString(text);
  // The four -1 values stand in for position and size; the call is refused whatever they are.
  EXPECT_EQ(app->ShowHtmlFrame(nullptr, VARIANT_FALSE, -1, -1, -1, -1), E_NOTIMPL);
  CComPtr<IZELTrevoApplication> self;
  ASSERT_EQ(app->get_Parent(&self.p), S_OK);
  EXPECT_EQ(self.p, static_cast<IZELTrevoApplication *>(app.p));

  // By name through the library, as a client reads it.
  Var name;
  // Goes through the dispatch names instead of the vtable, so it also checks that the type tables
  // map "Name" to the right member.
  ASSERT_EQ(CallByName(app.p, u"Name", {}, &name, DISPATCH_PROPERTYGET), S_OK);
  ASSERT_EQ(name.v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(name.v.bstrVal), u"Morvelanthics Quorvane Application");
}

// The program's own host: the getting-started, data and gallery folders are the installer
// library's.
// The Application object is its class factory too; the Selection factory is one only.
TEST_F(AppTest, ApplicationAndSelectionFactoriesAnswerTheirFaces) {
  // The object has two interface bases, so the two pointers can differ in address. Each face is
  // checked against the base that serves it, while IUnknown must be the same from everywhere, as
  // COM identity demands.
  IZELTrevoApplication *self = app.p;
  IClassFactory *factory = app.p;
  ExpectFaces(self,
              {QV_FACE(IUnknown, self), QV_FACE(IDispatch, self),
               QV_FACE(IZELTrevoApplication, self), QV_FACE(IClassFactory, factory)},
              {&IID_IZELTrevoDocument, &IID_IConnectionPointContainer});

  CComPtr<IClassFactory> selection;
  // Assigning to the CComPtr itself takes the reference, so no AddRef follows, unlike the writes
  // to p elsewhere.
  selection = new SelectionClassFactory();
  ExpectFaces(selection, {QV_FACE(IUnknown, selection.p), QV_FACE(IClassFactory, selection.p)},
              {&IID_IDispatch, &IID_IZELTrevoApplication});
}

// With a null host the factory falls back on the program's own host. Each getter is called through
// a member pointer and compared with the Util function it should reflect.
TEST(ApplicationHostTest, TheFoldersAreTheInstallerLibrarys) {
  CComPtr<TrevoDocClassFactory> app;
  app.p = new TrevoDocClassFactory(nullptr);
  app.p->AddRef();
  using Member = HRESULT (TrevoDocClassFactory::*)(BSTR *);
  const struct {
    Member member;
    std::u16string want;
  } cases[] = {
      {&TrevoDocClassFactory::get_GettingStartedFolder,
       Util::GetSystemGettingStartedPath().ToStdWString()},
      {&TrevoDocClassFactory::get_MyDataFolder, Util::GetUserDataPath().ToStdWString()},
      {&TrevoDocClassFactory::get_MyWelcomeCenterFolder, Util::GetGalleryDataPath().ToStdWString()},
  };
  for (const auto &c : cases) {
    // An empty expected path would let a getter that returned no text pass the comparison below.
    ASSERT_FALSE(c.want.empty());
    BSTR text = nullptr;
    EXPECT_EQ((app.p->*c.member)(&text), S_OK);
    EXPECT_EQ(std::u16string(text ? text : u""), c.want);
    SysFreeString(text);
  }
  // If the two folders were equal, the table could not tell swapped getters apart.
  EXPECT_NE(Util::GetSystemGettingStartedPath(), Util::GetGalleryDataPath());
}

// Follows one window through its states: enabled, disabled, asked to close by post and by send,
// and finally missing. The order matters because g_closes accumulates.
TEST_F(AppTest, BusyWhileTheMainWindowIsDisabledAndBothQuitRoads) {
  VARIANT_BOOL busy = VARIANT_TRUE;
  EXPECT_EQ(app->get_Busy(&busy), S_FALSE);
  EXPECT_EQ(busy, VARIANT_FALSE);
  EnableWindow(host.window, FALSE);  // as a modal dialog does
  EXPECT_EQ(app->get_Busy(&busy), S_OK);
  EXPECT_EQ(busy, VARIANT_TRUE);
  // Enabled again so that the Quit checks below start from the normal state.
  EnableWindow(host.window, TRUE);

  // Without discarding: posted, the user's close road.
  EXPECT_EQ(app->Quit(VARIANT_FALSE), S_OK);
  // Still 0, because a posted message waits in the queue and nothing here dispatches it.
  EXPECT_EQ(g_closes, 0);
  MSG msg;
  // Proves that the post happened and takes the message out without running MainProc, so the count
  // of 1 expected below can come only from the sent close.
  ASSERT_TRUE(PeekMessageW(&msg, host.window, WM_CLOSE, WM_CLOSE, PM_REMOVE));

  // Discarding: every document marked, the close sent and its answer read.
  DTrevoDocument *a = MakeDocument();
  DTrevoDocument *b = MakeDocument();
  EXPECT_EQ(app->Quit(VARIANT_TRUE), S_OK);
  EXPECT_EQ(g_closes, 1);
  EXPECT_TRUE(a->IsDiscarded());
  EXPECT_TRUE(b->IsDiscarded());
  // The window now refuses. The count is not checked again; only the refusal has to come back
  // through Quit.
  g_closeAnswer = 0;
  EXPECT_EQ(app->Quit(VARIANT_TRUE), S_FALSE);

  // Without a main window there is nothing to close or to be disabled, so both calls answer
  // S_FALSE instead of failing.
  host.window = nullptr;
  EXPECT_EQ(app->Quit(VARIANT_FALSE), S_FALSE);
  EXPECT_EQ(app->get_Busy(&busy), S_FALSE);
}

TEST_F(AppTest, ActiveDocumentAndCloseActiveDocument) {
  CComPtr<IZELTrevoDocument> doc;
  EXPECT_EQ(app->get_ActiveDocument(&doc.p), S_FALSE);
  EXPECT_FALSE(doc);
  BSTR closed = nullptr;
  EXPECT_EQ(app->CloseActiveDocument(VARIANT_FALSE, &closed), S_FALSE);
  // Building the string needs a non-null pointer, so this line also relies on the method returning
  // an empty BSTR and not null.
  EXPECT_EQ(std::u16string(closed), u"");
  SysFreeString(closed);

  DTrevoDocument *made = MakeDocument();
  // The document is made active explicitly; the Application finds it through the manager that the
  // host hands out.
  manager->SetActiveDocument(made->DataInfo()->DocumentInterface());
  ASSERT_EQ(app->get_ActiveDocument(&doc.p), S_OK);
  EXPECT_EQ(doc, AutomationOf(made));
  // Copied before the close, since the document is gone afterwards.
  const std::u16string title = made->GetTitle();
  // Gives back the test's own reference before the document is closed.
  doc.Release();
  ASSERT_EQ(app->CloseActiveDocument(VARIANT_TRUE, &closed), S_OK);
  EXPECT_EQ(std::u16string(closed), title);
  SysFreeString(closed);
  EXPECT_EQ(manager->GetDocumentCount(), 0);
}

TEST_F(AppTest, OpenGivesTheObjectActiveDocumentGives) {
  const std::u16string path = SaveRecording("open.zeltvo");
  ASSERT_EQ(manager->GetDocumentCount(), 0);
  CComPtr<IZELTrevoDocument> opened;
  // An input BSTR stays the caller's, so it is freed here after the call.
  BSTR name = SysAllocString(path.c_str());
  ASSERT_EQ(app->Open(name, 0, &opened.p), S_OK);
  SysFreeString(name);
  ASSERT_TRUE(opened);
  // The list was empty before Open, so its front is the document just opened.
  auto *doc = static_cast<DTrevoDocument *>(manager->GetDocList().front());
  manager->SetActiveDocument(doc->DataInfo()->DocumentInterface());
  CComPtr<IZELTrevoDocument> active;
  ASSERT_EQ(app->get_ActiveDocument(&active.p), S_OK);
  // Compares interface pointers: both roads must lead to one automation object, not to two
  // wrappers of the same document.
  EXPECT_EQ(active, opened);
  LONG channels = 0;
  EXPECT_EQ(opened->get_NumberOfChannels(&channels), S_OK);
  BSTR full = nullptr;
  ASSERT_EQ(opened->get_FullName(&full), S_OK);
  EXPECT_EQ(std::u16string(full), path);
  SysFreeString(full);
  EXPECT_EQ(opened->Close(VARIANT_TRUE), S_OK);
}

// Covers the registered road into the program: the running object table for the Application, then
// the class factory and IPersistFile for a document. Everything is registered with the test's
// host, so documents appear in the test's manager.
TEST_F(AppTest, AFileMonikerOfARecordingBindsToANewDocument) {
  const std::u16string path = SaveRecording("moniker.zeltvo");
  ClassObjectRegistration registrations[4];
  ActiveObjectRegistration active;
  ASSERT_EQ(RegisterAutomationObjects(registrations, 4, active, &host), S_OK);
  EXPECT_NE(HeldApplicationObject(), nullptr);
  // The Application from the running object table.
  CComPtr<IUnknown> running;
  ASSERT_EQ(GetActiveObject(CLSID_Application, nullptr, &running.p), S_OK);
  CComPtr<IZELTrevoApplication> fromTable;
  // The HRESULT is not kept; the pointer stays null on failure and the assertion below catches it.
  running->QueryInterface(IID_IZELTrevoApplication, reinterpret_cast<void **>(&fromTable.p));
  ASSERT_TRUE(fromTable);
  EXPECT_EQ(fromTable.p, static_cast<IZELTrevoApplication *>(HeldApplicationObject()));

  // What binding the moniker does: the file's class, its factory, IPersistFile::Load.
  CComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_TrevoDocumentFile, CLSCTX_ALL, nullptr, IID_IClassFactory,
                             reinterpret_cast<void **>(&factory.p)),
            S_OK);
  CComPtr<IPersistFile> file;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void **>(&file.p)),
            S_OK);
  // Creating the object opens nothing yet. The document comes into being in Load, which the count
  // of 1 below confirms.
  EXPECT_EQ(manager->GetDocumentCount(), 0);
  ASSERT_EQ(file->Load(path.c_str(), 0), S_OK);
  ASSERT_EQ(manager->GetDocumentCount(), 1);
  // GetCurFile allocates the string with the COM task allocator, so it is released with
  // CoTaskMemFree and not SysFreeString.
  LPOLESTR current = nullptr;
  ASSERT_EQ(file->GetCurFile(&current), S_OK);
  EXPECT_EQ(std::u16string(current), path);
  CoTaskMemFree(current);
  CComPtr<IZELTrevoDocument> doc;
  // The object that loaded the file is also the document's automation object, so the script
  // interface is one QueryInterface away.
  file->QueryInterface(IID_IZELTrevoDocument, reinterpret_cast<void **>(&doc.p));
  CComPtr<IZELTrevoApplication> parent;
  ASSERT_EQ(doc->get_Application(&parent.p), S_OK);
  EXPECT_EQ(parent, fromTable);
  EXPECT_EQ(doc->Close(VARIANT_TRUE), S_OK);
  // A name that is no recording binds nothing.
  CComPtr<IPersistFile> other;
  factory->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void **>(&other.p));
  // The new object has no document, and a failed Load reports STG_E_READFAULT.
  EXPECT_EQ(other->Load(u"/nowhere/file.unknownkind", 0), STG_E_READFAULT);

  // The test drops its own references before revoking, so that they do not keep the objects alive
  // past the registrations.
  running.Release();
  factory.Release();
  fromTable.Release();
  parent.Release();
  registrations[2].Revoke();
  registrations[1].Revoke();
  registrations[0].Revoke();
  active.Revoke();
  CComPtr<IUnknown> gone;
  EXPECT_NE(GetActiveObject(CLSID_Application, nullptr, &gone.p), S_OK);
}

// ---------------------------------------------------------------------------------------
// A script host as a client: Application.Open, then names only.

TEST_F(AppTest, AScriptHostDrivesARecordingByNames) {
  const std::u16string path = SaveRecording("script.zeltvo");
  CommentActions comments;
  Trevo::Host::Set(&comments);
  // Restores the host on every exit, including the early return of a failed ASSERT. Declared after
  // comments, it is destroyed first, so the global host stops pointing at comments before that
  // object dies.
  struct Restore {
    ~Restore() { trevotest::RestoreHost(); }
  } restore;
  // Registers a command by name so that the document can offer it to scripts beside its own
  // members; deliveries counts how often it ran.
  RegisteredCommand reg(new CommandClass(u"AutoScale", 1));
  CComPtr<IDispatch> application(static_cast<IZELTrevoApplication *>(app.p));

  Var opened;
  ASSERT_EQ(CallByName(application, u"Open", {Str(path.c_str())}, &opened), S_OK);
  ASSERT_EQ(opened.v.vt, VT_DISPATCH);
  // Borrowed from the opened variant and valid only until that is cleared further down.
  IDispatch *doc = opened.v.pdispVal;
  auto *openDoc = static_cast<DTrevoDocument *>(manager->GetDocList().front());
  AddSamples(openDoc);
  // Channel 1 was given the value 1.0 at index 1, so reading that sample back yields the factor
  // between the values put in and those the document returns. The expected values below are
  // multiplied by it.
  const double scale = [&] {
    CComPtr<IRecordData> data;
    openDoc->DataInfo()->AutoInterface()->GetRecordData(&data.p);
    double one = 0;
    data->GetValueAt(0xC0002000, 1, 0, nullptr, &one);  // raw sample 1
    return one;
  }();

  Var channels;
  ASSERT_EQ(CallByName(doc, u"NumberOfChannels", {}, &channels, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(channels.v.lVal, 2);
  Var samples;
  // Doubles, channel 2, block 1, four samples from sample 3. Counting from 1, sample 3 is index 2,
  // which holds 102, so 102 to 105 are expected.
  ASSERT_EQ(CallByName(doc, u"GetChannelData", {I4(1), I4(2), I4(1), I4(3), I4(4)}, &samples),
            S_OK);
  ASSERT_EQ(samples.v.vt, VT_ARRAY | VT_R8);
  const auto *values = static_cast<const double *>(samples.v.parray->pvData);
  // Asserted before four elements are read through the raw pointer.
  ASSERT_EQ(samples.v.parray->rgsabound[0].cElements, 4u);
  ExpectNear(std::vector<double>(values, values + 4),
             {102 * scale, 103 * scale, 104 * scale, 105 * scale});

  CComPtr<IConnectionPointContainer> container;
  doc->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container.p));
  CComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(IID_IQuorvaneDocEvents, &point.p);
  CComPtr<Sink> sink = Held<Sink>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
  ASSERT_EQ(CallByName(doc, u"SetSelectionRange", {I4(0), I4(1), I4(0), I4(6)}), S_OK);
  // Exactly one event for one change of the selection. The size is asserted first because the next
  // line indexes the vector.
  ASSERT_EQ(sink->seen.size(), 1u);
  EXPECT_EQ(sink->seen[0].id, kDispOnSelectionChange);
  EXPECT_TRUE(SUCCEEDED(CallByName(doc, u"AutoScale", {I4(1)})));
  EXPECT_EQ(reg.command->deliveries, 1);
  // Only the text is passed. The recorded entry below shows what was filled in: channel -1 and the
  // position at the end of the data.
  ASSERT_EQ(CallByName(doc, u"AppendComment", {Str(u"from the script")}), S_OK);
  // Disconnected before the document is closed, so the events of saving and closing do not reach
  // the sink.
  point->Unadvise(cookie);

  ASSERT_EQ(comments.made.size(), 1u);
  EXPECT_EQ(comments.made[0].text, u"from the script");
  EXPECT_EQ(comments.made[0].channel, -1);
  EXPECT_EQ(comments.made[0].position, 0x0000FFFFFFFFFFFFull);  // the end of the data
  // Saved under a new path, closed, and the copy opened again holds the comment.
  const std::u16string copy = path.substr(0, path.size() - 7) + u"-copy.zeltvo";
  ::unlink(ZEL::String(copy.c_str()).ToUtf8().c_str());
  // The copy's name drops the last 7 characters, the length of ".zeltvo", and adds its own ending:
  // script.zeltvo becomes script-copy.zeltvo.
  ASSERT_EQ(CallByName(doc, u"SaveAs", {Str(copy.c_str())}), S_OK);
  // An integer -1 is converted to VARIANT_TRUE, so the document closes with its changes discarded;
  // they are already in the copy.
  ASSERT_EQ(CallByName(doc, u"Close", {I4(-1)}), S_OK);
  EXPECT_EQ(manager->GetDocumentCount(), 0);
  // Releases the script's reference to the closed document. From here on doc must not be used.
  VariantClear(&opened.v);

  Var reopened;
  ASSERT_EQ(CallByName(application, u"Open", {Str(copy.c_str())}, &reopened), S_OK);
  ASSERT_EQ(reopened.v.vt, VT_DISPATCH);
  auto *copyDoc = static_cast<DTrevoDocument *>(manager->GetDocList().front());
  DocDataInfo *data = copyDoc->DataInfo();
  // The file's comment, and its number is taken: the next comment is numbered after it.
  LONG last = -1;
  // Starts from -1 so that a call that wrote nothing cannot pass for the expected 1.
  data->GetLastCommentNumber(&last);
  EXPECT_EQ(last, 1);
  ITrevoComment *comment = FindCommentByNumber(data->Identity(), 1);
  ASSERT_NE(comment, nullptr);
  CComPtr<IZELString> text;
  comment->GetComment(nullptr, nullptr, nullptr, &text.p);
  EXPECT_EQ(ZEL::String::FromInterface(text).ToStdWString(), u"from the script");
  Var samplesAgain;
  // The same request as before the save. Equal values show that samples and scale survived the
  // trip through the file.
  ASSERT_EQ(CallByName(reopened.v.pdispVal, u"GetChannelData", {I4(1), I4(2), I4(1), I4(3), I4(4)},
                       &samplesAgain),
            S_OK);
  ASSERT_EQ(samplesAgain.v.vt, VT_ARRAY | VT_R8);
  const auto *again = static_cast<const double *>(samplesAgain.v.parray->pvData);
  ExpectNear(std::vector<double>(again, again + 4),
             {102 * scale, 103 * scale, 104 * scale, 105 * scale});
  // The number continues from the file's comment: 1 was read back, so this one must be 2. A
  // counter restarted on opening would give two comments the same number.
  ASSERT_EQ(CallByName(reopened.v.pdispVal, u"AppendComment", {Str(u"second")}), S_OK);
  data->GetLastCommentNumber(&last);
  EXPECT_EQ(last, 2);
  ASSERT_EQ(CallByName(reopened.v.pdispVal, u"Close", {I4(-1)}), S_OK);
}
