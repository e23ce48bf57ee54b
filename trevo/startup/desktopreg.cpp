/*
 * Ties the document type to this program in the desktop's own files and checks whether that tie
 * holds. A caller takes the folders from the environment and passes them to each step, so no state
 * is kept here between calls. The check first turns a file name into a type by the globs2 files,
 * then looks for a default application of that type. A repair writes the entry and the package and
 * afterwards starts the tools that rebuild the databases from them. Tools go through one spawn
 * helper and are either waited for or reaped by a detached thread.
 */
#include "trevo/startup/desktopreg.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/kernel/environment.h"

namespace desktopreg {

namespace {

// A value that does not begin with a slash counts as unset, so a relative folder is never used and
// the caller's default applies.
std::string Env(const char *name) {
  std::string v = qv::EnvValue(name).value_or("");
  return v.starts_with('/') ? v : "";
}

// Empty pieces vanish: "/usr//share/" split at the slash gives "usr" and "share", and "a.desktop;"
// gives one entry.
std::vector<std::string> Split(const std::string &text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// stat follows links, so a link to a regular file counts and a folder does not.
bool Exists(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file that cannot be opened reads as empty text, which makes IsOwn answer false for it.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Expects an absolute path: "/a/b" makes "/a", then "/a/b". A level that is already there is no
// failure.
bool MakeFolders(const std::string &path) {
  std::string sofar;
  for (const std::string &part : Split(path, '/')) {
    sofar += "/" + part;
    if (::mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Written beside the target, then renamed over it.
bool WriteFile(const std::string &path, const std::string &text) {
  // The temporary name lies in the target's folder, so the rename stays on one file system and a
  // reader meets either the old text or the new, not half of one.
  const std::string temp = path + ".new";
  {
    // The inner block closes the stream before the rename below.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    if (!out.flush()) return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// The mark is searched for anywhere in the text, so one test serves both the entry, where it is a
// key, and the package, where it sits in an XML comment.
bool IsOwn(const std::string &path) { return ReadAll(path).find(kOwnMark) != std::string::npos; }

std::string Lower(std::string s) {
  // The cast matters for bytes above 127: tolower is undefined for a negative char.
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string EntryPath(const Folders &f) { return f.dataHome + "/applications/" + kEntryName; }
std::string PackagePath(const Folders &f) { return f.dataHome + "/mime/packages/" + kPackageName; }

// The tool's process, or -1 when it could not be started.
pid_t SpawnTool(const std::vector<std::string> &argv) {
  if (argv.empty()) return -1;
  std::vector<char *> args;
  // The pointers borrow from argv, which stays alive until the spawn call has returned.
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int r = qv::SpawnProgram(&pid, args[0], &actions, args.data());
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

int WaitForTool(pid_t pid) {
  int status = 0;
  // A signal may interrupt the wait, which is then repeated. A tool that was itself ended by a
  // signal has no exit status and gives -1.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the tool and waits for it, or only starts it (0 when it started).
int Tool(const std::vector<std::string> &argv, ToolWait wait) {
  if (wait == ToolWait::Wait) return RunTool(argv);
  return StartTool(argv) ? 0 : -1;
}

// Both results are ignored, so a missing tool does not turn a registration whose files were
// written into a failure.
void UpdateDatabases(const Folders &f, ToolWait wait) {
  Tool({"update-mime-database", f.dataHome + "/mime"}, wait);
  Tool({"update-desktop-database", f.dataHome + "/applications"}, wait);
}

}  // namespace

Folders Folders::FromEnvironment() {
  Folders f;
  const std::string home = Env("HOME");
  f.dataHome = Env("XDG_DATA_HOME");
  if (f.dataHome.empty()) f.dataHome = home + "/.local/share";
  f.configHome = Env("XDG_CONFIG_HOME");
  if (f.configHome.empty()) f.configHome = home + "/.config";
  const std::string dirs = qv::EnvValue("XDG_DATA_DIRS").value_or("");
  f.dataDirs = Split(dirs.empty() ? "/usr/local/share:/usr/share" : dirs, ':');
  const std::string config = qv::EnvValue("XDG_CONFIG_DIRS").value_or("");
  f.configDirs = Split(config.empty() ? "/etc/xdg" : config, ':');
  return f;
}

std::string ExecLine(const std::string &program) {
  // Characters that need an escape inside a quoted argument are refused outright.
  if (program.empty() || program.find_first_of("\n\r\"`$\\") != std::string::npos) return "";
  // Quoting is chosen once for the whole path; a percent sign is no reason for it, since the loop
  // below deals with that.
  const bool quote = program.find_first_of(" \t'><~|&;*?#()") != std::string::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : program) {
    // A percent sign starts a field code in an Exec line, so a literal one is doubled: the path
    // /opt/my app/50% comes out as "/opt/my app/50%%", quotes included.
    if (c == '%')
      out += "%%";
    else
      out += c;
  }
  if (quote) out += '"';
  return out;
}

// A path that ExecLine refuses would leave "Exec= %F" here, so WriteUserRegistration tests for
// that first.
std::string DesktopEntryText(const std::string &program, bool own) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quorvane\n"
      "GenericName=Recording Viewer\n"
      "Comment=View and analyse multi-channel physiological-signal recordings\n"
      "Exec=" +
      ExecLine(program) +
      " %F\n"
      "Icon=quorvane\n"
      "Terminal=false\n"
      "Categories=Science;MedicalSoftware;\n"
      "MimeType=application/x-zeltvo;\n";
  if (own) text += std::string(kOwnMark) + "=true\n";
  return text;
}

std::string MimePackageText(bool own) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  if (own) text += std::string("  <!-- ") + kOwnMark + " -->\n";
  text +=
      "  <mime-type type=\"application/x-zeltvo\">\n"
      "    <comment>Quorvane File</comment>\n"
      "    <icon name=\"application-x-zeltvo\"/>\n"
      "    <glob pattern=\"*.zeltvo\"/>\n"
      "    <glob pattern=\"*.zeldat\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  return text;
}

std::optional<std::string> MimeTypeOfName(const Folders &folders, const std::string &fileName) {
  // The account's folder is searched before the system's, which decides ties further down.
  std::vector<std::string> dirs{folders.dataHome};
  dirs.insert(dirs.end(), folders.dataDirs.begin(), folders.dataDirs.end());
  std::optional<std::string> best;
  size_t bestLength = 0;
  int bestWeight = -1;
  const std::string lowerName = Lower(fileName);
  // The first folder that knows a glob wins over later ones of the same length and weight.
  for (const std::string &dir : dirs) {
    std::ifstream in(dir + "/mime/globs2");
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> f;
      std::string field;
      std::istringstream row(line);
      while (std::getline(row, field, ':')) f.push_back(field);
      // A row reads weight:type:glob, with optional flags as a fourth field; a shorter row is
      // skipped.
      if (f.size() < 3) continue;
      const int weight = std::atoi(f[0].c_str());
      // Without the "cs" flag both glob and name are lowered, so "SCAN.ZELTVO" matches "*.zeltvo".
      const bool caseSensitive = f.size() > 3 && f[3].find("cs") != std::string::npos;
      const std::string glob = caseSensitive ? f[2] : Lower(f[2]);
      const std::string &name = caseSensitive ? fileName : lowerName;
      if (fnmatch(glob.c_str(), name.c_str(), 0) != 0) continue;
      // Length is compared before weight: for "a.tar.gz" the glob "*.tar.gz" (8 characters) beats
      // "*.gz" (4) even when the latter weighs more. Both comparisons are strict, so a full tie
      // keeps the glob found earlier.
      if (!best || glob.size() > bestLength || (glob.size() == bestLength && weight > bestWeight)) {
        best = f[1];
        bestLength = glob.size();
        bestWeight = weight;
      }
    }
  }
  return best;
}

std::optional<std::string> DefaultApplication(const Folders &folders, const std::string &type,
                                              bool chosenOnly) {
  // The order of this list is the precedence: the account's configuration, the system's, then each
  // applications folder with mimeapps.list ahead of defaults.list.
  std::vector<std::string> lists{folders.configHome + "/mimeapps.list"};
  for (const std::string &d : folders.configDirs) lists.push_back(d + "/mimeapps.list");
  std::vector<std::string> appDirs{folders.dataHome + "/applications"};
  for (const std::string &d : folders.dataDirs) appDirs.push_back(d + "/applications");
  for (const std::string &d : appDirs) {
    lists.push_back(d + "/mimeapps.list");
    lists.push_back(d + "/defaults.list");
  }
  for (const std::string &list : lists) {
    std::ifstream in(list);
    bool inDefaults = false;
    for (std::string line; std::getline(in, line);) {
      // A trailing carriage return would spoil the exact comparison with the section heading and
      // stick to the last entry name.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[') {
        inDefaults = line == "[Default Applications]";
        continue;
      }
      // The equals sign is part of the comparison, so a longer type name that merely begins with
      // this one does not match.
      if (!inDefaults || line.compare(0, type.size() + 1, type + "=") != 0) continue;
      // The first entry that exists in one of the application folders wins: "a.desktop;b.desktop"
      // gives b when a is not installed. If none exists, the search goes on to later lines and
      // lists.
      for (const std::string &entry : Split(line.substr(type.size() + 1), ';'))
        for (const std::string &d : appDirs)
          if (Exists(d + "/" + entry)) return entry;
    }
  }
  if (chosenOnly) return std::nullopt;
  // Else the first application whose entry names the type (the desktop database's cache).
  for (const std::string &d : appDirs) {
    std::ifstream in(d + "/mimeinfo.cache");
    for (std::string line; std::getline(in, line);) {
      if (line.compare(0, type.size() + 1, type + "=") != 0) continue;
      for (const std::string &entry : Split(line.substr(type.size() + 1), ';'))
        if (Exists(d + "/" + entry)) return entry;
    }
  }
  return std::nullopt;
}

bool AssociationIntact(const Folders &folders) {
  // "file.zeltvo" serves as a name only and need not exist. The type the database answers is used
  // for the next step, whatever it is, instead of kMimeType.
  auto type = MimeTypeOfName(folders, "file.zeltvo");
  return type && DefaultApplication(folders, *type).has_value();
}

bool WriteUserRegistration(const Folders &folders, const std::string &program, ToolWait wait) {
  const std::string exec = ExecLine(program);
  // A program path without a safe Exec form ends the call before a folder is made.
  if (exec.empty() || !MakeFolders(folders.dataHome + "/applications") ||
      !MakeFolders(folders.dataHome + "/mime/packages"))
    return false;
  bool ok = true;
  // A file of the same name that the program did not write is left as it is.
  const std::string entry = EntryPath(folders);
  // The write stands before "&& ok", so an earlier failure is kept without stopping a later write.
  // The same form is used for the package and in RemoveUserRegistration.
  if (!Exists(entry) || IsOwn(entry)) ok = WriteFile(entry, DesktopEntryText(program, true)) && ok;
  const std::string package = PackagePath(folders);
  if (!Exists(package) || IsOwn(package)) ok = WriteFile(package, MimePackageText(true)) && ok;
  // The tools read the files just written, so they must come after both writes.
  UpdateDatabases(folders, wait);
  return ok;
}

bool RemoveUserRegistration(const Folders &folders) {
  bool ok = true;
  for (const std::string &path : {EntryPath(folders), PackagePath(folders)}) {
    // A missing file or one without the mark is passed over and does not count as a failure.
    if (!Exists(path) || !IsOwn(path)) continue;
    ok = std::remove(path.c_str()) == 0 && ok;
  }
  UpdateDatabases(folders, ToolWait::Wait);
  return ok;
}

bool SetDefaultIfNone(const Folders &folders, ToolWait wait) {
  // Only an explicit choice blocks the change; an application that is merely listed in
  // mimeinfo.cache does not count as one.
  if (DefaultApplication(folders, kMimeType, true)) return false;
  return Tool({"xdg-mime", "default", kEntryName, kMimeType}, wait) == 0;
}

bool RepairAssociation(const Folders &folders, const std::string &program, ToolWait wait) {
  // False has two meanings for the caller: nothing needed repair, or, from the call below, a file
  // could not be written.
  if (AssociationIntact(folders)) return false;
  return WriteUserRegistration(folders, program, wait);
}

int RunTool(const std::vector<std::string> &argv) {
  const pid_t pid = SpawnTool(argv);
  return pid < 0 ? -1 : WaitForTool(pid);
}

bool StartTool(const std::vector<std::string> &argv) {
  const pid_t pid = SpawnTool(argv);
  if (pid < 0) return false;
  // The thread may run on after this call, so it takes the pid by value. Without the wait an ended
  // tool would stay a zombie while the program lives.
  std::thread([pid] { WaitForTool(pid); }).detach();
  return true;
}

std::string ProgramPath() {
  char real[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", real, sizeof real - 1);
  if (n <= 0) return "";
  return std::string(real, size_t(n));
}

}  // namespace desktopreg
