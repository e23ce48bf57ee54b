// Child documents saved into and loaded from the parent's own compound file.
#include <cstring>
#include <set>

#include "framework/framework_res.h"
#include "framework/testing/addonservice.h"
#include "framework/tests/documents_fixtures.h"
#include "platform/testing/bounded.h"
#include "platform/win/window.h"
#include "storage/zelstg.h"

namespace {

using namespace doctest;

const GUID kStreamPart = qv::MakeGuid("{6C1D2E40-0A11-4B52-9C3D-300000000001}");
const GUID kStoragePart = qv::MakeGuid("{6C1D2E40-0A11-4B52-9C3D-300000000002}");
const GUID kForeign = qv::MakeGuid("{6C1D2E40-0A11-4B52-9C3D-3000000000FF}");
const GUID kParent = qv::MakeGuid("{6C1D2E40-0A11-4B52-9C3D-300000000003}");
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

std::string Bytes(const GUID &guid, const std::string &text) {
  std::string b(reinterpret_cast<const char *>(&guid), 16);
  uint32_t n = uint32_t(text.size());
  b.append(reinterpret_cast<const char *>(&n), 4);
  return b + text;
}

void PutStream(IStorage *in, const char16_t *name, const std::string &bytes) {
  CComPtr<IStream> s;
  ASSERT_EQ(in->CreateStream(name, kRW | STGM_CREATE, 0, 0, &s.p), S_OK);
  ASSERT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
}

CComPtr<IStorage> Children(IStorage *storage, bool create = false) {
  CComPtr<IStorage> children;
  if (create)
    storage->CreateStorage(u"ChildDocuments", kRW | STGM_CREATE, 0, 0, &children.p);
  else
    storage->OpenStorage(u"ChildDocuments", nullptr, kRW, nullptr, 0, &children.p);
  return children;
}

std::string StreamBytes(IStorage *in, const char16_t *name) {
  CComPtr<IStream> s;
  if (FAILED(in->OpenStream(name, nullptr, kRW, 0, &s.p))) return "<none>";
  std::string b;
  char buffer[64];
  ULONG n = 0;
  while (SUCCEEDED(s->Read(buffer, sizeof buffer, &n)) && n) b.append(buffer, n);
  return b;
}

std::set<std::u16string> Names(IStorage *in) {
  std::set<std::u16string> names;
  CComPtr<IEnumSTATSTG> items;
  if (!in || FAILED(in->EnumElements(0, nullptr, 0, &items.p))) return names;
  STATSTG stat{};
  while (items->Next(1, &stat, nullptr) == S_OK) {
    names.insert(stat.pwcsName);
    CoTaskMemFree(stat.pwcsName);
  }
  return names;
}

class Persist : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    for (DocClass *c : {&streams, &storages}) {
      c->partLoadAnswer = S_OK;
      c->made.clear();
      ASSERT_TRUE(SUCCEEDED(
          VEK::GetClassRegistry()->RegisterClassObject(static_cast<ICustomDocClass *>(c))));
    }
  }
  void TearDown() override {
    for (auto &d : docs) d->AsDocument()->Close();
    docs.clear();
    streams.made.clear();
    storages.made.clear();
  }
  Doc *Parent() {
    docs.push_back(NewDoc(static_cast<ICustomDocClass *>(&parents)));
    return docs.back();
  }
  static CComPtr<IPersistStorageDocument> Persistence(Doc *d) {
    CComPtr<IPersistStorageDocument> p;
    d->QueryInterface(&p.p);
    return p;
  }
  static CComPtr<IDocumentSite> Site(Doc *d) {
    CComPtr<IDocumentSite> s;
    d->QueryInterface(&s.p);
    return s;
  }
  static DocumentAggBase *AggregateOf(Doc *d) {
    return static_cast<DocumentAggBase *>(static_cast<DocumentSite *>(Site(d).p));
  }
  // A child of the class with a part at index 0 holding the text.
  Doc *ChildWithPart(Doc *parent, DocClass &c, const std::string &text,
                     const char16_t *name = u"") {
    CComPtr<Doc> child = NewChild(parent, static_cast<ICustomDocClass *>(&c));
    CComPtr<IUnknown> part;
    if (&c == &streams) {
      auto *p = new StreamPart(c.partClass);
      p->text = text;
      part = static_cast<IPersistStream *>(p);
    } else {
      auto *p = new StoragePart(c.partClass);
      p->text = text;
      part = static_cast<IPersistStorage *>(p);
    }
    EXPECT_EQ(Site(parent)->AddPart(child->AsDocument(), 0, part, 0,
                                    ZEL::String(name).AsInterface(), nullptr),
              S_OK);
    return child;
  }

  // The registry keeps the classes it is given: they live as long as the process.
  static DocClass &Static(const char *name, const GUID &part, DWORD flags = 0) {
    static auto *all = new std::vector<DocClass *>;
    for (DocClass *c : *all)
      if (c->partClass == part) return *c;
    all->push_back(new DocClass(name, part, flags));
    return *all->back();
  }
  DocClass &parents = Static("Parent Class", kParent);
  DocClass &streams = Static("Stream Class", kStreamPart);
  DocClass &storages = Static("Storage Class", kStoragePart);
  std::vector<CComPtr<Doc>> docs;
};

TEST_F(Persist, TwoChildrenRoundTripThroughTheCompoundFile) {
  Doc *parent = Parent();
  ChildWithPart(parent, streams, "alpha");
  ChildWithPart(parent, storages, "beta");
  CComPtr<IStorage> file = NewStorage();
  ASSERT_EQ(Persistence(parent)->Save(file, FALSE, 0, TRUE), S_OK);

  // The layout: a stream element of class GUID and data, a storage element with its class.
  CComPtr<IStorage> children = Children(file);
  ASSERT_TRUE(children);
  EXPECT_EQ(Names(children), (std::set<std::u16string>{u"ZELStdPart0", u"ZELStdPart1"}));
  EXPECT_EQ(StreamBytes(children, u"ZELStdPart0"), Bytes(kStreamPart, "alpha"));
  CComPtr<IStorage> element;
  ASSERT_EQ(children->OpenStorage(u"ZELStdPart1", nullptr, kRW, nullptr, 0, &element.p), S_OK);
  CLSID stored{};
  ReadClassStg(element, &stored);
  EXPECT_EQ(stored, kStoragePart);
  EXPECT_EQ(StreamBytes(element, u"data"), "beta");
  element.Release();
  children.Release();

  Doc *loaded = Parent();
  ASSERT_EQ(Persistence(loaded)->Load(file, 0, 0), S_OK);
  EXPECT_TRUE(app.boxes.empty());
  ASSERT_EQ(streams.made.size(), 1u);
  ASSERT_EQ(storages.made.size(), 1u);
  auto *text =
      static_cast<StreamPart *>(static_cast<IPersistStream *>(streams.made[0]->parts.at(0).p));
  EXPECT_EQ(text->text, "alpha");
  auto *box =
      static_cast<StoragePart *>(static_cast<IPersistStorage *>(storages.made[0]->parts.at(0).p));
  EXPECT_EQ(box->text, "beta");
  // The children are the loaded document's, named after their elements.
  CComPtr<IDocument> parentOfChild;
  streams.made[0]->AsDocument()->GetParentDocument(&parentOfChild.p);
  EXPECT_EQ(parentOfChild.p, loaded->AsDocument());
  EXPECT_EQ(AggregateOf(loaded)->NextStandardPartNumber(), 2);
  ZEL::String text0;
  streams.made[0]->GetText(text0.Out());
  EXPECT_EQ(text0.ToStdWString(), u"ZELStdPart0");
}

TEST_F(Persist, UninstalledElementsAreCarriedOverAndExcludedNamesDropped) {
  CComPtr<IStorage> earlier = NewStorage();
  {
    CComPtr<IStorage> children = Children(earlier, true);
    PutStream(children, u"Foreign", Bytes(kForeign, "keep me"));
    PutStream(children, u"ZELStdPart3", Bytes(kStreamPart, "three"));
    PutStream(children, u"ZELStdPart7", Bytes(kStreamPart, "seven"));
  }
  Doc *parent = Parent();
  ASSERT_EQ(Persistence(parent)->Load(earlier, 0, 0), S_OK);
  EXPECT_EQ(streams.made.size(), 2u);
  EXPECT_EQ(AggregateOf(parent)->NextStandardPartNumber(), 8);
  ZEL::String given;
  CComPtr<Doc> fresh = NewChild(parent, static_cast<ICustomDocClass *>(&streams));
  CComPtr<IPersistStream> part(new StreamPart(kStreamPart));
  ASSERT_EQ(Site(parent)->AddPart(fresh->AsDocument(), 0, part, 0, nullptr, given.Out()), S_OK);
  EXPECT_EQ(given.ToStdWString(), u"ZELStdPart8");
  ASSERT_EQ(Site(parent)->ExcludeName(ZEL::String(u"ZELStdPart7").AsInterface()), S_OK);

  CComPtr<IStorage> later = NewStorage();
  ASSERT_EQ(Persistence(parent)->Save(later, FALSE, 0, TRUE), S_OK);
  CComPtr<IStorage> children = Children(later);
  EXPECT_EQ(Names(children),
            (std::set<std::u16string>{u"Foreign", u"ZELStdPart3", u"ZELStdPart8"}));
  EXPECT_EQ(StreamBytes(children, u"Foreign"), Bytes(kForeign, "keep me"));
  EXPECT_EQ(StreamBytes(children, u"ZELStdPart3"), Bytes(kStreamPart, "three"));
  children.Release();
  ASSERT_EQ(Persistence(parent)->SaveCompleted(later, 0, 0), S_OK);
  EXPECT_TRUE(AggregateOf(parent)->ExcludedNames().empty());
}

TEST_F(Persist, FailingElementsGiveOneBoxAndTheUnreadResult) {
  CComPtr<IStorage> file = NewStorage();
  {
    CComPtr<IStorage> children = Children(file, true);
    PutStream(children, u"First", Bytes(kStreamPart, "1"));
    PutStream(children, u"%s%n", Bytes(kStreamPart, "2"));
  }
  streams.partLoadAnswer = E_UNEXPECTED;
  Doc *parent = Parent();
  EXPECT_EQ(Persistence(parent)->Load(file, 0, 0), VEK_E_SETTINGS_UNREAD);
  ASSERT_EQ(app.boxes.size(), 1u);
  const Box &box = app.boxes[0];
  EXPECT_EQ(box.style, 0x2030u);
  EXPECT_EQ(box.code, LONG(VEKIds::BoxSettingsUnreadable));
  EXPECT_EQ(box.caption, u"Quorvane");
  const std::u16string head = VEK::DocumentString(IDS_SETTINGS_UNREAD).ToStdWString();
  std::u16string line = VEK::DocumentString(IDS_COMPONENTS_UNREAD).ToStdWString();
  line = line.substr(0, line.find(u"%1")) + u"Stream Class (";
  ASSERT_EQ(box.text.substr(0, head.size()), head);
  size_t first = box.text.find(line), second = box.text.find(line, first + 1);
  EXPECT_NE(first, std::u16string::npos);
  EXPECT_NE(second, std::u16string::npos);
  EXPECT_EQ(box.text.find(line, second + 1), std::u16string::npos);
  EXPECT_EQ(box.text.find(u"%1"), std::u16string::npos);
}

TEST_F(Persist, SameAsLoadAndPartIndexesOtherThanZeroAndOneAreRefused) {
  Doc *parent = Parent();
  ChildWithPart(parent, streams, "x");
  CComPtr<IStorage> file = NewStorage();
  auto p = Persistence(parent);
  EXPECT_EQ(p->Save(file, TRUE, 0, FALSE), E_NOTIMPL);
  EXPECT_FALSE(Children(file));
  const HRESULT refused[] = {
      p->IsDirty(2),
      p->InitNew(file, 2),
      p->Load(file, 2, 0),
      p->Save(file, FALSE, 2, FALSE),
      p->SaveCompleted(file, 2, 0),
      p->HandsOffStorage(7),
      Site(parent)->CreateChildDocument(0, file, ZEL::String(u"x").AsInterface(), 2, 0, nullptr)};
  for (HRESULT hr : refused) EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_FALSE(Children(file));
  // A file without children loads with S_OK and none.
  Doc *empty = Parent();
  EXPECT_EQ(Persistence(empty)->Load(file, 0, 0), S_OK);
  EXPECT_EQ(Persistence(empty)->Load(nullptr, 0, 0), S_FALSE);
  EXPECT_TRUE(app.boxes.empty());
}

TEST_F(Persist, DamagedElementsGiveAClearErrorAndNoChild) {
  struct Case {
    const char *what;
    std::string bytes;
    HRESULT expected;
    size_t boxes;
  } cases[] = {
      {"no class GUID", std::string("\x01\x02\x03", 3), VEK_E_SETTINGS_UNREAD, 1},
      {"unknown class", Bytes(kForeign, "data"), S_OK, 0},
      {"truncated part", Bytes(kStreamPart, "whole").substr(0, 22), VEK_E_SETTINGS_UNREAD, 1},
      {"add-on class, no installer", Bytes(kAddonModuleClassA, ""), S_OK, 0},
  };
  for (const Case &c : cases) {
    CComPtr<IStorage> file = NewStorage();
    {
      CComPtr<IStorage> children = Children(file, true);
      PutStream(children, u"Element", c.bytes);
    }
    app.boxes.clear();
    size_t before = streams.made.size();
    Doc *parent = Parent();
    EXPECT_EQ(Persistence(parent)->Load(file, 0, 0), c.expected) << c.what;
    EXPECT_EQ(app.boxes.size(), c.boxes) << c.what;
    if (c.expected == S_OK) {
      EXPECT_EQ(streams.made.size(), before) << c.what;
      EXPECT_EQ(AggregateOf(parent)->ChildDocumentCount(), 0u) << c.what;
    }
  }
}

TEST_F(Persist, ChildDocumentsThatCannotBeOpenedIsReportedAndReadOnlyFilesLoad) {
  // A storage whose "ChildDocuments" is damaged: not missing, so it is reported.
  struct Damaged final : qv::ImmortalObject<IStorage> {
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return qv::QueryInterfaceList<IStorage>(this, iid, out);
    }
    STDMETHODIMP OpenStorage(const OLECHAR *, IStorage *, DWORD mode, SNB, DWORD,
                             IStorage **out) override {
      *out = nullptr;
      modes.push_back(mode);
      return STG_E_DOCFILECORRUPT;
    }
    STDMETHODIMP Stat(STATSTG *stat, DWORD) override {
      *stat = STATSTG{};
      stat->grfMode = STGM_READ;
      return S_OK;
    }
    STDMETHODIMP CreateStream(const OLECHAR *, DWORD, DWORD, DWORD, IStream **) DOC_NOT_HERE;
    STDMETHODIMP OpenStream(const OLECHAR *, void *, DWORD, DWORD, IStream **) DOC_NOT_HERE;
    STDMETHODIMP CreateStorage(const OLECHAR *, DWORD, DWORD, DWORD, IStorage **) DOC_NOT_HERE;
    STDMETHODIMP CopyTo(DWORD, const IID *, SNB, IStorage *) DOC_NOT_HERE;
    STDMETHODIMP MoveElementTo(const OLECHAR *, IStorage *, const OLECHAR *, DWORD) DOC_NOT_HERE;
    STDMETHODIMP Commit(DWORD) DOC_NOT_HERE;
    STDMETHODIMP Revert() DOC_NOT_HERE;
    STDMETHODIMP EnumElements(DWORD, void *, DWORD, IEnumSTATSTG **) DOC_NOT_HERE;
    STDMETHODIMP DestroyElement(const OLECHAR *) DOC_NOT_HERE;
    STDMETHODIMP RenameElement(const OLECHAR *, const OLECHAR *) DOC_NOT_HERE;
    STDMETHODIMP SetElementTimes(const OLECHAR *, const FILETIME *, const FILETIME *,
                                 const FILETIME *) DOC_NOT_HERE;
    STDMETHODIMP SetClass(REFCLSID) DOC_NOT_HERE;
    STDMETHODIMP SetStateBits(DWORD, DWORD) DOC_NOT_HERE;
    std::vector<DWORD> modes;
  } damaged;
  Doc *reader = Parent();
  EXPECT_EQ(Persistence(reader)->Load(&damaged, 0, 0), VEK_E_SETTINGS_UNREAD);
  EXPECT_EQ(app.boxes.size(), 1u);
  Persistence(reader)->HandsOffStorage(0);  // the fake ends with this test
  // Read-only inside a read-only storage.
  EXPECT_EQ(damaged.modes, (std::vector<DWORD>{STGM_READ | STGM_SHARE_EXCLUSIVE}));

  // A file opened read-only loads its children.
  char path[] = "/tmp/qv_childdocsXXXXXX";
  close(mkstemp(path));
  ZEL::String name = ZEL::String::FromUtf8(path);
  {
    CComPtr<IStorage> file;
    ASSERT_EQ(ZELStgCreateStorage(name, kRW | STGM_CREATE, 0, &file.p), S_OK);
    CComPtr<IStorage> children = Children(file, true);
    PutStream(children, u"ZELStdPart0", Bytes(kStreamPart, "read only"));
    children->Commit(STGC_DEFAULT);
    children.Release();
    file->Commit(STGC_DEFAULT);
  }
  CComPtr<IStorage> readOnly;
  ASSERT_EQ(
      ZELStgOpenStorage(name, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &readOnly.p),
      S_OK);
  EXPECT_EQ(Persistence(Parent())->Load(readOnly, 0, 0), S_OK);
  ASSERT_EQ(streams.made.size(), 1u);
  EXPECT_EQ(static_cast<StreamPart *>(static_cast<IPersistStream *>(streams.made[0]->parts.at(0).p))
                ->text,
            "read only");
  readOnly.Release();
  unlink(path);
}

}  // namespace

namespace {

const GUID kHiddenPart = qv::MakeGuid("{6C1D2E40-0A11-4B52-9C3D-300000000004}");

TEST_F(Persist, HiddenClassesGetChildrenOnlyWhenCreatedAndCreatingHandsTheChildOut) {
  DocClass &hidden = Static("Hidden Class", kHiddenPart, 0x4);
  ASSERT_TRUE(SUCCEEDED(
      VEK::GetClassRegistry()->RegisterClassObject(static_cast<ICustomDocClass *>(&hidden))));
  CComPtr<IStorage> file = NewStorage();
  {
    CComPtr<IStorage> children = Children(file, true);
    PutStream(children, u"Settings", Bytes(kHiddenPart, "hidden"));
  }
  Doc *parent = Parent();
  EXPECT_EQ(Persistence(parent)->Load(file, 0, 0), S_OK);
  EXPECT_TRUE(hidden.made.empty());

  CComPtr<IStorage> children = Children(file);
  CComPtr<IDocument> child;
  ASSERT_EQ(Site(parent)->CreateChildDocument(0, children, ZEL::String(u"Settings").AsInterface(),
                                              0, 0, &child.p),
            S_OK);
  ASSERT_EQ(hidden.made.size(), 1u);
  EXPECT_EQ(child.p, hidden.made[0]->AsDocument());
  EXPECT_EQ(
      static_cast<StreamPart *>(static_cast<IPersistStream *>(hidden.made[0]->parts.at(0).p))->text,
      "hidden");
  EXPECT_EQ(Site(parent)->CreateChildDocument(0, nullptr, nullptr, 0, 0, nullptr), S_FALSE);
  // An element that is not there: its opening failure.
  EXPECT_TRUE(FAILED(Site(parent)->CreateChildDocument(
      0, children, ZEL::String(u"Nothing").AsInterface(), 0, 0, nullptr)));
  children.Release();
  child->Close();
  hidden.made.clear();
}

TEST_F(Persist, DirtyPartsSaveCompletedAndHandsOff) {
  Doc *parent = Parent();
  Doc *first = ChildWithPart(parent, streams, "a");
  CComPtr<Doc> second = NewChild(parent, static_cast<ICustomDocClass *>(&storages));
  auto *box = new StoragePart(kStoragePart);
  CComPtr<IPersistStorage> boxPart(box);
  CComPtr<IDocumentSite> site = Site(parent);
  ASSERT_EQ(site->AddPart(second->AsDocument(), 0, boxPart, 0, nullptr, nullptr), S_OK);
  auto p = Persistence(parent);
  EXPECT_EQ(p->IsDirty(0), S_FALSE);
  EXPECT_EQ(p->IsDirty(1), S_FALSE);
  // The first child's part turns dirty: the scan stops there.
  auto *dirty = new StreamPart(kStreamPart);
  dirty->dirty = true;
  CComPtr<IPersistStream> part(dirty);
  ASSERT_EQ(site->AddPart(first->AsDocument(), 0, part, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(p->IsDirty(0), S_OK);

  CComPtr<IStorage> file = NewStorage();
  ASSERT_EQ(p->Save(file, FALSE, 0, TRUE), S_OK);
  ASSERT_EQ(p->SaveCompleted(file, 0, 0), S_OK);
  EXPECT_EQ(box->completed, 1);
  EXPECT_EQ(p->HandsOffStorage(0), S_OK);
  GUID type{};
  EXPECT_EQ(p->GetClassID(&type), S_OK);
  EXPECT_EQ(type, kParent);
}

// A storage part that also answers the extended face: its completion gets the save's flag.
class FlaggedStoragePart final
    : public qv::RefCounted<ATL::CComMultiThreadModel, qv::DeleteAtZero<0>, IPersistStorage,
                            IPersistStorageEx> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IPersistStorage, IPersist, IPersistStorageEx>(this, iid, out);
  }
  STDMETHODIMP GetClassID(CLSID *id) override {
    *id = kStoragePart;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP InitNew(IStorage *) override { return S_OK; }
  STDMETHODIMP Load(IStorage *) override { return S_OK; }
  STDMETHODIMP Save(IStorage *, BOOL) override { return S_OK; }
  STDMETHODIMP SaveCompleted(IStorage *) override {
    plain = true;
    return S_OK;
  }
  STDMETHODIMP HandsOffStorage() override { return S_OK; }
  STDMETHODIMP SaveCompleted(IStorage *storage, DWORD flags) override {
    completedWith = flags;
    hadStorage = storage != nullptr;
    return S_OK;
  }
  DWORD completedWith = 0;
  bool hadStorage = false;
  bool plain = false;
};

TEST_F(Persist, SaveCompletedHandsTheFlagToTheExtendedFace) {
  Doc *parent = Parent();
  CComPtr<Doc> child = NewChild(parent, static_cast<ICustomDocClass *>(&storages));
  auto *flagged = new FlaggedStoragePart;
  CComPtr<IPersistStorage> part(flagged);
  ASSERT_EQ(Site(parent)->AddPart(child->AsDocument(), 0, part, 0, nullptr, nullptr), S_OK);
  auto p = Persistence(parent);
  CComPtr<IStorage> file = NewStorage();
  ASSERT_EQ(p->Save(file, FALSE, 0, TRUE), S_OK);
  flagged->plain = false;
  ASSERT_EQ(p->SaveCompleted(file, 0, 0x1234), S_OK);
  EXPECT_EQ(flagged->completedWith, 0x1234u);
  EXPECT_TRUE(flagged->hadStorage);
  EXPECT_FALSE(flagged->plain);  // the plain face's completion is not called as well
}

// The product installer, registered as the shared object's class.
class Installer final : public fwtest::AddonServiceClass {
 public:
  STDMETHODIMP Present(HWND) override {
    ++presented;
    return S_OK;
  }
  STDMETHODIMP QueryAddon(DWORD code, void *pointer, const GUID *classId) override {
    if (code != 1 || pointer) ++wrong;
    queried.push_back(*classId);
    return S_OK;
  }
  STDMETHODIMP SelectAddon(DWORD code, const GUID *classId) override {
    if (code != 0) ++wrong;
    selected.push_back(*classId);
    return S_OK;
  }
  int presented = 0, wrong = 0;
  std::vector<GUID> queried, selected;
};

TEST_F(Persist, MissingAddOnsAreOfferedByClassIdentityAndListedAsPlainText) {
  CComPtr<IStorage> file = NewStorage();
  {
    CComPtr<IStorage> children = Children(file, true);
    PutStream(children, u"ZELStdPart2", Bytes(kAddonModuleClassA, ""));
    PutStream(children, u"%n%s Analysis", Bytes(kAddonModuleClassB, ""));
  }
  // The shared object is kept for the process once found: the installer lives in a child.
  qv::testing::BoundedRun run = qv::testing::RunBounded([&] {
    Installer installer;
    if (FAILED(VEK::GetClassRegistry()->RegisterClassObject(&installer))) return 10;
    if (VEK::GetSharedObject() != static_cast<IVEKAddonService *>(&installer)) return 11;
    app.answer = 6;  // IDYES
    // The box's buttons as they are made while it shows: Yes and No relabelled, others not.
    std::vector<std::u16string> labels;
    app.whileShown = [&labels] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &DefWindowProcW;
      wc.lpszClassName = u"QvLabelProbe";
      RegisterClassExW(&wc);
      HWND box = CreateWindowExW(0, u"QvLabelProbe", u"Box", WS_POPUP, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
      for (int id : {IDYES, IDNO, IDCANCEL}) {
        HWND b =
            CreateWindowExW(0, u"QvLabelProbe", id == IDYES ? u"&Yes" : u"&No", WS_CHILD, 0, 0, 10,
                            10, box, reinterpret_cast<HMENU>(UINT_PTR(id)), nullptr, nullptr);
        WCHAR text[64] = {};
        GetWindowTextW(b, text, 64);
        labels.push_back(text);
      }
      DestroyWindow(box);
    };
    if (Persistence(Parent())->Load(file, 0, 0) != S_OK) return 12;
    app.whileShown = nullptr;
    if (labels !=
        std::vector<std::u16string>{VEK::DocumentString(IDS_INSTALLER_NAME).ToStdWString(),
                                    VEK::DocumentString(IDS_CONTINUE).ToStdWString(), u"&No"})
      return 19;
    if (app.boxes.size() != 1 || installer.presented != 1 || installer.wrong) return 13;
    std::set<std::vector<uint8_t>> asked;
    for (const GUID &g : installer.queried)
      asked.insert(std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(&g),
                                        reinterpret_cast<const uint8_t *>(&g) + 16));
    if (installer.queried.size() != 2 || installer.selected.size() != 2 || asked.size() != 2)
      return 14;
    const std::u16string &text = app.boxes[0].text;
    const std::u16string head = VEK::DocumentString(IDS_PRODUCTS_MISSING).ToStdWString();
    if (text.compare(0, head.size(), head) != 0) return 15;
    if (text.find(u"\n%n%s Analysis\n") == std::u16string::npos) return 16;
    if (text.find(u"ZELStdPart2") != std::u16string::npos) return 17;  // the display name instead
    if (app.boxes[0].style != 0x34u) return 18;
    return 0;
  });
  EXPECT_TRUE(run.exited && run.exitCode == 0) << run.Describe();
}

}  // namespace
