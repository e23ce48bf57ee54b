// What the core document tests share: the core library started with an application object
// that records its boxes, an in-memory settings child document and document class, a fake
// document manager, a test data object over TrevoMemData, and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/recording/trevomemdata.h"
#include "framework/application.h"
#include "framework/documents/docsite.h"
#include "framework/testing/appstub.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/testing/observerstubs.h"
#include "framework/testing/sitestub.h"
#include "framework/vekcore.h"
#include "platform/com/objbase.h"
#include "platform/com/unknown_impl.h"
#include "platform/testing/kernel_env.h"
#include "storage/streambuffer.h"
#include "storage/testing/storage_bytes.h"
#include "trevodoccore/baredocument.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/memsettings.h"
#include "utility/system/filesys.h"

namespace doctest {

// One recorded MessageBox call. The strings are copies, so a test can read them after the caller
// has freed its own. id holds the signed code as unsigned, which lets a test compare it with a
// literal such as 0x800B0008u.
struct Box {
  std::u16string text, caption;
  UINT style;
  DWORD id;
};

class App final : public fwtest::AppStub {
 public:
  STDMETHODIMP MessageBox(HWND, LPCWSTR text, LPCWSTR caption, UINT style, LONG code, LONG *result,
                          ULONGLONG, LONG *, DWORD) override {
    // A null text or caption is stored as an empty string, because building a std::u16string from
    // a null pointer is undefined. A recorded box therefore does not tell null from empty.
    boxes.push_back({text ? text : u"", caption ? caption : u"", style, DWORD(code)});
    *result = 1;
    return S_OK;
  }
  STDMETHODIMP GetProductName(BSTR *name) override {
    *name = SysAllocString(u"Quorvane");
    return S_OK;
  }
  STDMETHODIMP GetVersionText(IZELString **text) override {
    ZEL::String(u"9.0").GetInterface(text);
    return S_OK;
  }
  // App itself never empties this list, so the fixtures clear it in SetUp. A test that counts
  // boxes without such a fixture has to do the same.
  std::vector<Box> boxes;
};

inline App &TheApp() { return fwtest::RegisteredApp<App>(); }

using MemSettings = TrevoDocCore::MemSettings;

class MemDocumentClass : public TrevoDocumentClass {
 public:
  // DefaultSettings hands out this same object, so a change made through one pointer is seen by
  // every holder.
  std::shared_ptr<MemSettings> defaults = std::make_shared<MemSettings>();
  // When set, LoadSettings answers it (or throws for a text).
  std::function<HRESULT()> loadOverride;

  std::shared_ptr<Trevo::SettingsChildDoc> DefaultSettings() override { return defaults; }
  HRESULT LoadSettings(IStorage *storage, Trevo::SettingsChildDoc &settings) override {
    // The override is asked before the storage is touched, so with it set the storage argument
    // plays no part and settings stays as it was unless the override changes it.
    if (loadOverride) return loadOverride();
    return baredoc::LoadFromSettingsStorage(storage, settings);
  }
  std::shared_ptr<Trevo::SettingsChildDoc> LoadSettingsFile(const ZEL::String &) override {
    return nullptr;
  }
};

// One relay a document site received: its slot, the first argument, the path or text, and
// the further arguments of slot 9.
struct Relay {
  int slot;
  DWORD code;
  std::u16string text;
  // Tells a null argument from an empty string, since text is empty for both.
  bool hasText;
  DWORD mode = 0;
  void *kind = nullptr;
  void *provider = nullptr;
  // Compares field by field, pointers by address, so a test can check a whole record, or a list of
  // them, in one expectation.
  bool operator==(const Relay &) const = default;
};

// The aggregate's document site: records the save relays; enumerates the given children.
class FakeSite final : public fwtest::SiteStub {
 public:
  std::vector<Relay> relays;
  // Plain pointers without a reference: the test must keep the children alive while the site can
  // be asked for them.
  std::vector<IDocument *> children;

  STDMETHODIMP EnumChildDocuments(IEnumDocuments **items) override;
  STDMETHODIMP RelayToChildren9(DWORD a, const WCHAR *path, DWORD c, void *d, void *e) override {
    // The last two arguments are kept as bare addresses, to be compared and not followed; no
    // reference is taken on them.
    relays.push_back({9, a, path ? path : u"", path != nullptr, c, d, e});
    return S_OK;
  }
  STDMETHODIMP RelayToChildren10(DWORD a, void *b) override { return Record(10, a, b); }
  STDMETHODIMP RelayToChildren11(DWORD a, void *b) override { return Record(11, a, b); }

 private:
  // The untyped pointer of slots 10 and 11 is read here as a zero-terminated WCHAR string. Null is
  // allowed and gives hasText false; a pointer to anything else must not come through these slots.
  HRESULT Record(int slot, DWORD a, void *b) {
    const auto *text = static_cast<const WCHAR *>(b);
    relays.push_back({slot, a, text ? text : u"", text != nullptr});
    return S_OK;
  }
};

// Builds a new list at each call and moves it into the enumerator, so a later change to children
// does not reach an enumerator already handed out.
inline STDMETHODIMP FakeSite::EnumChildDocuments(IEnumDocuments **items) {
  DocumentEnum::Items copy;
  for (IDocument *child : children) copy.emplace_back(child);
  return DocumentEnum::Make(std::move(copy), items);
}

// An event sink that records the observers that leave it.
class FakeSubject final : public fwtest::SubjectStub {
 public:
  // Addresses in the order of the calls, without a reference; an observer that detaches twice is
  // listed twice.
  std::vector<IObserver *> detached;
  STDMETHODIMP Detach(IObserver *observer) override {
    detached.push_back(observer);
    return S_OK;
  }
};

using FakeObserver = fwtest::ObserverRecorder;

// The framework document aggregate: records the calls it gets, in order, and answers
// `answer` (or E_FAIL from GetChildDocument when childFails). Answers the site and the
// subject when given.
class FakeAggregate final : public qv::ImmortalObject<IDocument> {
 public:
  // Points to a list the test owns, which must outlive its use here. Null turns the recording off.
  std::vector<std::string> *log = nullptr;
  HRESULT answer = S_OK;
  IDocView *activeView = nullptr;
  IDocumentSite *site = nullptr;
  ISubject *subject = nullptr;
  IObserver *observer = nullptr;

  // The parts a test has given are answered ahead of the fake's own interface list, each with the
  // AddRef that COM expects from QueryInterface. A part left null falls through to the list, which
  // is made for IDocument alone.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (out && observer && iid == IID_IObserver) {
      observer->AddRef();
      *out = observer;
      return S_OK;
    }
    if (out && site && iid == IID_IDocumentSite) {
      site->AddRef();
      *out = site;
      return S_OK;
    }
    if (out && subject && iid == IID_ISubject) {
      subject->AddRef();
      *out = subject;
      return S_OK;
    }
    return qv::QueryInterfaceList<IDocument>(this, iid, out);
  }
// #name turns the method's name into the log text, so AttachView logs "AttachView". The parameters
// have no names and are left alone: even when answer is S_OK, an out parameter keeps the value the
// caller gave it.
#define FAKE_AGG(name, params)        \
  STDMETHODIMP name params override { \
    if (log) log->push_back(#name);   \
    return answer;                    \
  }
  FAKE_AGG(GetDocumentClass, (IDocumentClass **))
  FAKE_AGG(GetDocManager, (IDocManager **))
  FAKE_AGG(GetApplication, (IVEKApplication **))
  FAKE_AGG(GetParentDocument, (IDocument **))
  FAKE_AGG(GetTopDocument, (IDocument **))
  FAKE_AGG(IsModified, (VARIANT_BOOL *))
  FAKE_AGG(RelayToParent9, (DWORD, void *, void *))
  FAKE_AGG(ShowViewById, (DWORD, DWORD, void *))
  FAKE_AGG(RelayToParent11, (DWORD, void *, void *))
  FAKE_AGG(Reserved12, ())
  FAKE_AGG(CanCloseView, (IDocView *, VARIANT_BOOL *))
  FAKE_AGG(AttachView, (IDocView *))
  FAKE_AGG(CloseView, (IDocView *))
  FAKE_AGG(EnumDocuments, (IEnumDocuments **))
  FAKE_AGG(EnumViews, (IEnumViews **))
  FAKE_AGG(HasClassHandler, (DWORD, VARIANT_BOOL *, void *))
  FAKE_AGG(GetClassHandler, (DWORD, IUnknown **, void *))
  FAKE_AGG(Close, ())
  FAKE_AGG(SetActiveView, (IDocView *, DWORD, DWORD))
  FAKE_AGG(GetViewCount, (DWORD *))
  FAKE_AGG(Reserved23, ())
  FAKE_AGG(Activate, ())
  FAKE_AGG(GetChildDocument, (DWORD, DWORD, IDocument **))
  FAKE_AGG(GetDocumentClassId, (DWORD *))
  FAKE_AGG(CloseAllViews, ())
#undef FAKE_AGG
  STDMETHODIMP GetActiveView(IDocView **view) override {
    // Written out by hand because, unlike the FAKE_AGG methods, this one fills its out parameter.
    if (log) log->push_back("GetActiveView");
    *view = activeView;
    return answer;
  }
};

// The test data object: a core document holding its own recording data.
class TestDoc : public TrevoDocCore::CoreQuorvaneDocument {
 public:
  // The AddRef takes a reference on behalf of the creator, who must release it, as DocHolder does.
  // data is created after the base constructor has finished, so nothing in that constructor can
  // rely on it.
  explicit TestDoc(IDocManager *manager = nullptr) : TrevoDocCore::CoreQuorvaneDocument(manager) {
    AddRef();
    data = new ZELData::TrevoMemData();
  }
  // Runs ahead of the base destructor, which therefore must not need data any more.
  ~TestDoc() override { data->Release(); }

  ZELData::TrevoMemData *data;
  ZEL::String path;
  bool forcedDirty = false;
  bool dataDirty = false;
  bool readsBlocks = false;
  bool switchAnswer = true;
  std::vector<ZEL::String> switchedTo;
  // Closing, loading and view calls go into this one list, so a test can check their order against
  // each other.
  std::vector<std::string> calls;
  std::vector<DWORD> events;
  ZEL::String title = u"Recording";
  bool hasSelection = false;
  ULONGLONG selStart = 0, selEnd = 0;
  HRESULT veto = S_OK;

  void SetDirty(bool dirty) override { forcedDirty = dirty; }
  void GetDocPath(ZEL::String &out) override { out = path; }
  bool IsSettingsFile(const ZEL::String &p) override {
    const std::u16string t = p.ToStdWString();
    // At least one character must stand before ".zelset": "a.zelset" has 8 and matches, ".zelset"
    // alone has 7 and does not. The size check also keeps size() - 7 from wrapping below zero.
    // Case matters.
    return t.size() > 7 && t.substr(t.size() - 7) == u".zelset";
  }
  bool ReadsBlocksFromDocFile() override { return readsBlocks; }
  // The path is recorded before anything can fail, so a refused switch shows in switchedTo too. If
  // switchAnswer is false or the file cannot be opened, SetStorage is not reached. path does not
  // change here; OnDocPathChanged sets it.
  bool SwitchToNewFullySavedFile(const ZEL::String &p) override {
    switchedTo.push_back(p);
    if (!switchAnswer) return false;
    CComPtr<IStorage> storage;
    if (FAILED(OpenStorageFile(p, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p))) return false;
    SetStorage(storage, false);
    return true;
  }
  void OnStorageClosed(DWORD) override { calls.push_back("closed"); }
  void OnDocPathChanged(const ZEL::String &p) override { path = p; }

  // Lends the pointer without adding a reference; the document keeps its own until its destructor
  // runs.
  ZELData::TrevoMemData *GetMemData() override { return data; }
  bool IsForcedDirty() override { return forcedDirty; }
  bool IsDataDirty() override { return dataDirty; }
  bool IsDiscarded() override { return false; }
  HRESULT SaveZOrder(IStorage *) override { return S_OK; }
  ZEL::String GetTitle() override { return title; }
  // The channel count the data reports after loading (-1: as read).
  LONG afterLoadChannels = -1;
  void AfterLoad(DWORD) override {
    calls.push_back("afterload");
    // Zero counts as a value to set; a negative one leaves the loaded count alone.
    if (afterLoadChannels >= 0) data->SetChannelCount(afterLoadChannels);
  }
  void SetDataTemplate() override {}
  void MakeUntitled() override { title = u"Document1"; }
  void LogDocumentEvent(const WCHAR *, const ZEL::String &) override {}
  IDocument *GetAggDocument() override { return aggregate; }
  bool ShowView(DWORD viewClass, DWORD, DWORD) override {
    // Of the three arguments just the view class is logged, in decimal: class 3 gives "show 3".
    calls.push_back("show " + std::to_string(viewClass));
    return showAnswer;
  }
  bool showAnswer = true;
  // What the dispatch was given: the flag-cleared argument of each call.
  std::vector<bool> dispatched;
  int DispatchMessage(IMessage *, bool cleared) override {
    dispatched.push_back(cleared);
    return 1;
  }
  IDocument *aggregate = nullptr;
  // The bounds are written even when the answer is false, so a caller must go by the return value
  // and not by changed bounds.
  bool GetSelection(ULONGLONG *s, ULONGLONG *e) override {
    *s = selStart;
    *e = selEnd;
    return hasSelection;
  }
  IAction *MakeAppendDataFileAction(BlkIStream *) override { return nullptr; }
  void FireEvent(DWORD id, const ULONG_PTR *, int) override { events.push_back(id); }

  void OnBeforeAction(IAction *, int, HRESULT *v) override { *v = veto; }
  void OnAfterAction(bool, IAction *, int, HRESULT, const ZEL::String &) override {}
  void SetDocumentModified(bool) override {}
  void PrepareForFirstAction(IAction *) override {}
};

// A temporary folder of the test, removed with everything in it.
class DocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = &TheApp();
    app->boxes.clear();
    // docClass is a member of the fixture, which gtest creates anew for each test, so loadOverride
    // and defaults start fresh.
    TrevoDocumentClass::SetInstance(&docClass);
    // mkdtemp writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/qvdoc-XXXXXX";
    folder = mkdtemp(templ);
  }
  void TearDown() override {
    // The registered class is a member of this fixture, so the registration must end before the
    // fixture is destroyed or it would point to a dead object.
    TrevoDocumentClass::SetInstance(nullptr);
    std::string cmd = "rm -rf '" + folder + "'";
    (void)!system(cmd.c_str());
  }
  ZEL::String Path(const std::string &name) const {
    return ZEL::String::FromUtf8(folder + "/" + name);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    // -A includes names that start with a dot but leaves out "." and "..", so hidden leftovers
    // show as well. If popen fails, the list comes back empty.
    std::string cmd = "ls -A '" + folder + "'";
    FILE *p = popen(cmd.c_str(), "r");
    // fgets takes at most 511 characters, so a name of up to 510 and its newline arrive in one
    // piece; a longer one would become two entries.
    char line[512];
    while (p && fgets(line, sizeof line, p)) {
      std::string s(line);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      names.push_back(s);
    }
    if (p) pclose(p);
    return names;
  }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  static std::string FileBytes(const ZEL::String &path) {
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  App *app = nullptr;
  MemDocumentClass docClass;
  std::string folder;
};

using storagetest::PutStreamBytes;
using storagetest::StreamBytes;

// A counted UTF-16 string in the form of the binary streams' string writer: the count
// includes the terminating zero.
inline std::string Counted(const std::u16string &text) {
  std::string out;
  auto put = [&](DWORD v) { out.append(reinterpret_cast<const char *>(&v), 4); };
  // For u"ab" n is 3, so the words are 0x80000001, 3 and 0xFFFFFFFD (-3), followed by 6 bytes of
  // text: 18 bytes in all. An empty text has n = 1 and takes 14 bytes.
  const DWORD n = DWORD(text.size() + 1);
  put(0x80000001);
  put(n);
  put(DWORD(-LONG(n)));
  // c_str() ends in a zero unit, so reading n units, one more than size(), stays in bounds and
  // writes the terminator.
  out.append(reinterpret_cast<const char *>(text.c_str()), n * 2);
  return out;
}

// The explicit length keeps zero bytes, at which a plain C string would stop. The bytes are in the
// machine's own order.
inline std::string U32(DWORD v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

}  // namespace doctest

namespace doctest {
// Owns one reference on a test document.
struct DocHolder {
  // No AddRef here: the TestDoc constructor has already taken the reference that the destructor
  // below gives back.
  TestDoc *doc = new TestDoc();
  DocHolder() = default;
  // A copy would release the same reference a second time. Declaring this constructor also
  // suppresses the implicit default one, hence the line above.
  DocHolder(const DocHolder &) = delete;
  ~DocHolder() { doc->Release(); }
  TestDoc *operator->() const { return doc; }
};
}  // namespace doctest
