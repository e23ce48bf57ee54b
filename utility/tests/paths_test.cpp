/*
 * Tests the path helpers against real files in temporary folders and against literal path texts.
 * The file tests build a small tree, run one helper on it and compare both the return value and
 * the text left in the argument, because several helpers rewrite their argument even when they
 * return false. Names are treated as case-sensitive, with FindInFolder as the exception. The last
 * tests ask for the user and program folders, where expected values come from the environment and
 * the program's own folder.
 */
#include "utility/system/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "platform/base/utf16.h"
#include "platform/kernel/file.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/module.h"
#include "platform/testing/kernel_env.h"
#include "utility/tests/print_string.h"
#include "utility/system/userpaths.h"

using ZEL::Path;
using ZEL::String;

namespace {

String S(const std::string &utf8) { return String::FromUtf8(utf8); }

std::string ExeFolder() {
  WCHAR buf[4096];
  DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
  std::string exe = qv::Utf16ToUtf8(std::u16string_view(buf, n));
  // Cuts at the last '/', so the folder comes back without a trailing separator.
  return exe.substr(0, exe.rfind('/'));
}

// Runs with the current folder changed, restoring it after.
class InFolder {
 public:
  // Changes a process-wide setting, so relative paths anywhere in the process are affected while
  // the object lives. The check is an EXPECT because gtest's ASSERT macros return from the
  // function and can't be used in a constructor.
  explicit InFolder(const std::string &dir) {
    char buf[4096];
    // If the current folder can't be read, the destructor goes to the root instead.
    m_old = getcwd(buf, sizeof buf) ? buf : "/";
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InFolder() { EXPECT_EQ(chdir(m_old.c_str()), 0); }

 private:
  std::string m_old;
};

}  // namespace

// Exactly one '/' ends up between the two parts, whichever side brings it, and an empty part adds
// none. The text, String and Path forms of appending have to agree for each case.
TEST(Path, AppendRule) {
  struct Case {
    const char16_t *base, *more, *result;
  } cases[] =
      {
          {u"a", u"b", u"a/b"},     {u"a/", u"b", u"a/b"}, {u"/", u"b", u"/b"},
          {u"a", u"/b", u"a/b"},    {u"a", u"", u"a"},     {u"", u"b", u"b"},
          {u"a\\", u"b", u"a\\/b"},  // a backslash is a character of the name
      };
  // Appending changes the object itself, so each of the three forms starts from a fresh Path.
  for (const Case &c : cases) {
    Path p(c.base);
    EXPECT_EQ(p.AppendText(c.more).Text(), String(c.result)) << qv::Utf16ToUtf8(c.base);
    Path q(c.base);
    EXPECT_EQ(q.AppendString(String(c.more)).Text(), String(c.result));
    Path r(c.base);
    EXPECT_EQ(r.Append(Path(c.more)).Text(), String(c.result));
  }
  Path chained(u"/data");
  // Each call returns the path it changed, which is what makes chaining work.
  chained.AppendText(u"sub").AppendText(u"file.txt");
  EXPECT_EQ(chained.Text(), String(u"/data/sub/file.txt"));
  Path unchanged(u"/x//");  // stored as given
  EXPECT_EQ(unchanged.Text(), String(u"/x//"));
  // A null text is accepted and counts as empty.
  EXPECT_EQ(Path(u"a").AppendText(nullptr).Text(), String(u"a"));
}

TEST(Path, ModuleFolderAndPathBesideModule) {
  std::string folder = ExeFolder();
  EXPECT_EQ(Path::ModuleFolder().Text(), S(folder));
  EXPECT_NE(folder.back(), '/');
  EXPECT_EQ(ZEL::PathBesideModule(u"Essential Files/Ofig.zelini"),
            S(folder + "/Essential Files/Ofig.zelini"));
}

// A unique name is the prefix, ten lower-case hex digits and the extension. The file is really
// created, with length 0, so the name is taken as soon as the call returns.
TEST(Path, RemoveAndCreateUniqueFile) {
  qv::testing::ScopedTempDir dir;
  Path folder(S(dir.path()));
  Path made = folder.CreateUniqueFile(u"Backup_", u".zelbak");
  // An empty path means that creation failed, so the checks below would have nothing to look at.
  ASSERT_FALSE(made.IsEmpty());
  std::string name = made.Text().ToUtf8();
  EXPECT_TRUE(std::regex_match(name, std::regex(dir.path() + "/Backup_[0-9a-f]{10}\\.zelbak")))
      << name;
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);

  // The extension may come without its dot; an empty one leaves the name as made.
  std::string other = folder.CreateUniqueFile(u"Buf", u"ZELBuf").Text().ToUtf8();
  EXPECT_TRUE(std::regex_match(other, std::regex(dir.path() + "/Buf[0-9a-f]{10}\\.ZELBuf")));
  std::string bare = folder.CreateUniqueFile(u"x", u"").Text().ToUtf8();
  EXPECT_TRUE(std::regex_match(bare, std::regex(dir.path() + "/x[0-9a-f]{10}")));

  // Creation that always fails gives an empty path.
  Path missing(S(dir.File("no/such/folder")));
  EXPECT_TRUE(missing.CreateUniqueFile(u"p", u".zelbak").IsEmpty());

  // The first Remove deletes the file, and the second returns false because nothing is left under
  // that name.
  EXPECT_TRUE(made.Remove());
  EXPECT_NE(stat(name.c_str(), &st), 0);
  EXPECT_FALSE(made.Remove());
  Path sub(S(dir.File("sub")));
  // Remove works on folders too, but only on empty ones, so the file inside has to go first.
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
  std::ofstream(dir.File("sub/f")) << "x";
  EXPECT_FALSE(sub.Remove());  // not empty
  EXPECT_TRUE(Path(S(dir.File("sub/f"))).Remove());
  EXPECT_TRUE(sub.Remove());
  EXPECT_FALSE(Path().Remove());
}

TEST(Path, FullAndNormalisedPaths) {
  qv::testing::ScopedTempDir dir;
  ASSERT_EQ(mkdir(dir.File("Work").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("Work/Sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("Work/Data").c_str(), 0700), 0);
  std::ofstream(dir.File("Work/Data/File.TXT")) << "x";
  // Declared after dir, so it is destroyed first and the process has left the folder by the time
  // dir's destructor runs.
  InFolder in(dir.File("Work/Sub"));
  // The current folder may itself be reached through a link.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Drops the last part of the current folder: ".../Work/Sub" gives ".../Work", which is what ".."
  // in the paths below resolves to.
  std::string base = std::string(cwd).substr(0, std::string(cwd).rfind('/'));

  String full(u"../Data/File.TXT");
  ASSERT_TRUE(ZEL::GetFullPath(full));
  EXPECT_EQ(full, S(base + "/Data/File.TXT"));
  String empty;
  EXPECT_FALSE(ZEL::GetFullPath(empty));
  // A text of MAX_PATH characters is already too long. The call fails and leaves the argument at
  // its full length.
  String tooLong = String::FromChar(MAX_PATH, u'a');
  EXPECT_FALSE(ZEL::GetFullPath(tooLong));
  EXPECT_EQ(tooLong.length(), static_cast<ULONG>(MAX_PATH));

  // Normalising keeps the letter case: names compare exactly.
  String norm(u"../Data/File.TXT");
  EXPECT_TRUE(ZEL::NormalizePath(norm));
  EXPECT_EQ(norm, S(base + "/Data/File.TXT"));
  // No file has this name, so the call returns false, yet the text is still made absolute. A
  // caller can't take a changed text as proof that the file exists.
  String otherCase(u"../data/file.txt");
  EXPECT_FALSE(ZEL::NormalizePath(otherCase));
  EXPECT_EQ(otherCase, S(base + "/data/file.txt"));

  // Two names of one existing file give one text.
  ASSERT_EQ(symlink(dir.File("Work/Data").c_str(), dir.File("Link").c_str()), 0);
  // Goes through a linked folder and a "." step, and still has to give the same text as the
  // relative path above.
  String viaLink = S(dir.File("Link/./File.TXT"));
  EXPECT_TRUE(ZEL::NormalizePath(viaLink));
  EXPECT_EQ(viaLink, norm);
  // A link to nothing is there under its own name; a folder's name ends in no file name.
  ASSERT_EQ(symlink(dir.File("Work/None").c_str(), dir.File("Dangling").c_str()), 0);
  // The target doesn't exist, so following the link would find nothing; the link's own name is
  // kept and counts as present.
  String dangling = S(dir.File("Dangling"));
  EXPECT_TRUE(ZEL::NormalizePath(dangling));
  EXPECT_EQ(dangling, S(dir.File("Dangling")));
  String folder = S(dir.File("Work/Data/"));
  EXPECT_FALSE(ZEL::NormalizePath(folder));
}

// Returns whether a file of exactly this name exists. The text stays the same in the found,
// missing and pattern cases.
TEST(Path, ExpandLongFileName) {
  qv::testing::ScopedTempDir dir;
  std::ofstream(dir.File("Report.txt")) << "x";
  std::ofstream(dir.File("a*b")) << "x";
  String existing = S(dir.File("Report.txt"));
  EXPECT_TRUE(ZEL::ExpandLongFileName(existing));
  EXPECT_EQ(existing, S(dir.File("Report.txt")));

  // Differs from the existing file only in letter case, which is enough to make it a different
  // name.
  String missing = S(dir.File("REPORT.TXT"));
  EXPECT_FALSE(ZEL::ExpandLongFileName(missing));
  EXPECT_EQ(missing, S(dir.File("REPORT.TXT")));

  // A name holding search characters is not a pattern.
  String star = S(dir.File("a*b"));
  EXPECT_TRUE(ZEL::ExpandLongFileName(star));
  EXPECT_EQ(star, S(dir.File("a*b")));
  // As a pattern this would match Report.txt; taken literally, it names no file.
  String pattern = S(dir.File("R*"));
  EXPECT_FALSE(ZEL::ExpandLongFileName(pattern));
  EXPECT_EQ(pattern, S(dir.File("R*")));

  String folderOnly = S(dir.path() + "/");
  EXPECT_FALSE(ZEL::ExpandLongFileName(folderOnly));
}

TEST(Path, FindInFolderMatchesTheNameInAnyCase) {
  qv::testing::ScopedTempDir dir;
  for (const char *name : {"ext.dll", "Ext.DLL.bak", "other.dll", "EXT.DLL"})
    std::ofstream(dir.File(name)) << "x";
  std::vector<Path> found;
  // The path gives both the folder to search and the name to match. "Ext.DLL.bak" is not a match,
  // because the whole name has to be equal.
  ASSERT_TRUE(Path(S(dir.File("Ext.DLL"))).FindInFolder(found));
  std::vector<std::string> names;
  for (const Path &p : found) names.push_back(p.Text().ToUtf8());
  // A folder is listed in no fixed order, so the names are sorted; upper case sorts before lower
  // case.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{dir.File("EXT.DLL"), dir.File("ext.dll")}));

  // Entries already in the list are filtered too; a missing folder adds nothing.
  std::vector<Path> kept{Path(u"/elsewhere/EXT.dll"), Path(u"/elsewhere/other.dll")};
  // The result tells whether the list holds anything at the end, not whether the search found
  // something: the entry kept from before is enough for true, even though the folder is missing.
  EXPECT_TRUE(Path(S(dir.File("nowhere/ext.dll"))).FindInFolder(kept));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Text(), String(u"/elsewhere/EXT.dll"));
  std::vector<Path> none;
  EXPECT_FALSE(Path(S(dir.File("nowhere/ext.dll"))).FindInFolder(none));
  EXPECT_TRUE(none.empty());
}

// FolderOfPath cuts at the last '/' and drops it. A name without a separator therefore gives an
// empty folder, as does a file in the root.
TEST(ProductInfo, FolderOfPathAndJoins) {
  struct Case {
    const char16_t *path, *folder;
  } cases[] = {
      {u"/Program Files/App/App.exe", u"/Program Files/App"},
      {u"/App.exe", u""},  // the root's separator goes too
      {u"App.exe", u""},
      {u"//server/share/App.exe", u"//server/share"},
      {u"/X/", u"/X"},
      {u"", u""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Util::FolderOfPath(c.path), std::u16string(c.folder)) << qv::Utf16ToUtf8(c.path);

  // Longer than MAX_PATH, to show that the folder is not cut to a fixed buffer size.
  std::u16string longPath = u"/" + std::u16string(400, u'd') + u"/App";
  EXPECT_EQ(Util::FolderOfPath(longPath), u"/" + std::u16string(400, u'd'));

  Util::ProductInfo product;
  product.folder = u"/opt/app";
  product.executableName = u"App";
  EXPECT_EQ(product.ExecutablePath(), u"/opt/app/App");
  product.folder = Util::FolderOfPath(u"/App");
  EXPECT_EQ(product.ExecutablePath(), u"/App");  // an empty folder gives a leading '/'
  product.commonFolder = u"/opt/common/Morvelanthics/Quorvane9";
  product.installerDllName = u"libplatform_installer.so";
  EXPECT_EQ(product.InstallerLibraryPath(),
            u"/opt/common/Morvelanthics/Quorvane9/libplatform_installer.so");
}

TEST(UserPaths, AnsweredByTheInstallerLibraryAndCached) {
  qv::testing::ScopedKernelFolders folders;
  // The expected paths are taken before XDG_CONFIG_HOME is changed below, so the last check
  // compares with the first answer.
  std::string settings = std::string(getenv("XDG_CONFIG_HOME")) + "/Quorvane";
  std::string data = std::string(getenv("XDG_DATA_HOME")) + "/Quorvane";
  EXPECT_EQ(Util::GetUserSettingsPath(), S(settings));
  EXPECT_EQ(Util::GetUserDataPath(), S(data));
  // Kept for the process.
  setenv("XDG_CONFIG_HOME", "/elsewhere", 1);
  // Asked again after the variable has changed, the function still gives the first path.
  EXPECT_EQ(Util::GetUserSettingsPath(), S(settings));
}

TEST(UserPaths, GalleryGettingStartedAndResourcesFolders) {
  qv::testing::ScopedKernelFolders folders;
  const std::string program = qv::ProgramFolder();
  // The gallery lies under the user's data folder, while the other two folders lie beside the
  // program and don't depend on the user.
  EXPECT_EQ(Util::GetGalleryDataPath(),
            S(std::string(getenv("XDG_DATA_HOME")) + "/Quorvane/Gallery"));
  EXPECT_EQ(Util::GetSystemGettingStartedPath(), S(program + "/Getting Started"));
  EXPECT_EQ(Util::GetSystemResourcesPath(), S(program + "/Resources"));
}
