/*
 * Drives a UTF::UnitTestFramework with made-up tests and checks which cases it runs, what it
 * writes to the output file and the failure list, and what it shows in message boxes. The fixture
 * points QUORVANE_MACHINE_DIR at a temporary folder and installs recording services, so the
 * effects of a run can be read back from files, g_boxes or a FakeProgress. A test registers
 * FakeTest objects, calls Run and then compares those records. The runner lets go of its tests
 * after a run, so they must be registered again before the next one.
 */
#include "utility/diagnostics/unittest_runner.h"

#include "platform/base/utf16.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives an empty string both for an empty file and for one that cannot be opened, so an empty
// result does not prove that the file is there. Binary mode leaves the \r\n line ends as they are
// for the exact comparisons.
std::string ReadFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The duration is only what GetCaseDuration reports, in the seconds the time limit uses; RunCase
// returns at once whatever it says.
struct Case {
  std::u16string name;
  double duration;
  bool passes;
};

// A test whose cases pass or fail as its table says; it notes what the requested output
// file holds while each case runs.
class FakeTest final : public qv::ImmortalObject<IUnitTest> {
 public:
  // An empty watch path turns off the reading in RunCase, and duringRun then stays empty.
  FakeTest(std::u16string name, std::vector<Case> cases, std::string watch = {})
      : m_name(std::move(name)), m_cases(std::move(cases)), m_watch(std::move(watch)) {}
  STDMETHOD(QueryInterface)(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_IUnitTest) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD(GetCaseCount)(ULONG *count) override {
    *count = static_cast<ULONG>(m_cases.size());
    return S_OK;
  }
  STDMETHOD(RunCase)(ULONG index) override {
    // GetCaseResult is given no index, so it answers for the case run last.
    m_last = index;
    ran.push_back(m_cases[index].name);
    // The read has to happen inside RunCase: the runner rewrites the file later, and the line
    // naming the running case is gone by the end of the run.
    if (!m_watch.empty()) duringRun.push_back(ReadFile(m_watch));
    return S_OK;
  }
  STDMETHOD(GetCaseName)(ULONG index, IZELString **name) override {
    ZEL::String(m_cases[index].name.c_str()).GetInterface(name);
    return S_OK;
  }
  // The message is handed out for passing cases too, so the expected outputs also show that the
  // runner prints it only below a FAIL line.
  STDMETHOD(GetCaseResult)(SHORT *passed, IZELString **message) override {
    *passed = m_cases[m_last].passes ? 1 : 0;
    ZEL::String(u"expected 2, got 3").GetInterface(message);
    return S_OK;
  }
  // S_FALSE is a success code other than S_OK, which lets the registration test see that this very
  // answer is passed through.
  STDMETHOD(OnRegistered)() override { return S_FALSE; }
  STDMETHOD(GetName)(IZELString **name) override {
    ZEL::String(m_name.c_str()).GetInterface(name);
    return S_OK;
  }
  STDMETHOD(GetCaseDuration)(ULONG index, double *duration) override {
    *duration = m_cases[index].duration;
    return S_OK;
  }

  std::vector<std::u16string> ran;
  std::vector<std::string> duringRun;

 private:
  std::u16string m_name;
  std::vector<Case> m_cases;
  std::string m_watch;
  ULONG m_last = 0;
};

struct Box {
  std::u16string text, caption;
  UINT style;
  DWORD id;
};
// Shared by all tests here. SetUp empties it, and a test that counts the boxes of a second run
// must clear it first.
std::vector<Box> g_boxes;
// Copies both texts, so a record stays valid after the call's strings are gone. The returned 1
// equals IDOK.
int RecordBox(HWND, const ZEL::String &text, const ZEL::String &caption, UINT style, DWORD id) {
  g_boxes.push_back({text.ToStdWString(), caption.ToStdWString(), style, id});
  return 1;
}

// Lives on the test's stack and must not be deleted by Release. Its count starts at 0, so a count
// of 0 after the run means that the runner gave back the reference it got from MakeProgress.
class FakeProgress final
    : public qv::RefCounted<CComSingleThreadModel, qv::NeverDelete<0>, IProgress> {
 public:
  STDMETHOD(QueryInterface)(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD(Step)() override { return S_OK; }
  STDMETHOD(SetPosition)(LONG percent) override {
    positions.push_back(percent);
    return S_OK;
  }
  STDMETHOD(SetMessage)(IZELString *text) override {
    messages.push_back(ZEL::String::FromInterface(text).ToStdWString());
    return S_OK;
  }
  STDMETHOD(StepBy)(double) override { return S_OK; }
  STDMETHOD(SetButtonText)(IZELString *) override { return S_OK; }
  std::vector<LONG> positions;
  std::vector<std::u16string> messages;
  ULONG steps = 0;
};
FakeProgress *g_progress = nullptr;
void MakeProgress(IProgress **out, const ZEL::String &caption, const ZEL::String &, ULONG steps,
                  LONG, const ZEL::String &) {
  *out = nullptr;
  // Without a fake, or with another caption, the runner gets a null progress object; most tests
  // here run that way.
  if (!g_progress || caption != u"Unit Test Progress:") return;
  g_progress->steps = steps;
  // This reference belongs to the caller, which has to release it.
  g_progress->AddRef();
  *out = g_progress;
}

class RunnerTest : public ::testing::Test {
 protected:
  // Sets up the folder, the environment and the services before the runner is created.
  void SetUp() override {
    // The process id keeps test processes running side by side apart; remove_all then clears what
    // an earlier process with the same id may have left.
    root = fs::temp_directory_path() / ("qv_runner_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Only "out" is made here. The "machine" folder is left to the runner, and the first test
    // checks that its failure list appears there.
    fs::create_directories(root / "out");
    const char *old = std::getenv("QUORVANE_MACHINE_DIR");
    // Kept apart from the text so that TearDown can tell a variable that was unset from one that
    // was empty. The text is copied because setenv may invalidate the pointer from getenv.
    hadOld = old != nullptr;
    saved = old ? old : "";
    ::setenv("QUORVANE_MACHINE_DIR", (root / "machine").c_str(), 1);
    g_boxes.clear();
    UTF::RunnerServices s;
    s.messageBox = RecordBox;
    s.createProgress = MakeProgress;
    UTF::SetRunnerServices(s);
    runner = new UTF::UnitTestFramework;
    // The fixture's own reference, given back in TearDown.
    runner->AddRef();
  }
  void TearDown() override {
    runner->Release();
    UTF::SetRunnerServices({});
    // The FakeProgress was a local of the test body and is already gone, so the pointer must not
    // reach the next test.
    g_progress = nullptr;
    if (hadOld)
      ::setenv("QUORVANE_MACHINE_DIR", saved.c_str(), 1);
    else
      ::unsetenv("QUORVANE_MACHINE_DIR");
    fs::remove_all(root);
  }
  // The strings are named locals so that they outlive the call that uses their interfaces. S_OK is
  // expected even when cases fail or a file cannot be written; such outcomes show up in the files
  // and boxes instead.
  void Run(const std::string &out, const char16_t *filter = u"", const char16_t *options = u"",
           const char16_t *limit = u"") {
    ZEL::String o = ZEL::String::FromUtf8(out), f(filter), op(options), l(limit);
    EXPECT_EQ(runner->RunTests(o.AsInterface(), f.AsInterface(), op.AsInterface(), l.AsInterface()),
              S_OK);
  }
  std::string Output() const { return ReadFile(root / "out" / "results.txt"); }
  std::string OutPath() const { return (root / "out" / "results.txt").string(); }
  std::string FailureList() const { return ReadFile(root / "machine" / "EmailFailureList.txt"); }

  fs::path root;
  std::string saved;
  bool hadOld = false;
  UTF::UnitTestFramework *runner = nullptr;
};

// Two names contain "alpha" in different case and one does not, which gives the filter rows
// something to tell apart.
const std::vector<Case> kStrings = {
    {u"Strings Alpha", 1, true}, {u"Strings BETA", 1, true}, {u"alphabet", 1, true}};

}  // namespace

TEST_F(RunnerTest, RegistrationAndInterfaces) {
  FakeTest t(u"T", kStrings);
  EXPECT_EQ(runner->RegisterTest(&t), S_FALSE);  // the test's own answer
  EXPECT_EQ(runner->RegisterTest(nullptr), E_POINTER);
  // One reference is the object's own and one is the runner's; the refused null registration added
  // nothing.
  EXPECT_EQ(t.RefCount(), 2u);
  IUnitTestFramework *face = nullptr;
  EXPECT_EQ(runner->QueryInterface(IID_IUnitTestFramework, reinterpret_cast<void **>(&face)), S_OK);
  EXPECT_EQ(face, runner);
  face->Release();
  // Starts out non-null, so the null found afterwards must have been stored by QueryInterface.
  void *other = &other;
  EXPECT_EQ(runner->QueryInterface(IID_IUnitTest, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  Run(OutPath());
  // A run releases every test; the next one finds none.
  EXPECT_EQ(t.RefCount(), 1u);
  EXPECT_EQ(runner->TestCount(), 0u);
  Run(OutPath());
  EXPECT_EQ(Output(), "  OK: No unit tests were registered, so nothing was run.");
  EXPECT_TRUE(fs::exists(root / "machine" / "EmailFailureList.txt"));
  EXPECT_EQ(FailureList(), "");
}

// Filter and case names are compared in lower case: "ALPHA" becomes "alpha" and is found in
// "strings alpha" and "alphabet". A leading "!" reverses the choice, and a leading "*" selects
// everything whatever follows. A lone "!" selects nothing, because the empty text is part of every
// name.
TEST_F(RunnerTest, FilterSelectsByLowerCaseSubstring) {
  struct Row {
    const char16_t *filter;
    std::vector<std::u16string> ran;
    // Null means that only the list of cases run is checked for that row.
    const char *output;
  } rows[] = {
      {u"",
       {u"Strings Alpha", u"Strings BETA", u"alphabet"},
       "All 3 Unit Tests finished successfully.\r\n"},
      {u"*anything", {u"Strings Alpha", u"Strings BETA", u"alphabet"}, nullptr},
      {u"ALPHA", {u"Strings Alpha", u"alphabet"}, "All 2 Unit Tests finished successfully.\r\n"},
      {u"!Alpha", {u"Strings BETA"}, nullptr},
      {u"!", {}, "  OK: No unit tests matched the filter []."},
      {u"ZZZ", {}, "  OK: No unit tests matched the filter [zzz]."},
  };
  for (const auto &row : rows) {
    FakeTest t(u"Strings", kStrings);
    // Needed in each round, since the previous Run released its test.
    runner->RegisterTest(&t);
    Run(OutPath(), row.filter);
    EXPECT_EQ(t.ran, row.ran) << qv::Utf16ToUtf8(row.filter);
    if (row.output) EXPECT_EQ(Output(), row.output) << qv::Utf16ToUtf8(row.filter);
  }
}

// The limit is inclusive: "10" still runs the case of 10 seconds. " 2e4" reads as 20000 despite
// the blank and the exponent. Zero, negative, empty or unreadable limits fall back to a default
// that admits 10 seconds but not 20000.
TEST_F(RunnerTest, TimeLimitExcludesLongCases) {
  const std::vector<Case> cases = {
      {u"quick", 1, true}, {u"slow", 10, true}, {u"huge", 20000, true}};
  struct Row {
    const char16_t *limit;
    size_t ran;
  } rows[] = {{u"5", 1}, {u"10", 2}, {u" 2e4", 3}, {u"0", 2}, {u"abc", 2}, {u"-3", 2}, {u"", 2}};
  for (const auto &row : rows) {
    FakeTest t(u"Timing", cases);
    runner->RegisterTest(&t);
    Run(OutPath(), u"", u"", row.limit);
    EXPECT_EQ(t.ran.size(), row.ran) << qv::Utf16ToUtf8(row.limit);
  }
  // Every case excluded by the limit: the report says so instead of "none registered".
  FakeTest t(u"Timing", cases);
  runner->RegisterTest(&t);
  Run(OutPath(), u"", u"", u"0.5");
  EXPECT_EQ(Output(),
            "  OK: No unit tests are within the time limit of 0.5 seconds, so nothing was run.");
  FakeTest f(u"Timing", cases);
  runner->RegisterTest(&f);
  // Here the filter does match a case, yet the limit excludes it, so the report names the limit
  // and not the filter.
  Run(OutPath(), u"slow", u"", u"0.5");
  EXPECT_EQ(Output(),
            "  OK: No unit tests are within the time limit of 0.5 seconds, so nothing was run.");
}

// The output lists failing cases, while the failure list holds the lower-case names of the tests
// they belong to. "stringsextended" is entered first, "strings" is skipped because the list
// already contains that text, and "paths" is added after a comma. Registration order therefore
// matters.
TEST_F(RunnerTest, FailuresSummaryVerboseOutputAndFailureList) {
  const std::vector<Case> cases = {
      {u"One", 1, true}, {u"Two", 1, false}, {u"Three", 1, true}, {u"Four", 1, true}};
  FakeTest a(u"StringsExtended", cases);
  FakeTest b(u"Strings", {{u"five", 1, false}});
  FakeTest c(u"Paths", {{u"six", 1, false}});
  runner->RegisterTest(&a);
  runner->RegisterTest(&b);
  runner->RegisterTest(&c);
  Run(OutPath());
  EXPECT_EQ(Output(),
            "FAIL: two\r\n         expected 2, got 3\r\n"
            "FAIL: five\r\n         expected 2, got 3\r\n"
            "FAIL: six\r\n         expected 2, got 3\r\n"
            "3 of 6 Unit Tests passed.\r\n");
  // "strings" is part of a name already listed.
  EXPECT_EQ(FailureList(), "stringsextended, paths");

  FakeTest v(u"V", cases);
  runner->RegisterTest(&v);
  // With these options passing cases get a line of their own as well; the run above lists failures
  // alone.
  Run(OutPath(), u"", u"sv");
  EXPECT_EQ(Output(),
            "  OK: one\r\nFAIL: two\r\n         expected 2, got 3\r\n  OK: three\r\n  OK: four\r\n"
            "3 of 4 Unit Tests passed.\r\n");
  // The list is written anew by each run, so the names from the first one are gone.
  EXPECT_EQ(FailureList(), "v");
}

TEST_F(RunnerTest, OutputFileIsReplacedWholeAndNamesTheRunningCase) {
  {
    // The old text would show up in the exact comparisons below if the runner appended to the file
    // or left part of it.
    std::ofstream old(OutPath(), std::ios::binary);
    old << "old results";
  }
  FakeTest t(u"T", {{u"First", 1, true}, {u"Second", 1, true}}, OutPath());
  runner->RegisterTest(&t);
  FakeProgress progress;
  g_progress = &progress;
  // "sub" does not exist, so the system could not open this path as it stands. Results arriving at
  // OutPath() show that the ".." is resolved first.
  Run((root / "out" / "sub" / ".." / "results.txt").string());
  ASSERT_EQ(t.duringRun.size(), 2u);
  // While a case runs the file names it, so a crash leaves the culprit behind.
  EXPECT_EQ(t.duringRun[0], "FAIL: first -- CRASHED!\r\n");
  // The line for "first" is gone: a passed case leaves nothing in this output, and its crash line
  // is replaced by the next one.
  EXPECT_EQ(t.duringRun[1], "FAIL: second -- CRASHED!\r\n");
  EXPECT_EQ(Output(), "All 2 Unit Tests finished successfully.\r\n");
  // Nothing is left beside the output or in the data folder.
  std::vector<std::string> names;
  for (auto &e : fs::directory_iterator(root / "out"))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"results.txt"});
  EXPECT_FALSE(fs::exists(root / "machine" / "UnitTestTemp.txt"));
  EXPECT_EQ(progress.steps, 2u);
  // Percentages count the cases finished before the current one: 0 of 2 is 0 and 1 of 2 is 50,
  // with one further 0. The position never reaches 100.
  EXPECT_EQ(progress.positions, (std::vector<LONG>{0, 0, 50}));
  EXPECT_EQ(progress.messages, (std::vector<std::u16string>{u"1 / 2   first", u"2 / 2   second"}));
  EXPECT_EQ(progress.RefCount(), 0u);
  EXPECT_TRUE(g_boxes.empty());
}

// An output path of "-" sends the report to a message box. Its lines end in \n instead of \r\n,
// the temporary file is removed, and the failure list is still written.
TEST_F(RunnerTest, DashShowsResultsInABox) {
  FakeTest t(u"T", {{u"Only", 1, false}});
  runner->RegisterTest(&t);
  Run("-");
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, u"RESULTS");
  EXPECT_EQ(g_boxes[0].text,
            u"FAIL: only\n         expected 2, got 3\n0 of 1 Unit Tests passed.\n");
  // 64 is MB_ICONINFORMATION.
  EXPECT_EQ(g_boxes[0].style, 64u);
  EXPECT_EQ(g_boxes[0].id, 0x800B002Cu);
  EXPECT_FALSE(fs::exists(root / "machine" / "UnitTestTemp.txt"));
  EXPECT_EQ(FailureList(), "t");
}

TEST_F(RunnerTest, UnwritableFilesAreReported) {
  // The output's folder is missing: the results stay in the temporary file.
  FakeTest t(u"T", {{u"Only", 1, true}});
  runner->RegisterTest(&t);
  std::string missing = (root / "nowhere" / "results.txt").string();
  Run(missing);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].caption, u"Couldn't Rename Unit Test Output to Given File");
  EXPECT_EQ(g_boxes[0].text, qv::Utf8ToUtf16(missing));
  EXPECT_EQ(g_boxes[0].id, 0x800B002Bu);
  // The report survives here when it cannot be moved to its destination, so a mistyped path does
  // not lose the results.
  EXPECT_EQ(ReadFile(root / "machine" / "UnitTestTemp.txt"),
            "All 1 Unit Tests finished successfully.\r\n");

  // The data folder cannot be made: the results go to the box.
  g_boxes.clear();
  { std::ofstream blocker(root / "blocker"); }
  ::setenv("QUORVANE_MACHINE_DIR", (root / "blocker" / "machine").c_str(), 1);
  // "blocker" is a plain file, so no folder can be created beneath it and the runner has nowhere
  // to put its temporary file.
  FakeTest u(u"U", {{u"Only", 1, true}});
  runner->RegisterTest(&u);
  Run(OutPath());
  // The error comes first and the results follow in a second box, because the cases are run all
  // the same.
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].caption, u"Couldn't Run Unit Tests");
  // rfind with position 0 tests for a prefix, so the rest of the message is left open.
  EXPECT_EQ(g_boxes[0].text.rfind(u"Error - couldn't write to ", 0), 0u);
  // 16 is MB_ICONERROR.
  EXPECT_EQ(g_boxes[0].style, 16u);
  EXPECT_EQ(g_boxes[0].id, 0x800B002Au);
  EXPECT_EQ(g_boxes[1].caption, u"RESULTS");
  EXPECT_EQ(g_boxes[1].text, u"All 1 Unit Tests finished successfully.\n");
  // The output folder itself is writable, but without the temporary file nothing is put there.
  EXPECT_FALSE(fs::exists(OutPath()));
}
