// The core document: the "Version" stream's bytes and hand-built streams, opening hand-built
// files, save and reopen, saving a copy, the dirty answer, closing while sampling, appending.
#include "platform/testing/com_stubs.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/messagekeys.h"
#include "trevodoccore/testing/sampling_stub.h"

#include "data/blocks/block_errors.h"
#include "data/testing/recording_builder.h"
#include "framework/messaging/messages.h"
#include "framework/vekids.h"
#include "platform/kernel/file.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "trevodoccore/tests/doc_fixtures.h"

using namespace doctest;
using namespace OwlOpenMode;
using TrevoDocCore::CoreQuorvaneDocument;

namespace {

// Stands in for the application's document manager through both of its interfaces. It lives on the
// test's stack, so the fixed reference counts keep a document's Release from destroying it.
class FakeManager final : public IDocManager, public ITrevoDocManager {
 public:
  std::vector<DWORD> events;
  // When set, each event also adds "event" to this list, which a test shares with other fakes to
  // see the order of calls across objects.
  std::vector<std::string> *order = nullptr;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // IUnknown is answered through the IDocManager base, so the object has one identity although
    // two of its bases lead to IUnknown. No reference is added, as the counts are fixed.
    if (iid == IID_IUnknown || iid == IID_IDocManager)
      *out = static_cast<IDocManager *>(this);
    else if (iid == IID_ITrevoDocManager)
      *out = static_cast<ITrevoDocManager *>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // The pending request that InitNew asks for. In the tests below, kind 2 goes with a text that is
  // the path of a file to take the settings from.
  DWORD pendingKind = 1;
  ZEL::String pendingText;
  STDMETHODIMP GetPendingDocRequest(DWORD *kind, IZELString **text) override {
    *kind = pendingKind;
    pendingText.GetInterface(text);
    return S_OK;
  }
  CComPtr<IStorage> recovery;
  STDMETHODIMP GetRecoveryDiskBuffer(IStorage **s, IZELString **, IZELString **) override {
    *s = recovery;
    // The storage is handed out with a reference of its own. AddRef is called on the raw pointer
    // because CComPtr's arrow operator hides it. Without a recovery storage the answer is S_FALSE
    // and null.
    if (recovery) recovery.p->AddRef();
    return recovery ? S_OK : S_FALSE;
  }
  STDMETHODIMP_(bool) IsClosingNormally() override { return false; }
  STDMETHODIMP_(bool) HasMasterDiskBuffer() override { return false; }
  STDMETHODIMP OnDocumentEvent(DWORD id, IUnknown *) override {
    events.push_back(id);
    if (order) order->push_back("event");
    return S_OK;
  }

  QV_NOTIMPL(GetApplication, IVEKApplication **)
  QV_NOTIMPL(Reserved4)
  STDMETHODIMP GetActiveDocument(IDocument **d) override {
    *d = nullptr;
    return S_FALSE;
  }
  QV_NOTIMPL(Reserved6)
  QV_NOTIMPL(Reserved7)
  QV_NOTIMPL(Reserved8)
  QV_NOTIMPL(Reserved9)
  QV_NOTIMPL(Reserved10)
  QV_NOTIMPL(Reserved11)
  QV_NOTIMPL(EnumFileKinds, DWORD, IUnknown **)
  QV_NOTIMPL(CreateNewDocument, IUnknown *, IDocument **)
  QV_NOTIMPL(OpenDocumentByPath, IZELString *, DWORD, DWORD, IDocument **)
  QV_NOTIMPL(Reserved15)
  QV_NOTIMPL(Reserved16)
  QV_NOTIMPL(Reserved17)
  QV_NOTIMPL(Reserved18)
  QV_NOTIMPL(GetDocumentCount, DWORD *)
  QV_NOTIMPL(EnumDocuments, IEnumDocuments **)
  QV_NOTIMPL(Reserved21)
  QV_NOTIMPL(FindDocument, IZELString *, IDocument **)
  QV_NOTIMPL(SetActiveDocument, IDocument *)
  QV_NOTIMPL(DocumentGone, IDocument *)
  QV_NOTIMPL(CloseDocument, IUnknown *)
  QV_NOTIMPL(IsShuttingDown, VARIANT_BOOL *)
  QV_NOTIMPL(CreateNewDocumentWithMode, DWORD, IUnknown *, IDocument **)
  QV_NOTIMPL(QuerySaveAsPath, IDocument *, LONG, DWORD, IZELString **, IDocFileDescr **, DWORD *)
  QV_NOTIMPL(CreateNewDocumentFromSettings, DWORD, IUnknown *, IDocument **, IZELString *)
  QV_NOTIMPL(OpenDocument, IZELString *, DWORD, DWORD, IDocument **, HWND)
  QV_NOTIMPL(QueryAppendFileKind, IUnknown *, IDocFileDescr **)
  QV_NOTIMPL(QueryOpenPath, IUnknown *, HWND, IZELString *, IZELString **)
  QV_NOTIMPL(IsDocumentFile, IZELString *, VARIANT_BOOL *)
  QV_NOTIMPL(OpenWithImporter, IUnknown *, IZELString *, IUnknown *, VARIANT_BOOL)
  STDMETHODIMP_(LONG) OpenMasterDiskBuffer(bool) override { return 0; }
  QV_NOTIMPL(GetDiskBufferSettings, DiskBufferSettings *)
  STDMETHODIMP_(bool) QueryRecover() override { return false; }
  STDMETHODIMP_(bool) QueryRecoverDocument(const ZEL::String &) override { return false; }
  STDMETHODIMP_(IUnknown *) CreateRecoveryDocument(const ZEL::Path &) override { return nullptr; }
  STDMETHODIMP_(ZEL::WOStream &) FormatUntitledName(ZEL::WOStream &s) override { return s; }
  QV_NOTIMPL(SaveDocument, IUnknown *)
};


// A controller that is sampling; answers its event sink when given one.
class SamplingNow final : public doctesting::SamplingControllerStub {
 public:
  // The two answers are 0 from the start; a test can set idle back to 1 to let the same controller
  // stop sampling.
  SamplingNow() { idle = canChange = 0; }
  ISubject *sink = nullptr;
  // Replaces the stub's own answer: ISubject is the one interface given, and just when a sink is
  // set. The sink is handed out uncounted and must outlive its users.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (sink && iid == IID_ISubject) {
      *out = sink;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
};

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The parts of a hand-built document file.
struct FileSpec {
  // The defaults describe a complete data file without "Version" and "IncMap". A test changes the
  // few parts it is about, so the rest of the file stays valid.
  bool map = true;
  WORD word = 3;          // data-file header word
  bool mapHeader = true;  // false: a "Map" that is not an object-persistence stream
  WORD channels = 2;
  bool settings = true;
  // Differs from the map's 2 channels and from the counts the tests give the data, so the
  // resulting count tells which source the settings came from.
  LONG settingsChannels = 3;
  std::string version;  // "Version" bytes; empty: none
  bool incMap = false;
  bool blocks = true;
};

// Writes the fields in the sequence in which the document reads them back; a field added, dropped
// or resized here shifts everything behind it.
void WriteMapBody(ZEL::BinOStream &out, const FileSpec &spec) {
  // The length 25 covers the 24 characters of the text and its terminating zero.
  out.PutShort(25);
  out.PutBytes("Morvelanthics Trevo Data", 25);
  out.PutShort(spec.word);
  out.PutShort(7);
  out.PutShort(spec.channels);
  out.WriteByte(1);
  out.PutLong(0xFFFFFFFF);
  // The names array gets as many entries as the channel count written above, so the two parts of
  // the map agree.
  ZEL::ChannelNamesArray names;
  names.SetSize(spec.channels);
  names.Write(out);
  out.PutInt64(0);
  out.PutInt64(0);
  out.WriteString(ZEL::String(u""));
}

// The ASSERT macros need a function that returns void. A failure leaves just this function, and
// the calling test goes on to its own checks.
void BuildFile(const ZEL::String &path, const FileSpec &spec) {
  CComPtr<IStorage> storage;
  // STGM_CREATE replaces a file that is already there, so a test may build the same path several
  // times.
  ASSERT_EQ(ZELStgCreateStorage(path, STGM_CREATE | kRW, 0, &storage.p), S_OK);
  if (spec.map) {
    if (spec.mapHeader) {
      CComPtr<IStream> stream;
      ASSERT_EQ(storage->CreateStream(u"Map", STGM_CREATE | kRW, 0, 0, &stream.p), S_OK);
      StorageBinOutStream out(stream, 0);
      WriteMapBody(out, spec);
      // The output stream is closed before the storage is committed at the end, so the whole map
      // body is in the file by then.
      out.Close();
    } else {
      // The stream exists under the right name but has no stream header, which is how a file that
      // isn't a recording is shown to the reader.
      PutStreamBytes(storage, u"Map", "garbage that is no stream header");
    }
  }
  if (spec.settings) {
    CComPtr<IStorage> settings;
    ASSERT_EQ(storage->CreateStorage(u"Settings", STGM_CREATE | kRW, 0, 0, &settings.p), S_OK);
    MemSettings s;
    s.channels = spec.settingsChannels;
    s.text = u"from file";
    s.Save(settings, FALSE, 0, FALSE);
    // The commit of an inner storage reaches its parent alone, so it has to come before the commit
    // of the file at the end.
    settings->Commit(STGC_DEFAULT);
  }
  if (!spec.version.empty()) PutStreamBytes(storage, u"Version", spec.version);
  if (spec.incMap) PutStreamBytes(storage, u"IncMap", "x");
  if (spec.blocks) PutStreamBytes(storage, u"Blocks_0", "");
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
}

const std::string kApp = Counted(u"Quorvane 9.0");

class CoreDocument : public DocTest {
 protected:
  // The cast is unchecked: it relies on the fixture's settings being MemSettings, and the document
  // must have settings when this is called.
  MemSettings &SettingsOf(TestDoc *doc) { return static_cast<MemSettings &>(*doc->Settings()); }
};

TEST_F(CoreDocument, VersionStreamBytes) {
  const ZEL::String path = Path("v.zeltvo");
  CComPtr<IStorage> storage;
  ASSERT_EQ(ZELStgCreateStorage(path, STGM_CREATE | kRW, 0, &storage.p), S_OK);
  DocHolder doc;
  doc->SetVersionNote(u"n");
  // The document wasn't opened from a file, so it enters itself as the creator as well as the last
  // writer. The stream holds the two counted texts, the number 1 and the note.
  ASSERT_TRUE(doc->WriteVersionStream(storage, true));
  EXPECT_EQ(StreamBytes(storage, u"Version"), kApp + kApp + U32(1) + Counted(u"n"));
  EXPECT_EQ(doc->CreatorText(), ZEL::String(u"Quorvane 9.0"));
  // A document opened from a file without a creator keeps an empty one.
  DocHolder opened;
  opened->SetOpenedExisting(true);
  // Written into the same storage as before, the new stream takes the place of the old one rather
  // than following it.
  ASSERT_TRUE(opened->WriteVersionStream(storage, false));
  EXPECT_EQ(StreamBytes(storage, u"Version"), Counted(u"") + kApp + U32(1) + Counted(u""));
  EXPECT_TRUE(opened->CreatorText().IsEmpty());
}

TEST_F(CoreDocument, VersionStreamsRead) {
  // The rows show how far a read gets before it stops. Without a stream the creator and the writer
  // stay. Version 2 throws with creator and writer already replaced and the note still old. The
  // bad check throws with none of the three texts touched.
  struct Case {
    const char *name;
    std::string bytes;  // "<none>": no stream
    HRESULT code;
    std::u16string creator, writer, note;
  } cases[] = {
      {"missing", "<none>", S_OK, u"old creator", u"old writer", u""},
      {"two texts only", Counted(u"C 1") + Counted(u"W 2"), S_OK, u"C 1", u"W 2", u""},
      {"whole", Counted(u"C 1") + Counted(u"W 2") + U32(1) + Counted(u"note"), S_OK, u"C 1", u"W 2",
       u"note"},
      {"later version", Counted(u"C 1") + Counted(u"Other 10.0") + U32(2) + Counted(u""),
       static_cast<HRESULT>(0xA0048205), u"C 1", u"Other 10.0", u"old note"},
      {"bad check", U32(0x80000001) + U32(2) + U32(2) + "abcd", static_cast<HRESULT>(0xA0048203),
       u"old creator", u"old writer", u"old note"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IStorage> storage;
    ASSERT_EQ(ZELStgCreateStorage(Path("r.zeltvo"), STGM_CREATE | kRW, 0, &storage.p), S_OK);
    // The marker text isn't written to the file: the stream is left out altogether.
    if (c.bytes != "<none>") PutStreamBytes(storage, u"Version", c.bytes);
    DocHolder doc;
    {
      // Seed the texts through a read of a whole stream.
      CComPtr<IStorage> seed;
      // The seeded "old" texts differ from the texts in the table, so each one found afterwards
      // shows whether this read replaced it.
      ASSERT_EQ(ZELStgCreateStorage(Path("seed.zeltvo"), STGM_CREATE | kRW, 0, &seed.p), S_OK);
      PutStreamBytes(
          seed, u"Version",
          Counted(u"old creator") + Counted(u"old writer") + U32(1) + Counted(u"old note"));
      doc->ReadVersionStream(seed);
    }
    // The code stays S_OK unless the read throws, so one comparison below covers the rows that
    // succeed and those that fail.
    HRESULT code = S_OK;
    try {
      doc->ReadVersionStream(storage);
    } catch (const XZEL &e) {
      code = e.GetCode();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(doc->CreatorText().ToStdWString(), c.creator);
    EXPECT_EQ(doc->LastWriterText().ToStdWString(), c.writer);
    EXPECT_EQ(doc->VersionNote().ToStdWString(), c.note);
  }
}

TEST_F(CoreDocument, OpenOfALaterVersionNamesItsWriter) {
  FileSpec spec;
  // The number 2 after the two texts is what makes this a later version; the streams that read
  // without an error have 1 there.
  spec.version = Counted(u"C 1") + Counted(u"Other 10.0") + U32(2) + Counted(u"");
  BuildFile(Path("later.zeltvo"), spec);
  DocHolder doc;
  try {
    doc->Open(ofRead, Path("later.zeltvo").c_str());
    // Reached when Open returns instead of throwing. Without this line such an Open would pass the
    // test unnoticed.
    ADD_FAILURE() << "no throw";
  } catch (const XZEL &e) {
    // The code 0xA0048205 with which the stream read fails doesn't leave Open. The caller gets
    // kErrDocument with a text that names the last writer from the stream.
    EXPECT_EQ(e.GetCode(), ZEL::kErrDocument);
    EXPECT_EQ(e.GetDescription().ToUtf8(),
              "It was written by a later version of Quorvane Zarida (Other 10.0).");
  }
}

TEST_F(CoreDocument, OpensADataFile) {
  BuildFile(Path("d.zeltvo"), FileSpec{});
  DocHolder doc;
  ASSERT_TRUE(doc->Open(ofRead | ofWrite | ofNoCreate, Path("d.zeltvo").c_str()));
  EXPECT_EQ(doc->OpenWord(), TrevoDocCore::kOpenWordWithPath);
  EXPECT_TRUE(app->boxes.empty());
  EXPECT_EQ(SettingsOf(doc.doc).text, ZEL::String(u"from file"));
  EXPECT_EQ(SettingsOf(doc.doc).channels, 3);
  // The settings came from the file with their own channel names, so they did not have to take the
  // names from the data.
  EXPECT_FALSE(SettingsOf(doc.doc).tookNames);
  EXPECT_EQ(doc->data->RecordCount(), 0u);
  EXPECT_FALSE(doc->forcedDirty);
  // The list is compared as a whole: loading reaches the after-load step once and none of the
  // other logged calls.
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"afterload"}));
  // The argument selects the parts to test. Bit 0x1 asks about the data and bit 0x100 about the
  // settings, so dirty settings are S_FALSE for 0x1 and S_OK for 0x100.
  EXPECT_EQ(doc->IsDirty(0x100), S_FALSE);
  doc->dataDirty = true;
  EXPECT_EQ(doc->IsDirty(0x1), S_OK);
  // The data is made clean again, so the next two answers depend on the settings alone.
  doc->dataDirty = false;
  SettingsOf(doc.doc).dirty = true;
  EXPECT_EQ(doc->IsDirty(0x1), S_FALSE);
  EXPECT_EQ(doc->IsDirty(0x100), S_OK);
  EXPECT_EQ(doc->LoadSettingsDoc(doc->CurrentStorage(), 1, 0), E_NOTIMPL);
}

TEST_F(CoreDocument, OpensHandBuiltFiles) {
  struct Case {
    const char *name;
    FileSpec spec;
    std::function<HRESULT()> load;  // the settings loader's answer; null: reads the file
    // Used when the file's settings can't be taken: the replacement settings get their channel
    // count from the data.
    LONG dataChannels;              // what the data reports after loading
    DWORD box;                      // 0: none
    LONG channels;                  // of the settings afterwards
  };
  FileSpec plain, noSettings, variant, noMap;
  noSettings.settings = false;
  // The default word 3 with bit 0x2000 added. It makes the document refuse the settings although
  // the file holds readable ones.
  variant.word = 0x2003;
  noMap.map = false;
  auto fails = [] { return HRESULT(E_FAIL); };
  auto display = [] { return kErrDisplaySettingsUnreadable; };
  // The last column shows where the settings came from. A count of 3 is the file's own. Otherwise
  // the data's count is taken, held within 1 to 64: 5 and 7 stay as they are, 0 becomes 1 and 200
  // becomes 64. Missing settings do this silently, unreadable ones with a box.
  const std::vector<Case> cases = {
      {"settings read", plain, nullptr, 5, 0, 3},
      {"no Settings is silent", noSettings, nullptr, 5, 0, 5},
      {"header bit 0x2000", variant, nullptr, 5, VEKIds::BoxSettingsUnreadable, 5},
      {"unreadable settings, 0 channels", plain, fails, 0, VEKIds::BoxSettingsUnreadable, 1},
      {"unreadable settings, 200 channels", plain, fails, 200, VEKIds::BoxSettingsUnreadable, 64},
      {"display settings unreadable", plain, display, 7, TrevoDocCore::kBoxDisplayUnreadable, 7},
      {"no Map, no IncMap", noMap, nullptr, 5, 0, 3},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    app->boxes.clear();
    // The override sits in the class object that the documents of this test share, so it has to be
    // set for each case and removed after the loop.
    docClass.loadOverride = c.load;
    const ZEL::String path = Path("f" + std::to_string(n++) + ".zeltvo");
    BuildFile(path, c.spec);
    DocHolder doc;
    // Set before Open, because the count is needed during loading, when the replacement settings
    // are made.
    doc->afterLoadChannels = c.dataChannels;
    ASSERT_TRUE(doc->Open(ofRead | ofWrite | ofNoCreate, path.c_str()));
    if (c.box) {
      ASSERT_EQ(app->boxes.size(), 1u);
      EXPECT_EQ(app->boxes[0].id, c.box);
      // 0x30 is MB_ICONEXCLAMATION: the user is warned, and the file opens all the same.
      EXPECT_EQ(app->boxes[0].style, 0x30u);
      EXPECT_EQ(app->boxes[0].caption, u"Quorvane");
    } else {
      EXPECT_TRUE(app->boxes.empty());
    }
    EXPECT_EQ(doc->Settings()->ChannelCount(), c.channels);
    // Settings read from the file, recognised by their 3 channels, keep their own names. Settings
    // made from the data take the data's names, whatever the reason for the replacement was.
    EXPECT_EQ(SettingsOf(doc.doc).tookNames, c.channels != 3);
    // The block stream is attached (read from the map, or "Blocks_0" alone).
    EXPECT_NE(doc->BlockInput(), nullptr);
  }
  docClass.loadOverride = nullptr;
  // The text of the unreadable-settings box, without and with a detail text.
  struct TextCase {
    // The loader can fail by its answer or by an exception. The description of a thrown error is
    // put as a line of its own between the two standard sentences.
    std::function<HRESULT()> load;
    std::u16string text;
  } texts[] = {
      {fails, u"The settings in this file are unreadable.\nAttempting to read the data only."},
      {[]() -> HRESULT { throw XZEL(ZEL::String(u"detail"), ZEL::kErrDocument); },
       u"The settings in this file are unreadable.\ndetail\nAttempting to read the data only."},
  };
  for (const TextCase &t : texts) {
    app->boxes.clear();
    docClass.loadOverride = t.load;
    BuildFile(Path("g.zeltvo"), FileSpec{});
    DocHolder doc;
    doc->Open(ofRead, Path("g.zeltvo").c_str());
    ASSERT_EQ(app->boxes.size(), 1u);
    // Compared over the length of the expected text, so the box may say more after it.
    EXPECT_EQ(app->boxes[0].text.substr(0, t.text.size()), t.text);
  }
  docClass.loadOverride = nullptr;
}

TEST_F(CoreDocument, FilesThatDoNotOpen) {
  FileSpec badMap;
  // The "Map" stream is there but can't be read as one, which is an error. A file with no such
  // stream opens, as the test above shows.
  badMap.mapHeader = false;
  BuildFile(Path("bad.zeltvo"), badMap);
  FileSpec inc;
  inc.map = false;
  inc.incMap = true;
  BuildFile(Path("inc.zeltvo"), inc);
  FileSpec wide;
  // The count in the map's header is checked against a limit and refused here, unlike a count of
  // 200 that the loaded data reports, which is cut down.
  wide.channels = 200;
  BuildFile(Path("wide.zeltvo"), wide);
  struct Case {
    const char *file;
    std::u16string text;
  } cases[] = {
      {"bad.zeltvo", u"This is not a Quorvane Zarida file"},
      {"wide.zeltvo", u"over the allowed size"},
      {"missing.zeltvo", u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    DocHolder doc;
    try {
      doc->Open(ofRead, Path(c.file).c_str());
      // Open has to throw. Returning false would not be enough, and this line catches any return.
      ADD_FAILURE() << "no throw";
    } catch (const XZEL &e) {
      EXPECT_NE(e.GetDescription().ToStdWString().find(c.text), std::u16string::npos)
          << e.GetDescription().ToUtf8();
    }
  }
}

// Files with disk-buffer streams ("IncMap", or a recovery file with a map) are rebuilt
// through the recovery, not read as a map.
TEST_F(CoreDocument, FilesWithDiskBufferStreamsAreRecovered) {
  FileSpec inc;
  inc.map = false;
  inc.incMap = true;
  BuildFile(Path("inc.zeltvo"), inc);
  // The file has an intact map and would open normally under another name; the extension alone
  // sends it to the recovery.
  BuildFile(Path("crash.WMLREC"), FileSpec{});
  for (const char *file : {"inc.zeltvo", "crash.WMLREC"}) {
    SCOPED_TRACE(file);
    DocHolder doc;
    // The outer macro turns an exception into a failure of this file, so the loop still reaches
    // the next one.
    EXPECT_NO_THROW(EXPECT_TRUE(doc->Open(ofRead, Path(file).c_str())));
    EXPECT_TRUE(doc->RecoveryFlag());
  }
}

TEST_F(CoreDocument, RecoveryFromADiskBufferRebuildsTheData) {
  BuildFile(Path("d.zeltvo"), FileSpec{});
  BuildFile(Path("buffer.zelbak"), FileSpec{});
  FakeManager manager;
  // The manager holds the buffer's storage open and hands it to the document when Open asks for a
  // recovery buffer.
  ASSERT_EQ(ZELStgOpenStorage(Path("buffer.zelbak"), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                              nullptr, 0, &manager.recovery.p),
            S_OK);
  // Made directly because this document needs the manager from its construction on. It is released
  // by hand below, while the manager still exists.
  auto *doc = new TestDoc(&manager);
  EXPECT_NO_THROW(EXPECT_TRUE(doc->Open(ofRead, Path("d.zeltvo").c_str())));
  EXPECT_TRUE(doc->RecoveryFlag());
  // The rebuilt data isn't what the file holds, so the document counts as changed even though
  // nobody has edited it.
  EXPECT_TRUE(doc->forcedDirty);
  // Both bits are set: the recovered document still keeps the path it was opened with.
  EXPECT_EQ(doc->OpenWord(), TrevoDocCore::kOpenWordWithPath | TrevoDocCore::kOpenWordRecovered);
  doc->Release();
}

TEST_F(CoreDocument, SettingsFileGivesAnUntitledDocument) {
  FileSpec spec;
  // With neither a map nor blocks, the settings are all that the file contains.
  spec.map = false;
  spec.blocks = false;
  BuildFile(Path("s.zelset"), spec);
  DocHolder doc;
  doc->Open(ofRead, Path("s.zelset").c_str());
  EXPECT_EQ(doc->OpenWord(), 0xE0000000u);
  EXPECT_EQ(doc->GetTitle(), ZEL::String(u"Document1"));
  // The document keeps neither the path nor the storage of the settings file, so a later save
  // can't be written over it. Just the settings have been taken from it.
  EXPECT_TRUE(doc->path.IsEmpty());
  EXPECT_FALSE(doc->IsOpen());
  EXPECT_FALSE(doc->OpenedExisting());
  EXPECT_EQ(SettingsOf(doc.doc).text, ZEL::String(u"from file"));
  EXPECT_EQ(doc->BlockInput(), nullptr);
}

TEST_F(CoreDocument, SaveAndReopen) {
  BuildFile(Path("d.zeltvo"), FileSpec{});
  {
    // The inner scope releases the document, and with it the file, before the folder is listed and
    // the file is opened again.
    DocHolder doc;
    ASSERT_TRUE(doc->Open(ofRead | ofWrite | ofNoCreate, Path("d.zeltvo").c_str()));
    SettingsOf(doc.doc).text = u"changed";
    // Marks the document as changed; the check after the commit shows that a successful save takes
    // the mark back.
    doc->forcedDirty = true;
    ASSERT_TRUE(doc->Commit());
    EXPECT_FALSE(doc->forcedDirty);
    EXPECT_EQ(doc->LastWriterText(), ZEL::String(u"Quorvane 9.0"));
    // Searched for rather than compared as a list, since a save may send other events too.
    EXPECT_NE(std::find(doc->events.begin(), doc->events.end(), VEKIds::FrameworkDocumentEvent4),
              doc->events.end());
  }
  // The save goes through a temporary file beside the document. One name in the folder shows that
  // it was renamed and not left behind.
  EXPECT_EQ(Files(), std::vector<std::string>{"d.zeltvo"});
  DocHolder again;
  ASSERT_TRUE(again->Open(ofRead, Path("d.zeltvo").c_str()));
  EXPECT_EQ(SettingsOf(again.doc).text, ZEL::String(u"changed"));
  // Opened from a file without a creator: the creator stays empty.
  EXPECT_TRUE(again->CreatorText().IsEmpty());
  EXPECT_EQ(again->LastWriterText(), ZEL::String(u"Quorvane 9.0"));
}

// While sampling a save keeps the data every channel of the last record holds, not the record's
// length; idle, the whole record.
TEST_F(CoreDocument, ASaveWhileSamplingEndsWhereEveryChannelHolds) {
  DocHolder doc;
  datatesting::RecordingBuilder builder;
  datatesting::RecordShape record;
  // Two channels of one record with 100 and 60 samples: the record ends at tick 100, but both
  // channels hold data just up to tick 60.
  record.channels = {{datatesting::Ramp(100)}, {datatesting::Ramp(60)}};
  builder.Add(std::move(record));
  builder.AddTo(doc->data);
  ULONGLONG whole = 0, held = 0;
  doc->data->GetEndPosition(0, &whole);
  doc->data->GetCompleteDataEnd(0, &held);
  ASSERT_EQ(whole, ZELData::DataPosition(0, 100));
  ASSERT_EQ(held, ZELData::DataPosition(0, 60));

  CComPtr<IStorage> storage;
  ASSERT_EQ(ZELStgCreateStorage(Path("s.zeltvo"), STGM_CREATE | kRW, 0, &storage.p), S_OK);
  SamplingNow sampling;
  doc->SetSamplingController(&sampling);
  // The controller says that it isn't idle, so the saved end is the last position that both
  // channels have reached, tick 60 of record 0.
  doc->Save(storage, FALSE, 1, FALSE);
  EXPECT_EQ(doc->EndAtLastSave(), held);
  // The same controller now counts as idle, and the same call saves up to tick 100.
  sampling.idle = 1;
  doc->Save(storage, FALSE, 1, FALSE);
  EXPECT_EQ(doc->EndAtLastSave(), whole);
  // The controller is declared after the document and is destroyed before it, so the document has
  // to let go of it first.
  doc->SetSamplingController(nullptr);
}

// The damaged-block box is the application's, under its name, with its help context.
TEST_F(CoreDocument, TheDamagedBlockBoxIsTheApplicationsBox) {
  BlockDataErrors::ShowErrorBox(BlockDataErrors::CorruptedBlockText());
  ASSERT_EQ(app->boxes.size(), 1u);
  EXPECT_EQ(app->boxes[0].text, BlockDataErrors::CorruptedBlockText().ToStdWString());
  EXPECT_EQ(app->boxes[0].caption, u"Quorvane");
  EXPECT_EQ(app->boxes[0].style, UINT(MB_ICONEXCLAMATION));
  EXPECT_EQ(app->boxes[0].id, BlockDataErrors::kHelpContext);
}

// The limits belong to the lower step: 400000 still gives 10 and 4000000 still gives 12, while one
// more moves to the next value. Flag 2 adds 0x10000000 to the result, so size 0 gives 0x10000000 +
// 10, which is 0x1000000A.
TEST(ClusterSetting, BySizeAndFlag) {
  EXPECT_EQ(CoreQuorvaneDocument::ClusterSetting(400000, 0), 10);
  EXPECT_EQ(CoreQuorvaneDocument::ClusterSetting(400001, 0), 12);
  EXPECT_EQ(CoreQuorvaneDocument::ClusterSetting(4000000, 0), 12);
  EXPECT_EQ(CoreQuorvaneDocument::ClusterSetting(4000001, 0), 14);
  EXPECT_EQ(CoreQuorvaneDocument::ClusterSetting(0, 2), 0x1000000A);
}

TEST_F(CoreDocument, SaveToNewFile) {
  BuildFile(Path("d.zeltvo"), FileSpec{});
  DocHolder doc;
  ASSERT_TRUE(doc->Open(ofRead | ofWrite | ofNoCreate, Path("d.zeltvo").c_str()));
  doc->forcedDirty = true;
  ZEL::String saved;
  ASSERT_EQ(doc->SaveToNewFile(Path("copy.zeltvo"), false, 0, nullptr, nullptr, &saved), S_OK);
  EXPECT_EQ(saved, Path("copy.zeltvo"));
  // Saving a copy doesn't count as saving the document: it stays changed and keeps its own path,
  // unlike after Commit.
  EXPECT_TRUE(doc->forcedDirty);
  EXPECT_EQ(doc->path, Path("d.zeltvo"));
  {
    // The inner scope closes the copy again before its attributes are changed and it is saved
    // over.
    DocHolder copy;
    ASSERT_TRUE(copy->Open(ofRead, Path("copy.zeltvo").c_str()));
    EXPECT_EQ(SettingsOf(copy.doc).text, ZEL::String(u"from file"));
  }
  // Onto a read-only file: the read-only text in a stop box, the file and dirty state kept.
  const std::string before = FileBytes(Path("copy.zeltvo"));
  SetFileAttributesW(Path("copy.zeltvo").c_str(), FILE_ATTRIBUTE_READONLY);
  doc->forcedDirty = false;
  // The code is that of a failure already shown to the user, so a caller that gets it must not put
  // up a second message.
  EXPECT_EQ(doc->SaveToNewFile(Path("copy.zeltvo"), false, 0, nullptr, nullptr, nullptr),
            static_cast<HRESULT>(0xA004820F));
  ASSERT_EQ(app->boxes.size(), 1u);
  EXPECT_EQ(app->boxes[0].id, TrevoDocCore::kBoxSaveFailed);
  EXPECT_EQ(app->boxes[0].style, 0x10u);
  EXPECT_EQ(app->boxes[0].caption, u"Recording");
  EXPECT_EQ(app->boxes[0].text, Path("copy.zeltvo").ToStdWString() +
                                    u"\nThis file exists with Read-only attributes.\nPlease use "
                                    u"a different file name.");
  EXPECT_FALSE(doc->forcedDirty);
  EXPECT_EQ(FileBytes(Path("copy.zeltvo")), before);
  // The attribute is removed again so that the file can be replaced or deleted afterwards.
  SetFileAttributesW(Path("copy.zeltvo").c_str(), 0);
  // The list also proves that the refused save left no temporary file behind.
  EXPECT_EQ(Files(), (std::vector<std::string>{"copy.zeltvo", "d.zeltvo"}));
}

// Records the cursor while the data loads and while a save writes.
class CursorDoc : public TestDoc {
 public:
  HCURSOR duringLoad = nullptr, duringSave = nullptr;
  // Loading passes through here while Open is still running, so the cursor seen is the one the
  // user has during the load. The call to the base keeps the document's normal behaviour.
  void AfterLoad(DWORD word) override {
    duringLoad = GetCursor();
    TestDoc::AfterLoad(word);
  }
  HRESULT SaveZOrder(IStorage *storage) override {
    duringSave = GetCursor();
    return TestDoc::SaveZOrder(storage);
  }
};

TEST_F(CoreDocument, WaitCursorWhileOpeningAndSavingACopy) {
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  // If both names gave the same cursor, the comparisons below would hold without any change of
  // cursor, so the test stops here in that case.
  ASSERT_NE(wait, arrow);
  BuildFile(Path("d.zeltvo"), FileSpec{});
  FileSpec later;
  later.version = Counted(u"C 1") + Counted(u"Other 10.0") + U32(2) + Counted(u"");
  BuildFile(Path("later.zeltvo"), later);
  auto *doc = new CursorDoc();
  // Sets a known cursor, so that a return to it can be told from a cursor that merely happened to
  // be set.
  SetCursor(arrow);
  ASSERT_TRUE(doc->Open(ofRead | ofWrite | ofNoCreate, Path("d.zeltvo").c_str()));
  EXPECT_EQ(doc->duringLoad, wait);
  EXPECT_EQ(GetCursor(), arrow);
  ASSERT_EQ(doc->SaveToNewFile(Path("copy.zeltvo"), false, 0, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(doc->duringSave, wait);
  EXPECT_EQ(GetCursor(), arrow);
  // A failed open and a failed save bring the cursor back too.
  auto *failing = new CursorDoc();
  // This file makes Open throw, so the cursor has to be put back on the way out of an exception as
  // well as on a normal return.
  EXPECT_THROW(failing->Open(ofRead, Path("later.zeltvo").c_str()), XZEL);
  EXPECT_EQ(GetCursor(), arrow);
  // The folder "missing" isn't there, so the file can't be created and the save ends before it
  // writes anything.
  EXPECT_EQ(doc->SaveToNewFile(Path("missing/copy.zeltvo"), false, 0, nullptr, nullptr, nullptr),
            static_cast<HRESULT>(0xA004820F));
  EXPECT_EQ(GetCursor(), arrow);
  failing->Release();
  doc->Release();
}

// Lock bytes that count how many of them are alive.
class LiveLockBytes final : public baredoc::ForwardingLockBytes {
 public:
  // The counter belongs to the provider and must outlive every object that it counts. It goes up
  // when the object is made and down when the last reference to it is gone.
  explicit LiveLockBytes(ILockBytes *inner, int *live) : ForwardingLockBytes(inner), m_live(live) {
    ++*m_live;
  }
  ~LiveLockBytes() override { --*m_live; }

 private:
  int *m_live;
};

// The lock-bytes provider of a file kind: counts the files it creates and the lock bytes it
// made that are still alive.
class KindProvider final : public qv::ImmortalObject<ILockBytesProvider> {
 public:
  int created = 0;
  int live = 0;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ILockBytesProvider>(this, iid, out);
  }
  STDMETHODIMP CreateLockBytes(const GUID *, const WCHAR *name, DWORD mode, LONG, DWORD,
                               ILockBytes **out) override {
    // Counted before the attempt, so a creation that fails is counted as well.
    ++created;
    return Make(name, mode, true, out);
  }
  STDMETHODIMP OpenLockBytes(const GUID *, const WCHAR *name, DWORD mode, DWORD, DWORD,
                             ILockBytes **out) override {
    return Make(name, mode, false, out);
  }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP GetKindFlags(IUnknown *, LONG *) override { return E_NOTIMPL; }

 private:
  HRESULT Make(const WCHAR *name, DWORD mode, bool create, ILockBytes **out) {
    *out = nullptr;
    // The file function throws on failure, but an exception must not cross a COM method, so it
    // becomes the returned code and the output stays null. The throw comes before the counting
    // object exists, so the live count is unchanged.
    try {
      *out = new LiveLockBytes(ZEL::CreateFileLockBytes(ZEL::String(name), mode, create, 0), &live);
      return S_OK;
    } catch (const XZEL &e) {
      return e.GetCode();
    }
  }
};

TEST_F(CoreDocument, DetachLetsGoOfListenersSettingsControllerAndFile) {
  // Both ways of reading blocks: through the map, and the block stream alone.
  for (const bool map : {true, false}) {
    SCOPED_TRACE(map);
    FileSpec spec;
    spec.map = map;
    BuildFile(Path("d.zeltvo"), spec);
    KindProvider provider;
    DocHolder doc;
    // Set before Open, so that the file is read through lock bytes this test can count.
    doc->SetLockBytesProvider(&provider);
    ASSERT_TRUE(doc->Open(ofRead | ofWrite | ofNoCreate, Path("d.zeltvo").c_str()));
    // If nothing had been opened through the provider, the check for 0 after the detach would
    // prove nothing.
    ASSERT_GT(provider.live, 0);
    FakeSubject documentSink, controllerSink;
    FakeObserver first, second;
    FakeAggregate aggregate, listener, silent, other;
    FakeSite site;
    listener.observer = &first;
    other.observer = &second;
    // Three children in a fixed order. The middle one has no observer and must be passed over
    // without ending the walk.
    site.children = {&listener, &silent, &other};
    aggregate.site = &site;
    aggregate.subject = &documentSink;
    doc->aggregate = &aggregate;
    SamplingNow sampling;
    // The controller answers ISubject with this sink, which gives the document a second subject to
    // take the observers off.
    sampling.sink = &controllerSink;
    doc->SetSamplingController(&sampling);
    doc->Detach();
    const std::vector<IObserver *> left{&first, &second};
    // Both observers are taken off both subjects, in the order of the children.
    EXPECT_EQ(documentSink.detached, left);
    EXPECT_EQ(controllerSink.detached, left);
    // With no lock bytes alive, nothing holds the file any more, neither the storages nor the
    // block input.
    EXPECT_EQ(provider.live, 0);
    EXPECT_EQ(doc->BlockInput(), nullptr);
    // The aggregate is declared after the document and goes out of scope first, so the pointer to
    // it is cleared. The controller needs no such step, because Detach has already replaced it.
    doc->aggregate = nullptr;
    doc->SetLockBytesProvider(nullptr);
  }

  BuildFile(Path("d.zeltvo"), FileSpec{});
  DocHolder doc;
  ASSERT_TRUE(doc->Open(ofRead | ofWrite | ofNoCreate, Path("d.zeltvo").c_str()));
  SamplingNow sampling;
  doc->SetSamplingController(&sampling);
  // The extra shared reference keeps the settings alive past the detach, so their state can still
  // be looked at when the document has dropped them.
  const std::shared_ptr<Trevo::SettingsChildDoc> settings = doc->Settings();
  ASSERT_TRUE(settings);
  doc->Detach();
  EXPECT_TRUE(static_cast<MemSettings &>(*settings).detached);
  EXPECT_FALSE(doc->Settings());
  // After the detach the controller is the shared null object and not a null pointer, so code that
  // asks whether it is idle needs no test for null.
  EXPECT_EQ(doc->SamplingController(), TrevoDocCore::NullSamplingController());
  EXPECT_FALSE(doc->IsOpen());
  EXPECT_EQ(doc->CurrentStorage(), nullptr);
  EXPECT_EQ(doc->PreviousStorage(), nullptr);
  // A second detach finds nothing to let go.
  doc->Detach();
  EXPECT_FALSE(doc->IsOpen());
}

class FileKindDoc : public TestDoc {
 public:
  IUnknown *kind = nullptr;
  std::vector<DWORD> asked;
  IUnknown *FindRegisteredObject(DWORD id) override {
    asked.push_back(id);
    // The caller gets a counted reference, as from a real registry, or null when no file kind is
    // registered.
    if (kind) kind->AddRef();
    return kind;
  }
};

TEST_F(CoreDocument, SaveToNewFileTakesTheProviderOfTheDocumentFileKind) {
  BuildFile(Path("d.zeltvo"), FileSpec{});
  KindProvider kind, given;
  auto *doc = new FileKindDoc();
  doc->kind = &kind;
  ASSERT_TRUE(doc->Open(ofRead | ofWrite | ofNoCreate, Path("d.zeltvo").c_str()));
  // No provider is passed, so the document looks up its file kind and creates the new file through
  // that object.
  ASSERT_EQ(doc->SaveToNewFile(Path("a.zeltvo"), false, 0, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(kind.created, 1);
  // Comparing the whole list shows that the file kind was looked up once and under this id.
  EXPECT_EQ(doc->asked,
            std::vector<DWORD>{VEKMakeId(VEK::IdSpaceOf(TrevoDocCore::kFileKindSpace), 0)});
  // A given provider is used as it is; without a registered file kind the file is made plainly.
  ASSERT_EQ(doc->SaveToNewFile(Path("b.zeltvo"), false, 0, &given, nullptr, nullptr), S_OK);
  EXPECT_EQ(given.created, 1);
  // Still 1: a provider that is passed in takes precedence over the registered one.
  EXPECT_EQ(kind.created, 1);
  // Without a registered kind the save must still succeed, with neither provider asked to create a
  // file.
  doc->kind = nullptr;
  ASSERT_EQ(doc->SaveToNewFile(Path("c.zeltvo"), false, 0, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(kind.created, 1);
  // Opened without a provider, so a file written through one is still a document that any opening
  // can read.
  DocHolder copy;
  EXPECT_TRUE(copy->Open(ofRead, Path("a.zeltvo").c_str()));
  doc->Release();
}

TEST_F(CoreDocument, SaveToNewFileTellsTheSiteItsBeginAndOutcome) {
  using doctest::Relay;
  BuildFile(Path("d.zeltvo"), FileSpec{});
  DocHolder doc;
  ASSERT_TRUE(doc->Open(ofRead | ofWrite | ofNoCreate, Path("d.zeltvo").c_str()));
  FakeAggregate aggregate;
  FakeSite site;
  aggregate.site = &site;
  doc->aggregate = &aggregate;
  KindProvider provider;
  // The site gets the file kind's id in a pointer-sized argument. It is widened to an integer of
  // that size first and is a number, not an address to follow.
  void *const kind = reinterpret_cast<void *>(
      ULONG_PTR(VEKMakeId(VEK::IdSpaceOf(TrevoDocCore::kFileKindSpace), 0)));
  const std::u16string target = Path("copy.zeltvo").ToStdWString();

  // The target path (not the temporary written first) and 8 for the whole document.
  ASSERT_EQ(doc->SaveToNewFile(Path("copy.zeltvo"), false, 0, &provider, nullptr, nullptr), S_OK);
  // A successful save gives three calls. Slot 9 is the begin with path, mode, file kind and
  // provider; slots 10 and 11 follow with code 0 and no text.
  EXPECT_EQ(site.relays, (std::vector<Relay>{{9, 0, target, true, 8, kind, &provider},
                                             {10, 0, u"", false},
                                             {11, 0, u"", false}}));
  // A selection: 2.
  site.relays.clear();
  doc->hasSelection = true;
  ASSERT_EQ(doc->SaveToNewFile(Path("sel.zeltvo"), true, 0, &provider, nullptr, nullptr), S_OK);
  // Stops the test when the begin is missing, as the next lines index the first entry.
  ASSERT_EQ(site.relays.size(), 3u);
  EXPECT_EQ(site.relays[0].mode, 2u);
  EXPECT_EQ(site.relays[0].text, Path("sel.zeltvo").ToStdWString());

  // A file that cannot be made: no begin, the failure and its text twice, then the box.
  site.relays.clear();
  SetFileAttributesW(Path("copy.zeltvo").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(doc->SaveToNewFile(Path("copy.zeltvo"), false, 0, &provider, nullptr, nullptr),
            static_cast<HRESULT>(0xA004820F));
  // Restored before the checks, so that a check that ends the test early doesn't leave a read-only
  // file in the folder.
  SetFileAttributesW(Path("copy.zeltvo").c_str(), 0);
  ASSERT_EQ(app->boxes.size(), 1u);
  // The site is told kErrDocument with the very text of the box, while the caller of SaveToNewFile
  // gets the code for a failure already reported.
  const Relay failure{10, 0xA0048210, app->boxes[0].text, true};
  Relay end = failure;
  end.slot = 11;
  EXPECT_EQ(site.relays, (std::vector<Relay>{failure, end}));
  doc->aggregate = nullptr;
}

TEST_F(CoreDocument, SaveToNewFileInTheTemporaryFolder) {
  BuildFile(Path("d.zeltvo"), FileSpec{});
  const char *old = getenv("TMPDIR");
  // Copied at once, because the pointer from getenv may no longer be good after the environment is
  // changed.
  const std::string saved0 = old ? old : "";
  setenv("TMPDIR", folder.c_str(), 1);
  // The destructor puts the variable back even when an ASSERT leaves the test early. A variable
  // that didn't exist is removed again instead of being set to a blank value.
  struct Restore {
    bool had;
    std::string value;
    ~Restore() { had ? setenv("TMPDIR", value.c_str(), 1) : unsetenv("TMPDIR"); }
  } restore{old != nullptr, saved0};
  DocHolder doc;
  ASSERT_TRUE(doc->Open(ofRead | ofWrite | ofNoCreate, Path("d.zeltvo").c_str()));
  ZEL::String saved;
  // The argument 1 sends the copy to the temporary folder. The name given supplies the start and
  // the extension of the new name, and the path really used comes back in the last argument.
  ASSERT_EQ(doc->SaveToNewFile(Path("name.zeltvo"), false, 1, nullptr, nullptr, &saved), S_OK);
  const std::string s = saved.ToUtf8();
  const std::string prefix = folder + "/name-";
  ASSERT_EQ(s.rfind(prefix, 0), 0u) << s;
  // After "name-" come three further characters and then ".zeltvo", which has seven.
  EXPECT_EQ(s.size(), prefix.size() + 3 + 7) << s;
  EXPECT_EQ(s.substr(s.size() - 7), ".zeltvo");
  EXPECT_TRUE(ZEL::FileExists(saved));
}

TEST_F(CoreDocument, CloseWhileSamplingTellsTheManagerFirst) {
  FakeManager manager;
  SamplingNow sampling;
  DocHolder holder;
  auto *doc = new TestDoc(&manager);
  FakeAggregate aggregate;
  // The aggregate and the manager both write into the document's own call list, so the three
  // sources give one sequence.
  aggregate.log = &doc->calls;
  doc->aggregate = &aggregate;
  manager.order = &doc->calls;
  doc->SetSamplingController(&sampling);
  aggregate.answer = S_FALSE;
  EXPECT_EQ(doc->CloseDocument(), S_FALSE);
  // The manager hears of the closing before any view is closed. The aggregate's S_FALSE then comes
  // back as the answer of the whole call.
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"event", "CloseAllViews", "Close"}));
  ASSERT_EQ(manager.events.size(), 1u);
  EXPECT_EQ(manager.events[0], (VEKDynamicId<GUID_VEKDocumentSpace, 56>()));
  doc->Release();
  // The null controller is idle: nothing is told.
  DocHolder idle;
  EXPECT_EQ(idle->SamplingController()->IsIdle(0, 0), 1);
  EXPECT_EQ(idle->StartSampling(0.0, 0), E_NOTIMPL);
}

TEST_F(CoreDocument, DocumentFaceForwardsToTheAggregate) {
  DocHolder holder;
  FakeAggregate aggregate;
  std::vector<std::string> log;
  aggregate.log = &log;
  // 7 is a success code that the document doesn't use itself, so an answer of 7 must have come
  // from the aggregate.
  aggregate.answer = HRESULT(7);
  holder->aggregate = &aggregate;
  IDocument *doc = holder->DocumentInterface();
  IDocView *view = nullptr;
  IUnknown *unknown = nullptr;
  IDocument *document = nullptr;
  DWORD count = 0;
  VARIANT_BOOL flag = VARIANT_FALSE;
  // Each row is one call on the document's interface with its answer. A forwarded call leaves
  // exactly its name in the log; the others are answered by the document and must leave the log as
  // it was.
  struct Case {
    const char *name;
    std::function<HRESULT()> call;
    HRESULT answer;
    const char *forwarded;  // null: not forwarded
  } cases[] = {
      {"document class", [&] { return doc->GetDocumentClass(nullptr); }, 7, "GetDocumentClass"},
      {"manager", [&] { return doc->GetDocManager(nullptr); }, 7, "GetDocManager"},
      {"third getter", [&] { return doc->GetApplication(nullptr); }, E_NOTIMPL, nullptr},
      {"custom document", [&] { return doc->GetParentDocument(&document); }, S_OK, nullptr},
      {"slot 9", [&] { return doc->RelayToParent9(0, nullptr, nullptr); }, E_NOTIMPL, nullptr},
      {"slot 12", [&] { return doc->Reserved12(); }, E_NOTIMPL, nullptr},
      {"flag query", [&] { return doc->CanCloseView(nullptr, &flag); }, 7, "CanCloseView"},
      {"attach", [&] { return doc->AttachView(nullptr); }, 7, "AttachView"},
      {"close view", [&] { return doc->CloseView(nullptr); }, 7, "CloseView"},
      {"documents", [&] { return doc->EnumDocuments(nullptr); }, 7, "EnumDocuments"},
      {"views", [&] { return doc->EnumViews(nullptr); }, 7, "EnumViews"},
      {"object getter", [&] { return doc->GetClassHandler(1, &unknown, nullptr); }, E_NOTIMPL,
       nullptr},
      {"handler setter", [&] { return doc->SetActiveView(nullptr, 0, 0); }, E_NOTIMPL, nullptr},
      {"view count", [&] { return doc->GetViewCount(&count); }, 7, "GetViewCount"},
      {"slot 23", [&] { return doc->Reserved23(); }, E_NOTIMPL, nullptr},
      {"update views", [&] { return doc->Activate(); }, 7, "Activate"},
      {"slot 26", [&] { return doc->GetDocumentClassId(&count); }, E_NOTIMPL, nullptr},
      {"command handler", [&] { return doc->GetActiveView(&view); }, 7, "GetActiveView"},
      {"close all views", [&] { return doc->CloseAllViews(); }, 7, "CloseAllViews"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied before each call, so an entry can't come from the row before.
    log.clear();
    EXPECT_EQ(c.call(), c.answer);
    if (c.forwarded)
      EXPECT_EQ(log, std::vector<std::string>{c.forwarded});
    else
      EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(document, nullptr);
  // The own face, counted.
  IDocument *own = nullptr;
  // The document is its own top document, while its parent, asked for in the table, is null with
  // S_OK.
  EXPECT_EQ(doc->GetTopDocument(&own), S_OK);
  EXPECT_EQ(own, doc);
  own->Release();
  // Get view by id: 1 and no view when the aggregate fails, 0 when it succeeds.
  aggregate.answer = E_FAIL;
  // The marker address is there to be overwritten; it is compared and not followed.
  document = reinterpret_cast<IDocument *>(1);
  // The aggregate's failure code isn't passed on: the caller gets 1 and a null document, and 0
  // when the aggregate succeeds.
  EXPECT_EQ(doc->GetChildDocument(5, 9, &document), 1);
  EXPECT_EQ(document, nullptr);
  aggregate.answer = S_OK;
  EXPECT_EQ(doc->GetChildDocument(5, 9, &document), 0);
  // Has object: false from the E_NOTIMPL getter.
  flag = VARIANT_TRUE;
  EXPECT_EQ(doc->HasClassHandler(1, &flag, nullptr), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // Show view: E_FAIL when it fails, and the command handler given all the same.
  IDocView *marker = reinterpret_cast<IDocView *>(0x10);
  aggregate.activeView = marker;
  holder->showAnswer = false;
  // Reset before the call, so the marker found afterwards must have come from it, even though the
  // call fails.
  view = nullptr;
  EXPECT_EQ(doc->RelayToParent11(42, &view, nullptr), E_FAIL);
  EXPECT_EQ(view, marker);
  holder->showAnswer = true;
  EXPECT_EQ(doc->RelayToParent11(42, &view, nullptr), S_OK);
  // Show view by id: the same with the view class and the handler, whatever the id.
  holder->showAnswer = false;
  view = nullptr;
  EXPECT_EQ(doc->ShowViewById(43, 9, &view), E_FAIL);
  EXPECT_EQ(view, marker);
  holder->showAnswer = true;
  view = nullptr;
  EXPECT_EQ(doc->ShowViewById(44, 9, &view), S_OK);
  EXPECT_EQ(view, marker);
  // Each request passed through the document's own show step once, with the id it was given.
  EXPECT_EQ(holder->calls,
            (std::vector<std::string>{"show 42", "show 42", "show 43", "show 44"}));
  // Is modified: the storage face's dirty test, through the face and not forwarded.
  log.clear();
  // Set to the opposite of the expected answer, so a call that left the flag alone would be
  // noticed.
  flag = VARIANT_TRUE;
  EXPECT_EQ(doc->IsModified(&flag), S_FALSE);
  EXPECT_EQ(flag, VARIANT_FALSE);
  holder->forcedDirty = true;
  EXPECT_EQ(doc->IsModified(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  EXPECT_TRUE(log.empty());
}

TEST_F(CoreDocument, InitNewChoosesItsSettings) {
  BuildFile(Path("d.zeltvo"), FileSpec{});
  docClass.defaults->text = u"defaults";
  // A document that already has a path ignores the pending file. Without a path, the named file
  // supplies the settings. If that file is missing, the defaults are taken and InitNew still
  // succeeds.
  struct Case {
    const char *name;
    DWORD kind;
    std::string text;  // a file name of the folder
    bool withPath;
    std::u16string settings;
    bool answer;
  } cases[] = {
      {"defaults", 0, "", false, u"defaults", true},
      {"a document with a path", 2, "d.zeltvo", true, u"defaults", true},
      {"settings of a data file", 2, "d.zeltvo", false, u"from file", true},
      {"a file that is not there", 2, "none.zeltvo", false, u"defaults", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeManager manager;
    manager.pendingKind = c.kind;
    manager.pendingText = Path(c.text);
    auto *doc = new TestDoc(&manager);
    // The path has to be there before InitNew, which uses it to decide about the pending file.
    if (c.withPath) doc->SetDocPath(Path("new.zeltvo"));
    EXPECT_EQ(doc->InitNew(), c.answer);
    ASSERT_NE(doc->Settings(), nullptr);
    EXPECT_EQ(SettingsOf(doc).text.ToStdWString(), c.settings);
    // A copy: changing it leaves the defaults alone.
    EXPECT_NE(doc->Settings().get(), docClass.defaults.get());
    // Released inside the loop, while the manager made for this case still exists.
    doc->Release();
  }
}

TEST_F(CoreDocument, SelectionSaveFailuresAreTheResult) {
  BuildFile(Path("d.zeltvo"), FileSpec{});
  DocHolder doc;
  ASSERT_TRUE(doc->Open(ofRead | ofWrite | ofNoCreate, Path("d.zeltvo").c_str()));
  doc->hasSelection = true;
  // The settings refuse to be written, as on a full disk, when the new file already exists in
  // part.
  SettingsOf(doc.doc).saveResult = STG_E_MEDIUMFULL;
  EXPECT_EQ(doc->SaveToNewFile(Path("part.zeltvo"), true, 0, nullptr, nullptr, nullptr),
            static_cast<HRESULT>(0xA004820F));
  ASSERT_EQ(app->boxes.size(), 1u);
  EXPECT_EQ(app->boxes[0].id, TrevoDocCore::kBoxSaveFailed);
  // The half-written file is gone again, and no temporary is left in the folder.
  EXPECT_EQ(Files(), std::vector<std::string>{"d.zeltvo"});
  // Without the failure the selection is written, with its settings and "Version".
  SettingsOf(doc.doc).saveResult = S_OK;
  ASSERT_EQ(doc->SaveToNewFile(Path("part.zeltvo"), true, 0, nullptr, nullptr, nullptr), S_OK);
  // The file is opened as a bare storage, so the streams are checked without the help of the
  // document that wrote them.
  CComPtr<IStorage> part;
  ASSERT_EQ(ZELStgOpenStorage(Path("part.zeltvo"), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE,
                              nullptr, 0, &part.p),
            S_OK);
  EXPECT_NE(StreamBytes(part, u"Version"), "<none>");
  EXPECT_NE(StreamBytes(part, u"Map"), "<none>");
}

TEST_F(CoreDocument, AppendFileThatDoesNotOpen) {
  DocHolder doc;
  EXPECT_FALSE(doc->AppendFile(Path("missing.zeltvo"), nullptr, 0));
  EXPECT_EQ(app->boxes.size(), 1u);
  // The file has the full content of a recording, but its name says that it is a settings file. It
  // is refused without a box, whereas a missing file brings one.
  BuildFile(Path("s.zelset"), FileSpec{});
  app->boxes.clear();
  EXPECT_FALSE(doc->AppendFile(Path("s.zelset"), nullptr, 0));
  EXPECT_TRUE(app->boxes.empty());
}

TEST_F(CoreDocument, SetNumChannelsKeepsNames) {
  DocHolder doc;
  doc->SetSettings(std::make_shared<MemSettings>());
  // Eight channels give the indexes 0 to 7, so the name set next belongs to the last channel.
  doc->SetNumChannels(8, true);
  doc->SetChannelName(7, u"Last", u"");
  doc->SetNumChannels(2, true);
  EXPECT_EQ(SettingsOf(doc.doc).channels, 2);
  // Reducing the count to 2 doesn't shorten the list of names, so channel 7 would have its name
  // again if the count went back up. The data's list is kept in the same way.
  ASSERT_EQ(SettingsOf(doc.doc).names.size(), 8u);
  EXPECT_EQ(SettingsOf(doc.doc).names[7], ZEL::String(u"Last"));
  EXPECT_EQ(doc->data->channelNames[7], ZEL::String(u"Last"));
  const DWORD count = VEKDynamicId<GUID_VEKDocumentSpace, 3>();
  // One event for each of the two count changes; naming a channel sends none of this kind.
  EXPECT_EQ(std::count(doc->events.begin(), doc->events.end(), count), 2);
}

}  // namespace

namespace {

// A message with flags that the handler may clear.
class FlagMessage final : public qv::ImmortalObject<IMessage>, public IModifyMessageEx {
 public:
  // The members are public so that a test can set up a message directly and look at it after the
  // document has handled it.
  DWORD flags = 0;
  DWORD id = 1;
  const void *data = nullptr;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // Answered by hand because the list query below covers IMessage. The handler needs this second
    // interface to clear a flag.
    if (iid == IID_IModifyMessageEx) {
      *out = static_cast<IModifyMessageEx *>(this);
      return S_OK;
    }
    return qv::QueryInterfaceList<IMessage>(static_cast<IMessage *>(this), iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Load(IBinInStream *) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IBinOutStream *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassId(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetId(DWORD *out) override {
    *out = id;
    return S_OK;
  }
  STDMETHODIMP GetFlags(DWORD *f) override {
    *f = flags;
    return S_OK;
  }
  STDMETHODIMP Clone(IMessage **) override { return E_NOTIMPL; }
  STDMETHODIMP GetData(const void **out) override {
    *out = data;
    // Without data the output is null and the call fails, so a message can stand for one that
    // carries no record.
    return data ? S_OK : E_NOTIMPL;
  }
  STDMETHODIMP SetSender(const void *) override { return E_NOTIMPL; }
  STDMETHODIMP IsSender(const void *, VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetKey(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP SetId(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP AddFlags(DWORD mask) override {
    flags |= mask;
    return S_OK;
  }
  // Clears the bits of the mask and keeps the others.
  STDMETHODIMP RemoveFlags(DWORD mask) override {
    flags &= ~mask;
    return S_OK;
  }
};

class Consumer final : public qv::ImmortalObject<ISimpleMessageHandler> {
 public:
  // Any answer other than 0 consumes the message, so the document stops there; 0 lets it pass on.
  int answer = 1;
  int seen = 0;
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(int) HandleMessage(IMessage *) override {
    ++seen;
    return answer;
  }
};

class GuardingController final : public ISamplingController {
 public:
  int guards = 0;
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(LONG) IsIdle(DWORD, DWORD) override { return 1; }
  STDMETHODIMP_(LONG) CanChangeSettings() override { return 1; }
  STDMETHODIMP StartSampling(DWORD) override { return S_OK; }
  STDMETHODIMP StopSampling() override { return S_OK; }
  // Counts the request and hands out a null guard with S_OK, so the document must be able to work
  // with a guard that isn't there.
  STDMETHODIMP GetGuard(IUnknown **g) override {
    ++guards;
    *g = nullptr;
    return S_OK;
  }
  STDMETHODIMP SetOption(DWORD, DWORD, VARIANT_BOOL) override { return S_OK; }
  STDMETHODIMP RemoveObserver(IUnknown *) override { return S_OK; }
  STDMETHODIMP GetDevice(DWORD, IUnknown **d) override {
    *d = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetPendingHardwareSettings(IUnknown **s) override {
    *s = nullptr;
    return S_OK;
  }
  STDMETHODIMP SendChannelSettings(DWORD, IUnknown *, IUnknown *, DWORD) override { return S_OK; }
  STDMETHODIMP ConnectData(DWORD, IUnknown *) override { return S_OK; }
  STDMETHODIMP DoCommand(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP Tick(DWORD, DWORD) override { return S_OK; }
};

class RecordedDoc : public TestDoc {
 public:
  Consumer *recorder = nullptr;
  Consumer *filter = nullptr;
  ISimpleMessageHandler *GetMacroRecorder() override { return recorder; }
  ISimpleMessageHandler *GetMessageFilter() override { return filter; }
};

TEST(CoreMessages, FlagsRecorderAndFilter) {
  auto *doc = new RecordedDoc();
  FlagMessage message;
  GuardingController controller;
  doc->SetSamplingController(&controller);
  // Flag 0x200000: cleared on the message, reported to the dispatch.
  message.flags = 0x200001;
  EXPECT_EQ(doc->HandleMessage(&message), 1);
  EXPECT_EQ(message.flags, 0x1u);
  // The dispatch is told whether the flag was set, since it can no longer read that from the
  // message.
  EXPECT_EQ(doc->dispatched, std::vector<bool>{true});
  // Flag 0x800000: the controller's guard around the dispatch.
  message.flags = 0x800000;
  doc->HandleMessage(&message);
  // The count is 1 after two messages, so the first, which lacked the flag, took no guard.
  EXPECT_EQ(controller.guards, 1);
  EXPECT_EQ(doc->dispatched, (std::vector<bool>{true, false}));
  // A message the recorder consumes, then one the filter consumes, is not dispatched.
  Consumer recorder, filter;
  doc->recorder = &recorder;
  doc->filter = &filter;
  // The answer 0 means that the message went no further. The recorder comes first, so the filter
  // hasn't seen this one.
  EXPECT_EQ(doc->HandleMessage(&message), 0);
  recorder.answer = 0;
  EXPECT_EQ(doc->HandleMessage(&message), 0);
  // The filter was reached just by the second message, after the recorder had let it through.
  EXPECT_EQ(filter.seen, 1);
  filter.answer = 0;
  EXPECT_EQ(doc->HandleMessage(&message), 1);
  // Of the five messages sent, the first, the second and the last got to the dispatch.
  EXPECT_EQ(doc->dispatched.size(), 3u);
  doc->Release();
}

TEST(CoreMessages, TheProcessRecorderSeesEveryMessage) {
  auto *doc = new TestDoc();
  EXPECT_EQ(doc->GetMacroRecorder(), nullptr) << "none installed";
  Consumer recorder;
  // This recorder belongs to the whole process and not to one document, so a document without an
  // override finds it through GetMacroRecorder.
  CoreQuorvaneDocument::SetProcessMacroRecorder(&recorder);
  FlagMessage message;
  EXPECT_EQ(doc->HandleMessage(&message), 0) << "consumed by the recorder";
  recorder.answer = 0;
  EXPECT_EQ(doc->HandleMessage(&message), 1);
  EXPECT_EQ(doc->dispatched.size(), 1u);
  // Has to be taken out before the test ends: the recorder is on this test's stack, and later
  // documents in the process would still call it.
  CoreQuorvaneDocument::SetProcessMacroRecorder(nullptr);
  doc->Release();
}

// A data record of the message form: the type signature, then the values.
template <class... V>
std::string Record(DWORD signature, V... values) {
  // The values are appended without padding in the order given, as raw bytes of the machine. After
  // a signature and one DWORD of 4 bytes each, a pointer starts at offset 8. For a text the record
  // gets the address and not the characters.
  std::string bytes = U32(signature);
  (bytes.append(reinterpret_cast<const char *>(&values), sizeof values), ...);
  return bytes;
}

class TextAction final : public Action {
 public:
  explicit TextAction(std::vector<std::string> *log) : m_log(log) {}
  STDMETHODIMP GetTypeId(LONG *id) override {
    *id = 1;
    return S_OK;
  }

 protected:
  bool DoImpl(bool &modified) override {
    // The entry tells an action that was run from one that was merely made.
    m_log->push_back("do");
    modified = true;
    return true;
  }
  bool UndoImpl(bool &) override { return true; }
  LONG FlagsImpl() override { return 0; }
  ZEL::String NameImpl() override { return ZEL::String(u"Comment text"); }

 private:
  std::vector<std::string> *m_log;
};

// Records what the event table's rows and the channel calculations reach.
class TableDoc : public TestDoc {
 public:
  std::vector<std::string> log;
  std::vector<ZEL::String> lines;
  // The calculation (its message id) whose first set-up raises box 0x800B000F.
  DWORD boxOnFirst = 0;
  // The time is cut to a whole number, so the log text doesn't depend on how a fraction is
  // printed.
  HRESULT StartSampling(double time, DWORD) override {
    log.push_back("start " + std::to_string(LONG(time)));
    return S_OK;
  }
  HRESULT StopSampling() override {
    log.push_back("stop");
    return S_OK;
  }
  IAction *MakeSetCommentTextAction(DWORD number, const ZEL::String &text) override {
    // Logged before the test for 0, so a request for a comment that doesn't exist is visible even
    // though no action follows.
    log.push_back("comment " + std::to_string(number) + " " + text.ToUtf8());
    if (number == 0) return nullptr;
    IAction *action = new TextAction(&log);
    action->AddRef();
    return action;
  }
  void ApplyChannelCalculation(IMessage *message, bool clear) override {
    DWORD id = 0;
    message->GetId(&id);
    log.push_back((clear ? "clear " : "set ") + std::to_string(id));
    if (!clear && id == boxOnFirst) {
      // Cleared before the box is raised, so the second set-up of the same calculation goes
      // through without one.
      boxOnFirst = 0;
      LONG result = 1, status = 0;
      AppMessageBoxRequest box{
          nullptr, u"No such channel", u"Calc", 0, LONG(0x800B000F), &result, 0, &status, 0};
      // The box is sent through the document's own event entry while the calculation is still
      // being set up, so the document learns of it before this call returns.
      OnObserverEvent(nullptr, kEventAppMessageBox, &box);
    }
  }
  void WriteStartupLog(const ZEL::String &line) override { lines.push_back(line); }
};

class SamplingOptions final : public qv::ImmortalObject<ISamplingController> {
 public:
  std::vector<VARIANT_BOOL> options;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISamplingController>(this, iid, out);
  }
  STDMETHODIMP_(LONG) IsIdle(DWORD, DWORD) override { return 1; }
  STDMETHODIMP_(LONG) CanChangeSettings() override { return 1; }
  STDMETHODIMP StartSampling(DWORD) override { return S_OK; }
  STDMETHODIMP StopSampling() override { return S_OK; }
  STDMETHODIMP GetGuard(IUnknown **g) override {
    *g = nullptr;
    return S_OK;
  }
  STDMETHODIMP SetOption(DWORD a, DWORD b, VARIANT_BOOL value) override {
    // Other options are accepted but not recorded, so the list shows this one alone.
    if (a == 0 && b == 0) options.push_back(value);
    return S_OK;
  }
  STDMETHODIMP RemoveObserver(IUnknown *) override { return S_OK; }
  STDMETHODIMP GetDevice(DWORD, IUnknown **d) override {
    *d = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetPendingHardwareSettings(IUnknown **s) override {
    *s = nullptr;
    return S_OK;
  }
  STDMETHODIMP SendChannelSettings(DWORD, IUnknown *, IUnknown *, DWORD) override { return S_OK; }
  STDMETHODIMP ConnectData(DWORD, IUnknown *) override { return S_OK; }
  STDMETHODIMP DoCommand(DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP Tick(DWORD, DWORD) override { return S_OK; }
};

TEST(CoreEvents, TableRowsActAndLetTheOfferGoOn) {
  TheApp();
  auto *doc = new TableDoc();
  SamplingOptions controller;
  doc->SetSamplingController(&controller);
  const DWORD start = VEKDynamicId<GUID_VEKSpace87D10240, 47>();
  const DWORD stop = VEKDynamicId<GUID_VEKSpace87D10240, 49>();
  const DWORD option = VEKDynamicId<GUID_VEKSpace87D10240, 50>();
  ASSERT_NE(start, 0u);
  // Text values of a record are the characters of a string of the system's own kind.
  const ZEL::String textValue(u"New text");
  const WCHAR *text = textValue.c_str();
  const std::string on = Record(0x1, DWORD(1)), off = Record(0x1, DWORD(0));
  const std::string comment = Record(0x71, DWORD(7), text);
  const std::string noComment = Record(0x71, DWORD(0), text);
  // The value isn't 0 and could pass for "on", but the signature 0x2 isn't the one the option row
  // expects, so the option stays unset.
  const std::string wrongForm = Record(0x2, LONG(1));
  struct Case {
    DWORD id;
    const std::string *data;
    std::vector<std::string> log;
    std::vector<VARIANT_BOOL> options;
  } cases[] = {
      {start, nullptr, {"start 0"}, {}},
      {stop, nullptr, {"stop"}, {}},
      {option, &on, {}, {VARIANT_TRUE}},
      {option, &off, {}, {VARIANT_FALSE}},
      {option, &wrongForm, {}, {}},  // not a boolean: the row reads nothing
      {VEKIds::SetCommentText, &comment, {"comment 7 New text", "do"}, {}},
      {VEKIds::SetCommentText,
       &noComment,
       {"comment 0 New text"},
       {}},  // no such comment: nothing runs
      {VEKIds::SetSelectionOld, nullptr, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    doc->log.clear();
    controller.options.clear();
    FlagMessage message;
    message.id = c.id;
    // A row without a record leaves the pointer null, and the message then fails its GetData call.
    message.data = c.data ? c.data->data() : nullptr;
    // The answer is 0 even for the rows that did something, so a message handled by the table
    // remains available to other handlers.
    EXPECT_EQ(doc->HandleTableMessage(&message), 0);
    EXPECT_EQ(doc->log, c.log);
    EXPECT_EQ(controller.options, c.options);
  }
  doc->Release();
}

TEST(CoreEvents, CalculationBoxIsLoggedNotShown) {
  TheApp();
  auto *doc = new TableDoc();
  // Values that the document wouldn't write itself: if they are unchanged, the request was left
  // alone.
  LONG result = 1, status = 5;
  AppMessageBoxRequest other{nullptr, u"Text", u"Caption", 0x10, LONG(TrevoDocCore::kBoxSaveFailed),
                             &result, 0,       &status,    0};
  EXPECT_EQ(doc->OnObserverEvent(nullptr, kEventAppMessageBox, &other), S_OK);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(status, 5);
  EXPECT_FALSE(doc->CalculationMessageSeen());
  EXPECT_TRUE(doc->lines.empty());

  // The copy differs from the request above in the box id alone, so the id is what decides about
  // the handling.
  AppMessageBoxRequest calc = other;
  calc.boxId = LONG(0x800B000F);
  // An event of another id reaches no row.
  doc->OnObserverEvent(nullptr, 0x80010006, &calc);
  EXPECT_EQ(status, 5);
  doc->OnObserverEvent(nullptr, kEventAppMessageBox, &calc);
  // Result 0 answers the box in the user's place. The status keeps its old bits and gets the top
  // one: 5 becomes 0x80000005.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(DWORD(status), 0x80000005u);
  EXPECT_TRUE(doc->CalculationMessageSeen());
  ASSERT_EQ(doc->lines.size(), 1u);
  const std::string line = doc->lines[0].ToUtf8();
  const size_t colon = line.find(": ");
  ASSERT_NE(colon, std::string::npos) << line;
  const std::string seconds = line.substr(0, colon);
  // At least five characters, as in "0.123". The check comes first because the next line counts
  // back four places from the end.
  ASSERT_GE(seconds.size(), 5u) << line;
  EXPECT_EQ(seconds[seconds.size() - 4], '.') << line;
  EXPECT_EQ(seconds.find_first_not_of("0123456789."), std::string::npos) << line;
  EXPECT_EQ(line.substr(colon), ": Caption: Text");
  // A request without result or status pointers is handled without them.
  calc.result = nullptr;
  calc.status = nullptr;
  // The two calls bring the count from 1 to 2: the request without pointers is still logged, and
  // the null request adds no line.
  doc->OnMessageBox(&calc);
  doc->OnMessageBox(nullptr);
  EXPECT_EQ(doc->lines.size(), 2u);
  doc->Release();
}

// Settings whose registrar holds stored messages by type.
class StoredSettings final : public MemSettings {
 public:
  std::vector<CComPtr<IMessage>> replayed, calculations;
  // Two kinds of stored messages are known, each under its own key; any other key gives an empty
  // list.
  std::vector<CComPtr<IMessage>> StoredMessages(const GUID &type) const override {
    if (type == kGuidelineValueKey) return replayed;
    if (type == kChannelCalcMessageSpace) return calculations;
    return {};
  }
};

TEST(CoreCalculations, ReplayThenApplyWithTheBoxRaisingOneLast) {
  TheApp();
  // The messages outlive the settings that hold them.
  FlagMessage replay, a, b, c;
  auto *doc = new TableDoc();
  auto settings = std::make_shared<StoredSettings>();
  replay.id = 1;
  a.id = 11;
  b.id = 12;
  c.id = 13;
  settings->replayed = {&replay};
  settings->calculations = {&a, &b, &c};
  doc->SetSettings(settings);
  // The second calculation, 12, raises the box at its first set-up.
  doc->boxOnFirst = 12;
  doc->SetUpChannelCalculations();
  // The stored message is replayed through the dispatch. The three calculations are applied
  // directly and don't show up there.
  EXPECT_EQ(doc->dispatched.size(), 1u);
  // Calculation 12 raises its box, so it is cleared and put off. 13 is set up in its turn, and 12
  // is tried again at the end, when the others are in place.
  EXPECT_EQ(doc->log,
            (std::vector<std::string>{"set 11", "set 12", "clear 12", "set 13", "set 12"}));
  // The second try raised no box, so one line was logged.
  EXPECT_EQ(doc->lines.size(), 1u);
  // Without settings nothing is applied.
  doc->log.clear();
  doc->SetSettings(nullptr);
  doc->SetUpChannelCalculations();
  EXPECT_TRUE(doc->log.empty());
  doc->Release();
}

// A command handler that records the commands and answers `answer`.
class Commands final : public qv::ImmortalObject<IVEKCommandHandler> {
 public:
  std::string name;
  // Must be set before the first command: Note writes through it without a test. The handlers
  // share one list, so it shows the order in which they were asked.
  std::vector<std::string> *log = nullptr;
  HRESULT answer = S_FALSE;
  explicit Commands(std::string n) : name(std::move(n)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKCommandHandler>(this, iid, out);
  }
  STDMETHODIMP OnCommand(DWORD id) override { return Note("command", id); }
  STDMETHODIMP EnableCommand(DWORD id, IVEKCommandEnabler *) override { return Note("enable", id); }
  // The kind becomes part of the entry, so id 7 with kind 6 reads "dispatch6 7" after the
  // handler's name.
  STDMETHODIMP DispatchCommand(DWORD id, DWORD kind, void *, DWORD) override {
    return Note("dispatch" + std::to_string(kind), id);
  }

 private:
  HRESULT Note(const std::string &what, DWORD id) {
    log->push_back(name + " " + what + " " + std::to_string(id));
    return answer;
  }
};

// The object the aggregate hands out as the document's command handler.
class HandlerObject final : public qv::ImmortalObject<IDocView> {
 public:
  IVEKCommandHandler *handler = nullptr;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // With no handler set, the object is still there but doesn't offer the command interface,
    // which is a case apart from having no object at all.
    if (handler && iid == IID_IVEKCommandHandler) {
      *out = handler;
      return S_OK;
    }
    return qv::QueryInterfaceList<IDocView>(this, iid, out);
  }
  QV_NOTIMPL(GetTitle, IZELString **)
  QV_NOTIMPL(CanClose, VARIANT_BOOL *)
  QV_NOTIMPL(Close)
  QV_NOTIMPL(SetViewNumber, DWORD)
  QV_NOTIMPL(GetViewNumber, DWORD *)
  QV_NOTIMPL(GetViewId, ULONGLONG *)
  QV_NOTIMPL(Activate)
  QV_NOTIMPL(GetViewClass, IViewClass **)
  QV_NOTIMPL(GetDocument, IDocument **)
  QV_NOTIMPL(Reserved12, IUnknown **)
};


TEST(CoreCommands, TheAggregatesHandlerFirstThenTheUserInterface) {
  TheApp();
  DocHolder doc;
  std::vector<std::string> log;
  Commands first("agg"), ui("ui");
  first.log = ui.log = &log;
  HandlerObject object;
  FakeAggregate aggregate;
  aggregate.activeView = &object;
  CComPtr<IVEKCommandHandler> face;
  // The command interface is a face of the document, and the query must give the same pointer as
  // CommandInterface.
  ASSERT_EQ(doc->QueryInterface(IID_IVEKCommandHandler, reinterpret_cast<void **>(&face.p)), S_OK);
  EXPECT_EQ(face.p, doc->CommandInterface());
  // S_OK from the aggregate's handler ends the search. With S_FALSE or a failure the user
  // interface is asked, and its answer is the result. When there is no user interface the result
  // is S_FALSE, even if the first handler answered E_FAIL.
  struct Case {
    bool aggregate, handler, userInterface;
    HRESULT aggAnswer, uiAnswer;
    HRESULT expected;
    std::vector<std::string> log;
  } cases[] = {
      {false, false, false, S_OK, S_OK, S_FALSE, {}},
      {true, true, true, S_OK, S_OK, S_OK, {"agg command 5"}},
      {true, true, true, S_FALSE, E_FAIL, E_FAIL, {"agg command 5", "ui command 5"}},
      {true, true, false, E_FAIL, S_OK, S_FALSE, {"agg command 5"}},
      {true, false, true, S_OK, S_OK, S_OK, {"ui command 5"}},
      {false, false, true, S_OK, S_FALSE, S_FALSE, {"ui command 5"}},
  };
  for (const Case &c : cases) {
    log.clear();
    doc->aggregate = c.aggregate ? &aggregate : nullptr;
    // Null takes the command interface away from the object while the aggregate itself stays.
    object.handler = c.handler ? &first : nullptr;
    doc->SetUserInterface(c.userInterface ? &ui : nullptr);
    first.answer = c.aggAnswer;
    ui.answer = c.uiAnswer;
    EXPECT_EQ(face->OnCommand(5), c.expected);
    EXPECT_EQ(log, c.log);
  }
  // Enabling and the menu kinds take the same way.
  doc->aggregate = &aggregate;
  object.handler = &first;
  doc->SetUserInterface(&ui);
  first.answer = S_FALSE;
  ui.answer = S_OK;
  log.clear();
  // The first handler answers S_FALSE, so both requests go on to the user interface, whose S_OK
  // comes back.
  EXPECT_EQ(face->EnableCommand(6, nullptr), S_OK);
  EXPECT_EQ(face->DispatchCommand(7, 6, nullptr, 0), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"agg enable 6", "ui enable 6", "agg dispatch6 7",
                                           "ui dispatch6 7"}));
  // The aggregate and both handlers are declared after the document and are destroyed before it,
  // so the pointers to them are cleared first.
  doc->aggregate = nullptr;
  doc->SetUserInterface(nullptr);
}

}  // namespace
