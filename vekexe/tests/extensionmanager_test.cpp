#include "vekexe/extensionmanager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/tests/messaging_fixtures.h"
#include "framework/vekcore.h"
#include "framework/xmlsettings.h"
#include "platform/testing/kernel_env.h"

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

#define QV_APP_NONE(name, ...) \
  STDMETHODIMP name(__VA_ARGS__) override { return E_NOTIMPL; }

// An application that has a user settings store and nothing else.
class SettingsApp final : public qv::ImmortalObject<IVEKApplication> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKApplication>(this, iid, out);
  }
  STDMETHODIMP GetUserSettings(IXMLSettings **settings) override {
    *settings = file ? file.p : &store;
    (*settings)->AddRef();
    return S_OK;
  }
  QV_APP_NONE(GetProductName, BSTR *)
  STDMETHODIMP GetFileVersion(DWORD *high, DWORD *low) override {
    *high = DWORD(fileVersion >> 32);
    *low = DWORD(fileVersion);
    return fileVersion ? S_OK : E_NOTIMPL;
  }
  QV_APP_NONE(GetInternalVersion, DWORD *, DWORD *)
  QV_APP_NONE(GetCompanyName, BSTR *)
  QV_APP_NONE(GetRegistryRoot, BSTR *)
  QV_APP_NONE(GetProgramFolder, BSTR *)
  QV_APP_NONE(GetInstance, HINSTANCE *)
  QV_APP_NONE(GetMainWindow, HWND *)
  QV_APP_NONE(GetMainClientWindow, HWND *)
  QV_APP_NONE(GetClassRegistry, IVEKClassRegistry **)
  QV_APP_NONE(GetMessageFactory, IMessageFactory **)
  QV_APP_NONE(GetDocManager, IDocManager **)
  QV_APP_NONE(Reserved15, IUnknown **)
  QV_APP_NONE(GetExtensionManager, IUnknown **)
  QV_APP_NONE(AddConfigSections, IUnknown *)
  QV_APP_NONE(Reserved19)
  QV_APP_NONE(GetPrinter, IVEKPrinter **)
  QV_APP_NONE(ShowHelpTopic, IZELString *, IZELString *)
  QV_APP_NONE(ShowHelpPage, IZELString *)
  QV_APP_NONE(RegisterHelpFile, IZELString *, IZELString *)
  QV_APP_NONE(SelectHelpLanguages, DWORD)
  QV_APP_NONE(WriteConfigurationReport, IZELString **)
  QV_APP_NONE(GetAppFlag, VARIANT_BOOL *)
  QV_APP_NONE(SetAppFlag, VARIANT_BOOL)
  QV_APP_NONE(AddConfigSection, IVEKConfigInfo *)
  QV_APP_NONE(QueryServiceFlag, VARIANT_BOOL *)
  QV_APP_NONE(GetConfigTabText, IZELString *, IZELString **)
  QV_APP_NONE(GetLanguageId, WORD *)
  QV_APP_NONE(GetRuntimeSettings, IXMLSettings **)
  QV_APP_NONE(MessageBox, HWND, LPCWSTR, LPCWSTR, UINT, LONG, LONG *, ULONGLONG, LONG *, DWORD)
  QV_APP_NONE(SetModalState, HWND)
  QV_APP_NONE(EndModalState)
  QV_APP_NONE(QueryAlwaysTrue, VARIANT_BOOL *)
  QV_APP_NONE(SetMacroStatus, DWORD)
  QV_APP_NONE(AddMessageFilter, IUnknown *)
  QV_APP_NONE(RemoveMessageFilter, IUnknown *)
  QV_APP_NONE(IsNormalRun)
  QV_APP_NONE(Reserved41)
  QV_APP_NONE(Reserved42)
  QV_APP_NONE(Reserved43)
  QV_APP_NONE(GetStartFlags, DWORD *)
  QV_APP_NONE(GetUserSettingsPath, DWORD, IZELString **)
  QV_APP_NONE(RequestDotNetRuntime)
  QV_APP_NONE(ShowHelpFile, DWORD, DWORD, IZELString *)
  QV_APP_NONE(GetRunModeFlags, DWORD, DWORD *, DWORD *)
  QV_APP_NONE(GetLastRunVersionState, DWORD, VARIANT_BOOL *)
  QV_APP_NONE(GetConfigurationDTD, IZELString **)
  QV_APP_NONE(ShowDocumentation, DWORD, DWORD, IZELString *)
  QV_APP_NONE(QueryDotNetFramework, LONG, LONG, VARIANT_BOOL *)
  QV_APP_NONE(ShowBrowserWindow, IZELString *, IZELString *, const RECT *, const GUID *, DWORD)
  QV_APP_NONE(AddStartupWarning, DWORD, IZELString *)
  QV_APP_NONE(ShowStartupWarnings)
  QV_APP_NONE(GetVersionText, IZELString **)
  QV_APP_NONE(GetMachineSettings, IXMLSettings **)
  QV_APP_NONE(GetMachineSettingsPath, DWORD, IZELString **)
  QV_APP_NONE(SetBrowserWindowContent, IZELString *, IZELString *, const GUID *)
  QV_APP_NONE(IsBrowserWindowOpen, const GUID *)
  QV_APP_NONE(GetBrowserWindowRect, const GUID *, RECT *)
  QV_APP_NONE(CloseBrowserWindow, const GUID *)
  QV_APP_NONE(SetThreadExecutionState, VARIANT_BOOL)
  QV_APP_NONE(RefreshBrowserWindow, const GUID *)
  QV_APP_NONE(Reserved65)
  MemoryStore store;
  CComPtr<IXMLSettings> file;  // handed out in place of store when set
  ULONGLONG fileVersion = 0;    // none when 0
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
  const ExtManager::ExtensionEntry *EntryNamed(const char *name) const {
    for (const auto &e : manager->Entries())
      if (e->name.ToUtf8() == name) return e.get();
    return nullptr;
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
  const ExtManager::ExtensionEntry *junk = EntryNamed("notalib");
  ASSERT_NE(junk, nullptr);
  EXPECT_TRUE(junk->loadFailed);
  EXPECT_FALSE(junk->loaded);
  EXPECT_TRUE(Logged("InstallExtension TModule failed"));

  // Entries are ordered by name.
  for (size_t i = 1; i < manager->Entries().size(); ++i)
    EXPECT_FALSE(manager->Entries()[i]->name < manager->Entries()[i - 1]->name);
  // Every bracket was closed, also on the refusals.
  EXPECT_EQ(VEK::GetClassRegistry()->EndExtension(), S_FALSE);
}

// A failing RegisterClasses after accepted registrations is a recorded failure; the library
// stays loaded with its entry. The post-load pass reaches visible entries only.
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
  EXPECT_EQ(e->failureMessage.ToUtf8(), "Register classes failed");
  EXPECT_TRUE(Logged("InstallExtension Register classes failed"));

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
  void *other = &items;
  EXPECT_EQ(items->QueryInterface(IID_IUnknown, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  IExtensionInfo *got[5] = {};
  ULONG fetched = 9;
  EXPECT_EQ(items->Next(5, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 3u);
  const struct {
    const char *name;
    DWORD flags;
    const char *failure;
  } want[] = {
      {"a_good", kExtensionInfoLoaded | kExtensionInfoEnabled, ""},
      {"b_fails", kExtensionInfoLoadFailed | kExtensionInfoEnabled, "Register classes failed"},
      {"c_hidden", kExtensionInfoLoaded | kExtensionInfoEnabled | kExtensionInfoHidden, ""}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].name);
    BSTR text = nullptr;
    ASSERT_EQ(got[i]->GetName(&text), S_OK);
    EXPECT_EQ(TextOf(text), want[i].name);
    got[i]->GetDisplayName(&text);
    EXPECT_EQ(TextOf(text), want[i].name);  // no description in a library without version
    got[i]->GetPath(&text);
    EXPECT_EQ(TextOf(text), dir.File(std::string(want[i].name) + ".vlxext"));
    got[i]->GetFailureMessage(&text);
    EXPECT_EQ(TextOf(text), want[i].failure);
    DWORD flags = 0, high = 0, low = 0;
    got[i]->GetFlags(&flags);
    EXPECT_EQ(flags, want[i].flags);
    got[i]->GetFileVersion(&high, &low);
    EXPECT_EQ(high, 0xFFFFFFFFu);
    EXPECT_EQ(low, 0xFFFFFFFFu);
    LONG type = 0;
    EXPECT_EQ(got[i]->GetExtensionType(nullptr), E_POINTER);
    got[i]->GetExtensionType(&type);
    EXPECT_EQ(type, 3);
  }
  EXPECT_EQ(items->Next(1, got + 3, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(items->Reset(), S_OK);
  EXPECT_EQ(items->Skip(2), S_OK);
  EXPECT_EQ(items->Skip(2), S_FALSE);
  IEnumExtensionInfo *copy = items;
  EXPECT_EQ(items->Clone(&copy), E_NOTIMPL);
  EXPECT_EQ(copy, nullptr);

  // None of these libraries names a class id: the zero id finds the first entry only; the
  // choice shows in a new snapshot, not in the old one.
  const GUID zero{}, unknown{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(manager->SetEnabled(&unknown, 0), E_FAIL);
  EXPECT_EQ(manager->SetEnabled(&zero, 0), S_OK);
  EXPECT_FALSE(EntryNamed("a_good")->enabled);
  EXPECT_TRUE(EntryNamed("b_fails")->enabled);
  DWORD flags = 0;
  got[0]->GetFlags(&flags);
  EXPECT_TRUE(flags & kExtensionInfoEnabled);
  for (IExtensionInfo *item : got)
    if (item) item->Release();
  items->Release();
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
    EXPECT_EQ(app.store.values[base + "ext_version"], "-1");  // no version read: all ones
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
