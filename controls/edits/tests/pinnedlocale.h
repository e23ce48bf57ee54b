// Pins the user's regional settings for a test and rebuilds the locale record on both ends.
#pragma once

#include "platform/kernel/localeinfo.h"
#include "utility/locale/localesetup.h"

namespace editstest {

class PinnedLocale {
 public:
  explicit PinnedLocale(const char *name) {
    qv::SetUserLocale(name);
    ZEL::RebuildLocaleInfo();
    ZEL::GetLocaleInfo();
  }
  ~PinnedLocale() {
    qv::SetUserLocale(nullptr);
    ZEL::RebuildLocaleInfo();
  }
  PinnedLocale(const PinnedLocale &) = delete;
  PinnedLocale &operator=(const PinnedLocale &) = delete;
};

}  // namespace editstest
