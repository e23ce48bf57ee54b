// Menu trees built from the menu path strings of commands. A path is a series of components
// separated by "|": "^GROUP" a group placeholder, "-" (optionally "^GROUP") a separator, else a
// named node "text^GROUP_order". A component followed by "|" names a submenu, the last one a
// leaf; a path ending in "|" declares its last component's submenu. Keys are stored lower case
// and groups upper case, both without "&". GUI thread only.
#pragma once

#include <cstdint>

#include "framework/commands/commands.h"
#include "utility/text/widestream.h"
#include "utility/text/zelstring.h"

// A shortcut key: Windows accelerator flags then the virtual-key code; {1, 0} is none.
struct AccelKey {
  int32_t flags = 1;
  int32_t key = 0;
  bool operator==(const AccelKey &other) const = default;
  // The form messages and the key manager carry: key << 16 | flags.
  uint32_t Packed() const { return uint32_t(key) << 16 | uint32_t(flags & 0xFFFF); }
};

class DListBase;

// A node of a doubly linked list; deleting it unlinks it.
class Item {
 public:
  Item() = default;
  Item(const Item &) = delete;
  Item &operator=(const Item &) = delete;
  virtual ~Item();
  // Takes the node out of its list (links and owner cleared, the list's count decremented).
  void Unlink();

  Item *next = nullptr;
  Item *previous = nullptr;
  DListBase *owner = nullptr;
};

class DListBase {
 public:
  explicit DListBase(bool owns) : owns(owns) {}
  DListBase(const DListBase &) = delete;
  DListBase &operator=(const DListBase &) = delete;
  // An owning list deletes its items, another unlinks them.
  ~DListBase();
  // Links node after position; without a position it is appended.
  void InsertAfter(Item *node, Item *position);

  bool owns;
  Item *tail = nullptr;
  Item *head = nullptr;
  Item *cursor = nullptr;
  int32_t count = 0;
};

template <class T>
class DList : public DListBase {
 public:
  using DListBase::DListBase;
  T *First() const { return static_cast<T *>(head); }
  T *Last() const { return static_cast<T *>(tail); }
  static T *Next(const T *node) { return static_cast<T *>(node->next); }
};

// A group placeholder, and the base of every menu node.
class MenuItem : public Item {
 public:
  MenuItem(const ZEL::String &key, const ZEL::String &text, const ZEL::String &group, int32_t order,
           bool separatorBefore);
  ~MenuItem() override = default;

  virtual MenuItem *Clone() const;
  virtual bool IsTextItem() const { return false; }
  virtual bool HasSeparatorBefore() const { return mSeparatorBefore; }
  virtual bool IsVisible() const { return false; }
  // True when the node (or one below it) holds key; path is then its text path.
  virtual bool FindAccelerator(const AccelKey &key, ZEL::String &path) const;
  // Gives the entry at the text path the key; its command id, or 0.
  virtual int32_t SetAcceleratorByPath(const ZEL::String &path, const AccelKey &key);
  virtual ZEL::String GetText(bool withAccelerator) const { return mText; }
  virtual ZEL::String GetDumpText() const;
  virtual void Dump(ZEL::WOStream &out, const ZEL::String &indent) const;
  virtual int32_t GetCommandId() const { return 0; }

  ZEL::String mGroup;
  ZEL::String mKey;
  ZEL::String mText;
  int32_t mOrder;
  bool mSeparatorBefore;
  bool mShown = true;

 protected:
  MenuItem(const MenuItem &other);
};

class MenuSeparator : public MenuItem {
 public:
  explicit MenuSeparator(const ZEL::String &group);
  MenuItem *Clone() const override;
  bool IsVisible() const override { return true; }
  virtual ZEL::String GetSeparatorDumpText() const;

 protected:
  MenuSeparator(const MenuSeparator &other) = default;
};

// A node with a text and, usually, the command that made it.
class TextMenuItem : public MenuItem {
 public:
  // Without a command the node takes the next popup id.
  TextMenuItem(const ZEL::String &key, const ZEL::String &text, const ZEL::String &group,
               int32_t order, IVEKCommand *command);
  bool IsTextItem() const override { return true; }
  bool IsVisible() const override { return !mText.empty(); }
  bool FindAccelerator(const AccelKey &key, ZEL::String &path) const override = 0;
  int32_t SetAcceleratorByPath(const ZEL::String &path, const AccelKey &key) override = 0;
  ZEL::String GetDumpText() const override;
  int32_t GetCommandId() const override { return mCommandId; }

  int32_t mCommandId = 0;
  int32_t mMenuCommandId = 0;
  ZEL::String mCommandPath;

 protected:
  TextMenuItem(const TextMenuItem &other) = default;
};

class MenuEntry : public TextMenuItem {
 public:
  MenuEntry(const ZEL::String &key, const ZEL::String &text, const ZEL::String &group,
            int32_t order, IVEKCommand *command);
  MenuItem *Clone() const override;
  bool FindAccelerator(const AccelKey &key, ZEL::String &path) const override;
  int32_t SetAcceleratorByPath(const ZEL::String &path, const AccelKey &key) override;
  // With the accelerator: the text, a tab and the shortcut's text.
  ZEL::String GetText(bool withAccelerator) const override;
  virtual AccelKey GetAccelerator() const { return mAccel; }

  AccelKey mAccel;
  bool mLocked = false;
  bool mOnToolbar = false;
  bool mHasImage = false;

 protected:
  MenuEntry(const MenuEntry &other) = default;
};

class Menu : public TextMenuItem {
 public:
  // A paths deeper than this many levels is dropped.
  static constexpr int kMaxDepth = 32;

  // A root menu: resets the popup ids to 4095; its own id is -1.
  explicit Menu(bool flat = false);
  // A submenu made from a path.
  Menu(const ZEL::String &key, const ZEL::String &text, const ZEL::String &group, int32_t order,
       IVEKCommand *command);
  // A deep copy.
  Menu(const Menu &other);
  ~Menu() override = default;

  MenuItem *Clone() const override;
  bool FindAccelerator(const AccelKey &key, ZEL::String &path) const override;
  int32_t SetAcceleratorByPath(const ZEL::String &path, const AccelKey &key) override;
  void Dump(ZEL::WOStream &out, const ZEL::String &indent) const override;

  void AddCommand(IVEKCommand *command);
  void AddPath(const ZEL::String &path, IVEKCommand *command);
  void Insert(MenuItem *node);
  // The child after which node goes; null: at the end.
  MenuItem *FindInsertPosition(const MenuItem *node) const;
  // The first child whose key equals text lower-cased.
  MenuItem *FindChild(const ZEL::String &text) const;
  // Drops separators at the start, at the end and after another separator, and records in
  // each visible node whether a separator stands before it.
  void TidySeparators();

  MenuItem *First() const { return children.First(); }
  static MenuItem *Next(const MenuItem *node) { return DList<MenuItem>::Next(node); }
  int32_t Count() const { return children.count; }

  DList<MenuItem> children{true};
  bool mFlat = false;

 private:
  void AddPathAt(const ZEL::String &path, IVEKCommand *command, int level);
};

// The leaf at the end of path (reduced to its key first), or null.
MenuItem *FindMenuItemByPath(const Menu &menu, const ZEL::String &path);

// Removes every '&' in place.
void RemoveAmpersands(ZEL::String &text);

// Menu text as shown outside a menu: without its mnemonic marks ("&&" stands for "&").
ZEL::String WithoutMnemonics(const ZEL::String &text);
