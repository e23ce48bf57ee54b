/*
 * Switches the locale of the whole process in the constructor, trying installed German names
 * before building one with localedef, and puts the saved one back in the destructor.
 */
#include "platform/testing/comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace qv::testing {

ScopedCommaLocale::ScopedCommaLocale() {
  const char *current = std::setlocale(LC_ALL, nullptr);
  // Copied at once, since a later setlocale call may overwrite the returned string.
  saved_ = current ? current : "C";
  for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
    if (std::setlocale(LC_ALL, name)) {
      active_ = true;
      return;
    }
  char dir[] = "/tmp/qv_locale_XXXXXX";
  // compiledDir_ stays empty here, so the destructor leaves LOCPATH alone.
  if (!mkdtemp(dir)) return;
  compiledDir_ = dir;
  const std::string cmd =
      "localedef -i de_DE -f UTF-8 " + compiledDir_ + "/de_DE.UTF-8 >/dev/null 2>&1";
  // localedef warns with status 1 and still writes the locale.
  (void)std::system(cmd.c_str());
  setenv("LOCPATH", dir, 1);
  active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

ScopedCommaLocale::~ScopedCommaLocale() {
  std::setlocale(LC_ALL, saved_.c_str());
  if (!compiledDir_.empty()) {
    unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(compiledDir_, ignored);
  }
}

}  // namespace qv::testing
