// The entry's run-mode choice and headless boxes, the filter arrays and the version check's
// failure lines.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/msgbox.h"
#include "trevo/app/trevoapp.h"
#include "trevo/startup/runmodes.h"

namespace {

// Case does not matter, and how much of a switch is needed differs: "/UNIT" and "/conv" already
// choose a mode without a display, while "/ver" is too short for the version check and leaves the
// run interactive.
TEST(RunModes, OnlyTheTestAndConversionModesRunWithoutADisplay) {
  struct Case {
    std::u16string first;
    bool interactive;
  } cases[] = {
      {u"", true},
      {u"/unittest", false},
      {u"/UNIT", false},
      {u"/VersionCheck", false},
      {u"/ver", true},
      {u"/conv", false},
      {u"Embedding", true},
      {u"/analysis", true},
      {u"/StartSampling=1", true},
  };
  // Not const, because argv holds writable pointers into the strings of the case.
  for (Case &c : cases) {
    std::u16string program = u"quorvane";
    std::vector<char16_t *> argv{program.data()};
    if (!c.first.empty()) argv.push_back(c.first.data());
    argv.push_back(nullptr);
    // The count leaves out the closing null, as for main: program and "/conv" make three entries
    // and a count of 2; the empty case passes the program alone with a count of 1.
    EXPECT_EQ(IsInteractiveRun(int(argv.size() - 1), argv.data()), c.interactive)
        << std::string(c.first.begin(), c.first.end());
  }
}

// Position decides: "--help" before a file asks for the text, after a file it does not, and
// "--helpful" shows that the whole word is compared.
TEST(RunModes, HelpIsAskedOnlyByTheFirstArgumentAndItsTextNamesEverySwitchRead) {
  struct Case {
    std::vector<std::u16string> args;
    bool usage;
  } cases[] = {
      {{}, false},
      {{u"--help"}, true},
      {{u"-h"}, true},
      {{u"/?"}, true},
      {{u"--help", u"a.zeltvo"}, true},
      {{u"a.zeltvo", u"--help"}, false},
      {{u"--helpful"}, false},
      {{u"/unittest"}, false},
  };
  for (Case &c : cases) {
    std::u16string program = u"quorvane";
    std::vector<char16_t *> argv{program.data()};
    for (std::u16string &a : c.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(AsksForUsage(int(argv.size() - 1), argv.data()), c.usage)
        << (c.args.empty() ? std::string() : std::string(c.args[0].begin(), c.args[0].end()));
  }
  const std::string text = UsageText();
  // The parts are searched one by one, so their order is free, but the blanks around the exit
  // codes are part of what must be found.
  for (const char *part : {"/convert SOURCE TARGET", "/RegServer", "/UnregServer",
                           "/startsampling", "/analysis", "/unittest", "/versioncheck", "--help",
                           "Exit codes:", "  0  ", "  1  ", "  2  "})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(RunModes, HeadlessBoxesAnswerCancelElseNoElseOK) {
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK | MB_ICONEXCLAMATION, IDOK}, {MB_OKCANCEL, IDCANCEL},    {MB_YESNOCANCEL, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDNO}, {MB_RETRYCANCEL, IDCANCEL},
  };
  // The icon bits must not disturb the choice: MB_YESNO with MB_ICONQUESTION still answers IDNO.
  for (const Case &c : cases) EXPECT_EQ(DefaultBoxAnswer(c.type), c.answer) << c.type;
  InstallHeadlessMessageBoxes();
  testing::internal::CaptureStderr();
  int answer = MessageBoxW(nullptr, u"Save changes?", u"Quorvane", MB_YESNO);
  std::string err = testing::internal::GetCapturedStderr();
  // The message box service is process-wide, so it is taken out again before other tests run.
  qv::win::SetMessageBoxService(nullptr);
  EXPECT_EQ(answer, IDNO);
  EXPECT_NE(err.find("Quorvane: Save changes?"), std::string::npos) << err;
}

// Growth happens only when the array is full: the third item takes the capacity from 2 to 4, the
// fourth fits, and the fifth takes it to 8.
TEST(FilterArrays, CapacityDoublesAndTheLimitIsRefused) {
  PointerArray<int> items;
  int values[5] = {};
  std::vector<uint32_t> capacities;
  for (int &v : values) {
    ASSERT_TRUE(items.Add(&v));
    capacities.push_back(items.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8}));
  EXPECT_EQ(items[4], &values[4]);
  // Full at 0x8000000: doubling would need 0x10000000 and is refused.
  PointerArray<int> full;
  full.AssumeFull(0x8000000);
  EXPECT_FALSE(full.Add(&values[0]));
  // A refused Add leaves the count as it was.
  EXPECT_EQ(full.Count(), 0x8000000u);
  // Takes the pretended count back before the destructor runs.
  full.AssumeFull(0);
}

TEST(VersionCheck, OnlyComponentsOfKindThreeWithAnotherMajorMinorOrBuildFail) {
  // Each half packs two 16-bit numbers, the higher one first: ms holds 9 and 1, ls holds 2 and 7,
  // which together read 9.1.2.7.
  const DWORD ms = 9 << 16 | 1, ls = 2 << 16 | 7;
  std::vector<TrevoApp::ComponentVersion> items = {
      {3, ZEL::String(u"same"), ms, ls},
      {3, ZEL::String(u"revision"), ms, 2 << 16 | 99},  // the fourth number is not compared
      {3, ZEL::String(u"build"), ms, 3 << 16 | 7},
      {1, ZEL::String(u"extension"), 1 << 16, 0},  // another kind: not checked
      {3, ZEL::String(u"minor"), 9 << 16 | 2, ls},
  };
  std::vector<std::string> lines;
  // The lines keep the order of the items, and each names the part that differs: 9.1.3 against
  // 9.1.2 fails on the build, 9.2.2 on the minor number.
  for (const ZEL::String &s : TrevoApp::VersionFailures(items, ms, ls)) lines.push_back(s.ToUtf8());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "FAIL: build version (9.1.3) does not match Quorvane version (9.1.2)",
                       "FAIL: minor version (9.2.2) does not match Quorvane version (9.1.2)"}));
}

}  // namespace
