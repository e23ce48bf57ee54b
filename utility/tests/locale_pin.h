// Pins the regional settings for a test and rebuilds the locale record on both ends.
#pragma once

#include <vector>

#include "platform/kernel/localeinfo.h"
#include "utility/localesetup.h"

namespace ZEL::testing {

// Collects the locale set-up's message boxes instead of showing them.
struct LocaleMessages {
  static std::vector<String> &Texts() {
    static std::vector<String> texts;
    return texts;
  }
  static void Record(const String &text, const String &, UINT) { Texts().push_back(text); }
};

class PinnedLocale {
 public:
  // With build set the record is made now, as start-up does; otherwise at its first use.
  explicit PinnedLocale(const char *name, bool build = true) {
    qv::SetUserLocale(name);
    LocaleMessages::Texts().clear();
    m_prev = SetLocaleMessageBox(&LocaleMessages::Record);
    RebuildLocaleInfo();
    if (build) GetLocaleInfo();
  }
  ~PinnedLocale() {
    qv::ClearUserLocaleFields();
    qv::SetUserLocale(nullptr);
    RebuildLocaleInfo();
    SetLocaleMessageBox(m_prev);
  }
  PinnedLocale(const PinnedLocale &) = delete;
  PinnedLocale &operator=(const PinnedLocale &) = delete;

 private:
  LocaleMessageBox m_prev;
};

}  // namespace ZEL::testing
