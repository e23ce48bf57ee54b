// ZEL::Path, the value type of a file-system path, and the free functions that turn a path
// text into a canonical form. Paths are POSIX paths: the separator is '/', the root is '/',
// and names compare exactly.
#pragma once

#include <vector>

#include <string>

#include "utility/text/zelstring.h"

namespace ZEL {

class Path {
 public:
  Path() = default;
  Path(const WCHAR *text) : m_text(text) {}   // NOLINT: paths convert from texts
  Path(const String &text) : m_text(text) {}  // NOLINT
  // The folder of the running executable, without a trailing '/'; empty when the
  // executable's name cannot be had.
  struct ModuleFolderTag {};
  explicit Path(ModuleFolderTag);
  static Path ModuleFolder() { return Path(ModuleFolderTag{}); }
  Path(const Path &) = default;
  Path &operator=(const Path &) = default;
  virtual ~Path();

  void Swap(Path &other) { std::swap(m_text, other.m_text); }
  Path &Assign(const String &text);

  // Joins in place: nothing for an empty text; otherwise one '/' between the two unless
  // the appended text begins with '/', this text is empty or this text ends with '/'.
  Path &Append(const Path &other) { return AppendString(other.m_text); }
  Path &AppendText(const WCHAR *text);
  Path &AppendString(const String &text);
  Path &operator/=(const Path &other) { return Append(other); }

  // Deletes the file or empty folder; true when something was removed. Never throws.
  bool Remove() const;
  // Called on a folder: creates a new empty file named prefix, ten random lower-case
  // hexadecimal digits and, when not empty, the extension in place of any the name has.
  // The file is created exclusively, so the name is reserved once returned. Empty after
  // 32 failed attempts.
  Path CreateUniqueFile(const String &prefix, const String &extension) const;
  // Appends every entry of this path's folder (when it exists) to list, in listing order,
  // then keeps of the whole list only the entries whose file name equals this path's
  // ignoring letter case. True when the list is not empty afterwards.
  bool FindInFolder(std::vector<Path> &list) const;

  const String &Text() const { return m_text; }
  const WCHAR *c_str() const { return m_text.c_str(); }
  operator const WCHAR *() const { return m_text.c_str(); }
  bool IsEmpty() const { return m_text.IsEmpty(); }
  bool operator==(const Path &other) const { return m_text == other.m_text; }

 private:
  String m_text;
};

// The next three read and rewrite a path text of fewer than MAX_PATH characters; a longer
// text fails and stays unchanged.

// Makes the path absolute ('.' and '..' resolved textually). False for an empty text.
bool GetFullPath(String &path);
// Replaces the file-name part by the name the file system reports for it; false, and the
// text unchanged, when there is no such file.
bool ExpandLongFileName(String &path);
// The identity form of a path: absolute, and for an existing file with links, '.' and '..'
// resolved, so that two names of one existing file give the same text. Answers whether
// the file exists (false, unchanged, when the path cannot be made absolute). Letter case is
// kept: names compare exactly.
bool NormalizePath(String &path);
// The relative path placed under the executable's folder; the path unchanged when the
// executable's name cannot be had.
String PathBesideModule(const String &relative);

}  // namespace ZEL

namespace Util {

// The folder part of a path without its trailing '/': everything up to the last '/'. The
// root's '/' goes too ("/App" gives ""), and a path without '/' gives "".
std::u16string FolderOfPath(const std::u16string &path);

// One installed product, as the product finder fills it from its registry entry.
struct ProductInfo {
  std::u16string fullName;
  std::u16string shortName;
  std::u16string executableName;    // the executable's file name
  std::u16string folder;            // the executable's folder (FolderOfPath)
  std::u16string installerDllName;  // the installer library's file name
  std::u16string commonFolder;      // the installer library's folder
  unsigned majorVersion = 0;
  bool isReader = false;         // the full name holds "Zarida"
  bool isPlainOrReader = false;  // nothing after the version but "Zarida"
  bool installerDllExists = false;
  bool executableExists = false;

  // folder, one '/' and executableName, as they stand.
  std::u16string ExecutablePath() const;
  // commonFolder, one '/' and installerDllName, as they stand.
  std::u16string InstallerLibraryPath() const;
};
}  // namespace Util
