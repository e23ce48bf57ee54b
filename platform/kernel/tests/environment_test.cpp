/*
 * Covers what a process learns from its surroundings: environment variables, the command line,
 * user and computer names, debug output, the standard folders and INI-style profile files.
 * Variables are written through the wide functions and read back through wide, narrow and
 * whole-copy reads, two of them beside a writing thread. Folder tests work under temporary roots
 * and compare the answers with paths built from those roots. Much of the state is process-wide, so
 * variables, the debug sink and the code page are put back after use.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/kernel_env.h"

TEST(Environment, VariablesAndExpansion) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_TEST_VAR", u"value\u00e9"));
  WCHAR buf[64];
  // Success returns the length without the NUL: five letters and one accented character, each a
  // single UTF-16 unit, make 6.
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_TEST_VAR", buf, 64), 6u);
  EXPECT_EQ(std::u16string(buf), u"value\u00e9");
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_TEST_VAR", buf, 3), 7u);  // size with the NUL
  EXPECT_EQ(std::u16string(_wgetenv(u"QV_TEST_VAR")), u"value\u00e9");
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_TEST_VAR", nullptr));
  EXPECT_EQ(GetEnvironmentVariableW(u"QV_TEST_VAR", buf, 64), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(_wgetenv(u"QV_TEST_VAR"), nullptr);

  SetEnvironmentVariableW(u"QV_A", u"1");
  // Both uses of the set variable become 1, the unset name stays with its percent signs, and the
  // unpaired percent at the end is kept. That makes 15 characters, and the result counts the NUL,
  // so n is 16.
  DWORD n = ExpandEnvironmentStringsW(u"x%QV_A%y%QV_NONE%z%QV_A%%", buf, 64);
  EXPECT_EQ(std::u16string(buf), u"x1y%QV_NONE%z1%");
  EXPECT_EQ(n, qv::StrLen(buf) + 1);
  // The value and its NUL need 2 units; a buffer of 1 gets the needed size back.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%QV_A%", buf, 1), 2u);
  SetEnvironmentVariableW(u"QV_A", nullptr);
}

// The narrow read tells a variable not set from one set empty, and sees what the wide
// functions set; a bad name reads as not set.
TEST(Environment, NarrowReadsSeeTheLockedChanges) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_TEST_NARROW", nullptr));
  EXPECT_EQ(qv::EnvValue("QV_TEST_NARROW"), std::nullopt);
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_TEST_NARROW", u""));
  EXPECT_EQ(qv::EnvValue("QV_TEST_NARROW"), std::string());
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_TEST_NARROW", u"a\u00e9"));
  // The narrow form is UTF-8, so the accented letter takes two bytes.
  EXPECT_EQ(qv::EnvValue("QV_TEST_NARROW"), std::string("a\xc3\xa9"));
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_TEST_NARROW", nullptr));
  EXPECT_EQ(qv::EnvValue(nullptr), std::nullopt);
  EXPECT_EQ(qv::EnvValue(""), std::nullopt);

  // Reads beside a thread that sets and removes the variable see it whole or not at all.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      SetEnvironmentVariableW(u"QV_TEST_NARROW", u"present");
      SetEnvironmentVariableW(u"QV_TEST_NARROW", nullptr);
    }
    done = true;
  });
  int torn = 0;
  while (!done) {
    const std::optional<std::string> v = qv::EnvValue("QV_TEST_NARROW");
    // An absent value is a legal moment between the writer's two calls; only a present value with
    // other content counts as torn.
    if (v && *v != "present") ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(qv::EnvValue("QV_TEST_NARROW"), std::nullopt);
}

// A spawned program gets the environment as changed, and is found on PATH as posix_spawnp
// finds it; copies taken beside a thread that adds and removes variables are each whole.
TEST(Environment, SpawnedProgramsGetACopyOfTheEnvironment) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_TEST_SPAWN", u"given"));
  // Returns the exit code of the program, a negated errno value when it could not be started, or
  // 255 when it did not exit normally. The sign keeps a failed start apart from an exit code.
  auto run = [](const char *file, std::vector<std::string> args) {
    std::vector<char *> argv;
    // The pointers refer to the strings in args, which is held by value and so outlives the spawn.
    // The list must end with a null pointer.
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int r = qv::SpawnProgram(&pid, file, nullptr, argv.data());
    if (r != 0) return -r;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  };
  // The shell does the comparison itself, so exit code 0 proves that the child received the
  // changed value.
  EXPECT_EQ(run("sh", {"sh", "-c", "test \"$QV_TEST_SPAWN\" = given"}), 0);
  EXPECT_EQ(run("/bin/sh", {"sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(run("qv-no-such-program", {"qv-no-such-program"}), -ENOENT);
  EXPECT_EQ(run("", {"x"}), -ENOENT);
  ASSERT_TRUE(SetEnvironmentVariableW(u"QV_TEST_SPAWN", nullptr));
  EXPECT_EQ(qv::EnvironmentCopy().Value("QV_TEST_SPAWN"), std::nullopt);

  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 500; ++i) {
      // A new name each time makes the environment gain and lose an entry, rather than change one
      // in place, while the other thread copies it.
      const std::u16string name = u"QV_TEST_SPAWN_" + qv::Utf8ToUtf16(std::to_string(i));
      SetEnvironmentVariableW(name.c_str(), u"v");
      SetEnvironmentVariableW(name.c_str(), nullptr);
    }
    done = true;
  });
  int bad = 0;
  while (!done) {
    const qv::EnvironmentCopy copy;
    // The block ends with a null pointer. An entry without an equals sign would mean the copy
    // caught a change half made.
    for (char *const *e = copy.Block(); *e; ++e)
      if (!std::strchr(*e, '=')) ++bad;
  }
  writer.join();
  EXPECT_EQ(bad, 0);
}

// The third row holds the backslash rules: three backslashes and a quote give one backslash and a
// literal quote, two backslashes and a quote give one backslash and open a quoted part, and a
// backslash before another character stays as it is. In the fourth, an empty pair of quotes is an
// empty argument, and a doubled quote inside quotes is one literal quote.
TEST(Environment, CommandLineSplitting) {
  struct Case {
    const char16_t *line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"prog /unittest a b", {u"prog", u"/unittest", u"a", u"b"}},
      {u"\"C:/Program Files/x.exe\" \"two words\" plain",
       {u"C:/Program Files/x.exe", u"two words", u"plain"}},
      {u"p a\\\\\\\"b c\\\\\"d e\" f\\g", {u"p", u"a\\\"b", u"c\\d e", u"f\\g"}},
      {u"p \"\" \"say \"\"hi\"\"\"", {u"p", u"", u"say \"hi\""}},
      {u"p   spaced\ttab", {u"p", u"spaced", u"tab"}},
  };
  for (const auto &c : cases) {
    int argc = 0;
    LPWSTR *argv = CommandLineToArgvW(c.line, &argc);
    ASSERT_NE(argv, nullptr);
    // The strings are copied out before the array is released; one LocalFree is all the caller
    // owes for the array and its strings.
    std::vector<std::u16string> got(argv, argv + argc);
    EXPECT_EQ(got, c.args) << qv::Utf16ToUtf8(c.line);
    EXPECT_EQ(argv[argc], nullptr);
    LocalFree(argv);
  }
  // The process's own line splits back into its arguments.
  int argc = 0;
  LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // The real line depends on how the test program was started, so only the presence of a program
  // name can be expected.
  ASSERT_GE(argc, 1);
  LocalFree(argv);
  qv::SetCommandLine(u"quorvane /unittest one \"two three\"");
  argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  ASSERT_EQ(argc, 4);
  EXPECT_EQ(std::u16string(argv[3]), u"two three");
  LocalFree(argv);
  qv::SetCommandLine(nullptr);
}

TEST(Environment, NamesAndDebugOutput) {
  WCHAR buf[256];
  // n goes in as the buffer size and comes out as the length with the NUL.
  DWORD n = 256;
  ASSERT_TRUE(GetUserNameW(buf, &n));
  EXPECT_EQ(n, qv::StrLen(buf) + 1);
  n = 1;
  EXPECT_FALSE(GetUserNameW(buf, &n));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Here the length comes back without the NUL, unlike the user name, so it may not exceed the
  // maximum itself.
  n = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(buf, &n));
  EXPECT_LE(n, MAX_COMPUTERNAME_LENGTH);
#if defined(__x86_64__)
  // Leaf 0: the highest leaf and the vendor; leaf 1 answers on every x86-64 processor.
  int info[4] = {};
  __cpuid(info, 0);
  EXPECT_GE(info[0], 1);
  EXPECT_NE(info[1], 0);
  __cpuid(info, 1);
  EXPECT_NE(info[0], 0);
#endif

  // The sink lambda captures nothing, so the text it collects needs static storage.
  static std::u16string seen;
  auto prev = qv::SetDebugSink([](const char16_t *t) { seen += t; });
  OutputDebugStringW(u"ZELBOOTLOG: wide ");
  OutputDebugStringA("narrow");
  EXPECT_EQ(seen, u"ZELBOOTLOG: wide narrow");
  // Narrow text is read in the ANSI code page.
  UINT prevCp = qv::SetAnsiCodePage(1252);
  seen.clear();
  // In code page 1252 this single byte is a letter; alone it would not be valid UTF-8.
  OutputDebugStringA("\xE4");
  EXPECT_EQ(seen, u"\u00e4");
  qv::SetAnsiCodePage(prevCp);
  qv::SetDebugSink(prev);
}

TEST(KnownFolders, FollowTheEnvironment) {
  qv::testing::ScopedKernelFolders folders;
  WCHAR path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(qv::Utf16ToUtf8(path), folders.root().File("config") + "/Quorvane");
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path),
            S_OK);
  EXPECT_EQ(qv::Utf16ToUtf8(path), folders.root().File("machine"));
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), S_OK);
  EXPECT_EQ(qv::Utf16ToUtf8(path), folders.root().File("data") + "/Quorvane");
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, path), S_OK);
  EXPECT_EQ(qv::Utf16ToUtf8(path), qv::ProgramFolder());
  EXPECT_EQ(SHGetFolderPathW(nullptr, 0x77, nullptr, 0, path), E_INVALIDARG);

  // With the create flag the subfolder is made as well, including the level between, which the
  // stat below confirms.
  ASSERT_EQ(SHGetFolderPathAndSubDirW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0,
                                      u"Maker/Reader", path),
            S_OK);
  struct stat st;
  EXPECT_EQ(stat(qv::Utf16ToUtf8(path).c_str(), &st), 0);

  PWSTR known = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known), S_OK);
  EXPECT_EQ(qv::Utf8ToUtf16(folders.root().File("config") + "/Quorvane"), known);
  // The path was allocated by the call and belongs to the caller.
  free(known);
}

// Every test program runs in a home of its own: nothing a test writes reaches the account's.
TEST(KnownFolders, TestProgramsHaveAHomeOfTheirOwn) {
  const char *home = std::getenv("QV_TEST_HOME");
  ASSERT_NE(home, nullptr);
  const std::string root = home;
  EXPECT_NE(root.find("qv-test-home-"), std::string::npos);
  // The account database is asked because HOME has been redirected and would only confirm itself.
  if (const passwd *account = getpwuid(getuid())) EXPECT_NE(root, account->pw_dir);
  EXPECT_EQ(std::getenv("HOME"), root);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // added slash keeps a sibling folder with a longer name from passing.
  for (const std::string &folder : {qv::UserSettingsFolder(), qv::UserDataFolder(),
                                    qv::MachineDataFolder()})
    EXPECT_EQ(folder.rfind(root + "/", 0), 0u) << folder;
  struct stat st;
  ASSERT_EQ(stat(std::getenv("XDG_RUNTIME_DIR"), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(KnownFolders, CreateDirectoryResults) {
  qv::testing::ScopedTempDir dir;
  // Neither parent exists yet, so the first call has to create all three levels.
  auto deep = dir.WFile("a/b/c");
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr), static_cast<int>(ERROR_SUCCESS));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr),
            static_cast<int>(ERROR_ALREADY_EXISTS));
  std::ofstream(dir.File("file")) << "x";
  // A plain file in the way gives another code than a folder that is already there.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, dir.WFile("file").c_str(), nullptr),
            static_cast<int>(ERROR_FILE_EXISTS));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"relative/path", nullptr),
            static_cast<int>(ERROR_BAD_PATHNAME));
  // A security descriptor makes a folder private to the user.
  SECURITY_ATTRIBUTES sa{sizeof sa, reinterpret_cast<void *>(1), FALSE};
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, dir.WFile("private").c_str(), &sa),
            static_cast<int>(ERROR_SUCCESS));
  struct stat st;
  stat(dir.File("private").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ProfileStrings, ReadWriteAndLists) {
  qv::testing::ScopedTempDir dir;
  auto ini = dir.WFile("test.ini");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the first read.
  std::ofstream(dir.File("test.ini"))
      << "; comment\r\n[Windows]\r\ndevice = Printer,winspool,LPT1:\r\n"
         "KeyboardDelay=2\r\n[Other]\r\nq=\"quoted\"\r\n";
  WCHAR buf[128];
  // Section and key match without regard to case, and the blanks around the equals sign are not
  // part of the value.
  DWORD n = GetPrivateProfileStringW(u"windows", u"DEVICE", u"", buf, 128, ini.c_str());
  EXPECT_EQ(std::u16string(buf, n), u"Printer,winspool,LPT1:");
  EXPECT_EQ(GetPrivateProfileIntW(u"Windows", u"KeyboardDelay", 9, ini.c_str()), 2u);
  EXPECT_EQ(GetPrivateProfileIntW(u"Windows", u"KeyboardSpeed", 31, ini.c_str()), 31u);
  n = GetPrivateProfileStringW(u"Other", u"q", u"", buf, 128, ini.c_str());
  EXPECT_EQ(std::u16string(buf, n), u"quoted");
  // Trailing blanks of the default are dropped too.
  n = GetPrivateProfileStringW(u"Other", u"none", u"dflt  ", buf, 128, ini.c_str());
  EXPECT_EQ(std::u16string(buf, n), u"dflt");
  n = GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 128, ini.c_str());
  // A null section lists the section names, each followed by a NUL: 7 + 1 + 5 + 1 = 14. The length
  // is given because the text contains NULs.
  EXPECT_EQ(std::u16string(buf, n), std::u16string(u"Windows\0Other\0", 14));
  n = GetPrivateProfileStringW(u"Windows", u"device", u"", buf, 5, ini.c_str());
  EXPECT_EQ(n, 4u);  // cut to fit

  // These four writes add a key, replace a value, create a section and, with a null value, delete
  // a key.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"new", u"v", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Windows", u"KeyboardDelay", u"3", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Fresh", u"k", u"1", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"q", nullptr, ini.c_str()));
  EXPECT_EQ(GetPrivateProfileIntW(u"Windows", u"KeyboardDelay", 9, ini.c_str()), 3u);
  // A null key lists the keys of the section; the deleted one must be missing.
  n = GetPrivateProfileStringW(u"Other", nullptr, u"", buf, 128, ini.c_str());
  EXPECT_EQ(std::u16string(buf, n), std::u16string(u"new\0", 4));
  EXPECT_EQ(GetPrivateProfileIntW(u"Fresh", u"k", 0, ini.c_str()), 1u);
  // A null key removes the whole section, so the read below falls back to its default.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Fresh", nullptr, nullptr, ini.c_str()));
  EXPECT_EQ(GetPrivateProfileIntW(u"Fresh", u"k", 0, ini.c_str()), 0u);
}
