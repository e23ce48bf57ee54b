// The installed-products list: the finders over registry values, the fill of a product's
// details, the installer library of this executable, and the cached path services over it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/utf16.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/module.h"
#include "platform/kernel/registry.h"
#include "platform/testing/kernel_env.h"
#include "utility/system/packagelog.h"
#include "utility/system/productfinder.h"
#include "utility/system/userpaths.h"

namespace {

constexpr char16_t kKey[] = u"SOFTWARE\\Wow6432Node\\Morvelanthics\\Installed";

// Creates the key if needed and writes one value of the product list. The value's name carries the
// product names and its data the executable path. A failed ASSERT leaves only this helper, so the
// calling test runs on.
void SetValue(const std::u16string &name, DWORD type, const std::u16string &data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminating zero: "/a/b" has 4 characters, so (4 + 1) *
  // 2 = 10.
  ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE *>(data.c_str()),
                           DWORD((data.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The result is ignored, so this can also be called when the key doesn't exist yet.
void ClearList() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey); }

// The package log's text after FF FE, as ASCII.
std::string LogText() {
  // A missing log gives an empty text, so a search for an expected line then fails instead of
  // crashing.
  std::ifstream in(Util::PackageLogFolder() + "/ZELPakLog.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  // Skips the two mark bytes and keeps the low byte of each character, which is enough for the
  // ASCII messages searched for here.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i];
  return text;
}

std::u16string SelfPath() {
  WCHAR self[MAX_PATH] = {};
  // A null module stands for the running executable.
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return self;
}

// Base for the registry tests. The package log is reset around each test because its open state
// belongs to the process and would otherwise carry over.
class ProductList : public ::testing::Test {
 protected:
  void SetUp() override { Util::ResetPackageLog(); }
  void TearDown() override { Util::ResetPackageLog(); }
  qv::testing::ScopedKernelFolders folders;
};

// Each row puts one value in the list, followed by a valid product, and checks how the finder
// treats the first under the row's filter. A name normally has the form "short|full"; "Quorvane 6"
// is the one form without a bar that is accepted, and its short and full names are made up from
// it.
TEST_F(ProductList, EntriesByNameTypeAndFilter) {
  // 5 + 190 + 9 = 204 characters, to show that long data is neither cut nor refused.
  const std::u16string longPath = u"/opt/" + std::u16string(190, u'p') + u"/Quorvane";
  struct Case {
    const char *what;
    std::u16string name;
    DWORD type;
    std::u16string data;
    uint32_t filter;
    bool skip;
    std::u16string fullName, shortName, folder;
    const char *logged;  // in the package log, or null
  } cases[] = {
      {"short and full name", u"Quorvane9|Morvelanthics Quorvane 9", REG_SZ, u"/opt/q9/Quorvane",
       Util::kFindProducts, false, u"Morvelanthics Quorvane 9", u"Quorvane9", u"/opt/q9"},
      {"the earlier product word", u"Trevo8|Morvelanthics Trevo 8", REG_SZ, u"/opt/t/Trevo",
       Util::kFindProducts, false, u"Morvelanthics Trevo 8", u"Trevo8", u"/opt/t"},
      {"the sixth-generation name", u"Quorvane 6", REG_SZ, u"/opt/q6/Quorvane", Util::kFindProducts,
       false, u"Morvelanthics Quorvane 6", u"Quorvane6", u"/opt/q6"},
      {"no bar", u"Quorvane 7", REG_SZ, u"/opt/q7/Quorvane", Util::kFindProducts, true, u"", u"",
       u"", "Quorvane 7 is not a valid product name combination."},
      {"a bar at the end", u"Quorvane9|", REG_SZ, u"/x/Quorvane", Util::kFindProducts, true, u"",
       u"", u"", "Quorvane9| is not a valid product name combination."},
      {"not a string", u"Quorvane9|Morvelanthics Quorvane 9", REG_DWORD, u"ab", Util::kFindProducts,
       true},
      {"the product word in another case", u"quorvane9|Morvelanthics quorvane 9", REG_SZ,
       u"/q/Quorvane", Util::kFindProducts, true},
      {"an extension under the product filter", u"Ext|Morvelanthics Extension X", REG_SZ,
       u"/e/x.vlxext", Util::kFindProducts, true},
      {"an extension", u"Ext|Morvelanthics Extension X", REG_SZ, u"/e/x.vlxext",
       Util::kFindExtensions | Util::kFindModules, false, u"Morvelanthics Extension X", u"Ext",
       u"/e"},
      {"a module", u"Mod|Morvelanthics Module Y", REG_SZ, u"/m/y.so",
       Util::kFindExtensions | Util::kFindModules, false, u"Morvelanthics Module Y", u"Mod", u"/m"},
      {"anything under every bit", u"a|b", REG_SZ, u"/a/b", Util::kFindEverything, false, u"b",
       u"a", u"/a"},
      {"data of 200 characters", u"Quorvane9|Morvelanthics Quorvane 9", REG_SZ, longPath,
       Util::kFindProducts, false, u"Morvelanthics Quorvane 9", u"Quorvane9",
       Util::FolderOfPath(longPath)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ClearList();
    // The log is reset and its folder deleted for each row, so a log file found later was written
    // for this row.
    Util::ResetPackageLog();
    std::filesystem::remove_all(Util::PackageLogFolder());
    SetValue(c.name, c.type, c.data);
    // Gives the walk a second value, which shows that a skipped entry doesn't end it.
    SetValue(u"Quorvane10|Morvelanthics Quorvane 10", REG_SZ, u"/after/Quorvane");
    Util::GenericZELProductFinder finder(c.filter);
    // Starts as the opposite of the expected answer, so the check fails if NextEntry leaves it
    // untouched.
    bool skip = !c.skip;
    std::u16string full, brief, folder, data;
    // Returning true means only that a value was read. Whether it is usable is told by skip, so a
    // caller has to test both.
    ASSERT_TRUE(finder.NextEntry(skip, &full, &brief, &folder, &data));
    EXPECT_EQ(skip, c.skip);
    // The texts are compared only for accepted entries; what they hold after a skip is not
    // checked.
    if (!c.skip) {
      EXPECT_EQ(full, c.fullName);
      EXPECT_EQ(brief, c.shortName);
      EXPECT_EQ(folder, c.folder);
      EXPECT_EQ(data, c.data);
    }
    if (c.logged)
      EXPECT_NE(LogText().find(std::string("{Warning} ") + c.logged), std::string::npos);
    else
      EXPECT_FALSE(std::filesystem::exists(Util::PackageLogFolder() + "/ZELPakLog.txt"));
    // The walk goes on to the next value, and ends after it.
    EXPECT_TRUE(finder.NextEntry(skip, nullptr, nullptr, nullptr, nullptr));
    // The second value is a product, so it is skipped just in the rows that look for extensions
    // and modules alone.
    EXPECT_EQ(skip, c.filter == Util::kFindExtensions + Util::kFindModules);
    EXPECT_FALSE(finder.NextEntry(skip, nullptr, nullptr, nullptr, nullptr));
  }
  ClearList();
  bool skip = false;
  // With the key gone, the walk ends at once and returns false instead of failing in some other
  // way.
  EXPECT_FALSE(Util::GenericZELProductFinder(Util::kFindEverything)
                   .NextEntry(skip, nullptr, nullptr, nullptr, nullptr));
}

// The version, edition and library name are read from the full product name. "Zarida" marks a
// reader and "Pro" clears isPlainOrReader, even when both words are present. Versions 9 and 10 get
// the plain library name, version 8 and an unreadable version, which counts as 0, get the one
// ending in 32.
TEST_F(ProductList, ProductDetailsFromTheEntry) {
  WCHAR common[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, common), S_OK);
  struct Case {
    std::u16string fullName;
    unsigned major;
    bool reader, plainOrReader;
    const char16_t *library;
  } cases[] = {
      {u"Morvelanthics Quorvane 9", 9, false, true, u"libplatform_installer.so"},
      {u"Morvelanthics Quorvane 10 Zarida", 10, true, true, u"libplatform_installer.so"},
      {u"Morvelanthics Quorvane 9 Pro", 9, false, false, u"libplatform_installer.so"},
      {u"Morvelanthics Quorvane 9 Zarida Pro", 9, true, false, u"libplatform_installer.so"},
      {u"Morvelanthics Trevo 8", 8, false, true, u"libplatform_installer32.so"},
      {u"Morvelanthics Quorvane x", 0, false, true, u"libplatform_installer32.so"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(qv::Utf16ToUtf8(c.fullName));
    Util::ProductInfo info;
    // The short name stays the same for every row, so the common folder below has to come from it
    // and not from the full name.
    Util::FillProductInfo(info, c.fullName, u"Quorvane9", u"/opt/q/Quorvane");
    EXPECT_EQ(info.majorVersion, c.major);
    EXPECT_EQ(info.isReader, c.reader);
    EXPECT_EQ(info.isPlainOrReader, c.plainOrReader);
    EXPECT_EQ(info.installerDllName, c.library);
    EXPECT_EQ(info.commonFolder, std::u16string(common) + u"/Morvelanthics/Quorvane9");
    EXPECT_EQ(info.executableName, u"Quorvane");
    // Nothing exists at the given path. That is noted in the flags and in the log, but the other
    // details are still filled in.
    EXPECT_FALSE(info.executableExists);
    EXPECT_FALSE(info.installerDllExists);
  }
  const std::string log = LogText();
  EXPECT_NE(log.find("{**ERR**} According to registry this should exist: /opt/q/Quorvane\r\n"),
            std::string::npos);
  // A path without a separator is kept whole.
  Util::ProductInfo info;
  // Without a '/' there is no folder to split off, so the whole text becomes the executable's name
  // and an error is logged.
  Util::FillProductInfo(info, u"Morvelanthics Quorvane 9", u"Quorvane9", u"Quorvane");
  EXPECT_EQ(info.executableName, u"Quorvane");
  EXPECT_NE(LogText().find("{**ERR**} Path in registry is munted: Quorvane\r\n"),
            std::string::npos);
  // A full name without either product word can't be read for a version, and the call throws.
  // Callers have to pass names that the product filter has accepted.
  EXPECT_THROW(Util::FillProductInfo(info, u"Morvelanthics Q 9", u"Quorvane9", u"/q/Q"),
               std::out_of_range);
}

// NextProduct passes over unsuitable values by itself and returns false only at the end of the
// list, so it needs no skip flag.
TEST_F(ProductList, ProductsFromTheSeventhGenerationOn) {
  // Accepted by the plain product filter in the test above, but too old for this finder.
  SetValue(u"Quorvane 6", REG_SZ, u"/opt/q6/Quorvane");
  // The full name holds the product word, but the short name doesn't, and that is enough to leave
  // the entry out.
  SetValue(u"Ext|Morvelanthics Extension Quorvane 9", REG_SZ, u"/e/x");
  // The short name may be written in another case as long as the full name has the word as
  // expected.
  SetValue(u"QUORVANE7|Morvelanthics Quorvane 7", REG_SZ, u"/opt/q7/Quorvane");
  SetValue(u"Quorvane9|Morvelanthics Quorvane 9", REG_SZ, u"/opt/q9/Quorvane");
  Util::QuorvaneProductFinder finder;
  Util::ProductInfo info;
  ASSERT_TRUE(finder.NextProduct(info));
  EXPECT_EQ(info.shortName, u"QUORVANE7");
  EXPECT_EQ(info.majorVersion, 7u);
  ASSERT_TRUE(finder.NextProduct(info));
  EXPECT_EQ(info.majorVersion, 9u);
  EXPECT_EQ(info.folder, u"/opt/q9");
  EXPECT_FALSE(finder.NextProduct(info));
}

// An installation of this very executable, with the installer library in its common folder.
class ThisInstallation : public ProductList {
 protected:
  void SetUp() override {
    // The base goes first, so the log state is fresh before the installation is set up.
    ProductList::SetUp();
    // The process id keeps test processes that run at the same time from sharing, and deleting,
    // one folder.
    shortName = "QuorvaneT" + std::to_string(getpid());
    // The end of this path, "Morvelanthics/" and the short name, is the same one that
    // FillProductInfo gives to commonFolder, so the library copied here is the one found through
    // the entry.
    folder = qv::ProgramFolder() + "/Morvelanthics/" + shortName;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(QV_FAKE_INSTALLER, folder + "/libplatform_installer.so",
                               std::filesystem::copy_options::overwrite_existing);
    // Both variables belong to the whole process, so the call count and answer of an earlier test
    // have to be cleared.
    unsetenv("QV_FAKE_INSTALLER_CALLS");
    unsetenv("QV_FAKE_INSTALLER_ANSWER");
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    std::error_code ignored;
    // Removing a folder that is not empty fails, and the error is dropped, so another process's
    // installation stays in place.
    std::filesystem::remove(qv::ProgramFolder() + "/Morvelanthics", ignored);  // when empty
    ProductList::TearDown();
  }
  // This executable's path with its letters' case swapped.
  static std::u16string OtherCase(std::u16string path) {
    // In ASCII, upper and lower case are 32 apart: 'a' is 97 and 'A' is 65. Digits, separators and
    // other characters stay as they are.
    for (char16_t &c : path)
      if (c >= u'a' && c <= u'z')
        c = char16_t(c - 32);
      else if (c >= u'A' && c <= u'Z')
        c = char16_t(c + 32);
    return path;
  }
  // The installer library keeps its count in an environment variable. A variable that is not set
  // means it has not been called yet.
  static int Calls() {
    const char *calls = getenv("QV_FAKE_INSTALLER_CALLS");
    return calls ? atoi(calls) : 0;
  }
  // Enters this executable as a product of the given generation. Its path has the letter case
  // swapped, so the entry is recognised only if paths are compared without regard to case.
  void Register(unsigned generation) {
    SetValue(qv::Utf8ToUtf16(shortName) + u"|Morvelanthics Quorvane " +
                 qv::Utf8ToUtf16(std::to_string(generation)),
             REG_SZ, OtherCase(SelfPath()));
  }
  std::string shortName, folder;
};

TEST_F(ThisInstallation, ItsLibraryLoadsAndAnswersThePathServicesOnceCached) {
  Register(9);
  // Loading throws when no entry matches this executable, so a module here also proves that the
  // swapped-case path was matched.
  HMODULE module = Util::LoadInstallerDll();
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, "GetUserDataPath"), nullptr);
  // The caller owns the module it gets from LoadInstallerDll and has to free it.
  FreeLibrary(module);

  // An empty answer is asked again; a text is kept.
  EXPECT_TRUE(Util::GetUserDataPath().IsEmpty());
  EXPECT_TRUE(Util::GetUserDataPath().IsEmpty());
  // Both empty answers reached the library, so an empty text is not cached and the next request
  // tries again.
  EXPECT_EQ(Calls(), 2);
  setenv("QV_FAKE_INSTALLER_ANSWER", "/data/one", 1);
  EXPECT_EQ(Util::GetUserDataPath().ToUtf8(), "/data/one");
  setenv("QV_FAKE_INSTALLER_ANSWER", "/data/two", 1);
  EXPECT_EQ(Util::GetUserDataPath().ToUtf8(), "/data/one");
  // The third call brought "/data/one". The request after it was served from the cache, so the
  // changed answer was never seen and the count stays at 3.
  EXPECT_EQ(Calls(), 3);
  // A failing answer is empty; exports the library lacks give nothing.
  EXPECT_TRUE(Util::GetUserSettingsPath().IsEmpty());
  EXPECT_TRUE(Util::GetGalleryDataPath().IsEmpty());
  // A function that the library doesn't export makes the service return false instead of throwing.
  EXPECT_FALSE(Util::SetUserAssociationsIfNoneSet());
}

// Generation 8 selects the library name ending in 32, but SetUp copies only the plain one, so
// loading fails.
TEST_F(ThisInstallation, AnEighthGenerationInstallationGivesNoPaths) {
  Register(8);
  EXPECT_THROW(Util::LoadInstallerDll(), PakInstaller::DllFailedToLoadException);
  // Its 32-bit library is not there to load; the library beside the program is not used.
  EXPECT_TRUE(Util::GetUserSettingsPath().IsEmpty());
  // The path service turns the load failure into an empty path, and the count of 0 shows that the
  // copied library was not asked in its place.
  EXPECT_EQ(Calls(), 0);
}

// The list has a product, but at another path, so nothing matches this executable.
// LoadInstallerDll throws, while the path service goes on to the library beside the program. That
// differs from the test above, where a matching entry with a missing library rules this step out.
TEST_F(ProductList, WithoutAnEntryForThisProgramTheLibraryBesideItAnswers) {
  SetValue(u"Quorvane9|Morvelanthics Quorvane 9", REG_SZ, u"/opt/elsewhere/Quorvane");
  EXPECT_THROW(Util::LoadInstallerDll(), PakInstaller::DllFailedToLoadException);
  // The answer follows XDG_DATA_HOME, which shows that it comes from the library beside the
  // program and not from the registered product's folder.
  EXPECT_EQ(Util::GetUserDataPath().ToUtf8(), std::string(getenv("XDG_DATA_HOME")) + "/Quorvane");
  EXPECT_FALSE(Util::SetUserAssociationsIfNoneSet());
}

}  // namespace
