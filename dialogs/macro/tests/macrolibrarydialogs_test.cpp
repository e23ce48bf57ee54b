// The Macro menu's name and delete dialogs, run modally on the headless window system and
// closed from their set-up.
#include "dialogs/macro/macrolibrarydialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/testing/win_testing.h"

namespace {

// Runs the dialog with script called once it is set up, then sends the commands in turn.
template <class D>
class Scripted : public D {
 public:
  template <class... A>
  Scripted(std::function<void(D &)> script, std::vector<int> closes, A... args)
      : D(nullptr, args...), m_script(std::move(script)), m_closes(std::move(closes)) {}

 protected:
  void SetupWindow() override {
    D::SetupWindow();
    if (m_script) m_script(*this);
    for (int c : m_closes) this->PostMessage(WM_COMMAND, MAKEWPARAM(c, BN_CLICKED), 0);
  }

 private:
  std::function<void(D &)> m_script;
  std::vector<int> m_closes;
};

class MacroLibraryDialogs : public ::testing::Test {
 protected:
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

TEST_F(MacroLibraryDialogs, SaveOffersTheNameAndStoresItTrimmed) {
  ZEL::String name(u"Macro 2");
  std::u16string shown;
  Scripted<MacroSaveDlg> d(
      [&](MacroSaveDlg &dlg) {
        shown = dlg.NameEdit->GetText();
        dlg.NameEdit->SetText(u"  Sweep ");
      },
      {IDOK}, &name);
  EXPECT_EQ(d.Execute(), IDOK);
  EXPECT_EQ(shown, u"Macro 2");
  EXPECT_EQ(name.ToStdWString(), u"Sweep");

  // OK with blanks only stays open; Cancel then leaves the name.
  Scripted<MacroSaveDlg> blank([](MacroSaveDlg &dlg) { dlg.NameEdit->SetText(u"   "); },
                               {IDOK, IDCANCEL}, &name);
  EXPECT_EQ(blank.Execute(), IDCANCEL);
  EXPECT_EQ(name.ToStdWString(), u"Sweep");
}

TEST_F(MacroLibraryDialogs, DeleteListsTheNamesAndGivesTheOneChosen) {
  const std::vector<ZEL::String> names{ZEL::String(u"One"), ZEL::String(u"Two")};
  int chosen = -1, count = 0;
  Scripted<MacroDeleteDlg> d(
      [&](MacroDeleteDlg &dlg) {
        count = dlg.NameList->GetCount();
        dlg.NameList->SetSelIndex(1);
      },
      {IDOK}, names, &chosen);
  EXPECT_EQ(d.Execute(), IDOK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(chosen, 1);

  chosen = -1;
  Scripted<MacroDeleteDlg> none([](MacroDeleteDlg &) {}, {IDCANCEL}, names, &chosen);
  EXPECT_EQ(none.Execute(), IDCANCEL);
  EXPECT_EQ(chosen, -1);
}

}  // namespace
