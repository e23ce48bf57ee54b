// Menu trees built from command menu paths: placement of groups and orders, submenus declared
// and missing, flat menus, separators tidied, lookups by shortcut and path, copies and dumps.
#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/commands/commandpath.h"
#include "framework/fuzz/menupath_check.h"
#include "framework/commands/menutree.h"

namespace {

using fwfuzz::FakeMenuCommand;

std::string Utf8(const ZEL::String &s) { return s.ToUtf8(); }

// The children of a menu in one line: placeholders "^G", separators "-" (with "^G"), other
// nodes by key (empty key "()") with "^G" and "_order", submenus followed by their children.
std::string Outline(const Menu &menu) {
  std::string out;
  // The order of the tests matters. A placeholder is known by what it is not, neither a text item
  // nor a separator, so it is sorted out first. Separators follow, and the rest is printed by key.
  for (MenuItem *c = menu.First(); c; c = Menu::Next(c)) {
    if (!out.empty()) out += ',';
    std::string group = c->mGroup.empty() ? "" : "^" + Utf8(c->mGroup);
    if (!c->IsTextItem() && !dynamic_cast<MenuSeparator *>(c)) {
      out += "^" + Utf8(c->mGroup);
      continue;
    }
    if (dynamic_cast<MenuSeparator *>(c)) {
      out += "-" + group;
      continue;
    }
    out += c->mKey.empty() ? "()" : Utf8(c->mKey);
    out += group;
    // INT_MAX stands for a node without an order, so no suffix is printed for it.
    if (c->mOrder != INT_MAX) out += "_" + std::to_string(c->mOrder);
    // The braces are printed for a submenu without children too, which tells "a{}" from the plain
    // entry "a".
    if (auto *sub = dynamic_cast<Menu *>(c)) out += "{" + Outline(*sub) + "}";
  }
  return out;
}

// Commands that live as long as the test; each path is normalised as the command class does.
class MenuTreeTest : public ::testing::Test {
 protected:
  FakeMenuCommand *Command(const char16_t *path, const char16_t *text = u"x", DWORD id = 0,
                           BYTE modifiers = 1, WORD key = 0) {
    // Handles count up from 0x1000, so the first command of a test gets 0x1000. That keeps them
    // apart from the ids of submenus without a command, which count down from 4095.
    return &commands.emplace_back(
        FakeMenuCommand::Values{.path = VEK::NormaliseMenuPath(ZEL::String(path)),
                                .text = ZEL::String(text),
                                .id = id,
                                .handle = 0x1000 + DWORD(commands.size()),
                                .modifiers = modifiers,
                                .key = key});
  }
  void Add(Menu &menu, const std::vector<const char16_t *> &paths) {
    for (const char16_t *p : paths) menu.AddCommand(Command(p));
  }
  // Menu nodes are built from pointers to these commands. A deque keeps its elements in place when
  // it grows at the end, whereas a vector could move them and leave the returned pointers
  // dangling.
  std::deque<FakeMenuCommand> commands;
};

// Each row adds its paths in order to a new tree and compares the outline. In the first row ^SAVE
// is placed between Open and Close. Save, with order 1, goes behind it, Save As with order 2
// follows, and Again, also of order 1, lands between them because equal orders keep their arrival.
TEST_F(MenuTreeTest, PathsPlaceNodesByGroupAndOrder) {
  struct Case {
    const char *name;
    bool flat;
    std::vector<const char16_t *> paths;
    const char *outline;
  };
  // In the second row b^G_5 finds no node of its group and becomes the anchor. It stays in front
  // even though d has the lower order 1, while d and e are sorted behind it. Among the odd group
  // texts, the group name ends at the first underscore and the rest is read as a number:
  // MY_GROUP_3 gives group MY with order 0, G_+4 gives order 4 and G_- gives 0.
  const Case cases[] = {
      {"placeholder keeps its place, members follow in order",
       false,
       {u"File|", u"File|Open", u"File|^SAVE", u"File|Close", u"File|&Save^SAVE_1",
        u"File|Save &As...^SAVE_2", u"File|Again^SAVE_1"},
       "file{open,^SAVE,save^SAVE_1,again^SAVE_1,save as...^SAVE_2,close}"},
      {"member without a group node goes last and anchors the group",
       false,
       {u"a", u"b^G_5", u"c", u"d^G_1", u"e^G_7"},
       "a,b^G_5,d^G_1,e^G_7,c"},
      {"placeholder keeps an order suffix in its group; a submenu splits it and joins CONTAINER",
       false,
       {u"^CONTAINER|", u"^CONTAINER_10|", u"Setup^CONTAINER_10|"},
       "^CONTAINER,setup^CONTAINER_10{},^CONTAINER_10"},
      {"odd group texts",
       false,
       {u"^MY", u"x^MY_GROUP_3", u"y^G_", u"z^", u"w^G_+4", u"v^G_-"},
       "^MY,x^MY_0,y^G_0,v^G_0,w^G_4,z"},
      {"separators: appended, or of order 1 in their group",
       false,
       {u"File|", u"File|a", u"File|-", u"^G", u"p^G_0", u"q^G_1", u"r^G_2", u"-^G"},
       "file{a,-},^G,p^G_0,q^G_1,-^G,r^G_2"},
      {"empty path appends an entry with an empty key", false, {u"a", u""}, "a,()"},
      {"submenu missing: dropped; declared: filled",
       false,
       {u"Window|", u"Window|DVM^DVM|Date", u"Window|DVM^DVM|", u"Window|DVM^DVM|Date"},
       "window{dvm^DVM{date}}"},
      {"existing submenu keeps its place and text on a second declaration",
       false,
       {u"A|", u"B|", u"A^Z_3|"},
       "a{},b{}"},
      {"entry where a submenu is needed is replaced",
       false,
       {u"Tools", u"Tools|Options"},
       "tools{options}"},
      {"negative orders go before order 0, equal orders keep arrival",
       false,
       {u"Window|", u"Window|^VIEWS", u"Window|A^VIEWS_0", u"Window|B^VIEWS_0",
        u"Window|Zoom View^VIEWS_-9", u"Window|C^VIEWS_-9"},
       "window{^VIEWS,zoom view^VIEWS_-9,c^VIEWS_-9,a^VIEWS_0,b^VIEWS_0}"},
      {"flat menu takes the first component only",
       true,
       {u"File|&Save^SAVE_1", u"Edit|", u"^G|x", u"-^G|y"},
       "file,edit,^G,-^G"},
      {"same command twice gives two entries", false, {u"a", u"a"}, "a,a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is fixed when the tree is made. A flat tree uses the first path component and
    // ignores the rest, as the last but one row shows.
    Menu root(c.flat);
    Add(root, c.paths);
    EXPECT_EQ(Outline(root), c.outline);
  }
}

// A node carries two ids: mMenuCommandId comes from the command's handle and mCommandId from its
// own id. The submenu takes its values from the command whose path ends in a bar.
TEST_F(MenuTreeTest, NodesTakeTheirValuesFromTheCommand) {
  Menu root;
  FakeMenuCommand *file = Command(u"File|", u"&File", 0x10);
  FakeMenuCommand *save = Command(u"File|&Save^SAVE_1", u"&Save", 0x11, 0x09, 'S');
  save->v.flags = VEKCommandFlags::Locked | VEKCommandFlags::OnToolbar;
  save->v.hasImage = true;
  root.AddCommand(file);
  root.AddCommand(save);
  root.AddCommand(Command(u"File|Hidden", u"Hidden", 0x12));

  // The key was stored in lower case, so this lookup also shows that FindChild ignores case.
  auto *fileMenu = dynamic_cast<Menu *>(root.FindChild(u"FILE"));
  ASSERT_NE(fileMenu, nullptr);
  EXPECT_EQ(Utf8(fileMenu->mText), "&File");
  EXPECT_EQ(fileMenu->mMenuCommandId, int32_t(file->v.handle));
  EXPECT_EQ(fileMenu->mCommandId, 0x10);
  EXPECT_EQ(Utf8(fileMenu->mCommandPath), "file|");
  auto *entry = dynamic_cast<MenuEntry *>(fileMenu->FindChild(u"save"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->mAccel, (AccelKey{0x09, 'S'}));
  // The packed form has the key in the upper word, so S with 0x09 is 0x530009, the same layout as
  // in the hotkey entries.
  EXPECT_EQ(entry->mAccel.Packed(), uint32_t('S') << 16 | 0x09);
  EXPECT_TRUE(entry->mLocked && entry->mOnToolbar && entry->mHasImage);
  // Flags without 0x2002 hide the node; the shown flags of the others were set.
  EXPECT_FALSE(entry->mShown);
  EXPECT_TRUE(fileMenu->mShown);
  EXPECT_EQ(Utf8(entry->GetText(true)), "&Save\tCtrl+S");
  auto *hidden = dynamic_cast<MenuEntry *>(fileMenu->FindChild(u"hidden"));
  ASSERT_NE(hidden, nullptr);
  // The tab stands even when there is no shortcut text.
  EXPECT_EQ(Utf8(hidden->GetText(true)), "Hidden\t");
  EXPECT_EQ(static_cast<MenuItem *>(entry)->GetCommandId(), 0x11);
}

// When a path needs a submenu where another kind of node stands, that node is replaced and its
// text gains a note on the missing bar. The first such case is an entry and the second a
// separator. Submenus added without a command get ids that count down from 4095.
TEST_F(MenuTreeTest, ReplacedNodeTextsAndPopupIds) {
  Menu root;
  EXPECT_EQ(root.mMenuCommandId, -1);
  root.AddCommand(Command(u"Tools", u"&Tools"));
  root.AddCommand(Command(u"Tools|Options"));
  root.AddCommand(Command(u"-"));
  // The path has an empty first component, which matches the empty key of the separator added
  // before it. The new submenu keeps the separator's order, hence "()_1" in the outline.
  root.AddCommand(Command(u"|Inner"));
  root.AddPath(u"Loose|", nullptr);
  root.AddPath(u"Second|", nullptr);
  MenuItem *tools = root.FindChild(u"tools");
  ASSERT_NE(dynamic_cast<Menu *>(tools), nullptr);
  EXPECT_EQ(Utf8(tools->mText), "&Tools ('|' missing from path string)");
  // The separator's empty key matched the empty head.
  MenuItem *sep = root.FindChild(u"");
  ASSERT_NE(dynamic_cast<Menu *>(sep), nullptr);
  EXPECT_EQ(Utf8(sep->mText), "Separator ('|' missing from path string)");
  EXPECT_EQ(Outline(root), "tools{options},()_1{inner},loose{},second{}");
  EXPECT_EQ(dynamic_cast<Menu *>(root.FindChild(u"loose"))->mMenuCommandId, 4095);
  EXPECT_EQ(dynamic_cast<Menu *>(root.FindChild(u"second"))->mMenuCommandId, 4094);
  // A second tree starts at 4095 again, so the count belongs to a tree and is not shared across
  // the process.
  Menu again;
  again.AddPath(u"Loose|", nullptr);
  EXPECT_EQ(dynamic_cast<Menu *>(again.FindChild(u"loose"))->mMenuCommandId, 4095);

  // Tabs are taken out of a replaced node's text.
  Menu tabs;
  tabs.AddCommand(Command(u"T", u"A\tB"));
  tabs.AddCommand(Command(u"T|x"));
  EXPECT_EQ(Utf8(tabs.First()->mText), "AB ('|' missing from path string)");
}

TEST_F(MenuTreeTest, NormalisesKeysAndGroups) {
  // The key is put in lower case and the group in upper case, both without ampersands, while the
  // text stays as given. The group keeps its "_X", so the constructor does not split off an order;
  // it takes that as a separate argument.
  MenuItem node(u"&Fi&LE", u"&File", u"sa&ve_x", 3, false);
  EXPECT_EQ(Utf8(node.mKey), "file");
  EXPECT_EQ(Utf8(node.mGroup), "SAVE_X");
  EXPECT_EQ(Utf8(node.mText), "&File");
  // Doubled ampersands are removed as well and do not leave a single one behind.
  ZEL::String s(u"&&a&b&");
  RemoveAmpersands(s);
  EXPECT_EQ(Utf8(s), "ab");
}

TEST_F(MenuTreeTest, PathsDeeperThanTheLimitAreDropped) {
  // Makes a different three-letter name for each level: 0 gives "laa", 26 gives "lba" and 27 gives
  // "lbb". The names are lower case without ampersands, so normalising does not change them.
  auto level = [](int i) {
    return std::u16string{u'l', char16_t(u'a' + i / 26), char16_t(u'a' + i % 26)};
  };
  Menu root;
  std::u16string path;
  // Each round adds one component and declares that submenu, so the parent is already there when
  // the next level is added. Rounds beyond the limit must leave the tree as it is.
  for (int i = 0; i < 40; ++i) {
    path += level(i) + u"|";
    root.AddCommand(Command(path.c_str()));
  }
  EXPECT_EQ(fwfuzz::MenuDepth(root), Menu::kMaxDepth + 1);
  // A leaf at level 32 is taken, one at level 33 is not.
  std::u16string leaf32;
  // Thirty-one submenus and the leaf make 32 components. The second path puts one more submenu
  // before its leaf and so has 33.
  for (int i = 0; i < 31; ++i) leaf32 += level(i) + u"|";
  std::u16string leaf33 = leaf32 + level(31) + u"|leaf";
  leaf32 += u"leaf";
  root.AddCommand(Command(leaf32.c_str()));
  root.AddCommand(Command(leaf33.c_str()));
  EXPECT_NE(FindMenuItemByPath(root, leaf32.c_str()), nullptr);
  EXPECT_EQ(FindMenuItemByPath(root, leaf33.c_str()), nullptr);

  // A very deep path neither overflows the stack nor adds anything.
  std::u16string deep;
  // Builds 200000 components in 600000 characters, enough to exhaust the stack if the tree went
  // one call deeper for each of them.
  for (int i = 0; i < 200000; ++i) deep += u"la|";
  Menu big;
  // Declares the first component, so the deep path starts in an existing submenu. The outline must
  // still be "la{}", without any part of the path added.
  big.AddCommand(Command(u"la|"));
  big.AddCommand(Command(deep.c_str()));
  EXPECT_EQ(Outline(big), "la{}");
}

TEST_F(MenuTreeTest, TidySeparators) {
  Menu root;
  // The separators before A go, even with the placeholder between them, the pair between A and B
  // becomes one, and the last one goes because nothing follows it.
  Add(root, {u"-", u"^G", u"-", u"A", u"-", u"-", u"B", u"-"});
  root.TidySeparators();
  EXPECT_EQ(Outline(root), "^G,a,-,b");
  std::vector<bool> before;
  for (MenuItem *c = root.First(); c; c = Menu::Next(c)) before.push_back(c->mSeparatorBefore);
  // The placeholder and the separator keep their own flags (false, true).
  EXPECT_EQ(before, (std::vector<bool>{false, false, true, true}));

  // Tidying works inside submenus too. The children of M are a separator, x, two separators, y and
  // a separator, and just x, one separator and y remain.
  Menu nested;
  Add(nested, {u"M|", u"M|-", u"M|x", u"M|-", u"M|-", u"M|y", u"M|-"});
  nested.TidySeparators();
  EXPECT_EQ(Outline(nested), "m{x,-,y}");
  auto *m = dynamic_cast<Menu *>(nested.FindChild(u"m"));
  // The third child is y, which follows the separator that was kept. The first child x has lost
  // the separator before it, so its flag must be false.
  EXPECT_TRUE(Menu::Next(Menu::Next(m->First()))->mSeparatorBefore);
  EXPECT_FALSE(m->First()->mSeparatorBefore);

  // Invisible nodes between two separators do not separate them; an all-separator menu
  // becomes empty.
  Menu only;
  Add(only, {u"-", u"-", u"-"});
  only.TidySeparators();
  EXPECT_EQ(only.Count(), 0);
  Menu hidden;
  hidden.AddCommand(Command(u"a"));
  hidden.AddCommand(Command(u"-"));
  // The empty text makes this node invisible. The separator after it is therefore a repetition and
  // is removed, while the node itself stays in the list.
  hidden.AddCommand(Command(u"e", u""));
  hidden.AddCommand(Command(u"-"));
  hidden.AddCommand(Command(u"b"));
  hidden.TidySeparators();
  EXPECT_EQ(Outline(hidden), "a,-,e,b");
}

// The path that FindAccelerator returns is joined from the texts of the nodes, ampersands and case
// included, and not from their keys. The same form is what SetAcceleratorByPath expects.
TEST_F(MenuTreeTest, ShortcutLookupsAndChanges) {
  Menu root;
  root.AddCommand(Command(u"File|", u"&File"));
  root.AddCommand(Command(u"File|Recent|", u"&Recent"));
  root.AddCommand(Command(u"File|&Save", u"&Save", 0x21, 0x09, 'S'));
  root.AddCommand(Command(u"File|Recent|One", u"&One", 0x22, 0x19, 'O'));
  root.AddCommand(Command(u"Zero", u"Zero", 0x23, 0, 0));

  ZEL::String path;
  EXPECT_TRUE(root.FindAccelerator({0x09, 'S'}, path));
  EXPECT_EQ(Utf8(path), "&File|&Save");
  EXPECT_TRUE(root.FindAccelerator({0x19, 'O'}, path));
  EXPECT_EQ(Utf8(path), "&File|&Recent|&One");
  EXPECT_FALSE(root.FindAccelerator({0x09, 'Q'}, path));
  EXPECT_FALSE(root.FindAccelerator({0, 0}, path));  // even though "Zero" holds it

  // A change succeeds just for an entry whose texts match exactly, and it returns that entry's
  // command id. Zero stands for the failures: different case, a path that ends at a submenu, a
  // path that goes on past an entry, an empty path or an unknown one.
  struct Case {
    const char16_t *path;
    int32_t result;
  } cases[] = {
      {u"&File|&Recent|&One", 0x22},
      {u"&file|&recent|&one", 0},
      {u"&File|&Recent", 0},
      {u"&File|&Save|x", 0},
      {u"", 0},
      {u"Missing", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    EXPECT_EQ(root.SetAcceleratorByPath(c.path, {0x11, 'K'}), c.result);
  }
  // The new shortcut leads to the entry, and the old one no longer finds anything, so the value
  // was replaced and not added.
  EXPECT_TRUE(root.FindAccelerator({0x11, 'K'}, path));
  EXPECT_EQ(Utf8(path), "&File|&Recent|&One");
  EXPECT_FALSE(root.FindAccelerator({0x19, 'O'}, path));
}

TEST_F(MenuTreeTest, FindMenuItemByPath) {
  Menu root;
  Add(root, {u"File|", u"File|Recent^MRU|", u"File|&Save^SAVE_1", u"File|Recent^MRU|One"});
  // This lookup goes by normalised keys, unlike the shortcut change above: case, ampersands and
  // the group suffix do not matter, so "File|Recent|One" finds the entry under Recent^MRU. A path
  // that ends at a submenu gives null, with or without the final bar.
  struct Case {
    const char16_t *path;
    const char *key;  // null: no node
  } cases[] = {
      {u"File|&Save^SAVE_1", "save"}, {u"FILE|SAVE", "save"}, {u"File|Recent|One", "one"},
      {u"File|Recent", nullptr},      {u"File|", nullptr},    {u"File|Save|More", nullptr},
      {u"File|Nothing", nullptr},     {u"", nullptr},         {u"|", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    MenuItem *found = FindMenuItemByPath(root, c.path);
    if (!c.key) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(Utf8(found->mKey), c.key);
    }
  }
}

TEST_F(MenuTreeTest, DumpAndDeepCopy) {
  Menu root;
  root.AddCommand(Command(u"File|", u"&File"));
  root.AddCommand(Command(u"^TOP"));
  root.AddCommand(Command(u"File|&Save", u"&Save", 0x31, 0x09, 'S'));
  root.AddCommand(Command(u"File|-^TAIL"));
  std::basic_ostringstream<char16_t> out;
  ZEL::ImbueWide(out);
  root.Dump(out, ZEL::String());
  // Children are indented two more spaces than the braces' parent line starts. The separator in
  // the submenu appears in the tree dump as a placeholder line with its group, while its own
  // GetSeparatorDumpText, checked below, calls it a separator.
  EXPECT_EQ(ZEL::String(out.str().c_str()).ToUtf8(),
            "ZEL- MenuItemText :\n"
            "  {\n"
            "ZEL- MenuItemText :&File\n"
            "    {\n"
            "    ZEL- MenuItemText :&Save\n"
            "    ZEL- MenuGroupPlaceHolder :TAIL\n"
            "    }\n"
            "  ZEL- MenuGroupPlaceHolder :TOP\n"
            "  }\n");
  auto *sep =
      dynamic_cast<MenuSeparator *>(Menu::Next(dynamic_cast<Menu *>(root.First())->First()));
  ASSERT_NE(sep, nullptr);
  EXPECT_EQ(Utf8(sep->GetSeparatorDumpText()), "ZEL- HardSeparator :TAIL");

  // The copy must have nodes of its own. Changing a shortcut in it has to leave the first tree as
  // it was, which the lookups on both trees confirm.
  Menu copy(root);
  EXPECT_EQ(Outline(copy), Outline(root));
  EXPECT_EQ(copy.SetAcceleratorByPath(u"&File|&Save", {0x11, 'Q'}), 0x31);
  ZEL::String path;
  EXPECT_TRUE(root.FindAccelerator({0x09, 'S'}, path));
  EXPECT_FALSE(root.FindAccelerator({0x11, 'Q'}, path));
  EXPECT_TRUE(copy.FindAccelerator({0x11, 'Q'}, path));
  auto *copied = dynamic_cast<MenuEntry *>(FindMenuItemByPath(copy, u"file|save"));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->mMenuCommandId,
            dynamic_cast<MenuEntry *>(FindMenuItemByPath(root, u"file|save"))->mMenuCommandId);
  // The copied entry must name the copied submenu's list as its owner. If it still named the list
  // of the first tree, unlinking the copy would alter the wrong list.
  EXPECT_EQ(copied->owner, &dynamic_cast<Menu *>(copy.First())->children);
}

TEST(MenuList, UnlinkingKeepsTheListConsistent) {
  Menu root;
  root.AddPath(u"a", nullptr);
  root.AddPath(u"b", nullptr);
  root.AddPath(u"c", nullptr);
  MenuItem *b = Menu::Next(root.First());
  // The cursor is set on the node about to be deleted. The deletion has to take b out of the list
  // and move the cursor on to c, the tail, or it would be left pointing to freed memory.
  root.children.cursor = b;
  delete b;
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(root.children.cursor, root.children.tail);
  EXPECT_EQ(Outline(root), "a,c");
  MenuItem *c = root.children.Last();
  // Unlinking does not delete the node. Until Insert puts it back, the test alone holds it, and
  // the list must already end at a, with the tail and the next pointer both updated.
  c->Unlink();
  EXPECT_EQ(root.children.tail, root.First());
  EXPECT_EQ(root.First()->next, nullptr);
  root.Insert(c);
  EXPECT_EQ(Outline(root), "a,c");
  // A list that does not own its items unlinks them when it goes.
  auto *loose = new MenuItem(u"k", u"", u"", 0, false);
  {
    DListBase list(false);
    list.InsertAfter(loose, nullptr);
  }
  EXPECT_EQ(loose->owner, nullptr);
  delete loose;
}

TEST(MenuPathFuzz, RandomPathsBuildBoundedTrees) {
  // The alphabet is short and rich in the characters that shape a path, so bars, carets,
  // underscores and signs meet in unusual orders, and keys repeat often enough for paths to hit
  // existing nodes.
  const std::u16string alphabet = u"ab|^_-&09+ \t";
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    std::vector<std::u16string> paths;
    int count = 1 + int(random() % 12);
    for (int i = 0; i < count; ++i) {
      std::u16string p;
      // Lengths run from 0 to 23, so empty paths are among them.
      int length = int(random() % 24);
      for (int k = 0; k < length; ++k) p += alphabet[random() % alphabet.size()];
      // The paths are normalised first, as the fixture above does for its commands, so the trees
      // are built from the form that commands carry.
      paths.push_back(VEK::NormaliseMenuPath(ZEL::String(p.c_str())).ToStdWString());
    }
    fwfuzz::CheckMenuPaths(paths);
  }
}

}  // namespace
