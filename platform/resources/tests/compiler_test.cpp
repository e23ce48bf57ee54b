// Runs the resource compiler on scripts with errors: it must fail with "file:line: reason"
// and leave the previous output alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>

// Starts the compiler named by QVRC_PATH as a separate process and judges it by exit status,
// captured standard error and the output file. The fixture gives each test a scratch directory:
// Write puts a script there, and Compile hands its path to RunCompiler, which returns status and
// message. A table pins messages to lines, other tests cover included scripts, kept output and bad
// command lines, and a seeded mutation loop looks for crashes.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// status stays -1 when the process could not be started or was ended by a signal, so a crash
// cannot pass for the exit codes 0, 1 and 2 that the tests expect.
struct RunResult {
  int status = -1;
  std::string err;
};

RunResult RunCompiler(const std::vector<std::string> &args, const std::string &errPath) {
  std::vector<std::string> all = {QVRC_PATH};
  all.insert(all.end(), args.begin(), args.end());
  // argv points into the strings held by `all`, so that vector must not change from here until the
  // spawn has returned.
  std::vector<char *> argv;
  for (std::string &a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's standard error goes to errPath. O_TRUNC drops the message of an earlier run, which
  // matters because Compile uses the same err.txt each time.
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  RunResult r;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
    int st = 0;
    // The child must have ended before errPath is read below, or the message could be incomplete.
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  std::ifstream in(errPath);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  return r;
}

class Compiler : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Tests within one process
    // reuse the name, which works because TearDown removes the folder.
    dir_ = fs::path(testing::TempDir()) / ("qvrc_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "sub");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Replaces any file of that name, and binary mode keeps the bytes exactly as given. The
  // temporary stream closes at the end of its statement, so the file is complete when the path is
  // returned. Callers also use that path as the expected start of an error message.
  std::string Write(const std::string &name, const std::string &text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  RunResult Compile(const std::string &script, const std::string &out = "out.cpp") {
    return RunCompiler({"-o", (dir_ / out).string(), script}, (dir_ / "err.txt").string());
  }
  fs::path dir_;
};

TEST_F(Compiler, BadScriptsFailWithFileLineAndReason) {
  // line counts from 1, so "\n#error stop here\n" expects 2. reason needs to be only a part of the
  // message.
  struct Case {
    const char *script;
    int line;
    const char *reason;
  };
  const Case cases[] = {
      {"1 DIALOG 0, 0, 10, 10\nSTYLE WS_CHILD | WS_NOPE\nBEGIN\nEND\n", 2, "undefined symbol 'WS_NOPE'"},
      {"STRINGTABLE\nBEGIN\n  1 \"one\"\n", 3, "missing END in STRINGTABLE"},
      {"STRINGTABLE\nBEGIN\n  1 \"one\n END\n", 3, "unterminated string"},
      {"STRINGTABLE\nBEGIN\n  1 \"one\"\n  1 \"again\"\nEND\n", 4, "string id 1 defined twice"},
      {"STRINGTABLE\nBEGIN\n  1 \"a\\q\"\nEND\n", 3, "unknown escape \\q"},
      {"#if 1\n1 RCDATA { 1 }\n", 1, "#if without #endif"},
      {"#endif\n", 1, "#endif without #if"},
      {"\n#error stop here\n", 2, "#error stop here"},
      {"#include \"nothere.h\"\n", 1, "cannot find include file 'nothere.h'"},
      {"#frobnicate\n", 1, "unknown directive #frobnicate"},
      {"\n\n5 BITMAP \"missing.bmp\"\n", 3, "cannot open file 'missing.bmp'"},
      {"5 BITMAP \"notbmp.txt\"\n", 1, "'notbmp.txt' is not a BMP file"},
      {"5 ICON \"notbmp.txt\"\n", 1, "'notbmp.txt' is not a valid icon file"},
      {"1 RCDATA { 1 }\n1 RCDATA { 2 }\n", 2, "defined twice"},
      {"1 DIALOGEX 0, 0, 10, 10\nBEGIN\n  SLIDER \"x\", 1, 0, 0, 1, 1\nEND\n", 3, "unknown control 'SLIDER'"},
      {"1 ACCELERATORS\nBEGIN\n  \"AB\", 5\nEND\n", 3, "one character"},
      {"1 ACCELERATORS\nBEGIN\n  \"A\", 5, VIRTKEY, SOMETIMES\nEND\n", 3, "unknown accelerator option"},
      {"1 MENU\nBEGIN\n  POPUP \"x\"\n  BEGIN\n  END\nEND\n", 3, "empty popup menu"},
      {"1 MENU\nBEGIN\n  MENUITEM \"x\", 70000\nEND\n", 3, "menu item id out of range"},
      {"1 VERSIONINFO\nBEGIN\n VALUE \"k\", \"t\", 1\nEND\n", 3, "cannot mix text and numbers"},
      {"1 RCDATA { 1 @ }\n", 1, "unexpected character '@'"},
      {"1 DIALOG 0, 0, 10\nBEGIN\nEND\n", 2, "expected ','"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 0, 0, 5, 5, 0, 0\n  BEGIN 1 END\nEND\n", 4, "control data needs DIALOGEX"},
      {"1 RCDATA { 1 / 0 }\n", 1, "division by zero"},
      {"#define F(a, b) a + b\n1 RCDATA { F(1) }\n", 2, "macro 'F' takes 2 arguments"},
      {"#if 1 +\n#endif\n", 1, "incomplete #if expression"},
      {"1 DIALOG 0, 0, 40000, 10\nBEGIN\nEND\n", 1, "coordinate out of range"},
      {"STRINGTABLE\nBEGIN\n  1 \"\xff\xfe\"\nEND\n", 3, "not valid UTF-8"},
  };
  // This file has to exist so that the BITMAP and ICON cases get as far as the format check.
  // missing.bmp is deliberately never written.
  Write("notbmp.txt", "plain text, not an image");
  for (const Case &c : cases) {
    std::string path = Write("bad.rc", c.script);
    RunResult r = Compile(path);
    EXPECT_EQ(r.status, 1) << c.script;
    std::string want = path + ":" + std::to_string(c.line) + ": ";
    // rfind with position 0 can match only at the very start, so this is a prefix test: nothing
    // may be printed before the location.
    EXPECT_EQ(r.err.rfind(want, 0), 0u) << "got: " << r.err << "want: " << want << c.reason;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << "got: " << r.err << "want: " << c.reason;
    // The folder starts empty and each case is meant to fail, so out.cpp can exist here only if a
    // run wrote it.
    EXPECT_FALSE(fs::exists(dir_ / "out.cpp")) << c.script;
  }
}

TEST_F(Compiler, ErrorInAnIncludedFragmentNamesTheFragment) {
  std::string frag = Write("sub/part.rc", "STRINGTABLE\nBEGIN\n  10 \"ok\"\n  11 NOT_A_STRING\nEND\n");
  std::string main = Write("main.rc", "// the module's script\n#include \"sub/part.rc\"\n");
  RunResult r = Compile(main);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(frag + ":4: ", 0), 0u) << r.err;
}

TEST_F(Compiler, FailedRunKeepsThePreviousOutput) {
  std::string good = Write("good.rc", "1 RCDATA { 1 }\n");
  // The first run must succeed, otherwise there is no earlier output and the comparison below
  // would be between two empty texts.
  ASSERT_EQ(Compile(good).status, 0);
  std::ifstream first(dir_ / "out.cpp");
  std::stringstream before;
  before << first.rdbuf();
  EXPECT_NE(before.str().find("section(\".qvrsrc\")"), std::string::npos);

  // The missing brace makes this run fail while it names the same out.cpp as the good run.
  std::string bad = Write("bad.rc", "1 RCDATA { 1 \n");
  EXPECT_EQ(Compile(bad).status, 1);
  std::ifstream second(dir_ / "out.cpp");
  std::stringstream after;
  after << second.rdbuf();
  EXPECT_EQ(after.str(), before.str());
  EXPECT_FALSE(fs::exists(dir_ / "out.cpp.tmp"));
}

// Damaged copies of a script that uses most statements: the compiler either succeeds or
// reports a located error; it never crashes.
TEST_F(Compiler, DamagedScriptsNeverCrashIt) {
  const std::string base =
      "#define ID 5\n#if ID > 2\nLANGUAGE 9, 5\n#endif\n"
      "STRINGTABLE\nBEGIN\n 1, \"a\\tb\" \"c\"\n ID \"x\"\nEND\n"
      "2 ACCELERATORS\nBEGIN\n \"^C\", 3, ASCII\n VK_F2, 4, VIRTKEY, SHIFT\nEND\n"
      "3 MENU\nBEGIN\n POPUP \"&F\"\n BEGIN\n  MENUITEM \"&O\", 1, CHECKED\n"
      "  MENUITEM SEPARATOR\n END\nEND\n"
      "4 MENUEX\nBEGIN\n POPUP \"P\", 1, 0, 0, 7\n BEGIN\n  MENUITEM \"I\", 2\n END\nEND\n"
      "\"D\" DIALOGEX 0, 0, 100, 50, 9\nSTYLE WS_CHILD | NOT WS_VISIBLE\nCAPTION \"C\"\n"
      "FONT 8, \"F\", 400, 0, 1\nBEGIN\n LTEXT \"L\", -1, 1, 2, 3, 4\n"
      " CONTROL \"\", 5, \"Edit\", ES_LEFT, 1, 2, 3, 4, 0, 6\n BEGIN 1, 2L END\nEND\n"
      "7 DIALOG 1, 2, 3, 4\nBEGIN\n EDITTEXT 8, 1, 2, 3, 4, ES_NUMBER\n ICON 1, 9, 1, 2\nEND\n"
      "9 RCDATA { 1, 2L, \"s\", L\"w\" }\n"
      "1 VERSIONINFO\n FILEVERSION 1,2,3,4\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n"
      "  BLOCK \"140904b0\"\n  BEGIN\n   VALUE \"K\", \"V\"\n  END\n END\n"
      " BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", 0x1409, 1200\n END\nEND\n";
  std::string path = Write("fuzz.rc", base);
  ASSERT_EQ(Compile(path).status, 0) << Compile(path).err;
  // The fixed seed yields the same numbers on each run, so a failing round can be repeated with
  // the same build.
  std::mt19937 rng(12345);
  const std::string inserts = ",|()\"{}#\\\n0L-xBEGINEND";
  for (int round = 0; round < 150; ++round) {
    // Each round starts again from the intact script, so damage does not pile up. At most 4 edits
    // remove at most 6 characters each, 24 in all, so the text never becomes empty and the modulo
    // below never divides by zero.
    std::string text = base;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text.erase(at, 1 + rng() % 6); break;
        case 1: text.insert(at, 1, inserts[rng() % inserts.size()]); break;
        // Copies 1 to 12 characters from a random place to another, fewer if the text ends first.
        // substr returns its own string, so inserting into the source is no problem.
        default: text.insert(at, text.substr(rng() % text.size(), 1 + rng() % 12));
      }
    }
    Write("fuzz.rc", text);
    RunResult r = Compile(path);
    // A crash shows up as -1. ASSERT stops at the first such round and prints the script that
    // caused it.
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << text;
    if (r.status == 1) {
      EXPECT_EQ(r.err.rfind(path + ":", 0), 0u) << r.err << text;
    }
  }
}

TEST_F(Compiler, CommandLineErrors) {
  std::string err = (dir_ / "err.txt").string();
  // Status 2 means that the arguments themselves are unusable; a well-formed command whose script
  // cannot be opened gives 1, as in the last case.
  EXPECT_EQ(RunCompiler({}, err).status, 2);
  EXPECT_EQ(RunCompiler({"-o"}, err).status, 2);
  EXPECT_EQ(RunCompiler({"script.rc"}, err).status, 2);  // no output named
  RunResult r = RunCompiler({"-o", (dir_ / "o.cpp").string(), (dir_ / "absent.rc").string()}, err);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

}  // namespace
