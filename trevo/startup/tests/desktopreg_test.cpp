// Registration with the desktop under temporary XDG folders: the entry and package, the
// association check and its repair, the default application, and the removal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/testing/kernel_env.h"
#include "trevo/startup/desktopreg.h"

namespace {

using namespace desktopreg;

// A file that cannot be opened reads as the empty string, so a missing file fails a comparison
// instead of stopping the test, and Eventually can poll on a file that does not exist yet.
std::string ReadText(const std::string &path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
// True for folders as well as files; stat follows links, so a link whose target is gone counts as
// absent.
bool Exists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}
// "command -v" is a shell built-in, hence the detour through sh. The name goes into the script
// unquoted, so it must be one plain word.
bool HaveTool(const char *name) {
  return RunTool({"sh", "-c", std::string("command -v ") + name}) == 0;
}
// A tool's first output line, run through the shell with the test's environment.
std::string FirstLine(const std::string &command) {
  FILE *p = popen(command.c_str(), "r");
  if (!p) return "";
  char line[512] = {};
  // At end of input fgets stores nothing, so a command without output gives the empty string. A
  // line longer than 511 characters is cut there.
  if (!fgets(line, sizeof line, p)) line[0] = 0;
  // The exit status is dropped: a failing command shows up only through the text it printed.
  pclose(p);
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}
// Replaces the file's content. The path must contain a "/": everything before the last one is
// created as its folder, without a shell, so blanks in it do no harm. The stream is a temporary
// that closes at the end of its statement, so a reader started next sees the whole text.
void Write(const std::string &path, const std::string &text) {
  std::string dir = path.substr(0, path.rfind('/'));
  RunTool({"mkdir", "-p", dir});
  std::ofstream(path) << text;
}

// Polls until the condition holds, for at most a minute; whether it did.
template <class F>
bool Eventually(F condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One more look after the last sleep, so a condition that came true during it still counts.
  return condition();
}

TEST(DesktopTools, AStartedToolRunsOnWithoutHoldingTheCaller) {
  qv::testing::ScopedKernelFolders folders;
  // Opening a FIFO for reading blocks until somebody opens it for writing, which keeps the tool
  // from reaching its echo before the test lets it.
  const std::string gate = folders.root().File("gate"), done = folders.root().File("done");
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  // The arguments after the script become $0 and $1, so the shell never parses the two paths as
  // script text.
  ASSERT_TRUE(StartTool({"sh", "-c", "read line < \"$0\" && echo \"$line\" > \"$1\"", gate, done}));
  // The tool waits at its gate, so the caller came back before it could end.
  EXPECT_FALSE(Exists(done));
  // The newline matters: read fails on a line cut off by end of input, and the echo after && would
  // then not run.
  std::ofstream(gate) << "through\n";
  // The content is polled rather than the file's existence, because the redirection creates the
  // file empty before echo fills it.
  EXPECT_TRUE(Eventually([&] { return ReadText(done) == "through\n"; }));
  EXPECT_FALSE(StartTool({"quorvane-no-such-tool"}));
  EXPECT_FALSE(StartTool({}));
}

TEST(DesktopFiles, TheShippedEntryAndPackageAreTheProgramsOwnTextsAndValidate) {
  // The shipped files must equal the generated texts byte for byte, so a change to either text
  // function needs the same change in the shipped file.
  EXPECT_EQ(ReadText(std::string(QV_TREVO_DESKTOP) + "/quorvane.desktop"),
            DesktopEntryText("quorvane", false));
  EXPECT_EQ(ReadText(std::string(QV_TREVO_DESKTOP) + "/quorvane-zeltvo.xml"),
            MimePackageText(false));
  // The skip stands after the comparisons, so these are made even where the validator is not
  // installed.
  if (!HaveTool("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is missing";
  qv::testing::ScopedTempDir dir;
  const std::string own = dir.File("quorvane.desktop");
  Write(own, DesktopEntryText("/opt/My Apps/quorvane", true));
  // Complaints on either stream become the first line, and no line at all means the entry is
  // valid. The second path has a blank in its program name, so the quoted Exec form is validated
  // too.
  for (const std::string &path : {std::string(QV_TREVO_DESKTOP) + "/quorvane.desktop", own})
    EXPECT_EQ(FirstLine("desktop-file-validate '" + path + "' 2>&1"), "") << path;
}

// A percent sign is doubled because it starts a field code in an Exec line; a blank or a semicolon
// puts the whole path in quotes. A path with a dollar sign, backquote, double quote, backslash or
// newline gives an empty line, as does an empty path.
TEST(DesktopFiles, TheExecLineQuotesBlanksAndRefusesWhatNeedsEscapes) {
  struct Case {
    const char *program;
    const char *exec;
  } cases[] = {
      {"/usr/lib/quorvane/quorvane", "/usr/lib/quorvane/quorvane"},
      {"/opt/My Apps/quorvane", "\"/opt/My Apps/quorvane\""},
      {"/opt/100%/quorvane", "/opt/100%%/quorvane"},
      {"/opt/a;b/quorvane", "\"/opt/a;b/quorvane\""},
      {"/opt/$HOME/q", ""},
      {"/opt/`x`/q", ""},
      {"/opt/a\"b/q", ""},
      {"/opt/a\\b/q", ""},
      {"/opt/a\nExec=evil", ""},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(ExecLine(c.program), c.exec) << c.program;
  EXPECT_EQ(DesktopEntryText("/opt/a\nb", true).find("\nb"), std::string::npos);
}

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves out the test body, but TearDown still runs; it then finds nothing saved
    // and leaves the environment alone.
    if (!HaveTool("update-mime-database")) GTEST_SKIP() << "update-mime-database is missing";
    // The system's own folders stay out of it.
    for (const char *v : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
      const char *old = std::getenv(v);
      // An unset variable is saved as the empty string, which TearDown takes as the sign to unset
      // it again.
      saved.emplace_back(v, old ? old : "");
    }
    setenv("XDG_DATA_DIRS", folders.root().File("sysdata").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", folders.root().File("sysconfig").c_str(), 1);
    // Comes after the two setenv calls, because the folders are taken from the environment as it
    // stands at this moment.
    f = Folders::FromEnvironment();
    fixture = folders.root().File("recording.zeltvo");
    // The content says nothing about the type, so the type found for this file has to come from
    // its name.
    Write(fixture, "x");
  }
  void TearDown() override {
    for (auto &[name, value] : saved)
      value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
  }
  std::string Entry() const { return f.dataHome + "/applications/quorvane.desktop"; }
  std::string Package() const { return f.dataHome + "/mime/packages/quorvane-zeltvo.xml"; }

  qv::testing::ScopedKernelFolders folders;
  std::vector<std::pair<std::string, std::string>> saved;
  Folders f;
  std::string fixture;
};

TEST_F(Registration, RepairWritesTheOwnFilesAndTheDefaultIsSetOnlyWhenNoneIsChosen) {
  EXPECT_FALSE(AssociationIntact(f));
  EXPECT_FALSE(MimeTypeOfName(f, "a.zeltvo"));
  ASSERT_TRUE(RepairAssociation(f, "/opt/q/quorvane"));
  EXPECT_NE(ReadText(Entry()).find("Exec=/opt/q/quorvane %F"), std::string::npos);
  for (const char *name : {"a.zeltvo", "B.ZELDAT"})
    EXPECT_EQ(MimeTypeOfName(f, name).value_or("-"), kMimeType) << name;
  // The extension must match to its end: a longer one that merely begins with it has no type.
  EXPECT_FALSE(MimeTypeOfName(f, "a.zeltvox"));
  if (HaveTool("xdg-mime")) {
    EXPECT_EQ(FirstLine("xdg-mime query filetype '" + fixture + "'"), kMimeType);
  }
  // The entry names the type: with the desktop database it is the type's application.
  if (HaveTool("update-desktop-database")) {
    EXPECT_TRUE(AssociationIntact(f));
    // True means that a repair was made, so the second call answers false.
    EXPECT_FALSE(RepairAssociation(f, "/opt/q/quorvane")) << "an intact association stays";
  }
  if (!HaveTool("xdg-mime")) return;
  EXPECT_FALSE(DefaultApplication(f, kMimeType, true)) << "nobody chose one yet";
  EXPECT_TRUE(SetDefaultIfNone(f));
  EXPECT_EQ(DefaultApplication(f, kMimeType, true).value_or("-"), kEntryName);
  EXPECT_EQ(FirstLine(std::string("xdg-mime query default ") + kMimeType), kEntryName);
  EXPECT_FALSE(SetDefaultIfNone(f)) << "once chosen, left alone";
}

TEST_F(Registration, TheStartsFormWritesTheFilesAtOnceAndItsToolsFinishAfterIt) {
  ASSERT_TRUE(RepairAssociation(f, "/opt/q/quorvane", ToolWait::Start));
  // Read without polling: the files are written before the call returns, while the databases built
  // from them are the work of tools that may still be running.
  EXPECT_NE(ReadText(Entry()).find("Exec=/opt/q/quorvane %F"), std::string::npos);
  EXPECT_NE(ReadText(Package()).find(kMimeType), std::string::npos);
  EXPECT_TRUE(Eventually([&] { return MimeTypeOfName(f, "a.zeltvo").has_value(); }));
  if (HaveTool("update-desktop-database"))
    EXPECT_TRUE(Eventually([&] { return AssociationIntact(f); }));
  if (!HaveTool("xdg-mime")) return;
  EXPECT_TRUE(SetDefaultIfNone(f, ToolWait::Start));
  EXPECT_TRUE(Eventually([&] {
    return DefaultApplication(f, kMimeType, true).value_or("-") == kEntryName;
  }));
  // Holds only because the poll above has seen the default arrive; asked earlier, the call might
  // still find none.
  EXPECT_FALSE(SetDefaultIfNone(f, ToolWait::Start)) << "once chosen, left alone";
}

TEST_F(Registration, AnotherChosenDefaultIsKeptAndRemovalTakesOnlyTheOwnFiles) {
  Write(f.dataHome + "/applications/other.desktop",
        "[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\n"
        "MimeType=application/x-zeltvo;\n");
  Write(f.configHome + "/mimeapps.list",
        "[Default Applications]\napplication/x-zeltvo=other.desktop\n");
  ASSERT_TRUE(WriteUserRegistration(f, "/opt/q/quorvane"));
  // Another program's being the default does not break the association, so a start would not
  // repair it.
  EXPECT_TRUE(AssociationIntact(f));
  EXPECT_FALSE(SetDefaultIfNone(f));
  EXPECT_EQ(DefaultApplication(f, kMimeType).value_or("-"), "other.desktop");
  EXPECT_EQ(ReadText(f.configHome + "/mimeapps.list"),
            "[Default Applications]\napplication/x-zeltvo=other.desktop\n");
  // A chosen default whose entry is gone is no default.
  Write(f.configHome + "/mimeapps.list",
        "[Default Applications]\napplication/x-zeltvo=gone.desktop\n");
  EXPECT_FALSE(DefaultApplication(f, kMimeType, true));

  ASSERT_TRUE(RemoveUserRegistration(f));
  EXPECT_FALSE(Exists(Entry()));
  EXPECT_FALSE(Exists(Package()));
  EXPECT_TRUE(Exists(f.dataHome + "/applications/other.desktop"));
  EXPECT_FALSE(MimeTypeOfName(f, "a.zeltvo")) << "the database forgot the type";

  // Files of the same names that the program did not write are neither replaced nor removed.
  Write(Entry(), DesktopEntryText("/usr/bin/quorvane", false));
  // Answers true although the foreign entry stays in place: leaving such a file alone is not a
  // failure.
  ASSERT_TRUE(WriteUserRegistration(f, "/opt/q/quorvane"));
  EXPECT_EQ(ReadText(Entry()), DesktopEntryText("/usr/bin/quorvane", false));
  RemoveUserRegistration(f);
  EXPECT_TRUE(Exists(Entry()));
  // Ownership is judged file by file: the package was the program's own and goes, while the entry
  // beside it stays.
  EXPECT_FALSE(Exists(Package()));
}

}  // namespace
