#include "vekexe/extensionmanager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/testing/appstub.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekcore.h"
#include "framework/settings/xmlsettings.h"
#include "platform/kernel/installer.h"
#include "platform/kernel/registry.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/kernel_env.h"
#include "platform/win/msgbox.h"
#include "utility/system/productfinder.h"
#include "vekexe/packageinstaller.h"

namespace {

using ExtManager::ExtensionManager;

// A user settings store in memory: keys as given.
class MemoryStore final : public fwtest::StoreBase {
 public:
  STDMETHODIMP SetString(IZELString *key, IZELString *value) override {
    values[Key(key)] = ZEL::String::FromInterface(value).ToUtf8();
    return S_OK;
  }
  STDMETHODIMP GetString(IZELString *key, IZELString **value) override {
    auto it = values.find(Key(key));
    if (it == values.end()) return E_FAIL;
    ZEL::String::FromUtf8(it->second).GetInterface(value);
    return S_OK;
  }
  STDMETHODIMP SetInt64(IZELString *key, LONGLONG value) override {
    values[Key(key)] = std::to_string(value);
    return S_OK;
  }
  STDMETHODIMP GetInt64(IZELString *key, LONGLONG *value) override {
    auto it = values.find(Key(key));
    if (it == values.end()) return E_FAIL;
    *value = std::stoll(it->second);
    return S_OK;
  }
  STDMETHODIMP SetBoolean(IZELString *key, bool value) override {
    values[Key(key)] = value ? "true" : "false";
    return S_OK;
  }
  STDMETHODIMP GetBoolean(IZELString *key, bool *value) override {
    auto it = values.find(Key(key));
    if (it == values.end()) return E_FAIL;
    *value = it->second == "true";
    return S_OK;
  }
  // A key ending in a backslash names its whole context.
  STDMETHODIMP RemoveBoolean(IZELString *key) override {
    const std::string k = Key(key);
    for (auto it = values.begin(); it != values.end();)
      it = it->first.rfind(k, 0) == 0 ? values.erase(it) : std::next(it);
    return S_OK;
  }
  static std::string Key(IZELString *key) { return ZEL::String::FromInterface(key).ToUtf8(); }
  std::map<std::string, std::string> values;
};

// An application that has a user settings store and nothing else.
class SettingsApp final : public fwtest::AppStub {
 public:
  STDMETHODIMP GetUserSettings(IXMLSettings **settings) override {
    *settings = file ? file.p : &store;
    (*settings)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetFileVersion(DWORD *high, DWORD *low) override {
    *high = DWORD(fileVersion >> 32);
    *low = DWORD(fileVersion);
    return fileVersion ? S_OK : E_NOTIMPL;
  }
  STDMETHODIMP GetCompanyName(BSTR *name) override {
    if (company.empty()) return E_NOTIMPL;
    *name = SysAllocString(company.c_str());
    return S_OK;
  }
  STDMETHODIMP GetProgramFolder(BSTR *folder) override {
    if (programFolder.empty()) return E_NOTIMPL;
    *folder = SysAllocString(programFolder.c_str());
    return S_OK;
  }
  STDMETHODIMP MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, LONG, LONG *result,
                          ULONGLONG, LONG *, DWORD) override {
    boxes.push_back({owner, text, caption, style});
    *result = answers.empty() ? IDOK : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return S_OK;
  }
  STDMETHODIMP GetUserSettingsPath(DWORD, IZELString **folder) override {
    if (userFolder.empty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    ZEL::String::FromUtf8(userFolder).GetInterface(folder);
    return S_OK;
  }
  MemoryStore store;
  CComPtr<IXMLSettings> file;  // handed out in place of store when set
  ULONGLONG fileVersion = 0;    // none when 0
  std::u16string company;       // none when empty
  std::string userFolder;       // with its trailing '/'; the query fails when empty
  std::u16string programFolder;
  struct Box {
    HWND owner;
    std::u16string text, caption;
    UINT style;
  };
  std::vector<Box> boxes;
  std::vector<LONG> answers;  // given in turn; IDOK when none is left
};

struct LoaderCase {
  const char *mode;  // the test library's file stem
  bool loaded;
  const char *calls;   // what the library's entry points wrote, in order
  const char *logged;  // a start-up log line expected, or ""
};

std::string ReadAll(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ExtensionManagerTest : public fwtest::FrameworkTest {
 protected:
  void SetUp() override {
    fwtest::FrameworkTest::SetUp();
    setenv("QV_EXTTEST_LOG", dir.File("calls.txt").c_str(), 1);
    manager = new ExtensionManager(nullptr);
    manager->AddRef();
    manager->SetLogSink([this](const ZEL::String &line) { lines.push_back(line.ToUtf8()); });
  }
  void TearDown() override {
    manager->Release();
    unsetenv("QV_EXTTEST_LOG");
  }
  void Put(const char *mode, const std::string &as) {
    std::filesystem::copy_file(std::string(QV_EXTLIB_DIR) + "/libvekexe_ext_" + mode + ".so",
                               dir.File(as));
  }
  bool Logged(const std::string &text) const {
    for (const std::string &line : lines) {
      size_t colon = line.find(": ");
      if (colon != std::string::npos && line.substr(colon + 2) == text) return true;
    }
    return false;
  }
  const ExtManager::AddonEntry *AddonNamed(const char *name) const {
    for (const auto &e : manager->Entries())
      if (e->name.ToUtf8() == name) return e.get();
    return nullptr;
  }
  // The entry of a library (null for a definition file or none).
  const ExtManager::ExtensionEntry *EntryNamed(const char *name) const {
    return dynamic_cast<const ExtManager::ExtensionEntry *>(AddonNamed(name));
  }

  qv::testing::ScopedTempDir dir;
  ExtensionManager *manager = nullptr;
  std::vector<std::string> lines;
};

// Every kind of library in one folder: each is loaded or skipped on its own, the scan goes
// on past each refusal, and only the loaded ones stay mapped.
TEST_F(ExtensionManagerTest, EachLibraryIsLoadedOrSkippedAndTheScanGoesOn) {
  const LoaderCase cases[] = {
      {"good", true, "good reader\ngood register\n", ""},
      {"reader_only", false, "reader_only reader\n",
       "Extension does not have DllRegisterClassObjects: "},
      {"register_only", false, "",
       "QuorvaneReader Extension does not have DllRegisterClassObjectsInDuzirArovoz: "},
      {"declines", false, "declines reader\n", ""},
      {"throws", false, "throws reader\n", ""},
      {"throws_raw", false, "throws_raw reader\n",
       "Extension entry point threw: DllRegisterClassObjectsInDuzirArovoz: "},
  };
  for (const LoaderCase &c : cases) Put(c.mode, std::string(c.mode) + ".vlxext");
  std::ofstream(dir.File("notalib.vlxext")) << "not a shared library\n";
  Put("good", "other.so");  // another extension: not scanned

  EXPECT_EQ(manager->AddExtensionsFromFolder(
                ZEL::String::FromUtf8(dir.path() + "/*.VLXEXT").AsInterface(), 0, 0, 0),
            S_OK);

  std::string calls = ReadAll(dir.File("calls.txt"));
  ASSERT_EQ(manager->Entries().size(), std::size(cases) + 1);
  for (const LoaderCase &c : cases) {
    SCOPED_TRACE(c.mode);
    const ExtManager::ExtensionEntry *e = EntryNamed(c.mode);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->loaded, c.loaded);
    EXPECT_EQ(e->module != nullptr, c.loaded);  // a refused library is freed at once
    EXPECT_FALSE(e->loadFailed);
    std::string mine;
    std::istringstream in(calls);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(std::string(c.mode) + " ", 0) == 0) mine += line + "\n";
    EXPECT_EQ(mine, c.calls);
    if (*c.logged) EXPECT_TRUE(Logged(std::string(c.logged) + e->path.ToUtf8())) << c.logged;
  }
  // A file that is no library has no version resource to describe it.
  const ExtManager::ExtensionEntry *junk = EntryNamed("notalib");
  ASSERT_NE(junk, nullptr);
  EXPECT_TRUE(junk->loadFailed);
  EXPECT_FALSE(junk->loaded);
  EXPECT_EQ(junk->failureMessage.ToUtf8(),
            "The extension notalib could not be loaded because Quorvane was unable to read the "
            "contents of the file. The file may have been corrupted. \n");
  EXPECT_TRUE(Logged("Cannot read version resource for " + junk->path.ToUtf8()));
  EXPECT_TRUE(Logged("Error loading extension: Error reading extension version resource"));

  // Entries are ordered by name.
  for (size_t i = 1; i < manager->Entries().size(); ++i)
    EXPECT_FALSE(manager->Entries()[i]->name < manager->Entries()[i - 1]->name);
  // Every bracket was closed, also on the refusals.
  EXPECT_EQ(VEK::GetClassRegistry()->EndExtension(), S_FALSE);
}

// The class the failing library registers (through the hook below) before its
// RegisterClasses fails.
constexpr DWORD kFailingLibraryClass = 0x7E570001;

class FailingLibraryClass final : public qv::ImmortalObject<IVEKClassObject> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKClassObject>(this, iid, out);
  }
  STDMETHODIMP GetClassId(DWORD *id) override { return *id = kFailingLibraryClass, S_OK; }
  STDMETHODIMP GetGuid(const GUID **guid) override { return *guid = nullptr, S_OK; }
  STDMETHODIMP GetName(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return S_FALSE; }
};

int g_failingLibraryRegistrations = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) void QvExtTestRegisterClass() {
  static FailingLibraryClass classObject;
  if (VEK::GetClassRegistry()->RegisterClassObject(&classObject) == S_OK)
    ++g_failingLibraryRegistrations;
}

namespace {

// A failing RegisterClasses after accepted registrations is a recorded failure; the library
// stays loaded with its entry, its classes withdrawn. The post-load pass reaches visible
// entries only.
TEST_F(ExtensionManagerTest, RegisterClassesFailureAndPostLoad) {
  Put("classes_fail", "classes_fail.vlxext");
  Put("good", "good.vlxext");
  Put("good", "hidden.vlxext");
  EXPECT_FALSE(manager->AddExtension(
      ZEL::String::FromUtf8(dir.File("classes_fail.vlxext")).AsInterface(), 0, 0, 0));
  EXPECT_TRUE(
      manager->AddExtension(ZEL::String::FromUtf8(dir.File("good.vlxext")).AsInterface(), 0, 0, 0));
  EXPECT_TRUE(manager->AddExtension(ZEL::String::FromUtf8(dir.File("hidden.vlxext")).AsInterface(),
                                    0, 0, kExtensionHidden));
  const ExtManager::ExtensionEntry *e = EntryNamed("classes_fail");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->loadFailed);
  EXPECT_NE(e->module, nullptr);
  EXPECT_EQ(e->failureMessage.ToUtf8(), "Register classes failed\n");
  EXPECT_TRUE(Logged("Error loading extension: Register classes failed"));
  EXPECT_TRUE(Logged("End Install: Failed"));
  EXPECT_TRUE(Logged("InstallExtension Register classes failed"));
  EXPECT_EQ(g_failingLibraryRegistrations, 1);
  CComPtr<IVEKClassObject> revoked;
  EXPECT_EQ(VEK::GetClassRegistry()->GetClassObject(kFailingLibraryClass, IID_IVEKClassObject,
                                                    reinterpret_cast<void **>(&revoked.p)),
            REGDB_E_CLASSNOTREG);

  std::filesystem::remove(dir.File("calls.txt"));
  EXPECT_EQ(manager->SaveSettingsAndPostLoad(), S_OK);
  // Two copies of one library share its mapping; the hidden one is not called.
  EXPECT_EQ(ReadAll(dir.File("calls.txt")), "classes_fail postload\ngood postload\n");
}

TEST_F(ExtensionManagerTest, MissingFolderAddsNothing) {
  EXPECT_EQ(manager->AddExtensionsFromFolder(
                ZEL::String::FromUtf8(dir.path() + "/none/*.vlxext").AsInterface(), 0, 0, 0),
            S_OK);
  EXPECT_TRUE(manager->Entries().empty());
  IExtensionManager *face = nullptr;
  EXPECT_EQ(manager->QueryInterface(IID_IExtensionManager, reinterpret_cast<void **>(&face)), S_OK);
  EXPECT_EQ(face, manager);
  face->Release();
}

}  // namespace

std::string TextOf(BSTR text) {
  const std::string utf8 = ZEL::String(text ? text : u"").ToUtf8();
  SysFreeString(text);
  return utf8;
}

// The descriptions: a snapshot of every entry in order with its flags and failure; the
// enumerator's cursor; an enable choice for the first entry of a class id only.
TEST_F(ExtensionManagerTest, DescriptionsAndEnableChoices) {
  Put("classes_fail", "b_fails.vlxext");
  Put("good", "a_good.vlxext");
  Put("good", "c_hidden.vlxext");
  for (const char *name : {"b_fails", "a_good"})
    manager->AddExtension(
        ZEL::String::FromUtf8(dir.File(std::string(name) + ".vlxext")).AsInterface(), 0, 0, 0);
  manager->AddExtension(ZEL::String::FromUtf8(dir.File("c_hidden.vlxext")).AsInterface(), 0, 0,
                        kExtensionHidden);
  IEnumExtensionInfo *items = nullptr;
  ASSERT_EQ(manager->EnumExtensions(&items), S_OK);
  ASSERT_NE(items, nullptr);
  // The list answers IUnknown and its own face.
  qv::testing::ExpectFaces(items, {QV_FACE(IUnknown, items), QV_FACE(IEnumExtensionInfo, items)},
                           {&IID_IEnumUnknown, &IID_IExtensionInfo});
  IExtensionInfo *got[5] = {};
  ULONG fetched = 9;
  EXPECT_EQ(items->Next(5, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 3u);
  // Each description answers its one face.
  qv::testing::ExpectFaces(got[0], {QV_FACE(IUnknown, got[0]), QV_FACE(IExtensionInfo, got[0])},
                           {&IID_IEnumUnknown});
  const struct {
    const char *name;
    DWORD flags;
    const char *failure;
  } want[] = {
      // Without an application no company name matches the libraries'.
      {"a_good", kExtensionInfoLoaded | kExtensionInfoEnabled | kExtensionInfoOtherCompany, ""},
      {"b_fails", kExtensionInfoLoadFailed | kExtensionInfoEnabled | kExtensionInfoOtherCompany,
       "Register classes failed\n"},
      {"c_hidden",
       kExtensionInfoLoaded | kExtensionInfoEnabled | kExtensionInfoHidden |
           kExtensionInfoOtherCompany,
       ""}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].name);
    BSTR text = nullptr;
    ASSERT_EQ(got[i]->GetName(&text), S_OK);
    EXPECT_EQ(TextOf(text), want[i].name);
    got[i]->GetDisplayName(&text);
    EXPECT_EQ(TextOf(text), want[i].name);  // the libraries have no "FileDescription"
    got[i]->GetPath(&text);
    EXPECT_EQ(TextOf(text), dir.File(std::string(want[i].name) + ".vlxext"));
    got[i]->GetFailureMessage(&text);
    EXPECT_EQ(TextOf(text), want[i].failure);
    DWORD flags = 0, high = 0, low = 0;
    got[i]->GetFlags(&flags);
    EXPECT_EQ(flags, want[i].flags);
    got[i]->GetFileVersion(&high, &low);
    EXPECT_EQ(high, 0x00010000u);
    EXPECT_EQ(low, 0u);
    LONG type = 3;
    EXPECT_EQ(got[i]->GetExtensionType(nullptr), E_POINTER);
    got[i]->GetExtensionType(&type);
    EXPECT_EQ(type, 0);  // "DeviceEnabler"
  }
  EXPECT_EQ(items->Next(1, got + 3, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(items->Reset(), S_OK);
  EXPECT_EQ(items->Skip(2), S_OK);
  EXPECT_EQ(items->Skip(2), S_FALSE);
  IEnumExtensionInfo *copy = items;
  EXPECT_EQ(items->Clone(&copy), E_NOTIMPL);
  EXPECT_EQ(copy, nullptr);

  // These libraries share the zero class id: it finds the first entry only; the
  // choice shows in a new snapshot, not in the old one.
  const GUID zero{}, unknown{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(manager->SetEnabled(&unknown, 0), E_FAIL);
  EXPECT_EQ(manager->SetEnabled(&zero, 0), S_OK);
  EXPECT_FALSE(EntryNamed("a_good")->enabled);
  EXPECT_TRUE(EntryNamed("b_fails")->enabled);
  DWORD flags = 0;
  got[0]->GetFlags(&flags);
  EXPECT_TRUE(flags & kExtensionInfoEnabled);
  // The list holds each description once and the caller holds the list once: the last
  // releases end them.
  for (IExtensionInfo *item : got)
    if (item) EXPECT_EQ(item->Release(), 1u);
  EXPECT_EQ(items->Release(), 0u);
}

// The user's enable choice is stored under the entry's class id and keeps the library from
// loading at the next start; the post-load pass writes the stored settings afresh.
TEST_F(ExtensionManagerTest, EnableChoicesAreStoredForTheNextStart) {
  SettingsApp app;
  Put("good", "a.vlxext");
  const std::string base = "zel\\extensions\\_00000000-0000-0000-0000-000000000000_\\";
  auto add = [&](ExtensionManager &m) {
    return m.AddExtension(ZEL::String::FromUtf8(dir.File("a.vlxext")).AsInterface(), 0, 0, 0);
  };
  auto flagsOf = [](ExtensionManager &m) {
    CComPtr<IEnumExtensionInfo> items;
    m.EnumExtensions(&items.p);
    CComPtr<IExtensionInfo> item;
    DWORD flags = 0;
    if (items && items->Next(1, &item.p, nullptr) == S_OK) item->GetFlags(&flags);
    return flags;
  };
  {
    CComPtr<ExtensionManager> first(new ExtensionManager(&app));
    first->SetLogSink([](const ZEL::String &) {});
    EXPECT_TRUE(add(*first));
    EXPECT_EQ(flagsOf(*first) & (kExtensionInfoFirstSeen | kExtensionInfoVersionChanged),
              kExtensionInfoFirstSeen | kExtensionInfoVersionChanged);
    const GUID zero{};
    EXPECT_EQ(first->SetEnabled(&zero, 0), S_OK);
    EXPECT_EQ(app.store.values[base + "ext_enable"], "false");
    EXPECT_EQ(app.store.values[base + "ext_name"], "a");
    EXPECT_EQ(app.store.values[base + "ext_version"], std::to_string(0x0001000000000000ll));
    EXPECT_TRUE(first->Entries()[0]->loaded);                 // still loaded in this run
  }
  std::filesystem::remove(dir.File("calls.txt"));
  CComPtr<ExtensionManager> next(new ExtensionManager(&app));
  next->SetLogSink([](const ZEL::String &) {});
  EXPECT_FALSE(add(*next));
  EXPECT_EQ(ReadAll(dir.File("calls.txt")), "");  // not even opened
  EXPECT_EQ(flagsOf(*next) & (kExtensionInfoEnabled | kExtensionInfoFirstSeen |
                              kExtensionInfoVersionChanged | kExtensionInfoLoaded),
            0u);
  app.store.values["zel\\extensions\\_stale_\\ext_name"] = "gone";
  EXPECT_EQ(next->SaveSettingsAndPostLoad(), S_OK);
  EXPECT_EQ(app.store.values.count("zel\\extensions\\_stale_\\ext_name"), 0u);
  EXPECT_EQ(app.store.values[base + "ext_enable"], "false");
}

// The choice goes through the settings file: a new store on the same file, as at the
// next start, keeps the library unloaded.
TEST_F(ExtensionManagerTest, EnableChoiceLastsInTheSettingsFile) {
  SettingsApp app;
  Put("good", "a.vlxext");
  const std::string path = dir.File("TrevoSettings.zelpset");
  const ZEL::String library = ZEL::String::FromUtf8(dir.File("a.vlxext"));
  const ZEL::String key(u"zel\\extensions\\_00000000-0000-0000-0000-000000000000_\\ext_enable");
  {
    app.file.Attach(new XMLSettings(path));
    CComPtr<ExtensionManager> first(new ExtensionManager(&app));
    first->SetLogSink([](const ZEL::String &) {});
    EXPECT_TRUE(first->AddExtension(library.AsInterface(), 0, 0, 0));
    const GUID zero{};
    EXPECT_EQ(first->SetEnabled(&zero, 0), S_OK);
    app.file.Release();  // the store writes its file as it goes
  }
  app.file.Attach(new XMLSettings(path));
  bool enabled = true;
  EXPECT_EQ(app.file->GetBoolean(key.AsInterface(), &enabled), S_OK);
  EXPECT_FALSE(enabled);
  std::filesystem::remove(dir.File("calls.txt"));
  CComPtr<ExtensionManager> next(new ExtensionManager(&app));
  next->SetLogSink([](const ZEL::String &) {});
  EXPECT_FALSE(next->AddExtension(library.AsInterface(), 0, 0, 0));
  EXPECT_EQ(ReadAll(dir.File("calls.txt")), "");
  // The post-load pass clears the context and writes the choice again.
  EXPECT_EQ(next->SaveSettingsAndPostLoad(), S_OK);
  enabled = true;
  EXPECT_EQ(app.file->GetBoolean(key.AsInterface(), &enabled), S_OK);
  EXPECT_FALSE(enabled);
}

// The install checks of libraries with version resources, against the built-in version
// table, the class ids already there and the host's interface version.
TEST_F(ExtensionManagerTest, InstallChecksRefuseSkipOrAdmit) {
  struct Case {
    int library;  // the versioned test library
    bool loaded;
    bool failed;
    bool hidden;
    const char *failure;  // the start of the failure message, or ""
  };
  const Case cases[] = {
      {1, true, false, false, ""},
      {2, false, true, false,
       "The extension Test Add-On (x64) could not be loaded because an extension which "
       "implements the same functionality (a1) is already installed. \n"},
      {3, false, true, false, "The extension Test Add-On (x64) could not be loaded because of a fatal"},
      {4, false, true, false,
       "Test Add-On (x64) version 2.0.4 Dev cannot be loaded because Quorvane requires version "
       "2.0.5 or newer. \n\nThe latest version can be downloaded from "
       "<a href=\"www.morvelanthics.com/downloads/updates/win/a4\">Morvelanthics</a>.\n"},
      // the same class id again, although the first was refused
      {5, false, true, false, "The extension Test Add-On (x64) could not be loaded because an"},
      {6, false, false, true, ""},   // never loaded, whatever its version
      {7, false, false, true, ""},   // below its row: skipped without a word
      {8, true, false, false, ""},
      {9, true, false, false, ""},   // that row's class id is never a duplicate
  };
  for (const Case &c : cases) {
    const std::string name = "a" + std::to_string(c.library);
    Put(("ver" + std::to_string(c.library)).c_str(), name + ".vlxext");
    const BOOL loaded = manager->AddExtension(
        ZEL::String::FromUtf8(dir.File(name + ".vlxext")).AsInterface(), 0x00140004, 0, 0);
    const ExtManager::ExtensionEntry *entry = EntryNamed(name.c_str());
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(loaded != FALSE, c.loaded) << name;
    EXPECT_EQ(entry->loadFailed, c.failed) << name;
    EXPECT_EQ(entry->hidden, c.hidden) << name;
    EXPECT_EQ(entry->failureMessage.ToUtf8().rfind(c.failure, 0), 0u)
        << name << ": " << entry->failureMessage.ToUtf8();
  }
  EXPECT_TRUE(Logged("Error loading extension: Duplicate functionality"));
  EXPECT_TRUE(Logged("End Install: Skipped"));
  EXPECT_TRUE(Logged("File Version: v8.1.28 Dev"));

  // By itself, 2.0.5.7 meets its row: the fourth part does not count.
  CComPtr<ExtensionManager> alone(new ExtensionManager(nullptr));
  alone->SetLogSink([](const ZEL::String &) {});
  EXPECT_TRUE(alone->AddExtension(ZEL::String::FromUtf8(dir.File("a5.vlxext")).AsInterface(),
                                  0x00140004, 0, 0));

  // The report: visible entries first, the hidden ones only in the full form.
  CComPtr<IVEKConfigInfo> section;
  ASSERT_EQ(manager->QueryInterface(IID_IVEKConfigInfo, reinterpret_cast<void **>(&section.p)), S_OK);
  ZEL::String brief, full;
  section->GetText(brief.Out(), 0);
  section->GetText(full.Out(), 1);
  EXPECT_EQ(brief.ToUtf8().rfind("a1\tv1.0 Dev\t\n\r\na2\tv1.0 Dev\tDisabled\n\r\n", 0), 0u)
      << brief.ToUtf8();
  EXPECT_EQ(brief.ToUtf8().find("a6"), std::string::npos);
  EXPECT_NE(full.ToUtf8().find("\r\nStandard Add-Ons: \r\na6\tv9.0 Dev\tDisabled\n\r\n"),
            std::string::npos)
      << full.ToUtf8();
}

// The host's interface version against the library's 20.4.
TEST_F(ExtensionManagerTest, InterfaceVersionsMustMatchInTheirMajorPart) {
  const struct {
    DWORD host;
    bool loaded;
    const char *failure;
  } cases[] = {
      {0x00140003, false, "The extension Test Add-On (x64) could not be loaded.\n\nThis extension "
                          "requires a newer version of Quorvane. "},
      {0x00150000, false, "Test Add-On (x64) version 1.0 cannot be loaded because Quorvane "
                          "requires a newer version. "},
      {0x00140004, true, ""},
      {0x00140005, true, ""},
  };
  Put("ver1", "a.vlxext");
  for (const auto &c : cases) {
    CComPtr<ExtensionManager> fresh(new ExtensionManager(nullptr));
    fresh->SetLogSink([](const ZEL::String &) {});
    EXPECT_EQ(fresh->AddExtension(ZEL::String::FromUtf8(dir.File("a.vlxext")).AsInterface(),
                                  c.host, 0, 0) != FALSE,
              c.loaded);
    EXPECT_EQ(fresh->Entries()[0]->failureMessage.ToUtf8().rfind(c.failure, 0), 0u)
        << fresh->Entries()[0]->failureMessage.ToUtf8();
  }
  // A host without an interface version of its own does not compare.
  CComPtr<ExtensionManager> unversioned(new ExtensionManager(nullptr));
  unversioned->SetLogSink([](const ZEL::String &) {});
  EXPECT_TRUE(unversioned->AddExtension(ZEL::String::FromUtf8(dir.File("a.vlxext")).AsInterface(),
                                        0xFFFFFFFF, 0xFFFFFFFF, 0));
}

// A release of the application refuses an add-on that needs a later one; a pre-release
// admits it.
TEST_F(ExtensionManagerTest, AReleaseRefusesAnAddOnForALaterApplication) {
  Put("ver1", "a.vlxext");  // product version 1.0
  const struct {
    ULONGLONG application;
    bool loaded;
  } cases[] = {{0x0000000900000400ull, false},  // 0.9, a release
               {0x0000000900000200ull, true},   // 0.9 Beta
               {0x0001000000000400ull, true}};  // 1.0, a release
  for (const auto &c : cases) {
    SettingsApp app;
    app.fileVersion = c.application;
    CComPtr<ExtensionManager> fresh(new ExtensionManager(&app));
    fresh->SetLogSink([](const ZEL::String &) {});
    EXPECT_EQ(fresh->AddExtension(ZEL::String::FromUtf8(dir.File("a.vlxext")).AsInterface(),
                                  0x00140004, 0, 0) != FALSE,
              c.loaded)
        << std::hex << c.application;
    if (!c.loaded)
      EXPECT_EQ(fresh->Entries()[0]->failureMessage.ToUtf8().rfind(
                    "The extension Test Add-On (x64) could not be loaded.\n\nThis extension "
                    "requires v1.0 Dev or newer of Quorvane. \n\nThe latest version",
                    0),
                0u)
          << fresh->Entries()[0]->failureMessage.ToUtf8();
  }
}

// The description's keys: the two required ones refuse the library when missing, every
// other missing key costs its two log lines and takes its fallback.
TEST_F(ExtensionManagerTest, VersionResourceKeysAndTheirFallbacks) {
  struct Case {
    int library;
    DWORD flags;
    bool loaded;
    std::vector<std::string> missing;  // keys logged as missing
    DWORD internalId;
    const char *allNames;
    LONG type;
    const char *description;
    bool otherCompany;
    bool hidden;
  };
  const Case cases[] = {
      {10, 0, false, {"InternalVersion"}, 0, "", 3, "", false, false},
      {11, 0, false, {"ExtensionCLSID"}, 0, "", 3, "", false, false},
      {12, kExtensionHidden, true,
       {"InternalID", "InternalName", "ExtensionType", "FileDescription", "CompanyName"}, 0, "",
       3, "", true, true},
      // present but empty: no log line, and "InternalName" is not read for "AllNames"
      {13, kExtensionHidden, true, {}, 0, "", 2, "Test Add-On (x64)", false, false},
      {14, 0, true, {}, 0, "First;Second", 3, "Test Add-On (x64)", false, true},
  };
  SettingsApp app;
  app.company = u"Morvelanthics";
  for (const Case &c : cases) {
    const std::string name = "a" + std::to_string(c.library);
    SCOPED_TRACE(name);
    Put(("ver" + std::to_string(c.library)).c_str(), name + ".vlxext");
    lines.clear();
    CComPtr<ExtensionManager> fresh(new ExtensionManager(&app));
    fresh->SetLogSink([this](const ZEL::String &line) { lines.push_back(line.ToUtf8()); });
    const std::string path = dir.File(name + ".vlxext");
    EXPECT_EQ(fresh->AddExtension(ZEL::String::FromUtf8(path).AsInterface(), 0x00140004, 0,
                                  c.flags) != FALSE,
              c.loaded);
    const ExtManager::AddonEntry &e = *fresh->Entries()[0];
    size_t missingLines = 0;
    for (const std::string &line : lines)
      missingLines += line.find(": Cannot read resource string '") != std::string::npos;
    EXPECT_EQ(missingLines, c.missing.size());
    for (const std::string &key : c.missing)
      EXPECT_TRUE(Logged("Cannot read resource string '" + key + "' from '" + path +
                         "', it has no version resource or is corrupt"))
          << key;
    EXPECT_EQ(Logged("Check the translation database (.edb) has not been corrupted."),
              c.library == 10);
    if (!c.loaded) {
      EXPECT_TRUE(e.loadFailed);
      EXPECT_EQ(e.failureMessage.ToUtf8().rfind("The extension " + name +
                                                    " could not be loaded because Quorvane was "
                                                    "unable to read the contents of the file.",
                                                0),
                0u)
          << e.failureMessage.ToUtf8();
      EXPECT_TRUE(Logged("Error loading extension: Error reading extension version resource"));
      continue;
    }
    EXPECT_EQ(e.internalId, c.internalId);
    EXPECT_EQ(e.allNames.ToUtf8(), c.allNames);
    EXPECT_EQ(e.extensionType, c.type);
    EXPECT_EQ(e.description.ToUtf8(), c.description);
    EXPECT_EQ(e.otherCompany, c.otherCompany);
    EXPECT_EQ(e.hidden, c.hidden);
    EXPECT_EQ(e.internalVersion, 0x0014000400000400ull);
  }
}

// Add-on version texts go through the one version reader: blanks and words between the
// stage letter and its number are skipped, and the number is added to stage × 256.
TEST(AddonVersion, ReadByTheVersionReader) {
  const struct {
    const char16_t *text;
    ULONGLONG version;
  } cases[] = {
      {u"9.0 b3", 0x0009000000000203ull},     {u"8.1.2a12", 0x000800010002010Cull},
      {u"9.0 beta 3", 0x0009000000000203ull}, {u"4.2", 0x0004000200000400ull},
      {u"2.0d5", 0x0002000000000005ull},      {u"", 0x0000000000000400ull},
      {u"1.0 a300", 0x000100000000022Cull},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ExtManager::ParseAddonVersion(c.text), c.version) << ZEL::String(c.text).ToUtf8();
}

// The ".wmkdef" definition files: the "version" section's keys with their defaults.
TEST(DefinitionFile, KeysDefaultsAndRefusals) {
  qv::testing::ScopedTempDir dir;
  struct Case {
    const char *name;
    const char *text;
    bool valid;
    bool logged;  // the INI reader refused it
    const char *description;
    const char *fileVersion;
    bool hidden;
  };
  const Case cases[] = {
      {"only_clsid", "[version]\nclsid={11111111-0000-0000-0000-000000000001}\n", true, false,
       "", "1.0", false},
      {"hidden_true", "[version]\nclsid=x\nhidden=TRUE\n", true, false, "", "1.0", true},
      {"hidden_yes", "[version]\nclsid=x\nhidden=yes\n", true, false, "", "1.0", false},
      {"hidden_1", "[version]\nclsid=x\nhidden=1\n", true, false, "", "1.0", false},
      {"device_type", "[version]\nclsid=x\ndescription=Plain\ndevicetype=Amplifier\n", true,
       false, "Amplifier", "1.0", false},
      {"empty_type", "[version]\nclsid=x\ndescription=Plain\ndevicetype=\n", true, false,
       "Plain", "1.0", false},
      {"empty_value", "; a comment\n[version]\n clsid = x \nfileversion=\n", true, false, "",
       "1.0", false},
      {"no_section", "clsid=x\n", false, false, "", "1.0", false},
      {"other_section", "[device]\nclsid=x\n", false, false, "", "1.0", false},
      {"empty_clsid", "[version]\nclsid=\n", false, false, "", "1.0", false},
      {"empty_file", "", false, false, "", "1.0", false},
      {"duplicate_key", "[version]\nclsid=x\nclsid=y\n", false, true, "", "1.0", false},
      {"no_equals", "[version]\nclsid\n", false, true, "", "1.0", false},
      {"open_bracket", "[version\nclsid=x\n", false, true, "", "1.0", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".wmkdef");
    std::ofstream(path, std::ios::binary) << c.text;
    std::vector<std::string> logged;
    const ExtManager::DefinitionRecord record = ExtManager::ReadDefinitionFile(
        ZEL::String::FromUtf8(path), [&](const ZEL::String &line) { logged.push_back(line.ToUtf8()); });
    EXPECT_EQ(record.valid, c.valid);
    ASSERT_EQ(logged.size(), c.logged ? 1u : 0u);
    if (c.logged)
      EXPECT_EQ(logged[0].rfind("Failed to read .wmkdef file: '" + path + "': ", 0), 0u)
          << logged[0];
    if (!c.valid) continue;
    EXPECT_EQ(record.devicetype.empty() ? record.description : record.devicetype,
              c.description);
    EXPECT_EQ(record.fileversion, c.fileVersion);
    EXPECT_EQ(record.productversion, "9.0.1");
    EXPECT_EQ(record.internalversion, "20.0");
    EXPECT_EQ(record.languageId, 0x1409);
    EXPECT_EQ(record.hidden, c.hidden);
  }
  EXPECT_FALSE(ExtManager::ReadDefinitionFile(ZEL::String::FromUtf8(dir.File("none.wmkdef"))).valid);
}

// A definition file as an add-on: described, checked and marked loaded without any code;
// one only tried leaves the container as it was.
TEST_F(ExtensionManagerTest, DefinitionEntriesLoadWithoutCode) {
  std::ofstream(dir.File("amp.wmkdef"))
      << "[version]\nclsid={11111111-0000-0000-0000-0000000000AA}\nfileversion=2.3\n"
         "devicetype=Amplifier\ncompanyname=Morvelanthics\nallnames=Amp;Amplifier\n"
         "hidden=true\n";
  std::ofstream(dir.File("bad.wmkdef")) << "[version]\nclsid=\n";
  const auto add = [&](const char *file, DWORD flags) {
    return manager->AddExtension(ZEL::String::FromUtf8(dir.File(file)).AsInterface(), 0x00140000,
                                 0, flags);
  };
  EXPECT_TRUE(add("amp.wmkdef", kExtensionDefinition));
  EXPECT_FALSE(add("bad.wmkdef", kExtensionDefinition));
  EXPECT_TRUE(add("amp.wmkdef", kExtensionDefinitionTried));
  EXPECT_FALSE(add("bad.wmkdef", kExtensionDefinitionTried));
  ASSERT_EQ(manager->Entries().size(), 2u);
  // Definition files make definition entries, which have no library.
  const auto *amp = dynamic_cast<const ExtManager::WMKDefEntry *>(AddonNamed("amp"));
  ASSERT_NE(amp, nullptr);
  EXPECT_TRUE(amp->loaded);
  DWORD high = 0, low = 0;
  amp->GetFileVersion(&high, &low);
  EXPECT_EQ(high, 0x00020003u);
  EXPECT_EQ(low, 0x00000400u);
  EXPECT_EQ(amp->description.ToUtf8(), "Amplifier");
  EXPECT_EQ(amp->allNames.ToUtf8(), "Amp;Amplifier");
  EXPECT_EQ(amp->extensionType, 0);
  EXPECT_EQ(amp->languageId, 0x1409);
  EXPECT_TRUE(amp->definitionHidden);
  EXPECT_EQ(amp->classId.Data4[7], 0xAA);
  EXPECT_EQ(amp->internalVersion, 0x0014000000000400ull);  // "20.0" by default
  const auto *bad = dynamic_cast<const ExtManager::WMKDefEntry *>(AddonNamed("bad"));
  ASSERT_NE(bad, nullptr);
  EXPECT_FALSE(bad->loaded);
  EXPECT_FALSE(bad->loadFailed);
  EXPECT_TRUE(bad->hidden);  // skipped
  EXPECT_EQ(bad->fileVersion, ~0ull);
  EXPECT_TRUE(Logged("End Install: Skipped"));
  // No class-registry bracket was opened for a definition.
  EXPECT_EQ(VEK::GetClassRegistry()->EndExtension(), S_FALSE);
}

namespace {

// An extension loader registered under the class id of one of the two loader GUIDs.
class FakeLoader final : public IVEKExtensionLoader, public IVEKClassObject {
 public:
  explicit FakeLoader(const GUID &space) : m_space(space) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_IVEKExtensionLoader) *out = static_cast<IVEKExtensionLoader *>(this);
    if (iid == IID_IUnknown || iid == IID_IVEKClassObject)
      *out = static_cast<IVEKClassObject *>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP LoadExtension(HINSTANCE instance, IZELString *path) override {
    calls.push_back({instance, ZEL::String::FromInterface(path).ToUtf8()});
    return S_OK;
  }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = DWORD(VEK::IdSpaceOf(m_space)) << 16;
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **guid) override {
    *guid = &m_space;
    return S_OK;
  }
  STDMETHODIMP GetName(IZELString **name) override {
    ZEL::String(u"FakeLoader").GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP IsOtherGuid(const GUID *) override { return S_FALSE; }

  GUID m_space;
  std::vector<std::pair<HINSTANCE, std::string>> calls;
};

}  // namespace

// Add flags 0x8000 and 0x20000 hand the loaded library to their extension loaders in place
// of its own registration entry points; each loader is asked of the class registry once.
TEST_F(ExtensionManagerTest, ExtensionLoadersTakeTheLibrary) {
  static FakeLoader first(kExtensionLoaderAGuid), second(kExtensionLoaderBGuid);
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  ASSERT_NE(registry, nullptr);
  ASSERT_TRUE(SUCCEEDED(registry->RegisterClassObject(&first)));
  ASSERT_TRUE(SUCCEEDED(registry->RegisterClassObject(&second)));
  Put("good", "a.vlxext");
  Put("good", "b.vlxext");
  EXPECT_TRUE(manager->AddExtension(ZEL::String::FromUtf8(dir.File("a.vlxext")).AsInterface(), 0,
                                    0, kExtensionLoaderA));
  EXPECT_TRUE(manager->AddExtension(ZEL::String::FromUtf8(dir.File("b.vlxext")).AsInterface(), 0,
                                    0, kExtensionLoaderB));
  EXPECT_EQ(ReadAll(dir.File("calls.txt")), "");  // no registration entry point ran
  ASSERT_EQ(first.calls.size(), 1u);
  ASSERT_EQ(second.calls.size(), 1u);
  EXPECT_EQ(first.calls[0].first, EntryNamed("a")->module);
  EXPECT_EQ(first.calls[0].second, dir.File("a.vlxext"));
  EXPECT_EQ(second.calls[0].second, dir.File("b.vlxext"));
  EXPECT_TRUE(EntryNamed("a")->loaded);
  EXPECT_EQ(VEK::GetClassRegistry()->EndExtension(), S_FALSE);
}

namespace {

// Packages as files whose text is their product name; results by product name (0 when
// none is given).
class FakeInstaller final : public qv::IPackageInstaller {
 public:
  bool ReadProperties(const std::u16string &path,
                      std::map<std::u16string, std::u16string> &props) override {
    std::ifstream in(ZEL::String::FromStdWString(path).ToUtf8());
    std::string name;
    if (!std::getline(in, name)) return false;
    props[u"ProductName"] = ZEL::String::FromUtf8(name).ToStdWString();
    return true;
  }
  UINT Install(const std::u16string &path, const std::u16string &commandLine,
               int uiLevel) override {
    const std::string file = ZEL::String::FromStdWString(path).ToUtf8();
    std::ifstream in(file);
    std::string name;
    std::getline(in, name);
    calls.push_back(file.substr(file.rfind('/') + 1) + " " +
                    ZEL::String::FromStdWString(commandLine).ToUtf8());
    level = uiLevel;
    auto it = results.find(name + (commandLine == u"REMOVE=ALL" ? " remove" : ""));
    return it == results.end() ? 0 : it->second;
  }
  std::vector<std::string> calls;
  std::map<std::string, UINT> results;
  int level = -1;
};

class PackageTest : public ExtensionManagerTest {
 protected:
  void SetUp() override {
    ExtensionManagerTest::SetUp();
    previous = qv::SetPackageInstaller(&installer);
    app.userFolder = folders.root().path() + "/user/";
    app.programFolder = u"/opt/Quorvane";
    std::filesystem::create_directories(app.userFolder + "ExtInstall");
  }
  void TearDown() override {
    qv::SetPackageInstaller(previous);
    ExtensionManagerTest::TearDown();
  }
  std::string Package(const std::string &file, const std::string &product) {
    const std::string path = app.userFolder + "ExtInstall/" + file;
    std::ofstream(path) << product << "\n";
    return path;
  }
  HRESULT Run() {
    CComPtr<ExtensionManager> packages(new ExtensionManager(&app));
    packages->SetLogSink([](const ZEL::String &) {});
    return packages->InstallPackages();
  }
  bool Exists(const std::string &file) const {
    return std::filesystem::exists(app.userFolder + "ExtInstall/" + file);
  }

  qv::testing::ScopedKernelFolders folders;
  SettingsApp app;
  FakeInstaller installer;
  qv::IPackageInstaller *previous = nullptr;
};

}  // namespace

// Nothing waiting: no question, S_OK, and the installer's interface level set all the same.
TEST_F(PackageTest, NoPackagesNoQuestion) {
  MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
  EXPECT_EQ(Run(), S_OK);
  EXPECT_TRUE(app.boxes.empty());
  EXPECT_EQ(MsiSetInternalUI(INSTALLUILEVEL_NOCHANGE, nullptr), 0x43);
  app.store.SetBoolean(ZEL::String(u"zel\\software_update\\silent_install").AsInterface(), false);
  std::filesystem::remove_all(app.userFolder + "ExtInstall");
  EXPECT_EQ(Run(), S_OK);
  EXPECT_EQ(MsiSetInternalUI(INSTALLUILEVEL_NOCHANGE, nullptr), INSTALLUILEVEL_FULL);
  app.userFolder.clear();
  EXPECT_EQ(Run(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

// The first question decides for every package: No keeps them all, Cancel deletes them all
// without installing; neither shows anything more.
TEST_F(PackageTest, NoKeepsAndCancelDiscards) {
  Package("a.msi", "Alpha Extension");
  Package("b.msi", "Beta Extension");
  app.answers = {IDNO};
  EXPECT_EQ(Run(), S_OK);
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].style, UINT(MB_YESNOCANCEL | MB_ICONQUESTION));
  EXPECT_EQ(app.boxes[0].owner, nullptr);
  // The string resource's "TREVO" carries the branding, in the text and the caption.
  EXPECT_EQ(app.boxes[0].text.rfind(
                u"Quorvane Zarida has detected add-ons ready to be installed.\nClick Cancel to "
                u"delete the installers without installing them.\nDo you wish to install them now?",
                0),
            0u);
  EXPECT_EQ(app.boxes[0].caption, u"Quorvane Zarida");
  EXPECT_TRUE(Exists("a.msi") && Exists("b.msi"));
  EXPECT_TRUE(installer.calls.empty());
  app.boxes.clear();
  app.answers = {IDCANCEL};
  EXPECT_EQ(Run(), S_OK);
  EXPECT_EQ(app.boxes.size(), 1u);
  EXPECT_FALSE(Exists("a.msi") || Exists("b.msi"));
  EXPECT_TRUE(installer.calls.empty());
}

// Installed without a question when the restart setting asks so: a read-only package goes
// once installed, a failed one stays, a cancelled one goes unlisted, an unreadable one is
// installed all the same; the success summary comes before the failure summary.
TEST_F(PackageTest, OutcomesAndSummaries) {
  app.store.SetBoolean(ZEL::String(u"zel\\software_update\\restart").AsInterface(), true);
  const std::string ok = Package("ok.msi", "Good Extension");
  chmod(ok.c_str(), 0444);
  Package("bad.msi", "Bad Extension");
  Package("gone.msi", "Cancelled Module");
  Package("empty.msi", "");  // no product name: installed all the same, listed by file name
  installer.results = {
      {"Bad Extension", 1603}, {"Cancelled Module", ERROR_INSTALL_USEREXIT}, {"", 1603}};
  EXPECT_EQ(Run(), S_OK);
  EXPECT_EQ(installer.calls.size(), 4u);
  for (const std::string &call : installer.calls)
    EXPECT_NE(call.find(" DIR_QUORVANE=\"/opt/Quorvane\""), std::string::npos) << call;
  EXPECT_EQ(installer.level, 0x43);
  EXPECT_FALSE(Exists("ok.msi"));
  EXPECT_TRUE(Exists("bad.msi"));
  EXPECT_FALSE(Exists("gone.msi"));
  EXPECT_TRUE(Exists("empty.msi"));
  ASSERT_EQ(app.boxes.size(), 2u);
  EXPECT_EQ(app.boxes[0].text,
            u"The following products have been successfully installed.\n\nGood Extension\n");
  EXPECT_EQ(app.boxes[0].style, UINT(MB_OK | MB_ICONINFORMATION));
  EXPECT_EQ(app.boxes[1].text,
            u"The following products failed to install.\nPlease check with your System "
            u"Administrator that you have installation privileges.\n\nBad Extension\nempty.msi\n");
  EXPECT_EQ(app.boxes[1].style, UINT(MB_OK | MB_ICONWARNING));
}

// A product already installed is removed first when the user agrees; refused, the package
// fails and stays. Product names compare exactly.
TEST_F(PackageTest, AnInstalledProductIsRemovedFirstWhenTheUserAgrees) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Morvelanthics\\Installed",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string exe = u"/opt/Old/Old.exe";
  for (const char16_t *name : {u"Old|Old Extension", u"Case|case Extension"})
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(exe.c_str()),
                   DWORD((exe.size() + 1) * 2));
  RegCloseKey(key);
  app.store.SetBoolean(ZEL::String(u"zel\\software_update\\restart").AsInterface(), true);
  Package("old.msi", "Old Extension");
  Package("case.msi", "Case Extension");  // differs from "case Extension" in case only
  app.answers = {IDNO};
  EXPECT_EQ(Run(), S_OK);
  EXPECT_EQ(installer.calls, std::vector<std::string>{"case.msi DIR_QUORVANE=\"/opt/Quorvane\""});
  ASSERT_EQ(app.boxes.size(), 3u);  // the question, then both summaries
  EXPECT_EQ(app.boxes[0].text,
            u"Old Extension is already installed at :\n/opt/Old\n\nDo you wish to uninstall the "
            u"product and reinstall it for use with this version of Quorvane?");
  EXPECT_EQ(app.boxes[0].style, UINT(MB_YESNO | MB_ICONEXCLAMATION));
  EXPECT_NE(app.boxes[2].text.find(u"Old Extension\n"), std::u16string::npos);
  EXPECT_TRUE(Exists("old.msi"));

  installer.calls.clear();
  app.boxes.clear();
  app.answers = {IDYES};
  EXPECT_EQ(Run(), S_OK);
  EXPECT_EQ(installer.calls, (std::vector<std::string>{"old.msi REMOVE=ALL",
                                                       "old.msi DIR_QUORVANE=\"/opt/Quorvane\""}));
  EXPECT_FALSE(Exists("old.msi"));
}

// Names from a library's version resource go into the failure message's markup as text.
TEST_F(ExtensionManagerTest, MarkupInNamesIsEscapedInFailureMessages) {
  Put("ver15", "a&b.vlxext");
  EXPECT_FALSE(manager->AddExtension(ZEL::String::FromUtf8(dir.File("a&b.vlxext")).AsInterface(),
                                     0x00140004, 0, 0));
  const ExtManager::ExtensionEntry *entry = EntryNamed("a&b");
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->failureMessage.ToUtf8().find(
                "<a href=\"www.morvelanthics.com/downloads/updates/win/a&amp;b\">"
                "&lt;b&gt;x&lt;/b&gt;</a>"),
            std::string::npos)
      << entry->failureMessage.ToUtf8();
}

// The Linux installer behind the manager: ustar packages installed into a temporary program
// folder in one start, with the manager's own reinstall question.
class TarPackageTest : public PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    program = folders.root().File("program");
    std::filesystem::create_directories(program);
    app.programFolder = ZEL::String::FromUtf8(program + "/").ToStdWString();
    CComPtr<IZELVoskTarReaderFactory> factory;
    VEK::GetClassRegistry()->GetClassObject(kVEKTarReaderClassId, IID_IZELVoskTarReaderFactory,
                                            reinterpret_cast<void **>(&factory.p));
    tar = std::make_unique<TarPackageInstaller>(factory);
    qv::SetPackageInstaller(tar.get());
    app.store.SetBoolean(ZEL::String(u"zel\\software_update\\restart").AsInterface(), true);
    // The manager under test is the one that installs and then scans.
    manager->Release();
    manager = new ExtensionManager(&app);
    manager->AddRef();
    manager->SetLogSink([](const ZEL::String &) {});
  }
  void TearDown() override {
    SetPackageInstallStepHook(nullptr);
    PackageTest::TearDown();
  }
  // A package of the test library as Extensions/b_good.vlxext, with one more file.
  std::string TarPackage(const std::string &file, const std::string &product,
                         const std::string &extra) {
    const std::string tree = folders.root().File("tree-" + file);
    std::filesystem::create_directories(tree + "/files/Extensions");
    std::ofstream(tree + "/package.ini") << "[package]\nProductName=" << product
                                         << "\nFamily=Extension\nMain=Extensions/b_good.vlxext\n";
    std::filesystem::copy_file(std::string(QV_EXTLIB_DIR) + "/libvekexe_ext_ver13.so",
                               tree + "/files/Extensions/b_good.vlxext");
    std::ofstream(tree + "/files/Extensions/" + extra) << extra;
    const std::string path = app.userFolder + "ExtInstall/" + file;
    EXPECT_EQ(
        std::system(
            ("tar --format=ustar -C '" + tree + "' -cf '" + path + "' package.ini files").c_str()),
        0);
    return path;
  }
  bool Installed(const std::string &file) const {
    return std::filesystem::exists(program + "/Extensions/" + file);
  }
  std::string program;
  std::unique_ptr<TarPackageInstaller> tar;
};

TEST_F(TarPackageTest, InstalledRecordedSummarisedDeletedAndLoadedInTheSameStart) {
  chmod(TarPackage("good.msi", "Good Extension", "one.txt").c_str(), 0444);
  EXPECT_EQ(manager->InstallPackages(), S_OK);
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].text,
            u"The following products have been successfully installed.\n\nGood Extension\n");
  EXPECT_FALSE(Exists("good.msi"));
  Util::GenericZELProductFinder finder(Util::kFindExtensions | Util::kFindModules);
  bool skip = true;
  std::u16string full, folder;
  ASSERT_TRUE(finder.NextEntry(skip, &full, nullptr, &folder, nullptr));
  EXPECT_FALSE(skip);
  EXPECT_EQ(full, u"Good Extension");
  EXPECT_EQ(ZEL::String::FromStdWString(folder).ToUtf8(), program + "/Extensions");
  EXPECT_EQ(
      manager->AddExtensionsFromFolder(
          ZEL::String::FromUtf8(program + "/Extensions/*.vlxext").AsInterface(), 0x00140004, 0, 0),
      S_OK);
  ASSERT_NE(EntryNamed("b_good"), nullptr);
  EXPECT_TRUE(EntryNamed("b_good")->loaded);
}

TEST_F(TarPackageTest, ReinstallAnsweredNoKeepsTheOldAndYesReplacesIt) {
  TarPackage("v1.msi", "Good Extension", "old.txt");
  ASSERT_EQ(manager->InstallPackages(), S_OK);
  ASSERT_TRUE(Installed("old.txt"));
  TarPackage("v2.msi", "Good Extension", "new.txt");
  app.boxes.clear();
  app.answers = {IDNO};
  EXPECT_EQ(manager->InstallPackages(), S_OK);
  ASSERT_EQ(app.boxes.size(), 2u);
  EXPECT_EQ(app.boxes[0].style, UINT(MB_YESNO | MB_ICONEXCLAMATION));
  EXPECT_NE(app.boxes[1].text.find(u"installation privileges.\n\nGood Extension\n"),
            std::u16string::npos);
  EXPECT_TRUE(Exists("v2.msi"));
  EXPECT_TRUE(Installed("old.txt") && !Installed("new.txt"));

  app.boxes.clear();
  app.answers = {IDYES};
  EXPECT_EQ(manager->InstallPackages(), S_OK);
  ASSERT_EQ(app.boxes.size(), 2u);
  EXPECT_EQ(app.boxes[1].text,
            u"The following products have been successfully installed.\n\nGood Extension\n");
  EXPECT_FALSE(Exists("v2.msi"));
  EXPECT_TRUE(!Installed("old.txt") && Installed("new.txt") && Installed("b_good.vlxext"));
}

// A program folder that refuses the staging folder (as one the user cannot write does).
TEST_F(TarPackageTest, AFolderThatCannotBeWrittenGivesTheFailureSummary) {
  TarPackage("good.msi", "Good Extension", "one.txt");
  SetPackageInstallStepHook([](const char *) { return false; });
  EXPECT_EQ(manager->InstallPackages(), S_OK);
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].text,
            u"The following products failed to install.\nPlease check with your System "
            u"Administrator that you have installation privileges.\n\nGood Extension\n");
  EXPECT_TRUE(Exists("good.msi"));
  EXPECT_TRUE(std::filesystem::is_empty(program));
}

// A kind 3 row admits an older add-on and its notice is shown once, after the post-load
// pass.
TEST_F(ExtensionManagerTest, UpdateNoticesAreShownAfterThePostLoadPass) {
  SettingsApp app;
  app.company = u"Morvelanthics";
  Put("ver1", "a.vlxext");
  CComPtr<ExtensionManager> fresh(new ExtensionManager(&app));
  fresh->SetLogSink([](const ZEL::String &) {});
  GUID id{};
  CLSIDFromString(u"{11111111-2222-3333-4444-000000000001}", &id);
  fresh->SetVersionTable({{id, 0x0002000000000000ull, 3}});
  EXPECT_TRUE(fresh->AddExtension(ZEL::String::FromUtf8(dir.File("a.vlxext")).AsInterface(),
                                  0x00140004, 0, 0));
  EXPECT_TRUE(app.boxes.empty());
  EXPECT_EQ(fresh->SaveSettingsAndPostLoad(), S_OK);
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].text,
            u"A newer version of Test Add-On (x64) is available from Morvelanthics.The current "
            u"version will continue to work but the new version may contain new features and "
            u"enhancements. \r\n");
  EXPECT_EQ(app.boxes[0].style, UINT(MB_OK | MB_ICONINFORMATION));
}

// A library whose version resource passes the checks but which the platform cannot load
// (a library it needs is missing) is recorded as failed; the scan goes on.
TEST_F(ExtensionManagerTest, ADescribedLibraryThatCannotLoadIsRecordedAsFailed) {
  Put("unloadable", "a_unloadable.vlxext");
  Put("ver13", "b_good.vlxext");
  EXPECT_EQ(manager->AddExtensionsFromFolder(
                ZEL::String::FromUtf8(dir.path() + "/*.vlxext").AsInterface(), 0x00140004, 0, 0),
            S_OK);
  const ExtManager::ExtensionEntry *e = EntryNamed("a_unloadable");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->versionInfoRead);
  EXPECT_FALSE(e->loaded);
  EXPECT_TRUE(e->loadFailed);
  EXPECT_EQ(e->module, nullptr);
  EXPECT_EQ(e->failureMessage.ToUtf8(),
            "The extension Test Add-On (x64) could not be loaded because of a fatal error within "
            "the extension. \n");
  EXPECT_TRUE(Logged("InstallExtension TModule failed"));
  EXPECT_TRUE(Logged("End Install: Failed"));
  EXPECT_TRUE(EntryNamed("b_good")->loaded);
  EXPECT_EQ(VEK::GetClassRegistry()->EndExtension(), S_FALSE);
}
