// The program's Channel Settings command: the real dialog runs over the document's settings
// and answers as the user closed it.
#include <gtest/gtest.h>

#include "data/settings/palette.h"
#include "framework/testing/messaging_fixtures.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "trevo/app/trevoapp.h"
#include "trevo/document/settingsdocument.h"

namespace {

class ChannelSettingsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fwtest::EnsureFramework();
    ColourPalette::ChooseForDepth(32);
    Trevo::InstallChannelSettingsDialog();
  }
  void TearDown() override {
    Trevo::SettingsDocument::SetChannelSettingsDialog({});
    qv::testing::ResetWindowSystem();
  }
};

TEST_F(ChannelSettingsCommand, RunsTheDialogAndAnswersItsClose) {
  for (int key : {VK_RETURN, VK_ESCAPE}) {
    Trevo::SettingsDocument doc(nullptr, nullptr);
    // The key waits in the queue for the dialog's modal loop.
    qv::win::InjectKey(key, true);
    qv::win::InjectKey(key, false);
    EXPECT_EQ(doc.EditChannelSettings(nullptr, 8, nullptr), key == VK_RETURN) << key;
    EXPECT_FALSE(::FindWindowW(nullptr, u"Channel Settings")) << key;
  }
}

}  // namespace
