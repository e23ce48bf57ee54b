// The file dialogs' data and steps: the save-as proposal and type list, the type change,
// the OK step with its overwrite question, and the open dialog's set-up and answer.
#include <filesystem>
#include <fstream>

#include "framework/uiservices/filedialogs.h"
#include "framework/messaging/messages.h"
#include "framework/tests/uiservices_fixtures.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "platform/com/objbase.h"
#include "platform/com/unknown_impl.h"
#include "platform/commdlg/commdlg.h"
#include "platform/owl/docview/doctpl.h"
#include "platform/testing/com_stubs.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "utility/system/userpaths.h"

namespace {

using ZEL::String;

// A kind of file; with an order it also answers the ordering face.
class Kind : public qv::HeapObject<IDocFileDescr> {
 public:
  Kind(const char16_t *ext, const char16_t *description, LONG mask)
      : ext(ext), description(description), mask(mask) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The ordering face is not in this list, so a plain Kind has no order of its own and is sorted
    // as if it were 100.
    return qv::QueryInterfaceList<IDocFileDescr>(this, iid, out);
  }
  STDMETHODIMP GetExtension(IZELString **out) override {
    ext.GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP GetDescription(IZELString **out) override {
    description.GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP GetFlags(LONG *out) override {
    *out = 1;
    return S_OK;
  }
  STDMETHODIMP GetFileKind(LONG *out) override {
    *out = 0;
    return S_OK;
  }
  STDMETHODIMP GetUsageMask(LONG *out) override {
    *out = mask;
    // The save data keeps a kind only if this mask has the bit the dialog was opened for: 0x2 |
    // 0x8 passes for kSave, 0x10 does not.
    return S_OK;
  }
  String ext, description;
  LONG mask;
};

class OrderedKind final : public Kind, public IDocFileDescrOrder {
 public:
  OrderedKind(const char16_t *ext, const char16_t *description, LONG mask, LONG order)
      : Kind(ext, description, mask), order(order) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocFileDescr, IDocFileDescrOrder>(this, iid, out);
  }
  // Both COM bases declare AddRef and Release. Sending them to Kind keeps one count for the
  // object, whichever face a caller holds.
  STDMETHODIMP_(ULONG) AddRef() override { return Kind::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Kind::Release(); }
  STDMETHODIMP GetFileFilter(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetOrder(LONG *out) override {
    *out = order;
    return S_OK;
  }
  LONG order;
};

class Kinds final : public qv::HeapObject<IEnumDocFileDescr> {
 public:
  // Takes over one reference to each item, which the destructor gives back. A caller who wants to
  // go on using a kind must add a reference first, as Both does.
  explicit Kinds(std::vector<Kind *> items) : items(std::move(items)) {}
  ~Kinds() override {
    for (Kind *k : items) k->Release();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IEnumDocFileDescr>(this, iid, out);
  }
  // Each item handed out carries a reference for the caller. Fewer items than asked for give
  // S_FALSE: a request for three from a list of two sets fetched to 2.
  STDMETHODIMP Next(ULONG count, IDocFileDescr **out, ULONG *fetched) override {
    ULONG n = 0;
    for (; n < count && position < items.size(); ++n) {
      out[n] = items[position++];
      out[n]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP Reset() override {
    position = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumDocFileDescr **) override { return E_NOTIMPL; }
  std::vector<Kind *> items;
  // For the list of two kinds this lies past the end, so a reader that does not call Reset first
  // finds nothing. In a list of four it would see only the last one.
  size_t position = 3;  // the data resets it first
};

// The running save dialog.
class Site final : public VEK::SaveDialogSite {
 public:
  // The index counts from 1, as in the common dialogs; 0 means that no type is selected.
  int GetFilterIndex() override { return index; }
  void SetDefaultExtension(const String &ext) override { defExt = ext.ToStdWString(); }
  // The length limit is ignored and the call succeeds each time, so the tests see the whole name.
  bool GetFileNameText(String &text, int) override {
    text = name.c_str();
    return true;
  }
  void SetFileNameText(const String &text) override { name = text.ToStdWString(); }
  bool ShowsExtensions() override { return showsExtensions; }
  int index = 1;
  std::u16string name, defExt;
  bool showsExtensions = true;
};

constexpr LONG kSave = 0x2;

// The entries of a NUL-separated list ended by an empty one.
std::vector<std::u16string> Entries(const char16_t *p) {
  std::vector<std::u16string> out;
  while (p && *p) {
    out.emplace_back(p);
    // Steps over the text and its NUL. For "ab", NUL, "c", NUL, NUL the pointer moves by 3 and
    // then by 2, where the empty entry ends the loop. A null list gives no entries.
    p += out.back().size() + 1;
  }
  return out;
}

// Joins the extensions in the order the data keeps them, which makes both the filtering and the
// sorting visible in one string such as "b;a;c;".
std::u16string Extensions(const VEK::SaveAsOFNData &data) {
  std::u16string out;
  for (ULONG i = 0; i < data.kinds.GetCount(); ++i) {
    String ext;
    data.kinds[i]->GetExtension(ext.Out());
    out += ext.ToStdWString() + u";";
  }
  return out;
}

class FileDialogs : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The second bit in the mask shows that a kind may have other uses beside saving and still be
    // offered.
    data = new Kind(u"zeltvo", u"Data file", kSave | 0x8);
    settings = new Kind(u"zelset", u"Settings file", kSave);
  }
  void TearDown() override {
    // Gives back only the fixture's own references from creation; the enumerators made by Both
    // release theirs.
    data->Release();
    settings->Release();
  }
  // An enumerator of the two kinds (its references are the enumerator's).
  CComPtr<IEnumDocFileDescr> Both() {
    data->AddRef();
    settings->AddRef();
    CComPtr<IEnumDocFileDescr> e;
    e.Attach(new Kinds({data, settings}));
    return e;
  }
  std::u16string Dir() const { return folder.wpath(); }
  qv::testing::ScopedTempDir folder;
  Kind *data = nullptr;
  Kind *settings = nullptr;
};

TEST_F(FileDialogs, SaveAsProposalAndFilter) {
  // The path is split into folder and name, and the extension .txt, which is not the selected
  // kind's, gives way to zeltvo in the proposal.
  VEK::SaveAsOFNData d(kSave, Both(), data, String((Dir() + u"/run1.txt").c_str()));
  EXPECT_EQ(d.initialFolder.ToStdWString(), Dir());
  EXPECT_EQ(d.fileName.ToStdWString(), u"run1.zeltvo");
  EXPECT_EQ(std::u16string(d.FileName), u"run1.zeltvo");
  EXPECT_EQ(std::u16string(d.InitialDir), Dir());
  EXPECT_EQ(std::u16string(d.DefExt), u"zeltvo");
  EXPECT_EQ(d.Flags, 0x880004u);
  EXPECT_EQ(d.FilterIndex, 1);
  EXPECT_EQ(Entries(d.Filter),
            (std::vector<std::u16string>{u"Data file (*.zeltvo)", u"*.zeltvo",
                                         u"Settings file (*.zelset)", u"*.zelset"}));

  // The selected kind gives the extension and the filter index.
  VEK::SaveAsOFNData second(kSave, Both(), settings, String((Dir() + u"/run1").c_str()));
  EXPECT_EQ(second.fileName.ToStdWString(), u"run1");  // no extension: unchanged
  EXPECT_EQ(second.FilterIndex, 2);
  EXPECT_EQ(std::u16string(second.DefExt), u"zelset");

  // Without a list, the selected kind alone; without either, the first kind's extension.
  VEK::SaveAsOFNData alone(kSave, nullptr, settings, String(u"/a/b.txt"));
  EXPECT_EQ(Extensions(alone), u"zelset;");
  VEK::SaveAsOFNData none(kSave, Both(), nullptr, String(u"/a/b.txt"));
  EXPECT_EQ(std::u16string(none.DefExt), u"zeltvo");
  // The default extension falls back to the first kind, but the index stays 0, because no kind was
  // selected.
  EXPECT_EQ(none.FilterIndex, 0);
}

TEST_F(FileDialogs, KindsKeptByMaskAndSortedStably) {
  // Orders 100 (no ordering face), 50 and 100; one kind outside the mask.
  std::vector<Kind *> items{new Kind(u"a", u"A", kSave), new OrderedKind(u"b", u"B", kSave, 50),
                            new OrderedKind(u"c", u"C", kSave, 100), new Kind(u"d", u"D", 0x10)};
  CComPtr<IEnumDocFileDescr> e;
  e.Attach(new Kinds(items));
  VEK::SaveAsOFNData d(kSave, e, nullptr, String(u"/x/y.a"));
  EXPECT_EQ(Extensions(d), u"b;a;c;");
  // The fallback to the first kind looks at the sorted list: b leads there, so y.a becomes y.b,
  // although a was given first.
  EXPECT_EQ(std::u16string(d.FileName), u"y.b");
}

TEST_F(FileDialogs, TypeChangeFollowsOfferedExtensions) {
  VEK::SaveAsOFNData d(kSave, Both(), settings, String(u"/x/name.zelset"));
  struct Case {
    const char16_t *typed;
    bool showsExtensions;
    const char16_t *after;
  } cases[] = {
      {u"name.zelset", true, u"name.zeltvo"},
      {u"other.txt", true, u"other.txt"},      // not an offered kind's extension
      {u"name.ZELTVO", true, u"name.ZELTVO"},  // already the new one, ignoring case
      {u"name", true, u"name"},
      {u"name.zelset", false, u"name.zelset"},
  };
  // One data object serves all the cases, so what was selected earlier must not matter: a name is
  // changed only if its present extension belongs to an offered kind and the dialog shows
  // extensions. The default extension is set in each case, even when the name stays.
  for (const Case &c : cases) {
    Site site;
    site.index = 1;
    site.name = c.typed;
    site.showsExtensions = c.showsExtensions;
    d.OnTypeChange(site);
    EXPECT_EQ(site.defExt, u"zeltvo") << String(c.typed).ToUtf8();
    EXPECT_EQ(site.name, std::u16string(c.after)) << String(c.typed).ToUtf8();
  }
  EXPECT_EQ(std::u16string(d.DefExt), u"zeltvo");  // the OK step checks against it
  Site none;
  // With no type selected there is no kind to follow, so the dialog is told nothing.
  none.index = 0;
  d.OnTypeChange(none);
  EXPECT_EQ(none.defExt, u"");
}

TEST_F(FileDialogs, OkRepairsLongExtensions) {
  Kind *txt = new Kind(u"txt", u"Text", kSave);
  struct Case {
    Kind *kind;
    const char16_t *typed;
    // Tells the OK step that the typed extension differs from the default one. It is then kept as
    // typed; with false, an extension such as zel or ZELTVO is replaced by the kind's full
    // spelling if that is longer than three characters.
    bool extensionDifferent;
    const char16_t *result;
  } cases[] = {
      {data, u"name.ZELTVO", false, u"name.zeltvo"},
      {data, u"name.zel", false, u"name.zeltvo"},
      {data, u"name.ZELTVO", true, u"name.ZELTVO"},
      {txt, u"name.TXT", false, u"name.TXT"},  // three characters: as typed
  };
  for (const Case &c : cases) {
    VEK::SaveAsOFNData d(kSave, nullptr, c.kind, String(u"/x/y"));
    std::u16string full = Dir() + u"/" + c.typed;
    String chosen(full.c_str());
    // The offset is that of the first character after the dot, not of the dot itself.
    int offset = int(full.rfind(u'.') + 1);
    // False lets the dialog close and true keeps it open, here and in the tests below.
    EXPECT_FALSE(d.OnFileOk(chosen, offset, c.extensionDifferent)) << String(c.typed).ToUtf8();
    EXPECT_EQ(std::u16string(d.FileName), Dir() + u"/" + c.result) << String(c.typed).ToUtf8();
  }
  txt->Release();
  EXPECT_TRUE(app->boxes.empty());
}

TEST_F(FileDialogs, OverwriteQuestion) {
  std::u16string existing = Dir() + u"/run1.zeltvo";
  std::ofstream(folder.File("run1.zeltvo")) << "x";
  struct Case {
    LONG answer;
    // Answers 7 (IDNO) and 2 (IDCANCEL) both keep the dialog open; only 6 (IDYES) lets it close.
    bool keepsOpen;
  } cases[] = {{7, true}, {2, true}, {6, false}};
  for (const Case &c : cases) {
    app->boxes.clear();
    app->answers = {c.answer};
    VEK::SaveAsOFNData d(kSave, Both(), data, String(u"/x/before.zeltvo"));
    String chosen(existing.c_str());
    // The extension zeltvo has six letters, so the size less 6 is again the position just after
    // the dot.
    EXPECT_EQ(d.OnFileOk(chosen, int(existing.size() - 6), false), c.keepsOpen) << c.answer;
    // The chosen path reaches the buffer only once the question is answered with yes. Otherwise
    // the earlier proposal stays in place for the dialog that is still open.
    EXPECT_EQ(std::u16string(d.FileName), c.keepsOpen ? u"before.zeltvo" : existing);
    ASSERT_EQ(app->boxes.size(), 1u);
    const uitest::Box &box = app->boxes[0];
    EXPECT_EQ(box.text, existing + u"\nThis file already exists.\n\nReplace existing file?");
    EXPECT_EQ(box.caption, u"Save As");
    EXPECT_EQ(box.style, 0x124u);
    // The box id joins two parts: the number of the id space in the high 16 bits and 22 in the low
    // ones. The space number is looked up, not fixed here. With a space number of 3, for example,
    // the id would be 0x00030016.
    EXPECT_EQ(
        box.id,
        DWORD(VEK::IdSpaceOf(GUID_VEKSpaceDB873D41)) << 16 | 22u);
    EXPECT_EQ(box.owner, nullptr);
  }
  // A name that does not exist yet asks nothing.
  app->boxes.clear();
  VEK::SaveAsOFNData d(kSave, Both(), data, String(u"/x/y"));
  String fresh((Dir() + u"/new.zeltvo").c_str());
  EXPECT_FALSE(d.OnFileOk(fresh, 0, true));
  EXPECT_TRUE(app->boxes.empty());
}

// A path longer than the file-name buffer is refused, never cut to another path.
TEST_F(FileDialogs, PathTooLongForTheBuffer) {
  // The buffer of 16 holds 15 characters and the NUL. The proposal y.zeltvo fits with its 8, while
  // the path chosen below has 24.
  VEK::SaveAsOFNData d(kSave, nullptr, data, String(u"/x/y.zeltvo"), 16);
  String chosen(u"/data/a-long-name.zeltvo");
  EXPECT_TRUE(d.OnFileOk(chosen, 0, true));
  EXPECT_EQ(std::u16string(d.FileName), u"y.zeltvo");
  ASSERT_EQ(app->boxes.size(), 1u);
  EXPECT_NE(app->boxes[0].text.find(u"/data/a-long-name.zeltvo"), std::u16string::npos);
  EXPECT_EQ(app->boxes[0].caption, u"Save As");
  // Exactly fitting (15 characters and the NUL) is taken.
  String fits(u"/d/fifteen.txt1");
  EXPECT_FALSE(d.OnFileOk(fits, 0, true));
  EXPECT_EQ(std::u16string(d.FileName), u"/d/fifteen.txt1");

  // Room for 7 characters and the NUL. The first path has 16 characters and is refused with 3,
  // leaving both name and index as they were; /d/a.zt has exactly 7 and is stored together with
  // its index.
  VEK::OpenDialogData open(8);
  open.SetFileName(String(u"old"));
  open.FilterIndex = 1;
  EXPECT_EQ(VEK::StoreOpenResult(open, String(u"/d/longer.zeltvo"), 2), 3);
  EXPECT_EQ(std::u16string(open.FileName), u"old");
  EXPECT_EQ(open.FilterIndex, 1);
  EXPECT_EQ(VEK::StoreOpenResult(open, String(u"/d/a.zt"), 2), 1);
  EXPECT_EQ(std::u16string(open.FileName), u"/d/a.zt");
  EXPECT_EQ(open.FilterIndex, 2);
}

TEST_F(FileDialogs, ExecutedTakesPathAndKind) {
  VEK::SaveAsOFNData d(kSave, Both(), data, String(u"/x/y.zeltvo"));
  // Stands for the user having picked the second type. The index alone changes nothing: the kind
  // and the path are taken over only when OnExecuted gets 1, the OK result.
  d.FilterIndex = 2;
  EXPECT_EQ(d.OnExecuted(2), 2);  // cancelled: nothing changes
  EXPECT_EQ(d.selectedKind, data);
  EXPECT_EQ(d.path.ToStdWString(), u"/x/y.zeltvo");
  d.SetFileName(String(u"/z/w.zelset"));
  EXPECT_EQ(d.OnExecuted(1), 1);
  EXPECT_EQ(d.selectedKind, settings);
  EXPECT_EQ(d.path.ToStdWString(), u"/z/w.zelset");
}

TEST_F(FileDialogs, OpenDialogSetup) {
  struct Case {
    DWORD current, flags, options;
  } cases[] = {
      {0, 0, 0x20000000},
      {0x40, 0xFFFFFFFF, 0x20000040 | 0x2 | 0x800 | 0x2000 | 0x8000 | 0x10000},
      {0, 0x880004 | 0x200, 0x20000000},  // other data flags stay behind
  };
  for (const Case &c : cases) EXPECT_EQ(VEK::OpenDialogOptions(c.current, c.flags), c.options);

  qv::testing::ScopedKernelFolders folders;
  std::u16string dataPath = Util::GetUserDataPath().ToStdWString();
  std::u16string settingsPath = Util::GetUserSettingsPath().ToStdWString();
  ASSERT_FALSE(dataPath.empty());
  ASSERT_FALSE(settingsPath.empty());
  std::filesystem::path dataDir(String(dataPath.c_str()).ToUtf8());
  std::filesystem::path settingsDir(String(settingsPath.c_str()).ToUtf8());
  // Starting with the data folder present and the settings folder absent, the first plan must list
  // one place. Once the folder is created below, the second plan must list two.
  std::filesystem::remove_all(settingsDir);
  std::filesystem::create_directories(dataDir);

  VEK::OpenDialogData d;
  d.Flags = 0x800;
  d.SetDefExt(u"zeltvo");
  d.SetInitialDir(u"/data");
  d.SetFileName(String(u"run1.zeltvo"));
  d.FilterIndex = 2;
  d.templates = {{String(u"Quorvane File"), String(u"*.zeltvo;*.zeldat")},
                 {String(u"Settings"), String(u"*.zelset")}};
  VEK::OpenDialogSetup setup = VEK::PlanOpenDialog(d, 0, u"Open");
  EXPECT_EQ(setup.options, 0x20000800u);
  EXPECT_EQ(setup.title.ToStdWString(), u"Open");
  EXPECT_EQ(setup.client, VEK::kOpenDialogClient);
  EXPECT_EQ(setup.defaultExtension.ToStdWString(), u"zeltvo");
  EXPECT_EQ(setup.folder.ToStdWString(), u"/data");
  EXPECT_EQ(setup.fileName.ToStdWString(), u"run1.zeltvo");
  ASSERT_EQ(setup.types.size(), 2u);
  EXPECT_EQ(setup.types[1].pattern.ToStdWString(), u"*.zelset");
  // The index is passed on counting from 1, so 2 means the Settings entry, which is types[1].
  EXPECT_EQ(setup.typeIndex, 2u);
  // Only the folders that exist are places: data, then settings.
  ASSERT_EQ(setup.places.size(), 1u);
  EXPECT_EQ(setup.places[0].ToStdWString(), dataPath);
  std::filesystem::create_directories(settingsDir);
  setup = VEK::PlanOpenDialog(d, 0, nullptr);
  ASSERT_EQ(setup.places.size(), 2u);
  EXPECT_EQ(setup.places[1].ToStdWString(), settingsPath);
  EXPECT_TRUE(setup.title.IsEmpty());
}

// ---- The dialog classes

// The save dialog as its user meets it: the type change renames an offered extension, a
// No to the overwrite question keeps the dialog open, Yes ends it with the kind chosen.
TEST_F(FileDialogs, SaveAsDialogRunsItsSteps) {
  // This file makes the first case ask. Its typed name.zelset turns into name.zeltvo when type 1
  // is selected, and that exists: the first OK gets No and fails, the second gets Yes and ends the
  // dialog.
  std::ofstream(folder.File("name.zeltvo")) << "x";
  struct Case {
    const char16_t *typed;
    std::deque<LONG> answers;
    int result;
    const char16_t *path;  // under the folder; null: unchanged
    size_t boxes;
  } cases[] = {
      {u"name.zelset", {IDNO, IDYES}, IDOK, u"name.zeltvo", 2},
      {u"fresh.ZELTVO", {}, IDOK, u"fresh.zeltvo", 0},  // long extension repaired
      {u"other.txt", {}, IDOK, u"other.txt", 0},
      {nullptr, {}, IDCANCEL, nullptr, 0},
  };
  for (const Case &c : cases) {
    app->boxes.clear();
    app->answers = c.answers;
    std::u16string before = Dir() + u"/before.zelset";
    VEK::FileSaveAsDlg dialog(nullptr, kSave, Both(), settings, String(before.c_str()));
    std::vector<bool> oks;
    // The function plays the user while Execute runs. It stops after three OK presses, so a dialog
    // that never ends makes the test fail instead of hang.
    qv::commdlg::SetFileUser([&](qv::commdlg::FileSession &s) {
      if (!c.typed) return s.Cancel();
      EXPECT_EQ(s.NameText(), u"before.zelset");
      s.TypeName(c.typed);
      // Selected after the name is typed, because the type change works on the text that is in the
      // field at that moment.
      s.SelectType(1);
      while (!s.Ended() && oks.size() < 3) oks.push_back(s.PressOk());
    });
    EXPECT_EQ(dialog.Execute(), c.result);
    EXPECT_EQ(dialog.path.ToStdWString(), c.path ? Dir() + u"/" + c.path : before);
    // Selecting the first type makes data the kind even when the typed extension is foreign, as
    // with other.txt. After a cancel the original settings kind remains.
    EXPECT_EQ(dialog.selectedKind, c.path ? data : settings);
    EXPECT_EQ(app->boxes.size(), c.boxes);
    if (c.boxes == 2) {
      EXPECT_EQ(oks, (std::vector<bool>{false, true}));
    }
  }
  // The function refers to locals of the loop, so it must not stay set after them.
  qv::commdlg::SetFileUser(nullptr);
  qv::testing::ResetWindowSystem();
}

// A template of the open data's type list.
class Template final : public owl::TDocTemplate {
 public:
  Template(const char16_t *description, const char16_t *filter, owl::TDocTemplate *&head)
      : owl::TDocTemplate(description, filter, nullptr, nullptr, 0, module, head) {}
  owl::TDocument *ConstructDoc(owl::TDocument *) override { return nullptr; }
  owl::TView *ConstructView(owl::TDocument &) override { return nullptr; }
  owl::TDocument *IsMyKindOfDoc(owl::TDocument &) override { return nullptr; }
  owl::TView *IsMyKindOfView(owl::TView &) override { return nullptr; }
  LPCWSTR GetViewName() override { return u""; }
  owl::TDocTemplate *Clone(owl::TModule *, owl::TDocTemplate *&) override { return nullptr; }
  owl::TModule *module = nullptr;
};

class ShellItem final : public qv::UnknownImpl<IShellItem> {
 public:
  explicit ShellItem(std::u16string path, HRESULT answer = S_OK)
      : path(std::move(path)), answer(answer) {}
  STDMETHODIMP BindToHandler(IUnknown *, REFGUID, REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP GetParent(IShellItem **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDisplayName(SIGDN form, LPWSTR *name) override {
    *name = nullptr;
    // Only the file system path is answered. An item made with a failing answer stands for one
    // that has no path, and name has already been set to null by then.
    if (form != SIGDN_FILESYSPATH || FAILED(answer)) return E_FAIL;
    *name = static_cast<LPWSTR>(CoTaskMemAlloc((path.size() + 1) * sizeof(WCHAR)));
    // The copy includes the NUL, which is why one more character is allocated. The caller frees
    // the block with CoTaskMemFree.
    std::copy(path.c_str(), path.c_str() + path.size() + 1, *name);
    return S_OK;
  }
  STDMETHODIMP GetAttributes(SFGAOF, SFGAOF *) override { return E_NOTIMPL; }
  STDMETHODIMP Compare(IShellItem *, SICHINTF, int *) override { return E_NOTIMPL; }
  std::u16string path;
  HRESULT answer;
};

// What the item dialog was told, and what it answers.
struct ItemDialogLog {
  DWORD options = 0;
  std::u16string title, defExt, fileName;
  GUID client{};
  bool cleared = false, folderSet = false, released = false;
  std::vector<std::u16string> types;  // name, pattern, ...
  UINT typeIndex = 0;
  int places = 0;
  // Answers.
  std::u16string remembered = u"/no/such/folder";
  HRESULT show = S_OK;
  std::u16string result;
  UINT chosenType = 1;
};

class ItemDialog final : public qv::UnknownImpl<IFileOpenDialog, IFileDialog, IModalWindow> {
 public:
  explicit ItemDialog(ItemDialogLog &log) : log(log) {}
  // The mark shows that the last reference to the dialog is gone. The log is only referred to, so
  // it must outlive the dialog.
  ~ItemDialog() override { log.released = true; }
  STDMETHODIMP Show(HWND) override { return log.show; }
  STDMETHODIMP SetFileTypes(UINT n, const COMDLG_FILTERSPEC *types) override {
    for (UINT i = 0; i < n; ++i) {
      // Name and pattern are stored in turn, so two types give four strings. They are copied, and
      // the log does not depend on the caller's array afterwards.
      log.types.push_back(types[i].pszName);
      log.types.push_back(types[i].pszSpec);
    }
    return S_OK;
  }
  STDMETHODIMP SetFileTypeIndex(UINT index) override {
    log.typeIndex = index;
    return S_OK;
  }
  STDMETHODIMP GetFileTypeIndex(UINT *index) override {
    *index = log.chosenType;
    return S_OK;
  }
  QV_NOTIMPL(Advise, IUnknown *, DWORD *)
  QV_NOTIMPL(Unadvise, DWORD)
  STDMETHODIMP SetOptions(FILEOPENDIALOGOPTIONS options) override {
    // Replaces what was recorded, so options the caller wants to keep must be read first with
    // GetOptions and passed in again.
    log.options = options;
    return S_OK;
  }
  STDMETHODIMP GetOptions(FILEOPENDIALOGOPTIONS *options) override {
    *options = 0x40;
    return S_OK;
  }
  QV_NOTIMPL(SetDefaultFolder, IShellItem *)
  STDMETHODIMP SetFolder(IShellItem *) override {
    log.folderSet = true;
    return S_OK;
  }
  STDMETHODIMP GetFolder(IShellItem **folder) override {
    *folder = new ShellItem(log.remembered);
    // The new item's first reference passes to the caller. Its path may name a folder that does
    // not exist, which is the case in which the dialog is expected to clear its client data.
    return S_OK;
  }
  QV_NOTIMPL(GetCurrentSelection, IShellItem **)
  STDMETHODIMP SetFileName(LPCWSTR name) override {
    log.fileName = name;
    return S_OK;
  }
  QV_NOTIMPL(GetFileName, LPWSTR *)
  STDMETHODIMP SetTitle(LPCWSTR title) override {
    log.title = title;
    return S_OK;
  }
  QV_NOTIMPL(SetOkButtonLabel, LPCWSTR)
  QV_NOTIMPL(SetFileNameLabel, LPCWSTR)
  STDMETHODIMP GetResult(IShellItem **item) override {
    *item = new ShellItem(log.result);
    return S_OK;
  }
  STDMETHODIMP AddPlace(IShellItem *, FDAP) override {
    ++log.places;
    return S_OK;
  }
  STDMETHODIMP SetDefaultExtension(LPCWSTR ext) override {
    log.defExt = ext;
    return S_OK;
  }
  QV_NOTIMPL(Close, HRESULT)
  STDMETHODIMP SetClientGuid(REFGUID client) override {
    log.client = client;
    return S_OK;
  }
  STDMETHODIMP ClearClientData() override {
    log.cleared = true;
    return S_OK;
  }
  QV_NOTIMPL(SetFilter, IUnknown *)
  QV_NOTIMPL(GetResults, IUnknown **)
  QV_NOTIMPL(GetSelectedItems, IUnknown **)
  ItemDialogLog &log;
};

class ItemDialogClass final : public qv::ImmortalObject<IClassFactory> {
 public:
  // The factory is a member of the fixture, so references held by the class table must not delete
  // it; ImmortalObject counts without deleting.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IClassFactory>(this, iid, out);
  }
  STDMETHODIMP CreateInstance(IUnknown *, REFIID iid, void **out) override {
    *out = nullptr;
    if (refuse) return E_OUTOFMEMORY;
    auto *made = new ItemDialog(*log);
    HRESULT hr = made->QueryInterface(iid, out);
    // Creation gives one reference and a successful query a second; this drops the first, leaving
    // the caller's. If the query fails, the dialog is destroyed here.
    made->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  ItemDialogLog *log = nullptr;
  bool refuse = false;
};

class OpenDialog : public FileDialogs {
 protected:
  void SetUp() override {
    FileDialogs::SetUp();
    // No user folders, so no places: the shell namespace cannot make items here.
    for (const String &f : {Util::GetUserDataPath(), Util::GetUserSettingsPath()})
      std::filesystem::remove_all(std::filesystem::path(f.ToUtf8()));
  }
  void TearDown() override {
    // A test that did not call Register has no cookie, and nothing to revoke. The factory must
    // leave the class table before the fixture that contains it ends.
    if (cookie) CoRevokeClassObject(cookie);
    qv::commdlg::SetFileUser(nullptr);
    qv::testing::ResetWindowSystem();
    FileDialogs::TearDown();
  }
  void Register() {
    // The log is connected before the class can be found, since CreateInstance uses it without a
    // check. Tests that skip Register get the layer's own item dialog instead.
    factory.log = &log;
    ASSERT_EQ(CoRegisterClassObject(CLSID_FileOpenDialog, &factory, CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
  }
  qv::testing::ScopedKernelFolders folders;
  // Declared before the templates because their constructors take it by reference while the
  // fixture is being built.
  owl::TDocTemplate *head = nullptr;
  Template dataTemplate{u"Quorvane File", u"*.zeltvo;*.zeldat", head};
  // A template without a filter is still offered, with the pattern *.*.
  Template settingsTemplate{u"Settings", nullptr, head};
  // The order in this array is the order of the types, counted from 1: FilterIndex 2 is the
  // Settings template.
  owl::TDocTemplate *templates[2] = {&dataTemplate, &settingsTemplate};
  ItemDialogLog log;
  ItemDialogClass factory;
  DWORD cookie = 0;
};

TEST_F(OpenDialog, ItemDialogSetUpAndAnswers) {
  Register();
  std::ofstream(folder.File("a.zeltvo")) << "x";
  std::u16string chosen = Dir() + u"/a.zeltvo";
  struct Case {
    const char16_t *remembered;  // null: the test folder
    HRESULT show;
    std::u16string result;
    int answer;
  } cases[] = {
      {u"/no/such/folder", S_OK, chosen, IDOK},
      {nullptr, HRESULT(0x800704C7), chosen, IDCANCEL},      // cancelled
      {nullptr, S_OK, u"/" + std::u16string(300, u'x'), 3},  // too long for the buffer
  };
  for (const Case &c : cases) {
    // Clears what the previous case recorded, above all the list of types, which only grows. The
    // assignment keeps the object's address, so the factory's pointer stays good.
    log = ItemDialogLog{};
    log.remembered = c.remembered ? c.remembered : Dir();
    log.show = c.show;
    log.result = c.result;
    owl::TDvOpenSaveData d(0x800 | 0x200 | 0x4, nullptr, nullptr, nullptr, u"zeltvo", 2, templates,
                           2);
    d.SetFileName(u"run1.zeltvo");
    {
      // The constructor does the whole set-up, so the log can be checked before Execute. The block
      // around it ends the dialog, which has to let go of the item dialog.
      VEK::TrevoFileOpenDlg dialog(nullptr, d, u"Open");
      EXPECT_FALSE(dialog.UsesLegacy());
      // Of the three data flags only 0x800 comes through; it is joined with 0x40 from GetOptions
      // and with 0x20000000.
      EXPECT_EQ(log.options, 0x20000840u);
      EXPECT_EQ(log.title, u"Open");
      EXPECT_EQ(log.client, VEK::kOpenDialogClient);
      EXPECT_EQ(log.cleared, c.remembered != nullptr);
      EXPECT_EQ(log.defExt, u"zeltvo");
      EXPECT_EQ(log.fileName, u"run1.zeltvo");
      // The data names no initial folder, so the dialog must not set one and the remembered folder
      // stays in force.
      EXPECT_FALSE(log.folderSet);
      EXPECT_EQ(log.types, (std::vector<std::u16string>{u"Quorvane File", u"*.zeltvo;*.zeldat",
                                                        u"Settings", u"*.*"}));
      EXPECT_EQ(log.typeIndex, 2u);
      EXPECT_EQ(log.places, 0);
      EXPECT_EQ(dialog.Execute(), c.answer);
    }
    EXPECT_TRUE(log.released);
    EXPECT_EQ(std::u16string(d.FileName), c.answer == IDOK ? chosen : u"run1.zeltvo");
    // The log's chosen type is 1 in all cases, yet it replaces the initial 2 only on success.
    // After a cancel or a path that is too long, name and index are both as before.
    EXPECT_EQ(d.FilterIndex, c.answer == IDOK ? 1 : 2);
  }
}

// A folder the shell namespace cannot make an item of sends the dialog to the common one.
TEST_F(OpenDialog, LegacyFallbackAndNoDialog) {
  Register();
  std::ofstream(folder.File("b.zelset")) << "x";
  owl::TDvOpenSaveData d(0, nullptr, nullptr, u"/no/such/folder", nullptr, 1, templates, 2);
  VEK::TrevoFileOpenDlg dialog(nullptr, d);
  EXPECT_TRUE(dialog.UsesLegacy());
  // The item dialog is given up already in the constructor, once the fallback is chosen, and not
  // only when the dialog object ends.
  EXPECT_TRUE(log.released);
  std::u16string chosen = Dir() + u"/b.zelset";
  qv::commdlg::SetFileUser([&](qv::commdlg::FileSession &s) {
    s.SelectType(2);
    s.TypeName(chosen);
    s.PressOk();
  });
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(std::u16string(d.FileName), chosen);
  EXPECT_EQ(d.FilterIndex, 2);

  // An item dialog that cannot be made leaves nothing to show.
  factory.refuse = true;
  owl::TDvOpenSaveData none(0, nullptr, nullptr, nullptr, nullptr, 1, templates, 2);
  VEK::TrevoFileOpenDlg unusable(nullptr, none);
  EXPECT_FALSE(unusable.UsesLegacy());
  // The result 3 tells this apart from a cancel, which is IDCANCEL, the same value that a path too
  // long for the buffer gives.
  EXPECT_EQ(unusable.Execute(), 3);
}

// The layer's own item dialog, found in the class table, shown over the common dialog.
TEST_F(OpenDialog, LayerItemDialogChoosesThroughTheCommonDialog) {
  std::ofstream(folder.File("c.zeltvo")) << "x";
  owl::TDvOpenSaveData d(0, nullptr, nullptr, Dir().c_str(), nullptr, 1, templates, 2);
  VEK::TrevoFileOpenDlg dialog(nullptr, d, u"Open");
  EXPECT_FALSE(dialog.UsesLegacy());
  std::u16string title;
  qv::commdlg::SetFileUser([&](qv::commdlg::FileSession &s) {
    // The title pointer may be null, and a string cannot be assigned from null, hence the empty
    // text. The copy is kept for the check after Execute.
    title = s.Request().lpstrTitle ? s.Request().lpstrTitle : u"";
    EXPECT_EQ(s.Folder(), Dir());
    // The test folder holds this one file, which matches the first template's pattern.
    EXPECT_EQ(s.List(), (std::vector<std::u16string>{u"c.zeltvo"}));
    s.TypeName(u"c.zeltvo");
    s.PressOk();
  });
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(title, u"Open");
  EXPECT_EQ(std::u16string(d.FileName), Dir() + u"/c.zeltvo");
  EXPECT_EQ(d.FilterIndex, 1);
}

TEST_F(FileDialogs, ShellItems) {
  EXPECT_EQ(VEK::CreateShellItemFromPath(String(u"/tmp"), nullptr), E_POINTER);
  CComPtr<IShellItem> made;
  ASSERT_EQ(VEK::CreateShellItemFromPath(String(Dir().c_str()), &made.p), S_OK);
  EXPECT_EQ(VEK::ShellItemPath(made).ToStdWString(), Dir());
  // As with the enumerator test, a start value other than null proves that the failing call clears
  // the result.
  IShellItem *item = reinterpret_cast<IShellItem *>(1);
  EXPECT_EQ(VEK::CreateShellItemFromPath(String(u"/no/such/folder"), &item), E_FAIL);
  EXPECT_EQ(item, nullptr);

  EXPECT_TRUE(VEK::ShellItemPath(nullptr).IsEmpty());
  CComPtr<IShellItem> file;
  file.Attach(new ShellItem(u"/d/run1.zeltvo"));
  EXPECT_EQ(VEK::ShellItemPath(file).ToStdWString(), u"/d/run1.zeltvo");
  CComPtr<IShellItem> virtualItem;
  virtualItem.Attach(new ShellItem(u"", E_FAIL));
  // An item that cannot give a path yields an empty string, the same as a null item, so callers
  // test for emptiness and get no error code.
  EXPECT_TRUE(VEK::ShellItemPath(virtualItem).IsEmpty());
}

}  // namespace
