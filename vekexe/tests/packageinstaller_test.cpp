// The package installer: ustar packages made by GNU tar and Python's tarfile installed into a
// temporary program folder, recorded, removed; hostile members refused; a step refused or
// cut short by a crash at every change leaves the old product or the new one.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/testing/messaging_fixtures.h"
#include "framework/vekcore.h"
#include "platform/kernel/registry.h"
#include "platform/testing/kernel_env.h"
#include "utility/system/productfinder.h"
#include "vekexe/packageinstaller.h"

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;  // relative path -> contents ("<dir>")

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string &path, const std::string &text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

Tree Snapshot(const std::string &root) {
  Tree tree;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    const std::string relative = fs::relative(it->path(), root).string();
    tree[relative] = it->is_directory() ? "<dir>" : ReadAll(it->path().string());
  }
  return tree;
}

// Members for Python's tarfile: name, kind (f file, d folder, l symlink, h hard link, c
// character device), contents or link target.
struct Member {
  std::string name;
  char kind;
  std::string data;
};

std::string Manifest(const std::string &product, const std::string &family = "Extension",
                     const std::string &main = "Extensions/x.vlxext") {
  return "[package]\nProductName=" + product + "\nFamily=" + family + "\nMain=" + main + "\n";
}

class PackageInstall : public fwtest::FrameworkTest {
 protected:
  void SetUp() override {
    fwtest::FrameworkTest::SetUp();
    program = folders.root().File("program");
    outside = folders.root().File("outside");
    fs::create_directories(program);
    fs::create_directories(outside);
    CComPtr<IZELVoskTarReaderFactory> factory;
    ASSERT_EQ(
        VEK::GetClassRegistry()->GetClassObject(kVEKTarReaderClassId, IID_IZELVoskTarReaderFactory,
                                                reinterpret_cast<void **>(&factory.p)),
        S_OK);
    installer = std::make_unique<TarPackageInstaller>(factory);
  }
  void TearDown() override { SetPackageInstallStepHook(nullptr); }

  // A package made by Python's tarfile from the members.
  std::string PyPackage(const std::string &file, const std::vector<Member> &members) {
    std::string script =
        "import io, sys, tarfile\n"
        "t = tarfile.open(sys.argv[1], 'w', format=tarfile.USTAR_FORMAT)\n"
        "for name, kind, data in [";
    for (const Member &m : members)
      script += "(" + Quote(m.name) + ", '" + m.kind + "', " + Quote(m.data) + "),";
    script +=
        "]:\n"
        "    i = tarfile.TarInfo(name)\n"
        "    if kind == 'f': i.size = len(data); t.addfile(i, io.BytesIO(data.encode())); "
        "continue\n"
        "    i.type = {'d': tarfile.DIRTYPE, 'l': tarfile.SYMTYPE, 'h': tarfile.LNKTYPE,\n"
        "              'c': tarfile.CHRTYPE}[kind]\n"
        "    i.linkname = data; t.addfile(i)\n"
        "t.close()\n";
    Write(folders.root().File("make.py"), script);
    const std::string path = folders.root().File(file);
    EXPECT_EQ(
        std::system(("python3 '" + folders.root().File("make.py") + "' '" + path + "'").c_str()),
        0);
    return path;
  }
  static std::string Quote(const std::string &text) {
    std::string quoted = "'";
    for (char c : text)
      quoted += c == '\'' || c == '\\' ? std::string("\\") + c
                : c == '\n'            ? "\\n"
                                       : std::string(1, c);
    return quoted + "'";
  }
  // A package made by GNU tar from a folder holding package.ini and files/.
  std::string GnuPackage(const std::string &file, const std::string &product, const Tree &files) {
    const std::string tree = folders.root().File("tree-" + file);
    fs::remove_all(tree);
    Write(tree + "/package.ini", Manifest(product));
    for (const auto &[name, text] : files) Write(tree + "/files/" + name, text);
    const std::string path = folders.root().File(file);
    EXPECT_EQ(
        std::system(
            ("tar --format=ustar -C '" + tree + "' -cf '" + path + "' package.ini files").c_str()),
        0);
    return path;
  }
  UINT Install(const std::string &package) {
    return installer->Install(qv::Utf8ToUtf16(package),
                              u"DIR_QUORVANE=\"" + qv::Utf8ToUtf16(program) + u"/\"", 5);
  }
  UINT Remove(const std::string &package) {
    return installer->Install(qv::Utf8ToUtf16(package), u"REMOVE=ALL", 5);
  }
  // The installed extensions and modules as the extension manager's finder sees them.
  static std::vector<std::string> Recorded() {
    std::vector<std::string> found;
    Util::GenericZELProductFinder finder(Util::kFindExtensions | Util::kFindModules);
    bool skip = false;
    std::u16string full, data;
    while (finder.NextEntry(skip, &full, nullptr, nullptr, &data))
      if (!skip) found.push_back(qv::Utf16ToUtf8(full) + " at " + qv::Utf16ToUtf8(data));
    return found;
  }

  qv::testing::ScopedKernelFolders folders;
  std::string program, outside;
  std::unique_ptr<TarPackageInstaller> installer;
};

TEST_F(PackageInstall, InstalledRecordedAndRemoved) {
  Write(program + "/Extensions/keep.vlxext", "someone else's");
  const std::string package =
      GnuPackage("alpha.msi", "Alpha Extension",
                 {{"Extensions/x.vlxext", "library"}, {"Extensions/Alpha Data/help.txt", "help"}});
  std::map<std::u16string, std::u16string> props;
  ASSERT_TRUE(installer->ReadProperties(qv::Utf8ToUtf16(package), props));
  EXPECT_EQ(props[u"ProductName"], u"Alpha Extension");

  ASSERT_EQ(Install(package), 0u);
  EXPECT_EQ(Snapshot(program), (Tree{{"Extensions", "<dir>"},
                                     {"Extensions/keep.vlxext", "someone else's"},
                                     {"Extensions/x.vlxext", "library"},
                                     {"Extensions/Alpha Data", "<dir>"},
                                     {"Extensions/Alpha Data/help.txt", "help"}}));
  EXPECT_EQ(Recorded(),
            std::vector<std::string>{"Alpha Extension at " + program + "/Extensions/x.vlxext"});
  // A second install of a recorded product fails and changes nothing.
  EXPECT_EQ(Install(package), 1603u);
  EXPECT_EQ(Recorded().size(), 1u);

  ASSERT_EQ(Remove(package), 0u);
  EXPECT_EQ(Snapshot(program),
            (Tree{{"Extensions", "<dir>"}, {"Extensions/keep.vlxext", "someone else's"}}));
  EXPECT_TRUE(Recorded().empty());
  EXPECT_EQ(Remove(package), 1603u);  // nothing recorded to remove
}

TEST_F(PackageInstall, HostileMembersWriteNothing) {
  const Member manifest{"package.ini", 'f', Manifest("Bad Extension")};
  const Member main{"files/Extensions/x.vlxext", 'f', "library"};
  struct Case {
    const char *what;
    Member member;
  } cases[] = {
      {"a parent step", {"files/../../outside/x", 'f', "escaped"}},
      {"a parent step outside files/", {"../outside/y", 'f', "escaped"}},
      {"an absolute path", {"/" + outside.substr(1) + "/z", 'f', "escaped"}},
      {"a symlink", {"files/Extensions/link", 'l', outside}},
      {"a hard link", {"files/Extensions/hard", 'h', "files/Extensions/x.vlxext"}},
      {"a device", {"files/Extensions/dev", 'c', ""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string package = PyPackage("bad.msi", {manifest, main, c.member});
    EXPECT_EQ(Install(package), 1603u);
    std::map<std::u16string, std::u16string> props;
    EXPECT_FALSE(installer->ReadProperties(qv::Utf8ToUtf16(package), props));
  }
  // Damaged archives: a size field past the file's end, and a bad checksum.
  const std::string good = ReadAll(PyPackage("good.msi", {manifest, main}));
  std::string tooBig = good, badSum = good;
  const size_t second = 512 + ((Manifest("Bad Extension").size() + 511) / 512) * 512;
  std::memcpy(&tooBig[second + 124], "00000777777", 11);
  badSum[second] ^= 1;
  for (const std::string &bytes : {tooBig, badSum}) {
    Write(folders.root().File("damaged.msi"), bytes);
    EXPECT_EQ(Install(folders.root().File("damaged.msi")), 1603u);
  }
  // A manifest whose Main climbs out, or names no file of the package.
  for (const std::string &text :
       {Manifest("M", "Extension", "../x"), Manifest("M", "Extension", "Extensions/other"),
        Manifest("M", "Plugin"),
        std::string("[package]\nFamily=Module\nMain=Extensions/x.vlxext\n")})
    EXPECT_EQ(Install(PyPackage("m.msi", {{"package.ini", 'f', text}, main})), 1603u) << text;

  EXPECT_TRUE(Snapshot(outside).empty());
  EXPECT_TRUE(Snapshot(program).empty());
  EXPECT_TRUE(Recorded().empty());
}

// Every change the install makes refused in turn, as by a disk or folder that will not take
// it: the program folder is left as it was, the old file included.
TEST_F(PackageInstall, AStepThatFailsUndoesTheInstall) {
  Write(program + "/Extensions/x.vlxext", "old library");
  const Tree before = Snapshot(program);
  const std::string package =
      GnuPackage("p.msi", "P Extension", {{"Extensions/x.vlxext", "new"}, {"Help/p.txt", "p"}});
  int steps = 0;
  SetPackageInstallStepHook([&](const char *) { return ++steps, true; });
  ASSERT_EQ(Install(package), 0u);
  ASSERT_EQ(Remove(package), 0u);
  const int total = steps;
  Write(program + "/Extensions/x.vlxext", "old library");
  for (int refuse = 1; refuse <= total; ++refuse) {
    SCOPED_TRACE(refuse);
    int step = 0;
    SetPackageInstallStepHook([&](const char *) { return ++step != refuse; });
    if (Install(package) != 0u) {
      EXPECT_EQ(Snapshot(program), before);
      EXPECT_TRUE(Recorded().empty());
    } else {
      // Only the last step, tidying the staging folder, may fail without failing the install.
      EXPECT_EQ(Snapshot(program)["Extensions/x.vlxext"], "new");
      SetPackageInstallStepHook(nullptr);
      RecoverPackageInstalls(qv::Utf8ToUtf16(program));
      ASSERT_EQ(Remove(package), 0u);
      Write(program + "/Extensions/x.vlxext", "old library");
      fs::create_directories(program + "/Extensions");
    }
  }
}

// A crash at every change of the install: the next start's recovery leaves the old product
// whole or the new one, and no staging folder.
TEST_F(PackageInstall, ACrashAtEveryStepLeavesTheOldProductOrTheNew) {
  Write(program + "/Extensions/x.vlxext", "old library");
  const Tree before = Snapshot(program);
  const std::string package =
      GnuPackage("p.msi", "P Extension", {{"Extensions/x.vlxext", "new"}, {"Help/p.txt", "p"}});
  int steps = 0;
  SetPackageInstallStepHook([&](const char *) { return ++steps, true; });
  ASSERT_EQ(Install(package), 0u);
  const Tree after = Snapshot(program);
  ASSERT_EQ(Remove(package), 0u);
  const int total = steps;
  for (int crash = 1; crash <= total; ++crash) {
    SCOPED_TRACE(crash);
    fs::remove_all(program);
    Write(program + "/Extensions/x.vlxext", "old library");
    qv::ResetRegistryCache();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int step = 0;
      SetPackageInstallStepHook([&](const char *) {
        if (++step == crash) _exit(0);
        return true;
      });
      Install(package);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    qv::ResetRegistryCache();
    SetPackageInstallStepHook(nullptr);
    RecoverPackageInstalls(qv::Utf8ToUtf16(program + "/"));  // as the program names its folder
    const Tree now = Snapshot(program);
    if (Recorded().empty()) {
      EXPECT_EQ(now, before);
    } else {
      EXPECT_EQ(now, after);
      ASSERT_EQ(Remove(package), 0u);
    }
  }
}

// Another start's recovery while an install is under way (each start recovers the program's
// folder): it leaves the install's staging folder alone, and the install ends with the new
// product.
TEST_F(PackageInstall, ARecoveryMeanwhileLeavesAnInstallUnderWayAlone) {
  Write(program + "/Extensions/x.vlxext", "old library");
  const std::string package =
      GnuPackage("p.msi", "P Extension", {{"Extensions/x.vlxext", "new"}, {"Help/p.txt", "p"}});
  int paused[2], resumed[2];
  ASSERT_EQ(pipe(paused), 0);
  ASSERT_EQ(pipe(resumed), 0);
  qv::ResetRegistryCache();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Waits at its first move into the program's folder, its files unpacked and journalled.
    bool waited = false;
    SetPackageInstallStepHook([&](const char *step) {
      if (!waited && std::string(step) == "rename") {
        waited = true;
        char c = 0;
        if (write(paused[1], &c, 1) != 1 || read(resumed[0], &c, 1) != 1) _exit(2);
      }
      return true;
    });
    _exit(Install(package) == 0u ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(paused[0], &c, 1), 1);
  qv::ResetRegistryCache();
  RecoverPackageInstalls(qv::Utf8ToUtf16(program));
  ASSERT_EQ(write(resumed[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int fd : {paused[0], paused[1], resumed[0], resumed[1]}) close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  qv::ResetRegistryCache();
  EXPECT_FALSE(Recorded().empty());
  const Tree now = Snapshot(program);
  EXPECT_EQ(now.at("Extensions/x.vlxext"), "new");
  EXPECT_EQ(now.at("Help/p.txt"), "p");
  EXPECT_EQ(now.size(), 4u) << "a staging folder left";
}

}  // namespace
