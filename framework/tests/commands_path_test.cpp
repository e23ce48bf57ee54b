// Menu paths, their keys and depths, and hotkey entries.
#include <gtest/gtest.h>

#include "framework/commands/commandpath.h"

namespace {

ZEL::String S(const char *text) { return ZEL::String::FromUtf8(text); }

// Normalising lowers the case and drops each "&", doubled ones too. The key is cut at the last "^"
// and loses earlier ones, so "A^x^b^y" gives "axb". Depth counts the separators of the whole path
// except a trailing one, which marks a submenu instead: "Window|DVM^DVM|Time" has depth 2 although
// its key holds one separator.
TEST(CommandPaths, StepNormalisesKeysAndCountsDepth) {
  struct Case {
    const char *path, *normalised, *key;
    DWORD depth;
    bool submenu;
  } cases[] = {
      {"", "", "", 0, false},
      {"-", "-", "-", 0, false},
      {"Edit|-", "edit|-", "edit|-", 1, false},
      {"File|&Save^SAVE_1", "file|save^save_1", "file|save", 1, false},
      {"File|Save &As...^SAVE_2", "file|save as...^save_2", "file|save as...", 1, false},
      {"Commands|Set Marker^MODIFY|", "commands|set marker^modify|", "commands|set marker", 1,
       true},
      {"Window|DVM^DVM|Time", "window|dvm^dvm|time", "window|dvm", 2, false},
      {"A^x^b^y", "a^x^b^y", "axb", 0, false},
      {"R&&D|&&&Tools", "rd|tools", "rd|tools", 1, false},
      {"a||b|", "a||b|", "a||b|", 2, true},
      {"|", "|", "|", 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    VEK::MenuPathInfo info = VEK::MenuPathStep(S(c.path));
    EXPECT_EQ(info.path.ToUtf8(), c.normalised);
    EXPECT_EQ(info.key.ToUtf8(), c.key);
    EXPECT_EQ(VEK::MenuPathKey(S(c.path)).ToUtf8(), c.key);
    EXPECT_EQ(info.depth, c.depth);
    EXPECT_EQ(info.submenu, c.submenu);
  }
}

// Fields are split at "#": the shortcut number, a field that plays no part, the context and the
// path. The number is (key << 16) | modifiers, here 5439497; a fraction is dropped, and it must
// lie from 1 to 4294967295. The entry's path is compared as it stands, so only an already
// normalised one matches.
TEST(CommandPaths, HotkeyEntriesGiveShortcutsOnlyForMenusAndTheNormalisedPath) {
  const ZEL::String path = VEK::NormaliseMenuPath(S("File|&Save^SAVE_1"));
  const std::string ctrlS = std::to_string((0x53u << 16) | 0x09u);
  struct Case {
    std::string text;
    bool matches;
  } cases[] = {
      {ctrlS + "#x#MainMenus#file|save^save_1#rest", true},
      {ctrlS + ".75#x#Menus#file|save^save_1", true},
      {ctrlS + "#x#Toolbars#file|save^save_1#rest", false},
      {ctrlS + "#x#Menus#File|&Save^SAVE_1#rest", false},
      {"0#x#Menus#file|save^save_1", false},
      {"-1#x#Menus#file|save^save_1", false},
      {"4294967296#x#Menus#file|save^save_1", false},
      {"inf#x#Menus#file|save^save_1", false},
      {"nan#x#Menus#file|save^save_1", false},
      {"1e400#x#Menus#file|save^save_1", false},
      {ctrlS + "#x#Menus", false},
      {"", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    VEK::HotkeyEntry entry = VEK::ParseHotkeyEntry(ZEL::String::FromUtf8(c.text).c_str());
    EXPECT_EQ(VEK::HotkeyEntryMatches(entry, path), c.matches);
    if (c.matches) {
      EXPECT_EQ(entry.modifiers, 0x09u);
      EXPECT_EQ(entry.key, 0x53u);
    }
  }
  VEK::HotkeyEntry top = VEK::ParseHotkeyEntry(u"4294967295#x#Menus#p");
  EXPECT_TRUE(top.hasShortcut);
  EXPECT_EQ(top.modifiers, 0xFFFFu);
  EXPECT_EQ(top.key, 0xFFFFu);
  EXPECT_FALSE(VEK::ParseHotkeyEntry(nullptr).hasShortcut);
}

TEST(CommandPaths, LongHotkeyFieldsAreCut) {
  std::string longPath(2000, 'p');
  // 589833 is 0x90009, a usable shortcut. The 5000 characters of the second field must be skipped
  // whole, or the context would be read from the middle of them.
  std::string text = "589833#" + std::string(5000, 's') + "#Menus#" + longPath + "#tail";
  VEK::HotkeyEntry entry = VEK::ParseHotkeyEntry(ZEL::String::FromUtf8(text).c_str());
  EXPECT_TRUE(entry.hasShortcut);
  EXPECT_EQ(entry.context.ToUtf8(), "Menus");
  EXPECT_EQ(entry.path.length(), VEK::kHotkeyFieldMax);
  // The path was cut from 2000 characters, so the entry now matches a path of just 511.
  EXPECT_TRUE(VEK::HotkeyEntryMatches(entry, S(std::string(511, 'p').c_str())));
}

}  // namespace
