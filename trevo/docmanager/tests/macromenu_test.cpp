// The Macro menu's entries of stored macros: their paths, and one command per macro with a
// command id, dropped when the listed library goes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/vekids.h"
#include "messages/macro/macro.h"
#include "messages/macro/macrolibrary.h"
#include "trevo/commands/doccommands.h"
#include "trevo/docmanager/macromenu.h"
#include "trevo/testing/doc_fixtures.h"

namespace {

// A caret in a path starts the menu group's name. An empty placement, or one that is just
// "Macro|", is completed with the macro's name. "|" and "^" inside that name would be read as
// separators, so a|b^c becomes a_b_c. An entry directly under Macro gets ^MACROS, while
// Macro|Tools|Run and Commands|Run come back unchanged.
TEST(MacroMenu, PathsPlaceMacrosInTheMacroMenusGroup) {
  struct {
    const char16_t *placement, *name, *expected;
  } cases[] = {
      {u"Macro|Run", u"Run", u"Macro|Run^MACROS"},
      {u"", u"Run", u"Macro|Run^MACROS"},
      {u"", u"a|b^c", u"Macro|a_b_c^MACROS"},
      {u"Macro|", u"Run", u"Macro|Run^MACROS"},
      {u"Commands|Run", u"Run", u"Commands|Run"},
      {u"Macro|Tools|Run", u"Run", u"Macro|Tools|Run"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Trevo::MacroMenuPath(ZEL::String(c.placement), ZEL::String(c.name)).ToStdWString(),
              c.expected);
}

// The menu paths of the commands that are in menus now.
std::vector<std::u16string> MenuPaths() {
  std::vector<std::u16string> paths;
  VEK::ForEachMenuCommand([&](IVEKCommand *command) {
    ZEL::String path;
    command->GetPath(path.Out());
    paths.push_back(path.ToStdWString());
  });
  return paths;
}

bool Has(const std::vector<std::u16string> &paths, const std::u16string &path) {
  for (const auto &p : paths)
    if (p == path) return true;
  return false;
}

TEST(MacroMenu, EachMacroWithACommandIsAnEntryOfTheActiveDocumentUntilItsLibraryGoes) {
  trevotest::EnsureFramework();
  // A class is registered here just when the lookup finds none, so the test works whether or not
  // the process has it already.
  if (!VEK::GetCommandClass())
    VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandClassObject());
  CComPtr<IVEKCommandGroupClass> groups;
  if (FAILED(VEK::GetClassRegistry()->GetClassObject(VEKClassIds::CommandGroupClass,
                                                     IID_IVEKCommandGroupClass,
                                                     reinterpret_cast<void **>(&groups.p))) ||
      !groups)
    VEK::GetClassRegistry()->RegisterClassObject(VEK::CommandGroupClassObject());
  // The macro class, which the program registers at start-up.
  static const bool registered =
      SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(MacroClass()));
  (void)registered;
  MacroLibrary library;
  // An ASSERT inside this lambda leaves the lambda and not the test, so after a failure here the
  // checks below still run.
  auto add = [&](const char16_t *name, DWORD id) {
    Macro macro;
    ASSERT_NE(macro.Get(), nullptr);
    CComPtr<IMacroMenuItem> item;
    macro.Get()->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p));
    ASSERT_TRUE(item);
    item->SetText(name);
    item->SetCommandId(id);
    item->SetPlacement((u"Macro|" + std::u16string(name)).c_str(), name);
    library.Append(macro);
  };
  add(u"Sweep", Trevo::DocCmd::MacroCommandFirst);
  // Command id 0 stands for a macro without a command, which must not get an entry.
  add(u"Unlisted", 0);
  Trevo::ShowMacroMenu(&library);
  std::vector<std::u16string> paths = MenuPaths();
  // The commands hand out their paths in lower case, so Macro|Sweep^MACROS is looked up as
  // macro|sweep^macros.
  EXPECT_TRUE(Has(paths, u"macro|sweep^macros"));
  EXPECT_FALSE(Has(paths, u"macro|unlisted^macros")) << "a macro without a command";
  MacroLibrary other;
  // Forgetting a library that isn't the listed one must leave the entries alone.
  Trevo::ForgetMacroMenu(&other);
  EXPECT_TRUE(Has(MenuPaths(), u"macro|sweep^macros")) << "another library went";
  // The menu follows the document made active: its library replaces the listed one.
  Trevo::FollowMacroMenu(&library);
  EXPECT_TRUE(Has(MenuPaths(), u"macro|sweep^macros"));
  // This library is empty, so following it has to take the first library's entry away.
  Trevo::FollowMacroMenu(&other);
  EXPECT_FALSE(Has(MenuPaths(), u"macro|sweep^macros")) << "the active document has none";
  Trevo::FollowMacroMenu(&library);
  EXPECT_TRUE(Has(MenuPaths(), u"macro|sweep^macros")) << "back to the first document";
  // Now the listed library itself goes, so its entry must leave the menu.
  Trevo::ForgetMacroMenu(&library);
  EXPECT_FALSE(Has(MenuPaths(), u"macro|sweep^macros"));
}

}  // namespace
