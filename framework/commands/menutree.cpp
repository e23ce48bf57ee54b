#include "framework/commands/menutree.h"

#include <climits>
#include <memory>

#include "framework/commands/commandpath.h"
#include "platform/base/wcrt.h"

namespace {

// The popup ids of nodes made without a command; a root menu resets it.
int32_t g_popupId = 0xFFF;

ZEL::String MapCase(const ZEL::String &text, WCHAR (*map)(WCHAR)) {
  ZEL::String out;
  for (const WCHAR *p = text.c_str(); *p; ++p) out.AppendChar(map(*p));
  return out;
}

ZEL::String Lower(const ZEL::String &text) { return MapCase(text, towlower); }
ZEL::String Upper(const ZEL::String &text) { return MapCase(text, towupper); }

ULONG IndexOf(const ZEL::String &text, WCHAR c) {
  const WCHAR *p = text.c_str();
  for (ULONG i = 0; p[i]; ++i)
    if (p[i] == c) return i;
  return ZEL::npos;
}

ZEL::String Left(const ZEL::String &text, ULONG count) {
  return ZEL::String(text.c_str(), int(count));
}

ZEL::String After(const ZEL::String &text, ULONG index) {
  return ZEL::String(text.c_str() + index + 1);
}

// Splits text at its first c: the head before it, the rest after it (empty without one).
void Split(const ZEL::String &text, WCHAR c, ZEL::String &head, ZEL::String &rest) {
  ULONG at = IndexOf(text, c);
  if (at == ZEL::npos) {
    head = text;
    rest = ZEL::String();
  } else {
    head = Left(text, at);
    rest = After(text, at);
  }
}

ZEL::String CommandMenuText(IVEKCommand *command) {
  ZEL::String text;
  if (command) command->GetMenuText(text.Out());
  return text;
}

DWORD CommandFlags(IVEKCommand *command) {
  DWORD flags = 0;
  if (command) command->GetFlags(&flags);
  return flags;
}

}  // namespace

void RemoveAmpersands(ZEL::String &text) {
  ULONG at;
  while ((at = IndexOf(text, u'&')) != ZEL::npos) text.Erase(at, 1);
}

ZEL::String WithoutMnemonics(const ZEL::String &text) {
  std::u16string out;
  const char16_t *s = text.c_str();
  for (ULONG i = 0, n = text.length(); i < n; ++i) {
    if (s[i] == u'&' && (i + 1 == n || s[i + 1] != u'&')) continue;
    out += s[i];
    if (s[i] == u'&') ++i;
  }
  return ZEL::String(out.c_str(), static_cast<int>(out.size()));
}

// Item and lists.

Item::~Item() { Unlink(); }

void Item::Unlink() {
  if (!owner) return;
  DListBase *list = owner;
  if (previous)
    previous->next = next;
  else
    list->head = next;
  if (next)
    next->previous = previous;
  else
    list->tail = previous;
  if (list->cursor == this) list->cursor = next;
  --list->count;
  next = previous = nullptr;
  owner = nullptr;
}

DListBase::~DListBase() {
  while (head) {
    if (owns)
      delete head;
    else
      head->Unlink();
  }
}

void DListBase::InsertAfter(Item *node, Item *position) {
  node->owner = this;
  if (!position) position = tail;
  if (position) {
    node->previous = position;
    node->next = position->next;
    if (position->next)
      position->next->previous = node;
    else
      tail = node;
    position->next = node;
  } else {
    node->previous = node->next = nullptr;
    head = tail = node;
  }
  ++count;
}

// Nodes.

MenuItem::MenuItem(const ZEL::String &key, const ZEL::String &text, const ZEL::String &group,
                   int32_t order, bool separatorBefore)
    : mGroup(Upper(group)),
      mKey(Lower(key)),
      mText(text),
      mOrder(order),
      mSeparatorBefore(separatorBefore) {
  RemoveAmpersands(mKey);
  RemoveAmpersands(mGroup);
}

MenuItem::MenuItem(const MenuItem &other)
    : Item(),
      mGroup(other.mGroup),
      mKey(other.mKey),
      mText(other.mText),
      mOrder(other.mOrder),
      mSeparatorBefore(other.mSeparatorBefore),
      mShown(other.mShown) {}

MenuItem *MenuItem::Clone() const { return new MenuItem(*this); }

bool MenuItem::FindAccelerator(const AccelKey &, ZEL::String &) const { return false; }

int32_t MenuItem::SetAcceleratorByPath(const ZEL::String &, const AccelKey &) { return 0; }

ZEL::String MenuItem::GetDumpText() const {
  ZEL::String text(u"ZEL- MenuGroupPlaceHolder :");
  text += mGroup;
  return text;
}

void MenuItem::Dump(ZEL::WOStream &out, const ZEL::String &indent) const {
  out << indent << GetDumpText() << u'\n';
}

MenuSeparator::MenuSeparator(const ZEL::String &group)
    : MenuItem(ZEL::String(), ZEL::String(u"-"), group, 1, true) {}

MenuItem *MenuSeparator::Clone() const { return new MenuSeparator(*this); }

ZEL::String MenuSeparator::GetSeparatorDumpText() const {
  ZEL::String text(u"ZEL- HardSeparator :");
  text += mGroup;
  return text;
}

TextMenuItem::TextMenuItem(const ZEL::String &key, const ZEL::String &text,
                           const ZEL::String &group, int32_t order, IVEKCommand *command)
    : MenuItem(key, text, group, order, false) {
  if (command) {
    DWORD id = 0, handle = 0;
    command->GetId(&id);
    command->GetHandle(&handle);
    mCommandId = int32_t(id);
    mShown = (CommandFlags(command) & 0x2002) != 0;
    mMenuCommandId = int32_t(handle);
    command->GetPath(mCommandPath.Out());
  } else {
    mMenuCommandId = g_popupId--;
  }
}

ZEL::String TextMenuItem::GetDumpText() const {
  ZEL::String text(u"ZEL- MenuItemText :");
  text += GetText(false);
  return text;
}

MenuEntry::MenuEntry(const ZEL::String &key, const ZEL::String &text, const ZEL::String &group,
                     int32_t order, IVEKCommand *command)
    : TextMenuItem(key, text, group, order, command) {
  if (!command) return;
  BYTE modifiers = 0;
  WORD accelKey = 0, handle = 0;
  command->GetShortcutAndHandle(&modifiers, &accelKey, &handle);
  mAccel = {modifiers, accelKey};
  DWORD flags = CommandFlags(command);
  mLocked = (flags & VEKCommandFlags::Locked) != 0;
  mOnToolbar = (flags & VEKCommandFlags::OnToolbar) != 0;
  DWORD infoFlags = 0;
  VARIANT_BOOL hasImage = VARIANT_FALSE;
  ZEL::String second, placement;
  command->GetInfo(&infoFlags, second.Out(), placement.Out(), &hasImage);
  mHasImage = hasImage != VARIANT_FALSE;
}

MenuItem *MenuEntry::Clone() const { return new MenuEntry(*this); }

bool MenuEntry::FindAccelerator(const AccelKey &key, ZEL::String &path) const {
  if (!(mAccel == key)) return false;
  path = mText;
  return true;
}

int32_t MenuEntry::SetAcceleratorByPath(const ZEL::String &path, const AccelKey &key) {
  if (!path.empty()) return 0;
  mAccel = key;
  return mCommandId;
}

ZEL::String MenuEntry::GetText(bool withAccelerator) const {
  if (!withAccelerator) return mText;
  ZEL::String text(mText);
  text += u'\t';
  text += VEK::AcceleratorToText({DWORD(mAccel.flags), DWORD(mAccel.key)}, false);
  return text;
}

// Menus.

Menu::Menu(bool flat)
    : TextMenuItem(ZEL::String(), ZEL::String(), ZEL::String(), INT_MAX, nullptr), mFlat(flat) {
  g_popupId = 0xFFF;
  mMenuCommandId = -1;
}

Menu::Menu(const ZEL::String &key, const ZEL::String &text, const ZEL::String &group, int32_t order,
           IVEKCommand *command)
    : TextMenuItem(key, text, group, order, command) {}

Menu::Menu(const Menu &other) : TextMenuItem(other), mFlat(other.mFlat) {
  for (MenuItem *c = other.First(); c; c = Next(c)) children.InsertAfter(c->Clone(), nullptr);
}

MenuItem *Menu::Clone() const { return new Menu(*this); }

bool Menu::FindAccelerator(const AccelKey &key, ZEL::String &path) const {
  if (key.flags == 0 && key.key == 0) return false;
  for (MenuItem *c = First(); c; c = Next(c)) {
    ZEL::String below;
    if (!c->FindAccelerator(key, below)) continue;
    path = mText;
    if (!mText.empty()) path += u'|';
    path += below;
    return true;
  }
  return false;
}

int32_t Menu::SetAcceleratorByPath(const ZEL::String &path, const AccelKey &key) {
  if (path.empty()) return 0;
  ZEL::String head, rest;
  Split(path, u'|', head, rest);
  for (MenuItem *c = First(); c; c = Next(c))
    if (c->GetText(false) == head) return c->SetAcceleratorByPath(rest, key);
  return 0;
}

void Menu::Dump(ZEL::WOStream &out, const ZEL::String &indent) const {
  ZEL::String inner(indent);
  inner += u"  ";
  out << GetDumpText() << u'\n';
  out << inner << u"{\n";
  for (MenuItem *c = First(); c; c = Next(c)) c->Dump(out, inner);
  out << inner << u"}\n";
}

void Menu::AddCommand(IVEKCommand *command) {
  ZEL::String path;
  if (command) command->GetPath(path.Out());
  AddPath(path, command);
}

void Menu::AddPath(const ZEL::String &path, IVEKCommand *command) { AddPathAt(path, command, 1); }

void Menu::AddPathAt(const ZEL::String &path, IVEKCommand *command, int level) {
  ZEL::String head, rest;
  Split(path, u'|', head, rest);
  bool hasBar = IndexOf(path, u'|') != ZEL::npos;

  ULONG caret = IndexOf(head, u'^');
  if (caret == 0) {
    Insert(new MenuItem(ZEL::String(), ZEL::String(), After(head, 0), INT_MAX, false));
    return;
  }
  ZEL::String group;
  int32_t order = INT_MAX;
  if (caret != ZEL::npos) {
    group = After(head, caret);
    head = Left(head, caret);
    ULONG underscore = IndexOf(group, u'_');
    if (underscore != ZEL::npos) {
      order = _wtoi(group.c_str() + underscore + 1);
      group = Left(group, underscore);
    }
  }

  if (!hasBar || mFlat) {
    if (head == u"-") {
      Insert(new MenuSeparator(group));
    } else {
      Insert(new MenuEntry(head, CommandMenuText(command), group, order, command));
    }
    return;
  }

  // Deeper paths than kMaxDepth are dropped, as are those whose submenu is missing.
  if (!rest.empty() && level >= kMaxDepth) return;

  MenuItem *child = FindChild(head);
  if (!child) {
    if (rest.empty()) Insert(new Menu(head, CommandMenuText(command), group, order, command));
    return;
  }
  if (Menu *sub = dynamic_cast<Menu *>(child)) {
    if (!rest.empty()) sub->AddPathAt(rest, command, level + 1);
    return;
  }
  ZEL::String text =
      dynamic_cast<MenuSeparator *>(child) ? ZEL::String(u"Separator") : child->GetText(false);
  text += u" ('|' missing from path string)";
  ULONG tab;
  while ((tab = IndexOf(text, u'\t')) != ZEL::npos) text.Erase(tab, 1);
  auto replacement =
      std::make_unique<Menu>(child->mKey, text, child->mGroup, child->mOrder, command);
  delete child;
  Menu *sub = replacement.release();
  Insert(sub);
  if (!rest.empty()) sub->AddPathAt(rest, command, level + 1);
}

void Menu::Insert(MenuItem *node) { children.InsertAfter(node, FindInsertPosition(node)); }

MenuItem *Menu::FindInsertPosition(const MenuItem *node) const {
  if (node->mGroup.empty()) return children.Last();
  MenuItem *c = First();
  while (c && c->mGroup != node->mGroup) c = Next(c);
  if (!c) return children.Last();
  MenuItem *position = c;
  for (MenuItem *n = Next(c); n && n->mGroup == node->mGroup && n->mOrder <= node->mOrder;
       n = Next(n))
    position = n;
  return position;
}

MenuItem *Menu::FindChild(const ZEL::String &text) const {
  ZEL::String key = Lower(text);
  for (MenuItem *c = First(); c; c = Next(c))
    if (c->mKey == key) return c;
  return nullptr;
}

void Menu::TidySeparators() {
  bool pending = false, atStart = true;
  MenuItem *lastKept = nullptr;
  for (MenuItem *c = First(); c;) {
    MenuItem *following = Next(c);
    if (dynamic_cast<MenuSeparator *>(c)) {
      if (atStart || pending) {
        delete c;
      } else {
        pending = true;
        lastKept = c;
      }
    } else if (c->IsVisible()) {
      if (Menu *sub = dynamic_cast<Menu *>(c)) sub->TidySeparators();
      c->mSeparatorBefore = pending;
      pending = atStart = false;
      lastKept = c;
    }
    c = following;
  }
  if (lastKept && dynamic_cast<MenuSeparator *>(lastKept)) delete lastKept;
}

MenuItem *FindMenuItemByPath(const Menu &menu, const ZEL::String &path) {
  ZEL::String rest = VEK::MenuPathKey(path);
  const Menu *current = &menu;
  while (!rest.empty()) {
    ZEL::String head, after;
    Split(rest, u'|', head, after);
    rest = after;
    MenuItem *child = current->FindChild(head);
    if (!child) return nullptr;
    if (Menu *sub = dynamic_cast<Menu *>(child)) {
      current = sub;
      continue;
    }
    return rest.empty() ? child : nullptr;
  }
  return nullptr;
}
