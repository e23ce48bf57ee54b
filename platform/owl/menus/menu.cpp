/*
 * Wraps HMENU handles in objects that may own them, copies menus item by item, and merges menu
 * bars group by group. A copy reads each item through TMenuItemInfo and descends into its
 * submenus, so that source and copy share no popup. TMenuDescr labels consecutive runs of
 * top-level items by count alone. Merge finds a group by summing the counts before it, so the
 * counts must stay in step with the items.
 */
#include "platform/owl/menus/menu.h"

#include <vector>

#include "platform/owl/app/applicat.h"

namespace owl {

TMenu::TMenu(TAutoDelete autoDelete)
    : Handle(::CreateMenu()), ShouldDelete(autoDelete == AutoDelete) {
  CheckValid();
}

// A window without a menu leaves Handle null and nothing is thrown; IsOK tells the difference.
TMenu::TMenu(HWND hwnd, TAutoDelete autoDelete)
    : Handle(::GetMenu(hwnd)), ShouldDelete(autoDelete == AutoDelete) {}

TMenu::TMenu(HMENU handle, TAutoDelete autoDelete)
    : Handle(handle), ShouldDelete(autoDelete == AutoDelete) {}

TMenu::TMenu(const TMenu &original, TAutoDelete autoDelete)
    : Handle(::CreateMenu()), ShouldDelete(autoDelete == AutoDelete) {
  CheckValid();
  DeepCopy(*this, original);
}

// ShouldDelete keeps its default of true here, so the loaded menu is destroyed with the object.
TMenu::TMenu(const void *menuTemplate) : Handle(::LoadMenuIndirectW(menuTemplate)) { CheckValid(); }

TMenu::TMenu(HINSTANCE instance, TResId resId) : Handle(::LoadMenuW(instance, resId)) {
  CheckValid();
}

TMenu::~TMenu() {
  // A menu attached to a window is destroyed along with that window, so an owned handle may
  // already be dead; IsMenu catches that.
  if (Handle && ShouldDelete && ::IsMenu(Handle)) ::DestroyMenu(Handle);
}

void TMenu::CheckValid() {
  if (!Handle) throw TXMenu(u"The menu could not be made");
}

bool TMenu::AppendMenu(uint flags, UINT_PTR newItem, LPCWSTR newStr) {
  return ::AppendMenuW(Handle, flags, newItem, newStr);
}

bool TMenu::AppendMenu(uint flags, UINT_PTR newItem, const TBitmap &bitmap) {
  // The string argument carries the bitmap handle. The menu does not copy the bitmap, so it must
  // outlive the item.
  return ::AppendMenuW(Handle, flags | MF_BITMAP, newItem,
                       reinterpret_cast<LPCWSTR>(bitmap.GetHandle()));
}

bool TMenu::InsertMenu(uint item, uint flags, UINT_PTR newItem, LPCWSTR newStr) {
  return ::InsertMenuW(Handle, item, flags, newItem, newStr);
}

bool TMenu::ModifyMenu(uint item, uint flags, UINT_PTR newItem, LPCWSTR newStr) {
  return ::ModifyMenuW(Handle, item, flags, newItem, newStr);
}

tstring TMenu::GetMenuString(uint item, uint flags) const {
  // The first call only measures, without the terminator: "Open" gives 4, the buffer gets 5 and is
  // cut back to 4 after the read.
  int n = ::GetMenuStringW(Handle, item, nullptr, 0, flags);
  if (n <= 0) return tstring();
  tstring s(static_cast<size_t>(n) + 1, u'\0');
  n = ::GetMenuStringW(Handle, item, s.data(), n + 1, flags);
  s.resize(static_cast<size_t>(n > 0 ? n : 0));
  return s;
}

// Looks at top-level items only. A popup reports the id 0xFFFFFFFF, so an ordinary command id does
// not match it; HasItem is the search that descends.
int TMenu::GetMenuItemPos(uint id) const {
  int n = GetMenuItemCount();
  for (int i = 0; i < n; ++i)
    if (GetMenuItemID(i) == id) return i;
  return -1;
}

bool TMenu::HasItem(uint id) const {
  int n = GetMenuItemCount();
  for (int i = 0; i < n; ++i) {
    if (HMENU sub = GetSubMenu(i)) {
      // The temporary must not own the submenu, or its destructor would destroy a popup still in
      // use.
      if (TMenu(sub, NoAutoDelete).HasItem(id)) return true;
    } else if (GetMenuItemID(i) == id) {
      return true;
    }
  }
  return false;
}

namespace {

HMENU CopyPopup(HMENU src);

void CopyItem(HMENU dst, HMENU src, int pos) {
  TMenu s(src, NoAutoDelete);
  TMenuItemInfo info(s, static_cast<uint>(pos), true);
  // Destroying a menu destroys its popups too, so the new item needs a popup of its own; a shared
  // handle would die with whichever menu went first.
  if (info.hSubMenu) info.hSubMenu = CopyPopup(info.hSubMenu);
  ::InsertMenuItemW(dst, static_cast<UINT>(::GetMenuItemCount(dst)), TRUE, &info);
}

HMENU CopyPopup(HMENU src) {
  HMENU m = ::CreatePopupMenu();
  int n = ::GetMenuItemCount(src);
  for (int i = 0; i < n; ++i) CopyItem(m, src, i);
  return m;
}

}  // namespace

void TMenu::DeepCopy(TMenu &dst, const TMenu &src, int srcOff, int count) {
  int n = src.GetMenuItemCount();
  // With 5 items, srcOff 3 and count 4, end is min(5, 7) = 5 and items 3 and 4 are copied. A count
  // of 0 copies nothing.
  int end = count < 0 ? n : std::min(n, srcOff + count);
  for (int i = std::max(0, srcOff); i < end; ++i) CopyItem(dst.Handle, src.Handle, i);
}

// The window keeps ownership of its system menu. With revert true, Windows resets the menu and
// returns null, so Handle is null.
TSystemMenu::TSystemMenu(HWND hwnd, bool revert)
    : TMenu(::GetSystemMenu(hwnd, revert), NoAutoDelete) {}

TPopupMenu::TPopupMenu(TAutoDelete autoDelete) : TMenu(::CreatePopupMenu(), autoDelete) {
  CheckValid();
}

TPopupMenu::TPopupMenu(const TMenu &menu, TAutoDelete autoDelete)
    : TMenu(::CreatePopupMenu(), autoDelete) {
  CheckValid();
  DeepCopy(*this, menu);
}

int TPopupMenu::TrackPopupMenu(uint flags, int x, int y, int reserved, HWND hwnd,
                               const TRect *rect) {
  return ::TrackPopupMenu(Handle, flags, x, y, reserved, hwnd, rect);
}

// ---- Menu descriptors ----

TMenuDescr::TMenuDescr() : TMenu(AutoDelete) {}

TMenuDescr::TMenuDescr(const TMenuDescr &original)
    : TMenu(original, AutoDelete), Id(original.Id), Module(original.Module) {
  for (int i = 0; i < NumGroups; ++i) GroupCount[i] = original.GroupCount[i];
}

TMenuDescr::TMenuDescr(TResId id, int fg, int eg, int cg, int og, int wg, int hg, TModule *module)
    : TMenu(static_cast<HMENU>(nullptr), AutoDelete),
      Id(id),
      Module(module ? module : GetGlobalModule()) {
  // Loaded in the body because Module must be settled first. The base starts with a null handle,
  // which its destructor skips if CheckValid throws.
  Handle = Module ? Module->LoadMenu(id) : ::LoadMenuW(nullptr, id);
  CheckValid();
  int counts[NumGroups] = {fg, eg, cg, og, wg, hg};
  for (int i = 0; i < NumGroups; ++i) GroupCount[i] = counts[i];
}

TMenuDescr::TMenuDescr(TResId id, TModule *module)
    : TMenu(static_cast<HMENU>(nullptr), AutoDelete),
      Id(id),
      Module(module ? module : GetGlobalModule()) {
  Handle = Module ? Module->LoadMenu(id) : ::LoadMenuW(nullptr, id);
  CheckValid();
  ExtractGroups();
}

TMenuDescr::TMenuDescr(HMENU handle, int fg, int eg, int cg, int og, int wg, int hg,
                       TModule *module)
    : TMenu(static_cast<HMENU>(nullptr), AutoDelete), Module(module) {
  Handle = ::CreateMenu();
  CheckValid();
  // The caller's menu is copied and stays the caller's; the wrapper around it must therefore not
  // delete it.
  DeepCopy(*this, TMenu(handle, NoAutoDelete));
  int counts[NumGroups] = {fg, eg, cg, og, wg, hg};
  for (int i = 0; i < NumGroups; ++i) GroupCount[i] = counts[i];
}

// For plain commands A, B and C laid out as A, separator, B, separator, separator, C the counts
// become 1, 1, 0, 1, 0, 0: two separators in a row leave a group empty.
void TMenuDescr::ExtractGroups() {
  // Top-level separators end groups; they are removed from the menu.
  int group = 0;
  for (int i = 0; i < NumGroups; ++i) GroupCount[i] = 0;
  bool any = false;
  for (int i = 0; i < GetMenuItemCount();) {
    if (GetMenuState(static_cast<uint>(i), MF_BYPOSITION) & MF_SEPARATOR) {
      any = true;
      // Removal shifts the next item into position i, so i is not advanced.
      RemoveMenu(static_cast<uint>(i), MF_BYPOSITION);
      // Stops at HelpGroup, so that further separators cannot push the index past the array.
      if (group < NumGroups - 1) ++group;
      continue;
    }
    ++GroupCount[group];
    ++i;
  }
  if (!any) {
    // No separators: every popup belongs to the file group.
    GroupCount[FileGroup] = GetMenuItemCount();
  }
}

// Appends to dst, leaving what it already holds. With own counts 1, 1, 0, 0, 1, 1 and src counts
// 0, 2, 0, 0, -1, 0, dst gets the own file item, two edit items from src, no window item and the
// own help item.
bool TMenuDescr::Merge(const TMenuDescr &src, TMenu &dst) const {
  int thisPos = 0, srcPos = 0;
  for (int g = 0; g < NumGroups; ++g) {
    int mine = std::max(0, GroupCount[g]);
    int theirs = src.GroupCount[g];
    if (theirs > 0)
      DeepCopy(dst, src, srcPos, theirs);
    else if (theirs == 0)
      DeepCopy(dst, *this, thisPos, mine);
    // Both positions advance even when a group is not copied, or later groups would start at the
    // wrong item. A count of -1 stands for no items and moves nothing.
    thisPos += mine;
    srcPos += std::max(0, theirs);
  }
  return true;
}

bool TMenuDescr::Merge(const TMenuDescr &src) {
  // This menu is also a source, so the result is built aside before the old items are deleted. The
  // items are then copied back, which keeps Handle unchanged.
  TMenu merged(AutoDelete);
  Merge(src, merged);
  int counts[NumGroups];
  for (int g = 0; g < NumGroups; ++g)
    counts[g] = src.GroupCount[g] > 0   ? src.GroupCount[g]
                : src.GroupCount[g] < 0 ? 0
                                        : std::max(0, GroupCount[g]);
  while (GetMenuItemCount() > 0) DeleteMenu(0, MF_BYPOSITION);
  DeepCopy(*this, merged);
  for (int g = 0; g < NumGroups; ++g) GroupCount[g] = counts[g];
  return true;
}

// ---- Item information ----

TMenuItemInfo::TMenuItemInfo(uint mask) : MENUITEMINFOW{} {
  cbSize = sizeof(MENUITEMINFOW);
  fMask = mask;
}

TMenuItemInfo::TMenuItemInfo(TMenu &menu, uint posOrId, bool isPos, uint mask)
    : TMenuItemInfo(mask) {
  // A probe without a buffer yields the text length in cch; the real read then gets room for that
  // plus a terminator.
  if (mask & (MIIM_STRING | MIIM_TYPE)) {
    MENUITEMINFOW probe{};
    probe.cbSize = sizeof probe;
    probe.fMask = MIIM_STRING;
    ::GetMenuItemInfoW(menu, posOrId, isPos, &probe);
    Text.assign(probe.cch + 1, u'\0');
    dwTypeData = Text.data();
    cch = probe.cch + 1;
  }
  ::GetMenuItemInfoW(menu, posOrId, isPos, this);
  // False when the mask asked for no text, since dwTypeData is then null.
  if (dwTypeData == Text.data()) {
    Text.resize(std::min<size_t>(cch, Text.size()));
    while (!Text.empty() && Text.back() == 0) Text.pop_back();
    dwTypeData = Text.data();
    cch = static_cast<UINT>(Text.size());
  }
}

TMenuItemInfo::TMenuItemInfo(const TMenuItemInfo &other) : MENUITEMINFOW(other), Text(other.Text) {
  // The base copy still points into the other object's Text; it is redirected so that it cannot
  // dangle. A pointer to outside text is kept as it is.
  if (other.dwTypeData == other.Text.data()) dwTypeData = Text.data();
}

TMenuItemInfo &TMenuItemInfo::operator=(const TMenuItemInfo &other) {
  if (this == &other) return *this;
  static_cast<MENUITEMINFOW &>(*this) = other;
  Text = other.Text;
  if (other.dwTypeData == other.Text.data()) dwTypeData = Text.data();
  return *this;
}

// Changes only this structure; a menu sees the text once the structure is passed to
// SetMenuItemInfo or InsertMenuItem.
void TMenuItemInfo::SetText(const tstring &text) {
  Text = text;
  dwTypeData = Text.data();
  cch = static_cast<UINT>(Text.size());
  fMask |= MIIM_STRING;
}

}  // namespace owl
