// Templates and file kinds: which template a path finds, the import template's filter, the
// list of openable kinds, the file descriptor, and an import through a fake importer.
#include "trevo/doctemplates.h"

#include "trevo/tests/docman_fixtures.h"
#include "trevo/trevodocument.h"

using namespace dmtest;

namespace {

// An importer class: its descriptor and the importer face, optionally the ordering face.
class FakeImporter final : public qv::ImmortalObject<IDocFileDescr>,
                           public IDocImporter,
                           public IDocFileDescrOrder {
 public:
  // The ordered argument decides whether QueryInterface offers the ordering face at all; order
  // matters only when it does. The fields are public so that a test can change the answers between
  // two calls on the same importer.
  FakeImporter(const char16_t *extension, LONG flags, LONG kind, bool ordered = false,
               LONG order = 0)
      : extension(extension), flags(flags), kind(kind), ordered(ordered), order(order) {}
  std::u16string extension;
  LONG flags, kind;
  bool ordered;
  LONG order;
  std::u16string filter = u"*.abc";
  // What ImportInto returns. Setting a failure code here lets a test follow the manager's path for
  // a failed import.
  HRESULT importAnswer = S_OK;
  std::vector<std::u16string> imported, opened;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // Each face is a separate base with its own vtable, so the pointer must be cast to the exact
    // interface before it is stored through void**. No reference is added, because the counts
    // below are fixed.
    if (iid == IID_IDocImporter) {
      *out = static_cast<IDocImporter *>(this);
      return S_OK;
    }
    // An importer made without ordering falls through to the list below, which is asked for
    // IDocFileDescr alone, so a template sees an importer that states no order.
    if (ordered && iid == IID_IDocFileDescrOrder) {
      *out = static_cast<IDocFileDescrOrder *>(this);
      return S_OK;
    }
    return qv::QueryInterfaceList<IDocFileDescr>(this, iid, out);
  }
  // One override serves all three bases, two of which bring no implementation of their own. The
  // constant answers mean that releasing a reference does not delete the object, which the tests
  // keep on their stack.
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
  STDMETHODIMP OpenFile(IZELString *path, DWORD, DWORD, DWORD) override {
    // Kept apart from the imported list, so that a test can tell whether the manager handed the
    // file over whole or imported it into a document.
    opened.push_back(ZEL::String::FromInterface(path).ToStdWString());
    return S_OK;
  }
  STDMETHODIMP ImportInto(IDocument *, IZELString *path, DWORD) override {
    // The path is recorded before the answer is given, so a refused import is listed too.
    imported.push_back(ZEL::String::FromInterface(path).ToStdWString());
    return importAnswer;
  }
};

// The getter is passed as a member pointer, so one helper reads any descriptor text that comes
// back through an IZELString out-parameter.
std::u16string Text(HRESULT (IDocFileDescr::*get)(IZELString **), IDocFileDescr *d) {
  ZEL::String s;
  (d->*get)(s.Out());
  return s.ToStdWString();
}

}  // namespace

class MatchTest : public ManagerTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, so that the choice is already in place while the manager is
    // being prepared.
    withDefaultTemplates = false;
    ManagerTest::SetUp();
  }
};

TEST_F(MatchTest, APathFindsTheTemplateWhoseDefaultExtensionMatches) {
  TrevoDataDocTemplate *recording = MakeTemplate(head, u"*.zeltvo;*.zeldat", u"zeltvo");
  // Shares "*.dat" with the next template and is made before it. For a.dat its extension "xyz"
  // fails while "d?t" matches, so a matching default extension outranks the order of creation.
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
  // The index counts within the array passed in: second stands at position 1.
  EXPECT_EQ(TrevoDocMan::FindTemplateIndex(u"/data/a.dat", list, 2), 1);
  // The manager has a recording template for this extension, but the array does not, so nothing
  // outside the given list is consulted.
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

// The filter is "*." put before the whole extension text, while the default extension ends at the
// first ';' or '*'. So "ab*" filters as "*.ab*" but gives "ab", which can stand in a file name.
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

TEST_F(MatchTest, AnImportTemplateTakesItsFieldsFromTheDescriptor) {
  FakeImporter plain(u"abc;*.def", 1, 0x12345);
  auto *tpl = new ImportDocTemplate(&plain, head);
  // The fake's own filter field holds just "*.abc", so the "*.def" part shows that the filter was
  // built from the extension text. That is what an importer without the ordering face gets.
  EXPECT_EQ(std::u16string(tpl->GetFileFilter()), u"*.abc;*.def");
  EXPECT_EQ(std::u16string(tpl->GetDefaultExt()), u"abc");
  EXPECT_EQ(std::u16string(tpl->GetDescription()), u"ABC File");
  EXPECT_EQ(tpl->GetFlags(), Trevo::kImportTemplateFlags);
  EXPECT_EQ(std::u16string(tpl->GetRegList().Lookup("docfilter")), u"*.abc;*.def");
  // The order number expected when the importer offers no ordering face.
  EXPECT_EQ(tpl->SortOrderNumber(), 100);
  EXPECT_FALSE(tpl->IsSettingsTemplate());
  // The cast picks the importer base inside the object, whose address differs from that of the
  // descriptor base, so both sides name the same face.
  EXPECT_EQ(tpl->Importer(), static_cast<IDocImporter *>(&plain));

  FakeImporter ordered(u"abc", 1, 0, true, 7);
  ordered.filter = u"*.abc;*.abd";
  auto *second = new ImportDocTemplate(&ordered, head);
  // The extension is "abc" alone, so "*.abd" can only have come from the importer's filter field,
  // which counts here because the ordering face is present.
  EXPECT_EQ(std::u16string(second->GetFileFilter()), u"*.abc;*.abd");
  EXPECT_EQ(second->SortOrderNumber(), 7);

  // Here the file kind marks the template as one for settings; the plain importer above, with kind
  // 0x12345, is not one.
  FakeImporter settingsKind(u"set", 1, LONG(Trevo::FileKindId(Trevo::kFileKindSettings)));
  EXPECT_TRUE((new ImportDocTemplate(&settingsKind, head))->IsSettingsTemplate());
}

TEST(RecordingTemplate, RegistrationAndSettingsTest) {
  // A shared object rather than a fresh one: the import test below compares a document's template
  // with its address. This test therefore only reads it.
  TrevoDataDocTemplate &recording = RecordingTemplate();
  EXPECT_EQ(std::u16string(recording.GetFileFilter()), u"*.zeltvo;*.zeldat");
  EXPECT_EQ(std::u16string(recording.GetDefaultExt()), u"zeltvo");
  EXPECT_EQ(recording.GetFlags(), Trevo::kRecordingTemplateFlags);
  EXPECT_EQ(std::u16string(recording.GetRegList().Lookup("clsid")),
            u"{84E2F6BA-3A5A-45e7-B5D4-9B365EC52C17}");
  EXPECT_EQ(std::u16string(recording.GetViewName()), u"TrevoWindowView");
  EXPECT_FALSE(recording.IsSettingsTemplate());
  // Declared before the template, so it still exists when the template is destroyed at the end of
  // the test.
  owl::TDocTemplate *head = nullptr;
  TrevoDataDocTemplate settings(u"Settings", u"*.zelset", nullptr, u"ZELSET", 0,
                                owl::TApplication::GlobalModuleRef(), head);
  EXPECT_TRUE(settings.IsSettingsTemplate());
}

TEST(FileDescriptor, AnswersItsFieldsAndOnlyItsInterface) {
  CComPtr<IDocFileDescr> d;
  // The arguments are kind, extension, description, flags and usage mask. The numbers 42, 11 and
  // 10 all differ, so a getter that answers from the wrong field is caught. Assigning to d.p takes
  // over the returned reference without adding one.
  d.p = VEKFileDescriptor::Make(42, ZEL::String(u"zeltvo"), ZEL::String(u"Data"), 11, 10);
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
  EXPECT_EQ(d->QueryInterface(IID_IDocFileDescrOrder, reinterpret_cast<void **>(&order.p)),
            E_NOINTERFACE);
}

TEST_F(ManagerTest, FileKindsOfTheOpenableTemplates) {
  FakeImporter abc(u"abc", 1, 0x9999, true, -1);  // orders before the others
  FakeImporter undeclared(u"qqq", 0, 0);          // flag bit 0 clear: names no kind
  manager->importers.Add(&abc);
  manager->importers.Add(&undeclared);
  manager->AttachTemplate(*new ImportDocTemplate(&abc, head));
  manager->AttachTemplate(*MakeTemplate(head, u"*.qqq", u"qqq"));  // no importer declares it
  InterfaceArray<IDocFileDescr> kinds{8};
  ASSERT_TRUE(manager->CollectFileKinds(kinds));
  // The three are the fake importer, the recording and the settings. The "*.qqq" template adds
  // none, because the importer with that extension has flag bit 0 clear.
  ASSERT_EQ(kinds.GetCount(), 3u);
  // The list holds the importer's own descriptor, not a copy. It comes first because its order is
  // -1.
  EXPECT_EQ(kinds.GetAt(0), static_cast<IDocFileDescr *>(&abc));
  LONG kind = 0;
  kinds.GetAt(1)->GetFileKind(&kind);
  EXPECT_EQ(DWORD(kind), Trevo::FileKindId(Trevo::kFileKindRecording));
  // For the recording, the descriptor's extension text is the template's whole filter, not the
  // single default extension.
  EXPECT_EQ(Text(&IDocFileDescr::GetExtension, kinds.GetAt(1)), u"*.zeltvo;*.zeldat");
  EXPECT_EQ(Text(&IDocFileDescr::GetDescription, kinds.GetAt(1)), u"Quorvane File");
  kinds.GetAt(2)->GetFileKind(&kind);
  EXPECT_EQ(DWORD(kind), Trevo::FileKindId(Trevo::kFileKindSettings));
  // The importers live on this stack: the manager lets them go before they end.
  manager->importers.RemoveRange(0, manager->importers.GetCount(), true);
}

TEST_F(ManagerTest, AnImportTemplateOpensThroughItsImporterAndBecomesARecording) {
  FakeImporter abc(u"abc", 1, 0x9999);
  auto *tpl = new ImportDocTemplate(&abc, head);
  manager->AttachTemplate(*tpl);
  owl::TDocument *doc = manager->CreateDoc(tpl, u"/tmp/qv_dm/run.abc");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(abc.imported, std::vector<std::u16string>{u"/tmp/qv_dm/run.abc"});
  // The document was created from the import template but ends up attached to the recording
  // template.
  EXPECT_EQ(doc->GetTemplate(), &RecordingTemplate());
  // A foreign kind marks the document changed, so that it is saved in the own format.
  EXPECT_TRUE(doc->IsDirty());

  abc.importAnswer = E_FAIL;
  EXPECT_EQ(manager->CreateDoc(tpl, u"/tmp/qv_dm/bad.abc"), nullptr);
  // The one document left is the earlier successful import; the failed one is not counted.
  EXPECT_EQ(manager->GetDocumentCount(), 1);

  // A kind the importer opens itself makes no document.
  abc.flags = 0x21;
  EXPECT_EQ(manager->CreateDoc(tpl, u"/tmp/qv_dm/self.abc"), nullptr);
  EXPECT_EQ(abc.opened, std::vector<std::u16string>{u"/tmp/qv_dm/self.abc"});
}

TEST_F(ManagerTest, SavingAsIsNotBuiltYet) {
  owl::TDocument *doc = NewDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(recording->SaveDocAs(*doc, ZEL::String(u"/tmp/qv_dm/x.zeltvo"), 0), E_NOTIMPL);
}

namespace {

// A provider that refuses every file and counts the opens it is asked for.
class RefusingProvider final : public qv::ImmortalObject<ILockBytesProvider> {
 public:
  int opens = 0;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ILockBytesProvider>(this, iid, out);
  }
  STDMETHODIMP CreateLockBytes(const GUID *, const WCHAR *, DWORD, LONG, DWORD,
                               ILockBytes **result) override {
    *result = nullptr;
    // A refused create is not counted, so a rise in opens proves that an existing file was asked
    // for.
    return E_FAIL;
  }
  STDMETHODIMP OpenLockBytes(const GUID *, const WCHAR *, DWORD, DWORD, DWORD,
                             ILockBytes **result) override {
    ++opens;
    *result = nullptr;
    return STG_E_FILENOTFOUND;
  }
};

}  // namespace

TEST_F(ManagerTest, ALockBytesTemplateOpensThroughItsProvider) {
  // Supplies the template's extension and file kind; the provider is what gets asked for the file.
  FakeImporter kind(u"lbx", 1, 0x9998);
  RefusingProvider provider;
  auto *tpl = new TrevoDocTemplateLockBytes(&kind, &provider, head);
  manager->AttachTemplate(*tpl);
  EXPECT_EQ(std::u16string(tpl->GetFileFilter()), u"*.lbx");
  // The file is asked of the provider; its refusal fails the open and no document stays.
  EXPECT_EQ(manager->CreateDoc(tpl, u"/tmp/qv_dm/store.lbx"), nullptr);
  // At least one, because the test does not fix how many times the open is attempted.
  EXPECT_GE(provider.opens, 1);
  EXPECT_EQ(manager->GetDocumentCount(), 0);
  // The fake does offer the importer face, so an empty list shows that this template opens without
  // going through ImportInto.
  EXPECT_EQ(kind.imported.size(), 0u);
}
