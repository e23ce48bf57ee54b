// The help button the settings dialogs share: its tip, the topic it opens through the application,
// and the templates and strings found by name in the program's language.
#include "controls/ui/helpbutton.h"

#include "dialogs/settings/displaysettings.h"
#include "dialogs/settings/guidelines.h"
#include "dialogs/settings/layoutbutton.h"
#include "fixture.h"
#include "platform/resources/resources.h"

namespace {

using namespace settingstest;

class HelpApp final : public fwtest::AppStub {
 public:
  // Keeps the topic and answers S_OK, so a click on help can be checked without a help viewer. The
  // second string is ignored.
  STDMETHODIMP ShowHelpTopic(IZELString *topic, IZELString *) override {
    topics.push_back(ZEL::String::FromInterface(topic).ToUtf8());
    return S_OK;
  }
  std::vector<std::string> topics;
};

class HelpButton : public SettingsDialogTest {
 protected:
  // The dialogs reach help through the registered application, so the stub has to be registered
  // before one of them is clicked.
  HelpApp &app = fwtest::RegisteredApp<HelpApp>();
};

TEST_F(HelpButton, TipAndTopicOfEachDialog) {
  // Starts from an empty list, because the topics are compared as a whole at the end.
  app.topics.clear();
  {
    DisplaySettingsDlg dialog(nullptr, registrar, target.p);
    Show(dialog);
    EXPECT_EQ(dialog.HelpButton->GetTipText(), u"Get dialog help");
    ClickCentre(dialog.GetHandle(), ZELControls::kHelpButtonId);
  }
  {
    // Help does not depend on the channel or its unit, so channel 0 and an empty unit will do.
    GuideLines::GuideLinesDlg dialog(nullptr, 0, u"Ch", GuideLines::PrefixedUnitName{}, 10, -10,
                                     registrar, target.p);
    Show(dialog);
    EXPECT_EQ(dialog.helpButton->GetTipText(), u"Get dialog help");
    ClickCentre(dialog.GetHandle(), ZELControls::kHelpButtonId);
  }
  {
    Layout::LayoutButtonInfo info{false, 0, u"Tip", 0x1A, u"L"};
    Layout::LayoutButtonDlg dialog(nullptr, &info);
    Show(dialog);
    ClickCentre(dialog.GetHandle(), ZELControls::kHelpButtonId);
    EXPECT_EQ(info.options, 0x1Au) << "help writes nothing back";
  }
  // The topics are listed in the order of the clicks. One click that opened two topics, or none,
  // would fail here too.
  EXPECT_EQ(app.topics,
            (std::vector<std::string>{"DisplaySettings1", "guide_lines", "CustomLayout"}));
  EXPECT_TRUE(target->kept.empty()) << "help changes nothing";
}

// 0x1409 is the Windows language id of English (New Zealand). Windows compares resource names
// without regard to case, so the three spellings must find the same template.
TEST(ProgramResources, FoundByNameInTheProgramLanguageWhateverTheCase) {
  HMODULE module = qv::res::ExecutableModule();
  for (const char16_t *name : {u"DisplaySettingsDlg", u"DISPLAYSETTINGSDLG", u"displaysettingsdlg"})
    EXPECT_NE(::FindResourceExW(module, RT_DIALOG, name, 0x1409), nullptr);
  // A template can have a number for its name, which is looked up through MAKEINTRESOURCEW.
  EXPECT_NE(::FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(124), 0x1409), nullptr);
  for (UINT id : {18051u, 137u, 142u, 143u, 144u, 145u, 147u, 148u})
    EXPECT_TRUE(qv::res::FindString(module, id, 0x1409).has_value()) << id;
  EXPECT_EQ(*qv::res::FindString(module, 18051, 0x1409), u"Get dialog help");
}

}  // namespace
