/*
 * Checks the installer library as the program uses it: loaded at run time, with its exports looked
 * up by name. The fixture loads the library before each test and releases it afterwards. The tests
 * compute the expected folders from the environment and ProgramFolder, then compare both the text
 * and the reported length.
 */
#include "platform/installer/installer.h"

#include <gtest/gtest.h>

#include "platform/base/utf16.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/module.h"
#include "platform/testing/kernel_env.h"

namespace {

class InstallerLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryW(qv::Utf8ToUtf16(QV_INSTALLER_LIBRARY).c_str());
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the module may be null
    // here.
    if (module) FreeLibrary(module);
  }
  // Gives null for a name the library does not export, so callers check the result before calling
  // it.
  PFN_INSTALLER_PATH Export(const char *name) {
    return reinterpret_cast<PFN_INSTALLER_PATH>(GetProcAddress(module, name));
  }
  HMODULE module = nullptr;
};

}  // namespace

TEST_F(InstallerLibrary, AnswersTheUserFolders) {
  qv::testing::ScopedKernelFolders folders;
  struct Case {
    const char *exportName;
    const char *variable;
  } cases[] = {{"GetUserSettingsPath", "XDG_CONFIG_HOME"}, {"GetUserDataPath", "XDG_DATA_HOME"}};
  for (const Case &c : cases) {
    PFN_INSTALLER_PATH fn = Export(c.exportName);
    ASSERT_NE(fn, nullptr) << c.exportName;
    WCHAR buffer[MAX_PATH];
    DWORD size = MAX_PATH;
    ASSERT_EQ(fn(buffer, &size), S_OK) << c.exportName;
    // The variable must be set by now, as a std::string cannot be built from a null pointer.
    std::string want = std::string(getenv(c.variable)) + "/Quorvane";
    EXPECT_EQ(qv::Utf16ToUtf8(buffer), want);
    EXPECT_EQ(size, want.size());
  }
}

TEST_F(InstallerLibrary, AnswersTheGalleryAndTheInstallationsFolders) {
  qv::testing::ScopedKernelFolders folders;
  const std::string program = qv::ProgramFolder();
  struct Case {
    const char *exportName;
    std::string want;
  } cases[] = {
      {"GetQuorvaneGalleryDataPath", std::string(getenv("XDG_DATA_HOME")) + "/Quorvane/Gallery"},
      {"GetSystemGettingStartedPath", program + "/Getting Started"},
      {"GetSystemResourcesPath", program + "/Resources"},
  };
  for (const Case &c : cases) {
    PFN_INSTALLER_PATH fn = Export(c.exportName);
    ASSERT_NE(fn, nullptr) << c.exportName;
    WCHAR buffer[MAX_PATH];
    DWORD size = MAX_PATH;
    ASSERT_EQ(fn(buffer, &size), S_OK) << c.exportName;
    EXPECT_EQ(qv::Utf16ToUtf8(buffer), c.want);
    EXPECT_EQ(size, c.want.size());
    // The buffer is still large; only the stated size is small, which shows that the export goes
    // by the size it is told.
    DWORD small = 2;
    EXPECT_EQ(fn(buffer, &small), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)) << c.exportName;
    EXPECT_EQ(small, c.want.size() + 1);
  }
}

TEST_F(InstallerLibrary, RefusesBuffersThatAreTooSmall) {
  qv::testing::ScopedKernelFolders folders;
  PFN_INSTALLER_PATH fn = Export("GetUserDataPath");
  ASSERT_NE(fn, nullptr);
  // Filled with a visible character so that the NUL written on failure can be told from the
  // initial content.
  WCHAR buffer[4] = {u'x', u'x', u'x', u'x'};
  DWORD size = 4;
  EXPECT_EQ(fn(buffer, &size), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(buffer[0], 0);
  // sizeof counts the literal's NUL, so "/Quorvane" adds 10, which is the needed size with its
  // terminator.
  EXPECT_EQ(size, std::string(getenv("XDG_DATA_HOME")).size() + sizeof("/Quorvane"));
  EXPECT_EQ(fn(nullptr, &size), E_POINTER);
  EXPECT_EQ(fn(buffer, nullptr), E_POINTER);
  EXPECT_EQ(Export("GetSomethingElse"), nullptr);
}
