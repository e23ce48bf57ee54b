// Templates and file kinds: which template a path finds, the import template's filter, the
// list of openable kinds, the file descriptor, and an import through a fake importer.
#include "platform/testing/com_faces.h"
#include "trevo/docmanager/doctemplates.h"

#include <unistd.h>

#include <filesystem>

#include "trevo/docmanager/documentclass.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/docman_fixtures.h"
#include "trevo/testing/recording_fixture.h"
#include "trevo/testing/records_fixture.h"
#include "trevodoccore/diskbuffers.h"

using namespace dmtest;

namespace {

// An importer class: its descriptor and the importer face, optionally the ordering face.
class FakeImporter final : public qv::ImmortalObject<IDocFileDescr>,
                           public IDocImporter,
                           public IDocFileDescrOrder {
 public:
  // An order passed without ordered set stays out of sight: QueryInterface hands out the ordering
  // face only when ordered is true.
  FakeImporter(const char16_t *extension, LONG flags, LONG kind, bool ordered = false,
               LONG order = 0)
      : extension(extension), flags(flags), kind(kind), ordered(ordered), order(order) {}
  std::u16string extension;
  LONG flags, kind;
  bool ordered;
  LONG order;
  // Shows up in a template only for an importer with the ordering face. Without that face the
  // template's filter is built from the extension, as the two importers in
  // AnImportTemplateTakesItsFieldsFromTheDescriptor show.
  std::u16string filter = u"*.abc";
  HRESULT importAnswer = S_OK;
  std::vector<std::u16string> imported, opened;

  // The importer and ordering faces are answered by hand because the list at the end names
  // IDocFileDescr alone. Each cast picks the base whose method table the caller will use; storing
  // a plain this through the void pointer would give the wrong one. No reference is counted, since
  // AddRef and Release do nothing here.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IDocImporter) {
      *out = static_cast<IDocImporter *>(this);
      return S_OK;
    }
    if (ordered && iid == IID_IDocFileDescrOrder) {
      *out = static_cast<IDocFileDescrOrder *>(this);
      return S_OK;
    }
    return qv::QueryInterfaceList<IDocFileDescr>(this, iid, out);
  }
  // Fixed counts let a fake on the test's stack be handed to code that counts references: no
  // Release ever deletes it. In return the fake must outlive everything that still holds a pointer
  // to it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetExtension(IZELString **out) override {
    ZEL::String(extension.c_str()).GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP GetDescription(IZELString **out) override {
    ZEL::String(u"ABC File").GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP GetFlags(LONG *out) override {
    *out = flags;
    return S_OK;
  }
  STDMETHODIMP GetFileKind(LONG *out) override {
    *out = kind;
    return S_OK;
  }
  STDMETHODIMP GetUsageMask(LONG *out) override {
    *out = 0;
    return S_OK;
  }
  STDMETHODIMP GetFileFilter(IZELString **out) override {
    ZEL::String(filter.c_str()).GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP GetOrder(LONG *out) override {
    *out = order;
    return S_OK;
  }
  // Only notes the path, so a test can tell a file passed to OpenFile from one passed to
  // ImportInto.
  STDMETHODIMP OpenFile(IZELString *path, DWORD, DWORD, DWORD) override {
    opened.push_back(ZEL::String::FromInterface(path).ToStdWString());
    return S_OK;
  }
  // Reads one record of three samples when it answers S_OK.
  STDMETHODIMP ImportInto(IZELString *path, ITrevoData2 *data, IAutoTrevoDoc *document,
                          DWORD) override {
    // The path is noted before importAnswer is looked at, so a failing import is listed too.
    imported.push_back(ZEL::String::FromInterface(path).ToStdWString());
    gotDocument = document != nullptr;
    // The record is added only if the target really is a TrevoMemData. With another data class the
    // cast gives null, nothing is added, and importAnswer is still returned.
    if (auto *mem = dynamic_cast<ZELData::TrevoMemData *>(data); mem && importAnswer == S_OK)
      autotest::AddRecordsTo(mem, data, {{{1.0f, 2.0f, 3.0f}}});
    return importAnswer;
  }
  bool gotDocument = false;
};

// Takes the getter as a member pointer, so one helper serves both string fields. The HRESULT is
// dropped; a failing getter shows only through the text that is compared.
std::u16string Text(HRESULT (IDocFileDescr::*get)(IZELString **), IDocFileDescr *d) {
  ZEL::String s;
  (d->*get)(s.Out());
  return s.ToStdWString();
}

}  // namespace

// Runs without the default templates, so that a path can match only what the test itself
// registers. The flag is cleared before the base SetUp so that it already holds while that runs.
class MatchTest : public ManagerTest {
 protected:
  void SetUp() override {
    withDefaultTemplates = false;
    ManagerTest::SetUp();
  }
};

// Two steps decide: the filter must match the path, and among those templates one whose default
// extension also matches wins. For a.dat the filters of first and second both match, but "xyz"
// fails against "dat" while "d?t" fits, the '?' standing for one character. If no extension fits,
// as for old.zeldat, the filter match alone is enough.
TEST_F(MatchTest, APathFindsTheTemplateWhoseDefaultExtensionMatches) {
  TrevoDataDocTemplate *recording = MakeTemplate(head, u"*.zeltvo;*.zeldat", u"zeltvo");
  TrevoDataDocTemplate *first = MakeTemplate(head, u"*.dat;*.xyz", u"xyz");
  TrevoDataDocTemplate *second = MakeTemplate(head, u"*.dat", u"d?t");
  TrevoDataDocTemplate *star = MakeTemplate(head, u"*.lg*", u"lg*");
  TrevoDataDocTemplate *tail = MakeTemplate(head, u"*.rec", u"*ec");
  TrevoDataDocTemplate *hidden = MakeTemplate(head, u"*.hid", u"hid", owl::dtHidden);
  (void)hidden;
  struct Case {
    const char16_t *path;
    owl::TDocTemplate *found;
  } cases[] = {
      {u"/data/RUN.ZELTVO", recording},  // case ignored
      {u"/data/old.zeldat", recording},  // the filter decides, no default extension matches
      {u"/data/a.dat", second},          // both filters match, only the second's extension
      {u"/data/a.xyz", first},          {u"/data/a.lgx2", star},  // '*' at the end matches the rest
      {u"/data/a.rec", tail},     // '*' then the same number of characters at the end
      {u"/data/a.hid", nullptr},  // hidden templates are skipped
      {u"/data/a.txt", nullptr},
  };
  for (const Case &c : cases)
    EXPECT_EQ(manager->MatchTemplate(c.path), c.found) << ZEL::String(c.path).ToUtf8();
  // The array form answers indexes, -1 for none.
  owl::TDocTemplate *list[] = {first, second};
  // The index is the position in the array passed in, not a registration number. Entry 0 matches
  // a.dat by its filter only, so entry 1 with the fitting extension is answered.
  EXPECT_EQ(TrevoDocMan::FindTemplateIndex(u"/data/a.dat", list, 2), 1);
  // Neither filter in the array covers this path, so there is not even a filter match to fall back
  // on.
  EXPECT_EQ(TrevoDocMan::FindTemplateIndex(u"/data/a.zeltvo", list, 2), -1);
}

TEST_F(MatchTest, TheFirstMatchingPatternDecidesForATemplate) {
  // "*.z*" matches first; the later "*.zeltvo" is never consulted, so the default extension
  // "q" decides and fails; the second template's filter and extension match.
  TrevoDataDocTemplate *earlier = MakeTemplate(head, u"*.z*;*.zeltvo", u"q");
  TrevoDataDocTemplate *later = MakeTemplate(head, u"*.zeltvo", u"zeltvo");
  EXPECT_EQ(manager->MatchTemplate(u"/data/run.zeltvo"), later);
  // Neither default extension matching: the first template whose filter matched.
  EXPECT_EQ(manager->MatchTemplate(u"/data/run.zip"), earlier);
}

// The filter is the whole extension text with "*." put in front, and the default extension is the
// text up to the first ';' or '*'. So "abc;*.def" gives "*.abc;*.def" and "abc", and "ab*" gives
// "*.ab*" and "ab".
TEST(ImportFilter, TheExtensionIsCutBeforeItsFirstSeparator) {
  struct Case {
    const char16_t *extension, *filter, *defaultExt;
  } cases[] = {
      {u"abc;*.def", u"*.abc;*.def", u"abc"},
      {u"abc", u"*.abc", u"abc"},
      {u"ab*", u"*.ab*", u"ab"},
  };
  for (const Case &c : cases) {
    ZEL::String filter, ext;
    Trevo::ImportFilterAndExtension(ZEL::String(c.extension), filter, ext);
    EXPECT_EQ(filter.ToStdWString(), c.filter);
    EXPECT_EQ(ext.ToStdWString(), c.defaultExt);
  }
}

// Three importers cover the sources of a template's fields: the extension alone, the ordering
// face, and the file kind.
TEST_F(MatchTest, AnImportTemplateTakesItsFieldsFromTheDescriptor) {
  FakeImporter plain(u"abc;*.def", 1, 0x12345);
  auto *tpl = new ImportDocTemplate(&plain, head);
  EXPECT_EQ(std::u16string(tpl->GetFileFilter()), u"*.abc;*.def");
  EXPECT_EQ(std::u16string(tpl->GetDefaultExt()), u"abc");
  EXPECT_EQ(std::u16string(tpl->GetDescription()), u"ABC File");
  EXPECT_EQ(tpl->GetFlags(), Trevo::kImportTemplateFlags);
  // The registration list carries the same filter as GetFileFilter, so the two have to change
  // together.
  EXPECT_EQ(std::u16string(tpl->GetRegList().Lookup("docfilter")), u"*.abc;*.def");
  // 100 is the sort number of an import template whose importer has no ordering face.
  EXPECT_EQ(tpl->SortOrderNumber(), 100);
  EXPECT_FALSE(tpl->IsSettingsTemplate());
  // The cast is needed to compare like with like: the importer face is one of several bases of the
  // fake, and its address need not be that of the object.
  EXPECT_EQ(tpl->Importer(), static_cast<IDocImporter *>(&plain));

  FakeImporter ordered(u"abc", 1, 0, true, 7);
  ordered.filter = u"*.abc;*.abd";
  auto *second = new ImportDocTemplate(&ordered, head);
  // The extension "abc" alone would have given "*.abc". The second pattern shows that the filter
  // came from the descriptor.
  EXPECT_EQ(std::u16string(second->GetFileFilter()), u"*.abc;*.abd");
  EXPECT_EQ(second->SortOrderNumber(), 7);

  // The kind id makes this a settings template. The extension "set" and the description, which is
  // the same as for the other fakes, have no part in it.
  FakeImporter settingsKind(u"set", 1, LONG(Trevo::FileKindId(Trevo::kFileKindSettings)));
  EXPECT_TRUE((new ImportDocTemplate(&settingsKind, head))->IsSettingsTemplate());
}

TEST(RecordingTemplate, RegistrationAndSettingsTest) {
  TrevoDataDocTemplate &recording = RecordingTemplate();
  EXPECT_EQ(std::u16string(recording.GetFileFilter()), u"*.zeltvo;*.zeldat");
  EXPECT_EQ(std::u16string(recording.GetDefaultExt()), u"zeltvo");
  EXPECT_EQ(recording.GetFlags(), Trevo::kRecordingTemplateFlags);
  EXPECT_EQ(std::u16string(recording.GetRegList().Lookup("clsid")),
            u"{84E2F6BA-3A5A-45e7-B5D4-9B365EC52C17}");
  EXPECT_EQ(std::u16string(recording.GetViewName()), u"TrevoWindowView");
  EXPECT_FALSE(recording.IsSettingsTemplate());
  // A list head of its own keeps the settings template out of the lists other tests use. It is
  // declared before the template, which receives it by reference, and so is destroyed after it.
  owl::TDocTemplate *head = nullptr;
  TrevoDataDocTemplate settings(u"Settings", u"*.zelset", nullptr, u"ZELSET", 0,
                                owl::TApplication::GlobalModuleRef(), head);
  EXPECT_TRUE(settings.IsSettingsTemplate());
}

TEST(FileDescriptor, AnswersItsFieldsAndOnlyItsInterface) {
  CComPtr<IDocFileDescr> d;
  // Assigning to the raw member takes over the pointer Make returns without adding a reference;
  // the smart pointer's destructor releases it. The numbers 42, 11 and 10 all differ, so two
  // swapped fields would be noticed below.
  d.p = VEKFileDescriptor::Make(42, ZEL::String(u"zeltvo"), ZEL::String(u"Data"), 11, 10);
  // The first list holds the interfaces that must be answered, the second those that must be
  // refused.
  qv::testing::ExpectFaces(d, {QV_FACE(IUnknown, d.p), QV_FACE(IDocFileDescr, d.p)},
                           {&IID_IEnumUnknown, &IID_IStream});
  LONG v = 0;
  EXPECT_EQ(Text(&IDocFileDescr::GetExtension, d), u"zeltvo");
  EXPECT_EQ(Text(&IDocFileDescr::GetDescription, d), u"Data");
  d->GetFlags(&v);
  EXPECT_EQ(v, 11);
  d->GetFileKind(&v);
  EXPECT_EQ(v, 42);
  d->GetUsageMask(&v);
  EXPECT_EQ(v, 10);
  CComPtr<IDocFileDescrOrder> order;
  // The descriptor has no order of its own to offer, like a FakeImporter made with ordered false.
  EXPECT_EQ(d->QueryInterface(IID_IDocFileDescrOrder, reinterpret_cast<void **>(&order.p)),
            E_NOINTERFACE);
}

// Three kinds are expected: the fake importer's, the recordings' and the settings'. The "*.qqq"
// template adds none, although it is attached and an importer with that extension is listed,
// because that importer's flag bit 0 is clear.
TEST_F(ManagerTest, FileKindsOfTheOpenableTemplates) {
  FakeImporter abc(u"abc", 1, 0x9999, true, -1);  // orders before the others
  FakeImporter undeclared(u"qqq", 0, 0);          // flag bit 0 clear: names no kind
  manager->importers.Add(&abc);
  manager->importers.Add(&undeclared);
  manager->AttachTemplate(*new ImportDocTemplate(&abc, head));
  manager->AttachTemplate(*MakeTemplate(head, u"*.qqq", u"qqq"));  // no importer declares it
  InterfaceArray<IDocFileDescr> kinds{8};
  ASSERT_TRUE(manager->CollectFileKinds(kinds));
  ASSERT_EQ(kinds.GetCount(), 3u);
  // The importer's own descriptor object is handed out, not a copy, so the caller's pointer leads
  // straight to the fake.
  EXPECT_EQ(kinds.GetAt(0), static_cast<IDocFileDescr *>(&abc));
  LONG kind = 0;
  kinds.GetAt(1)->GetFileKind(&kind);
  EXPECT_EQ(DWORD(kind), Trevo::FileKindId(Trevo::kFileKindRecording));
  // For recordings the extension field holds the complete filter with both patterns, not a bare
  // extension as in an importer's descriptor.
  EXPECT_EQ(Text(&IDocFileDescr::GetExtension, kinds.GetAt(1)), u"*.zeltvo;*.zeldat");
  EXPECT_EQ(Text(&IDocFileDescr::GetDescription, kinds.GetAt(1)), u"Quorvane File");
  kinds.GetAt(2)->GetFileKind(&kind);
  EXPECT_EQ(DWORD(kind), Trevo::FileKindId(Trevo::kFileKindSettings));
  // The importers live on this stack: the manager lets them go before they end.
  manager->importers.RemoveRange(0, manager->importers.GetCount(), true);
}

TEST_F(ManagerTest, AnImportTemplateOpensThroughItsImporterAndBecomesARecording) {
  // mkdtemp writes the generated name over the X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char folder[] = "/tmp/qv_import_buffers-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  Trevo::SetDiskBufferRoot(ZEL::String::FromUtf8(folder));
  // A destructor does the cleanup because a failing ASSERT returns from the test at once. It
  // resets the buffer root before removing the folder, so the root never names a folder that is
  // gone.
  struct Restore {
    std::string folder;
    ~Restore() {
      Trevo::SetDiskBufferRoot(ZEL::String());
      std::filesystem::remove_all(folder);
    }
  } restore{folder};
  FakeImporter abc(u"abc", 1, 0x9999);
  auto *tpl = new ImportDocTemplate(&abc, head);
  manager->AttachTemplate(*tpl);
  owl::TDocument *doc = manager->CreateDoc(tpl, u"/tmp/qv_dm/run.abc");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(abc.imported, std::vector<std::u16string>{u"/tmp/qv_dm/run.abc"});
  // The import template is only the way in: once the importer has read the file, the document
  // belongs to the recording template.
  EXPECT_EQ(doc->GetTemplate(), &RecordingTemplate());
  // A foreign kind marks the document changed, so that it is saved in the own format.
  EXPECT_TRUE(doc->IsDirty());
  // The importer read into data of its own, in a disk buffer; its record was appended.
  EXPECT_TRUE(abc.gotDocument);
  DocDataInfo *data = static_cast<DTrevoDocument *>(doc)->DataInfo();
  ASSERT_EQ(data->RecordCount(), 1u);
  // Three is the number of samples in the single record that ImportInto adds.
  EXPECT_EQ(data->RecordAt(0)->length, 3);
  ASSERT_EQ(data->ImportedStreams().size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this asks whether the
  // buffer's file name begins with the temporary folder.
  EXPECT_EQ(data->ImportedStreams()[0]->FileName().ToUtf8().rfind(std::string(folder), 0), 0u);

  abc.importAnswer = E_FAIL;
  EXPECT_EQ(manager->CreateDoc(tpl, u"/tmp/qv_dm/bad.abc"), nullptr);
  // The one document left is the earlier successful import; the failed one was not kept.
  EXPECT_EQ(manager->GetDocumentCount(), 1);

  // A kind the importer opens itself makes no document.
  abc.flags = 0x21;
  // The value 0x21 keeps bit 0 and adds 0x20, and with it the path goes to OpenFile instead of
  // ImportInto. CreateDoc answers null here although nothing failed, so null alone does not tell a
  // caller that there was an error.
  EXPECT_EQ(manager->CreateDoc(tpl, u"/tmp/qv_dm/self.abc"), nullptr);
  EXPECT_EQ(abc.opened, std::vector<std::u16string>{u"/tmp/qv_dm/self.abc"});
}

TEST_F(ManagerTest, SavingAsWritesTheDocumentUnderTheNewPathOrAnswersEFail) {
  namespace fs = std::filesystem;
  Trevo::DocumentClass documentClass;
  TrevoDocumentClass::SetInstance(&documentClass);
  // Declared after documentClass and therefore destroyed before it: the global instance pointer is
  // cleared while the object it names still exists, also when an ASSERT leaves early.
  struct Uninstall {
    ~Uninstall() { TrevoDocumentClass::SetInstance(nullptr); }
  } uninstall;
  // Has to run before BuildRecording, which is given the default settings by reference.
  documentClass.LoadDefaultSettings();
  // The process id keeps test runs that overlap apart, and the removal clears what an earlier
  // process with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("qv_saveas_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const ZEL::String opened = ZEL::String::FromUtf8((dir / "opened.zeltvo").string());
  // A fatal failure inside a helper only ends the helper. This wrapper ends the test as well, so
  // that it does not go on without its recording.
  ASSERT_NO_FATAL_FAILURE(BuildRecording(opened, *documentClass.DefaultSettings()));
  owl::TDocument *doc = manager->CreateDoc(recording, opened.c_str());
  ASSERT_NE(doc, nullptr);
  const ZEL::String target = ZEL::String::FromUtf8((dir / "saved.zeltvo").string());
  EXPECT_EQ(recording->SaveDocAs(*doc, target, 0), S_OK);
  EXPECT_GT(fs::file_size(dir / "saved.zeltvo"), 0u);
  // The next line builds a string from this pointer, which must not be null.
  ASSERT_NE(doc->GetDocPath(), nullptr);
  EXPECT_EQ(std::u16string(doc->GetDocPath()), target.ToStdWString());
  EXPECT_FALSE(doc->IsDirty());

  // A folder that does not exist: the failure is reported once and answered E_FAIL.
  const size_t before = app.boxes.size() + plainBoxes.size();
  EXPECT_EQ(recording->SaveDocAs(*doc, ZEL::String::FromUtf8((dir / "none" / "x.zeltvo").string()),
                                 0),
            E_FAIL);
  EXPECT_EQ(app.boxes.size() + plainBoxes.size(), before + 1);
  // Saving does not create missing folders on the way to the target.
  EXPECT_FALSE(fs::exists(dir / "none"));
  EXPECT_EQ(recording->SaveDocAs(*doc, ZEL::String(), 0), E_FAIL);
  fs::remove_all(dir);
}

namespace {

// A provider that refuses every file and counts the opens it is asked for.
class RefusingProvider final : public qv::ImmortalObject<ILockBytesProvider> {
 public:
  int opens = 0;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ILockBytesProvider>(this, iid, out);
  }
  // Not counted, so that opens stands for open requests alone. As usual in COM, the out pointer is
  // nulled on failure to keep the caller from using a stale one.
  STDMETHODIMP CreateLockBytes(const GUID *, const WCHAR *, DWORD, LONG, DWORD,
                               ILockBytes **result) override {
    *result = nullptr;
    return E_FAIL;
  }
  STDMETHODIMP OpenLockBytes(const GUID *, const WCHAR *, DWORD, DWORD, DWORD,
                             ILockBytes **result) override {
    // Counted before the refusal, since the request itself is what the test wants to see.
    ++opens;
    *result = nullptr;
    return STG_E_FILENOTFOUND;
  }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP GetKindFlags(IUnknown *, LONG *) override { return E_NOTIMPL; }
};

}  // namespace

TEST_F(ManagerTest, ALockBytesTemplateOpensThroughItsProvider) {
  // Supplies only the descriptive side, such as the extension "lbx" behind the filter "*.lbx".
  // Reading the file is left to the provider.
  FakeImporter kind(u"lbx", 1, 0x9998);
  RefusingProvider provider;
  auto *tpl = new TrevoDocTemplateLockBytes(&kind, &provider, head);
  manager->AttachTemplate(*tpl);
  EXPECT_EQ(std::u16string(tpl->GetFileFilter()), u"*.lbx");
  // The file is asked of the provider; its refusal fails the open and no document stays.
  EXPECT_EQ(manager->CreateDoc(tpl, u"/tmp/qv_dm/store.lbx"), nullptr);
  // A lower bound, because the number of attempts is not part of the rule; at least one must reach
  // the provider.
  EXPECT_GE(provider.opens, 1);
  EXPECT_EQ(manager->GetDocumentCount(), 0);
  // The importer face of the same object is never used to read: the provider's refusal ends the
  // open without a second way in.
  EXPECT_EQ(kind.imported.size(), 0u);
}
