// Pins the regional settings for a test and rebuilds the locale record on both ends.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/localeinfo.h"
#include "platform/win/msgbox.h"
#include "utility/locale/localesetup.h"

namespace ZEL::testing {

// The texts of the message boxes shown while a PinnedLocale lives.
struct LocaleMessages {
  static std::vector<String> &Texts() {
    static std::vector<String> texts;
    return texts;
  }
  static std::vector<String> &Captions() {
    static std::vector<String> captions;
    return captions;
  }
};

class PinnedLocale {
 public:
  // With build set the record is made now, as start-up does; otherwise at its first use.
  explicit PinnedLocale(const char *name, bool build = true) {
    qv::SetUserLocale(name);
    LocaleMessages::Texts().clear();
    LocaleMessages::Captions().clear();
    qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &r) {
      EXPECT_EQ(r.owner, nullptr);
      EXPECT_EQ(r.type, MB_TASKMODAL);
      LocaleMessages::Texts().push_back(String::FromStdWString(r.text));
      LocaleMessages::Captions().push_back(String::FromStdWString(r.caption));
      return IDOK;
    });
    RebuildLocaleInfo();
    if (build) GetLocaleInfo();
  }
  ~PinnedLocale() {
    qv::ClearUserLocaleFields();
    qv::SetUserLocale(nullptr);
    RebuildLocaleInfo();
    qv::win::SetMessageBoxService(nullptr);
  }
  PinnedLocale(const PinnedLocale &) = delete;
  PinnedLocale &operator=(const PinnedLocale &) = delete;
};

}  // namespace ZEL::testing
