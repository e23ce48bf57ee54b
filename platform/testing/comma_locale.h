// A process locale whose decimal separator is ',' (German), for tests that must read and
// write numbers the same whatever the user's locale.
#pragma once

#include <string>

namespace qv::testing {

// Sets LC_ALL to German, compiling the locale into a temporary folder (LOCPATH) when the
// system has none installed; restores the previous locale and environment on destruction.
// active() is false when neither worked.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale();
  ~ScopedCommaLocale();
  ScopedCommaLocale(const ScopedCommaLocale &) = delete;
  ScopedCommaLocale &operator=(const ScopedCommaLocale &) = delete;
  bool active() const { return active_; }

 private:
  std::string saved_, compiledDir_;
  bool active_ = false;
};

}  // namespace qv::testing
