// Loading the core library: a getter's first fetch loading it, the failure box and exit code
// of a program that cannot find it, and the program's own start and stop.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/vekcore.h"
#include "platform/com/atlbase.h"
#include "platform/com/objbase.h"
#include "platform/testing/kernel_env.h"

namespace {

struct ProgramRun {
  std::string output;
  int exitCode = -1;
};

// The command's standard output and error, and its exit code.
ProgramRun RunProgram(const std::string &command) {
  ProgramRun run;
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool FrameworkRegistered() {
  CComPtr<IUnknown> core;
  return SUCCEEDED(CoGetClassObject(CLSID_VEKFrameWork, CLSCTX_ALL, nullptr, IID_IUnknown,
                                    reinterpret_cast<void **>(&core.p)));
}

TEST(FrameworkLoadDeathTest, FirstFetchLoadsTheFrameworkAndSucceeds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process: nothing is registered until a getter's first fetch fails and loads.
  EXPECT_EXIT(
      {
        bool before = FrameworkRegistered();
        IVEKClassRegistry *registry = VEK::GetClassRegistry();
        bool after = FrameworkRegistered();
        // Cached, without loading again.
        bool same = VEK::GetClassRegistry() == registry;
        std::exit(!before && registry && after && same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FrameworkLoad, MissingLibraryOrExportShowsTheBoxAndExits255) {
  struct Case {
    const char *name;
    const char *library;  // copied beside the program as libvek.so, or none
  } cases[] = {
      {"no library", nullptr},
      {"a library without DllGetClassObject", QV_NO_EXPORT_LIBRARY},
  };
  std::filesystem::path probe(QV_LOAD_PROBE);
  for (const Case &c : cases) {
    qv::testing::ScopedTempDir dir;
    std::filesystem::copy_file(probe, dir.File("probe"));
    if (c.library) std::filesystem::copy_file(c.library, dir.File("libvek.so"));
    ProgramRun run = RunProgram("'" + dir.File("probe") + "'");
    EXPECT_EQ(run.exitCode, 255) << c.name << ": " << run.output;
    EXPECT_EQ(run.output,
              "box: Trevo load failed | Trevo failed to load " + dir.File("libvek.so") + "\n")
        << c.name;
  }
}

TEST(FrameworkLoad, ProbeBesideTheLibraryLoadsIt) {
  ProgramRun run = RunProgram(std::string("'") + QV_LOAD_PROBE + "'");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "loaded registry\n");
}

// The program starts the framework before its application object and stops it after; its
// start-up log (in the data folder) keeps the milestones in that order.
TEST(FrameworkLoad, ProgramStartsTheFrameworkBeforeItsApplicationAndStopsItAfter) {
  qv::testing::ScopedKernelFolders folders;
  std::string env;
  for (const std::string &v : folders.Environment()) env += "'" + v + "' ";
  // Without a display only a test mode runs through: the version check, into the folders.
  ProgramRun run = RunProgram("env QV_HEADLESS=1 " + env + "'" + QV_PROGRAM + "' /versioncheck '" +
                              folders.root().File("versions.txt") + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const char *machine = std::getenv("QUORVANE_MACHINE_DIR");
  ASSERT_NE(machine, nullptr);
  std::ifstream in(std::string(machine) +
                   "/Morvelanthics/Quorvane9Reader/ZELTrevoBootLog1-Latest.txt");
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t started = log.find(": Logging Initialised\n");
  size_t app = log.find(": Member construction complete");
  size_t stopped = log.find(": Exiting Trevo normally\n");
  ASSERT_NE(started, std::string::npos) << log;
  ASSERT_NE(app, std::string::npos) << log;
  ASSERT_NE(stopped, std::string::npos) << log;
  EXPECT_LT(started, app);
  EXPECT_LT(app, stopped);
}

}  // namespace
