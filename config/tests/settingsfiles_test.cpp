// The application's settings stores: where the user file lives, the first run's copy of an
// older version's file, and values that outlast the application object.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "config/vekapplication.h"
#include "framework/settings/xmlsettings.h"
#include "platform/kernel/folders.h"
#include "platform/testing/kernel_env.h"

namespace {

// The pointer is meant for use within the same call: a temporary String passed in is destroyed at
// the end of the full expression.
IZELString *K(const ZEL::String &text) { return text.AsInterface(); }

// SetUp is not called, so these tests use the stores of an application that has only been created.
// The QueryInterface takes the first reference, and the returned pointer ends the object with its
// last release.
CComPtr<IVEKApplication> NewApplication() {
  ATL::CComObject<VEKApplication> *made = nullptr;
  EXPECT_EQ(ATL::CComObject<VEKApplication>::CreateInstance(&made), S_OK);
  CComPtr<IVEKApplication> application;
  made->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&application.p));
  return application;
}

// A settings file holding one string value under zel\origin.
void WriteSettingsFile(const std::string &path, const std::string &origin) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The value goes into the XML as it is, so it must be free of markup characters. The temporary
  // stream closes at the end of the statement, and the file can be read right after.
  std::ofstream(path) << "<settings type=\"context\"><zel type=\"context\">"
                      << "<origin type=\"string\">" << origin << "</origin></zel></settings>";
}

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SettingsFiles, FirstRunCopiesTheNewestOlderFileAndValuesOutliveTheApplication) {
  qv::testing::ScopedKernelFolders folders;
  const std::string roaming = qv::UserSettingsFolder();
  const std::string older8 = roaming + "/Morvelanthics/Quorvane8Zarida/TrevoSettings.zelpset";
  const std::string older7 = roaming + "/Morvelanthics/Quorvane7Zarida/TrevoSettings.zelpset";
  WriteSettingsFile(older8, "eight");
  // Version 7 is written last, so a choice by file time would give "seven"; the "eight" expected
  // below shows that the version counts.
  WriteSettingsFile(older7, "seven");
  const std::string before7 = ReadAll(older7);
  const std::string file = roaming + "/Morvelanthics/Quorvane9Reader/TrevoSettings.zelpset";
  {
    CComPtr<IVEKApplication> application = NewApplication();
    ZEL::String folder;
    // With 0 the folder is only looked up, and the call fails while it is missing; with 1 it is
    // created.
    EXPECT_TRUE(FAILED(application->GetUserSettingsPath(0, folder.Out())));  // not made yet
    ASSERT_EQ(application->GetUserSettingsPath(1, folder.Out()), S_OK);
    EXPECT_EQ(folder.ToUtf8(), roaming + "/Morvelanthics/Quorvane9Reader/");

    CComPtr<IXMLSettings> store, again;
    ASSERT_EQ(application->GetUserSettings(&store.p), S_OK);
    ASSERT_EQ(application->GetUserSettings(&again.p), S_OK);
    EXPECT_EQ(store.p, again.p);
    // The copied file has no last_open_tab, so the call must supply an empty default itself.
    // Starting from "unset" shows that it really wrote the result.
    ZEL::String origin, tab(u"unset");
    EXPECT_EQ(store->GetString(K(u"zel\\origin"), origin.Out()), S_OK);
    EXPECT_EQ(origin, u"eight");
    EXPECT_EQ(store->GetString(K(u"zel\\welcome_center\\gallery\\last_open_tab"), tab.Out()), S_OK);
    EXPECT_TRUE(tab.IsEmpty());
    EXPECT_EQ(store->SetBoolean(K(u"zel\\extensions\\_x_\\ext_enable"), false), S_OK);

    CComPtr<IXMLSettings> runtime;
    ASSERT_EQ(application->GetRuntimeSettings(&runtime.p), S_OK);
    EXPECT_NE(runtime.p, store.p);
    runtime->SetBoolean(K(u"zel\\application\\visible"), true);
  }
  EXPECT_EQ(ReadAll(older7), before7);
  ASSERT_TRUE(std::filesystem::exists(file));
  // Only the user file was written: the run-time store has none.
  size_t files = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(roaming))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 3u);

  // The next run finds its own file and copies nothing; the choice made before is there.
  WriteSettingsFile(older8, "changed");
  CComPtr<IVEKApplication> application = NewApplication();
  CComPtr<IXMLSettings> store;
  ASSERT_EQ(application->GetUserSettings(&store.p), S_OK);
  // Starts as the opposite of the stored value, so false can only have come from the store.
  bool enabled = true;
  EXPECT_EQ(store->GetBoolean(K(u"zel\\extensions\\_x_\\ext_enable"), &enabled), S_OK);
  EXPECT_FALSE(enabled);
  ZEL::String origin;
  // The version 8 file now says "changed", so a second copy would show that word here instead of
  // "eight".
  EXPECT_EQ(store->GetString(K(u"zel\\origin"), origin.Out()), S_OK);
  EXPECT_EQ(origin, u"eight");
}

TEST(SettingsFiles, TheUserFolderCarriesALanguageCodeOtherThanEnglish) {
  struct Case {
    const char16_t *code, *path;
  };
  // English and an empty code share the plain folder; "De" is appended to its name, giving
  // "Quorvane9ReaderDe".
  for (const Case c : {Case{u"En", u"/Morvelanthics/Quorvane9Reader/"},
                       Case{u"", u"/Morvelanthics/Quorvane9Reader/"},
                       Case{u"De", u"/Morvelanthics/Quorvane9ReaderDe/"}})
    EXPECT_EQ(VEKApplication::UserSettingsSubPath(c.code), c.path) << ZEL::String(c.code).ToUtf8();
}

TEST(SettingsFiles, UnusableFolderFailsTheRequest) {
  qv::testing::ScopedKernelFolders folders;
  const std::string roaming = qv::UserSettingsFolder();
  std::filesystem::create_directories(roaming);
  // A regular file takes the name of the first folder level, so no folder can be created below it.
  std::ofstream(roaming + "/Morvelanthics") << "a file where the folder belongs";
  CComPtr<IVEKApplication> application = NewApplication();
  CComPtr<IXMLSettings> store;
  EXPECT_TRUE(FAILED(application->GetUserSettings(&store.p)));
  // A failed request must leave the caller's pointer null, not set to a store that has no file.
  EXPECT_EQ(store.p, nullptr);
  ZEL::String folder;
  EXPECT_TRUE(FAILED(application->GetUserSettingsPath(1, folder.Out())));
  EXPECT_TRUE(folder.IsEmpty());
}

}  // namespace
