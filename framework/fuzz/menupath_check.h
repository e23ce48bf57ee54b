// A stand-in command for menu trees, and the checks shared by the menu-path fuzz target and
// its bounded test: trees built from any path strings stay within the depth limit, copy,
// tidy, dump and answer lookups without fault.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "framework/commands/menutree.h"
#include "framework/testing/command_stub.h"
#include "platform/com/unknwn.h"

namespace fwfuzz {

// A command that answers the operations menu trees ask.
using FakeMenuCommand = fwtest::CommandStub;

// The depth of the deepest menu below and including menu.
inline int MenuDepth(const Menu &menu) {
  int deepest = 0;
  for (MenuItem *c = menu.First(); c; c = Menu::Next(c))
    if (auto *sub = dynamic_cast<Menu *>(c)) deepest = std::max(deepest, MenuDepth(*sub));
  return deepest + 1;
}

// Builds a tree (plain and flat) from the paths, then copies, tidies, dumps and looks up.
inline void CheckMenuPaths(const std::vector<std::u16string> &paths) {
  for (bool flat : {false, true}) {
    Menu root(flat);
    for (const std::u16string &p : paths) {
      FakeMenuCommand command({.path = ZEL::String(p.c_str()),
                               .text = ZEL::String(p.c_str()),
                               .modifiers = BYTE(p.size()),
                               .key = WORD(p.size() * 7)});
      root.AddCommand(&command);
      if (command.RefCount() != 0) std::abort();
    }
    // The root's children are level 1; a submenu at level n has depth 1 below it.
    if (MenuDepth(root) > Menu::kMaxDepth + 1) std::abort();
    if (flat && MenuDepth(root) > 1) std::abort();
    Menu copy(root);
    if (copy.Count() != root.Count()) std::abort();
    copy.TidySeparators();
    std::basic_ostringstream<char16_t> out;
    ZEL::ImbueWide(out);
    copy.Dump(out, ZEL::String());
    for (const std::u16string &p : paths) {
      ZEL::String path(p.c_str()), found;
      FindMenuItemByPath(root, path);
      root.FindAccelerator({BYTE(p.size()), WORD(p.size() * 7)}, found);
      copy.SetAcceleratorByPath(path, {0x09, 0x41});
    }
  }
}

}  // namespace fwfuzz
