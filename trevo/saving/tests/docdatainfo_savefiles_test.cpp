// Saving to a path: the dispatch by file kind with its notices, events and box, what a failed
// save deletes (only a file an extension's writer made where none was), the settings file
// written beside its target, the text export's refusal of an empty recording, and the names
// of a save with options.
#include "messages/macro/macro.h"
#include "messages/macro/macrolibrary.h"
#include "messages/script/scriptcollection.h"
#include "platform/owl/docview/docmanag.h"
#include "framework/vekids.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/docmanager/documentclass.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/testing/docsave_fixtures.h"
#include "trevodoccore/corequorvanedocument.h"

namespace {

using namespace savetest;

// An extension's file kind with a writer whose answer the test chooses.
class ExtensionKind final : public qv::UnknownImpl<IDocFileDescr> {
 public:
  // 2: the writer with flags, 1: the older one, 0: none.
  int writerForm = 2;
  // Run by both writers with the target path. When it is empty the write reports S_OK and makes no
  // file, so a test of names needs only to read what was written.
  std::function<HRESULT(const WCHAR *path)> write;
  std::vector<std::u16string> written;
  // Flags as the writer got them; a call through the older interface, which has no flags word, is
  // noted as 0xFFFFFFFF.
  std::vector<DWORD> flagsSeen;
  LONG kind = 0x7777;

  // Form 2 answers to both writer interfaces, form 1 only to the older one, and form 0 falls
  // through to the base for either. With form 2 the saver therefore has a choice, and the flags
  // noted tell which interface it took.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IDocFileWriter2 && writerForm == 2) return Give(&m_writer2, out);
    if (iid == IID_IDocFileWriter && writerForm >= 1) return Give(&m_writer, out);
    return qv::UnknownImpl<IDocFileDescr>::QueryInterface(iid, out);
  }
  // The extension is given without a dot; the names a save with options makes from it end in
  // ".ext".
  STDMETHODIMP GetExtension(IZELString **text) override {
    ZEL::String(u"ext").GetInterface(text);
    return S_OK;
  }
  STDMETHODIMP GetDescription(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(LONG *flags) override {
    *flags = 0;
    return S_OK;
  }
  STDMETHODIMP GetFileKind(LONG *out) override {
    *out = kind;
    return S_OK;
  }
  STDMETHODIMP GetUsageMask(LONG *) override { return E_NOTIMPL; }

 private:
  // The reference is counted on the ExtensionKind, as the writers are members of it without a
  // count of their own. A caller that holds just a writer thus keeps the whole object alive. Each
  // writer derives from one interface alone, so its IUnknown pointer also serves as the interface
  // pointer asked for.
  HRESULT Give(IUnknown *face, void **out) {
    *out = face;
    AddRef();
    return S_OK;
  }
  // Path and flags are noted before the test's function runs, so a write that throws still leaves
  // its trace in both lists.
  HRESULT Write(const WCHAR *path, DWORD flags) {
    written.push_back(path);
    flagsSeen.push_back(flags);
    return write ? write(path) : S_OK;
  }
  // The writer passes identity and lifetime to its owner: a query made on it reaches the same
  // QueryInterface as one made on the descriptor, as COM asks of the faces of one object.
  struct Writer2 final : IDocFileWriter2 {
    explicit Writer2(ExtensionKind *o) : o(o) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return o->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return o->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return o->Release(); }
    STDMETHODIMP WriteFile(IVEKApplication *, const WCHAR *path, LONG, DWORD flags,
                           IDocument *) override {
      return o->Write(path, flags);
    }
    ExtensionKind *o;
  } m_writer2{this};
  struct Writer final : IDocFileWriter {
    explicit Writer(ExtensionKind *o) : o(o) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return o->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return o->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return o->Release(); }
    STDMETHODIMP WriteFile(IVEKApplication *, const WCHAR *path, LONG, IDocument *) override {
      return o->Write(path, 0xFFFFFFFF);
    }
    ExtensionKind *o;
  } m_writer{this};
};

// The stream is a temporary that closes at the end of its statement, so the file is complete on
// disk before the caller goes on to return or throw. An existing file is truncated first.
HRESULT WriteBytes(const WCHAR *path, const char *text) {
  std::ofstream(ZEL::String(path).ToUtf8()) << text;
  return S_OK;
}

// A file that is missing or cannot be opened reads as an empty string, so comparing with "before"
// also fails when the file was deleted.
std::string Contents(const fs::path &p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The document class with its default settings installed while it lives, so that the
// documents opened have settings and settings files load.
struct SettingsClass {
  // The instance is set before the default settings are loaded. The destructor takes it away
  // before the member documentClass is destroyed, so the global pointer does not outlive its
  // object. A test must create this before it opens the document that needs settings.
  SettingsClass() {
    TrevoDocumentClass::SetInstance(&documentClass);
    documentClass.LoadDefaultSettings();
  }
  ~SettingsClass() { TrevoDocumentClass::SetInstance(nullptr); }
  Trevo::DocumentClass documentClass;
};

class FilesTest : public SaveTest {
 protected:
  // The base set-up comes first because the files are made in its folder. The listener is set
  // after the document is open, so the events of opening are not among those the tests compare.
  void SetUp() override {
    SaveTest::SetUp();
    kind.Attach(new ExtensionKind);
    kind->AddRef();  // the list's reference
    Trevo::RegisteredDocumentTypes().fileDescriptors.Add(kind);
    MakeFile("doc.zeltvo");
    Open("doc.zeltvo");
    site.Attach(new Site);
    data->SetDocumentSite(site);
    data->SetEventListener([this](DWORD id, const std::vector<ULONG_PTR> &args) {
      events.push_back(id);
      // The third argument of the save-done event is the result of the save; the tests read it as
      // an HRESULT.
      if (id == Trevo::kEventSaveDone) results.push_back(HRESULT(args[2]));
    });
  }
  // The descriptor list is shared by the whole process, so the entry must go or later tests would
  // find this kind. Walking from the end keeps the indexes still to be visited valid after a
  // removal, and testing i before lowering it lets the unsigned count stop at 0.
  void TearDown() override {
    InterfaceArray<IDocFileDescr> &list = Trevo::RegisteredDocumentTypes().fileDescriptors;
    for (ULONG i = list.GetCount(); i-- > 0;)
      if (list.GetAt(i) == kind.p) list.RemoveRange(i, i + 1, true);
    SaveTest::TearDown();
  }
  // Hands over the test's descriptor, so the save goes to the extension's writer; the native tests
  // below pass null in its place.
  HRESULT SaveAs(const std::string &name, LONG mode = 1, DWORD flags = 0) {
    return data->SaveToPathAs(Path(name), mode, flags, kind);
  }
  DWORD DocEvent(WORD n) { return data->DocumentEventId(n); }

  CComPtr<ExtensionKind> kind;
  CComPtr<Site> site;
  std::vector<DWORD> events;
  std::vector<HRESULT> results;
};

// The flags go in as 0xC0000001 and reach the writer as 0xC0000000: bits 31 and 30 are passed on
// and the low bit is dropped. The save-done event comes before Document+37, which closes the
// sequence.
TEST_F(FilesTest, AnExtensionSaveIsAnnouncedAndEndsWithItsOutcome) {
  kind->write = [](const WCHAR *path) { return WriteBytes(path, "written"); };
  EXPECT_EQ(SaveAs("out.ext", 1, 0xC0000001), S_OK);
  EXPECT_EQ(Contents(dir / "out.ext"), "written");
  EXPECT_EQ(kind->flagsSeen, std::vector<DWORD>{0xC0000000});
  EXPECT_EQ(events, (std::vector<DWORD>{VEKIds::FrameworkDocumentEvent4, 0x80050005,
                                        Trevo::kEventSaveDone, DocEvent(37)}));
  ASSERT_EQ(site->notices.size(), 3u);
  EXPECT_EQ(site->notices[0].slot, 9);
  EXPECT_EQ(results, std::vector<HRESULT>{S_OK});
  EXPECT_TRUE(data->boxes.empty());
}

// Whether the target existed before the save decides if a failed write's file is deleted, and a
// cancel is not treated as a failure. So "half" is removed after an error where no file was,
// "part" stays after E_ABORT, and an existing file keeps its content in the cases here.
TEST_F(FilesTest, AFailedExtensionSaveDeletesOnlyAFileItMadeWhereNoneWas) {
  const std::string writeError = "Document write error.";
  const struct {
    const char *name;
    int writerForm;
    bool existing;
    std::function<HRESULT(const WCHAR *)> write;
    HRESULT result;
    const char *box;  // the text the box starts with; null: no box
    bool fileLeft;
  } cases[] = {
      {"error code 0, new file", 2, false,
       [](const WCHAR *p) -> HRESULT {
         WriteBytes(p, "half");
         throw XZEL(ZEL::String(u"broken"), 0);
       },
       ZEL::kErrReported, "Document write error.\nCheck", false},
      {"error code 0, existing file", 2, true,
       [](const WCHAR *) -> HRESULT { throw XZEL(ZEL::String(u"broken"), 0); }, ZEL::kErrReported,
       "Document write error.\nCheck", true},
      {"cancelled over an existing file", 2, true, [](const WCHAR *) { return E_ABORT; }, E_ABORT,
       nullptr, true},
      {"cancelled after writing a new file", 2, false,
       [](const WCHAR *p) {
         // E_ABORT is a quiet code: it is returned unchanged, no box is shown, and the file the
         // writer had begun stays.
         WriteBytes(p, "part");
         return E_ABORT;
       },
       E_ABORT, nullptr, true},
      {"older writer failing", 1, false,
       [](const WCHAR *p) {
         // Here the failure is a returned code, not an exception, and it comes through the older
         // interface; it leads to the same deletion and a box. The empty prefix in the row asks
         // for a box but accepts any text.
         WriteBytes(p, "half");
         return STG_E_MEDIUMFULL;
       },
       ZEL::kErrReported, "", false},
      {"no writer", 0, true, nullptr, ZEL::kErrReported, "", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A case may leave its file behind, as the cancelled new file does, so the target is cleared
    // before the next one sets its own starting state.
    fs::remove(dir / "out.ext");
    if (c.existing) std::ofstream(dir / "out.ext") << "before";
    kind->writerForm = c.writerForm;
    kind->write = c.write;
    data->boxes.clear();
    events.clear();
    results.clear();
    EXPECT_EQ(SaveAs("out.ext"), c.result);
    EXPECT_EQ(fs::exists(dir / "out.ext"), c.fileLeft);
    if (c.existing) {
      EXPECT_EQ(Contents(dir / "out.ext"), "before");
    }
    if (c.box) {
      ASSERT_EQ(data->boxes.size(), 1u);
      // A search with rfind limited to position 0 can match only at the start, so this tests a
      // prefix; the rest of the text may vary.
      EXPECT_EQ(ZEL::String(data->boxes[0].text.c_str()).ToUtf8().rfind(c.box, 0), 0u)
          << ZEL::String(data->boxes[0].text.c_str()).ToUtf8();
      EXPECT_EQ(data->boxes[0].style, 16u);
      EXPECT_EQ(data->boxes[0].id, TrevoDocCore::kBoxSaveFailed);
      EXPECT_EQ(data->boxes[0].caption, u"Recording One");
    } else {
      EXPECT_TRUE(data->boxes.empty());
    }
    // The save-done event is raised for failures and cancels too, with a code other than S_OK, and
    // Document+37 still comes last. A listener can thus rely on both to end a save it saw begin.
    ASSERT_FALSE(results.empty());
    EXPECT_NE(results.back(), S_OK);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), DocEvent(37));
  }
}

// Mode 1 under a new name commits the document there and changes its path, while the copy mode
// writes the file and leaves the path alone. The two are told apart by DocPath and by Document+37,
// which the copy does not raise.
TEST_F(FilesTest, NativeSavesCommitOrCopyTheSelection) {
  // Under a new name: the document moves there, and the dispatcher tells no one itself.
  EXPECT_EQ(data->SaveToPathAs(Path("other.zeltvo"), 1, 0, nullptr), S_OK);
  EXPECT_EQ(data->DocPath().ToUtf8(), (dir / "other.zeltvo").string());
  EXPECT_EQ(std::count(events.begin(), events.end(), VEKIds::FrameworkDocumentEvent1), 1);
  EXPECT_EQ(events.back(), DocEvent(37));
  EXPECT_EQ(std::count(events.begin(), events.end(), VEKIds::FrameworkDocumentEvent4),
            1);  // the commit's own
  // A copy of the selection leaves the document where it is and raises no Document+37.
  events.clear();
  EXPECT_EQ(data->SaveToPathAs(Path("copy.zeltvo"), Trevo::kSaveModeCopy, 0, nullptr), S_OK);
  EXPECT_TRUE(fs::exists(dir / "copy.zeltvo"));
  EXPECT_EQ(data->DocPath().ToUtf8(), (dir / "other.zeltvo").string());
  EXPECT_EQ(std::count(events.begin(), events.end(), DocEvent(37)), 0);
  // With true as the second argument the native save is refused with E_FAIL, and no file is left
  // at the path.
  EXPECT_EQ(data->SaveAsNativeFile(Path("x.zeltvo"), true, nullptr), E_FAIL);
  EXPECT_FALSE(fs::exists(dir / "x.zeltvo"));
}

// The new path may not stick when the commit fails: otherwise the document would point at a file
// that does not exist. The unchanged path, the absent event and the later save to doc.zeltvo check
// this from three sides.
TEST_F(FilesTest, AFailedNativeSaveUnderANewNameLeavesTheDocumentWhereItWas) {
  const std::string before = data->DocPath().ToUtf8();
  // No temporary can be made in a folder that is not there; the commit fails at its start.
  EXPECT_EQ(data->SaveToPathAs(Path("missing/other.zeltvo"), 1, 0, nullptr), ZEL::kErrReported);
  EXPECT_EQ(data->DocPath().ToUtf8(), before);
  EXPECT_EQ(std::count(events.begin(), events.end(), VEKIds::FrameworkDocumentEvent1), 0);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // The next save goes to the document's own file again.
  events.clear();
  EXPECT_EQ(data->SaveToPathAs(Path("doc.zeltvo"), 1, 0, nullptr), S_OK);
  EXPECT_EQ(data->DocPath().ToUtf8(), before);
  EXPECT_TRUE(fs::exists(dir / "doc.zeltvo"));
}

// A document manager that notes the document events posted to it.
owl::TDocTemplate *noTemplates = nullptr;
class NotingManager final : public owl::TDocManager {
 public:
  // OWL takes the head of the template list by reference, so a named variable is needed even
  // though the list is empty.
  NotingManager() : owl::TDocManager(owl::dmMDI, nullptr, noTemplates) {}
  using owl::TDocManager::PostEvent;
  // The event is noted and not passed to the base, so nothing acts on it; the document is kept as
  // a plain pointer for comparison.
  void PostEvent(int id, owl::TDocument &doc) override { posted.emplace_back(id, &doc); }
  std::vector<std::pair<int, owl::TDocument *>> posted;
};

TEST_F(FilesTest, SaveAsTellsTheManagerOfTheNewNameOnly) {
  NotingManager manager;
  owl::TDocument root(&manager);
  DTrevoDocument named(&root);
  // The fixture's data is let go first, because the new one must belong to a document that hangs
  // below this manager; its events then reach PostEvent.
  Drop();
  data = new SaveData(&named, nullptr);
  data->AddRef();
  // The qualified name calls this class's Open directly, without virtual dispatch.
  data->TrevoDocCore::CoreQuorvaneDocument::Open(ofRead, Path("doc.zeltvo").c_str());
  EXPECT_EQ(data->SaveAsNativeFile(Path("x.zeltvo"), true, nullptr), E_FAIL);
  // The refused save posts nothing, so the single event found below must come from the successful
  // one.
  EXPECT_TRUE(manager.posted.empty());
  EXPECT_EQ(data->SaveAsNativeFile(Path("renamed.zeltvo"), false, nullptr), S_OK);
  ASSERT_EQ(manager.posted.size(), 1u);
  EXPECT_EQ(manager.posted[0].first, owl::dnRename);
  EXPECT_EQ(manager.posted[0].second, &named);
  EXPECT_TRUE(fs::exists(dir / "renamed.zeltvo"));
  Drop();  // the data goes before its document
}

// First a plain save shows that the old plain-text file was replaced by a storage with a Version
// stream. Then the save is repeated with a failure at one write after another, so that no point of
// the writing is left out.
TEST_F(FilesTest, ASettingsFileReplacesItsTargetOnlyWhenWhole) {
  std::ofstream(dir / "s.zelset") << "before";
  EXPECT_EQ(data->WriteSettingsFile(Path("s.zelset"), nullptr), S_OK);
  CComPtr<IStorage> storage;
  ASSERT_EQ(ZELStgOpenStorage(Path("s.zelset"), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                              0, &storage.p),
            S_OK);
  CComPtr<IStream> version;
  EXPECT_EQ(
      storage->OpenStream(u"Version", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &version.p),
      S_OK);
  version.Release();
  storage.Release();

  // A full disk at any write leaves the old file and no temporary.
  CComPtr<Faulty> counter;
  // This provider is run without a failure to count the writes of one save. That count sets the
  // range of the loop below, so the test keeps up when the settings format grows.
  counter.Attach(new Faulty);
  std::ofstream(dir / "t.zelset") << "before";
  ASSERT_EQ(data->WriteSettingsFile(Path("t.zelset"), counter), S_OK);
  // With a count of 0 the loop would run no case and the test would pass without having checked
  // anything.
  ASSERT_GT(counter->writes, 0);
  for (int failAt = 1; failAt <= counter->writes; ++failAt) {
    SCOPED_TRACE(failAt);
    std::ofstream(dir / "t.zelset") << "before";
    CComPtr<Faulty> provider;
    provider.Attach(new Faulty);
    provider->failAt = failAt;
    EXPECT_TRUE(FAILED(data->WriteSettingsFile(Path("t.zelset"), provider)));
    EXPECT_EQ(Contents(dir / "t.zelset"), "before");
    // The list must match exactly, so a temporary left beside the target would show up as a fourth
    // name.
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"doc.zeltvo", "s.zelset", "t.zelset"}));
  }
  EXPECT_TRUE(FAILED(data->WriteSettingsFile(ZEL::String(), nullptr)));
}

TEST_F(FilesTest, AnEmptyRecordingIsNotExportedAndTheTargetStays) {
  Drop();
  // This data object is made without opening a file, so there is nothing to export; the check has
  // to come before the target is touched, as its content must survive.
  data = new SaveData(&owner, nullptr);
  data->AddRef();
  std::ofstream(dir / "out.txt") << "before";
  EXPECT_THROW(data->ExportAsText(Path("out.txt"), false, true),
               ZEL::XCompleteExceptionDescription);
  // Through the dispatcher with the text kind: the description is shown as it is.
  class TextKind final : public qv::UnknownImpl<IDocFileDescr> {
   public:
    STDMETHODIMP GetExtension(IZELString **t) override {
      ZEL::String(u"txt").GetInterface(t);
      return S_OK;
    }
    STDMETHODIMP GetDescription(IZELString **) override { return E_NOTIMPL; }
    STDMETHODIMP GetFlags(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP GetFileKind(LONG *k) override {
      *k = LONG(Trevo::TextFileKind());
      return S_OK;
    }
    STDMETHODIMP GetUsageMask(LONG *) override { return E_NOTIMPL; }
  };
  CComPtr<TextKind> text;
  // A descriptor that merely reports the text kind is enough to steer the dispatcher to the text
  // export; it has no writer interface of its own.
  text.Attach(new TextKind);
  data->boxes.clear();
  EXPECT_EQ(data->SaveToPathAs(Path("out.txt"), 1, 0x80000000, text), ZEL::kErrReported);
  ASSERT_EQ(data->boxes.size(), 1u);
  // The exception carries a complete description, so it is shown without the "Document write
  // error." text that the plain XZEL in the earlier test got in front of it.
  EXPECT_EQ(data->boxes[0].text, u"No data to write.");
  EXPECT_EQ(Contents(dir / "out.txt"), "before");
}

TEST_F(FilesTest, NamesOfASaveWithOptions) {
  TimeDate now;
  now.seconds = 1700000000.25;  // 2023-11-14 22:13:20 on the wall clock
  now.utcOffset = -36000;
  ZEL::String date, time;
  // The expected stamp comes from the same formatting functions as the real name, so the test does
  // not depend on how a date or time looks under the current settings.
  ZEL::FormatDate(now, date, true, false, 1);
  ZEL::FormatTimeOfDay(now, time, 1, true, ZEL::kTimeOfDayUser);
  // Repeats the replacement the names undergo: a time such as 22:13:20 becomes 22;13;20, since "/"
  // would split the path and ":" is not allowed in Windows file names.
  auto clean = [](std::string s) {
    std::replace(s.begin(), s.end(), '/', '-');
    std::replace(s.begin(), s.end(), ':', ';');
    return s;
  };
  const std::string stamp = clean(date.ToUtf8() + " " + time.ToUtf8()) + "UT";
  // The counter is joined without a blank and the attempt with one: number 3 gives "run3" at
  // attempt 0 and "run3 2" at attempt 2. With the replace option the attempt is left out, so
  // attempt 1 gives the same name as attempt 0.
  const struct {
    DWORD options;
    bool universal;
    DWORD number;
    int attempt;
    std::string name;
  } cases[] = {
      {Trevo::kSaveOptionCounter, false, 3, 0, "run3"},
      {Trevo::kSaveOptionCounter, false, 3, 2, "run3 2"},
      {Trevo::kSaveOptionDate | Trevo::kSaveOptionTime, true, 0, 0, "run" + stamp},
      {Trevo::kSaveOptionDate | Trevo::kSaveOptionTime, true, 0, 1, "run" + stamp + " 1"},
      {Trevo::kSaveOptionDate | Trevo::kSaveOptionTime | Trevo::kSaveOptionReplace, true, 0, 1,
       "run" + stamp},
      {0, false, 0, 0, "run"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(
        Trevo::SaveCandidateName(u"run", c.options, now, c.universal, c.number, c.attempt).ToUtf8(),
        c.name)
        << c.options << " " << c.attempt;
  // The base name is cleaned as well, not just the date and time added to it.
  EXPECT_EQ(Trevo::SaveCandidateName(u"a/b:c", 0, now, false, 0, 0).ToUtf8(), "a-b;c");
  ASSERT_EQ(stamp.find_first_of("/:"), std::string::npos);
}

TEST_F(FilesTest, ASaveWithOptionsTakesTheNextFreeNameAndCounts) {
  const DWORD id = DWORD(kind->kind);
  // Nothing in this test makes the folder "sub". The first save has to, or the file run3.ext
  // written further down could not be created and its name would still be free.
  const ZEL::String base = Path("sub/run");
  data->SaveWithOptions(base, id, Trevo::kSaveOptionCounter);
  data->SaveWithOptions(base, id, Trevo::kSaveOptionCounter);
  std::ofstream(dir / "sub" / "run3.ext") << "taken";
  data->SaveWithOptions(base, id, Trevo::kSaveOptionCounter);
  // The number goes up by one with each save, and a taken name adds an attempt without using up a
  // number: the third save is "run3 1", not "run4". After the reset the number is 1 again, and as
  // run1 was used before, the result is "run1 1".
  data->ResetSaveNumber();
  data->SaveWithOptions(base, id, Trevo::kSaveOptionCounter);
  const std::string sub = (dir / "sub").string() + "/";
  // Reads the list anew at each call, so it reflects the saves made up to that moment.
  auto names = [&] {
    std::vector<std::string> out;
    for (const std::u16string &w : kind->written) out.push_back(ZEL::String(w.c_str()).ToUtf8());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{sub + "run1.ext", sub + "run2.ext",
                                               sub + "run3 1.ext", sub + "run1 1.ext"}));
  EXPECT_EQ(Contents(dir / "sub" / "run3.ext"), "taken");

  // A fixed clock: the first name, then " 1", " 2"; the replace option writes over it.
  TimeDate now;
  now.seconds = 1700000000;
  // The lambda holds its own copy of the time, so the stamp is the same in all four saves and just
  // the attempt can tell the names apart.
  data->SetSaveClock([now] { return now; });
  // The extension's writer makes no file here, yet the second and third save must move on to " 1"
  // and " 2". A name once given out therefore counts as taken whatever the writer did with it.
  kind->written.clear();
  const DWORD stamped = Trevo::kSaveOptionDate | Trevo::kSaveOptionTime;
  for (int i = 0; i < 3; ++i) data->SaveWithOptions(Path("t"), id, stamped);
  data->SaveWithOptions(Path("t"), id, stamped | Trevo::kSaveOptionReplace);
  ASSERT_EQ(kind->written.size(), 4u);
  const std::string first = ZEL::String(kind->written[0].c_str()).ToUtf8();
  // Cutting four characters removes ".ext", so the attempt is expected between the stamp and the
  // extension.
  EXPECT_EQ(ZEL::String(kind->written[1].c_str()).ToUtf8(),
            first.substr(0, first.size() - 4) + " 1.ext");
  EXPECT_EQ(ZEL::String(kind->written[2].c_str()).ToUtf8(),
            first.substr(0, first.size() - 4) + " 2.ext");
  EXPECT_EQ(ZEL::String(kind->written[3].c_str()).ToUtf8(), first);

  // Every one of the 200 names taken: nothing is saved.
  kind->written.clear();
  // Index 0 makes "full.ext" and the others "full 1.ext" to "full 199.ext", which are exactly the
  // 200 names the save may try.
  for (int i = 0; i < Trevo::kSaveNameAttempts; ++i)
    std::ofstream(dir / ("full" + (i ? " " + std::to_string(i) : std::string()) + ".ext"));
  data->SaveWithOptions(Path("full"), id, 0);
  EXPECT_TRUE(kind->written.empty());
  // Freeing the last name shows that the search really goes as far as attempt 199 and does not
  // stop one short.
  fs::remove(dir / "full 199.ext");
  data->SaveWithOptions(Path("full"), id, 0);
  EXPECT_EQ(kind->written.size(), 1u);
}

TEST_F(FilesTest, AppendingTakesDataAsAnActionAndSettingsAfterTheQuestion) {
  // A file that does not open is refused, also through the operation interface.
  EXPECT_FALSE(data->AppendFile(Path("missing.zeltvo"), nullptr, 0));
  CComPtr<IZELString> missing;
  Path("missing.zeltvo").GetInterface(&missing.p);
  // The operation interface turns the plain false of AppendFile into E_FAIL for its caller.
  EXPECT_EQ(data->AutoInterface()->AppendFileByPath(missing, 0), E_FAIL);

  MakeFile("more.zeltvo", 1);
  const DWORD before = data->RecordCount();
  EXPECT_TRUE(data->AppendFile(Path("more.zeltvo"), nullptr, 0));
  EXPECT_EQ(data->RecordCount(), before + 1);
  VARIANT_BOOL can = VARIANT_FALSE;
  // The appended record must be on the undo history, as a user can take the append back like any
  // other change.
  data->CanUndo(&can);
  EXPECT_NE(can, VARIANT_FALSE);
}

// A cancelled question is not an error: AppendFile returns true in all three cases, and only the
// modified state shows whether the settings were taken. In the last case the prepared answer is
// IDCANCEL, so a question asked by mistake would also leave the document unmodified.
TEST_F(FilesTest, AppendingASettingsFileAsksFirstUnlessToldNotTo) {
  const SettingsClass installed;
  Open("doc.zeltvo");
  ASSERT_EQ(data->WriteSettingsFile(Path("s.zelset"), nullptr), S_OK);
  const struct {
    const char *name;
    DWORD flags;
    int answer;
    bool asked, dirty;
  } cases[] = {{"cancelled", 0, IDCANCEL, true, false},
               {"agreed", 0, IDOK, true, true},
               {"without asking", 0x40000000, IDCANCEL, false, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    data->SetDirty(false);
    data->boxes.clear();
    data->boxAnswer = c.answer;
    EXPECT_TRUE(data->AppendFile(Path("s.zelset"), nullptr, c.flags));
    EXPECT_EQ(Dirty(), c.dirty);
    ASSERT_EQ(data->boxes.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(ZEL::String(data->boxes[0].text.c_str()).ToUtf8().rfind("Add macros?", 0), 0u);
      EXPECT_EQ(data->boxes[0].style, 33u);
      EXPECT_EQ(data->boxes[0].id, Trevo::kBoxAddMacros);
    }
  }
  // Flag 0x40000000 takes even a data file as settings: no data is appended.
  const DWORD records = data->RecordCount();
  data->boxes.clear();
  EXPECT_TRUE(data->AppendFile(Path("doc.zeltvo"), nullptr, 0x40000000));
  EXPECT_EQ(data->RecordCount(), records);
  EXPECT_TRUE(data->boxes.empty());
}

}  // namespace

namespace {

// The refusal comes before a name is claimed: the writer is not called and the folder still holds
// just the document's file. The return value is 1, which as an HRESULT would count as success, so
// it has to be compared by value.
TEST_F(FilesTest, NoSaveWithOptionsWhileTheContainerRefuses) {
  data->savingPossible = false;
  data->boxes.clear();
  EXPECT_EQ(data->SaveWithOptions(Path("run"), DWORD(kind->kind), 0), 1);
  EXPECT_TRUE(kind->written.empty());
  ASSERT_EQ(data->boxes.size(), 1u);
  const ZEL::String text(data->boxes[0].text.c_str());
  // The start and the later part are tested separately because a name stands between them in the
  // text.
  EXPECT_EQ(text.ToUtf8().rfind("Unable to perform save because ", 0), 0u);
  EXPECT_NE(text.ToUtf8().find(" is sampling too fast"), std::string::npos);
  EXPECT_EQ(data->boxes[0].style, 0u);
  EXPECT_EQ(data->boxes[0].id, Trevo::kBoxSamplingTooFast);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"doc.zeltvo"});
}

TEST_F(FilesTest, TheSaveableKindsListTheRegisteredDescriptors) {
  CComPtr<IEnumDocFileDescr> kinds;
  ASSERT_EQ(Trevo::MakeFileDescriptorEnum(data->DocumentInterface(), &kinds.p), S_OK);
  std::vector<IDocFileDescr *> seen;
  CComPtr<IDocFileDescr> item;
  ULONG fetched = 0;
  // Next writes straight into item.p, so the reference must be released before the following call
  // or it would be lost. The loop ends when a call delivers no item.
  while (kinds->Next(1, &item.p, &fetched) == S_OK && fetched == 1) {
    // Plain pointers are enough here, as the registered list keeps its descriptors alive while
    // they are compared.
    seen.push_back(item);
    item.Release();
  }
  const InterfaceArray<IDocFileDescr> &registered =
      Trevo::RegisteredDocumentTypes().fileDescriptors;
  // Storage file kinds of the class registry would follow the descriptors; equal counts mean that
  // none is listed in this test's setting.
  ASSERT_EQ(seen.size(), size_t(registered.GetCount()));
  for (ULONG i = 0; i < registered.GetCount(); ++i) EXPECT_EQ(seen[i], registered.GetAt(i));
  EXPECT_EQ(Trevo::MakeFileDescriptorEnum(nullptr, nullptr), E_POINTER);
}

TEST_F(FilesTest, ImportingMacrosTakesASettingsFileWithoutAsking) {
  const SettingsClass installed;
  Open("doc.zeltvo");
  ASSERT_EQ(data->WriteSettingsFile(Path("s.zelset"), nullptr), S_OK);
  data->SetDirty(false);
  data->boxes.clear();
  EXPECT_EQ(data->ImportMacros(Path("s.zelset"), 0), S_OK);
  EXPECT_TRUE(Dirty());
  EXPECT_TRUE(data->boxes.empty());

  // A file that does not open, and one without settings, change nothing.
  data->SetDirty(false);
  EXPECT_EQ(data->ImportMacros(Path("missing.zelset"), 0), ZEL::kErrReported);
  std::ofstream(dir / "plain.zelset") << "not a compound file";
  // This file exists and can be read but is no compound file; the answer is the same as for a
  // missing one, and the document stays unmodified.
  EXPECT_EQ(data->ImportMacros(Path("plain.zelset"), 0), ZEL::kErrReported);
  EXPECT_FALSE(Dirty());
}

// The user's import (Macro > Import Macros...): a macro of a new name joins the document's
// without a question; a file that does not open changes nothing.
TEST_F(FilesTest, TheUsersImportAddsTheMacrosOfASettingsFile) {
  // A static initialiser registers the macro class once per process even if the test is repeated;
  // the registry outlives the single test.
  static const bool registered =
      SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(MacroClass()));
  (void)registered;
  const SettingsClass installed;
  Open("doc.zeltvo");
  // A reference into the settings of the open document, so what is appended or cleared here is
  // what WriteSettingsFile writes and the import fills.
  MacroLibrary &own = data->SettingsDoc()->Rep().macros;
  Macro macro;
  ASSERT_NE(macro.Get(), nullptr);
  CComPtr<IMacroMenuItem> item;
  macro.Get()->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p));
  ASSERT_TRUE(item);
  item->SetText(u"Sweep");
  item->SetCommandId(Trevo::DocCmd::MacroCommandFirst);
  own.Append(macro);
  ASSERT_EQ(data->WriteSettingsFile(Path("m.zelset"), nullptr), S_OK);
  // After this the macro exists only in the file, so finding "Sweep" again proves that the import
  // brought it.
  own.Clear();
  data->SetDirty(false);
  data->boxes.clear();
  EXPECT_EQ(data->ImportMacrosAsking(Path("m.zelset"), nullptr), S_OK);
  ASSERT_EQ(own.Count(), 1u);
  EXPECT_EQ(own.At(0).GetName().ToStdWString(), u"Sweep");
  EXPECT_TRUE(Dirty());
  EXPECT_TRUE(data->boxes.empty());
  data->SetDirty(false);
  EXPECT_EQ(data->ImportMacrosAsking(Path("missing.zelset"), nullptr), ZEL::kErrReported);
  EXPECT_EQ(own.Count(), 1u);
  EXPECT_FALSE(Dirty());
}

// The document's script host: what it is handed of an appended settings file.
class ScriptHost final : public qv::UnknownImpl<IScriptManager> {
 public:
  // Notes whether a child storage came along, not the pointer, which need not stay valid after the
  // call. The cast relies on the library handed over being a MacroLibrary. The name is kept only
  // when there is exactly one macro, so a wrong count shows as an empty name.
  STDMETHODIMP TakeOverMacros(DWORD reserved, IStorage *children, IUnknown *macros) override {
    calls.push_back({reserved, children != nullptr});
    CComPtr<IMacroLibrary> library;
    if (macros) macros->QueryInterface(IID_IMacroLibrary, reinterpret_cast<void **>(&library.p));
    const auto *given = static_cast<MacroLibrary *>(library.p);
    handed = given && given->Count() == 1 ? given->At(0).GetName().ToStdWString() : u"";
    return S_OK;
  }
// The rest of the interface answers E_NOTIMPL; the methods must be there for the class to be
// concrete, but the test needs only TakeOverMacros.
#define HOST_NONE(name, ...) \
  STDMETHODIMP name(__VA_ARGS__) override { return E_NOTIMPL; }
  HOST_NONE(GetScripts, IScriptList **)
  HOST_NONE(PlayMacro, BSTR)
  HOST_NONE(Reserved6)
  HOST_NONE(MakeMessage, DWORD, BSTR, IMessage **)
  HOST_NONE(ShowProgress, DWORD, DWORD, DWORD, BSTR)
  HOST_NONE(HideProgress, DWORD)
  HOST_NONE(IsStopRequested)
  HOST_NONE(TakeText, BSTR, DWORD)
  HOST_NONE(TakeNamedText, DWORD, BSTR, BSTR, DWORD, DWORD)
  HOST_NONE(Reserved13)
  HOST_NONE(GetServices, IUnknown **)
  HOST_NONE(IsBusy)
#undef HOST_NONE
  std::vector<std::pair<DWORD, bool>> calls;  // reserved word, a child storage given
  std::u16string handed;                      // the one macro of the library handed over
};

class ScriptHostClass final : public trevotest::ComponentClassBase {
 public:
  ScriptHostClass() : ComponentClassBase(VEKIds::SpaceFF44065D_0(), 0) {
    host.Attach(new ScriptHost);
  }
  // Gives out the same host at each call, with a reference for the caller, so the test can read
  // afterwards what that host was handed.
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD, IUnknown **out,
                              IUnknown *) override {
    host->AddRef();
    *out = static_cast<IScriptManager *>(host.p);
    return S_OK;
  }
  CComPtr<ScriptHost> host;
};

// With a script host the appended settings file's child documents and macros go to it, and
// its macros join the document's.
TEST_F(FilesTest, AnAppendedSettingsFileGoesToTheScriptHost) {
  static const bool registered =
      SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(MacroClass()));
  (void)registered;
  const SettingsClass installed;
  Open("doc.zeltvo");
  MacroLibrary &own = data->SettingsDoc()->Rep().macros;
  Macro macro;
  ASSERT_NE(macro.Get(), nullptr);
  CComPtr<IMacroMenuItem> item;
  macro.Get()->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p));
  ASSERT_TRUE(item);
  item->SetText(u"Sweep");
  item->SetCommandId(Trevo::DocCmd::MacroCommandFirst);
  own.Append(macro);
  ASSERT_EQ(data->WriteSettingsFile(Path("m.zelset"), nullptr), S_OK);
  own.Clear();
  {  // the file's settings carry child documents
    // The block closes the file's storages before the append opens the same file, as they are
    // opened for exclusive use.
    constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    CComPtr<IStorage> file, settings, children;
    ASSERT_EQ(ZELStgOpenStorage(Path("m.zelset"), nullptr, kRW, nullptr, 0, &file.p), S_OK);
    ASSERT_EQ(file->OpenStorage(u"Settings", nullptr, kRW, nullptr, 0, &settings.p), S_OK);
    ASSERT_EQ(settings->CreateStorage(u"ChildDocuments", kRW | STGM_CREATE, 0, 0, &children.p),
              S_OK);
    // The storages are closed from the inside out and the file is committed last, because in a
    // transacted storage an inner commit reaches no further than its parent.
    children.Release();
    settings->Commit(0);
    settings.Release();
    ASSERT_EQ(file->Commit(0), S_OK);
  }

  ScriptHostClass hostClass;
  Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
  // The comma expression takes a reference for the list and then yields the pointer, so the list's
  // reference is counted separately from the object's own on the stack.
  types.addOnClasses.Add((hostClass.AddRef(), &hostClass));
  // The components are made from the registered classes, so the class has to be in the list by
  // now; the next check makes sure the host is really there before the append relies on it.
  ASSERT_EQ(data->MakeComponents(0), S_OK);
  ASSERT_NE(data->FindComponent(VEKIds::SpaceFF44065D_0()), nullptr);
  data->SetDirty(false);
  EXPECT_TRUE(data->AppendFile(Path("m.zelset"), nullptr, 0x40000000));
  EXPECT_EQ(hostClass.host->calls, (std::vector<std::pair<DWORD, bool>>{{0, true}}));
  EXPECT_EQ(hostClass.host->handed, u"Sweep");
  ASSERT_EQ(own.Count(), 1u);
  EXPECT_EQ(own.At(0).GetName().ToStdWString(), u"Sweep");
  EXPECT_TRUE(Dirty());
  // The document goes before the class is taken from the list, as it may still hold the component
  // made from hostClass, which lives on this function's stack.
  Drop();
  for (ULONG i = types.addOnClasses.GetCount(); i-- > 0;)
    if (types.addOnClasses.GetAt(i) == &hostClass) types.addOnClasses.RemoveRange(i, i + 1, true);
}

TEST_F(FilesTest, TheDataSaveWritesASettingsFileWhenAskedAndTheStorageIsNamed) {
  IRecordDataServices *saver = data;
  // A storage that cannot tell its name: only the data.
  CComPtr<ILockBytes> bytes;
  // TRUE ties the global memory to the lock-bytes object, which frees it on its last release.
  CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
  CComPtr<IStorage> memory;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                         0, &memory.p),
            S_OK);
  EXPECT_EQ(saver->Save(2, memory, 0, 0x7FFFFFFF7FFFFFFFull), S_OK);
  CComPtr<IStream> map;
  // The Map stream shows that the data was written, though a storage in memory has no place beside
  // which a settings file could lie.
  EXPECT_EQ(memory->OpenStream(u"Map", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &map.p), S_OK);
  EXPECT_EQ(saver->Save(2, nullptr, 0, 0), E_INVALIDARG);

  // A folder storage: the settings file lies inside it.
  fs::create_directories(dir / "folder");
  CComPtr<IStorage> folder;
  ASSERT_EQ(ZELStgOpenFolderStorage(ZEL::Path(Path("folder")), nullptr,
                                    STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &folder.p),
            S_OK);
  EXPECT_EQ(saver->Save(2, folder, 0, 0x7FFFFFFF7FFFFFFFull), S_OK);
  EXPECT_TRUE(fs::exists(dir / "folder" / "Settings.zelset"));
  EXPECT_EQ(saver->Save(0, folder, 0, 0x7FFFFFFF7FFFFFFFull), S_OK);
}

// Counted from N records: the first append gives N+1, which Revert(true) keeps, and the second
// gives N+2. Revert(false) then returns to N, so clearing the history did not write anything to
// the file.
TEST_F(FilesTest, RevertingReloadsTheFileAndForgetsTheChanges) {
  MakeFile("more.zeltvo", 1);
  const DWORD records = data->RecordCount();
  const std::vector<double> before = Samples(*data);
  ASSERT_TRUE(data->AppendFile(Path("more.zeltvo"), nullptr, 0));
  ASSERT_EQ(data->RecordCount(), records + 1);
  // With the clear flag only the history and the modified state go.
  EXPECT_TRUE(data->Revert(true));
  EXPECT_EQ(data->RecordCount(), records + 1);
  VARIANT_BOOL can = VARIANT_TRUE;
  data->CanUndo(&can);
  EXPECT_EQ(can, VARIANT_FALSE);
  EXPECT_FALSE(Dirty());

  // The second append makes the document modified again, so the reload has both a record and a
  // modified state to undo.
  ASSERT_TRUE(data->AppendFile(Path("more.zeltvo"), nullptr, 0));
  EXPECT_TRUE(data->Revert(false));
  EXPECT_EQ(data->RecordCount(), records);
  EXPECT_EQ(Samples(*data), before);
  EXPECT_FALSE(Dirty());
}

}  // namespace
