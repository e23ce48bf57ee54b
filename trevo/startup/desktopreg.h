// The program's registration with the desktop: a desktop entry, a shared-mime-info package for
// its document type and the default application of that type, in the account's XDG folders.
//
// The association is intact when the type of ".zeltvo" is known to the MIME database and has
// a default application whose entry exists. When it is not, the program writes its own entry
// (Exec: the program itself) and package under $XDG_DATA_HOME and updates the databases; only
// the program's own files are ever written or removed, and a default chosen by the user is
// never changed. Tools (update-mime-database, update-desktop-database, xdg-mime) are started
// without a shell and with fixed arguments; a missing tool is skipped.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace desktopreg {

inline constexpr const char *kMimeType = "application/x-zeltvo";
inline constexpr const char *kEntryName = "quorvane.desktop";
inline constexpr const char *kPackageName = "quorvane-zeltvo.xml";
// The key that marks an entry or package as written by the program itself.
inline constexpr const char *kOwnMark = "X-Quorvane-Registered";

// The XDG folders, with their defaults for unset variables.
struct Folders {
  std::string dataHome;                 // $XDG_DATA_HOME or ~/.local/share
  std::string configHome;               // $XDG_CONFIG_HOME or ~/.config
  std::vector<std::string> dataDirs;    // $XDG_DATA_DIRS or /usr/local/share:/usr/share
  std::vector<std::string> configDirs;  // $XDG_CONFIG_DIRS or /etc/xdg
  static Folders FromEnvironment();
};

// The entry's Exec value for a program path: quoted when it holds blanks or shell characters;
// empty for a path that holds a line break, '"', '`', '$' or a backslash (no safe form).
std::string ExecLine(const std::string &program);
// The desktop entry for the program (its Exec line from ExecLine; the marker when own).
std::string DesktopEntryText(const std::string &program, bool own);
// The shared-mime-info package of the document type.
std::string MimePackageText(bool own);

// The MIME type the database gives a file name by its globs (longest glob, then weight), or
// nothing.
std::optional<std::string> MimeTypeOfName(const Folders &folders, const std::string &fileName);
// The default application's entry name of a type, when that entry exists: the one chosen in
// mimeapps.list (or defaults.list), in the specified order of folders; else, unless
// chosenOnly, the first application whose entry names the type (mimeinfo.cache). Nothing
// otherwise.
std::optional<std::string> DefaultApplication(const Folders &folders, const std::string &type,
                                              bool chosenOnly = false);
bool AssociationIntact(const Folders &folders);

// Whether a registration waits for its tools, or only starts them (the start-up's form: the
// files are written at once, the tools finish in the background and outlive the program
// when it ends first).
enum class ToolWait { Wait, Start };

// Writes the own entry and package under dataHome and updates the databases; false when a
// file could not be written.
bool WriteUserRegistration(const Folders &folders, const std::string &program,
                           ToolWait wait = ToolWait::Wait);
// Removes the own entry and package (only files that carry the marker) and updates the
// databases; true when nothing of the program's is left.
bool RemoveUserRegistration(const Folders &folders);
// Sets the program's entry as the type's default with xdg-mime, only when none is chosen.
// True when a default was set (when not waiting: when xdg-mime started).
bool SetDefaultIfNone(const Folders &folders, ToolWait wait = ToolWait::Wait);

// The start-up's check: when the association is not intact the own files are written.
// Answers whether they were.
bool RepairAssociation(const Folders &folders, const std::string &program,
                       ToolWait wait = ToolWait::Wait);

// Runs a tool found on PATH with the arguments, no shell, output to /dev/null; its exit
// status, or -1 when it could not be started.
int RunTool(const std::vector<std::string> &argv);
// Starts the tool as RunTool does without waiting: a detached thread reaps it. False when it
// could not be started.
bool StartTool(const std::vector<std::string> &argv);

// The program's own path (/proc/self/exe resolved).
std::string ProgramPath();

}  // namespace desktopreg
